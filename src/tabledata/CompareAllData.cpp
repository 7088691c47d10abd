#include "tabledata/CompareAllData.h"

#include "catalog/DataAccess.h"
#include "catalog/ObjectLists.h"
#include "core/ReportText.h"
#include "core/Settings.h"
#include "tabledata/DataCompareDriver.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");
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

QString bareName(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.mid(dot + 1);
}

bool takesPart(const CompareAllDataInput &in, const QString &bare)
{
    if (bare.isEmpty())
        return false;
    if (!in.selective)
        return true;
    return in.sourceNames.contains(bare) || in.targetNames.contains(bare);
}

/// The entry of the other list with the same table: bare names equal (letter case ignored)
/// and, where both lists name a schema, the same schema.
const TwoStrRecord *partner(const TwoStrRecord &t, const QVector<TwoStrRecord> &other)
{
    const QString bare = bareName(t.strName);
    const QString schema = t.strName.contains(QLatin1Char('.')) ? t.strName.section(QLatin1Char('.'), 0, -2) : t.strSchema;
    for (const TwoStrRecord &o : other) {
        if (bareName(o.strName).compare(bare, Qt::CaseInsensitive) != 0)
            continue;
        const QString os = o.strName.contains(QLatin1Char('.')) ? o.strName.section(QLatin1Char('.'), 0, -2) : o.strSchema;
        if (schema.isEmpty() || os.isEmpty() || schema.compare(os, Qt::CaseInsensitive) == 0)
            return &o;
    }
    return nullptr;
}

} // namespace

QString GetObjectCountsText(const QString &plural, const QString &singular, long sourceCount, long targetCount)
{
    return sentence(QStringLiteral("Source"), plural, singular, sourceCount) + kCrLf
           + sentence(QStringLiteral("Target"), plural, singular, targetCount);
}

CompareAllDataResult CompareAllData(const CompareAllDataInput &in, const CompareAllDataHooks &hooks)
{
    CompareAllDataResult res;
    auto poll = [&hooks] { return hooks.cancelled && hooks.cancelled(); };
    auto show = [&hooks](const QString &n) {
        if (hooks.current)
            hooks.current(n);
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

    if (ns == 0 && nt == 0) {
        if (r.endsWith(kCrLf))
            r.chop(2);
        res.finished = true;
        res.report = r;
        return res;
    }
    if (ns == 0 || nt == 0) {
        res.differenceNoted = true;
        res.finished = true;
        res.report = r;
        return res;
    }

    QString identical, onlySource, failedList;
    long differ = 0, identicalCount = 0, onlySourceCount = 0, failedCount = 0;
    QString lastIdentical;
    for (const TwoStrRecord &t : in.sourceTables) {
        if (poll())
            return res;
        const QString bare = bareName(t.strName);
        if (!takesPart(in, bare))
            continue;
        show(t.strName);
        const QString name = ReportName(t.strName);
        const TwoStrRecord *other = partner(t, in.targetTables);
        if (!other) {
            if (onlySource.isEmpty())
                onlySource = QStringLiteral("List of ") + kPlural + QStringLiteral(" which exist in Source database but not in Target database:") + kCrLf;
            onlySource += kTab + name + kCrLf;
            ++onlySourceCount;
            res.differenceNoted = true;
            continue;
        }
        const CompareAllPairResult pr = hooks.comparePair ? hooks.comparePair(bare, t.lngId, other->lngId) : CompareAllPairResult();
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
    for (const TwoStrRecord &t : in.targetTables) {
        if (poll())
            return res;
        const QString bare = bareName(t.strName);
        if (!takesPart(in, bare))
            continue;
        show(t.strName);
        if (partner(t, in.sourceTables))
            continue;
        if (onlyTarget.isEmpty())
            onlyTarget = QStringLiteral("List of ") + kPlural + QStringLiteral(" which exist in Target database but not in Source database:") + kCrLf;
        onlyTarget += kTab + ReportName(t.strName) + kCrLf;
        ++onlyTargetCount;
        res.differenceNoted = true;
    }
    show(QString());
    if (!onlyTarget.isEmpty())
        r += onlyTarget + countLine(onlyTargetCount) + kCrLf;

    if (res.differenceNoted) {
        if (identicalCount == 0)
            r += QStringLiteral("There are no tables which have identical data in both databases.");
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
                     bool *anyFailed, const std::function<bool()> &cancelled,
                     const std::function<void(const QString &name)> &current)
{
    // One session per side for the whole run: the lists and every pair read through them.
    ServerSessionLease sourceSession(gudtServ[0], sourceDb);
    ServerSessionLease targetSession(gudtServ[1], targetDb);
    CompareAllDataInput in;
    in.sourceServer = gudtServ[0].strName;
    in.targetServer = gudtServ[1].strName;
    in.sourceDb = sourceDb;
    in.targetDb = targetDb;
    in.selective = selective;
    in.sourceNames = sourceNames;
    in.targetNames = targetNames;
    long n = 0;
    if (!GetObjectList(gudtServ[0], 50, sourceDb, QString(), 0, in.sourceTables, n))
        return false;
    in.sourceTables.resize(qMin<qsizetype>(n, in.sourceTables.size()));
    if (!GetObjectList(gudtServ[1], 50, targetDb, QString(), 1, in.targetTables, n))
        return false;
    in.targetTables.resize(qMin<qsizetype>(n, in.targetTables.size()));
    CompareAllDataHooks hooks;
    hooks.cancelled = cancelled;
    hooks.current = current;
    hooks.comparePair = [&](const QString &bare, long sourceId, long targetId) {
        bool force = false;
        const DataCompareOutput out = PerformDataComparison(sourceDb, targetDb, bare, bare, force, true, false, sourceId, targetId);
        CompareAllPairResult pr;
        pr.differentRecords = out.differentRecords;
        pr.kind = out.cancelled ? CompareAllPairResult::Cancelled
                  : out.failed  ? CompareAllPairResult::Failed
                  : out.identical ? CompareAllPairResult::Identical
                                  : CompareAllPairResult::Different;
        return pr;
    };
    const CompareAllDataResult r = CompareAllData(in, hooks);
    if (r.finished)
        gstrReport = r.report;
    if (report)
        *report = r.report;
    if (anyFailed)
        *anyFailed = r.anyFailed;
    return r.finished;
}
