// How a batch's cost grows with its statements, and its memory with its text, on the local server.
// Runs one batch of 1,000 and one of 16,000 statements (a SELECT, an INSERT ... SELECT ... WHERE
// and an UPDATE ... WHERE by key, in turn) and prints their times and the ratio of the two
// in processor time (batch_statements_16k_vs_1k=; 16 is linear). Then runs one batch of
// INSERT ... VALUES statements of 1,000 rows each, about 100 MB of text (an argument sets the megabytes) and prints
// the peak resident memory of the process, the text included (batch_100mb_peak_rss_mb=).
// Runs in a temporary data folder; nothing of the user's is touched.

#include "platform/localserver/LocalServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

using namespace localserver;

namespace {

const QString kServer = QStringLiteral("(localdb)\\BenchBatch");

bool check(const SqlError &err, const char *what)
{
    if (!err.isError())
        return true;
    std::fprintf(stderr, "%s failed: Msg %d: %s\n", what, err.number, qPrintable(err.message));
    return false;
}

/// Runs `sql` to its end, every result read; false on an error.
bool runAll(Session *s, const QString &sql, const char *what)
{
    SqlError err;
    std::unique_ptr<Batch> b = s->execute(sql, {}, &err);
    if (!b)
        return check(err, what);
    do {
        QVector<QVariant> row;
        while (b->fetch(&row, &err)) {
        }
        if (!check(err, what))
            return false;
    } while (b->nextResult(&err));
    return check(err, what);
}

/// Milliseconds of processor time (user and system) the process has used so far.
double cpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

/// Milliseconds one batch of `count` statements takes, after the table is emptied, wall clock and
/// processor time; false on an error.
bool statementsBatchMs(Session *s, int count, double *wallMs, double *cpu)
{
    if (!runAll(s, QStringLiteral("DELETE FROM dbo.Log"), "empty"))
        return false;
    QString sql;
    for (int k = 0; k < count; ++k) {
        switch (k % 3) {
        case 0:
            sql += QStringLiteral("SELECT %1 AS x;\n").arg(k);
            break;
        case 1:
            sql += QStringLiteral("INSERT INTO dbo.Log (Id, Note) SELECT %1, N'n' WHERE %1 >= 0;\n").arg(k);
            break;
        default:
            sql += QStringLiteral("UPDATE dbo.Log SET Note = N'u' WHERE Id = %1;\n").arg(k - 1);
            break;
        }
    }
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = cpuMs();
    if (!runAll(s, sql, "statements batch"))
        return false;
    *wallMs = double(timer.nsecsElapsed()) / 1e6;
    *cpu = cpuMs() - cpuStart;
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    QCoreApplication app(argc, argv);
    const int megabytes = argc > 1 ? QByteArray(argv[1]).toInt() : 100;

    SqlError err;
    if (!Instances::create(QStringLiteral("BenchBatch"), VersionProfile::Current, &err) || !check(err, "create instance"))
        return 1;
    if (!Instances::runScript(kServer, QString(),
                              QStringLiteral("CREATE DATABASE B\nGO\nUSE B\n"
                                             "CREATE TABLE dbo.Log (Id int NOT NULL PRIMARY KEY, Note nvarchar(20) NULL)\n"
                                             "CREATE TABLE dbo.Rows (Id int NOT NULL, Name nvarchar(40) NULL, Amount decimal(12,2) NULL, "
                                             "Made datetime NULL)\n"),
                              &err)
        || !check(err, "create tables"))
        return 1;
    std::unique_ptr<Session> s = Session::connect(kServer, QStringLiteral("B"), &err);
    if (!s)
        return check(err, "connect") ? 1 : 1;

    // Processor time makes the ratio: on a machine others share, the wall clock also counts
    // the waits for a processor.
    double small = 0, large = 0, smallCpu = 0, largeCpu = 0;
    if (!statementsBatchMs(s.get(), 1000, &small, &smallCpu) || !statementsBatchMs(s.get(), 16000, &large, &largeCpu))
        return 1;
    std::printf("batch_1k_statements_ms=%.1f\n", small);
    std::printf("batch_16k_statements_ms=%.1f\n", large);
    std::printf("batch_1k_statements_cpu_ms=%.1f\n", smallCpu);
    std::printf("batch_16k_statements_cpu_ms=%.1f\n", largeCpu);
    std::printf("batch_statements_16k_vs_1k=%.2f\n", largeCpu / smallCpu);

    // INSERT ... VALUES of 1,000 rows each (the most one VALUES takes), as a script of data writes them.
    QString text;
    const qsizetype wanted = qsizetype(megabytes) * 1024 * 1024;
    text.reserve(wanted + 200);
    int rows = 0;
    while (text.size() < wanted) {
        text += (rows % 1000 == 0 ? QStringLiteral(";\nINSERT INTO dbo.Rows (Id, Name, Amount, Made) VALUES\n") : QStringLiteral(",\n"))
                + QStringLiteral("(%1, N'name of row %1', %2.50, '2024-01-%3')").arg(rows).arg(rows % 10000).arg(rows % 28 + 1, 2, 10, QLatin1Char('0'));
        ++rows;
    }
    text.remove(0, 2);
    QElapsedTimer timer;
    timer.start();
    const bool ran = runAll(s.get(), text, "100 MB batch");
    const double seconds = timer.elapsed() / 1000.0;
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    std::printf("batch_%dmb_rows=%d\n", megabytes, rows);
    std::printf("batch_%dmb_seconds=%.1f\n", megabytes, seconds);
    std::printf("batch_%dmb_peak_rss_mb=%ld\n", megabytes, u.ru_maxrss / 1024);
    return ran ? 0 : 1;
}
