#pragma once

#include "core/ServerInfo.h"

#include <QString>

class CheckList;
class QComboBox;
class QPlainTextEdit;
class QTreeWidget;
class QWidget;

/// Refills a pane's owner combo when owners are shown (gblnShowOwners).
void LoadOwners(ServerInfo &server, const QString &dbName, QComboBox *cmbType, QComboBox *cmbOwners);

/// "All Owners" and the owners of a list as LoadOwners builds it; the first entry selected.
void FillOwnersCombo(QComboBox *cmbOwners, const QString &list, long count);

/// Shows or hides the owner combos and their labels of a main window (children named
/// "cmbOwners" and "lblGen" whose "Index" property is 0 or 1).
void ArrangeOwnerControls(QWidget *frm);

/// Reloads a pane's object list and keeps only the objects of `owner` ("All Owners"
/// keeps them all), then shows the first object's text. The type comes from the
/// window's child "cmbType".
void FilterObjectsByOwner(QWidget *frm, ServerInfo &server, QTreeWidget *dbList, CheckList *list,
                          QPlainTextEdit *view, long unused, const QString &owner, Side side,
                          bool restorePointer);
