#include "catalog/SqlBuilders.h"

#include "catalog/CatalogQuery.h"
#include "catalog/DataAccess.h"
#include "catalog/ObjectLists.h"
#include "catalog/ObjectScripts.h"
#include "catalog/ObjectTypes.h"
#include "catalog/ScriptPaneText.h"
#include "catalog/TableStructure.h"
#include "core/ErrorReport.h"
#include "core/MessageService.h"
#include "core/SqlText.h"
#include "core/Utilities.h"

namespace {
const QString kModule = QStringLiteral("modSql");
}

QString BuildCreateStatement(ServerInfo &server, const QString &serverName, const QString &dbName,
                             const QString &objName, long lngType, long objectId,
                             const QString &separator, const QString &newName,
                             const QString &nameSuffix, bool noHeader, QString &dropText)
{
    const ObjectRef object = ObjectRefOfListText(objName, objectId);
    return BuildCreateStatementFor(server, serverName, dbName, object, lngType, separator, newName,
                                   nameSuffix, noHeader, dropText);
}

QString BuildCreateStatementFor(ServerInfo &server, const QString &serverName, const QString &dbName,
                                const ObjectRef &object, long lngType, const QString &separator,
                                const QString &newName, const QString &nameSuffix, bool noHeader,
                                QString &dropText)
{
    dropText.clear();
    QString result;
    RunGuarded(kModule, QStringLiteral("BuildCreateStatement"), [&] {
        if (serverName.isEmpty() || dbName.isEmpty() || object.name.isEmpty() || lngType == 0) {
            MessageService::show(QStringLiteral("Cannot build SQL CREATE statement - wrong parameters passed"),
                                 QStringLiteral("Error"), MsgIcon::Exclamation);
            return;
        }
        ObjectRef ref = object;
        QString scriptName = ObjectSqlName(server, dbName, ref, lngType);
        if (scriptName.isEmpty())
            return;   // the schema look-up failed and has been reported
        const QString bare = ref.name;
        const QString &objName = ref.name;
        const long objectId = ref.id;
        if (!newName.isEmpty()) {
            const QString quotedBare = QuoteName(bare);
            if (scriptName.endsWith(quotedBare))
                scriptName = scriptName.chopped(quotedBare.size()) + QuoteName(newName);
        }
        QString drop;
        const QString header = BuildObjectScriptHeader(QString(), dbName, lngType, scriptName, drop);

        QString prefix, suffix, body, trailer;
        bool ok = true;
        switch (lngType) {
        case 10: case 20: case 30: case 40:
            body = GetObjectText(server, objName, dbName, lngType, objectId, &ok);
            if (!newName.isEmpty())
                body = ReplaceIdentifier(body, bare, newName);
            break;
        case 50: {
            prefix = QStringLiteral("CREATE ") + GetObjectTypeName(50, true).toUpper() + QLatin1Char(' ')
                     + scriptName + QStringLiteral(" (");
            suffix = QStringLiteral(")");
            long ignored = 0;
            bool pkOnly = true;
            body = GetTableCreateText(server, objName, dbName, false, ignored, objectId, separator,
                                      pkOnly, nameSuffix, &ok);
            // A clustered index that is not the primary key has no place inside CREATE
            // TABLE: it follows as a statement of its own.
            const int at = body.indexOf(kCrLf + kCrLf + QStringLiteral("CLUSTERED INDEX "));
            if (ok && at >= 0) {
                QVector<ColumnInfo> indexes;
                long count = 0;
                QString indexSuffix = nameSuffix;
                GetIndexes(server, objName, dbName, pkOnly, indexSuffix, true, indexes, count, objectId, &ok);
                if (ok && count > 0) {
                    const QString head = QStringLiteral("CLUSTERED INDEX ") + QuoteName(indexes.at(0).strName + nameSuffix)
                                         + QLatin1Char(' ');
                    trailer = kCrLf + QStringLiteral("CREATE CLUSTERED INDEX ")
                              + QuoteName(indexes.at(0).strName + nameSuffix) + QStringLiteral(" ON ") + scriptName
                              + QLatin1Char(' ') + indexes.at(0).strIndexDef.mid(head.size());
                    body = body.left(at);
                }
            }
            break;
        }
        case 60:
            body = GetRelationshipText(server, objName, dbName, objectId, &ok);
            break;
        default:
            break;
        }
        // Nothing to create: a failed read, or an object whose text the catalog withholds.
        if (!ok || body.isEmpty())
            return;
        QString extras = GetExtras(server, objName, dbName, lngType, objectId);
        if (!separator.isEmpty()) {
            const QChar last = separator.at(separator.size() - 1);
            if (!extras.isEmpty()) {
                if (extras.endsWith(last))
                    extras.chop(1);
            } else if (body.endsWith(last)) {
                body.chop(1);
            }
        }
        const QString statement = prefix + kCrLf + body + QLatin1Char(' ') + extras + kCrLf + suffix + trailer;
        dropText = drop;
        result = noHeader ? statement : header + kCrLf + statement;
    });
    return result;
}

bool SQL_Execute(ServerInfo &server, const QString &dbName, const QString &script)
{
    bool result = false;
    RunGuarded(kModule, QStringLiteral("SQL_Execute"), [&] {
        QString text = script;
        const QString statement = WrapInExecUseDatabase(text, dbName);
        if (ExecAdoCmd(server, ado::adCmdText, statement, dbName) == -1) {
            MessageService::show(QStringLiteral("Error occured - aborting."));
            return;
        }
        result = true;
    });
    return result;
}

QString BuildIndexDropStatement(const ColumnInfo &index, const QString &tableName)
{
    QString result;
    RunGuarded(kModule, QStringLiteral("BuildIndexDropStatement"), [&] {
        if (tableName.isEmpty() || index.strIndexDef.isEmpty() || index.strName.isEmpty())
            return;
        QString rest;
        const QString word = GetFirstWord(index.strIndexDef, rest, QStringLiteral(" "));
        result = QStringLiteral("ALTER TABLE ") + QuoteName(tableName) + QStringLiteral(" DROP ") + word
                 + QLatin1Char(' ') + QuoteName(index.strName);
    }, QStringLiteral("ptIndex.strName = ") + index.strName);
    return result;
}

QString BuildIndexCreateStatement(const ColumnInfo &index, const QString &tableName)
{
    QString result;
    RunGuarded(kModule, QStringLiteral("BuildIndexCreateStatement"), [&] {
        if (tableName.isEmpty() || index.strIndexDef.isEmpty() || index.strName.isEmpty())
            return;
        result = QStringLiteral("ALTER TABLE ") + QuoteName(tableName) + QStringLiteral(" ADD ")
                 + index.strIndexDef;
    }, QStringLiteral("ptIndex.strName = ") + index.strName);
    return result;
}
