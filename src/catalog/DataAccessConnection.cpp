#include "catalog/DataAccess.h"

#include "catalog/Servers.h"

#include "core/Registry.h"
#include "core/Settings.h"

// Kept apart from the routines that connect, so that what a server record turns into can
// be read without a provider.

ado::ConnectionSpec BuildConnectionSpec(const ServerInfo &server, const QString &dbName,
                                        bool withCatalog)
{
    ado::ConnectionSpec s;
    s.provider = server.blnLocalDb ? ado::ConnectionSpec::Provider::Local
                                   : ado::ConnectionSpec::Provider::Odbc;
    s.server = server.strName;
    s.database = withCatalog ? dbName : QString();
    s.sqlAuth = server.blnSQLAuth;
    s.login = server.strLoginName;
    s.password = LoginPassword(server, &s.refusal);
    s.trustServerCertificate = server.blnTrustServerCertificate;
    s.loginTimeout = int(GetLoginTimeout());
    if (!server.blnLocalDb)
        s.odbcDriver = GetRegString(HKEY_CURRENT_USER, QStringLiteral("Software\\QVN\\Servers"),
                                    QString::fromLatin1(kRegValueOdbcDriver), QString())
                           .trimmed();
    return s;
}
