// The main window's menus, keys, command gate and dispatcher, status bar and layout.

#include "LayoutChecks.h"
#include "MainWindowFakes.h"
#include "TestSupport.h"

#include "catalog/Servers.h"
#include "core/ErrorReport.h"
#include "core/HelpSupport.h"
#include "core/frmHelp.h"
#include "core/Main.h"
#include "core/Settings.h"
#include "core/Utilities.h"
#include "platform/widgets/CheckList.h"
#include "platform/widgets/TextView.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QtTest>
#include <memory>

namespace {

// The seven object-type captions in menu order; entry i belongs to ids 205+i, 221+i, 231+i and
// 241+i, so index 1 gives 206 "Compare All &Procedures" and 242 "Compare Selected &Procedures -
// Details".
const QStringList kTypes = {"&Tables", "&Procedures", "&Functions", "&Views", "T&riggers",
                            "R&elationships", "&Constraints"};

// Marks a walked entry that a separator precedes, so that separator placement is checked as part
// of each row string.
QString sepText(bool sep)
{
    return sep ? QStringLiteral("sep") : QString();
}

/// "help:PAGE" when a help window was opened (which is then closed), else "".
QString takeHelpWindow()
{
    // Null when no command opened a help window, which yields an empty result.
    frmHelp *help = frmHelp::instance();
    if (!help)
        return QString();
    // The page path loses its folder and last suffix, so a page file named like 10.htm yields
    // "10", the form the dispatcher and button rows expect after "help:".
    const QString page = QFileInfo(help->currentPage()).completeBaseName();
    const bool shown = help->isVisible();
    // The window is deleted so that it does not stay open into the next test row.
    delete help;
    // A help window that exists but is hidden counts as none.
    return shown ? QStringLiteral("help:") + page : QString();
}

/// `calls` joined, with the help window a command opened.
QString withHelp(const QStringList &calls)
{
    // Handler calls come first and the help page last, so a command that only opens help gives
    // just "help:10" and an empty call list with no help gives "".
    QStringList all = calls;
    const QString help = takeHelpWindow();
    if (!help.isEmpty())
        all << help;
    return all.join(QLatin1Char(';'));
}

/// One walked menu entry: "id|path|caption|sep|shortcut" (pop-ups: their CommandId).
QStringList walkMenu(QMenu *menu, const QString &path)
{
    // Rows come out depth-first: a pop-up's own row, then all of its entries, then the next
    // sibling.
    QStringList rows;
    // Set by a separator and cleared after the next real entry, so only that entry's row carries
    // "sep"; several separators in a row mark one entry, and a trailing one marks nothing.
    bool sep = false;
    for (QAction *a : menu->actions()) {
        if (a->isSeparator()) {
            sep = true;
            continue;
        }
        // Fields are id, menu path, caption, separator mark and shortcut; the first arg() fills %1
        // with the id, and the four-string arg() fills %2 to %5.
        const QString row = QStringLiteral("%1|%2|%3|%4|%5");
        if (QMenu *sub = a->menu()) {
            // A pop-up's id comes from its sub-menu's "CommandId" property, not from the action's
            // data, and its shortcut field stays empty.
            rows << row.arg(sub->property("CommandId").toInt()).arg(path, a->text(), sepText(sep), QString());
            // The sub-menu path is the parent path plus "/" and the caption, e.g. "&Structure
            // Comparisons/&Bulk Comparisons".
            rows += walkMenu(sub, path + QLatin1Char('/') + a->text());
        } else {
            // Leaf ids come from the action's data, and the shortcut is its text form, such as
            // "F5" or "Ctrl+F5".
            rows << row.arg(a->data().toInt()).arg(path, a->text(), sepText(sep), a->shortcut().toString());
        }
        sep = false;
    }
    return rows;
}

// Each title becomes "id||caption||", with empty path, separator and shortcut fields, followed by
// its menu's rows; every menu-bar action is taken to carry a menu.
QStringList walkMenuBar(QMenuBar *bar)
{
    QStringList rows;
    for (QAction *a : bar->actions()) {
        rows << QStringLiteral("%1||%2||").arg(a->menu()->property("CommandId").toInt()).arg(a->text());
        rows += walkMenu(a->menu(), a->text());
    }
    return rows;
}

// The list must follow the walk's depth-first order exactly, because menuBar() compares it row by
// row.
QStringList expectedMenuBar(bool debug)
{
    QStringList r = {
        "100||&File||",
        "101|&File|&Connect to the Server||F5",
        "102|&File|Refresh - &Source|sep|",
        "103|&File|Refresh - &Target||",
        "104|&File|&Run Saved Comparison Process|sep|Ctrl+F5",
        "105|&File|E&xit|sep|",
        "200||&Structure Comparisons||",
        "201|&Structure Comparisons|Compare &Selected Objects||F7",
        "202|&Structure Comparisons|Compare &All Objects||F8",
        "203|&Structure Comparisons|&Bulk Comparisons|sep|",
        "204|&Structure Comparisons/&Bulk Comparisons|&Simple||",
    };
    // Path prefixes for the leaves of the two nested pop-ups.
    const QString bulk = "&Structure Comparisons/&Bulk Comparisons";
    const QString sel = "&Structure Comparisons/Se&lective Comparisons";
    // Ids 205 to 211, one per entry of kTypes.
    for (int i = 0; i < 7; ++i)
        r << QStringLiteral("%1|%2/&Simple|Compare All %3||").arg(205 + i).arg(bulk, kTypes[i]);
    // The Details pop-up comes after all seven Simple leaves, since the walk finishes each pop-up
    // before its next sibling.
    r << "220|" + bulk + "|&Details||";
    for (int i = 0; i < 7; ++i)
        r << QStringLiteral("%1|%2/&Details|Compare All %3 - Details||").arg(221 + i).arg(bulk, kTypes[i]);
    // The Selective pop-up and its Simple sub-pop-up both report CommandId 230.
    r << "230|&Structure Comparisons|Se&lective Comparisons||";
    r << "230|" + sel + "|&Simple||";
    for (int i = 0; i < 7; ++i)
        r << QStringLiteral("%1|%2/&Simple|Compare Selected %3||").arg(231 + i).arg(sel, kTypes[i]);
    r << "240|" + sel + "|&Details||";
    for (int i = 0; i < 7; ++i)
        r << QStringLiteral("%1|%2/&Details|Compare Selected %3 - Details||").arg(241 + i).arg(sel, kTypes[i]);
    r << "250|&Structure Comparisons|Compare and Print All Tables|sep|";
    r << "300||&Data Comparisons||"
      << "310|&Data Comparisons|Compare &Data in Single Pair of Tables||F9"
      << "320|&Data Comparisons|Compare Data in &Selected Tables||"
      << "330|&Data Comparisons|Compare Data in &All Tables||"
      << "400||S&QL||"
      << "410|S&QL|Build SQL CREATE Statement - &Source||"
      << "420|S&QL|Build SQL CREATE Statement - &Target||"
      << "500||&Tools||"
      << "501|&Tools|&Add Server||"
      << "502|&Tools|&Remove Server||"
      << "503|&Tools|Data Analyzer|sep|"
      << "504|&Tools/Data Analyzer|Analyze Data in Source Table||"
      << "505|&Tools/Data Analyzer|Analyze Data in Target Table||"
      << "506|&Tools|&Find Object|sep|"
      << "507|&Tools/&Find Object|In &Source Database||"
      << "508|&Tools/&Find Object|In &Target Database||"
      << "509|&Tools|Atta&ch Database|sep|"
      << "510|&Tools|List All Ignored Columns - &Data Comparisons|sep|"
      << "511|&Tools|List All Ignored Columns - &Structure Comparisons||"
      << "513|&Tools|&Options...|sep|"
      << "600||&Help||"
      << "610|&Help|&Index...||F1"
      << "620|&Help|&Tip of the Day...||Ctrl+F1"
      << "630|&Help|Technical &Support||"
      << "660|&Help|&About...|sep|Shift+F1";
    // The Debug menu is expected only in debug mode, as the seventh and last title.
    if (debug) {
        r << "800||De&bug||";
        const QStringList captions = {"Create Objects", "Db_GetObjSchemaById", "Temp", "Execute Stored Procedure",
                                      "&Attach Database", "&Compare Tables", "&Show List of Objects",
                                      "Strip Comments", "Get Table Constrains", "Get Table Indexes",
                                      "Create Stored Procedures", "&Options", "&Data Comparison Options",
                                      "&Get Server Version", "Options &New", "Error &Report"};
        // Paired with captions by index; both lists hold 16 entries, and 804 is skipped.
        const QList<int> ids = {801, 802, 803, 805, 806, 807, 808, 809, 810, 811, 812, 813, 814, 815, 816, 817};
        for (int i = 0; i < ids.size(); ++i)
            r << QStringLiteral("%1|De&bug|%2||").arg(ids[i]).arg(captions[i]);
    }
    return r;
}

/// The letter after a single "&" of a caption; 0 when it has none.
QChar mnemonic(const QString &text)
{
    // The bound keeps i+1 in range, so a trailing "&" gives no mnemonic.
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        // "&&" is a literal ampersand: ++i here plus the loop step skip both characters, so "A &&
        // &B" yields 'B'.
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        // Upper-casing makes "&f" and "&F" clash in the uniqueness checks.
        return text[i + 1].toUpper();
    }
    return QChar();
}

} // namespace

class TestFrmMain : public QObject
{
    Q_OBJECT

    std::unique_ptr<frmMain> window;
    // Records each handler call as text, and rec->window points at the window under test;
    // cleanup() destroys the window before the recorder.
    std::unique_ptr<RecordingHandlers> rec;

    /// A window with every handler recorded, shown and past its first activation.
    frmMain *openWindow(const MainWindowHandlers *handlers = nullptr)
    {
        // A fresh recorder on each open, so no calls carry over from an earlier test.
        rec = std::make_unique<RecordingHandlers>();
        rec->recordMessages();
        // Given handlers replace the recorder's, as unattachedCommandsAreDisabled() does with an
        // empty set.
        window = std::make_unique<frmMain>(handlers ? *handlers : rec->handlers());
        rec->window = window.get();
        window->show();
        // Returns null when activation does not happen within 2000 ms, so the caller's QVERIFY
        // fails.
        if (!QTest::qWaitFor([this] { return window->Activated(); }, 2000))
            return nullptr;
        // Drops the calls made while showing and activating, so each test sees only what its own
        // command caused.
        rec->calls.clear();
        return window.get();
    }

private slots:
    void initTestCase()
    {
        qvntest::resetTestHome();
        gblnDebugMode = false;
        // Empties the server table before one local server is saved, so LoadServers() reads
        // exactly that entry.
        gudtServ = {};
        ServerInfo local;
        local.strName = QStringLiteral("(localdb)\\Shell");
        local.blnLocalDb = true;
        QVERIFY(SaveServer(local));
        LoadSettings();
        LoadServers();
        // The help pages as the build puts them beside the program.
        const QString app = qvntest::testHome() + QStringLiteral("/app");
        QVERIFY(QDir().mkpath(app));
        // Links the built help folder under the test home, so help commands find their pages
        // through gstrAppPath.
        QVERIFY(QFile::link(QStringLiteral(QVN_BINARY_DIR "/help"), app + QStringLiteral("/help")));
        // The path ends in "/", which the code that uses it relies on to join file names.
        gstrAppPath = app + QLatin1Char('/');
    }

    // Runs after each test function and each data row, so every one starts with no window, no
    // recorder, no answerer and debug mode off.
    void cleanup()
    {
        window.reset();
        rec.reset();
        MessageService::setAnswerer({});
        gblnDebugMode = false;
    }

    void menuBar_data()
    {
        QTest::addColumn<bool>("debug");
        QTest::newRow("normal") << false;
        QTest::newRow("debug mode") << true;
    }
    // Run once with the Debug menu and once without it.
    void menuBar()
    {
        QFETCH(bool, debug);
        gblnDebugMode = debug;
        QVERIFY(openWindow());
        const QStringList walked = walkMenuBar(window->menuBar());
        const QStringList expected = expectedMenuBar(debug);
        // Comparing row by row first names the first differing row; the size check that follows
        // catches extra or missing tail rows.
        for (int i = 0; i < qMin(walked.size(), expected.size()); ++i)
            QCOMPARE(walked[i], expected[i]);
        QCOMPARE(walked.size(), expected.size());
        // Six titles normally; debug mode adds De&bug as the seventh.
        QCOMPARE(window->menuBar()->actions().size(), debug ? 7 : 6);
        if (debug)
            QCOMPARE(window->menuBar()->actions().last()->text(), QStringLiteral("De&bug"));
        // The script pane's pop-up commands exist as actions, outside the menu bar.
        for (long id : {700, 710, 720, 730, 740, 750, 760, 770, 780})
            QVERIFY(window->CommandAction(id));
        QCOMPARE(window->CommandAction(760)->text(), QStringLiteral("Find references to non-existent objects"));
        // The Connect command's tooltip is the Connect button's.
        QCOMPARE(window->CommandAction(101)->toolTip(), QStringLiteral("Connect to the server (F5)"));
    }

    void mnemonicsAreUnambiguous()
    {
        // Debug mode is on so that the Debug menu's captions are checked too.
        gblnDebugMode = true;
        QVERIFY(openWindow());
        // Within each menu.
        const auto menus = window->findChildren<QMenu *>();
        // Every QMenu under the window, sub-menus included, is checked on its own.
        for (QMenu *menu : menus) {
            QMap<QChar, QString> seen;
            for (QAction *a : menu->actions()) {
                const QChar m = mnemonic(a->text());
                if (m.isNull())
                    continue;
                QVERIFY2(!seen.contains(m), qPrintable(menu->title() + ": " + seen.value(m) + " / " + a->text()));
                seen.insert(m, a->text());
            }
        }
        // Across the menu bar titles and the window's buttons.
        QMap<QChar, QString> seen;
        QStringList texts;
        for (QAction *a : window->menuBar()->actions())
            texts << a->text();
        for (QAbstractButton *b : window->findChildren<QAbstractButton *>())
            texts << b->text();
        QString keys;
        for (const QString &t : texts) {
            const QChar m = mnemonic(t);
            if (m.isNull())
                continue;
            QVERIFY2(!seen.contains(m), qPrintable(seen.value(m) + " / " + t));
            seen.insert(m, t);
            keys += m;
        }
        // Pins the letters and their order: the menu-bar titles give F, S, D, Q, T and H, then the
        // Debug menu's B, then the buttons in findChildren order, so a new or renamed caption
        // changes this string.
        QCOMPARE(keys, QStringLiteral("FSDQTHBCLAREOPVYIW"));
    }

    void dispatcher_data()
    {
        QTest::addColumn<long>("id");
        QTest::addColumn<QString>("expected");
        // Rows are named by their id, so a failing id shows in the test output.
        auto row = [](long id, const QString &calls) {
            QTest::newRow(qPrintable(QString::number(id))) << id << calls;
        };
        row(101, "cmdConnect_Click()");
        row(102, "RefreshDisplayForPanel(0) busy");
        row(103, "RefreshDisplayForPanel(1) busy");
        row(104, "RunSavedProcess(0) busy");
        row(201, "cmdCompare_Click()");
        row(202, "cmdCompareAll_Click()");
        for (int i = 0; i < 7; ++i) {
            // The first argument is the type index and the last two follow the id range: 205+
            // gives 0,0, 221+ gives 0,1, 231+ gives 1,0 and 241+ gives 1,1; e.g. 243 is
            // "MenuCompareAll_Click(2,SrcDb,TgtDb,1,1) busy".
            row(205 + i, QStringLiteral("MenuCompareAll_Click(%1,SrcDb,TgtDb,0,0) busy").arg(i));
            row(221 + i, QStringLiteral("MenuCompareAll_Click(%1,SrcDb,TgtDb,0,1) busy").arg(i));
            row(231 + i, QStringLiteral("MenuCompareAll_Click(%1,SrcDb,TgtDb,1,0) busy").arg(i));
            row(241 + i, QStringLiteral("MenuCompareAll_Click(%1,SrcDb,TgtDb,1,1) busy").arg(i));
        }
        row(250, "CompareAndPrintAllTables() busy");
        row(310, "cmdCompData_Click()");
        row(320, "DataCompareSelective(0,SrcDb,TgtDb,1,0) busy");
        // One command leads to two recorded calls, in this order, joined by ";".
        row(330, "CompareAllTables(SrcDb,TgtDb,50,0,0) busy;"
                 "ShowReport(Comparison Report,SrcDb,TgtDb,0,60,-1) busy");
        row(410, "MenuSqlCreate(0) busy");
        row(420, "MenuSqlCreate(1) busy");
        row(501, "AddServerDialog() busy");
        row(502, "RemoveServerDialog() busy");
        row(504, "MenuToolsDataAnalyzerTable(0) busy");
        row(505, "MenuToolsDataAnalyzerTable(1) busy");
        row(507, "MenuToolsFindInDb(0) busy");
        row(508, "MenuToolsFindInDb(1) busy");
        row(509, "MenuToolsAttachDb() busy");
        row(510, "ShowIgnoredColumns(1) busy");
        row(511, "ShowIgnoredColumns(2) busy");
        row(513, "ShowOptions() busy");
        // Help ids reach no handler; only the help page they open shows up.
        row(610, "help:10");
        row(620, "ShowTipOfDay() busy");
        row(630, "help:230");
        row(660, "ShowAbout() busy");
        // The nine script-pane ids 700 to 780, the same set menuBar() checks as actions.
        for (long id = 700; id <= 780; id += 10)
            row(id, QStringLiteral("ScriptPaneCommand(%1) busy").arg(id));
        for (long id : {801, 802, 803, 805, 806, 807, 808, 809, 810, 811, 812, 813, 814, 815, 816, 817})
            row(id, QStringLiteral("DeveloperCommand(%1) busy").arg(id));
        // Pop-ups and ids without a command reach nothing.
        for (long id : {0, 100, 106, 200, 203, 204, 212, 220, 230, 240, 300, 400, 500, 503, 506, 512, 600,
                        701, 800, 804, 818, 999})
            row(id, QString());
    }
    void dispatcher()
    {
        QFETCH(long, id);
        QFETCH(QString, expected);
        QVERIFY(openWindow());
        // Each pane gets one listed database, so commands that take database names see SrcDb and
        // TgtDb.
        for (int s = 0; s < 2; ++s) {
            // Filled as the window refills it ("OFF"), so that no database is loaded.
            window->pvlDb[s]->setProperty("Tag", QStringLiteral("OFF"));
            window->pvlDb[s]->addItem({s == 0 ? QStringLiteral("SrcDb") : QStringLiteral("TgtDb")});
            window->pvlDb[s]->setListIndex(0);
            window->pvlDb[s]->setProperty("Tag", QString());
            window->txtTXProc[s]->setPlainText(QStringLiteral("CREATE TABLE t (a int)"));
        }
        rec->recordMessages();
        window->CommandBars_Execute(id);
        QCOMPARE(withHelp(rec->calls), expected);
        // Whatever the command, the busy flag is clear once it returns.
        QVERIFY(!window->mblnBusy);
    }

    // An index of -1 stands for a single button; the pane buttons exist once per pane and are told
    // apart by their "Index" property.
    void buttons_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Connect") << "cmdConnect" << -1 << "cmdConnect_Click()";
        QTest::newRow("Compare") << "cmdCompare" << -1 << "cmdCompare_Click()";
        QTest::newRow("Compare All") << "cmdCompareAll" << -1 << "cmdCompareAll_Click()";
        QTest::newRow("Compare Data") << "cmdCompData" << -1 << "cmdCompData_Click()";
        QTest::newRow("Help") << "cmdHelp" << -1 << "help:10";
        const char *const pane[] = {"cmdDbInfo", "cmdCopyClip", "cmdCopyToFile", "cmdViewData", "cmdAnalyzeData",
                                    "cmdFilterBySchema"};
        for (int s = 0; s < 2; ++s) {
            for (const char *name : pane)
                QTest::newRow(qPrintable(QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(s)))
                    << name << s << QStringLiteral("%1_Click(%2)").arg(QLatin1String(name)).arg(s);
            // The pane's Find button goes to the same handler as the Find Object menu entries,
            // with its pane index.
            QTest::newRow(qPrintable(QStringLiteral("cmdFind(%1)").arg(s)))
                << "cmdFind" << s << QStringLiteral("MenuToolsFindInDb(%1)").arg(s);
            QTest::newRow(qPrintable(QStringLiteral("srtFiltering(%1)").arg(s)))
                << "srtFiltering" << s << QStringLiteral("RemovePaneFilter(%1)").arg(s);
        }
    }
    void buttons()
    {
        QFETCH(QString, name);
        QFETCH(int, index);
        QFETCH(QString, expected);
        QVERIFY(openWindow());
        QAbstractButton *button = nullptr;
        // Any match is taken when index is -1; if several match, the last one found wins.
        for (QAbstractButton *b : window->findChildren<QAbstractButton *>(name))
            if (index < 0 || b->property("Index").toInt() == index)
                button = b;
        QVERIFY(button);
        QVERIFY(button->isEnabled());
        button->click();
        QCOMPARE(withHelp(rec->calls), expected);
    }

    void exitClosesTheWindow()
    {
        QVERIFY(openWindow());
        // 105 is File > Exit.
        window->CommandBars_Execute(105);
        QVERIFY(!window->isVisible());
    }

    void unattachedCommandsAreDisabled()
    {
        gblnDebugMode = true;
        const MainWindowHandlers none;
        QVERIFY(openWindow(&none));
        QList<long> enabled;
        // Pop-up actions are excluded by the id > 0 test.
        for (QAction *a : window->findChildren<QAction *>()) {
            const long id = a->data().toInt();
            if (id > 0 && a->isEnabled())
                enabled << id;
        }
        std::sort(enabled.begin(), enabled.end());
        // The panes attach their own: Connect and the two refresh commands.
        QCOMPARE(enabled, (QList<long>{101, 102, 103, 105, 610, 630}));
        for (QPushButton *b : {window->cmdCompare, window->cmdCompareAll, window->cmdCompData,
                               window->cmdCopyClip[0], window->cmdViewData[1]})
            QVERIFY(!b->isEnabled());
        QVERIFY(window->cmdHelp->isEnabled());
        QVERIFY(window->cmdConnect->isEnabled());
        // Sub-menus with nothing to choose are greyed; the menu bar titles are not.
        for (QMenu *menu : window->findChildren<QMenu *>())
            QCOMPARE(menu->menuAction()->isEnabled(), menu->parent() == window->menuBar());
        // A disabled command does nothing, also when it is sent to the gate directly.
        rec->recordMessages();
        // These go straight to the dispatcher, past the disabled actions, and still record
        // nothing.
        window->CommandBars_Execute(201);
        window->CommandBars_Execute(205);
        QVERIFY(rec->calls.isEmpty());

        // Attaching a handler enables its commands.
        window->handlers().MenuSqlCreate = [](long) {};
        // States are recomputed only on this call; changing a handler alone does not touch the
        // actions.
        window->UpdateCommandStates();
        QVERIFY(window->CommandAction(410)->isEnabled());
        QVERIFY(window->CommandAction(420)->isEnabled());
        // Attaching MenuSqlCreate enables 410 and 420 and nothing else.
        QVERIFY(!window->CommandAction(509)->isEnabled());
        window->handlers().MenuToolsFindInDb = [](long) {};
        window->UpdateCommandStates();
        // The Find Object pop-up lights up once its entries have a handler, while the Data
        // Analyzer pop-up stays greyed.
        QVERIFY(window->findChild<QMenu *>(QStringLiteral("mnu506"))->menuAction()->isEnabled());
        QVERIFY(!window->findChild<QMenu *>(QStringLiteral("mnu503"))->menuAction()->isEnabled());
    }

    void gate()
    {
        // Built by hand, not through openWindow(), so that a command can be sent before the first
        // show.
        rec = std::make_unique<RecordingHandlers>();
        rec->recordMessages();
        window = std::make_unique<frmMain>(rec->handlers());
        rec->window = window.get();
        // Before the first activation commands are dropped.
        window->CommandBars_Execute(201);
        QVERIFY(rec->calls.isEmpty());
        window->show();
        QVERIFY(QTest::qWaitFor([this] { return window->Activated(); }, 2000));
        rec->calls.clear();

        // While busy they are dropped too.
        window->mblnBusy = true;
        window->CommandBars_Execute(201);
        QVERIFY(rec->calls.isEmpty());
        window->mblnBusy = false;

        // A command that fails is reported once; the flag is cleared and the next one runs.
        qvntest::ScriptedAnswerer answers;
        // A handler that throws.
        window->handlers().MenuSqlCreate = [](long) { throw QvnError(5, QStringLiteral("Invalid procedure call")); };
        window->CommandBars_Execute(410);
        QVERIFY(!window->mblnBusy);
        // The failure is reported exactly once, as an error-report dialog whose text names
        // ExecuteAction.
        QCOMPARE(answers.shown().size(), 1);
        QCOMPARE(answers.shown().first().kind, QStringLiteral("frmErrorReport"));
        QVERIFY(answers.shown().first().text.contains("ExecuteAction"));
        // After the failure the gate is open again and the next command runs.
        window->CommandBars_Execute(201);
        QCOMPARE(rec->calls, QStringList{"cmdCompare_Click()"});

        // A button command that leaves the flag set on its own does not keep it set.
        window->handlers().cmdCompareAll_Click = [this] { window->mblnBusy = true; };
        // A handler that sets the busy flag itself does not leave it set once dispatch returns.
        window->CommandBars_Execute(202);
        QVERIFY(!window->mblnBusy);
    }

    void closingClosesOtherWindows()
    {
        QVERIFY(openWindow());
        QWidget other;
        other.setWindowTitle(QStringLiteral("Report"));
        other.show();
        QVERIFY(other.isVisible());
        // Closing the main window also hides other top-level windows that are still open.
        window->close();
        QVERIFY(!other.isVisible());
    }

    void keys_data()
    {
        QTest::addColumn<QKeySequence>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("F5") << QKeySequence("F5") << "cmdConnect_Click()";
        QTest::newRow("Ctrl+F5") << QKeySequence("Ctrl+F5") << "RunSavedProcess(0) busy";
        QTest::newRow("F7") << QKeySequence("F7") << "cmdCompare_Click()";
        QTest::newRow("F8") << QKeySequence("F8") << "cmdCompareAll_Click()";
        QTest::newRow("F9") << QKeySequence("F9") << "cmdCompData_Click()";
        QTest::newRow("F1") << QKeySequence("F1") << "help:10";
        QTest::newRow("Ctrl+F1") << QKeySequence("Ctrl+F1") << "ShowTipOfDay() busy";
        QTest::newRow("Shift+F1") << QKeySequence("Shift+F1") << "ShowAbout() busy";
        // F10 and F11 give database information for pane 0 and pane 1.
        QTest::newRow("F10") << QKeySequence("F10") << "cmdDbInfo_Click(0)";
        QTest::newRow("F11") << QKeySequence("F11") << "cmdDbInfo_Click(1)";
    }
    void keys()
    {
        QFETCH(QKeySequence, key);
        QFETCH(QString, expected);
        QVERIFY(openWindow());
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // Keys reach the window from the script view too.
        window->txtTXProc[Target]->setFocus();
        rec->recordMessages();
        QTest::keySequence(window->txtTXProc[Target], key);
        QCOMPARE(withHelp(rec->calls), expected);
    }

    void f6FocusesTheTypeChoice()
    {
        QVERIFY(openWindow());
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        window->txtTXProc[Source]->setFocus();
        // F6 moves focus to the object-type choice from a script view.
        QTest::keyClick(window->txtTXProc[Source], Qt::Key_F6);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(window->cmbType));
    }

    void statusText_data()
    {
        QTest::addColumn<bool>("debug");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // The options summary is read when the rows are built and shown only in debug mode.
        const QString summary = GetOptionsSummary();
        QTest::newRow("plain") << false << "Ready" << "   Ready";
        QTest::newRow("plain, empty") << false << "" << "   ";
        // Debug mode adds five blanks and the summary after the text; an empty text gets the
        // summary right after the three leading blanks.
        QTest::newRow("debug") << true << "Ready" << "   Ready     " + summary;
        QTest::newRow("debug, empty") << true << "" << "   " + summary;
    }
    void statusText()
    {
        QFETCH(bool, debug);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QVERIFY(openWindow());
        // Set after the window opens, so the mode in force when the message is shown decides the
        // text.
        gblnDebugMode = debug;
        window->ShowStatusMessage(text);
        QCOMPARE(window->StatusText(), shown);
        // The status bar holds one label, with no widgets added per message.
        QCOMPARE(window->statusBar()->findChildren<QLabel *>().size(), 1);
    }

    void statusAtLoad()
    {
        rec = std::make_unique<RecordingHandlers>();
        // The window is never shown, so the load's own status text is still in place.
        window = std::make_unique<frmMain>(rec->handlers());
        // The load shows the Connect button's tooltip after three blanks of its own (once
        // shown, the focus hints take the status bar).
        QCOMPARE(window->StatusText(), QStringLiteral("      Connect to the server (F5)"));
        QCOMPARE(window->ConnectState(), 5L);
        QCOMPARE(window->cmdConnect->property("ConnectState").toInt(), 5);
        QCOMPARE(window->windowTitle(), QStringLiteral("Quorvane"));
    }

    void layout_data()
    {
        QTest::addColumn<QSize>("size");
        // 780x524 is the minimum size, which minimumSizeHolds() also checks.
        QTest::newRow("minimum") << QSize(780, 524);
        QTest::newRow("wide") << QSize(1400, 600);
        QTest::newRow("tall") << QSize(900, 1000);
        QTest::newRow("odd width") << QSize(1001, 777);
    }
    void layout()
    {
        QFETCH(QSize, size);
        QVERIFY(openWindow());
        // A fixed baseline size, so the height changes below are measured from the same point in
        // every row.
        window->resize(820, 560);
        QCoreApplication::processEvents();
        auto height = [this](QWidget *w) { return w->height(); };
        const int scriptBefore = height(window->txtTXProc[0]);
        const int objBefore = height(window->pvlSqlObj[0]);
        const int dbBefore = height(window->pvlDb[0]);
        const int windowBefore = window->height();

        window->resize(size);
        QCoreApplication::processEvents();
        // Sizes below the minimum clamp to it; every row here is at or above it, so the window
        // takes the requested size.
        QCOMPARE(window->size(), size.expandedTo(QSize(780, 524)));
        const QStringList faults = qvntest::layoutFaults(window.get());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        const QRect src = window->txtTXProc[0]->geometry();
        const QRect tgt = window->txtTXProc[1]->geometry();
        auto x = [this](QWidget *w) { return w->mapTo(window.get(), QPoint(0, 0)).x(); };
        // Equal pane widths within 1 px, which allows an odd width such as 1001 to split unevenly
        // by one pixel.
        QVERIFY(qAbs(window->txtTXProc[0]->width() - window->txtTXProc[1]->width()) <= 1);
        QVERIFY(qAbs(window->pvlSqlObj[0]->width() - window->pvlSqlObj[1]->width()) <= 1);
        QVERIFY(x(window->txtTXProc[0]) < x(window->linDivision));
        QVERIFY(x(window->linDivision) < x(window->txtTXProc[1]));
        Q_UNUSED(src);
        Q_UNUSED(tgt);
        // Extra height goes to the script views only.
        const int dy = window->height() - windowBefore;
        QCOMPARE(height(window->txtTXProc[0]), scriptBefore + dy);
        QCOMPARE(height(window->txtTXProc[1]), scriptBefore + dy);
        QCOMPARE(height(window->pvlSqlObj[0]), objBefore);
        QCOMPARE(height(window->pvlDb[1]), dbBefore);
        // The pane button row stands at the bottom, the small buttons right-aligned above
        // the script.
        const int statusTop = window->statusBar()->mapTo(window.get(), QPoint(0, 0)).y();
        // Bottom edge of the target pane's Copy button, which must sit no more than 12 px above
        // the status bar.
        const int buttonBottom = window->cmdCopyClip[1]->mapTo(window.get(), QPoint(0, window->cmdCopyClip[1]->height())).y();
        QVERIFY2(statusTop - buttonBottom >= 0 && statusTop - buttonBottom <= 12,
                 qPrintable(QString::number(statusTop - buttonBottom)));
        for (int s = 0; s < 2; ++s) {
            // The Find button's right edge lines up with its script view's right edge, and the
            // button sits above the view.
            const int findRight = x(window->cmdFind[s]) + window->cmdFind[s]->width();
            const int scriptRight = x(window->txtTXProc[s]) + window->txtTXProc[s]->width();
            QVERIFY(qAbs(findRight - scriptRight) <= 1);
            QVERIFY(window->cmdFind[s]->mapTo(window.get(), QPoint(0, 0)).y()
                    < window->txtTXProc[s]->mapTo(window.get(), QPoint(0, 0)).y());
        }
        // The toolbar sits under the menu bar, at a fixed height.
        QCOMPARE(window->picToolbar->height(), 45);
        // The toolbar's top edge starts right at the menu bar's bottom edge.
        QCOMPARE(window->picToolbar->mapTo(window.get(), QPoint(0, 0)).y(), window->menuBar()->height());
    }

    void minimumSizeHolds()
    {
        QVERIFY(openWindow());
        // A request below the minimum clamps to exactly 780x524.
        window->resize(300, 200);
        QCoreApplication::processEvents();
        QCOMPARE(window->size(), QSize(780, 524));
    }

    void ownersShowAndHide_data()
    {
        QTest::addColumn<bool>("show");
        QTest::newRow("ShowOwners on") << true;
        QTest::newRow("ShowOwners off") << false;
    }
    void ownersShowAndHide()
    {
        QFETCH(bool, show);
        // Set before opening, so the window builds with it.
        gblnShowOwners = show;
        QVERIFY(openWindow());
        for (int s = 0; s < 2; ++s) {
            QCOMPARE(window->cmbOwners[s]->isVisible(), show);
            QCOMPARE(window->lblGen[s]->isVisible(), show);
            // lblGen[2+s] stays visible in both cases.
            QVERIFY(window->lblGen[2 + s]->isVisible());
            // The database-information row stays below the server box either way.
            QVERIFY(window->cmdDbInfo[s]->geometry().top() > window->cmbServer[s]->geometry().bottom());
        }
        // Nothing overlaps, also at the smallest size.
        window->resize(1, 1);
        QCoreApplication::processEvents();
        const QStringList faults = qvntest::layoutFaults(window.get());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        // Cleared by hand, since cleanup() does not reset it.
        gblnShowOwners = false;
    }
};

QTEST_MAIN(TestFrmMain)
#include "tst_frmmain.moc"
