#include "tabledata/CompareAllData.h"

#include "catalog/CatalogQuery.h"
#include "catalog/CatalogReader.h"
#include "catalog/DataAccess.h"
#include "catalog/IgnoredColumns.h"
#include "catalog/ObjectLists.h"
#include "catalog/TableStructure.h"
#include "core/ReportText.h"
#include "core/SqlText.h"
#include "core/Settings.h"
#include "tabledata/DataCompareDriver.h"

namespace {

const QString kTab = QStringLiteral("\t");
const QString kPlural = QStringLiteral("tables");
const QString kSingular = QStringLiteral("table");

QString countLine(long n)
{
    return n == 1 ? kTab + QStringLiteral("(1 ") + kSingular + QLatin1Char(')')
                  : kTab + QStringLiteral("(%1 ").arg(n) + kPlural + QLatin1Char(')');
}

QString sentence(const QString &side, const QString &plural, const QString &singular, long n)
{
    if (n == 0)
        return QStringLiteral("There are no ") + plural + QStringLiteral(" in ") + side + QStringLiteral(" database.");
    if (n == 1)
        return QStringLiteral("There is 1 ") + singular + QStringLiteral(" in ") + side + QStringLiteral(" database.");
    return QStringLiteral("There are %1 ").arg(n) + plural + QStringLiteral(" in ") + side + QStringLiteral(" database.");
}

} // namespace

QString GetObjectCountsText(const QString &plural, const QString &singular, long sourceCount, long targetCount)
{
    return sentence(QStringLiteral("Source"), plural, singular, sourceCount) + kCrLf
           + sentence(QStringLiteral("Target"), plural, singular, targetCount);
}

CompareAllDataResult CompareAllData(const CompareAllDataInput &in, const CompareAllDataHooks &hooks,
                                    RunProgress *progress)
{
    CompareAllDataResult res;
    auto poll = [progress] { return RunCancelled(progress); };
    auto show = [progress](const QString &n) {
        if (progress)
            progress->currentObject(n);
    };
    QString r = QStringLiteral("Comparison of databases") + kCrLf + kCrLf + QStringLiteral("Source database ")
                + ReportName(in.sourceServer) + QLatin1Char('.') + ReportName(in.sourceDb) + kCrLf
                + QStringLiteral("Target database ") + ReportName(in.targetServer) + QLatin1Char('.')
                + ReportName(in.targetDb) + kCrLf;
    if (poll())
        return res;
    if (in.selective)
        r += kCrLf + kCrLf + QStringLiteral("Selective comparison of ") + kPlural + kCrLf + kCrLf
             + QString::number(in.sourceNames.size()) + QStringLiteral(" objects selected in Source database") + kCrLf
             + QString::number(in.targetNames.size()) + QStringLiteral(" objects selected in Target database") + kCrLf + kCrLf;
    else
        r += kCrLf + QStringLiteral("Comparison of data in ") + kPlural + kCrLf;
    const long ns = long(in.sourceTables.size());
    const long nt = long(in.targetTables.size());
    if (!in.selective)
        r += kCrLf + GetObjectCountsText(kPlural, kSingular, ns, nt) + kCrLf + kCrLf;

    const CompareAllPairs pairs = PairCompareAllEntries(in.sourceTables, in.targetTables, in.bySchema, in.selective,
                                                        in.sourceNames, in.targetNames);
    res.notFound = long(pairs.notFound.size());
    const QString notFound = NotFoundBlock(pairs.notFound, kPlural, kSingular);
    const QString noneIdentical = QStringLiteral("There are no tables which have identical data in both databases.");
    if (ns == 0 && nt == 0 && notFound.isEmpty()) {
        if (r.endsWith(kCrLf))
            r.chop(2);
        res.finished = true;
        res.report = r;
        return res;
    }
    // The count sentences of a run over every table say that one side has none; a
    // selective run has no such sentences and lists each chosen table instead.
    if (!in.selective && (ns == 0 || nt == 0)) {
        res.differenceNoted = true;
        res.finished = true;
        res.report = r;
        return res;
    }

    QString identical, onlySource, failedList;
    long differ = 0, identicalCount = 0, onlySourceCount = 0, failedCount = 0;
    QString lastIdentical;
    for (qsizetype i = 0; i < in.sourceTables.size(); ++i) {
        if (poll())
            return res;
        if (!pairs.sourceTakesPart.at(i))
            continue;
        const CompareAllEntry &t = in.sourceTables.at(i);
        show(t.display);
        const QString name = ReportName(t.display);
        const int p = pairs.sourcePartner.at(i);
        if (p < 0) {
            if (onlySource.isEmpty())
                onlySource = QStringLiteral("List of ") + kPlural + QStringLiteral(" which exist in Source database but not in Target database:") + kCrLf;
            onlySource += kTab + name + kCrLf;
            ++onlySourceCount;
            res.differenceNoted = true;
            continue;
        }
        const CompareAllPairResult pr = hooks.comparePair
                                            ? hooks.comparePair(t.ref.name, t.ref.id, in.targetTables.at(p).ref.id)
                                            : CompareAllPairResult();
        if (poll())
            return res;
        switch (pr.kind) {
        case CompareAllPairResult::Identical:
            identical += kTab + name + kCrLf;
            lastIdentical = name;
            ++identicalCount;
            break;
        case CompareAllPairResult::Different:
            if (differ == 0)
                r += QStringLiteral("List of ") + kPlural + QStringLiteral(" which differ:") + kCrLf;
            r += kTab + name + QStringLiteral(" - ") + QString::number(pr.differentRecords)
                 + QStringLiteral(" different record(s)") + kCrLf;
            ++differ;
            res.differenceNoted = true;
            break;
        case CompareAllPairResult::Failed:
        case CompareAllPairResult::Cancelled:
            if (failedList.isEmpty())
                failedList = QStringLiteral("List of ") + kPlural + QStringLiteral(" which could not be compared:") + kCrLf;
            failedList += kTab + name
                          + (pr.kind == CompareAllPairResult::Failed ? QStringLiteral(" - comparison failed")
                                                                      : QStringLiteral(" - comparison cancelled"))
                          + kCrLf;
            ++failedCount;
            res.differenceNoted = true;
            res.anyFailed = true;
            break;
        }
    }
    show(QString());
    if (poll())
        return res;
    if (differ > 0)
        r += countLine(differ) + kCrLf;
    if (failedCount > 0)
        r += failedList + countLine(failedCount) + kCrLf;
    if (!onlySource.isEmpty())
        r += onlySource + countLine(onlySourceCount) + kCrLf;

    QString onlyTarget;
    long onlyTargetCount = 0;
    for (qsizetype j = 0; j < in.targetTables.size(); ++j) {
        if (poll())
            return res;
        if (!pairs.targetTakesPart.at(j))
            continue;
        const CompareAllEntry &t = in.targetTables.at(j);
        show(t.display);
        if (pairs.targetPartner.at(j) >= 0)
            continue;
        if (onlyTarget.isEmpty())
            onlyTarget = QStringLiteral("List of ") + kPlural + QStringLiteral(" which exist in Target database but not in Source database:") + kCrLf;
        onlyTarget += kTab + ReportName(t.display) + kCrLf;
        ++onlyTargetCount;
        res.differenceNoted = true;
    }
    show(QString());
    if (!onlyTarget.isEmpty())
        r += onlyTarget + countLine(onlyTargetCount) + kCrLf;
    if (!notFound.isEmpty()) {
        r += notFound;
        res.differenceNoted = true;
    }

    if (res.differenceNoted) {
        if (identicalCount == 0)
            r += noneIdentical;
        else if (identicalCount == 1)
            r += QStringLiteral("One table [") + lastIdentical + QStringLiteral("] has identical data in both databases.");
        else
            r += QStringLiteral("All %1 remaining tables have identical data:").arg(identicalCount) + kCrLf + identical.chopped(2);
    } else {
        r += in.selective ? QStringLiteral("Data in all selected tables in both databases is identical.")
                          : QStringLiteral("Data in all tables in both databases is identical.");
    }
    res.finished = true;
    res.report = r;
    return res;
}

bool CompareAll_Data(const QString &sourceDb, const QString &targetDb, bool selective,
                     const QStringList &sourceNames, const QStringList &targetNames, QString *report,
                     bool *anyFailed, RunProgress *progress, long *notFound)
{
    // One session per side for the whole run: the lists and every pair read through them.
    const CatalogReader readers[2] = {SideReader(Source, sourceDb), SideReader(Target, targetDb)};
    const ServerSessionLease sourceSession = readers[Source].holdSession();
    const ServerSessionLease targetSession = readers[Target].holdSession();
    CompareAllDataInput in;
    in.sourceServer = readers[Source].serverName();
    in.targetServer = readers[Target].serverName();
    in.sourceDb = sourceDb;
    in.targetDb = targetDb;
    in.selective = selective;
    in.sourceNames = sourceNames;
    in.targetNames = targetNames;
    in.bySchema = readers[Source].serverMajor() >= 9 && readers[Target].serverMajor() >= 9;
    QVector<CompareAllEntry> *lists[2] = {&in.sourceTables, &in.targetTables};
    for (int side = 0; side < 2; ++side) {
        // Every table with its schema, so that tables of two schemas never pair.
        const ReadResult<ObjectListRead> read = readers[side].objectList(otTable);
        ReportObjectListRead(read);
        if (!read.ok())
            return false;
        QVector<TwoStrRecord> records = read.value.list;
        records.resize(qMin<qsizetype>(read.value.count, records.size()));
        QHash<long, QString> schemaById;
        QString error;
        if (!ReadSchemasById(readers[side].server(), readers[side].database(), schemaById, error, false))
            return false;
        *lists[side] = CompareAllEntriesOf(records, schemaById);
    }
    // Each table's SQL name from the lists read above, so that no pair looks its names up again.
    QHash<long, QString> sqlNames[2];
    for (int side = 0; side < 2; ++side) {
        const bool qualifyDbo = readers[side].serverMajor() >= 9;
        for (const CompareAllEntry &e : std::as_const(*lists[side]))
            if (e.ref.id >= 1 && !e.ref.name.isEmpty() && !e.ref.schema.isEmpty())
                sqlNames[side].insert(e.ref.id, qualifyDbo || e.ref.schema != QLatin1String("dbo") ? e.ref.sqlText()
                                                                                                  : QuoteName(e.ref.name));
    }
    // Without a file of ignored columns every table's columns are read once for the run,
    // each side in one query; with one (or when that query fails) each pair reads its own.
    QHash<long, QStringList> columnNames[2];
    bool columnsKnown = !IgnoredColumnsFileExists(icmDataComparison);
    for (int side = 0; side < 2 && columnsKnown; ++side)
        columnsKnown = ReadAllTableColumnNames(readers[side].server(), readers[side].database(), columnNames[side]);
    auto columnsOf = [&](int side, long id) -> std::optional<QStringList> {
        if (!columnsKnown)
            return std::nullopt;
        const auto it = columnNames[side].constFind(id);
        if (it == columnNames[side].constEnd())
            return std::nullopt;
        return *it;
    };
    CompareAllDataHooks hooks;
    hooks.comparePair = [&](const QString &name, long sourceId, long targetId) {
        // As PerformDataComparison runs a silent pair: with the stored settings, no dialog.
        DataCompareRequest rq = RequestFromStoredSettings(sourceDb, targetDb, name, name, sourceId, targetId);
        rq.showDiffRecords = false;
        rq.silent = true;
        rq.sourceSqlName = sqlNames[Source].value(sourceId);
        rq.targetSqlName = sqlNames[Target].value(targetId);
        rq.sourceColumns = columnsOf(Source, sourceId);
        rq.targetColumns = columnsOf(Target, targetId);
        const DataCompareOutput out = RunDataComparison(rq);
        CompareAllPairResult pr;
        pr.differentRecords = out.differentCount.value_or(0);
        pr.kind = out.cancelled ? CompareAllPairResult::Cancelled
                  : out.failed  ? CompareAllPairResult::Failed
                  : out.identical ? CompareAllPairResult::Identical
                                  : CompareAllPairResult::Different;
        return pr;
    };
    const CompareAllDataResult r = CompareAllData(in, hooks, progress);
    if (report)
        *report = r.report;
    if (anyFailed)
        *anyFailed = r.anyFailed;
    if (notFound)
        *notFound = r.notFound;
    return r.finished;
}
