#pragma once

// Local-server fixtures of the table-data tests: instances under the test's own data folder,
// built from small T-SQL texts or from the demo scripts of samples/.

#include "core/ServerInfo.h"
#include "platform/localserver/LocalServer.h"

#include <QString>
#include <QStringList>

namespace tdfix {

/// A server record for instance NAME of the local server (current version profile unless given).
ServerInfo localServer(const QString &instance,
                       localserver::VersionProfile profile = localserver::VersionProfile::Current);

/// Creates the instance when missing. Fails with a message in `error`.
bool createInstance(const QString &instance, localserver::VersionProfile profile, QString *error);

/// Runs one T-SQL text with GO batches on the instance ("" database: the default).
bool runSql(const QString &instance, const QString &database, const QString &sql, QString *error);

/// Runs script files (paths relative to the source folder) on the instance, in order.
bool runScripts(const QString &instance, const QStringList &paths, QString *error);

} // namespace tdfix
