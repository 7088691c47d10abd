#pragma once

// Paths that name no regular file (a device node, a FIFO, a socket, a folder, symbolic
// links), made inside a folder of the test itself and never under /dev, for the tests
// of what a writer does with them; and a watchdog that ends a test that blocks.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace qvntest {

/// What lstat tells of a path, and a link's text: equal states mean the node was left
/// as it was (not replaced, not retyped).
struct NodeState {
    bool exists = false;
    unsigned mode = 0;
    unsigned long long inode = 0;
    unsigned long long rdev = 0;
    long long size = 0;
    QByteArray linkText;
    bool operator==(const NodeState &o) const
    {
        return exists == o.exists && mode == o.mode && inode == o.inode && rdev == o.rdev && size == o.size
               && linkText == o.linkText;
    }
};

inline NodeState nodeState(const QString &path)
{
    NodeState s;
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0)
        return s;
    s.exists = true;
    s.mode = st.st_mode;
    s.inode = st.st_ino;
    s.rdev = st.st_rdev;
    s.size = S_ISREG(st.st_mode) ? st.st_size : 0;
    if (S_ISLNK(st.st_mode)) {
        char buffer[4096];
        const ssize_t n = ::readlink(native.constData(), buffer, sizeof buffer);
        if (n > 0)
            s.linkText = QByteArray(buffer, int(n));
    }
    return s;
}

/// The kinds makeSpecialPath makes, each with the reason a writer gives for refusing it
/// ("" for the one kind that is written: a link to a regular file).
inline QList<QPair<QString, QString>> specialPathKinds()
{
    return {
        {QStringLiteral("device"), QStringLiteral("the path names a device")},
        {QStringLiteral("fifo"), QStringLiteral("the path names a FIFO")},
        {QStringLiteral("socket"), QStringLiteral("the path names a socket")},
        {QStringLiteral("folder"), QStringLiteral("the path names a folder")},
        {QStringLiteral("link to device"), QStringLiteral("the path is a symbolic link to a device")},
        {QStringLiteral("link to fifo"), QStringLiteral("the path is a symbolic link to a FIFO")},
        {QStringLiteral("dangling link"), QStringLiteral("the path is a symbolic link whose target does not exist")},
        {QStringLiteral("link to file"), QString()},
    };
}

namespace detail {

inline QString makeNode(const QString &kind, const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (kind == QLatin1String("device")) {
        if (::geteuid() != 0)
            return QStringLiteral("making a device node needs root");
        // The numbers of /dev/null: even a wrong write into it would be harmless.
        if (::mknod(native.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            return QStringLiteral("mknod failed (the file system may not allow device nodes)");
        return QString();
    }
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(native.constData(), 0666) == 0 ? QString() : QStringLiteral("mkfifo failed");
    if (kind == QLatin1String("folder"))
        return QDir().mkdir(path) ? QString() : QStringLiteral("mkdir failed");
    if (kind == QLatin1String("file")) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write("old content\n") != 12)
            return QStringLiteral("the file could not be written");
        return QString();
    }
    if (kind == QLatin1String("socket")) {
        // Bound by its name inside its folder: a socket's full path may be too long.
        const QFileInfo info(path);
        const QByteArray name = QFile::encodeName(info.fileName());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0)
            return QStringLiteral("socket failed");
        const QString before = QDir::currentPath();
        QDir::setCurrent(info.absolutePath());
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", name.constData());
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        QDir::setCurrent(before);
        ::close(fd);
        return bound ? QString() : QStringLiteral("bind failed");
    }
    return QStringLiteral("unknown kind ") + kind;
}

} // namespace detail

/// Makes a path of `kind` (see specialPathKinds) at `path` in a folder of the test; the
/// target of a link is `path` + ".target". Returns why it could not, for a skip.
inline QString makeSpecialPath(const QString &kind, const QString &path)
{
    static const QString linkTo = QStringLiteral("link to ");
    const QString target = path + QStringLiteral(".target");
    if (kind.startsWith(linkTo) || kind == QLatin1String("dangling link")) {
        if (kind != QLatin1String("dangling link")) {
            const QString why = detail::makeNode(kind.mid(linkTo.size()), target);
            if (!why.isEmpty())
                return why;
        }
        return QFile::link(QFileInfo(target).fileName(), path) ? QString() : QStringLiteral("symlink failed");
    }
    return detail::makeNode(kind, path);
}

/// Ends the test program when the scope has not been left within `seconds`: a writer
/// that blocks (opening a FIFO without a reader) fails the test instead of hanging it.
class NoHang
{
public:
    NoHang(int seconds, const char *what)
        : m_thread([this, seconds, what] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_cv.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_done.load(); })) {
                  std::fprintf(stderr, "FAIL: %s did not return within %d seconds (it blocks)\n", what, seconds);
                  std::fflush(stderr);
                  std::abort();
              }
          })
    {
    }
    ~NoHang()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }
    NoHang(const NoHang &) = delete;
    NoHang &operator=(const NoHang &) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

} // namespace qvntest
