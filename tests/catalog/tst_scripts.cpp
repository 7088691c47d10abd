// Object scripts and CREATE statements on the demo databases, and the round trip: the
// statements built for every object of the v1 demo database, run on a new database,
// give back the same scripts.

#include "TestSupport.h"
#include "CatalogFixture.h"

#include "catalog/ObjectLists.h"
#include "catalog/ObjectScripts.h"
#include "catalog/RecordCount.h"
#include "catalog/SqlBuilders.h"
#include "catalog/TableStructure.h"
#include "core/Settings.h"

#include <QtTest>

using localserver::VersionProfile;

namespace {
// Instance name passed to catfix::buildInstance, which loads the v1 demo script into it; m_cur is
// the connection to this instance that every test except dottedNames uses.
const QString kInstance = QStringLiteral("ScCur");
// Database the demo script creates. It is the default for id() and the source database for every
// script and CREATE statement checked here.
const QString kDemo = QStringLiteral("QvnDemo_v1");
}

// Data-driven QtTest suite. initTestCase builds the instances once, and m_cur is then shared
// read-only by the test slots. Only roundTrip writes to ScCur, by creating RoundTrip, and only
// dottedNames creates objects in CatDots2, so the tests do not depend on each other's data.
class tst_Scripts : public QObject
{
    Q_OBJECT

    ServerInfo m_cur;

    // Resolves an object id through catfix on m_cur. Tests pass these ids to the functions under
    // test, and roundTrip compares each object in the demo database with its copy by looking up
    // the same schema and name in two databases.
    long id(const QString &schema, const QString &name, const QString &db = kDemo)
    {
        return catfix::objectId(m_cur, db, schema, name);
    }

private slots:
    // Order matters here. m_cur can only be taken after its instance exists. CatDots2 must hold
    // schema [s.x] before dottedNames runs the table [s.x].[t.y] there, or that CREATE fails.
    void initTestCase()
    {
        qvntest::resetTestHome();
        QString error;
        QVERIFY2(catfix::buildInstance(kInstance, VersionProfile::Current, {QStringLiteral("samples/QvnDemo_v1.sql")},
                                       &error),
                 qPrintable(error));
        m_cur = catfix::localServer(kInstance, VersionProfile::Current);
        // names holding dots, and a database to run their statements in
        QVERIFY2(catfix::buildInstance(QStringLiteral("ScDots"), VersionProfile::Current,
                                       {QStringLiteral("tests/catalog/fixtures/odd_names.sql")}, &error),
                 qPrintable(error));
        // An empty database name runs the text without choosing a database first, so the batch
        // makes CatDots2 itself. GO lines split it into batches, and each USE/CREATE SCHEMA needs
        // its own.
        QVERIFY2(catfix::runSql(QStringLiteral("ScDots"), QString(),
                                QStringLiteral("CREATE DATABASE CatDots2\nGO\nUSE CatDots2\nGO\nCREATE SCHEMA [s.x]\nGO\n"),
                                &error),
                 qPrintable(error));
    }

    // Expected scripts use LF line ends because the test passes the fetched text through
    // catfix::lf before comparing. Each row covers one kind of programmable object from the demo
    // script.
    void scriptOfEachKind_data()
    {
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("procedure") << "dbo" << "usp_RepriceBook"
            << "CREATE PROCEDURE dbo.usp_RepriceBook\n    @BookId int,\n    @NewPrice decimal(9,2)\nAS\n"
               "UPDATE dbo.Book SET Price = @NewPrice WHERE BookId = @BookId";
        // the text of a batch keeps the comment in front of its CREATE
        QTest::newRow("scalar function") << "dbo" << "fn_FullName"
            << "/* --------------------------------------------------------------- functions */\n\n"
               "CREATE FUNCTION dbo.fn_FullName (@FirstName nvarchar(50), @LastName nvarchar(80))\nRETURNS nvarchar(131)\n"
               "AS\nBEGIN\n    RETURN LTRIM(RTRIM(ISNULL(@FirstName, N'') + N' ' + ISNULL(@LastName, N'')))\nEND";
        QTest::newRow("inline function") << "dbo" << "fn_BooksByPublisher"
            << "CREATE FUNCTION dbo.fn_BooksByPublisher (@PublisherId int)\nRETURNS TABLE\nAS\nRETURN (\n"
               "    SELECT BookId, Title, Price\n    FROM dbo.Book\n    WHERE PublisherId = @PublisherId\n)";
        QTest::newRow("table-valued function") << "sales" << "fn_CustomerSpend"
            << "CREATE FUNCTION sales.fn_CustomerSpend (@Since datetime)\nRETURNS @Spend TABLE (\n"
               "    CustomerId int NOT NULL PRIMARY KEY,\n    Orders     int NOT NULL,\n    Total      decimal(12,2) NOT NULL\n)\n"
               "AS\nBEGIN\n    INSERT INTO @Spend (CustomerId, Orders, Total)\n"
               "    SELECT o.CustomerId, COUNT(DISTINCT o.OrderId), SUM(l.Quantity * l.UnitPrice)\n"
               "    FROM sales.[Order] o\n    JOIN sales.OrderLine l ON l.OrderId = o.OrderId\n"
               "    WHERE o.OrderedAt >= @Since\n    GROUP BY o.CustomerId\n    RETURN\nEND";
        QTest::newRow("view") << "sales" << "vOrderTotal"
            << "CREATE VIEW sales.vOrderTotal\nAS\nSELECT o.OrderId, o.CustomerId, o.OrderedAt, SUM(l.Quantity * l.UnitPrice) AS Total\n"
               "FROM sales.[Order] o\nJOIN sales.OrderLine l ON l.OrderId = o.OrderId\n"
               "GROUP BY o.OrderId, o.CustomerId, o.OrderedAt";
        QTest::newRow("trigger") << "sales" << "trg_Order_KeepShipped"
            << "CREATE TRIGGER sales.trg_Order_KeepShipped ON sales.[Order]\nFOR DELETE\nAS\n"
               "IF EXISTS (SELECT 1 FROM deleted WHERE Status = 'S')\nBEGIN\n"
               "    RAISERROR (N'Shipped orders cannot be deleted.', 16, 1)\n    ROLLBACK TRANSACTION\nEND";
    }
    // Checks both call forms of GetObjectText: the full one with a type and an id, which must also
    // set ok, and the short one that takes only name and database. Both must give the same text.
    void scriptOfEachKind()
    {
        QFETCH(QString, schema);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        bool ok = false;
        // The type argument is 0 here and the id names the object, yet the stored text must come
        // back in full.
        QCOMPARE(catfix::lf(GetObjectText(m_cur, name, kDemo, ObjectTypeOf(0), id(schema, name), &ok)), expected);
        QVERIFY(ok);
        // by name as well
        QCOMPARE(catfix::lf(GetObjectText(m_cur, name, kDemo)), expected);
    }

    // A lookup that finds nothing is not a failure: a table name asked for as a procedure with id
    // 0 returns an empty string and leaves ok true. Only a database that cannot be reached clears
    // ok.
    void textOfNothing()
    {
        bool ok = false;
        QCOMPARE(GetObjectText(m_cur, QStringLiteral("Author"), kDemo, otProcedure, 0, &ok), QString());
        QVERIFY(ok);
        // Reports are silenced around the failing call so no message box appears. The flag is
        // reset straight after because it is global state that later tests read.
        gblnNoErrorMessages = true;
        GetObjectText(m_cur, QStringLiteral("x"), QStringLiteral("NoSuchDb"), otProcedure, 0, &ok);
        gblnNoErrorMessages = false;
        QVERIFY(!ok);
    }

    // GetExtras turns a view's indexes into EXEC statements. They concatenate @Database and set
    // @ErrorVal, so they only run inside a script that declares both variables. A view without
    // indexes and a table both give an empty string.
    void viewIndexesAsStatements()
    {
        QCOMPARE(GetExtras(m_cur, QStringLiteral("vAuthorBookCount"), kDemo, otView),
                 QStringLiteral("EXEC('CREATE UNIQUE CLUSTERED INDEX [IX_vAuthorBookCount] ON ' + @Database + '.[dbo].[vAuthorBookCount]\r\n"
                                "([AuthorId]) ON [PRIMARY] ')\r\nIF @@ERROR <> 0 SET @ErrorVal = @@ERROR\r\n\r\n"));
        QCOMPARE(GetExtras(m_cur, QStringLiteral("vBookList"), kDemo, otView), QString());
        QCOMPARE(GetExtras(m_cur, QStringLiteral("Book"), kDemo, otTable), QString());
    }

    // The bool argument selects the form. false adds a header: a USE of the source database, a GO,
    // and an object comment. true gives the CREATE alone. Either way drop is filled with an IF
    // EXISTS guarded DROP.
    void createStatements()
    {
        QString drop;
        const QString author = BuildCreateStatement(m_cur, m_cur.strName, kDemo, QStringLiteral("Author"), otTable,
                                                    id(QStringLiteral("dbo"), QStringLiteral("Author")),
                                                    QStringLiteral(","), QString(), QString(), false, drop);
        QVERIFY(author.startsWith(QStringLiteral("USE [QvnDemo_v1]\r\nGO\r\n/****** Object: Table [dbo].[Author]")));
        QVERIFY(author.contains(QStringLiteral("\r\nGO\r\nCREATE TABLE [dbo].[Author] (\r\n[AuthorId] [int] IDENTITY(1,1) NOT NULL,\r\n")));
        QVERIFY(author.endsWith(QStringLiteral("[Biography] [nvarchar] (max) NULL,\r\n\r\n"
                                               "CONSTRAINT [PK_Author] PRIMARY KEY CLUSTERED ([AuthorId])\r\n \r\n)")));
        // The drop text checks sysobjects through object_id and OBJECTPROPERTY, so it only drops a
        // table with that name.
        QCOMPARE(drop, QStringLiteral("IF EXISTS (SELECT * FROM dbo.sysobjects\r\nWHERE id = object_id(N'[dbo].[Author]') "
                                      "AND OBJECTPROPERTY(id, 'IsTable') = 1)\r\nDROP Table[dbo].[Author]"));

        // a heap's last column loses its separator
        const QString searchLog = BuildCreateStatement(m_cur, m_cur.strName, kDemo, QStringLiteral("SearchLog"), otTable,
                                                       id(QStringLiteral("dbo"), QStringLiteral("SearchLog")),
                                                       QStringLiteral(","), QString(), QString(), true, drop);
        // A table without a primary key has no CONSTRAINT clause. The last column ends with a
        // space and CRLF before the closing parenthesis instead of a separator.
        QCOMPARE(searchLog, QStringLiteral("CREATE TABLE [dbo].[SearchLog] (\r\n[Term] [nvarchar] (100) NULL,\r\n"
                                           "[SearchedAt] [datetime] NULL,\r\n[Hits] [int] NULL \r\n)"));

        // a clustered index that is not the key follows the table
        const QString history = BuildCreateStatement(m_cur, m_cur.strName, kDemo, QStringLiteral("PriceHistory"), otTable,
                                                     id(QStringLiteral("dbo"), QStringLiteral("PriceHistory")),
                                                     QStringLiteral(","), QString(), QString(), true, drop);
        // The clustered index is not the key, so it is emitted as a separate CREATE INDEX after
        // the table's closing parenthesis.
        QVERIFY2(history.endsWith(QStringLiteral("[ChangedBy] [nvarchar] (128) NULL \r\n)\r\n"
                                                 "CREATE CLUSTERED INDEX [CIX_PriceHistory_Book] ON [dbo].[PriceHistory] ([BookId], [ChangedAt])")),
                 qPrintable(history));

        // a new name as a whole identifier only
        const QString proc = BuildCreateStatement(m_cur, m_cur.strName, kDemo, QStringLiteral("usp_RepriceBook"), otProcedure,
                                                  id(QStringLiteral("dbo"), QStringLiteral("usp_RepriceBook")),
                                                  QString(), QStringLiteral("usp_RepriceBook2"), QString(), true, drop);
        // With a new name given, the procedure is renamed in its CREATE line, and the result
        // starts with CRLF rather than the stored text's first line.
        QVERIFY2(proc.startsWith(QStringLiteral("\r\nCREATE PROCEDURE dbo.usp_RepriceBook2\n")), qPrintable(proc));

        // The answerer records message boxes instead of showing them. An empty server name gives
        // an empty result and exactly one box titled Error.
        qvntest::ScriptedAnswerer answerer;
        QCOMPARE(BuildCreateStatement(m_cur, QString(), kDemo, QStringLiteral("x"), otProcedure, 0, QString(), QString(),
                                      QString(), false, drop),
                 QString());
        QCOMPARE(answerer.shown().size(), 1);
        QCOMPARE(answerer.shown().first().text, QStringLiteral("Cannot build SQL CREATE statement - wrong parameters passed"));
        QCOMPARE(answerer.shown().first().title, QStringLiteral("Error"));
        // a table that cannot be read gives no statement at all
        gblnNoErrorMessages = true;
        // An unknown table with id 0 gives an empty statement; reports are silenced so nothing is
        // shown.
        QCOMPARE(BuildCreateStatement(m_cur, m_cur.strName, kDemo, QStringLiteral("NoSuchTable"), otTable, 0, QString(),
                                      QString(), QString(), true, drop),
                 QString());
        gblnNoErrorMessages = false;
    }

    // Even with reports silenced, the closing "aborting" message is still expected as the last
    // box. The flag therefore does not cover it, and the answerer must be installed first.
    void executeReportsAFailure()
    {
        qvntest::ScriptedAnswerer answerer;
        gblnNoErrorMessages = true;
        QVERIFY(!SQL_Execute(m_cur, QStringLiteral("NoSuchDb"), QStringLiteral("CREATE VIEW v AS SELECT 1 AS x")));
        gblnNoErrorMessages = false;
        QCOMPARE(answerer.shown().last().text, QStringLiteral("Error occured - aborting."));
    }

    // Rows mix a plain table, a table whose schema also holds a dot, and a procedure. The numeric
    // type codes are the ones those row names describe. listed is the name as the object list
    // shows it; sqlName is the bracketed two-part name that statements must use.
    void dottedNames_data()
    {
        QTest::addColumn<long>("type");
        QTest::addColumn<QString>("listed");
        QTest::addColumn<QString>("sqlName");
        QTest::addColumn<QString>("dropWord");
        QTest::addColumn<qint64>("rows");   // -1: not a table
        QTest::newRow("table [a.b]") << 50L << "a.b" << "[dbo].[a.b]" << "Table" << qint64(2);
        QTest::newRow("table [s.x].[t.y]") << 50L << "t.y" << "[s.x].[t.y]" << "Table" << qint64(1);
        QTest::newRow("procedure [p.q]") << 10L << "p.q" << "[dbo].[p.q]" << "Procedure" << qint64(-1);
    }
    // For each row: find the listed name in the object list, turn the entry into an ObjectRef, and
    // check its SQL name. Then check that the name-based and ref-based builders agree on the
    // CREATE body and the DROP. Finally recreate the object in CatDots2 from the headerless body
    // and compare the two definitions.
    void dottedNames()
    {
        QFETCH(long, type);
        QFETCH(QString, listed);
        QFETCH(QString, sqlName);
        QFETCH(QString, dropWord);
        QFETCH(qint64, rows);
        ServerInfo server = catfix::localServer(QStringLiteral("ScDots"), VersionProfile::Current);
        const QString db = QStringLiteral("CatDots");

        // listed under its own name, which the list's entry carries whole
        QVector<TwoStrRecord> list;
        long count = 0;
        // GetObjectList reports the number of entries through count, and the search is bounded by
        // count.
        QVERIFY(GetObjectList(server, ObjectTypeOf(type), db, QString(), Source, list, count));
        long at = -1;
        // If the name occurs more than once the last match wins. at stays -1 when the name is
        // absent, which the next check reports by name.
        for (long i = 0; i < count; ++i)
            if (list.at(i).strName == listed)
                at = i;
        QVERIFY2(at >= 0, qPrintable(listed));
        ObjectRef ref = ObjectRefOf(list.at(at));
        QCOMPARE(ref.name, listed);
        QCOMPARE(ObjectSqlName(server, db, ref, ObjectTypeOf(type)), sqlName);
        QCOMPARE(ref.sqlText(), sqlName);

        // CREATE and DROP name this object, from the window's text and id as from the parts
        QString drop;
        const QString statement = BuildCreateStatement(server, server.strName, db, listed, ObjectTypeOf(type), ref.id,
                                                       QStringLiteral(","), QString(), QString(), false, drop);
        // The name sits inside an N'...' literal, so any single quote in it must be doubled. None
        // of these rows contains a quote, so the replace leaves sqlName unchanged here.
        QVERIFY2(drop.endsWith(QStringLiteral("object_id(N'") + QString(sqlName).replace(QLatin1Char('\''), QStringLiteral("''"))
                               + QStringLiteral("') AND OBJECTPROPERTY(id, 'Is") + dropWord + QStringLiteral("') = 1)\r\nDROP ")
                               + dropWord + sqlName),
                 qPrintable(drop));
        QVERIFY(statement.contains(QStringLiteral("/****** Object: ") + dropWord + QLatin1Char(' ') + sqlName + QLatin1Char(' ')));
        QString dropFromParts;
        QCOMPARE(BuildCreateStatementFor(server, server.strName, db, ref, ObjectTypeOf(type), QStringLiteral(","), QString(),
                                         QString(), false, dropFromParts)
                     .section(QStringLiteral(" ******/"), 1, -1),
                 statement.section(QStringLiteral(" ******/"), 1, -1));
        QCOMPARE(dropFromParts, drop);
        if (type == 50)
            QVERIFY2(statement.contains(QStringLiteral("CREATE TABLE ") + sqlName + QStringLiteral(" (")), qPrintable(statement));

        // Row counts 2 and 1 come from the fixture's data. The procedure row uses -1 and skips
        // this check.
        if (rows >= 0)
            QCOMPARE(CountRows(server, ref, db), rows);

        // the statement without its header, run in another database, gives the object back
        QString error;
        // The headerless form (true) is required here. The header form begins with USE of the
        // source database, as createStatements shows, so running it would switch away from
        // CatDots2.
        const QString body = BuildCreateStatementFor(server, server.strName, db, ref, ObjectTypeOf(type), QStringLiteral(","),
                                                     QString(), QString(), true, drop);
        QVERIFY2(catfix::runSql(QStringLiteral("ScDots"), QStringLiteral("CatDots2"), body, &error),
                 qPrintable(error + QStringLiteral("\n") + body));
        const long copy = catfix::objectId(server, QStringLiteral("CatDots2"), ref.schema, ref.name);
        QVERIFY(copy > 0);
        if (type == 50) {
            long ignored = 0;
            bool pkOnly = true;
            // pkOnly and ignored are passed by reference and are not checked afterwards. The
            // contains check only makes sure the text really holds one of the two dotted column
            // definitions before the copies are compared.
            const QString text = GetTableCreateText(server, ref.name, db, false, ignored, ref.id, QString(), pkOnly, QString());
            QVERIFY(text.contains(QStringLiteral("[c.d] [int] NOT NULL")) || text.contains(QStringLiteral("[v.w] [int] IDENTITY(3,1) NOT NULL")));
            QCOMPARE(GetTableCreateText(server, ref.name, QStringLiteral("CatDots2"), false, ignored, copy, QString(), pkOnly,
                                        QString()),
                     text);
        } else {
            QCOMPARE(GetObjectText(server, ref.name, QStringLiteral("CatDots2"), ObjectTypeOf(type), copy),
                     GetObjectText(server, ref.name, db, ObjectTypeOf(type), ref.id));
        }
    }

    // Builds a CREATE statement for every object of the listed kinds in the demo database, runs
    // each one in a new RoundTrip database, and then requires each copy's text to equal the
    // original's. RoundTrip gets schema sales up front because demo objects live in that schema.
    void roundTrip()
    {
        QString error;
        QVERIFY2(catfix::runSql(kInstance, QString(), QStringLiteral("CREATE DATABASE RoundTrip\nGO\nUSE RoundTrip\nGO\nCREATE SCHEMA sales\nGO\n"), &error),
                 qPrintable(error));
        struct Made { long type; QString schema; QString name; };
        QVector<Made> made;
        // Objects are created in this order, and tables (50) come first, so that views, functions
        // and triggers whose text names a table find it when they are created.
        for (long type : {50L, 20L, 30L, 10L, 40L}) {
            QVector<TwoStrRecord> list;
            long count = 0;
            QVERIFY(GetObjectList(m_cur, ObjectTypeOf(type), kDemo, QString(), Source, list, count));
            for (long i = 0; i < count; ++i) {
                // The list entry carries a display name; ObjectRefOf yields the bare name that the
                // builders and the later lookups expect.
                const QString bare = ObjectRefOf(list.at(i)).name;
                QString drop;
                QString statement = BuildCreateStatement(m_cur, m_cur.strName, kDemo, bare, ObjectTypeOf(type), list.at(i).lngId,
                                                         QStringLiteral(","), QString(), QString(), true, drop);
                QVERIFY2(!statement.isEmpty(), qPrintable(bare));
                // a view's indexes are statements of a developer script; its text stands alone
                const QString extras = GetExtras(m_cur, bare, kDemo, ObjectTypeOf(type), list.at(i).lngId);
                // The extras are cut off from where they start, together with everything after
                // them. They need @Database and @ErrorVal, which a plain run does not declare, so
                // running them would fail.
                if (!extras.isEmpty())
                    statement = statement.left(statement.indexOf(extras));
                QVERIFY2(catfix::runSql(kInstance, QStringLiteral("RoundTrip"), statement, &error),
                         qPrintable(bare + QStringLiteral(": ") + error + QStringLiteral("\n") + statement));
                QString schema;
                // The list entry does not give the schema, so it is fetched by id. The copy is
                // later looked up under the same schema and name in RoundTrip.
                QVERIFY(Db_GetObjSchemaById(m_cur, ObjectTypeOf(type), kDemo, list.at(i).lngId, schema));
                made.append({type, schema, bare});
            }
        }
        // The demo database is expected to hold 23 objects across the five kinds; any object added
        // to the demo script changes this total.
        QCOMPARE(made.size(), 12 + 3 + 3 + 3 + 2);
        for (const Made &m : made) {
            const long before = id(m.schema, m.name);
            const long after = id(m.schema, m.name, QStringLiteral("RoundTrip"));
            QVERIFY2(after > 0, qPrintable(m.name));
            // Tables are compared through their generated CREATE text and every other kind through
            // its stored text, each read with its own database's id.
            if (m.type == 50) {
                long ignored = 0;
                bool pkOnly = true;
                QCOMPARE(GetTableCreateText(m_cur, m.name, QStringLiteral("RoundTrip"), false, ignored, after, QString(),
                                            pkOnly, QString()),
                         GetTableCreateText(m_cur, m.name, kDemo, false, ignored, before, QString(), pkOnly, QString()));
            } else {
                QCOMPARE(GetObjectText(m_cur, m.name, QStringLiteral("RoundTrip"), ObjectTypeOf(m.type), after),
                         GetObjectText(m_cur, m.name, kDemo, ObjectTypeOf(m.type), before));
            }
        }
    }
};

QTEST_MAIN(tst_Scripts)
#include "tst_scripts.moc"
