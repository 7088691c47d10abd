#pragma once

#include "core/ServerInfo.h"

#include <QString>
#include <functional>

// The registered servers. The list lives in the settings store under
// Software\QVN\Servers: `Count` and one key Server<N> per server, numbered densely from 1,
// with `Name`, `SQLAuth`, `LoginName`, `MRUDb`, `Version`, `LocalDb` and
// `TrustServerCertificate`. gudtServers is a copy, reloaded on every GetServerCount.
// Passwords never go into the settings store: the keyring holds them under the server's
// name and login (ServerPasswordKey); where no keyring answers they live for the session.

/// At least one registered server has been loaded into gudtServers.
extern bool gblnServersLoaded;

/// Value names of a server's key.
inline const char *const kRegValueServerName = "Name";
inline const char *const kRegValueSQLAuth = "SQLAuth";
inline const char *const kRegValueLoginName = "LoginName";
inline const char *const kRegValueMRUDb = "MRUDb";
inline const char *const kRegValueVersion = "Version";
inline const char *const kRegValueLocalDb = "LocalDb";
inline const char *const kRegValueTrustServerCertificate = "TrustServerCertificate";
inline const char *const kRegValueServerCount = "Count";

/// "Software\QVN\Servers\Server<N>".
QString ServerRegKey(long n);

/// Reloads gudtServers and gblnServersLoaded from the settings store.
void LoadServers();
/// Reads `Count`, reloads the list and returns the count (a negative count as 0).
long GetServerCount();
/// Fills the record from the key whose Name equals server.strName exactly; without a match
/// says so and leaves the record cleared (name kept). A SQL Server login whose password is
/// known neither to the keyring nor to this session is asked for (see EnsureServerPassword).
void GetServerInfo(ServerInfo &server);
/// True when gudtServers holds the servers (its element 0 aside).
bool IsServerArrayAllocated();
/// Puts the first registered server into both pane records, or empties both.
void SelectFirstServerForSourceAndTarget();
/// Appends a server at the end of the list in one locked write of the settings store (the
/// key and `Count` together), the password to the keyring (or to this session when no
/// keyring answers). False when the settings store could not be written; then the list is
/// as it was.
bool SaveServer(const ServerInfo &server);
/// Removes one server named `name` (exact comparison): the entry number `regIndex` when it
/// bears that name, else the first of that name, in one locked write of the store. False
/// when no entry of that name exists or the store could not be written.
bool RemoveServer(const QString &name, long regIndex = 0);
/// Why the last SaveServer or RemoveServer of this thread failed ("" after one that worked).
QString LastServerListError();

/// Keyring key of a server's password: server name and login.
QString ServerPasswordKey(const QString &serverName, const QString &loginName);
/// True when the password of a SQL Server login is known (keyring or this session);
/// always true under Windows authentication.
bool ServerPasswordKnown(const ServerInfo &server);
/// Makes the record's password known: from the keyring or this session, else by asking
/// (a prompt in a person's session; a message and false in an unattended run).
bool EnsureServerPassword(ServerInfo &server);
/// The password a connection of the record logs in with: its own, else the one the keyring
/// or this session knows for its server and login. For a SQL Server login whose password
/// was not given (its prompt was declined, or this run is unattended and neither the keyring
/// nor the session holds it) it is "" and `refusal` says why: nothing may log in then.
QString LoginPassword(const ServerInfo &server, QString *refusal);
/// That refusal alone; "" when the record may log in.
QString LoginRefusal(const ServerInfo &server);
/// Forgets the passwords this session holds (tests; the keyring is not touched).
void ClearSessionPasswords();

/// Asks for a password; returns false when none was given. Replaceable for tests; the
/// default prompts in a person's session and reports a failure otherwise.
using ServerPasswordPrompt = std::function<bool(const ServerInfo &server, QString *password)>;
void SetServerPasswordPrompt(ServerPasswordPrompt prompt);

/// Asks a person for a password in a window: the question, the answer. False when none
/// was given. Installed at start-up (InstallServerListHooks) by the program with
/// windows; without it the default prompt reports that nobody can be asked.
using ServerPasswordWindowPrompt = std::function<bool(const QString &question, QString *password)>;
extern ServerPasswordWindowPrompt gServerPasswordWindowPrompt;
