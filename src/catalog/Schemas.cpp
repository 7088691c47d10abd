#include "catalog/Schemas.h"

#include "catalog/CatalogQuery.h"
#include "catalog/ObjectScripts.h"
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

namespace {
const QString kModule = QStringLiteral("modSchema");

/// {a, b} -> "N'a',N'b'"
QString QuotedList(const QStringList &names)
{
    QStringList out;
    for (const QString &name : names)
        out << QuoteLiteral(name);
    return out.join(QLatin1Char(','));
}
/// The parts of a dotted name, brackets and quotes taken off ("[a]]b].c" -> a]b, c).
QStringList SplitMultipartName(const QString &name)
{
    QStringList parts;
    QString part;
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c == QLatin1Char('[') || c == QLatin1Char('"')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            for (++i; i < name.size(); ++i) {
                if (name.at(i) == close) {
                    if (i + 1 < name.size() && name.at(i + 1) == close) {
                        part += close;
                        ++i;
                        continue;
                    }
                    break;
                }
                part += name.at(i);
            }
        } else if (c == QLatin1Char('.')) {
            parts << part.trimmed();
            part.clear();
        } else {
            part += c;
        }
    }
    parts << part.trimmed();
    return parts;
}

} // namespace

long GetAllSchemas(ServerInfo &server, const QString &dbName, QStringList &names)
{
    names.clear();
    long count = 0;
    const QString sql = QStringLiteral(
        "SELECT SCHEMA_NAME FROM INFORMATION_SCHEMA.schemata "
        "WHERE SCHEMA_NAME NOT IN "
        "('INFORMATION_SCHEMA', 'sys', 'db_owner', 'db_accessadmin', 'db_securityadmin', "
        "'db_ddladmin', 'db_backupoperator', 'db_datareader', 'db_datawriter', "
        "'db_denydatareader', 'db_denydatawriter', 'guest') "
        "ORDER BY SCHEMA_NAME");
    ado::Recordset rs;
    if (!RunCatalogQuery(server, sql, rs, dbName))
        return -1;
    if (!ConvertRecordsetToStrArray(rs, names, count))
        return -1;
    return count;
}

void ClearSchemaFilter(long side)
{
    if (side == 0) {
        gblnSchemaFilterSource = false;
        gstrSchemaFilterSource.clear();
        gblnOwnerFilterSource = false;
        gstrOwnerFilterSource.clear();
    } else if (side == 1) {
        gblnSchemaFilterTarget = false;
        gstrSchemaFilterTarget.clear();
        gblnOwnerFilterTarget = false;
        gstrOwnerFilterTarget.clear();
    }
}

CatalogOptions CatalogOptionsFromSettings(long side)
{
    CatalogOptions options;
    options.excludeSystem = gblnIgnoreSysObjects;
    options.ignoreIndexes = gblnIgnoreIndexes;
    if (side == 0 || side == 1) {
        options.schemaFilterOn = side == 0 ? gblnSchemaFilterSource : gblnSchemaFilterTarget;
        // The filter dialog joins the chosen names with ",".
        if (options.schemaFilterOn)
            options.schemaFilter = (side == 0 ? gstrSchemaFilterSource : gstrSchemaFilterTarget)
                                       .split(QLatin1Char(','));
    }
    return options;
}

bool SchemaFilterSql(long lngType, const CatalogOptions &options, long serverMajor,
                     QString &strJoin, QString &strCond)
{
    strJoin.clear();
    strCond.clear();
    if (lngType != otProcedure && lngType != otFunction && lngType != otView
        && lngType != otTable)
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

bool GetSchemaFilter(long lngType, bool, const QString &, const QString &, long side,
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

QString GetSchemaForObject(ServerInfo &server, const QString &dbName, const QString &objName,
                           long lngType, bool *ok)
{
    QString result;
    bool queryOk = true;
    const bool ran = RunGuarded(kModule, QStringLiteral("GetSchemaForObject"), [&] {
        QString sql;
        switch (lngType) {
        case otProcedure:
        case otFunction:
            sql = QStringLiteral("SELECT ROUTINE_SCHEMA FROM INFORMATION_SCHEMA.ROUTINES WHERE ROUTINE_NAME = ")
                  + QuoteLiteral(objName);
            break;
        case otView:
            sql = QStringLiteral("SELECT TABLE_SCHEMA FROM INFORMATION_SCHEMA.VIEWS WHERE TABLE_NAME = ")
                  + QuoteLiteral(objName);
            break;
        case otTable:
            sql = QStringLiteral("SELECT TABLE_SCHEMA FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_NAME = ")
                  + QuoteLiteral(objName);
            break;
        case otTrigger: {
            bool textOk = true;
            const QString text = GetObjectText(server, objName, dbName, otTrigger, 0, &textOk);
            queryOk = textOk;
            const int start = text.indexOf(QLatin1String("CREATE TRIGGER"));
            if (start < 0)
                return;
            const int afterKeyword = start + 14;
            // the ON keyword, not "ON" inside the trigger's name
            int on = text.indexOf(QLatin1String("ON"), afterKeyword);
            while (on > 0 && (!text.at(on - 1).isSpace() || on + 2 >= text.size() || !text.at(on + 2).isSpace()))
                on = text.indexOf(QLatin1String("ON"), on + 2);
            if (on < 0)
                return;
            const QString between = text.mid(afterKeyword + 1, on - afterKeyword - 2).trimmed();
            // The schema is the part before the trigger's own name: [s].[t], s.t or
            // "s"."t"; a name without one has none.
            const QStringList parts = SplitMultipartName(between);
            if (parts.size() >= 2)
                result = parts.at(parts.size() - 2);
            return;
        }
        default:
            return;
        }
        ado::Recordset rs;
        if (!RunCatalogQuery(server, sql, rs, dbName)) {
            queryOk = false;
            return;
        }
        if (rs.isOpen() && !rs.eof())
            result = rs.text(0);
    });
    if (ok)
        *ok = ran && queryOk;
    return result;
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
    const QString schema = GetSchemaForObject(server, dbName, tableName, otTable);
    if (schema.isEmpty())
        return false;
    qualifiedName = QuoteName(schema) + QLatin1Char('.') + QuoteName(tableName);
    server.blnAddSchema = true;
    return true;
}
