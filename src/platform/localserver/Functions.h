#pragma once

#include "platform/localserver/DateText.h"
#include "platform/localserver/LocalServer.h"
#include "platform/localserver/SqliteHandles.h"
#include "platform/localserver/TypeInfo.h"
#include "platform/tsql/DateTimeValue.h"

#include <QHash>
#include <QSet>
#include <QPair>
#include <QString>
#include <QVariant>

#include <limits>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace localserver {

/// What the T-SQL functions need to know about their connection.
struct FunctionContext {
    sqlite3 *db = nullptr;
    VersionProfile profile = VersionProfile::Current;
    QString databaseName;
    QString instanceName;
    QString masterSchema;        ///< "master" when master is attached, "main" in master itself
    qint64 lastIdentity = 0;     ///< @@IDENTITY
    DateOrder dateOrder = DateOrder::Mdy;  ///< SET DATEFORMAT
    bool haveIdentity = false;
    /// SCOPE_IDENTITY(): the last identity value inserted in the running scope (the batch, or
    /// the string an EXEC runs, which is a batch of its own).
    qint64 scopeIdentity = 0;
    bool haveScopeIdentity = false;
    /// @@NESTLEVEL: 0 in the caller's batch, + 1 in EXEC of a string, + 2 in sp_executesql.
    int nestLevel = 0;
    struct IdentState {
        qint64 current = 0;
        qint64 incr = 1;
        bool used = false;       ///< a value was handed out (else the next is the seed)
        bool dirty = false;
        /// The values the column's type holds; past `highest` of a decimal wider than 18
        /// digits the counter would leave bigint, which the catalog keeps it in.
        qint64 lowest = std::numeric_limits<qint64>::min();
        qint64 highest = std::numeric_limits<qint64>::max();
        bool beyondBigint = false;
        QString typeName = QStringLiteral("bigint");
    };
    QHash<qint64, IdentState> identities;
    /// The last value each table's identity handed out on this connection, by object id. A
    /// value handed out stays used up when the statement or the transaction that took it is
    /// undone (SQL Server's identity is not transactional): the counter, read again from the
    /// catalog after such an undo, starts past it.
    QHash<qint64, qint64> identitiesHandedOut;
    /// The tables of identitiesHandedOut whose last value the catalog holds already.
    QSet<qint64> identitiesKept;
    std::unordered_map<QString, Statement> statements;  ///< prepared look-ups, keyed by text

    /// What OBJECTPROPERTY reads of an object.
    struct ObjectFacts {
        qint64 id = 0;
        /// Without trailing blanks: the object types are of two letters at most (a longer
        /// text keeps its first seven bytes, which equal no type's name).
        char xtype[7] = {};
        unsigned char xtypeBytes = 0;
        bool shipped = false;
        qint64 schemaId = 0;
        qint64 info = 0;
    };
    /// Numbers the statements the engine runs; 0 (nothing running) keeps no facts at all.
    quint64 statementSerial = 0;

    // What the catalog functions read of the catalog is kept while the database stays as
    // it was: no change made on this connection (its count of changed rows, which every
    // DDL statement moves when it writes the catalog tables) and none committed by another
    // (SQLite's data version). Whether it changed is asked once per statement.
    quint64 catalogCheckedSerial = 0;   ///< the statement that last asked
    qint64 catalogChanges = -1;         ///< this connection's changed rows then
    qint64 catalogDataVersion = -1;     ///< the data version of main then

    /// The objects' facts looked up one by one so far.
    QHash<qint64, ObjectFacts> objectFacts;
    /// Every object's facts in id order, once a statement asked about many: a list asks
    /// about each object it reads, most often in id order.
    std::vector<ObjectFacts> allFacts;
    bool factsComplete = false; ///< every object of the database is in `allFacts`
    size_t factsAt = 0;         ///< where the last look-up in `allFacts` found its object
    quint64 lookupsSerial = 0;  ///< the statement `factsLookups` counts for
    int factsLookups = 0;       ///< single look-ups made for that statement
    /// The last properties OBJECTPROPERTY was asked for, as given and as they compare
    /// (trimmed, lower case): a list asks the same one or few of every row.
    struct AskedProperty {
        QByteArray asked;
        QString name;
        /// A property that tells whether the object is of one of `xtypes` (IsView...).
        bool typeTest = false;
        QByteArrayList xtypes;
    };
    QVector<AskedProperty> propertyNames;
    /// The property of `asked` (UTF-8) as it compares.
    const AskedProperty &propertyNamed(const char *asked, int bytes);

    /// SCHEMA_NAME and INDEXPROPERTY answers of the catalog, kept like `objectFacts`.
    QHash<qint64, QVariant> schemaNames;
    /// An index's facts as INDEXPROPERTY answers them.
    struct IndexRowFacts {
        bool found = false;
        bool clustered = false;
        qint64 indid = 0;
        int unique = 0, statistics = 0, hypothetical = 0;
    };
    /// By table id and index name as the statement gave it (UTF-8).
    QHash<QPair<qint64, QByteArray>, IndexRowFacts> indexRows;
    /// Every index of the database by table, in index order, once a statement asked for
    /// many: its name (UTF-8, null for none) and its "indid|is_unique|is_statistics|
    /// is_hypothetical" facts.
    QHash<qint64, QVector<QPair<QByteArray, QVariant>>> allIndexes;
    bool indexesComplete = false;
    int indexLookups = 0;       ///< single INDEXPROPERTY look-ups made for `lookupsSerial`

    /// Whether the memos may be used: a statement runs. What they hold is dropped first
    /// when the database changed since they were filled.
    bool memosUsable();
    /// Drops every memo of the catalog.
    void clearCatalogMemos();

    /// A new statement starts: what was read for an earlier one is checked before it is used.
    void beginStatement() { ++statementSerial; }
    /// The facts of object `id` as the running statement sees them; null when no such object.
    /// Good until the next call.
    const ObjectFacts *objectFactsOf(qint64 id);
    /// The facts of object `id` in `allFacts`; null when it has none.
    const ObjectFacts *completeFactsOf(qint64 id);
    ObjectFacts lookedUp;       ///< the facts of a look-up that kept none
    /// The "indid|is_unique|is_statistics|is_hypothetical" of index `name` of table `id`;
    /// invalid when it has no such index.
    QVariant indexFactsOf(qint64 id, const QString &name);

    /// Prepared look-up on the connection (kept for reuse); null when it fails.
    sqlite3_stmt *prepare(const QString &sql);
    /// Writes the identity values handed out since the last call back to the catalog.
    void flushIdentities();
    /// Writes to the catalog the values handed out that a statement or a transaction undone
    /// took back with it (see identitiesHandedOut), so that no connection hands them out again.
    void keepHandedOutIdentities();
    void clearStatements();
};

/// The TSQL collation on UTF-8 text: the English (United States) collation, case-insensitive,
/// accent-sensitive, trailing blanks ignored (SQL Server's default). -1, 0 or 1.
int tsqlCompare(const char *a, int n1, const char *b, int n2);

/// REPLACE under the TSQL collation: each span of `s` that it finds equal to `find` (case
/// ignored, accents counted) becomes `with`, from the left, spans not overlapping.
QString replaceCollated(const QString &s, const QString &find, const QString &with);

/// Registers the TSQL collation and the T-SQL functions on a connection.
void registerFunctions(sqlite3 *db, FunctionContext *ctx);

/// Reads a date/time text as SQL Server reads a string it converts to datetime2 (a string
/// given to DATEPART, DATEDIFF and the like) under the DATEFORMAT `order`, with an offset
/// taken as datetimeoffset takes it; false when it is none (readDateText). The result is in
/// UTC, which stands for "no time zone" (the fields are the text's, never shifted).
bool parseDateTime(const QString &text, QDateTime *out, DateOrder order = DateOrder::Mdy);
/// The same into date and time parts (no time zone work, so it is cheap).
bool parseDateParts(const QString &text, QDate *date, QTime *time);
/// The same to 100 ns (`ticks` since midnight), with the text's offset from UTC in minutes
/// when it has one (`hasOffset`; 0 otherwise). A text without a date is on 1900-01-01.
bool parseDateTicks(const QString &text, QDate *date, qint64 *ticks, int *offsetMinutes, bool *hasOffset,
                    DateOrder order = DateOrder::Mdy);
/// The forms this server stores dates and times in, written by hand (no format parsing):
/// "yyyy-MM-dd", "HH:mm:ss.zzz" and "yyyy-MM-dd HH:mm:ss.zzz". "" for an invalid value.
QString storedDateText(QDate date);
QString storedTimeText(QTime time);
QString storedDateTimeText(QDate date, QTime time);
/// The stored form of a time, datetime2 or datetimeoffset: "HH:mm:ss.zzz" or
/// "yyyy-MM-dd HH:mm:ss.zzz" followed by the fraction's further digits down to the last that
/// is not 0 (so that a value of whole milliseconds is stored as it always was, and equal
/// values give equal texts), and for a datetimeoffset " +hh:mm". "" for an invalid value.
QString storedPreciseText(const tsql::DateTimeValue &value);
/// Reads a stored form ("yyyy-MM-dd", optionally " HH:mm:ss" or "THH:mm:ss", optionally
/// ".zzz") straight from its UTF-8 bytes; false for any other text (parseDateParts reads those).
bool parseStoredDate(const char *text, int size, QDate *date, QTime *time);
/// The QVNDTO collation of datetimeoffset values: by their instant in UTC, so that one time in
/// two offsets is one value. Texts that are no date sort after those that are, by their bytes.
int offsetCompare(const char *a, int n1, const char *b, int n2);
/// The QVNGUID collation of uniqueidentifier values, in SQL Server's order: the last six bytes
/// first, left to right, then the fourth group left to right, then the third, second and first
/// groups from their last byte to their first. Hex digits compare without regard to case.
/// Texts not of the form xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx sort after those that are, by
/// their bytes.
int guidCompare(const char *a, int n1, const char *b, int n2);
/// A date part's name as DATEADD, DATEDIFF, DATEPART and DATENAME take it, abbreviations
/// written out ("yy" is "year", "mi" is "minute"...), in lower case; an unknown one as it is.
QString datePartName(const QString &raw);
/// How convertValue reads a text as a date or time: SET DATEFORMAT's order, and whether the
/// text is known to be written as text (a literal, a character value) rather than perhaps
/// this server's own text of a date value (see DateReading).
struct DateTexts {
    DateOrder order = DateOrder::Mdy;
    bool written = false;
};

/// A text as the money types read it: blanks around, one currency symbol before or after a
/// sign, commas among the whole digits, a point and its digits. `plain` is the number alone
/// ("-1000.50"; "0" for a symbol, sign or point alone). False for any other text.
bool moneyText(const QString &text, QString *plain);
/// A text as the float and real types read it: [sign] digits [. digits] [E [sign] digits],
/// finite. False for any other text ("inf", "nan", hexadecimal).
bool floatText(const QString &text, double *value);

/// "nvarchar(50)", "decimal(18, 2)", "varchar(max)", "int": the type a text names.
TypeInfo parseTypeText(const QString &text);

/// Converts `v` to `type` as CAST/CONVERT (strict = false) or a column store (strict = true)
/// would; `errNumber`/`errText` are set when the value does not convert. `source`, when
/// known, is the date/time type of a stored value converted to text, which it writes as
/// that type does (its own fraction digits, CONVERT's ISO styles). A text becoming a date
/// or time is read as `dates` says.
QVariant convertValue(const QVariant &v, const TypeInfo &type, bool strict, int style, int *errNumber, QString *errText,
                      const TypeInfo *source = nullptr, DateTexts dates = {});

/// RAISERROR's message: `format` with each conversion specification
/// ("%[flags][width][.precision][h|l|I64]type", type one of d i o s u x X; "%%" for "%")
/// filled from `args` in order as SQL Server fills it ("(null)" for a NULL or missing
/// argument). False, with `error` (line 1) set, for an invalid specification, an argument of
/// the wrong type or more than 20 arguments.
bool raiserrorMessage(const QString &format, const QVector<QVariant> &args, QString *out, SqlError *error);

/// Splits "[s].[n]", "s.n", "n", "db.s.n" into parts (empty parts kept).
QStringList splitObjectName(const QString &text);

} // namespace localserver
