#include "core/CancelFlags.h"

bool gblnCancelProcess = false;
