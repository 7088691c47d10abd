// The replay of a saved process over a fake main window: each kind goes to its command with
// the stored values, each stop has its message, and an unattended run ends with its status.
// Also how a start decides that it is unattended from the command line, and the real main
// window's panes when a process names a server that is not registered.
#include "TestSupport.h"

#include "catalog/Servers.h"
#include "comparison/SavedProcess.h"
#include "comparison/UnattendedDecision.h"
#include "core/AppPaths.h"
#include "core/Main.h"
#include "core/RunFlags.h"
#include "core/Settings.h"
#include "core/UnattendedStart.h"
#include "mainwindow/frmMain.h"
#include "platform/localserver/LocalServer.h"
#include "platform/widgets/CheckList.h"
#include "processes/MainWindowReplayHost.h"
#include "processes/SavedProcessReplay.h"

#include <QComboBox>
#include <QPushButton>

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

const QString kSrv1 = QStringLiteral("(localdb)\\One");
const QString kSrv2 = QStringLiteral("(localdb)\\Two");
/// A registered server that takes no login: its pane loads nothing.
const QString kSilent = QStringLiteral("127.0.0.1,1");
const QString kSilentFailure = QStringLiteral("Login timeout expired: the server 127.0.0.1,1 did not answer within 15 seconds.");

/// Records what the replay asks of the main window.
class FakeHost : public ReplayHost
{
public:
    QStringList calls;
    QStringList servers{kSrv1, kSrv2, kSilent};
    QString paneServer[2];
    QStringList databases{QStringLiteral("db1"), QStringLiteral("db2")};
    QStringList objects{QStringLiteral("dbo.T1"), QStringLiteral("dbo.T2")};
    ObjectType type = otProcedure;
    QString chosen;
    bool failComparison = false;   ///< the comparison marks the run failed
    bool hasPairComparison = true;
    bool busy = false;
    std::optional<ComparisonSpec> running;

    void rec(const QString &call) { calls << call + (busy ? QStringLiteral(" busy") : QString()); }
    QString f() const
    {
        const ComparisonSpec s = running.value_or(ComparisonSpec());
        return QStringLiteral("[%1,%2,%3,%4,%5,%6]")
            .arg(int(running.has_value()))
            .arg(s.CompSubType)
            .arg(s.CompSubSubType)
            .arg(s.EncObjTypes, s.ExportFilePath)
            .arg(int(s.Print));
    }
    void compared()
    {
        if (failComparison)
            MarkRunFailedWhenUnattended();
    }
    static QString req(const ObjectsComparisonRequest &r)
    {
        return QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8/%9,%10")
            .arg(r.typeIndex)
            .arg(r.comparison.DbName1, r.comparison.DbName2)
            .arg(int(r.selective))
            .arg(int(r.details))
            .arg(int(r.runFromSavedProcess))
            .arg(r.comparison.ExportFilePath)
            .arg(r.comparison.SourceNames.join(QLatin1Char('|')), r.comparison.TargetNames.join(QLatin1Char('|')))
            .arg(int(r.comparison.Print));
    }

    bool &Busy() override { return busy; }
    void SetRunningProcess(const std::optional<ComparisonSpec> &v) override { running = v; }
    QString ChooseProcess() override
    {
        rec(QStringLiteral("ChooseProcess"));
        return chosen;
    }
    bool ServerListed(Side, const QString &name) override { return servers.contains(name); }
    bool SelectServer(Side side, const QString &name) override
    {
        rec(QStringLiteral("SelectServer(%1)").arg(side));
        paneServer[side == Target ? 1 : 0] = name;
        return servers.contains(name);
    }
    QString ServerFailure(Side side) override
    {
        return paneServer[side == Target ? 1 : 0] == kSilent ? kSilentFailure : QString();
    }
    void InitializeDisplay() override { rec(QStringLiteral("InitializeDisplay")); }
    bool SelectDatabase(Side side, const QString &name) override
    {
        rec(QStringLiteral("SelectDatabase(%1)").arg(side));
        return paneServer[side == Target ? 1 : 0] != kSilent && databases.contains(name);
    }
    ObjectType CurrentObjectType() override { return type; }
    void SelectObjectType(ObjectType code) override
    {
        rec(QStringLiteral("SelectObjectType(%1)").arg(code));
        type = code;
    }
    bool SelectObject(Side side, const QString &name, long) override
    {
        rec(QStringLiteral("SelectObject(%1,%2)").arg(side).arg(name));
        return objects.contains(name);
    }
    void CompareAll() override
    {
        rec(QStringLiteral("CompareAll") + f());
        compared();
    }
    void MenuCompareAll(const ObjectsComparisonRequest &r) override
    {
        rec(QStringLiteral("MenuCompareAll(%1)").arg(req(r)) + f());
        compared();
    }
    void DataCompareSelective(const ObjectsComparisonRequest &r) override
    {
        rec(QStringLiteral("DataCompareSelective(%1)").arg(req(r)) + f());
        compared();
    }
    void DataCompareAll(const ComparisonSpec &p) override
    {
        rec(QStringLiteral("DataCompareAll(%1,%2)").arg(p.ExportFilePath).arg(int(p.Print)) + f());
        compared();
    }
    bool CompareSelectedPair() override
    {
        rec(QStringLiteral("CompareSelectedPair") + f());
        compared();
        return hasPairComparison;
    }
    void RunDataComparison(const DataCompareRequest &r) override
    {
        rec(QStringLiteral("RunDataComparison(%1,%2,%3,%4,%5,%6,%7,%8,%9)")
                .arg(r.TableName1, r.TableName2)
                .arg(r.CompMethod)
                .arg(r.ExportFilePath)
                .arg(r.ExportType)
                .arg(int(r.CSVWrapInQuot))
                .arg(int(r.autoExport))
                .arg(r.ObjId1)
                .arg(r.ObjId2)
            + f());
        compared();
    }
    void EndProgram(int status) override { calls << QStringLiteral("EndProgram(%1)").arg(status); }
};

SavedProcess process(long compType, long subType, long subSubType = 0, const QString &enc = QString())
{
    SavedProcess p;
    p.CompType = compType;
    p.CompSubType = subType;
    p.CompSubSubType = subSubType;
    p.EncObjTypes = enc;
    p.CompMethod = 0;
    p.ServerName1 = kSrv1;
    p.ServerName2 = kSrv2;
    p.DbName1 = QStringLiteral("db1");
    p.DbName2 = QStringLiteral("db2");
    p.ExportFilePath = QStringLiteral("/out/r.txt");
    p.AutoClose = true;
    return p;
}

const QString kReach = QStringLiteral("SelectServer(0);SelectServer(1);InitializeDisplay busy;SelectDatabase(0) busy;"
                                      "SelectDatabase(1) busy;");

} // namespace

Q_DECLARE_METATYPE(SavedProcess)

class tst_Replay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qvntest::resetTestHome(); }

    void init()
    {
        const QString folder = qvntest::testHome() + QStringLiteral("/data/replay/");
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        gstrDataFolder = folder;
        gstrCompsIni = folder + QStringLiteral("qvn_comps.ini");
        gstrTablesCompsIni = folder + QStringLiteral("qvn_tables_comps.ini");
        gblnUnattendedRun = false;
        gblnRunFailed = false;
        MessageService::setUnattended(false);
    }

    void cleanup()
    {
        gblnUnattendedRun = false;
        gblnRunFailed = false;
        MessageService::setUnattended(false);
    }

    void commandLine_data();
    void commandLine();
    void menu_data();
    void menu();
    void noProcessesAtAll();
    void damagedProcess_data();
    void damagedProcess();
    void startMode_data();
    void startMode();
    void unregisteredServerLeavesThePanes_data();
    void unregisteredServerLeavesThePanes();
    void unreadableProcessesFile();
};

// A command-line replay of an AutoClose process, unattended from the start.
void tst_Replay::commandLine_data()
{
    QTest::addColumn<SavedProcess>("p");
    QTest::addColumn<long>("id");
    QTest::addColumn<bool>("failing");
    QTest::addColumn<QString>("calls");
    QTest::addColumn<QString>("message");

    const QString all = QStringLiteral("1,1,1,1,1,1,1,1");
    QTest::newRow("structure, all types") << process(1, 10, 0, all) << 1L << false
                                          << kReach + "CompareAll[1,10,0,1,1,1,1,1,1,1,1,/out/r.txt,0];EndProgram(0)"
                                          << "";
    SavedProcess bulk = process(1, 20, 20, "0,1,0,0,0,0,0,0");
    bulk.Print = true;
    QTest::newRow("structure, bulk details, print")
        << bulk << 1L << false
        << kReach + "MenuCompareAll(1,db1,db2,0,1,1,/out/r.txt,/,1)[1,20,20,0,1,0,0,0,0,0,0,/out/r.txt,1] busy;EndProgram(0)"
        << "";
    SavedProcess sel = process(1, 30, 30, "1,0,0,0,0,0,0,0");
    sel.SelCompCountSource = 2;
    sel.SelCompCountTarget = 1;
    sel.SourceNames = QStringList{"dbo.a", "dbo.b"};
    sel.TargetNames = QStringList{"dbo.a"};
    QTest::newRow("structure, selective simple, stored lists")
        << sel << 1L << false
        << kReach + "MenuCompareAll(0,db1,db2,1,0,1,/out/r.txt,dbo.a|dbo.b/dbo.a,0)[1,30,30,1,0,0,0,0,0,0,0,/out/r.txt,0] busy;EndProgram(0)"
        << "";
    SavedProcess one = process(1, 35, 0, "0,0,0,0,0,0,1,0");
    one.TableName1 = "dbo.T1";
    one.TableName2 = "dbo.T2";
    one.Print = true;
    QTest::newRow("structure, one pair of constraints")
        << one << 1L << false
        << kReach + "SelectObjectType(80);SelectObject(0,dbo.T1) busy;SelectObject(1,dbo.T2) busy;"
                    "CompareSelectedPair[1,35,0,0,0,0,0,0,0,1,0,/out/r.txt,1] busy;EndProgram(0)"
        << "";
    QTest::newRow("structure, bulk of two types")
        << process(1, 20, 10, "1,1,0,0,0,0,0,0") << 1L << false << kReach + "EndProgram(1)"
        << "Cannot run saved process - object type not defined.";
    QTest::newRow("structure, sub type 45") << process(1, 45) << 1L << false << kReach + "EndProgram(1)"
                                            << "Comparison sub type not defined - aborting comparison.";

    SavedProcess pair = process(0, 40);
    pair.TableName1 = "dbo.T1";
    pair.TableName2 = "dbo.T2";
    pair.ExportFilePath = "/out/d.csv";
    pair.ExportType = 2;
    pair.CSVWrapInQuot = true;
    pair.ObjId1 = 11;
    pair.ObjId2 = 12;
    QTest::newRow("data, one table pair: tables listed first, automatic export")
        << pair << 1L << false
        << kReach + "SelectObjectType(50);SelectObject(0,dbo.T1) busy;SelectObject(1,dbo.T2) busy;"
                    "RunDataComparison(dbo.T1,dbo.T2,0,/out/d.csv,2,1,1,11,12)[1,40,0,,/out/d.csv,0] busy;EndProgram(0)"
        << "";
    QTest::newRow("data, one table pair, failing comparison: status 1")
        << pair << 1L << true
        << kReach + "SelectObjectType(50);SelectObject(0,dbo.T1) busy;SelectObject(1,dbo.T2) busy;"
                    "RunDataComparison(dbo.T1,dbo.T2,0,/out/d.csv,2,1,1,11,12)[1,40,0,,/out/d.csv,0] busy;EndProgram(1)"
        << "";
    SavedProcess printedPair = pair;
    printedPair.Print = true;
    QTest::newRow("data, one table pair asking for a print: compared, not printed, status 1")
        << printedPair << 1L << false
        << kReach + "SelectObjectType(50);SelectObject(0,dbo.T1) busy;SelectObject(1,dbo.T2) busy;"
                    "RunDataComparison(dbo.T1,dbo.T2,0,/out/d.csv,2,1,1,11,12)[1,40,0,,/out/d.csv,0] busy;EndProgram(1)"
        << "Cannot print - the differences of a data comparison of one table pair are shown in a window that does not "
           "print.";
    SavedProcess byKey = pair;
    byKey.CompMethod = 1;
    QTest::newRow("data, by key without a stored key")
        << byKey << 1L << false
        << kReach + "SelectObjectType(50);SelectObject(0,dbo.T1) busy;SelectObject(1,dbo.T2) busy;EndProgram(1)"
        << "Cannot run saved process - no key column is stored for table dbo.T1, so it cannot be compared by key.";
    SavedProcess missingTable = pair;
    missingTable.TableName2 = "dbo.Gone";
    QTest::newRow("data, Target table missing")
        << missingTable << 1L << false
        << kReach + "SelectObjectType(50);SelectObject(0,dbo.T1) busy;SelectObject(1,dbo.Gone) busy;EndProgram(1)"
        << "Cannot run saved process - table dbo.Gone not found.";
    SavedProcess dataSel = process(0, 50);
    dataSel.SelCompCountSource = dataSel.SelCompCountTarget = 1;
    dataSel.SourceNames = dataSel.TargetNames = QStringList{"dbo.T1"};
    QTest::newRow("data, chosen tables")
        << dataSel << 1L << false
        << kReach + "DataCompareSelective(0,db1,db2,1,0,1,/out/r.txt,dbo.T1/dbo.T1,0)[1,50,0,,/out/r.txt,0] busy;EndProgram(0)"
        << "";
    SavedProcess dataAll = process(0, 60);
    dataAll.Print = true;
    QTest::newRow("data, all tables") << dataAll << 1L << false
                                      << kReach + "DataCompareAll(/out/r.txt,1)[1,60,0,,/out/r.txt,0] busy;EndProgram(0)"
                                      << "";
    QTest::newRow("data, sub type 45") << process(0, 45) << 1L << false << kReach + "EndProgram(1)"
                                       << "Cannot run saved process - comparison sub type not defined.";
    QTest::newRow("comparison type 2") << process(2, 10) << 1L << false << kReach + "EndProgram(1)"
                                       << "Cannot run saved process - comparison type not defined.";

    SavedProcess noSource = process(1, 10, 0, "1,1,1,1,1,1,1,1");
    noSource.ServerName1 = "(localdb)\\Gone";
    // Neither pane is touched when a server is not registered.
    QTest::newRow("Source server not registered") << noSource << 1L << false << "EndProgram(1)"
                                                  << "Cannot run saved process - path (localdb)\\Gone not found.";
    SavedProcess noTarget = noSource;
    noTarget.ServerName1 = kSrv1;
    noTarget.ServerName2 = "(localdb)\\Gone";
    QTest::newRow("Target server not registered") << noTarget << 1L << false << "EndProgram(1)"
                                                  << "Cannot run saved process - server (localdb)\\Gone not found.";
    SavedProcess noDb = process(1, 10, 0, "1,1,1,1,1,1,1,1");
    noDb.DbName2 = "gone";
    QTest::newRow("Target database missing")
        << noDb << 1L << false << kReach + "EndProgram(1)"
        << "Cannot run saved process - SQL Server database gone not found.";
    SavedProcess silentTarget = process(1, 10, 0, "1,1,1,1,1,1,1,1");
    silentTarget.ServerName2 = kSilent;
    QTest::newRow("Target server not reached: the connect failure, not a database")
        << silentTarget << 1L << false << kReach + "EndProgram(1)"
        << "Cannot run saved process - SQL Server 127.0.0.1,1 could not be reached: " + kSilentFailure;
    SavedProcess emptyDb = noDb;
    emptyDb.DbName2.clear();
    QTest::newRow("no Target database stored") << emptyDb << 1L << false << "EndProgram(1)"
                                               << "Cannot run saved process - couldn't retrieve all details data.";
    QTest::newRow("unknown id: status 2") << process(1, 10, 0, "1,1,1,1,1,1,1,1") << 7L << false << "EndProgram(2)"
                                          << "Cannot run saved process - there is no saved comparison process with Id 7.";
}

void tst_Replay::commandLine()
{
    QFETCH(SavedProcess, p);
    QFETCH(long, id);
    QFETCH(bool, failing);
    QFETCH(QString, calls);
    QFETCH(QString, message);
    QVERIFY(SaveComparisonProcess(QStringLiteral("proc"), p));
    gblnUnattendedRun = true;   // as the start decides for an AutoClose process
    qvntest::ScriptedAnswerer answerer;
    FakeHost host;
    host.failComparison = failing;
    const ReplayResult r = RunSavedProcess(host, id);
    QCOMPARE(host.calls.join(QLatin1Char(';')), calls);
    QStringList texts;
    for (const MessageRecord &m : answerer.shown())
        texts << m.text;
    QCOMPARE(texts.join(QLatin1Char('\n')), message);
    QVERIFY(r.programEnds);
    QCOMPARE(QStringLiteral("EndProgram(%1)").arg(r.status), host.calls.last());
    if (!message.isEmpty())
        QVERIFY2(r.reason.contains(message) || r.status == 2
                     || r.reason.endsWith(QLatin1String("(see the messages above)")),
                 qPrintable(r.reason));
    QVERIFY(!host.busy);
    QVERIFY(!host.running);
}

// Ctrl+F5 with a person there: the run dialog chooses; the program stays open unless the
// process closes by itself and has reached its databases.
void tst_Replay::menu_data()
{
    QTest::addColumn<bool>("autoClose");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("targetDb");
    QTest::addColumn<QString>("calls");
    QTest::addColumn<int>("messages");

    const QString run = "ChooseProcess busy;" + kReach + "CompareAll[1,10,0,1,1,1,1,1,1,1,1,/out/r.txt,0]";
    QTest::newRow("chosen, stays open") << false << "proc" << "db2" << run << 0;
    QTest::newRow("cancelled: nothing, no message") << false << "" << "db2" << "ChooseProcess busy" << 0;
    QTest::newRow("AutoClose: ends after its run") << true << "proc" << "db2" << run + ";EndProgram(0)" << 0;
    QTest::newRow("AutoClose, database missing: stays open with its message")
        << true << "proc" << "gone" << "ChooseProcess busy;" + kReach.chopped(1) << 1;
}

void tst_Replay::menu()
{
    QFETCH(bool, autoClose);
    QFETCH(QString, chosen);
    QFETCH(QString, targetDb);
    QFETCH(QString, calls);
    QFETCH(int, messages);
    SavedProcess p = process(1, 10, 0, "1,1,1,1,1,1,1,1");
    p.AutoClose = autoClose;
    p.DbName2 = targetDb;
    QVERIFY(SaveComparisonProcess(QStringLiteral("proc"), p));
    qvntest::ScriptedAnswerer answerer;
    FakeHost host;
    host.busy = true;   // as the command gate holds it
    host.chosen = chosen;
    const ReplayResult r = RunSavedProcess(host, 0);
    QCOMPARE(host.calls.join(QLatin1Char(';')), calls);
    QCOMPARE(answerer.shown().size(), messages);
    QCOMPARE(r.programEnds, calls.endsWith(QLatin1String("EndProgram(0)")));
    QCOMPARE(gblnUnattendedRun, autoClose && targetDb == QLatin1String("db2"));
}

void tst_Replay::noProcessesAtAll()
{
    qvntest::ScriptedAnswerer answerer;
    FakeHost host;
    const ReplayResult r = RunSavedProcess(host, 0);
    QVERIFY(host.calls.isEmpty());
    QVERIFY(!r.programEnds);
    QCOMPARE(answerer.shown().size(), 1);
    QCOMPARE(answerer.shown().first().text, QStringLiteral("There are no saved processes to run."));
    QVERIFY(!gblnUnattendedRun);
}

// A process the store cannot read never runs on what it read before the fault; what it reads
// anyway (a line in Latin-1) only warns.
void tst_Replay::damagedProcess_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("value");   // written as it stands into the file
    QTest::addColumn<QString>("calls");
    QTest::addColumn<QString>("message");

    QTest::newRow("Print=Yes") << "Print" << QByteArray("Yes") << "EndProgram(1)"
                               << "The saved comparison process 'proc' cannot be read: the value 'Yes' of key Print is "
                                  "neither True nor False.";
    QTest::newRow("CompType not a number") << "CompType" << QByteArray("1x") << "EndProgram(1)"
                                           << "The saved comparison process 'proc' cannot be read: the value '1x' of "
                                              "key CompType is not a whole number.";
    QTest::newRow("a line in Latin-1 runs") << "TableName1" << QByteArray("caf\xe9") << kReach
                                                   + "CompareAll[1,10,0,1,1,1,1,1,1,1,1,/out/r.txt,0];EndProgram(0)"
                                            << "Line 12 of %1 (saved comparison process 'proc') is not valid UTF-8; it "
                                               "was read as Latin-1.";
}

void tst_Replay::damagedProcess()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, value);
    QFETCH(QString, calls);
    QFETCH(QString, message);
    QVERIFY(SaveComparisonProcess(QStringLiteral("proc"), process(1, 10, 0, "1,1,1,1,1,1,1,1")));
    QFile file(gstrCompsIni);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    for (QByteArray &line : lines)
        if (line.startsWith(key.toLatin1() + '='))
            line = key.toLatin1() + '=' + value + (line.endsWith('\r') ? "\r" : "");
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(lines.join('\n'));
    file.close();

    gblnUnattendedRun = true;
    qvntest::ScriptedAnswerer answerer;
    FakeHost host;
    const ReplayResult r = RunSavedProcess(host, 1);
    QCOMPARE(host.calls.join(QLatin1Char(';')), calls);
    QCOMPARE(answerer.shown().size(), 1);
    const QString text = message.contains(QLatin1String("%1")) ? message.arg(gstrCompsIni) : message;
    QCOMPARE(answerer.shown().first().text, text);
    QVERIFY(r.programEnds);
    QCOMPARE(r.status, calls.endsWith(QLatin1String("EndProgram(0)")) ? 0 : 1);
    if (r.status == 1)
        QVERIFY2(r.reason.endsWith(message), qPrintable(r.reason));
}

// Tests run offscreen: there is no display, so every start is unattended, and one that
// names no existing process ends at once with status 2.
void tst_Replay::startMode_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<int>("status");
    QTest::newRow("no switch") << "" << 2;
    QTest::newRow("existing id") << "/RunSavedComp 1" << -1;
    QTest::newRow("unknown id") << "/RunSavedComp 5" << 2;
    QTest::newRow("zero") << "/RunSavedComp 0" << 2;
    QTest::newRow("not a number") << "/RunSavedComp abc" << 2;
    QTest::newRow("no value") << "/RunSavedComp" << 2;
    QTest::newRow("other switch only") << "/Other 1" << 2;
    QTest::newRow("leading number") << "/RunSavedComp 1abc" << -1;
    QTest::newRow("rounded to the id") << "/RunSavedComp 0.6" << -1;
    QTest::newRow("beyond 32 bits") << "/RunSavedComp 99999999999" << 2;
    QTest::newRow("negative beyond 32 bits") << "/RunSavedComp -99999999999" << 2;
}

void tst_Replay::startMode()
{
    QFETCH(QString, commandLine);
    QFETCH(int, status);
    SavedProcess p = process(1, 10, 0, "1,1,1,1,1,1,1,1");
    p.AutoClose = false;
    QVERIFY(SaveComparisonProcess(QStringLiteral("proc"), p));
    QVERIFY(NoDisplay());
    qvntest::ScriptedAnswerer answerer;
    QCOMPARE(DecideUnattendedStart(commandLine), status);
    QVERIFY(MessageService::unattended());
    QVERIFY(gblnUnattendedRun);
    QCOMPARE(answerer.shown().size(), status < 0 ? 0 : 1);
}

// On the real main window: a process whose Source or Target server is no longer registered
// says only its own message, and both panes keep the server and databases they showed.
void tst_Replay::unregisteredServerLeavesThePanes_data()
{
    QTest::addColumn<int>("missingSide");
    QTest::addColumn<QString>("message");
    QTest::newRow("Source") << 0 << "Cannot run saved process - path (localdb)\\Gone not found.";
    QTest::newRow("Target") << 1 << "Cannot run saved process - server (localdb)\\Gone not found.";
}

void tst_Replay::unregisteredServerLeavesThePanes()
{
    QFETCH(int, missingSide);
    QFETCH(QString, message);
    const QString server = QStringLiteral("(localdb)\\ReplayPanes");
    localserver::SqlError err;
    if (!localserver::Instances::exists(QStringLiteral("ReplayPanes"))) {
        QVERIFY2(localserver::Instances::create(QStringLiteral("ReplayPanes"), localserver::VersionProfile::Current, &err),
                 qPrintable(err.message));
        QStringList output;
        QVERIFY2(localserver::Instances::runScript(server, QString(),
                                                   QStringLiteral("CREATE DATABASE Shown\nGO\nUSE Shown\nGO\n"
                                                                  "CREATE TABLE dbo.T (Id int)\nGO\n"),
                                                   &err, &output),
                 qPrintable(err.message));
    }
    LoadServers();
    if (std::none_of(gudtServers.begin(), gudtServers.end(), [&](const ServerInfo &s) { return s.strName == server; })) {
        ServerInfo record;
        record.strName = server;
        record.blnLocalDb = true;
        QVERIFY(SaveServer(record));
    }
    LoadSettings();
    LoadServers();

    qvntest::ScriptedAnswerer answerer;
    frmMain window{MainWindowHandlers{}};
    window.show();
    QVERIFY(QTest::qWaitFor([&] { return window.Activated(); }, 2000));
    const auto shown = [&] {
        QStringList panes;
        for (int s = 0; s < 2; ++s) {
            QStringList dbs;
            for (int i = 0; i < window.pvlDb[s]->itemCount(); ++i)
                dbs << window.pvlDb[s]->cellText(i, 0);
            panes << window.cmbServer[s]->currentText() + QLatin1Char('|') + gudtServ[s].strName + QLatin1Char('|')
                         + window.SelectedDbName(SideOf(s)) + QLatin1Char('|') + dbs.join(QLatin1Char(','));
        }
        return panes;
    };
    for (int s = 0; s < 2; ++s)
        window.cmbServer[s]->setCurrentIndex(window.cmbServer[s]->findText(server));
    if (window.pvlDb[0]->itemCount() == 0)
        window.cmdConnect->click();
    const QStringList before = shown();
    QVERIFY2(before.first().contains(QLatin1String("Shown")) && before.last().contains(QLatin1String("Shown")),
             qPrintable(before.join(QLatin1Char('\n'))));
    MessageService::clearHistory();

    SavedProcess p = process(1, 10, 0, QStringLiteral("1,1,1,1,1,1,1,1"));
    p.ServerName1 = p.ServerName2 = server;
    (missingSide == 0 ? p.ServerName1 : p.ServerName2) = QStringLiteral("(localdb)\\Gone");
    p.DbName1 = p.DbName2 = QStringLiteral("Shown");
    QVERIFY(SaveComparisonProcess(QStringLiteral("gone"), p));
    MainWindowReplayHost host(window);
    const ReplayResult r = RunSavedProcess(host, 1);
    QVERIFY(!r.programEnds);
    QStringList texts;
    for (const MessageRecord &m : answerer.shown())
        texts << m.text;
    QCOMPARE(texts, QStringList{message});
    QCOMPARE(shown(), before);
    QVERIFY(!window.mblnBusy);
}

// A processes file that cannot be read does not say whether the id exists: the start ends
// with status 1 and the file's problem, not with "no such process".
void tst_Replay::unreadableProcessesFile()
{
    QVERIFY(QFile::link(gstrDataFolder + QStringLiteral("gone.ini"), gstrCompsIni));
    qvntest::ScriptedAnswerer answerer;
    QCOMPARE(DecideUnattendedStart(QStringLiteral("/RunSavedComp 1")), 1);
    QVERIFY(MessageService::unattended());
    QCOMPARE(answerer.shown().size(), 1);
    QVERIFY2(answerer.shown().first().text.startsWith(QStringLiteral("The file %1 cannot be read").arg(gstrCompsIni)),
             qPrintable(answerer.shown().first().text));
}

QTEST_MAIN(tst_Replay)
#include "tst_replay.moc"
