#include "catalog/TableStructure.h"

#include "catalog/CatalogQuery.h"
#include "catalog/DataErrors.h"
#include "catalog/IgnoredColumns.h"
#include "core/ErrorReport.h"
#include "core/Main.h"
#include "core/Settings.h"
#include "core/SqlText.h"
#include "core/Utilities.h"

namespace {

const QString kModule = QStringLiteral("mdlQueryCode");
// Where ReadTableCreateText failed.
constexpr int kStepStructure = 1;
constexpr int kStepIndexes = 2;
// A look-up whose failure the data layer never reported (only the reader's own report).
constexpr int kStepOwnLookup = 3;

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

/// The columns query of the table readers: every column with its type, identity flag and
/// (2005 and later) its DEFAULT constraint's text and name. `identityLiteral` names the
/// table for the identity functions ("" leaves them out); `where` picks the tables.
QString ColumnsQuery(const QString &identityLiteral, bool withDefaults, const QString &where)
{
    QString sql = QStringLiteral("SELECT sco.[name] AS [column], sco.autoval, sco.isnullable, "
                                 "sco.length, sco.prec, sco.scale, sty.[name] AS datatype, ");
    if (!identityLiteral.isEmpty())
        sql += QStringLiteral("ident_seed(") + identityLiteral + QStringLiteral(") AS identityseed, ident_incr(")
               + identityLiteral + QStringLiteral(") AS identityincrement, ");
    sql += QStringLiteral("isID=case when sco.status&128=0 then '' else 'Y' end "
                          ", sco.cdefault, sob.[id] AS [table_id], sco.[colid] AS [col_id] ");
    // 2005 and later: each column's default and its constraint's name in the same read
    // (one query for the table instead of two more per default).
    // Looked up for a column that has a default only: most have none.
    if (withDefaults)
        sql += QStringLiteral(", CASE WHEN sco.cdefault > 0 THEN (SELECT TOP (1) dsc.[ctext] FROM syscomments dsc "
                              "WHERE dsc.id = sco.cdefault AND sco.cdefault > 0) END AS default_text"
                              ", CASE WHEN sco.cdefault > 0 THEN (SELECT TOP (1) dob.[name] FROM sys.objects dob "
                              "WHERE dob.parent_object_id = sob.id AND dob.object_id = sco.cdefault "
                              "AND dob.type_desc LIKE 'DEFAULT_CONSTRAINT') END AS default_name ");
    sql += QStringLiteral("FROM sysobjects sob INNER JOIN syscolumns sco ON sob.id = sco.id "
                          "INNER JOIN systypes sty ON sco.xtype = sty.xtype AND sco.xusertype = sty.xusertype ");
    return sql + QStringLiteral("WHERE ") + where;
}

/// One row of the columns query, as the column line needs it.
struct ColumnRow {
    QString column, dataType, prec, scale;
    bool identity = false;
    bool seedKnown = false;   ///< the identity functions answered
    QString seed, increment;
    bool nullable = true;
    QString defaultText, constraintName;
};

/// Where the columns query's fields stand in its record set, found once for its rows.
struct ColumnFields {
    int column, dataType, cdefault, colId, defaultText, defaultName, prec, scale, isId, isNullable, tableId, seed,
        increment;
    explicit ColumnFields(const ado::Recordset &rs)
        : column(rs.fieldIndex(QStringLiteral("column"))), dataType(rs.fieldIndex(QStringLiteral("datatype"))),
          cdefault(rs.fieldIndex(QStringLiteral("cdefault"))), colId(rs.fieldIndex(QStringLiteral("col_id"))),
          defaultText(rs.fieldIndex(QStringLiteral("default_text"))),
          defaultName(rs.fieldIndex(QStringLiteral("default_name"))), prec(rs.fieldIndex(QStringLiteral("prec"))),
          scale(rs.fieldIndex(QStringLiteral("scale"))), isId(rs.fieldIndex(QStringLiteral("isID"))),
          isNullable(rs.fieldIndex(QStringLiteral("isnullable"))), tableId(rs.fieldIndex(QStringLiteral("table_id"))),
          seed(rs.fieldIndex(QStringLiteral("identityseed"))),
          increment(rs.fieldIndex(QStringLiteral("identityincrement")))
    {
    }
};

ColumnRow ColumnRowOf(const ado::Recordset &rs, const ColumnFields &f, bool withDefaults)
{
    ColumnRow r;
    r.column = rs.text(f.column);
    r.dataType = rs.text(f.dataType);
    if (withDefaults) {
        const long cdefault = FieldLong(rs, f.cdefault);
        const long colId = FieldLong(rs, f.colId);
        if (cdefault > 0 && colId > 0) {
            r.defaultText = rs.text(f.defaultText);
            r.constraintName = rs.text(f.defaultName);
        }
    }
    r.prec = rs.text(f.prec).trimmed();
    if (r.prec == QLatin1String("-1"))
        r.prec = QStringLiteral("max");
    r.scale = rs.text(f.scale).trimmed();
    r.identity = rs.text(f.isId) == QLatin1String("Y");
    r.nullable = FieldLong(rs, f.isNullable) != 0;
    return r;
}

/// A column's definition line of the table script.
QString ColumnLine(const ColumnRow &r, ColumnInfo &info)
{
    const QString lower = r.dataType.toLower();
    info.strName = r.column;
    info.strDataType = r.dataType;
    // Added piece by piece to one string made large enough at once.
    QString line;
    line.reserve(r.column.size() + r.dataType.size() + r.prec.size() + r.scale.size() + r.seed.size()
                 + r.increment.size() + r.constraintName.size() + r.defaultText.size() + 64);
    line += QuoteName(r.column);
    line += QLatin1Char(' ');
    line += QuoteName(r.dataType);
    line += QLatin1Char(' ');
    if (isSizedType(lower)) {
        line += QLatin1Char('(');
        line += r.prec;
        line += QLatin1String(") ");
        info.strPrec = r.prec;
        info.strSizeText = r.dataType + QStringLiteral(" (") + r.prec + QLatin1Char(')');
    } else if (isDecimalType(lower)) {
        line.chop(1);
        line += QLatin1Char('(');
        line += r.prec;
        line += QLatin1Char(',');
        line += r.scale;
        line += QLatin1String(") ");
        info.strPrec = r.prec;
        info.strSizeText = r.dataType + QStringLiteral(" (") + r.prec + QLatin1Char(',') + r.scale
                           + QStringLiteral(") ");
    } else {
        info.strSizeText = r.dataType;
    }
    if (r.identity) {
        if (!r.seedKnown) {
            line += QLatin1String("IDENTITY ");
        } else {
            line += QLatin1String("IDENTITY(");
            line += r.seed;
            line += QLatin1Char(',');
            line += r.increment;
            line += QLatin1String(") ");
        }
    }
    if (!r.nullable)
        line += QLatin1String("NOT ");
    line += QLatin1String("NULL");
    if (!r.defaultText.isEmpty() && !r.constraintName.isEmpty()) {
        line += QLatin1String(" CONSTRAINT ");
        line += QuoteName(r.constraintName);
        line += QLatin1String(" DEFAULT ");
        line += r.defaultText;
    }
    info.strDefinition = line;
    return line;
}

/// Where the index query's fields stand in its record set, found once for its rows.
struct IndexFields {
    int tableId, indid, index, column;
    explicit IndexFields(const ado::Recordset &rs)
        : tableId(rs.fieldIndex(QStringLiteral("table_id"))), indid(rs.fieldIndex(QStringLiteral("indid"))),
          index(rs.fieldIndex(QStringLiteral("index"))), column(rs.fieldIndex(QStringLiteral("column")))
    {
    }
};

/// The rows of the index query that belong to the table of the current row, as index
/// text (each index after the first on a line of its own). Leaves `rs` on the first row of
/// the next table, or at the end.
QString IndexTextOfTable(ado::Recordset &rs, const IndexFields &f, const QString &nameSuffix, bool fillArray,
                         QVector<ColumnInfo> &indexes, long &count)
{
    QString result;
    const long table = FieldLong(rs, f.tableId);
    long current = FieldLong(rs, f.indid);
    QString name = rs.text(f.index);
    QString indexText;
    if (current == 1 && name.startsWith(QLatin1String("pk"), Qt::CaseInsensitive))
        indexText = QStringLiteral("CONSTRAINT ") + QuoteName(name + nameSuffix)
                    + QStringLiteral(" PRIMARY KEY CLUSTERED (");
    else if (current == 1)
        indexText = QStringLiteral("CLUSTERED INDEX ") + QuoteName(name + nameSuffix) + QStringLiteral(" (");
    else
        indexText = QStringLiteral("INDEX ") + QuoteName(name) + QStringLiteral(" (");
    while (!rs.eof()) {
        const QString column = rs.text(f.column);
        indexText += QuoteName(column) + QStringLiteral(", ");
        if (fillArray) {
            indexes.resize(count + 1);
            indexes[count].strName = rs.text(f.index);
            indexes[count].strDefinition = column;
        }
        rs.moveNext();
        const bool end = rs.eof() || FieldLong(rs, f.tableId) != table;
        if (end || FieldLong(rs, f.indid) > current) {
            indexText.chop(2);
            indexText += QLatin1Char(')');
            if (fillArray) {
                indexes[count].strIndexDef = indexText.startsWith(kCrLf) ? indexText.mid(2) : indexText;
                ++count;
            }
            result += indexText;
            if (end)
                break;
            current = FieldLong(rs, f.indid);
            indexText = kCrLf + QStringLiteral("INDEX ") + QuoteName(rs.text(f.index))
                        + QStringLiteral(" (");
        }
    }
    return result;
}

/// The index query of the table readers, `where` picking the tables.
QString IndexesQuery(const QString &where, bool primaryKeyOnly)
{
    // Joined to the table itself: a table without constraints, defaults or triggers still
    // shows its indexes.
    QString sql = QStringLiteral(
        "SELECT sc.name AS [column], si.name as [index], sk.indid, sk.keyno, sk.id AS [table_id] "
        "FROM sysobjects so2 INNER JOIN sysindexkeys sk ON so2.id = sk.id "
        "INNER JOIN sysindexes si ON sk.id = si.id AND sk.indid = si.indid "
        "INNER JOIN syscolumns sc ON sk.id = sc.id AND sk.colid = sc.colid ");
    sql += QStringLiteral("WHERE ") + where;
    sql += primaryKeyOnly ? QStringLiteral("si.indid = 1 AND ") : QStringLiteral("si.indid BETWEEN 1 AND 254 AND ");
    sql += QStringLiteral("INDEXPROPERTY(si.id, si.name, 'IsStatistics') = 0 AND "
                          "INDEXPROPERTY(si.id, si.name, 'IsHypothetical') = 0 "
                          "ORDER BY sk.id, sk.indid, sk.keyno");
    return sql;
}

} // namespace

ReadResult<TableStructureRead> ReadTableStructure(ServerInfo &server, const QString &dbName, const QString &tableName,
                                                  bool applyIgnored, long mode, long objectId, const QString &separator)
{
    ReadResult<TableStructureRead> result;
    TableStructureRead &out = result.value;
    long errNumber = 0;
    QString errDescription;
    result.error = CatchGuarded([&] {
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
            out.ignoredCount = GetIgnoredColumns(mode, IgnoredColumnsKey(server.strName, dbName, table), ignored);
        const QString identityLiteral = QuoteLiteral(identityName);
        const bool withDefaults = ServerMajor(server) >= 9;
        const QString sql = ColumnsQuery(identityLiteral, withDefaults,
                                         QStringLiteral("sco.id = ") + QString::number(objectId)
                                             + QStringLiteral(" ORDER BY sco.colorder"));
        ado::Recordset rs;
        if (!RunCatalogQuery(server, sql, rs, dbName, true, &errNumber, &errDescription))
            throw QvnError(errNumber, errDescription);
        if (!rs.isOpen())
            return;
        const ColumnFields fields(rs);
        for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
            ColumnRow row = ColumnRowOf(rs, fields, withDefaults);
            if (out.ignoredCount > 0 && ExistsInArray(ignored, row.column))
                continue;
            if (row.identity && !rs.isNull(fields.seed)) {
                row.seedKnown = true;
                row.seed = rs.text(fields.seed);
                row.increment = rs.text(fields.increment);
            }
            ColumnInfo info;
            const QString line = ColumnLine(row, info);
            out.columns.append(info);
            out.text += line + separator + kCrLf;
        }
        rs.close();
        if (!out.text.isEmpty()) {
            out.text.chop(2);
            out.text = out.text.trimmed();
        }
    });
    return result;
}

void ReportTableStructureError(const GuardedError &error, const ServerInfo &server, const QString &dbName,
                               const QString &tableName)
{
    if (!error)
        return;
    QString extra = QStringLiteral("Error occured while attempting to get the structure of table")
                    + kCrLf + kCrLf + QLatin1Char('\'') + tableName + QLatin1Char('\'') + kCrLf + kCrLf
                    + QStringLiteral("in SQL Server database") + kCrLf + kCrLf + QLatin1Char('\'')
                    + server.strName + QLatin1Char('.') + dbName + QLatin1Char('\'');
    if (error.number != 0)
        extra += kCrLf + kCrLf + QStringLiteral("Error ") + QString::number(error.number)
                 + QStringLiteral(" (") + error.description + QStringLiteral(").");
    extra += kCrLf;
    WriteLog(extra);
    ReportUnlessSilent(error, kModule, QStringLiteral("GetTableStructure"), extra);
}

void ReportIndexesError(const GuardedError &error)
{
    // The query's own report, then GetIndexes's.
    ReportDataAccessError(error);
    ReportUnlessSilent(error, kModule, QStringLiteral("GetIndexes"));
}

void ReportTableCreateTextError(const GuardedError &error, const ServerInfo &server, const QString &dbName,
                                const QString &tableName)
{
    if (error.step == kStepStructure)
        ReportTableStructureError(error, server, dbName, tableName);
    else
        ReportIndexesError(error);
}

bool GetTableStructure(ServerInfo &server, const QString &dbName, const QString &tableName,
                       QString &text, QVector<ColumnInfo> &columns, long &lastIndex,
                       bool applyIgnored, long &ignoredCount, long mode, long objectId,
                       const QString &separator)
{
    const ReadResult<TableStructureRead> read = ReadTableStructure(server, dbName, tableName, applyIgnored, mode, objectId, separator);
    text = read.value.text;
    columns = read.value.columns;
    lastIndex = long(columns.size()) - 1;
    ignoredCount = read.value.ignoredCount;
    ReportTableStructureError(read.error, server, dbName, tableName);
    return read.ok();
}

ReadResult<QString> ReadDefaultValue(ServerInfo &server, const QString &dbName, long tableId, long columnId)
{
    const QString sql = QStringLiteral("SELECT [ctext] FROM syscomments WHERE id IN (SELECT cdefault FROM syscolumns ")
                        + QStringLiteral("WHERE id = ") + QString::number(tableId)
                        + QStringLiteral(" AND colid = ") + QString::number(columnId)
                        + QStringLiteral(" AND cdefault > 0)");
    return ReadFirstText(server, sql, dbName);
}

QString GetDefaultValue(ServerInfo &server, const QString &dbName, long tableId, long columnId)
{
    const ReadResult<QString> read = ReadDefaultValue(server, dbName, tableId, columnId);
    ReportDataAccessError(read.error);
    ReportUnlessSilent(read.error, kModule, QStringLiteral("GetDefaultValue"));
    return read.value;
}

ReadResult<QString> ReadDefaultConstraintName(ServerInfo &server, const QString &dbName, long tableId, long defaultId)
{
    const QString sql = QStringLiteral("SELECT [name] FROM sys.objects WHERE parent_object_id = ")
                        + QString::number(tableId) + QStringLiteral(" AND object_id = ")
                        + QString::number(defaultId)
                        + QStringLiteral(" AND type_desc LIKE 'DEFAULT_CONSTRAINT'");
    return ReadFirstText(server, sql, dbName);
}

QString GetDefaultConstraintName(ServerInfo &server, const QString &dbName, long tableId,
                                 long defaultId)
{
    // A name that cannot be read is left out, never reported.
    return ReadDefaultConstraintName(server, dbName, tableId, defaultId).value;
}

ReadResult<IndexesRead> ReadIndexes(ServerInfo &server, const QString &tableName, const QString &dbName,
                                    bool primaryKeyOnly, const QString &nameSuffix)
{
    return ReadIndexes(server, ObjectRef{QString(), tableName, 0}, dbName, primaryKeyOnly, nameSuffix);
}

ReadResult<IndexesRead> ReadIndexes(ServerInfo &server, const ObjectRef &table, const QString &dbName,
                                    bool primaryKeyOnly, const QString &nameSuffix)
{
    const QString &tableName = table.name;
    const long objectId = table.id;
    ReadResult<IndexesRead> result;
    const QString where = objectId >= 1
                              ? QStringLiteral("so2.id = ") + QString::number(objectId) + QStringLiteral(" AND ")
                              : QStringLiteral("so2.name = ") + QuoteLiteral(tableName) + QStringLiteral(" AND ");
    ado::Recordset rs;
    if (!ReadCatalogQuery(server, IndexesQuery(where, primaryKeyOnly), rs, dbName, result.error))
        return result;
    if (!rs.isOpen() || rs.eof())
        return result;
    rs.moveFirst();
    long count = 0;
    result.value.text = IndexTextOfTable(rs, IndexFields(rs), nameSuffix, true, result.value.indexes, count) + kCrLf;
    rs.close();
    return result;
}

QString GetIndexes(ServerInfo &server, const QString &tableName, const QString &dbName,
                   bool &primaryKeyOnly, QString &nameSuffix, bool fillArray,
                   QVector<ColumnInfo> &indexes, long &count, long objectId, bool *ok)
{
    const ReadResult<IndexesRead> read = ReadIndexes(server, ObjectRef{QString(), tableName, objectId}, dbName, primaryKeyOnly, nameSuffix);
    indexes = fillArray ? read.value.indexes : QVector<ColumnInfo>();
    count = long(indexes.size());
    ReportIndexesError(read.error);
    if (ok)
        *ok = read.ok();
    return read.value.text;
}

QString GetTableCreateText(ServerInfo &server, const QString &tableName, const QString &dbName,
                           bool applyIgnored, long &ignoredCount, long objectId,
                           const QString &separator, bool &primaryKeyOnly,
                           const QString &nameSuffix, bool *ok)
{
    CatalogOptions options;
    options.ignoreIndexes = gblnIgnoreIndexes;
    return GetTableCreateText(server, ObjectRef{QString(), tableName, objectId}, dbName, applyIgnored, ignoredCount,
                              separator, primaryKeyOnly, nameSuffix, options, ok);
}

ReadResult<TableCreateTextRead> ReadTableCreateText(ServerInfo &server, const QString &tableName, const QString &dbName,
                                                    bool applyIgnored, long objectId, const QString &separator,
                                                    bool primaryKeyOnly, const QString &nameSuffix,
                                                    const CatalogOptions &options)
{
    ReadResult<TableCreateTextRead> result;
    const ReadResult<TableStructureRead> structure = ReadTableStructure(server, dbName, tableName, applyIgnored,
                                                                        icmStructureComparison, objectId, separator);
    result.value.text = structure.value.text;
    result.value.ignoredCount = structure.value.ignoredCount;
    if (structure.error) {
        result.error = structure.error;
        result.error.step = kStepStructure;
        return result;
    }
    if (primaryKeyOnly || !options.ignoreIndexes) {
        const ReadResult<IndexesRead> indexes =
            ReadIndexes(server, ObjectRef{QString(), tableName, objectId}, dbName, primaryKeyOnly, nameSuffix);
        if (indexes.error) {
            result.error = indexes.error;
            result.error.step = kStepIndexes;
        }
        if (!indexes.value.text.isEmpty())
            result.value.text += kCrLf + kCrLf + indexes.value.text;
    }
    return result;
}

QString GetTableCreateText(ServerInfo &server, const ObjectRef &table, const QString &dbName,
                           bool applyIgnored, long &ignoredCount, const QString &separator, bool &primaryKeyOnly,
                           const QString &nameSuffix, const CatalogOptions &options, bool *ok)
{
    const QString &tableName = table.name;
    const long objectId = table.id;
    const ReadResult<TableCreateTextRead> read = ReadTableCreateText(server, tableName, dbName, applyIgnored, objectId,
                                                                     separator, primaryKeyOnly, nameSuffix, options);
    ignoredCount = read.value.ignoredCount;
    ReportTableCreateTextError(read.error, server, dbName, tableName);
    if (ok)
        *ok = read.ok();
    return read.value.text;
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

ReadResult<QString> ReadTableConstraints(ServerInfo &server, const QString &tableName, const QString &dbName)
{
    return ReadTableConstraints(server, ObjectRef{QString(), tableName, 0}, dbName);
}

ReadResult<QString> ReadTableConstraints(ServerInfo &server, const ObjectRef &table, const QString &dbName)
{
    const QString &tableName = table.name;
    const long tableId = table.id;
    ReadResult<QString> result;
    auto failed = [&result](long number, const QString &description) {
        result.error = ErrorOf(number, description);
        return result;
    };
    long number = 0;
    QString description;
    // By name: the first table of that name, whose schema the script then names.
    long id = tableId;
    if (id < 1) {
        ado::Recordset first;
        if (!RunCatalogQuery(server,
                             QStringLiteral("SELECT TOP (1) [id] FROM sysobjects WHERE xtype = 'U' AND [name] = ")
                                 + QuoteLiteral(tableName) + QStringLiteral(" ORDER BY [id]"),
                             first, dbName, true, &number, &description))
            return failed(number, description);
        if (!first.isOpen() || first.eof())
            return result;
        id = FieldLong(first, 0);
    }
    QString schema, name;
    bool found = false;
    if (!SchemaAndNameById(server, dbName, id, schema, name, found, &number, &description)) {
        failed(number, description);
        result.error.step = kStepOwnLookup;
        return result;
    }
    if (!found)
        return result;
    const QString sql =
        QStringLiteral("SELECT so.name AS [constraint], sc.text AS [default], sl.name as [column] "
                       "FROM sysobjects so INNER JOIN syscomments sc ON so.id = sc.id "
                       "INNER JOIN syscolumns sl ON so.parent_obj = sl.id AND so.id = sl.cdefault "
                       "WHERE so.parent_obj = ")
        + QString::number(id) + QStringLiteral(" ORDER BY info");
    ado::Recordset rs;
    if (!RunCatalogQuery(server, sql, rs, dbName, true, &number, &description))
        return failed(number, description);
    if (!rs.isOpen() || rs.eof())
        return result;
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
    result.value = text;
    return result;
}

void ReportTableConstraintsError(const GuardedError &error)
{
    // The query's own report (a failed look-up of the table's own name has none), then
    // GetTableConstraints's.
    if (error.step != kStepOwnLookup)
        ReportDataAccessError(error);
    ReportUnlessSilent(error, kModule, QStringLiteral("GetTableConstraints"));
}

QString GetTableConstraints(ServerInfo &server, const QString &tableName, const QString &dbName,
                            long tableId)
{
    const ReadResult<QString> read = ReadTableConstraints(server, ObjectRef{QString(), tableName, tableId}, dbName);
    ReportTableConstraintsError(read.error);
    return read.value;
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

bool ReadAllTableColumnNames(ServerInfo &server, const QString &dbName, QHash<long, QStringList> &names)
{
    names.clear();
    // The single-table reader's query (and so its joins), for every user table at once.
    const QString sql = ColumnsQuery(QString(), false,
                                     QStringLiteral("OBJECTPROPERTY(sob.id, N'IsUserTable') = 1 ORDER BY sco.id, sco.colorder"));
    ado::Recordset rs;
    if (!RunCatalogQuery(server, sql, rs, dbName, true))
        return false;
    if (!rs.isOpen())
        return true;
    const int column = rs.fieldIndex(QStringLiteral("column"));
    const int table = rs.fieldIndex(QStringLiteral("table_id"));
    for (; !rs.eof(); rs.moveNext())
        names[FieldLong(rs, table)].append(rs.text(column));
    return true;
}

bool ReadAllTableCreateTexts(ServerInfo &server, const QString &dbName, bool applyIgnored,
                             const CatalogOptions &options, QHash<long, TableCreateText> &texts,
                             long *errNumber, QString *errDescription)
{
    texts.clear();
    const bool modern = ServerMajor(server) >= 9;
    // Every user table's schema and name, as the single-table reader looks them up by id:
    // the tables the columns below are read of, by the same condition.
    QHash<long, ObjectRef> refs;
    {
        const QString sql = modern
            ? QStringLiteral("SELECT [object_id], SCHEMA_NAME([schema_id]) AS [schema], [name] FROM sys.objects "
                             "WHERE OBJECTPROPERTY([object_id], N'IsUserTable') = 1")
            : QStringLiteral("SELECT [id], USER_NAME(uid) AS [schema], [name] FROM sysobjects "
                             "WHERE OBJECTPROPERTY([id], N'IsUserTable') = 1");
        ado::Recordset rs;
        if (!RunCatalogQuery(server, sql, rs, dbName, true, errNumber, errDescription))
            return false;
        for (; rs.isOpen() && !rs.eof(); rs.moveNext()) {
            const long id = FieldLong(rs, 0);
            refs.insert(id, ObjectRef{rs.text(1), rs.text(2), id});
        }
    }

    // Every column of every user table, in table and column order.
    struct Table {
        QVector<ColumnRow> rows;
        bool identity = false;
    };
    QHash<long, Table> tables;
    QVector<long> order;
    {
        ado::Recordset rs;
        const QString sql = ColumnsQuery(QString(), modern,
                                         QStringLiteral("OBJECTPROPERTY(sob.id, N'IsUserTable') = 1 "
                                                        "ORDER BY sco.id, sco.colorder"));
        if (!RunCatalogQuery(server, sql, rs, dbName, true, errNumber, errDescription))
            return false;
        const ColumnFields fields(rs);
        for (; rs.isOpen() && !rs.eof(); rs.moveNext()) {
            const long id = FieldLong(rs, fields.tableId);
            if (!refs.contains(id))
                continue;
            auto it = tables.find(id);
            if (it == tables.end()) {
                it = tables.insert(id, Table());
                order.append(id);
            }
            it->rows.append(ColumnRowOf(rs, fields, modern));
            it->identity = it->identity || it->rows.last().identity;
        }
    }

    // The identity functions take the table's qualified name: asked for a batch of tables
    // in one row.
    auto identityLiteral = [&](long id) {
        const ObjectRef &t = refs[id];
        return QuoteLiteral(t.schema.isEmpty() ? QuoteName(t.name)
                                               : QuoteName(t.schema) + QLatin1Char('.') + QuoteName(t.name));
    };
    QVector<long> withIdentity;
    for (long id : std::as_const(order))
        if (tables[id].identity)
            withIdentity.append(id);
    const int kBatch = 50;
    for (int at = 0; at < withIdentity.size(); at += kBatch) {
        const int n = qMin<int>(kBatch, withIdentity.size() - at);
        QStringList items;
        for (int k = 0; k < n; ++k) {
            const QString lit = identityLiteral(withIdentity.at(at + k));
            items << QStringLiteral("ident_seed(") + lit + QStringLiteral(") AS s%1").arg(k)
                  << QStringLiteral("ident_incr(") + lit + QStringLiteral(") AS i%1").arg(k);
        }
        ado::Recordset rs;
        if (!RunCatalogQuery(server, QStringLiteral("SELECT ") + items.join(QStringLiteral(", ")), rs, dbName, true,
                             errNumber, errDescription))
            return false;
        if (!rs.isOpen() || rs.eof())
            continue;
        for (int k = 0; k < n; ++k) {
            if (rs.isNull(2 * k))
                continue;
            for (ColumnRow &row : tables[withIdentity.at(at + k)].rows)
                if (row.identity) {
                    row.seedKnown = true;
                    row.seed = rs.text(2 * k);
                    row.increment = rs.text(2 * k + 1);
                }
        }
    }

    // Every index of every table.
    QHash<long, QString> indexTexts;
    if (!options.ignoreIndexes) {
        ado::Recordset rs;
        if (!RunCatalogQuery(server, IndexesQuery(QString(), false), rs, dbName, true, errNumber, errDescription))
            return false;
        QVector<ColumnInfo> unused;
        long count = 0;
        if (rs.isOpen() && !rs.eof()) {
            rs.moveFirst();
            const IndexFields fields(rs);
            while (!rs.eof()) {
                const long id = FieldLong(rs, fields.tableId);
                indexTexts.insert(id, IndexTextOfTable(rs, fields, QString(), false, unused, count) + kCrLf);
            }
        }
    }

    // Without a file of ignored columns no table has any: the file is not looked for once
    // per table.
    const bool withIgnored = applyIgnored && IgnoredColumnsFileExists(icmStructureComparison);
    for (long id : std::as_const(order)) {
        TableCreateText &out = texts[id];
        const Table &table = tables[id];
        QStringList ignored;
        if (withIgnored)
            out.ignoredCount = GetIgnoredColumns(icmStructureComparison,
                                                 IgnoredColumnsKey(server.strName, dbName, refs[id]), ignored);
        QString text;
        for (const ColumnRow &row : table.rows) {
            if (out.ignoredCount > 0 && ExistsInArray(ignored, row.column))
                continue;
            ColumnInfo info;
            text += ColumnLine(row, info) + kCrLf;
        }
        if (!text.isEmpty()) {
            text.chop(2);
            text = text.trimmed();
        }
        const QString indexText = indexTexts.value(id);
        if (!indexText.isEmpty())
            text += kCrLf + kCrLf + indexText;
        out.text = text;
    }
    return true;
}
