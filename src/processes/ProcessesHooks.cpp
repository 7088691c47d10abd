#include "processes/ProcessesHooks.h"

#include "core/SavedProcess.h"
#include "core/Shell.h"
#include "mainwindow/MainWindowHandlers.h"
#include "processes/frmOptions.h"
#include "processes/frmSaveComparison.h"

void InstallProcessesHooks()
{
    gSaveComparisonHook = [](const SavedProcess &comparison, QString &processName) {
        bool saved = false;
        frmSaveComparison::ShowUp(comparison, saved, processName, GetFormNamed(QStringLiteral("frmMain")));
        return saved;
    };
    MainWindowHandlers &h = gMainWindowHandlers();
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
