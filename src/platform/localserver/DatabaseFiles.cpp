#include "platform/localserver/DatabaseFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace localserver {

namespace {

bool sameInode(int fd, const QString &path)
{
    struct stat a, b;
    return ::fstat(fd, &a) == 0 && ::stat(QFile::encodeName(path).constData(), &b) == 0 && a.st_dev == b.st_dev
        && a.st_ino == b.st_ino;
}

/// The file itself and the journals SQLite keeps beside it.
void removeWithJournals(const QString &path)
{
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

} // namespace

QString UnfinishedDatabaseFile::prefix()
{
    return QStringLiteral(".qvn-creating-");
}

UnfinishedDatabaseFile::UnfinishedDatabaseFile(const QString &folder)
{
    for (int attempt = 0; attempt < 8 && m_fd < 0; ++attempt) {
        m_path = folder + u'/' + prefix() + QString::number(QRandomGenerator::global()->generate64(), 16);
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return;
        }
        // Another connection may have taken the file for a leftover between its creation and
        // the lock: it is ours only when the name still reaches it once locked.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && sameInode(fd, m_path)) {
            m_fd = fd;
            break;
        }
        ::close(fd);
    }
}

UnfinishedDatabaseFile::~UnfinishedDatabaseFile()
{
    if (!m_moved && m_fd >= 0)
        removeWithJournals(m_path);
    if (m_fd >= 0)
        ::close(m_fd);
}

bool UnfinishedDatabaseFile::moveTo(const QString &target)
{
    if (m_fd < 0 || m_moved)
        return false;
    // Journals left at the name by a database dropped before (an older build left them)
    // would be read as the new file's own.
    if (!QFileInfo::exists(target))
        for (const char *journal : {"-wal", "-shm", "-journal"})
            QFile::remove(target + QLatin1String(journal));
    // QFile::rename never replaces an existing file.
    if (!QFile::rename(m_path, target))
        return false;
    m_moved = true;
    // The lock has done its work; the file is let go of before anything opens it by its name.
    ::close(m_fd);
    m_fd = -1;
    return true;
}

bool hasUnfinishedDatabaseFiles(const QString &folder)
{
    return !QDir(folder).entryList({UnfinishedDatabaseFile::prefix() + u'*'}, QDir::Files | QDir::Hidden | QDir::System).isEmpty();
}

void removeUnfinishedDatabaseFiles(const QString &folder, const QStringList &registered)
{
    const QString prefix = UnfinishedDatabaseFile::prefix();
    QStringList mains;
    for (const QString &entry : QDir(folder).entryList({prefix + u'*'}, QDir::Files | QDir::Hidden | QDir::System)) {
        // ".qvn-creating-<hex>" and its journals ("-journal", "-wal", "-shm").
        const qsizetype dash = entry.indexOf(u'-', prefix.size());
        const QString main = dash < 0 ? entry : entry.left(dash);
        if (!mains.contains(main))
            mains << main;
    }
    for (const QString &main : std::as_const(mains)) {
        const QString path = folder + u'/' + main;
        bool listed = false;
        for (const QString &r : registered)
            listed = listed || r == path || isSameFile(r, path);
        if (listed)
            continue;
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            // A CREATE still running holds its file locked.
            const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
            if (!held)
                removeWithJournals(path);
            ::close(fd);
        } else if (errno == ENOENT) {
            removeWithJournals(path);  // journals whose file is gone
        }
    }
}

bool isSameFile(const QString &path, const QString &other)
{
    struct stat a, b;
    return ::stat(QFile::encodeName(path).constData(), &a) == 0 && ::stat(QFile::encodeName(other).constData(), &b) == 0
        && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace localserver
