#include "platform/ado/local/LocalProvider.h"

#include "platform/localserver/LocalServer.h"

namespace ado::local {

namespace {

Error toError(const localserver::SqlError &e)
{
    Error r;
    r.number = e.number;
    r.description = e.message;
    r.sqlState = e.sqlState;
    if (!r.isError())
        r.description = QStringLiteral("The command failed.");
    return r;
}

FieldType fieldTypeOf(const QString &typeName)
{
    const QString t = typeName.toLower();
    if (t == QLatin1String("bit"))
        return FieldType::Boolean;
    if (t == QLatin1String("int") || t == QLatin1String("bigint") || t == QLatin1String("smallint")
        || t == QLatin1String("tinyint"))
        return FieldType::Integer;
    if (t == QLatin1String("decimal") || t == QLatin1String("numeric") || t == QLatin1String("money")
        || t == QLatin1String("smallmoney"))
        return FieldType::Decimal;
    if (t == QLatin1String("float") || t == QLatin1String("real"))
        return FieldType::Float;
    if (t == QLatin1String("date"))
        return FieldType::Date;
    if (t == QLatin1String("time"))
        return FieldType::Time;
    if (t.contains(QLatin1String("datetime")) || t == QLatin1String("smalldatetime"))
        return FieldType::DateTime;
    if (t.contains(QLatin1String("binary")) || t == QLatin1String("image")
        || t == QLatin1String("timestamp") || t == QLatin1String("rowversion"))
        return FieldType::Binary;
    if (t == QLatin1String("uniqueidentifier"))
        return FieldType::Guid;
    if (t.isEmpty())
        return FieldType::Unknown;
    return FieldType::Text;
}

QVector<FieldInfo> fieldsOf(const localserver::Batch &batch)
{
    QVector<FieldInfo> fields;
    for (const localserver::ResultColumn &c : batch.columns())
        fields.append({c.name, fieldTypeOf(c.sqlTypeName), c.sqlTypeName});
    return fields;
}

/// A parameter's value as the local server takes it: a NULL keeps the type the parameter is
/// bound with (a datetime for adDate, an int for adInteger...), as the ODBC binding sends it.
QVariant boundValue(const Parameter &p)
{
    if (!p.value.isNull())
        return p.value;
    switch (p.type) {
    case adInteger:
        return QVariant(QMetaType::fromType<int>());
    case adDouble:
        return QVariant(QMetaType::fromType<double>());
    case adDate:
        return QVariant(QMetaType::fromType<QDateTime>());
    case adBoolean:
        return QVariant(QMetaType::fromType<bool>());
    case adVarWChar:
        return QVariant(QMetaType::fromType<QString>());
    }
    return p.value;
}

/// The batch text and positional values of a command.
QString batchText(const ExecRequest &req, QVector<QVariant> *values)
{
    QStringList marks;
    if (req.parameters) {
        for (const Parameter &p : *req.parameters) {
            if (p.direction == adParamReturnValue)
                continue;
            values->append(boundValue(p));
            marks.append(QStringLiteral("?"));
        }
    }
    if (req.type == adCmdStoredProc)
        return QStringLiteral("EXEC ") + req.text
               + (marks.isEmpty() ? QString() : QLatin1Char(' ') + marks.join(QLatin1String(", ")));
    return req.text;
}

/// Runs what is left of a batch after its first error, as the server runs it: a statement
/// whose error ends only itself leaves the batch going. Its results and later errors are
/// dropped; the first error is the command's.
void finishAfterError(localserver::Batch &batch)
{
    while (!batch.ended()) {
        localserver::SqlError e;
        if (batch.nextResult(&e)) {
            QVector<QVariant> row;
            while (batch.fetch(&row, &e)) {
            }
        } else if (!e.isError()) {
            break;
        }
    }
}

bool failed(localserver::Batch &batch, const localserver::SqlError &e, Error *err)
{
    *err = toError(e);
    finishAfterError(batch);
    return false;
}

/// Runs the batch up to its first result with columns; false on an error.
bool toResultWithColumns(localserver::Batch &batch, bool *hasRows, Error *err)
{
    *hasRows = false;
    localserver::SqlError e;
    if (batch.nextResult(&e)) {
        *hasRows = true;
        return true;
    }
    return e.isError() ? failed(batch, e, err) : true;
}

/// Reads the rest of the current result, keeping its rows in `keep` when given.
bool readRows(localserver::Batch &batch, ColumnRowSource *keep, Error *err)
{
    QVector<QVariant> row;
    localserver::SqlError e;
    while (batch.fetch(&row, &e))
        if (keep)
            keep->append(row);
    return e.isError() ? failed(batch, e, err) : true;
}

bool drain(localserver::Batch &batch, Error *err)
{
    localserver::SqlError e;
    while (batch.nextResult(&e))
        if (!readRows(batch, nullptr, err))
            return false;
    return e.isError() ? failed(batch, e, err) : true;
}

void setReturnValue(const ExecRequest &req, const localserver::Batch &batch)
{
    if (!req.parameters)
        return;
    for (Parameter &p : *req.parameters)
        if (p.direction == adParamReturnValue)
            p.value = qlonglong(batch.returnValue());
}

class LocalSession;

/// Rows of a server-side result, streamed from the batch as they are asked for.
class StreamingRows : public RowSource
{
public:
    StreamingRows(std::shared_ptr<LocalSession> session, ExecRequest req,
                  std::unique_ptr<localserver::Batch> batch);
    ~StreamingRows() override;
    QVector<FieldInfo> fields() const override { return m_fields; }
    bool fetch(QVector<QVariant> *row) override;
    bool rewind() override;
    Error error() const override { return m_error; }
    bool readsStored() const override { return true; }
    bool fetchStored(localserver::StoredRows *rows, int max) override;

private:
    std::shared_ptr<LocalSession> m_session;
    QString m_text;
    QVector<QVariant> m_values;
    std::unique_ptr<localserver::Batch> m_batch;
    QVector<FieldInfo> m_fields;
    Error m_error;
};

class LocalSession : public ProviderSession, public std::enable_shared_from_this<LocalSession>
{
public:
    bool connect(const ConnectionSpec &spec, Error *err)
    {
        localserver::SqlError e;
        m_session = localserver::Session::connect(spec.server, spec.database, &e);
        if (!m_session) {
            *err = toError(e);
            return false;
        }
        return true;
    }

    std::unique_ptr<localserver::Batch> run(const QString &text, const QVector<QVariant> &values,
                                            Error *err)
    {
        localserver::SqlError e;
        auto batch = m_session->start(text, values, &e);
        if (!batch)
            *err = toError(e);
        return batch;
    }

    bool execute(const ExecRequest &req, std::shared_ptr<RowSource> *rows, Error *err) override
    {
        rows->reset();
        m_session->setTimeout(qMax(0, req.timeoutSeconds));
        QVector<QVariant> values;
        const QString text = batchText(req, &values);
        std::unique_ptr<localserver::Batch> batch = run(text, values, err);
        if (!batch)
            return false;
        bool hasRows = false;
        if (!toResultWithColumns(*batch, &hasRows, err))
            return false;
        if (!hasRows) {
            setReturnValue(req, *batch);
            return true;
        }
        if (req.discardRows) {
            if (!readRows(*batch, nullptr, err) || !drain(*batch, err))
                return false;
            setReturnValue(req, *batch);
            return true;
        }
        if (req.cursor == adUseServer) {
            *rows = std::make_shared<StreamingRows>(shared_from_this(), req, std::move(batch));
            return true;
        }
        // A client-side result is read whole and kept by column.
        auto all = std::make_shared<ColumnRowSource>(fieldsOf(*batch));
        if (!readRows(*batch, all.get(), err) || !drain(*batch, err))
            return false;
        all->squeeze();
        setReturnValue(req, *batch);
        *rows = std::move(all);
        return true;
    }

    bool busy() const override { return m_streams > 0; }
    bool stillCurrent() const override { return m_session->filesCurrent(); }

    int m_streams = 0;

private:
    std::unique_ptr<localserver::Session> m_session;
};

StreamingRows::StreamingRows(std::shared_ptr<LocalSession> session, ExecRequest req,
                             std::unique_ptr<localserver::Batch> batch)
    : m_session(std::move(session)), m_batch(std::move(batch))
{
    m_text = batchText(req, &m_values);
    m_fields = fieldsOf(*m_batch);
    ++m_session->m_streams;
}

StreamingRows::~StreamingRows()
{
    m_batch.reset();
    --m_session->m_streams;
}

bool StreamingRows::fetch(QVector<QVariant> *row)
{
    if (!m_batch)
        return false;
    localserver::SqlError e;
    if (m_batch->fetch(row, &e))
        return true;
    if (e.isError())
        failed(*m_batch, e, &m_error);
    else
        drain(*m_batch, &m_error);  // an error after the rows still counts
    m_batch.reset();
    return false;
}

bool StreamingRows::fetchStored(localserver::StoredRows *rows, int max)
{
    if (!m_batch)
        return false;
    localserver::SqlError e;
    if (m_batch->fetchStored(rows, max, &e))
        return true;
    if (e.isError())
        failed(*m_batch, e, &m_error);
    else
        drain(*m_batch, &m_error);
    m_batch.reset();
    return false;
}

bool StreamingRows::rewind()
{
    // The batch streams forward only: reading it again runs it again.
    m_batch.reset();
    m_error = {};
    m_batch = m_session->run(m_text, m_values, &m_error);
    bool hasRows = false;
    if (!m_batch || !toResultWithColumns(*m_batch, &hasRows, &m_error) || !hasRows) {
        m_batch.reset();
        return false;
    }
    return true;
}

} // namespace

std::shared_ptr<ProviderSession> openSession(const ConnectionSpec &spec, Error *err)
{
    Error local;
    Error *e = err ? err : &local;
    auto s = std::make_shared<LocalSession>();
    if (!s->connect(spec, e))
        return nullptr;
    return s;
}

} // namespace ado::local
