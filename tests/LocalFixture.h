#pragma once

// Local-server fixtures shared by the test areas: instances under the test's own data
// folder, built from the demo databases of samples/ and small T-SQL texts, and a few
// one-value queries on them.

#include "catalog/DataAccess.h"
#include "core/ServerInfo.h"
#include "core/SqlText.h"
#include "platform/localserver/LocalServer.h"

#include <QFile>
#include <QString>
#include <QStringList>

namespace qvnfix {

/// A server record for instance NAME of the local server, with the profile's version.
inline ServerInfo localServer(const QString &instance,
                              localserver::VersionProfile profile = localserver::VersionProfile::Current)
{
    ServerInfo s;
    s.strName = QStringLiteral("(localdb)\\") + instance;
    s.blnLocalDb = true;
    switch (profile) {
    case localserver::VersionProfile::Sql2000: s.strVersion = QStringLiteral("8.00.2039"); break;
    case localserver::VersionProfile::Sql2005: s.strVersion = QStringLiteral("9.00.3042.00"); break;
    case localserver::VersionProfile::Current: s.strVersion = QStringLiteral("15.0.2000.5"); break;
    }
    s.lngNumVersion = s.strVersion.section(QLatin1Char('.'), 0, 0).toLong();
    return s;
}

/// Creates the instance when missing. Fails with a message in `error`.
inline bool createInstance(const QString &instance, localserver::VersionProfile profile, QString *error)
{
    localserver::SqlError err;
    if (localserver::Instances::exists(instance) || localserver::Instances::create(instance, profile, &err))
        return true;
    if (error)
        *error = QStringLiteral("create %1: %2").arg(instance, err.message);
    return false;
}

/// Runs one T-SQL text with GO batches on the instance ("" database: the default).
inline bool runSql(const QString &instance, const QString &database, const QString &sql, QString *error)
{
    localserver::SqlError err;
    QStringList output;
    if (localserver::Instances::runScript(QStringLiteral("(localdb)\\") + instance, database, sql, &err,
                                          &output))
        return true;
    if (error)
        *error = QStringLiteral("Msg %1, line %2: %3").arg(err.number).arg(err.line).arg(err.message);
    return false;
}

/// Runs script files (paths relative to the source folder) on the instance, in order.
inline bool runScripts(const QString &instance, const QStringList &paths, QString *error)
{
    for (const QString &path : paths) {
        QFile f(QStringLiteral(QVN_SOURCE_DIR "/") + path);
        if (!f.open(QIODevice::ReadOnly)) {
            if (error)
                *error = QStringLiteral("cannot read ") + f.fileName();
            return false;
        }
        QString e;
        if (!runSql(instance, QString(), QString::fromUtf8(f.readAll()), &e)) {
            if (error)
                *error = path + QStringLiteral(": ") + e;
            return false;
        }
    }
    return true;
}

/// Creates the instance (when missing) and runs the scripts on it, in order.
inline bool buildInstance(const QString &instance, localserver::VersionProfile profile,
                          const QStringList &scripts, QString *error)
{
    return createInstance(instance, profile, error) && runScripts(instance, scripts, error);
}

/// The first value of a query's first row as text ("" when there is none).
inline QString scalar(ServerInfo &server, const QString &db, const QString &sql)
{
    ado::Recordset rs;
    if (GetAdoRS(server, ado::adCmdText, sql, rs, db) == -1 || !rs.isOpen() || rs.eof() || rs.isNull(0))
        return QString();
    return rs.text(0);
}

/// The id of an object by schema and name; 0 when not found.
inline long objectId(ServerInfo &server, const QString &db, const QString &schema, const QString &name)
{
    return scalar(server, db,
                  QStringLiteral("SELECT object_id(")
                      + QuoteLiteral(QuoteName(schema) + QLatin1Char('.') + QuoteName(name))
                      + QStringLiteral(")"))
        .toLong();
}

/// A text with its CR LF line ends turned into LF, for comparisons with literals.
inline QString lf(const QString &text)
{
    QString s = text;
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

} // namespace qvnfix
