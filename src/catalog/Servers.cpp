#include "catalog/Servers.h"

#include "catalog/SecretStore.h"
#include "core/MessageService.h"
#include "core/Registry.h"
#include "core/Settings.h"
#include "core/Utilities.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QUrl>

bool gblnServersLoaded = false;
ServerPasswordWindowPrompt gServerPasswordWindowPrompt;

namespace {

const QString kServersKey = QString::fromLatin1(kRegKeyServers);

QString value(const char *name)
{
    return QString::fromLatin1(name);
}

/// What this session knows of a password: found in the keyring, typed, or looked for in
/// vain (then the keyring is not asked again until the password is typed).
struct SessionPassword {
    bool known = false;
    bool declined = false;  ///< a prompt for it was cancelled, or nobody could be asked
    /// What the keyring answered when it was looked for (Unavailable: it did not answer).
    SecretStore::Status keyring = SecretStore::Status::NotFound;
    QString password;
};

QHash<QString, SessionPassword> &sessionPasswords()
{
    static QHash<QString, SessionPassword> passwords;
    return passwords;
}

/// Held while the session's passwords are read or changed: a comparison reads its two
/// sides on two threads.
QMutex &passwordsLock()
{
    static QMutex lock;
    return lock;
}

/// What the session knows of `key`'s password.
SessionPassword sessionPassword(const QString &key)
{
    const QMutexLocker lock(&passwordsLock());
    return sessionPasswords().value(key);
}

ServerPasswordPrompt &passwordPrompt()
{
    static ServerPasswordPrompt prompt;
    return prompt;
}

/// The keyring is asked once per key and session; the answer is kept.
bool lookupPassword(const QString &key, QString *password)
{
    const QMutexLocker lock(&passwordsLock());
    auto &passwords = sessionPasswords();
    auto it = passwords.find(key);
    if (it == passwords.end()) {
        SessionPassword entry;
        QString found;
        entry.keyring = SecretStore::current().read(key, &found);
        if (entry.keyring == SecretStore::Status::Ok) {
            entry.known = true;
            entry.password = found;
        }
        it = passwords.insert(key, entry);
    }
    if (it->known && password)
        *password = it->password;
    return it->known;
}

/// Keeps the password for the session and hands it to the keyring; false when only the
/// session holds it.
bool rememberPassword(const QString &key, const QString &password)
{
    SessionPassword entry;
    entry.known = true;
    entry.password = password;
    {
        const QMutexLocker lock(&passwordsLock());
        sessionPasswords().insert(key, entry);
    }
    return SecretStore::current().write(key, password) == SecretStore::Status::Ok;
}

void tellSessionOnly(const ServerInfo &server)
{
    MessageService::show(
        QStringLiteral("The desktop keyring did not answer, so the password of login '")
            + server.strLoginName + QStringLiteral("' on server '") + server.strName
            + QStringLiteral("' is kept only until Quorvane ends; it will be asked for when it "
                             "is next needed."),
        QString(), MsgIcon::Exclamation);
}

QString loginText(const ServerInfo &server)
{
    return QStringLiteral("login '") + server.strLoginName + QStringLiteral("' on server '") + server.strName
           + QStringLiteral("'");
}

/// Why nobody can give the password here: what the keyring answered.
QString cannotBeAskedText(const ServerInfo &server)
{
    const SessionPassword entry = sessionPassword(ServerPasswordKey(server.strName, server.strLoginName));
    const QString keyring = entry.keyring == SecretStore::Status::Unavailable
                                ? QStringLiteral(" cannot be read from the desktop keyring, which did not answer,")
                                : QStringLiteral(" is not in the desktop keyring");
    return QStringLiteral("The password of ") + loginText(server) + keyring
           + QStringLiteral(" and cannot be asked for here, so the server cannot be reached.");
}

bool defaultPrompt(const ServerInfo &server, QString *password)
{
    // A window can ask only in a person's session of the program with windows.
    const QCoreApplication *app = QCoreApplication::instance();
    if (!MessageService::interactive() || !gServerPasswordWindowPrompt || !app
        || !app->inherits("QApplication")) {
        MessageService::show(cannotBeAskedText(server), QString(), MsgIcon::Exclamation);
        return false;
    }
    const QString what = loginText(server);
    return gServerPasswordWindowPrompt(QStringLiteral("Password of ") + what + QStringLiteral(":"),
                                       password);
}

/// `askAgain`: ask even when a prompt for this login was cancelled earlier in the session.
bool ensurePassword(ServerInfo &server, bool askAgain)
{
    if (!server.blnSQLAuth)
        return true;
    const QString key = ServerPasswordKey(server.strName, server.strLoginName);
    QString password;
    if (lookupPassword(key, &password)) {
        server.strPassword = password;
        return true;
    }
    // Nobody can be asked in an unattended run: once said, it is not said again.
    if ((!askAgain || MessageService::unattended()) && sessionPassword(key).declined)
        return false;
    const ServerPasswordPrompt &prompt = passwordPrompt();
    const bool given = prompt ? prompt(server, &password) : defaultPrompt(server, &password);
    if (!given) {
        const QMutexLocker lock(&passwordsLock());
        sessionPasswords()[key].declined = true;
        return false;
    }
    server.strPassword = password;
    rememberPassword(key, password);
    return true;
}

/// Writes the values of one server into key Server<n>; the password is not among them.
bool writeServerKey(RegTransaction &t, long n, const ServerInfo &server)
{
    const QString key = ServerRegKey(n);
    t.createKey(key);
    const auto str = [&](const char *name, const QString &text) {
        return t.setString(key, value(name), text);
    };
    const auto flag = [&](const char *name, bool on) { return t.setDword(key, value(name), on ? 1 : 0); };
    return str(kRegValueServerName, server.strName) && flag(kRegValueSQLAuth, server.blnSQLAuth)
           && str(kRegValueLoginName, server.strLoginName) && str(kRegValueMRUDb, server.strMRUDb)
           && str(kRegValueVersion, server.strVersion) && flag(kRegValueLocalDb, server.blnLocalDb)
           && flag(kRegValueTrustServerCertificate, server.blnTrustServerCertificate);
}

/// The stored count, capped by the Server<n> keys that exist, so that a damaged count never
/// makes a list of millions of empty servers.
long readCount(const RegTransaction &t)
{
    const long stored = t.dword(kServersKey, value(kRegValueServerCount), 0);
    if (stored <= 0)
        return 0;
    long highest = 0;
    for (const QString &name : t.subKeys(kServersKey)) {
        if (!name.startsWith(QLatin1String("Server"), Qt::CaseInsensitive))
            continue;
        bool ok = false;
        const long n = name.mid(6).toLong(&ok);
        if (ok && n >= 1 && n <= stored && n > highest && name.mid(6) == QString::number(n))
            highest = n;
    }
    return highest;
}

long readCount()
{
    return readCount(RegTransaction(RegTransaction::ReadOnly));
}

bool readFlag(const RegTransaction &t, const QString &key, const char *name)
{
    return t.dword(key, value(name), 0) == 1;
}

QString readText(const RegTransaction &t, const QString &key, const char *name)
{
    return t.string(key, value(name), QString());
}

/// The stored values of key Server<n>, without the password.
ServerInfo readServerKey(const RegTransaction &t, long n)
{
    const QString key = ServerRegKey(n);
    ServerInfo s;
    s.strName = readText(t, key, kRegValueServerName);
    s.blnSQLAuth = readFlag(t, key, kRegValueSQLAuth);
    s.strLoginName = readText(t, key, kRegValueLoginName);
    s.strMRUDb = readText(t, key, kRegValueMRUDb);
    s.lngRegIndex = n;
    s.strVersion = readText(t, key, kRegValueVersion);
    s.blnLocalDb = readFlag(t, key, kRegValueLocalDb);
    s.blnTrustServerCertificate = readFlag(t, key, kRegValueTrustServerCertificate);
    return s;
}

QString &lastServersError()
{
    static thread_local QString error;
    return error;
}

} // namespace

QString ServerRegKey(long n)
{
    return kServersKey + QStringLiteral("\\Server") + QString::number(n);
}

QString ServerPasswordKey(const QString &serverName, const QString &loginName)
{
    // Each part percent-encoded so that no name can pass for another pair.
    return QString::fromLatin1(QUrl::toPercentEncoding(loginName, "\\()")) + QLatin1Char('@')
           + QString::fromLatin1(QUrl::toPercentEncoding(serverName, "\\()"));
}

void LoadServers()
{
    gudtServers.clear();
    gblnServersLoaded = false;
    const RegTransaction store(RegTransaction::ReadOnly);   // one consistent reading
    const long count = readCount(store);
    if (count <= 0)
        return;
    gudtServers.resize(count + 1);
    for (long n = 1; n <= count; ++n) {
        ServerInfo &s = gudtServers[n];
        s = readServerKey(store, n);
        if (s.blnSQLAuth)
            lookupPassword(ServerPasswordKey(s.strName, s.strLoginName), &s.strPassword);
    }
    gblnServersLoaded = true;
}

long GetServerCount()
{
    const long count = readCount();
    LoadServers();
    return count < 0 ? 0 : count;
}

void GetServerInfo(ServerInfo &server)
{
    server.blnSQLAuth = false;
    server.strLoginName.clear();
    server.strPassword.clear();
    server.strMRUDb.clear();
    server.lngRegIndex = 0;
    server.strVersion.clear();
    server.blnLocalDb = false;
    server.blnTrustServerCertificate = false;

    const RegTransaction store(RegTransaction::ReadOnly);
    const long count = readCount(store);
    for (long n = 1; n <= count; ++n) {
        if (readText(store, ServerRegKey(n), kRegValueServerName) != server.strName)
            continue;
        const ServerInfo stored = readServerKey(store, n);
        server.blnSQLAuth = stored.blnSQLAuth;
        server.strLoginName = stored.strLoginName;
        server.strMRUDb = stored.strMRUDb;
        server.strVersion = stored.strVersion;
        server.lngRegIndex = n;
        server.blnLocalDb = stored.blnLocalDb;
        server.blnTrustServerCertificate = stored.blnTrustServerCertificate;
        // The user has just chosen this server, so an unknown password is asked for now.
        ensurePassword(server, true);
        return;
    }
    MessageService::show(QStringLiteral("Server '") + server.strName
                             + QStringLiteral("' not found."),
                         QString(), MsgIcon::Exclamation);
}

bool IsServerArrayAllocated()
{
    return !gudtServers.isEmpty();
}

void SelectFirstServerForSourceAndTarget()
{
    if (gblnServersLoaded && gudtServers.size() > 1) {
        const ServerInfo &first = gudtServers[1];
        for (ServerInfo &pane : gudtServ) {
            pane.strName = first.strName;
            pane.blnSQLAuth = first.blnSQLAuth;
            pane.strLoginName = first.strLoginName;
            pane.strPassword = first.strPassword;
            pane.strMRUDb = first.strMRUDb;
            pane.strVersion = first.strVersion;
            pane.lngRegIndex = first.lngRegIndex;
            pane.lngNumVersion = GetMajorVersion(first.strVersion);
            pane.blnLocalDb = first.blnLocalDb;
            pane.blnTrustServerCertificate = first.blnTrustServerCertificate;
        }
        if (!ServerPasswordKnown(gudtServ[Source]) && ensurePassword(gudtServ[Source], false))
            gudtServ[Target].strPassword = gudtServ[Source].strPassword;
        return;
    }
    gudtServ[Source] = ServerInfo();
    gudtServ[Target] = ServerInfo();
}

bool SaveServer(const ServerInfo &server)
{
    // The count is read and written under the store's lock, so that two programs adding
    // servers at once never take the same number.
    bool ok = false;
    {
        RegTransaction t;
        const long n = readCount(t) + 1;
        ok = writeServerKey(t, n, server) && t.setDword(kServersKey, value(kRegValueServerCount), n)
             && RegWriteOk(t.commit());
        lastServersError() = ok ? QString() : t.error();
    }
    LoadServers();
    if (!ok)
        return false;
    if (server.blnSQLAuth
        && !rememberPassword(ServerPasswordKey(server.strName, server.strLoginName),
                             server.strPassword))
        tellSessionOnly(server);
    return true;
}

bool RemoveServer(const QString &name, long regIndex)
{
    ServerInfo removed;
    bool ok = false;
    {
        // The list is read again under the lock: another program may have changed it since
        // this one was shown.
        RegTransaction t;
        const long count = readCount(t);
        long drop = 0;
        if (regIndex >= 1 && regIndex <= count
            && readText(t, ServerRegKey(regIndex), kRegValueServerName) == name)
            drop = regIndex;
        for (long n = 1; drop == 0 && n <= count; ++n)
            if (readText(t, ServerRegKey(n), kRegValueServerName) == name)
                drop = n;
        if (!t.ok() || drop == 0) {
            lastServersError() = t.ok() ? QStringLiteral("The server '%1' is no longer in the list.").arg(name)
                                        : t.error();
            LoadServers();
            return false;
        }
        removed = readServerKey(t, drop);
        ok = true;
        for (long k = drop; ok && k < count; ++k)
            ok = writeServerKey(t, k, readServerKey(t, k + 1));
        ok = ok && t.setDword(kServersKey, value(kRegValueServerCount), count - 1);
        if (ok)
            t.deleteKey(ServerRegKey(count));
        ok = ok && RegWriteOk(t.commit());
        lastServersError() = ok ? QString() : t.error();
    }
    LoadServers();
    if (!ok)
        return false;

    if (removed.blnSQLAuth) {
        bool stillUsed = false;
        for (long n = 1; n < gudtServers.size(); ++n)
            stillUsed = stillUsed
                        || (gudtServers[n].blnSQLAuth && gudtServers[n].strName == removed.strName
                            && gudtServers[n].strLoginName == removed.strLoginName);
        if (!stillUsed) {
            const QString key = ServerPasswordKey(removed.strName, removed.strLoginName);
            const QMutexLocker lock(&passwordsLock());
            SecretStore::current().remove(key);
            sessionPasswords().remove(key);
        }
    }
    return true;
}

QString LastServerListError()
{
    return lastServersError();
}

bool ServerPasswordKnown(const ServerInfo &server)
{
    if (!server.blnSQLAuth)
        return true;
    return lookupPassword(ServerPasswordKey(server.strName, server.strLoginName), nullptr);
}

bool EnsureServerPassword(ServerInfo &server)
{
    return ensurePassword(server, true);
}

QString LoginPassword(const ServerInfo &server, QString *refusal)
{
    if (refusal)
        refusal->clear();
    if (!server.blnSQLAuth || !server.strPassword.isEmpty())
        return server.strPassword;
    const QString key = ServerPasswordKey(server.strName, server.strLoginName);
    QString known;
    if (lookupPassword(key, &known))
        return known;
    // An empty password that nobody withheld is one typed as empty (a server being added).
    const bool unattended = MessageService::unattended();
    if (refusal && (unattended || sessionPassword(key).declined))
        *refusal = unattended ? cannotBeAskedText(server)
                              : QStringLiteral("The password of ") + loginText(server)
                                    + QStringLiteral(" was not given, so Quorvane does not log in to the server.");
    return QString();
}

QString LoginRefusal(const ServerInfo &server)
{
    QString refusal;
    LoginPassword(server, &refusal);
    return refusal;
}

void ClearSessionPasswords()
{
    const QMutexLocker lock(&passwordsLock());
    sessionPasswords().clear();
}

void SetServerPasswordPrompt(ServerPasswordPrompt prompt)
{
    passwordPrompt() = std::move(prompt);
}
