// Data compare-all by key over two databases of N tables each on the built-in local server,
// N = 250, 1,000 and 4,000 (or the counts given as arguments): every third table holds 100
// rows, the rest are empty, and every 50th table with rows has one row changed in the
// Target. The per-table settings file is written beforehand as the program writes it: a
// section for every table of both sides by its name and another by schema.name, each
// asking for the comparison by key on column k.
//
// The comparison runs under its status windows on the offscreen platform (unless
// QT_QPA_PLATFORM says otherwise). Each measurement runs in a new process of its own (this program started again), so each
// is a user's first run:
//   compare - CompareAll_Data over the two databases, as the menu and the replay run it;
//   read    - the floor: the table lists read as the comparison reads them, then every table
//             of both sides read through the program's record-set layer (GetAdoRS, every
//             value fetched), on one session per side held for the whole run as the
//             comparison holds them.
// The two alternate (compare, read, compare, read, ...), three pairs per size; each pair's
// ratio is printed and the medians:
//   data_compare_all_<n>_s                median time of the comparison
//   data_compare_all_per_table_ms_<n>     the same per table (of one side)
//   read_all_tables_<n>_s                 median time of the floor
//   data_compare_all_vs_read_<n>          median of the pairs' own ratios
// with data_compare_all_cpu_s_<n> (the comparison process's user + system time) and
// data_compare_all_cpu_vs_read_<n> (the pairs' ratios of processor time), the load
// at the start of each size (load_1m_<n>) and each call's own figures (the _calls lines).
// "bench_datacompareall replay [N]" (default 760) instead saves a data compare-all of two
// databases of N tables on two local instances as a process and replays it with the program
// ("quorvane /RunSavedComp id", three times, each in a new process): replay_<n>_s.
// The instance is made under a temporary folder, removed at the end; with QVN_BENCH_KEEP
// set to a folder it is made there instead and kept, and reused by a later run.

#include "catalog/CatalogReader.h"
#include "catalog/DataAccess.h"
#include "catalog/Servers.h"
#include "comparison/SavedProcess.h"
#include "core/Main.h"
#include "core/MessageService.h"
#include "core/Settings.h"
#include "platform/localserver/LocalServer.h"
#include "tabledata/CompareAllData.h"
#include "tabledata/TableCompSettings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

const QString kInstance = QStringLiteral("QvnBenchDataAll");

QString serverName()
{
    return QStringLiteral("(localdb)\\") + kInstance;
}

QString sourceDb(int n)
{
    return QStringLiteral("DcaA%1").arg(n);
}

QString targetDb(int n)
{
    return QStringLiteral("DcaB%1").arg(n);
}

bool holdsRows(int i)
{
    return i % 3 == 0;
}

bool changed(int i)
{
    return holdsRows(i) && (i / 3) % 50 == 7;
}

int expectedDiffering(int n)
{
    int k = 0;
    for (int i = 0; i < n; ++i)
        k += changed(i) ? 1 : 0;
    return k;
}

void setSides()
{
    for (int side = 0; side < 2; ++side) {
        gudtServ[size_t(side)].strName = serverName();
        gudtServ[size_t(side)].blnLocalDb = true;
        gudtServ[size_t(side)].strVersion = QStringLiteral("15.0.2000.5");
        gudtServ[size_t(side)].lngNumVersion = 15;
    }
}

double loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(0).toDouble() : -1;
}

double ownCpu()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

/// One side's script: the tables, a third of them with 100 rows.
QString database(const QString &name, int n, bool target)
{
    QString s = QStringLiteral("CREATE DATABASE %1\nGO\nUSE %1\nGO\n"
                               "CREATE TABLE dbo.Nums (k int NOT NULL PRIMARY KEY)\nGO\n")
                    .arg(name);
    s += QStringLiteral("INSERT INTO dbo.Nums VALUES ");
    for (int k = 1; k <= 100; ++k)
        s += QStringLiteral("(%1)%2").arg(k).arg(k < 100 ? QStringLiteral(", ") : QStringLiteral("\nGO\n"));
    for (int i = 0; i < n; ++i) {
        s += QStringLiteral("CREATE TABLE dbo.T%1 (k int NOT NULL PRIMARY KEY, a int NULL, b varchar(30) NULL, "
                            "c datetime NULL)\n")
                 .arg(i);
        if (holdsRows(i))
            s += QStringLiteral("INSERT INTO dbo.T%1 SELECT k, k * %1, 'row ' + CAST(k AS varchar(10)), "
                                "DATEADD(day, k, '2024-01-01') FROM dbo.Nums\n")
                     .arg(i);
        if (target && changed(i))
            s += QStringLiteral("UPDATE dbo.T%1 SET a = a + 1 WHERE k = 50\n").arg(i);
        if (i % 100 == 99)
            s += QStringLiteral("GO\n");
    }
    return s + QStringLiteral("DROP TABLE dbo.Nums\nGO\n");
}

/// The settings file as the options of the data comparison write it (see
/// SaveTableCompSettings): written in one go, as a program saving one table at a time
/// would take hours to, and read back through the program's reader as a check.
bool writeSettings(const QList<int> &sizes, const QString &targetServer = serverName())
{
    QString text;
    auto section = [&](const QString &db, const QString &table, bool isSource) {
        text += QLatin1Char('[') + TableCompSection(isSource ? serverName() : targetServer, db, table) + QStringLiteral("]\r\n");
        text += QStringLiteral("PrimarySortKey=\r\nSecondarySortKey=\r\nTertiarySortKey=\r\nOffsetStartRec=0\r\n"
                               "DbType=SQL Server\r\nCompMethod=1\r\nCompKey=k\r\nSecondaryCompKey=No Field\r\n"
                               "TertiaryCompKey=No Field\r\n");
        if (isSource)
            text += QStringLiteral("IgnoreColumn=\r\n");
    };
    for (int n : sizes)
        for (int i = 0; i < n; ++i)
            for (int side = 0; side < 2; ++side) {
                const QString db = side == 0 ? sourceDb(n) : targetDb(n);
                section(db, QStringLiteral("T%1").arg(i), side == 0);
                section(db, QStringLiteral("dbo.T%1").arg(i), side == 0);
            }
    QDir().mkpath(QFileInfo(gstrTablesCompsIni).absolutePath());
    QSaveFile f(gstrTablesCompsIni);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.commit())
        return false;
    const int last = sizes.last() - 1;
    const TableCompSettings s = ReadTableCompSettings(targetServer, targetDb(sizes.last()), QStringLiteral("T%1").arg(last));
    return s.method == 1 && s.keys[0] == QLatin1String("k");
}

/// The comparison, in this process; prints "seconds cpu".
int measureCompare(int n)
{
    const double cpu = ownCpu();
    QElapsedTimer clock;
    clock.start();
    QString report;
    bool anyFailed = false;
    const bool finished = CompareAll_Data(sourceDb(n), targetDb(n), false, {}, {}, &report, &anyFailed);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const QString differ = QStringLiteral("(%1 tables)").arg(expectedDiffering(n));
    if (!finished || anyFailed || !report.contains(QStringLiteral("List of tables which differ:"))
        || !report.contains(QStringLiteral(" - 1 different record(s)\r\n\t") + differ)) {
        std::fprintf(stderr, "the comparison of %d tables failed or found other differences:\n%s\n", n,
                     qPrintable(report.right(600)));
        return 1;
    }
    std::printf("%.4f %.4f\n", seconds, ownCpu() - cpu);
    return 0;
}

/// The floor, in this process; prints "seconds cpu".
int measureRead(int n)
{
    const double cpu = ownCpu();
    QElapsedTimer clock;
    clock.start();
    const CatalogReader readers[2] = {SideReader(Source, sourceDb(n)), SideReader(Target, targetDb(n))};
    const ServerSessionLease sourceSession = readers[Source].holdSession();
    const ServerSessionLease targetSession = readers[Target].holdSession();
    qint64 cells = 0, tables = 0;
    for (int side = 0; side < 2; ++side) {
        const ReadResult<ObjectListRead> read = readers[side].objectList(otTable);
        if (!read.ok())
            return 1;
        for (qsizetype i = 0; i < qMin<qsizetype>(read.value.count, read.value.list.size()); ++i) {
            ado::Recordset rs;
            if (GetAdoRS(readers[side].server(), ado::adCmdText,
                         QStringLiteral("SELECT * FROM [dbo].[") + read.value.list.at(i).strName + QLatin1Char(']'), rs,
                         readers[side].database())
                == -1)
                return 1;
            const int columns = rs.fieldCount();
            for (; !rs.eof(); rs.moveNext())
                for (int j = 0; j < columns; ++j)
                    cells += rs.value(j).isNull() ? 0 : 1;
            ++tables;
        }
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (tables != 2 * n || cells != qint64(2) * ((n + 2) / 3) * 100 * 4) {
        std::fprintf(stderr, "the floor read %lld tables and %lld values\n", qlonglong(tables), qlonglong(cells));
        return 1;
    }
    std::printf("%.4f %.4f\n", seconds, ownCpu() - cpu);
    return 0;
}

struct Figures {
    double s = 0, cpu = 0;
};

/// One measurement in a new process.
bool child(const QString &mode, int n, Figures *f)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--measure"), mode, QString::number(n)});
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    const QList<QByteArray> parts = p.readAllStandardOutput().trimmed().split(' ');
    bool ok1 = false, ok2 = false;
    f->s = parts.value(0).toDouble(&ok1);
    f->cpu = parts.value(1).toDouble(&ok2);
    return ok1 && ok2;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

void calls(const char *name, int n, const std::vector<double> &v)
{
    std::printf("%s_%d_calls=", name, n);
    for (size_t k = 0; k < v.size(); ++k)
        std::printf("%s%.3f", k ? "," : "", v[k]);
    std::printf("\n");
}

const QString kTargetInstance = QStringLiteral("QvnBenchDataAll2");

/// Builds the two databases of `n` tables when they are missing: the Source on `server`,
/// the Target on `targetServer`.
bool ensureDatabases(int n, const QString &targetServer)
{
    localserver::SqlError err;
    ServerInfo target = gudtServ[1];
    target.strName = targetServer;
    gblnNoErrorMessages = true;
    ado::Recordset rs;
    const bool there = GetAdoRS(target, ado::adCmdText, QStringLiteral("SELECT COUNT(*) FROM sysobjects WHERE name = 'T%1'").arg(n - 1),
                                rs, targetDb(n))
                           != -1
                       && !rs.eof() && rs.value(0).toInt() == 1;
    gblnNoErrorMessages = false;
    if (there)
        return true;
    if (!localserver::Instances::runScript(serverName(), QString(), database(sourceDb(n), n, false), &err)
        || !localserver::Instances::runScript(targetServer, QString(), database(targetDb(n), n, true), &err)) {
        std::fprintf(stderr, "set-up failed: %s (line %ld)\n", qPrintable(err.message), long(err.line));
        return false;
    }
    return true;
}

/// The saved data compare-all replayed by the program itself ("quorvane /RunSavedComp N"),
/// the Source and the Target on two local instances, three times; prints each run's time
/// and their median.
int replay(int n, const QString &home)
{
    localserver::SqlError err;
    if (!localserver::Instances::exists(kTargetInstance)
        && !localserver::Instances::create(kTargetInstance, localserver::VersionProfile::Current, &err)) {
        std::fprintf(stderr, "the second instance could not be made: %s\n", qPrintable(err.message));
        return 1;
    }
    const QString targetServer = QStringLiteral("(localdb)\\") + kTargetInstance;
    if (!ensureDatabases(n, targetServer) || !writeSettings({n}, targetServer))
        return 1;
    // Both instances registered, as a user adds them.
    for (const QString &registered : {serverName(), targetServer}) {
        ServerInfo server;
        server.strName = registered;
        server.blnLocalDb = true;
        if (!SaveServer(server)) {
            std::fprintf(stderr, "the server %s could not be registered\n", qPrintable(registered));
            return 1;
        }
    }
    SavedProcess p;
    p.CompType = 0;
    p.CompSubType = 60;
    p.ServerName1 = serverName();
    p.ServerName2 = targetServer;
    p.DbName1 = sourceDb(n);
    p.DbName2 = targetDb(n);
    p.ExportFilePath = home + QStringLiteral("/replay_report.txt");
    p.AutoClose = true;
    const QString name = QStringLiteral("data compare-all of %1 tables").arg(n);
    DeleteSavedProcess(name);
    if (!SaveComparisonProcess(name, p)) {
        std::fprintf(stderr, "the process could not be saved\n");
        return 1;
    }
    const long id = GetSavedProcessId(name);
    QThread::sleep(4);   // as above: the settings file settles
    std::printf("load_1m_replay_%d=%.2f\n", n, loadAverage());
    std::vector<double> runs;
    for (int round = 0; round < 3; ++round) {
        QFile::remove(p.ExportFilePath);
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));   // the program picks offscreen itself
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // Nothing is opened in a browser or editor, and no keyring is asked for a password.
        env.insert(QStringLiteral("QVN_TEST_HOME"), home);
        program.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        program.start(QCoreApplication::applicationDirPath() + QStringLiteral("/quorvane"),
                      {QStringLiteral("/RunSavedComp"), QString::number(id)});
        if (!program.waitForStarted(10000) || !program.waitForFinished(-1)) {
            std::fprintf(stderr, "the replay did not run\n");
            return 1;
        }
        runs.push_back(double(clock.nsecsElapsed()) / 1e9);
        QFile report(p.ExportFilePath);
        const QString text = report.open(QIODevice::ReadOnly) ? QString::fromUtf8(report.readAll()) : QString();
        if (!text.contains(QStringLiteral("(%1 tables)").arg(expectedDiffering(n)))) {
            std::fprintf(stderr, "the replay's report is not the one expected (exit code %d):\n%s\n%s\n", program.exitCode(),
                         qPrintable(text.right(600)), program.readAllStandardError().right(600).constData());
            return 1;
        }
    }
    std::printf("replay_%d_s=%.3f\n", n, median(runs));
    calls("replay_s", n, runs);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // The comparison of each table runs under its status window, as in the program.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool measuring = args.size() == 4 && args.at(1) == QLatin1String("--measure");
    QTemporaryDir tmp;
    if (!measuring) {
        if (!tmp.isValid())
            return 1;
        const QString kept = qEnvironmentVariable("QVN_BENCH_KEEP");
        const QString home = kept.isEmpty() ? tmp.path() : kept;
        qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/config")));
        qputenv("HOME", QFile::encodeName(home));
    }
    MessageService::setUnattended(true);
    SetFilePaths();
    setSides();
    if (measuring) {
        const int n = args.at(3).toInt();
        return args.at(2) == QLatin1String("compare") ? measureCompare(n) : measureRead(n);
    }

    if (args.size() >= 2 && args.at(1) == QLatin1String("replay")) {
        localserver::SqlError err;
        if (!localserver::Instances::exists(kInstance)
            && !localserver::Instances::create(kInstance, localserver::VersionProfile::Current, &err))
            return 1;
        return replay(args.size() > 2 ? args.at(2).toInt() : 760, QString::fromLocal8Bit(qgetenv("HOME")));
    }
    QList<int> sizes;
    for (qsizetype a = 1; a < args.size(); ++a)
        sizes.append(args.at(a).toInt());
    if (sizes.isEmpty())
        sizes = {250, 1000, 4000};
    for (int n : sizes)
        if (n < 10) {
            std::fprintf(stderr, "usage: bench_datacompareall [tables a side, at least 10] ...\n");
            return 2;
        }

    QElapsedTimer build;
    build.start();
    localserver::SqlError err;
    if (!localserver::Instances::exists(kInstance) && !localserver::Instances::create(kInstance, localserver::VersionProfile::Current, &err)) {
        std::fprintf(stderr, "the instance could not be made: %s\n", qPrintable(err.message));
        return 1;
    }
    for (int n : sizes)
        if (!ensureDatabases(n, serverName()))
            return 1;
    if (!writeSettings(sizes)) {
        std::fprintf(stderr, "the settings file could not be written or read back\n");
        return 1;
    }
    // A settings file written a moment ago is read with a second look at its bytes for a
    // few seconds (its timestamps are coarse); a user's was written long before the run.
    QThread::sleep(4);
    std::printf("build_databases_s=%.3f\nsettings_file_kb=%.0f\n", double(build.nsecsElapsed()) / 1e9,
                double(QFileInfo(gstrTablesCompsIni).size()) / 1024.0);
    std::fflush(stdout);

    double perTable250 = 0;
    for (int n : sizes) {
        std::printf("load_1m_%d=%.2f\n", n, loadAverage());
        std::vector<double> compare, compareCpu, read, readCpu, ratios, cpuRatios;
        for (int round = 0; round < 3; ++round) {
            Figures c, r;
            if (!child(QStringLiteral("compare"), n, &c) || !child(QStringLiteral("read"), n, &r)) {
                std::fprintf(stderr, "a measurement of %d tables failed\n", n);
                return 1;
            }
            compare.push_back(c.s);
            compareCpu.push_back(c.cpu);
            read.push_back(r.s);
            readCpu.push_back(r.cpu);
            ratios.push_back(c.s / r.s);
            cpuRatios.push_back(c.cpu / r.cpu);
            std::printf("data_compare_all_vs_read_%d_pair_%d=%.2f\n", n, round + 1, c.s / r.s);
            std::printf("data_compare_all_cpu_vs_read_%d_pair_%d=%.2f\n", n, round + 1, c.cpu / r.cpu);
        }
        const double seconds = median(compare);
        const double perTable = seconds * 1000.0 / n;
        if (n == 250)
            perTable250 = perTable;
        std::printf("data_compare_all_%d_s=%.3f\n", n, seconds);
        std::printf("data_compare_all_per_table_ms_%d=%.3f\n", n, perTable);
        std::printf("data_compare_all_cpu_s_%d=%.3f\n", n, median(compareCpu));
        std::printf("read_all_tables_%d_s=%.3f\n", n, median(read));
        std::printf("read_all_tables_cpu_s_%d=%.3f\n", n, median(readCpu));
        std::printf("data_compare_all_vs_read_%d=%.2f\n", n, median(ratios));
        // The same by processor time, which other work on a busy machine moves less.
        std::printf("data_compare_all_cpu_vs_read_%d=%.2f\n", n, median(cpuRatios));
        if (perTable250 > 0 && n != 250)
            std::printf("data_compare_all_per_table_%d_vs_250=%.2f\n", n, perTable / perTable250);
        calls("data_compare_all_s", n, compare);
        calls("data_compare_all_cpu_s", n, compareCpu);
        calls("read_all_tables_s", n, read);
        calls("read_all_tables_cpu_s", n, readCpu);
        std::fflush(stdout);
    }
    std::printf("load_1m_end=%.2f\n", loadAverage());
    return 0;
}
