#pragma once

#include "catalog/CatalogOptions.h"
#include "core/ErrorReport.h"
#include "core/ServerInfo.h"

#include <QString>
#include <QStringList>
#include "core/ObjectTypeTable.h"

/// The filter of a pane's object list.
enum FilterType { ftSchema = 1, ftOwner = 2 };

// Filter state per side: a flag and the chosen names joined by "," as the filter dialog
// returns them. Only the schema filter changes the list query.
extern bool gblnSchemaFilterSource;
extern QString gstrSchemaFilterSource;
extern bool gblnSchemaFilterTarget;
extern QString gstrSchemaFilterTarget;
extern bool gblnOwnerFilterSource;
extern QString gstrOwnerFilterSource;
extern bool gblnOwnerFilterTarget;
extern QString gstrOwnerFilterTarget;
// The chosen schema names one by one beside their joined text: a name may itself hold ",".
extern QStringList glstSchemaFilterSource;
extern QStringList glstSchemaFilterTarget;

/// Sets the schema filter of side 0 or 1: the flag, the names and their joined text.
void SetSchemaFilter(Side side, bool on, const QStringList &names);
/// The names of a side's schema filter: the list kept beside the joined text while the
/// two agree, else the joined text taken apart at its commas.
QStringList SchemaFilterNames(Side side);

/// The user schemas of a database, sorted by name. Never reports: a failed query comes
/// back as the error.
ReadResult<QStringList> ReadAllSchemas(ServerInfo &server, const QString &dbName);

/// The user schemas of a database, sorted by name. Returns their number, -1 when the
/// query failed (the data layer has reported it).
long GetAllSchemas(ServerInfo &server, const QString &dbName, QStringList &names);

/// Clears both filters of side 0 or 1; other values change nothing.
void ClearSchemaFilter(Side side);

/// The join and condition that narrow the list query of `lngType` to the side's schema
/// filter. The condition tests each object's own schema (by id on 2005 and later, by
/// owner before) and begins with "AND". False when no filter applies (types 40, 60, 80
/// and 90 are never filtered).
bool GetSchemaFilter(ObjectType lngType, bool blnExcludeSys, const QString &strName,
                     const QString &strExtraCond, Side side, QString &strJoin, QString &strCond,
                     long serverMajor = 9);

/// The same for given options: the condition keeps the objects of options.schemaFilter
/// when options.schemaFilterOn is set.
bool SchemaFilterSql(ObjectType lngType, const CatalogOptions &options, long serverMajor,
                     QString &strJoin, QString &strCond);

/// The report lines of the schema filters that are on; "" when none is.
QString BuildSchemaFilteringString();

/// The schema of a named procedure, function, view, trigger or table; "" when not found.
/// Never reports: a failed look-up comes back as the error.
ReadResult<QString> ReadSchemaForObject(ServerInfo &server, const QString &dbName, const QString &objName,
                                        ObjectType lngType);

/// ReadSchemaForObject that reports a failed look-up (unless error messages are off).
/// `ok`, when given, is false when the look-up itself failed.
QString GetSchemaForObject(ServerInfo &server, const QString &dbName, const QString &objName,
                           ObjectType lngType, bool *ok = nullptr);

/// After a query on a table failed because the table was not found (error 208), looks up
/// the table's schema on 2005 and later servers and makes [schema].[name]. Decides for
/// each table anew. True when a qualified name was made.
bool RetryWithSchemaName(ServerInfo &server, const QString &tableName, QString &qualifiedName,
                         const QString &dbName, long errNumber);
