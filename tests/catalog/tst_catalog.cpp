// Catalog routines that build texts without a server: the object-type vocabulary, the
// list queries, the script pieces, the version test and the permission records.

#include "TestSupport.h"

#include "catalog/ObjectLists.h"
#include "catalog/ObjectRef.h"
#include "catalog/ObjectScripts.h"
#include "catalog/ObjectTypes.h"
#include "catalog/Permissions.h"
#include "catalog/Schemas.h"
#include "catalog/SqlBuilders.h"
#include "catalogui/ObjectTypeCombo.h"
#include "core/Settings.h"
#include "platform/ado/Recordset.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QtTest>

using ado::FieldInfo;
using ado::FieldType;

class tst_Catalog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qvntest::resetTestHome();
    }
    void init()
    {
        ClearSchemaFilter(Source);
        ClearSchemaFilter(Target);
        gblnIgnoreSysObjects = true;
        gblnAnalyzeConstraints = false;
        gblnComparePermissions = false;
    }

    void objectRefTexts_data()
    {
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("key");
        // plain names keep the text that lists showed and files stored before
        QTest::newRow("bare") << "" << "Orders" << "[Orders]" << "Orders" << "Orders";
        QTest::newRow("qualified") << "sales" << "Orders" << "[sales].[Orders]" << "sales.Orders" << "sales.Orders";
        QTest::newRow("dotted name") << "dbo" << "a.b" << "[dbo].[a.b]" << "dbo.a.b" << "[dbo].[a.b]";
        QTest::newRow("dotted schema") << "s.x" << "t.y" << "[s.x].[t.y]" << "s.x.t.y" << "[s.x].[t.y]";
        QTest::newRow("bracket") << "" << "x]y" << "[x]]y]" << "x]y" << "[x]]y]";
        QTest::newRow("quote and blank") << "we ird" << "it's" << "[we ird].[it's]" << "we ird.it's" << "we ird.it's";
    }
    void objectRefTexts()
    {
        QFETCH(QString, schema);
        QFETCH(QString, name);
        QFETCH(QString, sql);
        QFETCH(QString, display);
        QFETCH(QString, key);
        const ObjectRef ref{schema, name, 7};
        QCOMPARE(ref.sqlText(), sql);
        QCOMPARE(ref.displayText(), display);
        QCOMPARE(ref.storageKey(), key);
        // a list entry qualified for a repeated name keeps its own name apart
        TwoStrRecord entry;
        entry.strName = schema.isEmpty() ? name : schema + QLatin1Char('.') + name;
        entry.strSchema = schema;
        entry.lngId = 7;
        QCOMPARE(ObjectRefOf(entry), ref);
    }

    void typeNames_data()
    {
        QTest::addColumn<long>("type");
        QTest::addColumn<QString>("singular");
        QTest::addColumn<QString>("plural");
        QTest::newRow("procedure") << 10L << "Procedure" << "procedures";
        QTest::newRow("function") << 20L << "Function" << "functions";
        QTest::newRow("relationship") << 60L << "Relationship" << "relationships";
        QTest::newRow("constraint") << 80L << "Constraint" << "constraints";
        QTest::newRow("permission") << 90L << "Permission" << "permissions";
        QTest::newRow("index has no name") << 70L << "Object" << "objects";
        QTest::newRow("zero") << 0L << "Object" << "objects";
    }
    void typeNames()
    {
        QFETCH(long, type);
        QFETCH(QString, singular);
        QFETCH(QString, plural);
        QCOMPARE(GetObjectTypeName(ObjectTypeOf(type), true), singular);
        QCOMPARE(GetObjectTypeName(ObjectTypeOf(type), false), plural);
    }

    void typeComboFillsWithoutReloading()
    {
        QComboBox cmb;
        cmb.setProperty("Tag", QStringLiteral("something"));
        cmb.addItem(QStringLiteral("old"), 99);
        int reloads = 0;
        connect(&cmb, &QComboBox::currentIndexChanged, &cmb, [&] {
            if (cmb.property("Tag").toString() != QLatin1String("OFF"))
                ++reloads;
        });
        FillObjectTypeCombo(&cmb);
        QCOMPARE(cmb.count(), 6);
        QCOMPARE(cmb.itemText(0), QStringLiteral("Tables"));
        QCOMPARE(cmb.itemData(5).toInt(), 60);
        QCOMPARE(cmb.currentIndex(), 0);
        QCOMPARE(cmb.property("Tag").toString(), QString());
        QCOMPARE(reloads, 0);

        gblnAnalyzeConstraints = true;
        FillObjectTypeCombo(&cmb);
        QCOMPARE(cmb.count(), 7);
        QCOMPARE(cmb.itemText(6), QStringLiteral("Constraints"));
    }

    void selectObjectType()
    {
        QComboBox cmb;
        FillObjectTypeCombo(&cmb);
        bool busy = true;
        bool busyDuringReload = true;
        connect(&cmb, &QComboBox::currentIndexChanged, &cmb, [&] { busyDuringReload = busy; });
        QVERIFY(SelectObjectType(&cmb, otView, busy, true));
        QCOMPARE(cmb.currentData().toInt(), 30);
        QVERIFY(!busyDuringReload);
        QVERIFY(busy);
        // unknown code: nothing changes, still true
        QVERIFY(SelectObjectType(&cmb, otIndex, busy, true));
        QCOMPARE(cmb.currentData().toInt(), 30);
    }

    void listQueries_data()
    {
        QTest::addColumn<long>("type");
        QTest::addColumn<QString>("exact");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("expected");
        QTest::newRow("procedures") << 10L << QString() << QString()
            << "select name, refdate, id from sysobjects where OBJECTPROPERTY(id, N'IsProcedure') = 1 and xtype <> 'S'  order by name";
        QTest::newRow("functions in parentheses") << 20L << "f'x" << QString()
            << "select name, refdate, id from sysobjects where (OBJECTPROPERTY(id, N'IsInlineFunction') = 1 or "
               "OBJECTPROPERTY(id, N'IsScalarFunction') = 1  or OBJECTPROPERTY(id, N'IsTableFunction') = 1) "
               "and xtype <> 'S'  and name = N'f''x'  order by name";
        QTest::newRow("like prefix") << 50L << QString() << BuildLikePrefixCondition(QStringLiteral("a_b%'"))
            << "select name, refdate, id from sysobjects where OBJECTPROPERTY(id, N'IsUserTable') = 1 and xtype <> 'S'  "
               "and [name] LIKE N'a[_]b[%]''%' order by name";
        QTest::newRow("relationships ignore conditions") << 60L << "x" << "LIKE 'y%'"
            << "SELECT so.name AS name, so.refdate AS refdate, so.id AS id FROM sysreferences sr "
               "INNER JOIN sysobjects so ON sr.constid = so.id INNER JOIN sysobjects sof ON sof.id = sr.fkeyid "
               "INNER JOIN sysobjects sor ON sor.id = sr.rkeyid INNER JOIN syscolumns scf ON scf.id = sof.id AND scf.colid = sr.fkey1 "
               "INNER JOIN syscolumns scr ON scr.id = sor.id AND scr.colid = sr.rkey1 ORDER BY so.name";
    }
    void listQueries()
    {
        QFETCH(long, type);
        QFETCH(QString, exact);
        QFETCH(QString, extra);
        QFETCH(QString, expected);
        QCOMPARE(BuildObjSQLString(ObjectTypeOf(type), true, exact, extra, Source), expected);
    }

    void unknownTypeIsRefused()
    {
        qvntest::ScriptedAnswerer answerer;
        BuildObjSQLString(otIndex, true, QString(), QString(), Source);
        QCOMPARE(answerer.shown().size(), 1);
        QCOMPARE(answerer.shown().first().text, QStringLiteral("BuildObjSQLString, wrong object type passed"));
    }

    void schemaFilterTestsEachObjectsOwnSchema()
    {
        gblnSchemaFilterSource = true;
        gstrSchemaFilterSource = QStringLiteral("dbo,o'brien");
        const QString source = BuildObjSQLString(otProcedure, true, QString(), QString(), Source, 15);
        QVERIFY(source.endsWith(QStringLiteral(
            "AND id IN (SELECT fo.[object_id] FROM sys.objects fo INNER JOIN sys.schemas fs ON "
            "fs.[schema_id] = fo.[schema_id] WHERE fs.[name] IN (N'dbo',N'o''brien')) order by name")));
        QVERIFY(!source.contains(QStringLiteral("INFORMATION_SCHEMA")));
        // the Target pane stays unfiltered, and so do triggers
        QVERIFY(!BuildObjSQLString(otProcedure, true, QString(), QString(), Target, 15).contains(QStringLiteral("IN (")));
        QVERIFY(!BuildObjSQLString(otTrigger, true, QString(), QString(), Source, 15).contains(QStringLiteral("IN (")));
        // before 2005 the owner is the schema
        QVERIFY(BuildObjSQLString(otTable, true, QString(), QString(), Source, 8)
                    .contains(QStringLiteral("AND USER_NAME(uid) IN (N'dbo',N'o''brien')")));
    }

    void filteringReportLines()
    {
        QCOMPARE(BuildSchemaFilteringString(), QString());
        gblnSchemaFilterTarget = true;
        gstrSchemaFilterTarget = QStringLiteral("sales");
        QCOMPARE(BuildSchemaFilteringString(), QStringLiteral("Target - applied filtering by Schema: sales"));
        gblnSchemaFilterSource = true;
        gstrSchemaFilterSource = QStringLiteral("dbo,sales");
        QCOMPARE(BuildSchemaFilteringString(),
                 QStringLiteral("Source - applied filtering by Schema: dbo,sales\r\n"
                                "Target - applied filtering by Schema: sales"));
        ClearSchemaFilter(Target);
        QVERIFY(!gblnSchemaFilterTarget && gstrSchemaFilterTarget.isEmpty() && gblnSchemaFilterSource);
    }

    void objectSchemaNameByVersion_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<long>("major");
        QTest::addColumn<bool>("expected");
        QTest::newRow("2005 SP2") << "9.00.3042" << -1L << true;
        QTest::newRow("2005 SP2 four parts") << "9.00.3042.00" << -1L << true;
        QTest::newRow("2005 SP3") << "9.00.4035.00" << 9L << true;
        QTest::newRow("2005 RTM") << "9.00.1399.06" << -1L << false;
        QTest::newRow("2005 SP1") << "9.00.2047" << -1L << false;
        QTest::newRow("2008") << "10.0.1600.22" << -1L << true;
        QTest::newRow("current") << "15.0.2000.5" << -1L << true;
        QTest::newRow("2000") << "8.00.2039" << -1L << false;
        QTest::newRow("empty text, major known") << "" << 15L << true;
        QTest::newRow("empty text") << "" << -1L << false;
    }
    void objectSchemaNameByVersion()
    {
        QFETCH(QString, version);
        QFETCH(long, major);
        QFETCH(bool, expected);
        QCOMPARE(Is_OBJECT_SCHEMA_NAME_Implemented(version, major), expected);
    }

    void scriptHeader()
    {
        QString drop;
        const QString header = BuildObjectScriptHeader(QString(), QStringLiteral("My]Db"), otProcedure,
                                                       QStringLiteral("[dbo].[O'Proc]"), drop);
        const QStringList lines = header.split(QStringLiteral("\r\n"));
        QCOMPARE(lines.at(0), QStringLiteral("USE [My]]Db]"));
        QVERIFY(lines.at(2).startsWith(QStringLiteral("/****** Object: Procedure [dbo].[O'Proc]      ---- Script Date: ")));
        QCOMPARE(drop, QStringLiteral("IF EXISTS (SELECT * FROM dbo.sysobjects\r\n"
                                      "WHERE id = object_id(N'[dbo].[O''Proc]') AND OBJECTPROPERTY(id, 'IsProcedure') = 1)\r\n"
                                      "DROP Procedure[dbo].[O'Proc]"));
        QVERIFY(header.endsWith(drop + QStringLiteral("\r\nGO")));
        // a type without a word: the comment and the condition stay empty
        BuildObjectScriptHeader(QString(), QStringLiteral("d"), otConstraint, QStringLiteral("[x]"), drop);
        QVERIFY(drop.contains(QStringLiteral("') AND )")));
        // a name holding comment marks cannot end the header's comment or open another
        const QString odd = BuildObjectScriptHeader(QString(), QStringLiteral("d"), otTable,
                                                    QStringLiteral("[dbo].[a*/DROP TABLE x/*]"), drop);
        const QString comment = odd.split(QStringLiteral("\r\n")).at(2);
        QVERIFY2(comment.startsWith(QStringLiteral("/****** Object: Table [dbo].[a* /DROP TABLE x/ *]      ---- ")),
                 qPrintable(comment));
        QCOMPARE(comment.count(QStringLiteral("*/")), 1);
        QCOMPARE(comment.count(QStringLiteral("/*")), 1);
        QVERIFY(drop.endsWith(QStringLiteral("DROP Table[dbo].[a*/DROP TABLE x/*]")));
    }

    void createKeyword_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("position");
        QTest::newRow("plain") << "CREATE PROCEDURE p AS SELECT 1" << 0;
        QTest::newRow("after comment") << "-- create a thing\r\n/* create */ SET X ON\r\ncreate view v" << 42;
        QTest::newRow("not inside a word or a string") << "SELECT 'create', [create], recreate\nCREATE x" << 36;
        QTest::newRow("nested block comment") << "/* a /* create */ create */ Create p" << 28;
        QTest::newRow("none") << "SELECT 1" << -1;
    }
    void createKeyword()
    {
        QFETCH(QString, script);
        QFETCH(int, position);
        QCOMPARE(FindCreateKeyword(script), position);
    }

    void wrapInExec()
    {
        QString script = QStringLiteral("-- created by hand\r\nCREATE VIEW v AS SELECT 'a' AS x");
        const QString wrapped = WrapInExecUseDatabase(script, QStringLiteral("Db'1"));
        QCOMPARE(script, QStringLiteral("CREATE VIEW v AS SELECT 'a' AS x"));
        QCOMPARE(wrapped, QStringLiteral("EXEC ('USE [Db''1] EXEC (''CREATE VIEW v AS SELECT ''''a'''' AS x'')')"));
        QString plain = QStringLiteral("SELECT 1");
        QCOMPARE(WrapInExecUseDatabase(plain, QString()),
                 QStringLiteral("EXEC ('USE ' + @Database + ' EXEC (''SELECT 1'')')\r\n"
                                "IF @@ERROR <> 0 SET @ErrorVal = @@ERROR\r\n\r\n"));
        QString empty;
        QCOMPARE(WrapInExecUseDatabase(empty, QStringLiteral("d")), QString());
    }

    void renameReplacesNameTokens_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole names only, any letter case")
            << "CREATE PROC dbo.[Orders] AS SELECT * FROM OrdersArchive, orders o" << "Orders" << "Orders_1"
            << "CREATE PROC dbo.Orders_1 AS SELECT * FROM OrdersArchive, Orders_1 o";
        QTest::newRow("literals, aliases and comments keep their text")
            << "CREATE VIEW cnt AS SELECT 'cnt' AS label, x AS cnt, N'cnt' c FROM t -- cnt\n/* cnt */" << "cnt" << "cnt2"
            << "CREATE VIEW cnt2 AS SELECT 'cnt' AS label, x AS cnt, N'cnt' c FROM t -- cnt\n/* cnt */";
        QTest::newRow("new name bracketed when not regular") << "CREATE PROCEDURE dbo.p AS SELECT 1" << "p" << "new]x; --"
            << "CREATE PROCEDURE dbo.[new]]x; --] AS SELECT 1";
        QTest::newRow("quoted old name") << "CREATE VIEW \"a b\" AS SELECT 1 AS [a b]" << "a b" << "c"
            << "CREATE VIEW c AS SELECT 1 AS [a b]";
        QTest::newRow("nothing to replace") << "SELECT 'it''s' /* open" << "x" << "y" << "SELECT 'it''s' /* open";
    }
    void renameReplacesNameTokens()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(QString, newName);
        QFETCH(QString, expected);
        QCOMPARE(ReplaceIdentifier(text, name, newName), expected);
    }

    void indexStatements_data()
    {
        QTest::addColumn<QString>("definition");
        QTest::addColumn<QString>("drop");
        QTest::addColumn<QString>("add");
        QTest::newRow("index") << "INDEX [IX] ([a])" << "ALTER TABLE [T]]x] DROP INDEX [IX]"
                               << "ALTER TABLE [T]]x] ADD INDEX [IX] ([a])";
        QTest::newRow("primary key") << "CONSTRAINT [IX] PRIMARY KEY CLUSTERED ([a])"
                                     << "ALTER TABLE [T]]x] DROP CONSTRAINT [IX]"
                                     << "ALTER TABLE [T]]x] ADD CONSTRAINT [IX] PRIMARY KEY CLUSTERED ([a])";
        QTest::newRow("no definition") << "" << "" << "";
    }
    void indexStatements()
    {
        QFETCH(QString, definition);
        QFETCH(QString, drop);
        QFETCH(QString, add);
        ColumnInfo index;
        index.strName = QStringLiteral("IX");
        index.strIndexDef = definition;
        QCOMPARE(BuildIndexDropStatement(index, QStringLiteral("T]x")), drop);
        QCOMPARE(BuildIndexCreateStatement(index, QStringLiteral("T]x")), add);
    }

    void permissionRecordsAndTexts()
    {
        const QVector<FieldInfo> fields = {
            {QStringLiteral("object_id"), FieldType::Integer, {}}, {QStringLiteral("type_desc"), FieldType::Text, {}},
            {QStringLiteral("schema_name"), FieldType::Text, {}}, {QStringLiteral("name"), FieldType::Text, {}},
            {QStringLiteral("minor_id"), FieldType::Integer, {}}, {QStringLiteral("minor_name"), FieldType::Text, {}},
            {QStringLiteral("state_desc"), FieldType::Text, {}}, {QStringLiteral("permission_name"), FieldType::Text, {}},
            {QStringLiteral("object_type"), FieldType::Text, {}}};
        const QVector<QVector<QVariant>> rows = {
            {5, "USER_TABLE", "dbo", "Products", 3, "Price", "GRANT", "SELECT", "U "},
            {6, "SQL_INLINE_TABLE_VALUED_FUNCTION", "dbo", "fnI", 0, "", "DENY", "SELECT", "IF"},
            {7, "SQL_SCALAR_FUNCTION", "", "fnS", 0, "", "GRANT", "EXECUTE", "FN"}};
        ado::Recordset rs(std::make_shared<ado::MemoryRowSource>(fields, rows));
        QVector<PermissionRecord> records;
        long count = 0;
        QVERIFY(ConvertRecordsetToPermissionsArray(rs, records, count));
        QCOMPARE(count, 3L);
        QCOMPARE(records.at(0).strObjectType, QStringLiteral("U"));
        QCOMPARE(records.at(2).lngSeq, 3L);

        QVector<TwoStrRecord> list;
        QVERIFY(ConvertPermissionsArrayToTwoStrArray(records, list, count));
        QCOMPARE(list.at(0).strName, QStringLiteral("SELECT TABLE COLUMN Products"));
        QCOMPARE(list.at(0).strRefDate, QStringLiteral("GRANT"));
        QCOMPARE(list.at(1).strName, QStringLiteral("SELECT FUNCTION fnI"));
        QCOMPARE(list.at(2).strName, QStringLiteral("EXECUTE SQL_SCALAR_FUNCTION fnS"));

        gudtPermissionsSource = records;
        gudtPermissionsTarget.clear();
        QCOMPARE(GetPermissionText(0, 1), QStringLiteral("SELECT\r\nUSER_TABLE dbo.Products.Price\r\nGRANT"));
        QCOMPARE(GetPermissionText(0, 3), QStringLiteral("EXECUTE\r\nSQL_SCALAR_FUNCTION fnS\r\nGRANT"));
        QCOMPARE(GetPermissionText(1, 1), QString());
        QCOMPARE(GetPermissionText(0, 0), QString());
        qvntest::ScriptedAnswerer answerer;
        QCOMPARE(GetPermissionText(2, 1), QString());
        QCOMPARE(answerer.shown().first().text, QStringLiteral("GetPermissionText - wrong parameter passed."));

        ado::Recordset closed;
        QVERIFY(ConvertRecordsetToPermissionsArray(closed, records, count));
        QCOMPARE(count, 0L);
    }
};

QTEST_MAIN(tst_Catalog)
#include "tst_catalog.moc"
