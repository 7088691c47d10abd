#include "core/CancelFlags.h"

bool gblnCancelProcess = false;
bool gblnCancelCompareAll = false;
