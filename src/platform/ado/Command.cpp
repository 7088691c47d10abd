#include "platform/ado/Command.h"

namespace ado {

Parameter *Command::parameter(const QString &name)
{
    for (Parameter &p : m_parameters)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

namespace {

bool run(Command &cmd, CursorLocation cursor, int cacheSize, bool discardRows,
         std::shared_ptr<RowSource> *rows, Error *err)
{
    Error local;
    Error *e = err ? err : &local;
    *e = {};
    if (!cmd.activeConnection()) {
        *e = {3709, QStringLiteral("The connection cannot be used to perform this operation. "
                                   "It is either closed or invalid in this context."), {}};
        return false;
    }
    Connection *cn = cmd.activeConnection();
    ExecRequest req;
    req.text = cmd.commandText();
    req.type = cmd.commandType();
    req.timeoutSeconds = cmd.commandTimeout();
    req.cursor = cursor;
    req.cacheSize = qMax(1, cacheSize);
    req.parameters = &cmd.parameters();
    req.discardRows = discardRows;
    cn->beforeCommand(req);
    for (;;) {
        std::shared_ptr<ProviderSession> session = cn->sessionForCommand(e);
        if (!session)
            return false;
        // The parameters as given, for a second run on a new session.
        const QVector<Parameter> given = cmd.parameters();
        const bool ok = session->execute(req, rows, e);
        if (!cn->afterCommand(req, session, ok, *e))
            return ok;
        cmd.parameters() = given;
        *e = {};
    }
}

} // namespace

bool Command::open(Recordset *rs, int cacheSize, Error *err)
{
    const CursorLocation cursor = m_connection ? m_connection->cursorLocation() : adUseServer;
    std::shared_ptr<RowSource> rows;
    if (!run(*this, cursor, cacheSize, false, &rows, err))
        return false;
    Recordset opened = rows ? Recordset(std::move(rows), cursor == adUseServer ? cacheSize : 1)
                            : Recordset();
    // A streaming result may fail before its first row (many servers only run the query
    // then): that is a failure of the command, not an empty result. An error after rows
    // is left to the record set's error().
    if (opened.isOpen() && opened.bof() && opened.error().isError()) {
        if (err)
            *err = opened.error();
        opened.close();
        return false;
    }
    if (rs)
        *rs = opened;
    return true;
}

bool Command::execute(Error *err)
{
    std::shared_ptr<RowSource> rows;
    return run(*this, adUseClient, 1, true, &rows, err);
}

} // namespace ado
