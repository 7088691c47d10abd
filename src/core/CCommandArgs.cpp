#include "core/CCommandArgs.h"

#include "core/ErrorReport.h"
#include "core/TextRoutines.h"

QString CCommandArgs::Key(int Index) const
{
    if (Index < 1 || Index > m_args.size())
        throw QvnError(9, QStringLiteral("Subscript out of range"));
    return m_args.at(Index - 1).first;
}

QString CCommandArgs::Value(int Index) const
{
    if (Index < 1 || Index > m_args.size())
        throw QvnError(9, QStringLiteral("Subscript out of range"));
    return m_args.at(Index - 1).second;
}

QString CCommandArgs::Item(const QVariant &Index) const
{
    try {
        bool isNumber = false;
        double number = 0;
        if (Index.typeId() == QMetaType::QString) {
            number = NumericValue(Index.toString(), &isNumber);
        } else {
            number = Index.toDouble(&isNumber);
        }
        if (isNumber) {
            const double i = RoundHalfEven(number);
            if (i >= 1 && i <= m_args.size())
                return m_args.at(static_cast<int>(i) - 1).second;
            return QString();
        }
        const QString key = Index.toString();
        for (const auto &arg : m_args)
            if (arg.first.compare(key, Qt::CaseInsensitive) == 0)
                return arg.second;
    } catch (const QvnError &e) {
        ShowErrorMessage(QStringLiteral("Item"), e.number(), e.description());
    }
    return QString();
}

void CCommandArgs::Parse()
{
    if (m_delim.isEmpty() || m_testString.isEmpty())
        return;
    m_args.clear();
    const qsizetype L = m_delim.size();
    qsizetype pos = 0;
    for (;;) {
        const qsizetype i = m_testString.indexOf(m_delim, pos, Qt::CaseInsensitive);
        if (i < 0)
            break;
        const qsizetype j = m_testString.indexOf(m_delim, i + 1, Qt::CaseInsensitive);
        const QString arg = j >= 0 ? m_testString.mid(i, j - i) : m_testString.mid(i);
        if (!arg.isEmpty()) {
            const QString padded = arg + QLatin1Char(' ');
            const qsizetype k = padded.indexOf(QLatin1Char(' '), L);   // first blank after the delimiter
            const QString key = TrimBlanks(padded.mid(L, k - L));
            QString value = TrimBlanks(padded.mid(k + 1));
            if (value.isEmpty())
                value = key;
            m_args.append({key, value});
        }
        if (j < 0)
            break;
        pos = j;
    }
}
