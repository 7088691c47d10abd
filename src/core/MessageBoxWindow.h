#pragma once

/// Lets MessageService show its messages in a message box (a program with windows calls
/// it once; Main does).
void InstallMessageBoxWindow();
