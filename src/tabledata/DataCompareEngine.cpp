#include "tabledata/DataCompareEngine.h"

#include "catalog/DataAccess.h"
#include "catalog/IgnoredColumns.h"
#include "catalog/TableStructure.h"
#include "core/CancelFlags.h"
#include "core/Settings.h"
#include "core/SqlText.h"
#include "tabledata/ValueText.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTemporaryFile>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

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

/// 128 bits of a byte string: short strings stand as themselves (no two texts of up to
/// 15 bytes share a digest), longer ones through MD5.
Digest digestOf(QByteArrayView bytes, QCryptographicHash &md5)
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
    md5.reset();
    md5.addData(bytes);
    const QByteArrayView r = md5.resultView();
    std::memcpy(&d.a, r.data(), 8);
    std::memcpy(&d.b, r.data() + 8, 8);
    d.b &= ~(quint64(0x80) << 56);   // never the mark of a short string
    return d;
}

/// Asks that a large table be backed by large pages where the system offers them: a table
/// touched at random then costs a handful of page faults and TLB misses, not one per page.
void adviseLargePages(void *p, size_t bytes)
{
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t kPage = 4096;
    if (!p || bytes < (size_t(4) << 20))
        return;
    const uintptr_t from = (uintptr_t(p) + kPage - 1) & ~(kPage - 1);
    const uintptr_t to = (uintptr_t(p) + bytes) & ~(kPage - 1);
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#else
    Q_UNUSED(p);
    Q_UNUSED(bytes);
#endif
}

/// What is kept of each Target row while the Source is read.
struct TargetRow {
    Digest fields;            ///< digest of its compared fields
    qint64 next;              ///< the next Target row with the same key, -1 none
    qint64 spillAt;           ///< where its texts start in the spill file
};

/// The Target rows in the order read, in one block of memory that grows by doubling.
class TargetRows
{
public:
    explicit TargetRows(size_t expected) { grow(qMax<size_t>(expected, 1024)); }
    ~TargetRows() { std::free(m_rows); }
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

private:
    void grow(size_t capacity)
    {
        auto *bigger = static_cast<TargetRow *>(std::realloc(m_rows, capacity * sizeof(TargetRow)));
        if (!bigger)
            throw std::bad_alloc();
        m_rows = bigger;
        m_capacity = capacity;
        adviseLargePages(m_rows, capacity * sizeof(TargetRow));
    }

    TargetRow *m_rows = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

/// Target rows by key digest: per key the first and last remaining row of its queue.
/// Open addressing over one array, so that a look-up costs one probe sequence and no node
/// is allocated per key. Rows are stored as their number + 1: a slot of zeros is free, and
/// a key whose rows are all taken keeps its slot with head -1.
class KeyQueues
{
public:
    struct Slot {
        Digest key;
        qint64 head;
        qint64 tail;
    };

    explicit KeyQueues(size_t expected) { rehash(capacityFor(expected)); }

    /// Starts fetching the slot of `key`, so that the look-up that follows finds it cached.
    void prefetch(const Digest &key) const { __builtin_prefetch(m_slots.get() + (DigestHash()(key) & (m_capacity - 1)), 1); }
    /// The slot of `key`, added (no rows, head -1) when missing.
    Slot &insert(const Digest &key)
    {
        if ((m_used + 1) * 2 > m_capacity)
            rehash(m_capacity * 2);
        Slot &s = probe(m_slots.get(), m_capacity, key);
        if (s.head == 0) {
            s.key = key;
            s.head = -1;
            ++m_used;
        }
        return s;
    }
    /// The slot of `key`, nullptr when the key never came.
    Slot *find(const Digest &key)
    {
        Slot &s = probe(m_slots.get(), m_capacity, key);
        return s.head == 0 ? nullptr : &s;
    }

private:
    struct Free {
        void operator()(Slot *p) const { std::free(p); }
    };
    static size_t capacityFor(size_t n)
    {
        size_t c = 1024;
        while (c < n * 2)
            c *= 2;
        return c;
    }
    static Slot &probe(Slot *table, size_t capacity, const Digest &key)
    {
        const size_t mask = capacity - 1;
        for (size_t i = DigestHash()(key) & mask;; i = (i + 1) & mask) {
            Slot &s = table[i];
            if (s.head == 0 || s.key == key)
                return s;
        }
    }
    void rehash(size_t capacity)
    {
        // Zeroed pages straight from the system: a large table costs nothing until used.
        std::unique_ptr<Slot[], Free> bigger(static_cast<Slot *>(std::calloc(capacity, sizeof(Slot))));
        if (!bigger)
            throw std::bad_alloc();
        adviseLargePages(bigger.get(), capacity * sizeof(Slot));
        for (size_t i = 0; i < m_capacity; ++i)
            if (m_slots[i].head != 0)
                probe(bigger.get(), capacity, m_slots[i].key) = m_slots[i];
        m_slots = std::move(bigger);
        m_capacity = capacity;
    }

    std::unique_ptr<Slot[], Free> m_slots;
    size_t m_capacity = 0;
    size_t m_used = 0;
};

/// One row as the comparing thread needs it: the digests of its key and compared fields,
/// and where its texts lie in its block's `texts` (none: an empty range).
struct EncodedRow {
    Digest key;
    Digest fields;
    qsizetype textsAt = 0;
    qsizetype textsEnd = 0;
    bool usable = false;      ///< the key may pair
};

/// Rows on their way from the reading thread, through one of the encoding threads, to the
/// comparing thread.
struct KeyBlock {
    bool target = false;
    int rows = 0;
    std::vector<QVector<QVariant>> raw;   ///< the rows as read (exchanged with the record set's)
    std::vector<EncodedRow> encoded;
    QByteArray texts;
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

/// Grid rows made by the comparing thread, handed to the sink by the reading one.
class GridOutbox
{
public:
    void add(DiffGridRow row)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_rows.push_back(std::move(row));
    }
    void deliver(DataCompareSink *sink)
    {
        std::vector<DiffGridRow> rows;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            rows.swap(m_rows);
        }
        for (const DiffGridRow &row : rows)
            sink->addRow(row);
    }

private:
    std::mutex m_mutex;
    std::vector<DiffGridRow> m_rows;
};

/// Appends a length as 7-bit groups, low first.
void appendLength(QByteArray *out, qsizetype n)
{
    do {
        const char c = char(n & 0x7F);
        n >>= 7;
        out->append(n ? char(c | 0x80) : c);
    } while (n);
}

/// Appends a text as one entry of a digest's input: a tag, the length and the characters,
/// a byte each when all of them fit in one, else two. One text gives one byte string and
/// two texts never give the same one.
void appendText(QByteArray *out, QStringView text)
{
    const char16_t *p = text.utf16();
    const qsizetype n = text.size();
    bool narrow = true;
    for (qsizetype i = 0; i < n && narrow; ++i)
        narrow = p[i] < 0x100;
    out->append(narrow ? '\1' : '\2');
    appendLength(out, n);
    if (narrow) {
        const qsizetype at = out->size();
        out->resize(at + n);
        char *dst = out->data() + at;
        for (qsizetype i = 0; i < n; ++i)
            dst[i] = char(p[i]);
    } else {
        out->append(reinterpret_cast<const char *>(p), n * qsizetype(sizeof(char16_t)));
    }
}

/// Appends a value whose text is pure ASCII (see `ValueText::appendAscii`) as one entry,
/// upper-cased when `upper`; false, appending nothing, for any other value.
bool appendAsciiEntry(QByteArray *out, const QVariant &v, const ado::FieldInfo &field, bool upper)
{
    thread_local QByteArray scratch;
    scratch.resize(0);
    if (!ValueText::appendAscii(&scratch, v, field))
        return false;
    if (upper)
        for (char &c : scratch)
            if (c >= 'a' && c <= 'z')
                c = char(c - 32);
    out->append('\1');
    appendLength(out, scratch.size());
    out->append(scratch);
    return true;
}

/// Appends one field's compared text (NULL apart) to a digest's input: the engine's text
/// of the value, trimmed of blanks and upper-cased as `ValueText::normalised` does when
/// `norm` is set. Whole numbers and pure ASCII texts take no allocation. A date or time
/// enters whole: to 100 ns where its type has them, a datetimeoffset with its offset (so that
/// one instant in two offsets is two values).
void appendCompared(QByteArray *out, const QVariant &v, const ado::FieldInfo &field, bool norm, bool caseSensitive)
{
    if (v.isNull()) {
        out->append('\0');
        return;
    }
    // The ASCII texts hold no blanks at their ends, so normalising only upper-cases them.
    if (appendAsciiEntry(out, v, field, norm && !caseSensitive))
        return;
    switch (v.typeId()) {
    case QMetaType::QString: {
        const QString &s = *static_cast<const QString *>(v.constData());
        if (!norm) {
            appendText(out, s);
            return;
        }
        const char16_t *p = reinterpret_cast<const char16_t *>(s.constData());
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
        out->append('\1');
        appendLength(out, e - b);
        const qsizetype at = out->size();
        out->resize(at + (e - b));
        char *dst = out->data() + at;
        for (qsizetype i = b; i < e; ++i) {
            const char16_t c = p[i];
            dst[i - b] = char(!caseSensitive && c >= u'a' && c <= u'z' ? c - 32 : c);
        }
        return;
    }
    default: {
        const QString t = ValueText::text(v, field);
        appendText(out, norm ? ValueText::normalised(t, caseSensitive) : t);
    }
    }
}

/// A value as kept in the spill file until its row is shown: its text as read.
void appendSpilled(QByteArray *out, const QVariant &v, const ado::FieldInfo &field)
{
    if (v.isNull()) {
        out->append('\0');
        return;
    }
    if (appendAsciiEntry(out, v, field, false))
        return;
    if (v.typeId() == QMetaType::QString)
        appendText(out, *static_cast<const QString *>(v.constData()));
    else
        appendText(out, ValueText::text(v, field));
}

/// Reads back one entry of `appendText`/`appendSpilled`; false at a damaged entry.
bool readEntry(const char *&p, const char *end, bool *isNull, QString *text)
{
    if (p >= end)
        return false;
    const char tag = *p++;
    if (tag == '\0') {
        *isNull = true;
        text->clear();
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

/// One field's value as compared and as shown.
struct Cell {
    bool isNull = false;
    QString text;
};

} // namespace

struct DataCompareEngine::Side {
    DataCompareSide *p = nullptr;
    ado::Recordset rs;
    QString sql;
    QVector<ado::FieldInfo> fields;
    QVector<int> keyIndex;    ///< field index of each key level in use
    QVector<bool> norm;       ///< per field: its text may change when normalised
    qint64 rows = 0;          ///< rows read so far
};

DataCompareSink::~DataCompareSink() = default;
void DataCompareSink::phase(int) {}
void DataCompareSink::progress(qint64, qint64) {}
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
    m_sink->progress(done, total);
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
    GetIgnoredColumns(1, IgnoredColumnsKey(src.server.strName, src.database,
                                           IgnoredColumnsTable(src.server, src.database, src.table, src.objectId)),
                      srcIgnored);
    GetIgnoredColumns(1, IgnoredColumnsKey(tgt.server.strName, tgt.database,
                                           IgnoredColumnsTable(tgt.server, tgt.database, tgt.table, tgt.objectId)),
                      tgtIgnored);
    m_sourceCols = comparedColumns(src.server, src.database, src.table, src.objectId, tgtIgnored);

    Side s, t;
    s.p = &src;
    t.p = &tgt;
    const QString list = joinQuoted(m_sourceCols);
    s.sql = (m_sourceCols.isEmpty() ? QStringLiteral("SELECT * FROM ") : QStringLiteral("SELECT ") + list + QStringLiteral(" FROM "))
            + src.qualifiedName;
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
        m_targetCols = comparedColumns(tgt.server, tgt.database, tgt.table, tgt.objectId, srcIgnored);
        t.sql = (m_targetCols.isEmpty() ? QStringLiteral("SELECT * FROM ")
                                        : QStringLiteral("SELECT ") + joinQuoted(m_targetCols) + QStringLiteral(" FROM "))
                + tgt.qualifiedName;
    }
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
    m_sink->progress(walked, total);   // the last figure exact, whatever the throttle skipped
    if (r.outcome == DataCompareOutcome::Cancelled)
        return r;
    if (s.rs.error().isError() || t.rs.error().isError()) {
        fail(&r);
        return r;
    }
    r.outcome = r.differentRecords > 0 ? DataCompareOutcome::Different : DataCompareOutcome::Identical;
    return r;
}

DataCompareResult DataCompareEngine::runByKey(Side &s, Side &t)
{
    DataCompareResult r;
    const int n = s.fields.size();
    const int levels = s.keyIndex.size();
    const bool show = m_p.showDiffRecords;
    const bool cs = m_p.caseSensitive;
    QVector<Cell> a(n), b(n);   // the comparing thread's, then (b) the leftovers'
    QVector<bool> tNorm(n, true);
    for (int j = 0; j < n; ++j)
        tNorm[j] = m_targetIndex.at(j) < 0 || t.norm.at(m_targetIndex.at(j));
    constexpr qsizetype kSpillBlock = 1 << 20;
    constexpr int kBlockRows = 256;

    // Target texts of rows that may be shown are kept in a spill file, not in memory.
    QTemporaryFile spill;
    qint64 spillPos = 0;
    QByteArray spillBytes;
    if (show && !spill.open()) {
        r.failure = QStringLiteral("A temporary file for the comparison could not be created.");
        r.outcome = DataCompareOutcome::Failed;
        return r;
    }
    if (show)
        spillBytes.reserve(kSpillBlock + 64 * 1024);
    // Sized once from the count; a table that grew since just grows them.
    const size_t expected = size_t(qBound<qint64>(0, t.p->count, qint64(50000000)));
    TargetRows rows(expected);
    std::vector<bool> matched;
    matched.reserve(expected);
    KeyQueues byKey(expected);

    static const QVariant kMissing;   // a field the Target lacks compares as ""
    auto valueAt = [](const QVector<QVariant> &row, int index) -> const QVariant & {
        return index >= 0 && index < row.size() ? row.at(index) : kMissing;
    };
    auto flushSpill = [&]() {
        if (spillBytes.isEmpty())
            return true;
        const bool ok = spill.write(spillBytes) == spillBytes.size();
        spillPos += spillBytes.size();
        spillBytes.resize(0);
        return ok;
    };
    auto readCells = [n](const char *p, const char *end, QVector<Cell> *cells) {
        for (int j = 0; j < n; ++j) {
            Cell &c = (*cells)[j];
            if (!readEntry(p, end, &c.isNull, &c.text)) {
                c.isNull = false;
                c.text.clear();
            }
        }
    };
    auto readSpill = [&](qint64 k, QVector<Cell> *cells) {
        const qint64 from = rows[size_t(k)].spillAt;
        const qint64 to = size_t(k + 1) < rows.size() ? rows[size_t(k + 1)].spillAt : spillPos;
        spill.seek(from);
        const QByteArray bytes = spill.read(to - from);
        readCells(bytes.constData(), bytes.constData() + bytes.size(), cells);
    };

    // This thread only reads both tables, Target first, and hands the rows on in blocks.
    // Encoding threads turn each row into the digests of its key and of its compared
    // fields (each entry a NULL flag, the length and the text), and the texts that may be
    // shown; the comparing thread takes the blocks back in the order read and pairs them,
    // so that the results do not depend on which thread encoded what.
    std::atomic<bool> capReached(!show || m_p.maxRows <= 0);
    auto encodeBlock = [&](KeyBlock &block, QByteArray &keyBytes, QByteArray &fieldBytes, QCryptographicHash &md5) {
        const bool target = block.target;
        const Side &side = target ? t : s;
        block.encoded.resize(size_t(block.rows));
        block.texts.resize(0);
        // Texts of Source rows are needed only until the grid is full; the flag only ever
        // turns on, after the comparing thread has taken every row that was shown.
        const bool texts = target ? show : !capReached.load(std::memory_order_relaxed);
        for (int i = 0; i < block.rows; ++i) {
            const QVector<QVariant> &row = block.raw[size_t(i)];
            EncodedRow &e = block.encoded[size_t(i)];
            e.usable = true;
            keyBytes.resize(0);
            for (int l = 0; l < levels; ++l) {
                const int k = side.keyIndex.at(l);
                const QVariant &v = valueAt(row, k);
                // A single NULL key never pairs; with several keys NULL pairs with NULL.
                if (v.isNull() && levels == 1)
                    e.usable = false;
                appendCompared(&keyBytes, v, side.fields.at(k), side.norm.at(k), cs);
            }
            if (e.usable)
                e.key = digestOf(keyBytes, md5);
            fieldBytes.resize(0);
            for (int j = 0; j < n; ++j) {
                const int idx = target ? m_targetIndex.at(j) : j;
                if (idx < 0)
                    appendText(&fieldBytes, QStringView());
                else
                    appendCompared(&fieldBytes, valueAt(row, idx), side.fields.at(idx), target ? tNorm.at(j) : s.norm.at(j), cs);
            }
            e.fields = digestOf(fieldBytes, md5);
            e.textsAt = block.texts.size();
            if (texts) {
                for (int j = 0; j < n; ++j) {
                    const int idx = target ? m_targetIndex.at(j) : j;
                    if (idx < 0)
                        appendText(&block.texts, QStringView());
                    else
                        appendSpilled(&block.texts, valueAt(row, idx), side.fields.at(idx));
                }
            }
            e.textsEnd = block.texts.size();
        }
    };

    const int encoders = qBound(1, int(std::thread::hardware_concurrency()) - 2, 3);
    // Blocks enough that an encoding thread briefly kept off its core does not stop the reading.
    BlockRing ring(64);
    GridOutbox outbox;
    std::atomic<bool> workerFailed(false);
    std::atomic<bool> spillFailed(false);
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
    } join{ring, threads};
    auto stopThreads = [&]() {
        ring.stop();
        join.now();
    };

    for (int i = 0; i < encoders; ++i)
        threads.emplace_back([&]() {
            try {
                QCryptographicHash md5(QCryptographicHash::Md5);
                QByteArray keyBytes, fieldBytes;
                keyBytes.reserve(256);
                fieldBytes.reserve(4096);
                qint64 seq = 0;
                while (KeyBlock *block = ring.takeRaw(&seq)) {
                    encodeBlock(*block, keyBytes, fieldBytes, md5);
                    ring.encoded(seq);
                }
            } catch (...) {
                workerFailed = true;
                ring.stop();
            }
        });

    threads.emplace_back([&]() {
        try {
            bool spillDone = !show;
            // The Target's texts all in the spill file before a row of it is read back.
            auto finishSpill = [&]() {
                if (spillDone)
                    return true;
                spillDone = true;
                if (flushSpill() && spill.flush())
                    return true;
                spillFailed = true;
                ring.stop();
                return false;
            };
            while (KeyBlock *block = ring.nextEncoded()) {
                const char *texts = block->texts.constData();
                if (block->target) {
                    const qint64 base = spillPos + spillBytes.size();
                    for (int i = 0; i < block->rows; ++i) {
                        // Fetch the slot of a later row while this one is stored.
                        if (i + 8 < block->rows && block->encoded[size_t(i + 8)].usable)
                            byKey.prefetch(block->encoded[size_t(i + 8)].key);
                        const EncodedRow &e = block->encoded[size_t(i)];
                        const qint64 k = qint64(rows.size());
                        rows.push_back({e.fields, -1, base + e.textsAt});
                        matched.push_back(false);
                        if (e.usable) {
                            KeyQueues::Slot &q = byKey.insert(e.key);
                            if (q.head < 0)
                                q.head = k + 1;
                            else
                                rows[size_t(q.tail - 1)].next = k;
                            q.tail = k + 1;
                        }
                    }
                    if (show) {
                        spillBytes.append(block->texts);
                        if (spillBytes.size() >= kSpillBlock && !flushSpill()) {
                            spillFailed = true;
                            ring.stop();
                            return;
                        }
                    }
                    ring.consumed();
                    continue;
                }
                if (!finishSpill())
                    return;
                for (int i = 0; i < block->rows; ++i) {
                    if (i + 8 < block->rows && block->encoded[size_t(i + 8)].usable)
                        byKey.prefetch(block->encoded[size_t(i + 8)].key);
                    const EncodedRow &e = block->encoded[size_t(i)];
                    // Each Source row takes the first remaining Target row of its key.
                    qint64 partner = -1;
                    if (e.usable) {
                        KeyQueues::Slot *q = byKey.find(e.key);
                        if (q && q->head > 0) {
                            partner = q->head - 1;
                            const qint64 after = rows[size_t(partner)].next;
                            q->head = after < 0 ? -1 : after + 1;
                        }
                    }
                    if (partner >= 0) {
                        matched[size_t(partner)] = true;
                        if (e.fields == rows[size_t(partner)].fields)
                            continue;
                    }
                    ++r.differentRecords;
                    if (!show || r.shownRecords >= m_p.maxRows)
                        continue;
                    readCells(texts + e.textsAt, texts + e.textsEnd, &a);
                    if (partner < 0) {
                        outbox.add(oneSided(r.differentRecords, DiffRowKind::OnlyInSource, a));
                    } else {
                        readSpill(partner, &b);
                        DiffGridRow rs, rt;
                        rs.number = rt.number = r.differentRecords;
                        rs.kind = DiffRowKind::PairSource;
                        rt.kind = DiffRowKind::PairTarget;
                        for (int j = 0; j < n; ++j) {
                            const bool red = cellsDiffer(a.at(j), b.at(j));
                            rs.texts << shownText(a.at(j));
                            rt.texts << shownText(b.at(j));
                            rs.red << red;
                            rt.red << red;
                        }
                        outbox.add(std::move(rs));
                        outbox.add(std::move(rt));
                    }
                    if (++r.shownRecords >= m_p.maxRows)
                        capReached.store(true, std::memory_order_relaxed);
                }
                ring.consumed();
            }
            finishSpill();   // an empty Source still reads the leftovers back
        } catch (...) {
            workerFailed = true;
            ring.stop();
        }
    });

    // 0 read to the end, 1 cancelled, 2 another thread or the spill failed.
    auto readSide = [&](Side &side, bool target, qint64 total) -> int {
        KeyBlock *block = nullptr;
        for (side.rs.moveFirst(); !side.rs.eof(); side.rs.moveNext()) {
            if (m_sink->cancelled())
                return 1;
            ++side.rows;
            if ((side.rows & 63) == 1)
                tick(side.rows, total);
            if (!block) {
                if (!(block = ring.startFill()))
                    return 2;
                block->target = target;
                block->rows = 0;
                if (block->raw.size() < size_t(kBlockRows))
                    block->raw.resize(size_t(kBlockRows));
            }
            // The row changes places with one of an encoded block: no copy, and the
            // record set reads a later row into values whose room it may reuse.
            side.rs.swapRow(&block->raw[size_t(block->rows)]);
            if (++block->rows == kBlockRows) {
                ring.filled();
                block = nullptr;
                outbox.deliver(m_sink);
            }
        }
        if (block)
            ring.filled();
        return 0;
    };
    auto failed = [&]() {
        r.failure = spillFailed ? QStringLiteral("A temporary file for the comparison could not be written.")
                                : DataReadFailureText();
        r.outcome = DataCompareOutcome::Failed;
        return r;
    };

    const qint64 tTotal = qMax<qint64>(1, t.p->count);
    int how = readSide(t, true, tTotal);
    r.targetRows = t.rows;
    if (how != 0) {
        stopThreads();
        if (how == 1) {
            r.outcome = DataCompareOutcome::Cancelled;
            return r;
        }
        return failed();
    }
    m_sink->progress(t.rows, tTotal);
    if (t.rs.error().isError()) {
        stopThreads();
        fail(&r);
        return r;
    }

    const qint64 sTotal = qMax<qint64>(1, s.p->count);
    how = readSide(s, false, sTotal);
    if (how == 1) {
        stopThreads();
        r.sourceRows = s.rows;
        outbox.deliver(m_sink);
        r.outcome = DataCompareOutcome::Cancelled;
        return r;
    }
    ring.close();
    join.now();
    r.sourceRows = s.rows;
    if (how == 2 || workerFailed || spillFailed)
        return failed();
    outbox.deliver(m_sink);
    m_sink->progress(s.rows, sTotal);
    if (s.rs.error().isError()) {
        fail(&r);
        return r;
    }

    // Target rows left unmatched, in Target order, numbered from 1.
    qint64 leftover = 0;
    for (qint64 k = 0; k < qint64(matched.size()); ++k) {
        if (matched[size_t(k)])
            continue;
        ++leftover;
        ++r.differentRecords;
        if (show && r.shownRecords < m_p.maxRows) {
            if (m_sink->cancelled()) {
                r.outcome = DataCompareOutcome::Cancelled;
                return r;
            }
            readSpill(k, &b);
            m_sink->addRow(oneSided(leftover, DiffRowKind::OnlyInTarget, b));
            ++r.shownRecords;
        }
    }
    r.outcome = r.differentRecords > 0 ? DataCompareOutcome::Different : DataCompareOutcome::Identical;
    return r;
}
