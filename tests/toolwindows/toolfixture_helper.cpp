/*
 * Helpers for the tool-window tests that work on local-server instances. localServer builds a
 * ServerInfo that addresses an instance by its "(localdb)\" name. runSql runs script text on an
 * instance and turns a failure into one message line. buildInstance creates an instance when it is
 * missing and feeds it script files through runSql. scalar reads one value from a query, and
 * objectId asks the server for an object id through scalar.
 */
#include "ToolFixture.h"

#include "catalog/DataAccess.h"
#include "core/SqlText.h"

#include <QFile>

namespace toolfix {

ServerInfo localServer(const QString &instance)
{
    ServerInfo s;
    // The "(localdb)\" prefix plus the instance name is the same name runSql builds, so both reach
    // the same instance.
    s.strName = QStringLiteral("(localdb)\\") + instance;
    s.blnLocalDb = true;
    s.strVersion = QStringLiteral("15.0.2000.5");
    s.lngNumVersion = 15;
    return s;
}

bool runSql(const QString &instance, const QString &database, const QString &sql, QString *error)
{
    localserver::SqlError err;
    if (localserver::Instances::runScript(QStringLiteral("(localdb)\\") + instance, database, sql, &err))
        return true;
    // The error text is optional: with a null pointer the failure is only reported by the false
    // return.
    if (error)
        *error = QStringLiteral("Msg %1, line %2: %3").arg(err.number).arg(err.line).arg(err.message);
    return false;
}

bool buildInstance(const QString &instance, const QStringList &scripts, QString *error)
{
    localserver::SqlError err;
    // create is only tried when the instance is absent, so a later run reuses the existing
    // instance and the databases already in it.
    if (!localserver::Instances::exists(instance)
        && !localserver::Instances::create(instance, localserver::VersionProfile::Current, &err)) {
        if (error)
            *error = QStringLiteral("create %1: %2").arg(instance, err.message);
        return false;
    }
    // Scripts run in list order, and the first unreadable file or failing script stops the loop;
    // scripts that already ran stay applied.
    for (const QString &path : scripts) {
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

QString scalar(ServerInfo &server, const QString &db, const QString &sql)
{
    ado::Recordset rs;
    // A failed query, a closed recordset and a query with no rows all give an empty string, so a
    // caller cannot tell them from an empty value.
    if (GetAdoRS(server, ado::adCmdText, sql, rs, db) == -1 || !rs.isOpen() || rs.eof())
        return QString();
    return rs.text(0);
}

long objectId(ServerInfo &server, const QString &db, const QString &schema, const QString &name)
{
    // Schema and name are each bracket-quoted, then the dotted whole is made a string literal, so
    // quotes or brackets in either part reach object_id intact.
    const QString id = scalar(server, db,
                              QStringLiteral("SELECT object_id(")
                                  + QuoteLiteral(QuoteName(schema) + QLatin1Char('.') + QuoteName(name))
                                  + QStringLiteral(")"));
    // toLong gives 0 for an empty or non-numeric result, so a missing object comes back as 0.
    return id.toLong();
}

} // namespace toolfix
