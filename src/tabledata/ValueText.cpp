#include "tabledata/ValueText.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QUuid>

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

} // namespace ValueText
