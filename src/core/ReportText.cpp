#include "core/ReportText.h"

QString gstrReport;
