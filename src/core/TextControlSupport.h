#pragma once

#include <QString>
#include <QVector>
#include <functional>

class QPrinter;
class QWidget;
class TextView;

/// One line of a view's text. Positions count from 0 in the view's text; a line break
/// is one position. The line's characters are StartPos to EndPos - 1, its break stands
/// at EndPos, and the next line starts at EndPos + 1.
struct CompLine {
    QString Text;     ///< the line without its break
    long Status = 0;  ///< LineDiffStatus; 0 (not marked) when built
    long StartPos = 0;
    long EndPos = 0;
};

/// The start state of a view: empty text, page size from Software\QVN\TXText
/// (PageWidth at least 20000, PageHeight at least 15840 twips), font size 8.25.
void InitializeTXTextControl(TextView *tx);

/// The view's lines as records 1 to n in `lines` (element 0 unused; empty for none).
/// Returns n, or 0 for an empty view or after a failure (ErrorFlag -1, lines empty).
long TXText_ConvTextToArray(TextView *tx, QVector<CompLine> &lines, long &ErrorFlag);

/// The Text of lines 1 to Count, each followed by CR LF; "" for a Count below 1. A Count
/// beyond the array is error 9: shown, stored in ErrNumber, and the text so far returned.
QString TXText_ConvArrayToText(const QVector<CompLine> &lines, long Count, long &ErrNumber);

/// The highlighted text of a view, its paragraph breaks as CR LF; "" for no view.
QString SelectedScriptText(const TextView *view);

/// The view's text to the clipboard with CR LF line ends; an empty view leaves the
/// clipboard empty.
void TxText_CopyToClipboard(TextView *tx);

/// Background of positions StartPos to EndPos - 1 in a colour given as 0x00BBGGRR;
/// the range is left selected.
void ColorTextRange(TextView *tx, long Color, long StartPos, long EndPos);

void GetTXPageSize(TextView *tx, long &PageWidth, long &PageHeight);

/// Prints the whole view under the caption of its window, page header and footer
/// included. A cancelled print dialog passes silently; a printer failure is shown.
void PrintTextControl(TextView *tx);

/// Chooses the printer for PrintTextControl; false when the user cancelled. By default
/// a person gets the print dialog and an unattended run the default printer; tests
/// point it at a PDF file. Pass {} to restore the default.
using PrinterChooser = std::function<bool(QPrinter &printer, const QString &documentName)>;
void SetPrinterChooser(PrinterChooser chooser);
/// Where a print goes when no printer is set up: a PDF file in the data folder named
/// after the document (characters a file name cannot hold become "_"), never an
/// existing file: "name (2).pdf", "name (3).pdf", ...
QString NoPrinterPdfPath(const QString &documentName);
/// Chooses the printer for a print of the program (the chooser above, or its default:
/// the print dialog for a person, the default printer for an unattended run, and a PDF
/// file at NoPrinterPdfPath, with a message naming it, when no printer is set up).
bool ChoosePrinter(QPrinter &printer, const QString &documentName, QWidget *owner);
/// The printer of a print that asks nothing: the default printer, or, when no printer is
/// set up, a PDF file at NoPrinterPdfPath with a message naming it (standard output when
/// unattended). A chooser set by SetPrinterChooser is asked first. With `pdfPath` given
/// nothing is said: the PDF file's path comes back there ("" for a printer), so that a
/// run of many prints can say it once.
void ChooseDefaultPrinter(QPrinter &printer, const QString &documentName, QString *pdfPath = nullptr);
/// Tests: behave as if no printer were set up.
void SetNoPrinterForced(bool on);
