// The per-table lists of ignored columns: their .ini store, the keys that keep server,
// database and table apart, and their use by the table reader and the column list.

#include "TestSupport.h"
#include "CatalogFixture.h"

#include "catalog/IgnoredColumns.h"
#include "catalog/TableStructure.h"
#include "catalogui/IgnoredColumnsView.h"
#include "core/Main.h"

#include "platform/widgets/Grid.h"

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
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private slots:
    void initTestCase()
    {
        qvntest::resetTestHome();
        SetFilePaths();
        QVERIFY(!gstrIgnoredColsStructIni.isEmpty());
    }
    void init()
    {
        for (long mode : {1L, 2L, 3L})
            QFile::remove(GetIgnoredColsIniFile(mode));
    }

    void savedPerModeAndReadBack()
    {
        const QString key = IgnoredColumnsKey(QStringLiteral("SRV01"), QStringLiteral("Sales"), QStringLiteral("Orders"));
        QCOMPARE(key, QStringLiteral("SRV01.Sales.Orders"));
        SaveIgnoredColumns(2, key, {QStringLiteral("CustomerID"), QStringLiteral("Notes")}, 2);
        const QString text = catfix::lf(fileText(gstrIgnoredColsStructIni));
        QVERIFY2(text.contains(QStringLiteral("[SRV01.Sales.Orders]\n0=CustomerID\n1=Notes")), qPrintable(text));
        QVERIFY(gstrIgnoredColsStructIni.endsWith(QStringLiteral("qvn_ignored_cols_struct.ini")));

        QStringList columns;
        QCOMPARE(GetIgnoredColumns(2, key, columns), 2L);
        QCOMPARE(columns, (QStringList{"CustomerID", "Notes"}));
        QCOMPARE(GetIgnoredColumns(1, key, columns), 0L);
        QVERIFY(columns.isEmpty());
        QCOMPARE(GetIgnoredColumns(7, key, columns), 0L);

        SaveIgnoredColumns(2, key, {}, 0);
        QCOMPARE(GetIgnoredColumns(2, key, columns), 0L);
        QVERIFY(!fileText(gstrIgnoredColsStructIni).contains(QStringLiteral("SRV01")));
    }

    void handEditedKeysReadInFileOrder()
    {
        QFile f(gstrIgnoredColsDataIni);
        QVERIFY(f.open(QIODevice::WriteOnly));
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
        QTest::newRow("schema-qualified table") << "(localdb)\\Demo" << "Sa.les" << "dbo.Orders";
        QTest::newRow("percent and brackets") << "s%2E" << "[d]" << "t]x";
    }
    void dottedNamesSplitBack()
    {
        QFETCH(QString, server);
        QFETCH(QString, database);
        QFETCH(QString, table);
        SaveIgnoredColumns(1, IgnoredColumnsKey(server, database, table), {QStringLiteral("C1")}, 1);
        QString report;
        QVector<IgnoredColumnRecord> records;
        QCOMPARE(LoadAllIgnoredColumns(1, report, records), 1L);
        QCOMPARE(records.at(0).Server, server);
        QCOMPARE(records.at(0).Database, database);
        QCOMPARE(records.at(0).Table, table);
        QCOMPARE(records.at(0).Column, QStringLiteral("C1"));
        QCOMPARE(report, server + QStringLiteral(", ") + database + QStringLiteral(", ") + table + QStringLiteral(", C1\r\n"));
        // the same table found whatever the letter case of its names
        QStringList columns;
        QCOMPARE(GetIgnoredColumns(1, IgnoredColumnsKey(server.toUpper(), database.toLower(), table.toUpper()), columns), 1L);
    }

    void columnListUnticksIgnoredColumns()
    {
        SaveIgnoredColumns(3, IgnoredColumnsKey(QStringLiteral("S"), QStringLiteral("D"), QStringLiteral("T")),
                           {QStringLiteral("customerid"), QStringLiteral("Gone")}, 2);
        QTreeWidget list;
        for (const char *name : {"CustomerID", "Notes", "customerID"}) {
            auto *item = new QTreeWidgetItem(&list, QStringList{QString::fromLatin1(name)});
            item->setCheckState(0, Qt::Checked);
        }
        SelectIgnoredColumnsInList(3, &list, QStringLiteral("S"), QStringLiteral("D"), QStringLiteral("T"));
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
        ScreenWriteAllIgnoredCols(nullptr, &grid, &count, records, 2);
        QCOMPARE(grid.rows(), 3);
        QCOMPARE(grid.textMatrix(2, 3), QStringLiteral("C2"));
        QCOMPARE(count.text(), QStringLiteral("Number of columns listed: 2"));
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
        SaveIgnoredColumns(1, IgnoredColumnsKey(server.strName, db, QStringLiteral("Author")),
                           {QStringLiteral("firstname"), QStringLiteral("BIOGRAPHY"), QStringLiteral("NoSuchColumn")}, 3);

        QVector<ColumnInfo> columns;
        long last = -1;
        QString list;
        QVERIFY(GetTableColumnNames(columns, last, server, db, QStringLiteral("Author"), true, true, list, 0));
        QCOMPARE(list, QStringLiteral("[AuthorId],[LastName],[BirthDate],[Country]"));

        QString text;
        long ignored = 0;
        QVERIFY(GetTableStructure(server, db, QStringLiteral("Author"), text, columns, last, true, ignored, 1, 0, QString()));
        QCOMPARE(ignored, 3L);
        QCOMPARE(last, 3L);
        // other modes keep their own lists
        QVERIFY(GetTableStructure(server, db, QStringLiteral("Author"), text, columns, last, true, ignored, 2, 0, QString()));
        QCOMPARE(ignored, 0L);
        QCOMPARE(last, 5L);

        SaveIgnoredColumns(2, IgnoredColumnsKey(server.strName, db, QStringLiteral("SearchLog")),
                           {QStringLiteral("Term"), QStringLiteral("SearchedAt"), QStringLiteral("Hits")}, 3);
        QVERIFY(GetTableStructure(server, db, QStringLiteral("SearchLog"), text, columns, last, true, ignored, 2, 0, QString()));
        QVERIFY(text.isEmpty());
        QCOMPARE(last, -1L);
        QCOMPARE(ignored, 3L);
    }
};

QTEST_MAIN(tst_IgnoredCols)
#include "tst_ignoredcols.moc"
