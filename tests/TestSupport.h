#pragma once

// Shared set-up of the test programs. Each test program runs with its own HOME,
// XDG_CONFIG_HOME and XDG_DATA_HOME (set by the build), wiped here at start so a
// run never sees what an earlier run left.

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <time.h>

#include "core/MessageService.h"

/// Skips a test whose tool or file is missing, except under CI (CI=true), where a
/// missing package is a fault of the set-up and fails the test.
#define QVN_SKIP_UNLESS_CI(message)                                                       \
    do {                                                                                  \
        if (qEnvironmentVariable("CI") == QLatin1String("true"))                          \
            QFAIL(message);                                                               \
        QSKIP(message);                                                                   \
    } while (false)

namespace qvntest {

inline QString testHome()
{
    return qEnvironmentVariable("QVN_TEST_HOME");
}

/// Ends the program unless the test home and every folder the program writes to lie
/// inside the build folder's testhome/. Holds in every build type: a test program run by
/// hand, outside ctest, must not wipe the current folder or the user's own settings.
inline void requireTestHome()
{
    const QString home = testHome();
    const QString root = QDir::cleanPath(QStringLiteral(QVN_BINARY_DIR "/testhome"));
    auto inside = [&root](const QString &path) {
        if (path.isEmpty() || QDir::isRelativePath(path))
            return false;
        const QString clean = QDir::cleanPath(path);
        return clean.startsWith(root + QLatin1Char('/'));
    };
    QString bad;
    if (!inside(home))
        bad = QStringLiteral("QVN_TEST_HOME is \"%1\"").arg(home);
    for (const char *var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        const QString value = qEnvironmentVariable(var);
        if (bad.isEmpty() && !(inside(value) && QDir::cleanPath(value).startsWith(QDir::cleanPath(home))))
            bad = QStringLiteral("%1 is \"%2\"").arg(QLatin1String(var), value);
    }
    if (bad.isEmpty())
        return;
    std::fprintf(stderr,
                 "Refusing to run: this test program wipes its home folder, which must lie under %s "
                 "(%s). Run it through ctest (scripts/test, or ctest -R NAME in the build folder), "
                 "which sets its private folders.\n",
                 qPrintable(root), qPrintable(bad));
    std::fflush(stderr);
    std::exit(3);
}

/// Removes and recreates the test program's private home folders.
inline void resetTestHome()
{
    requireTestHome();
    const QString home = testHome();
    QDir(home).removeRecursively();
    QDir().mkpath(home + QStringLiteral("/config"));
    QDir().mkpath(home + QStringLiteral("/data"));
    QDir().mkpath(home + QStringLiteral("/run"));
    QFile::setPermissions(home + QStringLiteral("/run"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(home + QStringLiteral("/Documents"));
}

/// Runs a test under another local time zone (TZ, e.g. "Europe/Berlin"); the old one
/// comes back when the guard ends.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char *zone)
        : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone &) = delete;
    ScopedTimeZone &operator=(const ScopedTimeZone &) = delete;

private:
    bool m_had;
    QByteArray m_old;
};

/// Records every message and answers with the queued answers (then the default, or the
/// unattended answer while the message service is unattended).
class ScriptedAnswerer
{
public:
    ScriptedAnswerer()
    {
        MessageService::clearHistory();
        MessageService::setAnswerer([this](const MessageRecord &r) {
            if (!answers.isEmpty())
                return answers.takeFirst();
            return MessageService::unattended() ? MessageService::unattendedAnswer(r)
                                                : MessageService::defaultAnswer(r);
        });
    }
    ~ScriptedAnswerer() { MessageService::setAnswerer({}); }
    const QList<MessageRecord> &shown() const { return MessageService::history(); }
    QList<MsgResult> answers;
};

} // namespace qvntest
