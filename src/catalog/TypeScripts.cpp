#include "catalog/TypeScripts.h"

#include "catalog/ObjectScripts.h"
#include "catalog/Permissions.h"
#include "catalog/ScriptPaneText.h"
#include "catalog/TableStructure.h"

QString ReadPaneScript(ServerInfo &server, ObjectType type, const QString &name, const QString &dbName, long id,
                       long permissionSeq, Side side, bool *ok, bool *known)
{
    *known = true;
    switch (ScriptKindOf(type)) {
    case ScriptKind::Module:
        return GetObjectText(server, name, dbName, type, id, ok);
    case ScriptKind::Table: {
        long ignored = 0;
        bool pkOnly = false;
        return GetTableCreateText(server, name, dbName, false, ignored, id, QString(), pkOnly, QString(), ok);
    }
    case ScriptKind::Relationship:
        return GetRelationshipText(server, name, dbName, id, ok);
    case ScriptKind::Constraint:
        return GetConstraintText(server, name, dbName, id);
    case ScriptKind::Permission:
        return permissionSeq < 1 ? QString() : GetPermissionText(side, permissionSeq);
    case ScriptKind::None:
        break;
    }
    *known = false;
    return QString();
}

QString ReadCompareScript(ServerInfo &server, ObjectType type, const ObjectRef &ref, const QString &dbName,
                          long &ignoredColumns, bool *ok)
{
    switch (ScriptKindOf(type)) {
    case ScriptKind::Table: {
        bool primaryKeyOnly = false;
        return GetTableCreateText(server, ref.name, dbName, true, ignoredColumns, ref.id, QString(), primaryKeyOnly,
                                  QString(), ok);
    }
    case ScriptKind::Relationship:
        return GetRelationshipText(server, ref.name, dbName, ref.id, ok);
    case ScriptKind::Constraint:
        return GetConstraintText(server, ref.name, dbName, ref.id, ok);
    default:
        return GetObjectText(server, ref.name, dbName, type, ref.id, ok);
    }
}
