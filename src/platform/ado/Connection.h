#pragma once

#include "platform/ado/Error.h"
#include "platform/ado/Provider.h"
#include "platform/ado/Recordset.h"

#include <memory>

namespace ado {

enum ObjectStateEnum { adStateClosed = 0, adStateOpen = 1 };

/// A connection to one database of a server. A server-side record set opened on it
/// keeps the session alive after the connection is closed or gone.
class Connection
{
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    void setCursorLocation(CursorLocation location) { m_cursor = location; }
    CursorLocation cursorLocation() const { return m_cursor; }

    bool open(const ConnectionSpec &spec, Error *err);
    /// Opens with a session lent by the session cache (see SessionCache.h); close() hands
    /// it back, or closes it when a command changed its state or failed.
    bool openShared(const ConnectionSpec &spec, Error *err);
    void close();
    bool isOpen() const { return m_session != nullptr; }
    ObjectStateEnum state() const { return isOpen() ? adStateOpen : adStateClosed; }
    const ConnectionSpec &spec() const { return m_spec; }

    /// A session free to run a command: the connection's own, or, while a streaming
    /// record set still reads from it, a further one to the same database.
    std::shared_ptr<ProviderSession> sessionForCommand(Error *err);

    /// Called by a command before it runs on `session`: statements on whole databases
    /// first close the idle sessions to the server.
    void beforeCommand(const ExecRequest &request);
    /// Called by a command after it ran on `session`. A lent session that a command spoilt
    /// is not handed back for reuse; one found broken is replaced and true is returned,
    /// so the command runs once more on the new session.
    bool afterCommand(const ExecRequest &request, const std::shared_ptr<ProviderSession> &session,
                      bool ok, const Error &err);

private:
    ConnectionSpec m_spec;
    CursorLocation m_cursor = adUseServer;
    std::shared_ptr<ProviderSession> m_session;
    bool m_shared = false;   ///< m_session is lent by the session cache
    bool m_reused = false;   ///< ... and was open before this connection took it
    bool m_spoilt = false;   ///< a command changed its state or failed
};

} // namespace ado
