#include "catalog/ObjectScripts.h"

#include "catalog/CatalogQuery.h"
#include "catalog/DataAccess.h"
#include "catalog/DataErrors.h"
#include "catalog/ObjectTypes.h"
#include "catalog/ObjectSchema.h"
#include "platform/tsql/Lexer.h"
#include "core/ErrorReport.h"
#include "core/SqlText.h"
#include "core/Utilities.h"

#include <QDateTime>

namespace {

const QString kModule = QStringLiteral("mdlQueryCode");
// Where ReadExtras failed.
constexpr int kStepIndexes = 1;
constexpr int kStepSchema = 2;

bool isIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('@')
           || c == QLatin1Char('#') || c == QLatin1Char('$');
}

/// Doubles every "'" once per nesting level.
QString EscapeForLevels(const QString &text, int levels)
{
    QString s = text;
    for (int i = 0; i < levels; ++i)
        s.replace(QLatin1Char('\''), QLatin1String("''"));
    return s;
}

/// A name as it may stand inside a /* */ comment: its comment marks broken up, so that
/// it can neither end the comment nor open a nested one.
QString InertInComment(QString text)
{
    text.replace(QLatin1String("*/"), QLatin1String("* /"));
    text.replace(QLatin1String("/*"), QLatin1String("/ *"));
    return text;
}

QString ObjectTextQuery(const QString &objName, long objectId)
{
    QString sql;
    if (objectId >= 1)
        sql = QStringLiteral("SELECT sc.text, sc.id FROM syscomments sc WHERE sc.id = ")
              + QString::number(objectId) + QStringLiteral(" ORDER BY sc.colid");
    else
        sql = QStringLiteral("SELECT text, sc.id FROM syscomments sc INNER JOIN sysobjects so ON sc.id = so.id WHERE so.name = ")
              + QuoteLiteral(objName) + QStringLiteral(" ORDER BY sc.id, sc.colid");
    return sql;
}

QString JoinObjectText(ado::Recordset &rs)
{
    if (!rs.isOpen())
        return QString();
    QString text;
    long firstId = -1;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        // By name, two objects of the same name in different schemas must not mix.
        const long id = FieldLong(rs, 1);
        if (firstId == -1)
            firstId = id;
        else if (id != firstId)
            break;
        text += rs.text(0);
    }
    rs.close();
    return TrimWhiteSpace(text);
}

} // namespace

ReadResult<QString> ReadObjectText(ServerInfo &server, const QString &objName, const QString &dbName)
{
    return ReadObjectText(server, ObjectRef{QString(), objName, 0}, dbName);
}

ReadResult<QString> ReadObjectText(ServerInfo &server, const ObjectRef &object, const QString &dbName)
{
    const QString &objName = object.name;
    const long objectId = object.id;
    ReadResult<QString> result;
    ado::Recordset rs;
    if (ReadCatalogQuery(server, ObjectTextQuery(objName, objectId), rs, dbName, result.error))
        result.value = JoinObjectText(rs);
    return result;
}

QString GetObjectText(ServerInfo &server, const QString &objName, const QString &dbName, ObjectType,
                      long objectId, bool *ok)
{
    const ReadResult<QString> read = ReadObjectText(server, ObjectRef{QString(), objName, objectId}, dbName);
    ReportDataAccessError(read.error);
    if (ok)
        *ok = read.ok();
    return read.value;
}

bool ReadAllObjectTexts(ServerInfo &server, const QString &dbName, QHash<long, QString> &texts,
                        long *errNumber, QString *errDescription)
{
    texts.clear();
    ado::Recordset rs;
    if (!RunCatalogQuery(server, QStringLiteral("SELECT sc.text, sc.id FROM syscomments sc ORDER BY sc.id, sc.colid"), rs,
                         dbName, true, errNumber, errDescription))
        return false;
    if (!rs.isOpen())
        return true;
    long current = -1;
    QString text;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        const long id = FieldLong(rs, 1);
        if (id != current) {
            if (current != -1)
                texts.insert(current, TrimWhiteSpace(text));
            current = id;
            text.clear();
        }
        text += rs.text(0);
    }
    if (current != -1)
        texts.insert(current, TrimWhiteSpace(text));
    rs.close();
    return true;
}

ReadResult<QString> ReadObjectTextOnConnection(ado::Connection &connection, const ObjectRef &object)
{
    const QString &objName = object.name;
    const long objectId = object.id;
    ReadResult<QString> result;
    ado::Recordset rs;
    if (QueryOnConnection(connection, ado::adCmdText, ObjectTextQuery(objName, objectId), rs, &result.error) != -1)
        result.value = JoinObjectText(rs);
    return result;
}

QString GetObjectTextOnConnection(ado::Connection &connection, const ServerInfo &,
                                  const QString &objName, const QString &, long objectId, bool *ok)
{
    const ReadResult<QString> read = ReadObjectTextOnConnection(connection, ObjectRef{QString(), objName, objectId});
    ReportConnectionCommandError(read.error, ObjectTextQuery(objName, objectId));
    if (ok)
        *ok = read.ok();
    return read.value;
}

QString BuildObjectScriptHeader(const QString &, const QString &dbName, ObjectType lngType,
                                const QString &objName, QString &dropText)
{
    dropText.clear();
    QString word;
    QString cond;
    if (const ObjectTypeRow *row = FindObjectTypeRow(lngType); row && row->dropCondition) {
        word = QString::fromLatin1(row->singular);
        cond = QString::fromLatin1(row->dropCondition);
    }
    QString header;
    header += QStringLiteral("USE ") + QuoteName(dbName) + kCrLf;
    header += QStringLiteral("GO") + kCrLf;
    header += QStringLiteral("/****** Object: ") + word + QLatin1Char(' ') + InertInComment(objName)
              + QStringLiteral("      ---- Script Date: ")
              + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
              + QStringLiteral(" ******/") + kCrLf;
    header += QStringLiteral("SET ANSI_NULLS ON") + kCrLf;
    header += QStringLiteral("GO") + kCrLf;
    header += QStringLiteral("SET QUOTED_IDENTIFIER ON") + kCrLf;
    header += QStringLiteral("GO") + kCrLf;
    dropText = QStringLiteral("IF EXISTS (SELECT * FROM dbo.sysobjects") + kCrLf
               + QStringLiteral("WHERE id = object_id(") + QuoteLiteral(objName)
               + QStringLiteral(") AND ") + cond + QLatin1Char(')') + kCrLf
               + QStringLiteral("DROP ") + word + objName;
    return header + dropText + kCrLf + QStringLiteral("GO");
}

int FindCreateKeyword(const QString &script)
{
    QVector<tsql::Token> tokens;
    tsql::lex(script, &tokens, nullptr, tsql::LexMode::Tolerant);
    const int at = tsql::findWord(tokens, "CREATE");
    return at < 0 ? -1 : tokens.at(at).pos;
}

QString ReplaceIdentifier(const QString &text, const QString &name, const QString &newName)
{
    if (name.isEmpty())
        return text;
    // A new name that is no regular identifier goes in bracketed, so that it stays one
    // name whatever it holds.
    bool regular = !newName.isEmpty() && (newName.at(0).isLetter() || newName.at(0) == QLatin1Char('_'));
    for (const QChar c : newName)
        regular = regular && isIdentChar(c);
    const QString replacement = regular ? newName : QuoteName(newName);
    QVector<tsql::Token> tokens;
    tsql::lex(text, &tokens, nullptr, tsql::LexMode::Tolerant);
    QString out;
    out.reserve(text.size());
    const tsql::Token *previous = nullptr;   // the last token that is neither blank nor comment
    for (const tsql::Token &t : tokens) {
        if (t.kind == tsql::Token::End)
            break;
        // Only a name token is the object: literals and comments keep their text, and a
        // name after AS is an alias of its own.
        const bool alias = previous && previous->isWord("AS");
        if (t.isName() && !t.unclosed && !alias
            && t.value.compare(name, Qt::CaseInsensitive) == 0)
            out += replacement;
        else
            out += t.text;
        if (!t.isBlank())
            previous = &t;
    }
    return out;
}

QString WrapInExecUseDatabase(QString &script, const QString &dbName)
{
    if (script.isEmpty())
        return QString();
    const int create = FindCreateKeyword(script);
    if (create > 0)
        script = script.mid(create);
    // The inner script sits two literals deep, the USE target one.
    const QString inner = EscapeForLevels(script, 2);
    if (!dbName.isEmpty())
        return QStringLiteral("EXEC ('USE ") + EscapeForLevels(QuoteName(dbName), 1)
               + QStringLiteral(" EXEC (''") + inner + QStringLiteral("'')')");
    return QStringLiteral("EXEC ('USE ' + @Database + ' EXEC (''") + inner + QStringLiteral("'')')")
           + kCrLf + QStringLiteral("IF @@ERROR <> 0 SET @ErrorVal = @@ERROR") + kCrLf + kCrLf;
}

ReadResult<QString> ReadExtras(ServerInfo &server, const QString &objName, const QString &dbName, ObjectType lngType)
{
    return ReadExtras(server, ObjectRef{QString(), objName, 0}, dbName, lngType);
}

ReadResult<QString> ReadExtras(ServerInfo &server, const ObjectRef &object, const QString &dbName, ObjectType lngType)
{
    const QString &objName = object.name;
    const long objectId = object.id;
    ReadResult<QString> result;
    if (lngType != otView)
        return result;
    QString sql = QStringLiteral(
        "SELECT si.name AS [index], sk.indid, sc.[name] AS [column] FROM sysindexkeys sk "
        "INNER JOIN sysindexes si ON sk.id = si.id AND sk.indid = si.indid "
        "INNER JOIN syscolumns sc ON sk.id = sc.id AND sk.colid = sc.colid "
        "INNER JOIN sysobjects so ON so.id = sk.id ");
    if (objectId >= 1)
        sql += QStringLiteral("WHERE so.id = ") + QString::number(objectId);
    else
        sql += QStringLiteral("WHERE so.[name] = ") + QuoteLiteral(objName);
    sql += QStringLiteral(" ORDER BY sk.indid, sk.keyno");
    ado::Recordset rs;
    if (!ReadCatalogQuery(server, sql, rs, dbName, result.error)) {
        result.error.step = kStepIndexes;
        return result;
    }
    if (!rs.isOpen() || rs.eof())
        return result;
    // The view's own schema where its id tells it (dbo otherwise).
    QString schema;
    if (objectId >= 1) {
        const ReadResult<ObjectSchemaRead> owner = ReadObjSchemaById(server, dbName, objectId);
        if (owner.error) {
            result.error = owner.error;
            result.error.step = kStepSchema;
            return result;
        }
        schema = owner.value.schema;
    }
    if (schema.isEmpty())
        schema = QStringLiteral("dbo");
    // These statements run inside EXEC('...'): names are escaped for that level.
    const QString target = QStringLiteral("] ON ' + @Database + '.")
                           + EscapeForLevels(QuoteName(schema) + QLatin1Char('.') + QuoteName(objName), 1)
                           + kCrLf + QLatin1Char('(');
    auto header = [&](bool unique, const QString &index) {
        return QString(unique ? QStringLiteral("EXEC('CREATE UNIQUE CLUSTERED INDEX [")
                              : QStringLiteral("EXEC('CREATE INDEX ["))
               + EscapeForLevels(QuoteName(index).mid(1).chopped(1), 1) + target;
    };
    rs.moveFirst();
    long current = FieldLong(rs, QStringLiteral("indid"));
    QString stmt = header(current == 1, rs.text(QStringLiteral("index")));
    while (!rs.eof()) {
        stmt += EscapeForLevels(QuoteName(rs.text(QStringLiteral("column"))), 1) + QStringLiteral(", ");
        rs.moveNext();
        const bool end = rs.eof();
        if (end || FieldLong(rs, QStringLiteral("indid")) > current) {
            stmt.chop(2);
            stmt += QStringLiteral(") ON [PRIMARY] ')") + kCrLf
                    + QStringLiteral("IF @@ERROR <> 0 SET @ErrorVal = @@ERROR") + kCrLf + kCrLf;
            result.value += stmt;
            if (!end) {
                current = FieldLong(rs, QStringLiteral("indid"));
                stmt = QStringLiteral("EXEC('CREATE INDEX [")
                       + EscapeForLevels(QuoteName(rs.text(QStringLiteral("index"))).mid(1).chopped(1), 1)
                       + target;
            }
        }
    }
    rs.close();
    return result;
}

void ReportExtrasError(const GuardedError &error)
{
    if (!error)
        return;
    // The query's own report, then what it meant for the script.
    ReportDataAccessError(error);
    ReportUnlessSilent(ErrorOf(-1, error.step == kStepSchema ? QStringLiteral("The schema of the view could not be read.")
                                                             : QStringLiteral("The indexes of the view could not be read.")),
                       kModule, QStringLiteral("GetExtras"));
}

QString GetExtras(ServerInfo &server, const QString &objName, const QString &dbName, ObjectType lngType,
                  long objectId)
{
    const ReadResult<QString> read = ReadExtras(server, ObjectRef{QString(), objName, objectId}, dbName, lngType);
    ReportExtrasError(read.error);
    return read.value;
}
