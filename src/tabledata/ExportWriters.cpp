/*
 * Turns grid and report views into HTML pages and CSV files, writing each line through LineOut,
 * which keeps the first device failure and skips every later line. The four public writers share
 * one shape: an optional page start and header row, then one pass over the rows that asks
 * beforeRow first, ending in an ExportOutcome that names the row where the export stopped. Cell
 * text is trimmed by ExportTrim. It is then either HTML-escaped and given colours from
 * RGBToHTMLColor, or passed through CsvText and then CsvField. Grid views count row 0 as the
 * header; report views give their captions apart and number data rows from 0.
 */
#include "tabledata/ExportWriters.h"

#include <QIODevice>
#include <QRegularExpression>

namespace {

// Every line ends in CR LF, whatever the platform.
const QByteArray kCrLf("\r\n");
constexpr long kWhite = 0xFFFFFF;
// The back colour of header cells and of the first cell of every data row.
const QString kHeaderBack = QStringLiteral("CCCCC"); // five letters, as the pages always had

/// Writes whole lines and keeps the first failure.
class LineOut
{
public:
    explicit LineOut(QIODevice &out) : m_out(out) {}
    // Appends CR LF to the UTF-8 text and writes it in one call, and a short write counts as a
    // failure. Once failed, every later call writes nothing and returns false, so a caller may
    // ignore the results inside a row and check only the row's last line.
    bool line(const QString &text)
    {
        if (m_failed)
            return false;
        QByteArray bytes = text.toUtf8();
        bytes += kCrLf;
        if (m_out.write(bytes) != bytes.size()) {
            m_failed = true;
            // The error text is taken at the first failure only, because later calls never reach
            // the device again.
            m_error = m_out.errorString();
        }
        return !m_failed;
    }
    bool failed() const { return m_failed; }
    const QString &error() const { return m_error; }

private:
    QIODevice &m_out;
    bool m_failed = false;
    QString m_error;
};

QString esc(const QString &text)
{
    // Escapes the characters HTML treats as markup, so cell texts and labels cannot open tags.
    return text.toHtmlEscaped();
}

ExportOutcome failed(const LineOut &out, long long row)
{
    // The outcome for a device failure at the given row, carrying the text LineOut kept.
    return {ExportOutcome::WriteFailed, row, out.error()};
}

QString quoteAttr(const QString &value)
{
    return QLatin1Char('"') + value + QLatin1Char('"');
}

QString headerCell(const QString &text)
{
    // The header text is trimmed and escaped, and the back colour goes in unquoted.
    return QStringLiteral("<TD BGCOLOR = ") + kHeaderBack + QStringLiteral("><B>&nbsp ")
           + esc(ExportTrim(text)) + QStringLiteral(" &nbsp</B></TD>");
}

QString dataCell(const QString &back, const QString &fore, const QString &text)
{
    // Only the text is escaped; the callers pass back and fore as strings from RGBToHTMLColor or
    // kHeaderBack.
    return QStringLiteral("<TD BGCOLOR = ") + back + QStringLiteral("><FONT COLOR = ") + fore
           + QStringLiteral(">&nbsp ") + esc(text) + QStringLiteral(" &nbsp</TD>");
}

bool pageStart(LineOut &out, const QString &titleLine, const QString &heading)
{
    // Writes the four opening lines in order. The && chain stops at the first failed line, so
    // nothing more is written and the caller reports row 0.
    return out.line(titleLine)
           && out.line(QStringLiteral("<BODY BGCOLOR = ") + quoteAttr(QStringLiteral("FFFFFF"))
                       + QLatin1Char('>'))
           && out.line(heading)
           && out.line(QStringLiteral("<TABLE BGCOLOR = ") + quoteAttr(QStringLiteral("000000"))
                       + QStringLiteral(" WIDTH = ") + quoteAttr(QStringLiteral("100%"))
                       + QLatin1Char('>'));
}

/// Report rows whose column-1 text is exactly "image" have their later cells left empty.
QString reportCell(const ExportReportView &report, int row, int column, bool imageRow)
{
    // Image rows keep columns 0 and 1 and blank every later column, in HTML and CSV alike.
    if (imageRow && column > 1)
        return QString();
    return ExportTrim(report.cellText(row, column));
}

bool isImageRow(const ExportReportView &report, int row)
{
    // The match uses the trimmed text and is case-sensitive. A report of one column never has
    // image rows, because it has no column 1 to read.
    return report.columnCount() > 1 && ExportTrim(report.cellText(row, 1)) == QLatin1String("image");
}

} // namespace

QString RGBToHTMLColor(long color)
{
    // Example: 0x00336699 has red 0x99, green 0x66 and blue 0x33, and gives "996633". The masks
    // drop the top byte, and the cast keeps the low bytes of a negative value.
    const unsigned long c = static_cast<unsigned long>(color);
    const unsigned long red = c & 0xFF;
    const unsigned long green = (c >> 8) & 0xFF;
    const unsigned long blue = (c >> 16) & 0xFF;
    // Width 6 with '0' fill keeps leading zeros, so black (0) gives "000000".
    return QStringLiteral("%1").arg(red * 0x10000 + green * 0x100 + blue, 6, 16, QLatin1Char('0')).toUpper();
}

QString ExportTrim(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Only U+0020 is cut, and tabs stay: "  a b  " gives "a b". A text of blanks only ends with
    // begin equal to end and gives "".
    while (begin < end && text.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

QString CsvText(const QString &value, bool numeric)
{
    if (value.isEmpty())
        return value;
    // Only the first character decides: "A=B" is left as it is, while "=SUM(A1)" becomes
    // "'=SUM(A1)".
    switch (value.at(0).unicode()) {
    case '=': case '+': case '-': case '@': case '\t': case '\r':
        break;
    default:
        return value;
    }
    static const QRegularExpression number(
        QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    // A number cell that reads as a plain decimal or exponent number stays unmarked: "-5" and
    // "+1.5e3" pass, while "-5 kg" gets the apostrophe. A text cell that starts with one of these
    // characters is marked even when it reads as a number.
    if (numeric && number.match(value).hasMatch())
        return value;
    return QLatin1Char('\'') + value;
}

QString CsvField(const QString &value, bool quoteAll)
{
    // Example: a"b becomes "a""b" inside quotes. With quoteAll set, an empty value becomes two
    // quote marks.
    const bool needs = quoteAll || value.contains(QLatin1Char(',')) || value.contains(QLatin1Char('"'))
                       || value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n'));
    if (!needs)
        return value;
    QString inner = value;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

ExportOutcome WriteGridHtml(QIODevice &device, const ExportGridView &grid, ExportMode mode,
                            const ExportGridHeading &heading, const ExportRowCallback &beforeRow)
{
    LineOut out(device);
    QString second;
    // The second heading line is the second table's label in the differences grid. Otherwise it is
    // the records label and count, but only when loading was stopped (loadedRecords not negative).
    // In every other case it is empty.
    if (mode == emDifferencesGrid)
        second = esc(heading.secondTableLabel);
    else if (heading.loadedRecords >= 0)
        second = esc(heading.recordsLabel) + QStringLiteral("<br> Number of records loaded: ")
                 + QString::number(heading.loadedRecords);
    const QString headingLine = QStringLiteral("<p align='center'><b> ") + esc(heading.caption)
                                + QStringLiteral("</b><p> ") + esc(heading.tableLabel)
                                + QStringLiteral("<br> ") + second + QStringLiteral("<p>");
    if (!pageStart(out, QStringLiteral("<HTML><HEAD><META charset=\"utf-8\"><TITLE>Data Differences </TITLE></HEAD>"),
                   headingLine))
        return failed(out, 0);

    const int rows = grid.rowCount();
    const int cols = grid.columnCount();
    // Results inside the header row are not checked; the sticky failure in LineOut makes the check
    // on "</TR>" catch any of them.
    out.line(QStringLiteral("<TR>"));
    for (int c = 0; c < cols; ++c)
        out.line(headerCell(grid.cellText(0, c)));
    if (!out.line(QStringLiteral("</TR>")))
        return failed(out, 0);

    // Both colours for the alternating rows of the data view are worked out once, before the loop.
    const QString alternate = RGBToHTMLColor(grid.alternateRowColor());
    const QString white = RGBToHTMLColor(kWhite);
    // Grid row 1 is the first data row, and r is the number that beforeRow and the outcome report.
    for (int r = 1; r < rows; ++r) {
        if (beforeRow && !beforeRow(r))
            return {ExportOutcome::Cancelled, r, QString()};
        out.line(QStringLiteral("<TR>"));
        for (int c = 0; c < cols; ++c) {
            QString back;
            // Column 0 always takes the header colour. The differences grid paints each cell's own
            // colour, while the data view alternates: white on odd rows and alternateRowColor on
            // even ones, so row 1 is white and row 2 is tinted.
            if (c == 0)
                back = kHeaderBack;
            else if (mode == emDifferencesGrid)
                back = RGBToHTMLColor(grid.cellBackColor(r, c));
            else
                back = r % 2 == 0 ? alternate : white;
            out.line(dataCell(back, RGBToHTMLColor(grid.cellTextColor(r, c)),
                              ExportTrim(grid.cellText(r, c))));
        }
        if (!out.line(QStringLiteral("</TR>")))
            return failed(out, r);
        // Checked after each row is written: when the view could not read some texts, the export
        // stops with the view's reason instead of finishing a file with empty cells.
        if (const QString lost = grid.readError(); !lost.isEmpty())
            return {ExportOutcome::WriteFailed, r, lost};
    }
    // The result is not checked here; the failed() test below catches it.
    out.line(QStringLiteral("</TABLE></BODY></HTML>"));
    if (mode == emDifferencesGrid) {
        // Missing stats read as empty, so a short list still builds all three lines. The pairs
        // shown together are 0 and 3, 1 and 4, and 2 and 5.
        auto stat = [&heading](int i) { return i < heading.stats.size() ? esc(heading.stats.at(i)) : QString(); };
        QString line = QStringLiteral("<p align='center'><b> ") + stat(0) + QLatin1Char(' ') + stat(3)
                       + QStringLiteral("<br> ") + stat(1) + QLatin1Char(' ') + stat(4)
                       + QStringLiteral("<br> ") + stat(2) + QLatin1Char(' ') + stat(5);
        if (heading.ignoredColsCount > 0)
            line += QStringLiteral("<br> ") + esc(heading.ignoredColsList);
        line += QStringLiteral("</b>");
        out.line(line);
    }
    // After the loop, the outcome's row is rows - 1, the number of data rows; a grid of 11 rows
    // reports 10.
    if (out.failed())
        return failed(out, rows - 1);
    return {ExportOutcome::Done, rows - 1, QString()};
}

ExportOutcome WriteReportHtml(QIODevice &device, const ExportReportView &report,
                              const QString &caption, const ExportRowCallback &beforeRow)
{
    LineOut out(device);
    // The report's heading holds the caption only.
    if (!pageStart(out, QStringLiteral("<HTML><HEAD><META charset=\"utf-8\"><TITLE>Data Differences  </TITLE></HEAD>"),
                   QStringLiteral("<p align='center'><b> ") + esc(caption) + QStringLiteral("</b><p> ")))
        return failed(out, 0);
    const int rows = report.rowCount();
    const int cols = report.columnCount();
    out.line(QStringLiteral("<TR>"));
    for (int c = 0; c < cols; ++c)
        out.line(headerCell(report.columnCaption(c)));
    if (!out.line(QStringLiteral("</TR>")))
        return failed(out, 0);
    // Report cells use fixed colours: the header colour in column 0, white elsewhere, and black
    // text.
    const QString white = RGBToHTMLColor(kWhite);
    const QString black = RGBToHTMLColor(0);
    // Report rows count from 0, so beforeRow sees 0 first and a finished export reports rowCount.
    for (int r = 0; r < rows; ++r) {
        if (beforeRow && !beforeRow(r))
            return {ExportOutcome::Cancelled, r, QString()};
        const bool image = isImageRow(report, r);
        out.line(QStringLiteral("<TR>"));
        for (int c = 0; c < cols; ++c)
            out.line(dataCell(c == 0 ? kHeaderBack : white, black, reportCell(report, r, c, image)));
        if (!out.line(QStringLiteral("</TR>")))
            return failed(out, r);
    }
    if (!out.line(QStringLiteral("</TABLE></BODY></HTML>")))
        return failed(out, rows);
    return {ExportOutcome::Done, rows, QString()};
}

ExportOutcome WriteGridCsv(QIODevice &device, const ExportGridView &grid, bool quoteAll,
                           const ExportRowCallback &beforeRow)
{
    LineOut out(device);
    const int rows = grid.rowCount();
    const int cols = grid.columnCount();
    // Row 0, the header, goes through the same steps but is never treated as numeric, so a caption
    // such as "-Total" gets the apostrophe.
    for (int r = 0; r < rows; ++r) {
        if (beforeRow && !beforeRow(r))
            return {ExportOutcome::Cancelled, r, QString()};
        QStringList fields;
        fields.reserve(cols);
        for (int c = 0; c < cols; ++c)
            fields.append(CsvField(CsvText(ExportTrim(grid.cellText(r, c)), r > 0 && grid.columnIsNumeric(c)),
                                   quoteAll));
        if (!out.line(fields.join(QLatin1Char(','))))
            return failed(out, r);
        // As in the HTML grid, a view that failed to read texts ends the export after this row.
        if (const QString lost = grid.readError(); !lost.isEmpty())
            return {ExportOutcome::WriteFailed, r, lost};
    }
    return {ExportOutcome::Done, rows, QString()};
}

ExportOutcome WriteReportCsv(QIODevice &device, const ExportReportView &report, bool quoteAll,
                             const ExportRowCallback &beforeRow)
{
    LineOut out(device);
    const int rows = report.rowCount();
    const int cols = report.columnCount();
    // No header line is written, so the column captions never appear in a report CSV.
    for (int r = 0; r < rows; ++r) {
        if (beforeRow && !beforeRow(r))
            return {ExportOutcome::Cancelled, r, QString()};
        const bool image = isImageRow(report, r);
        QStringList fields;
        fields.reserve(cols);
        for (int c = 0; c < cols; ++c)
            fields.append(CsvField(CsvText(reportCell(report, r, c, image), report.cellIsNumeric(r, c)), quoteAll));
        if (!out.line(fields.join(QLatin1Char(','))))
            return failed(out, r);
    }
    return {ExportOutcome::Done, rows, QString()};
}
