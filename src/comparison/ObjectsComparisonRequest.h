#pragma once

#include "comparison/ComparisonSpec.h"

/// A structure or data comparison of all, or of chosen, objects of one type, as the menu
/// commands and a replayed process start it: the type, whether the objects are chosen,
/// the details, and the comparison itself: its databases (DbName1, DbName2) and, in a
/// replay, the stored choice (SourceNames, TargetNames), the export path and the print.
struct ObjectsComparisonRequest {
    long typeIndex = 0;        ///< 0 tables, 1 procedures ... 6 constraints, 7 permissions
    bool selective = false;
    bool details = false;
    bool runFromSavedProcess = false;
    ComparisonSpec comparison;
};
