#include "mainwindow/BackEndCheck.h"

#include "catalog/DataAccess.h"
#include "core/Registry.h"
#include "core/Settings.h"
#include "platform/ado/odbc/OdbcConnectionString.h"
#include "platform/ado/odbc/OdbcEnvironment.h"

#include <QFileInfo>

namespace {

std::function<OdbcProbe()> &probeFunction()
{
    static std::function<OdbcProbe()> f;
    return f;
}

OdbcProbe realProbe()
{
    OdbcProbe p;
    p.managerLoads = ado::odbc::environment() != nullptr;
    if (p.managerLoads)
        p.drivers = ado::odbc::installedDrivers();
    return p;
}

bool needsOdbc(const ServerInfo &s)
{
    return !s.strName.isEmpty() && !s.blnLocalDb;
}

} // namespace

void SetOdbcProbe(std::function<OdbcProbe()> probe)
{
    probeFunction() = std::move(probe);
}

OdbcProbe ProbeOdbc()
{
    return probeFunction() ? probeFunction()() : realProbe();
}

bool BackEndAvailable(const std::array<ServerInfo, 2> &panes, QString *missing)
{
    if (!needsOdbc(panes[0]) && !needsOdbc(panes[1]))
        return true;
    const OdbcProbe probe = ProbeOdbc();
    const QString wanted = GetRegString(HKEY_CURRENT_USER, QString::fromLatin1(kRegKeyServers),
                                        QString::fromLatin1(kRegValueOdbcDriver), QString())
                               .trimmed();
    QString need;
    if (!probe.managerLoads) {
        need = QStringLiteral("the ODBC driver manager (unixODBC)");
    } else if (!wanted.isEmpty()) {
        const bool installed = probe.drivers.contains(wanted, Qt::CaseInsensitive)
                               || QFileInfo(wanted).isFile();
        if (installed)
            return true;
        need = QStringLiteral("the ODBC driver \"") + wanted
               + QStringLiteral("\" that the setting OdbcDriver names");
    } else {
        if (!ado::odbc::defaultDriver(probe.drivers).isEmpty())
            return true;
        need = QStringLiteral("an ODBC driver for SQL Server (")
               + ado::odbc::preferredDrivers().join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    if (missing)
        *missing = need;
    return false;
}

QString BackEndMissingText(const QString &missing)
{
    const QString br = QStringLiteral("\r\n\r\n");
    return QStringLiteral("The program detected that this computer lacks ") + missing + QLatin1Char('.')
           + br
           + QStringLiteral("To connect to a SQL Server this program requires unixODBC and an ODBC "
                            "driver for SQL Server to be installed.")
           + br
           + QStringLiteral("Servers registered as LocalDB run on the built-in local server and need "
                            "neither.");
}
