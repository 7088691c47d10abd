#include "platform/ado/Recordset.h"

#include <QTimeZone>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

namespace ado {

RowSource::~RowSource() = default;

MemoryRowSource::MemoryRowSource(QVector<FieldInfo> fields, QVector<QVector<QVariant>> rows)
    : m_fields(std::move(fields)), m_rows(std::move(rows))
{
}

bool MemoryRowSource::fetch(QVector<QVariant> *row)
{
    if (m_next >= m_rows.size())
        return false;
    *row = m_rows.at(m_next++);
    return true;
}

// --- client-side rows by column -----------------------------------------------------------------

namespace {

/// A growing array of plain values kept with malloc/realloc: a large one is grown and trimmed
/// by moving its pages rather than copying them, and new room is not cleared first, so that
/// a column of a million values fills without copying it over and over.
template<typename T>
class PodBuffer
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    PodBuffer() = default;
    PodBuffer(const PodBuffer &) = delete;
    PodBuffer &operator=(const PodBuffer &) = delete;
    PodBuffer(PodBuffer &&o) noexcept : m_data(std::exchange(o.m_data, nullptr)), m_size(std::exchange(o.m_size, 0)), m_capacity(std::exchange(o.m_capacity, 0)) {}
    PodBuffer &operator=(PodBuffer &&o) noexcept
    {
        if (this != &o) {
            std::free(m_data);
            m_data = std::exchange(o.m_data, nullptr);
            m_size = std::exchange(o.m_size, 0);
            m_capacity = std::exchange(o.m_capacity, 0);
        }
        return *this;
    }
    ~PodBuffer() { std::free(m_data); }

    size_t size() const { return m_size; }
    T *data() { return m_data; }
    const T *data() const { return m_data; }
    T &operator[](size_t i) { return m_data[i]; }
    const T &operator[](size_t i) const { return m_data[i]; }

    void push_back(T v) { *extend(1) = v; }
    /// Makes the array `n` values longer; returns the first new place (not cleared).
    T *extend(size_t n)
    {
        if (m_size + n > m_capacity)
            reallocate(std::max({m_size + n, m_capacity * 2, size_t(64)}));
        T *at = m_data + m_size;
        m_size += n;
        return at;
    }
    void shrink_to_fit()
    {
        if (m_capacity > m_size)
            reallocate(m_size);
    }

private:
    void reallocate(size_t capacity)
    {
        if (capacity == 0) {
            std::free(m_data);
            m_data = nullptr;
        } else {
            void *p = std::realloc(m_data, capacity * sizeof(T));
            if (!p)
                throw std::bad_alloc();
            m_data = static_cast<T *>(p);
        }
        m_capacity = capacity;
    }

    T *m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

} // namespace

struct ColumnRowSource::Column {
    // What the column holds: one kind for all its values (NULLs aside), or QVariants when the
    // values are of several kinds or of one the arrays do not keep.
    enum Kind { OnlyNulls, Integer, Real, Boolean, Text, Bytes, DateTime, Date, Time, Precise, Mixed };
    Kind kind = OnlyNulls;
    PodBuffer<qint64> numbers;     // Integer, Boolean, DateTime (ms since 1970 UTC), Date (Julian day), Time (ms)
    PodBuffer<double> reals;
    PodBuffer<tsql::DateTimeValue> precise;   // Precise: times and date-times of 100 ns, offsets
    // Text: every text of the column, one after the other, one byte a character while every
    // character is Latin-1 (most texts), else two.
    PodBuffer<char> latin;
    PodBuffer<char16_t> chars;
    bool wide = false;
    QByteArray bytes;              // Bytes: likewise
    PodBuffer<quint32> ends;       // Text, Bytes: where each value ends in its buffer
    QVector<QVariant> mixed;
    std::vector<bool> nulls;

    static Kind kindOf(const QVariant &v)
    {
        switch (v.typeId()) {
        case QMetaType::LongLong:
            return Integer;
        case QMetaType::Double:
            return Real;
        case QMetaType::Bool:
            return Boolean;
        case QMetaType::QString:
            return Text;
        case QMetaType::QByteArray:
            return Bytes;
        case QMetaType::QDateTime: {
            const QDateTime t = v.toDateTime();
            return t.isValid() && t.timeSpec() == Qt::UTC ? DateTime : Mixed;
        }
        case QMetaType::QDate:
            return v.toDate().isValid() ? Date : Mixed;
        case QMetaType::QTime:
            return v.toTime().isValid() ? Time : Mixed;
        default:
            return v.metaType() == QMetaType::fromType<tsql::DateTimeValue>() ? Precise : Mixed;
        }
    }

    /// Stores `v` (of this column's kind, or NULL) as row `at`.
    void push(const QVariant &v)
    {
        const bool null = v.isNull();
        nulls.push_back(null);
        switch (kind) {
        case OnlyNulls:
            break;
        case Integer:
        case Boolean:
            numbers.push_back(null ? 0 : v.toLongLong());
            break;
        case Real:
            reals.push_back(null ? 0 : v.toDouble());
            break;
        case DateTime:
            numbers.push_back(null ? 0 : v.toDateTime().toMSecsSinceEpoch());
            break;
        case Date:
            numbers.push_back(null ? 0 : v.toDate().toJulianDay());
            break;
        case Time:
            numbers.push_back(null ? 0 : v.toTime().msecsSinceStartOfDay());
            break;
        case Precise:
            precise.push_back(null ? tsql::DateTimeValue() : tsql::DateTimeValue::fromVariant(v));
            break;
        case Text:
            if (!null) {
                const QString s = v.toString();
                const char16_t *from = reinterpret_cast<const char16_t *>(s.utf16());
                if (!wide && std::any_of(from, from + s.size(), [](char16_t ch) { return ch > 0xff; })) {
                    // each byte widens to its character
                    std::transform(latin.data(), latin.data() + latin.size(), chars.extend(latin.size()),
                                   [](char ch) { return char16_t(static_cast<unsigned char>(ch)); });
                    latin = PodBuffer<char>();
                    wide = true;
                }
                if (wide) {
                    std::copy_n(from, s.size(), chars.extend(size_t(s.size())));
                } else {
                    char *to = latin.extend(size_t(s.size()));
                    for (qsizetype k = 0; k < s.size(); ++k)
                        to[k] = char(from[k]);
                }
            }
            ends.push_back(quint32(wide ? chars.size() : latin.size()));
            break;
        case Bytes:
            if (!null)
                bytes.append(v.toByteArray());
            ends.push_back(quint32(bytes.size()));
            break;
        case Mixed:
            mixed.append(v);
            break;
        }
    }

    /// The value of type T that `v` holds, to be changed in place. Types kept inside the
    /// variant only: a variant never shares those, so its storage is its own.
    template<typename T>
    static T *heldValue(QVariant &v)
    {
        static_assert(QVariant::Private::CanUseInternalSpace<T>);
        return v.metaType() == QMetaType::fromType<T>() ? const_cast<T *>(static_cast<const T *>(v.constData())) : nullptr;
    }

    /// Sets `out` to row `row`'s value in place when it holds one of the same type already;
    /// a text takes the characters into the string `out` holds when nothing else shares it
    /// (a fetched row is mostly dropped before the next one).
    void valueInto(qint64 row, QVariant &out) const
    {
        const size_t r = size_t(row);
        if (!nulls[r]) {
            switch (kind) {
            case Text: {
                QString *s = heldValue<QString>(out);
                const quint32 from = r ? ends[r - 1] : 0;
                const qsizetype n = qsizetype(ends[r] - from);
                if (s && s->isDetached() && s->capacity() >= n) {
                    s->resize(n);
                    char16_t *to = reinterpret_cast<char16_t *>(s->data());
                    if (wide)
                        std::copy_n(chars.data() + from, n, to);
                    else
                        std::transform(latin.data() + from, latin.data() + from + n, to, [](char ch) { return char16_t(static_cast<unsigned char>(ch)); });
                    return;
                }
                break;
            }
            case Integer:
                if (qlonglong *held = heldValue<qlonglong>(out)) {
                    *held = numbers[r];
                    return;
                }
                break;
            case Real:
                if (double *held = heldValue<double>(out)) {
                    *held = reals[r];
                    return;
                }
                break;
            case Boolean:
                if (bool *held = heldValue<bool>(out)) {
                    *held = numbers[r] != 0;
                    return;
                }
                break;
            case DateTime:
                if (QDateTime *held = heldValue<QDateTime>(out); held && held->timeSpec() == Qt::UTC) {
                    held->setMSecsSinceEpoch(numbers[r]);
                    return;
                }
                break;
            case Precise:
                if (tsql::DateTimeValue *held = heldValue<tsql::DateTimeValue>(out)) {
                    *held = precise[r];
                    return;
                }
                break;
            default:
                break;
            }
        }
        out = value(row);
    }

    QVariant value(qint64 row) const
    {
        if (nulls[size_t(row)])
            return kind == Mixed ? mixed.at(row) : QVariant();
        const size_t r = size_t(row);
        switch (kind) {
        case Integer:
            return qlonglong(numbers[r]);
        case Boolean:
            return numbers[r] != 0;
        case Real:
            return reals[r];
        case DateTime:
            return QDateTime::fromMSecsSinceEpoch(numbers[r], Qt::UTC);
        case Date:
            return QDate::fromJulianDay(numbers[r]);
        case Time:
            return QTime::fromMSecsSinceStartOfDay(int(numbers[r]));
        case Precise:
            return precise[r].toVariant();
        case Text: {
            const quint32 from = r ? ends[r - 1] : 0;
            if (!wide)
                return QString::fromLatin1(latin.data() + from, qsizetype(ends[r] - from));
            return QString(reinterpret_cast<const QChar *>(chars.data() + from), qsizetype(ends[r] - from));
        }
        case Bytes: {
            const quint32 from = r ? ends[r - 1] : 0;
            return bytes.mid(qsizetype(from), qsizetype(ends[r] - from));
        }
        case Mixed:
            return mixed.at(row);
        case OnlyNulls:
            break;
        }
        return QVariant();
    }

    /// Changes the column to `k`, keeping the rows it has.
    void become(Kind k, qint64 rows)
    {
        if (kind == OnlyNulls) {
            // Every row so far is NULL: fill the new arrays with NULL places.
            std::vector<bool> keep;
            keep.swap(nulls);
            kind = k;
            for (qint64 r = 0; r < rows; ++r)
                push(QVariant());
            return;
        }
        QVector<QVariant> all;
        all.reserve(rows);
        for (qint64 r = 0; r < rows; ++r)
            all.append(value(r));
        *this = Column();
        kind = Mixed;
        for (const QVariant &v : std::as_const(all))
            push(v);
    }
};

ColumnRowSource::ColumnRowSource(QVector<FieldInfo> fields) : m_fields(std::move(fields)), m_columns(size_t(m_fields.size()))
{
}

ColumnRowSource::~ColumnRowSource() = default;

void ColumnRowSource::append(const QVector<QVariant> &row)
{
    for (size_t c = 0; c < m_columns.size(); ++c) {
        Column &col = m_columns[c];
        const QVariant v = qsizetype(c) < row.size() ? row.at(qsizetype(c)) : QVariant();
        if (!v.isNull() && col.kind != Column::Mixed) {
            const Column::Kind k = Column::kindOf(v);
            if (col.kind != k)
                col.become(col.kind == Column::OnlyNulls ? k : Column::Mixed, m_rows);
            // The ends of a column's texts are counted in 32 bits: a column of more keeps QVariants.
            else if ((k == Column::Text
                      && (col.wide ? col.chars.size() : col.latin.size()) + quint64(static_cast<const QString *>(v.constData())->size()) > UINT32_MAX)
                     || (k == Column::Bytes && quint64(col.bytes.size()) + quint64(static_cast<const QByteArray *>(v.constData())->size()) > UINT32_MAX))
                col.become(Column::Mixed, m_rows);
        }
        col.push(v);
    }
    ++m_rows;
}

void ColumnRowSource::squeeze()
{
    for (Column &c : m_columns) {
        c.numbers.shrink_to_fit();
        c.reals.shrink_to_fit();
        c.precise.shrink_to_fit();
        c.latin.shrink_to_fit();
        c.chars.shrink_to_fit();
        c.ends.shrink_to_fit();
        c.bytes.squeeze();
        c.mixed.squeeze();
        c.nulls.shrink_to_fit();
    }
}

bool ColumnRowSource::fetch(QVector<QVariant> *row)
{
    if (m_next >= m_rows)
        return false;
    row->resize(qsizetype(m_columns.size()));
    QVariant *out = row->data();
    for (size_t c = 0; c < m_columns.size(); ++c)
        m_columns[c].valueInto(m_next, out[c]);
    ++m_next;
    return true;
}

// --- record sets ------------------------------------------------------------------------------

struct Recordset::State {
    std::shared_ptr<RowSource> source;
    QVector<FieldInfo> fields;
    // A window of rows read ahead from the source: its first `filled` rows hold the rows
    // read; `pos` is the current row within it. The rows are reused by the next fill, so
    // that reading does not allocate a row per row.
    QVector<QVector<QVariant>> block;
    qsizetype filled = 0;
    qsizetype pos = 0;
    qint64 absolute = 0;      // number of the current row from 0
    bool atEnd = false;       // the source has no more rows after the block
    bool swapped = false;     // a row of the block was exchanged: read it again from the source
    bool open = false;
    int cacheSize = 1;
    mutable qint64 count = -1;

    void fill()
    {
        filled = 0;
        pos = 0;
        swapped = false;
        if (atEnd)
            return;
        const int want = qMax(1, cacheSize);
        if (block.size() < want)
            block.resize(want);
        while (filled < want) {
            if (!source->fetch(&block[filled])) {
                atEnd = true;
                break;
            }
            ++filled;
        }
    }
};

Recordset::Recordset() = default;

Recordset::Recordset(std::shared_ptr<RowSource> source) : Recordset(std::move(source), 1) {}

Recordset::Recordset(std::shared_ptr<RowSource> source, int cacheSize)
    : d(std::make_shared<State>())
{
    d->cacheSize = qMax(1, cacheSize);
    d->source = std::move(source);
    d->fields = d->source->fields();
    d->open = true;
    d->fill();
}

Recordset Recordset::fetchAll(RowSource &source)
{
    QVector<QVector<QVariant>> rows;
    QVector<QVariant> row;
    while (source.fetch(&row))
        rows.append(row);
    return Recordset(std::make_shared<MemoryRowSource>(source.fields(), std::move(rows)));
}

bool Recordset::isOpen() const { return d && d->open; }

void Recordset::close()
{
    if (!d)
        return;
    d->open = false;
    d->block.clear();
    d->filled = 0;
    d->source.reset();
}

bool Recordset::eof() const
{
    return !isOpen() || d->pos >= d->filled;
}

bool Recordset::bof() const
{
    return !isOpen() || d->filled == 0;
}

void Recordset::moveFirst()
{
    if (!isOpen())
        return;
    if (d->absolute == d->pos && !d->swapped) {  // the first row is still in the block
        d->pos = 0;
        d->absolute = 0;
        return;
    }
    d->atEnd = false;
    d->absolute = 0;
    if (!d->source->rewind())
        d->atEnd = true;
    d->fill();
}

bool RowSource::fetchStored(localserver::StoredRows *, int)
{
    return false;
}

bool Recordset::atLastHeld() const
{
    return isOpen() && d->pos == d->filled - 1 && !d->atEnd;
}

bool Recordset::readsStored() const
{
    return isOpen() && d->source && d->source->readsStored();
}

bool Recordset::readStored(localserver::StoredRows *rows, int max)
{
    if (!isOpen())
        return false;
    // The held rows are left behind: moving to the first row reads them again.
    d->absolute += d->filled - d->pos;
    d->pos = d->filled;
    d->swapped = true;
    if (d->atEnd || !d->source->fetchStored(rows, max)) {
        d->atEnd = true;
        return false;
    }
    return true;
}

void Recordset::moveNext()
{
    if (eof())
        return;
    ++d->pos;
    ++d->absolute;
    if (d->pos >= d->filled && !d->atEnd)
        d->fill();
}

qint64 Recordset::recordCount() const
{
    if (!isOpen())
        return -1;
    if (d->count >= 0)
        return d->count;
    qint64 known = d->source->knownRowCount();
    if (known < 0 && d->atEnd && d->absolute == d->pos)
        known = d->filled;  // every row is in the block
    if (known < 0) {
        // Count by reading through once, then put the position back.
        const qint64 here = d->absolute;
        auto *self = const_cast<Recordset *>(this);
        self->moveFirst();
        qint64 n = 0;
        while (!eof()) {
            ++n;
            self->moveNext();
        }
        self->moveFirst();
        while (d->absolute < here && !eof())
            self->moveNext();
        known = n;
    }
    d->count = known;
    return known;
}

int Recordset::fieldCount() const { return d ? d->fields.size() : 0; }

QString Recordset::fieldName(int index) const { return fieldInfo(index).name; }

FieldInfo Recordset::fieldInfo(int index) const
{
    if (!d || index < 0 || index >= d->fields.size())
        return {};
    return d->fields.at(index);
}

int Recordset::fieldIndex(const QString &name) const
{
    if (!d)
        return -1;
    // Letter case is ignored code unit by code unit: names of other lengths never match, nor
    // do names whose first letters (outside surrogate pairs) differ however written.
    const QChar first = name.isEmpty() ? QChar() : name.at(0);
    const bool byFirst = !name.isEmpty() && !first.isSurrogate();
    const QChar firstFolded = first.toCaseFolded();
    for (int i = 0; i < d->fields.size(); ++i) {
        const QString &field = d->fields.at(i).name;
        if (field.size() != name.size())
            continue;
        if (byFirst && !field.at(0).isSurrogate() && field.at(0) != first && field.at(0).toCaseFolded() != firstFolded)
            continue;
        if (field.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant Recordset::value(int index) const
{
    if (eof() || index < 0)
        return {};
    const auto &row = d->block.at(d->pos);
    return index < row.size() ? row.at(index) : QVariant();
}

const QVector<QVariant> &Recordset::row() const
{
    static const QVector<QVariant> none;
    return eof() ? none : d->block.at(d->pos);
}

void Recordset::swapRow(QVector<QVariant> *row)
{
    if (eof())
        return;
    d->block[d->pos].swap(*row);
    d->swapped = true;
}

QVariant Recordset::value(const QString &name) const { return value(fieldIndex(name)); }

bool Recordset::isNull(int index) const { return value(index).isNull(); }

bool Recordset::isNull(const QString &name) const { return isNull(fieldIndex(name)); }

QString Recordset::text(int index) const { return valueToText(value(index)); }

QString Recordset::text(const QString &name) const { return text(fieldIndex(name)); }

double Recordset::number(int index) const { return value(index).toDouble(); }

QDateTime Recordset::date(int index) const
{
    const QVariant v = value(index);
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (const tsql::DateTimeValue precise = tsql::DateTimeValue::fromVariant(v); precise.isValid())
        return precise.toDateTime();
    // SQL Server's date/time values are naive: they are read as UTC, so that no local
    // daylight-saving change can drop or shift them.
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0), Qt::UTC);
    const QString text = v.toString().trimmed();
    if (text.size() == 10)
        return QDateTime(QDate::fromString(text, Qt::ISODate), QTime(0, 0), Qt::UTC);
    const QStringView clock = QStringView(text).mid(10);
    const bool zoned = clock.endsWith(u'Z') || clock.contains(u'+') || clock.contains(u'-');
    return QDateTime::fromString(zoned ? text : text + u'Z', Qt::ISODate);
}

void Recordset::setCacheSize(int rows)
{
    if (d)
        d->cacheSize = qMax(1, rows);
}

bool Field::exists() const { return m_rs && m_index >= 0 && m_index < m_rs->fieldCount(); }
QString Field::name() const { return m_rs ? m_rs->fieldName(m_index) : QString(); }
FieldType Field::type() const { return m_rs ? m_rs->fieldInfo(m_index).type : FieldType::Unknown; }
QVariant Field::value() const { return m_rs ? m_rs->value(m_index) : QVariant(); }
bool Field::isNull() const { return value().isNull(); }
QString Field::text() const { return valueToText(value()); }
double Field::number() const { return m_rs ? m_rs->number(m_index) : 0.0; }
QDateTime Field::date() const { return m_rs ? m_rs->date(m_index) : QDateTime(); }

Error Recordset::error() const
{
    return d && d->source ? d->source->error() : Error();
}

namespace {

/// "yyyy-MM-dd hh:mm:ss" of a date and time of years 1 to 9999, written digit by digit as
/// QDateTime::toString writes it with that format (a catalog list has a date per row, and
/// the general formatter costs thousands of steps each); "" outside those years.
QString plainDateTimeText(const QDate &date, const QTime &time)
{
    const int year = date.year();
    if (year < 1 || year > 9999 || !time.isValid())
        return QString();
    QString text(19, Qt::Uninitialized);
    QChar *out = text.data();
    auto put = [&out](int value, int digits) {
        for (int k = digits - 1; k >= 0; --k) {
            out[k] = QChar(u'0' + value % 10);
            value /= 10;
        }
        out += digits;
    };
    auto sep = [&out](char16_t c) { *out++ = QChar(c); };
    put(year, 4);
    sep(u'-');
    put(date.month(), 2);
    sep(u'-');
    put(date.day(), 2);
    sep(u' ');
    put(time.hour(), 2);
    sep(u':');
    put(time.minute(), 2);
    sep(u':');
    put(time.second(), 2);
    return text;
}

} // namespace

QString valueToText(const QVariant &v)
{
    if (v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(b.constData()), b.size() / 2);
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        if (dt.isValid()) {
            const QString text = plainDateTimeText(dt.date(), dt.time());
            if (!text.isEmpty())
                return text;
        }
        return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        if (const tsql::DateTimeValue precise = tsql::DateTimeValue::fromVariant(v); precise.isValid())
            return precise.toString();
        return v.toString();
    }
}

} // namespace ado
