#include "platform/localserver/Engine.h"
#include "platform/localserver/Decimal.h"
#include "platform/localserver/Catalog.h"
#include "platform/localserver/DatabaseFiles.h"
#include "platform/localserver/Errors.h"
#include "platform/localserver/ExprTypes.h"
#include "platform/localserver/ReadAheadVfs.h"

#include <QSet>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <sqlite3.h>
#include <time.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace localserver {

SqlError makeError(int number, const QString &message, int line, int severity)
{
    SqlError e;
    e.number = number;
    e.severity = severity;
    e.state = 1;
    e.line = line;
    e.message = message;
    e.sqlState = number == 208 ? QStringLiteral("42S02") : number == 207 ? QStringLiteral("42S22") : QStringLiteral("42000");
    return e;
}

qint64 CoarseClock::now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

static void setErr(SqlError *err, const SqlError &e)
{
    if (err)
        *err = e;
}

QString instanceFolderFor(const QString &name)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Quorvane/localdb/") + name;
}

bool readInstanceProfile(const QString &folder, VersionProfile *profile)
{
    QFile f(folder + QStringLiteral("/instance.conf"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromUtf8(f.readAll());
    *profile = VersionProfile::Current;
    for (const QString &line : text.split(u'\n')) {
        const QString l = line.trimmed();
        if (!l.startsWith(QLatin1String("profile=")))
            continue;
        const QString v = l.mid(8).trimmed();
        if (v == QLatin1String("2000"))
            *profile = VersionProfile::Sql2000;
        else if (v == QLatin1String("2005"))
            *profile = VersionProfile::Sql2005;
    }
    return true;
}

int progressHandler(void *p)
{
    Engine *e = static_cast<Engine *>(p);
    return e->m_timeoutSeconds > 0 && e->m_clock.isValid() && e->m_clock.elapsed() > qint64(e->m_timeoutSeconds) * 1000 ? 1 : 0;
}

Engine::Engine() = default;

void Engine::clearCache()
{
    m_cache.clear();
    m_lastEntries = nullptr;
    m_lastBatch.clear();
    m_shapes.clear();
}

void Engine::bumpCatalog()
{
    clearCache();
    m_fctx.beginStatement();   // what OBJECTPROPERTY read before the change is not used again
    if (m_db) {
        // Outside a transaction this is a commit of its own, which changes nothing that running
        // the statement again (execute) would repeat.
        const quint64 commits = m_commits;
        sqlite3_exec(m_db.get(), "UPDATE main.qvn_meta SET value = CAST(value AS INTEGER) + 1 WHERE key = 'catalog'", nullptr, nullptr, nullptr);
        m_commits = commits;
    }
    m_catalogVersion = -1;
}

bool Engine::releaseDdl(SqlError *err, int line)
{
    bumpCatalog();
    return execSql(QStringLiteral("RELEASE qvn_ddl"), err, line);
}

void Engine::checkCatalog()
{
    sqlite3_stmt *s = m_fctx.prepare(QStringLiteral("SELECT value FROM main.qvn_meta WHERE key = 'catalog'"));
    qint64 v = -2;
    if (s && sqlite3_step(s) == SQLITE_ROW)
        v = sqlite3_column_int64(s, 0);
    if (s)
        sqlite3_reset(s);
    if (v != m_catalogVersion) {
        clearCache();
        m_catalogVersion = v;
    }
}

Engine::~Engine()
{
    closeDb();
}

void Engine::closeDb()
{
    // A transaction still open is rolled back; the identity values it took stay used up.
    if (m_db && !sqlite3_get_autocommit(m_db.get()) && !m_fctx.identitiesHandedOut.isEmpty()) {
        execSql(QStringLiteral("ROLLBACK"), nullptr);
        m_fctx.identitiesKept.clear();
        m_fctx.keepHandedOutIdentities();
    }
    m_fctx.identitiesHandedOut.clear();
    m_fctx.identitiesKept.clear();
    m_fctx.clearStatements();
    dropInternalStatements();
    clearCache();
    m_catalogCacheOn = false;
    m_catalogMapped = false;
    m_db.reset();
    m_attached.clear();
    m_attachCount = 0;
    m_attachOrder.clear();
    m_statementAliases.clear();
    m_fileIds.clear();
}

bool Engine::open(const QString &instance, const QString &database, SqlError *err)
{
    m_instance = instance;
    m_folder = instanceFolderFor(instance);
    if (!readInstanceProfile(m_folder, &m_profile)) {
        setErr(err, serverError(Msg::ConnectFailed, 1,
                                QStringLiteral("The server was not found or was not accessible: local server instance \"%1\" does not exist.").arg(instance)));
        return false;
    }
    const QString masterPath = m_folder + QStringLiteral("/master.mdf");
    QString dbName = database.isEmpty() ? QStringLiteral("master") : database;
    QString path;
    if (dbName.compare(QLatin1String("master"), Qt::CaseInsensitive) == 0) {
        dbName = QStringLiteral("master");
        path = masterPath;
    } else {
        // Look the database up in master. Its list is keyed in the collation: a master of
        // an older layout is brought up to this one first, on a connection of its own.
        for (int attempt = 0; attempt < 2 && path.isEmpty(); ++attempt) {
            bool older = false;
            Handle m = openHandle(masterPath, SQLITE_OPEN_READONLY);
            if (!m)
                break;
            sqlite3_busy_timeout(m.get(), 5000);
            if (attempt == 0) {
                const Statement v = prepareOn(m.get(), "PRAGMA user_version");
                older = v && sqlite3_step(v.get()) == SQLITE_ROW && sqlite3_column_int(v.get(), 0) < kFileFormat;
            }
            if (older) {
                m.reset();  // lets go of master, which the upgrade writes
                Engine master;
                if (!master.open(instance, QStringLiteral("master"), err))
                    return false;
                continue;
            }
            sqlite3_create_collation(m.get(), "TSQL", SQLITE_UTF8, nullptr, [](void *, int n1, const void *a, int n2, const void *b) {
                return tsqlCompare(static_cast<const char *>(a), n1, static_cast<const char *>(b), n2);
            });
            // A master that never had a database taken offline has no state column.
            Statement s = prepareOn(m.get(), "SELECT name, filename, state FROM qvn_databases WHERE name = ?1 COLLATE TSQL");
            if (!s)
                s = prepareOn(m.get(), "SELECT name, filename, 0 FROM qvn_databases WHERE name = ?1 COLLATE TSQL");
            if (s) {
                const QByteArray n = dbName.toUtf8();
                sqlite3_bind_text(s.get(), 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
                if (sqlite3_step(s.get()) == SQLITE_ROW) {
                    dbName = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s.get(), 0)));
                    path = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s.get(), 1)));
                    if (sqlite3_column_int(s.get(), 2) == kDatabaseOffline) {
                        setErr(err, serverError(Msg::DatabaseOffline, 1, dbName));
                        return false;
                    }
                }
            }
        }
        if (path.isEmpty()) {
            setErr(err, serverError(Msg::CannotOpenDatabase, 1, database));
            return false;
        }
    }
    closeDb();
    // A session is lent to one thread at a time: SQLite's own locking per call is not needed.
    // Tables are mostly read through from first page to last: runs of pages come in blocks.
    m_db = openHandle(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, readAheadVfs());
    if (!m_db) {
        closeDb();
        setErr(err, serverError(Msg::CannotOpenDatabase, 1, dbName));
        return false;
    }
    noteFileOpened(QStringLiteral("main"));
    m_dbName = dbName;
    m_dbPath = path;
    m_isMaster = dbName == QLatin1String("master");
    if (!configure(err))
        return false;
    if (!m_isMaster) {
        const Statement s = prepare(QStringLiteral("ATTACH DATABASE ?1 AS master"), 1, nullptr);
        const QByteArray p = masterPath.toUtf8();
        sqlite3_bind_text(s.get(), 1, p.constData(), int(p.size()), SQLITE_TRANSIENT);
        if (!s || sqlite3_step(s.get()) != SQLITE_DONE) {
            setErr(err, serverError(Msg::CannotOpenDatabase, 1, QStringLiteral("master")));
            closeDb();
            return false;
        }
        noteFileOpened(QStringLiteral("master"));
    }
    QVariant check;
    if (!queryValue(QStringLiteral("SELECT value FROM main.qvn_meta WHERE key = 'dbname'"), {}, &check) || !check.isValid()) {
        setErr(err, serverError(Msg::CannotOpenDatabase, 1, dbName));
        closeDb();
        return false;
    }
    if (!checkFormat(err)) {
        closeDb();
        return false;
    }
    // Files of CREATE DATABASE statements cut short (a killed process) go; nothing else does.
    if (hasUnfinishedDatabaseFiles(m_folder)) {
        QVector<QVariantList> rows;
        if (queryRows(QStringLiteral("SELECT filename FROM %1.qvn_databases").arg(masterAlias()), {}, &rows)) {
            QStringList registered;
            for (const QVariantList &r : std::as_const(rows))
                registered << r.value(0).toString();
            removeUnfinishedDatabaseFiles(m_folder, registered);
        }
    }
    return true;
}

bool Engine::checkFormat(SqlError *err)
{
    // The current database and master beside it: both hold keys in the server's collation.
    // Master is brought up to this layout on a connection of its own first.
    for (int pass = 0; pass < 2; ++pass) {
        const QString schema = pass == 0 ? QStringLiteral("main") : QStringLiteral("master");
        if (pass == 1 && m_isMaster)
            break;
        QVariant version;
        if (!queryValue(QStringLiteral("PRAGMA %1.user_version").arg(schema), {}, &version, err))
            return false;
        const int format = version.toInt();
        if (format > kFileFormat) {
            QVariant file;
            queryValue(QStringLiteral("SELECT file FROM pragma_database_list WHERE name = ?1"), {schema}, &file);
            setErr(err, serverError(Msg::FileTooNew, 1, pass == 0 ? m_dbName : QStringLiteral("master"), format, kFileFormat,
                                    pass == 0 ? m_dbPath : file.toString()));
            return false;
        }
        if (pass == 1 && format < kFileFormat) {
            Engine master;
            if (!master.open(m_instance, QStringLiteral("master"), err))
                return false;
        }
    }
    QVariant version;
    if (!queryValue(QStringLiteral("PRAGMA main.user_version"), {}, &version, err))
        return false;
    const int format = version.toInt();
    if (format >= kFileFormat)
        return true;
    // Files before layout 3 ordered their text keys by another comparison: rebuilding every
    // index that uses the collation puts them in its order; keys equal under it are refused.
    // The stored table of a foreign key that sets defaults lacked the defaults SQLite writes:
    // such tables are made again, with the keys unchecked so that dropping one acts on no
    // other table; their rows come back as they were. Before layout 4 a datetimeoffset
    // column compared by its text: its table is made again with the collation, its values
    // read as they were stored (at +00:00).
    QVector<QVariantList> setDefault;
    if (format < 3)
        queryRows(QStringLiteral("SELECT DISTINCT f.fkeyid FROM main.qvn_fk f JOIN main.qvn_fkcol k ON k.constid = f.constid "
                                 "JOIN main.qvn_col c ON c.obj_id = f.fkeyid AND c.colid = k.fcolid "
                                 "WHERE f.enforced = 1 AND c.default_id <> 0 AND (f.delete_action = 'SET DEFAULT' OR f.update_action = 'SET DEFAULT') "
                                 "ORDER BY f.fkeyid"),
                  {}, &setDefault);
    // The tables a query names (by their ids) are made again too.
    const auto remakeAlso = [&](const QString &sql) {
        QVector<QVariantList> ids;
        queryRows(sql, {}, &ids);
        for (const QVariantList &r : std::as_const(ids))
            if (!setDefault.contains(r))
                setDefault.append(r);
    };
    remakeAlso(QStringLiteral("SELECT DISTINCT c.obj_id FROM main.qvn_col c JOIN main.qvn_obj o ON o.id = c.obj_id "
                              "WHERE c.type_name = 'datetimeoffset' AND rtrim(o.xtype) = 'U' ORDER BY c.obj_id"));
    // Before layout 8 a uniqueidentifier column compared by its text.
    if (format < 8)
        remakeAlso(QStringLiteral("SELECT DISTINCT c.obj_id FROM main.qvn_col c JOIN main.qvn_obj o ON o.id = c.obj_id "
                                  "WHERE c.type_name = 'uniqueidentifier' AND rtrim(o.xtype) = 'U' ORDER BY c.obj_id"));
    // Before layout 7 a clustered key was stored ascending whatever its declaration.
    if (format < 7)
        remakeAlso(QStringLiteral("SELECT DISTINCT i.obj_id FROM main.qvn_idx i JOIN main.qvn_idxkey k ON k.obj_id = i.obj_id AND k.indid = i.indid "
                                  "WHERE i.indid = 1 AND i.is_primary_key = 1 AND k.is_descending = 1 ORDER BY i.obj_id"));
    if (!setDefault.isEmpty())
        execSql(QStringLiteral("PRAGMA foreign_keys = OFF"), nullptr);
    // Before layout 5 the catalog did not keep whether a constraint is switched on and
    // trusted, and a stored table kept the clauses of constraints dropped since; every stored
    // table is given those of its catalog (its rows stay as they are).
    SqlError e;
    bool ok = execSql(format < 3 ? QStringLiteral("BEGIN IMMEDIATE; REINDEX TSQL;") : QStringLiteral("BEGIN IMMEDIATE;"), &e);
    ok = ok && upgradeCatalog(m_db.get(), format, &e);
    for (int k = 0; ok && k < setDefault.size(); ++k)
        ok = rebuildStoredTable(setDefault.at(k).value(0).toLongLong(), &e);
    if (format < 5) {
        QVector<QVariantList> tables;
        queryRows(QStringLiteral("SELECT id FROM main.qvn_obj WHERE rtrim(xtype) = 'U' ORDER BY id"), {}, &tables);
        for (int k = 0; ok && k < tables.size(); ++k)
            ok = applyConstraintClauses(tables.at(k).value(0).toLongLong(), &e);
    }
    // Before layout 7 a view read a keyed table of long rows in the order its rows went in.
    if (ok && format < 7)
        rebuildStoredViews();
    ok = ok && execSql(QStringLiteral("PRAGMA main.user_version = %1; COMMIT;").arg(kFileFormat), &e);
    if (!ok)
        execSql(QStringLiteral("ROLLBACK"), nullptr);
    if (!setDefault.isEmpty())
        execSql(QStringLiteral("PRAGMA foreign_keys = ON"), nullptr);
    if (!ok) {
        setErr(err, serverError(Msg::FileUpgradeFailed, 1, m_dbName, kFileFormat, e.message, m_dbPath));
        return false;
    }
    return true;
}

bool Engine::configure(SqlError *err)
{
    // Another connection's lock is waited for as SET LOCK_TIMEOUT says (waitForLock).
    sqlite3_busy_handler(m_db.get(), [](void *p, int count) { return static_cast<Engine *>(p)->waitForLock(count == 0) ? 1 : 0; }, this);
    sqlite3_commit_hook(m_db.get(), [](void *p) {
        ++static_cast<Engine *>(p)->m_commits;
        return 0;
    }, this);
    sqlite3_create_function_v2(m_db.get(), "qvn_lock_timeout", 0, SQLITE_UTF8, this, [](sqlite3_context *c, int, sqlite3_value **) {
        sqlite3_result_int(c, static_cast<Engine *>(sqlite3_user_data(c))->m_lockTimeout);
    }, nullptr, nullptr, nullptr);
    sqlite3_db_config(m_db.get(), SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(m_db.get(), SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_extended_result_codes(m_db.get(), 1);
    m_fctx.db = m_db.get();
    m_fctx.profile = m_profile;
    m_fctx.databaseName = m_dbName;
    m_fctx.instanceName = m_instance;
    m_fctx.masterSchema = m_isMaster ? QStringLiteral("main") : QStringLiteral("master");
    m_fctx.identities.clear();
    registerFunctions(m_db.get(), &m_fctx);
    sqlite3_progress_handler(m_db.get(), 2000, progressHandler, this);
    // SQLite's default page cache serves reading; a write transaction gets a larger one
    // (writeCache).
    return execSql(QStringLiteral("PRAGMA synchronous = NORMAL; PRAGMA temp_store = MEMORY; PRAGMA foreign_keys = ON;"), err);
}

void Engine::writeCache(bool large)
{
    m_catalogCacheOn = false;
    // A large load keeps its pages in memory up to the cache's size, then spills them to the
    // file page by page, so that its memory does not grow with its rows. The cache is SQLite's
    // default size: rows added in key order change few pages besides the last, and every page
    // of a larger cache is memory touched for the first time, which costs more than the writes
    // it would save.
    execSql(large ? QStringLiteral("PRAGMA main.cache_size = -2000; PRAGMA cache_spill = 500")
                  : QStringLiteral("PRAGMA main.cache_size = -2000; PRAGMA cache_spill = ON"),
            nullptr);
}

void Engine::catalogCache(bool reads)
{
    if (m_transactionDepth > 0)
        return;
    if (reads != m_catalogMapped) {
        // The file's pages are read where the system keeps them, mapped into memory: no copy
        // into the page cache and no fresh memory for it. SQLite maps and unmaps the file
        // itself, and never while a statement still holds a page of it.
        m_catalogMapped = reads;
        if (!reads) {
            execSql(QStringLiteral("PRAGMA main.mmap_size = 0"), nullptr);
        } else {
            constexpr qint64 kMaxMapBytes = qint64(256) * 1024 * 1024;
            QVariant pages, pageSize;
            if (queryValue(QStringLiteral("PRAGMA main.page_count"), {}, &pages, nullptr)
                && queryValue(QStringLiteral("PRAGMA main.page_size"), {}, &pageSize, nullptr))
                execSql(QStringLiteral("PRAGMA main.mmap_size = %1")
                            .arg(qMin(kMaxMapBytes, pages.toLongLong() * pageSize.toLongLong() + 1024 * 1024)),
                        nullptr);
        }
    }
    if (reads == m_catalogCacheOn)
        return;
    m_catalogCacheOn = reads;
    if (!reads) {
        execSql(QStringLiteral("PRAGMA main.cache_size = -2000"), nullptr);
        return;
    }
    // The whole file up to 16 MB: a catalog of tens of thousands of objects fits. Where the
    // file is mapped only pages kept in the write-ahead log take room in it.
    constexpr qint64 kMaxKiB = 16 * 1024;
    QVariant pages, pageSize;
    if (!queryValue(QStringLiteral("PRAGMA main.page_count"), {}, &pages, nullptr)
        || !queryValue(QStringLiteral("PRAGMA main.page_size"), {}, &pageSize, nullptr))
        return;
    const qint64 kib = qMin(kMaxKiB, pages.toLongLong() * pageSize.toLongLong() / 1024 + 256);
    if (kib > 2000)
        execSql(QStringLiteral("PRAGMA main.cache_size = -%1").arg(kib), nullptr);
}

void Engine::storedReadCache(bool reading)
{
    if (reading == m_storedReadCacheOn || (reading && (m_transactionDepth > 0 || m_catalogCacheOn)))
        return;
    m_storedReadCacheOn = reading;
    // A table's pages come in order: a cache of some hundred pages holds the b-tree's upper
    // pages and the few leaves read at a time. The default (as writeCache and catalogCache
    // leave it) comes back when the read ends.
    sqlite3_exec(m_db.get(), reading ? "PRAGMA main.cache_size = -512" : "PRAGMA main.cache_size = -2000", nullptr, nullptr,
                 nullptr);
}

bool Engine::useDatabase(const QString &name, int line, SqlError *err)
{
    if (m_transactionDepth > 0) {
        setErr(err, serverError(Msg::UseInTransaction, line));
        return false;
    }
    const VersionProfile keep = m_profile;
    const QString oldName = m_dbName;
    SqlError e;
    if (!open(m_instance, name, &e)) {
        if (e.number == 4060)
            e = serverError(Msg::DatabaseMissing, line, name);
        setErr(err, e);
        // Back to where we were; the old database is still there.
        SqlError ignored;
        open(m_instance, oldName, &ignored);
        m_profile = keep;
        return false;
    }
    return true;
}

bool Engine::ensureAttached(const QString &database, int line, QString *alias, SqlError *err)
{
    if (database.compare(m_dbName, Qt::CaseInsensitive) == 0) {
        *alias = QStringLiteral("main");
        return true;
    }
    if (database.compare(QLatin1String("master"), Qt::CaseInsensitive) == 0) {
        *alias = masterAlias();
        return true;
    }
    const QString key = database.toLower();
    if (m_attached.contains(key)) {
        *alias = m_attached.value(key);
        m_statementAliases.insert(*alias);
        return true;
    }
    QVector<QVariantList> rows;
    queryRows(QStringLiteral("SELECT filename, name FROM %1.qvn_databases WHERE name = ?1").arg(masterAlias()), {database}, &rows);
    if (rows.isEmpty()) {
        setErr(err, serverError(Msg::DatabaseMissing, line, database));
        return false;
    }
    if (databaseState(database) == kDatabaseOffline) {
        setErr(err, serverError(Msg::DatabaseOffline, line, rows.first().value(1).toString()));
        return false;
    }
    // SQLite holds a few databases at once (master is one): the one attached first that
    // this statement does not read makes room. SQL Server has no such limit.
    const int room = sqlite3_limit(m_db.get(), SQLITE_LIMIT_ATTACHED, -1) - (m_isMaster ? 0 : 1);
    for (int k = 0; k < m_attachOrder.size() && m_attached.size() >= room; ++k) {
        const QString old = m_attached.value(m_attachOrder.at(k));
        if (m_statementAliases.contains(old) || !execSql(QStringLiteral("DETACH DATABASE %1").arg(old), nullptr))
            continue;
        m_attached.remove(m_attachOrder.takeAt(k--));
        clearCache();
    }
    // Numbered from a counter that only grows: after a detach, the count of attached
    // databases can name one that is still attached.
    const QString a = QStringLiteral("db_%1").arg(++m_attachCount);
    const Statement s = prepare(QStringLiteral("ATTACH DATABASE ?1 AS %1").arg(a), line, nullptr);
    const QByteArray p = rows.first().value(0).toString().toUtf8();
    sqlite3_bind_text(s.get(), 1, p.constData(), int(p.size()), SQLITE_TRANSIENT);
    if (!s || sqlite3_step(s.get()) != SQLITE_DONE) {
        setErr(err, serverError(Msg::CannotOpenDatabase, line, database));
        return false;
    }
    noteFileOpened(a);
    m_attached.insert(key, a);
    m_attachOrder.append(key);
    m_statementAliases.insert(a);
    *alias = a;
    return true;
}

void Engine::detachDatabase(const QString &database)
{
    m_attachOrder.removeAll(database.toLower());
    const QString alias = m_attached.take(database.toLower());
    if (!alias.isEmpty())
        execSql(QStringLiteral("DETACH DATABASE %1").arg(alias), nullptr);
}

// --- SQL helpers --------------------------------------------------------------------------

bool Engine::execSql(const QString &sql, SqlError *err, int line)
{
    char *msg = nullptr;
    const int rc = sqlite3_exec(m_db.get(), sql.toUtf8().constData(), nullptr, nullptr, &msg);
    sqlite3_free(msg);
    if (rc == SQLITE_OK)
        return true;
    setErr(err, mapSqliteError(line));
    return false;
}

static void bindText(sqlite3_stmt *s, int i, const QString &text)
{
    // A short text of ASCII characters (most of what scripts and forms hold) is its own
    // UTF-8: written out here, not into a byte array of its own (SQLite copies it either way).
    constexpr qsizetype kShort = 256;
    const qsizetype n = text.size();
    if (n <= kShort) {
        char bytes[kShort];
        const char16_t *chars = reinterpret_cast<const char16_t *>(text.constData());
        qsizetype k = 0;
        for (; k < n && chars[k] < 0x80; ++k)
            bytes[k] = char(chars[k]);
        if (k == n) {
            sqlite3_bind_text(s, i, bytes, int(n), SQLITE_TRANSIENT);
            return;
        }
    }
    const QByteArray b = text.toUtf8();
    sqlite3_bind_text(s, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
}

static void bindValue(sqlite3_stmt *s, int i, const QVariant &v)
{
    if (!v.isValid() || v.isNull()) {
        sqlite3_bind_null(s, i);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
    case QMetaType::Long:
        sqlite3_bind_int64(s, i, v.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(s, i, v.toDouble());
        break;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        sqlite3_bind_blob(s, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        bindText(s, i, storedDateTimeText(dt.date(), dt.time()));
        break;
    }
    case QMetaType::QDate:
        bindText(s, i, storedDateText(v.toDate()));
        break;
    case QMetaType::QTime:
        bindText(s, i, storedTimeText(v.toTime()));
        break;
    default:
        if (const tsql::DateTimeValue precise = tsql::DateTimeValue::fromVariant(v); precise.isValid())
            bindText(s, i, storedPreciseText(precise));
        else
            bindText(s, i, v.toString());
    }
}

/// A caller's value for a column, as qvn_cast(?, type, 1) would store it: first as SQLite
/// holds the value once bound, then converted with the same answers and errors.
static QVariant storedParam(const QVariant &v, const TypeInfo &type, const TypeInfo &boundType, DateOrder order, int *errNumber,
                            QString *errText)
{
    *errNumber = 0;
    if (!v.isValid() || v.isNull())
        return QVariant();
    QVariant bound;
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
    case QMetaType::Long: {
        const qint64 n = v.toLongLong();
        // Plain integers into an integer column need no work (the common case of a load).
        if (type.name == QLatin1String("int") && n >= INT_MIN && n <= INT_MAX)
            return qlonglong(n);
        bound = qlonglong(n);
        break;
    }
    case QMetaType::Double:
    case QMetaType::Float:
        bound = v.toDouble();
        break;
    case QMetaType::QByteArray:
        bound = v;
        break;
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        bound = storedDateTimeText(dt.date(), dt.time());
        break;
    }
    case QMetaType::QDate:
        bound = storedDateText(v.toDate());
        break;
    case QMetaType::QTime:
        bound = storedTimeText(v.toTime());
        break;
    default:
        if (const tsql::DateTimeValue precise = tsql::DateTimeValue::fromVariant(v); precise.isValid())
            bound = storedPreciseText(precise);
        else
            bound = v.toString();
    }
    // A caller's string is text as written; its dates, times and numbers bound as such are
    // this server's own texts by now.
    return convertValue(bound, type, true, 0, errNumber, errText, boundType.valid ? &boundType : nullptr,
                        {order, v.typeId() == QMetaType::QString && !boundType.isDateTime()});
}

namespace {

/// The current row of a statement, read through SQLite's own calls (which turn a value into
/// the form asked for). A column's value is looked up once for the calls that read it: each
/// sqlite3_column_* call looks it up again. Only the statement's thread reads it.
struct StatementColumns {
    explicit StatementColumns(sqlite3_stmt *stmt) : s(stmt) {}
    sqlite3_stmt *s;
    mutable int at = -1;
    mutable sqlite3_value *v = nullptr;
    sqlite3_value *value(int i) const
    {
        if (i != at) {
            v = sqlite3_column_value(s, i);
            at = i;
        }
        return v;
    }
    int type(int i) const { return sqlite3_value_type(value(i)); }
    qint64 int64(int i) const { return sqlite3_value_int64(value(i)); }
    double real(int i) const { return sqlite3_value_double(value(i)); }
    const char *text(int i) const { return reinterpret_cast<const char *>(sqlite3_value_text(value(i))); }
    const void *blob(int i) const { return sqlite3_value_blob(value(i)); }
    int bytes(int i) const { return sqlite3_value_bytes(value(i)); }
};

/// A row of StoredRows. Each value was kept in the form the kind of its column reads it in
/// (see Engine::storeRow), so that reading it here gives what SQLite's calls gave.
struct StoredColumns {
    const StoredRows::Cell *cells;
    const char *data;
    int type(int i) const { return cells[i].type; }
    // A cell holds one of its number and its place (StoredRows::Cell): each is read for the
    // types that keep it, and a value of another type reads as 0 (its text as the first
    // bytes kept), as it did when a cell held all three.
    qint64 int64(int i) const { return cells[i].type == SQLITE_INTEGER ? cells[i].integer : 0; }
    double real(int i) const
    {
        return cells[i].type == SQLITE_INTEGER ? double(cells[i].integer) : cells[i].type == SQLITE_FLOAT ? cells[i].real : 0;
    }
    const char *text(int i) const { return data + (hasBytes(i) ? cells[i].at : 0); }
    const void *blob(int i) const { return cells[i].size > 0 && hasBytes(i) ? data + cells[i].at : nullptr; }
    int bytes(int i) const { return int(cells[i].size); }
    bool hasBytes(int i) const { return cells[i].type == SQLITE_TEXT || cells[i].type == SQLITE_BLOB; }
};

static_assert(sizeof(StoredRows::Cell) == 16, "a stored value takes 16 bytes");

} // namespace

template<typename Columns>
static QVariant columnValueOf(const Columns &c, int i)
{
    switch (c.type(i)) {
    case SQLITE_INTEGER:
        return qlonglong(c.int64(i));
    case SQLITE_FLOAT:
        return c.real(i);
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(c.blob(i)), c.bytes(i));
    case SQLITE_NULL:
        return QVariant();
    default:
        return QString::fromUtf8(c.text(i), c.bytes(i));
    }
}

static QVariant columnValue(sqlite3_stmt *s, int i)
{
    return columnValueOf(StatementColumns{s}, i);
}

bool Engine::queryRows(const QString &sql, const QVariantList &binds, QVector<QVariantList> *rows, SqlError *err)
{
    rows->clear();
    // Rewriting a statement asks the same few questions of the catalog again and again
    // (which object a name is, a view's columns): their statements are prepared once.
    Statement s(m_internal.take(sql));
    if (!s)
        s = prepare(sql, 1, err);
    if (!s)
        return false;
    for (int i = 0; i < binds.size(); ++i)
        bindValue(s.get(), i + 1, binds.at(i));
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        QVariantList row;
        for (int c = 0; c < sqlite3_column_count(s.get()); ++c)
            row << columnValue(s.get(), c);
        rows->append(row);
    }
    if (rc != SQLITE_DONE)
        setErr(err, mapSqliteError(m_statementLine));
    sqlite3_reset(s.get());
    sqlite3_clear_bindings(s.get());
    constexpr int kKeptAtMost = 64;
    if (m_db && m_internal.size() < kKeptAtMost && !m_internal.contains(sql))
        m_internal.insert(sql, s.release());
    return rc == SQLITE_DONE;
}

void Engine::dropInternalStatements()
{
    for (sqlite3_stmt *s : std::as_const(m_internal))
        sqlite3_finalize(s);
    m_internal.clear();
}

bool Engine::queryValue(const QString &sql, const QVariantList &binds, QVariant *value, SqlError *err)
{
    QVector<QVariantList> rows;
    if (!queryRows(sql, binds, &rows, err))
        return false;
    *value = rows.isEmpty() ? QVariant() : rows.first().value(0);
    return true;
}

/// SQL Server's built-in functions the local server does not have: refused by name rather
/// than called unknown, which they are not.
static bool isServerFunction(const QString &name)
{
    static const QSet<QString> names = {
        "ascii", "nchar", "str", "quotename", "patindex", "translate", "concat_ws", "string_escape", "string_split",
        "rand", "square", "cot", "atn2", "asin", "acos", "atan", "sin", "cos", "tan", "pi", "exp",
        "checksum", "binary_checksum", "hashbytes", "checksum_agg", "newsequentialid", "compress", "decompress",
        "eomonth", "datefromparts", "datetimefromparts", "datetime2fromparts", "smalldatetimefromparts",
        "datetimeoffsetfromparts", "timefromparts", "datediff_big", "datetrunc", "date_bucket", "isdate",
        "switchoffset", "todatetimeoffset", "sysdatetimeoffset", "sysutcdatetime", "current_timezone",
        "choose", "iif", "try_convert", "try_parse", "parse", "greatest", "least", "generate_series",
        "stdev", "stdevp", "var", "varp", "grouping", "grouping_id", "approx_count_distinct",
        "percentile_cont", "percentile_disc", "col_name", "col_length", "type_name", "type_id",
        "object_definition", "object_id_from_node_id", "isjson", "json_value", "json_query", "json_modify",
        "json_object", "json_array", "openjson", "openquery", "openrowset", "opendatasource", "openxml",
        "session_context", "app_name", "host_id", "suser_name", "suser_id", "user_id", "database_principal_id",
        "is_member", "is_srvrolemember", "has_perms_by_name", "permissions", "fulltextcatalogproperty",
        "columnproperty", "databasepropertyex", "typeproperty", "filegroup_name", "file_name", "file_id",
        "fn_listextendedproperty", "original_login", "context_info", "connectionproperty", "error_line",
        "formatmessage", "xact_state", "current_request_id", "current_transaction_id", "min_active_rowversion",
        "unicode_escape", "collationproperty", "tertiary_weights", "sql_variant_property"};
    return names.contains(name.toLower());
}

SqlError Engine::mapSqliteError(int line) const
{
    const int code = sqlite3_extended_errcode(m_db.get());
    QString msg = QString::fromUtf8(sqlite3_errmsg(m_db.get()));
    // Errors raised by our own functions carry SQL Server's number: "#245#text".
    if (msg.startsWith(u'#')) {
        const int second = int(msg.indexOf(u'#', 1));
        if (second > 1)
            return makeError(msg.mid(1, second - 1).toInt(), msg.mid(second + 1), line);
    }
    if ((code & 0xff) == SQLITE_INTERRUPT) {
        SqlError e = serverError(Msg::QueryTimeout, line);
        e.sqlState = QStringLiteral("HYT00");
        return e;
    }
    // Another connection's lock ("database is locked"); SQLite's other complaints of code
    // SQLITE_BUSY are of this connection's own statements still running.
    if ((code & 0xff) == SQLITE_BUSY && msg == QLatin1String(sqlite3_errstr(SQLITE_BUSY))) {
        m_sawBusy = true;
        return lockError(line);
    }
    if ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED)
        return serverError(Msg::LockTimeout, line);
    if (msg.startsWith(QLatin1String("no such column: "))) {
        QString col = msg.mid(16);
        if (col.contains(u'.'))
            return serverError(Msg::MultipartNotBound, line, col);
        return serverError(Msg::InvalidColumn, line, col);
    }
    if (msg.startsWith(QLatin1String("ambiguous column name: ")))
        return serverError(Msg::AmbiguousColumn, line, msg.mid(23));
    if (msg.startsWith(QLatin1String("no such function: "))) {
        const QString name = msg.mid(18);
        if (isServerFunction(name))
            return serverError(Msg::NotSupported, line, name, QStringLiteral("the function %1").arg(name.toUpper()));
        return serverError(Msg::NotBuiltinFunction, line, name);
    }
    if (msg.startsWith(QLatin1String("wrong number of arguments to function "))) {
        QString f = msg.mid(38);
        f.remove(QLatin1String("()"));
        return serverError(Msg::FunctionArgCount, line, f);
    }
    if (msg.startsWith(QLatin1String("no such table: ")))
        return serverError(Msg::InvalidObject, line, msg.mid(15));
    if (msg.startsWith(QLatin1String("near \""))) {
        const int q = int(msg.indexOf(u'"', 6));
        return serverError(Msg::SyntaxNear, line, msg.mid(6, q - 6));
    }
    if (msg.contains(QLatin1String("syntax error")) || msg.startsWith(QLatin1String("incomplete input")))
        return serverError(Msg::SyntaxAtEndOfStatement, line);
    if (msg.contains(QLatin1String("values for")) && msg.contains(QLatin1String("columns")))
        return serverError(Msg::ValuesMismatch, line);
    if (msg.startsWith(QLatin1String("FOREIGN KEY constraint failed")))
        return serverError(Msg::ForeignKeyFailed, line);
    if (msg.startsWith(QLatin1String("integer overflow")))
        return serverError(Msg::Overflow, line, QStringLiteral("bigint"));
    // SQLite's own limits, as SQL Server words the nearest of its own.
    if (msg.startsWith(QLatin1String("parser stack overflow")) || msg.startsWith(QLatin1String("Expression tree is too large")))
        return serverError(Msg::NestedTooDeeply, line);
    if (msg.startsWith(QLatin1String("too many terms in compound SELECT")) || msg.startsWith(QLatin1String("too many FROM clause terms"))
        || msg.startsWith(QLatin1String("too many columns")))
        return serverError(Msg::QueryTooComplex, line);
    if (msg.startsWith(QLatin1String("unrecognized token: \""))) {
        const int q = int(msg.lastIndexOf(u'"'));
        return serverError(Msg::SyntaxNear, line, msg.mid(21, q - 21));
    }
    if (msg.startsWith(QLatin1String("too many SQL variables")))
        return serverError(Msg::TooManyParameters, line);
    // What a statement can reach of SQLite's other complaints, as SQL Server words it.
    if (msg.startsWith(QLatin1String("sub-select returns ")) || msg.startsWith(QLatin1String("table qvn_sq has ")))
        return serverError(Msg::SubqueryOneColumn, line);
    if (msg.startsWith(QLatin1String("row value misused")))
        return serverError(Msg::SyntaxNear, line, QStringLiteral(","));
    if (msg.startsWith(QLatin1String("misuse of aggregate")))
        return serverError(Msg::AggregateInWhere, line);
    if (msg.startsWith(QLatin1String("aggregate functions are not allowed in the GROUP BY clause")))
        return serverError(Msg::AggregateInGroupBy, line);
    if (msg.contains(QLatin1String("ORDER BY term does not match any column in the result set")))
        return serverError(Msg::OrderByNotInUnion, line);
    if (msg.contains(QLatin1String("do not have the same number of result columns")))
        return serverError(Msg::UnionColumnCount, line);
    if (msg.startsWith(QLatin1String("misuse of window function")))
        return serverError(Msg::WindowedFunctionPlace, line);
    switch (code & 0xff) {
    case SQLITE_MISMATCH:  // a TOP that is not a whole number
        return serverError(Msg::TopNotInteger, line);
    case SQLITE_READONLY:
        return serverError(Msg::ReadOnlyDatabase, line, m_dbName);
    case SQLITE_FULL:
        return serverError(Msg::DiskFull, line, m_dbName);
    case SQLITE_NOMEM:
        return serverError(Msg::OutOfMemory, line);
    default:
        break;
    }
    return makeError(50000, msg, line);
}

qint64 Engine::failedForeignKey(sqlite3_stmt *s)
{
    sqlite3_reset(s);
    if (!execSql(QStringLiteral("SAVEPOINT qvn_fk_probe; PRAGMA defer_foreign_keys = ON;"), nullptr))
        return 0;
    qint64 constid = 0;
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    QVector<QVariantList> broken;
    if (rc == SQLITE_DONE || rc == SQLITE_ROW)
        queryRows(QStringLiteral("SELECT \"table\", parent, fkid FROM pragma_foreign_key_check LIMIT 1"), {}, &broken);
    if (!broken.isEmpty())
        constid = foreignKeyOf(broken.first());
    execSql(QStringLiteral("PRAGMA defer_foreign_keys = OFF; ROLLBACK TO qvn_fk_probe; RELEASE qvn_fk_probe;"), nullptr);
    return constid;
}

qint64 Engine::foreignKeyOf(const QVariantList &broken)
{
    static const QRegularExpression physical(QStringLiteral("^t_(\\d+)$"));
    const QRegularExpressionMatch child = physical.match(broken.value(0).toString());
    const QRegularExpressionMatch parent = physical.match(broken.value(1).toString());
    // SQLite numbers a table's keys by itself; its first column tells ours apart.
    QVector<QVariantList> cols;
    queryRows(QStringLiteral("SELECT \"from\" FROM pragma_foreign_key_list(?1) WHERE id = ?2 ORDER BY seq LIMIT 1"),
              {broken.value(0), broken.value(2)}, &cols);
    if (!child.hasMatch() || !parent.hasMatch() || cols.isEmpty())
        return 0;
    QVariant id;
    queryValue(QStringLiteral("SELECT f.constid FROM main.qvn_fk f JOIN main.qvn_fkcol k ON k.constid = f.constid AND k.keyno = 1 "
                              "JOIN main.qvn_col c ON c.obj_id = f.fkeyid AND c.colid = k.fcolid "
                              "WHERE f.fkeyid = ?1 AND f.rkeyid = ?2 AND c.name = ?3 COLLATE BINARY ORDER BY f.constid LIMIT 1"),
               {child.captured(1).toLongLong(), parent.captured(1).toLongLong(), cols.first().value(0)}, &id);
    return id.toLongLong();
}

SqlError Engine::constraintError(int line, const QString &verb, qint64 target, qint64 failedKey)
{
    const QString msg = QString::fromUtf8(sqlite3_errmsg(m_db.get()));
    // "NOT NULL constraint failed: t_12.Name" / "UNIQUE constraint failed: t_12.a, t_12.b"
    static const QRegularExpression ref(QStringLiteral("t_(\\d+)\\.([^,]+)"));
    QRegularExpressionMatchIterator it = ref.globalMatch(msg);
    qint64 objId = 0;
    QStringList cols;
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        objId = m.captured(1).toLongLong();
        cols << m.captured(2).trimmed();
    }
    // An index keyed on expressions is named instead: "UNIQUE constraint failed: index 'i_12_3'".
    static const QRegularExpression named(QStringLiteral("index 'i_(\\d+)_(\\d+)'"));
    const QRegularExpressionMatch byIndex = named.match(msg);
    int indexId = 0;
    if (byIndex.hasMatch()) {
        objId = byIndex.captured(1).toLongLong();
        indexId = byIndex.captured(2).toInt();
    }
    QVector<QVariantList> obj;
    queryRows(QStringLiteral("SELECT s.name, o.name FROM main.qvn_obj o JOIN main.qvn_schema s ON s.schema_id = o.schema_id WHERE o.id = ?1"), {objId}, &obj);
    const QString schema = obj.isEmpty() ? QStringLiteral("dbo") : obj.first().value(0).toString();
    const QString table = obj.isEmpty() ? QString() : obj.first().value(1).toString();
    if (msg.startsWith(QLatin1String("CHECK constraint failed: "))) {
        const QString name = msg.mid(25);
        QVariant parent;
        queryValue(QStringLiteral("SELECT s.name || '.' || t.name FROM main.qvn_obj c JOIN main.qvn_obj t ON t.id = c.parent_id "
                                  "JOIN main.qvn_schema s ON s.schema_id = t.schema_id WHERE c.name = ?1 AND rtrim(c.xtype) = 'C'"),
                   {name}, &parent);
        return serverError(Msg::CheckConflict, line, verb == QLatin1String("UPDATE") ? verb : QStringLiteral("INSERT"), name, m_dbName, parent.toString());
    }
    // A key that failed was probed for (failedKey), which leaves SQLite's message another.
    if (failedKey != 0 || msg.startsWith(QLatin1String("FOREIGN KEY constraint failed"))) {
        // SQLite does not say which key: a DELETE meets a key that refers to its table, an
        // INSERT one of its table's own keys; an UPDATE either.
        QVector<QVariantList> keys;
        const QString sql = QStringLiteral(
            "SELECT o.name, s.name || '.' || t.name, (SELECT c.name FROM main.qvn_fkcol k JOIN main.qvn_col c ON c.obj_id = t.id AND c.colid = %1 "
            "WHERE k.constid = f.constid ORDER BY k.keyno LIMIT 1) FROM main.qvn_fk f JOIN main.qvn_obj o ON o.id = f.constid "
            "JOIN main.qvn_obj t ON t.id = %2 JOIN main.qvn_schema s ON s.schema_id = t.schema_id WHERE %3 = ?1 ORDER BY f.constid");
        if (failedKey > 0) {
            // The key that failed is known: the statement changed its child or its parent.
            QVariant child;
            queryValue(QStringLiteral("SELECT fkeyid FROM main.qvn_fk WHERE constid = ?1"), {failedKey}, &child);
            const bool childSide = child.toLongLong() == target && verb != QLatin1String("DELETE");
            queryRows(sql.arg(childSide ? QStringLiteral("k.rcolid") : QStringLiteral("k.fcolid"),
                              childSide ? QStringLiteral("f.rkeyid") : QStringLiteral("f.fkeyid"), QStringLiteral("f.constid")),
                      {failedKey}, &keys);
            if (!keys.isEmpty())
                return serverError(childSide ? Msg::ForeignKeyConflict : Msg::ReferenceConflict, line, verb, keys.first().value(0).toString(),
                                   m_dbName, keys.first().value(1).toString(), keys.first().value(2).toString());
        }
        if (verb != QLatin1String("DELETE"))
            queryRows(sql.arg(QStringLiteral("k.rcolid"), QStringLiteral("f.rkeyid"), QStringLiteral("f.fkeyid")), {target}, &keys);
        if (!keys.isEmpty())
            return serverError(Msg::ForeignKeyConflict, line, verb, keys.first().value(0).toString(), m_dbName, keys.first().value(1).toString(), keys.first().value(2).toString());
        queryRows(sql.arg(QStringLiteral("k.fcolid"), QStringLiteral("f.fkeyid"), QStringLiteral("f.rkeyid")), {target}, &keys);
        return serverError(Msg::ReferenceConflict, line, verb, keys.value(0).value(0).toString(), m_dbName, keys.value(0).value(1).toString(), keys.value(0).value(2).toString());
    }
    if (msg.startsWith(QLatin1String("NOT NULL")))
        return serverError(Msg::NullNotAllowed, line, cols.value(0), m_dbName, schema, table, verb == QLatin1String("UPDATE") ? verb : QStringLiteral("INSERT"));
    if (msg.startsWith(QLatin1String("UNIQUE")) || msg.startsWith(QLatin1String("PRIMARY KEY"))) {
        // The index whose keys are these columns names the constraint.
        QVector<QVariantList> idx;
        queryRows(QStringLiteral("SELECT i.indid, i.name, i.is_primary_key, i.is_unique_constraint, "
                                 "(SELECT group_concat(c.name, ',') FROM (SELECT c.name FROM main.qvn_idxkey k JOIN main.qvn_col c ON c.obj_id = k.obj_id AND c.colid = k.colid "
                                 "WHERE k.obj_id = i.obj_id AND k.indid = i.indid ORDER BY k.keyno) c) "
                                 "FROM main.qvn_idx i WHERE i.obj_id = ?1 AND i.is_unique = 1"),
                  {objId}, &idx);
        for (const QVariantList &r : idx) {
            if (indexId ? r.value(0).toInt() != indexId : r.value(4).toString().compare(cols.join(u','), Qt::CaseInsensitive) != 0)
                continue;
            if (r.value(2).toInt() || r.value(3).toInt())
                return serverError(Msg::DuplicateKey, line, r.value(2).toInt() ? QStringLiteral("PRIMARY KEY") : QStringLiteral("UNIQUE KEY"), r.value(1).toString(), schema, table);
            return serverError(Msg::DuplicateIndexKey, line, schema, table, r.value(1).toString());
        }
        return serverError(Msg::DuplicateUniqueKey, line, schema, table);
    }
    return mapSqliteError(line);
}

/// The `n`th item (from 1) of the last ORDER BY of `sql`, as written there.
static QString orderByTerm(const QString &sql, int n)
{
    const qsizetype at = sql.lastIndexOf(QLatin1String("ORDER BY"), -1, Qt::CaseInsensitive);
    if (at < 0)
        return QString::number(n);
    QStringList items{QString()};
    int depth = 0;
    for (qsizetype i = at + 8; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (c == u'(')
            ++depth;
        else if (c == u')' && --depth < 0)
            break;
        if (c == u',' && depth == 0)
            items.append(QString());
        else
            items.last() += c;
    }
    QString item = items.value(n - 1).trimmed();
    item = item.section(u' ', 0, 0);  // without ASC / DESC / LIMIT
    return item.isEmpty() ? QString::number(n) : item;
}

Statement Engine::prepare(const QString &sql, int line, SqlError *err)
{
    sqlite3_stmt *s = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v2(m_db.get(), utf8.constData(), int(utf8.size()), &s, &tail);
    Statement owned(s);
    if (rc != SQLITE_OK) {
        setErr(err, mapSqliteError(line));
        // "2nd ORDER BY term out of range": SQL Server names the position given there.
        static const QRegularExpression range(QStringLiteral("^(\\d+)\\w\\w ORDER BY term out of range"));
        const QString msg = QString::fromUtf8(sqlite3_errmsg(m_db.get()));
        const QRegularExpressionMatch m = range.match(msg);
        if (m.hasMatch())
            setErr(err, serverError(Msg::OrderByPosition, line, orderByTerm(sql, m.captured(1).toInt())));
        // An aggregate out of place where there is no WHERE is one inside another.
        if (msg.startsWith(QLatin1String("misuse of aggregate")) && !sql.contains(QLatin1String("WHERE"), Qt::CaseInsensitive))
            setErr(err, serverError(Msg::AggregateOfAggregate, line));
        return nullptr;
    }
    return owned;
}

bool Engine::bind(sqlite3_stmt *stmt, const QVector<ParamSource> &order, const QVector<QVariant> &params, SqlError *err, int line,
                  const Toks *t, int first)
{
    const int n = sqlite3_bind_parameter_count(stmt);
    for (int i = 1; i <= n; ++i) {
        if (i > order.size())
            break;
        const ParamSource &src = order.at(i - 1);
        switch (src.kind) {
        case ParamSource::BatchParam:
            if (src.index >= params.size()) {
                setErr(err, serverError(Msg::ParameterMissing, line, src.index + 1));
                return false;
            }
            if (src.storeAs.valid) {
                int number = 0;
                QString text;
                const QVariant stored = storedParam(params.at(src.index), src.storeAs, paramType(src.index), m_fctx.dateOrder, &number, &text);
                if (number) {
                    setErr(err, makeError(number, text, line));
                    return false;
                }
                bindValue(stmt, i, stored);
            } else {
                bindValue(stmt, i, params.at(src.index));
            }
            break;
        case ParamSource::Literal: {
            // The literal as SQLite would have read it, converted as qvn_cast(literal, type, 1).
            QVariant value;
            if (!t || !literalValue(*t, first + src.index, t->at(first + src.index).isOp("-") ? 2 : 1, &value)) {
                const int at = first + src.index + (t && t->at(first + src.index).isOp("-") ? 1 : 0);
                if (t && floatLiteralOverflows(t->at(at).text))
                    setErr(err, serverError(Msg::FloatOutOfRange, line, t->at(at).text));
                else
                    setErr(err, serverError(Msg::SyntaxAtEndOfStatement, line));
                return false;
            }
            int number = 0;
            QString text;
            // A decimal literal stored as text keeps its scale's digits: 2.50 is "2.50".
            TypeInfo literalType;
            if (src.storeAs.isCharacter()) {
                const Token &k = t->at(first + src.index + (t->at(first + src.index).isOp("-") ? 1 : 0));
                const NumType n = k.kind == Token::Number ? localserver::literalType(k.text) : NumType();
                if (n.cls == NumType::Dec)
                    literalType = makeType(QStringLiteral("decimal"), n.p, n.s);
            } else if (src.storeAs.isInteger() || src.storeAs.isExactNumeric() || src.storeAs.isApproxNumeric()) {
                // A text that does not convert is named as its own type, varchar or nvarchar.
                const Token &k = t->at(first + src.index);
                if (k.kind == Token::String || k.kind == Token::NString)
                    literalType = makeType(k.kind == Token::String ? QStringLiteral("varchar") : QStringLiteral("nvarchar"),
                                           qMax(1, int(k.value.size())));
            }
            const QVariant stored = convertValue(value, src.storeAs, true, 0, &number, &text, literalType.valid ? &literalType : nullptr,
                                                 {m_fctx.dateOrder, true});
            if (number) {
                setErr(err, makeError(number, text, line));
                return false;
            }
            bindValue(stmt, i, stored);
            break;
        }
        case ParamSource::Variable:
            bindValue(stmt, i, m_vars.value(src.name));
            break;
        case ParamSource::RowCount:
            sqlite3_bind_int64(stmt, i, m_rowCount);
            break;
        case ParamSource::TranCount:
            sqlite3_bind_int64(stmt, i, m_transactionDepth);
            break;
        case ParamSource::Session: {
            // ERROR_...() answer inside a CATCH block, for its error; NULL outside one.
            const SqlError *caught = m_caught.isEmpty() ? nullptr : &m_caught.last();
            switch (ParamSource::SessionValue(src.index)) {
            case ParamSource::LastError:
                sqlite3_bind_int64(stmt, i, m_lastError);
                break;
            case ParamSource::XactState:
                sqlite3_bind_int64(stmt, i, xactState());
                break;
            case ParamSource::ErrorNumber:
                caught ? sqlite3_bind_int64(stmt, i, caught->number) : sqlite3_bind_null(stmt, i);
                break;
            case ParamSource::ErrorMessage:
                caught ? bindText(stmt, i, caught->message) : void(sqlite3_bind_null(stmt, i));
                break;
            case ParamSource::ErrorSeverity:
                caught ? sqlite3_bind_int64(stmt, i, caught->severity) : sqlite3_bind_null(stmt, i);
                break;
            case ParamSource::ErrorState:
                caught ? sqlite3_bind_int64(stmt, i, caught->state > 0 ? caught->state : 1) : sqlite3_bind_null(stmt, i);
                break;
            case ParamSource::ErrorLine:
                caught ? sqlite3_bind_int64(stmt, i, caught->line) : sqlite3_bind_null(stmt, i);
                break;
            case ParamSource::ErrorProcedure:
                sqlite3_bind_null(stmt, i);  // no procedure runs here: errors come from batches
                break;
            }
            break;
        }
        }
    }
    return true;
}

QVariant Engine::variable(const QString &name) const
{
    QString n = name.toLower();
    if (n.startsWith(u'@'))
        n.remove(0, 1);
    return m_vars.value(n);
}

bool Engine::hasVariable(const QString &name) const
{
    QString n = name.toLower();
    if (n.startsWith(u'@'))
        n.remove(0, 1);
    return m_vars.contains(n);
}

void Engine::setVariable(const QString &name, const QVariant &value)
{
    QString n = name.toLower();
    if (n.startsWith(u'@'))
        n.remove(0, 1);
    m_vars.insert(n, value);
}

bool Engine::assignVariable(const QString &name, const QVariant &value, int line, SqlError *err, bool written,
                            const QString &source)
{
    QVariant v = value;
    const auto ty = m_varTypes.constFind(name.mid(1).toLower());
    if (ty != m_varTypes.constEnd()) {
        int en = 0;
        QString et;
        const TypeInfo from = !source.isEmpty() && (ty.value().isCharacter() || ty.value().isInteger()) ? parseTypeText(source) : TypeInfo();
        v = convertValue(v, ty.value(), false, 0, &en, &et, from.valid ? &from : nullptr, {m_fctx.dateOrder, written});
        // An assignment converts implicitly: where not even CAST converts (529), SQL Server
        // reports the operand type clash (206), as SET @d = 20240101 does for a date.
        if (en == errorNumber(Msg::ExplicitConversion))
            convertValue(value, ty.value(), true, 0, &en, &et, nullptr, {m_fctx.dateOrder, written});
        if (en) {
            setErr(err, makeError(en, et, line));
            return false;
        }
    }
    setVariable(name, v);
    return true;
}

// --- the types of `?` parameters ------------------------------------------------------------
// A `?` has the type it is bound with, as a parameter of sp_executesql has its declared type,
// and meets other values by SQL Server's data type precedence: a datetime parameter compared
// with a date column compares as a datetime (the column's dates are converted), an int one
// meeting a date is the operand type clash SQL Server reports. A caller names the type with
// a TypedParam, or the value's own type tells it, as the program's ODBC binding sends the same
// value to SQL Server: a QDateTime is a datetime, an integer an int (a bigint beyond an int's
// range), a double a float, a bool a bit, a QString an nvarchar. A value whose type is not
// bound (a QVariant() NULL without a type, or a caller that binds text for a date or a number)
// is an nvarchar, as an nvarchar parameter of sp_executesql: a text meeting a number or a date
// is converted to that type, and one that does not convert fails (245, 241) rather than being
// compared as text. A text's length is not part of its type here: nvarchar(4000), or
// nvarchar(max) beyond 4000 characters.

static TypeInfo paramTypeNamed(const QString &text)
{
    const QString t = text.trimmed().toLower();
    const int open = int(t.indexOf(u'('));
    if (open < 0)
        return makeType(t);
    const int close = int(t.lastIndexOf(u')'));
    if (close < open)
        return TypeInfo();
    const QStringList args = t.mid(open + 1, close - open - 1).split(u',');
    const QString name = t.left(open).trimmed();
    if (args.size() == 1 && args.at(0).trimmed() == QLatin1String("max"))
        return makeType(name, -1, -1, true);
    bool ok1 = true, ok2 = true;
    const int a1 = args.value(0).trimmed().toInt(&ok1);
    const int a2 = args.size() > 1 ? args.at(1).trimmed().toInt(&ok2) : -1;
    if (!ok1 || !ok2 || args.size() > 2)
        return TypeInfo();
    return makeType(name, a1, a2);
}

QVariant typedParam(const QString &type, const QVariant &value)
{
    return QVariant::fromValue(TypedParam{type, value});
}

TypeInfo Engine::paramTypeOf(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
        return makeType(QStringLiteral("bit"));
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return makeType(QStringLiteral("int"));
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        // As the ODBC binding sends a whole number: an int, a bigint when an int cannot hold it.
        const qlonglong n = v.toLongLong();
        return makeType(v.isNull() || (n >= INT_MIN && n <= INT_MAX) ? QStringLiteral("int") : QStringLiteral("bigint"));
    }
    case QMetaType::Double:
        return makeType(QStringLiteral("float"));
    case QMetaType::Float:
        return makeType(QStringLiteral("real"));
    case QMetaType::QByteArray:
        return v.toByteArray().size() > 8000 ? makeType(QStringLiteral("varbinary"), -1, -1, true)
                                              : makeType(QStringLiteral("varbinary"), 8000);
    case QMetaType::QDateTime:
        return makeType(QStringLiteral("datetime"));
    case QMetaType::QDate:
        return makeType(QStringLiteral("date"));
    case QMetaType::QTime:
        return makeType(QStringLiteral("time"), 7);
    default:
        break;
    }
    if (const tsql::DateTimeValue precise = tsql::DateTimeValue::fromVariant(v); precise.isValid()) {
        const char *name = precise.kind() == tsql::DateTimeValue::Kind::Time ? "time"
                         : precise.kind() == tsql::DateTimeValue::Kind::DateTime2 ? "datetime2" : "datetimeoffset";
        return makeType(QLatin1String(name), precise.scale());
    }
    // Text, and a value of no bound type: nvarchar.
    return v.typeId() == QMetaType::QString && v.toString().size() > 4000 ? makeType(QStringLiteral("nvarchar"), -1, -1, true)
                                                                          : makeType(QStringLiteral("nvarchar"), 4000);
}

bool Engine::prepareParams(const QVector<QVariant> &in, QVector<QVariant> *values, QVector<TypeInfo> *types, SqlError *err)
{
    values->clear();
    types->clear();
    values->reserve(in.size());
    types->reserve(in.size());
    for (const QVariant &v : in) {
        if (v.typeId() == QMetaType::QDateTime && !v.isNull() && v.toDateTime().isValid()) {
            // A datetime holds three-hundredths of a second: the milliseconds are rounded to
            // them (.000, .003, .007) as SQL Server rounds a datetime parameter's value.
            const QDateTime dt = v.toDateTime();
            const int ms = dt.time().msec();
            const int hundredths = (ms * 3 + 5) / 10;
            values->append(dt.addMSecs((hundredths * 10 + 1) / 3 - ms));
            types->append(paramTypeOf(v));
            continue;
        }
        if (v.metaType() != QMetaType::fromType<TypedParam>()) {
            values->append(v);
            types->append(paramTypeOf(v));
            continue;
        }
        const TypedParam &p = *static_cast<const TypedParam *>(v.constData());
        const TypeInfo type = paramTypeNamed(p.type);
        if (!type.valid || type.name == QLatin1String("sysname") || type.name == QLatin1String("timestamp")
            || type.name == QLatin1String("sql_variant") || type.scaleTooLarge()) {
            if (err)
                *err = serverError(Msg::UndefinedType, 1, p.type);
            return false;
        }
        int number = 0;
        QString text;
        // The value given is converted to the parameter's type as a value assigned to it is.
        const QVariant converted = convertValue(p.value, type, true, 0, &number, &text, nullptr, {m_fctx.dateOrder, true});
        if (number) {
            if (err)
                *err = makeError(number, text, 1);
            return false;
        }
        values->append(converted);
        types->append(type);
    }
    return true;
}

void Engine::useParamTypes(const QVector<TypeInfo> &types)
{
    m_paramTypes = types;
    m_paramKey.clear();
    for (const TypeInfo &t : types)
        m_paramKey += u'\x01' + t.sqlText();
}

void Engine::startBatch()
{
    m_vars.clear();
    m_varTypes.clear();
    m_clock.start();
}

void Engine::endBatch()
{
    m_fctx.flushIdentities();
}

// --- result rows --------------------------------------------------------------------------

enum ColumnKind { KAuto = 0, KInt, KBool, KDouble, KDateTime, KDate, KTime, KText, KBlob, KDecimal,
                  KPreciseTime, KPreciseDateTime, KDateTimeOffset, KReal };

// A decimal column's kind carries its declared scale above the kind's own bits, and so do
// the kinds of times and date-times read to 100 ns (tsql::DateTimeValue).
constexpr int kKindBits = 8;
constexpr int kKindMask = (1 << kKindBits) - 1;

/// Scale of "decimal(12,2)" / "numeric(5)"; money types have four places.
static int declaredScale(const QString &type, const QString &decl)
{
    if (type == QLatin1String("money") || type == QLatin1String("smallmoney"))
        return 4;
    const int comma = int(decl.indexOf(u','));
    if (comma < 0)
        return 0;
    const int close = int(decl.indexOf(u')', comma));
    const int scale = decl.mid(comma + 1, close < 0 ? -1 : close - comma - 1).trimmed().toInt();
    return qBound(0, scale, 38);
}

// --- values written into a row in place -----------------------------------------------------
// A fetched row is mostly read and dropped before the next one comes into the same vector:
// a value whose string nothing else shares takes the next value's characters in its own
// buffer, so that a read does not allocate and free a string per text value.

/// The value of type T that `v` holds, to be changed in place. Types kept inside the variant
/// only: a variant never shares those, so its storage is its own.
template<typename T>
static T *heldValue(QVariant &v)
{
    static_assert(QVariant::Private::CanUseInternalSpace<T>);
    return v.metaType() == QMetaType::fromType<T>() ? const_cast<T *>(static_cast<const T *>(v.constData())) : nullptr;
}

/// The string `v` holds, when it may be rewritten for `n` characters without allocating
/// (isDetached() is false when a reader kept a copy of the value).
static QString *reusableString(QVariant &v, qsizetype n)
{
    QString *s = heldValue<QString>(v);
    return s && s->isDetached() && s->capacity() >= n ? s : nullptr;
}

/// The string of `v` to write `n` characters into: its own when it may be rewritten, else
/// `fresh` with room for a few more characters, so that the next value of a column of texts
/// of nearly one length fits too.
static QString *stringFor(QVariant &v, qsizetype n, QString *fresh)
{
    if (QString *s = reusableString(v, n))
        return s;
    fresh->reserve((n + 8) & ~qsizetype(7));
    return fresh;
}

/// Sets `v` to the text of `n` bytes of ASCII or UTF-8.
static void setUtf8(QVariant &v, const char *bytes, qsizetype n)
{
    QString fresh;
    QString *s = stringFor(v, n, &fresh);
    s->resize(n);
    char16_t *out = reinterpret_cast<char16_t *>(s->data());
    unsigned char high = 0;
    for (qsizetype k = 0; k < n; ++k) {
        const unsigned char c = static_cast<unsigned char>(bytes[k]);
        high |= c;
        out[k] = c;
    }
    if (high & 0x80)
        *s = QString::fromUtf8(bytes, n);
    if (s == &fresh)
        v = std::move(fresh);
}

/// Sets `v` to the text of `n` Latin-1 bytes.
static void setLatin1(QVariant &v, const char *bytes, qsizetype n)
{
    QString fresh;
    QString *s = stringFor(v, n, &fresh);
    s->resize(n);
    char16_t *out = reinterpret_cast<char16_t *>(s->data());
    for (qsizetype k = 0; k < n; ++k)
        out[k] = static_cast<unsigned char>(bytes[k]);
    if (s == &fresh)
        v = std::move(fresh);
}

/// Sets `v` to a value of a type kept inside the variant (integer, double, bool, date-time),
/// in place when it holds one of that type already.
template<typename T>
static void setPlain(QVariant &v, const T &value)
{
    if (T *held = heldValue<T>(v))
        *held = value;
    else
        v = QVariant::fromValue(value);
}

/// Milliseconds since 1970 UTC of a stored date-time "yyyy-MM-dd hh:mm:ss[.zzz]" (a 'T' for
/// the space too), read straight from its bytes; false for any other text or a day or time
/// that does not exist, which then go the long way.
static bool storedDateTimeMSecs(const char *s, int n, qint64 *msecs)
{
    if (!((n == 19 || (n == 23 && s[19] == '.')) && s[4] == '-' && s[7] == '-' && (s[10] == ' ' || s[10] == 'T') && s[13] == ':'
          && s[16] == ':'))
        return false;
    auto number = [s](int from, int count, int *out) {
        int v = 0;
        for (int k = from; k < from + count; ++k) {
            if (s[k] < '0' || s[k] > '9')
                return false;
            v = v * 10 + (s[k] - '0');
        }
        *out = v;
        return true;
    };
    int y, mo, d, h, mi, sec, ms = 0;
    if (!number(0, 4, &y) || !number(5, 2, &mo) || !number(8, 2, &d) || !number(11, 2, &h) || !number(14, 2, &mi) || !number(17, 2, &sec)
        || (n == 23 && !number(20, 3, &ms)))
        return false;
    static const int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > monthDays[mo - 1] + (mo == 2 && leap ? 1 : 0) || h > 23 || mi > 59 || sec > 59)
        return false;
    // Days from 1970-01-01 in the proleptic Gregorian calendar, counted from March.
    const int yy = y - (mo <= 2 ? 1 : 0);
    const int era = yy / 400;
    const int yoe = yy - era * 400;
    const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 days = qint64(era) * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
    *msecs = days * 86400000 + ((h * 60 + mi) * 60 + sec) * 1000 + ms;
    return true;
}

/// Writes "-12.345" for units -12345 at scale 3 into `end` backwards; returns where it starts.
static char *unitsDigits(qint64 units, int scale, char *end)
{
    char *p = end;
    quint64 u = units < 0 ? quint64(0) - quint64(units) : quint64(units);
    for (int k = 0; k < scale; ++k) {
        *--p = char('0' + u % 10);
        u /= 10;
    }
    if (scale > 0)
        *--p = '.';
    do {
        *--p = char('0' + u % 10);
        u /= 10;
    } while (u);
    if (units < 0)
        *--p = '-';
    return p;
}

/// Whether stored text is already a decimal as Decimal::toText writes it with `scale`
/// places: an optional minus (never on zero), whole digits without leading zeros, the places.
static bool canonicalDecimal(const char *text, int size, int scale)
{
    const char *p = text;
    const char *end = text + size;
    const bool negative = p < end && *p == '-';
    if (negative)
        ++p;
    const char *whole = p;
    while (p < end && *p >= '0' && *p <= '9')
        ++p;
    if (p == whole || (*whole == '0' && p - whole > 1))
        return false;
    bool nonZero = p - whole > 1 || *whole != '0';
    if (scale > 0) {
        if (p == end || *p != '.' || end - p != scale + 1)
            return false;
        for (++p; p < end; ++p) {
            if (*p < '0' || *p > '9')
                return false;
            nonZero = nonZero || *p != '0';
        }
    }
    return p == end && (!negative || nonZero) && end - text <= 41;
}

/// The text of a stored decimal as SQL Server hands it out (text with the column's scale,
/// "10.50") where it takes no Decimal: the stored text itself when already so written, else
/// written into `buf` (StoredRows::kTextRoom bytes) from a whole number or from a double that
/// is a whole number of the scale's units. False for any other value (a blob among them).
template<typename Columns>
static bool plainDecimalText(const Columns &s, int i, int type, int scale, char *buf, const char **text, int *size)
{
    if (type == SQLITE_TEXT) {
        // Wide decimals keep their exact digits as text, mostly as they are handed out.
        *text = s.text(i);
        *size = s.bytes(i);
        return canonicalDecimal(*text, *size, scale);
    }
    char *end = buf + StoredRows::kTextRoom;
    if (type == SQLITE_INTEGER) {
        // The whole number, then the scale's zeros (at most 38 of them).
        char *p = end - scale;
        std::fill(p, end, '0');
        *text = unitsDigits(s.int64(i), 0, p - (scale > 0 ? 1 : 0));
        if (scale > 0)
            p[-1] = '.';
        *size = int(end - *text);
        return true;
    }
    if (type != SQLITE_FLOAT)
        return false;
    // A double stands for the shortest decimal that gives it back, rounded to the scale.
    const double d = s.real(i);
    // Most stored doubles are a whole number of the scale's units: write those directly.
    if (scale <= 15) {
        static const double powers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        const double scaled = d * powers[scale];
        // Up to 15 digits no two decimals share a double, so the units found are the decimal.
        if (std::fabs(scaled) < 1e15) {
            const qint64 units = std::llround(scaled);
            if (double(units) / powers[scale] == d) {
                *text = unitsDigits(units, scale, end);
                *size = int(end - *text);
                return true;
            }
        }
    }
    return false;
}

/// Sets `v` to a stored decimal as SQL Server hands it out: text with the column's scale ("10.50").
template<typename Columns>
static void setDecimal(QVariant &v, const Columns &s, int i, int type, int scale)
{
    char buf[StoredRows::kTextRoom];
    const char *text = nullptr;
    int size = 0;
    if (plainDecimalText(s, i, type, scale, buf, &text, &size)) {
        setLatin1(v, text, size);
        return;
    }
    if (type == SQLITE_TEXT) {
        Decimal d;
        if (Decimal::parse(text, size, &d, scale) && d.rescale(scale))
            v = d.toString();
        else
            v = QString::fromUtf8(text, size);
        return;
    }
    const double d = s.real(i);
    Decimal dec;
    if (Decimal::fromDouble(d, &dec, scale) && dec.rescale(scale))
        v = dec.toString();
    else
        v = QString::number(d == 0 ? 0.0 : d, 'f', scale);
}

static int kindOfDecl(const QString &decl, QString *typeName)
{
    QString t = decl.trimmed().toLower();
    int cut = -1;
    for (int k = 0; k < t.size() && cut < 0; ++k)
        if (t.at(k) == u' ' || t.at(k) == u'(')
            cut = k;
    if (cut > 0)
        t = t.left(cut);
    if (t == QLatin1String("integer"))
        t = QStringLiteral("int");
    *typeName = t;
    if (t.isEmpty())
        return KAuto;
    if (t == QLatin1String("int") || t == QLatin1String("bigint") || t == QLatin1String("smallint") || t == QLatin1String("tinyint"))
        return KInt;
    if (t == QLatin1String("bit"))
        return KBool;
    if (t == QLatin1String("decimal") || t == QLatin1String("numeric") || t == QLatin1String("money") || t == QLatin1String("smallmoney"))
        return KDecimal | (declaredScale(t, decl) << kKindBits);
    if (t == QLatin1String("float"))
        return KDouble;
    if (t == QLatin1String("real"))
        return KReal;
    if (t == QLatin1String("datetime") || t == QLatin1String("smalldatetime"))
        return KDateTime;
    if (t == QLatin1String("date"))
        return KDate;
    if (t == QLatin1String("time") || t == QLatin1String("datetime2") || t == QLatin1String("datetimeoffset")) {
        // Up to three digits a QDateTime / QTime holds them; more, or an offset, need the
        // value of 100 ns.
        const int open = int(decl.indexOf(u'('));
        bool ok = false;
        const int scale = open < 0 ? 7 : decl.mid(open + 1, decl.indexOf(u')', open) - open - 1).trimmed().toInt(&ok);
        const int digits = open < 0 || !ok ? 7 : qBound(0, scale, 7);
        using Kind = tsql::DateTimeValue::Kind;
        const Kind k = t == QLatin1String("time") ? Kind::Time : t == QLatin1String("datetime2") ? Kind::DateTime2 : Kind::DateTimeOffset;
        if (!tsql::DateTimeValue::needed(k, digits))
            return k == Kind::Time ? KTime : KDateTime;
        return (k == Kind::Time ? KPreciseTime : k == Kind::DateTime2 ? KPreciseDateTime : KDateTimeOffset) | (digits << kKindBits);
    }
    if (t == QLatin1String("varbinary") || t == QLatin1String("binary") || t == QLatin1String("image") || t == QLatin1String("timestamp"))
        return KBlob;
    if (t.contains(QLatin1String("char")) || t == QLatin1String("text") || t == QLatin1String("ntext") || t == QLatin1String("sysname")
        || t == QLatin1String("uniqueidentifier") || t == QLatin1String("xml") || t == QLatin1String("sql_variant"))
        return KText;
    typeName->clear();
    return KAuto;
}

/// Makes value `i` of a column of `kind`, as Batch::fetch hands it out, into `v`.
template<typename Columns>
static inline void columnToValue(const Columns &c, int i, int kind, QVariant &v)
{
    const int type = c.type(i);
    if (type == SQLITE_NULL) {
        if (!v.isNull())
            v = QVariant();
        return;
    }
    switch (kind & kKindMask) {
    case KInt:
        if (type == SQLITE_INTEGER)
            setPlain(v, qlonglong(c.int64(i)));
        else
            v = columnValueOf(c, i);
        break;
    case KBool:
        setPlain(v, c.int64(i) != 0);
        break;
    case KDouble:
        if (type == SQLITE_TEXT)
            v = columnValueOf(c, i);
        else
            setPlain(v, c.real(i));
        break;
    case KReal:
        // Single precision, also where a file of an earlier layout holds the double given.
        if (type == SQLITE_TEXT)
            v = columnValueOf(c, i);
        else
            setPlain(v, double(float(c.real(i))));
        break;
    case KDecimal:
        if (type == SQLITE_BLOB)
            v = columnValueOf(c, i);
        else
            setDecimal(v, c, i, type, kind >> kKindBits);
        break;
    case KDateTime:
    case KDate:
    case KTime: {
        QDate d;
        QTime tm;
        // The stored form is read from its bytes; any other text goes the long way.
        bool parsed = false;
        if (type == SQLITE_TEXT) {
            const char *text = c.text(i);
            const int size = c.bytes(i);
            qint64 msecs = 0;
            if (kind == KDateTime && storedDateTimeMSecs(text, size, &msecs)) {
                QDateTime *held = heldValue<QDateTime>(v);
                if (held && held->timeSpec() == Qt::UTC)
                    held->setMSecsSinceEpoch(msecs);
                else
                    v = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
                break;
            }
            parsed = parseStoredDate(text, size, &d, &tm);
            if (!parsed) {
                const QString t = QString::fromUtf8(text, size);
                parsed = parseDateParts(t, &d, &tm);
                if (!parsed)
                    v = t;
            }
        } else {
            v = columnValueOf(c, i);
        }
        if (parsed) {
            // Naive values: UTC keeps the wall-clock fields as stored, with no zone lookup.
            if (kind == KDate)
                setPlain(v, d);
            else if (kind == KTime)
                setPlain(v, tm);
            else
                setPlain(v, QDateTime(d, tm, Qt::UTC));
        }
        break;
    }
    case KPreciseTime:
    case KPreciseDateTime:
    case KDateTimeOffset: {
        if (type != SQLITE_TEXT) {
            v = columnValueOf(c, i);
            break;
        }
        // The stored form is read from its bytes; any other text goes the long way. A
        // datetimeoffset stored without its offset (files of earlier layouts) is at +00:00.
        const char *text = c.text(i);
        const int size = c.bytes(i);
        tsql::DateTimeParts p;
        bool parsed = tsql::parseDateTimeParts(text, size, &p);
        if (!parsed) {
            p.hasDate = true;
            parsed = parseDateTicks(QString::fromUtf8(text, size), &p.date, &p.ticks, &p.offsetMinutes, &p.hasOffset);
        }
        const int scale = kind >> kKindBits;
        const QDate day = p.hasDate ? p.date : QDate(1900, 1, 1);
        const tsql::DateTimeValue value = !parsed ? tsql::DateTimeValue()
                                          : (kind & kKindMask) == KPreciseTime ? tsql::DateTimeValue::time(p.ticks, scale)
                                          : (kind & kKindMask) == KPreciseDateTime ? tsql::DateTimeValue::dateTime2(day, p.ticks, scale)
                                          : tsql::DateTimeValue::dateTimeOffset(day, p.ticks, p.offsetMinutes, scale);
        if (!value.isValid())
            v = QString::fromUtf8(text, size);
        else if (tsql::DateTimeValue *held = heldValue<tsql::DateTimeValue>(v))
            *held = value;
        else
            v = value.toVariant();
        break;
    }
    case KText:
        if (type == SQLITE_BLOB)
            v = columnValueOf(c, i);
        else
            setUtf8(v, c.text(i), c.bytes(i));
        break;
    case KBlob:
        v = type == SQLITE_BLOB ? columnValueOf(c, i) : QVariant(QByteArray(c.text(i), c.bytes(i)));
        break;
    default:
        v = columnValueOf(c, i);
    }
}

/// Makes the values of a row of `n` columns, as Batch::fetch hands them out, into `row`.
template<typename Columns>
static void convertRow(const Columns &c, int n, const QVector<int> &kinds, QVector<QVariant> *row)
{
    row->resize(n);
    QVariant *out = row->data();
    const int *kindOf = kinds.constData();
    const int known = int(kinds.size());
    for (int i = 0; i < n; ++i)
        columnToValue(c, i, i < known ? kindOf[i] : KAuto, out[i]);
}

bool Engine::stepRow(sqlite3_stmt *stmt, SqlError *err)
{
    m_clock.start();
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE)
        return false;
    if (rc != SQLITE_ROW) {
        setErr(err, mapSqliteError(m_statementLine));
        return false;
    }
    return true;
}

bool Engine::fetchRow(sqlite3_stmt *stmt, const QVector<int> &kinds, QVector<QVariant> *row, SqlError *err)
{
    if (!stepRow(stmt, err))
        return false;
    convertRow(StatementColumns{stmt}, sqlite3_column_count(stmt), kinds, row);
    return true;
}

bool Engine::storeRow(sqlite3_stmt *stmt, const QVector<int> &kinds, StoredRows *rows, SqlError *err, int room)
{
    if (!stepRow(stmt, err))
        return false;
    const int n = sqlite3_column_count(stmt);
    if (rows->m_rows == 0) {
        rows->m_columns = n;
        rows->m_kinds = kinds;
        // What plain() makes of each column's values: see columnToValue.
        rows->m_forms.assign(size_t(n), StoredRows::Form::Other);
        for (int i = 0; i < n && i < kinds.size(); ++i) {
            StoredRows::Form &form = rows->m_forms[size_t(i)];
            switch (kinds.at(i) & kKindMask) {
            case KInt: form = StoredRows::Form::Whole; break;
            case KDouble: form = StoredRows::Form::Real; break;
            case KReal: form = StoredRows::Form::Single; break;
            case KText: form = StoredRows::Form::Text; break;
            case KDecimal: form = StoredRows::Form::Slow; break;
            case KDateTime: form = kinds.at(i) == KDateTime ? StoredRows::Form::Slow : StoredRows::Form::Other; break;
            default: break;
            }
        }
        // A block refilled keeps the room it had.
        constexpr int kMaxRoom = 1 << 14;
        const size_t cells = size_t(qBound(1, room, kMaxRoom)) * size_t(n);
        if (rows->m_cells.capacity() < cells)
            rows->m_cells.reserve(cells);
    }
    const int *kindOf = kinds.constData();
    const int known = int(kinds.size());
    for (int i = 0; i < n; ++i) {
        StoredRows::Cell cell;
        // The value is read through one handle: each sqlite3_column_* call looks the
        // column up again. No other thread uses the connection meanwhile.
        sqlite3_value *value = sqlite3_column_value(stmt, i);
        const int type = sqlite3_value_type(value);
        const int kind = (i < known ? kindOf[i] : KAuto) & kKindMask;
        cell.type = type;
        auto keepBytes = [&](const void *p, int size) {
            cell.at = rows->m_bytes.size();
            cell.size = size;
            if (size > 0)
                rows->m_bytes.append(static_cast<const char *>(p), size_t(size));
            rows->m_bytes.push_back('\0');  // ends a text as SQLite's own do
        };
        if (type == SQLITE_NULL) {
        } else if (kind == KBool) {
            // Read as a number whatever it holds.
            cell.type = SQLITE_INTEGER;
            cell.integer = sqlite3_value_int64(value);
        } else if ((kind == KText || kind == KBlob) && type != SQLITE_BLOB) {
            // Read as text whatever it holds, in SQLite's words for a number.
            cell.type = SQLITE_TEXT;
            const unsigned char *text = sqlite3_value_text(value);
            keepBytes(text, sqlite3_value_bytes(value));
        } else if (type == SQLITE_INTEGER) {
            cell.integer = sqlite3_value_int64(value);
        } else if (type == SQLITE_FLOAT) {
            cell.real = sqlite3_value_double(value);
        } else if (type == SQLITE_BLOB) {
            const void *blob = sqlite3_value_blob(value);
            keepBytes(blob, sqlite3_value_bytes(value));
        } else {
            const unsigned char *text = sqlite3_value_text(value);
            keepBytes(text, sqlite3_value_bytes(value));
        }
        rows->m_cells.push_back(cell);
    }
    ++rows->m_rows;
    return true;
}

StoredRows::StoredRows() = default;
StoredRows::~StoredRows() = default;

void StoredRows::clear()
{
    m_rows = 0;
    m_cells.clear();
    m_bytes.clear();
}

void StoredRows::values(int index, QVector<QVariant> *row) const
{
    convertRow(StoredColumns{m_cells.data() + size_t(index) * size_t(m_columns), m_bytes.data()}, m_columns, m_kinds, row);
}

void StoredRows::value(int index, int column, QVariant *value) const
{
    columnToValue(StoredColumns{m_cells.data() + size_t(index) * size_t(m_columns), m_bytes.data()}, column,
                 column < m_kinds.size() ? m_kinds.at(column) : KAuto, *value);
}

static_assert(SQLITE_INTEGER == 1 && SQLITE_FLOAT == 2 && SQLITE_TEXT == 3 && SQLITE_NULL == 5,
              "StoredRows names SQLite's types by their numbers");

/// The plain values of the kinds plain() leaves to this: decimals and date-times.
StoredRows::Plain StoredRows::slowPlain(const Cell &c, int column, char *room) const
{
    Plain p;
    const int kind = m_kinds.at(column);
    if ((kind & kKindMask) == KDecimal) {
        // Its text as values() gives it, ASCII digits alone.
        if (room && plainDecimalText(StoredColumns{&c - column, m_bytes.data()}, column, c.type, kind >> kKindBits, room, &p.text, &p.size))
            p.kind = Plain::Ascii;
    } else if (kind == KDateTime && c.type == SQLITE_TEXT && storedDateTimeMSecs(m_bytes.data() + c.at, c.size, &p.integer)) {
        p.kind = Plain::Stamp;
    }
    return p;
}

void Engine::finishRows(Statement stmt)
{
    stmt.reset();
    m_fctx.flushIdentities();
}

// --- reading a batch -------------------------------------------------------------------------

namespace {

/// The token naming what a CREATE or ALTER [OR ALTER] statement makes, or -1 for another statement.
int definedKindAt(const Toks &t, int b, int e)
{
    if (!(t.at(b).isWord("CREATE") || t.at(b).isWord("ALTER")))
        return -1;
    int k = b + 1;
    if (k + 1 < e && t.at(k).isWord("OR") && t.at(k + 1).isWord("ALTER"))
        k += 2;
    return k < e ? k : -1;
}

/// A procedure, function, trigger or view: its definition is the whole batch.
bool isModuleDefinition(const Toks &t, int b, int e)
{
    const int k = definedKindAt(t, b, e);
    if (k < 0)
        return false;
    const Token &w = t.at(k);
    return w.isWord("PROCEDURE") || w.isWord("PROC") || w.isWord("VIEW") || w.isWord("FUNCTION") || w.isWord("TRIGGER");
}

/// A view: kept by SQLite as a query, so it answers with the settings of whoever reads it.
bool isViewDefinition(const Toks &t, int b, int e)
{
    const int k = definedKindAt(t, b, e);
    return k >= 0 && t.at(k).isWord("VIEW");
}

} // namespace

bool Engine::compile(const Toks &t, QVector<Instr> *prog, SqlError *err, std::shared_ptr<const ParsedBatch> *tree)
{
    auto owned = std::make_shared<ParsedBatch>();
    ParsedBatch &parsed = *owned;
    if (!parseBatch(t, &parsed, err)) {
        prog->clear();
        return false;
    }
    // A module definition must open its batch, and be all of it.
    for (int k = 0; k < parsed.statements.size(); ++k) {
        const ParsedStatement &s = parsed.statements.at(k);
        if (!isModuleDefinition(t, s.b, s.e))
            continue;
        if (k > 0) {
            int w = s.b + 1;
            if (t.at(w).isWord("OR"))
                w += 2;
            if (err)
                *err = serverError(Msg::MustBeFirst, t.at(s.b).line, t.at(s.b).text.toUpper(), t.at(w).text.toUpper());
            prog->clear();
            return false;
        }
        if (parsed.statements.size() > 1) {
            const Token &next = t.at(parsed.statements.at(1).b);
            if (err)
                *err = next.kind == Token::Word ? serverError(Msg::SyntaxNearKeyword, next.line, next.text.toUpper())
                                                : serverError(Msg::SyntaxNear, next.line, next.text);
            prog->clear();
            return false;
        }
    }
    if (!checkStatements(t, &parsed, err)) {
        prog->clear();
        return false;
    }
    *prog = parsed.program;
    if (tree)
        *tree = std::move(owned);
    return true;
}

bool Engine::evalCondition(const Toks &t, int b, int e, const QVector<QVariant> &params, bool *value, SqlError *err)
{
    if (settingRefuses(t, b, e, t.at(b).line, err))
        return false;
    const std::optional<Rewrite> expr = rewriteExpr(t, b, e, err);
    if (!expr)
        return false;
    const int line = t.at(b).line;
    const Statement s = prepare(QStringLiteral("SELECT CASE WHEN (%1) THEN 1 ELSE 0 END").arg(expr->sql), line, err);
    if (!s || !bind(s.get(), expr->params, params, err, line))
        return false;
    m_clock.start();
    if (sqlite3_step(s.get()) != SQLITE_ROW) {
        setErr(err, mapSqliteError(line));
        return false;
    }
    *value = sqlite3_column_int(s.get(), 0) == 1;
    return true;
}

bool Engine::evalScalar(const Rewrite &expr, const QVector<QVariant> &params, int line, QVariant *value, SqlError *err,
                        bool asText)
{
    const Statement s = prepare(QStringLiteral("SELECT %1").arg(expr.sql), line, err);
    if (!s)
        return false;
    if (!bind(s.get(), expr.params, params, err, line) || sqlite3_step(s.get()) != SQLITE_ROW) {
        if (err && !err->isError())
            *err = mapSqliteError(line);
        return false;
    }
    if (!asText)
        *value = columnValue(s.get(), 0);
    else if (sqlite3_column_type(s.get(), 0) == SQLITE_NULL)
        *value = QVariant();
    else
        *value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s.get(), 0)), sqlite3_column_bytes(s.get(), 0));
    return true;
}

// --- one statement ------------------------------------------------------------------------

Engine::CachedStatement *Engine::cached(const QString &batchText, int b)
{
    QHash<int, CachedStatement> *batch = batchEntries(batchText, false);
    if (!batch)
        return nullptr;
    auto entry = batch->find(b);
    return entry == batch->end() ? nullptr : &*entry;
}

QHash<int, Engine::CachedStatement> *Engine::batchEntries(const QString &batchText, bool create)
{
    // A batch's statements ask one after the other: the text is hashed once for them all,
    // not once for each (which would make a batch's cost the square of its length).
    if (m_lastEntries && m_lastBatch.constData() == batchText.constData() && m_lastBatch.size() == batchText.size()
        && m_lastParamKey == m_paramKey)
        return m_lastEntries;
    const QString key = m_paramKey.isEmpty() ? batchText : batchText + m_paramKey;
    auto found = m_cache.find(key);
    if (found == m_cache.end()) {
        if (!create)
            return nullptr;
        if (m_cache.size() >= 32)
            m_cache.clear();
        found = m_cache.insert(key, {});
    }
    m_lastBatch = batchText;
    m_lastParamKey = m_paramKey;
    m_lastEntries = &*found;
    return m_lastEntries;
}

bool Engine::remember(const QString &batchText, int b, const Rewrite &rw, const SharedStatement &stmt)
{
    if (!rw.cacheable)
        return false;
    batchEntries(batchText, true)->insert(b, CachedStatement{rw, stmt});
    return true;
}

const QHash<QString, Engine::Handler> &Engine::handlers()
{
    // Statements by their first word; what none claims goes to execOther.
    static const QHash<QString, Handler> table = [] {
        QHash<QString, Handler> h;
        const Handler select = [](Engine &en, const Stmt &s, StatementResult *out, SqlError *err) { return en.execSelect(s, out, err); };
        const Handler dml = [](Engine &en, const Stmt &s, StatementResult *out, SqlError *err) { return en.execDml(s, out, err); };
        const Handler permission = [](Engine &en, const Stmt &s, StatementResult *, SqlError *err) { return en.execPermission(s.t, s.b, s.e, err); };
        const Handler exec = [](Engine &en, const Stmt &s, StatementResult *out, SqlError *err) { return en.execProcedureCall(s.t, s.b + 1, s.e, s.params, out, err); };
        h.insert(QStringLiteral("SELECT"), select);
        // Common table expressions serve the statement after them: a query, or an INSERT,
        // UPDATE or DELETE.
        h.insert(QStringLiteral("WITH"), [](Engine &en, const Stmt &s, StatementResult *out, SqlError *err) {
            const int main = cteListEnd(s.t, s.b, s.e);
            const Token &next = s.t.at(main);
            if (main < s.e && (next.isWord("INSERT") || next.isWord("UPDATE") || next.isWord("DELETE")))
                return en.execDml(s, out, err);
            // A statement that ends with its list is followed by its own: MERGE, which a
            // splitter that does not know WITH ... MERGE sets apart.
            if (next.isWord("MERGE")) {
                setErr(err, serverError(Msg::NotSupported, next.line, QStringLiteral("MERGE"), QStringLiteral("MERGE")));
                return Outcome::Error;
            }
            return en.execSelect(s, out, err);
        });
        for (const char *w : {"INSERT", "DELETE", "TRUNCATE"})
            h.insert(QLatin1String(w), dml);
        // Statistics and checkpoints change no answer here: taken, and nothing done.
        h.insert(QStringLiteral("UPDATE"), [](Engine &en, const Stmt &s, StatementResult *out, SqlError *err) {
            return s.b + 1 < s.e && s.t.at(s.b + 1).isWord("STATISTICS") ? en.execUpdateStatistics(s, err) : en.execDml(s, out, err);
        });
        h.insert(QStringLiteral("CHECKPOINT"), [](Engine &, const Stmt &s, StatementResult *, SqlError *err) {
            if (s.b + 1 == s.e || (s.b + 2 == s.e && s.t.at(s.b + 1).kind == Token::Number))
                return Outcome::Done;
            setErr(err, serverError(Msg::SyntaxNear, s.line, s.t.at(s.b + 1).text));
            return Outcome::Error;
        });
        for (const char *w : {"GRANT", "DENY", "REVOKE"})
            h.insert(QLatin1String(w), permission);
        h.insert(QStringLiteral("EXEC"), exec);
        h.insert(QStringLiteral("EXECUTE"), exec);
        h.insert(QStringLiteral("CREATE"), [](Engine &en, const Stmt &s, StatementResult *out, SqlError *err) { return en.execCreate(s.batchText, s.t, s.b, s.e, out, err); });
        h.insert(QStringLiteral("ALTER"), [](Engine &en, const Stmt &s, StatementResult *out, SqlError *err) { return en.execAlter(s.batchText, s.t, s.b, s.e, out, err); });
        h.insert(QStringLiteral("DROP"), [](Engine &en, const Stmt &s, StatementResult *, SqlError *err) { return en.execDrop(s.t, s.b, s.e, err); });
        h.insert(QStringLiteral("USE"), [](Engine &en, const Stmt &s, StatementResult *, SqlError *err) { return en.execUse(s, err); });
        h.insert(QStringLiteral("SET"), [](Engine &en, const Stmt &s, StatementResult *, SqlError *err) { return en.execSet(s, err); });
        h.insert(QStringLiteral("DECLARE"), [](Engine &en, const Stmt &s, StatementResult *, SqlError *err) { return en.execDeclare(s, err); });
        h.insert(QStringLiteral("PRINT"), [](Engine &en, const Stmt &s, StatementResult *out, SqlError *err) { return en.execPrint(s, out, err); });
        h.insert(QStringLiteral("RAISERROR"), [](Engine &en, const Stmt &s, StatementResult *out, SqlError *err) { return en.execPrint(s, out, err); });
        h.insert(QStringLiteral("RETURN"), [](Engine &en, const Stmt &s, StatementResult *out, SqlError *err) { return en.execReturn(s, out, err); });
        h.insert(QStringLiteral("BEGIN"), [](Engine &en, const Stmt &s, StatementResult *out, SqlError *err) { return en.execBegin(s, out, err); });
        h.insert(QStringLiteral("COMMIT"), [](Engine &en, const Stmt &s, StatementResult *, SqlError *err) { return en.execCommit(s, err); });
        h.insert(QStringLiteral("DBCC"), [](Engine &, const Stmt &s, StatementResult *, SqlError *err) {
            const QString what = s.b + 1 < s.e ? QStringLiteral("DBCC ") + s.t.at(s.b + 1).text.toUpper() : QStringLiteral("DBCC");
            setErr(err, serverError(Msg::NotSupported, s.line, QStringLiteral("DBCC"), what));
            return Outcome::Error;
        });
        h.insert(QStringLiteral("ROLLBACK"), [](Engine &en, const Stmt &s, StatementResult *, SqlError *err) { return en.execRollback(s, err); });
        h.insert(QStringLiteral("SAVE"), [](Engine &en, const Stmt &s, StatementResult *, SqlError *err) { return en.execSaveTran(s, err); });
        h.insert(QStringLiteral("THROW"), [](Engine &en, const Stmt &s, StatementResult *, SqlError *err) { return en.execThrow(s, err); });
        // Statements of what this server does not build: refused by name.
        h.insert(QStringLiteral("MERGE"), [](Engine &, const Stmt &s, StatementResult *, SqlError *err) {
            setErr(err, serverError(Msg::NotSupported, s.line, QStringLiteral("MERGE"), QStringLiteral("MERGE")));
            return Outcome::Error;
        });
        h.insert(QStringLiteral("BULK"), [](Engine &, const Stmt &s, StatementResult *, SqlError *err) {
            setErr(err, serverError(Msg::NotSupported, s.line, QStringLiteral("BULK"), QStringLiteral("BULK INSERT")));
            return Outcome::Error;
        });
        for (const char *w : {"OPEN", "FETCH", "CLOSE", "DEALLOCATE"}) {
            h.insert(QLatin1String(w), [](Engine &, const Stmt &s, StatementResult *, SqlError *err) {
                // OPEN / CLOSE of a key are no cursor statements, and not built either.
                const bool key = s.b + 1 < s.e && (s.t.at(s.b + 1).isWord("SYMMETRIC") || s.t.at(s.b + 1).isWord("MASTER"));
                setErr(err, serverError(Msg::NotSupported, s.line, s.head().text.toUpper(),
                                        key ? QStringLiteral("this statement") : QStringLiteral("cursors")));
                return Outcome::Error;
            });
        }
        return h;
    }();
    return table;
}

/// A statement that only reads, or sets variables and options: inside a transaction it takes
/// no write lock before it runs. Any other statement may write.
static bool onlyReads(const Toks &t, int b, int e)
{
    const Token &head = t.at(b);
    if (head.kind == Token::LParen || head.isWord("SELECT") || head.isWord("WITH")) {
        // SELECT ... INTO makes a table; a common table expression may lead a change.
        return tsql::walkTopLevel(t, b, e, [&](int k) { return !oneOf(t.at(k), {"INTO", "INSERT", "UPDATE", "DELETE", "MERGE"}); }) == e;
    }
    if (head.isWord("UPDATE"))
        return b + 1 < e && t.at(b + 1).isWord("STATISTICS");
    return oneOf(head, {"SET", "DECLARE", "PRINT", "RAISERROR", "RETURN", "BEGIN", "COMMIT", "ROLLBACK", "SAVE", "USE", "CHECKPOINT", "DBCC"});
}

Engine::Outcome Engine::execute(const QString &batchText, const Toks &t, int b, int e, const QVector<QVariant> &params,
                                StatementResult *out, SqlError *err)
{
    // SQLite does not wait for another connection's lock where a transaction that has read
    // goes on to write (it would wait for nothing: a read older than the other's commit can
    // never write). So a transaction that has written nothing yet takes its write lock before
    // the statement that may write reads anything (lockForWrite), and a statement that met a
    // lock where nothing it did stays, and the transaction had written nothing before it, is
    // run again once SQLite's transaction has started again: under READ COMMITTED the
    // transaction's reads saw what was committed when each ran. A transaction that has
    // written and then meets another connection's lock cannot wait for it: it is rolled back
    // as a deadlock victim (1205), as waiting could deadlock.
    struct Depth {
        int &depth;
        explicit Depth(int &d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    } depth(m_executeDepth);
    if (m_executeDepth == 1)
        m_lockWait = CoarseClock();
    const Stmt s{batchText, t, b, e, params, t.at(b).line};
    m_statementLine = s.line;
    const bool mayWrite = m_transactionDepth > 0 && !onlyReads(t, b, e);
    m_clock.start();  // the command timeout counts from here, through every wait
    for (;;) {
        const bool wroteBefore = sqlite3_txn_state(m_db.get(), nullptr) == SQLITE_TXN_WRITE;
        const quint64 commits = m_commits;
        m_sawBusy = false;
        if (mayWrite && !wroteBefore && !lockForWrite(s.line, err))
            return Outcome::Error;
        SqlError e2;
        const Outcome o = runStatement(s, out, &e2);
        if (o != Outcome::Error || !m_sawBusy) {
            setErr(err, e2);
            return o;
        }
        if (wroteBefore) {
            if (m_transactionDepth > 0 && e2.number == errorNumber(Msg::LockTimeout)) {
                rollbackTransaction();
                e2 = serverError(Msg::DeadlockVictim, s.line, QStringLiteral("51"));
            }
            setErr(err, e2);
            return o;
        }
        if (commits != m_commits) {
            setErr(err, e2);
            return o;
        }
        // Nothing of the statement stays and the transaction had written nothing before it.
        if (m_transactionDepth > 0) {
            execSql(QStringLiteral("ROLLBACK; BEGIN"), nullptr);
            restoreSavepoints();
        } else if (!sqlite3_get_autocommit(m_db.get()))
            execSql(QStringLiteral("ROLLBACK"), nullptr);
        m_fctx.identities.clear();
        clearCache();
        m_catalogVersion = -1;
        if (!waitForLock(false)) {
            setErr(err, lockError(e2.line));
            return o;
        }
        *out = StatementResult();
    }
}

bool Engine::commandTimedOut() const
{
    return m_timeoutSeconds > 0 && m_clock.isValid() && m_clock.elapsed() > qint64(m_timeoutSeconds) * 1000;
}

SqlError Engine::lockError(int line) const
{
    if (!commandTimedOut())
        return serverError(Msg::LockTimeout, line);
    SqlError e = serverError(Msg::QueryTimeout, line);
    e.sqlState = QStringLiteral("HYT00");
    return e;
}

bool Engine::waitForLock(bool firstTry)
{
    // A statement holding a write lock does not wait for another: two such waits could
    // wait for each other for ever.
    if (m_executeDepth > 0 && sqlite3_txn_state(m_db.get(), nullptr) == SQLITE_TXN_WRITE)
        return false;
    // A statement's waits count together from its first; outside statements (opening a
    // database) each wait counts alone, and without SET LOCK_TIMEOUT it ends after 10 s.
    if (!m_lockWait.isValid() || (firstTry && m_executeDepth == 0))
        m_lockWait.start();
    const qint64 waited = m_lockWait.elapsed();
    const qint64 limit = m_lockTimeout >= 0 ? m_lockTimeout : m_executeDepth == 0 ? 10000 : -1;
    if (limit >= 0 && waited >= limit)
        return false;
    qint64 pause = waited < 20 ? 1 : waited < 200 ? 5 : waited < 2000 ? 20 : 50;
    if (limit >= 0)
        pause = qMin(pause, limit - waited);
    if (m_timeoutSeconds > 0 && m_clock.isValid()) {
        const qint64 left = qint64(m_timeoutSeconds) * 1000 - m_clock.elapsed();
        if (left < 0)
            return false;
        pause = qMin(pause, left + 1);
    }
    timespec ts{time_t(pause / 1000), long(pause % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
    return true;
}

bool Engine::lockForWrite(int line, SqlError *err)
{
    if (sqlite3_txn_state(m_db.get(), nullptr) != SQLITE_TXN_NONE) {
        // Reads only so far: SQLite's transaction starts again, so that the write lock is
        // taken with the newest data. The look-ups kept prepared let go of what they read.
        for (auto &kept : m_fctx.statements)
            sqlite3_reset(kept.second.get());
        execSql(QStringLiteral("COMMIT; BEGIN"), nullptr);
        restoreSavepoints();
    }
    sqlite3_stmt *lock = m_fctx.prepare(QStringLiteral("UPDATE main.qvn_meta SET value = value WHERE 0"));
    const int rc = lock ? sqlite3_step(lock) : SQLITE_ERROR;
    if (rc == SQLITE_DONE) {
        sqlite3_reset(lock);
        return true;
    }
    setErr(err, mapSqliteError(line));
    if (lock)
        sqlite3_reset(lock);
    return false;
}

Engine::Outcome Engine::runStatement(const Stmt &s, StatementResult *out, SqlError *err)
{
    m_statementAliases.clear();
    m_fctx.beginStatement();
    // Statements are cached by their text and place in the batch until the catalog changes.
    checkCatalog();
    const Token &head = s.head();
    m_threw = false;
    // A transaction that cannot be committed takes no more writes: it can only be rolled back.
    if (m_doomed && tsql::oneOf(head, {"INSERT", "UPDATE", "DELETE", "MERGE", "CREATE", "ALTER", "DROP", "TRUNCATE", "GRANT",
                                       "DENY", "REVOKE"})
        && !(head.isWord("UPDATE") && s.b + 1 < s.e && s.t.at(s.b + 1).isWord("STATISTICS"))) {
        setErr(err, serverError(Msg::TransactionUncommittable, s.line));
        return Outcome::Error;
    }
    if (settingRefuses(s.t, s.b, s.e, s.line, err))
        return Outcome::Error;
    if (Outcome o; runsByKind(s, &o, out, err))
        return o;
    if (head.kind == Token::LParen)
        return execSelect(s, out, err);
    if (head.kind == Token::Word) {
        const Handler h = handlers().value(head.text.toUpper());
        if (h)
            return h(*this, s, out, err);
    }
    return execOther(s, out, err);
}

Engine::Outcome Engine::execSelect(const Stmt &st, StatementResult *out, SqlError *err)
{
    const Toks &t = st.t;
    const int line = st.line;
    Rewrite rw;
    if (const CachedStatement *c = cached(st.batchText, st.b)) {
        rw = c->rewrite;
    } else {
        m_resolvedCatalog = false;
        std::optional<Rewrite> made = rewriteSelect(t, st.b, st.e, err, true);
        if (!made)
            return Outcome::Error;
        rw = std::move(*made);
        rw.readsCatalog = m_resolvedCatalog;
        remember(st.batchText, st.b, rw, nullptr);
    }
    catalogCache(rw.readsCatalog);
    Statement s = prepare(rw.sql, line, err);
    if (!s || !bind(s.get(), rw.params, st.params, err, line))
        return Outcome::Error;
    const int n = sqlite3_column_count(s.get());
    // SELECT @v = expr assigns and returns no rows.
    bool assigns = n > 0;
    for (int i = 0; i < n && assigns; ++i)
        assigns = QString::fromUtf8(sqlite3_column_name(s.get(), i)).startsWith(u'@');
    if (assigns) {
        // A variable its own assignment reads (SELECT @s = @s + name FROM ...) is read once,
        // before the first row: over a second row it would not hold what SQL Server's does
        // (the value the row before assigned), so that is refused rather than answered.
        QString readsItself;
        for (int i = 0; i < n && readsItself.isEmpty(); ++i) {
            const QString var = QString::fromUtf8(sqlite3_column_name(s.get(), i));
            for (const ParamSource &p : std::as_const(rw.params))
                if (p.kind == ParamSource::Variable && var.mid(1).compare(p.name, Qt::CaseInsensitive) == 0)
                    readsItself = var;
        }
        int rc;
        qint64 count = 0;
        while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
            if (++count == 2 && !readsItself.isEmpty()) {
                setErr(err, serverError(Msg::NotSupported, line, readsItself,
                                        QStringLiteral("a SELECT that assigns a variable from its own value over more than one row")));
                return Outcome::Error;
            }
            for (int i = 0; i < n; ++i) {
                const QString var = QString::fromUtf8(sqlite3_column_name(s.get(), i));
                if (!assignVariable(var, columnValue(s.get(), i), line, err))
                    return Outcome::Error;
            }
        }
        if (rc != SQLITE_DONE) {
            setErr(err, mapSqliteError(line));
            return Outcome::Error;
        }
        m_rowCount = count;
        return Outcome::Done;
    }
    out->columns.clear();
    out->columnKinds.clear();
    for (int i = 0; i < n; ++i) {
        ResultColumn c;
        c.name = rw.anonymous.value(i) ? QString() : QString::fromUtf8(sqlite3_column_name(s.get(), i));
        QString typeName;
        const char *decl = sqlite3_column_decltype(s.get(), i);
        // A column of a table keeps its declared type; an expression takes the type its
        // form gives (CAST, CONVERT, SUM...), when it has one.
        const QString declared = decl ? QString::fromUtf8(decl) : rw.itemTypes.value(i);
        out->columnKinds.append(kindOfDecl(declared, &typeName));
        c.sqlTypeName = typeName;
        if (!typeName.isEmpty()) {
            c.declaredType = TypeInfo::fromStorageType(declared).trimmed();
            c.declaredType.replace(QLatin1String("(-1)"), QLatin1String("(max)"));
        }
        if (typeName == QLatin1String("time") || typeName == QLatin1String("datetime2")) {
            const qsizetype open = declared.indexOf(u'(');
            bool ok = false;
            const int scale = open < 0 ? 7 : declared.mid(open + 1, declared.indexOf(u')', open) - open - 1).trimmed().toInt(&ok);
            c.fractionDigits = open < 0 || !ok ? 7 : qBound(0, scale, 7);
        }
        out->columns.append(c);
    }
    out->rows = std::move(s);
    return Outcome::Rows;
}

/// An INSERT's tokens with each literal reduced to its kind: statements that differ only in
/// their literals share it. Empty when the statement has no literal.
static QString shapeOf(const Toks &t, int b, int e)
{
    // Measured first, then written in place: a script's INSERTs run to thousands of tokens.
    auto isLiteral = [](const Token &k) { return k.kind == Token::String || k.kind == Token::NString || k.kind == Token::Number; };
    qsizetype size = 0;
    bool literal = false;
    for (int i = b; i < e; ++i) {
        const Token &k = t.at(i);
        literal = literal || isLiteral(k);
        size += (isLiteral(k) ? 2 : k.text.size()) + 1;
    }
    if (!literal)
        return QString();
    QString shape(size, Qt::Uninitialized);
    QChar *out = shape.data();
    for (int i = b; i < e; ++i) {
        const Token &k = t.at(i);
        if (isLiteral(k)) {
            *out++ = u'\x01';
            *out++ = k.kind == Token::Number ? u'#' : u'\'';
        } else {
            std::copy(k.text.cbegin(), k.text.cend(), out);
            out += k.text.size();
        }
        *out++ = u'\x02';
    }
    return shape;
}

/// The word of the INSERT, UPDATE or DELETE statement [b, e): after its WITH list, when it has one.
static const Token &dmlVerb(const Toks &t, int b, int e)
{
    return t.at(b).isWord("WITH") ? t.at(cteListEnd(t, b, e)) : t.at(b);
}

Engine::Outcome Engine::execDml(const Stmt &st, StatementResult *out, SqlError *err)
{
    if (st.head().isWord("TRUNCATE"))
        return execTruncate(st, out, err);
    if (CachedStatement *c = cached(st.batchText, st.b)) {
        const Rewrite rw = c->rewrite;  // a copy: running it may clear the cache
        return runDml(st, rw, c->stmt, out, err);
    }
    const Token &head = dmlVerb(st.t, st.b, st.e);
    // A script's INSERTs of literals differ only in their literals: one rewrite and one
    // prepared statement serve them all.
    // The types of its `?` marks are part of its shape.
    QString shape = st.head().isWord("INSERT") ? shapeOf(st.t, st.b, st.e) : QString();
    if (!shape.isEmpty())
        shape += m_paramKey;
    if (!shape.isEmpty()) {
        const auto c = m_shapes.constFind(shape);
        if (c != m_shapes.constEnd()) {
            const Rewrite rw = c->rewrite;
            return runDml(st, rw, c->stmt, out, err);
        }
    }
    std::optional<Rewrite> rw = head.isWord("INSERT") ? rewriteInsert(st.t, st.b, st.e, err)
        : head.isWord("UPDATE")                       ? rewriteUpdate(st.t, st.b, st.e, err)
                                                      : rewriteDelete(st.t, st.b, st.e, err);
    if (!rw)
        return Outcome::Error;
    return runDml(st, *rw, nullptr, out, err, shape);
}

Engine::Outcome Engine::execTruncate(const Stmt &st, StatementResult *out, SqlError *err)
{
    const std::optional<Rewrite> rw = rewriteDelete(st.t, st.b, st.e, err);
    if (!rw)
        return Outcome::Error;
    QVector<QVariantList> target;
    queryRows(QStringLiteral("SELECT s.name, o.name, EXISTS (SELECT 1 FROM main.qvn_fk f WHERE f.rkeyid = o.id) FROM main.qvn_obj o "
                             "JOIN main.qvn_schema s ON s.schema_id = o.schema_id WHERE o.id = ?1"),
              {rw->dmlTarget}, &target);
    if (target.isEmpty()) {
        setErr(err, serverError(Msg::SyntaxNear, st.line, QStringLiteral("TRUNCATE")));
        return Outcome::Error;
    }
    // Whatever the key's action: SQL Server never truncates a table a foreign key refers to.
    if (target.first().value(2).toBool()) {
        setErr(err, serverError(Msg::TruncateReferenced, st.line,
                                target.first().value(0).toString() + QLatin1Char('.') + target.first().value(1).toString()));
        return Outcome::Error;
    }
    StatementResult ignored;
    if (runDml(st, *rw, nullptr, &ignored, err) != Outcome::Done)
        return Outcome::Error;
    // The identity starts again at its seed.
    m_fctx.identities.remove(rw->dmlTarget);
    m_fctx.identitiesHandedOut.remove(rw->dmlTarget);
    if (!execSql(QStringLiteral("UPDATE main.qvn_col SET last_ident = NULL WHERE obj_id = %1 AND is_identity = 1").arg(rw->dmlTarget), err, st.line))
        return Outcome::Error;
    out->changes = -1;  // it counts no rows
    m_rowCount = 0;
    return Outcome::Done;
}

Engine::Outcome Engine::runDml(const Stmt &st, const Rewrite &rw, SharedStatement kept, StatementResult *out, SqlError *err,
                               const QString &shape)
{
    const int line = st.line;
    // A statement that returns no rows is kept prepared while its rewrite is cached; this
    // run holds it too, should running it clear the cache.
    SharedStatement held = std::move(kept);
    bool reused = bool(held);
    if (!held) {
        Statement prepared = prepare(rw.sql, line, err);
        if (!prepared)
            return Outcome::Error;
        held = SharedStatement(prepared.release(), StatementFinalizer());
        if (!shape.isEmpty() && rw.literalsBound && rw.cacheable) {
            if (m_shapes.size() >= 32)
                m_shapes.clear();
            m_shapes.insert(shape, CachedStatement{rw, held});
            reused = true;
        } else {
            reused = remember(st.batchText, st.b, rw, held);
        }
    }
    sqlite3_stmt *s = held.get();
    auto release = [&]() {
        if (reused) {
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
        }
    };
    if (!bind(s, rw.params, st.params, err, line, &st.t, st.b)) {
        release();
        return Outcome::Error;
    }
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        const int code = sqlite3_extended_errcode(m_db.get());
        qint64 failedKey = 0;
        if (code == SQLITE_CONSTRAINT_FOREIGNKEY) {
            failedKey = failedForeignKey(s);
            if (!failedKey)
                failedKey = -1;
        }
        // Keys the rows took from each other as SQLite changed them one by one: SQL Server
        // checks them once the statement has changed every row.
        if ((code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_UNIQUE) && rw.update) {
            release();
            return moveKeys(st, rw, out, err);
        }
        const SqlError e2 = (code & 0xff) == SQLITE_CONSTRAINT
            ? constraintError(line, dmlVerb(st.t, st.b, st.e).text.toUpper(), rw.dmlTarget, failedKey)
            : mapSqliteError(line);
        release();
        m_fctx.identities.clear();
        m_fctx.keepHandedOutIdentities();
        setErr(err, e2);
        return Outcome::Error;
    }
    // Counted before the identity bookkeeping, whose own UPDATE would be counted instead.
    out->changes = sqlite3_changes64(m_db.get());
    release();
    m_fctx.flushIdentities();
    m_rowCount = out->changes;
    // An INSERT into a table without an identity column leaves @@IDENTITY NULL (every INSERT
    // into one with an identity column hands its values out through these functions).
    if (dmlVerb(st.t, st.b, st.e).isWord("INSERT") && !rw.sql.contains(QLatin1String("qvn_ident_")))
        m_fctx.haveIdentity = false;
    return Outcome::Done;
}

Engine::Outcome Engine::moveKeys(const Stmt &st, const Rewrite &rw, StatementResult *out, SqlError *err)
{
    const UpdateParts &u = *rw.update;
    const int line = st.line;
    const QString schema = u.table.section(u'.', 0, 0);
    const QString table = u.table.section(u'.', 1);
    // The rows are deleted and inserted again: a key with an action on its parent's rows
    // would act on them.
    QVariant acting;
    queryValue(QStringLiteral("SELECT 1 FROM %1.sqlite_schema s, pragma_foreign_key_list(s.name, ?2) f WHERE s.type = 'table' "
                              "AND f.\"table\" = ?1 COLLATE NOCASE AND (f.on_update <> 'NO ACTION' OR f.on_delete <> 'NO ACTION') LIMIT 1")
                   .arg(schema),
               {table, schema}, &acting);
    const RowIdentity id = rowIdentity(schema, table);
    if (acting.isValid() || id.columns.isEmpty()) {
        setErr(err, serverError(Msg::NotSupported, line, QStringLiteral("UPDATE"),
                                QStringLiteral("an UPDATE whose rows take each other's keys on a table that foreign keys with ON DELETE / ON UPDATE actions reference")));
        return Outcome::Error;
    }
    // Each changed row: its identity, its new values, its columns as they are.
    QVector<QVariantList> info;
    queryRows(QStringLiteral("SELECT name FROM pragma_table_info(?1, ?2) ORDER BY cid"), {table, schema}, &info);
    QStringList items, identity, picked;
    for (int k = 0; k < id.columns.size(); ++k) {
        items << u.alias + u'.' + id.columns.at(k) + QStringLiteral(" AS qvn_mi%1").arg(k + 1);
        identity << QString::number(k + 1);
        picked << QStringLiteral("qvn_mi%1").arg(k + 1);
    }
    for (int k = 0; k < u.sets.size(); ++k)
        items << u.sets.at(k).second + QStringLiteral(" AS qvn_mv%1").arg(k + 1);
    QStringList columns, values;
    for (int k = 0; k < info.size(); ++k) {
        const QString column = quoteId(info.at(k).value(0).toString());
        items << u.alias + u'.' + column + QStringLiteral(" AS qvn_mc%1").arg(k + 1);
        columns << column;
        QString value = QStringLiteral("qvn_mc%1").arg(k + 1);
        for (int j = 0; j < u.sets.size(); ++j)
            if (u.sets.at(j).first.compare(column, Qt::CaseInsensitive) == 0)
                value = QStringLiteral("qvn_mv%1").arg(j + 1);
        values << value;
    }
    if (id.rowid) {
        columns.prepend(id.columns.first());
        values.prepend(QStringLiteral("qvn_mi1"));
    }
    QString staged = u.with + QStringLiteral("SELECT ") + items.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + u.table
        + QStringLiteral(" AS ") + u.alias;
    if (!u.rest.isEmpty())
        staged += QStringLiteral(", ") + u.rest;
    if (!u.where.isEmpty())
        staged += QStringLiteral(" WHERE ") + u.where;
    if (!u.rest.isEmpty())  // a row the join meets more than once changes once
        staged += QStringLiteral(" GROUP BY ") + identity.join(QStringLiteral(", "));
    const QString keys = id.columns.size() == 1 ? id.columns.first() : u'(' + id.columns.join(QStringLiteral(", ")) + u')';
    // Foreign keys wait until every row is back; a key still broken then fails the statement.
    if (!execSql(QStringLiteral("SAVEPOINT qvn_move_keys; PRAGMA defer_foreign_keys = ON; DROP TABLE IF EXISTS temp.qvn_moved"), err, line))
        return Outcome::Error;
    auto undo = [&]() {
        execSql(QStringLiteral("ROLLBACK TO qvn_move_keys; RELEASE qvn_move_keys; PRAGMA defer_foreign_keys = OFF"), nullptr);
        m_fctx.identities.clear();
        return Outcome::Error;
    };
    Statement s = prepare(QStringLiteral("CREATE TEMP TABLE qvn_moved AS ") + staged, line, err);
    if (!s || !bind(s.get(), rw.params, st.params, err, line, &st.t, st.b))
        return undo();
    if (sqlite3_step(s.get()) != SQLITE_DONE) {
        setErr(err, mapSqliteError(line));
        return undo();
    }
    s.reset();
    if (!execSql(QStringLiteral("DELETE FROM %1 WHERE %2 IN (SELECT %3 FROM temp.qvn_moved)").arg(u.table, keys, picked.join(QStringLiteral(", "))), err, line))
        return undo();
    const Statement insert = prepare(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM temp.qvn_moved")
                                         .arg(u.table, columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", "))),
                                     line, err);
    if (!insert)
        return undo();
    if (sqlite3_step(insert.get()) != SQLITE_DONE) {
        const int code = sqlite3_extended_errcode(m_db.get());
        setErr(err, (code & 0xff) == SQLITE_CONSTRAINT ? constraintError(line, QStringLiteral("UPDATE"), rw.dmlTarget) : mapSqliteError(line));
        return undo();
    }
    const qint64 changed = sqlite3_changes64(m_db.get());
    int broken = 0, highest = 0;
    sqlite3_db_status(m_db.get(), SQLITE_DBSTATUS_DEFERRED_FKS, &broken, &highest, 0);
    if (broken > 0) {
        QVector<QVariantList> check;
        queryRows(QStringLiteral("SELECT \"table\", parent, fkid FROM pragma_foreign_key_check(NULL, ?1) LIMIT 1"), {schema}, &check);
        const qint64 key = check.isEmpty() ? 0 : foreignKeyOf(check.first());
        setErr(err, constraintError(line, QStringLiteral("UPDATE"), rw.dmlTarget, key ? key : -1));
        return undo();
    }
    if (!execSql(QStringLiteral("PRAGMA defer_foreign_keys = OFF; DROP TABLE temp.qvn_moved; RELEASE qvn_move_keys"), err, line))
        return undo();
    out->changes = changed;
    m_fctx.flushIdentities();
    m_rowCount = changed;
    return Outcome::Done;
}

Engine::Outcome Engine::execUse(const Stmt &s, SqlError *err)
{
    if (s.b + 1 >= s.e || !s.t.at(s.b + 1).isName()) {
        setErr(err, serverError(Msg::SyntaxNear, s.line, QStringLiteral("USE")));
        return Outcome::Error;
    }
    if (!useDatabase(s.t.at(s.b + 1).value, s.line, err))
        return Outcome::Error;
    m_rowCount = 0;
    return Outcome::Done;
}

Engine::Outcome Engine::execSet(const Stmt &s, SqlError *err)
{
    const Toks &t = s.t;
    const int b = s.b, e = s.e, line = s.line;
    if (b + 1 < e && t.at(b + 1).kind == Token::Variable) {
        const QString var = t.at(b + 1).text;
        if (!hasVariable(var)) {
            setErr(err, serverError(Msg::VariableNotDeclared, line, var));
            return Outcome::Error;
        }
        if (b + 2 < e && t.at(b + 2).kind == Token::Op && t.at(b + 2).text.size() == 2 && t.at(b + 2).text.endsWith(u'=')
            && !t.at(b + 2).isOp("<=") && !t.at(b + 2).isOp(">=") && !t.at(b + 2).isOp("!=")) {
            // SET @v += x is SET @v = @v + (x), and so for -=, *=, /=, %=, &=, |= and ^=: read
            // as that expression of its own.
            const bool marks = std::any_of(t.begin() + b + 3, t.begin() + e, [](const Token &k) { return k.kind == Token::Param; });
            if (b + 3 >= e || marks) {
                setErr(err, serverError(Msg::NotSupported, line, t.at(b + 2).text,
                                        QStringLiteral("compound assignment (SET @v += x) of a value with parameter marks")));
                return Outcome::Error;
            }
            const Token &opAt = t.at(b + 2);
            const auto made = [&](Token::Kind kind, const QString &text) {
                Token k;
                k.kind = kind;
                k.text = k.value = text;
                k.pos = opAt.pos;
                k.line = opAt.line;
                return k;
            };
            Toks whole;
            whole << made(Token::Word, QStringLiteral("SELECT")) << t.at(b + 1) << made(Token::Op, opAt.text.left(1))
                  << made(Token::LParen, QStringLiteral("("));
            for (int k = b + 3; k < e; ++k)
                whole << t.at(k);
            whole << made(Token::RParen, QStringLiteral(")")) << made(Token::End, QString());
            const std::optional<Rewrite> expr = rewriteExpr(whole, 1, int(whole.size()) - 1, err);
            if (!expr)
                return Outcome::Error;
            QVariant v;
            if (!evalScalar(*expr, s.params, line, &v, err) || !assignVariable(var, v, line, err, false, expr->itemTypes.value(0)))
                return Outcome::Error;
            m_rowCount = 1;  // a simple assignment counts one row
            return Outcome::Done;
        }
        if (b + 2 >= e || !t.at(b + 2).isOp("=")) {
            setErr(err, serverError(Msg::SyntaxNear, line, var));
            return Outcome::Error;
        }
        const std::optional<Rewrite> expr = rewriteExpr(t, b + 3, e, err);
        if (!expr)
            return Outcome::Error;
        QVariant v;
        if (!evalScalar(*expr, s.params, line, &v, err)
            || !assignVariable(var, v, line, err, e == b + 4 && t.at(b + 3).isString(), expr->itemTypes.value(0)))
            return Outcome::Error;
        m_rowCount = 1;  // a simple assignment counts one row
        return Outcome::Done;
    }
    m_rowCount = 0;  // SET of an option counts no rows
    if (b + 1 < e && t.at(b + 1).isWord("IDENTITY_INSERT"))
        return execSetIdentityInsert(s, err);
    // SET option [, option...] { ON | OFF }: each option named takes the value.
    QVector<int> named;
    for (int k = b + 1; k + 1 < e && t.at(k).kind == Token::Word; k += 2) {
        named << k;
        if (t.at(k + 1).kind != Token::Comma)
            break;
    }
    if (!named.isEmpty() && named.last() + 2 == e && (t.at(e - 1).isWord("ON") || t.at(e - 1).isWord("OFF")))
        return execSetOnOff(named, t.at(e - 1).isWord("ON"), s, err);
    if (b + 1 < e && t.at(b + 1).isWord("LOCK_TIMEOUT")) {
        // SET LOCK_TIMEOUT n: the milliseconds a statement waits for a lock, -1 without limit.
        int k = b + 2;
        const bool minus = k < e && t.at(k).isOp("-");
        k += minus ? 1 : 0;
        if (k >= e) {
            setErr(err, serverError(Msg::SyntaxNear, line, t.at(e - 1).text));
            return Outcome::Error;
        }
        bool ok = k + 1 == e && t.at(k).kind == Token::Number;
        const qint64 n = ok ? t.at(k).text.toLongLong(&ok) : 0;
        if (!ok || (minus && n != 1) || n > INT_MAX) {
            setErr(err, serverError(Msg::NotSupported, line, QStringLiteral("LOCK_TIMEOUT"),
                                    QStringLiteral("a lock time-out other than -1 or a whole number of milliseconds")));
            return Outcome::Error;
        }
        m_lockTimeout = minus ? -1 : int(n);
        return Outcome::Done;
    }
    if (b + 1 < e && t.at(b + 1).isWord("DATEFORMAT")) {
        // SET DATEFORMAT { format | @format_var }: the order numeric dates are read in from
        // now on, on this connection.
        if (b + 2 >= e || t.at(b + 2).kind == Token::Semicolon) {
            setErr(err, serverError(Msg::SyntaxNear, line, t.at(b + 1).text));
            return Outcome::Error;
        }
        const Token &val = t.at(b + 2);
        QString value = val.isString() || val.kind == Token::QuotedId ? val.value : val.text;
        if (val.kind == Token::Variable) {
            if (!hasVariable(val.text)) {
                setErr(err, serverError(Msg::VariableNotDeclared, line, val.text));
                return Outcome::Error;
            }
            value = variable(val.text).toString();
        }
        if (b + 3 < e && t.at(b + 3).kind != Token::Semicolon) {
            setErr(err, serverError(Msg::SyntaxNear, line, t.at(b + 3).text));
            return Outcome::Error;
        }
        DateOrder order = DateOrder::Mdy;
        if (!dateOrderNamed(value.trimmed(), &order)) {
            setErr(err, serverError(Msg::DateFormatNotSupported, line, value));
            return Outcome::Error;
        }
        m_fctx.dateOrder = order;
        return Outcome::Done;
    }
    // Options are accepted and ignored, except the ones that would change answers.
    if (b + 2 < e) {
        const Token &opt = t.at(b + 1);
        const Token &val = t.at(b + 2);
        const QString value = val.isString() || val.kind == Token::QuotedId ? val.value : val.text;
        // us_english sets its date order, mdy.
        if (opt.isWord("LANGUAGE")
            && (value.compare(QLatin1String("us_english"), Qt::CaseInsensitive) == 0
                || value.compare(QLatin1String("English"), Qt::CaseInsensitive) == 0))
            m_fctx.dateOrder = DateOrder::Mdy;
        if ((opt.isWord("LANGUAGE") && value.compare(QLatin1String("us_english"), Qt::CaseInsensitive) != 0
                && value.compare(QLatin1String("English"), Qt::CaseInsensitive) != 0)
            || (opt.isWord("ROWCOUNT") && !(val.kind == Token::Number && val.text.toLongLong() == 0))) {
            setErr(err, serverError(Msg::NotSupported, line, QStringLiteral("SET ") + opt.text.toUpper(), QStringLiteral("this statement")));
            return Outcome::Error;
        }
        // Settings whose other values would change answers the local server gives as under the
        // default: taken at the default, refused by name otherwise.
        const bool number = val.kind == Token::Number;
        const qint64 n = number ? val.text.toLongLong() : 0;
        QString refused;
        if (opt.isWord("DATEFIRST") && !(number && n == 7))
            refused = QStringLiteral("a first day of the week other than Sunday (7)");
        else if (opt.isWord("TEXTSIZE") && !(number && n == 2147483647) && !(val.isOp("-") && b + 3 < e && t.at(b + 3).text == QLatin1String("1")))
            refused = QStringLiteral("a text size other than 2147483647 or -1");
        if (!refused.isEmpty()) {
            setErr(err, serverError(Msg::NotSupported, line, QStringLiteral("SET ") + opt.text.toUpper(), refused));
            return Outcome::Error;
        }
    }
    return Outcome::Done;
}

Engine::Outcome Engine::execSetOnOff(const QVector<int> &named, bool on, const Stmt &s, SqlError *err)
{
    const Toks &t = s.t;
    // Settings whose other value would change answers the local server gives as under the
    // default are refused by name, before any option of the list is taken.
    for (const int k : named) {
        const Token &opt = t.at(k);
        QString refused;
        if (on && (opt.isWord("FMTONLY") || opt.isWord("PARSEONLY") || opt.isWord("SHOWPLAN_ALL") || opt.isWord("SHOWPLAN_TEXT")
                   || opt.isWord("SHOWPLAN_XML")))
            refused = QStringLiteral("this statement");
        else if (!on && opt.isWord("CONCAT_NULL_YIELDS_NULL"))
            refused = QStringLiteral("this statement");
        else if (on && opt.isWord("NUMERIC_ROUNDABORT"))
            refused = QStringLiteral("NUMERIC_ROUNDABORT ON");
        else if (on && (opt.isWord("IMPLICIT_TRANSACTIONS") || opt.isWord("ANSI_DEFAULTS")))
            refused = QStringLiteral("IMPLICIT_TRANSACTIONS ON");
        else if ((!on && (opt.isWord("ANSI_NULL_DFLT_ON") || opt.isWord("ANSI_DEFAULTS"))) || (on && opt.isWord("ANSI_NULL_DFLT_OFF")))
            refused = QStringLiteral("columns that are NOT NULL unless declared otherwise");
        else if (!on && opt.isWord("ANSI_WARNINGS"))
            refused = QStringLiteral("ANSI_WARNINGS OFF (NULL for a division by zero, texts cut to their column)");
        if (!refused.isEmpty()) {
            setErr(err, serverError(Msg::NotSupported, s.line, QStringLiteral("SET ") + opt.text.toUpper(), refused));
            return Outcome::Error;
        }
    }
    for (const int k : named) {
        const Token &opt = t.at(k);
        if (opt.isWord("NOCOUNT"))
            m_noCount = on;
        else if (opt.isWord("XACT_ABORT"))
            m_xactAbort = on;
        else if (opt.isWord("NOEXEC"))
            m_noExec = on;
        else if (opt.isWord("ANSI_NULLS"))
            m_ansiNullsOff = !on;
        else if (opt.isWord("QUOTED_IDENTIFIER"))
            m_quotedIdentifierOff = !on;
        else if (opt.isWord("ANSI_PADDING"))
            m_ansiPaddingOff = !on;
        // Any other option is taken and changes nothing here.
    }
    return Outcome::Done;
}

bool Engine::settingRefuses(const Toks &t, int b, int e, int line, SqlError *err) const
{
    if (!m_ansiNullsOff && !m_quotedIdentifierOff)
        return false;
    // A procedure, function or trigger is kept as text: its settings matter only where it runs.
    if (isModuleDefinition(t, b, e) && !isViewDefinition(t, b, e))
        return false;
    if (m_quotedIdentifierOff) {
        // With QUOTED_IDENTIFIER OFF a double-quoted text is a string, not a name.
        for (int k = b; k < e; ++k) {
            if (t.at(k).kind == Token::QuotedId && t.at(k).text.startsWith(u'"')) {
                setErr(err, serverError(Msg::NotSupported, line, t.at(k).text,
                                        QStringLiteral("a double-quoted text under SET QUOTED_IDENTIFIER OFF")));
                return true;
            }
        }
    }
    if (!m_ansiNullsOff)
        return false;
    // With ANSI_NULLS OFF, = and <> against a NULL (a literal, a variable that holds one, or
    // what a list or subquery gives) hold where they are unknown under the default: such a
    // comparison is refused, not answered as under the default.
    const ParsedBatch *tree = treeFor(t);
    const auto refuse = [&](const Token &near) {
        setErr(err, serverError(Msg::NotSupported, line, near.text,
                                QStringLiteral("a comparison by =, <> or IN with a NULL, a variable or a subquery under SET ANSI_NULLS OFF")));
        return true;
    };
    if (!tree) {
        for (int k = b; k < e; ++k)
            if (t.at(k).isOp("=") || t.at(k).isOp("<>") || t.at(k).isOp("!=") || t.at(k).isWord("IN"))
                return refuse(t.at(k));
        return false;
    }
    const auto nullish = [&](int node) {
        const ExprNode &n = tree->nodes.at(node);
        if (n.kind == ExprKind::Literal)
            return n.e - n.b == 1 && t.at(n.b).isWord("NULL");
        if (n.kind == ExprKind::Variable)
            return !t.at(n.b).text.startsWith(QLatin1String("@@"));
        return n.kind == ExprKind::Subquery || n.kind == ExprKind::Query;
    };
    for (const ExprNode &n : tree->nodes) {
        if (n.b < b || n.e > e)
            continue;
        const bool equality = n.kind == ExprKind::Compare && n.op >= 0
            && (t.at(n.op).isOp("=") || t.at(n.op).isOp("<>") || t.at(n.op).isOp("!="));
        if (!equality && n.kind != ExprKind::In)
            continue;
        for (int c = 0; c < n.childCount; ++c)
            if (nullish(tree->children.at(n.firstChild + c)))
                return refuse(t.at(n.op >= 0 ? n.op : n.b));
    }
    return false;
}

Engine::Outcome Engine::execSetIdentityInsert(const Stmt &s, SqlError *err)
{
    const Toks &t = s.t;
    const int e = s.e, line = s.line;
    QStringList parts;
    int k = s.b + 2;
    while (k < e && t.at(k).isName()) {
        parts << t.at(k).value;
        ++k;
        if (k < e && t.at(k).kind == Token::Dot)
            ++k;
        else
            break;
    }
    ObjectRef ref;
    if (!resolveTable(parts, line, &ref, err))
        return Outcome::Error;
    if (k >= e || !(t.at(k).isWord("ON") || t.at(k).isWord("OFF"))) {
        setErr(err, serverError(Msg::SyntaxNear, line, QStringLiteral("IDENTITY_INSERT")));
        return Outcome::Error;
    }
    if (k + 1 != e) {
        setErr(err, serverError(Msg::SyntaxNear, line, t.at(k + 1).text));
        return Outcome::Error;
    }
    const QVector<ColumnMeta> cols = tableColumns(ref.dbAlias, ref.id);
    if (std::none_of(cols.begin(), cols.end(), [](const ColumnMeta &c) { return c.identity; })) {
        setErr(err, serverError(Msg::IdentityInsertNoIdentity, line, parts.join(u'.')));
        return Outcome::Error;
    }
    // One table of a session at a time has it ON.
    const bool on = t.at(k).isWord("ON");
    if (on && !m_identityInsert.isEmpty() && !m_identityInsert.contains(ref.id)) {
        setErr(err, serverError(Msg::IdentityInsertAlreadyOn, line, m_identityInsertName, parts.join(u'.')));
        return Outcome::Error;
    }
    clearCache();  // what an INSERT may do depends on it
    if (on) {
        m_identityInsert.insert(ref.id);
        m_identityInsertName = (ref.otherDatabase ? parts.value(parts.size() - 3) : m_dbName) + u'.' + ref.schema + u'.' + ref.name;
    } else {
        m_identityInsert.remove(ref.id);
    }
    return Outcome::Done;
}

Engine::Outcome Engine::execDeclare(const Stmt &s, SqlError *err)
{
    const Toks &t = s.t;
    const int e = s.e, line = s.line;
    int k = s.b + 1;
    // DECLARE name [INSENSITIVE | SCROLL] CURSOR ...
    if (k < e && t.at(k).kind != Token::Variable && t.at(k).isName()) {
        for (int c = k + 1; c < e && c <= k + 3; ++c) {
            if (t.at(c).isWord("CURSOR")) {
                setErr(err, serverError(Msg::NotSupported, line, QStringLiteral("CURSOR"), QStringLiteral("cursors")));
                return Outcome::Error;
            }
        }
    }
    while (k < e) {
        if (t.at(k).kind != Token::Variable) {
            setErr(err, serverError(Msg::SyntaxNear, line, t.at(k).text));
            return Outcome::Error;
        }
        const QString var = t.at(k).text;
        ++k;
        if (k < e && t.at(k).isWord("AS"))
            ++k;
        if (k < e && (t.at(k).isWord("TABLE") || t.at(k).isWord("CURSOR"))) {
            setErr(err, serverError(Msg::NotSupported, line, t.at(k).text.toUpper(),
                                    t.at(k).isWord("TABLE") ? QStringLiteral("table variables") : QStringLiteral("cursors")));
            return Outcome::Error;
        }
        if (k >= e || t.at(k).kind != Token::Word) {
            setErr(err, serverError(Msg::NotSupported, line, QStringLiteral("DECLARE ") + var, QStringLiteral("this statement")));
            return Outcome::Error;
        }
        QString typeName = t.at(k).text;
        ++k;
        int a1 = -1, a2 = -1;
        bool isMax = false;
        if (k < e && t.at(k - 1).isWord("DOUBLE") && t.at(k).isWord("PRECISION")) {  // the ISO name of float(53)
            typeName = QStringLiteral("float");
            a1 = 53;
            ++k;
        }
        if (k < e && t.at(k).kind == Token::LParen) {
            ++k;
            if (k < e && t.at(k).isWord("MAX"))
                isMax = true;
            else if (k < e)
                a1 = t.at(k).text.toInt();
            ++k;
            if (k < e && t.at(k).kind == Token::Comma) {
                a2 = t.at(k + 1).text.toInt();
                k += 2;
            }
            ++k;  // ')'
        }
        const TypeInfo type = makeType(typeName, a1, a2, isMax);
        if (!type.valid) {
            setErr(err, serverError(Msg::TypeNotFound, line, typeName));
            return Outcome::Error;
        }
        if (type.scaleTooLarge()) {
            setErr(err, serverError(Msg::InvalidScale, line, line, type.scale));
            return Outcome::Error;
        }
        m_varTypes.insert(var.mid(1).toLower(), type);
        if (k < e && t.at(k).isOp("=")) {
            const int end = listItemEnd(t, k + 1, e);
            const std::optional<Rewrite> expr = rewriteExpr(t, k + 1, end, err);
            QVariant value;
            if (!expr || !evalScalar(*expr, s.params, line, &value, err)
                || !assignVariable(var, value, line, err, end == k + 2 && t.at(k + 1).isString(), expr->itemTypes.value(0)))
                return Outcome::Error;
            k = end;
        } else {
            setVariable(var, QVariant());
        }
        if (k < e && t.at(k).kind == Token::Comma)
            ++k;
        else
            break;
    }
    return Outcome::Done;
}

Engine::Outcome Engine::execPrint(const Stmt &s, StatementResult *out, SqlError *err)
{
    const Toks &t = s.t;
    const int e = s.e, line = s.line;
    auto value = [&](int from, int to, QVariant *v) {
        const std::optional<Rewrite> expr = rewriteExpr(t, from, to, err);
        return expr && evalScalar(*expr, s.params, line, v, err);
    };
    if (!s.head().isWord("RAISERROR")) {
        // The value as text, written as its own type writes it (PRINT 2.50 prints 2.50).
        const std::optional<Rewrite> expr = rewriteExpr(t, s.b + 1, e, err);
        QVariant v;
        if (!expr || !evalScalar(*expr, s.params, line, &v, err))
            return Outcome::Error;
        const TypeInfo source = parseTypeText(expr->itemTypes.value(0));
        if (source.valid && !v.isNull()) {
            int number = 0;
            QString text;
            const QVariant written = convertValue(v, makeType(QStringLiteral("nvarchar"), 4000), false, 0, &number, &text, &source,
                                                  {m_fctx.dateOrder, false});
            if (number) {
                setErr(err, makeError(number, text, line));
                return Outcome::Error;
            }
            v = written;
        }
        out->messages << v.toString();
        return Outcome::Done;
    }
    // RAISERROR (message, severity, state [, argument ...]) [WITH option ...]: the message's
    // conversion specifications take the arguments.
    int from = s.b + 1, to = e;
    if (from < e && t.at(from).kind == Token::LParen) {
        const int close = tsql::matchingParen(t, from, e);
        to = close < 0 ? e : close;
        ++from;
    }
    QVector<QVariant> items;
    for (int k = from; k < to;) {
        const int end = listItemEnd(t, k, to);
        QVariant v;
        if (!value(k, end, &v))
            return Outcome::Error;
        items << v;
        k = end + 1;
    }
    if (items.size() < 3) {
        setErr(err, serverError(Msg::SyntaxNear, line, to < e ? t.at(to).text : QStringLiteral("RAISERROR")));
        return Outcome::Error;
    }
    // A message number names a message of sys.messages, which this server does not keep.
    if (items.at(0).typeId() == QMetaType::LongLong) {
        setErr(err, serverError(Msg::NotSupported, line, QStringLiteral("RAISERROR"), QStringLiteral("RAISERROR with a message number")));
        return Outcome::Error;
    }
    QString message;
    SqlError formatError;
    if (!raiserrorMessage(items.at(0).toString(), items.mid(3), &message, &formatError)) {
        formatError.line = line;
        setErr(err, formatError);
        return Outcome::Error;
    }
    const int severity = items.at(1).isNull() ? 0 : int(qBound(qint64(0), items.at(1).toLongLong(), qint64(25)));
    if (severity > 10) {
        SqlError raised = makeError(50000, message, line, severity);
        raised.state = items.at(2).isNull() ? 0 : int(qBound(qint64(0), items.at(2).toLongLong(), qint64(255)));
        setErr(err, raised);
        return Outcome::Error;
    }
    out->messages << message;
    return Outcome::Done;
}

Engine::Outcome Engine::execReturn(const Stmt &s, StatementResult *out, SqlError *err)
{
    if (s.b + 1 < s.e) {
        const std::optional<Rewrite> expr = rewriteExpr(s.t, s.b + 1, s.e, err);
        if (!expr)
            return Outcome::Error;
        const Statement st = prepare(QStringLiteral("SELECT %1").arg(expr->sql), s.line, err);
        if (!st)
            return Outcome::Error;
        if (bind(st.get(), expr->params, s.params, err, s.line) && sqlite3_step(st.get()) == SQLITE_ROW)
            out->returnValue = sqlite3_column_int(st.get(), 0);
    }
    return Outcome::Return;
}

Engine::Outcome Engine::execBegin(const Stmt &s, StatementResult *out, SqlError *err)
{
    if (!(s.b + 1 < s.e && (s.t.at(s.b + 1).isWord("TRAN") || s.t.at(s.b + 1).isWord("TRANSACTION"))))
        return execOther(s, out, err);
    QString name;
    if (!statementTransactionName(s, s.b + 2, &name, err))
        return Outcome::Error;
    if (m_transactionDepth == 0) {
        if (!execSql(QStringLiteral("BEGIN"), err, s.line))
            return Outcome::Error;
        writeCache(true);
        // Only the outermost transaction's name counts (a ROLLBACK TRAN may name it).
        m_transactionName = name;
        m_savepoints.clear();
    }
    ++m_transactionDepth;
    m_rowCount = 0;
    return Outcome::Done;
}

bool Engine::statementTransactionName(const Stmt &s, int k, QString *name, SqlError *err)
{
    name->clear();
    if (k >= s.e)
        return true;
    const Token &tok = s.t.at(k);
    if (tok.kind == Token::Variable) {
        const std::optional<Rewrite> expr = rewriteExpr(s.t, k, k + 1, err);
        QVariant v;
        if (!expr || !evalScalar(*expr, s.params, s.line, &v, err))
            return false;
        *name = v.toString();
    } else if (tok.isName() && !tok.isWord("WITH")) {
        *name = tok.value.isEmpty() ? tok.text : tok.value;
    }
    // Only the first 32 characters of a transaction or savepoint name are used.
    *name = name->left(32);
    return true;
}

Engine::Outcome Engine::execSaveTran(const Stmt &s, SqlError *err)
{
    QString name;
    if (!statementTransactionName(s, s.b + 2, &name, err))
        return Outcome::Error;
    if (name.isEmpty()) {
        setErr(err, s.b + 2 < s.e ? serverError(Msg::SyntaxNear, s.line, s.t.at(s.b + 2).text) : serverError(Msg::SyntaxAtEndOfStatement, s.line));
        return Outcome::Error;
    }
    if (m_transactionDepth == 0) {
        setErr(err, serverError(Msg::SaveWithoutTransaction, s.line));
        return Outcome::Error;
    }
    if (!execSql(QStringLiteral("SAVEPOINT qvn_save_%1").arg(m_savepoints.size()), err, s.line))
        return Outcome::Error;
    m_savepoints.append(name);
    return Outcome::Done;
}

void Engine::restoreSavepoints()
{
    for (qsizetype k = 0; k < m_savepoints.size(); ++k)
        execSql(QStringLiteral("SAVEPOINT qvn_save_%1").arg(k), nullptr);
}

Engine::Outcome Engine::execCommit(const Stmt &s, SqlError *err)
{
    if (m_transactionDepth == 0) {
        setErr(err, serverError(Msg::CommitWithoutBegin, s.line));
        return Outcome::Error;
    }
    if (m_doomed) {
        setErr(err, serverError(Msg::TransactionUncommittable, s.line));
        return Outcome::Error;
    }
    if (--m_transactionDepth == 0) {
        m_fctx.flushIdentities();
        const bool ok = execSql(QStringLiteral("COMMIT"), err, s.line);
        writeCache(false);
        if (!ok)
            return Outcome::Error;
    }
    m_rowCount = 0;
    return Outcome::Done;
}

void Engine::rollbackTransaction()
{
    if (m_transactionDepth == 0 && !m_doomed)
        return;
    m_transactionDepth = 0;
    m_doomed = false;
    m_fctx.identities.clear();
    bumpCatalog();
    execSql(QStringLiteral("ROLLBACK"), nullptr);
    writeCache(false);
    m_fctx.identitiesKept.clear();  // what the transaction wrote went with it
    m_fctx.keepHandedOutIdentities();
}

Engine::Outcome Engine::execRollback(const Stmt &s, SqlError *err)
{
    if (m_transactionDepth == 0) {
        setErr(err, serverError(Msg::RollbackWithoutBegin, s.line));
        return Outcome::Error;
    }
    // ROLLBACK TRAN name: the outermost transaction's name rolls it all back; a savepoint's
    // (the latest of that name) what came after it, the transaction and @@TRANCOUNT staying;
    // any other name is an error, and nothing is rolled back.
    const bool named = s.b + 1 < s.e && (s.t.at(s.b + 1).isWord("TRAN") || s.t.at(s.b + 1).isWord("TRANSACTION"));
    QString name;
    if (named && !statementTransactionName(s, s.b + 2, &name, err))
        return Outcome::Error;
    if (!name.isEmpty() && name != m_transactionName) {
        const qsizetype at = m_savepoints.lastIndexOf(name);
        if (at < 0) {
            setErr(err, serverError(Msg::RollbackNameNotFound, s.line, name));
            return Outcome::Error;
        }
        if (m_doomed) {
            setErr(err, serverError(Msg::SavepointOfDoomed, s.line));
            return Outcome::Error;
        }
        bumpCatalog();
        if (!execSql(QStringLiteral("ROLLBACK TO qvn_save_%1").arg(at), err, s.line))
            return Outcome::Error;
        m_savepoints.resize(at + 1);
        // Identity values handed out after the savepoint stay used up.
        m_fctx.identities.clear();
        m_fctx.identitiesKept.clear();
        m_fctx.keepHandedOutIdentities();
        return Outcome::Done;
    }
    m_transactionDepth = 0;
    m_doomed = false;
    m_fctx.identities.clear();
    bumpCatalog();
    const bool ok = execSql(QStringLiteral("ROLLBACK"), err, s.line);
    writeCache(false);
    m_fctx.identitiesKept.clear();  // what the transaction wrote went with it
    m_fctx.keepHandedOutIdentities();
    return ok ? Outcome::Done : Outcome::Error;
}

Engine::Outcome Engine::execThrow(const Stmt &s, SqlError *err)
{
    m_threw = true;
    if (s.b + 1 == s.e) {
        // THROW alone raises again the error its CATCH block handles.
        if (m_caught.isEmpty()) {
            setErr(err, serverError(Msg::RethrowOutsideCatch, s.line));
            return Outcome::Error;
        }
        setErr(err, m_caught.last());
        return Outcome::Error;
    }
    // THROW number, message, state: three values, each a constant or a variable.
    QVector<QVariant> values;
    int from = s.b + 1;
    for (int k = 0; k < 3; ++k) {
        const int end = k < 2 ? listItemEnd(s.t, from, s.e) : s.e;
        const std::optional<Rewrite> expr = rewriteExpr(s.t, from, end, err);
        QVariant v;
        if (!expr || !evalScalar(*expr, s.params, s.line, &v, err))
            return Outcome::Error;
        values << v;
        from = end + 1;
    }
    bool ok = false;
    const qint64 number = values.at(0).toLongLong(&ok);
    if (!ok || number < 50000 || number > 2147483647) {
        setErr(err, serverError(Msg::ThrowNumberTooSmall, s.line, values.at(0).toString()));
        return Outcome::Error;
    }
    SqlError thrown = serverError(Msg::ThrownError, s.line, values.at(1).toString());
    thrown.number = int(number);
    thrown.state = values.at(2).toInt();
    setErr(err, thrown);
    return Outcome::Error;
}

Engine::Outcome Engine::execUpdateStatistics(const Stmt &s, SqlError *err)
{
    // UPDATE STATISTICS table [index | (statistics, ...)] [WITH options]: the table must be there.
    const Toks &t = s.t;
    int i = s.b + 2;
    QStringList parts;
    while (i < s.e && t.at(i).isName()) {
        parts << t.at(i++).value;
        if (i < s.e && t.at(i).kind == Token::Dot)
            ++i;
        else
            break;
    }
    if (parts.isEmpty()) {
        setErr(err, i < s.e ? serverError(Msg::SyntaxNear, s.line, t.at(i).text) : serverError(Msg::SyntaxAtEndOfStatement, s.line));
        return Outcome::Error;
    }
    ObjectRef ref;
    if (!resolveTable(parts, s.line, &ref, err))
        return Outcome::Error;
    if (ref.isCatalog) {
        setErr(err, serverError(Msg::InvalidObject, s.line, parts.join(u'.')));
        return Outcome::Error;
    }
    return Outcome::Done;
}

Engine::Outcome Engine::execOther(const Stmt &s, StatementResult *out, SqlError *err)
{
    const Token &head = s.head();
    // A bare procedure name opening the batch is a call.
    if (s.b == 0 && head.isName())
        return execProcedureCall(s.t, s.b, s.e, s.params, out, err);
    if (head.kind == Token::Word)
        setErr(err, serverError(Msg::SyntaxNearKeyword, s.line, head.text.toUpper()));
    else
        setErr(err, serverError(Msg::SyntaxNear, s.line, head.text));
    return Outcome::Error;
}

// --- what a failed statement ends -----------------------------------------------------------

namespace {

/// What an error ends, outside TRY (SQL Server documents no complete list; this is the local
/// server's): an error raised while a statement runs ends that statement, and the batch goes on,
/// unless the table below says otherwise. Listed: the errors that end the batch and roll back
/// the transaction (a value that does not convert, a deadlock) and those that end the batch and
/// leave the transaction open (a name that does not bind when its statement runs, a command
/// timeout). Errors of compiling a statement (severity 15, and the binding errors below) end
/// the batch too: SQL Server compiles them before anything of the batch runs, so a batch that
/// holds one never goes on after it; and so does every refusal of what this server does not
/// do. RAISERROR (50000) goes by its severity: 11 to 18 end the statement (below 11 it is a
/// message, no error); any error of severity 19 ends the batch, and from 20 the transaction
/// with it.
enum class Ends { Statement, BatchAndTransaction, Batch };
struct ErrorEnds {
    int number;
    Ends ends;
};
constexpr ErrorEnds kErrorEnds[] = {
    {241, Ends::BatchAndTransaction},   // a string that is no date or time
    {242, Ends::BatchAndTransaction},   // a date out of its type's range
    {245, Ends::BatchAndTransaction},   // a value that does not convert to a number
    {8114, Ends::BatchAndTransaction},  // a value that does not convert to a numeric type
    {1205, Ends::BatchAndTransaction},  // chosen as a deadlock victim (its transaction is rolled back)
    {207, Ends::Batch},                 // a column name that does not bind when its statement runs
    {208, Ends::Batch},                 // an object name that does not bind when its statement runs
    {-2, Ends::Batch},                  // the command timeout: the caller stops the batch
    // A database that cannot be used: the statements after it would run in another one.
    {911, Ends::Batch},   {942, Ends::Batch},  {4060, Ends::Batch},
    // Out of disk or memory: what comes next would meet it again.
    {1101, Ends::Batch},  {701, Ends::Batch},
    // Binding errors of severity 16, met where a statement is compiled.
    {104, Ends::Batch},   {116, Ends::Batch},  {130, Ends::Batch},  {205, Ends::Batch},  {206, Ends::Batch},
    {209, Ends::Batch},   {213, Ends::Batch},  {243, Ends::Batch},  {264, Ends::Batch},  {305, Ends::Batch},
    {402, Ends::Batch},   {529, Ends::Batch},  {2715, Ends::Batch}, {4104, Ends::Batch}, {4403, Ends::Batch},
    {4405, Ends::Batch},  {4406, Ends::Batch}, {4413, Ends::Batch}, {8003, Ends::Batch}, {8117, Ends::Batch},
    {8178, Ends::Batch},  {9810, Ends::Batch},
};
constexpr int kRaiserror = 50000;

Ends endsOf(const SqlError &e)
{
    if (e.severity >= 20)
        return Ends::BatchAndTransaction;
    if (e.severity >= 19)
        return Ends::Batch;
    if (e.number == kRaiserror)
        return e.severity >= 11 ? Ends::Statement : Ends::Batch;
    for (const ErrorEnds &row : kErrorEnds)
        if (row.number == e.number)
            return row.ends;
    if (e.severity == 15 || e.message.contains(QLatin1String("The local server")))
        return Ends::Batch;
    return Ends::Statement;
}

/// Errors of compiling a statement (its syntax, names it cannot bind): SET XACT_ABORT
/// leaves the transaction alone for them.
bool isCompileError(const SqlError &e)
{
    static const int numbers[] = {102, 156, 137, 207, 208, 209, 4104};
    return std::find(std::begin(numbers), std::end(numbers), e.number) != std::end(numbers);
}

/// A name that does not resolve when its statement runs (names bind late here): TRY/CATCH
/// does not catch it at the level where it happens, only one level down.
bool isLateNameError(const SqlError &e)
{
    return e.number == 207 || e.number == 208;
}

/// An error of syntax, not a refusal of what the local server does not do.
bool isSyntaxError(const SqlError &e)
{
    return (e.number == 102 || e.number == 156) && !e.message.contains(QLatin1String("The local server does not support"));
}

} // namespace

Engine::AfterError Engine::afterError(const SqlError &e, const Instr &in, bool call)
{
    const bool threw = std::exchange(m_threw, false);
    m_lastError = e.number;
    m_rowCount = 0;
    // SQLite ends a transaction by itself where a write is interrupted (the command timeout):
    // the connection's count follows what is really open.
    if (m_transactionDepth > 0 && m_db && sqlite3_get_autocommit(m_db.get())) {
        m_transactionDepth = 0;
        m_doomed = false;
        m_fctx.identities.clear();
        bumpCatalog();
        writeCache(false);
        m_fctx.identitiesKept.clear();
        m_fctx.keepHandedOutIdentities();
    }
    // SET XACT_ABORT ON: an error a statement raises while it runs (RAISERROR aside, THROW
    // included) ends the transaction.
    const bool aborts = m_xactAbort && (threw || e.number != kRaiserror) && !isCompileError(e);
    Ends ends = endsOf(e);
    if (aborts)
        ends = Ends::BatchAndTransaction;
    else if (threw && ends == Ends::Statement)
        ends = Ends::Batch;  // THROW ends the batch, whatever its number
    const bool catchable = in.handler >= 0 && e.severity >= 11 && e.severity <= 19 && (call || !isLateNameError(e));
    if (catchable) {
        // The transaction that this error would end outside TRY cannot be committed now:
        // the CATCH block may only roll it back.
        if (ends == Ends::BatchAndTransaction && m_transactionDepth > 0)
            m_doomed = true;
        m_caught.resize(std::min<qsizetype>(m_caught.size(), m_catchBase + in.handlerDepth));
        m_caught.append(e);
        return AfterError::Catch;
    }
    switch (ends) {
    case Ends::Statement:
        return AfterError::NextStep;
    case Ends::BatchAndTransaction:
        rollbackTransaction();
        return AfterError::EndBatch;
    case Ends::Batch:
        return AfterError::EndBatch;
    }
    return AfterError::EndBatch;
}

bool Engine::beforeStep(const Instr &in, const Toks &t)
{
    if (m_caught.size() > m_catchBase + in.catchDepth)
        m_caught.resize(m_catchBase + in.catchDepth);
    if (!m_noExec)
        return true;
    // SET NOEXEC ON: nothing runs until SET NOEXEC OFF.
    return in.op == Instr::Exec && in.e - in.b == 3 && t.at(in.b).isWord("SET") && t.at(in.b + 1).isWord("NOEXEC")
        && t.at(in.b + 2).isWord("OFF");
}

bool Engine::endOfBatch(SqlError *err)
{
    m_caught.resize(m_catchBase);
    if (!m_doomed)
        return true;
    rollbackTransaction();
    setErr(err, serverError(Msg::UncommittableAtBatchEnd, 1));
    return false;
}

bool Engine::checkSyntax(const QString &batchText, const Toks &t, const QVector<Instr> &prog, SqlError *err)
{
    // A batch of one statement runs nothing before its error: it is checked as it runs.
    int checked = 0;
    for (const Instr &in : prog)
        checked += in.op == Instr::Jump ? 0 : 1;
    if (checked < 2)
        return true;
    checkCatalog();
    QSet<QString> shapes;
    for (const Instr &in : prog) {
        if (in.op == Instr::Jump)
            continue;
        m_clock.start();  // the command timeout counts from here, as for a statement run
        m_statementAliases.clear();
        m_fctx.beginStatement();
        SqlError e;
        std::optional<Rewrite> rw;
        const Token &head = t.at(in.b);
        if (in.op == Instr::JumpIfFalse) {
            rw = rewriteExpr(t, in.b, in.e, &e);
            if (rw)
                rw->sql = QStringLiteral("SELECT CASE WHEN (%1) THEN 1 ELSE 0 END").arg(rw->sql);
        } else if (head.kind == Token::LParen || head.isWord("SELECT")) {
            rw = rewriteSelect(t, in.b, in.e, &e, true);
        } else if (head.isWord("INSERT")) {
            // A script's INSERTs share a few shapes: one of each is enough.
            QString shape = shapeOf(t, in.b, in.e);
            if (!shape.isEmpty())
                shape += m_paramKey;
            if (!shape.isEmpty() && (m_shapes.contains(shape) || shapes.contains(shape)))
                continue;
            rw = rewriteInsert(t, in.b, in.e, &e);
            if (rw && !shape.isEmpty())
                shapes.insert(shape);
        } else if (head.isWord("UPDATE")) {
            rw = rewriteUpdate(t, in.b, in.e, &e);
        } else if (head.isWord("DELETE")) {
            rw = rewriteDelete(t, in.b, in.e, &e);
        } else {
            continue;
        }
        // What the rewriting lets through, SQLite's parser may still refuse.
        Statement prepared = rw ? prepare(rw->sql, head.line, &e) : nullptr;
        if (!prepared) {
            if (isSyntaxError(e) || stopsBatchAtCompile(e)) {
                setErr(err, e);
                return false;
            }
            continue;
        }
        // Kept for the statement's run: nothing it depends on changes before then without
        // emptying the cache (the catalog, the database, IDENTITY_INSERT), except the types
        // of variables, which the batch declares as it runs.
        if (in.op == Instr::Exec && !head.isWord("INSERT") && !std::any_of(t.begin() + in.b, t.begin() + in.e, [](const Token &k) {
                return k.kind == Token::Variable;
            })) {
            const bool rows = !(head.isWord("UPDATE") || head.isWord("DELETE"));
            remember(batchText, in.b, *rw, rows ? nullptr : SharedStatement(prepared.release(), StatementFinalizer()));
        }
    }
    return true;
}

} // namespace localserver
