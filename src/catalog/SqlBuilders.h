#pragma once

#include "catalog/CatalogOptions.h"
#include "catalog/ObjectLists.h"
#include "catalog/ObjectRef.h"
#include "catalog/ObjectSchema.h"
#include "core/ColumnInfo.h"
#include "core/ErrorReport.h"
#include "core/ServerInfo.h"

#include <QString>
#include <QVector>
#include "core/ObjectTypeTable.h"

/// A complete CREATE script of a procedure, function, view, trigger, table or
/// relationship: header and conditional DROP (unless `noHeader`), then the object's
/// text, then a view's indexes. With `newName` the object is renamed in its script
/// name and, as a whole identifier, in its text. "" after a refusal or when the object
/// or its name could not be read.
QString BuildCreateStatement(ServerInfo &server, const QString &serverName, const QString &dbName,
                             const QString &objName, ObjectType lngType, long objectId,
                             const QString &separator, const QString &newName,
                             const QString &nameSuffix, bool noHeader, QString &dropText);
/// One read of a CREATE statement that failed, and which it was.
struct CreateStatementFailure {
    enum Read { Parameters, ObjectText, TableText, Indexes, Relationship, Extras, Thrown } read;
    GuardedError error;
};

/// What ReadCreateStatement built. `statement` is "" when the object could not be named
/// or read (or withholds its text), but not when only a view's indexes could not be read:
/// that failure is listed beside the statement without them.
struct CreateStatementRead {
    QString statement;
    QString dropText;
    QString objectName;          ///< the name as read from the catalog
    ObjectSqlNameRead name;      ///< the naming of the object, with its failed look-ups
    QVector<CreateStatementFailure> failures;  ///< the other failed reads, in order
};

/// BuildCreateStatementFor's reading, which never reports (not even its refusal of wrong
/// parameters, which comes back as a Parameters failure whose description is the message).
/// Indexes are left out of a table as options.ignoreIndexes says. The error is the first
/// failure met.
ReadResult<CreateStatementRead> ReadCreateStatement(ServerInfo &server, const QString &serverName,
                                                   const QString &dbName, const ObjectRef &object, ObjectType lngType,
                                                   const QString &separator, const QString &newName,
                                                   const QString &nameSuffix, bool noHeader,
                                                   const CatalogOptions &options);

/// Reports the failures of a ReadCreateStatement in the words of the readers under
/// BuildCreateStatement (unless error messages are off; the refusal always shows).
void ReportCreateStatementFailures(const CreateStatementRead &read, const ServerInfo &server,
                                   const QString &dbName);

/// The same for an object given by its parts (read from the catalog by id when it has
/// one); the script names it as [schema].[name] from those parts.
QString BuildCreateStatementFor(ServerInfo &server, const QString &serverName, const QString &dbName,
                                const ObjectRef &object, ObjectType lngType, const QString &separator,
                                const QString &newName, const QString &nameSuffix, bool noHeader,
                                QString &dropText);

/// Runs a script in a database through EXEC ('USE db EXEC (''...'')'). Shows
/// "Error occured - aborting." and gives false when it failed.
bool SQL_Execute(ServerInfo &server, const QString &dbName, const QString &script);

/// ALTER TABLE [t] DROP CONSTRAINT|INDEX|CLUSTERED [index]; "" when a name is missing.
QString BuildIndexDropStatement(const ColumnInfo &index, const QString &tableName);
/// ALTER TABLE [t] ADD <index definition>; "" when a name is missing.
QString BuildIndexCreateStatement(const ColumnInfo &index, const QString &tableName);
