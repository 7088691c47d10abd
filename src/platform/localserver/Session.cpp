#include "platform/localserver/Engine.h"
#include "platform/localserver/LocalServer.h"

#include <sqlite3.h>

namespace localserver {

Batch::~Batch() = default;
Session::~Session() = default;

namespace {

class BatchImpl : public Batch
{
public:
    BatchImpl(std::shared_ptr<Engine> engine, QString text, Toks toks, QVector<Engine::Instr> prog,
              std::shared_ptr<const ParsedBatch> tree, QVector<QVariant> params, QVector<TypeInfo> paramTypes)
        : m_engine(std::move(engine)), m_text(std::move(text)), m_toks(std::move(toks)), m_prog(std::move(prog)),
          m_tree(std::move(tree)), m_params(std::move(params)), m_paramTypes(std::move(paramTypes))
    {
    }
    ~BatchImpl() override
    {
        closeCurrent();
        if (!m_done)
            finish();
        if (m_engine->treeTokens() == &m_toks)
            m_engine->useTree(nullptr, nullptr);
    }

    QVector<ResultColumn> columns() const override { return m_cols; }

    bool fetch(QVector<QVariant> *row, SqlError *err) override
    {
        if (!m_cur)
            return false;
        SqlError e;
        if (m_engine->fetchRow(m_cur.get(), m_kinds, row, &e)) {
            ++m_fetched;
            return true;
        }
        endRows(e, err);
        return false;
    }

    bool fetchStored(StoredRows *rows, int max, SqlError *err) override
    {
        if (!m_cur)
            return false;
        if (!m_storedRead) {
            m_storedRead = true;
            m_engine->storedReadCache(true);
        }
        SqlError e;
        int added = 0;
        while (added < max && m_engine->storeRow(m_cur.get(), m_kinds, rows, &e, max))
            ++added;
        m_fetched += added;
        if (added == max)
            return true;
        // The rows ended (or failed) within this block: it is handed out, the end comes next.
        endRows(e, err);
        if (e.isError())
            return false;
        return added > 0;
    }

    /// The current result's rows have ended, with `e` when an error ended them.
    void endRows(const SqlError &e, SqlError *err)
    {
        m_engine->setLastRowCount(m_fetched);
        closeCurrent();
        if (e.isError()) {
            // An error a CATCH block takes does not reach the caller.
            if (failed(e, m_prog.at(m_pc - 1)) != Engine::AfterError::Catch && err)
                *err = e;
        } else if (m_countRows) {
            m_counts.append({int(m_messages.size()), m_fetched});
        }
    }

    /// Step `in` failed with `e`: the batch goes on after it, in its CATCH block, or ends.
    Engine::AfterError failed(const SqlError &e, const Engine::Instr &in)
    {
        const bool call = in.op == Engine::Instr::Exec && (m_toks.at(in.b).isWord("EXEC") || m_toks.at(in.b).isWord("EXECUTE"));
        Engine::AfterError after = m_engine->afterError(e, in, call);
        // A condition that failed leaves neither branch to take: the batch ends.
        if (after == Engine::AfterError::NextStep && in.op == Engine::Instr::JumpIfFalse)
            after = Engine::AfterError::EndBatch;
        switch (after) {
        case Engine::AfterError::NextStep:
            break;
        case Engine::AfterError::Catch:
            m_pc = in.handler;
            break;
        case Engine::AfterError::EndBatch:
            finish();
            break;
        }
        return after;
    }

    bool nextResult(SqlError *err) override
    {
        closeCurrent();
        m_cols.clear();
        m_kinds.clear();
        if (m_done)
            return false;
        return advance(err) && m_cur;
    }

    qint64 rowsAffected() const override { return m_affected; }
    QVector<QPair<int, qint64>> rowCounts() const override { return m_counts; }
    int returnValue() const override { return m_return; }
    QStringList messages() const override { return m_messages; }
    bool ended() const override { return m_done; }

    /// Runs statements until one gives rows, the batch ends or one fails. A statement whose
    /// error ends only itself leaves the batch where it is: the next call goes on after it.
    bool advance(SqlError *err)
    {
        SqlError local;
        if (!err)
            err = &local;
        m_engine->useTree(&m_toks, m_tree);
        m_engine->useParamTypes(m_paramTypes);
        while (!m_done && m_pc < m_prog.size()) {
            const Engine::Instr in = m_prog.at(m_pc);
            if (!m_engine->beforeStep(in, m_toks)) {
                // SET NOEXEC ON: statements are passed over, conditions taken as false.
                m_pc = in.op == Engine::Instr::Exec ? m_pc + 1 : in.target;
                continue;
            }
            if (in.op == Engine::Instr::Jump) {
                m_pc = in.target;
                continue;
            }
            if (in.op == Engine::Instr::JumpIfFalse) {
                bool value = false;
                if (!m_engine->evalCondition(m_toks, in.b, in.e, m_params, &value, err)) {
                    // Neither branch runs: a failed condition ends the batch, unless a CATCH
                    // block takes its error.
                    if (failed(*err, in) != Engine::AfterError::Catch)
                        return false;
                    *err = SqlError();
                    continue;
                }
                m_engine->stepSucceeded();
                m_pc = value ? m_pc + 1 : in.target;
                continue;
            }
            ++m_pc;
            Engine::StatementResult r;
            const Engine::Outcome o = m_engine->execute(m_text, m_toks, in.b, in.e, m_params, &r, err);
            m_messages << r.messages;
            if (o == Engine::Outcome::Error) {
                if (failed(*err, in) != Engine::AfterError::Catch)
                    return false;
                *err = SqlError();
                continue;
            }
            m_engine->stepSucceeded();
            if (r.changes >= 0) {
                m_affected = r.changes;
                if (!m_engine->noCount())
                    m_counts.append({int(m_messages.size()), r.changes});
            }
            if (o == Engine::Outcome::Return) {
                m_return = r.returnValue;
                finish();
                return true;
            }
            if (o == Engine::Outcome::Rows) {
                m_cur = std::move(r.rows);
                m_cols = r.columns;
                m_kinds = r.columnKinds;
                m_fetched = 0;
                m_countRows = !m_engine->noCount();
                return true;
            }
        }
        if (!m_done) {
            finish();
            // A transaction left uncommittable is rolled back at the batch's end, with an error.
            if (!m_endError.isError())
                return true;
            *err = m_endError;
            return false;
        }
        return true;
    }

private:
    void closeCurrent()
    {
        if (m_cur)
            m_engine->finishRows(std::move(m_cur));
        if (m_storedRead) {
            m_storedRead = false;
            m_engine->storedReadCache(false);
        }
    }
    void finish()
    {
        m_done = true;
        m_engine->endOfBatch(&m_endError);
        m_engine->endBatch();
    }

    std::shared_ptr<Engine> m_engine;
    QString m_text;
    Toks m_toks;
    QVector<Engine::Instr> m_prog;
    std::shared_ptr<const ParsedBatch> m_tree;
    QVector<QVariant> m_params;
    QVector<TypeInfo> m_paramTypes;  ///< the type each `?` is bound as
    int m_pc = 0;
    bool m_done = false;
    Statement m_cur;
    bool m_storedRead = false;   ///< the current result is read as stored rows
    QVector<ResultColumn> m_cols;
    QVector<int> m_kinds;
    qint64 m_affected = -1;
    QVector<QPair<int, qint64>> m_counts;
    qint64 m_fetched = 0;
    bool m_countRows = false;  ///< the current result's count is reported (SET NOCOUNT OFF)
    int m_return = 0;
    QStringList m_messages;
    SqlError m_endError;  ///< what the end of the batch raised (a transaction rolled back)
};

class SessionImpl : public Session
{
public:
    explicit SessionImpl(std::shared_ptr<Engine> e) : m_engine(std::move(e)) {}

    QString currentDatabase() const override { return m_engine->databaseName(); }
    VersionProfile profile() const override { return m_engine->profile(); }
    void setTimeout(int seconds) override { m_engine->setTimeout(seconds); }
    bool filesCurrent() const override { return m_engine->filesCurrent(); }

    std::unique_ptr<Batch> execute(const QString &sql, const QVector<QVariant> &params, SqlError *err) override
    {
        std::unique_ptr<BatchImpl> batch = prepare(sql, params, err);
        if (!batch)
            return nullptr;
        SqlError e;
        if (!batch->advance(&e)) {
            if (err)
                *err = e;
            return nullptr;
        }
        return batch;
    }

    std::unique_ptr<Batch> start(const QString &sql, const QVector<QVariant> &params, SqlError *err) override
    {
        return prepare(sql, params, err);
    }

    std::unique_ptr<Batch> start(const LexedBatch &batch, SqlError *err) override
    {
        return prepare(batch.text(), {}, err, batch.tokens().get());
    }

private:
    /// The batch compiled and ready to run; null with `err` set when it does not compile.
    /// `lexed`: its tokens, read ahead.
    std::unique_ptr<BatchImpl> prepare(const QString &sql, const QVector<QVariant> &params, SqlError *err,
                                       const Toks *lexed = nullptr)
    {
        // The same text run again (a prepared statement's way) is not split again.
        // A long text (a script's batch of data) is kept alone, for a "GO n" that runs it
        // again at once: sixteen of them held at a time would only cost memory.
        // Never a statement on a file that is no longer at its path.
        if (!m_engine->keepToCurrentFiles(err))
            return nullptr;
        const bool large = sql.size() > kLargeText;
        // Each `?` has the type it is bound with: the statements are checked and cached with them.
        QVector<QVariant> values;
        QVector<TypeInfo> types;
        if (!m_engine->prepareParams(params, &values, &types, err))
            return nullptr;
        m_engine->useParamTypes(types);
        Toks sig;
        QVector<Engine::Instr> prog;
        std::shared_ptr<const ParsedBatch> tree;
        auto known = large ? m_compiled.constEnd() : m_compiled.constFind(sql);
        if (large && m_lastLarge.text == sql) {
            sig = m_lastLarge.compiled.tokens;
            prog = m_lastLarge.compiled.program;
            tree = m_lastLarge.compiled.tree;
        } else if (known != m_compiled.constEnd()) {
            sig = known->tokens;
            prog = known->program;
            tree = known->tree;
        } else {
            if (large)
                m_lastLarge = {};
            // Read once, blanks and comments left out as they are read. A batch with a
            // syntax error runs none of its statements.
            if (lexed)
                sig = *lexed;
            else if (!lexSignificant(sql, &sig, err))
                return nullptr;
            if (!m_engine->compile(sig, &prog, err, &tree))
                return nullptr;
            m_engine->useTree(&sig, tree);
            const bool checked = m_engine->checkSyntax(sql, sig, prog, err);
            m_engine->useTree(nullptr, nullptr);
            if (!checked)
                return nullptr;
            if (large) {
                m_lastLarge = {sql, Compiled{sig, prog, tree}};
            } else {
                if (m_compiled.size() >= 16)
                    m_compiled.clear();
                m_compiled.insert(sql, Compiled{sig, prog, tree});
            }
        }
        m_engine->startBatch();
        return std::make_unique<BatchImpl>(m_engine, sql, std::move(sig), std::move(prog), std::move(tree), std::move(values), std::move(types));
    }

    struct Compiled {
        Toks tokens;
        QVector<Engine::Instr> program;
        std::shared_ptr<const ParsedBatch> tree;
    };
    static constexpr qsizetype kLargeText = 8192;
    std::shared_ptr<Engine> m_engine;
    QHash<QString, Compiled> m_compiled;
    struct {
        QString text;
        Compiled compiled;
    } m_lastLarge;
};

} // namespace

LexedBatch::LexedBatch(const QString &sql) : m_text(sql)
{
    Toks tokens;
    SqlError err;
    if (lexSignificant(sql, &tokens, &err))
        m_tokens = std::make_shared<const Toks>(std::move(tokens));
}

std::unique_ptr<Session> Session::connect(const QString &server, const QString &database, SqlError *err)
{
    const QString name = Instances::instanceName(server);
    if (name.isEmpty() || !Instances::exists(name)) {
        if (err)
            *err = instanceError(QStringLiteral("A network-related or instance-specific error occurred while establishing a connection to SQL Server. "
                                                "The local server instance \"%1\" does not exist.").arg(server));
        return nullptr;
    }
    auto engine = std::make_shared<Engine>();
    if (!engine->open(existingInstanceName(name), database, err))
        return nullptr;
    return std::make_unique<SessionImpl>(engine);
}

} // namespace localserver
