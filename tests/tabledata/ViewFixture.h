#pragma once

// The local-server fixture of the viewer and analyser tests: instance (localdb)\Fix with
// the database ViewFix of fixtures/viewfix.sql (Many gets `manyRows` generated rows) and,
// when asked, the demo database QvnDemo_v1.

#include "core/ServerInfo.h"
#include "core/Settings.h"
#include "platform/localserver/LocalServer.h"

#include <QFile>
#include <QString>
#include <QStringList>

namespace viewfix {

constexpr int kManyRows = 5000;

inline bool runScript(const QString &database, const QString &sql, QString *error)
{
    localserver::SqlError err;
    if (localserver::Instances::runScript(QStringLiteral("(localdb)\\Fix"), database, sql, &err))
        return true;
    *error = QStringLiteral("Msg %1, line %2: %3").arg(err.number).arg(err.line).arg(err.message);
    return false;
}

inline bool runFile(const QString &relativePath, QString *error)
{
    QFile f(QStringLiteral(QVN_SOURCE_DIR "/") + relativePath);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read ") + f.fileName();
        return false;
    }
    return runScript(QString(), QString::fromUtf8(f.readAll()), error);
}

/// Builds the instance; false with a reason in `error`.
inline bool build(bool withDemo, QString *error)
{
    localserver::SqlError err;
    if (!localserver::Instances::exists(QStringLiteral("Fix"))
        && !localserver::Instances::create(QStringLiteral("Fix"), localserver::VersionProfile::Current, &err)) {
        *error = err.message;
        return false;
    }
    if (!runFile(QStringLiteral("tests/tabledata/fixtures/viewfix.sql"), error))
        return false;
    QString rows;
    for (int i = 1; i <= kManyRows; ++i) {
        if ((i - 1) % 1000 == 0)
            rows += QStringLiteral("INSERT INTO dbo.Many (Id, Txt) VALUES ");
        rows += QStringLiteral("(%1, 'value %2')").arg(i).arg(i % 7);
        rows += i % 1000 == 0 ? QStringLiteral("\r\nGO\r\n") : QStringLiteral(",");
    }
    if (!runScript(QStringLiteral("ViewFix"), rows, error))
        return false;
    return !withDemo || runFile(QStringLiteral("samples/QvnDemo_v1.sql"), error);
}

/// Puts the fixture server into the Source pane's record.
inline void useAsSource()
{
    ServerInfo s;
    s.strName = QStringLiteral("(localdb)\\Fix");
    s.blnLocalDb = true;
    s.strVersion = QStringLiteral("15.0.2000.5");
    s.lngNumVersion = 15;
    gudtServ[0] = s;
}

} // namespace viewfix
