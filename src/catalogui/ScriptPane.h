#pragma once

#include "core/ServerInfo.h"

#include <QString>
#include "core/ObjectTypeTable.h"

class QPlainTextEdit;
class QTreeWidget;

/// Text shown when no single object is selected, or its text cannot be read.
inline const char *const kNothingToShow = "<<Nothing to show>>";

/// Shows the text of the selected object of a pane's list in its script view. `itemId`
/// of 1 or more names the object (a permission's sequence number for type 90); else the
/// list's current row gives the id (column 2) and, unless `selName` is given, the name
/// (column 0). The list's "Tag" property is "" afterwards.
void UpdateProcedureTextBox(ServerInfo &server, QPlainTextEdit *view, QTreeWidget *list,
                            ObjectType lngType, const QString &dbName, const QString &selName,
                            long itemId, Side side, bool restorePointer);

/// Number of selected items of a list.
long GetSelectedCount(QTreeWidget *list);
