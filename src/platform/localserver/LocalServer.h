#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

/// The built-in local server: a SQL Server stand-in over SQLite. An instance
/// "(localdb)\NAME" is a folder of SQLite files, one per database, under the
/// per-user data location; it answers the T-SQL the program sends.
namespace tsql {
struct Token;
}

namespace localserver {

/// An error as SQL Server words and numbers it.
struct SqlError {
    int number = 0;        ///< 208 invalid object, 207 invalid column, 102 syntax, 4060 cannot open database, 2714 exists...
    int severity = 16;
    int state = 1;
    int line = 1;          ///< line of the batch, from 1
    QString message;
    QString sqlState;      ///< ODBC SQLSTATE ("42S02" for 208, "42S22" for 207, "42000" otherwise)
    bool isError() const { return number != 0 || !message.isEmpty(); }
};

enum class VersionProfile { Sql2000, Sql2005, Current };

/// Column of a result as the server describes it.
struct ResultColumn {
    QString name;
    QString sqlTypeName;   ///< T-SQL type name when the column maps to one ("int", "nvarchar", "datetime"...), else ""
    /// Fraction digits of a second a time or datetime2 column has (its scale), which its
    /// values show; -1 for other columns.
    int fractionDigits = -1;
    /// The type as a script declares it ("nvarchar(50)", "decimal(18,2)", "varbinary(max)"),
    /// when the column has one; "" otherwise.
    QString declaredType;
};

class Engine;

/// Rows of a result as the database holds them (numbers as numbers, texts as their bytes),
/// read by one thread and made into values by another: a reader that hands its rows on
/// leaves their conversion to the threads that take them.
class StoredRows
{
public:
    StoredRows();
    ~StoredRows();
    StoredRows(const StoredRows &) = delete;
    StoredRows &operator=(const StoredRows &) = delete;
    int size() const { return m_rows; }
    void clear();
    /// The values of row `index` as Batch::fetch gives them, into `row` (whose values are
    /// reused where they can be). May run on any thread while nothing adds rows.
    void values(int index, QVector<QVariant> *row) const;
    int columns() const { return m_columns; }
    /// Value `column` of row `index` as values() gives it, into `value` (reused where it can be).
    void value(int index, int column, QVariant *value) const;

    /// A value that needs no QVariant: what values() would give, as its number, its text or
    /// its instant. Other: only values() / value() give it. A decimal's text is written in
    /// `room` (kTextRoom bytes) where it is not stored as such; without room it is Other.
    static constexpr int kTextRoom = 64;
    struct Plain {
        enum Kind { Other, Null, Whole, Real, Ascii, Stamp };
        Kind kind = Other;
        qint64 integer = 0;   ///< Whole: the number; Stamp: milliseconds since 1970-01-01 (UTC)
        double real = 0;      ///< Real: the double values() gives
        const char *text = nullptr;   ///< Ascii: the text, all of it ASCII
        int size = 0;
    };
    inline Plain plain(int index, int column, char *room = nullptr) const;

    /// One value: its SQLite type, and its number or where its bytes lie. Which of the three
    /// it holds follows from its type: `integer` an integer's, `real` a float's, `at` a
    /// text's or a blob's; none of them is read for another type.
    struct Cell {
        union {
            qint64 integer = 0;
            double real;
            size_t at;
        };
        int size = 0;
        int type = 0;
    };

private:
    friend class Engine;
    /// What plain() makes of a column's values, from its kind; set with the first row.
    enum class Form : unsigned char { Other, Whole, Real, Single, Text, Slow };
    /// SQLite's types of a value (sqlite3.h).
    enum : int { kInteger = 1, kFloat = 2, kText = 3, kNull = 5 };
    Plain slowPlain(const Cell &c, int column, char *room) const;

    int m_rows = 0;
    int m_columns = 0;
    QVector<int> m_kinds;
    std::vector<Form> m_forms;
    std::vector<Cell> m_cells;
    std::string m_bytes;
};

StoredRows::Plain StoredRows::plain(int index, int column, char *room) const
{
    const Cell &c = m_cells[size_t(index) * size_t(m_columns) + size_t(column)];
    Plain p;
    if (c.type == kNull) {
        p.kind = Plain::Null;
        return p;
    }
    // Only where the value values() makes is the number, text or instant itself.
    switch (size_t(column) < m_forms.size() ? m_forms[size_t(column)] : Form::Other) {
    case Form::Whole:
        if (c.type == kInteger) {
            p.kind = Plain::Whole;
            p.integer = c.integer;
        }
        break;
    case Form::Real:
    case Form::Single:
        if (c.type == kInteger || c.type == kFloat) {
            p.kind = Plain::Real;
            p.real = c.type == kInteger ? double(c.integer) : c.real;
            if (m_forms[size_t(column)] == Form::Single)
                p.real = double(float(p.real));
        }
        break;
    case Form::Text:
        if (c.type == kText) {
            // ASCII alone, eight bytes at a time.
            const char *text = m_bytes.data() + c.at;
            unsigned long long high = 0;
            int k = 0;
            for (; k + 8 <= c.size; k += 8) {
                unsigned long long w;
                std::memcpy(&w, text + k, 8);
                high |= w;
            }
            for (; k < c.size; ++k)
                high |= static_cast<unsigned char>(text[k]);
            if (!(high & 0x8080808080808080ull)) {
                p.kind = Plain::Ascii;
                p.text = text;
                p.size = c.size;
            }
        }
        break;
    case Form::Slow:
        return slowPlain(c, column, room);
    case Form::Other:
        break;
    }
    return p;
}

/// Results of one batch, read in order. Rows stream from the database while they are read.
class Batch
{
public:
    virtual ~Batch();
    /// Columns of the current result; empty for a statement that returns no rows.
    virtual QVector<ResultColumn> columns() const = 0;
    /// Next row of the current result. False at its end, or on an error (then `err` is set;
    /// an error that ends only its statement leaves the batch going, see nextResult).
    /// Values: qlonglong, double, QString, QByteArray, QDateTime/QDate/QTime, bool; null QVariant for NULL.
    /// A decimal/numeric/money column reads as text with its declared scale ("10.50");
    /// date/time values are naive and come in UTC, so no local time zone shifts them. A time or
    /// datetime2 of more than three fraction digits and every datetimeoffset read as
    /// tsql::DateTimeValue (100 ns, the offset), with the column's scale.
    virtual bool fetch(QVector<QVariant> *row, SqlError *err) = 0;
    /// The next rows of the current result, up to `max`, added to `rows` as stored; as fetch
    /// otherwise. False (with none added) at the end or on an error.
    virtual bool fetchStored(StoredRows *rows, int max, SqlError *err) = 0;
    /// Moves to the next result of the batch, running the statements before it. False when
    /// there is none, or when a statement failed (then `err` is set). As with SQL Server's
    /// ODBC driver, a failed statement yields its error and the results after it continue:
    /// when the error ends only that statement (515, 547, 2601, 2627, 2628, 8152, 8115,
    /// 8134, RAISERROR of severity 11 to 18; the table in Engine.cpp), ended() is false and
    /// nextResult goes on with the statements after it. Every other error ends the batch.
    /// A caller that stops at the first error sees the failure; the statements after it
    /// then do not run.
    virtual bool nextResult(SqlError *err) = 0;
    /// True once the batch has ended: its statements have run, or an error ended it.
    virtual bool ended() const = 0;
    /// Rows changed by the last statement that changed rows, -1 when none did.
    virtual qint64 rowsAffected() const = 0;
    /// Rows changed by each statement so far that changed rows, and rows of each result read
    /// to its end, in order, each with the number of messages() that came before it; none
    /// while SET NOCOUNT is ON ("(n rows affected)" as sqlcmd prints them).
    virtual QVector<QPair<int, qint64>> rowCounts() const = 0;
    /// RETURN value of an executed procedure; 0 otherwise.
    virtual int returnValue() const = 0;
    /// PRINT output and informational messages, in order.
    virtual QStringList messages() const = 0;
};

/// One connection to a database of an instance.
/// A batch's text read ahead, with its tokens as the server reads them: made on any thread
/// (a reader of scripts reads the next batch while the server runs the one before), then
/// started on a session with Session::start.
class LexedBatch
{
public:
    LexedBatch() = default;
    /// Reads `sql` now.
    explicit LexedBatch(const QString &sql);
    const QString &text() const { return m_text; }
    /// The tokens, when the text could be read: the session reads a text that could not
    /// again, and tells why.
    const std::shared_ptr<const QVector<tsql::Token>> &tokens() const { return m_tokens; }

private:
    QString m_text;
    std::shared_ptr<const QVector<tsql::Token>> m_tokens;
};

class Session
{
public:
    virtual ~Session();

    /// Connects to `server` ("(localdb)\NAME") and opens `database` ("" opens master).
    /// A missing instance or database fails (4060 for a missing database); nothing is created.
    static std::unique_ptr<Session> connect(const QString &server, const QString &database,
                                            SqlError *err);

    virtual QString currentDatabase() const = 0;
    virtual VersionProfile profile() const = 0;
    /// Command timeout in seconds; 0 waits without limit.
    virtual void setTimeout(int seconds) = 0;
    /// True while the database files the session holds are still the ones at their paths
    /// (none was dropped, or dropped and made again, by another program or session since).
    /// Each batch checks this first: a session whose database was made again goes on with
    /// the new file, one whose database is gone fails with 911.
    virtual bool filesCurrent() const { return true; }

    /// Runs one batch (no GO separators) with positional parameters bound to its `?` marks.
    /// Each `?` has the SQL Server type it is bound with, as a parameter of sp_executesql
    /// has: a TypedParam names it; otherwise the value's own type tells it (see
    /// Engine::paramTypeOf): QDateTime datetime, QDate date, QTime time(7), a precise
    /// tsql::DateTimeValue its own type, int int, qlonglong int or bigint by its size, double
    /// float, float real, bool bit, QByteArray varbinary, QString nvarchar, and a NULL
    /// QVariant() without a type nvarchar.
    /// Returns the results to read, or null with `err` set when the batch failed before
    /// it produced any result (the statements after that error do not run). A batch with a
    /// syntax error runs none of its statements.
    virtual std::unique_ptr<Batch> execute(const QString &sql, const QVector<QVariant> &params,
                                           SqlError *err) = 0;
    /// The same batch with every result read through it, the first error too: nothing has
    /// run yet, and nextResult() runs it up to its first result with columns (or its first
    /// error, or its end). Null with `err` set only when the batch does not compile, and
    /// then none of it ran.
    virtual std::unique_ptr<Batch> start(const QString &sql, const QVector<QVariant> &params,
                                         SqlError *err) = 0;
    /// The same for a batch read ahead, without parameters.
    virtual std::unique_ptr<Batch> start(const LexedBatch &batch, SqlError *err) = 0;
};

/// A `?` parameter's value with the SQL Server type it is bound as ("decimal(10,2)",
/// "datetime2(3)", "nvarchar(20)"...), for a value whose own C++ type does not tell it or a
/// NULL of a given type. The value is converted to that type when the batch starts.
struct TypedParam {
    QString type;
    QVariant value;
};
/// The QVariant a TypedParam travels in.
QVariant typedParam(const QString &type, const QVariant &value);

/// Instances: created by the command-line tool and the demo set-up, never by the program.
class Instances
{
public:
    /// "(localdb)\NAME" or "NAME" -> "NAME"; empty when `server` is not a local server name.
    static QString instanceName(const QString &server);
    /// Folder of an instance under the per-user data location:
    /// GenericDataLocation + "/Quorvane/localdb/" + NAME (the program and qvn-sql share it).
    /// Instance names ignore case when an instance is looked up.
    static QString folder(const QString &instanceName);
    static bool exists(const QString &instanceName);
    /// Creates an instance (folder readable by its owner only) with its master database.
    static bool create(const QString &instanceName, VersionProfile profile, SqlError *err);
    /// Runs a T-SQL script with GO batches (CREATE DATABASE, USE, ...) on an instance.
    /// A batch runs as on SQL Server (an error that ends only its statement leaves the rest
    /// of the batch going); the script stops after the first batch that had an error, the
    /// first error is `err`, its `line` the line of the script.
    /// `output` receives result sets (a header line, then tab-separated rows) and PRINT texts.
    static bool runScript(const QString &server, const QString &database, const QString &script,
                          SqlError *err, QStringList *output = nullptr);
};

} // namespace localserver

Q_DECLARE_METATYPE(localserver::TypedParam)
