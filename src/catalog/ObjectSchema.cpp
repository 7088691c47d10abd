#include "catalog/ObjectSchema.h"

#include "catalog/CatalogQuery.h"
#include "catalog/DataErrors.h"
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

ReadResult<ObjectSchemaRead> ReadObjSchemaById(ServerInfo &server, const QString &dbName, long objectId)
{
    ReadResult<ObjectSchemaRead> result;
    const long major = ServerMajor(server);
    const QString id = QString::number(objectId);
    const QString ownerQuery = QStringLiteral("SELECT USER_NAME(uid) FROM sysobjects WHERE [id] = ") + id;
    const QString schemaQuery = QStringLiteral("SELECT OBJECT_SCHEMA_NAME([object_id]) FROM sys.objects WHERE [object_id] = ") + id;
    // On 2005 and later the owner of sysobjects is a schema id; SCHEMA_NAME reads it
    // on every build, also before OBJECT_SCHEMA_NAME existed.
    const QString schemaIdQuery = QStringLiteral("SELECT SCHEMA_NAME([schema_id]) FROM sys.objects WHERE [object_id] = ") + id;
    QString sql;
    if (major < 9)
        sql = ownerQuery;
    else if (Is_OBJECT_SCHEMA_NAME_Implemented(server.strVersion, major))
        sql = schemaQuery;
    else
        sql = schemaIdQuery;
    ado::Recordset rs;
    long number = 0;
    QString description;
    bool ran = RunCatalogQuery(server, sql, rs, dbName, true, &number, &description);
    if (!ran && sql == schemaQuery && number == kInvalidFunction) {
        result.value.retried = true;
        number = 0;
        ran = RunCatalogQuery(server, schemaIdQuery, rs, dbName, true, &number, &description);
    }
    if (!ran) {
        result.error = ErrorOf(number, description);
        return result;
    }
    if (rs.isOpen() && !rs.eof())
        result.value.schema = rs.text(0);
    rs.close();
    return result;
}

bool Db_GetObjSchemaById(ServerInfo &server, ObjectType, const QString &dbName, long objectId,
                         QString &schema)
{
    schema.clear();
    if (objectId < 1)
        return false;
    ReadResult<ObjectSchemaRead> read;
    const GuardedError thrown = CatchGuarded([&] { read = ReadObjSchemaById(server, dbName, objectId); });
    if (thrown) {
        ReportGuarded(thrown, kModule, QStringLiteral("Db_GetObjSchemaById"),
                      QStringLiteral("VerNum=") + QString::number(server.lngNumVersion)
                          + QStringLiteral(",SQLServerVersion=") + server.strVersion
                          + QStringLiteral(",NumVersion=") + QString::number(server.lngNumVersion)
                          + QStringLiteral(",ErrorFixTried=")
                          + (read.value.retried ? QStringLiteral("True") : QStringLiteral("False"))
                          + QStringLiteral(",ObjId=") + QString::number(objectId));
        return false;
    }
    ReportDataAccessError(read.error);
    schema = read.value.schema;
    return read.ok();
}
