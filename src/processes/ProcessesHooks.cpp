#include "processes/ProcessesHooks.h"

#include "comparison/SavedProcess.h"
#include "core/Shell.h"
#include "mainwindow/MainWindowHandlers.h"
#include "mainwindow/frmMain.h"
#include "processes/MainWindowReplayHost.h"
#include "processes/frmOptions.h"
#include "processes/frmSaveComparison.h"
#include "structure/frmReport.h"

namespace {

SavedProcess processOf(const ReportParams &p)
{
    SavedProcess s;
    s.CompType = p.CompType;
    s.CompSubType = p.CompSubType;
    s.CompSubSubType = p.CompSubSubType;
    s.EncObjTypes = p.EncObjTypes;
    s.CompMethod = p.CompMethod;
    s.ServerName1 = p.ServerName1;
    s.DbName1 = p.DbName1;
    s.TableName1 = p.TableName1;
    s.ServerName2 = p.ServerName2;
    s.DbName2 = p.DbName2;
    s.TableName2 = p.TableName2;
    s.SelCompCountSource = p.SelCompCountSource;
    s.SelCompCountTarget = p.SelCompCountTarget;
    s.SourceNames = p.SourceNames;
    s.TargetNames = p.TargetNames;
    s.Print = p.Print;
    s.ObjId1 = p.ObjId1;
    s.ObjId2 = p.ObjId2;
    return s;
}

} // namespace

void InstallProcessesHooks()
{
    gSaveComparisonHook = [](const SavedProcess &comparison, QString &processName) {
        bool saved = false;
        frmSaveComparison::ShowUp(comparison, saved, processName, GetFormNamed(QStringLiteral("frmMain")));
        return saved;
    };
    // The report window saves what it shows; its plain-text export is recorded with type 0.
    gReportWindowHooks.saveComparison = [](QWidget *owner, const ReportParams &params, QString &processName) {
        bool saved = false;
        frmSaveComparison::ShowUp(processOf(params), saved, processName, owner);
        return saved;
    };
    gReportWindowHooks.recordExport = [](const QString &processName, const QString &path, long compType) {
        RecordExportingResultsToTxtFile(processName, path, 0, false, compType);
    };
    gReportWindowHooks.addPrintInfo = [](const QString &processName) {
        return AddPrintInfoToSavedProcess(processName, true);
    };
    MainWindowHandlers &h = gMainWindowHandlers();
    // Ctrl+F5 (id 0: the run dialog chooses) and the command line's process.
    h.RunSavedProcess = [](long processId) {
        auto *form = qobject_cast<frmMain *>(GetFormNamed(QStringLiteral("frmMain")));
        if (!form)
            return;
        MainWindowReplayHost host(*form);
        RunSavedProcess(host, processId);
    };
    h.ShowOptions = [](bool &saved) { saved = frmOptions::ShowUp(GetFormNamed(QStringLiteral("frmMain"))); };
    // The developer menu's "Options New" opens the same window and ignores whether it saved.
    const auto before = h.DeveloperCommand;
    h.DeveloperCommand = [before](long id) {
        if (id == 816) {
            frmOptions::ShowUp(GetFormNamed(QStringLiteral("frmMain")));
            return;
        }
        if (before)
            before(id);
    };
}
