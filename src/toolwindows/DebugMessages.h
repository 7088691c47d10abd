#pragma once

#include "core/ServerInfo.h"

#include <QString>

/// The fields of a server record for the developer messages, each as CR LF, a label and
/// the value: AddSchema, SchemaCheckPerformed, SQLAuth, RegIndex, LoginName, MRUDb, Name,
/// Password, Version, LocalDb. The password is masked ("********" when one is set).
QString DebugServerToString(const ServerInfo &server);

/// One message about both panes' server records.
void DebugShowServers();

/// The server version and the object in one message, then, when the look-up runs, its
/// schema in a second one.
void Debug_DebugGetObjSchemaById(ServerInfo &server, long objectType, const QString &dbName,
                                 const QString &objectName, long objectId);
