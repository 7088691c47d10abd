#include "toolwindows/ToolWindowHandlers.h"

#include "catalog/CatalogReader.h"
#include "catalog/ObjectTypes.h"
#include "catalog/RecordCount.h"
#include "catalogui/ObjectTypeCombo.h"
#include "core/ErrorReport.h"
#include "core/ListSupport.h"
#include "core/MessageService.h"
#include "core/Settings.h"
#include "core/Shell.h"
#include "mainwindow/MainWindowHandlers.h"
#include "mainwindow/frmMain.h"
#include "platform/widgets/CheckList.h"
#include "toolwindows/DebugMessages.h"
#include "toolwindows/frmAbout_NEW.h"
#include "toolwindows/frmAttachDb.h"
#include "toolwindows/frmDebugCreateObjects.h"
#include "toolwindows/frmExecSp.h"
#include "toolwindows/frmOptionsDebug.h"
#include "toolwindows/frmSearchForObject_Gen.h"
#include "toolwindows/frmSpare.h"
#include "toolwindows/frmTip.h"

#include <QComboBox>
#include <QCoreApplication>

namespace toolwindows {

namespace {

const QString kModule = QStringLiteral("frmMain");

frmMain *mainWindow()
{
    return qobject_cast<frmMain *>(GetFormNamed(QStringLiteral("frmMain")));
}

ObjectType currentType(const frmMain &form)
{
    return ObjectTypeOf(form.cmbType && form.cmbType->currentIndex() >= 0 ? long(form.cmbType->currentData().toLongLong())
                                                                          : 0);
}

/// The selected object's id of a pane's list (column 2 of the current row); 0 when none.
long selectedObjectId(CheckList *list)
{
    const int row = list ? list->listIndex() : -1;
    return row >= 0 ? list->cellText(row, 2).toLong() : 0;
}

/// Gates of the developer commands that work on the Source pane.
bool sourceReady(frmMain &form)
{
    if (!form.CheckMDAC() || !form.ServerInfoSet())
        return false;
    if (form.SelectedDbName(Source).isEmpty()) {
        MessageService::show(QStringLiteral("Please connect to the server first."), QString(), MsgIcon::Exclamation);
        return false;
    }
    return true;
}

void ShowAttachDb(frmMain &form)
{
    long side = Source;
    if (frmAttachDb::ShowUp(side, &form) && form.handlers().InitializeDisplay)
        form.handlers().InitializeDisplay(true);
}

} // namespace

bool CanSearchForObject(frmMain &form, Side side, QString &dbName, ObjectType &objectType)
{
    bool ok = false;
    RunGuarded(kModule, QStringLiteral("CanSearchForObject"), [&] {
        if (!form.CheckMDAC())
            return;
        const QString title = QStringLiteral("Cannot Search");
        dbName = form.SelectedDbName(side);
        if (dbName.isEmpty()) {
            MessageService::show(QStringLiteral("Cannot search for object - the list of databases is empty."), title,
                                 MsgIcon::Exclamation);
            return;
        }
        objectType = currentType(form);
        CheckList *list = form.pvlSqlObj[side == Target ? Target : Source];
        if (GetSelectedListText(list).isEmpty() || selectedObjectId(list) == 0) {
            QString plural = GetObjectTypeName(objectType, false);
            if (plural.isEmpty())
                plural = QStringLiteral("objects");
            MessageService::show(QStringLiteral("Cannot search for object - the list of ") + plural
                                     + QStringLiteral(" is empty."),
                                 title, MsgIcon::Exclamation);
            return;
        }
        ok = true;
    });
    return ok;
}

void MenuToolsFindInDb(frmMain &form, Side side)
{
    RunGuarded(kModule, QStringLiteral("MenuToolsFindInDb"), [&] {
        side = side == Target ? Target : Source;
        QString dbName;
        ObjectType type = ObjectTypeOf(0);
        if (!CanSearchForObject(form, side, dbName, type))
            return;
        QString name;
        long id = -1;
        long foundType = type;
        if (!frmSearchForObject_Gen::ShowUp(type, side, dbName, name, id, foundType, &form) || id < 1)
            return;
        if (foundType != currentType(form)) {
            SelectObjectType(form.cmbType, ObjectTypeOf(foundType), form.mblnBusy, true);
            QCoreApplication::processEvents();
        }
        SelectItemInPVListBoxById(form.pvlSqlObj[side], QString::number(id), 2);
    });
}

void MenuToolsAttachDb(frmMain &form)
{
    RunGuarded(kModule, QStringLiteral("MenuToolsAttachDb"), [&] {
        if (!form.CheckMDAC() || !form.ServerInfoSet())
            return;
        if (form.SelectedDbName(Source).isEmpty()) {
            MessageService::show(QStringLiteral("Please connect to the server first."), QString(), MsgIcon::Exclamation);
            return;
        }
        ShowAttachDb(form);
    });
}

bool DeveloperCommand(frmMain &form, long id)
{
    switch (id) {
    case 801:
    case 802:
        RunGuarded(kModule, id == 801 ? QStringLiteral("MenuDebugCreateObjects") : QStringLiteral("MenuDebugGetObjSchemaById"),
                   [&] {
                       if (!sourceReady(form))
                           return;
                       const ObjectType type = currentType(form);
                       const QString db = form.SelectedDbName(Source);
                       const QString name = GetSelectedListText(form.pvlSqlObj[Source]);
                       const long objectId = selectedObjectId(form.pvlSqlObj[Source]);
                       if (id == 801)
                           frmDebugCreateObjects::ShowUp(SideReader(Source).server(), type, db, name, objectId, &form);
                       else
                           Debug_DebugGetObjSchemaById(SideReader(Source).server(), type, db, name, objectId);
                   });
        return true;
    case 805:
        RunGuarded(kModule, QStringLiteral("MenuDebugExecSp"), [&] {
            if (sourceReady(form))
                frmExecSp::ShowUp(SideReader(Source).server(), form.SelectedDbName(Source), &form);
        });
        return true;
    case 806:
        RunGuarded(kModule, QStringLiteral("MenuDebugAttachDb"), [&] {
            if (sourceReady(form))
                ShowAttachDb(form);
        });
        return true;
    case 809:
        frmSpare::ShowModal(&form);
        return true;
    case 813:
        frmOptionsDebug::ShowUp(form.txtTXProc[Source], &form);
        return true;
    case 815:
        RunGuarded(kModule, QStringLiteral("MenuDebugGetServerVersion"), [&] {
            MessageService::show(GetServerVersion(SideReader(Source).server()));
            DebugShowServers();
        });
        return true;
    default:
        return false;
    }
}

void InstallToolWindowHandlers(MainWindowHandlers &h)
{
    h.MenuToolsFindInDb = [](Side side) {
        if (frmMain *form = mainWindow())
            MenuToolsFindInDb(*form, side);
    };
    h.MenuToolsAttachDb = [] {
        if (frmMain *form = mainWindow())
            MenuToolsAttachDb(*form);
    };
    h.ShowTipOfDay = [] { frmTip::ShowModal(mainWindow()); };
    h.ShowAbout = [] { frmAbout_NEW::ShowModal(mainWindow()); };
    const auto before = h.DeveloperCommand;
    h.DeveloperCommand = [before](long id) {
        frmMain *form = mainWindow();
        if (form && DeveloperCommand(*form, id))
            return;
        if (before)
            before(id);
    };
}

} // namespace toolwindows
