#pragma once

#include "platform/ado/Provider.h"

#include <QString>
#include <memory>

namespace ado {

// Sessions are dear (a login round trip over ODBC, a few milliseconds on the local server)
// and a query on an open one is cheap, so the program keeps the sessions it opened and
// lends them again. A session is lent to one caller at a time, on one thread, and handed
// back when the caller's connection closes. One whose state a command changed (USE, SET,
// a transaction, a temporary object) or whose command failed is closed, not kept.

/// What a session is reused by: provider, server, database, login and the other settings
/// of `spec`. The password is never part of it (only whether one is given and a salted
/// digest of it, so a session is never lent under another password); the text may be
/// logged or shown.
QString sessionKey(const ConnectionSpec &spec);

/// True when running `text` may leave state behind in its session: a USE (outside EXEC),
/// a session SET, a transaction begun, a temporary table or cursor, another security
/// context, or a statement on whole databases. Text that cannot be read counts as true.
bool changesSessionState(const QString &text, CommandType type);

/// True when `text` creates, drops, alters, restores, attaches or detaches a database:
/// the idle sessions to that server are closed first, so none of them holds the database.
bool touchesDatabases(const QString &text, CommandType type);

/// True for an error that says the session itself is gone (ODBC SQLSTATE class 08).
bool isBrokenSessionError(const Error &err);

class SessionCache
{
public:
    static SessionCache &instance();

    /// Lends a session for `spec`: an idle one of the same description, else a new one.
    /// `reused` tells which. Null with `err` set when a new one cannot be opened.
    std::shared_ptr<ProviderSession> borrow(const ConnectionSpec &spec, Error *err,
                                            bool *reused = nullptr);
    /// Takes a lent session back; with `keep` false (or when too many idle ones of its
    /// description are kept) it is closed once its last record set is done with it.
    void giveBack(const ConnectionSpec &spec, std::shared_ptr<ProviderSession> session, bool keep);

    /// Closes the idle sessions to `server` of `provider`.
    void dropIdle(ConnectionSpec::Provider provider, const QString &server);
    /// Closes every idle session (sessions on loan go when handed back).
    void clear();
    /// Sessions kept idle now.
    int idleCount() const;

    /// Every session the providers have opened in this process (tests and benchmarks).
    static quint64 sessionsOpened();
    /// Counted by the provider opener.
    static void noteOpened();
    /// How long a session may sit idle and still be lent again (a minute; 0: an idle session
    /// is never lent again, so tests can stand for a long run).
    static void setIdleLimit(qint64 milliseconds);

    SessionCache(const SessionCache &) = delete;
    SessionCache &operator=(const SessionCache &) = delete;

private:
    SessionCache();
    ~SessionCache();
    struct State;
    std::unique_ptr<State> d;

    friend class SessionLease;
};

/// Holds one session of `spec` for this thread for the life of the lease (a compare-all
/// run holds one per side): while it lasts, connections of that description opened on
/// this thread use that session whenever it is free. Two leases of one description (both
/// sides in the same database) hold two sessions, the second opened only when the first
/// is busy. A session a command spoilt is replaced by a fresh one, which the lease then
/// holds.
class SessionLease
{
public:
    explicit SessionLease(const ConnectionSpec &spec);
    ~SessionLease();
    SessionLease(const SessionLease &) = delete;
    SessionLease &operator=(const SessionLease &) = delete;

private:
    QString m_key;
    quint64 m_id = 0;
};

} // namespace ado
