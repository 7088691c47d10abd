#pragma once

#include "core/StartupHooks.h"
#include "mainwindow/CompareAllCommands.h"
#include "mainwindow/DataCommands.h"
#include "mainwindow/DeveloperCommands.h"
#include "mainwindow/PairCommands.h"
#include "mainwindow/ScriptCommands.h"
#include "mainwindow/frmMain.h"

#include <Qt>

/// Lets start-up show the main window (the program's entry point calls this before Main).
inline void InstallMainWindowHooks()
{
    gShowMainWindowHook = [] {
        auto *form = new frmMain;
        AttachCompareAllCommands(*form);
        AttachDataCommands(*form);
        AttachPairCommands(*form);
        AttachScriptCommands(*form);
        AttachDeveloperCommands(*form);
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->show();
    };
}
