#include "core/StartupHooks.h"

// Defined apart from Main, so that what calls a hook (the settings' loading) does not take
// the start-up code and its windows with it into a program that has no windows.
std::function<void()> gLoadServersHook;
std::function<void()> gShowMainWindowHook;
std::function<bool()> gDecideStartHook;
