#include "tabledata/ViewValueText.h"

#include "platform/ado/Recordset.h"

#include <QDateTime>

QString ViewValueText(const QVariant &value)
{
    if (value.isNull())
        return QStringLiteral("Null");
    switch (value.typeId()) {
    case QMetaType::QByteArray:
        return QStringLiteral("0x") + QString::fromLatin1(value.toByteArray().toHex().toUpper());
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        const QString base = dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        return dt.time().msec() ? base + dt.toString(QStringLiteral(".zzz")) : base;
    }
    case QMetaType::QTime: {
        const QTime t = value.toTime();
        const QString base = t.toString(QStringLiteral("hh:mm:ss"));
        return t.msec() ? base + t.toString(QStringLiteral(".zzz")) : base;
    }
    default:
        return ado::valueToText(value);
    }
}
