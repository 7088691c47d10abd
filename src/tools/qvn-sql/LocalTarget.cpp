#include "Output.h"
#include "Target.h"

#include <QStringList>

using localserver::Batch;
using localserver::Instances;
using localserver::Session;
using localserver::SqlError;

namespace qvnsql {

std::unique_ptr<Target> connectRemoteTarget(const Options &options);

namespace {

constexpr qsizetype kOutputBlock = 1 << 16;

// The name becomes a folder: it must stay one plain folder name.
bool isSafeInstanceName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

class LocalTarget : public Target
{
public:
    explicit LocalTarget(std::unique_ptr<Session> session) : m_session(std::move(session)) {}

    bool runBatch(const QString &sql) override
    {
        SqlError err;
        std::unique_ptr<Batch> batch = m_session->start(sql, {}, &err);
        return show(std::move(batch), err);
    }

    bool readsAhead() const override { return true; }

    bool runLexed(const localserver::LexedBatch &lexed) override
    {
        SqlError err;
        std::unique_ptr<Batch> batch = m_session->start(lexed, &err);
        return show(std::move(batch), err);
    }

private:
    /// Runs the batch started and prints its results and messages (or why it did not start).
    bool show(std::unique_ptr<Batch> batch, SqlError err)
    {
        // Every result of the batch, errors among them: a statement whose error ends only
        // itself leaves the batch going, as on SQL Server.
        if (!batch) {
            if (!err.isError())
                err.message = QStringLiteral("The batch failed.");
            printServerError(err);
            return false;
        }
        bool ok = true;
        qsizetype messagesShown = 0;
        qsizetype countsShown = 0;
        // PRINT text and each statement's "(n rows affected)" (rows changed, or rows of a
        // result after them), in the order they came.
        auto showMessages = [&] {
            const QStringList messages = batch->messages();
            const QVector<QPair<int, qint64>> counts = batch->rowCounts();
            for (qsizetype i = messagesShown; i <= messages.size(); ++i) {
                while (countsShown < counts.size() && counts.at(countsShown).first <= i) {
                    printLine(QStringLiteral("(%1 rows affected)").arg(counts.at(countsShown).second));
                    ++countsShown;
                }
                if (i < messages.size())
                    printLine(messages.at(i));
            }
            messagesShown = messages.size();
        };
        for (;;) {
            err = SqlError();
            const bool rows = batch->nextResult(&err);
            showMessages();   // PRINT text that came before this result or error
            if (!rows) {
                if (!err.isError())
                    break;
                printServerError(err);
                ok = false;
                if (batch->ended())
                    break;
                continue;
            }
            const QVector<localserver::ResultColumn> columns = batch->columns();
            QStringList header;
            for (const auto &c : columns)
                header.append(escapeField(c.name));
            printLine(header.join(QLatin1Char('\t')));
            QVector<QVariant> row;
            // Rows as bytes, made without a text in between and written a block at a time.
            QByteArray lines;
            lines.reserve(kOutputBlock + 4096);
            while (batch->fetch(&row, &err)) {
                for (qsizetype i = 0; i < row.size(); ++i) {
                    if (i)
                        lines.append('\t');
                    appendFieldUtf8(&lines, row.at(i), i < columns.size() ? columns.at(i).fractionDigits : -1);
                }
                lines.append('\n');
                if (lines.size() >= kOutputBlock) {
                    printBytes(lines);
                    lines.resize(0);   // keeps its room
                }
            }
            printBytes(lines);
            showMessages();
            if (err.isError()) {
                printServerError(err);
                ok = false;
            }
        }
        showMessages();
        return ok;
    }

    std::unique_ptr<Session> m_session;
};

std::unique_ptr<Target> connectLocal(const Options &options)
{
    const QString name = Instances::instanceName(options.server);
    if (!isSafeInstanceName(name)) {
        printNote(QStringLiteral("'%1' is not a valid local instance name.").arg(options.server));
        return nullptr;
    }
    SqlError err;
    if (!Instances::exists(name)) {
        if (!Instances::create(name, options.profile, &err)) {
            printServerError(err);
            printNote(QStringLiteral("Could not create the local instance %1.").arg(options.server));
            return nullptr;
        }
        printNote(QStringLiteral("Created the local instance %1 (profile %2).")
                      .arg(options.server, profileText(options.profile)));
    }
    std::unique_ptr<Session> session = Session::connect(options.server, options.database, &err);
    if (!session) {
        printServerError(err);
        return nullptr;
    }
    if (options.profileGiven && session->profile() != options.profile)
        printNote(QStringLiteral("The instance %1 already exists with profile %2; --profile %3 "
                                 "applies only when an instance is created.")
                      .arg(options.server, profileText(session->profile()),
                           profileText(options.profile)));
    return std::make_unique<LocalTarget>(std::move(session));
}

} // namespace

std::unique_ptr<Target> connectTarget(const Options &options)
{
    if (isLocalServerName(options.server))
        return connectLocal(options);
    return connectRemoteTarget(options);
}

} // namespace qvnsql
