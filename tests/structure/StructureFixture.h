#pragma once

// Local-server fixtures of the structure tests: instances under the test's own data folder,
// built from the demo databases of samples/ and small T-SQL texts.

#include "core/ServerInfo.h"
#include "platform/localserver/LocalServer.h"

#include <QString>
#include <QStringList>

namespace structfix {

/// A server record for instance NAME of the local server (a current version unless given).
ServerInfo localServer(const QString &instance,
                       localserver::VersionProfile profile = localserver::VersionProfile::Current);

/// Creates the instance and runs the scripts (paths relative to the source folder) on it.
bool buildInstance(const QString &instance, const QStringList &scripts, QString *error,
                   localserver::VersionProfile profile = localserver::VersionProfile::Current);

/// Runs one T-SQL text with GO batches on the instance.
bool runSql(const QString &instance, const QString &database, const QString &sql, QString *error);

} // namespace structfix
