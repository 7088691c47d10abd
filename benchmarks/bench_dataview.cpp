// Data viewer and data analyser on a table of 1,000,000 rows x 10 columns on the built-in
// local server (instance (localdb)\Bench, database BenchData, built on first use under
// the temporary folder's qvn-bench-dataview). Each figure comes from its own process, so that each
// peak memory is its own:
//   first_rows_ms      View Data: from ShowUp to the first rows in the grid
//   full_load_ms       View Data: from ShowUp to the end of the loading
//   scroll_ms          View Data after the load: the grid scrolled from top to bottom,
//                      1,000 rows a step, each step painted
//   view_cpu_s         user + system CPU of the viewer's process from ShowUp to the end
//                      of the scrolling
//   view_peak_rss_mb   peak resident memory of the viewer's process, scrolling included
//   view_tmp_mb        the most the viewer's temporary file held, as the program counts it
//   count_ms           the record count that View Data and the analyser take first
//   read_ms            every column read once through GetAdoRS, one query per column
//   read_cpu_s         user + system CPU of that reading
//   analyse_ms         the analyser's scan of all columns
//   analyse_cpu_s      user + system CPU of that scan
//   analyse_ratio_to_read      analyse_ms / read_ms
//   analyse_cpu_ratio_to_read  analyse_cpu_s / read_cpu_s
//   view_cpu_ratio_to_read     view_cpu_s / read_cpu_s
//   analyse_peak_rss_mb    peak resident memory of the analyser's process
//   view_count_ms      View Data: from ShowUp to the window's first event, the record count
//                      taken (the count is most of it)
//   first_rows_after_count_ms   first_rows_ms - view_count_ms
//   count_again_ms     (first rows only) the same count taken again once the window closed
//   first_rows_minus_count_again_ms   first_rows_ms - count_again_ms
//   sqlite_count_ms    SQLite's own count(*) of the stored table, through the sqlite3 C API
//                      on the database file (opened, counted, closed)
//   count_vs_sqlite    count_ms / sqlite_count_ms, both taken one after the other in one
//                      process; each run's own is printed as count_vs_sqlite_pair_<k>
// Every figure is the median of three runs, each run in its own processes; the analyser's
// ratios are the medians of each run's ratio.
// Usage: bench_dataview [rows]   (default 1000000). Each row count has a data folder of its
// own under the temporary folder (qvn-bench-dataview for 1,000,000 rows, else
// qvn-bench-dataview-<rows>), so that a large table is built once and then kept; a table
// whose row count differs is rebuilt. TMPDIR chooses the temporary folder.
// bench_dataview scale [small] [large]   (default 1000000 and 10000000): View Data's time to
// its first rows after the record count at both sizes, three runs each, alternating:
//   view_after_count_ratio_10m_1m   first_rows_after_count_ms at large / the same at small
//   view_minus_count_again_ratio_10m_1m   the same of first_rows_minus_count_again_ms
// and count_vs_sqlite at the large size. Runs offscreen.

#include "catalog/DataAccess.h"
#include "catalog/RecordCount.h"
#include "core/Main.h"
#include "core/MessageService.h"
#include "core/Settings.h"
#include "platform/localserver/LocalServer.h"
#include "tabledata/DataViewModel.h"
#include "tabledata/frmDataAnalyze.h"
#include "tabledata/frmDataView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <sys/resource.h>

namespace {

const QString kInstance = QStringLiteral("(localdb)\\Bench");
const QString kDb = QStringLiteral("BenchData");

ServerInfo benchServer()
{
    ServerInfo s;
    s.strName = kInstance;
    s.blnLocalDb = true;
    s.strVersion = QStringLiteral("15.0.2000.5");
    s.lngNumVersion = 15;
    return s;
}

/// User + system CPU seconds of this process so far.
double cpuSeconds()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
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

bool run(const QString &db, const QString &sql)
{
    localserver::SqlError err;
    if (localserver::Instances::runScript(kInstance, db, sql, &err))
        return true;
    std::fprintf(stderr, "setup failed: %s\n", qPrintable(err.message));
    return false;
}

long long tableRows()
{
    ServerInfo s = benchServer();
    ado::Recordset rs;
    gblnNoErrorMessages = true;
    const long r = GetAdoRS(s, 1, QStringLiteral("SELECT COUNT_BIG(*) FROM dbo.Big"), rs, kDb);
    gblnNoErrorMessages = false;
    return r == -1 || rs.eof() ? -1 : rs.value(0).toLongLong();
}

int setup(long long rows)
{
    localserver::SqlError err;
    if (!localserver::Instances::exists(QStringLiteral("Bench"))
        && !localserver::Instances::create(QStringLiteral("Bench"), localserver::VersionProfile::Current, &err)) {
        std::fprintf(stderr, "cannot create the instance: %s\n", qPrintable(err.message));
        return 1;
    }
    if (tableRows() == rows)
        return 0;
    if (!run(QString(), QStringLiteral("IF DB_ID('BenchData') IS NOT NULL DROP DATABASE BenchData\r\nGO\r\nCREATE DATABASE BenchData")))
        return 1;
    if (!run(kDb, QStringLiteral("CREATE TABLE dbo.Big (Id int NOT NULL, Code varchar(12) NOT NULL, Name nvarchar(40) NULL, "
                                 "Amount decimal(12,2) NULL, Qty int NULL, Stamp datetime2(3) NULL, Flag bit NULL, "
                                 "Ratio float NULL, Category nvarchar(20) NULL, Note nvarchar(60) NULL)")))
        return 1;
    const long long batch = 1000;
    for (long long start = 0; start < rows; start += batch) {
        QString sql = QStringLiteral("INSERT INTO dbo.Big VALUES ");
        for (long long i = start; i < qMin(rows, start + batch); ++i) {
            if (i > start)
                sql += QLatin1Char(',');
            sql += QStringLiteral("(%1,'C%2',N'Name %3',%4.%5,%6,'2024-01-%7T10:%8:00.%9',%10,%11,N'Cat %12',%13)")
                       .arg(i + 1)
                       .arg(i % 5000)
                       .arg(i % 100000)
                       .arg(i % 9999)
                       .arg(i % 100, 2, 10, QLatin1Char('0'))
                       .arg(i % 1000)
                       .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                       .arg(i % 60, 2, 10, QLatin1Char('0'))
                       .arg(i % 1000, 3, 10, QLatin1Char('0'))
                       .arg(i % 2)
                       .arg(double(i % 997) / 7.0)
                       .arg(i % 20)
                       .arg(i % 3 ? QStringLiteral("N'note %1'").arg(i % 50000) : QStringLiteral("NULL"));
        }
        if (!run(kDb, sql))
            return 1;
    }
    return tableRows() == rows ? 0 : 1;
}

/// View Data on the table; with `firstOnly` the window closes as soon as the first rows show.
int view(bool firstOnly)
{
    gudtServ[0] = benchServer();
    frmDataView form;
    QElapsedTimer clock;
    double firstMs = -1;
    double countMs = -1;
    auto *timer = new QTimer(&form);
    QObject::connect(timer, &QTimer::timeout, &form, [&]() {
        if (countMs < 0)
            countMs = clock.nsecsElapsed() / 1e6;
        if (firstMs < 0 && form.model()->rowCount() > 0) {
            firstMs = clock.nsecsElapsed() / 1e6;
            if (firstOnly) {
                timer->stop();
                form.findChild<QPushButton *>(QStringLiteral("cmdExit"))->click();
                return;
            }
        }
        if (firstMs >= 0 && form.isVisible() && !form.loading()) {
            timer->stop();
            std::printf("full_load_ms=%.1f\n", clock.nsecsElapsed() / 1e6);
            auto *grid = form.findChild<QTableView *>(QStringLiteral("VSFlexGrid1"));
            QScrollBar *bar = grid->verticalScrollBar();
            QElapsedTimer scroll;
            scroll.start();
            for (int at = bar->minimum();; at = qMin(bar->maximum(), at + 1000)) {
                bar->setValue(at);
                grid->viewport()->repaint();
                if (at == bar->maximum())
                    break;
            }
            std::printf("scroll_ms=%.1f\n", scroll.nsecsElapsed() / 1e6);
            form.findChild<QPushButton *>(QStringLiteral("cmdExit"))->click();
        }
    });
    timer->start(0);
    const double cpuBefore = cpuSeconds();
    clock.start();
    form.ShowUp(QStringLiteral("[dbo].[Big]"), QStringLiteral("Big"), kDb, Source, 0);
    std::printf("first_rows_ms=%.1f\nview_count_ms=%.1f\nfirst_rows_after_count_ms=%.1f\n", firstMs, countMs, firstMs - countMs);
    if (firstOnly) {
        // The same count again in this process, to tell the count from the rest of
        // view_count_ms.
        ServerInfo s = benchServer();
        QString name = QStringLiteral("[dbo].[Big]");
        QElapsedTimer again;
        again.start();
        GetNumberOfRecordsInTable(s, name, kDb);
        const double againMs = again.nsecsElapsed() / 1e6;
        std::printf("count_again_ms=%.1f\nfirst_rows_minus_count_again_ms=%.1f\n", againMs, firstMs - againMs);
        return 0;
    }
    std::printf("view_cpu_s=%.2f\n", cpuSeconds() - cpuBefore);
    std::printf("view_rows=%lld\nview_peak_rss_mb=%.0f\nview_tmp_mb=%.1f\n", form.model()->storedRows(), peakRssMb(),
                DataViewModel::takeTempPeak() / 1048576.0);
    return 0;
}

/// The program's record count of the table against SQLite's own count(*) of the stored
/// table, read from the database file with the sqlite3 C API.
int countRows()
{
    ServerInfo s = benchServer();
    long long objectId = -1;
    {
        ado::Recordset rs;
        if (GetAdoRS(s, 1, QStringLiteral("SELECT OBJECT_ID('dbo.Big')"), rs, kDb) == -1 || rs.eof())
            return 1;
        objectId = rs.value(0).toLongLong();
    }
    const QByteArray file =
        (localserver::Instances::folder(QStringLiteral("Bench")) + QStringLiteral("/BenchData.mdf")).toUtf8();
    const QByteArray sql = "SELECT count(*) FROM t_" + QByteArray::number(objectId);
    QElapsedTimer clock;
    clock.start();
    QString name = QStringLiteral("[dbo].[Big]");
    const long long counted = GetNumberOfRecordsInTable(s, name, kDb);
    const double countMs = clock.nsecsElapsed() / 1e6;
    clock.restart();
    sqlite3 *db = nullptr;
    long long stored = -1;
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            stored = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    const double sqliteMs = clock.nsecsElapsed() / 1e6;
    if (stored != counted) {
        std::fprintf(stderr, "the counts differ: %lld, %lld\n", counted, stored);
        return 1;
    }
    std::printf("count_ms=%.1f\nsqlite_count_ms=%.1f\ncount_vs_sqlite=%.2f\n", countMs, sqliteMs, countMs / sqliteMs);
    return 0;
}

int readColumns()
{
    ServerInfo s = benchServer();
    const QStringList columns{QStringLiteral("Id"), QStringLiteral("Code"), QStringLiteral("Name"), QStringLiteral("Amount"),
                              QStringLiteral("Qty"), QStringLiteral("Stamp"), QStringLiteral("Flag"), QStringLiteral("Ratio"),
                              QStringLiteral("Category"), QStringLiteral("Note")};
    QElapsedTimer clock;
    clock.start();
    QString name = QStringLiteral("[dbo].[Big]");
    GetNumberOfRecordsInTable(s, name, kDb);
    std::printf("count_ms=%.1f\n", clock.nsecsElapsed() / 1e6);
    clock.restart();
    const double cpuBefore = cpuSeconds();
    long long touched = 0;
    for (const QString &c : columns) {
        ado::Recordset rs;
        if (GetAdoRS(s, 1, QStringLiteral("SELECT [") + c + QStringLiteral("] FROM [dbo].[Big]"), rs, kDb) == -1)
            return 1;
        for (; !rs.eof(); rs.moveNext())
            touched += rs.value(0).isNull() ? 0 : 1;
    }
    std::printf("read_ms=%.1f\nread_cpu_s=%.2f\nread_values=%lld\n", clock.nsecsElapsed() / 1e6, cpuSeconds() - cpuBefore,
                touched);
    return 0;
}

int analyse()
{
    gudtServ[0] = benchServer();
    frmDataAnalyze form;
    QElapsedTimer clock;
    bool started = false;
    double cpuBefore = 0;
    auto *timer = new QTimer(&form);
    QObject::connect(timer, &QTimer::timeout, &form, [&]() {
        if (!form.isVisible() || form.running())
            return;
        if (!started) {
            started = true;
            clock.start();
            cpuBefore = cpuSeconds();
            QTimer::singleShot(0, &form, [&form]() { form.findChild<QPushButton *>(QStringLiteral("cmdStart"))->click(); });
            return;
        }
        timer->stop();
        std::printf("analyse_ms=%.1f\nanalyse_cpu_s=%.2f\n", clock.nsecsElapsed() / 1e6, cpuSeconds() - cpuBefore);
        form.findChild<QPushButton *>(QStringLiteral("cmdExit"))->click();
    });
    timer->start(0);
    form.ShowUp(QStringLiteral("[dbo].[Big]"), QStringLiteral("Big"), kDb, Source, 0);
    std::printf("analyse_peak_rss_mb=%.0f\n", peakRssMb());
    return 0;
}

/// Runs this program in `mode` and returns its `name=value` lines.
QMap<QString, double> child(const QString &mode, long long rows)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {mode, QString::number(rows)});
    p.waitForFinished(-1);
    QMap<QString, double> values;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        const int eq = line.indexOf('=');
        if (eq > 0) {
            values.insert(QString::fromLatin1(line.left(eq)), line.mid(eq + 1).toDouble());
            std::printf("%s\n", line.constData());
        }
    }
    std::fflush(stdout);
    return values;
}

double median(QVector<double> v)
{
    if (v.isEmpty())
        return -1;
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

/// The medians of three runs of `modes` (each run in its own processes, the modes in turn).
QMap<QString, double> medians(const QStringList &modes, long long rows)
{
    QMap<QString, QVector<double>> runs;
    for (int run = 0; run < 3; ++run) {
        QMap<QString, double> values;
        for (const QString &mode : modes) {
            const QMap<QString, double> one = child(mode, rows);
            for (auto it = one.cbegin(); it != one.cend(); ++it)
                values.insert(it.key(), it.value());
        }
        const double readMs = values.value(QStringLiteral("read_ms"));
        const double readCpu = values.value(QStringLiteral("read_cpu_s"));
        if (readMs > 0 && values.contains(QStringLiteral("analyse_ms")))
            values.insert(QStringLiteral("analyse_ratio_to_read"), values.value(QStringLiteral("analyse_ms")) / readMs);
        if (readCpu > 0 && values.contains(QStringLiteral("analyse_cpu_s")))
            values.insert(QStringLiteral("analyse_cpu_ratio_to_read"), values.value(QStringLiteral("analyse_cpu_s")) / readCpu);
        if (readCpu > 0 && values.contains(QStringLiteral("view_cpu_s")))
            values.insert(QStringLiteral("view_cpu_ratio_to_read"), values.value(QStringLiteral("view_cpu_s")) / readCpu);
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            runs[it.key()].append(it.value());
            // A ratio against a peer comes from one process running both, one after the other:
            // each run's own is printed, the figure is their median.
            if (it.key().contains(QLatin1String("_vs_")))
                std::printf("%s_pair_%d=%.2f\n", qPrintable(it.key()), run + 1, it.value());
        }
    }
    QMap<QString, double> result;
    for (auto it = runs.cbegin(); it != runs.cend(); ++it)
        result.insert(it.key(), median(it.value()));
    return result;
}

/// The data folder of a table of `rows` rows under the temporary folder.
QByteArray benchHome(long long rows)
{
    return QDir::tempPath().toUtf8() + "/qvn-bench-dataview" + (rows == 1000000 ? QByteArray() : "-" + QByteArray::number(rows));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The arguments: [mode] [rows]; the rows choose the data folder.
    const QByteArray first = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    const bool modeGiven = !first.isEmpty() && !std::isdigit(static_cast<unsigned char>(first.at(0)));
    const long long rowsArg = QByteArray(argc > (modeGiven ? 2 : 1) ? argv[modeGiven ? 2 : 1] : "").toLongLong();
    const long long rows = rowsArg > 0 ? rowsArg : 1000000;
    const QByteArray mode = modeGiven ? first : QByteArray();
    // The table lives in a data folder of the benchmark's own, never the user's.
    if (mode != "scale" && !qEnvironmentVariableIsSet("QVN_BENCH_KEEP_HOME")) {
        const QByteArray home = benchHome(rows);
        qputenv("XDG_DATA_HOME", home + "/data");
        qputenv("XDG_CONFIG_HOME", home + "/config");
        qputenv("HOME", home);
        qputenv("QVN_BENCH_KEEP_HOME", "1");
        QDir().mkpath(QString::fromUtf8(home) + QStringLiteral("/Documents"));
    }
    QApplication app(argc, argv);
    SetFilePaths();
    MessageService::setUnattended(true);
    if (mode == "setup")
        return setup(rows);
    if (mode == "view")
        return view(false);
    if (mode == "view-first")
        return view(true);
    if (mode == "read")
        return readColumns();
    if (mode == "analyse")
        return analyse();
    if (mode == "count")
        return countRows();

    if (mode == "scale") {
        const QStringList args = app.arguments();
        const long long small = args.value(2).toLongLong() > 0 ? args.value(2).toLongLong() : 1000000;
        const long long large = args.value(3).toLongLong() > 0 ? args.value(3).toLongLong() : 10000000;
        for (const long long n : {small, large}) {
            QElapsedTimer clock;
            clock.start();
            if (QProcess::execute(QCoreApplication::applicationFilePath(), {QStringLiteral("setup"), QString::number(n)}) != 0)
                return 1;
            std::printf("setup_ms_%lld=%lld\n", n, clock.elapsed());
        }
        QVector<double> after[2];
        QVector<double> minusAgain[2];
        QVector<double> firstRows[2];
        QVector<double> counts;
        QVector<double> sqliteCounts;
        QVector<double> countRatios;
        for (int run = 0; run < 3; ++run) {
            for (int k = 0; k < 2; ++k) {
                const long long n = k == 0 ? small : large;
                std::printf("(run %d, %lld rows)\n", run + 1, n);
                std::fflush(stdout);
                const QMap<QString, double> v = child(QStringLiteral("view-first"), n);
                after[k].append(v.value(QStringLiteral("first_rows_after_count_ms"), -1));
                minusAgain[k].append(v.value(QStringLiteral("first_rows_minus_count_again_ms"), -1));
                firstRows[k].append(v.value(QStringLiteral("first_rows_ms"), -1));
            }
            std::printf("(run %d, %lld rows)\n", run + 1, large);
            std::fflush(stdout);
            const QMap<QString, double> c = child(QStringLiteral("count"), large);
            counts.append(c.value(QStringLiteral("count_ms"), -1));
            sqliteCounts.append(c.value(QStringLiteral("sqlite_count_ms"), -1));
            countRatios.append(c.value(QStringLiteral("count_vs_sqlite"), -1));
            std::printf("count_vs_sqlite_pair_%d=%.2f\n", run + 1, countRatios.last());
        }
        std::printf("first_rows_ms_%lld=%.1f\nfirst_rows_ms_%lld=%.1f\n", small, median(firstRows[0]), large, median(firstRows[1]));
        std::printf("first_rows_after_count_ms_%lld=%.1f\nfirst_rows_after_count_ms_%lld=%.1f\n", small, median(after[0]), large,
                    median(after[1]));
        std::printf("view_after_count_ratio_10m_1m=%.2f\n", median(after[1]) / median(after[0]));
        std::printf("first_rows_minus_count_again_ms_%lld=%.1f\nfirst_rows_minus_count_again_ms_%lld=%.1f\n", small,
                    median(minusAgain[0]), large, median(minusAgain[1]));
        std::printf("view_minus_count_again_ratio_10m_1m=%.2f\n", median(minusAgain[1]) / median(minusAgain[0]));
        std::printf("count_ms=%.1f\nsqlite_count_ms=%.1f\ncount_vs_sqlite=%.2f\n", median(counts), median(sqliteCounts),
                    median(countRatios));
        return 0;
    }

    QElapsedTimer clock;
    clock.start();
    if (QProcess::execute(QCoreApplication::applicationFilePath(), {QStringLiteral("setup"), QString::number(rows)}) != 0)
        return 1;
    std::printf("rows=%lld\nsetup_ms=%lld\n", rows, clock.elapsed());
    const QMap<QString, double> m =
        medians({QStringLiteral("view"), QStringLiteral("read"), QStringLiteral("analyse"), QStringLiteral("count")}, rows);
    std::printf("-- medians of three runs\n");
    for (auto it = m.cbegin(); it != m.cend(); ++it)
        std::printf("%s=%.2f\n", qPrintable(it.key()), it.value());
    return 0;
}
