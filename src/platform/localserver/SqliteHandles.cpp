#include "platform/localserver/SqliteHandles.h"

#include <sqlite3.h>

namespace localserver {

void StatementFinalizer::operator()(sqlite3_stmt *s) const
{
    sqlite3_finalize(s);
}

void HandleCloser::operator()(sqlite3 *db) const
{
    sqlite3_close_v2(db);
}

void configureSqlite()
{
    // Before SQLite starts up (the first handle or file system asked for): no count of the
    // memory it holds, which nothing reads, so that its allocations take no lock.
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    Q_UNUSED(configured);
}

Handle openHandle(const QString &path, int flags, const char *vfs)
{
    configureSqlite();
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, vfs);
    Handle owned(db);  // SQLite hands out a handle even when opening fails
    return rc == SQLITE_OK ? std::move(owned) : Handle();
}

Statement prepareOn(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *s = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    Statement owned(s);
    return rc == SQLITE_OK ? std::move(owned) : Statement();
}

} // namespace localserver
