// Registers a server in the user's server list unless a server of that name (letter case
// ignored) is there already; the demo set-up uses it for "(localdb)\Demo".
// Usage: qvn-register-server [--localdb] SERVER DATABASE
// The server is registered with Windows authentication and DATABASE as its most recently
// used database; no connection is tried and no password is involved.

#include "catalog/Servers.h"
#include "core/Settings.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
    QCoreApplication::setOrganizationName(QStringLiteral("QVN"));
    QTextStream err(stderr);

    QStringList args = app.arguments().mid(1);
    const bool localDb = args.removeAll(QStringLiteral("--localdb")) > 0;
    if (args.size() != 2 || args[0].trimmed().isEmpty() || args[1].trimmed().isEmpty()) {
        err << "usage: qvn-register-server [--localdb] SERVER DATABASE\n";
        return 2;
    }
    ServerInfo server;
    server.strName = args[0].trimmed();
    server.strMRUDb = args[1].trimmed();
    server.blnLocalDb = localDb;

    const long count = GetServerCount();
    for (long n = 1; n <= count && n < gudtServers.size(); ++n)
        if (gudtServers[n].strName.compare(server.strName, Qt::CaseInsensitive) == 0)
            return 0;
    if (!SaveServer(server)) {
        err << "qvn-register-server: the server list could not be written. " << LastServerListError()
            << "\n";
        return 1;
    }
    return 0;
}
