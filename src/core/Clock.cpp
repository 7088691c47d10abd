#include "core/Clock.h"

namespace {
std::function<QDateTime()> g_clock;
}

QDateTime ClockNow()
{
    return g_clock ? g_clock() : QDateTime::currentDateTime();
}

QDateTime ClockNowUtc()
{
    return g_clock ? g_clock().toUTC() : QDateTime::currentDateTimeUtc();
}

void SetClock(std::function<QDateTime()> clock)
{
    g_clock = std::move(clock);
}

QString FormatElapsed(qint64 seconds)
{
    if (seconds < 0)
        seconds = 0;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString ElapsedSince(const QDateTime &start)
{
    // Both ends in UTC when the start is: the difference needs no local-time conversion. A
    // long run asks at every object; the text changes once a second at most.
    thread_local qint64 lastSeconds = -1;
    thread_local QString lastText;
    const qint64 seconds = qMax<qint64>(0, start.secsTo(ClockNowUtc()));
    if (seconds != lastSeconds) {
        lastText = FormatElapsed(seconds);
        lastSeconds = seconds;
    }
    return lastText;
}
