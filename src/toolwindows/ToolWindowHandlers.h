#pragma once

#include "core/ObjectTypeTable.h"
#include "core/ServerInfo.h"

#include <QString>

class frmMain;
struct MainWindowHandlers;

/// The main window's procedures that open the tool and developer windows: Find Object,
/// Attach Database, the developer commands, the tip of the day and the About box.
namespace toolwindows {

/// Refuses, with its messages, a pane without databases or objects of the active type.
bool CanSearchForObject(frmMain &form, Side side, QString &dbName, ObjectType &objectType);
/// Find Object for a pane: selects the object found (switching the type when needed).
void MenuToolsFindInDb(frmMain &form, Side side);
/// Attach Database on the Source server; both panes reload after an attach.
void MenuToolsAttachDb(frmMain &form);
/// Developer commands 801, 802, 805, 806, 809, 813 and 815; false for any other id.
bool DeveloperCommand(frmMain &form, long id);

/// Attaches the handlers to `handlers`. Developer commands this library does not serve
/// go on to the handler that was attached before.
void InstallToolWindowHandlers(MainWindowHandlers &handlers);

} // namespace toolwindows
