#pragma once

#include "core/ServerInfo.h"

#include <QString>

class CheckList;
class QPlainTextEdit;

/// Fills a pane's object list (name, reference date, id) and, with `refreshText`, shows
/// the first object's text. False when the list could not be read: the list is then
/// empty and the view says so.
bool LoadObjects(ServerInfo &server, CheckList *list, QPlainTextEdit *view, long lngType,
                 const QString &dbName, bool refreshText, const QString &extraCondition,
                 long side, bool restorePointer);
