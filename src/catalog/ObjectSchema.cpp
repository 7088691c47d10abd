#include "catalog/ObjectSchema.h"

#include "catalog/CatalogQuery.h"
#include "core/ErrorReport.h"
#include "core/Utilities.h"

namespace {
const QString kModule = QStringLiteral("modSql");
constexpr long kInvalidFunction = 195;   // "... is not a recognized built-in function name"
}

bool Is_OBJECT_SCHEMA_NAME_Implemented(const QString &version, long major)
{
    bool result = false;
    RunGuarded(kModule, QStringLiteral("Is_OBJECT_SCHEMA_NAME_Implemented"), [&] {
        const QString text = version.trimmed();
        const long m = major == -1 ? GetMajorVersion(text) : major;
        if (m != 9) {
            result = m > 9;
            return;
        }
        // 9.00.3042 (2005 SP2) brought the function; later builds and four-part texts count.
        const QStringList parts = text.split(QLatin1Char('.'));
        if (parts.size() < 3 || GetMajorVersion(text) != 9)
            return;
        bool ok = false;
        const long build = parts.at(2).trimmed().toLong(&ok);
        result = ok && build >= 3042;
    });
    return result;
}

bool Db_GetObjSchemaById(ServerInfo &server, long, const QString &dbName, long objectId,
                         QString &schema)
{
    schema.clear();
    if (objectId < 1)
        return false;
    const long major = ServerMajor(server);
    const long numVersion = server.lngNumVersion;
    const QString version = server.strVersion;
    bool result = false;
    bool retried = false;
    const GuardedError error = CatchGuarded([&] {
        const QString id = QString::number(objectId);
        const QString ownerQuery = QStringLiteral("SELECT USER_NAME(uid) FROM sysobjects WHERE [id] = ") + id;
        const QString schemaQuery = QStringLiteral("SELECT OBJECT_SCHEMA_NAME([object_id]) FROM sys.objects WHERE [object_id] = ") + id;
        // On 2005 and later the owner of sysobjects is a schema id; SCHEMA_NAME reads it
        // on every build, also before OBJECT_SCHEMA_NAME existed.
        const QString schemaIdQuery = QStringLiteral("SELECT SCHEMA_NAME([schema_id]) FROM sys.objects WHERE [object_id] = ") + id;
        QString sql;
        if (major < 9)
            sql = ownerQuery;
        else if (Is_OBJECT_SCHEMA_NAME_Implemented(version, major))
            sql = schemaQuery;
        else
            sql = schemaIdQuery;
        ado::Recordset rs;
        long number = 0;
        QString description;
        bool ran = RunCatalogQuery(server, sql, rs, dbName, false, &number, &description);
        if (!ran && sql == schemaQuery && number == kInvalidFunction) {
            retried = true;
            number = 0;
            ran = RunCatalogQuery(server, schemaIdQuery, rs, dbName, false, &number, &description);
        }
        if (ran) {
            if (rs.isOpen() && !rs.eof())
                schema = rs.text(0);
            rs.close();
            result = true;
        }
    });
    if (error) {
        ReportGuarded(error, kModule, QStringLiteral("Db_GetObjSchemaById"),
                      QStringLiteral("VerNum=") + QString::number(numVersion)
                          + QStringLiteral(",SQLServerVersion=") + version
                          + QStringLiteral(",NumVersion=") + QString::number(server.lngNumVersion)
                          + QStringLiteral(",ErrorFixTried=")
                          + (retried ? QStringLiteral("True") : QStringLiteral("False"))
                          + QStringLiteral(",ObjId=") + QString::number(objectId));
        result = false;
    }
    return result;
}
