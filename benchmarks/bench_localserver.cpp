// Loads 1,000,000 rows x 10 columns into a table of the local server and reads them back
// ordered by key, through the server's own interface. Prints load time, read time and peak
// memory; then how long text nested 100,000 deep takes to be refused (deep_nesting_*_ms=).
// Runs in a temporary data folder; nothing of the user's is touched.

#include "platform/localserver/LocalServer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>
#include <tuple>

using namespace localserver;

namespace {

long peakKiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

long currentKiB()
{
    FILE *f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * 4;
}

bool check(const SqlError &err, const char *what)
{
    if (!err.isError())
        return true;
    std::fprintf(stderr, "%s failed: Msg %d: %s\n", what, err.number, qPrintable(err.message));
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    QCoreApplication app(argc, argv);
    const int total = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    const int perStatement = 100;

    SqlError err;
    if (!Instances::create(QStringLiteral("Bench"), VersionProfile::Current, &err) || !check(err, "create instance"))
        return 1;
    if (!Instances::runScript(QStringLiteral("(localdb)\\Bench"), QString(),
                              QStringLiteral("CREATE DATABASE Bench\nGO\nUSE Bench\nCREATE TABLE dbo.Big (Id int NOT NULL PRIMARY KEY, "
                                             "Qty int NULL, Total bigint NULL, Name nvarchar(40) NULL, Code varchar(20) NULL, "
                                             "Price decimal(12,2) NULL, Ratio float NULL, Made datetime NULL, Active bit NULL, Note nvarchar(100) NULL)\n"),
                              &err))
        return check(err, "create table") ? 1 : 1;
    std::unique_ptr<Session> s = Session::connect(QStringLiteral("(localdb)\\Bench"), QStringLiteral("Bench"), &err);
    if (!s)
        return check(err, "connect") ? 1 : 1;

    QString insert = QStringLiteral("INSERT INTO dbo.Big (Id, Qty, Total, Name, Code, Price, Ratio, Made, Active, Note) VALUES ");
    for (int r = 0; r < perStatement; ++r)
        insert += (r ? QStringLiteral(", ") : QString()) + QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const QDateTime base(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);

    QElapsedTimer timer;
    timer.start();
    s->execute(QStringLiteral("BEGIN TRANSACTION"), {}, &err);
    QVector<QVariant> params;
    params.reserve(perStatement * 10);
    for (int done = 0; done < total; done += perStatement) {
        params.clear();
        for (int r = 0; r < perStatement; ++r) {
            const int i = done + r;
            // Keys arrive out of order, so that reading them back in order means something.
            const qlonglong key = (qlonglong(i) * 7919) % total;
            params << QVariant(key) << QVariant(i % 1000) << QVariant(qlonglong(i) * 1000) << QVariant(QStringLiteral("Name %1").arg(i))
                   << QVariant(QStringLiteral("C%1").arg(i % 97)) << QVariant((i % 10000) / 100.0) << QVariant(i / 7.0)
                   << QVariant(base.addSecs(i)) << QVariant(i % 2 == 0) << (i % 5 ? QVariant(QStringLiteral("note ščř %1").arg(i)) : QVariant());
        }
        if (!s->execute(insert, params, &err) && !check(err, "insert"))
            return 1;
    }
    if (!s->execute(QStringLiteral("COMMIT"), {}, &err) && !check(err, "commit"))
        return 1;
    const double loadSeconds = timer.elapsed() / 1000.0;
    const long afterLoad = currentKiB();

    timer.restart();
    std::unique_ptr<Batch> b = s->execute(QStringLiteral("SELECT * FROM dbo.Big ORDER BY Id"), {}, &err);
    if (!b)
        return check(err, "select") ? 1 : 1;
    QVector<QVariant> row;
    qlonglong count = 0, previous = -1;
    bool ordered = true;
    long readPeak = 0;
    while (b->fetch(&row, &err)) {
        const qlonglong id = row.at(0).toLongLong();
        ordered = ordered && id > previous;
        previous = id;
        if (++count % 100000 == 0)
            readPeak = qMax(readPeak, currentKiB());
    }
    if (!check(err, "fetch"))
        return 1;
    const double readSeconds = timer.elapsed() / 1000.0;

    std::printf("rows loaded:          %d (10 columns, %d rows per INSERT, one transaction)\n", total, perStatement);
    std::printf("load time:            %.2f s (%.0f rows/s)\n", loadSeconds, total / loadSeconds);
    std::printf("rows read back:       %lld, ordered by key: %s\n", count, ordered && count == total ? "yes" : "NO");
    std::printf("read time:            %.2f s (%.0f rows/s)\n", readSeconds, count / readSeconds);
    std::printf("resident after load:  %ld KiB\n", afterLoad);
    std::printf("resident while read:  %ld KiB (highest sample)\n", readPeak);
    std::printf("peak resident memory: %ld KiB\n", peakKiB());

    // Text nested 100,000 deep is refused (Msg 191) in time linear in its length.
    bool refused = true;
    for (const auto &[name, open, close] : {std::tuple{"parens", "(", ")"}, std::tuple{"minus", "- ", ""}, std::tuple{"abs", "ABS(", ")"}}) {
        const QString deep = QStringLiteral("SELECT ") + QString::fromLatin1(open).repeated(100000) + QStringLiteral("1")
                             + QString::fromLatin1(close).repeated(100000);
        timer.restart();
        err = SqlError();
        const bool ran = s->execute(deep, {}, &err) != nullptr;
        refused = refused && !ran && err.number == 191;
        std::printf("deep_nesting_100000_%s_ms=%lld\n", name, static_cast<long long>(timer.elapsed()));
    }
    return ordered && count == total && refused ? 0 : 1;
}
