#include "platform/widgets/ReportControl.h"

#include "platform/widgets/CellText.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <QLocale>
#include <QPainter>
#include <QPrinter>
#include <QTextLayout>
#include <algorithm>

namespace {

constexpr int kRecordRole = Qt::UserRole + 1;

// Sorting by a column compares numbers as numbers ("9" before "10", "1,234" as 1234),
// and puts them before texts.
class ReportRow : public QTreeWidgetItem
{
public:
    bool operator<(const QTreeWidgetItem &other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        const QString a = text(column);
        const QString b = other.text(column);
        bool aNumber = false;
        bool bNumber = false;
        const QLocale locale;
        const double x = locale.toDouble(a.trimmed(), &aNumber);
        const double y = locale.toDouble(b.trimmed(), &bNumber);
        if (aNumber != bNumber)
            return aNumber; // numbers before texts
        if (aNumber)
            return x < y;
        return QString::localeAwareCompare(a, b) < 0;
    }
};

} // namespace

ReportControl::ReportControl(QWidget *parent)
    : QTreeWidget(parent)
    , m_pageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                   QPageLayout::Millimeter)
{
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setColumnCount(0);
    header()->setMinimumSectionSize(8);
    header()->setStretchLastSection(false);
    // Rows keep the record order until the user sorts by a column.
    header()->setSortIndicator(-1, Qt::AscendingOrder);
    setSortingEnabled(true);
    connect(this, &QTreeWidget::itemChanged, this, &ReportControl::itemTicked);
}

void ReportControl::removeAllColumns()
{
    clear();
    setColumnCount(0);
    m_alignments.clear();
    header()->setSortIndicator(-1, Qt::AscendingOrder);
}

void ReportControl::addColumn(int index, const QString &caption, int width, bool resizable)
{
    if (index < 0)
        return;
    if (index >= columnCount())
        setColumnCount(index + 1);
    m_alignments.resize(columnCount(), Qt::AlignLeft);
    QTreeWidgetItem *h = headerItem();
    h->setText(index, caption);
    setColumnWidth(index, width);
    header()->setSectionResizeMode(index, resizable ? QHeaderView::Interactive : QHeaderView::Fixed);
}

void ReportControl::setColumnAlignment(int column, Qt::Alignment alignment)
{
    if (column < 0 || column >= m_alignments.size())
        return;
    m_alignments[column] = alignment;
    headerItem()->setTextAlignment(column, alignment | Qt::AlignVCenter);
}

Qt::Alignment ReportControl::columnAlignment(int column) const
{
    return column >= 0 && column < m_alignments.size() ? m_alignments.at(column) : Qt::AlignLeft;
}

QString ReportControl::columnCaption(int column) const
{
    return headerItem()->text(column);
}

int ReportControl::addRecord(const ReportRecord &record)
{
    m_records.append(record);
    return int(m_records.size()) - 1;
}

void ReportControl::populate()
{
    m_populating = true;
    const bool sorting = isSortingEnabled();
    setSortingEnabled(false);
    clear();
    QList<QTreeWidgetItem *> rows;
    rows.reserve(m_records.size());
    for (int r = 0; r < m_records.size(); ++r) {
        const ReportRecord &rec = m_records.at(r);
        auto *item = new ReportRow;
        item->setData(0, kRecordRole, r);
        for (int c = 0; c < rec.size(); ++c) {
            const ReportItem &cell = rec.at(c);
            item->setText(c, ShownCellText(cell.text));
            item->setTextAlignment(c, columnAlignment(c) | Qt::AlignVCenter);
            if (cell.hasCheckbox) {
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(c, cell.checked ? Qt::Checked : Qt::Unchecked);
            }
            if (cell.background.isValid())
                item->setBackground(c, cell.background);
        }
        rows.append(item);
    }
    addTopLevelItems(rows);
    setSortingEnabled(sorting);
    if (sorting && header()->sortIndicatorSection() >= 0)
        sortItems(header()->sortIndicatorSection(), header()->sortIndicatorOrder());
    m_populating = false;
}

int ReportControl::rowRecord(int row) const
{
    const QTreeWidgetItem *item = topLevelItem(row);
    return item ? item->data(0, kRecordRole).toInt() : -1;
}

QList<int> ReportControl::selectedRows() const
{
    QList<int> rows;
    for (QTreeWidgetItem *item : selectedItems())
        rows.append(indexOfTopLevelItem(item));
    std::sort(rows.begin(), rows.end());
    return rows;
}

void ReportControl::itemTicked(QTreeWidgetItem *item, int column)
{
    if (m_populating || !item)
        return;
    const int r = item->data(0, kRecordRole).toInt();
    if (r < 0 || r >= m_records.size() || column >= m_records[r].size())
        return;
    ReportItem &cell = m_records[r][column];
    if (cell.hasCheckbox)
        cell.checked = item->checkState(column) == Qt::Checked;
}

// ---- printing --------------------------------------------------------------------------------

namespace {

/// What a cell prints of its record's text: all of it up to kPrintedCellChars, then a note
/// of how much was left out; line breaks kept, tabs as spaces.
QString printedText(const QString &full)
{
    QString text = full;
    if (text.size() > ReportControl::kPrintedCellChars) {
        qsizetype cut = ReportControl::kPrintedCellChars;
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
        text = text.left(cut) + QChar(0x2026)
               + QStringLiteral(" [%L1 more characters not printed]").arg(full.size() - cut);
    }
    const QChar lineBreak(QChar::LineSeparator);
    text.replace(QStringLiteral("\r\n"), QString(lineBreak));
    text.replace(QLatin1Char('\n'), lineBreak);
    text.replace(QLatin1Char('\r'), lineBreak);
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return text;
}

/// Breaks the layout's text into lines no wider than `width`: at word boundaries, and
/// inside a word only when the word alone is wider. Returns the number of lines (at least 1).
int wrapText(QTextLayout &layout, qreal width, Qt::Alignment align)
{
    QTextOption option(align & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(qMax<qreal>(1, width));
        line.setPosition(QPointF(0, 0));
        ++lines;
    }
    layout.endLayout();
    return qMax(1, lines);
}

/// Where everything of a print goes. Lengths are in the printer's pixels, measured from
/// the top left of the printable area.
struct PrintPlan {
    /// A row's lines `first` to `first + count - 1` on one page (a row taller than the room
    /// left goes on over the next pages).
    struct Span {
        int row = 0;
        int first = 0;
        int count = 0;
    };

    QPageLayout layout;
    QRectF page;
    QFont font;
    QFont titleFont;
    qreal line = 0;      ///< height of a text line
    qreal pad = 0;       ///< space around a cell's text
    qreal box = 0;       ///< side of a tick box
    qreal titleLine = 0;
    QString title;
    int titleLines = 0;
    int headerLines = 1;
    QList<int> columns;  ///< visible columns in the order shown
    QList<qreal> widths;
    QList<bool> ticks;   ///< the column holds a tick box in some record
    QList<QList<int>> bands;        ///< indexes into `columns`, one list per page across
    QList<QList<Span>> slices;      ///< rows, one list per page down
    QList<QList<int>> cellLines;    ///< lines of each shown row's cells, by index into `columns`
    /// The pages printed, as (slice, band); a page that would show only the empty rest of
    /// rows begun before is left out.
    QList<QPair<int, int>> sheets;

    qreal headerTop() const { return titleLines * titleLine + line * 0.5; }
    qreal headerHeight() const { return headerLines * line + 2 * pad; }
    qreal bodyTop() const { return headerTop() + headerHeight(); }
    qreal footerHeight() const { return line * 1.5; }
    qreal bodyHeight() const { return page.height() - bodyTop() - footerHeight(); }
    int pages() const { return int(sheets.size()); }
    qreal textWidth(int k) const { return widths.at(k) - 2 * pad - (ticks.at(k) ? box + pad : 0); }
};

QRectF paintArea(const QPageLayout &layout, QPrinter *printer)
{
    const QRectF r = layout.paintRectPixels(printer->resolution());
    return QRectF(0, 0, r.width(), r.height());
}

PrintPlan planPrint(const ReportControl &report, QPrinter *printer, const QString &title)
{
    PrintPlan plan;
    const QHeaderView *h = report.header();
    const qreal scale = qreal(printer->logicalDpiX()) / qMax(1, report.logicalDpiX());
    qreal total = 0;
    for (int v = 0; v < h->count(); ++v) {
        const int c = h->logicalIndex(v);
        if (report.isColumnHidden(c))
            continue;
        plan.columns << c;
        plan.widths << h->sectionSize(c) * scale;
        total += plan.widths.last();
        bool tick = false;
        for (int r = 0; r < report.recordCount() && !tick; ++r)
            tick = c < report.record(r).size() && report.record(r).at(c).hasCheckbox;
        plan.ticks << tick;
    }

    // A row too wide for the chosen portrait page that fits a landscape one turns the page.
    plan.layout = report.pageLayout();
    if (total > paintArea(plan.layout, printer).width() && plan.layout.orientation() == QPageLayout::Portrait) {
        QPageLayout turned = plan.layout;
        turned.setOrientation(QPageLayout::Landscape);
        if (total <= paintArea(turned, printer).width())
            plan.layout = turned;
    }
    printer->setPageLayout(plan.layout);
    plan.page = paintArea(plan.layout, printer);

    plan.font = report.font();
    plan.titleFont = plan.font;
    plan.titleFont.setBold(true);
    plan.titleFont.setPointSizeF(plan.font.pointSizeF() * 1.2);
    plan.line = QFontMetricsF(plan.font, printer).lineSpacing();
    plan.titleLine = QFontMetricsF(plan.titleFont, printer).lineSpacing();
    plan.pad = plan.line * 0.2;
    plan.box = plan.line * 0.8;
    plan.title = title.trimmed();
    if (!plan.title.isEmpty()) {
        QTextLayout layout(printedText(plan.title), plan.titleFont, printer);
        plan.titleLines = wrapText(layout, plan.page.width(), Qt::AlignLeft);
    }

    // A column is at least as wide as the longest word of its caption, so that captions
    // break between words only; a column wider than the page gets the page's width, and
    // its texts wrap there.
    const QFontMetricsF metrics(plan.font, printer);
    for (int k = 0; k < plan.widths.size(); ++k) {
        qreal least = plan.box + plan.line;
        const QStringList words = report.columnCaption(plan.columns.at(k)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString &word : words)
            least = qMax(least, metrics.horizontalAdvance(word) + plan.line * 0.2);
        least += 2 * plan.pad + (plan.ticks.at(k) ? plan.box + plan.pad : 0);
        plan.widths[k] = qMin(qMax(least, plan.widths[k]), plan.page.width());
    }

    // Columns across pages: as many as fit, the first column repeated where it leaves room.
    for (int k = 0; k < plan.columns.size();) {
        QList<int> band;
        qreal used = 0;
        if (k > 0 && plan.widths.at(0) + plan.widths.at(k) <= plan.page.width()) {
            band << 0;
            used = plan.widths.at(0);
        }
        do {
            band << k;
            used += plan.widths.at(k);
            ++k;
        } while (k < plan.columns.size() && used + plan.widths.at(k) <= plan.page.width());
        plan.bands << band;
    }
    if (plan.bands.isEmpty())
        plan.bands << QList<int>();

    for (int k = 0; k < plan.columns.size(); ++k) {
        QTextLayout layout(printedText(report.columnCaption(plan.columns.at(k))), plan.font, printer);
        plan.headerLines = qMax(plan.headerLines, wrapText(layout, plan.textWidth(k), Qt::AlignLeft));
    }

    // Rows down the pages; every page across shows the same rows, so a row is as tall as its
    // tallest cell in any column.
    const int perPage = qMax(1, int((plan.bodyHeight() - 2 * plan.pad) / plan.line));
    qreal room = plan.bodyHeight();
    plan.slices << QList<PrintPlan::Span>();
    for (int row = 0; row < report.rowCount(); ++row) {
        const ReportRecord &rec = report.record(report.rowRecord(row));
        QList<int> cells(plan.columns.size(), 0);
        for (int k = 0; k < plan.columns.size(); ++k) {
            const int c = plan.columns.at(k);
            if (c >= rec.size() || rec.at(c).text.isEmpty())
                continue;
            QTextLayout layout(printedText(rec.at(c).text), plan.font, printer);
            cells[k] = wrapText(layout, plan.textWidth(k), report.columnAlignment(c));
        }
        const int lines = qMax(1, cells.isEmpty() ? 1 : *std::max_element(cells.cbegin(), cells.cend()));
        plan.cellLines << cells;
        const qreal height = lines * plan.line + 2 * plan.pad;
        if (height > room && !plan.slices.last().isEmpty() && (lines <= perPage || room < 2 * plan.pad + 3 * plan.line)) {
            plan.slices << QList<PrintPlan::Span>();
            room = plan.bodyHeight();
        }
        for (int first = 0; first < lines;) {
            int count = qMin(lines - first, int((room - 2 * plan.pad) / plan.line));
            if (count < 1) {
                plan.slices << QList<PrintPlan::Span>();
                room = plan.bodyHeight();
                count = qMin(lines - first, perPage);
            }
            plan.slices.last() << PrintPlan::Span{row, first, count};
            room -= count * plan.line + 2 * plan.pad;
            first += count;
        }
    }

    for (int slice = 0; slice < plan.slices.size(); ++slice) {
        for (int b = 0; b < plan.bands.size(); ++b) {
            bool shows = slice == 0;
            for (const PrintPlan::Span &span : plan.slices.at(slice)) {
                if (span.first == 0) {
                    shows = true;
                    break;
                }
                // The rest of a tall row: only the columns that still have lines to print
                // (the first column repeated here is printed on the first page across).
                for (int k : plan.bands.at(b))
                    if ((k > 0 || b == 0) && plan.cellLines.at(span.row).at(k) > span.first)
                        shows = true;
            }
            if (shows)
                plan.sheets << qMakePair(slice, b);
        }
    }
    return plan;
}

/// Draws lines `first` to `first + count - 1` of a cell's text in `r`, with its back colour
/// and grid lines (and its tick box on the cell's first lines).
void drawCell(QPainter &p, const PrintPlan &plan, QPrinter *printer, const QRectF &r, const QString &text,
              Qt::Alignment align, const QColor &back, const ReportItem *tick, int first, int count)
{
    if (back.isValid())
        p.fillRect(r, back);
    p.setPen(Qt::gray);
    p.drawRect(r);
    p.setPen(Qt::black);
    qreal left = r.left() + plan.pad;
    if (tick) {
        if (first == 0) {
            const QRectF box(left, r.top() + plan.pad + (plan.line - plan.box) / 2, plan.box, plan.box);
            p.drawRect(box);
            if (tick->checked) {
                p.drawLine(box.topLeft(), box.bottomRight());
                p.drawLine(box.topRight(), box.bottomLeft());
            }
        }
        left += plan.box + plan.pad;
    }
    if (text.isEmpty())
        return;
    QTextLayout layout(printedText(text), p.font(), printer);
    const qreal width = r.right() - plan.pad - left;
    wrapText(layout, width, align);
    for (int i = first; i < first + count && i < layout.lineCount(); ++i)
        layout.lineAt(i).draw(&p, QPointF(left, r.top() + plan.pad + (i - first) * plan.line));
}

} // namespace

int ReportControl::pageCount(QPrinter *printer, const QString &title) const
{
    return planPrint(*this, printer, title).pages();
}

bool ReportControl::printTo(QPrinter *printer, const QString &title, QString *error) const
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!printer)
        return fail(QStringLiteral("No printer is available."));
    const PrintPlan plan = planPrint(*this, printer, title);
    const int pages = plan.pages();

    QPainter p;
    if (!p.begin(printer))
        return fail(QStringLiteral("The printer could not be started."));
    int pageNo = 0;
    for (const auto &[sliceNo, bandNo] : plan.sheets) {
        const QList<PrintPlan::Span> &slice = plan.slices.at(sliceNo);
        const QList<int> &band = plan.bands.at(bandNo);
        {
            if (pageNo > 0 && !printer->newPage()) {
                p.end();
                return fail(QStringLiteral("The printer could not start a new page."));
            }
            ++pageNo;
            if (plan.titleLines > 0) {
                p.setFont(plan.titleFont);
                QTextLayout layout(printedText(plan.title), plan.titleFont, printer);
                wrapText(layout, plan.page.width(), Qt::AlignLeft);
                for (int i = 0; i < layout.lineCount(); ++i)
                    layout.lineAt(i).draw(&p, QPointF(0, i * plan.titleLine));
            }
            p.setFont(plan.font);
            qreal x = 0;
            for (int k : band) {
                const QRectF r(x, plan.headerTop(), plan.widths.at(k), plan.headerHeight());
                drawCell(p, plan, printer, r, columnCaption(plan.columns.at(k)), Qt::AlignLeft,
                         QColor(225, 225, 225), nullptr, 0, plan.headerLines);
                x += plan.widths.at(k);
            }
            qreal y = plan.bodyTop();
            for (const PrintPlan::Span &span : slice) {
                const ReportRecord &rec = m_records.at(rowRecord(span.row));
                const qreal height = span.count * plan.line + 2 * plan.pad;
                x = 0;
                for (int k : band) {
                    const int c = plan.columns.at(k);
                    const ReportItem *item = c < rec.size() ? &rec.at(c) : nullptr;
                    drawCell(p, plan, printer, QRectF(x, y, plan.widths.at(k), height), item ? item->text : QString(),
                             columnAlignment(c), item ? item->background : QColor(),
                             item && item->hasCheckbox ? item : nullptr, span.first, span.count);
                    x += plan.widths.at(k);
                }
                y += height;
            }
            const QString foot = QStringLiteral("Page %1 of %2").arg(pageNo).arg(pages);
            p.drawText(QRectF(0, plan.page.height() - plan.line, plan.page.width(), plan.line),
                       int(Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine), foot);
        }
    }
    if (!p.end())
        return fail(QStringLiteral("The printer could not finish the document."));
    return true;
}
