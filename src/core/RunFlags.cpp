#include "core/RunFlags.h"

bool gblnCancelProcess = false;
bool gblnUnattendedRun = false;
