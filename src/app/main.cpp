#include "catalogui/ServerListHooks.h"
#include "core/Main.h"
#include "mainwindow/MainWindowHooks.h"
#include "toolwindows/ToolWindowHandlers.h"
#include "processes/ProcessesHooks.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    QApplication::setOrganizationName(QStringLiteral("QVN"));

    InstallServerListHooks();
    InstallMainWindowHooks();
    toolwindows::InstallToolWindowHandlers(gMainWindowHandlers());
    InstallProcessesHooks();
    Main();

    // Main shows the main window; when start-up failed before that, its error has been
    // reported and there is nothing to run.
    bool anyWindow = false;
    const auto windows = QApplication::topLevelWidgets();
    for (const QWidget *w : windows)
        anyWindow = anyWindow || w->isVisible();
    if (!anyWindow)
        return 1;
    return app.exec();
}
