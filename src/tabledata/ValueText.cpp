#include "tabledata/ValueText.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QUuid>

#include <cstring>

namespace ValueText {

namespace {

void appendDigits(QString *s, int value, int width);

/// Fraction of `t` with `digits` digits; QTime holds milliseconds, so digits past the
/// third are zeros. With no type known the fraction shows only when there is one.
void appendFraction(QString *s, const QTime &t, int digits)
{
    const int ms = t.msec();
    if (digits < 0)
        digits = ms ? 3 : 0;
    if (digits == 0)
        return;
    s->append(QLatin1Char('.'));
    if (digits <= 3) {
        appendDigits(s, ms / (digits == 1 ? 100 : digits == 2 ? 10 : 1), digits);
        return;
    }
    appendDigits(s, ms, 3);
    s->append(QString(digits - 3, QLatin1Char('0')));
}

void appendDigits(QString *s, int value, int width)
{
    char buf[12];
    for (int i = width - 1; i >= 0; --i) {
        buf[i] = char('0' + value % 10);
        value /= 10;
    }
    s->append(QLatin1StringView(buf, width));
}

QString timeText(const QTime &t, int digits)
{
    QString s;
    s.reserve(20);
    appendDigits(&s, t.hour(), 2);
    s.append(QLatin1Char(':'));
    appendDigits(&s, t.minute(), 2);
    s.append(QLatin1Char(':'));
    appendDigits(&s, t.second(), 2);
    appendFraction(&s, t, digits);
    return s;
}

QString dateText(const QDate &d)
{
    if (d.year() < 1 || d.year() > 9999)
        return d.toString(QStringLiteral("yyyy-MM-dd"));
    QString s;
    s.reserve(32);
    appendDigits(&s, d.year(), 4);
    s.append(QLatin1Char('-'));
    appendDigits(&s, d.month(), 2);
    s.append(QLatin1Char('-'));
    appendDigits(&s, d.day(), 2);
    return s;
}

/// Fraction digits of a value of 100 ns: its column's, or its own scale when the column's
/// type name says nothing.
int preciseDigits(const tsql::DateTimeValue &v, const ado::FieldInfo &field)
{
    const int digits = fractionDigits(field.sqlTypeName);
    return digits >= 0 ? digits : v.scale();
}

/// Stands for the fraction digits of a field not worked out yet.
constexpr int kDigitsUnknown = -2;

int digitsOf(int given, const ado::FieldInfo &field)
{
    return given == kDigitsUnknown ? fractionDigits(field.sqlTypeName) : given;
}

} // namespace

int fractionDigits(const QString &sqlTypeName)
{
    // Called for every date-time value: no allocation.
    const QStringView t = QStringView(sqlTypeName).trimmed();
    if (t.isEmpty())
        return -1;
    const qsizetype open = t.indexOf(QLatin1Char('('));
    const QStringView base = (open < 0 ? t : t.left(open)).trimmed();
    int scale = -1;
    if (open >= 0) {
        const qsizetype close = t.indexOf(QLatin1Char(')'), open + 1);
        bool ok = false;
        const int n = close > open ? t.mid(open + 1, close - open - 1).trimmed().toInt(&ok) : -1;
        if (ok && n >= 0 && n <= 7)
            scale = n;
    }
    auto is = [&base](const char *name) { return base.compare(QLatin1StringView(name), Qt::CaseInsensitive) == 0; };
    if (is("datetime"))
        return 3;
    if (is("smalldatetime") || is("date"))
        return 0;
    if (is("datetime2") || is("time") || is("datetimeoffset"))
        return scale >= 0 ? scale : 7;
    return -1;
}

QString text(const QVariant &v, const ado::FieldInfo &field)
{
    if (v.isNull())
        return QString();
    if (const tsql::DateTimeValue precise = tsql::DateTimeValue::fromVariant(v); precise.isValid())
        return precise.toString(preciseDigits(precise, field));
    switch (v.typeId()) {
    case QMetaType::QByteArray:
        return QStringLiteral("0x") + QString::fromLatin1(v.toByteArray().toHex().toUpper());
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return dateText(dt.date()) + QLatin1Char(' ') + timeText(dt.time(), fractionDigits(field.sqlTypeName));
    }
    case QMetaType::QDate:
        return dateText(v.toDate());
    case QMetaType::QTime:
        return timeText(v.toTime(), fractionDigits(field.sqlTypeName));
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::Float:
        return QString::number(double(v.toFloat()), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QUuid:
        return v.toUuid().toString(QUuid::WithoutBraces).toUpper();
    default:
        return v.toString();
    }
}

namespace {

/// Writes `value` as `width` digits ending just before `end`; returns the first digit.
char *putDigits(char *end, int value, int width)
{
    for (int i = 0; i < width; ++i) {
        *--end = char('0' + value % 10);
        value /= 10;
    }
    return end;
}

/// "yyyy-MM-dd" into `p` (10 bytes); false outside years 1 to 9999.
bool putDate(char *p, const QDate &d)
{
    int y = 0, m = 0, day = 0;
    d.getDate(&y, &m, &day);
    if (y < 1 || y > 9999)
        return false;
    putDigits(p + 4, y, 4);
    p[4] = '-';
    putDigits(p + 7, m, 2);
    p[7] = '-';
    putDigits(p + 10, day, 2);
    return true;
}

/// "hh:mm:ss" and the fraction as `appendFraction` gives it; returns the bytes written.
int putTime(char *p, const QTime &t, int digits)
{
    const int ms = t.msec();
    putDigits(p + 2, t.hour(), 2);
    p[2] = ':';
    putDigits(p + 5, t.minute(), 2);
    p[5] = ':';
    putDigits(p + 8, t.second(), 2);
    if (digits < 0)
        digits = ms ? 3 : 0;
    if (digits == 0)
        return 8;
    p[8] = '.';
    if (digits <= 3) {
        putDigits(p + 9 + digits, ms / (digits == 1 ? 100 : digits == 2 ? 10 : 1), digits);
        return 9 + digits;
    }
    putDigits(p + 12, ms, 3);
    for (int i = 3; i < digits; ++i)
        p[9 + i] = '0';
    return 9 + digits;
}

} // namespace

qsizetype writeAscii(char *buf, const QVariant &v, const ado::FieldInfo &field)
{
    return writeAscii(buf, v, field, kDigitsUnknown);
}

qsizetype writeAscii(char *buf, const QVariant &v, const ado::FieldInfo &field, int fieldFractionDigits)
{
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int: {
        char digits[24];
        char *end = digits + sizeof digits;
        const char *q = putWhole(end, v.toLongLong());
        std::memcpy(buf, q, size_t(end - q));
        return end - q;
    }
    case QMetaType::QDateTime: {
        const QDateTime &dt = *static_cast<const QDateTime *>(v.constData());
        if (!putDate(buf, dt.date()))
            return -1;
        buf[10] = ' ';
        return 11 + putTime(buf + 11, dt.time(), digitsOf(fieldFractionDigits, field));
    }
    case QMetaType::QDate:
        return putDate(buf, *static_cast<const QDate *>(v.constData())) ? 10 : -1;
    case QMetaType::QTime:
        return putTime(buf, *static_cast<const QTime *>(v.constData()), digitsOf(fieldFractionDigits, field));
    case QMetaType::Bool:
        if (v.toBool()) {
            std::memcpy(buf, "True", 4);
            return 4;
        }
        std::memcpy(buf, "False", 5);
        return 5;
    default:
        if (const tsql::DateTimeValue precise = tsql::DateTimeValue::fromVariant(v); precise.isValid()) {
            const int digits = digitsOf(fieldFractionDigits, field);
            return precise.write(buf, digits >= 0 ? digits : precise.scale());
        }
        return -1;
    }
}

bool appendAscii(QByteArray *out, const QVariant &v, const ado::FieldInfo &field)
{
    char buf[kAsciiMax];
    if (const qsizetype n = writeAscii(buf, v, field); n >= 0) {
        out->append(buf, n);
        return true;
    }
    if (v.typeId() != QMetaType::QByteArray)
        return false;
    const QByteArray &b = *static_cast<const QByteArray *>(v.constData());
    static const char hex[] = "0123456789ABCDEF";
    const qsizetype at = out->size();
    out->resize(at + 2 + b.size() * 2);
    char *p = out->data() + at;
    *p++ = '0';
    *p++ = 'x';
    for (const char c : b) {
        *p++ = hex[uchar(c) >> 4];
        *p++ = hex[uchar(c) & 15];
    }
    return true;
}

QString display(const QVariant &v, const ado::FieldInfo &field)
{
    return v.isNull() ? nullText() : text(v, field);
}

QString normalised(const QString &s, bool caseSensitive)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s.at(b) == QLatin1Char(' '))
        ++b;
    while (e > b && s.at(e - 1) == QLatin1Char(' '))
        --e;
    const QString t = (b == 0 && e == s.size()) ? s : s.mid(b, e - b);
    return caseSensitive ? t : t.toUpper();
}

bool isNumber(const ado::FieldInfo &field)
{
    return field.type == ado::FieldType::Integer || field.type == ado::FieldType::Decimal
           || field.type == ado::FieldType::Float;
}

} // namespace ValueText
