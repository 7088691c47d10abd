#pragma once

#include <QColor>
#include <QPageLayout>
#include <QTreeWidget>
#include <QVector>

/// One cell of a report record: a text and, optionally, a tick box.
struct ReportItem {
    QString text;
    bool hasCheckbox = false;
    bool checked = false;
    QColor background; ///< invalid: the report's own
};
using ReportRecord = QVector<ReportItem>;

/// The report control: columns defined one by one, records kept apart from the rows
/// that show them. populate() rebuilds the rows from the records; the user can sort by a
/// column, and rows are then numbered in the order shown. A tick the user sets goes
/// back into its record.
class QPrinter;

class ReportControl : public QTreeWidget
{
    Q_OBJECT
public:
    explicit ReportControl(QWidget *parent = nullptr);

    // Columns.
    void removeAllColumns();
    /// Adds a column; columns are added in index order from 0.
    void addColumn(int index, const QString &caption, int width, bool resizable);
    void setColumnAlignment(int column, Qt::Alignment alignment);
    Qt::Alignment columnAlignment(int column) const;
    void setColumnVisible(int column, bool visible) { setColumnHidden(column, !visible); }
    bool isColumnVisible(int column) const { return !isColumnHidden(column); }
    QString columnCaption(int column) const;

    // Records.
    int recordCount() const { return int(m_records.size()); }
    /// Adds a record; returns its index.
    int addRecord(const ReportRecord &record);
    void removeAllRecords() { m_records.clear(); }
    const ReportRecord &record(int index) const { return m_records.at(index); }
    ReportRecord &record(int index) { return m_records[index]; }

    /// Rebuilds the rows from the records, in record order or in the user's sort order.
    void populate();

    // Rows, in the order shown.
    int rowCount() const { return topLevelItemCount(); }
    /// Index of the record that row `row` shows; -1 when there is no such row.
    int rowRecord(int row) const;
    /// Numbers of the selected rows, in the order shown.
    QList<int> selectedRows() const;

    // Printing: the shown rows of the visible columns. Every page has the title at its
    // top, the column captions under it and "Page n of m" at its foot. Columns keep their
    // widths (a column wider than the page gets the page's width); those that do not fit
    // go on further pages, the first column repeated there, unless the whole row fits a
    // landscape page, which then replaces a portrait one. Texts wrap within their column,
    // and a row taller than a page goes on over the next pages.
    /// The page layout chosen in the page set-up, used by every print.
    QPageLayout pageLayout() const { return m_pageLayout; }
    void setPageLayout(const QPageLayout &layout) { m_pageLayout = layout; }
    /// What a cell prints of a longer text: this many characters and a note of the rest.
    static constexpr int kPrintedCellChars = 20000;
    /// Pages of a print under `title`; sets the printer's page layout as printTo does.
    int pageCount(QPrinter *printer, const QString &title = QString()) const;
    /// False with a reason in `error` when the printer could not print.
    bool printTo(QPrinter *printer, const QString &title, QString *error = nullptr) const;

private:
    void itemTicked(QTreeWidgetItem *item, int column);

    QVector<ReportRecord> m_records;
    QVector<Qt::Alignment> m_alignments;
    bool m_populating = false;
    QPageLayout m_pageLayout;
};
