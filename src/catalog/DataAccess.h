#pragma once

#include "core/ErrorReport.h"
#include "core/ServerInfo.h"
#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Parameter.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/SessionCache.h"

#include <QString>
#include <QVector>
#include <array>

// The one way to a server: callers pass a server record and a database name and get a
// record set or a return value back; they never build connections themselves.

/// Settings value (under Software\QVN\Servers) naming the ODBC driver, by its name in
/// unixODBC's list or by its library path; missing or "" takes the first installed of
/// "ODBC Driver 18 for SQL Server", "ODBC Driver 17 for SQL Server" and "FreeTDS".
inline const char *const kRegValueOdbcDriver = "OdbcDriver";

/// Native error number of a missing table or view, the same under both providers.
constexpr long kErrInvalidObjectName = 208;

/// Up to five in/out values of a command: each given value is bound (direction 3) and
/// receives the parameter's final value; null entries bind nothing.
using AdoInOutValues = std::array<ado::ParamValue *, 5>;

/// How a server record is reached: the built-in local server for LocalDB records, else
/// ODBC. The database is named only when `withCatalog` is set.
ado::ConnectionSpec BuildConnectionSpec(const ServerInfo &server, const QString &dbName,
                                        bool withCatalog);

/// Runs `sql` on `dbName` of `server` in a connection of its own (over a session the
/// session cache lends, see platform/ado/SessionCache.h). Returns the command's return
/// value, or -1 on failure (then `rs` is untouched or a closed record set; errNumber and
/// errDescription, when given, receive the server's native error number, 208 for a missing
/// object, and the description, also while reports are silenced). An empty `sql` only
/// tests the connection and returns 0.
long GetAdoRS(ServerInfo &server, long commandType, const QString &sql, ado::Recordset &rs,
              const QString &dbName, long *errNumber = nullptr, QString *errDescription = nullptr);
/// The same with typed input values, bound in order to the `?` marks, and in/out values.
long GetAdoRS(ServerInfo &server, long commandType, const QString &sql, ado::Recordset &rs,
              const QString &dbName, const QVector<ado::ParamValue> &inputValues,
              const AdoInOutValues &inOutValues = {}, long *errNumber = nullptr,
              QString *errDescription = nullptr);

/// The server's description of the last query that failed here, on this thread (also while
/// reports are silenced), so a long run can say why it stopped.
QString LastDataAccessError();

/// Runs `sql` on a connection the caller holds open (from ADO_Connection_Open). The server
/// record is not read. Returns the command's return value or -1.
long GetAdoRSOnConnection(ado::Connection &connection, const ServerInfo &server,
                          long commandType, const QString &sql, ado::Recordset &rs);

/// Opens `connection` (closing what it held) to `dbName` of `server`; the caller owns and
/// closes it. False after an error report.
bool ADO_Connection_Open(ado::Connection &connection, const ServerInfo &server,
                         const QString &dbName);
/// The same without the error report: the error, when it failed, in `error`.
bool OpenConnectionQuietly(ado::Connection &connection, const ServerInfo &server, const QString &dbName,
                           GuardedError *error = nullptr);
/// The report ADO_Connection_Open makes of a connection that could not be opened.
void ReportConnectionOpenError(const GuardedError &error);

/// Runs a command that returns no rows in a connection of its own. Returns the command's
/// return value, or -1 after an error report.
long ExecAdoCmd(const ServerInfo &server, long commandType, const QString &sql,
                const QString &dbName, const QVector<ado::ParamValue> &inputValues = {},
                const AdoInOutValues &inOutValues = {});

/// Appends one typed parameter with a name unique within the command; returns that name,
/// or "" when the value is missing (nothing is appended). A Long or Double of -1 is sent
/// as NULL. `direction`: 1 input, 2 output, 3 input-output, 4 return value.
QString AddAdoParameter(ado::Command &command, const ado::ParamValue &value, long direction);

/// True when `column` of table [schema].[table] ([table] alone when `schema` is "")
/// holds at least one NULL. A query that failed answers False with `*ok` set false, so a
/// caller that asks can tell it from "no NULL".
bool NullExistsInColumn(ServerInfo &server, const QString &dbName, const QString &schema,
                        const QString &table, const QString &column, bool *ok = nullptr);

/// Holds one session to `dbName` of `server` for this thread while it lives: a long run
/// (a comparison of everything) keeps one per side, and every query of the run on this
/// thread goes through it while it is free.
class ServerSessionLease
{
public:
    ServerSessionLease(const ServerInfo &server, const QString &dbName);

private:
    ado::SessionLease m_lease;
};
