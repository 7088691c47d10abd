#pragma once

class QLockFile;

/// Takes `lock` within `waitMs` milliseconds. Retries every few milliseconds: QLockFile's own
/// wait doubles its pause up to seconds, so two busy writers would mostly sleep.
bool LockFileWithin(QLockFile &lock, int waitMs);
