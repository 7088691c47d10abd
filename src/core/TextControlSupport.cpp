#include "core/TextControlSupport.h"

#include "core/ErrorReport.h"
#include "core/Main.h"
#include "core/MessageService.h"
#include "core/Registry.h"
#include "platform/widgets/TextView.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextCursor>
#include <cstdio>

namespace {

constexpr long kMinPageWidth = 20000;
constexpr long kMinPageHeight = 15840;
const QString kCrLf = QStringLiteral("\r\n");
const QString kModule = QStringLiteral("modTxText");

PrinterChooser g_chooser;

bool g_noPrinterForced = false;

bool printerSetUp()
{
    return !g_noPrinterForced && !QPrinterInfo::availablePrinterNames().isEmpty();
}

/// With no printer set up the print becomes a PDF file in the data folder; says where,
/// unless the caller takes the path to say it itself.
void printToPdfFile(QPrinter &printer, const QString &documentName, QString *pdfPath = nullptr)
{
    const QString path = NoPrinterPdfPath(documentName);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    if (pdfPath) {
        *pdfPath = path;
        return;
    }
    const QString text = QStringLiteral("No printer is set up: the print goes to the file ") + path
                         + QLatin1Char('.');
    if (MessageService::unattended()) {
        std::fprintf(stdout, "%s\n", qPrintable(text));
        std::fflush(stdout);
    } else {
        MessageService::show(text, QString(), MsgIcon::Information);
    }
}

bool defaultChooser(QPrinter &printer, const QString &documentName, QWidget *owner)
{
    printer.setDocName(documentName);
    if (!printerSetUp()) {
        printToPdfFile(printer, documentName);
        return true;
    }
    if (!MessageService::interactive())
        return true;
    QPrintDialog dialog(&printer, owner);
    return dialog.exec() == QDialog::Accepted;
}

QColor fromWindowsColor(long c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

} // namespace

void InitializeTXTextControl(TextView *tx)
{
    long width = 0;
    long height = 0;
    const GuardedError error = CatchGuarded([&](StepTracker &step) {
        step = 1;
        tx->setPlainText(QString());
        step = 3;
        const QString key = QStringLiteral("Software\\QVN") + QStringLiteral("\\TXText");
        step = 4;
        width = std::max(kMinPageWidth,
                         GetRegDword(HKEY_CURRENT_USER, key, QStringLiteral("PageWidth"), kMinPageWidth));
        step = 5;
        tx->setPageWidth(width);
        step = 6;
        height = GetRegDword(HKEY_CURRENT_USER, key, QStringLiteral("PageHeight"), kMinPageHeight);
        step = 7;
        height = std::max(kMinPageHeight, height);
        tx->setPageHeight(height);
        step = 9;
        QFont f = tx->font();
        f.setPointSizeF(8.25);
        tx->setFont(f);
    });
    if (error) {
        const QString text = ErrorInProcText(false, QStringLiteral("InitializeTXTextControl"),
                                             error.number, error.description)
            + kCrLf + QStringLiteral("PageWidth = ") + QString::number(tx->pageWidth())
            + QStringLiteral(", PageHeight = ") + QString::number(tx->pageHeight())
            + QStringLiteral(", new PageWidth = ") + QString::number(width)
            + QStringLiteral(", new PageHeight = ") + QString::number(height) + kCrLf
            + QStringLiteral("Line num = ") + QString::number(error.step);
        WriteLog(text);
        MessageService::show(text, QString(), MsgIcon::Exclamation);
    }
}

long TXText_ConvTextToArray(TextView *tx, QVector<CompLine> &lines, long &ErrorFlag)
{
    ErrorFlag = 0;
    lines.clear();
    long result = 0;
    const bool ok = RunGuarded(kModule, QStringLiteral("TXText_ConvTextToArray"), [&]() {
        const int n = tx->lineCount();
        if (n < 1)
            return;
        const QString text = tx->toPlainText();
        if (text.isEmpty())
            return;
        QVector<CompLine> built(n + 1);
        for (int k = 1; k <= n; ++k) {
            CompLine &line = built[k];
            line.StartPos = tx->lineStart(k - 1);
            if (line.StartPos == -1) {
                ErrorFlag = -1;
                return;
            }
            line.EndPos = k < n ? tx->lineStart(k) - 1 : text.size();
            if (line.EndPos < line.StartPos) {
                ErrorFlag = -1;
                return;
            }
            line.Text = text.mid(line.StartPos, line.EndPos - line.StartPos);
        }
        // Handed over only when every line was built.
        lines = std::move(built);
        result = n;
    });
    if (!ok) {
        ErrorFlag = -1;
        lines.clear();
        return 0;
    }
    return result;
}

QString TXText_ConvArrayToText(const QVector<CompLine> &lines, long Count, long &ErrNumber)
{
    ErrNumber = 0;
    QString text;
    if (Count < 1)
        return text;
    for (long i = 1; i <= Count; ++i) {
        if (i >= lines.size()) {
            ErrNumber = 9;
            ShowErrorMessage(QStringLiteral("TXText_ConvArrayToText"), ErrNumber,
                             QStringLiteral("Subscript out of range"));
            return text;
        }
        text += lines.at(i).Text;
        text += kCrLf;
    }
    return text;
}

QString SelectedScriptText(const TextView *view)
{
    if (!view)
        return QString();
    QString text = view->textCursor().selectedText();
    text.replace(QChar(QChar::ParagraphSeparator), kCrLf);
    return text;
}

void TxText_CopyToClipboard(TextView *tx)
{
    RunGuarded(kModule, QStringLiteral("TxText_CopyToClipboard"), [tx]() {
        QClipboard *clipboard = QApplication::clipboard();
        clipboard->clear();
        QVector<CompLine> lines;
        long errorFlag = 0;
        const long n = TXText_ConvTextToArray(tx, lines, errorFlag);
        if (errorFlag != 0 || n < 1)
            return;
        long errNumber = 0;
        const QString text = TXText_ConvArrayToText(lines, n, errNumber);
        if (errNumber == 0)
            clipboard->setText(text);
    });
}

void ColorTextRange(TextView *tx, long Color, long StartPos, long EndPos)
{
    tx->setRangeBackground(int(StartPos), int(EndPos), fromWindowsColor(Color));
}

void GetTXPageSize(TextView *tx, long &PageWidth, long &PageHeight)
{
    PageWidth = tx->pageWidth();
    PageHeight = tx->pageHeight();
}

void PrintTextControl(TextView *tx)
{
    const QString name = tx->window() ? tx->window()->windowTitle() : QString();
    QPrinter printer(QPrinter::HighResolution);
    if (!ChoosePrinter(printer, name, tx->window()))
        return; // a cancelled print dialog is not an error
    QString error;
    const int pages = tx->pageCount(&printer);
    if (!tx->printPages(&printer, name, 1, pages, 1, &error))
        MessageService::show(error);
}

void SetPrinterChooser(PrinterChooser chooser)
{
    g_chooser = std::move(chooser);
}

QString NoPrinterPdfPath(const QString &documentName)
{
    QString stem;
    for (const QChar c : documentName.trimmed()) {
        const bool keep = c.isLetterOrNumber() || c == QLatin1Char(' ') || c == QLatin1Char('.')
                          || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('(')
                          || c == QLatin1Char(')');
        stem += keep ? c : QLatin1Char('_');
    }
    stem = stem.left(100).trimmed();
    while (stem.startsWith(QLatin1Char('.')))
        stem.remove(0, 1);
    if (stem.isEmpty())
        stem = QStringLiteral("Print");
    const QString base = gstrDataFolder + stem;
    QString path = base + QStringLiteral(".pdf");
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = base + QStringLiteral(" (%1).pdf").arg(n);
    return path;
}

bool ChoosePrinter(QPrinter &printer, const QString &documentName, QWidget *owner)
{
    return g_chooser ? g_chooser(printer, documentName) : defaultChooser(printer, documentName, owner);
}

void ChooseDefaultPrinter(QPrinter &printer, const QString &documentName, QString *pdfPath)
{
    if (pdfPath)
        pdfPath->clear();
    if (g_chooser && g_chooser(printer, documentName))
        return;
    printer.setDocName(documentName);
    if (!printerSetUp())
        printToPdfFile(printer, documentName, pdfPath);
    // else: QPrinter starts on the system's default printer.
}

void SetNoPrinterForced(bool on)
{
    g_noPrinterForced = on;
}
