// The types of a statement's expressions, from the batch's tree (ExprTypes) and the names in
// reach, and the conversions they call for.

#include "platform/localserver/RewriterPhases.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace localserver {
namespace rewriting {

QString Rw::dateTimeSource(int b, int e)
{
    const SqlError saved = err ? *err : SqlError();
    const NumType type = valueTypeOf(b, e);
    if (err)
        *err = saved;
    return type.cls == NumType::Date && typeOfText(type.date).isDateTime() ? type.date : QString();
}

int Rw::charWidthOf(int b, int e)
{
    const SqlError saved = err ? *err : SqlError();
    const NumType type = valueTypeOf(b, e);
    if (err)
        *err = saved;
    return type.charWidth();
}

QString Rw::castTail(int b, int e, const QString &type, const QString &style)
{
    const TypeInfo target = typeOfText(type);
    // A date or time value converted to text, to another date type or to a number is read as
    // its own type (a datetime counts days from 1900-01-01; a date refuses to be a number).
    QString source = target.isCharacter() || target.isDateTime() || target.isInteger() || target.isExactNumeric()
            || target.isApproxNumeric()
        ? dateTimeSource(b, e)
        : QString();
    if (source.isEmpty() && target.isCharacter()) {
        // A float, real or money value is written as its type writes it (six digits of a
        // float, a money value's two places), which its value alone does not tell.
        const NumType number = typeOfRange(b, e);
        if (number.cls == NumType::Real)
            source = QStringLiteral("real");
        else if (number.cls == NumType::Float)
            source = QStringLiteral("float");
        else if (number.cls == NumType::Money || number.cls == NumType::Dec)
            source = number.text();  // a decimal writes its scale's digits: 2.50
    }
    if (source.isEmpty() && target.isInteger()) {
        // A float or real out of the type's range is named as one (error 232).
        const NumType number = typeOfRange(b, e);
        if (number.cls == NumType::Real || number.cls == NumType::Float)
            source = number.cls == NumType::Real ? QStringLiteral("real") : QStringLiteral("float");
    }
    if (source.isEmpty() && (target.isInteger() || target.isExactNumeric() || target.isApproxNumeric())) {
        // A text that does not convert is named as its own type, varchar or nvarchar.
        const int width = charWidthOf(b, e);
        source = width == 1 ? QStringLiteral("varchar") : width == 2 ? QStringLiteral("nvarchar") : QString();
    }
    if (target.isBinary()) {
        const int width = charWidthOf(b, e);
        source = width == 1 ? QStringLiteral("varchar") : width == 2 ? QStringLiteral("nvarchar") : QString();
        if (source.isEmpty()) {
            // A whole number's bytes are those of its type (tinyint one ... bigint eight).
            const NumType number = typeOfRange(b, e);
            if (number.cls == NumType::Int)
                source = number.p >= 19 ? QStringLiteral("bigint") : number.p == 1 ? QStringLiteral("bit")
                       : number.p == 3 ? QStringLiteral("tinyint") : number.p == 5 ? QStringLiteral("smallint") : QStringLiteral("int");
        }
    }
    if (source.isEmpty())
        return style.isEmpty() ? QString() : QStringLiteral(", ") + style;
    return QStringLiteral(", %1, %2").arg(style.isEmpty() ? QStringLiteral("0") : style, quoteText(source));
}

int Rw::writtenDate(int b, int e, const QString &type)
{
    return typeOfText(type).isDateTime() && operandType(b, e).kind == Text ? 4 : 0;
}

QString Rw::itemType(int b, int e)
{
    const SqlError saved = err ? *err : SqlError();
    QString type;
    if (e - b >= 3 && t.at(b).kind == Token::Word && t.at(b + 1).kind == Token::LParen && match(b + 1, e) == e - 1)
        castType(b, e - 1, &type);
    if (type.isEmpty()) {
        const NumType n = typeOfRange(b, e);
        if (n.exact() || n.cls == NumType::Real || n.cls == NumType::Float)
            type = n.text();
        else if (n.cls == NumType::Int)
            type = n.p >= 19 ? QStringLiteral("bigint") : QStringLiteral("int");
    }
    if (err)
        *err = saved;
    return type;
}

TypeInfo Rw::typeOfText(const QString &text)
{
    const int open = int(text.indexOf(u'('));
    if (open < 0)
        return makeType(text);
    const QStringList args = text.mid(open + 1, text.size() - open - 2).split(u',');
    return makeType(text.left(open), args.value(0).toInt(), args.size() > 1 ? args.at(1).toInt() : -1);
}

bool Rw::arithOp(const Token &k)
{
    return k.isOp("+") || k.isOp("-") || k.isOp("*") || k.isOp("/") || k.isOp("%");
}

bool Rw::arithStart(int i, int b, int e)
{
    if (i <= b)
        return true;
    // The operand that starts here begins an expression unless it is the operand of an
    // arithmetic, bitwise or sign operator written before it.
    ExprTyper *ty = typed();
    const int node = ty ? ty->operandAt(i, e) : -1;
    if (node < 0)
        return false;
    const int holder = ty->parent(node);
    if (holder < 0)
        return true;
    const ExprKind kind = ty->tree().nodes.at(holder).kind;
    return kind != ExprKind::Arithmetic && kind != ExprKind::Unary;
}

bool Rw::castType(int nameAt, int close, QString *type)
{
    if (t.at(nameAt).isWord("CAST")) {
        const int as = findTop(nameAt + 2, close, [&](int j) { return t.at(j).isWord("AS"); });
        return as < close && typeSpec(as + 1, close, type);
    }
    if (t.at(nameAt).isWord("CONVERT")) {
        const int comma = findTop(nameAt + 2, close, [&](int j) { return t.at(j).kind == Token::Comma; });
        return comma < close && typeSpec(nameAt + 2, comma, type);
    }
    return false;
}

NumType Rw::leafType(int b, int e)
{
    if (b >= e)
        return NumType();
    const Token &k = t.at(b);
    if (e - b == 1 && k.kind == Token::Variable)
        return k.text.startsWith(QLatin1String("@@")) ? NumType::valueType(typeOfText(systemVariableType(k.text)))
                                                      : NumType::valueType(eng->variableType(k.text));
    if (e - b == 1 && k.kind == Token::Param)
        return NumType::valueType(eng->paramType(paramNumber(b)));
    if (e - b == 1 && k.isWord("CURRENT_TIMESTAMP"))
        return NumType::dateTime(QStringLiteral("datetime"));
    if (k.kind == Token::LParen) {
        if (b + 1 < e && (t.at(b + 1).isWord("SELECT") || t.at(b + 1).isWord("WITH")) && match(b, e) == e - 1) {
            const auto columns = queryColumns(b + 1, e - 1);
            if (columns && columns->size() == 1)
                return columnType(columns->first());
        }
        return NumType();
    }
    // A call, with the OVER clause of a window function after it.
    int close = k.kind == Token::Word && e - b >= 3 && t.at(b + 1).kind == Token::LParen ? match(b + 1, e) : -1;
    if (close > 0 && close + 2 < e && t.at(close + 1).isWord("OVER") && t.at(close + 2).kind == Token::LParen
        && match(close + 2, e) == e - 1)
        e = close + 1;
    if (close == e - 1) {
        const SqlError saved = err ? *err : SqlError();
        const NumType type = functionType(b, e - 1);
        if (err)
            *err = saved;
        return type;
    }
    if (k.isName() || k.kind == Token::Dot) {
        QStringList parts;
        if (readName(b, e, &parts) == e && !parts.isEmpty() && parts.last() != QLatin1String("*") && !parts.last().isEmpty()
            && !(k.kind == Token::Word && oneOf(k, kExprKeywords)))
            return columnType(parts);
    }
    return NumType();
}

QString Rw::systemVariableType(const QString &name)
{
    // As SQL Server documents each one this server answers.
    static const QHash<QString, QString> types = {
        {QStringLiteral("@@rowcount"), QStringLiteral("int")},
        {QStringLiteral("@@error"), QStringLiteral("int")},
        {QStringLiteral("@@trancount"), QStringLiteral("int")},
        {QStringLiteral("@@nestlevel"), QStringLiteral("int")},
        {QStringLiteral("@@lock_timeout"), QStringLiteral("int")},
        {QStringLiteral("@@spid"), QStringLiteral("smallint")},
        {QStringLiteral("@@datefirst"), QStringLiteral("tinyint")},
        {QStringLiteral("@@identity"), QStringLiteral("numeric(38,0)")},
        {QStringLiteral("@@version"), QStringLiteral("nvarchar")},
        {QStringLiteral("@@servername"), QStringLiteral("nvarchar")},
        {QStringLiteral("@@language"), QStringLiteral("nvarchar")},
    };
    return types.value(name.toLower());
}

NumType Rw::columnType(const QStringList &parts) const
{
    const QString alias = parts.size() >= 2 ? parts.at(parts.size() - 2).toLower() : QString();
    const QString name = parts.last().toLower();
    switch (columnKind(parts)) {
    case Text: {
        const int width = charWidths.value(alias).value(name, 0);
        return width ? NumType::text(width == 2) : NumType::textOfUnknownWidth(false);
    }
    case Number:
        // Catalog columns tell their kind only: they are left as they compare today.
        return numTypes.value(alias).value(name);
    case Date: {
        const QString type = dateTypes.value(alias).value(name);
        return type.isEmpty() ? NumType() : NumType::dateTime(type);
    }
    case Binary:
        return NumType::of(NumType::Binary);
    case Guid:
        return NumType::of(NumType::Guid);
    case Xml:
        return NumType::of(NumType::Xml);
    case Variant:
        return NumType::of(NumType::Variant);
    default:
        return NumType();
    }
}

NumType Rw::columnType(const SourceColumn &c)
{
    switch (c.kind) {
    case Text:
        return c.width ? NumType::text(c.width == 2) : NumType::textOfUnknownWidth(false);
    case Number:
        return c.number;
    case Date:
        return c.dateType.isEmpty() ? NumType() : NumType::dateTime(c.dateType);
    case Binary:
        return NumType::of(NumType::Binary);
    case Guid:
        return NumType::of(NumType::Guid);
    case Xml:
        return NumType::of(NumType::Xml);
    case Variant:
        return NumType::of(NumType::Variant);
    default:
        return NumType();
    }
}

NumType Rw::functionType(int nameAt, int close)
{
    const Token &fn = t.at(nameAt);
    const QString name = fn.value.toLower();
    QVector<QPair<int, int>> args;
    splitArgs(nameAt + 2, close, &args);
    QString type;
    if (castType(nameAt, close, &type))
        return NumType::valueType(typeOfText(type));
    if (oneOf(fn, {"GETDATE", "GETUTCDATE"}))
        return NumType::dateTime(QStringLiteral("datetime"));
    if (fn.isWord("SYSDATETIME"))
        return NumType::dateTime(QStringLiteral("datetime2(7)"));
    if (fn.isWord("NEWID"))
        return NumType::of(NumType::Guid);
    if (fn.isWord("DATEADD") && args.size() == 3) {
        // The type of its date, a string there being read as a datetime.
        const NumType date = valueTypeOf(args.at(2).first, args.at(2).second);
        return date.cls == NumType::Date ? date : NumType::dateTime(QStringLiteral("datetime"));
    }
    // ISNULL and NULLIF take their first argument's type; COALESCE the one of highest
    // precedence among its arguments (a NULL takes the others').
    if (oneOf(fn, {"ISNULL", "NULLIF"}) && !args.isEmpty())
        return valueTypeOf(args.at(0).first, args.at(0).second);
    if (fn.isWord("COALESCE") && !args.isEmpty()) {
        NumType shared;
        bool any = false;
        for (const QPair<int, int> &a : std::as_const(args)) {
            if (a.second - a.first == 1 && t.at(a.first).isWord("NULL"))
                continue;
            const NumType x = valueTypeOf(a.first, a.second);
            shared = any ? sharedType(shared, x) : x;
            if (shared.cls == NumType::None)
                return NumType();
            any = true;
        }
        return shared;
    }
    if (fn.isWord("SUBSTRING") && !args.isEmpty() && valueTypeOf(args.at(0).first, args.at(0).second).cls == NumType::Binary)
        return NumType::of(NumType::Binary);
    if (oneOf(fn, {"LTRIM", "RTRIM", "TRIM", "UPPER", "LOWER", "LEFT", "RIGHT", "SUBSTRING", "REPLACE", "REPLICATE", "REVERSE", "STUFF"})
        && !args.isEmpty()) {
        // In the type of the text they are given: varchar for varchar, nvarchar for nvarchar.
        int ab = args.at(0).first;
        if (fn.isWord("TRIM")) {
            // TRIM([LEADING | TRAILING | BOTH] [characters FROM] text)
            const int from = findTop(ab, args.at(0).second, [&](int j) { return t.at(j).isWord("FROM"); });
            ab = from < args.at(0).second ? from + 1 : ab;
        }
        NumType first = valueTypeOf(ab, args.at(0).second);
        // REPLACE is nvarchar where any of its arguments is.
        for (int k = 1; fn.isWord("REPLACE") && k < args.size() && first.cls == NumType::Text; ++k)
            first = sharedType(first, valueTypeOf(args.at(k).first, args.at(k).second));
        if (first.cls == NumType::Text && first.charWidth() > 0)
            return first;
        return NumType::textOfUnknownWidth(true);
    }
    if (oneOf(fn, {"SPACE", "CHAR"}))
        return NumType::text(false);
    if (oneOf(fn, {"NCHAR", "QUOTENAME", "DB_NAME", "OBJECT_NAME", "SCHEMA_NAME", "USER_NAME", "SUSER_SNAME", "OBJECT_SCHEMA_NAME",
                   "HOST_NAME"}))
        return NumType::text(true);
    if (textFunction(fn))
        return NumType::textOfUnknownWidth(true);
    if (name == QLatin1String("count"))
        return NumType::of(NumType::Int, 10);
    if (name == QLatin1String("count_big"))
        return NumType::of(NumType::Int, 19);
    if (oneOf(fn, {"LEN", "DATALENGTH", "CHARINDEX", "DATEDIFF", "DATEPART", "YEAR", "MONTH", "DAY"}))
        return NumType::of(NumType::Int, 10);
    // The others this server answers, by their documented return types.
    if (oneOf(fn, {"ISNUMERIC", "OBJECT_ID", "DB_ID", "OBJECTPROPERTY", "INDEXPROPERTY", "UNICODE"}))
        return NumType::of(NumType::Int, 10);
    if (oneOf(fn, {"ROW_NUMBER", "RANK", "DENSE_RANK", "NTILE"}))
        return NumType::of(NumType::Int, 19);
    if (oneOf(fn, {"SCOPE_IDENTITY", "IDENT_CURRENT", "IDENT_SEED", "IDENT_INCR"}))
        return NumType::of(NumType::Dec, 38, 0);
    if (oneOf(fn, {"SQRT", "LOG", "LOG10", "EXP", "PI", "SIN", "COS", "TAN", "ASIN", "ACOS", "ATAN"}))
        return NumType::of(NumType::Float, 53);
    if (oneOf(fn, {"ERROR_NUMBER", "ERROR_SEVERITY", "ERROR_STATE", "ERROR_LINE"}))
        return NumType::of(NumType::Int, 10);
    if (fn.isWord("XACT_STATE"))
        return NumType::of(NumType::Int, 5);
    if (oneOf(fn, {"DATENAME", "ERROR_MESSAGE", "ERROR_PROCEDURE"}))
        return NumType::text(true);
    if (fn.isWord("STR"))
        return NumType::text(false);
    if (oneOf(fn, {"POWER", "DEGREES", "RADIANS", "SIGN"}) && !args.isEmpty()) {
        // In the first argument's type: whole numbers as int or bigint, a decimal(p, s) as
        // decimal(38, s), money as money, the others as float; SIGN of a decimal keeps its
        // scale, with a digit before the point for the 1 (SIGN page: numeric/decimal).
        const NumType first = typeOfRange(args.at(0).first, args.at(0).second);
        if (first.cls == NumType::Int && (first.p > 1 || fn.isWord("SIGN")))
            return NumType::of(NumType::Int, first.p >= 19 ? 19 : 10);
        if (first.cls == NumType::Dec)
            return fn.isWord("SIGN") ? NumType::of(NumType::Dec, qMin(38, qMax(first.p, first.s + 1)), first.s)
                                     : NumType::of(NumType::Dec, 38, first.s);
        if (first.cls == NumType::Money)
            return NumType::of(NumType::Money, 19, 4);
        if (first.cls == NumType::Float || first.cls == NumType::Real)
            return NumType::of(NumType::Float, 53);
        return NumType();
    }
    if (args.isEmpty())
        return NumType();
    int ab = args.at(0).first;
    if (ab < args.at(0).second && (t.at(ab).isWord("DISTINCT") || t.at(ab).isWord("ALL")))
        ++ab;
    if ((name == QLatin1String("min") || name == QLatin1String("max")) && args.size() == 1)
        return valueTypeOf(ab, args.at(0).second);
    const NumType a = typeOfRange(ab, args.at(0).second).numberOnly();
    // SUM and AVG of real or float return float.
    if ((name == QLatin1String("sum") || name == QLatin1String("avg")) && a.cls == NumType::Real)
        return NumType::of(NumType::Float, 53);
    if (name == QLatin1String("sum")) {
        if (a.cls == NumType::Int)
            return NumType::of(NumType::Int, a.p >= 19 ? 19 : 10);
        return a.cls == NumType::Dec ? NumType::of(NumType::Dec, 38, a.s) : a;
    }
    if (name == QLatin1String("avg")) {
        if (a.cls == NumType::Int)
            return NumType::of(NumType::Int, a.p >= 19 ? 19 : 10);
        return a.cls == NumType::Dec ? NumType::of(NumType::Dec, 38, qMax(a.s, 6)) : a;
    }
    if (oneOf(fn, {"ABS", "ROUND"}))
        return a;
    if (name == QLatin1String("floor") || name == QLatin1String("ceiling"))
        return a.cls == NumType::Dec ? NumType::of(NumType::Dec, a.p, 0) : a;
    return NumType();
}

NumType Rw::typeOfRange(int b, int e)
{
    ExprTyper *ty = typed();
    const int node = ty ? ty->nodeSpanning(b, e) : -1;
    return node >= 0 ? ty->typeOf(node).numberOnly() : NumType();
}

bool Rw::hasFloatDivision(const QVector<ArithNode> &nodes, int at)
{
    const ArithNode &n = nodes.at(at);
    if (n.op == 0)
        return false;
    if ((n.op == '/' || n.op == '%') && (n.type.cls == NumType::Float || n.type.cls == NumType::None))
        return true;
    return hasFloatDivision(nodes, n.left) || (n.right >= 0 && hasFloatDivision(nodes, n.right));
}

bool Rw::hasReal(const QVector<ArithNode> &nodes, int at)
{
    const ArithNode &n = nodes.at(at);
    if (n.op == 0)
        return false;
    if (n.type.cls == NumType::Real)
        return true;
    return hasReal(nodes, n.left) || (n.right >= 0 && hasReal(nodes, n.right));
}

bool Rw::comparisonOp(const Token &k)
{
    return k.kind == Token::Op
        && (k.isOp("=") || k.isOp("<>") || k.isOp("!=") || k.isOp("<") || k.isOp(">") || k.isOp("<=") || k.isOp(">=")
            || k.isOp("!<") || k.isOp("!>"));
}

bool Rw::compared(int i, int j, int b, int e)
{
    ExprTyper *ty = typed();
    const int at = ty ? ty->nodeSpanning(i, j) : -1;
    if (at < 0)
        return false;
    // The node that holds it, brackets passed through, within what is being written.
    const int node = ty->outermost(at);
    const int holder = ty->parent(node);
    if (holder < 0)
        return false;
    const ExprNode &h = ty->tree().nodes.at(holder);
    if (h.b < b || h.e > e)
        return false;
    switch (h.kind) {
    case ExprKind::Compare:
    case ExprKind::Between:
        return true;
    case ExprKind::In:
        return ty->child(holder, 0) == node;
    default:
        return false;
    }
}

int Rw::caseEnd(int caseAt, int e) const
{
    int depth = 0;
    for (int j = caseAt; j < e; ++j) {
        const Token &k = t.at(j);
        if (k.kind == Token::LParen) {
            const int close = match(j, e);
            if (close < 0)
                return -1;
            j = close;
        } else if (k.isWord("CASE")) {
            ++depth;
        } else if (k.isWord("END") && --depth == 0) {
            return j;
        }
    }
    return -1;
}

bool Rw::caseParts(int caseAt, int endAt, CaseParts *parts) const
{
    QVector<int> marks;  // WHEN, THEN and ELSE of this CASE
    for (int j = caseAt + 1; j < endAt; ++j) {
        const Token &k = t.at(j);
        if (k.kind == Token::LParen) {
            j = match(j, endAt);
            if (j < 0)
                return false;
        } else if (k.isWord("CASE")) {
            j = caseEnd(j, endAt);
            if (j < 0)
                return false;
        } else if (k.isWord("WHEN") || k.isWord("THEN") || k.isWord("ELSE")) {
            marks << j;
        }
    }
    if (marks.isEmpty())
        return false;
    parts->operand = {caseAt + 1, marks.first()};
    for (int m = 0; m < marks.size(); ++m) {
        const QPair<int, int> range{marks.at(m) + 1, m + 1 < marks.size() ? marks.at(m + 1) : endAt};
        if (t.at(marks.at(m)).isWord("WHEN"))
            parts->whens << range;
        else
            parts->results << range;
    }
    return true;
}

NumType Rw::caseResultsType(const QVector<QPair<int, int>> &ranges)
{
    NumType shared;
    bool any = false;
    for (const QPair<int, int> &r : ranges) {
        if (r.second - r.first == 1 && t.at(r.first).isWord("NULL"))
            continue;
        const NumType x = valueTypeOf(r.first, r.second);
        shared = any ? localserver::sharedType(shared, x) : x;
        if (shared.cls == NumType::None)
            return NumType();
        any = true;
    }
    return shared;
}

int Rw::precedence(const Operand &o)
{
    switch (o.kind) {
    case Text:
        return 1;
    case Guid:
        return 2;
    case Number:
        return 3;
    case Date: {
        static const char *const order[] = {"time", "date", "smalldatetime", "datetime", "datetime2", "datetimeoffset"};
        const QString name = o.type.section(u'(', 0, 0);
        for (int k = 0; k < 6; ++k)
            if (name == QLatin1String(order[k]))
                return 4 + k;
        return 4;
    }
    default:
        return 0;
    }
}

Rw::Operand Rw::operandType(int b, int e)
{
    const SqlError saved = err ? *err : SqlError();
    const Operand o = operandOf(valueTypeOf(b, e));
    if (err)
        *err = saved;
    return o;
}

NumType Rw::valueTypeOf(int b, int e)
{
    ExprTyper *ty = typed();
    const int node = ty ? ty->nodeSpanning(b, e) : -1;
    return node >= 0 ? ty->typeOf(node) : NumType();
}

Rw::Operand Rw::operandOf(const NumType &n)
{
    Operand o;
    switch (n.cls) {
    case NumType::None:
        break;
    case NumType::Text:
        o.kind = Text;
        break;
    case NumType::Date:
        o.kind = n.date.isEmpty() ? Unknown : Date;
        o.type = n.date;
        break;
    case NumType::Binary:
        o.kind = Binary;
        break;
    case NumType::Guid:
        o.kind = Guid;
        o.type = QStringLiteral("uniqueidentifier");
        break;
    case NumType::Xml:
        o.kind = Xml;
        o.type = QStringLiteral("xml");
        break;
    case NumType::Variant:
        o.kind = Variant;
        o.type = QStringLiteral("sql_variant");
        break;
    default:
        o.kind = Number;
        o.type = n.declaredText();
        break;
    }
    return o;
}

void Rw::convertPair(QPair<int, int> a, QPair<int, int> b)
{
    if (a.first >= a.second || b.first >= b.second)
        return;
    const Operand x = operandType(a.first, a.second);
    const Operand y = operandType(b.first, b.second);
    // An xml value compares with nothing (305).
    if ((x.kind == Xml || y.kind == Xml) && xmlComparedAt < 0)
        xmlComparedAt = a.first;
    // SQL Server compares sql_variant values by the family of their base type first; this
    // server does not keep the base type, so it cannot.
    if (x.kind == Variant || y.kind == Variant) {
        if (variantComparedAt < 0)
            variantComparedAt = a.first;
        return;
    }
    // A parameter has the type it is bound with (see Engine::paramTypeOf) and meets the
    // other operand by precedence like any value of that type. A number bound for a date
    // is converted to the date's type: a datetime or smalldatetime takes it as days since
    // 1900-01-01, the other date and time types refuse it (206), as SQL Server does.
    const auto parameter = [&](QPair<int, int> r) { return r.second - r.first == 1 && t.at(r.first).kind == Token::Param; };
    const int na = operandNode(a), nb = operandNode(b);
    if (x.kind == Date && y.kind == Number && parameter(b))
        convert(nb, {x.type, true});
    if (y.kind == Date && x.kind == Number && parameter(a))
        convert(na, {y.type, true});
    // So is a number a date parameter meets.
    if (x.kind == Number && y.kind == Date && parameter(b))
        convert(na, {y.type, true});
    if (y.kind == Number && x.kind == Date && parameter(a))
        convert(nb, {x.type, true});
    if (x.kind == Unknown && y.kind == Text)
        noteUntypedCall(a.first, a.second);
    if (y.kind == Unknown && x.kind == Text)
        noteUntypedCall(b.first, b.second);
    if (x.kind == Unknown || x.kind == Binary)
        return;
    if (x.kind == Number && y.kind == Number) {
        // real ranks above the exact and whole numbers: `r = 0.95` reads 0.95 as a real,
        // the single-precision value the column holds. Against a float both are floats.
        const bool realA = x.type == QLatin1String("real");
        const bool realB = y.type == QLatin1String("real");
        const QString otherType = realA ? y.type : x.type;
        if (realA != realB && otherType != QLatin1String("float"))
            convert(realA ? nb : na, {QStringLiteral("real")});
        return;
    }
    if (y.kind == Unknown || y.kind == Binary || (x.kind == y.kind && x.kind != Date))
        return;
    if (x.kind == Date && y.kind == Date && x.type.section(u'(', 0, 0) == y.type.section(u'(', 0, 0))
        return;
    // A number meets a date the way it does today; a uniqueidentifier converts from a
    // character value only.
    if ((x.kind == Number && y.kind == Date) || (x.kind == Date && y.kind == Number))
        return;
    if ((x.kind == Guid || y.kind == Guid) && x.kind != Text && y.kind != Text) {
        if (clashAt < 0 && x.kind != y.kind && (x.kind == Number || x.kind == Date || y.kind == Number || y.kind == Date)) {
            clashAt = a.first;
            clashLeft = x.type.section(u'(', 0, 0);
            clashRight = y.type.section(u'(', 0, 0);
        }
        return;
    }
    const bool convertA = precedence(x) < precedence(y);
    convert(convertA ? na : nb, {convertA ? y.type : x.type, false, true});
}

int Rw::operandNode(QPair<int, int> range)
{
    ExprTyper *ty = typed();
    if (!ty || range.first >= range.second)
        return -1;
    const int node = ty->spanning(range.first, range.second);
    return node >= 0 ? node : ty->nodeSpanning(range.first, range.second);
}

void Rw::convert(int node, const Conversion &c)
{
    if (node >= 0 && !conversions.contains(node))
        conversions.insert(node, c);
}

void Rw::noteUntypedCall(int b, int e)
{
    ExprTyper *ty = typed();
    const int node = ty ? ty->nodeSpanning(b, e) : -1;
    if (untypedCallAt >= 0 || node < 0 || ty->tree().nodes.at(node).kind != ExprKind::Call)
        return;
    // Calls whose type is their arguments' (or a type the typing does not class, such as
    // uniqueidentifier) are left as they are: only a function's own return type is asked for.
    const ExprNode &call = ty->tree().nodes.at(node);
    const Token &name = t.at(call.op >= 0 ? call.op : call.b);
    if (name.kind != Token::Word
        || oneOf(name, {"CAST", "CONVERT", "TRY_CAST", "TRY_CONVERT", "ISNULL", "COALESCE", "NULLIF", "IIF", "CHOOSE", "MIN", "MAX",
                        "SUM", "AVG", "ABS", "ROUND", "FLOOR", "CEILING", "SIGN", "POWER", "DEGREES", "RADIANS", "DATEADD",
                        "SUBSTRING", "LAG", "LEAD", "FIRST_VALUE", "LAST_VALUE"}))
        return;
    untypedCallAt = call.op >= 0 ? call.op : call.b;
}

bool Rw::operandBreak(const Token &k)
{
    return k.kind == Token::Comma || comparisonOp(k)
        || (k.kind == Token::Word
            && oneOf(k, {"AND", "OR", "NOT", "BETWEEN", "IN", "IS", "LIKE", "ESCAPE", "WHEN", "THEN", "ELSE", "END", "EXISTS"}));
}

bool Rw::joinsTexts(const NumType &l, const NumType &r)
{
    // + joins two texts, and adds where a number stands on either side.
    return (l.cls == NumType::Text && !r.number()) || (r.cls == NumType::Text && !l.number());
}

void Rw::planArithmetic(int b, int e)
{
    if (ExprTyper *ty = typed()) {
        // The tree knows each operator's operands, however long, and their types: a
        // character operand meeting a number is read as the number's type.
        ty->clear();
        const ParsedBatch &tree = ty->tree();
        const auto &nodes = tree.nodes;
        auto it = std::lower_bound(tree.arithmetic.begin(), tree.arithmetic.end(), b,
                                   [&nodes](int n, int from) { return nodes.at(n).b < from; });
        for (; it != tree.arithmetic.end() && nodes.at(*it).b < e; ++it) {
            const ExprNode &n = nodes.at(*it);
            if (n.e > e || !ty->isArithmetic(*it))
                continue;
            const int xn = ty->child(*it, 0), yn = ty->child(*it, 1);
            const ExprNode &x = nodes.at(xn);
            const ExprNode &y = nodes.at(yn);
            const NumType tx = ty->typeOf(xn), typ = ty->typeOf(yn);
            const bool textX = tx.cls == NumType::Text;
            const bool textY = typ.cls == NumType::Text;
            const bool numberX = tx.number();
            const bool numberY = typ.number();
            // Whole numbers by their own type: a tinyint variable stays tinyint.
            const QString typeX = numberX ? tx.declaredText() : QString();
            const QString typeY = numberY ? typ.declaredText() : QString();
            if (textX && numberY && !typeY.isEmpty())
                convert(xn, {typeY});
            else if (textY && numberX && !typeX.isEmpty())
                convert(yn, {typeX});
            if (tx.cls == NumType::None && textY)
                noteUntypedCall(x.b, x.e);
            if (typ.cls == NumType::None && textX)
                noteUntypedCall(y.b, y.e);
            // A sql_variant takes part in arithmetic only once cast to its base type (8117).
            if ((tx.cls == NumType::Variant || typ.cls == NumType::Variant) && variantArithmeticAt < 0)
                variantArithmeticAt = n.op;
            if (t.at(n.op).isOp("+"))
                plusJoins.insert(*it, joinsTexts(tx, typ));
        }
    }
}

void Rw::planConversions(int b, int e)
{
    bool any = false;
    for (int j = b; j < e && !any; ++j) {
        const Token &k = t.at(j);
        any = comparisonOp(k) || (k.kind == Token::Word && oneOf(k, {"BETWEEN", "IN", "CASE", "LIKE"}));
    }
    if (!any)
        return;
    struct Piece {
        int b, e;
        bool isBreak;
    };
    QVector<Piece> pieces;
    int start = b;
    for (int j = b; j < e; ++j) {
        const Token &k = t.at(j);
        if (k.kind == Token::LParen) {
            const int close = match(j, e);
            if (close < 0)
                return;
            j = close;
            continue;
        }
        if (k.isWord("CASE")) {
            const int end = caseEnd(j, e);
            if (end < 0)
                return;
            planCase(j, end);
            j = end;
            continue;
        }
        if (operandBreak(k)) {
            if (start < j)
                pieces.append({start, j, false});
            pieces.append({j, j + 1, true});
            start = j + 1;
        }
    }
    if (start < e)
        pieces.append({start, e, false});
    const auto operand = [&](int q) {
        return q >= 0 && q < pieces.size() && !pieces.at(q).isBreak ? qMakePair(pieces.at(q).b, pieces.at(q).e) : qMakePair(0, 0);
    };
    const auto isWord = [&](int q, const char *word) { return q >= 0 && q < pieces.size() && pieces.at(q).isBreak && t.at(pieces.at(q).b).isWord(word); };
    for (int p = 0; p < pieces.size(); ++p) {
        if (!pieces.at(p).isBreak)
            continue;
        const Token &k = t.at(pieces.at(p).b);
        const int left = isWord(p - 1, "NOT") ? p - 2 : p - 1;
        if (comparisonOp(k)) {
            convertPair(operand(p - 1), operand(p + 1));
        } else if (k.isWord("BETWEEN") && isWord(p + 2, "AND")) {
            convertPair(operand(left), operand(p + 1));
            convertPair(operand(left), operand(p + 3));
        } else if (k.isWord("IN")) {
            const QPair<int, int> list = operand(p + 1);
            if (list.first >= list.second || t.at(list.first).kind != Token::LParen || match(list.first, list.second) != list.second - 1
                || t.at(list.first + 1).isWord("SELECT") || t.at(list.first + 1).isWord("WITH"))
                continue;
            QVector<QPair<int, int>> items;
            splitArgs(list.first + 1, list.second - 1, &items);
            for (const QPair<int, int> &item : std::as_const(items))
                convertPair(operand(left), item);
        } else if (k.isWord("LIKE")) {
            // A number or a date matched by LIKE is matched as its text, written as its type
            // writes it (a datetime as "Jan  5 2024 12:00AM").
            const QPair<int, int> value = operand(left);
            const int node = value.first < value.second ? operandNode(value) : -1;
            if (node >= 0 && !conversions.contains(node)) {
                const Operand x = operandType(value.first, value.second);
                if (x.kind == Number || x.kind == Date) {
                    const QString tail = castTail(value.first, value.second, QStringLiteral("nvarchar(4000)"), QString());
                    conversions.insert(node, {QStringLiteral("nvarchar(4000)"), false, false});
                    conversionTails.insert(node, tail);
                }
            }
        }
    }
}

void Rw::planCase(int caseAt, int endAt)
{
    CaseParts parts;
    if (!caseParts(caseAt, endAt, &parts))
        return;
    const bool simple = parts.operand.first < parts.operand.second;
    if (simple)
        planConversions(parts.operand.first, parts.operand.second);
    for (const QPair<int, int> &w : std::as_const(parts.whens)) {
        planConversions(w.first, w.second);
        if (simple)
            convertPair(parts.operand, w);
    }
    for (const QPair<int, int> &r : std::as_const(parts.results))
        planConversions(r.first, r.second);
    // The type the results share: the CASE's own in the tree.
    const Operand shared = operandType(caseAt, endAt + 1);
    if (shared.kind != Date && shared.kind != Number)
        return;
    for (const QPair<int, int> &r : std::as_const(parts.results)) {
        const Operand o = operandType(r.first, r.second);
        const int node = operandNode(r);
        if (node >= 0 && (o.kind == Text || (o.kind == Date && precedence(o) < precedence(shared) && shared.kind == Date)))
            conversions.insert(node, {shared.type});
    }
}

bool Rw::binaryChain(const QVector<ArithNode> &nodes, int at)
{
    const ArithNode &n = nodes.at(at);
    if (n.op == 0)
        return operandType(n.b, n.e).kind == Binary;
    return n.op == '+' && binaryChain(nodes, n.left) && binaryChain(nodes, n.right);
}

QString Rw::dateTypeOf(const QVector<ArithNode> &nodes, int at)
{
    const ArithNode &n = nodes.at(at);
    if (n.op == 0) {
        const Operand o = operandType(n.b, n.e);
        return o.kind == Date ? o.type.section(u'(', 0, 0).toLower() : QString();
    }
    if (n.op != '+' && n.op != '-')
        return QString();
    const QString l = dateTypeOf(nodes, n.left);
    const QString r = n.right >= 0 ? dateTypeOf(nodes, n.right) : QString();
    return l.isEmpty() ? r : l;
}

bool Rw::textFunction(const Token &name)
{
    return oneOf(name, {"LTRIM", "RTRIM", "UPPER", "LOWER", "LEFT", "RIGHT", "SUBSTRING", "REPLACE", "REPLICATE", "SPACE", "STUFF",
                        "REVERSE", "CHAR", "NCHAR", "QUOTENAME", "DB_NAME", "OBJECT_NAME", "SCHEMA_NAME", "USER_NAME", "SUSER_SNAME",
                        "OBJECT_SCHEMA_NAME", "HOST_NAME", "CONCAT", "TRIM"});
}

QString Rw::sharedItemType(const QString &a, const QString &b)
{
    const NumType x = NumType::fromType(typeOfText(a));
    const NumType y = NumType::fromType(typeOfText(b));
    if (!x.number() || !y.number())
        return a;
    const NumType shared = sharedType(x, y);
    if (shared.cls == NumType::Int)
        return shared.p >= 19 ? QStringLiteral("bigint") : QStringLiteral("int");
    return shared.text();
}

NumType Rw::setOperationType(NumType a, NumType b)
{
    return sharedType(a, b).numberOnly();
}


namespace {

/// A character type as declared: n-type or not, fixed or varying, its characters (-1 max).
struct CharDecl {
    bool valid = false;
    bool unicode = false;
    bool fixed = false;
    int chars = 0;
};

CharDecl charDecl(const QString &type)
{
    CharDecl d;
    const QString name = type.section(u'(', 0, 0).trimmed().toLower();
    if (name != QLatin1String("varchar") && name != QLatin1String("nvarchar") && name != QLatin1String("char")
        && name != QLatin1String("nchar"))
        return d;
    const qsizetype open = type.indexOf(u'(');
    const QString arg = open < 0 ? QStringLiteral("1") : type.mid(open + 1, type.indexOf(u')', open) - open - 1).trimmed();
    d.valid = true;
    d.unicode = name.startsWith(u'n');
    d.fixed = !name.contains(QLatin1String("var"));
    if (arg.compare(QLatin1String("max"), Qt::CaseInsensitive) == 0 || arg == QLatin1String("-1"))
        d.chars = -1;
    else
        d.chars = arg.toInt();
    return d;
}

QString charText(bool unicode, bool fixed, int chars)
{
    const int most = unicode ? 4000 : 8000;
    const QString name = QLatin1String(unicode ? "n" : "") + QLatin1String(fixed ? "char" : "varchar");
    if (chars < 0 || chars > most)
        return fixed ? QString() : name + QStringLiteral("(max)");
    return QStringLiteral("%1(%2)").arg(name).arg(qMax(1, chars));
}

} // namespace

QString Rw::declaredColumnType(const QStringList &parts) const
{
    if (parts.isEmpty())
        return QString();
    const QString alias = parts.size() >= 2 ? parts.at(parts.size() - 2).toLower() : QString();
    const QString name = parts.last();
    QString found;
    int seen = 0;
    for (const FromSource &src : fromSources) {
        if (!alias.isEmpty() && src.alias != alias)
            continue;
        for (qsizetype k = 0; k < src.names.size() && k < src.declared.size(); ++k) {
            if (src.names.at(k).compare(name, Qt::CaseInsensitive) == 0) {
                found = src.declared.at(k);
                ++seen;
            }
        }
    }
    return seen == 1 ? found : QString();
}

QString Rw::declaredTypeOf(int b, int e)
{
    const SqlError saved = err ? *err : SqlError();
    ExprTyper *ty = typed();
    const int node = ty ? ty->nodeSpanning(b, e) : -1;
    const QString type = node >= 0 ? declaredTypeOfNode(node) : QString();
    if (err)
        *err = saved;
    return type;
}

QString Rw::declaredTypeOfNode(int node)
{
    ExprTyper *ty = typed();
    const ExprNode &n = ty->tree().nodes.at(node);
    const NumType value = ty->typeOf(node);
    const int b = n.b;
    switch (n.kind) {
    case ExprKind::Literal:
        // 'abc' is a varchar(3), N'abc' an nvarchar(3) (Constants page).
        if (n.e - b == 1 && t.at(b).isString())
            return charText(t.at(b).kind == Token::NString, false, int(t.at(b).value.size()));
        if (n.e - b == 1 && t.at(b).kind == Token::Hex)
            return QStringLiteral("varbinary(%1)").arg(qMax(1, int(t.at(b).text.size() - 1) / 2));
        break;
    case ExprKind::Variable:
        if (n.e - b == 1 && !t.at(b).text.startsWith(QLatin1String("@@"))) {
            const TypeInfo v = eng->variableType(t.at(b).text);
            if (v.valid)
                return v.sqlText();
        }
        break;
    case ExprKind::Column: {
        QStringList parts;
        if (readName(b, n.e, &parts) == n.e) {
            const QString declared = declaredColumnType(parts);
            if (!declared.isEmpty())
                return declared;
        }
        break;
    }
    case ExprKind::Paren:
        if (n.childCount == 1 && match(b, n.e) == n.e - 1)
            return declaredTypeOfNode(ty->child(node, 0));
        break;
    case ExprKind::Case: {
        // The type of highest precedence among the results; character results the longest
        // of them (CASE page: "the highest precedence type from the set of types in
        // result_expressions").
        if (value.cls != NumType::Text)
            break;
        int chars = 0;
        bool fixed = true;
        for (int k = 0; k < n.childCount; ++k) {
            const int c = ty->child(node, k);
            const ExprNode &x = ty->tree().nodes.at(c);
            const Token &before = t.at(x.b - 1);
            if (!before.isWord("THEN") && !before.isWord("ELSE"))
                continue;
            if (x.e - x.b == 1 && t.at(x.b).isWord("NULL"))
                continue;
            const CharDecl d = charDecl(declaredTypeOfNode(c));
            if (!d.valid)
                return QString();
            // An n-type's length counts characters as a varchar's does.
            chars = d.chars < 0 || chars < 0 ? -1 : qMax(chars, d.chars);
            fixed = fixed && d.fixed;
        }
        return chars == 0 ? QString() : charText(value.unicode, fixed, chars);
    }
    case ExprKind::Arithmetic:
        if (n.childCount == 2 && t.at(n.op).isOp("+") && value.cls == NumType::Text) {
            // Two strings joined: as long as both (string concatenation page: the result of
            // two varchar values is a varchar, of an nvarchar with either an nvarchar).
            const CharDecl l = charDecl(declaredTypeOfNode(ty->child(node, 0)));
            const CharDecl r = charDecl(declaredTypeOfNode(ty->child(node, 1)));
            if (!l.valid || !r.valid)
                return QString();
            const bool unicode = l.unicode || r.unicode;
            const int chars = l.chars < 0 || r.chars < 0 ? -1 : l.chars + r.chars;
            return charText(unicode, l.fixed && r.fixed && chars <= (unicode ? 4000 : 8000), chars < 0 ? -1 : qMin(chars, unicode ? 4000 : 8000));
        }
        break;
    case ExprKind::Call: {
        const int close = n.e - 1;
        if (b + 1 < n.e && t.at(b + 1).kind == Token::LParen && match(b + 1, n.e) == close) {
            QString type;
            if (castType(b, close, &type))
                return type;
            QVector<QPair<int, int>> args;
            splitArgs(b + 2, close, &args);
            if (t.at(b).isWord("ISNULL") && args.size() == 2)
                return declaredTypeOf(args.at(0).first, args.at(0).second);
            // UPPER, LOWER, LTRIM and RTRIM give a varchar or nvarchar as long as their
            // argument (upper-transact-sql: "varchar or nvarchar").
            if (oneOf(t.at(b), {"UPPER", "LOWER", "LTRIM", "RTRIM"}) && args.size() == 1) {
                const CharDecl d = charDecl(declaredTypeOf(args.at(0).first, args.at(0).second));
                return d.valid ? charText(d.unicode, false, d.chars) : QString();
            }
            // COALESCE as the CASE it stands for: the longest of its character arguments
            // (coalesce-transact-sql).
            if (t.at(b).isWord("COALESCE") && value.cls == NumType::Text && !args.isEmpty()) {
                int chars = 0;
                for (const QPair<int, int> &a : std::as_const(args)) {
                    if (a.second - a.first == 1 && t.at(a.first).isWord("NULL"))
                        continue;
                    const CharDecl d = charDecl(declaredTypeOf(a.first, a.second));
                    if (!d.valid)
                        return QString();
                    chars = d.chars < 0 || chars < 0 ? -1 : qMax(chars, d.chars);
                }
                return chars == 0 ? QString() : charText(value.unicode, false, chars);
            }
        }
        break;
    }
    default:
        break;
    }
    switch (value.cls) {
    case NumType::Int:
        return value.declaredText();
    case NumType::Dec:
    case NumType::Money:
    case NumType::Real:
    case NumType::Float:
        return value.text();
    case NumType::Date:
        return value.date;
    case NumType::Guid:
        return QStringLiteral("uniqueidentifier");
    default:
        return QString();
    }
}

} // namespace rewriting
} // namespace localserver
