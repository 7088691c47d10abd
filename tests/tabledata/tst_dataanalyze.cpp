// The data analyser on the local server: the records box, counts checked against GROUP BY
// on the demo tables, values apart where SQL merges them, Stop inside a column, the
// "no data" messages, printing to PDF, preview, and the exported report (golden files).

#include "ExportTestViews.h"
#include "TestSupport.h"
#include "ViewFixture.h"

#include "catalog/DataAccess.h"
#include "catalog/IgnoredColumns.h"
#include "catalogui/frmIgnoreColumnsAdd.h"
#include "core/CFileDialog.h"
#include "core/Main.h"
#include "core/Shell.h"
#include "core/SqlText.h"
#include "core/TextControlSupport.h"
#include "platform/widgets/CellText.h"
#include "platform/widgets/CheckList.h"
#include "platform/widgets/ReportControl.h"
#include "tabledata/ValueText.h"
#include "tabledata/frmDataAnalyze.h"
#include "tabledata/frmExport.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace {

// One analyser record read back as text: the column name, its type, the unique count exactly as
// shown (locale-grouped, so "1,000"), and the value/count pairs in report order.
struct Row {
    QString column;
    QString type;
    QString unique;
    QList<QPair<QString, long long>> pairs;
};

// Reads the report the way a user sees it. Cells 0 to 2 are column, type and unique count; from
// cell 3 on the cells come in pairs of value and count.
QList<Row> reportRows(ReportControl *report)
{
    QList<Row> rows;
    for (int r = 0; r < report->recordCount(); ++r) {
        const ReportRecord &rec = report->record(r);
        Row row{rec.value(0).text, rec.value(1).text, rec.value(2).text, {}};
        // The bound c + 1 < size keeps an unpaired last cell from being read. With the 23 cells of
        // a full record, c runs 3, 5, … 21, giving ten pairs.
        for (int c = 3; c + 1 < rec.size(); c += 2)
            row.pairs.append({rec.at(c).text, rec.at(c + 1).text.toLongLong()});
        rows.append(row);
    }
    return rows;
}

/// Opens the analyser on a table, runs `atStart` once it is up, then Start, and `atEnd`
/// once the scan has ended; the window is then closed.
void analyse(const QString &db, const QString &ext, const QString &pure,
             const std::function<void(frmDataAnalyze &)> &atStart,
             const std::function<void(frmDataAnalyze &)> &atEnd, long objectId = 0)
{
    // The callbacks and the checks after analyse use this form by reference, so they rely on
    // ShowUp keeping the event loop running until Exit closes the window.
    frmDataAnalyze form;
    bool started = false;
    auto *timer = new QTimer(&form);
    // The timer fires on every pass of the event loop. It does nothing until the window is shown
    // and no scan is running.
    QObject::connect(timer, &QTimer::timeout, &form, [&]() {
        if (!form.isVisible() || form.running())
            return;
        // On the first idle pass, atStart prepares the form and Start is queued rather than
        // clicked here, so the click runs outside this timer slot. On the next idle pass the scan
        // has ended.
        if (!started) {
            started = true;
            if (atStart)
                atStart(form);
            QTimer::singleShot(0, &form, [&form]() { form.findChild<QPushButton *>(QStringLiteral("cmdStart"))->click(); });
            return;
        }
        // The timer is stopped before the end work so that atEnd and Exit run only once.
        timer->stop();
        // atEnd is skipped once a check has failed, so a failure in atStart does not lead to a
        // second, misleading one.
        if (atEnd && !QTest::currentTestFailed())
            atEnd(form);
        // Clicking Exit closes the window, which lets ShowUp return and analyse end.
        form.findChild<QPushButton *>(QStringLiteral("cmdExit"))->click();
    });
    timer->start(0);
    // An objectId of 0 is the default; demoTablesMatchGroupBy passes the table's object_id
    // instead.
    form.ShowUp(ext, pure, db, Source, objectId);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file gives an empty array, so the "%PDF" checks fail instead of
    // throwing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// The text of a PDF in the order it was drawn, pages apart ("" without pdftotext).
QStringList pdfPages(const QString &path)
{
    QProcess p;
    // With "-raw" the text keeps the order it was drawn in, and "-" sends it to standard output.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), path, QStringLiteral("-")});
    // If the process cannot start or runs past 30 seconds, the result is an empty list.
    if (!p.waitForFinished(30000))
        return {};
    // Pages are separated by form feeds, and the output also ends with one. For example, "a\fb\f"
    // splits into "a", "b" and "", and the empty last piece is dropped, leaving two pages.
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

QString withoutSpaces(QString text)
{
    // Removing every run of whitespace lets a text be compared however the PDF wrapped or spaced
    // it.
    text.remove(QRegularExpression(QStringLiteral("\\s+")));
    return text;
}

} // namespace

// Each slot drives the real analyser window against the fixture databases and checks what it
// shows, prints or exports.
class TestDataAnalyze : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qvntest::resetTestHome();
        // The English (United States) locale fixes the group separator and decimal point that
        // every expected text below is written with, such as "5,000" and "-1.25".
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        SetFilePaths();
        QString error;
        QVERIFY2(viewfix::build(true, &error), qPrintable(error));
        viewfix::useAsSource();
        // Opening a URL, such as an exported file, is reduced to reporting success without opening
        // anything.
        gUrlOpener = [](const QUrl &) { return true; };
    }
    // These run after every test, so a yield interval, file-dialog runner or printer chooser set
    // by one test does not carry over to the next.
    void cleanup()
    {
        frmDataAnalyze::setYieldInterval(-1);
        CFileDialog::setRunner({});
        SetPrinterChooser({});
    }

    // Against a count of 5000, halves round to even ("2.5" gives 2, "3.5" gives 4), and group
    // separators and surrounding blanks are accepted. Empty text, zero, negative numbers, numbers
    // above the count, numbers too large for 64 bits and non-numbers all give the full 5000.
    void recordsBox_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<long long>("rows");
        QTest::newRow("half to even down") << "2.5" << 2LL;
        QTest::newRow("half to even up") << "3.5" << 4LL;
        QTest::newRow("grouped") << "1,000" << 1000LL;
        QTest::newRow("blanks around") << "  12 " << 12LL;
        QTest::newRow("count - 1") << "4999" << 4999LL;
        QTest::newRow("empty") << "" << 5000LL;
        QTest::newRow("zero") << "0" << 5000LL;
        QTest::newRow("negative") << "-3" << 5000LL;
        QTest::newRow("the count") << "5000" << 5000LL;
        QTest::newRow("above") << "5,001" << 5000LL;
        QTest::newRow("beyond 64 bits") << "123456789012345678901234567890" << 5000LL;
        QTest::newRow("not a number") << "many" << 5000LL;
    }
    void recordsBox()
    {
        QFETCH(QString, text);
        QFETCH(long long, rows);
        QCOMPARE(RecordsToAnalyze(text, 5000), rows);
    }

    // The box starts with the table's row count. Lowering it to 1,000 must limit the scan: Id has
    // 1,000 unique values, and the second column's counts add up to 1000.
    void recordsBoxDrivesTheScan()
    {
        // The answerer records the messages shown while it exists, so shown() can be checked
        // afterwards.
        qvntest::ScriptedAnswerer answers;
        QList<Row> rows;
        QString box;
        analyse(QStringLiteral("ViewFix"), QStringLiteral("[dbo].[Many]"), QStringLiteral("Many"),
                [](frmDataAnalyze &f) {
                    QCOMPARE(f.findChild<QLineEdit *>(QStringLiteral("fedRecsToAnalyze"))->text(), QStringLiteral("5,000"));
                    f.findChild<QLineEdit *>(QStringLiteral("fedRecsToAnalyze"))->setText(QStringLiteral("1,000"));
                },
                [&](frmDataAnalyze &f) {
                    rows = reportRows(f.report());
                    box = f.findChild<QLineEdit *>(QStringLiteral("fedRecsToAnalyze"))->text();
                });
        QCOMPARE(box, QStringLiteral("1,000"));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).column, QStringLiteral("Id"));
        QCOMPARE(rows.at(0).unique, QStringLiteral("1,000"));
        long long total = 0;
        // The total reaches 1000 only if all of that column's values fit in the ten pairs shown.
        for (const auto &p : rows.at(1).pairs)
            total += p.second;
        QCOMPARE(total, 1000LL);
    }

    void demoTablesMatchGroupBy_data()
    {
        QTest::addColumn<bool>("most");
        QTest::newRow("most frequently") << true;
        QTest::newRow("least frequently") << false;
    }
    // For every base table of the demo database, the analyser runs with the chosen frequency
    // order. Every reported column is then checked against a GROUP BY over the whole table: the
    // unique count, the number of pairs, each value's count, and the order of those counts.
    void demoTablesMatchGroupBy()
    {
        QFETCH(bool, most);
        qvntest::ScriptedAnswerer answers;
        ServerInfo server = gudtServ[0];
        ado::Recordset tables;
        // GetAdoRS reports failure as -1, so each query must return something else.
        QCOMPARE_NE(GetAdoRS(server, 1,
                             QStringLiteral("SELECT TABLE_SCHEMA, TABLE_NAME FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_TYPE = 'BASE TABLE' ORDER BY 1, 2"),
                             tables, QStringLiteral("QvnDemo_v1")),
                    -1L);
        int checkedColumns = 0;
        for (; !tables.eof(); tables.moveNext()) {
            const QString schema = tables.text(0);
            const QString table = tables.text(1);
            const QString ext = QuoteName(schema) + QLatin1Char('.') + QuoteName(table);
            ado::Recordset id;
            // The table's object_id is handed to the analyser along with its name.
            QCOMPARE_NE(GetAdoRS(server, 1, QStringLiteral("SELECT object_id(") + QuoteLiteral(ext) + QLatin1Char(')'), id,
                                 QStringLiteral("QvnDemo_v1")),
                        -1L);
            QList<Row> rows;
            analyse(QStringLiteral("QvnDemo_v1"), ext, table,
                    [most](frmDataAnalyze &f) { f.findChild<QRadioButton *>(most ? QStringLiteral("rdbFrequency0") : QStringLiteral("rdbFrequency1"))->setChecked(true); },
                    [&](frmDataAnalyze &f) { rows = reportRows(f.report()); }, long(id.value(0).toLongLong()));
            // An empty report is reported together with the first message shown, which usually
            // says why.
            QVERIFY2(!rows.isEmpty(), qPrintable(ext + QStringLiteral(": ") + answers.shown().value(0).text));
            for (const Row &row : rows) {
                ado::Recordset groups;
                const QString col = QuoteName(row.column);
                QCOMPARE_NE(GetAdoRS(server, 1,
                                     QStringLiteral("SELECT ") + col + QStringLiteral(", COUNT_BIG(*) FROM ") + ext
                                         + QStringLiteral(" GROUP BY ") + col,
                                     groups, QStringLiteral("QvnDemo_v1")),
                            -1L);
                QHash<QString, long long> counts;
                QList<long long> all;
                for (; !groups.eof(); groups.moveNext()) {
                    // Group values go through ValueText::display so they are keyed by the same
                    // text the analyser shows.
                    counts.insert(ValueText::display(groups.value(0), groups.fieldInfo(0)), groups.value(1).toLongLong());
                    all.append(groups.value(1).toLongLong());
                }
                const QString where = ext + QLatin1Char('.') + row.column;
                // The unique count is compared as locale text because the report stores it
                // formatted.
                QCOMPARE_EQ(row.unique, QLocale().toString(qlonglong(counts.size())));
                // Counts are sorted ascending for "least" and reversed for "most", so the j-th
                // pair must hold the j-th count whatever order tied values take. For example,
                // groups counting 1, 5, 3, 3 must show 5, 3, 3, 1 for "most".
                std::sort(all.begin(), all.end());
                if (most)
                    std::reverse(all.begin(), all.end());
                // There are at most ten pairs, one for each value/count column pair in the report.
                QCOMPARE_EQ(row.pairs.size(), qMin<qsizetype>(10, all.size()));
                for (int j = 0; j < row.pairs.size(); ++j) {
                    QVERIFY2(counts.contains(row.pairs.at(j).first), qPrintable(where + QStringLiteral(": ") + row.pairs.at(j).first));
                    QCOMPARE_EQ(row.pairs.at(j).second, counts.value(row.pairs.at(j).first));
                    QCOMPARE_EQ(row.pairs.at(j).second, all.at(j));
                }
                ++checkedColumns;
            }
        }
        // More than 40 columns checked shows the loop really went through the demo tables.
        QVERIFY(checkedColumns > 40);
        // Not a single message may appear during the whole run.
        QVERIFY2(answers.shown().isEmpty(), qPrintable(answers.shown().value(0).text));
    }

    // "abc", "ABC" and "abc " are counted apart, which a GROUP BY may not do when the collation or
    // trailing blanks make them compare equal. That gives four unique values.
    void valuesApartWhereSqlMerges()
    {
        qvntest::ScriptedAnswerer answers;
        QList<Row> rows;
        analyse(QStringLiteral("ViewFix"), QStringLiteral("[dbo].[CaseBlank]"), QStringLiteral("CaseBlank"), {},
                [&](frmDataAnalyze &f) { rows = reportRows(f.report()); });
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).unique, QStringLiteral("4"));
        // Ties in the order first seen; NULL counts with the stored text "Null".
        QCOMPARE(rows.at(0).pairs, (QList<QPair<QString, long long>>{
                                       {QStringLiteral("abc"), 2}, {QStringLiteral("Null"), 2},
                                       {QStringLiteral("ABC"), 1}, {QStringLiteral("abc "), 1}}));

        // In Hostile, date-times that differ only in their fraction stay apart and show seven
        // fractional digits. Binary values show as 0x-prefixed hex, and NULL shows as "Null".
        analyse(QStringLiteral("ViewFix"), QStringLiteral("[dbo].[Hostile]"), QStringLiteral("Hostile"), {},
                [&](frmDataAnalyze &f) { rows = reportRows(f.report()); });
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rows.at(2).column, QStringLiteral("Stamp"));
        QCOMPARE(rows.at(2).pairs, (QList<QPair<QString, long long>>{
                                       {QStringLiteral("2024-01-01 10:00:00.0010000"), 3},
                                       {QStringLiteral("2024-01-01 10:00:00.0020000"), 3}, {QStringLiteral("Null"), 1}}));
        QCOMPARE(rows.at(3).pairs, (QList<QPair<QString, long long>>{
                                       {QStringLiteral("0x4142"), 3}, {QStringLiteral("0x414243"), 2}, {QStringLiteral("Null"), 2}}));
    }

    void stopInsideAColumn()
    {
        qvntest::ScriptedAnswerer answers;
        // A yield interval of 0 lets the event loop run during the scan, so the inner timer below
        // can watch progress and press F6 in the middle of a column.
        frmDataAnalyze::setYieldInterval(0);
        QList<Row> rows;
        analyse(QStringLiteral("ViewFix"), QStringLiteral("[dbo].[Many]"), QStringLiteral("Many"),
                [](frmDataAnalyze &f) {
                    auto *timer = new QTimer(&f);
                    QObject::connect(timer, &QTimer::timeout, &f, [&f, timer]() {
                        const QString rec = f.findChild<QLabel *>(QStringLiteral("lblCurRec"))->text();
                        // The current record label is grouped text such as "1,234", which QLocale
                        // parses. Stopping only after 100 records guarantees a partial but
                        // non-empty count.
                        if (f.running() && QLocale().toLongLong(rec) >= 100) {
                            timer->stop();
                            QTest::keyClick(&f, Qt::Key_F6);
                        }
                    });
                    timer->start(0);
                },
                [&](frmDataAnalyze &f) { rows = reportRows(f.report()); });
        // Only the column being scanned when Stop came is reported. Its unique count lies between
        // 100 and the table's full row count.
        QCOMPARE(rows.size(), 1);
        const long long unique = QLocale().toLongLong(rows.at(0).unique);
        QVERIFY2(unique >= 100 && unique < viewfix::kManyRows, qPrintable(rows.at(0).unique));
    }

    // No scan is started, so Export, Print and Print Preview each show one message under the
    // application title. Each message ends with the hint to press Start.
    void noDataMessages()
    {
        qvntest::ScriptedAnswerer answers;
        frmDataAnalyze form;
        auto *timer = new QTimer(&form);
        QObject::connect(timer, &QTimer::timeout, &form, [&]() {
            if (!form.isVisible())
                return;
            timer->stop();
            for (const char *name : {"cmdExport", "cmdPrint", "cmdPrintPreview"})
                form.findChild<QPushButton *>(QLatin1String(name))->click();
            form.findChild<QPushButton *>(QStringLiteral("cmdExit"))->click();
        });
        timer->start(0);
        form.ShowUp(QStringLiteral("[dbo].[Three]"), QStringLiteral("Three"), QStringLiteral("ViewFix"), Source, 0);
        QCOMPARE(answers.shown().size(), 3);
        const QString second = QStringLiteral("\r\n\r\nClick button 'Start' (or press F5) to analyze data.");
        QCOMPARE(answers.shown().at(0).text, QStringLiteral("There is no data to be exported.") + second);
        QCOMPARE(answers.shown().at(1).text, QStringLiteral("There is no data to be printed.") + second);
        QCOMPARE(answers.shown().at(2).text, QStringLiteral("There is no data to be printed.") + second);
        QCOMPARE(answers.shown().at(0).title, MessageService::applicationTitle());
    }

    void windowTexts()
    {
        qvntest::ScriptedAnswerer answers;
        frmDataAnalyze form;
        bool seen = false;
        auto *timer = new QTimer(&form);
        QObject::connect(timer, &QTimer::timeout, &form, [&]() {
            if (!form.isVisible())
                return;
            timer->stop();
            seen = true;
            QCOMPARE(form.windowTitle(), QStringLiteral("Data Analyzer     Table: Three (Database: ViewFix, Server: (localdb)\\Fix)"));
            // 23 columns: three fixed ones (column, type, unique), then ten value/count pairs, so
            // column 3 is "Value 1" and column 22 is the last "Count".
            QCOMPARE(form.report()->columnCount(), 23);
            QCOMPARE(form.report()->columnCaption(3), QStringLiteral("Value 1"));
            QCOMPARE(form.report()->columnCaption(22), QStringLiteral("Count"));
            QCOMPARE(form.report()->font().family(), QStringLiteral("Tahoma"));
            QCOMPARE(form.report()->font().pointSize(), 10);
            QCOMPARE(form.findChild<QLabel *>(QStringLiteral("lblGen3"))->text(), QStringLiteral("3"));
            form.findChild<QPushButton *>(QStringLiteral("cmdExit"))->click();
        });
        timer->start(0);
        form.ShowUp(QStringLiteral("[dbo].[Three]"), QStringLiteral("Three"), QStringLiteral("ViewFix"), Source, 0);
        QVERIFY(seen);
        // This label is read after ShowUp has returned, so it keeps its text after the window
        // closes.
        QCOMPARE(form.findChild<QLabel *>(QStringLiteral("lblGen2"))->text(), QStringLiteral("3"));
    }

    // The ignored-columns button opens the editor of the analyser's list; a saved list
    // shows its count at once.
    void ignoredColumnsButton()
    {
        // The ini file is removed first so the count begins from an empty list. It is removed
        // again at the end so other tests are not affected.
        QFile::remove(gstrIgnoredColsDataAnalysisIni);
        qvntest::ScriptedAnswerer answers;
        frmDataAnalyze form;
        QString editorTitle;
        QString firstColumn;
        QString countShown;
        auto *timer = new QTimer(&form);
        QObject::connect(timer, &QTimer::timeout, &form, [&]() {
            if (!form.isVisible())
                return;
            timer->stop();
            // The editor is modal and blocks inside the button's click. Its handling is therefore
            // queued before the click and runs in the editor's own event loop.
            QTimer::singleShot(0, &form, [&]() {
                (void)QTest::qWaitFor([]() { return qobject_cast<frmIgnoreColumnsAdd *>(QApplication::activeModalWidget()); });
                auto *editor = qobject_cast<frmIgnoreColumnsAdd *>(QApplication::activeModalWidget());
                if (!editor)
                    return;
                (void)QTest::qWaitFor([editor]() { return editor->Activated(); });
                editorTitle = editor->windowTitle();
                firstColumn = editor->columnList()->cellText(0, 0);
                // Unticking the first row is expected to store that column as ignored, which makes
                // the count and the stored list hold exactly that one column.
                editor->columnList()->setTicked(0, false);
                editor->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
                // If OK leaves the editor open, it is rejected so the test cannot hang.
                if (editor->isVisible())
                    editor->done(QDialog::Rejected);
            });
            form.findChild<QPushButton *>(QStringLiteral("btnIgnoreColumns"))->click();
            countShown = form.findChild<QLabel *>(QStringLiteral("lblGen9"))->text();
            form.findChild<QPushButton *>(QStringLiteral("cmdExit"))->click();
        });
        timer->start(0);
        form.ShowUp(QStringLiteral("[dbo].[Three]"), QStringLiteral("Three"), QStringLiteral("ViewFix"), Source, 0);
        QCOMPARE(editorTitle, QStringLiteral("Ignore Columns - Data Analysis"));
        QVERIFY(!firstColumn.isEmpty());
        QCOMPARE(countShown, QStringLiteral("1"));
        QStringList stored;
        QCOMPARE(GetIgnoredColumns(3, IgnoredColumnsKey(gudtServ[0].strName, QStringLiteral("ViewFix"),
                                                        ObjectRef{QStringLiteral("dbo"), QStringLiteral("Three"), 0}),
                                   stored),
                 1L);
        QCOMPARE(stored, QStringList{firstColumn});
        QVERIFY(answers.shown().isEmpty());
        QFile::remove(gstrIgnoredColsDataAnalysisIni);
    }

    void printPreviewAndExport()
    {
        const QString pdf = gstrDataFolder + QStringLiteral("analyser.pdf");
        // The chooser replaces the printer dialog and points the printer at a PDF file, so Print
        // writes a file and shows no message.
        SetPrinterChooser([pdf](QPrinter &printer, const QString &) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        });
        QString caption;
        QList<MessageRecord> shown;
        analyse(QStringLiteral("ViewFix"), QStringLiteral("[dbo].[Hostile]"), QStringLiteral("Hostile"), {},
                [&](frmDataAnalyze &f) {
                    f.grab().save(QStringLiteral(QVN_BINARY_DIR "/dataanalyze-hostile.png"));
                    caption = f.windowTitle();
                    {
                        qvntest::ScriptedAnswerer answers;
                        f.findChild<QPushButton *>(QStringLiteral("cmdPrint"))->click();
                        f.findChild<QPushButton *>(QStringLiteral("cmdPrintPreview"))->click();
                        shown = answers.shown();
                    }
                    const struct {
                        QString suffix;
                        bool html;
                        bool quote;
                    } kinds[] = {{QStringLiteral(".htm"), true, false},
                                 {QStringLiteral("_quoted.csv"), false, true},
                                 {QStringLiteral(".csv"), false, false}};
                    for (const auto &k : kinds) {
                        const QString file = gstrDataFolder + QStringLiteral("analyser") + k.suffix;
                        CFileDialog::setRunner([file](QFileDialog &dialog) {
                            dialog.selectFile(file);
                            return true;
                        });
                        // A new timer for each kind waits for the modal export dialog to be
                        // activated, presses OK, and stops itself.
                        auto *timer = new QTimer(&f);
                        QObject::connect(timer, &QTimer::timeout, &f, [timer, k]() {
                            auto *exp = qobject_cast<frmExport *>(QApplication::activeModalWidget());
                            if (!exp || !exp->Activated())
                                return;
                            timer->stop();
                            if (!k.html)
                                exp->findChild<QRadioButton *>(QStringLiteral("optGen1"))->setChecked(true);
                            exp->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
                        });
                        timer->start(0);
                        qvntest::ScriptedAnswerer exportAnswers;
                        // As the answers in formulaLikeValuesExportAsTexts note, CSV asks about
                        // quotes first and then about opening the file. Only the opening question
                        // is answered for HTML, always with No.
                        exportAnswers.answers = k.html ? QList<MsgResult>{MsgResult::No}
                                                       : QList<MsgResult>{k.quote ? MsgResult::Yes : MsgResult::No, MsgResult::No};
                        f.cmdExport_Click();
                        // Each export is compared byte for byte with its golden file of the same
                        // name.
                        QVN_COMPARE_GOLDEN(readFile(file), QStringLiteral("analyser") + k.suffix);
                    }
                });
        // Print: a PDF with pages; preview: through the message service under the caption.
        QVERIFY(QFile::exists(pdf));
        QVERIFY(readFile(pdf).startsWith("%PDF"));
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {pdf});
        // If pdfinfo cannot start, the test is skipped, except on CI where the tool must be
        // present.
        if (!info.waitForStarted())
            QVN_SKIP_UNLESS_CI("pdfinfo (poppler-utils) is not installed");
        info.waitForFinished();
        const QString out = QString::fromUtf8(info.readAllStandardOutput());
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(out);
        QVERIFY2(m.hasMatch() && m.captured(1).toInt() > 0, qPrintable(out));
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).kind, QStringLiteral("PrintPreview"));
        QCOMPARE(shown.at(0).title, caption);
    }

    void formulaLikeValuesExportAsTexts()
    {
        // Values a spreadsheet would evaluate go into the CSV file as texts; the values of
        // numeric columns and the counts stay numbers.
        QString error;
        // Column T holds "=1+1" twice and "-2" once. N and D are numeric columns whose single
        // values appear three times.
        QVERIFY2(viewfix::runScript(QStringLiteral("ViewFix"),
                                    QStringLiteral("CREATE TABLE dbo.Formula (N int, T nvarchar(30), D decimal(6,2))\n"
                                                   "INSERT INTO dbo.Formula VALUES (-5, N'=1+1', -1.25), (-5, N'=1+1', -1.25),\n"
                                                   "    (-5, N'-2', -1.25)\n"),
                                    &error),
                 qPrintable(error));
        const QString file = gstrDataFolder + QStringLiteral("formula.csv");
        analyse(QStringLiteral("ViewFix"), QStringLiteral("[dbo].[Formula]"), QStringLiteral("Formula"), {},
                [&](frmDataAnalyze &f) {
                    CFileDialog::setRunner([file](QFileDialog &dialog) {
                        dialog.selectFile(file);
                        return true;
                    });
                    auto *timer = new QTimer(&f);
                    QObject::connect(timer, &QTimer::timeout, &f, [timer]() {
                        auto *exp = qobject_cast<frmExport *>(QApplication::activeModalWidget());
                        if (!exp || !exp->Activated())
                            return;
                        timer->stop();
                        exp->findChild<QRadioButton *>(QStringLiteral("optGen1"))->setChecked(true);
                        exp->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
                    });
                    timer->start(0);
                    qvntest::ScriptedAnswerer answers;
                    answers.answers = {MsgResult::No, MsgResult::No};   // no quotes, do not open
                    f.cmdExport_Click();
                });
        CFileDialog::setRunner({});
        const QStringList lines = QString::fromUtf8(readFile(file)).split(QStringLiteral("\r\n"));
        // Three data rows and the empty piece after the final CRLF make four lines.
        QCOMPARE(lines.size(), 4);
        // A row reads column, type, unique, then value and count pairs. Here: N, int, 1 unique, -5
        // counted 3 times, then empty cells.
        QVERIFY2(lines.at(0).startsWith(QStringLiteral("N,int,1,-5,3,,")), qPrintable(lines.at(0)));
        // The text values get a leading apostrophe ("'=1+1", "'-2") so a spreadsheet keeps them as
        // text, while the counts stay plain numbers.
        QVERIFY2(lines.at(1).startsWith(QStringLiteral("T,nvarchar (30),2,'=1+1,2,'-2,1,,")), qPrintable(lines.at(1)));
        QVERIFY2(lines.at(2).startsWith(QStringLiteral("D,")) && lines.at(2).contains(QStringLiteral(",1,-1.25,3,,")),
                 qPrintable(lines.at(2)));
    }

    void printedReportHoldsEveryCell()
    {
        // One row of 23 filled cells whose values wrap over many lines; the most frequent
        // value is longer than the grid shows and far wider than a page. The PDF holds every
        // word of every value in order, every other cell whole, and on every page the
        // caption, the first column's caption (repeated on the pages to the right) and
        // "Page n of m".
        QString sql = QStringLiteral("CREATE TABLE dbo.Wide (Remark nvarchar(max))\n");
        QStringList values;
        // Value n gets 11 − n copies, so value 1 is the most frequent with 10 rows and value 10
        // has 1, in 55 rows in all. Ten values fill all ten pairs, so the record has 23 cells.
        for (int n = 1; n <= 10; ++n) {
            QStringList words;
            for (int w = 1; w <= (n == 1 ? 600 : 15); ++w)
                words << QStringLiteral("v%1w%2").arg(n, 2, 10, QLatin1Char('0')).arg(w, 3, 10, QLatin1Char('0'));
            values << words.join(QLatin1Char(' '));
            for (int copy = 0; copy < 11 - n; ++copy)
                sql += QStringLiteral("INSERT INTO dbo.Wide VALUES (N'%1')\n").arg(values.last());
        }
        QVERIFY(values.first().size() > kShownCellChars);
        QString error;
        QVERIFY2(viewfix::runScript(QStringLiteral("ViewFix"), sql, &error), qPrintable(error));
        // Forcing the no-printer path makes Print write a PDF and report its path, even on a
        // machine that has a printer.
        SetNoPrinterForced(true);
        QString caption;
        ReportRecord cells;
        QList<MessageRecord> shown;
        analyse(QStringLiteral("ViewFix"), QStringLiteral("[dbo].[Wide]"), QStringLiteral("Wide"), {},
                [&](frmDataAnalyze &f) {
                    caption = f.windowTitle();
                    auto *report = f.findChild<ReportControl *>(QStringLiteral("rpcReport"));
                    if (report && report->recordCount() == 1)
                        cells = report->record(0);
                    qvntest::ScriptedAnswerer answers;
                    f.findChild<QPushButton *>(QStringLiteral("cmdPrint"))->click();
                    shown = answers.shown();
                });
        SetNoPrinterForced(false);
        QCOMPARE(cells.size(), 23);
        for (const ReportItem &cell : cells)
            QVERIFY(!cell.text.isEmpty());
        // The record keeps the whole first value, even though it is longer than the grid shows.
        QCOMPARE(cells.at(3).text, values.first());
        QCOMPARE(shown.size(), 1);
        const QString prefix = QStringLiteral("No printer is set up: the print goes to the file ");
        QVERIFY2(shown.first().text.startsWith(prefix), qPrintable(shown.first().text));
        // The path is whatever follows the prefix, minus the closing period.
        const QString pdf = shown.first().text.mid(prefix.size()).chopped(1);
        QVERIFY(readFile(pdf).startsWith("%PDF"));
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QVN_SKIP_UNLESS_CI("pdftotext (poppler-utils) is not installed: the PDF's text not checked");

        const QStringList pages = pdfPages(pdf);
        // More than four pages shows that the value wrapped and the columns went on over several
        // pages.
        QVERIFY2(pages.size() > 4, qPrintable(QString::number(pages.size())));
        for (int i = 0; i < pages.size(); ++i) {
            const QString page = withoutSpaces(pages.at(i));
            // Whitespace is removed on both sides because the PDF text breaks lines at its own
            // positions.
            QVERIFY2(page.startsWith(withoutSpaces(caption)), qPrintable(pages.at(i).left(200)));
            QVERIFY2(page.contains(QStringLiteral("ColumnName")), qPrintable(QString::number(i + 1)));
            QVERIFY2(page.endsWith(QStringLiteral("Page%1of%2").arg(i + 1).arg(pages.size())),
                     qPrintable(pages.at(i).right(200)));
        }
        const QString all = pages.join(QLatin1Char('\n'));
        // The values: each word whole, in its value's order (a value goes on over pages).
        const QRegularExpression word(QStringLiteral("v\\d\\dw\\d\\d\\d"));
        QMap<QString, QStringList> printed;
        // Words are grouped by their three-character value prefix such as "v01". Each group joined
        // again must equal its value exactly, so no word may be lost, doubled, split or moved.
        for (auto it = word.globalMatch(all); it.hasNext();) {
            const QString w = it.next().captured();
            printed[w.left(3)] << w;
        }
        for (int n = 1; n <= 10; ++n) {
            const QString key = QStringLiteral("v%1").arg(n, 2, 10, QLatin1Char('0'));
            QCOMPARE(printed.value(key).join(QLatin1Char(' ')), values.at(n - 1));
        }
        const QString compact = withoutSpaces(all);
        // The column, type and unique cells must appear whole somewhere in the printed text.
        for (int c : {0, 1, 2})
            QVERIFY2(compact.contains(withoutSpaces(cells.at(c).text)), qPrintable(cells.at(c).text));
    }

    void printWithoutPrinterGoesToPdf()
    {
        // Without a printer set up (the test machines have none) the print is a PDF file
        // in the data folder, and the message says where; a second print never
        // overwrites the first.
        if (!QPrinterInfo::availablePrinterNames().isEmpty()) {
            qInfo("a printer is set up here; the PDF stand-in is not used");
            return;
        }
        QStringList texts;
        analyse(QStringLiteral("ViewFix"), QStringLiteral("[dbo].[Three]"), QStringLiteral("Three"), {},
                [&](frmDataAnalyze &f) {
                    qvntest::ScriptedAnswerer answers;
                    f.findChild<QPushButton *>(QStringLiteral("cmdPrint"))->click();
                    f.findChild<QPushButton *>(QStringLiteral("cmdPrint"))->click();
                    for (const MessageRecord &r : answers.shown())
                        texts << r.text;
                });
        // The file names are the window caption with ':', ',' and '\' changed to '_'. The second
        // print adds " (2)" rather than overwriting the first.
        const QString first = gstrDataFolder + QStringLiteral("Data Analyzer     Table_ Three (Database_ ViewFix_ Server_ (localdb)_Fix).pdf");
        const QString second = gstrDataFolder + QStringLiteral("Data Analyzer     Table_ Three (Database_ ViewFix_ Server_ (localdb)_Fix) (2).pdf");
        QCOMPARE(texts, (QStringList{QStringLiteral("No printer is set up: the print goes to the file ") + first + QLatin1Char('.'),
                                     QStringLiteral("No printer is set up: the print goes to the file ") + second + QLatin1Char('.')}));
        QVERIFY(readFile(first).startsWith("%PDF"));
        QVERIFY(readFile(second).startsWith("%PDF"));
    }
};

// QTEST_MAIN builds the application object the widgets need and runs every private slot in order.
QTEST_MAIN(TestDataAnalyze)
#include "tst_dataanalyze.moc"
