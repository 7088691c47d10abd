#include "core/OutputFile.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// What a file that is not a regular one is, in the words of the refusal.
QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("no regular file");
}

QString systemError(int number)
{
    return QString::fromLocal8Bit(std::strerror(number));
}

/// The path opened in place without waiting (a FIFO put there since the check would
/// otherwise block), checked once more through the open descriptor, then emptied.
std::unique_ptr<QFileDevice> openInPlace(const QString &path, QString &error)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = systemError(errno);
        return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        error = systemError(errno);
        ::close(fd);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        error = QStringLiteral("the path names ") + kindOf(st.st_mode);
        ::close(fd);
        return nullptr;
    }
    if (::ftruncate(fd, 0) != 0) {
        error = systemError(errno);
        ::close(fd);
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    auto file = std::make_unique<QFile>(path);
    if (!file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        error = file->errorString();
        ::close(fd);
        return nullptr;
    }
    return file;
}

} // namespace

QString OutputFileRefusal(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    // A path that cannot be looked at (a missing folder, no permission) is left to the
    // opening, which words its own error.
    if (path.isEmpty() || ::lstat(native.constData(), &st) != 0)
        return QString();
    if (S_ISREG(st.st_mode))
        return QString();
    if (!S_ISLNK(st.st_mode))
        return QStringLiteral("the path names ") + kindOf(st.st_mode);
    struct stat target;
    if (::stat(native.constData(), &target) != 0)
        return QStringLiteral("the path is a symbolic link whose target does not exist");
    if (S_ISREG(target.st_mode))
        return QString();
    return QStringLiteral("the path is a symbolic link to ") + kindOf(target.st_mode);
}

std::unique_ptr<QFileDevice> OpenOutputFile(const QString &path, bool replaceWhenComplete, QString &error)
{
    error = OutputFileRefusal(path);
    if (!error.isEmpty())
        return nullptr;
    if (!replaceWhenComplete)
        return openInPlace(path, error);
    // QSaveFile writes beside the final target of a link and renames over it.
    auto file = std::make_unique<QSaveFile>(path);
    if (!file->open(QIODevice::WriteOnly)) {
        error = file->errorString();
        return nullptr;
    }
    return file;
}
