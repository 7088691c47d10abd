// The per-table lists of ignored columns: their .ini store, the keys that keep server,
// database and table apart, and their use by the table reader and the column list.

#include "TestSupport.h"
#include "CatalogFixture.h"

#include "catalog/IgnoredColumns.h"
#include "catalog/TableStructure.h"
#include "catalogui/IgnoredColumnsView.h"
#include "core/Main.h"

#include "platform/widgets/Grid.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTreeWidget>
#include <QtTest>

using localserver::VersionProfile;

class tst_IgnoredCols : public QObject
{
    Q_OBJECT

    static QString fileText(const QString &path)
    {
        // Returns the file's text, or an empty string when the file cannot be opened.
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private slots:
    void initTestCase()
    {
        qvntest::resetTestHome();
        SetFilePaths();
        // SetFilePaths must fill the structure-comparison path before any test uses it.
        QVERIFY(!gstrIgnoredColsStructIni.isEmpty());
    }
    void init()
    {
        // Removes only files, not folders, which is why the test that makes a folder removes it
        // itself.
        for (long mode : {1L, 2L, 3L})
            QFile::remove(GetIgnoredColsIniFile(mode));
    }

    void savedPerModeAndReadBack()
    {
        // An empty schema is written into the key as dbo.
        const QString key = IgnoredColumnsKey(QStringLiteral("SRV01"), QStringLiteral("Sales"), ObjectRef{"", "Orders", 0});
        QCOMPARE(key, QStringLiteral("SRV01.Sales.dbo.Orders"));
        // the table comparison settings keep their sections
        QCOMPARE(ServerDatabaseTableSection(QStringLiteral("SRV01"), QStringLiteral("Sales"), QStringLiteral("Orders")),
                 QStringLiteral("SRV01.Sales.Orders"));
        // Columns are written under the key's section as numbered entries 0, 1 and so on, in list
        // order. The text is compared with plain "\n" line ends after catfix::lf.
        QVERIFY(SaveIgnoredColumns(2, key, {QStringLiteral("CustomerID"), QStringLiteral("Notes")}, 2));
        const QString text = catfix::lf(fileText(gstrIgnoredColsStructIni));
        QVERIFY2(text.contains(QStringLiteral("[SRV01.Sales.dbo.Orders]\n0=CustomerID\n1=Notes")), qPrintable(text));
        QVERIFY(gstrIgnoredColsStructIni.endsWith(QStringLiteral("qvn_ignored_cols_struct.ini")));

        QStringList columns;
        // Returns the count and fills the list. For mode 1, which has nothing stored, it returns 0
        // and empties the list left from the mode 2 read. Mode 7 is not a mode and also gives 0.
        QCOMPARE(GetIgnoredColumns(2, key, columns), 2L);
        QCOMPARE(columns, (QStringList{"CustomerID", "Notes"}));
        QCOMPARE(GetIgnoredColumns(1, key, columns), 0L);
        QVERIFY(columns.isEmpty());
        QCOMPARE(GetIgnoredColumns(7, key, columns), 0L);

        // Saving an empty list with count 0 removes the section, so the server name leaves the
        // file.
        QVERIFY(SaveIgnoredColumns(2, key, {}, 0));
        QCOMPARE(GetIgnoredColumns(2, key, columns), 0L);
        QVERIFY(!fileText(gstrIgnoredColsStructIni).contains(QStringLiteral("SRV01")));
    }

    void handEditedKeysReadInFileOrder()
    {
        QFile f(gstrIgnoredColsDataIni);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The entries are named b then a. Reading follows their order in the file, not their
        // names.
        f.write("[S.D.T]\r\nb=Col2\r\na=Col1\r\n");
        f.close();
        QStringList columns;
        QCOMPARE(GetIgnoredColumns(1, QStringLiteral("S.D.T"), columns), 2L);
        QCOMPARE(columns, (QStringList{"Col2", "Col1"}));
    }

    void dottedNamesSplitBack_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("table");
        QTest::newRow("plain") << "SRV01" << "Sales" << "Orders";
        QTest::newRow("server with dots") << "db1.example.com" << "Sales" << "Orders";
        // Names here contain dots, a backslash, percent signs and brackets, yet each part must
        // split back unchanged. The table "dbo.Orders" comes back as "dbo.dbo.Orders", because the
        // empty schema adds a "dbo." prefix.
        QTest::newRow("schema-qualified table") << "(localdb)\\Demo" << "Sa.les" << "dbo.Orders";
        QTest::newRow("percent and brackets") << "s%2E" << "[d]" << "t]x";
    }
    void dottedNamesSplitBack()
    {
        QFETCH(QString, server);
        QFETCH(QString, database);
        QFETCH(QString, table);
        QVERIFY(SaveIgnoredColumns(1, IgnoredColumnsKey(server, database, ObjectRef{"", table, 0}), {QStringLiteral("C1")}, 1));
        QString report;
        QVector<IgnoredColumnRecord> records;
        // There is one record, and the report line joins its parts with ", " and ends with CRLF.
        QCOMPARE(LoadAllIgnoredColumns(1, report, records), 1L);
        QCOMPARE(records.at(0).Server, server);
        QCOMPARE(records.at(0).Database, database);
        QCOMPARE(records.at(0).Table, QStringLiteral("dbo.") + table);
        QCOMPARE(records.at(0).Column, QStringLiteral("C1"));
        QCOMPARE(report, server + QStringLiteral(", ") + database + QStringLiteral(", dbo.") + table + QStringLiteral(", C1\r\n"));
        // the same table found whatever the letter case of its names
        QStringList columns;
        // The names are changed in case (upper server, lower database, "DBO", upper table) and
        // must still find the stored list.
        QCOMPARE(GetIgnoredColumns(1, IgnoredColumnsKey(server.toUpper(), database.toLower(), ObjectRef{"DBO", table.toUpper(), 0}), columns), 1L);
    }

    void columnListUnticksIgnoredColumns()
    {
        // "customerid" matches a column regardless of case. "Gone" matches no item and has no
        // effect.
        QVERIFY(SaveIgnoredColumns(3, IgnoredColumnsKey(QStringLiteral("S"), QStringLiteral("D"), ObjectRef{"", "T", 0}),
                                   {QStringLiteral("customerid"), QStringLiteral("Gone")}, 2));
        QTreeWidget list;
        for (const char *name : {"CustomerID", "Notes", "customerID"}) {
            auto *item = new QTreeWidgetItem(&list, QStringList{QString::fromLatin1(name)});
            item->setCheckState(0, Qt::Checked);
        }
        // Only the first matching item, CustomerID, is unticked. The later "customerID" stays
        // checked, as does Notes.
        SelectIgnoredColumnsInList(3, &list, QStringLiteral("S"), QStringLiteral("D"), ObjectRef{"dbo", "T", 0});
        QCOMPARE(list.topLevelItem(0)->checkState(0), Qt::Unchecked);
        QCOMPARE(list.topLevelItem(1)->checkState(0), Qt::Checked);
        QCOMPARE(list.topLevelItem(2)->checkState(0), Qt::Checked);
    }

    void reportGrid()
    {
        Grid grid;
        grid.setCols(4);
        QLabel count;
        QVector<IgnoredColumnRecord> records = {{"S", "D", "T", "C1"}, {"S", "D", "T", "C2"}};
        // Two records give a header row plus two rows, and the label shows their count.
        ScreenWriteAllIgnoredCols(nullptr, &grid, &count, records, 2);
        QCOMPARE(grid.rows(), 3);
        QCOMPARE(grid.textMatrix(2, 3), QStringLiteral("C2"));
        QCOMPARE(count.text(), QStringLiteral("Number of columns listed: 2"));
        // An empty record list shrinks the grid back to its header row and resets the count to 0.
        ScreenWriteAllIgnoredCols(nullptr, &grid, &count, {}, 0);
        QCOMPARE(grid.rows(), 1);
        QCOMPARE(count.text(), QStringLiteral("Number of columns listed: 0"));
    }

    void tableReaderLeavesThemOut()
    {
        QString error;
        QVERIFY2(catfix::buildInstance(QStringLiteral("IgCur"), VersionProfile::Current,
                                       {QStringLiteral("samples/QvnDemo_v1.sql")}, &error),
                 qPrintable(error));
        ServerInfo server = catfix::localServer(QStringLiteral("IgCur"), VersionProfile::Current);
        const QString db = QStringLiteral("QvnDemo_v1");
        // Two of the names match Author columns regardless of case. NoSuchColumn matches none.
        QVERIFY(SaveIgnoredColumns(1, IgnoredColumnsKey(server.strName, db, ObjectRef{"", "Author", 0}),
                                   {QStringLiteral("firstname"), QStringLiteral("BIOGRAPHY"), QStringLiteral("NoSuchColumn")}, 3));

        QVector<ColumnInfo> columns;
        long last = -1;
        QString list;
        QVERIFY(GetTableColumnNames(columns, last, server, db, QStringLiteral("Author"), true, true, list, 0));
        // The bracketed column list leaves out FirstName and Biography.
        QCOMPARE(list, QStringLiteral("[AuthorId],[LastName],[BirthDate],[Country]"));

        QString text;
        long ignored = 0;
        QVERIFY(GetTableStructure(server, db, QStringLiteral("Author"), text, columns, last, true, ignored, 1, 0, QString()));
        // The ignored count is 3, the length of the stored list, although only two columns
        // matched. Author has six columns (last index 5 in mode 2), so dropping two leaves last
        // index 3.
        QCOMPARE(ignored, 3L);
        QCOMPARE(last, 3L);
        // other modes keep their own lists
        QVERIFY(GetTableStructure(server, db, QStringLiteral("Author"), text, columns, last, true, ignored, 2, 0, QString()));
        QCOMPARE(ignored, 0L);
        QCOMPARE(last, 5L);

        // Every column of SearchLog is on the mode 2 list. The structure text is empty, last
        // becomes -1 because no column is left, and ignored is 3.
        QVERIFY(SaveIgnoredColumns(2, IgnoredColumnsKey(server.strName, db, ObjectRef{"dbo", "SearchLog", 0}),
                                   {QStringLiteral("Term"), QStringLiteral("SearchedAt"), QStringLiteral("Hits")}, 3));
        QVERIFY(GetTableStructure(server, db, QStringLiteral("SearchLog"), text, columns, last, true, ignored, 2, 0, QString()));
        QVERIFY(text.isEmpty());
        QCOMPARE(last, -1L);
        QCOMPARE(ignored, 3L);
    }
    // Lists kept before the key held the schema belong to the dbo table; saving that
    // table's list replaces them, so an emptied list does not bring them back.
    void olderKeysReadAsDbo()
    {
        QFile f(gstrIgnoredColsDataIni);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // An old section whose key has no schema part.
        f.write("[S.D.Orders]\r\n0=Note\r\n");
        f.close();
        const QString dbo = IgnoredColumnsKey(QStringLiteral("S"), QStringLiteral("D"), ObjectRef{"dbo", "Orders", 0});
        const QString unknown = IgnoredColumnsKey(QStringLiteral("S"), QStringLiteral("D"), ObjectRef{"", "Orders", 0});
        const QString sales = IgnoredColumnsKey(QStringLiteral("S"), QStringLiteral("D"), ObjectRef{"sales", "Orders", 0});
        QStringList columns;
        // Keys for dbo and for an empty schema both read the old section. The sales key does not.
        QCOMPARE(GetIgnoredColumns(1, dbo, columns), 1L);
        QCOMPARE(columns, QStringList{QStringLiteral("Note")});
        QCOMPARE(GetIgnoredColumns(1, unknown, columns), 1L);
        QCOMPARE(GetIgnoredColumns(1, sales, columns), 0L);

        // Saving the sales table's list leaves the old section alone.
        QVERIFY(SaveIgnoredColumns(1, sales, {QStringLiteral("Region")}, 1));
        QCOMPARE(GetIgnoredColumns(1, dbo, columns), 1L);
        // Saving an empty dbo list also removes the old section, so the old list is not read back.
        // The sales list stays.
        QVERIFY(SaveIgnoredColumns(1, dbo, {}, 0));
        QCOMPARE(GetIgnoredColumns(1, dbo, columns), 0L);
        QVERIFY(!fileText(gstrIgnoredColsDataIni).contains(QStringLiteral("[S.D.Orders]")));
        QCOMPARE(GetIgnoredColumns(1, sales, columns), 1L);
    }

    void failedSaveKeepsTheStoredList_data()
    {
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<bool>("folderAtPath");
        QTest::newRow("a line break in a name") << QStringList{"C", "x\ny"} << false;
        // A line break, a NUL and a folder at the file's path each make the save fail.
        QTest::newRow("a NUL in a name") << QStringList{"C", QString(QChar(0))} << false;
        QTest::newRow("a folder at the file's path") << QStringList{"C"} << true;
    }
    void failedSaveKeepsTheStoredList()
    {
        QFETCH(QStringList, columns);
        QFETCH(bool, folderAtPath);
        const QString key = IgnoredColumnsKey(QStringLiteral("S"), QStringLiteral("D"), ObjectRef{"dbo", "T", 0});
        const QString path = GetIgnoredColsIniFile(3);
        // A stored list of A and B must survive the failed save.
        QVERIFY(SaveIgnoredColumns(3, key, {QStringLiteral("A"), QStringLiteral("B")}, 2));
        const QString saved = gstrIgnoredColsDataAnalysisIni;
        if (folderAtPath) {
            // Points the mode 3 path at a new folder, so the write cannot create the file. The
            // path is restored right after the call, before any check.
            gstrIgnoredColsDataAnalysisIni = path + QStringLiteral(".d");
            QVERIFY(QDir().mkpath(gstrIgnoredColsDataAnalysisIni));
        }
        qvntest::ScriptedAnswerer answers;
        // The save reports failure and shows one Exclamation message. That message starts with a
        // fixed line followed by two CRLFs.
        QVERIFY(!SaveIgnoredColumns(3, key, columns, long(columns.size())));
        gstrIgnoredColsDataAnalysisIni = saved;
        QCOMPARE(answers.shown().size(), 1);
        QVERIFY2(answers.shown().at(0).text.startsWith(QStringLiteral("Saving list of ignored columns failed.\r\n\r\n")),
                 qPrintable(answers.shown().at(0).text));
        QCOMPARE(answers.shown().at(0).icon, MsgIcon::Exclamation);
        QStringList stored;
        // The earlier list is read from the restored path unchanged.
        QCOMPARE(GetIgnoredColumns(3, key, stored), 2L);
        QCOMPARE(stored, (QStringList{"A", "B"}));
        // Removes the folder, which init would not remove.
        QDir(path + QStringLiteral(".d")).removeRecursively();
    }

    // One table name in two schemas: each table keeps its own list, found through the
    // table's id and through its name (the first table of that name).
    void sameNamedTablesOfTwoSchemas()
    {
        QString error;
        QVERIFY2(catfix::buildInstance(QStringLiteral("IgTwo"), VersionProfile::Current, {}, &error), qPrintable(error));
        // Both tables are named Orders and have two columns each: dbo.Orders has Id and Note, and
        // sales.Orders has Id and Region.
        QVERIFY2(catfix::runSql(QStringLiteral("IgTwo"), QString(),
                                QStringLiteral("CREATE DATABASE TwoSch\nGO\nUSE TwoSch\nGO\n"
                                               "CREATE TABLE dbo.Orders (Id int NOT NULL, Note varchar(20) NULL)\nGO\n"
                                               "CREATE SCHEMA sales\nGO\n"
                                               "CREATE TABLE sales.Orders (Id int NOT NULL, Region varchar(10) NULL)\nGO\n"),
                                &error),
                 qPrintable(error));
        ServerInfo server = catfix::localServer(QStringLiteral("IgTwo"), VersionProfile::Current);
        const QString db = QStringLiteral("TwoSch");
        const long dboId = catfix::objectId(server, db, QStringLiteral("dbo"), QStringLiteral("Orders"));
        const long salesId = catfix::objectId(server, db, QStringLiteral("sales"), QStringLiteral("Orders"));
        QVERIFY(dboId > 0 && salesId > 0);
        // With the sales id, the reference carries schema sales and that id. With id 0, it
        // resolves to dbo.
        QCOMPARE(IgnoredColumnsTable(server, db, QStringLiteral("Orders"), salesId), (ObjectRef{"sales", "Orders", salesId}));
        QCOMPARE(IgnoredColumnsTable(server, db, QStringLiteral("Orders"), 0).schema, QStringLiteral("dbo"));

        // Each table gets a one-column mode 2 list of its own.
        QVERIFY(SaveIgnoredColumns(2, IgnoredColumnsKey(server.strName, db, ObjectRef{"dbo", "Orders", 0}),
                                   {QStringLiteral("Note")}, 1));
        QVERIFY(SaveIgnoredColumns(2, IgnoredColumnsKey(server.strName, db, ObjectRef{"sales", "Orders", 0}),
                                   {QStringLiteral("Region")}, 1));
        QString text;
        QVector<ColumnInfo> columns;
        long last = -1;
        long ignored = 0;
        // With the sales id, Region is left out and only Id remains (last index 0). With the dbo
        // id, Note is left out.
        QVERIFY(GetTableStructure(server, db, QStringLiteral("Orders"), text, columns, last, true, ignored, 2, salesId, QString()));
        QCOMPARE(last, 0L);
        QCOMPARE(columns.at(0).strName, QStringLiteral("Id"));
        QVERIFY(GetTableStructure(server, db, QStringLiteral("Orders"), text, columns, last, true, ignored, 2, dboId, QString()));
        QCOMPARE(last, 0L);
        // Id 0 resolves to dbo.Orders, so one column is ignored and one is left.
        QVERIFY(GetTableStructure(server, db, QStringLiteral("Orders"), text, columns, last, true, ignored, 2, 0, QString()));
        QCOMPARE(last, 0L);
        QCOMPARE(ignored, 1L);

        QString report;
        QVector<IgnoredColumnRecord> records;
        // The report holds both tables' records, dbo first.
        QCOMPARE(LoadAllIgnoredColumns(2, report, records), 2L);
        QCOMPARE(records.at(0).Table, QStringLiteral("dbo.Orders"));
        QCOMPARE(records.at(1).Table, QStringLiteral("sales.Orders"));
    }
};

QTEST_MAIN(tst_IgnoredCols)
#include "tst_ignoredcols.moc"
