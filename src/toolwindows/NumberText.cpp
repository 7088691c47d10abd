#include "toolwindows/NumberText.h"

#include <QRegularExpression>

QString FormatGrouped(qint64 n)
{
    const bool negative = n < 0;
    QString digits = QString::number(negative ? -n : n);
    for (int at = int(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return negative ? QLatin1Char('-') + digits : digits;
}

bool ParseGroupedNumber(const QString &text, qint64 *value)
{
    *value = 0;
    static const QRegularExpression plain(QStringLiteral("^-?\\d{1,18}$"));
    static const QRegularExpression grouped(QStringLiteral("^-?\\d{1,3}(,\\d{3}){1,5}$"));
    const QString t = text.trimmed();
    if (!plain.match(t).hasMatch() && !grouped.match(t).hasMatch())
        return false;
    bool ok = false;
    const qint64 v = QString(t).remove(QLatin1Char(',')).toLongLong(&ok);
    if (!ok)
        return false;
    *value = v;
    return true;
}

QString FormatWithPattern(qint64 n, const QString &format)
{
    if (format.isEmpty())
        return QString::number(n);
    // The digit placeholders form one run of the format; text before and after it stays.
    int first = -1;
    int last = -1;
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0)
        return format;
    const QString run = format.mid(first, last - first + 1);
    const bool group = run.contains(QLatin1Char(','));
    // Every placeholder from the first "0" on always shows a digit.
    int minDigits = 0;
    const int firstZero = int(run.indexOf(QLatin1Char('0')));
    if (firstZero >= 0)
        for (int i = firstZero; i < run.size(); ++i)
            if (run.at(i) == QLatin1Char('0') || run.at(i) == QLatin1Char('#'))
                ++minDigits;
    const bool negative = n < 0;
    QString digits = QString::number(negative ? -n : n);
    if (digits == QLatin1String("0") && minDigits == 0)
        digits.clear();
    while (digits.size() < minDigits)
        digits.prepend(QLatin1Char('0'));
    if (group)
        for (int at = int(digits.size()) - 3; at > 0; at -= 3)
            digits.insert(at, QLatin1Char(','));
    return format.left(first) + (negative ? QStringLiteral("-") : QString()) + digits
           + format.mid(last + 1);
}
