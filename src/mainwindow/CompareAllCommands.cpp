#include "mainwindow/CompareAllCommands.h"

#include "core/ErrorReport.h"
#include "core/Settings.h"
#include "mainwindow/DataCommands.h"
#include "mainwindow/PaneActions.h"
#include "mainwindow/frmMain.h"
#include "structure/CompareAllEntries.h"
#include "structure/frmCompareAll.h"
#include "structure/frmReport.h"
#include "tabledata/DataCompareSelective.h"

namespace {

ReportParams paramsOf(const ReportRequest &r)
{
    ReportParams p;
    static_cast<ComparisonSpec &>(p) = r.comparison;
    p.Caption = r.caption;
    p.RunFromSavedProcess = r.playingSavedComp;
    return p;
}

void cmdCompareAll(frmMain &form)
{
    RunGuarded(QStringLiteral("frmMain"), QStringLiteral("cmdCompareAll_Click"), [&] {
        // The button, F8 and the menu all come here: a pane without a database refuses.
        if (RefusedInWindow(form, RefuseCompareAll(PaneStateOf(form, Source), PaneStateOf(form, Target))))
            return;
        const QString sourceDb = form.SelectedDbName(Source);
        const QString targetDb = form.SelectedDbName(Target);
        QString encObjTypes;
        ComparisonResult result;
        const std::optional<ComparisonSpec> &running = form.mRunningProcess;
        if (running) {
            result = frmCompareAll::RunSavedProc(sourceDb, targetDb, running->EncObjTypes, running->CompSubType,
                                                 running->CompSubSubType, &form);
            encObjTypes = running->EncObjTypes;
        } else {
            result = frmCompareAll::ShowUp(sourceDb, targetDb, encObjTypes, &form);
        }
        if (result.failed || result.reportText.isEmpty())
            return;
        // A replay's process travels whole to the report (its export and print).
        ReportParams p = ComparisonReportParams(running.value_or(ComparisonSpec{}));
        p.DbName1 = sourceDb;
        p.DbName2 = targetDb;
        p.CompType = 1;
        p.CompSubType = 10;
        p.CompSubSubType = 0;
        p.EncObjTypes = encObjTypes;
        p.CompMethod = -1;
        p.RunFromSavedProcess = running.has_value();
        frmReport::ShowUp(p, result.reportText, &form);
    });
}

} // namespace

void InstallCompareAllHandlers(MainWindowHandlers &handlers)
{
    handlers.MenuCompareAll_Click = [](const ObjectsComparisonRequest &r) { MenuCompareAll_Click(r); };
    // The data twins: the compare-selected dialog runs the data comparison of table pairs.
    frmCompareAllTables::gDataRun = &CompareAll_DataRun;
    handlers.CompareAllTables = [](const QString &sourceDb, const QString &targetDb, ObjectType objectType, bool details,
                                   bool structure) {
        frmCompareAllTables dialog;
        return dialog.ShowUp(sourceDb, targetDb, objectType, details, structure);
    };
    handlers.DataCompareSelective = [](const ObjectsComparisonRequest &r) { DataCompareSelective(r); };
    handlers.ShowReport = [](const ReportRequest &r) {
        if (r.reportKind == 8)
            frmReport::ShowUp_Generic(r.caption, r.reportText);
        else
            frmReport::ShowUp(paramsOf(r), r.reportText);
    };
}

void AttachCompareAllCommands(frmMain &form)
{
    InstallCompareAllHandlers(form.handlers());
    frmMain *f = &form;
    form.handlers().cmdCompareAll_Click = [f] { cmdCompareAll(*f); };
    form.UpdateCommandStates();
}
