#include "tabledata/ValueTally.h"

#include "tabledata/ValueText.h"

#include <algorithm>
#include <cstring>
#include <sys/mman.h>

namespace {

// The first byte tells how the characters are stored, so that a text has one form only.
constexpr char kNarrow = '\1';
constexpr char kWide = '\2';

} // namespace

void *ValueTally::allocateLarge(size_t bytes)
{
    constexpr size_t kLargePage = size_t(2) << 20;
    if (bytes < 2 * kLargePage) {
        void *p = std::malloc(bytes ? bytes : 1);
        if (!p)
            throw std::bad_alloc();
        return p;
    }
    // Aligned to a large page and advised before the first touch, so that the system can
    // back the block with large pages as it is filled.
    const size_t rounded = (bytes + kLargePage - 1) & ~(kLargePage - 1);
    void *p = std::aligned_alloc(kLargePage, rounded);
    if (!p)
        throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    madvise(p, rounded, MADV_HUGEPAGE);
#endif
    return p;
}

void ValueTally::clear()
{
    // The buffers keep their room for the next column: a scan of many columns then takes
    // its memory from the system once, not again for every column.
    m_bytes.clear();
    m_entries.clear();
    m_spareSlots.swap(m_slots);
    m_slots.clear();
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
    if (value.typeId() == QMetaType::Double) {
        addDouble(value, field);
        return;
    }
    if (!m_digitsKnown || field.sqlTypeName != m_digitsType) {
        m_digitsType = field.sqlTypeName;
        m_digits = ValueText::fractionDigits(m_digitsType);
        m_digitsKnown = true;
    }
    // The text is written where the batch keeps it.
    const size_t at = m_pendingBytes.size();
    m_pendingBytes.resize(at + 1 + size_t(ValueText::kAsciiMax));
    char *dst = m_pendingBytes.data() + at;
    const qsizetype n = ValueText::writeAscii(dst + 1, value, field, m_digits);
    if (n >= 0) {
        *dst = kNarrow;
        m_pendingBytes.resize(at + 1 + size_t(n));
        queue(at);
        return;
    }
    m_pendingBytes.resize(at);
    m_key.resize(0);
    m_key.append(kNarrow);
    if (ValueText::appendAscii(&m_key, value, field)) {
        addBytes(m_key.constData(), m_key.size());
        return;
    }
    addText(ValueText::text(value, field));
}

void ValueTally::addDouble(const QVariant &value, const ado::FieldInfo &field)
{
    // A column of floating point numbers mostly repeats a few values: the text of each is
    // kept by its bits, so that it is worked out once.
    const double d = *static_cast<const double *>(value.constData());
    quint64 bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    if (m_doubleTexts.empty())
        m_doubleTexts.resize(kDoubleTexts);
    // Two places a value may take, the one used last first.
    DoubleText *pair = &m_doubleTexts[(size_t((bits * 0x9E3779B97F4A7C15ULL) >> 40) % (kDoubleTexts / 2)) * 2];
    if (pair[1].size != 0 && pair[1].bits == bits)
        std::swap(pair[0], pair[1]);
    DoubleText &known = pair[0];
    if (known.size == 0 || known.bits != bits) {
        const QString text = ValueText::text(value, field);
        if (text.size() >= qsizetype(sizeof known.text)) {
            addText(text);
            return;
        }
        DoubleText made;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.at(i).unicode() >= 0x80) {
                addText(text);
                return;
            }
            made.text[i] = char(text.at(i).unicode());
        }
        made.bits = bits;
        made.size = quint8(text.size());
        pair[1] = pair[0];
        pair[0] = made;
    }
    const size_t at = m_pendingBytes.size();
    m_pendingBytes.resize(at + 1 + known.size);
    char *dst = m_pendingBytes.data() + at;
    *dst = kNarrow;
    std::memcpy(dst + 1, known.text, known.size);
    queue(at);
}

void ValueTally::addText(QStringView text)
{
    const char16_t *p = text.utf16();
    const qsizetype n = text.size();
    const size_t at = m_pendingBytes.size();
    // Copied a byte a character, while every character fits in one.
    m_pendingBytes.resize(at + 1 + size_t(n) * sizeof(char16_t));
    char *dst = m_pendingBytes.data() + at;
    *dst++ = kNarrow;
    char16_t high = 0;
    for (qsizetype i = 0; i < n; ++i) {
        high |= p[i];
        dst[i] = char(p[i]);
    }
    if (high < 0x100) {
        m_pendingBytes.resize(at + 1 + size_t(n));
    } else {
        dst[-1] = kWide;
        std::memcpy(dst, p, size_t(n) * sizeof(char16_t));
    }
    queue(at);
}

namespace {

/// A hash of the bytes whose every bit depends on every input bit: the low bits pick the
/// slot, the high bits are kept in the slot to tell most other values apart without
/// reading their entries. The bytes are taken eight at a time (the values are short).
quint64 mixedHash(const char *data, qsizetype size)
{
    quint64 h = quint64(size) * 0x9E3779B97F4A7C15ULL;
    while (size >= 8) {
        quint64 w;
        std::memcpy(&w, data, 8);
        h = (h ^ w) * 0xff51afd7ed558ccdULL;
        h ^= h >> 32;
        data += 8;
        size -= 8;
    }
    if (size > 0) {
        quint64 w = 0;
        std::memcpy(&w, data, size_t(size));
        h = (h ^ w) * 0xff51afd7ed558ccdULL;
        h ^= h >> 32;
    }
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
    const size_t at = m_pendingBytes.size();
    m_pendingBytes.insert(m_pendingBytes.end(), data, data + size);
    queue(at);
}

void ValueTally::queue(size_t offset)
{
    // The values wait in a small batch: the table slots of the whole batch are fetched
    // from memory together, rather than one cache miss after the other.
    ++m_rows;
    if ((m_entries.size() + size_t(m_pendingCount) + 1) * 2 > m_slots.size())
        grow();
    Pending &p = m_pending[m_pendingCount++];
    p.offset = offset;
    p.size = quint32(m_pendingBytes.size() - offset);
    p.hash = mixedHash(m_pendingBytes.data() + offset, qsizetype(p.size));
    __builtin_prefetch(&m_slots[home(p.hash)]);
    if (m_pendingCount == kBatch)
        flush();
}

void ValueTally::flush()
{
    for (int k = 0; k < m_pendingCount; ++k) {
        const quint64 slot = m_slots[home(m_pending[k].hash)];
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
    for (size_t i = home(h);; i = (i + 1) & mask) {
        const quint64 slot = m_slots[i];
        if (slot == 0) {
            Stored s;
            s.size = size;
            s.hash = quint32(h);
            s.count = 1;
            if (size <= kInline) {
                s.bytes = inlineWord(data, size);
            } else {
                s.bytes = m_bytes.size();
                m_bytes.insert(m_bytes.end(), data, data + size);
            }
            m_entries.push_back(s);
            m_slots[i] = tag | quint64(m_entries.size());
            return;
        }
        if ((slot & 0xFFFFFFFF00000000ULL) != tag)
            continue;
        Stored &s = m_entries[(slot & 0xFFFFFFFFULL) - 1];
        if (s.hash != quint32(h) || s.size != size)
            continue;
        if (size <= kInline ? s.bytes == inlineWord(data, size) : std::memcmp(m_bytes.data() + s.bytes, data, size) == 0) {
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
    // A slot's tag holds the high hash bits that choose its place, so that the entries are
    // not read; and the slots come in the order of their places, so that the new table is
    // written nearly in order too.
    LargeVector<quint64> &table = m_spareSlots;
    table.assign(capacity, 0);
    const size_t mask = capacity - 1;
    m_shift = 64 - __builtin_ctzll(quint64(capacity));
    for (const quint64 slot : m_slots) {
        if (slot == 0)
            continue;
        size_t i = home(slot);
        while (table[i] != 0)
            i = (i + 1) & mask;
        table[i] = slot;
    }
    m_slots.swap(table);
}

QString ValueTally::textOf(const Stored &s) const
{
    const char *p = bytesOf(s);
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
