#pragma once

#include "platform/localserver/ExprTypes.h"
#include "platform/localserver/Functions.h"
#include "platform/localserver/LocalServer.h"
#include "platform/localserver/Parser.h"
#include "platform/localserver/SqliteHandles.h"
#include "platform/localserver/TsqlLexer.h"
#include "platform/localserver/TypeInfo.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace localserver {

using Toks = QVector<Token>;

/// sys.databases' state of a database taken offline (ALTER DATABASE ... SET OFFLINE).
constexpr int kDatabaseOffline = 6;

/// An object found by name: where it lives and what it is.
struct ObjectRef {
    qint64 id = 0;
    QString schema;
    QString name;
    QString xtype;     ///< trimmed: "U", "V", "P"...
    QString dbAlias;   ///< "main" or the alias of an attached database
    QString physical;  ///< SQL to reach it: "main.t_12", "main.sysobjects"
    bool isCatalog = false;
    bool isCte = false;
    bool otherDatabase = false;  ///< named with a database other than the current one
};

/// One column of a user table as the catalog keeps it.
struct ColumnMeta {
    int colid = 0;
    QString name;
    TypeInfo type;
    bool nullable = true;
    bool identity = false;
    qint64 seed = 1;
    qint64 incr = 1;
    qint64 defaultId = 0;
    QString defaultText;
};

/// Where the value of one `?` of rewritten SQL comes from, in the order the marks appear.
struct ParamSource {
    enum Kind { BatchParam, Variable, RowCount, TranCount, Literal, Session };
    /// Session: what `index` reads of the connection's state.
    enum SessionValue { LastError, XactState, ErrorNumber, ErrorMessage, ErrorSeverity, ErrorState, ErrorLine, ErrorProcedure };
    Kind kind = BatchParam;
    /// BatchParam: position in the caller's list; Literal: the literal's first token,
    /// counted from the statement's first token
    int index = 0;
    QString name;       ///< Variable: name without '@', lower case
    /// BatchParam and Literal: the column type a value stored as it is is converted to while
    /// it is bound, as qvn_cast(?, type, 1) would convert it; not valid for other marks.
    TypeInfo storeAs;
};

/// The value SQLite gives the literal the rewriter writes for tokens [i, i + count): NULL,
/// a string, a number or a minus and a number. False when it cannot be told here; the
/// literal then stays in the SQL.
bool literalValue(const QVector<Token> &t, int i, int count, QVariant *value);
/// True for a float literal (one with an exponent) beyond a double's range: SQL Server refuses it.
bool floatLiteralOverflows(const QString &literal);

/// A monotonic clock of a few milliseconds' grain: cheap enough to restart for every row
/// read, which the command timeout counts from.
class CoarseClock
{
public:
    void start() { m_start = now(); }
    bool isValid() const { return m_start >= 0; }
    qint64 elapsed() const { return now() - m_start; }

private:
    static qint64 now();
    qint64 m_start = -1;
};

/// An UPDATE in its parts, so that it can be run again another way: SQLite checks a key as
/// each row changes, SQL Server once the statement has changed them all (see Engine::moveKeys).
/// Its marks are those of the UPDATE's SQL, in the same order: `with`, each value of `sets`,
/// `rest`, `where`.
struct UpdateParts {
    QString with;     ///< "WITH ... " before the UPDATE, or ""
    QString table;    ///< the stored table ("main.t_12")
    QString alias;    ///< its alias in the statement, quoted
    QVector<QPair<QString, QString>> sets;  ///< each column set (quoted) and its new value's SQL
    QString rest;     ///< what the FROM clause joins to the table, or ""
    QString where;    ///< the condition, or ""
};

/// What the rewriter makes of one T-SQL statement or expression: SQLite's SQL and what
/// running it needs.
struct Rewrite {
    QString sql;
    QVector<ParamSource> params;  ///< the source of each `?` of `sql`, in order
    bool cacheable = true;        ///< reads only this database, so its text may be reused
    /// Every literal of the statement is a mark (ParamSource::Literal): the rewrite serves any
    /// statement of the same shape, whatever its literals.
    bool literalsBound = false;
    qint64 dmlTarget = 0;         ///< the table an INSERT / UPDATE / DELETE changes (names its errors)
    QStringList itemTypes;        ///< SELECT: T-SQL type of each item whose form tells it, else ""
    QStringList declaredTypes;    ///< SELECT: as itemTypes, character and other types too, lengths included
    QVector<bool> anonymous;      ///< SELECT: items that have no name
    bool readsCatalog = false;    ///< SELECT: reads a catalog view
    std::shared_ptr<const UpdateParts> update;  ///< UPDATE: its parts
};

/// The index after the list of common table expressions of the WITH at `b`: where the
/// statement they serve starts; `e` when the list does not end before it.
int cteListEnd(const QVector<Token> &t, int b, int e);

/// Error with SQL Server's number and wording.
SqlError makeError(int number, const QString &message, int line = 1, int severity = 16);

/// The engine behind one connection: an SQLite connection to the current database (with
/// master attached), the rewriter from T-SQL and the statements that change the catalog.
class Engine
{
public:
    Engine();
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    bool open(const QString &instance, const QString &database, SqlError *err);
    /// Before a batch: the files this connection holds are still the ones at their paths.
    /// Another program (or connection) that dropped a database, or dropped and made it again,
    /// leaves this connection with a file no longer at its name, which it must neither read
    /// nor write. Another database that went is let go of (the next statement naming it
    /// finds it again, or not); the current database or master gone means the connection
    /// opens its database again, by name: false with `err` set (911) when it is no more, or
    /// when a transaction was open on the old file (which is then lost).
    bool keepToCurrentFiles(SqlError *err);
    /// True when each file this connection holds is still the one at its path.
    bool filesCurrent() const;
    QString databaseName() const { return m_dbName; }
    VersionProfile profile() const { return m_profile; }
    void setTimeout(int seconds) { m_timeoutSeconds = seconds; }
    /// SET LOCK_TIMEOUT: milliseconds a statement waits for another connection's lock, -1 without limit.
    int lockTimeout() const { return m_lockTimeout; }

    // --- one batch ------------------------------------------------------------------
    using Instr = localserver::Instr;
    /// Reads the whole batch with the grammar into its program of statements, conditions
    /// and jumps; a syntax error anywhere stops it before anything runs.
    bool compile(const Toks &t, QVector<Instr> *prog, SqlError *err, std::shared_ptr<const ParsedBatch> *tree = nullptr);
    /// The tree of the batch whose tokens are `t`, for the rewriter's questions of type: set
    /// while the batch runs, null for tokens of anything else.
    void useTree(const Toks *t, std::shared_ptr<const ParsedBatch> tree)
    {
        m_treeTokens = t;
        if (tree != m_tree)
            m_treeIndex.reset();
        m_tree = std::move(tree);
    }
    /// The look-ups of the running batch's tree for the rewriter's typer, made once per batch
    /// (a typer made for each statement over a whole batch's tree would make its cost the
    /// square of its statements).
    std::shared_ptr<const ExprTyper::Index> treeIndex()
    {
        if (!m_treeIndex && m_tree)
            m_treeIndex = ExprTyper::indexOf(*m_tree);
        return m_treeIndex;
    }
    const ParsedBatch *treeFor(const Toks &t) const
    {
        return &t == m_treeTokens && m_tree ? m_tree.get() : nullptr;
    }
    const Toks *treeTokens() const { return m_treeTokens; }

    /// The type each `?` of the running batch is bound as; statements are cached under their
    /// text and these types, so that the same text bound with other types is rewritten anew.
    void useParamTypes(const QVector<TypeInfo> &types);
    /// The type `?` number `index` (from 0) is bound as; not valid past the caller's list.
    TypeInfo paramType(int index) const { return m_paramTypes.value(index); }
    /// The type a caller's value is bound as when no TypedParam names one.
    static TypeInfo paramTypeOf(const QVariant &value);
    /// A caller's values made ready for a batch: each TypedParam's value converted to its
    /// type, and the type of every `?`. False with `err` set for a type this server does not
    /// know or a value that does not convert to it.
    bool prepareParams(const QVector<QVariant> &in, QVector<QVariant> *values, QVector<TypeInfo> *types, SqlError *err);

    /// Checks the syntax of every statement of a compiled batch before any of it runs, as
    /// SQL Server compiles a batch whole. Names are bound when each statement runs (an
    /// object the batch creates first is no error here); only a syntax error stops the batch.
    /// A statement rewritten here is kept for its run, as its run would keep it.
    bool checkSyntax(const QString &batchText, const Toks &t, const QVector<Instr> &prog, SqlError *err);
    /// Before any of a batch runs (Statements.cpp): every statement of a kind this server does
    /// not build is refused by name; labels and GOTO are bound (each GOTO becomes a jump); the
    /// errors SQL Server raises while it compiles the batch (argument counts of built-in
    /// functions, dateparts, type names, CASE nested too deep) are raised.
    bool checkStatements(const Toks &t, ParsedBatch *tree, SqlError *err);
    /// An error SQL Server raises while it compiles a batch, whichever statement it is in: the
    /// batch is stopped before anything of it runs.
    static bool stopsBatchAtCompile(const SqlError &e);

    enum class Outcome { Done, Rows, Error, Return };
    struct StatementResult {
        Statement rows;                    ///< the rows when Outcome::Rows
        QVector<ResultColumn> columns;
        QVector<int> columnKinds;          ///< how each column's values are read
        qint64 changes = -1;
        int returnValue = 0;
        QStringList messages;
    };
    Outcome execute(const QString &batchText, const Toks &t, int b, int e, const QVector<QVariant> &params,
                    StatementResult *out, SqlError *err);
    /// Evaluates a condition (the part after IF / WHILE).
    bool evalCondition(const Toks &t, int b, int e, const QVector<QVariant> &params, bool *value, SqlError *err);
    /// Evaluates a rewritten scalar expression; NULL comes back as a null QVariant.
    /// asText reads any other value as SQLite's text of it.
    bool evalScalar(const Rewrite &expr, const QVector<QVariant> &params, int line, QVariant *value, SqlError *err,
                    bool asText = false);

    /// Steps a result to its next row. False at the end or on an error.
    bool stepRow(sqlite3_stmt *stmt, SqlError *err);
    /// Reads one row of a result. False at the end or on an error.
    bool fetchRow(sqlite3_stmt *stmt, const QVector<int> &kinds, QVector<QVariant> *row, SqlError *err);
    /// Reads one row of a result into `rows` as stored, for StoredRows::values to make into
    /// the values fetchRow gives. False at the end or on an error.
    /// `room`: the rows the block is meant to take, its room made once for them all with its
    /// first row (a block grown row by row touches fresh memory at every doubling).
    bool storeRow(sqlite3_stmt *stmt, const QVector<int> &kinds, StoredRows *rows, SqlError *err, int room = 0);
    void finishRows(Statement stmt);
    void startBatch();
    void endBatch();
    /// What a batch does after a step failed.
    enum class AfterError {
        NextStep,  ///< the error ended its statement only: the batch goes on after it
        Catch,     ///< the error goes to the CATCH block of the TRY around the step
        EndBatch,  ///< the error ended the batch
    };
    /// After step `in` failed with `e` (`call`: the step runs another batch, EXEC (...), whose
    /// errors come from one level down): ends or dooms the transaction as SQL Server does,
    /// records @@ERROR, and says where the batch goes on (the table in Engine.cpp).
    AfterError afterError(const SqlError &e, const Instr &in, bool call);
    /// Before step `in` runs: the errors of CATCH blocks it stands outside of are forgotten.
    /// False when SET NOEXEC ON leaves it unrun.
    bool beforeStep(const Instr &in, const Toks &t);
    /// After a step ran without error (a statement, or a condition tested).
    void stepSucceeded() { m_lastError = 0; }
    /// At the end of a batch: a transaction that cannot be committed is rolled back (3998).
    bool endOfBatch(SqlError *err);
    /// XACT_STATE(): 0 without a transaction, 1 for one that can be committed, -1 for one that cannot.
    int xactState() const { return m_transactionDepth == 0 ? 0 : (m_doomed ? -1 : 1); }
    /// Rolls back the open transaction, whatever its depth.
    void rollbackTransaction();
    /// Kept for compatibility with callers that only ask whether the batch goes on.
    bool batchGoesOnAfter(const SqlError &e) { return afterError(e, Instr(), false) == AfterError::NextStep; }

    // --- shared with the DDL and rewriter parts ---------------------------------------
    sqlite3 *handle() const { return m_db.get(); }
    QString instanceName() const { return m_instance; }
    QString instanceFolder() const { return m_folder; }
    QString masterAlias() const { return m_isMaster ? QStringLiteral("main") : QStringLiteral("master"); }

    bool resolveTable(const QStringList &parts, int line, ObjectRef *ref, SqlError *err);
    bool findObject(const QString &dbAlias, const QString &schema, const QString &name, ObjectRef *ref);
    QVector<ColumnMeta> tableColumns(const QString &dbAlias, qint64 objId);

    /// The rewriters: T-SQL tokens [b, e) as SQLite's SQL. Empty with `err` set when the
    /// statement cannot be taken.
    /// `toClient`: the statement's rows go to the client (not into a view's definition).
    std::optional<Rewrite> rewriteSelect(const Toks &t, int b, int e, SqlError *err, bool toClient = false);
    /// A lone expression, typed from its tree; `columnsOf` (a user table's id, 0 for none) puts
    /// that table's columns in reach, as a CHECK constraint reads them.
    std::optional<Rewrite> rewriteExpr(const Toks &t, int b, int e, SqlError *err, qint64 columnsOf = 0);
    std::optional<Rewrite> rewriteInsert(const Toks &t, int b, int e, SqlError *err);
    std::optional<Rewrite> rewriteUpdate(const Toks &t, int b, int e, SqlError *err);
    std::optional<Rewrite> rewriteDelete(const Toks &t, int b, int e, SqlError *err);
    /// SQLite's SQL for the default of column `c`, converted to its type ("NULL" when it has none).
    bool columnDefaultSql(const ColumnMeta &c, QString *sql, SqlError *err);

    bool execSql(const QString &sql, SqlError *err, int line = 1);
    bool queryValue(const QString &sql, const QVariantList &binds, QVariant *value, SqlError *err = nullptr);
    bool queryRows(const QString &sql, const QVariantList &binds, QVector<QVariantList> *rows, SqlError *err = nullptr);

    // DDL (Ddl.cpp)
    Outcome execCreate(const QString &batchText, const Toks &t, int b, int e, StatementResult *out, SqlError *err);
    Outcome execAlter(const QString &batchText, const Toks &t, int b, int e, StatementResult *out, SqlError *err);
    Outcome execDrop(const Toks &t, int b, int e, SqlError *err);
    Outcome execPermission(const Toks &t, int b, int e, SqlError *err);
    Outcome execProcedureCall(const Toks &t, int b, int e, const QVector<QVariant> &params, StatementResult *out, SqlError *err);
    bool useDatabase(const QString &name, int line, SqlError *err);
    /// EXEC ('...'): runs a batch of its own; a USE inside it lasts until it ends.
    Outcome runDynamic(const QString &text, int line, StatementResult *out, SqlError *err);

    QVariant variable(const QString &name) const;
    bool hasVariable(const QString &name) const;
    /// Declared type of a variable ("@name"); not valid when it has none.
    TypeInfo variableType(const QString &name) const { return m_varTypes.value(name.mid(1).toLower()); }
    void setVariable(const QString &name, const QVariant &value);
    /// Stores a value assigned to a variable, converted to its declared type.
    /// `written`: the value is a string literal, whose date text SET DATEFORMAT orders.
    /// `source`: the T-SQL type of the value's expression where the statement tells it ("" when
    /// not), which a text or whole-number variable takes it as (2.50 into a varchar is "2.50").
    bool assignVariable(const QString &name, const QVariant &value, int line, SqlError *err, bool written = false,
                        const QString &source = QString());
    FunctionContext &functions() { return m_fctx; }
    void setLastRowCount(qint64 n) { m_rowCount = n; }
    bool inTransaction() const { return m_transactionDepth > 0; }
    /// SET NOCOUNT ON: statements do not report how many rows they changed or returned.
    bool noCount() const { return m_noCount; }
    /// SET ANSI_PADDING OFF is in effect: the columns made now would not keep trailing blanks.
    bool ansiPaddingOff() const { return m_ansiPaddingOff; }
    /// Marks the catalog changed, for this connection and every other one.
    void bumpCatalog();
    /// Ends a catalog change made under the savepoint qvn_ddl: the mark goes into the same
    /// commit, so that no other connection sees the change with its cached statements still
    /// trusted (which a mark made after the commit would allow for a moment).
    bool releaseDdl(SqlError *err, int line);
    /// Drops cached statements when another connection changed the catalog.
    void checkCatalog();

    /// Prepares SQL, mapping SQLite's complaints to SQL Server's errors.
    Statement prepare(const QString &sql, int line, SqlError *err);
    /// Binds the marks of rewritten SQL, each from the source `order` names; a literal's
    /// tokens are those of `t` from `first`.
    bool bind(sqlite3_stmt *stmt, const QVector<ParamSource> &order, const QVector<QVariant> &params, SqlError *err, int line,
              const Toks *t = nullptr, int first = 0);
    SqlError mapSqliteError(int line) const;
    /// A failed constraint of stored table `target`, worded as SQL Server words it (515, 2627, 2601).
    /// `failedKey`: the foreign key found to fail (-1 when one failed but was not found).
    SqlError constraintError(int line, const QString &verb, qint64 target, qint64 failedKey = 0);
    /// The foreign key (its constid) that statement `s`, which just failed on one, breaks: it
    /// is run again with the keys checked at the end, inside a savepoint rolled back after.
    qint64 failedForeignKey(sqlite3_stmt *s);
    /// Makes the stored table of `objId` again from the catalog, keeping its rows.
    bool rebuildStoredTable(qint64 objId, SqlError *err);
    /// Makes the stored views again from their definitions, as this server writes them now;
    /// a view that no longer binds keeps its stored form.
    void rebuildStoredViews();
    /// Gives the stored table of `objId` the CHECK and FOREIGN KEY clauses of its table's
    /// enabled constraints in place of those it carries, its rows as they are (unchecked).
    bool applyConstraintClauses(qint64 objId, SqlError *err);
    /// The columns, in order, of the clustered primary key of table `ref` ("" for none), each
    /// with " DESC" where it is declared descending: a plain read of the table gives its rows
    /// in that order, whichever layout stores them.
    QStringList keyOrderColumns(const ObjectRef &ref, QList<bool> *descending);
    /// What tells one row of stored table `table` (of database `dbAlias`) from the others:
    /// the columns of its key where the table is that key's b-tree, else its rowid (under a
    /// name none of its columns takes). Names as SQL writes them; none when there is no such name.
    struct RowIdentity {
        QStringList columns;
        bool rowid = false;  ///< the rowid, which an INSERT may give
    };
    RowIdentity rowIdentity(const QString &dbAlias, const QString &table);
    /// sys.databases' state of database `name` (0 online, 6 offline); 0 when there is none.
    int databaseState(const QString &name);
    bool ensureAttached(const QString &database, int line, QString *alias, SqlError *err);
    /// Lets go of another database this connection attached (before its file goes).
    void detachDatabase(const QString &database);

private:
    void closeDb();
    /// Notes which file schema `schema` ("main", "master", an alias) has open, as its path
    /// reaches it now.
    void noteFileOpened(const QString &schema);
    /// True when `schema`'s file is no longer the one at its path (gone, or another file).
    bool fileMoved(const QString &schema) const;
    /// Closes the connection to a file that is no longer at its path: nothing of it is
    /// written back, nor any journal beside that path touched.
    void closeMovedDb();
    bool configure(SqlError *err);
    bool checkFormat(SqlError *err);
    /// A large page cache while a write transaction is open, SQLite's default otherwise.
    void writeCache(bool large);
    /// Outside a transaction, a statement reading the catalog views gets a page cache that
    /// holds the database's file (up to a bound): its joins look objects up by id in no
    /// order, which a cache smaller than the catalog turns into reads of the file. The file
    /// is mapped into memory for it as well. The next statement reading no catalog view
    /// gives both back.
    void catalogCache(bool reads);
public:
    /// A result read to its end as stored rows (see StoredRows), a table read whole, passes
    /// each of its pages once: while it is read the page cache is kept small, so that its
    /// pages take the same memory again in place of memory touched for the first time. A
    /// transaction or a catalog read keeps its cache.
    void storedReadCache(bool reading);
private:

    /// One statement of a batch as a handler sees it.
    struct Stmt {
        const QString &batchText;
        const Toks &t;
        int b;
        int e;
        const QVector<QVariant> &params;
        int line;
        const Token &head() const { return t.at(b); }
    };
    using Handler = Outcome (*)(Engine &, const Stmt &, StatementResult *, SqlError *);
    static const QHash<QString, Handler> &handlers();
    Outcome execSelect(const Stmt &s, StatementResult *out, SqlError *err);
    Outcome execDml(const Stmt &s, StatementResult *out, SqlError *err);
    /// TRUNCATE TABLE: refused for a table a foreign key refers to; its identity restarts at the seed.
    Outcome execTruncate(const Stmt &s, StatementResult *out, SqlError *err);
    using SharedStatement = std::shared_ptr<sqlite3_stmt>;
    Outcome runDml(const Stmt &s, const Rewrite &rw, SharedStatement kept, StatementResult *out, SqlError *err,
                   const QString &shape = QString());
    /// An UPDATE that failed on a key its rows took from each other as it ran, run again as
    /// SQL Server runs it: every changed row's new values worked out first, then the rows
    /// changed at once; a key the new rows share fails it whole (nothing changed).
    Outcome moveKeys(const Stmt &s, const Rewrite &rw, StatementResult *out, SqlError *err);
    /// The constraint (constid) of a row of pragma_foreign_key_check: its table, its parent, its key's number.
    qint64 foreignKeyOf(const QVariantList &broken);
    Outcome execUse(const Stmt &s, SqlError *err);
    Outcome execSet(const Stmt &s, SqlError *err);
    Outcome execSetIdentityInsert(const Stmt &s, SqlError *err);
    /// SET option [, option...] ON | OFF; `named` are the options' tokens.
    Outcome execSetOnOff(const QVector<int> &named, bool on, const Stmt &s, SqlError *err);
    /// Whether the tokens [b, e) of a statement or condition mean something else under the
    /// connection's SET ANSI_NULLS OFF or QUOTED_IDENTIFIER OFF than the local server answers;
    /// sets `err` then.
    bool settingRefuses(const Toks &t, int b, int e, int line, SqlError *err) const;
    Outcome execDeclare(const Stmt &s, SqlError *err);
    Outcome execPrint(const Stmt &s, StatementResult *out, SqlError *err);
    Outcome execReturn(const Stmt &s, StatementResult *out, SqlError *err);
    Outcome execBegin(const Stmt &s, StatementResult *out, SqlError *err);
    Outcome execCommit(const Stmt &s, SqlError *err);
    Outcome execRollback(const Stmt &s, SqlError *err);
    /// SAVE TRAN[SACTION] name: a savepoint of the open transaction.
    Outcome execSaveTran(const Stmt &s, SqlError *err);
    /// The name a BEGIN / ROLLBACK / SAVE TRAN statement gives at token `k` (a name or a
    /// variable holding one; its first 32 characters), empty when it gives none.
    bool statementTransactionName(const Stmt &s, int k, QString *name, SqlError *err);
    /// The savepoints of the transaction made again after SQLite's transaction has started
    /// again with nothing of it written.
    void restoreSavepoints();
    /// UPDATE STATISTICS: accepted for a table there, nothing done.
    Outcome execUpdateStatistics(const Stmt &s, SqlError *err);
    /// A statement no head word claims: a procedure named alone opening the batch, else an error.
    Outcome execOther(const Stmt &s, StatementResult *out, SqlError *err);
    /// Runs one statement by its head word (execute adds the waits for other connections' locks).
    Outcome runStatement(const Stmt &s, StatementResult *out, SqlError *err);
    /// The handler of a statement of `kind`, null where it is refused or told by its head word.
    static Handler handlerOf(StatementKind kind);
    /// Runs (or refuses) a statement of the running batch by the kind its grammar read; false
    /// when the batch's tree does not know it (its head word decides then).
    bool runsByKind(const Stmt &s, Outcome *o, StatementResult *out, SqlError *err);
    /// Whether the statement [b, e) calls a stored procedure of the current database (whose
    /// text is kept, not run); `at` is set to its name's first token.
    bool callsProcedure(const Toks &t, int b, int e, int *at);
    /// WAITFOR DELAY: waits, at most until the command timeout.
    Outcome execWaitfor(const Stmt &s, SqlError *err);
    /// ENABLE / DISABLE TRIGGER: the state is kept in the catalog.
    Outcome execTriggerSwitch(const Stmt &s, SqlError *err);

    // --- other connections' locks -----------------------------------------------------
    /// Called while another connection holds a lock this connection needs: waits a little
    /// and says whether to try again. It does not while the statement has waited as long as
    /// SET LOCK_TIMEOUT allows, while its command timeout has passed, nor while this
    /// connection holds a write lock itself (two such waits could wait for each other).
    bool waitForLock(bool firstTry);
    bool commandTimedOut() const;
    /// The error of a lock that was not granted: the command timeout when it has passed, else 1222.
    SqlError lockError(int line) const;
    /// Before the first statement of a transaction that may write: takes the write lock of the
    /// current database, waiting for it, before the statement reads anything.
    bool lockForWrite(int line, SqlError *err);
    bool insertSql(const Toks &t, int b, int e, Rewrite *out, SqlError *err);
    bool updateSql(const Toks &t, int b, int e, Rewrite *out, SqlError *err);
    bool deleteSql(const Toks &t, int b, int e, Rewrite *out, SqlError *err);

    Handle m_db;
    QString m_instance;
    QString m_folder;
    QString m_dbName;
    QString m_dbPath;
    bool m_isMaster = false;
    VersionProfile m_profile = VersionProfile::Current;
    int m_timeoutSeconds = 0;
    CoarseClock m_clock;
    int m_lockTimeout = -1;               ///< SET LOCK_TIMEOUT (milliseconds)
    CoarseClock m_lockWait;               ///< since the running statement first met a lock
    int m_executeDepth = 0;               ///< statements running (EXEC ('...') runs some inside one)
    quint64 m_commits = 0;                ///< transactions this connection committed that wrote
    mutable bool m_sawBusy = false;       ///< an error mapped since the statement began was another connection's lock
    FunctionContext m_fctx;
    QHash<QString, QVariant> m_vars;      ///< batch variables, keyed lower case
    QHash<QString, TypeInfo> m_varTypes;
    QSet<qint64> m_identityInsert;
    QString m_identityInsertName;  ///< the table that has IDENTITY_INSERT ON, as its errors name it
    QHash<QString, QString> m_attached;   ///< database name (lower case) -> alias
    struct FileId {
        quint64 device = 0;
        quint64 inode = 0;
    };
    QHash<QString, FileId> m_fileIds;     ///< schema -> the file it opened, as its path reached it then
    int m_attachCount = 0;                ///< aliases given on this connection (never reused)
    QStringList m_attachOrder;            ///< attached databases (lower case), first attached first
    QSet<QString> m_statementAliases;     ///< aliases the statement being rewritten reads
    qint64 m_rowCount = 0;
    bool m_noCount = false;
    bool m_xactAbort = false;
    bool m_noExec = false;            ///< SET NOEXEC ON: statements are read, not run
    bool m_ansiNullsOff = false;      ///< SET ANSI_NULLS OFF
    bool m_quotedIdentifierOff = false;  ///< SET QUOTED_IDENTIFIER OFF
    bool m_ansiPaddingOff = false;    ///< SET ANSI_PADDING OFF
    int m_transactionDepth = 0;
    bool m_doomed = false;            ///< the open transaction can only be rolled back
    QString m_transactionName;        ///< the name the outermost BEGIN TRAN gave, if any
    int m_statementLine = 1;          ///< the line of the statement run last: its rows' errors name it
    QStringList m_savepoints;         ///< SAVE TRAN names, oldest first; SQLite's is qvn_save_<index>
    int m_lastError = 0;              ///< @@ERROR
    bool m_threw = false;             ///< the step that failed was a THROW
    QVector<SqlError> m_caught;       ///< the errors of the CATCH blocks being run, innermost last
    const Toks *m_treeTokens = nullptr;
    QVector<TypeInfo> m_paramTypes;   ///< of the running batch's `?` marks
    QString m_paramKey;               ///< their types as text: part of a cached statement's key
    std::shared_ptr<const ParsedBatch> m_tree;
    std::shared_ptr<const ExprTyper::Index> m_treeIndex;  ///< of m_tree, made when first asked
    int m_catchBase = 0;              ///< of them, those of the batches that run the current one (EXEC (...))
    Outcome execThrow(const Stmt &s, SqlError *err);
    struct CachedStatement {
        Rewrite rewrite;
        SharedStatement stmt;  ///< kept for statements that return no rows
    };
    QHash<QString, QHash<int, CachedStatement>> m_cache;  ///< batch text -> statement's first token
    /// The statements of the batch asked last: its text (sharing the batch's), and its entry
    /// in m_cache, until m_cache changes.
    QString m_lastBatch;
    QString m_lastParamKey;
    QHash<int, CachedStatement> *m_lastEntries = nullptr;
    /// The entries of `batchText` in m_cache (made when `create`), null when there are none.
    QHash<int, CachedStatement> *batchEntries(const QString &batchText, bool create);
    /// INSERTs whose literals are all marks, by their shape (shapeOf), across batches.
    QHash<QString, CachedStatement> m_shapes;
    qint64 m_catalogVersion = -1;
    bool m_resolvedCatalog = false;   ///< the rewrite under way named a catalog view
    bool m_catalogCacheOn = false;    ///< catalogCache(true) enlarged the page cache
    bool m_catalogMapped = false;     ///< catalogCache(true) mapped the file into memory
    bool m_storedReadCacheOn = false; ///< storedReadCache(true) made the page cache small
    /// The engine's own queries (queryRows) kept prepared by their text while the file is
    /// open; SQLite prepares a kept statement again itself once the schema or the attached
    /// databases changed. A statement in use is out of the map (a nested query of the same
    /// text prepares its own).
    QHash<QString, sqlite3_stmt *> m_internal;
    void dropInternalStatements();
    void clearCache();
    /// The cached rewrite of the statement at `b` of `batchText`, null when there is none.
    CachedStatement *cached(const QString &batchText, int b);
    /// Keeps a cacheable rewrite (and a statement to reuse) for the statement at `b`.
    bool remember(const QString &batchText, int b, const Rewrite &rw, const SharedStatement &stmt);

    friend int progressHandler(void *);
};

/// Instance folder helpers shared by Instances and Engine.
QString instanceFolderFor(const QString &name);
bool readInstanceProfile(const QString &folder, VersionProfile *profile);
/// The name of an existing instance as its folder spells it (instance names ignore case);
/// "" when there is none.
QString existingInstanceName(const QString &name);
/// A connection-level failure (severity 20, SQLSTATE 08001).
SqlError instanceError(const QString &message);

} // namespace localserver
