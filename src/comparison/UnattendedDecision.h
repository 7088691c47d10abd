#pragma once

#include <QString>

// Whether a start from the command line goes on with a person in front of it; it reads the
// saved processes, so it lives with their store (the statuses and the display test are in
// core/UnattendedStart.h).

/// Decides from the program's command line (the arguments after its name, joined by
/// blanks) whether this start is unattended: without a display, or when the named process
/// closes by itself, cannot be found or cannot be read. It needs only the file paths, so
/// it comes before every start-up step that could show a message. An unattended start has
/// the message service unattended and gblnUnattendedRun set at once. Returns -1 when the
/// start goes on, otherwise the status to end with at once (its reason already on standard
/// error): 2 when the command line names no existing process (an id beyond 32 bits names
/// none), 1 when the processes' file cannot be read.
int DecideUnattendedStart(const QString &commandLine);
