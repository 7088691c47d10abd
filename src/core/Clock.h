#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

// The time source of elapsed-time displays and reports; tests fix it.

/// The current local time (or what the installed clock says).
QDateTime ClockNow();
/// Replaces the time source; pass {} to restore the system clock.
void SetClock(std::function<QDateTime()> clock);

/// Seconds as "hh:mm:ss"; hours do not wrap at a day ("25:00:00"). Negative counts as 0.
QString FormatElapsed(qint64 seconds);
/// FormatElapsed of the time from `start` to ClockNow().
QString ElapsedSince(const QDateTime &start);
