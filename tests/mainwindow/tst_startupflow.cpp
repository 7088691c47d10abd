// The main window's load and first activation: tip of the day, server check, replay of
// a process named on the command line, the back-end check, AutoConnect, the menu
// handlers that reload the panes.

#include "MainWindowFakes.h"
#include "TestSupport.h"

#include "catalog/DataAccess.h"
#include "catalog/Servers.h"
#include "core/Main.h"
#include "core/Registry.h"
#include "core/Settings.h"
#include "mainwindow/BackEndCheck.h"
#include "platform/widgets/TextView.h"

#include <QComboBox>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>
#include <memory>

namespace {

ServerInfo localServer(const QString &name)
{
    ServerInfo s;
    s.strName = name;
    s.blnLocalDb = true;
    return s;
}

ServerInfo odbcServer(const QString &name)
{
    ServerInfo s;
    s.strName = name;
    return s;
}

void setSwitch(const char *key, const char *name, long value)
{
    SaveRegDword(HKEY_CURRENT_USER, QString::fromLatin1(key), QString::fromLatin1(name), value);
}

/// Replaces the registered servers with these.
void registerServers(const QList<ServerInfo> &servers)
{
    while (GetServerCount() > 0)
        QVERIFY(RemoveServer(gudtServers[1].strName, 1));
    for (const ServerInfo &s : servers)
        QVERIFY(SaveServer(s));
    LoadSettings();
    LoadServers();
}

} // namespace

class TestStartupFlow : public QObject
{
    Q_OBJECT

    std::unique_ptr<frmMain> window;
    RecordingHandlers rec;

    void open()
    {
        window = std::make_unique<frmMain>(rec.handlers());
        rec.window = window.get();
        window->show();
        QVERIFY(QTest::qWaitFor([this] { return window->Activated(); }, 2000));
    }

private slots:
    void initTestCase()
    {
        qvntest::resetTestHome();
        gblnDebugMode = false;
    }

    void init()
    {
        rec = RecordingHandlers();
        rec.recordMessages();
        glngCmdLineProcess = 0;
        SetOdbcProbe([] { return OdbcProbe{true, {}}; });
        SaveRegString(HKEY_CURRENT_USER, QString::fromLatin1(kRegKeyServers),
                      QString::fromLatin1(kRegValueOdbcDriver), QString());
        setSwitch(kRegKeyRoot, "ShowTipOfDay", 0);
        setSwitch(kRegKeyServers, "AutoConnect", 0);
    }

    void cleanup()
    {
        window.reset();
        MessageService::setAnswerer({});
        MessageService::setUnattended(false);
        SetOdbcProbe({});
        glngCmdLineProcess = 0;
    }

    void firstActivation_data()
    {
        QTest::addColumn<bool>("tip");
        QTest::addColumn<QString>("server");   // "" none, "local", "odbc"
        QTest::addColumn<long>("process");
        QTest::addColumn<bool>("unattended");
        QTest::addColumn<QString>("expected");
        QTest::newRow("tip, server, process") << true << "local" << 7L << false
                                              << "ShowTipOfDay();RunSavedProcess(7)";
        QTest::newRow("no tip, server, process") << false << "local" << 7L << false << "RunSavedProcess(7)";
        QTest::newRow("process 0") << true << "local" << 0L << false << "ShowTipOfDay()";
        QTest::newRow("no server: message, add-server dialog, no replay")
            << true << "" << 7L << false << "ShowTipOfDay();msg:No SQL Server;AddServerDialog()";
        QTest::newRow("ODBC server without a driver: no replay")
            << true << "odbc" << 7L << false << "ShowTipOfDay();msg:Cannot Continue - ODBC Driver Missing";
        QTest::newRow("unattended, no server: status 1")
            << true << "" << 7L << true << "msg:No SQL Server;EndProgram(1)";
        QTest::newRow("unattended, server") << true << "local" << 7L << true << "RunSavedProcess(7)";
        QTest::newRow("unattended, ODBC server without a driver: status 1")
            << true << "odbc" << 7L << true << "msg:Cannot Continue - ODBC Driver Missing;EndProgram(1)";
    }
    void firstActivation()
    {
        QFETCH(bool, tip);
        QFETCH(QString, server);
        QFETCH(long, process);
        QFETCH(bool, unattended);
        QFETCH(QString, expected);
        if (server == "local")
            registerServers({localServer(QStringLiteral("(localdb)\\One"))});
        else if (server == "odbc")
            registerServers({odbcServer(QStringLiteral("db.example.invalid"))});
        else
            registerServers({});
        setSwitch(kRegKeyRoot, "ShowTipOfDay", tip ? 1 : 0);
        glngCmdLineProcess = process;
        MessageService::setUnattended(unattended);
        open();
        QCOMPARE(rec.calls.join(QLatin1Char(';')), expected);
    }

    void addedServerRefillsTheLists()
    {
        registerServers({});
        rec.addServerResult = true;
        window = std::make_unique<frmMain>(rec.handlers());
        rec.window = window.get();
        // The dialog "adds" a server while it is open.
        window->handlers().AddServerDialog = [this](bool &added) {
            rec.record(QStringLiteral("AddServerDialog()"));
            QVERIFY(SaveServer(localServer(QStringLiteral("(localdb)\\Added"))));
            added = true;
        };
        window->show();
        QVERIFY(QTest::qWaitFor([this] { return window->Activated(); }, 2000));
        QCOMPARE(rec.calls.join(';'), QStringLiteral("msg:No SQL Server;AddServerDialog();InitializeDisplay(0)"));
        const MessageRecord &m = MessageService::history().first();
        QCOMPARE(m.text, QStringLiteral("There is no SQL server to connect to.\r\n\r\nPlease add server by filling in "
                                        "following form or by clicking menu item 'Tools' -> 'Add Server' and "
                                        "specifying info for the server."));
        QCOMPARE(m.icon, MsgIcon::Information);
        for (int s = 0; s < 2; ++s)
            QCOMPARE(window->cmbServer[s]->currentText(), QStringLiteral("(localdb)\\Added"));
    }

    void backEndCheck_data()
    {
        QTest::addColumn<QString>("source");   // "local", "empty" or an ODBC server name
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("manager");
        QTest::addColumn<QStringList>("drivers");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("passes");
        QTest::addColumn<QString>("named");
        const QStringList none;
        const QStringList freeTds = {"SQLite3", "FreeTDS"};
        QTest::newRow("local servers only") << "local" << "local" << false << none << "" << true << "";
        QTest::newRow("empty records") << "empty" << "empty" << false << none << "" << true << "";
        QTest::newRow("ODBC without driver") << "srv" << "local" << true << QStringList{"SQLite3"} << ""
                                             << false << "an ODBC driver for SQL Server";
        QTest::newRow("ODBC target without driver") << "local" << "srv" << true << none << "" << false
                                                    << "an ODBC driver for SQL Server";
        QTest::newRow("ODBC without driver manager") << "srv" << "srv" << false << freeTds << "" << false
                                                     << "unixODBC";
        QTest::newRow("ODBC with a preferred driver") << "srv" << "local" << true << freeTds << "" << true << "";
        QTest::newRow("setting names an installed driver")
            << "srv" << "srv" << true << QStringList{"My SQL Server Driver"} << "my sql server driver" << true << "";
        QTest::newRow("setting names a missing driver")
            << "srv" << "srv" << true << freeTds << "ODBC Driver 18 for SQL Server" << false
            << "\"ODBC Driver 18 for SQL Server\"";
    }
    void backEndCheck()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(bool, manager);
        QFETCH(QStringList, drivers);
        QFETCH(QString, setting);
        QFETCH(bool, passes);
        QFETCH(QString, named);
        auto record = [](const QString &kind) {
            if (kind == "local")
                return localServer(QStringLiteral("(localdb)\\X"));
            if (kind == "empty")
                return ServerInfo();
            return odbcServer(kind);
        };
        SetOdbcProbe([manager, drivers] { return OdbcProbe{manager, drivers}; });
        SaveRegString(HKEY_CURRENT_USER, QString::fromLatin1(kRegKeyServers),
                      QString::fromLatin1(kRegValueOdbcDriver), setting);
        registerServers({localServer(QStringLiteral("(localdb)\\One"))});
        open();
        rec.calls.clear();
        gudtServ = {record(source), record(target)};
        QCOMPARE(window->CheckMDAC(), passes);
        if (passes) {
            QVERIFY(rec.calls.isEmpty());
        } else {
            QCOMPARE(rec.calls, QStringList{"msg:Cannot Continue - ODBC Driver Missing"});
            const MessageRecord &m = MessageService::history().last();
            QCOMPARE(m.icon, MsgIcon::Critical);
            QVERIFY2(m.text.contains(named), qPrintable(m.text));
            QVERIFY(!m.text.contains("http") && !m.text.contains('@'));
        }
    }

    void autoConnectWithoutBackEnd()
    {
        registerServers({odbcServer(QStringLiteral("db.example.invalid"))});
        setSwitch(kRegKeyServers, "AutoConnect", 1);
        window = std::make_unique<frmMain>(rec.handlers());
        rec.window = window.get();
        // One message at load; the panes are not loaded; the window is whole.
        QCOMPARE(rec.calls, QStringList{"msg:Cannot Continue - ODBC Driver Missing"});
        QCOMPARE(window->menuBar()->actions().size(), 6);
        QVERIFY(window->statusBar()->isVisibleTo(window.get()));
        QCOMPARE(window->StatusText(), QStringLiteral("      Connect to the server (F5)"));
        QCOMPARE(window->cmbServer[0]->currentText(), QStringLiteral("db.example.invalid"));
        window->show();
        QVERIFY(QTest::qWaitFor([this] { return window->Activated(); }, 2000));
        rec.calls.clear();
        // Moving the focus around shows no message.
        for (QWidget *w : {static_cast<QWidget *>(window->cmbType), static_cast<QWidget *>(window->cmdHelp),
                           static_cast<QWidget *>(window->txtTXProc[1]), static_cast<QWidget *>(window->cmbServer[0])})
            w->setFocus();
        QCoreApplication::processEvents();
        QVERIFY(rec.calls.isEmpty());
    }

    void autoConnectLoadsThePanes()
    {
        registerServers({localServer(QStringLiteral("(localdb)\\One"))});
        setSwitch(kRegKeyServers, "AutoConnect", 1);
        window = std::make_unique<frmMain>(rec.handlers());
        QCOMPARE(rec.calls, QStringList{"InitializeDisplay(1)"});
    }

    void removeServer_data()
    {
        QTest::addColumn<int>("servers");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none registered") << 0 << "msg:Quorvane busy";
        QTest::newRow("one registered") << 1 << "RemoveServerDialog() busy";
    }
    void removeServer()
    {
        QFETCH(int, servers);
        QFETCH(QString, expected);
        registerServers(servers ? QList<ServerInfo>{localServer(QStringLiteral("(localdb)\\One"))}
                                : QList<ServerInfo>{});
        open();
        rec.calls.clear();
        window->CommandBars_Execute(502);
        QCOMPARE(rec.calls.join(';'), expected);
        if (!servers)
            QCOMPARE(MessageService::history().last().text, QStringLiteral("There are no servers stored in the list."));
    }

    void options_data()
    {
        QTest::addColumn<bool>("saved");
        QTest::addColumn<long>("cursor");
        QTest::addColumn<long>("cache");
        QTest::addColumn<bool>("constraints");
        QTest::addColumn<QString>("expected");
        // Starting from cursor location 3 (client side), cache 5, constraints off.
        QTest::newRow("not saved") << false << 2L << 9L << true << "ShowOptions() busy";
        QTest::newRow("saved, nothing changed") << true << 3L << 5L << false << "ShowOptions() busy";
        QTest::newRow("cursor location") << true << 2L << 5L << false
                                         << "ShowOptions() busy;msg:Quorvane busy;InitializeDisplay(0) busy";
        QTest::newRow("cache size, client side") << true << 3L << 9L << false
                                                 << "ShowOptions() busy;msg:Quorvane busy";
        QTest::newRow("cache size and server side") << true << 2L << 9L << false
                                                    << "ShowOptions() busy;msg:Quorvane busy;InitializeDisplay(0) busy";
        QTest::newRow("constraints") << true << 3L << 5L << true
                                     << "ShowOptions() busy;msg:Quorvane busy;InitializeDisplay(0) busy";
    }
    void options()
    {
        QFETCH(bool, saved);
        QFETCH(long, cursor);
        QFETCH(long, cache);
        QFETCH(bool, constraints);
        QFETCH(QString, expected);
        registerServers({localServer(QStringLiteral("(localdb)\\One"))});
        open();
        glngCursorLocation = 3;
        glngCacheSize = 5;
        gblnAnalyzeConstraints = false;
        rec.calls.clear();
        rec.optionsSaved = saved;
        rec.onOptions = [=] {
            glngCursorLocation = cursor;
            glngCacheSize = cache;
            gblnAnalyzeConstraints = constraints;
        };
        window->CommandBars_Execute(513);
        QCOMPARE(rec.calls.join(';'), expected);
        // The Constraints type is offered exactly when the setting is on.
        QCOMPARE(window->cmbType->findText(QStringLiteral("Constraints")) >= 0, saved && constraints);
        gblnAnalyzeConstraints = false;
        glngCursorLocation = 3;
        glngCacheSize = 5;
    }

    void dataCompareAllRefusal_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("expected");
        QTest::newRow("both empty") << " \r\n" << "" << "msg:Cannot Compare";
        QTest::newRow("only the Target") << "" << "CREATE TABLE t (a int)"
                                         << "CompareAllTables(,,50,0,0);ShowReport(Comparison Report,,,0,60,-1)";
    }
    void dataCompareAllRefusal()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QString, expected);
        registerServers({localServer(QStringLiteral("(localdb)\\One"))});
        open();
        rec.calls.clear();
        window->txtTXProc[0]->setPlainText(source);
        window->txtTXProc[1]->setPlainText(target);
        window->DataCompareAll();
        QCOMPARE(rec.calls.join(';'), expected);
        if (expected.startsWith("msg"))
            QCOMPARE(MessageService::history().last().text, QStringLiteral("Cannot compare - the list of objects is empty."));
    }
};

QTEST_MAIN(TestStartupFlow)
#include "tst_startupflow.moc"
