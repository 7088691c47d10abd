#pragma once

#include "platform/ado/Error.h"
#include "platform/ado/Parameter.h"
#include "platform/ado/Recordset.h"

#include <QString>
#include <QVector>
#include <memory>

namespace ado {

/// What a connection is opened to, before a provider turns it into its own form.
struct ConnectionSpec {
    enum class Provider { Odbc, Local };
    Provider provider = Provider::Odbc;
    QString server;
    QString database;              ///< "" connects to the login's default database
    bool sqlAuth = false;          ///< SQL Server authentication, else Windows authentication
    QString login;
    QString password;
    bool trustServerCertificate = false;
    QString odbcDriver;            ///< driver name or library path; "" picks the default
    int loginTimeout = 15;         ///< seconds; 0 waits without limit
    /// When set, nothing logs in with this description: every open fails at once with this
    /// text (a SQL Server login whose password was not given).
    QString refusal;
};

/// One command as a provider runs it.
struct ExecRequest {
    QString text;
    CommandType type = adCmdText;
    int timeoutSeconds = 30;       ///< 0 waits without limit
    CursorLocation cursor = adUseServer;
    int cacheSize = 1;
    /// In: the values to bind. Out: output, in/out and return parameters get their final values.
    QVector<Parameter> *parameters = nullptr;
    /// Runs the command to its end without keeping any rows.
    bool discardRows = false;
};

/// An open session of a provider. The record sets a session streams keep it alive.
class ProviderSession
{
public:
    virtual ~ProviderSession();
    /// Runs a command. `rows` receives the first result that has columns, or null when
    /// none has. A client-side result is read whole; a server-side one streams.
    virtual bool execute(const ExecRequest &request, std::shared_ptr<RowSource> *rows,
                         Error *err) = 0;
    /// True while a streaming result still reads from this session.
    virtual bool busy() const = 0;
    /// False when the session can no longer serve its database as it is now (the local
    /// server's database file was dropped, or dropped and made again, since it opened).
    virtual bool stillCurrent() const { return true; }
};

/// Opens a session of the provider named in `spec`.
std::shared_ptr<ProviderSession> openSession(const ConnectionSpec &spec, Error *err);

} // namespace ado
