// The local server answers as SQL Server does under its default collation (case-insensitive,
// accent-sensitive, trailing blanks ignored) where a comparison program depends on it:
// overflow, collation of columns, variables and literals, row counts, TRUNCATE, foreign-key
// actions, nesting depth, and SQLite's own complaints worded as SQL Server's.

#include "platform/localserver/LocalServer.h"
#include "LocalServerRows.h"
#include "TestSupport.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace localserver;

namespace {

const QString kServer = QStringLiteral("(localdb)\\Answers");

const char *kFixture = R"SQL(
CREATE DATABASE Answers
GO
USE Answers
GO
CREATE TABLE Nums (i int NOT NULL, b bigint NULL)
INSERT Nums VALUES (2147483647, 9223372036854775807), (1, 1)
CREATE TABLE Words (w nvarchar(20) NOT NULL)
INSERT Words VALUES (N'zoo'), (N'Öl'), (N'éclair'), (N'azur'), (N'oil'), (N'ärger'), (N'eclair')
CREATE TABLE Ident (id int IDENTITY(10, 5) NOT NULL, v nvarchar(10) NULL)
CREATE TABLE Parent (id int NOT NULL CONSTRAINT PK_Parent PRIMARY KEY)
CREATE TABLE ChildA (id int NOT NULL, pid int NULL CONSTRAINT FK_ChildA_Parent REFERENCES Parent (id))
CREATE TABLE ChildB (id int NOT NULL, pid int NULL CONSTRAINT FK_ChildB_Parent REFERENCES Parent (id))
INSERT Parent VALUES (1), (2)
INSERT ChildB VALUES (1, 2)
CREATE TABLE ChildC (id int NOT NULL, pid int NULL CONSTRAINT DF_ChildC_pid DEFAULT 1
  CONSTRAINT FK_ChildC_Parent REFERENCES Parent (id) ON DELETE SET DEFAULT)
INSERT ChildC VALUES (1, 2)
CREATE TABLE ChildD (id int NOT NULL CONSTRAINT PK_ChildD PRIMARY KEY NONCLUSTERED,
  pid int NULL CONSTRAINT FK_ChildD_Parent REFERENCES Parent (id) ON DELETE CASCADE ON UPDATE CASCADE,
  q int NULL CONSTRAINT CK_ChildD_q CHECK (q > 0), CONSTRAINT CK_ChildD CHECK (q < 100))
CREATE TABLE Keys (k nvarchar(10) NOT NULL CONSTRAINT PK_Keys PRIMARY KEY)
INSERT Keys VALUES (N'Öl')
CREATE TABLE Moments (id int NOT NULL, d7 datetime2(7) NULL, t7 time(7) NULL, o datetimeoffset(7) NULL)
INSERT Moments VALUES (1, '2024-01-02 03:04:05.1234567', '03:04:05.1234567', '2024-01-02 10:00:00.1234567 +05:30'),
  (2, '2024-01-02 03:04:05.1234568', '03:04:05.1234568', '2024-01-02 04:30:00.1234567 +00:00'),
  (3, '2024-01-02 03:04:05.123', '23:59:59.9999999', '2024-01-01 23:00:00 -05:00')
CREATE TABLE Rounded (d2 datetime2(2) NULL, t4 time(4) NULL, o0 datetimeoffset(0) NULL)
CREATE TABLE Instants (o datetimeoffset NOT NULL CONSTRAINT PK_Instants PRIMARY KEY, n datetimeoffset(3) NULL CONSTRAINT UQ_Instants UNIQUE)
INSERT Instants VALUES ('2024-01-02 10:00:00 +05:30', '2024-01-02 10:00:00 +05:30')
CREATE TABLE Amounts (d decimal(5,2) NULL, m money NULL, sm smallmoney NULL, f float NULL, r real NULL, dt datetime NULL)
INSERT Amounts VALUES (2.5, 3, 4, 1e10, 1e10, '20240105')
CREATE TABLE Texts (s varchar(30) NULL)
GO
)SQL";

QString unionOf(int n)
{
    QStringList parts;
    for (int i = 0; i < n; ++i)
        parts << QStringLiteral("SELECT %1").arg(i);
    return QStringLiteral("SELECT COUNT(*) FROM (") + parts.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(") u");
}

/// `term` n times, joined by `op`.
QString chainOf(int n, const QString &term, const QString &op = QStringLiteral(" + "))
{
    return QStringList(n, term).join(op);
}

/// A table of n columns of `type`, one row of `value` in each, and a view that adds them up.
QString wideView(int n, const QString &type, const QString &value)
{
    QStringList columns, terms;
    for (int k = 1; k <= n; ++k) {
        columns << QStringLiteral("c%1 %2 NULL").arg(k).arg(type);
        terms << QStringLiteral("c%1").arg(k);
    }
    return QStringLiteral("CREATE TABLE Wide (%1)\nINSERT Wide VALUES (%2)\nGO\nCREATE VIEW WideSum AS SELECT %3 AS s FROM Wide\nGO\n"
                          "SELECT s FROM WideSum")
        .arg(columns.join(QStringLiteral(", ")), chainOf(n, value, QStringLiteral(", ")), terms.join(QStringLiteral(" + ")));
}

QString andsOf(int n)
{
    QStringList parts;
    for (int i = 0; i < n; ++i)
        parts << QStringLiteral("%1 = %1").arg(i);
    return QStringLiteral("SELECT 1 WHERE ") + parts.join(QStringLiteral(" AND "));
}

} // namespace

class TestLocalServerAnswers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void answers_data();
    void answers();
    void sortOrder();
    void deepNesting_data();
    void deepNesting();
    void otherDatabasesAfterADetach();

private:
    std::unique_ptr<Session> session()
    {
        return connectTo(kServer, QStringLiteral("Answers"));
    }
};

void TestLocalServerAnswers::initTestCase()
{
    qvntest::resetTestHome();
    SqlError err;
    QVERIFY2(Instances::create(QStringLiteral("Answers"), VersionProfile::Current, &err), qPrintable(err.message));
    QVERIFY2(Instances::runScript(kServer, QString(), QString::fromUtf8(kFixture), &err),
             qPrintable(QStringLiteral("line %1: %2").arg(err.line).arg(err.message)));
    // A database name's leading blanks count (trailing ones do not).
    QVERIFY(!Session::connect(kServer, QStringLiteral(" Answers"), &err));
    QCOMPARE(err.number, 4060);
    QVERIFY2(Session::connect(kServer, QStringLiteral("answers  "), &err), qPrintable(err.message));
}

void TestLocalServerAnswers::answers_data()
{
    // T-SQL in; SQL Server's rows ("a|b" each, joined by ";") or "Msg N" (and "|text" for each
    // text its message holds) out. Every batch runs inside a transaction that is rolled back, so that none
    // changes the next one's data.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("answer");

    // Integer arithmetic is int (or bigint) and overflows as such.
    QTest::newRow("int literal + 1") << "SELECT 2147483647 + 1" << "Msg 8115";
    QTest::newRow("int variable + 1") << "DECLARE @i int = 2147483647 SELECT @i + 1" << "Msg 8115";
    QTest::newRow("int column * 2") << "SELECT i * 2 FROM Nums WHERE i > 1" << "Msg 8115";
    QTest::newRow("ABS of least int") << "SELECT ABS(CAST(-2147483648 AS int))" << "Msg 8115";
    QTest::newRow("SUM of int is int") << "SELECT SUM(i) FROM Nums" << "Msg 8115";
    QTest::newRow("SUM as bigint") << "SELECT SUM(CAST(i AS bigint)) FROM Nums" << "2147483648";
    QTest::newRow("bigint max + 1") << "SELECT b + 1 FROM Nums WHERE i > 1" << "Msg 8115";
    QTest::newRow("negated least bigint") << "SELECT -CAST(-9223372036854775807 - 1 AS bigint)" << "Msg 8115";
    QTest::newRow("int division truncates") << "SELECT 7 / 2, -7 / 2, 7 % -3, -2147483647 - 1" << "3|-3|1|-2147483648";
    QTest::newRow("int divide by zero") << "SELECT i / 0 FROM Nums" << "Msg 8134";
    QTest::newRow("numeric literal past int") << "SELECT 2147483648 + 1" << "2147483649";

    // The type follows the value through derived tables, common table expressions, views,
    // subqueries and set operations.
    QTest::newRow("SUM over a derived table") << "SELECT SUM(i) FROM (SELECT i FROM Nums) d" << "Msg 8115";
    QTest::newRow("SUM over a *") << "SELECT SUM(i) FROM (SELECT * FROM Nums) d" << "Msg 8115";
    QTest::newRow("SUM over UNION ALL") << "SELECT SUM(x) FROM (SELECT i AS x FROM Nums UNION ALL SELECT 1) u" << "Msg 8115";
    QTest::newRow("SUM over EXCEPT") << "SELECT SUM(i) FROM (SELECT i FROM Nums EXCEPT SELECT 5) d" << "Msg 8115";
    QTest::newRow("SUM over INTERSECT") << "SELECT SUM(i) FROM (SELECT i FROM Nums INTERSECT (SELECT i FROM Nums)) d" << "Msg 8115";
    QTest::newRow("SUM over a common table expression") << "WITH c (x) AS (SELECT i FROM Nums) SELECT SUM(x) FROM c" << "Msg 8115";
    QTest::newRow("SUM over a view's expression") << "CREATE VIEW NumsPlus AS SELECT i + 0 AS x FROM Nums\nGO\nSELECT SUM(x) FROM NumsPlus"
                                                  << "Msg 8115";
    QTest::newRow("SUM over a view's UNION ALL") << "CREATE VIEW NumsTwice AS SELECT i FROM Nums UNION ALL SELECT i FROM Nums\nGO\n"
                                                    "SELECT SUM(i) FROM NumsTwice"
                                                 << "Msg 8115";
    QTest::newRow("derived column in arithmetic") << "SELECT x + 1 FROM (SELECT i AS x FROM Nums WHERE i > 1) d" << "Msg 8115";
    QTest::newRow("subquery's value in arithmetic") << "SELECT (SELECT MAX(i) FROM Nums) + 1" << "Msg 8115";
    QTest::newRow("recursive expression typed by its anchor")
        << "WITH r (n) AS (SELECT 2147483600 UNION ALL SELECT n + 10 FROM r WHERE n < 2147483647) SELECT MAX(n) FROM r" << "Msg 8115";
    QTest::newRow("int and bigint make bigint") << "SELECT SUM(x) FROM (SELECT i AS x FROM Nums UNION ALL SELECT b FROM Nums WHERE b = 1) u"
                                                << "2147483649";
    QTest::newRow("int and decimal make decimal") << "SELECT SUM(x) FROM (SELECT i AS x FROM Nums UNION ALL SELECT 0.5) u" << "2147483648.5";
    QTest::newRow("decimal through a derived table") << "SELECT x * 3 FROM (SELECT CAST(0.1 AS decimal(2,1)) AS x) d" << "0.3";
    QTest::newRow("texts through a derived table") << "SELECT x + y FROM (SELECT N'a' AS x, N'b' AS y) d" << "ab";

    // Long expressions: one checked step after another from the left, however many terms.
    QTest::newRow("checked step by step") << "SELECT 2147483647 + 1 - 1" << "Msg 8115";
    QTest::newRow("brackets first") << "SELECT 2147483647 + (1 - 1), 2 * 3 + 4 * 5 - 6 / 4 % 5, -(-(2147483647)) - 1" << "2147483647|25|2147483646";
    QTest::newRow("1,000 terms") << QStringLiteral("SELECT %1 FROM Nums WHERE i = 1").arg(chainOf(1000, QStringLiteral("i"))) << "1000";
    QTest::newRow("1,000 terms of products") << QStringLiteral("SELECT %1 FROM Nums WHERE i = 1").arg(chainOf(500, QStringLiteral("i * 2")))
                                             << "1000";
    QTest::newRow("1,000 terms past int") << QStringLiteral("SELECT %1").arg(chainOf(1000, QStringLiteral("3000000"))) << "Msg 8115";
    QTest::newRow("1,000 exact terms") << QStringLiteral("SELECT %1").arg(chainOf(1000, QStringLiteral("0.01"))) << "10.00";
    QTest::newRow("view adding 200 columns") << wideView(200, QStringLiteral("int"), QStringLiteral("5")) << "1000";
    QTest::newRow("view adding 200 decimal columns") << wideView(200, QStringLiteral("decimal(9,2)"), QStringLiteral("1.25")) << "250.00";
    QTest::newRow("view adding 200 columns past int") << wideView(200, QStringLiteral("int"), QStringLiteral("20000000")) << "Msg 8115";

    // Every text comparison uses the collation, columns or not.
    QTest::newRow("literals ignore case and trailing blanks") << "SELECT CASE WHEN N'abc' = N'ABC ' THEN 1 ELSE 0 END" << "1";
    QTest::newRow("literals keep accents") << "SELECT CASE WHEN N'é' = N'e' THEN 1 ELSE 0 END" << "0";
    QTest::newRow("literals order ignoring case") << "SELECT CASE WHEN N'a' < N'B' THEN 1 ELSE 0 END" << "1";
    QTest::newRow("leading blanks count") << "SELECT CASE WHEN N' a' = N'a' THEN 1 ELSE 0 END" << "0";
    QTest::newRow("variable against literal") << "DECLARE @x nvarchar(10) = N'CHERRY'\nIF @x = N'cherry' SELECT 1 ELSE SELECT 0" << "1";
    QTest::newRow("REPLACE ignores case") << "SELECT REPLACE(N'ABC', N'b', N'x')" << "AxC";
    QTest::newRow("REPLACE keeps accents") << "SELECT REPLACE(N'Éclair éclair eclair', N'é', N'*'), REPLACE(N'Ärger', N'ae', N'x')"
                                           << "*clair *clair eclair|Ärger";
    QTest::newRow("REPLACE finds ss as ß and ß as ss") << "SELECT REPLACE(N'Straße', N'SS', N'x'), REPLACE(N'Strasse', N'ß', N'x')"
                                                              << "Straxe|Straxe";
    QTest::newRow("REPLACE finds oe as œ") << "SELECT REPLACE(N'Chloe', N'œ', N'o')" << "Chlo";
    QTest::newRow("REPLACE takes a combining accent with its letter")
        << "SELECT REPLACE(N'Café!', N'é', N'x'), REPLACE(N'ée', N'e', N'x')" << "Cafx!|éx";
    QTest::newRow("REPLACE counts a pattern's trailing blanks") << "SELECT REPLACE(N'a b ab', N'A ', N'x')" << "xb ab";
    QTest::newRow("ß equals ss, œ equals oe") << "SELECT CASE WHEN N'Fußball' = N'FUSSBALL' THEN 1 ELSE 0 END, CASE WHEN N'œuvre' = N'OEUVRE' THEN 1 ELSE 0 END"
                                                   << "1|1";
    QTest::newRow("ä is not ae") << "SELECT CASE WHEN N'ä' = N'ae' THEN 1 ELSE 0 END" << "0";
    QTest::newRow("key ß against ss") << "INSERT Keys VALUES (N'Strasse'), (N'STRAßE')" << "Msg 2627";
    QTest::newRow("GROUP BY literals") << "SELECT COUNT(*) FROM (SELECT x FROM (SELECT N'abc' AS x UNION ALL SELECT N'ABC' UNION ALL SELECT N'Abc ') v GROUP BY x) g"
                                       << "1";
    QTest::newRow("DISTINCT column") << "SELECT COUNT(DISTINCT w) FROM (SELECT w FROM Words UNION ALL SELECT UPPER(w) FROM Words) v" << "7";
    QTest::newRow("MIN and MAX") << "SELECT MIN(w), MAX(w) FROM Words" << "ärger|zoo";
    QTest::newRow("accented after plain") << "SELECT w FROM Words WHERE w < N'f' ORDER BY w" << "ärger;azur;eclair;éclair";
    QTest::newRow("column equals literal of other case") << "SELECT COUNT(*) FROM Words WHERE w = N'ÖL  '" << "1";
    QTest::newRow("key equal under the collation") << "INSERT Keys VALUES (N'öl')" << "Msg 2627";
    QTest::newRow("key differing in accent") << "INSERT Keys VALUES (N'Ol') SELECT COUNT(*) FROM Keys" << "2";

    // Row counts and identities.
    QTest::newRow("multi-row INSERT with identity") << "INSERT Ident (v) VALUES (N'a'), (N'b'), (N'c') SELECT @@ROWCOUNT" << "3";
    QTest::newRow("TRUNCATE restarts the identity")
        << "INSERT Ident (v) VALUES (N'a'), (N'b') TRUNCATE TABLE Ident INSERT Ident (v) VALUES (N'c') SELECT id, v FROM Ident" << "10|c";
    QTest::newRow("TRUNCATE of a referenced table") << "TRUNCATE TABLE Parent" << "Msg 4712";
    QTest::newRow("TRUNCATE of an unreferenced table") << "TRUNCATE TABLE ChildB SELECT COUNT(*) FROM ChildB" << "0";

    // Foreign keys name the constraint that failed.
    QTest::newRow("547 names the child that blocks") << "DELETE FROM Parent WHERE id = 2" << "Msg 547|constraint \"FK_ChildB_Parent\"|table \"dbo.ChildB\"";
    QTest::newRow("547 names the key of the insert") << "INSERT ChildB VALUES (5, 9)" << "Msg 547|constraint \"FK_ChildB_Parent\"|table \"dbo.Parent\"";

    // Properties of constraints; NULL for an object that is none.
    QTest::newRow("cascading foreign key")
        << "SELECT OBJECTPROPERTY(OBJECT_ID('FK_ChildD_Parent'), 'CnstIsDeleteCascade'), OBJECTPROPERTY(OBJECT_ID('FK_ChildD_Parent'), 'CnstIsUpdateCascade'), "
           "OBJECTPROPERTY(OBJECT_ID('FK_ChildD_Parent'), 'CnstIsColumn')"
        << "1|1|1";
    QTest::newRow("foreign keys that do not cascade")
        << "SELECT OBJECTPROPERTY(OBJECT_ID('FK_ChildB_Parent'), 'CnstIsDeleteCascade'), OBJECTPROPERTY(OBJECT_ID('FK_ChildB_Parent'), 'CnstIsUpdateCascade'), "
           "OBJECTPROPERTY(OBJECT_ID('FK_ChildC_Parent'), 'CnstIsDeleteCascade'), OBJECTPROPERTY(OBJECT_ID('FK_ChildC_Parent'), 'CnstIsUpdateCascade')"
        << "0|0|0|0";
    QTest::newRow("keys clustered or not")
        << "SELECT OBJECTPROPERTY(OBJECT_ID('PK_Parent'), 'CnstIsClustKey'), OBJECTPROPERTY(OBJECT_ID('PK_Parent'), 'CnstIsNonclustKey'), "
           "OBJECTPROPERTY(OBJECT_ID('PK_ChildD'), 'CnstIsClustKey'), OBJECTPROPERTY(OBJECT_ID('PK_ChildD'), 'CnstIsNonclustKey'), "
           "OBJECTPROPERTY(OBJECT_ID('PK_Parent'), 'CnstIsDeleteCascade')"
        << "1|0|0|1|0";
    QTest::newRow("checks and defaults")
        << "SELECT OBJECTPROPERTY(OBJECT_ID('CK_ChildD_q'), 'CnstIsColumn'), OBJECTPROPERTY(OBJECT_ID('CK_ChildD'), 'CnstIsColumn'), "
           "OBJECTPROPERTY(OBJECT_ID('DF_ChildC_pid'), 'CnstIsColumn'), OBJECTPROPERTY(OBJECT_ID('CK_ChildD'), 'CnstIsDisabled'), "
           "OBJECTPROPERTY(OBJECT_ID('CK_ChildD'), 'IsCheckCnst'), OBJECTPROPERTY(OBJECT_ID('DF_ChildC_pid'), 'IsCheckCnst')"
        << "1|0|1|0|1|0";
    QTest::newRow("foreign key added WITH NOCHECK")
        << "ALTER TABLE ChildB WITH NOCHECK ADD CONSTRAINT FK_ChildB_Again FOREIGN KEY (id) REFERENCES Parent (id)\nGO\n"
           "SELECT OBJECTPROPERTY(OBJECT_ID('FK_ChildB_Again'), 'CnstIsNotTrusted'), OBJECTPROPERTY(OBJECT_ID('FK_ChildB_Parent'), 'CnstIsNotTrusted')"
        << "1|0";
    QTest::newRow("constraint properties of a table")
        << "SELECT OBJECTPROPERTY(OBJECT_ID('Parent'), 'CnstIsDeleteCascade'), OBJECTPROPERTY(OBJECT_ID('Parent'), 'CnstIsUpdateCascade'), "
           "OBJECTPROPERTY(OBJECT_ID('Parent'), 'CnstIsClustKey'), OBJECTPROPERTY(OBJECT_ID('Parent'), 'IsConstraint'), "
           "OBJECTPROPERTY(OBJECT_ID('Parent'), 'IsCheckCnst')"
        << "NULL|NULL|NULL|0|0";

    QTest::newRow("ON DELETE SET DEFAULT writes the default") << "DELETE FROM ChildB DELETE FROM Parent WHERE id = 2 SELECT pid FROM ChildC" << "1";

    // Columns added to a table that has rows.
    QTest::newRow("NOT NULL column with a default fills the rows") << "ALTER TABLE Nums ADD c int NOT NULL DEFAULT 7\nGO\nSELECT i, c FROM Nums ORDER BY i"
                                                                   << "1|7;2147483647|7";
    QTest::newRow("nullable column's default only WITH VALUES")
        << "ALTER TABLE Nums ADD d int NULL DEFAULT 8, e int NULL CONSTRAINT DF_Nums_e DEFAULT 9 WITH VALUES\nGO\nSELECT d, e FROM Nums" << "NULL|9;NULL|9";
    QTest::newRow("identity column numbers the rows") << "ALTER TABLE Nums ADD n int IDENTITY(5, 5)\nGO\nSELECT n FROM Nums ORDER BY n" << "5;10";
    QTest::newRow("NOT NULL column without a default") << "ALTER TABLE Nums ADD g int NOT NULL" << "Msg 4901|Column 'g' cannot be added to non-empty table 'Nums'";
    QTest::newRow("NOT NULL column on an empty table") << "ALTER TABLE Ident ADD g int NOT NULL\nGO\nSELECT COUNT(*) FROM Ident" << "0";

    // SQLite's own limits and tokens, as SQL Server words them.
    QTest::newRow("money literal") << "SELECT $1.23 + $1" << "2.2300";
    QTest::newRow("many ANDs") << andsOf(1200) << "Msg 191";
    QTest::newRow("NOT 128 times") << QStringLiteral("SELECT 1 WHERE %1 1 = 1").arg(QStringLiteral("NOT ").repeated(128)) << "1";
    QTest::newRow("many UNION ALLs") << unionOf(5000) << "Msg 8623";

    // SQLite's other complaints that a statement reaches, as SQL Server words them.
    QTest::newRow("subquery of two columns") << "SELECT 1 WHERE 1 IN (SELECT 1, 2)" << "Msg 116";
    QTest::newRow("row value") << "SELECT (1, 2)" << "Msg 102|near ','";
    QTest::newRow("aggregate in WHERE") << "SELECT i FROM Nums WHERE COUNT(*) > 1" << "Msg 147";
    QTest::newRow("aggregate of an aggregate") << "SELECT MAX(COUNT(*)) FROM Nums" << "Msg 130";
    QTest::newRow("aggregate in GROUP BY") << "SELECT COUNT(*) FROM Nums GROUP BY COUNT(*)" << "Msg 144";
    QTest::newRow("ORDER BY position out of range") << "SELECT i FROM Nums ORDER BY i, 3 DESC" << "Msg 108|position number 3 is";
    QTest::newRow("ORDER BY of a UNION outside its list") << "SELECT i FROM Nums UNION SELECT i FROM Nums ORDER BY i + 1" << "Msg 104";
    QTest::newRow("UNION of unequal lists") << "SELECT i, b FROM Nums UNION SELECT i FROM Nums" << "Msg 205";
    QTest::newRow("TOP of a text") << "SELECT TOP (N'x') i FROM Nums" << "Msg 1060";
    QTest::newRow("windowed function in WHERE") << "SELECT i FROM Nums WHERE ROW_NUMBER() OVER (ORDER BY i) = 1" << "Msg 4108";
    QTest::newRow("negative length") << "SELECT LEFT(N'abc', -1)" << "Msg 536|passed to the left function";
    QTest::newRow("square root of a negative") << "SELECT SQRT(-1.0)" << "Msg 3623";

    // Mathematical functions answer in the types their pages give (POWER, RADIANS, DEGREES:
    // the first argument's type, a decimal(p, s) as decimal(38, s)); LOG is the natural
    // logarithm, LOG(x, base) takes the base second (LOG, LOG10 pages).
    QTest::newRow("POWER of int is int") << "SELECT POWER(2, 0.5), POWER(10, 2.5), POWER(2, 10)" << "1|316|1024";
    QTest::newRow("POWER of decimal keeps its scale") << "SELECT POWER(2.0, 0.5), POWER(CAST(1.05 AS decimal(5,2)), 10)" << "1.4|1.63";
    QTest::newRow("POWER of money is money") << "SELECT POWER(CAST(1.5 AS money), 2)" << "2.2500";
    QTest::newRow("RADIANS and DEGREES of int") << "SELECT RADIANS(180), DEGREES(1), RADIANS(180.0)" << "3|57|3.1";
    QTest::newRow("LOG is natural") << "SELECT ROUND(LOG(10), 6), LOG(8, 2), LOG10(1000), LOG(100, 10)" << "2.302585|3|3|2";
    QTest::newRow("LOG of zero") << "SELECT LOG(0)" << "Msg 3623";
    QTest::newRow("LOG to base one") << "SELECT LOG(5, 1)" << "Msg 3623";
    QTest::newRow("LOG10 of a negative") << "SELECT LOG10(-1)" << "Msg 3623";
    QTest::newRow("CHAR is code page 1252") << "SELECT UNICODE(CHAR(128)), CHAR(65), CHAR(256)" << "8364|A|NULL";
    // SQLite's own functions are names SQL Server does not know; FORMAT is not SQLite's printf.
    QTest::newRow("no INSTR") << "SELECT INSTR(N'abc', N'b')" << "Msg 195|'INSTR' is not a recognized built-in function name.";
    QTest::newRow("no LENGTH") << "SELECT LENGTH(N'abc')" << "Msg 195";
    QTest::newRow("no IFNULL") << "SELECT IFNULL(NULL, 1)" << "Msg 195";
    QTest::newRow("no julianday") << "SELECT julianday('2020-01-01')" << "Msg 195";
    QTest::newRow("MAX of two arguments") << "SELECT MAX(1, 2)" << "Msg 174";
    QTest::newRow("STR refused by name") << "SELECT STR(1.5)" << "Msg 102|does not support the function STR";
    QTest::newRow("unknown function") << "SELECT nosuch(1)" << "Msg 195|'nosuch' is not a recognized built-in function name.";
    QTest::newRow("FORMAT refused") << "SELECT FORMAT(1234.5, 'N2')" << "Msg 102|does not support the function FORMAT";
    // A float, real or money value written as text as its type writes it (CAST and CONVERT
    // page: float and real styles 0, 1, 2; money styles 0, 1, 2).
    QTest::newRow("float as text") << "DECLARE @f float = 123456789.123, @r real = 0.1 SELECT CAST(@f AS varchar(30)), "
                                      "CONVERT(varchar(30), @f, 1), CONVERT(varchar(30), @f, 2), CAST(@r AS varchar(20)), "
                                      "CAST(123456e0 AS varchar(20)), CAST(0.00001e0 AS varchar(20))"
                                   << "1.23457e+008|1.2345679e+008|1.234567891230000e+008|0.1|123456|1e-005";
    QTest::newRow("money as text") << "DECLARE @m money = -1234567.5 SELECT CAST(@m AS varchar(20)), CONVERT(varchar(20), @m, 1), "
                                      "CONVERT(varchar(20), @m, 2)"
                                   << "-1234567.50|-1,234,567.50|-1234567.5000";
    // A datetime written as text by style (CAST and CONVERT page, date and time styles): 0 and
    // CAST as "mon dd yyyy hh:miAM", the others as their rows say; an unknown style is 281.
    QTest::newRow("datetime styles") << "DECLARE @d datetime = '2024-03-05 13:04:05.123' SELECT CAST(@d AS varchar(40)), "
                                        "CONVERT(varchar(40), @d, 109), CONVERT(varchar(40), @d, 113), CONVERT(varchar(40), @d, 114), "
                                        "CONVERT(varchar(40), @d, 106), CONVERT(varchar(40), @d, 7), CONVERT(varchar(40), @d, 110), "
                                        "CONVERT(varchar(40), @d, 2), CONVERT(varchar(40), @d, 111)"
                                     << "Mar  5 2024  1:04PM|Mar  5 2024  1:04:05:123PM|05 Mar 2024 13:04:05:123|13:04:05:123|"
                                        "05 Mar 2024|Mar 05, 24|03-05-2024|24.03.05|2024/03/05";
    QTest::newRow("date keeps its own form") << "SELECT CAST(CAST('2024-03-05' AS date) AS varchar(20))" << "2024-03-05";
    QTest::newRow("datetime style unknown") << "SELECT CONVERT(varchar(40), GETDATE(), 15)" << "Msg 281";
    // datetime and smalldatetime add and subtract days, a fraction a time of day (datetime
    // page, + (Add) page); the newer date and time types take no numbers (206) and no
    // operator takes them but + and - (8117).
    QTest::newRow("datetime plus days") << "DECLARE @d datetime = '2024-01-01 10:00' SELECT @d + 1, @d - 1, 1 + @d, @d + 1.5, @d + 1 + 1"
                                        << "2024-01-02 10:00:00.000|2023-12-31 10:00:00.000|2024-01-02 10:00:00.000|"
                                           "2024-01-02 22:00:00.000|2024-01-03 10:00:00.000";
    QTest::newRow("datetime difference") << "DECLARE @d datetime = '2024-01-01 10:00' "
                                            "SELECT CONVERT(varchar(8), @d - CAST('2024-01-01 09:00' AS datetime), 108)"
                                         << "01:00:00";
    QTest::newRow("date plus int") << "DECLARE @x date = '2024-01-01' SELECT @x + 1" << "Msg 206|date is incompatible with int";
    QTest::newRow("datetime times int") << "SELECT GETDATE() * 2" << "Msg 8117|datetime is invalid for multiply operator";
    QTest::newRow("datetime2 minus datetime2") << "DECLARE @x datetime2 = '2024-01-01' SELECT @x - @x" << "Msg 8117";
    // A float divided by zero is an error, as every division by zero is (/ (Divide) page);
    // float has no remainder (% (Modulus) page: exact and whole numbers only).
    QTest::newRow("float divided by zero") << "SELECT CAST(1 AS float) / 0" << "Msg 8134";
    QTest::newRow("float variable divisor zero") << "DECLARE @f float = 0 SELECT 1 / @f" << "Msg 8134";
    QTest::newRow("float divisor zero inside a sum") << "DECLARE @a int = 1, @f float = 0 SELECT @a + 1 / @f" << "Msg 8134";
    QTest::newRow("float division") << "SELECT 1e0 / 2, 7e0 / 2e0 * 2, 5 / 2.0e0" << "0.5|7|2.5";
    QTest::newRow("float remainder") << "SELECT 5e0 % 2" << "Msg 402|float and int are incompatible in the modulo operator";
    QTest::newRow("real remainder") << "SELECT CAST(5.5 AS real) % 2" << "Msg 402|real and int are incompatible in the modulo operator";
    // A text compared with money or decimal is read as that type and compares by value
    // (data type precedence page).
    QTest::newRow("money compared with text")
        << "SELECT (SELECT COUNT(*) FROM Amounts WHERE m = '3'), (SELECT COUNT(*) FROM Amounts WHERE m = '3.00' AND d = '2.5'), "
           "(SELECT COUNT(*) FROM Amounts WHERE sm BETWEEN '3.5' AND '4.5'), (SELECT COUNT(*) FROM Amounts WHERE '3.0' = m)"
        << "1|1|1|1";
    // LIKE matches a number or a date as its text, written as its type writes it (LIKE page:
    // other types are converted to a string).
    QTest::newRow("LIKE on dates and numbers")
        << "SELECT (SELECT COUNT(*) FROM Amounts WHERE dt LIKE 'Jan  5 2024%'), (SELECT COUNT(*) FROM Amounts WHERE d LIKE '%.50'), "
           "(SELECT COUNT(*) FROM Amounts WHERE m NOT LIKE '3.00')"
        << "1|1|0";
    QTest::newRow("table value constructor refused") << "SELECT * FROM (VALUES (1)) v(x)" << "Msg 102|table value constructors";
    // A whole number to binary: the bytes of its type, padded or cut on the left (CAST page:
    // other types to binary); other numbers' forms are SQL Server's own and refused.
    QTest::newRow("int to binary") << "SELECT CASE WHEN CAST(65 AS binary(2)) = 0x0041 THEN 1 END, CASE WHEN CAST(256 AS binary(1)) = 0x00 THEN 1 END, "
                                      "CASE WHEN CAST(1 AS binary(8)) = 0x0000000000000001 THEN 1 END, "
                                      "CASE WHEN CAST(CAST(5 AS smallint) AS varbinary(4)) = 0x0005 THEN 1 END, "
                                      "CASE WHEN CAST(CAST(1 AS bigint) AS varbinary(8)) = 0x0000000000000001 THEN 1 END"
                                   << "1|1|1|1|1";
    QTest::newRow("decimal to binary refused") << "SELECT CAST(1.5 AS binary(4))" << "Msg 102|a number other than a whole number";
    // A text that does not convert is named by its own type.
    QTest::newRow("CAST of varchar names varchar") << "SELECT CAST('1.5' AS int)" << "Msg 245|the varchar value '1.5'";
    QTest::newRow("CAST of nvarchar names nvarchar") << "SELECT CAST(N'1.5' AS int)" << "Msg 245|the nvarchar value '1.5'";
    QTest::newRow("INSERT of a varchar literal names varchar") << "INSERT Nums (i) VALUES ('x')" << "Msg 245|the varchar value 'x'";
    QTest::newRow("INSERT of an nvarchar literal names nvarchar") << "INSERT Nums (i) VALUES (N'x')" << "Msg 245|the nvarchar value 'x'";
    QTest::newRow("INSERT ... SELECT of a varchar names varchar") << "INSERT Nums (i) SELECT 'x'" << "Msg 245|the varchar value 'x'";
    QTest::newRow("INSERT ... SELECT into decimal names varchar") << "INSERT Amounts (d) SELECT 'x'"
                                                                << "Msg 8114|Error converting data type varchar to numeric.";
    QTest::newRow("CAST of varchar to decimal") << "SELECT CAST('abc' AS decimal(5,2))" << "Msg 8114|data type varchar to numeric";
    // Texts as the number types read them (money and smallmoney page: currency symbols;
    // observed: commas among a money's whole digits, an empty text 0 to all but decimal;
    // float takes digits and an exponent only, no "inf" or "nan").
    QTest::newRow("money text") << "SELECT CAST('1,000' AS money), CAST(N'£12' AS money), CAST('-$1,234.5' AS money), CAST('$' AS money)"
                                << "1000.0000|12.0000|-1234.5000|0.0000";
    QTest::newRow("money text with two symbols") << "SELECT CAST('$$1' AS money)" << "Msg 8114|varchar to money";
    QTest::newRow("empty text to numbers") << "SELECT CAST('' AS money), CAST('' AS int), CAST('' AS float)" << "0.0000|0|0";
    QTest::newRow("empty text to decimal") << "SELECT CAST('' AS decimal(5,2))" << "Msg 8114|varchar to numeric";
    QTest::newRow("inf is no float") << "SELECT CAST('inf' AS float)" << "Msg 8114|varchar to float";
    QTest::newRow("nan is no float") << "SELECT CAST('nan' AS real)" << "Msg 8114|varchar to real";
    // ISNUMERIC: 1 where the text converts to a number type, so "+", "$" and "." alone too
    // (ISNUMERIC page), and a money text with commas; never an empty text.
    QTest::newRow("ISNUMERIC") << "SELECT ISNUMERIC('1e5'), ISNUMERIC('$'), ISNUMERIC('+'), ISNUMERIC('.'), ISNUMERIC('1,000'), "
                                  "ISNUMERIC(''), ISNUMERIC('inf'), ISNUMERIC('1e'), ISNUMERIC('12abc'), ISNUMERIC(N'€5')"
                               << "1|1|1|1|1|0|0|0|0|1";
    // A number as text keeps its type's digits: a decimal its scale, money two places (CAST
    // and CONVERT page, money styles), also where CONCAT converts it (CONCAT page: implicit
    // conversion to a string; a datetime as style 0).
    QTest::newRow("decimal and money to text")
        << "SELECT CAST(2.50 AS varchar(10)), CAST(d AS varchar(10)), CONVERT(varchar(10), d), CAST(m AS varchar(10)), "
           "CAST(sm AS varchar(10)), CAST(d * 2 AS varchar(10)), CONVERT(varchar(20), m, 2) FROM Amounts"
        << "2.50|2.50|2.50|3.00|4.00|5.00|3.0000";
    QTest::newRow("numbers and dates stored as text")
        << "INSERT Texts VALUES (2.50), (-0.10), (CAST(3 AS money) + 1)\nINSERT Texts SELECT d FROM Amounts\n"
           "INSERT Texts SELECT m FROM Amounts\nINSERT Texts SELECT dt FROM Amounts\nGO\nSELECT s FROM Texts"
        << "2.50;-0.10;4.00;2.50;3.00;Jan  5 2024 12:00AM";
    QTest::newRow("numbers updated as text") << "INSERT Texts VALUES ('x')\nUPDATE Texts SET s = CAST(2.5 AS decimal(5,2)) * 2\nGO\nSELECT s FROM Texts"
                                             << "5.00";
    QTest::newRow("numbers and dates assigned to text variables")
        << "DECLARE @s varchar(10) = 2.50, @m money = 3\nDECLARE @t varchar(10) = @m, @d varchar(30) = CAST('20240105' AS datetime)\n"
           "DECLARE @u varchar(10)\nSET @u = CAST(1 AS decimal(5,3))\nSELECT @s, @t, @d, @u"
        << "2.50|3.00|Jan  5 2024 12:00AM|1.000";
    QTest::newRow("decimal too long for char") << "SELECT CAST(d AS char(3)) FROM Amounts" << "Msg 8115|converting numeric to data type char";
    QTest::newRow("CONCAT converts by type")
        << "SELECT CONCAT('a', NULL, 1, 2.50), CONCAT(d, '|', m, '|', dt) FROM Amounts" << "a12.50|2.50|3.00|Jan  5 2024 12:00AM";
    // A float or real out of a whole type's range is error 232, value written with six places
    // (observed: "Arithmetic overflow error for type tinyint, value = 12345.120117.").
    QTest::newRow("float to int overflow") << "SELECT CAST(f AS int) FROM Amounts" << "Msg 232|for type int, value = 10000000000.000000";
    QTest::newRow("real to smallint overflow") << "SELECT CONVERT(smallint, r) FROM Amounts" << "Msg 232|for type smallint, value = 10000000000.000000";
    // A number is never cut short (CAST page, truncating and rounding results: * for whole
    // numbers into char and varchar, an error otherwise).
    QTest::newRow("int too long for varchar") << "SELECT CAST(123 AS varchar(2))" << "*";
    QTest::newRow("int too long for nvarchar") << "SELECT CAST(123 AS nvarchar(2))" << "Msg 8115";
    QTest::newRow("decimal too long for varchar") << "SELECT CAST(123.45 AS varchar(2))" << "Msg 8115|converting numeric to data type varchar";
    QTest::newRow("float too long for varchar") << "SELECT CAST(123456789.123e0 AS varchar(5))" << "Msg 8115";
    // UPPER and LOWER map one character to one.
    QTest::newRow("UPPER keeps sharp s") << "SELECT UPPER(N'straße'), LEN(UPPER(N'straße'))" << "STRAßE|6";
    // The simple mappings of the Unicode character database, also where the full mapping has two
    // characters (İ lowers to i, not i + combining dot; ᾳ uppers to ᾼ, not ΑΙ).
    QTest::newRow("LOWER and UPPER by simple mapping")
        << "SELECT LOWER(N'İSTANBUL'), UPPER(N'ᾳ'), UPPER(N'ᾀ'), LEN(LOWER(N'İ'))" << "istanbul|ᾼ|ᾈ|1";
    // ROUND keeps its argument's type and rounds before the point too (ROUND page's examples).
    QTest::newRow("ROUND of decimal") << "SELECT ROUND(123.9994, 3), ROUND(123.9995, 3), ROUND(150.75, 0), ROUND(-2.5, 0)"
                                      << "123.9990|124.0000|151.00|-3.0";
    QTest::newRow("ROUND before the point") << "SELECT ROUND(748.58, -1), ROUND(748.58, -2), ROUND(748.58, -4), ROUND(744, -3)"
                                            << "750.00|700.00|0.00|1000";
    QTest::newRow("ROUND past the precision") << "SELECT ROUND(748.58, -3)" << "Msg 8115";
    QTest::newRow("ROUND of int past int") << "SELECT ROUND(2147483647, -1)" << "Msg 8115";
    QTest::newRow("ROUND of 20 digits") << "SELECT ROUND(CAST(12345678901234567.891 AS decimal(38,3)), 2)" << "12345678901234567.890";
    QTest::newRow("ROUND to truncate refused") << "SELECT ROUND(1.25, 1, 1)" << "Msg 102|ROUND with a third argument";
    // DATENAME names the month and the weekday in English (us_english) and writes the other
    // parts' numbers (DATENAME page); ISO_WEEK is ISO 8601's week (DATEPART page, ISO_WEEK).
    // CONVERT's style names the order of the numeric date it reads, whatever SET DATEFORMAT
    // says (CAST and CONVERT page, date and time styles: 101 mm/dd/yyyy, 103 dd/mm/yyyy,
    // 104 dd.mm.yyyy, 111 yyyy/mm/dd).
    QTest::newRow("CONVERT reads dates by style")
        << "SET DATEFORMAT dmy\nSELECT CONVERT(varchar(10), CONVERT(datetime, '05/01/2024', 101), 120), "
           "CONVERT(varchar(10), CONVERT(datetime, '05/01/2024', 103), 120), CONVERT(date, '13.01.2024', 104), CONVERT(date, '2024/01/13', 111)"
        << "2024-05-01|2024-01-05|2024-01-13|2024-01-13";
    QTest::newRow("CONVERT with a NULL style") << "SELECT CONVERT(varchar(30), CAST('20240105' AS datetime), NULL), CONVERT(int, '5', NULL)"
                                               << "NULL|NULL";
    QTest::newRow("CONVERT by style out of range") << "SELECT CONVERT(datetime, '13/01/2024', 101)" << "Msg 242";
    // CONVERT's binary styles: 0 the bytes as characters, 1 hexadecimal after 0x, 2 without it
    // (CAST and CONVERT page, binary styles).
    QTest::newRow("CONVERT binary styles")
        << "SELECT CONVERT(varchar(10), 0x4142, 0), CONVERT(varchar(10), 0x4A42, 1), CONVERT(varchar(10), 0x4142, 2), "
           "CONVERT(varchar(10), CONVERT(varbinary(4), '0x4a42', 1), 1), CONVERT(varchar(10), CONVERT(varbinary(4), '4142', 2), 1)"
        << "AB|0x4A42|4142|0x4A42|0x4142";
    QTest::newRow("CONVERT binary style of no hexadecimal") << "SELECT CONVERT(varbinary(4), '4142', 1)" << "Msg 8114|varchar to varbinary";
    // LIKE ignores the trailing blanks of the value, not those of the pattern (LIKE page).
    QTest::newRow("LIKE and trailing blanks")
        << "SELECT CASE WHEN 'abc  ' LIKE 'abc' THEN 1 ELSE 0 END, CASE WHEN 'abc' LIKE 'abc ' THEN 1 ELSE 0 END, "
           "CASE WHEN 'abc  ' LIKE 'abc ' THEN 1 ELSE 0 END, CASE WHEN 'abc ' LIKE '%c' THEN 1 ELSE 0 END"
        << "1|0|1|1";
    QTest::newRow("DATENAME") << "SELECT DATENAME(dw, '2024-01-07'), DATENAME(month, '2024-01-07'), DATENAME(year, '2024-01-07') + 'x'"
                              << "Sunday|January|2024x";
    QTest::newRow("ISO_WEEK") << "SELECT DATEPART(iso_week, '2024-01-01'), DATEPART(isowk, '2021-01-03'), DATENAME(ISO_WEEK, '2020-12-31')"
                              << "1|53|53";
    QTest::newRow("DATEPART finer than milliseconds refused") << "SELECT DATEPART(microsecond, SYSDATETIME())"
                                                              << "Msg 102|DATEPART of microsecond";
    // Settings that would change answers: refused by name at other than their default.
    QTest::newRow("SET DATEFIRST 7") << "SET DATEFIRST 7\nSET TEXTSIZE 2147483647\nSET IMPLICIT_TRANSACTIONS OFF\nSELECT DATEPART(weekday, '2024-01-07')"
                                     << "1";
    QTest::newRow("SET DATEFIRST 1 refused") << "SET DATEFIRST 1" << "Msg 102|other than Sunday (7)";
    QTest::newRow("SET TEXTSIZE refused") << "SET TEXTSIZE 100" << "Msg 102|text size";
    QTest::newRow("SET IMPLICIT_TRANSACTIONS ON refused") << "SET IMPLICIT_TRANSACTIONS ON" << "Msg 102|IMPLICIT_TRANSACTIONS ON";
    QTest::newRow("SET NUMERIC_ROUNDABORT ON refused") << "SET NUMERIC_ROUNDABORT ON" << "Msg 102|NUMERIC_ROUNDABORT ON";
    QTest::newRow("SET ANSI_NULL_DFLT_ON OFF refused") << "SET ANSI_NULL_DFLT_ON OFF" << "Msg 102|NOT NULL unless declared";
    // A list of options takes one value (SET statements page): each option is checked.
    QTest::newRow("SET options in a list refused") << "SET NOCOUNT, IMPLICIT_TRANSACTIONS ON" << "Msg 102|IMPLICIT_TRANSACTIONS ON";
    QTest::newRow("SET ANSI_DEFAULTS ON refused") << "SET ANSI_DEFAULTS ON" << "Msg 102|IMPLICIT_TRANSACTIONS ON";
    // ANSI_WARNINGS OFF makes a division by zero NULL and cuts texts to their column (SET
    // ANSI_WARNINGS page).
    QTest::newRow("SET ANSI_WARNINGS OFF refused") << "SET ANSI_WARNINGS OFF" << "Msg 102|ANSI_WARNINGS OFF";
    // Under ANSI_NULLS OFF, b = NULL holds for a NULL b (SET ANSI_NULLS page): such comparisons
    // are refused; the others answer as under the default, and ON restores the default.
    QTest::newRow("ANSI_NULLS OFF and = NULL refused") << "SET ANSI_NULLS OFF\nSELECT COUNT(*) FROM Nums WHERE b = NULL"
                                                       << "Msg 102|under SET ANSI_NULLS OFF";
    QTest::newRow("ANSI_NULLS OFF and <> a variable refused")
        << "SET ANSI_NULLS OFF\nDECLARE @v bigint\nSELECT COUNT(*) FROM Nums WHERE b <> @v" << "Msg 102|near '<>'";
    QTest::newRow("ANSI_NULLS OFF and IF = NULL refused") << "SET ANSI_NULLS OFF\nIF NULL = NULL SELECT 1" << "Msg 102|under SET ANSI_NULLS OFF";
    QTest::newRow("ANSI_NULLS OFF and NOT IN a subquery refused")
        << "SET ANSI_NULLS OFF\nSELECT COUNT(*) FROM Nums WHERE i NOT IN (SELECT b FROM Nums)" << "Msg 102|near 'IN'";
    QTest::newRow("ANSI_NULLS OFF and a view over = NULL refused")
        << "SET ANSI_NULLS OFF\nGO\nCREATE VIEW NullB AS SELECT i FROM Nums WHERE b = NULL" << "Msg 102|under SET ANSI_NULLS OFF";
    QTest::newRow("ANSI_NULLS OFF and other comparisons")
        << "SET ANSI_NULLS, QUOTED_IDENTIFIER OFF\nSELECT COUNT(*) FROM Nums WHERE i = 1 AND b IS NOT NULL AND [i] IN (1, 2)" << "1";
    QTest::newRow("ANSI_NULLS ON again") << "SET ANSI_NULLS OFF\nSET ANSI_NULLS ON\nSELECT COUNT(*) FROM Nums WHERE b = NULL" << "0";
    // A varchar or varbinary column, or a char or binary one that allows NULL, made under
    // ANSI_PADDING OFF drops its values' trailing blanks (SET ANSI_PADDING page): refused; the
    // columns it does not change are made.
    QTest::newRow("ANSI_PADDING OFF and a varchar column refused")
        << "SET ANSI_PADDING OFF\nCREATE TABLE Padded (a int, b varchar(3))" << "Msg 102|near 'b'|under SET ANSI_PADDING OFF";
    QTest::newRow("ANSI_PADDING OFF and a char column that allows NULL refused")
        << "SET ANSI_PADDING OFF\nALTER TABLE Nums ADD c char(2) NULL" << "Msg 102|near 'c'";
    QTest::newRow("ANSI_PADDING OFF and columns it does not change")
        << "SET ANSI_PADDING OFF\nCREATE TABLE Padded (a char(2) NOT NULL, b nvarchar(3), c varchar(max), d char(1) PRIMARY KEY)\n"
           "INSERT Padded VALUES ('x', N'y ', 'z ', 'k')\nSELECT DATALENGTH(a), DATALENGTH(b), DATALENGTH(c) FROM Padded"
        << "2|4|2";
    // Under QUOTED_IDENTIFIER OFF a double-quoted text is a string (SET QUOTED_IDENTIFIER page).
    QTest::newRow("QUOTED_IDENTIFIER OFF and a double-quoted text refused")
        << "SET QUOTED_IDENTIFIER OFF\nSELECT \"i\" FROM Nums" << "Msg 102|double-quoted text under SET QUOTED_IDENTIFIER OFF";
    QTest::newRow("unknown date part") << "SELECT DATEADD(fortnight, 1, GETDATE())" << "Msg 155|'fortnight' is not a recognized dateadd option";
    QTest::newRow("unique key over equal rows") << "INSERT Nums VALUES (1, 2)\nGO\nALTER TABLE Nums ADD CONSTRAINT UQ_Nums UNIQUE (i)"
                                                << "Msg 1505|object name 'dbo.Nums' and the index name 'UQ_Nums'";
    QTest::newRow("NOT NULL over a NULL") << "INSERT Nums VALUES (5, NULL)\nGO\nALTER TABLE Nums ALTER COLUMN b bigint NOT NULL"
                                          << "Msg 515|column 'b', table 'Answers.dbo.Nums'|UPDATE fails";

    // Statements SQL Server refuses rather than answer.
    QTest::newRow("subquery of two rows as a value") << "SELECT (SELECT i FROM Nums)" << "Msg 512|Subquery returned more than 1 value.";
    QTest::newRow("subquery of two rows after =") << "SELECT COUNT(*) FROM Nums WHERE i = (SELECT pid FROM ChildC UNION ALL SELECT id FROM Parent)" << "Msg 512";
    QTest::newRow("subquery of two rows for one outer row") << "SELECT p.id, (SELECT c.id FROM ChildB c WHERE c.pid = p.id) FROM Parent p ORDER BY p.id\nGO\n"
                                                               "INSERT ChildB VALUES (2, 2)\nGO\nSELECT p.id, (SELECT c.id FROM ChildB c WHERE c.pid = p.id) FROM Parent p"
                                                            << "Msg 512";
    QTest::newRow("subqueries of one row or none") << "SELECT p.id, (SELECT c.id FROM ChildB c WHERE c.pid = p.id), (SELECT TOP 1 i FROM Nums ORDER BY i DESC) FROM Parent p ORDER BY p.id"
                                                   << "1|NULL|2147483647;2|1|2147483647";
    QTest::newRow("subquery of one row keeps the collation") << "SELECT COUNT(*) FROM Words WHERE w = (SELECT N'ZOO')" << "1";
    QTest::newRow("subqueries under EXISTS, IN and ANY take many rows")
        << "SELECT COUNT(*) FROM Parent p WHERE EXISTS (SELECT i FROM Nums) AND p.id IN (SELECT i FROM Nums) AND p.id NOT IN (SELECT id + 5 FROM Parent)"
        << "1";
    QTest::newRow("column set twice") << "UPDATE Nums SET b = 1, B = 2" << "Msg 264|column name 'B' is specified more than once";
    QTest::newRow("columns set once each") << "UPDATE Nums SET b = 1, i = 3 WHERE i = 1 SELECT i, b FROM Nums WHERE b = 1" << "3|1";
    QTest::newRow("DATEADD past 9999") << "SELECT DATEADD(year, 1, CAST('9999-06-01' AS datetime))" << "Msg 517|Adding a value to a 'datetime' column caused an overflow.";
    QTest::newRow("DATEADD before year 1") << "SELECT DATEADD(day, -800000, CAST('2000-01-01' AS datetime))" << "Msg 517";
    QTest::newRow("DATEADD up to 9999") << "SELECT YEAR(DATEADD(month, 6, CAST('9999-01-01' AS datetime)))" << "9999";
    QTest::newRow("float literal past a double") << "SELECT 1e400" << "Msg 168|The floating point value '1e400' is out of the range of computer representation (8 bytes).";
    QTest::newRow("negative float literal past a double") << "SELECT -1E309 + 1" << "Msg 168|value '1E309'";
    QTest::newRow("float literal past a double inserted") << "INSERT Nums VALUES (1, 1e400)" << "Msg 168";
    QTest::newRow("float literal inside a double") << "SELECT CASE WHEN 1e308 > 1e307 THEN 1 ELSE 0 END" << "1";

    // Recursive common table expressions stop after 100 levels unless OPTION (MAXRECURSION n)
    // says otherwise (0: no limit).
    const QString counting = QStringLiteral("WITH c AS (SELECT 1 AS n UNION ALL SELECT n + 1 FROM c WHERE n < %1) ");
    QTest::newRow("recursion past 100 levels") << counting.arg(150) + "SELECT COUNT(*) FROM c"
                                               << "Msg 530|The statement terminated. The maximum recursion 100 has been exhausted before statement completion.";
    QTest::newRow("recursion of 100 levels") << counting.arg(101) + "SELECT COUNT(*), MAX(n) FROM c" << "101|101";
    QTest::newRow("MAXRECURSION 200") << counting.arg(150) + "SELECT COUNT(*) FROM c OPTION (MAXRECURSION 200)" << "150";
    QTest::newRow("MAXRECURSION after ORDER BY") << counting.arg(150) + "SELECT TOP 2 n FROM c ORDER BY n DESC OPTION (MAXRECURSION 200)" << "150;149";
    QTest::newRow("MAXRECURSION among other hints") << "WITH c AS (SELECT 1 AS n UNION ALL SELECT n + 1 FROM c) SELECT COUNT(*) FROM c OPTION (RECOMPILE, MAXRECURSION 10)"
                                                    << "Msg 530|The maximum recursion 10 has been exhausted";
    QTest::newRow("MAXRECURSION 0") << counting.arg(5000) + "SELECT COUNT(*) FROM c OPTION (MAXRECURSION 0)" << "5000";
    QTest::newRow("MAXRECURSION past 32767") << counting.arg(5) + "SELECT COUNT(*) FROM c OPTION (MAXRECURSION 32768)"
                                             << "Msg 310|The value 32768 specified for the MAXRECURSION option exceeds the allowed maximum of 32767.";
    QTest::newRow("MAXRECURSION negative") << counting.arg(5) + "SELECT COUNT(*) FROM c OPTION (MAXRECURSION -1)" << "Msg 102|near '-'";
    QTest::newRow("levels, not rows, count") << "WITH c AS (SELECT 1 AS n, 0 AS d UNION ALL SELECT c.n * 2 + p.id - 1, c.d + 1 FROM c JOIN Parent p ON 1 = 1 WHERE c.d < 10) "
                                                "SELECT COUNT(*), MAX(d) FROM c"
                                             << "2047|10";
    QTest::newRow("recursion named by its column list, read by another CTE")
        << "WITH c (x, y) AS (SELECT 1, N'a' UNION ALL SELECT c.x + 1, y FROM c WHERE c.x < 5), d AS (SELECT x * 10 AS z, y FROM c) SELECT SUM(z), MIN(y), COUNT(*) FROM d"
        << "150|a|5";
    QTest::newRow("recursion over a CTE before it") << "WITH lim AS (SELECT 3 AS most), c AS (SELECT 1 AS n UNION ALL SELECT n + 1 FROM c JOIN lim ON n < lim.most) SELECT * FROM c"
                                                    << "1;2;3";

    // Smaller.
    QTest::newRow("procedure name of two words") << "CREATE PROCEDURE my widget AS SELECT 1" << "Msg 102";
    QTest::newRow("catalog view not built") << "SELECT name FROM sys.foreign_keys" << "Msg 102|catalog view sys.foreign_keys";
    QTest::newRow("DBCC not built") << "DBCC CHECKIDENT ('Ident')" << "Msg 102|DBCC CHECKIDENT";
    QTest::newRow("procedure name then a keyword") << "CREATE PROCEDURE my proc AS SELECT 1" << "Msg 156";

    // time, datetime2 and datetimeoffset keep 100 ns, round to their scale as SQL Server does
    // (half up; a time wraps at midnight, a date-time moves to the next day) and a
    // datetimeoffset keeps its offset. Up to three digits a value reads as a QDateTime or QTime.
    const QString x = QStringLiteral("'2024-01-02 03:04:05.5555555'");
    QString eachScale = QStringLiteral("SELECT ");
    for (int n = 0; n <= 7; ++n)
        eachScale += QStringLiteral("%1CAST(%2 AS datetime2(%3))").arg(n ? QStringLiteral(", ") : QString(), x).arg(n);
    QTest::newRow("datetime2 rounds at each scale")
        << eachScale
        << "2024-01-02T03:04:06.000Z|2024-01-02T03:04:05.600Z|2024-01-02T03:04:05.560Z|2024-01-02T03:04:05.556Z|"
           "2024-01-02 03:04:05.5556|2024-01-02 03:04:05.55556|2024-01-02 03:04:05.555556|2024-01-02 03:04:05.5555555";
    QTest::newRow("time rounds at each scale")
        << "SELECT CAST('03:04:05.4444449' AS time(0)), CAST('03:04:05.4444449' AS time(3)), CAST('03:04:05.4444449' AS time(4)), "
           "CAST('03:04:05.4444449' AS time(6)), CAST('03:04:05.4444449' AS time)"
        << "03:04:05.000|03:04:05.444|03:04:05.4444|03:04:05.444445|03:04:05.4444449";
    QTest::newRow("time wraps at midnight") << "SELECT CAST('23:59:59.9999999' AS time(6)), CAST('23:59:59.9999999' AS time(0))"
                                            << "00:00:00.000000|00:00:00.000";
    QTest::newRow("eight fraction digits are refused") << "SELECT CAST('2024-12-31 23:59:59.99999995' AS datetime2(6))" << "Msg 241";
    QTest::newRow("datetime2 carries to the next year") << "SELECT CAST('2024-12-31 23:59:59.9999999' AS datetime2(6))"
                                                        << "2025-01-01 00:00:00.000000";
    QTest::newRow("datetimeoffset rounds and keeps its offset")
        << "SELECT CAST('2024-01-02 03:04:05.5555555 -08:00' AS datetimeoffset(2)), CAST('2024-01-02T03:04:05+14:00' AS datetimeoffset)"
        << "2024-01-02 03:04:05.56 -08:00|2024-01-02 03:04:05.0000000 +14:00";
    QTest::newRow("datetimeoffset beyond 14 hours") << "SELECT CAST('2024-01-02 03:04:05 +14:01' AS datetimeoffset)" << "Msg 241";
    QTest::newRow("datetimeoffset to datetime2 keeps local time")
        << "SELECT CAST(o AS datetime2) FROM Moments WHERE id = 1" << "2024-01-02 10:00:00.1234567";
    QTest::newRow("DATEADD keeps 100 ns and the offset")
        << "SELECT DATEADD(day, 1, d7), DATEADD(millisecond, 1, t7) FROM Moments WHERE id = 1\n"
           "UPDATE Moments SET o = DATEADD(minute, 30, o) WHERE id = 1\nSELECT o FROM Moments WHERE id = 1"
        << "2024-01-03 03:04:05.1234567|03:04:05.1244567;2024-01-02 10:30:00.1234567 +05:30";
    // DATEADD gives its date's own type (t-sql/functions/dateadd-transact-sql, "Return types");
    // a date has no hour and a time no day for it, nor for DATEPART and DATENAME (9810, observed).
    QTest::newRow("DATEADD of a date is a date") << "SELECT DATEADD(month, 1, CAST('2024-01-31' AS date))" << "2024-02-29";
    QTest::newRow("DATEADD of an hour to a date") << "SELECT DATEADD(hour, 1, CAST('2024-01-31' AS date))"
                                                  << "Msg 9810|The datepart hour is not supported by date function dateadd for data type date.";
    QTest::newRow("DATEPART of a time's month") << "SELECT DATEPART(month, t7) FROM Moments" << "Msg 9810";
    QTest::newRow("columns round to their scale")
        << "INSERT Rounded VALUES ('2024-01-02 03:04:05.125', '03:04:05.99995', '2024-01-02 23:59:59.5 +01:00')\nSELECT * FROM Rounded"
        << "2024-01-02T03:04:05.130Z|03:04:06.0000|2024-01-03 00:00:00 +01:00";
    QTest::newRow("100 ns apart stay apart")
        << "SELECT COUNT(DISTINCT d7), COUNT(DISTINCT t7) FROM Moments\nSELECT d7, t7 FROM Moments WHERE id = 2"
        << "3|3;2024-01-02 03:04:05.1234568|03:04:05.1234568";
    QTest::newRow("time(7) compares to 100 ns")
        << "SELECT COUNT(*) FROM Moments WHERE t7 > '03:04:05.1234567' AND t7 < '03:04:05.1234569'" << "1";
    QTest::newRow("datetimeoffset reads with its offset") << "SELECT o FROM Moments ORDER BY id"
                                                          << "2024-01-02 10:00:00.1234567 +05:30;2024-01-02 04:30:00.1234567 +00:00;"
                                                             "2024-01-01 23:00:00.0000000 -05:00";
    // datetimeoffset compares by its instant in UTC: =, DISTINCT, ORDER BY, GROUP BY and keys.
    QTest::newRow("datetimeoffset = by instant") << "SELECT COUNT(*) FROM Moments WHERE o = '2024-01-02T06:30:00.1234567+02:00'" << "2";
    QTest::newRow("datetimeoffset < by instant") << "SELECT id FROM Moments WHERE o < '2024-01-02 04:30:00.1234567 +00:00'" << "3";
    QTest::newRow("datetimeoffset DISTINCT by instant") << "SELECT COUNT(*) FROM (SELECT DISTINCT o FROM Moments) d" << "2";
    QTest::newRow("datetimeoffset ORDER BY instant") << "SELECT id FROM Moments ORDER BY o, id" << "3;1;2";
    QTest::newRow("datetimeoffset GROUP BY instant") << "SELECT COUNT(*) FROM Moments GROUP BY o ORDER BY COUNT(*)" << "1;2";
    QTest::newRow("CAST to datetimeoffset compares by instant")
        << "SELECT CASE WHEN CAST('2024-01-02 10:00 +05:30' AS datetimeoffset) = CAST('2024-01-02 04:30 +00:00' AS datetimeoffset) "
           "THEN 1 ELSE 0 END"
        << "1";
    QTest::newRow("datetimeoffset primary key refuses the same instant")
        << "INSERT Instants VALUES ('2024-01-02 04:30:00 +00:00', NULL)" << "Msg 2627|PK_Instants";
    QTest::newRow("datetimeoffset unique key refuses the same instant")
        << "INSERT Instants VALUES ('2024-01-02 04:31:00 +00:00', '2024-01-01 23:00:00 -05:30')" << "Msg 2627";
    QTest::newRow("datetimeoffset key takes another instant")
        << "INSERT Instants VALUES ('2024-01-02 10:00:00.0000001 +05:30', NULL)\nSELECT COUNT(*) FROM Instants" << "2";
    // ORDER BY ... OFFSET ... FETCH (t-sql/queries/select-order-by-clause-transact-sql): rows
    // skipped, then at most so many; an offset below zero, a FETCH of no rows and TOP beside
    // OFFSET are errors, as is a TOP below zero (t-sql/queries/top-transact-sql), where SQLite's
    // LIMIT would take a negative count as no limit. Numbers observed.
    QTest::newRow("OFFSET and FETCH") << "SELECT id FROM Moments ORDER BY id DESC OFFSET 1 ROWS FETCH NEXT 5 ROWS ONLY" << "2;1";
    QTest::newRow("OFFSET and FETCH of variables")
        << "DECLARE @o int = 1, @f int = 1 SELECT id FROM Moments ORDER BY id OFFSET @o ROW FETCH FIRST @f ROW ONLY" << "2";
    QTest::newRow("OFFSET alone") << "SELECT id FROM Moments ORDER BY id OFFSET 2 ROWS" << "3";
    QTest::newRow("OFFSET below zero") << "DECLARE @o int = -1 SELECT id FROM Moments ORDER BY id OFFSET @o ROWS" << "Msg 10742";
    QTest::newRow("FETCH of no rows") << "SELECT id FROM Moments ORDER BY id OFFSET 0 ROWS FETCH NEXT 0 ROWS ONLY" << "Msg 10744";
    QTest::newRow("TOP beside OFFSET") << "SELECT TOP 1 id FROM Moments ORDER BY id OFFSET 0 ROWS" << "Msg 10741";
    QTest::newRow("TOP below zero") << "DECLARE @n int = -1 SELECT TOP (@n) id FROM Moments" << "Msg 1014";
    // SUM of int over a window is int and overflows as such (t-sql/functions/sum-transact-sql);
    // a frame may end at the current row.
    QTest::newRow("SUM OVER a frame") << "SELECT SUM(id) OVER (ORDER BY id ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW) FROM Moments ORDER BY id"
                                      << "1;3;6";
    QTest::newRow("SUM OVER overflows int") << "SELECT SUM(i) OVER () FROM Nums" << "Msg 8115";
    // IIF is a CASE (t-sql/functions/logical-functions-iif-transact-sql): its type is the one of
    // higher precedence of its two values, a NULL condition takes the second value, and it
    // takes three arguments (174, observed).
    // A SELECT assigning a variable from its own value over one row takes it.
    QTest::newRow("variable assigned from itself over one row")
        << "DECLARE @s nvarchar(100) = N'a' SELECT @s = @s + w FROM Words WHERE w = N'zoo' SELECT @s" << "azoo";
    QTest::newRow("IIF") << "SELECT IIF(1 = 2, 'y', 'n'), IIF(NULL = 1, 'y', 'n')" << "n|n";
    QTest::newRow("IIF type of higher precedence") << "SELECT IIF(1 < 2, '5', 1) + 1, IIF(1 = 1, 1.50, 2)" << "6|1.50";
    QTest::newRow("IIF nested, over a column") << "SELECT IIF(i > 1, IIF(b > 5, 'big', 'small'), 'one') FROM Nums ORDER BY i"
                                               << "one;big";
    QTest::newRow("IIF of two arguments") << "SELECT IIF(1 = 2, 'y')" << "Msg 174";
    QTest::newRow("IIF of a value for a condition") << "SELECT IIF(1, 'a', 'b')" << "Msg 4145";
    // A comparison against ALL, SOME or ANY (query): TRUE when it holds for every row, for
    // some row (t-sql/language-elements/all-transact-sql and some-any-transact-sql, their
    // examples of 2 and 3); ALL of no rows is TRUE, ANY of none FALSE.
    const QString twoThree = QStringLiteral("(SELECT 2 UNION ALL SELECT 3)");
    QTest::newRow("ALL, SOME and ANY")
        << "SELECT CASE WHEN 2 <= ALL " + twoThree + " THEN 'T' ELSE 'F' END, CASE WHEN 2 = ALL " + twoThree
               + " THEN 'T' ELSE 'F' END, CASE WHEN 3 = SOME " + twoThree + " THEN 'T' ELSE 'F' END, CASE WHEN 3 < ANY "
               + twoThree + " THEN 'T' ELSE 'F' END"
        << "T|F|T|F";
    QTest::newRow("ALL and ANY of no rows")
        << "SELECT CASE WHEN 1 > ALL (SELECT i FROM Nums WHERE i < 0) THEN 'T' ELSE 'F' END, "
           "CASE WHEN 1 > ANY (SELECT i FROM Nums WHERE i < 0) THEN 'T' ELSE 'F' END"
        << "T|F";
    QTest::newRow("ALL of a correlated query, <> ALL")
        << "SELECT n.i FROM Nums n WHERE n.b >= ALL (SELECT m.b FROM Nums m WHERE m.i <= n.i) AND n.i <> ALL (SELECT 5) ORDER BY n.i"
        << "1;2147483647";
    // The value meets the query's column as = would (data-type-precedence-transact-sql): the
    // string is read as an int.
    QTest::newRow("ALL of another type") << "SELECT 1 WHERE 'a' > ALL (SELECT i FROM Nums)" << "Msg 245|the varchar value 'a'";
    QTest::newRow("ANY of a string column") << "SELECT 1 WHERE 30 < ANY (SELECT '4')" << "";
    // What this server does not build is refused with an error naming it (the README's list).
    const QString refused = QStringLiteral("Msg 102|The local server does not support ");
    QTest::newRow("temporary table") << "CREATE TABLE #t (a int)" << refused + "temporary tables.";
    QTest::newRow("ODBC {fn}") << "SELECT {fn UCASE('a')}" << refused + "ODBC escape sequences ({fn ...}).";
    QTest::newRow("NEXT VALUE FOR") << "SELECT NEXT VALUE FOR dbo.Seq" << refused + "sequences (NEXT VALUE FOR).";
    // The walk over tokens wrote [len]('abc') + '1' as SQLite's own untyped length, joined as text: 31.
    QTest::newRow("function named in brackets") << "SELECT [len]('abc') + '1'" << refused + "a function named in brackets or quotes ([len]).";
    QTest::newRow("SELECT INTO") << "SELECT i INTO Copy FROM Nums" << refused + "SELECT ... INTO.";
    QTest::newRow("APPLY") << "SELECT n.i FROM Nums n CROSS APPLY (SELECT n.b) x" << refused + "APPLY.";
    QTest::newRow("MERGE") << "MERGE INTO Parent AS p USING ChildB AS c ON p.id = c.pid WHEN MATCHED THEN DELETE;"
                           << "Msg 102|near 'MERGE'|does not support MERGE.";
    QTest::newRow("cursor declared") << "DECLARE c CURSOR FOR SELECT i FROM Nums" << "Msg 102|near 'CURSOR'|does not support cursors.";
    QTest::newRow("cursor declared with options") << "DECLARE c INSENSITIVE SCROLL CURSOR FOR SELECT i FROM Nums" << refused + "cursors.";
    QTest::newRow("cursor variable") << "DECLARE @c CURSOR" << refused + "cursors.";
    QTest::newRow("cursor opened") << "SELECT 1\nOPEN c" << "Msg 102|near 'OPEN'|does not support cursors.";
    QTest::newRow("cursor fetched") << "FETCH NEXT FROM c INTO @x" << refused + "cursors.";
    QTest::newRow("cursor closed") << "CLOSE c" << refused + "cursors.";
    QTest::newRow("cursor deallocated") << "DEALLOCATE c" << refused + "cursors.";
    QTest::newRow("table variable declared") << "DECLARE @t TABLE (a int)" << "Msg 102|near 'TABLE'|does not support table variables.";
    QTest::newRow("table variable read") << "SELECT a FROM @t" << "Msg 102|near '@t'|does not support table variables.";
    QTest::newRow("table variable filled") << "INSERT INTO @t VALUES (1)" << refused + "table variables.";
    QTest::newRow("table variable changed") << "UPDATE @t SET a = 1" << refused + "table variables.";
    QTest::newRow("table variable joined") << "DELETE n FROM Nums n JOIN @t t ON t.a = n.i" << refused + "table variables.";
    QTest::newRow("computed column") << "CREATE TABLE Calc (a int, b AS a + 1)" << refused + "computed columns.";
    QTest::newRow("user-defined type") << "CREATE TYPE dbo.Phone FROM varchar(20)" << "Msg 102|near 'TYPE'|does not support user-defined types.";
    QTest::newRow("user-defined type dropped") << "DROP TYPE dbo.Phone" << refused + "user-defined types.";
    QTest::newRow("user-defined type added") << "EXEC sp_addtype 'Phone', 'varchar(20)'" << refused + "user-defined types.";
    QTest::newRow("filtered index") << "CREATE INDEX IX_Nums_b ON Nums (b) WHERE b IS NOT NULL" << refused + "filtered indexes.";
    QTest::newRow("sp_executesql with parameters") << "EXEC sp_executesql N'SELECT @a', N'@a int', @a = 1"
                                                   << refused + "sp_executesql with parameters.";
    QTest::newRow("DBCC") << "DBCC CHECKIDENT ('Ident')" << refused + "DBCC CHECKIDENT.";
    QTest::newRow("variable assigned from itself over rows")
        << "DECLARE @s nvarchar(100) = N'' SELECT @s = @s + w FROM Words"
        << refused + "a SELECT that assigns a variable from its own value over more than one row.";
    QTest::newRow("TRY_CAST") << "SELECT TRY_CAST('x' AS int)" << refused + "the function TRY_CAST.";
    QTest::newRow("TRY_CONVERT") << "SELECT TRY_CONVERT(int, 'x')" << refused + "the function TRY_CONVERT.";
    QTest::newRow("catalog view") << "SELECT name FROM sys.default_constraints" << refused + "the catalog view sys.default_constraints.";
    QTest::newRow("INFORMATION_SCHEMA view") << "SELECT * FROM INFORMATION_SCHEMA.REFERENTIAL_CONSTRAINTS"
                                             << refused + "the catalog view INFORMATION_SCHEMA.REFERENTIAL_CONSTRAINTS.";
}

void TestLocalServerAnswers::answers()
{
    QFETCH(QString, sql);
    QFETCH(QString, answer);
    auto s = session();
    QVERIFY(s);
    SqlError err;
    QStringList got;
    int ignored = 0;
    rows(s.get(), QStringLiteral("BEGIN TRANSACTION"), &ignored);
    // Batches apart ("\nGO\n"), for a statement that changes a table the next one reads.
    for (const QString &batch : sql.split(QStringLiteral("\nGO\n"))) {
        auto b = s->execute(batch, {}, &err);
        if (b) {
            appendRows(b.get(), &got, &err);
        }
        if (err.isError())
            break;
    }
    rows(s.get(), QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK"), &ignored);
    if (answer.startsWith(QLatin1String("Msg "))) {
        const QStringList expected = answer.mid(4).split(u'|');
        QVERIFY2(err.isError(), qPrintable(got.join(u';')));
        QCOMPARE(err.number, expected.first().toInt());
        for (const QString &text : expected.mid(1))
            QVERIFY2(err.message.contains(text), qPrintable(err.message));
        return;
    }
    QVERIFY2(!err.isError(), qPrintable(QStringLiteral("%1 %2").arg(err.number).arg(err.message)));
    QCOMPARE(got.join(u';'), answer);
}

void TestLocalServerAnswers::sortOrder()
{
    // Mixed case, accents, blank ends and punctuation sort as SQL Server's default collation
    // sorts them; and the comparison is a total order over a mixed list (the ASCII fast path
    // agrees with the collator).
    auto s = session();
    QVERIFY(s);
    QStringList expected;
    for (const char *w : {"a", "A b", "ab", "Ab ", "äb", "ÄB", "abc", "b1", "B10", "b2", "c"})
        expected << QString::fromUtf8(w);
    QStringList words = expected;
    std::reverse(words.begin(), words.end());
    QStringList values;
    for (const QString &w : words)
        values << QStringLiteral("(N'%1')").arg(w);
    int err = 0;
    rows(s.get(), QStringLiteral("CREATE TABLE Sorted (w nvarchar(10) NOT NULL)\nINSERT Sorted VALUES ") + values.join(u','), &err);
    QCOMPARE(err, 0);
    const QStringList got = rows(s.get(), QStringLiteral("SELECT w FROM Sorted ORDER BY w"), &err);
    QCOMPARE(err, 0);
    // Case-only twins (ab / Ab, äb / ÄB) may come either way round.
    QCOMPARE(got.size(), expected.size());
    for (int i = 0; i < got.size(); ++i)
        QVERIFY2(got.at(i).trimmed().compare(expected.at(i).trimmed(), Qt::CaseInsensitive) == 0, qPrintable(got.join(u',')));

    // A random mixed list: every pair agrees with the order SQL sorts it in.
    QStringList pool;
    const QString chars = QStringLiteral("aAbBzZ09 -_éÉ.öoesSßœ");
    QRandomGenerator rng(7);
    for (int i = 0; i < 150; ++i) {
        QString w;
        const int n = 1 + int(rng.bounded(5));
        for (int k = 0; k < n; ++k)
            w += chars.at(int(rng.bounded(chars.size())));
        pool << w;
    }
    values.clear();
    for (const QString &w : pool)
        values << QStringLiteral("(N'%1')").arg(w);
    rows(s.get(), QStringLiteral("CREATE TABLE Pool (w nvarchar(10) NOT NULL)\nINSERT Pool VALUES ") + values.join(u','), &err);
    QCOMPARE(err, 0);
    const QStringList cross = rows(s.get(), QStringLiteral("SELECT COUNT(*) FROM Pool a, Pool b, Pool c WHERE a.w < b.w AND b.w < c.w AND NOT a.w < c.w"), &err);
    QCOMPARE(cross, QStringList{"0"});
    const QStringList sym = rows(s.get(), QStringLiteral("SELECT COUNT(*) FROM Pool a, Pool b WHERE (a.w < b.w AND b.w < a.w) OR (a.w = b.w AND a.w < b.w)"), &err);
    QCOMPARE(sym, QStringList{"0"});
    rows(s.get(), QStringLiteral("DROP TABLE Sorted\nDROP TABLE Pool"), &err);
}

void TestLocalServerAnswers::deepNesting_data()
{
    // What nests around "1", how deep it still runs, and what it gives there.
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("close");
    QTest::addColumn<int>("runs");
    QTest::addColumn<QString>("value");
    QTest::newRow("parentheses") << "(" << ")" << 128 << "1";
    QTest::newRow("unary minus") << "- " << "" << 128 << "1";
    QTest::newRow("unary plus") << "+ " << "" << 128 << "1";
    QTest::newRow("ABS") << "ABS(" << ")" << 10 << "1";
    QTest::newRow("minus and parenthesis") << "-(" << ")" << 64 << "1";
    QTest::newRow("sums in brackets") << "(1 + " << ")" << 128 << "129";
    QTest::newRow("exact sums in brackets") << "(0.5 + " << ")" << 128 << "65.0";
}

void TestLocalServerAnswers::deepNesting()
{
    // 100,000 levels end in error 191, and the server goes on answering. (How long the
    // refusal takes is a figure of bench_localserver, deep_nesting_100000_*_ms.)
    QFETCH(QString, open);
    QFETCH(QString, close);
    QFETCH(int, runs);
    QFETCH(QString, value);
    auto s = session();
    QVERIFY(s);
    const int n = 100000;
    const QString sql = QStringLiteral("SELECT ") + open.repeated(n) + QStringLiteral("1") + close.repeated(n);
    int err = 0;
    rows(s.get(), sql, &err);
    QCOMPARE(err, 191);
    // Shallower nesting still runs.
    const QString shallow = QStringLiteral("SELECT ") + open.repeated(runs) + QStringLiteral("1") + close.repeated(runs);
    QCOMPARE(rows(s.get(), shallow, &err), QStringList{value});
    QCOMPARE(err, 0);
}

void TestLocalServerAnswers::otherDatabasesAfterADetach()
{
    // A connection reads other databases by their three-part names. One let go of in the
    // middle leaves the others readable, and a database reached after it gets a name of its own.
    SqlError err;
    QVERIFY2(Instances::runScript(kServer, QString(),
                                  QStringLiteral("CREATE DATABASE AliasA\nGO\nCREATE DATABASE AliasB\nGO\nCREATE DATABASE AliasC\nGO\n"
                                                 "USE AliasA\nCREATE TABLE t (x int)\nINSERT t VALUES (1)\nGO\n"
                                                 "USE AliasB\nCREATE TABLE t (x int)\nINSERT t VALUES (2)\nGO\n"
                                                 "USE AliasC\nCREATE TABLE t (x int)\nINSERT t VALUES (3)\n"),
                                  &err),
             qPrintable(err.message));
    auto s = session();
    QVERIFY(s);
    int e = 0;
    QCOMPARE(rows(s.get(), QStringLiteral("SELECT x FROM AliasA.dbo.t SELECT x FROM AliasB.dbo.t"), &e), (QStringList{"1", "2"}));
    QCOMPARE(e, 0);
    rows(s.get(), QStringLiteral("DROP DATABASE AliasA"), &e);
    QCOMPARE(e, 0);
    QCOMPARE(rows(s.get(), QStringLiteral("SELECT x FROM AliasC.dbo.t SELECT x FROM AliasB.dbo.t"), &e), (QStringList{"3", "2"}));
    QCOMPARE(e, 0);

    // More databases than SQLite holds at once, read one after another and then again.
    QString create, read;
    QStringList expected;
    for (int k = 1; k <= 12; ++k) {
        create += QStringLiteral("CREATE DATABASE Many%1\nGO\n").arg(k);
        read += QStringLiteral("SELECT COUNT(*) FROM Many%1.dbo.sysobjects WHERE xtype = 'U'\n").arg(k);
        expected << QStringLiteral("0");
    }
    QVERIFY2(Instances::runScript(kServer, QString(), create, &err), qPrintable(err.message));
    QCOMPARE(rows(s.get(), read + read, &e), expected + expected);
    QCOMPARE(e, 0);
}

QTEST_GUILESS_MAIN(TestLocalServerAnswers)
#include "tst_localserver_answers.moc"
