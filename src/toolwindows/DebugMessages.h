#pragma once

#include "core/ObjectTypeTable.h"
#include "core/ServerInfo.h"

#include <QString>

/// One message about both panes' server records (ServerInfoDebugText, password masked).
void DebugShowServers();

/// The server version and the object in one message, then, when the look-up runs, its
/// schema in a second one.
void Debug_DebugGetObjSchemaById(ServerInfo &server, ObjectType objectType, const QString &dbName,
                                 const QString &objectName, long objectId);
