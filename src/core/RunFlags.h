#pragma once

// Flags of the running work that several windows share.

/// True only while a saved process whose AutoClose is set is being replayed: result
/// windows then ask no closing questions and open nothing.
extern bool gblnUnattendedRun;
