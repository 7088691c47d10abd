#include "mainwindow/DeveloperCommands.h"

#include "catalog/CatalogReader.h"
#include "catalog/TableStructure.h"
#include "core/AppPaths.h"
#include "core/ErrorReport.h"
#include "core/MessageService.h"
#include "core/Settings.h"
#include "mainwindow/DataCommands.h"
#include "mainwindow/PaneActions.h"
#include "mainwindow/frmMain.h"
#include "tabledata/frmCompareDataOptions.h"

namespace {

const QString kModule = QStringLiteral("frmMain");

void MenuDebugGetTableConstraints(frmMain &form)
{
    RunGuarded(kModule, QStringLiteral("MenuDebugGetTableConstraints"), [&] {
        // No connection check: empty names go to the catalog, which reports its own failures.
        const PaneState pane = PaneStateOf(form, Source);
        const ReadResult<QString> read = SideReader(Source, pane.database).tableConstraints(pane.selected);
        ReportTableConstraintsError(read.error);
        MessageService::show(read.value);
    });
}

void MenuDebugGetTableIndexes(frmMain &form)
{
    RunGuarded(kModule, QStringLiteral("MenuDebugGetTableIndexes"), [&] {
        const PaneState pane = PaneStateOf(form, Source);
        const ReadResult<IndexesRead> read = SideReader(Source, pane.database).indexes(pane.selected, false);
        ReportIndexesError(read.error);
        MessageService::show(read.value.text);
    });
}

} // namespace

bool RunDeveloperCommand(frmMain &form, long id)
{
    switch (id) {
    case 803:
    case 807:
    case 808:
    case 812:
        return true;   // kept in the menu; they do nothing
    case 810:
        MenuDebugGetTableConstraints(form);
        return true;
    case 811:
        MenuDebugGetTableIndexes(form);
        return true;
    case 814: {
        frmCompareDataOptions window(&form);
        window.ShowUp(QString(), QString(), QString(), QString(), QString(), QString(), 0, 0, nullptr);
        return true;
    }
    case 817:
        ShowErrorReport(123456, QStringLiteral("Test Error"), ProgramVersion(), 188, kModule,
                        QStringLiteral("ID_DEBUG_ERROR_REPORT"), QString());
        return true;
    default:
        return false;
    }
}

void AttachDeveloperCommands(frmMain &form)
{
    frmMain *f = &form;
    const auto before = form.handlers().DeveloperCommand;
    form.handlers().DeveloperCommand = [f, before](long id) {
        if (!gblnDebugMode)
            return;
        if (RunDeveloperCommand(*f, id))
            return;
        if (before)
            before(id);
    };
    form.UpdateCommandStates();
}
