#pragma once

// Local-server fixtures of the table-data tests: small T-SQL texts or the demo scripts of
// samples/.

#include "LocalFixture.h"

namespace tdfix {

using qvnfix::createInstance;
using qvnfix::localServer;
using qvnfix::runScripts;
using qvnfix::runSql;

} // namespace tdfix
