// Operands whose type their own form does not tell, typed on the local server as SQL Server
// documents them: the system variables (@@ROWCOUNT...), the functions this server answers, the
// columns of the system tables and catalog views, and the columns of derived tables and common
// table expressions. A string they meet is converted to their type, arithmetic takes the type
// the precedence rules give, and a CAST to text writes the value as its own type writes it.
//
// Where the answers come from (learn.microsoft.com/sql/...):
//   [rowcount]   t-sql/functions/rowcount-transact-sql: "Return types: int"
//   [datefirst]  t-sql/functions/datefirst-transact-sql: tinyint; 7 under us_english
//   [spid]       t-sql/functions/spid-transact-sql: smallint
//   [identity]   t-sql/functions/identity-transact-sql and scope-identity-transact-sql: numeric(38,0)
//   [version]    t-sql/functions/version-transact-sql: nvarchar
//   [isnumeric]  t-sql/functions/isnumeric-transact-sql: int
//   [datename]   t-sql/functions/datename-transact-sql: nvarchar
//   [sqrt]       t-sql/functions/sqrt-transact-sql: float
//   [precedence] t-sql/data-types/data-type-precedence-transact-sql: the string takes the other
//                operand's type; 245 when it does not convert
//   [precision]  t-sql/data-types/precision-scale-and-length-transact-sql: e1 / e2 has scale
//                max(6, s1 + p2 + 1) and precision p1 - s1 + s2 + scale, cut to 38 keeping a
//                scale of at least 6
//   [syscolumns] relational-databases/system-compatibility-views/sys-syscolumns-transact-sql:
//                number smallint, 0 for a column of a table
//   [columns]    relational-databases/system-catalog-views/sys-columns-transact-sql:
//                is_rowguidcol bit
//   [iscolumns]  relational-databases/system-information-schema-views/columns-transact-sql:
//                ORDINAL_POSITION int, NUMERIC_PRECISION tinyint (10 for an int)
//   [cast]       t-sql/functions/cast-and-convert-transact-sql: a datetime written as text
//                with style 0, "mon dd yyyy hh:miAM"
//   [bitwise]    t-sql/language-elements/bitwise-operators-transact-sql and bitwise-and-transact-sql:
//                & | ^ take the integer types, bit, and one binary or varbinary value; the
//                smaller integer type is converted to the larger; others are error 402; the
//                operand table: binary and varbinary meet int, smallint and tinyint only (not
//                bit, not another binary value), the result of the integer operand's type
//   [sysstat]    the published sample install scripts guard their DROPs with sysstat & 0xf
//                = 2 (views), 3 (user tables), 4 (procedures) in sysobjects
//   [collation]  t-sql/statements/collation-precedence-transact-sql: an explicit COLLATE on
//                either side decides over a column's (implicit) and a literal's or variable's
//                (coercible-default) collation; two different explicit ones are an error:
//                449 "Collation conflict caused by collate clauses with different collation"
//                (support.microsoft.com, "How to troubleshoot collation conflict errors")
//   [datalength] t-sql/functions/datalength-transact-sql: the bytes of the value, one a character
//                for varchar, two for nvarchar
//   [upper]      t-sql/functions/upper-transact-sql (LEFT, LTRIM, SUBSTRING... alike): varchar or
//                nvarchar, as the text given; isnull-transact-sql: the type of check_expression;
//                case-transact-sql: the result type of highest precedence; + of two varchar values
//                is varchar (string-concatenation-transact-sql)
//   [update]     t-sql/queries/update-transact-sql and delete-transact-sql: the FROM clause's
//                tables, joined or beside the target, are in reach of SET, ON and WHERE, their
//                columns of their own types
//   [guid]       t-sql/data-types/uniqueidentifier-transact-sql and data-type-precedence: a
//                string compared with a uniqueidentifier is converted to one (8169 when it is
//                none), whatever the case of its digits; a number or a date is not (206);
//                the order is SQL Server's, the last six bytes first (dotnet .../comparing-
//                guid-and-uniqueidentifier-values)
//   [xml]        t-sql/xml/xml-transact-sql and error 305: "The XML data type cannot be compared
//                or sorted, except when using the IS NULL operator."
//   [int]        t-sql/data-types/int-bigint-smallint-and-tinyint-transact-sql: an int holds
//                -2,147,483,648 to 2,147,483,647; beyond it, error 8115
//   [serverproperty] t-sql/functions/serverproperty-transact-sql: sql_variant, which SQL Server
//                compares by the base type of its value; this server does not type it, and
//                refuses the comparison by name (error 102) rather than guess
//   [coalesce]   t-sql/language-elements/coalesce-transact-sql: "Returns the data type of expression
//                with the highest data type precedence"; isnull-transact-sql: the type of
//                check_expression; nullif-transact-sql: compares as = does
//   [union]      t-sql/language-elements/set-operators-union-transact-sql: "the data type of the
//                column is determined by the rules of data type precedence"; the other members'
//                values are converted to it (245 when one does not convert)
//   [quantified] t-sql/language-elements/all-transact-sql and some-any-transact-sql: ALL is true
//                when the comparison holds for every value (and for none), ANY/SOME when it holds
//                for one; a NULL among the values leaves the answer unknown where no value
//                decides it; the query gives one column (116)
//   [variant]    t-sql/data-types/sql-variant-transact-sql: a sql_variant is compared and sorted
//                by the family of its base type first (datetime above float above the exact
//                numbers above the character types...), and "must first be cast to its base data
//                type value before participating in operations such as addition and subtraction"
//                (8117, as for SUM); this server keeps no base type, so it refuses comparing,
//                sorting, MIN and MAX by name (error 102); a CAST and IS NULL work

#include "platform/localserver/LocalServer.h"
#include "LocalServerRows.h"
#include "TestSupport.h"

#include <QtTest>

using namespace localserver;

namespace {

const QString kServer = QStringLiteral("(localdb)\\Operands");

const char *kFixture = R"SQL(
CREATE DATABASE Stock
GO
USE Stock
GO
CREATE TABLE dbo.Items (Id int NOT NULL PRIMARY KEY, Qty int NULL, Name varchar(20) NULL)
GO
INSERT INTO dbo.Items VALUES (1, 10, 'bolt'), (2, 5, 'nut'), (3, 7, 'washer')
CREATE TABLE dbo.Seq (Id int IDENTITY(1,1) NOT NULL, v int NULL)
GO
CREATE TABLE dbo.Codes (Id int NOT NULL PRIMARY KEY, Code varchar(10) NULL)
GO
INSERT INTO dbo.Codes VALUES (1, '3'), (2, '10'), (3, '12')
CREATE TABLE dbo.Tags (Id int NOT NULL, G uniqueidentifier NULL, X xml NULL, V sql_variant NULL)
GO
INSERT INTO dbo.Tags VALUES (1, '6F9619FF-8B86-D011-B42D-00C04FC964FF', '<a/>', 'abc'), (2, '01000000-0000-0000-0000-000000000000', NULL, 5)
GO
CREATE VIEW dbo.ItemNames AS SELECT Id, Name FROM dbo.Items
GO
CREATE PROCEDURE dbo.ItemCount AS SELECT COUNT(*) FROM dbo.Items
GO
CREATE TABLE dbo.[Item Notes] (Id int NOT NULL)
GO
)SQL";

} // namespace

class TestLocalServerOperandTypes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void answers_data();
    void answers();
};

void TestLocalServerOperandTypes::initTestCase()
{
    qvntest::resetTestHome();
    SqlError err;
    QVERIFY2(Instances::create(QStringLiteral("Operands"), VersionProfile::Current, &err), qPrintable(err.message));
    QVERIFY2(Instances::runScript(kServer, QString(), QString::fromUtf8(kFixture), &err),
             qPrintable(QStringLiteral("%1 line %2: %3").arg(err.number).arg(err.line).arg(err.message)));
}

void TestLocalServerOperandTypes::answers_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");  // the rows, joined by ';'
    QTest::addColumn<int>("error");
    const QString touch = QStringLiteral("UPDATE dbo.Items SET Qty = Qty\n");  // three rows

    // System variables.
    // [rowcount], [precedence]: '3' is read as an int.
    QTest::newRow("@@ROWCOUNT = text") << touch + "SELECT CASE WHEN @@ROWCOUNT = '3' THEN 'yes' ELSE 'no' END" << "yes" << 0;
    QTest::newRow("@@ROWCOUNT + text") << touch + "SELECT @@ROWCOUNT + '1'" << "4" << 0;
    QTest::newRow("@@ROWCOUNT + word") << touch + "SELECT @@ROWCOUNT + 'abc'" << "" << 245;
    QTest::newRow("CAST(@@ROWCOUNT AS decimal)") << touch + "SELECT CAST(@@ROWCOUNT AS decimal(5,2))" << "3.00" << 0;
    // [datefirst], [precedence].
    QTest::newRow("@@DATEFIRST + text") << "SELECT @@DATEFIRST + '1'" << "8" << 0;
    // [spid], [precedence]: a session's id is above 0, and '0' is read as a smallint.
    QTest::newRow("@@SPID > text") << "SELECT CASE WHEN @@SPID > '0' THEN 'yes' ELSE 'no' END" << "yes" << 0;
    // [identity], [precision]: numeric(38,0) / int is decimal(38,6).
    const QString five = QStringLiteral("SET IDENTITY_INSERT dbo.Seq ON\nINSERT INTO dbo.Seq (Id, v) VALUES (5, 1)\n"
                                        "SET IDENTITY_INSERT dbo.Seq OFF\nDELETE FROM dbo.Seq\n");
    QTest::newRow("@@IDENTITY / int") << five + "SELECT @@IDENTITY / 2" << "2.500000" << 0;
    QTest::newRow("SCOPE_IDENTITY() / int") << five + "SELECT SCOPE_IDENTITY() / 2" << "2.500000" << 0;
    // [version], [precedence]: nvarchar + int reads the text as an int, which it is not.
    QTest::newRow("@@VERSION + int") << "SELECT @@VERSION + 1" << "" << 245;

    // Functions.
    // [isnumeric], [precedence].
    QTest::newRow("ISNUMERIC() = text") << "SELECT CASE WHEN ISNUMERIC('12') = '1' THEN 'yes' ELSE 'no' END" << "yes" << 0;
    // [datename], [precedence]: 'January' is no int.
    QTest::newRow("DATENAME() + int") << "SELECT DATENAME(month, '20240105') + 1" << "" << 245;
    // [sqrt], [precedence]: float + varchar is float.
    QTest::newRow("SQRT() + text") << "SELECT SQRT(16) + '1'" << "5" << 0;
    // [serverproperty]: refused, not compared untyped.
    QTest::newRow("SERVERPROPERTY() = text") << "SELECT CASE WHEN SERVERPROPERTY('EngineEdition') = '3' THEN 1 ELSE 0 END" << ""
                                             << 102;

    // A string as the first operand of arithmetic, converted to the number's type at its own
    // node: the operation is then the number type's own, checked against its range
    // ([precedence], [int]).
    QTest::newRow("text + int overflows int") << "SELECT '2147483647' + 1" << "" << 8115;
    QTest::newRow("varchar variable * int overflows int") << "DECLARE @s varchar(10) = '2000000000'\nSELECT @s * 2" << "" << 8115;
    QTest::newRow("varchar column * int overflows int") << "SELECT Code * 2147483647 FROM dbo.Codes WHERE Id = 1" << "" << 8115;

    // Columns of system tables and catalog views.
    // [syscolumns], [precedence]: '0' is read as a smallint.
    QTest::newRow("syscolumns.number = text")
        << "SELECT name FROM syscolumns WHERE id = OBJECT_ID('dbo.Items') AND number = '0' ORDER BY colid" << "Id;Qty;Name" << 0;
    // [columns], [precedence]: '0' is read as a bit; 'x' is none.
    QTest::newRow("sys.columns bit = text")
        << "SELECT COUNT(*) FROM sys.columns WHERE object_id = OBJECT_ID('dbo.Items') AND is_rowguidcol = '0'" << "3" << 0;
    QTest::newRow("sys.columns bit = word")
        << "SELECT COUNT(*) FROM sys.columns WHERE object_id = OBJECT_ID('dbo.Items') AND is_rowguidcol = 'x'" << "" << 245;
    // [iscolumns], [precedence].
    QTest::newRow("INFORMATION_SCHEMA number = text")
        << "SELECT COLUMN_NAME FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'Items' AND NUMERIC_PRECISION = '10' "
           "ORDER BY ORDINAL_POSITION"
        << "Id;Qty" << 0;
    QTest::newRow("INFORMATION_SCHEMA number + text")
        << "SELECT ORDINAL_POSITION + '1' FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'Items' AND COLUMN_NAME = 'Qty'" << "3"
        << 0;

    // Columns of derived tables and common table expressions.
    // [cast]: the datetime a variable gives is written as a datetime.
    const QString day = QStringLiteral("DECLARE @d datetime = '20240105 13:45'\n");
    QTest::newRow("CTE column CAST to text") << day + "; WITH c AS (SELECT @d AS d) SELECT CAST(d AS varchar(30)) FROM c"
                                             << "Jan  5 2024  1:45PM" << 0;
    QTest::newRow("derived column CAST to text") << day + "SELECT CAST(x.d AS varchar(30)) FROM (SELECT @d AS d) x"
                                                 << "Jan  5 2024  1:45PM" << 0;
    // [cast]: a datetime that a call gives is written as a datetime too (DATEADD returns the
    // type of its date, ISNULL the type of its first argument).
    QTest::newRow("DATEADD() CONVERT to text") << "SELECT CONVERT(varchar(30), DATEADD(day, 1, CAST('20240105' AS datetime)))"
                                               << "Jan  6 2024 12:00AM" << 0;
    QTest::newRow("ISNULL(datetime) CAST to text") << day + "SELECT CAST(ISNULL(@d, GETDATE()) AS varchar(30))" << "Jan  5 2024  1:45PM" << 0;
    // [rowcount], [precedence]: the column keeps the int type of its expression.
    QTest::newRow("CTE column of @@ROWCOUNT + text") << touch + "; WITH c AS (SELECT @@ROWCOUNT AS n) SELECT n + '1' FROM c" << "4"
                                                     << 0;

    // Bytes of a value whose type the whole expression gives: [datalength], [upper]. Name is a
    // varchar(20); 'bolt' is four bytes.
    QTest::newRow("DATALENGTH of UPPER(varchar)") << "SELECT DATALENGTH(UPPER(Name)) FROM dbo.Items WHERE Id = 1" << "4" << 0;
    QTest::newRow("DATALENGTH of LTRIM(nvarchar)") << "SELECT DATALENGTH(LTRIM(N' ab'))" << "4" << 0;
    QTest::newRow("DATALENGTH of ISNULL(varchar, '')") << "SELECT DATALENGTH(ISNULL(Name, '')) FROM dbo.Items WHERE Id = 1" << "4" << 0;
    QTest::newRow("DATALENGTH of varchar + varchar") << "SELECT DATALENGTH(Name + 's') FROM dbo.Items WHERE Id = 1" << "5" << 0;
    QTest::newRow("DATALENGTH of a CASE of varchar")
        << "SELECT DATALENGTH(CASE WHEN Id = 1 THEN Name ELSE 'x' END) FROM dbo.Items WHERE Id = 1" << "4" << 0;
    QTest::newRow("DATALENGTH of REPLACE with an nvarchar")
        << "SELECT DATALENGTH(REPLACE(Name, 'b', N'B')) FROM dbo.Items WHERE Id = 1" << "8" << 0;

    // Bitwise results: [bitwise], [precedence].
    QTest::newRow("& result compared with text") << "SELECT Id FROM dbo.Items WHERE Qty & 4 = '4' ORDER BY Id" << "2;3" << 0;
    QTest::newRow("| result + text") << "SELECT (Qty | 1) + '1' FROM dbo.Items WHERE Id = 2" << "6" << 0;
    QTest::newRow("& of tinyint and bit CAST to decimal")
        << "SELECT CAST(CAST(7 AS tinyint) & CAST(1 AS bit) AS decimal(4,2))" << "1.00" << 0;
    QTest::newRow("| with a string") << "SELECT '3' | 4" << "" << 402;
    QTest::newRow("& with a decimal") << "SELECT Qty & 1.5 FROM dbo.Items" << "" << 402;
    // SQLite would read the bytes as 0: 0x0F & 3 was 0 (SQL Server: 3); see also [bitwise] below.
    QTest::newRow("& with a binary value") << "SELECT 0x0F & 3" << "3" << 0;

    // uniqueidentifier values: [guid].
    const QString guids = QStringLiteral("DECLARE @a uniqueidentifier = '00000000-0000-0000-0000-000000000001', "
                                         "@b uniqueidentifier = '01000000-0000-0000-0000-000000000000'\n");
    QTest::newRow("uniqueidentifier variables in SQL Server's order")
        << guids + "SELECT CASE WHEN @a > @b THEN 'yes' ELSE 'no' END" << "yes" << 0;
    QTest::newRow("CAST to uniqueidentifier in SQL Server's order")
        << "SELECT CASE WHEN CAST('00000000-0000-0000-0000-000000000001' AS uniqueidentifier) > "
           "CAST('01000000-0000-0000-0000-000000000000' AS uniqueidentifier) THEN 'yes' ELSE 'no' END"
        << "yes" << 0;
    QTest::newRow("uniqueidentifier column = text in lower case")
        << "SELECT Id FROM dbo.Tags WHERE G = '6f9619ff-8b86-d011-b42d-00c04fc964ff'" << "1" << 0;
    QTest::newRow("uniqueidentifier column > text") << "SELECT Id FROM dbo.Tags WHERE G > '00000000-0000-0000-0000-000000000001'" << "1" << 0;
    QTest::newRow("uniqueidentifier column = text that is none") << "SELECT Id FROM dbo.Tags WHERE G = 'zzz'" << "" << 8169;
    QTest::newRow("uniqueidentifier column = int") << "SELECT Id FROM dbo.Tags WHERE G = 5" << "" << 206;
    // NEWID() returns a uniqueidentifier (t-sql/functions/newid-transact-sql); it was typed as text.
    QTest::newRow("NEWID() = text that is none") << "SELECT 1 WHERE NEWID() = 'x'" << "" << 8169;

    // xml values: [xml].
    QTest::newRow("xml column = text") << "SELECT Id FROM dbo.Tags WHERE X = '<a/>'" << "" << 305;
    QTest::newRow("xml variable = text") << "DECLARE @x xml = '<a/>'\nSELECT CASE WHEN @x = '<a/>' THEN 1 ELSE 0 END" << "" << 305;
    QTest::newRow("ORDER BY xml") << "SELECT Id FROM dbo.Tags ORDER BY X" << "" << 305;
    QTest::newRow("xml IS NULL") << "SELECT Id FROM dbo.Tags WHERE X IS NULL" << "2" << 0;

    // Bitwise operators with a binary operand: [bitwise]. Refused as "a binary value in a
    // bitwise operation" (error 102), ^ not at all.
    QTest::newRow("int & binary") << "SELECT 5 & 0xf" << "5" << 0;
    QTest::newRow("binary | int, int ^ int, binary ^ int") << "SELECT 0x0f | 16, 6 ^ 3, 0xff ^ 1" << "31|5|254" << 0;
    QTest::newRow("smallint column & binary")
        << "SELECT COUNT(*) FROM dbo.Items WHERE CAST(Qty AS smallint) & 0x01 = 1" << "2" << 0;
    QTest::newRow("^ in a condition") << "SELECT Id FROM dbo.Items WHERE Qty ^ 1 = 11" << "1" << 0;
    QTest::newRow("binary & binary") << "SELECT 0x01 & 0x03" << "" << 402;
    QTest::newRow("bit & binary") << "SELECT CAST(1 AS bit) & 0x01" << "" << 402;
    // [sysstat]: the guards found nothing to drop, so a second load failed on every object.
    QTest::newRow("sysstat & 0xf of a table, a view, a procedure")
        << "SELECT xtype, sysstat & 0xf FROM sysobjects WHERE name IN ('Items', 'ItemNames', 'ItemCount') ORDER BY name"
        << "P |4;V |2;U |3" << 0;
    QTest::newRow("OBJECT_ID of a name with a blank, unbracketed")
        << "SELECT CASE WHEN OBJECT_ID('dbo.Item Notes') = OBJECT_ID('[dbo].[Item Notes]') THEN 1 ELSE 0 END" << "1" << 0;

    // COLLATE on either side of a comparison: [collation]. The literal or variable on the left
    // kept the case-insensitive collation: 'a' = 'A' COLLATE ..._CS_AS was true.
    QTest::newRow("literal = literal COLLATE CS")
        << "SELECT CASE WHEN 'a' = 'A' COLLATE Latin1_General_CS_AS THEN 1 ELSE 0 END, CASE WHEN 'a' = 'A' THEN 1 ELSE 0 END" << "0|1" << 0;
    QTest::newRow("variable = variable COLLATE CS")
        << "DECLARE @a varchar(5) = 'a', @b varchar(5) = 'A'\nSELECT CASE WHEN @a = @b COLLATE Latin1_General_CS_AS THEN 1 ELSE 0 END"
        << "0" << 0;
    QTest::newRow("text = column COLLATE CS")
        << "SELECT COUNT(*) FROM dbo.Items WHERE 'BOLT' = Name COLLATE Latin1_General_CS_AS" << "0" << 0;
    QTest::newRow("column = text COLLATE CS")
        << "SELECT COUNT(*) FROM dbo.Items WHERE Name = 'bolt' COLLATE Latin1_General_CS_AS" << "1" << 0;
    QTest::newRow("two COLLATE clauses alike")
        << "SELECT CASE WHEN 'a' COLLATE Latin1_General_CS_AS = 'A' COLLATE Latin1_General_CS_AS THEN 1 ELSE 0 END" << "0" << 0;
    // A column or database declared case- or accent-sensitive was taken and compared
    // case-insensitively all the same ('x' = 'X' held): refused by name instead.
    QTest::newRow("case-sensitive column refused")
        << "CREATE TABLE dbo.Cased (a varchar(5) COLLATE Latin1_General_CS_AS NULL)" << "" << 102;
    QTest::newRow("case-sensitive database refused") << "CREATE DATABASE Cased COLLATE SQL_Latin1_General_CP1_CS_AS" << "" << 102;
    QTest::newRow("case-insensitive column taken")
        << "BEGIN TRAN CREATE TABLE dbo.Plain (a varchar(5) COLLATE Latin1_General_CI_AS NULL)\nINSERT dbo.Plain VALUES ('x')\n"
           "SELECT COUNT(*) FROM dbo.Plain WHERE a = 'X'\nROLLBACK"
        << "1" << 0;
    QTest::newRow("two COLLATE clauses that differ")
        << "SELECT CASE WHEN 'a' COLLATE Latin1_General_CS_AS = 'A' COLLATE Latin1_General_CI_AS THEN 1 END" << "" << 449;

    // COALESCE, ISNULL and NULLIF: [coalesce], [precedence]. The strings were passed through
    // as they were: 'a' came back from an int COALESCE, NULLIF(10, '10') was 10.
    QTest::newRow("ISNULL(int, word)") << "SELECT ISNULL(CAST(NULL AS int), 'a')" << "" << 245;
    QTest::newRow("COALESCE(NULL, word, int)") << "SELECT COALESCE(NULL, 'a', 1)" << "" << 245;
    QTest::newRow("COALESCE(datetime, text)") << "SELECT COALESCE(CAST(NULL AS datetime), '20240105')" << "2024-01-05 00:00:00.000" << 0;
    QTest::newRow("NULLIF(int column, text)") << "SELECT Id FROM dbo.Items WHERE NULLIF(Qty, '10') IS NULL" << "1" << 0;

    // UNION, EXCEPT, INTERSECT: [union]. The strings stayed strings: '2' sorted after 10, '3'
    // and 3 were two values, 'a' came back in a column of int.
    QTest::newRow("UNION of int and word") << "SELECT 1 UNION SELECT 'a'" << "" << 245;
    QTest::newRow("UNION ALL of int and text, sorted") << "SELECT 10 UNION ALL SELECT '2' ORDER BY 1" << "2;10" << 0;
    QTest::newRow("EXCEPT of text and int") << "SELECT '3' AS v EXCEPT SELECT 3" << "" << 0;
    QTest::newRow("UNION ALL of date and text") << "SELECT CAST('2024-01-05' AS date) UNION ALL SELECT '20240106'"
                                                << "2024-01-05;2024-01-06" << 0;

    // ALL, ANY, SOME (query): [quantified], [precedence]. SQLite has none of them: every such
    // statement was a syntax error.
    QTest::newRow("> ALL") << "SELECT Id FROM dbo.Items WHERE Qty > ALL (SELECT Qty FROM dbo.Items WHERE Id > 1)" << "1" << 0;
    QTest::newRow("= ANY") << "SELECT Id FROM dbo.Items WHERE Qty = ANY (SELECT Qty FROM dbo.Items WHERE Id <> 2) ORDER BY Id" << "1;3" << 0;
    QTest::newRow(">= ALL of a varchar column") << "SELECT Id FROM dbo.Items WHERE Qty >= ALL (SELECT Code FROM dbo.Codes WHERE Id < 3)" << "1" << 0;
    QTest::newRow("ALL of no rows") << "SELECT Id FROM dbo.Items WHERE Qty > ALL (SELECT Qty FROM dbo.Items WHERE 1 = 0) ORDER BY Id"
                                    << "1;2;3" << 0;
    QTest::newRow("NOT > ALL with a NULL") << "SELECT Id FROM dbo.Items WHERE NOT (Qty > ALL (SELECT CAST(NULL AS int) UNION ALL SELECT 1))"
                                           << "" << 0;
    QTest::newRow("SOME of two columns") << "SELECT Id FROM dbo.Items WHERE Qty < SOME (SELECT Id, Qty FROM dbo.Items)" << "" << 116;

    // sql_variant values: [variant]. Compared as stored, 'abc' > 1 held (SQL Server: an int
    // ranks above every character value).
    QTest::newRow("sql_variant column > int") << "SELECT Id FROM dbo.Tags WHERE V > 1" << "" << 102;
    QTest::newRow("sql_variant variable = text") << "DECLARE @v sql_variant = 5\nSELECT CASE WHEN @v = '5' THEN 1 END" << "" << 102;
    QTest::newRow("sql_variant IN a list") << "SELECT Id FROM dbo.Tags WHERE V IN (5, 'abc')" << "" << 102;
    QTest::newRow("ORDER BY sql_variant") << "SELECT Id FROM dbo.Tags ORDER BY V" << "" << 102;
    QTest::newRow("MAX of sql_variant") << "SELECT MAX(V) FROM dbo.Tags" << "" << 102;
    QTest::newRow("sql_variant + int") << "SELECT V + 1 FROM dbo.Tags WHERE Id = 2" << "" << 8117;
    QTest::newRow("SUM of sql_variant") << "SELECT SUM(V) FROM dbo.Tags" << "" << 8117;
    QTest::newRow("sql_variant CAST to its base type") << "SELECT CAST(V AS int) + 1 FROM dbo.Tags WHERE Id = 2" << "6" << 0;
    QTest::newRow("sql_variant IS NULL") << "SELECT Id FROM dbo.Tags WHERE V IS NOT NULL ORDER BY Id" << "1;2" << 0;

    // The columns of the tables an UPDATE or DELETE joins: [update], [precedence]. Compared as
    // text, '10' and '12' were below '4' and above nothing, so the wrong rows changed.
    const QString undo = QStringLiteral("\nROLLBACK");
    QTest::newRow("UPDATE ... FROM join, its varchar column > int")
        << "BEGIN TRAN UPDATE i SET Name = 'x' FROM dbo.Items i JOIN dbo.Codes c ON c.Id = i.Id WHERE c.Code > 5\n"
           "SELECT Id FROM dbo.Items WHERE Name = 'x' ORDER BY Id"
               + undo
        << "2;3" << 0;
    QTest::newRow("UPDATE ... FROM beside the target, its varchar column < int")
        << "BEGIN TRAN UPDATE dbo.Items SET Qty = 0 FROM dbo.Codes c WHERE c.Id = dbo.Items.Id AND c.Code < 4\n"
           "SELECT Id FROM dbo.Items WHERE Qty = 0 ORDER BY Id"
               + undo
        << "1" << 0;
    QTest::newRow("DELETE ... FROM join, its varchar column < int")
        << "BEGIN TRAN DELETE i FROM dbo.Items i JOIN dbo.Codes c ON c.Id = i.Id WHERE c.Code < 4\n"
           "SELECT Id FROM dbo.Items ORDER BY Id"
               + undo
        << "2;3" << 0;
}

void TestLocalServerOperandTypes::answers()
{
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    QFETCH(int, error);
    auto s = connectTo(kServer, QStringLiteral("Stock"));
    QVERIFY(s);
    int got = 0;
    const QStringList result = rows(s.get(), sql, &got);
    QCOMPARE(got, error);
    if (!error)
        QCOMPARE(result.join(u';'), expected);
}

QTEST_GUILESS_MAIN(TestLocalServerOperandTypes)
#include "tst_localserver_operandtypes.moc"
