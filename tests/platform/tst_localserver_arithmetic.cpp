// Arithmetic on the local server typed as SQL Server types it: each operation's type by data
// type precedence (float > real > decimal > money > smallmoney > bigint > int > smallint >
// tinyint), a character operand taking the type of the number it meets, decimal results with
// the documented precision and scale, real worked out in single precision at each step, and
// conversion errors naming the value's own type (varchar or nvarchar).
//
// Where the answers come from:
//   [precision] learn.microsoft.com/sql/t-sql/data-types/precision-scale-and-length-transact-sql
//   [precedence] learn.microsoft.com/sql/t-sql/data-types/data-type-precedence-transact-sql
//   [sum] learn.microsoft.com/sql/t-sql/functions/sum-transact-sql ("float and real category: float")
//   [avg] learn.microsoft.com/sql/t-sql/functions/avg-transact-sql ("float and real category: float")
//   [setop] the same [precision] page: UNION, EXCEPT and INTERSECT give decimal(max(s1, s2) +
//          max(p1-s1, p2-s2), max(s1, s2))
//   [case] learn.microsoft.com/sql/t-sql/language-elements/case-transact-sql ("the highest precedence type
//          from the set of types in result_expressions")
//   [coalesce] learn.microsoft.com/sql/t-sql/language-elements/coalesce-transact-sql ("the data type of
//          expression with the highest data type precedence")
//   [observed] SQL Server's answers as the issue records them.

#include "platform/localserver/LocalServer.h"
#include "LocalServerRows.h"
#include "TestSupport.h"

#include <QtTest>

using namespace localserver;

namespace {

const QString kServer = QStringLiteral("(localdb)\\Arith");

// Shaped like a published order-processing sample: categories, products priced in money,
// orders dated yyyy/m/d, order lines with a smallint quantity and a real discount, and a view
// summing the extended price as the sample's views write it.
const char *kFixture = R"SQL(
CREATE DATABASE Trading
GO
USE Trading
GO
CREATE TABLE dbo.Categories (
  CategoryID int NOT NULL CONSTRAINT PK_Categories PRIMARY KEY,
  CategoryName nvarchar(15) NOT NULL
)
CREATE TABLE dbo.Products (
  ProductID int NOT NULL CONSTRAINT PK_Products PRIMARY KEY,
  ProductName nvarchar(40) NOT NULL,
  CategoryID int NULL CONSTRAINT FK_Products_Categories REFERENCES dbo.Categories (CategoryID),
  UnitPrice money NULL CONSTRAINT DF_Products_UnitPrice DEFAULT (0)
)
CREATE TABLE dbo.Orders (
  OrderID int NOT NULL CONSTRAINT PK_Orders PRIMARY KEY,
  CustomerID nchar(5) NULL,
  OrderDate datetime NULL
)
CREATE TABLE dbo.[Order Details] (
  OrderID int NOT NULL CONSTRAINT FK_Order_Details_Orders REFERENCES dbo.Orders (OrderID),
  ProductID int NOT NULL CONSTRAINT FK_Order_Details_Products REFERENCES dbo.Products (ProductID),
  UnitPrice money NOT NULL,
  Quantity smallint NOT NULL CONSTRAINT DF_Order_Details_Quantity DEFAULT (1),
  Discount real NOT NULL CONSTRAINT DF_Order_Details_Discount DEFAULT (0),
  CONSTRAINT PK_Order_Details PRIMARY KEY (OrderID, ProductID)
)
GO
INSERT dbo.Categories VALUES (1, N'Beverages')
INSERT dbo.Categories VALUES (2, N'Condiments')
INSERT dbo.Categories VALUES (3, N'Confections')
INSERT dbo.Categories VALUES (4, N'Dairy Products')
GO
INSERT dbo.Products VALUES (1, N'Chai', 1, 18)
INSERT dbo.Products VALUES (3, N'Aniseed Syrup', 2, 10)
INSERT dbo.Products VALUES (5, N'Cajun Seasoning', 2, 21.35)
INSERT dbo.Products VALUES (6, N'Boysenberry Spread', 3, 25)
INSERT dbo.Products VALUES (8, N'Cranberry Sauce', 3, 40)
INSERT dbo.Products VALUES (9, N'Blue Cheese', 4, 97)
INSERT dbo.Products VALUES (10, N'Sea Cheese', 4, 31)
INSERT dbo.Products VALUES (12, N'Queso', 1, 38)
INSERT dbo.Products VALUES (13, N'Kombu', 2, 6)
INSERT dbo.Products VALUES (14, N'Tofu', 3, 23.25)
INSERT dbo.Products VALUES (15, N'Soy Cream', 4, 15.5)
INSERT dbo.Products VALUES (16, N'Pavlova', 1, 17.45)
INSERT dbo.Products VALUES (18, N'Tiger Prawn Tart', 3, 62.5)
INSERT dbo.Products VALUES (20, N'Marmalade', 1, 81)
GO
INSERT INTO dbo.Orders VALUES (10248, N'VINET', '1996/7/4')
INSERT INTO dbo.Orders VALUES (10249, N'TOMSP', '1996/7/5')
INSERT INTO dbo.Orders VALUES (10250, N'HANAR', '1996/7/8')
INSERT INTO dbo.Orders VALUES (10251, N'VICTE', '1996/7/8')
INSERT INTO dbo.Orders VALUES (10252, N'SUPRD', '1996/7/9')
INSERT INTO dbo.Orders VALUES (10253, N'HANAR', '1996/7/10')
INSERT INTO dbo.Orders VALUES (10254, N'CHOPS', '1996/7/11')
INSERT INTO dbo.Orders VALUES (10255, N'RICSU', '1997/12/31')
INSERT INTO dbo.Orders VALUES (10256, N'WELLI', '1998/1/1')
GO
INSERT dbo.[Order Details] VALUES (10248, 16, 17.45, 2, 0.05)
INSERT dbo.[Order Details] VALUES (10248, 1, 18, 12, 0)
INSERT dbo.[Order Details] VALUES (10248, 20, 81, 35, 0.2)
INSERT dbo.[Order Details] VALUES (10249, 16, 17.45, 9, 0.1)
INSERT dbo.[Order Details] VALUES (10249, 12, 38, 40, 0.25)
INSERT dbo.[Order Details] VALUES (10250, 5, 21.35, 6, 0.05)
INSERT dbo.[Order Details] VALUES (10251, 5, 21.35, 18, 0.25)
INSERT dbo.[Order Details] VALUES (10251, 13, 6, 35, 0.2)
INSERT dbo.[Order Details] VALUES (10251, 3, 10, 40, 0)
INSERT dbo.[Order Details] VALUES (10252, 5, 21.35, 11, 0.1)
INSERT dbo.[Order Details] VALUES (10252, 14, 23.25, 10, 0.05)
INSERT dbo.[Order Details] VALUES (10252, 18, 62.5, 1, 0.15)
INSERT dbo.[Order Details] VALUES (10253, 14, 23.25, 2, 0.25)
INSERT dbo.[Order Details] VALUES (10253, 18, 62.5, 3, 0.05)
INSERT dbo.[Order Details] VALUES (10253, 6, 25, 21, 0.2)
INSERT dbo.[Order Details] VALUES (10254, 8, 40, 15, 0.1)
INSERT dbo.[Order Details] VALUES (10254, 15, 15.5, 1, 0.15)
INSERT dbo.[Order Details] VALUES (10255, 15, 15.5, 3, 0.25)
INSERT dbo.[Order Details] VALUES (10255, 9, 97, 60, 0.2)
INSERT dbo.[Order Details] VALUES (10255, 10, 31, 36, 0.1)
INSERT dbo.[Order Details] VALUES (10250, 15, 15.5, 13, 0.05)
INSERT dbo.[Order Details] VALUES (10256, 18, 62.5, 7, 0.15)
GO
CREATE VIEW dbo.[Sales by Category] AS
SELECT Categories.CategoryID, Categories.CategoryName,
  SUM(CONVERT(money, [Order Details].UnitPrice * Quantity * (1 - Discount) / 100) * 100) AS CategorySales
FROM Categories
  INNER JOIN Products ON Products.CategoryID = Categories.CategoryID
  INNER JOIN [Order Details] ON [Order Details].ProductID = Products.ProductID
  INNER JOIN Orders ON Orders.OrderID = [Order Details].OrderID
WHERE Orders.OrderDate BETWEEN '1996/1/1' AND '1997/12/31'
GROUP BY Categories.CategoryID, Categories.CategoryName
GO
CREATE TABLE dbo.Samples (Id int NOT NULL PRIMARY KEY, R real NULL, M money NULL, V varchar(10) NULL, N nvarchar(10) NULL)
GO
INSERT dbo.Samples VALUES (1, 0.1, 10.1, '3', N'3')
INSERT dbo.Samples VALUES (2, 0.15, 192.5, '12.5', N'12.5')
INSERT dbo.Samples VALUES (3, 2.5, 0, 'abc', N'abc')
GO
CREATE TABLE dbo.Prices (Id int NOT NULL PRIMARY KEY, D decimal(5,2) NULL)
INSERT dbo.Prices VALUES (1, 2.5)
GO
)SQL";

} // namespace

class TestLocalServerArithmetic : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void types_data();
    void types();
    void values_data();
    void values();
    void errors_data();
    void errors();
    void salesByCategory();
    void storedExpressions_data();
    void storedExpressions();

private:
    std::unique_ptr<Session> trading() { return connectTo(kServer, QStringLiteral("Trading")); }
};

void TestLocalServerArithmetic::initTestCase()
{
    qvntest::resetTestHome();
    SqlError err;
    QVERIFY2(Instances::create(QStringLiteral("Arith"), VersionProfile::Current, &err), qPrintable(err.message));
    QVERIFY2(Instances::runScript(kServer, QString(), QString::fromUtf8(kFixture), &err),
             qPrintable(QStringLiteral("%1 line %2: %3").arg(err.number).arg(err.line).arg(err.message)));
}

void TestLocalServerArithmetic::types_data()
{
    // An expression as the one column of a view: the catalog's type for it, and its value.
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("value");
    // [precision]: e1 + e2 is decimal(max(s1, s2) + max(p1-s1, p2-s2) + 1, max(s1, s2)).
    QTest::newRow("decimal + decimal") << "CAST(1234567.89 AS decimal(18,2)) + CAST(0.015 AS decimal(4,3))" << "decimal(20,3)"
                                       << "1234567.905";
    // [precision]: e1 * e2 is decimal(p1 + p2 + 1, s1 + s2).
    QTest::newRow("decimal * decimal") << "CAST(1.5 AS decimal(5,2)) * CAST(2.25 AS decimal(4,2))" << "decimal(10,4)" << "3.3750";
    // [precision]: e1 / e2 has scale max(6, s1 + p2 + 1), precision p1 - s1 + s2 + scale.
    QTest::newRow("decimal / decimal") << "CAST(10 AS decimal(5,2)) / CAST(4 AS decimal(3,1))" << "decimal(10,6)" << "2.500000";
    // [precision] with [precedence]: an int takes part as decimal(10,0).
    QTest::newRow("decimal - int") << "CAST(1.25 AS decimal(3,2)) - 2" << "decimal(13,2)" << "-0.75";
    // [precedence]: a string meeting a decimal is converted to that decimal's type, so the
    // step is decimal(5,2) * decimal(5,2) [observed: exact 0.30, not 0.30000000000000004].
    QTest::newRow("decimal * varchar") << "CAST(0.1 AS decimal(5,2)) * '3'" << "decimal(11,4)" << "0.3000";
    // [observed]: 1234567.90, decimal(19,2) (the string as decimal(18,2)).
    QTest::newRow("decimal + varchar") << "CAST(1234567.89 AS decimal(18,2)) + '0.01'" << "decimal(19,2)" << "1234567.90";
    // [precedence]: money with a string is money with money.
    QTest::newRow("money * varchar") << "CAST(10.1 AS money) * '3'" << "money" << "30.3000";
    // [precedence]: decimal ranks above money.
    QTest::newRow("money * decimal") << "CAST(2.5 AS money) * CAST(2 AS decimal(3,1))" << "decimal(23,5)" << "5.00000";
    // [observed]: '5' + (1) is 6, the string read as the int of the bracketed operand.
    QTest::newRow("varchar + bracketed int") << "'5' + (1)" << "int" << "6";
    // [precedence]: real ranks above the exact types; real with float is float.
    QTest::newRow("real * real") << "CAST(0.1 AS real) * CAST(3 AS real)" << "real" << "0.30000001192092896";
    QTest::newRow("real * int") << "CAST(0.1 AS real) * 3" << "real" << "0.30000001192092896";
    QTest::newRow("money * real") << "CAST(192.5 AS money) * (1 - CAST(0.15 AS real))" << "real" << "163.625";
    QTest::newRow("real * float") << "CAST(0.1 AS real) * CAST(3 AS float)" << "float" << "0.30000000447034836";
    // [case], [precision]: the results share decimal(max(s1, s2) + max(p1-s1, p2-s2), max(s1, s2)):
    // int and decimal(2,1) give decimal(11,1), so the int result shows its scale.
    QTest::newRow("CASE of int and decimal") << "CASE WHEN 1 = 1 THEN 1 ELSE 1.0 END" << "decimal(11,1)" << "1.0";
    QTest::newRow("COALESCE of int and decimal") << "COALESCE(1, 2.50)" << "decimal(12,2)" << "1.00";
    // [case], [precedence]: money ranks above int.
    QTest::newRow("CASE of money and int") << "CASE WHEN 1 = 0 THEN CAST(1 AS money) ELSE 2 END" << "money" << "2.0000";
    // [case], [precedence]: a string result takes the number's type.
    QTest::newRow("CASE of varchar and decimal") << "CASE WHEN 1 = 1 THEN '2.5' ELSE 1.25 END" << "decimal(3,2)" << "2.50";
    // [precedence]: a minus sign leaves its operand's type, a CASE's decimal(11,1) here.
    QTest::newRow("sign before CASE") << "-CASE WHEN 1 = 1 THEN 1 ELSE 1.5 END" << "decimal(11,1)" << "-1.0";
    // [setop]: int and decimal(3,2) members give decimal(12,2).
    QTest::newRow("EXCEPT of int and decimal") << "1 AS v EXCEPT SELECT 2.50" << "decimal(12,2)" << "1.00";
    QTest::newRow("sign before bracketed product") << "-(CAST(2 AS decimal(3,1)) * '1.5')" << "decimal(7,2)" << "-3.00";
}

void TestLocalServerArithmetic::types()
{
    QFETCH(QString, expression);
    QFETCH(QString, type);
    QFETCH(QString, value);
    auto s = trading();
    QVERIFY(s);
    int err = 0;
    rows(s.get(), QStringLiteral("IF OBJECT_ID('dbo.vExpr') IS NOT NULL DROP VIEW dbo.vExpr"), &err);
    QCOMPARE(err, 0);
    rows(s.get(), QStringLiteral("CREATE VIEW dbo.vExpr AS SELECT %1 AS v").arg(expression), &err);
    QCOMPARE(err, 0);
    const QStringList described =
        rows(s.get(), QStringLiteral("SELECT t.name, c.prec, c.scale FROM syscolumns c JOIN systypes t ON t.xusertype = c.xusertype "
                                     "WHERE c.id = object_id('dbo.vExpr')"),
             &err);
    QCOMPARE(described.size(), 1);
    const QStringList parts = described.first().split(u'|');
    const QString got = parts.at(0) == QLatin1String("decimal") || parts.at(0) == QLatin1String("numeric")
                            ? QStringLiteral("decimal(%1,%2)").arg(parts.at(1), parts.at(2))
                            : parts.at(0);
    QCOMPARE(got, type);
    QCOMPARE(rows(s.get(), QStringLiteral("SELECT v FROM dbo.vExpr"), &err), QStringList{value});
    QCOMPARE(rows(s.get(), QStringLiteral("SELECT %1").arg(expression), &err), QStringList{value});
    QCOMPARE(err, 0);
}

void TestLocalServerArithmetic::values_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("expected");
    // [observed]: money * '3' for a money 10.1 is money 30.30.
    QTest::newRow("money variable * varchar") << "DECLARE @m money = 10.1; SELECT @m * '3'" << QStringList{"30.3000"};
    QTest::newRow("money column * varchar column") << "SELECT M * V FROM dbo.Samples WHERE Id = 1" << QStringList{"30.3000"};
    // [observed]: CONVERT(money, 192.5 * (1 - real 0.15) / 100) is 1.6363 (1.6362 in double).
    QTest::newRow("real steps rounded to single")
        << "SELECT CONVERT(money, CAST(192.5 AS money) * (1 - CAST(0.15 AS real)) / 100)" << QStringList{"1.6363"};
    QTest::newRow("real column steps") << "SELECT CONVERT(money, M * (1 - R) / 100) FROM dbo.Samples WHERE Id = 2"
                                       << QStringList{"1.6363"};
    // [observed]: read as float, real 0.1 * real 3 is 0.300000011920929 (the single nearest 0.3).
    QTest::newRow("real product read as float") << "SELECT CAST(CAST(0.1 AS real) * CAST(3 AS real) AS float)"
                                                << QStringList{"0.30000001192092896"};
    // [precedence]: forty real terms, each sum rounded to single precision (worked out with
    // Python's struct packing to a single after each step; in double it is 4.000000059604645).
    QTest::newRow("long real chain") << "SELECT " + QStringList(40, QStringLiteral("R")).join(QStringLiteral(" + ")) + " FROM dbo.Samples WHERE Id = 1"
                                     << QStringList{"3.9999983310699463"};
    // [sum], [avg]: SUM and AVG of real are float, of the single-precision values.
    QTest::newRow("sum and avg of real") << "SELECT SUM(R), AVG(R) FROM dbo.Samples WHERE Id < 3"
                                         << QStringList{"0.2500000074505806|0.1250000037252903"};
    // [precedence]: a string operand takes the number's type however long the other side is.
    QTest::newRow("varchar + function") << "SELECT '5' + ABS(-1)" << QStringList{"6"};
    // [setop]: each member's values take the column's decimal(12,2).
    QTest::newRow("UNION of int and decimal") << "SELECT 1 UNION ALL SELECT 2.50" << QStringList{"1.00", "2.50"};
    QTest::newRow("two strings join") << "SELECT 'ab' + 'cd', N'ab' + 'cd'" << QStringList{"abcd|abcd"};
    // [precision]: a scalar subquery has the type of its one column, decimal(5,2) * int being
    // decimal(16,2), which a conversion to varchar writes with its two places.
    QTest::newRow("subquery of a decimal product") << "SELECT CAST((SELECT D * 2 FROM dbo.Prices WHERE Id = 1) AS varchar(20))"
                                                   << QStringList{"5.00"};
    // [precedence], [precision]: a string meeting a subquery's decimal(5,2) takes that type:
    // decimal(5,2) * decimal(5,2) is decimal(11,4).
    QTest::newRow("subquery * varchar") << "SELECT (SELECT D FROM dbo.Prices WHERE Id = 1) * '2'" << QStringList{"5.0000"};
}

void TestLocalServerArithmetic::values()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, expected);
    auto s = trading();
    QVERIFY(s);
    int err = 0;
    const QStringList got = rows(s.get(), sql, &err);
    QCOMPARE(err, 0);
    QCOMPARE(got, expected);
}

void TestLocalServerArithmetic::errors_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("message");
    // [observed]: '12.5' is converted to numeric(2,1), the literal's type, and overflows;
    // the message names the string's own type.
    QTest::newRow("varchar overflows numeric") << "SELECT '12.5' * 1.5" << 8115
                                               << "Arithmetic overflow error converting varchar to data type numeric.";
    QTest::newRow("nvarchar overflows numeric") << "SELECT N'12.5' * 1.5" << 8115
                                                << "Arithmetic overflow error converting nvarchar to data type numeric.";
    QTest::newRow("varchar column overflows") << "SELECT V * 1.5 FROM dbo.Samples WHERE Id = 2" << 8115
                                              << "Arithmetic overflow error converting varchar to data type numeric.";
    QTest::newRow("nvarchar column overflows") << "SELECT N * 1.5 FROM dbo.Samples WHERE Id = 2" << 8115
                                               << "Arithmetic overflow error converting nvarchar to data type numeric.";
    // [observed]: 'abc' + ABS(1) is error 245 naming varchar.
    QTest::newRow("varchar + function is 245") << "SELECT 'abc' + ABS(1)" << 245
                                               << "Conversion failed when converting the varchar value 'abc' to data type int.";
    QTest::newRow("nvarchar variable * int is 245") << "DECLARE @n nvarchar(10) = N'abc'; SELECT @n * 2" << 245
                                                    << "Conversion failed when converting the nvarchar value 'abc' to data type int.";
    QTest::newRow("varchar * decimal is 8114") << "SELECT V * CAST(2 AS decimal(5,1)) FROM dbo.Samples WHERE Id = 3" << 8114
                                               << "Error converting data type varchar to numeric.";
    QTest::newRow("real divided by zero") << "SELECT CAST(1 AS real) / 0" << 8134 << "Divide by zero error encountered.";
}

void TestLocalServerArithmetic::errors()
{
    QFETCH(QString, sql);
    QFETCH(int, error);
    QFETCH(QString, message);
    auto s = trading();
    QVERIFY(s);
    SqlError err;
    std::unique_ptr<Batch> b = s->execute(sql, {}, &err);
    if (b) {
        QStringList out;
        appendRows(b.get(), &out, &err);
    }
    QCOMPARE(err.number, error);
    QCOMPARE(err.message, message);
}

void TestLocalServerArithmetic::salesByCategory()
{
    auto s = trading();
    QVERIFY(s);
    int err = 0;
    // The sums worked out once outside this code, per order line in single precision as SQL
    // Server computes real: UnitPrice * Quantity exact (money), then 1 - Discount, the product
    // and the division by 100 each rounded to the nearest IEEE single (Python's
    // struct.unpack('<f', struct.pack('<f', x)) after each step, the real discount being the
    // single nearest its literal), CONVERT to money rounding the single's exact value to four
    // places half away from zero, then * 100 and the sum exact. The same lines worked out in
    // double (the discount read as stored) give 3798.49, 1189.28, 1446.99 and 5899.87: every
    // sum a cent or two apart. The order of 1998/1/1 falls outside the view's dates.
    QCOMPARE(rows(s.get(), QStringLiteral("SELECT CategoryID, CategoryName, CategorySales FROM dbo.[Sales by Category] ORDER BY CategoryID"),
                  &err),
             (QStringList{"1|Beverages|3798.5100", "2|Condiments|1189.2900", "3|Confections|1447.0100", "4|Dairy Products|5899.8800"}));
    QCOMPARE(err, 0);
    // Each line as the sample's "extended price" gives it.
    QCOMPARE(rows(s.get(), QStringLiteral("SELECT CONVERT(money, UnitPrice * Quantity * (1 - Discount) / 100) * 100 FROM dbo.[Order Details] "
                                          "WHERE OrderID = 10252 AND ProductID = 18"),
                  &err),
             QStringList{"53.1300"});
    QCOMPARE(err, 0);
}

void TestLocalServerArithmetic::storedExpressions_data()
{
    // A CHECK or DEFAULT kept with its table is typed as a statement's expression is, over the
    // table's columns: each batch makes its own table, and gives its rows or its error.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("error");
    // [precision]: decimal(5,2) * int is exact, 0.10 * 3 = 0.30 (0.30000000000000004 in double),
    // so the row breaks the CHECK: 547.
    QTest::newRow("CHECK of an exact product")
        << "CREATE TABLE dbo.StoredA (d decimal(5,2) CHECK (d * 3 <> 0.3))\nGO\nINSERT dbo.StoredA VALUES (0.1)" << QStringList() << 547;
    // [precedence]: the string takes the column's decimal(5,2): 5.50 * 2 > 10 keeps, 4.99 * 2 does not.
    QTest::newRow("CHECK of a column times a string")
        << "CREATE TABLE dbo.StoredB (price decimal(5,2) CHECK (price * '2' > 10))\nGO\nINSERT dbo.StoredB VALUES (5.5)\n"
           "SELECT price FROM dbo.StoredB\nINSERT dbo.StoredB VALUES (4.99)"
        << QStringList{"5.50"} << 547;
    // [precedence]: a varchar column meeting an int is read as int: '5' + 1 = 6 keeps, and
    // 'abc' is error 245 (not a row that breaks the CHECK).
    QTest::newRow("CHECK of a varchar column plus an int")
        << "CREATE TABLE dbo.StoredC (code varchar(5) CHECK (code + 1 > 5))\nGO\nINSERT dbo.StoredC VALUES ('5')\n"
           "SELECT code FROM dbo.StoredC\nINSERT dbo.StoredC VALUES ('abc')"
        << QStringList{"5"} << 245;
    // [precision]: decimal(4,2) * int is decimal(15,2): 3.00, written so in a varchar column.
    QTest::newRow("DEFAULT of a decimal product")
        << "CREATE TABLE dbo.StoredD (id int, v varchar(20) DEFAULT (CAST(1.5 AS decimal(4,2)) * 2))\nGO\n"
           "INSERT dbo.StoredD (id) VALUES (1)\nSELECT v FROM dbo.StoredD"
        << QStringList{"3.00"} << 0;
    // [observed]: '5' + (1) is 6, the string read as the bracketed int.
    QTest::newRow("DEFAULT of a string plus a bracketed int")
        << "CREATE TABLE dbo.StoredE (id int, v varchar(20) DEFAULT ('5' + (1)))\nGO\n"
           "INSERT dbo.StoredE (id) VALUES (1)\nSELECT v FROM dbo.StoredE"
        << QStringList{"6"} << 0;
}

void TestLocalServerArithmetic::storedExpressions()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, expected);
    QFETCH(int, error);
    auto s = trading();
    QVERIFY(s);
    QStringList got;
    int number = 0;
    for (const QString &batch : sql.split(QStringLiteral("\nGO\n"))) {
        SqlError err;
        std::unique_ptr<Batch> b = s->execute(batch, {}, &err);
        if (b)
            appendRows(b.get(), &got, &err);
        number = err.number;
        if (number)
            break;
    }
    QCOMPARE(number, error);
    QCOMPARE(got, expected);
}

QTEST_GUILESS_MAIN(TestLocalServerArithmetic)
#include "tst_localserver_arithmetic.moc"
