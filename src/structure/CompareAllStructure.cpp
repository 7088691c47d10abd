#include "structure/CompareAllStructure.h"

#include "catalog/CatalogQuery.h"
#include "catalog/CatalogReader.h"
#include "catalog/DataErrors.h"
#include "catalog/DataAccess.h"
#include "catalog/ObjectLists.h"
#include "catalog/ObjectTypes.h"
#include "catalog/TypeScripts.h"
#include "catalog/ScriptPaneText.h"
#include "catalog/Schemas.h"
#include "catalog/TableStructure.h"
#include "core/CancelFlags.h"
#include "core/Clock.h"
#include "core/ErrorReport.h"
#include "core/MessageService.h"
#include "core/ProcessHeap.h"
#include "core/ReportText.h"
#include "core/RunFlags.h"
#include "core/Settings.h"
#include "catalog/ObjectScripts.h"
#include "platform/localserver/Functions.h"

#include <algorithm>
#include <numeric>
#include "structure/LineDiff.h"
#include "structure/ScriptNormalisation.h"

#include <QHash>
#include <QSet>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace {


const QString kTab = QStringLiteral("\t");
const QString kModule = QStringLiteral("modCompareAll");

struct Cancelled {};

QString sideWord(Side side)
{
    return side == Source ? QStringLiteral("Source") : QStringLiteral("Target");
}

QString countLine(long n, const QString &plural, const QString &singular)
{
    return n == 1 ? kTab + QStringLiteral("(1 ") + singular + QLatin1Char(')')
                  : kTab + QLatin1Char('(') + QString::number(n) + QLatin1Char(' ') + plural + QLatin1Char(')');
}

/// Entries of one list grouped by the key of their name, for pairing.
using NameIndex = QHash<QString, QVector<int>>;

/// A key for each name of both lists: two names have the same key when the server's
/// collation holds them for one name (as the local server compares names: case aside, so
/// that "ΣΟΦΟΣ" and "σοφος" are one, which a lower-cased name does not see).
void collationKeys(const QVector<CompareAllEntry> &a, const QVector<CompareAllEntry> &b, QVector<QString> *keysA,
                   QVector<QString> *keysB)
{
    const int n = int(a.size() + b.size());
    QVector<QByteArray> names(n);
    for (int i = 0; i < n; ++i)
        names[i] = (i < a.size() ? a.at(i) : b.at(i - a.size())).ref.name.toUtf8();
    const auto compare = [&names](int x, int y) {
        return localserver::tsqlCompare(names.at(x).constData(), int(names.at(x).size()), names.at(y).constData(),
                                        int(names.at(y).size()));
    };
    QVector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return compare(x, y) < 0; });
    keysA->resize(a.size());
    keysB->resize(b.size());
    QString key;
    for (int k = 0; k < n; ++k) {
        const int i = order.at(k);
        if (k == 0 || compare(order.at(k - 1), i) != 0)
            key = QString::number(k);
        (i < a.size() ? (*keysA)[i] : (*keysB)[i - a.size()]) = key;
    }
}

/// The index of a list by the keys of its names.
NameIndex indexByName(const QVector<QString> &keys)
{
    NameIndex index;
    index.reserve(keys.size());
    for (int i = 0; i < keys.size(); ++i)
        index[keys.at(i)].append(i);
    return index;
}

/// The partner of `entry` (whose name's key is `key`) in the other list: same name;
/// the same schema too when the name occurs more than once on either side, or for tables
/// when both servers have schemas.
int partnerOf(const CompareAllEntry &entry, const QString &key, const NameIndex &own,
              const QVector<CompareAllEntry> &other, const NameIndex &otherIndex, bool bySchemaAlways)
{
    const auto it = otherIndex.constFind(key);
    if (it == otherIndex.constEnd())
        return -1;
    const auto mine = own.constFind(key);
    const bool bySchema = bySchemaAlways || it->size() > 1 || (mine != own.constEnd() && mine->size() > 1);
    for (int i : *it) {
        if (!bySchema || other.at(i).ref.schema.compare(entry.ref.schema, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

class Run
{
public:
    Run(const CompareAllStructureInput &in, CompareAllCatalog &catalog, RunProgress *progress)
        : m_in(in), m_catalog(catalog), m_progress(progress)
    {
    }

    CompareAllStructureResult go();

private:
    void poll()
    {
        if (m_progress)
            m_progress->elapsed(ElapsedSince(m_start));
        if (RunCancelled(m_progress))
            throw Cancelled();
    }
    void current(const QString &name)
    {
        if (m_progress)
            m_progress->currentObject(name);
    }
    bool fail(const QString &text)
    {
        MessageService::show(text, QString(), MsgIcon::Exclamation);
        return false;
    }
    bool typeSection(ObjectType type, int line);
    bool readScript(Side side, ObjectType type, const CompareAllEntry &e, QString &text, long &ignored,
                    const QString &singular);
    QString details(const QString &plural, const QString &name, long number, const QString &source,
                    const QString &target, const QString &soFar) const;

    const CompareAllStructureInput &m_in;
    CompareAllCatalog &m_catalog;
    RunProgress *m_progress;
    QString errorStep() const;

    QDateTime m_start;
    QString m_report;
    bool m_someColumnsIgnored = false;
    // Where the run stands, for the report of an unexpected error.
    QString m_plural;
    long m_ns = 0, m_nt = 0, m_index = 0;
    long m_notFound = 0;   // chosen objects found in neither database, over every type
};

QString Run::errorStep() const
{
    return QStringLiteral("Comparing ") + m_plural + QStringLiteral(", source count = ") + QString::number(m_ns)
           + QStringLiteral(", target count = ") + QString::number(m_nt) + QStringLiteral(", current index = ")
           + QString::number(m_index) + QStringLiteral(", source ver. = ") + m_in.sourceVersion
           + QStringLiteral(", target ver. = ") + m_in.targetVersion;
}

bool Run::readScript(Side side, ObjectType type, const CompareAllEntry &e, QString &text, long &ignored,
                     const QString &singular)
{
    QString error;
    ignored = 0;
    if (m_catalog.script(side, type, e.ref, text, ignored, error))
        return true;
    return fail(QStringLiteral("Cannot read the %1 %2 in %3 database - aborting.")
                    .arg(singular, e.display, sideWord(side))
                + kCrLf + kCrLf + error);
}

QString Run::details(const QString &plural, const QString &name, long number, const QString &source,
                     const QString &target, const QString &soFar) const
{
    QString d = number == 1 ? kCrLf + QString(43, QLatin1Char('=')) + kCrLf + kCrLf
                                  + QStringLiteral("Detailed list of differences between compared ") + plural + kCrLf
                            : soFar;
    d += kCrLf + QString::number(number) + QStringLiteral(". ") + name + kCrLf + kCrLf
         + ListLineDifferences(source, target, m_in.options.caseSensitive, m_in.options.ignoreWhitespace);
    return d;
}

bool Run::typeSection(ObjectType type, int line)
{
    poll();
    const QString plural = GetObjectTypeName(type, false).toLower();
    const QString singular = plural.chopped(1);
    const QString caption = QStringLiteral("Comparing ") + plural + QStringLiteral("...");
    m_plural = plural;
    m_ns = m_nt = m_index = 0;
    if (m_progress)
        m_progress->typeLine(line, caption);

    if (m_in.selective)
        m_report += kCrLf + kCrLf + QStringLiteral("Selective comparison of ") + plural + kCrLf + kCrLf
                    + QString::number(m_in.sourceNames.size()) + QStringLiteral(" objects selected in Source database")
                    + kCrLf + QString::number(m_in.targetNames.size())
                    + QStringLiteral(" objects selected in Target database") + kCrLf + kCrLf;
    else
        m_report += kCrLf + kCrLf + QStringLiteral("Comparison of ") + plural + kCrLf;

    QVector<CompareAllEntry> lists[2];
    for (const Side side : {Source, Target}) {
        QString error;
        if (!m_catalog.list(side, type, lists[side], error))
            return fail(QStringLiteral("Cannot read the list of %1 in %2 database - aborting.").arg(plural, sideWord(side))
                        + kCrLf + kCrLf + error);
        poll();
    }
    const QVector<CompareAllEntry> &src = lists[0];
    const QVector<CompareAllEntry> &tgt = lists[1];
    const long ns = long(src.size());
    const long nt = long(tgt.size());
    m_ns = ns;
    m_nt = nt;
    if (!m_in.selective)
        m_report += GetObjectCountsText(plural, ns, nt) + kCrLf;

    auto finishLine = [&] {
        if (m_progress)
            m_progress->typeLine(line, caption + QStringLiteral(" Finished"));
    };
    const bool tablesBySchema = type == otTable && m_in.sourceMajor >= 9 && m_in.targetMajor >= 9;
    const bool isTable = type == otTable;
    const CompareAllPairs pairs = PairCompareAllEntries(src, tgt, tablesBySchema, m_in.selective, m_in.sourceNames,
                                                        m_in.targetNames);
    m_notFound += long(pairs.notFound.size());
    const QString notFound = NotFoundBlock(pairs.notFound, plural, singular);
    const QString noneIdentical =
        isTable ? QStringLiteral("There are no tables which have identical structure in both databases.")
                : QStringLiteral("There are no ") + plural + QStringLiteral(" which are identical in both databases.");
    if (ns == 0 && nt == 0 && notFound.isEmpty()) {
        m_report.chop(2);
        finishLine();
        return true;
    }
    // The count sentences of a run over every object say that one side has none; a
    // selective run has no such sentences and lists each chosen object instead.
    if (!m_in.selective && (ns == 0 || nt == 0)) {
        finishLine();
        return true;
    }

    bool hasDifference = false;
    QString identical, lastIdentical, onlySource, detailText;
    long identicalCount = 0, differ = 0, onlySourceCount = 0;

    // Source pass.
    m_index = -1;
    for (const CompareAllEntry &e : src) {
        ++m_index;
        poll();
        if (!pairs.sourceTakesPart.at(m_index))
            continue;
        current(e.display);
        const QString name = ReportName(e.display);
        const int p = pairs.sourcePartner.at(m_index);
        if (p < 0) {
            if (onlySource.isEmpty())
                onlySource = QStringLiteral("List of ") + plural
                             + QStringLiteral(" which exist in Source database but not in Target database:") + kCrLf;
            onlySource += kTab + name + kCrLf;
            ++onlySourceCount;
            hasDifference = true;
            continue;
        }
        QString s, t;
        long ignoredS = 0, ignoredT = 0;
        if (!readScript(Source, type, e, s, ignoredS, singular)
            || !readScript(Target, type, tgt.at(p), t, ignoredT, singular))
            return false;
        QString note;
        if (isTable && (ignoredS > 0 || ignoredT > 0)) {
            note = QStringLiteral(" (some columns ignored during comparison)");
            m_someColumnsIgnored = true;
        }
        const bool unreadable = s.isEmpty() || t.isEmpty();
        bool same = false;
        if (!unreadable) {
            if (m_in.options.ignoreComments && s != t) {
                s = StripCommentsFromProc(s);
                t = StripCommentsFromProc(t);
            }
            if (type == otView)
                AdjustCreateViewStatements(s, t, m_in.options.caseSensitive);
            same = m_in.options.ignoreWhitespace
                       ? CompareIgnoringWhiteSpaces(s, t, m_in.options.caseSensitive)
                       : s == t;
            // The column-order test looks at the very texts compared above.
            if (!same && isTable && tablesBySchema && m_in.options.ignoreColumnOrder)
                same = CompareProcs_IgnoreColumnsOrder(s, t, otTable);
        }
        if (same) {
            identical += kTab + name + note + kCrLf;
            lastIdentical = name + note;
            ++identicalCount;
            continue;
        }
        if (unreadable)
            note += s.isEmpty() ? QStringLiteral(" (script cannot be read in Source database)")
                                : QStringLiteral(" (script cannot be read in Target database)");
        if (differ == 0)
            m_report += QStringLiteral("List of ") + plural + QStringLiteral(" which differ:") + kCrLf;
        m_report += kTab + name + note + kCrLf;
        ++differ;
        if (m_in.details)
            detailText = details(plural, name, differ, s, t, detailText);
        hasDifference = true;
    }
    current(QString());
    if (differ > 0)
        m_report += countLine(differ, plural, singular) + kCrLf;
    if (!onlySource.isEmpty())
        m_report += onlySource + countLine(onlySourceCount, plural, singular) + kCrLf;

    // Target pass.
    QString onlyTarget;
    long onlyTargetCount = 0;
    m_index = -1;
    for (const CompareAllEntry &e : tgt) {
        ++m_index;
        poll();
        if (!pairs.targetTakesPart.at(m_index))
            continue;
        current(e.display);
        if (pairs.targetPartner.at(m_index) >= 0)
            continue;
        if (onlyTarget.isEmpty())
            onlyTarget = QStringLiteral("List of ") + plural
                         + QStringLiteral(" which exist in Target database but not in Source database:") + kCrLf;
        onlyTarget += kTab + ReportName(e.display) + kCrLf;
        ++onlyTargetCount;
        hasDifference = true;
    }
    current(QString());
    if (!onlyTarget.isEmpty())
        m_report += onlyTarget + countLine(onlyTargetCount, plural, singular) + kCrLf;
    if (!notFound.isEmpty()) {
        m_report += notFound;
        hasDifference = true;
    }

    if (hasDifference) {
        if (identicalCount == 0)
            m_report += noneIdentical;
        else if (identicalCount == 1)
            m_report += (isTable ? QStringLiteral("One table [") : QStringLiteral("One ") + singular + QStringLiteral(" ["))
                        + lastIdentical + QStringLiteral("] has identical structure in both databases.");
        else
            m_report += (isTable ? QStringLiteral("All %1 remaining tables have identical structures:").arg(identicalCount)
                                 : QStringLiteral("All %1 remaining ").arg(identicalCount) + plural + QStringLiteral(" are identical:"))
                        + kCrLf + identical.chopped(2);
    } else if (isTable) {
        m_report += m_in.selective ? QStringLiteral("The structure of all selected tables in both databases is identical.")
                                   : QStringLiteral("The structure of all tables in both databases is identical.");
        if (m_someColumnsIgnored)
            m_report += QStringLiteral(" (Some columns were ignored during comparison.)");
    } else {
        m_report += (m_in.selective ? QStringLiteral("All selected ") : QStringLiteral("All ")) + plural
                    + QStringLiteral(" in both databases are identical.");
    }
    if (m_in.details && hasDifference && differ > 0)
        m_report += detailText;
    finishLine();
    return true;
}

CompareAllStructureResult Run::go()
{
    CompareAllStructureResult result;
    gblnCancelCompareAll = false;
    if (m_progress)
        m_progress->runStarted();
    m_start = ClockNowUtc();
    bool ok = false;
    const GuardedError error = CatchGuarded([&] {
        try {
            m_report = QStringLiteral("Comparison of databases") + kCrLf + kCrLf + QStringLiteral("Source database ")
                       + ReportName(m_in.sourceServer) + QLatin1Char('.') + ReportName(m_in.sourceDb) + kCrLf
                       + QStringLiteral("Target database ") + ReportName(m_in.targetServer) + QLatin1Char('.')
                       + ReportName(m_in.targetDb) + kCrLf;
            if (!m_in.options.schemaFilterText.isEmpty())
                m_report += m_in.options.schemaFilterText + kCrLf;
            int line = 0;
            for (int box = 0; box < kEncObjTypeCount; ++box) {
                if (!IsExaminedTypeBox(box, m_in.options.analyzeConstraints) || !m_in.ticked[size_t(box)])
                    continue;
                if (!typeSection(ObjTypeOfEncIndex(box), line++))
                    return;
            }
            ok = true;
        } catch (const Cancelled &) {
        }
    });
    if (error)
        ReportGuarded(error, kModule, QStringLiteral("CompareAll_Structure"), errorStep());
    if (ok) {
        result.finished = true;
        result.report = m_report + kCrLf + kCrLf + QStringLiteral("Time Elapsed: ") + ElapsedSince(m_start);
        result.encObjTypes = EncodeObjTypeCheckboxes(m_in.ticked);
        result.notFound = m_notFound;
    }
    if (m_progress)
        m_progress->runEnded();
    return result;
}

/// A thread of its own that runs jobs one after another in the order they were posted,
/// until it is destroyed (the jobs still waiting are run first).
class JobThread
{
public:
    JobThread() : m_thread([this] { loop(); }) {}
    ~JobThread()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    JobThread(const JobThread &) = delete;
    JobThread &operator=(const JobThread &) = delete;

    /// Runs `job` there; the future is ready once it has run, and hands on what it threw.
    std::shared_future<void> post(std::function<void()> job)
    {
        std::packaged_task<void()> task(std::move(job));
        std::shared_future<void> done = task.get_future().share();
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_jobs.push_back(std::move(task));
        }
        m_wake.notify_one();
        return done;
    }

private:
    void loop()
    {
        PrepareThreadHeap();
        for (;;) {
            std::packaged_task<void()> task;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
                if (m_jobs.empty())
                    return;
                task = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            task();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::packaged_task<void()>> m_jobs;
    bool m_stop = false;
    std::thread m_thread;   // last: it starts once the members above are made
};

/// The catalog of the panes' servers, read through the sides' catalog readers with their
/// reports silenced (the run words its own message).
///
/// The two sides are read at the same time: every read of the Target side runs on a thread
/// of its own, which holds the Target's session for the run (a session is lent to one
/// thread at a time), while this thread reads the Source side. A list, the schemas or a
/// kind of script asked for on either side starts the same read on both; the answer of
/// the side asked for is waited for, the other's is there when its turn comes.
class ServerCatalog : public CompareAllCatalog
{
public:
    ServerCatalog(const QString &sourceDb, const QString &targetDb)
        : m_reader{SideReader(Source, sourceDb), SideReader(Target, targetDb)}
    {
        // The Target's session is opened there while this thread opens the Source's.
        m_targetOpened = m_target.post([this] {
            const CatalogReader &reader = m_reader[Target];
            m_targetLease.emplace(reader.server(), reader.database());
            m_targetConnected = reader.canConnectQuietly(&m_targetOpenError);
        });
    }
    ~ServerCatalog() override
    {
        m_target.post([this] { m_targetLease.reset(); });
    }
    ServerCatalog(const ServerCatalog &) = delete;
    ServerCatalog &operator=(const ServerCatalog &) = delete;

    /// Whether the Target side's thread could open a session of its database; else why not
    /// in `error`.
    bool targetConnected(GuardedError *error)
    {
        m_targetOpened.get();
        if (!m_targetConnected)
            *error = m_targetOpenError;
        return m_targetConnected;
    }

    bool list(Side side, ObjectType type, QVector<CompareAllEntry> &entries, QString &error) override
    {
        const bool read = m_together.contains(type)
                              ? both(side, kTogether, [this](Side s, QString &e) { return readTogether(s, e); }, error)
                              : both(side, kListOf + int(type), [this, type](Side s, QString &e) { return readList(s, type, e); },
                                     error);
        // What the reads met is told here, on this thread, as the panes tell it.
        for (const auto &[failure, lookupFailure] : std::as_const(m_listErrors[side]))
            ReportObjectListErrors(failure, lookupFailure);
        m_listErrors[side].clear();
        if (!read)
            return false;
        // Each list is handed out once.
        const QVector<TwoStrRecord> records = m_lists[side].take(int(type));
        if (!both(side, kSchemas, [this](Side s, QString &e) { return ReadSchemasById(m_reader[s].server(), m_reader[s].database(), m_schemaById[s], e); },
                  error))
            return false;
        entries = CompareAllEntriesOf(records, m_schemaById[side]);
        return true;
    }

    bool script(Side side, ObjectType type, const ObjectRef &ref, QString &text, long &ignoredColumns,
                QString &error) override
    {
        ignoredColumns = 0;
        text.clear();
        if (m_wholeDatabase)
            return cachedScript(side, type, ref, text, ignoredColumns, error);
        return readOne(side, type, ref, text, ignoredColumns, error);
    }

    /// Reads each type's scripts for the whole database at its first script, instead of
    /// a few queries per object (a run over every object).
    void readWholeDatabase(bool on) { m_wholeDatabase = on; }

    /// The lists of these types (when more than one) are read by one statement per side, at
    /// the first of them asked for.
    void listTogether(const QVector<ObjectType> &types)
    {
        m_together.clear();
        for (const ObjectType type : types)
            if (IsListedBySysobjectsCondition(type))
                m_together.append(type);
        if (m_together.size() < 2)
            m_together.clear();
    }

private:
    /// One read of one side: started once, its outcome kept.
    struct SideRead {
        bool started = false;
        std::shared_future<void> done;   ///< the Target side's, while on its thread
        bool ok = false;
        QString error;
    };
    // The reads, by what they read.
    static constexpr int kTogether = 0, kSchemas = 1, kTextsOf = 100, kListOf = 200;

    /// Runs `read` on `side`'s thread and waits for it.
    template <class F>
    void onSide(Side side, F &&read)
    {
        if (side == Source)
            read();
        else
            m_target.post(std::forward<F>(read)).get();
    }

    /// Reads `key` of both sides once (`read` does one side's and says whether it could):
    /// the Target's is started on its thread, the Source's is done here meanwhile. True
    /// when `side`'s read succeeded, else its words in `error`.
    bool both(Side side, int key, const std::function<bool(Side, QString &)> &read, QString &error)
    {
        // Nodes of a std::map stay where they are while others come and go: the Target's
        // thread writes into its own.
        SideRead &target = m_reads[Target][key];
        if (!target.started) {
            target.started = true;
            target.done = m_target.post([&target, read] { target.ok = read(Target, target.error); });
        }
        SideRead &source = m_reads[Source][key];
        if (!source.started) {
            source.started = true;
            source.ok = read(Source, source.error);
        }
        SideRead &mine = side == Source ? source : target;
        if (mine.done.valid())
            mine.done.get();   // hands on what the read threw
        if (!mine.ok)
            error = mine.error;
        return mine.ok;
    }

    /// Forgets both sides' read of `key`, so that it is read again when next asked for.
    void forget(int key)
    {
        for (int side = 0; side < 2; ++side) {
            const auto it = m_reads[side].find(key);
            if (it == m_reads[side].end())
                continue;
            if (it->second.done.valid())
                it->second.done.wait();
            m_reads[side].erase(it);
        }
    }

    bool readTogether(Side side, QString &error)
    {
        const CatalogReader &reader = m_reader[side];
        GuardedError failure, lookupFailure;
        const bool ok = ReadObjectListsTogether(reader.server(), m_together, reader.database(), reader.options(),
                                                m_lists[side], &failure, &lookupFailure);
        m_listErrors[side].append({failure, lookupFailure});
        if (!ok)
            error = LastDataAccessError();
        return ok;
    }

    bool readList(Side side, ObjectType type, QString &error)
    {
        const ReadResult<ObjectListRead> read = m_reader[side].objectList(type);
        m_listErrors[side].append({read.error.step == kStepListNotConverted ? GuardedError() : read.error,
                                   read.value.lookupError});
        if (!read.ok()) {
            error = LastDataAccessError();
            return false;
        }
        QVector<TwoStrRecord> records = read.value.list;
        records.resize(qMin<qsizetype>(read.value.count, records.size()));
        m_lists[side].insert(int(type), records);
        return true;
    }

    bool readOne(Side side, ObjectType type, const ObjectRef &ref, QString &text, long &ignoredColumns, QString &error)
    {
        bool ok = true;
        onSide(side, [&] {
            const CatalogReader &reader = m_reader[side];
            text = ReadCompareScript(reader.server(), type, ref, reader.database(), ignoredColumns, &ok);
            if (!ok)
                error = LastDataAccessError();
        });
        return ok;
    }

    bool cachedScript(Side side, ObjectType type, const ObjectRef &ref, QString &text, long &ignoredColumns,
                      QString &error)
    {
        // A run takes the kinds one after another: the texts of the kind it has left are let
        // go (read again should it come back to them), so that the next kind's reuse their
        // memory.
        const ScriptKind kind = ScriptKindOf(type);
        if (kind != m_lastKind) {
            releaseTexts(m_lastKind);
            m_lastKind = kind;
        }
        // Reads one kind of script of the whole database into `texts` once.
        const auto readAll = [&](auto texts, auto readTexts) {
            return both(side, kTextsOf + int(kind), [this, texts, readTexts](Side s, QString &e) {
                auto all = readTexts(m_reader[s]);
                texts[s] = all.value;
                if (!all.ok())
                    e = all.error.description;
                return all.ok();
            }, error);
        };
        switch (kind) {
        case ScriptKind::Table:
            if (!readAll(m_tables, [](const CatalogReader &r) { return r.allTableCreateTexts(true); }))
                return false;
            {
                const TableCreateText t = m_tables[side].value(ref.id);
                text = t.text;
                ignoredColumns = t.ignoredCount;
            }
            return true;
        case ScriptKind::Relationship:
            if (!readAll(m_relationships, [](const CatalogReader &r) { return r.allRelationshipTexts(); }))
                return false;
            text = m_relationships[side].value(ref.id);
            return true;
        case ScriptKind::Constraint:
            if (!readAll(m_constraints, [](const CatalogReader &r) { return r.allConstraintTexts(); }))
                return false;
            {
                const ConstraintText c = m_constraints[side].value(ref.id);
                if (c.name.compare(ref.name, Qt::CaseInsensitive) == 0)
                    text = c.text;
            }
            return true;
        case ScriptKind::Module:
            if (!readAll(m_modules, [](const CatalogReader &r) { return r.allObjectTexts(); }))
                return false;
            text = m_modules[side].value(ref.id);
            return true;
        default:
            // A kind without a reader of the whole database is read object by object.
            return readOne(side, type, ref, text, ignoredColumns, error);
        }
    }

    /// Lets go of both sides' texts of `kind`.
    void releaseTexts(ScriptKind kind)
    {
        if (kind == ScriptKind::None)
            return;
        forget(kTextsOf + int(kind));
        for (int side = 0; side < 2; ++side) {
            switch (kind) {
            case ScriptKind::Table:
                m_tables[side] = {};
                break;
            case ScriptKind::Relationship:
                m_relationships[side] = {};
                break;
            case ScriptKind::Constraint:
                m_constraints[side] = {};
                break;
            case ScriptKind::Module:
                m_modules[side] = {};
                break;
            default:
                break;
            }
        }
    }

    // Made first and let go last: the reads of both threads stay silent throughout.
    SilenceDataErrors m_silence;
    CatalogReader m_reader[2];
    QVector<ObjectType> m_together;
    QHash<int, QVector<TwoStrRecord>> m_lists[2];
    /// The errors a side's list reads met, until they are told.
    QVector<std::pair<GuardedError, GuardedError>> m_listErrors[2];
    ScriptKind m_lastKind = ScriptKind::None;
    QHash<long, QString> m_schemaById[2];
    bool m_wholeDatabase = false;
    QHash<long, TableCreateText> m_tables[2];
    QHash<long, QString> m_relationships[2];
    QHash<long, ConstraintText> m_constraints[2];
    QHash<long, QString> m_modules[2];
    std::map<int, SideRead> m_reads[2];
    // Touched on the Target's thread only.
    std::optional<ServerSessionLease> m_targetLease;
    bool m_targetConnected = false;
    GuardedError m_targetOpenError;
    std::shared_future<void> m_targetOpened;
    // Last: let go first, once the jobs it still holds have run.
    JobThread m_target;
};

} // namespace

ChosenEntryLookup::ChosenEntryLookup(const QVector<CompareAllEntry> &entries)
{
    for (int i = 0; i < entries.size(); ++i) {
        const CompareAllEntry &e = entries.at(i);
        if (e.display.isEmpty())
            continue;
        const QString keys[3] = {e.display,
                                 e.ref.schema.isEmpty() ? QString() : e.ref.schema + QLatin1Char('.') + e.ref.name,
                                 e.ref.name};
        for (int k = 0; k < 3; ++k) {
            if (keys[k].isEmpty())
                continue;
            m_steps[k][keys[k]].append(i);
            m_steps[k + 3][keys[k].toLower()].append(i);
        }
        if (e.display == e.ref.name) {
            m_shownBare[0][e.ref.name].append(i);
            m_shownBare[1][e.ref.name.toLower()].append(i);
        }
        if (!e.ref.schema.isEmpty()) {
            const QString key = e.ref.schema + QChar(0) + e.ref.name;
            m_qualified[0][key].append(i);
            m_qualified[1][key.toLower()].append(i);
        }
    }
}

bool ChosenEntryLookup::bracketedParts(const QString &text, QStringList *parts)
{
    parts->clear();
    if (!text.contains(QLatin1Char('[')))
        return false;
    const qsizetype n = text.size();
    qsizetype k = 0;
    for (;;) {
        QString part;
        if (k < n && text.at(k) == u'[') {
            ++k;
            for (;;) {
                if (k >= n)
                    return false;   // never closed
                if (text.at(k) == u']') {
                    if (k + 1 < n && text.at(k + 1) == u']') {
                        part += QLatin1Char(']');
                        k += 2;
                        continue;
                    }
                    ++k;
                    break;
                }
                part += text.at(k++);
            }
        } else {
            while (k < n && text.at(k) != u'.' && text.at(k) != u'[' && text.at(k) != u']')
                part += text.at(k++);
        }
        if (part.isEmpty())
            return false;
        parts->append(part);
        if (k == n)
            return true;
        if (text.at(k) != u'.')
            return false;
        ++k;
    }
}

int ChosenEntryLookup::find(const QString &chosen) const
{
    if (chosen.isEmpty())
        return -1;
    auto alone = [](const QHash<QString, QVector<int>> &step, const QString &key) {
        const auto it = step.constFind(key);
        return it != step.constEnd() && it->size() == 1 ? it->first() : -1;
    };
    QStringList parts;
    if (bracketedParts(chosen, &parts)) {
        // A name the list shows with its brackets is that entry's; else the parts decide.
        if (const int i = alone(m_steps[0], chosen); i >= 0)
            return i;
        if (parts.size() == 1) {
            const QString name = parts.first();
            for (int folded = 0; folded < 2; ++folded) {
                const QString key = folded ? name.toLower() : name;
                for (const auto *step : {&m_shownBare[folded], &m_steps[folded ? 5 : 2]})
                    if (const int i = alone(*step, key); i >= 0)
                        return i;
            }
        } else if (parts.size() == 2) {
            const QString key = parts.at(0) + QChar(0) + parts.at(1);
            for (int folded = 0; folded < 2; ++folded)
                if (const int i = alone(m_qualified[folded], folded ? key.toLower() : key); i >= 0)
                    return i;
        }
        return -1;
    }
    const QString folded = chosen.toLower();
    for (int k = 0; k < 6; ++k)
        if (const int i = alone(m_steps[k], k < 3 ? chosen : folded); i >= 0)
            return i;
    return -1;
}

CompareAllPairs PairCompareAllEntries(const QVector<CompareAllEntry> &source, const QVector<CompareAllEntry> &target,
                                      bool bySchemaAlways, bool selective, const QStringList &sourceNames,
                                      const QStringList &targetNames)
{
    CompareAllPairs pairs;
    QVector<QString> srcKeys, tgtKeys;
    collationKeys(source, target, &srcKeys, &tgtKeys);
    const NameIndex srcIndex = indexByName(srcKeys);
    const NameIndex tgtIndex = indexByName(tgtKeys);
    pairs.sourcePartner.resize(source.size());
    pairs.sourceTakesPart.resize(source.size());
    pairs.targetPartner.resize(target.size());
    pairs.targetTakesPart.resize(target.size());
    for (int i = 0; i < source.size(); ++i)
        pairs.sourcePartner[i] = partnerOf(source.at(i), srcKeys.at(i), srcIndex, target, tgtIndex, bySchemaAlways);
    for (int j = 0; j < target.size(); ++j)
        pairs.targetPartner[j] = partnerOf(target.at(j), tgtKeys.at(j), tgtIndex, source, srcIndex, bySchemaAlways);

    // The entries chosen in each list: every entry outside a selective run, else those the
    // chosen names take.
    QVector<bool> sourceChosen(source.size(), !selective);
    QVector<bool> targetChosen(target.size(), !selective);
    if (selective) {
        const ChosenEntryLookup inSource(source);
        const ChosenEntryLookup inTarget(target);
        QSet<QString> seen;
        for (const QStringList *names : {&sourceNames, &targetNames})
            for (const QString &n : *names) {
                if (seen.contains(n))
                    continue;
                seen.insert(n);
                const int i = inSource.find(n);
                const int j = inTarget.find(n);
                if (i >= 0)
                    sourceChosen[i] = true;
                if (j >= 0)
                    targetChosen[j] = true;
                if (i < 0 && j < 0)
                    pairs.notFound.append(n);
            }
    }
    for (int i = 0; i < source.size(); ++i) {
        const int p = pairs.sourcePartner.at(i);
        // A name never takes part, even through its partner, when it is empty.
        pairs.sourceTakesPart[i] = !source.at(i).display.isEmpty() && (sourceChosen.at(i) || (p >= 0 && targetChosen.at(p)));
    }
    for (int j = 0; j < target.size(); ++j) {
        const int p = pairs.targetPartner.at(j);
        pairs.targetTakesPart[j] = !target.at(j).display.isEmpty() && (targetChosen.at(j) || (p >= 0 && sourceChosen.at(p)));
    }
    return pairs;
}

QVector<CompareAllEntry> CompareAllEntriesOf(const QVector<TwoStrRecord> &records,
                                             const QHash<long, QString> &schemaById)
{
    QVector<CompareAllEntry> entries;
    entries.reserve(records.size());
    for (const TwoStrRecord &r : records) {
        CompareAllEntry e;
        e.display = r.strName;
        e.ref = ObjectRefOf(r);
        if (e.ref.schema.isEmpty())
            e.ref.schema = schemaById.value(r.lngId);
        entries.append(e);
    }
    return entries;
}

bool ReadSchemasById(ServerInfo &server, const QString &dbName, QHash<long, QString> &schemaById,
                     QString &error, bool silent)
{
    const QString sql = ServerMajor(server) >= 9
                            ? QStringLiteral("SELECT [object_id], SCHEMA_NAME([schema_id]) FROM sys.objects")
                            : QStringLiteral("SELECT [id], USER_NAME([uid]) FROM sysobjects");
    ado::Recordset rs;
    if (!RunCatalogQuery(server, sql, rs, dbName, silent, nullptr, &error))
        return false;
    if (rs.isOpen()) {
        for (; !rs.eof(); rs.moveNext())
            schemaById.insert(FieldLong(rs, 0), rs.text(1));
        rs.close();
    }
    return true;
}

QString NotFoundBlock(const QStringList &names, const QString &plural, const QString &singular)
{
    if (names.isEmpty())
        return QString();
    QString block = QStringLiteral("List of ") + plural + QStringLiteral(" which could not be found:") + kCrLf;
    for (const QString &n : names)
        block += kTab + ReportName(n) + kCrLf;
    return block + countLine(long(names.size()), plural, singular) + kCrLf;
}

CompareAllOptions CompareAllOptions::fromSettings()
{
    CompareAllOptions o;
    o.ignoreComments = gblnIgnoreComments;
    o.ignoreWhitespace = gblnIgnoreWhitespace;
    o.caseSensitive = gblnCaseSensitive;
    o.ignoreColumnOrder = gblnIgnoreColSeq;
    o.analyzeConstraints = gblnAnalyzeConstraints;
    o.schemaFilterText = BuildSchemaFilteringString();
    return o;
}

bool IsExaminedTypeBox(int box, bool analyzeConstraints)
{
    const ObjectTypeRow *row = FindObjectTypeRowByEncIndex(box);
    return row && IsTypeShown(row->compareAll, analyzeConstraints, false);
}

bool AnyExaminedTypeTicked(const ObjTypeFlags &ticked, bool analyzeConstraints)
{
    for (int box = 0; box < kEncObjTypeCount; ++box)
        if (ticked[size_t(box)] && IsExaminedTypeBox(box, analyzeConstraints))
            return true;
    return false;
}

CompareAllStructureResult RunCompareAllStructure(const CompareAllStructureInput &input,
                                                 CompareAllCatalog &catalog,
                                                 RunProgress *progress)
{
    return Run(input, catalog, progress).go();
}

ComparisonResult CompareAllStructureOnPanes(RunProgress *progress, QString &encObjTypes,
                                            const QString &sourceDb, const QString &targetDb,
                                            const ObjTypeFlags &ticked, bool selective,
                                            const QStringList &sourceNames, const QStringList &targetNames,
                                            bool details)
{
    ComparisonResult result;
    result.failed = true;
    encObjTypes.clear();
    const CatalogReader readers[2] = {SideReader(Source, sourceDb), SideReader(Target, targetDb)};
    // The catalog opens the Target's session on a thread of its own meanwhile; should that
    // fail, its error is told here.
    ServerCatalog catalog(sourceDb, targetDb);
    for (const Side side : {Source, Target}) {
        GuardedError openError;
        const bool connected = side == Source ? readers[side].canConnect() : catalog.targetConnected(&openError);
        if (!connected && side == Target)
            ReportConnectionOpenError(openError);
        if (!connected) {
            MessageService::show(QStringLiteral("Cannot connect to %1 database - aborting.").arg(sideWord(side)),
                                 QString(), MsgIcon::Exclamation);
            if (progress)
                progress->runEnded();
            return result;
        }
    }
    // One session per side for the whole run (the catalog's thread holds the Target's).
    const ServerSessionLease sourceSession = readers[Source].holdSession();
    CompareAllStructureInput in;
    in.sourceServer = readers[Source].serverName();
    in.targetServer = readers[Target].serverName();
    in.sourceDb = sourceDb;
    in.targetDb = targetDb;
    in.sourceMajor = readers[Source].serverMajor();
    in.targetMajor = readers[Target].serverMajor();
    in.sourceVersion = readers[Source].server().strVersion;
    in.targetVersion = readers[Target].server().strVersion;
    in.ticked = ticked;
    in.selective = selective;
    in.sourceNames = sourceNames;
    in.targetNames = targetNames;
    in.details = details;
    in.options = CompareAllOptions::fromSettings();
    // A run over every object, or over many chosen ones, reads each type's scripts at once;
    // a run over a few chosen objects reads just those.
    catalog.readWholeDatabase(!selective || sourceNames.size() + targetNames.size() > 50);
    QVector<ObjectType> types;
    for (int box = 0; box < kEncObjTypeCount; ++box)
        if (ticked[size_t(box)] && IsExaminedTypeBox(box, in.options.analyzeConstraints))
            types.append(ObjTypeOfEncIndex(box));
    catalog.listTogether(types);
    const CompareAllStructureResult r = RunCompareAllStructure(in, catalog, progress);
    if (!r.finished)
        return result;
    result.failed = false;
    result.reportText = r.report;
    encObjTypes = r.encObjTypes;
    // The report stands; an unattended run still ends as failed.
    if (r.notFound > 0)
        MarkRunFailedWhenUnattended();
    return result;
}

QString GetObjectCountSentence(const QString &side, const QString &plural, long count)
{
    if (count == 0)
        return QStringLiteral("There are no ") + plural + QStringLiteral(" in ") + side + QStringLiteral(" database.");
    if (count == 1)
        return QStringLiteral("There is 1 ") + plural.chopped(1) + QStringLiteral(" in ") + side + QStringLiteral(" database.");
    return QStringLiteral("There are ") + QString::number(count) + QLatin1Char(' ') + plural + QStringLiteral(" in ")
           + side + QStringLiteral(" database.");
}

QString GetObjectCountsText(const QString &plural, long sourceCount, long targetCount)
{
    return GetObjectCountSentence(QStringLiteral("Source"), plural, sourceCount) + kCrLf
           + GetObjectCountSentence(QStringLiteral("Target"), plural, targetCount);
}

bool AreLinesEqual_IgnoreTrailingComma(const QString &line1, const QString &line2)
{
    if (line1 == line2)
        return true;
    auto strip = [](QString s) {
        if (s.endsWith(QLatin1Char(',')))
            s.chop(1);
        return s.trimmed();
    };
    return strip(line1) == strip(line2);
}

QString ListLineDifferences(const QString &sourceScript, const QString &targetScript, bool caseSensitive,
                            bool ignoreWhitespace)
{
    if (sourceScript == targetScript)
        return QString();
    const QStringList src = SplitScriptLines(sourceScript);
    const QStringList tgt = SplitScriptLines(targetScript);
    LineDiffOptions options;
    options.caseSensitive = caseSensitive;
    options.ignoreWhitespace = ignoreWhitespace;
    // Every type, tables included, under the line rule of procedures: lines are equal when
    // the whole-text test would call them equal.
    const LineStatuses st = ComputeLineStatuses(src, tgt, otProcedure, options);
    auto fold = [&](const QString &line) {
        QString f = caseSensitive ? line : line.toUpper();
        if (ignoreWhitespace)
            f = ReplaceNonPrintableChars(f, QStringLiteral(" "));
        return f;
    };
    QStringList changedS, changedT;
    for (int i = 0; i < src.size(); ++i)
        if (st.source.value(i) == kLineChanged)
            changedS << src.at(i);
    for (int j = 0; j < tgt.size(); ++j)
        if (st.target.value(j) == kLineChanged)
            changedT << tgt.at(j);
    // Changed lines pair in order; a pair equal apart from a trailing comma is left out.
    QSet<int> skipS, skipT;
    for (int k = 0; k < qMin(changedS.size(), changedT.size()); ++k)
        if (AreLinesEqual_IgnoreTrailingComma(fold(changedS.at(k)), fold(changedT.at(k)))) {
            skipS.insert(k);
            skipT.insert(k);
        }
    QString sourcePart, targetPart;
    int k = 0;
    for (int i = 0; i < src.size(); ++i) {
        const long s = st.source.value(i);
        if (s == kLineChanged) {
            if (!skipS.contains(k))
                sourcePart += fold(src.at(i)) + kCrLf;
            ++k;
        } else if (s == kLineDeleted) {
            sourcePart += src.at(i) + kCrLf;
        }
    }
    k = 0;
    for (int j = 0; j < tgt.size(); ++j) {
        const long s = st.target.value(j);
        if (s == kLineChanged) {
            if (!skipT.contains(k))
                targetPart += fold(tgt.at(j)) + kCrLf;
            ++k;
        } else if (s == kLineInserted) {
            targetPart += tgt.at(j) + kCrLf;
        }
    }
    QString result;
    if (!sourcePart.isEmpty())
        result += QStringLiteral("Differences in Source:") + kCrLf + sourcePart;
    if (!sourcePart.isEmpty() && !targetPart.isEmpty())
        result += kCrLf;
    if (!targetPart.isEmpty())
        result += QStringLiteral("Differences in Target:") + kCrLf + targetPart;
    return result;
}
