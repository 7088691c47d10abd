#include "platform/widgets/ReportControl.h"

#include "platform/widgets/CellText.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <QLocale>
#include <QPainter>
#include <QPrinter>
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

namespace {

// Visible columns in the order shown, with their widths scaled to the printer's page.
struct PrintGrid {
    QList<int> columns;
    QList<qreal> widths;
    qreal rowHeight = 0;
    int rowsPerPage = 1;
    QFont font;
};

PrintGrid printGrid(const ReportControl &report, QPrinter *printer, const QRectF &page)
{
    PrintGrid g;
    const QHeaderView *h = report.header();
    const qreal scale = qreal(printer->logicalDpiX()) / qMax(1, report.logicalDpiX());
    qreal total = 0;
    for (int v = 0; v < h->count(); ++v) {
        const int c = h->logicalIndex(v);
        if (report.isColumnHidden(c))
            continue;
        g.columns << c;
        g.widths << h->sectionSize(c) * scale;
        total += g.widths.last();
    }
    if (total > page.width() && total > 0) {
        for (qreal &w : g.widths)
            w *= page.width() / total;
    }
    g.font = report.font();
    g.rowHeight = QFontMetricsF(g.font, printer).height() * 1.4;
    g.rowsPerPage = qMax(1, int((page.height() - g.rowHeight) / g.rowHeight));
    return g;
}

QRectF pageRect(QPrinter *printer)
{
    const QRectF r = printer->pageLayout().paintRectPixels(printer->resolution());
    return QRectF(0, 0, r.width(), r.height());
}

} // namespace

int ReportControl::pageCount(QPrinter *printer) const
{
    printer->setPageLayout(m_pageLayout);
    const PrintGrid g = printGrid(*this, printer, pageRect(printer));
    return qMax(1, (rowCount() + g.rowsPerPage - 1) / g.rowsPerPage);
}

bool ReportControl::printTo(QPrinter *printer, QString *error) const
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!printer)
        return fail(QStringLiteral("No printer is available."));
    printer->setPageLayout(m_pageLayout);
    const QRectF page = pageRect(printer);
    const PrintGrid g = printGrid(*this, printer, page);
    const int pages = qMax(1, (rowCount() + g.rowsPerPage - 1) / g.rowsPerPage);

    QPainter p;
    if (!p.begin(printer))
        return fail(QStringLiteral("The printer could not be started."));
    p.setFont(g.font);
    const qreal pad = g.rowHeight * 0.15;
    auto cell = [&](qreal x, qreal y, qreal w, const QString &text, Qt::Alignment align,
                    const QColor &back, const ReportItem *tick) {
        const QRectF r(x, y, w, g.rowHeight);
        if (back.isValid())
            p.fillRect(r, back);
        p.setPen(Qt::gray);
        p.drawRect(r);
        p.setPen(Qt::black);
        QRectF inner = r.adjusted(pad, 0, -pad, 0);
        if (tick) {
            const qreal side = g.rowHeight * 0.6;
            const QRectF box(inner.left(), r.top() + (g.rowHeight - side) / 2, side, side);
            p.drawRect(box);
            if (tick->checked) {
                p.drawLine(box.topLeft(), box.bottomRight());
                p.drawLine(box.topRight(), box.bottomLeft());
            }
            inner.setLeft(box.right() + pad);
        }
        const QString shown = QFontMetricsF(g.font, printer).elidedText(text, Qt::ElideRight, inner.width());
        p.drawText(inner, int(align | Qt::AlignVCenter | Qt::TextSingleLine), shown);
    };

    for (int pageNo = 0; pageNo < pages; ++pageNo) {
        if (pageNo > 0 && !printer->newPage()) {
            p.end();
            return fail(QStringLiteral("The printer could not start a new page."));
        }
        qreal x = 0;
        for (int k = 0; k < g.columns.size(); ++k) {
            cell(x, 0, g.widths[k], columnCaption(g.columns[k]), columnAlignment(g.columns[k]),
                 QColor(225, 225, 225), nullptr);
            x += g.widths[k];
        }
        const int first = pageNo * g.rowsPerPage;
        const int last = qMin(rowCount(), first + g.rowsPerPage);
        for (int row = first; row < last; ++row) {
            const ReportRecord &rec = m_records.at(rowRecord(row));
            const qreal y = (row - first + 1) * g.rowHeight;
            x = 0;
            for (int k = 0; k < g.columns.size(); ++k) {
                const int c = g.columns[k];
                const ReportItem *item = c < rec.size() ? &rec.at(c) : nullptr;
                cell(x, y, g.widths[k], item ? item->text : QString(), columnAlignment(c),
                     item ? item->background : QColor(), item && item->hasCheckbox ? item : nullptr);
                x += g.widths[k];
            }
        }
    }
    if (!p.end())
        return fail(QStringLiteral("The printer could not finish the document."));
    return true;
}
