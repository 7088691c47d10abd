// Measures the table data comparison on the local server: two tables of 1,000,000 rows x 10
// columns, 1% of the rows differing in one column, the Target stored in reverse key order,
// and a pair of 4,000,000 rows built the same way.
// Each measurement runs in a process of its own (the program starts itself again):
//   read    - both 1M tables read through GetAdoRS, every value fetched (the baseline);
//   key     - the comparison by key (column k), differing records shown (grid cap 500), at
//             1,000,000 and 4,000,000 rows;
//   rbr     - the record-by-record comparison of the same tables, at 100,000 and 1,000,000 rows.
// Prints load_1m (the 1-minute load average at the start), read_s, read_cpu_s, key_s,
// key_ratio_to_read, key_cpu_s, key_cpu_ratio_to_read (processor time of the comparison's
// process against that of the reading's), key_peak_rss_mb, key_tmp_mb (the most the
// comparison's temporary files held at once, as the program counts them: they are unlinked,
// so nothing outside sees them), then the same at 4M (load_1m_4m at their start, key_s_4m,
// key_cpu_s_4m, key_peak_rss_mb_4m, key_tmp_mb_4m), rbr_s_100k, rbr_s_1m,
// rbr_peak_rss_mb_100k and rbr_peak_rss_mb_1m. Times named _s are those of the measured
// work, taken in its process; peaks are the peak resident set size of that process
// (VmHWM); processor times (_cpu_s) are those of the whole process, user + system of every
// thread, as wait4 gives them for the ended child. With the argument "key" only the reading
// and the comparisons by key are measured.
// The reading and the comparisons by key at 1M and 4M run three rounds each, each with its
// peers on the same rows; the medians are printed:
//   decode  - SQLite itself stepping through both stored tables of the database's file and
//             fetching every column (sqlite3_column_* by the value's type), no conversion,
//             on a connection without SQLite's own locking as the local server's are;
//   sqldiff - the sqldiff tool computing the keyed difference (--primarykey) of two files
//             holding the same rows as the stored tables in SQLite's cheapest keyed layout:
//             k an INTEGER PRIMARY KEY, the rows in key order (sqldiff compares tables of
//             one name in two files, so the rows are copied once, outside any timing, under
//             $QVN_BENCH_HOME).
// Prints read_vs_sqlite_decode (read_s against decode_s), key_vs_sqldiff and
// key_cpu_vs_sqldiff (wall and processor time of the comparison's whole process at 1M
// against those of sqldiff's), key_vs_sqldiff_4m and key_cpu_vs_sqldiff_4m (the same at 4M),
// each the median of the rounds' own ratios, with decode_s, sqldiff_s, sqldiff_cpu_s,
// sqldiff_s_4m and sqldiff_cpu_s_4m, and each round's own figures (the _calls lines). In
// each round the program's call and its peer's run one right after the other, so that both
// meet the machine in the same state; each round's ratio has a line of its own
// (<name>_pair_<k>, e.g. key_cpu_vs_sqldiff_pair_1).
// The tables are built once under $QVN_BENCH_HOME (default qvn_bench_datacompare in the
// program's writable temporary folder).

#include "catalog/DataAccess.h"
#include "core/MessageService.h"
#include "core/Settings.h"
#include "core/TempFolder.h"
#include "platform/localserver/LocalServer.h"
#include "tabledata/DataCompareEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const QString kInstance = QStringLiteral("BenchDC");
const QString kDb = QStringLiteral("bench");

ServerInfo server()
{
    ServerInfo s;
    s.strName = QStringLiteral("(localdb)\\") + kInstance;
    s.blnLocalDb = true;
    s.strVersion = QStringLiteral("15.0.2000.5");
    s.lngNumVersion = 15;
    return s;
}

double peakRssMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

double loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(0).toDouble() : -1;
}

bool run(const QString &sql)
{
    localserver::SqlError err;
    QStringList out;
    if (localserver::Instances::runScript(QStringLiteral("(localdb)\\") + kInstance, kDb, sql, &err, &out))
        return true;
    std::fprintf(stderr, "setup failed: %s\n%s\n", qPrintable(err.message), qPrintable(sql.left(300)));
    return false;
}

const char *kColumns = "k int, c1 int, c2 int, c3 int, c4 varchar(20), c5 varchar(20), c6 float, c7 datetime, c8 decimal(12,2), c9 varchar(40)";

/// Rows 1..n of the Source, built by doubling; the Target is the same rows in reverse key
/// order with every hundredth row changed.
bool build(const QString &src, const QString &tgt, qint64 n)
{
    if (!run(QStringLiteral("CREATE TABLE %1 (%2)").arg(src, QLatin1String(kColumns)))
        || !run(QStringLiteral("CREATE TABLE %1 (%2)").arg(tgt, QLatin1String(kColumns))))
        return false;
    if (!run(QStringLiteral("INSERT INTO %1 VALUES (1, 7, 13, 1, 'v1', 'w1', 0.5, '2024-01-01 10:00:00.123', 1.25, 'some text of a row 1')").arg(src)))
        return false;
    for (qint64 have = 1; have < n; have *= 2) {
        if (!run(QStringLiteral("INSERT INTO %1 SELECT k + %2, (k + %2) * 7 %% 1000, (k + %2) %% 13, k + %2, 'v' + CAST(k + %2 AS varchar(12)), "
                                "'w' + CAST((k + %2) %% 977 AS varchar(12)), (k + %2) / 3.0, DATEADD(second, k + %2, '2024-01-01 10:00:00.123'), "
                                "(k + %2) / 4.0, 'some text of a row ' + CAST(k + %2 AS varchar(12)) FROM %1 WHERE k + %2 <= %3")
                     .arg(src)
                     .arg(have)
                     .arg(n)
                     .replace(QStringLiteral("%%"), QStringLiteral("%"))))
            return false;
    }
    return run(QStringLiteral("INSERT INTO %1 SELECT * FROM %2 ORDER BY k DESC").arg(tgt, src))
           && run(QStringLiteral("UPDATE %1 SET c3 = c3 + 1 WHERE k % 100 = 0").arg(tgt));
}

/// Whether the pair of `suffix` holds its rows (the Target counted last, as it is built last).
bool pairReady(const QString &suffix, qint64 n)
{
    ServerInfo s = server();
    ado::Recordset rs;
    gblnNoErrorMessages = true;
    const bool ok = GetAdoRS(s, ado::adCmdText, QStringLiteral("SELECT COUNT_BIG(*) FROM t_") + suffix, rs, kDb) != -1 && !rs.eof()
                    && rs.value(0).toLongLong() == n;
    gblnNoErrorMessages = false;
    return ok;
}

/// Builds a pair that is missing; a pair left half built stops the run.
bool ensurePair(const QString &suffix, qint64 n)
{
    if (pairReady(suffix, n))
        return true;
    ServerInfo s = server();
    ado::Recordset rs;
    gblnNoErrorMessages = true;
    const bool begun = GetAdoRS(s, ado::adCmdText, QStringLiteral("SELECT TOP 0 * FROM s_") + suffix, rs, kDb) != -1;
    gblnNoErrorMessages = false;
    if (begun) {
        std::fprintf(stderr, "the bench pair %s is incomplete; remove %s and run again\n", qPrintable(suffix),
                     qPrintable(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)));
        return false;
    }
    std::fprintf(stderr, "building the %s pair...\n", qPrintable(suffix));
    return build(QStringLiteral("s_") + suffix, QStringLiteral("t_") + suffix, n);
}

bool ensureTables()
{
    localserver::SqlError err;
    if (!localserver::Instances::exists(kInstance)) {
        if (!localserver::Instances::create(kInstance, localserver::VersionProfile::Current, &err))
            return false;
        localserver::SqlError e2;
        QStringList out;
        if (!localserver::Instances::runScript(QStringLiteral("(localdb)\\") + kInstance, QString(),
                                               QStringLiteral("CREATE DATABASE ") + kDb, &e2, &out))
            return false;
    }
    return ensurePair(QStringLiteral("100k"), 100000) && ensurePair(QStringLiteral("1m"), 1000000)
           && ensurePair(QStringLiteral("4m"), 4000000);
}

DataCompareParams params(const QString &src, const QString &tgt, long method, qint64 rows)
{
    DataCompareParams p;
    p.source.server = p.target.server = server();
    p.source.database = p.target.database = kDb;
    p.source.table = src;
    p.target.table = tgt;
    p.source.qualifiedName = QStringLiteral("[dbo].[") + src + QLatin1Char(']');
    p.target.qualifiedName = QStringLiteral("[dbo].[") + tgt + QLatin1Char(']');
    p.source.count = p.target.count = rows;
    p.method = method;
    p.source.keys = p.target.keys = {QStringLiteral("k"), QString(), QString()};
    p.maxRows = 500;
    p.showDiffRecords = true;
    return p;
}

/// The database's file, read from the instance's master.
QString databaseFile()
{
    const QString master = localserver::Instances::folder(kInstance) + QStringLiteral("/master.mdf");
    sqlite3 *db = nullptr;
    QString file;
    if (sqlite3_open_v2(master.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT filename FROM qvn_databases WHERE lower(name) = ?1", -1, &s, nullptr) == SQLITE_OK) {
            const QByteArray n = kDb.toLower().toUtf8();
            sqlite3_bind_text(s, 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(s) == SQLITE_ROW)
                file = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        }
        sqlite3_finalize(s);
    }
    sqlite3_close_v2(db);
    return file;
}

/// The name of the SQLite table that stores `table`.
QString storedTable(const QString &table)
{
    ServerInfo s = server();
    ado::Recordset rs;
    if (GetAdoRS(s, ado::adCmdText, QStringLiteral("SELECT OBJECT_ID('%1')").arg(table), rs, kDb) == -1 || rs.eof()
        || rs.value(0).isNull())
        return QString();
    return QStringLiteral("t_") + rs.value(0).toString();
}

bool execOn(sqlite3 *db, const QString &sql)
{
    char *msg = nullptr;
    const bool ok = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &msg) == SQLITE_OK;
    if (!ok)
        std::fprintf(stderr, "peer setup failed: %s\n", msg ? msg : "");
    sqlite3_free(msg);
    return ok;
}

QString peerFile(const QString &table)
{
    return QString::fromLocal8Bit(qgetenv("QVN_BENCH_HOME")) + QStringLiteral("/peer-keyed/") + table + QStringLiteral(".db");
}

/// A file of sqldiff's holding the rows of `table` as table d in SQLite's cheapest keyed
/// layout: k an INTEGER PRIMARY KEY (the rowid itself), the rows stored in key order; made once.
bool ensurePeerFile(const QString &table)
{
    const QString path = peerFile(table);
    if (QFile::exists(path))
        return true;
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString stored = storedTable(table), file = databaseFile();
    if (stored.isEmpty() || file.isEmpty())
        return false;
    const QString building = path + QStringLiteral(".part");
    QFile::remove(building);
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(building.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
    QString attach = file;
    attach.replace(QLatin1Char('\''), QStringLiteral("''"));
    ok = ok && execOn(db, QStringLiteral("ATTACH DATABASE '%1' AS b").arg(attach))
         && execOn(db, QStringLiteral("CREATE TABLE d (k INTEGER PRIMARY KEY, c1, c2, c3, c4, c5, c6, c7, c8, c9)"))
         && execOn(db, QStringLiteral("BEGIN; INSERT INTO d (k, c1, c2, c3, c4, c5, c6, c7, c8, c9) "
                                      "SELECT * FROM b.%1 ORDER BY 1; COMMIT; DETACH DATABASE b")
                               .arg(stored));
    sqlite3_close_v2(db);
    return ok && QFile::rename(building, path);
}

/// Runs `program` to its end, its standard output read into `output` (thrown away when
/// `output` is null); its wall seconds from start to end and its processor seconds, user +
/// system of the whole process with every thread, as wait4 gives them for the ended child.
/// False when it could not start or did not end with status 0.
bool runMeasured(const QByteArray &program, const QList<QByteArray> &args, QByteArray *output, double *seconds, double *cpu)
{
    std::vector<char *> argv{const_cast<char *>(program.constData())};
    for (const QByteArray &a : args)
        argv.push_back(const_cast<char *>(a.constData()));
    argv.push_back(nullptr);
    int fds[2] = {-1, -1};
    if (output && pipe2(fds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output)
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (output) {
        ::close(fds[1]);
        char buf[4096];
        ssize_t n;
        while (rc == 0 && ((n = ::read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)))
            if (n > 0)
                output->append(buf, n);
        ::close(fds[0]);
    }
    if (rc != 0)
        return false;
    int status = 0;
    rusage u{};
    pid_t waited;
    while ((waited = wait4(pid, &status, 0, &u)) < 0 && errno == EINTR) {
    }
    if (waited != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    *seconds = clock.nsecsElapsed() / 1e9;
    *cpu = double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    return true;
}

/// Runs sqldiff on the pair's peer files; its wall and processor seconds.
bool runSqldiff(const QString &src, const QString &tgt, double *seconds, double *cpu)
{
    return runMeasured("/usr/bin/sqldiff",
                       {"--primarykey", "--table", "d", QFile::encodeName(peerFile(src)), QFile::encodeName(peerFile(tgt))}, nullptr,
                       seconds, cpu);
}

/// SQLite stepping through the stored tables and fetching every column; false on a failure.
bool decodeTables(const QString &file, const QStringList &stored)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK;
    qint64 cells = 0, sum = 0;
    for (const QString &table : std::as_const(stored)) {
        sqlite3_stmt *s = nullptr;
        ok = ok && sqlite3_prepare_v2(db, ("SELECT * FROM " + table.toUtf8()).constData(), -1, &s, nullptr) == SQLITE_OK;
        const int n = ok ? sqlite3_column_count(s) : 0;
        while (ok && sqlite3_step(s) == SQLITE_ROW) {
            for (int j = 0; j < n; ++j) {
                switch (sqlite3_column_type(s, j)) {
                case SQLITE_INTEGER:
                    sum += sqlite3_column_int64(s, j);
                    break;
                case SQLITE_FLOAT:
                    sum += qint64(sqlite3_column_double(s, j));
                    break;
                case SQLITE_TEXT:
                    sum += sqlite3_column_text(s, j)[0] + sqlite3_column_bytes(s, j);
                    break;
                case SQLITE_BLOB:
                    sum += sqlite3_column_bytes(s, j) > 0 ? static_cast<const unsigned char *>(sqlite3_column_blob(s, j))[0] : 0;
                    break;
                default:
                    continue;
                }
                ++cells;
            }
        }
        sqlite3_finalize(s);
    }
    sqlite3_close_v2(db);
    return ok && cells > 0 && sum != 0;
}

/// One measurement in this process; prints "seconds peak_mb temp_mb".
int measure(const QString &mode, qint64 rows)
{
    const QString suffix = rows == 100000 ? QStringLiteral("100k") : rows == 4000000 ? QStringLiteral("4m") : QStringLiteral("1m");
    const QString src = QStringLiteral("s_") + suffix, tgt = QStringLiteral("t_") + suffix;
    QElapsedTimer clock;
    clock.start();
    TakeDataCompareTempPeak();
    if (mode == QLatin1String("decode")) {
        const QString file = databaseFile();
        const QStringList stored{storedTable(src), storedTable(tgt)};
        if (file.isEmpty() || stored.contains(QString()))
            return 1;
        clock.start();
        if (!decodeTables(file, stored))
            return 1;
    } else if (mode == QLatin1String("read")) {
        qint64 cells = 0;
        for (const QString &table : {src, tgt}) {
            ServerInfo s = server();
            ado::Recordset rs;
            glngCursorLocation = ado::adUseServer;
            if (GetAdoRS(s, ado::adCmdText, QStringLiteral("SELECT * FROM ") + table, rs, kDb) == -1)
                return 1;
            rs.setCacheSize(500);
            const int n = rs.fieldCount();
            for (rs.moveFirst(); !rs.eof(); rs.moveNext())
                for (int j = 0; j < n; ++j)
                    cells += rs.value(j).isNull() ? 0 : 1;
        }
        if (cells == 0)
            return 1;
    } else {
        DataCompareEngine engine(params(src, tgt, mode == QLatin1String("key") ? 1 : 0, rows), nullptr);
        const DataCompareResult r = engine.run();
        if (r.outcome != DataCompareOutcome::Different) {
            std::fprintf(stderr, "unexpected outcome %d: %s\n", int(r.outcome), qPrintable(r.failure));
            return 1;
        }
        std::fprintf(stderr, "%s %lld: %lld different records\n", qPrintable(mode), qlonglong(rows), qlonglong(r.differentRecords));
    }
    const double seconds = clock.elapsed() / 1000.0;
    std::printf("%.3f %.1f %.1f\n", seconds, peakRssMb(), TakeDataCompareTempPeak() / 1048576.0);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QVN_BENCH_HOME")) {
        const QString temp = WritableTempFolder();
        if (temp.isEmpty()) {
            std::fprintf(stderr, "no writable temporary folder (TMPDIR or the system's)\n");
            return 1;
        }
        qputenv("QVN_BENCH_HOME", QFile::encodeName(temp) + "/qvn_bench_datacompare");
    }
    const QByteArray home = qgetenv("QVN_BENCH_HOME");
    QDir().mkpath(QString::fromLocal8Bit(home) + QStringLiteral("/data"));
    qputenv("XDG_DATA_HOME", home + "/data");
    qputenv("XDG_CONFIG_HOME", home + "/config");
    QCoreApplication app(argc, argv);
    MessageService::setUnattended(true);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("--measure"))
        return measure(args.at(2), args.at(3).toLongLong());

    const bool keyOnly = args.size() == 2 && args.at(1) == QLatin1String("key");
    const double load = loadAverage();
    if (!ensureTables())
        return 1;
    // s, mb and tmp are the child's own figures for the measured work (its time, the peak
    // resident memory and temporary files of its process); wall and cpu are those of the
    // whole child process from outside: spawn to end, and user + system time of every thread.
    struct Figures {
        double s = 0, mb = 0, cpu = 0, tmp = 0, wall = 0;
    };
    const QByteArray self = QFile::encodeName(app.applicationFilePath());
    auto child = [&](const QString &mode, qint64 rows, Figures *f) {
        QByteArray out;
        if (!runMeasured(self, {"--measure", mode.toLatin1(), QByteArray::number(rows)}, &out, &f->wall, &f->cpu))
            return false;
        const QList<QByteArray> parts = out.trimmed().split(' ');
        f->s = parts.value(0).toDouble();
        f->mb = parts.value(1).toDouble();
        f->tmp = parts.value(2).toDouble();
        return parts.size() == 3;
    };
    auto peer = [&](const QString &suffix, Figures *f) {
        if (runSqldiff(QStringLiteral("s_") + suffix, QStringLiteral("t_") + suffix, &f->wall, &f->cpu)) {
            f->s = f->wall;
            return true;
        }
        std::fprintf(stderr, "sqldiff failed\n");
        return false;
    };
    for (const QString &table : {QStringLiteral("s_1m"), QStringLiteral("t_1m"), QStringLiteral("s_4m"), QStringLiteral("t_4m")})
        if (!ensurePeerFile(table)) {
            std::fprintf(stderr, "the peer file for sqldiff of %s could not be made\n", qPrintable(table));
            return 1;
        }
    // Rounds of the reading, the comparison by key and their peers on the same rows; the
    // medians are printed, the ratios as the median of each round's own.
    constexpr int kRounds = 3;
    std::vector<Figures> reads, keys, decodes, diffs, keys4, diffs4;
    for (int round = 0; round < kRounds; ++round) {
        Figures read, key, decode, diff;
        if (!child(QStringLiteral("read"), 1000000, &read) || !child(QStringLiteral("decode"), 1000000, &decode)
            || !child(QStringLiteral("key"), 1000000, &key) || !peer(QStringLiteral("1m"), &diff))
            return 1;
        reads.push_back(read);
        keys.push_back(key);
        decodes.push_back(decode);
        diffs.push_back(diff);
    }
    const double load4 = loadAverage();
    for (int round = 0; round < kRounds; ++round) {
        Figures key, diff;
        if (!child(QStringLiteral("key"), 4000000, &key) || !peer(QStringLiteral("4m"), &diff))
            return 1;
        keys4.push_back(key);
        diffs4.push_back(diff);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.at(v.size() / 2);
    };
    auto medianOf = [&](const std::vector<Figures> &runs, double Figures::*field) {
        std::vector<double> v;
        for (const Figures &f : runs)
            v.push_back(f.*field);
        return median(v);
    };
    auto ratio = [&](const std::vector<Figures> &a, const std::vector<Figures> &b, double Figures::*field) {
        std::vector<double> v;
        for (size_t k = 0; k < a.size(); ++k)
            v.push_back(a.at(k).*field / b.at(k).*field);
        return median(v);
    };
    // Each pair's own ratio (the program's call and its peer's, run one after the other).
    auto pairLines = [&](const char *name, const std::vector<Figures> &a, const std::vector<Figures> &b, double Figures::*field) {
        for (size_t k = 0; k < a.size(); ++k)
            std::printf("%s_pair_%zu=%.2f\n", name, k + 1, a.at(k).*field / b.at(k).*field);
    };
    pairLines("read_vs_sqlite_decode", reads, decodes, &Figures::s);
    pairLines("key_vs_sqldiff", keys, diffs, &Figures::wall);
    pairLines("key_cpu_vs_sqldiff", keys, diffs, &Figures::cpu);
    pairLines("key_vs_sqldiff_4m", keys4, diffs4, &Figures::wall);
    pairLines("key_cpu_vs_sqldiff_4m", keys4, diffs4, &Figures::cpu);
    std::printf("load_1m=%.2f\nread_s=%.2f\nread_cpu_s=%.2f\nread_peak_rss_mb=%.1f\nkey_s=%.2f\nkey_ratio_to_read=%.2f\n"
                "key_cpu_s=%.2f\nkey_cpu_ratio_to_read=%.2f\nkey_peak_rss_mb=%.1f\nkey_tmp_mb=%.1f\n",
                load, medianOf(reads, &Figures::s), medianOf(reads, &Figures::cpu), medianOf(reads, &Figures::mb),
                medianOf(keys, &Figures::s), ratio(keys, reads, &Figures::s), medianOf(keys, &Figures::cpu),
                ratio(keys, reads, &Figures::cpu), medianOf(keys, &Figures::mb), medianOf(keys, &Figures::tmp));
    std::printf("decode_s=%.2f\nread_vs_sqlite_decode=%.2f\nsqldiff_s=%.2f\nsqldiff_cpu_s=%.2f\nkey_vs_sqldiff=%.2f\nkey_cpu_vs_sqldiff=%.2f\n",
                medianOf(decodes, &Figures::s), ratio(reads, decodes, &Figures::s), medianOf(diffs, &Figures::s),
                medianOf(diffs, &Figures::cpu), ratio(keys, diffs, &Figures::wall), ratio(keys, diffs, &Figures::cpu));
    std::printf("load_1m_4m=%.2f\nkey_s_4m=%.2f\nkey_cpu_s_4m=%.2f\nkey_peak_rss_mb_4m=%.1f\nkey_tmp_mb_4m=%.1f\nsqldiff_s_4m=%.2f\n"
                "sqldiff_cpu_s_4m=%.2f\nkey_vs_sqldiff_4m=%.2f\nkey_cpu_vs_sqldiff_4m=%.2f\nload_1m_end=%.2f\n",
                load4, medianOf(keys4, &Figures::s), medianOf(keys4, &Figures::cpu), medianOf(keys4, &Figures::mb),
                medianOf(keys4, &Figures::tmp), medianOf(diffs4, &Figures::s), medianOf(diffs4, &Figures::cpu),
                ratio(keys4, diffs4, &Figures::wall), ratio(keys4, diffs4, &Figures::cpu), loadAverage());
    // Each of the three calls' own figures, for the record.
    auto calls = [&](const char *name, const std::vector<Figures> &runs, double Figures::*field) {
        std::printf("%s_calls=", name);
        for (size_t k = 0; k < runs.size(); ++k)
            std::printf("%s%.2f", k ? "," : "", runs.at(k).*field);
        std::printf("\n");
    };
    calls("key_process_s", keys, &Figures::wall);
    calls("key_cpu_s", keys, &Figures::cpu);
    calls("sqldiff_s", diffs, &Figures::wall);
    calls("sqldiff_cpu_s", diffs, &Figures::cpu);
    calls("key_process_s_4m", keys4, &Figures::wall);
    calls("key_cpu_s_4m", keys4, &Figures::cpu);
    calls("sqldiff_s_4m", diffs4, &Figures::wall);
    calls("sqldiff_cpu_s_4m", diffs4, &Figures::cpu);
    Figures rbr100, rbr;
    if (keyOnly)
        return 0;
    if (!child(QStringLiteral("rbr"), 100000, &rbr100) || !child(QStringLiteral("rbr"), 1000000, &rbr))
        return 1;
    std::printf("rbr_s_100k=%.2f\nrbr_s_1m=%.2f\nrbr_peak_rss_mb_100k=%.1f\nrbr_peak_rss_mb_1m=%.1f\n", rbr100.s, rbr.s, rbr100.mb,
                rbr.mb);
    return 0;
}
