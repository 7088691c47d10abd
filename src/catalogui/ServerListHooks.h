#pragma once

#include "catalog/Servers.h"
#include "catalogui/ServerControls.h"
#include "core/StartupHooks.h"

/// Lets start-up load the registered servers, and lets a person be asked for a
/// password that neither the keyring nor this session knows (the program's entry point
/// calls this before Main).
inline void InstallServerListHooks()
{
    gLoadServersHook = LoadServers;
    gServerPasswordWindowPrompt = AskServerPasswordInWindow;
}
