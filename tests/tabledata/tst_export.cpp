// The HTML and CSV layouts of the exports (golden files) and the course of an export:
// file dialog, questions, cancel, replays, unattended runs and paths that cannot be written.

#include "ExportTestViews.h"
#include "SpecialFiles.h"
#include "TestSupport.h"

#include "core/CFileDialog.h"
#include "core/Main.h"
#include "core/CancelFlags.h"
#include "core/RunFlags.h"
#include "core/Shell.h"
#include "platform/widgets/Grid.h"
#include "tabledata/GridExportView.h"
#include "tabledata/frmExport.h"
#include <QHeaderView>

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QLocale>
#include <QTimer>
#include <QUrl>

using namespace exporttest;

namespace {

// Every line the exports write ends in CR LF, including the line break kept inside a quoted CSV
// field, so expected texts are built with this.
const QString kCrLf = QStringLiteral("\r\n");

/// The differences grid of a small comparison: record pairs (Source row over Target row)
/// with red differing cells, a row only in the Source and one only in the Target.
FakeGrid differencesGrid()
{
    FakeGrid g;
    // Row 0 is the caption row and data rows count from 1, so this grid has 6 data rows;
    // cancelMidRows expects that 6 as the progress maximum.
    g.addRow({QStringLiteral("Row"), QStringLiteral("BookId"), QStringLiteral("Title"), QStringLiteral("Note")});
    // These back colours tell the Source row of a pair from its Target row. The trailing list on
    // each addRow names the columns that differ within the pair: column 3 for pair 1, and columns
    // 2 and 3 for pair 2.
    const long srcBack = 0xC0FFFF;
    const long tgtBack = 0xFFFFC0;
    // The Note values carry markup, an ampersand, blanks around a comma and inner quotes.
    // hostileValuesStayData checks that each comes out as plain data in both formats.
    g.addRow({QStringLiteral("1"), QStringLiteral("6"), QStringLiteral("Тихая гавань"), QStringLiteral("<b>bold</b>")}, srcBack, {3});
    g.addRow({QStringLiteral("1"), QStringLiteral("6"), QStringLiteral("Тихая гавань"), QStringLiteral("Kite & Quill")}, tgtBack, {3});
    g.addRow({QStringLiteral("2"), QStringLiteral("8"), QStringLiteral("静かな港の物語"), QStringLiteral("  a,b  ")}, srcBack, {2, 3});
    g.addRow({QStringLiteral("2"), QStringLiteral("8"), QStringLiteral("Λιμάνια του Αιγαίου"), QStringLiteral("Short stories; \"the pub years\".")}, tgtBack, {2, 3});
    // The CR LF inside this Title makes row 5 span two text lines in the CSV, inside one quoted
    // field.
    g.addRow({QStringLiteral("3"), QStringLiteral("9"), QStringLiteral("Line one\r\nline two"), QStringLiteral("Null")}, 0xC0C0FF);
    g.addRow({QStringLiteral("4"), QStringLiteral("10"), QStringLiteral("Only in Target"), QStringLiteral("Null")}, 0xFFC0C0);
    return g;
}

ExportGridHeading differencesHeading()
{
    ExportGridHeading h;
    // The "<Book>" part is kept out of the page TITLE, which hostileValuesStayData expects to read
    // "Data Differences ".
    h.caption = QStringLiteral("Data Differences <Book>");
    h.tableLabel = QStringLiteral("Source: Book (Database: QvnDemo_v1, Server: (localdb)\\Demo)");
    h.secondTableLabel = QStringLiteral("Target: Book (Database: QvnDemo_v2, Server: (localdb)\\Demo)");
    // Three labels come first, then their three values in the same order.
    h.stats = {QStringLiteral("Records in Source:"), QStringLiteral("Records in Target:"),
               QStringLiteral("Different records:"), QStringLiteral("16"), QStringLiteral("17"),
               QStringLiteral("4")};
    h.ignoredColsCount = 1;
    // This text holds an ampersand and quotes, so the golden page pins how heading text like this
    // is written.
    h.ignoredColsList = QStringLiteral("Ignored columns: Price & \"Pages\"");
    return h;
}

FakeReport analyzerReport()
{
    FakeReport r;
    // There are seven captions with two Value/Count pairs, and the second Count caption repeats
    // the first.
    r.captions = {QStringLiteral("Column Name"), QStringLiteral("Data Type"), QStringLiteral("Unique Values"),
                  QStringLiteral("Value 1"), QStringLiteral("Count"), QStringLiteral("Value 2"), QStringLiteral("Count")};
    r.rows.append({QStringLiteral("Title"), QStringLiteral("nvarchar(200)"), QStringLiteral("3"),
                   QStringLiteral("Северный экспресс"), QStringLiteral("2"), QStringLiteral(" a,\"b\" "), QStringLiteral("1")});
    r.rows.append({QStringLiteral("Cover"), QStringLiteral("image"), QStringLiteral("2"),
                   QStringLiteral("0x4142"), QStringLiteral("1"), QStringLiteral("0x414243"), QStringLiteral("1")});
    // The Scan row has five cells against seven captions, so the goldens pin how a short row is
    // written. Its Value 1 looks like an HTML tag.
    r.rows.append({QStringLiteral("Scan"), QStringLiteral("Image"), QStringLiteral("1"),
                   QStringLiteral("<img src=x>"), QStringLiteral("5")});
    return r;
}

// Runs one writer into an in-memory buffer and returns whatever it wrote. A writer that stops
// early only logs a warning, so a golden comparison still shows the partial bytes instead of the
// test ending here.
QByteArray render(const std::function<ExportOutcome(QIODevice &)> &write)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const ExportOutcome o = write(buffer);
    if (o.status != ExportOutcome::Done)
        qWarning("export did not finish: %d", int(o.status));
    return buffer.data();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file reads as an empty array, so checks on it fail by content rather
    // than by error.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// The file dialog "chooses" `path` (or is cancelled when it is empty).
void chooseFile(const QString &path)
{
    // CFileDialog runs the dialog through this runner. Returning false acts as Cancel, which the
    // exporters report with the cancel message, as dialogProposesDefaultName shows. The path is
    // captured by value, so it outlives the caller.
    CFileDialog::setRunner([path](QFileDialog &dialog) {
        if (path.isEmpty())
            return false;
        dialog.selectFile(path);
        return true;
    });
}

/// Clicks the button once the dialog has had its first activation.
void clickWhenActive(frmExport &form, const QString &button)
{
    // The timer is parented to the form, so it goes when the form does. The click has to happen
    // while ShowUp is running, so the timer polls every 5 ms and acts only once Activated() is
    // true. Stopping first makes the button get clicked once.
    auto *timer = new QTimer(&form);
    QObject::connect(timer, &QTimer::timeout, &form, [&form, button, timer]() {
        if (!form.Activated())
            return;
        timer->stop();
        form.findChild<QPushButton *>(button)->click();
    });
    timer->start(5);
}

} // namespace

// Each private slot is one test. init runs before each one and resets the global run and cancel
// flags and the dialog runner, so no test depends on what an earlier one left behind.
class TestExport : public QObject
{
    Q_OBJECT

private:
    // These are the URLs the exporters asked to open. gUrlOpener appends here instead of opening
    // anything, so a test can check whether a file would have been shown, and which one.
    QList<QUrl> m_opened;
    // The name is appended to gstrDataFolder with no separator added, as elsewhere in these tests.
    QString dataFile(const QString &name) const { return gstrDataFolder + name; }

private slots:
    void initTestCase()
    {
        qvntest::resetTestHome();
        // A fixed English locale keeps locale-dependent output the same on every machine, and the
        // literal expected texts and goldens rely on that.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        SetFilePaths();
        QVERIFY(!gstrDataFolder.isEmpty());
        // Returning true reports the open as done, so exporters go on as if the file had been
        // shown.
        gUrlOpener = [this](const QUrl &url) {
            m_opened.append(url);
            return true;
        };
    }
    void init()
    {
        m_opened.clear();
        // Several tests set these globals and do not undo them. Clearing them here keeps one
        // test's unattended or cancel state from leaking into the next.
        gblnUnattendedRun = false;
        MessageService::setUnattended(false);
        gblnCancelProcess = false;
        // An empty runner drops the scripted dialog left by an earlier test.
        CFileDialog::setRunner({});
    }

    void rgbToHtmlColor_data()
    {
        // Colours come as a long with red in the low byte. For example, 0xFFFF00 has red 00, green
        // FF and blue FF, so it prints as 00FFFF. Bits above the low three bytes are dropped:
        // 0x8000000F gives 0F0000.
        QTest::addColumn<long>("color");
        QTest::addColumn<QString>("html");
        QTest::newRow("cyan") << 0xFFFF00L << "00FFFF";
        QTest::newRow("light yellow") << 0x80FFFFL << "FFFF80";
        QTest::newRow("peach") << 0xC0E0FFL << "FFE0C0";
        QTest::newRow("red") << 255L << "FF0000";
        QTest::newRow("black") << 0L << "000000";
        QTest::newRow("top byte ignored") << long(0x8000000FL) << "0F0000";
    }
    void rgbToHtmlColor()
    {
        QFETCH(long, color);
        QFETCH(QString, html);
        QCOMPARE(RGBToHTMLColor(color), html);
    }

    void csvField_data()
    {
        // A field is quoted when it holds a comma, a quote, CR or LF, and always when quoteAll is
        // set. Inner quotes are doubled, so say "hi" turns into "say ""hi""" inside quotes. An
        // empty value stays empty unless quoteAll is set.
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("quoteAll");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain, no quoting") << "abc" << false << "abc";
        QTest::newRow("plain, quoting") << "abc" << true << "\"abc\"";
        QTest::newRow("comma") << "a,b" << false << "\"a,b\"";
        QTest::newRow("quote doubled") << "say \"hi\"" << false << "\"say \"\"hi\"\"\"";
        QTest::newRow("line break") << "a\r\nb" << false << "\"a\r\nb\"";
        QTest::newRow("lone LF") << "a\nb" << false << "\"a\nb\"";
        QTest::newRow("empty, quoting") << "" << true << "\"\"";
        QTest::newRow("empty") << "" << false << "";
    }
    void csvField()
    {
        QFETCH(QString, value);
        QFETCH(bool, quoteAll);
        QFETCH(QString, field);
        QCOMPARE(CsvField(value, quoteAll), field);
    }

    void trimBlanksOnly()
    {
        // Only spaces are trimmed. The tab before the last space and a leading no-break space
        // survive, and a string of blanks alone gives an empty string.
        QCOMPARE(ExportTrim(QStringLiteral("  a b \t ")), QStringLiteral("a b \t"));
        QCOMPARE(ExportTrim(QStringLiteral("\u00A0x ")), QStringLiteral("\u00A0x"));
        QCOMPARE(ExportTrim(QStringLiteral("   ")), QString());
    }

    void goldenDifferencesGrid()
    {
        // These three goldens are also the expected files of the interactive, unattended and
        // dialog tests below, so a layout change must update them for all of those.
        const FakeGrid grid = differencesGrid();
        const ExportGridHeading heading = differencesHeading();
        QVN_COMPARE_GOLDEN(render([&](QIODevice &o) { return WriteGridHtml(o, grid, emDifferencesGrid, heading, {}); }),
                           QStringLiteral("differences.htm"));
        QVN_COMPARE_GOLDEN(render([&](QIODevice &o) { return WriteGridCsv(o, grid, true, {}); }),
                           QStringLiteral("differences_quoted.csv"));
        QVN_COMPARE_GOLDEN(render([&](QIODevice &o) { return WriteGridCsv(o, grid, false, {}); }),
                           QStringLiteral("differences.csv"));
    }

    void goldenAnalyzerReport()
    {
        // The report goldens cover the short Scan row, the Unicode text and the quoted,
        // comma-holding value of analyzerReport.
        const FakeReport report = analyzerReport();
        const QString caption = QStringLiteral("Data Analyzer     Table: Book (Database: QvnDemo_v1, Server: (localdb)\\Demo)");
        QVN_COMPARE_GOLDEN(render([&](QIODevice &o) { return WriteReportHtml(o, report, caption, {}); }),
                           QStringLiteral("report.htm"));
        QVN_COMPARE_GOLDEN(render([&](QIODevice &o) { return WriteReportCsv(o, report, true, {}); }),
                           QStringLiteral("report_quoted.csv"));
        QVN_COMPARE_GOLDEN(render([&](QIODevice &o) { return WriteReportCsv(o, report, false, {}); }),
                           QStringLiteral("report.csv"));
    }

    void hostileValuesStayData()
    {
        const FakeGrid grid = differencesGrid();
        const QString html = QString::fromUtf8(render([&](QIODevice &o) {
            return WriteGridHtml(o, grid, emDifferencesGrid, differencesHeading(), {});
        }));
        // Page cells are HTML-escaped, so "<b>bold</b>" shows as text and "&" becomes "&amp;".
        // Each cell is trimmed and framed as "&nbsp ", text, " &nbsp", so "  a,b  " becomes "&nbsp
        // a,b &nbsp".
        QVERIFY(!html.contains(QStringLiteral("<b>bold")));
        QVERIFY(html.contains(QStringLiteral("&lt;b&gt;bold&lt;/b&gt;")));
        QVERIFY(html.contains(QStringLiteral("Kite &amp; Quill")));
        QVERIFY(html.contains(QStringLiteral("静かな港の物語")));
        QVERIFY(html.contains(QStringLiteral("&nbsp a,b &nbsp")));
        // The page starts with a UTF-8 charset and a TITLE taken from the caption without its
        // "<Book>" part.
        QVERIFY(html.startsWith(QStringLiteral("<HTML><HEAD><META charset=\"utf-8\"><TITLE>Data Differences </TITLE></HEAD>\r\n")));

        // Without quoting the comma field is still one field: every line has 4 fields.
        const QString csv = QString::fromUtf8(render([&](QIODevice &o) { return WriteGridCsv(o, grid, false, {}); }));
        // The CSV keeps raw Unicode text, doubles inner quotes and keeps the CR LF inside a quoted
        // field. It also starts without a byte order mark.
        QVERIFY(csv.contains(QStringLiteral("2,8,静かな港の物語,\"a,b\"\r\n")));
        QVERIFY(csv.contains(QStringLiteral("\"Short stories; \"\"the pub years\"\".\"")));
        QVERIFY(csv.contains(QStringLiteral("\"Line one\r\nline two\"")));
        QVERIFY(!csv.startsWith(QStringLiteral("\xFEFF")));
    }

    void formulaLikeTexts_data()
    {
        // A value as a text cell writes it and as a number cell writes it, unquoted.
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("asText");
        QTest::addColumn<QString>("asNumber");
        // Text that starts with =, +, -, @, tab or CR gets a leading apostrophe so a spreadsheet
        // does not read it as a formula, and leading blanks are trimmed first ("  =1+1" gives
        // "'=1+1"). In a number cell, a value that reads as a number ("-5", "+12.50", "-1.5e-07")
        // is written as is, while "-2+3" still gets the apostrophe. The apostrophe comes before
        // CSV quoting, so "=SUM(1,2)" ends up as "'=SUM(1,2)" inside quotes.
        QTest::newRow("command") << "=cmd|' /C calc'!A0" << "'=cmd|' /C calc'!A0" << "'=cmd|' /C calc'!A0";
        QTest::newRow("plus") << "+1+cmd|' /C calc'!A0" << "'+1+cmd|' /C calc'!A0" << "'+1+cmd|' /C calc'!A0";
        QTest::newRow("minus formula") << "-2+3" << "'-2+3" << "'-2+3";
        QTest::newRow("at") << "@SUM(1+1)*cmd|' /C calc'!A0" << "'@SUM(1+1)*cmd|' /C calc'!A0"
                            << "'@SUM(1+1)*cmd|' /C calc'!A0";
        QTest::newRow("tab") << "\t=1+1" << "'\t=1+1" << "'\t=1+1";
        QTest::newRow("CR") << "\r=1+1" << "\"'\r=1+1\"" << "\"'\r=1+1\"";
        QTest::newRow("blanks before") << "  =1+1" << "'=1+1" << "'=1+1";
        QTest::newRow("with a comma") << "=SUM(1,2)" << "\"'=SUM(1,2)\"" << "\"'=SUM(1,2)\"";
        QTest::newRow("negative number") << "-5" << "'-5" << "-5";
        QTest::newRow("signed decimal") << "+12.50" << "'+12.50" << "+12.50";
        QTest::newRow("negative float") << "-1.5e-07" << "'-1.5e-07" << "-1.5e-07";
        QTest::newRow("equals later") << "a=b" << "a=b" << "a=b";
        QTest::newRow("number") << "5" << "5" << "5";
        QTest::newRow("empty") << "" << "" << "";
    }
    void formulaLikeTexts()
    {
        QFETCH(QString, value);
        QFETCH(QString, asText);
        QFETCH(QString, asNumber);
        // With quoteAll every field is wrapped in quotes. Expected fields that already begin with
        // a quote, such as the CR and comma cases, keep their single pair.
        auto quoted = [](const QString &field) {
            return field.startsWith(QLatin1Char('"')) ? field : QLatin1Char('"') + field + QLatin1Char('"');
        };
        // The grid: the value as the caption (always a text) and in a text and a numeric column.
        FakeGrid grid;
        // The value as caption of column 1 is compared with asText, because captions are written
        // as text even above a numeric column.
        grid.addRow({QStringLiteral("Row"), value, QStringLiteral("N")});
        grid.addRow({QStringLiteral("1"), value, value});
        // Columns 0 and 2 are numeric and column 1 is text. So row 1 expects asText in column 1
        // and asNumber in column 2, while the Row column holds "1" either way.
        grid.numeric = {true, false, true};
        for (bool quoteAll : {false, true}) {
            auto field = [&](const QString &f) { return quoteAll ? quoted(f) : f; };
            const QString expected = field(QStringLiteral("Row")) + QLatin1Char(',') + field(asText) + QLatin1Char(',')
                                     + field(QStringLiteral("N")) + kCrLf + field(QStringLiteral("1")) + QLatin1Char(',')
                                     + field(asText) + QLatin1Char(',') + field(asNumber) + kCrLf;
            QCOMPARE(QString::fromUtf8(render([&](QIODevice &o) { return WriteGridCsv(o, grid, quoteAll, {}); })),
                     expected);
        }
        // The report: the value in a text cell and in a number cell.
        FakeReport report;
        report.captions = {QStringLiteral("Column Name"), QStringLiteral("Value 1")};
        report.rows = {{QStringLiteral("Title"), value}, {QStringLiteral("Price"), value}};
        // Only the Price value, at row 1 column 1, is a number cell; the same value in the Title
        // row is text.
        report.numericCells = {qMakePair(1, 1)};
        for (bool quoteAll : {false, true}) {
            auto field = [&](const QString &f) { return quoteAll ? quoted(f) : f; };
            const QString expected = field(QStringLiteral("Title")) + QLatin1Char(',') + field(asText) + kCrLf
                                     + field(QStringLiteral("Price")) + QLatin1Char(',') + field(asNumber) + kCrLf;
            QCOMPARE(QString::fromUtf8(render([&](QIODevice &o) { return WriteReportCsv(o, report, quoteAll, {}); })),
                     expected);
        }
    }

    void headerOnlyGrid()
    {
        FakeGrid grid;
        grid.addRow({QStringLiteral("Row"), QStringLiteral("A")});
        const QString html = QString::fromUtf8(render([&](QIODevice &o) {
            return WriteGridHtml(o, grid, emDataViewGrid, ExportGridHeading(), {});
        }));
        // With only the caption row, the page has one table row and still closes TABLE, BODY and
        // HTML. The CSV is the single header line.
        QCOMPARE(html.count(QStringLiteral("<TR>")), 1);
        QVERIFY(html.endsWith(QStringLiteral("</TR>\r\n</TABLE></BODY></HTML>\r\n")));
        QCOMPARE(render([&](QIODevice &o) { return WriteGridCsv(o, grid, false, {}); }), QByteArray("Row,A\r\n"));
    }

    void dataViewColours()
    {
        FakeGrid grid;
        grid.addRow({QStringLiteral("Row"), QStringLiteral("A")});
        // Each data row is given back colour 0x123456, yet the expected page shows white and the
        // alternate colour. So in data view mode, row colours follow row parity, not the rows' own
        // colour.
        for (int r = 1; r <= 3; ++r)
            grid.addRow({QString::number(r), QStringLiteral("x")}, 0x123456);
        ExportGridHeading h;
        h.recordsLabel = QStringLiteral("Number of records: 3");
        // loadedRecords adds the "Number of records loaded" line after the records label.
        h.loadedRecords = 3;
        const QString html = QString::fromUtf8(render([&](QIODevice &o) {
            return WriteGridHtml(o, grid, emDataViewGrid, h, {});
        }));
        // Odd rows white, even rows the alternate colour, column 0 always CCCCC.
        QVERIFY(html.contains(QStringLiteral("<TD BGCOLOR = CCCCC><FONT COLOR = 000000>&nbsp 2 &nbsp</TD>\r\n<TD BGCOLOR = 00FFFF>")));
        QVERIFY(html.contains(QStringLiteral("&nbsp 3 &nbsp</TD>\r\n<TD BGCOLOR = FFFFFF>")));
        QVERIFY(html.contains(QStringLiteral("<br> Number of records: 3<br> Number of records loaded: 3<p>")));
    }

    void defaultFileName()
    {
        // The name is the date as yyyyMMdd plus the extension, and an empty extension becomes
        // "txt".
        QCOMPARE(GetDefaultExportFileName(QStringLiteral("htm"), QDate(2026, 3, 5)), QStringLiteral("20260305.htm"));
        QCOMPARE(GetDefaultExportFileName(QStringLiteral("csv"), QDate(2031, 12, 24)), QStringLiteral("20311224.csv"));
        QCOMPARE(GetDefaultExportFileName(QString(), QDate(2026, 3, 5)), QStringLiteral("20260305.txt"));
    }

    void dialogProposesDefaultName()
    {
        QString proposedDir;
        QString proposedName;
        // The runner only records the folder the dialog starts in and the file it proposes, then
        // cancels.
        CFileDialog::setRunner([&](QFileDialog &dialog) {
            proposedDir = dialog.directory().absolutePath();
            proposedName = dialog.selectedFiles().value(0);
            return false;
        });
        qvntest::ScriptedAnswerer answers;
        const FakeGrid grid = differencesGrid();
        // Starting from a non-empty value shows that a cancelled export clears the path instead of
        // leaving it as it was.
        QString path = QStringLiteral("stale");
        QVERIFY(!ExportGridToHtml(grid, emDifferencesGrid, differencesHeading(), path, QString(), nullptr));
        QCOMPARE(path, QString());
        QCOMPARE(QDir(proposedDir), QDir(gstrDataFolder));
        // The proposal is a full path, so only its end is compared with the default name.
        QVERIFY2(proposedName.endsWith(GetDefaultExportFileName(QStringLiteral("htm"))), qPrintable(proposedName));
        // Cancelled: the message, no file.
        QCOMPARE(answers.shown().size(), 1);
        QCOMPARE(answers.shown().at(0).text, QStringLiteral("The export operation was cancelled.\r\n"));
        QCOMPARE(answers.shown().at(0).title, QStringLiteral("HTML Export File"));
        QVERIFY(!QFile::exists(gstrDataFolder + GetDefaultExportFileName(QStringLiteral("htm"))));
    }

    void interactiveCsvAsksAndOpens()
    {
        const QString file = dataFile(QStringLiteral("interactive.csv"));
        chooseFile(file);
        qvntest::ScriptedAnswerer answers;
        answers.answers = {MsgResult::Yes, MsgResult::Yes}; // quote, then view
        const FakeGrid grid = differencesGrid();
        QString path;
        bool quote = false;
        QVERIFY(ExportGridToCSV(grid, path, QString(), quote, nullptr));
        QCOMPARE(path, file);
        // The Yes to the quoting question comes back through quote, and the file then matches the
        // quoted golden.
        QVERIFY(quote);
        QCOMPARE(answers.shown().size(), 2);
        QCOMPARE(answers.shown().at(0).title, QStringLiteral("Comma Delimited File"));
        // The quoting question defaults to No, so just accepting the default gives unquoted
        // fields.
        QCOMPARE(answers.shown().at(0).defaultButton, MsgResult::No);
        QCOMPARE(answers.shown().at(1).title, QStringLiteral("Comma Delimited File Generated"));
        QCOMPARE(answers.shown().at(1).text,
                 QStringLiteral("Data was successfully exported to file\r\n\r\n'") + file
                     + QStringLiteral("'\r\n\r\nDo you want to view that file now?\r\n"));
        // The Yes to the view question hands the file to gUrlOpener as a local-file URL.
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(file)});
        QVN_COMPARE_GOLDEN(readFile(file), QStringLiteral("differences_quoted.csv"));
    }

    void cancelMidRows()
    {
        const QString file = dataFile(QStringLiteral("cancelled.htm"));
        chooseFile(file);
        qvntest::ScriptedAnswerer answers;
        RecordingUi ui;
        // RecordingUi cancels when progress reaches row 3. Progress is reported before a row is
        // written, so rows 1 and 2 are in the file and row 3 is not.
        ui.cancelAt = 3;
        const FakeGrid grid = differencesGrid();
        QString path = QStringLiteral("stale");
        QVERIFY(!ExportGridToHtml(grid, emDifferencesGrid, differencesHeading(), path, QString(), &ui));
        QCOMPARE(path, QString());
        QCOMPARE(ui.max, 6LL);
        QCOMPARE(ui.rowsSeen, (QList<long long>{1, 2, 3}));
        // The progress display is ended exactly once, even on cancel.
        QCOMPARE(ui.ends, 1);
        QCOMPARE(answers.shown().size(), 1);
        QCOMPARE(answers.shown().at(0).text, QStringLiteral("Operation cancelled by user."));
        // The cancel flag is reset once the cancel is handled, so the next export is not stopped
        // at once.
        QVERIFY(!gblnCancelProcess);
        // The partial file keeps the header and rows 1 and 2.
        const QString written = QString::fromUtf8(readFile(file));
        QCOMPARE(written.count(QStringLiteral("<TR>")), 3);
        // An interactive cancel leaves the partial page in place, without its closing tags, and
        // offers no view.
        QVERIFY(!written.contains(QStringLiteral("</HTML>")));
        QVERIFY(m_opened.isEmpty());
    }

    void unattendedExports_data()
    {
        // The grid's CSV asks nothing when unattended; the HTML pages and the analyser's CSV
        // still ask to open the file, and the run answers No.
        QTest::addColumn<QString>("exporter");
        QTest::addColumn<bool>("quote");
        QTest::addColumn<QString>("golden");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("title");
        const QString browser = QStringLiteral("HTML code was generated and saved in file \r\n\r\n'%1'\r\n\r\n"
                                               "Do you want to view that file in your browser now?\r\n");
        const QString view = QStringLiteral("Data was successfully exported to file\r\n\r\n'%1'\r\n\r\n"
                                            "Do you want to view that file now?\r\n");
        QTest::newRow("grid html") << "grid html" << false << "differences.htm" << browser << "HTML Code Generated";
        QTest::newRow("grid csv quoted") << "grid csv" << true << "differences_quoted.csv" << "" << "";
        QTest::newRow("grid csv plain") << "grid csv" << false << "differences.csv" << "" << "";
        QTest::newRow("report html") << "report html" << false << "report.htm" << browser << "HTML Code Generated";
        QTest::newRow("report csv") << "report csv" << false << "report.csv" << view
                                    << "Comma Delimited File Generated";
    }
    void unattendedExports()
    {
        QFETCH(QString, exporter);
        QFETCH(bool, quote);
        QFETCH(QString, golden);
        QFETCH(QString, question);
        QFETCH(QString, title);
        gblnUnattendedRun = true;
        MessageService::setUnattended(true);
        // A saved path is given, so no dialog is needed. A dialog that still shows logs a warning
        // and cancels, and the export would then fail.
        CFileDialog::setRunner([](QFileDialog &) {
            qWarning("no dialog may show in a replay");
            return false;
        });
        qvntest::ScriptedAnswerer answers;
        // Removing the file first makes the golden comparison read this run's output only.
        const QString saved = dataFile(QStringLiteral("replay_") + golden);
        QFile::remove(saved);
        const FakeGrid grid = differencesGrid();
        const FakeReport report = analyzerReport();
        QString path;
        bool q = quote;
        bool ok = false;
        if (exporter == QLatin1String("grid html"))
            ok = ExportGridToHtml(grid, emDifferencesGrid, differencesHeading(), path, saved, nullptr);
        else if (exporter == QLatin1String("grid csv"))
            ok = ExportGridToCSV(grid, path, saved, q, nullptr);
        else if (exporter == QLatin1String("report html"))
            ok = ExportRepControlToHtml(
                report, QStringLiteral("Data Analyzer     Table: Book (Database: QvnDemo_v1, Server: (localdb)\\Demo)"),
                path, saved, nullptr);
        else
            ok = ExportRepControlToCSV(report, path, saved, q, nullptr);
        // Unattended messages are switched off before the checks, because a failed QVERIFY returns
        // at once.
        MessageService::setUnattended(false);
        QVERIFY(ok);
        QCOMPARE(path, saved);
        QCOMPARE(q, quote);
        if (question.isEmpty()) {
            QVERIFY2(answers.shown().isEmpty(), qPrintable(answers.shown().value(0).text));
        } else {
            QCOMPARE(answers.shown().size(), 1);
            const MessageRecord &r = answers.shown().at(0);
            QCOMPARE(r.text, question.arg(saved));
            QCOMPARE(r.title, title);
            QCOMPARE(r.buttons, MsgButtons::YesNo);
            // The message records No as its unattended answer and the run took it, which is why
            // m_opened stays empty.
            QCOMPARE(r.unattendedAnswer, MsgResult::No);
            QCOMPARE(r.answer, MsgResult::No);
        }
        QVERIFY(m_opened.isEmpty());
        QVN_COMPARE_GOLDEN(readFile(saved), golden);
        // Nothing but the file is left in the folder (no temporary file).
        QCOMPARE(QDir(gstrDataFolder).entryList({QFileInfo(saved).fileName() + QLatin1Char('*')}, QDir::Files | QDir::Hidden),
                 QStringList{QFileInfo(saved).fileName()});
    }

    void htmlAsksAndOpensWhenAPersonIsThere()
    {
        // A person gets the browser question with Yes as the default; Yes opens the page.
        const QString file = dataFile(QStringLiteral("interactive.htm"));
        chooseFile(file);
        // No answers are scripted here. The recorded answer is checked to equal the message's
        // default, Yes, and that Yes opens the page.
        qvntest::ScriptedAnswerer answers;
        const FakeGrid grid = differencesGrid();
        QString path;
        QVERIFY(ExportGridToHtml(grid, emDifferencesGrid, differencesHeading(), path, QString(), nullptr));
        QCOMPARE(path, file);
        QCOMPARE(answers.shown().size(), 1);
        QCOMPARE(answers.shown().at(0).title, QStringLiteral("HTML Code Generated"));
        QCOMPARE(MessageService::defaultAnswer(answers.shown().at(0)), MsgResult::Yes);
        QCOMPARE(answers.shown().at(0).answer, MsgResult::Yes);
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(file)});
    }

    void replayKeepsOldFileUntilComplete()
    {
        const QString saved = dataFile(QStringLiteral("kept.csv"));
        {
            QFile f(saved);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // A file already at the replay path must come through a replay cancelled at row 2 byte
            // for byte.
            f.write("old export\r\n");
        }
        gblnUnattendedRun = true;
        qvntest::ScriptedAnswerer answers;
        RecordingUi ui;
        // Only gblnUnattendedRun is set here, not MessageService. The cancel at row 2 makes
        // ExportGridToCSV fail and clear the path.
        ui.cancelAt = 2;
        const FakeGrid grid = differencesGrid();
        QString path;
        bool quote = false;
        QVERIFY(!ExportGridToCSV(grid, path, saved, quote, &ui));
        QCOMPARE(path, QString());
        QCOMPARE(readFile(saved), QByteArray("old export\r\n"));
    }

    void unwritablePaths_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::newRow("missing folder") << QStringLiteral("no/such/folder/x.htm");
        // The empty entry makes the target the data folder itself.
        QTest::newRow("a folder") << QString();
    }
    void unwritablePaths()
    {
        QFETCH(QString, saved);
        saved = saved.isEmpty() ? gstrDataFolder : gstrDataFolder + saved;
        gblnUnattendedRun = true;
        qvntest::ScriptedAnswerer answers;
        const FakeGrid grid = differencesGrid();
        QString path = QStringLiteral("stale");
        QVERIFY(!ExportGridToHtml(grid, emDifferencesGrid, differencesHeading(), path, saved, nullptr));
        QCOMPARE(path, QString());
        QCOMPARE(answers.shown().size(), 1);
        const MessageRecord &r = answers.shown().at(0);
        // The failure reaches the user as an error report naming frmExport, ExportGridToHtml and
        // "Row = 0". No success message follows, and nothing is opened.
        QCOMPARE(r.kind, QStringLiteral("frmErrorReport"));
        QVERIFY2(r.text.contains(QStringLiteral("frmExport")), qPrintable(r.text));
        QVERIFY2(r.text.contains(QStringLiteral("ExportGridToHtml")), qPrintable(r.text));
        QVERIFY2(r.text.contains(QStringLiteral("Row = 0")), qPrintable(r.text));
        QVERIFY(!r.text.contains(QStringLiteral("HTML code was generated")));
        QVERIFY(m_opened.isEmpty());
    }

    void specialPaths_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("replay");
        QTest::addColumn<QString>("reason");   // "" when the path is written
        // Each special path kind is tried twice: as a replay with the path given, and through the
        // file dialog. reason is the text the error must carry, and it is empty for kinds that get
        // written.
        for (bool replay : {true, false})
            for (const auto &kind : qvntest::specialPathKinds())
                QTest::newRow(qPrintable(kind.first + (replay ? QStringLiteral(", replay") : QStringLiteral(", window"))))
                    << kind.first << replay << kind.second;
    }
    void specialPaths()
    {
        // Only a regular file is written: a device, a FIFO, a socket or a folder (also
        // behind a link) is refused with the path named and left as it was, and nothing
        // blocks; a link to a regular file writes that file and stays a link.
        QFETCH(QString, kind);
        QFETCH(bool, replay);
        QFETCH(QString, reason);
        const QString dir = gstrDataFolder + QStringLiteral("special/");
        QDir(dir).removeRecursively();
        QVERIFY(QDir().mkpath(dir));
        const QString file = dir + QStringLiteral("out.htm");
        // makeSpecialPath creates a node of the given kind at file. It returns a reason to skip
        // when this system cannot make that kind.
        const QString why = qvntest::makeSpecialPath(kind, file);
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        // Link kinds point at this target. A written page must land here, and a refused export
        // must leave it unchanged.
        const QString target = file + QStringLiteral(".target");
        // The states and the folder listing taken here show, after the export, that the path
        // itself (link or not) and the folder are as they were, with no stray file.
        const qvntest::NodeState before = qvntest::nodeState(file);
        const qvntest::NodeState targetBefore = qvntest::nodeState(target);
        const QStringList entries = QDir(dir).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        if (replay)
            gblnUnattendedRun = true;
        else
            chooseFile(file);
        qvntest::ScriptedAnswerer answers;
        answers.answers = {MsgResult::No};   // a written page is not opened
        const FakeGrid grid = differencesGrid();
        QString path = QStringLiteral("stale");
        bool ok = false;
        {
            // The guard fails the test if the export in this block does not return in time.
            qvntest::NoHang guard(20, "the export");
            // A replay passes the path directly, while a window run passes none and lets the
            // scripted dialog choose it.
            ok = ExportGridToHtml(grid, emDifferencesGrid, differencesHeading(), path, replay ? file : QString(), nullptr);
        }
        QCOMPARE(qvntest::nodeState(file), before);
        QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot), entries);
        if (reason.isEmpty()) {
            QVERIFY(ok);
            QCOMPARE(path, file);
            QVERIFY(readFile(target).startsWith("<HTML>"));
            return;
        }
        QVERIFY(!ok);
        QCOMPARE(path, QString());
        QCOMPARE(qvntest::nodeState(target), targetBefore);
        QCOMPARE(answers.shown().size(), 1);
        const MessageRecord &r = answers.shown().at(0);
        QCOMPARE(r.kind, QStringLiteral("frmErrorReport"));
        // The error names the path and the kind's reason as "Path/File access error: path
        // (reason)".
        QVERIFY2(r.text.contains(QStringLiteral("Path/File access error: ") + file + QStringLiteral(" (") + reason + QLatin1Char(')')),
                 qPrintable(r.text));
        QVERIFY(m_opened.isEmpty());
    }

    void dialogReplayExportsOnActivation()
    {
        const QString saved = dataFile(QStringLiteral("dialog_replay.csv"));
        // With gblnUnattendedRun set and a saved path, ShowUp exports without a click and asks
        // nothing. quote comes in true, so the file matches the quoted golden and type reports
        // CSV.
        gblnUnattendedRun = true;
        qvntest::ScriptedAnswerer answers;
        const FakeGrid grid = differencesGrid();
        frmExport form;
        form.mlngMode = emDifferencesGrid;
        form.setGridSource(&grid, differencesHeading());
        QString path;
        long type = -1;
        bool quote = true;
        QVERIFY(form.ShowUp(path, type, saved, etCsv, 1, QStringLiteral("Ignored columns: Price"), true, quote));
        QCOMPARE(path, saved);
        QCOMPARE(type, long(etCsv));
        QVERIFY(answers.shown().isEmpty());
        QVN_COMPARE_GOLDEN(readFile(saved), QStringLiteral("differences_quoted.csv"));
    }

    void dialogControls()
    {
        frmExport form;
        // The dialog opens with optGen0 selected and lblGen1 hidden. optGen1 is the CSV choice, as
        // escDuringExportCancels shows.
        QCOMPARE(form.windowTitle(), QStringLiteral("Export"));
        auto *ok = form.findChild<QPushButton *>(QStringLiteral("cmdOK"));
        auto *cancel = form.findChild<QPushButton *>(QStringLiteral("cmdCancel"));
        QVERIFY(ok && cancel);
        QCOMPARE(ok->toolTip(), QStringLiteral("Export data differences to file (Alt + O)"));
        QCOMPARE(cancel->toolTip(), QStringLiteral("Close this dialog (Esc)"));
        QVERIFY(form.findChild<QRadioButton *>(QStringLiteral("optGen0"))->isChecked());
        QVERIFY(form.findChild<QLabel *>(QStringLiteral("lblGen1"))->isHidden());
    }

    void dialogWrongMode()
    {
        qvntest::ScriptedAnswerer answers;
        frmExport form;
        // 7 is not a mode the OK handler accepts. The click reports the error, ShowUp returns
        // false and type stays etNone.
        form.mlngMode = 7;
        QString path;
        long type = -1;
        bool quote = false;
        clickWhenActive(form, QStringLiteral("cmdOK"));
        QVERIFY(!form.ShowUp(path, type, QString(), etNone, 0, QString(), false, quote));
        QCOMPARE(type, long(etNone));
        QCOMPARE(answers.shown().size(), 1);
        QCOMPARE(answers.shown().at(0).text, QStringLiteral("Error in cmdOK_Click, wrong value of mlngMode"));
    }

    void escDuringExportCancels()
    {
        // A grid that presses Esc on the dialog while row 3 is being written.
        class EscGrid : public FakeGrid
        {
        public:
            // This is the widget that receives the Esc key; while it is null, nothing is sent.
            QWidget *target = nullptr;
            // It is mutable because cellText is const, and it limits the Esc to the first read of
            // row 3.
            mutable bool pressed = false;
            QString cellText(int r, int c) const override
            {
                if (r == 3 && !pressed && target) {
                    pressed = true;
                    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                    // sendEvent delivers the key at once, inside the export, while row 3 is being
                    // read.
                    QCoreApplication::sendEvent(target, &esc);
                }
                return FakeGrid::cellText(r, c);
            }
        };
        EscGrid grid;
        // Only the cells are copied, so colours stay at FakeGrid defaults; the CSV does not use
        // them.
        grid.cells = differencesGrid().cells;
        const QString file = dataFile(QStringLiteral("esc.csv"));
        chooseFile(file);
        qvntest::ScriptedAnswerer answers;
        answers.answers = {MsgResult::No}; // no quotes
        frmExport form;
        grid.target = &form;
        form.mlngMode = emDifferencesGrid;
        form.setGridSource(&grid, differencesHeading());
        // optGen1 selects CSV, so type comes back as etCsv even though the export is cancelled.
        form.findChild<QRadioButton *>(QStringLiteral("optGen1"))->setChecked(true);
        QString path;
        long type = -1;
        bool quote = false;
        clickWhenActive(form, QStringLiteral("cmdOK"));
        QVERIFY(!form.ShowUp(path, type, QString(), etNone, 0, QString(), false, quote));
        QCOMPARE(type, long(etCsv));
        QCOMPARE(path, QString());
        QVERIFY(!form.isVisible());
        // The first message is the quoting question and the second is the cancel notice.
        QCOMPARE(answers.shown().size(), 2);
        // Unlike the progress cancel in cancelMidRows, the row being read when Esc arrives is
        // finished. Row 5, with its inner CR LF, is never reached, so the count is one CR LF per
        // line.
        QCOMPARE(answers.shown().at(1).text, QStringLiteral("Operation cancelled by user."));
        // Rows 0 to 3 are in the file (row 3 was being written when Esc came).
        QCOMPARE(QString::fromUtf8(readFile(file)).count(kCrLf), 4);
    }

    void gridWidgetView()
    {
        // A differences grid widget read as the exports see it: columns in the order
        // shown, cell colours as painted, black text unless one is set.
        Grid grid;
        // There is a caption row and two data rows; each cell is its column caption plus the row
        // number, such as "A1".
        grid.setCols(3);
        grid.setRows(3);
        const QStringList header{QStringLiteral("Row"), QStringLiteral("B"), QStringLiteral("A")};
        for (int c = 0; c < 3; ++c) {
            grid.setTextMatrix(0, c, header.at(c));
            for (int r = 1; r <= 2; ++r)
                grid.setTextMatrix(r, c, header.at(c) + QString::number(r));
        }
        // The view reports colours as longs with red in the low byte. So QColor(FF, FF, C0) reads
        // back as 0xC0FFFF, and the alternate QColor(0, 255, 255) reads back as 0xFFFF00.
        grid.setCellBackColor(1, 1, 1, 2, QColor(0xFF, 0xFF, 0xC0));
        grid.setCellForeColor(1, 2, 1, 2, Qt::red);
        grid.setAlternateRowBackColor(QColor(0, 255, 255));
        // After the move, A is shown at position 1 and the view follows the shown order. View
        // column 1 is A, with red text (0x0000FF), and view column 2 is B, with black text.
        grid.horizontalHeader()->moveSection(2, 1); // the user moved A before B
        GridExportView view(grid);
        QCOMPARE(view.rowCount(), 3);
        QCOMPARE(view.columnCount(), 3);
        QCOMPARE(view.cellText(0, 1), QStringLiteral("A"));
        QCOMPARE(view.cellText(2, 2), QStringLiteral("B2"));
        QCOMPARE(view.cellBackColor(1, 1), 0xC0FFFFL);
        QCOMPARE(view.cellTextColor(1, 1), 0x0000FFL);
        QCOMPARE(view.cellTextColor(1, 2), 0L);
        // Row 2 is an alternate row, so its cell reports the alternate colour.
        QCOMPARE(view.cellBackColor(2, 1), 0xFFFF00L);
        QCOMPARE(view.alternateRowColor(), 0xFFFF00L);
        const QByteArray csv = render([&](QIODevice &o) { return WriteGridCsv(o, view, false, {}); });
        // The CSV also follows the shown order, with A before B.
        QCOMPARE(csv, QByteArray("Row,A,B\r\nRow1,A1,B1\r\nRow2,A2,B2\r\n"));
    }
};

// QTEST_MAIN builds the application object the widgets need and runs every private slot of
// TestExport.
QTEST_MAIN(TestExport)
#include "tst_export.moc"
