#pragma once

#include "core/ErrorReport.h"

#include "catalog/CatalogOptions.h"
#include "catalog/ObjectRef.h"
#include "catalog/PermissionRecord.h"
#include "core/ServerInfo.h"
#include "core/TwoStrRecord.h"

#include <QHash>
#include <QString>
#include <QVector>
#include "core/ObjectTypeTable.h"

namespace ado { class Connection; class Recordset; }

/// The catalog query that lists the objects of one type: name, refdate, id (the
/// permission query has columns of its own). `exactName` "" = any; `extraCondition` is
/// appended as "[name] " + condition (see BuildLikePrefixCondition); `side` picks the
/// schema filter; `serverMajor` decides how the filter tests an object's schema.
QString BuildObjSQLString(ObjectType lngType, bool excludeSystem, const QString &exactName,
                          const QString &extraCondition, Side side, long serverMajor = 9);
/// The same for given options (the schema filter comes from them, not from a side).
QString BuildObjectListSql(ObjectType lngType, const CatalogOptions &options, const QString &exactName,
                           const QString &extraCondition, long serverMajor = 9);

/// Whether a type's list is a condition on sysobjects (tables, procedures, functions, views,
/// triggers): such lists can be read together (BuildObjectListsSql).
bool IsListedBySysobjectsCondition(ObjectType lngType);

/// One statement listing the objects of several such types at once, sorted by name: name,
/// refdate, id and list_type, the number of the type whose list takes the object (each
/// type's condition and schema filter as in its own list); objects of none of them have no
/// list_type. "" when a type is not listed by a condition or its filter needs a join.
QString BuildObjectListsSql(const QVector<ObjectType> &types, const CatalogOptions &options, long serverMajor = 9);

/// The lists of `types` (each IsListedBySysobjectsCondition) read by one statement, each
/// as ReadObjectList reads it alone: by name, names that repeat qualified on 2005 and later.
/// `lists` holds one list per type, keyed by the type's number. Never reports: false with
/// `error` (when given) set when the statement failed; a failed qualification leaves the
/// list readable and goes to `lookupError`.
bool ReadObjectListsTogether(ServerInfo &server, const QVector<ObjectType> &types, const QString &dbName,
                             const CatalogOptions &options, QHash<int, QVector<TwoStrRecord>> &lists,
                             GuardedError *error = nullptr, GuardedError *lookupError = nullptr);

/// "LIKE N'prefix%'" with %, _ and [ of the typed prefix escaped.
QString BuildLikePrefixCondition(const QString &typedPrefix);

/// Reads the objects of one type into `list` (qualifying names that repeat on 2005 and
/// later); for type 90 the permission records of the side are replaced. False when the
/// query or the conversion failed (the list is then empty).
bool GetObjectList(ServerInfo &server, ObjectType lngType, const QString &dbName,
                   const QString &extraCondition, Side side, QVector<TwoStrRecord> &list,
                   long &count, const CatalogProgress &progress = {});
/// What GetObjectList reports of a list's failed query and of its failed qualification of
/// duplicate names (unless error messages are off).
void ReportObjectListErrors(const GuardedError &error, const GuardedError &lookupError);

/// After a read of `lngType`'s list on pane `side`: the permission list's records become
/// the side's (when read, or when some came before the failure).
void KeepSidePermissions(Side side, ObjectType lngType, bool ok, const QVector<PermissionRecord> &permissions);

/// The reader under GetObjectList: for type 90 the permission records go to
/// `permissions` (when given) instead of a side's records. Never reports: false with
/// `error` (when given) set when the list could not be read; a schema look-up for a
/// repeated name that fails leaves the list readable and goes to `lookupError`.
bool ReadObjectList(ServerInfo &server, ObjectType lngType, const QString &dbName,
                    const QString &extraCondition, const CatalogOptions &options,
                    QVector<TwoStrRecord> &list, long &count,
                    QVector<PermissionRecord> *permissions = nullptr,
                    const CatalogProgress &progress = {}, GuardedError *error = nullptr,
                    GuardedError *lookupError = nullptr);

/// Runs the list query of a type for `options` on a connection the caller holds open, into
/// `rs` (left as the data layer leaves it when the query fails). Never reports: the error
/// met comes back (none when the query ran); `sql`, when given, receives the query.
GuardedError ReadObjectsToRecordset(ado::Connection &connection, ado::Recordset &rs, ObjectType lngType,
                                    const CatalogOptions &options, long serverMajor = 9,
                                    QString *sql = nullptr);

/// ReadObjectsToRecordset with the side's options, which reports a failed query as
/// GetAdoRSOnConnection does (unless error messages are off). False when it failed.
bool LoadObjects_ToRecordset(ado::Connection &connection, ado::Recordset &rs, long unused,
                             ObjectType lngType, const QString &dbName, Side side, long serverMajor = 9);

/// GetAllObjectsOfType's reading, which never reports: false with `error` (when given)
/// set when the list could not be read.
bool ReadAllObjectsOfType(ObjectType lngType, ServerInfo &server, const QString &dbName,
                          QVector<TwoStrRecord> &list, long &count, const CatalogOptions &options,
                          GuardedError *error = nullptr);

/// Every object of one type, each entry carrying the type. False (after the message
/// "Couldn't retrieve list of all <plural>.") when the list could not be read.
bool GetAllObjectsOfType(ObjectType lngType, ServerInfo &server, const QString &dbName,
                         QVector<TwoStrRecord> &list, long &count, Side side);
bool GetAllObjectsOfType(ObjectType lngType, ServerInfo &server, const QString &dbName,
                         QVector<TwoStrRecord> &list, long &count, const CatalogOptions &options);

/// GetListOfAllObjects's reading, which never reports: false with `error` (when given) set
/// and `failedType` (when given) the type whose list could not be read (90: permissions).
bool ReadListOfAllObjects(ServerInfo &server, const QString &dbName, QVector<TwoStrRecord> &list,
                          long &count, const CatalogOptions &options, GuardedError *error = nullptr,
                          ObjectType *failedType = nullptr);

/// Every object of types 10 to 60 and 80 (for the reference check); on 2005 and later the
/// permissions must be readable too. False when a list could not be read.
bool GetListOfAllObjects(ServerInfo &server, const QString &dbName, QVector<TwoStrRecord> &list,
                         long &count, Side side);
bool GetListOfAllObjects(ServerInfo &server, const QString &dbName, QVector<TwoStrRecord> &list,
                         long &count, const CatalogOptions &options);

/// True when the trimmed token names one of the first `count` entries (letter case ignored).
bool IsItDbObject(const QString &token, const QVector<TwoStrRecord> &list, long count);

/// On a sorted list, gives entries whose names repeat their schema (strSchema) and the
/// display name schema.name. False when a schema look-up failed (its error goes to
/// `error`, when given; nothing is reported); the entries not yet looked up stay bare.
/// `progress` is called now and then between look-ups.
bool QualifyDuplicateNames(ServerInfo &server, ObjectType lngType, const QString &dbName,
                           QVector<TwoStrRecord> &list, long count,
                           const CatalogProgress &progress = {}, GuardedError *error = nullptr);

/// The bracketed name by which SQL addresses an object: [schema].[name] (2005 and later,
/// by id when one is given) or [owner].[name], and [name] alone for dbo where the schema
/// is not known by id. "" when the schema look-up by id failed.
QString GetExtendedObjectName(ServerInfo &server, const QString &dbName, const QString &objName,
                              ObjectType lngType, long objectId);
/// The same from an object's parts. With an id the parts are read from the catalog into
/// `ref` (schema, and the name as the catalog holds it); without one the schema given,
/// else the one the catalog finds for the name, qualifies it unless it is dbo. Reports
/// each failed look-up as the data layer does (unless error messages are off).
QString ObjectSqlName(ServerInfo &server, const QString &dbName, ObjectRef &ref, ObjectType lngType);

/// What ReadObjectSqlName found: the bracketed name ("" when the look-up by id failed; the
/// name unqualified when a schema or owner look-up failed; the bare name when an error was
/// thrown) and every look-up that failed on the way, in order.
struct ObjectSqlNameRead {
    QString sqlName;
    QVector<GuardedError> failures;
};

/// ObjectSqlName's reading, which never reports: the error is the first failure.
ReadResult<ObjectSqlNameRead> ReadObjectSqlName(ServerInfo &server, const QString &dbName, ObjectRef &ref,
                                                ObjectType lngType);

/// Reports the failures of a ReadObjectSqlName as ObjectSqlName does.
void ReportObjectSqlNameFailures(const ObjectSqlNameRead &read);

/// Number of objects of a type (10 to 60). Never reports: a failed query comes back as
/// the error; a type it cannot count gives -1 without one.
ReadResult<long> ReadObjectCount(ServerInfo &server, const QString &dbName, ObjectType lngType);

/// Whether a type can be counted (10 to 60).
bool CanCountObjects(ObjectType lngType);

/// Number of objects of a type (10 to 60); -1 when it could not be counted.
long CountObjects(ServerInfo &server, const QString &dbName, ObjectType lngType);

/// Names of every column of the database's objects, sorted. False when the query failed.
bool GetListOfAllColumns(ServerInfo &server, const QString &dbName, QStringList &list, long &count);
