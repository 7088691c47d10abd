#include "platform/ado/SessionCache.h"

#include "platform/localserver/TsqlLexer.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QThread>
#include <QVector>
#include <atomic>
#include <cstdlib>

namespace ado {

namespace {

/// Idle sessions kept per description; more are closed when handed back.
constexpr int kMaxIdlePerKey = 4;
/// An idle session this old is closed rather than lent (servers drop idle logins).
std::atomic<qint64> g_idleLimit{60 * 1000};

std::atomic<quint64> g_opened{0};

QByteArray passwordSalt()
{
    static const QByteArray salt = [] {
        QByteArray s(16, '\0');
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(s.data()), 4);
        return s;
    }();
    return salt;
}

bool isFree(const std::shared_ptr<ProviderSession> &s)
{
    // Only the cache holds it: no connection and no streaming record set reads from it.
    return s && s.use_count() == 1 && !s->busy();
}

QVector<localserver::Token> wordsOf(const QString &text, bool *ok)
{
    QVector<localserver::Token> tokens;
    localserver::SqlError err;
    *ok = localserver::lexTsql(text, &tokens, &err);
    return *ok ? localserver::significant(tokens) : QVector<localserver::Token>();
}

bool isTempName(const localserver::Token &t)
{
    return (t.kind == localserver::Token::Word || t.kind == localserver::Token::QuotedId)
           && t.value.startsWith(QLatin1Char('#'));
}

/// What a reading of a command's text found, kept for the texts this thread ran last: a
/// catalog reader runs the same few texts again and again, and each is read before and after
/// it runs. The answers depend on the text alone.
class TextVerdicts
{
public:
    explicit TextVerdicts(bool (*judge)(const QString &)) : m_judge(judge) {}
    bool of(const QString &text)
    {
        // A long text (a script's batch) is rarely run twice and is not kept alive here.
        if (text.size() > kLongestKept)
            return m_judge(text);
        const auto known = m_verdicts.constFind(text);
        if (known != m_verdicts.constEnd())
            return *known;
        if (m_verdicts.size() >= kKept)
            m_verdicts.clear();
        const bool verdict = m_judge(text);
        m_verdicts.insert(text, verdict);
        return verdict;
    }

private:
    static constexpr int kKept = 64;
    static constexpr qsizetype kLongestKept = 8192;
    bool (*m_judge)(const QString &);
    QHash<QString, bool> m_verdicts;
};

bool readChangesSessionState(const QString &text);
bool readTouchesDatabases(const QString &text);

} // namespace

QString sessionKey(const ConnectionSpec &spec)
{
    QString password = QStringLiteral("-");
    if (!spec.password.isEmpty())
        password = QString::fromLatin1(
            QCryptographicHash::hash(passwordSalt() + spec.password.toUtf8(), QCryptographicHash::Sha256)
                .toHex()
                .left(16));
    return QStringList{spec.provider == ConnectionSpec::Provider::Local ? QStringLiteral("local")
                                                                        : QStringLiteral("odbc"),
                       spec.server.toLower(), spec.database.toLower(),
                       spec.sqlAuth ? QStringLiteral("sql") : QStringLiteral("os"), spec.login,
                       password, spec.trustServerCertificate ? QStringLiteral("trust") : QStringLiteral("verify"),
                       spec.odbcDriver, QString::number(spec.loginTimeout)}
        .join(QLatin1Char('|'));
}

bool changesSessionState(const QString &text, CommandType type)
{
    if (type == adCmdStoredProc)
        return false;  // what a procedure sets ends with it
    thread_local TextVerdicts verdicts(readChangesSessionState);
    return verdicts.of(text);
}

bool touchesDatabases(const QString &text, CommandType type)
{
    if (type == adCmdStoredProc)
        return text.contains(QLatin1String("sp_detach_db"), Qt::CaseInsensitive)
               || text.contains(QLatin1String("sp_attach"), Qt::CaseInsensitive)
               || text.contains(QLatin1String("sp_renamedb"), Qt::CaseInsensitive);
    thread_local TextVerdicts verdicts(readTouchesDatabases);
    return verdicts.of(text);
}

namespace {

bool readChangesSessionState(const QString &text)
{
    bool ok = false;
    const QVector<localserver::Token> t = wordsOf(text, &ok);
    if (!ok)
        return true;
    for (int i = 0; i < t.size(); ++i) {
        const localserver::Token &w = t.at(i);
        if (isTempName(w))
            return true;
        if (w.kind != localserver::Token::Word)
            continue;
        if (localserver::oneOf(w, {"USE", "CURSOR", "REVERT", "RESTORE"})
            || w.value.startsWith(QLatin1String("sp_set"), Qt::CaseInsensitive))
            return true;
        const localserver::Token *next = i + 1 < t.size() ? &t.at(i + 1) : nullptr;
        if (!next)
            continue;
        if (w.isWord("BEGIN") && localserver::oneOf(*next, {"TRAN", "TRANSACTION", "DISTRIBUTED"}))
            return true;
        if (localserver::oneOf(w, {"EXEC", "EXECUTE"}) && next->isWord("AS"))
            return true;
        if (localserver::oneOf(w, {"CREATE", "ALTER", "DROP"}) && next->isWord("DATABASE"))
            return true;
        if (w.isWord("SET") && next->kind != localserver::Token::Variable) {
            // UPDATE ... SET col = ...: a name then an assignment or a dot. A session SET
            // (NOCOUNT ON, ROWCOUNT 5, IDENTITY_INSERT t ON, ...) has neither.
            const localserver::Token *after = i + 2 < t.size() ? &t.at(i + 2) : nullptr;
            const bool assignment = next->isName() && after
                                    && (after->kind == localserver::Token::Op
                                        || after->kind == localserver::Token::Dot);
            if (!assignment)
                return true;
        }
    }
    return false;
}

bool readTouchesDatabases(const QString &text)
{
    bool ok = false;
    const QVector<localserver::Token> t = wordsOf(text, &ok);
    for (int i = 0; i < t.size(); ++i) {
        const localserver::Token &w = t.at(i);
        if (w.kind != localserver::Token::Word)
            continue;
        if (w.isWord("RESTORE")
            || w.value.startsWith(QLatin1String("sp_detach_db"), Qt::CaseInsensitive)
            || w.value.startsWith(QLatin1String("sp_attach"), Qt::CaseInsensitive)
            || w.value.startsWith(QLatin1String("sp_renamedb"), Qt::CaseInsensitive))
            return true;
        if (localserver::oneOf(w, {"CREATE", "ALTER", "DROP"}) && i + 1 < t.size()
            && t.at(i + 1).isWord("DATABASE"))
            return true;
    }
    return false;
}

} // namespace

bool isBrokenSessionError(const Error &err)
{
    return err.sqlState.startsWith(QLatin1String("08"));
}

struct SessionCache::State {
    struct Idle {
        std::shared_ptr<ProviderSession> session;
        qint64 since = 0;
    };
    struct Pin {
        QString key;
        Qt::HANDLE thread = nullptr;
        std::shared_ptr<ProviderSession> session;
        bool lent = false;
        quint64 lease = 0;
    };
    mutable QMutex lock;
    QHash<QString, QVector<Idle>> idle;
    QVector<Pin> pins;
    QElapsedTimer clock;
    bool exitHook = false;

    /// Keeps `session` idle; returns one that no longer fits, to be closed by the caller
    /// after the lock is released.
    std::shared_ptr<ProviderSession> keep(const QString &key, std::shared_ptr<ProviderSession> session)
    {
        std::shared_ptr<ProviderSession> surplus;
        QVector<Idle> &list = idle[key];
        list.append({std::move(session), clock.elapsed()});
        for (int i = 0; list.size() > kMaxIdlePerKey && i < list.size(); ++i)
            if (isFree(list.at(i).session)) {
                surplus = list.takeAt(i).session;
                break;
            }
        if (!exitHook) {
            // Registered after a provider opened its first session, so it runs before
            // that provider's statics are torn down.
            exitHook = true;
            std::atexit([] { SessionCache::instance().clear(); });
        }
        return surplus;
    }

    /// This thread's held session of `key` that can be lent now, if any.
    Pin *freePin(const QString &key)
    {
        const Qt::HANDLE self = QThread::currentThreadId();
        for (Pin &p : pins)
            if (p.thread == self && p.key == key && !p.lent && isFree(p.session))
                return &p;
        return nullptr;
    }

    /// This thread's lease of `key` that holds no session yet, if any.
    Pin *emptyPin(const QString &key)
    {
        const Qt::HANDLE self = QThread::currentThreadId();
        for (Pin &p : pins)
            if (p.thread == self && p.key == key && !p.session)
                return &p;
        return nullptr;
    }

    Pin *pinHolding(const QString &key, const std::shared_ptr<ProviderSession> &session)
    {
        for (Pin &p : pins)
            if (p.key == key && p.session == session)
                return &p;
        return nullptr;
    }
};

SessionCache::SessionCache() : d(std::make_unique<State>())
{
    d->clock.start();
}

SessionCache::~SessionCache() = default;

SessionCache &SessionCache::instance()
{
    // Never destroyed: the idle sessions are closed at exit (see giveBack), before the
    // providers' own statics go.
    static SessionCache *cache = new SessionCache;
    return *cache;
}

std::shared_ptr<ProviderSession> SessionCache::borrow(const ConnectionSpec &spec, Error *err,
                                                      bool *reused)
{
    if (!spec.refusal.isEmpty()) {
        // Not even a kept session of the same description is lent.
        if (reused)
            *reused = false;
        return openSession(spec, err);
    }
    const QString key = sessionKey(spec);
    QVector<std::shared_ptr<ProviderSession>> expired;  // closed after the lock is released
    {
        const QMutexLocker lock(&d->lock);
        if (State::Pin *pin = d->freePin(key)) {
            if (pin->session->stillCurrent()) {
                pin->lent = true;
                if (reused)
                    *reused = true;
                return pin->session;
            }
            // Its database was dropped or made again: the lease holds a new session.
            expired.append(std::move(pin->session));
        }
        auto it = d->idle.find(key);
        if (it != d->idle.end()) {
            const qint64 now = d->clock.elapsed();
            QVector<State::Idle> &list = it.value();
            for (int i = 0; i < list.size();) {
                if (!isFree(list.at(i).session)) {
                    ++i;
                    continue;
                }
                State::Idle entry = list.takeAt(i);
                if (now - entry.since >= g_idleLimit.load() || !entry.session->stillCurrent()) {
                    expired.append(std::move(entry.session));
                    continue;
                }
                if (reused)
                    *reused = true;
                return entry.session;
            }
        }
    }
    expired.clear();
    std::shared_ptr<ProviderSession> s = openSession(spec, err);
    if (reused)
        *reused = false;
    if (s) {
        const QMutexLocker lock(&d->lock);
        if (State::Pin *pin = d->emptyPin(key)) {
            pin->session = s;
            pin->lent = true;
        }
    }
    return s;
}

void SessionCache::giveBack(const ConnectionSpec &spec, std::shared_ptr<ProviderSession> session,
                            bool keep)
{
    if (!session)
        return;
    const QString key = sessionKey(spec);
    std::shared_ptr<ProviderSession> surplus;  // closed after the lock is released
    {
        const QMutexLocker lock(&d->lock);
        if (State::Pin *pin = d->pinHolding(key, session)) {
            pin->lent = false;
            if (!keep)
                surplus = std::move(pin->session);
        } else if (keep) {
            surplus = d->keep(key, std::move(session));
        }
    }
    session.reset();
}

void SessionCache::dropIdle(ConnectionSpec::Provider provider, const QString &server)
{
    ConnectionSpec probe;
    probe.provider = provider;
    probe.server = server;
    const QString prefix = sessionKey(probe).section(QLatin1Char('|'), 0, 1) + QLatin1Char('|');
    QHash<QString, QVector<State::Idle>> gone;  // closed after the lock is released
    const QMutexLocker lock(&d->lock);
    for (auto it = d->idle.begin(); it != d->idle.end();) {
        if (it.key().startsWith(prefix)) {
            gone.insert(it.key(), std::move(it.value()));
            it = d->idle.erase(it);
        } else {
            ++it;
        }
    }
}

void SessionCache::clear()
{
    QHash<QString, QVector<State::Idle>> gone;
    {
        const QMutexLocker lock(&d->lock);
        gone.swap(d->idle);
    }
    gone.clear();
}

int SessionCache::idleCount() const
{
    const QMutexLocker lock(&d->lock);
    int n = 0;
    for (const QVector<State::Idle> &list : d->idle)
        n += list.size();
    return n;
}

quint64 SessionCache::sessionsOpened()
{
    return g_opened.load();
}

void SessionCache::noteOpened()
{
    ++g_opened;
}

void SessionCache::setIdleLimit(qint64 milliseconds)
{
    g_idleLimit = milliseconds;
}

SessionLease::SessionLease(const ConnectionSpec &spec) : m_key(sessionKey(spec))
{
    static std::atomic<quint64> next{0};
    m_id = ++next;
    SessionCache::State &d = *SessionCache::instance().d;
    const QMutexLocker lock(&d.lock);
    SessionCache::State::Pin pin;
    pin.key = m_key;
    pin.thread = QThread::currentThreadId();
    pin.lease = m_id;
    // An idle session is taken over; otherwise the first connection that finds this
    // thread's other leases of the description busy opens the one held.
    auto it = d.idle.find(m_key);
    if (it != d.idle.end())
        for (int i = 0; i < it->size(); ++i)
            if (isFree(it->at(i).session) && it->at(i).session->stillCurrent()) {
                pin.session = it->takeAt(i).session;
                break;
            }
    d.pins.append(pin);
}

SessionLease::~SessionLease()
{
    SessionCache::State &d = *SessionCache::instance().d;
    std::shared_ptr<ProviderSession> surplus;
    const QMutexLocker lock(&d.lock);
    for (int i = 0; i < d.pins.size(); ++i) {
        if (d.pins.at(i).lease != m_id)
            continue;
        SessionCache::State::Pin pin = d.pins.takeAt(i);
        // A session still on loan goes back to the idle ones when its connection closes.
        if (pin.session && !pin.lent)
            surplus = d.keep(m_key, std::move(pin.session));
        break;
    }
}

} // namespace ado
