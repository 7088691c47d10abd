// Loads 1,000,000 rows x 10 columns into a table of the local server and reads them back
// ordered by key, through the server's own interface. Prints load time, read time and peak
// memory; then how long text nested 100,000 deep takes to be refused (deep_nesting_*_ms=);
// then the disk that rows of about 1,050 bytes take in a table with a clustered primary key,
// against the same rows in a table without one (keyed_long_row_disk_ratio=, an int key;
// keyed_long_row_disk_ratio_varchar_key=, a key of a varchar and an int).
// Runs in a temporary data folder; nothing of the user's is touched.

#include "platform/localserver/LocalServer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>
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

/// Bytes of the pages of the stored table of `table` and its indexes in the file `path`.
qint64 tableBytes(const QString &path, qint64 objId)
{
    sqlite3 *db = nullptr;
    qint64 bytes = -1;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        const QByteArray sql = QStringLiteral("SELECT sum(d.pgsize) FROM dbstat d JOIN sqlite_schema m ON m.name = d.name "
                                              "WHERE m.tbl_name = 't_%1'").arg(objId).toUtf8();
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            bytes = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return bytes;
}

/// The disk `rows` rows of about 1,050 bytes take in a table keyed by `key` over the same rows
/// in a table without a key, both in database `database` of the instance; -1 when it fails.
double keyedDiskRatio(const QString &database, const QString &key, int rows)
{
    const QString server = QStringLiteral("(localdb)\\Bench");
    SqlError err;
    const QString columns = QStringLiteral("(Code varchar(12) NOT NULL, Id int NOT NULL, Body varchar(1200) NULL");
    if (!Instances::runScript(server, QString(),
                              QStringLiteral("CREATE DATABASE %1\nGO\nUSE %1\nCREATE TABLE dbo.Keyed %2, CONSTRAINT PK_Keyed PRIMARY KEY (%3))\n"
                                             "CREATE TABLE dbo.Unkeyed %2)\n")
                                  .arg(database, columns, key),
                              &err)
        || !check(err, "create tables"))
        return -1;
    std::unique_ptr<Session> s = Session::connect(server, database, &err);
    if (!s || !check(err, "connect"))
        return -1;
    const int perStatement = 50;
    QString values;
    for (int r = 0; r < perStatement; ++r)
        values += (r ? QStringLiteral(", ") : QString()) + QStringLiteral("(?, ?, ?)");
    QVector<QVariant> params;
    s->execute(QStringLiteral("BEGIN TRANSACTION"), {}, &err);
    for (int done = 0; done < rows; done += perStatement) {
        params.clear();
        for (int r = 0; r < perStatement; ++r) {
            const int i = done + r;
            const qlonglong id = (qlonglong(i) * 7919) % rows;  // keys out of order
            params << QVariant(QStringLiteral("K%1").arg(id % 97)) << QVariant(id)
                   << QVariant(QStringLiteral("%1 ").arg(id).repeated(1000 / (QString::number(id).size() + 1) + 1).left(1020 + int(id % 61)));
        }
        for (const char *table : {"Keyed", "Unkeyed"})
            if (!s->execute(QStringLiteral("INSERT INTO dbo.%1 (Code, Id, Body) VALUES ").arg(QLatin1String(table)) + values, params, &err)
                && !check(err, "insert"))
                return -1;
    }
    if (!s->execute(QStringLiteral("COMMIT"), {}, &err) && !check(err, "commit"))
        return -1;
    std::unique_ptr<Batch> ids = s->execute(QStringLiteral("SELECT OBJECT_ID('dbo.Keyed'), OBJECT_ID('dbo.Unkeyed')"), {}, &err);
    QVector<QVariant> row;
    if (!ids || !ids->fetch(&row, &err))
        return -1;
    ids.reset();
    std::unique_ptr<Batch> file = s->execute(QStringLiteral("SELECT filename FROM master..sysdatabases WHERE name = ?"), {database}, &err);
    QVector<QVariant> name;
    if (!file || !file->fetch(&name, &err))
        return -1;
    file.reset();
    s.reset();
    const qint64 keyed = tableBytes(name.value(0).toString(), row.value(0).toLongLong());
    const qint64 unkeyed = tableBytes(name.value(0).toString(), row.value(1).toLongLong());
    return keyed > 0 && unkeyed > 0 ? double(keyed) / double(unkeyed) : -1;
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
    s.reset();

    const double intKey = keyedDiskRatio(QStringLiteral("LongRows"), QStringLiteral("Id"), 30000);
    const double textKey = keyedDiskRatio(QStringLiteral("LongRowsText"), QStringLiteral("Code, Id"), 30000);
    std::printf("keyed_long_row_disk_ratio=%.3f\n", intKey);
    std::printf("keyed_long_row_disk_ratio_varchar_key=%.3f\n", textKey);
    return ordered && count == total && refused && intKey > 0 && textKey > 0 ? 0 : 1;
}
