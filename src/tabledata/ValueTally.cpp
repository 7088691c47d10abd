#include "tabledata/ValueTally.h"

#include "tabledata/ValueText.h"

#include <QHashFunctions>
#include <algorithm>
#include <cstring>

namespace {

// The first byte tells how the characters are stored, so that a text has one form only.
constexpr char kNarrow = '\1';
constexpr char kWide = '\2';

} // namespace

void ValueTally::clear()
{
    m_bytes.clear();
    m_bytes.shrink_to_fit();
    m_entries.clear();
    m_entries.shrink_to_fit();
    m_slots.clear();
    m_slots.shrink_to_fit();
    m_rows = 0;
}

void ValueTally::add(const QString &text)
{
    addText(text);
}

void ValueTally::add(const QVariant &value, const ado::FieldInfo &field)
{
    if (value.isNull()) {
        addText(ValueText::nullText());
        return;
    }
    if (value.typeId() == QMetaType::QString) {
        addText(*static_cast<const QString *>(value.constData()));
        return;
    }
    m_key.resize(0);
    m_key.append(kNarrow);
    if (ValueText::appendAscii(&m_key, value, field)) {
        addBytes(m_key.constData(), m_key.size());
        return;
    }
    addText(ValueText::text(value, field));
}

void ValueTally::addText(QStringView text)
{
    const char16_t *p = text.utf16();
    const qsizetype n = text.size();
    bool narrow = true;
    for (qsizetype i = 0; i < n && narrow; ++i)
        narrow = p[i] < 0x100;
    m_key.resize(0);
    if (narrow) {
        m_key.resize(n + 1);
        char *dst = m_key.data();
        *dst++ = kNarrow;
        for (qsizetype i = 0; i < n; ++i)
            dst[i] = char(p[i]);
    } else {
        m_key.append(kWide);
        m_key.append(reinterpret_cast<const char *>(p), n * qsizetype(sizeof(char16_t)));
    }
    addBytes(m_key.constData(), m_key.size());
}

void ValueTally::addBytes(const char *data, qsizetype size)
{
    ++m_rows;
    if ((m_entries.size() + 1) * 2 > m_slots.size())
        grow();
    const quint32 hash = quint32(qHashBits(data, size_t(size)));
    const size_t mask = m_slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const quint32 slot = m_slots[i];
        if (slot == 0) {
            Stored s;
            s.offset = qint64(m_bytes.size());
            s.size = quint32(size);
            s.hash = hash;
            s.count = 1;
            m_bytes.insert(m_bytes.end(), data, data + size);
            m_entries.push_back(s);
            m_slots[i] = quint32(m_entries.size());
            return;
        }
        Stored &s = m_entries[slot - 1];
        if (s.hash == hash && s.size == quint32(size) && std::memcmp(m_bytes.data() + s.offset, data, size_t(size)) == 0) {
            ++s.count;
            return;
        }
    }
}

void ValueTally::grow()
{
    const size_t capacity = m_slots.empty() ? 1024 : m_slots.size() * 2;
    std::vector<quint32> table(capacity, 0);
    const size_t mask = capacity - 1;
    for (size_t e = 0; e < m_entries.size(); ++e) {
        size_t i = m_entries[e].hash & mask;
        while (table[i] != 0)
            i = (i + 1) & mask;
        table[i] = quint32(e + 1);
    }
    m_slots.swap(table);
}

QString ValueTally::textOf(const Stored &s) const
{
    const char *p = m_bytes.data() + s.offset;
    if (p[0] == kNarrow)
        return QString::fromLatin1(p + 1, qsizetype(s.size) - 1);
    QString t((qsizetype(s.size) - 1) / 2, Qt::Uninitialized);
    std::memcpy(t.data(), p + 1, size_t(t.size()) * sizeof(char16_t));
    return t;
}

QVector<ValueTally::Entry> ValueTally::top(int n, bool mostFrequent) const
{
    std::vector<quint32> order(m_entries.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = quint32(i);
    const size_t k = std::min<size_t>(size_t(std::max(n, 0)), order.size());
    // Entries are kept in the order they came: the index breaks ties.
    std::partial_sort(order.begin(), order.begin() + qsizetype(k), order.end(), [this, mostFrequent](quint32 a, quint32 b) {
        const qint64 ca = m_entries[a].count;
        const qint64 cb = m_entries[b].count;
        if (ca != cb)
            return mostFrequent ? ca > cb : ca < cb;
        return a < b;
    });
    QVector<Entry> result;
    result.reserve(qsizetype(k));
    for (size_t i = 0; i < k; ++i)
        result.append({textOf(m_entries[order[i]]), m_entries[order[i]].count, qint64(order[i])});
    return result;
}
