#pragma once

/// Set by a Stop or Cancel button (or Esc) of a data comparison, an export or a key
/// validation; the running work polls it (a data comparison through its status window's
/// RunProgress::cancelled) and ends. Cleared when such work starts.
extern bool gblnCancelProcess;

/// Set by Cancel or Esc of the compare-all, compare-selected and print-all windows, whose
/// RunProgress::cancelled reads it; the running walk polls that and ends. Cleared when such
/// a run starts.
extern bool gblnCancelCompareAll;
