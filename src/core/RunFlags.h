#pragma once

// Flags of the running work that several windows share.

/// True only while a saved process whose AutoClose is set is being replayed: result
/// windows then ask no closing questions and open nothing.
extern bool gblnUnattendedRun;

/// Set when something of an unattended replay failed (a comparison that did not reach its
/// end, a wanted file or print not written); the replay ends with a failure status.
extern bool gblnRunFailed;

/// Sets gblnRunFailed when the run is unattended (a person sees the failure instead).
void MarkRunFailedWhenUnattended();

/// Set by the main window while its Compare and Print All Tables command runs: the one-pair
/// comparison then prints the pair instead of showing its report.
extern bool gblnCompareAndPrint;
