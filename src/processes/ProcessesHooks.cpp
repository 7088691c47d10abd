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
    gMainWindowHandlers().ShowOptions = [](bool &saved) {
        saved = frmOptions::ShowUp(GetFormNamed(QStringLiteral("frmMain")));
    };
}
