#pragma once

#include "core/ErrorReport.h"
#include "core/ServerInfo.h"

#include <QString>
#include "core/ObjectTypeTable.h"

/// What ReadObjSchemaById found: the schema ("" when the object is not there), and
/// whether a 2005 server had to be asked a second time through SCHEMA_NAME.
struct ObjectSchemaRead {
    QString schema;
    bool retried = false;
};

/// The schema (2005 and later) or owner (before) of an object by its id (1 or more).
/// Never reports: a failed query comes back as the error.
ReadResult<ObjectSchemaRead> ReadObjSchemaById(ServerInfo &server, const QString &dbName, long objectId);

/// The schema (2005 and later) or owner (before) of an object by its id. True when the
/// look-up ran; `schema` is "" when the object was not found. The server record is never
/// changed: a 2005 server without OBJECT_SCHEMA_NAME is asked through SCHEMA_NAME.
bool Db_GetObjSchemaById(ServerInfo &server, ObjectType lngType, const QString &dbName, long objectId,
                         QString &schema);

/// Whether a server of this version knows OBJECT_SCHEMA_NAME: every version after 9,
/// and 9.00.3042 or later. `major` -1 takes the major version from the text.
bool Is_OBJECT_SCHEMA_NAME_Implemented(const QString &version, long major);
