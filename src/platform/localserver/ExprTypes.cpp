#include "platform/localserver/ExprTypes.h"

#include <algorithm>
#include <climits>

namespace localserver {

QString NumType::text() const
{
    switch (cls) {
    case Dec:
        return QStringLiteral("decimal(%1,%2)").arg(p).arg(s);
    case Money:
        return p <= 10 ? QStringLiteral("smallmoney") : QStringLiteral("money");
    case Int:
        return p >= 19 ? QStringLiteral("bigint") : QStringLiteral("int");
    case Real:
        return QStringLiteral("real");
    case Float:
        return QStringLiteral("float");
    case Text:
        return unicode ? QStringLiteral("nvarchar") : QStringLiteral("varchar");
    case Date:
        return date;
    case Binary:
        return QStringLiteral("varbinary");
    case Guid:
        return QStringLiteral("uniqueidentifier");
    case Xml:
        return QStringLiteral("xml");
    case Variant:
        return QStringLiteral("sql_variant");
    default:
        return QString();
    }
}

QString NumType::declaredText() const
{
    if (cls != Int)
        return text();
    switch (p) {
    case 1:
        return QStringLiteral("bit");
    case 3:
        return QStringLiteral("tinyint");
    case 5:
        return QStringLiteral("smallint");
    default:
        return p >= 19 ? QStringLiteral("bigint") : QStringLiteral("int");
    }
}

NumType NumType::fromType(const TypeInfo &ty)
{
    if (ty.isInteger())
        return of(Int, ty.name == QLatin1String("bigint") ? 19 : ty.name == QLatin1String("bit") ? 1 : ty.prec, 0);
    if (ty.name == QLatin1String("money") || ty.name == QLatin1String("smallmoney"))
        return of(Money, ty.prec, 4);
    if (ty.isExactNumeric())
        return of(Dec, ty.prec, ty.scale < 0 ? 0 : ty.scale);
    if (ty.isApproxNumeric())
        return ty.name == QLatin1String("real") ? of(Real, 24, 0) : of(Float, 53, 0);
    return NumType();
}

NumType NumType::valueType(const TypeInfo &ty)
{
    if (!ty.valid)
        return NumType();
    if (ty.isCharacter() && ty.name != QLatin1String("xml"))
        return text(ty.isUnicode());
    if (ty.isDateTime())
        return dateTime(ty.sqlText());
    if (ty.isBinary())
        return of(Binary);
    if (ty.name == QLatin1String("uniqueidentifier"))
        return of(Guid);
    if (ty.name == QLatin1String("xml"))
        return of(Xml);
    if (ty.name == QLatin1String("sql_variant"))
        return of(Variant);
    return fromType(ty);
}

NumType combineTypes(char op, NumType l, NumType r)
{
    // A character value meets a number: it is converted to the number's type, and the
    // operation is the number type's with itself.
    if (l.cls == NumType::Text && r.cls == NumType::Text)
        return op == '+' ? sharedType(l, r) : NumType();
    if (l.cls == NumType::Text)
        l = r;
    else if (r.cls == NumType::Text)
        r = l;
    if (!l.number() || !r.number())
        return NumType();
    if (l.cls == NumType::Float || r.cls == NumType::Float)
        return NumType::of(NumType::Float, 53);
    if (l.cls == NumType::Real || r.cls == NumType::Real)
        return NumType::of(NumType::Real, 24);
    // decimal ranks above money: decimal with money is decimal, money taking part as decimal(19,4).
    if (l.cls == NumType::Money && r.cls == NumType::Money)
        return NumType::of(NumType::Money, qMax(l.p, r.p), 4);
    if ((l.cls == NumType::Money && r.cls == NumType::Int) || (l.cls == NumType::Int && r.cls == NumType::Money))
        return NumType::of(NumType::Money, l.cls == NumType::Money ? l.p : r.p, 4);
    if (l.cls == NumType::Money)
        l = NumType::of(NumType::Dec, l.p, 4);
    if (r.cls == NumType::Money)
        r = NumType::of(NumType::Dec, r.p, 4);
    if (l.cls == NumType::Int && r.cls == NumType::Int)
        return NumType::of(NumType::Int, qMax(l.p, r.p));
    // Whole numbers take part as decimal(p,0).
    const int p1 = l.p, s1 = l.cls == NumType::Int ? 0 : l.s, p2 = r.p, s2 = r.cls == NumType::Int ? 0 : r.s;
    int p = 0, sc = 0;
    if (op == '+' || op == '-') {
        const int whole = qMax(p1 - s1, p2 - s2);
        sc = qMax(s1, s2);
        p = sc + whole + 1;
        if (p > 38) {
            sc = qMax(0, qMin(sc, 38 - whole));
            p = 38;
        }
        return NumType::of(NumType::Dec, p, sc);
    }
    if (op == '%') {
        sc = qMax(s1, s2);
        p = qMin(38, qMin(p1 - s1, p2 - s2) + sc);
        return NumType::of(NumType::Dec, qMax(p, 1), sc);
    }
    if (op == '*') {
        p = p1 + p2 + 1;
        sc = s1 + s2;
    } else {
        sc = qMax(6, s1 + p2 + 1);
        p = p1 - s1 + s2 + sc;
    }
    if (p > 38) {
        const int whole = p - sc;
        if (whole < 32)
            sc = qMin(sc, 38 - whole);
        else if (sc > 6)
            sc = 6;
        p = 38;
    }
    return NumType::of(NumType::Dec, p, sc);
}

NumType literalType(const QString &text)
{
    if (text.contains(u'e', Qt::CaseInsensitive))
        return NumType::of(NumType::Float, 53);
    const int point = int(text.indexOf(u'.'));
    QString whole = point < 0 ? text : text.left(point);
    while (whole.startsWith(u'0'))
        whole.remove(0, 1);
    const int scale = point < 0 ? 0 : int(text.size()) - point - 1;
    if (point < 0) {
        bool ok = false;
        const qint64 v = text.toLongLong(&ok);
        if (ok && v <= INT_MAX)
            return NumType::of(NumType::Int, 10);
    }
    const int precision = qMax(1, int(whole.size()) + scale);
    if (precision > 38)
        return NumType();
    return NumType::of(NumType::Dec, precision, scale);
}

/// Rank of a date or time type in SQL Server's data type precedence.
static int datePrecedence(const QString &type)
{
    static const char *const order[] = {"time", "date", "smalldatetime", "datetime", "datetime2", "datetimeoffset"};
    const QString name = type.section(u'(', 0, 0);
    for (int k = 0; k < 6; ++k)
        if (name == QLatin1String(order[k]))
            return k + 1;
    return 0;
}

NumType sharedType(const NumType &a, const NumType &b)
{
    if (a.cls == NumType::None || b.cls == NumType::None || a.cls == NumType::Binary || b.cls == NumType::Binary)
        return NumType();
    // A uniqueidentifier shares a type with another or with a character value only.
    if (a.cls == NumType::Guid || b.cls == NumType::Guid)
        return (a.cls == NumType::Guid || a.cls == NumType::Text) && (b.cls == NumType::Guid || b.cls == NumType::Text)
            ? NumType::of(NumType::Guid)
            : NumType();
    if (a.cls == NumType::Date || b.cls == NumType::Date) {
        if (a.cls != NumType::Date || b.cls != NumType::Date)
            return a.cls == NumType::Date ? a : b;
        return datePrecedence(b.date) > datePrecedence(a.date) ? b : a;
    }
    if (a.cls == NumType::Text || b.cls == NumType::Text) {
        if (a.cls != NumType::Text || b.cls != NumType::Text)
            return a.cls == NumType::Text ? b : a;
        // nvarchar over varchar; the bytes of a character known where either is an n-type
        // or both are char types.
        NumType shared = NumType::textOfUnknownWidth(a.unicode || b.unicode);
        if (a.charWidth() == 2 || b.charWidth() == 2)
            shared.p = 2;
        else if (a.charWidth() == 1 && b.charWidth() == 1)
            shared.p = 1;
        return shared;
    }
    if (a.cls == NumType::Float || b.cls == NumType::Float)
        return NumType::of(NumType::Float, 53);
    if (a.cls == NumType::Real || b.cls == NumType::Real)
        return NumType::of(NumType::Real, 24);
    if (a.cls == b.cls && a.cls != NumType::Dec)
        return NumType::of(a.cls, qMax(a.p, b.p), qMax(a.s, b.s));
    if (a.cls != NumType::Dec && b.cls != NumType::Dec)
        return a.cls == NumType::Money ? a : b;
    const int s1 = a.cls == NumType::Dec ? a.s : a.cls == NumType::Money ? 4 : 0;
    const int s2 = b.cls == NumType::Dec ? b.s : b.cls == NumType::Money ? 4 : 0;
    const int whole = qMax(a.p - s1, b.p - s2);
    int scale = qMax(s1, s2);
    if (whole + scale > 38)
        scale = qMax(0, 38 - whole);
    return NumType::of(NumType::Dec, qMin(38, whole + scale), scale);
}

std::shared_ptr<const ExprTyper::Index> ExprTyper::indexOf(const ParsedBatch &tree)
{
    auto index = std::make_shared<Index>();
    // Nodes come after the nodes they hold: the last of a span is its outermost.
    index->spans.reserve(tree.nodes.size());
    for (int n = 0; n < tree.nodes.size(); ++n) {
        const ExprNode &node = tree.nodes.at(n);
        index->spans.insert((qint64(node.b) << 32) | quint32(node.e), n);
    }
    index->byStart.resize(tree.nodes.size());
    for (int n = 0; n < index->byStart.size(); ++n)
        index->byStart[n] = n;
    std::stable_sort(index->byStart.begin(), index->byStart.end(), [&tree](int x, int y) { return tree.nodes.at(x).b < tree.nodes.at(y).b; });
    index->parent.fill(-1, tree.nodes.size());
    for (int n = 0; n < tree.nodes.size(); ++n) {
        const ExprNode &node = tree.nodes.at(n);
        for (int k = 0; k < node.childCount; ++k) {
            const int c = tree.children.at(node.firstChild + k);
            if (c >= 0 && c < index->parent.size())
                index->parent[c] = n;
        }
        if ((node.kind == ExprKind::Arithmetic || node.kind == ExprKind::Unary) && node.op >= 0)
            index->byOperator.insert(node.op, n);
    }
    return index;
}

ExprTyper::ExprTyper(const ParsedBatch &tree, const QVector<Token> &t, Leaf leaf, std::shared_ptr<const Index> index)
    : m_tree(tree), m_index(index ? std::move(index) : indexOf(tree)), m_spans(m_index->spans), m_parent(m_index->parent),
      m_byOperator(m_index->byOperator), m_byStart(m_index->byStart), m_t(t), m_leaf(std::move(leaf))
{
}

int ExprTyper::outermost(int node) const
{
    for (int p = parent(node); p >= 0 && m_tree.nodes.at(p).kind == ExprKind::Paren; p = parent(p))
        node = p;
    return node;
}

int ExprTyper::innermost(int node) const
{
    while (m_tree.nodes.at(node).kind == ExprKind::Paren && childCount(node) == 1)
        node = child(node, 0);
    return node;
}

int ExprTyper::signNode(int op) const
{
    const int n = m_byOperator.value(op, -1);
    return n >= 0 && m_tree.nodes.at(n).kind == ExprKind::Unary ? n : -1;
}

bool ExprTyper::isPrimary(int node) const
{
    switch (m_tree.nodes.at(node).kind) {
    case ExprKind::Literal: case ExprKind::Parameter: case ExprKind::Variable: case ExprKind::Column: case ExprKind::Call:
    case ExprKind::Paren: case ExprKind::Subquery: case ExprKind::Case:
        return true;
    default:
        return false;
    }
}

int ExprTyper::operandAt(int b, int e) const
{
    const int arithmetic = arithmeticAt(b, e);
    if (arithmetic >= 0)
        return arithmetic;
    const auto &nodes = m_tree.nodes;
    int best = -1;
    for (auto it = std::lower_bound(m_byStart.begin(), m_byStart.end(), b, [&nodes](int n, int from) { return nodes.at(n).b < from; });
         it != m_byStart.end() && nodes.at(*it).b == b; ++it) {
        const ExprNode &node = nodes.at(*it);
        if (node.e <= e && isPrimary(*it) && (best < 0 || node.e > nodes.at(best).e))
            best = *it;
    }
    return best;
}

QVector<int> ExprTyper::startingAt(int b, int e) const
{
    const auto &nodes = m_tree.nodes;
    QVector<int> out;
    for (auto it = std::lower_bound(m_byStart.begin(), m_byStart.end(), b, [&nodes](int n, int from) { return nodes.at(n).b < from; });
         it != m_byStart.end() && nodes.at(*it).b == b; ++it) {
        if (nodes.at(*it).e <= e)
            out.append(*it);
    }
    // Of one span, the node that holds the others (it comes later in the tree) first.
    std::stable_sort(out.begin(), out.end(), [&nodes](int x, int y) {
        return nodes.at(x).e != nodes.at(y).e ? nodes.at(x).e > nodes.at(y).e : x > y;
    });
    return out;
}

int ExprTyper::widestAt(int b, int e) const
{
    const auto &nodes = m_tree.nodes;
    int best = -1;
    for (auto it = std::lower_bound(m_byStart.begin(), m_byStart.end(), b, [&nodes](int n, int from) { return nodes.at(n).b < from; });
         it != m_byStart.end() && nodes.at(*it).b == b; ++it) {
        const ExprNode &node = nodes.at(*it);
        if (node.e <= e && (best < 0 || node.e > nodes.at(best).e))
            best = *it;
    }
    return best;
}

bool ExprTyper::isArithmetic(int node) const
{
    const ExprNode &n = m_tree.nodes.at(node);
    if (n.kind != ExprKind::Arithmetic || n.childCount != 2 || n.op < 0)
        return false;
    const Token &k = m_t.at(n.op);
    return k.isOp("+") || k.isOp("-") || k.isOp("*") || k.isOp("/") || k.isOp("%");
}

NumType ExprTyper::bitwiseType(int node)
{
    // & | ^ take whole numbers, bit, or one binary value: the smaller whole type is converted
    // to the larger, bit taking part as tinyint (Bitwise AND page, result types).
    const ExprNode &n = m_tree.nodes.at(node);
    if (n.childCount != 2 || n.op < 0)
        return NumType();
    const Token &k = m_t.at(n.op);
    if (!k.isOp("&") && !k.isOp("|") && !k.isOp("^"))
        return NumType();
    const NumType l = typeOf(child(node, 0));
    const NumType r = typeOf(child(node, 1));
    const auto whole = [](const NumType &x) { return x.cls == NumType::Int; };
    if (!(whole(l) || l.cls == NumType::Binary) || !(whole(r) || r.cls == NumType::Binary) || (!whole(l) && !whole(r)))
        return NumType();
    const int p = qMax(whole(l) ? l.p : 0, whole(r) ? r.p : 0);
    return NumType::of(NumType::Int, qMax(p, 3));
}

int ExprTyper::operatorNode(int op) const
{
    const int n = m_byOperator.value(op, -1);
    return n >= 0 && m_tree.nodes.at(n).kind == ExprKind::Arithmetic ? n : -1;
}

bool ExprTyper::isSign(int node) const
{
    const ExprNode &n = m_tree.nodes.at(node);
    return n.kind == ExprKind::Unary && n.childCount == 1 && n.op >= 0 && (m_t.at(n.op).isOp("-") || m_t.at(n.op).isOp("+"));
}

QVector<int>::const_iterator ExprTyper::firstAt(int b) const
{
    const auto &nodes = m_tree.nodes;
    return std::lower_bound(m_tree.arithmetic.begin(), m_tree.arithmetic.end(), b,
                            [&nodes](int n, int from) { return nodes.at(n).b < from; });
}

int ExprTyper::nodeSpanning(int b, int e) const
{
    // Brackets around it group only.
    while (e - b >= 2 && m_t.at(b).kind == Token::LParen && m_t.at(e - 1).kind == Token::RParen
           && matchingParen(m_t, b, e) == e - 1 && !m_t.at(b + 1).isWord("SELECT") && !m_t.at(b + 1).isWord("WITH")) {
        ++b;
        --e;
    }
    return m_spans.value((qint64(b) << 32) | quint32(e), -1);
}

int ExprTyper::arithmeticAt(int b, int e) const
{
    // The widest: an arithmetic node holds the nodes it starts with.
    int best = -1;
    for (auto it = firstAt(b); it != m_tree.arithmetic.end() && m_tree.nodes.at(*it).b == b; ++it) {
        const ExprNode &node = m_tree.nodes.at(*it);
        if (node.e <= e && (best < 0 || node.e > m_tree.nodes.at(best).e))
            best = *it;
    }
    return best;
}

NumType ExprTyper::typeOf(int node)
{
    const auto found = m_types.constFind(node);
    if (found != m_types.constEnd())
        return *found;
    const NumType type = work(node);
    m_types.insert(node, type);
    return type;
}

NumType ExprTyper::work(int node)
{
    const ExprNode &n = m_tree.nodes.at(node);
    switch (n.kind) {
    case ExprKind::Literal: {
        const Token &k = m_t.at(n.b);
        if (n.e - n.b == 1 && k.kind == Token::Number)
            return literalType(k.text.endsWith(u'.') ? k.text + QLatin1Char('0') : k.text);
        if (n.e - n.b == 1 && k.kind == Token::String)
            return NumType::text(false);
        if (n.e - n.b == 1 && k.kind == Token::NString)
            return NumType::text(true);
        // $12.50, $-1.50
        if (k.isOp("$") && m_t.at(n.e - 1).kind == Token::Number
            && (n.e - n.b == 2 || (n.e - n.b == 3 && (m_t.at(n.b + 1).isOp("-") || m_t.at(n.b + 1).isOp("+")))))
            return NumType::of(NumType::Money, 19, 4);
        if (n.e - n.b == 1 && k.kind == Token::Hex)
            return NumType::of(NumType::Binary);
        return NumType();
    }
    case ExprKind::Collate:
    case ExprKind::Paren:
        return n.childCount == 1 ? typeOf(child(node, 0)) : NumType();
    case ExprKind::Unary:
        if (n.childCount == 1 && (m_t.at(n.op).isOp("-") || m_t.at(n.op).isOp("+"))) {
            const NumType x = typeOf(child(node, 0));
            return x.number() ? x : NumType();
        }
        return NumType();
    case ExprKind::Arithmetic:
        if (!isArithmetic(node))
            return bitwiseType(node);
        return combineTypes(m_t.at(n.op).text.at(0).toLatin1(), typeOf(child(node, 0)), typeOf(child(node, 1)));
    case ExprKind::Case: {
        // The results follow THEN and ELSE; a NULL result takes the others' type.
        NumType shared;
        bool any = false;
        for (int k = 0; k < n.childCount; ++k) {
            const int c = child(node, k);
            const ExprNode &r = m_tree.nodes.at(c);
            if (r.b <= n.b || !(m_t.at(r.b - 1).isWord("THEN") || m_t.at(r.b - 1).isWord("ELSE")))
                continue;
            if (r.kind == ExprKind::Literal && r.e - r.b == 1 && m_t.at(r.b).isWord("NULL"))
                continue;
            const NumType x = typeOf(c);
            shared = any ? sharedType(shared, x) : x;
            if (shared.cls == NumType::None || shared.cls == NumType::Binary)
                return NumType();
            any = true;
        }
        return shared;
    }
    case ExprKind::Variable:
    case ExprKind::Column:
    case ExprKind::Call:
    case ExprKind::Subquery:
    case ExprKind::Parameter:
        return m_leaf ? m_leaf(n.b, n.e) : NumType();
    default:
        return NumType();
    }
}

int ExprTyper::build(int node, QVector<ArithNode> *out)
{
    const ExprNode &n = m_tree.nodes.at(node);
    // Brackets only group, and a plus sign leaves its operand as it is: what they hold joins
    // the expression, which then takes one checked call however the brackets nest.
    if (n.kind == ExprKind::Paren && n.childCount == 1) {
        const int c = child(node, 0);
        const ExprNode &inner = m_tree.nodes.at(c);
        if (isArithmetic(c) || inner.kind == ExprKind::Paren || (inner.kind == ExprKind::Unary && !m_t.at(inner.op).isOp("~")))
            return build(c, out);
    }
    if (n.kind == ExprKind::Unary && n.childCount == 1 && m_t.at(n.op).isOp("+"))
        return build(child(node, 0), out);
    ArithNode a;
    a.b = n.b;
    a.e = n.e;
    a.type = typeOf(node).arithmetic();
    if (n.kind == ExprKind::Unary && n.childCount == 1 && m_t.at(n.op).isOp("-")) {
        const int x = build(child(node, 0), out);
        if (x < 0)
            return -1;
        a.op = 'n';
        a.left = x;
        a.leaves = out->at(x).leaves;
        a.operations = out->at(x).operations + 1;
    } else if (isArithmetic(node)) {
        const int l = build(child(node, 0), out);
        const int r = l < 0 ? -1 : build(child(node, 1), out);
        if (r < 0)
            return -1;
        a.op = m_t.at(n.op).text.at(0).toLatin1();
        a.left = l;
        a.right = r;
        a.leaves = out->at(l).leaves + out->at(r).leaves;
        a.operations = out->at(l).operations + out->at(r).operations + 1;
    }
    out->append(a);
    return int(out->size()) - 1;
}

} // namespace localserver
