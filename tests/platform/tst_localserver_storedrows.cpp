// Rows read as stored (Batch::fetchStored, Recordset::readStored) and made into values
// afterwards: the values, their types, the row counts and the errors are those of reading
// the same rows one by one.

#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/localserver/Functions.h"
#include "platform/localserver/LocalServer.h"
#include "platform/localserver/ReadAheadVfs.h"
#include "LocalServerRows.h"
#include "TestSupport.h"

#include <QProcess>
#include <QtTest>
#include <sqlite3.h>

using namespace localserver;

namespace {

const QString kServer = QStringLiteral("(localdb)\\Stored");
const QString kDb = QStringLiteral("St");

using Rows = QVector<QVector<QVariant>>;

/// A value with its type, so that 1 and "1", or an empty and a null byte array, differ.
QString shown(const QVariant &v)
{
    if (v.isNull())
        return QStringLiteral("NULL:%1").arg(QLatin1String(v.typeName()));
    if (v.metaType() == QMetaType::fromType<QByteArray>())
        return QStringLiteral("QByteArray:") + QString::fromLatin1(v.toByteArray().toHex());
    return QStringLiteral("%1:%2").arg(QLatin1String(v.typeName()), v.toString());
}

/// One line per row, its values with their types.
QStringList shown(const Rows &rows)
{
    QStringList out;
    for (const auto &row : rows) {
        QString line;
        for (const QVariant &v : row)
            line += shown(v) + u'|';
        out << line;
    }
    return out;
}

struct Read {
    Rows rows;
    int error = 0;
    QVector<QPair<int, qint64>> counts;
    QStringList plainDiffers;   ///< values whose plain() is not what values() gives
};

/// Where StoredRows::plain gives a value, it is the one values() gives: its number, its
/// text or its instant. An empty text when it agrees, else what differs.
QString plainDisagreement(const StoredRows &stored, int row, int column, const QVariant &v)
{
    char room[StoredRows::kTextRoom];
    const StoredRows::Plain p = stored.plain(row, column, room);
    QString got;
    switch (p.kind) {
    case StoredRows::Plain::Other:
        return QString();
    case StoredRows::Plain::Null:
        got = QStringLiteral("NULL:");
        return v.isNull() ? QString() : got + QStringLiteral(" vs ") + shown(v);
    case StoredRows::Plain::Whole:
        got = QStringLiteral("qlonglong:%1").arg(p.integer);
        break;
    case StoredRows::Plain::Real:
        got = QStringLiteral("double:%1").arg(p.real, 0, 'g', 17);
        if (v.metaType() == QMetaType::fromType<double>() && v.toDouble() == p.real)
            return QString();
        return got + QStringLiteral(" vs ") + shown(v);
    case StoredRows::Plain::Ascii:
        got = QStringLiteral("QString:") + QString::fromLatin1(p.text, p.size);
        break;
    case StoredRows::Plain::Stamp:
        if (v.metaType() == QMetaType::fromType<QDateTime>() && v.toDateTime().toMSecsSinceEpoch() == p.integer)
            return QString();
        return QStringLiteral("stamp:%1 vs ").arg(p.integer) + shown(v);
    }
    return got == shown(v) ? QString() : got + QStringLiteral(" vs ") + shown(v);
}

/// The first result of `sql`, row by row or in stored blocks of `block` rows.
Read readBatch(const QString &sql, int block)
{
    Read r;
    SqlError err;
    auto s = Session::connect(kServer, kDb, &err);
    auto b = s ? s->execute(sql, {}, &err) : nullptr;
    if (!b) {
        r.error = err.number ? err.number : -1;
        return r;
    }
    if (block == 0) {
        QVector<QVariant> row;
        while (b->fetch(&row, &err))
            r.rows << row;
    } else {
        StoredRows stored;
        // Values reused from row to row, as a reader that keeps none does.
        QVector<QVariant> row;
        for (;;) {
            stored.clear();
            const bool more = b->fetchStored(&stored, block, &err);
            for (int i = 0; i < stored.size(); ++i) {
                stored.values(i, &row);
                r.rows << row;
                for (int j = 0; j < row.size(); ++j) {
                    const QString d = plainDisagreement(stored, i, j, row.at(j));
                    if (!d.isEmpty())
                        r.plainDiffers << QStringLiteral("row %1 column %2: %3").arg(r.rows.size()).arg(j).arg(d);
                }
            }
            if (!more)
                break;
        }
    }
    r.error = err.number;
    while (!b->ended() && b->nextResult(&err)) {
        QVector<QVariant> row;
        while (b->fetch(&row, &err)) {
        }
    }
    r.counts = b->rowCounts();
    return r;
}

} // namespace

class tst_LocalServerStoredRows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void storedRowsReadAsFetched_data();
    void storedRowsReadAsFetched();
    void recordSetReadsOnAsStored();
    void pagesReadInBlocksSeeLaterWrites();
    void blocksUnderAWriterCheckpointsAndVacuum();
};

void tst_LocalServerStoredRows::initTestCase()
{
    qvntest::resetTestHome();
    SqlError err;
    QVERIFY2(Instances::create(QStringLiteral("Stored"), VersionProfile::Current, &err), qPrintable(err.message));
    const QString script = QStringLiteral(
        "CREATE DATABASE St\nGO\nUSE St\nGO\n"
        "CREATE TABLE V (Id int NOT NULL PRIMARY KEY, Big bigint NULL, Flag bit NULL, Approx float NULL, Single real NULL, "
        "Money12 decimal(12,2) NULL, Wide decimal(38,10) NULL, Cash money NULL, Stamp datetime NULL, Day date NULL, Clock time(3) NULL, "
        "Fine datetime2(7) NULL, Zoned datetimeoffset(3) NULL, Name nvarchar(40) NULL, Plain varchar(20) NULL, Bytes varbinary(8) NULL, "
        "Tag uniqueidentifier NULL)\n"
        "INSERT INTO V VALUES (1, -9223372036854775808, 0, -1.7976931348623157E+308, -3.4E+38, -9999999999.99, "
        "-1234567890123456789012345678.0123456789, -922337203685477.5808, '1753-01-01 00:00:00.000', '0001-01-01', '00:00:00.000', "
        "'0001-01-01 00:00:00.0000000', '2024-01-05 03:04:05.123 +05:30', N'Łódź 東京', 'plain', 0x00, '6F9619FF-8B86-D011-B42D-00C04FC964FF')\n"
        "INSERT INTO V VALUES (2, 9223372036854775807, 1, 0.1, 1.5, 0.10, 0.5, 12.3456, '2024-02-29 13:45:30.123', '2024-02-29', "
        "'13:45:30.120', '2024-02-29 13:45:30.1234567', '9999-12-31 09:59:59.999 -14:00', N'', '', 0x, NULL)\n"
        "INSERT INTO V VALUES (3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)\n"
        "INSERT INTO V VALUES (4, 5, 1, -0.56694586580570, -1.25e2, 12, 1e3, -3, '2024-01-05 03:04:05', '2024-01-05', '03:04:05', "
        "'2024-01-05 03:04:05', '2024-01-05 03:04:05 +00:00', N'it''s', 'o''k', 0x0A0B, NULL)\n"
        "INSERT INTO V SELECT Id + 4, Big, Flag, Approx, Single, Money12, Wide, Cash, Stamp, Day, Clock, Fine, Zoned, Name, Plain, Bytes, Tag FROM V\n"
        "INSERT INTO V SELECT Id + 8, Big, Flag, Approx, Single, Money12, Wide, Cash, Stamp, Day, Clock, Fine, Zoned, Name, Plain, Bytes, Tag FROM V\n"
        "GO\n");
    QVERIFY2(Instances::runScript(kServer, QString(), script, &err), qPrintable(QString::number(err.number) + u' ' + err.message));
}

void tst_LocalServerStoredRows::storedRowsReadAsFetched_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("every kind") << QStringLiteral("SELECT * FROM V ORDER BY Id");
    // Values whose SQLite type differs from the column's: numbers read as text, text and
    // numbers read as bit, numbers and text read as bytes, numbers read as decimals.
    QTest::newRow("converted") << QStringLiteral(
        "SELECT CAST(Id AS varchar(10)) AS a, CAST(Approx AS nvarchar(40)) AS b, CAST('1' AS bit) AS c, CAST(Id AS bit) AS d, "
        "CAST(Id AS varbinary(8)) AS e, CAST(Name AS varbinary(20)) AS f, Id * 1.5 AS g, Id / 2 AS h, "
        "CAST(Money12 AS float) AS i, CAST(Id AS decimal(10,3)) AS j FROM V WHERE Id IN (2, 4, 6) ORDER BY Id");
    QTest::newRow("no rows") << QStringLiteral("SELECT * FROM V WHERE Id < 0");
    // An error part way through: the rows before it, then the same error.
    QTest::newRow("error after rows") << QStringLiteral("SELECT Id, 10 / (Id - 5) AS q FROM V ORDER BY Id");
}

void tst_LocalServerStoredRows::storedRowsReadAsFetched()
{
    QFETCH(QString, sql);
    const Read fetched = readBatch(sql, 0);
    if (QByteArray(QTest::currentDataTag()) == "error after rows")
        QCOMPARE(fetched.error, 8134);
    else
        QCOMPARE(fetched.error, 0);
    for (int block : {1, 3, 4, 1000}) {
        const Read stored = readBatch(sql, block);
        QCOMPARE(stored.error, fetched.error);
        QCOMPARE(stored.plainDiffers, QStringList());
        if (fetched.error == 0) {
            QCOMPARE(shown(stored.rows), shown(fetched.rows));
            QCOMPARE(stored.counts, fetched.counts);
        } else {
            // The rows of the block that failed may be left out; none is ever changed.
            QVERIFY(stored.rows.size() <= fetched.rows.size());
            QCOMPARE(shown(stored.rows), shown(fetched.rows).mid(0, stored.rows.size()));
        }
    }
}

void tst_LocalServerStoredRows::recordSetReadsOnAsStored()
{
    // The rows the record set holds come as values; from the last of them on, the rest as
    // stored; together they are the rows, in order, and the record set stands at its end.
    const QString sql = QStringLiteral("SELECT * FROM V ORDER BY Id");
    const Read expected = readBatch(sql, 0);
    QCOMPARE(expected.rows.size(), 16);
    ado::ConnectionSpec spec;
    spec.provider = ado::ConnectionSpec::Provider::Local;
    spec.server = kServer;
    spec.database = kDb;
    ado::Connection conn;
    conn.setCursorLocation(ado::adUseServer);
    ado::Error err;
    QVERIFY2(conn.open(spec, &err), qPrintable(err.description));
    ado::Command cmd;
    cmd.setActiveConnection(&conn);
    cmd.setCommandText(sql);
    ado::Recordset rs;
    QVERIFY2(cmd.open(&rs, 5, &err), qPrintable(err.description));
    QVERIFY(rs.readsStored());
    Rows got;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        got << rs.row();
        if (rs.atLastHeld())
            break;
    }
    QCOMPARE(got.size(), 5);
    StoredRows stored;
    QVector<QVariant> row;
    for (bool more = true; more;) {
        stored.clear();
        more = rs.readStored(&stored, 4);
        for (int i = 0; i < stored.size(); ++i) {
            stored.values(i, &row);
            got << row;
        }
    }
    QVERIFY(rs.eof());
    QVERIFY(!rs.error().isError());
    QCOMPARE(shown(got), shown(expected.rows));
    // Read again from the first row, as values.
    Rows again;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        again << rs.row();
    QCOMPARE(shown(again), shown(expected.rows));
}

void tst_LocalServerStoredRows::pagesReadInBlocksSeeLaterWrites()
{
    // A table of some twenty pages, read through in blocks of pages; rows written and copied
    // into the database's file by others are seen by the next read of the same connection,
    // and a read under way keeps seeing the rows as they were when it began.
    SqlError err;
    QVERIFY2(Instances::runScript(kServer, kDb,
                                  QStringLiteral("CREATE TABLE R (k int, t varchar(200))\n"
                                                 "INSERT INTO R VALUES (1, REPLICATE('a', 200))\n"
                                                 "DECLARE @n int = 1\n"
                                                 "WHILE @n < 500 BEGIN INSERT INTO R SELECT k + @n, t FROM R; SET @n = @n * 2 END\n"),
                                  &err),
             qPrintable(err.message));
    QStringList files = QDir(Instances::folder(QStringLiteral("Stored"))).entryList({QStringLiteral("St*.mdf")}, QDir::Files);
    QCOMPARE(files.size(), 1);
    const QByteArray file = (Instances::folder(QStringLiteral("Stored")) + u'/' + files.first()).toUtf8();
    // Copies what the log holds into the file itself, as far as no reader needs it.
    auto checkpoint = [&file]() {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(db, "PRAGMA wal_checkpoint(PASSIVE)", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db);
    };
    checkpoint();

    auto reader = Session::connect(kServer, kDb, &err);
    auto writer = Session::connect(kServer, kDb, &err);
    QVERIFY(reader && writer);
    const QString count = QStringLiteral("SELECT t FROM R");
    auto letters = [](Batch *b, int rows) {
        QSet<QString> seen;
        QVector<QVariant> row;
        SqlError e;
        for (int n = 0; (rows < 0 || n < rows) && b->fetch(&row, &e); ++n)
            seen << row.value(0).toString().left(1);
        return QStringList(seen.begin(), seen.end());
    };
    auto readAll = [&]() {
        auto b = reader->execute(count, {}, &err);
        return b ? letters(b.get(), -1) : QStringList{QStringLiteral("failed")};
    };
    // The read went through the read-ahead layer: blocks were read and pages taken from them.
    const ReadAheadCounts before = readAheadCounts();
    QCOMPARE(readAll(), QStringList{QStringLiteral("a")});
    const ReadAheadCounts after = readAheadCounts();
    QVERIFY2(after.blocksRead > before.blocksRead, qPrintable(QString::number(after.blocksRead)));
    QVERIFY2(after.readsServed >= before.readsServed + 10, qPrintable(QString::number(after.readsServed - before.readsServed)));
    for (const char *letter : {"b", "c"}) {
        // A read begun before the change, taken up again after it.
        auto during = reader->execute(count, {}, &err);
        QVERIFY(during);
        const QStringList before = letters(during.get(), 100);
        QVERIFY2(writer->execute(QStringLiteral("UPDATE R SET t = REPLICATE('%1', 200)").arg(QLatin1String(letter)), {}, &err),
                 qPrintable(err.message));
        checkpoint();
        QStringList rest = letters(during.get(), -1);
        QCOMPARE(rest, before);
        during.reset();
        checkpoint();
        QCOMPARE(readAll(), QStringList{QLatin1String(letter)});
    }
}

namespace {

constexpr int kAccounts = 2000;
constexpr int kBalance = 100;
constexpr int kTransfers = 200;

/// The writer of blocksUnderAWriterCheckpointsAndVacuum, a process of its own: moves amounts
/// between two accounts, each move one statement, so that the sum never changes. Exit code
/// 0 when every move was made.
int runWriter()
{
    SqlError err;
    auto s = Session::connect(kServer, kDb, &err);
    if (!s) {
        std::fprintf(stderr, "writer: %s\n", qPrintable(err.message));
        return 2;
    }
    int failed = 0;
    for (int i = 0; i < kTransfers; ++i) {
        const int from = 1 + (i * 7919) % kAccounts;
        const int to = 1 + (from + (i * 104729) % (kAccounts - 1)) % kAccounts;   // never `from`
        const QString sql = QStringLiteral("UPDATE Acc SET v = v + CASE WHEN k = %1 THEN -7 ELSE 7 END, "
                                           "pad = REPLICATE('%3', 300) WHERE k IN (%1, %2)")
                                .arg(from)
                                .arg(to)
                                .arg(QChar(u'A' + i % 26));
        // A move refused for a lock is made again: none is left out.
        bool done = false;
        for (int attempt = 0; attempt < 50 && !done; ++attempt) {
            err = SqlError();
            done = s->execute(sql, {}, &err) != nullptr && !err.isError();
        }
        if (!done) {
            std::fprintf(stderr, "writer: Msg %d: %s\n", err.number, qPrintable(err.message));
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}

} // namespace

void tst_LocalServerStoredRows::blocksUnderAWriterCheckpointsAndVacuum()
{
    // Accounts read through, over and over, in blocks of pages while another process moves
    // amounts between them and the file is checkpointed down to nothing in its log and
    // vacuumed: every read sees all accounts and their unchanged sum.
    SqlError err;
    QVERIFY2(Instances::runScript(kServer, kDb,
                                  QStringLiteral("CREATE TABLE Acc (k int NOT NULL PRIMARY KEY, v int NOT NULL, pad varchar(300) NULL)\n"
                                                 "INSERT INTO Acc VALUES (1, %1, REPLICATE('a', 300))\n"
                                                 "DECLARE @n int = 1\n"
                                                 "WHILE @n < %2 BEGIN INSERT INTO Acc SELECT k + @n, v, pad FROM Acc WHERE k + @n <= %2; "
                                                 "SET @n = @n * 2 END\n")
                                      .arg(kBalance)
                                      .arg(kAccounts),
                                  &err),
             qPrintable(err.message));
    const QStringList files =
        QDir(Instances::folder(QStringLiteral("Stored"))).entryList({QStringLiteral("St*.mdf")}, QDir::Files);
    QCOMPARE(files.size(), 1);
    const QByteArray file = (Instances::folder(QStringLiteral("Stored")) + u'/' + files.first()).toUtf8();
    // A connection of its own, as another program's: the log copied into the file and cut
    // to nothing, or the whole file rewritten.
    auto maintain = [&file](const char *sql) {
        FunctionContext functions;   // the collations the file's tables and indexes name
        sqlite3 *db = nullptr;
        sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(db, 10000);
        functions.db = db;
        registerFunctions(db, &functions);
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        sqlite3_close_v2(db);
        return rc;
    };

    QProcess writer;
    writer.setProgram(QCoreApplication::applicationFilePath());
    writer.setArguments({QStringLiteral("--writer")});
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    writer.start();
    QVERIFY(writer.waitForStarted());

    auto reader = Session::connect(kServer, kDb, &err);
    QVERIFY2(reader, qPrintable(err.message));
    const ReadAheadCounts before = readAheadCounts();
    int reads = 0, vacuums = 0, checkpoints = 0;
    QStringList wrong;
    for (bool writing = true; writing || reads < 10;) {
        writing = writer.state() != QProcess::NotRunning && !writer.waitForFinished(0);
        auto b = reader->execute(QStringLiteral("SELECT k, v FROM Acc"), {}, &err);
        QVERIFY2(b, qPrintable(err.message));
        qint64 sum = 0;
        int count = 0;
        QVector<QVariant> row;
        while (b->fetch(&row, &err)) {
            sum += row.value(1).toLongLong();
            ++count;
        }
        QVERIFY2(!err.isError(), qPrintable(err.message));
        b.reset();
        if (sum != qint64(kAccounts) * kBalance || count != kAccounts)
            wrong << QStringLiteral("read %1: %2 accounts, sum %3").arg(reads).arg(count).arg(sum);
        ++reads;
        if (maintain("PRAGMA wal_checkpoint(TRUNCATE)") == SQLITE_OK)
            ++checkpoints;
        if (reads % 3 == 0 && maintain("VACUUM") == SQLITE_OK)
            ++vacuums;
    }
    QVERIFY(writer.state() == QProcess::NotRunning || writer.waitForFinished(120000));
    QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(writer.exitCode(), 0);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
    QVERIFY2(vacuums > 0 && checkpoints > 0, qPrintable(QStringLiteral("%1 vacuums, %2 checkpoints").arg(vacuums).arg(checkpoints)));
    QVERIFY(readAheadCounts().readsServed > before.readsServed);
    // Every move was made, and the rows are whole after the last vacuum too.
    QCOMPARE(rows(reader.get(), QStringLiteral("SELECT COUNT(*), SUM(v), MIN(LEN(pad)), MAX(LEN(pad)) FROM Acc")),
             QStringList{QStringLiteral("%1|%2|300|300").arg(kAccounts).arg(qint64(kAccounts) * kBalance)});
    QVERIFY(rows(reader.get(), QStringLiteral("SELECT COUNT(*) FROM Acc WHERE v <> %1").arg(kBalance)).value(0).toInt() > 0);
}

int main(int argc, char **argv)
{
    // "--writer": the writing process of blocksUnderAWriterCheckpointsAndVacuum.
    if (argc > 1 && qstrcmp(argv[1], "--writer") == 0) {
        QCoreApplication app(argc, argv);
        return runWriter();
    }
    QCoreApplication app(argc, argv);
    tst_LocalServerStoredRows test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_localserver_storedrows.moc"
