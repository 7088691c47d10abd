// Compare-all of structure over two databases of N objects each (default 5,000: 1,000
// tables with their primary keys, 1,500 procedures, 1,000 functions, 1,000 views, 300
// triggers and 200 relationships; other counts keep these shares) on the built-in local
// server, a few percent of them differing or present on one side only. Prints the time of
// the whole run (every type, constraints included; the databases are built beforehand and
// not timed) and of each type, and the processor time (user and system) of the whole run
// with its ratio to the elapsed time.
//
// It also measures a floor on the same databases in the same run: both catalogs dumped to
// text and diffed, the least any structure comparison must do. The floor opens each
// database's file read-only with plain SQLite (found through master's list of databases),
// reads its objects (names, schemas, kinds, module texts), the tables' columns (name,
// type, length, precision, scale, nullability, identity, collation, default), their keys
// (index name and key columns) and the foreign keys (columns and referenced table), builds
// one text per object keyed by kind and schema-qualified name, sorts each side's keys and
// merges the two lists, comparing the texts of the objects both sides have. Compare-all and
// the floor run in three rounds, each compare-all followed at once by its floor; each round's
// ratio is printed (compare_all_vs_floor_<n>_pair_<k>) and
//   compare_all_vs_floor_<n> = the median of the rounds' ratios (compare-all / floor)
// with <n> the count as 1k, 5k, 20k (or the plain number when not whole thousands). The
// three compare-alls run in one process, so the second and third find the sessions, parsed
// schemas and memos of the first still open. A user's first compare-all is measured apart:
// one more run in each round right after its floor, each in a new process of its own (this
// program started again with "--first" on the same instance); each round's ratio is printed
// (compare_all_first_vs_floor_<n>_pair_<k>) and
//   compare_all_first_vs_floor_<n> = the median of the rounds' ratios (first / floor)
// Each run's own times follow (compare_all_s_calls, floor_s_calls; the first compare-alls'
// are on the compare_all_first_new_process_s line).
// Each first compare-all's process sets up its heap as the program does at its start
// (PrepareProcessHeap); this process, where the floor runs, does not.
// Usage: bench_compareall [objects]
//
// Everything is made under a temporary folder, which is removed at the end. With
// QVN_BENCH_KEEP set to a folder, the instance is made there instead and kept, and a later
// run with the same folder (and count) reuses it: for profiling the comparison alone.

#include "core/CancelFlags.h"
#include "core/Main.h"
#include "core/ProcessHeap.h"
#include "core/ServerInfo.h"
#include "core/Settings.h"
#include "platform/localserver/LocalServer.h"
#include "structure/CompareAllStructure.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <sys/resource.h>
#include <vector>

namespace {

const QString kInstance = QStringLiteral("QvnBenchCompareAll");

/// How many objects of each kind a database of `total` objects has.
struct Mix {
    int tables, relationships, procedures, functions, views, triggers, extras;
    explicit Mix(int total)
        : tables(total / 5), relationships(total / 25), procedures(total * 3 / 10), functions(total / 5),
          views(total / 5), triggers(total * 3 / 50), extras(std::max(1, total / 250))
    {
    }
};

/// One side's script. The Target changes every 33rd object, drops every 50th and adds a
/// few of its own.
QString database(const QString &name, bool target, const Mix &mix)
{
    QString s = QStringLiteral("CREATE DATABASE %1\nGO\nUSE %1\nGO\n").arg(name);
    auto changed = [target](int i) { return target && i % 33 == 7; };
    auto dropped = [target](int i) { return target && i % 50 == 11; };
    for (int i = 0; i < mix.tables; ++i) {
        if (dropped(i))
            continue;
        s += QStringLiteral("CREATE TABLE dbo.T%1 (Id int NOT NULL CONSTRAINT pk_T%1 PRIMARY KEY CLUSTERED, "
                            "Name nvarchar(%2) NOT NULL, Ref int NULL, Created datetime NULL)\nGO\n")
                 .arg(i)
                 .arg(changed(i) ? 80 : 50);
    }
    for (int i = 0; i < mix.relationships; ++i) {
        const int child = 2 * i + 1, parent = 2 * i;
        if (dropped(child) || dropped(parent))
            continue;
        s += QStringLiteral("ALTER TABLE dbo.T%1 ADD CONSTRAINT FK_T%1_T%2 FOREIGN KEY (Ref) REFERENCES dbo.T%2 (Id)\nGO\n")
                 .arg(child)
                 .arg(parent);
    }
    for (int i = 0; i < mix.procedures; ++i) {
        if (dropped(i))
            continue;
        s += QStringLiteral("CREATE PROCEDURE dbo.usp_P%1 @Id int AS\nBEGIN\n    SELECT Id, Name\n    FROM dbo.T%2\n"
                            "    WHERE Id = @Id%3\nEND\nGO\n")
                 .arg(i)
                 .arg(i % mix.tables)
                 .arg(changed(i) ? QStringLiteral(" AND Name <> N''") : QString());
    }
    for (int i = 0; i < mix.functions; ++i) {
        if (dropped(i))
            continue;
        s += QStringLiteral("CREATE FUNCTION dbo.fn_F%1 (@x int) RETURNS int AS\nBEGIN\n    RETURN @x * %2\nEND\nGO\n")
                 .arg(i)
                 .arg(changed(i) ? 3 : 2);
    }
    for (int i = 0; i < mix.views; ++i) {
        if (dropped(i % mix.tables))
            continue;
        s += QStringLiteral("CREATE VIEW dbo.v_V%1 AS\nSELECT Id, Name%2\nFROM dbo.T%3\nGO\n")
                 .arg(i)
                 .arg(changed(i) ? QStringLiteral(", Created") : QString())
                 .arg(i % mix.tables);
    }
    for (int i = 0; i < mix.triggers; ++i) {
        if (dropped(i))
            continue;
        s += QStringLiteral("CREATE TRIGGER dbo.trg_T%1 ON dbo.T%1 FOR DELETE AS\nSELECT %2\nGO\n")
                 .arg(i)
                 .arg(changed(i) ? 2 : 1);
    }
    if (target)
        for (int i = 0; i < mix.extras; ++i)
            s += QStringLiteral("CREATE PROCEDURE dbo.usp_Extra%1 AS SELECT %1\nGO\n").arg(i);
    return s;
}

// --- the floor: both catalogs dumped to text and diffed ------------------------------------

/// One object of a dump: its kind and schema-qualified name (lower case), and its text.
struct DumpItem {
    QByteArray key;
    QByteArray text;
};

QByteArray columnText(sqlite3_stmt *s, int col)
{
    const unsigned char *t = sqlite3_column_text(s, col);
    return t ? QByteArray(reinterpret_cast<const char *>(t), sqlite3_column_bytes(s, col)) : QByteArray("NULL");
}

/// Runs `sql` on `db`, handing each row to `row`; false when it fails.
template <typename Row>
bool eachRow(sqlite3 *db, const char *sql, Row &&row)
{
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "floor query failed: %s\n", sqlite3_errmsg(db));
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW)
        row(s);
    sqlite3_finalize(s);
    return rc == SQLITE_DONE;
}

/// The file of database `name` of the instance in `folder`, from master's list.
QByteArray databaseFile(const QString &folder, const QString &name)
{
    sqlite3 *m = nullptr;
    QByteArray path;
    if (sqlite3_open_v2(QFile::encodeName(folder + QStringLiteral("/master.mdf")).constData(), &m, SQLITE_OPEN_READONLY,
                        nullptr)
        == SQLITE_OK)
        eachRow(m, "SELECT name, filename FROM qvn_databases", [&](sqlite3_stmt *s) {
            if (QString::fromUtf8(columnText(s, 0)).compare(name, Qt::CaseInsensitive) == 0)
                path = columnText(s, 1);
        });
    sqlite3_close(m);
    return path;
}

/// Every user object of one database file as text, sorted by key.
bool dumpCatalog(const QByteArray &file, std::vector<DumpItem> &items)
{
    items.clear();
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    QHash<qint64, QByteArray> schemas, names;
    QHash<qint64, size_t> at;   // object id -> its item
    QHash<qint64, QHash<qint64, QByteArray>> columnNames;
    bool ok = eachRow(db, "SELECT schema_id, name FROM qvn_schema",
                      [&](sqlite3_stmt *s) { schemas.insert(sqlite3_column_int64(s, 0), columnText(s, 1).toLower()); });
    ok = ok && eachRow(db, "SELECT id, schema_id, name, xtype, definition FROM qvn_obj WHERE is_ms_shipped = 0", [&](sqlite3_stmt *s) {
        const qint64 id = sqlite3_column_int64(s, 0);
        const QByteArray name = schemas.value(sqlite3_column_int64(s, 1)) + '.' + columnText(s, 2).toLower();
        names.insert(id, name);
        at.insert(id, items.size());
        items.push_back({columnText(s, 3).trimmed() + ' ' + name, sqlite3_column_type(s, 4) == SQLITE_NULL ? QByteArray() : columnText(s, 4)});
    });
    ok = ok && eachRow(db, "SELECT obj_id, colid, name, type_name, length, xprec, xscale, isnullable, is_identity, collation, default_id "
                           "FROM qvn_col ORDER BY obj_id, colid", [&](sqlite3_stmt *s) {
        const qint64 id = sqlite3_column_int64(s, 0);
        const auto it = at.constFind(id);
        if (it == at.constEnd())
            return;
        columnNames[id].insert(sqlite3_column_int64(s, 1), columnText(s, 2));
        QByteArray &t = items[*it].text;
        for (int c = 2; c <= 10; ++c)
            t += columnText(s, c) + (c == 10 ? '\n' : ' ');
    });
    ok = ok && eachRow(db, "SELECT i.obj_id, i.name, i.is_primary_key, i.status, k.colid, k.is_descending FROM qvn_idx i "
                           "JOIN qvn_idxkey k ON k.obj_id = i.obj_id AND k.indid = i.indid ORDER BY i.obj_id, i.indid, k.keyno",
                       [&](sqlite3_stmt *s) {
        const qint64 id = sqlite3_column_int64(s, 0);
        const auto it = at.constFind(id);
        if (it == at.constEnd())
            return;
        items[*it].text += "key " + columnText(s, 1) + ' ' + columnText(s, 2) + ' ' + columnText(s, 3) + ' '
            + columnNames.value(id).value(sqlite3_column_int64(s, 4)) + ' ' + columnText(s, 5) + '\n';
    });
    ok = ok && eachRow(db, "SELECT f.constid, f.fkeyid, f.rkeyid, f.delete_action, f.update_action, c.fcolid, c.rcolid "
                           "FROM qvn_fk f JOIN qvn_fkcol c ON c.constid = f.constid ORDER BY f.constid, c.keyno",
                       [&](sqlite3_stmt *s) {
        const auto it = at.constFind(sqlite3_column_int64(s, 0));
        if (it == at.constEnd())
            return;
        const qint64 from = sqlite3_column_int64(s, 1), to = sqlite3_column_int64(s, 2);
        items[*it].text += names.value(from) + '(' + columnNames.value(from).value(sqlite3_column_int64(s, 5)) + ") -> "
            + names.value(to) + '(' + columnNames.value(to).value(sqlite3_column_int64(s, 6)) + ") " + columnText(s, 3) + ' '
            + columnText(s, 4) + '\n';
    });
    sqlite3_close(db);
    std::sort(items.begin(), items.end(), [](const DumpItem &a, const DumpItem &b) { return a.key < b.key; });
    return ok;
}

/// What the floor found: objects on one side only and objects whose texts differ.
struct FloorDiff {
    int onlyFirst = 0, onlySecond = 0, differ = 0, same = 0;
};

/// Dumps both databases and merges the two sorted lists.
bool floorRun(const QByteArray &first, const QByteArray &second, FloorDiff *diff)
{
    std::vector<DumpItem> a, b;
    if (!dumpCatalog(first, a) || !dumpCatalog(second, b))
        return false;
    *diff = FloorDiff();
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        if (j == b.size() || (i < a.size() && a[i].key < b[j].key)) {
            ++diff->onlyFirst;
            ++i;
        } else if (i == a.size() || b[j].key < a[i].key) {
            ++diff->onlySecond;
            ++j;
        } else {
            ++(a[i].text == b[j].text ? diff->same : diff->differ);
            ++i;
            ++j;
        }
    }
    return true;
}

double median3(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

/// Processor time (user and system) of this process so far, in seconds.
double ownCpu()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

class Timing : public CompareAllProgress
{
public:
    QElapsedTimer clock;
    QString type;
    qint64 typeStart = 0;
    bool quiet = false;   ///< the per-type lines are printed for the first run only
    void typeLine(int, const QString &caption) override
    {
        if (quiet)
            return;
        if (caption.endsWith(QStringLiteral(" Finished"))) {
            std::printf("compare_%s_s=%.3f\n", qPrintable(type), double(clock.nsecsElapsed() - typeStart) / 1e9);
            return;
        }
        type = caption.mid(10).chopped(3);   // "Comparing procedures..."
        typeStart = clock.nsecsElapsed();
    }
};

/// Both panes on the benchmark's instance.
void setSides(const QString &server)
{
    for (int side = 0; side < 2; ++side) {
        gudtServ[size_t(side)].strName = server;
        gudtServ[size_t(side)].blnLocalDb = true;
        gudtServ[size_t(side)].strVersion = QStringLiteral("15.0.2000.5");
        gudtServ[size_t(side)].lngNumVersion = 15;
    }
    gblnAnalyzeConstraints = true;
}

/// One compare-all of every type; its time in seconds, -1 when it failed or found no
/// differing procedure.
double compareAll(Timing *timing, ComparisonResult *r)
{
    ObjTypeFlags all{};
    for (int i = 0; i < 7; ++i)
        all[size_t(i)] = true;
    timing->clock.start();
    QString enc;
    *r = CompareAllStructureOnPanes(timing, enc, QStringLiteral("BenchA"), QStringLiteral("BenchB"), all, false, {}, {}, false);
    const double seconds = double(timing->clock.nsecsElapsed()) / 1e9;
    if (r->failed || !r->reportText.contains(QStringLiteral("List of procedures which differ:"))) {
        std::fprintf(stderr, "the comparison failed or found no differing procedure\n");
        return -1;
    }
    return seconds;
}

/// A first compare-all: this program started again with "--first", in a process of its own
/// on the instance already made (the environment names its folders), so that no session,
/// parsed schema or memo of an earlier run is open. Its time in seconds, -1 on a failure.
double firstRunInNewProcess()
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--first")});
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    bool ok = false;
    const double seconds = p.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? seconds : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    // A user's first compare-all runs in a process set up as the program sets itself up at
    // its start; the floor's process and the compare-alls beside it stay as they were.
    const bool firstRun = argc == 2 && QByteArray(argv[1]) == "--first";
    if (firstRun)
        PrepareProcessHeap();
    QCoreApplication app(argc, argv);
    const QString server = QStringLiteral("(localdb)\\") + kInstance;
    if (firstRun) {
        SetFilePaths();
        setSides(server);
        Timing timing;
        timing.quiet = true;
        ComparisonResult r;
        const double seconds = compareAll(&timing, &r);
        if (seconds < 0)
            return 1;
        std::printf("%.3f\n", seconds);
        return 0;
    }
    const int objects = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5000;
    if (objects < 250) {
        std::fprintf(stderr, "usage: bench_compareall [objects, at least 250]\n");
        return 2;
    }
    const QString label = objects % 1000 == 0 ? QString::number(objects / 1000) + u'k' : QString::number(objects);
    const Mix mix(objects);
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 1;
    const QString kept = qEnvironmentVariable("QVN_BENCH_KEEP");
    const QString home = kept.isEmpty() ? tmp.path() : kept;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/config")));
    qputenv("HOME", QFile::encodeName(home));
    SetFilePaths();

    localserver::SqlError err;
    QElapsedTimer build;
    build.start();
    const bool reused = !kept.isEmpty() && localserver::Instances::exists(kInstance);
    if (!reused
        && (!localserver::Instances::create(kInstance, localserver::VersionProfile::Current, &err)
            || !localserver::Instances::runScript(server, QString(), database(QStringLiteral("BenchA"), false, mix), &err)
        || !localserver::Instances::runScript(server, QString(), database(QStringLiteral("BenchB"), true, mix), &err))) {
        std::fprintf(stderr, "set-up failed: %s (line %ld)\n", qPrintable(err.message), long(err.line));
        return 1;
    }
    std::printf("build_databases_s=%.3f\n", double(build.nsecsElapsed()) / 1e9);

    setSides(server);

    // Three rounds, each a compare-all in this process, the floor, and a user's first
    // compare-all in a new process, one right after the other, so that each ratio compares
    // runs that met the machine in the same state.
    const QString folder = localserver::Instances::folder(kInstance);
    const QByteArray fileA = databaseFile(folder, QStringLiteral("BenchA"));
    const QByteArray fileB = databaseFile(folder, QStringLiteral("BenchB"));
    std::vector<double> runs, firsts, floors, ratios, firstRatios;
    double cpu = 0;
    ComparisonResult r;
    FloorDiff diff;
    for (int run = 0; run < 3; ++run) {
        Timing timing;
        timing.quiet = run > 0;
        const double cpuBefore = ownCpu();
        const double seconds = compareAll(&timing, &r);
        if (seconds < 0)
            return 1;
        runs.push_back(seconds);
        if (run == 0)
            cpu = ownCpu() - cpuBefore;
        QElapsedTimer clock;
        clock.start();
        if (!floorRun(fileA, fileB, &diff)) {
            std::fprintf(stderr, "the catalog dump failed\n");
            return 1;
        }
        floors.push_back(double(clock.nsecsElapsed()) / 1e9);
        firsts.push_back(firstRunInNewProcess());
        if (firsts.back() < 0) {
            std::fprintf(stderr, "the first compare-all in a new process failed\n");
            return 1;
        }
        ratios.push_back(runs.back() / floors.back());
        firstRatios.push_back(firsts.back() / floors.back());
        std::printf("compare_all_vs_floor_%s_pair_%d=%.2f\n", qPrintable(label), run + 1, ratios.back());
        std::printf("compare_all_first_vs_floor_%s_pair_%d=%.2f\n", qPrintable(label), run + 1, firstRatios.back());
        std::fflush(stdout);
    }
    const double total = median3(runs);
    const double first = median3(firsts);
    const double floor = median3(floors);

    std::printf("compare_all_first_s=%.3f\n", runs[0]);
    std::printf("compare_all_s=%.3f\n", total);
    // Processor time of the first run, which a busy machine disturbs less than the clock.
    std::printf("compare_all_cpu_s=%.3f\n", cpu);
    std::printf("compare_all_cpu_ratio=%.2f\n", cpu / runs[0]);
    std::printf("report_kb=%.1f\n", double(r.reportText.size()) / 1024.0);
    std::printf("floor_s=%.3f\n", floor);
    std::printf("floor_objects_same=%d differ=%d only_source=%d only_target=%d\n", diff.same, diff.differ, diff.onlyFirst,
                diff.onlySecond);
    std::printf("compare_all_vs_floor_%s=%.2f\n", qPrintable(label), median3(ratios));
    std::printf("compare_all_first_new_process_s=%.3f (%.3f, %.3f, %.3f)\n", first, firsts[0], firsts[1], firsts[2]);
    std::printf("compare_all_first_vs_floor_%s=%.2f\n", qPrintable(label), median3(firstRatios));
    // Each run's own figures, in the order they ran.
    std::printf("compare_all_s_calls=%.3f,%.3f,%.3f\n", runs[0], runs[1], runs[2]);
    std::printf("floor_s_calls=%.3f,%.3f,%.3f\n", floors[0], floors[1], floors[2]);
    return 0;
}
