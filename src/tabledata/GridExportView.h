#pragma once

#include "tabledata/ExportWriters.h"

class Grid;

/// A grid widget as the exports read it: the columns in the order shown (also after the
/// user moved them), every cell's back colour as painted (its own, else the alternate
/// or the base colour of its row) and its text colour (black when none is set).
class GridExportView : public ExportGridView
{
public:
    explicit GridExportView(const Grid &grid) : m_grid(grid) {}
    int rowCount() const override;
    int columnCount() const override;
    QString cellText(int row, int column) const override;
    long cellBackColor(int row, int column) const override;
    long cellTextColor(int row, int column) const override;
    long alternateRowColor() const override;

private:
    int logical(int column) const;
    const Grid &m_grid;
};
