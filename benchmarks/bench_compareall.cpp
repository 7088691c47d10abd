// Compare-all of structure over two databases of 5,000 objects each (1,000 tables with
// their primary keys, 1,500 procedures, 1,000 functions, 1,000 views, 300 triggers and
// 200 relationships) on the built-in local server, a few percent of them differing or
// present on one side only. Prints the time of the whole run (every type, constraints
// included; the databases are built beforehand and not timed) and of each type, and the
// processor time (user and system) of the whole run with its ratio to the elapsed time.
// Usage: bench_compareall
//
// Everything is made under a temporary folder, which is removed at the end.

#include "core/CancelFlags.h"
#include "core/Main.h"
#include "core/ServerInfo.h"
#include "core/Settings.h"
#include "platform/localserver/LocalServer.h"
#include "structure/CompareAllStructure.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

namespace {

const QString kInstance = QStringLiteral("QvnBenchCompareAll");

/// One side's script. The Target changes every 33rd object, drops every 50th and adds a
/// few of its own.
QString database(const QString &name, bool target)
{
    QString s = QStringLiteral("CREATE DATABASE %1\nGO\nUSE %1\nGO\n").arg(name);
    auto changed = [target](int i) { return target && i % 33 == 7; };
    auto dropped = [target](int i) { return target && i % 50 == 11; };
    for (int i = 0; i < 1000; ++i) {
        if (dropped(i))
            continue;
        s += QStringLiteral("CREATE TABLE dbo.T%1 (Id int NOT NULL CONSTRAINT pk_T%1 PRIMARY KEY CLUSTERED, "
                            "Name nvarchar(%2) NOT NULL, Ref int NULL, Created datetime NULL)\nGO\n")
                 .arg(i)
                 .arg(changed(i) ? 80 : 50);
    }
    for (int i = 0; i < 200; ++i) {
        const int child = 2 * i + 1, parent = 2 * i;
        if (dropped(child) || dropped(parent))
            continue;
        s += QStringLiteral("ALTER TABLE dbo.T%1 ADD CONSTRAINT FK_T%1_T%2 FOREIGN KEY (Ref) REFERENCES dbo.T%2 (Id)\nGO\n")
                 .arg(child)
                 .arg(parent);
    }
    for (int i = 0; i < 1500; ++i) {
        if (dropped(i))
            continue;
        s += QStringLiteral("CREATE PROCEDURE dbo.usp_P%1 @Id int AS\nBEGIN\n    SELECT Id, Name\n    FROM dbo.T%2\n"
                            "    WHERE Id = @Id%3\nEND\nGO\n")
                 .arg(i)
                 .arg(i % 1000)
                 .arg(changed(i) ? QStringLiteral(" AND Name <> N''") : QString());
    }
    for (int i = 0; i < 1000; ++i) {
        if (dropped(i))
            continue;
        s += QStringLiteral("CREATE FUNCTION dbo.fn_F%1 (@x int) RETURNS int AS\nBEGIN\n    RETURN @x * %2\nEND\nGO\n")
                 .arg(i)
                 .arg(changed(i) ? 3 : 2);
    }
    for (int i = 0; i < 1000; ++i) {
        if (dropped(i))
            continue;
        s += QStringLiteral("CREATE VIEW dbo.v_V%1 AS\nSELECT Id, Name%2\nFROM dbo.T%1\nGO\n")
                 .arg(i)
                 .arg(changed(i) ? QStringLiteral(", Created") : QString());
    }
    for (int i = 0; i < 300; ++i) {
        if (dropped(i))
            continue;
        s += QStringLiteral("CREATE TRIGGER dbo.trg_T%1 ON dbo.T%1 FOR DELETE AS\nSELECT %2\nGO\n")
                 .arg(i)
                 .arg(changed(i) ? 2 : 1);
    }
    if (target)
        for (int i = 0; i < 20; ++i)
            s += QStringLiteral("CREATE PROCEDURE dbo.usp_Extra%1 AS SELECT %1\nGO\n").arg(i);
    return s;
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
    void typeLine(int, const QString &caption) override
    {
        if (caption.endsWith(QStringLiteral(" Finished"))) {
            std::printf("compare_%s_s=%.3f\n", qPrintable(type), double(clock.nsecsElapsed() - typeStart) / 1e9);
            return;
        }
        type = caption.mid(10).chopped(3);   // "Comparing procedures..."
        typeStart = clock.nsecsElapsed();
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 1;
    qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.path() + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(tmp.path() + QStringLiteral("/config")));
    qputenv("HOME", QFile::encodeName(tmp.path()));
    SetFilePaths();

    localserver::SqlError err;
    const QString server = QStringLiteral("(localdb)\\") + kInstance;
    QElapsedTimer build;
    build.start();
    if (!localserver::Instances::create(kInstance, localserver::VersionProfile::Current, &err)
        || !localserver::Instances::runScript(server, QString(), database(QStringLiteral("BenchA"), false), &err)
        || !localserver::Instances::runScript(server, QString(), database(QStringLiteral("BenchB"), true), &err)) {
        std::fprintf(stderr, "set-up failed: %s (line %ld)\n", qPrintable(err.message), long(err.line));
        return 1;
    }
    std::printf("build_databases_s=%.3f\n", double(build.nsecsElapsed()) / 1e9);

    for (int side = 0; side < 2; ++side) {
        gudtServ[size_t(side)].strName = server;
        gudtServ[size_t(side)].blnLocalDb = true;
        gudtServ[size_t(side)].strVersion = QStringLiteral("15.0.2000.5");
        gudtServ[size_t(side)].lngNumVersion = 15;
    }
    gblnAnalyzeConstraints = true;
    ObjTypeFlags all{};
    for (int i = 0; i < 7; ++i)
        all[size_t(i)] = true;

    Timing timing;
    const double cpuBefore = ownCpu();
    timing.clock.start();
    QString enc;
    const ComparisonResult r = CompareAllStructureOnPanes(&timing, enc, QStringLiteral("BenchA"), QStringLiteral("BenchB"),
                                                          all, false, {}, {}, false);
    const double total = double(timing.clock.nsecsElapsed()) / 1e9;
    const double cpu = ownCpu() - cpuBefore;
    if (r.failed || !r.reportText.contains(QStringLiteral("List of procedures which differ:"))) {
        std::fprintf(stderr, "the comparison failed or found no differing procedure\n");
        return 1;
    }
    std::printf("compare_all_s=%.3f\n", total);
    // Processor time, which a busy machine disturbs less than the clock.
    std::printf("compare_all_cpu_s=%.3f\n", cpu);
    std::printf("compare_all_cpu_ratio=%.2f\n", cpu / total);
    std::printf("report_kb=%.1f\n", double(r.reportText.size()) / 1024.0);
    return 0;
}
