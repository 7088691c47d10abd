#include "tabledata/ValueText.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QUuid>

namespace ValueText {

namespace {

/// Fraction of `t` with `digits` digits; QTime holds milliseconds, so digits past the
/// third are zeros. With no type known the fraction shows only when there is one.
QString fraction(const QTime &t, int digits)
{
    const int ms = t.msec();
    if (digits < 0)
        digits = ms ? 3 : 0;
    if (digits == 0)
        return {};
    QString f = QStringLiteral("%1").arg(ms, 3, 10, QLatin1Char('0'));
    if (digits < 3)
        f.truncate(digits);
    else
        f += QString(digits - 3, QLatin1Char('0'));
    return QLatin1Char('.') + f;
}

QString timeText(const QTime &t, int digits)
{
    return t.toString(QStringLiteral("hh:mm:ss")) + fraction(t, digits);
}

/// Scale written in the type name ("datetime2(3)"), else -1.
int declaredScale(const QString &name)
{
    const qsizetype open = name.indexOf(QLatin1Char('('));
    const qsizetype close = name.indexOf(QLatin1Char(')'), open + 1);
    if (open < 0 || close < 0)
        return -1;
    bool ok = false;
    const int n = name.mid(open + 1, close - open - 1).trimmed().toInt(&ok);
    return ok && n >= 0 && n <= 7 ? n : -1;
}

} // namespace

int fractionDigits(const QString &sqlTypeName)
{
    const QString t = sqlTypeName.trimmed().toLower();
    if (t.isEmpty())
        return -1;
    const int scale = declaredScale(t);
    const QString base = t.section(QLatin1Char('('), 0, 0).trimmed();
    if (base == QLatin1String("datetime"))
        return 3;
    if (base == QLatin1String("smalldatetime") || base == QLatin1String("date"))
        return 0;
    if (base == QLatin1String("datetime2") || base == QLatin1String("time")
        || base == QLatin1String("datetimeoffset"))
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
        return dt.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')
               + timeText(dt.time(), fractionDigits(field.sqlTypeName));
    }
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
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
