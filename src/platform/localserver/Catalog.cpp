#include "platform/localserver/Catalog.h"
#include "platform/localserver/TypeInfo.h"

#include <QDateTime>
#include <QStringList>
#include <sqlite3.h>

namespace localserver {

QString productVersion(VersionProfile profile)
{
    switch (profile) {
    case VersionProfile::Sql2000:
        return QStringLiteral("8.00.2039");
    case VersionProfile::Sql2005:
        return QStringLiteral("9.00.3042.00");
    case VersionProfile::Current:
        break;
    }
    return QStringLiteral("15.0.2000.5");
}

int majorVersion(VersionProfile profile)
{
    switch (profile) {
    case VersionProfile::Sql2000:
        return 8;
    case VersionProfile::Sql2005:
        return 9;
    case VersionProfile::Current:
        break;
    }
    return 15;
}

int compatibilityLevel(VersionProfile profile)
{
    return majorVersion(profile) * 10;
}

QString quoteId(const QString &name)
{
    QString t = name;
    t.replace(u'"', QLatin1String("\"\""));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

QString quoteText(const QString &value)
{
    QString t = value;
    t.replace(u'\'', QLatin1String("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

namespace {

bool exec(sqlite3 *db, const QString &sql, SqlError *err)
{
    char *msg = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &msg) == SQLITE_OK)
        return true;
    if (err) {
        err->number = 50000;
        err->severity = 16;
        err->message = QStringLiteral("Catalog set-up failed: %1").arg(QString::fromUtf8(msg ? msg : ""));
        err->sqlState = QStringLiteral("42000");
    }
    sqlite3_free(msg);
    return false;
}

// Base tables: what the catalog views show is kept here once.
const char *kBaseTables = R"SQL(
CREATE TABLE qvn_meta (key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE qvn_obj (
  id INTEGER PRIMARY KEY,
  name nvarchar(128) COLLATE TSQL NOT NULL,
  schema_id int NOT NULL,
  xtype char(2) COLLATE TSQL NOT NULL,
  parent_id int NOT NULL DEFAULT 0,
  crdate datetime NOT NULL,
  modify_date datetime NOT NULL,
  info smallint NOT NULL DEFAULT 0,
  status int NOT NULL DEFAULT 0,
  is_ms_shipped bit NOT NULL DEFAULT 0,
  definition ntext,
  return_type nvarchar(128),
  physical nvarchar(128),
  is_disabled int NOT NULL DEFAULT 0,
  is_not_trusted int NOT NULL DEFAULT 0
);
CREATE INDEX qvn_obj_name ON qvn_obj (name, schema_id);
CREATE INDEX qvn_obj_parent ON qvn_obj (parent_id);
CREATE TABLE qvn_col (
  obj_id int NOT NULL,
  colid int NOT NULL,
  name nvarchar(128) COLLATE TSQL NOT NULL,
  type_name nvarchar(128) COLLATE TSQL NOT NULL,
  xtype tinyint NOT NULL,
  xusertype smallint NOT NULL,
  length smallint NOT NULL,
  xprec tinyint NOT NULL,
  xscale tinyint NOT NULL,
  prec smallint,
  scale int,
  isnullable int NOT NULL,
  is_identity int NOT NULL DEFAULT 0,
  seed bigint,
  incr bigint,
  last_ident bigint,
  default_id int NOT NULL DEFAULT 0,
  is_computed int NOT NULL DEFAULT 0,
  collation nvarchar(128),
  PRIMARY KEY (obj_id, colid)
);
CREATE TABLE qvn_comments (
  id int NOT NULL,
  colid smallint NOT NULL,
  text nvarchar(4000),
  ctext varbinary(8000),
  PRIMARY KEY (id, colid)
);
CREATE TABLE qvn_idx (
  obj_id int NOT NULL,
  indid smallint NOT NULL,
  name nvarchar(128) COLLATE TSQL,
  status int NOT NULL DEFAULT 0,
  is_unique int NOT NULL DEFAULT 0,
  is_primary_key int NOT NULL DEFAULT 0,
  is_unique_constraint int NOT NULL DEFAULT 0,
  constraint_id int NOT NULL DEFAULT 0,
  is_statistics int NOT NULL DEFAULT 0,
  is_hypothetical int NOT NULL DEFAULT 0,
  physical nvarchar(128),
  PRIMARY KEY (obj_id, indid)
);
CREATE TABLE qvn_idxkey (
  obj_id int NOT NULL,
  indid smallint NOT NULL,
  keyno smallint NOT NULL,
  colid smallint NOT NULL,
  is_descending int NOT NULL DEFAULT 0,
  PRIMARY KEY (obj_id, indid, keyno)
);
CREATE TABLE qvn_fk (
  constid int PRIMARY KEY,
  fkeyid int NOT NULL,
  rkeyid int NOT NULL,
  rkeyindid smallint NOT NULL DEFAULT 0,
  delete_action varchar(11) NOT NULL DEFAULT 'NO ACTION',
  update_action varchar(11) NOT NULL DEFAULT 'NO ACTION',
  enforced int NOT NULL DEFAULT 1
);
CREATE TABLE qvn_fkcol (
  constid int NOT NULL,
  keyno smallint NOT NULL,
  fcolid smallint NOT NULL,
  rcolid smallint NOT NULL,
  PRIMARY KEY (constid, keyno)
);
CREATE TABLE qvn_principal (
  principal_id int PRIMARY KEY,
  name nvarchar(128) COLLATE TSQL NOT NULL UNIQUE,
  type char(1) NOT NULL,
  default_schema nvarchar(128),
  owning_principal_id int,
  createdate datetime NOT NULL
);
CREATE TABLE qvn_schema (
  schema_id int PRIMARY KEY,
  name nvarchar(128) COLLATE TSQL NOT NULL UNIQUE,
  principal_id int NOT NULL
);
CREATE TABLE qvn_perm (
  class tinyint NOT NULL,
  major_id int NOT NULL,
  minor_id int NOT NULL,
  grantee_principal_id int NOT NULL,
  grantor_principal_id int NOT NULL,
  type char(4) NOT NULL,
  permission_name nvarchar(128) NOT NULL,
  state char(1) NOT NULL
);
CREATE TABLE qvn_type (
  name nvarchar(128) COLLATE TSQL NOT NULL,
  xtype tinyint NOT NULL,
  status tinyint,
  xusertype smallint,
  length smallint NOT NULL,
  xprec tinyint NOT NULL,
  xscale tinyint NOT NULL,
  tdefault int NOT NULL,
  domain int NOT NULL,
  uid smallint,
  reserved smallint,
  collationid int,
  usertype smallint,
  variable bit NOT NULL,
  allownulls bit,
  type tinyint NOT NULL,
  printfmt varchar(255),
  prec smallint,
  scale tinyint,
  collation nvarchar(128) COLLATE TSQL
);
)SQL";

const char *kViews = R"SQL(
CREATE VIEW sysobjects AS SELECT o.name AS name, o.id AS id, o.xtype AS xtype, o.schema_id AS uid,
  o.info AS info, o.status AS status, 0 AS base_schema_ver, 0 AS replinfo, o.parent_id AS parent_obj,
  o.crdate AS crdate, 0 AS ftcatid, 0 AS schema_ver, 0 AS stats_schema_ver,
  CASE WHEN rtrim(o.xtype) IN ('PK', 'UQ') THEN 'K ' ELSE o.xtype END AS type,
  0 AS userstat, o.status | CASE rtrim(o.xtype) WHEN 'V' THEN 2 WHEN 'U' THEN 3 WHEN 'P' THEN 4 ELSE 0 END AS sysstat, 0 AS indexdel, o.crdate AS refdate, 0 AS version,
  0 AS deltrig, 0 AS instrig, 0 AS updtrig, 0 AS seltrig,
  CASE WHEN o.is_ms_shipped = 1 THEN 2 ELSE 0 END AS category, 0 AS cache
  FROM qvn_obj o;
CREATE VIEW syscolumns AS SELECT c.name AS name, c.obj_id AS id, c.xtype AS xtype, 0 AS typestat,
  c.xusertype AS xusertype, c.length AS length, c.xprec AS xprec, c.xscale AS xscale, c.colid AS colid,
  0 AS xoffset, 0 AS bitpos, 0 AS reserved, 0 AS colstat, c.default_id AS cdefault, 0 AS domain,
  0 AS number, c.colid AS colorder, NULL AS autoval, 0 AS offset,
  CASE WHEN c.collation IS NULL THEN NULL ELSE 872468488 END AS collationid, 0 AS language,
  (CASE WHEN c.isnullable = 1 THEN 8 ELSE 0 END) + (CASE WHEN c.is_identity = 1 THEN 128 ELSE 0 END) AS status,
  c.xtype AS type, c.xusertype AS usertype, NULL AS printfmt, c.prec AS prec, c.scale AS scale,
  c.is_computed AS iscomputed, 0 AS isoutparam, c.isnullable AS isnullable, c.collation AS collation
  FROM qvn_col c;
CREATE VIEW systypes AS SELECT * FROM qvn_type;
CREATE VIEW syscomments AS SELECT m.id AS id, 0 AS number, m.colid AS colid, 0 AS status, m.ctext AS ctext,
  2 AS texttype, 0 AS language, 0 AS encrypted, 0 AS compressed, m.text AS text FROM qvn_comments m;
CREATE VIEW sysindexes AS
  SELECT i.obj_id AS id, i.status AS status, NULL AS first, i.indid AS indid, NULL AS root, 0 AS minlen,
    (SELECT COUNT(*) FROM qvn_idxkey k WHERE k.obj_id = i.obj_id AND k.indid = i.indid) AS keycnt,
    1 AS groupid, 0 AS dpages, 0 AS reserved, 0 AS used, 0 AS rowcnt, 0 AS rowmodctr, 0 AS xmaxlen,
    0 AS maxirow, 0 AS OrigFillFactor, 0 AS StatVersion, NULL AS FirstIAM, 0 AS impid, 0 AS lockflags,
    0 AS pgmodctr, NULL AS keys, i.name AS name, NULL AS statblob, 8000 AS maxlen, 0 AS rows
  FROM qvn_idx i
  UNION ALL
  SELECT o.id, 0, NULL, 0, NULL, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, NULL, 0, 0, 0, NULL,
    CASE WHEN qvn_profile() = 8 THEN o.name END, NULL, 8000, 0
  FROM qvn_obj o WHERE o.xtype = 'U' AND NOT EXISTS (SELECT 1 FROM qvn_idx x WHERE x.obj_id = o.id AND x.indid = 1);
CREATE VIEW sysindexkeys AS SELECT k.obj_id AS id, k.indid AS indid, k.colid AS colid, k.keyno AS keyno FROM qvn_idxkey k;
CREATE VIEW sysusers AS SELECT p.principal_id AS uid,
  CASE WHEN p.type = 'R' THEN 0 ELSE 2 END AS status, p.name AS name, NULL AS sid, NULL AS roles,
  p.createdate AS createdate, p.createdate AS updatedate,
  CASE WHEN p.type = 'R' THEN COALESCE(p.owning_principal_id, 1) ELSE 0 END AS altuid, NULL AS password,
  CASE WHEN p.type = 'R' THEN p.principal_id ELSE 0 END AS gid, NULL AS environ,
  CASE WHEN p.principal_id IN (1) OR (p.type = 'S' AND p.principal_id > 4) THEN 1 ELSE 0 END AS hasdbaccess,
  CASE WHEN p.type = 'S' AND (p.principal_id = 1 OR p.principal_id > 4) THEN 1 ELSE 0 END AS islogin,
  0 AS isntname, 0 AS isntgroup, 0 AS isntuser,
  CASE WHEN p.type = 'S' THEN 1 ELSE 0 END AS issqluser, 0 AS isaliased,
  CASE WHEN p.type = 'R' THEN 1 ELSE 0 END AS issqlrole, 0 AS isapprole
  FROM qvn_principal p;
CREATE VIEW sys_objects AS SELECT o.name AS name, o.id AS object_id, NULL AS principal_id, o.schema_id AS schema_id,
  o.parent_id AS parent_object_id, o.xtype AS type,
  CASE rtrim(o.xtype) WHEN 'U' THEN 'USER_TABLE' WHEN 'V' THEN 'VIEW' WHEN 'P' THEN 'SQL_STORED_PROCEDURE'
    WHEN 'FN' THEN 'SQL_SCALAR_FUNCTION' WHEN 'IF' THEN 'SQL_INLINE_TABLE_VALUED_FUNCTION'
    WHEN 'TF' THEN 'SQL_TABLE_VALUED_FUNCTION' WHEN 'TR' THEN 'SQL_TRIGGER' WHEN 'PK' THEN 'PRIMARY_KEY_CONSTRAINT'
    WHEN 'UQ' THEN 'UNIQUE_CONSTRAINT' WHEN 'F' THEN 'FOREIGN_KEY_CONSTRAINT' WHEN 'C' THEN 'CHECK_CONSTRAINT'
    WHEN 'D' THEN 'DEFAULT_CONSTRAINT' WHEN 'S' THEN 'SYSTEM_TABLE' WHEN 'IT' THEN 'INTERNAL_TABLE'
    ELSE 'UNKNOWN' END AS type_desc,
  o.crdate AS create_date, o.modify_date AS modify_date, o.is_ms_shipped AS is_ms_shipped,
  0 AS is_published, 0 AS is_schema_published FROM qvn_obj o;
CREATE VIEW sys_schemas AS SELECT s.name AS name, s.schema_id AS schema_id, s.principal_id AS principal_id FROM qvn_schema s;
CREATE VIEW sys_columns AS SELECT c.obj_id AS object_id, c.name AS name, c.colid AS column_id,
  c.xtype AS system_type_id, c.xusertype AS user_type_id, c.length AS max_length, c.xprec AS precision,
  c.xscale AS scale, c.collation AS collation_name, c.isnullable AS is_nullable,
  CASE WHEN c.collation IS NULL AND c.xtype NOT IN (165, 173) THEN 0 ELSE 1 END AS is_ansi_padded,
  0 AS is_rowguidcol, c.is_identity AS is_identity, c.is_computed AS is_computed, 0 AS is_filestream,
  0 AS is_replicated, 0 AS is_non_sql_subscribed, 0 AS is_merge_published, 0 AS is_dts_replicated,
  0 AS is_xml_document, 0 AS xml_collection_id, c.default_id AS default_object_id, 0 AS rule_object_id,
  0 AS is_sparse, 0 AS is_column_set FROM qvn_col c;
CREATE VIEW sys_database_permissions AS SELECT p.class AS class,
  CASE p.class WHEN 0 THEN 'DATABASE' WHEN 1 THEN 'OBJECT_OR_COLUMN' WHEN 3 THEN 'SCHEMA' ELSE 'UNKNOWN' END AS class_desc,
  p.major_id AS major_id, p.minor_id AS minor_id, p.grantee_principal_id AS grantee_principal_id,
  p.grantor_principal_id AS grantor_principal_id, p.type AS type, p.permission_name AS permission_name,
  p.state AS state,
  CASE p.state WHEN 'G' THEN 'GRANT' WHEN 'D' THEN 'DENY' WHEN 'W' THEN 'GRANT_WITH_GRANT_OPTION' ELSE 'REVOKE' END AS state_desc
  FROM qvn_perm p;
CREATE VIEW INFORMATION_SCHEMA_SCHEMATA AS SELECT qvn_dbname() AS CATALOG_NAME, s.name AS SCHEMA_NAME,
  COALESCE((SELECT p.name FROM qvn_principal p WHERE p.principal_id = s.principal_id), s.name) AS SCHEMA_OWNER,
  NULL AS DEFAULT_CHARACTER_SET_CATALOG, NULL AS DEFAULT_CHARACTER_SET_SCHEMA,
  'iso_1' AS DEFAULT_CHARACTER_SET_NAME FROM qvn_schema s;
CREATE VIEW INFORMATION_SCHEMA_TABLES AS SELECT qvn_dbname() AS TABLE_CATALOG, s.name AS TABLE_SCHEMA,
  o.name AS TABLE_NAME, CASE WHEN rtrim(o.xtype) = 'U' THEN 'BASE TABLE' ELSE 'VIEW' END AS TABLE_TYPE
  FROM qvn_obj o JOIN qvn_schema s ON s.schema_id = o.schema_id WHERE rtrim(o.xtype) IN ('U', 'V') AND o.is_ms_shipped = 0;
CREATE VIEW INFORMATION_SCHEMA_VIEWS AS SELECT qvn_dbname() AS TABLE_CATALOG, s.name AS TABLE_SCHEMA,
  o.name AS TABLE_NAME, substr(o.definition, 1, 4000) AS VIEW_DEFINITION,
  CASE WHEN qvn_has_check_option(o.definition) THEN 'CASCADE' ELSE 'NONE' END AS CHECK_OPTION, 'NO' AS IS_UPDATABLE
  FROM qvn_obj o JOIN qvn_schema s ON s.schema_id = o.schema_id WHERE rtrim(o.xtype) = 'V';
CREATE VIEW INFORMATION_SCHEMA_ROUTINES AS SELECT qvn_dbname() AS SPECIFIC_CATALOG, s.name AS SPECIFIC_SCHEMA,
  o.name AS SPECIFIC_NAME, qvn_dbname() AS ROUTINE_CATALOG, s.name AS ROUTINE_SCHEMA, o.name AS ROUTINE_NAME,
  CASE WHEN rtrim(o.xtype) = 'P' THEN 'PROCEDURE' ELSE 'FUNCTION' END AS ROUTINE_TYPE,
  NULL AS MODULE_CATALOG, NULL AS MODULE_SCHEMA, NULL AS MODULE_NAME, NULL AS UDT_CATALOG, NULL AS UDT_SCHEMA,
  NULL AS UDT_NAME,
  CASE WHEN rtrim(o.xtype) = 'P' THEN NULL WHEN rtrim(o.xtype) IN ('IF', 'TF') THEN 'TABLE' ELSE o.return_type END AS DATA_TYPE,
  'SQL' AS ROUTINE_BODY, substr(o.definition, 1, 4000) AS ROUTINE_DEFINITION,
  NULL AS EXTERNAL_NAME, NULL AS EXTERNAL_LANGUAGE, NULL AS PARAMETER_STYLE, 'NO' AS IS_DETERMINISTIC,
  CASE WHEN rtrim(o.xtype) = 'P' THEN 'MODIFIES' ELSE 'READS' END AS SQL_DATA_ACCESS,
  CASE WHEN rtrim(o.xtype) = 'P' THEN NULL ELSE 'NO' END AS IS_NULL_CALL, NULL AS SQL_PATH,
  'YES' AS SCHEMA_LEVEL_ROUTINE, CASE WHEN rtrim(o.xtype) = 'P' THEN -1 ELSE 0 END AS MAX_DYNAMIC_RESULT_SETS,
  'NO' AS IS_USER_DEFINED_CAST, 'NO' AS IS_IMPLICITLY_INVOCABLE,
  o.crdate AS CREATED, o.modify_date AS LAST_ALTERED
  FROM qvn_obj o JOIN qvn_schema s ON s.schema_id = o.schema_id WHERE rtrim(o.xtype) IN ('P', 'FN', 'IF', 'TF');
CREATE VIEW INFORMATION_SCHEMA_COLUMNS AS SELECT qvn_dbname() AS TABLE_CATALOG, s.name AS TABLE_SCHEMA,
  o.name AS TABLE_NAME, c.name AS COLUMN_NAME, c.colid AS ORDINAL_POSITION,
  (SELECT group_concat(m.text, '') FROM (SELECT text FROM qvn_comments WHERE id = c.default_id ORDER BY colid) m) AS COLUMN_DEFAULT,
  CASE WHEN c.isnullable = 1 THEN 'YES' ELSE 'NO' END AS IS_NULLABLE, c.type_name AS DATA_TYPE,
  CASE WHEN c.collation IS NOT NULL OR c.xtype IN (165, 173, 34) THEN c.prec END AS CHARACTER_MAXIMUM_LENGTH,
  CASE WHEN c.collation IS NOT NULL OR c.xtype IN (165, 173, 34) THEN c.length END AS CHARACTER_OCTET_LENGTH,
  CASE WHEN c.xtype IN (48, 52, 56, 127, 106, 108, 60, 122, 59, 62) THEN c.xprec END AS NUMERIC_PRECISION,
  CASE WHEN c.xtype IN (48, 52, 56, 127, 106, 108, 60, 122) THEN 10 WHEN c.xtype IN (59, 62) THEN 2 END AS NUMERIC_PRECISION_RADIX,
  CASE WHEN c.xtype IN (48, 52, 56, 127, 106, 108, 60, 122) THEN c.xscale END AS NUMERIC_SCALE,
  CASE WHEN c.xtype IN (40, 41, 42, 43, 58, 61) THEN c.xscale END AS DATETIME_PRECISION,
  NULL AS CHARACTER_SET_CATALOG, NULL AS CHARACTER_SET_SCHEMA,
  CASE WHEN c.collation IS NULL THEN NULL WHEN c.xtype IN (231, 239, 99) THEN 'UNICODE' ELSE 'iso_1' END AS CHARACTER_SET_NAME,
  NULL AS COLLATION_CATALOG, NULL AS COLLATION_SCHEMA, c.collation AS COLLATION_NAME,
  NULL AS DOMAIN_CATALOG, NULL AS DOMAIN_SCHEMA, NULL AS DOMAIN_NAME
  FROM qvn_col c JOIN qvn_obj o ON o.id = c.obj_id JOIN qvn_schema s ON s.schema_id = o.schema_id
  WHERE rtrim(o.xtype) IN ('U', 'V') AND o.is_ms_shipped = 0;
)SQL";

// sys.tables, sys.views and sys.procedures: the columns they share with sys.objects. Layout
// 5 added them.
const char *kObjectLists = R"SQL(
CREATE VIEW sys_tables AS SELECT * FROM sys_objects WHERE rtrim(type) = 'U';
CREATE VIEW sys_views AS SELECT * FROM sys_objects WHERE rtrim(type) = 'V';
CREATE VIEW sys_procedures AS SELECT * FROM sys_objects WHERE rtrim(type) = 'P';
)SQL";

const char *kMasterTables = R"SQL(
CREATE TABLE qvn_databases (
  dbid INTEGER PRIMARY KEY,
  name nvarchar(128) COLLATE TSQL NOT NULL UNIQUE,
  filename nvarchar(260) NOT NULL,
  crdate datetime NOT NULL,
  cmptlevel tinyint NOT NULL,
  state tinyint NOT NULL DEFAULT 0
);
)SQL";

// The views of master's list of databases. A master made before databases could be taken
// offline lacks the state column, and has views that show every database online.
const char *kDatabaseViews = R"SQL(
CREATE VIEW %1sysdatabases AS SELECT d.name AS name, d.dbid AS dbid, NULL AS sid, 0 AS mode,
  CASE WHEN d.dbid <= 4 THEN 65544 ELSE 65536 END + CASE WHEN d.state = 6 THEN 512 ELSE 0 END AS status,
  1090519040 AS status2, d.crdate AS crdate,
  d.crdate AS reserved, 0 AS category, d.cmptlevel AS cmptlevel, d.filename AS filename, 611 AS version
  FROM qvn_databases d;
CREATE VIEW %1sys_databases AS SELECT d.name AS name, d.dbid AS database_id, NULL AS source_database_id,
  NULL AS owner_sid, d.crdate AS create_date, d.cmptlevel AS compatibility_level,
  CASE WHEN d.state = 0 THEN 'SQL_Latin1_General_CP1_CI_AS' END AS collation_name, 0 AS user_access, 'MULTI_USER' AS user_access_desc,
  0 AS is_read_only, 0 AS is_auto_close_on, 0 AS is_auto_shrink_on, d.state AS state,
  CASE d.state WHEN 6 THEN 'OFFLINE' ELSE 'ONLINE' END AS state_desc,
  0 AS is_in_standby, 0 AS is_cleanly_shutdown, 0 AS is_supplemental_logging_enabled,
  1 AS snapshot_isolation_state, 'OFF' AS snapshot_isolation_state_desc, 0 AS is_read_committed_snapshot_on,
  CASE WHEN d.dbid IN (2, 4) THEN 3 ELSE 1 END AS recovery_model,
  CASE WHEN d.dbid IN (2, 4) THEN 'SIMPLE' ELSE 'FULL' END AS recovery_model_desc
  FROM qvn_databases d;
)SQL";

struct SysTable {
    int id;
    const char *name;
};
const SysTable kSysTables2000[] = {
    {1, "sysobjects"}, {2, "sysindexes"}, {3, "syscolumns"}, {4, "systypes"}, {6, "syscomments"},
    {8, "sysfiles1"}, {9, "syspermissions"}, {10, "sysusers"}, {11, "sysproperties"}, {12, "sysdepends"},
    {14, "sysreferences"}, {24, "sysforeignkeys"}, {25, "sysindexkeys"}, {26, "sysmembers"}, {27, "sysprotects"},
    {0, nullptr}};
const SysTable kSysTables[] = {
    {3, "sysrscols"}, {5, "sysrowsets"}, {7, "sysallocunits"}, {8, "sysfiles1"}, {27, "sysowners"},
    {29, "sysprivs"}, {34, "sysschobjs"}, {41, "syscolpars"}, {54, "sysidxstats"}, {55, "sysiscols"},
    {0, nullptr}};

} // namespace

bool createCatalog(sqlite3 *db, const QString &dbName, VersionProfile profile, bool isMaster, SqlError *err)
{
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    QString sql = QString::fromUtf8(kBaseTables) + QString::fromUtf8(kViews) + QString::fromUtf8(kObjectLists);

    // sysreferences: one column per key position, as SQL Server lays it out.
    QStringList refCols;
    for (int k = 1; k <= 16; ++k)
        refCols << QStringLiteral("COALESCE((SELECT c.fcolid FROM qvn_fkcol c WHERE c.constid = f.constid AND c.keyno = %1), 0) AS fkey%1").arg(k);
    for (int k = 1; k <= 16; ++k)
        refCols << QStringLiteral("COALESCE((SELECT c.rcolid FROM qvn_fkcol c WHERE c.constid = f.constid AND c.keyno = %1), 0) AS rkey%1").arg(k);
    sql += QStringLiteral("CREATE VIEW sysreferences AS SELECT f.constid AS constid, f.fkeyid AS fkeyid, f.rkeyid AS rkeyid, "
                          "f.rkeyindid AS rkeyindid, (SELECT COUNT(*) FROM qvn_fkcol c WHERE c.constid = f.constid) AS keycnt, "
                          "NULL AS forkeys, NULL AS refkeys, 0 AS fkeydbid, 0 AS rkeydbid, %1 FROM qvn_fk f;\n")
               .arg(refCols.join(QStringLiteral(", ")));
    if (isMaster)
        sql += QString::fromUtf8(kMasterTables) + QString::fromUtf8(kDatabaseViews).arg(QString());

    sql += QStringLiteral("PRAGMA user_version = %1;\n").arg(kFileFormat);
    sql += QStringLiteral("INSERT INTO qvn_meta VALUES ('dbname', %1), ('next_id', '%2'), ('catalog', '1');\n")
               .arg(quoteText(dbName))
               .arg(245575913);

    // Principals and schemas every database has.
    struct Principal {
        int id;
        const char *name;
        char type;
    };
    const Principal principals[] = {
        {0, "public", 'R'}, {1, "dbo", 'S'}, {2, "guest", 'S'}, {3, "INFORMATION_SCHEMA", 'S'}, {4, "sys", 'S'},
        {16384, "db_owner", 'R'}, {16385, "db_accessadmin", 'R'}, {16386, "db_securityadmin", 'R'},
        {16387, "db_ddladmin", 'R'}, {16389, "db_backupoperator", 'R'}, {16390, "db_datareader", 'R'},
        {16391, "db_datawriter", 'R'}, {16392, "db_denydatareader", 'R'}, {16393, "db_denydatawriter", 'R'},
    };
    for (const Principal &p : principals) {
        sql += QStringLiteral("INSERT INTO qvn_principal VALUES (%1, '%2', '%3', NULL, %4, '%5');\n")
                   .arg(p.id)
                   .arg(QLatin1String(p.name))
                   .arg(QLatin1Char(p.type))
                   .arg(p.type == 'R' && p.id != 0 ? QStringLiteral("1") : QStringLiteral("NULL"))
                   .arg(now);
        // SQL Server 2000 has no schemas of its own; its owners are the users.
        if (p.id != 0 && (profile != VersionProfile::Sql2000 || p.id < 16384))
            sql += QStringLiteral("INSERT INTO qvn_schema VALUES (%1, '%2', %1);\n").arg(p.id).arg(QLatin1String(p.name));
    }
    sql += QStringLiteral("INSERT INTO qvn_perm VALUES (0, 0, 0, 1, 1, 'CO', 'CONNECT', 'G');\n");

    for (const TypeInfo &t : standardTypes()) {
        if (profile == VersionProfile::Sql2000
            && (t.name == QLatin1String("date") || t.name == QLatin1String("time") || t.name == QLatin1String("datetime2")
                || t.name == QLatin1String("datetimeoffset") || t.name == QLatin1String("xml")))
            continue;
        if (profile == VersionProfile::Sql2005
            && (t.name == QLatin1String("date") || t.name == QLatin1String("time") || t.name == QLatin1String("datetime2")
                || t.name == QLatin1String("datetimeoffset")))
            continue;
        const bool variable = t.name.startsWith(QLatin1String("var")) || t.name.startsWith(QLatin1String("nvar"))
            || t.name == QLatin1String("sysname");
        const bool character = t.isCharacter() && t.name != QLatin1String("xml");
        sql += QStringLiteral("INSERT INTO qvn_type VALUES ('%1', %2, 0, %3, %4, %5, %6, 0, 0, 4, 0, %7, 0, %8, 1, 0, NULL, %9, %10, %11);\n")
                   .arg(t.name)
                   .arg(t.xtype)
                   .arg(t.xusertype)
                   .arg(t.length)
                   .arg(t.isExactNumeric() || t.isInteger() || t.isApproxNumeric() || t.isDateTime() ? t.prec : 0)
                   .arg(t.scale < 0 ? 0 : t.scale)
                   .arg(character ? QStringLiteral("872468488") : QStringLiteral("NULL"))
                   .arg(variable ? 1 : 0)
                   .arg(t.prec)
                   .arg(t.scale < 0 ? QStringLiteral("NULL") : QString::number(t.scale))
                   .arg(character ? QStringLiteral("'SQL_Latin1_General_CP1_CI_AS'") : QStringLiteral("NULL"));
    }

    const SysTable *sys = profile == VersionProfile::Sql2000 ? kSysTables2000 : kSysTables;
    const int sysSchema = profile == VersionProfile::Sql2000 ? 1 : 4;
    for (int k = 0; sys[k].name; ++k)
        sql += QStringLiteral("INSERT INTO qvn_obj (id, name, schema_id, xtype, parent_id, crdate, modify_date, is_ms_shipped, status) "
                              "VALUES (%1, '%2', %3, 'S ', 0, '%4', '%4', 1, 0);\n")
                   .arg(sys[k].id)
                   .arg(QLatin1String(sys[k].name))
                   .arg(sysSchema)
                   .arg(now);

    // Write-ahead logging: a session reading rows never blocks another one writing.
    return exec(db, QStringLiteral("BEGIN;\n") + sql + QStringLiteral("COMMIT;"), err)
        && exec(db, QStringLiteral("PRAGMA journal_mode = WAL;"), err);
}

bool upgradeCatalog(sqlite3 *db, int format, SqlError *err)
{
    if (format >= 5)
        return true;
    // Constraints are switched off and on, and trusted or not. A foreign key added WITH
    // NOCHECK was kept out of its stored table before: it is enforced from now on, not
    // trusted. What a file already has (one stamped with an older number) is left as it is.
    bool haveState = false;
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM pragma_table_info('qvn_obj', 'main') WHERE name = 'is_disabled'", -1, &s, nullptr) == SQLITE_OK)
        haveState = sqlite3_step(s) == SQLITE_ROW;
    sqlite3_finalize(s);
    QString sql;
    if (!haveState)
        sql += QStringLiteral("ALTER TABLE main.qvn_obj ADD COLUMN is_disabled int NOT NULL DEFAULT 0;\n"
                              "ALTER TABLE main.qvn_obj ADD COLUMN is_not_trusted int NOT NULL DEFAULT 0;\n"
                              "UPDATE main.qvn_obj SET is_not_trusted = 1 WHERE id IN (SELECT constid FROM main.qvn_fk WHERE enforced = 0);\n"
                              "UPDATE main.qvn_fk SET enforced = 1;\n");
    sql += QString::fromUtf8(kObjectLists).replace(QLatin1String("CREATE VIEW "), QLatin1String("CREATE VIEW IF NOT EXISTS main."));
    return exec(db, sql, err);
}

QString databaseStatesSql(const QString &schema)
{
    const QString prefix = schema + u'.';
    return QStringLiteral("ALTER TABLE %1qvn_databases ADD COLUMN state tinyint NOT NULL DEFAULT 0;\n"
                          "DROP VIEW %1sysdatabases;\nDROP VIEW %1sys_databases;\n")
               .arg(prefix)
        + QString::fromUtf8(kDatabaseViews).arg(prefix);
}

QString catalogView(const QString &schema, const QString &name, bool *sysStar, bool *masterOnly)
{
    *sysStar = false;
    *masterOnly = false;
    const QString s = schema.toLower();
    const QString n = name.toLower();
    static const char *const compat[] = {"sysobjects", "syscolumns", "systypes", "syscomments", "sysindexes",
                                         "sysindexkeys", "sysreferences", "sysusers", "sysdatabases", nullptr};
    if (s.isEmpty() || s == QLatin1String("dbo") || s == QLatin1String("sys")) {
        for (int k = 0; compat[k]; ++k)
            if (n == QLatin1String(compat[k])) {
                *masterOnly = n == QLatin1String("sysdatabases");
                return n;
            }
    }
    if (s == QLatin1String("sys")) {
        static const char *const sysViews[] = {"objects", "schemas", "columns", "database_permissions", "databases",
                                                "tables", "views", "procedures", nullptr};
        for (int k = 0; sysViews[k]; ++k)
            if (n == QLatin1String(sysViews[k])) {
                *sysStar = true;
                *masterOnly = n == QLatin1String("databases");
                return QStringLiteral("sys_") + n;
            }
    }
    if (s == QLatin1String("information_schema")) {
        static const char *const isViews[] = {"schemata", "tables", "views", "routines", "columns", nullptr};
        for (int k = 0; isViews[k]; ++k)
            if (n == QLatin1String(isViews[k]))
                return QStringLiteral("INFORMATION_SCHEMA_") + n.toUpper();
    }
    return QString();
}

} // namespace localserver
