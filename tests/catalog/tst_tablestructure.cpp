// Table structure, index, relationship and primary-key texts on the demo databases, and
// the whole-database readers that must give the very texts of the one-object readers.

#include "TestSupport.h"
#include "CatalogFixture.h"

#include "catalog/CatalogQuery.h"
#include "catalog/IgnoredColumns.h"
#include "catalog/ObjectScripts.h"
#include "catalog/ScriptPaneText.h"
#include "catalog/TableStructure.h"
#include "core/Main.h"
#include "core/Settings.h"

#include <QtTest>

using localserver::VersionProfile;

namespace {
const QString kDemo = QStringLiteral("QvnDemo_v1");
}

class tst_TableStructure : public QObject
{
    Q_OBJECT

    ServerInfo m_cur;
    ServerInfo m_2000;
    ServerInfo m_odd;

    ServerInfo &server(const QString &which)
    {
        return which == QLatin1String("2000") ? m_2000 : which == QLatin1String("odd") ? m_odd : m_cur;
    }

    /// The ids (with names) a query of id and name gives.
    static QVector<QPair<long, QString>> ids(ServerInfo &s, const QString &db, const QString &sql)
    {
        QVector<QPair<long, QString>> out;
        ado::Recordset rs;
        if (!RunCatalogQuery(s, sql, rs, db, true))
            return out;
        for (; rs.isOpen() && !rs.eof(); rs.moveNext())
            out.append({FieldLong(rs, 0), rs.text(1)});
        return out;
    }

    QString createText(ServerInfo &s, const QString &schema, const QString &table, bool pkOnly = false,
                       bool *ok = nullptr)
    {
        long ignored = 0;
        const long id = catfix::objectId(s, kDemo, schema, table);
        return catfix::lf(GetTableCreateText(s, table, kDemo, false, ignored, id, QString(), pkOnly, QString(), ok));
    }

private slots:
    void initTestCase()
    {
        qvntest::resetTestHome();
        SetFilePaths();
        QString error;
        QVERIFY2(catfix::buildInstance(QStringLiteral("TsCur"), VersionProfile::Current,
                                       {QStringLiteral("samples/QvnDemo_v1.sql")}, &error),
                 qPrintable(error));
        m_cur = catfix::localServer(QStringLiteral("TsCur"), VersionProfile::Current);
        QVERIFY2(catfix::buildInstance(QStringLiteral("Ts2000"), VersionProfile::Sql2000,
                                       {QStringLiteral("tests/catalog/fixtures/shop2000.sql")}, &error),
                 qPrintable(error));
        m_2000 = catfix::localServer(QStringLiteral("Ts2000"), VersionProfile::Sql2000);
        QVERIFY2(catfix::buildInstance(QStringLiteral("TsOdd"), VersionProfile::Current,
                                       {QStringLiteral("tests/catalog/fixtures/odd_names.sql")}, &error),
                 qPrintable(error));
        m_odd = catfix::localServer(QStringLiteral("TsOdd"), VersionProfile::Current);
    }
    void init()
    {
        gblnIgnoreIndexes = false;
        gblnNoErrorMessages = false;
    }

    void createTexts_data()
    {
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("expected");
        QTest::newRow("identity, defaults, max, primary key") << "dbo" << "Author"
            << "[AuthorId] [int] IDENTITY(1,1) NOT NULL\n"
               "[FirstName] [nvarchar] (50) NOT NULL\n"
               "[LastName] [nvarchar] (80) NOT NULL\n"
               "[BirthDate] [date] NULL\n"
               "[Country] [nchar] (2) NULL CONSTRAINT [DF_Author_Country] DEFAULT (N'GB')\n"
               "[Biography] [nvarchar] (max) NULL\n\n"
               "CONSTRAINT [PK_Author] PRIMARY KEY CLUSTERED ([AuthorId])\n";
        QTest::newRow("indexes in order, keys in order") << "dbo" << "Book"
            << "[BookId] [int] IDENTITY(1,1) NOT NULL\n"
               "[Isbn] [char] (13) NOT NULL\n"
               "[Title] [nvarchar] (200) NOT NULL\n"
               "[AuthorId] [int] NOT NULL\n"
               "[PublisherId] [int] NULL\n"
               "[Price] [decimal](9,2) NOT NULL CONSTRAINT [DF_Book_Price] DEFAULT ((0))\n"
               "[PublishedOn] [date] NULL\n"
               "[Pages] [smallint] NULL\n"
               "[InPrint] [bit] NOT NULL CONSTRAINT [" "%DF_InPrint%" "] DEFAULT ((1))\n\n"
               "CONSTRAINT [PK_Book] PRIMARY KEY CLUSTERED ([BookId])\n"
               "INDEX [UQ_Book_Isbn] ([Isbn])\n"
               "INDEX [IX_Book_Title] ([Title])\n"
               "INDEX [IX_Book_Author_Published] ([AuthorId], [PublishedOn])\n";
        QTest::newRow("clustered index that is not the key") << "dbo" << "PriceHistory"
            << "[HistoryId] [bigint] IDENTITY(1,1) NOT NULL\n"
               "[BookId] [int] NOT NULL\n"
               "[OldPrice] [decimal](9,2) NULL\n"
               "[NewPrice] [decimal](9,2) NULL\n"
               "[ChangedAt] [datetime] NOT NULL CONSTRAINT [" "%DF_ChangedAt%" "] DEFAULT (getdate())\n"
               "[ChangedBy] [nvarchar] (128) NULL\n\n"
               "CLUSTERED INDEX [CIX_PriceHistory_Book] ([BookId], [ChangedAt])\n"
               "INDEX [PK_PriceHistory] ([HistoryId])\n";
        QTest::newRow("a heap with only an index") << "dbo" << "SearchLog"
            << "[Term] [nvarchar] (100) NULL\n"
               "[SearchedAt] [datetime] NULL\n"
               "[Hits] [int] NULL\n\n"
               "INDEX [IX_SearchLog_Term] ([Term])\n";
        QTest::newRow("same name, other schema, read by id") << "sales" << "Discount"
            << "[Code] [varchar] (20) NOT NULL\n"
               "[Description] [nvarchar] (200) NULL\n"
               "[Percentage] [decimal](5,2) NOT NULL\n"
               "[ValidTo] [datetime] NULL\n\n"
               "CONSTRAINT [PK_SalesDiscount] PRIMARY KEY CLUSTERED ([Code])\n";
    }
    void createTexts()
    {
        QFETCH(QString, schema);
        QFETCH(QString, table);
        QFETCH(QString, expected);
        bool ok = false;
        QString text = createText(m_cur, schema, table, false, &ok);
        QVERIFY(ok);
        // the server names unnamed defaults itself
        const QRegularExpression generated(QStringLiteral("CONSTRAINT \\[DF__[^\\]]*\\]"));
        text.replace(generated, QStringLiteral("CONSTRAINT [%DF_X%]"));
        expected.replace(QRegularExpression(QStringLiteral("%DF_[A-Za-z]+%")), QStringLiteral("%DF_X%"));
        QCOMPARE(text, expected);
    }

    void sql2000HasNoDefaultParts()
    {
        long ignored = 0;
        bool pkOnly = false;
        const QString db = QStringLiteral("Shop2000");
        const long id = catfix::objectId(m_2000, db, QStringLiteral("dbo"), QStringLiteral("Item"));
        QCOMPARE(catfix::lf(GetTableCreateText(m_2000, QStringLiteral("Item"), db, false, ignored, id, QString(), pkOnly,
                                               QString())),
                 QStringLiteral("[ItemId] [int] IDENTITY(1,1) NOT NULL\n"
                                "[Code] [varchar] (20) NOT NULL\n"
                                "[Notes] [ntext] NULL\n"
                                "[Price] [decimal](9,2) NOT NULL\n\n"
                                "CONSTRAINT [PK_Item] PRIMARY KEY CLUSTERED ([ItemId])\n"
                                "INDEX [IX_Item_Code] ([Code])\n"));
        // the other owner's table of the same name, by its id
        const long other = catfix::objectId(m_2000, db, QStringLiteral("stock"), QStringLiteral("Item"));
        QCOMPARE(catfix::lf(GetTableCreateText(m_2000, QStringLiteral("Item"), db, false, ignored, other, QString(),
                                               pkOnly, QString())),
                 QStringLiteral("[Sku] [varchar] (10) NOT NULL"));
    }

    void indexSettings()
    {
        gblnIgnoreIndexes = true;
        QVERIFY(!createText(m_cur, QStringLiteral("dbo"), QStringLiteral("Book")).contains(QStringLiteral("INDEX")));
        // the primary key alone, even with indexes ignored
        const QString pk = createText(m_cur, QStringLiteral("dbo"), QStringLiteral("Book"), true);
        QVERIFY(pk.endsWith(QStringLiteral("\n\nCONSTRAINT [PK_Book] PRIMARY KEY CLUSTERED ([BookId])\n")));
        QVERIFY(!pk.contains(QStringLiteral("IX_Book_Title")));
    }

    void columnRecordsAndSeparator()
    {
        QString text;
        QVector<ColumnInfo> columns;
        long last = -1;
        long ignored = 0;
        const long id = catfix::objectId(m_cur, kDemo, QStringLiteral("dbo"), QStringLiteral("Book"));
        QVERIFY(GetTableStructure(m_cur, kDemo, QStringLiteral("Book"), text, columns, last, false, ignored, 2, id,
                                  QStringLiteral(",")));
        QCOMPARE(last, 8L);
        QCOMPARE(columns.at(5).strName, QStringLiteral("Price"));
        QCOMPARE(columns.at(5).strDataType, QStringLiteral("decimal"));
        QCOMPARE(columns.at(5).strPrec, QStringLiteral("9"));
        QCOMPARE(columns.at(5).strSizeText, QStringLiteral("decimal (9,2) "));
        QCOMPARE(columns.at(2).strSizeText, QStringLiteral("nvarchar (200)"));
        QCOMPARE(columns.at(3).strPrec, QString());
        QCOMPARE(columns.at(3).strDefinition, QStringLiteral("[AuthorId] [int] NOT NULL"));
        QVERIFY(text.endsWith(QStringLiteral(",")));
        QCOMPARE(text.count(QStringLiteral(",\r\n")), 8);
        QCOMPARE(GetColumnsCount(m_cur, kDemo, QStringLiteral("Book"), 1, id), 9L);

        // read by name as well
        QVERIFY(GetTableStructure(m_cur, kDemo, QStringLiteral("Author"), text, columns, last, false, ignored, 2, 0,
                                  QString()));
        QCOMPARE(columns.at(5).strPrec, QStringLiteral("max"));
        QCOMPARE(columns.at(5).strSizeText, QStringLiteral("nvarchar (max)"));
    }

    void missingTableAndFailedRead()
    {
        QString text = QStringLiteral("x");
        QVector<ColumnInfo> columns;
        long last = 7;
        long ignored = 0;
        QVERIFY(GetTableStructure(m_cur, kDemo, QStringLiteral("NoSuchTable"), text, columns, last, false, ignored, 2,
                                  0, QString()));
        QVERIFY(text.isEmpty());
        QCOMPARE(last, -1L);

        qvntest::ScriptedAnswerer answerer;
        QVERIFY(!GetTableStructure(m_cur, QStringLiteral("NoSuchDb"), QStringLiteral("T"), text, columns, last, false,
                                   ignored, 2, 0, QString()));
        QVERIFY(!answerer.shown().isEmpty());
        bool ok = true;
        bool pkOnly = false;
        GetTableCreateText(m_cur, QStringLiteral("T"), QStringLiteral("NoSuchDb"), false, ignored, 0, QString(), pkOnly,
                           QString(), &ok);
        QVERIFY(!ok);
        QCOMPARE(GetColumnsCount(m_cur, QStringLiteral("NoSuchDb"), QStringLiteral("T"), 2, 0), -1L);
    }

    void indexArray()
    {
        bool pkOnly = false;
        QString suffix = QStringLiteral("_7");
        QVector<ColumnInfo> indexes;
        long count = 0;
        const QString text = GetIndexes(m_cur, QStringLiteral("Book"), kDemo, pkOnly, suffix, true, indexes, count);
        QCOMPARE(count, 4L);
        QVERIFY(text.startsWith(QStringLiteral("CONSTRAINT [PK_Book_7] PRIMARY KEY CLUSTERED ([BookId])\r\nINDEX [UQ_Book_Isbn]")));
        QCOMPARE(indexes.at(3).strName, QStringLiteral("IX_Book_Author_Published"));
        QCOMPARE(indexes.at(3).strDefinition, QStringLiteral("PublishedOn"));
        QCOMPARE(indexes.at(3).strIndexDef, QStringLiteral("INDEX [IX_Book_Author_Published] ([AuthorId], [PublishedOn])"));
        QCOMPARE(indexes.at(0).strIndexDef, QStringLiteral("CONSTRAINT [PK_Book_7] PRIMARY KEY CLUSTERED ([BookId])"));
    }

    void relationshipsAndPrimaryKeys_data()
    {
        QTest::addColumn<long>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("relationship over two columns") << 60L << "FK_OrderLine_Edition"
            << "TABLE OrderLine\nCONSTRAINT [FK_OrderLine_Edition]\nFOREIGN KEY [BookId], [EditionNo]\n"
               "REFERENCES [Edition] [BookId], [EditionNo]";
        QTest::newRow("relationship over one column") << 60L << "FK_Book_Author"
            << "TABLE Book\nCONSTRAINT [FK_Book_Author]\nFOREIGN KEY [AuthorId]\nREFERENCES [Author] [AuthorId]";
        QTest::newRow("primary key over two columns") << 80L << "PK_OrderLine"
            << "CONSTRAINT [PK_OrderLine] \nPRIMARY KEY CLUSTERED \nON COLUMN [OrderId], [LineNumber]\nON TABLE [OrderLine]";
        QTest::newRow("not there") << 80L << "PK_Nothing" << "";
    }
    void relationshipsAndPrimaryKeys()
    {
        QFETCH(long, type);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const QString text = type == 60 ? GetRelationshipText(m_cur, name, kDemo) : GetConstraintText(m_cur, name, kDemo);
        QCOMPARE(catfix::lf(text), expected);
    }

    void wholeDatabaseReadsMatchSingleReads_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("db");
        QTest::addColumn<bool>("ignoreIndexes");
        QTest::newRow("demo") << "cur" << kDemo << false;
        QTest::newRow("demo, indexes ignored") << "cur" << kDemo << true;
        QTest::newRow("2000 profile") << "2000" << "Shop2000" << false;
        QTest::newRow("odd names") << "odd" << "CatOdd" << false;
        QTest::newRow("dotted names") << "odd" << "CatDots" << false;
    }
    void wholeDatabaseReadsMatchSingleReads()
    {
        QFETCH(QString, which);
        QFETCH(QString, db);
        QFETCH(bool, ignoreIndexes);
        ServerInfo &s = server(which);
        gblnIgnoreIndexes = ignoreIndexes;
        const auto tables = ids(s, db, QStringLiteral("SELECT id, name FROM sysobjects WHERE OBJECTPROPERTY(id, N'IsUserTable') = 1"));
        QVERIFY(!tables.isEmpty());
        // One table with ignored columns: the lists apply alike.
        ObjectRef first;
        bool found = false;
        QVERIFY(ReadObjectRefById(s, db, tables.first().first, first, found) && found);
        const auto columns = ids(s, db, QStringLiteral("SELECT colid, name FROM syscolumns WHERE id = %1 ORDER BY colid")
                                            .arg(tables.first().first));
        QVERIFY(!columns.isEmpty());
        QVERIFY(SaveIgnoredColumns(icmStructureComparison, IgnoredColumnsKey(s.strName, db, first),
                                   {QStringLiteral("nothing"), columns.last().second}, 2));

        CatalogOptions options;
        options.ignoreIndexes = ignoreIndexes;
        QHash<long, TableCreateText> all;
        QVERIFY(ReadAllTableCreateTexts(s, db, true, options, all));
        QCOMPARE(all.size(), tables.size());
        bool identities = false;
        for (const auto &t : tables) {
            long ignored = -1;
            bool pkOnly = false;
            bool ok = false;
            const QString one = GetTableCreateText(s, t.second, db, true, ignored, t.first, QString(), pkOnly, QString(), &ok);
            QVERIFY(ok);
            QCOMPARE(all.value(t.first).text, one);
            QCOMPARE(all.value(t.first).ignoredCount, ignored);
            identities = identities || one.contains(QStringLiteral("IDENTITY("));
        }
        QVERIFY(identities);
        QVERIFY(SaveIgnoredColumns(icmStructureComparison, IgnoredColumnsKey(s.strName, db, first), {}, 0));

        QHash<long, QString> modules;
        QVERIFY(ReadAllObjectTexts(s, db, modules));
        const auto withText = ids(s, db, QStringLiteral("SELECT DISTINCT id, '' FROM syscomments"));
        QVERIFY(!withText.isEmpty());
        for (const auto &m : withText)
            QCOMPARE(modules.value(m.first), GetObjectText(s, QString(), db, ObjectTypeOf(0), m.first));

        QHash<long, QString> relationships;
        QVERIFY(ReadAllRelationshipTexts(s, db, relationships));
        for (const auto &r : ids(s, db, QStringLiteral("SELECT constid, '' FROM sysreferences")))
            QCOMPARE(relationships.value(r.first), GetRelationshipText(s, QString(), db, r.first));

        QHash<long, ConstraintText> keys;
        QVERIFY(ReadAllConstraintTexts(s, db, keys));
        QVERIFY(!keys.isEmpty());
        for (auto it = keys.constBegin(); it != keys.constEnd(); ++it)
            QCOMPARE(it.value().text, GetConstraintText(s, it.value().name, db, it.key()));
    }
    void wholeDatabaseReadFails()
    {
        gblnNoErrorMessages = true;
        QHash<long, TableCreateText> all;
        QHash<long, QString> texts;
        QHash<long, ConstraintText> keys;
        QString error;
        QVERIFY(!ReadAllTableCreateTexts(m_cur, QStringLiteral("NoSuchDb"), true, CatalogOptions(), all, nullptr, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!ReadAllObjectTexts(m_cur, QStringLiteral("NoSuchDb"), texts));
        QVERIFY(!ReadAllRelationshipTexts(m_cur, QStringLiteral("NoSuchDb"), texts));
        QVERIFY(!ReadAllConstraintTexts(m_cur, QStringLiteral("NoSuchDb"), keys));
    }

    void defaultsScript()
    {
        QCOMPARE(GetTableConstraints(m_cur, QStringLiteral("Edition"), kDemo),
                 QStringLiteral("EXEC('ALTER TABLE ' + @Database + '.[dbo].[Edition] WITH NOCHECK ADD\r\n"
                                "CONSTRAINT [DF_Edition_Format] DEFAULT (''Paperback'') FOR [Format]')\r\n"
                                "IF @@ERROR <> 0 SET @ErrorVal = @@ERROR\r\n\r\n"));
        QCOMPARE(GetTableConstraints(m_cur, QStringLiteral("SearchLog"), kDemo), QString());
    }
};

QTEST_MAIN(tst_TableStructure)
#include "tst_tablestructure.moc"
