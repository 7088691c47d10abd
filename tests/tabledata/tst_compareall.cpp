// The data run of compare-all: the report blocks in their order (differ, could not be
// compared, only in one database, summary) over given pair outcomes, and a golden report
// of the demo databases compared for real.

#include "TableDataFixture.h"
#include "TestSupport.h"
#include "core/Main.h"
#include "platform/ado/SessionCache.h"
#include "core/Settings.h"
#include "core/ReportText.h"
#include "tabledata/CompareAllData.h"
#include "tabledata/DataCompareSelective.h"
#include "core/CancelFlags.h"
#include "core/MessageService.h"
#include "core/RunFlags.h"
#include "structure/CompareAllStructure.h"
#include "structure/frmCompareAll.h"
#include "tabledata/TableCompSettings.h"

#include <QFile>
#include <QtTest>

namespace {

const QString kInstance = QStringLiteral("CA");

QVector<TwoStrRecord> tables(const QStringList &names)
{
    QVector<TwoStrRecord> list;
    long id = 100;
    for (const QString &n : names) {
        TwoStrRecord r;
        r.strName = n;
        r.lngId = ++id;
        list << r;
    }
    return list;
}

} // namespace

class TestCompareAll : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void report_data();
    void report();
    void cancelEndsWithoutReport();
    void demoGolden();
    void failedPairIsListed();
    void compareSelectedDialogRunsTheData();
    void cancelInTheDialogLeavesNoReport();
    void holdsOneSessionPerSide_data();
    void holdsOneSessionPerSide();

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

void TestCompareAll::cancelEndsWithoutReport()
{
    CompareAllDataInput in;
    in.sourceTables = tables({QStringLiteral("a"), QStringLiteral("b")});
    in.targetTables = tables({QStringLiteral("a"), QStringLiteral("b")});
    int polls = 0;
    CompareAllDataHooks hooks;
    hooks.cancelled = [&] { return ++polls > 3; };
    hooks.comparePair = [](const QString &, long, long) { return CompareAllPairResult{CompareAllPairResult::Identical, 0}; };
    const CompareAllDataResult r = CompareAllData(in, hooks);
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
    gstrReport.clear();
    QVERIFY(CompareAll_Data(QStringLiteral("f1"), QStringLiteral("f2"), false, {}, {}, &report, &anyFailed));
    QVERIFY(anyFailed);
    QCOMPARE(gstrReport, report);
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
    gstrReport.clear();
    MessageService::setUnattended(true);
    frmCompareAllTables dialog;
    const bool ok = dialog.ShowUp(QStringLiteral("QvnDemo_v1"), QStringLiteral("QvnDemo_v2"), 50, false, false);
    MessageService::setUnattended(false);
    frmCompareAllTables::gDataRun = nullptr;
    QVERIFY(ok);
    QFile golden(QStringLiteral(QVN_SOURCE_DIR "/tests/tabledata/fixtures/compareall_demo.txt"));
    QVERIFY(golden.open(QIODevice::ReadOnly));
    QCOMPARE(gstrReport, QString::fromUtf8(golden.readAll()));
    gstrReport.clear();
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
    gstrReport = QStringLiteral("earlier");
    gblnRunFailed = false;
    MessageService::setUnattended(true);
    const bool ok = CompareAll_DataRun(&progress, QStringLiteral("QvnDemo_v1"), QStringLiteral("QvnDemo_v2"), false, {}, {});
    MessageService::setUnattended(false);
    QVERIFY(!ok);
    QCOMPARE(gstrReport, QStringLiteral("earlier"));
    QVERIFY(gblnRunFailed);
    QVERIFY(!gblnCancelCompareAll);
    QCOMPARE(progress.seen.value(0), QStringLiteral("Comparing tables..."));
    QVERIFY(!progress.seen.contains(QStringLiteral("Comparing tables... Finished")));
    gblnRunFailed = false;
    gstrReport.clear();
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

QTEST_MAIN(TestCompareAll)
#include "tst_compareall.moc"
