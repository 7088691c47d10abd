#include "tabledata/DataViewModel.h"

#include "platform/widgets/CellText.h"

#include <QBrush>
#include <QColor>

namespace {
constexpr long long kDefaultBudget = 1024LL * 1024 * 1024; // 1 GiB of cell text
long long g_budget = 0;
} // namespace

DataViewModel::DataViewModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

long long DataViewModel::memoryBudget()
{
    return g_budget > 0 ? g_budget : kDefaultBudget;
}

void DataViewModel::setMemoryBudget(long long bytes)
{
    g_budget = bytes;
}

void DataViewModel::setColumns(const QStringList &names)
{
    beginResetModel();
    m_names = names;
    m_numeric.clear();
    m_blocks.clear();
    m_rows = 0;
    m_shown = 0;
    m_bytes = 0;
    endResetModel();
}

long long DataViewModel::storedBytes() const
{
    return m_bytes;
}

bool DataViewModel::appendRow(const QStringList &texts)
{
    const int cols = int(m_names.size());
    long long rowBytes = cols * 4LL;
    for (int c = 0; c < cols && c < texts.size(); ++c)
        rowBytes += texts.at(c).size() * 2LL;
    const bool newBlock = m_rows % kBlockRows == 0;
    if (newBlock)
        rowBytes += qsizetype(sizeof(Block));
    if (m_bytes + rowBytes > memoryBudget())
        return false;
    m_bytes += rowBytes;
    if (newBlock) {
        m_blocks.append(Block());
        m_blocks.last().ends.reserve(kBlockRows * cols);
    }
    Block &b = m_blocks.last();
    for (int c = 0; c < cols; ++c) {
        if (c < texts.size())
            b.chars += texts.at(c);
        b.ends.append(qint32(b.chars.size()));
    }
    ++m_rows;
    return true;
}

void DataViewModel::commit()
{
    if (m_rows == m_shown)
        return;
    beginInsertRows(QModelIndex(), int(m_shown), int(m_rows - 1));
    m_shown = m_rows;
    endInsertRows();
}

bool DataViewModel::locate(long long row, int column, const QString **chars, qsizetype *begin, qsizetype *length) const
{
    if (row < 0 || row >= m_rows || column < 1 || column > m_names.size())
        return false;
    const int cols = int(m_names.size());
    const Block &b = m_blocks.at(qsizetype(row / kBlockRows));
    const qsizetype cell = qsizetype(row % kBlockRows) * cols + (column - 1);
    *chars = &b.chars;
    *begin = cell == 0 ? 0 : b.ends.at(cell - 1);
    *length = b.ends.at(cell) - *begin;
    return true;
}

QString DataViewModel::cellText(long long row, int column) const
{
    if (column == 0 && row >= 0 && row < m_rows)
        return QString::number(row + 1);
    const QString *chars = nullptr;
    qsizetype begin = 0, length = 0;
    return locate(row, column, &chars, &begin, &length) ? chars->mid(begin, length) : QString();
}

QString DataViewModel::shownText(long long row, int column) const
{
    if (column == 0 && row >= 0 && row < m_rows)
        return QString::number(row + 1);
    const QString *chars = nullptr;
    qsizetype begin = 0, length = 0;
    return locate(row, column, &chars, &begin, &length) ? ShownCellText(*chars, begin, length) : QString();
}

int DataViewModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown);
}

int DataViewModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_names.size()) + 1;
}

QVariant DataViewModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    if (role == Qt::DisplayRole)
        return shownText(index.row(), index.column());
    if (role == Qt::TextAlignmentRole && index.column() == 0)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return QVariant();
}

QVariant DataViewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section == 0)
        return QStringLiteral("Row");
    return m_names.value(section - 1);
}

QString DataViewExportGrid::cellText(int row, int column) const
{
    if (row == 0)
        return column == 0 ? QStringLiteral("Row") : m_model.columnNames().value(column - 1);
    return m_model.cellText(row - 1, column);
}

long DataViewExportGrid::cellBackColor(int row, int column) const
{
    if (column == 0)
        return 0xC0C0C0;
    return row % 2 == 0 ? m_alternate : 0xFFFFFF;
}
