#pragma once

class frmMain;
struct MainWindowHandlers;

/// The main window's bulk structure comparisons: Compare All (the button, F8 and a replayed
/// process of all types), the compare-all commands of one type and the report window.
void AttachCompareAllCommands(frmMain &form);
/// The handlers that need no window of their own (the commands of one type, the report).
void InstallCompareAllHandlers(MainWindowHandlers &handlers);
