// Whether the files a connection holds are still the ones at their paths. A database file is
// removed by DROP DATABASE and made anew by CREATE DATABASE, by this connection, another one,
// or another program on the same instance; a connection that went on with the old file would
// read a database that is no more, and its journals are found by the path, next to the new
// file (SQLite's own list of ways to corrupt a database names this one).

#include "platform/localserver/Engine.h"
#include "platform/localserver/Errors.h"

#include <sqlite3.h>
#include <sys/stat.h>

namespace localserver {

void Engine::noteFileOpened(const QString &schema)
{
    if (!m_db)
        return;
    const char *path = sqlite3_db_filename(m_db.get(), schema.toUtf8().constData());
    struct stat st;
    if (!path || !*path || ::stat(path, &st) != 0) {
        m_fileIds.remove(schema);
        return;
    }
    m_fileIds.insert(schema, FileId{quint64(st.st_dev), quint64(st.st_ino)});
}

bool Engine::fileMoved(const QString &schema) const
{
    if (!m_db)
        return true;
    const QByteArray name = schema.toUtf8();
    const char *path = sqlite3_db_filename(m_db.get(), name.constData());
    if (!path || !*path)
        return false;  // a database of memory alone
    // SQLite compares the inode of the open handle with the one its path reaches now.
    int moved = 0;
    if (sqlite3_file_control(m_db.get(), name.constData(), SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved)
        return true;
    struct stat st;
    if (::stat(path, &st) != 0)
        return true;
    const auto known = m_fileIds.constFind(schema);
    return known != m_fileIds.constEnd()
           && (known->device != quint64(st.st_dev) || known->inode != quint64(st.st_ino));
}

bool Engine::filesCurrent() const
{
    if (!m_db)
        return false;
    if (fileMoved(QStringLiteral("main")) || (!m_isMaster && fileMoved(QStringLiteral("master"))))
        return false;
    for (const QString &alias : m_attached)
        if (fileMoved(alias))
            return false;
    return true;
}

void Engine::closeMovedDb()
{
    // Closing would otherwise write the old file's log back and remove the log found at its
    // path, which may be the new database's own.
    if (m_db)
        sqlite3_db_config(m_db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    m_transactionDepth = 0;
    m_doomed = false;
    closeDb();
}

bool Engine::keepToCurrentFiles(SqlError *err)
{
    if (m_dbName.isEmpty())
        return true;  // never opened
    const QString name = m_dbName;
    if (!m_db) {
        // Found gone before: looked for again, by its name.
        SqlError e;
        if (!open(m_instance, name, &e)) {
            if (err)
                *err = serverError(Msg::DatabaseMissing, 1, name);
            return false;
        }
        return true;
    }
    bool lost = fileMoved(QStringLiteral("main")) || (!m_isMaster && fileMoved(QStringLiteral("master")));
    for (auto it = m_attached.begin(); !lost && it != m_attached.end();) {
        if (!fileMoved(it.value())) {
            ++it;
            continue;
        }
        // Let go of without a write; found again by name when a statement names it.
        sqlite3_db_config(m_db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        const bool detached = execSql(QStringLiteral("DETACH DATABASE %1").arg(it.value()), nullptr);
        sqlite3_db_config(m_db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
        if (!detached) {
            lost = true;  // held by an open transaction: the connection starts again
            break;
        }
        m_fileIds.remove(it.value());
        m_attachOrder.removeAll(it.key());
        it = m_attached.erase(it);
        clearCache();
    }
    if (!lost)
        return true;
    const bool inTransaction = m_transactionDepth > 0;
    closeMovedDb();
    SqlError e;
    if (!open(m_instance, name, &e)) {
        if (err)
            *err = serverError(Msg::DatabaseMissing, 1, name);
        return false;
    }
    if (inTransaction) {
        // The transaction's work was in the old file: it is gone with it.
        if (err)
            *err = serverError(Msg::CannotOpenDatabase, 1, name);
        return false;
    }
    return true;
}

} // namespace localserver
