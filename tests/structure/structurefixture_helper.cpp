#include "StructureFixture.h"

#include "platform/localserver/LocalServer.h"

#include <QFile>

namespace structfix {

ServerInfo localServer(const QString &instance, bool sql2000)
{
    ServerInfo s;
    s.strName = QStringLiteral("(localdb)\\") + instance;
    s.blnLocalDb = true;
    s.strVersion = sql2000 ? QStringLiteral("8.00.2039") : QStringLiteral("15.0.2000.5");
    s.lngNumVersion = sql2000 ? 8 : 15;
    return s;
}

bool runSql(const QString &instance, const QString &database, const QString &sql, QString *error)
{
    localserver::SqlError err;
    QStringList output;
    if (localserver::Instances::runScript(QStringLiteral("(localdb)\\") + instance, database, sql, &err, &output))
        return true;
    if (error)
        *error = QStringLiteral("Msg %1, line %2: %3").arg(err.number).arg(err.line).arg(err.message);
    return false;
}

bool buildInstance(const QString &instance, const QStringList &scripts, QString *error, bool sql2000)
{
    localserver::SqlError err;
    if (!localserver::Instances::exists(instance)
        && !localserver::Instances::create(instance, sql2000 ? localserver::VersionProfile::Sql2000
                                                                  : localserver::VersionProfile::Current,
                                          &err)) {
        if (error)
            *error = QStringLiteral("create %1: %2").arg(instance, err.message);
        return false;
    }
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

} // namespace structfix
