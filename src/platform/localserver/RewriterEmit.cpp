// The writing of SQLite's SQL: expressions, functions, queries, FROM clauses and common
// table expressions.

#include "platform/localserver/RewriterPhases.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace localserver {
namespace rewriting {

ExprTyper *Rw::typed()
{
    if (!typerAsked) {
        typerAsked = true;
        const ParsedBatch *tree = eng->treeFor(t);
        if (!tree && !ownTree && !t.isEmpty() && t.last().kind == Token::End) {
            // Tokens that are not the running batch's (a statement run on its own, a view's
            // definition read back from the catalog) are read into a tree of their own.
            auto own = std::make_shared<ParsedBatch>();
            if (parseBatch(t, own.get(), nullptr))
                ownTree = std::move(own);
        }
        if (tree)
            typer.emplace(*tree, t, [this](int b, int e) { return leafType(b, e); }, eng->treeIndex());
        else if (ownTree)
            typer.emplace(*ownTree, t, [this](int b, int e) { return leafType(b, e); });
    }
    return typer ? &*typer : nullptr;
}

bool Rw::treeForExpression(int b, int e)
{
    if (eng->treeFor(t)) {
        if (ExprTyper *ty = typed(); ty && ty->nodeSpanning(b, e) >= 0)
            return true;
    }
    auto tree = std::make_shared<ParsedBatch>();
    if (!parseExpression(t, b, e, tree.get(), err))
        return false;
    typer.reset();
    ownTree = std::move(tree);
    typer.emplace(*ownTree, t, [this](int b, int e) { return leafType(b, e); });
    typerAsked = true;
    return true;
}

bool Rw::checkedTree(const QVector<ArithNode> &nodes, int at)
{
    const ArithNode &n = nodes.at(at);
    if (n.op == 0 || n.type.cls == NumType::Text)
        return true;
    if (n.type.cls != NumType::Int && n.type.cls != NumType::Real && !n.type.exact())
        return false;
    return checkedTree(nodes, n.left) && (n.right < 0 || checkedTree(nodes, n.right));
}

QString Rw::calcSql(const Calc &c)
{
    return QStringLiteral("qvn_calc(%1, %2)").arg(c.args.join(QStringLiteral(", ")), quoteText(c.steps.join(u' ')));
}

bool Rw::calcInto(const QVector<ArithNode> &nodes, int at, Calc &c, int reserve)
{
    const ArithNode &n = nodes.at(at);
    const int room = kCalcArguments - int(c.args.size()) - reserve;
    if (n.op == 0 || !n.type.number() || (n.leaves > room && room <= 1)) {
        QString value;
        if (!(n.op == 0 ? expr(n.b, n.e, value) : emitArith(nodes, at, value)))
            return false;
        c.args << value;
        c.steps << QStringLiteral("v");
        ++c.depth;
        return true;
    }
    const QString step = QChar::fromLatin1(n.op) + (n.type.cls == NumType::Int ? QString::number(n.type.p >= 19 ? 64 : 32) : n.type.text());
    if (n.op == 'n') {
        if (!calcInto(nodes, n.left, c, reserve))
            return false;
        c.steps << step;
        return true;
    }
    const bool first = c.depth == 0;
    if (!calcInto(nodes, n.left, c, first ? 0 : reserve + 1))
        return false;
    if (first && c.args.size() > 1 && nodes.at(n.right).leaves > kCalcArguments - int(c.args.size()) - reserve) {
        const QString done = calcSql(c);
        c = Calc();
        c.steps << QStringLiteral("v");
        c.args << done;
        c.depth = 1;
    }
    if (!calcInto(nodes, n.right, c, reserve))
        return false;
    c.steps << step;
    --c.depth;
    return true;
}

bool Rw::emitArith(const QVector<ArithNode> &nodes, int at, QString &out)
{
    const ArithNode &n = nodes.at(at);
    if (n.op != 0 && n.type.cls == NumType::None && (n.op == '/' || n.op == '%') && n.right >= 0) {
        // A division of values of no known type: zero is still error 8134.
        QString l, r;
        if (!emitArith(nodes, n.left, l) || !emitArith(nodes, n.right, r))
            return false;
        out += QStringLiteral("qvn_div('%1', %2, %3)").arg(QChar::fromLatin1(n.op), l, r);
        return true;
    }
    // An operand, or an operation that is not on numbers (+ joining two texts): as written.
    if (n.op == 0 || !n.type.number())
        return expr(n.b, n.e, out);
    if (n.operations > 1 && checkedTree(nodes, at)) {
        // More than one operation: one call for all of them, however many there are.
        Calc c;
        if (!calcInto(nodes, at, c, 0))
            return false;
        out += calcSql(c);
        return true;
    }
    QString l, r;
    if (!emitArith(nodes, n.left, l) || (n.right >= 0 && !emitArith(nodes, n.right, r)))
        return false;
    if (n.type.cls == NumType::Int) {
        // Whole numbers: checked against the range of int or bigint, as SQL Server does.
        out += QStringLiteral("qvn_int('%1', %2, %3, %4)")
                   .arg(QChar::fromLatin1(n.op), l, n.op == 'n' ? QStringLiteral("0") : r)
                   .arg(n.type.p >= 19 ? 64 : 32);
        return true;
    }
    if (n.op == '%' && (n.type.cls == NumType::Float || n.type.cls == NumType::Real))
        // float and real have no remainder (error 402, naming both operands' types).
        return fail(Msg::IncompatibleInOperator, t.at(n.b).line, nodes.at(n.left).type.text().isEmpty() ? QStringLiteral("float") : nodes.at(n.left).type.text(),
                    nodes.at(n.right).type.text().isEmpty() ? QStringLiteral("float") : nodes.at(n.right).type.text(), QStringLiteral("modulo"));
    if (n.type.cls == NumType::Real && n.op != 'n') {
        // real: both operands rounded to single precision, and the result too.
        out += QStringLiteral("qvn_real('%1', %2, %3)").arg(QChar::fromLatin1(n.op), l, r);
        return true;
    }
    if (!n.type.exact()) {
        // float and real have no remainder (error 402); a float divided by zero is error
        // 8134, where SQLite answers NULL.
        if (n.op == '%' && (n.type.cls == NumType::Float || n.type.cls == NumType::Real))
            return fail(Msg::IncompatibleInOperator, t.at(n.b).line, nodes.at(n.left).type.text().isEmpty() ? QStringLiteral("float") : nodes.at(n.left).type.text(),
                        nodes.at(n.right).type.text().isEmpty() ? QStringLiteral("float") : nodes.at(n.right).type.text(), QStringLiteral("modulo"));
        if (n.op == '/' || n.op == '%') {
            out += QStringLiteral("qvn_div('%1', %2, %3)").arg(QChar::fromLatin1(n.op), l, r);
            return true;
        }
        out += n.op == 'n' ? QStringLiteral("(-%1)").arg(l) : QStringLiteral("(%1 %2 %3)").arg(l, QChar::fromLatin1(n.op), r);
        return true;
    }
    if (n.op == 'n')
        out += QStringLiteral("qvn_arith('-', 0, %1, '%2')").arg(l, n.type.text());
    else
        out += QStringLiteral("qvn_arith('%1', %2, %3, '%4')").arg(QChar::fromLatin1(n.op), l, r, n.type.text());
    return true;
}

QString Rw::byValue(const QString &value)
{
    return QStringLiteral("CAST(qvn_dectext(%1) AS TEXT) COLLATE QVNDEC").arg(value);
}

QString Rw::byInstant(const QString &type, const QString &value)
{
    if (type.startsWith(QLatin1String("datetimeoffset")))
        return QStringLiteral("(%1 COLLATE QVNDTO)").arg(value);
    // A uniqueidentifier compares in SQL Server's order (its last six bytes first).
    if (type == QLatin1String("uniqueidentifier"))
        return QStringLiteral("(%1 COLLATE QVNGUID)").arg(value);
    return value;
}

bool Rw::emitBinaryChain(const QVector<ArithNode> &nodes, int at, QString &out)
{
    const ArithNode &n = nodes.at(at);
    if (n.op == 0)
        return expr(n.b, n.e, out);
    out += QStringLiteral("CAST(");
    if (!emitBinaryChain(nodes, n.left, out))
        return false;
    out += QStringLiteral(" || ");
    if (!emitBinaryChain(nodes, n.right, out))
        return false;
    out += QStringLiteral(" AS BLOB)");
    return true;
}

bool Rw::operation(const ArithNode &n)
{
    return n.op != 0;
}

int Rw::dateArithmetic(const QVector<ArithNode> &nodes, int at, QString *out)
{
    const ArithNode &n = nodes.at(at);
    if (n.op == 0)
        return 0;
    const QString l = dateTypeOf(nodes, n.left);
    const QString r = n.right >= 0 ? dateTypeOf(nodes, n.right) : QString();
    if (l.isEmpty() && r.isEmpty()) {
        // A date's arithmetic below numbers' (a difference of two datetimes multiplied)
        // is not built.
        if (dateArithmeticBelow(nodes, n.left) || (n.right >= 0 && dateArithmeticBelow(nodes, n.right))) {
            notSupported(n.b, QStringLiteral("arithmetic on a date and time value inside other arithmetic"));
            return -1;
        }
        return 0;
    }
    static const char *const names[] = {"add", "subtract", "multiply", "divide", "modulo"};
    const int opIndex = n.op == '+' ? 0 : n.op == '-' ? 1 : n.op == '*' ? 2 : n.op == '/' ? 3 : n.op == '%' ? 4 : -1;
    const QString dateType = l.isEmpty() ? r : l;
    const int line = t.at(n.b).line;
    if (n.op == 'n' || opIndex < 0 || opIndex > 1) {
        fail(Msg::InvalidOperand, line, dateType, QLatin1String(n.op == 'n' ? "minus" : names[qMax(opIndex, 0)]));
        return -1;
    }
    const int otherAt = l.isEmpty() ? n.left : n.right;
    const Operand other = operandType(nodes.at(otherAt).b, nodes.at(otherAt).e);
    const bool old = dateType == QLatin1String("datetime") || dateType == QLatin1String("smalldatetime");
    if (!old) {
        // date, time, datetime2 and datetimeoffset take no numbers, and no other dates.
        if (!l.isEmpty() && !r.isEmpty())
            fail(Msg::InvalidOperand, line, dateType, QLatin1String(names[opIndex]));
        else
            fail(Msg::OperandTypeClash, line, l.isEmpty() ? other.type : dateType, l.isEmpty() ? dateType : other.type);
        return -1;
    }
    if ((!l.isEmpty() && !r.isEmpty() && l != r) || (other.kind != Number && !(other.kind == Date && !l.isEmpty() && !r.isEmpty()))) {
        notSupported(n.b, QStringLiteral("this arithmetic on a %1 value").arg(dateType));
        return -1;
    }
    // Days since 1900 on both sides, back to the type at the end.
    const auto side = [&](int child, bool isDate, QString *sql) {
        QString inner;
        if (!expr(nodes.at(child).b, nodes.at(child).e, inner))
            return false;
        *sql = isDate ? QStringLiteral("qvn_datedays(%1)").arg(inner) : QStringLiteral("(%1)").arg(inner);
        return true;
    };
    QString a, b;
    if (!side(n.left, !l.isEmpty(), &a) || !side(n.right, !r.isEmpty(), &b))
        return -1;
    *out += QStringLiteral("qvn_cast(%1 %2 %3, '%4', 0)").arg(a, QChar::fromLatin1(n.op), b, dateType);
    return 1;
}

bool Rw::dateArithmeticBelow(const QVector<ArithNode> &nodes, int at)
{
    const ArithNode &n = nodes.at(at);
    if (n.op == 0)
        return false;
    if (!dateTypeOf(nodes, n.left).isEmpty() || (n.right >= 0 && !dateTypeOf(nodes, n.right).isEmpty()))
        return true;
    return dateArithmeticBelow(nodes, n.left) || (n.right >= 0 && dateArithmeticBelow(nodes, n.right));
}

int Rw::exactArithmetic(int node, int b, int ce, QString &out)
{
    const SqlError saved = err ? *err : SqlError();
    QVector<ArithNode> nodes;
    ExprTyper *ty = typed();
    if (!ty || node < 0)
        return 0;
    // The operand's arithmetic, typed once from the tree.
    ty->clear();
    const int root = ty->build(node, &nodes);
    const int i = ty->tree().nodes.at(node).b;
    const int j = ty->tree().nodes.at(node).e;
    if (err)
        *err = saved;
    if (root < 0)
        return 0;
    if (operation(nodes.at(root))) {
        // Arithmetic that meets a date or time value: datetime and smalldatetime add and
        // subtract days (a number's fraction a time of day) and each other; the other date
        // and time types and the other operators are SQL Server's errors.
        QString value;
        const int dated = dateArithmetic(nodes, root, &value);
        if (dated < 0)
            return -1;
        if (dated > 0) {
            out += value;
            return 1;
        }
    }
    if (nodes.at(root).op == '+' && binaryChain(nodes, root)) {
        if (!emitBinaryChain(nodes, root, out))
            return -1;
        return 1;
    }
    const bool operation = nodes.at(root).op != 0;
    const bool negatedLiteral = nodes.at(root).op == 'n' && nodes.at(nodes.at(root).left).op == 0
                                && t.at(nodes.at(nodes.at(root).left).b).kind == Token::Number;
    if (operation && nodes.at(root).type.cls == NumType::Int && !negatedLiteral) {
        QString value;
        if (!emitArith(nodes, root, value))
            return -1;
        out += value;
        return 1;
    }
    const bool divisionHere = hasFloatDivision(nodes, root)
                              && (nodes.at(root).type.number() || nodes.at(root).op == '/' || nodes.at(root).op == '%');
    if (operation && (hasReal(nodes, root) || divisionHere)) {
        // Single precision at each step of real.
        QString value;
        if (!emitArith(nodes, root, value))
            return -1;
        out += value;
        return 1;
    }
    if (!nodes.at(root).type.exact())
        return 0;
    const bool isCompared = compared(i, j, b, ce) && !exactColumn(i, j);
    if (!operation && !isCompared)
        return 0;
    QString value;
    if (!emitArith(nodes, root, value))
        return -1;
    out += isCompared ? byValue(value) : value;
    return 1;
}

bool Rw::typeSpec(int b, int e, QString *typeText)
{
    // name [ (n [, m]) | (max) ]
    if (b >= e || !t.at(b).isName())
        return syntax(b < e ? b : e);
    QString name = t.at(b).value;
    int a1 = -1, a2 = -1;
    bool isMax = false;
    int k = b + 1;
    if (k < e && t.at(b).isWord("DOUBLE") && t.at(k).isWord("PRECISION")) {  // the ISO name of float(53)
        name = QStringLiteral("float");
        a1 = 53;
        ++k;
    }
    if (k < e && t.at(k).kind == Token::LParen) {
        const int close = match(k, e);
        if (close < 0)
            return syntax(k);
        if (k + 1 < close && t.at(k + 1).isWord("MAX"))
            isMax = true;
        else if (k + 1 < close)
            a1 = t.at(k + 1).text.toInt();
        if (k + 3 < close && t.at(k + 2).kind == Token::Comma)
            a2 = t.at(k + 3).text.toInt();
        k = close + 1;
    }
    if (k != e)
        return syntax(k);
    const TypeInfo ti = makeType(name, a1, a2, isMax);
    if (!ti.valid)
        return fail(Msg::UndefinedType, t.at(b).line, name);
    if (ti.scaleTooLarge())
        return fail(Msg::InvalidScale, t.at(b).line, t.at(b).line, ti.scale);
    // CAST/CONVERT to a text type without a length takes 30 characters.
    TypeInfo out = ti;
    if ((ti.name == QLatin1String("varchar") || ti.name == QLatin1String("nvarchar") || ti.name == QLatin1String("char")
         || ti.name == QLatin1String("nchar") || ti.name == QLatin1String("varbinary") || ti.name == QLatin1String("binary"))
        && a1 < 0 && !isMax)
        out = makeType(ti.name, 30);
    *typeText = out.sqlText();
    return true;
}

bool Rw::function(int nameAt, int open, int close, QString &out)
{
    const Token &fn = t.at(nameAt);
    const QString name = fn.value.toLower();
    QVector<QPair<int, int>> args;
    splitArgs(open + 1, close, &args);
    auto argSql = [&](int k, QString *s) { return expr(args.at(k).first, args.at(k).second, *s); };
    // Read by the grammar (their arguments hold a type), not built here: refused before their
    // arguments are read as values.
    if (name == QLatin1String("try_cast") || name == QLatin1String("try_convert") || name == QLatin1String("parse")
        || name == QLatin1String("try_parse"))
        return notSupported(nameAt, QStringLiteral("the function ") + fn.value.toUpper());
    if (args.size() == 1 && valueTypeOf(args.at(0).first, args.at(0).second).cls == NumType::Variant) {
        // MIN and MAX order sql_variant values by their base types, which this server does not
        // keep; the sums and spreads take none (8117).
        if (name == QLatin1String("min") || name == QLatin1String("max"))
            return notSupported(nameAt, QStringLiteral("%1 of sql_variant values, whose base types it does not keep").arg(fn.value.toUpper()));
        if (oneOf(fn, {"SUM", "AVG", "STDEV", "STDEVP", "VAR", "VARP"}))
            return fail(Msg::InvalidOperand, fn.line, QStringLiteral("sql_variant"), name);
    }
    if ((name == QLatin1String("coalesce") || name == QLatin1String("isnull")) && args.size() >= 2) {
        // COALESCE's value takes the type of highest precedence among its arguments, ISNULL's
        // its first argument's: a string among them is read as that date or number (245 and
        // 241 when it is none), as CASE reads its results.
        const bool first = name == QLatin1String("isnull");
        const Operand shared = first ? operandType(args.at(0).first, args.at(0).second) : operandType(nameAt, close + 1);
        if (shared.kind == Date || shared.kind == Number) {
            for (qsizetype k = first ? 1 : 0; k < args.size(); ++k) {
                const Operand o = operandType(args.at(k).first, args.at(k).second);
                if (o.kind == Text)
                    convert(operandNode(args.at(k)), {shared.type});
            }
        }
    }
    if (name == QLatin1String("nullif") && args.size() == 2)
        convertPair(args.at(0), args.at(1));  // NULLIF compares its arguments as = does
    if (name == QLatin1String("isnull") && args.size() == 2) {
        // ISNULL's value has its first argument's type: the replacement is converted to it,
        // a string cut to its length, a number to its scale (ISNULL page: "The value of
        // check_expression is returned if it is not NULL; otherwise, replacement_value is
        // returned after it's implicitly converted to the type of check_expression").
        const QString type = declaredTypeOf(args.at(0).first, args.at(0).second);
        const NumType firstType = valueTypeOf(args.at(0).first, args.at(0).second);
        const bool converts = !type.isEmpty() && (firstType.number() || (firstType.cls == NumType::Text && typeOfText(type).isCharacter()));
        if (converts) {
            QString check, replacement;
            if (!argSql(0, &check) || !argSql(1, &replacement))
                return false;
            const int flags = (exactColumn(args.at(1).first, args.at(1).second) ? 2 : 0) | writtenDate(args.at(1).first, args.at(1).second, type);
            out += QStringLiteral("ifnull(%1, qvn_cast(%2, %3, %4%5))")
                       .arg(check, replacement, quoteText(type))
                       .arg(flags)
                       .arg(castTail(args.at(1).first, args.at(1).second, type, QString()));
            return true;
        }
    }
    if (name == QLatin1String("convert")) {
        if (args.size() < 2 || args.size() > 3)
            return fail(Msg::ConvertArgCount, fn.line);
        QString type, value, style;
        if (!typeSpec(args.at(0).first, args.at(0).second, &type) || !argSql(1, &value))
            return false;
        if (args.size() == 3 && !argSql(2, &style))
            return false;
        const int flags = (exactColumn(args.at(1).first, args.at(1).second) ? 2 : 0) | writtenDate(args.at(1).first, args.at(1).second, type);
        out += byInstant(type, QStringLiteral("qvn_cast(%1, %2, %3%4)").arg(value, quoteText(type)).arg(flags).arg(castTail(args.at(1).first, args.at(1).second, type, style)));
        return true;
    }
    if (name == QLatin1String("cast")) {
        const int as = findTop(open + 1, close, [&](int j) { return t.at(j).isWord("AS"); });
        if (as >= close)
            return syntax(close);
        QString type, value;
        if (!expr(open + 1, as, value) || !typeSpec(as + 1, close, &type))
            return false;
        const int flags = (exactColumn(open + 1, as) ? 2 : 0) | writtenDate(open + 1, as, type);
        out += byInstant(type, QStringLiteral("qvn_cast(%1, %2, %3%4)").arg(value, quoteText(type)).arg(flags).arg(castTail(open + 1, as, type, QString())));
        return true;
    }
    if (name == QLatin1String("dateadd") || name == QLatin1String("datediff") || name == QLatin1String("datepart")
        || name == QLatin1String("datename")) {
        if (args.isEmpty() || args.at(0).second != args.at(0).first + 1)
            return syntax(open + 1);
        const Token &part = t.at(args.at(0).first);
        // A date has no time of day and a time no date: DATEADD, DATEPART and DATENAME refuse
        // those parts of them (DATEDIFF takes them, as of midnight and of 1900-01-01).
        const QPair<int, int> dateArg = args.value(name == QLatin1String("dateadd") ? 2 : 1);
        const NumType dateType = name != QLatin1String("datediff") && dateArg.first < dateArg.second
            ? valueTypeOf(dateArg.first, dateArg.second)
            : NumType();
        if (dateType.cls == NumType::Date) {
            const QString partName = datePartName(part.isName() ? part.value : part.text);
            const QString typeName = dateType.date.section(u'(', 0, 0);
            static const QStringList timeParts = {QStringLiteral("hour"), QStringLiteral("minute"), QStringLiteral("second"),
                                                  QStringLiteral("millisecond"), QStringLiteral("microsecond"), QStringLiteral("nanosecond")};
            static const QStringList dateParts = {QStringLiteral("year"), QStringLiteral("quarter"), QStringLiteral("month"),
                                                  QStringLiteral("dayofyear"), QStringLiteral("day"), QStringLiteral("week"),
                                                  QStringLiteral("weekday"), QStringLiteral("iso_week")};
            const bool timePart = timeParts.contains(partName);
            const bool datePart = dateParts.contains(partName);
            if ((typeName == QLatin1String("date") && timePart) || (typeName == QLatin1String("time") && datePart))
                return fail(Msg::DatePartNotForType, part.line, partName, name, typeName);
        }
        QString rest;
        for (int k = 1; k < args.size(); ++k) {
            QString a;
            if (!argSql(k, &a))
                return false;
            // DATEDIFF reads a string literal as a datetime2 (an offset in it is dropped),
            // DATEADD as a datetime, both under SET DATEFORMAT.
            if (args.at(k).second == args.at(k).first + 1 && t.at(args.at(k).first).isString()) {
                if (name == QLatin1String("datediff"))
                    a = QStringLiteral("qvn_cast(%1, 'datetime2(7)', 4)").arg(a);
                else if (name == QLatin1String("dateadd") && k == 2)
                    a = QStringLiteral("qvn_cast(%1, 'datetime', 4)").arg(a);
            }
            rest += QStringLiteral(", ") + a;
        }
        const QString call = QStringLiteral("%1(%2%3)").arg(name, quoteText(part.isName() ? part.value : part.text), rest);
        // DATEADD gives a value of its date's own type (a datetime for a string).
        // A datetime keeps its steps of 1/300 second at once: DATEADD(ms, 1, d) of a whole
        // second is that second again (datetime page: rounded to .000, .003 or .007).
        const bool stringDate = dateArg.second == dateArg.first + 1 && t.at(dateArg.first).isString();
        if (name == QLatin1String("dateadd") && dateType.cls == NumType::Date && dateType.date != QLatin1String("datetime"))
            out += byInstant(dateType.date, QStringLiteral("qvn_cast(%1, %2, 0)").arg(call, quoteText(dateType.date)));
        else if (name == QLatin1String("dateadd") && ((dateType.cls == NumType::Date && dateType.date == QLatin1String("datetime")) || stringDate))
            out += QStringLiteral("qvn_cast(%1, 'datetime', 0)").arg(call);
        else
            out += call;
        return true;
    }
    if (name == QLatin1String("datalength") && args.size() == 1) {
        // Bytes depend on the type: one per character for char / varchar (whose values hold
        // the characters of their code page only), two for the n-types.
        const int width = charWidthOf(args.at(0).first, args.at(0).second);
        if (width) {
            QString value;
            if (!argSql(0, &value))
                return false;
            out += QStringLiteral("datalength(%1, %2)").arg(value).arg(width);
            return true;
        }
    }
    // SQLite's own functions that SQL Server does not have are unknown names, as there,
    // rather than answers SQL Server would never give.
    static const QSet<QString> sqliteOnly = {
        QStringLiteral("instr"), QStringLiteral("length"), QStringLiteral("typeof"), QStringLiteral("random"),
        QStringLiteral("randomblob"), QStringLiteral("hex"), QStringLiteral("unhex"), QStringLiteral("quote"),
        QStringLiteral("printf"), QStringLiteral("glob"), QStringLiteral("likelihood"), QStringLiteral("likely"),
        QStringLiteral("unlikely"), QStringLiteral("date"), QStringLiteral("time"), QStringLiteral("datetime"),
        QStringLiteral("julianday"), QStringLiteral("strftime"), QStringLiteral("unixepoch"), QStringLiteral("timediff"),
        QStringLiteral("changes"), QStringLiteral("total_changes"), QStringLiteral("last_insert_rowid"),
        QStringLiteral("zeroblob"), QStringLiteral("group_concat"), QStringLiteral("total"), QStringLiteral("substr"),
        QStringLiteral("ln"), QStringLiteral("log2"), QStringLiteral("mod"), QStringLiteral("pow"), QStringLiteral("trunc"),
        QStringLiteral("atan2"), QStringLiteral("ceil"), QStringLiteral("octet_length"), QStringLiteral("concat_ws"), QStringLiteral("ifnull"),
        QStringLiteral("load_extension"), QStringLiteral("soundex"), QStringLiteral("sqlite_version"),
        QStringLiteral("sqlite_source_id"), QStringLiteral("sqlite_compileoption_get"),
        QStringLiteral("sqlite_compileoption_used"), QStringLiteral("sqlite_offset")};
    if (sqliteOnly.contains(name) || name.startsWith(QLatin1String("json")))
        return fail(Msg::NotBuiltinFunction, fn.line, fn.value);
    // SQL Server's functions whose SQLite namesakes answer something else.
    if (oneOf(fn, {"FORMAT", "SOUNDEX", "DIFFERENCE", "STRING_AGG"}))
        return notSupported(nameAt, QStringLiteral("the function %1").arg(fn.value.toUpper()));
    if ((name == QLatin1String("min") || name == QLatin1String("max")) && args.size() != 1)
        return fail(Msg::FunctionArgCount, fn.line, name);
    if (name == QLatin1String("round") && args.size() == 3)
        return notSupported(nameAt, QStringLiteral("ROUND with a third argument"));
    if (name == QLatin1String("round") && args.size() == 2) {
        // In the first argument's type: whole numbers as int or bigint, exact ones keep
        // their precision and scale (and overflow them), floats stay floats.
        const NumType first = typeOfRange(args.at(0).first, args.at(0).second);
        QString type;
        if (first.cls == NumType::Int)
            type = first.p >= 19 ? QStringLiteral("bigint") : QStringLiteral("int");
        else if (first.exact())
            type = first.text();
        const bool placesAfterPoint = args.at(1).second == args.at(1).first + 1 && t.at(args.at(1).first).kind == Token::Number;
        if (!type.isEmpty() || !placesAfterPoint) {
            QString x, places;
            if (!argSql(0, &x) || !argSql(1, &places))
                return false;
            out += QStringLiteral("qvn_round(%1, %2, %3)").arg(x, places, quoteText(type.isEmpty() ? QStringLiteral("float") : type));
            return true;
        }
    }
    if (name == QLatin1String("concat") && args.size() >= 2) {
        // Each argument becomes text as its own type writes it (2.50, 1.00 for money, a
        // datetime's "Jan  5 2024 12:00AM"), as an implicit conversion to a string does.
        QStringList parts;
        for (int k = 0; k < args.size(); ++k) {
            QString x;
            if (!argSql(k, &x))
                return false;
            const QString tail = castTail(args.at(k).first, args.at(k).second, QStringLiteral("nvarchar(max)"), QString());
            parts << (tail.isEmpty() ? x : QStringLiteral("qvn_cast(%1, 'nvarchar(max)', 0%2)").arg(x, tail));
        }
        out += QStringLiteral("concat(%1)").arg(parts.join(QStringLiteral(", ")));
        return true;
    }
    if (name == QLatin1String("len") && args.size() == 1) {
        // LEN of a number counts the characters of its text as its type writes it: LEN(-1.50)
        // is 5, the scale's zeros included.
        const NumType number = typeOfRange(args.at(0).first, args.at(0).second);
        if (number.exact() || number.cls == NumType::Float || number.cls == NumType::Real) {
            QString x;
            if (!argSql(0, &x))
                return false;
            const QString tail = castTail(args.at(0).first, args.at(0).second, QStringLiteral("varchar(8000)"), QString());
            out += QStringLiteral("len(qvn_cast(%1, 'varchar(8000)', 0%2))").arg(x, tail);
            return true;
        }
    }
    if (name == QLatin1String("sign") && args.size() == 1) {
        // SIGN of a decimal is a decimal of its scale: SIGN(-2.5) is -1.0.
        const NumType type = functionType(nameAt, close);
        if (type.cls == NumType::Dec) {
            QString x;
            if (!argSql(0, &x))
                return false;
            out += QStringLiteral("qvn_cast(sign(%1), %2, 0)").arg(x, quoteText(type.text()));
            return true;
        }
    }
    if (name == QLatin1String("log") && (args.size() == 1 || args.size() == 2)) {
        // LOG(x) is the natural logarithm, LOG(x, base) the logarithm to that base: an
        // argument that has none is SQL Server's invalid floating point operation.
        QString x, base;
        if (!argSql(0, &x) || (args.size() == 2 && !argSql(1, &base)))
            return false;
        out += args.size() == 1 ? QStringLiteral("qvn_log(%1)").arg(x) : QStringLiteral("qvn_log(%1, %2)").arg(x, base);
        return true;
    }
    if ((name == QLatin1String("power") || name == QLatin1String("degrees") || name == QLatin1String("radians")) && !args.isEmpty()) {
        // The answer takes the type of the first argument: whole numbers stay whole (the
        // fraction cut off, as a conversion of a float to int does), a decimal(p, s) is a
        // decimal(38, s), money stays money; other types answer a float.
        const NumType first = typeOfRange(args.at(0).first, args.at(0).second);
        QString inner;
        if (!expr(open + 1, close, inner))
            return false;
        QString call = QStringLiteral("%1(%2)").arg(name, inner);
        if (name != QLatin1String("power"))
            call = QStringLiteral("qvn_angle(%1, %2)").arg(inner, name == QLatin1String("degrees") ? QStringLiteral("1") : QStringLiteral("0"));
        QString type;
        if (first.cls == NumType::Int && first.p > 1)
            type = first.p >= 19 ? QStringLiteral("bigint") : QStringLiteral("int");
        else if (first.cls == NumType::Dec)
            type = QStringLiteral("decimal(38,%1)").arg(first.s);
        else if (first.cls == NumType::Money)
            type = QStringLiteral("money");
        out += type.isEmpty() ? call : QStringLiteral("qvn_cast(%1, %2, 0)").arg(call, quoteText(type));
        return true;
    }
    QString mapped = fn.value;
    if (name == QLatin1String("isnull"))
        mapped = QStringLiteral("ifnull");
    else if (name == QLatin1String("count_big"))
        mapped = QStringLiteral("count");
    else if (name == QLatin1String("sum") || name == QLatin1String("avg"))
        mapped = QStringLiteral("qvn_") + name;  // exact, and typed as SQL Server types them
    else if (name == QLatin1String("left") || name == QLatin1String("right"))
        mapped = QStringLiteral("qvn_") + name;
    else if (name == QLatin1String("char"))
        mapped = QStringLiteral("qvn_char");  // code page 1252, not Unicode
    else if (name.startsWith(QLatin1String("qvn_")) || name == QLatin1String("like"))
        return fail(Msg::NotBuiltinFunction, fn.line, fn.value);
    QString inner;
    if (!expr(open + 1, close, inner))
        return false;
    if (name == QLatin1String("sum") || name == QLatin1String("abs")) {
        // SUM and ABS of whole numbers keep their type, and overflow it as SQL Server's do.
        const NumType type = functionType(nameAt, close);
        if (type.cls == NumType::Int) {
            // SUM(...) OVER (...): the window is the aggregate's, inside the check.
            QString over;
            if (close + 2 < t.size() && t.at(close + 1).isWord("OVER") && t.at(close + 2).kind == Token::LParen) {
                const int shut = match(close + 2, int(t.size()));
                if (shut < 0)
                    return syntax(close + 2);
                if (!expr(close + 1, shut + 1, over))
                    return false;
                over.prepend(u' ');
                overWritten = shut;
            }
            out += QStringLiteral("qvn_int('c', %1(%2)%3, 0, %4)").arg(mapped, inner, over).arg(type.p >= 19 ? 64 : 32);
            return true;
        }
    }
    out += mapped + QLatin1Char('(') + inner + QLatin1Char(')');
    return true;
}

bool Rw::bitwiseOperands(int op)
{
    // & and | take whole numbers, bit and one binary value; any other type they meet is
    // error 402 (Bitwise operators page, the operand types).
    ExprTyper *ty = typed();
    const int node = ty ? ty->operatorNode(op) : -1;
    if (node < 0 || ty->childCount(node) != 2)
        return true;
    const NumType l = ty->typeOf(ty->child(node, 0));
    const NumType r = ty->typeOf(ty->child(node, 1));
    const auto taken = [](const NumType &x) { return x.cls == NumType::None || x.cls == NumType::Int || x.cls == NumType::Binary; };
    // bit takes whole numbers and bit only: never a binary value.
    const auto bitWithBinary = [](const NumType &a, const NumType &b) { return a.cls == NumType::Int && a.p == 1 && b.cls == NumType::Binary; };
    if (taken(l) && taken(r) && !(l.cls == NumType::Binary && r.cls == NumType::Binary) && !bitWithBinary(l, r) && !bitWithBinary(r, l))
        return true;
    const auto named = [](const NumType &x) {
        if (x.cls == NumType::Int)
            return QString::fromLatin1(x.p <= 1 ? "bit" : x.p <= 3 ? "tinyint" : x.p <= 5 ? "smallint" : x.p <= 10 ? "int" : "bigint");
        if (x.cls == NumType::Dec)
            return QStringLiteral("numeric");
        return x.text().section(u'(', 0, 0);
    };
    return fail(Msg::IncompatibleInOperator, t.at(op).line, named(l), named(r), QLatin1Char('\'') + t.at(op).text + QLatin1Char('\''));
}

bool Rw::bitwiseSql(int node, int cb, int ce, QString &out)
{
    ExprTyper *ty = typed();
    const ExprNode &n = ty->tree().nodes.at(node);
    if (!bitwiseOperands(n.op))
        return false;
    const NumType l = ty->typeOf(ty->child(node, 0));
    const NumType r = ty->typeOf(ty->child(node, 1));
    QString a, b;
    if (!writeChild(ty->child(node, 0), cb, ce, a) || !writeChild(ty->child(node, 1), cb, ce, b))
        return false;
    if (l.cls == NumType::Binary || r.cls == NumType::Binary) {
        // The binary value is read as the whole-number type of the other operand (its last
        // bytes, as a conversion to that type reads them); SQLite would read the bytes as 0.
        const NumType whole = l.cls == NumType::Binary ? r : l;
        if (whole.cls != NumType::Int)
            return notSupported(n.op, QStringLiteral("a binary value in a bitwise operation with an operand whose type is not known"));
        if (whole.p >= 19)
            return notSupported(n.op, QStringLiteral("a binary value in a bitwise operation with a bigint"));
        QString &bytes = l.cls == NumType::Binary ? a : b;
        bytes = QStringLiteral("qvn_cast(%1, '%2', 0)").arg(bytes, whole.declaredText());
    }
    const Token &op = t.at(n.op);
    spaced(out);
    if (op.isOp("^"))
        out += QStringLiteral("qvn_xor(%1, %2)").arg(a, b);
    else
        out += QStringLiteral("((%1) %2 (%3))").arg(a, op.text, b);
    return true;
}

bool Rw::besideColumn(int i, int b, int e)
{
    ExprTyper *ty = typed();
    const int at = ty ? ty->nodeSpanning(i, i + 1) : -1;
    if (at < 0)
        return false;
    const auto &nodes = ty->tree().nodes;
    // Brackets, and a COLLATE of its own, leave it the operand it is.
    int node = ty->outermost(at);
    int holder = ty->parent(node);
    while (holder >= 0 && nodes.at(holder).kind == ExprKind::Collate && ty->child(holder, 0) == node) {
        node = ty->outermost(holder);
        holder = ty->parent(node);
    }
    if (holder < 0 || nodes.at(holder).b < b || nodes.at(holder).e > e)
        return false;
    // A column, or a value with a COLLATE of its own, whose collation then decides (explicit
    // over implicit over a literal's or variable's default).
    const auto column = [&](int c) {
        return nodes.at(ty->innermost(c)).kind == ExprKind::Column || nodes.at(ty->innermost(c)).kind == ExprKind::Collate
            || nodes.at(c).kind == ExprKind::Collate;
    };
    const ExprNode &h = nodes.at(holder);
    if (h.kind == ExprKind::Compare && h.childCount == 2)
        return column(ty->child(holder, ty->child(holder, 0) == node ? 1 : 0));
    // A bound of BETWEEN, the value tested a column.
    if (h.kind == ExprKind::Between && h.childCount == 3 && ty->child(holder, 0) != node)
        return column(ty->child(holder, 0));
    return false;
}

bool Rw::signAt(int i)
{
    ExprTyper *ty = typed();
    return ty && ty->signNode(i) >= 0;
}

bool Rw::condition(int node, QString &out)
{
    ExprTyper *ty = typed();
    const auto &nodes = ty->tree().nodes;
    const ExprNode &n = nodes.at(node);
    const auto part = [&](int c, QString &sql) { return expr(nodes.at(c).b, nodes.at(c).e, sql); };
    switch (n.kind) {
    case ExprKind::And:
    case ExprKind::Or: {
        // a AND b AND c is held left to right: its operands in the order of the text, read
        // without a level of recursion for each.
        QVector<int> operands;
        int at = node;
        while (nodes.at(at).kind == n.kind && ty->childCount(at) == 2) {
            operands.prepend(ty->child(at, 1));
            at = ty->child(at, 0);
        }
        operands.prepend(at);
        const QString word = n.kind == ExprKind::And ? QStringLiteral(" AND ") : QStringLiteral(" OR ");
        for (int k = 0; k < operands.size(); ++k) {
            if (k > 0)
                out += word;
            if (!part(operands.at(k), out))
                return false;
        }
        return true;
    }
    case ExprKind::Not: {
        // NOT NOT x is x (NULL stays NULL): the pair would only add depth.
        int inner = ty->child(node, 0);
        bool negated = true;
        while (nodes.at(inner).kind == ExprKind::Not && ty->childCount(inner) == 1) {
            negated = !negated;
            inner = ty->child(inner, 0);
        }
        if (negated)
            out += QStringLiteral("NOT ");
        return part(inner, out);
    }
    case ExprKind::IsNull:
        if (!part(ty->child(node, 0), out))
            return false;
        out += n.op + 1 < n.e && t.at(n.op + 1).isWord("NOT") ? QStringLiteral(" IS NOT NULL") : QStringLiteral(" IS NULL");
        return true;
    case ExprKind::Exists:
        out += QStringLiteral("EXISTS ");
        return part(ty->child(node, 0), out);
    default:
        return predicate(node, out);
    }
}

bool Rw::writeOperand(int holder, int c, QString &out)
{
    // What an operand's writing asks of what it stands in (is it compared, with a column?)
    // is answered within its holder.
    const ExprNode &h = typed()->tree().nodes.at(holder);
    const ExprNode &n = typed()->tree().nodes.at(c);
    contextB = h.b;
    contextE = h.e;
    return expr(n.b, n.e, out);
}

bool Rw::predicate(int node, QString &out)
{
    ExprTyper *ty = typed();
    const auto &nodes = ty->tree().nodes;
    const ExprNode &n = nodes.at(node);
    const auto negated = [&]() { return n.op > n.b && t.at(n.op - 1).isWord("NOT") ? QStringLiteral(" NOT") : QString(); };
    switch (n.kind) {
    case ExprKind::Compare: {
        if (nodes.at(ty->child(node, 1)).kind == ExprKind::Subquery && oneOf(t.at(nodes.at(ty->child(node, 1)).b - 1), {"ALL", "ANY", "SOME"}))
            return quantified(node, out);
        // a op b; IS [NOT] DISTINCT FROM as written.
        const Token &op = t.at(n.op);
        QString word;
        if (op.isOp("!<"))
            word = QStringLiteral(">=");
        else if (op.isOp("!>"))
            word = QStringLiteral("<=");
        else if (op.kind == Token::Op)
            word = op.text;
        else if (op.isWord("IS"))
            word = t.at(n.op + 1).isWord("NOT") ? QStringLiteral("IS NOT DISTINCT FROM") : QStringLiteral("IS DISTINCT FROM");
        if (!writeOperand(node, ty->child(node, 0), out))
            return false;
        out += u' ' + word + u' ';
        return writeOperand(node, ty->child(node, 1), out);
    }
    case ExprKind::Between:
        if (!writeOperand(node, ty->child(node, 0), out))
            return false;
        out += negated() + QStringLiteral(" BETWEEN ");
        if (!writeOperand(node, ty->child(node, 1), out))
            return false;
        out += QStringLiteral(" AND ");
        return writeOperand(node, ty->child(node, 2), out);
    case ExprKind::Like: {
        // Unicode pattern matching (any of its arguments nchar or nvarchar) keeps the trailing
        // blanks of the value significant; ASCII matching ignores them (LIKE page).
        bool unicode = false;
        for (int k = 0; k < ty->childCount(node); ++k) {
            const NumType x = ty->typeOf(ty->child(node, k));
            unicode = unicode || (x.cls == NumType::Text && x.unicode);
        }
        if (unicode) {
            QString value, pattern, escape;
            if (!writeOperand(node, ty->child(node, 0), value) || !writeOperand(node, ty->child(node, 1), pattern)
                || (ty->childCount(node) == 3 && !writeOperand(node, ty->child(node, 2), escape)))
                return false;
            out += QStringLiteral("%1qvn_ulike(%2, %3%4)")
                       .arg(negated().isEmpty() ? QString() : QStringLiteral("NOT "), pattern, value,
                            escape.isEmpty() ? QString() : QStringLiteral(", ") + escape);
            return true;
        }
        if (!writeOperand(node, ty->child(node, 0), out))
            return false;
        out += negated() + QStringLiteral(" LIKE ");
        if (!writeOperand(node, ty->child(node, 1), out))
            return false;
        if (ty->childCount(node) == 3) {
            out += QStringLiteral(" ESCAPE ");
            return writeOperand(node, ty->child(node, 2), out);
        }
        return true;
    }
    case ExprKind::In: {
        if (!writeOperand(node, ty->child(node, 0), out))
            return false;
        out += negated() + QStringLiteral(" IN (");
        const int first = ty->child(node, 1);
        if (ty->childCount(node) == 2 && nodes.at(first).kind == ExprKind::Subquery && t.at(nodes.at(first).b - 1).kind == Token::LParen
            && (t.at(nodes.at(first).b).isWord("SELECT") || t.at(nodes.at(first).b).isWord("WITH"))) {
            // IN (query): the node is the query within the brackets.
            if (!subquery(nodes.at(first).b - 1, nodes.at(first).e, out))
                return false;
        } else {
            for (int k = 1; k < ty->childCount(node); ++k) {
                if (k > 1)
                    out += QStringLiteral(", ");
                if (!writeOperand(node, ty->child(node, k), out))
                    return false;
            }
        }
        out += u')';
        return true;
    }
    default:
        return false;
    }
}

bool Rw::isCondition(int node)
{
    ExprTyper *ty = typed();
    const ExprNode &n = ty->tree().nodes.at(node);
    switch (n.kind) {
    case ExprKind::And: case ExprKind::Or: case ExprKind::Not: case ExprKind::IsNull: case ExprKind::Exists:
        return true;
    case ExprKind::Compare:
        if (n.childCount != 2 || n.op < 0)
            return false;
        return t.at(n.op).kind == Token::Op || t.at(n.op).isWord("IS");
    case ExprKind::Between:
        return n.childCount == 3;
    case ExprKind::Like:
        return n.childCount == 2 || n.childCount == 3;
    case ExprKind::In:
        return n.childCount >= 2;
    default:
        return false;
    }
}

bool Rw::subquery(int open, int close, QString &out)
{
    // A subquery used as a value may give one row at most (SQLite would take the first);
    // one under EXISTS, IN, ANY, SOME or ALL may give any number: its holder in the tree.
    ExprTyper *ty = typed();
    int node = ty ? ty->nodeSpanning(open, close + 1) : -1;
    if (node < 0 && ty)
        node = ty->nodeSpanning(open + 1, close);  // the query of IN (query)
    bool scalar = true;
    bool oneRow = false;
    if (node >= 0 && ty->tree().nodes.at(node).kind == ExprKind::Subquery) {
        // A query of one SELECT TOP 1 cannot give a second row.
        const int query = ty->childCount(node) > 0 ? ty->child(node, 0) : -1;
        oneRow = query >= 0 && ty->tree().nodes.at(query).kind == ExprKind::Query && ty->tree().nodes.at(query).op >= 0;
        const int holder = ty->parent(ty->outermost(node));
        const ExprKind kind = holder >= 0 ? ty->tree().nodes.at(holder).kind : ExprKind::Literal;
        scalar = !(kind == ExprKind::Exists || (kind == ExprKind::In && ty->child(holder, 0) != ty->outermost(node))
                   || (kind == ExprKind::Compare && open > 0 && oneOf(t.at(open - 1), {"ANY", "SOME", "ALL"})));
    } else if (!ty && open > 0 && oneOf(t.at(open - 1), {"EXISTS", "IN", "ANY", "SOME", "ALL"})) {
        scalar = false;
    }
    scalar = scalar && !oneRow;
    if (scalar)
        out += QStringLiteral("WITH qvn_sq(v) AS (");
    ++nestedQueries;
    const bool written = select(open + 1, close, out, nullptr);
    --nestedQueries;
    if (!written)
        return false;
    if (scalar)
        out += QStringLiteral(") SELECT qvn_single(v) FROM (SELECT v FROM qvn_sq LIMIT 2)");
    return true;
}

bool Rw::writeConversion(int node, QString &out)
{
    const Conversion conversion = conversions.value(node);
    const ExprNode &n = typed()->tree().nodes.at(node);
    const int b = n.b, e = n.e;
    const int outer = convertingAt;
    convertingAt = node;
    QString value;
    const bool ok = expr(b, e, value);
    convertingAt = outer;
    if (!ok)
        return false;
    // A conversion failing names the value's own type, varchar or nvarchar.
    QString source = conversionTails.value(node);
    if (source.isEmpty() && NumType::fromType(typeOfText(conversion.type)).number()) {
        const int width = charWidthOf(b, e);
        if (width > 0)
            source = QStringLiteral(", 0, '%1'").arg(width == 1 ? QLatin1String("varchar") : QLatin1String("nvarchar"));
    }
    const QString converted = QStringLiteral("qvn_cast(%1, %2, %3%4)")
                                  .arg(value, quoteText(conversion.type))
                                  .arg(writtenDate(b, e, conversion.type) | (conversion.implicitOnly ? 1 : 0))
                                  .arg(source);
    // A text read as money or decimal for a comparison compares by value with the other
    // side, whatever form that side's exact number is kept in.
    out += conversion.compared && typeOfText(conversion.type).isExactNumeric() ? byValue(converted) : byInstant(conversion.type, converted);
    return true;
}

bool Rw::callSql(int &i, int e, QString &out)
{
    const Token &k = t.at(i);
        if (oneOf(k, {"CONTAINS", "FREETEXT", "CONTAINSTABLE", "FREETEXTTABLE"}))
            return notSupported(i, QStringLiteral("full-text search"));
        // The state of the connection's transaction and of the error a CATCH block handles.
        static const QHash<QString, ParamSource::SessionValue> sessionFunctions = {
            {QStringLiteral("XACT_STATE"), ParamSource::XactState},
            {QStringLiteral("ERROR_NUMBER"), ParamSource::ErrorNumber},
            {QStringLiteral("ERROR_MESSAGE"), ParamSource::ErrorMessage},
            {QStringLiteral("ERROR_SEVERITY"), ParamSource::ErrorSeverity},
            {QStringLiteral("ERROR_STATE"), ParamSource::ErrorState},
            {QStringLiteral("ERROR_LINE"), ParamSource::ErrorLine},
            {QStringLiteral("ERROR_PROCEDURE"), ParamSource::ErrorProcedure},
        };
        const auto session = sessionFunctions.constFind(k.text.toUpper());
        if (session != sessionFunctions.constEnd()) {
            if (i + 2 >= e || t.at(i + 2).kind != Token::RParen)
                return fail(Msg::FunctionArgCount, k.line, k.text.toUpper());
            if (!sink)
                return notSupported(i, k.text.toUpper() + QStringLiteral("() here"));
            spaced(out);
            sink->append({ParamSource::Session, int(*session), QString(), {}});
            out += u'?';
            i += 2;
            return true;
        }
        const int close = match(i + 1, e);
        if (close < 0)
            return syntax(i + 1);
        spaced(out);
        overWritten = -1;
        if (!function(i, i + 1, close, out))
            return false;
        i = overWritten > close && overWritten < e ? overWritten : close;
        return true;
}

/// SQLite's own names of a row's number, which a column of no table of that name would reach.
static bool sqliteRowName(const QString &name)
{
    return name.compare(QLatin1String("rowid"), Qt::CaseInsensitive) == 0 || name.compare(QLatin1String("oid"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("_rowid_"), Qt::CaseInsensitive) == 0;
}

bool Rw::rowNameIsColumn(const Token &name)
{
    if (!sqliteRowName(name.value) || nestedQueries > 0)
        return true;
    for (const FromSource &src : std::as_const(fromSources)) {
        if (!src.columnsKnown)
            return true;
        for (const SourceColumn &c : src.columns)
            if (c.name.compare(name.value, Qt::CaseInsensitive) == 0)
                return true;
    }
    return fail(Msg::InvalidColumn, name.line, name.value);
}

bool Rw::nameSql(int &i, int b, int e, QString &out)
{
    const Token &k = t.at(i);
    const bool dotted = i + 1 < e && t.at(i + 1).kind == Token::Dot;
    if (dotted) {
        QStringList parts;
        const int next = readName(i, e, &parts);
        if (parts.size() < 2 || parts.last().isEmpty())
            return syntax(next < e ? next : e);
        if (!(next < e && t.at(next).kind == Token::LParen) && !rowNameIsColumn(t.at(next - 1)))
            return false;
        if (next < e && t.at(next).kind == Token::LParen) {
            // xml's methods are written in lower case; a function keeps its schema.
            static const QStringList xmlMethods = {QStringLiteral("value"), QStringLiteral("query"), QStringLiteral("exist"),
                                                   QStringLiteral("nodes"), QStringLiteral("modify")};
            if (xmlMethods.contains(parts.last()))
                return notSupported(i, QStringLiteral("xml data type methods (%1())").arg(parts.last()));
            if (parts.last().compare(QLatin1String("fn_listextendedproperty"), Qt::CaseInsensitive) == 0)
                return notSupported(i, QStringLiteral("extended properties"));
            return notSupported(i, QStringLiteral("user-defined functions"));
        }
        spaced(out);
        if (parts.last() == QLatin1String("*"))
            out += quoteId(parts.at(parts.size() - 2)) + QStringLiteral(".*");
        else
            out += quoteId(parts.at(parts.size() - 2)) + QLatin1Char('.') + quoteId(parts.last());
        i = next - 1;
        return true;
    }
    if (k.kind == Token::Word) {
        if (k.isWord("CURRENT_TIMESTAMP")) {
            spaced(out);
            out += QStringLiteral("getdate()");
            return true;
        }
        if (oneOf(k, {"CURRENT_USER", "SESSION_USER", "USER"})) {
            spaced(out);
            out += QStringLiteral("'dbo'");
            return true;
        }
        if (k.isWord("SYSTEM_USER")) {
            spaced(out);
            out += QStringLiteral("suser_sname()");
            return true;
        }
        if (oneOf(k, kExprKeywords) || (k.isWord("ROW") && i > b && t.at(i - 1).isWord("CURRENT"))) {
            spaced(out);
            out += k.text.toUpper();
            return true;
        }
    }
    if (!rowNameIsColumn(k))
        return false;
    spaced(out);
    out += quoteId(k.kind == Token::Word ? k.text : k.value);
    return true;
}

bool Rw::literalSql(int i, int b, int cb, int ce, QString &out)
{
    const Token &k = t.at(i);
    switch (k.kind) {
    case Token::String:
    case Token::NString:
        out += k.value.contains(QChar(0)) ? textWithNul(k.value) : k.kind == Token::String ? k.text : quoteText(k.value);
        // Texts compare under the server's collation, columns or not; a text compared
        // with a column takes the column's (which reads a decimal's text by value).
        if (!(i > b && t.at(i - 1).isWord("AS")) && !besideColumn(i, cb, ce))
            out += QStringLiteral(" COLLATE TSQL");
        return true;
    case Token::Number: {
        if (floatLiteralOverflows(k.text))
            return fail(Msg::FloatOutOfRange, k.line, k.text);
        const QString number = k.text.endsWith(u'.') ? k.text + QLatin1Char('0') : k.text;
        // SQLite would read a literal of more digits than a double holds as a double;
        // as text it keeps them until it is stored or converted.
        out += exactLiteralNeedsText(number) ? quoteText(number) : number;
        return true;
    }
    case Token::Hex:
        out += QStringLiteral("X'%1'").arg(k.value.size() % 2 ? QLatin1Char('0') + k.value : k.value);
        return true;
    default:
        return syntax(i);
    }
}

bool Rw::parameterSql(int i, QString &out)
{
    if (!sink)
        return notSupported(i, QStringLiteral("parameters here"));
    sink->append({ParamSource::BatchParam, paramNumber(i), QString(), {}});
    out += u'?';
    return true;
}

bool Rw::variableSql(int i, int e, int cb, int ce, QString &out)
{
    const Token &k = t.at(i);
    if (i + 3 < e && t.at(i + 1).kind == Token::Dot && t.at(i + 2).kind == Token::Word && t.at(i + 3).kind == Token::LParen)
        return notSupported(i, QStringLiteral("xml data type methods (%1())").arg(t.at(i + 2).text));
    spaced(out);
    const QString v = k.text.toUpper();
    if (v == QLatin1String("@@VERSION"))
        out += QStringLiteral("qvn_version()");
    else if (v == QLatin1String("@@IDENTITY"))
        out += QStringLiteral("qvn_identity()");
    else if (v == QLatin1String("@@LOCK_TIMEOUT"))
        out += QStringLiteral("qvn_lock_timeout()");
    else if (v == QLatin1String("@@ROWCOUNT") || v == QLatin1String("@@TRANCOUNT")) {
        if (!sink)
            return notSupported(i, k.text + QStringLiteral(" here"));
        sink->append({v == QLatin1String("@@ROWCOUNT") ? ParamSource::RowCount : ParamSource::TranCount, 0, QString(), {}});
        out += u'?';
    }
    else if (v == QLatin1String("@@ERROR")) {
        if (!sink)
            return notSupported(i, k.text + QStringLiteral(" here"));
        sink->append({ParamSource::Session, ParamSource::LastError, QString(), {}});
        out += u'?';
    }
    else if (v == QLatin1String("@@NESTLEVEL"))
        out += QStringLiteral("qvn_nestlevel()");
    else if (v == QLatin1String("@@SERVERNAME"))
        out += QStringLiteral("serverproperty('ServerName')");
    else if (v == QLatin1String("@@SPID"))
        out += QStringLiteral("51");
    else if (v == QLatin1String("@@LANGUAGE"))
        out += QStringLiteral("'us_english'");
    else if (v == QLatin1String("@@DATEFIRST"))
        out += QStringLiteral("7");
    else if (v.startsWith(QLatin1String("@@")))
        return notSupported(i, k.text);
    else if (!eng->hasVariable(k.text))
        return fail(Msg::VariableNotDeclared, k.line, k.text);
    else if (!sink)
        return notSupported(i, QStringLiteral("variables here"));
    else {
        sink->append({ParamSource::Variable, 0, k.text.mid(1).toLower(), {}});
        // A text variable compares under the server's collation, as a literal does.
        const TypeInfo type = eng->variableType(k.text);
        out += type.valid && type.name == QLatin1String("uniqueidentifier") ? QStringLiteral("? COLLATE QVNGUID")
            : type.valid && type.isCharacter() && !besideColumn(i, cb, ce) ? QStringLiteral("? COLLATE TSQL")
                                                                      : QStringLiteral("?");
    }
    return true;
}

bool Rw::bracket(int i, int close, QString &out)
{
    // Brackets right inside brackets add nothing but depth, of which SQLite's
    // parser has less than T-SQL allows (a subquery keeps its own: in an IN list
    // it is one value).
    int open = i, shut = close;
    while (open + 1 < shut && t.at(open + 1).kind == Token::LParen && match(open + 1, shut) == shut - 1
           && !(open + 2 < shut && (t.at(open + 2).isWord("SELECT") || t.at(open + 2).isWord("WITH")))) {
        ++open;
        --shut;
    }
    out += u'(';
    if (open + 1 < shut && (t.at(open + 1).isWord("SELECT") || t.at(open + 1).isWord("WITH"))) {
        if (!subquery(open, shut, out))
            return false;
    } else if (!expr(open + 1, shut, out)) {
        return false;
    }
    out += u')';
    return true;
}

void Rw::spaced(QString &out)
{
    if (!out.isEmpty() && !out.endsWith(u'(') && !out.endsWith(u' ') && !out.endsWith(u'.'))
        out += u' ';
}

bool Rw::valueKind(int node)
{
    switch (typed()->tree().nodes.at(node).kind) {
    case ExprKind::Literal: case ExprKind::Parameter: case ExprKind::Variable: case ExprKind::Column: case ExprKind::Call:
    case ExprKind::Paren: case ExprKind::Subquery: case ExprKind::Case: case ExprKind::Unary: case ExprKind::Arithmetic:
    case ExprKind::Collate:
        return true;
    default:
        return false;
    }
}

bool Rw::writeChild(int c, int cb, int ce, QString &out)
{
    const ExprNode &n = typed()->tree().nodes.at(c);
    contextB = cb;
    contextE = ce;
    operandStart = true;
    return expr(n.b, n.e, out);
}

bool Rw::walk(int node, int cb, int ce, QString &out)
{
    const ExprNode &n = typed()->tree().nodes.at(node);
    walking.append(node);
    contextB = cb;
    contextE = ce;
    const bool ok = expr(n.b, n.e, out);
    walking.removeLast();
    return ok;
}

bool Rw::writeNode(int node, int cb, int ce, QString &out)
{
    ExprTyper *ty = typed();
    const ExprNode &n = ty->tree().nodes.at(node);
    const int b = n.b;
    switch (n.kind) {
    case ExprKind::Literal:
        if (n.e - b == 1 && (t.at(b).kind == Token::String || t.at(b).kind == Token::NString || t.at(b).kind == Token::Number
                             || t.at(b).kind == Token::Hex))
            return literalSql(b, -1, cb, ce, out);
        if (n.e - b == 1 && t.at(b).isWord("NULL")) {
            out += QStringLiteral("NULL");
            return true;
        }
        if (t.at(b).isOp("$") && t.at(n.e - 1).kind == Token::Number && n.e - b <= 3) {
            // A money literal: $12.50, $-1.50 (its sign after the currency symbol).
            const QString sign = n.e - b == 3 && t.at(b + 1).isOp("-") ? QStringLiteral("-") : QString();
            out += QStringLiteral("qvn_cast(%1, 'money', 0)").arg(quoteText(sign + t.at(n.e - 1).text));
            return true;
        }
        return walk(node, cb, ce, out);  // {d '...'}, {fn ...}
    case ExprKind::Parameter:
        return parameterSql(b, out);
    case ExprKind::Variable:
        return n.e - b == 1 ? variableSql(b, n.e, cb, ce, out) : walk(node, cb, ce, out);
    case ExprKind::Column: {
        QStringList parts;
        int i = b;
        if (n.e - b == 1 || (t.at(b + 1).kind == Token::Dot && readName(b, n.e, &parts) == n.e))
            return nameSql(i, b, n.e, out);
        return walk(node, cb, ce, out);  // type::method
    }
    case ExprKind::Paren: {
        // Brackets right inside brackets add nothing but depth, of which SQLite's parser has
        // less than T-SQL allows (a subquery keeps its own: in an IN list it is one value).
        if (match(b, n.e) != n.e - 1)
            return walk(node, cb, ce, out);
        return bracket(b, n.e - 1, out);
    }
    case ExprKind::Unary: {
        const Token &op = t.at(n.op);
        const int c = ty->child(node, 0);
        const ExprNode &x = ty->tree().nodes.at(c);
        if (op.isOp("+") && x.kind == ExprKind::Unary && t.at(x.op).isOp("+") && x.op == n.op + 1)
            return writeChild(c, cb, ce, out);  // + + x is + x: the others would only add depth
        if (op.isOp("-") && x.kind == ExprKind::Literal && x.e - x.b == 1 && t.at(x.b).kind == Token::Number
            && exactLiteralNeedsText(t.at(x.b).text)) {
            // A negative wide literal keeps its digits too (a minus on text would make it a double).
            const QString number = t.at(x.b).text;
            out += quoteText(QLatin1Char('-') + (number.endsWith(u'.') ? number + QLatin1Char('0') : number));
            return true;
        }
        out += op.text;
        return writeChild(c, cb, ce, out);
    }
    case ExprKind::Collate: {
        const Token &name = t.at(n.op + 1);
        {
            // Two COLLATE clauses of different collations meeting in one comparison: which one
            // decides is not resolved (449).
            const auto &nodes = ty->tree().nodes;
            const int self = ty->outermost(node);
            const int holder = ty->parent(self);
            if (holder >= 0 && nodes.at(holder).kind == ExprKind::Compare && ty->childCount(holder) == 2) {
                int other = ty->child(holder, ty->child(holder, 0) == self ? 1 : 0);
                while (nodes.at(other).kind == ExprKind::Paren && ty->childCount(other) == 1)
                    other = ty->child(other, 0);
                if (nodes.at(other).kind == ExprKind::Collate && nodes.at(other).op >= 0) {
                    const Token &theirs = t.at(nodes.at(other).op + 1);
                    if (theirs.value.compare(name.value, Qt::CaseInsensitive) != 0)
                        return fail(Msg::CollateClauseConflict, name.line, ty->child(holder, 0) == self ? name.value : theirs.value,
                                    ty->child(holder, 0) == self ? theirs.value : name.value);
                }
            }
        }
        if (!writeChild(ty->child(node, 0), cb, ce, out))
            return false;
        if (cp1252::codePageOfCollation(name.value) != 1252)
            return fail(Msg::NotSupported, name.line, name.value, cp1252::collationRefusal(name.value));
        spaced(out);
        const QString c = name.value.toUpper();
        out += c.contains(QLatin1String("_CS")) || c.contains(QLatin1String("BIN")) ? QStringLiteral("COLLATE BINARY") : QStringLiteral("COLLATE TSQL");
        return true;
    }
    case ExprKind::Arithmetic: {
        if (n.childCount != 2)
            return walk(node, cb, ce, out);
        if (t.at(n.op).isOp("&") || t.at(n.op).isOp("|") || t.at(n.op).isOp("^"))
            return bitwiseSql(node, cb, ce, out);
        if (!writeChild(ty->child(node, 0), cb, ce, out))
            return false;
        spaced(out);
        const Token &op = t.at(n.op);
        if (op.isOp("+")) {
            // Text + text joins; a number on either side makes it a sum, as in T-SQL: the
            // types of its operands in the tree tell which.
            const auto joins = plusJoins.constFind(node);
            const bool text = joins != plusJoins.constEnd() ? *joins : joinsTexts(ty->typeOf(ty->child(node, 0)), ty->typeOf(ty->child(node, 1)));
            out += text ? QStringLiteral("||") : QStringLiteral("+");
        } else {
            out += op.text;
        }
        return writeChild(ty->child(node, 1), cb, ce, out);
    }
    case ExprKind::Case: {
        // CASE [operand] WHEN ... THEN ... [ELSE ...] END, each part from its node.
        for (int k = 0; k < n.childCount; ++k) {
            if (!oneOf(t.at(ty->tree().nodes.at(ty->child(node, k)).b - 1), {"CASE", "WHEN", "THEN", "ELSE"}))
                return walk(node, cb, ce, out);
        }
        out += QStringLiteral("CASE");
        for (int k = 0; k < n.childCount; ++k) {
            const int c = ty->child(node, k);
            const Token &before = t.at(ty->tree().nodes.at(c).b - 1);
            if (!before.isWord("CASE")) {
                spaced(out);
                out += before.text.toUpper();
            }
            if (!writeChild(c, cb, ce, out))
                return false;
        }
        spaced(out);
        out += QStringLiteral("END");
        return true;
    }
    case ExprKind::Call: {
        const Token &name = t.at(b);
        if (name.kind == Token::Word && n.e - b == 1)
            {
            int i = b;
            return nameSql(i, b, n.e, out);  // CURRENT_TIMESTAMP, USER...
        }
        if (name.kind != Token::Word || n.op != b || t.at(b + 1).kind != Token::LParen
            || oneOf(name, {"IN", "EXISTS", "AND", "OR", "NOT", "ON", "WHEN", "THEN", "ELSE", "AS", "LIKE", "IS", "BETWEEN", "ALL",
                            "ANY", "SOME", "OVER", "VALUES", "CASE", "BY", "SELECT"}))
            return walk(node, cb, ce, out);  // a schema's function, a method, {fn ...}, NEXT VALUE FOR
        int i = b;
        if (!callSql(i, n.e, out))
            return false;
        // What follows the call in its node: an OVER clause function() did not write, WITHIN
        // GROUP, a method of its value.
        if (i + 1 >= n.e)
            return true;
        contextB = cb;
        contextE = ce;
        return expr(i + 1, n.e, out);
    }
    default:
        return walk(node, cb, ce, out);
    }
}

bool Rw::expr(int b, int e, QString &out)
{
    // The span whose operators an operand's writing asks about: the holder's, when a node's
    // writer writes its operands one by one.
    const int cb = contextB >= 0 ? contextB : b;
    const int ce = contextB >= 0 ? contextE : e;
    contextB = contextE = -1;
    // An operand a node's writer writes: whether exact arithmetic starts at its first token
    // is its holder's to say, as for any other operand.
    const bool asOperand = operandStart;
    operandStart = false;
    planConversions(b, e);
    planArithmetic(b, e);
    if (clashAt >= 0)
        return fail(Msg::OperandTypeClash, t.at(clashAt).line, clashLeft, clashRight);
    if (xmlComparedAt >= 0)
        return fail(Msg::XmlCompared, t.at(xmlComparedAt).line);
    if (variantArithmeticAt >= 0) {
        const Token &op = t.at(variantArithmeticAt);
        const char *name = op.isOp("+") ? "add" : op.isOp("-") ? "subtract" : op.isOp("*") ? "multiply" : op.isOp("/") ? "divide" : "modulo";
        return fail(Msg::InvalidOperand, op.line, QStringLiteral("sql_variant"), QLatin1String(name));
    }
    if (variantComparedAt >= 0)
        return notSupported(variantComparedAt, QStringLiteral("comparing sql_variant values, whose base types it does not keep"));
    if (untypedCallAt >= 0)
        return notSupported(untypedCallAt, QStringLiteral("the value of %1() meeting a string here, as its type is not known")
                                               .arg(t.at(untypedCallAt).text.toUpper()));
    // A condition is written from its node: AND, OR, NOT, IS NULL, EXISTS, the comparisons,
    // BETWEEN, LIKE and IN from the SQL of their operands; a value from its node too, of the
    // kinds writeNode takes. The tokens are walked where no node stands (keywords, lists, a
    // text that is no batch's), and for what writeNode hands back to the walk.
    ExprTyper *const ty = typed();
    for (int i = b; i < e; ++i) {
        const Token &k = t.at(i);
        const auto space = [&]() { spaced(out); };
        const QVector<int> nodesHere = ty ? ty->startingAt(i, e) : QVector<int>();
        if (const int node = ty ? ty->widestAt(i, e) : -1; node >= 0 && !walking.contains(node) && isCondition(node)) {
            space();
            if (!condition(node, out))
                return false;
            i = ty->tree().nodes.at(node).e - 1;
            continue;
        }
        // The value that starts here: the widest one.
        const auto valueAt = std::find_if(nodesHere.begin(), nodesHere.end(), [this](int n) { return valueKind(n) && !walking.contains(n); });
        const int value = valueAt != nodesHere.end() ? *valueAt : -1;
        if (value >= 0 && value != convertingAt && conversions.contains(value)) {
            // A string meeting a date or a number is read as that type, as SQL Server
            // converts by the precedence of data types: at the operand node it is noted for.
            space();
            if (!writeConversion(value, out))
                return false;
            i = ty->tree().nodes.at(value).e - 1;
            continue;
        }
        if ((k.kind != Token::Op || k.isOp("-") || k.isOp("+") || k.isOp("$")) && arithStart(i, asOperand ? -1 : b, e)) {
            // Decimal and money arithmetic is worked out exactly, as SQL Server does: at the
            // operand that starts here.
            QString arith;
            const int node = ty ? ty->operandAt(i, e) : -1;
            const int r = !walking.contains(node) ? exactArithmetic(node, cb, ce, arith) : 0;
            if (r < 0)
                return false;
            if (r > 0) {
                space();
                out += arith;
                i = ty->tree().nodes.at(node).e - 1;
                continue;
            }
        }
        // The value that starts here, written from its node (a subquery by the statement's writer).
        if (value >= 0 && ty->tree().nodes.at(value).kind != ExprKind::Subquery) {
            space();
            if (!writeNode(value, cb, ce, out))
                return false;
            i = ty->tree().nodes.at(value).e - 1;
            continue;
        }
        switch (k.kind) {
        case Token::Word:
        case Token::QuotedId: {
            if (k.isWord("NOT") && i + 1 < e && t.at(i + 1).isWord("NOT")
                && (i <= b || t.at(i - 1).kind == Token::LParen || oneOf(t.at(i - 1), {"AND", "OR", "NOT", "WHERE", "WHEN", "HAVING", "ON"}))) {
                // NOT NOT x is x (NULL stays NULL): the pair would only add depth.
                ++i;
                continue;
            }
            const bool call = i + 1 < e && t.at(i + 1).kind == Token::LParen;
            const bool dotted = i + 1 < e && t.at(i + 1).kind == Token::Dot;
            if (k.kind == Token::QuotedId && call)
                return notSupported(i, QStringLiteral("a function named in brackets or quotes (%1)").arg(k.text));
            if (k.kind == Token::Word && call && !dotted) {
                if (oneOf(k, {"IN", "EXISTS", "AND", "OR", "NOT", "ON", "WHEN", "THEN", "ELSE", "AS", "LIKE", "IS",
                              "BETWEEN", "ALL", "ANY", "SOME", "OVER", "VALUES", "CASE", "BY", "SELECT"})) {
                    space();
                    out += k.text.toUpper();
                    continue;
                }
                if (!callSql(i, e, out))
                    return false;
                continue;
            }
            if (k.isWord("COLLATE") && i + 1 < e) {
                if (cp1252::codePageOfCollation(t.at(i + 1).value) != 1252)
                    return fail(Msg::NotSupported, t.at(i + 1).line, t.at(i + 1).value, cp1252::collationRefusal(t.at(i + 1).value));
                space();
                const QString c = t.at(i + 1).value.toUpper();
                out += c.contains(QLatin1String("_CS")) || c.contains(QLatin1String("BIN")) ? QStringLiteral("COLLATE BINARY")
                                                                                           : QStringLiteral("COLLATE TSQL");
                ++i;
                continue;
            }
            if (!nameSql(i, b, e, out))
                return false;
            continue;
        }
        case Token::String:
        case Token::NString:
        case Token::Number:
        case Token::Hex:
            space();
            if (!literalSql(i, b, cb, ce, out))
                return false;
            continue;
        case Token::Param:
            space();
            if (!parameterSql(i, out))
                return false;
            continue;
        case Token::Variable:
            if (!variableSql(i, e, cb, ce, out))
                return false;
            continue;
        case Token::Op: {
            if (k.isOp("+") && i + 1 < e && t.at(i + 1).isOp("+") && signAt(i))
                continue;  // + + x is + x: the others would only add depth
            space();
            if (k.isOp("+")) {
                // Text + text joins; a number on either side makes it a sum, as in T-SQL: the
                // types of its operands in the tree tell which.
                const int plusNode = ty ? ty->operatorNode(i) : -1;
                const auto joins = plusJoins.constFind(plusNode);
                bool text = false;
                if (plusNode >= 0 && joins != plusJoins.constEnd()) {
                    text = *joins;
                } else if (plusNode >= 0 && ty->isArithmetic(plusNode)) {
                    const int node = plusNode;
                    text = joinsTexts(ty->typeOf(ty->child(node, 0)), ty->typeOf(ty->child(node, 1)));
                } else if (!signAt(i)) {
                    return notSupported(i, QStringLiteral("the operator + where the types of its operands are not known"));
                }
                out += text ? QStringLiteral("||") : QStringLiteral("+");
            } else if (k.isOp("-") && i + 1 < e && t.at(i + 1).kind == Token::Number && signAt(i)
                       && exactLiteralNeedsText(t.at(i + 1).text)) {
                // A negative wide literal keeps its digits too (a minus on text would make it a double).
                const QString number = t.at(i + 1).text;
                out += quoteText(QLatin1Char('-') + (number.endsWith(u'.') ? number + QLatin1Char('0') : number));
                ++i;
            } else if (k.isOp("$") && i + 1 < e && t.at(i + 1).kind == Token::Number) {
                // A money literal ($1.23).
                out += QStringLiteral("qvn_cast(%1, 'money', 0)").arg(quoteText(t.at(i + 1).text));
                ++i;
            } else if (k.isOp("!<")) {
                out += QStringLiteral(">=");
            } else if (k.isOp("!>")) {
                out += QStringLiteral("<=");
            } else if (k.isOp("^") || k.isOp("::") || k.isOp("+=") || k.isOp("-=") || k.isOp("*=") || k.isOp("/=")) {
                return notSupported(i, QStringLiteral("the operator ") + k.text);
            } else if ((k.isOp("&") || k.isOp("|")) && !bitwiseOperands(i)) {
                return false;
            } else {
                out += k.text;
            }
            continue;
        }
        case Token::Comma:
            out += QStringLiteral(", ");
            continue;
        case Token::Dot:
            out += u'.';
            continue;
        case Token::LParen: {
            const int close = match(i, e);
            if (close < 0)
                return syntax(i);
            space();
            if (!bracket(i, close, out))
                return false;
            i = close;
            continue;
        }
        default:
            return syntax(i);
        }
    }
    return true;
}

bool Rw::tableFactor(int &i, int e, QString &out)
{
    QString alias;
    const FromItem *item = fromItemAt(i);
    if (t.at(i).kind == Token::LParen) {
        const int close = match(i, e);
        if (close < 0)
            return syntax(i);
        out += u'(';
        if (t.at(i + 1).isWord("SELECT") || t.at(i + 1).isWord("WITH")) {
            // A derived table reads a keyed table in its key's order, as a statement does.
            keyOrderWanted = true;
            if (item && item->derived && item->columnsB >= 0) {
                // `(query) AS x (c1, c2)`: its columns named by a common table expression of their own.
                QStringList names;
                for (int k = item->columnsB + 1; k < item->columnsE; ++k)
                    if (t.at(k).isName())
                        names << quoteId(t.at(k).value);
                out += QStringLiteral("WITH \"qvn_columns\"(%1) AS (").arg(names.join(QStringLiteral(", ")));
                ++nestedQueries;
                const bool written = select(i + 1, close, out, nullptr);
                --nestedQueries;
                if (!written)
                    return false;
                out += QStringLiteral(") SELECT * FROM \"qvn_columns\"");
            } else {
                ++nestedQueries;
                const bool written = select(i + 1, close, out, nullptr);
                --nestedQueries;
                if (!written)
                    return false;
            }
        } else if (!from(i + 1, close, out)) {
            return false;
        }
        out += u')';
        i = close + 1;
    } else if (t.at(i).isName() || t.at(i).kind == Token::Dot) {
        QStringList parts;
        const int next = readName(i, e, &parts);
        if (next < e && t.at(next).kind == Token::LParen) {
            const QString f = parts.last().toLower();
            return notSupported(i, f == QLatin1String("fn_listextendedproperty") ? QStringLiteral("extended properties")
                                   : f == QLatin1String("containstable") || f == QLatin1String("freetexttable")
                                       ? QStringLiteral("full-text search")
                                   : parts.size() == 1 && t.at(i).isWord("VALUES") ? QStringLiteral("table value constructors (VALUES in FROM)")
                                                                                   : QStringLiteral("table-valued functions"));
        }
        ObjectRef ref;
        if (parts.size() == 1 && ctes.contains(parts.first().toLower())) {
            const bool self = parts.first().toLower() == recursion.name;
            recursion.referenced = recursion.referenced || self;
            out += quoteId(self && !recursion.physical.isEmpty() ? recursion.physical : parts.first());
        } else {
            if (!resolve(parts, t.at(i).line, &ref, err))
                return false;
            out += ref.physical;
        }
        alias = parts.last();
        i = next;
    } else if (t.at(i).kind == Token::Variable && !t.at(i).text.startsWith(QLatin1String("@@"))) {
        return notSupported(i, QStringLiteral("table variables"));
    } else {
        return syntax(i);
    }
    if (i < e && t.at(i).isWord("AS")) {
        ++i;
        if (i >= e || !(t.at(i).isName() || t.at(i).isString()))
            return syntax(i);
        alias = t.at(i).value;
        ++i;
    } else if (i < e && (t.at(i).kind == Token::QuotedId || (t.at(i).kind == Token::Word && !oneOf(t.at(i), kNotAlias)))) {
        alias = t.at(i).value;
        ++i;
    }
    // Table hints change nothing here; a hint SQL Server does not know is refused (321).
    if (i + 1 < e && t.at(i).isWord("WITH") && t.at(i + 1).kind == Token::LParen) {
        const int close = match(i + 1, e);
        if (close < 0)
            return syntax(i + 1);
        for (int h = i + 2; h < close; ++h) {
            if (t.at(h).kind == Token::LParen) {
                h = match(h, close);
                if (h < 0)
                    return syntax(i + 1);
                continue;
            }
            if (t.at(h).kind == Token::Word && (h == i + 2 || t.at(h - 1).kind == Token::Comma) && !isTableHint(t.at(h)))
                return fail(Msg::UnknownTableHint, t.at(h).line, t.at(h).text);
        }
        i = close + 1;
    } else if (i + 1 < e && t.at(i).kind == Token::LParen
               && oneOf(t.at(i + 1), {"NOLOCK", "READUNCOMMITTED", "HOLDLOCK", "ROWLOCK", "TABLOCK", "UPDLOCK", "READPAST"})) {
        const int close = match(i, e);
        i = close + 1;
    }
    if (item && item->columnsB >= 0 && i == item->columnsB)
        i = item->columnsE + 1;  // written above
    if (!alias.isEmpty())
        out += QStringLiteral(" AS ") + quoteId(alias);
    return true;
}

bool Rw::isTableHint(const Token &k)
{
    return oneOf(k, {"NOEXPAND", "INDEX", "FORCESEEK", "FORCESCAN", "HOLDLOCK", "NOLOCK", "NOWAIT", "PAGLOCK", "READCOMMITTED",
                     "READCOMMITTEDLOCK", "READPAST", "READUNCOMMITTED", "REPEATABLEREAD", "ROWLOCK", "SERIALIZABLE", "SNAPSHOT",
                     "SPATIAL_WINDOW_MAX_CELLS", "TABLOCK", "TABLOCKX", "UPDLOCK", "XLOCK", "KEEPIDENTITY", "KEEPDEFAULTS",
                     "IGNORE_CONSTRAINTS", "IGNORE_TRIGGERS"});
}

bool Rw::from(int b, int e, QString &out)
{
    bool expectTable = true;
    int i = b;
    while (i < e) {
        const Token &k = t.at(i);
        if (expectTable) {
            if (!tableFactor(i, e, out))
                return false;
            expectTable = false;
            continue;
        }
        if (k.kind == Token::Comma) {
            out += QStringLiteral(", ");
            expectTable = true;
            ++i;
            continue;
        }
        if ((k.isWord("CROSS") || k.isWord("OUTER")) && i + 1 < e && t.at(i + 1).isWord("APPLY"))
            return notSupported(i, QStringLiteral("APPLY"));
        if (oneOf(k, {"INNER", "LEFT", "RIGHT", "FULL", "OUTER", "CROSS"})) {
            out += u' ' + k.text.toUpper();
            ++i;
            continue;
        }
        if (k.isWord("JOIN")) {
            out += QStringLiteral(" JOIN ");
            expectTable = true;
            ++i;
            continue;
        }
        if (k.isWord("ON")) {
            const int end = findTop(i + 1, e, [&](int j) {
                return t.at(j).kind == Token::Comma || oneOf(t.at(j), {"INNER", "LEFT", "RIGHT", "FULL", "CROSS", "JOIN"});
            });
            out += QStringLiteral(" ON ");
            if (!expr(i + 1, end, out))
                return false;
            i = end;
            continue;
        }
        return syntax(i);
    }
    if (expectTable)
        return syntax(e);
    return true;
}

bool Rw::splitFrom(int b, int e, QVector<Factor> *factors)
{
    int i = b;
    QStringList pending;
    while (i < e) {
        Factor f;
        f.joinWords = pending;
        f.b = i;
        if (t.at(i).kind == Token::LParen) {
            const int close = match(i, e);
            if (close < 0)
                return syntax(i);
            i = close + 1;
        } else if (t.at(i).isName() || t.at(i).kind == Token::Dot) {
            QStringList parts;
            i = readName(i, e, &parts);
            f.alias = parts.last();
        } else if (t.at(i).kind == Token::Variable && !t.at(i).text.startsWith(QLatin1String("@@"))) {
            return notSupported(i, QStringLiteral("table variables"));
        } else {
            return syntax(i);
        }
        if (i < e && t.at(i).isWord("AS"))
            ++i;
        if (i < e && (t.at(i).kind == Token::QuotedId || (t.at(i).kind == Token::Word && !oneOf(t.at(i), kNotAlias)))) {
            f.alias = t.at(i).value;
            f.explicitAlias = true;
            ++i;
        }
        if (i + 1 < e && t.at(i).isWord("WITH") && t.at(i + 1).kind == Token::LParen)
            i = match(i + 1, e) + 1;
        f.e = i;
        pending.clear();
        if (i < e && t.at(i).isWord("ON")) {
            f.onB = i + 1;
            f.onE = findTop(i + 1, e, [&](int j) {
                return t.at(j).kind == Token::Comma || oneOf(t.at(j), {"INNER", "LEFT", "RIGHT", "FULL", "CROSS", "JOIN"});
            });
            i = f.onE;
        }
        factors->append(f);
        while (i < e && (t.at(i).kind == Token::Comma || oneOf(t.at(i), {"INNER", "LEFT", "RIGHT", "FULL", "OUTER", "CROSS", "JOIN"}))) {
            pending << (t.at(i).kind == Token::Comma ? QStringLiteral(",") : t.at(i).text.toUpper());
            const bool joined = t.at(i).kind == Token::Comma || t.at(i).isWord("JOIN");
            ++i;
            if (joined)
                break;
        }
    }
    return true;
}

bool Rw::innerJoin(const QStringList &words)
{
    return words.isEmpty() || words == QStringList{QStringLiteral(",")} || words == QStringList{QStringLiteral("JOIN")}
        || words == QStringList{QStringLiteral("INNER"), QStringLiteral("JOIN")} || words == QStringList{QStringLiteral("CROSS"), QStringLiteral("JOIN")};
}

bool Rw::fromWithoutTarget(const QVector<Factor> &factors, int target, QString *rest, QString *moved, QVector<ParamSource> *movedMarks)
{
    const Factor &tf = factors.at(target);
    if (!innerJoin(tf.joinWords))
        return notSupported(tf.b, QStringLiteral("an outer join with the table being changed"));
    QList<QPair<int, int>> conditions;
    if (tf.onB >= 0)
        conditions.append({tf.onB, tf.onE});
    bool first = true;
    for (int k = 0; k < factors.size(); ++k) {
        if (k == target)
            continue;
        const Factor &f = factors.at(k);
        int i = f.b;
        if (first) {
            if (!innerJoin(f.joinWords) && k > target)
                return notSupported(f.b, QStringLiteral("an outer join with the table being changed"));
            if (f.onB >= 0)
                conditions.append({f.onB, f.onE});
            if (!tableFactor(i, f.e, *rest))
                return false;
            first = false;
            continue;
        }
        *rest += u' ' + f.joinWords.join(u' ') + u' ';
        if (!tableFactor(i, f.e, *rest))
            return false;
        if (f.onB >= 0) {
            *rest += QStringLiteral(" ON ");
            if (!expr(f.onB, f.onE, *rest))
                return false;
        }
    }
    // The moved conditions are written after the rest; so are their marks.
    for (const auto &c : conditions) {
        const int before = sink ? int(sink->size()) : 0;
        if (!moved->isEmpty())
            *moved += QStringLiteral(" AND ");
        *moved += u'(';
        if (!expr(c.first, c.second, *moved))
            return false;
        *moved += u')';
        if (sink) {
            movedMarks->append(sink->mid(before));
            sink->resize(before);
        }
    }
    return true;
}

bool Rw::hasAggregate(int b, int e) const
{
    for (int k = b; k + 1 < e; ++k) {
        if (t.at(k).kind == Token::LParen && (t.at(k + 1).isWord("SELECT") || t.at(k + 1).isWord("WITH"))) {
            const int close = match(k, e);
            if (close < 0)
                return true;
            k = close;
        } else if (t.at(k).kind == Token::Word && t.at(k + 1).kind == Token::LParen
                   && oneOf(t.at(k), {"COUNT", "COUNT_BIG", "SUM", "AVG", "MIN", "MAX", "STDEV", "STDEVP", "VAR", "VARP",
                                      "CHECKSUM_AGG", "GROUPING", "STRING_AGG"})) {
            return true;
        }
    }
    return false;
}

QString Rw::scanKeyOrder(int b, int e)
{
    if (b >= e || !(t.at(b).isName() || t.at(b).kind == Token::Dot))
        return QString();
    QStringList parts;
    int i = readName(b, e, &parts);
    if (parts.size() == 1 && ctes.contains(parts.first().toLower()))
        return QString();
    QString alias = parts.last();
    if (i < e && t.at(i).isWord("AS")) {
        ++i;
        if (i >= e || !t.at(i).isName())
            return QString();
        alias = t.at(i++).value;
    } else if (i < e && (t.at(i).kind == Token::QuotedId || (t.at(i).kind == Token::Word && !oneOf(t.at(i), kNotAlias)))) {
        alias = t.at(i++).value;
    }
    if (i + 1 < e && (t.at(i).isWord("WITH") || t.at(i).kind == Token::LParen)) {
        const int open = t.at(i).kind == Token::LParen ? i : i + 1;
        i = t.at(open).kind == Token::LParen ? match(open, e) + 1 : e + 1;
    }
    ObjectRef ref;
    if (i != e || !resolve(parts, t.at(b).line, &ref, nullptr) || ref.isCatalog || ref.isCte || ref.xtype != QLatin1String("U"))
        return QString();
    QStringList items;
    QList<bool> descending;
    const QStringList keys = eng->keyOrderColumns(ref, &descending);
    for (int k = 0; k < keys.size(); ++k)
        items << quoteId(alias) + u'.' + quoteId(keys.at(k)) + (descending.value(k) ? QStringLiteral(" DESC") : QString());
    return items.join(QStringLiteral(", "));
}

bool Rw::core(int b, int e, QString &out, QString *limit, QVector<ParamSource> *limitParams, QVector<bool> *anonymous,
              QString *keyOrder)
{
    const QString inject = std::exchange(injectItems, QString());
    if (!t.at(b).isWord("SELECT"))
        return syntax(b);
    out += QStringLiteral("SELECT ");
    int i = b + 1;
    if (i < e && (t.at(i).isWord("ALL") || t.at(i).isWord("DISTINCT"))) {
        if (t.at(i).isWord("DISTINCT"))
            keyOrder = nullptr;
        out += t.at(i).text.toUpper() + u' ';
        ++i;
    }
    const int marksBefore = sink ? int(sink->size()) : 0;
    if (i < e && t.at(i).isWord("TOP")) {
        ++i;
        if (i < e && t.at(i).kind == Token::LParen) {
            if (eng->profile() == VersionProfile::Sql2000)
                return fail(Msg::SyntaxNear, t.at(i).line, QStringLiteral("("));
            const int close = match(i, e);
            if (close < 0)
                return syntax(i);
            QString l;
            if (!expr(i + 1, close, l))
                return false;
            *limit = l;
            i = close + 1;
        } else if (i < e && (t.at(i).kind == Token::Number || t.at(i).kind == Token::Param || t.at(i).kind == Token::Variable)) {
            QString l;
            if (!expr(i, i + 1, l))
                return false;
            *limit = l;
            ++i;
        } else {
            return syntax(i < e ? i : e);
        }
        if (i < e && t.at(i).isWord("PERCENT")) {
            // TOP 100 PERCENT keeps every row (older view scripts write it before ORDER BY).
            if (limit->trimmed() != QLatin1String("100") && limit->trimmed() != QLatin1String("(100)"))
                return notSupported(i, QStringLiteral("TOP ... PERCENT below 100"));
            limit->clear();
            ++i;
        }
        if (i + 1 < e && t.at(i).isWord("WITH") && t.at(i + 1).isWord("TIES"))
            return notSupported(i, QStringLiteral("TOP ... WITH TIES"));
        // A negative count is refused (SQLite would read it as no limit).
        if (!limit->isEmpty())
            *limit = QStringLiteral("qvn_rows(%1, 0)").arg(*limit);
        // The limit goes to the end of the statement, and so do its marks.
        if (sink) {
            *limitParams = sink->mid(marksBefore);
            sink->resize(marksBefore);
        }
    }
    auto clause = [&](int j) {
        return oneOf(t.at(j), {"FROM", "WHERE", "GROUP", "HAVING", "INTO", "OPTION", "FOR", "ORDER"});
    };
    const int listEnd = findTop(i, e, clause);
    fromSources.clear();
    fromComplete = true;
    // A member of a recursive CTE's body carries the level (the cores inside it do not).
    const bool levelMember = recursion.levelPending;
    recursion.levelPending = false;
    recursion.inFrom = false;
    if (listEnd < e && t.at(listEnd).isWord("FROM"))
        learnFrom(listEnd + 1, findTop(listEnd + 1, e, clause));
    const bool recursiveMember = levelMember && recursion.inFrom;
    const QVector<FromSource> sources = fromSources;
    const bool grouped = fromGrouped;
    bool starTypesKnown = fromComplete;
    if (listEnd == i)
        return syntax(i);
    if (!inject.isEmpty())
        out += inject + QStringLiteral(", ");
    // Select list, item by item.
    QVector<QPair<int, int>> items;
    splitArgs(i, listEnd, &items);
    if (keyOrder && hasAggregate(i, listEnd))
        keyOrder = nullptr;
    bool hasStar = false;
    QVector<bool> anon;
    QStringList types;
    for (int n = 0; n < items.size(); ++n) {
        const int ib = items.at(n).first;
        const int ie = items.at(n).second;
        if (ib >= ie)
            return syntax(ie);
        if (n > 0)
            out += QStringLiteral(", ");
        if (ie - ib >= 3 && (t.at(ib).isName() || t.at(ib).isString() || t.at(ib).kind == Token::Variable) && t.at(ib + 1).isOp("=")) {
            QString value;
            if (!expr(ib + 2, ie, value))
                return false;
            const QString alias = t.at(ib).kind == Token::Variable ? t.at(ib).text : t.at(ib).value;
            out += value + QStringLiteral(" AS ") + quoteId(alias);
            anon.append(false);
            if (anonymous)
                types.append(itemType(ib + 2, ie));
            if (anonymous && declaredTypes)
                declaredTypes->append(declaredTypeOf(ib + 2, ie));
            continue;
        }
        const Token &last = t.at(ie - 1);
        if (grouped && last.isOp("*")) {
            // SQLite would name the columns of one name apart: each is named as its table names it.
            const QString of = ie - ib >= 3 && t.at(ie - 2).kind == Token::Dot ? t.at(ie - 3).value.toLower() : QString();
            QStringList named;
            bool known = true;
            for (const FromSource &src : sources) {
                if (!of.isEmpty() && src.alias != of)
                    continue;
                known = known && !src.names.isEmpty() && src.names.size() == src.columns.size();
                for (const QString &name : src.names)
                    named << quoteId(src.alias) + u'.' + quoteId(name) + QStringLiteral(" AS ") + quoteId(name);
            }
            if (known && !named.isEmpty())
                out += named.join(QStringLiteral(", "));
            else if (!expr(ib, ie, out))
                return false;
        } else if (int valueE = ie, aliasAt = trailingAlias(ib, ie, &valueE); aliasAt >= 0) {
            // The value, then its alias as the tree read it (`x AS name`, `x name`, `x 'name'`).
            if (!expr(ib, valueE, out))
                return false;
            out += QStringLiteral(" AS ") + quoteId(t.at(aliasAt).value);
        } else if (!expr(ib, ie, out)) {
            return false;
        }
        if (last.isOp("*")) {
            hasStar = true;
            // * and alias.* stand for the columns of the tables they name, in order.
            if (anonymous) {
                const QString of = ie - ib >= 3 && t.at(ie - 2).kind == Token::Dot ? t.at(ie - 3).value.toLower() : QString();
                bool found = false;
                for (const FromSource &src : sources) {
                    if (of.isEmpty() || src.alias == of) {
                        types << src.types;
                        found = true;
                    }
                }
                starTypesKnown = starTypesKnown && found;
                for (const FromSource &src : sources)
                    if (declaredTypes && (of.isEmpty() || src.alias == of))
                        *declaredTypes << src.declared;
            }
            continue;
        }
        bool plainColumn = true;
        for (int k = ib; k < ie && plainColumn; ++k)
            plainColumn = t.at(k).isName() || t.at(k).kind == Token::Dot;
        int xe = ie;
        const bool aliased = trailingAlias(ib, ie, &xe) >= 0;
        if (grouped && plainColumn && !aliased)
            out += QStringLiteral(" AS ") + quoteId(last.value);  // a column takes its own name, not SQLite's "k:1"
        anon.append(!plainColumn && !aliased);
        if (anonymous) {
            const int te = plainColumn ? ie : xe;
            types.append(itemType(ib, te));
            if (declaredTypes)
                declaredTypes->append(declaredTypeOf(ib, te));
        }
    }
    if (levelMember)
        out += recursiveMember ? QStringLiteral(", qvn_cte_level(\"qvn_level\" + 1, %1) AS \"qvn_level\"").arg(maxRecursion)
                               : QStringLiteral(", 0 AS \"qvn_level\"");
    if (anonymous)
        *anonymous = hasStar ? QVector<bool>() : anon;
    if (anonymous && itemTypes)
        *itemTypes = hasStar && !starTypesKnown ? QStringList() : types;
    i = listEnd;
    const QStringList aliases = selectAliases(b, e);
    while (i < e) {
        const Token &k = t.at(i);
        const int next = findTop(i + 1, e, clause);
        if ((k.isWord("WHERE") || k.isWord("GROUP") || k.isWord("HAVING")) && !noAliasOutOfPlace(i + 1, next, aliases, sources))
            return false;
        if (k.isWord("FROM")) {
            out += QStringLiteral(" FROM ");
            if (!from(i + 1, next, out))
                return false;
            if (keyOrder)
                *keyOrder = scanKeyOrder(i + 1, next);
        } else if (k.isWord("WHERE")) {
            out += QStringLiteral(" WHERE ");
            if (!expr(i + 1, next, out))
                return false;
        } else if (k.isWord("GROUP") && i + 1 < e && t.at(i + 1).isWord("BY")) {
            if (keyOrder)
                keyOrder->clear();
            out += QStringLiteral(" GROUP BY ");
            if (!expr(i + 2, next, out))
                return false;
        } else if (k.isWord("HAVING")) {
            if (keyOrder)
                keyOrder->clear();
            out += QStringLiteral(" HAVING ");
            if (!expr(i + 1, next, out))
                return false;
        } else if (k.isWord("OPTION")) {
            // Query hints: nothing to do.
        } else if (k.isWord("INTO")) {
            return notSupported(i, QStringLiteral("SELECT ... INTO"));
        } else if (k.isWord("FOR") && i >= 2 && t.at(i - 1).isWord("VALUE") && t.at(i - 2).isWord("NEXT")) {
            return notSupported(i - 2, QStringLiteral("sequences (NEXT VALUE FOR)"));
        } else if (k.isWord("FOR")) {
            return notSupported(i, QStringLiteral("FOR XML / FOR BROWSE"));
        } else {
            return syntax(i);
        }
        i = next;
    }
    lastCoreSources = sources;
    lastCoreAliases = aliases;
    return true;
}

bool Rw::recursiveCte(const QString &name, QStringList columns, int b, int e, const QString &before, QString &out)
{
    const QString inner = QStringLiteral("qvn_recursive_%1").arg(++recursiveCount);
    QString body;
    int depth = 0;
    int start = b;
    QString op;
    QString firstMember;
    const Recursion outer = recursion;
    recursion = Recursion();
    recursion.name = name.toLower();
    recursion.physical = inner;
    bool ok = true;
    for (int j = b; j <= e && ok; ++j) {
        const bool end = j == e;
        if (!end) {
            const Token &k = t.at(j);
            if (k.kind == Token::LParen)
                ++depth;
            else if (k.kind == Token::RParen)
                --depth;
            if (depth != 0 || !(k.isWord("UNION") || k.isWord("EXCEPT") || k.isWord("INTERSECT")))
                continue;
        }
        if (start >= j) {
            ok = syntax(j);
            break;
        }
        QString member;
        if (t.at(start).kind == Token::LParen && match(start, j) == j - 1) {
            QString nested;
            ok = select(start + 1, j - 1, nested, nullptr);
            member = QStringLiteral("SELECT *, 0 AS \"qvn_level\" FROM (") + nested + u')';
        } else {
            QString limit;
            QVector<ParamSource> limitParams;
            recursion.levelPending = true;
            ok = core(start, j, member, &limit, &limitParams, nullptr);
            recursion.levelPending = false;
            if (ok && !limit.isEmpty())
                ok = notSupported(start, QStringLiteral("TOP inside UNION"));
        }
        if (firstMember.isEmpty())
            firstMember = member;
        body += op + member;
        if (!end) {
            op = u' ' + t.at(j).text.toUpper();
            if (j + 1 < e && t.at(j + 1).isWord("ALL")) {
                op += QStringLiteral(" ALL");
                ++j;
            }
            op += u' ';
            start = j + 1;
        }
    }
    recursion = outer;
    if (!ok)
        return false;
    if (columns.isEmpty()) {
        // The anchor names the columns: SQLite tells its names once it has read it.
        QString probe = firstMember;
        if (!before.isEmpty())
            probe = QStringLiteral("WITH ") + before.chopped(2) + u' ' + probe;
        const Statement s = eng->prepare(probe, t.at(b).line, err);
        if (!s)
            return false;
        const int n = sqlite3_column_count(s.get());
        for (int c = 0; c + 1 < n; ++c)
            columns << QString::fromUtf8(sqlite3_column_name(s.get(), c));
    }
    QStringList quoted;
    for (const QString &c : std::as_const(columns))
        quoted << quoteId(c);
    const QString list = quoted.join(QStringLiteral(", "));
    out += QStringLiteral("%1(%2, \"qvn_level\") AS (%3), %4(%2) AS (SELECT %2 FROM %1)").arg(quoteId(inner), list, body, quoteId(name));
    return true;
}

bool Rw::cteList(int &i, int e, QString &out)
{
    const int listStart = int(out.size());
    while (true) {
        if (i >= e || !t.at(i).isName())
            return syntax(i < e ? i : e);
        const QString name = t.at(i).value;
        const bool target = !through.name.isEmpty() && name.toLower() == through.name;
        const int cteStart = int(out.size());
        const int marksBefore = sink ? int(sink->size()) : 0;
        out += quoteId(name);
        ++i;
        QStringList columns;
        if (i < e && t.at(i).kind == Token::LParen) {
            const int close = match(i, e);
            if (close < 0)
                return syntax(i);
            out += u'(';
            if (target) {
                for (const QString &n : std::as_const(through.names))
                    out += quoteId(n) + QStringLiteral(", ");
            }
            for (int k = i + 1; k < close; ++k) {
                out += t.at(k).kind == Token::Comma ? QStringLiteral(", ") : quoteId(t.at(k).value);
                if (t.at(k).kind != Token::Comma)
                    columns << t.at(k).value;
            }
            out += u')';
            i = close + 1;
        }
        if (i >= e || !t.at(i).isWord("AS") || i + 1 >= e || t.at(i + 1).kind != Token::LParen)
            return syntax(i < e ? i : e);
        const int close = match(i + 1, e);
        if (close < 0)
            return syntax(i + 1);
        out += QStringLiteral(" AS (");
        learnCte(name, columns, i + 2, close);
        ctes.insert(name.toLower());
        const Recursion outer = recursion;
        recursion = Recursion();
        recursion.name = name.toLower();
        if (target)
            injectItems = through.items;
        else
            keyOrderWanted = true;  // read as a derived table is
        const bool ok = select(i + 2, close, out, nullptr);
        injectItems.clear();
        const bool recursive = recursion.referenced;
        recursion = outer;
        if (!ok)
            return false;
        if (recursive) {
            // Read again, with the level that stops it.
            out.truncate(cteStart);
            if (sink)
                sink->resize(marksBefore);
            if (!recursiveCte(name, columns, i + 2, close, out.mid(listStart, cteStart - listStart), out))
                return false;
        } else {
            out += u')';
        }
        i = close + 1;
        if (i < e && t.at(i).kind == Token::Comma) {
            out += QStringLiteral(", ");
            ++i;
            continue;
        }
        return true;
    }
}

bool Rw::select(int b, int e, QString &out, QVector<bool> *anonymous)
{
    const bool wantKeyOrder = keyOrderWanted;
    keyOrderWanted = false;
    int i = b;
    if (t.at(i).isWord("WITH")) {
        out += QStringLiteral("WITH ");
        ++i;
        if (!cteList(i, e, out))
            return false;
        out += u' ';
    }
    // A whole query in parentheses.
    if (t.at(i).kind == Token::LParen && match(i, e) == e - 1) {
        out += u'(';
        keyOrderWanted = wantKeyOrder;
        if (!select(i + 1, e - 1, out, anonymous))
            return false;
        out += u')';
        return true;
    }
    // Members of UNION / EXCEPT / INTERSECT, then ORDER BY for the whole.
    const int orderAt = findTop(i, e, [&](int j) { return t.at(j).isWord("ORDER") && j + 1 < e && t.at(j + 1).isWord("BY"); });
    QStringList ops;
    const QVector<QPair<int, int>> members = setMembers(i, orderAt, &ops);
    QString limit;
    QVector<ParamSource> limitParams;
    QString keyOrder;
    if (members.size() > 1)
        planSetConversions(members);
    // INTERSECT binds tighter than UNION and EXCEPT, which go left to right ("Set Operators -
    // EXCEPT and INTERSECT"); SQLite reads them all left to right, so a run of members joined
    // by INTERSECT among others is written as a query of its own.
    const QString intersect = QStringLiteral("INTERSECT");
    const bool mixed = ops.contains(intersect) && ops.count(intersect) < ops.size();
    // The declared types of a set operation's columns are not worked out: they are told of one SELECT only.
    QStringList *const soleDeclared = declaredTypes;
    if (members.size() > 1)
        declaredTypes = nullptr;
    for (int m = 0; m < members.size(); ++m) {
        const QString before = m > 0 ? ops.at(m - 1) : QString();
        const QString after = m < ops.size() ? ops.at(m) : QString();
        if (m > 0)
            out += u' ' + before + u' ';
        if (mixed && after == intersect && before != intersect)
            out += QStringLiteral("SELECT * FROM (");
        const bool closesRun = mixed && before == intersect && after != intersect;
        QString memberLimit;
        const int mb = members.at(m).first;
        const int me = members.at(m).second;
        if (mb >= me)
            return syntax(me);
        if (t.at(mb).kind == Token::LParen) {
            const int close = match(mb, me);
            if (close != me - 1)
                return syntax(mb);
            QString inner;
            if (!select(mb + 1, close, inner, nullptr))
                return false;
            out += QStringLiteral("SELECT * FROM (") + inner + u')';
            if (closesRun)
                out += u')';
            continue;
        }
        QVector<ParamSource> memberLimitParams;
        // The types of the later members' items join the first's: the columns take the type
        // of the values of each member.
        QStringList *const firstTypes = itemTypes;
        QStringList memberTypes;
        QVector<bool> memberAnonymous;
        const bool joinTypes = m > 0 && anonymous && firstTypes;
        if (joinTypes)
            itemTypes = &memberTypes;
        const bool written = core(mb, me, out, &memberLimit, &memberLimitParams, m == 0 ? anonymous : joinTypes ? &memberAnonymous : nullptr,
                                  wantKeyOrder && members.size() == 1 && orderAt == e ? &keyOrder : nullptr);
        itemTypes = firstTypes;
        if (!written)
            return false;
        if (closesRun)
            out += u')';
        if (joinTypes && memberTypes.size() == firstTypes->size())
            for (qsizetype k = 0; k < memberTypes.size(); ++k)
                (*firstTypes)[k] = sharedItemType(firstTypes->at(k), memberTypes.at(k));
        if (!memberLimit.isEmpty()) {
            if (members.size() > 1)
                return notSupported(mb, QStringLiteral("TOP inside UNION"));
            limit = memberLimit;
            limitParams = memberLimitParams;
        }
    }
    declaredTypes = soleDeclared;
    // ORDER BY ... OFFSET n ROWS [FETCH NEXT m ROWS ONLY].
    const int offsetAt = orderAt < e ? findTop(orderAt + 2, e, [&](int j) { return t.at(j).isWord("OFFSET"); }) : e;
    if (orderAt < e) {
        if (members.size() == 1) {
            // A bare alias orders; inside an expression it names nothing (207).
            QVector<QPair<int, int>> orderItems;
            splitArgs(orderAt + 2, offsetAt, &orderItems);
            for (const auto &o : std::as_const(orderItems)) {
                int oe = o.second;
                if (oe > o.first && (t.at(oe - 1).isWord("ASC") || t.at(oe - 1).isWord("DESC")))
                    --oe;
                if (oe - o.first > 1 && !noAliasOutOfPlace(o.first, oe, lastCoreAliases, lastCoreSources))
                    return false;
            }
        }
        out += QStringLiteral(" ORDER BY ");
        if (!orderList(orderAt + 2, offsetAt, out))
            return false;
    } else if (!keyOrder.isEmpty()) {
        out += QStringLiteral(" ORDER BY ") + keyOrder;
    }
    if (offsetAt < e) {
        if (!limit.isEmpty())
            return fail(Msg::TopWithOffset, t.at(offsetAt).line);
        const auto rowsWord = [&](int j) { return t.at(j).isWord("ROWS") || t.at(j).isWord("ROW"); };
        const int offsetEnd = findTop(offsetAt + 1, e, rowsWord);
        if (offsetEnd >= e || offsetEnd == offsetAt + 1)
            return syntax(offsetEnd < e ? offsetEnd : e);
        int fetchB = e, fetchE = e;
        if (offsetEnd + 1 < e) {
            if (!t.at(offsetEnd + 1).isWord("FETCH") || offsetEnd + 2 >= e
                || !(t.at(offsetEnd + 2).isWord("NEXT") || t.at(offsetEnd + 2).isWord("FIRST")))
                return syntax(offsetEnd + 1);
            fetchB = offsetEnd + 3;
            fetchE = findTop(fetchB, e, rowsWord);
            if (fetchE >= e || fetchE == fetchB || fetchE + 2 != e || !t.at(fetchE + 1).isWord("ONLY"))
                return syntax(fetchE < e ? fetchE : e);
        }
        // SQLite writes the count before the offset: so go their marks.
        QString fetch = QStringLiteral("-1"), offset;
        if (fetchB < e) {
            QString count;
            if (!expr(fetchB, fetchE, count))
                return false;
            fetch = QStringLiteral("qvn_rows(%1, 2)").arg(count);
        }
        if (!expr(offsetAt + 1, offsetEnd, offset))
            return false;
        out += QStringLiteral(" LIMIT %1 OFFSET qvn_rows(%2, 1)").arg(fetch, offset);
        return true;
    }
    if (!limit.isEmpty()) {
        out += QStringLiteral(" LIMIT ") + limit;
        if (sink)
            sink->append(limitParams);
    }
    return true;
}

bool Rw::orderList(int b, int e, QString &out)
{
    QVector<QPair<int, int>> items;
    splitArgs(b, e, &items);
    for (int n = 0; n < items.size(); ++n) {
        int ib = items.at(n).first, ie = items.at(n).second;
        if (n > 0)
            out += QStringLiteral(", ");
        QString direction;
        if (ie - ib >= 2 && (t.at(ie - 1).isWord("ASC") || t.at(ie - 1).isWord("DESC"))) {
            direction = u' ' + t.at(ie - 1).text.toUpper();
            --ie;
        }
        if (valueTypeOf(ib, ie).cls == NumType::Xml)
            return fail(Msg::XmlCompared, t.at(ib).line);
        if (valueTypeOf(ib, ie).cls == NumType::Variant)
            return notSupported(ib, QStringLiteral("sorting sql_variant values, whose base types it does not keep"));
        const SqlError saved = err ? *err : SqlError();
        const bool exactExpression = typeOfRange(ib, ie).exact() && !exactColumn(ib, ie);
        if (err)
            *err = saved;
        if (!exactExpression)
            ie = items.at(n).second, direction.clear();
        QString item;
        if (!expr(ib, ie, item))
            return false;
        out += exactExpression ? byValue(item) : item;
        out += direction;
    }
    return true;
}

bool Rw::target(int &i, int e, ObjectRef *ref, QString *alias)
{
    if (i < e && t.at(i).kind == Token::Variable && !t.at(i).text.startsWith(QLatin1String("@@")))
        return notSupported(i, QStringLiteral("table variables"));
    if (i >= e || !(t.at(i).isName() || t.at(i).kind == Token::Dot))
        return syntax(i < e ? i : e);
    QStringList parts;
    const int next = readName(i, e, &parts);
    if (!resolve(parts, t.at(i).line, ref, err))
        return false;
    if (ref->isCatalog || ref->xtype != QLatin1String("U"))
        return notSupported(i, QStringLiteral("changing rows of a view or system table"));
    if (result)
        result->dmlTarget = ref->id;
    *alias = parts.last();
    i = next;
    if (i + 1 < e && t.at(i).isWord("WITH") && t.at(i + 1).kind == Token::LParen)
        i = match(i + 1, e) + 1;
    return true;
}

bool Rw::groupingAggregate(int b, int e) const
{
    for (int k = b; k + 1 < e; ++k) {
        if (t.at(k).kind == Token::LParen && (t.at(k + 1).isWord("SELECT") || t.at(k + 1).isWord("WITH"))) {
            const int close = match(k, e);
            if (close < 0)
                return false;
            k = close;
        } else if (t.at(k).kind == Token::Word && t.at(k + 1).kind == Token::LParen
                   && oneOf(t.at(k), {"COUNT", "COUNT_BIG", "SUM", "AVG", "MIN", "MAX", "STDEV", "STDEVP", "VAR", "VARP",
                                      "CHECKSUM_AGG", "GROUPING", "STRING_AGG"})) {
            const int close = match(k + 1, e);
            if (close < 0 || close + 1 >= e || !t.at(close + 1).isWord("OVER"))
                return true;
            k = close;
        }
    }
    return false;
}

bool Rw::throughTarget(const CteSpan &cte, const QVector<CteSpan> &all, bool deleting, ThroughTarget *out)
{
    int b = cte.b, e = cte.e;
    while (b < e && t.at(b).kind == Token::LParen && match(b, e) == e - 1) {
        ++b;
        --e;
    }
    const int line = t.at(cte.b).line;
    const QString what = QStringLiteral("changing rows through a common table expression");
    if (b >= e || !t.at(b).isWord("SELECT"))
        return notSupported(b < e ? b : cte.b, what + QStringLiteral(" of this form"));
    const int setOp = findTop(b, e, [&](int j) { return t.at(j).isWord("UNION") || t.at(j).isWord("EXCEPT") || t.at(j).isWord("INTERSECT"); });
    if (setOp < e)
        return notSupported(setOp, what + QStringLiteral(" with UNION, EXCEPT or INTERSECT"));
    int i = b + 1;
    if (i < e && t.at(i).isWord("DISTINCT"))
        return fail(Msg::ViewNotUpdatableGrouped, line, cte.name);
    if (i < e && t.at(i).isWord("ALL"))
        ++i;
    if (i < e && t.at(i).isWord("TOP")) {
        ++i;
        i = i < e && t.at(i).kind == Token::LParen ? match(i, e) + 1 : i + 1;
        if (i > 0 && i < e && t.at(i).isWord("PERCENT"))
            ++i;
        if (i + 1 < e && t.at(i).isWord("WITH") && t.at(i + 1).isWord("TIES"))
            i += 2;
    }
    if (i <= 0 || i >= e)
        return syntax(qMin(qMax(i, b), e));
    auto clauseAt = [&](int from, std::initializer_list<const char *> words) {
        return findTop(from, e, [&](int j) { return oneOf(t.at(j), words); });
    };
    const int listEnd = clauseAt(i, {"FROM", "WHERE", "GROUP", "HAVING", "ORDER", "OPTION", "INTO", "FOR"});
    if (clauseAt(listEnd, {"GROUP", "HAVING"}) < e || groupingAggregate(i, listEnd))
        return fail(Msg::ViewNotUpdatableGrouped, line, cte.name);
    if (listEnd >= e || !t.at(listEnd).isWord("FROM"))
        return notSupported(b, what + QStringLiteral(" that reads no table"));
    const int fromEnd = clauseAt(listEnd + 1, {"WHERE", "GROUP", "HAVING", "ORDER", "OPTION", "FOR"});
    QVector<Factor> factors;
    if (!splitFrom(listEnd + 1, fromEnd, &factors))
        return false;
    if (factors.isEmpty())
        return syntax(fromEnd);
    if (factors.size() > 1) {
        if (deleting)
            return fail(Msg::ViewMultipleBaseTables, line, cte.name);
        return notSupported(factors.at(1).b, what + QStringLiteral(" that joins tables"));
    }
    const Factor &f = factors.first();
    if (t.at(f.b).kind == Token::LParen)
        return notSupported(f.b, what + QStringLiteral(" over a derived table"));
    QStringList parts;
    const int next = readName(f.b, f.e, &parts);
    if (next < f.e && t.at(next).kind == Token::LParen)
        return notSupported(f.b, QStringLiteral("table-valued functions"));
    if (parts.size() == 1)
        for (const CteSpan &other : all)
            if (other.name.compare(parts.first(), Qt::CaseInsensitive) == 0)
                return notSupported(f.b, what + QStringLiteral(" over another one"));
    if (!resolve(parts, t.at(f.b).line, &out->table, err))
        return false;
    if (out->table.isCatalog || out->table.xtype != QLatin1String("U"))
        return notSupported(f.b, QStringLiteral("changing rows of a view or system table"));
    out->alias = f.alias;
    // The columns: each item of the select list, a * standing for the table's own.
    QStringList tableColumns;
    for (const ColumnMeta &c : eng->tableColumns(out->table.dbAlias, out->table.id))
        tableColumns << c.name;
    auto columnOf = [&](int xb, int xe) {
        QStringList named;
        if (!t.at(xb).isName() || readName(xb, xe, &named) != xe || named.size() > 2)
            return QString();
        if (named.size() == 2 && named.first().compare(out->alias, Qt::CaseInsensitive) != 0
            && named.first().compare(out->table.name, Qt::CaseInsensitive) != 0)
            return QString();
        for (const QString &c : std::as_const(tableColumns))
            if (c.compare(named.last(), Qt::CaseInsensitive) == 0)
                return c;
        return QString();
    };
    QVector<QPair<int, int>> items;
    splitArgs(i, listEnd, &items);
    for (const auto &item : std::as_const(items)) {
        const int ib = item.first, ie = item.second;
        if (ib >= ie)
            return syntax(ie);
        const Token &last = t.at(ie - 1);
        if (last.isOp("*")) {
            for (const QString &c : std::as_const(tableColumns))
                out->columns.append({c, c});
            continue;
        }
        int xb = ib, xe = ie;
        QString name;
        if (ie - ib >= 3 && (t.at(ib).isName() || t.at(ib).isString()) && t.at(ib + 1).isOp("=")) {
            name = t.at(ib).value;
            xb = ib + 2;
        } else if (ie - ib >= 2 && (last.isName() || last.isString()) && t.at(ie - 2).kind != Token::Dot && t.at(ie - 2).kind != Token::Op
                   && !(last.kind == Token::Word && oneOf(last, kExprKeywords))) {
            name = last.value;
            xe = ie - 1;
            if (xe - 1 > ib && t.at(xe - 1).isWord("AS"))
                --xe;
        }
        const QString base = columnOf(xb, xe);
        out->columns.append({name.isEmpty() ? base : name, base});
    }
    if (!cte.columns.isEmpty() && cte.columns.size() == out->columns.size())
        for (int k = 0; k < out->columns.size(); ++k)
            out->columns[k].first = cte.columns.at(k);
    // Its rows' identity opens its select list.
    const Engine::RowIdentity id = eng->rowIdentity(out->table.dbAlias, out->table.physical.section(u'.', 1));
    if (id.columns.isEmpty())
        return notSupported(f.b, what + QStringLiteral(" over this table"));
    through = Through();
    through.name = cte.name.toLower();
    through.keys = id.columns;
    QStringList picked;
    for (int k = 0; k < id.columns.size(); ++k) {
        through.names << QStringLiteral("qvn_i%1").arg(k + 1);
        picked << quoteId(out->alias) + u'.' + id.columns.at(k) + QStringLiteral(" AS ") + quoteId(through.names.last());
    }
    through.items = picked.join(QStringLiteral(", "));
    return true;
}

QString Rw::throughPicks(const QString &alias, bool named) const
{
    QStringList picks;
    for (const QString &n : through.names)
        picks << quoteId(alias) + u'.' + quoteId(n) + (named ? QStringLiteral(" AS ") + quoteId(n) : QString());
    return picks.join(QStringLiteral(", "));
}

} // namespace rewriting
} // namespace localserver
