#pragma once

/// Set by a Stop or Cancel button (or Esc) of a data comparison, an export or a key
/// validation; the running work polls it and ends. Cleared when such work starts.
extern bool gblnCancelProcess;
