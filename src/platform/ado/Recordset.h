#pragma once

#include "platform/ado/Error.h"
#include "platform/tsql/DateTimeValue.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVector>
#include <memory>
#include <vector>

namespace localserver {
class StoredRows;
}

namespace ado {

enum CursorLocation { adUseServer = 2, adUseClient = 3 };
enum CommandType { adCmdText = 1, adCmdTable = 2, adCmdStoredProc = 4, adCmdUnknown = 8 };

/// The kind of a field's value as the provider reports it.
enum class FieldType { Unknown, Integer, Decimal, Float, Boolean, Text, Binary, DateTime, Date, Time, Guid };

struct FieldInfo {
    QString name;
    FieldType type = FieldType::Unknown;
    QString sqlTypeName;   ///< the server's type name ("nvarchar", "int", ...) when known
};

/// Where a record set's rows come from. A provider implements it; the record set buffers.
class RowSource
{
public:
    virtual ~RowSource();
    virtual QVector<FieldInfo> fields() const = 0;
    /// Next row into `row` (one value per field; a null QVariant is SQL NULL). False at the end.
    virtual bool fetch(QVector<QVariant> *row) = 0;
    /// Back before the first row, so the rows can be read again. False when that failed.
    virtual bool rewind() = 0;
    /// Number of rows when known without reading them, else -1.
    virtual qint64 knownRowCount() const { return -1; }
    /// The error that ended the rows early (fetch or rewind returned false on it); none otherwise.
    virtual Error error() const { return {}; }
    /// Whether fetchStored hands out the rows (the local server's, as they stream).
    virtual bool readsStored() const { return false; }
    /// The next rows, up to `max`, added to `rows` as stored, to be made into values on
    /// another thread. False at the end or on an error.
    virtual bool fetchStored(localserver::StoredRows *rows, int max);
};

/// Rows held in memory: the whole result of a client-side cursor, and test fixtures.
class MemoryRowSource : public RowSource
{
public:
    MemoryRowSource(QVector<FieldInfo> fields, QVector<QVector<QVariant>> rows);
    QVector<FieldInfo> fields() const override { return m_fields; }
    bool fetch(QVector<QVariant> *row) override;
    bool rewind() override { m_next = 0; return true; }
    qint64 knownRowCount() const override { return m_rows.size(); }

private:
    QVector<FieldInfo> m_fields;
    QVector<QVector<QVariant>> m_rows;
    qsizetype m_next = 0;
};

/// Rows of a whole client-side result, kept by column: integers, numbers and dates in typed
/// arrays, the texts (and bytes) of a column in one buffer with offsets, and which values are
/// NULL; each row is built as it is fetched. Holds a fraction of what a row of QVariants does.
class ColumnRowSource : public RowSource
{
public:
    explicit ColumnRowSource(QVector<FieldInfo> fields);
    ~ColumnRowSource() override;
    /// Adds a row at the end (one value per field).
    void append(const QVector<QVariant> &row);
    /// Gives back the room kept for more rows, once the last row is in.
    void squeeze();
    QVector<FieldInfo> fields() const override { return m_fields; }
    bool fetch(QVector<QVariant> *row) override;
    bool rewind() override { m_next = 0; return true; }
    qint64 knownRowCount() const override { return m_rows; }

private:
    struct Column;
    QVector<FieldInfo> m_fields;
    std::vector<Column> m_columns;
    qint64 m_rows = 0;
    qint64 m_next = 0;
};

class Recordset;

/// One field of a record set's current row, read when it is asked for.
class Field
{
public:
    Field(const Recordset *rs, int index) : m_rs(rs), m_index(index) {}
    bool exists() const;           ///< false for a name or index the record set does not have
    QString name() const;
    FieldType type() const;
    QVariant value() const;        ///< null QVariant for NULL
    bool isNull() const;
    QString text() const;          ///< binary as UTF-16LE, NULL as ""
    double number() const;
    QDateTime date() const;

private:
    const Recordset *m_rs;
    int m_index;
};

/// A static, re-readable record set. Copies share the same rows and position.
class Recordset
{
public:
    Recordset();  ///< a closed record set
    explicit Recordset(std::shared_ptr<RowSource> source);
    /// Reads the source in blocks of `cacheSize` rows from the first block on.
    Recordset(std::shared_ptr<RowSource> source, int cacheSize);

    /// Reads every row of `source` into memory (client-side cursor: disconnected).
    static Recordset fetchAll(RowSource &source);

    bool isOpen() const;
    void close();

    bool eof() const;
    bool bof() const;
    void moveFirst();
    void moveNext();
    /// Number of rows; a record set that streams counts them on first request.
    qint64 recordCount() const;

    int fieldCount() const;
    QString fieldName(int index) const;
    FieldInfo fieldInfo(int index) const;
    /// Index of the first field of that name (letter case ignored), -1 when none.
    int fieldIndex(const QString &name) const;

    Field field(int index) const { return Field(this, index); }
    /// The first field of that name (letter case ignored).
    Field field(const QString &name) const { return Field(this, fieldIndex(name)); }

    /// Value of the current row; a null QVariant for NULL or when there is no current row.
    QVariant value(int index) const;
    /// The current row's values, by reference (empty when there is no current row): valid
    /// until the record set moves.
    const QVector<QVariant> &row() const;
    /// Exchanges the current row's values with `row` (nothing when there is no current
    /// row): a reader that keeps every row takes them without a copy, and the record set
    /// reads a later row into the values it was given. Until it moves, the current row
    /// holds those given values.
    void swapRow(QVector<QVariant> *row);
    /// Whether the current row is the last one the record set holds and rows may follow:
    /// from there readStored may take the rest.
    bool atLastHeld() const;
    /// Whether readStored can read the rows of this record set.
    bool readsStored() const;
    /// After the last row held (atLastHeld), reads the next rows, up to `max`, as stored into
    /// `rows` (see localserver::StoredRows); false once there are none (error() tells whether
    /// they ended early). The record set stands at its end from the first call on.
    bool readStored(localserver::StoredRows *rows, int max);
    QVariant value(const QString &name) const;
    bool isNull(int index) const;
    bool isNull(const QString &name) const;
    /// The value as text; binary data are read as UTF-16LE text.
    QString text(int index) const;
    QString text(const QString &name) const;
    double number(int index) const;
    QDateTime date(int index) const;

    /// Block size with which a streaming source is read (the cache size).
    void setCacheSize(int rows);

    /// The error that ended a streaming read early; none when the rows ran to their end.
    Error error() const;

private:
    struct State;
    std::shared_ptr<State> d;
};

/// Text of a value as the data layer shows it: binary is UTF-16LE, dates are
/// "yyyy-MM-dd hh:mm:ss", a tsql::DateTimeValue SQL Server's text at its scale, NULL is "".
QString valueToText(const QVariant &value);

} // namespace ado
