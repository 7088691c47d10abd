#include "catalog/TableStructure.h"

#include "catalog/CatalogQuery.h"
#include "catalog/IgnoredColumns.h"
#include "core/ErrorReport.h"
#include "core/Main.h"
#include "core/Settings.h"
#include "core/SqlText.h"
#include "core/Utilities.h"

namespace {

const QString kModule = QStringLiteral("mdlQueryCode");

bool isSizedType(const QString &lower)
{
    return lower == QLatin1String("nvarchar") || lower == QLatin1String("varchar")
           || lower == QLatin1String("binary") || lower == QLatin1String("char")
           || lower == QLatin1String("nchar") || lower == QLatin1String("varbinary");
}

bool isDecimalType(const QString &lower)
{
    return lower == QLatin1String("decimal") || lower == QLatin1String("numeric");
}

/// Schema (owner before 2005) and name of an object by id. False when the query failed;
/// `found` tells whether the object exists.
bool SchemaAndNameById(ServerInfo &server, const QString &dbName, long id, QString &schema,
                       QString &name, bool &found, long *errNumber, QString *errDescription)
{
    found = false;
    const QString sql = ServerMajor(server) >= 9
        ? QStringLiteral("SELECT SCHEMA_NAME([schema_id]) AS [schema], [name] FROM sys.objects WHERE [object_id] = ")
        : QStringLiteral("SELECT USER_NAME(uid) AS [schema], [name] FROM sysobjects WHERE [id] = ");
    ado::Recordset rs;
    if (!RunCatalogQuery(server, sql + QString::number(id), rs, dbName, true, errNumber,
                         errDescription))
        return false;
    if (rs.isOpen() && !rs.eof()) {
        found = true;
        schema = rs.text(0);
        name = rs.text(1);
    }
    return true;
}

} // namespace

bool GetTableStructure(ServerInfo &server, const QString &dbName, const QString &tableName,
                       QString &text, QVector<ColumnInfo> &columns, long &lastIndex,
                       bool applyIgnored, long &ignoredCount, long mode, long objectId,
                       const QString &separator)
{
    columns.clear();
    lastIndex = -1;
    text.clear();
    ignoredCount = 0;
    long errNumber = 0;
    QString errDescription;
    const GuardedError error = CatchGuarded([&] {
        // By name: the first object of that name that has columns, then on as by its id.
        if (objectId < 1) {
            ado::Recordset first;
            const QString sql = QStringLiteral("SELECT TOP (1) sob.[id] FROM sysobjects sob "
                                               "INNER JOIN syscolumns sco ON sob.id = sco.id WHERE sob.[name] = ")
                                + QuoteLiteral(tableName) + QStringLiteral(" ORDER BY sob.[id]");
            if (!RunCatalogQuery(server, sql, first, dbName, true, &errNumber, &errDescription))
                throw QvnError(errNumber, errDescription);
            if (!first.isOpen() || first.eof())
                return;
            objectId = FieldLong(first, 0);
            first.close();
        }
        // The identity functions resolve a bare name in the default schema only, so they
        // get the table's qualified name.
        QString identityName;
        ObjectRef table;
        {
            QString schema, name;
            bool found = false;
            if (!SchemaAndNameById(server, dbName, objectId, schema, name, found, &errNumber,
                                   &errDescription))
                throw QvnError(errNumber, errDescription);
            if (!found)
                return;
            identityName = schema.isEmpty() ? QuoteName(name)
                                            : QuoteName(schema) + QLatin1Char('.') + QuoteName(name);
            table = ObjectRef{schema, name, objectId};
        }
        QStringList ignored;
        if (applyIgnored)
            ignoredCount = GetIgnoredColumns(mode, IgnoredColumnsKey(server.strName, dbName, table), ignored);
        const QString identityLiteral = QuoteLiteral(identityName);
        QString sql = QStringLiteral("SELECT sco.[name] AS [column], sco.autoval, sco.isnullable, "
                                     "sco.length, sco.prec, sco.scale, sty.[name] AS datatype, ")
                      + QStringLiteral("ident_seed(") + identityLiteral
                      + QStringLiteral(") AS identityseed, ident_incr(") + identityLiteral
                      + QStringLiteral(") AS identityincrement, ")
                      + QStringLiteral("isID=case when sco.status&128=0 then '' else 'Y' end "
                                       ", sco.cdefault, sob.[id] AS [table_id], sco.[colid] AS [col_id] ");
        // 2005 and later: each column's default and its constraint's name in the same read
        // (one query for the table instead of two more per default).
        const bool withDefaults = ServerMajor(server) >= 9;
        if (withDefaults)
            sql += QStringLiteral(", (SELECT TOP (1) dsc.[ctext] FROM syscomments dsc "
                                  "WHERE dsc.id = sco.cdefault AND sco.cdefault > 0) AS default_text"
                                  ", (SELECT TOP (1) dob.[name] FROM sys.objects dob "
                                  "WHERE dob.parent_object_id = sob.id AND dob.object_id = sco.cdefault "
                                  "AND dob.type_desc LIKE 'DEFAULT_CONSTRAINT') AS default_name ");
        sql += QStringLiteral("FROM sysobjects sob INNER JOIN syscolumns sco ON sob.id = sco.id "
                                       "INNER JOIN systypes sty ON sco.xtype = sty.xtype AND sco.xusertype = sty.xusertype ");
        sql += QStringLiteral("WHERE sco.id = ") + QString::number(objectId)
               + QStringLiteral(" ORDER BY sco.colorder");

        ado::Recordset rs;
        if (!RunCatalogQuery(server, sql, rs, dbName, true, &errNumber, &errDescription))
            throw QvnError(errNumber, errDescription);
        if (!rs.isOpen())
            return;
        for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
            const QString column = rs.text(QStringLiteral("column"));
            const QString dataType = rs.text(QStringLiteral("datatype"));
            if (ignoredCount > 0 && ExistsInArray(ignored, column))
                continue;
            QString defaultText, constraintName;
            if (withDefaults) {
                const long cdefault = FieldLong(rs, QStringLiteral("cdefault"));
                const long colId = FieldLong(rs, QStringLiteral("col_id"));
                if (cdefault > 0 && colId > 0) {
                    defaultText = rs.text(QStringLiteral("default_text"));
                    constraintName = rs.text(QStringLiteral("default_name"));
                }
            }
            const QString lower = dataType.toLower();
            QString prec = rs.text(QStringLiteral("prec")).trimmed();
            if (prec == QLatin1String("-1"))
                prec = QStringLiteral("max");
            const QString scale = rs.text(QStringLiteral("scale")).trimmed();

            ColumnInfo info;
            info.strName = column;
            info.strDataType = dataType;
            QString line = QuoteName(column) + QLatin1Char(' ') + QuoteName(dataType) + QLatin1Char(' ');
            if (isSizedType(lower)) {
                line += QLatin1Char('(') + prec + QStringLiteral(") ");
                info.strPrec = prec;
                info.strSizeText = dataType + QStringLiteral(" (") + prec + QLatin1Char(')');
            } else if (isDecimalType(lower)) {
                line.chop(1);
                line += QLatin1Char('(') + prec + QLatin1Char(',') + scale + QStringLiteral(") ");
                info.strPrec = prec;
                info.strSizeText = dataType + QStringLiteral(" (") + prec + QLatin1Char(',') + scale
                                   + QStringLiteral(") ");
            } else {
                info.strSizeText = dataType;
            }
            if (rs.text(QStringLiteral("isID")) == QLatin1String("Y")) {
                if (rs.isNull(QStringLiteral("identityseed")))
                    line += QStringLiteral("IDENTITY ");
                else
                    line += QStringLiteral("IDENTITY(") + rs.text(QStringLiteral("identityseed"))
                            + QLatin1Char(',') + rs.text(QStringLiteral("identityincrement"))
                            + QStringLiteral(") ");
            }
            if (FieldLong(rs, QStringLiteral("isnullable")) == 0)
                line += QStringLiteral("NOT ");
            line += QStringLiteral("NULL");
            if (!defaultText.isEmpty() && !constraintName.isEmpty())
                line += QStringLiteral(" CONSTRAINT ") + QuoteName(constraintName)
                        + QStringLiteral(" DEFAULT ") + defaultText;
            info.strDefinition = line;
            columns.append(info);
            lastIndex = columns.size() - 1;
            text += line + separator + kCrLf;
        }
        rs.close();
        if (!text.isEmpty()) {
            text.chop(2);
            text = text.trimmed();
        }
    });
    if (!error)
        return true;
    QString extra = QStringLiteral("Error occured while attempting to get the structure of table")
                    + kCrLf + kCrLf + QLatin1Char('\'') + tableName + QLatin1Char('\'') + kCrLf + kCrLf
                    + QStringLiteral("in SQL Server database") + kCrLf + kCrLf + QLatin1Char('\'')
                    + server.strName + QLatin1Char('.') + dbName + QLatin1Char('\'');
    if (error.number != 0)
        extra += kCrLf + kCrLf + QStringLiteral("Error ") + QString::number(error.number)
                 + QStringLiteral(" (") + error.description + QStringLiteral(").");
    extra += kCrLf;
    WriteLog(extra);
    ReportGuarded(error, kModule, QStringLiteral("GetTableStructure"), extra);
    return false;
}

QString GetDefaultValue(ServerInfo &server, const QString &dbName, long tableId, long columnId)
{
    QString result;
    RunGuarded(kModule, QStringLiteral("GetDefaultValue"), [&] {
        const QString sql = QStringLiteral("SELECT [ctext] FROM syscomments WHERE id IN (SELECT cdefault FROM syscolumns ")
                            + QStringLiteral("WHERE id = ") + QString::number(tableId)
                            + QStringLiteral(" AND colid = ") + QString::number(columnId)
                            + QStringLiteral(" AND cdefault > 0)");
        ado::Recordset rs;
        long number = 0;
        QString description;
        if (!RunCatalogQuery(server, sql, rs, dbName, false, &number, &description))
            throw QvnError(number, description);
        if (rs.isOpen() && !rs.eof())
            result = rs.text(0);
        rs.close();
    });
    return result;
}

QString GetDefaultConstraintName(ServerInfo &server, const QString &dbName, long tableId,
                                 long defaultId)
{
    QString result;
    RunGuarded(kModule, QStringLiteral("GetDefaultConstraintName"), [&] {
        const QString sql = QStringLiteral("SELECT [name] FROM sys.objects WHERE parent_object_id = ")
                            + QString::number(tableId) + QStringLiteral(" AND object_id = ")
                            + QString::number(defaultId)
                            + QStringLiteral(" AND type_desc LIKE 'DEFAULT_CONSTRAINT'");
        ado::Recordset rs;
        if (!RunCatalogQuery(server, sql, rs, dbName, true))
            return;
        if (rs.isOpen() && !rs.eof())
            result = rs.text(0);
        rs.close();
    });
    return result;
}

QString GetIndexes(ServerInfo &server, const QString &tableName, const QString &dbName,
                   bool &primaryKeyOnly, QString &nameSuffix, bool fillArray,
                   QVector<ColumnInfo> &indexes, long &count, long objectId, bool *ok)
{
    count = 0;
    indexes.clear();
    QString result;
    bool queryOk = true;
    const bool ran = RunGuarded(kModule, QStringLiteral("GetIndexes"), [&] {
        // Joined to the table itself: a table without constraints, defaults or
        // triggers still shows its indexes.
        QString sql = QStringLiteral(
            "SELECT sc.name AS [column], si.name as [index], sk.indid, sk.keyno, sk.id AS [table_id] "
            "FROM sysobjects so2 INNER JOIN sysindexkeys sk ON so2.id = sk.id "
            "INNER JOIN sysindexes si ON sk.id = si.id AND sk.indid = si.indid "
            "INNER JOIN syscolumns sc ON sk.id = sc.id AND sk.colid = sc.colid ");
        if (objectId >= 1)
            sql += QStringLiteral("WHERE so2.id = ") + QString::number(objectId) + QStringLiteral(" AND ");
        else
            sql += QStringLiteral("WHERE so2.name = ") + QuoteLiteral(tableName) + QStringLiteral(" AND ");
        sql += primaryKeyOnly ? QStringLiteral("si.indid = 1 AND ")
                              : QStringLiteral("si.indid BETWEEN 1 AND 254 AND ");
        sql += QStringLiteral("INDEXPROPERTY(si.id, si.name, 'IsStatistics') = 0 AND "
                              "INDEXPROPERTY(si.id, si.name, 'IsHypothetical') = 0 "
                              "ORDER BY sk.id, sk.indid, sk.keyno");
        ado::Recordset rs;
        long number = 0;
        QString description;
        if (!RunCatalogQuery(server, sql, rs, dbName, false, &number, &description)) {
            queryOk = false;
            throw QvnError(number, description);
        }
        if (!rs.isOpen() || rs.eof())
            return;
        rs.moveFirst();
        const long table = FieldLong(rs, QStringLiteral("table_id"));
        long current = FieldLong(rs, QStringLiteral("indid"));
        QString name = rs.text(QStringLiteral("index"));
        QString indexText;
        if (current == 1 && name.startsWith(QLatin1String("pk"), Qt::CaseInsensitive))
            indexText = QStringLiteral("CONSTRAINT ") + QuoteName(name + nameSuffix)
                        + QStringLiteral(" PRIMARY KEY CLUSTERED (");
        else if (current == 1)
            indexText = QStringLiteral("CLUSTERED INDEX ") + QuoteName(name + nameSuffix) + QStringLiteral(" (");
        else
            indexText = QStringLiteral("INDEX ") + QuoteName(name) + QStringLiteral(" (");
        while (!rs.eof()) {
            const QString column = rs.text(QStringLiteral("column"));
            indexText += QuoteName(column) + QStringLiteral(", ");
            if (fillArray) {
                indexes.resize(count + 1);
                indexes[count].strName = rs.text(QStringLiteral("index"));
                indexes[count].strDefinition = column;
            }
            rs.moveNext();
            const bool end = rs.eof() || FieldLong(rs, QStringLiteral("table_id")) != table;
            if (end || FieldLong(rs, QStringLiteral("indid")) > current) {
                indexText.chop(2);
                indexText += QLatin1Char(')');
                if (fillArray) {
                    indexes[count].strIndexDef = indexText.startsWith(kCrLf) ? indexText.mid(2) : indexText;
                    ++count;
                }
                result += indexText;
                if (end)
                    break;
                current = FieldLong(rs, QStringLiteral("indid"));
                indexText = kCrLf + QStringLiteral("INDEX ") + QuoteName(rs.text(QStringLiteral("index")))
                            + QStringLiteral(" (");
            }
        }
        rs.close();
        result += kCrLf;
    });
    if (ok)
        *ok = ran && queryOk;
    return result;
}

QString GetTableCreateText(ServerInfo &server, const QString &tableName, const QString &dbName,
                           bool applyIgnored, long &ignoredCount, long objectId,
                           const QString &separator, bool &primaryKeyOnly,
                           const QString &nameSuffix, bool *ok)
{
    CatalogOptions options;
    options.ignoreIndexes = gblnIgnoreIndexes;
    return GetTableCreateText(server, tableName, dbName, applyIgnored, ignoredCount, objectId,
                              separator, primaryKeyOnly, nameSuffix, options, ok);
}

QString GetTableCreateText(ServerInfo &server, const QString &tableName, const QString &dbName,
                           bool applyIgnored, long &ignoredCount, long objectId,
                           const QString &separator, bool &primaryKeyOnly,
                           const QString &nameSuffix, const CatalogOptions &options, bool *ok)
{
    ignoredCount = 0;
    QString text;
    QVector<ColumnInfo> columns;
    long lastIndex = -1;
    bool good = GetTableStructure(server, dbName, tableName, text, columns, lastIndex, applyIgnored,
                                  ignoredCount, icmStructureComparison, objectId, separator);
    if (good && (primaryKeyOnly || !options.ignoreIndexes)) {
        QVector<ColumnInfo> indexes;
        long count = 0;
        QString suffix = nameSuffix;
        bool indexesOk = true;
        const QString indexText = GetIndexes(server, tableName, dbName, primaryKeyOnly, suffix, false,
                                             indexes, count, objectId, &indexesOk);
        good = indexesOk;
        if (!indexText.isEmpty())
            text += kCrLf + kCrLf + indexText;
    }
    if (ok)
        *ok = good;
    return text;
}

long GetColumnsCount(ServerInfo &server, const QString &dbName, const QString &tableName,
                     long mode, long objectId)
{
    QString text;
    QVector<ColumnInfo> columns;
    long lastIndex = -1;
    long ignoredCount = 0;
    if (!GetTableStructure(server, dbName, tableName, text, columns, lastIndex, false, ignoredCount,
                           mode, objectId, QString()))
        return -1;
    return lastIndex + 1;
}

QString GetTableConstraints(ServerInfo &server, const QString &tableName, const QString &dbName,
                            long tableId)
{
    QString result;
    RunGuarded(kModule, QStringLiteral("GetTableConstraints"), [&] {
        long number = 0;
        QString description;
        // By name: the first table of that name, whose schema the script then names.
        long id = tableId;
        if (id < 1) {
            ado::Recordset first;
            if (!RunCatalogQuery(server,
                                 QStringLiteral("SELECT TOP (1) [id] FROM sysobjects WHERE xtype = 'U' AND [name] = ")
                                     + QuoteLiteral(tableName) + QStringLiteral(" ORDER BY [id]"),
                                 first, dbName, false, &number, &description))
                throw QvnError(number, description);
            if (!first.isOpen() || first.eof())
                return;
            id = FieldLong(first, 0);
        }
        QString schema, name;
        bool found = false;
        if (!SchemaAndNameById(server, dbName, id, schema, name, found, &number, &description))
            throw QvnError(number, description);
        if (!found)
            return;
        const QString sql =
            QStringLiteral("SELECT so.name AS [constraint], sc.text AS [default], sl.name as [column] "
                           "FROM sysobjects so INNER JOIN syscomments sc ON so.id = sc.id "
                           "INNER JOIN syscolumns sl ON so.parent_obj = sl.id AND so.id = sl.cdefault "
                           "WHERE so.parent_obj = ")
            + QString::number(id) + QStringLiteral(" ORDER BY info");
        ado::Recordset rs;
        if (!RunCatalogQuery(server, sql, rs, dbName, false, &number, &description))
            throw QvnError(number, description);
        if (!rs.isOpen() || rs.eof())
            return;
        // Everything below sits inside one EXEC('...') literal: quotes doubled once.
        auto lit = [](QString s) { return s.replace(QLatin1Char('\''), QLatin1String("''")); };
        QString text = QStringLiteral("EXEC('ALTER TABLE ' + @Database + '.")
                       + lit(QuoteName(schema.isEmpty() ? QStringLiteral("dbo") : schema) + QLatin1Char('.')
                             + QuoteName(name))
                       + QStringLiteral(" WITH NOCHECK ADD") + kCrLf;
        for (rs.moveFirst(); !rs.eof(); rs.moveNext())
            text += QStringLiteral("CONSTRAINT ") + lit(QuoteName(rs.text(QStringLiteral("constraint"))))
                    + QStringLiteral(" DEFAULT ") + lit(rs.text(QStringLiteral("default")))
                    + QStringLiteral(" FOR ") + lit(QuoteName(rs.text(QStringLiteral("column"))))
                    + QLatin1Char(',') + kCrLf;
        rs.close();
        text.chop(3);
        text += QStringLiteral("')") + kCrLf + QStringLiteral("IF @@ERROR <> 0 SET @ErrorVal = @@ERROR")
                + kCrLf + kCrLf;
        result = text;
    });
    return result;
}

bool GetTableColumnNames(QVector<ColumnInfo> &columns, long &lastIndex, ServerInfo &server,
                         const QString &dbName, const QString &tableName, bool join,
                         bool bracketed, QString &columnList, long objectId)
{
    QString text;
    long ignoredCount = 0;
    const bool ok = GetTableStructure(server, dbName, tableName, text, columns, lastIndex, true,
                                      ignoredCount, icmDataComparison, objectId, QString());
    if (join)
        ColTypeArrayToString(columns, lastIndex, columnList, QStringLiteral(","), bracketed);
    return ok;
}
