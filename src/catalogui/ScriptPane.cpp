#include "catalogui/ScriptPane.h"

#include "catalog/CatalogQuery.h"
#include "catalog/ObjectScripts.h"
#include "catalog/ObjectTypes.h"
#include "catalog/Permissions.h"
#include "catalog/ScriptPaneText.h"
#include "catalog/TableStructure.h"
#include "catalog/TypeScripts.h"
#include "core/ErrorReport.h"
#include "core/Main.h"
#include "core/MessageService.h"

#include <QPlainTextEdit>
#include <QTreeWidget>

namespace {
const QString kModule = QStringLiteral("modNew");
}

long GetSelectedCount(QTreeWidget *list)
{
    return list ? long(list->selectedItems().size()) : 0;
}

void UpdateProcedureTextBox(ServerInfo &server, QPlainTextEdit *view, QTreeWidget *list,
                            ObjectType lngType, const QString &dbName, const QString &selName,
                            long itemId, Side side, bool restorePointer)
{
    const GuardedError error = CatchGuarded([&](StepTracker &step) {
        step = 1;
        WriteLog(QStringLiteral("Begin UpdateProcedureTextBox, pstrDbName = ") + dbName
                 + QStringLiteral(", pstrSelProcName = ") + selName);
        step = 2;
        long count = itemId >= 1 ? 1 : GetSelectedCount(list);
        step = 3;
        if (count == 0 && list && list->topLevelItemCount() > 0) {
            // The first item (the list control's own position 1 does not exist for a
            // list of one).
            QTreeWidgetItem *first = list->topLevelItem(0);
            list->setCurrentItem(first);
            first->setSelected(true);
            count = 1;
        }
        WriteLog(QStringLiteral("llngCount = ") + QString::number(count));
        step = 4;
        if (count != 1) {
            ShowHourglass();
            view->setPlainText(QString::fromLatin1(kNothingToShow));
        } else {
            step = 5;
            QTreeWidgetItem *current = list ? list->currentItem() : nullptr;
            if (!current && list && !list->selectedItems().isEmpty())
                current = list->selectedItems().first();
            long id = itemId;
            if (id < 1 && current)
                id = current->text(2).toLong();
            QString name = selName;
            if (name.isEmpty() && current)
                name = current->text(0);
            WriteLog(QStringLiteral("lstrProcedure = ") + name);
            step = 6;
            bool ok = true;
            bool known = true;
            const QString text = ReadPaneScript(server, ObjectType(lngType), name, dbName, id, itemId, side, &ok,
                                                &known);
            if (!known)
                MessageService::show(QStringLiteral("SHOULDN't HAPPEN"));
            step = 7;
            if (!text.isEmpty()) {
                view->setPlainText(text);
                QTextCursor cursor = view->textCursor();
                cursor.setPosition(0);
                view->setTextCursor(cursor);
            } else if (lngType != otPermission || itemId >= 1) {
                // Never leave the previous object's text under this object's name.
                view->setPlainText(QString::fromLatin1(kNothingToShow));
            }
        }
    });
    if (error)
        ReportGuarded(error, kModule, QStringLiteral("UpdateProcedureTextBox"),
                      QStringLiteral("Line num: ") + QString::number(error.step));
    if (list)
        list->setProperty("Tag", QString());
    if (restorePointer)
        RestorePointer();
    WriteLog(QStringLiteral("End UpdateProcedureTextBox"));
}
