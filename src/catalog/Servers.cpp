#include "catalog/Servers.h"

#include "catalog/SecretStore.h"
#include "core/MessageService.h"
#include "core/Registry.h"
#include "core/Settings.h"
#include "core/Utilities.h"

#include <QCoreApplication>
#include <QHash>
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
    bool declined = false;  ///< a prompt for it was cancelled
    QString password;
};

QHash<QString, SessionPassword> &sessionPasswords()
{
    static QHash<QString, SessionPassword> passwords;
    return passwords;
}

ServerPasswordPrompt &passwordPrompt()
{
    static ServerPasswordPrompt prompt;
    return prompt;
}

/// The keyring is asked once per key and session; the answer is kept.
bool lookupPassword(const QString &key, QString *password)
{
    auto &passwords = sessionPasswords();
    auto it = passwords.find(key);
    if (it == passwords.end()) {
        SessionPassword entry;
        QString found;
        if (SecretStore::current().read(key, &found) == SecretStore::Status::Ok) {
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
    sessionPasswords().insert(key, entry);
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

bool defaultPrompt(const ServerInfo &server, QString *password)
{
    const QString what = QStringLiteral("login '") + server.strLoginName
                         + QStringLiteral("' on server '") + server.strName + QStringLiteral("'");
    // A window can ask only in a person's session of the program with windows.
    const QCoreApplication *app = QCoreApplication::instance();
    if (!MessageService::interactive() || !gServerPasswordWindowPrompt || !app
        || !app->inherits("QApplication")) {
        MessageService::show(QStringLiteral("The password of ") + what
                                 + QStringLiteral(" is not in the desktop keyring and cannot be "
                                                  "asked for here, so the server cannot be "
                                                  "reached."),
                             QString(), MsgIcon::Exclamation);
        return false;
    }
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
    if (!askAgain && sessionPasswords().value(key).declined)
        return false;
    const ServerPasswordPrompt &prompt = passwordPrompt();
    const bool given = prompt ? prompt(server, &password) : defaultPrompt(server, &password);
    if (!given) {
        sessionPasswords()[key].declined = true;
        return false;
    }
    server.strPassword = password;
    rememberPassword(key, password);
    return true;
}

/// Writes the values of one server into key Server<n>; the password is not among them.
bool writeServerKey(long n, const ServerInfo &server)
{
    const QString key = ServerRegKey(n);
    CreateRegKey(HKEY_CURRENT_USER, key);
    const auto str = [&](const char *name, const QString &text) {
        return RegWriteOk(SaveRegString(HKEY_CURRENT_USER, key, value(name), text));
    };
    const auto flag = [&](const char *name, bool on) {
        return RegWriteOk(SaveRegDword(HKEY_CURRENT_USER, key, value(name), on ? 1 : 0));
    };
    return str(kRegValueServerName, server.strName) && flag(kRegValueSQLAuth, server.blnSQLAuth)
           && str(kRegValueLoginName, server.strLoginName) && str(kRegValueMRUDb, server.strMRUDb)
           && str(kRegValueVersion, server.strVersion) && flag(kRegValueLocalDb, server.blnLocalDb)
           && flag(kRegValueTrustServerCertificate, server.blnTrustServerCertificate);
}

long readCount()
{
    return GetRegDword(HKEY_CURRENT_USER, kServersKey, value(kRegValueServerCount), 0);
}

bool readFlag(const QString &key, const char *name)
{
    return GetRegDword(HKEY_CURRENT_USER, key, value(name), 0) == 1;
}

QString readText(const QString &key, const char *name)
{
    return GetRegString(HKEY_CURRENT_USER, key, value(name), QString());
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
    const long count = readCount();
    if (count <= 0)
        return;
    gudtServers.resize(count + 1);
    for (long n = 1; n <= count; ++n) {
        const QString key = ServerRegKey(n);
        ServerInfo &s = gudtServers[n];
        s.strName = readText(key, kRegValueServerName);
        s.blnSQLAuth = readFlag(key, kRegValueSQLAuth);
        s.strLoginName = readText(key, kRegValueLoginName);
        s.strMRUDb = readText(key, kRegValueMRUDb);
        s.lngRegIndex = n;
        s.strVersion = readText(key, kRegValueVersion);
        s.blnLocalDb = readFlag(key, kRegValueLocalDb);
        s.blnTrustServerCertificate = readFlag(key, kRegValueTrustServerCertificate);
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

    const long count = readCount();
    for (long n = 1; n <= count; ++n) {
        const QString key = ServerRegKey(n);
        if (readText(key, kRegValueServerName) != server.strName)
            continue;
        server.blnSQLAuth = readFlag(key, kRegValueSQLAuth);
        server.strLoginName = readText(key, kRegValueLoginName);
        server.strMRUDb = readText(key, kRegValueMRUDb);
        server.strVersion = readText(key, kRegValueVersion);
        server.lngRegIndex = n;
        server.blnLocalDb = readFlag(key, kRegValueLocalDb);
        server.blnTrustServerCertificate = readFlag(key, kRegValueTrustServerCertificate);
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
    const long n = GetServerCount() + 1;
    // The key before the count: an interruption leaves an unused key, never a listed
    // server without values.
    if (!writeServerKey(n, server)
        || !RegWriteOk(SaveRegDword(HKEY_CURRENT_USER, kServersKey, value(kRegValueServerCount), n))) {
        LoadServers();
        return false;
    }
    if (server.blnSQLAuth
        && !rememberPassword(ServerPasswordKey(server.strName, server.strLoginName),
                             server.strPassword))
        tellSessionOnly(server);
    return true;
}

bool RemoveServer(const QString &name, long regIndex)
{
    const long count = GetServerCount();
    long drop = 0;
    if (regIndex >= 1 && regIndex <= count && regIndex < gudtServers.size()
        && gudtServers[regIndex].strName == name)
        drop = regIndex;
    for (long n = 1; drop == 0 && n <= count && n < gudtServers.size(); ++n)
        if (gudtServers[n].strName == name)
            drop = n;
    if (drop == 0)
        return false;
    const ServerInfo removed = gudtServers[drop];

    // Shift the later servers down over the dropped one, then shorten the list: until the
    // count is written the old list still reads whole (with one server twice at worst).
    bool ok = true;
    for (long k = drop; ok && k < count; ++k)
        ok = writeServerKey(k, gudtServers[k + 1]);
    ok = ok
         && RegWriteOk(SaveRegDword(HKEY_CURRENT_USER, kServersKey, value(kRegValueServerCount),
                                    count - 1));
    if (ok)
        DeleteRegKey(HKEY_CURRENT_USER, ServerRegKey(count));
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
            SecretStore::current().remove(key);
            sessionPasswords().remove(key);
        }
    }
    return true;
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

void ClearSessionPasswords()
{
    sessionPasswords().clear();
}

void SetServerPasswordPrompt(ServerPasswordPrompt prompt)
{
    passwordPrompt() = std::move(prompt);
}
