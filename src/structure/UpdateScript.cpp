#include "structure/UpdateScript.h"

#include "core/ErrorReport.h"
#include "core/SqlText.h"
#include "structure/TsqlScan.h"

using structure::Token;

namespace {

const QString kModule = QStringLiteral("modScript");
const QString kCrLf = QStringLiteral("\r\n");

ColumnDefinitionParts partsOf(const ColumnInfo &column)
{
    ColumnDefinitionParts parts;
    if (!ParseColumnDefinition(column.strDefinition, parts))
        throw QvnError(5, QStringLiteral("Cannot read the definition of column ") + QuoteName(column.strName)
                              + QStringLiteral(": ") + column.strDefinition);
    return parts;
}

QString alterTable(const QString &quotedTable)
{
    return QStringLiteral("ALTER TABLE ") + quotedTable + QLatin1Char(' ');
}

QString dropDefault(const QString &quotedTable, const ColumnDefinitionParts &parts)
{
    if (parts.constraintName.isEmpty())
        return QString();
    return alterTable(quotedTable) + QStringLiteral("DROP CONSTRAINT ") + QuoteName(parts.constraintName) + kCrLf;
}

QString addDefault(const QString &quotedTable, const QString &column, const ColumnDefinitionParts &parts)
{
    if (parts.defaultText.isEmpty())
        return QString();
    QString s = alterTable(quotedTable) + QStringLiteral("ADD ");
    if (!parts.constraintName.isEmpty())
        s += QStringLiteral("CONSTRAINT ") + QuoteName(parts.constraintName) + QLatin1Char(' ');
    return s + QStringLiteral("DEFAULT ") + parts.defaultText + QStringLiteral(" FOR ") + QuoteName(column) + kCrLf;
}

} // namespace

bool ParseColumnDefinition(const QString &definition, ColumnDefinitionParts &parts)
{
    parts = ColumnDefinitionParts();
    const QVector<Token> all = structure::lexTolerant(definition);
    const QVector<Token> t = tsql::significant(all);
    const int n = int(t.size()) - 1;
    int k = 0;
    if (k >= n || !t.at(k).isName())
        return false;
    ++k; // the column name
    if (k >= n || !t.at(k).isName())
        return false;
    const int typeStart = t.at(k).pos;
    int typeEnd = t.at(k).pos + int(t.at(k).text.size());
    ++k;
    if (k < n && t.at(k).kind == Token::LParen) {
        const int close = tsql::matchingParen(t, k, n);
        if (close < 0)
            return false;
        typeEnd = t.at(close).pos + 1;
        k = close + 1;
    }
    parts.typeText = definition.mid(typeStart, typeEnd - typeStart);
    if (k < n && t.at(k).isWord("IDENTITY")) {
        const int start = t.at(k).pos;
        int end = start + int(t.at(k).text.size());
        ++k;
        if (k < n && t.at(k).kind == Token::LParen) {
            const int close = tsql::matchingParen(t, k, n);
            if (close < 0)
                return false;
            end = t.at(close).pos + 1;
            k = close + 1;
        }
        parts.identityText = definition.mid(start, end - start);
    }
    if (k < n && t.at(k).isWord("NOT")) {
        parts.notNull = true;
        ++k;
    }
    if (k >= n || !t.at(k).isWord("NULL"))
        return false;
    ++k;
    if (k < n && t.at(k).isWord("CONSTRAINT")) {
        if (k + 2 >= n || !t.at(k + 1).isName() || !t.at(k + 2).isWord("DEFAULT"))
            return false;
        parts.constraintName = t.at(k + 1).value;
        k += 2;
    }
    if (k < n && t.at(k).isWord("DEFAULT")) {
        if (k + 1 >= n)
            return false;
        parts.defaultText = definition.mid(t.at(k + 1).pos).trimmed();
        k = n;
    }
    return k == n;
}

QString ScriptColDiffs(const QString &quotedTable, const ColumnInfo &SourceColumn, const ColumnInfo &TargetColumn)
{
    const ColumnDefinitionParts source = partsOf(SourceColumn);
    const ColumnDefinitionParts target = partsOf(TargetColumn);
    const QString column = QuoteName(SourceColumn.strName);
    const bool defaultChanged = source.constraintName != target.constraintName
                                || source.defaultText != target.defaultText;
    // A difference the parts do not show (letter case, identity) still alters the column.
    const bool typeChanged = source.typeText != target.typeText || source.notNull != target.notNull
                             || !defaultChanged;
    QString s;
    // A default bound to the column would block changing its type: it goes first and
    // comes back afterwards.
    if (defaultChanged || (typeChanged && !target.constraintName.isEmpty()))
        s += dropDefault(quotedTable, target);
    if (typeChanged)
        s += alterTable(quotedTable) + QStringLiteral("ALTER COLUMN ") + column + QLatin1Char(' ') + source.typeText
             + (source.notNull ? QStringLiteral(" NOT NULL") : QStringLiteral(" NULL")) + kCrLf;
    if (defaultChanged || (typeChanged && !target.constraintName.isEmpty()))
        s += addDefault(quotedTable, SourceColumn.strName, source);
    return s;
}

bool UpdateScript_Tables(const QString &SchemaName, const QString &TableName,
                         QVector<ColumnInfo> &SourceColumns, long SourceLast,
                         QVector<ColumnInfo> &TargetColumns, long TargetLast, long &nOnlyTarget,
                         long &nOnlySource, long &nDifferent, long &nSame, QString &Script)
{
    nOnlyTarget = nOnlySource = nDifferent = nSame = 0;
    Script.clear();
    const QString table = SchemaName.isEmpty() ? QuoteName(TableName)
                                               : QuoteName(SchemaName) + QLatin1Char('.') + QuoteName(TableName);
    return RunGuarded(kModule, QStringLiteral("UpdateScript_Tables"), [&] {
        QString script;
        for (long i = 0; i <= SourceLast && i < SourceColumns.size(); ++i) {
            ColumnInfo &source = SourceColumns[i];
            ColumnInfo *target = nullptr;
            for (long j = 0; j <= TargetLast && j < TargetColumns.size(); ++j) {
                if (TargetColumns.at(j).strName.toUpper() == source.strName.toUpper()) {
                    target = &TargetColumns[j];
                    break;
                }
            }
            if (!target) {
                source.lngStatus = 2;
                ++nOnlySource;
                script += alterTable(table) + QStringLiteral("ADD ") + source.strDefinition + kCrLf;
                continue;
            }
            target->blnMatched = true;
            if (source.strDefinition == target->strDefinition) {
                source.lngStatus = target->lngStatus = 4;
                ++nSame;
                continue;
            }
            source.lngStatus = target->lngStatus = 3;
            ++nDifferent;
            script += ScriptColDiffs(table, source, *target);
        }
        for (long j = 0; j <= TargetLast && j < TargetColumns.size(); ++j) {
            ColumnInfo &target = TargetColumns[j];
            if (target.blnMatched)
                continue;
            target.lngStatus = 1;
            ++nOnlyTarget;
            script += dropDefault(table, partsOf(target));
            script += alterTable(table) + QStringLiteral("DROP COLUMN ") + QuoteName(target.strName) + kCrLf;
        }
        if (nOnlyTarget > 0 || nOnlySource > 0 || nDifferent > 0)
            Script = script;
    });
}

bool CompareIndexes(QVector<ColumnInfo> &SourceIndexes, long SourceCount, QVector<ColumnInfo> &TargetIndexes,
                    long TargetCount, bool IgnoreIndexes, long &nOnlyTarget, long &nOnlySource,
                    long &nDifferent, long &nSame)
{
    nOnlyTarget = nOnlySource = nDifferent = nSame = 0;
    SourceCount = qMin<long>(SourceCount, SourceIndexes.size());
    TargetCount = qMin<long>(TargetCount, TargetIndexes.size());
    RunGuarded(kModule, QStringLiteral("CompareIndexes"), [&] {
        if (SourceCount < 1 && TargetCount < 1)
            return;
        if (IgnoreIndexes) {
            for (long i = 0; i < SourceCount; ++i)
                SourceIndexes[i].lngStatus = 4;
            for (long j = 0; j < TargetCount; ++j)
                TargetIndexes[j].lngStatus = 4;
            nSame = SourceCount;
            return;
        }
        for (long j = 0; j < TargetCount; ++j) {
            ColumnInfo &target = TargetIndexes[j];
            long found = -1;
            for (long i = 0; i < SourceCount && found < 0; ++i)
                if (SourceIndexes.at(i).strName == target.strName)
                    found = i;
            if (found < 0) {
                target.lngStatus = 1;
                ++nOnlyTarget;
            } else if (SourceIndexes.at(found).strIndexDef == target.strIndexDef) {
                SourceIndexes[found].lngStatus = target.lngStatus = 4;
                ++nSame;
            } else {
                SourceIndexes[found].lngStatus = target.lngStatus = 3;
                ++nDifferent;
            }
        }
        for (long i = 0; i < SourceCount; ++i) {
            bool inTarget = false;
            for (long j = 0; j < TargetCount && !inTarget; ++j)
                inTarget = TargetIndexes.at(j).strName == SourceIndexes.at(i).strName;
            if (!inTarget) {
                SourceIndexes[i].lngStatus = 2;
                ++nOnlySource;
            }
        }
    });
    return true;
}
