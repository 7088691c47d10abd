#include <QtTest>

#include "TestSupport.h"
#include "core/Registry.h"
#include "core/TextControlSupport.h"
#include "platform/widgets/TextView.h"

#include <QApplication>
#include <QClipboard>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

class tst_TextControl : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void initializeSetsPageSize_data();
    void initializeSetsPageSize();
    void textToLines_data();
    void textToLines();
    void linesToTextBeyondTheArray();
    void copyUsesCrLf();
    void colorTextRange();
    void printsEveryPageWithHeaderAndFooter();
    void cancelledPrintSaysNothing();
    void printerFailureIsShown();
};

static const QString kTxKey = QStringLiteral("Software\\QVN\\TXText");

static QString pdfPath(const QString &name)
{
    return qvntest::testHome() + QLatin1Char('/') + name;
}

static int pdfPageCount(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // Page objects, not the page tree ("/Type /Pages").
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![s\\w])"));
    int n = 0;
    for (auto it = page.globalMatch(QString::fromLatin1(f.readAll())); it.hasNext(); it.next())
        ++n;
    return n;
}

static void choosePdf(const QString &path)
{
    SetPrinterChooser([path](QPrinter &printer, const QString &) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setPageSize(QPageSize(QPageSize::A4));
        return true;
    });
}

void tst_TextControl::initTestCase()
{
    qvntest::resetTestHome();
}

void tst_TextControl::cleanup()
{
    SetPrinterChooser({});
}

void tst_TextControl::initializeSetsPageSize_data()
{
    QTest::addColumn<int>("storedWidth");  // -1: no value
    QTest::addColumn<int>("storedHeight");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("no values: the minimum page") << -1 << -1 << 20000 << 15840;
    QTest::newRow("smaller width raised, larger height kept") << 10000 << 20000 << 20000 << 20000;
    QTest::newRow("both larger kept") << 30000 << 16000 << 30000 << 16000;
}

void tst_TextControl::initializeSetsPageSize()
{
    QFETCH(int, storedWidth);
    QFETCH(int, storedHeight);
    QFETCH(int, width);
    QFETCH(int, height);
    DeleteRegKey(HKEY_CURRENT_USER, kTxKey);
    if (storedWidth >= 0)
        SaveRegDword(HKEY_CURRENT_USER, kTxKey, QStringLiteral("PageWidth"), storedWidth);
    if (storedHeight >= 0)
        SaveRegDword(HKEY_CURRENT_USER, kTxKey, QStringLiteral("PageHeight"), storedHeight);

    TextView tx;
    tx.setPlainText(QStringLiteral("old text"));
    InitializeTXTextControl(&tx);
    long w = 0;
    long h = 0;
    GetTXPageSize(&tx, w, h);
    QCOMPARE(w, long(width));
    QCOMPARE(h, long(height));
    QVERIFY(tx.toPlainText().isEmpty());
    QCOMPARE(tx.font().pointSizeF(), 8.25);
}

void tst_TextControl::textToLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QList<int>>("starts");
    QTest::addColumn<QList<int>>("ends");
    QTest::newRow("a, empty line, bc") << QStringLiteral("a\r\n\r\nbc") << QStringList{"a", "", "bc"}
                                       << QList<int>{0, 2, 3} << QList<int>{1, 2, 5};
    QTest::newRow("LF line ends") << QStringLiteral("ab\ncd") << QStringList{"ab", "cd"}
                                  << QList<int>{0, 3} << QList<int>{2, 5};
    QTest::newRow("ends with a break: empty last line")
        << QStringLiteral("ab\r\n") << QStringList{"ab", ""} << QList<int>{0, 3} << QList<int>{2, 3};
    QTest::newRow("empty view") << QString() << QStringList{} << QList<int>{} << QList<int>{};
}

void tst_TextControl::textToLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QFETCH(QList<int>, starts);
    QFETCH(QList<int>, ends);
    TextView tx;
    tx.setPlainText(text);
    QVector<CompLine> arr{CompLine{QStringLiteral("stale"), 20, 0, 0}};
    long flag = 7;
    const long n = TXText_ConvTextToArray(&tx, arr, flag);
    QCOMPARE(flag, 0L);
    QCOMPARE(n, long(lines.size()));
    QCOMPARE(arr.size(), n ? n + 1 : 0);
    for (int k = 1; k <= n; ++k) {
        QCOMPARE(arr[k].Text, lines[k - 1]);
        QCOMPARE(arr[k].StartPos, long(starts[k - 1]));
        QCOMPARE(arr[k].EndPos, long(ends[k - 1]));
        QCOMPARE(arr[k].Status, 0L);
        QCOMPARE(arr[k].Text.size(), arr[k].EndPos - arr[k].StartPos);
    }
    long err = 5;
    const QString joined = TXText_ConvArrayToText(arr, n, err);
    QCOMPARE(err, 0L);
    QCOMPARE(joined, n ? lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n") : QString());
}

void tst_TextControl::linesToTextBeyondTheArray()
{
    qvntest::ScriptedAnswerer answerer;
    QVector<CompLine> arr(3);
    arr[1].Text = QStringLiteral("one");
    arr[2].Text = QStringLiteral("two");
    long err = 0;
    QCOMPARE(TXText_ConvArrayToText(arr, 3, err), QStringLiteral("one\r\ntwo\r\n"));
    QCOMPARE(err, 9L);
    QCOMPARE(answerer.shown().size(), 1);
    QCOMPARE(answerer.shown()[0].text, QStringLiteral("Error: 9. Subscript out of range"));
    QCOMPARE(answerer.shown()[0].title, QStringLiteral("TXText_ConvArrayToText"));
}

void tst_TextControl::copyUsesCrLf()
{
    QClipboard *clipboard = QApplication::clipboard();
    TextView tx;
    tx.setPlainText(QStringLiteral("select 1\nfrom t"));
    clipboard->setText(QStringLiteral("old"));
    TxText_CopyToClipboard(&tx);
    QCOMPARE(clipboard->text(), QStringLiteral("select 1\r\nfrom t\r\n"));

    tx.clear();
    TxText_CopyToClipboard(&tx);
    QVERIFY(clipboard->text().isEmpty());
}

void tst_TextControl::colorTextRange()
{
    TextView tx;
    tx.setPlainText(QStringLiteral("line one\r\nline two\r\nthree"));
    tx.document()->setModified(false);
    QVector<CompLine> arr;
    long flag = 0;
    QCOMPARE(TXText_ConvTextToArray(&tx, arr, flag), 3L);

    ColorTextRange(&tx, 0x0000FF, arr[2].StartPos, arr[2].EndPos); // red as 0x00BBGGRR
    QCOMPARE(tx.backgroundAt(int(arr[2].StartPos)), QColor(255, 0, 0));
    QCOMPARE(tx.backgroundAt(int(arr[2].EndPos) - 1), QColor(255, 0, 0));
    QVERIFY(!tx.backgroundAt(int(arr[1].EndPos) - 1).isValid());
    QVERIFY(!tx.backgroundAt(int(arr[3].StartPos)).isValid());
    QCOMPARE(tx.selectionStart(), int(arr[2].StartPos));
    QCOMPARE(tx.selectionLength(), 8);
    QCoreApplication::processEvents();
    QCOMPARE(tx.textCursor().selectedText(), QStringLiteral("line two"));

    // Colouring again replaces; part of a line keeps the rest's colour.
    ColorTextRange(&tx, 0xFF0000, arr[2].StartPos + 5, arr[2].EndPos);
    QCOMPARE(tx.backgroundAt(int(arr[2].StartPos)), QColor(255, 0, 0));
    QCOMPARE(tx.backgroundAt(int(arr[2].StartPos) + 5), QColor(0, 0, 255));

    // A range over several lines colours each of them.
    ColorTextRange(&tx, 0x00FF00, 0, arr[3].EndPos);
    QCOMPARE(tx.backgroundAt(0), QColor(0, 255, 0));
    QCOMPARE(tx.backgroundAt(int(arr[3].EndPos) - 1), QColor(0, 255, 0));

    // An empty range selects nothing and changes nothing.
    ColorTextRange(&tx, 0x0000FF, arr[1].StartPos, arr[1].StartPos);
    QCOMPARE(tx.backgroundAt(0), QColor(0, 255, 0));
    QCOMPARE(tx.selectionLength(), 0);

    QCOMPARE(tx.toPlainText(), QStringLiteral("line one\nline two\nthree"));
    QVERIFY(!tx.document()->isModified());
    tx.setPlainText(QStringLiteral("new"));
    QVERIFY(!tx.backgroundAt(0).isValid());
}

void tst_TextControl::printsEveryPageWithHeaderAndFooter()
{
    qvntest::ScriptedAnswerer answerer;
    QWidget window;
    window.setWindowTitle(QStringLiteral("Quorvane - print test"));
    auto *tx = new TextView(&window);
    InitializeTXTextControl(tx);
    QStringList lines;
    for (int i = 1; i <= 300; ++i)
        lines << QStringLiteral("LINE%1 select * from dbo.T where c = %1").arg(i, 4, 10, QLatin1Char('0'));
    // One long line must wrap on paper rather than be cut off.
    lines << QStringLiteral("LONGLINE ") + QString(60, QLatin1Char('x')) + QStringLiteral(" ")
                 + QString(80, QLatin1Char('y')) + QStringLiteral(" TAILEND");
    tx->setPlainText(lines.join(QStringLiteral("\r\n")));
    ColorTextRange(tx, 0xC0FFC0, 0, 40);
    tx->setPageHeaderText(QStringLiteral("Source: SRV1.Sales.dbo.Orders"));
    tx->setPageNumberFooter(true);

    const QString path = pdfPath(QStringLiteral("script.pdf"));
    QFile::remove(path);
    choosePdf(path);
    PrintTextControl(tx);
    QCOMPARE(answerer.shown().size(), 0);
    QVERIFY(QFileInfo::exists(path));

    QPrinter same(QPrinter::HighResolution);
    same.setOutputFormat(QPrinter::PdfFormat);
    same.setPageSize(QPageSize(QPageSize::A4));
    const int expected = tx->pageCount(&same);
    QVERIFY2(expected > 2, qPrintable(QString::number(expected)));
    QCOMPARE(pdfPageCount(path), expected);

    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        QVN_SKIP_UNLESS_CI("pdftotext (poppler-utils) is not installed: page texts not checked");
    QProcess p;
    p.start(pdftotext, {QStringLiteral("-layout"), path, QStringLiteral("-")});
    QVERIFY(p.waitForFinished(30000));
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    QCOMPARE(pages.size(), expected);
    QString all;
    for (int i = 0; i < pages.size(); ++i) {
        QVERIFY2(pages[i].contains(QStringLiteral("Source: SRV1.Sales.dbo.Orders")), qPrintable(pages[i]));
        QVERIFY2(pages[i].contains(QStringLiteral("Page: %1 of %2").arg(i + 1).arg(expected)),
                 qPrintable(pages[i]));
        all += pages[i];
    }
    // Every line printed once: nothing lost or doubled at page breaks.
    for (int i = 1; i <= 300; ++i)
        QCOMPARE(all.count(QStringLiteral("LINE%1 ").arg(i, 4, 10, QLatin1Char('0'))), 1);
    QVERIFY(all.contains(QStringLiteral("TAILEND")));
}

void tst_TextControl::cancelledPrintSaysNothing()
{
    qvntest::ScriptedAnswerer answerer;
    TextView tx;
    tx.setPlainText(QStringLiteral("x"));
    bool asked = false;
    SetPrinterChooser([&asked](QPrinter &, const QString &) {
        asked = true;
        return false;
    });
    PrintTextControl(&tx);
    QVERIFY(asked);
    QCOMPARE(answerer.shown().size(), 0);
}

void tst_TextControl::printerFailureIsShown()
{
    qvntest::ScriptedAnswerer answerer;
    TextView tx;
    tx.setPlainText(QStringLiteral("x"));
    choosePdf(pdfPath(QStringLiteral("no/such/folder/out.pdf")));
    PrintTextControl(&tx);
    QCOMPARE(answerer.shown().size(), 1);
    QCOMPARE(answerer.shown()[0].title, QStringLiteral("Quorvane"));
    QCOMPARE(answerer.shown()[0].icon, MsgIcon::None);
    QVERIFY(!answerer.shown()[0].text.isEmpty());
}

QTEST_MAIN(tst_TextControl)
#include "tst_textcontrol.moc"
