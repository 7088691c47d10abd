#pragma once

// Local-server fixtures of the catalog tests (also used by the main window's tests): the
// demo databases of samples/ and small scripts of tests/catalog/fixtures/.

#include "LocalFixture.h"

namespace catfix {

using qvnfix::lf;
using qvnfix::localServer;
using qvnfix::objectId;
using qvnfix::runSql;

inline bool buildInstance(const QString &instance, localserver::VersionProfile profile,
                          const QStringList &scripts, QString *error)
{
    return qvnfix::buildInstance(instance, profile, scripts, error);
}

} // namespace catfix
