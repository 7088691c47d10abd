#pragma once

#include "catalog/ObjectRef.h"
#include "core/ServerInfo.h"

#include <QString>
#include "core/ObjectTypeTable.h"

class CheckList;
class QPlainTextEdit;

/// Fills a pane's object list (name, reference date, id) and, with `refreshText`, shows
/// the first object's text. False when the list could not be read: the list is then
/// empty and the view says so.
bool LoadObjects(ServerInfo &server, CheckList *list, QPlainTextEdit *view, ObjectType lngType,
                 const QString &dbName, bool refreshText, const QString &extraCondition,
                 Side side, bool restorePointer);

/// The object of a row of an object list as LoadObjects filled it: its schema when the
/// list qualified it, its own name and its id. Empty for a row that does not exist.
ObjectRef ObjectRefOfRow(const CheckList *list, int row);
