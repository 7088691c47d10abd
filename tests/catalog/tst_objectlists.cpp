// Object lists, owners, schemas, permissions and the pane text on the demo databases of
// the local server, under the current and the SQL Server 2000 profiles.

#include "TestSupport.h"
#include "CatalogFixture.h"

#include "catalog/CatalogReader.h"
#include "catalog/DataAccess.h"
#include "catalog/ObjectLists.h"
#include "catalog/ObjectScripts.h"
#include "catalog/ObjectTypes.h"
#include "catalog/Owners.h"
#include "catalog/Permissions.h"
#include "catalog/RecordCount.h"
#include "catalog/Schemas.h"
#include "catalog/ScriptPaneText.h"
#include "catalog/SqlBuilders.h"
#include "catalog/TableStructure.h"
#include "catalogui/ObjectListFill.h"
#include "catalogui/ObjectTypeCombo.h"
#include "catalogui/OwnerControls.h"
#include "catalogui/ScriptPane.h"
#include "core/Settings.h"
#include "core/Utilities.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include "platform/widgets/CheckList.h"
#include <QTreeWidget>
#include <QtTest>

using localserver::VersionProfile;

namespace {
const QString kDemo = QStringLiteral("QvnDemo_v1");
const QString kOdd = QStringLiteral("CatOdd");
const QString kShop2000 = QStringLiteral("Shop2000");

// Reads only the first count records, the count the reader reported, so any records past it are
// ignored; count must not exceed list.size(), since QVector::at needs a valid index.
QStringList names(const QVector<TwoStrRecord> &list, long count)
{
    QStringList out;
    for (long i = 0; i < count; ++i) {
        // The name is copied, so rewriting a server-made primary-key name to the fixed "PK__*"
        // leaves the caller's list untouched and makes expected lists independent of the name the
        // server picked.
        QString n = list.at(i).strName;
        // the server names an unnamed primary key itself
        if (n.startsWith(QLatin1String("PK__")))
            n = QStringLiteral("PK__*");
        out << n;
    }
    return out;
}
} // namespace

// Two fixture instances are built once in initTestCase, init resets the shared catalog flags
// before every test, and each test then drives the catalog readers and pane helpers against one of
// the two ServerInfo records.
class tst_ObjectLists : public QObject
{
    Q_OBJECT

    ServerInfo m_cur;
    // Record for the SQL Server 2000 profile instance; it holds only kShop2000, so rows flagged
    // sql2000 must also use db(true).
    ServerInfo m_2000;

    // server() and db() are always called with the same flag, so a data row's sql2000 column picks
    // both the instance and the database that lives on it; server() hands out a reference to the
    // member, not a copy.
    ServerInfo &server(bool sql2000) { return sql2000 ? m_2000 : m_cur; }
    static QString db(bool sql2000) { return sql2000 ? kShop2000 : kDemo; }

private slots:
    // Runs once before every test; if a QVERIFY2 here fails, Qt Test skips all remaining tests, so
    // no test ever runs against an unbuilt instance.
    void initTestCase()
    {
        qvntest::resetTestHome();
        QString error;
        // The current-profile instance gets both the demo script and the odd-names script, so
        // kDemo and kOdd both live on CatCur; on failure the builder fills error, which QVERIFY2
        // prints.
        QVERIFY2(catfix::buildInstance(QStringLiteral("CatCur"), VersionProfile::Current,
                                       {QStringLiteral("samples/QvnDemo_v1.sql"),
                                        QStringLiteral("tests/catalog/fixtures/odd_names.sql")},
                                       &error),
                 qPrintable(error));
        // The server record is made only after the build succeeded, because the QVERIFY2 above
        // returns early otherwise.
        m_cur = catfix::localServer(QStringLiteral("CatCur"), VersionProfile::Current);
        // the demo database needs types that SQL Server 2000 did not have
        QVERIFY2(catfix::buildInstance(QStringLiteral("Cat2000"), VersionProfile::Sql2000,
                                       {QStringLiteral("tests/catalog/fixtures/shop2000.sql")}, &error),
                 qPrintable(error));
        // kShop2000 is the only database on this instance.
        m_2000 = catfix::localServer(QStringLiteral("Cat2000"), VersionProfile::Sql2000);
    }
    // Runs before every test function and every data row, so schema filters, system-object and
    // owner flags set by one test never leak into the next; gblnNoErrorMessages is not reset here,
    // so tests that raise it lower it again themselves.
    void init()
    {
        gblnIgnoreSysObjects = true;
        gblnShowOwners = true;
        ClearSchemaFilter(Source);
        ClearSchemaFilter(Target);
    }

    // The expected lists are compared as ordered QStringLists, so each row also fixes the order
    // the reader returns; the type column is a raw code turned into an object type by
    // ObjectTypeOf.
    void listOfEveryType_data()
    {
        QTest::addColumn<bool>("sql2000");
        QTest::addColumn<long>("type");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("expected");
        // A table name found in more than one schema comes back qualified with its schema, so both
        // Discount tables read "dbo.Discount" and "sales.Discount" while unique names stay bare.
        const QStringList tables = {"Author", "Book", "Customer", "dbo.Discount", "sales.Discount", "Edition",
                                    "Order", "OrderLine", "PriceHistory", "Publisher", "SearchLog", "Wishlist"};
        QTest::newRow("tables, duplicates qualified") << false << 50L << QString() << tables;
        // With the filter on one schema the repeated name is no longer repeated, so Discount comes
        // back bare.
        QTest::newRow("tables of sales") << false << 50L << "sales"
                                         << QStringList{"Customer", "Discount", "Order", "OrderLine"};
        // The filter is a comma-separated schema list; the demo has only dbo and sales (see
        // ownersAndSchemas), so naming both gives the same list as no filter.
        QTest::newRow("tables of dbo and sales") << false << 50L << "dbo,sales" << tables;
        QTest::newRow("procedures") << false << 10L << QString()
                                    << QStringList{"usp_BooksByAuthor", "usp_PlaceOrder", "usp_RepriceBook"};
        QTest::newRow("procedures of sales") << false << 10L << "sales" << QStringList{"usp_PlaceOrder"};
        QTest::newRow("functions of every kind") << false << 20L << QString()
            << QStringList{"fn_BooksByPublisher", "fn_CustomerSpend", "fn_FullName"};
        QTest::newRow("functions of dbo") << false << 20L << "dbo"
                                          << QStringList{"fn_BooksByPublisher", "fn_FullName"};
        QTest::newRow("views") << false << 30L << QString()
                               << QStringList{"vAuthorBookCount", "vBookList", "vOrderTotal"};
        QTest::newRow("views of sales") << false << 30L << "sales" << QStringList{"vOrderTotal"};
        // trg_Order_KeepShipped is in sales (ownersAndSchemas checks it), yet it appears under the
        // "dbo" filter: triggers are listed whatever the filter says.
        QTest::newRow("triggers ignore the filter") << false << 40L << "dbo"
            << QStringList{"trg_Book_PriceHistory", "trg_Order_KeepShipped"};
        // The filter is "sales" but FK_Book_Author is owned by dbo (see ownersAndSchemas), so
        // relationships, like triggers, ignore the schema filter.
        QTest::newRow("relationships") << false << 60L << "sales"
            << QStringList{"FK_Book_Author", "FK_Book_Publisher", "FK_Discount_Publisher", "FK_Edition_Book",
                           "FK_Order_Customer", "FK_OrderLine_Edition", "FK_OrderLine_Order", "FK_Wishlist_Book",
                           "FK_Wishlist_Customer"};
        // "PK__*" stands for the one primary key the server named itself, as rewritten by names().
        QTest::newRow("constraints: clustered pk indexes") << false << 80L << QString()
            << QStringList{"PK__*", "PK_Author", "PK_Book", "PK_Discount", "PK_Edition", "PK_Order",
                           "PK_OrderLine", "PK_SalesDiscount", "PK_Wishlist"};
        // Under the 2000 profile the two Item tables, one owned by dbo and one by stock (see
        // extendedNames), are not qualified and appear twice.
        QTest::newRow("2000: duplicates stay bare") << true << 50L << QString() << QStringList{"Item", "Item", "Part"};
        QTest::newRow("2000: filter by owner") << true << 50L << "stock" << QStringList{"Item"};
        QTest::newRow("2000: functions") << true << 20L << QString() << QStringList{"fn_Double", "fn_Items"};
        QTest::newRow("2000: relationships") << true << 60L << QString() << QStringList{"FK_Part_Item"};
        QTest::newRow("2000: constraints") << true << 80L << QString() << QStringList{"PK_Item", "PK_Part"};
    }
    // The row's filter goes into the Source side's globals, which GetObjectList reads because it
    // is given Source; an empty filter turns filtering off.
    void listOfEveryType()
    {
        QFETCH(bool, sql2000);
        QFETCH(long, type);
        QFETCH(QString, filter);
        QFETCH(QStringList, expected);
        gblnSchemaFilterSource = !filter.isEmpty();
        gstrSchemaFilterSource = filter;
        QVector<TwoStrRecord> list;
        long count = 0;
        // QString() passes no extra condition; findObjectByTypedPrefix passes a LIKE condition in
        // the same position.
        QVERIFY(GetObjectList(server(sql2000), ObjectTypeOf(type), db(sql2000), QString(), Source, list, count));
        QCOMPARE(names(list, count), expected);
        // Every record must carry a nonzero id, since later readers such as GetExtendedObjectName
        // and UpdateProcedureTextBox pick objects by id.
        for (long i = 0; i < count; ++i)
            QVERIFY(list.at(i).lngId != 0);
    }

    // The lists of tables, procedures, functions, views and triggers read by one statement
    // are, each, the list its own statement reads: the same objects in the same order, the
    // same dates and ids, repeated names qualified alike, the schema filter and the system
    // objects taken alike.
    void listsReadTogether_data()
    {
        // The rows cover no filter, one schema, system objects included, a schema name holding
        // both ']' and a single quote, and both profiles, so any difference in quoting or
        // filtering between the combined and the single statements shows.
        QTest::addColumn<bool>("sql2000");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("withSystem");
        QTest::newRow("every schema") << false << kDemo << QString() << false;
        QTest::newRow("schema filter") << false << kDemo << "sales" << false;
        QTest::newRow("system objects too") << false << kDemo << QString() << true;
        QTest::newRow("names to quote") << false << kOdd << "we]ird sch'ema" << false;
        QTest::newRow("2000: repeated names") << true << kShop2000 << QString() << true;
        QTest::newRow("2000: filter by owner") << true << kShop2000 << "stock" << false;
    }
    void listsReadTogether()
    {
        QFETCH(bool, sql2000);
        QFETCH(QString, database);
        QFETCH(QString, filter);
        QFETCH(bool, withSystem);
        gblnSchemaFilterSource = !filter.isEmpty();
        gstrSchemaFilterSource = filter;
        // withSystem true lowers gblnIgnoreSysObjects, so system objects are taken in.
        gblnIgnoreSysObjects = !withSystem;
        // One options snapshot, taken after the globals are set, feeds both the combined read and
        // each single read, so both sides of the comparison use identical options.
        const CatalogOptions options = CatalogOptionsFromSettings(Source);
        const QVector<ObjectType> types = {otTable, otProcedure, otFunction, otView, otTrigger};
        // The combined read fills one list per requested type, keyed by the type's int value.
        QHash<int, QVector<TwoStrRecord>> lists;
        GuardedError error;
        QVERIFY(ReadObjectListsTogether(server(sql2000), types, database, options, lists, &error));
        // A true return alone is not enough: the error holder must also stay unset.
        QVERIFY(!error);
        // Name, date and id are joined per record, so the comparison checks order, dates and ids,
        // not only names.
        auto text = [](const QVector<TwoStrRecord> &list) {
            QStringList out;
            for (const TwoStrRecord &r : list)
                out << r.strName + u'|' + r.strRefDate + u'|' + QString::number(r.lngId);
            return out;
        };
        int objects = 0;
        for (const ObjectType type : types) {
            QVector<TwoStrRecord> alone;
            long count = 0;
            QVERIFY(ReadObjectList(server(sql2000), type, database, QString(), options, alone, count));
            // The combined lists carry no count of their own, so the single list is cut to its
            // reported count before comparing whole vectors.
            alone.resize(count);
            QCOMPARE(text(lists.value(int(type))), text(alone));
            objects += int(count);
        }
        // Every requested type must have an entry, even if empty, and objects > 0 keeps the test
        // from passing on lists that are all empty.
        QCOMPARE(lists.size(), types.size());
        QVERIFY(objects > 0);
    }

    void findObjectByTypedPrefix()
    {
        QVector<TwoStrRecord> list;
        long count = 0;
        // list and count are reused by every call below; each call overwrites count, and names()
        // reads only that many records.
        QVERIFY(GetObjectList(m_cur, otTable, kDemo, BuildLikePrefixCondition(QStringLiteral("Or")), Source, list, count));
        QCOMPARE(names(list, count), (QStringList{"Order", "OrderLine"}));
        // a typed "_" is a character, not a wildcard
        QVERIFY(GetObjectList(m_cur, otProcedure, kDemo, BuildLikePrefixCondition(QStringLiteral("usp_B")), Source, list, count));
        QCOMPARE(names(list, count), QStringList{"usp_BooksByAuthor"});
        // "%" is also taken literally, and no procedure name starts with "usp%", so the list is
        // empty and count is 0.
        QVERIFY(GetObjectList(m_cur, otProcedure, kDemo, BuildLikePrefixCondition(QStringLiteral("usp%")), Source, list, count));
        QCOMPARE(count, 0L);
    }

    // Permission records come back with names of the form "ACTION KIND name", and GetObjectList
    // keeps the side's permission records in gudtPermissionsSource or gudtPermissionsTarget.
    void permissionsWithAColumnPermission()
    {
        QVector<TwoStrRecord> list;
        long count = 0;
        // The Target records are cleared first so their emptiness afterwards shows that the Source
        // read wrote nothing there.
        gudtPermissionsTarget.clear();
        QVERIFY(GetObjectList(m_cur, otPermission, kDemo, QString(), Source, list, count));
        const QStringList entries = names(list, count);
        QVERIFY2(entries.contains(QStringLiteral("UPDATE TABLE COLUMN Book")), qPrintable(entries.join(u'|')));
        QVERIFY(entries.contains(QStringLiteral("SELECT FUNCTION fn_BooksByPublisher")));
        QVERIFY(entries.contains(QStringLiteral("DELETE TABLE Order")));
        // Two separate column permissions on Customer share one display name, so 9 records hold
        // only 8 distinct names; lookups by name below must pick names that are unique.
        QCOMPARE(entries.count(QStringLiteral("SELECT TABLE COLUMN Customer")), 2);
        QCOMPARE(count, 9L);
        const long update = entries.indexOf(QStringLiteral("UPDATE TABLE COLUMN Book"));
        // The permission text is three CRLF-joined lines: the action, the object kind with
        // schema.table.column, then the grant state.
        QCOMPARE(GetPermissionText(0, list.at(update).lngId),
                 QStringLiteral("UPDATE\r\nUSER_TABLE dbo.Book.Price\r\nGRANT"));
        // For permission records strRefDate carries the grant state, here DENY.
        QCOMPARE(list.at(entries.indexOf(QStringLiteral("DELETE TABLE Order"))).strRefDate, QStringLiteral("DENY"));
        // the Target's records are its own
        QVERIFY(gudtPermissionsTarget.isEmpty());
        // One Source record per listed permission: 9, the same as count.
        QCOMPARE(gudtPermissionsSource.size(), 9);
    }

    void failedListIsAFailure()
    {
        // The answerer records the message boxes the code shows, so the last shown text can be
        // checked below.
        qvntest::ScriptedAnswerer answerer;
        gblnNoErrorMessages = true;
        CheckList list;
        QPlainTextEdit view;
        // The view starts with text so the test can show that a failed load replaces it and never
        // leaves the earlier text.
        view.setPlainText(QStringLiteral("previous"));
        // no sys.* views before 2005
        QVERIFY(!LoadObjects(m_2000, &list, &view, otPermission, kShop2000, true, QString(), Source, true));
        QCOMPARE(list.topLevelItemCount(), 0);
        QCOMPARE(view.toPlainText(), QString::fromLatin1(kNothingToShow));
        QVector<TwoStrRecord> all;
        long count = 0;
        // the reference check's list needs no permissions there
        QVERIFY(GetListOfAllObjects(m_2000, kShop2000, all, count, Source));
        // The list of all objects includes relationships such as FK_Part_Item even on the 2000
        // instance.
        QVERIFY(IsItDbObject(QStringLiteral("FK_Part_Item"), all, count));
        // Messages are turned back on by hand, as init does not reset this flag, and the next
        // failure must show its message.
        gblnNoErrorMessages = false;
        QVERIFY(!GetAllObjectsOfType(otTable, m_cur, QStringLiteral("NoSuchDb"), all, count, Source));
        // The missing database makes the table read fail, and the last message names the list that
        // could not be read.
        QCOMPARE(answerer.shown().last().text, QStringLiteral("Couldn't retrieve list of all tables."));
    }

    // A pane's reader reads the pane's server record as it stands, with the side's own
    // schema filter, and keeps the side's permission records; a reader of its own server
    // reads with the options it was given.
    void sideReaderReadsThePanesServer()
    {
        // The pane server records are global; the scope guard puts them back even when a QVERIFY
        // returns early.
        const ServerInfo savedSource = gudtServ[Source];
        const ServerInfo savedTarget = gudtServ[Target];
        const auto restore = qScopeGuard([&] {
            gudtServ[Source] = savedSource;
            gudtServ[Target] = savedTarget;
        });
        // The two sides get different servers on purpose, so a reader that took the wrong side's
        // record would read the 2000 instance and the checks below would fail.
        gudtServ[Source] = m_2000;
        gudtServ[Target] = m_cur;
        gblnSchemaFilterTarget = true;
        // Only the Target side's filter is set; the Source filter stays cleared from init.
        gstrSchemaFilterTarget = QStringLiteral("sales");
        const CatalogReader target = SideReader(Target, kDemo);
        QCOMPARE(target.serverName(), m_cur.strName);
        QCOMPARE(target.side(), std::optional<Side>(Target));
        ReadResult<ObjectListRead> read = target.objectList(otTable);
        QVERIFY(read.ok());
        // The Target filter applies: only the sales tables, with Discount bare as it is no longer
        // repeated.
        QCOMPARE(names(read.value.list, read.value.count), (QStringList{"Customer", "Discount", "Order", "OrderLine"}));
        // the same list as the pane's free reader gives
        QVector<TwoStrRecord> list;
        long count = 0;
        QVERIFY(GetObjectList(m_cur, otTable, kDemo, QString(), Target, list, count));
        QCOMPARE(names(read.value.list, read.value.count), names(list, count));
        // a filter changed after the reader was made counts at its next read
        gblnSchemaFilterTarget = false;
        // 12 is the full table list of the first data row, so turning the filter off after the
        // reader was made takes effect on this read.
        QCOMPARE(target.objectList(otTable).value.count, 12L);

        gudtPermissionsSource.clear();
        gudtPermissionsTarget.clear();
        read = target.objectList(otPermission);
        QVERIFY(read.ok());
        // A Target reader stores its permission records in the Target array, 9 of them, and leaves
        // the Source array empty.
        QCOMPARE(gudtPermissionsTarget.size(), 9);
        QVERIFY(gudtPermissionsSource.isEmpty());

        // the Source pane's server before 2005 has no sys.* views: a failure, never an empty list
        read = SideReader(Source, kShop2000).objectList(otPermission);
        QVERIFY(!read.ok());
        QCOMPARE(read.value.count, 0L);
        // Tables still read from that server: Item, Item and Part, 3 in all.
        QCOMPARE(SideReader(Source, kShop2000).objectList(otTable).value.count, 3L);

        // a reader of its own server: fixed options, no side records
        CatalogOptions options;
        options.schemaFilterOn = true;
        options.schemaFilter = QStringList{QStringLiteral("dbo")};
        // A reader made from its own server and options; the Source filter set just below must not
        // change what it reads.
        CatalogReader own(m_cur, kDemo, options);
        gblnSchemaFilterSource = true;
        gstrSchemaFilterSource = QStringLiteral("sales");
        const ReadResult<ObjectListRead> procedures = own.objectList(otProcedure);
        // Only the dbo procedures: usp_PlaceOrder is in sales, and the "sales" global filter is
        // ignored by this reader.
        QCOMPARE(names(procedures.value.list, procedures.value.count),
                 (QStringList{"usp_BooksByAuthor", "usp_RepriceBook"}));
        gudtPermissionsTarget.clear();
        // The permission read succeeds but writes no side records.
        QVERIFY(own.objectList(otPermission).ok());
        QVERIFY(gudtPermissionsTarget.isEmpty());

        // scripts and structure by ObjectRef, as the free readers give them
        const ObjectRef view{QStringLiteral("dbo"), QStringLiteral("vBookList"),
                             catfix::objectId(m_cur, kDemo, QStringLiteral("dbo"), QStringLiteral("vBookList"))};
        QCOMPARE(target.objectText(view).value, GetObjectText(m_cur, view.name, kDemo, otView, view.id));
        const ObjectRef book{QStringLiteral("dbo"), QStringLiteral("Book"),
                             catfix::objectId(m_cur, kDemo, QStringLiteral("dbo"), QStringLiteral("Book"))};
        long ignored = 0;
        bool pkOnly = false;
        // The reader's arguments match those of the free function, so both must produce the same
        // CREATE text for Book.
        QCOMPARE(target.tableCreateText(book, true, QString(), false, QString()).value.text,
                 GetTableCreateText(m_cur, book.name, kDemo, true, ignored, book.id, QString(), pkOnly, QString()));
        QCOMPARE(target.rowCount(book).value, CountRows(m_cur, book, kDemo));
        // inDatabase gives a reader for another database; reading from one that does not exist
        // sets the error.
        QVERIFY(target.inDatabase(QStringLiteral("NoSuchDb")).objectText(view).error);
    }

    void allObjectsForTheReferenceCheck()
    {
        QVector<TwoStrRecord> all;
        long count = 0;
        QVERIFY(GetListOfAllObjects(m_cur, kDemo, all, count, Source));
        // Matching ignores surrounding blanks and letter case: " author " finds the table Author.
        QVERIFY(IsItDbObject(QStringLiteral(" author "), all, count));
        QVERIFY(IsItDbObject(QStringLiteral("FK_OrderLine_Edition"), all, count));
        // A name of blanks only never matches, even though blanks are otherwise trimmed.
        QVERIFY(!IsItDbObject(QStringLiteral("  "), all, count));
        QVERIFY(!IsItDbObject(QStringLiteral("Nowhere"), all, count));
        const auto it = std::find_if(all.begin(), all.end(),
                                     [](const TwoStrRecord &r) { return r.strName == QLatin1String("vBookList"); });
        QVERIFY(it != all.end());
        // The all-objects list also records each object's type code; vBookList carries the same
        // code as the views row of listOfEveryType.
        QCOMPARE(it->lngType, 30L);
    }

    // With byId the fixture's id picks the object; without it the id is 0 and the name alone is
    // used.
    void extendedNames_data()
    {
        QTest::addColumn<bool>("sql2000");
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("name");
        QTest::addColumn<long>("type");
        QTest::addColumn<bool>("byId");
        QTest::addColumn<QString>("expected");
        QTest::newRow("by id, dbo") << false << "dbo" << "Author" << 50L << true << "[dbo].[Author]";
        QTest::newRow("by id, second of a name") << false << "sales" << "Discount" << 50L << true << "[sales].[Discount]";
        // With no id, "x.Order" still resolves: the name's own prefix is not kept, and the schema
        // found for Order, sales, is used instead.
        QTest::newRow("by name, sales") << false << "sales" << "x.Order" << 50L << false << "[sales].[Order]";
        // Without an id a dbo object comes back without its schema, while with an id (first row)
        // dbo is kept.
        QTest::newRow("by name, dbo") << false << "dbo" << "vBookList" << 30L << false << "[vBookList]";
        // Under the 2000 profile the dbo owner is left out and any other owner is kept.
        QTest::newRow("2000: dbo owner") << true << "dbo" << "Item" << 50L << true << "[Item]";
        QTest::newRow("2000: other owner") << true << "stock" << "Item" << 50L << true << "[stock].[Item]";
    }
    void extendedNames()
    {
        QFETCH(bool, sql2000);
        QFETCH(QString, schema);
        QFETCH(QString, name);
        QFETCH(long, type);
        QFETCH(bool, byId);
        QFETCH(QString, expected);
        ServerInfo &s = server(sql2000);
        // Only the part after the last dot names the object for the id lookup: "x.Order" gives
        // "Order".
        const QString bare = name.section(QLatin1Char('.'), -1);
        const long id = byId ? catfix::objectId(s, db(sql2000), schema, bare) : 0;
        QCOMPARE(GetExtendedObjectName(s, db(sql2000), name, ObjectTypeOf(type), id), expected);
    }

    void ownersAndSchemas()
    {
        QCOMPARE(GetOwner(m_cur, kDemo, QStringLiteral("Author"), otTable), QStringLiteral("dbo"));
        // functions of every kind have owners
        QCOMPARE(GetOwner(m_cur, kDemo, QStringLiteral("fn_FullName"), otFunction), QStringLiteral("dbo"));
        QCOMPARE(GetOwner(m_cur, kDemo, QStringLiteral("fn_BooksByPublisher"), otFunction), QStringLiteral("dbo"));
        QCOMPARE(GetOwner(m_cur, kDemo, QStringLiteral("FK_Book_Author"), otRelationship), QStringLiteral("dbo"));
        // Constraints have no owner here: the result is an empty string.
        QCOMPARE(GetOwner(m_cur, kDemo, QStringLiteral("PK_Book"), otConstraint), QString());

        QString list;
        // Returns the owner count and fills list with the owners joined by commas.
        const long n = GetAllOwners(m_cur, kDemo, 50, list);
        QVERIFY(n >= 1);
        QVERIFY(list.split(QLatin1Char(',')).contains(QStringLiteral("dbo")));
        QComboBox cmbType, cmbOwners;
        // The type combo is filled first, so LoadOwners gets a populated type combo.
        FillObjectTypeCombo(&cmbType);
        LoadOwners(m_cur, kDemo, &cmbType, &cmbOwners);
        QCOMPARE(cmbOwners.itemText(0), QStringLiteral("All Owners"));
        // "All Owners" comes first, then one entry per owner, and it is the one selected.
        QCOMPARE(cmbOwners.count(), int(n) + 1);
        QCOMPARE(cmbOwners.currentIndex(), 0);

        QStringList schemas;
        // Returns the number of schemas and fills them in name order.
        QCOMPARE(GetAllSchemas(m_cur, kDemo, schemas), 2L);
        QCOMPARE(schemas, (QStringList{"dbo", "sales"}));
        QCOMPARE(GetSchemaForObject(m_cur, kDemo, QStringLiteral("usp_PlaceOrder"), otProcedure), QStringLiteral("sales"));
        QCOMPARE(GetSchemaForObject(m_cur, kDemo, QStringLiteral("trg_Order_KeepShipped"), otTrigger), QStringLiteral("sales"));
        QCOMPARE(GetSchemaForObject(m_cur, kDemo, QStringLiteral("trg_Book_PriceHistory"), otTrigger), QStringLiteral("dbo"));
        QCOMPARE(GetSchemaForObject(m_cur, kDemo, QStringLiteral("vOrderTotal"), otView), QStringLiteral("sales"));

        gblnNoErrorMessages = true;
        bool ok = true;
        // On failure GetAllSchemas returns -1, and GetSchemaForObject clears ok through its
        // optional pointer.
        QCOMPARE(GetAllSchemas(m_cur, QStringLiteral("NoSuchDb"), schemas), -1L);
        GetSchemaForObject(m_cur, QStringLiteral("NoSuchDb"), QStringLiteral("x"), otTable, &ok);
        QVERIFY(!ok);
        gblnNoErrorMessages = false;
    }

    void ownerFilterKeepsOneOwner()
    {
        QWidget frm;
        // The type combo is named "cmbType" because FilterObjectsByOwner is handed only the form,
        // not the combo.
        auto *cmbType = new QComboBox(&frm);
        cmbType->setObjectName(QStringLiteral("cmbType"));
        FillObjectTypeCombo(cmbType);
        QTreeWidget dbList;
        CheckList list;
        // The current item of dbList supplies the database to list.
        dbList.addTopLevelItem(new QTreeWidgetItem(QStringList{kDemo}));
        dbList.setCurrentItem(dbList.topLevelItem(0));
        QPlainTextEdit view;
        // An owner with no objects leaves an empty list and the nothing-to-show text.
        FilterObjectsByOwner(&frm, m_cur, &dbList, &list, &view, 0, QStringLiteral("nobody"), Source, true);
        QCOMPARE(list.topLevelItemCount(), 0);
        QCOMPARE(view.toPlainText(), QString::fromLatin1(kNothingToShow));
        // "All Owners" drops the owner filter and brings back all 12 tables.
        FilterObjectsByOwner(&frm, m_cur, &dbList, &list, &view, 0, QStringLiteral("All Owners"), Source, true);
        QCOMPARE(list.topLevelItemCount(), 12);
    }

    void retryWithSchemaDecidesPerTable()
    {
        // A copy of the record, so whatever the retry writes into it stays local to this test.
        ServerInfo s = m_cur;
        QString qualified;
        // A table found in no schema gives false and leaves qualified holding the bare name it was
        // given.
        QVERIFY(!RetryWithSchemaName(s, QStringLiteral("NoSuchTable"), qualified, kDemo, 208));
        QCOMPARE(qualified, QStringLiteral("NoSuchTable"));
        // an earlier miss does not stop the next table's retry
        QVERIFY(RetryWithSchemaName(s, QStringLiteral("OrderLine"), qualified, kDemo, 208));
        // A table outside dbo is found and returned bracketed with its schema.
        QCOMPARE(qualified, QStringLiteral("[sales].[OrderLine]"));
        // The same table with the code 207 instead of 208 gives false: the code passed decides
        // whether a retry happens.
        QVERIFY(!RetryWithSchemaName(s, QStringLiteral("OrderLine"), qualified, kDemo, 207));
        // nothing to retry before 2005
        QVERIFY(!RetryWithSchemaName(m_2000, QStringLiteral("Item"), qualified, kShop2000, 208));
    }

    // A third instance, with the 2005 profile and only the odd-names script, is built here because
    // only this test needs it.
    void schemaLookupNeverDemotesTheServer()
    {
        QString error;
        QVERIFY2(catfix::buildInstance(QStringLiteral("Cat2005"), VersionProfile::Sql2005,
                                       {QStringLiteral("tests/catalog/fixtures/odd_names.sql")}, &error),
                 qPrintable(error));
        ServerInfo s = catfix::localServer(QStringLiteral("Cat2005"), VersionProfile::Sql2005);
        const QString schema = QStringLiteral("we]ird sch'ema");
        const long id = catfix::objectId(s, kOdd, schema, QStringLiteral("Ta]ble 'x'"));
        QVERIFY(id > 0);
        QString found;
        // 9.00.3042.00 has OBJECT_SCHEMA_NAME; a build before it is asked through SCHEMA_NAME
        for (const char *version : {"9.00.3042.00", "9.00.1399.06"}) {
            // The version string is rewritten for each pass, while the numeric version must stay 9
            // after each look-up.
            s.strVersion = QString::fromLatin1(version);
            QVERIFY(Db_GetObjSchemaById(s, otTable, kOdd, id, found));
            QCOMPARE(found, schema);
            QCOMPARE(s.lngNumVersion, 9L);
        }
        // a failed look-up is a failure, and leaves the record as it was
        gblnNoErrorMessages = true;
        // Error messages are muted for the expected failure and turned back on at once, as init
        // does not reset this flag.
        QVERIFY(!Db_GetObjSchemaById(s, otTable, QStringLiteral("NoSuchDb"), id, found));
        gblnNoErrorMessages = false;
        QCOMPARE(s.lngNumVersion, 9L);
        // An id of 0 names no object, so the look-up fails.
        QVERIFY(!Db_GetObjSchemaById(s, otTable, kOdd, 0, found));
        // the 2005 list qualifies the repeated name
        QVector<TwoStrRecord> list;
        long count = 0;
        QVERIFY(GetObjectList(s, otTable, kOdd, QString(), Source, list, count));
        // dbo and the odd schema both hold "Ta]ble 'x'", so both entries are qualified; the name's
        // ']' and quote are shown as they are, without doubling.
        QCOMPARE(names(list, count), (QStringList{QStringLiteral("dbo.Ta]ble 'x'"), schema + QStringLiteral(".Ta]ble 'x'")}));
    }

    void readersOverAnOpenConnection()
    {
        // One connection is opened here and handed to the readers below, then closed before the
        // counts, which take the server record instead.
        ado::Connection connection;
        QVERIFY(ADO_Connection_Open(connection, m_cur, kDemo));
        ado::Recordset rs;
        QVERIFY(LoadObjects_ToRecordset(connection, rs, 0, otView, kDemo, Source));
        QVector<TwoStrRecord> list;
        long count = 0;
        // The recordset read from the connection is turned into the same record list the other
        // readers return.
        QVERIFY(ConvertRecordsetToTwoStrArray(rs, list, count, ObjectTypeOf(0)));
        QCOMPARE(names(list, count), (QStringList{"vAuthorBookCount", "vBookList", "vOrderTotal"}));
        bool ok = false;
        // list.at(1) is vBookList, second in the sorted view list, and its id picks the script,
        // which holds the CREATE VIEW line on a line of its own.
        QVERIFY(GetObjectTextOnConnection(connection, m_cur, QStringLiteral("vBookList"), kDemo, list.at(1).lngId, &ok)
                    .contains(QStringLiteral("\nCREATE VIEW dbo.vBookList\n")));
        QVERIFY(ok);
        connection.close();

        // The counts agree with listOfEveryType: 12 tables and 9 relationships.
        QCOMPARE(CountObjects(m_cur, kDemo, otTable), 12L);
        QCOMPARE(CountObjects(m_cur, kDemo, otRelationship), 9L);
        QStringList columns;
        // count is reused here and overwritten with the column count.
        QVERIFY(GetListOfAllColumns(m_cur, kDemo, columns, count));
        QVERIFY(columns.contains(QStringLiteral("Biography")));
        QStringList owners;
        QVERIFY(GetAllOwnersIntoArray(m_cur, kDemo, owners) >= 1);
        QVERIFY(owners.contains(QStringLiteral("dbo")));
    }

    void ownerControlsFollowTheSwitch()
    {
        QWidget frm;
        QList<QWidget *> owners, labels;
        // Controls are found by object name and the "Index" property, as ArrangeOwnerControls is
        // given only the form: three labels named lblGen and two combos named cmbOwners.
        for (int i = 0; i < 3; ++i) {
            auto *label = new QWidget(&frm);
            label->setObjectName(QStringLiteral("lblGen"));
            label->setProperty("Index", i);
            labels << label;
        }
        for (int i = 0; i < 2; ++i) {
            auto *cmb = new QComboBox(&frm);
            cmb->setObjectName(QStringLiteral("cmbOwners"));
            cmb->setProperty("Index", i);
            owners << cmb;
        }
        gblnShowOwners = false;
        ArrangeOwnerControls(&frm);
        // With owners off both owner combos and the first two labels are hidden, while the label
        // with Index 2 stays visible.
        QVERIFY(owners.at(0)->isHidden() && owners.at(1)->isHidden());
        QVERIFY(labels.at(0)->isHidden() && labels.at(1)->isHidden());
        QVERIFY(!labels.at(2)->isHidden());
        gblnShowOwners = true;
        ArrangeOwnerControls(&frm);
        QVERIFY(!owners.at(1)->isHidden() && !labels.at(0)->isHidden());
        // with owners off, LoadOwners leaves the combo alone
        gblnShowOwners = false;
        QComboBox cmbOwners;
        cmbOwners.addItem(QStringLiteral("kept"));
        // With owners off LoadOwners changes nothing, even given a null type combo, so the "kept"
        // item stays first.
        LoadOwners(m_cur, kDemo, nullptr, &cmbOwners);
        QCOMPARE(cmbOwners.itemText(0), QStringLiteral("kept"));
    }

    void paneShowsTheSelectedObject()
    {
        CheckList list;
        QPlainTextEdit view;
        // Loading fills the list and shows the first object's structure in the view, here Author's
        // first column.
        QVERIFY(LoadObjects(m_cur, &list, &view, otTable, kDemo, true, QString(), Source, true));
        QCOMPARE(list.topLevelItemCount(), 12);
        QCOMPARE(list.topLevelItem(0)->text(0), QStringLiteral("Author"));
        QVERIFY(view.toPlainText().startsWith(QStringLiteral("[AuthorId] [int] IDENTITY(1,1) NOT NULL")));

        // the second Discount, read by its own id
        QTreeWidgetItem *sales = list.findItems(QStringLiteral("sales.Discount"), Qt::MatchExactly).value(0);
        QVERIFY(sales);
        list.setCurrentItem(sales);
        // The id from column 2 picks the sales Discount, whose first column [Code] differs from
        // that of dbo.Discount.
        UpdateProcedureTextBox(m_cur, &view, &list, otTable, kDemo, sales->text(0), sales->text(2).toLong(), Source, true);
        QVERIFY2(view.toPlainText().startsWith(QStringLiteral("[Code] [varchar] (20) NOT NULL")),
                 qPrintable(view.toPlainText()));

        // an object without text never shows the previous object's script
        UpdateProcedureTextBox(m_cur, &view, &list, otProcedure, kDemo, QStringLiteral("Author"),
                               list.topLevelItem(0)->text(2).toLong(), Source, true);
        QCOMPARE(view.toPlainText(), QString::fromLatin1(kNothingToShow));

        // two selected items: nothing to show
        list.setSelectionMode(QAbstractItemView::MultiSelection);
        list.topLevelItem(0)->setSelected(true);
        list.topLevelItem(1)->setSelected(true);
        // With two items selected the name and id arguments are not used; the view shows nothing
        // and the list's "Tag" property is left empty.
        UpdateProcedureTextBox(m_cur, &view, &list, otTable, kDemo, QString(), 0, Source, true);
        QCOMPARE(view.toPlainText(), QString::fromLatin1(kNothingToShow));
        QCOMPARE(list.property("Tag").toString(), QString());
    }

    void oddNamesListScriptAndCount()
    {
        const QString schema = QStringLiteral("we]ird sch'ema");
        const QString table = QStringLiteral("Ta]ble 'x'");
        QVector<TwoStrRecord> list;
        long count = 0;
        // Both tables share the odd name, so with no filter both come back qualified, the ']' and
        // quote shown as they are.
        QVERIFY(GetObjectList(m_cur, otTable, kOdd, QString(), Source, list, count));
        QCOMPARE(names(list, count), (QStringList{QStringLiteral("dbo.") + table, schema + QLatin1Char('.') + table}));
        gblnSchemaFilterSource = true;
        gstrSchemaFilterSource = schema;
        // Filtering on the odd schema leaves one table, which comes back bare.
        QVERIFY(GetObjectList(m_cur, otTable, kOdd, QString(), Source, list, count));
        QCOMPARE(names(list, count), QStringList{table});
        QVERIFY(GetObjectList(m_cur, otProcedure, kOdd, QString(), Source, list, count));
        QCOMPARE(names(list, count), QStringList{QStringLiteral("Get 'it'")});

        const long id = catfix::objectId(m_cur, kOdd, schema, table);
        QVERIFY(id > 0);
        // Inside brackets ']' is doubled, so "we]ird" becomes "[we]]ird"; single quotes stay
        // single, as no string literal is involved.
        QCOMPARE(GetExtendedObjectName(m_cur, kOdd, table, otTable, id), QStringLiteral("[we]]ird sch'ema].[Ta]]ble 'x']"));
        // GetColumnsCount takes the id, so the odd-schema table with its two columns is counted.
        QCOMPARE(GetColumnsCount(m_cur, kOdd, table, 2, id), 2L);
        long ignored = 0;
        bool pkOnly = false;
        bool ok = false;
        // The optional ok reports success; ignored and pkOnly are held in variables for the call's
        // other parameters.
        const QString text = GetTableCreateText(m_cur, table, kOdd, false, ignored, id, QString(), pkOnly, QString(), &ok);
        QVERIFY(ok);
        // catfix::lf is applied before comparing, so only the text matters here, not the line
        // endings the reader writes.
        QCOMPARE(catfix::lf(text),
                 QStringLiteral("[Co]]l 'a'] [int] IDENTITY(5,2) NOT NULL\n"
                                "[Na me] [nvarchar] (20) NULL CONSTRAINT [DF_O'dd] DEFAULT (N'it''s')\n\n"
                                "CONSTRAINT [PK_Odd'] PRIMARY KEY CLUSTERED ([Co]]l 'a'])\n"));
        QString counted = GetExtendedObjectName(m_cur, kOdd, table, otTable, id);
        // Counting through the extended name reaches the odd-schema table, which has 3 rows.
        QCOMPARE(GetNumberOfRecordsInTable(m_cur, counted, kOdd), qint64(3));
        QString inDbo = table;
        // The bare name reaches the dbo table of the same name instead, which is empty, so the
        // count is 0.
        QCOMPARE(GetNumberOfRecordsInTable(m_cur, inDbo, kOdd), qint64(0));

        // the defaults script keeps its quotes one literal deep and names the table's own
        // schema, by name as by id
        QCOMPARE(GetTableConstraints(m_cur, table, kOdd, id), GetTableConstraints(m_cur, table, kOdd));
        // The default N'it''s' sits inside the EXEC literal, so each quote is doubled again:
        // N''it''''s''; the table's own quotes, single in its name, appear doubled once.
        QCOMPARE(GetTableConstraints(m_cur, table, kOdd),
                 QStringLiteral("EXEC('ALTER TABLE ' + @Database + '.[we]]ird sch''ema].[Ta]]ble ''x''] WITH NOCHECK ADD\r\n"
                                "CONSTRAINT [DF_O''dd] DEFAULT (N''it''''s'') FOR [Na me]')\r\n"
                                "IF @@ERROR <> 0 SET @ErrorVal = @@ERROR\r\n\r\n"));

        // the CREATE statement runs elsewhere and gives the same table back
        QString drop;
        const QString statement = BuildCreateStatement(m_cur, m_cur.strName, kOdd, table, otTable, id, QStringLiteral(","),
                                                       QString(), QString(), false, drop);
        // The drop check's object_id argument is a string literal, so besides the doubled ']'
        // every quote in the names is doubled too.
        QVERIFY(drop.contains(QStringLiteral("object_id(N'[we]]ird sch''ema].[Ta]]ble ''x'']')")));
        QString error;
        // The copy's database needs the odd schema before the CREATE statement can run there.
        QVERIFY2(catfix::runSql(QStringLiteral("CatCur"), QString(),
                                QStringLiteral("CREATE DATABASE CatOdd2\nGO\nUSE CatOdd2\nGO\nCREATE SCHEMA [we]]ird sch'ema]\nGO\n"),
                                &error),
                 qPrintable(error));
        QString script = statement;
        // The statement opens with "USE [CatOdd]"; replacing it sends the copy to CatOdd2,
        // otherwise it would run against the source database and the id look-up below would fail.
        script.replace(QStringLiteral("USE [CatOdd]"), QStringLiteral("USE [CatOdd2]"));
        QVERIFY2(catfix::runSql(QStringLiteral("CatCur"), QStringLiteral("CatOdd2"), script, &error),
                 qPrintable(error + QStringLiteral("\n") + statement));
        const long copy = catfix::objectId(m_cur, QStringLiteral("CatOdd2"), schema, table);
        QVERIFY(copy > 0);
        pkOnly = true;
        // Read back from CatOdd2, the recreated table must give exactly the text read from the
        // original.
        QCOMPARE(GetTableCreateText(m_cur, table, QStringLiteral("CatOdd2"), false, ignored, copy, QString(), pkOnly, QString()),
                 text);
        const long proc = catfix::objectId(m_cur, kOdd, schema, QStringLiteral("Get 'it'"));
        // The procedure statement is returned as one CRLF-framed CREATE line naming the odd
        // schema, with brackets doubled but quotes single, as no EXEC wrapping is involved.
        QCOMPARE(BuildCreateStatement(m_cur, m_cur.strName, kOdd, QStringLiteral("Get 'it'"), otProcedure, proc, QString(),
                                      QString(), QString(), true, drop),
                 QStringLiteral("\r\nCREATE PROCEDURE [we]]ird sch'ema].[Get 'it'] AS SELECT [Na me] FROM "
                                "[we]]ird sch'ema].[Ta]]ble 'x'] \r\n"));
        // an indexed view in another schema: its own schema, quotes doubled inside EXEC
        const QString viewName = QStringLiteral("V'iew");
        const long view = catfix::objectId(m_cur, kOdd, schema, viewName);
        // The indexed view's extras run inside EXEC, so every quote is doubled ('v' becomes ''v'')
        // and the view's own schema is named, not dbo.
        QCOMPARE(GetExtras(m_cur, viewName, kOdd, otView, view),
                 QStringLiteral("EXEC('CREATE UNIQUE CLUSTERED INDEX [IX ''v''] ON ' + @Database + '.[we]]ird sch''ema].[V''iew]\r\n"
                                "([Co]]l ''a'']) ON [PRIMARY] ')\r\nIF @@ERROR <> 0 SET @ErrorVal = @@ERROR\r\n\r\n"));
    }
};

// QTEST_MAIN builds the application object the widget-based tests need, then runs every private
// slot in order.
QTEST_MAIN(tst_ObjectLists)
#include "tst_objectlists.moc"
