#include "core/ListLoaders.h"

#include "core/ErrorReport.h"
#include "core/Main.h"
#include "core/Utilities.h"

#include "platform/widgets/CheckList.h"
#include "platform/widgets/Grid.h"

#include <QHeaderView>

namespace {

constexpr int kTwipsPerPixel = 15;

void checkLast(long lastIndex, qsizetype size)
{
    if (lastIndex >= size)
        throw QvnError(9, QStringLiteral("Subscript out of range"));
}

/// Whether the list's name column follows the list's laid-out width (SetUpNameList): a
/// width given while filling would hold until the next resize, taken from a list that
/// may not be laid out yet.
bool nameColumnStretches(const CheckList *List)
{
    return List->columnCount() > 0 && List->header()->sectionResizeMode(0) == QHeaderView::Stretch;
}

} // namespace

void SetUpNameList(CheckList *List, int ColumnCount)
{
    List->setColumnCount(ColumnCount);
    List->setHeaderHidden(true);
    List->setRootIsDecorated(false);
    QHeaderView *header = List->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < ColumnCount; ++c)
        header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
}

void LoadListView(CheckList *List, const QVector<TwoStrRecord> &Objects, long Count)
{
    WriteLog(QStringLiteral("Begin LoadListView"));
    RunGuarded(QStringLiteral("mdlMain"), QStringLiteral("LoadListView"), [&] {
        List->setProperty("Tag", QStringLiteral("OFF"));
        List->clear();
        List->setColumnCount(3);
        // The name column takes the list's width in twips divided by 23.
        if (!nameColumnStretches(List))
            List->setColumnWidth(0, static_cast<int>(RoundHalfEven(List->width() * kTwipsPerPixel / 23.0)));
        checkLast(Count - 1, Objects.size());
        for (long i = 0; i < Count; ++i) {
            const TwoStrRecord &r = Objects.at(i);
            const int item = List->addItem({r.strName, r.strRefDate.toUpper(), QString::number(r.lngId)});
            List->topLevelItem(item)->setData(0, kListSchemaRole, r.strSchema);
        }
        if (List->itemCount() > 0)
            List->setListIndex(0);
    });
    List->setProperty("Tag", QString());
    WriteLog(QStringLiteral("End LoadListView"));
}

void FillGridFromArray(CheckList *List, const QVector<ColumnInfo> &columns, long LastIndex, long width)
{
    List->setProperty("Tag", QStringLiteral("OFF"));
    List->clear();
    List->setColumnCount(2);
    if (!nameColumnStretches(List))
        List->setColumnWidth(0, static_cast<int>(width));
    checkLast(LastIndex, columns.size());
    for (long i = 0; i <= LastIndex; ++i)
        List->addItem({columns.at(i).strName, columns.at(i).strSizeText});
}

void InitGridHeaderRow(Grid *grid, const QVector<ColumnInfo> &columns, long LastIndex)
{
    if (LastIndex < 0)
        return;
    checkLast(LastIndex, columns.size());
    grid->setCols(static_cast<int>(LastIndex) + 2);
    grid->setTextMatrix(0, 0, QStringLiteral("Row"));
    for (long i = 0; i <= LastIndex; ++i) {
        grid->setTextMatrix(0, static_cast<int>(i) + 1, columns.at(i).strName);
        grid->setColumnWidth(static_cast<int>(i) + 1, 1440 / kTwipsPerPixel);
    }
}
