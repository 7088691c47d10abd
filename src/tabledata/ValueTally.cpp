#include "tabledata/ValueTally.h"

#include <algorithm>

void ValueTally::clear()
{
    m_counts.clear();
    m_rows = 0;
}

void ValueTally::add(const QString &text)
{
    ++m_rows;
    Counts &c = m_counts[text];
    if (c.count++ == 0)
        c.firstSeen = m_counts.size() - 1;
}

QVector<ValueTally::Entry> ValueTally::top(int n, bool mostFrequent) const
{
    QVector<QHash<QString, Counts>::const_iterator> order;
    order.reserve(m_counts.size());
    for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it)
        order.append(it);
    const qsizetype k = std::min<qsizetype>(std::max(n, 0), order.size());
    std::partial_sort(order.begin(), order.begin() + k, order.end(), [mostFrequent](const auto &a, const auto &b) {
        const long long ca = a.value().count;
        const long long cb = b.value().count;
        if (ca != cb)
            return mostFrequent ? ca > cb : ca < cb;
        return a.value().firstSeen < b.value().firstSeen;
    });
    QVector<Entry> result;
    result.reserve(k);
    for (qsizetype i = 0; i < k; ++i)
        result.append({order.at(i).key(), order.at(i).value().count, order.at(i).value().firstSeen});
    return result;
}
