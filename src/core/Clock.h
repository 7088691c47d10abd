#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

// The time source of elapsed-time displays and reports; tests fix it.

/// The current local time (or what the installed clock says).
QDateTime ClockNow();
/// The same moment in UTC: no time-zone work, so cheap enough for every row of a long run.
/// Elapsed times count from a start taken with it.
QDateTime ClockNowUtc();
/// Replaces the time source; pass {} to restore the system clock.
void SetClock(std::function<QDateTime()> clock);

/// Seconds as "hh:mm:ss"; hours do not wrap at a day ("25:00:00"). Negative counts as 0.
QString FormatElapsed(qint64 seconds);
/// FormatElapsed of the time from `start` to ClockNow(); cheapest with a start taken by
/// ClockNowUtc().
QString ElapsedSince(const QDateTime &start);
