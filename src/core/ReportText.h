#pragma once

#include <QString>

/// The report text that a comparison or an information report builds and the report
/// window shows; whoever shows it empties it afterwards.
extern QString gstrReport;
