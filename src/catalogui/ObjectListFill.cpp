#include "catalogui/ObjectListFill.h"

#include "catalog/CatalogQuery.h"
#include "catalog/ObjectLists.h"
#include "catalog/ObjectTypes.h"
#include "catalogui/ScriptPane.h"
#include "core/ErrorReport.h"
#include "core/ListLoaders.h"
#include "core/Main.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include "platform/widgets/CheckList.h"

namespace {
const QString kModule = QStringLiteral("modObjects");
}

bool LoadObjects(ServerInfo &server, CheckList *list, QPlainTextEdit *view, ObjectType lngType,
                 const QString &dbName, bool refreshText, const QString &extraCondition,
                 Side side, bool restorePointer)
{
    bool ok = false;
    RunGuarded(kModule, QStringLiteral("LoadObjects"), [&] {
        WriteLog(QStringLiteral("Begin LoadObjects, pstrDbName = ") + dbName);
        QVector<TwoStrRecord> entries;
        long count = 0;
        // Lets the window repaint during a long list; input waits until the list is there.
        ok = GetObjectList(server, lngType, dbName, extraCondition, side, entries, count,
                           [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
        LoadListView(list, entries, count);
        if (!ok) {
            if (view)
                view->setPlainText(QString::fromLatin1(kNothingToShow));
            if (restorePointer)
                RestorePointer();
            return;
        }
        if (refreshText && view) {
            const long itemIndex = lngType == otPermission && count > 0 ? 1 : 0;
            UpdateProcedureTextBox(server, view, list, lngType, dbName, QString(), itemIndex, side,
                                   restorePointer);
            WriteLog(QStringLiteral("End LoadObjects"));
        }
    });
    return ok;
}

ObjectRef ObjectRefOfRow(const CheckList *list, int row)
{
    if (!list || row < 0 || row >= list->itemCount())
        return {};
    const QTreeWidgetItem *item = list->topLevelItem(row);
    TwoStrRecord entry;
    entry.strName = item->text(0);
    entry.lngId = item->text(2).toLong();
    entry.strSchema = item->data(0, kListSchemaRole).toString();
    return ObjectRefOf(entry);
}
