#include "catalog/ObjectRef.h"

#include "catalog/CatalogQuery.h"
#include "core/SqlText.h"

namespace {

bool holdsSeparator(const QString &part)
{
    return part.contains(QLatin1Char('.')) || part.contains(QLatin1Char('['))
           || part.contains(QLatin1Char(']'));
}

} // namespace

QString ObjectRef::sqlText() const
{
    if (schema.isEmpty())
        return QuoteName(name);
    return QuoteName(schema) + QLatin1Char('.') + QuoteName(name);
}

QString ObjectRef::displayText() const
{
    if (schema.isEmpty())
        return name;
    return schema + QLatin1Char('.') + name;
}

QString ObjectRef::storageKey() const
{
    if (holdsSeparator(schema) || holdsSeparator(name))
        return sqlText();
    return displayText();
}

ObjectRef ObjectRefOf(const TwoStrRecord &entry)
{
    ObjectRef ref;
    ref.schema = entry.strSchema;
    ref.name = entry.strName;
    // A list qualifies a repeated name as its schema, a dot and the name: the name is what
    // follows that known schema, whatever dots either holds.
    const QString prefix = entry.strSchema + QLatin1Char('.');
    if (!entry.strSchema.isEmpty() && entry.strName.startsWith(prefix))
        ref.name = entry.strName.mid(prefix.size());
    ref.id = entry.lngId;
    return ref;
}

ObjectRef ObjectRefOfListText(const QString &text, long id)
{
    ObjectRef ref;
    ref.id = id;
    ref.name = text;
    if (id < 1) {
        const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
        if (dot >= 0)
            ref.name = text.mid(dot + 1);
    }
    return ref;
}

bool ReadObjectRefById(ServerInfo &server, const QString &dbName, long id, ObjectRef &ref,
                       bool &found, bool silent, long *errNumber, QString *errDescription)
{
    found = false;
    const QString sql = ServerMajor(server) >= 9
        ? QStringLiteral("SELECT SCHEMA_NAME([schema_id]) AS [schema], [name] FROM sys.objects WHERE [object_id] = ")
        : QStringLiteral("SELECT USER_NAME(uid) AS [schema], [name] FROM sysobjects WHERE [id] = ");
    ado::Recordset rs;
    if (!RunCatalogQuery(server, sql + QString::number(id), rs, dbName, silent, errNumber, errDescription))
        return false;
    if (rs.isOpen() && !rs.eof()) {
        found = true;
        ref.schema = rs.text(0);
        ref.name = rs.text(1);
        ref.id = id;
    }
    return true;
}
