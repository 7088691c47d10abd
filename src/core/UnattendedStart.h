#pragma once

#include <QString>

// Whether a start of the program has a person in front of it. Without a display, or for a
// command-line replay of a process that closes by itself (or that cannot be found or
// read), nothing may wait for a person: messages go to standard error and the program
// ends by itself with an exit status (0 the replay reached its end, 1 it stopped before
// its end or something wanted was not written, 2 the command line names no process).

/// The status of a run that reached its end.
constexpr int kExitReplayDone = 0;
/// The status of a run that stopped before its end or left a wanted file or print out.
constexpr int kExitReplayFailed = 1;
/// The status of a start whose command line names no existing process.
constexpr int kExitNoProcess = 2;

/// Whether windows cannot be seen: the platform is offscreen or minimal, or neither
/// DISPLAY nor WAYLAND_DISPLAY is set.
bool NoDisplay();

/// Called before the application is made: without DISPLAY and WAYLAND_DISPLAY, and with no
/// platform chosen (QT_QPA_PLATFORM or -platform), picks the offscreen platform.
void PickPlatformWithoutDisplay(int argc, char *argv[]);

/// Writes the status of an unattended run and its reason to standard error.
void ReportExitStatus(int status, const QString &reason);
