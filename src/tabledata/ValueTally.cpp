#include "tabledata/ValueTally.h"

#include <algorithm>
#include <numeric>

void ValueTally::clear()
{
    m_index.clear();
    m_entries.clear();
    m_rows = 0;
}

void ValueTally::add(const QString &text)
{
    ++m_rows;
    auto it = m_index.find(text);
    if (it != m_index.end()) {
        ++m_entries[*it].count;
        return;
    }
    const qsizetype at = m_entries.size();
    m_entries.append({text, 1, at});
    m_index.insert(text, at);
}

QVector<ValueTally::Entry> ValueTally::top(int n, bool mostFrequent) const
{
    QVector<qsizetype> order(m_entries.size());
    std::iota(order.begin(), order.end(), 0);
    const qsizetype k = std::min<qsizetype>(std::max(n, 0), order.size());
    std::partial_sort(order.begin(), order.begin() + k, order.end(), [this, mostFrequent](qsizetype a, qsizetype b) {
        const long long ca = m_entries.at(a).count;
        const long long cb = m_entries.at(b).count;
        if (ca != cb)
            return mostFrequent ? ca > cb : ca < cb;
        return a < b;
    });
    QVector<Entry> result;
    result.reserve(k);
    for (qsizetype i = 0; i < k; ++i)
        result.append(m_entries.at(order.at(i)));
    return result;
}
