#include "tabledata/DataCompareDriver.h"

#include "core/RunFlags.h"

#include "catalog/CatalogReader.h"
#include "catalog/IgnoredColumns.h"
#include "core/CancelFlags.h"
#include "core/MessageService.h"
#include "core/Settings.h"
#include "tabledata/DataCompareEngine.h"
#include "tabledata/TableCompSettings.h"
#include "tabledata/frmCompareData.h"
#include "tabledata/frmCompareDataOptions.h"
#include "tabledata/frmCompareStatus.h"

#include <optional>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

/// Words a result: the result text in a silent run, else a message box.
void tell(const QString &text, bool silent, DataCompareOutput *out, MsgIcon icon = MsgIcon::None,
          const QString &title = QString())
{
    if (silent)
        out->reportText = text;
    else
        MessageService::show(text, title, icon);
}

} // namespace

QString MaxRowsNoteText(qint64 differentRecords, qint64 maxRows)
{
    const QString gap = kCrLf + kCrLf;
    return QStringLiteral("Not all records will be shown in the table displaying differences between two selected tables.") + gap
           + QStringLiteral("There are ") + FormatCount(differentRecords) + QStringLiteral(" differences found by the program.") + gap
           + QStringLiteral("Please note that program's setting for maximum number of records displayed in differences table is currently set to ")
           + FormatCount(maxRows) + QStringLiteral(".") + gap
           + QStringLiteral("Since there is more different records than it is currently allowed to be shown in the table, only first ")
           + FormatCount(maxRows) + QStringLiteral(" records will be shown.") + gap
           + QStringLiteral("If you wish to increase the number of records shown in differences table, please click menu item Tools -> Options, click tab 'Rows to Display', change the maximum number of rows and click button 'OK'.");
}

QString DifferentCountsText(qint64 sourceCount, qint64 targetCount, qint64 different)
{
    return QStringLiteral("Number of records in first table: ") + FormatCount(sourceCount) + kCrLf
           + QStringLiteral("Number of records in second table: ") + FormatCount(targetCount) + kCrLf
           + QStringLiteral("Number of different records: ") + FormatCount(different);
}

DataCompareOutput RunDataComparison(const DataCompareRequest &rq)
{
    DataCompareOutput out;
    QStringList sourceIgnored, targetIgnored;
    // Without a file of ignored columns no table has any: the tables' schemas need no look-up.
    if (IgnoredColumnsFileExists(1)) {
        GetIgnoredColumns(1, IgnoredColumnsKey(SideReader(Source).serverName(), rq.DbName1,
                                               IgnoredColumnsTable(SideReader(Source).server(), rq.DbName1, rq.TableName1, rq.ObjId1)),
                          sourceIgnored);
        GetIgnoredColumns(1, IgnoredColumnsKey(SideReader(Target).serverName(), rq.DbName2,
                                               IgnoredColumnsTable(SideReader(Target).server(), rq.DbName2, rq.TableName2, rq.ObjId2)),
                          targetIgnored);
    }
    const QString ignoredLine = IgnoredColumnsResultLine(sourceIgnored, targetIgnored);
    const QString withIgnored = ignoredLine.isEmpty() ? QString() : kCrLf + ignoredLine;

    DataCompareParams p;
    p.source.server = SideReader(Source).server();
    p.target.server = SideReader(Target).server();
    p.source.database = rq.DbName1;
    p.target.database = rq.DbName2;
    p.source.table = rq.TableName1;
    p.target.table = rq.TableName2;
    p.source.qualifiedName = rq.sourceSqlName;
    p.target.qualifiedName = rq.targetSqlName;
    p.source.columns = rq.sourceColumns;
    p.target.columns = rq.targetColumns;
    p.source.orderBy = rq.sourceOrderBy;
    p.target.orderBy = rq.targetOrderBy;
    p.source.start = rq.sourceStart;
    p.target.start = rq.targetStart;
    p.source.keys = rq.sourceKeys;
    p.target.keys = rq.targetKeys;
    p.source.objectId = rq.ObjId1;
    p.target.objectId = rq.ObjId2;
    p.method = rq.CompMethod;
    p.showDiffRecords = rq.showDiffRecords;
    p.maxRows = qMax<long>(0, glngMaxRowsInDiffTable);
    p.caseSensitive = gblnDataCaseSensitive;

    // The window of differences is made only when it is to be shown: a run over many tables
    // shows none.
    std::optional<frmCompareData> shownDifferences;
    if (rq.showDiffRecords) {
        shownDifferences.emplace();
        // The window shows and saves the comparison as run: on the panes' servers.
        ComparisonSpec shown = rq;
        shown.ServerName1 = SideReader(Source).serverName();
        shown.ServerName2 = SideReader(Target).serverName();
        shownDifferences->LoadData(shown);
    }
    DataCompareResult r;
    {
        frmCompareStatus status;
        r = status.ShowUp(p, shownDifferences ? &*shownDifferences : nullptr);
    }
    if (r.outcome == DataCompareOutcome::Identical || r.outcome == DataCompareOutcome::Different) {
        out.sourceCount = r.sourceRows;
        out.targetCount = r.targetRows;
        out.differentCount = r.differentRecords;
    }

    switch (r.outcome) {
    case DataCompareOutcome::Cancelled:
        MarkRunFailedWhenUnattended();
        out.cancelled = true;
        tell(QStringLiteral("Operation cancelled by the user."), rq.silent, &out);
        gblnCancelProcess = false;
        return out;
    case DataCompareOutcome::Failed:
        MarkRunFailedWhenUnattended();
        out.failed = true;
        tell(r.failure, rq.silent, &out, MsgIcon::Exclamation, QStringLiteral("Cannot Compare"));
        return out;
    case DataCompareOutcome::Identical:
        out.identical = true;
        tell(QStringLiteral("Data stored in both tables is identical.") + withIgnored, rq.silent, &out);
        return out;
    case DataCompareOutcome::Different:
        break;
    }
    if (shownDifferences) {
        frmCompareData &differences = *shownDifferences;
        differences.SetStats(r.sourceRows, r.targetRows, r.differentRecords);
        if (r.capped()) {
            MessageService::show(MaxRowsNoteText(r.differentRecords, p.maxRows), QStringLiteral("Note"),
                                 MsgIcon::Information);
            differences.ShowMaxRows(p.maxRows);
        }
        differences.ShowUp(rq.sourceKeys, rq.targetKeys, sourceIgnored, targetIgnored, rq.autoExport);
        return out;
    }
    tell(DifferentCountsText(r.sourceRows, r.targetRows, r.differentRecords) + withIgnored, rq.silent, &out);
    return out;
}

namespace {

/// The request of a run of the two tables, before its settings.
DataCompareRequest requestFor(const QString &sourceDb, const QString &targetDb, const QString &sourceTable,
                              const QString &targetTable, long sourceId, long targetId)
{
    DataCompareRequest rq;
    rq.DbName1 = sourceDb;
    rq.DbName2 = targetDb;
    rq.TableName1 = sourceTable;
    rq.TableName2 = targetTable;
    rq.ObjId1 = sourceId;
    rq.ObjId2 = targetId;
    return rq;
}

} // namespace

DataCompareRequest RequestFromStoredSettings(const QString &sourceDb, const QString &targetDb,
                                             const QString &sourceTable, const QString &targetTable,
                                             long sourceId, long targetId)
{
    DataCompareRequest rq = requestFor(sourceDb, targetDb, sourceTable, targetTable, sourceId, targetId);
    const TableCompSettings s = ReadTableCompSettings(SideReader(Source).serverName(), sourceDb, sourceTable);
    const TableCompSettings t = ReadTableCompSettings(SideReader(Target).serverName(), targetDb, targetTable);
    rq.sourceOrderBy = BuildOrderByClause(s.sortKeys[0], s.sortKeys[1], s.sortKeys[2]);
    rq.targetOrderBy = BuildOrderByClause(t.sortKeys[0], t.sortKeys[1], t.sortKeys[2]);
    rq.sourceStart = s.start;
    rq.targetStart = t.start;
    rq.CompMethod = t.method;    // the Target section's method wins
    rq.sourceKeys = s.keys;
    rq.targetKeys = t.keys;
    return rq;
}

DataCompareOutput PerformDataComparison(const QString &sourceDb, const QString &targetDb,
                                        const QString &sourceTable, const QString &targetTable,
                                        bool &forceDialog, bool silent, bool showDiffRecords,
                                        long sourceId, long targetId)
{
    const bool dialog = !silent && (GetShowDataCompOpt() || forceDialog);
    forceDialog = false;
    DataCompareRequest rq;
    if (dialog) {
        DataCompareOptionsChoice c;
        frmCompareDataOptions options;
        if (!options.ShowUp(SideReader(Source).serverName(), SideReader(Target).serverName(), sourceDb, targetDb, sourceTable, targetTable,
                            sourceId, targetId, &c))
            return {};
        rq = requestFor(sourceDb, targetDb, sourceTable, targetTable, sourceId, targetId);
        if (!c.defaultOrders) {
            rq.sourceOrderBy = BuildOrderByClause(c.sourceSortKeys[0], c.sourceSortKeys[1], c.sourceSortKeys[2]);
            rq.targetOrderBy = BuildOrderByClause(c.targetSortKeys[0], c.targetSortKeys[1], c.targetSortKeys[2]);
        }
        rq.sourceStart = c.sourceStart;
        rq.targetStart = c.targetStart;
        rq.CompMethod = c.method;
        rq.sourceKeys = c.sourceKeys;
        rq.targetKeys = c.targetKeys;
    } else {
        rq = RequestFromStoredSettings(sourceDb, targetDb, sourceTable, targetTable, sourceId, targetId);
    }
    rq.showDiffRecords = showDiffRecords;
    rq.silent = silent;
    return RunDataComparison(rq);
}
