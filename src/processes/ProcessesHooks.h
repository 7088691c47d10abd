#pragma once

/// Attaches the saved-process and options windows: the save dialog that the result windows
/// open, and the main window's Options command. The program's entry point calls it before Main.
void InstallProcessesHooks();
