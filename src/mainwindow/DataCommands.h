#pragma once

#include "core/ServerInfo.h"

#include <optional>

class frmMain;
struct PaneState;
struct Refusal;

/// The main window's table data commands: Compare Data (button, F9, 310), View Data and
/// Analyze Data of each pane; and each pane's Database Info. Their checks are those of
/// the pane commands.
void AttachDataCommands(frmMain &form);

/// A pane of the main window as the pane checks see it.
PaneState PaneStateOf(frmMain &form, Side side);

/// Shows a command's refusal and moves the focus where it says; true when there was one.
bool RefusedInWindow(frmMain &form, const std::optional<Refusal> &refusal);
