#pragma once

#include "core/ColumnInfo.h"
#include "core/TwoStrRecord.h"

#include <QVector>

class CheckList;
class Grid;

// Filling the list and grid controls from the shared records. While a list is refilled
// its "Tag" property is "OFF", so that its change handlers ignore the refill.

/// Item data role (column 0) of an object list item that holds the entry's schema, so that
/// a row names its object without its display text being taken apart.
inline constexpr int kListSchemaRole = 0x0100 + 1;   // Qt::UserRole + 1

/// The layout of a list of names: no header (the lists carry no captions), no tree lines,
/// `ColumnCount` columns, the name column (0) stretched over the list's width as laid out
/// and the others as wide as their contents. The loaders below leave such a name column's
/// width alone.
void SetUpNameList(CheckList *List, int ColumnCount);

/// The object list: entries 0..Count - 1 as name, reference date (upper case) and id in
/// columns 0 to 2, the schema as kListSchemaRole; the first item selected. Column 0 takes
/// the list's width in twips / 23, unless the list stretches it (SetUpNameList). Errors
/// are reported.
void LoadListView(CheckList *List, const QVector<TwoStrRecord> &Objects, long Count);
/// A column list: name and type with size of columns 0..LastIndex, column 0 `width`
/// pixels wide unless the list stretches it (SetUpNameList). The Tag stays "OFF". Raises QvnError 9 when LastIndex is beyond the array.
void FillGridFromArray(CheckList *List, const QVector<ColumnInfo> &columns, long LastIndex, long width);
/// The header row of a data grid: "Row", then one column per column record (1440 twips
/// wide). Nothing when LastIndex < 0.
void InitGridHeaderRow(Grid *grid, const QVector<ColumnInfo> &columns, long LastIndex);
