#include "catalog/Schemas.h"

#include "catalog/CatalogQuery.h"
#include "catalog/DataErrors.h"
#include "catalog/ObjectTypes.h"
#include "core/ErrorReport.h"
#include "core/Settings.h"
#include "core/SqlText.h"
#include "core/Utilities.h"

bool gblnSchemaFilterSource = false;
QString gstrSchemaFilterSource;
bool gblnSchemaFilterTarget = false;
QString gstrSchemaFilterTarget;
bool gblnOwnerFilterSource = false;
QString gstrOwnerFilterSource;
bool gblnOwnerFilterTarget = false;
QString gstrOwnerFilterTarget;
QStringList glstSchemaFilterSource;
QStringList glstSchemaFilterTarget;

namespace {
const QString kModule = QStringLiteral("modSchema");
// A record set that could not be turned into names (no query error to report).
constexpr int kStepConversion = -2;

/// {a, b} -> "N'a',N'b'"
QString QuotedList(const QStringList &names)
{
    QStringList out;
    for (const QString &name : names)
        out << QuoteLiteral(name);
    return out.join(QLatin1Char(','));
}
} // namespace

ReadResult<QStringList> ReadAllSchemas(ServerInfo &server, const QString &dbName)
{
    ReadResult<QStringList> result;
    const QString sql = QStringLiteral(
        "SELECT SCHEMA_NAME FROM INFORMATION_SCHEMA.schemata "
        "WHERE SCHEMA_NAME NOT IN "
        "('INFORMATION_SCHEMA', 'sys', 'db_owner', 'db_accessadmin', 'db_securityadmin', "
        "'db_ddladmin', 'db_backupoperator', 'db_datareader', 'db_datawriter', "
        "'db_denydatareader', 'db_denydatawriter', 'guest') "
        "ORDER BY SCHEMA_NAME");
    ado::Recordset rs;
    if (!ReadCatalogQuery(server, sql, rs, dbName, result.error))
        return result;
    long count = 0;
    if (!ConvertRecordsetToStrArray(rs, result.value, count)) {
        // The conversion has said what went wrong; there is no query error to report.
        result.value.clear();
        result.error = ErrorOf(0, QString());
        result.error.step = kStepConversion;
    }
    return result;
}

long GetAllSchemas(ServerInfo &server, const QString &dbName, QStringList &names)
{
    const ReadResult<QStringList> read = ReadAllSchemas(server, dbName);
    if (read.error.step != kStepConversion)
        ReportDataAccessError(read.error);
    names = read.value;
    return read.ok() ? long(names.size()) : -1;
}

void ClearSchemaFilter(Side side)
{
    if (side == 0) {
        gblnSchemaFilterSource = false;
        gstrSchemaFilterSource.clear();
        glstSchemaFilterSource.clear();
        gblnOwnerFilterSource = false;
        gstrOwnerFilterSource.clear();
    } else if (side == 1) {
        gblnSchemaFilterTarget = false;
        gstrSchemaFilterTarget.clear();
        glstSchemaFilterTarget.clear();
        gblnOwnerFilterTarget = false;
        gstrOwnerFilterTarget.clear();
    }
}

void SetSchemaFilter(Side side, bool on, const QStringList &names)
{
    if (side != 0 && side != 1)
        return;
    (side == 0 ? gblnSchemaFilterSource : gblnSchemaFilterTarget) = on;
    (side == 0 ? glstSchemaFilterSource : glstSchemaFilterTarget) = names;
    (side == 0 ? gstrSchemaFilterSource : gstrSchemaFilterTarget) = names.join(QLatin1Char(','));
}

QStringList SchemaFilterNames(Side side)
{
    if (side != 0 && side != 1)
        return {};
    const QString &text = side == 0 ? gstrSchemaFilterSource : gstrSchemaFilterTarget;
    const QStringList &names = side == 0 ? glstSchemaFilterSource : glstSchemaFilterTarget;
    if (!names.isEmpty() && names.join(QLatin1Char(',')) == text)
        return names;
    // Set through the joined text alone: the dialog joins the chosen names with ",".
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char(','));
}

CatalogOptions CatalogOptionsFromSettings(std::optional<Side> side)
{
    CatalogOptions options;
    options.excludeSystem = gblnIgnoreSysObjects;
    options.ignoreIndexes = gblnIgnoreIndexes;
    if (side) {
        options.schemaFilterOn = *side == Source ? gblnSchemaFilterSource : gblnSchemaFilterTarget;
        if (options.schemaFilterOn)
            options.schemaFilter = SchemaFilterNames(*side);
    }
    return options;
}

bool SchemaFilterSql(ObjectType lngType, const CatalogOptions &options, long serverMajor,
                     QString &strJoin, QString &strCond)
{
    strJoin.clear();
    strCond.clear();
    const ObjectTypeRow *row = FindObjectTypeRow(lngType);
    if (!row || !row->schemaFiltered)
        return false;
    if (!options.schemaFilterOn)
        return false;
    const QString list = QuotedList(options.schemaFilter);
    // Each object is tested by its own id, so a name that repeats in another schema
    // does not bring that object in; before 2005 the owner is the schema.
    if (serverMajor >= 9)
        strCond = QStringLiteral("AND id IN (SELECT fo.[object_id] FROM sys.objects fo "
                                 "INNER JOIN sys.schemas fs ON fs.[schema_id] = fo.[schema_id] "
                                 "WHERE fs.[name] IN (")
                  + list + QStringLiteral("))");
    else
        strCond = QStringLiteral("AND USER_NAME(uid) IN (") + list + QStringLiteral(")");
    return true;
}

bool GetSchemaFilter(ObjectType lngType, bool, const QString &, const QString &, Side side,
                     QString &strJoin, QString &strCond, long serverMajor)
{
    return SchemaFilterSql(lngType, CatalogOptionsFromSettings(side), serverMajor, strJoin, strCond);
}

QString BuildSchemaFilteringString()
{
    QString result;
    RunGuarded(kModule, QStringLiteral("BuildSchemaFilteringString"), [&] {
        if (!gblnSchemaFilterSource && !gblnSchemaFilterTarget)
            return;
        QStringList lines;
        if (gblnSchemaFilterSource)
            lines << QStringLiteral("Source - applied filtering by Schema: ") + gstrSchemaFilterSource;
        if (gblnSchemaFilterTarget)
            lines << QStringLiteral("Target - applied filtering by Schema: ") + gstrSchemaFilterTarget;
        result = lines.join(kCrLf);
    });
    return result;
}

ReadResult<QString> ReadSchemaForObject(ServerInfo &server, const QString &dbName, const QString &objName,
                                        ObjectType lngType)
{
    ReadResult<QString> result;
    const ObjectTypeRow *row = FindObjectTypeRow(lngType);
    if (!row || !row->schemaSql)
        return result;
    const bool old = row->schemaSqlOld && ServerMajor(server) < 9;
    const QString sql = QString::fromLatin1(old ? row->schemaSqlOld : row->schemaSql) + QuoteLiteral(objName)
                        + QString::fromLatin1(old ? row->schemaSqlOldEnd : row->schemaSqlEnd);
    return ReadFirstText(server, sql, dbName);
}

QString GetSchemaForObject(ServerInfo &server, const QString &dbName, const QString &objName,
                           ObjectType lngType, bool *ok)
{
    const ReadResult<QString> read = ReadAndReport(kModule, QStringLiteral("GetSchemaForObject"),
                                                   [&] { return ReadSchemaForObject(server, dbName, objName, lngType); });
    if (ok)
        *ok = read.ok();
    return read.value;
}

bool RetryWithSchemaName(ServerInfo &server, const QString &tableName, QString &qualifiedName,
                         const QString &dbName, long errNumber)
{
    qualifiedName = tableName;
    // 208 as the server numbers it; -2147217865 (0x80040E37) as an OLE DB provider did.
    if (errNumber != 208 && errNumber != -2147217865L)
        return false;
    if (ServerMajor(server) < 9)
        return false;
    server.blnSchemaCheckPerformed = true;
    // A reader's helper: a look-up that fails leaves the name as it was, in silence.
    const QString schema = ReadSchemaForObject(server, dbName, tableName, otTable).value;
    if (schema.isEmpty())
        return false;
    qualifiedName = QuoteName(schema) + QLatin1Char('.') + QuoteName(tableName);
    server.blnAddSchema = true;
    return true;
}
