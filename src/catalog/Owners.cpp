#include "catalog/Owners.h"

#include "catalog/CatalogQuery.h"
#include "catalog/ObjectTypes.h"
#include "core/ErrorReport.h"
#include "core/SqlText.h"
#include "core/Utilities.h"

namespace {
const QString kModule = QStringLiteral("modOwner");

QString XtypeCondition(long lngType)
{
    switch (lngType) {
    case otProcedure: return QStringLiteral("so.xtype = 'P'");
    // every kind of function: scalar, inline and table-valued
    case otFunction: return QStringLiteral("so.xtype IN ('FN', 'IF', 'TF')");
    case otView: return QStringLiteral("so.xtype = 'V'");
    case otTrigger: return QStringLiteral("so.xtype = 'TR'");
    case otTable: return QStringLiteral("so.xtype = 'U'");
    case otRelationship: return QStringLiteral("so.xtype = 'F'");
    default: return QString();
    }
}
} // namespace

QString GetOwner(ServerInfo &server, const QString &dbName, const QString &objName, long lngType,
                 long objectId)
{
    QString result;
    RunGuarded(kModule, QStringLiteral("GetOwner"), [&] {
        const QString xtype = XtypeCondition(lngType);
        if (xtype.isEmpty())
            return;
        QString sql = QStringLiteral("SELECT so.name AS ObjectName, su.name AS Owner "
                                     "FROM sysobjects so INNER JOIN sysusers su ON so.uid = su.uid ");
        if (objectId >= 1)
            sql += QStringLiteral("WHERE so.id = ") + QString::number(objectId);
        else
            sql += QStringLiteral("WHERE so.name = ") + QuoteLiteral(objName);
        sql += QStringLiteral(" AND ") + xtype;
        ado::Recordset rs;
        if (!RunCatalogQuery(server, sql, rs, dbName) || !rs.isOpen() || rs.eof())
            return;
        result = rs.text(QStringLiteral("Owner"));
    });
    return result;
}

long GetAllOwners(ServerInfo &server, const QString &dbName, long, QString &list)
{
    list.clear();
    long count = 0;
    const bool ran = RunGuarded(kModule, QStringLiteral("GetAllOwners"), [&] {
        ado::Recordset rs;
        if (!RunCatalogQuery(server,
                             QStringLiteral("SELECT DISTINCT su.name AS Owner "
                                            "FROM sysobjects so INNER JOIN sysusers su ON so.uid = su.uid "),
                             rs, dbName)) {
            count = -1;
            return;
        }
        for (rs.moveFirst(); rs.isOpen() && !rs.eof(); rs.moveNext()) {
            const QString owner = rs.text(0);
            if (owner.isEmpty())
                continue;
            list += owner + QLatin1Char(',');
            ++count;
        }
    });
    if (!ran || count < 0) {
        list.clear();
        return -1;
    }
    return count;
}

long GetAllOwnersIntoArray(ServerInfo &server, const QString &dbName, QStringList &names)
{
    names.clear();
    long count = -1;
    RunGuarded(kModule, QStringLiteral("GetAllOwnersIntoArray"), [&] {
        ado::Recordset rs;
        if (!RunCatalogQuery(server,
                             QStringLiteral("SELECT DISTINCT su.name AS Owner "
                                            "FROM sysobjects so INNER JOIN sysusers su ON so.uid = su.uid "
                                            "ORDER BY su.name"),
                             rs, dbName))
            return;
        long n = 0;
        if (ConvertRecordsetToStrArray(rs, names, n))
            count = n;
    });
    return count;
}
