// Measures the same work on the built-in local server and on SQLite reading the very same
// database file: an ordered read of a whole table (every column with its native accessor,
// no value turned back into text), through the local server's own interface, GetAdoRS
// server-side and GetAdoRS client-side; two tables read side by side and compared; and a
// load of 100-row parameterised INSERTs with keys out of order in one transaction; a table
// keyed by text (its keys built and read in the server's collation, a tenth of them accented)
// read in key order, and a sort by an unindexed text column, where every comparison is the
// collation's.
// Each run is a child process of its own, so that its peak memory is its own.
//
// Prints name=value lines: <path>_<rows>_s (seconds), <path>_<rows>_cpu_s (processor seconds,
// which a busy machine disturbs less), <path>_<rows>_ratio and _cpu_ratio (to SQLite doing the
// same work) and <path>_<rows>_peak_mib. Usage: bench_ado [rows ...]   (default 1000000)
// Everything is made under a temporary folder, which is removed at the end; with
// QVN_BENCH_KEEP=<folder> it is made there once and reused, so that one path can be profiled
// alone: XDG_DATA_HOME=<folder>/data XDG_CONFIG_HOME=<folder>/config bench_ado --run <path> <rows>.

#include "catalog/DataAccess.h"
#include "core/Settings.h"
#include "platform/localserver/LocalServer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

#include <sqlite3.h>

namespace {

const QString kServer = QStringLiteral("(localdb)\\QvnBench");
const QString kDb = QStringLiteral("Bench");
constexpr int kColumns = 10;
constexpr int kLoadBlock = 100;

QString tableName(qint64 rows, const char *suffix = "")
{
    return QStringLiteral("Rows%1%2").arg(rows).arg(QLatin1String(suffix));
}

/// Peak resident memory of this process in MiB.
double peakMiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

const char *const kColumnsSql =
    "(Id int NOT NULL PRIMARY KEY, A int, B bigint, C float, D decimal(12,2), E nvarchar(20), "
    "F nvarchar(40), G datetime, H bit, I money)";

// Six cross-joined copies of the digits 0-9 give a million numbers; a TOP trims them.
QString fillStatement(const QString &table, qint64 rows)
{
    return QStringLiteral(
               "INSERT INTO %1 (Id, A, B, C, D, E, F, G, H, I) "
               "SELECT TOP (%2) n, n %% 97, n * 100003, n * 0.5, n * 1.25, "
               "N'name of row', N'second text ' + CAST(n %% 1000 AS nvarchar(10)), "
               "DATEADD(second, n, '2024-01-02T03:04:05.123'), n %% 2, n * 0.0125 "
               "FROM (SELECT a.d + 10 * b.d + 100 * c.d + 1000 * e.d + 10000 * f.d + 100000 * g.d AS n "
               "FROM Digits a CROSS JOIN Digits b CROSS JOIN Digits c CROSS JOIN Digits e "
               "CROSS JOIN Digits f CROSS JOIN Digits g) AS x ORDER BY n")
        .arg(table)
        .arg(rows)
        .replace(QLatin1String("%%"), QLatin1String("%"));
}

QString databaseFile()
{
    return QDir(localserver::Instances::folder(localserver::Instances::instanceName(kServer)))
        .filePath(kDb + QStringLiteral(".mdf"));
}

/// The SQLite table behind a table of the local server. (The catalog's names use the local
/// server's own collation, which a plain connection does not have.)
QByteArray physicalTable(sqlite3 *db, const QString &table)
{
    sqlite3_stmt *st = nullptr;
    QByteArray physical;
    if (sqlite3_prepare_v2(db, "SELECT physical FROM qvn_obj WHERE name = ?1 COLLATE BINARY", -1, &st, nullptr) == SQLITE_OK) {
        const QByteArray name = table.toUtf8();
        sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW)
            physical = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
    }
    sqlite3_finalize(st);
    return physical;
}

int setUp(const QList<qint64> &sizes)
{
    localserver::SqlError err;
    if (!localserver::Instances::create(localserver::Instances::instanceName(kServer),
                                        localserver::VersionProfile::Current, &err)) {
        fprintf(stderr, "cannot create the instance: %s\n", qPrintable(err.message));
        return 1;
    }
    QString script = QStringLiteral("CREATE DATABASE Bench\nGO\nUSE Bench\nGO\n"
                                    "CREATE TABLE Digits (d int NOT NULL)\nGO\n");
    for (int d = 0; d < 10; ++d)
        script += QStringLiteral("INSERT INTO Digits VALUES (%1)\n").arg(d);
    script += QStringLiteral("GO\n");
    for (qint64 rows : sizes) {
        for (const char *suffix : {"", "Copy"}) {
            const QString table = tableName(rows, suffix);
            script += QStringLiteral("CREATE TABLE %1 %2\nGO\n%3\nGO\n")
                          .arg(table, QLatin1String(kColumnsSql), fillStatement(table, rows));
        }
        script += QStringLiteral("CREATE TABLE %1 (K nvarchar(40) NOT NULL PRIMARY KEY, V int NOT NULL)\nGO\n"
                                 "INSERT INTO %1 (K, V) SELECT CASE WHEN Id %% 10 = 0 THEN N'Ärger ' ELSE N'key ' END "
                                 "+ CAST(Id %% 1000 AS nvarchar(10)) + N' ' + CAST(Id AS nvarchar(10)), Id FROM %2\nGO\n")
                      .arg(tableName(rows, "Keyed"), tableName(rows))
                      .replace(QLatin1String("%%"), QLatin1String("%"));
        script += QStringLiteral("CREATE TABLE %1 %2\nGO\n").arg(tableName(rows, "Load"), QLatin1String(kColumnsSql));
        script += QStringLiteral("CREATE TABLE %1 %2\nGO\n").arg(tableName(rows, "LoadDirect"), QLatin1String(kColumnsSql));
    }
    QElapsedTimer t;
    t.start();
    if (!localserver::Instances::runScript(kServer, QStringLiteral("master"), script, &err)) {
        fprintf(stderr, "cannot load the rows: %s\n", qPrintable(err.message));
        return 1;
    }
    fprintf(stderr, "loaded the local server in %.1f s\n", t.elapsed() / 1000.0);
    return 0;
}

// --- what each run reads ---------------------------------------------------------------------

/// Sums what a row holds without turning any value into text.
struct Checksum {
    double sum = 0;
    qint64 rows = 0;
    void add(const QVariant &v)
    {
        switch (v.typeId()) {
        case QMetaType::LongLong:
            sum += double(v.toLongLong() % 1000);
            break;
        case QMetaType::Double:
            sum += v.toDouble() > 0 ? 1 : 0;
            break;
        case QMetaType::QString:
            sum += double(v.toString().size());
            break;
        case QMetaType::QDateTime:
            sum += v.toDateTime().isValid() ? 1 : 0;
            break;
        case QMetaType::Bool:
            sum += v.toBool() ? 1 : 0;
            break;
        default:
            break;
        }
    }
};

void sumSqliteColumn(sqlite3_stmt *st, int c, Checksum *sum)
{
    switch (sqlite3_column_type(st, c)) {
    case SQLITE_INTEGER:
        sum->sum += double(sqlite3_column_int64(st, c) % 1000);
        break;
    case SQLITE_FLOAT:
        sum->sum += sqlite3_column_double(st, c) > 0 ? 1 : 0;
        break;
    case SQLITE_TEXT:
        sqlite3_column_text(st, c);
        sum->sum += double(sqlite3_column_bytes(st, c));
        break;
    default:
        break;
    }
}

sqlite3 *openDirect(int flags)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(databaseFile()).constData(), &db, flags, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

const QString kSelect = QStringLiteral("SELECT Id, A, B, C, D, E, F, G, H, I FROM %1 ORDER BY Id");

int readSqlite(qint64 rows, Checksum *sum)
{
    sqlite3 *db = openDirect(SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    if (!db)
        return 1;
    const QByteArray sql = kSelect.arg(QString::fromUtf8(physicalTable(db, tableName(rows)))).toUtf8();
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
        return 1;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++sum->rows;
        for (int c = 0; c < kColumns; ++c)
            sumSqliteColumn(st, c, sum);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return 0;
}

const QString kKeyed = QStringLiteral("SELECT K, V FROM %1 ORDER BY K");
const QString kSortText = QStringLiteral("SELECT Id, F FROM %1 ORDER BY F, Id");

/// The text-keyed read and the text sort straight from SQLite. Its TSQL collation compares
/// bytes: a key-order read walks the index either way, and a sort costs the same number of
/// comparisons whatever they answer.
int textSqlite(qint64 rows, bool sort, Checksum *sum)
{
    sqlite3 *db = openDirect(SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    if (!db)
        return 1;
    sqlite3_create_collation(db, "TSQL", SQLITE_UTF8, nullptr, [](void *, int n1, const void *a, int n2, const void *b) {
        const int r = memcmp(a, b, size_t(qMin(n1, n2)));
        return r ? r : n1 - n2;
    });
    const QString table = QString::fromUtf8(physicalTable(db, tableName(rows, sort ? "" : "Keyed")));
    const QByteArray sql = sort ? QStringLiteral("SELECT \"Id\", \"F\" FROM %1 ORDER BY \"F\", \"Id\"").arg(table).toUtf8()
                                : QStringLiteral("SELECT \"K\", \"V\" FROM %1 ORDER BY \"K\"").arg(table).toUtf8();
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
        fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++sum->rows;
        sumSqliteColumn(st, 0, sum);
        sumSqliteColumn(st, 1, sum);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return 0;
}

int textSession(qint64 rows, bool sort, Checksum *sum)
{
    localserver::SqlError err;
    auto session = localserver::Session::connect(kServer, kDb, &err);
    auto batch = session ? session->execute((sort ? kSortText : kKeyed).arg(tableName(rows, sort ? "" : "Keyed")), {}, &err) : nullptr;
    if (!batch) {
        fprintf(stderr, "session failed: %s\n", qPrintable(err.message));
        return 1;
    }
    QVector<QVariant> row;
    while (batch->fetch(&row, &err)) {
        ++sum->rows;
        for (const QVariant &v : std::as_const(row))
            sum->add(v);
    }
    return err.isError() ? 1 : 0;
}

int readSession(qint64 rows, Checksum *sum)
{
    localserver::SqlError err;
    auto session = localserver::Session::connect(kServer, kDb, &err);
    auto batch = session ? session->execute(kSelect.arg(tableName(rows)), {}, &err) : nullptr;
    if (!batch) {
        fprintf(stderr, "session failed: %s\n", qPrintable(err.message));
        return 1;
    }
    QVector<QVariant> row;
    while (batch->fetch(&row, &err)) {
        ++sum->rows;
        for (const QVariant &v : std::as_const(row))
            sum->add(v);
    }
    return err.isError() ? 1 : 0;
}

bool openAdo(const QString &sql, bool clientSide, ado::Recordset *rs)
{
    glngCursorLocation = clientSide ? 3 : 2;
    glngCacheSize = 100;
    gblnNoErrorMessages = true;
    ServerInfo server;
    server.strName = kServer;
    server.blnLocalDb = true;
    long errNumber = 0;
    QString errText;
    if (GetAdoRS(server, 1, sql, *rs, kDb, &errNumber, &errText) == -1) {
        fprintf(stderr, "GetAdoRS failed: %ld %s\n", errNumber, qPrintable(errText));
        return false;
    }
    return true;
}

int readAdo(qint64 rows, bool clientSide, Checksum *sum)
{
    ado::Recordset rs;
    if (!openAdo(kSelect.arg(tableName(rows)), clientSide, &rs))
        return 1;
    for (; !rs.eof(); rs.moveNext()) {
        ++sum->rows;
        for (const QVariant &v : rs.row())
            sum->add(v);
    }
    if (rs.error().isError()) {
        fprintf(stderr, "reading failed: %s\n", qPrintable(rs.error().description));
        return 1;
    }
    return 0;
}

/// Two tables read in step, row by row, and compared value by value; the sum counts
/// the values that differ (none: the tables are copies).
int compareSqlite(qint64 rows, Checksum *sum)
{
    sqlite3 *db = openDirect(SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    if (!db)
        return 1;
    sqlite3_stmt *st[2] = {nullptr, nullptr};
    for (int k = 0; k < 2; ++k) {
        const QByteArray sql = kSelect.arg(QString::fromUtf8(physicalTable(db, tableName(rows, k ? "Copy" : "")))).toUtf8();
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &st[k], nullptr) != SQLITE_OK)
            return 1;
    }
    while (sqlite3_step(st[0]) == SQLITE_ROW && sqlite3_step(st[1]) == SQLITE_ROW) {
        ++sum->rows;
        for (int c = 0; c < kColumns; ++c) {
            const int type = sqlite3_column_type(st[0], c);
            bool same = type == sqlite3_column_type(st[1], c);
            if (same) {
                switch (type) {
                case SQLITE_INTEGER:
                    same = sqlite3_column_int64(st[0], c) == sqlite3_column_int64(st[1], c);
                    break;
                case SQLITE_FLOAT:
                    same = sqlite3_column_double(st[0], c) == sqlite3_column_double(st[1], c);
                    break;
                case SQLITE_TEXT:
                case SQLITE_BLOB: {
                    const void *a = sqlite3_column_blob(st[0], c);
                    const void *b = sqlite3_column_blob(st[1], c);
                    const int n = sqlite3_column_bytes(st[0], c);
                    same = n == sqlite3_column_bytes(st[1], c) && memcmp(a, b, size_t(n)) == 0;
                    break;
                }
                default:
                    break;
                }
            }
            sum->sum += same ? 0 : 1;
        }
    }
    sqlite3_finalize(st[0]);
    sqlite3_finalize(st[1]);
    sqlite3_close(db);
    return 0;
}

int compareAdo(qint64 rows, Checksum *sum)
{
    ado::Recordset a, b;
    if (!openAdo(kSelect.arg(tableName(rows)), false, &a) || !openAdo(kSelect.arg(tableName(rows, "Copy")), false, &b))
        return 1;
    for (; !a.eof() && !b.eof(); a.moveNext(), b.moveNext()) {
        ++sum->rows;
        const QVector<QVariant> &ra = a.row(), &rb = b.row();
        for (int c = 0; c < kColumns; ++c)
            sum->sum += ra.at(c) == rb.at(c) ? 0 : 1;
    }
    return a.error().isError() || b.error().isError() ? 1 : 0;
}

// --- the load ----------------------------------------------------------------------------------

/// The key of the n-th row loaded: every key once, out of order.
qint64 loadKey(qint64 n, qint64 rows)
{
    return (n * 7919) % rows;
}

QVector<QVariant> loadRow(qint64 key)
{
    return {qlonglong(key), qlonglong(key % 97), qlonglong(key * 100003), double(key) * 0.5,
            QStringLiteral("%1.%2").arg(key / 4).arg((key % 4) * 25, 2, 10, QLatin1Char('0')),
            QStringLiteral("name of row"), QStringLiteral("second text %1").arg(key % 1000),
            QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 123), Qt::UTC).addSecs(key), bool(key % 2),
            QStringLiteral("%1.%2").arg(key / 80).arg((key % 80) * 125, 4, 10, QLatin1Char('0'))};
}

QString insertText(const QString &table, const char *mark)
{
    QStringList rowsText;
    QStringList marks;
    for (int c = 0; c < kColumns; ++c)
        marks << QLatin1String(mark);
    for (int r = 0; r < kLoadBlock; ++r)
        rowsText << QLatin1Char('(') + marks.join(QLatin1String(", ")) + QLatin1Char(')');
    return QStringLiteral("INSERT INTO %1 (Id, A, B, C, D, E, F, G, H, I) VALUES %2").arg(table, rowsText.join(QLatin1String(", ")));
}

int loadSession(qint64 rows, Checksum *sum)
{
    localserver::SqlError err;
    auto session = localserver::Session::connect(kServer, kDb, &err);
    if (!session || !session->execute(QStringLiteral("BEGIN TRANSACTION"), {}, &err))
        return 1;
    const QString insert = insertText(tableName(rows, "Load"), "?");
    QVector<QVariant> values;
    for (qint64 n = 0; n < rows; n += kLoadBlock) {
        values.clear();
        for (qint64 r = n; r < n + kLoadBlock; ++r)
            values += loadRow(loadKey(r, rows));
        if (!session->execute(insert, values, &err)) {
            fprintf(stderr, "load failed: %s\n", qPrintable(err.message));
            return 1;
        }
        sum->rows += kLoadBlock;
    }
    return session->execute(QStringLiteral("COMMIT"), {}, &err) ? 0 : 1;
}

/// SQLite's own load of the same rows, as the local server stores them: one prepared
/// INSERT in one transaction, with the pragmas the local server sets for a write.
int loadSqlite(qint64 rows, Checksum *sum)
{
    sqlite3 *db = openDirect(SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
    if (!db)
        return 1;
    sqlite3_exec(db, "PRAGMA synchronous = NORMAL; PRAGMA temp_store = MEMORY; PRAGMA main.cache_size = -32000; PRAGMA cache_spill = 8000; BEGIN",
                 nullptr, nullptr, nullptr);
    const QByteArray sql = insertText(QString::fromUtf8(physicalTable(db, tableName(rows, "LoadDirect"))), "?")
                               .replace(QLatin1String("(Id, A, B, C, D, E, F, G, H, I)"), QLatin1String("(\"Id\", \"A\", \"B\", \"C\", \"D\", \"E\", \"F\", \"G\", \"H\", \"I\")"))
                               .toUtf8();
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
        fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    for (qint64 n = 0; n < rows; n += kLoadBlock) {
        int mark = 1;
        for (qint64 r = n; r < n + kLoadBlock; ++r) {
            const qint64 key = loadKey(r, rows);
            // Stored as the local server stores them: integers, doubles, narrow decimals as
            // doubles, texts, date-times as text.
            const QByteArray second = QStringLiteral("second text %1").arg(key % 1000).toUtf8();
            const QByteArray when = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 123), Qt::UTC).addSecs(key).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8();
            sqlite3_bind_int64(st, mark++, key);
            sqlite3_bind_int64(st, mark++, key % 97);
            sqlite3_bind_int64(st, mark++, key * 100003);
            sqlite3_bind_double(st, mark++, double(key) * 0.5);
            sqlite3_bind_double(st, mark++, double(key) * 0.25);
            sqlite3_bind_text(st, mark++, "name of row", -1, SQLITE_STATIC);
            sqlite3_bind_text(st, mark++, second.constData(), int(second.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, mark++, when.constData(), int(when.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(st, mark++, key % 2);
            // money has more digits than a double holds: kept as exact text.
            const QByteArray money = QStringLiteral("%1.%2").arg(key / 80).arg((key % 80) * 125, 4, 10, QLatin1Char('0')).toUtf8();
            sqlite3_bind_text(st, mark++, money.constData(), int(money.size()), SQLITE_TRANSIENT);
        }
        if (sqlite3_step(st) != SQLITE_DONE) {
            fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
            return 1;
        }
        sqlite3_reset(st);
        sum->rows += kLoadBlock;
    }
    sqlite3_finalize(st);
    const int rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK ? 0 : 1;
}

/// One measured run; prints "seconds MiB rows checksum cpu-seconds".
int runOne(const QString &mode, qint64 rows)
{
    QElapsedTimer t;
    t.start();
    Checksum sum;
    int status = 1;
    if (mode == QLatin1String("read_sqlite"))
        status = readSqlite(rows, &sum);
    else if (mode == QLatin1String("read_session"))
        status = readSession(rows, &sum);
    else if (mode == QLatin1String("read_server"))
        status = readAdo(rows, false, &sum);
    else if (mode == QLatin1String("read_client"))
        status = readAdo(rows, true, &sum);
    else if (mode == QLatin1String("compare_sqlite"))
        status = compareSqlite(rows, &sum);
    else if (mode == QLatin1String("compare_server"))
        status = compareAdo(rows, &sum);
    else if (mode == QLatin1String("keyed_sqlite"))
        status = textSqlite(rows, false, &sum);
    else if (mode == QLatin1String("keyed_session"))
        status = textSession(rows, false, &sum);
    else if (mode == QLatin1String("sorttext_sqlite"))
        status = textSqlite(rows, true, &sum);
    else if (mode == QLatin1String("sorttext_session"))
        status = textSession(rows, true, &sum);
    else if (mode == QLatin1String("load_sqlite"))
        status = loadSqlite(rows, &sum);
    else if (mode == QLatin1String("load_session"))
        status = loadSession(rows, &sum);
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    const double cpu = double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    printf("%.3f %.1f %lld %.0f %.3f\n", t.elapsed() / 1000.0, peakMiB(), static_cast<long long>(sum.rows), sum.sum, cpu);
    return status == 0 && sum.rows == rows ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    const QStringList args = [&] {
        QStringList a;
        for (int i = 1; i < argc; ++i)
            a << QString::fromLocal8Bit(argv[i]);
        return a;
    }();
    if (args.size() == 3 && args.at(0) == QLatin1String("--run")) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
        return runOne(args.at(1), args.at(2).toLongLong());
    }

    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 1;
    const QString keep = qEnvironmentVariable("QVN_BENCH_KEEP");
    const QString folder = keep.isEmpty() ? tmp.path() : keep;
    const bool made = !keep.isEmpty() && QDir(keep + QStringLiteral("/data")).exists();
    // Keep the benchmark's instance out of the user's data folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder + QStringLiteral("/config")));
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));

    QList<qint64> sizes;
    for (const QString &a : args)
        if (a.toLongLong() > 0)
            sizes << a.toLongLong() / kLoadBlock * kLoadBlock;
    if (sizes.isEmpty())
        sizes = {1000000};
    if (!made && setUp(sizes) != 0)
        return 1;
    if (made) {
        // The loads start from empty tables.
        QString script = QStringLiteral("USE Bench\n");
        for (qint64 rows : sizes)
            script += QStringLiteral("DELETE FROM %1\nDELETE FROM %2\n").arg(tableName(rows, "Load"), tableName(rows, "LoadDirect"));
        localserver::SqlError err;
        if (!localserver::Instances::runScript(kServer, QStringLiteral("master"), script, &err)) {
            fprintf(stderr, "cannot empty the load tables: %s\n", qPrintable(err.message));
            return 1;
        }
    }

    int status = 0;
    auto run = [&](const char *mode, qint64 rows, double *seconds, double *cpu) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--run"), QString::fromLatin1(mode), QString::number(rows)});
        p.waitForFinished(-1);
        const QStringList out = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
        if (p.exitCode() != 0 || out.size() < 5) {
            printf("%s_%lld_failed=1\n", mode, static_cast<long long>(rows));
            status = 1;
            return false;
        }
        *seconds = out.at(0).toDouble();
        *cpu = out.at(4).toDouble();
        printf("%s_%lld_s=%s\n%s_%lld_cpu_s=%s\n%s_%lld_peak_mib=%s\n", mode, static_cast<long long>(rows), qPrintable(out.at(0)), mode,
               static_cast<long long>(rows), qPrintable(out.at(4)), mode, static_cast<long long>(rows), qPrintable(out.at(1)));
        fflush(stdout);
        return true;
    };
    for (qint64 rows : sizes) {
        const struct {
            const char *base;
            QList<const char *> paths;
        } groups[] = {
            {"read_sqlite", {"read_session", "read_server", "read_client"}},
            {"compare_sqlite", {"compare_server"}},
            {"load_sqlite", {"load_session"}},
            {"keyed_sqlite", {"keyed_session"}},
            {"sorttext_sqlite", {"sorttext_session"}},
        };
        for (const auto &g : groups) {
            double base = 0, baseCpu = 0;
            if (!run(g.base, rows, &base, &baseCpu))
                continue;
            for (const char *path : g.paths) {
                double seconds = 0, cpu = 0;
                if (run(path, rows, &seconds, &cpu) && base > 0 && baseCpu > 0)
                    printf("%s_%lld_ratio=%.2f\n%s_%lld_cpu_ratio=%.2f\n", path, static_cast<long long>(rows), seconds / base, path,
                           static_cast<long long>(rows), cpu / baseCpu);
            }
        }
    }
    return status;
}
