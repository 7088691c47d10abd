#include "core/SqlText.h"

QString QuoteName(const QString &name)
{
    // Made in one piece: names are quoted by the thousand when a whole catalog is scripted.
    const qsizetype closing = name.count(QLatin1Char(']'));
    QString s(name.size() + closing + 2, Qt::Uninitialized);
    QChar *out = s.data();
    *out++ = QLatin1Char('[');
    for (const QChar c : name) {
        *out++ = c;
        if (c == QLatin1Char(']'))
            *out++ = c;
    }
    *out = QLatin1Char(']');
    return s;
}

QString QuoteLiteral(const QString &text)
{
    QString s = text;
    s.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1String("N'") + s + QLatin1Char('\'');
}

QString EscapeLike(const QString &text)
{
    QString out;
    out.reserve(text.size() + 4);
    for (const QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('['))
            out += QLatin1Char('[') + c + QLatin1Char(']');
        else
            out += c;
    }
    return out;
}
