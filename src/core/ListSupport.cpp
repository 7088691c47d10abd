#include "core/ListSupport.h"

#include "core/BusyPointer.h"

#include "core/ErrorReport.h"
#include "core/MessageService.h"
#include "core/Utilities.h"
#include "platform/widgets/CheckList.h"
#include "platform/widgets/Grid.h"
#include "platform/widgets/ReportControl.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QWidget>
#include <algorithm>

long glngGridRefreshMode = 0;

namespace {

void collectItems(CheckList *list, bool ticked, QStringList &names, long &Count)
{
    names.clear();
    Count = 0;
    for (int i = 0; i < list->itemCount(); ++i) {
        if (list->isTicked(i) == ticked) {
            names.append(list->cellText(i, 0));
            ++Count;
        }
    }
}

ReportItem textItem(const QString &text)
{
    ReportItem item;
    item.text = text;
    return item;
}

} // namespace

void SelectAllItems(CheckList *list, bool value)
{
    for (int i = 0; i < list->itemCount(); ++i)
        list->setTicked(i, value);
}

void SelectItemsByNames(CheckList *list, const QStringList &names, long Count, bool value)
{
    const long n = std::min<long>(Count, names.size());
    for (long k = 0; k < n; ++k) {
        for (int i = 0; i < list->itemCount(); ++i) {
            if (list->cellText(i, 0) == names.at(k)) {
                list->setTicked(i, value);
                break;
            }
        }
    }
}

long CountSelectedItems(CheckList *list)
{
    long n = 0;
    for (int i = 0; i < list->itemCount(); ++i)
        n += list->isTicked(i) ? 1 : 0;
    return n;
}

void GetSelectedItems(CheckList *list, QStringList &names, long &Count)
{
    collectItems(list, true, names, Count);
}

void GetUnselectedItems(CheckList *list, QStringList &names, long &Count)
{
    collectItems(list, false, names, Count);
}

void SetAllItemsSelected(CheckList *list, bool value)
{
    for (int i = 0; i < list->itemCount(); ++i)
        list->setItemSelected(i, value);
}

long SelectItemInPVListBoxByName(CheckList *list, const QString &name, bool tick,
                                 bool clearWhenMissing)
{
    if (name.isEmpty()) {
        SetAllItemsSelected(list, false);
        return -1;
    }
    for (int i = 0; i < list->itemCount(); ++i) {
        if (list->cellText(i, 0) == name) {
            list->setItemSelected(i, true);
            if (tick)
                list->setTicked(i, true);
            return i;
        }
    }
    if (clearWhenMissing)
        SetAllItemsSelected(list, false);
    return -1;
}

long SelectItemInPVListBoxById(CheckList *list, const QString &id, long column)
{
    long result = -1;
    RunGuarded(QStringLiteral("modPVListBox"), QStringLiteral("SelectItemInPVListBoxById"), [&]() {
        bool isNumber = false;
        const double wanted = id.trimmed().toDouble(&isNumber);
        if (!isNumber)
            throw QvnError(13, QStringLiteral("Type mismatch"));
        if (wanted < 1)
            return;
        Pointer().push(Qt::WaitCursor);
        for (int i = 0; i < list->itemCount(); ++i) {
            // The cell read as a number and written back must give the id text itself.
            bool cellIsNumber = false;
            const double cell = list->cellText(i, int(column)).trimmed().toDouble(&cellIsNumber);
            if (cellIsNumber && QString::number(cell, 'g', 15) == id) {
                list->setItemSelected(i, true);
                result = i;
                return;
            }
        }
    });
    ResetPointer(); // in every case, as after any search
    return result;
}

QString GetSelectedListText(CheckList *list)
{
    const int i = list->listIndex();
    return i >= 0 ? list->cellText(i, 0) : QString();
}

void ComboSelectByItemData(QComboBox *combo, long itemData, long &Index)
{
    Index = -1;
    if (itemData < 1) {
        combo->setCurrentIndex(-1);
        return;
    }
    for (int i = 0; i < combo->count(); ++i) {
        bool ok = false;
        if (combo->itemData(i).toLongLong(&ok) == itemData && ok) {
            combo->setCurrentIndex(i);
            Index = i;
            return;
        }
    }
}

long ComboSelectByText(QComboBox *combo, const QString &text)
{
    if (!text.isEmpty()) {
        for (int i = 0; i < combo->count(); ++i) {
            if (combo->itemText(i) == text) {
                combo->setCurrentIndex(i);
                return i;
            }
        }
    }
    combo->setCurrentIndex(-1);
    return -1;
}

long FindGridColumn(Grid *grid, const QString &caption)
{
    for (int c = 0; c < grid->cols(); ++c) {
        if (grid->textMatrix(0, c) == caption)
            return c;
    }
    return -1;
}

void SortGridColumns(Grid *grid)
{
    QStringList captions;
    for (int c = 0; c < grid->cols(); ++c)
        captions.append(grid->textMatrix(0, c));
    std::sort(captions.begin(), captions.end(),
              [](const QString &a, const QString &b) { return QString::compare(a, b) < 0; });
    for (int k = 0; k < captions.size(); ++k) {
        // Search from k on, so that equal captions already placed are not taken again.
        for (int c = k; c < grid->cols(); ++c) {
            if (grid->textMatrix(0, c) == captions.at(k)) {
                grid->setColPosition(c, k);
                break;
            }
        }
    }
}

void ShowMaxRowsMessage(long maxRows)
{
    MessageService::show(QStringLiteral("Only first ") + QLocale().toString(qlonglong(maxRows))
                             + QStringLiteral(" records can be displayed."),
                         QString(), MsgIcon::Information);
}

void SetGridRedraw(Grid *grid, bool value)
{
    grid->setRedraw(value);
}

void RefreshGrid(Grid *grid)
{
    grid->refreshGrid();
}

void SetGridRows(Grid *grid, long rows)
{
    if (rows >= 0)
        grid->setRows(int(rows));
}

void RefreshGridEveryNRows(Grid *grid, long row, long n)
{
    if (n < 1 || row % n != 0)
        return;
    const long top = row > 40 ? row - 40 : row;
    if (glngGridRefreshMode == 1)
        grid->setTopRow(int(top));
    grid->setRedraw(true);
    grid->refreshGrid();
    grid->setRedraw(false);
}

void ScreenInitialize_GridRep(ReportControl *report, long ColumnCount, const QStringList &captions,
                              const QVector<long> &widths, const QVector<bool> &visible,
                              const QVector<long> &alignments, const QVector<long> &editKinds,
                              long FontSize, bool finalSwitch)
{
    Q_UNUSED(editKinds);
    Q_UNUSED(finalSwitch);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(int(FontSize));
    font.setBold(false);
    font.setItalic(false);
    report->setFont(font);
    report->removeAllColumns();
    for (int i = 0; i < ColumnCount; ++i) {
        report->addColumn(i, captions.value(i), int(widths.value(i)), true);
        report->setColumnAlignment(i, alignments.value(i) == kAlignCenter ? Qt::AlignHCenter
                                                                          : Qt::AlignLeft);
        report->setColumnVisible(i, visible.value(i, true));
    }
}

long GetFocusedRecordIndex(ReportControl *report)
{
    const QList<int> rows = report->selectedRows();
    return rows.isEmpty() ? -1 : rows.first();
}

QString GetReportCellText(ReportControl *report, long row, long column)
{
    if (report->rowCount() == 0)
        return QString();
    const int r = report->rowRecord(int(row));
    if (r < 0 || column < 0 || column >= report->record(r).size())
        return QString();
    return report->record(r).at(int(column)).text.trimmed();
}

void SetRecordsChecked(ReportControl *report, long column, bool value)
{
    for (int row = 0; row < report->rowCount(); ++row) {
        const int r = report->rowRecord(row);
        if (r >= 0 && column >= 0 && column < report->record(r).size())
            report->record(r)[int(column)].checked = value;
    }
    report->populate();
}

long CountCheckedRecords(ReportControl *report, long column)
{
    long n = 0;
    for (int row = 0; row < report->rowCount(); ++row) {
        const int r = report->rowRecord(row);
        if (r >= 0 && column >= 0 && column < report->record(r).size()
            && report->record(r).at(int(column)).checked)
            ++n;
    }
    return n;
}

void ScreenInitializeAllEntities_GridRep(ReportControl *report, long FontSize, bool showCreated,
                                         bool tickColumn, bool showCode)
{
    const QStringList captions = {QStringLiteral("Id"), QStringLiteral("Code"),
                                  QStringLiteral("Name"), QStringLiteral("Created By"),
                                  QStringLiteral("Creation Date"), QStringLiteral("Creation Time")};
    const QVector<long> widths = {tickColumn ? 15L : 45L, showCreated ? 60L : 40L,
                                  showCreated ? 300L : 190L, 120, 120, 120};
    const QVector<bool> visible = {tickColumn, showCode, true, showCreated, showCreated, showCreated};
    const QVector<long> alignments = {kAlignCenter, kAlignLeft, kAlignLeft,
                                      kAlignCenter, kAlignCenter, kAlignCenter};
    ScreenInitialize_GridRep(report, 6, captions, widths, visible, alignments,
                             QVector<long>(6, 0), FontSize, false);
}

void ScreenWriteAllEntities_GridRep(QWidget *window, ReportControl *report, QLabel *countLabel,
                                    const QVector<EntityRecord> &entities, long Count,
                                    const QString &noun, bool enableButtons, bool keepRecords,
                                    bool tickBoxes, bool useTickedFlags)
{
    if (!keepRecords)
        report->removeAllRecords();
    const long n = std::min<long>(Count, entities.size());
    for (long i = 0; i < n; ++i) {
        const EntityRecord &e = entities.at(i);
        ReportItem first;
        if (tickBoxes) {
            first.hasCheckbox = true;
            first.checked = useTickedFlags ? e.lngChecked != 0 : true;
        } else {
            first.text = QString::number(e.lngId);
        }
        report->addRecord({first, textItem(e.strCode), textItem(e.strName), textItem(QString()),
                           textItem(e.lngCreatedDate
                                        ? LongYMDToText(e.lngCreatedDate, false, false, false)
                                        : QString()),
                           textItem(e.lngCreatedTime ? LongHMSToText(e.lngCreatedTime, true)
                                                     : QString())});
    }
    if (enableButtons && window) {
        for (const char *name : {"cmdGen1", "cmdGen2"}) {
            if (auto *b = window->findChild<QAbstractButton *>(QLatin1String(name)))
                b->setEnabled(n > 0);
        }
    }
    report->populate();
    if (countLabel) {
        const QString middle = noun.isEmpty() ? QString() : noun;
        countLabel->setText(QStringLiteral("Number of ") + middle + QStringLiteral(": ")
                            + QString::number(n));
    }
}
