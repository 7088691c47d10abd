#pragma once

#include "core/ServerInfo.h"

#include <QString>
#include <QStringList>

/// The owner (sysusers name) of an object of a type (10 to 60); read by id when one is
/// given. "" when not found or for types without an owner.
QString GetOwner(ServerInfo &server, const QString &dbName, const QString &objName, long lngType,
                 long objectId = 0);

/// The owners of a database's objects as "a,b," (each followed by ","). Returns their
/// number; -1 when the query failed (the list is then "").
long GetAllOwners(ServerInfo &server, const QString &dbName, long unused, QString &list);

/// The owners sorted by name; their number, -1 when the query failed.
long GetAllOwnersIntoArray(ServerInfo &server, const QString &dbName, QStringList &names);
