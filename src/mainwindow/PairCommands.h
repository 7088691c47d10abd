#pragma once

class frmMain;

/// The main window's one-pair commands: Compare Selected (button, F7, 201) and Compare and
/// Print All Tables (250).
void AttachPairCommands(frmMain &form);
