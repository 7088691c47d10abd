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
    m_pendingCount = 0;
    m_pendingBytes.clear();
    m_rows = 0;
}

void ValueTally::reserve(long long rows)
{
    // Only the lists of entries and texts are reserved (their memory is used as they
    // fill); the slot table grows with the values actually seen, so that the table of a
    // column of few values stays small enough for the processor's caches.
    constexpr long long kCap = 1LL << 20;
    const size_t entries = size_t(qBound(0LL, rows, kCap));
    m_entries.reserve(entries);
    m_bytes.reserve(entries * 8);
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

namespace {

/// A hash of the bytes whose every bit depends on every input bit: the low bits pick the
/// slot, the high bits are kept in the slot to tell most other values apart without
/// reading their entries.
quint64 mixedHash(const char *data, qsizetype size)
{
    quint64 h = quint64(qHashBits(data, size_t(size)));
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

} // namespace

void ValueTally::addBytes(const char *data, qsizetype size)
{
    // The values wait in a small batch: the table slots of the whole batch are fetched
    // from memory together, rather than one cache miss after the other.
    ++m_rows;
    if ((m_entries.size() + size_t(m_pendingCount) + 1) * 2 > m_slots.size())
        grow();
    Pending &p = m_pending[m_pendingCount++];
    p.hash = mixedHash(data, size);
    p.offset = m_pendingBytes.size();
    p.size = quint32(size);
    m_pendingBytes.insert(m_pendingBytes.end(), data, data + size);
    __builtin_prefetch(&m_slots[size_t(p.hash) & (m_slots.size() - 1)]);
    if (m_pendingCount == kBatch)
        flush();
}

void ValueTally::flush()
{
    const size_t mask = m_slots.size() - 1;
    for (int k = 0; k < m_pendingCount; ++k) {
        const quint64 slot = m_slots[size_t(m_pending[k].hash) & mask];
        if (slot != 0 && (slot >> 32) == (m_pending[k].hash >> 32))
            __builtin_prefetch(&m_entries[(slot & 0xFFFFFFFFULL) - 1]);
    }
    for (int k = 0; k < m_pendingCount; ++k)
        insert(m_pendingBytes.data() + m_pending[k].offset, m_pending[k].size, m_pending[k].hash);
    m_pendingCount = 0;
    m_pendingBytes.clear();
}

void ValueTally::insert(const char *data, quint32 size, quint64 h)
{
    const quint64 tag = h & 0xFFFFFFFF00000000ULL;
    const size_t mask = m_slots.size() - 1;
    for (size_t i = size_t(h) & mask;; i = (i + 1) & mask) {
        const quint64 slot = m_slots[i];
        if (slot == 0) {
            Stored s;
            s.offset = qint64(m_bytes.size());
            s.size = size;
            s.hash = quint32(h);
            s.count = 1;
            m_bytes.insert(m_bytes.end(), data, data + size);
            m_entries.push_back(s);
            m_slots[i] = tag | quint64(m_entries.size());
            return;
        }
        if ((slot & 0xFFFFFFFF00000000ULL) != tag)
            continue;
        Stored &s = m_entries[(slot & 0xFFFFFFFFULL) - 1];
        if (s.hash == quint32(h) && s.size == size && std::memcmp(m_bytes.data() + s.offset, data, size) == 0) {
            ++s.count;
            return;
        }
    }
}

void ValueTally::grow()
{
    rehash(m_slots.empty() ? 1024 : m_slots.size() * 2);
}

void ValueTally::rehash(size_t capacity)
{
    // The old slots hold each entry's tag and number; its low hash bits are in the entry.
    std::vector<quint64> table(capacity, 0);
    const size_t mask = capacity - 1;
    for (const quint64 slot : m_slots) {
        if (slot == 0)
            continue;
        size_t i = m_entries[(slot & 0xFFFFFFFFULL) - 1].hash & mask;
        while (table[i] != 0)
            i = (i + 1) & mask;
        table[i] = slot;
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

long long ValueTally::distinct()
{
    flush();
    return qint64(m_entries.size());
}

QVector<ValueTally::Entry> ValueTally::top(int n, bool mostFrequent)
{
    flush();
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
