#include "catalog/Owners.h"

#include "catalog/CatalogQuery.h"
#include "catalog/DataErrors.h"
#include "catalog/ObjectTypes.h"
#include "core/ErrorReport.h"
#include "core/SqlText.h"
#include "core/Utilities.h"

namespace {
const QString kModule = QStringLiteral("modOwner");
// A record set that could not be turned into names (no query error to report).
constexpr int kStepConversion = -2;

QString XtypeCondition(ObjectType lngType)
{
    const ObjectTypeRow *row = FindObjectTypeRow(lngType);
    return row && row->ownerCondition ? QString::fromLatin1(row->ownerCondition) : QString();
}
} // namespace

ReadResult<QString> ReadOwner(ServerInfo &server, const QString &dbName, const QString &objName, ObjectType lngType)
{
    return ReadOwner(server, dbName, ObjectRef{QString(), objName, 0}, lngType);
}

ReadResult<QString> ReadOwner(ServerInfo &server, const QString &dbName, const ObjectRef &object, ObjectType lngType)
{
    const QString &objName = object.name;
    const long objectId = object.id;
    ReadResult<QString> result;
    const QString xtype = XtypeCondition(lngType);
    if (xtype.isEmpty())
        return result;
    QString sql = QStringLiteral("SELECT so.name AS ObjectName, su.name AS Owner "
                                 "FROM sysobjects so INNER JOIN sysusers su ON so.uid = su.uid ");
    if (objectId >= 1)
        sql += QStringLiteral("WHERE so.id = ") + QString::number(objectId);
    else
        sql += QStringLiteral("WHERE so.name = ") + QuoteLiteral(objName);
    sql += QStringLiteral(" AND ") + xtype;
    ado::Recordset rs;
    if (!ReadCatalogQuery(server, sql, rs, dbName, result.error))
        return result;
    if (rs.isOpen() && !rs.eof())
        result.value = rs.text(QStringLiteral("Owner"));
    return result;
}

QString GetOwner(ServerInfo &server, const QString &dbName, const ObjectRef &object, ObjectType lngType)
{
    return ReadAndReport(kModule, QStringLiteral("GetOwner"),
                         [&] { return ReadOwner(server, dbName, object, lngType); }).value;
}

QString GetOwner(ServerInfo &server, const QString &dbName, const QString &objName, ObjectType lngType)
{
    return GetOwner(server, dbName, ObjectRef{QString(), objName, 0}, lngType);
}

ReadResult<QStringList> ReadAllOwners(ServerInfo &server, const QString &dbName, bool sorted)
{
    ReadResult<QStringList> result;
    ado::Recordset rs;
    QString sql = QStringLiteral("SELECT DISTINCT su.name AS Owner "
                                 "FROM sysobjects so INNER JOIN sysusers su ON so.uid = su.uid ");
    if (sorted)
        sql += QStringLiteral("ORDER BY su.name");
    if (!ReadCatalogQuery(server, sql, rs, dbName, result.error))
        return result;
    if (sorted) {
        long n = 0;
        if (!ConvertRecordsetToStrArray(rs, result.value, n)) {
            result.value.clear();
            result.error = ErrorOf(0, QString());
            result.error.step = kStepConversion;
        }
        return result;
    }
    for (rs.moveFirst(); rs.isOpen() && !rs.eof(); rs.moveNext()) {
        const QString owner = rs.text(0);
        if (!owner.isEmpty())
            result.value << owner;
    }
    return result;
}

long GetAllOwners(ServerInfo &server, const QString &dbName, long, QString &list)
{
    list.clear();
    const ReadResult<QStringList> read = ReadAndReport(kModule, QStringLiteral("GetAllOwners"),
                                                       [&] { return ReadAllOwners(server, dbName, false); });
    if (!read.ok())
        return -1;
    for (const QString &owner : read.value)
        list += owner + QLatin1Char(',');
    return long(read.value.size());
}

long GetAllOwnersIntoArray(ServerInfo &server, const QString &dbName, QStringList &names)
{
    GuardedError error;
    const ReadResult<QStringList> read = ReadAndReport(kModule, QStringLiteral("GetAllOwnersIntoArray"), [&] {
        ReadResult<QStringList> r = ReadAllOwners(server, dbName, true);
        // A list that could not be converted has no query error to report.
        if (r.error.step == kStepConversion) {
            error = r.error;
            r.error = GuardedError();
        }
        return r;
    });
    names = read.value;
    return read.ok() && !error ? long(names.size()) : -1;
}
