#pragma once

#include "catalog/ObjectRef.h"
#include "catalog/ObjectSchema.h"
#include "core/ColumnInfo.h"
#include "core/ServerInfo.h"

#include <QString>

/// A complete CREATE script of a procedure, function, view, trigger, table or
/// relationship: header and conditional DROP (unless `noHeader`), then the object's
/// text, then a view's indexes. With `newName` the object is renamed in its script
/// name and, as a whole identifier, in its text. "" after a refusal or when the object
/// or its name could not be read.
QString BuildCreateStatement(ServerInfo &server, const QString &serverName, const QString &dbName,
                             const QString &objName, long lngType, long objectId,
                             const QString &separator, const QString &newName,
                             const QString &nameSuffix, bool noHeader, QString &dropText);
/// The same for an object given by its parts (read from the catalog by id when it has
/// one); the script names it as [schema].[name] from those parts.
QString BuildCreateStatementFor(ServerInfo &server, const QString &serverName, const QString &dbName,
                                const ObjectRef &object, long lngType, const QString &separator,
                                const QString &newName, const QString &nameSuffix, bool noHeader,
                                QString &dropText);

/// Runs a script in a database through EXEC ('USE db EXEC (''...'')'). Shows
/// "Error occured - aborting." and gives false when it failed.
bool SQL_Execute(ServerInfo &server, const QString &dbName, const QString &script);

/// ALTER TABLE [t] DROP CONSTRAINT|INDEX|CLUSTERED [index]; "" when a name is missing.
QString BuildIndexDropStatement(const ColumnInfo &index, const QString &tableName);
/// ALTER TABLE [t] ADD <index definition>; "" when a name is missing.
QString BuildIndexCreateStatement(const ColumnInfo &index, const QString &tableName);
