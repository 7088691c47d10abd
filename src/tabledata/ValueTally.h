#pragma once

#include "platform/ado/Recordset.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVector>
#include <vector>

/// The distinct values of one column with the number of rows holding each, counted in
/// 64 bits. Values are compared by their text (`ValueText`, NULL as "Null"), exactly:
/// letter case and trailing blanks count.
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
    /// Adds a field value as `ValueText::display` shows it, mostly without building its text.
    void add(const QVariant &value, const ado::FieldInfo &field);
    long long distinct() const { return qint64(m_entries.size()); }
    long long rows() const { return m_rows; }
    /// The `n` most (or least) frequent values, values of equal count in the order they
    /// first came.
    QVector<Entry> top(int n, bool mostFrequent) const;

private:
    // Each distinct text once, in the order it came: its bytes in one buffer (a byte a
    // character when every character fits in one, else two), and an open-addressing table
    // of entry numbers. A row costs one look-up and no allocation.
    struct Stored {
        qint64 offset = 0;
        qint64 count = 0;
        quint32 size = 0;
        quint32 hash = 0;
    };
    void addBytes(const char *data, qsizetype size);
    void addText(QStringView text);
    void grow();
    QString textOf(const Stored &s) const;

    QByteArray m_key;                 ///< the current value's bytes, reused
    std::vector<char> m_bytes;
    std::vector<Stored> m_entries;
    std::vector<quint32> m_slots;     ///< entry number + 1, 0 free
    long long m_rows = 0;
};
