#include "catalogui/IgnoredColumnsView.h"

#include "core/ErrorReport.h"
#include "core/MessageService.h"

#include "platform/widgets/Grid.h"

#include <QLabel>
#include <QTreeWidget>

void SelectIgnoredColumnsInList(long mode, QTreeWidget *list, const QString &server,
                                const QString &database, const ObjectRef &table)
{
    if (!list)
        return;
    QStringList ignored;
    if (GetIgnoredColumns(mode, IgnoredColumnsKey(server, database, table), ignored) == 0)
        return;
    for (const QString &name : ignored) {
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = list->topLevelItem(i);
            // Letter case ignored, as the table reader matches them.
            if (item->text(0).compare(name, Qt::CaseInsensitive) == 0) {
                item->setCheckState(0, Qt::Unchecked);
                break;
            }
        }
    }
}

void ScreenWriteAllIgnoredCols(QWidget *, Grid *grid, QLabel *lblCount,
                               const QVector<IgnoredColumnRecord> &records, long count)
{
    const GuardedError error = CatchGuarded([&] {
        if (count > records.size())
            throw QvnError(9, QStringLiteral("Subscript out of range"));
        grid->setRows(int(count) + 1);
        for (long i = 0; i < count; ++i) {
            const IgnoredColumnRecord &r = records.at(i);
            grid->setTextMatrix(int(i) + 1, 0, r.Server);
            grid->setTextMatrix(int(i) + 1, 1, r.Database);
            grid->setTextMatrix(int(i) + 1, 2, r.Table);
            grid->setTextMatrix(int(i) + 1, 3, r.Column);
        }
    });
    if (error)
        MessageService::show(ErrorInProcText(false, QStringLiteral("ScreenWriteAllIgnoredCols"), error.number,
                                             error.description),
                             QString(), MsgIcon::Exclamation);
    lblCount->setText(QStringLiteral("Number of columns listed: ") + QString::number(count));
}
