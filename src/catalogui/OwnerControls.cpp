#include "catalogui/OwnerControls.h"

#include "catalog/Owners.h"
#include "catalogui/ObjectListFill.h"
#include "catalogui/ScriptPane.h"
#include "core/Main.h"
#include "core/Settings.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include "platform/widgets/CheckList.h"

namespace {
const QString kAllOwners = QStringLiteral("All Owners");
}

void FillOwnersCombo(QComboBox *cmbOwners, const QString &list, long)
{
    cmbOwners->setProperty("Tag", QStringLiteral("OFF"));
    {
        const QSignalBlocker block(cmbOwners);
        cmbOwners->clear();
        cmbOwners->addItem(kAllOwners);
        QStringList pieces = list.split(QLatin1Char(','));
        pieces.removeLast();   // the text after the trailing comma
        for (const QString &owner : pieces)
            cmbOwners->addItem(owner);
    }
    cmbOwners->setCurrentIndex(0);
    cmbOwners->setProperty("Tag", QString());
}

void LoadOwners(ServerInfo &server, const QString &dbName, QComboBox *cmbType, QComboBox *cmbOwners)
{
    if (!gblnShowOwners)
        return;
    WriteLog(QStringLiteral("Begin LoadOwners"));
    QString list;
    const ObjectType type = ObjectTypeOf(cmbType ? cmbType->currentData().toLongLong() : 0);
    const long count = GetAllOwners(server, dbName, type, list);
    FillOwnersCombo(cmbOwners, list, count);
    WriteLog(QStringLiteral("End LoadOwners"));
}

void ArrangeOwnerControls(QWidget *frm)
{
    if (!frm)
        return;
    for (const char *name : {"cmbOwners", "lblGen"}) {
        for (QWidget *w : frm->findChildren<QWidget *>(QString::fromLatin1(name))) {
            const QVariant index = w->property("Index");
            // Among the lblGen labels only the two "Owner" labels (0 and 1) belong here.
            if (qstrcmp(name, "lblGen") == 0 && (!index.isValid() || index.toInt() > 1))
                continue;
            w->setVisible(gblnShowOwners);
        }
    }
}

void FilterObjectsByOwner(QWidget *frm, ServerInfo &server, QTreeWidget *dbList, CheckList *list,
                          QPlainTextEdit *view, long, const QString &owner, Side side,
                          bool restorePointer)
{
    auto *cmbType = frm ? frm->findChild<QComboBox *>(QStringLiteral("cmbType")) : nullptr;
    const ObjectType type = ObjectTypeOf(cmbType ? cmbType->currentData().toLongLong() : 0);
    const QString dbName = dbList && dbList->currentItem() ? dbList->currentItem()->text(0) : QString();
    if (!LoadObjects(server, list, view, type, dbName, true, QString(), side, restorePointer))
        return;
    if (owner != kAllOwners) {
        list->setProperty("Tag", QStringLiteral("OFF"));
        list->setUpdatesEnabled(false);
        for (int i = list->topLevelItemCount() - 1; i >= 0; --i) {
            QTreeWidgetItem *item = list->topLevelItem(i);
            const ObjectRef object{QString(), item->text(0), item->text(2).toLong()};
            const QString itemOwner = GetOwner(server, dbName, object, type);
            if (itemOwner != owner)
                delete list->takeTopLevelItem(i);
        }
        if (list->topLevelItemCount() > 0)
            list->setCurrentItem(list->topLevelItem(0));
    }
    UpdateProcedureTextBox(server, view, list, type, dbName, QString(), 0, side, restorePointer);
    list->setProperty("Tag", QString());
    list->setUpdatesEnabled(true);
    // Repaint only: a click made meanwhile runs after the list is there.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
