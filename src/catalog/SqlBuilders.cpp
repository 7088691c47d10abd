/*
 * Builds CREATE scripts for catalog objects and ALTER TABLE statements that add or drop an index,
 * and runs a script in a database. BuildCreateStatement turns list text into an ObjectRef and
 * hands it to BuildCreateStatementFor. That function takes its options from gblnIgnoreIndexes,
 * calls ReadCreateStatement (which only collects failures), passes them to
 * ReportCreateStatementFailures, and then returns the statement and drop text. Each failed read is
 * tagged with its kind, so the reporter can pick the reader's own wording. SQL_Execute and the
 * index builders run under RunGuarded and give false or "" when they fail.
 */
#include "catalog/SqlBuilders.h"

#include "catalog/CatalogQuery.h"
#include "catalog/DataAccess.h"
#include "catalog/DataErrors.h"
#include "catalog/ObjectLists.h"
#include "catalog/ObjectScripts.h"
#include "catalog/ObjectTypes.h"
#include "catalog/ScriptPaneText.h"
#include "catalog/TableStructure.h"
#include "core/ErrorReport.h"
#include "core/MessageService.h"
#include "core/Settings.h"
#include "core/SqlText.h"
#include "core/Utilities.h"

namespace {
// Module name given to RunGuarded and ReportGuarded, so every report from here names this module.
const QString kModule = QStringLiteral("modSql");
}

QString BuildCreateStatement(ServerInfo &server, const QString &serverName, const QString &dbName,
                             const QString &objName, ObjectType lngType, long objectId,
                             const QString &separator, const QString &newName,
                             const QString &nameSuffix, bool noHeader, QString &dropText)
{
    // The list text and id become an ObjectRef; everything after this goes through
    // BuildCreateStatementFor.
    const ObjectRef object = ObjectRefOfListText(objName, objectId);
    return BuildCreateStatementFor(server, serverName, dbName, object, lngType, separator, newName,
                                   nameSuffix, noHeader, dropText);
}

ReadResult<CreateStatementRead> ReadCreateStatement(ServerInfo &server, const QString &serverName,
                                                   const QString &dbName, const ObjectRef &object, ObjectType lngType,
                                                   const QString &separator, const QString &newName,
                                                   const QString &nameSuffix, bool noHeader,
                                                   const CatalogOptions &options)
{
    // result.value fills in as the reads go; result.error is chosen only at the end, from the
    // failures collected.
    ReadResult<CreateStatementRead> result;
    CreateStatementRead &out = result.value;
    // Recording a failure does not stop the build by itself: every caller returns right after it,
    // except the Extras case, which carries on.
    auto failed = [&](CreateStatementFailure::Read read, const GuardedError &error) {
        out.failures.append({read, error});
    };
    // The whole build runs inside CatchGuarded; anything it catches becomes a Thrown failure
    // below.
    const GuardedError thrown = CatchGuarded([&] {
        if (serverName.isEmpty() || dbName.isEmpty() || object.name.isEmpty() || lngType == 0) {
            failed(CreateStatementFailure::Parameters,
                   ErrorOf(0, QStringLiteral("Cannot build SQL CREATE statement - wrong parameters passed")));
            return;
        }
        // A copy, because ReadObjectSqlName may fill in the reference from the catalog; objectName
        // keeps the name as read after that call.
        ObjectRef ref = object;
        const ReadResult<ObjectSqlNameRead> named = ReadObjectSqlName(server, dbName, ref, lngType);
        out.name = named.value;
        out.objectName = ref.name;
        QString scriptName = named.value.sqlName;
        // The naming failures stay in out.name, and those take precedence when result.error is
        // chosen.
        if (scriptName.isEmpty())
            return;   // the object could not be named
        const QString bare = ref.name;
        const QString &objName = ref.name;
        const long objectId = ref.id;
        // Only a trailing quoted bare name is swapped. If quoting gives "[Orders]",
        // "[dbo].[Orders]" with newName "Orders2" becomes "[dbo].[Orders2]"; a script name that
        // does not end that way is left as it is.
        if (!newName.isEmpty()) {
            const QString quotedBare = QuoteName(bare);
            if (scriptName.endsWith(quotedBare))
                scriptName = scriptName.chopped(quotedBare.size()) + QuoteName(newName);
        }
        QString drop;
        // The header is built with an empty server name; its conditional DROP goes to `drop` and
        // is handed out later as dropText.
        const QString header = BuildObjectScriptHeader(QString(), dbName, lngType, scriptName, drop);

        QString prefix, suffix, body, trailer;
        switch (ScriptKindOf(lngType)) {
        case ScriptKind::Module: {
            const ReadResult<QString> text = ReadObjectText(server, ref, dbName);
            if (text.error)
                return failed(CreateStatementFailure::ObjectText, text.error);
            body = text.value;
            if (!newName.isEmpty())
                body = ReplaceIdentifier(body, bare, newName);
            break;
        }
        case ScriptKind::Table: {
            // For a table, the statement becomes "CREATE <TYPE> <scriptName> (" + columns + ")". A
            // module has no prefix or suffix: its stored text is already the CREATE.
            prefix = QStringLiteral("CREATE ") + GetObjectTypeName(lngType, true).toUpper() + QLatin1Char(' ')
                     + scriptName + QStringLiteral(" (");
            suffix = QStringLiteral(")");
            const ReadResult<TableCreateTextRead> table = ReadTableCreateText(server, objName, dbName, false, objectId,
                                                                              separator, true, nameSuffix, options);
            if (table.error)
                return failed(CreateStatementFailure::TableText, table.error);
            body = table.value.text;
            // A clustered index that is not the primary key has no place inside CREATE
            // TABLE: it follows as a statement of its own.
            const int at = body.indexOf(kCrLf + kCrLf + QStringLiteral("CLUSTERED INDEX "));
            // When the table text holds a blank line followed by "CLUSTERED INDEX ", the body is
            // cut there. Only the first index read is moved into the trailer; if no index comes
            // back, the body is kept whole.
            if (at >= 0) {
                const ReadResult<IndexesRead> read = ReadIndexes(server, ref, dbName, true, nameSuffix);
                if (read.error)
                    return failed(CreateStatementFailure::Indexes, read.error);
                const QVector<ColumnInfo> &indexes = read.value.indexes;
                if (!indexes.isEmpty()) {
                    // `head` is the index definition's opening words. Cutting its length off the
                    // definition leaves the rest: "CLUSTERED INDEX [IX_a] (col)" gives "(col)",
                    // which follows "ON <scriptName> ".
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
        case ScriptKind::Relationship: {
            const ReadResult<QString> text = ReadRelationshipText(server, ref, dbName);
            if (text.error)
                return failed(CreateStatementFailure::Relationship, text.error);
            body = text.value;
            break;
        }
        default:
            break;
        }
        // Nothing to create: an object whose text the catalog withholds.
        if (body.isEmpty())
            return;
        // Without its indexes a view is still created: the failure is handed back beside it.
        const ReadResult<QString> read = ReadExtras(server, ref, dbName, lngType);
        // An Extras failure is recorded, but the statement is still built without the extras.
        if (read.error)
            failed(CreateStatementFailure::Extras, read.error);
        QString extras = read.value;
        // Removes one trailing copy of the separator's last character, taken from the extras when
        // there are any, else from the body. With separator "," the body "a int, b int," becomes
        // "a int, b int".
        if (!separator.isEmpty()) {
            const QChar last = separator.at(separator.size() - 1);
            if (!extras.isEmpty()) {
                if (extras.endsWith(last))
                    extras.chop(1);
            } else if (body.endsWith(last)) {
                body.chop(1);
            }
        }
        // The parts are joined in a fixed order: prefix, line break, body, space, extras, line
        // break, suffix, trailer. Empty parts still leave their spaces and line breaks.
        const QString statement = prefix + kCrLf + body + QLatin1Char(' ') + extras + kCrLf + suffix + trailer;
        out.dropText = drop;
        // dropText and statement are set only here, so every early return leaves both "". noHeader
        // omits the header text, but the drop text is still handed back.
        out.statement = noHeader ? statement : header + kCrLf + statement;
    });
    // A throw discards anything half built, so no partial script ever escapes.
    if (thrown) {
        out.statement.clear();
        out.dropText.clear();
        failed(CreateStatementFailure::Thrown, thrown);
    }
    // The reported error is the first naming failure if there is one, otherwise the first of the
    // other failures.
    if (!out.name.failures.isEmpty())
        result.error = out.name.failures.constFirst();
    else if (!out.failures.isEmpty())
        result.error = out.failures.constFirst().error;
    return result;
}

// Naming failures are reported first, then each other failure through the reporter for its kind. A
// Parameters refusal is shown directly as an exclamation message.
void ReportCreateStatementFailures(const CreateStatementRead &read, const ServerInfo &server,
                                   const QString &dbName)
{
    ReportObjectSqlNameFailures(read.name);
    for (const CreateStatementFailure &f : read.failures) {
        switch (f.read) {
        case CreateStatementFailure::Parameters:
            MessageService::show(f.error.description, QStringLiteral("Error"), MsgIcon::Exclamation);
            break;
        case CreateStatementFailure::ObjectText:
            ReportDataAccessError(f.error);
            break;
        case CreateStatementFailure::TableText:
            ReportTableCreateTextError(f.error, server, dbName, read.objectName);
            break;
        case CreateStatementFailure::Indexes:
            ReportIndexesError(f.error);
            break;
        case CreateStatementFailure::Relationship:
            ReportRelationshipTextError(f.error);
            break;
        case CreateStatementFailure::Extras:
            ReportExtrasError(f.error);
            break;
        case CreateStatementFailure::Thrown:
            ReportGuarded(f.error, kModule, QStringLiteral("BuildCreateStatement"));
            break;
        }
    }
}

QString BuildCreateStatementFor(ServerInfo &server, const QString &serverName, const QString &dbName,
                                const ObjectRef &object, ObjectType lngType, const QString &separator,
                                const QString &newName, const QString &nameSuffix, bool noHeader,
                                QString &dropText)
{
    // Only ignoreIndexes is taken from the program's settings; every other option keeps its
    // default.
    CatalogOptions options;
    options.ignoreIndexes = gblnIgnoreIndexes;
    const ReadResult<CreateStatementRead> read = ReadCreateStatement(server, serverName, dbName, object, lngType,
                                                                     separator, newName, nameSuffix, noHeader,
                                                                     options);
    ReportCreateStatementFailures(read.value, server, dbName);
    dropText = read.value.dropText;
    return read.value.statement;
}

bool SQL_Execute(ServerInfo &server, const QString &dbName, const QString &script)
{
    bool result = false;
    RunGuarded(kModule, QStringLiteral("SQL_Execute"), [&] {
        QString text = script;
        // The script is copied because WrapInExecUseDatabase takes its text by reference, and the
        // caller's script must stay unchanged. A return of -1 from ExecAdoCmd counts as failure.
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
        // The first word of the definition is the kind that gets dropped. For example, "CONSTRAINT
        // [PK] PRIMARY KEY (id)" gives "ALTER TABLE [t] DROP CONSTRAINT [PK]"; the rest of the
        // definition is ignored.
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
        // The whole stored definition follows ADD unchanged, so it must already be valid after
        // ALTER TABLE ... ADD.
        result = QStringLiteral("ALTER TABLE ") + QuoteName(tableName) + QStringLiteral(" ADD ")
                 + index.strIndexDef;
    }, QStringLiteral("ptIndex.strName = ") + index.strName);
    return result;
}
