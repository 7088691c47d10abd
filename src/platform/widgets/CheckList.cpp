#include "platform/widgets/CheckList.h"

#include <QHeaderView>

CheckList::CheckList(QWidget *parent)
    : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    header()->setStretchLastSection(true);
}

int CheckList::addItem(const QStringList &cells)
{
    auto *item = new QTreeWidgetItem(cells);
    if (m_checkable) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
    addTopLevelItem(item);
    return topLevelItemCount() - 1;
}

QString CheckList::cellText(int item, int column) const
{
    const QTreeWidgetItem *i = topLevelItem(item);
    return i ? i->text(column) : QString();
}

bool CheckList::isTicked(int item) const
{
    const QTreeWidgetItem *i = topLevelItem(item);
    return i && i->checkState(0) == Qt::Checked;
}

void CheckList::setTicked(int item, bool on)
{
    if (QTreeWidgetItem *i = topLevelItem(item))
        i->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

bool CheckList::isItemSelected(int item) const
{
    const QTreeWidgetItem *i = topLevelItem(item);
    return i && i->isSelected();
}

void CheckList::setItemSelected(int item, bool on)
{
    if (QTreeWidgetItem *i = topLevelItem(item)) {
        // A list of one selected item keeps one: selecting another moves the selection.
        if (on && selectionMode() == QAbstractItemView::SingleSelection) {
            setCurrentItem(i);
            scrollToItem(i);
            return;
        }
        i->setSelected(on);
        if (on) {
            setCurrentItem(i, 0, QItemSelectionModel::NoUpdate);
            scrollToItem(i);
        }
    }
}

int CheckList::listIndex() const
{
    return currentItem() ? indexOfTopLevelItem(currentItem()) : -1;
}

void CheckList::setListIndex(int item)
{
    setCurrentItem(topLevelItem(item));
}
