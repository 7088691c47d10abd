// T-SQL to SQLite, token by token. Literals, bracketed names and comments are never
// looked into: names are re-quoted from their values, strings re-emitted as written.

#include "platform/localserver/Catalog.h"
#include "platform/localserver/CodePage1252.h"
#include "platform/localserver/Decimal.h"
#include "platform/localserver/Engine.h"
#include "platform/localserver/Errors.h"
#include "platform/localserver/ExprTypes.h"
#include "platform/localserver/RewriterPhases.h"

#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

namespace localserver {

namespace rewriting {

/// A decimal literal (no exponent: that makes a float) with more than 15 significant digits,
/// or a whole number beyond 64 bits.
bool exactLiteralNeedsText(const QString &literal)
{
    // Fifteen digits or fewer (the common case, read at every literal) fit either way.
    if (!literal.isEmpty() && literal.front().isDigit() && !literal.endsWith(u'.')) {
        int digits = 0;
        bool plain = true;
        for (const QChar c : literal) {
            if (c.unicode() >= '0' && c.unicode() <= '9')
                ++digits;
            else if (c != u'.')
                plain = false;
        }
        if (plain && digits <= 15)
            return false;
    }
    if (literal.contains(u'e', Qt::CaseInsensitive))
        return false;
    Decimal d;
    if (!Decimal::parse(literal, &d))
        return true;
    if (literal.contains(u'.'))
        return d.significantDigits() > 15;
    qint64 n = 0;
    return !d.toInteger(&n);
}

/// SQLite's reading of a decimal literal of digits, an optional point and an optional
/// exponent, step for step as SQLite does it (an integer significand scaled by a power of ten
/// in long double), so that a literal bound as a value is the very double SQLite would make
/// of it in the SQL. False when the scale is not exact (the literal then stays in the SQL).
bool sqliteReal(const QString &text, double *out)
{
    constexpr qint64 kLargest = std::numeric_limits<qint64>::max();
    const QChar *z = text.constData();
    const QChar *end = z + text.size();
    auto digit = [&] { return z < end && z->unicode() >= '0' && z->unicode() <= '9'; };
    qint64 s = 0;
    int d = 0;
    while (digit()) {
        s = s * 10 + (z->unicode() - '0');
        ++z;
        if (s >= (kLargest - 9) / 10)
            while (digit()) {
                ++z;
                ++d;
            }
    }
    if (z < end && *z == u'.') {
        ++z;
        while (digit()) {
            if (s < (kLargest - 9) / 10) {
                s = s * 10 + (z->unicode() - '0');
                --d;
            }
            ++z;
        }
    }
    int e = 0;
    int esign = 1;
    if (z < end && (*z == u'e' || *z == u'E')) {
        ++z;
        if (z < end && (*z == u'-' || *z == u'+'))
            esign = *z++ == u'-' ? -1 : 1;
        if (!digit())
            return false;
        while (digit()) {
            e = e < 10000 ? e * 10 + (z->unicode() - '0') : 10000;
            ++z;
        }
    }
    if (z != end)
        return false;
    e = e * esign + d;
    esign = e < 0 ? -1 : 1;
    e = std::abs(e);
    if (s == 0) {
        *out = 0.0;
        return true;
    }
    while (e > 0) {
        if (esign > 0) {
            if (s >= kLargest / 10)
                break;
            s *= 10;
        } else {
            if (s % 10 != 0)
                break;
            s /= 10;
        }
        --e;
    }
    if (e == 0) {
        *out = double(s);
        return true;
    }
    if (e > 22)
        return false;
    long double scale = 1.0;
    for (; e > 0; --e)
        scale *= 10.0;
    *out = double(esign < 0 ? s / scale : s * scale);
    return true;
}

/// SQLite's own reading of a number's text (the reading of a literal in SQL and of CAST ... AS
/// REAL are one), on a connection of this thread's own: for the literals sqliteReal cannot
/// scale exactly. False when SQLite could not be asked.
bool sqliteReadsReal(const QString &text, double *out)
{
    struct Reader {
        sqlite3 *db = nullptr;
        sqlite3_stmt *st = nullptr;
        Reader()
        {
            if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK)
                sqlite3_prepare_v2(db, "SELECT CAST(?1 AS REAL)", -1, &st, nullptr);
        }
        ~Reader()
        {
            sqlite3_finalize(st);
            sqlite3_close_v2(db);
        }
    };
    thread_local Reader reader;
    if (!reader.st)
        return false;
    const QByteArray bytes = text.toLatin1();
    sqlite3_bind_text(reader.st, 1, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
    const bool ok = sqlite3_step(reader.st) == SQLITE_ROW && sqlite3_column_type(reader.st, 0) == SQLITE_FLOAT;
    if (ok)
        *out = sqlite3_column_double(reader.st, 0);
    sqlite3_reset(reader.st);
    sqlite3_clear_bindings(reader.st);
    return ok;
}

/// Whether sqliteReal reads as this SQLite does: checked once on literals that a plainly
/// rounded reading gets one bit different.
bool sqliteRealAgrees()
{
    static const bool agrees = [] {
        static const char *const literals[] = {"0.9253691", "3217.5847918037", "0.56694586580570", "50959.01561382", "7.16465559979819", "12.25", "1e5", "0.1"};
        sqlite3 *db = nullptr;
        bool same = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK;
        for (const char *literal : literals) {
            sqlite3_stmt *st = nullptr;
            const QByteArray sql = QByteArray("SELECT ") + literal;
            double mine = 0;
            same = same && sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW
                && sqliteReal(QString::fromLatin1(literal), &mine);
            if (same) {
                const double theirs = sqlite3_column_double(st, 0);
                same = std::memcmp(&mine, &theirs, sizeof mine) == 0;
            }
            sqlite3_finalize(st);
        }
        sqlite3_close_v2(db);
        return same;
    }();
    return agrees;
}

/// A text literal holding NUL characters as SQLite's SQL: its text ends at a NUL, so each
/// one is joined in as char(0) ('a' || char(0) || 'b').
QString textWithNul(const QString &value)
{
    QStringList parts;
    for (const QString &piece : value.split(QChar(0)))
        parts << quoteText(piece);
    return u'(' + parts.join(QStringLiteral(" || char(0) || ")) + u')';
}


/// Reads the WITH list at `b` (the WITH itself): its common table expressions into `spans`
/// (when given). Returns the index after the list, or -1 with `bad` at the token that breaks it.
int scanWithList(const Toks &t, int b, int e, QVector<CteSpan> *spans, int *bad)
{
    int i = b + 1;
    auto broken = [&](int at) {
        *bad = qMin(at, e);
        return -1;
    };
    while (true) {
        if (i >= e || !t.at(i).isName())
            return broken(i);
        CteSpan cte;
        cte.name = t.at(i).value;
        ++i;
        if (i < e && t.at(i).kind == Token::LParen) {
            const int close = matchingParen(t, i, e);
            if (close < 0)
                return broken(i);
            for (int k = i + 1; k < close; ++k)
                if (t.at(k).kind != Token::Comma)
                    cte.columns << t.at(k).value;
            i = close + 1;
        }
        if (i + 1 >= e || !t.at(i).isWord("AS") || t.at(i + 1).kind != Token::LParen)
            return broken(i);
        const int close = matchingParen(t, i + 1, e);
        if (close < 0)
            return broken(i + 1);
        cte.b = i + 2;
        cte.e = close;
        if (spans)
            spans->append(cte);
        i = close + 1;
        if (i < e && t.at(i).kind == Token::Comma) {
            ++i;
            continue;
        }
        return i;
    }
}

bool Rw::quantified(int node, QString &out)
{
    // x op ALL (query) is false where a row's comparison is, else unknown where one's is,
    // else true (no rows too); ANY and SOME are true where a row's comparison is, else
    // unknown where one's is, else false. SQLite has neither: the rows' comparisons are
    // counted over the query as a table of one column.
    ExprTyper *ty = typed();
    const auto &nodes = ty->tree().nodes;
    const ExprNode &n = nodes.at(node);
    const int left = ty->child(node, 0);
    const ExprNode &query = nodes.at(ty->child(node, 1));  // ( query )
    const Token &word = t.at(query.b - 1);
    const Token &op = t.at(n.op);
    if (op.kind != Token::Op)
        return syntax(n.op);
    const QString compare = op.isOp("!<") ? QStringLiteral(">=") : op.isOp("!>") ? QStringLiteral("<=") : op.text;
    const std::optional<QVector<SourceColumn>> columns = queryColumns(query.b + 1, query.e - 1);
    if (columns && columns->size() != 1)
        return fail(Msg::SubqueryOneColumn, word.line);
    // Its column meets the value as = would: a string is read as the date or number it meets.
    const Operand x = operandType(nodes.at(left).b, nodes.at(left).e);
    Operand c;
    if (columns) {
        const SourceColumn &col = columns->first();
        c.kind = col.kind;
        c.type = col.kind == Date ? col.dateType : col.kind == Number ? col.number.declaredText() : QString();
        if (col.kind == Number && col.number.cls != NumType::Int)
            c.type = col.number.text();
    }
    if (x.kind == Xml || c.kind == Xml)
        return fail(Msg::XmlCompared, word.line);
    if (x.kind == Variant || c.kind == Variant)
        return notSupported(query.b - 1, QStringLiteral("comparing sql_variant values, whose base types it does not keep"));
    QString value = QStringLiteral("qvn_q.v");
    const int width = columns ? columns->first().width : 0;
    const auto converted = [&](const QString &type) {
        // A text that does not convert is named as its own type.
        const QString source = c.kind == Text && width ? QStringLiteral(", 0, '%1'").arg(width == 1 ? QLatin1String("varchar") : QLatin1String("nvarchar"))
                                                      : QString();
        const QString cast = QStringLiteral("qvn_cast(%1, %2, 0%3)").arg(value, quoteText(type), source);
        return typeOfText(type).isExactNumeric() ? byValue(cast) : byInstant(type, cast);
    };
    if (c.kind == Text && (x.kind == Number || x.kind == Date) && !x.type.isEmpty()) {
        value = converted(x.type);
    } else if (x.kind == Text && (c.kind == Number || c.kind == Date) && !c.type.isEmpty()) {
        convert(left, {c.type});
    } else if (x.kind == Date && c.kind == Date && x.type != c.type && !x.type.isEmpty() && !c.type.isEmpty()) {
        // Two date types meet as the one of higher precedence.
        if (precedence(x) > precedence(c))
            value = converted(x.type);
        else
            convert(left, {c.type});
    } else if ((x.kind == Unknown && c.kind == Text) || (c.kind == Unknown && x.kind == Text)) {
        // What the string would become is the other side's type, which is not known here.
        return notSupported(query.b - 1, QStringLiteral("%1 comparing a string with a value whose type is not known").arg(word.text.toUpper()));
    } else if (x.kind != c.kind && x.kind != Unknown && c.kind != Unknown) {
        return notSupported(query.b - 1, QStringLiteral("%1 comparing values of different kinds").arg(word.text.toUpper()));
    } else if (x.kind == Date || x.kind == Guid) {
        value = byInstant(x.kind == Guid ? QStringLiteral("uniqueidentifier") : x.type, value);
    }
    // The value's marks are bound after the query's: the query comes first in the text.
    const qsizetype before = sink ? sink->size() : 0;
    QString lhs;
    if (!writeOperand(node, left, lhs))
        return false;
    const qsizetype between = sink ? sink->size() : 0;
    QString rows;
    if (!select(query.b + 1, query.e - 1, rows, nullptr))
        return false;
    if (sink && between > before && sink->size() > between) {
        const QVector<ParamSource> ofValue = sink->mid(before, between - before);
        const QVector<ParamSource> ofQuery = sink->mid(between);
        sink->resize(before);
        *sink << ofQuery << ofValue;
    }
    const QString collate = x.kind == Text && c.kind == Text ? QStringLiteral(" COLLATE TSQL") : QString();
    const bool all = word.isWord("ALL");
    out += QStringLiteral("(WITH qvn_q(v) AS (%1) SELECT CASE WHEN %2(r) = %3 THEN %3 WHEN count(*) > count(r) THEN NULL ELSE %4 END "
                          "FROM (SELECT (%5) %6 %7%8 AS r FROM qvn_q))")
               .arg(rows, all ? QStringLiteral("min") : QStringLiteral("max"), all ? QStringLiteral("0") : QStringLiteral("1"),
                    all ? QStringLiteral("1") : QStringLiteral("0"), lhs, compare, value, collate);
    return true;
}

} // namespace rewriting

using namespace rewriting;

namespace {

/// Whether `sql` is one string literal and nothing else.
bool plainStringLiteral(const QString &sql)
{
    if (sql.size() < 2 || !sql.startsWith(u'\'') || !sql.endsWith(u'\''))
        return false;
    for (qsizetype k = 1; k < sql.size() - 1; ++k) {
        if (sql.at(k) == u'\'') {
            if (sql.at(k + 1) != u'\'' || k + 1 == sql.size() - 1)
                return false;
            ++k;
        }
    }
    return true;
}

/// `value` stored in column `c`. `tail` is what qvn_cast further takes of the value's own type
/// (Rw::castTail), kept for a text or whole-number column: a decimal stored as text keeps its
/// scale's digits, a datetime is written as a datetime writes it.
QString storeExpr(const QString &value, const ColumnMeta &c, const QString &tail = QString())
{
    // A string literal stored in a date or time column is text as written (qvn_cast's flag 4).
    const int flags = c.type.isDateTime() && plainStringLiteral(value) ? 5 : 1;
    // A text's own type (varchar or nvarchar) names it when it does not convert to a number.
    const bool textSource = tail.endsWith(QLatin1String("'varchar'")) || tail.endsWith(QLatin1String("'nvarchar'"));
    const bool typed = !tail.isEmpty()
        && (c.type.isCharacter() || c.type.isInteger() || (textSource && (c.type.isExactNumeric() || c.type.isApproxNumeric())));
    return QStringLiteral("qvn_cast(%1, %2, %3%4)").arg(value, quoteText(c.type.sqlText())).arg(flags).arg(typed ? tail : QString());
}

/// Rw::castTail's text for a value of a query's column, as far as its type is known.
QString columnTail(const QString &number, const QString &dateType)
{
    const QString source = !dateType.isEmpty() ? dateType : number;
    return source.isEmpty() ? QString() : QStringLiteral(", 0, %1").arg(quoteText(source));
}

} // namespace

bool floatLiteralOverflows(const QString &literal)
{
    if (!literal.contains(u'e', Qt::CaseInsensitive))
        return false;
    const QByteArray text = literal.toLatin1();
    return std::isinf(std::strtod(text.constData(), nullptr));
}

bool literalValue(const Toks &t, int i, int count, QVariant *value)
{
    if (count < 1 || count > 2 || i + count > t.size())
        return false;
    const Token &k = t.at(i + count - 1);
    if (count == 2 && !(t.at(i).isOp("-") && k.kind == Token::Number))
        return false;
    if (count == 1 && k.isWord("NULL")) {
        *value = QVariant();
        return true;
    }
    if (count == 1 && k.isString()) {
        *value = k.value;
        return true;
    }
    if (k.kind != Token::Number)
        return false;
    // As the rewriter writes it: digits beyond a double's as text, else SQLite's number.
    const bool negative = count == 2;
    const QString number = k.text.endsWith(u'.') ? k.text + QLatin1Char('0') : k.text;
    if (exactLiteralNeedsText(number)) {
        *value = negative ? QLatin1Char('-') + number : number;
        return true;
    }
    if (number.contains(u'.') || number.contains(u'e', Qt::CaseInsensitive)) {
        double d = 0;
        // The double SQLite makes of the literal in SQL: read as it reads it, else asked of it.
        if (!(sqliteRealAgrees() && sqliteReal(number, &d)) && !sqliteReadsReal(number, &d))
            return false;
        if (std::isinf(d))
            return false;
        *value = negative ? -d : d;
        return true;
    }
    bool ok = false;
    const qlonglong n = number.toLongLong(&ok);
    if (!ok)
        return false;
    *value = negative ? -n : n;
    return true;
}

bool Engine::findObject(const QString &dbAlias, const QString &schema, const QString &name, ObjectRef *ref)
{
    QVector<QVariantList> rows;
    queryRows(QStringLiteral("SELECT o.id, s.name, o.name, rtrim(o.xtype), o.physical FROM %1.qvn_obj o "
                             "JOIN %1.qvn_schema s ON s.schema_id = o.schema_id WHERE o.name = ?1 AND s.name = ?2 "
                             "ORDER BY o.parent_id LIMIT 1")
                  .arg(dbAlias),
              {name, schema}, &rows);
    if (rows.isEmpty())
        return false;
    const QVariantList &r = rows.first();
    ref->id = r.value(0).toLongLong();
    ref->schema = r.value(1).toString();
    ref->name = r.value(2).toString();
    ref->xtype = r.value(3).toString();
    ref->dbAlias = dbAlias;
    ref->physical = r.value(4).toString().isEmpty() ? QString() : dbAlias + QLatin1Char('.') + r.value(4).toString();
    ref->isCatalog = false;
    return true;
}

/// Catalog views of SQL Server that this server does not build.
static bool unsupportedCatalogView(const QString &schema, const QString &name)
{
    static const QSet<QString> sys = {
        QStringLiteral("foreign_keys"), QStringLiteral("foreign_key_columns"), QStringLiteral("default_constraints"),
        QStringLiteral("check_constraints"), QStringLiteral("key_constraints"), QStringLiteral("indexes"),
        QStringLiteral("index_columns"), QStringLiteral("extended_properties"),
        QStringLiteral("types"), QStringLiteral("sql_modules"), QStringLiteral("triggers"), QStringLiteral("parameters"),
        QStringLiteral("identity_columns"), QStringLiteral("computed_columns"), QStringLiteral("all_objects"),
        QStringLiteral("all_columns"), QStringLiteral("system_objects")};
    static const QSet<QString> informationSchema = {
        QStringLiteral("referential_constraints"), QStringLiteral("table_constraints"), QStringLiteral("key_column_usage"),
        QStringLiteral("constraint_column_usage"), QStringLiteral("constraint_table_usage"), QStringLiteral("check_constraints"),
        QStringLiteral("parameters"), QStringLiteral("routine_columns"), QStringLiteral("view_column_usage"),
        QStringLiteral("view_table_usage"), QStringLiteral("domains"), QStringLiteral("column_domain_usage"),
        QStringLiteral("column_privileges"), QStringLiteral("table_privileges")};
    if (schema.compare(QLatin1String("sys"), Qt::CaseInsensitive) == 0)
        return sys.contains(name.toLower());
    if (schema.compare(QLatin1String("INFORMATION_SCHEMA"), Qt::CaseInsensitive) == 0)
        return informationSchema.contains(name.toLower());
    return false;
}

bool Engine::resolveTable(const QStringList &rawParts, int line, ObjectRef *ref, SqlError *err)
{
    QStringList parts = rawParts;
    const QString display = parts.join(QLatin1Char('.'));
    auto invalid = [&]() {
        if (err)
            *err = serverError(Msg::InvalidObject, line, display);
        return false;
    };
    if (parts.isEmpty() || parts.size() > 3 || parts.last().isEmpty())
        return invalid();
    QString alias = QStringLiteral("main");
    if (parts.size() == 3) {
        if (!parts.first().isEmpty() && !ensureAttached(parts.first(), line, &alias, err))
            return false;
        parts.removeFirst();
        ref->otherDatabase = alias != QLatin1String("main");
    }
    const QString name = parts.last();
    const QString schema = parts.size() == 2 ? parts.first() : QString();
    if (!(schema.compare(QLatin1String("sys"), Qt::CaseInsensitive) == 0
          || schema.compare(QLatin1String("INFORMATION_SCHEMA"), Qt::CaseInsensitive) == 0)) {
        ObjectRef found;
        if (findObject(alias, schema.isEmpty() ? QStringLiteral("dbo") : schema, name, &found)
            && (found.xtype == QLatin1String("U") || found.xtype == QLatin1String("V"))) {
            if (found.physical.isEmpty()) {
                if (err)
                    *err = serverError(Msg::ViewBindingErrors, line, display);
                return false;
            }
            *ref = found;
            return true;
        }
    }
    bool sysStar = false, masterOnly = false;
    const QString view = catalogView(schema, name, &sysStar, &masterOnly);
    if (view.isEmpty() && m_profile != VersionProfile::Sql2000 && unsupportedCatalogView(schema, name)) {
        // SQL Server has it; this server does not build it (the program never reads it).
        if (err)
            *err = serverError(Msg::NotSupported, line, display, QStringLiteral("the catalog view ") + display);
        return false;
    }
    if (view.isEmpty() || (sysStar && m_profile == VersionProfile::Sql2000))
        return invalid();
    ref->id = 0;
    ref->schema = schema;
    ref->name = name;
    ref->xtype = QStringLiteral("V");
    ref->isCatalog = true;
    m_resolvedCatalog = true;
    ref->dbAlias = masterOnly ? masterAlias() : alias;
    ref->physical = ref->dbAlias + QLatin1Char('.') + view;
    return true;
}

QVector<ColumnMeta> Engine::tableColumns(const QString &dbAlias, qint64 objId)
{
    QVector<ColumnMeta> out;
    QVector<QVariantList> rows;
    queryRows(QStringLiteral("SELECT c.colid, c.name, c.type_name, c.prec, c.scale, c.isnullable, c.is_identity, c.seed, c.incr, "
                             "c.default_id, (SELECT group_concat(text, '') FROM (SELECT text FROM %1.qvn_comments m "
                             "WHERE m.id = c.default_id AND c.default_id <> 0 ORDER BY colid)), c.length "
                             "FROM %1.qvn_col c WHERE c.obj_id = ?1 ORDER BY c.colid")
                  .arg(dbAlias),
              {objId}, &rows);
    for (const QVariantList &r : rows) {
        ColumnMeta c;
        c.colid = r.value(0).toInt();
        c.name = r.value(1).toString();
        const QString typeName = r.value(2).toString();
        const int prec = r.value(3).toInt();
        const int scale = r.value(4).isNull() ? -1 : r.value(4).toInt();
        if (typeName == QLatin1String("decimal") || typeName == QLatin1String("numeric"))
            c.type = makeType(typeName, prec, scale);
        else if (typeName == QLatin1String("time") || typeName == QLatin1String("datetime2") || typeName == QLatin1String("datetimeoffset"))
            c.type = makeType(typeName, scale);
        else
            c.type = makeType(typeName, prec, -1, prec < 0);
        c.nullable = r.value(5).toInt() != 0;
        c.identity = r.value(6).toInt() != 0;
        c.seed = r.value(7).toLongLong();
        c.incr = r.value(8).toLongLong();
        c.defaultId = r.value(9).toLongLong();
        c.defaultText = r.value(10).toString();
        out.append(c);
    }
    return out;
}

Engine::RowIdentity Engine::rowIdentity(const QString &dbAlias, const QString &table)
{
    RowIdentity id;
    QVector<QVariantList> columns;
    queryRows(QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?1, ?2) ORDER BY pk"), {table, dbAlias}, &columns);
    QVariant keyed;
    queryValue(QStringLiteral("SELECT wr FROM pragma_table_list(?1) WHERE schema = ?2"), {table, dbAlias}, &keyed);
    QStringList names, keys;
    QString keyType;
    for (const QVariantList &c : std::as_const(columns)) {
        names << c.value(0).toString().toLower();
        if (c.value(2).toInt() > 0) {
            keys << quoteId(c.value(0).toString());
            keyType = c.value(1).toString();
        }
    }
    // The key's own b-tree, or an INTEGER key that is the rowid under another name.
    if (keyed.toInt() == 1 || (keys.size() == 1 && keyType.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)) {
        id.columns = keys;
        return id;
    }
    for (const char *rowid : {"rowid", "_rowid_", "oid"}) {
        if (!names.contains(QLatin1String(rowid))) {
            id.columns = QStringList{QLatin1String(rowid)};
            id.rowid = true;
            break;
        }
    }
    return id;
}

int cteListEnd(const Toks &t, int b, int e)
{
    int bad = e;
    const int end = scanWithList(t, b, e, nullptr, &bad);
    return end < 0 ? e : end;
}

/// OPTION (...) closing the statement [b, e): MAXRECURSION n is taken into `rw`, the limit of
/// every recursive common table expression that feeds the statement; other hints change
/// nothing. Where the option starts (`e` without one), or -1 with the error set.
static int takeQueryOption(Rw &rw, const Toks &t, int b, int e, SqlError *err)
{
    const int option = rw.findTop(b, e, [&](int j) { return t.at(j).isWord("OPTION") && j + 1 < e && t.at(j + 1).kind == Token::LParen; });
    if (option >= e)
        return e;
    if (rw.match(option + 1, e) != e - 1) {
        rw.syntax(option);
        return -1;
    }
    for (int j = option + 2; j < e - 1; ++j) {
        if (!t.at(j).isWord("MAXRECURSION"))
            continue;
        const Token &n = t.at(j + 1);
        if (n.kind != Token::Number || n.text.contains(u'.') || n.text.contains(u'e', Qt::CaseInsensitive)) {
            rw.syntax(j + 1);
            return -1;
        }
        bool fits = false;
        const int levels = n.text.toInt(&fits);
        if (!fits || levels > 32767) {
            if (err)
                *err = serverError(Msg::MaxRecursionOption, n.line, n.text, 32767);
            return -1;
        }
        rw.maxRecursion = levels;
    }
    return option;
}

std::optional<Rewrite> Engine::rewriteSelect(const Toks &t, int b, int e, SqlError *err, bool toClient)
{
    Rewrite r;
    Rw rw(this, t, err, &r);
    rw.itemTypes = &r.itemTypes;
    rw.declaredTypes = &r.declaredTypes;
    // OPTION (...) closing the statement: MAXRECURSION n is taken, other hints change nothing.
    e = takeQueryOption(rw, t, b, e, err);
    if (e < 0)
        return std::nullopt;
    // A query in brackets standing alone, "(SELECT ...)": SQLite takes no brackets there.
    while (b + 1 < e && t.at(b).kind == Token::LParen && rw.match(b, e) == e - 1) {
        ++b;
        --e;
    }
    rw.keyOrderWanted = toClient;
    if (!rw.select(b, e, r.sql, &r.anonymous))
        return std::nullopt;
    return r;
}

std::optional<Rewrite> Engine::rewriteExpr(const Toks &t, int b, int e, SqlError *err, qint64 columnsOf)
{
    Rewrite r;
    Rw rw(this, t, err, &r);
    if (b >= e) {
        rw.syntax(b);
        return std::nullopt;
    }
    if (columnsOf) {
        ObjectRef table;
        table.id = columnsOf;
        table.dbAlias = QStringLiteral("main");
        table.physical = QStringLiteral("main.t_%1").arg(columnsOf);
        table.xtype = QStringLiteral("U");
        rw.learnColumns(QString(), table);
    }
    if (!rw.treeForExpression(b, e) || !rw.expr(b, e, r.sql))
        return std::nullopt;
    // The value's type where its form tells it, for a variable it is assigned to.
    QString type = rw.itemType(b, e);
    if (type.isEmpty())
        type = rw.dateTimeSource(b, e);
    r.itemTypes = QStringList{type};
    return r;
}

std::optional<Rewrite> Engine::rewriteInsert(const Toks &t, int b, int e, SqlError *err)
{
    Rewrite r;
    if (!insertSql(t, b, e, &r, err))
        return std::nullopt;
    return r;
}

std::optional<Rewrite> Engine::rewriteUpdate(const Toks &t, int b, int e, SqlError *err)
{
    Rewrite r;
    if (!updateSql(t, b, e, &r, err))
        return std::nullopt;
    return r;
}

std::optional<Rewrite> Engine::rewriteDelete(const Toks &t, int b, int e, SqlError *err)
{
    Rewrite r;
    if (!deleteSql(t, b, e, &r, err))
        return std::nullopt;
    return r;
}

/// The SQL of column `c`'s default, and in `tail` what qvn_cast takes of its value's own type
/// when stored in the column (Rw::castTail).
static bool defaultSql(Engine *eng, const ColumnMeta &c, QString *out, SqlError *err, QString *tail)
{
    tail->clear();
    if (c.defaultText.isEmpty()) {
        *out = QStringLiteral("NULL");
        return true;
    }
    QVector<Token> toks;
    if (!lexTsql(c.defaultText, &toks, err))
        return false;
    const Toks sig = significant(toks);
    const int end = int(sig.size()) - 1;
    Rw rw(eng, sig, err, nullptr);
    out->clear();
    if (!rw.treeForExpression(0, end) || !rw.expr(0, end, *out))
        return false;
    *tail = rw.castTail(0, end, c.type.sqlText(), QString());
    return true;
}

bool Engine::columnDefaultSql(const ColumnMeta &c, QString *sql, SqlError *err)
{
    QString value, tail;
    if (!defaultSql(this, c, &value, err, &tail))
        return false;
    *sql = c.defaultText.isEmpty() ? value : storeExpr(value, c, tail);
    return true;
}

/// The index in `spans` of the common table expression that the lone name at `at` names; -1
/// when it names none (or is no lone name).
static int cteNamed(const Toks &t, int at, int e, const QVector<CteSpan> &spans)
{
    if (at >= e || !t.at(at).isName() || (at + 1 < e && t.at(at + 1).kind == Token::Dot))
        return -1;
    for (int k = 0; k < spans.size(); ++k)
        if (spans.at(k).name.compare(t.at(at).value, Qt::CaseInsensitive) == 0)
            return k;
    return -1;
}

bool Engine::insertSql(const Toks &t, int b, int e, Rewrite *result, SqlError *err)
{
    QString *sql = &result->sql;
    Rw rw(this, t, err, result);
    // OPTION (MAXRECURSION n) closing an INSERT ... SELECT holds in its common table expressions.
    e = takeQueryOption(rw, t, b, e, err);
    if (e < 0)
        return false;
    // WITH ...: its common table expressions serve the INSERT's query.
    QString with;
    int verb = b;
    if (t.at(b).isWord("WITH")) {
        QVector<CteSpan> spans;
        int bad = e;
        verb = scanWithList(t, b, e, &spans, &bad);
        if (verb < 0)
            return rw.syntax(bad);
        if (verb >= e || !t.at(verb).isWord("INSERT"))
            return rw.syntax(verb < e ? verb : e);
        const int into = verb + 1 < e && t.at(verb + 1).isWord("INTO") ? verb + 2 : verb + 1;
        if (cteNamed(t, into, e, spans) >= 0)
            return rw.notSupported(into, QStringLiteral("inserting rows through a common table expression"));
        int k = b + 1;
        with = QStringLiteral("WITH ");
        if (!rw.cteList(k, verb, with))
            return false;
        with += u' ';
    }
    int i = verb + 1;
    if (i < e && t.at(i).isWord("INTO"))
        ++i;
    // BULK INSERT t FROM 'file', which a splitter that does not know it cuts after BULK.
    if (verb > 0 && t.at(verb - 1).isWord("BULK") && i < e && (t.at(i).isName() || t.at(i).kind == Token::Dot)) {
        QStringList named;
        const int next = rw.readName(i, e, &named);
        if (next < e && t.at(next).isWord("FROM"))
            return rw.notSupported(verb - 1, QStringLiteral("BULK INSERT"));
    }
    ObjectRef ref;
    QString alias;
    if (!rw.target(i, e, &ref, &alias))
        return false;
    const QVector<ColumnMeta> cols = tableColumns(ref.dbAlias, ref.id);
    const int line = t.at(b).line;
    QVector<int> listed;  // indexes into cols
    if (i < e && t.at(i).kind == Token::LParen) {
        const int close = rw.match(i, e);
        if (close < 0)
            return rw.syntax(i);
        for (int k = i + 1; k < close; ++k) {
            if (t.at(k).kind == Token::Comma)
                continue;
            if (!t.at(k).isName())
                return rw.syntax(k);
            int found = -1;
            for (int c = 0; c < cols.size(); ++c)
                if (QString::compare(cols.at(c).name, t.at(k).value, Qt::CaseInsensitive) == 0)
                    found = c;
            if (found < 0) {
                if (err)
                    *err = serverError(Msg::InvalidColumn, t.at(k).line, t.at(k).value);
                return false;
            }
            if (listed.contains(found)) {
                if (err)
                    *err = serverError(Msg::ColumnTwice, line, t.at(k).value);
                return false;
            }
            listed.append(found);
        }
        i = close + 1;
    } else {
        for (int c = 0; c < cols.size(); ++c)
            if (!cols.at(c).identity)
                listed.append(c);
    }
    for (int c : listed) {
        if (cols.at(c).identity && !m_identityInsert.contains(ref.id)) {
            if (err)
                *err = serverError(Msg::IdentityInsertOff, line, ref.name);
            return false;
        }
    }
    // With IDENTITY_INSERT ON the statement names the identity column and gives its value.
    if (m_identityInsert.contains(ref.id)) {
        const bool hasIdentity = std::any_of(cols.begin(), cols.end(), [](const ColumnMeta &m) { return m.identity; });
        const bool namesIt = std::any_of(listed.begin(), listed.end(), [&](int c) { return cols.at(c).identity; });
        if (hasIdentity && !namesIt) {
            if (err)
                *err = i > 0 && t.at(i - 1).kind == Token::RParen && !listed.isEmpty()
                    ? serverError(Msg::IdentityValueMissing, line, ref.name)
                    : serverError(Msg::IdentityWithoutColumnList, line, ref.name);
            return false;
        }
    }
    // Columns the statement leaves out get their default or the next identity value.
    QStringList extraNames, extraValues;
    for (int c = 0; c < cols.size(); ++c) {
        if (listed.contains(c))
            continue;
        const ColumnMeta &m = cols.at(c);
        if (m.identity) {
            extraNames << quoteId(m.name);
            extraValues << QStringLiteral("qvn_ident_next(%1)").arg(ref.id);
        } else if (m.defaultId) {
            QString d, tail;
            if (!defaultSql(this, m, &d, err, &tail))
                return false;
            extraNames << quoteId(m.name);
            extraValues << storeExpr(d, m, tail);
        }
    }
    auto valueFor = [&](int c, const QString &v, const QString &tail = QString()) {
        const ColumnMeta &m = cols.at(c);
        if (m.identity)
            return QStringLiteral("qvn_ident_seen(%1, %2)").arg(ref.id).arg(storeExpr(v, m, tail));
        return storeExpr(v, m, tail);
    };
    QStringList names;
    for (int c : listed)
        names << quoteId(cols.at(c).name);
    names << extraNames;
    const QString physical = ref.physical;
    if (i < e && t.at(i).isWord("DEFAULT") && i + 1 < e && t.at(i + 1).isWord("VALUES")) {
        if (extraNames.isEmpty() && listed.isEmpty()) {
            *sql = with + QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(physical);
            return true;
        }
        QStringList defaults;
        for (int c : listed) {
            QString d, tail;
            if (!defaultSql(this, cols.at(c), &d, err, &tail))
                return false;
            defaults << storeExpr(d, cols.at(c), tail);
        }
        *sql = with + QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(physical, names.join(QStringLiteral(", ")),
                                                                     (defaults + extraValues).join(QStringLiteral(", ")));
        return true;
    }
    if (i < e && t.at(i).isWord("VALUES")) {
        QStringList rows;
        int literalMarks = 0;
        ++i;
        while (i < e) {
            if (t.at(i).kind != Token::LParen)
                return rw.syntax(i);
            const int close = rw.match(i, e);
            if (close < 0)
                return rw.syntax(i);
            QVector<QPair<int, int>> vals;
            rw.splitArgs(i + 1, close, &vals);
            if (vals.size() != listed.size()) {
                if (err)
                    *err = vals.size() > listed.size()
                        ? serverError(Msg::FewerInsertColumns, line)
                        : serverError(Msg::MoreInsertColumns, line);
                return false;
            }
            QStringList values;
            for (int v = 0; v < vals.size(); ++v) {
                QString x;
                if (vals.at(v).second - vals.at(v).first == 1 && t.at(vals.at(v).first).isWord("DEFAULT")) {
                    QString tail;
                    if (!defaultSql(this, cols.at(listed.at(v)), &x, err, &tail))
                        return false;
                    values << valueFor(listed.at(v), x, tail);
                    continue;
                } else if (vals.at(v).second - vals.at(v).first == 1 && t.at(vals.at(v).first).kind == Token::Param
                           && !cols.at(listed.at(v)).identity && rw.sink) {
                    // A bare mark is converted to its column's type while it is bound.
                    if (!rw.expr(vals.at(v).first, vals.at(v).second, x))
                        return false;
                    rw.sink->last().storeAs = cols.at(listed.at(v)).type;
                    values << QStringLiteral("?");
                    continue;
                } else if (QVariant literal; !cols.at(listed.at(v)).identity && rw.sink
                           && literalValue(t, vals.at(v).first, vals.at(v).second - vals.at(v).first, &literal)) {
                    // So is a bare literal: the statement's text then serves others of its shape.
                    rw.sink->append({ParamSource::Literal, vals.at(v).first - b, QString(), cols.at(listed.at(v)).type});
                    literalMarks += t.at(vals.at(v).first).isWord("NULL") ? 0 : 1;
                    values << QStringLiteral("?");
                    continue;
                } else if (!rw.expr(vals.at(v).first, vals.at(v).second, x)) {
                    return false;
                }
                values << valueFor(listed.at(v), x, rw.castTail(vals.at(v).first, vals.at(v).second, cols.at(listed.at(v)).type.sqlText(), QString()));
            }
            values << extraValues;
            rows << QLatin1Char('(') + values.join(QStringLiteral(", ")) + QLatin1Char(')');
            i = close + 1;
            if (i < e && t.at(i).kind == Token::Comma) {
                ++i;
                continue;
            }
            break;
        }
        if (i < e)
            return rw.syntax(i);
        if (rows.size() > 1000) {
            if (err)
                *err = serverError(Msg::TooManyRowValues, line);
            return false;
        }
        *sql = with + QStringLiteral("INSERT INTO %1 (%2) VALUES %3").arg(physical, names.join(QStringLiteral(", ")), rows.join(QStringLiteral(", ")));
        // Every literal became a mark, and no mark names a variable (whose declaration the
        // rewrite checked): the rewrite serves any statement of the same shape.
        int literalTokens = 0;
        for (int k = b; k < e; ++k)
            literalTokens += t.at(k).isString() || t.at(k).kind == Token::Number ? 1 : 0;
        result->literalsBound = literalMarks == literalTokens && std::none_of(result->params.cbegin(), result->params.cend(), [](const ParamSource &p) {
                                    return p.kind == ParamSource::Variable;
                                });
        return true;
    }
    if (i < e && (t.at(i).isWord("SELECT") || t.at(i).isWord("WITH") || t.at(i).kind == Token::LParen)) {
        QString select;
        if (!rw.select(i, e, select, nullptr))
            return false;
        // What each selected column is, where the query tells it.
        const auto selected = rw.queryColumns(i, e);
        QStringList srcCols, values;
        for (int v = 0; v < listed.size(); ++v) {
            srcCols << QStringLiteral("c%1").arg(v + 1);
            QString tail;
            if (selected && selected->size() == listed.size()) {
                const NumType n = selected->at(v).number;
                const bool typedNumber = n.cls == NumType::Dec || n.cls == NumType::Money || n.cls == NumType::Real || n.cls == NumType::Float;
                tail = columnTail(typedNumber ? n.text() : QString(), selected->at(v).dateType);
                if (tail.isEmpty() && selected->at(v).kind == Rw::Text && selected->at(v).width > 0)
                    tail = columnTail(selected->at(v).width == 1 ? QStringLiteral("varchar") : QStringLiteral("nvarchar"), QString());
            }
            values << valueFor(listed.at(v), QStringLiteral("c%1").arg(v + 1), tail);
        }
        values << extraValues;
        *sql = (with.isEmpty() ? QStringLiteral("WITH ") : with.chopped(1) + QStringLiteral(", "))
            + QStringLiteral("qvn_src(%1) AS (%2) INSERT INTO %3 (%4) SELECT %5 FROM qvn_src")
                  .arg(srcCols.join(QStringLiteral(", ")), select, physical, names.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
        return true;
    }
    if (i < e && (t.at(i).isWord("EXEC") || t.at(i).isWord("EXECUTE")))
        return rw.notSupported(i, QStringLiteral("INSERT ... EXECUTE"));
    return rw.syntax(i < e ? i : e);
}

bool Engine::updateSql(const Toks &t, int b, int e, Rewrite *result, SqlError *err)
{
    QString *sql = &result->sql;
    Rw rw(this, t, err, result);
    e = takeQueryOption(rw, t, b, e, err);
    if (e < 0)
        return false;
    // WITH ...: its common table expressions serve the UPDATE, which may change rows through one.
    QVector<CteSpan> spans;
    int verb = b;
    if (t.at(b).isWord("WITH")) {
        int bad = e;
        verb = scanWithList(t, b, e, &spans, &bad);
        if (verb < 0)
            return rw.syntax(bad);
        if (verb >= e || !t.at(verb).isWord("UPDATE"))
            return rw.syntax(verb < e ? verb : e);
    }
    int i = verb + 1;
    if (i < e && t.at(i).isWord("TOP"))
        return rw.notSupported(i, QStringLiteral("UPDATE TOP"));
    auto clause = [&](int j) { return t.at(j).isWord("FROM") || t.at(j).isWord("WHERE") || t.at(j).isWord("OPTION"); };
    // UPDATE x SET ... FROM t x JOIN ...: the target is the FROM list's table called x.
    QVector<Rw::Factor> factors;
    int target = -1;
    const int setAt = rw.findTop(i, e, [&](int j) { return t.at(j).isWord("SET"); });
    const int fromAt = setAt < e ? rw.findTop(setAt + 1, e, [&](int j) { return t.at(j).isWord("FROM"); }) : e;
    const int fromEnd = fromAt < e ? rw.findTop(fromAt + 1, e, [&](int j) { return t.at(j).isWord("WHERE") || t.at(j).isWord("OPTION"); }) : e;
    if (fromAt < e && setAt == i + 1 && t.at(i).isName()) {
        if (!rw.splitFrom(fromAt + 1, fromEnd, &factors))
            return false;
        target = rw.targetFactor(factors, t.at(i).value);
    }
    const int through = target >= 0 ? cteNamed(t, factors.at(target).b, factors.at(target).e, spans)
        : setAt == i + 1                ? cteNamed(t, i, e, spans)
                                        : -1;
    Rw::ThroughTarget changed;
    if (through >= 0 && !rw.throughTarget(spans.at(through), spans, false, &changed))
        return false;
    QString with;
    if (verb > b) {
        int k = b + 1;
        with = QStringLiteral("WITH ");
        if (!rw.cteList(k, verb, with))
            return false;
        with += u' ';
    }
    ObjectRef ref;
    QString alias;
    if (through >= 0) {
        ref = changed.table;
        result->dmlTarget = ref.id;
        alias = target >= 0 ? factors.at(target).alias : t.at(i).value;
        i = setAt;
        // The expression's rows and what else the statement reads, as its columns name them.
        if (target < 0)
            rw.learnFrom(setAt - 1, setAt);
        if (fromAt < e)
            rw.learnFrom(fromAt + 1, fromEnd);
    } else if (target >= 0) {
        int k = factors.at(target).b;
        if (!rw.target(k, e, &ref, &alias))
            return false;
        alias = factors.at(target).alias;
        i = setAt;
    } else if (!rw.target(i, e, &ref, &alias)) {
        return false;
    }
    if (i >= e || !t.at(i).isWord("SET"))
        return rw.syntax(i < e ? i : e);
    const QVector<ColumnMeta> cols = tableColumns(ref.dbAlias, ref.id);
    if (through < 0) {
        // The new values and the conditions may name every table of the FROM clause, the
        // target among them or beside them.
        if (fromAt < e)
            rw.learnFrom(fromAt + 1, fromEnd);
        if (target < 0)
            rw.learnColumns(alias, ref);
    }
    const int setEnd = rw.findTop(i + 1, e, clause);
    QVector<QPair<int, int>> items;
    rw.splitArgs(i + 1, setEnd, &items);
    auto parts = std::make_shared<UpdateParts>();
    parts->with = with;
    parts->table = ref.physical;
    parts->alias = quoteId(alias);
    QStringList picked;  // through a common table expression: the new values, named
    QVector<const ColumnMeta *> assigned;
    for (const auto &it : items) {
        QStringList name;
        if (it.first < it.second && t.at(it.first).kind == Token::Variable)
            return rw.notSupported(it.first, QStringLiteral("assigning a variable in UPDATE ... SET"));
        if (it.first >= it.second || !t.at(it.first).isName())
            return rw.syntax(it.first < it.second ? it.first : it.second);
        const int eq = rw.readName(it.first, it.second, &name);
        if (eq < it.second && t.at(eq).kind == Token::Op && t.at(eq).text.size() == 2 && t.at(eq).text.endsWith(u'=')
            && !t.at(eq).isOp("<=") && !t.at(eq).isOp(">=") && !t.at(eq).isOp("!=") && !t.at(eq).isOp("<>"))
            return rw.notSupported(eq, QStringLiteral("compound assignment (SET c += x)"));
        if (eq >= it.second || !t.at(eq).isOp("="))
            return rw.syntax(eq < it.second ? eq : it.second);
        QString columnName = name.last();
        if (through >= 0) {
            // A column of the expression: the table's column it is.
            int found = -1;
            for (int k = 0; k < changed.columns.size() && found < 0; ++k)
                if (changed.columns.at(k).first.compare(columnName, Qt::CaseInsensitive) == 0)
                    found = k;
            if (found < 0) {
                if (err)
                    *err = serverError(Msg::InvalidColumn, t.at(it.first).line, columnName);
                return false;
            }
            if (changed.columns.at(found).second.isEmpty()) {
                if (err)
                    *err = serverError(Msg::ViewDerivedField, t.at(it.first).line, spans.at(through).name);
                return false;
            }
            columnName = changed.columns.at(found).second;
        }
        const ColumnMeta *col = nullptr;
        for (const ColumnMeta &c : cols)
            if (QString::compare(c.name, columnName, Qt::CaseInsensitive) == 0)
                col = &c;
        if (!col) {
            if (err)
                *err = serverError(Msg::InvalidColumn, t.at(it.first).line, name.last());
            return false;
        }
        if (col->identity) {
            if (err)
                *err = serverError(Msg::IdentityUpdate, t.at(it.first).line, col->name);
            return false;
        }
        if (assigned.contains(col)) {
            if (err)
                *err = serverError(Msg::ColumnTwice, t.at(it.first).line, name.last());
            return false;
        }
        assigned.append(col);
        QString value, tail;
        if (eq + 2 == it.second && t.at(eq + 1).isWord("DEFAULT")) {
            if (!defaultSql(this, *col, &value, err, &tail))
                return false;
        } else if (!rw.expr(eq + 1, it.second, value)) {
            return false;
        } else {
            tail = rw.castTail(eq + 1, it.second, col->type.sqlText(), QString());
        }
        if (through >= 0) {
            const QString named = QStringLiteral("qvn_v%1").arg(picked.size() + 1);
            picked << storeExpr(value, *col, tail) + QStringLiteral(" AS ") + quoteId(named);
            parts->sets.append({quoteId(col->name), QStringLiteral("\"qvn_s\".") + quoteId(named)});
        } else {
            parts->sets.append({quoteId(col->name), storeExpr(value, *col, tail)});
        }
    }
    QString moved;
    QVector<ParamSource> movedMarks;
    bool whereSeen = false;
    QString from;
    i = setEnd;
    while (i < e) {
        const int next = rw.findTop(i + 1, e, clause);
        if (t.at(i).isWord("FROM")) {
            if (through >= 0) {
                if (target < 0)
                    from = quoteId(alias) + QStringLiteral(", ");
                if (!rw.from(i + 1, next, from))
                    return false;
            } else if (target >= 0) {
                if (!rw.fromWithoutTarget(factors, target, &parts->rest, &moved, &movedMarks))
                    return false;
            } else if (!rw.from(i + 1, next, parts->rest)) {
                return false;
            }
        } else if (t.at(i).isWord("WHERE")) {
            if (!moved.isEmpty()) {
                parts->where = moved + QStringLiteral(" AND (");
                rw.sink->append(movedMarks);
            }
            if (!rw.expr(i + 1, next, parts->where))
                return false;
            if (!moved.isEmpty())
                parts->where += u')';
            whereSeen = true;
        } else if (!t.at(i).isWord("OPTION")) {
            return rw.syntax(i);
        }
        i = next;
    }
    if (!whereSeen && !moved.isEmpty()) {
        parts->where = moved;
        rw.sink->append(movedMarks);
    }
    if (through >= 0) {
        // The table's rows the expression gives, found again by their identity, take the new
        // values worked out over the expression.
        if (from.isEmpty())
            from = quoteId(alias);
        QString source = QStringLiteral("SELECT ") + rw.throughPicks(alias, true) + QStringLiteral(", ") + picked.join(QStringLiteral(", "))
            + QStringLiteral(" FROM ") + from;
        if (!parts->where.isEmpty())
            source += QStringLiteral(" WHERE ") + parts->where;
        QStringList same;
        for (int k = 0; k < rw.through.keys.size(); ++k)
            same << QStringLiteral("\"qvn_s\".") + quoteId(rw.through.names.at(k)) + QStringLiteral(" = \"qvn_t\".") + rw.through.keys.at(k);
        parts->alias = QStringLiteral("\"qvn_t\"");
        parts->rest = u'(' + source + QStringLiteral(") AS \"qvn_s\"");
        parts->where = same.join(QStringLiteral(" AND "));
    }
    QStringList sets;
    for (const auto &set : std::as_const(parts->sets))
        sets << set.first + QStringLiteral(" = ") + set.second;
    QString out = with + QStringLiteral("UPDATE %1 AS %2 SET %3").arg(ref.physical, parts->alias, sets.join(QStringLiteral(", ")));
    if (!parts->rest.isEmpty())
        out += QStringLiteral(" FROM ") + parts->rest;
    if (!parts->where.isEmpty())
        out += QStringLiteral(" WHERE ") + parts->where;
    *sql = out;
    result->update = std::move(parts);
    return true;
}

bool Engine::deleteSql(const Toks &t, int b, int e, Rewrite *result, SqlError *err)
{
    QString *sql = &result->sql;
    Rw rw(this, t, err, result);
    e = takeQueryOption(rw, t, b, e, err);
    if (e < 0)
        return false;
    if (t.at(b).isWord("TRUNCATE")) {
        int i = b + 1;
        if (i >= e || !t.at(i).isWord("TABLE"))
            return rw.syntax(i < e ? i : e);
        ++i;
        ObjectRef ref;
        QString alias;
        if (!rw.target(i, e, &ref, &alias))
            return false;
        if (i < e)
            return rw.syntax(i);
        *sql = QStringLiteral("DELETE FROM %1").arg(ref.physical);
        result->dmlTarget = ref.id;
        result->cacheable = false;
        return true;
    }
    // WITH ...: its common table expressions serve the DELETE, which may delete rows through one.
    QVector<CteSpan> spans;
    int verb = b;
    if (t.at(b).isWord("WITH")) {
        int bad = e;
        verb = scanWithList(t, b, e, &spans, &bad);
        if (verb < 0)
            return rw.syntax(bad);
        if (verb >= e || !t.at(verb).isWord("DELETE"))
            return rw.syntax(verb < e ? verb : e);
    }
    int i = verb + 1;
    if (i < e && t.at(i).isWord("TOP"))
        return rw.notSupported(i, QStringLiteral("DELETE TOP"));
    if (i < e && t.at(i).isWord("FROM"))
        ++i;
    // DELETE x FROM t x JOIN ...: the rows of t that the join keeps.
    const bool joined = i + 1 < e && t.at(i).isName() && t.at(i + 1).isWord("FROM");
    const int fromAt = joined ? i + 1 : e;
    const int whereAt = joined ? rw.findTop(fromAt + 1, e, [&](int j) { return t.at(j).isWord("WHERE") || t.at(j).isWord("OPTION"); }) : e;
    QVector<Rw::Factor> factors;
    int target = -1;
    if (joined) {
        if (!rw.splitFrom(fromAt + 1, whereAt, &factors))
            return false;
        target = rw.targetFactor(factors, t.at(i).value);
        if (target < 0) {
            if (err)
                *err = serverError(Msg::InvalidObject, t.at(i).line, t.at(i).value);
            return false;
        }
    }
    const int through = joined ? cteNamed(t, factors.at(target).b, factors.at(target).e, spans) : cteNamed(t, i, e, spans);
    Rw::ThroughTarget changed;
    if (through >= 0 && !rw.throughTarget(spans.at(through), spans, true, &changed))
        return false;
    QString with;
    if (verb > b) {
        int k = b + 1;
        with = QStringLiteral("WITH ");
        if (!rw.cteList(k, verb, with))
            return false;
        with += u' ';
    }
    if (through >= 0) {
        // The table's rows that the expression gives and the statement picks, found by their identity.
        result->dmlTarget = changed.table.id;
        QString alias, from, where;
        int whereEnd = e;
        if (joined) {
            alias = factors.at(target).alias;
            rw.learnFrom(fromAt + 1, whereAt);
            if (!rw.from(fromAt + 1, whereAt, from))
                return false;
            if (whereAt < e && t.at(whereAt).isWord("WHERE")) {
                whereEnd = rw.findTop(whereAt + 1, e, [&](int j) { return t.at(j).isWord("OPTION"); });
                if (!rw.expr(whereAt + 1, whereEnd, where))
                    return false;
            }
        } else {
            alias = t.at(i).value;
            if (i + 1 < e && t.at(i + 1).isName() && !t.at(i + 1).isWord("WHERE"))
                return rw.notSupported(i + 1, QStringLiteral("DELETE with an alias"));
            rw.learnFrom(i, i + 1);
            from = quoteId(alias);
            if (i + 1 < e) {
                if (!t.at(i + 1).isWord("WHERE"))
                    return rw.syntax(i + 1);
                if (!rw.expr(i + 2, e, where))
                    return false;
            }
        }
        const QStringList &keys = rw.through.keys;
        const QString identity = keys.size() == 1 ? keys.first() : u'(' + keys.join(QStringLiteral(", ")) + u')';
        *sql = with + QStringLiteral("DELETE FROM %1 WHERE %2 IN (SELECT %3 FROM %4%5)")
                          .arg(changed.table.physical, identity, rw.throughPicks(alias), from,
                               where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where);
        return true;
    }
    if (joined) {
        ObjectRef ref;
        QString alias;
        int k = factors.at(target).b;
        if (!rw.target(k, e, &ref, &alias))
            return false;
        alias = factors.at(target).alias;
        // The join conditions and the WHERE may name every table of the FROM clause.
        rw.learnFrom(fromAt + 1, whereAt);
        QString rest, moved;
        QVector<ParamSource> movedMarks;
        if (!rw.fromWithoutTarget(factors, target, &rest, &moved, &movedMarks))
            return false;
        QString where;
        if (whereAt < e && t.at(whereAt).isWord("WHERE")) {
            const int end = rw.findTop(whereAt + 1, e, [&](int j) { return t.at(j).isWord("OPTION"); });
            if (!moved.isEmpty())
                rw.sink->append(movedMarks);
            if (!rw.expr(whereAt + 1, end, where))
                return false;
        } else if (!moved.isEmpty()) {
            rw.sink->append(movedMarks);
        }
        QStringList conditions;
        if (!moved.isEmpty())
            conditions << moved;
        if (!where.isEmpty())
            conditions << u'(' + where + u')';
        const QString condition = conditions.isEmpty() ? QStringLiteral("1 = 1") : conditions.join(QStringLiteral(" AND "));
        if (rest.isEmpty())
            *sql = with + QStringLiteral("DELETE FROM %1 AS %2 WHERE %3").arg(ref.physical, quoteId(alias), condition);
        else
            *sql = with + QStringLiteral("DELETE FROM %1 AS %2 WHERE EXISTS (SELECT 1 FROM %3 WHERE %4)").arg(ref.physical, quoteId(alias), rest, condition);
        return true;
    }
    ObjectRef ref;
    QString alias;
    if (!rw.target(i, e, &ref, &alias))
        return false;
    if (i < e && t.at(i).isName() && !t.at(i).isWord("WHERE"))
        return rw.notSupported(i, QStringLiteral("DELETE with an alias"));
    rw.learnColumns(alias, ref);
    QString out = with + QStringLiteral("DELETE FROM %1 AS %2").arg(ref.physical, quoteId(alias));
    if (i < e) {
        if (!t.at(i).isWord("WHERE"))
            return rw.syntax(i);
        out += QStringLiteral(" WHERE ");
        if (!rw.expr(i + 1, e, out))
            return false;
    }
    *sql = out;
    return true;
}

} // namespace localserver
