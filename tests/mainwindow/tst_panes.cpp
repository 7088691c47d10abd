// The main window's panes on local-server instances built from samples/: connecting,
// the server, database and type choices, the object lists with their scripts, the
// server version of a pane's record and the schema filter.

#include "catalog/CatalogFixture.h"
#include "LoopbackListener.h"
#include "TestSupport.h"

#include "catalog/Schemas.h"
#include "catalog/SecretStore.h"
#include "catalogui/frmFilterBySchema.h"
#include "catalog/Servers.h"
#include "core/ListSupport.h"
#include "core/Main.h"
#include "platform/ado/SessionCache.h"
#include "platform/widgets/ReportControl.h"
#include "core/Registry.h"
#include "core/Settings.h"
#include "core/Utilities.h"
#include "structure/frmReport.h"
#include "mainwindow/DataCommands.h"
#include "tabledata/frmCompareStatus.h"
#include "mainwindow/frmMain.h"
#include "platform/widgets/CheckList.h"
#include "platform/widgets/TextView.h"

#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QPushButton>
#include <QToolButton>
#include <QTimer>
#include <QtTest>
#include <memory>

#include <unistd.h>

using localserver::VersionProfile;

namespace {

const QString kDemo = QStringLiteral("(localdb)\\Panes");
const QString kOdd = QStringLiteral("(localdb)\\Odd");
const QString kOld = QStringLiteral("(localdb)\\Old");
const QString kMissing = QStringLiteral("(localdb)\\NoSuchInstance");
const QString kBlankDb = QStringLiteral("  Blank Db  ");

using SilentListener = qvntest::LoopbackListener;

ServerInfo registeredRecord(const QString &name, bool localDb = true)
{
    ServerInfo s;
    s.strName = name;
    s.blnLocalDb = localDb;
    return s;
}

void setSwitch(const char *key, const char *name, long value)
{
    QVERIFY(RegWriteOk(SaveRegDword(HKEY_CURRENT_USER, QString::fromLatin1(key), QString::fromLatin1(name), value)));
}

QString storedValue(long regIndex, const char *name)
{
    return GetRegString(HKEY_CURRENT_USER, ServerRegKey(regIndex), QString::fromLatin1(name), QStringLiteral("<none>"));
}

void setStoredValue(long regIndex, const char *name, const QString &value)
{
    QVERIFY(RegWriteOk(SaveRegString(HKEY_CURRENT_USER, ServerRegKey(regIndex), QString::fromLatin1(name), value)));
}

QStringList column(const CheckList *list, int col = 0)
{
    QStringList out;
    for (int i = 0; i < list->itemCount(); ++i)
        out << list->cellText(i, col);
    return out;
}

int selectedRow(const CheckList *list)
{
    for (int i = 0; i < list->itemCount(); ++i)
        if (list->isItemSelected(i))
            return i;
    return -1;
}

int rowOf(const CheckList *list, const QString &name)
{
    return static_cast<int>(column(list).indexOf(name));
}

} // namespace

class TestPanes : public QObject
{
    Q_OBJECT

    std::unique_ptr<frmMain> window;
    std::unique_ptr<qvntest::ScriptedAnswerer> answers;
    QStringList ended;

    /// A window with the panes' own handlers, shown and past its first activation.
    frmMain *openWindow()
    {
        MainWindowHandlers h;
        h.EndProgram = [this](int status) { ended << QString::number(status); };
        window = std::make_unique<frmMain>(h);
        window->show();
        if (!QTest::qWaitFor([this] { return window->Activated(); }, 2000))
            return nullptr;
        return window.get();
    }

    /// Connected through the Connect button, QvnDemo_v1 selected as the most recently used
    /// database of the demo server (as the demo set-up registers it).
    frmMain *connected()
    {
        useDemoMru();
        if (!openWindow())
            return nullptr;
        window->cmdConnect->click();
        return window.get();
    }

    static void useDemoMru()
    {
        setStoredValue(1, kRegValueMRUDb, QStringLiteral("QvnDemo_v1"));
        LoadServers();
    }

    void selectType(const QString &name)
    {
        window->cmbType->setCurrentIndex(window->cmbType->findText(name));
    }

    void selectRow(CheckList *list, const QString &name)
    {
        const int row = rowOf(list, name);
        QVERIFY2(row >= 0, qPrintable(name + QStringLiteral(" not in ") + column(list).join(QLatin1Char('|'))));
        list->setCurrentItem(list->topLevelItem(row));
    }

    /// Registered server n becomes the pane's through its server choice.
    void chooseServer(long side, const QString &name)
    {
        window->cmbServer[side]->setCurrentIndex(window->cmbServer[side]->findText(name));
    }

    /// Runs `act` on the filter dialog once it is up and activated; the dialog is closed
    /// afterwards in any case, so that nothing waits on it.
    static void whenFilterDialog(const std::function<void(frmFilterBySchema *)> &act)
    {
        QTimer::singleShot(0, [act]() {
            (void)QTest::qWaitFor([]() { return QApplication::activeModalWidget() != nullptr; });
            auto *dlg = qobject_cast<frmFilterBySchema *>(QApplication::activeModalWidget());
            if (!dlg)
                return;
            (void)QTest::qWaitFor([dlg]() { return dlg->Activated(); });
            act(dlg);
            if (dlg->isVisible())
                dlg->done(QDialog::Rejected);
        });
    }

    /// Ticks exactly the named schemas and presses OK.
    static void tickOnly(frmFilterBySchema *dlg, const QStringList &names)
    {
        ReportControl *r = dlg->report();
        for (int row = 1; row < r->rowCount(); ++row) {
            QTreeWidgetItem *item = r->topLevelItem(row);
            item->setCheckState(0, names.contains(item->text(2)) ? Qt::Checked : Qt::Unchecked);
        }
        dlg->findChild<QPushButton *>(QStringLiteral("cmdSave"))->click();
    }

    QStringList messageTexts() const
    {
        QStringList out;
        for (const MessageRecord &r : answers->shown())
            out << r.title + QStringLiteral(": ") + r.text;
        return out;
    }

private slots:
    void initTestCase()
    {
        qvntest::resetTestHome();
        QString error;
        QVERIFY2(catfix::buildInstance(QStringLiteral("Panes"), VersionProfile::Current,
                                       {"samples/QvnDemo_v1.sql", "samples/QvnDemo_v2.sql"}, &error),
                 qPrintable(error));
        QVERIFY2(catfix::buildInstance(QStringLiteral("Odd"), VersionProfile::Current, {}, &error), qPrintable(error));
        const QString oddDbs = QStringLiteral("CREATE DATABASE [%1]\nGO\nUSE [%1]\nGO\nCREATE TABLE t (a int)\nGO\n"
                                              "CREATE DATABASE Broken\nGO\nUSE Broken\nGO\nCREATE TABLE b (a int)\nGO\n"
                                              "CREATE DATABASE Fine\nGO\nUSE Fine\nGO\nCREATE TABLE f (a int)\nGO\n")
                                   .arg(kBlankDb);
        QVERIFY2(catfix::runSql(QStringLiteral("Odd"), QString(), oddDbs, &error), qPrintable(error));
        // A schema whose name holds a comma, beside the two schemas its name seems to list.
        QVERIFY2(catfix::runSql(QStringLiteral("Odd"), QString(),
                                QStringLiteral("CREATE DATABASE Commas\nGO\nUSE Commas\nGO\nCREATE SCHEMA [a,b]\nGO\n"
                                               "CREATE SCHEMA a\nGO\nCREATE SCHEMA b\nGO\n"
                                               "CREATE TABLE [a,b].t (x int)\nGO\nCREATE TABLE a.u (x int)\nGO\n"
                                               "CREATE TABLE b.v (x int)\nGO\n"),
                                &error),
                 qPrintable(error));
        QVERIFY2(catfix::buildInstance(QStringLiteral("Old"), VersionProfile::Sql2000, {}, &error), qPrintable(error));
        QVERIFY2(catfix::runSql(QStringLiteral("Old"), QString(),
                                QStringLiteral("CREATE DATABASE Legacy\nGO\nUSE Legacy\nGO\nCREATE TABLE l (a int)\nGO\n"),
                                &error),
                 qPrintable(error));

        for (const QString &name : {kDemo, kOdd, kOld, kMissing})
            QVERIFY(SaveServer(registeredRecord(name)));
        LoadSettings();
        LoadServers();
        QCOMPARE(GetServerCount(), 4L);
    }

    void init()
    {
        answers = std::make_unique<qvntest::ScriptedAnswerer>();
        ended.clear();
    }

    void cleanup()
    {
        window.reset();
        answers.reset();
        for (long n = 1; n <= 4; ++n) {
            SaveRegString(HKEY_CURRENT_USER, ServerRegKey(n), QString::fromLatin1(kRegValueMRUDb), QString());
            SaveRegString(HKEY_CURRENT_USER, ServerRegKey(n), QString::fromLatin1(kRegValueVersion), QString());
        }
        setSwitch(kRegKeyRoot, "PreserveDbSel", 1);
        setSwitch(kRegKeyRoot, "AutoSelTargetObj", 0);
        setSwitch(kRegKeyServers, "FilterOfflineDbs", 0);
        setSwitch(kRegKeyServers, "AutoConnect", 0);
        LoadSettings();
        LoadServers();
        ClearSchemaFilter(Source);
        ClearSchemaFilter(Target);
        gudtServ = {};
    }

    // ---- table data commands ---------------------------------------------------------------

    void dataCommandsOnTheSelectedTables()
    {
        // Compare Data runs on the two selected tables by their ids (two schemas' Discount
        // tables are told apart); View Data refuses a type other than tables.
        setSwitch(kRegKeyComparisons, "ShowDataCompOpt", 0);
        LoadSettings();
        QVERIFY(connected());
        AttachDataCommands(*window);
        QVERIFY(window->cmdCompData->isEnabled());
        QVERIFY(window->cmdViewData[Source]->isEnabled());
        selectRow(window->pvlSqlObj[Source], QStringLiteral("sales.Discount"));
        selectRow(window->pvlSqlObj[Target], QStringLiteral("sales.Discount"));
        // Unattended, so that whichever result it gets closes by itself.
        MessageService::setUnattended(true);
        window->cmdCompData->click();
        MessageService::setUnattended(false);
        QCOMPARE(frmCompareStatus::lastStatusHistory().value(0), QStringLiteral("Counting records in first table..."));
        // Database Info builds the report of the pane's database and shows it.
        QString reportShown;
        long reportKind = 0;
        auto *closer = new QTimer(window.get());
        closer->setInterval(20);
        QObject::connect(closer, &QTimer::timeout, window.get(), [&reportShown, &reportKind, closer] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *r = qobject_cast<frmReport *>(w); r && r->isVisible()) {
                    closer->stop();
                    reportShown = r->windowTitle() + QLatin1Char('|') + r->txtReport->toPlainText().left(200);
                    reportKind = r->Params().Kind;
                    r->reject();
                    return;
                }
        });
        closer->start();
        window->cmdDbInfo[Source]->click();
        closer->stop();
        QVERIFY2(reportShown.startsWith(QStringLiteral("Database Information|")), qPrintable(reportShown));
        QVERIFY2(reportShown.contains(QStringLiteral("QvnDemo_v1")), qPrintable(reportShown));
        QCOMPARE(reportKind, long(rkDatabaseInfo));   // its Save Comparison stores nothing
        selectType(QStringLiteral("Procedures"));
        const qsizetype before = answers->shown().size();
        window->cmdViewData[Source]->click();
        QCOMPARE(answers->shown().size(), before + 1);
        setSwitch(kRegKeyComparisons, "ShowDataCompOpt", 1);
        LoadSettings();
    }

    // ---- connect ------------------------------------------------------------------------

    void connect_data()
    {
        QTest::addColumn<QString>("mruDb");
        QTest::addColumn<int>("preserve");
        QTest::addColumn<QString>("listedDb");     // the database whose objects are listed
        QTest::addColumn<bool>("rowSelected");     // that database's row is selected
        // The server lists master, model and msdb before the demo databases.
        QTest::newRow("no MRU database") << QString() << 1 << "master" << true;
        QTest::newRow("MRU database reselected") << "QvnDemo_v2" << 1 << "QvnDemo_v2" << true;
        QTest::newRow("MRU database missing") << "Gone" << 1 << "master" << false;
        QTest::newRow("PreserveDbSel 0") << "QvnDemo_v2" << 0 << "master" << true;
    }
    void connect()
    {
        QFETCH(QString, mruDb);
        QFETCH(int, preserve);
        QFETCH(QString, listedDb);
        QFETCH(bool, rowSelected);
        setStoredValue(1, kRegValueMRUDb, mruDb);
        setSwitch(kRegKeyRoot, "PreserveDbSel", preserve);
        LoadServers();
        QVERIFY(openWindow());
        window->cmdConnect->click();
        QCOMPARE(window->ConnectState(), 3L);
        QVERIFY2(answers->shown().isEmpty(), qPrintable(messageTexts().join('\n')));
        for (int s = 0; s < 2; ++s) {
            CheckList *dbList = window->pvlDb[s];
            QCOMPARE(column(dbList), (QStringList{"master", "model", "msdb", "QvnDemo_v1", "QvnDemo_v2", "tempdb"}));
            QCOMPARE(window->SelectedDbName(SideOf(s)), listedDb);
            QCOMPARE(selectedRow(dbList), rowSelected ? rowOf(dbList, listedDb) : -1);
            const QStringList objects = column(window->pvlSqlObj[s]);
            const QString script = window->txtTXProc[s]->toPlainText();
            if (listedDb == QLatin1String("master")) {
                QCOMPARE(objects, QStringList());
                QCOMPARE(script, QStringLiteral("<<Nothing to show>>"));
            } else {
                // Tables first, the first one shown: QvnDemo_v2 alone has sales.Review.
                QVERIFY(objects.contains("Book"));
                QCOMPARE(objects.contains("Review"), listedDb == QLatin1String("QvnDemo_v2"));
                QCOMPARE(selectedRow(window->pvlSqlObj[s]), 0);
                QVERIFY2(script.contains("[AuthorId]"), qPrintable(script));
            }
        }
        // The MRU database is only written by a choice of the user's.
        QCOMPARE(gudtServ[Source].strMRUDb, mruDb);
        QCOMPARE(storedValue(1, kRegValueMRUDb), mruDb);
    }

    void autoConnectLoadsAtStart()
    {
        useDemoMru();
        setSwitch(kRegKeyServers, "AutoConnect", 1);
        QVERIFY(openWindow());
        QCOMPARE(window->ConnectState(), 3L);
        QCOMPARE(window->SelectedDbName(Target), QStringLiteral("QvnDemo_v1"));
        QVERIFY(column(window->pvlSqlObj[Source]).contains("Book"));
    }

    void connectCommand()
    {
        useDemoMru();
        QVERIFY(openWindow());
        QVERIFY(window->CommandAction(101)->isEnabled());
        QVERIFY(window->CommandAction(102)->isEnabled());
        QVERIFY(window->CommandAction(103)->isEnabled());
        window->CommandBars_Execute(101);
        QCOMPARE(window->ConnectState(), 3L);
        QVERIFY(!window->mblnBusy);
        QVERIFY(column(window->pvlSqlObj[Target]).contains("Book"));
    }

    // ---- object type --------------------------------------------------------------------

    void typeChangeReloadsBothLists()
    {
        QVERIFY(connected());
        selectType("Procedures");
        for (int s = 0; s < 2; ++s) {
            QVERIFY(column(window->pvlSqlObj[s]).contains("usp_RepriceBook"));
            QCOMPARE(window->pvlSqlObj[s]->toolTip(), QStringLiteral("List of all procedures"));
            QVERIFY(window->txtTXProc[s]->toPlainText().contains("CREATE PROCEDURE"));
        }
        QCOMPARE(window->cmdCompare->toolTip(), QStringLiteral("Compare selected procedures (F7)"));
    }

    void typeChangeWhileBusyDoesNothing()
    {
        QVERIFY(connected());
        const QStringList before = column(window->pvlSqlObj[Source]);
        window->mblnBusy = true;
        selectType("Views");
        window->mblnBusy = false;
        QCOMPARE(column(window->pvlSqlObj[Source]), before);
        QCOMPARE(window->cmdCompare->toolTip(), QStringLiteral("Compare selected tables (F7)"));
    }

    void typeChangeWithoutDatabasesReconnects()
    {
        useDemoMru();
        QVERIFY(openWindow());
        QCOMPARE(window->pvlDb[Source]->itemCount(), 0);
        selectType("Views");
        QCOMPARE(window->ConnectState(), 3L);
        QCOMPARE(window->cmdCompare->toolTip(), QStringLiteral("Compare selected views (F7)"));
        // Reconnecting does not reselect the most recently used database.
        for (int s = 0; s < 2; ++s) {
            QVERIFY(column(window->pvlDb[s]).contains("QvnDemo_v1"));
            QCOMPARE(window->SelectedDbName(SideOf(s)), QStringLiteral("master"));
        }
        selectRow(window->pvlDb[Target], "QvnDemo_v1");
        QVERIFY(column(window->pvlSqlObj[Target]).contains("vBookList"));
    }

    // ---- script pane --------------------------------------------------------------------

    void selectedObjectShowsItsScript_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("inScript");
        QTest::newRow("procedure") << "Procedures" << "usp_RepriceBook" << "" << "usp_RepriceBook"
                                   << "usp_RepriceBook";
        QTest::newRow("dbo table of a repeated name") << "Tables" << "dbo.Discount" << "dbo" << "Discount"
                                                      << "PublisherId";
        QTest::newRow("sales table of a repeated name") << "Tables" << "sales.Discount" << "sales" << "Discount"
                                                        << "PK_SalesDiscount";
    }
    void selectedObjectShowsItsScript()
    {
        QFETCH(QString, type);
        QFETCH(QString, row);
        QFETCH(QString, schema);
        QFETCH(QString, name);
        QFETCH(QString, inScript);
        QVERIFY(connected());
        selectType(type);
        selectRow(window->pvlSqlObj[Target], row);
        const QString script = window->txtTXProc[Target]->toPlainText();
        QVERIFY2(script.contains(inScript), qPrintable(script));
        if (name == QLatin1String("Discount"))
            QVERIFY(!script.contains(schema == QLatin1String("dbo") ? "PK_SalesDiscount" : "PublisherId"));

        // The selection names its object by its parts, not by its display text.
        QString server, db, objectName;
        ObjectRef object;
        window->GetNamesOfSelServerDbAndObject(Target, server, db, objectName, object);
        QCOMPARE(server, kDemo);
        QCOMPARE(db, QStringLiteral("QvnDemo_v1"));
        QCOMPARE(objectName, row);
        QCOMPARE(object.schema, schema);
        QCOMPARE(object.name, name);
        ServerInfo demo = catfix::localServer(QStringLiteral("Panes"), VersionProfile::Current);
        QCOMPARE(object.id, catfix::objectId(demo, db, schema.isEmpty() ? QStringLiteral("dbo") : schema, name));
        window->GetNamesOfSelServerDbAndObject(2, server, db, objectName, object);
        QVERIFY(server.isEmpty() && db.isEmpty() && objectName.isEmpty() && object.isEmpty());
    }

    void refillingListShowsNothingNew()
    {
        QVERIFY(connected());
        CheckList *list = window->pvlSqlObj[Source];
        const QString before = window->txtTXProc[Source]->toPlainText();
        list->setProperty("Tag", QStringLiteral("OFF"));
        selectRow(list, "Publisher");
        list->setProperty("Tag", QString());
        QCOMPARE(window->txtTXProc[Source]->toPlainText(), before);
    }

    void idBox()
    {
        QVERIFY(connected());
        CheckList *list = window->pvlSqlObj[Source];
        selectRow(list, "Publisher");
        const int row = list->listIndex();
        QTest::keyClick(list, Qt::Key_I, Qt::ShiftModifier | Qt::ControlModifier);
        QVERIFY(answers->shown().isEmpty());
        QTest::keyClick(list, Qt::Key_I, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(answers->shown().size(), 1);
        const long id = list->cellText(row, 2).toLong();
        QCOMPARE(answers->shown().first().text, QStringLiteral("Id: %1, Name: Publisher, Ref. Date: %2")
                                                    .arg(QLocale(QLocale::English).toString(qlonglong(id)),
                                                         list->cellText(row, 1)));
    }

    // ---- server and database choices ------------------------------------------------------

    void failedServerSwitchLeavesNothing()
    {
        QVERIFY(connected());
        const QStringList target = column(window->pvlSqlObj[Target]);
        chooseServer(Source, kMissing);
        QVERIFY(!answers->shown().isEmpty());   // the data layer says why
        QCOMPARE(window->pvlDb[Source]->itemCount(), 0);
        QCOMPARE(window->pvlSqlObj[Source]->itemCount(), 0);
        QVERIFY(window->txtTXProc[Source]->toPlainText().isEmpty());
        QCOMPARE(gudtServ[Source].strName, kMissing);
        QCOMPARE(column(window->pvlSqlObj[Target]), target);
    }

    // A person who declines the password prompt of a SQL Server login leaves the pane
    // unconnected: no login is tried with an empty password, now or when connecting again.
    void declinedPasswordPromptTriesNoLogin()
    {
        ServerInfo locked = registeredRecord(QStringLiteral("(localdb)\\Locked"));
        locked.blnSQLAuth = true;
        locked.strLoginName = QStringLiteral("sa");
        locked.strPassword = QStringLiteral("pw");
        QVERIFY(SaveServer(locked));
        SecretStore::current().remove(ServerPasswordKey(locked.strName, locked.strLoginName));
        ClearSessionPasswords();
        int asked = 0;
        SetServerPasswordPrompt([&asked](const ServerInfo &, QString *) {
            ++asked;
            return false;
        });
        const auto restore = qScopeGuard([&locked] {
            SetServerPasswordPrompt({});
            RemoveServer(locked.strName);
            ClearSessionPasswords();
        });
        QVERIFY(connected());
        const QStringList target = column(window->pvlDb[Target]);
        const quint64 opened = ado::SessionCache::sessionsOpened();
        chooseServer(Source, locked.strName);
        QCOMPARE(asked, 1);
        QCOMPARE(ado::SessionCache::sessionsOpened(), opened);
        QCOMPARE(gudtServ[Source].strName, locked.strName);
        QCOMPARE(window->pvlDb[Source]->itemCount(), 0);
        QVERIFY2(answers->shown().isEmpty(), qPrintable(messageTexts().join('\n')));

        // Connecting asks once more; declined again, the pane stays as it is and says nothing.
        window->cmdConnect->click();
        QCOMPARE(asked, 2);
        QCOMPARE(window->pvlDb[Source]->itemCount(), 0);
        QCOMPARE(column(window->pvlDb[Target]), target);
        QVERIFY2(answers->shown().isEmpty(), qPrintable(messageTexts().join('\n')));
    }

    // A server that takes the connection and never answers: the pane tries it once, the
    // message gives the time it waited (the login timeout), and the window goes on serving
    // its queued work (painting among it) while it waits.
    void silentServerIsTriedOnceWhileTheWindowServesItsEvents()
    {
        const QString freeTds = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so");
        if (!QFile::exists(freeTds))
            QVN_SKIP_UNLESS_CI("FreeTDS's ODBC driver (tdsodbc) is not installed");
        SilentListener listener;
        QVERIFY(listener.port() > 0);
        QVERIFY(RegWriteOk(SaveRegString(HKEY_CURRENT_USER, QString::fromLatin1(kRegKeyServers),
                                         QStringLiteral("OdbcDriver"), freeTds)));
        setSwitch(kRegKeyServers, "LoginTimeout", 2);
        const auto restore = qScopeGuard([] {
            SaveRegDword(HKEY_CURRENT_USER, QString::fromLatin1(kRegKeyServers), QStringLiteral("LoginTimeout"), 15);
        });
        ServerInfo silent = registeredRecord(listener.serverName(), false);
        silent.blnSQLAuth = true;
        silent.strLoginName = QStringLiteral("sa");
        silent.strPassword = QStringLiteral("not-a-secret");
        QVERIFY(openWindow());
        gblnNoErrorMessages = false;
        // Served while the connect waits: before its failure is told.
        bool served = false;
        bool servedWhileWaiting = false;
        QTimer::singleShot(200, [&] {
            served = true;
            servedWhileWaiting = answers->shown().isEmpty();
        });
        QVERIFY(!window->LoadServer(silent, window->pvlDb[Source], window->pvlSqlObj[Source], window->txtTXProc[Source],
                                    window->cmbOwners[Source], true, Source));
        QVERIFY(served);
        QVERIFY2(servedWhileWaiting, "the queued event waited for the connect to fail");
        QCOMPARE(listener.takeConnections(), 1);
        const QStringList shown = messageTexts();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().contains(QLatin1String("did not answer within 2 seconds")), qPrintable(shown.first()));
        QVERIFY(!shown.first().contains(silent.strPassword));
    }

    void serverSwitchLoadsThePane()
    {
        QVERIFY(connected());
        chooseServer(Target, kOdd);
        QVERIFY(column(window->pvlDb[Target]).contains(kBlankDb));
        QVERIFY(!column(window->pvlDb[Target]).contains("QvnDemo_v1"));
        QVERIFY(column(window->pvlDb[Source]).contains("QvnDemo_v1"));
        QCOMPARE(gudtServ[Target].lngRegIndex, 2L);
    }

    void databaseChoice_data()
    {
        QTest::addColumn<bool>("registered");
        QTest::newRow("registered server") << true;
        QTest::newRow("server not in the list") << false;
    }
    void databaseChoice()
    {
        QFETCH(bool, registered);
        QVERIFY(openWindow());
        if (!registered)
            gudtServ[Source].lngRegIndex = 0;
        window->cmdConnect->click();
        selectRow(window->pvlDb[Source], "QvnDemo_v2");
        QVERIFY(column(window->pvlSqlObj[Source]).contains("Review"));
        QCOMPARE(gudtServ[Source].strMRUDb == QLatin1String("QvnDemo_v2"), registered);
        QCOMPARE(gudtServers[1].strMRUDb == QLatin1String("QvnDemo_v2"), registered);
        QCOMPARE(storedValue(1, kRegValueMRUDb) == QLatin1String("QvnDemo_v2"), registered);
        QCOMPARE(storedValue(0, kRegValueMRUDb), QStringLiteral("<none>"));
    }

    void databaseNamedWithBlanks()
    {
        QVERIFY(connected());
        chooseServer(Source, kOdd);
        selectRow(window->pvlDb[Source], "Fine");
        selectRow(window->pvlDb[Source], kBlankDb);
        QCOMPARE(column(window->pvlSqlObj[Source]), QStringList{"t"});
        QVERIFY(window->txtTXProc[Source]->toPlainText().contains("[a]"));
        QCOMPARE(storedValue(2, kRegValueMRUDb), kBlankDb);
    }

    // ---- auto-select in the Target ----------------------------------------------------------

    void autoSelectInTarget_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("sourceRow");
        QTest::addColumn<QString>("targetRow");
        QTest::newRow("name present") << true << "fn_FullName" << "fn_FullName";
        QTest::newRow("name missing") << true << "fn_PriceWithTax" << "fn_BooksByPublisher";
        QTest::newRow("switched off") << false << "fn_FullName" << "fn_BooksByPublisher";
    }
    void autoSelectInTarget()
    {
        QFETCH(bool, on);
        QFETCH(QString, sourceRow);
        QFETCH(QString, targetRow);
        setSwitch(kRegKeyRoot, "AutoSelTargetObj", on ? 1 : 0);
        LoadSettings();
        QVERIFY(connected());
        selectRow(window->pvlDb[Source], "QvnDemo_v2");
        selectType("Functions");
        selectRow(window->pvlSqlObj[Target], "fn_BooksByPublisher");
        selectRow(window->pvlSqlObj[Source], sourceRow);
        QCOMPARE(window->pvlSqlObj[Target]->cellText(selectedRow(window->pvlSqlObj[Target]), 0), targetRow);
        QVERIFY(window->txtTXProc[Target]->toPlainText().contains(targetRow));
    }

    // ---- offline databases --------------------------------------------------------------------

    void filterOfflineDbs_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("noErrorMessages");
        QTest::newRow("on") << true << false;
        QTest::newRow("on, messages already silenced") << true << true;
        QTest::newRow("off") << false << false;
    }
    void filterOfflineDbs()
    {
        QFETCH(bool, on);
        QFETCH(bool, noErrorMessages);
        // The database file of Broken is overwritten with rubbish.
        const QString folder = localserver::Instances::folder(QStringLiteral("Odd"));
        QStringList damaged;
        for (QDirIterator it(folder, QDir::Files); it.hasNext();) {
            const QString path = it.next();
            if (QFileInfo(path).completeBaseName().compare(QLatin1String("Broken"), Qt::CaseInsensitive) == 0)
                damaged << path;
        }
        QCOMPARE(damaged.size(), 1);
        {
            QFile f(damaged.first());
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray(8192, 'x'));
        }
        setSwitch(kRegKeyServers, "FilterOfflineDbs", on ? 1 : 0);
        LoadSettings();
        QVERIFY(openWindow());
        gblnNoErrorMessages = noErrorMessages;
        chooseServer(Source, kOdd);
        QCOMPARE(gblnNoErrorMessages, noErrorMessages);
        gblnNoErrorMessages = false;
        QCOMPARE(column(window->pvlDb[Source]).contains("Broken"), !on);
        QVERIFY(column(window->pvlDb[Source]).contains("Fine"));
        if (on)
            QVERIFY2(answers->shown().isEmpty(), qPrintable(messageTexts().join('\n')));
    }

    // ---- server version -----------------------------------------------------------------------

    void serverVersion_data()
    {
        QTest::addColumn<QString>("server");        // "silent": the listener that never answers
        QTest::addColumn<long>("regIndex");
        QTest::addColumn<QString>("inRecord");
        QTest::addColumn<QString>("stored");        // under the record's key (Server0 for index 0)
        QTest::addColumn<QString>("expected");      // "server": what the local server reports
        QTest::addColumn<QString>("storedAfter");
        QTest::newRow("in the record") << kDemo << 1L << "9.00.3042.00" << "8.00.2039" << "9.00.3042.00"
                                       << "8.00.2039";
        QTest::newRow("stored") << kDemo << 1L << "" << "8.00.2039" << "8.00.2039" << "8.00.2039";
        QTest::newRow("none: asks the server, stores") << kDemo << 1L << "" << "" << "server" << "server";
        QTest::newRow("not registered: asks, stores nothing") << kDemo << 0L << "" << "" << "server" << "<none>";
        QTest::newRow("not registered: the shared key is not read") << kDemo << 0L << "" << "8.00.2039" << "server"
                                                                    << "8.00.2039";
        QTest::newRow("silent server, registered") << "silent" << 1L << "" << "" << "" << "";
        QTest::newRow("silent server, not registered") << "silent" << 0L << "" << "" << "" << "<none>";
    }
    void serverVersion()
    {
        QFETCH(QString, server);
        QFETCH(long, regIndex);
        QFETCH(QString, inRecord);
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        QFETCH(QString, storedAfter);
        SilentListener listener;
        ServerInfo record = registeredRecord(server);
        if (server == QLatin1String("silent")) {
            const QString freeTds = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so");
            if (!QFile::exists(freeTds))
                QVN_SKIP_UNLESS_CI("FreeTDS's ODBC driver (tdsodbc) is not installed");
            QVERIFY(listener.port() > 0);
            QVERIFY(RegWriteOk(SaveRegString(HKEY_CURRENT_USER, QString::fromLatin1(kRegKeyServers),
                                             QStringLiteral("OdbcDriver"), freeTds)));
            setSwitch(kRegKeyServers, "LoginTimeout", 1);
            record = registeredRecord(listener.serverName(), false);
            record.blnSQLAuth = true;
            record.strLoginName = QStringLiteral("sa");
            record.strPassword = QStringLiteral("not-a-secret");
        }
        record.lngRegIndex = regIndex;
        record.strVersion = inRecord;
        record.lngNumVersion = GetMajorVersion(inRecord);
        DeleteRegKey(HKEY_CURRENT_USER, ServerRegKey(0));
        if (regIndex == 0 && !stored.isEmpty())
            setStoredValue(0, kRegValueVersion, stored);
        if (regIndex == 1)
            setStoredValue(1, kRegValueVersion, stored);
        QVERIFY(openWindow());
        gblnNoErrorMessages = false;
        window->CheckSQLServerVersion(record);
        const QString local = catfix::localServer(QStringLiteral("Panes"), VersionProfile::Current).strVersion;
        const QString want = expected == QLatin1String("server") ? local : expected;
        if (expected == QLatin1String("server"))
            QVERIFY(!record.strVersion.isEmpty());
        else
            QCOMPARE(record.strVersion, want);
        QCOMPARE(record.lngNumVersion, record.strVersion.isEmpty() ? 0L : GetMajorVersion(record.strVersion));
        const QString after = storedValue(regIndex, kRegValueVersion);
        if (storedAfter == QLatin1String("server"))
            QCOMPARE(after, record.strVersion);
        else
            QCOMPARE(after, storedAfter);
        QVERIFY(!window->mblnBusy);
        DeleteRegKey(HKEY_CURRENT_USER, ServerRegKey(0));
        SaveRegDword(HKEY_CURRENT_USER, QString::fromLatin1(kRegKeyServers), QStringLiteral("LoginTimeout"), 15);
    }

    // ---- schema filter --------------------------------------------------------------------------

    void filteredListAndCaption()
    {
        QVERIFY(connected());
        selectRow(window->pvlSqlObj[Source], "sales.Discount");
        SetSchemaFilter(Source, true, {"sales"});
        window->RefreshDisplayForPanel(Source);
        window->Filtering_UpdateDisplay(ftSchema);
        const QStringList listed = column(window->pvlSqlObj[Source]);
        QVERIFY2(listed.contains("Customer") && !listed.contains("Book"), qPrintable(listed.join('|')));
        // Only the sales table of the repeated name is listed, and it stays selected.
        QString server, db, name;
        ObjectRef object;
        window->GetNamesOfSelServerDbAndObject(Source, server, db, name, object);
        QCOMPARE(object.name, QStringLiteral("Discount"));
        QVERIFY(window->txtTXProc[Source]->toPlainText().contains("PK_SalesDiscount"));
        QVERIFY(window->srtFiltering[Source]->isVisible());
        QVERIFY(!window->srtFiltering[Target]->isVisible());
        QCOMPARE(window->srtFiltering[Source]->toolTip(),
                 QStringLiteral("Click to remove Schema filter (applied filter: sales)"));
        QVERIFY(column(window->pvlSqlObj[Target]).contains("Book"));

        // A click on the caption removes the filter and keeps the selection.
        window->srtFiltering[Source]->click();
        QVERIFY(!gblnSchemaFilterSource);
        QVERIFY(!window->srtFiltering[Source]->isVisible());
        QVERIFY(column(window->pvlSqlObj[Source]).contains("Book"));
        window->GetNamesOfSelServerDbAndObject(Source, server, db, name, object);
        QCOMPARE(object.schema, QStringLiteral("sales"));
        QCOMPARE(object.name, QStringLiteral("Discount"));
    }

    void schemaFilterRoundTrip()
    {
        QVERIFY(connected());
        selectRow(window->pvlSqlObj[Source], "Order");
        QVERIFY(window->cmdFilterBySchema[Source]->isEnabled());
        bool busyWhileOpen = false;
        whenFilterDialog([this, &busyWhileOpen](frmFilterBySchema *dlg) {
            busyWhileOpen = window->mblnBusy;
            tickOnly(dlg, {"sales"});
        });
        window->cmdFilterBySchema[Source]->click();
        QVERIFY(busyWhileOpen);
        QVERIFY(!window->mblnBusy);
        QVERIFY(gblnSchemaFilterSource);
        QCOMPARE(gstrSchemaFilterSource, QStringLiteral("sales"));
        // Only the sales objects, the sales table of the repeated name among them; the
        // selection is kept.
        QCOMPARE(column(window->pvlSqlObj[Source]), (QStringList{"Customer", "Discount", "Order", "OrderLine"}));
        QCOMPARE(GetSelectedListText(window->pvlSqlObj[Source]), QStringLiteral("Order"));
        selectRow(window->pvlSqlObj[Source], "Discount");
        QVERIFY(window->txtTXProc[Source]->toPlainText().contains("PK_SalesDiscount"));
        QVERIFY(window->srtFiltering[Source]->isVisible());
        QCOMPARE(window->srtFiltering[Source]->toolTip(),
                 QStringLiteral("Click to remove Schema filter (applied filter: sales)"));
        QVERIFY(column(window->pvlSqlObj[Target]).contains("Book"));

        // Saved unchanged: the list is not reloaded (its items are the same ones).
        QTreeWidgetItem *first = window->pvlSqlObj[Source]->topLevelItem(0);
        whenFilterDialog([](frmFilterBySchema *dlg) {
            dlg->findChild<QPushButton *>(QStringLiteral("cmdSave"))->click();
        });
        window->cmdFilterBySchema[Source]->click();
        QCOMPARE(window->pvlSqlObj[Source]->topLevelItem(0), first);
        QCOMPARE(gstrSchemaFilterSource, QStringLiteral("sales"));

        // Cancelled: nothing changes either.
        whenFilterDialog([](frmFilterBySchema *dlg) { dlg->findChild<QPushButton *>("cmdCancel")->click(); });
        window->cmdFilterBySchema[Source]->click();
        QCOMPARE(window->pvlSqlObj[Source]->topLevelItem(0), first);

        // Every schema ticked turns the filter off.
        whenFilterDialog([](frmFilterBySchema *dlg) { tickOnly(dlg, {"dbo", "sales"}); });
        window->cmdFilterBySchema[Source]->click();
        QVERIFY(!gblnSchemaFilterSource);
        QVERIFY(column(window->pvlSqlObj[Source]).contains("Book"));
        QVERIFY(!window->srtFiltering[Source]->isVisible());
        QVERIFY(answers->shown().isEmpty());
    }

    void schemaNamedWithComma()
    {
        QVERIFY(connected());
        chooseServer(Source, kOdd);
        selectRow(window->pvlDb[Source], "Commas");
        QCOMPARE(column(window->pvlSqlObj[Source]), (QStringList{"t", "u", "v"}));
        whenFilterDialog([](frmFilterBySchema *dlg) { tickOnly(dlg, {"a,b"}); });
        window->cmdFilterBySchema[Source]->click();
        QCOMPARE(gstrSchemaFilterSource, QStringLiteral("a,b"));
        QCOMPARE(SchemaFilterNames(Source), QStringList{"a,b"});
        QCOMPARE(column(window->pvlSqlObj[Source]), QStringList{"t"});
        QCOMPARE(window->srtFiltering[Source]->toolTip(),
                 QStringLiteral("Click to remove Schema filter (applied filter: a,b)"));
    }

    void schemasThatCannotBeRead()
    {
        QString error;
        QVERIFY2(catfix::runSql(QStringLiteral("Odd"), QString(),
                                QStringLiteral("CREATE DATABASE Doomed\nGO\nUSE Doomed\nGO\nCREATE TABLE d (a int)\nGO\n"),
                                &error),
                 qPrintable(error));
        QVERIFY(connected());
        chooseServer(Source, kOdd);
        selectRow(window->pvlDb[Source], "Doomed");
        QVERIFY2(catfix::runSql(QStringLiteral("Odd"), QString(), QStringLiteral("DROP DATABASE Doomed"), &error),
                 qPrintable(error));
        ado::SessionCache::instance().clear();   // no open session keeps the dropped file
        MessageService::clearHistory();
        bool dialogShown = false;
        whenFilterDialog([&dialogShown](frmFilterBySchema *) { dialogShown = true; });
        window->cmdFilterBySchema[Source]->click();
        QVERIFY(!dialogShown);
        // The data layer's report, and no word about schemas that are not there.
        QVERIFY(!answers->shown().isEmpty());
        for (const MessageRecord &r : answers->shown())
            QVERIFY(!r.text.contains("There are no schemas"));
        QVERIFY(!gblnSchemaFilterSource);
        QVERIFY(!window->mblnBusy);
    }

    void choicesClearTheFilterAndItsCaption_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::newRow("database") << "database";
        QTest::newRow("server") << "server";
    }
    void choicesClearTheFilterAndItsCaption()
    {
        QFETCH(QString, choice);
        QVERIFY(connected());
        SetSchemaFilter(Target, true, {"sales"});
        window->RefreshDisplayForPanel(Target);
        window->Filtering_UpdateDisplay(ftSchema);
        QVERIFY(window->srtFiltering[Target]->isVisible());
        if (choice == QLatin1String("database"))
            selectRow(window->pvlDb[Target], "QvnDemo_v2");
        else
            chooseServer(Target, kOdd);
        QVERIFY(!gblnSchemaFilterTarget);
        QVERIFY(gstrSchemaFilterTarget.isEmpty());
        QVERIFY(!window->srtFiltering[Target]->isVisible());
        QCOMPARE(window->srtFiltering[Target]->toolTip(), QStringLiteral("Click to remove Schema filter"));
    }

    void targetTooltipHasNoBlank()
    {
        QVERIFY(openWindow());
        SetSchemaFilter(Target, true, {"dbo"});
        window->Filtering_UpdateDisplay(ftSchema);
        QCOMPARE(window->srtFiltering[Target]->toolTip(), QStringLiteral("Click to remove Schema filter(applied filter: dbo)"));
        window->Filtering_UpdateDisplay(ftOwner);
        QCOMPARE(window->srtFiltering[Target]->toolTip(), QStringLiteral("Click to remove Owner filter(applied filter: dbo)"));
        QCOMPARE(window->srtFiltering[Source]->toolTip(), QStringLiteral("Click to remove Owner filter"));
    }

    void filterRefusals_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("emptyDbs");
        QTest::addColumn<bool>("emptyObjects");
        QTest::addColumn<QString>("message");
        QTest::newRow("no databases") << kDemo << true << true
                                      << "Cannot filter by schema - the list of databases is empty.";
        QTest::newRow("no objects") << kDemo << false << true
                                    << "Cannot filter by schema - the list of tables is empty.";
        QTest::newRow("SQL Server 2000") << kOld << false << false
                                         << "Cannot filter by schema - schemas were introduced in SQL Server 2005.";
        QTest::newRow("allowed") << kDemo << false << false << "";
    }
    void filterRefusals()
    {
        QFETCH(QString, server);
        QFETCH(bool, emptyDbs);
        QFETCH(bool, emptyObjects);
        QFETCH(QString, message);
        QVERIFY(connected());
        chooseServer(Source, server);
        if (emptyDbs)
            window->pvlDb[Source]->clear();
        if (emptyObjects)
            window->pvlSqlObj[Source]->clear();
        MessageService::clearHistory();
        QString db;
        ObjectType type = ObjectTypeOf(-1);
        QCOMPARE(window->CanFilter(db, type, Source, 2, ftSchema), message.isEmpty());
        if (message.isEmpty()) {
            QVERIFY(answers->shown().isEmpty());
            QCOMPARE(type, 50L);
            return;
        }
        QCOMPARE(answers->shown().size(), 1);
        QCOMPARE(answers->shown().first().text, message);
        QCOMPARE(answers->shown().first().title, QStringLiteral("Cannot Filter"));
    }

    // ---- checks of the active type and the status hints --------------------------------------------

    void activeTypeChecks_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("tables");
        QTest::addColumn<bool>("programmable");
        QTest::newRow("Tables") << "Tables" << true << false;
        QTest::newRow("Procedures") << "Procedures" << false << true;
        QTest::newRow("Functions") << "Functions" << false << true;
        QTest::newRow("Views") << "Views" << false << true;
        QTest::newRow("Triggers") << "Triggers" << false << false;
    }
    void activeTypeChecks()
    {
        QFETCH(QString, type);
        QFETCH(bool, tables);
        QFETCH(bool, programmable);
        QVERIFY(openWindow());
        window->mblnBusy = true;   // only the combo moves
        selectType(type);
        window->mblnBusy = false;
        QCOMPARE(window->CheckTablesActive(), tables);
        QCOMPARE(window->CheckProgrammableObjectsActive(), programmable);
        QStringList expected;
        if (!tables)
            expected << "This functionality is enabled only when Tables are selected as active objects.\r\n\r\n"
                        "To set Tables as active objects set focus to Objects Type combo box (using mouse or by "
                        "pressing key F6) and select first item from the list.";
        if (!programmable)
            expected << "This functionality is enabled only when procedures, functions or views are selected as "
                        "active objects.\r\n\r\nTo set active objects, set focus to Objects Type combo box (using "
                        "mouse or by pressing key F6) and select the desired item from the list.";
        QStringList shown;
        for (const MessageRecord &r : answers->shown())
            shown << r.text;
        QCOMPARE(shown, expected);
    }

    void objectTypeCodeFromIndex()
    {
        const QList<long> codes = {50, 10, 20, 30, 40, 60, 70};
        for (int i = 0; i < codes.size(); ++i)
            QCOMPARE(frmMain::ObjectTypeCodeFromIndex(i), codes[i]);
        QCOMPARE(frmMain::ObjectTypeCodeFromIndex(-1), 0L);
        QCOMPARE(frmMain::ObjectTypeCodeFromIndex(7), 0L);
    }

    void focusHints()
    {
        QVERIFY(openWindow());
        QApplication::setActiveWindow(window.get());
        window->cmbServer[Target]->setFocus();
        QTRY_COMPARE(window->StatusText(), QStringLiteral("   Select server"));
        window->cmbType->setFocus();
        QTRY_COMPARE(window->StatusText(), QStringLiteral("   Select object type (F6)"));
        window->txtTXProc[Source]->setFocus();
        QTRY_COMPARE(window->StatusText(), QStringLiteral("   "));
    }
};

QTEST_MAIN(TestPanes)
#include "tst_panes.moc"
