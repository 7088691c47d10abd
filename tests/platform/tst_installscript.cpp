// An install script shaped like the published ones of sample databases, loaded through
// qvn-sql -i as a user loads it: guards before every CREATE and DROP, a hundred data batches
// in an order that breaks the foreign keys (the constraints off while loading and checked
// again after), dates as string literals in three formats, views that filter by date
// literals and join through nested parentheses, pictures mended by binary concatenation.
// The figures below follow from the script's data, not from a run of it.

#include "platform/localserver/LocalServer.h"
#include "LocalServerRows.h"
#include "QvnSqlRun.h"
#include "TestSupport.h"

#include <QtTest>

using namespace localserver;

namespace {

const QString kServer = QStringLiteral("(localdb)\\Install");
const QString kScript = QStringLiteral(QVN_SOURCE_DIR "/tests/platform/fixtures/traders.sql");

using Load = QvnSqlRun;

Load loadScript()
{
    return runQvnSql({QStringLiteral("-S"), kServer, QStringLiteral("-d"), QStringLiteral("Traders"), QStringLiteral("-i"), kScript}, 170000);
}

} // namespace

class TestInstallScript : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loadsWithoutError();
    void figures_data();
    void figures();
    void constraintsAreCheckedAfterLoading();
    void loadsAgainOverItself();

private:
    std::unique_ptr<Session> session()
    {
        return connectTo(kServer, QStringLiteral("Traders"));
    }
    Load first;
};

void TestInstallScript::initTestCase()
{
    qvntest::resetTestHome();
    SqlError err;
    QVERIFY2(Instances::create(QStringLiteral("Install"), VersionProfile::Current, &err), qPrintable(err.message));
    QVERIFY2(Instances::runScript(kServer, QString(), QStringLiteral("CREATE DATABASE Traders"), &err), qPrintable(err.message));
    first = loadScript();
}

void TestInstallScript::loadsWithoutError()
{
    const QString what = QStringLiteral("exit %1\n%2%3").arg(first.exitCode).arg(first.out, first.err);
    QVERIFY2(first.exitCode == 0, qPrintable(what));
    QVERIFY2(first.err.isEmpty() && first.out.isEmpty(), qPrintable(what));
}

void TestInstallScript::figures_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("answer");

    // Orders k = 1..100 (OrderID 10000 + k) hold k mod 3 + 1 lines each: the cycle 2, 3, 1 over
    // k = 1..99 is 33 times 6, and order 100 holds 2.
    QTest::newRow("regions") << "SELECT COUNT(*) FROM dbo.Regions" << "4";
    QTest::newRow("customers") << "SELECT COUNT(*) FROM dbo.Customers" << "10";
    QTest::newRow("employees") << "SELECT COUNT(*) FROM dbo.Employees" << "5";
    QTest::newRow("products") << "SELECT COUNT(*) FROM dbo.Products" << "10";
    QTest::newRow("orders") << "SELECT COUNT(*) FROM dbo.Orders" << "100";
    QTest::newRow("order lines") << "SELECT COUNT(*) FROM dbo.OrderLines" << "200";
    // Every seventh order is not shipped yet.
    QTest::newRow("shipped") << "SELECT COUNT(*) FROM dbo.Orders WHERE ShippedDate IS NOT NULL" << "86";

    // Orders 1..30 are of 1 to 30 July 1996, 31..80 of 1997 (month (k - 31) mod 12 + 1, day
    // (k - 31) div 12 + 1), 81..100 of 1 to 20 January 1998.
    QTest::newRow("view: 1997 by yyyymmdd") << "SELECT COUNT(*) FROM dbo.Orders1997" << "50";
    QTest::newRow("view: July 1996 by m/d/yyyy") << "SELECT COUNT(*) FROM dbo.FirstDaysOfJuly1996" << "10";
    QTest::newRow("view: one day") << "SELECT OrderID FROM dbo.FirstOfMarch1997" << "10033";
    // Multiples of 7 up to 77.
    QTest::newRow("view: unshipped before 1998") << "SELECT COUNT(*) FROM dbo.Unshipped" << "11";
    // Orders 81..98 are three cycles of 1, 2, 3 lines twice over (36), order 99 holds 1 and 100 holds 2.
    QTest::newRow("view: nested joins") << "SELECT COUNT(*) FROM dbo.Lines1998" << "39";
    QTest::newRow("view: nested joins, its columns")
        << "SELECT TOP 1 OrderID, CompanyName, ProductName, Quantity FROM dbo.Lines1998 ORDER BY OrderID, ProductName"
        << "10081|Customer 1|Product 2|2";
    // Order k's line j is product (k + j) mod 10 + 1; products 9 and 10 are discontinued: the
    // lines whose k + j ends in 8 or 9, four in every ten orders.
    QTest::newRow("view: products of discontinued lines") << "SELECT COUNT(*) FROM dbo.OrderProducts" << "40";
    QTest::newRow("view: its columns keep their names")
        << "SELECT name FROM sys.columns WHERE object_id = OBJECT_ID('dbo.OrderProducts') ORDER BY column_id"
        << "OrderID;ProductID;CustomerID;ProductName;UnitPrice";
    QTest::newRow("view: a column by its own name")
        << "SELECT MIN(ProductID), MAX(ProductID) FROM dbo.OrderProducts" << "9|10";

    // Employee e was hired on day 10 + e of month e of 1992 + e; its picture is 0xEE02FF80
    // with the last byte set to 0x00 after loading.
    QTest::newRow("dates in three formats") << "SELECT COUNT(*) FROM dbo.Employees WHERE HireDate < '1995-01-01'" << "2";
    QTest::newRow("hire date") << "SELECT CONVERT(varchar(10), HireDate, 120) FROM dbo.Employees WHERE EmployeeID = 3"
                               << "1995-03-13";
    QTest::newRow("pictures mended") << "SELECT EmployeeID FROM dbo.Employees WHERE Photo = 0x0302FF00" << "3";
    QTest::newRow("pictures keep their length")
        << "SELECT COUNT(*) FROM dbo.Employees WHERE DATALENGTH(Photo) = 4 AND SUBSTRING(Photo, 4, 1) = 0x00" << "5";
    QTest::newRow("constraints trusted again")
        << "SELECT COUNT(*) FROM sysobjects WHERE xtype IN ('F', 'C') AND OBJECTPROPERTY(id, 'CnstIsNotTrusted') = 0"
        << "8";
}

void TestInstallScript::figures()
{
    QFETCH(QString, sql);
    QFETCH(QString, answer);
    auto s = session();
    QVERIFY(s);
    int error = 0;
    const QStringList got = rows(s.get(), sql, &error);
    QCOMPARE(error, 0);
    QCOMPARE(got.join(u';'), answer);
}

void TestInstallScript::constraintsAreCheckedAfterLoading()
{
    auto s = session();
    QVERIFY(s);
    int error = 0;
    rows(s.get(), QStringLiteral("INSERT dbo.OrderLines VALUES (99999, 1, 1, 2.50)"), &error);
    QCOMPARE(error, 547);
    rows(s.get(), QStringLiteral("INSERT dbo.OrderLines VALUES (10001, 5, 0, 2.50)"), &error);
    QCOMPARE(error, 547);
    QCOMPARE(rows(s.get(), QStringLiteral("SELECT COUNT(*) FROM dbo.OrderLines")), QStringList{QStringLiteral("200")});
}

void TestInstallScript::loadsAgainOverItself()
{
    // The second time every guard holds: the views and tables are dropped, children first, and made again.
    const Load again = loadScript();
    QVERIFY2(again.exitCode == 0 && again.err.isEmpty(),
             qPrintable(QStringLiteral("exit %1\n%2%3").arg(again.exitCode).arg(again.out, again.err)));
    auto s = session();
    QVERIFY(s);
    QCOMPARE(rows(s.get(), QStringLiteral("SELECT (SELECT COUNT(*) FROM dbo.Orders), (SELECT COUNT(*) FROM dbo.OrderLines),"
                                          " (SELECT COUNT(*) FROM dbo.Orders1997), (SELECT COUNT(*) FROM dbo.Lines1998)")),
             QStringList{QStringLiteral("100|200|50|39")});
}

QTEST_GUILESS_MAIN(TestInstallScript)
#include "tst_installscript.moc"
