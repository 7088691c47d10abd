#include "catalog/Permissions.h"

#include "catalog/CatalogQuery.h"
#include "core/ErrorReport.h"
#include "core/MessageService.h"

QVector<PermissionRecord> gudtPermissionsSource;
QVector<PermissionRecord> gudtPermissionsTarget;

namespace {
const QString kModule = QStringLiteral("modPermissions");
}

bool ConvertRecordsetToPermissionsArray(ado::Recordset &rs, QVector<PermissionRecord> &records,
                                        long &count)
{
    count = 0;
    records.clear();
    return RunGuarded(kModule, QStringLiteral("ConvertRecordsetToPermissionsArray"), [&] {
        if (!rs.isOpen() || (rs.bof() && rs.eof()))
            return;
        if (rs.fieldCount() < 9)
            throw QvnError(-1, QStringLiteral("The permission list has too few columns."));
        for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
            PermissionRecord r;
            r.lngSeq = count + 1;
            r.lngObjectId = FieldLong(rs, 0);
            r.strTypeDesc = rs.text(1);
            r.strSchemaName = rs.text(2);
            r.strName = rs.text(3);
            r.lngMinorId = FieldLong(rs, 4);
            r.strMinorName = rs.text(5);
            r.strStateDesc = rs.text(6);
            r.strPermissionName = rs.text(7);
            r.strObjectType = rs.text(8).trimmed();
            records.append(r);
            ++count;
        }
    });
}

bool ConvertPermissionsArrayToTwoStrArray(const QVector<PermissionRecord> &records,
                                          QVector<TwoStrRecord> &list, long count)
{
    list.clear();
    return RunGuarded(kModule, QStringLiteral("ConvertPermissionsArrayToTwoStrArray"), [&] {
        for (long i = 0; i < count && i < records.size(); ++i) {
            const PermissionRecord &r = records.at(i);
            TwoStrRecord e;
            e.strName = r.strPermissionName + QLatin1Char(' ') + GetObjectShortName(r)
                        + QLatin1Char(' ') + r.strName;
            e.strRefDate = r.strStateDesc;
            e.lngId = r.lngSeq;
            list.append(e);
        }
    });
}

QString GetObjectShortName(const PermissionRecord &record)
{
    if (record.strObjectType == QLatin1String("IF"))
        return QStringLiteral("FUNCTION");
    if (record.strObjectType == QLatin1String("U"))
        return record.lngMinorId > 0 ? QStringLiteral("TABLE COLUMN") : QStringLiteral("TABLE");
    if (record.strObjectType == QLatin1String("V"))
        return QStringLiteral("VIEW");
    return record.strTypeDesc;
}

QString GetPermissionText(long side, long lngSeq)
{
    QString text;
    RunGuarded(kModule, QStringLiteral("GetPermissionText"), [&] {
        if (side != 0 && side != 1) {
            MessageService::show(QStringLiteral("GetPermissionText - wrong parameter passed."),
                                 QString(), MsgIcon::Exclamation);
            return;
        }
        if (lngSeq < 1)
            return;
        text = PermissionText(side == 0 ? gudtPermissionsSource : gudtPermissionsTarget, lngSeq);
    });
    return text;
}

QString PermissionText(const QVector<PermissionRecord> &records, long lngSeq)
{
    for (const PermissionRecord &r : records) {
        if (r.lngSeq != lngSeq)
            continue;
        QString object = r.strTypeDesc + QLatin1Char(' ');
        if (!r.strSchemaName.isEmpty())
            object += r.strSchemaName + QLatin1Char('.');
        object += r.strName;
        if (r.lngMinorId > 0)
            object += QLatin1Char('.') + r.strMinorName;
        return r.strPermissionName + kCrLf + object + kCrLf + r.strStateDesc;
    }
    return QString();
}
