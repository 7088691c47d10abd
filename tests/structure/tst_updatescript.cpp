// The table update script: statuses, counts and statements for small column lists, index
// matching, and scripts that really turn the demo's v1 tables into v2's on the local server.
#include "TestSupport.h"

#include "StructureFixture.h"
#include "catalog/DataAccess.h"
#include "catalog/IgnoredColumns.h"
#include "catalog/TableStructure.h"
#include "structure/UpdateScript.h"

#include <QSet>
#include <QtTest>

namespace {

// Checks UpdateScript_Tables and CompareIndexes, first on hand-built ColumnInfo lists and then on
// real databases. column and index build entries that hold only a name and a column or index
// definition. After a comparison, statusText joins each entry's lngStatus so that a row can state
// them as, say, '4 2'. In the rows, 1 marks an entry found only in Target, 2 only in Source, 3
// different and 4 the same, in the order of the four counts. scriptsRunOnTheLocalServer builds a
// local instance, runs each generated script on the Target and rereads the table to confirm it now
// has Source's columns.
ColumnInfo column(const QString &name, const QString &definition)
{
    ColumnInfo c;
    c.strName = name;
    c.strDefinition = definition;
    return c;
}

ColumnInfo index(const QString &name, const QString &definition)
{
    ColumnInfo c;
    c.strName = name;
    c.strIndexDef = definition;
    return c;
}

// Space-separated statuses in list order; an empty list gives an empty string, as the rows with no
// columns on one side expect.
QString statusText(const QVector<ColumnInfo> &list)
{
    QStringList s;
    for (const ColumnInfo &c : list)
        s.append(QString::number(c.lngStatus));
    return s.join(u' ');
}

// One GetTableStructure read: the table text, its entries and last, which starts at -1 and is
// passed where columns() passes size() - 1, the index of the last entry.
struct TableRead {
    QString text;
    QVector<ColumnInfo> columns;
    long last = -1;
};

// Reads by object id with an empty table name, in structure-comparison ignore mode; the
// ignored-column count is dropped.
TableRead readTable(ServerInfo &server, const QString &db, long id)
{
    TableRead t;
    long ignored = 0;
    GetTableStructure(server, db, QString(), t.text, t.columns, t.last, false, ignored, icmStructureComparison, id,
                      QString());
    return t;
}

/// Schema, name and id of every user table.
QVector<std::tuple<QString, QString, long>> tables(ServerInfo &server, const QString &db)
{
    QVector<std::tuple<QString, QString, long>> out;
    ado::Recordset rs;
    // A -1 return gives an empty list, which the server test rejects with its non-empty check on
    // Source.
    if (GetAdoRS(server, ado::adCmdText,
                 QStringLiteral("SELECT SCHEMA_NAME(schema_id), name, object_id FROM sys.objects WHERE type = 'U' ORDER BY 1, 2"),
                 rs, db)
        == -1)
        return out;
    for (; rs.isOpen() && !rs.eof(); rs.moveNext())
        out.append({rs.text(0), rs.text(1), long(rs.value(2).toLongLong())});
    return out;
}

} // namespace

class tst_UpdateScript : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qvntest::resetTestHome(); }
    void columns_data();
    void columns();
    void unreadableDefinitionFails();
    void indexes_data();
    void indexes();
    void scriptsRunOnTheLocalServer();
};

void tst_UpdateScript::columns_data()
{
    QTest::addColumn<QVector<ColumnInfo>>("source");
    QTest::addColumn<QVector<ColumnInfo>>("target");
    QTest::addColumn<QString>("sourceStatus");
    QTest::addColumn<QString>("targetStatus");
    QTest::addColumn<QString>("counts");  // only Target, only Source, different, same
    QTest::addColumn<QString>("script");

    const ColumnInfo id = column("Id", "[Id] [int] IDENTITY(1,1) NOT NULL");
    const ColumnInfo name = column("Name", "[Name] [nvarchar] (50) NULL");
    const ColumnInfo qty = column("Qty", "[Qty] [int] NOT NULL CONSTRAINT [DF_T_Qty] DEFAULT (1)");
    const QString t = QStringLiteral("ALTER TABLE [sales].[T] ");
    // Two matching columns: all four entries are marked 4, two are counted as same, and no
    // statements are produced.
    QTest::newRow("identical") << QVector<ColumnInfo>{id, name} << QVector<ColumnInfo>{id, name} << "4 4" << "4 4"
                               << "0 0 0 2" << "";
    // Names that differ only in case match as one column; the ALTER uses Source's name and
    // definition.
    QTest::newRow("name case only: same column, altered")
        << QVector<ColumnInfo>{name} << QVector<ColumnInfo>{column("NAME", "[NAME] [nvarchar] (50) NULL")} << "3" << "3"
        << "0 0 1 0" << t + "ALTER COLUMN [Name] [nvarchar] (50) NULL\r\n";
    // Adds come before drops whatever the column order: Qty is added, Old dropped and Id kept.
    QTest::newRow("added and dropped, adds first")
        << QVector<ColumnInfo>{id, qty} << QVector<ColumnInfo>{column("Old", "[Old] [int] NULL"), id} << "4 2" << "1 4"
        << "1 1 0 1"
        << t + "ADD [Qty] [int] NOT NULL CONSTRAINT [DF_T_Qty] DEFAULT (1)\r\n" + t + "DROP COLUMN [Old]\r\n";
    QTest::newRow("type and nullability") << QVector<ColumnInfo>{column("Name", "[Name] [nvarchar] (80) NOT NULL")}
                                          << QVector<ColumnInfo>{name} << "3" << "3" << "0 0 1 0"
                                          << t + "ALTER COLUMN [Name] [nvarchar] (80) NOT NULL\r\n";
    // A changed default alone drops the Target's constraint and adds Source's, with no ALTER
    // COLUMN.
    QTest::newRow("changed default goes through its constraint")
        << QVector<ColumnInfo>{qty} << QVector<ColumnInfo>{column("Qty", "[Qty] [int] NOT NULL CONSTRAINT [DF_Old] DEFAULT (0)")}
        << "3" << "3" << "0 0 1 0"
        << t + "DROP CONSTRAINT [DF_Old]\r\n" + t + "ADD CONSTRAINT [DF_T_Qty] DEFAULT (1) FOR [Qty]\r\n";
    // The constraint is dropped before the type change and re-added after it, because SQL Server
    // does not alter a column that a default constraint depends on.
    QTest::newRow("type change under a default")
        << QVector<ColumnInfo>{column("Qty", "[Qty] [bigint] NOT NULL CONSTRAINT [DF_T_Qty] DEFAULT (1)")}
        << QVector<ColumnInfo>{qty} << "3" << "3" << "0 0 1 0"
        << t + "DROP CONSTRAINT [DF_T_Qty]\r\n" + t + "ALTER COLUMN [Qty] [bigint] NOT NULL\r\n" + t
               + "ADD CONSTRAINT [DF_T_Qty] DEFAULT (1) FOR [Qty]\r\n";
    QTest::newRow("default removed") << QVector<ColumnInfo>{column("Qty", "[Qty] [int] NOT NULL")} << QVector<ColumnInfo>{qty}
                                     << "3" << "3" << "0 0 1 0" << t + "DROP CONSTRAINT [DF_T_Qty]\r\n";
    // A dropped column loses its default constraint first, for the same reason.
    QTest::newRow("dropped column loses its default first")
        << QVector<ColumnInfo>{id} << QVector<ColumnInfo>{id, qty} << "4" << "4 1" << "1 0 0 1"
        << t + "DROP CONSTRAINT [DF_T_Qty]\r\n" + t + "DROP COLUMN [Qty]\r\n";
    QTest::newRow("no Source columns") << QVector<ColumnInfo>() << QVector<ColumnInfo>{name} << "" << "1" << "1 0 0 0"
                                       << t + "DROP COLUMN [Name]\r\n";
    QTest::newRow("no Target columns") << QVector<ColumnInfo>{name} << QVector<ColumnInfo>() << "2" << "" << "0 1 0 0"
                                       << t + "ADD [Name] [nvarchar] (50) NULL\r\n";
    // A ] inside a name is doubled within brackets, and a change from (9,1) to (9,2) still counts
    // as different.
    QTest::newRow("bracket in a name") << QVector<ColumnInfo>{column("a]b", "[a]]b] [decimal](9,2) NULL")}
                                       << QVector<ColumnInfo>{column("a]b", "[a]]b] [decimal](9,1) NULL")} << "3" << "3"
                                       << "0 0 1 0" << t + "ALTER COLUMN [a]]b] [decimal](9,2) NULL\r\n";
}

void tst_UpdateScript::columns()
{
    QFETCH(QVector<ColumnInfo>, source);
    QFETCH(QVector<ColumnInfo>, target);
    QFETCH(QString, sourceStatus);
    QFETCH(QString, targetStatus);
    QFETCH(QString, counts);
    QFETCH(QString, script);
    // Outputs start at -1 and the script at non-empty text, so each row proves the call sets every
    // output, including clearing the script.
    long onlyTarget = -1, onlySource = -1, different = -1, same = -1;
    QString got = QStringLiteral("left over");
    // The last-index arguments are size() - 1, which is -1 for an empty list.
    QVERIFY(UpdateScript_Tables(QStringLiteral("sales"), QStringLiteral("T"), source, source.size() - 1, target,
                                target.size() - 1, onlyTarget, onlySource, different, same, got));
    QCOMPARE(statusText(source), sourceStatus);
    QCOMPARE(statusText(target), targetStatus);
    QCOMPARE(QStringLiteral("%1 %2 %3 %4").arg(onlyTarget).arg(onlySource).arg(different).arg(same), counts);
    QCOMPARE(got, script);
}

void tst_UpdateScript::unreadableDefinitionFails()
{
    // Collects the messages the call shows; exactly one is expected for the unparseable Target
    // definition.
    qvntest::ScriptedAnswerer answers;
    QVector<ColumnInfo> source{column("a", "[a] [int] NULL")};
    QVector<ColumnInfo> target{column("a", "not a definition")};
    long n1, n2, n3, n4;
    QString script;
    // A Target definition that cannot be parsed makes the call return false and leave the script
    // empty.
    QVERIFY(!UpdateScript_Tables(QString(), QStringLiteral("T"), source, 0, target, 0, n1, n2, n3, n4, script));
    QVERIFY(script.isEmpty());
    QCOMPARE(answers.shown().size(), 1);
}

void tst_UpdateScript::indexes_data()
{
    QTest::addColumn<QVector<ColumnInfo>>("source");
    QTest::addColumn<QVector<ColumnInfo>>("target");
    QTest::addColumn<bool>("ignore");
    QTest::addColumn<QString>("sourceStatus");
    QTest::addColumn<QString>("targetStatus");
    QTest::addColumn<QString>("counts");
    const ColumnInfo a = index("IX_a", "INDEX [IX_a] ([a])");
    const ColumnInfo b = index("IX_b", "INDEX [IX_b] ([b])");
    QTest::newRow("both empty") << QVector<ColumnInfo>() << QVector<ColumnInfo>() << false << "" << "" << "0 0 0 0";
    // Entries are matched by name, not position: IX_a is the same (4), IX_c differs (3), IX_b is
    // only in Source (2) and IX_d only in Target (1).
    QTest::newRow("same, different, only each side")
        << QVector<ColumnInfo>{a, index("IX_c", "x"), b} << QVector<ColumnInfo>{index("IX_d", "d"), a, index("IX_c", "y")}
        << false << "4 3 2" << "1 4 3" << "1 1 1 1";
    // Index names are compared case-sensitively, unlike column names in the rows above.
    QTest::newRow("names differing in case are different")
        << QVector<ColumnInfo>{a} << QVector<ColumnInfo>{index("ix_a", "INDEX [IX_a] ([a])")} << false << "2" << "1"
        << "1 1 0 0";
    QTest::newRow("no Source index") << QVector<ColumnInfo>() << QVector<ColumnInfo>{a, b} << false << "" << "1 1" << "2 0 0 0";
    // With ignore set, every entry on both sides is marked 4, and only the Source count, 1, is
    // reported as same.
    QTest::newRow("ignored: all same, Source count")
        << QVector<ColumnInfo>{a} << QVector<ColumnInfo>{a, b, index("IX_c", "c")} << true << "4" << "4 4 4" << "0 0 0 1";
}

void tst_UpdateScript::indexes()
{
    QFETCH(QVector<ColumnInfo>, source);
    QFETCH(QVector<ColumnInfo>, target);
    QFETCH(bool, ignore);
    QFETCH(QString, sourceStatus);
    QFETCH(QString, targetStatus);
    QFETCH(QString, counts);
    long onlyTarget = -1, onlySource = -1, different = -1, same = -1;
    // Unlike UpdateScript_Tables, CompareIndexes takes the list sizes rather than last indexes.
    QVERIFY(CompareIndexes(source, source.size(), target, target.size(), ignore, onlyTarget, onlySource, different, same));
    QCOMPARE(statusText(source), sourceStatus);
    QCOMPARE(statusText(target), targetStatus);
    QCOMPARE(QStringLiteral("%1 %2 %3 %4").arg(onlyTarget).arg(onlySource).arg(different).arg(same), counts);
}

void tst_UpdateScript::scriptsRunOnTheLocalServer()
{
    const QString instance = QStringLiteral("Update");
    QString error;
    QVERIFY2(structfix::buildInstance(instance, {"samples/QvnDemo_v1.sql", "samples/QvnDemo_v2.sql"}, &error),
             qPrintable(error));
    // A changed default and a dropped column that has a default constraint.
    const QString fixture = QStringLiteral(
        "CREATE DATABASE FxSource\nGO\nUSE FxSource\nGO\n"
        "CREATE TABLE dbo.Stock (Id int NOT NULL, Qty int NOT NULL CONSTRAINT DF_Stock_Qty DEFAULT (1), Note nvarchar(40) NULL)\nGO\n"
        "CREATE DATABASE FxTarget\nGO\nUSE FxTarget\nGO\n"
        "CREATE TABLE dbo.Stock (Id int NOT NULL, Qty int NOT NULL CONSTRAINT DF_Stock_Qty DEFAULT (0), Note nvarchar(20) NULL,\n"
        "  Old int NOT NULL CONSTRAINT DF_Stock_Old DEFAULT (5))\nGO\n"
        "INSERT INTO dbo.Stock (Id, Qty, Note) VALUES (1, 2, N'x')\nGO\n");
    // FxTarget gets a row, so the generated script runs against a table that holds data.
    QVERIFY2(structfix::runSql(instance, QString(), fixture, &error), qPrintable(error));
    ServerInfo server = structfix::localServer(instance);
    qvntest::ScriptedAnswerer answers;

    int scripted = 0;
    // The newer demo database is Source, so each script turns a v1 table into its v2 form.
    for (const auto &[sourceDb, targetDb] : {std::pair{QStringLiteral("QvnDemo_v2"), QStringLiteral("QvnDemo_v1")},
                                             std::pair{QStringLiteral("FxSource"), QStringLiteral("FxTarget")}}) {
        const auto sourceTables = tables(server, sourceDb);
        const auto targetTables = tables(server, targetDb);
        QVERIFY(!sourceTables.isEmpty());
        for (const auto &[schema, name, sourceId] : sourceTables) {
            long targetId = 0;
            // Tables are paired by schema and name; a Source table with no Target counterpart is
            // skipped.
            for (const auto &[s, n, id] : targetTables)
                if (s == schema && n == name)
                    targetId = id;
            if (!targetId)
                continue;
            TableRead source = readTable(server, sourceDb, sourceId);
            TableRead target = readTable(server, targetDb, targetId);
            long onlyTarget, onlySource, different, same;
            QString script;
            QVERIFY(UpdateScript_Tables(schema, name, source.columns, source.last, target.columns, target.last, onlyTarget,
                                        onlySource, different, same, script));
            const QString where = sourceDb + QLatin1Char('.') + schema + QLatin1Char('.') + name;
            // An empty script must mean both tables already read alike.
            if (script.isEmpty()) {
                QCOMPARE(source.text, target.text);
                continue;
            }
            ++scripted;
            QVERIFY2(structfix::runSql(instance, targetDb, script, &error),
                     qPrintable(where + QStringLiteral(": ") + error + QStringLiteral("\n") + script));
            // Rereads the Target by its object id, which the ALTER statements leave unchanged.
            const TableRead after = readTable(server, targetDb, targetId);
            QStringList want, got;
            for (const ColumnInfo &c : source.columns)
                want.append(c.strDefinition);
            for (const ColumnInfo &c : after.columns)
                got.append(c.strDefinition);
            // Definitions are compared as sets and then by count, so only the order check below
            // constrains column order.
            QCOMPARE(QSet<QString>(got.begin(), got.end()), QSet<QString>(want.begin(), want.end()));
            QCOMPARE(got.size(), want.size());
            // Added columns come last, in Source order.
            QStringList added;
            // Status 2 marks Source-only columns, which ALTER TABLE ADD appends after the existing
            // ones.
            for (const ColumnInfo &c : source.columns)
                if (c.lngStatus == 2)
                    added.append(c.strDefinition);
            QCOMPARE(got.mid(got.size() - added.size()), added);
        }
    }
    // At least three tables must have needed a script, so the generator was really exercised.
    QVERIFY(scripted >= 3);
    // No message may appear; on failure, the first message's text is printed.
    QVERIFY2(answers.shown().isEmpty(), qPrintable(answers.shown().value(0).text));
}

QTEST_MAIN(tst_UpdateScript)
#include "tst_updatescript.moc"
