#include "platform/ado/odbc/OdbcDateTimes.h"

#include "platform/tsql/DateTimeValue.h"

#include <QDateTime>

namespace ado::odbc {

namespace {

using tsql::DateTimeValue;

qint64 ticksOf(int hour, int minute, int second, SQLUINTEGER nanoseconds)
{
    return ((qint64(hour) * 60 + minute) * 60 + second) * DateTimeValue::kTicksPerSecond + nanoseconds / 100;
}

/// The fields as text when they make no value (no server sends such), so that nothing is
/// dropped without a trace.
QVariant rawText(int year, int month, int day, int hour, int minute, int second, SQLUINTEGER fraction)
{
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%09u", year, month, day, hour, minute, second, unsigned(fraction));
}

} // namespace

QVariant timestampValue(const SQL_TIMESTAMP_STRUCT &t, const QString &typeName, int scale)
{
    const QDate date(t.year, t.month, t.day);
    if (typeName.compare(QLatin1String("datetime2"), Qt::CaseInsensitive) == 0
        && DateTimeValue::needed(DateTimeValue::Kind::DateTime2, scale)) {
        const DateTimeValue v = DateTimeValue::dateTime2(date, ticksOf(t.hour, t.minute, t.second, t.fraction), scale);
        return v.isValid() ? v.toVariant() : rawText(t.year, t.month, t.day, t.hour, t.minute, t.second, t.fraction);
    }
    // SQL Server's timestamps have no zone; UTC keeps their fields as they are.
    return QDateTime(date, QTime(t.hour, t.minute, t.second, int(t.fraction / 1000000)), Qt::UTC);
}

QVariant time2Value(const SQL_SS_TIME2_STRUCT &t, int scale)
{
    if (!DateTimeValue::needed(DateTimeValue::Kind::Time, scale))
        return QTime(t.hour, t.minute, t.second, int(t.fraction / 1000000));
    const DateTimeValue v = DateTimeValue::time(ticksOf(t.hour, t.minute, t.second, t.fraction), scale);
    return v.isValid() ? v.toVariant() : rawText(1900, 1, 1, t.hour, t.minute, t.second, t.fraction);
}

QVariant timestampOffsetValue(const SQL_SS_TIMESTAMPOFFSET_STRUCT &t, int scale)
{
    const DateTimeValue v = DateTimeValue::dateTimeOffset(QDate(t.year, t.month, t.day), ticksOf(t.hour, t.minute, t.second, t.fraction),
                                                          t.timezone_hour * 60 + t.timezone_minute, scale);
    if (v.isValid())
        return v.toVariant();
    const bool west = t.timezone_hour < 0 || t.timezone_minute < 0;
    return rawText(t.year, t.month, t.day, t.hour, t.minute, t.second, t.fraction).toString()
           + QString::asprintf(" %c%02d:%02d", west ? '-' : '+', qAbs(int(t.timezone_hour)), qAbs(int(t.timezone_minute)));
}

QVariant dateTimeTextValue(const QString &text, SQLSMALLINT sqlType, int scale)
{
    QByteArray bytes = text.trimmed().toLatin1();
    // A year below 1000 comes from FreeTDS without its leading zeros ("1-01-01 ...").
    const qsizetype dash = bytes.indexOf('-');
    if (dash > 0 && dash < 4) {
        bool digits = true;
        for (qsizetype k = 0; k < dash; ++k)
            digits = digits && bytes.at(k) >= '0' && bytes.at(k) <= '9';
        if (digits)
            bytes.prepend(QByteArray(4 - dash, '0'));
    }
    tsql::DateTimeParts p;
    if (!tsql::parseDateTimeParts(bytes.constData(), int(bytes.size()), &p))
        return text;
    DateTimeValue v;
    if (sqlType == kSqlSsTime2 && !p.hasDate) {
        if (!DateTimeValue::needed(DateTimeValue::Kind::Time, scale))
            return QTime::fromMSecsSinceStartOfDay(int(p.ticks / DateTimeValue::kTicksPerMSec));
        v = DateTimeValue::time(p.ticks, scale);
    } else if (sqlType == kSqlSsTimestampOffset && p.hasDate) {
        v = DateTimeValue::dateTimeOffset(p.date, p.ticks, p.offsetMinutes, scale);
    }
    return v.isValid() ? v.toVariant() : QVariant(text);
}

} // namespace ado::odbc
