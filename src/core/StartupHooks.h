#pragma once

#include <functional>

// Start-up steps that belong to later subsystems. Main and LoadSettings call them when
// they are set. The program's entry point sets them before Main runs, through
// InstallServerListHooks() and, once the main window exists, InstallMainWindowHooks().
// (An object file of a static library that nothing references is not linked, so
// self-registering statics would not work.)

/// Loads the registered servers into gudtServers (called by LoadSettings at its step).
extern std::function<void()> gLoadServersHook;
/// Creates and shows the main window without waiting for it. When it is not set, Main
/// shows an empty window titled "Quorvane".
extern std::function<void()> gShowMainWindowHook;
/// Called by Main once the file paths are set, before any step that can show a message
/// (the settings, the command line's errors, the main window): whether the start is
/// unattended is decided there. False ends the start at once (the entry point then ends
/// the program with its status).
extern std::function<bool()> gDecideStartHook;
