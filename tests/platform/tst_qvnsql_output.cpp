// qvn-sql's printed values: the bytes a result's rows are written with are those of the
// field text, and text read from a script keeps every character wherever the blocks the
// tool reads end.

#include <QtTest>

#include "Output.h"
#include "TestSupport.h"
#include "platform/tsql/DateTimeValue.h"

namespace {

const QString kTool = QStringLiteral(QVN_BINARY_DIR "/qvn-sql");

QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

} // namespace

class tst_QvnSqlOutput : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void rowBytesAreFieldText_data();
    void rowBytesAreFieldText();
    void multiByteTextAcrossBlocks();
};

void tst_QvnSqlOutput::initTestCase()
{
    qvntest::resetTestHome();
}

void tst_QvnSqlOutput::rowBytesAreFieldText_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("fractionDigits");

    QTest::newRow("null") << QVariant() << -1;
    QTest::newRow("bool") << QVariant(true) << -1;
    QTest::newRow("long long min") << QVariant(std::numeric_limits<qlonglong>::min()) << -1;
    QTest::newRow("long long") << QVariant(qlonglong(1234567890123)) << -1;
    QTest::newRow("double") << QVariant(0.1) << -1;
    QTest::newRow("double large") << QVariant(-1.5e300) << -1;
    QTest::newRow("bytes") << QVariant(QByteArray("\x00\xff\x10", 3)) << -1;
    QTest::newRow("text") << QVariant(QStringLiteral("name 1")) << -1;
    QTest::newRow("text empty") << QVariant(QString()) << -1;
    QTest::newRow("text escapes") << QVariant(QStringLiteral("a\\b\tc\rd\ne")) << -1;
    QTest::newRow("text accents then escapes") << QVariant(QStringLiteral("x\tÿé€\n\\z")) << -1;
    QTest::newRow("text surrogate pair") << QVariant(QStringLiteral("a😀b")) << -1;
    QTest::newRow("text lone surrogate") << QVariant(QStringLiteral("a") + QChar(0xd800) + QStringLiteral("\tb")) << -1;
    QTest::newRow("datetime") << QVariant(utc(2024, 1, 2, 3, 4, 5, 123)) << -1;
    QTest::newRow("datetime before 1970") << QVariant(utc(1969, 12, 31, 23, 59, 59, 999)) << -1;
    QTest::newRow("datetime 1753") << QVariant(utc(1753, 1, 1, 0, 0, 0, 0)) << -1;
    QTest::newRow("datetime year 1") << QVariant(utc(1, 1, 1, 0, 0, 0, 1)) << -1;
    QTest::newRow("datetime leap day") << QVariant(utc(2000, 2, 29, 12, 0, 0, 0)) << -1;
    QTest::newRow("datetime 9999") << QVariant(utc(9999, 12, 31, 23, 59, 59, 997)) << -1;
    QTest::newRow("datetime year 10000") << QVariant(utc(10000, 1, 1, 0, 0, 0, 0)) << -1;
    QTest::newRow("datetime before year 1") << QVariant(utc(-1, 12, 31, 0, 0, 0, 0)) << -1;
    QTest::newRow("datetime local") << QVariant(QDateTime(QDate(2024, 6, 1), QTime(1, 2, 3, 4), Qt::LocalTime)) << -1;
    QTest::newRow("datetime invalid") << QVariant(QDateTime()) << -1;
    QTest::newRow("datetime 0 digits") << QVariant(utc(2024, 1, 2, 3, 4, 5, 120)) << 0;
    QTest::newRow("datetime 1 digit") << QVariant(utc(2024, 1, 2, 3, 4, 5, 100)) << 1;
    QTest::newRow("datetime 2 digits") << QVariant(utc(2024, 1, 2, 3, 4, 5, 120)) << 2;
    QTest::newRow("datetime 3 digits") << QVariant(utc(2024, 1, 2, 3, 4, 5, 123)) << 3;
    QTest::newRow("date") << QVariant(QDate(1900, 1, 1)) << -1;
    QTest::newRow("date 1582") << QVariant(QDate(1582, 10, 10)) << -1;
    QTest::newRow("date year 1") << QVariant(QDate(1, 1, 1)) << -1;
    QTest::newRow("date before year 1") << QVariant(QDate(-5, 3, 1)) << -1;
    QTest::newRow("date invalid") << QVariant(QDate()) << -1;
    QTest::newRow("time") << QVariant(QTime(23, 59, 59, 999)) << -1;
    QTest::newRow("time midnight") << QVariant(QTime(0, 0)) << -1;
    QTest::newRow("time 0 digits") << QVariant(QTime(10, 0, 1)) << 0;
    QTest::newRow("time 2 digits") << QVariant(QTime(10, 0, 1, 500)) << 2;
    QTest::newRow("time invalid") << QVariant(QTime()) << 1;
    QTest::newRow("datetime2") << tsql::DateTimeValue::dateTime2(QDate(2020, 5, 6), 1234567, 7).toVariant() << 7;
    QTest::newRow("datetimeoffset")
        << tsql::DateTimeValue::dateTimeOffset(QDate(2020, 5, 6), 1234567, -330, 3).toVariant() << -1;
}

void tst_QvnSqlOutput::rowBytesAreFieldText()
{
    QFETCH(QVariant, value);
    QFETCH(int, fractionDigits);
    // After other fields of the row, as a row is written.
    QString text = QStringLiteral("1.5\t");
    QByteArray bytes = text.toUtf8();
    qvnsql::appendField(&text, value, fractionDigits);
    qvnsql::appendFieldUtf8(&bytes, value, fractionDigits);
    QCOMPARE(bytes, text.toUtf8());
}

void tst_QvnSqlOutput::multiByteTextAcrossBlocks()
{
    // Characters of two, three and four bytes over several megabytes: blocks of the file end
    // inside some of them.
    QString value;
    const QString piece = QStringLiteral("é€😀a");
    while (value.size() < 3 * 1024 * 1024)
        value += piece;
    const QString path = qvntest::testHome() + QStringLiteral("/wide.sql");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("CREATE DATABASE Wide\nGO\nUSE Wide\nCREATE TABLE t (v nvarchar(max))\nGO\n"
                "INSERT INTO t VALUES (N'" + value.toUtf8() + "')\nGO\n");
    }
    const QString server = QStringLiteral("(localdb)\\Output");
    QProcess load;
    load.start(kTool, {QStringLiteral("-S"), server, QStringLiteral("-b"), QStringLiteral("-i"), path});
    QVERIFY(load.waitForFinished(300000));
    QVERIFY2(load.exitCode() == 0, load.readAllStandardError().constData());
    QProcess read;
    read.start(kTool, {QStringLiteral("-S"), server, QStringLiteral("-d"), QStringLiteral("Wide"), QStringLiteral("-Q"),
                       QStringLiteral("SET NOCOUNT ON SELECT v FROM t")});
    QVERIFY(read.waitForFinished(300000));
    QVERIFY2(read.exitCode() == 0, read.readAllStandardError().constData());
    QVERIFY(read.readAllStandardOutput() == "v\n" + value.toUtf8() + "\n");
}

QTEST_GUILESS_MAIN(tst_QvnSqlOutput)
#include "tst_qvnsql_output.moc"
