#pragma once

// Flags of the running work that several windows share.

/// Cancel request of a data comparison, an export or a key validation: set by their Stop
/// or Cancel buttons (and Esc), polled by their loops, cleared when a run starts or ends.
extern bool gblnCancelProcess;

/// True only while a saved process whose AutoClose is set is being replayed: result
/// windows then ask no closing questions and open nothing.
extern bool gblnUnattendedRun;
