// The local server's built-in functions answer as SQL Server's: DATEDIFF counts the
// boundaries it crosses (in UTC for datetimeoffset values) and overflows as an int, DATEADD
// takes an int, real is single precision, RAISERROR fills in its arguments, and float literals
// of any size reach a table however many statements of their shape came before.

#include "platform/localserver/LocalServer.h"
#include "LocalServerRows.h"
#include "TestSupport.h"

#include <QFile>
#include <QtTest>

#include <cstdlib>
#include <sqlite3.h>

using namespace localserver;

namespace {

const QString kServer = QStringLiteral("(localdb)\\Functions");

const char *kFixture = R"SQL(
CREATE DATABASE Funcs
GO
USE Funcs
GO
CREATE TABLE Singles (id int NOT NULL, r real NULL)
INSERT Singles VALUES (1, 0.95), (2, 3.4e38)
CREATE TABLE Zoned (id int NOT NULL, o datetimeoffset NULL)
INSERT Zoned VALUES (1, '2020-01-01 10:00:00 +01:00'), (2, '2020-01-01 10:00:00 +00:00'), (3, '2020-01-02 00:30:00 +01:00')
CREATE TABLE Floats (id int NOT NULL, f float NULL)
CREATE TABLE Stamps (d0 datetime2(0) NULL, d2 datetime2(2) NULL, d7 datetime2 NULL, t1 time(1) NULL, o3 datetimeoffset(3) NULL,
  dt datetime NULL, dd date NULL)
INSERT Stamps VALUES ('2020-01-01 10:00:00.4', '2020-01-01 10:00:00.456', '2020-01-01 10:00', '10:00:00.456',
  '1997-12-31 14:53:00.123 +04:30', '2020-01-01 10:00', '2020-01-01')
GO
)SQL";

/// Runs `sql` (batches apart at "\nGO\n") inside a transaction that is rolled back: its rows
/// ("a|b" each, joined by ";"), each informational message as "msg:text" after its batch's
/// rows, or "Msg N|text" when it fails.
QString answerOf(Session *s, const QString &sql)
{
    int ignored = 0;
    rows(s, QStringLiteral("BEGIN TRANSACTION"), &ignored);
    QStringList got;
    SqlError err;
    for (const QString &batch : sql.split(QStringLiteral("\nGO\n"))) {
        auto b = s->execute(batch, {}, &err);
        if (b) {
            appendRows(b.get(), &got, &err);
            for (const QString &m : b->messages())
                got << QStringLiteral("msg:") + m;
        }
        if (err.isError())
            break;
    }
    rows(s, QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK"), &ignored);
    if (err.isError())
        return QStringLiteral("Msg %1|%2").arg(err.number).arg(err.message);
    return got.join(u';');
}

} // namespace

class TestLocalServerFunctions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void answers_data();
    void answers();
    void floatLiterals_data();
    void floatLiterals();
    void fractionDigitsOfColumns();
    void realOfAnEarlierFile();

private:
    std::unique_ptr<Session> session()
    {
        return connectTo(kServer, QStringLiteral("Funcs"));
    }
};

void TestLocalServerFunctions::initTestCase()
{
    qvntest::resetTestHome();
    SqlError err;
    QVERIFY2(Instances::create(QStringLiteral("Functions"), VersionProfile::Current, &err), qPrintable(err.message));
    QVERIFY2(Instances::runScript(kServer, QString(), QString::fromUtf8(kFixture), &err),
             qPrintable(QStringLiteral("line %1: %2").arg(err.line).arg(err.message)));
}

void TestLocalServerFunctions::answers_data()
{
    // T-SQL in; SQL Server's answer out: rows, "msg:" lines, or "Msg N|" and a part of its
    // text.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("answer");

    // DATEDIFF counts the boundaries of its part between the two values; string literals are
    // datetime2, so their seven fraction digits count.
    QTest::newRow("DATEDIFF second across a boundary") << "SELECT DATEDIFF(second, '2020-01-01 10:00:00.900', '2020-01-01 10:00:01.100')"
                                                       << "1";
    QTest::newRow("DATEDIFF second backwards") << "SELECT DATEDIFF(second, '2020-01-01 10:00:01.100', '2020-01-01 10:00:00.900')" << "-1";
    QTest::newRow("DATEDIFF second within one") << "SELECT DATEDIFF(second, '2020-01-01 10:00:00.100', '2020-01-01 10:00:00.900')" << "0";
    QTest::newRow("DATEDIFF minute, hour, day across one")
        << "SELECT DATEDIFF(minute, '10:00:59', '10:01:00'), DATEDIFF(hour, '2020-01-01 10:59:59.9999999', '2020-01-01 11:00'), "
           "DATEDIFF(day, '2020-01-01 23:59:59', '2020-01-02')"
        << "1|1|1";
    QTest::newRow("DATEDIFF of every part across 100 ns")
        << "DECLARE @a datetime2 = '2005-12-31 23:59:59.9999999', @b datetime2 = '2006-01-01 00:00:00.0000000'\n"
           "SELECT DATEDIFF(year, @a, @b), DATEDIFF(quarter, @a, @b), DATEDIFF(month, @a, @b), DATEDIFF(dayofyear, @a, @b), "
           "DATEDIFF(day, @a, @b), DATEDIFF(week, @a, @b), DATEDIFF(hour, @a, @b), DATEDIFF(minute, @a, @b), "
           "DATEDIFF(second, @a, @b), DATEDIFF(millisecond, @a, @b), DATEDIFF(mcs, @a, @b), DATEDIFF(ns, @a, @b)"
        << "1|1|1|1|1|1|1|1|1|1|1|100";
    QTest::newRow("DATEDIFF millisecond of datetime2 fractions")
        << "SELECT DATEDIFF(millisecond, '2020-01-01 10:00:00.0009', '2020-01-01 10:00:00.0011'), "
           "DATEDIFF(millisecond, '2020-01-01 10:00:00.0001', '2020-01-01 10:00:00.0009')"
        << "1|0";
    QTest::newRow("DATEDIFF week starts on Sunday") << "SELECT DATEDIFF(week, '2024-01-06', '2024-01-07'), DATEDIFF(week, '2024-01-07', '2024-01-13')"
                                                    << "1|0";
    // datetimeoffset values compare in UTC.
    QTest::newRow("DATEDIFF of datetimeoffsets uses their offsets")
        << "SELECT DATEDIFF(minute, a.o, b.o), DATEDIFF(hour, a.o, b.o), DATEDIFF(day, c.o, b.o) FROM Zoned a, Zoned b, Zoned c "
           "WHERE a.id = 1 AND b.id = 2 AND c.id = 3"
        << "60|1|0";
    QTest::newRow("DATEDIFF of cast datetimeoffsets")
        << "SELECT DATEDIFF(second, CAST('2020-01-01 10:00 +05:30' AS datetimeoffset), CAST('2020-01-01 04:30 +00:00' AS datetimeoffset))"
        << "0";
    QTest::newRow("DATEDIFF reads a string literal as datetime2")
        << "SELECT DATEDIFF(minute, '2020-01-01 10:00 +01:00', '2020-01-01 10:00 +00:00'), DATEDIFF(minute, '2020-01-01 10:00 +01:00', o) "
           "FROM Zoned WHERE id = 2"
        << "0|0";
    // The answer is an int.
    QTest::newRow("DATEDIFF past int") << "SELECT DATEDIFF(millisecond, '2000-01-01', '2020-01-01')"
                                       << "Msg 535|The datediff function resulted in an overflow. The number of dateparts separating "
                                          "two date/time instances is too large. Try to use datediff with a less precise datepart.";
    QTest::newRow("DATEDIFF nanosecond past int") << "SELECT DATEDIFF(ns, '10:00:00', '10:00:03')" << "Msg 535";
    QTest::newRow("DATEDIFF up to int") << "SELECT DATEDIFF(second, '2000-01-01', '2020-01-01'), DATEDIFF(ns, '10:00:00', '10:00:02')"
                                        << "631152000|2000000000";
    // DATEADD's number is an int.
    QTest::newRow("DATEADD number past int") << "SELECT DATEADD(second, 2147483648, '2000-01-01')"
                                             << "Msg 8115|Arithmetic overflow error converting expression to data type int.";
    QTest::newRow("DATEADD number below int") << "SELECT DATEADD(year, -2147483649, '2006-07-31')" << "Msg 8115";
    QTest::newRow("DATEADD number of int") << "SELECT DATEADD(second, 2147483647, '2000-01-01')" << "2068-01-19 03:14:07.000";
    QTest::newRow("DATEADD cuts a fraction") << "SELECT DATEADD(day, 1.9, '2000-01-01')" << "2000-01-02 00:00:00.000";

    // real is single precision, stored and computed.
    QTest::newRow("real through float") << "SELECT CAST(CAST(0.95 AS real) AS float)" << "0.949999988079071";
    QTest::newRow("real column") << "SELECT r FROM Singles WHERE id = 1" << "0.949999988079071";
    QTest::newRow("real variable") << "DECLARE @r real = 0.1\nSELECT CAST(@r AS float)" << "0.10000000149011612";
    QTest::newRow("real at its largest") << "SELECT CAST(r AS float) FROM Singles WHERE id = 2" << "3.3999999521443642e+38";
    QTest::newRow("real past its range") << "SELECT CAST(1e39 AS real)" << "Msg 232|Arithmetic overflow error for type real, value = ";
    // A real meeting an exact or whole number reads it as a real; meeting a float, both are floats.
    QTest::newRow("real column = decimal literal") << "SELECT COUNT(*) FROM Singles WHERE r = 0.95" << "1";
    QTest::newRow("decimal literal = real column") << "SELECT COUNT(*) FROM Singles WHERE 0.95 = r" << "1";
    QTest::newRow("real column in a list, between") << "SELECT COUNT(*) FROM Singles WHERE r IN (1, 0.95) AND r BETWEEN 0.95 AND 1" << "1";
    QTest::newRow("real column > its own literal") << "SELECT COUNT(*) FROM Singles WHERE id = 1 AND r > 0.95" << "0";
    QTest::newRow("real column = string") << "SELECT COUNT(*) FROM Singles WHERE r = '0.95'" << "1";
    QTest::newRow("real column = float literal") << "SELECT COUNT(*) FROM Singles WHERE r = 0.95e0" << "0";
    QTest::newRow("real column past its range") << "INSERT Singles VALUES (3, -1e39)" << "Msg 232";
    QTest::newRow("float(24) is real") << "SELECT CAST(CAST(0.95 AS float(24)) AS float), CAST(0.95 AS float(25))"
                                       << "0.949999988079071|0.95";

    // A time, datetime2 or datetimeoffset written as text has its type's fraction digits.
    QTest::newRow("datetime2(0) to 2 as text")
        << "SELECT CAST(CAST('2020-01-01 10:00:00.4' AS datetime2(0)) AS varchar(30)), CAST(CAST('2020-01-01 10:00:00.456' AS datetime2(1)) AS varchar(30)), "
           "CONVERT(varchar(30), CAST('2020-01-01 10:00:00.456' AS datetime2(2)))"
        << "2020-01-01 10:00:00|2020-01-01 10:00:00.5|2020-01-01 10:00:00.46";
    QTest::newRow("time(0) to 2 as text")
        << "SELECT CAST(CAST('10:00:00.456' AS time(0)) AS varchar(20)), CAST(CAST('10:00:00.456' AS time(1)) AS varchar(20)), "
           "CAST(CAST('10:00:00.456' AS time(2)) AS nvarchar(20))"
        << "10:00:00|10:00:00.5|10:00:00.46";
    QTest::newRow("datetime2(7) as text") << "SELECT CAST(CAST('2020-01-01 10:00' AS datetime2) AS varchar(30))" << "2020-01-01 10:00:00.0000000";
    QTest::newRow("columns as text") << "SELECT CAST(d0 AS varchar(30)), CAST(d2 AS varchar(30)), CAST(d7 AS varchar(30)), CAST(t1 AS varchar(30)), "
                                        "CAST(o3 AS varchar(40)) FROM Stamps"
                                     << "2020-01-01 10:00:00|2020-01-01 10:00:00.46|2020-01-01 10:00:00.0000000|10:00:00.5|"
                                        "1997-12-31 14:53:00.123 +04:30";
    QTest::newRow("variables as text") << "DECLARE @d datetime2(0) = '2020-01-01 10:00:00.4', @t time(2) = '10:00:00.456'\n"
                                          "SELECT CAST(@d AS varchar(30)), CONVERT(varchar(30), @t)"
                                       << "2020-01-01 10:00:00|10:00:00.46";
    // CONVERT's ISO styles: 121 and 126 keep a datetimeoffset's offset, 127 writes UTC and Z;
    // a datetime leaves a fraction of 0 out of 126 and 127.
    QTest::newRow("CONVERT 121, 126, 127 of a datetimeoffset")
        << "SELECT CONVERT(varchar(40), o3, 121), CONVERT(varchar(40), o3, 126), CONVERT(varchar(40), o3, 127) FROM Stamps"
        << "1997-12-31 14:53:00.123 +04:30|1997-12-31T14:53:00.123+04:30|1997-12-31T10:23:00.123Z";
    QTest::newRow("CONVERT 126 of a datetime") << "SELECT CONVERT(varchar(40), dt, 126), CONVERT(varchar(40), CAST('2020-01-01 10:00:00.123' AS datetime), 126) FROM Stamps"
                                               << "2020-01-01T10:00:00|2020-01-01T10:00:00.123";
    QTest::newRow("CONVERT 127 of a datetime") << "SELECT CONVERT(varchar(40), dt, 127), CONVERT(varchar(40), CAST('2020-01-01 10:00:00.5' AS datetime), 127) FROM Stamps"
                                               << "2020-01-01T10:00:00Z|2020-01-01T10:00:00.500Z";
    QTest::newRow("CONVERT 126 of datetime2") << "SELECT CONVERT(varchar(40), d7, 126), CONVERT(varchar(40), d0, 126), CONVERT(varchar(40), d2, 126) FROM Stamps"
                                              << "2020-01-01T10:00:00.0000000|2020-01-01T10:00:00|2020-01-01T10:00:00.46";
    QTest::newRow("CONVERT 126 of a date and a time") << "SELECT CONVERT(varchar(40), dd, 126), CONVERT(varchar(40), t1, 126) FROM Stamps"
                                                      << "2020-01-01|10:00:00.5";
    // Eight fraction digits are refused wherever a type is written.
    QTest::newRow("CAST to datetime2(8)") << "SELECT CAST('2020-01-01' AS datetime2(8))" << "Msg 1002|Line 1: Specified scale 8 is invalid.";
    QTest::newRow("time(8) column") << "CREATE TABLE Wrong (t time(8) NULL)" << "Msg 1002|Line 1: Specified scale 8 is invalid.";
    QTest::newRow("datetimeoffset(9) variable") << "DECLARE @o datetimeoffset(9)" << "Msg 1002|Line 1: Specified scale 9 is invalid.";
    QTest::newRow("datetime2(7) column") << "CREATE TABLE Right7 (t datetime2(7) NULL)\nGO\nSELECT COUNT(*) FROM Right7" << "0";

    // RAISERROR fills its message in as printf does.
    QTest::newRow("RAISERROR %s and %d") << "RAISERROR('at %s, %d', 16, 1, 'abc', 42)" << "Msg 50000|at abc, 42";
    QTest::newRow("RAISERROR informational") << "RAISERROR('at %s, %d', 0, 1, 'abc', 42)\nSELECT 1" << "1;msg:at abc, 42";
    QTest::newRow("RAISERROR width and precision of a text")
        << "RAISERROR('<<%7.3s>><<%-7.3s>><<%*.*s>>', 10, 1, 'abcde', 'abcde', 7, 3, 'abcde')" << "msg:<<    abc>><<abc    >><<    abc>>";
    QTest::newRow("RAISERROR integers")
        << "RAISERROR('%5d|%-5d|%05d|%+d|%x|%X|%#x|%o|%u|%i|%.3d|%ld', 10, 1, 42, 42, 42, 42, 255, 255, 255, 8, -1, -7, 5, 9)"
        << "msg:   42|42   |00042|+42|ff|FF|0xff|10|4294967295|-7|005|9";
    QTest::newRow("RAISERROR bigint with I64") << "RAISERROR('%I64d', 10, 1, 5000000000)" << "msg:5000000000";
    QTest::newRow("RAISERROR bigint without I64") << "RAISERROR('%d', 10, 1, 5000000000)"
                                                  << "Msg 2786|The data type of substitution parameter 1 does not match the expected "
                                                     "type of the format specification.";
    QTest::newRow("RAISERROR NULL and missing arguments") << "RAISERROR('%s and %d, %% done', 10, 1, NULL)" << "msg:(null) and (null), % done";
    QTest::newRow("RAISERROR extra arguments") << "RAISERROR('none', 10, 1, 1, 'x')" << "msg:none";
    QTest::newRow("RAISERROR text for %d") << "RAISERROR('%d', 16, 1, 'x')" << "Msg 2786|substitution parameter 1 does not match";
    QTest::newRow("RAISERROR number for %s") << "RAISERROR('%s %s', 16, 1, 'a', 5)" << "Msg 2786|substitution parameter 2 does not match";
    QTest::newRow("RAISERROR float argument") << "RAISERROR('%d', 16, 1, 1e0)"
                                              << "Msg 2748|Cannot specify float data type (parameter 1) as a substitution parameter.";
    QTest::newRow("RAISERROR unknown specification") << "RAISERROR('%5.2f', 16, 1, 5)" << "Msg 2787|Invalid format specification: '%5.2f'.";
    QTest::newRow("RAISERROR lone percent at the end") << "RAISERROR('100%', 16, 1)" << "Msg 2787|Invalid format specification: '%'.";
    QTest::newRow("RAISERROR 21 arguments") << "RAISERROR('x', 16, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21)"
                                            << "Msg 2747|Too many substitution parameters for RAISERROR. Cannot exceed 20 substitution parameters.";
    QTest::newRow("RAISERROR message in a variable") << "DECLARE @m nvarchar(50) = N'row %d of %d'\nRAISERROR(@m, 16, 1, 3, 7)" << "Msg 50000|row 3 of 7";
    QTest::newRow("RAISERROR message number") << "RAISERROR(50001, 16, 1)" << "Msg 102|The local server does not support RAISERROR with a message number.";

    // ISNULL answers in the type of its first argument, the replacement converted to it: a
    // string cut (or padded) to its length, a number to its scale (isnull-transact-sql:
    // "replacement_value is returned after it's implicitly converted to the type of
    // check_expression"); it had answered the replacement as it stood: abcdef, 2.7.
    // COALESCE takes its arguments' type of highest precedence, the longest string
    // (coalesce-transact-sql), IIF its results' (iif-transact-sql), NULLIF its first
    // argument's (nullif-transact-sql).
    QTest::newRow("ISNULL cuts to a varchar's length") << "DECLARE @s varchar(2)\nSELECT ISNULL(@s, 'abcdef')" << "ab";
    QTest::newRow("ISNULL cuts to a char's length") << "DECLARE @c char(3)\nSELECT ISNULL(@c, 'abcdef') + '|'" << "abc|";
    QTest::newRow("ISNULL pads to a char's length") << "DECLARE @c char(5)\nSELECT ISNULL(@c, 'ab') + '|'" << "ab   |";
    QTest::newRow("ISNULL of nvarchar") << "DECLARE @n nvarchar(3)\nSELECT ISNULL(@n, N'abcdef')" << "abc";
    QTest::newRow("ISNULL of int, a decimal replacement") << "SELECT ISNULL(CAST(NULL AS int), 2.7), ISNULL(CAST(NULL AS int), 2.7) / 2" << "2|1";
    QTest::newRow("ISNULL of decimal(5,2) rounds the replacement") << "DECLARE @d decimal(5,2)\nSELECT ISNULL(@d, 1.005)" << "1.01";
    QTest::newRow("ISNULL of a column") << "CREATE TABLE Named (n varchar(4) NULL)\nINSERT Named VALUES (NULL)\nSELECT ISNULL(n, 'unnamed') FROM Named"
                                        << "unna";
    QTest::newRow("ISNULL of int, a word") << "SELECT ISNULL(CAST(NULL AS int), 'a')" << "Msg 245";
    QTest::newRow("COALESCE, NULLIF, IIF by their own types")
        << "DECLARE @s varchar(2)\nSELECT COALESCE(@s, 'abcdef'), COALESCE(CAST(NULL AS int), 2.7), NULLIF(CAST(2 AS int), 2.5), IIF(1 = 1, 1, 2.5)"
        << "abcdef|2.7|2|1.0";

    // Unicode pattern matching keeps the value's trailing blanks (like-transact-sql, its own
    // nchar(30) 'Robert King' example): no row for nchar, one for char; NOT LIKE the other way.
    QTest::newRow("LIKE of nchar and char with trailing blanks")
        << "CREATE TABLE Padded (c nchar(30), v char(30))\nINSERT Padded VALUES ('Robert King', 'Robert King')\n"
           "SELECT (SELECT COUNT(*) FROM Padded WHERE c LIKE '% King'), (SELECT COUNT(*) FROM Padded WHERE v LIKE '% King'), "
           "(SELECT COUNT(*) FROM Padded WHERE RTRIM(c) LIKE '% King'), (SELECT COUNT(*) FROM Padded WHERE c NOT LIKE '% King')"
        << "0|1|1|1";
    QTest::newRow("LIKE of varchar with an N pattern") << "SELECT CASE WHEN 'abc  ' LIKE N'abc' THEN 1 ELSE 0 END, CASE WHEN 'abc  ' LIKE 'abc' THEN 1 ELSE 0 END"
                                                       << "0|1";

    // A datetime keeps steps of 1/300 second inside an expression too (datetime-transact-sql:
    // rounded to .000, .003 or .007): DATEADD(ms, 1, d) is d again, so it is not later.
    QTest::newRow("DATEADD millisecond of a datetime")
        << "DECLARE @d datetime = '2024-01-01'\nSELECT DATEADD(millisecond, 1, CAST('2024-01-01' AS datetime)), "
           "CASE WHEN DATEADD(ms, 1, @d) > @d THEN 1 ELSE 0 END, DATEDIFF(ms, @d, DATEADD(ms, 1, @d)), DATEADD(ms, 2, @d), DATEADD(ms, 1, '2024-01-01')"
        << "2024-01-01 00:00:00.000|0|0|2024-01-01 00:00:00.003|2024-01-01 00:00:00.000";
    // sign-transact-sql: numeric/decimal gives numeric/decimal (it gave -1); len-transact-sql
    // counts the characters of the number's text, the scale's zeros too (it gave 4).
    QTest::newRow("SIGN of decimals, LEN of a decimal")
        << "SELECT SIGN(-2.5), SIGN(0.5), SIGN(CAST(-3 AS decimal(5,2))), SIGN(-7), LEN(-1.50)" << "-1.0|1.0|-1.00|-1|5";
    // A NULL divided by zero is NULL: no division takes place (it was error 8134).
    QTest::newRow("NULL / 0") << "DECLARE @i int\nSELECT NULL / 0, NULL % 0, @i / 0" << "NULL|NULL|NULL";
    QTest::newRow("1 / 0") << "SELECT 1 / 0" << "Msg 8134";
    // SET NULL on a column that takes no NULL is refused when the key is made (it was taken,
    // and a later DELETE failed as an INSERT).
    QTest::newRow("ON DELETE SET NULL of a NOT NULL column")
        << "CREATE TABLE Parent (id int PRIMARY KEY)\n"
           "CREATE TABLE Child (id int NOT NULL, CONSTRAINT FK_Child FOREIGN KEY (id) REFERENCES Parent (id) ON DELETE SET NULL)"
        << "Msg 1761|Cannot create the foreign key \"FK_Child\" with the SET NULL referential action";
}

void TestLocalServerFunctions::answers()
{
    QFETCH(QString, sql);
    QFETCH(QString, answer);
    auto s = session();
    QVERIFY(s);
    const QString got = answerOf(s.get(), sql);
    if (answer.startsWith(QLatin1String("Msg "))) {
        // The number, and the text given (if any) within the message.
        const qsizetype bar = answer.indexOf(u'|');
        QCOMPARE(got.section(u'|', 0, 0), answer.left(bar < 0 ? answer.size() : bar));
        QVERIFY2(bar < 0 || got.contains(answer.mid(bar + 1)), qPrintable(got));
    } else {
        QCOMPARE(got, answer);
    }
}

void TestLocalServerFunctions::floatLiterals_data()
{
    QTest::addColumn<QString>("literal");
    for (const char *literal : {"1e45", "1e100", "1e-30", "1e40", "5e40", "-1e100", "1.7976931348623157e308", "2.2250738585072014e-308",
                                "4.9e-324", "123456789012345678901234567890e-10", "0.000000000000000000000000000001"})
        QTest::newRow(literal) << QString::fromLatin1(literal);
}

void TestLocalServerFunctions::floatLiterals()
{
    // Each literal goes in after another INSERT of the same shape, in one session, and reads
    // back as the double it denotes; WHERE finds it by the same literal.
    QFETCH(QString, literal);
    auto s = session();
    QVERIFY(s);
    int error = 0;
    rows(s.get(), QStringLiteral("DELETE FROM Floats"), &error);
    QCOMPARE(error, 0);
    rows(s.get(), QStringLiteral("INSERT INTO Floats VALUES (1, 1.5)"), &error);
    QCOMPARE(error, 0);
    rows(s.get(), QStringLiteral("INSERT INTO Floats VALUES (2, %1)").arg(literal), &error);
    QCOMPARE(error, 0);
    const QStringList got = rows(s.get(), QStringLiteral("SELECT f FROM Floats WHERE id = 2 AND f = %1").arg(literal), &error);
    QCOMPARE(error, 0);
    QCOMPARE(got.size(), 1);
    const double expected = std::strtod(literal.toLatin1().constData(), nullptr);
    QCOMPARE(got.first().toDouble(), expected);
}

void TestLocalServerFunctions::fractionDigitsOfColumns()
{
    // A result tells how many fraction digits its time and datetime2 columns show, of a table
    // or of a CAST; none for the other types.
    auto s = session();
    QVERIFY(s);
    SqlError err;
    auto b = s->execute(QStringLiteral("SELECT d0, d2, d7, t1, CAST(t1 AS time(0)), dt, o3 FROM Stamps"), {}, &err);
    QVERIFY2(b, qPrintable(err.message));
    QVector<int> digits;
    for (const ResultColumn &c : b->columns())
        digits << c.fractionDigits;
    QCOMPARE(digits, (QVector<int>{0, 2, 7, 1, 0, -1, -1}));
}

void TestLocalServerFunctions::realOfAnEarlierFile()
{
    // A file written before real was single precision holds the double of the literal; the
    // column reads as the single-precision value, as a value stored now does.
    qlonglong id = 0;
    QString path;
    {
        auto s = session();
        QVERIFY(s);
        int error = 0;
        rows(s.get(), QStringLiteral("CREATE TABLE OldReals (r real NULL)\nINSERT OldReals VALUES (1)"), &error);
        QCOMPARE(error, 0);
        id = rows(s.get(), QStringLiteral("SELECT OBJECT_ID('OldReals')")).value(0).toLongLong();
        path = rows(s.get(), QStringLiteral("SELECT filename FROM master..sysdatabases WHERE name = 'Funcs'")).value(0);
    }
    QVERIFY(id > 0);
    sqlite3 *raw = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    const QByteArray sql = QStringLiteral("UPDATE t_%1 SET r = 0.95").arg(id).toUtf8();
    const int rc = sqlite3_exec(raw, sql.constData(), nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    QCOMPARE(rc, SQLITE_OK);
    auto s = session();
    QVERIFY(s);
    QCOMPARE(rows(s.get(), QStringLiteral("SELECT r FROM OldReals")), QStringList{QStringLiteral("0.949999988079071")});
}

QTEST_GUILESS_MAIN(TestLocalServerFunctions)
#include "tst_localserver_functions.moc"
