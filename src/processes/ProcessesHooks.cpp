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

/// What the report window saves of the comparison it shows; its plain-text export wraps
/// nothing in quotes.
SavedProcess processOf(const ReportParams &p)
{
    SavedProcess s = WithoutReplayedProcess(p);
    s.CSVWrapInQuot = false;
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
