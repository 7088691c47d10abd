#pragma once

#include "catalog/ObjectRef.h"
#include "core/ErrorReport.h"
#include "core/ServerInfo.h"

#include <QString>
#include <QStringList>
#include "core/ObjectTypeTable.h"

/// The owner (sysusers name) of an object of a type (10 to 60); read by id when one is
/// given. "" when not found or for types without an owner. Never reports: a failed query
/// comes back as the error.
ReadResult<QString> ReadOwner(ServerInfo &server, const QString &dbName, const ObjectRef &object, ObjectType lngType);
ReadResult<QString> ReadOwner(ServerInfo &server, const QString &dbName, const QString &objName, ObjectType lngType);

/// ReadOwner that reports a failed query (unless error messages are off).
QString GetOwner(ServerInfo &server, const QString &dbName, const ObjectRef &object, ObjectType lngType);
QString GetOwner(ServerInfo &server, const QString &dbName, const QString &objName, ObjectType lngType);

/// The owners of a database's objects (not empty), sorted by name when `sorted`. Never
/// reports: a failed query comes back as the error.
ReadResult<QStringList> ReadAllOwners(ServerInfo &server, const QString &dbName, bool sorted);

/// The owners of a database's objects as "a,b," (each followed by ","). Returns their
/// number; -1 when the query failed (the list is then "").
long GetAllOwners(ServerInfo &server, const QString &dbName, long unused, QString &list);

/// The owners sorted by name; their number, -1 when the query failed.
long GetAllOwnersIntoArray(ServerInfo &server, const QString &dbName, QStringList &names);
