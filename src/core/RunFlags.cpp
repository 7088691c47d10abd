#include "core/RunFlags.h"

bool gblnUnattendedRun = false;
