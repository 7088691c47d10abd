/*
 * Builds the catalog statements that list, count and name a database's objects by type, runs them
 * through RunCatalogQuery or a given connection, and turns the record sets into name lists. Most
 * readers come in pairs: a Read routine that catches exceptions into a GuardedError (step
 * kStepThrown, or kStepConversion for a failed conversion) and a reporting routine that shows
 * those errors to the user. Most Read routines empty their outputs on failure. On servers of major
 * version 9 and up, names that occur twice in a name-sorted list are qualified with their schemas
 * by QualifyDuplicateNames. A permission list read through GetObjectList also replaces that side's
 * global permission records.
 */
#include "catalog/ObjectLists.h"

#include "catalog/CatalogQuery.h"
#include "catalog/DataAccess.h"
#include "catalog/DataErrors.h"
#include "catalog/ObjectTypes.h"
#include "catalog/Owners.h"
#include "catalog/Permissions.h"
#include "catalog/Schemas.h"
#include "catalog/ObjectSchema.h"
#include "core/ErrorReport.h"
#include "core/Main.h"
#include "core/MessageService.h"
#include "core/Settings.h"
#include "core/SqlText.h"
#include "core/Utilities.h"

#include <QElapsedTimer>

namespace {

// Module name under which exceptions caught here are reported by ReportGuarded, except in
// ReportObjectSqlNameFailures, which uses its own.
const QString kModule = QStringLiteral("modObjects");
// A reader's error that escaped as an exception (reported as RunGuarded reports it).
constexpr int kStepThrown = -1;
// A record set that could not be turned into a list (no query error to report).
constexpr int kStepConversion = -2;

/// The sysobjects condition of a type's list and count; "" for a type without one.
QString TypeCondition(ObjectType lngType)
{
    // A type with no row, or a row without a list condition, yields an empty string.
    const ObjectTypeRow *row = FindObjectTypeRow(lngType);
    return row && row->listCondition ? QString::fromLatin1(row->listCondition) : QString();
}

/// Tells the caller now and then (every 50 ms at most) that a long pass goes on.
void ProgressNowAndThen(QElapsedTimer &timer, const CatalogProgress &progress)
{
    // Without a callback there is nothing to tell, and the timer is never started.
    if (!progress)
        return;
    // The first call finds the timer invalid, so it reports at once and starts the timer; later
    // calls report only once 50 ms have passed since the last report.
    if (!timer.isValid() || timer.elapsed() >= 50) {
        progress();
        timer.restart();
    }
}

} // namespace

// True only for types whose list is a plain sysobjects filter: they have a condition, no statement
// of their own, and are not permissions, whose list reads sys.database_permissions instead. Only
// such types can share the single statement of BuildObjectListsSql.
bool IsListedBySysobjectsCondition(ObjectType lngType)
{
    const ObjectTypeRow *row = FindObjectTypeRow(lngType);
    return row && row->listCondition && !row->listSql && lngType != otPermission;
}

// Builds one sysobjects statement for several types, tagging each row with the number of the first
// type whose condition (plus schema filter) it meets, as SQL CASE takes the first matching branch.
// An empty result means the types cannot share one statement: a type is not a plain sysobjects
// filter, or its schema filter needs a join this single FROM cannot hold.
QString BuildObjectListsSql(const QVector<ObjectType> &types, const CatalogOptions &options, long serverMajor)
{
    QString kinds;
    for (const ObjectType type : types) {
        if (!IsListedBySysobjectsCondition(type))
            return QString();
        QString join, schemaCondition;
        if (SchemaFilterSql(type, options, serverMajor, join, schemaCondition) && !join.isEmpty())
            return QString();
        // The schema condition goes right after the type's condition inside the same WHEN, so it
        // has to carry its own connective. For types 3 and 5, kinds reads " when <cond3> <schema3>
        // then 3 when <cond5> <schema5> then 5".
        kinds += QStringLiteral(" when ") + TypeCondition(type) + QLatin1Char(' ') + schemaCondition
                 + QStringLiteral(" then ") + QString::number(int(type));
    }
    // A constraint is none of these types: its row is not read.
    QString sql = QStringLiteral("select name, refdate, id, case") + kinds
                  + QStringLiteral(" end as list_type from sysobjects where xtype not in ('C', 'D', 'F', 'PK', 'UQ')");
    // Same system-object rule as BuildObjectListSql, applied once for all types.
    if (options.excludeSystem)
        sql += QStringLiteral(" and xtype <> 'S'");
    // Sorting by name keeps each type's rows in name order once they are split, which
    // QualifyDuplicateNames needs to find duplicates side by side.
    return sql + QStringLiteral(" order by name");
}

// Reads the lists of several types with one query and splits the rows by their list_type into
// lists keyed by the type's int value. Returns false with lists emptied on any failure; error gets
// the query or exception error, and stays empty when the record set could not be converted.
bool ReadObjectListsTogether(ServerInfo &server, const QVector<ObjectType> &types, const QString &dbName,
                             const CatalogOptions &options, QHash<int, QVector<TwoStrRecord>> &lists,
                             GuardedError *error, GuardedError *lookupError)
{
    // Cleared first so a failure never leaves lists of an earlier call behind.
    lists.clear();
    bool ok = false;
    GuardedError queryError;
    GuardedError thrown = CatchGuarded([&] {
        const long major = ServerMajor(server);
        const QString sql = BuildObjectListsSql(types, options, major);
        if (sql.isEmpty()) {
            queryError = ErrorOf(0, QStringLiteral("These lists cannot be read together."));
            return;
        }
        ado::Recordset rs;
        long number = 0;
        QString description;
        if (!RunCatalogQuery(server, sql, rs, dbName, true, &number, &description)) {
            queryError = ErrorOf(number, description);
            return;
        }
        QVector<TwoStrRecord> all;
        QVector<long> kinds;
        long count = 0;
        // kinds receives each row's list_type, parallel to all, which the split below relies on.
        if (!ConvertRecordsetToTwoStrArray(rs, all, count, ObjectTypeOf(0), &kinds))
            return;
        // Each list takes its rows in the order read, as its own statement sorts them.
        for (const ObjectType type : types)
            lists[int(type)];
        // A row whose kind matches no requested type (its CASE found no branch) finds no list and
        // is dropped. The bound on all.size() guards against a count larger than the rows
        // received.
        for (long i = 0; i < count && i < all.size(); ++i) {
            const auto list = lists.find(int(kinds.at(i)));
            if (list != lists.end())
                list->append(all.at(i));
        }
        // Taking lists[int(type)] here cannot add a new key, since every requested type was given
        // an empty list above.
        for (const ObjectType type : types) {
            QVector<TwoStrRecord> &list = lists[int(type)];
            const long n = long(list.size());
            // Schemas exist as separate namespaces from major version 9, so only there can two
            // rows share a name and need qualifying. No progress callback is passed.
            if (major >= 9 && AreDuplicatesInArr_TwoStr(list, n))
                QualifyDuplicateNames(server, type, dbName, list, n, {}, lookupError);
        }
        ok = true;
    });
    // An exception replaces any query error, and kStepThrown makes ReportObjectListErrors report
    // it through ReportGuarded.
    if (thrown) {
        thrown.step = kStepThrown;
        queryError = thrown;
    }
    if (error)
        *error = queryError;
    // Partial lists from a failure midway are not handed back.
    if (!ok)
        lists.clear();
    return ok;
}

// Turns typed text into a LIKE condition matching names that start with it; the text goes through
// EscapeLike before the trailing % is added. The result fits the extraCondition of
// BuildObjectListSql, which puts "[name] " in front of it.
QString BuildLikePrefixCondition(const QString &typedPrefix)
{
    return QStringLiteral("LIKE ") + QuoteLiteral(EscapeLike(typedPrefix) + QLatin1Char('%'));
}

// Builds a list statement with the side's settings, letting the excludeSystem argument override
// them for every type but permissions.
QString BuildObjSQLString(ObjectType lngType, bool excludeSystem, const QString &exactName,
                          const QString &extraCondition, Side side, long serverMajor)
{
    CatalogOptions options = CatalogOptionsFromSettings(side);
    // The permission list has always followed the setting, the others the argument.
    if (lngType != otPermission)
        options.excludeSystem = excludeSystem;
    return BuildObjectListSql(lngType, options, exactName, extraCondition, serverMajor);
}

// Returns the statement that lists one type: the fixed permission query, a type's own statement,
// or a sysobjects filter built from its condition, the system, exact-name and extra conditions and
// the schema filter. Rows come sorted by name except for permissions, which sort by object type,
// schema and name.
QString BuildObjectListSql(ObjectType lngType, const CatalogOptions &options, const QString &exactName,
                           const QString &extraCondition, long serverMajor)
{
    const bool excludeSystem = options.excludeSystem;
    // Permissions come from sys.database_permissions joined to sys.objects and sys.schemas;
    // exactName and extraCondition do not apply here.
    if (lngType == otPermission) {
        QString sql = QStringLiteral(
            "SELECT b.object_id, b.[type_desc], c.[name] AS schema_name, b.[name], a.[minor_id],"
            " CASE WHEN a.[minor_id] > 0 THEN"
            " (SELECT NAME"
            "    FROM sys.Columns"
            "    WHERE object_id = a.major_id"
            "    AND column_id = a.minor_id)"
            " ELSE ''"
            " END AS minor_name,"
            " a.[state_desc], a.[permission_name], b.[type] as object_type, *"
            " FROM sys.database_permissions a"
            " LEFT JOIN sys.objects b ON b.object_id = a.major_id"
            " INNER JOIN sys.schemas c ON b.schema_id = c.schema_id ");
        // A major_id above 0 keeps only permissions on objects, dropping database-level ones.
        if (excludeSystem)
            sql += QStringLiteral("WHERE major_id > 0 ");
        sql += QStringLiteral(" ORDER BY b.[type_desc], schema_name, b.[name] ");
        return sql;
    }
    // A type listed by a statement of its own takes no condition or filter.
    if (const ObjectTypeRow *row = FindObjectTypeRow(lngType); row && row->listSql)
        return QString::fromLatin1(row->listSql);
    // Conditions are joined with " and " fragments, so each added piece starts with its own
    // connective.
    QString condition = TypeCondition(lngType);
    // The message is shown but the statement is still built and returned.
    if (condition.isEmpty())
        MessageService::show(QStringLiteral("BuildObjSQLString, wrong object type passed"));
    if (excludeSystem)
        condition += QStringLiteral(" and xtype <> 'S' ");
    // exactName is quoted as a literal, so it matches one name exactly.
    if (!exactName.isEmpty())
        condition += QStringLiteral(" and name = ") + QuoteLiteral(exactName) + QLatin1Char(' ');
    // With no other condition the extra one stands alone instead of following a dangling "and".
    if (!extraCondition.isEmpty()) {
        const QString extra = QStringLiteral("[name] ") + extraCondition;
        condition = condition.isEmpty() ? extra : condition + QStringLiteral(" and ") + extra;
    }
    QString join, schemaCondition;
    // When the schema filter applies, its join goes between FROM and WHERE and its condition is
    // appended after the type condition.
    if (SchemaFilterSql(lngType, options, serverMajor, join, schemaCondition)) {
        QString sql = QStringLiteral("select name, refdate, id from sysobjects ");
        if (!join.isEmpty())
            sql += join + QLatin1Char(' ');
        return sql + QStringLiteral(" where ") + condition + QLatin1Char(' ') + schemaCondition
               + QStringLiteral(" order by name");
    }
    return QStringLiteral("select name, refdate, id from sysobjects where ") + condition
           + QStringLiteral(" order by name");
}

// Reports the list error and then the duplicate look-up error: an exception through ReportGuarded
// under GetObjectList, anything else through ReportDataAccessError.
void ReportObjectListErrors(const GuardedError &error, const GuardedError &lookupError)
{
    for (const GuardedError &e : {error, lookupError}) {
        if (e.step == kStepThrown)
            ReportGuarded(e, kModule, QStringLiteral("GetObjectList"));
        else
            ReportDataAccessError(e);
    }
}

// Records are also kept after a failed read when some were converted: ReadObjectList hands them
// out before turning them into names, so a failure in that second step still carries them.
void KeepSidePermissions(Side side, ObjectType lngType, bool ok, const QVector<PermissionRecord> &permissions)
{
    // The side's records are replaced whenever the permission list was read.
    if (lngType == otPermission && (ok || !permissions.isEmpty()))
        (side == Target ? gudtPermissionsTarget : gudtPermissionsSource) = permissions;
}

// Reads one type's list with the side's settings, reports any errors to the user and updates that
// side's permission records. Returns whether the list was read.
bool GetObjectList(ServerInfo &server, ObjectType lngType, const QString &dbName,
                   const QString &extraCondition, Side side, QVector<TwoStrRecord> &list,
                   long &count, const CatalogProgress &progress)
{
    QVector<PermissionRecord> permissions;
    GuardedError error, lookupError;
    const bool ok = ReadObjectList(server, lngType, dbName, extraCondition,
                                   CatalogOptionsFromSettings(side), list, count, &permissions,
                                   progress, &error, &lookupError);
    ReportObjectListErrors(error, lookupError);
    KeepSidePermissions(side, lngType, ok, permissions);
    return ok;
}

// Reads one type's list into list and count without reporting anything; error and lookupError
// receive the failures. A failed read leaves list empty and count 0, while permissions may keep
// records that were converted.
bool ReadObjectList(ServerInfo &server, ObjectType lngType, const QString &dbName,
                    const QString &extraCondition, const CatalogOptions &options,
                    QVector<TwoStrRecord> &list, long &count,
                    QVector<PermissionRecord> *permissions, const CatalogProgress &progress,
                    GuardedError *error, GuardedError *lookupError)
{
    // All outputs are reset first so an early return never leaves earlier data.
    list.clear();
    count = 0;
    if (permissions)
        permissions->clear();
    bool ok = false;
    GuardedError queryError;
    GuardedError thrown = CatchGuarded([&] {
        const QString sql = BuildObjectListSql(lngType, options, QString(), extraCondition,
                                               ServerMajor(server));
        ado::Recordset rs;
        long number = 0;
        QString description;
        if (!RunCatalogQuery(server, sql, rs, dbName, true, &number, &description)) {
            queryError = ErrorOf(number, description);
            return;
        }
        // Permission rows are first converted into their own records, which the caller may keep,
        // and only then into name rows.
        if (lngType == otPermission) {
            QVector<PermissionRecord> records;
            long n = 0;
            if (!ConvertRecordsetToPermissionsArray(rs, records, n))
                return;
            // Handed out before the second conversion, so KeepSidePermissions can use them even if
            // that conversion fails.
            if (permissions)
                *permissions = records;
            if (!ConvertPermissionsArrayToTwoStrArray(records, list, n))
                return;
            count = n;
        } else {
            // Passing ObjectTypeOf(0) here differs from ReadAllObjectsOfType, which passes the
            // type itself.
            if (!ConvertRecordsetToTwoStrArray(rs, list, count, ObjectTypeOf(0)))
                return;
            // Duplicate qualifying runs only on servers with schemas; its failure goes to
            // lookupError but the list still counts as read.
            if (ServerMajor(server) >= 9 && AreDuplicatesInArr_TwoStr(list, count))
                QualifyDuplicateNames(server, lngType, dbName, list, count, progress, lookupError);
        }
        ok = true;
    });
    // An exception turns into an error of step kStepThrown, replacing any query error.
    if (thrown) {
        thrown.step = kStepThrown;
        queryError = thrown;
    }
    if (error)
        *error = queryError;
    if (!ok) {
        list.clear();
        count = 0;
    }
    return ok;
}

// Builds the list statement for a type and runs it on the given connection into rs; sql, when
// given, receives the statement text even if running it fails. Returns the query error, or the
// caught exception with step kStepThrown.
GuardedError ReadObjectsToRecordset(ado::Connection &connection, ado::Recordset &rs, ObjectType lngType,
                                    const CatalogOptions &options, long serverMajor, QString *sql)
{
    GuardedError error;
    const GuardedError thrown = CatchGuarded([&] {
        const QString text = BuildObjectListSql(lngType, options, QString(), QString(), serverMajor);
        // Set before the query runs so a caller can report the failing statement.
        if (sql)
            *sql = text;
        QueryOnConnection(connection, ado::adCmdText, text, rs, &error);
    });
    if (thrown) {
        error = thrown;
        error.step = kStepThrown;
    }
    return error;
}

// Fills rs with one type's list using the side's settings and reports failures; the unnamed long
// argument is not used. Returns true only when no error was recorded.
bool LoadObjects_ToRecordset(ado::Connection &connection, ado::Recordset &rs, long, ObjectType lngType,
                             const QString &dbName, Side side, long serverMajor)
{
    WriteLog(QStringLiteral("Begin LoadObjects_ToRecordset, pstrDbName = ") + dbName);
    QString sql;
    const GuardedError error = ReadObjectsToRecordset(connection, rs, lngType, CatalogOptionsFromSettings(side),
                                                      serverMajor, &sql);
    // An exception is reported and returns before the end of the pass is logged.
    if (error.step == kStepThrown) {
        ReportGuarded(error, kModule, QStringLiteral("LoadObjects_ToRecordset"));
        return false;
    }
    WriteLog(QStringLiteral("End LoadObjects_ToRecordset"));
    // The statement text goes with the report so the failing command is visible.
    ReportConnectionCommandError(error, sql);
    return !error;
}

// Reads one type's list with the side's settings; see the options overload for reporting.
bool GetAllObjectsOfType(ObjectType lngType, ServerInfo &server, const QString &dbName,
                         QVector<TwoStrRecord> &list, long &count, Side side)
{
    return GetAllObjectsOfType(lngType, server, dbName, list, count, CatalogOptionsFromSettings(side));
}

// Reads one type's full list without reporting. A failure empties list, sets count to 0 and gives
// error a step of kStepThrown for an exception, kStepConversion for a failed conversion, or the
// query's number and description.
bool ReadAllObjectsOfType(ObjectType lngType, ServerInfo &server, const QString &dbName,
                          QVector<TwoStrRecord> &list, long &count, const CatalogOptions &options,
                          GuardedError *error)
{
    count = 0;
    list.clear();
    GuardedError failure;
    bool ok = false;
    const GuardedError thrown = CatchGuarded([&] {
        const QString sql = BuildObjectListSql(lngType, options, QString(), QString(), ServerMajor(server));
        ado::Recordset rs;
        long number = 0;
        QString description;
        if (!RunCatalogQuery(server, sql, rs, dbName, true, &number, &description)) {
            failure = ErrorOf(number, description);
            return;
        }
        // The type is passed to the conversion here, unlike the other readers in this file.
        ok = ConvertRecordsetToTwoStrArray(rs, list, count, lngType);
        if (!ok) {
            // The conversion has said what it had to, so the error carries no text, only the step
            // that keeps ReportListError quiet.
            failure = ErrorOf(0, QString());
            failure.step = kStepConversion;
        }
    });
    if (thrown) {
        failure = thrown;
        failure.step = kStepThrown;
        ok = false;
    }
    if (!ok) {
        list.clear();
        count = 0;
    }
    if (error)
        *error = failure;
    return ok;
}

namespace {

/// How the Parts' list routines report a reader's failure: an exception as RunGuarded
/// would under `procName`, a failed query as the data layer would; a conversion that
/// failed has said what it had to.
void ReportListError(const GuardedError &error, const QString &procName)
{
    if (error.step == kStepThrown)
        ReportGuarded(error, kModule, procName);
    else if (error.step != kStepConversion)
        ReportDataAccessError(error);
}

// Shown after a list failure not caused by an exception, with the type's name in the text.
void ReportTypeListFailed(ObjectType lngType)
{
    MessageService::show(QStringLiteral("Couldn't retrieve list of all ") + GetObjectTypeName(lngType, false)
                             + QLatin1Char('.'),
                         QString(), MsgIcon::Exclamation);
}

} // namespace

// Reads one type's full list and reports a failure: the error itself, then a message naming the
// type unless the failure was an exception.
bool GetAllObjectsOfType(ObjectType lngType, ServerInfo &server, const QString &dbName,
                         QVector<TwoStrRecord> &list, long &count, const CatalogOptions &options)
{
    GuardedError error;
    const bool ok = ReadAllObjectsOfType(lngType, server, dbName, list, count, options, &error);
    if (!ok) {
        ReportListError(error, QStringLiteral("GetAllObjectsOfType"));
        // An exception was already reported by ReportListError through ReportGuarded, so the type
        // message is skipped.
        if (error.step != kStepThrown)
            ReportTypeListFailed(lngType);
    }
    return ok;
}

// Reads the names of all listed types with the side's settings, reporting failures.
bool GetListOfAllObjects(ServerInfo &server, const QString &dbName, QVector<TwoStrRecord> &list,
                         long &count, Side side)
{
    return GetListOfAllObjects(server, dbName, list, count, CatalogOptionsFromSettings(side));
}

// Appends the lists of every type in kAllObjectsTypes into list, in that order, then on servers of
// major version 9 and up checks that the permission list can be read. Stops at the first failing
// type and sets failedType to it; list then keeps the rows of the types read before it. failedType
// stays 0 when an exception was caught.
bool ReadListOfAllObjects(ServerInfo &server, const QString &dbName, QVector<TwoStrRecord> &list,
                          long &count, const CatalogOptions &options, GuardedError *error,
                          ObjectType *failedType)
{
    count = 0;
    list.clear();
    GuardedError failure;
    ObjectType failed = ObjectTypeOf(0);
    bool ok = false;
    const GuardedError thrown = CatchGuarded([&] {
        // Each type's read is made by ReadAllObjectsOfType, which catches its own exceptions, so
        // its failure arrives in failure rather than as a throw.
        for (const ObjectType type : kAllObjectsTypes) {
            QVector<TwoStrRecord> part;
            long n = 0;
            if (!ReadAllObjectsOfType(type, server, dbName, part, n, options, &failure)) {
                failed = type;
                return;
            }
            // count still holds the earlier total when concatenating, and grows by the part's size
            // only afterwards.
            ConcatenateArrays_TwoStr(list, part, count, n);
            count += n;
        }
        // Permissions are not object names; they are only read to make sure the catalog
        // answers them (through their own conversion), and exist from 2005 on.
        if (ServerMajor(server) >= 9) {
            ado::Recordset rs;
            const QString sql = BuildObjectListSql(otPermission, options, QString(), QString(),
                                                   ServerMajor(server));
            QVector<PermissionRecord> records;
            long n = 0;
            long number = 0;
            QString description;
            if (!RunCatalogQuery(server, sql, rs, dbName, true, &number, &description)) {
                failure = ErrorOf(number, description);
                failed = otPermission;
                return;
            }
            if (!ConvertRecordsetToPermissionsArray(rs, records, n)) {
                failure = ErrorOf(0, QString());
                failure.step = kStepConversion;
                failed = otPermission;
                return;
            }
        }
        ok = true;
    });
    if (thrown) {
        failure = thrown;
        failure.step = kStepThrown;
        ok = false;
    }
    // Error and failed type are handed out whether or not the pass succeeded.
    if (error)
        *error = failure;
    if (failedType)
        *failedType = failed;
    return ok;
}

// Reads all object names and reports a failure like GetAllObjectsOfType does for one type.
bool GetListOfAllObjects(ServerInfo &server, const QString &dbName, QVector<TwoStrRecord> &list,
                         long &count, const CatalogOptions &options)
{
    GuardedError error;
    ObjectType failedType = ObjectTypeOf(0);
    const bool ok = ReadListOfAllObjects(server, dbName, list, count, options, &error, &failedType);
    if (!ok) {
        ReportListError(error, QStringLiteral("GetListOfAllObjects"));
        // A type's own list says so as GetAllObjectsOfType would.
        if (error.step != kStepThrown && failedType != otPermission && failedType != 0)
            ReportTypeListFailed(failedType);
    }
    return ok;
}

// True when the trimmed token equals a name among the first count entries of list, ignoring letter
// case. An empty token or a count below 1 gives false; so does an exception, which RunGuarded
// reports.
bool IsItDbObject(const QString &token, const QVector<TwoStrRecord> &list, long count)
{
    bool found = false;
    RunGuarded(kModule, QStringLiteral("IsItDbObject"), [&] {
        const QString t = token.trimmed();
        if (t.isEmpty() || count < 1)
            return;
        for (long i = 0; i < count && i < list.size(); ++i) {
            if (list.at(i).strName.compare(t, Qt::CaseInsensitive) == 0) {
                found = true;
                return;
            }
        }
    });
    return found;
}

// Prefixes names that occur in adjacent pairs with their schema, read by object id, so "Orders"
// (dbo) next to "orders" (sales) become "dbo.Orders" and "sales.orders". The list must be sorted
// by name, as the list statements sort it. Returns false when an entry has no id or a look-up
// fails; the type argument is not used.
bool QualifyDuplicateNames(ServerInfo &server, ObjectType, const QString &dbName,
                           QVector<TwoStrRecord> &list, long count, const CatalogProgress &progress,
                           GuardedError *error)
{
    // Only entries present in both count and list are examined; fewer than two cannot hold a
    // duplicate.
    const long n = qMin<long>(count, list.size());
    if (n < 2)
        return true;
    // Marks entries whose schema was already read: in a run of three equal names, entry 1 is in
    // pairs (0,1) and (1,2) but is looked up once.
    QVector<bool> looked(n, false);
    QElapsedTimer timer;
    bool ok = true;
    // Names compare as the server's default collation does: letter case ignored.
    for (long i = 0; i + 1 < n && ok; ++i) {
        // Only neighbours are compared, which is why the list must come sorted by name.
        if (list.at(i).strName.compare(list.at(i + 1).strName, Qt::CaseInsensitive) != 0)
            continue;
        for (long k : {i, i + 1}) {
            if (looked.at(k))
                continue;
            // Without an id there is nothing to look up, and the pass stops.
            if (list.at(k).lngId < 1) {
                ok = false;
                break;
            }
            // A failed look-up ends the pass and keeps only its error in error.
            const ReadResult<ObjectSchemaRead> read = ReadObjSchemaById(server, dbName, list.at(k).lngId);
            if (read.error) {
                if (error)
                    *error = read.error;
                ok = false;
                break;
            }
            const QString schema = read.value.schema;
            looked[k] = true;
            if (!schema.isEmpty())
                list[k].strSchema = schema;
            ProgressNowAndThen(timer, progress);
        }
    }
    // Runs even after a failed pass: every entry with a schema gets it as a prefix, including
    // schemas already set before this call.
    for (long i = 0; i < n; ++i)
        if (!list.at(i).strSchema.isEmpty())
            list[i].strName = list.at(i).strSchema + QLatin1Char('.') + list.at(i).strName;
    return ok;
}

// Returns the SQL name of an object given by its list text and id, reporting any look-up failures.
QString GetExtendedObjectName(ServerInfo &server, const QString &dbName, const QString &objName,
                              ObjectType lngType, long objectId)
{
    ObjectRef ref = ObjectRefOfListText(objName, objectId);
    return ObjectSqlName(server, dbName, ref, lngType);
}

// Works out the SQL name of ref without reporting: by id when it is 1 or more, else by schema on
// servers of major version 9 and up, else by owner. Every failure is collected in failures and the
// first becomes result.error. ref is replaced by the catalog's reference when the id is found.
ReadResult<ObjectSqlNameRead> ReadObjectSqlName(ServerInfo &server, const QString &dbName, ObjectRef &ref,
                                                ObjectType lngType)
{
    ReadResult<ObjectSqlNameRead> result;
    ObjectSqlNameRead &out = result.value;
    auto failed = [&](const GuardedError &error) {
        out.failures.append(error);
        return error.description;
    };
    const GuardedError thrown = CatchGuarded([&] {
        const long major = ServerMajor(server);
        // An id that is not found falls past the schema branch below and goes straight to the
        // owner look-up.
        if (ref.id >= 1) {
            // By id the catalog gives schema and name apart: a name holding a dot stays whole.
            ObjectRef read;
            bool found = false;
            long number = 0;
            QString description;
            // On this failure sqlName stays empty.
            if (!ReadObjectRefById(server, dbName, ref.id, read, found, true, &number, &description)) {
                failed(ErrorOf(number, description));
                return;   // no name: the object cannot be addressed
            }
            if (found) {
                ref = read;
                // From version 9 any schema, dbo too, qualifies the name; before that dbo is
                // dropped, as dbo's objects need no owner prefix there.
                const bool qualify = major >= 9 ? !ref.schema.isEmpty()
                                                : !ref.schema.isEmpty() && ref.schema != QLatin1String("dbo");
                out.sqlName = qualify ? ref.sqlText() : QuoteName(ref.name);
                return;
            }
        } else if (major >= 9) {
            // A schema already in ref is used as is; otherwise it is looked up by name and type,
            // and a failed look-up is recorded but still goes on.
            QString schema = ref.schema;
            if (schema.isEmpty()) {
                const ReadResult<QString> read = ReadSchemaForObject(server, dbName, ref.name, lngType);
                if (read.error)
                    failed(read.error);
                schema = read.value;
            }
            // A dbo or unknown schema falls through to the owner look-up instead of qualifying
            // here.
            if (!schema.isEmpty() && schema != QLatin1String("dbo")) {
                out.sqlName = QuoteName(schema) + QLatin1Char('.') + QuoteName(ref.name);
                return;
            }
        }
        // A failed owner look-up leaves the name unqualified, as for dbo.
        const ReadResult<QString> owner = ReadOwner(server, dbName, ref, lngType);
        // Recorded, but the name is still built from whatever owner came back.
        if (owner.error)
            failed(owner.error);
        if (owner.value.isEmpty() || owner.value == QLatin1String("dbo"))
            out.sqlName = QuoteName(ref.name);
        else
            out.sqlName = QuoteName(owner.value) + QLatin1Char('.') + QuoteName(ref.name);
    });
    // After an exception the bare name is returned unquoted.
    if (thrown) {
        GuardedError error = thrown;
        error.step = kStepThrown;
        out.failures.append(error);
        out.sqlName = ref.name;
    }
    // The first failure stands for the whole read; the rest stay in failures.
    if (!out.failures.isEmpty())
        result.error = out.failures.constFirst();
    return result;
}

// Reports every collected failure in order; exceptions go under the mdlMisc module name.
void ReportObjectSqlNameFailures(const ObjectSqlNameRead &read)
{
    for (const GuardedError &error : read.failures) {
        if (error.step == kStepThrown)
            ReportGuarded(error, QStringLiteral("mdlMisc"), QStringLiteral("GetExtendedObjectName"));
        else
            ReportDataAccessError(error);
    }
}

// Returns the SQL name after reporting its failures; ref may be rewritten as in ReadObjectSqlName.
QString ObjectSqlName(ServerInfo &server, const QString &dbName, ObjectRef &ref, ObjectType lngType)
{
    const ReadResult<ObjectSqlNameRead> read = ReadObjectSqlName(server, dbName, ref, lngType);
    ReportObjectSqlNameFailures(read.value);
    return read.value.sqlName;
}

// Counts one type's objects; the value stays -1 when the type cannot be counted, the query fails
// or no row comes back.
ReadResult<long> ReadObjectCount(ServerInfo &server, const QString &dbName, ObjectType lngType)
{
    ReadResult<long> result;
    result.value = -1;
    QString sql;
    if (!CanCountObjects(lngType))
        return result;
    const ObjectTypeRow *row = FindObjectTypeRow(lngType);
    // CanCountObjects has already ensured row is not null, and that it has either a list condition
    // or a count statement.
    if (row->listCondition)
        sql = QStringLiteral("SELECT COUNT (*) AS RecsCount FROM dbo.sysobjects where ") + TypeCondition(lngType);
    else
        sql = QString::fromLatin1(row->countSql);
    ado::Recordset rs;
    if (!ReadCatalogQuery(server, sql, rs, dbName, result.error))
        return result;
    // Only the first field of the first row is read.
    if (rs.isOpen() && !rs.eof())
        result.value = FieldLong(rs, 0);
    return result;
}

// A type can be counted when it has a sysobjects condition or a count statement of its own.
bool CanCountObjects(ObjectType lngType)
{
    const ObjectTypeRow *row = FindObjectTypeRow(lngType);
    return row && (row->listCondition || row->countSql);
}

// Counts one type's objects, showing a message for a type that cannot be counted and reporting a
// failed query. Returns -1 in both cases.
long CountObjects(ServerInfo &server, const QString &dbName, ObjectType lngType)
{
    if (!CanCountObjects(lngType)) {
        MessageService::show(QStringLiteral("Function CountObjects - wrong parameter passed."));
        return -1;
    }
    const ReadResult<long> read = ReadObjectCount(server, dbName, lngType);
    ReportDataAccessError(read.error);
    return read.value;
}

// Lists the column names of every object in the database, sorted by name; the same name appears
// once for each column that bears it. Returns false when the query fails.
bool GetListOfAllColumns(ServerInfo &server, const QString &dbName, QStringList &list, long &count)
{
    count = 0;
    list.clear();
    // The inner join with systypes keeps only columns whose type pair has a row there.
    const QString sql = QStringLiteral("SELECT sco.[name] AS [column] "
                                       "FROM sysobjects sob INNER JOIN syscolumns sco ON sob.id = sco.id "
                                       "INNER JOIN systypes sty ON sco.xtype = sty.xtype AND sco.xusertype = sty.xusertype "
                                       "ORDER BY sco.[name]");
    ado::Recordset rs;
    if (!RunCatalogQuery(server, sql, rs, dbName, true))
        return false;
    return ConvertRecordsetToStrArray(rs, list, count);
}
