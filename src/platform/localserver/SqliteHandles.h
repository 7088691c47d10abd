#pragma once

#include <QString>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace localserver {

/// Finalizes a statement when its owner goes.
struct StatementFinalizer {
    void operator()(sqlite3_stmt *s) const;
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

/// Closes a database handle when its owner goes.
struct HandleCloser {
    void operator()(sqlite3 *db) const;
};
using Handle = std::unique_ptr<sqlite3, HandleCloser>;

/// Sets SQLite up for the local server before it first starts (later calls do nothing).
void configureSqlite();
/// Opens an SQLite file with `flags` (through the file system `vfs`, SQLite's own when null);
/// null when it cannot be opened.
Handle openHandle(const QString &path, int flags, const char *vfs = nullptr);
/// Prepares `sql` on `db`; null when SQLite refuses it.
Statement prepareOn(sqlite3 *db, const char *sql);

} // namespace localserver
