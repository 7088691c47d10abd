#include "catalog/ScriptPaneText.h"

#include "catalog/CatalogQuery.h"
#include "core/ErrorReport.h"
#include "core/SqlText.h"
#include "core/Utilities.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {
const QString kModule = QStringLiteral("modNew");
// The most tables whose columns a query names one by one.
constexpr int kNamedTablesAtMost = 2000;
}

namespace {

QString RelationshipQuery(const QString &tail)
{
    QString sql = QStringLiteral("SELECT so.name AS foreignkey, sof.name AS tablename, "
                                 "sor.name AS referencedtable, sr.fkeyid, sr.rkeyid");
    for (int i = 1; i <= 16; ++i)
        sql += QStringLiteral(", sr.fkey%1, sr.rkey%1").arg(i);
    sql += QStringLiteral(" FROM sysreferences sr "
                          "INNER JOIN sysobjects so ON sr.constid = so.id "
                          "INNER JOIN sysobjects sof ON sof.id = sr.fkeyid "
                          "INNER JOIN sysobjects sor ON sor.id = sr.rkeyid ");
    return sql + tail;
}

/// One row of the relationship query: the names and the key column pairs.
struct RelationshipRow {
    long fkeyId = 0, rkeyId = 0;
    QVector<QPair<long, long>> pairs;
    QString foreignKey, tableName, referenced;
};

/// Where the relationship query's fields stand in its record set, found once for its rows.
struct RelationshipFields {
    int constid, fkeyId, rkeyId, foreignKey, tableName, referenced;
    int fkey[16], rkey[16];
    explicit RelationshipFields(const ado::Recordset &rs)
        : constid(rs.fieldIndex(QStringLiteral("constid"))), fkeyId(rs.fieldIndex(QStringLiteral("fkeyid"))),
          rkeyId(rs.fieldIndex(QStringLiteral("rkeyid"))), foreignKey(rs.fieldIndex(QStringLiteral("foreignkey"))),
          tableName(rs.fieldIndex(QStringLiteral("tablename"))),
          referenced(rs.fieldIndex(QStringLiteral("referencedtable")))
    {
        for (int i = 0; i < 16; ++i) {
            fkey[i] = rs.fieldIndex(QStringLiteral("fkey%1").arg(i + 1));
            rkey[i] = rs.fieldIndex(QStringLiteral("rkey%1").arg(i + 1));
        }
    }
};

RelationshipRow RelationshipRowOf(const ado::Recordset &rs, const RelationshipFields &fields)
{
    RelationshipRow r;
    r.fkeyId = FieldLong(rs, fields.fkeyId);
    r.rkeyId = FieldLong(rs, fields.rkeyId);
    for (int i = 0; i < 16; ++i) {
        const long f = FieldLong(rs, fields.fkey[i]);
        const long c = FieldLong(rs, fields.rkey[i]);
        if (f <= 0)
            break;
        r.pairs.append({f, c});
    }
    r.foreignKey = rs.text(fields.foreignKey);
    r.tableName = rs.text(fields.tableName);
    r.referenced = rs.text(fields.referenced);
    return r;
}

/// Column names by (table id, column id), from a query of id, colid and name.
using ColumnNames = QHash<QPair<long, long>, QString>;

bool ReadColumnNames(ServerInfo &server, const QString &dbName, const QString &sql, ColumnNames &names,
                     long *number, QString *description)
{
    ado::Recordset cols;
    if (!RunCatalogQuery(server, sql, cols, dbName, true, number, description))
        return false;
    for (cols.moveFirst(); cols.isOpen() && !cols.eof(); cols.moveNext())
        names.insert({FieldLong(cols, 0), FieldLong(cols, 1)}, cols.text(2));
    return true;
}

QString RelationshipTextOf(const RelationshipRow &r, const ColumnNames &names)
{
    QStringList fkCols, refCols;
    for (const auto &p : r.pairs) {
        fkCols << QuoteName(names.value({r.fkeyId, p.first}));
        refCols << QuoteName(names.value({r.rkeyId, p.second}));
    }
    const QString text = QStringLiteral("TABLE ") + r.tableName + kCrLf
                         + QStringLiteral("CONSTRAINT ") + QuoteName(r.foreignKey) + kCrLf
                         + QStringLiteral("FOREIGN KEY ") + fkCols.join(QStringLiteral(", ")) + kCrLf
                         + QStringLiteral("REFERENCES ") + QuoteName(r.referenced) + QLatin1Char(' ')
                         + refCols.join(QStringLiteral(", "));
    return TrimWhiteSpace(text);
}

QString ConstraintQuery(const QString &conditions)
{
    return QStringLiteral(
               "SELECT si.name as [name], so2.refdate AS refdate, so2.id AS id, sc.name AS [column], sk.indid, so2.name as [tablename] "
               "FROM sysobjects so2 INNER JOIN sysindexkeys sk ON so2.id = sk.id "
               "INNER JOIN sysindexes si ON sk.id = si.id AND sk.indid = si.indid "
               "INNER JOIN syscolumns sc ON sk.id = sc.id AND sk.colid = sc.colid "
               "WHERE si.indid = 1 AND ")
           + conditions
           + QStringLiteral("INDEXPROPERTY(si.id, si.name, 'IsStatistics') = 0 AND "
                            "INDEXPROPERTY(si.id, si.name, 'IsHypothetical') = 0 "
                            "ORDER BY so2.id, sk.keyno");
}

/// Where the constraint query's fields stand in its record set, found once for its rows.
struct ConstraintFields {
    int id, name, tableName, column;
    explicit ConstraintFields(const ado::Recordset &rs)
        : id(rs.fieldIndex(QStringLiteral("id"))), name(rs.fieldIndex(QStringLiteral("name"))),
          tableName(rs.fieldIndex(QStringLiteral("tablename"))), column(rs.fieldIndex(QStringLiteral("column")))
    {
    }
};

/// The rows of the constraint query that belong to the table of the current row, as the
/// constraint's text; leaves `rs` on the next table's first row, or at the end.
QString ConstraintTextOfTable(ado::Recordset &rs, const ConstraintFields &f, QString *indexName)
{
    const long table = FieldLong(rs, f.id);
    const QString name = rs.text(f.name);
    const QString tableName = rs.text(f.tableName);
    QStringList columns;
    for (; !rs.eof() && FieldLong(rs, f.id) == table; rs.moveNext())
        columns << QuoteName(rs.text(f.column));
    if (indexName)
        *indexName = name;
    return TrimWhiteSpace(QStringLiteral("CONSTRAINT ") + QuoteName(name) + QLatin1Char(' ') + kCrLf
                          + QStringLiteral("PRIMARY KEY CLUSTERED ") + kCrLf
                          + QStringLiteral("ON COLUMN ") + columns.join(QStringLiteral(", ")) + kCrLf
                          + QStringLiteral("ON TABLE ") + QuoteName(tableName));
}

} // namespace

ReadResult<QString> ReadRelationshipText(ServerInfo &server, const QString &fkName, const QString &dbName)
{
    return ReadRelationshipText(server, ObjectRef{QString(), fkName, 0}, dbName);
}

ReadResult<QString> ReadRelationshipText(ServerInfo &server, const ObjectRef &foreignKey, const QString &dbName)
{
    const QString &fkName = foreignKey.name;
    const long constraintId = foreignKey.id;
    ReadResult<QString> result;
    long number = 0;
    QString description;
    const QString sql = RelationshipQuery(constraintId >= 1 ? QStringLiteral("WHERE so.id = ") + QString::number(constraintId)
                                                            : QStringLiteral("WHERE so.name = ") + QuoteLiteral(fkName)
                                                                  + QStringLiteral(" ORDER BY so.id"));
    ado::Recordset rs;
    if (!ReadCatalogQuery(server, sql, rs, dbName, result.error))
        return result;
    if (!rs.isOpen() || rs.eof())
        return result;
    rs.moveFirst();
    const RelationshipRow row = RelationshipRowOf(rs, RelationshipFields(rs));
    rs.close();

    ColumnNames names;
    const QString colSql = QStringLiteral("SELECT id, colid, name FROM syscolumns WHERE id IN (")
                           + QString::number(row.fkeyId) + QStringLiteral(", ") + QString::number(row.rkeyId)
                           + QLatin1Char(')');
    if (!ReadColumnNames(server, dbName, colSql, names, &number, &description)) {
        result.error = ErrorOf(number, description);
        return result;
    }
    result.value = RelationshipTextOf(row, names);
    return result;
}

bool ReadAllRelationshipTexts(ServerInfo &server, const QString &dbName, QHash<long, QString> &texts,
                              long *errNumber, QString *errDescription)
{
    texts.clear();
    QVector<QPair<long, RelationshipRow>> rows;
    {
        ado::Recordset rs;
        QString sql = RelationshipQuery(QStringLiteral("ORDER BY so.id"));
        sql.replace(QStringLiteral("SELECT so.name AS foreignkey,"), QStringLiteral("SELECT so.id AS constid, so.name AS foreignkey,"));
        if (!RunCatalogQuery(server, sql, rs, dbName, true, errNumber, errDescription))
            return false;
        const RelationshipFields fields(rs);
        for (; rs.isOpen() && !rs.eof(); rs.moveNext()) {
            const long id = FieldLong(rs, fields.constid);
            if (!texts.contains(id) && (rows.isEmpty() || rows.last().first != id))
                rows.append({id, RelationshipRowOf(rs, fields)});
        }
    }
    if (rows.isEmpty())
        return true;
    // The columns of the tables on either side of a key only, named in the query while they
    // are few; of every table otherwise.
    QSet<long> tables;
    for (const auto &r : std::as_const(rows))
        tables << r.second.fkeyId << r.second.rkeyId;
    QString colSql = QStringLiteral("SELECT id, colid, name FROM syscolumns");
    if (tables.size() <= kNamedTablesAtMost) {
        QList<long> ids(tables.begin(), tables.end());
        std::sort(ids.begin(), ids.end());
        QStringList listed;
        for (long id : std::as_const(ids))
            listed << QString::number(id);
        colSql += QStringLiteral(" WHERE id IN (") + listed.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    ColumnNames names;
    if (!ReadColumnNames(server, dbName, colSql, names, errNumber, errDescription))
        return false;
    for (const auto &r : std::as_const(rows))
        texts.insert(r.first, RelationshipTextOf(r.second, names));
    return true;
}

void ReportRelationshipTextError(const GuardedError &error)
{
    ReportUnlessSilent(error, kModule, QStringLiteral("GetRelationshipText"));
}

QString GetRelationshipText(ServerInfo &server, const QString &fkName, const QString &dbName,
                            long constraintId, bool *ok)
{
    const ReadResult<QString> read = ReadRelationshipText(server, ObjectRef{QString(), fkName, constraintId}, dbName);
    ReportRelationshipTextError(read.error);
    if (ok)
        *ok = read.ok();
    return read.value;
}

ReadResult<QString> ReadConstraintText(ServerInfo &server, const ObjectRef &constraint, const QString &dbName)
{
    const QString &name = constraint.name;
    const long tableId = constraint.id;
    ReadResult<QString> result;
    QString conditions = QStringLiteral(" si.name = ") + QuoteLiteral(name) + QStringLiteral(" AND ");
    if (tableId >= 1)
        conditions += QStringLiteral("so2.id = ") + QString::number(tableId) + QStringLiteral(" AND ");
    ado::Recordset rs;
    if (!ReadCatalogQuery(server, ConstraintQuery(conditions), rs, dbName, result.error))
        return result;
    if (!rs.isOpen() || rs.eof())
        return result;
    rs.moveFirst();
    result.value = ConstraintTextOfTable(rs, ConstraintFields(rs), nullptr);
    rs.close();
    return result;
}

bool ReadAllConstraintTexts(ServerInfo &server, const QString &dbName, QHash<long, ConstraintText> &texts,
                            long *errNumber, QString *errDescription)
{
    texts.clear();
    ado::Recordset rs;
    if (!RunCatalogQuery(server, ConstraintQuery(QString()), rs, dbName, true, errNumber, errDescription))
        return false;
    if (!rs.isOpen() || rs.eof())
        return true;
    rs.moveFirst();
    const ConstraintFields fields(rs);
    while (!rs.eof()) {
        const long id = FieldLong(rs, fields.id);
        ConstraintText t;
        t.text = ConstraintTextOfTable(rs, fields, &t.name);
        texts.insert(id, t);
    }
    rs.close();
    return true;
}

void ReportConstraintTextError(const GuardedError &error)
{
    ReportUnlessSilent(error, kModule, QStringLiteral("GetConstraintText"));
}

QString GetConstraintText(ServerInfo &server, const QString &name, const QString &dbName,
                          long tableId, bool *ok)
{
    ReadResult<QString> read;
    GuardedError error = CatchGuarded([&] { read = ReadConstraintText(server, ObjectRef{QString(), name, tableId}, dbName); });
    if (!error)
        error = read.error;
    ReportConstraintTextError(error);
    if (ok)
        *ok = !error;
    return read.value;
}
