#pragma once

// Local-server fixtures of the structure tests: the demo databases of samples/ and small
// T-SQL texts.

#include "LocalFixture.h"

namespace structfix {

using qvnfix::localServer;
using qvnfix::runSql;

/// Creates the instance and runs the scripts (paths relative to the source folder) on it.
inline bool buildInstance(const QString &instance, const QStringList &scripts, QString *error,
                          localserver::VersionProfile profile = localserver::VersionProfile::Current)
{
    return qvnfix::buildInstance(instance, profile, scripts, error);
}

} // namespace structfix
