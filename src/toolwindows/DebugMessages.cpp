#include "toolwindows/DebugMessages.h"

#include "catalog/ObjectSchema.h"
#include "core/ErrorReport.h"
#include "core/MessageService.h"
#include "core/Settings.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString flag(bool on)
{
    return on ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace

QString DebugServerToString(const ServerInfo &s)
{
    return kCrLf + QStringLiteral("AddSchema: ") + flag(s.blnAddSchema)
           + kCrLf + QStringLiteral("SchemaCheckPerformed: ") + flag(s.blnSchemaCheckPerformed)
           + kCrLf + QStringLiteral("SQLAuth: ") + flag(s.blnSQLAuth)
           + kCrLf + QStringLiteral("RegIndex: ") + QString::number(s.lngRegIndex)
           + kCrLf + QStringLiteral("LoginName: ") + s.strLoginName
           + kCrLf + QStringLiteral("MRUDb: ") + s.strMRUDb
           + kCrLf + QStringLiteral("Name: ") + s.strName
           + kCrLf + QStringLiteral("Password: ") + (s.strPassword.isEmpty() ? QString() : QStringLiteral("********"))
           + kCrLf + QStringLiteral("Version: ") + s.strVersion
           + kCrLf + QStringLiteral("LocalDb: ") + flag(s.blnLocalDb);
}

void DebugShowServers()
{
    MessageService::show(QStringLiteral("Server 1") + kCrLf + DebugServerToString(gudtServ[0]) + kCrLf + kCrLf
                         + QStringLiteral("Server 2") + kCrLf + DebugServerToString(gudtServ[1]));
}

void Debug_DebugGetObjSchemaById(ServerInfo &server, long objectType, const QString &dbName,
                                 const QString &objectName, long objectId)
{
    RunGuarded(QStringLiteral("modDebug"), QStringLiteral("Debug_DebugGetObjSchemaById"), [&] {
        MessageService::show(QStringLiteral("Server ver: ") + server.strVersion + QStringLiteral(", NumVersion = ")
                             + QString::number(server.lngNumVersion) + kCrLf + kCrLf
                             + QStringLiteral("Object Name: ") + objectName + kCrLf + kCrLf
                             + QStringLiteral("Object Id: ") + QString::number(objectId));
        QString schema;
        if (Db_GetObjSchemaById(server, objectType, dbName, objectId, schema))
            MessageService::show(QStringLiteral("lstrSchema: ") + schema);
    });
}
