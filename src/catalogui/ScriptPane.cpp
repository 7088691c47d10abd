#include "catalogui/ScriptPane.h"

#include "catalog/CatalogQuery.h"
#include "catalog/ObjectScripts.h"
#include "catalog/ObjectTypes.h"
#include "catalog/Permissions.h"
#include "catalog/ScriptPaneText.h"
#include "catalog/TableStructure.h"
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
                            long lngType, const QString &dbName, const QString &selName,
                            long itemId, long side, bool restorePointer)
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
            QString text;
            bool ok = true;
            switch (lngType) {
            case otProcedure: case otFunction: case otView: case otTrigger:
                text = GetObjectText(server, name, dbName, lngType, id, &ok);
                break;
            case otTable: {
                long ignored = 0;
                bool pkOnly = false;
                text = GetTableCreateText(server, name, dbName, false, ignored, id, QString(), pkOnly,
                                          QString(), &ok);
                break;
            }
            case otRelationship:
                text = GetRelationshipText(server, name, dbName, id, &ok);
                break;
            case otConstraint:
                text = GetConstraintText(server, name, dbName, id);
                break;
            case otPermission:
                text = itemId < 1 ? QString() : GetPermissionText(side, itemId);
                break;
            default:
                MessageService::show(QStringLiteral("SHOULDN't HAPPEN"));
                break;
            }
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
