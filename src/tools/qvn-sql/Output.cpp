#include "Output.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>
#include <charconv>
#include <cstdio>

namespace qvnsql {

namespace {

bool needsEscape(QChar c)
{
    const char16_t u = c.unicode();
    return u == '\\' || u == '\t' || u == '\r' || u == '\n';
}

void appendEscaped(QString *out, const QString &text)
{
    // Most texts have nothing to escape: append them whole.
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!needsEscape(c))
            continue;
        out->append(QStringView(text).mid(from, i - from));
        switch (c.unicode()) {
        case '\\': out->append(QLatin1String("\\\\")); break;
        case '\t': out->append(QLatin1String("\\t")); break;
        case '\r': out->append(QLatin1String("\\r")); break;
        default: out->append(QLatin1String("\\n")); break;
        }
        from = i + 1;
    }
    if (from == 0)
        out->append(text);
    else
        out->append(QStringView(text).mid(from));
}

char *putDigits(char *p, int value, int width)
{
    for (int k = width - 1; k >= 0; --k) {
        p[k] = char('0' + value % 10);
        value /= 10;
    }
    return p + width;
}

/// "yyyy-MM-dd", written by hand; false for a year the form cannot hold.
bool putDate(char **p, QDate d)
{
    if (!d.isValid() || d.year() < 0 || d.year() > 9999)
        return false;
    *p = putDigits(*p, d.year(), 4);
    *(*p)++ = '-';
    *p = putDigits(*p, d.month(), 2);
    *(*p)++ = '-';
    *p = putDigits(*p, d.day(), 2);
    return true;
}

/// "HH:mm:ss.zzz", written by hand.
bool putTime(char **p, QTime t)
{
    if (!t.isValid())
        return false;
    *p = putDigits(*p, t.hour(), 2);
    *(*p)++ = ':';
    *p = putDigits(*p, t.minute(), 2);
    *(*p)++ = ':';
    *p = putDigits(*p, t.second(), 2);
    *(*p)++ = '.';
    *p = putDigits(*p, t.msec(), 3);
    return true;
}

} // namespace

QString escapeField(const QString &text)
{
    QString out;
    appendEscaped(&out, text);
    return out;
}

namespace {

void writeUtf8(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

} // namespace

void appendField(QString *line, const QVariant &value, int fractionDigits)
{
    if ((value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QTime) && fractionDigits >= 0 && fractionDigits < 3) {
        // ".zzz" cut to the column's digits (its values are rounded to them).
        const qsizetype before = line->size();
        appendField(line, value);
        const qsizetype dot = line->lastIndexOf(u'.');
        if (dot > before && line->size() - dot == 4)
            line->chop(3 - fractionDigits + (fractionDigits == 0 ? 1 : 0));
        return;
    }
    if (value.isNull()) {
        line->append(QLatin1String("NULL"));
        return;
    }
    char buf[32];
    char *p = buf;
    switch (value.typeId()) {
    case QMetaType::Bool:
        line->append(value.toBool() ? u'1' : u'0');
        return;
    case QMetaType::LongLong:
        line->append(QString::number(value.toLongLong()));
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        line->append(QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest));
        return;
    case QMetaType::QByteArray:
        line->append(QLatin1String("0x"));
        line->append(QString::fromLatin1(value.toByteArray().toHex().toUpper()));
        return;
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (putDate(&p, dt.date())) {
            *p++ = ' ';
            if (putTime(&p, dt.time())) {
                line->append(QLatin1String(buf, p - buf));
                return;
            }
        }
        line->append(dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
        return;
    }
    case QMetaType::QDate:
        if (putDate(&p, value.toDate()))
            line->append(QLatin1String(buf, p - buf));
        else
            line->append(value.toDate().toString(QStringLiteral("yyyy-MM-dd")));
        return;
    case QMetaType::QTime:
        if (putTime(&p, value.toTime()))
            line->append(QLatin1String(buf, p - buf));
        return;
    case QMetaType::QString:
        appendEscaped(line, value.toString());
        return;
    default:
        appendEscaped(line, value.toString());
    }
}

namespace {

/// Room for `n` more bytes at the end of `out`: where they go. finishAt() sets the size to
/// the bytes written.
char *grow(QByteArray *out, qsizetype n)
{
    const qsizetype at = out->size();
    out->resize(at + n);
    return out->data() + at;
}

void finishAt(QByteArray *out, const char *end)
{
    out->resize(end - out->constData());
}

/// Year, month and day of a day counted from 1970-01-01 in the proleptic Gregorian calendar
/// (a year 0 included, which years 1 to 9999 do not meet).
void civilFromDays(qint64 days, qint64 *year, int *month, int *day)
{
    days += 719468;
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const qint64 doe = days - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    *day = int(doy - (153 * mp + 2) / 5 + 1);
    *month = int(mp < 10 ? mp + 3 : mp - 9);
    *year = yoe + era * 400 + (*month <= 2 ? 1 : 0);
}

/// "yyyy-MM-dd" of a day counted from 1970-01-01; false for a year the form cannot hold.
bool putDays(char **p, qint64 days)
{
    qint64 year = 0;
    int month = 0, day = 0;
    civilFromDays(days, &year, &month, &day);
    if (year < 1 || year > 9999)
        return false;
    *p = putDigits(*p, int(year), 4);
    *(*p)++ = '-';
    *p = putDigits(*p, month, 2);
    *(*p)++ = '-';
    *p = putDigits(*p, day, 2);
    return true;
}

/// "HH:mm:ss.zzz" of the milliseconds of a day.
char *putMSecsOfDay(char *p, int ms)
{
    p = putDigits(p, ms / 3600000, 2);
    *p++ = ':';
    p = putDigits(p, ms / 60000 % 60, 2);
    *p++ = ':';
    p = putDigits(p, ms / 1000 % 60, 2);
    *p++ = '.';
    return putDigits(p, ms % 1000, 3);
}

void appendUtf8(QByteArray *out, const QString &text)
{
    out->append(text.toUtf8());
}

/// Text escaped as appendEscaped escapes it, in UTF-8.
void appendEscapedUtf8(QByteArray *out, const QString &text)
{
    const qsizetype n = text.size();
    const char16_t *s = reinterpret_cast<const char16_t *>(text.constData());
    char *p = grow(out, 2 * n);
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = s[i];
        if (u >= 0x80) {
            // The rest the long way (UTF-8 of more than one byte, surrogates).
            finishAt(out, p);
            QString rest;
            appendEscaped(&rest, text.mid(i));
            appendUtf8(out, rest);
            return;
        }
        switch (u) {
        case '\\': *p++ = '\\'; *p++ = '\\'; break;
        case '\t': *p++ = '\\'; *p++ = 't'; break;
        case '\r': *p++ = '\\'; *p++ = 'r'; break;
        case '\n': *p++ = '\\'; *p++ = 'n'; break;
        default: *p++ = char(u);
        }
    }
    finishAt(out, p);
}

} // namespace

void appendFieldUtf8(QByteArray *out, const QVariant &value, int fractionDigits)
{
    const int type = value.typeId();
    if ((type == QMetaType::QDateTime || type == QMetaType::QTime) && fractionDigits >= 0 && fractionDigits < 3) {
        // ".zzz" cut to the column's digits, as appendField cuts it.
        const qsizetype before = out->size();
        appendFieldUtf8(out, value);
        const qsizetype dot = out->lastIndexOf('.');
        if (dot > before && out->size() - dot == 4)
            out->chop(3 - fractionDigits + (fractionDigits == 0 ? 1 : 0));
        return;
    }
    if (value.isNull()) {
        out->append("NULL", 4);
        return;
    }
    switch (type) {
    case QMetaType::Bool:
        out->append(value.toBool() ? '1' : '0');
        return;
    case QMetaType::LongLong: {
        char *p = grow(out, 24);
        finishAt(out, std::to_chars(p, p + 24, *static_cast<const qlonglong *>(value.constData())).ptr);
        return;
    }
    case QMetaType::QString:
        appendEscapedUtf8(out, *static_cast<const QString *>(value.constData()));
        return;
    case QMetaType::QDateTime: {
        const QDateTime &dt = *static_cast<const QDateTime *>(value.constData());
        if (dt.timeSpec() == Qt::UTC && dt.isValid()) {
            const qint64 ms = dt.toMSecsSinceEpoch();
            const qint64 days = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
            char *p = grow(out, 32);
            char *start = p;
            if (putDays(&p, days)) {
                *p++ = ' ';
                finishAt(out, putMSecsOfDay(p, int(ms - days * 86400000)));
                return;
            }
            finishAt(out, start);
        }
        break;
    }
    case QMetaType::QDate: {
        const QDate d = value.toDate();
        if (d.isValid()) {
            char *p = grow(out, 16);
            char *start = p;
            if (putDays(&p, d.toJulianDay() - 2440588)) {
                finishAt(out, p);
                return;
            }
            finishAt(out, start);
        }
        break;
    }
    case QMetaType::QTime: {
        const QTime t = value.toTime();
        if (t.isValid()) {
            finishAt(out, putMSecsOfDay(grow(out, 16), t.msecsSinceStartOfDay()));
            return;
        }
        break;
    }
    default:
        break;
    }
    QString text;
    appendField(&text, value);
    appendUtf8(out, text);
}

QString fieldText(const QVariant &value)
{
    QString out;
    appendField(&out, value);
    return out;
}

void printLine(const QString &line)
{
    writeUtf8(stdout, line);
    std::fputc('\n', stdout);
}

void printBytes(const QByteArray &bytes)
{
    fwrite_unlocked(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

void printNote(const QString &text)
{
    std::fflush(stdout);   // keep the order of both streams when they share a terminal
    writeUtf8(stderr, QLatin1String("qvn-sql: ") + text + QLatin1Char('\n'));
}

void printServerMessage(const QString &head, const QString &text)
{
    std::fflush(stdout);
    writeUtf8(stderr, head + QLatin1Char('\n') + text + QLatin1Char('\n'));
}

void printServerError(const localserver::SqlError &err)
{
    printServerMessage(QStringLiteral("Msg %1, Level %2, State %3, Line %4")
                           .arg(err.number)
                           .arg(err.severity)
                           .arg(err.state)
                           .arg(err.line),
                       err.message);
}

} // namespace qvnsql
