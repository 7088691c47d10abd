#pragma once

#include <array>
#include <cstddef>

// The object types and everything the program says or does differently by type, one row
// per type. Lists, scripts, the type chooser, the compare-all boxes and sections, the
// database information report and the saved comparisons' type flags all read this table;
// a new object type is a new code below and a new row (plus its script reader when its
// script is of a new kind).

/// Object type codes; every catalog query, list, script and comparison is keyed by one.
enum ObjectType : long {
    otProcedure = 10,
    otFunction = 20,      ///< inline, scalar and table-valued
    otView = 30,
    otTrigger = 40,
    otTable = 50,
    otRelationship = 60,  ///< foreign keys
    otIndex = 70,         ///< no list, script or comparison handles it
    otConstraint = 80,    ///< clustered indexes whose name begins with "pk"
    otPermission = 90
};

/// The type of a code as a combo's item data or a saved file holds it. The code is kept as it
/// is, known or not: code that meets a code without a row (none chosen, a damaged file) goes on
/// treating it as it always did, as no type's row.
constexpr ObjectType ObjectTypeOf(long code) { return static_cast<ObjectType>(code); }

/// When a type takes part in a list of types (the chooser, Compare All).
enum class TypeShown : unsigned char {
    Always,
    WithConstraints,   ///< while constraints are analysed as a type of their own
    WithPermissions,   ///< while permissions are compared
    Never
};

/// How a type's script is read; each kind has its readers in the catalog.
enum class ScriptKind : unsigned char {
    None,
    Module,         ///< the text the server keeps (procedures, functions, views, triggers)
    Table,          ///< CREATE TABLE built from the columns
    Relationship,   ///< the foreign key's description
    Constraint,     ///< the primary key's description
    Permission      ///< the permission record the list was read into
};

struct ObjectTypeRow {
    ObjectType type;
    const char *singular;         ///< "Procedure": script headers, messages
    const char *plural;           ///< "procedures": reports, messages, tooltips
    const char *caption;          ///< "Procedures": the chooser, the compare-all boxes, saved comparisons
    const char *menuCaption;      ///< "&Procedures": the bulk-comparison menus; nullptr: none
    int encIndex;                 ///< flag position in EncObjTypes texts and compare-all box; -1: none
    int typeOption;               ///< the main window's type option number; -1: none
    TypeShown chooser;            ///< entry of the object-type chooser (in row order)
    TypeShown compareAll;         ///< section of Compare All when ticked (in flag order)
    bool dbInfo;                  ///< section of the database information report (in row order)
    bool allObjects;              ///< in the list of every object (in code order)
    bool programmable;            ///< references to other objects can be checked
    bool schemaFiltered;          ///< the pane's schema filter narrows its list
    ScriptKind script;
    const char *listCondition;    ///< sysobjects condition of its list and count; nullptr: none
    const char *listSql;          ///< its own list statement when it has no condition; nullptr: none
    const char *countSql;         ///< its own count statement when it has no condition; nullptr: none
    const char *ownerCondition;   ///< sysobjects (so) condition of the owner look-up; nullptr: none
    const char *dropCondition;    ///< condition of the script header's DROP; nullptr: no header type
    const char *schemaSql;        ///< schema look-up by name (2005 on), before the quoted name
    const char *schemaSqlEnd;     ///< ... and after it
    const char *schemaSqlOld;     ///< the same before 2005; nullptr: as from 2005
    const char *schemaSqlOldEnd;
};

#define QVN_RELATIONSHIP_JOINS \
    "INNER JOIN sysobjects so ON sr.constid = so.id " \
    "INNER JOIN sysobjects sof ON sof.id = sr.fkeyid " \
    "INNER JOIN sysobjects sor ON sor.id = sr.rkeyid " \
    "INNER JOIN syscolumns scf ON scf.id = sof.id AND scf.colid = sr.fkey1 " \
    "INNER JOIN syscolumns scr ON scr.id = sor.id AND scr.colid = sr.rkey1 "

/// Every object type, in the order the chooser, the menus and the reports show them.
inline constexpr ObjectTypeRow kObjectTypeRows[] = {
    {.type = otTable, .singular = "Table", .plural = "tables", .caption = "Tables", .menuCaption = "&Tables",
     .encIndex = 0, .typeOption = 0, .chooser = TypeShown::Always, .compareAll = TypeShown::Always,
     .dbInfo = true, .allObjects = true, .programmable = false, .schemaFiltered = true,
     .script = ScriptKind::Table,
     .listCondition = "OBJECTPROPERTY(id, N'IsUserTable') = 1", .listSql = nullptr, .countSql = nullptr,
     .ownerCondition = "so.xtype = 'U'", .dropCondition = "OBJECTPROPERTY(id, 'IsTable') = 1",
     // TABLES lists views as well: a view of the same name must not lend its schema.
     .schemaSql = "SELECT TABLE_SCHEMA FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_TYPE = 'BASE TABLE' "
                  "AND TABLE_NAME = ",
     .schemaSqlEnd = "", .schemaSqlOld = nullptr, .schemaSqlOldEnd = nullptr},
    {.type = otProcedure, .singular = "Procedure", .plural = "procedures", .caption = "Procedures",
     .menuCaption = "&Procedures", .encIndex = 1, .typeOption = 1, .chooser = TypeShown::Always,
     .compareAll = TypeShown::Always, .dbInfo = true, .allObjects = true, .programmable = true,
     .schemaFiltered = true, .script = ScriptKind::Module,
     .listCondition = "OBJECTPROPERTY(id, N'IsProcedure') = 1", .listSql = nullptr, .countSql = nullptr,
     .ownerCondition = "so.xtype = 'P'", .dropCondition = "OBJECTPROPERTY(id, 'IsProcedure') = 1",
     .schemaSql = "SELECT ROUTINE_SCHEMA FROM INFORMATION_SCHEMA.ROUTINES WHERE ROUTINE_NAME = ",
     .schemaSqlEnd = "", .schemaSqlOld = nullptr, .schemaSqlOldEnd = nullptr},
    {.type = otFunction, .singular = "Function", .plural = "functions", .caption = "Functions",
     .menuCaption = "&Functions", .encIndex = 2, .typeOption = 2, .chooser = TypeShown::Always,
     .compareAll = TypeShown::Always, .dbInfo = true, .allObjects = true, .programmable = true,
     .schemaFiltered = true, .script = ScriptKind::Module,
     // In parentheses, so the conditions appended to it apply to every function kind.
     .listCondition = "(OBJECTPROPERTY(id, N'IsInlineFunction') = 1 or OBJECTPROPERTY(id, N'IsScalarFunction') = 1 "
                      " or OBJECTPROPERTY(id, N'IsTableFunction') = 1)",
     .listSql = nullptr, .countSql = nullptr,
     // every kind of function: scalar, inline and table-valued
     .ownerCondition = "so.xtype IN ('FN', 'IF', 'TF')", .dropCondition = "xtype in ('FN', 'IF', 'TF')",
     .schemaSql = "SELECT ROUTINE_SCHEMA FROM INFORMATION_SCHEMA.ROUTINES WHERE ROUTINE_NAME = ",
     .schemaSqlEnd = "", .schemaSqlOld = nullptr, .schemaSqlOldEnd = nullptr},
    {.type = otView, .singular = "View", .plural = "views", .caption = "Views", .menuCaption = "&Views",
     .encIndex = 3, .typeOption = 3, .chooser = TypeShown::Always, .compareAll = TypeShown::Always,
     .dbInfo = true, .allObjects = true, .programmable = true, .schemaFiltered = true,
     .script = ScriptKind::Module,
     .listCondition = "OBJECTPROPERTY(id, N'IsView') = 1", .listSql = nullptr, .countSql = nullptr,
     .ownerCondition = "so.xtype = 'V'", .dropCondition = "OBJECTPROPERTY(id, 'IsView') = 1",
     .schemaSql = "SELECT TABLE_SCHEMA FROM INFORMATION_SCHEMA.VIEWS WHERE TABLE_NAME = ",
     .schemaSqlEnd = "", .schemaSqlOld = nullptr, .schemaSqlOldEnd = nullptr},
    {.type = otTrigger, .singular = "Trigger", .plural = "triggers", .caption = "Triggers",
     .menuCaption = "T&riggers", .encIndex = 4, .typeOption = 4, .chooser = TypeShown::Always,
     .compareAll = TypeShown::Always, .dbInfo = true, .allObjects = true, .programmable = false,
     .schemaFiltered = false, .script = ScriptKind::Module,
     .listCondition = "OBJECTPROPERTY(id, N'IsTrigger') = 1", .listSql = nullptr, .countSql = nullptr,
     .ownerCondition = "so.xtype = 'TR'", .dropCondition = "OBJECTPROPERTY(id, 'IsTrigger') = 1",
     // A trigger lives in its table's schema, whatever its text names.
     .schemaSql = "SELECT SCHEMA_NAME([schema_id]) FROM sys.objects WHERE [type] = 'TR' AND [name] = ",
     .schemaSqlEnd = " ORDER BY [object_id]",
     .schemaSqlOld = "SELECT USER_NAME(uid) FROM sysobjects WHERE xtype = 'TR' AND [name] = ",
     .schemaSqlOldEnd = " ORDER BY [id]"},
    {.type = otRelationship, .singular = "Relationship", .plural = "relationships", .caption = "Relationships",
     .menuCaption = "R&elationships", .encIndex = 5, .typeOption = 5, .chooser = TypeShown::Always,
     .compareAll = TypeShown::Always, .dbInfo = true, .allObjects = true, .programmable = false,
     .schemaFiltered = false, .script = ScriptKind::Relationship, .listCondition = nullptr,
     .listSql = "SELECT so.name AS name, so.refdate AS refdate, so.id AS id FROM sysreferences sr "
                QVN_RELATIONSHIP_JOINS "ORDER BY so.name",
     .countSql = "SELECT COUNT (*) AS RecsCount FROM sysreferences sr " QVN_RELATIONSHIP_JOINS,
     .ownerCondition = "so.xtype = 'F'", .dropCondition = "OBJECTPROPERTY(id, 'IsRelationship') = 1",
     .schemaSql = nullptr, .schemaSqlEnd = nullptr, .schemaSqlOld = nullptr, .schemaSqlOldEnd = nullptr},
    {.type = otIndex, .singular = "Object", .plural = "objects", .caption = nullptr, .menuCaption = nullptr,
     .encIndex = -1, .typeOption = 6, .chooser = TypeShown::Never, .compareAll = TypeShown::Never,
     .dbInfo = false, .allObjects = false, .programmable = false, .schemaFiltered = false,
     .script = ScriptKind::None, .listCondition = nullptr, .listSql = nullptr, .countSql = nullptr,
     .ownerCondition = nullptr, .dropCondition = nullptr,
     .schemaSql = nullptr, .schemaSqlEnd = nullptr, .schemaSqlOld = nullptr, .schemaSqlOldEnd = nullptr},
    {.type = otConstraint, .singular = "Constraint", .plural = "constraints", .caption = "Constraints",
     .menuCaption = "&Constraints", .encIndex = 6, .typeOption = -1, .chooser = TypeShown::WithConstraints,
     .compareAll = TypeShown::WithConstraints, .dbInfo = false, .allObjects = true, .programmable = false,
     .schemaFiltered = false, .script = ScriptKind::Constraint, .listCondition = nullptr,
     // Joined to the table itself, so tables without child objects are not lost.
     .listSql = "SELECT DISTINCT si.name as [name], so2.refdate AS refdate, so2.id AS id  "
                "FROM sysobjects so2 INNER JOIN sysindexkeys sk ON so2.id = sk.id "
                "INNER JOIN sysindexes si ON sk.id = si.id AND sk.indid = si.indid "
                "INNER JOIN syscolumns sc ON sk.id = sc.id AND sk.colid = sc.colid "
                "WHERE si.indid = 1 AND  si.name LIKE 'pk%' AND "
                "INDEXPROPERTY(si.id, si.name, 'IsStatistics') = 0 AND "
                "INDEXPROPERTY(si.id, si.name, 'IsHypothetical') = 0 "
                "ORDER BY si.name",
     .countSql = nullptr, .ownerCondition = nullptr, .dropCondition = nullptr,
     .schemaSql = nullptr, .schemaSqlEnd = nullptr, .schemaSqlOld = nullptr, .schemaSqlOldEnd = nullptr},
    // Its list statement is built apart (it reads the permission records, not sysobjects).
    {.type = otPermission, .singular = "Permission", .plural = "permissions", .caption = "Permissions",
     .menuCaption = nullptr, .encIndex = 7, .typeOption = -1, .chooser = TypeShown::WithPermissions,
     .compareAll = TypeShown::Never, .dbInfo = false, .allObjects = false, .programmable = false,
     .schemaFiltered = false, .script = ScriptKind::Permission, .listCondition = nullptr, .listSql = nullptr,
     .countSql = nullptr, .ownerCondition = nullptr, .dropCondition = nullptr,
     .schemaSql = nullptr, .schemaSqlEnd = nullptr, .schemaSqlOld = nullptr, .schemaSqlOldEnd = nullptr},
};

#undef QVN_RELATIONSHIP_JOINS

// Helpers that build the constants below from the rows, at compile time.
namespace object_type_table {
template <typename Pred>
constexpr int countRows(Pred pred)
{
    int n = 0;
    for (const ObjectTypeRow &row : kObjectTypeRows)
        if (pred(row))
            ++n;
    return n;
}
template <int N, typename Pred>
constexpr std::array<ObjectType, size_t(N)> typesWhere(Pred pred)
{
    std::array<ObjectType, size_t(N)> types{};
    size_t i = 0;
    for (const ObjectTypeRow &row : kObjectTypeRows)
        if (pred(row))
            types[i++] = row.type;
    return types;
}
constexpr int maxEncIndex()
{
    int n = -1;
    for (const ObjectTypeRow &row : kObjectTypeRows)
        n = row.encIndex > n ? row.encIndex : n;
    return n;
}
constexpr int maxMenuEncIndex()
{
    int n = -1;
    for (const ObjectTypeRow &row : kObjectTypeRows)
        n = row.menuCaption && row.encIndex > n ? row.encIndex : n;
    return n;
}
constexpr bool inDbInfo(const ObjectTypeRow &row) { return row.dbInfo; }
constexpr bool inCompareAll(const ObjectTypeRow &row) { return row.compareAll != TypeShown::Never; }
constexpr bool inAllObjects(const ObjectTypeRow &row) { return row.allObjects; }
template <size_t N>
constexpr std::array<ObjectType, N> byCode(std::array<ObjectType, N> types)
{
    for (size_t i = 1; i < N; ++i)
        for (size_t k = i; k > 0 && types[k - 1] > types[k]; --k) {
            const ObjectType t = types[k];
            types[k] = types[k - 1];
            types[k - 1] = t;
        }
    return types;
}
} // namespace object_type_table

/// The flags of EncObjTypes texts and the boxes of the compare-all dialogs.
inline constexpr int kEncObjTypeCount = object_type_table::maxEncIndex() + 1;
/// The commands of each bulk-comparison menu: command k compares the type of flag k.
inline constexpr int kTypeMenuCount = object_type_table::maxMenuEncIndex() + 1;
/// The compare-all sections a run may show (one progress line each).
inline constexpr int kCompareAllTypeCount = object_type_table::countRows(object_type_table::inCompareAll);
/// The sections of the database information report.
inline constexpr int kDbInfoTypeCount = object_type_table::countRows(object_type_table::inDbInfo);
/// The types of the database information report, in their order.
inline constexpr std::array<ObjectType, size_t(kDbInfoTypeCount)> kDbInfoTypes =
    object_type_table::typesWhere<kDbInfoTypeCount>(object_type_table::inDbInfo);

/// The types in the list of every object, in code order.
inline constexpr int kAllObjectsTypeCount = object_type_table::countRows(object_type_table::inAllObjects);
inline constexpr std::array<ObjectType, size_t(kAllObjectsTypeCount)> kAllObjectsTypes =
    object_type_table::byCode(object_type_table::typesWhere<kAllObjectsTypeCount>(object_type_table::inAllObjects));

/// The row of a type code; nullptr for a code without one.
const ObjectTypeRow *FindObjectTypeRow(ObjectType type);
/// The row whose flag position is `encIndex`; nullptr for any other.
const ObjectTypeRow *FindObjectTypeRowByEncIndex(int encIndex);
/// The script kind of a type code; None for a code without a row.
ScriptKind ScriptKindOf(ObjectType type);
/// Whether a list showing types by `shown` holds it under the two switches.
bool IsTypeShown(TypeShown shown, bool analyzeConstraints, bool comparePermissions);
