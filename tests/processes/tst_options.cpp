// The Options window: what it shows, what it saves where, and how it closes.
#include "TestSupport.h"

#include "core/Registry.h"
#include "core/Settings.h"
#include "processes/frmOptions.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

namespace {

const QString kRoot = QStringLiteral("Software\\QVN");
const QString kServers = QStringLiteral("Software\\QVN\\Servers");
const QString kComparisons = QStringLiteral("Software\\QVN\\Comparisons");

// Reads a DWORD from the store with -999 as the fallback, so -999 in these tests means "value not
// written"; init() empties the store, so no earlier test can leave a value behind.
long stored(const QString &key, const QString &value)
{
    return GetRegDword(HKEY_CURRENT_USER, key, value, -999);
}

// Formats every recorded message as "title: text" and joins them with "\n---\n". saveData splits
// on that same separator to get a list back, and an empty history yields an empty string.
QString shownTexts()
{
    QStringList texts;
    for (const MessageRecord &r : MessageService::history())
        texts << r.title + QLatin1String(": ") + r.text;
    return texts.join(QLatin1String("\n---\n"));
}

// Deletes the whole store folder and then reloads the globals from the now-empty store, so each
// test function and each data row starts from default settings.
void resetStore()
{
    const QString folder = QFileInfo(RegStoreFilePath()).absolutePath();
    QFile::remove(folder);   // a plain file left by a test that blocked the folder
    QDir(folder).removeRecursively();
    LoadSettings();
}

} // namespace

// Each test drives a real frmOptions. Where a test expects a question to be asked, a
// ScriptedAnswerer supplies the queued answers and records what was shown.
class tst_Options : public QObject
{
    Q_OBJECT

private slots:
    // Runs once per test run, while init() runs before every test function and every data row.
    void initTestCase() { qvntest::resetTestHome(); }
    void init() { resetStore(); }

    // A fresh dialog opens on page 105 ("General"). Closing it without edits must neither save nor
    // ask anything, which is why the answerer's record must be empty.
    void opensOnGeneralUnchanged()
    {
        qvntest::ScriptedAnswerer answerer;
        frmOptions d;
        d.show();
        // Activated() turns true only after the show has been processed, so QTRY_VERIFY polls
        // until then.
        QTRY_VERIFY(d.Activated());
        QCOMPARE(d.CurrentPage(), 105L);
        QCOMPARE(d.TreeViewIcons->currentItem()->text(0), QStringLiteral("General"));
        QCOMPARE(d.TreeViewIcons->topLevelItemCount(), 3);
        // The tree has 3 top-level groups, while NodeKeys() has 19 entries, so the remaining nodes
        // sit below those groups.
        QCOMPARE(frmOptions::NodeKeys().size(), 19);
        QVERIFY(!d.DataChanged());
        d.reject();
        QVERIFY(!d.isVisible());
        QVERIFY(!d.Saved());
        QVERIFY(answerer.shown().isEmpty());
    }

    void treeShowsWholeLabels_data()
    {
        QTest::addColumn<bool>("smallest");
        QTest::newRow("default size") << false;
        QTest::newRow("smallest size") << true;
    }
    // Runs once at the default size and once shrunk to minimumSizeHint(), so the labels must fit
    // even in the smallest dialog.
    void treeShowsWholeLabels()
    {
        qvntest::ScriptedAnswerer answerer;
        QFETCH(bool, smallest);
        frmOptions d;
        if (smallest)
            d.resize(d.minimumSizeHint());
        d.show();
        QTRY_VERIFY(d.Activated());
        QTreeWidget *tree = d.TreeViewIcons;
        QVERIFY(tree->isHeaderHidden());
        // Every label, its indentation and icon included, fits the visible width.
        QTreeWidgetItem *longest = d.TreeViewIcons->topLevelItem(0)->child(1);
        QCOMPARE(longest->text(0), QStringLiteral("Filter Offline Databases"));
        const int room = tree->viewport()->width();
        // sizeHintForColumn is public in QAbstractItemView but protected in QTreeView, so the cast
        // is what allows the call. Virtual dispatch still reaches the tree's own version, which
        // counts indentation and icons.
        const int needed = static_cast<const QAbstractItemView *>(tree)->sizeHintForColumn(0);
        QVERIFY2(room >= needed, qPrintable(QStringLiteral("%1 < %2").arg(room).arg(needed)));
        const QRect shown = tree->visualItemRect(longest);
        // Checks the longest label directly as well: its left edge plus its text advance must end
        // inside the viewport.
        QVERIFY(shown.left() + QFontMetrics(tree->font()).horizontalAdvance(longest->text(0)) < room);
        d.reject();
    }

    // Selecting a group node does not change the page. The selection falls back to the previous
    // child, so the page stays at 270.
    void groupNodeKeepsThePage()
    {
        frmOptions d;
        d.show();
        QTRY_VERIFY(d.Activated());
        QTreeWidgetItem *data = d.TreeViewIcons->topLevelItem(2);
        d.TreeViewIcons->setCurrentItem(data->child(1));   // Rows to Display
        QCOMPARE(d.CurrentPage(), 270L);
        d.TreeViewIcons->setCurrentItem(d.TreeViewIcons->topLevelItem(1));   // a group
        QCOMPARE(d.CurrentPage(), 270L);
        QCOMPARE(d.TreeViewIcons->currentItem(), data->child(1));
        QVERIFY(!frmOptions::IsSelectionValid(160));
        QVERIFY(frmOptions::IsSelectionValid(300));
    }

    void numberBoxesTakeDigitsOnly()
    {
        frmOptions d;
        d.show();
        QTRY_VERIFY(d.Activated());
        // keyClicks sends one key per character, and only the digits survive. insert() takes the
        // paste path, and a string holding any non-digit is refused whole, so "x9" leaves "123".
        for (QLineEdit *box : {d.txtMaxRows, d.txtCacheSize, d.txtTimeout}) {
            box->clear();
            QTest::keyClicks(box, QStringLiteral("1a2-3."));
            QCOMPARE(box->text(), QStringLiteral("123"));
            box->insert(QStringLiteral("x9"));   // what a paste does
            QCOMPARE(box->text(), QStringLiteral("123"));
        }
        QCOMPARE(d.txtMaxRows->maxLength(), 8);
        QCOMPARE(d.txtCacheSize->maxLength(), 8);
        // The timeout box has no practical length cap, so an overflowing number such as 2147483648
        // reaches SaveData and is rejected there rather than by the box.
        QVERIFY(d.txtTimeout->maxLength() > 1000);
    }

    void saveData_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("cache");
        QTest::addColumn<QString>("timeout");
        QTest::addColumn<bool>("serverSide");
        QTest::addColumn<long>("savedRows");
        QTest::addColumn<long>("savedCache");
        QTest::addColumn<long>("savedTimeout");   ///< -999: not written
        QTest::addColumn<QStringList>("messages");

        const QString rowsMsg = QStringLiteral("Maximum number of rows displayed in differences table cannot be smaller "
                                               "than 10.\r\n\r\nProgram will reset this value to 10.");
        const QString cacheMsg = QStringLiteral("Cache Size cannot be smaller than 1.\r\n\r\nProgram will reset this value to 1.");
        const QString timeoutMsg = QStringLiteral("Changes Not Saved: Timeout value is not valid and will be not changed.");
        // Each row sets the three boxes and the cursor location, then lists the values expected in
        // the store. Messages read "title: text", so "Quorvane" is the title of the reset
        // messages.
        QTest::newRow("accepted as typed") << "10" << "1" << "45" << true << 10L << 1L << 45L << QStringList();
        QTest::newRow("rows 5") << "5" << "7" << "30" << true << 10L << 7L << 30L << QStringList{"Quorvane: " + rowsMsg};
        QTest::newRow("rows empty") << "" << "7" << "30" << true << 10L << 7L << 30L << QStringList{"Quorvane: " + rowsMsg};
        // Both checks fail here, so two messages appear, rows first and then cache. Rows 9 becomes
        // 10 and cache 0 becomes 1, and both corrected values are still saved.
        QTest::newRow("rows 9, cache 0") << "9" << "0" << "30" << false << 10L << 1L << 30L
                                         << QStringList{"Quorvane: " + rowsMsg, "Quorvane: " + cacheMsg};
        // An invalid timeout is not written (-999), while rows and cache still are. The message's
        // title is "Changes Not Saved".
        QTest::newRow("timeout empty") << "500" << "5" << "" << true << 500L << 5L << -999L << QStringList{timeoutMsg};
        // 2147483648 is one past the largest 32-bit signed value, so it is refused, while
        // 2147483647 in the next row is accepted.
        QTest::newRow("timeout past 32 bits") << "500" << "5" << "2147483648" << true << 500L << 5L << -999L
                                              << QStringList{timeoutMsg};
        QTest::newRow("timeout largest") << "500" << "5" << "2147483647" << true << 500L << 5L << 2147483647L
                                         << QStringList();
        // setText bypasses the key filter, so the spaces reach SaveData, which still reads " 0 "
        // as 0.
        QTest::newRow("timeout 0 waits forever") << "500" << "5" << " 0 " << false << 500L << 5L << 0L << QStringList();
    }

    void saveData()
    {
        QFETCH(QString, rows);
        QFETCH(QString, cache);
        QFETCH(QString, timeout);
        QFETCH(bool, serverSide);
        QFETCH(long, savedRows);
        QFETCH(long, savedCache);
        QFETCH(long, savedTimeout);
        QFETCH(QStringList, messages);

        // Presets the global so the rows that leave the timeout unwritten can show it kept its
        // previous value.
        glngCommandTimeout = 30;
        frmOptions d;
        d.txtMaxRows->setText(rows);
        d.txtCacheSize->setText(cache);
        d.txtTimeout->setText(timeout);
        // optCurLoc[1] is server-side. It stores CursorConnectionUseServer 1 and sets the global
        // to 2, while client-side gives 0 and 3.
        d.optCurLoc[serverSide ? 1 : 0]->setChecked(true);
        qvntest::ScriptedAnswerer answerer;
        QVERIFY(d.SaveData());
        QVERIFY(d.Saved());
        // SkipEmptyParts turns an empty history into an empty list, matching rows that expect no
        // message.
        QCOMPARE(shownTexts().split(QStringLiteral("\n---\n"), Qt::SkipEmptyParts), messages);
        QCOMPARE(stored(kRoot, "MaxRowsInDiffTable"), savedRows);
        QCOMPARE(glngMaxRowsInDiffTable, savedRows);
        // The rows box is rewritten with the corrected value, so "5" turns into "10".
        QCOMPARE(d.txtMaxRows->text(), QString::number(savedRows));
        QCOMPARE(stored(kRoot, "CacheSize"), savedCache);
        QCOMPARE(glngCacheSize, savedCache);
        QCOMPARE(stored(kRoot, "Timeout"), savedTimeout);
        QCOMPARE(glngCommandTimeout, savedTimeout == -999 ? 30L : savedTimeout);
        QCOMPARE(stored(kServers, "CursorConnectionUseServer"), serverSide ? 1L : 0L);
        QCOMPARE(glngCursorLocation, serverSide ? 2L : 3L);
    }

    void keyMapAfterSave()
    {
        // Only the switches change here. The numbers keep their defaults, so the store must show
        // 500, 5, 30 and server-side 1.
        frmOptions d;
        // Every switch on, so that each lands as 1 where the start-up loader looks for it.
        for (QCheckBox *c : d.findChildren<QCheckBox *>())
            c->setChecked(true);
        QVERIFY(d.SaveData());
        const QList<QPair<QString, QString>> switches = {
            {kServers, "AutoConnect"},         {kComparisons, "CaseSensitive"},  {kComparisons, "DataCaseSensitive"},
            {kComparisons, "IgnoreWhitespace"}, {kComparisons, "IgnoreComments"}, {kComparisons, "IgnoreIndexes"},
            {kComparisons, "IgnoreSysObjects"}, {kComparisons, "ShowDataCompOpt"}, {kRoot, "PreserveDbSel"},
            {kComparisons, "IgnoreColSeq"},    {kRoot, "AutoSelTargetObj"},     {kRoot, "AnalyzeConstraints"},
            {kRoot, "AutoSaveSchemas"},        {kServers, "FilterOfflineDbs"},
        };
        for (const auto &[key, value] : switches)
            QVERIFY2(stored(key, value) == 1, qPrintable(key + "\\" + value));
        QCOMPARE(stored(kRoot, "MaxRowsInDiffTable"), 500L);
        QCOMPARE(stored(kRoot, "CacheSize"), 5L);
        QCOMPARE(stored(kRoot, "Timeout"), 30L);
        QCOMPARE(stored(kServers, "CursorConnectionUseServer"), 1L);
        QVERIFY(gblnAnalyzeConstraints && gblnFilterOfflineDbs && gblnIgnoreIndexes && gblnAutoSaveSchemas);
        // A new window shows what was saved.
        gblnIgnoreIndexes = false;
        LoadSettings();
        frmOptions again;
        QVERIFY(again.findChild<QCheckBox *>("chkIgnoreIndexes")->isChecked());
        QVERIFY(again.findChild<QCheckBox *>("chkAutoConnect")->isChecked());
    }

    // The store is written after init()'s LoadSettings. So the 0 written for IgnoreComments does
    // not show, because the dialog reads that switch from the global, which is still on.
    void showsStoreForOnDemandSwitches()
    {
        // Another window changed these after start-up: the dialog shows the store's value
        // for the switches read on demand and the global for the others.
        QVERIFY(RegWriteOk(SaveRegDword(HKEY_CURRENT_USER, kServers, "FilterOfflineDbs", 1)));
        QVERIFY(RegWriteOk(SaveRegDword(HKEY_CURRENT_USER, kComparisons, "ShowDataCompOpt", 0)));
        QVERIFY(RegWriteOk(SaveRegDword(HKEY_CURRENT_USER, kComparisons, "IgnoreComments", 0)));
        frmOptions d;
        QVERIFY(d.findChild<QCheckBox *>("chkFilterOfflineDbs")->isChecked());
        QVERIFY(!d.findChild<QCheckBox *>("chkDataComp")->isChecked());
        QVERIFY(d.findChild<QCheckBox *>("chkIgnoreComments")->isChecked());
    }

    // Replaces the store folder with a plain file so that every write fails.
    void failedWriteKeepsTheGlobal()
    {
        const QString folder = QFileInfo(RegStoreFilePath()).absolutePath();
        QDir(folder).removeRecursively();
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        gblnAnalyzeConstraints = false;
        frmOptions d;
        d.show();
        QTRY_VERIFY(d.Activated());
        d.findChild<QCheckBox *>("chkAnalyzeConstraints")->setChecked(true);
        qvntest::ScriptedAnswerer answerer;
        // The save stops at the first failed write, AutoConnect, so exactly one message is shown.
        // The global for the switch that was changed stays false, and the pending change stays
        // marked.
        QVERIFY(!d.SaveData());
        QVERIFY(!d.Saved());
        QVERIFY(d.DataChanged());
        QCOMPARE(answerer.shown().size(), 1);
        QVERIFY2(answerer.shown().first().text.startsWith(QLatin1String("The setting AutoConnect could not be saved.")),
                 qPrintable(shownTexts()));
        QVERIFY(!gblnAnalyzeConstraints);
        QVERIFY(QFileInfo(folder).isFile());
        // A failed save leaves the window open on OK as well.
        d.cmdOK_Click();   // Enter: the window stays open
        QVERIFY(d.isVisible());
        // The answer is queued before reject(), because the pending change makes reject() ask
        // whether to save; No closes without saving.
        answerer.answers << MsgResult::No;
        d.reject();
        QVERIFY(!d.isVisible());
    }

    // Each row stores a raw value and gives the value LoadSettings should end up with. Values
    // below the lower limit are corrected, a negative timeout falls back to 30, and 0 or the
    // 32-bit maximum are kept.
    void outOfRangeAtStartUp_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<long>("storedValue");
        QTest::addColumn<long>("loaded");
        QTest::newRow("rows below 10") << "MaxRowsInDiffTable" << 3L << 10L;
        QTest::newRow("rows negative") << "MaxRowsInDiffTable" << -1L << 10L;
        QTest::newRow("cache 0") << "CacheSize" << 0L << 1L;
        QTest::newRow("negative timeout") << "Timeout" << -5L << 30L;
        QTest::newRow("timeout 0 kept") << "Timeout" << 0L << 0L;
        QTest::newRow("largest rows kept") << "MaxRowsInDiffTable" << 2147483647L << 2147483647L;
    }

    void outOfRangeAtStartUp()
    {
        QFETCH(QString, value);
        QFETCH(long, storedValue);
        QFETCH(long, loaded);
        QVERIFY(RegWriteOk(SaveRegDword(HKEY_CURRENT_USER, kRoot, value, storedValue)));
        // Writes 2 for a switch to show that any value other than 1 loads as off.
        QVERIFY(RegWriteOk(SaveRegDword(HKEY_CURRENT_USER, kComparisons, "IgnoreIndexes", 2)));
        LoadSettings();
        const SettingDecl *s = FindSetting(value);
        // number points at the global loaded for this setting, and ReadSetting must agree with it
        // after the correction.
        QCOMPARE(*s->number, loaded);
        QCOMPARE(ReadSetting(*s), loaded);
        QVERIFY(!gblnIgnoreIndexes);   // a switch is on only at exactly 1
    }

    // how selects the closing path: reject, revert (toggle twice, then reject), esc, enter or ok.
    // answers are queued for the save question.
    void closePath_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("asked");
        QTest::newRow("change, then Cancel") << "reject" << QList<int>{int(MsgResult::Cancel)} << false << false << true;
        QTest::newRow("change, then No") << "reject" << QList<int>{int(MsgResult::No)} << true << false << true;
        QTest::newRow("change, then Yes") << "reject" << QList<int>{int(MsgResult::Yes)} << true << true << true;
        // Toggling back to the original value still leaves the dialog marked changed, so the
        // question is still asked.
        QTest::newRow("change and revert still asks") << "revert" << QList<int>{int(MsgResult::No)} << true << false << true;
        QTest::newRow("Esc") << "esc" << QList<int>{int(MsgResult::No)} << true << false << true;
        // Return in a text box saves and closes without asking, like the OK button.
        QTest::newRow("Enter in a text box saves") << "enter" << QList<int>{} << true << true << false;
        QTest::newRow("OK button saves") << "ok" << QList<int>{} << true << true << false;
    }

    void closePath()
    {
        QFETCH(QString, how);
        QFETCH(QList<int>, answers);
        QFETCH(bool, closed);
        QFETCH(bool, saved);
        QFETCH(bool, asked);
        frmOptions d;
        d.show();
        QTRY_VERIFY(d.Activated());
        auto *box = d.findChild<QCheckBox *>("chkIgnoreIndexes");
        box->setChecked(!box->isChecked());
        if (how == "revert")
            box->setChecked(!box->isChecked());
        QVERIFY(d.DataChanged());
        qvntest::ScriptedAnswerer answerer;
        for (int a : answers)
            answerer.answers << MsgResult(a);
        if (how == "esc")
            QTest::keyClick(&d, Qt::Key_Escape);
        else if (how == "enter")
            QTest::keyClick(d.txtTimeout, Qt::Key_Return);
        else if (how == "ok")
            d.findChild<QPushButton *>("cmdSave")->click();
        else
            d.reject();
        QCOMPARE(!d.isVisible(), closed);
        QCOMPARE(d.Saved(), saved);
        // IgnoreIndexes appears in the emptied store only if the dialog saved.
        QCOMPARE(stored(kComparisons, "IgnoreIndexes") != -999, saved);
        QCOMPARE(answerer.shown().size(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(answerer.shown().first().text, QStringLiteral("Do you wish to save your changes?"));
            QCOMPARE(answerer.shown().first().buttons, MsgButtons::YesNoCancel);
        }
    }

    // The captions are compared character for character, leading spaces included.
    void pageTexts()
    {
        frmOptions d;
        auto *page = d.findChild<QWidget *>("grpOpt190");
        QVERIFY(page);
        QCOMPARE(page->findChild<QCheckBox *>("chkAutoSaveSchemas")->text(), QStringLiteral(" Save schemas to extrernal files"));
        QCOMPARE(page->findChild<QLabel *>("lblHeader")->text(),
                 QStringLiteral(" Automatically save schemas (with color coded differences) to external files"));
        QCOMPARE(d.findChild<QWidget *>("grpOpt200")->findChild<QLabel *>("lblHeader")->text(),
                 QStringLiteral(" Ignore all system objects during comarisons"));
        QCOMPARE(d.findChild<QWidget *>("grpOpt150")->findChild<QLabel *>("shcShortcutCaption")->text(),
                 QStringLiteral("   Timeout"));
        QVERIFY(d.findChild<QLabel *>("lblInfo0")->text().endsWith(
            QLatin1String("QVN will wait indefinitely until the execution is complete.")));
        QCOMPARE(d.findChild<QRadioButton *>("optCurLoc1")->text(), QStringLiteral(" Server-side"));
        // findChild on the dialog returns the first lblHeader it finds, and that header must be
        // bold.
        QVERIFY(d.findChild<QLabel *>("lblHeader")->font().bold());
    }
};

// QTEST_MAIN supplies main() and the application object. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(tst_Options)
#include "tst_options.moc"
