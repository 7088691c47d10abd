// The report window: its buttons, export to a file (asked, or fixed by a replay), print
// without a dialog to the default printer or a PDF file, the replay's first activation,
// and the saved-process hooks (Save greyed without them; the export path and the print
// recorded once after a save).

#include "TestSupport.h"
#include "core/AppPaths.h"
#include "core/Main.h"
#include "core/RunFlags.h"
#include "core/TextControlSupport.h"
#include "core/TextHelpers.h"
#include "platform/widgets/TextView.h"
#include "structure/frmReport.h"

#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

namespace {

// Drives the report window through its buttons and through the static ShowUp entry, using one
// shared report text whose CR LF lines, tab, accented letter and elapsed-time line are checked
// after export and print. initTestCase swaps the global save-file chooser for a lambda that counts
// calls, keeps the proposed path and returns m_chosen, so exports never open a dialog. init resets
// that state, the report hooks, the run flags and the message history before each test. Printing
// is forced onto the no-printer path, so each print becomes a PDF in the data folder.
const QString kReport = QStringLiteral("Comparison of databases\r\n\r\n\tdbo.T \u00e9\r\nTime Elapsed: 00:03:05");

// Returns the whole file as UTF-8 text, or an empty string when it cannot be opened, so a file
// that was never written matches the empty expected text of the empty-report row.
QString readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Passing '-' as the output makes pdftotext write the text to standard output; after at most 20
// seconds the output read so far is returned, which may be empty.
QString pdfText(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TestReport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void buttons();
    void exportAsks_data();
    void exportAsks();
    void printGoesToPdfWhenNoPrinter();
    void replayExportsAndPrintsThenCloses();
    void replayExportFailureMarksTheRun();
    void afterSaveExportAndPrintAreRecordedOnce();
    void databaseInformationIsNotSaved();

private:
    qvntest::ScriptedAnswerer m_answers;
    // Chooser calls since init; exportAsks expects 0 of them for an empty report.
    int m_asked = 0;
    // Path the chooser returns; init points it at chosen.txt in the data folder and deletes any
    // earlier copy, so readFile sees only the current test's export.
    QString m_chosen;
    // Last path the window offered to the chooser.
    QString m_proposed;
};

void TestReport::initTestCase()
{
    qvntest::resetTestHome();
    SetFilePaths();
    // Forces the no-printer branch, so cmdPrint writes PDF files; the print and replay tests
    // depend on it.
    SetNoPrinterForced(true);
    // The lambda captures this, so it returns whatever m_chosen the latest init set.
    gSaveFileChooser = [this](QWidget *, const QString &proposed) {
        ++m_asked;
        m_proposed = proposed;
        return m_chosen;
    };
}

void TestReport::init()
{
    m_asked = 0;
    m_chosen = gstrDataFolder + QStringLiteral("chosen.txt");
    QFile::remove(m_chosen);
    // Empty hooks mean no save dialog and nothing recorded; buttons relies on this to find Save
    // greyed.
    gReportWindowHooks = {};
    // Each test starts attended and not failed; the replay tests set the first flag and read the
    // second.
    gblnUnattendedRun = false;
    gblnRunFailed = false;
    MessageService::clearHistory();
}

void TestReport::cleanup()
{
    // The hooks may capture locals of the finished test by reference, such as recorded and
    // dialogs, so they are cleared before those locals are gone.
    gReportWindowHooks = {};
}

void TestReport::buttons()
{
    frmReport f;
    ReportParams p;
    p.Caption = QStringLiteral("Comparison Report");
    f.Load(p, kReport);
    QCOMPARE(f.windowTitle(), QStringLiteral("Comparison Report"));
    QCOMPARE(f.cmdCopyClip->text(), QStringLiteral("Copy To &Clipboard"));
    QCOMPARE(f.cmdCopyToFile->toolTip(), QStringLiteral("Copy report to file"));
    QCOMPARE(f.cmdPrint->toolTip(), QStringLiteral("Print report on the default printer"));
    QCOMPARE(f.cmdExit->toolTip(), QStringLiteral("Close report (Esc)"));
    QVERIFY(!f.cmdSave->isEnabled());   // no save dialog installed
    QVERIFY(!f.cmdSave->isHidden());
    // Any saveComparison hook, even one that always returns false, enables Save on a window loaded
    // afterwards; f was loaded before the hook was set.
    gReportWindowHooks.saveComparison = [](QWidget *, const ReportParams &, QString &) { return false; };
    frmReport g;
    g.Load(p, kReport);
    QVERIFY(g.cmdSave->isEnabled());
    frmReport generic;
    // A third Load argument of true hides Save rather than greying it.
    generic.Load(p, kReport, true);
    QVERIFY(generic.cmdSave->isHidden());

    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    // Esc closes the window, as the exit tooltip says.
    QTest::keyClick(&f, Qt::Key_Escape);
    QVERIFY(!f.isVisible());
}

void TestReport::exportAsks_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<int>("asked");
    QTest::addColumn<QString>("written");
    // Export adds one CR LF after the last line: kReport ends without a break, so the file holds
    // kReport plus CR LF.
    QTest::newRow("report") << kReport << 1 << kReport + "\r\n";
    // Each LF becomes CR LF and a final CR LF is added: 'a\nb' is written as 'a\r\nb\r\n'.
    QTest::newRow("LF lines become CR LF") << "a\nb" << 1 << "a\r\nb\r\n";
    // An empty report never reaches the chooser and writes no file, so readFile returns the empty
    // string.
    QTest::newRow("empty report asks nothing") << "" << 0 << "";
}

void TestReport::exportAsks()
{
    QFETCH(QString, report);
    QFETCH(int, asked);
    QFETCH(QString, written);
    frmReport f;
    f.Load(ReportParams(), report);
    f.cmdCopyToFile->click();
    QCOMPARE(m_asked, asked);
    QCOMPARE(readFile(m_chosen), written);
    if (asked)
        QCOMPARE(m_proposed, gstrDataFolder + QStringLiteral("Report.txt"));
    // A successful export shows no message, whereas each print reports its PDF path.
    QVERIFY(MessageService::history().isEmpty());
}

void TestReport::printGoesToPdfWhenNoPrinter()
{
    const QString first = gstrDataFolder + QStringLiteral("Quorvane Report.pdf");
    // A second print finds the first file and writes a ' (2)' copy instead.
    const QString second = gstrDataFolder + QStringLiteral("Quorvane Report (2).pdf");
    QFile::remove(first);
    QFile::remove(second);
    frmReport f;
    f.Load(ReportParams(), kReport);
    f.cmdPrint->click();
    f.cmdPrint->click();
    QVERIFY(QFile::exists(first));
    QVERIFY(QFile::exists(second));   // the first is never overwritten
    // One message per print; the first names the full path of the first PDF.
    QCOMPARE(MessageService::history().size(), 2);
    QVERIFY(MessageService::history().first().text.contains(first));
    // The text check needs the pdftotext tool; QVN_SKIP_UNLESS_CI decides what happens when it is
    // absent.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QVN_SKIP_UNLESS_CI("pdftotext (poppler-utils) is not installed: the PDF's text not checked");
    QVERIFY(pdfText(first).contains(QStringLiteral("Time Elapsed: 00:03:05")));
}

void TestReport::replayExportsAndPrintsThenCloses()
{
    const QString path = gstrDataFolder + QStringLiteral("replay.txt");
    const QString pdf = gstrDataFolder + QStringLiteral("Quorvane Report.pdf");
    QFile::remove(pdf);
    // Both the run flag and the message service go unattended, so ShowUp returns without anyone
    // closing the window.
    gblnUnattendedRun = true;
    MessageService::setUnattended(true);
    ReportParams p;
    p.RunFromSavedProcess = true;
    p.ExportFilePath = path;
    p.Print = true;
    bool saved = false;
    // The hook notes any call; replaying a saved process must not add printing info to it again,
    // so saved has to stay false.
    gReportWindowHooks.addPrintInfo = [&](const QString &) { return saved = true; };
    frmReport::ShowUp(p, kReport);   // closes itself: an unattended replay waits for nobody
    // Switched off right after ShowUp so unattended mode does not carry into later tests.
    MessageService::setUnattended(false);
    // The path comes from ExportFilePath, so the chooser is never asked, and the file gets the
    // same closing CR LF as an interactive export.
    QCOMPARE(m_asked, 0);
    QCOMPARE(readFile(path), kReport + QStringLiteral("\r\n"));
    QVERIFY(QFile::exists(pdf));
    QVERIFY(!saved);
    QVERIFY(!gblnRunFailed);
}

void TestReport::replayExportFailureMarksTheRun()
{
    gblnUnattendedRun = true;
    MessageService::setUnattended(true);
    ReportParams p;
    p.RunFromSavedProcess = true;
    // Folders that do not exist make the write fail.
    p.ExportFilePath = gstrDataFolder + QStringLiteral("no/such/folder/report.txt");
    frmReport::ShowUp(p, kReport);
    MessageService::setUnattended(false);
    // The failure shows up only through gblnRunFailed and the message history, since ShowUp's
    // result is not used.
    QVERIFY(gblnRunFailed);
    QVERIFY(!MessageService::history().isEmpty());   // the error report
}

void TestReport::afterSaveExportAndPrintAreRecordedOnce()
{
    QStringList recorded;
    // The hook names the process from DbName1, so after Save the window's process name is 'Nightly
    // Shop'.
    gReportWindowHooks.saveComparison = [](QWidget *, const ReportParams &params, QString &name) {
        name = QStringLiteral("Nightly ") + params.DbName1;
        return true;
    };
    // Each recorded export is kept as name|file name|type; the expected type 1 matches the
    // CompType set below.
    gReportWindowHooks.recordExport = [&](const QString &name, const QString &path, long type) {
        recorded << name + QLatin1Char('|') + QFileInfo(path).fileName() + QLatin1Char('|') + QString::number(type);
    };
    gReportWindowHooks.addPrintInfo = [](const QString &) { return true; };
    frmReport f;
    ReportParams p;
    p.DbName1 = QStringLiteral("Shop");
    p.CompType = 1;
    f.Load(p, kReport);
    f.cmdSave->click();
    QVERIFY(f.Saved());
    // Two exports after one save produce a single record.
    f.cmdCopyToFile->click();
    f.cmdCopyToFile->click();
    QCOMPARE(recorded, QStringList{QStringLiteral("Nightly Shop|chosen.txt|1")});

    // Saving again and then printing twice still gives one printing-info message.
    f.cmdSave->click();
    // Drops the messages left by the saves, so only the messages shown while printing are counted.
    MessageService::clearHistory();
    f.cmdPrint->click();
    f.cmdPrint->click();
    QStringList printing;
    // Each print also reports its PDF path, so only messages starting with 'Printing info' are
    // kept.
    for (const MessageRecord &m : MessageService::history())
        if (m.text.startsWith(QStringLiteral("Printing info")))
            printing << m.text;
    QCOMPARE(printing.size(), 1);
    QCOMPARE(printing.first(),
             QStringLiteral("Printing info was added to the saved comparison process:\r\n\r\n\t- process name:\t'Nightly Shop'"
                            "\r\n\r\nNext time when this process is run, the program will automatically print final "
                            "report on the default printer."));
}

// A database information report names no pair of databases: its Save Comparison stays,
// says why it stores nothing, and never opens the save dialog.
void TestReport::databaseInformationIsNotSaved()
{
    int dialogs = 0;
    gReportWindowHooks.saveComparison = [&](QWidget *, const ReportParams &, QString &name) {
        ++dialogs;
        name = QStringLiteral("info");
        return true;
    };
    frmReport f;
    ReportParams p;
    p.Caption = QStringLiteral("Database Information");
    p.Kind = rkDatabaseInfo;
    f.Load(p, kReport);
    QVERIFY(!f.cmdSave->isHidden());
    QVERIFY(f.cmdSave->isEnabled());
    f.cmdSave->click();
    // The kind is checked before the hook runs, so the counter stays 0 and the window is not
    // marked saved.
    QCOMPARE(dialogs, 0);
    QVERIFY(!f.Saved());
    QCOMPARE(MessageService::history().size(), 1);
    QCOMPARE(MessageService::history().first().text,
             QStringLiteral("Cannot save - a database information report cannot be saved as a comparison process."));
    QCOMPARE(MessageService::history().first().title, QStringLiteral("Cannot Save"));

    p.Kind = rkComparison;   // a comparison report still opens the save dialog
    frmReport g;
    g.Load(p, kReport);
    g.cmdSave->click();
    QCOMPARE(dialogs, 1);
    QVERIFY(g.Saved());
}

QTEST_MAIN(TestReport)
#include "tst_report.moc"
