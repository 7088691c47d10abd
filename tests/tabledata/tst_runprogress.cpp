// Every long run reports to one progress interface and stops when it says cancelled:
// the structure and data compare-all, the one-pair data comparison, the database
// information report, print-all and the data analyser, each run once to its end and once
// cancelled half-way by a fake progress.

#include "TableDataFixture.h"
#include "TestSupport.h"
#include "catalog/DbInfoReport.h"
#include "catalog/TableStructure.h"
#include "core/Main.h"
#include "core/MessageService.h"
#include "core/RunFlags.h"
#include "core/Settings.h"
#include "core/SqlText.h"
#include "structure/CompareAllStructure.h"
#include "structure/frmCompareAndPrint.h"
#include "tabledata/DataAnalysis.h"
#include "tabledata/DataCompareEngine.h"
#include "tabledata/DataCompareSelective.h"

#include <QtTest>

namespace {

const QString kInstance = QStringLiteral("RUNPROG");

/// Records what a run tells it; from poll `cancelAt` + 1 on (never when -1) it answers
/// cancelled, and it counts what the run still reports after that first answer.
class FakeProgress : public DataCompareSink
{
public:
    int cancelAt = -1;
    int polls = 0;
    int started = 0, ended = 0;
    int reports = 0;              ///< type lines, objects and steps
    int reportsAfterCancel = 0;
    bool saidCancel = false;

    void runStarted() override { ++started; }
    void typeLine(int, const QString &) override { reported(); }
    void currentObject(const QString &name) override
    {
        if (!name.isEmpty())
            reported();
    }
    void step(qint64, qint64) override { reported(); }
    void runEnded() override { ++ended; }
    bool cancelled() override
    {
        ++polls;
        if (cancelAt >= 0 && polls > cancelAt)
            saidCancel = true;
        return saidCancel;
    }

private:
    void reported()
    {
        ++reports;
        if (saidCancel)
            ++reportsAfterCancel;
    }
};

/// A main window of two lists of the same tables; the pairs compared are counted.
class FakeHost : public CompareAndPrintHost
{
public:
    QStringList names{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
    int compared = 0;
    void selectSourceRow(int) override {}
    ObjectRef sourceRow(int row, QString &display) const override
    {
        display = names.at(row);
        return ObjectRef{QString(), display, 0};
    }
    QVector<ObjectRef> targetRows() const override
    {
        QVector<ObjectRef> refs;
        for (const QString &n : names)
            refs << ObjectRef{QString(), n, 0};
        return refs;
    }
    void selectTargetRow(int) override {}
    void compareSelected() override { ++compared; }
};

/// Runs `run` with `progress`; true when the run reached its end.
bool runOnce(const QString &run, FakeProgress &progress)
{
    const ServerInfo server = tdfix::localServer(kInstance);
    if (run == QLatin1String("structure compare-all")) {
        QString enc;
        const ObjTypeFlags ticked{true, true, false, true, false, false, false, false};
        return !CompareAllStructureOnPanes(&progress, enc, QStringLiteral("P1"), QStringLiteral("P2"), ticked, false, {},
                                           {}, false)
                    .failed;
    }
    if (run == QLatin1String("data compare-all"))
        return !CompareAll_DataRun(&progress, QStringLiteral("P1"), QStringLiteral("P2"), false, {}, {}).failed;
    if (run == QLatin1String("one-pair data comparison")) {
        DataCompareParams p;
        p.source.server = p.target.server = server;
        p.source.database = QStringLiteral("P1");
        p.target.database = QStringLiteral("P2");
        p.source.table = p.target.table = QStringLiteral("t1");
        p.source.qualifiedName = p.target.qualifiedName = QStringLiteral("[dbo].[t1]");
        p.source.count = p.target.count = 40;
        return DataCompareEngine(p, &progress).run().outcome != DataCompareOutcome::Cancelled;
    }
    if (run == QLatin1String("database information")) {
        ServerInfo s = server;
        DbInfoProgress hooks;
        hooks.view = &progress;
        QString report;
        return BuildDbInfoReport(s, QStringLiteral("P1"), Source, hooks, report);
    }
    if (run == QLatin1String("print-all")) {
        FakeHost host;
        frmCompareAndPrint::gWait = [](int) {};
        RunPrintAll(host, long(host.names.size()), &progress);
        frmCompareAndPrint::gWait = {};
        return host.compared == host.names.size();
    }
    if (run == QLatin1String("data analyser")) {
        ServerInfo s = server;
        DataAnalysisInput in;
        in.dbName = QStringLiteral("P1");
        in.extTableName = QStringLiteral("[dbo].[t1]");
        QString text;
        long lastIndex = -1, ignored = 0;
        if (!GetTableStructure(s, in.dbName, QStringLiteral("t1"), text, in.columns, lastIndex, false, ignored, 0, 0,
                               QStringLiteral(",")))
            return false;
        in.columns.resize(lastIndex + 1);
        in.rows = in.recordCount = 40;
        ValueTally tally;
        SetDataAnalysisYieldInterval(0);
        const bool done = RunDataAnalysis(s, in, tally, &progress, {});
        SetDataAnalysisYieldInterval(-1);
        return done;
    }
    qFatal("unknown run");
    return false;
}

} // namespace

class TestRunProgress : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void runsReportAndStop_data();
    void runsReportAndStop();

private:
    qvntest::ScriptedAnswerer m_answers;
};

void TestRunProgress::initTestCase()
{
    qvntest::resetTestHome();
    SetFilePaths();
    QString err;
    QVERIFY2(tdfix::createInstance(kInstance, localserver::VersionProfile::Current, &err), qPrintable(err));
    QString sql;
    for (const QString &db : {QStringLiteral("P1"), QStringLiteral("P2")}) {
        sql += QStringLiteral("CREATE DATABASE %1\nGO\nUSE %1\nGO\n").arg(db);
        for (const QString &t : {QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("t3")}) {
            sql += QStringLiteral("CREATE TABLE dbo.%1 (k int, v varchar(20))\nGO\n").arg(t);
            for (int i = 1; i <= 40; ++i)
                sql += QStringLiteral("INSERT INTO dbo.%1 VALUES (%2, '%3')\n").arg(t).arg(i).arg(db == QLatin1String("P1") ? i : i % 7);
            sql += QStringLiteral("GO\n");
        }
        sql += QStringLiteral("CREATE VIEW dbo.v1 AS SELECT k FROM dbo.t1\nGO\n"
                              "CREATE PROCEDURE dbo.p1 AS SELECT 1\nGO\n");
    }
    QVERIFY2(tdfix::runSql(kInstance, QString(), sql, &err), qPrintable(err));
    gudtServ[0] = tdfix::localServer(kInstance);
    gudtServ[1] = tdfix::localServer(kInstance);
}

void TestRunProgress::runsReportAndStop_data()
{
    QTest::addColumn<QString>("run");
    QTest::addColumn<bool>("startsAndEnds");   // the run tells its start and its end
    QTest::addColumn<int>("afterCancel");      // reports after the cancel: the figure where it stopped
    for (const char *run : {"structure compare-all", "data compare-all", "one-pair data comparison",
                            "database information", "print-all", "data analyser"}) {
        const QString name = QString::fromLatin1(run);
        QTest::newRow(run) << name << (name.contains(QLatin1String("compare-all")) || name == QLatin1String("print-all"))
                           << (name == QLatin1String("one-pair data comparison") ? 1 : 0);
    }
}

void TestRunProgress::runsReportAndStop()
{
    QFETCH(QString, run);
    QFETCH(bool, startsAndEnds);
    QFETCH(int, afterCancel);
    MessageService::setUnattended(true);
    MessageService::clearHistory();

    FakeProgress whole;
    QVERIFY(runOnce(run, whole));
    QVERIFY(whole.polls > 1);
    QVERIFY(whole.reports > 1);
    QCOMPARE(whole.started, startsAndEnds ? 1 : 0);
    QCOMPARE(whole.ended, startsAndEnds ? 1 : 0);

    // Cancelled half-way: the run ends unfinished, goes no further, and did less.
    FakeProgress cut;
    cut.cancelAt = whole.polls / 2;
    QVERIFY(!runOnce(run, cut));
    QVERIFY(cut.saidCancel);
    QCOMPARE(cut.reportsAfterCancel, afterCancel);
    QVERIFY2(cut.reports < whole.reports, qPrintable(QStringLiteral("%1 of %2").arg(cut.reports).arg(whole.reports)));
    QCOMPARE(cut.ended, whole.ended);

    MessageService::setUnattended(false);
    gblnRunFailed = false;
}

QTEST_MAIN(TestRunProgress)
#include "tst_runprogress.moc"
