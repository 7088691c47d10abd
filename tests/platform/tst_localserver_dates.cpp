// Every date and time text SQL Server reads, as the local server reads it: each documented
// string literal form converted to each date and time type under the SET DATEFORMAT orders,
// with SQL Server's value or error and the page that documents it; the paths a date text
// reaches the server by (CAST, comparisons, INSERT, UPDATE, variables, parameters, the date
// functions); SET DATEFORMAT itself; and a sample-database script writing its dates as yyyy/m/d.

#include "platform/localserver/LocalServer.h"
#include "LocalServerRows.h"
#include "TestSupport.h"

#include <QtTest>

using namespace localserver;

namespace {

const QString kServer = QStringLiteral("(localdb)\\Dates");

// The pages of SQL Server's documentation the rows come from.
const char *const kDatetime = "datetime (Transact-SQL): supported string literal formats for datetime";
const char *const kSmall = "smalldatetime (Transact-SQL)";
const char *const kDate = "date (Transact-SQL): supported string literal formats for date";
const char *const kTime = "time (Transact-SQL): supported string literal formats for time";
const char *const kDatetime2 = "datetime2 (Transact-SQL): supported string literal formats for datetime2";
const char *const kOffset = "datetimeoffset (Transact-SQL): supported string literal formats for datetimeoffset";
const char *const kDateformat = "SET DATEFORMAT (Transact-SQL)";
const char *const kCast = "CAST and CONVERT (Transact-SQL): date and time styles, examples";
const char *const kUsing = "Using Date and Time Data: string literal date and time formats";

/// The types of the forms table, in the order of its answers.
const char *const kTypes[] = {"datetime", "smalldatetime", "date", "time", "datetime2", "datetimeoffset"};

/// What CONVERT(varchar(40), x, 121) writes of `value` ("yyyy-mm-dd hh:mm:ss.fffffff +hh:mm",
/// a time exact to the millisecond a datetime shows) as type `k` of kTypes.
QString written121(const QString &value, int k)
{
    const QString date = value.left(10), clock = value.mid(11, 8), fraction = value.mid(20, 7), zone = value.mid(28);
    switch (k) {
    case 0:
        return date + u' ' + clock + u'.' + fraction.left(3);
    case 1:
        return date + u' ' + clock.left(5) + QStringLiteral(":00.000");
    case 2:
        return date;
    case 3:
        return clock + u'.' + fraction;
    case 4:
        return date + u' ' + clock + u'.' + fraction;
    default:
        return date + u' ' + clock + u'.' + fraction + u' ' + zone;
    }
}

/// One form under one order: `value` is what it reads as (for datetimeoffset, with its
/// offset) and `answers` SQL Server's answer for each type of kTypes, split by '|': "."
/// the value as that type writes it, "241"/"242"/"102" the error, "-" none checked (no page
/// says), anything else the text CONVERT(varchar(40), x, 121) gives.
void form(const char *text, const char *order, const char *value, const char *answers, const char *source)
{
    const QStringList each = QString::fromLatin1(answers).split(u'|');
    Q_ASSERT(each.size() == 6);
    for (int k = 0; k < 6; ++k) {
        const QString answer = each.at(k).trimmed();
        if (answer == QLatin1String("-"))
            continue;
        bool isError = false;
        const int error = answer.toInt(&isError);
        const QString expected = !isError && answer == QLatin1String(".") ? written121(QString::fromLatin1(value), k) : answer;
        QTest::addRow("%s as %s, %s", text, kTypes[k], order)
            << QString::fromLatin1(text) << QString::fromLatin1(kTypes[k]) << QString::fromLatin1(order)
            << (isError ? QString() : expected) << (isError ? error : 0) << QString::fromLatin1(source);
    }
}

/// Turns a text into a T-SQL string literal.
QString literal(const QString &text)
{
    return u'\'' + QString(text).replace(u'\'', QLatin1String("''")) + u'\'';
}

} // namespace

class TestLocalServerDates : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void forms_data();
    void forms();
    void paths_data();
    void paths();
    void parameters();
    void dateFormatSetting();
    void sampleScriptLoads();

private:
    std::unique_ptr<Session> m_session;  ///< one connection for the forms table
};

void TestLocalServerDates::initTestCase()
{
    qvntest::resetTestHome();
    SqlError err;
    QVERIFY2(Instances::create(QStringLiteral("Dates"), VersionProfile::Current, &err), qPrintable(err.message));
    QVERIFY2(Instances::runScript(kServer, QString(), QStringLiteral("CREATE DATABASE Cal\nGO\n"), &err), qPrintable(err.message));
    m_session = connectTo(kServer, QStringLiteral("Cal"));
    QVERIFY(m_session);
}

void TestLocalServerDates::forms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("order");     // SET DATEFORMAT
    QTest::addColumn<QString>("expected");  // CONVERT(varchar(40), CAST(text AS type), 121)
    QTest::addColumn<int>("error");         // SQL Server's error, 0 when it converts
    QTest::addColumn<QString>("source");

    //   answers: datetime | smalldatetime | date | time | datetime2 | datetimeoffset

    // Numeric dates: / - or . between, one or two digits of month and day, the year two or
    // four digits. A four-digit year is the year wherever it stands for datetime and
    // smalldatetime, the month and day coming in the order's sequence; date, datetime2 and
    // datetimeoffset read a four-digit year first as year-month-day under every order.
    form("1962/2/18", "mdy", "1962-02-18 00:00:00.0000000 +00:00", ".|.|.|.|.|.", kDatetime);
    form("2021/1/1", "mdy", "2021-01-01 00:00:00.0000000 +00:00", ".|.|.|.|.|.", kDatetime);
    form("2021/12/25", "mdy", "2021-12-25 00:00:00.0000000 +00:00", ".|.|.|.|.|.", kDatetime);
    form("2021.12.25", "mdy", "2021-12-25 00:00:00.0000000 +00:00", ".|.|.|.|.|.", kDatetime);
    form("2021-1-5", "mdy", "2021-01-05 00:00:00.0000000 +00:00", ".|.|.|.|.|.", kDatetime);
    form("4/15/1996", "mdy", "1996-04-15 00:00:00.0000000 +00:00", ".|.|.|.|.|.", kDate);
    form("4-15-96", "mdy", "1996-04-15 00:00:00.0000000 +00:00", ".|.|.|.|.|.", kDate);
    form("04.15.1996", "mdy", "1996-04-15 00:00:00.0000000 +00:00", ".|.|.|.|.|.", kDate);
    form("15/4/1996", "mdy", "", "242|242|241|241|241|241", kDatetime);
    form("15/4/1996", "dmy", "1996-04-15 00:00:00.0000000 +00:00", ".|.|.|.|.|.", kDate);
    form("15.04.96", "dmy", "1996-04-15 00:00:00.0000000 +00:00", ".|.|.|.|.|.", kDate);
    form("1996/4/15", "dmy", "1996-04-15 00:00:00.0000000 +00:00", "242|242|.|.|.|.", kDateformat);
    form("1996-04-15", "dmy", "1996-04-15 00:00:00.0000000 +00:00", "242|242|.|.|.|.", kDateformat);
    form("1996-04-15", "ydm", "1996-04-15 00:00:00.0000000 +00:00", "242|242|.|.|.|.", kDateformat);
    form("1996/15/4", "ydm", "1996-04-15 00:00:00.0000000 +00:00", ".|.|241|241|241|241", kDateformat);
    form("1996/4/15", "ymd", "1996-04-15 00:00:00.0000000 +00:00", ".|.|.|.|.|.", kDate);
    form("04/1996/15", "myd", "1996-04-15 00:00:00.0000000 +00:00", ".|.|.|.|.|.", kDate);
    form("15/1996/04", "dym", "1996-04-15 00:00:00.0000000 +00:00", ".|.|.|.|.|.", kDate);
    form("1996/04/15", "dym", "1996-04-15 00:00:00.0000000 +00:00", "242|242|.|.|.|.", kDateformat);
    // 12/10/08 is one of six dates, as the order has it (datetime's page); ydm is not
    // supported for date, datetime2 and datetimeoffset.
    form("12/10/08", "mdy", "2008-12-10 00:00:00.0000000 +00:00", ".|.|.|.|.|.", kDatetime);
    form("12/10/08", "dmy", "2008-10-12 00:00:00.0000000 +00:00", ".|.|.|.|.|.", kDatetime);
    form("12/10/08", "ymd", "2012-10-08 00:00:00.0000000 +00:00", ".|.|.|.|.|.", kDatetime);
    form("12/10/08", "ydm", "2012-08-10 00:00:00.0000000 +00:00", ".|.|241|-|241|241", kDateformat);
    form("12/10/08", "myd", "2010-12-08 00:00:00.0000000 +00:00", ".|.|.|.|.|.", kDatetime);
    form("12/10/08", "dym", "2010-08-12 00:00:00.0000000 +00:00", ".|.|.|.|.|.", kDatetime);
    // Two-digit years: up to 49 in 2000-2049, from 50 in 1950-1999 (two digit year cutoff 2049).
    form("1/1/49", "mdy", "2049-01-01 00:00:00.0000000 +00:00", ".|.|.|.|.|.", kDate);
    form("1/1/50", "mdy", "1950-01-01 00:00:00.0000000 +00:00", ".|.|.|.|.|.", kDate);
    form("4/15/996", "mdy", "", "241|241|241|241|241|241", kDate);
    // Out of range: a day that does not exist, a datetime before 1753, a smalldatetime
    // outside 1900-01-01 to 2079-06-06.
    form("02/29/2025", "mdy", "", "242|242|241|241|241|241", kDatetime);
    form("02/29/2024", "mdy", "2024-02-29 00:00:00.0000000 +00:00", ".|.|.|.|.|.", kDatetime);
    form("2021-02-30", "mdy", "", "242|242|241|241|241|241", kDatetime);
    form("13/01/2021", "mdy", "", "242|242|241|241|241|241", kDatetime);
    form("01/01/1752", "mdy", "1752-01-01 00:00:00.0000000 +00:00", "242|242|.|.|.|.", kDatetime);
    form("0001-01-01", "mdy", "0001-01-01 00:00:00.0000000 +00:00", "242|242|.|.|.|.", kDatetime2);
    form("1899-12-31", "mdy", "1899-12-31 00:00:00.0000000 +00:00", ".|242|.|.|.|.", kSmall);
    form("2079-06-07", "mdy", "2079-06-07 00:00:00.0000000 +00:00", ".|242|.|.|.|.", kSmall);
    form("9999-12-31", "mdy", "9999-12-31 00:00:00.0000000 +00:00", ".|242|.|.|.|.", kDatetime);

    // Alphabetic dates: the month's name or abbreviation, commas optional, case ignored, a
    // missing day the first of the month; SET DATEFORMAT does not apply.
    form("Apr 15 1996", "mdy", "1996-04-15 00:00:00.0000000 +00:00", ".|.|.|.|.|.", kDatetime);
    form("April 15, 1996", "dmy", "1996-04-15 00:00:00.0000000 +00:00", ".|.|.|.|.|.", kDatetime);
    form("Apr 1996", "mdy", "1996-04-01 00:00:00.0000000 +00:00", ".|.|.|.|.|.", kDatetime);
    form("Apr 15 96", "mdy", "1996-04-15 00:00:00.0000000 +00:00", ".|.|.|.|.|.", kDatetime);
    form("April 1996 15", "ydm", "1996-04-15 00:00:00.0000000 +00:00", ".|.|.|.|.|.", kDatetime);
    form("15 April 1996", "mdy", "1996-04-15 00:00:00.0000000 +00:00", ".|.|.|.|.|.", kDatetime);
    form("15 Apr, 1996", "ymd", "1996-04-15 00:00:00.0000000 +00:00", ".|.|.|.|.|.", kDate);
    form("15 apr,96", "mdy", "1996-04-15 00:00:00.0000000 +00:00", ".|.|.|.|.|.", kDate);
    form("15 96 apr", "mdy", "1996-04-15 00:00:00.0000000 +00:00", ".|.|.|.|.|.", kDate);
    form("15 1996 APRIL", "dym", "1996-04-15 00:00:00.0000000 +00:00", ".|.|.|.|.|.", kDatetime);
    form("1996 APRIL", "mdy", "1996-04-01 00:00:00.0000000 +00:00", ".|.|.|.|.|.", kDatetime);
    form("1996 APR 15", "mdy", "1996-04-15 00:00:00.0000000 +00:00", ".|.|.|.|.|.", kDatetime);
    form("1996 15 apr", "dmy", "1996-04-15 00:00:00.0000000 +00:00", ".|.|.|.|.|.", kDate);
    form("Feb 30 2021", "mdy", "", "242|242|241|241|241|241", kDatetime);
    form("Apr 15 1996 10:07AM", "mdy", "1996-04-15 10:07:00.0000000 +00:00", ".|.|.|.|.|.", kCast);
    form("Apr 15 1996  2:30:20:500PM", "mdy", "1996-04-15 14:30:20.5000000 +00:00", ".|.|.|.|.|.", kCast);

    // Unseparated: yyyymmdd and yymmdd (with a time or not) and yyyy, under every order.
    form("19960415", "dmy", "1996-04-15 00:00:00.0000000 +00:00", ".|.|.|.|.|.", kDatetime);
    form("960415", "ydm", "1996-04-15 00:00:00.0000000 +00:00", ".|.|.|.|.|.", kDate);
    form("1996", "mdy", "1996-01-01 00:00:00.0000000 +00:00", ".|.|.|.|.|.", kDate);
    form("19960415 14:30:20.123", "dmy", "1996-04-15 14:30:20.1230000 +00:00", ".|.|.|.|.|.", kDatetime);
    form("960415 14:30", "mdy", "1996-04-15 14:30:00.0000000 +00:00", ".|.|.|.|.|.", kDate);
    form("20250229", "mdy", "", "242|242|241|241|241|241", kDatetime);

    // ISO 8601 with T, under every order: up to three fraction digits and Z for datetime and
    // smalldatetime, seven and an offset for the others; each element, seconds too, given.
    form("1996-04-15T14:30:20", "dmy", "1996-04-15 14:30:20.0000000 +00:00", ".|.|.|.|.|.", kDatetime);
    form("1996-04-15T14:30:20.123", "ydm", "1996-04-15 14:30:20.1230000 +00:00", ".|.|.|.|.|.", kDatetime);
    form("1996-04-15T14:30:20.1234567", "mdy", "1996-04-15 14:30:20.1234567 +00:00", "241|241|.|.|.|.", kDatetime2);
    form("1996-04-15T14:30:20Z", "mdy", "1996-04-15 14:30:20.0000000 +00:00", ".|.|.|.|.|.", kOffset);
    form("1996-04-15T14:30:20+05:30", "mdy", "1996-04-15 14:30:20.0000000 +05:30", "241|241|.|.|.|.", kOffset);
    form("1996-04-15T14:30", "mdy", "", "241|241|-|-|241|241", kDatetime);
    form("2007-05-08 12:35:29.1234567 +12:15", "mdy", "2007-05-08 12:35:29.1234567 +12:15", "241|241|.|.|.|.", kCast);
    form("1996-04-15 14:30:20 +14:01", "mdy", "", "241|241|241|241|241|241", kOffset);
    form("1996-04-15Z", "mdy", "1996-04-15 00:00:00.0000000 +00:00", "-|-|.|-|-|-", kDate);
    // A datetimeoffset's instant in UTC lies within years 1 to 9999; its offset is kept.
    form("0001-01-01 00:00 +14:00", "mdy", "0001-01-01 00:00:00.0000000 +14:00", "241|241|.|.|.|241", kOffset);
    form("9999-12-31 23:00 -02:00", "mdy", "9999-12-31 23:00:00.0000000 -02:00", "241|241|.|.|.|241", kOffset);
    form("0001-01-01 10:00 +09:30", "mdy", "0001-01-01 10:00:00.0000000 +09:30", "241|241|.|.|.|.", kOffset);

    // Times: hh:mm[:ss][.fraction] or [:thousandths], AM and PM, a date alone is 1900-01-01.
    form("14:30", "mdy", "1900-01-01 14:30:00.0000000 +00:00", ".|.|.|.|.|.", kTime);
    form("14:30:20.9", "mdy", "1900-01-01 14:30:20.9000000 +00:00", ".|.|.|.|.|.", kDatetime);
    form("12:30:20:1", "mdy", "1900-01-01 12:30:20.0010000 +00:00", "1900-01-01 12:30:20.000|.|.|.|.|.", kTime);
    form("12:30:20.1", "mdy", "1900-01-01 12:30:20.1000000 +00:00", ".|.|.|.|.|.", kTime);
    form("4am", "mdy", "1900-01-01 04:00:00.0000000 +00:00", ".|.|.|.|.|.", kDatetime);
    form("4 PM", "mdy", "1900-01-01 16:00:00.0000000 +00:00", ".|.|.|.|.|.", kDatetime);
    form("12:01 AM", "mdy", "1900-01-01 00:01:00.0000000 +00:00", ".|.|.|.|.|.", kTime);
    form("12:01", "mdy", "1900-01-01 12:01:00.0000000 +00:00", ".|.|.|.|.|.", kTime);
    form("0:30 PM", "mdy", "", "241|241|241|241|241|241", kTime);
    form("13:00 AM", "mdy", "", "241|241|241|241|241|241", kTime);
    form("24:00", "mdy", "", "241|241|241|241|241|241", kTime);
    form("12:30:20.1234", "mdy", "1900-01-01 12:30:20.1234000 +00:00", "241|241|.|.|.|.", kDatetime);
    form("12:30:20.12345678", "mdy", "", "241|241|241|241|241|241", kTime);
    // datetime keeps 300ths of a second, smalldatetime minutes (29.998 s down, 29.999 up).
    form("1998-01-01 23:59:59.999", "mdy", "1998-01-01 23:59:59.9990000 +00:00", "1998-01-02 00:00:00.000|1998-01-02 00:00:00.000|.|.|.|.", kDatetime);
    form("1998-01-01 23:59:59.995", "mdy", "1998-01-01 23:59:59.9950000 +00:00", "1998-01-01 23:59:59.997|-|.|.|.|.", kDatetime);
    form("1998-01-01 23:59:59.992", "mdy", "1998-01-01 23:59:59.9920000 +00:00", "1998-01-01 23:59:59.993|-|.|.|.|.", kDatetime);
    form("1998-01-01 23:59:59.990", "mdy", "1998-01-01 23:59:59.9900000 +00:00", ".|-|.|.|.|.", kDatetime);
    // Rounded past 9999-12-31 (observed: example-a.com/answer/56750054).
    form("9999-12-31 23:59:59.999", "mdy", "9999-12-31 23:59:59.9990000 +00:00", "242|242|.|.|.|.", kDatetime);
    form("9999-12-31 23:59:59.998", "mdy", "9999-12-31 23:59:59.9980000 +00:00", "9999-12-31 23:59:59.997|242|.|.|.|.", kDatetime);
    form("2000-05-08 12:35:29.998", "mdy", "", "-|2000-05-08 12:35:00.000|-|-|-|-", kSmall);
    form("2000-05-08 12:35:29.999", "mdy", "", "-|2000-05-08 12:36:00.000|-|-|-|-", kSmall);

    // ODBC escapes, under every order.
    form("{d '1996-04-15'}", "dmy", "1996-04-15 00:00:00.0000000 +00:00", ".|.|.|-|.|.", kUsing);
    form("{ts '1996-04-15 14:30:20.123'}", "ydm", "1996-04-15 14:30:20.1230000 +00:00", ".|.|.|.|.|.", kDatetime);
    form("{t '14:30:20'}", "mdy", "1900-01-01 14:30:20.0000000 +00:00", "-|-|-|.|-|-", kTime);
    // The date SQL Server gives an ODBC time converted to a type with a date is not in its
    // tables of forms: the local server refuses by name.
    form("{t '14:30:20'}", "mdy", "", "102|102|102|-|102|102", "the local server's refusal");

    form("abc", "mdy", "", "241|241|241|241|241|241", kDatetime);
    form("2021/13/1 10:00", "mdy", "", "242|242|241|241|241|241", kDatetime);
}

void TestLocalServerDates::forms()
{
    QFETCH(QString, text);
    QFETCH(QString, type);
    QFETCH(QString, order);
    QFETCH(QString, expected);
    QFETCH(int, error);
    QFETCH(QString, source);
    const QString sql = QStringLiteral("SET DATEFORMAT %1\nSELECT CONVERT(varchar(40), CAST(%2 AS %3), 121)").arg(order, literal(text), type);
    int got = 0;
    const QStringList result = rows(m_session.get(), sql, &got);
    QVERIFY2(got == error, qPrintable(QStringLiteral("error %1, SQL Server's %2 (%3)").arg(got).arg(error).arg(source)));
    if (!error)
        QCOMPARE(result, QStringList{expected});
}

void TestLocalServerDates::paths_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");  // rows joined by ';'
    QTest::addColumn<int>("error");

    // Every path reads a date text under the connection's DATEFORMAT (dmy here); a value
    // of a date type is no text written in some order and keeps its date.
    const QString dmy = QStringLiteral("SET DATEFORMAT dmy\n");
    const QString table = QStringLiteral("IF OBJECT_ID('dbo.D') IS NOT NULL DROP TABLE dbo.D\n"
                                         "CREATE TABLE dbo.D (Id int NOT NULL PRIMARY KEY, Dt datetime NULL, Day date NULL, "
                                         "Small smalldatetime NULL, Txt varchar(30) NULL)\n");
    const QString read = QStringLiteral("SELECT Id, CONVERT(varchar(23), Dt, 121), CONVERT(varchar(10), Day, 121) FROM dbo.D ORDER BY Id");
    QTest::newRow("INSERT VALUES") << table + dmy + "INSERT INTO dbo.D (Id, Dt, Day) VALUES (1, '13/01/2024 10:30', '13/01/2024')\n" + read
                                   << "1|2024-01-13 10:30:00.000|2024-01-13" << 0;
    QTest::newRow("INSERT VALUES out of range") << table + dmy + "INSERT INTO dbo.D (Id, Dt) VALUES (1, '2024-01-13')" << "" << 242;
    QTest::newRow("INSERT SELECT") << table + dmy + "INSERT INTO dbo.D (Id, Dt, Day) SELECT 2, '14/01/2024', '14.01.2024'\n" + read
                                   << "2|2024-01-14 00:00:00.000|2024-01-14" << 0;
    QTest::newRow("UPDATE SET") << table + dmy + "INSERT INTO dbo.D (Id) VALUES (3)\nUPDATE dbo.D SET Dt = '15/01/2024', Day = '2024-01-15'\n" + read
                                << "3|2024-01-15 00:00:00.000|2024-01-15" << 0;
    QTest::newRow("comparison") << table + "INSERT INTO dbo.D (Id, Dt) VALUES (1, '20240113')\n" + dmy
                                       + "SELECT Id FROM dbo.D WHERE Dt = '13/01/2024' AND Dt > '2024-12-01' AND Dt < '01/02/2024'"
                                << "1" << 0;
    QTest::newRow("DECLARE") << dmy + "DECLARE @d datetime = '13/01/2024', @e date = '2024-01-13'\nSELECT CONVERT(varchar(23), @d, 121), CONVERT(varchar(10), @e, 121)"
                             << "2024-01-13 00:00:00.000|2024-01-13" << 0;
    // The example of the documentation of datetime's formats, under a dmy order.
    QTest::newRow("SET yyyy-mm-dd into datetime") << dmy + "DECLARE @d datetime\nSET @d = '2001-08-13'" << "" << 242;
    QTest::newRow("CONVERT") << dmy + "SELECT CONVERT(varchar(23), CONVERT(datetime, '01/02/2024'), 121)" << "2024-02-01 00:00:00.000" << 0;
    QTest::newRow("character variable") << dmy + "DECLARE @s varchar(20) = '2024-01-02'\nSELECT CONVERT(varchar(23), CAST(@s AS datetime), 121)"
                                        << "2024-02-01 00:00:00.000" << 0;
    QTest::newRow("DATEPART reads a datetime2") << dmy + "SELECT DATEPART(month, '01/02/2024'), MONTH('2024-01-02'), DAY('13/01/2024')"
                                                << "2|1|13" << 0;
    QTest::newRow("DATEDIFF") << dmy + "SELECT DATEDIFF(day, '01/02/2024', '03/02/2024')" << "2" << 0;
    QTest::newRow("DATEADD reads a datetime") << dmy + "SELECT CONVERT(varchar(23), DATEADD(day, 1, '2024-01-02'), 121)"
                                              << "2024-02-02 00:00:00.000" << 0;
    QTest::newRow("DATEADD of more digits than datetime's") << "SELECT DATEADD(day, 1, '2024-01-02 10:00:00.1234')" << "" << 241;
    // Values of date types keep their dates under any order.
    QTest::newRow("stored values") << table + "INSERT INTO dbo.D (Id, Dt, Day) VALUES (1, '20240113 10:00', '20240113')\n" + dmy
                                           + "INSERT INTO dbo.D (Id, Dt, Day, Small) SELECT 2, Day, Dt, DATEADD(day, 1, Dt) FROM dbo.D\n"
                                             "UPDATE dbo.D SET Dt = CAST(Day AS datetime2) WHERE Id = 2\n"
                                           + read + "\nSELECT CONVERT(varchar(19), Small, 120) FROM dbo.D WHERE Id = 2"
                                   << "1|2024-01-13 10:00:00.000|2024-01-13;2|2024-01-13 00:00:00.000|2024-01-13;2024-01-14 10:00:00" << 0;
    QTest::newRow("variables of date types") << dmy + "DECLARE @a datetime2 = '2024-01-13 10:00', @b datetime\nSET @b = @a\n"
                                                      "SELECT CONVERT(varchar(23), @b, 121), CONVERT(varchar(23), CAST(@a AS datetime), 121)"
                                             << "2024-01-13 10:00:00.000|2024-01-13 10:00:00.000" << 0;
    // Style 127 writes a datetimeoffset's instant in UTC, marked Z (observed: the style "strips
    // out time zone offsets", BrentOzarULTD/SQL-Server-First-Responder-Kit issue 735); 126
    // keeps the offset.
    QTest::newRow("CONVERT 126 and 127 of a datetimeoffset")
        << "DECLARE @dto datetimeoffset(3) = '1997-12-31 14:53:00.123 +04:30'\n"
           "SELECT CONVERT(varchar(40), @dto, 126), CONVERT(varchar(40), @dto, 127)"
        << "1997-12-31T14:53:00.123+04:30|1997-12-31T10:23:00.123Z" << 0;
    // A datetime or smalldatetime converted to a number counts days from 1900-01-01, its time
    // of day the fraction, rounded to the nearest day for a whole-number type (KB 281676:
    // 2000-12-07 23:59:59.997 converted to int is 2000-12-08); date, time, datetime2 and
    // datetimeoffset are no numbers (CAST and CONVERT's conversion table; error 529).
    QTest::newRow("datetime to numbers") << table + "INSERT INTO dbo.D (Id, Dt, Small) VALUES (1, '20240105 18:00', '20240105 18:00')\n"
                                                    "SELECT CAST(Dt AS float), CAST(Small AS float), CAST(Dt AS int), CONVERT(decimal(12,4), Dt), "
                                                    "CAST(CAST('2000-12-07 23:59:59.997' AS datetime) AS int) FROM dbo.D"
                                         << "45294.75|45294.75|45295|45294.7500|36866" << 0;
    QTest::newRow("date to int") << "SELECT CAST(CAST('2024-01-05' AS date) AS int)" << "" << 529;
    QTest::newRow("time to float") << "DECLARE @t time = '12:00'\nSELECT CAST(@t AS float)" << "" << 529;
    QTest::newRow("date meets datetime") << table + "INSERT INTO dbo.D (Id, Dt, Day) VALUES (1, '20240113', '20240113')\n" + dmy
                                                + "SELECT Id FROM dbo.D WHERE Dt = Day"
                                         << "1" << 0;
}

void TestLocalServerDates::paths()
{
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    QFETCH(int, error);
    // A connection of its own: its DATEFORMAT starts as mdy.
    auto s = connectTo(kServer, QStringLiteral("Cal"));
    QVERIFY(s);
    int got = 0;
    const QStringList result = rows(s.get(), sql, &got);
    QCOMPARE(got, error);
    if (!error)
        QCOMPARE(result.join(u';'), expected);
}

void TestLocalServerDates::parameters()
{
    // A caller's string is read under the connection's DATEFORMAT, into a column and where it
    // meets a date; its dates bound as dates keep their dates.
    auto s = connectTo(kServer, QStringLiteral("Cal"));
    QVERIFY(s);
    int error = -1;
    rows(s.get(), QStringLiteral("CREATE TABLE dbo.P (Id int NOT NULL PRIMARY KEY, Dt datetime NULL)\nSET DATEFORMAT dmy"), &error);
    QCOMPARE(error, 0);
    const QString insert = QStringLiteral("INSERT INTO dbo.P (Id, Dt) VALUES (?, ?)");
    rows(s.get(), insert, &error, {1, QStringLiteral("13/01/2024")});
    QCOMPARE(error, 0);
    rows(s.get(), insert, &error, {2, QDateTime(QDate(2024, 1, 2), QTime(10, 0), Qt::UTC)});
    QCOMPARE(error, 0);
    rows(s.get(), insert, &error, {3, QStringLiteral("2024-01-13")});
    QCOMPARE(error, 242);
    QCOMPARE(rows(s.get(), QStringLiteral("SELECT Id, CONVERT(varchar(23), Dt, 121) FROM dbo.P ORDER BY Id")),
             (QStringList{QStringLiteral("1|2024-01-13 00:00:00.000"), QStringLiteral("2|2024-01-02 10:00:00.000")}));
    QCOMPARE(rows(s.get(), QStringLiteral("SELECT Id FROM dbo.P WHERE Dt = ?"), nullptr, {QStringLiteral("02/01/2024 10:00")}),
             QStringList{QStringLiteral("2")});
}

void TestLocalServerDates::dateFormatSetting()
{
    auto s = connectTo(kServer, QStringLiteral("Cal"));
    auto other = connectTo(kServer, QStringLiteral("Cal"));
    QVERIFY(s && other);
    const QString month = QStringLiteral("SELECT MONTH(CAST('01/02/2024' AS date))");
    int error = -1;
    // SET DATEFORMAT (Transact-SQL): the order holds for the connection, from batch to batch,
    // given by name or by a variable; SET LANGUAGE us_english sets its own, mdy.
    rows(s.get(), QStringLiteral("SET DATEFORMAT dmy"), &error);
    QCOMPARE(error, 0);
    QCOMPARE(rows(s.get(), month), QStringList{QStringLiteral("2")});
    QCOMPARE(rows(other.get(), month), QStringList{QStringLiteral("1")});
    QCOMPARE(rows(s.get(), QStringLiteral("DECLARE @f varchar(3) = 'ydm'\nSET DATEFORMAT @f\n"
                                          "SELECT CONVERT(varchar(10), CAST('2024/02/01' AS datetime), 121)")),
             QStringList{QStringLiteral("2024-01-02")});
    rows(s.get(), QStringLiteral("SET LANGUAGE us_english"), &error);
    QCOMPARE(error, 0);
    QCOMPARE(rows(s.get(), month), QStringList{QStringLiteral("1")});
    // An order that is none: SQL Server's error 2741. Another language stays refused by name.
    rows(s.get(), QStringLiteral("SET DATEFORMAT xyz"), &error);
    QCOMPARE(error, 2741);
    rows(s.get(), QStringLiteral("SET LANGUAGE Deutsch"), &error);
    QCOMPARE(error, 102);
}

void TestLocalServerDates::sampleScriptLoads()
{
    // Shaped like a published sample database's script: its dates written yyyy/m/d in the
    // INSERTs of a datetime column, loaded whole.
    const QString script = QStringLiteral(
        "CREATE DATABASE Music\nGO\nUSE Music\nGO\n"
        "CREATE TABLE [dbo].[Employee] ([EmployeeId] INT NOT NULL, [LastName] NVARCHAR(20) NOT NULL, "
        "[BirthDate] DATETIME, [HireDate] DATETIME, CONSTRAINT [PK_Employee] PRIMARY KEY CLUSTERED ([EmployeeId]))\nGO\n"
        "INSERT INTO [dbo].[Employee] ([EmployeeId], [LastName], [BirthDate], [HireDate]) VALUES (1, N'Adams', '1962/2/18', '2002/8/14');\n"
        "INSERT INTO [dbo].[Employee] ([EmployeeId], [LastName], [BirthDate], [HireDate]) VALUES (2, N'Edwards', '1958/12/8', '2002/5/1');\n"
        "INSERT INTO [dbo].[Employee] ([EmployeeId], [LastName], [BirthDate], [HireDate]) VALUES (3, N'Peacock', '1973/8/29', '2002/4/1');\n"
        "GO\n");
    SqlError err;
    QVERIFY2(Instances::runScript(kServer, QString(), script, &err), qPrintable(QStringLiteral("%1: %2").arg(err.number).arg(err.message)));
    auto s = connectTo(kServer, QStringLiteral("Music"));
    QVERIFY(s);
    QCOMPARE(rows(s.get(), QStringLiteral("SELECT EmployeeId, CONVERT(varchar(10), BirthDate, 121), CONVERT(varchar(10), HireDate, 121) "
                                          "FROM dbo.Employee ORDER BY EmployeeId")),
             (QStringList{QStringLiteral("1|1962-02-18|2002-08-14"), QStringLiteral("2|1958-12-08|2002-05-01"),
                          QStringLiteral("3|1973-08-29|2002-04-01")}));
}

QTEST_GUILESS_MAIN(TestLocalServerDates)
#include "tst_localserver_dates.moc"
