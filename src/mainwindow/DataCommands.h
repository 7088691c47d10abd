#pragma once

class frmMain;
struct PaneState;

/// The main window's table data commands: Compare Data (button, F9, 310), View Data and
/// Analyze Data of each pane; and each pane's Database Info. Their checks are those of
/// the pane commands.
void AttachDataCommands(frmMain &form);

/// A pane of the main window as the pane checks see it.
PaneState PaneStateOf(frmMain &form, long side);
