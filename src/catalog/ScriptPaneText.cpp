#include "catalog/ScriptPaneText.h"

#include "catalog/CatalogQuery.h"
#include "core/ErrorReport.h"
#include "core/SqlText.h"
#include "core/Utilities.h"

#include <QHash>

namespace {
const QString kModule = QStringLiteral("modNew");
}

ReadResult<QString> ReadRelationshipText(ServerInfo &server, const QString &fkName,
                                         const QString &dbName, long constraintId)
{
    ReadResult<QString> result;
    long number = 0;
    QString description;
    QString sql = QStringLiteral("SELECT so.name AS foreignkey, sof.name AS tablename, "
                                 "sor.name AS referencedtable, sr.fkeyid, sr.rkeyid");
    for (int i = 1; i <= 16; ++i)
        sql += QStringLiteral(", sr.fkey%1, sr.rkey%1").arg(i);
    sql += QStringLiteral(" FROM sysreferences sr "
                          "INNER JOIN sysobjects so ON sr.constid = so.id "
                          "INNER JOIN sysobjects sof ON sof.id = sr.fkeyid "
                          "INNER JOIN sysobjects sor ON sor.id = sr.rkeyid ");
    if (constraintId >= 1)
        sql += QStringLiteral("WHERE so.id = ") + QString::number(constraintId);
    else
        sql += QStringLiteral("WHERE so.name = ") + QuoteLiteral(fkName) + QStringLiteral(" ORDER BY so.id");
    ado::Recordset rs;
    if (!RunCatalogQuery(server, sql, rs, dbName, true, &number, &description)) {
        result.error = ErrorOf(number, description);
        return result;
    }
    if (!rs.isOpen() || rs.eof())
        return result;
    rs.moveFirst();
    const long fkeyId = FieldLong(rs, QStringLiteral("fkeyid"));
    const long rkeyId = FieldLong(rs, QStringLiteral("rkeyid"));
    QVector<QPair<long, long>> pairs;
    for (int i = 1; i <= 16; ++i) {
        const long f = FieldLong(rs, QStringLiteral("fkey%1").arg(i));
        const long r = FieldLong(rs, QStringLiteral("rkey%1").arg(i));
        if (f <= 0)
            break;
        pairs.append({f, r});
    }
    const QString foreignKey = rs.text(QStringLiteral("foreignkey"));
    const QString tableName = rs.text(QStringLiteral("tablename"));
    const QString referenced = rs.text(QStringLiteral("referencedtable"));
    rs.close();

    ado::Recordset cols;
    const QString colSql = QStringLiteral("SELECT id, colid, name FROM syscolumns WHERE id IN (")
                           + QString::number(fkeyId) + QStringLiteral(", ") + QString::number(rkeyId)
                           + QLatin1Char(')');
    if (!RunCatalogQuery(server, colSql, cols, dbName, true, &number, &description)) {
        result.error = ErrorOf(number, description);
        return result;
    }
    QHash<QPair<long, long>, QString> names;
    for (cols.moveFirst(); cols.isOpen() && !cols.eof(); cols.moveNext())
        names.insert({FieldLong(cols, 0), FieldLong(cols, 1)}, cols.text(2));
    QStringList fkCols, refCols;
    for (const auto &p : pairs) {
        fkCols << QuoteName(names.value({fkeyId, p.first}));
        refCols << QuoteName(names.value({rkeyId, p.second}));
    }
    const QString text = QStringLiteral("TABLE ") + tableName + kCrLf
                         + QStringLiteral("CONSTRAINT ") + QuoteName(foreignKey) + kCrLf
                         + QStringLiteral("FOREIGN KEY ") + fkCols.join(QStringLiteral(", ")) + kCrLf
                         + QStringLiteral("REFERENCES ") + QuoteName(referenced) + QLatin1Char(' ')
                         + refCols.join(QStringLiteral(", "));
    result.value = TrimWhiteSpace(text);
    return result;
}

QString GetRelationshipText(ServerInfo &server, const QString &fkName, const QString &dbName,
                            long constraintId, bool *ok)
{
    const ReadResult<QString> read = ReadRelationshipText(server, fkName, dbName, constraintId);
    ReportUnlessSilent(read.error, kModule, QStringLiteral("GetRelationshipText"));
    if (ok)
        *ok = read.ok();
    return read.value;
}

ReadResult<QString> ReadConstraintText(ServerInfo &server, const QString &name,
                                       const QString &dbName, long tableId)
{
    ReadResult<QString> result;
    QString sql = QStringLiteral(
        "SELECT si.name as [name], so2.refdate AS refdate, so2.id AS id, sc.name AS [column], sk.indid, so2.name as [tablename] "
        "FROM sysobjects so2 INNER JOIN sysindexkeys sk ON so2.id = sk.id "
        "INNER JOIN sysindexes si ON sk.id = si.id AND sk.indid = si.indid "
        "INNER JOIN syscolumns sc ON sk.id = sc.id AND sk.colid = sc.colid "
        "WHERE si.indid = 1 AND  si.name = ")
        + QuoteLiteral(name) + QStringLiteral(" AND ");
    if (tableId >= 1)
        sql += QStringLiteral("so2.id = ") + QString::number(tableId) + QStringLiteral(" AND ");
    sql += QStringLiteral("INDEXPROPERTY(si.id, si.name, 'IsStatistics') = 0 AND "
                          "INDEXPROPERTY(si.id, si.name, 'IsHypothetical') = 0 "
                          "ORDER BY so2.id, sk.keyno");
    ado::Recordset rs;
    long number = 0;
    QString description;
    if (!RunCatalogQuery(server, sql, rs, dbName, true, &number, &description)) {
        result.error = ErrorOf(number, description);
        return result;
    }
    if (!rs.isOpen() || rs.eof())
        return result;
    rs.moveFirst();
    const long table = FieldLong(rs, QStringLiteral("id"));
    const QString indexName = rs.text(QStringLiteral("name"));
    const QString tableName = rs.text(QStringLiteral("tablename"));
    QStringList columns;
    for (; !rs.eof() && FieldLong(rs, QStringLiteral("id")) == table; rs.moveNext())
        columns << QuoteName(rs.text(QStringLiteral("column")));
    rs.close();
    result.value = TrimWhiteSpace(QStringLiteral("CONSTRAINT ") + QuoteName(indexName) + QLatin1Char(' ') + kCrLf
                                  + QStringLiteral("PRIMARY KEY CLUSTERED ") + kCrLf
                                  + QStringLiteral("ON COLUMN ") + columns.join(QStringLiteral(", ")) + kCrLf
                                  + QStringLiteral("ON TABLE ") + QuoteName(tableName));
    return result;
}

QString GetConstraintText(ServerInfo &server, const QString &name, const QString &dbName,
                          long tableId, bool *ok)
{
    ReadResult<QString> read;
    GuardedError error = CatchGuarded([&] { read = ReadConstraintText(server, name, dbName, tableId); });
    if (!error)
        error = read.error;
    ReportUnlessSilent(error, kModule, QStringLiteral("GetConstraintText"));
    if (ok)
        *ok = !error;
    return read.value;
}
