/*
 * Adapts a Grid widget to ExportGridView. Export columns are shown positions, mapped to logical
 * widget columns; export row 0 is the header, and widget item row r - 1 holds export row r.
 * Colours come from item brushes or the palette and are packed into 0x00BBGGRR by windowsColor.
 */
#include "tabledata/GridExportView.h"

#include "platform/widgets/Grid.h"

#include <QHeaderView>

namespace {

long windowsColor(const QColor &c)
{
    // Red goes in the low byte, so QColor(255, 0, 0) gives 0x0000FF.
    return long(c.red()) | (long(c.green()) << 8) | (long(c.blue()) << 16);
}

} // namespace

int GridExportView::rowCount() const
{
    return m_grid.rows();
}

int GridExportView::columnCount() const
{
    return m_grid.cols();
}

int GridExportView::logical(int column) const
{
    // Maps a shown position to the widget column, so columns the user moved are exported in their
    // shown order.
    return m_grid.horizontalHeader()->logicalIndex(column);
}

QString GridExportView::cellText(int row, int column) const
{
    return m_grid.textMatrix(row, logical(column));
}

long GridExportView::cellBackColor(int row, int column) const
{
    if (row >= 1) {
        if (const QTableWidgetItem *i = m_grid.item(row - 1, logical(column)))
            if (i->background().style() != Qt::NoBrush)
                return windowsColor(i->background().color());
    }
    // Without its own brush, an even data row takes the alternate colour when alternation is on;
    // the header row always takes the Base colour.
    if (row >= 1 && row % 2 == 0 && m_grid.alternatingRowColors())
        return alternateRowColor();
    return windowsColor(m_grid.palette().color(QPalette::Base));
}

long GridExportView::cellTextColor(int row, int column) const
{
    if (row >= 1) {
        if (const QTableWidgetItem *i = m_grid.item(row - 1, logical(column)))
            if (i->foreground().style() != Qt::NoBrush)
                return windowsColor(i->foreground().color());
    }
    return 0;
}

long GridExportView::alternateRowColor() const
{
    return windowsColor(m_grid.palette().color(QPalette::AlternateBase));
}
