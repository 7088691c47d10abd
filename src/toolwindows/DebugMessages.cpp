#include "toolwindows/DebugMessages.h"

#include "catalog/CatalogReader.h"
#include "catalog/ObjectSchema.h"
#include "core/ErrorReport.h"
#include "core/MessageService.h"
#include "core/ServerDebugText.h"
#include "core/Settings.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");

} // namespace

void DebugShowServers()
{
    // One formatter for server records, so the password is masked in every display.
    MessageService::show(QStringLiteral("Server 1") + kCrLf + ServerInfoDebugText(SideReader(Source).server()) + kCrLf + kCrLf
                         + QStringLiteral("Server 2") + kCrLf + ServerInfoDebugText(SideReader(Target).server()));
}

void Debug_DebugGetObjSchemaById(ServerInfo &server, ObjectType objectType, const QString &dbName,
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
