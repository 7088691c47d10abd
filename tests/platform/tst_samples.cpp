// The demo databases of samples/ and the demo set-up that scripts/run calls.

#include <QtTest>

#include "TestSupport.h"

namespace {

const QString kTool = QStringLiteral(QVN_BINARY_DIR "/qvn-sql");
const QString kSource = QStringLiteral(QVN_SOURCE_DIR);
const QString kSamples = QStringLiteral("(localdb)\\Samples");
const QString kDemo = QStringLiteral("(localdb)\\Demo");

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

Run runProgram(const QString &program, const QStringList &args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("SQLCMDPASSWORD"));
    p.setProcessEnvironment(env);
    p.start(program, args);
    Run r;
    if (!p.waitForStarted(30000)) {
        r.err = program + QStringLiteral(" did not start");
        return r;
    }
    p.closeWriteChannel();
    if (!p.waitForFinished(300000)) {
        p.kill();
        p.waitForFinished();
        r.err = program + QStringLiteral(" did not finish");
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QString describe(const Run &r)
{
    return QStringLiteral("exit %1\n--- stdout\n%2--- stderr\n%3").arg(r.exitCode).arg(r.out, r.err);
}

/// The rows of a query without its header line, or a line that says why there are none.
QStringList rows(const QString &server, const QString &database, const QString &sql)
{
    const Run r = runProgram(kTool, {QStringLiteral("-S"), server, QStringLiteral("-d"), database,
                                     QStringLiteral("-Q"), QStringLiteral("SET NOCOUNT ON\n") + sql});
    if (r.exitCode != 0)
        return {QStringLiteral("<failed> ") + describe(r)};
    QStringList lines = r.out.split(QLatin1Char('\n'));
    if (lines.size() < 2 || !lines.last().isEmpty())
        return {QStringLiteral("<no result> ") + describe(r)};
    lines.removeLast();
    lines.removeFirst();
    return lines;
}

QStringList databases(const QString &server)
{
    return rows(server, QStringLiteral("master"), QStringLiteral("SELECT name FROM sysdatabases ORDER BY name"));
}

} // namespace

class tst_Samples : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void samplesLoad_data();
    void samplesLoad();
    void catalogShowsTheDemoFeatures_data();
    void catalogShowsTheDemoFeatures();
    void procedureTextIsKeptAsWritten();
    void demoSetUpDropsWhatItFailedToBuild();
    void demoSetUpCreatesWhatIsMissingAndKeepsChanges();
};

void tst_Samples::initTestCase()
{
    qvntest::resetTestHome();
    QVERIFY2(QFileInfo(kTool).isExecutable(), qPrintable(kTool + QStringLiteral(" is not built")));
}

void tst_Samples::samplesLoad_data()
{
    QTest::addColumn<QString>("database");
    QTest::newRow("v1") << "QvnDemo_v1";
    QTest::newRow("v2") << "QvnDemo_v2";
}

void tst_Samples::samplesLoad()
{
    QFETCH(QString, database);
    const Run r = runProgram(kTool, {QStringLiteral("-S"), kSamples, QStringLiteral("-b"), QStringLiteral("-i"),
                                     kSource + QStringLiteral("/samples/") + database + QStringLiteral(".sql")});
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    QVERIFY2(!r.err.contains(QStringLiteral("Msg ")), qPrintable(r.err));
    QVERIFY(databases(kSamples).contains(database));
}

void tst_Samples::catalogShowsTheDemoFeatures_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("expected");

    const QString v1 = QStringLiteral("QvnDemo_v1");
    const QString v2 = QStringLiteral("QvnDemo_v2");

    const QString schemas = QStringLiteral("SELECT name FROM sys.schemas WHERE name IN ('dbo', 'sales') ORDER BY name");
    QTest::newRow("v1: two schemas") << v1 << schemas << QStringList{"dbo", "sales"};
    QTest::newRow("v2: two schemas") << v2 << schemas << QStringList{"dbo", "sales"};

    const QString sameName = QStringLiteral(
        "SELECT SCHEMA_NAME(schema_id) AS s, name FROM sys.objects WHERE name = 'Discount' AND type = 'U' ORDER BY s");
    QTest::newRow("v1: a table of the same name in both schemas") << v1 << sameName
        << QStringList{"dbo\tDiscount", "sales\tDiscount"};

    const QString tables = QStringLiteral(
        "SELECT TABLE_SCHEMA, TABLE_NAME FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_TYPE = 'BASE TABLE' "
        "ORDER BY TABLE_SCHEMA, TABLE_NAME");
    const QStringList commonTables{"dbo\tAuthor", "dbo\tBook", "dbo\tDiscount", "dbo\tEdition",
                                   "dbo\tPriceHistory", "dbo\tPublisher", "dbo\tSearchLog"};
    QTest::newRow("v1: tables") << v1 << tables
        << commonTables + QStringList{"dbo\tWishlist", "sales\tCustomer", "sales\tDiscount", "sales\tOrder", "sales\tOrderLine"};
    QTest::newRow("v2: tables") << v2 << tables
        << commonTables + QStringList{"sales\tCustomer", "sales\tDiscount", "sales\tOrder", "sales\tOrderLine", "sales\tReview"};

    const QString bookColumns = QStringLiteral(
        "SELECT name, length FROM syscolumns WHERE id = object_id('dbo.Book') ORDER BY colid");
    QTest::newRow("v1: columns of dbo.Book") << v1 << bookColumns
        << QStringList{"BookId\t4", "Isbn\t13", "Title\t400", "AuthorId\t4", "PublisherId\t4", "Price\t5",
                       "PublishedOn\t3", "Pages\t2", "InPrint\t1"};
    QTest::newRow("v2: columns of dbo.Book") << v2 << bookColumns
        << QStringList{"BookId\t4", "Isbn\t13", "Title\t500", "Subtitle\t400", "AuthorId\t4", "PublisherId\t4",
                       "Price\t5", "PublishedOn\t3", "Pages\t2", "InPrint\t1"};

    const QString twoColumnKeys = QStringLiteral(
        "SELECT c.name, f1.name, f2.name, r1.name, r2.name FROM sysreferences r "
        "JOIN sysobjects c ON c.id = r.constid "
        "JOIN syscolumns f1 ON f1.id = r.fkeyid AND f1.colid = r.fkey1 "
        "JOIN syscolumns f2 ON f2.id = r.fkeyid AND f2.colid = r.fkey2 "
        "JOIN syscolumns r1 ON r1.id = r.rkeyid AND r1.colid = r.rkey1 "
        "JOIN syscolumns r2 ON r2.id = r.rkeyid AND r2.colid = r.rkey2 "
        "ORDER BY c.name");
    QTest::newRow("v1: a foreign key over two columns") << v1 << twoColumnKeys
        << QStringList{"FK_OrderLine_Edition\tBookId\tEditionNo\tBookId\tEditionNo"};

    const QString foreignKeys = QStringLiteral("SELECT name FROM sysobjects WHERE xtype = 'F' ORDER BY name");
    QTest::newRow("v1: foreign keys") << v1 << foreignKeys
        << QStringList{"FK_Book_Author", "FK_Book_Publisher", "FK_Discount_Publisher", "FK_Edition_Book",
                       "FK_Order_Customer", "FK_OrderLine_Edition", "FK_OrderLine_Order", "FK_Wishlist_Book",
                       "FK_Wishlist_Customer"};
    QTest::newRow("v2: foreign keys") << v2 << foreignKeys
        << QStringList{"FK_Book_Author", "FK_Book_Publisher", "FK_Discount_Publisher", "FK_Edition_Book",
                       "FK_Order_Customer", "FK_OrderLine_Edition", "FK_OrderLine_Order", "FK_Review_Book",
                       "FK_Review_Customer"};

    QTest::newRow("v1: identity seeds and increments") << v1
        << QStringLiteral("SELECT ident_seed('dbo.Publisher') AS s, ident_incr('dbo.Publisher') AS i, "
                          "ident_seed('sales.[Order]') AS o, ident_seed('Edition') AS e")
        << QStringList{"10\t5\t1000\tNULL"};

    QTest::newRow("v1: clustered indexes, named PK_ and otherwise") << v1
        << QStringLiteral("SELECT o.name, i.name FROM sysindexes i JOIN sysobjects o ON o.id = i.id "
                          "WHERE i.indid = 1 AND o.name IN ('Author', 'PriceHistory', 'Customer', 'vAuthorBookCount') "
                          "ORDER BY o.name")
        << QStringList{"Author\tPK_Author", "Customer\tUX_Customer_Email", "PriceHistory\tCIX_PriceHistory_Book",
                       "vAuthorBookCount\tIX_vAuthorBookCount"};

    QTest::newRow("v1: unique indexes of dbo.Book and dbo.Publisher") << v1
        << QStringLiteral("SELECT i.name FROM sysindexes i WHERE i.id IN (object_id('dbo.Book'), object_id('dbo.Publisher')) "
                          "AND INDEXPROPERTY(i.id, i.name, 'IsUnique') = 1 AND i.indid > 1 ORDER BY i.name")
        << QStringList{"UQ_Book_Isbn", "UX_Publisher_Name"};

    const QString titleKeys = QStringLiteral(
        "SELECT c.name FROM sysindexkeys k JOIN sysindexes i ON i.id = k.id AND i.indid = k.indid "
        "JOIN syscolumns c ON c.id = k.id AND c.colid = k.colid WHERE i.name = 'IX_Book_Title' ORDER BY k.keyno");
    QTest::newRow("v1: index keys") << v1 << titleKeys << QStringList{"Title"};
    QTest::newRow("v2: index keys") << v2 << titleKeys << QStringList{"Title", "Subtitle"};

    QTest::newRow("v1: a table with an index and nothing else") << v1
        << QStringLiteral("SELECT i.indid, i.name, (SELECT COUNT(*) FROM sysobjects o WHERE o.parent_obj = i.id) AS owned "
                          "FROM sysindexes i WHERE i.id = object_id('dbo.SearchLog') AND i.indid > 0")
        << QStringList{"2\tIX_SearchLog_Term\t0"};

    QTest::newRow("v1: named and unnamed defaults") << v1
        << QStringLiteral("SELECT o.name, c.name, CASE WHEN d.name = 'DF_Author_Country' THEN d.name "
                          "WHEN LEN(d.name) > 0 THEN 'generated' END "
                          "FROM syscolumns c JOIN sysobjects o ON o.id = c.id JOIN sysobjects d ON d.id = c.cdefault "
                          "WHERE o.name IN ('Author', 'Publisher') ORDER BY o.name, c.colid")
        << QStringList{"Author\tCountry\tDF_Author_Country", "Publisher\tCreatedAt\tgenerated"};

    QTest::newRow("v1: programmable objects") << v1
        << QStringLiteral("SELECT name, OBJECTPROPERTY(id, 'IsProcedure'), OBJECTPROPERTY(id, 'IsScalarFunction'), "
                          "OBJECTPROPERTY(id, 'IsInlineFunction'), OBJECTPROPERTY(id, 'IsTableFunction'), "
                          "OBJECTPROPERTY(id, 'IsView'), OBJECTPROPERTY(id, 'IsTrigger') "
                          "FROM sysobjects WHERE xtype IN ('P', 'FN', 'IF', 'TF', 'V', 'TR') ORDER BY name")
        << QStringList{"fn_BooksByPublisher\t0\t0\t1\t1\t0\t0",   // an inline function is table-valued too
                       "fn_CustomerSpend\t0\t0\t0\t1\t0\t0",
                       "fn_FullName\t0\t1\t0\t0\t0\t0",
                       "trg_Book_PriceHistory\t0\t0\t0\t0\t0\t1",
                       "trg_Order_KeepShipped\t0\t0\t0\t0\t0\t1",
                       "usp_BooksByAuthor\t1\t0\t0\t0\t0\t0",
                       "usp_PlaceOrder\t1\t0\t0\t0\t0\t0",
                       "usp_RepriceBook\t1\t0\t0\t0\t0\t0",
                       "vAuthorBookCount\t0\t0\t0\t0\t1\t0",
                       "vBookList\t0\t0\t0\t0\t1\t0",
                       "vOrderTotal\t0\t0\t0\t0\t1\t0"};
    QTest::newRow("v2: scalar functions") << v2
        << QStringLiteral("SELECT name FROM sysobjects WHERE xtype = 'FN' ORDER BY name")
        << QStringList{"fn_FullName", "fn_PriceWithTax"};

    QTest::newRow("v1: trigger tables") << v1
        << QStringLiteral("SELECT t.name, p.name FROM sysobjects t JOIN sysobjects p ON p.id = t.parent_obj "
                          "WHERE t.xtype = 'TR' ORDER BY t.name")
        << QStringList{"trg_Book_PriceHistory\tBook", "trg_Order_KeepShipped\tOrder"};


    const QString columnGrants = QStringLiteral(
        "SELECT c.name, p.permission_name, p.state_desc FROM sys.database_permissions p "
        "JOIN sys.columns c ON c.object_id = p.major_id AND c.column_id = p.minor_id "
        "WHERE p.major_id = object_id('sales.Customer') ORDER BY c.name");
    QTest::newRow("v1: column permissions") << v1 << columnGrants
        << QStringList{"CustomerId\tSELECT\tGRANT", "FullName\tSELECT\tGRANT"};
    QTest::newRow("v2: column permissions") << v2 << columnGrants
        << QStringList{"CustomerId\tSELECT\tGRANT", "Email\tSELECT\tGRANT", "FullName\tSELECT\tGRANT"};

    const QString orderPermissions = QStringLiteral(
        "SELECT permission_name, state_desc, USER_NAME(grantee_principal_id) FROM sys.database_permissions "
        "WHERE major_id = object_id('sales.[Order]')");
    QTest::newRow("v1: a denied permission") << v1 << orderPermissions << QStringList{"DELETE\tDENY\tpublic"};
    QTest::newRow("v2: no denied permission") << v2 << orderPermissions << QStringList{};

    const QString unicode = QStringLiteral(
        "SELECT FirstName, LastName FROM dbo.Author WHERE AuthorId IN (4, 5, 6) ORDER BY AuthorId");
    QTest::newRow("v1: Unicode names") << v1 << unicode
        << QStringList{"Мария\tСоколова", "花子\t山田", "Ηλέκτρα\tΠαπά"};
    QTest::newRow("v2: Unicode names") << v2 << unicode
        << QStringList{"Мария\tСоколова", "花子\t山田", "Ηλέκτρα\tΠαππά"};
    QTest::newRow("v1: text beyond the BMP and across lines") << v1
        << QStringLiteral("SELECT o.Note, a.Biography FROM sales.[Order] o, dbo.Author a "
                          "WHERE o.OrderId = 1004 AND a.AuthorId = 6")
        << QStringList{"Gift wrap, please 🎁\tHistorian of small harbours.\\nLives on an island with no cars."};

    const QString nulls = QStringLiteral(
        "SELECT COUNT(*) AS n, COUNT(BirthDate) AS born FROM dbo.Author");
    QTest::newRow("v1: NULLs") << v1 << nulls << QStringList{"9\t7"};
    QTest::newRow("v2: NULLs") << v2 << nulls << QStringList{"10\t9"};

    const QString defaultsApplied = QStringLiteral(
        "SELECT a.Country, c.Newsletter FROM dbo.Author a, sales.Customer c "
        "WHERE a.LastName = N'Bellweather' AND c.Email = 'guest.reader@mail.example'");
    QTest::newRow("v1: defaults filled in") << v1 << defaultsApplied << QStringList{"GB\t0"};

    const QString identities = QStringLiteral(
        "SELECT (SELECT MIN(PublisherId) FROM dbo.Publisher), (SELECT MAX(PublisherId) FROM dbo.Publisher), "
        "(SELECT MIN(OrderId) FROM sales.[Order]), (SELECT MAX(OrderId) FROM sales.[Order])");
    QTest::newRow("v1: identity values") << v1 << identities << QStringList{"10\t30\t1000\t1009"};
    QTest::newRow("v2: identity values") << v2 << identities << QStringList{"10\t30\t1000\t1012"};

    const QString decimalsAndDates = QStringLiteral(
        "SELECT COUNT(*) FROM dbo.Book WHERE (Price = 1450.00 AND PublishedOn = '2023-01-15') "
        "OR (Price > 13.48 AND Price < 13.50) OR (BookId = 2 AND Price = 9.50)");
    QTest::newRow("v1: decimals and dates") << v1 << decimalsAndDates << QStringList{"3"};
    QTest::newRow("v2: decimals and dates") << v2 << decimalsAndDates << QStringList{"2"};
}

void tst_Samples::catalogShowsTheDemoFeatures()
{
    QFETCH(QString, database);
    QFETCH(QString, sql);
    QFETCH(QStringList, expected);
    QCOMPARE(rows(kSamples, database, sql), expected);
}

void tst_Samples::procedureTextIsKeptAsWritten()
{
    // The line breaks inside the text stay; the one before the next GO belongs to the GO.
    // The server may keep or drop the blank line ahead of CREATE.
    const QStringList text = rows(kSamples, QStringLiteral("QvnDemo_v1"),
                                  QStringLiteral("SELECT text FROM syscomments WHERE id = object_id('dbo.usp_RepriceBook')"));
    QCOMPARE(text.size(), 1);
    QString body = text.first();
    if (body.startsWith(QLatin1String("\\n")))
        body.remove(0, 2);
    QCOMPARE(body, QStringLiteral("CREATE PROCEDURE dbo.usp_RepriceBook\\n    @BookId int,\\n    @NewPrice decimal(9,2)\\n"
                                  "AS\\nUPDATE dbo.Book SET Price = @NewPrice WHERE BookId = @BookId"));
}

void tst_Samples::demoSetUpDropsWhatItFailedToBuild()
{
    // A copy of the set-up whose first sample fails half-way.
    const QString fake = qvntest::testHome() + QStringLiteral("/fake-root");
    QVERIFY(QDir().mkpath(fake + QStringLiteral("/scripts")));
    QVERIFY(QDir().mkpath(fake + QStringLiteral("/samples")));
    QVERIFY(QFile::copy(kSource + QStringLiteral("/scripts/demo"), fake + QStringLiteral("/scripts/demo")));
    QVERIFY(QFile::copy(kSource + QStringLiteral("/samples/QvnDemo_v2.sql"),
                        fake + QStringLiteral("/samples/QvnDemo_v2.sql")));
    QFile broken(fake + QStringLiteral("/samples/QvnDemo_v1.sql"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("CREATE DATABASE QvnDemo_v1\nGO\nUSE QvnDemo_v1\nGO\n"
                 "CREATE TABLE dbo.Half (Id int NOT NULL)\nGO\n"
                 "INSERT INTO dbo.NoSuchTable (Id) VALUES (1)\nGO\n"
                 "CREATE TABLE dbo.NeverReached (Id int NOT NULL)\nGO\n");
    broken.close();

    const Run r = runProgram(fake + QStringLiteral("/scripts/demo"), {QStringLiteral(QVN_BINARY_DIR)});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QStringLiteral("samples/QvnDemo_v1.sql failed to load")), qPrintable(describe(r)));
    QVERIFY2(r.err.contains(QStringLiteral("Msg 208,")), qPrintable(describe(r)));
    const QStringList left = databases(kDemo);
    QVERIFY2(left.contains(QStringLiteral("master")) && !left.contains(QStringLiteral("QvnDemo_v1"))
                 && !left.contains(QStringLiteral("QvnDemo_v2")),
             qPrintable(left.join(QLatin1Char('\n'))));
}

void tst_Samples::demoSetUpCreatesWhatIsMissingAndKeepsChanges()
{
    const QString demo = kSource + QStringLiteral("/scripts/demo");
    const QStringList build{QStringLiteral(QVN_BINARY_DIR)};

    Run r = runProgram(demo, build);
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    QVERIFY2(r.out.contains(QStringLiteral("creating QvnDemo_v1")) && r.out.contains(QStringLiteral("creating QvnDemo_v2")),
             qPrintable(describe(r)));
    // What a new user is shown: the demo databases beside the server's own.
    const QStringList all = databases(kDemo);
    QVERIFY2(all.contains(QStringLiteral("master")) && all.contains(QStringLiteral("QvnDemo_v1"))
                 && all.contains(QStringLiteral("QvnDemo_v2")),
             qPrintable(all.join(QLatin1Char('\n'))));

    // Two saved processes that a first run replays as they are: unattended here, as the
    // tests have no display.
    QFile comps(QDir::homePath() + QStringLiteral("/Documents/qvn_comps.ini"));
    QVERIFY2(comps.open(QIODevice::ReadOnly), qPrintable(comps.fileName()));
    const QByteArray processes = comps.readAll();
    comps.close();
    QVERIFY2(processes.contains("[Demo - structure of the two bookshop databases]")
                 && processes.contains("[Demo - data of the Edition table]"),
             processes.constData());
    for (const char *id : {"1", "2"}) {
        r = runProgram(QStringLiteral(QVN_BINARY_DIR "/quorvane"), {QStringLiteral("/RunSavedComp"), QLatin1String(id)});
        QVERIFY2(r.exitCode == 0 && r.err.contains(QStringLiteral("Exit status 0")), qPrintable(describe(r)));
    }

    // What a user changes stays as it is.
    r = runProgram(kTool, {QStringLiteral("-S"), kDemo, QStringLiteral("-d"), QStringLiteral("QvnDemo_v1"),
                           QStringLiteral("-Q"), QStringLiteral("UPDATE dbo.Book SET Price = 99.99 WHERE BookId = 1")});
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    r = runProgram(kTool, {QStringLiteral("-S"), kDemo, QStringLiteral("-d"), QStringLiteral("QvnDemo_v2"),
                           QStringLiteral("-Q"), QStringLiteral("DROP TABLE sales.Review")});
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));

    r = runProgram(demo, build);
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    QVERIFY2(!r.out.contains(QStringLiteral("creating")), qPrintable(describe(r)));
    QVERIFY(comps.open(QIODevice::ReadOnly));
    QCOMPARE(comps.readAll(), processes);   // the user's processes are never rewritten
    comps.close();
    QCOMPARE(databases(kDemo), all);
    const QString price = QStringLiteral("SELECT COUNT(*) FROM dbo.Book WHERE BookId = 1 AND Price = 99.99");
    const QString review = QStringLiteral("SELECT COUNT(*) FROM sysobjects WHERE name = 'Review'");
    QCOMPARE(rows(kDemo, QStringLiteral("QvnDemo_v1"), price), QStringList{QStringLiteral("1")});
    QCOMPARE(rows(kDemo, QStringLiteral("QvnDemo_v2"), review), QStringList{QStringLiteral("0")});

    // A database that went missing comes back; the other one is left alone.
    r = runProgram(kTool, {QStringLiteral("-S"), kDemo, QStringLiteral("-Q"), QStringLiteral("DROP DATABASE QvnDemo_v2")});
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    r = runProgram(demo, build);
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    QVERIFY2(!r.out.contains(QStringLiteral("creating QvnDemo_v1")) && r.out.contains(QStringLiteral("creating QvnDemo_v2")),
             qPrintable(describe(r)));
    QCOMPARE(databases(kDemo), all);
    QCOMPARE(rows(kDemo, QStringLiteral("QvnDemo_v1"), price), QStringList{QStringLiteral("1")});
    QCOMPARE(rows(kDemo, QStringLiteral("QvnDemo_v2"), review), QStringList{QStringLiteral("1")});
}

QTEST_GUILESS_MAIN(tst_Samples)
#include "tst_samples.moc"
