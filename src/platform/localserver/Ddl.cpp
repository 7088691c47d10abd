// Statements that change the catalog: CREATE / ALTER / DROP, GRANT / DENY / REVOKE and the
// system procedures. The catalog tables are the truth; the stored SQLite tables and views
// are rebuilt from them.

#include "platform/localserver/Catalog.h"
#include "platform/localserver/CodePage1252.h"
#include "platform/localserver/DatabaseFiles.h"
#include "platform/localserver/Engine.h"
#include "platform/localserver/Errors.h"

#include <QRegularExpression>
#include <QSet>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

#include <algorithm>
#include <optional>

namespace localserver {

namespace {

QString nowText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

struct ColumnDef {
    QString name;
    TypeInfo type;
    int nullable = -1;  // -1 not said
    bool identity = false;
    qint64 seed = 1;
    qint64 incr = 1;
    int line = 1;
};

struct ConstraintDef {
    enum Kind { PrimaryKey, Unique, ForeignKey, Check, Default } kind = PrimaryKey;
    QString name;
    int clustered = -1;  // -1 default, 0 nonclustered, 1 clustered
    QStringList columns;
    QList<bool> descending;
    QStringList refTable;  // name parts
    QStringList refColumns;
    QString text;          // CHECK / DEFAULT expression as stored
    QString forColumn;     // DEFAULT ... FOR column, or the column a column constraint belongs to
    bool withValues = false;  // DEFAULT ... WITH VALUES: a nullable column added takes it in the rows there
    QString onDelete = QStringLiteral("NO ACTION");
    QString onUpdate = QStringLiteral("NO ACTION");
    int line = 1;
};



/// Cursor over the statement's tokens with the small helpers the DDL parsers share.
struct P {
    Engine *eng;
    const Toks &t;
    int i;
    int e;
    SqlError *err;

    template <typename... A>
    bool fail(Msg m, int line, const A &...args)
    {
        if (err)
            *err = serverError(m, line < 0 ? t.at(qMin(i, e)).line : line, args...);
        return false;
    }
    bool fail(int number, const QString &message, int line = -1, int severity = 16)
    {
        if (err)
            *err = makeError(number, message, line < 0 ? t.at(qMin(i, e)).line : line, severity);
        return false;
    }
    bool syntax()
    {
        const Token &k = t.at(qMin(i, e));
        if (i >= e || k.kind == Token::End)
            return fail(Msg::SyntaxAtEndOfStatement, k.line);
        if (k.kind == Token::Word)
            return fail(Msg::SyntaxNearKeyword, k.line, k.text.toUpper());
        return fail(Msg::SyntaxNear, k.line, k.kind == Token::QuotedId ? k.value : k.text);
    }
    bool unsupported(const QString &what)
    {
        const Token &k = t.at(qMin(i, e));
        return fail(Msg::NotSupported, k.line, k.kind == Token::QuotedId ? k.value : k.text, what);
    }
    bool at(const char *w) const { return i < e && t.at(i).isWord(w); }
    bool accept(const char *w)
    {
        if (at(w)) {
            ++i;
            return true;
        }
        return false;
    }
    bool expect(const char *w)
    {
        if (accept(w))
            return true;
        return syntax();
    }
    bool isKind(Token::Kind k) const { return i < e && t.at(i).kind == k; }
    int match(int from) const { return matchingParen(t, from, e); }
    bool name(QStringList *parts)
    {
        parts->clear();
        if (i >= e || !(t.at(i).isName() || t.at(i).kind == Token::Dot))
            return syntax();
        if (t.at(i).kind == Token::Dot)
            parts->append(QString());
        else
            parts->append(t.at(i++).value);
        while (i < e && t.at(i).kind == Token::Dot) {
            ++i;
            if (i < e && t.at(i).isName())
                parts->append(t.at(i++).value);
            else if (i < e && t.at(i).kind == Token::Dot)
                parts->append(QString());
            else
                return syntax();
        }
        if (parts->size() > 3 || parts->last().isEmpty())
            return syntax();
        return true;
    }
    bool simpleName(QString *out)
    {
        if (i >= e || !t.at(i).isName())
            return syntax();
        *out = t.at(i++).value;
        return true;
    }
    /// ( a [ASC|DESC], b ... )
    bool columnList(QStringList *cols, QList<bool> *desc = nullptr)
    {
        if (!isKind(Token::LParen))
            return syntax();
        const int close = match(i);
        if (close < 0)
            return syntax();
        ++i;
        while (i < close) {
            QString c;
            if (!simpleName(&c))
                return false;
            cols->append(c);
            bool d = false;
            if (accept("DESC"))
                d = true;
            else
                accept("ASC");
            if (desc)
                desc->append(d);
            if (i < close && t.at(i).kind == Token::Comma)
                ++i;
            else if (i < close)
                return syntax();
        }
        i = close + 1;
        return true;
    }
    void skipIndexOptions()
    {
        // WITH (...) / WITH FILLFACTOR = n / ON [filegroup] / TEXTIMAGE_ON x
        while (i < e) {
            if (at("WITH") && i + 1 < e && t.at(i + 1).kind == Token::LParen) {
                i = match(i + 1) + 1;
            } else if (at("WITH") && i + 1 < e && (t.at(i + 1).isWord("FILLFACTOR") || t.at(i + 1).isWord("PAD_INDEX"))) {
                i += 2;
                if (i < e && t.at(i).isOp("="))
                    i += 2;
            } else if ((at("ON") || at("TEXTIMAGE_ON") || at("FILESTREAM_ON")) && i + 1 < e && t.at(i + 1).isName()) {
                i += 2;
                if (i < e && t.at(i).kind == Token::LParen)
                    i = match(i) + 1;
            } else {
                break;
            }
        }
    }
};

/// ON DELETE / ON UPDATE of a foreign key.
static bool parseReferentialActions(P &p, ConstraintDef *c)
{
    while (p.at("ON") || p.at("NOT")) {
        if (p.accept("NOT")) {
            if (!p.expect("FOR") || !p.expect("REPLICATION"))
                return false;
            continue;
        }
        ++p.i;
        QString *action = nullptr;
        if (p.accept("DELETE"))
            action = &c->onDelete;
        else if (p.accept("UPDATE"))
            action = &c->onUpdate;
        else
            return p.syntax();
        if (p.accept("CASCADE"))
            *action = QStringLiteral("CASCADE");
        else if (p.accept("NO")) {
            if (!p.expect("ACTION"))
                return false;
            *action = QStringLiteral("NO ACTION");
        } else if (p.accept("SET")) {
            if (p.accept("NULL"))
                *action = QStringLiteral("SET NULL");
            else if (p.accept("DEFAULT"))
                *action = QStringLiteral("SET DEFAULT");
            else
                return p.syntax();
        } else {
            return p.syntax();
        }
    }
    return true;
}

/// The text SQL Server stores for a DEFAULT or CHECK: parenthesised, constants in their own
/// parentheses (2005 and later), names bracketed, built-in function names in lower case.
QString normalizeExpression(const Toks &t, int b, int e, VersionProfile profile, bool bracketNames)
{
    // Unwrap redundant outer parentheses.
    while (e - b >= 2 && t.at(b).kind == Token::LParen) {
        if (matchingParen(t, b, e) != e - 1)
            break;
        ++b;
        --e;
    }
    const bool wrapNumbers = profile != VersionProfile::Sql2000;
    QString out;
    for (int j = b; j < e; ++j) {
        const Token &k = t.at(j);
        const bool unaryMinus = k.isOp("-") && j + 1 < e && t.at(j + 1).kind == Token::Number
            && (j == b || t.at(j - 1).kind == Token::Op || t.at(j - 1).kind == Token::LParen || t.at(j - 1).kind == Token::Comma);
        if (unaryMinus) {
            out += wrapNumbers ? QStringLiteral("(-%1)").arg(t.at(j + 1).text) : QStringLiteral("-") + t.at(j + 1).text;
            ++j;
            continue;
        }
        switch (k.kind) {
        case Token::Number:
            out += wrapNumbers ? QStringLiteral("(%1)").arg(k.text) : k.text;
            break;
        case Token::Word: {
            const bool call = j + 1 < e && t.at(j + 1).kind == Token::LParen;
            if (k.isWord("AS") && j + 1 < e && t.at(j + 1).isName()) {
                // CAST's target type, as written: its length, precision and scale are no constants.
                out += QStringLiteral(" AS ") + t.at(j + 1).text.toLower();
                ++j;
                if (j + 1 < e && t.at(j + 1).kind == Token::LParen) {
                    const int close = matchingParen(t, j + 1, e);
                    for (int a = j + 1; close > 0 && a <= close; ++a)
                        out += t.at(a).kind == Token::Word ? t.at(a).text.toLower() : t.at(a).text;
                    if (close > 0)
                        j = close;
                }
                break;
            }
            if (call)
                out += k.text.toLower();
            else if (k.isWord("CURRENT_TIMESTAMP"))
                out += QStringLiteral("getdate()");
            else if (oneOf(k, {"AND", "OR", "NOT", "IS", "NULL", "IN", "LIKE", "BETWEEN", "CASE", "WHEN", "THEN", "ELSE", "END",
                               "EXISTS", "ESCAPE"}))
                out += (out.isEmpty() || out.endsWith(u'(') ? QString() : QStringLiteral(" ")) + k.text.toUpper() + u' ';
            else if (bracketNames)
                out += u'[' + k.text + u']';
            else
                out += k.text;
            break;
        }
        case Token::QuotedId:
            out += u'[' + QString(k.value).replace(u']', QLatin1String("]]")) + u']';
            break;
        case Token::Comma:
            out += u',';
            break;
        default:
            out += k.text;
        }
    }
    return u'(' + out.trimmed() + u')';
}

QString hexId(qint64 id, int width)
{
    return QStringLiteral("%1").arg(quint64(id) * 0x9E3779B97F4A7C15ULL, 16, 16, QLatin1Char('0')).toUpper().right(width);
}

} // namespace

// --- catalog writing helpers ------------------------------------------------------------------

static bool run(Engine *eng, const QString &sql, const QVariantList &binds, SqlError *err, int line = 1)
{
    const Statement st = eng->prepare(sql, line, err);
    if (!st)
        return false;
    sqlite3_stmt *s = st.get();
    for (int k = 0; k < binds.size(); ++k) {
        const QVariant &v = binds.at(k);
        if (!v.isValid() || v.isNull())
            sqlite3_bind_null(s, k + 1);
        else if (v.typeId() == QMetaType::QString) {
            const QByteArray b = v.toString().toUtf8();
            sqlite3_bind_text(s, k + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        } else if (v.typeId() == QMetaType::QByteArray) {
            const QByteArray b = v.toByteArray();
            sqlite3_bind_blob(s, k + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        } else
            sqlite3_bind_int64(s, k + 1, v.toLongLong());
    }
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        if (err)
            *err = eng->mapSqliteError(line);
        return false;
    }
    return true;
}

/// Whether the type name `name` is one of `names`.
static bool typeIn(const QString &name, std::initializer_list<const char *> names)
{
    return std::any_of(names.begin(), names.end(), [&](const char *n) { return name == QLatin1String(n); });
}

static qint64 newObjectId(Engine *eng)
{
    QVariant v;
    eng->queryValue(QStringLiteral("SELECT value FROM main.qvn_meta WHERE key = 'next_id'"), {}, &v);
    qint64 id = v.toLongLong();
    if (id <= 100)
        id = 245575913;
    for (;;) {
        QVariant used;
        eng->queryValue(QStringLiteral("SELECT 1 FROM main.qvn_obj WHERE id = ?1"), {id}, &used);
        const qint64 next = (id + 16000057) % 2147483647;
        if (!used.isValid()) {
            run(eng, QStringLiteral("UPDATE main.qvn_meta SET value = ?1 WHERE key = 'next_id'"), {QString::number(next < 1000 ? next + 245575913 : next)}, nullptr);
            return id;
        }
        id = next < 1000 ? next + 245575913 : next;
    }
}

static bool writeComments(Engine *eng, qint64 id, const QString &text, SqlError *err)
{
    if (!run(eng, QStringLiteral("DELETE FROM main.qvn_comments WHERE id = ?1"), {id}, err))
        return false;
    int colid = 1;
    for (int pos = 0; pos < text.size() || (pos == 0 && text.isEmpty()); pos += 4000, ++colid) {
        const QString piece = text.mid(pos, 4000);
        QByteArray utf16(reinterpret_cast<const char *>(piece.utf16()), piece.size() * 2);
        if (!run(eng, QStringLiteral("INSERT INTO main.qvn_comments (id, colid, text, ctext) VALUES (?1, ?2, ?3, ?4)"),
                 {id, colid, piece, utf16}, err))
            return false;
        if (text.isEmpty())
            break;
    }
    return true;
}

static qint64 schemaIdOf(Engine *eng, const QString &name)
{
    QVariant v;
    eng->queryValue(QStringLiteral("SELECT schema_id FROM main.qvn_schema WHERE name = ?1"), {name}, &v);
    return v.isValid() ? v.toLongLong() : -1;
}

static bool nameTaken(Engine *eng, qint64 schemaId, const QString &name)
{
    QVariant v;
    eng->queryValue(QStringLiteral("SELECT 1 FROM main.qvn_obj WHERE schema_id = ?1 AND name = ?2"), {schemaId, name}, &v);
    return v.isValid();
}

static bool insertObject(Engine *eng, qint64 id, const QString &name, qint64 schemaId, const QString &xtype, qint64 parent, int info,
                         const QVariant &definition, const QVariant &returnType, const QVariant &physical, SqlError *err)
{
    const QString now = nowText();
    const QString padded = xtype.size() == 1 ? xtype + u' ' : xtype;
    return run(eng,
               QStringLiteral("INSERT INTO main.qvn_obj (id, name, schema_id, xtype, parent_id, crdate, modify_date, info, status, "
                              "is_ms_shipped, definition, return_type, physical) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6, ?7, 0, 0, ?8, ?9, ?10)"),
               {id, name, schemaId, padded, parent, now, info, definition, returnType, physical}, err);
}

/// Makes the name of a schema-qualified object: checks the schema and that the name is free.
static bool objectTarget(Engine *eng, P &p, const QStringList &parts, qint64 *schemaId, QString *name, bool mustBeFree, int line)
{
    if (parts.size() == 3 && !parts.first().isEmpty() && parts.first().compare(eng->databaseName(), Qt::CaseInsensitive) != 0)
        return p.fail(Msg::TheLocalServerCreatesObjects, line, parts.first());
    const QString schema = parts.size() >= 2 && !parts.at(parts.size() - 2).isEmpty() ? parts.at(parts.size() - 2) : QStringLiteral("dbo");
    *name = parts.last();
    *schemaId = schemaIdOf(eng, schema);
    if (*schemaId < 0)
        return p.fail(Msg::TheSpecifiedSchemaNameEither, line, schema);
    if (name->size() > 128)
        return p.fail(Msg::TheIdentifierThatStartsWith, line, name->left(128));
    if (mustBeFree && nameTaken(eng, *schemaId, *name))
        return p.fail(Msg::ThereIsAlreadyAnObject, line, *name);
    return true;
}

// --- the stored tables ----------------------------------------------------------------------------

/// Key columns of a stored index. SQL Server lets a unique key hold NULL once: its nullable
/// columns are keyed with NULL standing as a value no column holds.
static QStringList physicalKeys(Engine *eng, qint64 objId, int indid, bool unique)
{
    QVector<QVariantList> k;
    eng->queryRows(QStringLiteral("SELECT c.name, k.is_descending, c.isnullable, c.collation IS NOT NULL, c.type_name = 'datetimeoffset', "
                                  "c.type_name = 'uniqueidentifier' FROM main.qvn_idxkey k "
                                  "JOIN main.qvn_col c ON c.obj_id = k.obj_id AND c.colid = k.colid WHERE k.obj_id = ?1 AND k.indid = ?2 ORDER BY k.keyno"),
                   {objId, indid}, &k);
    QStringList out;
    for (const QVariantList &r : k) {
        QString key = quoteId(r.value(0).toString());
        if (unique && r.value(2).toInt() == 1)
            key = QStringLiteral("coalesce(%1, X'00')%2")
                      .arg(key, r.value(3).toInt()   ? QStringLiteral(" COLLATE TSQL")
                                : r.value(4).toInt() ? QStringLiteral(" COLLATE QVNDTO")
                                : r.value(5).toInt() ? QStringLiteral(" COLLATE QVNGUID")
                                                     : QString());
        out << key + (r.value(1).toInt() ? QStringLiteral(" DESC") : QString());
    }
    return out;
}

/// Rows of a table made again that its new form refuses, as SQL Server answers the ALTER
/// TABLE: a NULL in a column that no longer takes one (515), keys equal in a unique index
/// (1505; `indid` names the index being built, 0 the primary key the rows go into).
static void rowsRefused(Engine *eng, qint64 objId, int indid, int line, SqlError *err)
{
    if (!err || err->number != 50000)
        return;
    const QString raw = err->message;
    const bool notNull = raw.startsWith(QLatin1String("NOT NULL constraint failed: "));
    if (!notNull && !raw.startsWith(QLatin1String("UNIQUE constraint failed")))
        return;  // the caller reads SQLite's own message, which a query here would replace
    QVector<QVariantList> obj;
    eng->queryRows(QStringLiteral("SELECT s.name, o.name FROM main.qvn_obj o JOIN main.qvn_schema s ON s.schema_id = o.schema_id WHERE o.id = ?1"),
                   {objId}, &obj);
    const QString schema = obj.value(0).value(0).toString();
    const QString name = obj.value(0).value(1).toString();
    if (notNull) {
        const QString column = raw.section(u'.', -1);
        *err = serverError(Msg::NullNotAllowed, line, column, eng->databaseName(), schema, name, QStringLiteral("UPDATE"));
    } else {
        QVariant index;
        if (indid)
            eng->queryValue(QStringLiteral("SELECT name FROM main.qvn_idx WHERE obj_id = ?1 AND indid = ?2"), {objId, indid}, &index);
        else
            eng->queryValue(QStringLiteral("SELECT name FROM main.qvn_idx WHERE obj_id = ?1 AND is_primary_key = 1"), {objId}, &index);
        *err = serverError(Msg::TheCreateUniqueIndexStatement, line, schema, name, index.toString());
    }
}

// --- the CHECK and FOREIGN KEY clauses of the stored tables --------------------------------------

/// The SQL of a CHECK constraint's stored text over the columns of its table `tableId`, typed
/// by them; none for one that SQLite cannot take (it stays in the catalog only).
static std::optional<QString> checkExpressionSql(Engine *eng, const QString &text, qint64 tableId)
{
    QVector<Token> toks;
    if (!lexTsql(text, &toks, nullptr))
        return std::nullopt;
    const Toks sig = significant(toks);
    SqlError ignored;
    const std::optional<Rewrite> check = eng->rewriteExpr(sig, 0, int(sig.size()) - 1, &ignored, tableId);
    if (!check || !check->params.isEmpty())
        return std::nullopt;
    return check->sql;
}

/// The CHECK and FOREIGN KEY clauses of the enabled constraints of table `objId`, as its
/// stored table carries them. A CHECK is tried with the table's other items `decls` first:
/// one that SQLite cannot take (a function whose answer changes, such as getdate()) stays in
/// the catalog only.
static QStringList constraintClauses(Engine *eng, qint64 objId, const QStringList &decls)
{
    QVector<QVariantList> checks;
    eng->queryRows(QStringLiteral("SELECT o.name, (SELECT group_concat(text, '') FROM (SELECT text FROM main.qvn_comments m WHERE m.id = o.id ORDER BY colid)) "
                                  "FROM main.qvn_obj o WHERE o.parent_id = ?1 AND rtrim(o.xtype) = 'C' AND o.is_disabled = 0 ORDER BY o.id"),
                   {objId}, &checks);
    QStringList out;
    for (const QVariantList &c : checks) {
        const std::optional<QString> expr = checkExpressionSql(eng, c.value(1).toString(), objId);
        if (!expr)
            continue;
        const QString decl = QStringLiteral("CONSTRAINT %1 CHECK (%2)").arg(quoteId(c.value(0).toString()), *expr);
        // Tried alone first, so one the stored table cannot take does not stop the others.
        if (eng->execSql(QStringLiteral("CREATE TEMP TABLE qvn_check_probe (%1, %2)").arg(decls.join(QStringLiteral(", ")), decl), nullptr)) {
            eng->execSql(QStringLiteral("DROP TABLE temp.qvn_check_probe"), nullptr);
            out << decl;
        }
    }
    // A foreign key is enforced (qvn_fk.enforced) unless it is disabled.
    QVector<QVariantList> fks;
    eng->queryRows(QStringLiteral("SELECT o.name, f.rkeyid, f.delete_action, f.update_action, "
                                  "(SELECT group_concat(n, ',') FROM (SELECT '\"' || replace(c.name, '\"', '\"\"') || '\"' AS n FROM main.qvn_fkcol k "
                                  "JOIN main.qvn_col c ON c.obj_id = f.fkeyid AND c.colid = k.fcolid WHERE k.constid = f.constid ORDER BY k.keyno)), "
                                  "(SELECT group_concat(n, ',') FROM (SELECT '\"' || replace(c.name, '\"', '\"\"') || '\"' AS n FROM main.qvn_fkcol k "
                                  "JOIN main.qvn_col c ON c.obj_id = f.rkeyid AND c.colid = k.rcolid WHERE k.constid = f.constid ORDER BY k.keyno)) "
                                  "FROM main.qvn_fk f JOIN main.qvn_obj o ON o.id = f.constid WHERE f.fkeyid = ?1 AND f.enforced = 1 ORDER BY f.constid"),
                   {objId}, &fks);
    for (const QVariantList &f : fks)
        out << QStringLiteral("CONSTRAINT %1 FOREIGN KEY (%2) REFERENCES t_%3 (%4) ON DELETE %5 ON UPDATE %6")
                   .arg(quoteId(f.value(0).toString()), f.value(4).toString())
                   .arg(f.value(1).toLongLong())
                   .arg(f.value(5).toString(), f.value(2).toString(), f.value(3).toString());
    return out;
}

/// Splits the text SQLite keeps for a stored table into what stands before its list of items
/// ("CREATE TABLE t_12 "), the items, and what follows the list (" WITHOUT ROWID").
static bool splitTableDefinition(const QString &sql, QString *head, QStringList *items, QString *tail)
{
    int depth = 0;
    int open = -1;
    int itemStart = -1;
    for (int k = 0; k < sql.size(); ++k) {
        const QChar c = sql.at(k);
        if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            for (++k; k < sql.size(); ++k) {
                if (sql.at(k) != close)
                    continue;
                if (close != u']' && k + 1 < sql.size() && sql.at(k + 1) == close)
                    ++k;  // a doubled quote stands for itself
                else
                    break;
            }
            if (k >= sql.size())
                return false;
            continue;
        }
        if (c == u'(') {
            if (depth++ == 0) {
                open = k;
                itemStart = k + 1;
            }
        } else if (c == u')') {
            if (--depth == 0) {
                items->append(sql.mid(itemStart, k - itemStart).trimmed());
                *head = sql.left(open);
                *tail = sql.mid(k + 1);
                return true;
            }
            if (depth < 0)
                return false;
        } else if (c == u',' && depth == 1) {
            items->append(sql.mid(itemStart, k - itemStart).trimmed());
            itemStart = k + 1;
        }
    }
    return false;
}

/// Whether an item of a stored table's definition is a CHECK or FOREIGN KEY clause: such
/// items are the table's constraints; columns and keys are the rest.
static bool isConstraintClause(const QString &item)
{
    static const QRegularExpression clause(QStringLiteral("^(CONSTRAINT\\s+(\"([^\"]|\"\")*\"|\\w+)\\s+)?(CHECK|FOREIGN)\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    return clause.match(item).hasMatch();
}

bool Engine::applyConstraintClauses(qint64 objId, SqlError *err)
{
    const QString table = QStringLiteral("t_%1").arg(objId);
    QVariant stored;
    if (!queryValue(QStringLiteral("SELECT sql FROM main.sqlite_schema WHERE type = 'table' AND name = ?1"), {table}, &stored, err))
        return false;
    if (!stored.isValid())
        return true;  // none stored: nothing to carry them
    const QString sql = stored.toString();
    QString head, tail;
    QStringList items;
    if (!splitTableDefinition(sql, &head, &items, &tail)) {
        if (err)
            *err = makeError(50000, QStringLiteral("The definition of stored table %1 cannot be read: %2").arg(table, sql), 1);
        return false;
    }
    QStringList kept;
    for (const QString &item : std::as_const(items))
        if (!isConstraintClause(item))
            kept << item;
    const QString body = (kept + constraintClauses(this, objId, kept)).join(QStringLiteral(", "));
    const QString wanted = head + u'(' + body + u')' + tail;
    if (wanted == sql)
        return true;
    // The clauses are no part of what the file holds for the rows, so the definition is
    // changed where SQLite keeps it, as SQLite documents for such changes; the rows stay as
    // they are. The text is tried as a table of its own first: SQLite's schema must never
    // hold one it cannot read.
    if (!execSql(QStringLiteral("CREATE TEMP TABLE qvn_definition_probe (%1)%2").arg(body, tail), err))
        return false;
    execSql(QStringLiteral("DROP TABLE temp.qvn_definition_probe"), nullptr);
    QVariant version;
    if (!queryValue(QStringLiteral("PRAGMA main.schema_version"), {}, &version, err))
        return false;
    const bool ok = execSql(QStringLiteral("PRAGMA writable_schema = ON"), err)
        && run(this, QStringLiteral("UPDATE main.sqlite_schema SET sql = ?1 WHERE type = 'table' AND name = ?2"), {wanted, table}, err)
        && execSql(QStringLiteral("PRAGMA main.schema_version = %1").arg(version.toLongLong() + 1), err);
    execSql(QStringLiteral("PRAGMA writable_schema = OFF"), nullptr);
    return ok;
}

/// Whether the rows of its table keep constraint `id` (a CHECK or a FOREIGN KEY); a row that
/// does not is the 547 SQL Server answers an ALTER TABLE with.
static bool rowsKeepConstraint(Engine *eng, qint64 id, int line, SqlError *err)
{
    QVector<QVariantList> c;
    eng->queryRows(QStringLiteral("SELECT o.name, rtrim(o.xtype), o.parent_id, s.name, t.name, "
                                  "(SELECT group_concat(text, '') FROM (SELECT text FROM main.qvn_comments m WHERE m.id = o.id ORDER BY colid)) "
                                  "FROM main.qvn_obj o JOIN main.qvn_obj t ON t.id = o.parent_id JOIN main.qvn_schema s ON s.schema_id = t.schema_id "
                                  "WHERE o.id = ?1"),
                   {id}, &c);
    if (c.isEmpty())
        return true;
    const QString name = c.first().value(0).toString();
    const qint64 tableId = c.first().value(2).toLongLong();
    QString probe;      // a row that breaks it
    SqlError conflict;  // what SQL Server says when there is one
    if (c.first().value(1).toString() == QLatin1String("C")) {
        const std::optional<QString> expr = checkExpressionSql(eng, c.first().value(5).toString(), tableId);
        if (!expr)
            return true;  // kept in the catalog only
        probe = QStringLiteral("SELECT 1 FROM main.t_%1 WHERE NOT (%2) LIMIT 1").arg(tableId).arg(*expr);
        conflict = serverError(Msg::TheAlterTableStatementConflicted, line, name, eng->databaseName(), c.first().value(3).toString(),
                               c.first().value(4).toString());
    } else {
        QVector<QVariantList> cols;
        eng->queryRows(QStringLiteral("SELECT fc.name, rc.name, f.rkeyid, s.name || '.' || r.name FROM main.qvn_fk f JOIN main.qvn_fkcol k ON k.constid = f.constid "
                                      "JOIN main.qvn_col fc ON fc.obj_id = f.fkeyid AND fc.colid = k.fcolid JOIN main.qvn_col rc ON rc.obj_id = f.rkeyid AND rc.colid = k.rcolid "
                                      "JOIN main.qvn_obj r ON r.id = f.rkeyid JOIN main.qvn_schema s ON s.schema_id = r.schema_id "
                                      "WHERE f.constid = ?1 ORDER BY k.keyno"),
                       {id}, &cols);
        if (cols.isEmpty())
            return true;
        QStringList present, matched;
        for (const QVariantList &k : std::as_const(cols)) {
            present << QStringLiteral("c.%1 IS NOT NULL").arg(quoteId(k.value(0).toString()));
            matched << QStringLiteral("p.%1 = c.%2").arg(quoteId(k.value(1).toString()), quoteId(k.value(0).toString()));
        }
        // A key with a NULL part refers to nothing, as SQL Server reads it.
        probe = QStringLiteral("SELECT 1 FROM main.t_%1 c WHERE %2 AND NOT EXISTS (SELECT 1 FROM main.t_%3 p WHERE %4) LIMIT 1")
                    .arg(tableId)
                    .arg(present.join(QStringLiteral(" AND ")))
                    .arg(cols.first().value(2).toLongLong())
                    .arg(matched.join(QStringLiteral(" AND ")));
        conflict = serverError(Msg::TheAlterTableStatementConflicted2, line, name, eng->databaseName(), cols.first().value(3).toString(),
                               cols.first().value(1).toString());
    }
    QVariant broken;
    if (!eng->queryValue(probe, {}, &broken, err))
        return false;
    if (broken.isValid() && err)
        *err = conflict;
    return !broken.isValid();
}

/// The most bytes a stored row of `cols` takes, as SQL Server counts its declared sizes: a
/// character or binary column its declared length in bytes (UTF-8 text of Latin letters takes
/// no more than that), a number SQLite keeps as one 9, any other column at most 48 (a date, a
/// uniqueidentifier or a wide decimal as text), and a column of a type without a limit (max,
/// text, image, xml, sql_variant) more than any page holds.
static qint64 widestRow(const QVector<ColumnMeta> &cols)
{
    constexpr qint64 unbounded = qint64(1) << 32;
    qint64 bytes = 0;
    for (const ColumnMeta &c : cols) {
        const TypeInfo &ty = c.type;
        const bool noLimit = ty.length < 0 || ty.name == QLatin1String("text") || ty.name == QLatin1String("ntext")
            || ty.name == QLatin1String("image") || ty.name == QLatin1String("xml") || ty.name == QLatin1String("sql_variant");
        if (noLimit)
            return unbounded;
        if (ty.isCharacter() || ty.isBinary())
            bytes += qMax(ty.length, 1) + 9;
        else if (ty.isInteger() || ty.isApproxNumeric() || (ty.isExactNumeric() && !ty.storedAsText()))
            bytes += 9;
        else
            bytes += 48;
    }
    return bytes;
}

/// Makes the stored table of `objId` from the catalog; `rebuild` keeps the rows of the one
/// there. `fill` gives columns the old table lacks their value in those rows (by lower-case
/// name, SQL over the row); the others start NULL.
static bool buildPhysicalTable(Engine *eng, qint64 objId, bool rebuild, SqlError *err, int line,
                               const QHash<QString, QString> &fill = {})
{
    const QVector<ColumnMeta> cols = eng->tableColumns(QStringLiteral("main"), objId);
    QVector<QVariantList> idx;
    eng->queryRows(QStringLiteral("SELECT indid, is_unique, is_primary_key FROM main.qvn_idx WHERE obj_id = ?1 ORDER BY indid"), {objId}, &idx);
    auto keysOf = [&](int indid) {
        QVector<QVariantList> k;
        eng->queryRows(QStringLiteral("SELECT c.name, k.is_descending FROM main.qvn_idxkey k JOIN main.qvn_col c ON c.obj_id = k.obj_id AND c.colid = k.colid "
                                      "WHERE k.obj_id = ?1 AND k.indid = ?2 ORDER BY k.keyno"),
                       {objId, indid}, &k);
        QStringList out;
        for (const QVariantList &r : k)
            out << quoteId(r.value(0).toString()) + (r.value(1).toInt() ? QStringLiteral(" DESC") : QString());
        return out;
    };
    // A column of a foreign key that sets defaults carries its default in the stored table,
    // which is where SQLite takes it from.
    QVector<QVariantList> setDefault;
    eng->queryRows(QStringLiteral("SELECT DISTINCT k.fcolid FROM main.qvn_fk f JOIN main.qvn_fkcol k ON k.constid = f.constid "
                                  "WHERE f.fkeyid = ?1 AND f.enforced = 1 AND (f.delete_action = 'SET DEFAULT' OR f.update_action = 'SET DEFAULT')"),
                   {objId}, &setDefault);
    QSet<int> takesDefault;
    for (const QVariantList &r : setDefault)
        takesDefault.insert(r.value(0).toInt());
    QStringList decls;
    for (const ColumnMeta &c : cols) {
        QString d = quoteId(c.name) + u' ' + c.type.storageType();
        if (c.type.isCharacter())
            d += QStringLiteral(" COLLATE TSQL");
        else if (c.type.storedAsText())
            d += QStringLiteral(" COLLATE QVNDEC");
        else if (c.type.name == QLatin1String("datetimeoffset"))
            d += QStringLiteral(" COLLATE QVNDTO");
        else if (c.type.name == QLatin1String("uniqueidentifier"))
            d += QStringLiteral(" COLLATE QVNGUID");
        if (!c.nullable)
            d += QStringLiteral(" NOT NULL");
        if (takesDefault.contains(c.colid) && !c.defaultText.isEmpty()) {
            QString value;
            if (!eng->columnDefaultSql(c, &value, err))
                return false;
            d += QStringLiteral(" DEFAULT (%1)").arg(value);
        }
        decls << d;
    }
    // A clustered primary key orders the rows by its key, as SQL Server does: the rows of a
    // narrow table are stored in the key's own b-tree (WITHOUT ROWID). A cell of that b-tree
    // keeps about a quarter of a page inline (1,002 bytes of a 4 KB page) and puts the rest
    // of a longer row on an overflow page of its own, mostly empty: a table whose rows can
    // be longer than that keeps them in an ordinary table instead, where a page holds rows of
    // up to nearly its size, with the key in an index beside them; a plain read of such a
    // table walks that index (see keyOrderColumns).
    QString withoutRowid;
    for (const QVariantList &r : idx) {
        if (r.value(0).toInt() == 1 && r.value(2).toInt() == 1) {
            // Its own order, descending columns included: a plain read walks it.
            decls << QStringLiteral("PRIMARY KEY (%1)").arg(keysOf(1).join(QStringLiteral(", ")));
            QVariant pageSize;
            eng->queryValue(QStringLiteral("PRAGMA main.page_size"), {}, &pageSize);
            const qint64 inlineBytes = (qMax<qint64>(pageSize.toLongLong(), 512) - 12) * 64 / 255 - 23;
            if (widestRow(cols) <= inlineBytes)
                withoutRowid = QStringLiteral(" WITHOUT ROWID");
        }
    }
    // A table made again takes its rows as they were: the clauses of its constraints follow
    // them, unchecked (rows are checked where a statement asks for it).
    const QString table = QStringLiteral("t_%1").arg(objId);
    const QStringList clauses = rebuild ? QStringList() : constraintClauses(eng, objId, decls);
    if (rebuild) {
        QVariant fkOn, cascading;
        eng->queryValue(QStringLiteral("PRAGMA foreign_keys"), {}, &fkOn);
        eng->queryValue(QStringLiteral("SELECT 1 FROM main.qvn_fk WHERE rkeyid = ?1 AND enforced = 1 AND (delete_action <> 'NO ACTION' OR update_action <> 'NO ACTION')"),
                        {objId}, &cascading);
        if (fkOn.toInt() == 1 && cascading.isValid()) {
            if (err)
                *err = serverError(Msg::IncorrectSyntaxNearAlterThe, line);
            return false;
        }
        // Rows wait in a temporary table while the stored one is made again under its own
        // name, so that other tables' references to it stay as they are; their checks wait
        // until the statement ends, by which time the rows are back.
        if (!eng->execSql(QStringLiteral("DROP TABLE IF EXISTS temp.qvn_rebuild; CREATE TEMP TABLE qvn_rebuild AS SELECT * FROM main.%1; "
                                         "PRAGMA defer_foreign_keys = ON; DROP TABLE main.%1;").arg(table),
                          err, line))
            return false;
    }
    if (!eng->execSql(QStringLiteral("CREATE TABLE main.%1 (%2)%3").arg(table, (decls + clauses).join(QStringLiteral(", ")), withoutRowid), err, line))
        return false;
    if (rebuild) {
        QVector<QVariantList> old;
        eng->queryRows(QStringLiteral("SELECT name FROM pragma_table_info('qvn_rebuild', 'temp')"), {}, &old);
        QStringList names, values;
        for (const ColumnMeta &c : cols) {
            bool present = false;
            for (const QVariantList &o : old)
                present = present || o.value(0).toString().compare(c.name, Qt::CaseInsensitive) == 0;
            if (present) {
                names << quoteId(c.name);
                values << QStringLiteral("qvn_cast(%1, '%2', 1)").arg(quoteId(c.name), c.type.sqlText());
            } else if (fill.contains(c.name.toLower())) {
                names << quoteId(c.name);
                values << fill.value(c.name.toLower());
            }
        }
        if (!names.isEmpty()
            && !eng->execSql(QStringLiteral("INSERT INTO main.%1 (%2) SELECT %3 FROM temp.qvn_rebuild")
                                 .arg(table, names.join(QStringLiteral(", ")), values.join(QStringLiteral(", "))),
                             err, line)) {
            rowsRefused(eng, objId, 0, line, err);
            return false;
        }
        // The rows are back: keys are checked as statements end again (a transaction would
        // otherwise keep them waiting until it commits).
        if (!eng->execSql(QStringLiteral("DROP TABLE temp.qvn_rebuild; PRAGMA defer_foreign_keys = OFF;"), err, line))
            return false;
    }
    for (const QVariantList &r : idx) {
        const int indid = r.value(0).toInt();
        if (indid == 1 && r.value(2).toInt() == 1)
            continue;
        const QStringList keys = physicalKeys(eng, objId, indid, r.value(1).toInt() == 1);
        if (keys.isEmpty())
            continue;
        if (!eng->execSql(QStringLiteral("CREATE %1INDEX main.i_%2_%3 ON t_%2 (%4)")
                              .arg(r.value(1).toInt() ? QStringLiteral("UNIQUE ") : QString())
                              .arg(objId)
                              .arg(indid)
                              .arg(keys.join(QStringLiteral(", "))),
                          err, line)) {
            rowsRefused(eng, objId, indid, line, err);
            return false;
        }
    }
    return !rebuild || eng->applyConstraintClauses(objId, err);
}

bool Engine::rebuildStoredTable(qint64 objId, SqlError *err)
{
    return buildPhysicalTable(this, objId, true, err, 1);
}


QStringList Engine::keyOrderColumns(const ObjectRef &ref, QList<bool> *descending)
{
    // A WITHOUT ROWID table is its key's b-tree, which a plain read walks in its order; an
    // ordinary stored table (the layout of long rows) keeps its key in an index beside it,
    // which ORDER BY on the key walks. Either way SQLite sorts nothing for a read of every row.
    QVector<QVariantList> rows;
    queryRows(QStringLiteral("SELECT c.name, k.is_descending FROM %1.qvn_idx i JOIN %1.qvn_idxkey k ON k.obj_id = i.obj_id AND k.indid = i.indid "
                             "JOIN %1.qvn_col c ON c.obj_id = k.obj_id AND c.colid = k.colid "
                             "WHERE i.obj_id = ?1 AND i.indid = 1 AND i.is_primary_key = 1 ORDER BY k.keyno")
                  .arg(ref.dbAlias),
              {ref.id}, &rows);
    QStringList out;
    descending->clear();
    for (const QVariantList &r : std::as_const(rows)) {
        out << r.value(0).toString();
        descending->append(r.value(1).toInt() != 0);
    }
    return out;
}

// --- CREATE TABLE pieces ----------------------------------------------------------------------------

static bool parseType(P &p, TypeInfo *type)
{
    QString typeName;
    QStringList parts;
    if (!p.name(&parts))
        return false;
    typeName = parts.last();
    int a1 = -1, a2 = -1;
    if (parts.size() == 1 && p.t.at(p.i - 1).isWord("DOUBLE") && p.at("PRECISION")) {  // the ISO name of float(53)
        ++p.i;
        typeName = QStringLiteral("float");
        a1 = 53;
    }
    for (const char *clr : {"hierarchyid", "geography", "geometry"})
        if (parts.size() <= 2 && typeName.compare(QLatin1String(clr), Qt::CaseInsensitive) == 0) {
            --p.i;
            return p.unsupported(QStringLiteral("%1 columns").arg(QLatin1String(clr)));
        }
    if (typeName.compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0 && p.isKind(Token::LParen))
        return p.unsupported(QStringLiteral("XML schema collections"));
    bool isMax = false;
    if (p.isKind(Token::LParen)) {
        const int close = p.match(p.i);
        if (close < 0)
            return p.syntax();
        ++p.i;
        if (p.accept("MAX"))
            isMax = true;
        else if (p.i + 1 < close && p.t.at(p.i).isOp("-") && p.t.at(p.i + 1).text == QLatin1String("1"))
            isMax = (p.i += 2, true);
        else if (p.isKind(Token::Number))
            a1 = p.t.at(p.i++).text.toInt();
        if (p.isKind(Token::Comma)) {
            ++p.i;
            if (p.isKind(Token::Number))
                a2 = p.t.at(p.i++).text.toInt();
        }
        if (p.i != close)
            return p.syntax();
        p.i = close + 1;
    }
    *type = makeType(typeName, a1, a2, isMax);
    if (!type->valid || (p.eng->profile() == VersionProfile::Sql2000 && (type->name == QLatin1String("date") || type->name == QLatin1String("time")
                                                                           || type->name == QLatin1String("datetime2") || type->name == QLatin1String("datetimeoffset")
                                                                           || type->name == QLatin1String("xml")))
        || (p.eng->profile() == VersionProfile::Sql2005 && (type->name == QLatin1String("date") || type->name == QLatin1String("time")
                                                              || type->name == QLatin1String("datetime2") || type->name == QLatin1String("datetimeoffset")))
        || (isMax && p.eng->profile() == VersionProfile::Sql2000))
        return p.fail(Msg::TypeNotFound, -1, typeName);
    if (type->scaleTooLarge())
        return p.fail(Msg::InvalidScale, -1, p.t.at(p.i - 1).line, type->scale);
    if ((type->name == QLatin1String("varchar") || type->name == QLatin1String("char") || type->name == QLatin1String("varbinary")
         || type->name == QLatin1String("binary")) && a1 > 8000)
        return p.fail(Msg::TheSizeGivenToThe, -1, a1);
    if ((type->name == QLatin1String("nvarchar") || type->name == QLatin1String("nchar")) && a1 > 4000)
        return p.fail(Msg::TheSizeGivenToThe2, -1, a1);
    return true;
}

/// Parses the end of a DEFAULT / CHECK expression: up to the next constraint word or comma.
static int expressionEnd(P &p, int from)
{
    int depth = 0;
    for (int j = from; j < p.e; ++j) {
        const Token &k = p.t.at(j);
        if (k.kind == Token::LParen)
            ++depth;
        else if (k.kind == Token::RParen) {
            if (depth == 0)
                return j;
            --depth;
        } else if (depth == 0 && (k.kind == Token::Comma
                                  || oneOf(k, {"CONSTRAINT", "PRIMARY", "UNIQUE", "REFERENCES", "FOREIGN", "CHECK", "IDENTITY",
                                               "COLLATE", "ROWGUIDCOL", "FOR", "WITH"})
                                  || (k.isWord("NOT") && j + 1 < p.e && p.t.at(j + 1).isWord("NULL"))))
            return j;
    }
    return p.e;
}

static bool parseTableConstraint(P &p, ConstraintDef *c, bool allowDefaultFor)
{
    c->line = p.t.at(p.i).line;
    if (p.accept("CONSTRAINT") && !p.simpleName(&c->name))
        return false;
    if (p.accept("PRIMARY")) {
        if (!p.expect("KEY"))
            return false;
        c->kind = ConstraintDef::PrimaryKey;
    } else if (p.accept("UNIQUE")) {
        c->kind = ConstraintDef::Unique;
    } else if (p.accept("FOREIGN")) {
        if (!p.expect("KEY"))
            return false;
        c->kind = ConstraintDef::ForeignKey;
        if (!p.columnList(&c->columns))
            return false;
        if (!p.expect("REFERENCES") || !p.name(&c->refTable))
            return false;
        if (p.isKind(Token::LParen) && !p.columnList(&c->refColumns))
            return false;
        return parseReferentialActions(p, c);
    } else if (p.accept("CHECK")) {
        c->kind = ConstraintDef::Check;
        if (p.accept("NOT") && (!p.expect("FOR") || !p.expect("REPLICATION")))
            return false;
        if (!p.isKind(Token::LParen))
            return p.syntax();
        const int close = p.match(p.i);
        if (close < 0)
            return p.syntax();
        c->text = normalizeExpression(p.t, p.i, close + 1, p.eng->profile(), true);
        p.i = close + 1;
        return true;
    } else if (allowDefaultFor && p.accept("DEFAULT")) {
        c->kind = ConstraintDef::Default;
        const int end = expressionEnd(p, p.i);
        if (end == p.i)
            return p.syntax();
        c->text = normalizeExpression(p.t, p.i, end, p.eng->profile(), false);
        p.i = end;
        if (!p.expect("FOR") || !p.simpleName(&c->forColumn))
            return false;
        return true;
    } else {
        return p.syntax();
    }
    if (p.accept("CLUSTERED"))
        c->clustered = 1;
    else if (p.accept("NONCLUSTERED"))
        c->clustered = 0;
    if (!p.columnList(&c->columns, &c->descending))
        return false;
    p.skipIndexOptions();
    return true;
}

/// Whether the constraint at p.i names its columns in a list: [CONSTRAINT name] PRIMARY KEY |
/// UNIQUE [CLUSTERED | NONCLUSTERED] (...), FOREIGN KEY (...). After a column definition without
/// a comma SQL Server reads it as the table's constraint (CREATE TABLE's grammar:
/// { <column_definition> } [ <table_constraint> ] [ ,...n ]).
static bool tableConstraintAhead(const P &p)
{
    int k = p.i;
    auto word = [&](const char *w) { return k < p.e && p.t.at(k).isWord(w); };
    if (word("CONSTRAINT"))
        k += 2;
    if (word("PRIMARY") && k + 1 < p.e && p.t.at(k + 1).isWord("KEY"))
        k += 2;
    else if (word("UNIQUE"))
        k += 1;
    else if (word("FOREIGN") && k + 1 < p.e && p.t.at(k + 1).isWord("KEY"))
        return k + 2 < p.e && p.t.at(k + 2).kind == Token::LParen;
    else
        return false;
    if (word("CLUSTERED") || word("NONCLUSTERED"))
        ++k;
    return k < p.e && p.t.at(k).kind == Token::LParen;
}

/// Whether a column or database of collation `name` compares as this server compares text:
/// case-insensitively and accent-sensitively (SQL_Latin1_General_CP1_CI_AS, Latin1_General_CI_AS...).
static bool comparesAsDefault(const QString &name)
{
    const QString n = name.toLower();
    return n == QLatin1String("database_default") || n == QLatin1String("catalog_default") || n.endsWith(QLatin1String("_ci_as"));
}

static QString styleRefusal(const QString &name)
{
    return QStringLiteral("the collation %1 for stored text (text is kept and compared case-insensitively and accent-sensitively, "
                          "as SQL_Latin1_General_CP1_CI_AS compares it; a COLLATE clause in an expression is taken)")
        .arg(name);
}

static bool parseColumn(P &p, ColumnDef *col, QList<ConstraintDef> *constraints)
{
    col->line = p.t.at(p.i).line;
    if (!p.simpleName(&col->name))
        return false;
    if (p.at("AS"))
        return p.unsupported(QStringLiteral("computed columns"));
    if (!parseType(p, &col->type))
        return false;
    while (p.i < p.e && !p.isKind(Token::Comma) && !p.isKind(Token::RParen)) {
        if (p.accept("NULL")) {
            col->nullable = 1;
            continue;
        }
        if (p.at("NOT") && p.i + 1 < p.e && p.t.at(p.i + 1).isWord("NULL")) {
            p.i += 2;
            col->nullable = 0;
            continue;
        }
        if (p.at("NOT") && p.i + 2 < p.e && p.t.at(p.i + 1).isWord("FOR")) {
            p.i += 3;
            continue;
        }
        if (p.accept("IDENTITY")) {
            col->identity = true;
            if (p.isKind(Token::LParen)) {
                const int close = p.match(p.i);
                QStringList nums;
                QString cur;
                for (int j = p.i + 1; j < close; ++j) {
                    if (p.t.at(j).kind == Token::Comma) {
                        nums << cur;
                        cur.clear();
                    } else {
                        cur += p.t.at(j).text;
                    }
                }
                nums << cur;
                if (nums.size() != 2)
                    return p.syntax();
                col->seed = nums.at(0).toLongLong();
                col->incr = nums.at(1).toLongLong();
                p.i = close + 1;
            }
            continue;
        }
        if (p.accept("ROWGUIDCOL") || p.accept("SPARSE"))
            continue;
        if (p.accept("COLLATE")) {
            if (p.i < p.e && cp1252::codePageOfCollation(p.t.at(p.i).value) != 1252)
                return p.unsupported(cp1252::collationRefusal(p.t.at(p.i).value));
            // A column compares as the database does, case-insensitively and accent-
            // sensitively: another style would be taken and not kept.
            if (p.i < p.e && !comparesAsDefault(p.t.at(p.i).value))
                return p.unsupported(styleRefusal(p.t.at(p.i).value));
            ++p.i;
            continue;
        }
        ConstraintDef c;
        c.line = p.t.at(p.i).line;
        if (tableConstraintAhead(p)) {
            // A constraint with a column list after a column and no comma is the table's.
            if (!parseTableConstraint(p, &c, false))
                return false;
            constraints->append(c);
            continue;
        }
        c.forColumn = col->name;
        if (p.accept("CONSTRAINT") && !p.simpleName(&c.name))
            return false;
        if (p.accept("DEFAULT")) {
            c.kind = ConstraintDef::Default;
            const int end = expressionEnd(p, p.i);
            if (end == p.i)
                return p.syntax();
            c.text = normalizeExpression(p.t, p.i, end, p.eng->profile(), false);
            p.i = end;
            if (p.at("WITH") && p.i + 1 < p.e && p.t.at(p.i + 1).isWord("VALUES")) {
                p.i += 2;
                c.withValues = true;
            }
        } else if (p.at("PRIMARY") || p.at("UNIQUE")) {
            if (p.accept("PRIMARY")) {
                if (!p.expect("KEY"))
                    return false;
                c.kind = ConstraintDef::PrimaryKey;
            } else {
                p.accept("UNIQUE");
                c.kind = ConstraintDef::Unique;
            }
            c.columns << col->name;
            c.descending << false;
            if (p.accept("CLUSTERED"))
                c.clustered = 1;
            else if (p.accept("NONCLUSTERED"))
                c.clustered = 0;
            p.skipIndexOptions();
        } else if (p.at("FOREIGN") || p.at("REFERENCES")) {
            if (p.accept("FOREIGN") && !p.expect("KEY"))
                return false;
            if (!p.expect("REFERENCES") || !p.name(&c.refTable))
                return false;
            c.kind = ConstraintDef::ForeignKey;
            c.columns << col->name;
            if (p.isKind(Token::LParen) && !p.columnList(&c.refColumns))
                return false;
            if (!parseReferentialActions(p, &c))
                return false;
        } else if (p.accept("CHECK")) {
            c.kind = ConstraintDef::Check;
            if (!p.isKind(Token::LParen))
                return p.syntax();
            const int close = p.match(p.i);
            if (close < 0)
                return p.syntax();
            c.text = normalizeExpression(p.t, p.i, close + 1, p.eng->profile(), true);
            p.i = close + 1;
        } else {
            return p.syntax();
        }
        constraints->append(c);
    }
    return true;
}

/// Adds constraints to a table whose columns are in the catalog already. CHECK and FOREIGN KEY
/// constraints added WITH NOCHECK are not `trusted`; their ids go to `added`.
static bool addConstraints(Engine *eng, P &p, qint64 tableId, qint64 schemaId, const QString &tableName, QList<ConstraintDef> cons,
                           bool trusted = true, QList<qint64> *added = nullptr)
{
    QVector<ColumnMeta> cols = eng->tableColumns(QStringLiteral("main"), tableId);
    auto colId = [&](const QString &name) {
        for (const ColumnMeta &c : cols)
            if (c.name.compare(name, Qt::CaseInsensitive) == 0)
                return c.colid;
        return 0;
    };
    for (ConstraintDef &c : cons) {
        const int line = c.line;
        const qint64 id = newObjectId(eng);
        const QString firstCol = c.columns.value(0, c.forColumn);
        if (c.name.isEmpty()) {
            const QString prefix = c.kind == ConstraintDef::PrimaryKey ? QStringLiteral("PK")
                : c.kind == ConstraintDef::Unique ? QStringLiteral("UQ")
                : c.kind == ConstraintDef::ForeignKey ? QStringLiteral("FK")
                : c.kind == ConstraintDef::Check ? QStringLiteral("CK") : QStringLiteral("DF");
            if (c.kind == ConstraintDef::PrimaryKey || c.kind == ConstraintDef::Unique)
                c.name = QStringLiteral("%1__%2__%3").arg(prefix, tableName.left(8), hexId(id, 16));
            else
                c.name = QStringLiteral("%1__%2__%3__%4").arg(prefix, tableName.left(9), firstCol.left(5), hexId(id, 8));
        }
        if (nameTaken(eng, schemaId, c.name))
            return p.fail(Msg::ThereIsAlreadyAnObject, line, c.name);
        for (const QString &cn : c.columns)
            if (!colId(cn)) {
                if (c.kind == ConstraintDef::ForeignKey)
                    return p.fail(Msg::ForeignKeyReferencesInvalidColumn, line, c.name, cn, tableName);
                return p.fail(Msg::ColumnNameDoesNotExist, line, cn);
            }
        switch (c.kind) {
        case ConstraintDef::Default: {
            const int cid = colId(c.forColumn);
            if (!cid)
                return p.fail(Msg::ColumnInTableIsInvalid, line, c.forColumn, tableName);
            for (const ColumnMeta &m : cols)
                if (m.colid == cid && m.defaultId)
                    return p.fail(Msg::ColumnAlreadyHasADefault, line);
            if (!insertObject(eng, id, c.name, schemaId, QStringLiteral("D"), tableId, cid, QVariant(), QVariant(), QVariant(), p.err)
                || !writeComments(eng, id, c.text, p.err)
                || !run(eng, QStringLiteral("UPDATE main.qvn_col SET default_id = ?1 WHERE obj_id = ?2 AND colid = ?3"), {id, tableId, cid}, p.err))
                return false;
            cols = eng->tableColumns(QStringLiteral("main"), tableId);
            break;
        }
        case ConstraintDef::Check:
            if (!insertObject(eng, id, c.name, schemaId, QStringLiteral("C"), tableId, c.forColumn.isEmpty() ? 0 : colId(c.forColumn),
                              QVariant(), QVariant(), QVariant(), p.err)
                || !writeComments(eng, id, c.text, p.err))
                return false;
            if (added)
                added->append(id);
            break;
        case ConstraintDef::PrimaryKey:
        case ConstraintDef::Unique: {
            const bool pk = c.kind == ConstraintDef::PrimaryKey;
            QVariant existing;
            if (pk) {
                eng->queryValue(QStringLiteral("SELECT 1 FROM main.qvn_idx WHERE obj_id = ?1 AND is_primary_key = 1"), {tableId}, &existing);
                if (existing.isValid())
                    return p.fail(Msg::TableAlreadyHasAPrimary, line, tableName);
                for (const QString &cn : c.columns)
                    for (const ColumnMeta &m : cols)
                        if (m.name.compare(cn, Qt::CaseInsensitive) == 0 && m.nullable)
                            return p.fail(Msg::CannotDefinePrimaryKeyConstraint, line, tableName);
            }
            QVariant clusteredExists;
            eng->queryValue(QStringLiteral("SELECT name FROM main.qvn_idx WHERE obj_id = ?1 AND indid = 1"), {tableId}, &clusteredExists);
            bool clustered = c.clustered == 1 || (c.clustered == -1 && pk && !clusteredExists.isValid());
            if (clustered && clusteredExists.isValid())
                return p.fail(Msg::CannotCreateMoreThanOne, line, tableName, clusteredExists.toString());
            QVariant maxId;
            eng->queryValue(QStringLiteral("SELECT MAX(indid) FROM main.qvn_idx WHERE obj_id = ?1 AND indid >= 2"), {tableId}, &maxId);
            const int indid = clustered ? 1 : qMax(2, maxId.isValid() ? maxId.toInt() + 1 : 2);
            const int status = 2 + (clustered ? 16 : 0) + (pk ? 2048 : 4096);
            if (!insertObject(eng, id, c.name, schemaId, pk ? QStringLiteral("PK") : QStringLiteral("UQ"), tableId, 0, QVariant(), QVariant(), QVariant(), p.err)
                || !run(eng, QStringLiteral("INSERT INTO main.qvn_idx (obj_id, indid, name, status, is_unique, is_primary_key, is_unique_constraint, constraint_id) "
                                           "VALUES (?1, ?2, ?3, ?4, 1, ?5, ?6, ?7)"),
                        {tableId, indid, c.name, status, pk ? 1 : 0, pk ? 0 : 1, id}, p.err))
                return false;
            for (int k = 0; k < c.columns.size(); ++k)
                if (!run(eng, QStringLiteral("INSERT INTO main.qvn_idxkey (obj_id, indid, keyno, colid, is_descending) VALUES (?1, ?2, ?3, ?4, ?5)"),
                         {tableId, indid, k + 1, colId(c.columns.at(k)), c.descending.value(k) ? 1 : 0}, p.err))
                    return false;
            break;
        }
        case ConstraintDef::ForeignKey: {
            ObjectRef ref;
            if (!eng->resolveTable(c.refTable, line, &ref, nullptr) || ref.isCatalog || ref.xtype != QLatin1String("U") || ref.dbAlias != QLatin1String("main")) {
                const QString refName = c.refTable.join(QLatin1Char('.'));
                // A table referencing itself is in the catalog already, so this is a real miss.
                return p.fail(Msg::ForeignKeyReferencesInvalidTable, line, c.name, refName);
            }
            const QVector<ColumnMeta> rcols = eng->tableColumns(QStringLiteral("main"), ref.id);
            QStringList refCols = c.refColumns;
            QVariant rkeyindid;
            if (refCols.isEmpty()) {
                QVector<QVariantList> pkCols;
                eng->queryRows(QStringLiteral("SELECT c.name, i.indid FROM main.qvn_idx i JOIN main.qvn_idxkey k ON k.obj_id = i.obj_id AND k.indid = i.indid "
                                              "JOIN main.qvn_col c ON c.obj_id = k.obj_id AND c.colid = k.colid WHERE i.obj_id = ?1 AND i.is_primary_key = 1 ORDER BY k.keyno"),
                               {ref.id}, &pkCols);
                for (const QVariantList &r : pkCols) {
                    refCols << r.value(0).toString();
                    rkeyindid = r.value(1);
                }
                if (refCols.isEmpty())
                    return p.fail(Msg::ForeignKeyHasImplicitReference, line, c.name, ref.name);
            }
            if (refCols.size() != c.columns.size())
                return p.fail(Msg::NumberOfReferencingColumnsIn, line, tableName);
            QList<int> rids;
            for (const QString &rc : refCols) {
                int rid = 0;
                for (const ColumnMeta &m : rcols)
                    if (m.name.compare(rc, Qt::CaseInsensitive) == 0)
                        rid = m.colid;
                if (!rid)
                    return p.fail(Msg::ForeignKeyReferencesInvalidColumn2, line, c.name, rc, ref.name);
                rids << rid;
            }
            // The columns of a foreign key are of the referenced columns' types, of one length,
            // precision and scale.
            for (int k = 0; k < rids.size(); ++k) {
                TypeInfo from, to;
                QString fromName, toName;
                bool fromNullable = true;
                for (const ColumnMeta &m : cols)
                    if (m.colid == colId(c.columns.at(k))) {
                        from = m.type;
                        fromName = m.name;
                        fromNullable = m.nullable;
                    }
                // SET NULL writes NULL into the referencing columns: each must take it.
                if (!fromNullable && (c.onDelete == QLatin1String("SET NULL") || c.onUpdate == QLatin1String("SET NULL")))
                    return p.fail(Msg::SetNullOnNotNullColumn, line, c.name);
                for (const ColumnMeta &m : rcols)
                    if (m.colid == rids.at(k)) {
                        to = m.type;
                        toName = m.name;
                    }
                const auto base = [](const TypeInfo &ty) { return ty.name == QLatin1String("sysname") ? QStringLiteral("nvarchar") : ty.name; };
                const QString refName = c.refTable.join(QLatin1Char('.'));
                if (base(from) != base(to))
                    return p.fail(Msg::ForeignKeyTypeMismatch, line, refName, toName, tableName, fromName, c.name);
                const bool scaled = from.isExactNumeric() || typeIn(from.name, {"time", "datetime2", "datetimeoffset"});
                if (from.length != to.length || (scaled && (from.prec != to.prec || from.scale != to.scale)))
                    return p.fail(Msg::ForeignKeySizeMismatch, line, refName, toName, tableName, fromName, c.name);
            }
            if (!rkeyindid.isValid()) {
                // The unique index whose keys are exactly the referenced columns.
                QVector<QVariantList> cand;
                eng->queryRows(QStringLiteral("SELECT indid, group_concat(colid, ',') FROM (SELECT indid, colid FROM main.qvn_idxkey WHERE obj_id = ?1 ORDER BY indid, keyno) GROUP BY indid"),
                               {ref.id}, &cand);
                QStringList want;
                for (int r : rids)
                    want << QString::number(r);
                for (const QVariantList &r : cand) {
                    QVariant uniq;
                    eng->queryValue(QStringLiteral("SELECT is_unique FROM main.qvn_idx WHERE obj_id = ?1 AND indid = ?2"), {ref.id, r.value(0)}, &uniq);
                    QStringList have = r.value(1).toString().split(u',');
                    QStringList a = have, b = want;
                    a.sort();
                    b.sort();
                    if (uniq.toInt() == 1 && a == b)
                        rkeyindid = r.value(0);
                }
                if (!rkeyindid.isValid())
                    return p.fail(Msg::ThereAreNoPrimaryOr, line, ref.name, c.name);
            }
            if (!insertObject(eng, id, c.name, schemaId, QStringLiteral("F"), tableId, 0, QVariant(), QVariant(), QVariant(), p.err)
                || !run(eng, QStringLiteral("INSERT INTO main.qvn_fk (constid, fkeyid, rkeyid, rkeyindid, delete_action, update_action, enforced) "
                                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"),
                        {id, tableId, ref.id, rkeyindid, c.onDelete, c.onUpdate, 1}, p.err))
                return false;
            for (int k = 0; k < c.columns.size(); ++k)
                if (!run(eng, QStringLiteral("INSERT INTO main.qvn_fkcol (constid, keyno, fcolid, rcolid) VALUES (?1, ?2, ?3, ?4)"),
                         {id, k + 1, colId(c.columns.at(k)), rids.at(k)}, p.err))
                    return false;
            if (added)
                added->append(id);
            break;
        }
        }
        if (!trusted && (c.kind == ConstraintDef::Check || c.kind == ConstraintDef::ForeignKey)
            && !run(eng, QStringLiteral("UPDATE main.qvn_obj SET is_not_trusted = 1 WHERE id = ?1"), {id}, p.err))
            return false;
    }
    return true;
}

/// Under SET ANSI_PADDING OFF a varchar or varbinary column made then drops its values'
/// trailing blanks or zeros, and a char or binary column that allows NULL behaves as one:
/// such a column is refused, not made as under the default.
static bool paddedAsDeclared(Engine *eng, P &p, const TypeInfo &type, bool nullable, const QString &column, int line)
{
    if (!eng->ansiPaddingOff())
        return true;
    const bool variable = (type.name == QLatin1String("varchar") || type.name == QLatin1String("varbinary")) && type.length != -1;
    const bool fixed = type.name == QLatin1String("char") || type.name == QLatin1String("binary");
    if (!variable && !(fixed && nullable))
        return true;
    return p.fail(Msg::NotSupported, line, column, QStringLiteral("a char, varchar, binary or varbinary column made under SET ANSI_PADDING OFF"));
}

static bool addColumns(Engine *eng, P &p, qint64 tableId, const QString &tableName, const QList<ColumnDef> &specs, const QList<ConstraintDef> &cons)
{
    QVector<ColumnMeta> existing = eng->tableColumns(QStringLiteral("main"), tableId);
    int colid = existing.isEmpty() ? 0 : existing.last().colid;
    bool haveIdentity = false;
    for (const ColumnMeta &m : existing)
        haveIdentity = haveIdentity || m.identity;
    QStringList seen;
    for (const ColumnMeta &m : existing)
        seen << m.name.toLower();
    for (const ColumnDef &c : specs) {
        if (seen.contains(c.name.toLower()))
            return p.fail(Msg::ColumnNamesInEachTable, c.line, c.name, tableName);
        bool keyed = false;
        for (const ConstraintDef &k : cons)
            keyed = keyed || (k.kind == ConstraintDef::PrimaryKey && k.columns.contains(c.name, Qt::CaseInsensitive));
        if (!paddedAsDeclared(eng, p, c.type, c.nullable != 0 && !keyed, c.name, c.line))
            return false;
        seen << c.name.toLower();
        if (c.identity) {
            if (haveIdentity)
                return p.fail(Msg::MultipleIdentityColumnsSpecifiedFor, c.line, tableName);
            if (!(c.type.isInteger() && c.type.name != QLatin1String("bit")) && !((c.type.name == QLatin1String("decimal") || c.type.name == QLatin1String("numeric")) && c.type.scale == 0))
                return p.fail(Msg::IdentityColumnMustBeOf, c.line, c.name);
            if (c.incr == 0)
                return p.fail(Msg::ColumnOrParameterSpecifiedColumn, c.line);
            haveIdentity = true;
        }
        bool inPk = false;
        for (const ConstraintDef &k : cons)
            if (k.kind == ConstraintDef::PrimaryKey)
                for (const QString &kc : k.columns)
                    inPk = inPk || kc.compare(c.name, Qt::CaseInsensitive) == 0;
        if (inPk && c.nullable == 1)
            return p.fail(Msg::CannotDefinePrimaryKeyConstraint, c.line, tableName);
        const bool nullable = c.identity || inPk ? false : c.nullable != 0;
        ++colid;
        const TypeInfo &ty = c.type;
        const bool numeric = ty.isInteger() || ty.isExactNumeric() || ty.isApproxNumeric() || ty.isDateTime();
        const QVariant scale = ty.scale < 0 ? QVariant() : QVariant(ty.scale);
        const QVariant collation = ty.isCharacter() && ty.name != QLatin1String("xml") ? QVariant(QStringLiteral("SQL_Latin1_General_CP1_CI_AS")) : QVariant();
        if (!run(eng,
                 QStringLiteral("INSERT INTO main.qvn_col (obj_id, colid, name, type_name, xtype, xusertype, length, xprec, xscale, prec, scale, "
                                "isnullable, is_identity, seed, incr, last_ident, default_id, collation) "
                                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, NULL, 0, ?16)"),
                 {tableId, colid, c.name, ty.name, ty.xtype, ty.xusertype, ty.length, numeric ? ty.prec : 0, ty.scale < 0 ? 0 : ty.scale,
                  ty.prec, scale, nullable ? 1 : 0, c.identity ? 1 : 0, c.identity ? QVariant(c.seed) : QVariant(),
                  c.identity ? QVariant(c.incr) : QVariant(), collation},
                 p.err))
            return false;
    }
    return true;
}

static bool parseTableBody(P &p, QList<ColumnDef> *specs, QList<ConstraintDef> *cons, bool alterAdd)
{
    // Elements separated by commas, until the closing parenthesis or the end.
    const int stop = p.e;
    while (p.i < stop) {
        if (p.at("CONSTRAINT") || p.at("PRIMARY") || p.at("UNIQUE") || p.at("FOREIGN") || p.at("CHECK")
            || (alterAdd && p.at("DEFAULT"))) {
            ConstraintDef c;
            if (!parseTableConstraint(p, &c, alterAdd))
                return false;
            cons->append(c);
        } else if (p.at("INDEX")) {
            return p.unsupported(QStringLiteral("inline INDEX definitions"));
        } else {
            ColumnDef c;
            if (!parseColumn(p, &c, cons))
                return false;
            specs->append(c);
        }
        if (p.isKind(Token::Comma)) {
            ++p.i;
            continue;
        }
        break;
    }
    return true;
}

// --- modules: views, procedures, functions, triggers -------------------------------------------

static bool buildView(Engine *eng, P &p, qint64 id, int selectBegin, int selectEnd, const QStringList &columnNames, SqlError *err)
{
    // Read as a statement's rows are: a plain read of a keyed table through the view keeps
    // the key's order.
    const std::optional<Rewrite> rewritten = eng->rewriteSelect(p.t, selectBegin, selectEnd, err, true);
    if (!rewritten)
        return false;
    const QString &select = rewritten->sql;
    for (int k = selectBegin; k < selectEnd; ++k)
        if (p.t.at(k).kind == Token::Param || (p.t.at(k).kind == Token::Variable && !p.t.at(k).text.startsWith(QLatin1String("@@"))))
            return p.fail(Msg::CreateViewOrFunctionFailed, p.t.at(k).line);
    QStringList cols;
    for (const QString &c : columnNames)
        cols << quoteId(c);
    const QString physical = QStringLiteral("v_%1").arg(id);
    eng->execSql(QStringLiteral("DROP VIEW IF EXISTS main.%1").arg(physical), nullptr);
    if (!eng->execSql(QStringLiteral("CREATE VIEW main.%1%2 AS %3")
                          .arg(physical, cols.isEmpty() ? QString() : QStringLiteral(" (") + cols.join(QStringLiteral(", ")) + u')', select),
                      err, p.t.at(selectBegin).line))
        return false;
    QVector<QVariantList> info;
    SqlError infoErr;
    if (!eng->queryRows(QStringLiteral("SELECT name, type FROM pragma_table_info('%1', 'main')").arg(physical), {}, &info, &infoErr) || info.isEmpty()) {
        // The view does not bind: tell the caller why.
        eng->prepare(QStringLiteral("SELECT * FROM main.%1").arg(physical), p.t.at(selectBegin).line, err);
        eng->execSql(QStringLiteral("DROP VIEW IF EXISTS main.%1").arg(physical), nullptr);
        if (err && !err->isError())
            *err = infoErr;
        return false;
    }
    for (int k = 0; k < info.size(); ++k) {
        if (rewritten->anonymous.value(k) && columnNames.isEmpty()) {
            eng->execSql(QStringLiteral("DROP VIEW IF EXISTS main.%1").arg(physical), nullptr);
            return p.fail(Msg::CreateViewOrFunctionFailed2, p.t.at(selectBegin).line, k + 1);
        }
    }
    if (columnNames.isEmpty()) {
        // SQLite names a second column of one name apart ("k:1"); SQL Server refuses the view.
        QSet<QString> names;
        for (const QVariantList &c : std::as_const(info))
            names.insert(c.value(0).toString().toLower());
        for (const QVariantList &c : std::as_const(info)) {
            const QString name = c.value(0).toString();
            const qsizetype colon = name.lastIndexOf(u':');
            bool numbered = false;
            if (colon > 0)
                name.mid(colon + 1).toInt(&numbered);
            if (!numbered || !names.contains(name.left(colon).toLower()))
                continue;
            QVariant viewName;
            eng->queryValue(QStringLiteral("SELECT name FROM main.qvn_obj WHERE id = ?1"), {id}, &viewName);
            eng->execSql(QStringLiteral("DROP VIEW IF EXISTS main.%1").arg(physical), nullptr);
            return p.fail(Msg::ViewColumnTwice, p.t.at(selectBegin).line, name.left(colon), viewName.toString());
        }
    }
    run(eng, QStringLiteral("DELETE FROM main.qvn_col WHERE obj_id = ?1"), {id}, nullptr);
    for (int k = 0; k < info.size(); ++k) {
        // A column of a table keeps its declared type ("decimal text(38,10)" is a wide decimal
        // stored as text); an expression takes the type its form gives, when it has one.
        QString decl = TypeInfo::fromStorageType(info.at(k).value(1).toString());
        if (decl.isEmpty())
            decl = rewritten->itemTypes.value(k);
        if (decl.isEmpty() && rewritten->declaredTypes.size() == info.size())
            decl = rewritten->declaredTypes.value(k);
        TypeInfo ty;
        if (!decl.isEmpty()) {
            QVector<Token> toks;
            if (lexTsql(decl, &toks, nullptr)) {
                const Toks sig = significant(toks);
                P tp{eng, sig, 0, int(sig.size()) - 1, nullptr};
                parseType(tp, &ty);
            }
        }
        if (!ty.valid)
            ty = makeType(QStringLiteral("sql_variant"));
        const bool numeric = ty.isInteger() || ty.isExactNumeric() || ty.isApproxNumeric() || ty.isDateTime();
        if (!run(eng,
                 QStringLiteral("INSERT INTO main.qvn_col (obj_id, colid, name, type_name, xtype, xusertype, length, xprec, xscale, prec, scale, "
                                "isnullable, is_identity, default_id, collation) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, 1, 0, 0, ?12)"),
                 {id, k + 1, info.at(k).value(0).toString(), ty.name, ty.xtype, ty.xusertype, ty.length, numeric ? ty.prec : 0,
                  ty.scale < 0 ? 0 : ty.scale, ty.prec, ty.scale < 0 ? QVariant() : QVariant(ty.scale),
                  ty.isCharacter() ? QVariant(QStringLiteral("SQL_Latin1_General_CP1_CI_AS")) : QVariant()},
                 err))
            return false;
    }
    return run(eng, QStringLiteral("UPDATE main.qvn_obj SET physical = ?1 WHERE id = ?2"), {physical, id}, err);
}

struct ModuleInfo {
    QString kindWord;  // VIEW, PROCEDURE, FUNCTION, TRIGGER
    QString xtype;
    QStringList nameParts;
    QStringList parentParts;  // trigger's table
    QString returnType;
    int selectBegin = -1;     // view
    int selectEnd = -1;
    QStringList viewColumns;
};

static bool parseModule(P &p, ModuleInfo *m)
{
    if (p.accept("PROCEDURE") || p.accept("PROC")) {
        m->kindWord = QStringLiteral("PROCEDURE");
        m->xtype = QStringLiteral("P");
        if (!p.name(&m->nameParts))
            return false;
        // The name is followed by its parameters, WITH, FOR REPLICATION or AS: never by a second word.
        if (p.i < p.e && p.t.at(p.i).isName() && !(p.at("AS") || p.at("WITH") || p.at("FOR"))) {
            const Token &k = p.t.at(p.i);
            if (k.kind == Token::Word && oneOf(k, {"PROC", "PROCEDURE", "SELECT", "BEGIN", "SET", "DECLARE", "RETURN", "IF", "INSERT", "UPDATE", "DELETE"}))
                return p.syntax();
            return p.fail(Msg::SyntaxNear, k.line, k.kind == Token::QuotedId ? k.value : k.text);
        }
        if (p.isKind(Token::Semicolon) && p.i + 1 < p.e && p.t.at(p.i + 1).kind == Token::Number)
            return p.unsupported(QStringLiteral("numbered procedures"));
        return true;
    }
    if (p.accept("VIEW")) {
        m->kindWord = QStringLiteral("VIEW");
        m->xtype = QStringLiteral("V");
        if (!p.name(&m->nameParts))
            return false;
        if (p.isKind(Token::LParen)) {
            if (!p.columnList(&m->viewColumns))
                return false;
        }
        while (p.i < p.e && !p.at("AS"))
            ++p.i;  // WITH SCHEMABINDING, ENCRYPTION, VIEW_METADATA
        if (!p.expect("AS"))
            return false;
        m->selectBegin = p.i;
        int end = p.e;
        if (end - 3 >= p.i && p.t.at(end - 3).isWord("WITH") && p.t.at(end - 2).isWord("CHECK") && p.t.at(end - 1).isWord("OPTION"))
            end -= 3;
        while (end > p.i && p.t.at(end - 1).kind == Token::Semicolon)
            --end;
        m->selectEnd = end;
        return true;
    }
    if (p.accept("FUNCTION")) {
        m->kindWord = QStringLiteral("FUNCTION");
        if (!p.name(&m->nameParts))
            return false;
        int depth = 0;
        for (int j = p.i; j < p.e; ++j) {
            const Token &k = p.t.at(j);
            if (k.kind == Token::LParen)
                ++depth;
            else if (k.kind == Token::RParen)
                --depth;
            else if (depth == 0 && k.isWord("RETURNS")) {
                if (j + 1 < p.e && p.t.at(j + 1).isWord("TABLE")) {
                    m->xtype = QStringLiteral("IF");
                } else if (j + 1 < p.e && p.t.at(j + 1).kind == Token::Variable) {
                    m->xtype = QStringLiteral("TF");
                } else {
                    m->xtype = QStringLiteral("FN");
                    if (j + 1 < p.e)
                        m->returnType = p.t.at(j + 1).value.isEmpty() ? p.t.at(j + 1).text.toLower() : p.t.at(j + 1).value.toLower();
                }
                break;
            }
        }
        if (m->xtype.isEmpty())
            return p.syntax();
        return true;
    }
    if (p.accept("TRIGGER")) {
        m->kindWord = QStringLiteral("TRIGGER");
        m->xtype = QStringLiteral("TR");
        if (!p.name(&m->nameParts))
            return false;
        if (!p.expect("ON"))
            return false;
        if (p.at("DATABASE") || p.at("ALL"))
            return p.unsupported(QStringLiteral("DDL triggers"));
        if (!p.name(&m->parentParts))
            return false;
        return true;
    }
    return p.syntax();
}

void Engine::rebuildStoredViews()
{
    QVector<QVariantList> views;
    queryRows(QStringLiteral("SELECT id, definition FROM main.qvn_obj WHERE rtrim(xtype) = 'V' ORDER BY id"), {}, &views);
    for (const QVariantList &v : std::as_const(views)) {
        QVector<Token> toks;
        if (!lexTsql(v.value(1).toString(), &toks, nullptr))
            continue;
        const Toks sig = significant(toks);
        SqlError ignored;
        P p{this, sig, 0, int(sig.size()) - 1, &ignored};
        if (!(p.accept("CREATE") || p.accept("ALTER")))
            continue;
        if (p.accept("OR"))
            p.accept("ALTER");
        if (!execSql(QStringLiteral("SAVEPOINT qvn_view"), nullptr))
            return;
        ModuleInfo m;
        const bool ok = parseModule(p, &m) && m.xtype == QLatin1String("V")
            && buildView(this, p, v.value(0).toLongLong(), m.selectBegin, m.selectEnd, m.viewColumns, &ignored);
        execSql(ok ? QStringLiteral("RELEASE qvn_view") : QStringLiteral("ROLLBACK TO qvn_view; RELEASE qvn_view"), nullptr);
    }
}

static QString moduleText(const QString &batchText)
{
    // The definition is stored as written: the batch, without the blank lines around it.
    int b = 0, e = int(batchText.size());
    while (b < e && batchText.at(b).isSpace())
        ++b;
    while (e > b && batchText.at(e - 1).isSpace())
        --e;
    return batchText.mid(b, e - b);
}

static Engine::Outcome createOrAlterModule(Engine *eng, P &p, const QString &batchText, bool alter, bool createOrAlter, SqlError *err)
{
    const int line = p.t.at(p.i).line;
    ModuleInfo m;
    if (!parseModule(p, &m))
        return Engine::Outcome::Error;
    const QString text = moduleText(batchText);
    qint64 schemaId = 0;
    QString name;
    qint64 parent = 0;
    if (m.xtype == QLatin1String("TR")) {
        ObjectRef table;
        if (!eng->resolveTable(m.parentParts, line, &table, nullptr) || table.isCatalog || table.dbAlias != QLatin1String("main")) {
            p.fail(Msg::TheObjectDoesNotExist, line, m.parentParts.join(u'.'));
            return Engine::Outcome::Error;
        }
        parent = table.id;
        // A trigger lives in its table's schema.
        QStringList parts = m.nameParts;
        if (parts.size() == 1)
            parts.prepend(table.schema);
        m.nameParts = parts;
    }
    ObjectRef existing;
    const QString schemaName = m.nameParts.size() >= 2 && !m.nameParts.at(m.nameParts.size() - 2).isEmpty() ? m.nameParts.at(m.nameParts.size() - 2) : QStringLiteral("dbo");
    const bool exists = eng->findObject(QStringLiteral("main"), schemaName, m.nameParts.last(), &existing);
    if (alter && !createOrAlter) {
        if (!exists || (existing.xtype != m.xtype && !(m.kindWord == QLatin1String("FUNCTION") && (existing.xtype == QLatin1String("FN") || existing.xtype == QLatin1String("IF") || existing.xtype == QLatin1String("TF"))))) {
            p.fail(Msg::InvalidObject, line, m.nameParts.join(u'.'));
            return Engine::Outcome::Error;
        }
    }
    if (!eng->execSql(QStringLiteral("SAVEPOINT qvn_ddl"), err, line))
        return Engine::Outcome::Error;
    auto rollback = [&]() {
        eng->execSql(QStringLiteral("ROLLBACK TO qvn_ddl; RELEASE qvn_ddl"), nullptr);
        eng->bumpCatalog();
        return Engine::Outcome::Error;
    };
    qint64 id = 0;
    if ((alter || createOrAlter) && exists) {
        if (existing.xtype != m.xtype && !(m.kindWord == QLatin1String("FUNCTION") && (existing.xtype == QLatin1String("FN") || existing.xtype == QLatin1String("IF") || existing.xtype == QLatin1String("TF")))) {
            p.fail(Msg::ThereIsAlreadyAnObject, line, m.nameParts.last());
            return rollback();
        }
        id = existing.id;
        if (!run(eng, QStringLiteral("UPDATE main.qvn_obj SET definition = ?1, modify_date = ?2, xtype = ?3, return_type = ?4, parent_id = ?5 WHERE id = ?6"),
                 {text, nowText(), m.xtype.size() == 1 ? m.xtype + u' ' : m.xtype, m.returnType.isEmpty() ? QVariant() : QVariant(m.returnType), parent, id}, err))
            return rollback();
    } else {
        if (!objectTarget(eng, p, m.nameParts, &schemaId, &name, true, line))
            return rollback();
        id = newObjectId(eng);
        if (!insertObject(eng, id, name, schemaId, m.xtype, parent, 0, text, m.returnType.isEmpty() ? QVariant() : QVariant(m.returnType), QVariant(), err))
            return rollback();
    }
    if (!writeComments(eng, id, text, err))
        return rollback();
    if (m.xtype == QLatin1String("V") && !buildView(eng, p, id, m.selectBegin, m.selectEnd, m.viewColumns, err))
        return rollback();
    if (!eng->releaseDdl(err, line))
        return rollback();
    return Engine::Outcome::Done;
}

// --- CREATE -----------------------------------------------------------------------------------

static QString safeFileBase(const QString &name)
{
    QString out;
    for (const QChar c : name)
        out += (c.unicode() < 128 && (c.isLetterOrNumber() || c == u'_' || c == u'-')) ? c : QChar(u'_');
    if (out.isEmpty())
        out = QStringLiteral("db");
    return out.left(64);
}

static Engine::Outcome createDatabase(Engine *eng, P &p, SqlError *err)
{
    const int line = p.t.at(p.i).line;
    // Its file is made at once; a transaction could not take it back.
    if (eng->inTransaction()) {
        p.fail(Msg::CreateDatabaseStatementNotAllowed, line);
        return Engine::Outcome::Error;
    }
    QString name;
    if (!p.simpleName(&name))
        return Engine::Outcome::Error;
    if (name.size() > 123) {
        p.fail(Msg::TheIdentifierThatStartsWith, line, name.left(128));
        return Engine::Outcome::Error;
    }
    // File placement and the like are this server's own business; a collation is taken
    // where it keeps varchar values in the code page this server keeps them in.
    for (int k = p.i; k + 1 < p.e; ++k) {
        if (p.t.at(k).isWord("COLLATE") && cp1252::codePageOfCollation(p.t.at(k + 1).value) != 1252) {
            p.i = k + 1;
            p.unsupported(cp1252::collationRefusal(p.t.at(k + 1).value));
            return Engine::Outcome::Error;
        }
        if (p.t.at(k).isWord("COLLATE") && !comparesAsDefault(p.t.at(k + 1).value)) {
            p.i = k + 1;
            p.unsupported(styleRefusal(p.t.at(k + 1).value));
            return Engine::Outcome::Error;
        }
    }
    const QString m = eng->masterAlias();
    QVariant taken;
    eng->queryValue(QStringLiteral("SELECT 1 FROM %1.qvn_databases WHERE name = ?1").arg(m), {name}, &taken);
    if (taken.isValid()) {
        p.fail(Msg::DatabaseAlreadyExistsChooseA, line, name);
        return Engine::Outcome::Error;
    }
    // The file is built under a name of its own (see UnfinishedDatabaseFile) and takes its
    // final name only once it is complete: a CREATE cut short leaves nothing but such a
    // file, which the next connection to the instance removes.
    const QString folder = eng->instanceFolder();
    UnfinishedDatabaseFile building(folder);
    if (!building.isValid()) {
        p.fail(Msg::CreateFileEncounteredOperatingSystem, line, building.path());
        return Engine::Outcome::Error;
    }
    Handle db = openHandle(building.path(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!db) {
        p.fail(Msg::CreateFileEncounteredOperatingSystem, line, building.path());
        return Engine::Outcome::Error;
    }
    FunctionContext fctx;
    fctx.db = db.get();
    fctx.profile = eng->profile();
    fctx.databaseName = name;
    registerFunctions(db.get(), &fctx);
    SqlError cerr;
    const bool ok = createCatalog(db.get(), name, eng->profile(), false, &cerr);
    fctx.clearStatements();
    db.reset();
    if (!ok) {
        if (err)
            *err = cerr;
        return Engine::Outcome::Error;
    }
    QFile::setPermissions(building.path(), QFile::ReadOwner | QFile::WriteOwner);
    const QString base = safeFileBase(name);
    QString path;
    for (int n = 1;; ++n) {
        path = folder + u'/' + base + (n == 1 ? QStringLiteral(".mdf") : QStringLiteral("_%1.mdf").arg(n));
        if (QFileInfo::exists(path))
            continue;
        if (building.moveTo(path))
            break;
        if (!QFileInfo::exists(path)) {  // not a name taken meanwhile: the move itself failed
            p.fail(Msg::CreateFileEncounteredOperatingSystem, line, path);
            return Engine::Outcome::Error;
        }
    }
    QVariant maxId;
    eng->queryValue(QStringLiteral("SELECT MAX(dbid) FROM %1.qvn_databases").arg(m), {}, &maxId);
    if (!run(eng, QStringLiteral("INSERT INTO %1.qvn_databases (dbid, name, filename, crdate, cmptlevel) VALUES (?1, ?2, ?3, ?4, ?5)").arg(m),
             {qMax<qint64>(5, maxId.toLongLong() + 1), name, path, nowText(), compatibilityLevel(eng->profile())}, err, line)) {
        QFile::remove(path);
        return Engine::Outcome::Error;
    }
    // The log file SQL Server keeps beside it; attaching asks for both.
    QFile log(path.left(path.size() - 4) + QStringLiteral("_log.ldf"));
    if (log.open(QIODevice::WriteOnly))
        log.close();
    QFile::setPermissions(log.fileName(), QFile::ReadOwner | QFile::WriteOwner);
    return Engine::Outcome::Done;
}

static qint64 newPrincipalId(Engine *eng)
{
    QVariant a, b;
    eng->queryValue(QStringLiteral("SELECT MAX(principal_id) FROM main.qvn_principal WHERE principal_id < 16384"), {}, &a);
    eng->queryValue(QStringLiteral("SELECT MAX(schema_id) FROM main.qvn_schema WHERE schema_id < 16384"), {}, &b);
    return qMax<qint64>(5, qMax(a.toLongLong(), b.toLongLong()) + 1);
}

static qint64 principalIdOf(Engine *eng, const QString &name)
{
    QVariant v;
    eng->queryValue(QStringLiteral("SELECT principal_id FROM main.qvn_principal WHERE name = ?1"), {name}, &v);
    return v.isValid() ? v.toLongLong() : -1;
}

// --- the statement forms, chosen by the word after CREATE / ALTER / DROP -------------------------

namespace {

/// One CREATE / ALTER / DROP statement as the handler of its form sees it: the cursor stands
/// on the word after the head word.
struct Ddl {
    Engine *eng;
    P &p;
    const QString &batchText;
    int line;  ///< the head word's line
    SqlError *err;
};
using DdlHandler = Engine::Outcome (*)(const Ddl &);
using DdlTable = QHash<QString, DdlHandler>;

/// Runs the handler `table` has for the word at the cursor; a word it lacks is not supported.
Engine::Outcome dispatchDdl(const DdlTable &table, const Ddl &d, const QString &unsupported)
{
    P &p = d.p;
    if (p.i < p.e && p.t.at(p.i).kind == Token::Word)
        if (const DdlHandler h = table.value(p.t.at(p.i).text.toUpper()))
            return h(d);
    p.unsupported(unsupported);
    return Engine::Outcome::Error;
}

void insertWords(DdlTable *table, std::initializer_list<const char *> words, DdlHandler h)
{
    for (const char *w : words)
        table->insert(QLatin1String(w), h);
}

} // namespace

static Engine::Outcome createOrAlter(const Ddl &d)
{
    P &p = d.p;
    if (!(p.i + 1 < p.e && p.t.at(p.i + 1).isWord("ALTER"))) {
        p.unsupported(QStringLiteral("this kind of CREATE statement"));
        return Engine::Outcome::Error;
    }
    if (d.eng->profile() != VersionProfile::Current) {
        p.syntax();
        return Engine::Outcome::Error;
    }
    p.i += 2;
    return createOrAlterModule(d.eng, p, d.batchText, true, true, d.err);
}

static Engine::Outcome createSchema(const Ddl &d)
{
    Engine *eng = d.eng;
    P &p = d.p;
    const int line = d.line;
    ++p.i;
    QString name;
    if (!p.simpleName(&name))
        return Engine::Outcome::Error;
    QString owner = QStringLiteral("dbo");
    if (p.accept("AUTHORIZATION") && !p.simpleName(&owner))
        return Engine::Outcome::Error;
    if (p.i < p.e) {
        p.unsupported(QStringLiteral("schema elements inside CREATE SCHEMA"));
        return Engine::Outcome::Error;
    }
    if (schemaIdOf(eng, name) >= 0) {
        p.fail(Msg::ThereIsAlreadyAnObject, line, name);
        return Engine::Outcome::Error;
    }
    const bool sql2000 = eng->profile() == VersionProfile::Sql2000;
    qint64 ownerId = principalIdOf(eng, owner);
    if (ownerId < 0 && !sql2000) {
        p.fail(Msg::CannotFindTheUserBecause, line, owner);
        return Engine::Outcome::Error;
    }
    const qint64 id = newPrincipalId(eng);
    // On SQL Server 2000 an owner is a user: the schema comes with one.
    if (sql2000) {
        if (principalIdOf(eng, name) < 0
            && !run(eng, QStringLiteral("INSERT INTO main.qvn_principal VALUES (?1, ?2, 'S', NULL, NULL, ?3)"), {id, name, nowText()}, d.err, line))
            return Engine::Outcome::Error;
        ownerId = id;
    }
    if (!run(eng, QStringLiteral("INSERT INTO main.qvn_schema VALUES (?1, ?2, ?3)"), {id, name, ownerId}, d.err, line))
        return Engine::Outcome::Error;
    eng->bumpCatalog();
    return Engine::Outcome::Done;
}

static Engine::Outcome createPrincipal(const Ddl &d)
{
    Engine *eng = d.eng;
    P &p = d.p;
    const Toks &t = p.t;
    const int line = d.line;
    const bool role = t.at(p.i++).isWord("ROLE");
    QString name;
    if (!p.simpleName(&name))
        return Engine::Outcome::Error;
    if (principalIdOf(eng, name) >= 0) {
        p.fail(Msg::UserGroupOrRoleAlready, line, name);
        return Engine::Outcome::Error;
    }
    QVariant defaultSchema;
    for (int k = p.i; k + 2 < p.e; ++k)
        if (t.at(k).isWord("DEFAULT_SCHEMA") && t.at(k + 1).isOp("="))
            defaultSchema = t.at(k + 2).value.isEmpty() ? t.at(k + 2).text : t.at(k + 2).value;
    const qint64 id = newPrincipalId(eng);
    if (!run(eng, QStringLiteral("INSERT INTO main.qvn_principal VALUES (?1, ?2, ?3, ?4, ?5, ?6)"),
             {id, name, role ? QStringLiteral("R") : QStringLiteral("S"), role ? QVariant() : (defaultSchema.isValid() ? defaultSchema : QVariant(QStringLiteral("dbo"))),
              role ? QVariant(1) : QVariant(), nowText()},
             d.err, line))
        return Engine::Outcome::Error;
    return Engine::Outcome::Done;
}

static Engine::Outcome createTable(const Ddl &d)
{
    Engine *eng = d.eng;
    P &p = d.p;
    const int line = d.line;
    SqlError *err = d.err;
    ++p.i;
    QStringList parts;
    if (!p.name(&parts))
        return Engine::Outcome::Error;
    if (parts.last().startsWith(u'#')) {
        p.unsupported(QStringLiteral("temporary tables"));
        return Engine::Outcome::Error;
    }
    qint64 schemaId = 0;
    QString name;
    if (!objectTarget(eng, p, parts, &schemaId, &name, true, line))
        return Engine::Outcome::Error;
    if (!p.isKind(Token::LParen)) {
        p.syntax();
        return Engine::Outcome::Error;
    }
    const int close = p.match(p.i);
    if (close < 0) {
        p.syntax();
        return Engine::Outcome::Error;
    }
    P body{eng, p.t, p.i + 1, close, err};
    QList<ColumnDef> specs;
    QList<ConstraintDef> cons;
    if (!parseTableBody(body, &specs, &cons, false))
        return Engine::Outcome::Error;
    if (body.i != close) {
        body.syntax();
        return Engine::Outcome::Error;
    }
    if (specs.isEmpty()) {
        p.fail(Msg::IncorrectSyntaxNear, line);
        return Engine::Outcome::Error;
    }
    int pks = 0;
    for (const ConstraintDef &c : cons)
        pks += c.kind == ConstraintDef::PrimaryKey ? 1 : 0;
    if (pks > 1) {
        p.fail(Msg::CannotAddMultiplePrimaryKey, line, name);
        return Engine::Outcome::Error;
    }
    p.i = close + 1;
    p.skipIndexOptions();
    if (p.i < p.e) {
        p.syntax();
        return Engine::Outcome::Error;
    }
    if (!eng->execSql(QStringLiteral("SAVEPOINT qvn_ddl"), err, line))
        return Engine::Outcome::Error;
    const qint64 id = newObjectId(eng);
    const bool ok = insertObject(eng, id, name, schemaId, QStringLiteral("U"), 0, 0, QVariant(), QVariant(), QStringLiteral("t_%1").arg(id), err)
        && addColumns(eng, p, id, name, specs, cons) && addConstraints(eng, p, id, schemaId, name, cons)
        && buildPhysicalTable(eng, id, false, err, line) && eng->releaseDdl(err, line);
    if (!ok) {
        eng->execSql(QStringLiteral("ROLLBACK TO qvn_ddl; RELEASE qvn_ddl"), nullptr);
        eng->bumpCatalog();
        return Engine::Outcome::Error;
    }
    return Engine::Outcome::Done;
}

/// CREATE [UNIQUE] [CLUSTERED | NONCLUSTERED] INDEX.
static Engine::Outcome createIndex(const Ddl &d)
{
    Engine *eng = d.eng;
    P &p = d.p;
    const int line = d.line;
    SqlError *err = d.err;
    bool unique = false;
    int clustered = -1;
    if (p.accept("UNIQUE"))
        unique = true;
    if (p.accept("CLUSTERED"))
        clustered = 1;
    else if (p.accept("NONCLUSTERED"))
        clustered = 0;
    if (!p.accept("INDEX")) {
        p.unsupported(QStringLiteral("this kind of CREATE statement"));
        return Engine::Outcome::Error;
    }
    QString name;
    if (!p.simpleName(&name) || !p.expect("ON"))
        return Engine::Outcome::Error;
    QStringList parts;
    if (!p.name(&parts))
        return Engine::Outcome::Error;
    ObjectRef ref;
    if (!eng->resolveTable(parts, line, &ref, err))
        return Engine::Outcome::Error;
    if (ref.isCatalog || ref.dbAlias != QLatin1String("main") || !(ref.xtype == QLatin1String("U") || ref.xtype == QLatin1String("V"))) {
        p.fail(Msg::CannotFindTheObjectBecause, line, parts.join(u'.'));
        return Engine::Outcome::Error;
    }
    QStringList cols;
    QList<bool> desc;
    if (!p.columnList(&cols, &desc))
        return Engine::Outcome::Error;
    if (p.accept("INCLUDE")) {
        QStringList inc;
        if (!p.columnList(&inc))
            return Engine::Outcome::Error;
    }
    if (p.at("WHERE")) {
        p.unsupported(QStringLiteral("filtered indexes"));
        return Engine::Outcome::Error;
    }
    p.skipIndexOptions();
    if (p.i < p.e) {
        p.syntax();
        return Engine::Outcome::Error;
    }
    QVariant dup;
    eng->queryValue(QStringLiteral("SELECT 1 FROM main.qvn_idx WHERE obj_id = ?1 AND name = ?2"), {ref.id, name}, &dup);
    if (dup.isValid()) {
        p.fail(Msg::TheOperationFailedBecauseAn, line, name, ref.schema, ref.name);
        return Engine::Outcome::Error;
    }
    QVariant clusteredName;
    eng->queryValue(QStringLiteral("SELECT name FROM main.qvn_idx WHERE obj_id = ?1 AND indid = 1"), {ref.id}, &clusteredName);
    if (clustered == 1 && clusteredName.isValid()) {
        p.fail(Msg::CannotCreateMoreThanOne2, line, ref.schema, ref.name, clusteredName.toString());
        return Engine::Outcome::Error;
    }
    const QVector<ColumnMeta> meta = eng->tableColumns(QStringLiteral("main"), ref.id);
    QList<int> colids;
    for (const QString &c : cols) {
        int id = 0;
        for (const ColumnMeta &m : meta)
            if (m.name.compare(c, Qt::CaseInsensitive) == 0)
                id = m.colid;
        if (!id) {
            p.fail(Msg::ColumnNameDoesNotExist, line, c);
            return Engine::Outcome::Error;
        }
        colids << id;
    }
    QVariant maxId;
    eng->queryValue(QStringLiteral("SELECT MAX(indid) FROM main.qvn_idx WHERE obj_id = ?1 AND indid >= 2"), {ref.id}, &maxId);
    const int indid = clustered == 1 ? 1 : qMax(2, maxId.isValid() ? maxId.toInt() + 1 : 2);
    if (!eng->execSql(QStringLiteral("SAVEPOINT qvn_ddl"), err, line))
        return Engine::Outcome::Error;
    bool ok = run(eng, QStringLiteral("INSERT INTO main.qvn_idx (obj_id, indid, name, status, is_unique) VALUES (?1, ?2, ?3, ?4, ?5)"),
                  {ref.id, indid, name, (unique ? 2 : 0) + (clustered == 1 ? 16 : 0), unique ? 1 : 0}, err, line);
    for (int k = 0; ok && k < colids.size(); ++k)
        ok = run(eng, QStringLiteral("INSERT INTO main.qvn_idxkey (obj_id, indid, keyno, colid, is_descending) VALUES (?1, ?2, ?3, ?4, ?5)"),
                 {ref.id, indid, k + 1, colids.at(k), desc.value(k) ? 1 : 0}, err, line);
    if (ok && ref.xtype == QLatin1String("U")) {
        const QStringList keys = physicalKeys(eng, ref.id, indid, unique);
        SqlError ierr;
        ok = eng->execSql(QStringLiteral("CREATE %1INDEX main.i_%2_%3 ON t_%2 (%4)").arg(unique ? QStringLiteral("UNIQUE ") : QString()).arg(ref.id).arg(indid).arg(keys.join(QStringLiteral(", "))), &ierr, line);
        if (!ok && err)
            *err = unique ? serverError(Msg::TheCreateUniqueIndexStatement, line, ref.schema, ref.name, name)
                          : ierr;
    }
    if (!ok || !eng->releaseDdl(err, line)) {
        eng->execSql(QStringLiteral("ROLLBACK TO qvn_ddl; RELEASE qvn_ddl"), nullptr);
        eng->bumpCatalog();
        return Engine::Outcome::Error;
    }
    return Engine::Outcome::Done;
}

/// CREATE TYPE / DROP TYPE: user-defined types are not built here.
static Engine::Outcome userDefinedType(const Ddl &d)
{
    d.p.unsupported(QStringLiteral("user-defined types"));
    return Engine::Outcome::Error;
}

/// Statements of what this server does not build, refused by name: XML schema collections
/// and XML indexes, full-text catalogs and indexes.
static Engine::Outcome xmlOrFullText(const Ddl &d)
{
    P &p = d.p;
    const Token &k = p.t.at(p.i);
    if (k.isWord("FULLTEXT"))
        p.unsupported(QStringLiteral("full-text search"));
    else if (k.isWord("XML") && p.i + 1 < p.e && p.t.at(p.i + 1).isWord("SCHEMA"))
        p.unsupported(QStringLiteral("XML schema collections"));
    else if (k.isWord("XML") || ((k.isWord("PRIMARY") || k.isWord("SELECTIVE")) && p.i + 1 < p.e && p.t.at(p.i + 1).isWord("XML")))
        p.unsupported(QStringLiteral("XML indexes"));
    else
        p.unsupported(QStringLiteral("this kind of CREATE statement"));
    return Engine::Outcome::Error;
}

Engine::Outcome Engine::execCreate(const QString &batchText, const Toks &t, int b, int e, StatementResult *out, SqlError *err)
{
    Q_UNUSED(out)
    static const DdlTable forms = [] {
        DdlTable h;
        h.insert(QStringLiteral("OR"), createOrAlter);
        insertWords(&h, {"PROCEDURE", "PROC", "VIEW", "FUNCTION", "TRIGGER"}, [](const Ddl &d) { return createOrAlterModule(d.eng, d.p, d.batchText, false, false, d.err); });
        h.insert(QStringLiteral("DATABASE"), [](const Ddl &d) {
            ++d.p.i;
            return createDatabase(d.eng, d.p, d.err);
        });
        h.insert(QStringLiteral("SCHEMA"), createSchema);
        insertWords(&h, {"USER", "ROLE"}, createPrincipal);
        h.insert(QStringLiteral("TABLE"), createTable);
        insertWords(&h, {"UNIQUE", "CLUSTERED", "NONCLUSTERED", "INDEX"}, createIndex);
        h.insert(QStringLiteral("TYPE"), userDefinedType);
        insertWords(&h, {"XML", "PRIMARY", "SELECTIVE", "FULLTEXT"}, xmlOrFullText);
        return h;
    }();
    P p{this, t, b + 1, e, err};
    return dispatchDdl(forms, Ddl{this, p, batchText, t.at(b).line, err}, QStringLiteral("this kind of CREATE statement"));
}

// --- ALTER --------------------------------------------------------------------------------------

/// Drops a constraint from the catalog; the stored table is made again (`needRebuild`) or its
/// CHECK and FOREIGN KEY clauses given again (`clausesChanged`) by the caller.
static bool dropConstraint(Engine *eng, P &p, const ObjectRef &table, const QString &name, int line, bool *needRebuild, bool *clausesChanged)
{
    QVector<QVariantList> rows;
    eng->queryRows(QStringLiteral("SELECT id, rtrim(xtype) FROM main.qvn_obj WHERE parent_id = ?1 AND name = ?2 AND rtrim(xtype) IN ('PK', 'UQ', 'F', 'C', 'D')"),
                   {table.id, name}, &rows);
    if (rows.isEmpty())
        return p.fail(Msg::IsNotAConstraint, line, name);
    const qint64 id = rows.first().value(0).toLongLong();
    const QString x = rows.first().value(1).toString();
    if (x == QLatin1String("PK") || x == QLatin1String("UQ")) {
        QVariant indid;
        eng->queryValue(QStringLiteral("SELECT indid FROM main.qvn_idx WHERE obj_id = ?1 AND constraint_id = ?2"), {table.id, id}, &indid);
        QVariant used;
        eng->queryValue(QStringLiteral("SELECT o.name FROM main.qvn_fk f JOIN main.qvn_obj o ON o.id = f.constid WHERE f.rkeyid = ?1 AND f.rkeyindid = ?2"),
                        {table.id, indid}, &used);
        if (used.isValid())
            return p.fail(Msg::TheConstraintIsBeingReferenced, line, name, table.name, used.toString());
        if (!run(eng, QStringLiteral("DELETE FROM main.qvn_idxkey WHERE obj_id = ?1 AND indid = ?2"), {table.id, indid}, p.err)
            || !run(eng, QStringLiteral("DELETE FROM main.qvn_idx WHERE obj_id = ?1 AND indid = ?2"), {table.id, indid}, p.err))
            return false;
        *needRebuild = true;
    } else if (x == QLatin1String("F")) {
        if (!run(eng, QStringLiteral("DELETE FROM main.qvn_fkcol WHERE constid = ?1"), {id}, p.err)
            || !run(eng, QStringLiteral("DELETE FROM main.qvn_fk WHERE constid = ?1"), {id}, p.err))
            return false;
        *clausesChanged = true;
    } else if (x == QLatin1String("C")) {
        *clausesChanged = true;
    } else if (x == QLatin1String("D")) {
        if (!run(eng, QStringLiteral("UPDATE main.qvn_col SET default_id = 0 WHERE obj_id = ?1 AND default_id = ?2"), {table.id, id}, p.err))
            return false;
    }
    return run(eng, QStringLiteral("DELETE FROM main.qvn_comments WHERE id = ?1"), {id}, p.err)
        && run(eng, QStringLiteral("DELETE FROM main.qvn_obj WHERE id = ?1"), {id}, p.err);
}


namespace {

/// ALTER TABLE between its opening and its closing checks.
struct AlterTable {
    const Ddl &d;
    ObjectRef table;
    qint64 schemaId = 0;
    bool checkExisting = true;  ///< rows already there are checked against new constraints
    bool checkSaid = false;     ///< WITH CHECK was written (constraints switched on are checked)
    bool rebuild = false;       ///< the stored table was made again: its foreign keys are checked
};
using AlterTableAction = bool (*)(AlterTable &);

} // namespace

/// ALTER TABLE ... ADD columns and constraints.
static bool alterTableAdd(AlterTable &a)
{
    Engine *eng = a.d.eng;
    P &p = a.d.p;
    const ObjectRef &table = a.table;
    const int line = a.d.line;
    SqlError *err = a.d.err;
    ++p.i;
    QList<ColumnDef> specs;
    QList<ConstraintDef> cons;
    bool ok = parseTableBody(p, &specs, &cons, true);
    if (ok && p.i < p.e)
        ok = p.syntax();
    if (ok && !specs.isEmpty()) {
        QVariant rows;
        eng->queryValue(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table.physical), {}, &rows);
        for (const ColumnDef &c : specs) {
            bool hasDefault = false;
            for (const ConstraintDef &k : cons)
                hasDefault = hasDefault || (k.kind == ConstraintDef::Default && k.forColumn.compare(c.name, Qt::CaseInsensitive) == 0);
            if (ok && rows.toLongLong() > 0 && c.nullable == 0 && !hasDefault && !c.identity)
                ok = p.fail(Msg::AlterTableOnlyAllowsColumns, c.line, c.name, table.name);
        }
        ok = ok && addColumns(eng, p, table.id, table.name, specs, cons);
        a.rebuild = true;
    }
    // CHECK and FOREIGN KEY constraints change the stored table's definition only, unless the
    // table is made again anyway (a key, a column, a foreign key that writes defaults). The
    // rows there are checked against them unless WITH NOCHECK says otherwise: here, or with
    // the other trusted constraints once the table is made again (alterTable).
    QList<qint64> added;
    ok = ok && addConstraints(eng, p, table.id, a.schemaId, table.name, cons, a.checkExisting, &added);
    for (const ConstraintDef &c : cons)
        a.rebuild = a.rebuild || c.kind == ConstraintDef::PrimaryKey || c.kind == ConstraintDef::Unique
            || (c.kind == ConstraintDef::ForeignKey
                && (c.onDelete == QLatin1String("SET DEFAULT") || c.onUpdate == QLatin1String("SET DEFAULT")));
    if (!ok)
        return false;
    if (!a.rebuild) {
        if (added.isEmpty())
            return true;
        if (!eng->applyConstraintClauses(table.id, err))
            return false;
        for (const qint64 id : std::as_const(added))
            if (a.checkExisting && !rowsKeepConstraint(eng, id, line, err))
                return false;
        return true;
    }
    // New columns take their identity in the rows that are there already, and their default
    // when they cannot be NULL or the default says WITH VALUES; the others are NULL there.
    QHash<QString, QString> fill;
    bool identityAdded = false;
    for (const ColumnMeta &m : eng->tableColumns(QStringLiteral("main"), table.id)) {
        const ColumnDef *spec = nullptr;
        for (const ColumnDef &c : specs)
            if (c.name.compare(m.name, Qt::CaseInsensitive) == 0)
                spec = &c;
        if (!spec)
            continue;
        if (m.identity) {
            fill.insert(m.name.toLower(), QStringLiteral("qvn_ident_next(%1)").arg(table.id));
            identityAdded = true;
            continue;
        }
        bool withValues = false;
        for (const ConstraintDef &k : cons)
            withValues = withValues || (k.kind == ConstraintDef::Default && k.withValues && k.forColumn.compare(m.name, Qt::CaseInsensitive) == 0);
        if (!m.defaultId || (m.nullable && !withValues))
            continue;
        QString value;
        if (!eng->columnDefaultSql(m, &value, err))
            return false;
        fill.insert(m.name.toLower(), value);
    }
    ok = buildPhysicalTable(eng, table.id, true, err, line, fill);
    if (identityAdded)
        eng->functions().flushIdentities();
    return ok;
}

/// ALTER TABLE ... DROP [COLUMN] a, [CONSTRAINT] b ...
static bool alterTableDrop(AlterTable &a)
{
    Engine *eng = a.d.eng;
    P &p = a.d.p;
    const ObjectRef &table = a.table;
    const int line = a.d.line;
    SqlError *err = a.d.err;
    ++p.i;
    bool ok = true;
    bool clausesChanged = false;
    while (ok && p.i < p.e) {
        if (p.accept("COLUMN")) {
            QString col;
            ok = p.simpleName(&col);
            if (!ok)
                break;
            QVector<ColumnMeta> cols = eng->tableColumns(QStringLiteral("main"), table.id);
            int colid = 0;
            for (const ColumnMeta &m : cols)
                if (m.name.compare(col, Qt::CaseInsensitive) == 0)
                    colid = m.colid;
            if (!colid) {
                ok = p.fail(Msg::AlterTableDropColumnFailed, line, col, table.name);
                break;
            }
            QVariant dep;
            eng->queryValue(QStringLiteral("SELECT o.name FROM main.qvn_obj o WHERE o.parent_id = ?1 AND (o.id IN (SELECT default_id FROM main.qvn_col WHERE obj_id = ?1 AND colid = ?2) "
                                           "OR o.id IN (SELECT constraint_id FROM main.qvn_idx i JOIN main.qvn_idxkey k ON k.obj_id = i.obj_id AND k.indid = i.indid WHERE i.obj_id = ?1 AND k.colid = ?2) "
                                           "OR o.id IN (SELECT constid FROM main.qvn_fkcol WHERE fcolid = ?2 AND constid IN (SELECT constid FROM main.qvn_fk WHERE fkeyid = ?1))) LIMIT 1"),
                            {table.id, colid}, &dep);
            if (dep.isValid()) {
                ok = p.fail(Msg::TheObjectIsDependentOn, line, dep.toString(), col);
                break;
            }
            QVariant idx;
            eng->queryValue(QStringLiteral("SELECT i.name FROM main.qvn_idx i JOIN main.qvn_idxkey k ON k.obj_id = i.obj_id AND k.indid = i.indid WHERE i.obj_id = ?1 AND k.colid = ?2 LIMIT 1"),
                            {table.id, colid}, &idx);
            if (idx.isValid()) {
                ok = p.fail(Msg::TheIndexIsDependentOn, line, idx.toString(), col);
                break;
            }
            ok = run(eng, QStringLiteral("DELETE FROM main.qvn_perm WHERE major_id = ?1 AND minor_id = ?2"), {table.id, colid}, err)
                && run(eng, QStringLiteral("DELETE FROM main.qvn_col WHERE obj_id = ?1 AND colid = ?2"), {table.id, colid}, err);
            a.rebuild = true;
        } else {
            p.accept("CONSTRAINT");
            QString name;
            ok = p.simpleName(&name) && dropConstraint(eng, p, table, name, line, &a.rebuild, &clausesChanged);
        }
        if (p.isKind(Token::Comma))
            ++p.i;
        else
            break;
    }
    if (ok && p.i < p.e)
        ok = p.syntax();
    if (ok && a.rebuild)
        ok = buildPhysicalTable(eng, table.id, true, err, line);
    else if (ok && clausesChanged)
        ok = eng->applyConstraintClauses(table.id, err);
    return ok;
}

/// ALTER TABLE ... [WITH CHECK | WITH NOCHECK] { CHECK | NOCHECK } CONSTRAINT { ALL | name, ... }:
/// switches FOREIGN KEY and CHECK constraints off, or on again. A constraint switched off is
/// no longer trusted; switched on, it is trusted again only once WITH CHECK has checked the
/// rows.
static bool alterTableSwitchConstraints(AlterTable &a)
{
    Engine *eng = a.d.eng;
    P &p = a.d.p;
    const ObjectRef &table = a.table;
    const int line = a.d.line;
    SqlError *err = a.d.err;
    const bool enable = p.at("CHECK");
    ++p.i;
    if (!p.expect("CONSTRAINT"))
        return false;
    QList<qint64> ids;
    if (p.accept("ALL")) {
        QVector<QVariantList> rows;
        eng->queryRows(QStringLiteral("SELECT id FROM main.qvn_obj WHERE parent_id = ?1 AND rtrim(xtype) IN ('F', 'C') ORDER BY id"), {table.id}, &rows);
        for (const QVariantList &r : std::as_const(rows))
            ids << r.value(0).toLongLong();
    } else {
        for (;;) {
            QString name;
            if (!p.simpleName(&name))
                return false;
            QVector<QVariantList> rows;
            eng->queryRows(QStringLiteral("SELECT id, rtrim(xtype) FROM main.qvn_obj WHERE parent_id = ?1 AND name = ?2 AND rtrim(xtype) IN ('PK', 'UQ', 'F', 'C', 'D')"),
                           {table.id, name}, &rows);
            if (rows.isEmpty())
                return p.fail(Msg::ConstraintDoesNotExist, line, name);
            const QString x = rows.first().value(1).toString();
            if (x != QLatin1String("F") && x != QLatin1String("C"))
                return p.fail(Msg::CannotBeDisabledOrEnabled, line, name);
            ids << rows.first().value(0).toLongLong();
            if (!p.isKind(Token::Comma))
                break;
            ++p.i;
        }
    }
    if (p.i < p.e)
        return p.syntax();
    for (const qint64 id : std::as_const(ids)) {
        const bool ok = enable ? run(eng, QStringLiteral("UPDATE main.qvn_obj SET is_disabled = 0 WHERE id = ?1"), {id}, err)
                               : run(eng, QStringLiteral("UPDATE main.qvn_obj SET is_disabled = 1, is_not_trusted = 1 WHERE id = ?1"), {id}, err);
        if (!ok || !run(eng, QStringLiteral("UPDATE main.qvn_fk SET enforced = ?1 WHERE constid = ?2"), {enable ? 1 : 0, id}, err))
            return false;
    }
    if (!eng->applyConstraintClauses(table.id, err))
        return false;
    if (!enable || !a.checkSaid)
        return true;
    for (const qint64 id : std::as_const(ids))
        if (!rowsKeepConstraint(eng, id, line, err) || !run(eng, QStringLiteral("UPDATE main.qvn_obj SET is_not_trusted = 0 WHERE id = ?1"), {id}, err))
            return false;
    return true;
}

/// Whether column `colid` of table `tableId` may take the type `type`, as SQL Server's ALTER
/// COLUMN allows: not when a PRIMARY KEY or a FOREIGN KEY (of the table or of another that
/// refers to it) holds it, and not when an index does, unless it is a varchar, nvarchar or
/// varbinary made no shorter with its type unchanged (and the index is not a primary key's).
/// SQL Server names what depends on the column (5074), then says the ALTER failed (4922);
/// the error here is the first of them.
static bool alteredColumnIsFree(Engine *eng, P &p, qint64 tableId, int colid, const TypeInfo &type, int line)
{
    TypeInfo old;
    QString name;
    for (const ColumnMeta &m : eng->tableColumns(QStringLiteral("main"), tableId))
        if (m.colid == colid) {
            old = m.type;
            name = m.name;
        }
    const bool longer = type.name == old.name && typeIn(old.name, {"varchar", "nvarchar", "varbinary"})
        && (type.length < 0 || (old.length >= 0 && type.length >= old.length));
    // Keys first: the constraints, then the plain indexes.
    QVector<QVariantList> deps;
    eng->queryRows(QStringLiteral("SELECT o.name, i.is_primary_key FROM main.qvn_idx i JOIN main.qvn_idxkey k ON k.obj_id = i.obj_id AND k.indid = i.indid "
                                  "JOIN main.qvn_obj o ON o.id = i.constraint_id WHERE i.obj_id = ?1 AND k.colid = ?2 "
                                  "UNION ALL SELECT o.name, 1 FROM main.qvn_fk f JOIN main.qvn_fkcol k ON k.constid = f.constid JOIN main.qvn_obj o ON o.id = f.constid "
                                  "WHERE (f.fkeyid = ?1 AND k.fcolid = ?2) OR (f.rkeyid = ?1 AND k.rcolid = ?2)"),
                   {tableId, colid}, &deps);
    for (const QVariantList &d : std::as_const(deps))
        if (d.value(1).toInt() == 1 || !longer)
            return p.fail(Msg::TheObjectIsDependentOn, line, d.value(0).toString(), name);
    QVariant index;
    eng->queryValue(QStringLiteral("SELECT i.name FROM main.qvn_idx i JOIN main.qvn_idxkey k ON k.obj_id = i.obj_id AND k.indid = i.indid "
                                   "WHERE i.obj_id = ?1 AND k.colid = ?2 AND (i.constraint_id IS NULL OR i.constraint_id = 0) ORDER BY i.indid LIMIT 1"),
                    {tableId, colid}, &index);
    if (index.isValid() && !longer)
        return p.fail(Msg::TheIndexIsDependentOn, line, index.toString(), name);
    return true;
}

/// ALTER TABLE ... ALTER COLUMN name type [NULL | NOT NULL]
static bool alterTableAlterColumn(AlterTable &a)
{
    Engine *eng = a.d.eng;
    P &p = a.d.p;
    const ObjectRef &table = a.table;
    const int line = a.d.line;
    ++p.i;
    p.accept("COLUMN");
    QString col;
    TypeInfo type;
    bool ok = p.simpleName(&col) && parseType(p, &type);
    int nullable = -1;
    if (ok && p.accept("NULL"))
        nullable = 1;
    else if (ok && p.at("NOT") && p.i + 1 < p.e && p.t.at(p.i + 1).isWord("NULL")) {
        p.i += 2;
        nullable = 0;
    }
    if (ok && p.i < p.e)
        ok = p.syntax();
    int colid = 0;
    for (const ColumnMeta &m : eng->tableColumns(QStringLiteral("main"), table.id))
        if (m.name.compare(col, Qt::CaseInsensitive) == 0)
            colid = m.colid;
    if (ok && !colid)
        ok = p.fail(Msg::AlterTableAlterColumnFailed, line, col, table.name);
    if (!ok)
        return false;
    if (!alteredColumnIsFree(eng, p, table.id, colid, type, line) || !paddedAsDeclared(eng, p, type, nullable != 0, col, line))
        return false;
    const bool numeric = type.isInteger() || type.isExactNumeric() || type.isApproxNumeric() || type.isDateTime();
    return run(eng, QStringLiteral("UPDATE main.qvn_col SET type_name = ?1, xtype = ?2, xusertype = ?3, length = ?4, xprec = ?5, xscale = ?6, prec = ?7, scale = ?8, "
                                   "isnullable = ?9, collation = ?10 WHERE obj_id = ?11 AND colid = ?12"),
               {type.name, type.xtype, type.xusertype, type.length, numeric ? type.prec : 0, type.scale < 0 ? 0 : type.scale, type.prec,
                type.scale < 0 ? QVariant() : QVariant(type.scale), nullable == 0 ? 0 : 1,
                type.isCharacter() ? QVariant(QStringLiteral("SQL_Latin1_General_CP1_CI_AS")) : QVariant(), table.id, colid},
               a.d.err)
        && buildPhysicalTable(eng, table.id, true, a.d.err, line);
}

static Engine::Outcome alterTable(const Ddl &d)
{
    static const QHash<QString, AlterTableAction> actions = {
        {QStringLiteral("ADD"), alterTableAdd},
        {QStringLiteral("DROP"), alterTableDrop},
        {QStringLiteral("ALTER"), alterTableAlterColumn},
        {QStringLiteral("CHECK"), alterTableSwitchConstraints},
        {QStringLiteral("NOCHECK"), alterTableSwitchConstraints},
    };
    Engine *eng = d.eng;
    P &p = d.p;
    const int line = d.line;
    SqlError *err = d.err;
    ++p.i;
    QStringList parts;
    if (!p.name(&parts))
        return Engine::Outcome::Error;
    AlterTable a{d, {}};
    ObjectRef &table = a.table;
    if (!eng->resolveTable(parts, line, &table, err))
        return Engine::Outcome::Error;
    if (table.isCatalog || table.xtype != QLatin1String("U") || table.dbAlias != QLatin1String("main")) {
        p.fail(Msg::CannotFindTheObjectBecause2, line, parts.join(u'.'));
        return Engine::Outcome::Error;
    }
    QVariant schemaId;
    eng->queryValue(QStringLiteral("SELECT schema_id FROM main.qvn_obj WHERE id = ?1"), {table.id}, &schemaId);
    a.schemaId = schemaId.toLongLong();
    // An identity column added or dropped here counts from its own seed.
    eng->functions().identitiesHandedOut.remove(table.id);
    if (p.accept("WITH")) {
        if (p.accept("NOCHECK"))
            a.checkExisting = false;
        else if (p.accept("CHECK"))
            a.checkSaid = true;
        else {
            p.syntax();
            return Engine::Outcome::Error;
        }
    }
    // Triggers are kept as text, not run: switching them on or off changes nothing here.
    if (p.at("ENABLE") || p.at("DISABLE"))
        return Engine::Outcome::Done;
    // Outside a transaction the stored table can be made again with foreign keys off, so that
    // dropping it does not cascade to other tables; the keys are checked afterwards instead.
    const bool keysOff = !eng->inTransaction();
    if (keysOff)
        eng->execSql(QStringLiteral("PRAGMA foreign_keys = OFF"), nullptr);
    if (!eng->execSql(QStringLiteral("SAVEPOINT qvn_ddl"), err, line)) {
        if (keysOff)
            eng->execSql(QStringLiteral("PRAGMA foreign_keys = ON"), nullptr);
        return Engine::Outcome::Error;
    }
    const AlterTableAction action = p.i < p.e && p.t.at(p.i).kind == Token::Word ? actions.value(p.t.at(p.i).text.toUpper()) : nullptr;
    bool ok = action ? action(a) : p.unsupported(QStringLiteral("this ALTER TABLE form"));
    if (ok && a.rebuild) {
        // The rows of a table made again are its trusted constraints' to check.
        QVector<QVariantList> trusted;
        eng->queryRows(QStringLiteral("SELECT id FROM main.qvn_obj WHERE parent_id = ?1 AND rtrim(xtype) IN ('F', 'C') AND is_disabled = 0 AND is_not_trusted = 0 "
                                      "ORDER BY id DESC"),
                       {table.id}, &trusted);
        for (int k = 0; ok && k < trusted.size(); ++k)
            ok = rowsKeepConstraint(eng, trusted.at(k).value(0).toLongLong(), line, err);
    }
    if (!ok || !eng->releaseDdl(err, line)) {
        eng->execSql(QStringLiteral("ROLLBACK TO qvn_ddl; RELEASE qvn_ddl"), nullptr);
        if (keysOff)
            eng->execSql(QStringLiteral("PRAGMA foreign_keys = ON"), nullptr);
        eng->functions().identities.clear();
        eng->bumpCatalog();
        return Engine::Outcome::Error;
    }
    if (keysOff)
        eng->execSql(QStringLiteral("PRAGMA foreign_keys = ON"), nullptr);
    return Engine::Outcome::Done;
}

int Engine::databaseState(const QString &name)
{
    QVariant state;
    // A master without the column never had a database taken offline.
    if (!queryValue(QStringLiteral("SELECT state FROM %1.qvn_databases WHERE name = ?1").arg(masterAlias()), {name}, &state, nullptr))
        return 0;
    return state.toInt();
}

/// ALTER DATABASE name SET options [WITH termination]. OFFLINE and ONLINE change the
/// database's state; SINGLE_USER, RESTRICTED_USER and MULTI_USER, and options that change no
/// answer here, are taken and do nothing (no connection is closed or kept out); EMERGENCY and
/// READ_ONLY are refused.
static Engine::Outcome alterDatabase(const Ddl &d)
{
    P &p = d.p;
    Engine *eng = d.eng;
    const Toks &t = p.t;
    // The option words are no reserved words: SQL Server's error near one is 102.
    auto near = [&](int at) {
        p.i = at;
        if (at >= p.e)
            p.syntax();
        else
            p.fail(Msg::SyntaxNear, t.at(at).line, t.at(at).kind == Token::QuotedId ? t.at(at).value : t.at(at).text);
        return Engine::Outcome::Error;
    };
    ++p.i;
    if (p.i >= p.e || !t.at(p.i).isName()) {
        p.syntax();
        return Engine::Outcome::Error;
    }
    const QString named = t.at(p.i).isWord("CURRENT") ? eng->databaseName() : t.at(p.i).value;
    ++p.i;
    if (!p.accept("SET")) {
        p.unsupported(QStringLiteral("this ALTER DATABASE form"));
        return Engine::Outcome::Error;
    }
    // The options, up to the termination clause.
    const int optionsEnd = tsql::walkTopLevel(t, p.i, p.e, [&](int k) { return !t.at(k).isWord("WITH"); });
    QString state;  // OFFLINE or ONLINE, when the statement sets one
    int stateAt = -1;
    int start = p.i;
    for (int k = p.i; k <= optionsEnd; ++k) {
        if (k < optionsEnd && t.at(k).kind != Token::Comma) {
            if (t.at(k).kind == Token::LParen)
                k = qMax(k, p.match(k));
            continue;
        }
        if (start == k)
            return near(k);
        const Token &option = t.at(start);
        if (oneOf(option, {"SINGLE_USER", "RESTRICTED_USER", "MULTI_USER", "OFFLINE", "ONLINE", "EMERGENCY", "READ_ONLY", "READ_WRITE"})) {
            if (k != start + 1)
                return near(start + 1);
            if (option.isWord("EMERGENCY") || option.isWord("READ_ONLY")) {
                p.i = start;
                p.unsupported(QStringLiteral("ALTER DATABASE ... SET ") + option.text.toUpper());
                return Engine::Outcome::Error;
            }
            if (option.isWord("OFFLINE") || option.isWord("ONLINE")) {
                state = option.text.toUpper();
                stateAt = start;
            }
        }
        start = k + 1;
    }
    // WITH ROLLBACK IMMEDIATE | ROLLBACK AFTER n [SECONDS] | NO_WAIT: no other connection is
    // waited for or ended here.
    p.i = optionsEnd;
    if (p.accept("WITH")) {
        if (p.accept("ROLLBACK")) {
            if (p.accept("AFTER")) {
                if (!p.isKind(Token::Number))
                    return near(p.i);
                ++p.i;
                p.accept("SECONDS");
            } else if (!p.accept("IMMEDIATE")) {
                return near(p.i);
            }
        } else if (!p.accept("NO_WAIT")) {
            return near(p.i);
        }
        if (p.i < p.e)
            return near(p.i);
    }
    const int line = d.line;
    const QString master = eng->masterAlias();
    QVector<QVariantList> found;
    eng->queryRows(QStringLiteral("SELECT dbid, name FROM %1.qvn_databases WHERE name = ?1").arg(master), {named}, &found);
    if (found.isEmpty()) {
        p.fail(Msg::AlterDatabaseDenied, line, named);
        return Engine::Outcome::Error;
    }
    if (state.isEmpty())
        return Engine::Outcome::Done;
    const QString name = found.first().value(1).toString();
    if (eng->inTransaction()) {
        p.fail(Msg::AlterDatabaseInTransaction, line);
        return Engine::Outcome::Error;
    }
    if (found.first().value(0).toInt() <= 4) {
        p.fail(Msg::OptionNotInDatabase, line, state, name);
        return Engine::Outcome::Error;
    }
    if (state == QLatin1String("OFFLINE") && name.compare(eng->databaseName(), Qt::CaseInsensitive) == 0) {
        p.i = stateAt;
        p.unsupported(QStringLiteral("taking offline the database the connection uses (USE another one first)"));
        return Engine::Outcome::Error;
    }
    QVariant hasState;
    eng->queryValue(QStringLiteral("SELECT 1 FROM pragma_table_info('qvn_databases', ?1) WHERE name = 'state'"), {master}, &hasState);
    if (!hasState.isValid() && !eng->execSql(QStringLiteral("SAVEPOINT qvn_states; ") + databaseStatesSql(master) + QStringLiteral("RELEASE qvn_states;"), d.err, line)) {
        eng->execSql(QStringLiteral("ROLLBACK TO qvn_states; RELEASE qvn_states;"), nullptr);
        return Engine::Outcome::Error;
    }
    if (state == QLatin1String("OFFLINE"))
        eng->detachDatabase(name);
    return run(eng, QStringLiteral("UPDATE %1.qvn_databases SET state = ?1 WHERE name = ?2").arg(master),
               {state == QLatin1String("OFFLINE") ? kDatabaseOffline : 0, name}, d.err, line)
        ? Engine::Outcome::Done
        : Engine::Outcome::Error;
}

Engine::Outcome Engine::execAlter(const QString &batchText, const Toks &t, int b, int e, StatementResult *out, SqlError *err)
{
    Q_UNUSED(out)
    static const DdlTable forms = [] {
        DdlTable h;
        insertWords(&h, {"PROCEDURE", "PROC", "VIEW", "FUNCTION", "TRIGGER"}, [](const Ddl &d) { return createOrAlterModule(d.eng, d.p, d.batchText, true, false, d.err); });
        h.insert(QStringLiteral("DATABASE"), alterDatabase);
        h.insert(QStringLiteral("TABLE"), alterTable);
        h.insert(QStringLiteral("SCHEMA"), [](const Ddl &d) {
            d.p.unsupported(QStringLiteral("ALTER SCHEMA ... TRANSFER"));
            return Engine::Outcome::Error;
        });
        insertWords(&h, {"XML", "FULLTEXT"}, xmlOrFullText);
        return h;
    }();
    P p{this, t, b + 1, e, err};
    return dispatchDdl(forms, Ddl{this, p, batchText, t.at(b).line, err}, QStringLiteral("this kind of ALTER statement"));
}

// --- DROP ---------------------------------------------------------------------------------------

static bool dropObject(Engine *eng, P &p, const ObjectRef &obj, int line)
{
    // Children first: constraints, triggers, their texts; then the object's own rows.
    if (obj.xtype == QLatin1String("U")) {
        QVariant ref;
        eng->queryValue(QStringLiteral("SELECT o.name FROM main.qvn_fk f JOIN main.qvn_obj o ON o.id = f.constid WHERE f.rkeyid = ?1 AND f.fkeyid <> ?1 LIMIT 1"),
                        {obj.id}, &ref);
        if (ref.isValid())
            return p.fail(Msg::CouldNotDropObjectBecause, line, obj.schema, obj.name);
    }
    const QString children = QStringLiteral("(SELECT id FROM main.qvn_obj WHERE parent_id = ?1)");
    return run(eng, QStringLiteral("DELETE FROM main.qvn_comments WHERE id = ?1 OR id IN %1").arg(children), {obj.id}, p.err)
        && run(eng, QStringLiteral("DELETE FROM main.qvn_fkcol WHERE constid IN (SELECT constid FROM main.qvn_fk WHERE fkeyid = ?1)"), {obj.id}, p.err)
        && run(eng, QStringLiteral("DELETE FROM main.qvn_fk WHERE fkeyid = ?1"), {obj.id}, p.err)
        && run(eng, QStringLiteral("DELETE FROM main.qvn_perm WHERE class = 1 AND (major_id = ?1 OR major_id IN %1)").arg(children), {obj.id}, p.err)
        && run(eng, QStringLiteral("DELETE FROM main.qvn_idxkey WHERE obj_id = ?1"), {obj.id}, p.err)
        && run(eng, QStringLiteral("DELETE FROM main.qvn_idx WHERE obj_id = ?1"), {obj.id}, p.err)
        && run(eng, QStringLiteral("DELETE FROM main.qvn_col WHERE obj_id = ?1"), {obj.id}, p.err)
        && run(eng, QStringLiteral("DELETE FROM main.qvn_obj WHERE parent_id = ?1 OR id = ?1"), {obj.id}, p.err)
        && (obj.xtype != QLatin1String("U") || (eng->functions().identitiesHandedOut.remove(obj.id), true))
        && (obj.xtype != QLatin1String("U") || eng->execSql(QStringLiteral("DROP TABLE IF EXISTS main.t_%1").arg(obj.id), p.err, line))
        && (obj.xtype != QLatin1String("V") || eng->execSql(QStringLiteral("DROP VIEW IF EXISTS main.v_%1").arg(obj.id), p.err, line));
}

namespace {

/// What DROP does with one name of its list; false, with the error set, undoes the statement.
using DropItem = bool (*)(const Ddl &d, QStringList parts, bool ifExists);

/// IF EXISTS after the kind word (not on the older versions).
bool parseIfExists(const Ddl &d, bool *ifExists)
{
    P &p = d.p;
    *ifExists = false;
    if (p.at("IF") && p.i + 1 < p.e && p.t.at(p.i + 1).isWord("EXISTS")) {
        if (d.eng->profile() != VersionProfile::Current)
            return p.syntax();
        *ifExists = true;
        p.i += 2;
    }
    return true;
}

/// DROP kind [IF EXISTS] a, b ...: each name by `item`, all or none.
Engine::Outcome dropList(const Ddl &d, DropItem item)
{
    Engine *eng = d.eng;
    P &p = d.p;
    ++p.i;
    bool ifExists = false;
    if (!parseIfExists(d, &ifExists))
        return Engine::Outcome::Error;
    if (!eng->execSql(QStringLiteral("SAVEPOINT qvn_ddl"), d.err, d.line))
        return Engine::Outcome::Error;
    auto fail = [&]() {
        eng->execSql(QStringLiteral("ROLLBACK TO qvn_ddl; RELEASE qvn_ddl"), nullptr);
        eng->bumpCatalog();
        return Engine::Outcome::Error;
    };
    while (p.i < p.e) {
        QStringList parts;
        if (!p.name(&parts) || !item(d, parts, ifExists))
            return fail();
        if (!p.isKind(Token::Comma))
            break;
        ++p.i;
    }
    if (p.i < p.e) {
        p.syntax();
        return fail();
    }
    if (!eng->releaseDdl(d.err, d.line))
        return fail();
    return Engine::Outcome::Done;
}

/// A table, view, procedure, function or trigger: `kind` names it in the error, `xtypes` are
/// the types the word covers.
bool dropObjectItem(const Ddl &d, const QStringList &parts, bool ifExists, const QString &kind, std::initializer_list<const char *> xtypes)
{
    Engine *eng = d.eng;
    ObjectRef obj;
    const QString schema = parts.size() >= 2 && !parts.at(parts.size() - 2).isEmpty() ? parts.at(parts.size() - 2) : QStringLiteral("dbo");
    bool found = eng->findObject(QStringLiteral("main"), schema, parts.last(), &obj);
    if (found) {
        found = false;
        for (const char *x : xtypes)
            found = found || obj.xtype == QLatin1String(x);
    }
    if (!found) {
        if (ifExists)
            return true;
        return d.p.fail(3701, QStringLiteral("Cannot drop the %1 '%2', because it does not exist or you do not have permission.").arg(kind, parts.join(u'.')), d.line);
    }
    return dropObject(eng, d.p, obj, d.line);
}

bool dropIndexItem(const Ddl &d, QStringList parts, bool ifExists)
{
    Engine *eng = d.eng;
    P &p = d.p;
    const int line = d.line;
    QStringList tableParts;
    QString index;
    if (p.accept("ON")) {
        index = parts.last();
        if (!p.name(&tableParts))
            return false;
    } else {
        if (parts.size() < 2)
            return p.syntax();
        index = parts.takeLast();
        tableParts = parts;
    }
    ObjectRef table;
    QVariant indid, cons;
    if (eng->resolveTable(tableParts, line, &table, nullptr) && !table.isCatalog) {
        QVector<QVariantList> r;
        eng->queryRows(QStringLiteral("SELECT indid, constraint_id FROM main.qvn_idx WHERE obj_id = ?1 AND name = ?2"), {table.id, index}, &r);
        if (!r.isEmpty()) {
            indid = r.first().value(0);
            cons = r.first().value(1);
        }
    }
    if (!indid.isValid()) {
        if (ifExists)
            return true;
        return p.fail(Msg::CannotDropTheIndexBecause, line, tableParts.join(u'.') + u'.' + index);
    }
    if (cons.toLongLong() != 0)
        return p.fail(Msg::AnExplicitDropIndexIs, line, table.name, index, QStringLiteral("PRIMARY KEY or UNIQUE"));
    return run(eng, QStringLiteral("DELETE FROM main.qvn_idxkey WHERE obj_id = ?1 AND indid = ?2"), {table.id, indid}, d.err)
        && run(eng, QStringLiteral("DELETE FROM main.qvn_idx WHERE obj_id = ?1 AND indid = ?2"), {table.id, indid}, d.err)
        && eng->execSql(QStringLiteral("DROP INDEX IF EXISTS main.i_%1_%2").arg(table.id).arg(indid.toInt()), d.err, line);
}

bool dropSchemaItem(const Ddl &d, QStringList parts, bool ifExists)
{
    Engine *eng = d.eng;
    const QString display = parts.join(u'.');
    const qint64 sid = schemaIdOf(eng, parts.last());
    if (sid < 0) {
        if (ifExists)
            return true;
        return d.p.fail(3701, QStringLiteral("Cannot drop the schema '%1', because it does not exist or you do not have permission.").arg(display), d.line);
    }
    QVariant used;
    eng->queryValue(QStringLiteral("SELECT name FROM main.qvn_obj WHERE schema_id = ?1 LIMIT 1"), {sid}, &used);
    if (used.isValid() || sid <= 4)
        return d.p.fail(3729, QStringLiteral("Cannot drop schema '%1' because it is being referenced by object '%2'.").arg(display, used.toString()), d.line);
    return run(eng, QStringLiteral("DELETE FROM main.qvn_schema WHERE schema_id = ?1"), {sid}, d.err);
}

bool dropPrincipalItem(const Ddl &d, QStringList parts, bool ifExists)
{
    Engine *eng = d.eng;
    const qint64 pid = principalIdOf(eng, parts.last());
    if (pid < 5 || pid >= 16384) {
        if (ifExists)
            return true;
        return d.p.fail(15151, QStringLiteral("Cannot drop the user '%1', because it does not exist or you do not have permission.").arg(parts.join(u'.')), d.line);
    }
    return run(eng, QStringLiteral("DELETE FROM main.qvn_perm WHERE grantee_principal_id = ?1"), {pid}, d.err)
        && run(eng, QStringLiteral("DELETE FROM main.qvn_principal WHERE principal_id = ?1"), {pid}, d.err);
}

/// DROP DATABASE: files cannot be taken back, so each database goes at once, outside any
/// transaction.
Engine::Outcome dropDatabases(const Ddl &d)
{
    Engine *eng = d.eng;
    P &p = d.p;
    const int line = d.line;
    ++p.i;
    bool ifExists = false;
    if (!parseIfExists(d, &ifExists))
        return Engine::Outcome::Error;
    while (p.i < p.e) {
        QStringList parts;
        if (!p.name(&parts)) {
            eng->bumpCatalog();
            return Engine::Outcome::Error;
        }
        if (eng->inTransaction()) {
            p.fail(Msg::DropDatabaseStatementNotAllowed, line);
            return Engine::Outcome::Error;
        }
        const QString name = parts.last();
        if (name.compare(eng->databaseName(), Qt::CaseInsensitive) == 0) {
            p.fail(Msg::CannotDropDatabaseBecauseIt, line, name);
            return Engine::Outcome::Error;
        }
        QVector<QVariantList> rows;
        eng->queryRows(QStringLiteral("SELECT dbid, filename FROM %1.qvn_databases WHERE name = ?1").arg(eng->masterAlias()), {name}, &rows);
        if (rows.isEmpty()) {
            if (ifExists)
                return Engine::Outcome::Done;
            p.fail(Msg::CannotDropTheDatabaseBecause, line, name);
            return Engine::Outcome::Error;
        }
        if (rows.first().value(0).toInt() <= 4) {
            p.fail(Msg::CannotDropTheDatabaseBecause2, line, name);
            return Engine::Outcome::Error;
        }
        // The files of a database dropped while offline stay, as SQL Server leaves them.
        const bool offline = eng->databaseState(name) == kDatabaseOffline;
        eng->detachDatabase(name);
        if (!run(eng, QStringLiteral("DELETE FROM %1.qvn_databases WHERE name = ?1").arg(eng->masterAlias()), {name}, d.err, line))
            return Engine::Outcome::Error;
        const QString file = rows.first().value(1).toString();
        // Only files this instance made are deleted; an attached file stays where it is.
        if (!offline && QFileInfo(file).absolutePath() == QDir(eng->instanceFolder()).absolutePath()) {
            QFile::remove(file);
            QFile::remove(file.left(file.size() - 4) + QStringLiteral("_log.ldf"));
            // SQLite's journals go with it: a database made again at the name must not find
            // them (a session still holding the old file keeps its own, unlinked, copies).
            for (const char *journal : {"-wal", "-shm", "-journal"})
                QFile::remove(file + QLatin1String(journal));
        }
        if (!p.isKind(Token::Comma))
            break;
        ++p.i;
    }
    if (p.i < p.e) {
        p.syntax();
        return Engine::Outcome::Error;
    }
    return Engine::Outcome::Done;
}

} // namespace

Engine::Outcome Engine::execDrop(const Toks &t, int b, int e, SqlError *err)
{
    static const DdlTable forms = [] {
        DdlTable h;
        h.insert(QStringLiteral("TABLE"), [](const Ddl &d) {
            return dropList(d, [](const Ddl &dd, QStringList parts, bool ifExists) { return dropObjectItem(dd, parts, ifExists, QStringLiteral("table"), {"U"}); });
        });
        h.insert(QStringLiteral("VIEW"), [](const Ddl &d) {
            return dropList(d, [](const Ddl &dd, QStringList parts, bool ifExists) { return dropObjectItem(dd, parts, ifExists, QStringLiteral("view"), {"V"}); });
        });
        insertWords(&h, {"PROCEDURE", "PROC"}, [](const Ddl &d) {
            return dropList(d, [](const Ddl &dd, QStringList parts, bool ifExists) { return dropObjectItem(dd, parts, ifExists, QStringLiteral("procedure"), {"P"}); });
        });
        h.insert(QStringLiteral("FUNCTION"), [](const Ddl &d) {
            return dropList(d, [](const Ddl &dd, QStringList parts, bool ifExists) {
                return dropObjectItem(dd, parts, ifExists, QStringLiteral("function"), {"FN", "IF", "TF"});
            });
        });
        h.insert(QStringLiteral("TRIGGER"), [](const Ddl &d) {
            return dropList(d, [](const Ddl &dd, QStringList parts, bool ifExists) { return dropObjectItem(dd, parts, ifExists, QStringLiteral("trigger"), {"TR"}); });
        });
        h.insert(QStringLiteral("INDEX"), [](const Ddl &d) { return dropList(d, dropIndexItem); });
        h.insert(QStringLiteral("SCHEMA"), [](const Ddl &d) { return dropList(d, dropSchemaItem); });
        h.insert(QStringLiteral("TYPE"), userDefinedType);
        insertWords(&h, {"USER", "ROLE"}, [](const Ddl &d) { return dropList(d, dropPrincipalItem); });
        h.insert(QStringLiteral("DATABASE"), dropDatabases);
        insertWords(&h, {"XML", "FULLTEXT"}, xmlOrFullText);
        return h;
    }();
    P p{this, t, b + 1, e, err};
    return dispatchDdl(forms, Ddl{this, p, QString(), t.at(b).line, err}, QStringLiteral("this kind of DROP statement"));
}

// --- GRANT / DENY / REVOKE ------------------------------------------------------------------------

namespace {
struct PermName {
    const char *name;
    const char *code;
};
const PermName kPerms[] = {
    {"SELECT", "SL"}, {"INSERT", "IN"}, {"UPDATE", "UP"}, {"DELETE", "DL"}, {"EXECUTE", "EX"}, {"REFERENCES", "RF"},
    {"ALTER", "AL"}, {"CONTROL", "CL"}, {"TAKE OWNERSHIP", "TO"}, {"VIEW DEFINITION", "VW"}, {"VIEW CHANGE TRACKING", "VWCT"},
    {"CONNECT", "CO"}, {"CREATE TABLE", "CRTB"}, {"CREATE VIEW", "CRVW"}, {"CREATE PROCEDURE", "CRPR"},
    {"CREATE FUNCTION", "CRFN"}, {"CREATE SCHEMA", "CRSC"}, {"SHOWPLAN", "SPLN"}, {nullptr, nullptr}};

QString permCode(const QString &name)
{
    for (int k = 0; kPerms[k].name; ++k)
        if (name == QLatin1String(kPerms[k].name))
            return QLatin1String(kPerms[k].code);
    return QString();
}

QStringList permsFor(const QString &xtype)
{
    if (xtype == QLatin1String("P"))
        return {QStringLiteral("EXECUTE")};
    if (xtype == QLatin1String("FN"))
        return {QStringLiteral("EXECUTE"), QStringLiteral("REFERENCES")};
    return {QStringLiteral("DELETE"), QStringLiteral("INSERT"), QStringLiteral("REFERENCES"), QStringLiteral("SELECT"), QStringLiteral("UPDATE")};
}

bool applicable(const QString &perm, const QString &xtype)
{
    static const QStringList common = {QStringLiteral("ALTER"), QStringLiteral("CONTROL"), QStringLiteral("TAKE OWNERSHIP"), QStringLiteral("VIEW DEFINITION")};
    if (common.contains(perm))
        return true;
    if (xtype == QLatin1String("U") || xtype == QLatin1String("V"))
        return perm != QLatin1String("EXECUTE");
    if (perm == QLatin1String("VIEW CHANGE TRACKING"))
        return false;
    return permsFor(xtype).contains(perm) || (xtype == QLatin1String("P") && perm == QLatin1String("EXECUTE"));
}
} // namespace

Engine::Outcome Engine::execPermission(const Toks &t, int b, int e, SqlError *err)
{
    P p{this, t, b + 1, e, err};
    const int line = t.at(b).line;
    const QString verb = t.at(b).text.toUpper();
    bool grantOptionFor = false;
    if (verb == QLatin1String("REVOKE") && p.at("GRANT") && p.i + 2 < e && t.at(p.i + 1).isWord("OPTION") && t.at(p.i + 2).isWord("FOR")) {
        grantOptionFor = true;
        p.i += 3;
    }
    // Permission list: words up to ON / TO / FROM, each optionally with a column list.
    struct Perm {
        QString name;
        QStringList columns;
    };
    QList<Perm> perms;
    while (p.i < e && !p.at("ON") && !p.at("TO") && !(p.at("FROM") && verb == QLatin1String("REVOKE"))) {
        Perm perm;
        QStringList words;
        while (p.i < e && t.at(p.i).kind == Token::Word && !p.at("ON") && !p.at("TO") && !p.at("FROM"))
            words << t.at(p.i++).text.toUpper();
        perm.name = words.join(u' ');
        if (perm.name == QLatin1String("EXEC"))
            perm.name = QStringLiteral("EXECUTE");
        if (perm.name == QLatin1String("ALL PRIVILEGES"))
            perm.name = QStringLiteral("ALL");
        if (perm.name.isEmpty()) {
            p.syntax();
            return Outcome::Error;
        }
        if (p.isKind(Token::LParen) && !p.columnList(&perm.columns))
            return Outcome::Error;
        if (perm.name != QLatin1String("ALL") && permCode(perm.name).isEmpty()) {
            p.fail(Msg::SyntaxNear, line, perm.name);
            return Outcome::Error;
        }
        perms << perm;
        if (p.isKind(Token::Comma))
            ++p.i;
    }
    int klass = 0;
    qint64 majorId = 0;
    QString xtype;
    QStringList onColumns;
    ObjectRef obj;
    if (p.accept("ON")) {
        if (p.i + 2 < e && t.at(p.i).kind == Token::Word && t.at(p.i + 1).isOp("::") ) {
            const QString cls = t.at(p.i).text.toUpper();
            p.i += 2;
            if (cls == QLatin1String("SCHEMA")) {
                QString s;
                if (!p.simpleName(&s))
                    return Outcome::Error;
                majorId = schemaIdOf(this, s);
                if (majorId < 0) {
                    p.fail(Msg::CannotFindTheSchemaBecause, line, s);
                    return Outcome::Error;
                }
                klass = 3;
            } else if (cls != QLatin1String("OBJECT")) {
                p.unsupported(cls + QStringLiteral(":: permissions"));
                return Outcome::Error;
            }
        }
        if (klass == 0) {
            QStringList parts;
            if (!p.name(&parts))
                return Outcome::Error;
            const QString schema = parts.size() >= 2 && !parts.at(parts.size() - 2).isEmpty() ? parts.at(parts.size() - 2) : QStringLiteral("dbo");
            if (!findObject(QStringLiteral("main"), schema, parts.last(), &obj)
                || !(QStringList{QStringLiteral("U"), QStringLiteral("V"), QStringLiteral("P"), QStringLiteral("FN"), QStringLiteral("IF"), QStringLiteral("TF")}.contains(obj.xtype))) {
                p.fail(Msg::CannotFindTheObjectBecause3, line, parts.last());
                return Outcome::Error;
            }
            klass = 1;
            majorId = obj.id;
            xtype = obj.xtype;
            if (p.isKind(Token::LParen) && !p.columnList(&onColumns))
                return Outcome::Error;
        }
    }
    if (!(p.accept("TO") || p.accept("FROM"))) {
        p.syntax();
        return Outcome::Error;
    }
    QList<qint64> grantees;
    while (p.i < e) {
        QString who;
        if (!p.simpleName(&who))
            return Outcome::Error;
        const qint64 pid = principalIdOf(this, who);
        if (pid < 0) {
            p.fail(Msg::CannotFindTheUserBecause, line, who);
            return Outcome::Error;
        }
        grantees << pid;
        if (p.isKind(Token::Comma)) {
            ++p.i;
            continue;
        }
        break;
    }
    bool withGrant = false;
    if (p.at("WITH") && p.i + 2 < e && t.at(p.i + 1).isWord("GRANT") && t.at(p.i + 2).isWord("OPTION")) {
        withGrant = true;
        p.i += 3;
    }
    p.accept("CASCADE");
    if (p.accept("AS")) {
        QString ignored;
        p.simpleName(&ignored);
    }
    if (p.i < e) {
        p.syntax();
        return Outcome::Error;
    }
    // Expand ALL and check each permission against the object.
    QList<Perm> expanded;
    for (const Perm &perm : perms) {
        if (perm.name == QLatin1String("ALL")) {
            for (const QString &n : permsFor(xtype.isEmpty() ? QStringLiteral("U") : xtype))
                expanded << Perm{n, perm.columns};
        } else {
            if (klass == 1 && !applicable(perm.name, xtype)) {
                p.fail(Msg::GrantedOrRevokedPrivilegeIs, line, perm.name);
                return Outcome::Error;
            }
            expanded << perm;
        }
    }
    const QVector<ColumnMeta> cols = klass == 1 ? tableColumns(QStringLiteral("main"), majorId) : QVector<ColumnMeta>();
    if (!execSql(QStringLiteral("SAVEPOINT qvn_ddl"), err, line))
        return Outcome::Error;
    for (const Perm &perm : expanded) {
        QList<int> minors;
        const QStringList colNames = perm.columns.isEmpty() ? onColumns : perm.columns;
        for (const QString &c : colNames) {
            int id = 0;
            for (const ColumnMeta &m : cols)
                if (m.name.compare(c, Qt::CaseInsensitive) == 0)
                    id = m.colid;
            if (!id) {
                p.fail(Msg::InvalidColumn, line, c);
                execSql(QStringLiteral("ROLLBACK TO qvn_ddl; RELEASE qvn_ddl"), nullptr);
                return Outcome::Error;
            }
            minors << id;
        }
        if (minors.isEmpty())
            minors << 0;
        const QString code = permCode(perm.name);
        for (qint64 grantee : grantees) {
            for (int minor : minors) {
                bool ok = true;
                if (verb == QLatin1String("REVOKE") && grantOptionFor) {
                    ok = run(this, QStringLiteral("UPDATE main.qvn_perm SET state = 'G' WHERE class = ?1 AND major_id = ?2 AND minor_id = ?3 AND grantee_principal_id = ?4 AND type = ?5 AND state = 'W'"),
                             {klass, majorId, minor, grantee, code}, err, line);
                } else {
                    ok = run(this, QStringLiteral("DELETE FROM main.qvn_perm WHERE class = ?1 AND major_id = ?2 AND minor_id = ?3 AND grantee_principal_id = ?4 AND type = ?5"),
                             {klass, majorId, minor, grantee, code}, err, line);
                    if (ok && verb != QLatin1String("REVOKE"))
                        ok = run(this, QStringLiteral("INSERT INTO main.qvn_perm VALUES (?1, ?2, ?3, ?4, 1, ?5, ?6, ?7)"),
                                 {klass, majorId, minor, grantee, code, perm.name,
                                  verb == QLatin1String("DENY") ? QStringLiteral("D") : withGrant ? QStringLiteral("W") : QStringLiteral("G")},
                                 err, line);
                }
                if (!ok) {
                    execSql(QStringLiteral("ROLLBACK TO qvn_ddl; RELEASE qvn_ddl"), nullptr);
                    return Outcome::Error;
                }
            }
        }
    }
    return execSql(QStringLiteral("RELEASE qvn_ddl"), err, line) ? Outcome::Done : Outcome::Error;
}

// --- EXEC ------------------------------------------------------------------------------------------

Engine::Outcome Engine::runDynamic(const QString &text, int line, StatementResult *out, SqlError *err)
{
    QVector<Token> toks;
    SqlError inner;
    if (!lexTsql(text, &toks, &inner)) {
        inner.line = line;
        if (err)
            *err = inner;
        return Outcome::Error;
    }
    const Toks sig = significant(toks);
    QVector<Instr> prog;
    std::shared_ptr<const ParsedBatch> tree;
    if (!compile(sig, &prog, err, &tree))
        return Outcome::Error;
    // The string's tree answers for its own tokens while it runs; the caller's comes back after.
    const Toks *callerTokens = m_treeTokens;
    const std::shared_ptr<const ParsedBatch> callerTree = m_tree;
    useTree(&sig, tree);
    struct RestoreTree {
        Engine *eng;
        const Toks *tokens;
        std::shared_ptr<const ParsedBatch> tree;
        ~RestoreTree() { eng->useTree(tokens, tree); }
    } restoreTree{this, callerTokens, callerTree};
    if (!checkSyntax(text, sig, prog, err))
        return Outcome::Error;
    // The string is a batch of its own: its variables are its own, and a USE in it ends with it.
    // It is a scope of its own too: SCOPE_IDENTITY() sees only its own inserts there, and the
    // caller's again once it has ended; @@NESTLEVEL is one more than the caller's.
    struct OwnScope {
        FunctionContext &f;
        const qint64 identity;
        const bool haveIdentity;
        explicit OwnScope(FunctionContext &ctx) : f(ctx), identity(ctx.scopeIdentity), haveIdentity(ctx.haveScopeIdentity)
        {
            f.haveScopeIdentity = false;
            ++f.nestLevel;
        }
        ~OwnScope()
        {
            f.scopeIdentity = identity;
            f.haveScopeIdentity = haveIdentity;
            --f.nestLevel;
        }
    } ownScope(m_fctx);
    const QHash<QString, QVariant> vars = m_vars;
    const QHash<QString, TypeInfo> types = m_varTypes;
    const QString database = m_dbName;
    m_vars.clear();
    m_varTypes.clear();
    Outcome result = Outcome::Done;
    SqlError failed;
    const int catchBase = std::exchange(m_catchBase, int(m_caught.size()));
    for (int pc = 0; pc < prog.size();) {
        const Instr in = prog.at(pc);
        if (!beforeStep(in, sig)) {
            pc = in.op == Instr::Exec ? pc + 1 : in.target;
            continue;
        }
        if (in.op == Instr::Jump) {
            pc = in.target;
            continue;
        }
        if (in.op == Instr::JumpIfFalse) {
            bool value = false;
            if (!evalCondition(sig, in.b, in.e, {}, &value, err)) {
                if (err && afterError(*err, in, false) == AfterError::Catch) {
                    *err = SqlError();
                    pc = in.handler;
                    continue;
                }
                result = Outcome::Error;
                failed = SqlError();
                break;
            }
            stepSucceeded();
            pc = value ? pc + 1 : in.target;
            continue;
        }
        ++pc;
        StatementResult r;
        const Outcome o = execute(text, sig, in.b, in.e, {}, &r, err);
        out->messages << r.messages;
        if (r.changes >= 0)
            out->changes = r.changes;
        if (o == Outcome::Rows) {
            r.rows.reset();
            if (err)
                *err = serverError(Msg::IncorrectSyntaxNearExecThe, line);
            result = Outcome::Error;
            failed = SqlError();
            break;
        }
        if (o == Outcome::Error) {
            if (err)
                err->line = line;
            const bool call = sig.at(in.b).isWord("EXEC") || sig.at(in.b).isWord("EXECUTE");
            const AfterError after = err ? afterError(*err, in, call) : AfterError::EndBatch;
            if (after == AfterError::Catch) {
                *err = SqlError();
                pc = in.handler;
                continue;
            }
            result = Outcome::Error;
            // An error that ends only its statement leaves the string's batch going; the
            // EXEC reports the first such error, or the one that ended the batch.
            if (after == AfterError::NextStep) {
                if (!failed.isError())
                    failed = *err;
                continue;
            }
            failed = SqlError();
            break;
        }
        stepSucceeded();
        if (o == Outcome::Return)
            break;
    }
    m_caught.resize(m_catchBase);
    m_catchBase = catchBase;
    if (failed.isError()) {
        if (err)
            *err = failed;
        result = Outcome::Error;
    }
    m_vars = vars;
    m_varTypes = types;
    if (m_dbName != database) {
        SqlError back;
        if (!useDatabase(database, line, &back) && result != Outcome::Error) {
            if (err)
                *err = back;
            result = Outcome::Error;
        }
    }
    return result;
}

static bool isOurDatabaseFile(const QString &path)
{
    const Handle db = openHandle(path, SQLITE_OPEN_READONLY);
    if (!db)
        return false;
    const Statement s = prepareOn(db.get(), "SELECT value FROM qvn_meta WHERE key = 'dbname'");
    return s && sqlite3_step(s.get()) == SQLITE_ROW;
}

Engine::Outcome Engine::execProcedureCall(const Toks &t, int b, int e, const QVector<QVariant> &params, StatementResult *out, SqlError *err)
{
    P p{this, t, b, e, err};
    const int line = t.at(qMin(b, e)).line;
    if (p.isKind(Token::LParen)) {
        const int close = p.match(p.i);
        if (close < 0 || close + 1 != e) {
            p.syntax();
            return Outcome::Error;
        }
        const std::optional<Rewrite> expr = rewriteExpr(t, p.i + 1, close, err);
        if (!expr)
            return Outcome::Error;
        QVariant text;
        if (!evalScalar(*expr, params, line, &text, err, true))
            return Outcome::Error;
        return runDynamic(text.toString(), line, out, err);
    }
    QString returnVar;
    if (p.isKind(Token::Variable) && p.i + 1 < e && t.at(p.i + 1).isOp("=")) {
        returnVar = t.at(p.i).text;
        p.i += 2;
    }
    QStringList parts;
    if (!p.name(&parts))
        return Outcome::Error;
    const QString proc = parts.last().toLower();
    // Arguments: positional or @name = value, evaluated in order.
    QHash<QString, QVariant> named;
    QList<QVariant> positional;
    int statementAt = -1, statementEnd = -1;  // sp_executesql's first argument
    while (p.i < e) {
        QString pname;
        if (p.isKind(Token::Variable) && p.i + 1 < e && t.at(p.i + 1).isOp("=")) {
            pname = t.at(p.i).text.mid(1).toLower();
            p.i += 2;
        }
        const int end = listItemEnd(t, p.i, e);
        if (pname == QLatin1String("statement") || (pname.isEmpty() && positional.isEmpty() && statementAt < 0)) {
            statementAt = p.i;
            statementEnd = end;
        }
        if (end == p.i) {
            p.syntax();
            return Outcome::Error;
        }
        QVariant v;
        const Token &only = t.at(p.i);
        if (end == p.i + 1 && (only.kind == Token::QuotedId || (only.kind == Token::Word && !oneOf(only, {"NULL", "DEFAULT"})))) {
            // A name standing alone as a value is read as a string, as SQL Server reads it.
            v = only.value.isEmpty() ? only.text : only.value;
        } else {
            const std::optional<Rewrite> expr = rewriteExpr(t, p.i, end, err);
            if (!expr || !evalScalar(*expr, params, line, &v, err, true))
                return Outcome::Error;
        }
        if (pname.isEmpty())
            positional << v;
        else
            named.insert(pname, v);
        p.i = end;
        if (p.isKind(Token::Comma))
            ++p.i;
    }
    auto arg = [&](int pos, const char *name) {
        return named.contains(QLatin1String(name)) ? named.value(QLatin1String(name)) : positional.value(pos);
    };
    const QString m = masterAlias();
    if (proc == QLatin1String("sp_executesql")) {
        if (positional.size() + named.size() != 1) {
            p.i = b;
            p.unsupported(QStringLiteral("sp_executesql with parameters"));
            return Outcome::Error;
        }
        // Its statement is Unicode text ("sp_executesql": @stmt is nvarchar): a varchar
        // literal or variable is refused (214).
        if (statementEnd == statementAt + 1
            && (t.at(statementAt).kind == Token::String
                || (t.at(statementAt).kind == Token::Variable && variableType(t.at(statementAt).text).isCharacter()
                    && !variableType(t.at(statementAt).text).isUnicode()))) {
            p.fail(Msg::StatementNotNvarchar, line);
            return Outcome::Error;
        }
        const QVariant statement = named.contains(QStringLiteral("statement")) ? named.value(QStringLiteral("statement")) : positional.value(0);
        // The procedure is a level of its own, and the string it runs one more.
        ++m_fctx.nestLevel;
        const Outcome o = runDynamic(statement.toString(), line, out, err);
        --m_fctx.nestLevel;
        if (o != Outcome::Error && !returnVar.isEmpty())
            setVariable(returnVar, 0);
        return o == Outcome::Return ? Outcome::Done : o;
    }
    if (proc == QLatin1String("sp_addtype") || proc == QLatin1String("sp_droptype")) {
        p.i = b;
        p.unsupported(QStringLiteral("user-defined types"));
        return Outcome::Error;
    }
    if (proc == QLatin1String("sp_addextendedproperty") || proc == QLatin1String("sp_updateextendedproperty")
        || proc == QLatin1String("sp_dropextendedproperty")) {
        p.i = b;
        p.unsupported(QStringLiteral("extended properties"));
        return Outcome::Error;
    }
    if (proc == QLatin1String("sp_attach_db") || proc == QLatin1String("sp_attach_single_file_db")) {
        const QString name = arg(0, "dbname").toString();
        const QString file = arg(1, proc == QLatin1String("sp_attach_db") ? "filename1" : "physname").toString();
        const QString log = proc == QLatin1String("sp_attach_db") ? arg(2, "filename2").toString() : QString();
        if (name.isEmpty() || file.isEmpty()) {
            p.fail(Msg::ProcedureOrFunctionExpectsParameter, line, proc, name.isEmpty() ? QStringLiteral("@dbname") : QStringLiteral("@filename1"));
            return Outcome::Error;
        }
        QVariant taken;
        queryValue(QStringLiteral("SELECT 1 FROM %1.qvn_databases WHERE name = ?1").arg(m), {name}, &taken);
        if (taken.isValid()) {
            p.fail(Msg::DatabaseAlreadyExistsChooseA, line, name);
            return Outcome::Error;
        }
        for (const QString &f : {file, log}) {
            if (!f.isEmpty() && !QFileInfo(f).isFile()) {
                p.fail(Msg::UnableToOpenThePhysical, line, f);
                return Outcome::Error;
            }
        }
        const QString absolute = QFileInfo(file).absoluteFilePath();
        // A file the instance already has, master included, under any of its names: opening
        // it a second time would let two databases write one file.
        QVector<QVariantList> registered;
        queryRows(QStringLiteral("SELECT filename FROM %1.qvn_databases").arg(m), {}, &registered);
        // The files open now, whatever their list says (an instance folder moved keeps old paths there).
        registered.append(QVariantList{m_folder + QStringLiteral("/master.mdf")});
        registered.append(QVariantList{m_dbPath});
        for (const QVariantList &r : registered) {
            const QString f = r.value(0).toString();
            if (f == absolute || isSameFile(absolute, f)) {
                p.fail(Msg::UnableToOpenThePhysical2, line, file);
                return Outcome::Error;
            }
        }
        if (!isOurDatabaseFile(absolute)) {
            p.fail(Msg::TheHeaderForFileIs, line, file);
            return Outcome::Error;
        }
        QVariant maxId;
        queryValue(QStringLiteral("SELECT MAX(dbid) FROM %1.qvn_databases").arg(m), {}, &maxId);
        if (!run(this, QStringLiteral("INSERT INTO %1.qvn_databases (dbid, name, filename, crdate, cmptlevel) VALUES (?1, ?2, ?3, ?4, ?5)").arg(m),
                 {qMax<qint64>(5, maxId.toLongLong() + 1), name, absolute, nowText(), compatibilityLevel(m_profile)}, err, line))
            return Outcome::Error;
        // The database answers to its new name from now on.
        if (const Handle db = openHandle(absolute, SQLITE_OPEN_READWRITE)) {
            if (const Statement s = prepareOn(db.get(), "UPDATE qvn_meta SET value = ?1 WHERE key = 'dbname'")) {
                const QByteArray n = name.toUtf8();
                sqlite3_bind_text(s.get(), 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
                sqlite3_step(s.get());
            }
        }
        if (!returnVar.isEmpty())
            setVariable(returnVar, 0);
        bumpCatalog();
        return Outcome::Done;
    }
    if (proc == QLatin1String("sp_detach_db")) {
        const QString name = arg(0, "dbname").toString();
        QVector<QVariantList> rows;
        queryRows(QStringLiteral("SELECT dbid FROM %1.qvn_databases WHERE name = ?1").arg(m), {name}, &rows);
        if (rows.isEmpty()) {
            p.fail(Msg::TheDatabaseDoesNotExist, line, name);
            return Outcome::Error;
        }
        if (rows.first().value(0).toInt() <= 4) {
            p.fail(Msg::SystemDatabasesMasterModelMsdb, line);
            return Outcome::Error;
        }
        if (name.compare(m_dbName, Qt::CaseInsensitive) == 0) {
            p.fail(Msg::CannotDetachTheDatabaseBecause, line, name);
            return Outcome::Error;
        }
        detachDatabase(name);
        QVariant file;
        queryValue(QStringLiteral("SELECT filename FROM %1.qvn_databases WHERE name = ?1").arg(m), {name}, &file);
        if (!run(this, QStringLiteral("DELETE FROM %1.qvn_databases WHERE name = ?1").arg(m), {name}, err, line))
            return Outcome::Error;
        // A detached file is complete on its own: fold the log into it.
        if (const Handle db = openHandle(file.toString(), SQLITE_OPEN_READWRITE))
            sqlite3_exec(db.get(), "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        if (!returnVar.isEmpty())
            setVariable(returnVar, 0);
        bumpCatalog();
        return Outcome::Done;
    }
    ObjectRef obj;
    if (parts.size() <= 2 && findObject(QStringLiteral("main"), parts.size() == 2 ? parts.first() : QStringLiteral("dbo"), parts.last(), &obj)
        && obj.xtype == QLatin1String("P")) {
        p.i = b;
        p.unsupported(QStringLiteral("running stored procedures (their text is kept, not run)"));
        return Outcome::Error;
    }
    Q_UNUSED(out)
    // SQL Server's own procedures (sp_..., xp_...) live in its resource database: the ones
    // this server answers are above, any other is one it does not have, not a missing one.
    if (parts.last().startsWith(QLatin1String("sp_"), Qt::CaseInsensitive) || parts.last().startsWith(QLatin1String("xp_"), Qt::CaseInsensitive)) {
        p.i = b;
        p.unsupported(QStringLiteral("the system procedure %1").arg(parts.last()));
        return Outcome::Error;
    }
    p.fail(Msg::CouldNotFindStoredProcedure, line, parts.join(u'.'));
    return Outcome::Error;
}

} // namespace localserver
