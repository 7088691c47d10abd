// The data viewer on the local server: the grid of a small table, Stop, Esc and the
// memory budget during loading, the count messages, and its exports (golden files); its
// rows kept in a small window of memory and a temporary file.

#include "ExportTestViews.h"
#include "TestSupport.h"
#include "ViewFixture.h"

#include "core/CFileDialog.h"
#include "core/Main.h"
#include "core/RunFlags.h"
#include "core/Shell.h"
#include "platform/widgets/CellText.h"
#include "tabledata/DataViewModel.h"
#include "tabledata/frmDataView.h"
#include "tabledata/frmExport.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <sys/stat.h>

namespace {

/// Runs `step` on every turn of the event loop while `form` is shown; a failed check in
/// it closes the form, so that no test waits on a window.
void whileOpen(QDialog *form, const std::function<void()> &step)
{
    // The timer is a child of the form, so it is deleted with it and the step, which captures the
    // form by pointer, never runs after the form is gone; an interval of 0 fires on every idle
    // turn of whatever event loop is running.
    auto *timer = new QTimer(form);
    QObject::connect(timer, &QTimer::timeout, form, [form, timer, step]() {
        // Turns before the form is shown, or after it hides, are skipped, so the step only ever
        // sees a visible form.
        if (!form->isVisible())
            return;
        step();
        // A failed QCOMPARE or QVERIFY inside the step only returns from the step; rejecting the
        // form ends its loop, so the blocking call in the test returns and Qt Test reports the
        // failure instead of hanging.
        if (QTest::currentTestFailed()) {
            timer->stop();
            form->done(QDialog::Rejected);
        }
    });
    timer->start(0);
}

// Finds the label by object name among all descendants of the form, not only its direct children,
// and returns its text.
QString label(QWidget *form, const char *name)
{
    return form->findChild<QLabel *>(QLatin1String(name))->text();
}

// Searches all descendants by object name; Qt's findChild gives null when no button has that name.
QPushButton *button(QWidget *form, const char *name)
{
    return form->findChild<QPushButton *>(QLatin1String(name));
}

/// The descriptors of this process open on files of the temporary folder that no longer
/// have a name there, by their /proc path.
QStringList openUnlinkedTempFiles()
{
    // Linux only: each entry of /proc/self/fd is a symbolic link from a descriptor number to the
    // file it is open on.
    QStringList open;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    const QString temp = QDir::tempPath() + QLatin1Char('/');
    // QDir::System is needed because the link of a deleted file points at nothing, and QDir::Files
    // alone leaves such broken links out.
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        // The kernel appends " (deleted)" to the link target once the file has lost its name, e.g.
        // "/tmp/abc (deleted)"; files that still have a name, or that lie outside the temporary
        // folder, are not counted.
        if (target.startsWith(temp) && target.endsWith(QLatin1String(" (deleted)")))
            open << fds.filePath(fd);
    }
    return open;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as an empty array, so a comparison against it fails
    // rather than the test stopping.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// Exports the viewer's grid through its Export button into `file` (HTML, or CSV with or
/// without quotes), answering the questions.
void exportFromViewer(frmDataView &form, const QString &file, bool html, bool quote)
{
    // The runner selects the target file and reports the dialog as accepted, so no file dialog
    // waits for a user.
    CFileDialog::setRunner([file](QFileDialog &dialog) {
        dialog.selectFile(file);
        return true;
    });
    auto *timer = new QTimer(&form);
    // The export form is modal, so it can only be driven from a timer that polls the active modal
    // widget until it is a frmExport whose Activated() is true.
    QObject::connect(timer, &QTimer::timeout, &form, [timer, html]() {
        auto *exp = qobject_cast<frmExport *>(QApplication::activeModalWidget());
        if (!exp || !exp->Activated())
            return;
        // The timer stops before any click, so each export form is answered once; optGen1 is
        // checked only for the CSV exports, and HTML keeps the form's default choice.
        timer->stop();
        if (!html)
            exp->findChild<QRadioButton *>(QStringLiteral("optGen1"))->setChecked(true);
        exp->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
    });
    timer->start(0);
    // The answerer must exist before cmdExport_Click, because the questions come up while that
    // call is still running; for CSV the first answer follows quote and the second is No, and HTML
    // gets one No.
    qvntest::ScriptedAnswerer answers;
    answers.answers = html ? QList<MsgResult>{MsgResult::No} : QList<MsgResult>{quote ? MsgResult::Yes : MsgResult::No, MsgResult::No};
    form.cmdExport_Click();
}

} // namespace

// Qt Test runs initTestCase once, then each private slot in declaration order, and cleanup after
// each of them.
class TestDataView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qvntest::resetTestHome();
        // With the English (United States) locale, QLocale().toString writes 5000 as "5,000",
        // which is the form that the expected count texts rely on.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        SetFilePaths();
        QString error;
        QVERIFY2(viewfix::build(false, &error), qPrintable(error));
        viewfix::useAsSource();
        // Every URL open is reported as done and nothing is launched.
        gUrlOpener = [](const QUrl &) { return true; };
    }
    // Undoes the block interval, memory budget, window size and file-dialog runner that single
    // tests override, so none of them carries into the next test.
    void cleanup()
    {
        frmDataView::setBlockInterval(-1);
        DataViewModel::setMemoryBudget(0);
        DataViewModel::setWindowBytes(0);
        CFileDialog::setRunner({});
    }

    void threeRows()
    {
        qvntest::ScriptedAnswerer answers;
        frmDataView form;
        bool checked = false;
        whileOpen(&form, [&]() {
            // The step waits for a finished load and a shown grid, because the cells are only
            // final then.
            if (!form.isVisible() || form.loading() || !form.findChild<QTableView *>(QStringLiteral("VSFlexGrid1"))->isVisible())
                return;
            auto *grid = form.findChild<QTableView *>(QStringLiteral("VSFlexGrid1"));
            QAbstractItemModel *m = grid->model();
            // Column 0 is a row number starting at 1 and is not a table column, so the table's own
            // columns start at index 1 and Name is at index 2.
            QCOMPARE_EQ(m->rowCount(), 3);
            QCOMPARE_EQ(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Row"));
            QCOMPARE_EQ(m->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Name"));
            for (int r = 0; r < 3; ++r)
                QCOMPARE_EQ(m->index(r, 0).data().toString(), QString::number(r + 1));
            // A database NULL is displayed as the text "Null".
            QCOMPARE_EQ(m->index(1, 3).data().toString(), QStringLiteral("Null"));
            QCOMPARE_EQ(m->index(2, 2).data().toString(), QStringLiteral("静かな港の物語"));
            QVERIFY(grid->alternatingRowColors());
            QCOMPARE_EQ(grid->palette().color(QPalette::AlternateBase), QColor(0, 255, 255));
            // After a complete load, Stop is disabled, Export is enabled, and the progress bar and
            // current-record label are hidden.
            QVERIFY(!button(&form, "cmdStop")->isEnabled());
            QVERIFY(button(&form, "cmdExport")->isEnabled());
            QVERIFY(form.findChild<QProgressBar *>(QStringLiteral("prbProgress"))->isHidden());
            QVERIFY(form.findChild<QLabel *>(QStringLiteral("lblCurRec"))->isHidden());
            QCOMPARE_EQ(label(&form, "lblStats"), QStringLiteral("Number of records: 3"));
            QCOMPARE_EQ(label(&form, "lblTableName0"),
                        QStringLiteral("Table: Three (Database: ViewFix, Server: (localdb)\\Fix)"));
            // The screenshot goes into the build folder for inspection; no check is made against
            // it.
            form.grab().save(QStringLiteral(QVN_BINARY_DIR "/dataview-three.png"));
            checked = true;
            // Closing through Exit ends the form's loop, so ShowUp returns and the checks after it
            // run.
            button(&form, "cmdExit")->click();
            return;
        });
        form.ShowUp(QStringLiteral("[dbo].[Three]"), QStringLiteral("Three"), QStringLiteral("ViewFix"), Source, 0);
        QVERIFY(checked);
        // A table that loads normally raises no message box.
        QVERIFY(answers.shown().isEmpty());
    }

    // An empty table ends with an Information message and a missing table with an Exclamation; in
    // both cases the form never shows.
    void countMessages_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("lastText");
        QTest::addColumn<int>("icon");
        QTest::newRow("empty") << "Empty" << "Table Empty (Database: ViewFix, Server: (localdb)\\Fix) doesn't contain any data."
                               << int(MsgIcon::Information);
        QTest::newRow("missing") << "Missing"
                                 << "Error while reading data from table Missing (Database: ViewFix, Server: (localdb)\\Fix)."
                                 << int(MsgIcon::Exclamation);
    }
    void countMessages()
    {
        QFETCH(QString, table);
        QFETCH(QString, lastText);
        QFETCH(int, icon);
        qvntest::ScriptedAnswerer answers;
        frmDataView form;
        form.ShowUp(QStringLiteral("[dbo].[") + table + QLatin1Char(']'), table, QStringLiteral("ViewFix"), Source, 0);
        QVERIFY(!form.isVisible());
        QVERIFY(!answers.shown().isEmpty());
        // Only the last message is checked, because other messages may come before it.
        QCOMPARE(answers.shown().last().text, lastText);
        QCOMPARE(answers.shown().last().title, QStringLiteral("View Data"));
        QCOMPARE(int(answers.shown().last().icon), icon);
    }

    void stopMidLoad()
    {
        // Each test that sets this interval relies on cleanup to restore it.
        frmDataView::setBlockInterval(0);
        qvntest::ScriptedAnswerer answers;
        frmDataView form;
        bool stopped = false;
        bool done = false;
        const QString file = gstrDataFolder + QStringLiteral("stopped.htm");
        whileOpen(&form, [&]() {
            if (!form.isVisible())
                return;
            // Stop is clicked once, after at least 1234 rows; the stopped flag keeps later turns
            // from clicking it again.
            if (!stopped && form.model()->rowCount() >= 1234) {
                stopped = true;
                button(&form, "cmdStop")->click();
                return;
            }
            // The checks wait for loading to end after the Stop, since rows may still arrive in
            // between.
            if (!stopped || form.loading())
                return;
            const long long rows = form.model()->rowCount();
            // More than 1234 rows but fewer than the whole table shows that Stop cut the load
            // short.
            QVERIFY(rows >= 1234 && rows < viewfix::kManyRows);
            QVERIFY(form.stoppedEarly());
            // After a stop, lblCurRec holds the loaded count in the locale's grouping, e.g.
            // "1,300", and the progress bar stays visible.
            QCOMPARE_EQ(label(&form, "lblCurRec"), QLocale().toString(rows));
            QVERIFY(!form.findChild<QProgressBar *>(QStringLiteral("prbProgress"))->isHidden());
            QVERIFY(!button(&form, "cmdStop")->isEnabled());
            QVERIFY(button(&form, "cmdExport")->isEnabled());
            exportFromViewer(form, file, true, false);
            const QString html = QString::fromUtf8(readFile(file));
            // The HTML heading gives both the table's total of 5,000 records and the number
            // actually loaded.
            QVERIFY2(html.contains(QStringLiteral("<br> Number of records: 5,000<br> Number of records loaded: ")
                                   + QString::number(rows) + QStringLiteral("<p>")),
                     qPrintable(html.left(400)));
            // One <TR> per loaded row plus one for the header row.
            QCOMPARE_EQ(html.count(QStringLiteral("<TR>")), rows + 1);
            done = true;
            button(&form, "cmdExit")->click();
            return;
        });
        form.ShowUp(QStringLiteral("[dbo].[Many]"), QStringLiteral("Many"), QStringLiteral("ViewFix"), Source, 0);
        QVERIFY(done);
    }

    void escDuringLoadClosesAfterBlock()
    {
        frmDataView::setBlockInterval(0);
        frmDataView form;
        long long rowsAtEsc = -1;
        whileOpen(&form, [&]() {
            if (rowsAtEsc >= 0 || form.model()->rowCount() < 100)
                return;
            rowsAtEsc = form.model()->rowCount();
            // sendEvent delivers the key synchronously, so the visibility check right after it
            // sees the state the Esc handler left.
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(&form, &esc);
            QVERIFY(form.isVisible()); // closing waits for the loading to end
            return;
        });
        form.ShowUp(QStringLiteral("[dbo].[Many]"), QStringLiteral("Many"), QStringLiteral("ViewFix"), Source, 0);
        QVERIFY(!form.isVisible());
        QVERIFY(rowsAtEsc >= 100);
        // Loading ends no more than one row after the Esc, so storedRows may exceed the count seen
        // at Esc by at most one.
        QVERIFY(form.model()->storedRows() <= rowsAtEsc + 1);
    }

    void memoryBudgetEndsAsStop()
    {
        // The budget is in bytes and must be set before the form loads.
        DataViewModel::setMemoryBudget(50000);
        qvntest::ScriptedAnswerer answers;
        frmDataView form;
        long long rows = -1;
        whileOpen(&form, [&]() {
            if (!form.isVisible() || form.loading() || !form.findChild<QTableView *>()->isVisible())
                return;
            rows = form.model()->rowCount();
            // Running out of budget counts as a stop: stoppedEarly is true and the buttons are set
            // as after Stop.
            QVERIFY(form.stoppedEarly());
            QVERIFY(!button(&form, "cmdStop")->isEnabled());
            QVERIFY(button(&form, "cmdExport")->isEnabled());
            button(&form, "cmdExit")->click();
            return;
        });
        form.ShowUp(QStringLiteral("[dbo].[Many]"), QStringLiteral("Many"), QStringLiteral("ViewFix"), Source, 0);
        QVERIFY(rows > 0 && rows < viewfix::kManyRows);
        QCOMPARE(form.model()->storedRows(), rows);
        QVERIFY(form.model()->storedBytes() <= 50000);
        // Exactly one message is raised, and it names the number of rows kept, e.g. "Only first
        // 1,234 records can be displayed.".
        QCOMPARE(answers.shown().size(), 1);
        QCOMPARE(answers.shown().at(0).text,
                 QStringLiteral("Only first ") + QLocale().toString(rows) + QStringLiteral(" records can be displayed."));
    }

    void windowedRowsReadBackWhole()
    {
        // A model that keeps one block of rows in memory shows and exports the same cells
        // as one that keeps them all; the rows it let go wait in an owner-only file that
        // no folder lists and that is gone with the model.
        const QStringList names{QStringLiteral("N"), QStringLiteral("Text"), QStringLiteral("Wide")};
        // The text is 503 characters longer than kShownCellChars and ends in "end", so a cut in
        // the display and a whole export can both be told apart.
        const QString longText = QString(kShownCellChars + 500, QLatin1Char('x')) + QStringLiteral("end");
        auto fill = [&](DataViewModel &m) {
            m.setColumns(names);
            m.setNumericColumns({true, false, false});
            for (int r = 0; r < 20000; ++r) {
                // For example, r=0 and r=997 get the long text, r=5 gets an empty string and r=7
                // gets "row 7"; multiples of 997 take the long text before the %5 test applies.
                const QString text = r % 997 == 0 ? longText : r % 5 == 0 ? QString() : QStringLiteral("row %1").arg(r);
                // One row in three gets non-Latin text, e.g. "港3"; the others get the literal text
                // "Null".
                const QString wide = r % 3 == 0 ? QStringLiteral("港%1").arg(r) : QStringLiteral("Null");
                QVERIFY(m.appendRow({QString::number(r * 7), text, wide}));
            }
            // commit comes after the last appendRow, so both models are complete before they are
            // read.
            m.commit();
        };
        auto exported = [](const DataViewModel &m) {
            DataViewExportGrid grid(m, 0xFFFF00);
            ExportGridHeading heading;
            heading.caption = QStringLiteral("Data in Table");
            QBuffer html, csv;
            html.open(QIODevice::WriteOnly);
            csv.open(QIODevice::WriteOnly);
            WriteGridHtml(html, grid, emDataViewGrid, heading, {});
            WriteGridCsv(csv, grid, false, {});
            // The HTML and CSV outputs are joined into one array, so a single comparison covers
            // both formats.
            return html.data() + csv.data();
        };
        // The names in the temporary folder are taken before either model exists, so the later
        // comparisons show that no new named file was left behind.
        const QStringList listedBefore = QDir::temp().entryList({QStringLiteral("qvn-dataview-*")}, QDir::Files);
        DataViewModel whole;
        fill(whole);
        // Taken after the whole model is filled, so the only new descriptor afterwards belongs to
        // the windowed model.
        const QStringList openBefore = openUnlinkedTempFiles();
        QByteArray windowedExport;
        {
            // Set before the windowed model is built and filled; cleanup puts it back.
            DataViewModel::setWindowBytes(1);
            DataViewModel windowed;
            fill(windowed);
            QStringList open = openUnlinkedTempFiles();
            for (const QString &fd : openBefore)
                open.removeOne(fd);
            // Exactly one new descriptor points at a temporary file that has no name, and it is
            // where the rows that left memory are kept.
            QCOMPARE(open.size(), 1);
            struct stat st;
            QVERIFY(::stat(QFile::encodeName(open.at(0)).constData(), &st) == 0);
            // Only the permission bits are compared: read and write for the owner, nothing for
            // group or others.
            QCOMPARE(st.st_mode & 0777, 0600u);
            QCOMPARE(QDir::temp().entryList({QStringLiteral("qvn-dataview-*")}, QDir::Files), listedBefore);

            QCOMPARE(windowed.rowCount(), 20000);
            // Read backwards, so that every block but the last comes back from the file; the
            // window then holds the last block and the first.
            for (int r = 19999; r >= 0; --r)
                for (int c = 0; c <= names.size(); ++c) {
                    QCOMPARE(windowed.cellText(r, c), whole.cellText(r, c));
                    QCOMPARE(windowed.data(windowed.index(r, c), Qt::DisplayRole), whole.data(whole.index(r, c), Qt::DisplayRole));
                }
            // The windowed model must hold less than half of the bytes held by the whole model.
            QVERIFY2(windowed.residentBytes() * 2 < whole.residentBytes(),
                     qPrintable(QStringLiteral("%1 of %2 bytes in memory").arg(windowed.residentBytes()).arg(whole.residentBytes())));
            windowedExport = exported(windowed);
            // Row 997 holds the long text; its displayed value is cut to kShownCellChars + 1
            // characters, while the export taken above keeps it whole.
            QCOMPARE(windowed.data(windowed.index(997, 2), Qt::DisplayRole).toString().size(), kShownCellChars + 1);
            QVERIFY(windowed.readError().isEmpty());

            // Rows that cannot be read back fail the export instead of leaving cells empty.
            QFile cut(open.at(0));
            QVERIFY(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
            cut.close();
            QBuffer csv;
            csv.open(QIODevice::WriteOnly);
            const ExportOutcome outcome = WriteGridCsv(csv, DataViewExportGrid(windowed, 0xFFFF00), false, {});
            QCOMPARE(outcome.status, ExportOutcome::WriteFailed);
            // The failure is reported as WriteFailed, and the model's readError is set, instead of
            // an export with empty cells.
            QVERIFY2(outcome.error.contains(QStringLiteral("temporary file")), qPrintable(outcome.error));
            QVERIFY(!windowed.readError().isEmpty());
        }
        // After the scope closes and the windowed model is destroyed, its descriptor is closed and
        // no named file remains.
        QCOMPARE(openUnlinkedTempFiles(), openBefore);
        QCOMPARE(QDir::temp().entryList({QStringLiteral("qvn-dataview-*")}, QDir::Files), listedBefore);
        const QByteArray wholeExport = exported(whole);
        QVERIFY(wholeExport.contains(longText.toLatin1()));
        // windowedExport was taken before the file was truncated, so it must match the whole model
        // byte for byte.
        QVERIFY(windowedExport == wholeExport);
    }

    void goldenExports_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::newRow("complete") << false;
        QTest::newRow("stopped") << true;
    }
    void goldenExports()
    {
        QFETCH(bool, stop);
        frmDataView::setBlockInterval(0);
        frmDataView form;
        bool done = false;
        const QString tag = stop ? QStringLiteral("dataview_stopped") : QStringLiteral("dataview");
        whileOpen(&form, [&]() {
            if (!form.isVisible())
                return;
            // Stop is clicked during loading once two rows are in, and the check below expects
            // exactly those two rows; the complete run expects all seven.
            if (stop && form.loading() && form.model()->rowCount() >= 2) {
                button(&form, "cmdStop")->click();
                return;
            }
            if (form.loading() || !form.findChild<QTableView *>()->isVisible())
                return;
            QCOMPARE_EQ(form.model()->rowCount(), stop ? 2 : 7);
            const struct {
                QString suffix;
                bool html;
                bool quote;
            } kinds[] = {{QStringLiteral(".htm"), true, false},
                         {QStringLiteral("_quoted.csv"), false, true},
                         {QStringLiteral(".csv"), false, false}};
            for (const auto &k : kinds) {
                // For example, a stopped run with quotes writes dataview_stopped_quoted.csv and
                // compares it with the golden file of the same name.
                const QString file = gstrDataFolder + tag + k.suffix;
                exportFromViewer(form, file, k.html, k.quote);
                QVN_COMPARE_GOLDEN(readFile(file), tag + k.suffix);
            }
            done = true;
            button(&form, "cmdExit")->click();
            return;
        });
        form.ShowUp(QStringLiteral("[dbo].[Hostile]"), QStringLiteral("Hostile"), QStringLiteral("ViewFix"), Source, 0);
        QVERIFY(done);
    }

    void formulaLikeTextsExportAsTexts()
    {
        // Texts a spreadsheet would evaluate go into the CSV file as texts; the negative
        // numbers of numeric columns stay numbers.
        QString error;
        QVERIFY2(viewfix::runScript(QStringLiteral("ViewFix"),
                                    QStringLiteral("CREATE TABLE dbo.Formula (N int, T nvarchar(30), D decimal(6,2))\n"
                                                   "INSERT INTO dbo.Formula VALUES (-5, N'=1+1', -1.25), (-6, N'-2', 0.5)\n"),
                                    &error),
                 qPrintable(error));
        frmDataView form;
        const QString file = gstrDataFolder + QStringLiteral("formula.csv");
        bool done = false;
        whileOpen(&form, [&]() {
            if (!form.isVisible() || form.loading() || !form.findChild<QTableView *>()->isVisible())
                return;
            exportFromViewer(form, file, false, false);
            done = true;
            button(&form, "cmdExit")->click();
        });
        form.ShowUp(QStringLiteral("[dbo].[Formula]"), QStringLiteral("Formula"), QStringLiteral("ViewFix"), Source, 0);
        QVERIFY(done);
        // The texts "=1+1" and "-2" get a leading apostrophe, while the numbers -5 and -1.25 are
        // written as they are; the decimal(6,2) value 0.5 keeps its scale as 0.50, and lines end
        // in CRLF.
        QCOMPARE(QString::fromUtf8(readFile(file)), QStringLiteral("Row,N,T,D\r\n1,-5,'=1+1,-1.25\r\n2,-6,'-2,0.50\r\n"));
    }

    void valuesApart()
    {
        // Date-times 1 ms apart and binaries that only one byte tells apart show apart.
        frmDataView form;
        QStringList stamps;
        QStringList bins;
        whileOpen(&form, [&]() {
            if (!form.isVisible() || form.loading() || !form.findChild<QTableView *>()->isVisible())
                return;
            for (int r = 0; r < 2; ++r) {
                stamps << form.model()->cellText(r, 3);
                bins << form.model()->cellText(r, 4);
            }
            button(&form, "cmdExit")->click();
            return;
        });
        form.ShowUp(QStringLiteral("[dbo].[Hostile]"), QStringLiteral("Hostile"), QStringLiteral("ViewFix"), Source, 0);
        // Column 3 shows seven fractional digits, so values 1 ms apart differ; column 4 shows
        // binaries as 0x followed by hex, one pair per byte.
        QCOMPARE(stamps, (QStringList{QStringLiteral("2024-01-01 10:00:00.0010000"), QStringLiteral("2024-01-01 10:00:00.0020000")}));
        QCOMPARE(bins, (QStringList{QStringLiteral("0x4142"), QStringLiteral("0x414243")}));
    }

    void valuesOfHundredNanosecondsExportWhole()
    {
        // datetime2(7), time(7) and datetimeoffset show and export to 100 ns with the offset.
        QString error;
        QVERIFY2(viewfix::runScript(QStringLiteral("ViewFix"),
                                    QStringLiteral("CREATE TABLE dbo.Precise (Id int NOT NULL, D datetime2(7) NULL, T time(7) NULL, O datetimeoffset NULL)\n"
                                                   "INSERT INTO dbo.Precise VALUES (1, '2024-01-02 03:04:05.1234567', '03:04:05.1234567', "
                                                   "'2024-01-02 03:04:05.1234567 +05:30'), (2, '2024-01-02 03:04:05.1234568', "
                                                   "'23:59:59.9999999', '2024-01-02 03:04:05.1234567 -08:00')\n"),
                                    &error),
                 qPrintable(error));
        const QStringList first{"2024-01-02 03:04:05.1234567", "03:04:05.1234567", "2024-01-02 03:04:05.1234567 +05:30"};
        const QStringList second{"2024-01-02 03:04:05.1234568", "23:59:59.9999999", "2024-01-02 03:04:05.1234567 -08:00"};
        frmDataView form;
        QList<QStringList> shown;
        QByteArray html, csv;
        whileOpen(&form, [&]() {
            if (!form.isVisible() || form.loading() || !form.findChild<QTableView *>()->isVisible())
                return;
            for (int r = 0; r < 2; ++r)
                shown << QStringList{form.model()->cellText(r, 2), form.model()->cellText(r, 3), form.model()->cellText(r, 4)};
            exportFromViewer(form, gstrDataFolder + QStringLiteral("precise.htm"), true, false);
            exportFromViewer(form, gstrDataFolder + QStringLiteral("precise.csv"), false, false);
            html = readFile(gstrDataFolder + QStringLiteral("precise.htm"));
            csv = readFile(gstrDataFolder + QStringLiteral("precise.csv"));
            button(&form, "cmdExit")->click();
        });
        form.ShowUp(QStringLiteral("[dbo].[Precise]"), QStringLiteral("Precise"), QStringLiteral("ViewFix"), Source, 0);
        QCOMPARE(shown, (QList<QStringList>{first, second}));
        for (const QString &v : first + second)
            QVERIFY2(html.contains(("<FONT COLOR = 000000>&nbsp " + v + " &nbsp</TD>").toLatin1()), qPrintable(v));
        // Each CSV line starts with the row number and then the Id, both 1 on the first line.
        QVERIFY2(csv.contains(("1,1," + first.join(u',') + "\r\n2,2," + second.join(u',') + "\r\n").toLatin1()), csv.constData());
    }
};

// QTEST_MAIN creates the QApplication and runs the slots; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestDataView)
#include "tst_dataview.moc"
