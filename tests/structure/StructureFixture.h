#pragma once

// Local-server fixtures of the structure tests: instances under the test's own data folder,
// built from the demo databases of samples/ and small T-SQL texts.

#include "core/ServerInfo.h"

#include <QString>
#include <QStringList>

namespace structfix {

/// A server record for instance NAME of the local server (a current version, or SQL
/// Server 2000's).
ServerInfo localServer(const QString &instance, bool sql2000 = false);

/// Creates the instance and runs the scripts (paths relative to the source folder) on it.
/// The instance is created under SQL Server 2000's profile when asked.
bool buildInstance(const QString &instance, const QStringList &scripts, QString *error, bool sql2000 = false);

/// Runs one T-SQL text with GO batches on the instance.
bool runSql(const QString &instance, const QString &database, const QString &sql, QString *error);

} // namespace structfix
