#pragma once

// The local-server fixture of the viewer and analyser tests: instance (localdb)\Fix with
// the database ViewFix of fixtures/viewfix.sql (Many gets `manyRows` generated rows) and,
// when asked, the demo database QvnDemo_v1.

#include "LocalFixture.h"
#include "core/Settings.h"

namespace viewfix {

constexpr int kManyRows = 5000;

inline bool runScript(const QString &database, const QString &sql, QString *error)
{
    return qvnfix::runSql(QStringLiteral("Fix"), database, sql, error);
}

inline bool runFile(const QString &relativePath, QString *error)
{
    return qvnfix::runScripts(QStringLiteral("Fix"), {relativePath}, error);
}

/// Builds the instance; false with a reason in `error`.
inline bool build(bool withDemo, QString *error)
{
    if (!qvnfix::createInstance(QStringLiteral("Fix"), localserver::VersionProfile::Current, error)
        || !runFile(QStringLiteral("tests/tabledata/fixtures/viewfix.sql"), error))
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
    gudtServ[0] = qvnfix::localServer(QStringLiteral("Fix"));
}

} // namespace viewfix
