// The windows of the ignored-columns lists: the per-table editor and the report of all
// ignored columns of a mode, on a small table of the local server.

#include "TestSupport.h"
#include "CatalogFixture.h"

#include "catalog/IgnoredColumns.h"
#include "catalogui/frmIgnoreColumnsAdd.h"
#include "catalogui/frmIgnoreColumnsView.h"
#include "core/Main.h"
#include "core/frmHelp.h"
#include "core/Settings.h"
#include "core/Shell.h"
#include "core/TextHelpers.h"

#include "platform/widgets/CheckList.h"
#include "platform/widgets/Grid.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using localserver::VersionProfile;

namespace {

// kInstance names the local server instance that initTestCase builds. kDb names the database
// created there, which holds both dbo.Orders and sales.Orders.
const QString kInstance = QStringLiteral("IgWin");
const QString kDb = QStringLiteral("IgWinDb");

// Builds one character per list item, in item order: '1' for ticked and '0' for unticked. For
// example, three items with only the middle one unticked give "101". An empty list gives an empty
// string.
QString ticks(CheckList *list)
{
    QString out;
    for (int i = 0; i < list->itemCount(); ++i)
        out += list->isTicked(i) ? QLatin1Char('1') : QLatin1Char('0');
    return out;
}

// Returns the first child of type W with that object name. When index is 0 or more, the child's
// "Index" property must also equal it; -1 accepts any. Returns nullptr when nothing matches.
template <class W>
W *child(QWidget &w, const char *name, int index = -1)
{
    for (W *c : w.findChildren<W *>(QString::fromLatin1(name))) {
        if (index < 0 || c->property("Index").toInt() == index)
            return c;
    }
    return nullptr;
}

// Tests call this before sending keys or clicks, so the dialog is on screen and reports Activated.
// QTRY_VERIFY polls until that holds. On failure it returns only from this helper, and the calling
// test goes on.
void showAndActivate(ModalDialog &w)
{
    w.show();
    QTRY_VERIFY(w.Activated());
}

} // namespace

class tst_IgnoreColumnsWindows : public QObject
{
    Q_OBJECT

    ServerInfo m_server;

    // Builds the key for the Orders table of the given schema on this server and database, with
    // object id 0. Tests use it to read back what the dialogs saved.
    QString key(const QString &schema = QStringLiteral("dbo")) const
    {
        return IgnoredColumnsKey(m_server.strName, kDb, ObjectRef{schema, QStringLiteral("Orders"), 0});
    }
    // GetIgnoredColumns fills columns with the list stored for this mode under key(schema). The
    // list is empty when nothing is stored.
    QStringList stored(long mode, const QString &schema = QStringLiteral("dbo")) const
    {
        QStringList columns;
        GetIgnoredColumns(mode, key(schema), columns);
        return columns;
    }
    // Load takes this id to tell the two same-named Orders tables apart.
    long ordersId(const QString &schema)
    {
        return catfix::objectId(m_server, kDb, schema, QStringLiteral("Orders"));
    }

private slots:
    // The two tables give the column counts that the tick strings check. dbo.Orders has Id, Note
    // and Total, and sales.Orders has Id and Region.
    void initTestCase()
    {
        qvntest::resetTestHome();
        SetFilePaths();
        QString error;
        QVERIFY2(catfix::buildInstance(kInstance, VersionProfile::Current, {}, &error), qPrintable(error));
        QVERIFY2(catfix::runSql(kInstance, QString(),
                                QStringLiteral("CREATE DATABASE IgWinDb\nGO\nUSE IgWinDb\nGO\n"
                                               "CREATE TABLE dbo.Orders (Id int NOT NULL, Note varchar(20) NULL, Total money NULL)\nGO\n"
                                               "CREATE SCHEMA sales\nGO\n"
                                               "CREATE TABLE sales.Orders (Id int NOT NULL, Region nvarchar(10) NULL)\nGO\n"),
                                &error),
                 qPrintable(error));
        m_server = catfix::localServer(kInstance, VersionProfile::Current);
        // Both server entries are set, because the tests load the editor with Source as well as
        // Target.
        gudtServ[0] = m_server;
        gudtServ[1] = m_server;
    }
    // Runs before each test so that it starts with no stored lists. It also removes a folder at a
    // file's path, which editorKeepsWindowOpenWhenTheWriteFails creates on purpose.
    void init()
    {
        for (long mode : {1L, 2L, 3L}) {
            QFile::remove(GetIgnoredColsIniFile(mode));
            QDir(GetIgnoredColsIniFile(mode)).removeRecursively();
        }
    }

    void editorCaptionsByMode_data()
    {
        QTest::addColumn<long>("mode");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("instruction");
        QTest::newRow("data comparison") << 1L << "Ignore Columns - Data Comparison"
                                         << "Deselect columns which you want to be ignored during data comparison.";
        QTest::newRow("structure comparison") << 2L << "Ignore Columns - Structure Comparison"
                                              << "Deselect columns which you want to be ignored during structure comparison.";
        QTest::newRow("data analysis") << 3L << "Ignore Columns - Data Analysis"
                                       << "Deselect columns which you want to be ignored during data analysis.";
        // Mode 0 is not a mode: the editor leaves the title and instruction empty and shows one
        // message.
        QTest::newRow("no mode") << 0L << "" << "";
    }
    // The first label and the title depend on the mode. The table label, the other labels and the
    // button tooltips are the same for every mode.
    void editorCaptionsByMode()
    {
        QFETCH(long, mode);
        QFETCH(QString, caption);
        QFETCH(QString, instruction);
        // answers.shown() gives the messages shown while the dialog works, which lets each test
        // count them.
        qvntest::ScriptedAnswerer answers;
        frmIgnoreColumnsAdd dlg;
        dlg.Load(mode, Source, m_server.strName, kDb, QStringLiteral("Orders"), 0);
        QCOMPARE(dlg.windowTitle(), caption);
        QCOMPARE(child<QLabel>(dlg, "lblGen", 0)->text(), instruction);
        QCOMPARE(answers.shown().size(), mode == 0 ? 1 : 0);
        if (mode == 0)
            QCOMPARE(answers.shown().at(0).text, QStringLiteral("menmMode not set"));
        // The label joins table, database and server, with the server name taken from the fixture.
        QCOMPARE(child<QLabel>(dlg, "lblTableName")->text(),
                 QStringLiteral("Table: Orders (Database: IgWinDb, Server: ") + m_server.strName + QLatin1Char(')'));
        QCOMPARE(child<QLabel>(dlg, "lblGen", 1)->text(), QStringLiteral("Selected columns are processed during comparison."));
        QCOMPARE(child<QLabel>(dlg, "lblGen", 2)->toolTip(), QStringLiteral("Click here to select all columns"));
        QCOMPARE(child<QLabel>(dlg, "lblGen", 3)->toolTip(), QStringLiteral("Click here to deselect all columns"));
        QCOMPARE(child<QPushButton>(dlg, "cmdOK")->toolTip(), QStringLiteral("Accept changes and close dialog (Enter)"));
        QCOMPARE(child<QPushButton>(dlg, "cmdCancel")->toolTip(), QStringLiteral("Cancel changes and close dialog (Esc)"));
        QCOMPARE(child<QPushButton>(dlg, "cmdHelp")->toolTip(), QStringLiteral("Display help file (F1)"));
    }

    // A name stored in another letter case still names the column: the table reader
    // leaves it out, so the editor shows it unticked, and saving keeps the column's own case.
    void editorShowsAndSavesTheList()
    {
        // Mode 2 stores "NOTE" in upper case for dbo.Orders.
        QVERIFY(SaveIgnoredColumns(2, key(), {QStringLiteral("NOTE")}, 1));
        qvntest::ScriptedAnswerer answers;
        frmIgnoreColumnsAdd dlg;
        // The dbo table's id makes Load read dbo.Orders rather than sales.Orders.
        dlg.Load(2, Source, m_server.strName, kDb, QStringLiteral("Orders"), ordersId(QStringLiteral("dbo")));
        CheckList *list = dlg.columnList();
        QCOMPARE(child<CheckList>(dlg, "pvlSqlObj", 0), list);
        // The rows are Id, Note and Total in table order. Column 1 holds the type text, spaced as
        // "varchar (20)".
        QCOMPARE(list->itemCount(), 3);
        QCOMPARE(list->cellText(1, 0), QStringLiteral("Note"));
        QCOMPARE(list->cellText(1, 1), QStringLiteral("varchar (20)"));
        // Only Note is unticked, because the stored "NOTE" matches it regardless of case.
        QCOMPARE(ticks(list), QStringLiteral("101"));
        showAndActivate(dlg);
        // Unticking Total (row 2) adds a second ignored column, so saving must write both Note and
        // Total.
        list->setTicked(2, false);
        QTest::keyClick(&dlg, Qt::Key_Return);
        QVERIFY(!dlg.isVisible());
        // The save succeeded with no message, and the sales table's list for mode 2 stays empty.
        QVERIFY(answers.shown().isEmpty());
        QVERIFY(dlg.DataSaved());
        QCOMPARE(dlg.IgnoredColsCount(), 2L);
        QCOMPARE(stored(2), (QStringList{"Note", "Total"}));
        QVERIFY(stored(2, QStringLiteral("sales")).isEmpty());
    }

    void editorOfTheOtherSchemasTable()
    {
        // The mode 3 list is stored for dbo.Orders only.
        QVERIFY(SaveIgnoredColumns(3, key(), {QStringLiteral("Note")}, 1));
        frmIgnoreColumnsAdd dlg;
        // With the sales id, the editor shows sales.Orders (Id, Region). Both rows are ticked
        // because the dbo list does not apply to it.
        dlg.Load(3, Target, m_server.strName, kDb, QStringLiteral("Orders"), ordersId(QStringLiteral("sales")));
        QCOMPARE(dlg.columnList()->cellText(1, 0), QStringLiteral("Region"));
        QCOMPARE(ticks(dlg.columnList()), QStringLiteral("11"));
        showAndActivate(dlg);
        dlg.columnList()->setTicked(1, false);
        child<QPushButton>(dlg, "cmdOK")->click();
        QVERIFY(dlg.DataSaved());
        // Saving writes only the sales key. The dbo list keeps Note.
        QCOMPARE(stored(3, QStringLiteral("sales")), QStringList{QStringLiteral("Region")});
        QCOMPARE(stored(3), QStringList{QStringLiteral("Note")});
    }

    void editorLinksAndRefusal()
    {
        QVERIFY(SaveIgnoredColumns(1, key(), {QStringLiteral("Note")}, 1));
        qvntest::ScriptedAnswerer answers;
        frmIgnoreColumnsAdd dlg;
        dlg.Load(1, Source, m_server.strName, kDb, QStringLiteral("Orders"), 0);
        showAndActivate(dlg);
        // lblGen 3 is the deselect-all link, so activating it unticks every row.
        emit child<QLabel>(dlg, "lblGen", 3)->linkActivated(QStringLiteral("#"));
        QCOMPARE(ticks(dlg.columnList()), QStringLiteral("000"));
        // OK with no column ticked is refused. The dialog stays open, one Information message is
        // shown, and the stored list is untouched.
        child<QPushButton>(dlg, "cmdOK")->click();
        QVERIFY(dlg.isVisible());
        QCOMPARE(answers.shown().size(), 1);
        QCOMPARE(answers.shown().at(0).text, QStringLiteral("Please select at least one column or click Cancel button."));
        QCOMPARE(answers.shown().at(0).icon, MsgIcon::Information);
        QCOMPARE(stored(1), QStringList{QStringLiteral("Note")});

        // lblGen 2 is the select-all link. Saving with every column ticked ignores none.
        emit child<QLabel>(dlg, "lblGen", 2)->linkActivated(QStringLiteral("#"));
        QCOMPARE(ticks(dlg.columnList()), QStringLiteral("111"));
        child<QPushButton>(dlg, "cmdOK")->click();
        QVERIFY(!dlg.isVisible());
        QVERIFY(dlg.DataSaved());
        QCOMPARE(dlg.IgnoredColsCount(), 0L);
        QVERIFY(stored(1).isEmpty());
        // An emptied list must leave no Orders section in the data-comparison file, or the file
        // must not exist at all.
        QFile file(gstrIgnoredColsDataIni);
        QVERIFY(!file.open(QIODevice::ReadOnly) || !QString::fromUtf8(file.readAll()).contains(QStringLiteral("Orders")));
    }

    // A folder where the file should be: the write fails whoever runs the test.
    void editorKeepsWindowOpenWhenTheWriteFails()
    {
        // Creates a folder at the mode 2 file's path, so both reading and writing that file fail.
        QVERIFY(QDir().mkpath(gstrIgnoredColsStructIni));
        qvntest::ScriptedAnswerer answers;
        frmIgnoreColumnsAdd dlg;
        // Even though the read failed, Load shows all three columns ticked and reports the failure
        // in one message.
        dlg.Load(2, Source, m_server.strName, kDb, QStringLiteral("Orders"), 0);
        // the list could not be read: said once
        QCOMPARE(answers.shown().size(), 1);
        QVERIFY2(answers.shown().at(0).text.contains(QStringLiteral("cannot be read")), qPrintable(answers.shown().at(0).text));
        QCOMPARE(ticks(dlg.columnList()), QStringLiteral("111"));
        // Clears the recorded messages so that the count below includes only the save failure.
        MessageService::clearHistory();
        showAndActivate(dlg);
        // Unticking Id makes a list to save. The failed write keeps the dialog open, leaves
        // DataSaved false and the count at 0, and shows an Exclamation message.
        dlg.columnList()->setTicked(0, false);
        child<QPushButton>(dlg, "cmdOK")->click();
        QVERIFY(dlg.isVisible());
        QVERIFY(!dlg.DataSaved());
        QCOMPARE(dlg.IgnoredColsCount(), 0L);
        QCOMPARE(answers.shown().size(), 1);
        QVERIFY2(answers.shown().at(0).text.startsWith(QStringLiteral("Saving list of ignored columns failed.")),
                 qPrintable(answers.shown().at(0).text));
        QCOMPARE(answers.shown().at(0).icon, MsgIcon::Exclamation);
        // The dialog is still open, so it is closed here.
        dlg.done(QDialog::Rejected);
    }

    void editorShowUpAndKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("saved");
        QTest::newRow("Enter saves") << int(Qt::Key_Return) << true;
        QTest::newRow("Esc leaves the list") << int(Qt::Key_Escape) << false;
    }
    // ShowUp runs the dialog modally and blocks. The keys are therefore sent from a zero-delay
    // timer, which runs inside the dialog's event loop once the dialog is the active modal widget
    // and reports Activated.
    void editorShowUpAndKeys()
    {
        QFETCH(int, key);
        QFETCH(bool, saved);
        qvntest::ScriptedAnswerer answers;
        QTimer::singleShot(0, [&]() {
            (void)QTest::qWaitFor([]() { return QApplication::activeModalWidget() != nullptr; });
            auto *dlg = qobject_cast<frmIgnoreColumnsAdd *>(QApplication::activeModalWidget());
            if (!dlg)
                return;
            (void)QTest::qWaitFor([dlg]() { return dlg->Activated(); });
            // Unticks Note (row 1), then sends the key to the column list. Enter accepts and Esc
            // cancels.
            dlg->columnList()->setTicked(1, false);
            QTest::keyClick(dlg->columnList(), Qt::Key(key));
            // Rejecting any dialog still open lets ShowUp return.
            if (dlg->isVisible())
                dlg->done(QDialog::Rejected);  // never leave the test hanging
        });
        // Both outputs start at values ShowUp must overwrite: the opposite of the expected flag,
        // and -1.
        bool dataSaved = !saved;
        long count = -1;
        frmIgnoreColumnsAdd::ShowUp(1, Source, m_server.strName, kDb, QStringLiteral("Orders"), 0, dataSaved, count);
        QCOMPARE(dataSaved, saved);
        // Enter saves only Note, so the count is 1. Esc saves nothing, and the count is 0.
        QCOMPARE(count, saved ? 1L : 0L);
        QCOMPARE(stored(1), saved ? QStringList{QStringLiteral("Note")} : QStringList());
    }

    void editorHelp()
    {
        qvntest::ScriptedAnswerer answers;
        frmIgnoreColumnsAdd dlg;
        dlg.Load(2, Source, m_server.strName, kDb, QStringLiteral("Orders"), 0);
        showAndActivate(dlg);
        // Without its page installed, F1 says so.
        const QString savedAppPath = gstrAppPath;
        // A folder that holds no help pages.
        gstrAppPath = qvntest::testHome() + QStringLiteral("/nohelp/");
        QTest::keyClick(&dlg, Qt::Key_F1);
        QCOMPARE(answers.shown().size(), 1);
        // The message names the dialog's page, 130.html, and no help window opens.
        QVERIFY2(answers.shown().at(0).text.contains(QStringLiteral("130.html")), qPrintable(answers.shown().at(0).text));
        QVERIFY(!frmHelp::instance());
        // With the pages the build puts beside the program, it opens the help window at the
        // topic, and the dialog stays as it was.
        gstrAppPath = QStringLiteral(QVN_BINARY_DIR "/");
        QTest::keyClick(&dlg, Qt::Key_F1);
        gstrAppPath = savedAppPath;
        // The second F1 adds no message. It opens the help window at the absolute path of
        // help/130.html.
        QCOMPARE(answers.shown().size(), 1);
        QVERIFY(frmHelp::instance());
        QCOMPARE(frmHelp::instance()->currentPage(), QFileInfo(QStringLiteral(QVN_BINARY_DIR "/help/130.html")).absoluteFilePath());
        // Deletes the help window that F1 opened.
        delete frmHelp::instance();
        QVERIFY(dlg.isVisible());
        dlg.done(QDialog::Rejected);
    }

    void reportWindow()
    {
        // Mode 1 stores two dbo columns and one sales column. The mode 2 list must not show in
        // this report.
        QVERIFY(SaveIgnoredColumns(1, key(), {QStringLiteral("Note"), QStringLiteral("Total")}, 2));
        QVERIFY(SaveIgnoredColumns(1, key(QStringLiteral("sales")), {QStringLiteral("Region")}, 1));
        QVERIFY(SaveIgnoredColumns(2, key(), {QStringLiteral("Id")}, 1));
        qvntest::ScriptedAnswerer answers;
        frmIgnoreColumnsView view;
        view.Load(1);
        QCOMPARE(view.windowTitle(), QStringLiteral("Ignore Columns - Data Comparison"));
        QCOMPARE(child<QLabel>(view, "lblGen", 0)->text(),
                 QStringLiteral("The columns listed below are ignored during data comparisons."));
        Grid *grid = child<Grid>(view, "vsfGrid");
        // The grid has a header row plus three records. Row 3 is the sales record, so the dbo rows
        // come first.
        QCOMPARE(grid->rows(), 4);
        QCOMPARE(grid->textMatrix(0, 3), QStringLiteral("Column"));
        QCOMPARE(grid->textMatrix(3, 0), m_server.strName);
        QCOMPARE(grid->textMatrix(3, 1), kDb);
        QCOMPARE(grid->textMatrix(3, 2), QStringLiteral("sales.Orders"));
        QCOMPARE(grid->textMatrix(3, 3), QStringLiteral("Region"));
        QCOMPARE(child<QLabel>(view, "lblCount")->text(), QStringLiteral("Number of columns listed: 3"));

        child<QPushButton>(view, "cmdCopyToClipboard")->click();
        // Each report line reads "server, database, schema.table, column" and ends with CRLF.
        const QString firstLine = m_server.strName + QStringLiteral(", IgWinDb, dbo.Orders, Note\r\n");
        QVERIFY(QGuiApplication::clipboard()->text().startsWith(firstLine));

        QString proposed;
        const QString target = qvntest::testHome() + QStringLiteral("/Documents/ignored.txt");
        // The chooser is replaced so that it records the proposed file name and returns the test
        // path without a dialog. It is cleared afterwards.
        gSaveFileChooser = [&](QWidget *, const QString &p) { proposed = p; return target; };
        child<QPushButton>(view, "cmdCopyToFile")->click();
        gSaveFileChooser = {};
        QVERIFY2(proposed.contains(QStringLiteral("Report")), qPrintable(proposed));
        QFile written(target);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The file gets the same text as the clipboard.
        QVERIFY(QString::fromUtf8(written.readAll()).startsWith(firstLine));

        QList<QUrl> opened;
        const auto oldOpener = gUrlOpener;
        // The opener is replaced so that it records URLs instead of starting a program, and the
        // old one is restored afterwards.
        gUrlOpener = [&](const QUrl &url) { opened << url; return true; };
        child<QPushButton>(view, "cmdSendToNotepad")->click();
        gUrlOpener = oldOpener;
        // The Notepad button opens exactly one URL and shows no message.
        QCOMPARE(opened.size(), 1);
        QVERIFY(answers.shown().isEmpty());

        showAndActivate(view);
        // Esc closes the report window.
        QTest::keyClick(&view, Qt::Key_Escape);
        QVERIFY(!view.isVisible());
    }

    void emptyReport()
    {
        qvntest::ScriptedAnswerer answers;
        frmIgnoreColumnsView view;
        // init removed every stored list, so mode 2 has nothing to show.
        view.Load(2);
        QCOMPARE(view.windowTitle(), QStringLiteral("Ignore Columns - Structure Comparison"));
        // The grid keeps only its header row.
        QCOMPARE(child<Grid>(view, "vsfGrid")->rows(), 1);
        QCOMPARE(child<QLabel>(view, "lblCount")->text(), QStringLiteral("Number of columns listed: 0"));
        child<QPushButton>(view, "cmdCopyToClipboard")->click();
        child<QPushButton>(view, "cmdCopyToFile")->click();
        child<QPushButton>(view, "cmdSendToNotepad")->click();
        // Each of the three buttons refuses with its own message, in the order clicked.
        QCOMPARE(answers.shown().size(), 3);
        QCOMPARE(answers.shown().at(0).text, QStringLiteral("There is nothing to copy to the Clipboard."));
        QCOMPARE(answers.shown().at(1).text, QStringLiteral("There is nothing to copy to file."));
        QCOMPARE(answers.shown().at(2).text, QStringLiteral("There is nothing to send to the Notepad."));
    }
};

QTEST_MAIN(tst_IgnoreColumnsWindows)
#include "tst_ignorecolumnswindows.moc"
