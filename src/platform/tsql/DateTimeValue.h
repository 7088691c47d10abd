#pragma once

#include <QDate>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QTime>
#include <QVariant>

namespace tsql {

/// A time, datetime2 or datetimeoffset value as SQL Server keeps it: to 100 ns (a tick), with
/// a datetimeoffset's offset from UTC in minutes. QDateTime and QTime hold milliseconds and
/// no offset, so values of these types with more than three fraction digits, and every
/// datetimeoffset, travel as this type (see `needed`); the others stay QDateTime / QTime.
///
/// The text is SQL Server's: "2024-01-02 03:04:05.1234567", "03:04:05.1234567",
/// "2024-01-02 03:04:05.1234567 +05:30", with as many fraction digits as asked (the value's
/// scale by default). Two values are equal when kind, date, time and offset are: a
/// datetimeoffset that differs only in its offset is another value (compare `utcTicks` for
/// the instant).
class DateTimeValue
{
public:
    enum class Kind : quint8 { Invalid, Time, DateTime2, DateTimeOffset };

    static constexpr qint64 kTicksPerMSec = 10000;
    static constexpr qint64 kTicksPerSecond = 10000000;
    static constexpr qint64 kTicksPerDay = 86400 * kTicksPerSecond;
    /// Characters of the longest text ("yyyy-MM-dd hh:mm:ss.fffffff +hh:mm").
    static constexpr int kMaxText = 34;

    DateTimeValue() = default;
    /// A time of `ticks` since midnight (0 to a day less one tick).
    static DateTimeValue time(qint64 ticks, int scale = 7);
    /// A datetime2 of `date` (years 1 to 9999) and `ticks` since its midnight.
    static DateTimeValue dateTime2(QDate date, qint64 ticks, int scale = 7);
    /// A datetimeoffset: local `date` and `ticks`, `offsetMinutes` ahead of UTC (-840 to 840).
    static DateTimeValue dateTimeOffset(QDate date, qint64 ticks, int offsetMinutes, int scale = 7);

    /// Whether a value of this type and scale needs this type to travel whole: a
    /// datetimeoffset always, a time or datetime2 above three fraction digits.
    static bool needed(Kind kind, int scale) { return kind == Kind::DateTimeOffset || scale > 3; }

    bool isValid() const { return m_kind != Kind::Invalid; }
    Kind kind() const { return m_kind; }
    bool hasDate() const { return m_kind == Kind::DateTime2 || m_kind == Kind::DateTimeOffset; }
    QDate date() const { return hasDate() ? QDate::fromJulianDay(m_day) : QDate(); }
    qint64 ticks() const { return m_ticks; }
    int offsetMinutes() const { return m_offset; }
    int scale() const { return m_scale; }
    /// The same value shown with `scale` digits (nothing rounded).
    DateTimeValue withScale(int scale) const;

    /// Ticks since 0001-01-01 00:00 of the value's instant: local time less the offset
    /// (a time counts from midnight). Orders datetimeoffsets as SQL Server compares them.
    qint64 utcTicks() const;

    /// The wall-clock date and time to the millisecond (cut, not rounded), as naive values
    /// are read: in UTC, without the offset.
    QDateTime toDateTime() const;
    QTime toTime() const;

    /// SQL Server's text with `digits` fraction digits (cut to them; -1: the value's scale;
    /// 0: no fraction). A datetimeoffset ends in its offset.
    QString toString(int digits = -1) const;
    /// The same text as ASCII into `out` (room for kMaxText); returns its length.
    int write(char *out, int digits = -1) const;

    /// The value as a QVariant (the one way to make one, so that its conversion to text is known).
    QVariant toVariant() const;
    /// The value a QVariant holds; invalid when it holds another type.
    static DateTimeValue fromVariant(const QVariant &v);

    friend bool operator==(const DateTimeValue &a, const DateTimeValue &b)
    {
        return a.m_kind == b.m_kind && a.m_day == b.m_day && a.m_ticks == b.m_ticks && a.m_offset == b.m_offset;
    }
    friend bool operator!=(const DateTimeValue &a, const DateTimeValue &b) { return !(a == b); }

private:
    qint64 m_ticks = 0;     ///< since local midnight
    qint32 m_day = 0;       ///< Julian day of the local date
    qint16 m_offset = 0;    ///< minutes ahead of UTC
    quint8 m_scale = 7;
    Kind m_kind = Kind::Invalid;
};

/// `ticks` (100 ns) rounded to `scale` fraction digits as SQL Server rounds them (half up);
/// the result may reach the next day.
qint64 roundTicks(qint64 ticks, int scale);

/// The parts of a date/time text as `DateTimeValue::write` gives it, read leniently: a 'T'
/// or a blank between date and time, 0 to 7 fraction digits, an offset "+hh:mm" / "-hh:mm"
/// with or without a blank before it, or "Z".
struct DateTimeParts {
    bool hasDate = false;
    bool hasTime = false;
    bool hasOffset = false;
    QDate date;
    qint64 ticks = 0;
    int offsetMinutes = 0;
};

/// Reads `n` bytes of ASCII: a date, a time, or both, as above. False for any other text
/// (including a day or time that does not exist, or an offset beyond 14 hours).
bool parseDateTimeParts(const char *text, int n, DateTimeParts *out);

} // namespace tsql

Q_DECLARE_METATYPE(tsql::DateTimeValue)
