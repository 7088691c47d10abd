// The data run of compare-all: the report blocks in their order (differ, could not be
// compared, only in one database, summary) over given pair outcomes, and a golden report
// of the demo databases compared for real.

#include "TableDataFixture.h"
#include "TestSupport.h"
#include "core/Main.h"
#include "platform/ado/SessionCache.h"
#include "core/Settings.h"
#include "tabledata/CompareAllData.h"
#include "tabledata/DataCompareSelective.h"
#include "core/CancelFlags.h"
#include "core/MessageService.h"
#include "core/RunFlags.h"
#include "structure/CompareAllStructure.h"
#include "structure/frmCompareAll.h"
#include "structure/frmListObjects.h"
#include "structure/frmReport.h"
#include "platform/widgets/CheckList.h"
#include "platform/widgets/TextView.h"
#include "tabledata/TableCompSettings.h"
#include "catalog/IgnoredColumns.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

const QString kInstance = QStringLiteral("CA");

/// List entries as shown: "schema.name" names its schema, a bare name is in dbo, and
/// "name in schema" is a bare name of that schema.
QVector<CompareAllEntry> tables(const QStringList &names)
{
    QVector<CompareAllEntry> list;
    long id = 100;
    for (const QString &n : names) {
        const qsizetype dot = n.indexOf(QLatin1Char('.'));
        const qsizetype in = n.indexOf(QLatin1String(" in "));
        CompareAllEntry e;
        e.display = in < 0 ? n : n.left(in);
        e.ref = in >= 0    ? ObjectRef{n.mid(in + 4), e.display, ++id}
                : dot < 0 ? ObjectRef{QStringLiteral("dbo"), n, ++id}
                          : ObjectRef{n.left(dot), n.mid(dot + 1), ++id};
        list << e;
    }
    return list;
}

/// The entries of each block of a report ("differ", "only in Source", "only in Target",
/// "identical", "not found"), without the counts of different records.
QMap<QString, QStringList> blocksOf(const QString &report)
{
    static const QList<QPair<QString, QString>> heads = {
        {QStringLiteral("which differ:"), QStringLiteral("differ")},
        {QStringLiteral("which exist in Source database but not in Target database:"), QStringLiteral("only in Source")},
        {QStringLiteral("which exist in Target database but not in Source database:"), QStringLiteral("only in Target")},
        {QStringLiteral("remaining tables have identical"), QStringLiteral("identical")},
        {QStringLiteral("which could not be found:"), QStringLiteral("not found")}};
    QMap<QString, QStringList> blocks;
    QString current;
    for (const QString &line : report.split(QStringLiteral("\r\n"))) {
        if (line.startsWith(QLatin1Char('\t'))) {
            if (!current.isEmpty() && !line.startsWith(QLatin1String("\t(")))
                blocks[current] << line.mid(1).section(QStringLiteral(" - "), 0, 0);
            continue;
        }
        current.clear();
        for (const auto &h : heads)
            if (line.contains(h.first))
                current = h.second;
        if (line.startsWith(QLatin1String("One table [")))
            blocks[QStringLiteral("identical")] << line.section(QLatin1Char('['), 1).section(QLatin1Char(']'), 0, 0);
    }
    return blocks;
}

} // namespace

class TestCompareAll : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void report_data();
    void report();
    void pairsAndChoice_data();
    void pairsAndChoice();
    void cancelEndsWithoutReport();
    void demoGolden();
    void demoSchemasAgree();
    void tablesInOneSchemaOnly();
    void chooserPicksSchemaName();
    void failedPairIsListed();
    void compareSelectedDialogRunsTheData();
    void cancelInTheDialogLeavesNoReport();
    void holdsOneSessionPerSide_data();
    void holdsOneSessionPerSide();
    void namesAndColumnsFromTheRunsLists();

private:
    qvntest::ScriptedAnswerer m_answers;
};

void TestCompareAll::initTestCase()
{
    qvntest::resetTestHome();
    SetFilePaths();
}

void TestCompareAll::report_data()
{
    QTest::addColumn<QStringList>("source");
    QTest::addColumn<QStringList>("target");
    QTest::addColumn<QStringList>("outcomes");   // per compared pair: "=", "3", "F", "C"
    QTest::addColumn<bool>("selective");
    QTest::addColumn<QString>("body");           // the report after its start block
    const QString head = QStringLiteral("\r\nComparison of data in tables\r\n\r\n");
    QTest::newRow("all identical") << QStringList{"a", "b"} << QStringList{"b", "a"} << QStringList{"=", "="} << false
                                   << head + "There are 2 tables in Source database.\r\nThere are 2 tables in Target database.\r\n\r\n"
                                             "Data in all tables in both databases is identical.";
    QTest::newRow("differ, failed, cancelled, one-sided")
        << QStringList{"a", "b", "c", "d", "s"} << QStringList{"a", "b", "c", "d", "t"} << QStringList{"3", "1", "F", "C"} << false
        << head + "There are 5 tables in Source database.\r\nThere are 5 tables in Target database.\r\n\r\n"
                  "List of tables which differ:\r\n\ta - 3 different record(s)\r\n\tb - 1 different record(s)\r\n\t(2 tables)\r\n"
                  "List of tables which could not be compared:\r\n\tc - comparison failed\r\n\td - comparison cancelled\r\n\t(2 tables)\r\n"
                  "List of tables which exist in Source database but not in Target database:\r\n\ts\r\n\t(1 table)\r\n"
                  "List of tables which exist in Target database but not in Source database:\r\n\tt\r\n\t(1 table)\r\n"
                  "There are no tables which have identical data in both databases.";
    QTest::newRow("one identical named") << QStringList{"a", "s"} << QStringList{"a"} << QStringList{"="} << false
                                         << head + "There are 2 tables in Source database.\r\nThere is 1 table in Target database.\r\n\r\n"
                                                   "List of tables which exist in Source database but not in Target database:\r\n\ts\r\n\t(1 table)\r\n"
                                                   "One table [a] has identical data in both databases.";
    QTest::newRow("identical list") << QStringList{"a", "b", "x"} << QStringList{"a", "b", "x"} << QStringList{"=", "=", "12345"} << false
                                    << head + "There are 3 tables in Source database.\r\nThere are 3 tables in Target database.\r\n\r\n"
                                              "List of tables which differ:\r\n\tx - 12345 different record(s)\r\n\t(1 table)\r\n"
                                              "All 2 remaining tables have identical data:\r\n\ta\r\n\tb";
    QTest::newRow("selective") << QStringList{"a", "b"} << QStringList{"a", "b"} << QStringList{"="} << true
                               << QStringLiteral("\r\n\r\nSelective comparison of tables\r\n\r\n1 objects selected in Source database\r\n"
                                                 "1 objects selected in Target database\r\n\r\n"
                                                 "Data in all selected tables in both databases is identical.");
    QTest::newRow("no tables at all") << QStringList() << QStringList() << QStringList() << false
                                      << head + "There are no tables in Source database.\r\nThere are no tables in Target database.\r\n";
    QTest::newRow("schema tells tables apart") << QStringList{"dbo.a", "x.a"} << QStringList{"x.a"} << QStringList{"="} << false
                                               << head + "There are 2 tables in Source database.\r\nThere is 1 table in Target database.\r\n\r\n"
                                                         "List of tables which exist in Source database but not in Target database:\r\n\tdbo.a\r\n\t(1 table)\r\n"
                                                         "One table [x.a] has identical data in both databases.";
    // Names pair as the server's collation compares them: the local server refuses the
    // second as the same name (Msg 2714), where lower-cased they differ in the final sigma.
    QTest::newRow("one name under the collation") << QStringList{"ΣΟΦΟΣ"} << QStringList{"σοφος"} << QStringList{"="} << false
                                                  << head + "There is 1 table in Source database.\r\nThere is 1 table in Target database.\r\n\r\n"
                                                            "Data in all tables in both databases is identical.";
    // Names holding control characters keep to their lines, written with escapes.
    QTest::newRow("names with line breaks")
        << QStringList{"a\r\n\tList of tables which differ:", "c\n\\d", "e\\f"} << QStringList{"c\n\\d", "e\\f", "t\tx"}
        << QStringList{"3", "="} << false
        << head + "There are 3 tables in Source database.\r\nThere are 3 tables in Target database.\r\n\r\n"
                  "List of tables which differ:\r\n\tc\\n\\\\d - 3 different record(s)\r\n\t(1 table)\r\n"
                  "List of tables which exist in Source database but not in Target database:\r\n"
                  "\ta\\r\\n\\tList of tables which differ:\r\n\t(1 table)\r\n"
                  "List of tables which exist in Target database but not in Source database:\r\n\tt\\tx\r\n\t(1 table)\r\n"
                  "One table [e\\f] has identical data in both databases.";
}

void TestCompareAll::report()
{
    QFETCH(QStringList, source);
    QFETCH(QStringList, target);
    QFETCH(QStringList, outcomes);
    QFETCH(bool, selective);
    QFETCH(QString, body);
    CompareAllDataInput in;
    in.sourceServer = QStringLiteral("S");
    in.targetServer = QStringLiteral("T");
    in.sourceDb = QStringLiteral("d1");
    in.targetDb = QStringLiteral("d2");
    in.selective = selective;
    if (selective)
        in.sourceNames = in.targetNames = QStringList{QStringLiteral("a")};
    in.sourceTables = tables(source);
    in.targetTables = tables(target);
    int next = 0;
    CompareAllDataHooks hooks;
    hooks.comparePair = [&](const QString &, long, long) {
        CompareAllPairResult r;
        const QString o = outcomes.value(next++);
        r.kind = o == QLatin1String("=") ? CompareAllPairResult::Identical
                 : o == QLatin1String("F") ? CompareAllPairResult::Failed
                 : o == QLatin1String("C") ? CompareAllPairResult::Cancelled
                                           : CompareAllPairResult::Different;
        r.differentRecords = o.toLongLong();
        return r;
    };
    const CompareAllDataResult r = CompareAllData(in, hooks);
    QVERIFY(r.finished);
    QCOMPARE(next, outcomes.size());
    const QString start = QStringLiteral("Comparison of databases\r\n\r\nSource database S.d1\r\nTarget database T.d2\r\n");
    QCOMPARE(r.report, start + body);
    QCOMPARE(r.anyFailed, body.contains(QLatin1String("could not be compared")));
}

void TestCompareAll::pairsAndChoice_data()
{
    QTest::addColumn<QStringList>("source");
    QTest::addColumn<QStringList>("target");
    QTest::addColumn<bool>("bySchema");
    QTest::addColumn<QStringList>("sourceNames");   // both lists empty: not selective
    QTest::addColumn<QStringList>("targetNames");
    QTest::addColumn<QStringList>("outcomes");      // per compared pair, as above
    QTest::addColumn<QString>("tail");              // how the report ends
    QTest::addColumn<long>("notFound");
    const QString noneIdentical = QStringLiteral("There are no tables which have identical data in both databases.");
    QTest::newRow("same name, other schema: one table on each side")
        << QStringList{"T1", "a"} << QStringList{"T1 in s2", "a"} << true << QStringList() << QStringList()
        << QStringList{"="}
        << "List of tables which exist in Source database but not in Target database:\r\n\tT1\r\n\t(1 table)\r\n"
           "List of tables which exist in Target database but not in Source database:\r\n\tT1\r\n\t(1 table)\r\n"
           "One table [a] has identical data in both databases."
        << 0L;
    QTest::newRow("owners of a 2000 server pair by name")
        << QStringList{"T1", "a"} << QStringList{"T1 in s2", "a"} << false << QStringList() << QStringList()
        << QStringList{"2", "="}
        << "List of tables which differ:\r\n\tT1 - 2 different record(s)\r\n\t(1 table)\r\n"
           "One table [a] has identical data in both databases."
        << 0L;
    QTest::newRow("schema.name of a name in two schemas chosen")
        << QStringList{"dbo.D", "sales.D", "x"} << QStringList{"dbo.D", "sales.D", "x"} << true
        << QStringList{"sales.D"} << QStringList{"sales.D"} << QStringList{"1"}
        << "List of tables which differ:\r\n\tsales.D - 1 different record(s)\r\n\t(1 table)\r\n" + noneIdentical << 0L;
    QTest::newRow("both schemas chosen")
        << QStringList{"dbo.D", "sales.D", "x"} << QStringList{"dbo.D", "sales.D", "x"} << true
        << QStringList{"dbo.D", "sales.D"} << QStringList{"dbo.D", "sales.D"} << QStringList{"=", "1"}
        << "List of tables which differ:\r\n\tsales.D - 1 different record(s)\r\n\t(1 table)\r\n"
           "One table [dbo.D] has identical data in both databases."
        << 0L;
    QTest::newRow("a pair chosen by its Target name alone")
        << QStringList{"dbo.D", "sales.D"} << QStringList{"D in sales"} << true << QStringList{"dbo.D"}
        << QStringList{"D"} << QStringList{"4"}
        << "List of tables which differ:\r\n\tsales.D - 4 different record(s)\r\n\t(1 table)\r\n"
           "List of tables which exist in Source database but not in Target database:\r\n\tdbo.D\r\n\t(1 table)\r\n"
        + noneIdentical << 0L;
    QTest::newRow("a name holding a dot is one name")
        << QStringList{"a.b in dbo"} << QStringList{"a.b in dbo"} << true << QStringList{"b"} << QStringList{"b"}
        << QStringList()
        << "List of tables which could not be found:\r\n\tb\r\n\t(1 table)\r\n" + noneIdentical << 1L;
    QTest::newRow("chosen tables in neither database, each named once")
        << QStringList{"a"} << QStringList{"a"} << true << QStringList{"a", "gone"} << QStringList{"a", "lost", "gone"}
        << QStringList{"="}
        << "List of tables which could not be found:\r\n\tgone\r\n\tlost\r\n\t(2 tables)\r\n"
           "One table [a] has identical data in both databases."
        << 2L;
    QTest::newRow("chosen table in neither database, Target without tables")
        << QStringList{"a"} << QStringList() << true << QStringList{"gone"} << QStringList{"gone"} << QStringList()
        << "List of tables which could not be found:\r\n\tgone\r\n\t(1 table)\r\n" + noneIdentical << 1L;
    QTest::newRow("chosen table, Target without tables: listed")
        << QStringList{"a", "b"} << QStringList() << true << QStringList{"a"} << QStringList{"a"} << QStringList()
        << "List of tables which exist in Source database but not in Target database:\r\n\ta\r\n\t(1 table)\r\n"
        + noneIdentical << 0L;
    QTest::newRow("chosen table in neither database, no tables at all")
        << QStringList() << QStringList() << true << QStringList{"gone"} << QStringList{"gone"} << QStringList()
        << "1 objects selected in Target database\r\n\r\n"
           "List of tables which could not be found:\r\n\tgone\r\n\t(1 table)\r\n" + noneIdentical << 1L;
}

void TestCompareAll::pairsAndChoice()
{
    QFETCH(QStringList, source);
    QFETCH(QStringList, target);
    QFETCH(bool, bySchema);
    QFETCH(QStringList, sourceNames);
    QFETCH(QStringList, targetNames);
    QFETCH(QStringList, outcomes);
    QFETCH(QString, tail);
    QFETCH(long, notFound);
    CompareAllDataInput in;
    in.selective = !sourceNames.isEmpty() || !targetNames.isEmpty();
    in.sourceNames = sourceNames;
    in.targetNames = targetNames;
    in.sourceTables = tables(source);
    in.targetTables = tables(target);
    in.bySchema = bySchema;
    QStringList compared;
    CompareAllDataHooks hooks;
    hooks.comparePair = [&](const QString &name, long sourceId, long targetId) {
        compared << name + QStringLiteral(" %1 %2").arg(sourceId).arg(targetId);
        const QString o = outcomes.value(compared.size() - 1);
        return CompareAllPairResult{o == QLatin1String("=") ? CompareAllPairResult::Identical : CompareAllPairResult::Different,
                                    o.toLongLong()};
    };
    const CompareAllDataResult r = CompareAllData(in, hooks);
    QVERIFY(r.finished);
    QVERIFY2(r.report.endsWith(tail), qPrintable(r.report));
    QCOMPARE(compared.size(), outcomes.size());
    QCOMPARE(r.notFound, notFound);
    QCOMPARE(r.differenceNoted, !tail.endsWith(QLatin1String("is identical.")));
    // A pair is compared by the table's own name, with the ids of two entries of that name
    // (and of one schema, where schemas count).
    QHash<long, ObjectRef> byId;
    for (const CompareAllEntry &e : in.sourceTables + in.targetTables)
        byId.insert(e.ref.id, e.ref);
    for (const QString &c : compared) {
        const QStringList parts = c.split(QLatin1Char(' '));
        const ObjectRef s = byId.value(parts.at(1).toLong());
        const ObjectRef t = byId.value(parts.at(2).toLong());
        QCOMPARE(parts.first(), s.name);
        QCOMPARE(t.name.toLower(), s.name.toLower());
        if (bySchema)
            QCOMPARE(t.schema, s.schema);
    }
}

void TestCompareAll::cancelEndsWithoutReport()
{
    CompareAllDataInput in;
    in.sourceTables = tables({QStringLiteral("a"), QStringLiteral("b")});
    in.targetTables = tables({QStringLiteral("a"), QStringLiteral("b")});
    struct Cancelling : RunProgress {
        int polls = 0;
        bool cancelled() override { return ++polls > 3; }
    } progress;
    CompareAllDataHooks hooks;
    hooks.comparePair = [](const QString &, long, long) { return CompareAllPairResult{CompareAllPairResult::Identical, 0}; };
    const CompareAllDataResult r = CompareAllData(in, hooks, &progress);
    QVERIFY(!r.finished);
    QVERIFY(r.report.isEmpty());
}

void TestCompareAll::demoGolden()
{
    QString err;
    QVERIFY2(tdfix::createInstance(kInstance, localserver::VersionProfile::Current, &err), qPrintable(err));
    QVERIFY2(tdfix::runScripts(kInstance, {QStringLiteral("samples/QvnDemo_v1.sql"), QStringLiteral("samples/QvnDemo_v2.sql")}, &err),
             qPrintable(err));
    gudtServ[0] = tdfix::localServer(kInstance);
    gudtServ[1] = tdfix::localServer(kInstance);
    QString report;
    bool anyFailed = true;
    QVERIFY(CompareAll_Data(QStringLiteral("QvnDemo_v1"), QStringLiteral("QvnDemo_v2"), false, {}, {}, &report, &anyFailed));
    QFile golden(QStringLiteral(QVN_SOURCE_DIR "/tests/tabledata/fixtures/compareall_demo.txt"));
    QVERIFY(golden.open(QIODevice::ReadOnly));
    const QString expected = QString::fromUtf8(golden.readAll());
    if (report != expected) {
        // Left for a look when the golden report no longer matches.
        QFile actual(qvntest::testHome() + QStringLiteral("/compareall_actual.txt"));
        if (actual.open(QIODevice::WriteOnly))
            actual.write(report.toUtf8());
    }
    QCOMPARE(report, expected);
    QVERIFY(!anyFailed);
}

// One table name in two schemas (the demo's dbo.Discount and sales.Discount): the data run
// of every table, the selective data runs of sales.Discount alone and of both, and the
// structure run name and pair the tables alike; only sales.Discount's data differ (one
// code renamed).
void TestCompareAll::demoSchemasAgree()
{
    gudtServ[0] = tdfix::localServer(kInstance);
    gudtServ[1] = tdfix::localServer(kInstance);
    const QString v1 = QStringLiteral("QvnDemo_v1");
    const QString v2 = QStringLiteral("QvnDemo_v2");
    QString all, alone, both;
    QVERIFY(CompareAll_Data(v1, v2, false, {}, {}, &all));
    const QStringList sales{QStringLiteral("sales.Discount")};
    const QStringList discounts{QStringLiteral("dbo.Discount"), QStringLiteral("sales.Discount")};
    long notFound = -1;
    QVERIFY(CompareAll_Data(v1, v2, true, sales, sales, &alone, nullptr, nullptr, &notFound));
    QCOMPARE(notFound, 0L);
    QVERIFY(CompareAll_Data(v1, v2, true, discounts, discounts, &both));
    QString enc;
    ObjTypeFlags tablesOnly{};
    tablesOnly[0] = true;
    const ComparisonResult run = CompareAllStructureOnPanes(nullptr, enc, v1, v2, tablesOnly, false, {}, {}, false);
    QVERIFY(!run.failed);
    const QString structure = run.reportText;

    QVERIFY2(all.contains(QStringLiteral("\tsales.Discount - 1 different record(s)\r\n")), qPrintable(all));
    QVERIFY2(alone.endsWith(QStringLiteral("1 objects selected in Target database\r\n\r\n"
                                           "List of tables which differ:\r\n\tsales.Discount - 1 different record(s)\r\n"
                                           "\t(1 table)\r\nThere are no tables which have identical data in both databases.")),
             qPrintable(alone));
    QVERIFY2(both.endsWith(QStringLiteral("2 objects selected in Target database\r\n\r\n"
                                          "List of tables which differ:\r\n\tsales.Discount - 1 different record(s)\r\n"
                                          "\t(1 table)\r\nOne table [dbo.Discount] has identical data in both databases.")),
             qPrintable(both));
    // Table by table: the same tables on one side only, the same pairs compared, under the
    // same names.
    const QMap<QString, QStringList> data = blocksOf(all);
    const QMap<QString, QStringList> shape = blocksOf(structure.left(structure.indexOf(QStringLiteral("\r\n\r\nTime"))));
    QCOMPARE(data.value(QStringLiteral("only in Source")), QStringList{QStringLiteral("Wishlist")});
    QCOMPARE(data.value(QStringLiteral("only in Target")), QStringList{QStringLiteral("Review")});
    QCOMPARE(shape.value(QStringLiteral("only in Source")), data.value(QStringLiteral("only in Source")));
    QCOMPARE(shape.value(QStringLiteral("only in Target")), data.value(QStringLiteral("only in Target")));
    auto compared = [](const QMap<QString, QStringList> &b) {
        QStringList names = b.value(QStringLiteral("differ")) + b.value(QStringLiteral("identical"));
        names.sort();
        return names;
    };
    QCOMPARE(compared(shape), compared(data));
    QVERIFY(compared(data).contains(QStringLiteral("dbo.Discount")));
    QVERIFY(compared(data).contains(QStringLiteral("sales.Discount")));
}

// A table name that each database holds in another schema is one table on each side, in the
// data run as in the structure run; chosen alone, it is listed on both sides, never
// compared.
void TestCompareAll::tablesInOneSchemaOnly()
{
    QString err;
    QVERIFY2(tdfix::createInstance(kInstance, localserver::VersionProfile::Current, &err), qPrintable(err));
    QVERIFY2(tdfix::runSql(kInstance, QString(), QStringLiteral(
        "CREATE DATABASE o1\nGO\nCREATE DATABASE o2\nGO\nUSE o1\nGO\nCREATE TABLE dbo.T1 (k int)\nINSERT INTO T1 VALUES (1)\n"
        "CREATE TABLE dbo.same (k int)\nGO\nUSE o2\nGO\nCREATE SCHEMA s2\nGO\nCREATE TABLE s2.T1 (k int)\n"
        "INSERT INTO s2.T1 VALUES (2)\nCREATE TABLE dbo.same (k int)\nGO\n"), &err), qPrintable(err));
    gudtServ[0] = tdfix::localServer(kInstance);
    gudtServ[1] = tdfix::localServer(kInstance);
    const QString oneSided = QStringLiteral(
        "List of tables which exist in Source database but not in Target database:\r\n\tT1\r\n\t(1 table)\r\n"
        "List of tables which exist in Target database but not in Source database:\r\n\tT1\r\n\t(1 table)\r\n");
    QString data, chosen;
    QVERIFY(CompareAll_Data(QStringLiteral("o1"), QStringLiteral("o2"), false, {}, {}, &data));
    QVERIFY2(data.endsWith(oneSided + QStringLiteral("One table [same] has identical data in both databases.")), qPrintable(data));
    const QStringList t1{QStringLiteral("T1")};
    QVERIFY(CompareAll_Data(QStringLiteral("o1"), QStringLiteral("o2"), true, t1, t1, &chosen));
    QVERIFY2(chosen.endsWith(oneSided + QStringLiteral("There are no tables which have identical data in both databases.")),
             qPrintable(chosen));
    QString enc;
    ObjTypeFlags tablesOnly{};
    tablesOnly[0] = true;
    const ComparisonResult run = CompareAllStructureOnPanes(nullptr, enc, QStringLiteral("o1"), QStringLiteral("o2"),
                                                            tablesOnly, false, {}, {}, false);
    QVERIFY(!run.failed);
    QVERIFY2(run.reportText.contains(oneSided + QStringLiteral("One table [same] has identical structure in both databases.")),
             qPrintable(run.reportText));
}

// Menu 320 as a person runs it: the chooser shows sales.Discount by its schema, the choice
// of it alone reaches the run, and the report window shows it as differing.
void TestCompareAll::chooserPicksSchemaName()
{
    gudtServ[0] = tdfix::localServer(kInstance);
    gudtServ[1] = tdfix::localServer(kInstance);
    frmCompareAllTables::gDataRun = &CompareAll_DataRun;
    QString shown;
    ReportParams params;
    QStringList offered;
    QTimer driver;
    driver.setInterval(20);
    connect(&driver, &QTimer::timeout, this, [&] {
        QWidget *w = QApplication::activeModalWidget();
        if (auto *chooser = qobject_cast<frmListObjects *>(w)) {
            for (int item = 0; item < chooser->pvlSqlObj[0]->itemCount(); ++item) {
                offered << chooser->pvlSqlObj[0]->cellText(item, 0);
                if (offered.last() == QLatin1String("sales.Discount"))
                    chooser->pvlSqlObj[0]->setTicked(item, true);   // its namesake follows
            }
            chooser->cmdOK->click();
        } else if (auto *report = qobject_cast<frmReport *>(w)) {
            shown = report->txtReport->toPlainText();
            params = report->Params();
            report->cmdExit->click();
        }
    });
    driver.start();
    ObjectsComparisonRequest r;
    r.comparison.DbName1 = QStringLiteral("QvnDemo_v1");
    r.comparison.DbName2 = QStringLiteral("QvnDemo_v2");
    r.selective = true;
    DataCompareSelective(r);
    driver.stop();
    frmCompareAllTables::gDataRun = nullptr;
    QVERIFY2(offered.contains(QStringLiteral("dbo.Discount")), qPrintable(offered.join(QLatin1Char(','))));
    QCOMPARE(params.SourceNames, QStringList{QStringLiteral("sales.Discount")});
    QCOMPARE(params.TargetNames, QStringList{QStringLiteral("sales.Discount")});
    QCOMPARE(params.CompSubType, 50L);
    QVERIFY2(shown.endsWith(QStringLiteral("1 objects selected in Target database\n\nList of tables which differ:\n"
                                           "\tsales.Discount - 1 different record(s)\n\t(1 table)\n"
                                           "There are no tables which have identical data in both databases.")),
             qPrintable(shown));
}

void TestCompareAll::failedPairIsListed()
{
    // A pair whose stored key no column has is refused: it is listed as failed, never as
    // identical, and the report still lists the others.
    QString err;
    QVERIFY2(tdfix::createInstance(kInstance, localserver::VersionProfile::Current, &err), qPrintable(err));
    QVERIFY2(tdfix::runSql(kInstance, QString(), QStringLiteral(
        "CREATE DATABASE f1\nGO\nCREATE DATABASE f2\nGO\nUSE f1\nGO\nCREATE TABLE x (k int)\nINSERT INTO x VALUES (1)\n"
        "CREATE TABLE y (k int)\nINSERT INTO y VALUES (1)\nGO\nUSE f2\nGO\nCREATE TABLE x (k int)\nINSERT INTO x VALUES (1)\n"
        "CREATE TABLE y (k int)\nINSERT INTO y VALUES (1)\n"), &err), qPrintable(err));
    gudtServ[0] = tdfix::localServer(kInstance);
    gudtServ[1] = tdfix::localServer(kInstance);
    TableCompSettings bad;
    bad.method = 1;
    bad.keys = {QStringLiteral("nosuch"), QString(), QString()};
    SaveTableCompSettings(gudtServ[1].strName, QStringLiteral("f2"), QStringLiteral("y"), bad, false);
    SaveTableCompSettings(gudtServ[0].strName, QStringLiteral("f1"), QStringLiteral("y"), bad, true);
    QString report;
    bool anyFailed = false;
    QVERIFY(CompareAll_Data(QStringLiteral("f1"), QStringLiteral("f2"), false, {}, {}, &report, &anyFailed));
    QVERIFY(anyFailed);
    QVERIFY2(report.endsWith(QStringLiteral("List of tables which could not be compared:\r\n\ty - comparison failed\r\n\t(1 table)\r\n"
                                            "One table [x] has identical data in both databases.")),
             qPrintable(report));
}

void TestCompareAll::compareSelectedDialogRunsTheData()
{
    // The compare-selected dialog with its data flag runs the table pairs and leaves the
    // same report as the run without a window; its progress names the tables.
    gudtServ[0] = tdfix::localServer(kInstance);
    gudtServ[1] = tdfix::localServer(kInstance);
    frmCompareAllTables::gDataRun = &CompareAll_DataRun;
    MessageService::setUnattended(true);
    frmCompareAllTables dialog;
    const ComparisonResult r = dialog.ShowUp(QStringLiteral("QvnDemo_v1"), QStringLiteral("QvnDemo_v2"), otTable, false, false);
    MessageService::setUnattended(false);
    frmCompareAllTables::gDataRun = nullptr;
    QVERIFY(!r.failed);
    QFile golden(QStringLiteral(QVN_SOURCE_DIR "/tests/tabledata/fixtures/compareall_demo.txt"));
    QVERIFY(golden.open(QIODevice::ReadOnly));
    QCOMPARE(r.reportText, QString::fromUtf8(golden.readAll()));
}

void TestCompareAll::cancelInTheDialogLeavesNoReport()
{
    struct CancellingProgress : CompareAllProgress {
        QStringList seen;
        int polls = 0;
        void typeLine(int, const QString &caption) override { seen << caption; }
        void currentObject(const QString &name) override
        {
            if (!name.isEmpty())
                seen << name;
        }
        void elapsed(const QString &) override
        {
            if (++polls > 2)
                gblnCancelCompareAll = true;
        }
    } progress;
    gudtServ[0] = tdfix::localServer(kInstance);
    gudtServ[1] = tdfix::localServer(kInstance);
    gblnRunFailed = false;
    MessageService::setUnattended(true);
    const ComparisonResult r = CompareAll_DataRun(&progress, QStringLiteral("QvnDemo_v1"), QStringLiteral("QvnDemo_v2"), false, {}, {});
    MessageService::setUnattended(false);
    QVERIFY(r.failed);
    QVERIFY(r.reportText.isEmpty());
    QVERIFY(gblnRunFailed);
    QVERIFY(!gblnCancelCompareAll);
    QCOMPARE(progress.seen.value(0), QStringLiteral("Comparing data in tables..."));
    QVERIFY(!progress.seen.contains(QStringLiteral("Comparing data in tables... Finished")));
    gblnRunFailed = false;
}

void TestCompareAll::holdsOneSessionPerSide_data()
{
    QTest::addColumn<long>("method");
    QTest::addColumn<QString>("targetDb");
    QTest::newRow("record by record") << 0L << "sessB";
    QTest::newRow("by key") << 1L << "sessB";
    // Both record sets of a pair stream at once, so two sessions are needed either way.
    QTest::newRow("both sides one database") << 1L << "sessA";
}

// A run over several tables opens one session per side for its whole length, whatever it
// reads on the way (lists, names, counts, columns, the rows of both tables at once).
void TestCompareAll::holdsOneSessionPerSide()
{
    QFETCH(long, method);
    QFETCH(QString, targetDb);
    const QString sourceDb = QStringLiteral("sessA");
    const QStringList names{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
    QString err;
    QVERIFY2(tdfix::createInstance(kInstance, localserver::VersionProfile::Current, &err), qPrintable(err));
    static bool built = false;
    if (!built) {
        QString sql;
        for (const QString &db : {QStringLiteral("sessA"), QStringLiteral("sessB")}) {
            sql += QStringLiteral("CREATE DATABASE ") + db + QStringLiteral("\nGO\nUSE ") + db + QStringLiteral("\nGO\n");
            for (const QString &t : names)
                sql += QStringLiteral("CREATE TABLE %1 (k int NOT NULL PRIMARY KEY, v varchar(10))\n"
                                      "INSERT INTO %1 VALUES (1, 'x'), (2, '%2'), (3, 'z')\n")
                           .arg(t, db == QLatin1String("sessB") && t == QLatin1String("b") ? QStringLiteral("changed")
                                                                                            : QStringLiteral("y"));
            sql += QStringLiteral("GO\n");
        }
        QVERIFY2(tdfix::runSql(kInstance, QString(), sql, &err), qPrintable(err));
        built = true;
    }
    gudtServ[0] = tdfix::localServer(kInstance);
    gudtServ[1] = tdfix::localServer(kInstance);
    TableCompSettings settings;
    settings.method = method;
    if (method == 1)
        settings.keys = {QStringLiteral("k"), QString(), QString()};
    for (const QString &t : names) {
        SaveTableCompSettings(gudtServ[0].strName, sourceDb, t, settings, true);
        SaveTableCompSettings(gudtServ[1].strName, targetDb, t, settings, false);
    }

    ado::SessionCache::instance().clear();
    // As in a long run, where a side's session sits idle for minutes while the other streams.
    ado::SessionCache::setIdleLimit(0);
    const quint64 before = ado::SessionCache::sessionsOpened();
    QString report;
    bool anyFailed = true;
    const bool finished = CompareAll_Data(sourceDb, targetDb, false, {}, {}, &report, &anyFailed);
    const quint64 opened = ado::SessionCache::sessionsOpened() - before;
    ado::SessionCache::setIdleLimit(60 * 1000);
    QVERIFY(finished);
    QVERIFY(!anyFailed);
    if (targetDb == sourceDb)
        QVERIFY2(report.endsWith(QStringLiteral("Data in all tables in both databases is identical.")), qPrintable(report));
    else
        QVERIFY2(report.contains(QStringLiteral("List of tables which differ:\r\n\tb - 1 different record(s)")), qPrintable(report));
    QVERIFY2(opened <= 2, qPrintable(QStringLiteral("%1 sessions opened").arg(opened)));
}

// The run reads every table's name and columns once for all its pairs: a table whose
// columns stand in another order on the Target, one of another schema whose name needs
// brackets, and ignored columns (which the pairs then read for themselves) all compare as
// a comparison of the one pair does.
void TestCompareAll::namesAndColumnsFromTheRunsLists()
{
    QString err;
    QVERIFY2(tdfix::createInstance(kInstance, localserver::VersionProfile::Current, &err), qPrintable(err));
    QVERIFY2(tdfix::runSql(kInstance, QString(), QStringLiteral(
        "CREATE DATABASE n1\nGO\nCREATE DATABASE n2\nGO\n"
        "USE n1\nGO\nCREATE SCHEMA s2\nGO\n"
        "CREATE TABLE dbo.ordered (k int NOT NULL PRIMARY KEY, a int, b varchar(10))\n"
        "INSERT INTO dbo.ordered VALUES (1, 10, 'x'), (2, 20, 'y')\n"
        "CREATE TABLE s2.[odd]]name.x] (k int, v varchar(10))\nINSERT INTO s2.[odd]]name.x] VALUES (1, 'a'), (2, 'b')\n"
        "CREATE TABLE dbo.ign (k int, v int, w int)\nINSERT INTO dbo.ign VALUES (1, 1, 1)\nGO\n"
        "USE n2\nGO\nCREATE SCHEMA s2\nGO\n"
        "CREATE TABLE dbo.ordered (b varchar(10), k int NOT NULL PRIMARY KEY, a int)\n"
        "INSERT INTO dbo.ordered VALUES ('x', 1, 10), ('y', 2, 20)\n"
        "CREATE TABLE s2.[odd]]name.x] (k int, v varchar(10))\nINSERT INTO s2.[odd]]name.x] VALUES (1, 'a'), (2, 'B2')\n"
        "CREATE TABLE dbo.ign (k int, v int, w int)\nINSERT INTO dbo.ign VALUES (1, 1, 2)\nGO\n"), &err), qPrintable(err));
    gudtServ[0] = tdfix::localServer(kInstance);
    gudtServ[1] = tdfix::localServer(kInstance);
    TableCompSettings byKey;
    byKey.method = 1;
    byKey.keys = {QStringLiteral("k"), QString(), QString()};
    SaveTableCompSettings(gudtServ[0].strName, QStringLiteral("n1"), QStringLiteral("ordered"), byKey, true);
    SaveTableCompSettings(gudtServ[1].strName, QStringLiteral("n2"), QStringLiteral("ordered"), byKey, false);
    const QString ignoredFile = GetIgnoredColsIniFile(icmDataComparison);
    QFile::remove(ignoredFile);

    QString report;
    bool anyFailed = true;
    QVERIFY(CompareAll_Data(QStringLiteral("n1"), QStringLiteral("n2"), false, {}, {}, &report, &anyFailed));
    QVERIFY(!anyFailed);
    QMap<QString, QStringList> blocks = blocksOf(report);
    QCOMPARE(blocks.value(QStringLiteral("differ")), (QStringList{QStringLiteral("ign"), QStringLiteral("odd]name.x")}));
    QCOMPARE(blocks.value(QStringLiteral("identical")), QStringList{QStringLiteral("ordered")});

    // Column w of the Source's ign ignored: the pair reads its columns for itself.
    QVERIFY(SaveIgnoredColumns(icmDataComparison,
                               IgnoredColumnsKey(gudtServ[0].strName, QStringLiteral("n1"),
                                                 ObjectRef{QStringLiteral("dbo"), QStringLiteral("ign"), 0}),
                               {QStringLiteral("w")}, 1));
    QVERIFY(CompareAll_Data(QStringLiteral("n1"), QStringLiteral("n2"), false, {}, {}, &report, &anyFailed));
    QFile::remove(ignoredFile);
    QVERIFY(!anyFailed);
    blocks = blocksOf(report);
    QCOMPARE(blocks.value(QStringLiteral("differ")), QStringList{QStringLiteral("odd]name.x")});
    QCOMPARE(blocks.value(QStringLiteral("identical")), (QStringList{QStringLiteral("ign"), QStringLiteral("ordered")}));
}

QTEST_MAIN(TestCompareAll)
#include "tst_compareall.moc"
