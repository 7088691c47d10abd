#include "tabledata/DataCompareEngine.h"

#include "catalog/DataAccess.h"
#include "catalog/IgnoredColumns.h"
#include "catalog/TableStructure.h"
#include "core/CancelFlags.h"
#include "core/Settings.h"
#include "core/SqlText.h"
#include "core/TempFolder.h"
#include "platform/localserver/LocalServer.h"
#include "tabledata/ValueText.h"

#include <QTimeZone>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryFile>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <limits>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <xxhash.h>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace {

const QString kNoField = QStringLiteral("No Field");
constexpr qint64 kTickMs = 100;
constexpr int kReadBlock = 500;

/// 128 bits of a row's key or compared fields.
struct Digest {
    quint64 a = 0, b = 0;
    bool operator==(const Digest &o) const { return a == o.a && b == o.b; }
};
struct DigestHash {
    static quint64 mix(quint64 x)
    {
        x ^= x >> 33;
        x *= 0xFF51AFD7ED558CCDull;
        x ^= x >> 33;
        x *= 0xC4CEB9FE1A85EC53ull;
        x ^= x >> 33;
        return x;
    }
    // Short keys stand as their own bytes: every bit of both halves must reach the low
    // bits that pick a slot.
    size_t operator()(const Digest &d) const noexcept { return size_t(mix(d.a ^ mix(d.b))); }
};

/// Key of the run's 128-bit hash: random for each run, so that rows cannot be made to
/// collide on purpose.
class DigestSecret
{
public:
    DigestSecret() { QRandomGenerator::system()->fillRange(m_words, std::size(m_words)); }
    const void *data() const { return m_words; }
    size_t size() const { return sizeof m_words; }
    quint64 salt() const { return (quint64(m_words[0]) << 32) | m_words[1]; }

private:
    quint32 m_words[48];
};
static_assert(sizeof(quint32) * 48 >= XXH3_SECRET_SIZE_MIN, "the hash's key is too short");

/// 128 bits of a byte string: short strings stand as themselves (no two texts of up to
/// 15 bytes share a digest), longer ones through the run's keyed hash.
Digest digestOf(QByteArrayView bytes, const DigestSecret &secret)
{
    Digest d;
    if (bytes.size() <= 15) {
        char buf[16] = {};
        std::memcpy(buf, bytes.data(), size_t(bytes.size()));
        buf[15] = char(0x80 | bytes.size());
        std::memcpy(&d.a, buf, 8);
        std::memcpy(&d.b, buf + 8, 8);
        return d;
    }
    const XXH128_hash_t h = XXH3_128bits_withSecret(bytes.data(), size_t(bytes.size()), secret.data(), secret.size());
    d.a = h.low64;
    d.b = h.high64 & ~(quint64(0x80) << 56);   // never the mark of a short string
    return d;
}

/// Zeroed memory for a large table. On Linux a table of some megabytes is mapped from the
/// system on a 2 MB boundary and asked to be backed by large pages: all of it then costs a
/// handful of page faults and TLB misses, where memory from malloc starts and ends mid-page
/// and takes a fault for every 4 KB of those ends. Others come from calloc.
class LargeBlock
{
public:
    LargeBlock() = default;
    explicit LargeBlock(size_t bytes)
    {
        if (bytes == 0)
            return;
#ifdef Q_OS_LINUX
        constexpr size_t kLarge = size_t(2) << 20;
        if (bytes >= 2 * kLarge) {
            const size_t size = (bytes + kLarge - 1) & ~(kLarge - 1);
            void *p = mmap(nullptr, size + kLarge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED)
                throw std::bad_alloc();
            // Only the aligned part is kept: what lies before and after it goes back.
            const uintptr_t start = uintptr_t(p), from = (start + kLarge - 1) & ~uintptr_t(kLarge - 1);
            if (from > start)
                munmap(p, from - start);
            if (start + size + kLarge > from + size)
                munmap(reinterpret_cast<void *>(from + size), start + size + kLarge - from - size);
            m_p = reinterpret_cast<void *>(from);
            m_mapped = size;
#ifdef MADV_HUGEPAGE
            madvise(m_p, size, MADV_HUGEPAGE);
#endif
            return;
        }
#endif
        m_p = std::calloc(1, bytes);
        if (!m_p)
            throw std::bad_alloc();
    }
    ~LargeBlock() { release(); }
    LargeBlock(const LargeBlock &) = delete;
    LargeBlock &operator=(const LargeBlock &) = delete;
    LargeBlock(LargeBlock &&o) noexcept : m_p(std::exchange(o.m_p, nullptr)), m_mapped(std::exchange(o.m_mapped, 0)) {}
    LargeBlock &operator=(LargeBlock &&o) noexcept
    {
        std::swap(m_p, o.m_p);
        std::swap(m_mapped, o.m_mapped);
        return *this;
    }
    void *data() const { return m_p; }

private:
    void release()
    {
#ifdef Q_OS_LINUX
        if (m_mapped) {
            munmap(m_p, m_mapped);
            m_p = nullptr;
            return;
        }
#endif
        std::free(m_p);
        m_p = nullptr;
    }

    void *m_p = nullptr;
    size_t m_mapped = 0;   ///< bytes mapped from the system, 0 when from calloc
};

/// Where a row's key as read lies and which row of its key follows it are kept beside it only
/// once some row needs them (see `KeyTable`): most tables have neither.
struct TargetRow {
    Digest fields;            ///< digest of its compared fields
    quint64 shown;            ///< digest of its values as read (see `EncodedRow::shown`)
};
/// A row whose key's digest holds the key's bytes keeps no key of its own.
constexpr quint32 kNoKeyBytes = 0xFFFFFFFF;

/// The Target rows in the order read, in one block of memory that grows by doubling.
class TargetRows
{
public:
    explicit TargetRows(size_t expected) { grow(qMax<size_t>(expected, 1024)); }
    /// Empties the rows, keeping their memory, with room for `expected`.
    void reset(size_t expected)
    {
        m_size = 0;
        if (expected > m_capacity)
            grow(expected);
    }
    TargetRows(const TargetRows &) = delete;
    TargetRows &operator=(const TargetRows &) = delete;

    void push_back(const TargetRow &row)
    {
        if (m_size == m_capacity)
            grow(m_capacity * 2);
        m_rows[m_size++] = row;
    }
    TargetRow &operator[](size_t i) { return m_rows[i]; }
    size_t size() const { return m_size; }
    size_t indexOf(const TargetRow &row) const { return size_t(&row - m_rows); }

private:
    void grow(size_t capacity)
    {
        LargeBlock bigger(capacity * sizeof(TargetRow));
        if (m_size)
            std::memcpy(bigger.data(), static_cast<const void *>(m_rows), m_size * sizeof(TargetRow));
        m_block = std::move(bigger);
        m_rows = static_cast<TargetRow *>(m_block.data());
        m_capacity = capacity;
    }

    LargeBlock m_block;
    TargetRow *m_rows = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

/// Target rows by key digest: per key the last remaining row of its queue (the rows of a
/// key form a ring, see `KeyTable`). Open addressing over one array, so that a look-up costs
/// one probe sequence and no node is allocated per key. Rows are stored as their number + 1:
/// a slot of zeros is free, and a key whose rows are all taken keeps its slot with tail -1.
/// The array is sized to the rows expected, at most about two thirds full, not to a power of
/// two: the memory of a large table (zeroed by the system page by page) is what it costs, so
/// a slot takes 20 bytes.
class KeyQueues
{
public:
    struct Slot {
        quint32 words[4];     ///< the key's digest
        qint32 tail;
        Digest key() const
        {
            Digest d;
            std::memcpy(&d, words, sizeof d);
            return d;
        }
        bool holds(const Digest &key) const { return std::memcmp(words, &key, sizeof key) == 0; }
    };
    static_assert(sizeof(Slot) == 20, "a slot takes 20 bytes");
    /// Rows one table holds at most (row numbers + 1 in 32 bits).
    static constexpr qint64 kMaxRows = 0x7FFFFFFE;

    explicit KeyQueues(size_t expected) { rehash(capacityFor(expected)); }
    /// Empties the table, keeping its memory where it is large enough for `expected` keys:
    /// memory the system has handed out once costs less to clear than fresh memory to touch.
    void reset(size_t expected)
    {
        const size_t want = capacityFor(expected);
        if (want > m_capacity) {
            m_block = LargeBlock();
            m_slots = nullptr;
            m_capacity = 0;
            rehash(want);
        } else {
            std::memset(static_cast<void *>(m_slots), 0, m_capacity * sizeof(Slot));
        }
        m_used = 0;
    }

    /// Starts fetching the slot of `key`, so that the look-up that follows finds it cached.
    void prefetch(const Digest &key) const { __builtin_prefetch(m_slots + home(key, m_capacity), 1); }
    /// The slot of `key`, added (no rows, tail -1) when missing.
    Slot &insert(const Digest &key)
    {
        if ((m_used + 1) * 3 > m_capacity * 2)
            rehash(m_capacity * 2);
        Slot &s = probe(m_slots, m_capacity, key);
        if (s.tail == 0) {
            std::memcpy(s.words, &key, sizeof key);
            s.tail = -1;
            ++m_used;
        }
        return s;
    }
    /// Calls `fn` for every key's slot.
    template <class Fn>
    void forEach(Fn fn) const
    {
        for (size_t i = 0; i < m_capacity; ++i)
            if (m_slots[i].tail != 0)
                fn(m_slots[i]);
    }
    /// The slot of `key`, nullptr when the key never came.
    Slot *find(const Digest &key)
    {
        Slot &s = probe(m_slots, m_capacity, key);
        return s.tail == 0 ? nullptr : &s;
    }

private:
    static size_t capacityFor(size_t n) { return qMax<size_t>(1024, n + n / 2 + 1); }
    /// The first slot `key` may take: its hash scaled to the table.
    static size_t home(const Digest &key, size_t capacity)
    {
        return size_t((unsigned __int128)(DigestHash()(key)) * capacity >> 64);
    }
    static Slot &probe(Slot *table, size_t capacity, const Digest &key)
    {
        for (size_t i = home(key, capacity);; i = i + 1 == capacity ? 0 : i + 1) {
            Slot &s = table[i];
            if (s.tail == 0 || s.holds(key))
                return s;
        }
    }
    void rehash(size_t capacity)
    {
        // Zeroed pages straight from the system: a large table costs nothing until used.
        LargeBlock bigger(capacity * sizeof(Slot));
        Slot *table = static_cast<Slot *>(bigger.data());
        for (size_t i = 0; i < m_capacity; ++i)
            if (m_slots[i].tail != 0)
                probe(table, capacity, m_slots[i].key()) = m_slots[i];
        m_block = std::move(bigger);
        m_slots = table;
        m_capacity = capacity;
    }

    LargeBlock m_block;
    Slot *m_slots = nullptr;
    size_t m_capacity = 0;
    size_t m_used = 0;
};

/// A run of bytes that grows, for the entries of a digest's input and the values kept: an
/// append of a few bytes is a few stores, and the room stays when the run is emptied.
class Bytes
{
public:
    Bytes() = default;
    ~Bytes() { std::free(m_p); }
    Bytes(const Bytes &) = delete;
    Bytes &operator=(const Bytes &) = delete;
    Bytes(Bytes &&o) noexcept : m_p(std::exchange(o.m_p, nullptr)), m_n(std::exchange(o.m_n, 0)), m_cap(std::exchange(o.m_cap, 0)) {}
    Bytes &operator=(Bytes &&o) noexcept
    {
        std::swap(m_p, o.m_p);
        std::swap(m_n, o.m_n);
        std::swap(m_cap, o.m_cap);
        return *this;
    }

    size_t size() const { return m_n; }
    bool empty() const { return m_n == 0; }
    const char *data() const { return m_p; }
    char *data() { return m_p; }
    /// Room for `n` more bytes at the end, which the caller writes, every one of them.
    Q_ALWAYS_INLINE char *grow(size_t n)
    {
        if (m_cap - m_n < n)
            expand(m_n + n);
        char *at = m_p + m_n;
        m_n += n;
        return at;
    }
    /// Cuts the run to its first `n` bytes (never longer).
    void truncate(size_t n) { m_n = qMin(n, m_n); }
    void reserve(size_t n)
    {
        if (n > m_cap)
            expand(n);
    }
    Q_ALWAYS_INLINE void push_back(char c) { *grow(1) = c; }
    Q_ALWAYS_INLINE void append(const char *p, size_t n)
    {
        if (n)
            std::memcpy(grow(n), p, n);
    }

private:
    Q_NEVER_INLINE void expand(size_t want)
    {
        const size_t cap = qMax(want, qMax<size_t>(64, m_cap * 2));
        char *bigger = static_cast<char *>(std::realloc(m_p, cap));
        if (!bigger)
            throw std::bad_alloc();
        m_p = bigger;
        m_cap = cap;
    }

    char *m_p = nullptr;
    size_t m_n = 0;
    size_t m_cap = 0;
};

/// One row as the comparing thread needs it: the digests of its key and compared fields,
/// and where its texts lie in its block's `texts` (none: an empty range).
struct EncodedRow {
    Digest key;
    Digest fields;
    qsizetype textsAt = 0;
    qsizetype textsEnd = 0;
    qsizetype keyAt = 0;      ///< where its key as read lies in its block's `keys` (none: empty)
    qsizetype keyEnd = 0;
    /// Digest of its values as read, of the rows the grid may take: of two rows compared
    /// alike (" a" and "a"), the one read again must be the one compared. Each value enters
    /// as its entry as read where that is not the same bytes as its compared entry, else as
    /// kSameEntry: with the digest of the compared entries it tells the values as read apart.
    quint64 shown = 0;
    bool usable = false;      ///< the key may pair
};

/// Rows on their way from the reading thread, through one of the encoding threads, to the
/// comparing thread.
struct KeyBlock {
    bool target = false;
    int rows = 0;
    std::vector<QVector<QVariant>> raw;   ///< the rows as read (exchanged with the record set's)
    localserver::StoredRows stored;   ///< or the rows as stored, made into values by the encoding thread
    bool fromStored = false;
    std::vector<EncodedRow> encoded;
    Bytes texts;
    Bytes keys;
};

/// A ring of blocks: the reading thread fills them in order, encoding threads encode them
/// in any order, the comparing thread takes them back in the order read. Only the ring's
/// blocks exist, so memory stays flat whatever the table's size.
class BlockRing
{
public:
    explicit BlockRing(int blocks) : m_blocks(size_t(blocks)), m_state(size_t(blocks), Free) {}

    /// The next block to fill, once the ring has room; nullptr once stopped.
    KeyBlock *startFill()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_room.wait(lock, [this] { return m_filled < m_consumed + qint64(m_blocks.size()) || m_stopped; });
        return m_stopped ? nullptr : &m_blocks[slot(m_filled)];
    }
    /// The block of `startFill` holds its rows.
    void filled()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state[slot(m_filled)] = Raw;
        ++m_filled;
        m_raw.notify_one();
    }
    /// A filled block to encode and its sequence number; nullptr at the end or once stopped.
    KeyBlock *takeRaw(qint64 *seq)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_raw.wait(lock, [this] { return m_claimed < m_filled || m_closed || m_stopped; });
        if (m_stopped || m_claimed == m_filled)
            return nullptr;
        *seq = m_claimed++;
        return &m_blocks[slot(*seq)];
    }
    void encoded(qint64 seq)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state[slot(seq)] = Encoded;
        if (seq == m_consumed)
            m_ready.notify_one();
    }
    /// The next block in the order read, once encoded; nullptr at the end or once stopped.
    KeyBlock *nextEncoded()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_ready.wait(lock, [this] {
            return m_stopped || (m_consumed < m_filled && m_state[slot(m_consumed)] == Encoded)
                   || (m_closed && m_consumed == m_filled);
        });
        if (m_stopped || m_consumed == m_filled)
            return nullptr;
        return &m_blocks[slot(m_consumed)];
    }
    /// The block of `nextEncoded` may be filled again.
    void consumed()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state[slot(m_consumed)] = Free;
        ++m_consumed;
        m_room.notify_one();
    }
    /// No more blocks will be filled.
    void close()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
        m_raw.notify_all();
        m_ready.notify_all();
    }
    void stop()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
        m_room.notify_all();
        m_raw.notify_all();
        m_ready.notify_all();
    }

private:
    enum State { Free, Raw, Encoded };
    size_t slot(qint64 seq) const { return size_t(seq % qint64(m_blocks.size())); }

    std::mutex m_mutex;
    std::condition_variable m_room, m_raw, m_ready;
    std::vector<KeyBlock> m_blocks;
    std::vector<State> m_state;
    qint64 m_filled = 0;     // blocks filled so far (the next to fill)
    qint64 m_claimed = 0;    // blocks taken by an encoding thread
    qint64 m_consumed = 0;   // blocks the comparing thread is done with
    bool m_closed = false;
    bool m_stopped = false;
};

/// Why a temporary file for the comparison could not be created, naming the folder tried.
QString tempFileRefusal()
{
    QStringList tried;
    const QString folder = WritableTempFolder(&tried);
    return QStringLiteral("A temporary file for the comparison could not be created in %1.")
        .arg(folder.isEmpty() ? tried.join(QStringLiteral(" or ")) : folder);
}

/// Bytes the comparison's temporary files hold now, and at most since the count was reset.
std::atomic<qint64> g_tempHeld{0};
std::atomic<qint64> g_tempPeak{0};

void countTempBytes(qint64 n)
{
    const qint64 now = g_tempHeld.fetch_add(n) + n;
    qint64 peak = g_tempPeak.load();
    while (now > peak && !g_tempPeak.compare_exchange_weak(peak, now)) {
    }
}

/// Appends to a temporary file through a buffer; the file goes with the object.
class TempStream
{
public:
    TempStream() = default;
    TempStream(const TempStream &) = delete;
    TempStream &operator=(const TempStream &) = delete;
    ~TempStream() { countTempBytes(-m_written); }
    bool open()
    {
        const QString folder = WritableTempFolder();
        if (folder.isEmpty())
            return false;
        m_file.setFileTemplate(folder + QStringLiteral("/qvn_keycmp_XXXXXX"));
        return m_file.open();
    }
    bool append(const char *p, qsizetype n)
    {
        m_buf.append(p, size_t(n));
        return qsizetype(m_buf.size()) < kFlushAt || flush();
    }
    bool flush()
    {
        if (m_buf.empty())
            return true;
        const qint64 n = qint64(m_buf.size());
        const bool ok = m_file.write(m_buf.data(), n) == n;
        m_written += n;
        countTempBytes(n);
        m_buf.clear();
        return ok;
    }
    qint64 size() const { return m_written + qint64(m_buf.size()); }
    QFile &file() { return m_file; }
    void remove()
    {
        m_file.remove();
        m_buf = std::string();
        countTempBytes(-m_written);
        m_written = 0;
    }

private:
    static constexpr qsizetype kFlushAt = 256 * 1024;
    QTemporaryFile m_file;
    std::string m_buf;
    qint64 m_written = 0;
};

/// A row's digests as one part of a side is kept on disk; its key as read follows (a
/// length, then the bytes: none where the key's digest holds them).
struct KeyRecord {
    Digest key;
    Digest fields;
    qint64 row;               ///< its number in its table, from 0, with kNoPair where its key never pairs
    quint64 shown;            ///< digest of its values as read
};
constexpr qint64 kNoPair = qint64(1) << 62;

/// Writes a length as 7-bit groups, low first, at `p` (room for 10 bytes); the bytes written.
inline int putLength(char *p, qsizetype n)
{
    int k = 0;
    do {
        const char c = char(n & 0x7F);
        n >>= 7;
        p[k++] = n ? char(c | 0x80) : c;
    } while (n);
    return k;
}

/// Appends a length as 7-bit groups, low first.
template <class Out>
void appendLength(Out *out, qsizetype n)
{
    char buf[10];
    out->append(buf, size_t(putLength(buf, n)));
}

/// Upper-cases the letters a to z of `n` ASCII bytes (none of them above 0x7F) in place,
/// eight at a time; whether any was lower-case.
bool upperAscii(char *p, size_t n)
{
    constexpr quint64 kOnes = 0x0101010101010101ull;
    quint64 changed = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 w;
        std::memcpy(&w, p + i, 8);
        // Per byte: the top bit of (c + 0x80 - 'a') is set from 'a' on, that of
        // (c + 0x7F - 'z') past 'z'; no byte carries into the next as none is above 0x7F.
        const quint64 from = w + kOnes * (0x80 - 'a');
        const quint64 past = w + kOnes * (0x7F - 'z');
        const quint64 lower = from & ~past & (kOnes * 0x80);
        w ^= lower >> 2;   // 0x80 >> 2 is the 0x20 that tells a lower-case letter
        std::memcpy(p + i, &w, 8);
        changed |= lower;
    }
    for (; i < n; ++i)
        if (p[i] >= 'a' && p[i] <= 'z') {
            p[i] = char(p[i] - 32);
            changed = 1;
        }
    return changed != 0;
}

/// One side's rows split by key into parts, one file each: every row of a key lands in the
/// same part, in the order added.
class KeyParts
{
public:
    bool open(int parts, quint64 salt)
    {
        m_salt = salt;
        for (int i = 0; i < parts; ++i) {
            m_files.push_back(std::make_unique<TempStream>());
            m_records.push_back(0);
            if (!m_files.back()->open())
                return false;
        }
        return true;
    }
    int partOf(const Digest &key) const
    {
        return int(DigestHash::mix(DigestHash()(key) ^ m_salt) % quint64(m_files.size()));
    }
    bool add(int part, const KeyRecord &record, QByteArrayView key)
    {
        m_head.assign(reinterpret_cast<const char *>(&record), sizeof record);
        appendLength(&m_head, key.size());
        TempStream &f = *m_files[size_t(part)];
        ++m_records[size_t(part)];
        return f.append(m_head.data(), qsizetype(m_head.size())) && (key.isEmpty() || f.append(key.data(), key.size()));
    }
    bool finish()
    {
        for (auto &f : m_files)
            if (!f->flush() || !f->file().flush())
                return false;
        return true;
    }
    qint64 records(int part) const { return m_records[size_t(part)]; }
    /// Calls `fn` with each record of the part and its key in the order added while it
    /// answers true; false when the file could not be read back or `fn` stopped.
    template <class Fn>
    bool forEach(int part, Fn fn)
    {
        TempStream &stream = *m_files[size_t(part)];
        QFile &f = stream.file();
        if (!f.seek(0))
            return false;
        std::vector<char> buf(size_t(1) << 18);
        size_t have = 0, at = 0;
        qint64 left = stream.size();
        // At least `n` bytes from `at` in the buffer, reading more (and growing it for a
        // long key) as needed.
        auto fill = [&](size_t n) {
            if (have - at >= n)
                return true;
            std::memmove(buf.data(), buf.data() + at, have - at);
            have -= at;
            at = 0;
            if (buf.size() < n)
                buf.resize(n);
            const qint64 want = qMin<qint64>(left, qint64(buf.size() - have));
            if (want > 0) {
                if (f.read(buf.data() + have, want) != want)
                    return false;
                have += size_t(want);
                left -= want;
            }
            return have - at >= n;
        };
        for (qint64 k = records(part); k > 0; --k) {
            if (!fill(sizeof(KeyRecord) + 10))
                if (!fill(sizeof(KeyRecord) + 1))
                    return false;
            KeyRecord rec;
            std::memcpy(&rec, buf.data() + at, sizeof rec);
            at += sizeof rec;
            qint64 n = 0;
            for (int shift = 0;; shift += 7) {
                if (at >= have || shift > 56)
                    return false;
                const uchar c = uchar(buf[at++]);
                n |= qint64(c & 0x7F) << shift;
                if (!(c & 0x80))
                    break;
            }
            if (!fill(size_t(n)))
                return false;
            const QByteArrayView key(buf.data() + at, n);
            at += size_t(n);
            if (!fn(rec, key))
                return false;
        }
        return true;
    }
    void drop(int part) { m_files[size_t(part)]->remove(); }

private:
    std::vector<std::unique_ptr<TempStream>> m_files;
    std::vector<qint64> m_records;
    std::string m_head;
    quint64 m_salt = 0;
};

/// Target rows by key, each key's rows queued in the order added, with their keys as read.
/// The rows of a key form a ring in the order added: the key's slot names the last, and each
/// row the one after it, the last the first. A key of one row needs no link, so the links are
/// kept only once a key comes twice, and where a key as read lies only once a row has one.
class KeyTable
{
public:
    explicit KeyTable(size_t expected) : m_rows(expected), m_byKey(expected), m_expected(expected) {}
    /// Empties the table for about `expected` rows, keeping its memory.
    void reset(size_t expected)
    {
        m_rows.reset(expected);
        m_byKey.reset(expected);
        m_keys.clear();
        m_numbers.clear();
        m_next.clear();
        m_keyAt.clear();
        m_first = 0;
        m_expected = expected;
    }
    void prefetch(const Digest &key) const { m_byKey.prefetch(key); }
    /// Starts fetching the row `take` would give for `key`, whose slot is cached by now.
    void prefetchTake(const Digest &key)
    {
        const KeyQueues::Slot *q = m_byKey.find(key);
        if (q && q->tail > 0)
            __builtin_prefetch(m_next.empty() ? static_cast<const void *>(&m_rows[size_t(q->tail - 1)])
                                              : static_cast<const void *>(&m_next[size_t(q->tail - 1)]));
    }
    void add(const Digest &key, const Digest &fields, quint64 shown, qint64 row, QByteArrayView keyBytes)
    {
        const qint64 k = qint64(m_rows.size());
        if (k >= KeyQueues::kMaxRows || qint64(m_keys.size()) + keyBytes.size() + 8 >= qint64(kNoKeyBytes))
            throw std::bad_alloc();
        if (!keyBytes.isEmpty()) {
            if (m_keyAt.empty())
                startColumn(&m_keyAt, k, [](qint64) { return kNoKeyBytes; });
            m_keyAt.push_back(quint32(m_keys.size()));
            std::string length;
            appendLength(&length, keyBytes.size());
            m_keys += length;
            m_keys.append(keyBytes.data(), size_t(keyBytes.size()));
        } else if (!m_keyAt.empty()) {
            m_keyAt.push_back(kNoKeyBytes);
        }
        // Row numbers that follow one another from the first take no room; the others do.
        if (k == 0)
            m_first = row;
        else if (m_numbers.empty() && row != m_first + k)
            startColumn(&m_numbers, k, [this](qint64 i) { return m_first + i; });
        if (!m_numbers.empty())
            m_numbers.push_back(row);
        m_rows.push_back({fields, shown});
        KeyQueues::Slot &q = m_byKey.insert(key);
        if (q.tail < 0) {
            // The key's only row: a ring of itself.
            if (!m_next.empty())
                m_next.push_back(qint32(k));
        } else {
            if (m_next.empty())
                startColumn(&m_next, k, [](qint64 i) { return qint32(i); });
            // After the last row and before the first.
            const size_t last = size_t(q.tail - 1);
            m_next.push_back(m_next[last]);
            m_next[last] = qint32(k);
        }
        q.tail = qint32(k + 1);
    }
    /// Calls `fn` with the key and each remaining row, every key's rows in their order.
    template <class Fn>
    void forEach(Fn fn)
    {
        m_byKey.forEach([&](const KeyQueues::Slot &q) {
            if (q.tail <= 0)
                return;
            const Digest key = q.key();
            const qint64 last = q.tail - 1;
            for (qint64 k = nextOf(last);; k = nextOf(k)) {
                fn(key, m_rows[size_t(k)]);
                if (k == last)
                    break;
            }
        });
    }
    /// The first remaining row of `key`, taken from its queue; nullptr when none remains.
    const TargetRow *take(const Digest &key)
    {
        KeyQueues::Slot *q = m_byKey.find(key);
        if (!q || q->tail <= 0)
            return nullptr;
        const qint64 last = q->tail - 1;
        const qint64 first = nextOf(last);
        if (first == last)
            q->tail = -1;
        else
            m_next[size_t(last)] = m_next[size_t(first)];
        return &m_rows[size_t(first)];
    }
    /// The key of a row as read; empty where its digest holds it.
    QByteArrayView keyOf(const TargetRow &row) const
    {
        const size_t k = m_rows.indexOf(row);
        if (m_keyAt.empty() || m_keyAt[k] == kNoKeyBytes)
            return {};
        const char *p = m_keys.data() + m_keyAt[k];
        qsizetype n = 0;
        int shift = 0;
        for (;;) {
            const uchar c = uchar(*p++);
            n |= qsizetype(c & 0x7F) << shift;
            shift += 7;
            if (!(c & 0x80))
                break;
        }
        return QByteArrayView(p, n);
    }
    qint64 keyBytes() const { return qint64(m_keys.size()); }
    /// The number of a row of the table in the Target, from 0.
    qint64 rowOf(const TargetRow &row) const
    {
        const size_t k = m_rows.indexOf(row);
        return m_numbers.empty() ? m_first + qint64(k) : m_numbers[k];
    }

private:
    qint64 nextOf(qint64 k) const { return m_next.empty() ? k : m_next[size_t(k)]; }
    /// Starts keeping a value per row in `column`, with room for the rows expected, giving
    /// the `k` rows so far the value `of` gives for their number.
    template <class T, class Of>
    void startColumn(std::vector<T> *column, qint64 k, Of of)
    {
        column->reserve(qMax(m_expected, size_t(k) + 1));
        for (qint64 i = 0; i < k; ++i)
            column->push_back(of(i));
    }

    TargetRows m_rows;
    qint64 m_first = 0;             ///< the number of the first row
    std::vector<qint64> m_numbers;  ///< each row's number, once they do not follow one another
    KeyQueues m_byKey;
    std::vector<qint32> m_next;     ///< each row's next of its key, once a key came twice
    std::vector<quint32> m_keyAt;   ///< where each row's key lies in m_keys (kNoKeyBytes none), once one has
    std::string m_keys;
    size_t m_expected = 0;
};

/// Bytes a Target row costs in the key table at most (its row, and its share of a key
/// table kept at most two thirds full, while it doubles).
constexpr qint64 kKeyRowBytes = 160;
constexpr int kMaxKeyParts = 64;

/// Parts the Target's key table is split into so that each fits the budget.
int keyPartsFor(qint64 targetRows, qint64 budget)
{
    const qint64 bytes = qMax<qint64>(0, targetRows) * kKeyRowBytes;
    if (bytes <= budget)
        return 1;
    return int(qMin<qint64>(kMaxKeyParts, (bytes + qMax<qint64>(budget, 1) - 1) / qMax<qint64>(budget, 1)));
}

/// Appends a text as one entry of a digest's input: a tag, the length and the characters,
/// a byte each when all of them fit in one, else two. One text gives one byte string and
/// two texts never give the same one.
void appendText(Bytes *out, QStringView text)
{
    const char16_t *p = text.utf16();
    const qsizetype n = text.size();
    bool narrow = true;
    for (qsizetype i = 0; i < n && narrow; ++i)
        narrow = p[i] < 0x100;
    out->push_back(narrow ? '\1' : '\2');
    appendLength(out, n);
    if (narrow) {
        char *dst = out->grow(size_t(n));
        for (qsizetype i = 0; i < n; ++i)
            dst[i] = char(p[i]);
    } else {
        out->append(reinterpret_cast<const char *>(p), size_t(n) * sizeof(char16_t));
    }
}

/// Appends a whole number's text as one entry.
void appendWholeText(Bytes *out, qint64 n)
{
    char buf[24];
    char *end = buf + sizeof buf;
    char *q = ValueText::putWhole(end, n);
    const char digits = char(end - q);   // at most 20 digits: one length byte
    *--q = digits;
    *--q = '\1';
    out->append(q, size_t(end - q));
}

/// Appends a whole number's text as one entry; false, appending nothing, for another value.
bool appendWholeEntry(Bytes *out, const QVariant &v)
{
    qlonglong n = 0;
    switch (v.typeId()) {
    case QMetaType::LongLong: n = *static_cast<const qlonglong *>(v.constData()); break;
    case QMetaType::Int: n = *static_cast<const int *>(v.constData()); break;
    default: return false;
    }
    appendWholeText(out, n);
    return true;
}

/// Appends a value whose text is pure ASCII (see `ValueText::appendAscii`) as one entry,
/// upper-cased when `upper`; false, appending nothing, for any other value.
bool appendAsciiEntry(Bytes *out, const QVariant &v, const ado::FieldInfo &field, bool upper)
{
    if (appendWholeEntry(out, v))
        return true;
    char buf[ValueText::kAsciiMax];
    qsizetype n = ValueText::writeAscii(buf, v, field);
    const char *text = buf;
    thread_local QByteArray scratch;   // longer texts: binary as hex
    if (n < 0) {
        if (v.typeId() != QMetaType::QByteArray)
            return false;
        scratch.truncate(0);
        if (!ValueText::appendAscii(&scratch, v, field))
            return false;
        text = scratch.constData();
        n = scratch.size();
    }
    out->push_back('\1');
    appendLength(out, n);
    const size_t at = out->size();
    out->append(text, size_t(n));
    if (upper)
        upperAscii(out->data() + at, size_t(n));
    return true;
}

/// Appends a text as compared: as it stands, or trimmed of blanks and upper-cased as
/// `ValueText::normalised` does when `norm` is set.
void appendComparedText(Bytes *out, QStringView s, bool norm, bool caseSensitive)
{
    if (!norm) {
        appendText(out, s);
        return;
    }
    const char16_t *p = s.utf16();
    qsizetype b = 0, e = s.size();
    while (b < e && p[b] == u' ')
        ++b;
    while (e > b && p[e - 1] == u' ')
        --e;
    bool ascii = true;
    for (qsizetype i = b; i < e && ascii; ++i)
        ascii = p[i] < 0x80;
    if (!ascii) {
        const QStringView t(p + b, e - b);
        if (caseSensitive)
            appendText(out, t);
        else
            appendText(out, t.toString().toUpper());
        return;
    }
    out->push_back('\1');
    appendLength(out, e - b);
    char *dst = out->grow(size_t(e - b));
    for (qsizetype i = b; i < e; ++i) {
        const char16_t c = p[i];
        dst[i - b] = char(!caseSensitive && c >= u'a' && c <= u'z' ? c - 32 : c);
    }
}

/// Appends one field's compared text (NULL apart) to a digest's input: the engine's text
/// of the value, trimmed of blanks and upper-cased as `ValueText::normalised` does when
/// `norm` is set. Whole numbers and pure ASCII texts take no allocation. A date or time
/// enters whole: to 100 ns where its type has them, a datetimeoffset with its offset (so that
/// one instant in two offsets is two values).
void appendCompared(Bytes *out, const QVariant &v, const ado::FieldInfo &field, bool norm, bool caseSensitive)
{
    if (v.isNull()) {
        out->push_back('\0');
        return;
    }
    // The ASCII texts hold no blanks at their ends, so normalising only upper-cases them.
    if (v.typeId() != QMetaType::QString && appendAsciiEntry(out, v, field, norm && !caseSensitive))
        return;
    if (v.typeId() == QMetaType::QString)
        appendComparedText(out, *static_cast<const QString *>(v.constData()), norm, caseSensitive);
    else
        appendComparedText(out, ValueText::text(v, field), norm, caseSensitive);
}

/// Appends one field's compared text (see `appendCompared`) to `compared` and its text as
/// read, as kept on disk until its row is shown, to `spilled`: a value whose text has to be
/// built is built once for both.
void appendComparedAndSpilled(Bytes *compared, Bytes *spilled, const QVariant &v, const ado::FieldInfo &field,
                              bool norm, bool caseSensitive)
{
    if (v.isNull()) {
        compared->push_back('\0');
        spilled->push_back('\0');
        return;
    }
    if (v.typeId() == QMetaType::QString) {
        appendText(spilled, *static_cast<const QString *>(v.constData()));
        appendCompared(compared, v, field, norm, caseSensitive);
        return;
    }
    if (appendWholeEntry(spilled, v)) {
        appendWholeEntry(compared, v);
        return;
    }
    // The ASCII texts hold no blanks at their ends, so normalising only upper-cases them.
    if (appendAsciiEntry(spilled, v, field, false)) {
        appendAsciiEntry(compared, v, field, norm && !caseSensitive);
        return;
    }
    const QString t = ValueText::text(v, field);
    appendText(spilled, t);
    appendComparedText(compared, t, norm, caseSensitive);
}

/// Appends a text as read to `spilled` (see `appendText`) and as compared to `compared` (see
/// `appendComparedText`), in one pass over its characters when all of them are ASCII.
void appendTextTwice(Bytes *compared, Bytes *spilled, QStringView s, bool norm, bool caseSensitive)
{
    const char16_t *p = s.utf16();
    const qsizetype n = s.size();
    qsizetype b = 0, e = n;
    if (norm) {
        while (b < e && p[b] == u' ')
            ++b;
        while (e > b && p[e - 1] == u' ')
            --e;
    }
    const size_t spilledAt = spilled->size(), comparedAt = compared->size();
    spilled->push_back('\1');
    appendLength(spilled, n);
    compared->push_back('\1');
    appendLength(compared, e - b);
    char *sd = spilled->grow(size_t(n));
    char *cd = compared->grow(size_t(e - b));
    char16_t seen = 0;
    for (qsizetype i = 0; i < n; ++i) {
        seen |= p[i];
        sd[i] = char(p[i]);
    }
    if (seen >= 0x80) {
        spilled->truncate(spilledAt);
        compared->truncate(comparedAt);
        appendText(spilled, s);
        appendComparedText(compared, s, norm, caseSensitive);
        return;
    }
    const bool upper = norm && !caseSensitive;
    for (qsizetype i = b; i < e; ++i) {
        const char c = sd[i];
        cd[i - b] = upper && c >= 'a' && c <= 'z' ? char(c - 32) : c;
    }
}

/// How a column's values may enter a digest as their own bytes rather than their text: only
/// where both sides' columns are of one type whose values have a single text each, so that
/// two values give the same bytes exactly when their texts are the same.
struct NativeCode {
    enum Kind : quint8 { None, Whole, Real, Stamp };
    Kind kind = None;
    int msUnit = 1;           ///< Stamp: milliseconds its text shows in steps of
};

NativeCode nativeCodeOf(const ado::FieldInfo &a, const ado::FieldInfo &b)
{
    NativeCode c;
    if (a.type != b.type)
        return c;
    switch (a.type) {
    case ado::FieldType::Integer: c.kind = NativeCode::Whole; break;
    case ado::FieldType::Float: c.kind = NativeCode::Real; break;
    case ado::FieldType::DateTime: {
        // Up to milliseconds, cut to the digits both columns show.
        const int digits = ValueText::fractionDigits(a.sqlTypeName);
        if (digits < 0 || digits > 3 || digits != ValueText::fractionDigits(b.sqlTypeName))
            break;
        c.kind = NativeCode::Stamp;
        c.msUnit = digits == 0 ? 1000 : digits == 1 ? 100 : digits == 2 ? 10 : 1;
        break;
    }
    default: break;
    }
    return c;
}

/// Native entries: a tag, then the value's bytes (fixed lengths per tag).
constexpr char kWholeTag = '\3';    // qint64
constexpr char kRealTag = '\4';     // double
constexpr char kStampTag = '\5';    // qint64 Julian day, qint32 milliseconds of the day

/// Appends a native entry: `tag` and the bytes of `v`.
template <class T>
Q_ALWAYS_INLINE void appendTagged(Bytes *out, char tag, const T &v)
{
    char *p = out->grow(1 + sizeof v);
    p[0] = tag;
    std::memcpy(p + 1, &v, sizeof v);
}

Q_ALWAYS_INLINE void appendStamp(Bytes *out, qint64 day, qint32 ms)
{
    char *p = out->grow(13);
    p[0] = kStampTag;
    std::memcpy(p + 1, &day, 8);
    std::memcpy(p + 9, &ms, 4);
}

/// Appends a whole number as a field (see `appendField`).
void appendWholeField(Bytes *compared, Bytes *spilled, qint64 n, NativeCode native)
{
    if (spilled)
        appendTagged(spilled, kWholeTag, n);
    if (native.kind == NativeCode::Whole)
        appendTagged(compared, kWholeTag, n);
    else
        appendWholeText(compared, n);
}

/// Appends a double as a field (see `appendField`).
void appendRealField(Bytes *compared, Bytes *spilled, double d, const ado::FieldInfo &field, bool norm,
                     bool caseSensitive, NativeCode native)
{
    if (spilled)
        appendTagged(spilled, kRealTag, d);
    if (native.kind == NativeCode::Real) {
        // Every NaN shows as one text; +0 and -0 show apart ("0", "-0").
        if (std::isnan(d))
            d = std::numeric_limits<double>::quiet_NaN();
        appendTagged(compared, kRealTag, d);
    } else {
        appendComparedText(compared, ValueText::text(QVariant(d), field), norm, caseSensitive);
    }
}

/// Whether a date-time of Julian day `day` enters its column's digests as its own bytes:
/// years 1 to 9999 (0001-01-01 is Julian day 1721426, 9999-12-31 5373484).
bool nativeStamp(NativeCode native, qint64 day)
{
    return native.kind == NativeCode::Stamp && day >= 1721426 && day <= 5373484;
}

/// Appends an entry of `n` ASCII characters, upper-cased when `upper`; whether upper-casing
/// changed any.
bool appendAsciiBytes(Bytes *out, const char *p, qsizetype n, bool upper)
{
    char *at = out->grow(size_t(n) + 11);
    at[0] = '\1';
    at += 1 + putLength(at + 1, n);
    std::memcpy(at, p, size_t(n));
    const bool changed = upper && upperAscii(at, size_t(n));
    out->truncate(size_t(at + n - out->data()));
    return changed;
}

/// Marks a field whose value as read is the same bytes as its compared entry, where only
/// the values that differ from theirs are written (see `EncodedRow::shown`); never the first
/// byte of an entry.
constexpr char kSameEntry = '\6';

/// Leaves in `differing` from `d0` the value as read written there after `d0` where it is
/// not the same bytes as the compared entry written in `compared` after `c0`, else kSameEntry.
void settleDiffering(const Bytes &compared, size_t c0, Bytes *differing, size_t d0)
{
    const size_t n = differing->size() - d0;
    if (n == compared.size() - c0 && std::memcmp(differing->data() + d0, compared.data() + c0, n) == 0) {
        differing->truncate(d0);
        differing->push_back(kSameEntry);
    }
}

/// Appends a text of ASCII characters alone as a field (see `appendTextTwice`); with
/// `differing` (and no `spilled`), the text as read goes there only where it is not the same
/// bytes as the entry compared (see `settleDiffering`).
void appendAsciiField(Bytes *compared, Bytes *spilled, Bytes *differing, const char *p, qsizetype n, bool norm, bool caseSensitive)
{
    if (spilled)
        appendAsciiBytes(spilled, p, n, false);
    qsizetype b = 0, e = n;
    if (norm) {
        while (b < e && p[b] == ' ')
            ++b;
        while (e > b && p[e - 1] == ' ')
            --e;
    }
    const bool upper = appendAsciiBytes(compared, p + b, e - b, norm && !caseSensitive);
    if (!differing)
        return;
    if (b == 0 && e == n && !upper)
        differing->push_back(kSameEntry);
    else
        appendAsciiBytes(differing, p, n, false);
}

/// Appends one field to a digest's input (see `appendCompared`) and, when `spilled` is set,
/// the value as kept until its row is shown: whole numbers, floats and date-times as their
/// own bytes, made text only for the rows shown, others as their text. In a column of
/// `native` code the compared entry is the value's own bytes too.
void appendField(Bytes *compared, Bytes *spilled, const QVariant &v, const ado::FieldInfo &field, bool norm,
                 bool caseSensitive, NativeCode native)
{
    // A value of these types is never NULL (a NULL is a QVariant of no type): one look at
    // the type does for both.
    const int type = v.typeId();
    const bool plain = type == QMetaType::QString || type == QMetaType::LongLong || type == QMetaType::Int
                       || type == QMetaType::Double || type == QMetaType::Float || type == QMetaType::QDateTime;
    if (type == QMetaType::UnknownType || (!plain && v.isNull())) {
        compared->push_back('\0');
        if (spilled)
            spilled->push_back('\0');
        return;
    }
    switch (type) {
    case QMetaType::QString: {
        const QString &text = *static_cast<const QString *>(v.constData());
        if (spilled)
            appendTextTwice(compared, spilled, text, norm, caseSensitive);
        else
            appendComparedText(compared, text, norm, caseSensitive);
        return;
    }
    case QMetaType::LongLong:
    case QMetaType::Int:
        appendWholeField(compared, spilled,
                         type == QMetaType::Int ? qint64(*static_cast<const int *>(v.constData()))
                                                : *static_cast<const qlonglong *>(v.constData()),
                         native);
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        appendRealField(compared, spilled,
                        type == QMetaType::Double ? *static_cast<const double *>(v.constData())
                                                  : double(*static_cast<const float *>(v.constData())),
                        field, norm, caseSensitive, native);
        return;
    case QMetaType::QDateTime: {
        const QDateTime &dt = *static_cast<const QDateTime *>(v.constData());
        if (!dt.isValid())
            break;
        const qint64 day = dt.date().toJulianDay();
        const qint32 ms = dt.time().msecsSinceStartOfDay();
        if (spilled)
            appendStamp(spilled, day, ms);
        if (nativeStamp(native, day))
            appendStamp(compared, day, ms - ms % native.msUnit);
        else
            appendCompared(compared, v, field, norm, caseSensitive);
        return;
    }
    default:
        if (native.kind == NativeCode::Stamp) {
            // A datetime2 of 100 ns shows as a QDateTime does when cut to milliseconds.
            const tsql::DateTimeValue precise = tsql::DateTimeValue::fromVariant(v);
            if (precise.kind() == tsql::DateTimeValue::Kind::DateTime2) {
                if (spilled)
                    appendText(spilled, ValueText::text(v, field));
                const qint32 ms = qint32(precise.ticks() / tsql::DateTimeValue::kTicksPerMSec);
                appendStamp(compared, precise.date().toJulianDay(), ms - ms % native.msUnit);
                return;
            }
        }
        break;
    }
    if (spilled)
        appendComparedAndSpilled(compared, spilled, v, field, norm, caseSensitive);
    else
        appendCompared(compared, v, field, norm, caseSensitive);
}

/// Appends field `column` of stored row `row` as `appendField` appends its value, straight
/// from its stored form where that is the number, text or instant itself; true for a NULL.
/// `differing` (set only without `spilled`) receives the value as read where it is not the
/// same bytes as its compared entry, else kSameEntry (see `settleDiffering`), known without
/// writing it where its form tells. `scratch` holds the values made for the others.
bool appendStoredField(Bytes *compared, Bytes *spilled, Bytes *differing, const localserver::StoredRows &rows, int row, int column,
                       const ado::FieldInfo &field, bool norm, bool caseSensitive, NativeCode native, QVector<QVariant> *scratch)
{
    using Plain = localserver::StoredRows::Plain;
    const bool held = column >= 0 && column < rows.columns();
    char room[localserver::StoredRows::kTextRoom];   // a decimal's text
    const Plain p = held ? rows.plain(row, column, room) : Plain{Plain::Null};
    switch (p.kind) {
    case Plain::Null:
        compared->push_back('\0');
        if (spilled)
            spilled->push_back('\0');
        if (differing)
            differing->push_back(kSameEntry);
        return true;
    case Plain::Whole:
        appendWholeField(compared, spilled, p.integer, native);
        if (differing) {
            // In a column of whole numbers both are the tag and the number.
            if (native.kind == NativeCode::Whole)
                differing->push_back(kSameEntry);
            else
                appendTagged(differing, kWholeTag, p.integer);
        }
        return false;
    case Plain::Real:
        appendRealField(compared, spilled, p.real, field, norm, caseSensitive, native);
        if (differing) {
            // In a column of floats both are the tag and the double, but for a NaN's bits.
            const double nan = std::numeric_limits<double>::quiet_NaN();
            if (native.kind == NativeCode::Real && (!std::isnan(p.real) || std::memcmp(&p.real, &nan, sizeof nan) == 0))
                differing->push_back(kSameEntry);
            else
                appendTagged(differing, kRealTag, p.real);
        }
        return false;
    case Plain::Ascii:
        appendAsciiField(compared, spilled, differing, p.text, p.size, norm, caseSensitive);
        return false;
    case Plain::Stamp: {
        constexpr qint64 kDayMs = 86400000;
        const qint64 days = p.integer >= 0 ? p.integer / kDayMs : -((-p.integer + kDayMs - 1) / kDayMs);
        const qint64 day = days + 2440588;   // 1970-01-01
        const qint32 ms = qint32(p.integer - days * kDayMs);
        if (!nativeStamp(native, day))
            break;
        if (spilled)
            appendStamp(spilled, day, ms);
        appendStamp(compared, day, ms - ms % native.msUnit);
        if (differing) {
            if (ms % native.msUnit == 0)
                differing->push_back(kSameEntry);
            else
                appendStamp(differing, day, ms);
        }
        return false;
    }
    case Plain::Other:
        break;
    }
    if (scratch->size() < rows.columns())
        scratch->resize(rows.columns());
    QVariant &v = (*scratch)[column];
    rows.value(row, column, &v);
    const size_t c0 = compared->size(), d0 = differing ? differing->size() : 0;
    appendField(compared, spilled ? spilled : differing, v, field, norm, caseSensitive, native);
    if (differing)
        settleDiffering(*compared, c0, differing, d0);
    return v.isNull();
}

/// Reads back one entry of `appendText`/`appendField` as the text of a value of `field`;
/// false at a damaged entry.
bool readEntry(const char *&p, const char *end, bool *isNull, QString *text, const ado::FieldInfo &field)
{
    if (p >= end)
        return false;
    const char tag = *p++;
    if (tag == '\0') {
        *isNull = true;
        text->clear();
        return true;
    }
    if (tag == kWholeTag || tag == kRealTag) {
        if (end - p < 8)
            return false;
        QVariant v;
        if (tag == kWholeTag) {
            qint64 n = 0;
            std::memcpy(&n, p, 8);
            v = QVariant(qlonglong(n));
        } else {
            double d = 0;
            std::memcpy(&d, p, 8);
            v = QVariant(d);
        }
        p += 8;
        *isNull = false;
        *text = ValueText::text(v, field);
        return true;
    }
    if (tag == kStampTag) {
        if (end - p < 12)
            return false;
        qint64 day = 0;
        qint32 ms = 0;
        std::memcpy(&day, p, 8);
        std::memcpy(&ms, p + 8, 4);
        p += 12;
        *isNull = false;
        *text = ValueText::text(QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(ms), Qt::UTC), field);
        return true;
    }
    qint64 n = 0;
    int shift = 0;
    for (;;) {
        if (p >= end || shift > 56)
            return false;
        const uchar c = uchar(*p++);
        n |= qint64(c & 0x7F) << shift;
        shift += 7;
        if (!(c & 0x80))
            break;
    }
    *isNull = false;
    if (tag == '\1') {
        if (end - p < n)
            return false;
        *text = QString::fromLatin1(p, qsizetype(n));
        p += n;
        return true;
    }
    if (tag != '\2' || (end - p) / 2 < n)
        return false;
    text->resize(qsizetype(n));
    std::memcpy(text->data(), p, size_t(n) * 2);
    p += n * 2;
    return true;
}

/// Server-side, forward-only reading for the length of a run, whatever the setting says.
class ServerCursorScope
{
public:
    ServerCursorScope() : m_saved(glngCursorLocation) { glngCursorLocation = ado::adUseServer; }
    ~ServerCursorScope() { glngCursorLocation = m_saved; }

private:
    long m_saved;
};

class SilentScope
{
public:
    SilentScope() : m_saved(gblnNoErrorMessages) { gblnNoErrorMessages = true; }
    ~SilentScope() { gblnNoErrorMessages = m_saved; }

private:
    bool m_saved;
};

QString joinQuoted(const QStringList &names)
{
    QStringList q;
    q.reserve(names.size());
    for (const QString &n : names)
        q << QuoteName(n);
    return q.join(QLatin1Char(','));
}

bool containsName(const QStringList &list, const QString &name)
{
    return list.contains(name, Qt::CaseInsensitive);
}

/// The table's columns less the data-comparison ignored columns of both sides.
QStringList comparedColumns(ServerInfo &server, const QString &db, const QString &table, long id,
                            const QStringList &otherIgnored)
{
    QVector<ColumnInfo> cols;
    long last = -1;
    QString unused;
    GetTableColumnNames(cols, last, server, db, table, false, false, unused, id);
    QStringList names;
    for (long i = 0; i <= last && i < cols.size(); ++i)
        if (!containsName(otherIgnored, cols.at(i).strName))
            names << cols.at(i).strName;
    return names;
}

/// Whether the text of a value of this kind can change when it is normalised: numbers,
/// dates and times never hold blanks or lower-case letters.
bool mayNormalise(ado::FieldType type)
{
    switch (type) {
    case ado::FieldType::Integer:
    case ado::FieldType::Decimal:
    case ado::FieldType::DateTime:
    case ado::FieldType::Date:
    case ado::FieldType::Time:
        return false;
    default:
        return true;
    }
}

const QVariant kNoValue;

/// One field's value as compared and as shown.
struct Cell {
    bool isNull = false;
    QString text;
};

/// A row to read again by its key once paired, as it was compared: its key as read (empty
/// where its key's digest holds the bytes) and its digests; once read, its cells, when a
/// row of that key still holds the values compared, else (not `found`) its key's values
/// alone in its key columns.
struct RowAsCompared {
    Digest key;
    Digest fields;
    quint64 shown = 0;
    bool usable = false;
    std::string keyBytes;
    bool found = false;
    QVector<Cell> cells;
};

RowAsCompared asCompared(const Digest &key, const Digest &fields, quint64 shown, bool usable, QByteArrayView keyBytes)
{
    RowAsCompared r;
    r.key = key;
    r.fields = fields;
    r.shown = shown;
    r.usable = usable;
    r.keyBytes.assign(keyBytes.data(), size_t(keyBytes.size()));
    return r;
}

/// The bytes a short key's digest stands for (see `digestOf`); "" for a longer key's.
std::string shortKeyBytes(const Digest &d)
{
    char buf[16];
    std::memcpy(buf, &d.a, 8);
    std::memcpy(buf + 8, &d.b, 8);
    if (!(uchar(buf[15]) & 0x80))
        return {};
    return std::string(buf, size_t(buf[15] & 0x7F));
}

/// What the grid says beside a row that no longer holds the values it was compared with.
const QString kRowChanged = QStringLiteral("The row changed during the comparison.");

/// Reads one entry of a key as read and gives the T-SQL literal of its value; false at a
/// damaged entry. Numbers stand as numbers (floats with an exponent, so that they are read
/// as floats), binary as hex, dates and times as a Unicode literal cast to their type,
/// others as a Unicode literal; a NULL sets `isNull`.
bool keyLiteral(const char *&p, const char *end, const ado::FieldInfo &field, QString *literal, bool *isNull)
{
    if (p >= end)
        return false;
    const char tag = *p;
    QString text;
    if (!readEntry(p, end, isNull, &text, field))
        return false;
    if (*isNull)
        return true;
    if (tag == kWholeTag) {
        *literal = text;
    } else if (tag == kRealTag) {
        *literal = text.contains(u'E') || text.contains(u'e') ? text : text + QStringLiteral("E0");
    } else if (field.type == ado::FieldType::Binary && text.startsWith(QLatin1String("0x"))) {
        *literal = text;
    } else if ((field.type == ado::FieldType::DateTime || field.type == ado::FieldType::Date || field.type == ado::FieldType::Time)
               && !field.sqlTypeName.isEmpty() && field.sqlTypeName.front().isLetter()
               && std::all_of(field.sqlTypeName.begin(), field.sqlTypeName.end(), [](QChar c) { return c.isLetterOrNumber(); })) {
        // A date or time compares as one: "+05:30" and "+00:00" of one instant are equal.
        *literal = QStringLiteral("CAST(%1 AS %2)").arg(QuoteLiteral(text), field.sqlTypeName);
    } else {
        *literal = QuoteLiteral(text);
    }
    return true;
}

} // namespace

struct DataCompareEngine::Side {
    DataCompareSide *p = nullptr;
    ado::Recordset rs;
    QString sql;
    QString select;           ///< `sql` without its ORDER BY
    QVector<ado::FieldInfo> fields;
    QVector<int> keyIndex;    ///< field index of each key level in use
    QVector<bool> norm;       ///< per field: its text may change when normalised
    qint64 rows = 0;          ///< rows read so far
};

DataCompareSink::~DataCompareSink() = default;
void DataCompareSink::phase(int) {}
void DataCompareSink::columns(const QStringList &, const QVector<bool> &) {}
void DataCompareSink::addRow(const DiffGridRow &) {}
bool DataCompareSink::cancelled() { return gblnCancelProcess; }

unsigned DiffRowColour(DiffRowKind kind)
{
    switch (kind) {
    case DiffRowKind::PairSource: return 0x00FFFF;
    case DiffRowKind::PairTarget: return 0xFFFF80;
    case DiffRowKind::OnlyInSource: return 0xC0FFC0;
    case DiffRowKind::OnlyInTarget: return 0xFFE0C0;
    }
    return 0xFFFFFF;
}

bool KeyIsSet(const QString &key)
{
    const QString k = key.trimmed();
    return !k.isEmpty() && k != kNoField;
}

int KeyLevelCount(const std::array<QString, 3> &keys)
{
    if (!KeyIsSet(keys[0]))
        return 0;
    if (!KeyIsSet(keys[1]))
        return 1;
    return KeyIsSet(keys[2]) ? 3 : 2;
}

QString KeySelectionRefusal(const std::array<QString, 3> &sourceKeys,
                            const std::array<QString, 3> &targetKeys,
                            const QStringList &sourceColumns, const QStringList &targetColumns,
                            const QString &sourceTable, const QString &targetTable)
{
    const int ns = KeyLevelCount(sourceKeys);
    const int nt = KeyLevelCount(targetKeys);
    if (ns == 0 || nt == 0)
        return QStringLiteral("Please select Primary Field to be used by Primary Key/Index comparison method.");
    if (ns != nt)
        return QStringLiteral("Please select the same number of key fields for both tables.");
    for (int i = 0; i < ns; ++i) {
        // An unread column list is judged once the rows are open.
        if (!sourceColumns.isEmpty() && !containsName(sourceColumns, sourceKeys[i].trimmed()))
            return QStringLiteral("Key field '") + sourceKeys[i].trimmed()
                   + QStringLiteral("' is not a compared column of ") + sourceTable + QLatin1Char('.');
        if (!targetColumns.isEmpty() && !containsName(targetColumns, targetKeys[i].trimmed()))
            return QStringLiteral("Key field '") + targetKeys[i].trimmed()
                   + QStringLiteral("' is not a compared column of ") + targetTable + QLatin1Char('.');
    }
    return {};
}

QString DataReadFailureText()
{
    return QStringLiteral("The table data could not be read.");
}

qint64 TakeDataCompareTempPeak()
{
    return g_tempPeak.exchange(g_tempHeld.load());
}

DataCompareEngine::DataCompareEngine(DataCompareParams params, DataCompareSink *sink)
    : m_p(std::move(params)), m_sink(sink ? sink : &m_nullSink)
{
    m_open = [](ServerInfo &server, const QString &sql, ado::Recordset &rs, const QString &db) {
        return GetAdoRS(server, ado::adCmdText, sql, rs, db);
    };
}

void DataCompareEngine::tick(qint64 done, qint64 total)
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    const qint64 now = clock.elapsed();
    if (m_lastTick >= 0 && now - m_lastTick < kTickMs && done < total)
        return;
    m_lastTick = now;
    m_sink->step(done, total);
}

bool DataCompareEngine::fail(DataCompareResult *r) const
{
    r->outcome = DataCompareOutcome::Failed;
    if (r->failure.isEmpty())
        r->failure = DataReadFailureText();
    return false;
}

bool DataCompareEngine::openSide(Side &side, int which, DataCompareResult *r)
{
    ServerInfo &server = side.p->server;
    if (m_open(server, side.sql, side.rs, side.p->database) == -1 || !side.rs.isOpen())
        return fail(r);
    side.rs.setCacheSize(kReadBlock);
    const int n = side.rs.fieldCount();
    side.fields.resize(n);
    side.norm.resize(n);
    for (int i = 0; i < n; ++i) {
        side.fields[i] = side.rs.fieldInfo(i);
        side.norm[i] = mayNormalise(side.fields.at(i).type);
    }
    Q_UNUSED(which);
    return true;
}

DataCompareResult DataCompareEngine::run()
{
    DataCompareResult r;
    DataCompareSide &src = m_p.source;
    DataCompareSide &tgt = m_p.target;
    const bool byKey = m_p.method == 1;

    // Two empty tables are identical without a query.
    if (src.count == 0 && tgt.count == 0) {
        r.outcome = DataCompareOutcome::Identical;
        return r;
    }

    ServerCursorScope serverCursor;
    m_sink->phase(3);

    QStringList srcIgnored, tgtIgnored;
    // Without a file of ignored columns no table has any: the tables' schemas need no look-up.
    if (IgnoredColumnsFileExists(1)) {
        GetIgnoredColumns(1, IgnoredColumnsKey(src.server.strName, src.database,
                                               IgnoredColumnsTable(src.server, src.database, src.table, src.objectId)),
                          srcIgnored);
        GetIgnoredColumns(1, IgnoredColumnsKey(tgt.server.strName, tgt.database,
                                               IgnoredColumnsTable(tgt.server, tgt.database, tgt.table, tgt.objectId)),
                          tgtIgnored);
    }
    m_sourceCols = src.columns && tgtIgnored.isEmpty() ? *src.columns
                                                       : comparedColumns(src.server, src.database, src.table, src.objectId, tgtIgnored);

    Side s, t;
    s.p = &src;
    t.p = &tgt;
    const QString list = joinQuoted(m_sourceCols);
    s.sql = (m_sourceCols.isEmpty() ? QStringLiteral("SELECT * FROM ") : QStringLiteral("SELECT ") + list + QStringLiteral(" FROM "))
            + src.qualifiedName;
    s.select = s.sql;
    if (!src.orderBy.trimmed().isEmpty())
        s.sql += QLatin1Char(' ') + src.orderBy;

    // The Source's column list on the Target first (2000 refuses TOP (0)).
    bool sameList = false;
    if (!m_sourceCols.isEmpty()) {
        SilentScope silent;
        ado::Recordset trial;
        sameList = m_open(tgt.server, QStringLiteral("SELECT TOP 0 ") + list + QStringLiteral(" FROM ") + tgt.qualifiedName,
                          trial, tgt.database) != -1;
    }
    if (sameList) {
        m_targetCols = m_sourceCols;
        t.sql = QStringLiteral("SELECT ") + list + QStringLiteral(" FROM ") + tgt.qualifiedName;
    } else {
        m_targetCols = tgt.columns && srcIgnored.isEmpty()
                           ? *tgt.columns
                           : comparedColumns(tgt.server, tgt.database, tgt.table, tgt.objectId, srcIgnored);
        t.sql = (m_targetCols.isEmpty() ? QStringLiteral("SELECT * FROM ")
                                        : QStringLiteral("SELECT ") + joinQuoted(m_targetCols) + QStringLiteral(" FROM "))
                + tgt.qualifiedName;
    }
    t.select = t.sql;
    if (!tgt.orderBy.trimmed().isEmpty())
        t.sql += QLatin1Char(' ') + tgt.orderBy;

    if (byKey) {
        const QString refusal = KeySelectionRefusal(src.keys, tgt.keys, m_sourceCols, m_targetCols,
                                                    src.table, tgt.table);
        if (!refusal.isEmpty()) {
            r.failure = refusal;
            r.outcome = DataCompareOutcome::Failed;
            return r;
        }
    }

    if (!openSide(s, 0, &r))
        return r;
    if (m_sink->cancelled()) {
        r.outcome = DataCompareOutcome::Cancelled;
        return r;
    }
    m_sink->phase(4);
    if (!openSide(t, 1, &r))
        return r;
    if (m_sink->cancelled()) {
        r.outcome = DataCompareOutcome::Cancelled;
        return r;
    }

    // The compared columns as the record sets have them; SELECT * pairs by position.
    QStringList shown;
    for (const ado::FieldInfo &f : s.fields)
        shown << f.name;
    m_targetIndex.fill(-1, s.fields.size());
    for (int j = 0; j < s.fields.size(); ++j) {
        if (sameList || m_sourceCols.isEmpty() || m_targetCols.isEmpty()) {
            m_targetIndex[j] = j < t.fields.size() ? j : -1;
        } else {
            for (int k = 0; k < t.fields.size(); ++k)
                if (t.fields.at(k).name.compare(s.fields.at(j).name, Qt::CaseInsensitive) == 0) {
                    m_targetIndex[j] = k;
                    break;
                }
        }
    }
    if (byKey) {
        const int levels = KeyLevelCount(src.keys);
        for (int i = 0; i < levels; ++i) {
            s.keyIndex << s.rs.fieldIndex(src.keys[i].trimmed());
            t.keyIndex << t.rs.fieldIndex(tgt.keys[i].trimmed());
        }
        if (s.keyIndex.contains(-1) || t.keyIndex.contains(-1)) {
            QStringList targetShown;
            for (const ado::FieldInfo &f : t.fields)
                targetShown << f.name;
            r.failure = KeySelectionRefusal(src.keys, tgt.keys, shown, targetShown, src.table, tgt.table);
            if (r.failure.isEmpty())
                r.failure = DataReadFailureText();
            r.outcome = DataCompareOutcome::Failed;
            return r;
        }
    }

    m_sink->phase(5);
    if (m_p.showDiffRecords) {
        QVector<bool> numeric;
        for (int j = 0; j < s.fields.size(); ++j) {
            const int k = m_targetIndex.at(j);
            numeric << (ValueText::isNumber(s.fields.at(j))
                        && (k < 0 || ValueText::isNumber(t.fields.at(k))));
        }
        m_sink->columns(shown, numeric);
    }
    return byKey ? runByKey(s, t) : runRecordByRecord(s, t);
}

namespace {

Cell cellOf(const ado::Recordset &rs, int index, const QVector<ado::FieldInfo> &fields)
{
    if (index < 0)
        return {};
    const QVector<QVariant> &row = rs.row();
    if (index >= row.size() || row.at(index).isNull())
        return {true, QString()};
    return {false, ValueText::text(row.at(index), fields.at(index))};
}

QString shownText(const Cell &c)
{
    return c.isNull ? ValueText::nullText() : c.text;
}

QString compared(const Cell &c, bool norm, bool caseSensitive)
{
    return norm ? ValueText::normalised(c.text, caseSensitive) : c.text;
}

bool sameValue(const Cell &a, bool normA, const Cell &b, bool normB, bool caseSensitive)
{
    if (a.isNull || b.isNull)
        return a.isNull && b.isNull;
    if (!normA && !normB)
        return a.text == b.text;
    return compared(a, normA, caseSensitive) == compared(b, normB, caseSensitive);
}

/// Shown cells of a pair differ when their values differ as read (no trimming, no case folding).
bool cellsDiffer(const Cell &a, const Cell &b)
{
    return a.isNull != b.isNull || a.text != b.text;
}

DiffGridRow oneSided(qint64 number, DiffRowKind kind, const QVector<Cell> &cells)
{
    DiffGridRow row;
    row.number = number;
    row.kind = kind;
    row.red.fill(false, cells.size());
    for (const Cell &c : cells)
        row.texts << shownText(c);
    return row;
}

void addPair(DataCompareSink *sink, qint64 number, const QVector<Cell> &a, const QVector<Cell> &b)
{
    DiffGridRow rs, rt;
    rs.number = rt.number = number;
    rs.kind = DiffRowKind::PairSource;
    rt.kind = DiffRowKind::PairTarget;
    for (int j = 0; j < a.size(); ++j) {
        const bool red = cellsDiffer(a.at(j), b.at(j));
        rs.texts << shownText(a.at(j));
        rt.texts << shownText(b.at(j));
        rs.red << red;
        rt.red << red;
    }
    sink->addRow(rs);
    sink->addRow(rt);
}

} // namespace

DataCompareResult DataCompareEngine::runRecordByRecord(Side &s, Side &t)
{
    DataCompareResult r;
    const int n = s.fields.size();
    QVector<Cell> a(n), b(n);
    QVector<bool> tNorm(n, true);   // per Source column: its Target field's flag
    for (int j = 0; j < n; ++j)
        tNorm[j] = m_targetIndex.at(j) < 0 || t.norm.at(m_targetIndex.at(j));

    // Start positions: skip start - 1 rows of that side.
    auto skipTo = [this](Side &side) -> bool {
        side.rs.moveFirst();
        for (qint64 k = 1; k < side.p->start && !side.rs.eof(); ++k) {
            if (m_sink->cancelled())
                return false;
            side.rs.moveNext();
            ++side.rows;
        }
        return true;
    };
    if (!skipTo(s) || !skipTo(t)) {
        r.outcome = DataCompareOutcome::Cancelled;
        return r;
    }
    const qint64 total = qMax<qint64>(1, qMax(s.p->count - qMax<qint64>(s.p->start - 1, 0),
                                                t.p->count - qMax<qint64>(t.p->start - 1, 0)));
    qint64 walked = 0;
    for (;;) {
        if (m_sink->cancelled()) {
            r.outcome = DataCompareOutcome::Cancelled;
            break;
        }
        const bool sEnd = s.rs.eof();
        const bool tEnd = t.rs.eof();
        if (sEnd && tEnd)
            break;
        tick(++walked, total);
        if (!sEnd)
            for (int j = 0; j < n; ++j)
                a[j] = cellOf(s.rs, j, s.fields);
        if (!tEnd)
            for (int j = 0; j < n; ++j)
                b[j] = cellOf(t.rs, m_targetIndex.at(j), t.fields);
        if (!sEnd && !tEnd) {
            bool differ = false;
            for (int j = 0; j < n && !differ; ++j)
                differ = !sameValue(a.at(j), s.norm.at(j), b.at(j), tNorm.at(j), m_p.caseSensitive);
            if (differ) {
                ++r.differentRecords;
                if (m_p.showDiffRecords && r.shownRecords < m_p.maxRows) {
                    addPair(m_sink, r.differentRecords, a, b);
                    ++r.shownRecords;
                }
            }
        } else {
            // One side has ended: the rest of the other counts, numbered in its own table.
            ++r.differentRecords;
            if (m_p.showDiffRecords && r.shownRecords < m_p.maxRows) {
                m_sink->addRow(sEnd ? oneSided(t.rows + 1, DiffRowKind::OnlyInTarget, b)
                                    : oneSided(s.rows + 1, DiffRowKind::OnlyInSource, a));
                ++r.shownRecords;
            }
        }
        if (!sEnd) {
            ++s.rows;
            s.rs.moveNext();
        }
        if (!tEnd) {
            ++t.rows;
            t.rs.moveNext();
        }
    }
    r.sourceRows = s.rows;
    r.targetRows = t.rows;
    m_sink->step(walked, total);   // the last figure exact, whatever the throttle skipped
    if (r.outcome == DataCompareOutcome::Cancelled)
        return r;
    if (s.rs.error().isError() || t.rs.error().isError()) {
        fail(&r);
        return r;
    }
    r.outcome = r.differentRecords > 0 ? DataCompareOutcome::Different : DataCompareOutcome::Identical;
    return r;
}

/// One comparison by key, in four stages on their own threads:
///  - read: this thread reads both tables, Target first, and hands the rows on in blocks;
///  - encode: encoding threads turn each row into the digests of its key and of its compared
///    fields (each entry a NULL flag, the length and the text, or the value's own bytes in a
///    column of one plain type on both sides), its key as read where the key's digest does
///    not hold it, and, for Source rows that may still be shown, the values as read, kept as
///    their own bytes where their text can be made again from them;
///  - pair: one thread takes the blocks back in the order read, so that the results do not
///    depend on which thread encoded what, and pairs each Source row with the first remaining
///    Target row of its key. A Target too large for the key table's budget is first split by
///    key into parts on disk, which are then paired one at a time;
///  - show: the differing records become grid rows. A row whose values were not kept is read
///    again by its key, and shown only when it still holds the values compared.
/// Nothing of a row but its digests and key is kept, and only past the budget on disk.
class DataCompareEngine::KeyRun
{
public:
    KeyRun(DataCompareEngine &engine, Side &s, Side &t);
    DataCompareResult run();

private:
    /// A key level or compared column as one side's rows enter a digest: the field's index
    /// in the row (-1: the side has none), the field, whether its text is normalised, and
    /// its native code.
    struct Column {
        int index = -1;
        const ado::FieldInfo *field = nullptr;
        bool norm = false;
        NativeCode native;
    };
    /// What an encoding thread reuses from row to row.
    struct Encoder {
        Bytes keyBytes, fieldBytes;
        Bytes shownBytes;        ///< the values as read that differ from their compared entries
        QVector<QVariant> row;   ///< values made of a stored row's fields
        std::vector<Column> keys, columns;   ///< of the block's side, set per block
    };
    /// A differing Source row of the run in memory, to show: its values as read and its
    /// partner (when it has one) to read again.
    struct Pending {
        qint64 number;
        std::string texts;
        bool paired;
        RowAsCompared target;
    };
    /// A differing Source row of a split run, to show, and its partner (-1: none).
    struct Shown {
        qint64 source;
        qint64 target;
        RowAsCompared s, t;
    };
    /// A Target row whose key never pairs.
    struct Unpaired {
        qint64 row;
        Digest fields;
        quint64 shown;
    };
    /// A Target row left without partner, to show.
    struct Leftover {
        qint64 row;
        RowAsCompared t;
    };
    enum ReadEnd { ReadAll, ReadCancelled, ReadStopped };

    ReadEnd read(Side &side, bool target, qint64 total);
    void encode(KeyBlock &block, Encoder &enc, bool again = false);
    void pair();
    bool pairTargetBlock(const KeyBlock &block);
    bool pairSourceBlock(const KeyBlock &block);
    bool storeSourceBlock(const KeyBlock &block);
    bool finishTarget();
    bool splitTable();
    bool openParts();
    bool pairParts();
    void keepLeftovers(KeyTable &table, const std::vector<Unpaired> &unpaired);
    bool readAgain(Side &side, bool target, const std::vector<RowAsCompared *> &rows);
    bool readShownAgain();
    bool show();
    bool leftovers();
    void addPair(qint64 number, const QVector<Cell> &a, bool aChanged, const QVector<Cell> &b, bool bChanged);
    DiffGridRow oneSidedRow(qint64 number, DiffRowKind kind, const RowAsCompared &row) const;
    void readCells(const char *p, const char *end, const QVector<ado::FieldInfo> &fields, QVector<Cell> *cells) const;
    QVector<Cell> keyCells(const RowAsCompared &row, const Side &side, bool target) const;
    bool cancelled();
    DataCompareResult failed();
    /// The value of field `index` of a row, a NULL where the row has no such field.
    static const QVariant &valueAt(const QVector<QVariant> &row, int index)
    {
        return index >= 0 && index < row.size() ? row.at(index) : kNoValue;
    }
    static QByteArrayView keyOf(const KeyBlock &block, const EncodedRow &e)
    {
        return QByteArrayView(block.keys.data() + e.keyAt, e.keyEnd - e.keyAt);
    }

    DataCompareEngine &m_e;
    Side &m_s;
    Side &m_t;
    DataCompareResult m_r;
    const int m_n;
    const int m_levels;
    const bool m_show;
    const bool m_cs;
    const qint64 m_maxRows;     ///< records the grid takes (0 when it shows none)
    std::atomic<int> m_parts;   ///< 1: the key table stays in memory
    QVector<bool> m_tNorm;      ///< per compared column: its Target field's flag
    QVector<NativeCode> m_native;      ///< per compared column: how its values enter a digest
    QVector<NativeCode> m_keyNative;   ///< per key level
    QVector<ado::FieldInfo> m_sFields, m_tFields;   ///< per compared column: each side's field
    DigestSecret m_secret;
    std::unique_ptr<KeyTable> m_table;   ///< the whole Target, while it stays in memory
    std::vector<Unpaired> m_unpaired;   ///< Target rows whose key never pairs, while in memory
    std::vector<bool> m_matched;   ///< per Target row: it found its partner
    KeyParts m_targetParts, m_sourceParts;
    qint64 m_sourceSeen = 0;    ///< Source rows the pairing thread has taken
    bool m_targetDone = false;  ///< the Target is wholly stored
    std::vector<Pending> m_pending;   ///< in memory: the differing Source rows shown
    std::vector<Shown> m_shownList;   ///< split: the first differing Source rows
    std::vector<Leftover> m_leftovers;   ///< the first Target rows left without partner
    QVector<Cell> m_a;
    qint64 m_polls = 0;
    std::atomic<bool> m_capReached;
    std::atomic<bool> m_workerFailed{false};
    std::atomic<bool> m_diskFailed{false};
    BlockRing m_ring{8};        // blocks enough that an encoding thread briefly kept off its core does not stop the reading
};

DataCompareEngine::KeyRun::KeyRun(DataCompareEngine &engine, Side &s, Side &t)
    : m_e(engine), m_s(s), m_t(t), m_n(int(s.fields.size())), m_levels(int(s.keyIndex.size())),
      m_show(engine.m_p.showDiffRecords), m_cs(engine.m_p.caseSensitive),
      m_maxRows(engine.m_p.showDiffRecords ? qMax<qint64>(0, engine.m_p.maxRows) : 0),
      m_parts(keyPartsFor(t.p->count, engine.m_p.keyTableBudget)),
      // Sized once from the count; a table that grew since just grows it.
      m_table(std::make_unique<KeyTable>(m_parts == 1 ? size_t(qBound<qint64>(0, t.p->count, qint64(50000000))) : 0)),
      m_a(m_n), m_capReached(!m_show || engine.m_p.maxRows <= 0)
{
    m_tNorm.fill(true, m_n);
    m_native.resize(m_n);
    m_sFields = s.fields;
    m_tFields.resize(m_n);
    for (int j = 0; j < m_n; ++j) {
        const int k = m_e.m_targetIndex.at(j);
        m_tNorm[j] = k < 0 || t.norm.at(k);
        if (k >= 0) {
            m_tFields[j] = t.fields.at(k);
            m_native[j] = nativeCodeOf(s.fields.at(j), t.fields.at(k));
        }
    }
    for (int l = 0; l < m_levels; ++l)
        m_keyNative << nativeCodeOf(s.fields.at(s.keyIndex.at(l)), t.fields.at(t.keyIndex.at(l)));
    m_matched.reserve(size_t(qBound<qint64>(0, t.p->count, qint64(50000000))));
}

void DataCompareEngine::KeyRun::readCells(const char *p, const char *end, const QVector<ado::FieldInfo> &fields,
                                         QVector<Cell> *cells) const
{
    for (int j = 0; j < m_n; ++j) {
        Cell &c = (*cells)[j];
        if (!readEntry(p, end, &c.isNull, &c.text, fields.at(j))) {
            c.isNull = false;
            c.text.clear();
        }
    }
}

QVector<Cell> DataCompareEngine::KeyRun::keyCells(const RowAsCompared &row, const Side &side, bool target) const
{
    // The key as it was read: each level's value in the compared column that holds it.
    QVector<Cell> cells(m_n);
    const std::string bytes = !row.usable ? std::string(size_t(m_levels), '\0')
                              : row.keyBytes.empty() ? shortKeyBytes(row.key)
                                                     : row.keyBytes;
    const char *p = bytes.data();
    const char *end = p + bytes.size();
    for (int l = 0; l < m_levels; ++l) {
        const int field = side.keyIndex.at(l);
        Cell c;
        if (!readEntry(p, end, &c.isNull, &c.text, side.fields.at(field)))
            break;
        const int j = target ? int(m_e.m_targetIndex.indexOf(field)) : field;
        if (j >= 0 && j < m_n)
            cells[j] = c;
    }
    return cells;
}

DiffGridRow DataCompareEngine::KeyRun::oneSidedRow(qint64 number, DiffRowKind kind, const RowAsCompared &row) const
{
    DiffGridRow r = oneSided(number, kind, row.cells.size() == m_n ? row.cells : QVector<Cell>(m_n));
    if (!row.found)
        r.note = kRowChanged;
    return r;
}

void DataCompareEngine::KeyRun::addPair(qint64 number, const QVector<Cell> &a, bool aChanged, const QVector<Cell> &b,
                                        bool bChanged)
{
    // A row that changed since it was compared marks no cell; it shows its key and says so.
    const bool known = !aChanged && !bChanged;
    DiffGridRow rs, rt;
    rs.number = rt.number = number;
    rs.kind = DiffRowKind::PairSource;
    rt.kind = DiffRowKind::PairTarget;
    for (int j = 0; j < m_n; ++j) {
        const Cell ca = a.value(j);
        const Cell cb = b.value(j);
        const bool red = known && cellsDiffer(ca, cb);
        rs.texts << shownText(ca);
        rt.texts << shownText(cb);
        rs.red << red;
        rt.red << red;
    }
    if (aChanged)
        rs.note = kRowChanged;
    if (bChanged)
        rt.note = kRowChanged;
    m_e.m_sink->addRow(rs);
    m_e.m_sink->addRow(rt);
}

void DataCompareEngine::KeyRun::encode(KeyBlock &block, Encoder &enc, bool again)
{
    const bool target = block.target;
    const Side &side = target ? m_t : m_s;
    block.encoded.resize(size_t(block.rows));
    block.texts.truncate(0);
    block.keys.truncate(0);
    // Keys and the digest of the values as read are made of the rows the grid may take: of
    // the Target's, and of the Source's until the grid is full (the flag only ever turns on,
    // after the pairing thread has taken every row that was shown). Texts are made of those
    // Source rows and of a row read again; of a Target row only the values that differ from
    // their compared entries enter that digest, and nothing of it is kept. Once the Target is
    // split into parts (for good), a Source row is kept as a Target row is: the rows shown
    // are read again, so no text of it is made.
    const bool open = !m_capReached.load(std::memory_order_relaxed);
    const bool split = m_parts.load(std::memory_order_relaxed) > 1;
    const bool texts = again || (m_show && !target && open && !split);
    const bool shown = texts || (m_show && (target || split));
    const bool keys = !again && m_show && (target || open);
    // The side's columns, looked up once for the block.
    enc.keys.resize(size_t(m_levels));
    for (int l = 0; l < m_levels; ++l) {
        const int k = side.keyIndex.at(l);
        enc.keys[size_t(l)] = {k, &side.fields.at(k), side.norm.at(k), m_keyNative.at(l)};
    }
    enc.columns.resize(size_t(m_n));
    for (int j = 0; j < m_n; ++j) {
        const int idx = target ? m_e.m_targetIndex.at(j) : j;
        enc.columns[size_t(j)] = idx < 0 ? Column()
                                         : Column{idx, &side.fields.at(idx), target ? m_tNorm.at(j) : m_s.norm.at(j), m_native.at(j)};
    }
    const localserver::StoredRows *stored = block.fromStored ? &block.stored : nullptr;
    const bool cs = m_cs;
    for (int i = 0; i < block.rows; ++i) {
        // A stored row's fields enter as they are stored where they can; a row read as
        // values, as its values. `differing`: see appendStoredField.
        auto put = [&](Bytes *compared, Bytes *spilled, Bytes *differing, const Column &c) {
            if (stored)
                return appendStoredField(compared, spilled, differing, *stored, i, c.index, *c.field, c.norm, cs, c.native, &enc.row);
            const QVariant &v = valueAt(block.raw[size_t(i)], c.index);
            const size_t c0 = compared->size(), d0 = differing ? differing->size() : 0;
            appendField(compared, spilled ? spilled : differing, v, *c.field, c.norm, cs, c.native);
            if (differing)
                settleDiffering(*compared, c0, differing, d0);
            return v.isNull();
        };
        EncodedRow &e = block.encoded[size_t(i)];
        e.usable = true;
        e.key = Digest();
        enc.keyBytes.truncate(0);
        e.keyAt = qsizetype(block.keys.size());
        for (const Column &c : enc.keys) {
            // A single NULL key never pairs; with several keys NULL pairs with NULL.
            if (put(&enc.keyBytes, keys ? &block.keys : nullptr, nullptr, c) && m_levels == 1)
                e.usable = false;
        }
        if (e.usable)
            e.key = digestOf(QByteArrayView(enc.keyBytes.data(), qsizetype(enc.keyBytes.size())), m_secret);
        // A short key compared as it was read stands in its digest: nothing more is kept.
        if (keys && e.usable && enc.keyBytes.size() <= 15 && block.keys.size() - size_t(e.keyAt) == enc.keyBytes.size()
            && std::memcmp(block.keys.data() + e.keyAt, enc.keyBytes.data(), enc.keyBytes.size()) == 0)
            block.keys.truncate(size_t(e.keyAt));
        e.keyEnd = qsizetype(block.keys.size());
        enc.fieldBytes.truncate(0);
        enc.shownBytes.truncate(0);
        e.textsAt = qsizetype(block.texts.size());
        Bytes *const differing = shown ? &enc.shownBytes : nullptr;
        for (const Column &c : enc.columns) {
            if (c.index < 0) {
                appendText(&enc.fieldBytes, QStringView());
                if (texts)
                    appendText(&block.texts, QStringView());
                if (shown)
                    enc.shownBytes.push_back(kSameEntry);
                continue;
            }
            if (!texts) {
                put(&enc.fieldBytes, nullptr, differing, c);
                continue;
            }
            const size_t c0 = enc.fieldBytes.size(), t0 = block.texts.size();
            put(&enc.fieldBytes, &block.texts, nullptr, c);
            const size_t d0 = enc.shownBytes.size();
            enc.shownBytes.append(block.texts.data() + t0, block.texts.size() - t0);
            settleDiffering(enc.fieldBytes, c0, &enc.shownBytes, d0);
        }
        e.fields = digestOf(QByteArrayView(enc.fieldBytes.data(), qsizetype(enc.fieldBytes.size())), m_secret);
        e.textsEnd = qsizetype(block.texts.size());
        e.shown = shown ? XXH3_64bits_withSecret(enc.shownBytes.data(), enc.shownBytes.size(), m_secret.data(), m_secret.size()) : 0;
    }
}

bool DataCompareEngine::KeyRun::openParts()
{
    return m_targetParts.open(m_parts, m_secret.salt()) && m_sourceParts.open(m_parts, m_secret.salt());
}

bool DataCompareEngine::KeyRun::splitTable()
{
    // The Target has outgrown its count: its rows so far go to the parts, which leave room
    // for a table several times as large again.
    const qint64 rows = qint64(m_matched.size());
    const qint64 budget = qMax<qint64>(1, m_e.m_p.keyTableBudget);
    m_parts = int(qBound(qint64(2), 4 * (rows * kKeyRowBytes + m_table->keyBytes()) / budget + 1, qint64(kMaxKeyParts)));
    if (!openParts())
        return false;
    bool ok = true;
    m_table->forEach([&](const Digest &key, const TargetRow &row) {
        ok = ok && m_targetParts.add(m_targetParts.partOf(key), {key, row.fields, m_table->rowOf(row), row.shown}, m_table->keyOf(row));
    });
    for (const Unpaired &u : m_unpaired)
        ok = ok && m_targetParts.add(0, {Digest(), u.fields, u.row | kNoPair, u.shown}, {});
    m_table = std::make_unique<KeyTable>(0);
    m_unpaired = {};
    return ok;
}

bool DataCompareEngine::KeyRun::pairTargetBlock(const KeyBlock &block)
{
    if (m_parts == 1 && qint64(m_matched.size()) * kKeyRowBytes + m_table->keyBytes() > m_e.m_p.keyTableBudget && !splitTable())
        return false;
    for (int i = 0; i < block.rows; ++i) {
        const EncodedRow &e = block.encoded[size_t(i)];
        const qint64 row = qint64(m_matched.size());
        m_matched.push_back(false);
        if (!e.usable) {
            // Never pairs: stays a Target-only row, kept to be shown.
            if (m_maxRows > 0) {
                if (m_parts > 1) {
                    if (!m_targetParts.add(0, {Digest(), e.fields, row | kNoPair, e.shown}, {}))
                        return false;
                } else {
                    m_unpaired.push_back({row, e.fields, e.shown});
                }
            }
            continue;
        }
        if (m_parts > 1) {
            if (!m_targetParts.add(m_targetParts.partOf(e.key), {e.key, e.fields, row, e.shown}, keyOf(block, e)))
                return false;
            continue;
        }
        // Fetch the slot of a later row while this one is stored.
        if (i + 8 < block.rows && block.encoded[size_t(i + 8)].usable)
            m_table->prefetch(block.encoded[size_t(i + 8)].key);
        m_table->add(e.key, e.fields, e.shown, row, keyOf(block, e));
    }
    return true;
}

bool DataCompareEngine::KeyRun::finishTarget()
{
    if (m_targetDone)
        return true;
    m_targetDone = true;
    return m_parts == 1 || m_targetParts.finish();
}

bool DataCompareEngine::KeyRun::pairSourceBlock(const KeyBlock &block)
{
    const char *texts = block.texts.data();
    for (int i = 0; i < block.rows; ++i) {
        // Fetch the slot of a later row, and the row a nearer one takes, whose slot came by now.
        if (i + 8 < block.rows && block.encoded[size_t(i + 8)].usable)
            m_table->prefetch(block.encoded[size_t(i + 8)].key);
        if (i + 4 < block.rows && block.encoded[size_t(i + 4)].usable)
            m_table->prefetchTake(block.encoded[size_t(i + 4)].key);
        const EncodedRow &e = block.encoded[size_t(i)];
        ++m_sourceSeen;
        // Each Source row takes the first remaining Target row of its key.
        const TargetRow *partner = e.usable ? m_table->take(e.key) : nullptr;
        if (partner) {
            m_matched[size_t(m_table->rowOf(*partner))] = true;
            if (e.fields == partner->fields)
                continue;
        }
        ++m_r.differentRecords;
        if (m_r.shownRecords >= m_maxRows)
            continue;
        Pending p{m_r.differentRecords, std::string(texts + e.textsAt, size_t(e.textsEnd - e.textsAt)), partner != nullptr, {}};
        if (partner)
            p.target = asCompared(e.key, partner->fields, partner->shown, true, m_table->keyOf(*partner));
        m_pending.push_back(std::move(p));
        if (++m_r.shownRecords >= m_maxRows)
            m_capReached.store(true, std::memory_order_relaxed);
    }
    return true;
}

bool DataCompareEngine::KeyRun::storeSourceBlock(const KeyBlock &block)
{
    for (int i = 0; i < block.rows; ++i) {
        const EncodedRow &e = block.encoded[size_t(i)];
        // A key that never pairs waits in the first part, in its place among the others.
        const KeyRecord record{e.usable ? e.key : Digest(), e.fields, m_sourceSeen++ | (e.usable ? 0 : kNoPair), e.shown};
        if (!m_sourceParts.add(e.usable ? m_sourceParts.partOf(e.key) : 0, record, keyOf(block, e)))
            return false;
    }
    return true;
}

void DataCompareEngine::KeyRun::pair()
{
    try {
        while (KeyBlock *block = m_ring.nextEncoded()) {
            bool ok = false;
            if (block->target)
                ok = pairTargetBlock(*block);
            else if (!finishTarget())
                ok = false;
            else
                ok = m_parts > 1 ? storeSourceBlock(*block) : pairSourceBlock(*block);
            if (!ok) {
                m_diskFailed = true;
                m_ring.stop();
                return;
            }
            m_ring.consumed();
        }
        if (!finishTarget() || (m_parts > 1 && !m_sourceParts.finish())) {
            m_diskFailed = true;
            m_ring.stop();
        }
    } catch (...) {
        m_workerFailed = true;
        m_ring.stop();
    }
}

DataCompareEngine::KeyRun::ReadEnd DataCompareEngine::KeyRun::read(Side &side, bool target, qint64 total)
{
    constexpr int kBlockRows = 1024;   // few hand-offs between the threads
    // Rows that can come as stored are made into values by the encoding threads: this one
    // only reads them. The rows the record set holds already come as values.
    const bool stored = side.rs.readsStored();
    bool rest = false;
    KeyBlock *block = nullptr;
    for (side.rs.moveFirst(); !side.rs.eof(); side.rs.moveNext()) {
        if (m_e.m_sink->cancelled())
            return ReadCancelled;
        ++side.rows;
        if ((side.rows & 63) == 1)
            m_e.tick(side.rows, total);
        if (!block) {
            if (!(block = m_ring.startFill()))
                return ReadStopped;
            block->target = target;
            block->fromStored = false;
            block->rows = 0;
            if (block->raw.size() < size_t(kBlockRows))
                block->raw.resize(size_t(kBlockRows));
        }
        // The row changes places with one of an encoded block: no copy, and the record set
        // reads a later row into values whose room it may reuse.
        side.rs.swapRow(&block->raw[size_t(block->rows)]);
        if (++block->rows == kBlockRows) {
            m_ring.filled();
            block = nullptr;
        }
        if (stored && side.rs.atLastHeld()) {
            rest = true;
            break;
        }
    }
    if (block)
        m_ring.filled();
    for (bool more = rest; more;) {
        if (!(block = m_ring.startFill()))
            return ReadStopped;
        block->target = target;
        block->fromStored = true;
        block->stored.clear();
        more = side.rs.readStored(&block->stored, kBlockRows);
        block->rows = block->stored.size();
        if (block->rows == 0)
            break;
        // Asked and told row by row, as the rows read as values are.
        for (int i = 0; i < block->rows; ++i) {
            if (m_e.m_sink->cancelled())
                return ReadCancelled;
            if ((++side.rows & 63) == 1)
                m_e.tick(side.rows, total);
        }
        m_ring.filled();
    }
    return ReadAll;
}

bool DataCompareEngine::KeyRun::cancelled()
{
    return (++m_polls & 4095) == 0 && m_e.m_sink->cancelled();
}

void DataCompareEngine::KeyRun::keepLeftovers(KeyTable &table, const std::vector<Unpaired> &unpaired)
{
    if (m_maxRows <= 0)
        return;
    // The first rows in the Target's order, whatever part they came from.
    struct Left {
        qint64 row;
        Digest key;
        const TargetRow *t;   ///< nullptr: a key that never pairs
        Digest fields;
        quint64 shown;
    };
    std::vector<Left> left;
    table.forEach([&](const Digest &key, const TargetRow &row) { left.push_back({table.rowOf(row), key, &row, row.fields, row.shown}); });
    for (const Unpaired &u : unpaired)
        left.push_back({u.row, Digest(), nullptr, u.fields, u.shown});
    auto byRow = [](const Left &x, const Left &y) { return x.row < y.row; };
    if (qint64(left.size()) > m_maxRows) {
        std::nth_element(left.begin(), left.begin() + m_maxRows, left.end(), byRow);
        left.resize(size_t(m_maxRows));
    }
    for (const Left &l : left)
        m_leftovers.push_back({l.row, asCompared(l.key, l.fields, l.shown, l.t != nullptr, l.t ? table.keyOf(*l.t) : QByteArrayView())});
    std::sort(m_leftovers.begin(), m_leftovers.end(), [](const Leftover &x, const Leftover &y) { return x.row < y.row; });
    if (qint64(m_leftovers.size()) > m_maxRows)
        m_leftovers.resize(size_t(m_maxRows));
}

bool DataCompareEngine::KeyRun::pairParts()
{
    // One key table for every part, sized for the largest: its memory is touched once.
    qint64 largest = 0;
    for (int part = 0; part < m_parts; ++part)
        largest = qMax(largest, m_targetParts.records(part));
    KeyTable table{size_t(largest)};
    for (int part = 0; part < m_parts; ++part) {
        if (m_e.m_sink->cancelled()) {
            m_r.outcome = DataCompareOutcome::Cancelled;
            return false;
        }
        bool stop = false;
        // A pass over a part that ended early was cancelled, or could not read its file.
        auto passEnded = [&] {
            if (stop)
                m_r.outcome = DataCompareOutcome::Cancelled;
            else
                m_diskFailed = true;
            return false;
        };
        {
            if (part > 0)
                table.reset(size_t(largest));
            std::vector<Unpaired> unpaired;
            if (!m_targetParts.forEach(part, [&](const KeyRecord &rec, QByteArrayView key) {
                    if (rec.row & kNoPair)
                        unpaired.push_back({rec.row & ~kNoPair, rec.fields, rec.shown});
                    else
                        table.add(rec.key, rec.fields, rec.shown, rec.row, key);
                    return !(stop = cancelled());
                }))
                return passEnded();
            m_targetParts.drop(part);
            std::vector<Shown> found;
            if (!m_sourceParts.forEach(part, [&](const KeyRecord &rec, QByteArrayView key) {
                    const bool usable = !(rec.row & kNoPair);
                    const TargetRow *partner = usable ? table.take(rec.key) : nullptr;
                    if (partner) {
                        m_matched[size_t(table.rowOf(*partner))] = true;
                        if (rec.fields == partner->fields)
                            return !(stop = cancelled());
                    }
                    ++m_r.differentRecords;
                    if (qint64(found.size()) < m_maxRows) {
                        Shown sh{rec.row & ~kNoPair, partner ? table.rowOf(*partner) : -1, asCompared(rec.key, rec.fields, rec.shown, usable, key), {}};
                        if (partner)
                            sh.t = asCompared(rec.key, partner->fields, partner->shown, true, table.keyOf(*partner));
                        found.push_back(std::move(sh));
                    }
                    return !(stop = cancelled());
                }))
                return passEnded();
            m_sourceParts.drop(part);
            // The first differing rows in the Source's order, whatever part they came from.
            std::move(found.begin(), found.end(), std::back_inserter(m_shownList));
            std::sort(m_shownList.begin(), m_shownList.end(), [](const Shown &x, const Shown &y) { return x.source < y.source; });
            if (qint64(m_shownList.size()) > m_maxRows)
                m_shownList.resize(size_t(m_maxRows));
            keepLeftovers(table, unpaired);
        }
    }
    return true;
}

bool DataCompareEngine::KeyRun::readAgain(Side &side, bool target, const std::vector<RowAsCompared *> &rows)
{
    if (rows.empty())
        return true;
    // The rows of one key are read by one query, so that each is told from the others by
    // its values; a key that never pairs (a NULL) is one key.
    std::unordered_map<Digest, std::vector<RowAsCompared *>, DigestHash> byKey;
    std::vector<Digest> order;
    for (RowAsCompared *r : rows) {
        const Digest k = r->usable ? r->key : Digest();
        auto &list = byKey[k];
        if (list.empty())
            order.push_back(k);
        list.push_back(r);
    }
    QStringList columns;
    for (int l = 0; l < m_levels; ++l)
        columns << QuoteName(side.fields.at(side.keyIndex.at(l)).name);
    const bool oneColumn = m_levels == 1;
    // Literals per query: a long IN list for one key column, fewer conditions for several.
    const int perQuery = oneColumn ? 1000 : 100;
    Encoder enc;
    size_t next = 0;
    while (next < order.size()) {
        if (m_e.m_sink->cancelled()) {
            m_r.outcome = DataCompareOutcome::Cancelled;
            return false;
        }
        // The keys of this query and the conditions they give.
        std::vector<Digest> keys;
        QStringList inList, conditions;
        QSet<QString> seen;
        bool nullKey = false;
        for (; next < order.size() && inList.size() + conditions.size() < perQuery; ++next) {
            const Digest &k = order[next];
            keys.push_back(k);
            for (const RowAsCompared *r : byKey[k]) {
                const std::string bytes = !r->usable ? std::string(size_t(m_levels), '\0')
                                          : r->keyBytes.empty() ? shortKeyBytes(r->key)
                                                                 : r->keyBytes;
                const char *p = bytes.data();
                const char *end = p + bytes.size();
                QStringList parts;
                bool ok = true;
                for (int l = 0; l < m_levels && ok; ++l) {
                    QString literal;
                    bool isNull = false;
                    ok = keyLiteral(p, end, side.fields.at(side.keyIndex.at(l)), &literal, &isNull);
                    if (ok && oneColumn) {
                        if (isNull)
                            nullKey = true;
                        else if (!seen.contains(literal)) {
                            seen.insert(literal);
                            inList << literal;
                        }
                    } else if (ok) {
                        parts << columns.at(l) + (isNull ? QStringLiteral(" IS NULL") : QStringLiteral(" = ") + literal);
                    }
                }
                if (ok && !oneColumn) {
                    const QString c = QLatin1Char('(') + parts.join(QLatin1String(" AND ")) + QLatin1Char(')');
                    if (!seen.contains(c)) {
                        seen.insert(c);
                        conditions << c;
                    }
                }
            }
        }
        if (oneColumn) {
            if (!inList.isEmpty())
                conditions << columns.at(0) + QStringLiteral(" IN (") + inList.join(QLatin1Char(',')) + QLatin1Char(')');
            if (nullKey)
                conditions << columns.at(0) + QStringLiteral(" IS NULL");
        }
        if (conditions.isEmpty())
            continue;   // no key could be read back: those rows show as changed
        const QString sql = side.select + QStringLiteral(" WHERE ") + conditions.join(QLatin1String(" OR "));
        ado::Recordset rs;
        if (m_e.m_open(side.p->server, sql, rs, side.p->database) == -1 || !rs.isOpen())
            return false;
        rs.setCacheSize(kReadBlock);
        // Each row read takes the first row of its key, of this query, that is still
        // without one and was compared with its values.
        std::unordered_set<Digest, DigestHash> asked(keys.begin(), keys.end());
        qint64 left = 0;
        for (const Digest &k : keys)
            left += qint64(byKey[k].size());
        KeyBlock block;
        block.target = target;
        block.raw.resize(1024);
        auto match = [&] {
            encode(block, enc, true);
            for (int i = 0; i < block.rows && left > 0; ++i) {
                const EncodedRow &e = block.encoded[size_t(i)];
                const Digest k = e.usable ? e.key : Digest();
                if (!asked.count(k))
                    continue;
                for (RowAsCompared *r : byKey[k]) {
                    if (r->found || r->usable != e.usable || !(r->fields == e.fields) || r->shown != e.shown)
                        continue;
                    r->found = true;
                    r->cells.resize(m_n);
                    readCells(block.texts.data() + e.textsAt, block.texts.data() + e.textsEnd, target ? m_tFields : m_sFields,
                              &r->cells);
                    --left;
                    break;
                }
            }
            block.rows = 0;
        };
        for (rs.moveFirst(); !rs.eof() && left > 0; rs.moveNext()) {
            rs.swapRow(&block.raw[size_t(block.rows)]);
            if (++block.rows == int(block.raw.size())) {
                match();
                if (m_e.m_sink->cancelled()) {
                    m_r.outcome = DataCompareOutcome::Cancelled;
                    return false;
                }
            }
        }
        if (rs.error().isError())
            return false;
        match();
    }
    for (RowAsCompared *r : rows)
        if (!r->found)
            r->cells = keyCells(*r, side, target);
    return true;
}

bool DataCompareEngine::KeyRun::readShownAgain()
{
    // Only the Target-only rows the grid still takes are read.
    const qint64 room = m_maxRows - qint64(m_pending.size() + m_shownList.size());
    if (qint64(m_leftovers.size()) > qMax<qint64>(0, room))
        m_leftovers.resize(size_t(qMax<qint64>(0, room)));
    std::vector<RowAsCompared *> sources, targets;
    for (Pending &p : m_pending)
        if (p.paired)
            targets.push_back(&p.target);
    for (Shown &sh : m_shownList) {
        sources.push_back(&sh.s);
        if (sh.target >= 0)
            targets.push_back(&sh.t);
    }
    for (Leftover &l : m_leftovers)
        targets.push_back(&l.t);
    return readAgain(m_s, false, sources) && readAgain(m_t, true, targets);
}

bool DataCompareEngine::KeyRun::show()
{
    for (const Pending &p : m_pending) {
        readCells(p.texts.data(), p.texts.data() + p.texts.size(), m_sFields, &m_a);
        if (p.paired)
            addPair(p.number, m_a, false, p.target.cells, !p.target.found);
        else
            m_e.m_sink->addRow(oneSided(p.number, DiffRowKind::OnlyInSource, m_a));
    }
    for (const Shown &sh : m_shownList) {
        const qint64 number = ++m_r.shownRecords;
        if (sh.target < 0)
            m_e.m_sink->addRow(oneSidedRow(number, DiffRowKind::OnlyInSource, sh.s));
        else
            addPair(number, sh.s.cells, !sh.s.found, sh.t.cells, !sh.t.found);
    }
    return true;
}

bool DataCompareEngine::KeyRun::leftovers()
{
    // Target rows left unmatched, in Target order, numbered from 1.
    qint64 leftover = 0;
    size_t next = 0;
    for (qint64 k = 0; k < qint64(m_matched.size()); ++k) {
        if (m_matched[size_t(k)])
            continue;
        ++leftover;
        ++m_r.differentRecords;
        if (m_r.shownRecords < m_maxRows && next < m_leftovers.size()) {
            if (m_e.m_sink->cancelled()) {
                m_r.outcome = DataCompareOutcome::Cancelled;
                return false;
            }
            const Leftover &l = m_leftovers[next++];
            if (l.row != k)
                return false;   // the rows kept are not the first ones left: never shown as such
            m_e.m_sink->addRow(oneSidedRow(leftover, DiffRowKind::OnlyInTarget, l.t));
            ++m_r.shownRecords;
        }
    }
    return true;
}

DataCompareResult DataCompareEngine::KeyRun::failed()
{
    m_r.failure = m_diskFailed ? QStringLiteral("A temporary file for the comparison could not be written.")
                               : DataReadFailureText();
    m_r.outcome = DataCompareOutcome::Failed;
    return m_r;
}

DataCompareResult DataCompareEngine::KeyRun::run()
{
    if (m_parts > 1 && !openParts()) {
        m_r.failure = tempFileRefusal();
        m_r.outcome = DataCompareOutcome::Failed;
        return m_r;
    }

    // Two threads are left to this one's reading and the pairing: one encodes, more only
    // where more cores are ours and the tables are large enough to keep them busy (a run
    // over many small tables would mostly start and stop threads).
    constexpr qint64 kRowsForMoreEncoders = 100000;
    const bool large = qMax(m_s.p->count, m_t.p->count) >= kRowsForMoreEncoders;
    const int encoders = large ? qBound(1, QThread::idealThreadCount() - 2, 3) : 1;
    std::vector<std::thread> threads;
    // Every way out stops and joins the other threads first.
    struct Join {
        BlockRing &ring;
        std::vector<std::thread> &threads;
        void now()
        {
            for (std::thread &th : threads)
                if (th.joinable())
                    th.join();
        }
        ~Join()
        {
            ring.stop();
            now();
        }
    } join{m_ring, threads};
    auto stopThreads = [&]() {
        m_ring.stop();
        join.now();
    };
    for (int i = 0; i < encoders; ++i)
        threads.emplace_back([this]() {
            try {
                Encoder enc;
                enc.keyBytes.reserve(256);
                enc.fieldBytes.reserve(4096);
                qint64 seq = 0;
                while (KeyBlock *block = m_ring.takeRaw(&seq)) {
                    encode(*block, enc);
                    m_ring.encoded(seq);
                }
            } catch (...) {
                m_workerFailed = true;
                m_ring.stop();
            }
        });
    threads.emplace_back([this]() { pair(); });

    DataCompareSink *sink = m_e.m_sink;
    const qint64 tTotal = qMax<qint64>(1, m_t.p->count);
    ReadEnd how = read(m_t, true, tTotal);
    m_r.targetRows = m_t.rows;
    if (how != ReadAll) {
        stopThreads();
        if (how == ReadCancelled) {
            m_r.outcome = DataCompareOutcome::Cancelled;
            return m_r;
        }
        return failed();
    }
    sink->step(m_t.rows, tTotal);
    if (m_t.rs.error().isError()) {
        stopThreads();
        m_e.fail(&m_r);
        return m_r;
    }

    const qint64 sTotal = qMax<qint64>(1, m_s.p->count);
    how = read(m_s, false, sTotal);
    if (how == ReadCancelled) {
        stopThreads();
        m_r.sourceRows = m_s.rows;
        m_r.outcome = DataCompareOutcome::Cancelled;
        return m_r;
    }
    m_ring.close();
    join.now();
    m_r.sourceRows = m_s.rows;
    if (how == ReadStopped || m_workerFailed || m_diskFailed)
        return failed();
    sink->step(m_s.rows, sTotal);
    if (m_s.rs.error().isError()) {
        m_e.fail(&m_r);
        return m_r;
    }
    // Both sides are read to their ends: their sessions serve the rows read again, where
    // another session would be opened for them.
    m_s.rs.close();
    m_t.rs.close();

    try {
        if (m_parts > 1) {
            if (!pairParts())
                return m_r.outcome == DataCompareOutcome::Cancelled ? m_r : failed();
        } else {
            keepLeftovers(*m_table, m_unpaired);
            m_table.reset();
            m_unpaired = {};
        }
        if (!readShownAgain())
            return m_r.outcome == DataCompareOutcome::Cancelled ? m_r : failed();
    } catch (const std::bad_alloc &) {
        return failed();
    }
    if (!show() || !leftovers())
        return m_r.outcome == DataCompareOutcome::Cancelled ? m_r : failed();
    m_r.outcome = m_r.differentRecords > 0 ? DataCompareOutcome::Different : DataCompareOutcome::Identical;
    return m_r;
}

DataCompareResult DataCompareEngine::runByKey(Side &s, Side &t)
{
    KeyRun run(*this, s, t);
    return run.run();
}
