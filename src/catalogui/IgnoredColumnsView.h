#pragma once

#include "catalog/IgnoredColumns.h"

#include <QString>
#include <QVector>

class Grid;
class QLabel;
class QTreeWidget;
class QWidget;

/// Unticks (column 0's check box) every item of a column check list whose name is an
/// ignored column of the table, letter case ignored. Callers tick all items first.
void SelectIgnoredColumnsInList(long mode, QTreeWidget *list, const QString &server,
                                const QString &database, const ObjectRef &table);

/// Fills the report grid of all ignored columns (row 0 is the header row; one row per
/// record: server, database, table, column) and sets the count label.
void ScreenWriteAllIgnoredCols(QWidget *window, Grid *grid, QLabel *lblCount,
                               const QVector<IgnoredColumnRecord> &records, long count);
