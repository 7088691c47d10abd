#pragma once

#include "platform/ado/Recordset.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVector>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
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
    /// Room for the entries of about `rows` distinct values (up to a cap), so that a
    /// column of many distinct values does not move its entries again and again.
    void reserve(long long rows);
    void add(const QString &text);
    /// Adds a field value as `ValueText::display` shows it, mostly without building its text.
    void add(const QVariant &value, const ado::FieldInfo &field);
    long long distinct();
    long long rows() const { return m_rows; }
    /// The `n` most (or least) frequent values, values of equal count in the order they
    /// first came.
    QVector<Entry> top(int n, bool mostFrequent);

private:
    // Each distinct text once, in the order it came: its bytes in one buffer (a byte a
    // character when every character fits in one, else two), and an open-addressing table
    // of entry numbers with the high bits of their hashes. A row costs one look-up and no
    // allocation.
    // A value of up to kInline bytes is kept in its entry (zero-filled), so that finding it
    // again reads no other memory; a longer one in m_bytes, from `offset`.
    static constexpr quint32 kInline = 8;
    struct Stored {
        quint64 bytes = 0;  ///< the value's bytes, or where they start in m_bytes
        qint64 count = 0;
        quint32 size = 0;
        quint32 hash = 0;   ///< the low bits of the value's hash
    };
    static quint64 inlineWord(const char *data, quint32 size)
    {
        quint64 w = 0;
        std::memcpy(&w, data, size);
        return w;
    }
    const char *bytesOf(const Stored &s) const
    {
        return s.size <= kInline ? reinterpret_cast<const char *>(&s.bytes) : m_bytes.data() + s.bytes;
    }
    struct Pending {
        quint64 hash = 0;
        size_t offset = 0; ///< in m_pendingBytes
        quint32 size = 0;
    };
    static constexpr int kBatch = 16;
    void addBytes(const char *data, qsizetype size);
    /// Counts the value whose bytes run from `offset` to the end of m_pendingBytes.
    void queue(size_t offset);
    /// Counts the values of the batch.
    void flush();
    void insert(const char *data, quint32 size, quint64 hash);
    void addText(QStringView text);
    void addDouble(const QVariant &value, const ado::FieldInfo &field);
    /// The first slot a value of hash `h` may take: its high bits, which the slot's tag keeps.
    size_t home(quint64 h) const { return size_t(h >> m_shift); }
    void grow();
    void rehash(size_t capacity);
    QString textOf(const Stored &s) const;

    /// Asks for large pages for a block of some megabytes: the table and the entries are
    /// touched at random, and with small pages nearly every touch of a large column costs a
    /// TLB miss and each first touch a page fault.
    template <class T>
    struct LargePageAllocator {
        using value_type = T;
        LargePageAllocator() = default;
        template <class U>
        LargePageAllocator(const LargePageAllocator<U> &) noexcept {}
        T *allocate(size_t n)
        {
            if (n > size_t(-1) / sizeof(T))
                throw std::bad_array_new_length();
            return static_cast<T *>(allocateLarge(n * sizeof(T)));
        }
        void deallocate(T *p, size_t) noexcept { std::free(p); }
        template <class U>
        bool operator==(const LargePageAllocator<U> &) const noexcept { return true; }
        template <class U>
        bool operator!=(const LargePageAllocator<U> &) const noexcept { return false; }
    };
    static void *allocateLarge(size_t bytes);
    template <class T>
    using LargeVector = std::vector<T, LargePageAllocator<T>>;

    QByteArray m_key;                 ///< the current value's bytes, reused
    LargeVector<char> m_bytes;
    LargeVector<Stored> m_entries;
    LargeVector<quint64> m_slots;     ///< high hash bits << 32 | entry number + 1; 0 free
    int m_shift = 64;                 ///< 64 - log2 of the number of slots
    LargeVector<quint64> m_spareSlots; ///< the room of a former table, reused when the table grows
    Pending m_pending[kBatch];
    int m_pendingCount = 0;
    /// Leaves the room it adds uninitialised: the bytes are written at once.
    template <class T>
    struct UninitAllocator : std::allocator<T> {
        template <class U>
        struct rebind {
            using other = UninitAllocator<U>;
        };
        UninitAllocator() = default;
        template <class U>
        UninitAllocator(const UninitAllocator<U> &) noexcept {}
        template <class U>
        void construct(U *p) noexcept { ::new (static_cast<void *>(p)) U; }
        template <class U, class... Args>
        void construct(U *p, Args &&...args) { ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...); }
    };
    std::vector<char, UninitAllocator<char>> m_pendingBytes;
    long long m_rows = 0;
    // The fraction digits of the type of the field last added.
    QString m_digitsType;
    int m_digits = -1;
    bool m_digitsKnown = false;
    // Texts of floating point values met lately, by their bits (a text of 0 bytes: none).
    struct DoubleText {
        quint64 bits = 0;
        quint8 size = 0;
        char text[30];
    };
    static constexpr size_t kDoubleTexts = 4096;
    std::vector<DoubleText> m_doubleTexts;
};
