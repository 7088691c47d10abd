#include "catalogui/ServerListHooks.h"
#include "comparison/UnattendedDecision.h"
#include "core/Main.h"
#include "core/MessageService.h"
#include "core/ProcessHeap.h"
#include "core/StartupHooks.h"
#include "core/UnattendedStart.h"
#include "mainwindow/MainWindowHooks.h"
#include "toolwindows/ToolWindowHandlers.h"
#include "processes/ProcessesHooks.h"

#include <QApplication>
#include <QWidget>

namespace {

QtMessageHandler gPreviousHandler = nullptr;

/// The offscreen platform warns about every window it cannot size; the log of an
/// unattended run should hold only what the run itself says.
void dropPlatformNoise(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    if (gPreviousHandler)
        gPreviousHandler(type, context, message);
}

} // namespace

int main(int argc, char *argv[])
{
    PrepareProcessHeap();
    gPreviousHandler = qInstallMessageHandler(dropPlatformNoise);
    // Without a display the program can still replay a saved process unattended.
    PickPlatformWithoutDisplay(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    QApplication::setOrganizationName(QStringLiteral("QVN"));

    InstallServerListHooks();
    InstallMainWindowHooks();
    toolwindows::InstallToolWindowHandlers(gMainWindowHandlers());
    InstallProcessesHooks();
    int startStatus = -1;
    gDecideStartHook = [&startStatus] {
        startStatus = DecideUnattendedStart(ProgramCommandLine());
        return startStatus < 0;
    };
    Main();
    if (startStatus >= 0)
        return startStatus;

    // Main shows the main window; when start-up failed before that, its error has been
    // reported and there is nothing to run.
    bool anyWindow = false;
    const auto windows = QApplication::topLevelWidgets();
    for (const QWidget *w : windows)
        anyWindow = anyWindow || w->isVisible();
    if (!anyWindow) {
        if (MessageService::unattended())
            ReportExitStatus(kExitReplayFailed, QStringLiteral("the start-up failed before the replay could run "
                                                               "(see the error above)"));
        return kExitReplayFailed;
    }
    return app.exec();
}
