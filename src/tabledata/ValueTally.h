#pragma once

#include <QHash>
#include <QString>
#include <QVector>

/// The distinct values of one column with the number of rows holding each, counted in
/// 64 bits. Values are compared exactly (letter case and trailing blanks count).
class ValueTally
{
public:
    struct Entry {
        QString text;
        long long count = 0;
        long long firstSeen = 0; ///< order in which the value first came, from 0
    };

    void clear();
    void add(const QString &text);
    long long distinct() const { return m_counts.size(); }
    long long rows() const { return m_rows; }
    /// The `n` most (or least) frequent values, values of equal count in the order they
    /// first came.
    QVector<Entry> top(int n, bool mostFrequent) const;

private:
    struct Counts {
        long long count = 0;
        long long firstSeen = 0;
    };
    // One hash holds the counts, so a row costs one look-up and a new value one node.
    QHash<QString, Counts> m_counts;
    long long m_rows = 0;
};
