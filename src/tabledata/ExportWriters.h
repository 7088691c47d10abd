#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QIODevice;

// The HTML and CSV layouts of the exports, written line by line to a device: UTF-8
// without a byte-order mark, CR LF after every line. The writers read the rows through
// the views below, so they need no window; every text that goes into HTML is escaped.

/// Export modes: which view is written.
enum ExportMode { emDifferencesGrid = 1, emDataViewGrid = 2, emAnalyzerReport = 3 };
/// Export formats (as recorded in a saved process).
enum ExportType { etNone = 0, etHtml = 1, etCsv = 2 };

/// A grid as the exports read it: row 0 is the header row, columns in the order shown.
/// Colours are 0x00BBGGRR.
class ExportGridView
{
public:
    virtual ~ExportGridView() = default;
    /// Rows, the header row included.
    virtual int rowCount() const = 0;
    virtual int columnCount() const = 0;
    virtual QString cellText(int row, int column) const = 0;
    /// The cell's resolved back colour.
    virtual long cellBackColor(int row, int column) const = 0;
    /// The cell's text colour; black (0) when none is set.
    virtual long cellTextColor(int row, int column) const = 0;
    /// The back colour of every second data row.
    virtual long alternateRowColor() const = 0;
    /// The data cells of the column hold numbers (its header caption is still a text).
    virtual bool columnIsNumeric(int column) const { (void)column; return false; }
    /// Why cell texts could not be read (then some were written empty); empty while all
    /// could. An export whose view answers this fails rather than write a shortened file.
    virtual QString readError() const { return QString(); }
};

/// A report as the exports read it: data rows from 0, column captions apart.
class ExportReportView
{
public:
    virtual ~ExportReportView() = default;
    virtual int rowCount() const = 0;
    virtual int columnCount() const = 0;
    virtual QString columnCaption(int column) const = 0;
    virtual QString cellText(int row, int column) const = 0;
    /// The cell holds a number.
    virtual bool cellIsNumeric(int row, int column) const { (void)row; (void)column; return false; }
};

/// The labels of the window that owns an exported grid.
struct ExportGridHeading {
    QString caption;          ///< the window's caption
    QString tableLabel;       ///< lblTableName(0)
    QString secondTableLabel; ///< differences grid: lblTableName(1)
    QString recordsLabel;     ///< data view: lblStats
    long long loadedRecords = -1; ///< data view: rows loaded when loading was stopped, else -1
    QStringList stats;        ///< differences grid: lblStats(0) to lblStats(5)
    long ignoredColsCount = 0;    ///< differences grid
    QString ignoredColsList;      ///< differences grid
};

/// Called before each row is written with the row's number; returning false cancels.
using ExportRowCallback = std::function<bool(long long row)>;

struct ExportOutcome {
    enum Status { Done, Cancelled, WriteFailed };
    Status status = Done;
    long long row = 0;        ///< the row being written when the export ended
    QString error;            ///< WriteFailed: the device's error text
};

/// 0x00BBGGRR as the six hex digits RRGGBB of an HTML colour (upper case, no "#"); the
/// top byte is ignored.
QString RGBToHTMLColor(long color);

/// A CSV field: the value between double quotes (inner quotes doubled) when `quoteAll` is
/// set or the value holds a comma, a double quote, a CR or an LF; else the value itself.
QString CsvField(const QString &value, bool quoteAll);

/// A value as a spreadsheet must read it: text that starts with "=", "+", "-", "@", a TAB
/// or a CR, which a spreadsheet would evaluate as a formula, gets a leading apostrophe.
/// `numeric`: the value comes from a number cell, and one that reads as a number stays
/// as it is ("-5" stays "-5").
QString CsvText(const QString &value, bool numeric);

/// The text of a cell as the exports write it: blanks (U+0020 only) cut from both ends.
QString ExportTrim(const QString &text);

/// The HTML page of a grid (differences grid or data view).
ExportOutcome WriteGridHtml(QIODevice &out, const ExportGridView &grid, ExportMode mode,
                            const ExportGridHeading &heading, const ExportRowCallback &beforeRow);
/// The HTML page of the analyser's report under the window's caption.
ExportOutcome WriteReportHtml(QIODevice &out, const ExportReportView &report,
                              const QString &caption, const ExportRowCallback &beforeRow);
/// The CSV file of a grid: the header row, then every data row. Formula-like texts are
/// written as texts (CsvText), the numbers of numeric columns as numbers.
ExportOutcome WriteGridCsv(QIODevice &out, const ExportGridView &grid, bool quoteAll,
                           const ExportRowCallback &beforeRow);
/// The CSV file of a report: its rows, no header; values as in WriteGridCsv.
ExportOutcome WriteReportCsv(QIODevice &out, const ExportReportView &report, bool quoteAll,
                             const ExportRowCallback &beforeRow);
