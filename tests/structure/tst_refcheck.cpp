// The reference check: which words of a script are reported as names of missing objects,
// as a table of small scripts, and over every module of the two demo databases.
#include "TestSupport.h"

#include "StructureFixture.h"
#include "catalog/ObjectLists.h"
#include "catalog/ObjectScripts.h"
#include "structure/ReferenceCheck.h"

#include <QtTest>

// Test class for the reference check. QtTest runs the private slots in the order they are
// declared, and initTestCase runs before all of them. The table-driven pair reported_data and
// reported checks small scripts against a fixed list of objects and columns. The other slots call
// the token and variable helpers directly, or check every module that built test databases hold.
class tst_RefCheck : public QObject
{
    Q_OBJECT
private slots:
    // Calls qvntest::resetTestHome once, before any test slot runs.
    void initTestCase() { qvntest::resetTestHome(); }
    void reported_data();
    void reported();
    void tokensAndVariables();
    void demoDatabasesReportNothing();
    void sql2000FixtureReportsNothing();
};

// Each row gives a numeric object type, a script and the exact list of names that should be
// reported. In these rows 10 goes with procedures, 30 with views and 40 with triggers. Reported
// names come out lowercased unless they were double-quoted.
void tst_RefCheck::reported_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("expected");
    // Scripts are appended to this header. The "before the first AS" row shows that only words
    // after the first AS are checked, so Missing in the header is never reported.
    const QString p = QStringLiteral("CREATE PROCEDURE p @a int AS ");
    QTest::newRow("empty script") << 10 << "  " << QStringList();
    QTest::newRow("no AS") << 10 << "SELECT Missing" << QStringList();
    QTest::newRow("before the first AS") << 10 << "CREATE PROC Missing @a int AS SELECT 1" << QStringList();
    QTest::newRow("missing object") << 10 << p + "SELECT * FROM Missing" << QStringList{"missing"};
    // One report per occurrence, in script order: Gone appears twice, so the expected list is
    // gone, missing, gone.
    QTest::newRow("once per occurrence, in order") << 10 << p + "SELECT * FROM Gone g JOIN Missing m ON 1 = 1 JOIN Gone x ON 1 = 1"
                                                   << QStringList{"gone", "missing", "gone"};
    QTest::newRow("double-quoted name keeps its case") << 10 << p + "SELECT * FROM \"Gone Table\"" << QStringList{"Gone Table"};
    // The schema qualifier stays in the report, lowercased with the rest. Row 41 expects nothing
    // for dbo.Book and [sales].[Order], although the object list holds only the unqualified names.
    QTest::newRow("schema-qualified missing object") << 10 << p + "SELECT * FROM dbo.Gone" << QStringList{"dbo.gone"};
    QTest::newRow("words in literals") << 10 << p + "PRINT 'Missing word' + N'Gone'" << QStringList();
    QTest::newRow("words in comments") << 10 << p + "SELECT 1 -- Missing\r\n/* Gone /* nested */ Missing */" << QStringList();
    QTest::newRow("schema-qualified existing objects")
        << 10 << p + "SELECT * FROM dbo.Book JOIN [sales].[Order] o ON o.BookId = 1" << QStringList();
    QTest::newRow("object names ignore case") << 10 << p + "SELECT * FROM BOOK" << QStringList();
    QTest::newRow("temporary table and its columns")
        << 10 << p + "CREATE TABLE #t (x int) INSERT #t (x) SELECT BookId FROM Book SELECT x FROM #t" << QStringList();
    // Variables are expected to pass whether they are declared or not: the system variable
    // @@ROWCOUNT, and @local in a view that has no parameters.
    QTest::newRow("variables") << 30 << "CREATE VIEW v AS SELECT @@ROWCOUNT, @local" << QStringList();
    QTest::newRow("columns of the database") << 30 << "CREATE VIEW v AS SELECT Title, Price FROM Book" << QStringList();
    QTest::newRow("dotted column") << 30 << "CREATE VIEW v AS SELECT b.Price, b.* FROM Book b" << QStringList();
    QTest::newRow("aliases and CTE")
        << 10
        << p + "WITH recent (Id) AS (SELECT BookId FROM Book), older AS (SELECT 1 AS n) "
               "SELECT r.Id, x.total, o.n FROM recent r CROSS APPLY (SELECT COUNT(*) AS total) x, older o"
        << QStringList();
    // inserted and deleted pass only in the type-40 trigger row; the next row, of type 10, expects
    // inserted to be reported.
    QTest::newRow("inserted and deleted in a trigger")
        << 40 << "CREATE TRIGGER t ON Book AFTER UPDATE AS SELECT i.BookId FROM inserted i JOIN deleted d ON d.BookId = i.BookId"
        << QStringList();
    QTest::newRow("inserted outside a trigger") << 10 << p + "SELECT * FROM inserted" << QStringList{"inserted"};
    QTest::newRow("built-in functions")
        << 10 << p + "SELECT GETDATE(), ISNULL(Price, 0), DATEADD(day, 1, SYSDATETIME()), COUNT_BIG(*), SCOPE_IDENTITY() FROM Book"
        << QStringList();
    QTest::newRow("current keywords")
        << 10 << p + "BEGIN TRY THROW 50000, N'x', 1; END TRY BEGIN CATCH SELECT ERROR_MESSAGE() END CATCH" << QStringList();
    QTest::newRow("MERGE") << 10 << p + "MERGE Book AS t USING Author AS s ON t.BookId = s.BookId WHEN MATCHED THEN UPDATE SET Title = s.Title;"
                           << QStringList();
    QTest::newRow("operators")
        << 10 << p + "SELECT Price*2, Price/2, Price%2 FROM Book WHERE Price>=1 AND Price<=2 AND Price!=3 AND Price<>4"
        << QStringList();
    QTest::newRow("numbers in the C locale") << 10 << p + "SELECT 1.5, 2e3, -4, .5 FROM Book" << QStringList();
    QTest::newRow("hex literal") << 10 << p + "SELECT 0x1F" << QStringList();
    QTest::newRow("table variable columns")
        << 10
        << p + "DECLARE @t TABLE (Amount money, Label nvarchar(20)) INSERT @t (Amount, Label) SELECT Price, Title FROM Book "
               "SELECT Amount, Label FROM @t"
        << QStringList();
    QTest::newRow("types of current T-SQL") << 10 << p + "DECLARE @v varchar(10), @s smallint, @u uniqueidentifier" << QStringList();
    QTest::newRow("cursor") << 10 << p + "DECLARE c CURSOR FOR SELECT Title FROM Book OPEN c FETCH NEXT FROM c CLOSE c DEALLOCATE c"
                            << QStringList();
    QTest::newRow("bracketed name") << 10 << p + "SELECT * FROM [Book] JOIN [Gone] g ON 1 = 1" << QStringList{"gone"};
    // The literal that is never closed runs to the end of the script, so Gone is skipped while
    // Missing, which comes before the quote, is still reported.
    QTest::newRow("unclosed literal") << 10 << p + "SELECT * FROM Missing WHERE Title = 'Gone" << QStringList{"missing"};
}

// Only strName is set on each record, so name matching can depend on nothing else. Because found
// starts with a stale entry and count starts at -1, a check that left either output untouched
// would fail the comparisons below.
void tst_RefCheck::reported()
{
    QFETCH(int, type);
    QFETCH(QString, script);
    QFETCH(QStringList, expected);
    QVector<TwoStrRecord> objects;
    for (const char *name : {"Book", "Author", "Order"}) {
        TwoStrRecord r;
        r.strName = QString::fromLatin1(name);
        objects.append(r);
    }
    const QStringList columns = {"BookId", "Title", "Price"};
    // Nothing may be recorded as shown by the answerer, which is checked at the end.
    qvntest::ScriptedAnswerer answers;
    long count = -1;
    QStringList found{QStringLiteral("left over")};
    // The object count is passed separately from the vector, as objects.size().
    const bool any = FindRefToNonExistentObjects(ObjectTypeOf(type), script, objects, objects.size(), columns, count, found);
    QCOMPARE(found, expected);
    // The count output must equal the number of reported names, and the return value must be true
    // exactly when some name was reported.
    QCOMPARE(count, long(expected.size()));
    QCOMPARE(any, !expected.isEmpty());
    QVERIFY(answers.shown().isEmpty());
}

void tst_RefCheck::tokensAndVariables()
{
    QStringList tokens;
    long count = 0;
    // A script of only whitespace gives false and a token count of zero.
    QVERIFY(!GetTokens(QStringLiteral("  \r\n "), tokens, count));
    QCOMPARE(count, 0L);
    QVERIFY(GetTokens(QStringLiteral("CREATE PROC p @A int, @b int AS SELECT \"Keep\""), tokens, count));
    // Tokens are lowercased and split on whitespace, so the comma stays in "int,". The
    // double-quoted word loses its quotes and keeps its case.
    QCOMPARE(tokens, (QStringList{"create", "proc", "p", "@a", "int,", "@b", "int", "as", "select", "Keep"}));
    QStringList vars;
    long varCount = 0;
    // For a procedure both parameters are collected, already lowercased by GetTokens.
    GetVariables(QStringLiteral("x"), tokens, count, otProcedure, vars, varCount);
    QCOMPARE(vars, (QStringList{"@a", "@b"}));
    // The same vars is reused for a view, and the count goes back to zero.
    GetVariables(QStringLiteral("x"), tokens, count, otView, vars, varCount);
    QCOMPARE(varCount, 0L);
    // @@error counts as a variable although it is not in vars. The keyword test accepts
    // surrounding spaces, and the data type test ignores case.
    QVERIFY(IsItVariable(QStringLiteral("@@error"), vars, varCount));
    QVERIFY(IsItSqlKeyword(QStringLiteral(" select ")));
    QVERIFY(IsItMathOperand(QStringLiteral(">=")));
    QVERIFY(IsItSqlDataType(QStringLiteral("NVARCHAR")));
    QVERIFY(!IsItSqlKeyword(QStringLiteral("Book")));
}

// Builds one instance from both demo scripts, then requires every module of types 10 to 40 in each
// database to report nothing.
void tst_RefCheck::demoDatabasesReportNothing()
{
    const QString instance = QStringLiteral("RefCheck");
    QString error;
    QVERIFY2(structfix::buildInstance(instance, {"samples/QvnDemo_v1.sql", "samples/QvnDemo_v2.sql"}, &error),
             qPrintable(error));
    ServerInfo server = structfix::localServer(instance);
    qvntest::ScriptedAnswerer answers;
    // The object and column lists are read once per database and shared by every module check.
    // Reports collect "db.name: names" lines, so a failure message shows every offending module at
    // once.
    auto check = [&](const QString &db, QStringList &reports, int &modules) {
        QVector<TwoStrRecord> objects;
        long objectCount = 0;
        QVERIFY(GetListOfAllObjects(server, db, objects, objectCount, Source));
        QStringList columns;
        long columnCount = 0;
        QVERIFY(GetListOfAllColumns(server, db, columns, columnCount));
        for (long type : {10L, 20L, 30L, 40L}) {
            QVector<TwoStrRecord> list;
            long count = 0;
            QVERIFY(GetAllObjectsOfType(ObjectTypeOf(type), server, db, list, count, Source));
            for (long i = 0; i < count; ++i) {
                bool ok = false;
                const QString text = GetObjectText(server, list.at(i).strName, db, ObjectTypeOf(type), list.at(i).lngId, &ok);
                // Requiring ok and non-empty text keeps a failed fetch from passing as a module
                // with no reports.
                QVERIFY2(ok && !text.isEmpty(), qPrintable(list.at(i).strName));
                long found = 0;
                QStringList names;
                if (FindRefToNonExistentObjects(ObjectTypeOf(type), text, objects, objectCount, columns, found, names))
                    reports.append(db + QLatin1Char('.') + list.at(i).strName + QStringLiteral(": ") + names.join(u' '));
                ++modules;
            }
        }
    };
    for (const QString &db : {QStringLiteral("QvnDemo_v1"), QStringLiteral("QvnDemo_v2")}) {
        QStringList reports;
        int modules = 0;
        check(db, reports, modules);
        // At least ten modules per database, so an empty enumeration cannot pass vacuously.
        QVERIFY(modules >= 10);
        QVERIFY2(reports.isEmpty(), qPrintable(reports.join(u'\n')));
    }

    // A copy of v2 with one procedure that still reads the wish list of v1.
    QFile v2(QStringLiteral(QVN_SOURCE_DIR "/samples/QvnDemo_v2.sql"));
    QVERIFY(v2.open(QIODevice::ReadOnly));
    QString copy = QString::fromUtf8(v2.readAll());
    // Renaming every occurrence of the database name makes the script create a separate database,
    // leaving QvnDemo_v2 as it was built.
    copy.replace(QLatin1String("QvnDemo_v2"), QLatin1String("QvnDemo_v2copy"));
    copy += QStringLiteral("\nCREATE PROCEDURE dbo.usp_Wishes @CustomerId int\nAS\n"
                           "SELECT w.* FROM dbo.Wishlist w WHERE w.CustomerId = @CustomerId\nGO\n");
    QVERIFY2(structfix::runSql(instance, QString(), copy, &error), qPrintable(error));
    QVector<TwoStrRecord> objects;
    long objectCount = 0;
    QVERIFY(GetListOfAllObjects(server, QStringLiteral("QvnDemo_v2copy"), objects, objectCount, Source));
    QStringList columns;
    long columnCount = 0;
    QVERIFY(GetListOfAllColumns(server, QStringLiteral("QvnDemo_v2copy"), columns, columnCount));
    // This overload is called without an id or ok flag; only the name is used to find the
    // procedure.
    const QString text = GetObjectText(server, QStringLiteral("usp_Wishes"), QStringLiteral("QvnDemo_v2copy"), otProcedure);
    long found = 0;
    QStringList names;
    QVERIFY(FindRefToNonExistentObjects(otProcedure, text, objects, objectCount, columns, found, names));
    // Exactly one report, with the qualifier kept and the name lowercased.
    QCOMPARE(names, QStringList{QStringLiteral("dbo.wishlist")});
}

void tst_RefCheck::sql2000FixtureReportsNothing()
{
    // Before 2005 there are no permissions to read for the list of all objects.
    const QString instance = QStringLiteral("RefCheck2000");
    QString error;
    // The instance is built with the Sql2000 version profile, for both the fixture script and the
    // server below.
    QVERIFY2(structfix::buildInstance(instance, {"tests/catalog/fixtures/shop2000.sql"}, &error, localserver::VersionProfile::Sql2000),
             qPrintable(error));
    ServerInfo server = structfix::localServer(instance, localserver::VersionProfile::Sql2000);
    const QString db = QStringLiteral("Shop2000");
    qvntest::ScriptedAnswerer answers;
    QVector<TwoStrRecord> objects;
    long objectCount = 0;
    QVERIFY(GetListOfAllObjects(server, db, objects, objectCount, Source));
    QStringList columns;
    long columnCount = 0;
    QVERIFY(GetListOfAllColumns(server, db, columns, columnCount));
    QStringList checked;
    // Only types 10 to 30 are enumerated here.
    for (long type : {10L, 20L, 30L}) {
        QVector<TwoStrRecord> list;
        long count = 0;
        QVERIFY(GetAllObjectsOfType(ObjectTypeOf(type), server, db, list, count, Source));
        for (long i = 0; i < count; ++i) {
            const QString text = GetObjectText(server, list.at(i).strName, db, ObjectTypeOf(type), list.at(i).lngId);
            long found = 0;
            QStringList names;
            // Any report fails the check, and the failure message names the module and what was
            // reported.
            QVERIFY2(!FindRefToNonExistentObjects(ObjectTypeOf(type), text, objects, objectCount, columns, found, names),
                     qPrintable(list.at(i).strName + QStringLiteral(": ") + names.join(u' ')));
            checked << list.at(i).strName;
        }
    }
    // The exact list, in order, fixes both which modules exist in the fixture and the order in
    // which they were enumerated across the types.
    QCOMPARE(checked, (QStringList{"usp_Items", "fn_Double", "fn_Items", "vItems"}));
    QVERIFY(answers.shown().isEmpty());
}

// QTEST_MAIN supplies main(). The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(tst_RefCheck)
#include "tst_refcheck.moc"
