#pragma once

class frmMain;

/// The developer commands of the Debug menu that need only the main window and the
/// libraries below it: 810 and 811 (the selected Source table's constraints and indexes
/// as raw text), 814 (the data comparison options), 817 (the error report with a test
/// error); 803, 807, 808 and 812 do nothing. The other ids go on to the handler attached
/// before. Outside debug mode no developer command runs.
void AttachDeveloperCommands(frmMain &form);

/// Runs one of the commands above; false for an id it does not serve.
bool RunDeveloperCommand(frmMain &form, long id);
