#pragma once

#include "core/AppPaths.h"

#include <QString>

// Start-up: the settings, the command line.

extern long glngCmdLineProcess;          ///< id of the process named on the command line; 0 none
/// The command line carried the RunSavedComp switch, whatever its value: a value that names
/// no process is then not a normal start.
extern bool gblnCmdLineSwitchGiven;
extern QString gstrCmdLineProcessText;   ///< the switch's value as given

/// What a command line says of the process to replay.
struct CmdLineProcess {
    bool switchGiven = false;  ///< RunSavedComp was given, whatever its value
    QString text;              ///< the switch's value as given; "" for the switch alone
    long id = 0;               ///< the value's leading number, rounded; 0 names no process
    bool outOfRange = false;   ///< the number does not fit a 32-bit Long (id stays 0)
};
/// Reads the RunSavedComp switch of a command-line text; never reports.
CmdLineProcess ParseCmdLineProcess(const QString &commandLine);

/// The entry procedure: prepares the process-wide state, then shows the main window
/// without waiting for it. Errors are reported through the error report. Once the file
/// paths are set, and before any step that can show a message, it asks gDecideStartHook
/// whether the start goes on.
void Main();
void SetFilePaths();
bool IsDebugMode();
/// Records the running version in the store value VerNum when it differs.
void UpgradeRegistry();
/// Writes the program folder to the store value Location; returns the write's status.
QString SaveProgramLocation();
/// Fills glngCmdLineProcess from the program's command line.
void ReadCommandLine();
/// The same from a given command-line text (the arguments after the program's name,
/// joined by blanks).
void ReadCommandLine(const QString &commandLine);
/// The program's arguments after its name, joined by blanks.
QString ProgramCommandLine();
/// Deletes gstrAppPath + "ErrorLog.txt" when it exists; errors are ignored.
void DeleteErrorLog();
