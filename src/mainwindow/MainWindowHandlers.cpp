#include "mainwindow/MainWindowHandlers.h"

#include "catalogui/frmAddServer.h"
#include "catalogui/frmDeleteServer.h"
#include "catalogui/frmIgnoreColumnsView.h"
#include "core/Shell.h"
#include "core/UnattendedStart.h"

#include <QCoreApplication>

MainWindowHandlers &gMainWindowHandlers()
{
    static MainWindowHandlers handlers = [] {
        MainWindowHandlers h;
        h.AddServerDialog = [](bool &added) {
            frmAddServer::ShowUp(added, GetFormNamed(QStringLiteral("frmMain")));
        };
        h.RemoveServerDialog = [](bool &removed) {
            frmDeleteServer::ShowUp(removed, GetFormNamed(QStringLiteral("frmMain")));
        };
        h.ShowIgnoredColumns = [](long mode) {
            frmIgnoreColumnsView::ShowUp(mode, GetFormNamed(QStringLiteral("frmMain")));
        };
        h.EndProgram = [](int status) {
            ReportExitStatus(status, QStringLiteral("the run could not go on (see the message above)"));
            QCoreApplication::exit(status);
        };
        return h;
    }();
    return handlers;
}
