// Compare-all of structure: golden reports of the demo databases (every type, details,
// selective runs), pairing by schema, unreadable scripts, failed reads, cancel, the time
// line, the 2000 profile, and the listed line differences.

#include "StructureFixture.h"
#include "TestSupport.h"
#include "catalog/Schemas.h"
#include "core/CancelFlags.h"
#include "core/Clock.h"
#include "core/Main.h"
#include "core/QvnError.h"
#include "core/Settings.h"
#include "structure/CompareAllStructure.h"

#include <QFile>
#include <QtTest>
#include <sqlite3.h>

namespace {

const QString kDemo = QStringLiteral("CADEMO");
const QString kCrLf = QStringLiteral("\r\n");

/// The clock stands at the start on its first reading and 3 minutes 5 seconds later after.
void fixClock(qint64 seconds = 185)
{
    auto first = std::make_shared<bool>(true);
    const QDateTime start(QDate(2024, 5, 1), QTime(23, 59, 0));
    SetClock([first, start, seconds] {
        const bool f = *first;
        *first = false;
        return f ? start : start.addSecs(seconds);
    });
}

ObjTypeFlags flags(const QList<int> &boxes)
{
    ObjTypeFlags f{};
    for (int b : boxes)
        f[size_t(b)] = true;
    return f;
}

QString readGolden(const QString &name)
{
    QFile f(QStringLiteral(QVN_SOURCE_DIR "/tests/structure/golden/") + name);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

/// Compares with a golden file; a mismatch leaves the report beside the test's home for a look.
bool matchesGolden(const QString &report, const QString &name)
{
    if (report == readGolden(name))
        return true;
    QFile actual(qvntest::testHome() + QStringLiteral("/actual_") + name);
    if (actual.open(QIODevice::WriteOnly))
        actual.write(report.toUtf8());
    return false;
}

/// Every line break of a report is CR LF.
bool onlyCrLf(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text.at(i) == QLatin1Char('\n') && (i == 0 || text.at(i - 1) != QLatin1Char('\r')))
            return false;
    return !text.contains(QStringLiteral("\r\r"));
}

/// A catalog in memory: lists and scripts per side; a read can be made to fail.
class FakeCatalog : public CompareAllCatalog
{
public:
    struct Obj {
        QString display, schema, name, script;
    };
    QVector<Obj> objs[2];
    QString failScriptOf;   ///< display name whose Target script read fails
    QString throwAt;        ///< display name whose Source script read meets an unexpected error
    bool failList = false;

    bool list(Side side, ObjectType, QVector<CompareAllEntry> &entries, QString &error) override
    {
        if (failList && side == 1) {
            error = QStringLiteral("Invalid object name 'sysobjects'.");
            return false;
        }
        entries.clear();
        long id = side * 1000;
        for (const Obj &o : objs[side])
            entries.append({o.display, ObjectRef{o.schema, o.name, ++id}});
        return true;
    }
    bool script(Side side, ObjectType, const ObjectRef &ref, QString &text, long &ignored, QString &error) override
    {
        ignored = 0;
        const Obj &o = objs[side].at(int(ref.id - side * 1000 - 1));
        if (side == 0 && o.display == throwAt)
            throw QvnError(-1, QStringLiteral("Out of memory"));
        if (side == 1 && o.display == failScriptOf) {
            error = QStringLiteral("Login timeout expired");
            return false;
        }
        text = o.script;
        return true;
    }
};

class RecordingProgress : public CompareAllProgress
{
public:
    QStringList lines;
    QStringList objects;
    int ended = 0;
    QString cancelAt;   ///< the object whose showing sets the cancel flag

    void typeLine(int line, const QString &caption) override { lines << QString::number(line) + QLatin1Char(' ') + caption; }
    void currentObject(const QString &name) override
    {
        objects << name;
        if (!cancelAt.isEmpty() && name == cancelAt)
            gblnCancelCompareAll = true;
    }
    void runEnded() override { ++ended; }
};

CompareAllStructureInput fakeInput(bool details = false)
{
    CompareAllStructureInput in;
    in.sourceServer = QStringLiteral("S");
    in.targetServer = QStringLiteral("T");
    in.sourceDb = QStringLiteral("A");
    in.targetDb = QStringLiteral("B");
    in.ticked = flags({1});
    in.details = details;
    return in;
}

} // namespace

class TestCompareAllStructure : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void demoGolden_data();
    void demoGolden();
    void casesTheDemoLacks();
    void schemasPairByName();
    void unreadableScriptIsListedAsDiffering();
    void chosenObjects_data();
    void chosenObjects();
    void namesWithLineBreaksKeepTheirLines();
    void failedReadStopsTheRun_data();
    void failedReadStopsTheRun();
    void unexpectedErrorTellsWhereTheRunStood();
    void failedReadOfEitherSideGivesItsWords_data();
    void failedReadOfEitherSideGivesItsWords();
    void cannotConnect();
    void cancelGivesNoReport();
    void elapsedDoesNotWrap_data();
    void elapsedDoesNotWrap();
    void profile2000();
    void lineDifferences_data();
    void lineDifferences();

private:
    qvntest::ScriptedAnswerer m_answers;
};

void TestCompareAllStructure::initTestCase()
{
    qvntest::resetTestHome();
    SetFilePaths();
    QString err;
    QVERIFY2(structfix::buildInstance(kDemo, {QStringLiteral("samples/QvnDemo_v1.sql"), QStringLiteral("samples/QvnDemo_v2.sql")}, &err),
             qPrintable(err));
}

void TestCompareAllStructure::init()
{
    gudtServ[0] = structfix::localServer(kDemo);
    gudtServ[1] = structfix::localServer(kDemo);
    gblnIgnoreComments = gblnIgnoreWhitespace = gblnCaseSensitive = gblnIgnoreColSeq = false;
    gblnAnalyzeConstraints = true;
    gblnCancelCompareAll = false;
    MessageService::clearHistory();
    fixClock();
}

void TestCompareAllStructure::cleanup()
{
    SetClock({});
}

void TestCompareAllStructure::demoGolden_data()
{
    QTest::addColumn<QString>("golden");
    QTest::addColumn<bool>("details");
    QTest::addColumn<bool>("selective");
    QTest::addColumn<int>("box");   // -1: every type
    QTest::addColumn<QStringList>("sourceNames");
    QTest::addColumn<QStringList>("targetNames");
    QTest::addColumn<bool>("whitespace");

    QTest::newRow("every type") << "demo_all.txt" << false << false << -1 << QStringList() << QStringList() << false;
    QTest::newRow("every type with details") << "demo_details.txt" << true << false << -1 << QStringList() << QStringList() << false;
    QTest::newRow("whitespace ignored, details") << "demo_whitespace.txt" << true << false << -1 << QStringList() << QStringList() << true;
    QTest::newRow("some tables chosen")
        << "demo_selective.txt" << true << true << 0
        << QStringList{QStringLiteral("dbo.Discount"), QStringLiteral("Book"), QStringLiteral("Wishlist")}
        << QStringList{QStringLiteral("dbo.Discount"), QStringLiteral("Book"), QStringLiteral("Review")} << false;
    QTest::newRow("every procedure chosen")
        << "demo_selective_all.txt" << false << true << 1
        << QStringList{QStringLiteral("usp_BooksByAuthor"), QStringLiteral("usp_PlaceOrder"), QStringLiteral("usp_RepriceBook")}
        << QStringList{QStringLiteral("usp_BooksByAuthor"), QStringLiteral("usp_PlaceOrder"), QStringLiteral("usp_RepriceBook")} << false;
}

void TestCompareAllStructure::demoGolden()
{
    QFETCH(QString, golden);
    QFETCH(bool, details);
    QFETCH(bool, selective);
    QFETCH(int, box);
    QFETCH(QStringList, sourceNames);
    QFETCH(QStringList, targetNames);
    QFETCH(bool, whitespace);
    gblnIgnoreWhitespace = whitespace;
    const ObjTypeFlags ticked = box < 0 ? flags({0, 1, 2, 3, 4, 5, 6}) : flags({box});
    RecordingProgress progress;
    QString enc = QStringLiteral("left over");
    const ComparisonResult r = CompareAllStructureOnPanes(&progress, enc, QStringLiteral("QvnDemo_v1"),
                                                          QStringLiteral("QvnDemo_v2"), ticked, selective, sourceNames,
                                                          targetNames, details);
    QVERIFY(!r.failed);
    QCOMPARE(enc, EncodeObjTypeCheckboxes(ticked));
    QVERIFY(onlyCrLf(r.reportText));
    QVERIFY2(matchesGolden(r.reportText, golden), qPrintable(golden));
    QVERIFY(r.reportText.endsWith(QStringLiteral("\r\n\r\nTime Elapsed: 00:03:05")));
    QCOMPARE(progress.ended, 1);
    QVERIFY(MessageService::history().isEmpty());
    if (box < 0)
        QCOMPARE(progress.lines.last(), QStringLiteral("6 Comparing constraints... Finished"));
}

void TestCompareAllStructure::casesTheDemoLacks()
{
    // Procedures only on one side, a function, a relationship and a primary key that
    // differ, and views that are all identical.
    QString err;
    QVERIFY2(structfix::buildInstance(kDemo, {QStringLiteral("tests/structure/fixtures/compareall_gaps.sql")}, &err),
             qPrintable(err));
    QString enc;
    const ComparisonResult r = CompareAllStructureOnPanes(nullptr, enc, QStringLiteral("Gaps1"), QStringLiteral("Gaps2"),
                                                          flags({0, 1, 2, 3, 4, 5, 6}), false, {}, {}, true);
    QVERIFY(!r.failed);
    QVERIFY(onlyCrLf(r.reportText));
    QVERIFY2(matchesGolden(r.reportText, QStringLiteral("gaps.txt")), qPrintable(r.reportText));
}

void TestCompareAllStructure::schemasPairByName()
{
    QString err;
    QVERIFY2(structfix::runSql(kDemo, QString(),
                               QStringLiteral("CREATE DATABASE PairA\nGO\nUSE PairA\nGO\nCREATE SCHEMA s1\nGO\n"
                                              "CREATE TABLE dbo.T (a int NOT NULL)\nGO\nCREATE TABLE s1.T (a int NOT NULL)\nGO\n"
                                              "CREATE DATABASE PairB\nGO\nUSE PairB\nGO\nCREATE SCHEMA s1\nGO\n"
                                              "CREATE TABLE s1.T (a int NOT NULL)\nGO\n"),
                               &err),
             qPrintable(err));
    QString enc;
    // A bare "T" chosen pulls in no schema's T; "s1.T" chosen takes part.
    const ComparisonResult chosen = CompareAllStructureOnPanes(nullptr, enc, QStringLiteral("PairA"), QStringLiteral("PairB"),
                                                               flags({0}), true, {QStringLiteral("s1.T")},
                                                               {QStringLiteral("T")}, false);
    QVERIFY(!chosen.failed);
    QVERIFY2(chosen.reportText.contains(QStringLiteral("Selective comparison of tables\r\n\r\n1 objects selected in Source database\r\n"
                                                "1 objects selected in Target database\r\n\r\n"
                                                "The structure of all selected tables in both databases is identical.")),
             qPrintable(chosen.reportText));
    fixClock();
    const ComparisonResult all = CompareAllStructureOnPanes(nullptr, enc, QStringLiteral("PairA"), QStringLiteral("PairB"),
                                                            flags({0}), false, {}, {}, false);
    QVERIFY(!all.failed);
    const QString expected = QStringLiteral(
        "\r\n\r\nComparison of tables\r\n"
        "There are 2 tables in Source database.\r\n"
        "There is 1 table in Target database.\r\n"
        "List of tables which exist in Source database but not in Target database:\r\n"
        "\tdbo.T\r\n"
        "\t(1 table)\r\n"
        "One table [s1.T] has identical structure in both databases.\r\n\r\nTime Elapsed: 00:03:05");
    QVERIFY2(all.reportText.endsWith(expected), qPrintable(all.reportText));
}

void TestCompareAllStructure::unreadableScriptIsListedAsDiffering()
{
    FakeCatalog cat;
    cat.objs[0] = {{"p1", "dbo", "p1", "CREATE PROCEDURE p1 AS SELECT 1"}, {"p2", "dbo", "p2", "CREATE PROCEDURE p2 AS SELECT 2"},
                   {"p3", "dbo", "p3", ""}};
    cat.objs[1] = {{"p1", "dbo", "p1", ""}, {"p2", "dbo", "p2", "CREATE PROCEDURE p2 AS SELECT 2"},
                   {"p3", "dbo", "p3", "CREATE PROCEDURE p3 AS SELECT 3"}};
    const CompareAllStructureResult r = RunCompareAllStructure(fakeInput(), cat, nullptr);
    QVERIFY(r.finished);
    QVERIFY2(r.report.contains(QStringLiteral("There are 3 procedures in Source database.\r\n"
                                              "There are 3 procedures in Target database.\r\n"
                                              "List of procedures which differ:\r\n"
                                              "\tp1 (script cannot be read in Target database)\r\n"
                                              "\tp3 (script cannot be read in Source database)\r\n"
                                              "\t(2 procedures)\r\n"
                                              "One procedure [p2] has identical structure in both databases.")),
             qPrintable(r.report));
    QVERIFY(!r.report.contains(QStringLiteral("exist in Source")));
}

void TestCompareAllStructure::chosenObjects_data()
{
    QTest::addColumn<QStringList>("source");   // display, or "display in schema"; the name follows the display's last dot
    QTest::addColumn<QStringList>("target");
    QTest::addColumn<QStringList>("sourceNames");
    QTest::addColumn<QStringList>("targetNames");
    QTest::addColumn<QString>("tail");        // the section after its heading
    QTest::addColumn<long>("notFound");
    const QString noneIdentical = QStringLiteral("There are no procedures which are identical in both databases.");
    QTest::newRow("nothing chosen exists")
        << QStringList{"p1"} << QStringList{"p1"} << QStringList{"gone"} << QStringList{"gone"}
        << "List of procedures which could not be found:\r\n\tgone\r\n\t(1 procedure)\r\n" + noneIdentical << 1L;
    QTest::newRow("some found, the others each named once")
        << QStringList{"p1", "p2"} << QStringList{"p1", "p2"} << QStringList{"p1", "x"} << QStringList{"p1", "y", "x"}
        << "List of procedures which could not be found:\r\n\tx\r\n\ty\r\n\t(2 procedures)\r\n"
           "One procedure [p1] has identical structure in both databases."
        << 2L;
    QTest::newRow("chosen object, none in the Target: listed")
        << QStringList{"p1", "p2"} << QStringList() << QStringList{"p2"} << QStringList{"p2"}
        << "List of procedures which exist in Source database but not in Target database:\r\n\tp2\r\n"
           "\t(1 procedure)\r\n" + noneIdentical << 0L;
    QTest::newRow("no objects on either side")
        << QStringList() << QStringList() << QStringList{"gone"} << QStringList{"gone"}
        << "List of procedures which could not be found:\r\n\tgone\r\n\t(1 procedure)\r\n" + noneIdentical << 1L;
    QTest::newRow("a pair chosen by its Target name alone")
        << QStringList{"dbo.p in dbo", "s.p in s"} << QStringList{"p in s"} << QStringList{"dbo.p"} << QStringList{"p"}
        << "List of procedures which exist in Source database but not in Target database:\r\n\tdbo.p\r\n"
           "\t(1 procedure)\r\nOne procedure [s.p] has identical structure in both databases."
        << 0L;
    QTest::newRow("every chosen object found")
        << QStringList{"p1", "p2"} << QStringList{"p1", "p2"} << QStringList{"p2"} << QStringList{"p2"}
        << QStringLiteral("All selected procedures in both databases are identical.") << 0L;
}

// A selective run accounts for every chosen name: compared, on one side only, or found in
// neither database; the last count as a difference.
void TestCompareAllStructure::chosenObjects()
{
    QFETCH(QStringList, source);
    QFETCH(QStringList, target);
    QFETCH(QStringList, sourceNames);
    QFETCH(QStringList, targetNames);
    QFETCH(QString, tail);
    QFETCH(long, notFound);
    FakeCatalog cat;
    const QStringList *lists[2] = {&source, &target};
    for (int side = 0; side < 2; ++side)
        for (const QString &item : *lists[side]) {
            const QString display = item.section(QStringLiteral(" in "), 0, 0);
            const QString schema = item.contains(QLatin1String(" in ")) ? item.section(QStringLiteral(" in "), 1) : QStringLiteral("dbo");
            const QString name = display.section(QLatin1Char('.'), -1);
            cat.objs[side].append({display, schema, name, QStringLiteral("CREATE PROCEDURE ") + name + QStringLiteral(" AS SELECT 1")});
        }
    CompareAllStructureInput in = fakeInput();
    in.selective = true;
    in.sourceNames = sourceNames;
    in.targetNames = targetNames;
    const CompareAllStructureResult r = RunCompareAllStructure(in, cat, nullptr);
    QVERIFY(r.finished);
    const QString heading = QStringLiteral("Selective comparison of procedures\r\n\r\n%1 objects selected in Source database\r\n"
                                           "%2 objects selected in Target database\r\n\r\n")
                                .arg(sourceNames.size())
                                .arg(targetNames.size());
    QVERIFY2(r.report.contains(heading + tail + QStringLiteral("\r\n\r\nTime Elapsed: ")), qPrintable(r.report));
    QCOMPARE(r.notFound, notFound);
}

void TestCompareAllStructure::namesWithLineBreaksKeepTheirLines()
{
    // Names holding line breaks cannot forge lines of the report: each stays on its own
    // line, its control characters written as escapes; a name without one is as it was.
    FakeCatalog cat;
    cat.objs[0] = {{"p\r\nList of procedures which differ:", "dbo", "p\r\nList of procedures which differ:", "CREATE PROCEDURE a AS SELECT 1"},
                   {"d\n\\x", "dbo", "d\n\\x", "CREATE PROCEDURE d AS SELECT 1"},
                   {"same\\one", "dbo", "same\\one", "CREATE PROCEDURE s AS SELECT 1"}};
    cat.objs[1] = {{"d\n\\x", "dbo", "d\n\\x", "CREATE PROCEDURE d AS SELECT 2"},
                   {"same\\one", "dbo", "same\\one", "CREATE PROCEDURE s AS SELECT 1"},
                   {"t\tonly", "dbo", "t\tonly", "CREATE PROCEDURE t AS SELECT 1"}};
    CompareAllStructureInput in = fakeInput(true);
    in.targetDb = QStringLiteral("B\r\nSource database X.Y");
    const CompareAllStructureResult r = RunCompareAllStructure(in, cat, nullptr);
    QVERIFY(r.finished);
    QVERIFY(onlyCrLf(r.report));
    QVERIFY2(r.report.startsWith(QStringLiteral("Comparison of databases\r\n\r\nSource database S.A\r\n"
                                                "Target database T.B\\r\\nSource database X.Y\r\n")),
             qPrintable(r.report));
    QVERIFY2(r.report.contains(QStringLiteral("List of procedures which differ:\r\n"
                                              "\td\\n\\\\x\r\n"
                                              "\t(1 procedure)\r\n"
                                              "List of procedures which exist in Source database but not in Target database:\r\n"
                                              "\tp\\r\\nList of procedures which differ:\r\n"
                                              "\t(1 procedure)\r\n"
                                              "List of procedures which exist in Target database but not in Source database:\r\n"
                                              "\tt\\tonly\r\n"
                                              "\t(1 procedure)\r\n"
                                              "One procedure [same\\one] has identical structure in both databases.")),
             qPrintable(r.report));
    QVERIFY2(r.report.contains(QStringLiteral("\r\n1. d\\n\\\\x\r\n\r\n")), qPrintable(r.report));
    QCOMPARE(r.report.count(QStringLiteral("List of procedures which differ:")), 2);
}

void TestCompareAllStructure::failedReadStopsTheRun_data()
{
    QTest::addColumn<bool>("failList");
    QTest::addColumn<QString>("message");
    QTest::newRow("script") << false
                            << "Cannot read the procedure dbo.p2 in Target database - aborting.\r\n\r\nLogin timeout expired";
    QTest::newRow("list") << true
                          << "Cannot read the list of procedures in Target database - aborting.\r\n\r\n"
                             "Invalid object name 'sysobjects'.";
}

void TestCompareAllStructure::failedReadStopsTheRun()
{
    QFETCH(bool, failList);
    QFETCH(QString, message);
    FakeCatalog cat;
    cat.objs[0] = {{"p1", "dbo", "p1", "x"}, {"dbo.p2", "dbo", "p2", "y"}};
    cat.objs[1] = {{"p1", "dbo", "p1", "x"}, {"dbo.p2", "dbo", "p2", "y"}};
    cat.failScriptOf = QStringLiteral("dbo.p2");
    cat.failList = failList;
    RecordingProgress progress;
    const CompareAllStructureResult r = RunCompareAllStructure(fakeInput(), cat, &progress);
    QVERIFY(!r.finished);
    QVERIFY(r.report.isEmpty() && r.encObjTypes.isEmpty());
    QCOMPARE(progress.ended, 1);
    QCOMPARE(MessageService::history().size(), 1);
    QCOMPARE(MessageService::history().first().text, message);
    QCOMPARE(MessageService::history().first().icon, MsgIcon::Exclamation);
}

void TestCompareAllStructure::unexpectedErrorTellsWhereTheRunStood()
{
    FakeCatalog cat;
    cat.objs[0] = {{"p1", "dbo", "p1", "x"}, {"p2", "dbo", "p2", "y"}, {"p3", "dbo", "p3", "z"}};
    cat.objs[1] = {{"p1", "dbo", "p1", "x"}, {"p2", "dbo", "p2", "y"}};
    cat.throwAt = QStringLiteral("p2");
    CompareAllStructureInput in = fakeInput();
    in.sourceVersion = QStringLiteral("15.0.2000.5");
    in.targetVersion = QStringLiteral("8.00.2039");
    RecordingProgress progress;
    const CompareAllStructureResult r = RunCompareAllStructure(in, cat, &progress);
    QVERIFY(!r.finished);
    QVERIFY(r.report.isEmpty() && r.encObjTypes.isEmpty());
    QCOMPARE(progress.ended, 1);
    QCOMPARE(MessageService::history().size(), 1);
    const MessageRecord &m = MessageService::history().first();
    QCOMPARE(m.kind, QStringLiteral("frmErrorReport"));
    QVERIFY2(m.text.contains(QStringLiteral("Out of memory")), qPrintable(m.text));
    QVERIFY2(m.text.contains(QStringLiteral("CompareAll_Structure")), qPrintable(m.text));
    QVERIFY2(m.text.endsWith(QStringLiteral("Comparing procedures, source count = 3, target count = 2, current index = 1, "
                                            "source ver. = 15.0.2000.5, target ver. = 8.00.2039")),
             qPrintable(m.text));
}

void TestCompareAllStructure::failedReadOfEitherSideGivesItsWords_data()
{
    // The two sides are read at the same time, each on a thread of its own: a failed read
    // of either is told with that side's name and the server's own words.
    QTest::addColumn<int>("broken");        // the side whose database lacks a catalog view
    QTest::addColumn<QByteArray>("view");
    QTest::addColumn<QList<int>>("boxes");
    QTest::addColumn<QString>("message");
    QTest::newRow("Target list") << 1 << QByteArray("sysobjects") << QList<int>{1}
                                 << "Cannot read the list of procedures in Target database - aborting.";
    QTest::newRow("Target lists read together") << 1 << QByteArray("sysobjects") << QList<int>{0, 1, 2}
                                                << "Cannot read the list of tables in Target database - aborting.";
    QTest::newRow("Target scripts") << 1 << QByteArray("syscomments") << QList<int>{1}
                                    << "Cannot read the procedure p1 in Target database - aborting.";
    QTest::newRow("Source scripts") << 0 << QByteArray("syscomments") << QList<int>{1}
                                    << "Cannot read the procedure p1 in Source database - aborting.";
}

void TestCompareAllStructure::failedReadOfEitherSideGivesItsWords()
{
    QFETCH(int, broken);
    QFETCH(QByteArray, view);
    QFETCH(QList<int>, boxes);
    QFETCH(QString, message);
    static int made = 0;
    const QString names[2] = {QStringLiteral("Broken%1a").arg(++made), QStringLiteral("Broken%1b").arg(made)};
    QString err;
    for (const QString &name : names) {
        QVERIFY2(structfix::runSql(kDemo, QString(), QStringLiteral("CREATE DATABASE ") + name, &err), qPrintable(err));
        QVERIFY2(structfix::runSql(kDemo, name, QStringLiteral("CREATE TABLE t (a int)\nGO\nCREATE PROCEDURE p1 AS SELECT a FROM t"), &err),
                 qPrintable(err));
    }
    const QString file = qvnfix::scalar(gudtServ[0], QStringLiteral("master"),
                                           QStringLiteral("SELECT filename FROM sysdatabases WHERE name = '%1'").arg(names[broken]));
    QVERIFY(!file.isEmpty());
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    const int dropped = sqlite3_exec(db, QByteArray("DROP VIEW " + view).constData(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    QCOMPARE(dropped, SQLITE_OK);

    QString enc;
    const ComparisonResult r = CompareAllStructureOnPanes(nullptr, enc, names[0], names[1], flags(boxes), false, {}, {}, false);
    QVERIFY(r.failed);
    QVERIFY(r.reportText.isEmpty());
    QCOMPARE(MessageService::history().size(), 1);
    const QString shown = MessageService::history().first().text;
    QVERIFY2(shown.startsWith(message + QStringLiteral("\r\n\r\nInvalid object name '")), qPrintable(shown));
}

void TestCompareAllStructure::cannotConnect()
{
    gblnNoErrorMessages = true;
    QString enc = QStringLiteral("x");
    const bool ok = !CompareAllStructureOnPanes(nullptr, enc, QStringLiteral("QvnDemo_v1"), QStringLiteral("NoSuchDb"),
                                                flags({0}), false, {}, {}, false).failed;
    gblnNoErrorMessages = false;
    QVERIFY(!ok);
    QVERIFY(enc.isEmpty());
    QCOMPARE(MessageService::history().last().text, QStringLiteral("Cannot connect to Target database - aborting."));
    // Before it, the server's own words, as the Target's thread met them (once: the
    // connection is not tried again).
    QCOMPARE(MessageService::history().size(), 2);
    QCOMPARE(MessageService::history().first().kind, QStringLiteral("frmErrorReport"));
    QVERIFY2(MessageService::history().first().text.contains(QStringLiteral("NoSuchDb")), qPrintable(MessageService::history().first().text));
    // The same run reached through its result: failed, with no report.
    gblnNoErrorMessages = true;
    const ComparisonResult r = CompareAllStructureOnPanes(nullptr, enc, QStringLiteral("QvnDemo_v1"), QStringLiteral("NoSuchDb"),
                                                          flags({0}), false, {}, {}, false);
    gblnNoErrorMessages = false;
    QVERIFY(r.failed);
    QVERIFY(r.reportText.isEmpty());
    QCOMPARE(MessageService::history().last().text, QStringLiteral("Cannot connect to Target database - aborting."));
}

void TestCompareAllStructure::cancelGivesNoReport()
{
    RecordingProgress progress;
    progress.cancelAt = QStringLiteral("Review");   // met in the Target pass of tables
    QString enc;
    const ComparisonResult r = CompareAllStructureOnPanes(&progress, enc, QStringLiteral("QvnDemo_v1"),
                                                          QStringLiteral("QvnDemo_v2"), flags({0, 1}), false, {}, {}, false);
    QVERIFY(r.failed);
    QVERIFY(r.reportText.isEmpty());
    QVERIFY(enc.isEmpty());
    QCOMPARE(progress.ended, 1);
    QVERIFY(!progress.objects.contains(QStringLiteral("usp_BooksByAuthor")));
}

void TestCompareAllStructure::elapsedDoesNotWrap_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("3 min 5 s") << qint64(185) << "00:03:05";
    QTest::newRow("25 hours") << qint64(90000) << "25:00:00";
    QTest::newRow("over 100 hours") << qint64(360061) << "100:01:01";
}

void TestCompareAllStructure::elapsedDoesNotWrap()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(FormatElapsed(seconds), text);
    fixClock(seconds);
    FakeCatalog cat;
    const CompareAllStructureResult r = RunCompareAllStructure(fakeInput(), cat, nullptr);
    QVERIFY(r.report.endsWith(QStringLiteral("Time Elapsed: ") + text));
}

void TestCompareAllStructure::profile2000()
{
    QString err;
    const QString inst = QStringLiteral("CA2000");
    QVERIFY2(structfix::buildInstance(inst, {QStringLiteral("tests/catalog/fixtures/shop2000.sql")}, &err,
                                      localserver::VersionProfile::Sql2000),
             qPrintable(err));
    QVERIFY2(structfix::runSql(inst, QString(),
                               QStringLiteral("CREATE DATABASE Shop2000b\nGO\nUSE Shop2000b\nGO\n"
                                              "CREATE TABLE dbo.Item (\n"
                                              "    ItemId int IDENTITY(1,1) NOT NULL CONSTRAINT PK_Item PRIMARY KEY CLUSTERED,\n"
                                              "    Code   varchar(20) NOT NULL CONSTRAINT DF_Item_Code DEFAULT ('X'),\n"
                                              "    Notes  ntext NULL,\n"
                                              "    Price  decimal(9,2) NOT NULL CONSTRAINT DF_Item_Price DEFAULT (0)\n)\nGO\n"
                                              "CREATE NONCLUSTERED INDEX IX_Item_Code ON dbo.Item (Code)\nGO\n"
                                              "CREATE PROCEDURE dbo.usp_Items AS SELECT ItemId FROM dbo.Item\nGO\n"
                                              "CREATE PROCEDURE dbo.usp_New AS SELECT 1\nGO\n"),
                               &err),
             qPrintable(err));
    gudtServ[0] = structfix::localServer(inst, localserver::VersionProfile::Sql2000);
    gudtServ[1] = structfix::localServer(inst, localserver::VersionProfile::Sql2000);
    QString enc;
    const ComparisonResult r = CompareAllStructureOnPanes(nullptr, enc, QStringLiteral("Shop2000"), QStringLiteral("Shop2000b"),
                                                          flags({0, 1}), false, {}, {}, true);
    QVERIFY(!r.failed);
    QVERIFY2(matchesGolden(r.reportText, QStringLiteral("shop2000.txt")), qPrintable(r.reportText));
}

void TestCompareAllStructure::lineDifferences_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<bool>("whitespace");
    QTest::addColumn<QString>("expected");

    QTest::newRow("equal") << "a\r\nb" << "a\r\nb" << false << false << "";
    QTest::newRow("one line changed, folded") << "select a\r\nfrom t\r\nwhere x = 1" << "select a\r\nfrom t\r\nwhere x = 2"
                                              << false << false
                                              << "Differences in Source:\r\nWHERE X = 1\r\n\r\nDifferences in Target:\r\nWHERE X = 2\r\n";
    QTest::newRow("case kept") << "Select a" << "select a" << true << false
                               << "Differences in Source:\r\nSelect a\r\n\r\nDifferences in Target:\r\nselect a\r\n";
    QTest::newRow("trailing comma only") << "a int,\r\nb int" << "a int\r\nb int" << false << false << "";
    QTest::newRow("two lines added at the end") << "a\r\nb" << "a\r\nb\r\nc\r\nd" << false << false
                                                << "Differences in Target:\r\nc\r\nd\r\n";
    QTest::newRow("inserted line does not shift the rest")
        << "a\r\nb\r\nc" << "a\r\nnew\r\nb\r\nc" << false << false << "Differences in Target:\r\nnew\r\n";
    QTest::newRow("line only in Source kept as written") << "a\r\nold One\r\nb" << "a\r\nb" << false << false
                                                         << "Differences in Source:\r\nold One\r\n";
    QTest::newRow("whitespace ignored") << "a  =  1\r\nb" << "a = 1\r\nc" << false << true
                                        << "Differences in Source:\r\nB\r\n\r\nDifferences in Target:\r\nC\r\n";
}

void TestCompareAllStructure::lineDifferences()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(bool, caseSensitive);
    QFETCH(bool, whitespace);
    QFETCH(QString, expected);
    QCOMPARE(ListLineDifferences(source, target, caseSensitive, whitespace), expected);
}

QTEST_MAIN(TestCompareAllStructure)
#include "tst_compareall.moc"
