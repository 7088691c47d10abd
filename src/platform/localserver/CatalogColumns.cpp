#include "platform/localserver/CatalogColumns.h"

#include <QHash>
#include <QStringList>

namespace localserver {

namespace {

// Each view's columns as SQL Server's documentation types them; sysname is nvarchar(128).
struct ViewColumns {
    const char *view;
    const char *columns;  ///< "name type, name type, ..."
};

const ViewColumns kViews[] = {
    {"sysobjects",
     "name sysname, id int, xtype char(2), uid smallint, info smallint, status int, base_schema_ver int, replinfo int, "
     "parent_obj int, crdate datetime, ftcatid smallint, schema_ver int, stats_schema_ver int, type char(2), "
     "userstat smallint, sysstat smallint, indexdel smallint, refdate datetime, version int, deltrig int, instrig int, "
     "updtrig int, seltrig int, category int, cache smallint"},
    {"syscolumns",
     "name sysname, id int, xtype tinyint, typestat tinyint, xusertype smallint, length smallint, xprec tinyint, "
     "xscale tinyint, colid smallint, xoffset smallint, bitpos tinyint, reserved tinyint, colstat smallint, cdefault int, "
     "domain int, number smallint, colorder smallint, autoval varbinary(8000), offset smallint, collationid int, "
     "status tinyint, type tinyint, usertype smallint, printfmt varchar(255), prec smallint, scale int, iscomputed int, "
     "isoutparam int, isnullable int, collation sysname"},
    {"systypes",
     "name sysname, xtype tinyint, status tinyint, xusertype smallint, length smallint, xprec tinyint, xscale tinyint, "
     "tdefault int, domain int, uid smallint, reserved smallint, collationid int, usertype smallint, variable bit, "
     "allownulls bit, type tinyint, printfmt varchar(255), prec smallint, scale tinyint, collation sysname"},
    {"syscomments",
     "id int, number smallint, colid smallint, status smallint, ctext varbinary(8000), texttype smallint, "
     "language smallint, encrypted bit, compressed bit, text nvarchar(4000)"},
    {"sysindexes",
     "id int, status int, first binary(6), indid smallint, root binary(6), minlen smallint, keycnt smallint, "
     "groupid smallint, dpages int, reserved int, used int, rowcnt bigint, rowmodctr int, xmaxlen smallint, "
     "maxirow smallint, origfillfactor tinyint, statversion tinyint, firstiam binary(6), impid smallint, "
     "lockflags smallint, pgmodctr int, keys varbinary(1088), name sysname, statblob image, maxlen int, rows int"},
    {"sysindexkeys", "id int, indid smallint, colid smallint, keyno smallint"},
    {"sysreferences",
     "constid int, fkeyid int, rkeyid int, rkeyindid smallint, keycnt smallint, forkeys varbinary(32), "
     "refkeys varbinary(32), fkeydbid smallint, rkeydbid smallint"},  // fkey1..16 and rkey1..16 below
    {"sysusers",
     "uid smallint, status smallint, name sysname, sid varbinary(85), roles varbinary(2048), createdate datetime, "
     "updatedate datetime, altuid smallint, password varbinary(256), gid smallint, environ varchar(255), "
     "hasdbaccess int, islogin int, isntname int, isntgroup int, isntuser int, issqluser int, isaliased int, "
     "issqlrole int, isapprole int"},
    {"sysdatabases",
     "name sysname, dbid smallint, sid varbinary(85), mode smallint, status int, status2 int, crdate datetime, "
     "reserved datetime, category int, cmptlevel tinyint, filename nvarchar(260), version smallint"},
    {"sys_objects",
     "name sysname, object_id int, principal_id int, schema_id int, parent_object_id int, type char(2), "
     "type_desc nvarchar(60), create_date datetime, modify_date datetime, is_ms_shipped bit, is_published bit, "
     "is_schema_published bit"},
    {"sys_schemas", "name sysname, schema_id int, principal_id int"},
    {"sys_columns",
     "object_id int, name sysname, column_id int, system_type_id tinyint, user_type_id int, max_length smallint, "
     "precision tinyint, scale tinyint, collation_name sysname, is_nullable bit, is_ansi_padded bit, "
     "is_rowguidcol bit, is_identity bit, is_computed bit, is_filestream bit, is_replicated bit, "
     "is_non_sql_subscribed bit, is_merge_published bit, is_dts_replicated bit, is_xml_document bit, "
     "xml_collection_id int, default_object_id int, rule_object_id int, is_sparse bit, is_column_set bit"},
    {"sys_database_permissions",
     "class tinyint, class_desc nvarchar(60), major_id int, minor_id int, grantee_principal_id int, "
     "grantor_principal_id int, type char(4), permission_name nvarchar(128), state char(1), state_desc nvarchar(60)"},
    {"sys_databases",
     "name sysname, database_id int, source_database_id int, owner_sid varbinary(85), create_date datetime, "
     "compatibility_level tinyint, collation_name sysname, user_access tinyint, user_access_desc nvarchar(60), "
     "is_read_only bit, is_auto_close_on bit, is_auto_shrink_on bit, state tinyint, state_desc nvarchar(60), "
     "is_in_standby bit, is_cleanly_shutdown bit, is_supplemental_logging_enabled bit, "
     "snapshot_isolation_state tinyint, snapshot_isolation_state_desc nvarchar(60), "
     "is_read_committed_snapshot_on bit, recovery_model tinyint, recovery_model_desc nvarchar(60)"},
    {"information_schema_schemata",
     "catalog_name sysname, schema_name nvarchar(128), schema_owner nvarchar(128), "
     "default_character_set_catalog varchar(6), default_character_set_schema varchar(3), "
     "default_character_set_name sysname"},
    {"information_schema_tables",
     "table_catalog nvarchar(128), table_schema nvarchar(128), table_name sysname, table_type varchar(10)"},
    {"information_schema_views",
     "table_catalog nvarchar(128), table_schema nvarchar(128), table_name nvarchar(128), "
     "view_definition nvarchar(4000), check_option varchar(7), is_updatable varchar(2)"},
    {"information_schema_routines",
     "specific_catalog nvarchar(128), specific_schema nvarchar(128), specific_name sysname, "
     "routine_catalog nvarchar(128), routine_schema nvarchar(128), routine_name sysname, routine_type nvarchar(20), "
     "module_catalog sysname, module_schema sysname, module_name sysname, udt_catalog sysname, udt_schema sysname, "
     "udt_name sysname, data_type sysname, routine_body nvarchar(30), routine_definition nvarchar(4000), "
     "external_name sysname, external_language nvarchar(30), parameter_style nvarchar(30), "
     "is_deterministic nvarchar(10), sql_data_access nvarchar(30), is_null_call nvarchar(10), sql_path sysname, "
     "schema_level_routine nvarchar(10), max_dynamic_result_sets smallint, is_user_defined_cast nvarchar(10), "
     "is_implicitly_invocable nvarchar(10), created datetime, last_altered datetime"},
    {"information_schema_columns",
     "table_catalog nvarchar(128), table_schema nvarchar(128), table_name nvarchar(128), column_name nvarchar(128), "
     "ordinal_position int, column_default nvarchar(4000), is_nullable varchar(3), data_type nvarchar(128), "
     "character_maximum_length int, character_octet_length int, numeric_precision tinyint, "
     "numeric_precision_radix smallint, numeric_scale int, datetime_precision smallint, "
     "character_set_catalog nvarchar(128), character_set_schema nvarchar(128), character_set_name nvarchar(128), "
     "collation_catalog nvarchar(128), collation_schema nvarchar(128), collation_name nvarchar(128), "
     "domain_catalog nvarchar(128), domain_schema nvarchar(128), domain_name nvarchar(128)"},
};

using Table = QHash<QString, QHash<QString, QString>>;

Table buildTable()
{
    Table table;
    for (const ViewColumns &v : kViews) {
        QHash<QString, QString> &columns = table[QString::fromLatin1(v.view)];
        const QStringList items = QString::fromLatin1(v.columns).split(QLatin1String(", "));
        for (const QString &item : items) {
            const QString name = item.section(u' ', 0, 0);
            const QString type = item.section(u' ', 1);
            columns.insert(name, type == QLatin1String("sysname") ? QStringLiteral("nvarchar(128)") : type);
        }
    }
    QHash<QString, QString> &references = table[QStringLiteral("sysreferences")];
    for (int k = 1; k <= 16; ++k) {
        references.insert(QStringLiteral("fkey%1").arg(k), QStringLiteral("smallint"));
        references.insert(QStringLiteral("rkey%1").arg(k), QStringLiteral("smallint"));
    }
    // sys.tables, sys.views and sys.procedures give the columns they share with sys.objects.
    for (const char *list : {"sys_tables", "sys_views", "sys_procedures"})
        table.insert(QString::fromLatin1(list), table.value(QStringLiteral("sys_objects")));
    return table;
}

} // namespace

QString catalogColumnType(const QString &view, const QString &column)
{
    static const Table table = buildTable();
    return table.value(view.toLower()).value(column.toLower());
}

} // namespace localserver
