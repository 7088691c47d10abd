#include <QtTest>

#include "TestSupport.h"
#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/odbc/OdbcConnectionString.h"
#include "platform/ado/odbc/OdbcDateTimes.h"
#include "platform/ado/odbc/OdbcProvider.h"

#include <sqlite3.h>

using namespace ado;

// The ODBC provider against SQLite's ODBC driver, which runs here without a server.
// That driver takes the braces around the DATABASE value as part of the file name, so
// the database file is named "{quorvane}" in the working folder.

namespace {

const char *const kDriverPath = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
const char *const kDriverName = "SQLite3 for Quorvane tests";

ConnectionSpec sqliteSpec(const QString &driver = QString::fromLatin1(kDriverPath))
{
    ConnectionSpec s;
    s.provider = ConnectionSpec::Provider::Odbc;
    s.server = QStringLiteral("localhost");
    s.database = QStringLiteral("quorvane");
    s.odbcDriver = driver;
    return s;
}

bool runSqlite(const QString &file, const char *sql, const QByteArray &blob = {})
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(file).constData(), &db) != SQLITE_OK)
        return false;
    sqlite3_stmt *st = nullptr;
    bool ok = sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK;
    if (ok && !blob.isNull())
        sqlite3_bind_blob(st, 1, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
    ok = ok && sqlite3_step(st) == SQLITE_DONE;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return ok;
}

QByteArray utf16le(const QString &s)
{
    return QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
}

const QString kUnicode = QStringLiteral("Zo\u00eb \u65e5\u672c \u00c5ngstr\u00f6m");

} // namespace

class tst_AdoOdbc : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void installedDriverByName();
    void connectFailure_data();
    void connectFailure();
    void freeTdsReadsTheConnectionString_data();
    void freeTdsReadsTheConnectionString();
    void queryBothCursorLocations_data();
    void queryBothCursorLocations();
    void emptyResult_data();
    void emptyResult();
    void valuesOfEachKind();
    void naiveDateTimesRoundTrip_data();
    void naiveDateTimesRoundTrip();
    void decimalText_data();
    void decimalText();
    void sqlServerDateTimes_data();
    void sqlServerDateTimes();
    void sqlServerDateTimeTexts_data();
    void sqlServerDateTimeTexts();
    void parameters_data();
    void parameters();
    void inOutParameter();
    void statementWithoutRows();
    void errorCarriesNativeNumber();
    void commandTimeout_data();
    void commandTimeout();
    void secondCommandWhileStreaming();

private:
    QString m_dbFile;
};

void tst_AdoOdbc::initTestCase()
{
    qvntest::resetTestHome();
    const QString home = qvntest::testHome();
    QVERIFY(QFile::exists(QString::fromLatin1(kDriverPath)));

    // A test-local driver list, so nothing depends on /etc/odbcinst.ini.
    const QString ini = home + QStringLiteral("/odbc");
    QDir().mkpath(ini);
    QFile f(ini + QStringLiteral("/odbcinst.ini"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("[") + kDriverName + "]\nDriver=" + kDriverPath + "\n");
    f.close();
    qputenv("ODBCSYSINI", QFile::encodeName(ini));
    qputenv("ODBCINSTINI", "odbcinst.ini");

    QVERIFY(QDir::setCurrent(home));
    m_dbFile = home + QStringLiteral("/{quorvane}");
    QVERIFY(runSqlite(m_dbFile, "CREATE TABLE people (id INTEGER, name TEXT, amount REAL, "
                                "born DATETIME, active INTEGER, photo BLOB, note TEXT)"));
    QVERIFY(runSqlite(m_dbFile, "INSERT INTO people VALUES (1, 'Ann', 12.5, "
                                "'1980-02-03 04:05:06', 1, NULL, 'first')"));
    QVERIFY(runSqlite(m_dbFile, "INSERT INTO people VALUES (2, 'Bob', -3.25, "
                                "'1999-12-31 23:59:59', 0, NULL, NULL)"));
    QVERIFY(runSqlite(m_dbFile,
                      QStringLiteral("INSERT INTO people VALUES (3, '%1', 0, '2024-06-30 12:00:00', "
                                     "1, ?, 'third')").arg(kUnicode).toUtf8().constData(),
                      utf16le(QStringLiteral("binary text"))));
    QVERIFY(runSqlite(m_dbFile, "CREATE TABLE moments (id INTEGER, at DATETIME)"));
    QVERIFY(runSqlite(m_dbFile, "INSERT INTO moments VALUES (1, '2026-03-29 02:30:00.000')"));
    QVERIFY(runSqlite(m_dbFile, "INSERT INTO moments VALUES (2, '2026-10-25 02:30:00.000')"));
}

void tst_AdoOdbc::installedDriverByName()
{
    QVERIFY(odbc::installedDrivers().contains(QString::fromLatin1(kDriverName)));
    Connection cn;
    Error err;
    QVERIFY2(cn.open(sqliteSpec(QString::fromLatin1(kDriverName)), &err), qPrintable(err.description));
    QVERIFY(cn.isOpen());
    cn.close();
    QCOMPARE(cn.state(), adStateClosed);
}

void tst_AdoOdbc::connectFailure_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("database");
    QTest::newRow("driver not installed") << QStringLiteral("No Such Driver 99") << QStringLiteral("quorvane");
    QTest::newRow("database cannot be opened") << QString::fromLatin1(kDriverPath)
                                               << QStringLiteral("missing-folder/x");
}

void tst_AdoOdbc::connectFailure()
{
    QFETCH(QString, driver);
    QFETCH(QString, database);
    ConnectionSpec spec = sqliteSpec(driver);
    spec.database = database;
    Connection cn;
    Error err;
    QVERIFY(!cn.open(spec, &err));
    QVERIFY(!cn.isOpen());
    QVERIFY(err.isError());
    QVERIFY(!err.description.isEmpty());
    QVERIFY(!err.sqlState.isEmpty());
}

void tst_AdoOdbc::freeTdsReadsTheConnectionString_data()
{
    QTest::addColumn<bool>("sqlAuth");
    QTest::addColumn<QString>("password");
    QTest::newRow("SQL authentication") << true << QStringLiteral("a;b}c=d{;");
    QTest::newRow("Windows authentication") << false << QString();
}

void tst_AdoOdbc::freeTdsReadsTheConnectionString()
{
    // Nothing listens on port 1: FreeTDS gets as far as the network only when it has
    // taken every keyword and braced value of the string.
    const QString driver = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so");
    if (!QFile::exists(driver))
        QVN_SKIP_UNLESS_CI("FreeTDS's ODBC driver (tdsodbc) is not installed");
    QFETCH(bool, sqlAuth);
    QFETCH(QString, password);
    ConnectionSpec spec;
    spec.server = QStringLiteral("127.0.0.1,1");
    spec.database = QStringLiteral("Sales");
    spec.sqlAuth = sqlAuth;
    spec.login = QStringLiteral("sa");
    spec.password = password;
    spec.odbcDriver = driver;
    spec.loginTimeout = 5;
    QVERIFY(odbc::connectionString(spec, driver).contains(QLatin1String("Encryption={require}")));
    Connection cn;
    Error err;
    QVERIFY(!cn.open(spec, &err));
    QCOMPARE(err.sqlState, QStringLiteral("08S01"));
    QCOMPARE(err.number, 20009L);
    QVERIFY(password.isEmpty() || !err.description.contains(password));
}

void tst_AdoOdbc::queryBothCursorLocations_data()
{
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("cacheSize");
    QTest::newRow("server-side, cache 1") << int(adUseServer) << 1;
    QTest::newRow("server-side, cache 2") << int(adUseServer) << 2;
    QTest::newRow("client-side") << int(adUseClient) << 5;
}

void tst_AdoOdbc::queryBothCursorLocations()
{
    QFETCH(int, cursor);
    QFETCH(int, cacheSize);
    Connection cn;
    cn.setCursorLocation(CursorLocation(cursor));
    Error err;
    QVERIFY2(cn.open(sqliteSpec(), &err), qPrintable(err.description));
    Command cmd;
    cmd.setActiveConnection(&cn);
    cmd.setCommandText(QStringLiteral("SELECT id, name, name AS NAME FROM people ORDER BY id"));
    Recordset rs;
    QVERIFY2(cmd.open(&rs, cacheSize, &err), qPrintable(err.description));
    if (cursor == adUseClient)
        cn.close();  // the rows are all here already
    QVERIFY(rs.isOpen());
    QCOMPARE(rs.fieldCount(), 3);
    QCOMPARE(rs.fieldIndex(QStringLiteral("name")), 1);  // the first of the repeated name
    QStringList names;
    for (; !rs.eof(); rs.moveNext())
        names << rs.text(QStringLiteral("NAME"));
    QCOMPARE(names, (QStringList{QStringLiteral("Ann"), QStringLiteral("Bob"), kUnicode}));
    QCOMPARE(rs.recordCount(), 3);
    rs.moveFirst();
    QVERIFY(!rs.eof());
    QCOMPARE(rs.value(0).toLongLong(), 1);
    QVERIFY(!rs.error().isError());
}

void tst_AdoOdbc::emptyResult_data()
{
    queryBothCursorLocations_data();
}

void tst_AdoOdbc::emptyResult()
{
    QFETCH(int, cursor);
    QFETCH(int, cacheSize);
    Connection cn;
    cn.setCursorLocation(CursorLocation(cursor));
    Error err;
    QVERIFY(cn.open(sqliteSpec(), &err));
    Command cmd;
    cmd.setActiveConnection(&cn);
    cmd.setCommandText(QStringLiteral("SELECT id, name FROM people WHERE 1 = 0"));
    Recordset rs;
    QVERIFY2(cmd.open(&rs, cacheSize, &err), qPrintable(err.description));
    QVERIFY(rs.isOpen());
    QVERIFY(rs.eof());
    QVERIFY(rs.bof());
    QCOMPARE(rs.fieldCount(), 2);
    QCOMPARE(rs.recordCount(), 0);
}

void tst_AdoOdbc::valuesOfEachKind()
{
    Connection cn;
    cn.setCursorLocation(adUseClient);
    Error err;
    QVERIFY(cn.open(sqliteSpec(), &err));
    Command cmd;
    cmd.setActiveConnection(&cn);
    cmd.setCommandText(QStringLiteral("SELECT id, name, amount, born, photo, note FROM people ORDER BY id"));
    Recordset rs;
    QVERIFY2(cmd.open(&rs, 1, &err), qPrintable(err.description));

    QCOMPARE(rs.fieldInfo(0).type, FieldType::Integer);
    QCOMPARE(rs.fieldInfo(2).type, FieldType::Float);
    QCOMPARE(rs.fieldInfo(3).type, FieldType::DateTime);
    QCOMPARE(rs.number(2), 12.5);
    QCOMPARE(rs.date(3), QDateTime(QDate(1980, 2, 3), QTime(4, 5, 6), Qt::UTC));
    QCOMPARE(rs.text(3), QStringLiteral("1980-02-03 04:05:06"));
    QVERIFY(rs.isNull(4));
    QCOMPARE(rs.text(4), QString());
    rs.moveNext();
    QCOMPARE(rs.number(2), -3.25);
    QVERIFY(rs.isNull(QStringLiteral("note")));
    rs.moveNext();
    QCOMPARE(rs.text(1), kUnicode);
    const Field photo = rs.field(QStringLiteral("PHOTO"));
    QVERIFY(photo.exists());
    QCOMPARE(photo.name(), QStringLiteral("photo"));
    QCOMPARE(photo.text(), QStringLiteral("binary text"));
    QVERIFY(!rs.field(QStringLiteral("nothing")).exists());
    QCOMPARE(rs.fieldInfo(4).type, FieldType::Binary);
    QCOMPARE(rs.value(4).toByteArray(), utf16le(QStringLiteral("binary text")));
    QCOMPARE(rs.text(4), QStringLiteral("binary text"));
}

void tst_AdoOdbc::naiveDateTimesRoundTrip_data()
{
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("id");
    QTest::addColumn<QDateTime>("expected");
    const QDateTime gap(QDate(2026, 3, 29), QTime(2, 30), Qt::UTC);
    const QDateTime overlap(QDate(2026, 10, 25), QTime(2, 30), Qt::UTC);
    QTest::newRow("DST gap, server-side") << int(adUseServer) << 1 << gap;
    QTest::newRow("DST gap, client-side") << int(adUseClient) << 1 << gap;
    QTest::newRow("DST overlap, server-side") << int(adUseServer) << 2 << overlap;
    QTest::newRow("DST overlap, client-side") << int(adUseClient) << 2 << overlap;
}

void tst_AdoOdbc::naiveDateTimesRoundTrip()
{
    QFETCH(int, cursor);
    QFETCH(int, id);
    QFETCH(QDateTime, expected);
    qvntest::ScopedTimeZone berlin("Europe/Berlin");
    // The zone must skip 02:00-03:00 that day, or the rows prove nothing.
    QVERIFY(!QDateTime(QDate(2026, 3, 29), QTime(2, 30)).isValid());
    Connection cn;
    cn.setCursorLocation(CursorLocation(cursor));
    Error err;
    QVERIFY(cn.open(sqliteSpec(), &err));
    Command cmd;
    cmd.setActiveConnection(&cn);
    cmd.setCommandText(QStringLiteral("SELECT id, at FROM moments WHERE id = ?"));
    cmd.parameters().append({QStringLiteral("id"), adInteger, adParamInput, 0, qlonglong(id)});
    Recordset rs;
    QVERIFY2(cmd.open(&rs, 1, &err), qPrintable(err.description));
    QCOMPARE(rs.fieldInfo(1).type, FieldType::DateTime);
    const QDateTime read = rs.date(1);
    const QString fields = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");
    QCOMPARE(read.toString(fields), expected.toString(fields));
    QCOMPARE(read, expected);
    QCOMPARE(rs.text(1), expected.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    rs.close();

    // Handed back as a parameter, the value finds its own row.
    Command back;
    back.setActiveConnection(&cn);
    back.setCommandText(QStringLiteral("SELECT id FROM moments WHERE at = ?"));
    back.parameters().append({QStringLiteral("at"), adDate, adParamInput, 0, read});
    QVERIFY2(back.open(&rs, 1, &err), qPrintable(err.description));
    QVERIFY(!rs.eof());
    QCOMPARE(rs.value(0).toLongLong(), qlonglong(id));
}

void tst_AdoOdbc::decimalText_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("expected");
    QTest::newRow("scale kept") << "10.50" << "10.50";
    QTest::newRow("whole number keeps its places") << "3.00" << "3.00";
    QTest::newRow("no leading zero") << ".25" << "0.25";
    QTest::newRow("negative without leading zero") << "-.5000" << "-0.5000";
    QTest::newRow("zero") << ".0000" << "0.0000";
    QTest::newRow("integer part kept") << "1200" << "1200";
    QTest::newRow("long digits kept") << "12345678901234567890.1234567890" << "12345678901234567890.1234567890";
}

void tst_AdoOdbc::decimalText()
{
    QFETCH(QString, driver);
    QFETCH(QString, expected);
    QCOMPARE(odbc::decimalText(driver), expected);
}

namespace {

/// The text of a date/time value as read: SQL Server's for a tsql::DateTimeValue, the
/// milliseconds of a QDateTime or QTime.
QString readText(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return QStringLiteral("QDateTime ") + v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (v.typeId() == QMetaType::QTime)
        return QStringLiteral("QTime ") + v.toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    const tsql::DateTimeValue d = tsql::DateTimeValue::fromVariant(v);
    return d.isValid() ? d.toString() : QStringLiteral("?");
}

/// The value SQL Server's driver hands out for `kind` ("timestamp", "time2", "offset").
QVariant readStruct(const QString &kind, const QString &typeName, int scale, const QDateTime &at, quint32 nanos, int offset)
{
    const QDate d = at.date();
    const QTime t = at.time();
    if (kind == QLatin1String("time2")) {
        const odbc::SQL_SS_TIME2_STRUCT s{SQLUSMALLINT(t.hour()), SQLUSMALLINT(t.minute()), SQLUSMALLINT(t.second()), nanos};
        return odbc::time2Value(s, scale);
    }
    if (kind == QLatin1String("offset")) {
        const odbc::SQL_SS_TIMESTAMPOFFSET_STRUCT s{SQLSMALLINT(d.year()), SQLUSMALLINT(d.month()), SQLUSMALLINT(d.day()),
                                                    SQLUSMALLINT(t.hour()), SQLUSMALLINT(t.minute()), SQLUSMALLINT(t.second()),
                                                    nanos, SQLSMALLINT(offset / 60), SQLSMALLINT(offset % 60)};
        return odbc::timestampOffsetValue(s, scale);
    }
    const SQL_TIMESTAMP_STRUCT s{SQLSMALLINT(d.year()), SQLUSMALLINT(d.month()), SQLUSMALLINT(d.day()), SQLUSMALLINT(t.hour()),
                                 SQLUSMALLINT(t.minute()), SQLUSMALLINT(t.second()), nanos};
    return odbc::timestampValue(s, typeName, scale);
}

} // namespace

void tst_AdoOdbc::sqlServerDateTimes_data()
{
    // SQL Server's driver structures (fraction in nanoseconds, the offset's parts both
    // signed) into record set values: 100 ns and the offset kept where the type has them.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("typeName");
    QTest::addColumn<int>("scale");
    QTest::addColumn<quint32>("nanos");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("expected");
    QTest::newRow("datetime2(7)") << "timestamp" << "datetime2" << 7 << 123456700u << 0 << "2024-01-02 03:04:05.1234567";
    QTest::newRow("datetime2(7) last tick") << "timestamp" << "datetime2" << 7 << 999999900u << 0 << "2024-01-02 03:04:05.9999999";
    QTest::newRow("datetime2(4)") << "timestamp" << "datetime2" << 4 << 123400000u << 0 << "2024-01-02 03:04:05.1234";
    QTest::newRow("datetime2(3) is a QDateTime") << "timestamp" << "datetime2" << 3 << 123000000u << 0
                                                 << "QDateTime 2024-01-02 03:04:05.123";
    QTest::newRow("datetime") << "timestamp" << "datetime" << 3 << 997000000u << 0 << "QDateTime 2024-01-02 03:04:05.997";
    QTest::newRow("smalldatetime") << "timestamp" << "smalldatetime" << 0 << 0u << 0 << "QDateTime 2024-01-02 03:04:05.000";
    QTest::newRow("time(7)") << "time2" << "time" << 7 << 123456700u << 0 << "03:04:05.1234567";
    QTest::newRow("time(5)") << "time2" << "time" << 5 << 123450000u << 0 << "03:04:05.12345";
    QTest::newRow("time(3) is a QTime") << "time2" << "time" << 3 << 120000000u << 0 << "QTime 03:04:05.120";
    QTest::newRow("datetimeoffset(7) east") << "offset" << "datetimeoffset" << 7 << 123456700u << 330
                                            << "2024-01-02 03:04:05.1234567 +05:30";
    QTest::newRow("datetimeoffset(7) west") << "offset" << "datetimeoffset" << 7 << 100u << -210
                                            << "2024-01-02 03:04:05.0000001 -03:30";
    QTest::newRow("datetimeoffset(0) UTC") << "offset" << "datetimeoffset" << 0 << 0u << 0 << "2024-01-02 03:04:05 +00:00";
    QTest::newRow("datetimeoffset(3) keeps its offset") << "offset" << "datetimeoffset" << 3 << 5000000u << -30
                                                        << "2024-01-02 03:04:05.005 -00:30";
}

void tst_AdoOdbc::sqlServerDateTimes()
{
    QFETCH(QString, kind);
    QFETCH(QString, typeName);
    QFETCH(int, scale);
    QFETCH(quint32, nanos);
    QFETCH(int, offset);
    QFETCH(QString, expected);
    const QDateTime at(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC);
    const QVariant v = readStruct(kind, typeName, scale, at, nanos, offset);
    QCOMPARE(readText(v), expected);
    if (!tsql::DateTimeValue::fromVariant(v).isValid())
        return;
    // The least step of the scale, or another offset at the same instant, is another value.
    const quint32 step = scale == 7 ? 100u : 1000000000u / quint32(std::pow(10, scale));
    const QVariant later = readStruct(kind, typeName, scale, at, nanos + step, offset);
    QVERIFY(later != v);
    QVERIFY(readText(later) != readText(v));
    if (kind == QLatin1String("offset")) {
        const QVariant moved = readStruct(kind, typeName, scale, at.addSecs(3600), nanos, offset + 60);
        QVERIFY(moved != v);
        QVERIFY(readText(moved) != readText(v));
        QCOMPARE(tsql::DateTimeValue::fromVariant(moved).utcTicks(), tsql::DateTimeValue::fromVariant(v).utcTicks());
    }
}

void tst_AdoOdbc::sqlServerDateTimeTexts_data()
{
    // The same types from a driver that hands them out as text: the same values, or the text.
    QTest::addColumn<int>("sqlType");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("time(7)") << int(odbc::kSqlSsTime2) << 7 << "03:04:05.1234567" << "03:04:05.1234567";
    QTest::newRow("time(2)") << int(odbc::kSqlSsTime2) << 2 << "03:04:05.12" << "QTime 03:04:05.120";
    QTest::newRow("datetimeoffset(7)") << int(odbc::kSqlSsTimestampOffset) << 7 << "2024-01-02 03:04:05.1234567 -03:30"
                                       << "2024-01-02 03:04:05.1234567 -03:30";
    QTest::newRow("datetimeoffset(0)") << int(odbc::kSqlSsTimestampOffset) << 0 << "2024-01-02 03:04:05 +14:00"
                                       << "2024-01-02 03:04:05 +14:00";
    // FreeTDS writes a year below 1000 without its leading zeros.
    QTest::newRow("datetimeoffset of year 1, as FreeTDS writes it")
        << int(odbc::kSqlSsTimestampOffset) << 7 << "1-01-01 00:00:00.0000000 -14:00" << "0001-01-01 00:00:00.0000000 -14:00";
    QTest::newRow("datetimeoffset of year 999") << int(odbc::kSqlSsTimestampOffset) << 3 << "999-12-31 23:59:59.123 +01:00"
                                                << "0999-12-31 23:59:59.123 +01:00";
    QTest::newRow("no date-time: the text") << int(odbc::kSqlSsTimestampOffset) << 7 << "03:04:05" << "text 03:04:05";
}

void tst_AdoOdbc::sqlServerDateTimeTexts()
{
    QFETCH(int, sqlType);
    QFETCH(int, scale);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QVariant v = odbc::dateTimeTextValue(text, SQLSMALLINT(sqlType), scale);
    QCOMPARE(v.typeId() == QMetaType::QString ? QStringLiteral("text ") + v.toString() : readText(v), expected);
}

void tst_AdoOdbc::parameters_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<long>("size");
    QTest::addColumn<QString>("expected");

    const QString names = QStringLiteral("SELECT name FROM people WHERE %1 ORDER BY id");
    QTest::newRow("string") << names.arg(QStringLiteral("name = ?")) << int(adVarWChar)
                            << QVariant(QStringLiteral("Bob")) << 3L << "Bob";
    QTest::newRow("unicode string") << names.arg(QStringLiteral("name = ?")) << int(adVarWChar)
                                    << QVariant(kUnicode) << long(kUnicode.size()) << kUnicode;
    QTest::newRow("long") << names.arg(QStringLiteral("id = ?")) << int(adInteger)
                          << QVariant(qlonglong(2)) << 0L << "Bob";
    QTest::newRow("long beyond 32 bits") << names.arg(QStringLiteral("id < ?")) << int(adInteger)
                                         << QVariant(qlonglong(5000000000LL)) << 0L
                                         << QStringLiteral("Ann,Bob,%1").arg(kUnicode);
    QTest::newRow("double") << names.arg(QStringLiteral("amount < ?")) << int(adDouble)
                            << QVariant(-1.5) << 0L << "Bob";
    QTest::newRow("boolean") << names.arg(QStringLiteral("active = ?")) << int(adBoolean)
                             << QVariant(false) << 0L << "Bob";
    QTest::newRow("date") << names.arg(QStringLiteral("born > ?")) << int(adDate)
                          << QVariant(QDateTime(QDate(2000, 1, 1), QTime(0, 0))) << 0L << kUnicode;
    QTest::newRow("null") << names.arg(QStringLiteral("? IS NULL AND id = 1")) << int(adDate)
                          << QVariant() << 0L << "Ann";
    QTest::newRow("null string") << names.arg(QStringLiteral("? IS NULL AND id = 2"))
                                 << int(adVarWChar) << QVariant() << 1L << "Bob";
}

void tst_AdoOdbc::parameters()
{
    QFETCH(QString, sql);
    QFETCH(int, type);
    QFETCH(QVariant, value);
    QFETCH(long, size);
    QFETCH(QString, expected);
    Connection cn;
    Error err;
    QVERIFY(cn.open(sqliteSpec(), &err));
    Command cmd;
    cmd.setActiveConnection(&cn);
    cmd.setCommandText(sql);
    cmd.parameters().append({QStringLiteral("Return"), adInteger, adParamReturnValue, 0, qlonglong(0)});
    cmd.parameters().append({QStringLiteral("p1"), DataTypeEnum(type), adParamInput, size, value});
    Recordset rs;
    QVERIFY2(cmd.open(&rs, 2, &err), qPrintable(err.description));
    QStringList got;
    for (; !rs.eof(); rs.moveNext())
        got << rs.text(0);
    QCOMPARE(got.join(QLatin1Char(',')), expected);
}

void tst_AdoOdbc::inOutParameter()
{
    // SQLite has no output parameters: an in/out value goes in as input and keeps its value.
    Connection cn;
    cn.setCursorLocation(adUseClient);
    Error err;
    QVERIFY(cn.open(sqliteSpec(), &err));
    Command cmd;
    cmd.setActiveConnection(&cn);
    cmd.setCommandText(QStringLiteral("SELECT id FROM people WHERE name = ? OR id = ? ORDER BY id"));
    cmd.parameters().append({QStringLiteral("str1"), adVarWChar, adParamInputOutput, 255, QStringLiteral("Ann")});
    cmd.parameters().append({QStringLiteral("lng2"), adInteger, adParamInputOutput, 0, qlonglong(3)});
    Recordset rs;
    QVERIFY2(cmd.open(&rs, 1, &err), qPrintable(err.description));
    QStringList ids;
    for (; !rs.eof(); rs.moveNext())
        ids << rs.text(0);
    QCOMPARE(ids, (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
    QCOMPARE(cmd.parameter(QStringLiteral("STR1"))->value.toString(), QStringLiteral("Ann"));
    QCOMPARE(cmd.parameter(QStringLiteral("lng2"))->value.toLongLong(), 3);
}

void tst_AdoOdbc::statementWithoutRows()
{
    Connection cn;
    Error err;
    QVERIFY(cn.open(sqliteSpec(), &err));
    Command cmd;
    cmd.setActiveConnection(&cn);
    cmd.setCommandText(QStringLiteral("UPDATE people SET note = ? WHERE id = 2"));
    cmd.parameters().append({QStringLiteral("str1"), adVarWChar, adParamInput, 7, QStringLiteral("changed")});
    Recordset rs;
    QVERIFY2(cmd.open(&rs, 1, &err), qPrintable(err.description));
    QVERIFY(!rs.isOpen());

    cmd.setCommandText(QStringLiteral("UPDATE people SET note = NULL WHERE id = 2"));
    cmd.parameters().clear();
    QVERIFY(cmd.execute(&err));
}

void tst_AdoOdbc::errorCarriesNativeNumber()
{
    Connection cn;
    Error err;
    QVERIFY(cn.open(sqliteSpec(), &err));
    Command cmd;
    cmd.setActiveConnection(&cn);
    cmd.setCommandText(QStringLiteral("SELECT * FROM no_such_table"));
    Recordset rs;
    QVERIFY(!cmd.open(&rs, 1, &err));
    QCOMPARE(err.number, long(SQLITE_ERROR));  // the driver's native number
    QCOMPARE(err.sqlState, QStringLiteral("HY000"));
    QVERIFY2(err.description.contains(QLatin1String("no such table")), qPrintable(err.description));
    QVERIFY(!rs.isOpen());
}

void tst_AdoOdbc::commandTimeout_data()
{
    queryBothCursorLocations_data();
}

void tst_AdoOdbc::commandTimeout()
{
    QFETCH(int, cursor);
    QFETCH(int, cacheSize);
    Connection cn;
    cn.setCursorLocation(CursorLocation(cursor));
    Error err;
    QVERIFY(cn.open(sqliteSpec(), &err));
    Command cmd;
    cmd.setActiveConnection(&cn);
    cmd.setCommandTimeout(1);
    cmd.setCommandText(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                                      "SELECT count(*) FROM c"));
    QElapsedTimer t;
    t.start();
    Recordset rs;
    QVERIFY(!cmd.open(&rs, cacheSize, &err));
    QVERIFY2(t.elapsed() < 10000, "the command was not stopped");
    QCOMPARE(err.sqlState, QStringLiteral("HYT00"));
    QCOMPARE(err.description, QStringLiteral("Query timeout expired"));

    // The connection stays usable.
    cmd.setCommandText(QStringLiteral("SELECT count(*) FROM people"));
    QVERIFY2(cmd.open(&rs, 1, &err), qPrintable(err.description));
    QCOMPARE(rs.value(0).toLongLong(), 3);
}

void tst_AdoOdbc::secondCommandWhileStreaming()
{
    Connection cn;
    cn.setCursorLocation(adUseServer);
    Error err;
    QVERIFY(cn.open(sqliteSpec(), &err));
    Command first;
    first.setActiveConnection(&cn);
    first.setCommandText(QStringLiteral("SELECT id FROM people ORDER BY id"));
    Recordset a;
    QVERIFY(first.open(&a, 1, &err));
    Command second;
    second.setActiveConnection(&cn);
    second.setCommandText(QStringLiteral("SELECT name FROM people ORDER BY id DESC"));
    Recordset b;
    QVERIFY2(second.open(&b, 1, &err), qPrintable(err.description));
    cn.close();  // the record sets hold their sessions
    QCOMPARE(a.value(0).toLongLong(), 1);
    a.moveNext();
    QCOMPARE(b.text(0), kUnicode);
    QCOMPARE(a.value(0).toLongLong(), 2);
    QCOMPARE(a.recordCount(), 3);
    QCOMPARE(b.recordCount(), 3);
}

QTEST_GUILESS_MAIN(tst_AdoOdbc)
#include "tst_ado_odbc.moc"
