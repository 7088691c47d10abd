// SQL Server's grammar both ways: text SQL Server takes runs here, and text it refuses when it
// compiles a batch is refused with its number before anything of the batch runs. Each row
// names its source: a page of SQL Server's documentation (by its title), or a published
// script that runs on SQL Server.

#include "platform/localserver/LocalServer.h"
#include "platform/localserver/Parser.h"
#include "platform/localserver/TsqlLexer.h"
#include "LocalServerRows.h"
#include "TestSupport.h"

#include <QtTest>

using namespace localserver;

namespace {

const QString kServer = QStringLiteral("(localdb)\\Grammar");
const QString kDb = QStringLiteral("Gr");

/// Runs the batches of `script` (separated by lines holding only GO); every row of every
/// result as "a|b", and the first error's number in `error` (0 for none).
QStringList run(Session *s, const QString &script, int *error, QString *message = nullptr)
{
    QStringList out;
    *error = 0;
    for (const QString &batch : script.split(QStringLiteral("\nGO\n"))) {
        SqlError err;
        std::unique_ptr<Batch> b = s->execute(batch, {}, &err);
        if (b)
            appendRows(b.get(), &out, &err);
        if (err.isError() && *error == 0) {
            *error = err.number;
            if (message)
                *message = err.message;
        }
    }
    return out;
}

} // namespace

class TestLocalServerGrammar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qvntest::resetTestHome();
        SqlError err;
        QVERIFY2(Instances::create(QStringLiteral("Grammar"), VersionProfile::Current, &err), qPrintable(err.message));
        QVERIFY2(Instances::runScript(kServer, QString(), QStringLiteral("CREATE DATABASE Gr"), &err), qPrintable(err.message));
    }

    void init()
    {
        SqlError err;
        QVERIFY2(Instances::runScript(kServer, kDb,
                                      QStringLiteral("DROP TABLE IF EXISTS Keep\nDROP TABLE IF EXISTS K\n"
                                                     "CREATE TABLE Keep (a int)\nINSERT Keep VALUES (1), (2)\n"
                                                     "CREATE TABLE K (a int, b int)\nINSERT K VALUES (1, 10), (2, 20), (2, 30)\n"),
                                      &err),
                 qPrintable(err.message));
    }

    // --- what SQL Server takes ----------------------------------------------------------
    void taken_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("expected");

        // [create] "CREATE TABLE (Transact-SQL)", its grammar as SQL Server 2008's page gives it:
        //          ( { <column_definition> | ... } [ <table_constraint> ] [ ,...n ] ): a table
        //          constraint may follow a column without a comma, as a migration tool's
        //          published schema writes it.
        QTest::newRow("table constraint after a column without a comma")
            << "CREATE TABLE Films (FilmId int NOT NULL, Description nvarchar(max)\n"
               "CONSTRAINT \"PK_dbo.Films\" PRIMARY KEY (FilmId))\n"
               "SELECT i.name, c.name FROM sysindexes i JOIN sysindexkeys k ON k.id = i.id AND k.indid = i.indid "
               "JOIN syscolumns c ON c.id = k.id AND c.colid = k.colid WHERE i.id = OBJECT_ID('Films') AND i.indid = 1\n"
               "DROP TABLE Films"
            << QStringList{"PK_dbo.Films|FilmId"};
        // A comma before the closing bracket: SQL Server takes it, and published install
        // scripts end their lists so. The four tables of a cycling-company sample's installer
        // (the forms below: a constraint of each kind, then a comma) lost their tables and
        // foreign keys to it.
        QTest::newRow("trailing comma after a column")
            << "CREATE TABLE T1 (a int NOT NULL, PRIMARY KEY (a),)\nSELECT COUNT(*) FROM syscolumns WHERE id = OBJECT_ID('T1')\nDROP TABLE T1"
            << QStringList{"1"};
        QTest::newRow("installer: CONSTRAINT PRIMARY KEY then a comma")
            << "CREATE TABLE Region (RegionId int NOT NULL, Name nvarchar(50) NOT NULL,\n"
               "  CONSTRAINT PK_Region PRIMARY KEY CLUSTERED (RegionId ASC),\n)\n"
               "SELECT name FROM sysobjects WHERE parent_obj = OBJECT_ID('Region')\nDROP TABLE Region"
            << QStringList{"PK_Region"};
        QTest::newRow("installer: CONSTRAINT FOREIGN KEY then a comma")
            << "CREATE TABLE Region (RegionId int NOT NULL PRIMARY KEY)\n"
               "CREATE TABLE Store (StoreId int NOT NULL, RegionId int NOT NULL,\n"
               "  CONSTRAINT PK_Store PRIMARY KEY (StoreId),\n"
               "  CONSTRAINT FK_Store_Region FOREIGN KEY (RegionId) REFERENCES Region (RegionId),\n)\n"
               "SELECT name FROM sysobjects WHERE parent_obj = OBJECT_ID('Store') ORDER BY name\nDROP TABLE Store\nDROP TABLE Region"
            << QStringList{"FK_Store_Region", "PK_Store"};
        QTest::newRow("installer: CONSTRAINT UNIQUE then a comma")
            << "CREATE TABLE Brand (BrandId int NOT NULL, Name nvarchar(50) NOT NULL,\n"
               "  CONSTRAINT UQ_Brand_Name UNIQUE (Name),\n)\n"
               "SELECT name FROM sysobjects WHERE parent_obj = OBJECT_ID('Brand')\nDROP TABLE Brand"
            << QStringList{"UQ_Brand_Name"};
        QTest::newRow("installer: CONSTRAINT CHECK then a comma")
            << "CREATE TABLE Bike (BikeId int NOT NULL, Price money NOT NULL,\n"
               "  CONSTRAINT CK_Bike_Price CHECK (Price >= 0),\n)\n"
               "SELECT name FROM sysobjects WHERE parent_obj = OBJECT_ID('Bike')\nDROP TABLE Bike"
            << QStringList{"CK_Bike_Price"};
        // [float] "float and real (Transact-SQL)": the ISO synonym double precision is float(53).
        QTest::newRow("double precision")
            << "CREATE TABLE D (x double precision)\nDECLARE @d double precision = 1.5\n"
               "SELECT xtype, length FROM syscolumns WHERE id = OBJECT_ID('D')\n"
               "SELECT @d * 2, CAST(1 AS double precision) / 4\nDROP TABLE D"
            << QStringList{"62|8", "3|0.25"};
        // [setops] "Set Operators - EXCEPT and INTERSECT (Transact-SQL)": INTERSECT is evaluated
        //          before EXCEPT and UNION, which go left to right.
        QTest::newRow("INTERSECT before UNION") << "SELECT 1 UNION SELECT 2 INTERSECT SELECT 3" << QStringList{"1"};
        QTest::newRow("INTERSECT before EXCEPT")
            << "SELECT a FROM K EXCEPT SELECT 2 INTERSECT SELECT 3 ORDER BY a" << QStringList{"1", "2"};
        QTest::newRow("INTERSECT first, then UNION")
            << "SELECT 5 AS x INTERSECT SELECT 5 UNION SELECT 3 ORDER BY x" << QStringList{"3", "5"};
        QTest::newRow("brackets first") << "(SELECT 1 UNION SELECT 2) INTERSECT SELECT 2" << QStringList{"2"};
        // [select] "SELECT clause (Transact-SQL)": column_alias after an expression, with or
        //          without AS, a name or a string; column_alias = expression.
        QTest::newRow("string alias without AS")
            << "SELECT k 'key' FROM (SELECT 1 AS k) x\nSELECT a 'a', COUNT(*) 'n' FROM K GROUP BY a ORDER BY a"
            << QStringList{"1", "1|1", "2|2"};
        QTest::newRow("alias = value") << "SELECT total = SUM(b), 'n' = COUNT(*) FROM K" << QStringList{"60|3"};
        // [from] "FROM clause plus JOIN, APPLY, PIVOT (Transact-SQL)": derived_table [AS]
        //        table_alias [ ( column_alias [ ,...n ] ) ].
        QTest::newRow("derived table's column list")
            << "SELECT x.c2 + 1 FROM (SELECT a, b FROM K WHERE a = 1) AS x (c1, c2) WHERE x.c1 = 1" << QStringList{"11"};
        // [orderby] "SELECT - ORDER BY Clause (Transact-SQL)": a column alias orders.
        QTest::newRow("bare alias in ORDER BY") << "SELECT b AS z FROM K ORDER BY z DESC" << QStringList{"30", "20", "10"};
        QTest::newRow("ORDER BY in a derived table with TOP")
            << "SELECT * FROM (SELECT TOP 1 b FROM K ORDER BY b DESC) x" << QStringList{"30"};
        QTest::newRow("ORDER BY in a derived table with OFFSET")
            << "SELECT * FROM (SELECT b FROM K ORDER BY b OFFSET 2 ROWS) x" << QStringList{"30"};
        QTest::newRow("DISTINCT ordered by a selected column")
            << "SELECT DISTINCT a AS z FROM K ORDER BY z, K.a, 1" << QStringList{"1", "2"};
        // [cte] "WITH common_table_expression (Transact-SQL)": anchor and recursive members by UNION ALL.
        QTest::newRow("recursive CTE by UNION ALL")
            << "WITH r (n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 3) SELECT n FROM r" << QStringList{"1", "2", "3"};
        // A column a table declares is read, whatever SQLite calls its row numbers.
        QTest::newRow("a column named rowid")
            << "CREATE TABLE R (rowid int, oid int)\nINSERT R VALUES (5, 6)\nSELECT rowid, R.oid FROM R\nDROP TABLE R" << QStringList{"5|6"};
        // [exec] "sp_executesql (Transact-SQL)": the statement is Unicode text.
        QTest::newRow("sp_executesql of nvarchar") << "EXEC sp_executesql N'INSERT Keep VALUES (3)'\nSELECT COUNT(*) FROM Keep"
                                                   << QStringList{"3"};
    }

    void taken()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, expected);
        auto s = connectTo(kServer, kDb);
        QVERIFY(s);
        int error = 0;
        QString message;
        const QStringList got = run(s.get(), sql, &error, &message);
        QVERIFY2(error == 0, qPrintable(message));
        QCOMPARE(got, expected);
    }

    // --- what SQL Server refuses ----------------------------------------------------------
    void refused_data()
    {
        // Each text follows INSERT Keep VALUES (3) in its batch. `ranBefore`: whether that
        // INSERT stands (SQL Server's errors when it compiles a batch run none of it).
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("ranBefore");
        QTest::addColumn<QString>("named");

        // [from] a derived table has an alias ("FROM clause plus JOIN, APPLY, PIVOT").
        QTest::newRow("derived table without an alias") << "SELECT * FROM (SELECT 1 AS a)" << 102 << false << "";
        // [1033] "SELECT - ORDER BY Clause": not valid in views, inline functions, derived
        //        tables and subqueries unless TOP, OFFSET or FOR XML is specified.
        QTest::newRow("ORDER BY in a derived table") << "SELECT * FROM (SELECT a FROM K ORDER BY a) x" << 1033 << false << "";
        QTest::newRow("ORDER BY in a subquery") << "SELECT (SELECT a FROM K WHERE b = 10 ORDER BY a)" << 1033 << false << "";
        QTest::newRow("ORDER BY in a CTE") << "WITH c AS (SELECT a FROM K ORDER BY a) SELECT * FROM c" << 1033 << false << "";
        QTest::newRow("ORDER BY in a view") << "GO\nCREATE VIEW V1 AS SELECT a FROM K ORDER BY a" << 1033 << true << "";
        // [145] "SELECT - ORDER BY Clause": with SELECT DISTINCT, ORDER BY items are in the select list.
        QTest::newRow("DISTINCT ordered by another column") << "SELECT DISTINCT a FROM K ORDER BY b" << 145 << false << "";
        // [4112] "ROW_NUMBER (Transact-SQL)", "RANK": the OVER clause's ORDER BY is required.
        QTest::newRow("ROW_NUMBER() OVER ()") << "SELECT ROW_NUMBER() OVER () FROM K" << 4112 << false << "";
        QTest::newRow("RANK without ORDER BY") << "SELECT RANK() OVER (PARTITION BY a) FROM K" << 4112 << false << "";
        // [252] "WITH common_table_expression": the anchor and the recursive member are joined by UNION ALL.
        QTest::newRow("recursive CTE by UNION")
            << "WITH r (n) AS (SELECT 1 UNION SELECT n + 1 FROM r WHERE n < 3) SELECT n FROM r" << 252 << false << "";
        // [178] "RETURN (Transact-SQL)": a return value is a procedure's.
        QTest::newRow("RETURN 5 in a batch") << "RETURN 5" << 178 << false << "";
        // [134] "DECLARE @local_variable (Transact-SQL)": names are unique in a batch.
        QTest::newRow("variable declared twice") << "DECLARE @x int\nDECLARE @X int" << 134 << false << "";
        // [8117] "Data type precedence", "* (Multiplication)": strings do not multiply.
        QTest::newRow("'5' * '3'") << "SELECT '5' * '3'" << 8117 << false << "";
        QTest::newRow("N'5' - '3'") << "SELECT N'5' - '3'" << 8117 << false << "";
        // [8116] "SUBSTRING (Transact-SQL)": expression is character, binary, text, ntext or image.
        QTest::newRow("SUBSTRING of a number") << "SELECT SUBSTRING(12345, 1, 2)" << 8116 << false << "";
        // [214] "sp_executesql (Transact-SQL)": @stmt is Unicode; the procedure's own error as it runs.
        QTest::newRow("sp_executesql of varchar") << "EXEC sp_executesql 'SELECT 1'" << 214 << true << "";
        QTest::newRow("sp_executesql of a varchar variable")
            << "DECLARE @s varchar(20) = 'SELECT 1'\nEXEC sp_executesql @s" << 214 << true << "";
        // OUTPUT is not built here: refused by name before anything runs.
        QTest::newRow("DELETE ... OUTPUT") << "DELETE K OUTPUT DELETED.a" << 102 << false << "OUTPUT clauses";
        QTest::newRow("INSERT ... OUTPUT") << "INSERT K OUTPUT INSERTED.a VALUES (9, 9)" << 102 << false << "OUTPUT clauses";
        QTest::newRow("UPDATE ... OUTPUT") << "UPDATE K SET b = 0 OUTPUT INSERTED.b" << 102 << false << "OUTPUT clauses";
    }

    void refused()
    {
        QFETCH(QString, sql);
        QFETCH(int, error);
        QFETCH(bool, ranBefore);
        QFETCH(QString, named);
        auto s = connectTo(kServer, kDb);
        QVERIFY(s);
        int got = 0;
        QString message;
        run(s.get(), QStringLiteral("INSERT Keep VALUES (3)\n") + sql, &got, &message);
        QVERIFY2(got == error, qPrintable(QStringLiteral("%1: %2").arg(got).arg(message)));
        if (!named.isEmpty())
            QVERIFY2(message.contains(QLatin1String("does not support ") + named), qPrintable(message));
        QCOMPARE(rows(s.get(), QStringLiteral("SELECT COUNT(*) FROM Keep")), QStringList{ranBefore ? "3" : "2"});
        QCOMPARE(rows(s.get(), QStringLiteral("SELECT COUNT(*), SUM(b) FROM K")), QStringList{"3|60"});
    }

    void boundLate_data()
    {
        // Names bind as each statement runs here (the README's table of errors): these are
        // checked alone. SQL Server gives 207 for them as it compiles the batch.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("error");
        // [207] "SELECT - ORDER BY Clause", "WHERE (Transact-SQL)": a column alias is in reach
        //       in ORDER BY alone, and there not inside an expression.
        QTest::newRow("alias in WHERE") << "SELECT a AS z FROM K WHERE z = 1" << 207;
        QTest::newRow("alias in GROUP BY") << "SELECT a AS z FROM K GROUP BY z" << 207;
        QTest::newRow("alias in HAVING") << "SELECT a AS z, COUNT(*) AS n FROM K GROUP BY a HAVING n > 1" << 207;
        QTest::newRow("alias inside an ORDER BY expression") << "SELECT a AS z FROM K ORDER BY z + 0" << 207;
        QTest::newRow("alias without FROM") << "SELECT 1 AS x WHERE x = 1" << 207;
        QTest::newRow("alias that is also a column") << "SELECT a AS b FROM K WHERE b = 20" << 0;
        // SQLite's own row numbers are no column of a SQL Server table.
        QTest::newRow("rowid") << "SELECT rowid FROM K" << 207;
        QTest::newRow("K.oid") << "SELECT K.oid FROM K" << 207;
        QTest::newRow("rowid in DELETE") << "DELETE FROM K WHERE _rowid_ = 1" << 207;
    }

    void boundLate()
    {
        QFETCH(QString, sql);
        QFETCH(int, error);
        auto s = connectTo(kServer, kDb);
        QVERIFY(s);
        int got = 0;
        QString message;
        run(s.get(), sql, &got, &message);
        QVERIFY2(got == error, qPrintable(QStringLiteral("%1: %2").arg(got).arg(message)));
        QCOMPARE(rows(s.get(), QStringLiteral("SELECT COUNT(*) FROM K")), QStringList{"3"});
    }

    // --- select items and FROM items are nodes of the tree -------------------------------
    void itemsOfTheTree()
    {
        const QString sql = QStringLiteral("SELECT a 'k', b AS c, d = 1 + 2, x.*, @v = 3, e f FROM T AS x (p, q) WITH (NOLOCK), "
                                           "(SELECT 1 AS z) AS y");
        QVector<Token> t;
        SqlError err;
        QVERIFY(lexSignificant(sql, &t, &err));
        ParsedBatch tree;
        QVERIFY2(parseBatch(t, &tree, &err), qPrintable(err.message));
        auto text = [&](int b, int e) {
            QStringList parts;
            for (int k = b; k < e; ++k)
                parts << t.at(k).text;
            return parts.join(u' ');
        };
        QStringList items;
        for (const SelectItem &item : tree.selectItems)
            items << QStringLiteral("%1:%2:%3").arg(int(item.form)).arg(text(item.valueB, item.valueE),
                                                                        item.alias >= 0 ? t.at(item.alias).text : QString());
        QCOMPARE(items, (QStringList{"0:a:'k'", "0:b:c", "2:1 + 2:d", "1:x . *:", "3:3:", "0:e:f", "0:1:z"}));
        QStringList froms;
        for (const FromItem &item : tree.fromItems)
            froms << QStringLiteral("%1|%2|%3|%4").arg(text(item.b, item.sourceE), item.alias >= 0 ? t.at(item.alias).text : QString(),
                                                      item.columnsB >= 0 ? text(item.columnsB, item.columnsE + 1) : QString(),
                                                      item.hintsB >= 0 ? text(item.hintsB, item.hintsE + 1) : QString());
        QCOMPARE(froms, (QStringList{"T|x|( p , q )|( NOLOCK )", "( SELECT 1 AS z )|y||"}));
    }
};

QTEST_GUILESS_MAIN(TestLocalServerGrammar)
#include "tst_localserver_grammar.moc"
