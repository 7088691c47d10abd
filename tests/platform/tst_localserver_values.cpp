// Every kind of value, in and out of the local server: read back identically through the
// server's own interface and record sets of either cursor location, whether it was stored
// from a literal or from a parameter; and a load refuses a value that does not fit with the
// same error whichever way it came.

#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/localserver/LocalServer.h"
#include "TestSupport.h"

#include <QtTest>

using namespace localserver;

namespace {

// The instance that initTestCase creates under the name "Values", and the database its script
// makes; every helper and test connects with these two.
const QString kServer = QStringLiteral("(localdb)\\Values");
const QString kDb = QStringLiteral("Vals");

// One column list for the three tables Literal, Bound and Selected, so their rows compare position
// by position. everyKindReadsBackAlike reads by index: 4 is Big, 5 Approx, 7 Money12, 12 Stamp, 13
// Day, 14 Clock, 15 Name, 17 Bytes and 18 Flag.
const char *const kColumns =
    "(Id int NOT NULL PRIMARY KEY, Tiny tinyint NULL, Small smallint NULL, Whole int NULL, Big bigint NULL, "
    "Approx float NULL, Single real NULL, Money12 decimal(12,2) NULL, Exact15 decimal(15,5) NULL, "
    "Wide decimal(20,6) NULL, Cash money NULL, Petty smallmoney NULL, Stamp datetime NULL, Day date NULL, "
    "Clock time(3) NULL, Name nvarchar(40) NULL, Plain varchar(20) NULL, Bytes varbinary(8) NULL, Flag bit NULL)";

// The rows as literals: the least and greatest of each kind, ordinary values, and NULLs.
const char *const kRows[] = {
    "(1, 0, -32768, -2147483648, -9223372036854775808, -1.7976931348623157E+308, -3.4E+38, -9999999999.99, "
    "-9999999999.99999, -99999999999999.999999, -922337203685477.5808, -214748.3648, '1753-01-01 00:00:00.000', "
    "'0001-01-01', '00:00:00.000', N'Łódź 東京', 'plain', 0x00, 0)",
    "(2, 255, 32767, 2147483647, 9223372036854775807, 1.7976931348623157E+308, 3.4E+38, 9999999999.99, "
    "9999999999.99999, 99999999999999.999999, 922337203685477.5807, 214748.3647, '9999-12-31 23:59:59.997', "
    "'9999-12-31', '23:59:59.999', N'ż', 'x', 0xFFFFFFFFFFFFFFFF, 1)",
    "(3, 7, -5, 42, 1234567890123, 0.1, 1.5, 0.10, 1.23456, 12345678901234.123456, 12.3456, 1.5, "
    "'2024-02-29 13:45:30.123', '2024-02-29', '13:45:30.120', N'Ελληνικά', 'abc', 0x0102, 1)",
    "(4, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)",
    // Fractions whose nearest double SQLite's reading of a literal misses by one bit, negative
    // fractions, quotes inside strings, an exponent.
    "(5, 1., -0, -7, -12, 0.9253691, 3217.5847918037, -0.56, 50959.01561, -1.5, 7.16465559979819, 0.5, '2024-01-05 03:04:05.123', "
    "'2024-01-05', '03:04:05', N'it''s', 'o''k', 0x0A, 1)",
    "(6, 2, 3, 4, 5, 0.56694586580570, -1.25e2, 12, 1e3, 5E-1, -3, -0.0001, NULL, NULL, NULL, N'', '', NULL, 0)",
};

using Rows = QVector<QVector<QVariant>>;

// Opens a new session for each call and collects every row of the first result. A failed connect
// or execute gives no rows. An error during the fetch keeps the rows read before it. Either way it
// only warns, so a caller sees a failure as missing rows.
Rows sessionRows(const QString &sql)
{
    SqlError err;
    auto s = Session::connect(kServer, kDb, &err);
    Rows out;
    auto b = s ? s->execute(sql, {}, &err) : nullptr;
    if (!b) {
        qWarning() << err.number << err.message;
        return out;
    }
    QVector<QVariant> row;
    while (b->fetch(&row, &err))
        out << row;
    if (err.isError())
        qWarning() << err.number << err.message;
    return out;
}

// The same rows read through a record set with the given cursor location. Each row is built field
// by field with value(c) while moving to eof. A failed open warns and gives no rows.
Rows recordsetRows(const QString &sql, ado::CursorLocation cursor)
{
    ado::ConnectionSpec spec;
    spec.provider = ado::ConnectionSpec::Provider::Local;
    spec.server = kServer;
    spec.database = kDb;
    ado::Connection conn;
    conn.setCursorLocation(cursor);
    ado::Error err;
    Rows out;
    if (!conn.open(spec, &err)) {
        qWarning() << err.description;
        return out;
    }
    ado::Command cmd;
    cmd.setActiveConnection(&conn);
    cmd.setCommandText(sql);
    ado::Recordset rs;
    if (!cmd.open(&rs, 3, &err)) {  // a small block: several fills on the way
        qWarning() << err.description;
        return out;
    }
    for (; !rs.eof(); rs.moveNext()) {
        QVector<QVariant> row;
        for (int c = 0; c < rs.fieldCount(); ++c)
            row << rs.value(c);
        out << row;
    }
    return out;
}

/// A value with its type, so that 1 and "1" or a date and its text differ.
QString shown(const QVariant &v)
{
    // Unlike a typed null, every null shows as the bare "NULL". Any other value shows as its type
    // name and text, so qlonglong 1 gives "qlonglong:1" and the text "1" gives "QString:1".
    return v.isNull() ? QStringLiteral("NULL") : QStringLiteral("%1:%2").arg(QLatin1String(v.typeName()), v.toString());
}

// Joins one row's cells with " | ". The expected strings written out in
// statementsOfOneShapeKeepTheirOwnLiterals and valuesKeptByAReaderOutliveLaterRows use this exact
// form.
QStringList shown(const Rows &rows)
{
    QStringList out;
    for (const auto &row : rows) {
        QStringList cells;
        for (const QVariant &v : row)
            cells << shown(v);
        out << cells.join(QLatin1String(" | "));
    }
    return out;
}

// Gives 0 when execute returns a batch, else the error number from the connect or the execute. No
// row is fetched, so only errors raised by execute itself are seen. The message is copied whenever
// one is asked for.
int runBatch(const QString &sql, const QVector<QVariant> &params, QString *message = nullptr)
{
    SqlError err;
    auto s = Session::connect(kServer, kDb, &err);
    auto b = s ? s->execute(sql, params, &err) : nullptr;
    if (message)
        *message = err.message;
    return b ? 0 : err.number;
}

} // namespace

// QtTest runs these slots in the order declared. All of them share the Vals database: Bound is
// filled by everyKindReadsBackAlike, then loadRefusesAlike and textHoldingNul add to it, and later
// tests create tables of their own.
class tst_LocalServerValues : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void everyKindReadsBackAlike();
    void loadRefusesAlike_data();
    void loadRefusesAlike();
    void textHoldingNul_data();
    void textHoldingNul();
    void statementsOfOneShapeKeepTheirOwnLiterals();
    void valuesKeptByAReaderOutliveLaterRows();
    void dateTimesReadBackAsWritten();
};

// Builds the fixture from an empty test home: the instance first, then one script that creates the
// database, the three tables and their rows.
void tst_LocalServerValues::initTestCase()
{
    qvntest::resetTestHome();
    SqlError err;
    QVERIFY2(Instances::create(QStringLiteral("Values"), VersionProfile::Current, &err), qPrintable(err.message));
    // QString::arg replaces every %1, so the same column list goes into all three CREATE TABLE
    // statements.
    QString script = QStringLiteral("CREATE DATABASE Vals\nGO\nUSE Vals\nGO\nCREATE TABLE Literal %1\nCREATE TABLE Bound %1\n"
                                    "CREATE TABLE Selected %1\nGO\n")
                         .arg(QLatin1String(kColumns));
    // Literal: each literal of VALUES bound as a value; Selected: the same literals as
    // expressions of a SELECT, which the SQL converts.
    for (const char *row : kRows) {
        // Each row literal is used twice: as it stands after VALUES, and without its outer
        // parentheses after SELECT. For example, "(6, 2, ...)" becomes "SELECT 6, 2, ...".
        const QString values = QString::fromUtf8(row);
        script += QStringLiteral("INSERT INTO Literal VALUES %1\nINSERT INTO Selected SELECT %2\n").arg(values, values.mid(1, values.size() - 2));
    }
    // No database is named because the script itself creates Vals and switches to it with USE.
    QVERIFY2(Instances::runScript(kServer, QString(), script, &err), qPrintable(QString::number(err.number) + u' ' + err.message));
}

// Literal is the reference. Bound holds the same values stored back through parameters, and
// Selected holds them converted from expressions. All three must show alike through the session
// and through both cursor locations.
void tst_LocalServerValues::everyKindReadsBackAlike()
{
    const QString select = QStringLiteral("SELECT * FROM %1 ORDER BY Id");
    const Rows literal = sessionRows(select.arg(QStringLiteral("Literal")));
    QCOMPARE(literal.size(), int(std::size(kRows)));

    // What a reader gets, stored again through parameters, one statement for all rows.
    QStringList marks;
    // Builds one placeholder group per row and one parameter per value, in row order. With 6 rows
    // of 19 columns that makes 114 '?' marks, matched one to one with params.
    QVector<QVariant> params;
    for (const auto &row : literal) {
        QStringList one;
        for (const QVariant &v : row) {
            one << QStringLiteral("?");
            params << v;
        }
        marks << u'(' + one.join(QLatin1String(", ")) + u')';
    }
    QString message;
    // Only the error number is compared; the message is kept for inspection.
    QCOMPARE(runBatch(QStringLiteral("INSERT INTO Bound VALUES ") + marks.join(QLatin1String(", ")), params, &message), 0);

    const QStringList expected = shown(literal);
    // Reading Literal again also checks that a second read of the same table gives the first
    // read's values.
    for (const char *table : {"Literal", "Bound", "Selected"}) {
        const QString sql = select.arg(QLatin1String(table));
        QCOMPARE(shown(sessionRows(sql)), expected);
        QCOMPARE(shown(recordsetRows(sql, ado::adUseServer)), expected);
        QCOMPARE(shown(recordsetRows(sql, ado::adUseClient)), expected);
    }

    // The forms readers rely on.
    const auto &least = literal.at(0), &most = literal.at(1), &plain = literal.at(2);
    QCOMPARE(least.at(4), QVariant(qlonglong(std::numeric_limits<qint64>::min())));
    QCOMPARE(most.at(4), QVariant(qlonglong(std::numeric_limits<qint64>::max())));
    QCOMPARE(most.at(5).toDouble(), 1.7976931348623157e308);
    QCOMPARE(plain.at(5), QVariant(0.1));
    // Decimal and money values come back as text that keeps the column's scale, so smallmoney 1.5
    // reads as "1.5000" and decimal(12,2) 0.10 keeps its trailing zero.
    QCOMPARE(shown(least.at(7)), QStringLiteral("QString:-9999999999.99"));
    QCOMPARE(shown(plain.at(7)), QStringLiteral("QString:0.10"));
    QCOMPARE(shown(plain.at(8)), QStringLiteral("QString:1.23456"));
    QCOMPARE(shown(most.at(8)), QStringLiteral("QString:9999999999.99999"));
    QCOMPARE(shown(least.at(9)), QStringLiteral("QString:-99999999999999.999999"));
    QCOMPARE(shown(least.at(10)), QStringLiteral("QString:-922337203685477.5808"));
    QCOMPARE(shown(plain.at(10)), QStringLiteral("QString:12.3456"));
    QCOMPARE(shown(plain.at(11)), QStringLiteral("QString:1.5000"));
    // datetime reads as a UTC QDateTime, date as QDate, time as QTime, varbinary as QByteArray and
    // bit as bool.
    QCOMPARE(plain.at(12), QVariant(QDateTime(QDate(2024, 2, 29), QTime(13, 45, 30, 123), Qt::UTC)));
    QCOMPARE(most.at(12), QVariant(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 997), Qt::UTC)));
    QCOMPARE(least.at(13), QVariant(QDate(1, 1, 1)));
    QCOMPARE(plain.at(14), QVariant(QTime(13, 45, 30, 120)));
    QCOMPARE(least.at(15), QVariant(QStringLiteral("Łódź 東京")));
    QCOMPARE(plain.at(17), QVariant(QByteArray("\x01\x02", 2)));
    QCOMPARE(most.at(18), QVariant(true));
    // Row Id 4 is NULL in every column but the key, which is column 0.
    for (int c = 1; c < literal.at(3).size(); ++c)
        QVERIFY(literal.at(3).at(c).isNull());
}

// Each case is one value that does not fit its column, given as a literal and as a parameter, with
// the error number that all ways of loading it must give.
void tst_LocalServerValues::loadRefusesAlike_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("literal");
    QTest::addColumn<QVariant>("param");
    QTest::addColumn<int>("number");

    QTest::newRow("text too long") << "Plain" << "'twenty-one characters'" << QVariant(QStringLiteral("twenty-one characters")) << 8152;
    QTest::newRow("tinyint over") << "Tiny" << "256" << QVariant(256) << 220;
    QTest::newRow("tinyint under") << "Tiny" << "-1" << QVariant(-1) << 220;
    QTest::newRow("int over") << "Whole" << "2147483648" << QVariant(qlonglong(2147483648LL)) << 220;
    QTest::newRow("decimal over") << "Money12" << "10000000000.00" << QVariant(1e10) << 8115;
    QTest::newRow("smallmoney over") << "Petty" << "214748.3648" << QVariant(214748.3648) << 8115;
    QTest::newRow("not a date") << "Stamp" << "'yesterday'" << QVariant(QStringLiteral("yesterday")) << 241;
    // A text parameter is an nvarchar, as an N'...' literal is.
    QTest::newRow("not a number") << "Big" << "N'many'" << QVariant(QStringLiteral("many")) << 245;
    // The literal -1.5 is a numeric(2,1): the parameter is bound as one too (a double would be a
    // float, which SQL Server names in error 232).
    QTest::newRow("negative fraction into tinyint") << "Tiny" << "-1.5" << localserver::typedParam(QStringLiteral("decimal(2,1)"), -1.5) << 220;
    QTest::newRow("national text too long") << "Name" << "N'forty-one characters, one more than forty'" << QVariant(QStringLiteral("forty-one characters, one more than forty")) << 8152;
}

void tst_LocalServerValues::loadRefusesAlike()
{
    QFETCH(QString, column);
    QFETCH(QString, literal);
    QFETCH(QVariant, param);
    QFETCH(int, number);

    // Only %1 is filled here. Each later arg() then fills the remaining %2 with either the literal
    // or '?'.
    const QString insert = QStringLiteral("INSERT INTO Bound (Id, %1) VALUES (100, %2)").arg(column);
    QString fromLiteral, fromParam;
    // The literal, the bound parameter and the SELECT expression must each fail with the same
    // number, and the last two with the literal's message.
    QCOMPARE(runBatch(insert.arg(literal), {}, &fromLiteral), number);
    QCOMPARE(runBatch(insert.arg(QStringLiteral("?")), {param}, &fromParam), number);
    QCOMPARE(fromParam, fromLiteral);
    // The same literal as an expression, which the SQL converts.
    QString fromExpression;
    QCOMPARE(runBatch(QStringLiteral("INSERT INTO Bound (Id, %1) SELECT 100, %2").arg(column, literal), {}, &fromExpression), number);
    QCOMPARE(fromExpression, fromLiteral);
    // Nothing of the refused row was stored.
    QCOMPARE(sessionRows(QStringLiteral("SELECT Id FROM Bound WHERE Id = 100")).size(), 0);
}

void tst_LocalServerValues::textHoldingNul_data()
{
    // "@" stands for a NUL character, in the statement, the parameter and the answer.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariant>("param");
    QTest::addColumn<QString>("answer");
    const QVariant none;
    // LEN counts the NUL as one of 3 characters, and DATALENGTH of the nvarchar is 3 × 2 = 6
    // bytes.
    QTest::newRow("literal read back") << "SELECT 'a@b', LEN('a@b'), DATALENGTH(N'a@b')" << none << "a@b|3|6";
    QTest::newRow("national literal compared") << "SELECT CASE WHEN N'x@' = N'X@' THEN 1 ELSE 0 END" << none << "1";
    // Literal holds 'plain' in Plain and N'' in Name. Were the NUL dropped from the patterns,
    // 'pl%' would match the first and '%' would match every row, so a count of 0 shows the NUL is
    // kept.
    QTest::newRow("prefix holding NUL finds nothing") << "SELECT COUNT(*) FROM Literal WHERE Plain LIKE 'pl@%' OR Name LIKE N'@%'" << none << "0";
    QTest::newRow("prefix holding NUL finds its text") << "SELECT COUNT(*) WHERE N'a@b' LIKE N'a@%'" << none << "1";
    // Both rows are stored, but only 300 matches, because the characters after the NUL take part
    // in the comparison.
    QTest::newRow("stored and found by its literal")
        << "INSERT INTO Bound (Id, Name) VALUES (300, N'x@y'), (301, N'x')\nSELECT Id, Name FROM Bound WHERE Name = N'x@y'" << none << "300|x@y";
    // The same parameter fills all three marks, since textHoldingNul gives one copy per '?'.
    QTest::newRow("bound parameter") << "SELECT ?, LEN(?), CASE WHEN ? = N'a@b' THEN 1 ELSE 0 END" << QVariant(QStringLiteral("a@b"))
                                     << "a@b|3|1";
    // The text begins with a NUL, and LEN still counts all 5 characters.
    QTest::newRow("bound parameter stored") << "INSERT INTO Bound (Id, Name) VALUES (302, ?)\nSELECT Name, LEN(Name) FROM Bound WHERE Id = 302"
                                            << QVariant(QStringLiteral("@tail")) << "@tail|5";
}

void tst_LocalServerValues::textHoldingNul()
{
    // SQL Server takes NUL characters inside texts, literal or bound, and keeps them.
    QFETCH(QString, sql);
    QFETCH(QVariant, param);
    QFETCH(QString, answer);
    const QChar nul(0);
    // Each '@' becomes a NUL before the statement is run. The answer is changed the same way when
    // compared.
    sql.replace(u'@', nul);
    QVector<QVariant> params;
    if (param.isValid())
        params = QVector<QVariant>(sql.count(u'?'), param.toString().replace(u'@', nul));
    SqlError err;
    auto s = Session::connect(kServer, kDb, &err);
    QVERIFY(s);
    // Rows 300 to 302 inserted by some cases are rolled back at the end, so Bound keeps none of
    // them.
    QVERIFY(s->execute(QStringLiteral("BEGIN TRANSACTION"), {}, &err));
    QStringList got;
    auto b = s->execute(sql, params, &err);
    QVERIFY2(b, qPrintable(QStringLiteral("%1 %2").arg(err.number).arg(err.message)));
    QVector<QVariant> row;
    while (b->fetch(&row, &err)) {
        QStringList cells;
        for (const QVariant &v : row)
            cells << v.toString();
        got << cells.join(u'|');
    }
    QVERIFY2(!err.isError(), qPrintable(err.message));
    b.reset();
    QVERIFY(s->execute(QStringLiteral("ROLLBACK"), {}, &err));
    // Cells are joined with '|' and rows with ';', matching how the answers are written.
    QCOMPARE(got.join(u';'), answer.replace(u'@', nul));
}

// Statements that differ only in their literals each keep their own values and errors. A refused
// one leaves nothing behind that would affect the next.
void tst_LocalServerValues::statementsOfOneShapeKeepTheirOwnLiterals()
{
    SqlError err;
    auto s = Session::connect(kServer, kDb, &err);
    QVERIFY(s);
    auto run = [&](const QString &sql) {
        // Clears the previous statement's error, so each returned number belongs to this statement
        // alone.
        err = SqlError();
        return s->execute(sql, {}, &err) ? 0 : err.number;
    };
    QCOMPARE(run(QStringLiteral("CREATE TABLE Shape (Id int NOT NULL PRIMARY KEY, Name nvarchar(10) NULL)")), 0);
    QCOMPARE(run(QStringLiteral("INSERT INTO Shape VALUES (1, N'one')")), 0);
    QCOMPARE(run(QStringLiteral("INSERT INTO Shape VALUES (2, N'two')")), 0);
    // 'far too long' has 12 characters for an nvarchar(10) column.
    QCOMPARE(run(QStringLiteral("INSERT INTO Shape VALUES (3, N'far too long')")), 8152);
    // Id 2 is already stored, so the primary key refuses it.
    QCOMPARE(run(QStringLiteral("INSERT INTO Shape VALUES (2, N'again')")), 2627);
    // Id 3 is free because the refused insert of Id 3 stored nothing.
    QCOMPARE(run(QStringLiteral("INSERT INTO Shape VALUES (3, N'three')")), 0);
    // A variable is checked in each batch that names it.
    QCOMPARE(run(QStringLiteral("DECLARE @n nvarchar(10)\nSET @n = N'four'\nINSERT INTO Shape VALUES (4, @n)")), 0);
    // @n was declared in an earlier batch and does not exist in this one.
    QCOMPARE(run(QStringLiteral("INSERT INTO Shape VALUES (5, @n)")), 137);
    // A changed table is read again.
    QCOMPARE(run(QStringLiteral("ALTER TABLE Shape ADD Extra int NULL")), 0);
    // After ALTER the table has three columns, so a two-value insert must fail.
    QVERIFY(run(QStringLiteral("INSERT INTO Shape VALUES (6, N'six')")) != 0);
    QCOMPARE(run(QStringLiteral("INSERT INTO Shape VALUES (6, N'six', 7)")), 0);
    // Id 5 is absent because its insert failed.
    QCOMPARE(shown(sessionRows(QStringLiteral("SELECT Id, Name, Extra FROM Shape ORDER BY Id"))),
             QStringList({QStringLiteral("qlonglong:1 | QString:one | NULL"), QStringLiteral("qlonglong:2 | QString:two | NULL"),
                          QStringLiteral("qlonglong:3 | QString:three | NULL"), QStringLiteral("qlonglong:4 | QString:four | NULL"),
                          QStringLiteral("qlonglong:6 | QString:six | qlonglong:7")}));
}

// One row vector is reused across fetches. Values copied out of it, and whole rows kept, must
// still hold their own row's values after later rows arrive.
void tst_LocalServerValues::valuesKeptByAReaderOutliveLaterRows()
{
    // A fetched row's strings take the next row's characters in place when nothing else
    // holds them: texts longer, shorter, of the same length, non-Latin, empty and NULL in turn.
    const QStringList texts = {QStringLiteral("alpha"), QStringLiteral("be"), QStringLiteral("gamma!"), QStringLiteral("delta!"),
                               QStringLiteral("Ωmega"), QStringLiteral("plain after Ω"), QString(), QStringLiteral(""),
                               QStringLiteral("zeta"), QStringLiteral("a much longer text than any before")};
    QString script = QStringLiteral("USE Vals\nCREATE TABLE Turns (Id int NOT NULL PRIMARY KEY, T nvarchar(40) NULL, D decimal(9,2) NULL, "
                                    "W decimal(20,4) NULL, S datetime NULL)\n");
    QStringList expected;
    for (int k = 0; k < texts.size(); ++k) {
        const QString t = texts.at(k);
        // texts[6] is the null QString. Its row is NULL in every column but Id, unlike row 7,
        // which holds an empty text.
        const bool null = k == 6;
        // For example, k = 3 inserts (3, N'delta!', 3003.75, 12345678901234.0003, '2024-03-04
        // 10:11:12.307'), and k = 9 gives the date 2024-03-01 with 907 milliseconds.
        script += QStringLiteral("INSERT INTO Turns VALUES (%1, %2, %3, %4, %5)\n")
                      .arg(k)
                      .arg(null ? QStringLiteral("NULL") : QStringLiteral("N'%1'").arg(t))
                      .arg(null ? QStringLiteral("NULL") : QString::number(k * 1001.25, 'f', 2))
                      .arg(null ? QStringLiteral("NULL") : QStringLiteral("12345678901234.%1").arg(k, 4, 10, QLatin1Char('0')))
                      .arg(null ? QStringLiteral("NULL") : QStringLiteral("'2024-03-0%1 10:11:12.%2'").arg(k % 9 + 1).arg(k * 100 + 7, 3, 10, QLatin1Char('0')));
        expected << (null ? QStringLiteral("qlonglong:%1 | NULL | NULL | NULL | NULL").arg(k)
                          : QStringLiteral("qlonglong:%1 | QString:%2 | QString:%3 | QString:12345678901234.%4 | QDateTime:2024-03-0%5T10:11:12.%6Z")
                                .arg(k)
                                .arg(t, QString::number(k * 1001.25, 'f', 2))
                                .arg(k, 4, 10, QLatin1Char('0'))
                                .arg(k % 9 + 1)
                                .arg(k * 100 + 7, 3, 10, QLatin1Char('0')));
    }
    SqlError err;
    QVERIFY2(Instances::runScript(kServer, QString(), script, &err), qPrintable(err.message));
    const QString select = QStringLiteral("SELECT Id, T, D, W, S FROM Turns ORDER BY Id");

    // One row vector for every fetch; each value checked as it comes, some kept on the way.
    auto s = Session::connect(kServer, kDb, &err);
    QVERIFY(s);
    auto b = s->execute(select, {}, &err);
    QVERIFY2(b, qPrintable(err.message));
    // A single vector is filled by every fetch, as a reader that keeps nothing would do.
    QVector<QVariant> row;
    QStringList seen;
    QList<QVariant> keptValues;
    Rows keptRows;
    while (b->fetch(&row, &err)) {
        seen << shown(Rows{row});
        // The text and the decimal of every row are copied out, and whole rows are kept for Ids 0,
        // 3, 6 and 9.
        keptValues << row.at(1) << row.at(2);
        if (row.at(0).toInt() % 3 == 0)
            keptRows << row;
    }
    QVERIFY(!err.isError());
    QCOMPARE(seen, expected);
    // Checked only after all fetches: each copied value still matches its own row. The NULL
    // decimal of k = 6 turns into an empty string.
    for (int k = 0; k < texts.size(); ++k) {
        QCOMPARE(shown(keptValues.at(2 * k)), k == 6 ? QStringLiteral("NULL") : QStringLiteral("QString:") + texts.at(k));
        QCOMPARE(keptValues.at(2 * k + 1).toString(), k == 6 ? QString() : QString::number(k * 1001.25, 'f', 2));
    }
    for (const auto &kept : std::as_const(keptRows))
        QCOMPARE(shown(Rows{kept}).first(), expected.at(kept.at(0).toInt()));
    QCOMPARE(shown(recordsetRows(select, ado::adUseServer)), expected);
    QCOMPARE(shown(recordsetRows(select, ado::adUseClient)), expected);

    // A record set's current row by reference, read as a comparison reads it: nothing
    // copied, every row right; and a value copied out of it stays as it was.
    for (const ado::CursorLocation cursor : {ado::adUseServer, ado::adUseClient}) {
        ado::ConnectionSpec spec;
        spec.provider = ado::ConnectionSpec::Provider::Local;
        spec.server = kServer;
        spec.database = kDb;
        ado::Connection conn;
        conn.setCursorLocation(cursor);
        ado::Error e;
        QVERIFY(conn.open(spec, &e));
        ado::Command cmd;
        cmd.setActiveConnection(&conn);
        cmd.setCommandText(select);
        ado::Recordset rs;
        // One row per block, so every move fetches again while row() is read by reference.
        QVERIFY(cmd.open(&rs, 1, &e));
        QStringList byReference;
        // Copied out before any move; after the loop it must still be "alpha".
        const QVariant first = rs.row().at(1);
        for (; !rs.eof(); rs.moveNext())
            byReference << shown(Rows{rs.row()});
        QCOMPARE(byReference, expected);
        QCOMPARE(first, QVariant(texts.first()));
    }
}

// Dates on both sides of 1970, leap-day edges and the datetime range ends must round-trip through
// datetime and datetime2(3) and through parameters.
void tst_LocalServerValues::dateTimesReadBackAsWritten()
{
    // Stored date-times are read from their bytes: around leap days (1900 none, 2000 one),
    // the start of 1970, before it, and the ends of the range, with and without milliseconds.
    const QList<QDateTime> stamps = {
        QDateTime(QDate(1753, 1, 1), QTime(0, 0), Qt::UTC),           QDateTime(QDate(1899, 12, 31), QTime(23, 59, 59, 997), Qt::UTC),
        QDateTime(QDate(1900, 2, 28), QTime(12, 0), Qt::UTC),         QDateTime(QDate(1900, 3, 1), QTime(0, 0, 0, 3), Qt::UTC),
        QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 997), Qt::UTC), QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC),
        QDateTime(QDate(2000, 2, 29), QTime(6, 7, 8, 10), Qt::UTC),   QDateTime(QDate(2000, 3, 1), QTime(1, 2, 3), Qt::UTC),
        QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 997), Qt::UTC), QDateTime(QDate(2038, 1, 19), QTime(3, 14, 8), Qt::UTC),
        QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 997), Qt::UTC),
    };
    QString script = QStringLiteral("USE Vals\nCREATE TABLE Stamps (Id int NOT NULL PRIMARY KEY, S datetime NULL, T datetime2(3) NULL)\n");
    for (int k = 0; k < stamps.size(); ++k) {
        // Odd k writes a 'T' between date and time and even k a space, so both text forms are
        // read. For example, k = 1 gives "1899-12-31T23:59:59.997".
        const QString text = stamps.at(k).toString(k % 2 ? QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz") : QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
        script += QStringLiteral("INSERT INTO Stamps VALUES (%1, '%2', '%2')\n").arg(k).arg(text);
    }
    SqlError err;
    QVERIFY2(Instances::runScript(kServer, QString(), script, &err), qPrintable(err.message));
    QStringList expected;
    for (int k = 0; k < stamps.size(); ++k)
        expected << shown(Rows{{qlonglong(k), stamps.at(k), stamps.at(k)}});
    const QString select = QStringLiteral("SELECT Id, S, T FROM Stamps ORDER BY Id");
    QCOMPARE(shown(sessionRows(select)), expected);
    QCOMPARE(shown(recordsetRows(select, ado::adUseServer)), expected);
    QCOMPARE(shown(recordsetRows(select, ado::adUseClient)), expected);
    // The same values stored again through parameters read back alike.
    QVector<QVariant> params;
    for (int k = 0; k < stamps.size(); ++k)
        params << qlonglong(100 + k) << stamps.at(k) << stamps.at(k);
    QString marks;
    for (int k = 0; k < stamps.size(); ++k)
        marks += QLatin1String(k ? ", (?, ?, ?)" : "(?, ?, ?)");
    QCOMPARE(runBatch(QStringLiteral("INSERT INTO Stamps VALUES ") + marks, params), 0);
    const Rows bound = sessionRows(QStringLiteral("SELECT Id - 100, S, T FROM Stamps WHERE Id >= 100 ORDER BY Id"));
    QCOMPARE(shown(bound), expected);
}

QTEST_GUILESS_MAIN(tst_LocalServerValues)
#include "tst_localserver_values.moc"
