#include "platform/tsql/DateTimeValue.h"

#include <mutex>

namespace tsql {

namespace {

constexpr qint64 kFirstDay = 1721426;  // Julian day of 0001-01-01
constexpr qint64 kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

int clampScale(int scale)
{
    return scale < 0 ? 0 : scale > 7 ? 7 : scale;
}

char *putDigits(char *p, qint64 value, int width)
{
    for (int k = width - 1; k >= 0; --k) {
        p[k] = char('0' + value % 10);
        value /= 10;
    }
    return p + width;
}

/// Digits of `s` from `from` for `count` bytes; -1 when one is not a digit.
int digitsAt(const char *s, int from, int count)
{
    int v = 0;
    for (int k = from; k < from + count; ++k) {
        if (s[k] < '0' || s[k] > '9')
            return -1;
        v = v * 10 + (s[k] - '0');
    }
    return v;
}

void registerConversions()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<DateTimeValue>();
        QMetaType::registerConverter<DateTimeValue, QString>([](const DateTimeValue &v) { return v.toString(); });
        QMetaType::registerConverter<DateTimeValue, QDateTime>([](const DateTimeValue &v) { return v.toDateTime(); });
        QMetaType::registerConverter<DateTimeValue, QTime>([](const DateTimeValue &v) { return v.toTime(); });
    });
}

} // namespace

qint64 roundTicks(qint64 ticks, int scale)
{
    const qint64 unit = kPowers[7 - clampScale(scale)];
    return (ticks + unit / 2) / unit * unit;
}

DateTimeValue DateTimeValue::time(qint64 ticks, int scale)
{
    DateTimeValue v;
    if (ticks < 0 || ticks >= kTicksPerDay)
        return v;
    v.m_kind = Kind::Time;
    v.m_ticks = ticks;
    v.m_scale = quint8(clampScale(scale));
    return v;
}

DateTimeValue DateTimeValue::dateTime2(QDate date, qint64 ticks, int scale)
{
    DateTimeValue v = time(ticks, scale);
    if (!v.isValid() || !date.isValid() || date.year() < 1 || date.year() > 9999)
        return DateTimeValue();
    v.m_kind = Kind::DateTime2;
    v.m_day = qint32(date.toJulianDay());
    return v;
}

DateTimeValue DateTimeValue::dateTimeOffset(QDate date, qint64 ticks, int offsetMinutes, int scale)
{
    DateTimeValue v = dateTime2(date, ticks, scale);
    if (!v.isValid() || offsetMinutes < -840 || offsetMinutes > 840)
        return DateTimeValue();
    v.m_kind = Kind::DateTimeOffset;
    v.m_offset = qint16(offsetMinutes);
    return v;
}

DateTimeValue DateTimeValue::withScale(int scale) const
{
    DateTimeValue v = *this;
    v.m_scale = quint8(clampScale(scale));
    return v;
}

qint64 DateTimeValue::utcTicks() const
{
    const qint64 days = hasDate() ? m_day - kFirstDay : 0;
    return days * kTicksPerDay + m_ticks - qint64(m_offset) * 60 * kTicksPerSecond;
}

QTime DateTimeValue::toTime() const
{
    return isValid() ? QTime::fromMSecsSinceStartOfDay(int(m_ticks / kTicksPerMSec)) : QTime();
}

QDateTime DateTimeValue::toDateTime() const
{
    if (!isValid())
        return QDateTime();
    return QDateTime(hasDate() ? date() : QDate(1900, 1, 1), toTime(), Qt::UTC);
}

int DateTimeValue::write(char *out, int digits) const
{
    if (!isValid())
        return 0;
    char *p = out;
    if (hasDate()) {
        int y = 0, mo = 0, d = 0;
        QDate::fromJulianDay(m_day).getDate(&y, &mo, &d);
        p = putDigits(p, y, 4);
        *p++ = '-';
        p = putDigits(p, mo, 2);
        *p++ = '-';
        p = putDigits(p, d, 2);
        *p++ = ' ';
    }
    const qint64 seconds = m_ticks / kTicksPerSecond;
    p = putDigits(p, seconds / 3600, 2);
    *p++ = ':';
    p = putDigits(p, seconds / 60 % 60, 2);
    *p++ = ':';
    p = putDigits(p, seconds % 60, 2);
    const int n = clampScale(digits < 0 ? m_scale : digits);
    if (n > 0) {
        *p++ = '.';
        p = putDigits(p, m_ticks % kTicksPerSecond / kPowers[7 - n], n);
    }
    if (m_kind == Kind::DateTimeOffset) {
        const int minutes = m_offset < 0 ? -m_offset : m_offset;
        *p++ = ' ';
        *p++ = m_offset < 0 ? '-' : '+';
        p = putDigits(p, minutes / 60, 2);
        *p++ = ':';
        p = putDigits(p, minutes % 60, 2);
    }
    return int(p - out);
}

QString DateTimeValue::toString(int digits) const
{
    char buf[kMaxText];
    return QString::fromLatin1(buf, write(buf, digits));
}

QVariant DateTimeValue::toVariant() const
{
    registerConversions();
    return QVariant::fromValue(*this);
}

DateTimeValue DateTimeValue::fromVariant(const QVariant &v)
{
    return v.metaType() == QMetaType::fromType<DateTimeValue>() ? *static_cast<const DateTimeValue *>(v.constData())
                                                                 : DateTimeValue();
}

bool parseDateTimeParts(const char *s, int n, DateTimeParts *out)
{
    DateTimeParts r;
    int i = 0;
    if (n >= 10 && s[4] == '-' && s[7] == '-') {
        const int y = digitsAt(s, 0, 4), mo = digitsAt(s, 5, 2), d = digitsAt(s, 8, 2);
        if (y < 1 || mo < 0 || d < 0)
            return false;
        r.date = QDate(y, mo, d);
        if (!r.date.isValid())
            return false;
        r.hasDate = true;
        i = 10;
        if (i < n && s[i] == 'T') {
            ++i;
        } else {
            while (i < n && s[i] == ' ')
                ++i;
        }
    }
    // hh:mm[:ss[.fffffff]]
    if (i < n && s[i] >= '0' && s[i] <= '9') {
        int hourDigits = i + 1 < n && s[i + 1] >= '0' && s[i + 1] <= '9' ? 2 : 1;
        const int h = digitsAt(s, i, hourDigits);
        i += hourDigits;
        if (i + 3 > n || s[i] != ':')
            return false;
        const int mi = digitsAt(s, i + 1, 2);
        i += 3;
        int sec = 0;
        qint64 fraction = 0;
        if (i < n && s[i] == ':') {
            if (i + 3 > n)
                return false;
            sec = digitsAt(s, i + 1, 2);
            i += 3;
            if (i < n && s[i] == '.') {
                ++i;
                int count = 0;
                while (i < n && s[i] >= '0' && s[i] <= '9') {
                    if (++count > 7)
                        return false;
                    fraction = fraction * 10 + (s[i] - '0');
                    ++i;
                }
                fraction *= kPowers[7 - count];
            }
        }
        if (h < 0 || h > 23 || mi < 0 || mi > 59 || sec < 0 || sec > 59)
            return false;
        r.hasTime = true;
        r.ticks = ((h * 60 + mi) * 60 + sec) * DateTimeValue::kTicksPerSecond + fraction;
    } else if (!r.hasDate) {
        return false;
    }
    while (i < n && s[i] == ' ')
        ++i;
    if (i < n && s[i] == 'Z') {
        r.hasOffset = true;
        ++i;
    } else if (i + 6 <= n && (s[i] == '+' || s[i] == '-') && s[i + 3] == ':') {
        const int oh = digitsAt(s, i + 1, 2), om = digitsAt(s, i + 4, 2);
        if (oh < 0 || om < 0 || om > 59 || oh * 60 + om > 840)
            return false;
        r.hasOffset = true;
        r.offsetMinutes = (s[i] == '-' ? -1 : 1) * (oh * 60 + om);
        i += 6;
    }
    if (i != n)
        return false;
    *out = r;
    return true;
}

} // namespace tsql
