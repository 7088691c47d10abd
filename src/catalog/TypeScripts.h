#pragma once

#include "catalog/ObjectRef.h"
#include "core/ObjectTypeTable.h"
#include "core/ServerInfo.h"

#include <QString>

// The script of one object as each reader of scripts wants it, by the script kind of its
// type in the table of object types. Each reports a failed read as the reader of its kind
// does (unless error messages are off).

/// What the script pane shows for the object `name` (id `id`, 0 when unknown) of `type`.
/// A permission is shown from the side's permission records, by its sequence `permissionSeq`
/// ("" below 1). `known` is false for a type without a script; `ok`, when given, is false
/// when a query failed.
QString ReadPaneScript(ServerInfo &server, ObjectType type, const QString &name, const QString &dbName, long id,
                       long permissionSeq, Side side, bool *ok, bool *known);

/// The script Compare All compares for an object, read on its own: a table with its
/// indexes, whose ignored columns are counted into `ignoredColumns`.
QString ReadCompareScript(ServerInfo &server, ObjectType type, const ObjectRef &ref, const QString &dbName,
                          long &ignoredColumns, bool *ok);
