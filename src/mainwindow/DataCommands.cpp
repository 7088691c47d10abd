#include "mainwindow/DataCommands.h"

#include "catalog/CatalogReader.h"
#include "catalogui/frmGetDbInfo.h"
#include "core/ErrorReport.h"
#include "core/Settings.h"
#include "core/TextControlSupport.h"
#include "mainwindow/PaneActions.h"
#include "mainwindow/frmMain.h"
#include "platform/widgets/CheckList.h"
#include "platform/widgets/TextView.h"
#include "structure/frmReport.h"
#include "tabledata/DataCompareDriver.h"
#include "tabledata/frmDataAnalyze.h"
#include "tabledata/frmDataView.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QPushButton>

namespace {

const QString kModule = QStringLiteral("frmMain");

void viewOrAnalyze(frmMain &form, Side side, bool analyze)
{
    RunGuarded(kModule, analyze ? QStringLiteral("cmdAnalyzeData_Click") : QStringLiteral("cmdViewData_Click"), [&] {
        const PaneState pane = PaneStateOf(form, side);
        if (RefusedInWindow(form, RefuseViewAnalyze(pane, analyze)))
            return;
        if (analyze) {
            frmDataAnalyze window(&form);
            window.ShowUp(pane.selected.sqlText(), pane.selected.name, pane.database, side, pane.selected.id);
        } else {
            frmDataView window(&form);
            window.ShowUp(pane.selected.sqlText(), pane.selected.name, pane.database, side, pane.selected.id);
        }
    });
}

void compareData(frmMain &form)
{
    RunGuarded(kModule, QStringLiteral("cmdCompData_Click"), [&] {
        // Shift held at the click asks for the options dialog.
        form.mblnShiftOnCompareData = QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
        const PaneState source = PaneStateOf(form, Source);
        const PaneState target = PaneStateOf(form, Target);
        if (RefusedInWindow(form, RefuseCompareData(source, target)))
            return;
        if (CompareDataNeedsQuestion(source, target)) {
            const Refusal q = CompareDataQuestion();
            if (MessageService::show(q.text, q.title, MsgIcon::Question, MsgButtons::YesNo) != MsgResult::Yes)
                return;
        }
        bool force = form.mblnShiftOnCompareData;
        PerformDataComparison(source.database, target.database, source.selected.name, target.selected.name, force,
                              false, true, source.selected.id, target.selected.id);
        form.mblnShiftOnCompareData = false;
    });
}

void databaseInfo(frmMain &form, Side side)
{
    RunGuarded(kModule, QStringLiteral("cmdDbInfo_Click"), [&] {
        const PaneState pane = PaneStateOf(form, side);
        if (RefusedInWindow(form, RefuseDbInfo(pane)))
            return;
        const QString report = frmGetDbInfo::ShowUp(side == 0 ? ServerIndex(0) : ServerIndex(1), pane.database, &form);
        if (report.isEmpty())
            return;
        ReportParams p;
        p.Caption = QStringLiteral("Database Information");
        p.Kind = rkDatabaseInfo;
        frmReport::ShowUp(p, report, &form);
    });
}

} // namespace

PaneState PaneStateOf(frmMain &form, Side side)
{
    PaneState p;
    const size_t s = side == 0 ? 0 : 1;
    p.serverSet = !SideReader(Side(s)).serverName().isEmpty();
    p.database = form.SelectedDbName(side);
    p.rowCount = form.pvlSqlObj[s]->topLevelItemCount();
    p.type = form.CurrentObjectType();
    QString server, db, name;
    form.GetNamesOfSelServerDbAndObject(side, server, db, name, p.selected);
    p.script = form.txtTXProc[s]->toPlainText();
    p.highlighted = SelectedScriptText(form.txtTXProc[s]);
    return p;
}

void AttachDataCommands(frmMain &form)
{
    frmMain *f = &form;
    form.handlers().cmdCompData_Click = [f] { compareData(*f); };
    form.handlers().cmdViewData_Click = [f](Side side) { viewOrAnalyze(*f, side, false); };
    form.handlers().cmdAnalyzeData_Click = [f](Side side) {
        if (f->mblnBusy)
            return;
        f->mblnBusy = true;
        viewOrAnalyze(*f, side, true);
        f->mblnBusy = false;
    };
    form.handlers().cmdDbInfo_Click = [f](Side side) { databaseInfo(*f, side); };
    // The Data Analyzer menu items: the same check and window, without the busy guard.
    form.handlers().MenuToolsDataAnalyzerTable = [f](Side side) { viewOrAnalyze(*f, side, true); };
    form.UpdateCommandStates();
}

namespace {

/// Puts a refusal's focus where it says.
void focusAfter(frmMain &form, RefusalFocus focus)
{
    switch (focus) {
    case RefusalFocus::SourceScript: form.txtTXProc[0]->setFocus(); break;
    case RefusalFocus::TargetScript: form.txtTXProc[1]->setFocus(); break;
    case RefusalFocus::TypeChoice: form.cmbType->setFocus(); break;
    case RefusalFocus::None: break;
    }
}

} // namespace

bool RefusedInWindow(frmMain &form, const std::optional<Refusal> &refusal)
{
    if (!refusal)
        return false;
    ShowRefusal(*refusal);
    focusAfter(form, refusal->focus);
    return true;
}
