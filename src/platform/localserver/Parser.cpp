#include "platform/localserver/Parser.h"
#include "platform/localserver/Errors.h"

#include <QHash>
#include <QSet>
#include <QVarLengthArray>

#include <algorithm>

// A recursive-descent reading of T-SQL over the lexer's significant tokens. Each statement is
// read to its end by its own grammar, so a batch is split where its statements end, not where
// a word that could start one appears; a statement that does not read is a syntax error before
// anything of its batch runs.

namespace localserver {

namespace {

const QSet<QString> &reservedWords()
{
    static const QSet<QString> words = [] {
        QSet<QString> s;
        for (const char *w :
             {"ADD", "ALL", "ALTER", "AND", "ANY", "AS", "ASC", "AUTHORIZATION", "BACKUP", "BEGIN", "BETWEEN", "BREAK",
              "BROWSE", "BULK", "BY", "CASCADE", "CASE", "CHECK", "CHECKPOINT", "CLOSE", "CLUSTERED", "COALESCE", "COLLATE",
              "COLUMN", "COMMIT", "COMPUTE", "CONSTRAINT", "CONTAINS", "CONTAINSTABLE", "CONTINUE", "CONVERT", "CREATE",
              "CROSS", "CURRENT", "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_USER", "CURSOR", "DATABASE",
              "DBCC", "DEALLOCATE", "DECLARE", "DEFAULT", "DELETE", "DENY", "DESC", "DISK", "DISTINCT", "DISTRIBUTED",
              "DOUBLE", "DROP", "DUMP", "ELSE", "END", "ERRLVL", "ESCAPE", "EXCEPT", "EXEC", "EXECUTE", "EXISTS", "EXIT",
              "EXTERNAL", "FETCH", "FILE", "FILLFACTOR", "FOR", "FOREIGN", "FREETEXT", "FREETEXTTABLE", "FROM", "FULL",
              "FUNCTION", "GOTO", "GRANT", "GROUP", "HAVING", "HOLDLOCK", "IDENTITY", "IDENTITY_INSERT", "IDENTITYCOL", "IF",
              "IN", "INDEX", "INNER", "INSERT", "INTERSECT", "INTO", "IS", "JOIN", "KEY", "KILL", "LEFT", "LIKE", "LINENO",
              "LOAD", "MERGE", "NATIONAL", "NOCHECK", "NONCLUSTERED", "NOT", "NULL", "NULLIF", "OF", "OFF", "OFFSETS", "ON",
              "OPEN", "OPENDATASOURCE", "OPENQUERY", "OPENROWSET", "OPENXML", "OPTION", "OR", "ORDER", "OUTER", "OVER",
              "PERCENT", "PIVOT", "PLAN", "PRECISION", "PRIMARY", "PRINT", "PROC", "PROCEDURE", "PUBLIC", "RAISERROR",
              "READ", "READTEXT", "RECONFIGURE", "REFERENCES", "REPLICATION", "RESTORE", "RESTRICT", "RETURN", "REVERT",
              "REVOKE", "RIGHT", "ROLLBACK", "ROWCOUNT", "ROWGUIDCOL", "RULE", "SAVE", "SCHEMA", "SECURITYAUDIT", "SELECT",
              "SEMANTICKEYPHRASETABLE", "SEMANTICSIMILARITYDETAILSTABLE", "SEMANTICSIMILARITYTABLE", "SESSION_USER", "SET",
              "SETUSER", "SHUTDOWN", "SOME", "STATISTICS", "SYSTEM_USER", "TABLE", "TABLESAMPLE", "TEXTSIZE", "THEN", "TO",
              "TOP", "TRAN", "TRANSACTION", "TRIGGER", "TRUNCATE", "TRY_CONVERT", "TSEQUAL", "UNION", "UNIQUE", "UNPIVOT",
              "UPDATE", "UPDATETEXT", "USE", "USER", "VALUES", "VARYING", "VIEW", "WAITFOR", "WHEN", "WHERE", "WHILE", "WITH",
              "WRITETEXT"})
            s.insert(QLatin1String(w));
        return s;
    }();
    return words;
}

enum WordFlag : quint8 { Reserved = 1, OpensStatement = 2 };

const char *const kStatementWords[] = {"SELECT", "INSERT", "UPDATE", "DELETE", "MERGE", "WITH", "CREATE", "ALTER", "DROP", "TRUNCATE",
                           "GRANT", "DENY", "REVOKE", "SET", "DECLARE", "EXEC", "EXECUTE", "PRINT", "RAISERROR", "THROW",
                           "RETURN", "BEGIN", "COMMIT", "ROLLBACK", "SAVE", "USE", "IF", "WHILE", "BREAK", "CONTINUE", "GOTO",
                           "WAITFOR", "CHECKPOINT", "DBCC", "OPEN", "FETCH", "CLOSE", "DEALLOCATE", "BULK", "ENABLE",
                           "DISABLE", "REVERT", "KILL", "RECONFIGURE", "BACKUP", "RESTORE", "READTEXT", "WRITETEXT",
                           "UPDATETEXT", "SETUSER", "SHUTDOWN"};

/// Reserved keywords and the words that open a statement, upper case, with their flags.
const QHash<QString, quint8> &wordFlags()
{
    static const QHash<QString, quint8> flags = [] {
        QHash<QString, quint8> h;
        for (const QString &w : reservedWords())
            h[w] |= Reserved;
        for (const char *w : kStatementWords)
            h[QLatin1String(w)] |= OpensStatement;
        return h;
    }();
    return flags;
}

/// The flags of a bare word (0 for any other token, or a word of no interest).
quint8 flagsOf(const Token &k)
{
    if (k.kind != Token::Word || k.text.size() > 32)
        return 0;
    QVarLengthArray<QChar, 32> up(k.text.size());
    for (qsizetype j = 0; j < k.text.size(); ++j) {
        const QChar c = k.text.at(j);
        if (c.unicode() >= 128)
            return 0;  // every keyword is ASCII
        up[j] = QChar(c.unicode() >= 'a' && c.unicode() <= 'z' ? c.unicode() - 32 : c.unicode());
    }
    return wordFlags().value(QString::fromRawData(up.data(), up.size()), 0);
}

/// Words that open a statement of their own: where one stands after a complete statement,
/// the next statement starts.
bool opensStatement(const Token &k)
{
    return flagsOf(k) & OpensStatement;
}

/// Whether node `n` is a condition (a comparison, a predicate, AND, OR, NOT, or one of them in
/// brackets) rather than a value.
static bool isCondition(const ParsedBatch &tree, const QVector<Token> &t, int n)
{
    const ExprNode &x = tree.nodes.at(n);
    switch (x.kind) {
    case ExprKind::Call:  // the full-text predicates
        return x.op >= 0 && (t.at(x.op).isWord("CONTAINS") || t.at(x.op).isWord("FREETEXT"));
    case ExprKind::Compare: case ExprKind::And: case ExprKind::Or: case ExprKind::Not: case ExprKind::In:
    case ExprKind::Between: case ExprKind::Like: case ExprKind::IsNull: case ExprKind::Exists:
        return true;
    case ExprKind::Paren:
        return x.childCount == 1 && isCondition(tree, t, tree.children.at(x.firstChild));
    default:
        return false;
    }
}

/// A condition where a value stands (SELECT 1 = 1, f(a LIKE b), (a < b) + 1): the syntax error
/// SQL Server gives at its operator.
static SqlError conditionAsValueError(const ParsedBatch &tree, const QVector<Token> &t, int n)
{
    while (tree.nodes.at(n).kind == ExprKind::Paren)
        n = tree.children.at(tree.nodes.at(n).firstChild);
    const ExprNode &x = tree.nodes.at(n);
    const Token &k = t.at(x.op >= 0 ? x.op : x.b);
    if (k.kind == Token::Word && isReservedWord(k))
        return serverError(Msg::SyntaxNearKeyword, k.line, k.text.toUpper());
    return serverError(Msg::SyntaxNear, k.line, k.text);
}

/// A value where a condition stands (WHERE 1, a = 1 AND 2): error 4145.
static SqlError nonConditionError(const ParsedBatch &tree, const QVector<Token> &t, int n)
{
    const ExprNode &x = tree.nodes.at(n);
    const Token &k = t.at(qMax(x.b, x.e - 1));
    return serverError(Msg::NonBooleanCondition, k.line, k.kind == Token::QuotedId ? k.value : k.text);
}

/// Conditions only under AND, OR and NOT, and values only under operators, predicates and
/// calls: false with `err` set at the first node that breaks it.
static bool checkConditions(const ParsedBatch &tree, const QVector<Token> &t, SqlError *err)
{
    for (int n = 0; n < tree.nodes.size(); ++n) {
        const ExprNode &x = tree.nodes.at(n);
        const bool joins = x.kind == ExprKind::And || x.kind == ExprKind::Or || x.kind == ExprKind::Not;
        const bool takesValues = x.kind == ExprKind::Arithmetic || x.kind == ExprKind::Unary || x.kind == ExprKind::Collate
                              || x.kind == ExprKind::Compare || x.kind == ExprKind::In || x.kind == ExprKind::Between
                              || x.kind == ExprKind::Like || x.kind == ExprKind::IsNull || x.kind == ExprKind::Call;
        for (int c = 0; c < x.childCount; ++c) {
            const int child = tree.children.at(x.firstChild + c);
            if (joins && !isCondition(tree, t, child)) {
                if (err)
                    *err = nonConditionError(tree, t, child);
                return false;
            }
            if (takesValues && isCondition(tree, t, child)) {
                if (err)
                    *err = conditionAsValueError(tree, t, child);
                return false;
            }
        }
    }
    return true;
}

class Parser
{
public:
    Parser(const QVector<Token> &tokens, int end, SqlError *err) : t(tokens), e(end), m_err(err) {}

    const QVector<Token> &t;
    int e;
    int i = 0;
    ParsedBatch *out = nullptr;

    // --- tokens ------------------------------------------------------------------------
    const Token &at(int k = 0) const
    {
        const int j = i + k;
        return j < e ? t.at(j) : t.at(e);
    }
    bool atEnd() const { return i >= e; }
    bool is(const char *w, int k = 0) const { return at(k).isWord(w); }
    bool isKind(Token::Kind kind, int k = 0) const { return at(k).kind == kind; }
    bool isOp(const char *op, int k = 0) const { return at(k).isOp(op); }
    bool accept(const char *w)
    {
        if (!is(w))
            return false;
        ++i;
        return true;
    }
    bool acceptKind(Token::Kind kind)
    {
        if (!isKind(kind))
            return false;
        ++i;
        return true;
    }
    bool acceptOp(const char *op)
    {
        if (!isOp(op))
            return false;
        ++i;
        return true;
    }
    bool expect(const char *w) { return accept(w) || fail(); }
    bool expectKind(Token::Kind kind) { return acceptKind(kind) || fail(); }
    bool expectOp(const char *op) { return acceptOp(op) || fail(); }

    /// A syntax error at the current token, as SQL Server words it.
    bool fail()
    {
        if (m_failed)
            return false;
        m_failed = true;
        const Token &k = at();
        if (!m_err)
            return false;
        if (k.kind == Token::End)
            *m_err = serverError(Msg::SyntaxAtEndOfBatch, k.line);
        else if (k.kind == Token::Word && isReservedWord(k))
            *m_err = serverError(Msg::SyntaxNearKeyword, k.line, k.text.toUpper());
        else
            *m_err = serverError(Msg::SyntaxNear, k.line, k.text);
        return false;
    }

    /// An error SQL Server raises when it compiles the batch, at token `at`: nothing of the
    /// batch runs.
    template <typename... A>
    bool refuse(Msg m, int at, const A &...args)
    {
        if (m_failed)
            return false;
        m_failed = true;
        if (m_err)
            *m_err = serverError(m, t.at(qMin(at, e)).line, args...);
        return false;
    }

    /// A bare word or a quoted name that may name something (no reserved keyword).
    bool isIdent(int k = 0) const
    {
        const Token &x = at(k);
        return x.kind == Token::QuotedId || (x.kind == Token::Word && !isReservedWord(x));
    }
    bool ident() { return isIdent() ? (++i, true) : fail(); }

    /// A name of up to four parts: a.b.c.d, with parts left out (db..t).
    bool multipartName()
    {
        if (!isIdent())
            return fail();
        ++i;
        int parts = 1;
        while (isKind(Token::Dot)) {
            ++i;
            ++parts;
            while (isKind(Token::Dot)) {  // db..table
                ++i;
                ++parts;
            }
            if (!isIdent())
                return fail();
            ++i;
        }
        return parts <= 4 || fail();
    }

    /// The tokens of a bracket pair, not read further: options whose grammar the statement's
    /// own runner reads (table hints, OPTION, WITH (...) of an index).
    bool skipBrackets()
    {
        if (!isKind(Token::LParen))
            return fail();
        const int close = matchingParen(t, i, e);
        if (close < 0) {
            i = e;
            return fail();
        }
        i = close + 1;
        return true;
    }

    // --- expressions -------------------------------------------------------------------
    /// Whether the current token can start an expression.
    bool startsExpression() const
    {
        const Token &k = at();
        switch (k.kind) {
        case Token::Number: case Token::String: case Token::NString: case Token::Hex: case Token::Variable:
        case Token::Param: case Token::LParen: case Token::QuotedId:
            return true;
        case Token::Op:
            return k.isOp("-") || k.isOp("+") || k.isOp("~") || k.isOp("$") || k.isOp("{");
        case Token::Word:
            return !isReservedWord(k)
                || tsql::oneOf(k, {"NULL", "CASE", "NOT", "EXISTS", "CAST", "CONVERT", "TRY_CONVERT", "COALESCE", "NULLIF",
                                   "LEFT", "RIGHT", "CURRENT_TIMESTAMP", "CURRENT_USER", "SESSION_USER", "SYSTEM_USER", "USER",
                                   "IDENTITY", "CONTAINS", "FREETEXT", "CURRENT_DATE"});
        default:
            return false;
        }
    }

    bool expr()
    {
        // A literal alone before a comma or a closing bracket (a row of a script's data, an
        // argument, a list of IN) is the node every level below would make of it, made at
        // once.
        const Token &k = at();
        if ((k.kind == Token::Number || k.kind == Token::String || k.kind == Token::NString || k.kind == Token::Hex
             || k.isWord("NULL"))
            && (isKind(Token::Comma, 1) || isKind(Token::RParen, 1)) && !atEnd()) {
            const int m = mark(), b = i++;
            reduce(ExprKind::Literal, m, b, b);
            return true;
        }
        return orExpr();
    }

    bool conditionAsValue(int n)
    {
        if (m_failed)
            return false;
        m_failed = true;
        if (m_err)
            *m_err = conditionAsValueError(*out, t, n);
        return false;
    }
    bool nonCondition(int n)
    {
        if (m_failed)
            return false;
        m_failed = true;
        if (m_err)
            *m_err = nonConditionError(*out, t, n);
        return false;
    }
    /// An expression where a value stands.
    bool valueExpr()
    {
        if (!expr())
            return false;
        return m_stack.isEmpty() || !isCondition(*out, t, m_stack.last()) || conditionAsValue(m_stack.last());
    }
    /// An expression where a condition stands.
    bool conditionExpr()
    {
        if (!expr())
            return false;
        return m_stack.isEmpty() || isCondition(*out, t, m_stack.last()) || nonCondition(m_stack.last());
    }

    // --- the expression tree ----------------------------------------------------------
    // Each rule pushes the node it read; reduce() makes the nodes pushed since `mark` the
    // children of a new one that spans the tokens from `b` to the current one.
    QVector<int> m_stack;
    int mark() const { return int(m_stack.size()); }
    void reduce(ExprKind kind, int mark, int b, int op = -1)
    {
        ExprNode n;
        n.kind = kind;
        n.b = b;
        n.e = i;
        n.op = op;
        n.firstChild = int(out->children.size());
        n.childCount = int(m_stack.size()) - mark;
        for (int k = mark; k < m_stack.size(); ++k)
            out->children.append(m_stack.at(k));
        m_stack.resize(mark);
        out->nodes.append(n);
        m_stack.append(int(out->nodes.size()) - 1);
    }

    /// operand {operator operand}: each operator joins what stands left of it with the next
    /// operand, left to right.
    template <typename IsOperator>
    bool chain(bool (Parser::*operand)(), IsOperator isOperator, ExprKind kind)
    {
        const int m = mark(), b = i;
        if (!(this->*operand)())
            return false;
        while (isOperator()) {
            const int op = i++;
            if (!(this->*operand)())
                return false;
            reduce(kind, m, b, op);
        }
        return true;
    }

    bool orExpr() { return chain(&Parser::andExpr, [this] { return is("OR"); }, ExprKind::Or); }
    bool andExpr() { return chain(&Parser::notExpr, [this] { return is("AND"); }, ExprKind::And); }
    bool notExpr()
    {
        if (is("NOT")) {
            const int m = mark(), b = i++;
            if (!notExpr())
                return false;
            reduce(ExprKind::Not, m, b, b);
            return true;
        }
        return predicate();
    }

    static bool isComparison(const Token &k)
    {
        return k.kind == Token::Op
            && (k.isOp("=") || k.isOp("<") || k.isOp(">") || k.isOp("<=") || k.isOp(">=") || k.isOp("<>") || k.isOp("!=")
                || k.isOp("!<") || k.isOp("!>"));
    }

    bool predicate()
    {
        const int m = mark(), b = i;
        if (is("EXISTS")) {
            ++i;
            if (!subquery())
                return false;
            reduce(ExprKind::Exists, m, b, b);
            return true;
        }
        if (!additive())
            return false;
        for (;;) {
            if (isComparison(at())) {
                const int op = i++;
                if ((is("ALL") || is("ANY") || is("SOME")) && isKind(Token::LParen, 1)) {
                    ++i;
                    if (!subquery())
                        return false;
                    reduce(ExprKind::Compare, m, b, op);
                    continue;
                }
                if (!additive())
                    return false;
                reduce(ExprKind::Compare, m, b, op);
                continue;
            }
            const bool negated = is("NOT") && (is("IN", 1) || is("LIKE", 1) || is("BETWEEN", 1));
            if (negated)
                ++i;
            const int op = i;
            if (accept("IN")) {
                if (!expectKind(Token::LParen))
                    return false;
                if (is("SELECT") || is("WITH")) {
                    const int qm = mark(), qb = i;
                    if (!nestedQuery())
                        return false;
                    reduce(ExprKind::Subquery, qm, qb);
                } else if (!exprList()) {
                    return false;
                }
                if (!expectKind(Token::RParen))
                    return false;
                reduce(ExprKind::In, m, b, op);
                continue;
            }
            if (accept("LIKE")) {
                if (!additive())
                    return false;
                if (accept("ESCAPE") && !additive())
                    return false;
                reduce(ExprKind::Like, m, b, op);
                continue;
            }
            if (accept("BETWEEN")) {
                if (!additive() || !expect("AND") || !additive())
                    return false;
                reduce(ExprKind::Between, m, b, op);
                continue;
            }
            if (negated)
                return fail();
            if (accept("IS")) {
                accept("NOT");
                if (accept("DISTINCT")) {
                    if (!expect("FROM") || !additive())
                        return false;
                    reduce(ExprKind::Compare, m, b, op);
                    continue;
                }
                if (!expect("NULL"))
                    return false;
                reduce(ExprKind::IsNull, m, b, op);
                continue;
            }
            return true;
        }
    }

    bool additive()
    {
        return chain(&Parser::multiplicative, [this] { return isOp("+") || isOp("-") || isOp("&") || isOp("|") || isOp("^"); },
                     ExprKind::Arithmetic);
    }
    bool multiplicative()
    {
        return chain(&Parser::unary, [this] { return isOp("*") || isOp("/") || isOp("%"); }, ExprKind::Arithmetic);
    }
    /// Expressions nest by brackets, prefix operators, CASE and calls; beyond this depth the
    /// text is refused as too deep (191) before the reading itself runs out of stack.
    static constexpr int kMaxDepth = 4 * kMaxNesting;
    int m_depth = 0;
    /// The TOP of the query specification read last, when it is TOP 1 (-1 otherwise), and
    /// of the query expression read last, when it is one such specification.
    int m_specTopOne = -1;
    int m_queryTopOne = -1;
    struct Deeper {
        int &depth;
        explicit Deeper(int &d) : depth(d) { ++depth; }
        ~Deeper() { --depth; }
    };
    bool tooDeep()
    {
        if (m_depth <= kMaxDepth)
            return false;
        if (!m_failed && m_err)
            *m_err = serverError(Msg::NestedTooDeeply, at().line);
        m_failed = true;
        return true;
    }

    bool unary()
    {
        Deeper deeper(m_depth);
        if (tooDeep())
            return false;
        const int m = mark(), b = i;
        if (isOp("-") || isOp("+") || isOp("~")) {
            ++i;
            if (!unary())
                return false;
            reduce(ExprKind::Unary, m, b, b);
            return true;
        }
        if (!primary())
            return false;
        while (is("COLLATE")) {
            const int op = i++;
            if (!ident())
                return false;
            reduce(ExprKind::Collate, m, b, op);
        }
        return true;
    }

    bool exprList()
    {
        if (!expr())
            return false;
        while (acceptKind(Token::Comma))
            if (!expr())
                return false;
        return true;
    }

    /// `(query)`: the bracket is the current token.
    bool subquery()
    {
        const int m = mark(), b = i;
        if (!expectKind(Token::LParen) || !nestedQuery())
            return false;
        if (!expectKind(Token::RParen))
            return false;
        reduce(ExprKind::Subquery, m, b);
        return true;
    }

    /// A data type: int, dbo.t, varchar(max), decimal(18, 2), double precision, char varying(4).
    bool dataType()
    {
        if (!(at().kind == Token::Word || at().kind == Token::QuotedId))
            return fail();
        if (is("NATIONAL"))
            ++i;
        if (!(at().kind == Token::Word || at().kind == Token::QuotedId))
            return fail();
        ++i;
        if (isKind(Token::Dot)) {
            ++i;
            if (!ident())
                return false;
        }
        if (is("PRECISION") || is("VARYING"))
            ++i;
        if (acceptKind(Token::LParen)) {
            if (is("MAX")) {
                ++i;
            } else if (at().isName()) {  // xml([CONTENT | DOCUMENT] schema_collection)
                if ((is("CONTENT") || is("DOCUMENT")) && at(1).isName())
                    ++i;
                if (!multipartName())
                    return false;
            } else {
                if (!expectKind(Token::Number))
                    return false;
                if (acceptKind(Token::Comma) && !expectKind(Token::Number))
                    return false;
            }
            if (!expectKind(Token::RParen))
                return false;
        }
        return true;
    }

    bool caseExpr()
    {
        const int m = mark(), b = i;
        if (!caseBody())
            return false;
        reduce(ExprKind::Case, m, b, b);
        return true;
    }
    bool caseBody()
    {
        ++i;  // CASE
        const bool simple = !is("WHEN");
        if (simple && !valueExpr())
            return false;
        if (!is("WHEN"))
            return fail();
        while (accept("WHEN")) {
            if (!(simple ? valueExpr() : conditionExpr()) || !expect("THEN") || !valueExpr())
                return false;
        }
        if (accept("ELSE") && !valueExpr())
            return false;
        return expect("END");
    }

    /// OVER (PARTITION BY ... ORDER BY ... ROWS|RANGE ...), or OVER window_name. `name`: the
    /// function's name token, -1 for none.
    bool overClause(int name = -1)
    {
        ++i;  // OVER
        if (isIdent()) {
            ++i;
            return true;
        }
        if (!expectKind(Token::LParen))
            return false;
        if (accept("PARTITION")) {
            if (!expect("BY") || !exprList())
                return false;
        }
        // The ranking and offset functions order their window ("OVER Clause", "ROW_NUMBER").
        if (name >= 0 && !is("ORDER") && t.at(name).kind == Token::Word
            && tsql::oneOf(t.at(name), {"ROW_NUMBER", "RANK", "DENSE_RANK", "NTILE", "LAG", "LEAD"}))
            return refuse(Msg::OverNeedsOrderBy, name, t.at(name).text);
        if (accept("ORDER")) {
            if (!expect("BY") || !orderList())
                return false;
        }
        if (is("ROWS") || is("RANGE")) {
            ++i;
            auto bound = [this] {
                if (accept("UNBOUNDED"))
                    return (accept("PRECEDING") || accept("FOLLOWING")) || fail();
                if (accept("CURRENT"))
                    return expect("ROW");
                if (!expectKind(Token::Number))
                    return false;
                return (accept("PRECEDING") || accept("FOLLOWING")) || fail();
            };
            if (accept("BETWEEN")) {
                if (!bound() || !expect("AND") || !bound())
                    return false;
            } else if (!bound()) {
                return false;
            }
        }
        return expectKind(Token::RParen);
    }

    /// The arguments of a function call, after its opening bracket, to its closing one.
    bool callArguments(const Token &name)
    {
        if (acceptKind(Token::RParen))
            return true;
        if (name.kind == Token::Word) {
            if (isOp("*") && isKind(Token::RParen, 1)) {  // COUNT(*)
                i += 2;
                return true;
            }
            if (is("DISTINCT") || is("ALL"))
                ++i;
            // CAST(x AS type), TRY_CAST, PARSE(x AS type USING culture)
            if (name.isWord("CAST") || name.isWord("TRY_CAST") || name.isWord("PARSE") || name.isWord("TRY_PARSE")) {
                if (!expr() || !expect("AS") || !dataType())
                    return false;
                if (accept("USING") && !expr())
                    return false;
                return expectKind(Token::RParen);
            }
            if (name.isWord("CONVERT") || name.isWord("TRY_CONVERT")) {
                if (!dataType() || !expectKind(Token::Comma) || !expr())
                    return false;
                if (acceptKind(Token::Comma) && !expr())
                    return false;
                return expectKind(Token::RParen);
            }
            if (name.isWord("IDENTITY")) {  // IDENTITY(type [, seed, increment]) of SELECT ... INTO
                if (!dataType())
                    return false;
                while (acceptKind(Token::Comma))
                    if (!expr())
                        return false;
                return expectKind(Token::RParen);
            }
            if (name.isWord("TRIM")) {  // TRIM([LEADING | TRAILING | BOTH] [characters FROM] text)
                if (is("LEADING") || is("TRAILING") || is("BOTH"))
                    ++i;
                if (!is("FROM") && !expr())
                    return false;
                if (accept("FROM") && !expr())
                    return false;
                return expectKind(Token::RParen);
            }
        }
        if (!exprList())
            return false;
        return expectKind(Token::RParen);
    }

    bool primary()
    {
        const int m = mark(), b = i;
        const Token &k = at();
        if (k.isWord("CASE"))
            return caseExpr();
        if (!primaryBody())
            return false;
        ExprKind kind = ExprKind::Literal;
        int op = b;
        switch (k.kind) {
        case Token::Param:
            kind = ExprKind::Parameter;
            break;
        case Token::Variable:
            kind = i - b > 1 ? ExprKind::Call : ExprKind::Variable;
            break;
        case Token::LParen:
            kind = at(b + 1 - i).isWord("SELECT") || at(b + 1 - i).isWord("WITH") ? ExprKind::Subquery : ExprKind::Paren;
            op = -1;
            break;
        case Token::Op:
            kind = k.isOp("{") && t.at(b + 1).isWord("FN") ? ExprKind::Call : ExprKind::Literal;
            break;
        case Token::Word:
        case Token::QuotedId: {
            if (k.isWord("NULL")) {
                kind = ExprKind::Literal;
                break;
            }
            // A name, or the name of a call: its last part stands before the bracket.
            int j = b;
            while (j + 1 < i && (t.at(j + 1).kind == Token::Dot || t.at(j + 1).isOp("::") || t.at(j).kind == Token::Dot
                                 || t.at(j).isOp("::")))
                ++j;
            if (k.isWord("NEXT") && t.at(b + 1).isWord("VALUE")) {
                kind = ExprKind::Call;
            } else if (j + 1 < i && t.at(j + 1).kind == Token::LParen) {
                kind = ExprKind::Call;
                op = j;
            } else if (j + 1 == i && isReservedWord(k)) {
                kind = ExprKind::Call;  // CURRENT_TIMESTAMP, USER...
            } else {
                kind = ExprKind::Column;
            }
            break;
        }
        default:
            break;
        }
        reduce(kind, m, b, op);
        return true;
    }

    bool primaryBody()
    {
        const Token &k = at();
        switch (k.kind) {
        case Token::Number: case Token::String: case Token::NString: case Token::Hex: case Token::Param:
            ++i;
            return true;
        case Token::Variable:
            ++i;
            // A method of a variable's value (@x.value(...)) is read as a call.
            while (isKind(Token::Dot) && (at(1).kind == Token::Word || at(1).kind == Token::QuotedId)) {
                i += 2;
                if (acceptKind(Token::LParen) && !callArguments(at(-2)))
                    return false;
            }
            return true;
        case Token::LParen: {
            ++i;
            if (is("SELECT") || is("WITH")) {
                if (!nestedQuery())
                    return false;
            } else if (!expr()) {
                return false;
            }
            if (!expectKind(Token::RParen))
                return false;
            // A method of the bracket's value: (SELECT ... FOR XML PATH(''), TYPE).value('.', 'nvarchar(max)')
            while (isKind(Token::Dot) && at(1).kind == Token::Word && isKind(Token::LParen, 2)) {
                i += 3;
                if (!callArguments(t.at(i - 2)))
                    return false;
            }
            return true;
        }
        case Token::Op:
            if (k.isOp("$")) {  // money: $12.50, $-1
                ++i;
                acceptOp("-") || acceptOp("+");
                return expectKind(Token::Number);
            }
            if (k.isOp("{"))
                return odbcEscape();
            return fail();
        case Token::Word:
            if (k.isWord("NULL")) {
                ++i;
                return true;
            }
            if (k.isWord("CASE"))
                return caseExpr();
            if (tsql::oneOf(k, {"CURRENT_TIMESTAMP", "CURRENT_USER", "SESSION_USER", "SYSTEM_USER", "USER", "CURRENT_DATE"})
                && !isKind(Token::LParen, 1)) {
                ++i;
                return true;
            }
            if (k.isWord("NEXT") && is("VALUE", 1) && is("FOR", 2)) {
                i += 3;
                if (!multipartName())
                    return false;
                return is("OVER") ? overClause() : true;
            }
            if (isReservedWord(k)
                && !(tsql::oneOf(k, {"CONVERT", "TRY_CONVERT", "COALESCE", "NULLIF", "LEFT", "RIGHT", "IDENTITY", "CONTAINS",
                                     "FREETEXT", "USER"})
                     && isKind(Token::LParen, 1)))
                return fail();
            return nameOrCall();
        case Token::QuotedId:
            return nameOrCall();
        default:
            return fail();
        }
    }

    /// {d '...'}, {t '...'}, {ts '...'}, {fn name(...)}.
    bool odbcEscape()
    {
        ++i;  // {
        if (is("FN")) {
            ++i;
            if (!nameOrCall())
                return false;
        } else if (is("D") || is("T") || is("TS")) {
            ++i;
            if (!expectKind(Token::String))
                return false;
        } else {
            return fail();
        }
        return expectOp("}");
    }

    /// A column or variable name, or a function call with what may follow it: a.b.c,
    /// f(x), dbo.f(x), x.method(...), t::method(...), COUNT(*) OVER (...), STRING_AGG(...)
    /// WITHIN GROUP (ORDER BY ...).
    bool nameOrCall()
    {
        const int first = i;
        ++i;
        while (isKind(Token::Dot)) {
            ++i;
            while (isKind(Token::Dot))
                ++i;
            if (!isIdent())  // a keyword after a dot names nothing; t.* is a select list's
                return fail();
            ++i;
        }
        if (isOp("::")) {  // type::method(...)
            ++i;
            if (!isIdent())
                return fail();
            ++i;
        }
        if (isKind(Token::LParen)) {
            const int nameAt = i - 1;
            const Token &name = t.at(nameAt);
            ++i;
            if (!callArguments(name))
                return false;
            if (is("WITHIN") && is("GROUP", 1)) {
                i += 2;
                if (!expectKind(Token::LParen) || !expect("ORDER") || !expect("BY") || !orderList() || !expectKind(Token::RParen))
                    return false;
            }
            if (is("OVER") && !overClause(nameAt))
                return false;
            // A method of the call's value: x.query(...).value(...)
            while (isKind(Token::Dot) && at(1).kind == Token::Word && isKind(Token::LParen, 2)) {
                i += 3;
                if (!callArguments(t.at(i - 2)))
                    return false;
            }
        }
        Q_UNUSED(first);
        return true;
    }

    bool orderList(QVector<QPair<int, int>> *items = nullptr)
    {
        do {
            const int b = i;
            if (!expr())
                return false;
            if (items)
                items->append({b, i});
            if (is("ASC") || is("DESC"))
                ++i;
        } while (acceptKind(Token::Comma));
        return true;
    }

    // --- queries -----------------------------------------------------------------------
    bool commonTableExpressions()
    {
        ++i;  // WITH
        if (is("XMLNAMESPACES")) {
            ++i;
            if (!skipBrackets())
                return false;
            if (!acceptKind(Token::Comma))
                return true;
        }
        do {
            const int nameAt = i;
            if (!ident())
                return false;
            if (acceptKind(Token::LParen)) {
                do {
                    if (!ident())
                        return false;
                } while (acceptKind(Token::Comma));
                if (!expectKind(Token::RParen))
                    return false;
            }
            if (!expect("AS"))
                return false;
            const int open = i;
            if (!subquery())
                return false;
            if (!recursionJoinedByUnionAll(nameAt, open + 1, i - 1))
                return false;
        } while (acceptKind(Token::Comma));
        return true;
    }

    /// A common table expression that reads itself joins its anchor and its recursive members
    /// with UNION ALL ("WITH common_table_expression": 252 otherwise). Its body is [b, end).
    bool recursionJoinedByUnionAll(int nameAt, int b, int end)
    {
        const Token &name = t.at(nameAt);
        QStringList ops;  // the operator before each member after the first
        int member = 0, firstRecursive = -1, depth = 0;
        for (int k = b; k < end; ++k) {
            const Token &x = t.at(k);
            if (x.kind == Token::LParen) {
                ++depth;
            } else if (x.kind == Token::RParen) {
                --depth;
            } else if (depth == 0 && (x.isWord("UNION") || x.isWord("EXCEPT") || x.isWord("INTERSECT"))) {
                ops << (x.isWord("UNION") && t.at(k + 1).isWord("ALL") ? QStringLiteral("UNION ALL") : x.text.toUpper());
                ++member;
            } else if (firstRecursive < 0 && x.isName() && x.value.compare(name.value, Qt::CaseInsensitive) == 0
                       && (t.at(k - 1).isWord("FROM") || t.at(k - 1).isWord("JOIN") || t.at(k - 1).kind == Token::Comma)
                       && t.at(k + 1).kind != Token::Dot) {
                firstRecursive = member;
            }
        }
        if (firstRecursive < 0 || (firstRecursive > 0 && ops.at(firstRecursive - 1) == QLatin1String("UNION ALL")))
            return true;
        if (firstRecursive == 0 && ops.contains(QStringLiteral("UNION ALL")))
            return true;  // no anchor before it: SQL Server's own error, left to the runner
        return refuse(Msg::RecursiveCteUnionAll, nameAt, name.value);
    }

    /// A query inside another statement's text (a subquery, a derived table, a common table
    /// expression, a view's query), where ORDER BY needs TOP, OFFSET or FOR XML.
    bool nestedQuery()
    {
        ++m_nestedQuery;
        const bool ok = query();
        --m_nestedQuery;
        return ok;
    }
    int m_nestedQuery = 0;
    /// What the query specification read last says of its ORDER BY: whether it has a TOP, is
    /// DISTINCT, and its select list's items (indexes into ParsedBatch::selectItems).
    bool m_specTop = false;
    bool m_specDistinct = false;
    QVector<int> m_specItems;
    /// The same of the query expression read last: set when it is one specification.
    bool m_queryTop = false;
    bool m_queryDistinct = false;
    QVector<int> m_queryItems;

    /// [WITH ...] query expression [ORDER BY ...] [OFFSET ... FETCH ...] [FOR ...] [OPTION (...)]
    bool query()
    {
        const int m = mark(), b = i;
        if (is("WITH") && !commonTableExpressions())
            return false;
        const bool nested = m_nestedQuery > 0;
        if (!queryExpression())
            return false;
        const int topOne = m_queryTopOne;
        const bool top = m_queryTop;
        const QVector<int> distinctItems = m_queryDistinct ? m_queryItems : QVector<int>();
        if (!queryTail(nested && !top, m_queryDistinct ? &distinctItems : nullptr))
            return false;
        reduce(ExprKind::Query, m, b, topOne);
        return true;
    }

    /// Whether the ORDER BY item [ob, oe) stands in the select list of `items` (SELECT
    /// DISTINCT): its position, an alias, the column an item names, or an item's text.
    bool orderedBySelected(int ob, int oe, const QVector<int> &items) const
    {
        if (oe - ob == 1 && t.at(ob).kind == Token::Number)
            return true;
        auto same = [&](int b1, int e1, int b2, int e2) {
            if (e1 - b1 != e2 - b2)
                return false;
            for (int k = 0; k < e1 - b1; ++k)
                if (t.at(b1 + k).text.compare(t.at(b2 + k).text, Qt::CaseInsensitive) != 0)
                    return false;
            return true;
        };
        auto plainName = [&](int b1, int e1) {
            for (int k = b1; k < e1; ++k)
                if (!(t.at(k).isName() || t.at(k).kind == Token::Dot))
                    return false;
            return e1 > b1 && t.at(e1 - 1).isName();
        };
        const bool orderName = plainName(ob, oe);
        for (int n : items) {
            const SelectItem &item = out->selectItems.at(n);
            if (item.form == SelectItem::Star || item.form == SelectItem::Assignment)
                return true;  // the columns a * stands for are not told here
            if (orderName && oe - ob == 1 && item.alias >= 0
                && t.at(item.alias).value.compare(t.at(ob).value, Qt::CaseInsensitive) == 0)
                return true;
            if (same(ob, oe, item.valueB, item.valueE))
                return true;
            if (orderName && plainName(item.valueB, item.valueE)
                && t.at(item.valueE - 1).value.compare(t.at(oe - 1).value, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }

    /// ORDER BY, OFFSET, FOR XML and OPTION after a query expression. `needsLimit`: a nested
    /// query without TOP, whose ORDER BY needs OFFSET or FOR XML (1033); `distinctItems`: the
    /// select list of a SELECT DISTINCT, which its ORDER BY items must stand in (145).
    bool queryTail(bool needsLimit = false, const QVector<int> *distinctItems = nullptr)
    {
        int orderAt = -1;
        bool limited = false;
        if (is("ORDER") && is("BY", 1)) {
            orderAt = i;
            i += 2;
            QVector<QPair<int, int>> orderItems;
            if (!orderList(&orderItems))
                return false;
            if (distinctItems)
                for (const auto &o : std::as_const(orderItems))
                    if (!orderedBySelected(o.first, o.second, *distinctItems))
                        return refuse(Msg::DistinctOrderBy, o.first);
            limited = is("OFFSET");
            if (accept("OFFSET")) {
                if (!expr())
                    return false;
                if (!(accept("ROWS") || accept("ROW")))
                    return fail();
                if (accept("FETCH")) {
                    if (!(accept("NEXT") || accept("FIRST")))
                        return fail();
                    if (!expr())
                        return false;
                    if (!(accept("ROWS") || accept("ROW")) || !expect("ONLY"))
                        return false;
                }
            }
        }
        if (orderAt >= 0 && needsLimit && !limited && !(is("FOR") && (is("XML", 1) || is("JSON", 1))))
            return refuse(Msg::OrderByInSubquery, orderAt);
        if (is("FOR") && (is("XML", 1) || is("JSON", 1) || is("BROWSE", 1))) {
            i += 2;
            if (t.at(i - 1).isWord("BROWSE"))
                return optionClause();
            do {
                if (!(at().kind == Token::Word))
                    return fail();
                ++i;
                if (isKind(Token::LParen) && !skipBrackets())
                    return false;
            } while (acceptKind(Token::Comma));
        }
        return optionClause();
    }

    bool optionClause()
    {
        if (is("OPTION") && isKind(Token::LParen, 1)) {
            ++i;
            return skipBrackets();
        }
        return true;
    }

    bool queryExpression()
    {
        const bool specification = !isKind(Token::LParen);
        if (!queryTerm())
            return false;
        // One SELECT of TOP 1 gives one row at most; a set operation may give more.
        int topOne = specification ? m_specTopOne : -1;
        bool single = specification;
        const bool top = m_specTop, distinct = m_specDistinct;
        const QVector<int> items = m_specItems;
        for (;;) {
            if (accept("UNION")) {
                accept("ALL");
            } else if (!(accept("EXCEPT") || accept("INTERSECT"))) {
                m_queryTopOne = topOne;
                m_queryTop = single && top;
                m_queryDistinct = single && distinct;
                m_queryItems = single ? items : QVector<int>();
                return true;
            }
            single = false;
            topOne = -1;
            if (!queryTerm())
                return false;
        }
    }

    bool queryTerm()
    {
        if (acceptKind(Token::LParen)) {
            if (!queryExpression())
                return false;
            if (is("ORDER") && !queryTail())
                return false;
            return expectKind(Token::RParen);
        }
        return querySpecification();
    }

    bool top()
    {
        ++i;  // TOP
        if (acceptKind(Token::LParen)) {
            if (!expr() || !expectKind(Token::RParen))
                return false;
        } else if (!(acceptKind(Token::Number) || acceptKind(Token::Variable))) {
            return fail();
        }
        accept("PERCENT");
        if (is("WITH") && is("TIES", 1))
            i += 2;
        return true;
    }

    /// An alias after an expression or a table: [AS] name, or a string with AS.
    bool alias(bool required = false)
    {
        if (accept("AS")) {
            if (isIdent() || isKind(Token::String) || isKind(Token::NString)) {
                ++i;
                return true;
            }
            return fail();
        }
        // A word that opens a statement is taken for the next statement, not an alias.
        if ((isIdent() && !opensStatement(at())) || isKind(Token::String)) {
            ++i;
            return true;
        }
        return !required || fail();
    }

    /// An item of a select list, noted in ParsedBatch::selectItems (after the items of the
    /// subqueries it holds).
    bool selectItem()
    {
        SelectItem item;
        item.b = i;
        auto noted = [&](SelectItem::Form form, int valueB, int valueE) {
            item.form = form;
            item.valueB = valueB;
            item.valueE = valueE;
            item.e = i;
            out->selectItems.append(item);
            return true;
        };
        if (isOp("*")) {
            ++i;
            return noted(SelectItem::Star, item.b, i);
        }
        // t.* and s.t.*
        {
            int k = 0;
            while (at(k).isName() && at(k + 1).kind == Token::Dot)
                k += 2;
            if (k > 0 && at(k).isOp("*")) {
                i += k + 1;
                return noted(SelectItem::Star, item.b, i);
            }
        }
        // @v = expr, @v += expr
        if (isKind(Token::Variable) && at(1).kind == Token::Op
            && (isOp("=", 1) || isOp("+=", 1) || isOp("-=", 1) || isOp("*=", 1) || isOp("/=", 1) || isOp("%=", 1))) {
            i += 2;
            return valueExpr() && noted(SelectItem::Assignment, item.b + 2, i);
        }
        // alias = expr
        if ((isIdent() || isKind(Token::String) || isKind(Token::NString)) && isOp("=", 1)) {
            item.alias = i;
            i += 2;
            return valueExpr() && noted(SelectItem::AliasFirst, item.b + 2, i);
        }
        if (!valueExpr())
            return false;
        const int valueE = i;
        if (!alias())
            return false;
        if (i > valueE)
            item.alias = i - 1;
        return noted(SelectItem::Value, item.b, valueE);
    }

    bool querySpecification()
    {
        if (!expect("SELECT"))
            return false;
        const bool distinct = is("DISTINCT");
        if (is("ALL") || is("DISTINCT"))
            ++i;
        const bool hasTop = is("TOP");
        // TOP 1 or TOP (1), neither PERCENT nor WITH TIES.
        const int topAt = is("TOP") ? i : -1;
        if (is("TOP") && !top())
            return false;
        int topOne = -1;
        if (topAt >= 0) {
            const bool bracket = t.at(topAt + 1).kind == Token::LParen;
            const Token &count = t.at(topAt + (bracket ? 2 : 1));
            const int after = topAt + (bracket ? 4 : 2);
            if (count.kind == Token::Number && count.text == QLatin1String("1") && (!bracket || t.at(topAt + 3).kind == Token::RParen)
                && after == i)
                topOne = topAt;
        }
        QVector<int> items;
        if (!querySpecificationRest(&items))
            return false;
        m_specTopOne = topOne;
        m_specTop = hasTop;
        m_specDistinct = distinct;
        m_specItems = items;
        return true;
    }
    bool querySpecificationRest(QVector<int> *items = nullptr)
    {
        do {
            if (!selectItem())
                return false;
            if (items)
                items->append(int(out->selectItems.size()) - 1);
        } while (acceptKind(Token::Comma));
        if (accept("INTO")) {
            if (!multipartName())
                return false;
        }
        if (accept("FROM") && !fromList())
            return false;
        if (accept("WHERE") && !conditionExpr())
            return false;
        if (is("GROUP") && is("BY", 1)) {
            i += 2;
            accept("ALL");
            if (!groupByList())
                return false;
            if (is("WITH") && (is("ROLLUP", 1) || is("CUBE", 1)))
                i += 2;
        }
        if (accept("HAVING") && !conditionExpr())
            return false;
        return true;
    }

    bool groupByList()
    {
        do {
            if ((is("ROLLUP") || is("CUBE")) && isKind(Token::LParen, 1)) {
                ++i;
                if (!skipBrackets())
                    return false;
            } else if (is("GROUPING") && is("SETS", 1)) {
                i += 2;
                if (!skipBrackets())
                    return false;
            } else if (isKind(Token::LParen) && isKind(Token::RParen, 1)) {
                i += 2;
            } else if (!expr()) {
                return false;
            }
        } while (acceptKind(Token::Comma));
        return true;
    }

    bool fromList()
    {
        do {
            if (!tableSource())
                return false;
        } while (acceptKind(Token::Comma));
        return true;
    }

    bool columnAliases()
    {
        if (!acceptKind(Token::LParen))
            return true;
        do {
            if (!ident())
                return false;
        } while (acceptKind(Token::Comma));
        return expectKind(Token::RParen);
    }

    bool tableHints()
    {
        if (is("WITH") && isKind(Token::LParen, 1)) {
            ++i;
            return skipBrackets();
        }
        return true;
    }

    /// A table source with its alias, column list and hints, noted in ParsedBatch::fromItems.
    bool primaryTableSource()
    {
        FromItem item;
        item.b = i;
        const bool ok = primaryTableSource(&item);
        if (ok && item.sourceE > item.b) {
            item.e = i;
            out->fromItems.append(item);
        }
        return ok;
    }
    /// [AS] alias after a table source, noted in `item`.
    bool sourceAlias(FromItem *item, bool required = false)
    {
        item->sourceE = i;
        const int before = i;
        if (!alias(required))
            return false;
        if (i > before)
            item->alias = i - 1;
        return true;
    }
    bool sourceColumns(FromItem *item)
    {
        if (!isKind(Token::LParen))
            return true;
        item->columnsB = i;
        if (!columnAliases())
            return false;
        item->columnsE = i - 1;
        return true;
    }
    bool primaryTableSource(FromItem *item)
    {
        if (isKind(Token::LParen)) {
            ++i;
            if (is("SELECT") || is("WITH") || isKind(Token::LParen)) {
                // a derived table, or a bracketed table source: try the query first
                const int save = i;
                const bool wasFailed = m_failed;
                const qsizetype stack = m_stack.size(), nodes = out->nodes.size(), children = out->children.size();
                const qsizetype selectItems = out->selectItems.size(), fromItems = out->fromItems.size();
                SqlError *saveErr = m_err;
                SqlError scratch;
                m_err = &scratch;
                const bool q = nestedQuery() && isKind(Token::RParen);
                m_err = saveErr;
                if (!q) {
                    // a refusal of the query's own (1033, 145...) is the text's, not a reason to read it otherwise
                    if (m_failed && !wasFailed && scratch.number != 102 && scratch.number != 156) {
                        if (m_err)
                            *m_err = scratch;
                        return false;
                    }
                    i = save;
                    m_failed = wasFailed;
                    m_stack.resize(stack);
                    out->nodes.resize(nodes);
                    out->children.resize(children);
                    out->selectItems.resize(selectItems);
                    out->fromItems.resize(fromItems);
                    if (!tableSource() || !expectKind(Token::RParen))
                        return false;
                    return true;
                }
                ++i;  // )
                item->derived = true;
                // A derived table is named ("FROM clause": derived_table [ AS ] table_alias).
                const int close = i - 1;
                if (!sourceAlias(item))
                    return false;
                if (item->alias < 0) {
                    i = close;
                    return fail();
                }
                return sourceColumns(item);
            }
            if (accept("VALUES")) {
                if (!valuesRows() || !expectKind(Token::RParen) || !sourceAlias(item, true))
                    return false;
                return sourceColumns(item);
            }
            if (!tableSource() || !expectKind(Token::RParen))
                return false;
            return true;
        }
        if (isKind(Token::Variable)) {
            ++i;
            return sourceAlias(item);
        }
        if (tsql::oneOf(at(), {"OPENQUERY", "OPENROWSET", "OPENDATASOURCE", "OPENXML", "CONTAINSTABLE", "FREETEXTTABLE"})) {
            ++i;
            if (!skipBrackets())
                return false;
            if (is("WITH") && isKind(Token::LParen, 1)) {
                ++i;
                if (!skipBrackets())
                    return false;
            }
            if (!sourceAlias(item))
                return false;
            return sourceColumns(item);
        }
        if (!multipartName())
            return false;
        if (isKind(Token::LParen)) {  // a table-valued function, or OPENJSON(...)
            ++i;
            if (!callArguments(t.at(i - 2)))
                return false;
            if (is("WITH") && isKind(Token::LParen, 1)) {
                ++i;
                if (!skipBrackets())
                    return false;
            }
        }
        if (is("FOR") && is("SYSTEM_TIME", 1)) {
            i += 2;
            while (!atEnd() && !(isIdent() && !tsql::oneOf(at(), {"AS", "OF", "BETWEEN", "AND", "FROM", "TO", "CONTAINED", "IN", "ALL"}))
                   && (at().kind == Token::String || at().kind == Token::Word || at().kind == Token::Variable
                       || at().kind == Token::LParen || at().kind == Token::RParen || at().kind == Token::Comma))
                ++i;
        }
        if (!sourceAlias(item))
            return false;
        if (!sourceColumns(item))
            return false;
        if (is("WITH") && isKind(Token::LParen, 1)) {
            item->hintsB = i + 1;
            if (!tableHints())
                return false;
            item->hintsE = i - 1;
        }
        if (accept("TABLESAMPLE")) {
            accept("SYSTEM");
            if (!skipBrackets())
                return false;
            if (accept("REPEATABLE") && !skipBrackets())
                return false;
        }
        return true;
    }

    bool tableSource()
    {
        if (!primaryTableSource())
            return false;
        for (;;) {
            if (is("CROSS") && is("JOIN", 1)) {
                i += 2;
                if (!primaryTableSource())
                    return false;
                continue;
            }
            if ((is("CROSS") || is("OUTER")) && is("APPLY", 1)) {
                i += 2;
                if (!primaryTableSource())
                    return false;
                continue;
            }
            if (is("PIVOT") || is("UNPIVOT")) {
                ++i;
                if (!skipBrackets() || !alias(true))
                    return false;
                continue;
            }
            int k = 0;
            if (at(k).isWord("INNER")) {
                ++k;
            } else if (at(k).isWord("LEFT") || at(k).isWord("RIGHT") || at(k).isWord("FULL")) {
                ++k;
                if (at(k).isWord("OUTER"))
                    ++k;
            }
            if (tsql::oneOf(at(k), {"LOOP", "HASH", "MERGE", "REMOTE"}) && at(k + 1).isWord("JOIN"))
                ++k;
            if (!at(k).isWord("JOIN"))
                return true;
            i += k + 1;
            if (!tableSource() || !expect("ON") || !conditionExpr())
                return false;
        }
    }

    bool valuesRows()
    {
        do {
            if (!expectKind(Token::LParen))
                return false;
            do {
                if (is("DEFAULT")) {
                    ++i;
                } else if (!expr()) {
                    return false;
                }
            } while (acceptKind(Token::Comma));
            if (!expectKind(Token::RParen))
                return false;
        } while (acceptKind(Token::Comma));
        return true;
    }

    // --- data changes ------------------------------------------------------------------
    bool outputClause()
    {
        // The rows a statement changes are not returned here: refused before the batch runs.
        if (is("OUTPUT"))
            return refuse(Msg::NotSupported, i, at().text, QStringLiteral("OUTPUT clauses"));
        while (accept("OUTPUT")) {
            do {
                if (!selectItem())
                    return false;
            } while (acceptKind(Token::Comma));
            if (accept("INTO")) {
                if (isKind(Token::Variable))
                    ++i;
                else if (!multipartName())
                    return false;
                if (!columnAliases())
                    return false;
            }
        }
        return true;
    }

    bool dmlTarget()
    {
        if (isKind(Token::Variable)) {
            ++i;
            return true;
        }
        if (is("OPENQUERY") || is("OPENROWSET") || is("OPENDATASOURCE")) {
            ++i;
            return skipBrackets();
        }
        return multipartName();
    }

    bool dmlTop()
    {
        if (!is("TOP"))
            return true;
        ++i;
        if (!expectKind(Token::LParen) || !expr() || !expectKind(Token::RParen))
            return false;
        accept("PERCENT");
        return true;
    }

    bool insertStatement()
    {
        ++i;  // INSERT
        if (!dmlTop())
            return false;
        accept("INTO");
        if (!dmlTarget() || !tableHints())
            return false;
        if (isKind(Token::LParen) && !(is("SELECT", 1) || is("WITH", 1) || isKind(Token::LParen, 1))) {
            if (!columnAliasesOfNames())
                return false;
        }
        if (!outputClause())
            return false;
        if (accept("VALUES"))
            return valuesRows();
        if (is("DEFAULT")) {
            ++i;
            return expect("VALUES");
        }
        if (is("EXEC") || is("EXECUTE")) {
            ++i;
            return execBody(false);
        }
        if (is("SELECT") || is("WITH") || isKind(Token::LParen))
            return query();
        return fail();
    }

    /// (a, b, [c]): names of columns, each of up to three parts in an INSERT's list.
    bool columnAliasesOfNames()
    {
        if (!expectKind(Token::LParen))
            return false;
        do {
            if (!multipartName())
                return false;
        } while (acceptKind(Token::Comma));
        return expectKind(Token::RParen);
    }

    bool updateStatement()
    {
        ++i;  // UPDATE
        if (!dmlTop())
            return false;
        if (!dmlTarget() || !tableHints())
            return false;
        if (!expect("SET"))
            return false;
        do {
            if (!setItem())
                return false;
        } while (acceptKind(Token::Comma));
        if (!outputClause())
            return false;
        if (accept("FROM") && !fromList())
            return false;
        if (!whereClause())
            return false;
        return optionClause();
    }

    bool whereClause()
    {
        if (!accept("WHERE"))
            return true;
        if (is("CURRENT") && is("OF", 1)) {
            i += 2;
            accept("GLOBAL");
            return isKind(Token::Variable) ? (++i, true) : ident();
        }
        return expr();
    }

    static bool isAssignment(const Token &k)
    {
        return k.kind == Token::Op
            && (k.isOp("=") || k.isOp("+=") || k.isOp("-=") || k.isOp("*=") || k.isOp("/=") || k.isOp("%=") || k.isOp("&=")
                || k.isOp("|=") || k.isOp("^="));
    }

    /// col = expr, t.col = expr, @v = expr, @v = col = expr, col += expr, col.WRITE(...)
    bool setItem()
    {
        if (isKind(Token::Variable)) {
            ++i;
            if (!isAssignment(at()))
                return fail();
            ++i;
            if (isIdent() && isOp("=", 1)) {
                i += 2;
            }
            return expr();
        }
        if (!multipartName())
            return false;
        if (isKind(Token::LParen)) {  // col.WRITE(...), col.method(...)
            ++i;
            return callArguments(t.at(i - 2));
        }
        if (!isAssignment(at()))
            return fail();
        ++i;
        if (is("DEFAULT")) {
            ++i;
            return true;
        }
        return expr();
    }

    bool deleteStatement()
    {
        ++i;  // DELETE
        if (!dmlTop())
            return false;
        accept("FROM");
        if (!dmlTarget() || !tableHints())
            return false;
        if (!outputClause())
            return false;
        if (accept("FROM") && !fromList())
            return false;
        if (!whereClause())
            return false;
        return optionClause();
    }

    /// MERGE is not run here; its text runs to its semicolon, which it must have.
    bool mergeStatement()
    {
        while (!atEnd() && !isKind(Token::Semicolon)) {
            if (isKind(Token::LParen)) {
                if (!skipBrackets())
                    return false;
                continue;
            }
            ++i;
        }
        return true;
    }

    // --- EXEC --------------------------------------------------------------------------
    /// After EXEC: ('text' + @v ...) [AS USER = ...] [AT server], or [@r =] procedure [args].
    bool execBody(bool statement)
    {
        if (acceptKind(Token::LParen)) {
            do {
                if (!(acceptKind(Token::String) || acceptKind(Token::NString) || acceptKind(Token::Variable)))
                    return fail();
            } while (acceptOp("+"));
            while (acceptKind(Token::Comma)) {  // EXEC ('...?', @p) AT server
                if (!expr())
                    return false;
            }
            if (!expectKind(Token::RParen))
                return false;
            if (accept("AS")) {
                if (!(accept("USER") || accept("LOGIN")) || !expectOp("=") || !(acceptKind(Token::String) || acceptKind(Token::NString)))
                    return fail();
            }
            if (accept("AT") && !ident())
                return false;
            return true;
        }
        if (statement && is("AS")) {  // EXECUTE AS CALLER | SELF | OWNER | USER = '...' | LOGIN = '...'
            ++i;
            if (accept("CALLER") || accept("SELF") || accept("OWNER"))
                return true;
            if (!(accept("USER") || accept("LOGIN")) || !expectOp("=") || !(acceptKind(Token::String) || acceptKind(Token::NString)))
                return fail();
            if (accept("WITH")) {
                do {
                    if (!(accept("NO") && expect("REVERT")) && !(accept("COOKIE") && expect("INTO") && expectKind(Token::Variable)))
                        return fail();
                } while (acceptKind(Token::Comma));
            }
            return true;
        }
        if (isKind(Token::Variable) && isOp("=", 1))
            i += 2;
        return procedureCall();
    }

    /// procedure [;n] [argument [, ...]] [WITH RECOMPILE | RESULT SETS ...]
    bool procedureCall()
    {
        if (isKind(Token::Variable))
            ++i;
        else if (!multipartName())
            return false;
        if (isKind(Token::Semicolon) && isKind(Token::Number, 1))
            i += 2;
        if (startsArgument()) {
            do {
                if (!argument())
                    return false;
            } while (acceptKind(Token::Comma));
        }
        if (is("WITH") && !(is("CHECK", 1) || isKind(Token::LParen, 1))) {
            ++i;
            do {
                if (accept("RECOMPILE"))
                    continue;
                if (accept("RESULT") && expect("SETS")) {
                    if (accept("NONE") || accept("UNDEFINED"))
                        continue;
                    if (!skipBrackets())
                        return false;
                    continue;
                }
                return fail();
            } while (acceptKind(Token::Comma));
        }
        return true;
    }

    bool startsArgument() const
    {
        const Token &k = at();
        switch (k.kind) {
        case Token::Number: case Token::String: case Token::NString: case Token::Hex: case Token::Variable:
        case Token::Param: case Token::QuotedId:
            return true;
        case Token::Op:
            return k.isOp("-") || k.isOp("+") || k.isOp("$");
        case Token::Word:
            return k.isWord("NULL") || k.isWord("DEFAULT") || !isReservedWord(k);
        default:
            return false;
        }
    }

    /// [@name =] value [OUTPUT]: a constant, a variable, a bare word (read as a string), DEFAULT.
    bool argument()
    {
        if (isKind(Token::Variable) && isOp("=", 1))
            i += 2;
        const Token &k = at();
        if (k.kind == Token::Variable) {
            ++i;
            if (accept("OUTPUT") || accept("OUT"))
                accept("READONLY");
            return true;
        }
        if (k.isOp("-") || k.isOp("+")) {
            ++i;
            return expectKind(Token::Number);
        }
        if (k.isOp("$")) {
            ++i;
            acceptOp("-");
            return expectKind(Token::Number);
        }
        if (k.isWord("NULL") || k.isWord("DEFAULT")) {
            ++i;
            return true;
        }
        if (k.kind == Token::Number || k.kind == Token::String || k.kind == Token::NString || k.kind == Token::Hex
            || k.kind == Token::Param) {
            ++i;
            return true;
        }
        if (isIdent()) {  // a bare word stands for a string: EXEC sp_help Customers
            ++i;
            while (isKind(Token::Dot) && (at(1).isName())) // sp_help dbo.T is a syntax error in SQL Server; names stop here
                return fail();
            return true;
        }
        return fail();
    }

    // --- DECLARE, SET, PRINT, RAISERROR, THROW -----------------------------------------
    bool declareStatement()
    {
        ++i;  // DECLARE
        if (isIdent()) {  // a cursor: name [INSENSITIVE] [SCROLL] CURSOR ... FOR query
            ++i;
            return cursorDefinition();
        }
        do {
            if (isKind(Token::Variable)) {
                // A variable's name is the batch's once ("DECLARE @local_variable": 134).
                const QString name = at().text.toLower();
                if (m_declared.contains(name))
                    return refuse(Msg::VariableDeclaredTwice, i, at().text);
                m_declared.insert(name);
            }
            if (!expectKind(Token::Variable))
                return false;
            accept("AS");
            if (accept("CURSOR"))
                continue;
            if (accept("TABLE")) {
                if (!tableDefinitionBody())
                    return false;
                continue;
            }
            if (!dataType())
                return false;
            if (acceptOp("=") && !expr())
                return false;
        } while (acceptKind(Token::Comma));
        return true;
    }

    QSet<QString> m_declared;

    bool cursorDefinition()
    {
        while (!is("CURSOR")) {
            if (!(is("INSENSITIVE") || is("SCROLL")))
                return fail();
            ++i;
        }
        ++i;  // CURSOR
        while (at().kind == Token::Word && !is("FOR"))
            ++i;  // LOCAL, FORWARD_ONLY, STATIC, READ_ONLY...
        if (!expect("FOR") || !query())
            return false;
        if (is("FOR") && (is("READ", 1) || is("UPDATE", 1))) {
            i += 2;
            if (t.at(i - 1).isWord("READ"))
                return expect("ONLY");
            if (accept("OF")) {
                do {
                    if (!ident())
                        return false;
                } while (acceptKind(Token::Comma));
            }
        }
        return true;
    }

    bool setStatement()
    {
        ++i;  // SET
        if (isKind(Token::Variable)) {
            ++i;
            if (isKind(Token::Dot)) {  // @x.method(...)
                i += 2;
                return expectKind(Token::LParen) && callArguments(t.at(i - 2));
            }
            if (!isAssignment(at()))
                return fail();
            ++i;
            if (is("CURSOR")) {
                ++i;
                return cursorDefinition();
            }
            return expr();
        }
        if (is("TRANSACTION")) {
            ++i;
            if (!expect("ISOLATION") || !expect("LEVEL"))
                return false;
            if (accept("READ")) {
                return (accept("UNCOMMITTED") || accept("COMMITTED")) || fail();
            }
            if (accept("REPEATABLE"))
                return expect("READ");
            return (accept("SNAPSHOT") || accept("SERIALIZABLE")) || fail();
        }
        if (is("IDENTITY_INSERT")) {
            ++i;
            if (!multipartName())
                return false;
            return (accept("ON") || accept("OFF")) || fail();
        }
        if (is("STATISTICS")) {
            ++i;
            do {
                if (!(at().kind == Token::Word))
                    return fail();
                ++i;
            } while (acceptKind(Token::Comma));
            return (accept("ON") || accept("OFF")) || fail();
        }
        if (at().kind != Token::Word)
            return fail();
        // An option with a value: SET DATEFORMAT dmy, SET LOCK_TIMEOUT 100, SET ROWCOUNT @n...
        if (tsql::oneOf(at(), {"DATEFORMAT", "DATEFIRST", "LANGUAGE", "LOCK_TIMEOUT", "ROWCOUNT", "TEXTSIZE",
                               "DEADLOCK_PRIORITY", "CONTEXT_INFO", "QUERY_GOVERNOR_COST_LIMIT"})) {
            ++i;
            const Token &v = at();
            if (v.kind == Token::Variable || v.kind == Token::Number || v.kind == Token::String || v.kind == Token::NString
                || v.kind == Token::Hex || v.kind == Token::QuotedId || (v.kind == Token::Word && !isReservedWord(v))) {
                ++i;
                return true;
            }
            if (v.isOp("-") && at(1).kind == Token::Number) {
                i += 2;
                return true;
            }
            return fail();
        }
        // On/off options, one or more: SET ANSI_NULLS, QUOTED_IDENTIFIER ON
        do {
            if (!(at().kind == Token::Word && !isReservedWord(at())))
                return fail();
            ++i;
        } while (acceptKind(Token::Comma));
        return (accept("ON") || accept("OFF")) || fail();
    }

    bool raiserrorStatement()
    {
        ++i;  // RAISERROR
        if (!expectKind(Token::LParen) || !exprList() || !expectKind(Token::RParen))
            return false;
        if (accept("WITH")) {
            do {
                if (!(accept("LOG") || accept("NOWAIT") || accept("SETERROR")))
                    return fail();
            } while (acceptKind(Token::Comma));
        }
        return true;
    }

    bool throwStatement()
    {
        ++i;  // THROW
        if (!startsExpression() || (at().kind == Token::Word && opensStatement(at())))
            return true;
        return expr() && expectKind(Token::Comma) && expr() && expectKind(Token::Comma) && expr();
    }

    // --- transactions ------------------------------------------------------------------
    /// An optional transaction name: a word that is no keyword, or a variable.
    void transactionName()
    {
        if (isKind(Token::Variable) || (isIdent() && !opensStatement(at())))
            ++i;
    }

    bool beginTransaction()
    {
        accept("DISTRIBUTED");
        ++i;  // TRAN / TRANSACTION
        transactionName();
        if (is("WITH") && is("MARK", 1)) {
            i += 2;
            acceptKind(Token::String) || acceptKind(Token::NString);
        }
        return true;
    }

    bool commitOrRollback()
    {
        const bool commit = at().isWord("COMMIT");
        ++i;
        if (accept("WORK"))
            return true;
        if (accept("TRAN") || accept("TRANSACTION")) {
            transactionName();
        }
        if (commit && is("WITH") && isKind(Token::LParen, 1)) {
            ++i;
            return skipBrackets();
        }
        return true;
    }

    // --- DDL ---------------------------------------------------------------------------
    /// ( element, ... ) of CREATE TABLE or DECLARE @t TABLE.
    bool tableDefinitionBody()
    {
        if (!expectKind(Token::LParen))
            return false;
        do {
            // SQL Server takes a comma before the closing bracket (install scripts end their
            // lists so), never two commas nor an empty list.
            if (isKind(Token::RParen) && t.at(i - 1).kind == Token::Comma)
                break;
            if (!tableElement(false))
                return false;
        } while (acceptKind(Token::Comma));
        return expectKind(Token::RParen);
    }

    bool indexColumns()
    {
        if (!expectKind(Token::LParen))
            return false;
        do {
            if (!ident())
                return false;
            if (is("ASC") || is("DESC"))
                ++i;
        } while (acceptKind(Token::Comma));
        return expectKind(Token::RParen);
    }

    /// WITH (options) | WITH FILLFACTOR = n, then ON filegroup or scheme(column).
    bool indexOptions()
    {
        if (is("WITH") && isKind(Token::LParen, 1)) {
            ++i;
            if (!skipBrackets())
                return false;
        } else if (is("WITH") && is("FILLFACTOR", 1)) {
            i += 2;
            if (!expectOp("=") || !expectKind(Token::Number))
                return false;
        }
        return storagePlace();
    }

    /// ON filegroup | ON scheme(column) | ON "default"
    bool storagePlace()
    {
        if (!is("ON"))
            return true;
        ++i;
        if (is("DEFAULT") || is("PRIMARY")) {  // ON [DEFAULT], ON PRIMARY
            ++i;
            return true;
        }
        if (!ident())
            return false;
        if (isKind(Token::LParen)) {
            ++i;
            if (!ident())
                return false;
            return expectKind(Token::RParen);
        }
        return true;
    }

    bool referentialActions()
    {
        while (is("ON") && (is("DELETE", 1) || is("UPDATE", 1))) {
            i += 2;
            if (accept("NO")) {
                if (!expect("ACTION"))
                    return false;
            } else if (accept("SET")) {
                if (!(accept("NULL") || accept("DEFAULT")))
                    return fail();
            } else if (!accept("CASCADE")) {
                return fail();
            }
        }
        if (is("NOT") && is("FOR", 1)) {
            i += 2;
            return expect("REPLICATION");
        }
        return true;
    }

    bool notForReplication()
    {
        if (is("NOT") && is("FOR", 1) && is("REPLICATION", 2))
            i += 3;
        return true;
    }

    /// A constraint after [CONSTRAINT name]: of a column (`columnLevel`) or of the table.
    bool constraintBody(bool columnLevel, bool allowDefaultFor)
    {
        if (is("PRIMARY") || is("UNIQUE")) {
            if (accept("PRIMARY") && !expect("KEY"))
                return false;
            accept("UNIQUE");
            if (is("CLUSTERED") || is("NONCLUSTERED"))
                ++i;
            if (isKind(Token::LParen)) {
                if (!indexColumns())
                    return false;
            } else if (!columnLevel) {
                return fail();
            }
            return indexOptions();
        }
        if (accept("FOREIGN")) {
            if (!expect("KEY"))
                return false;
            if (isKind(Token::LParen)) {
                if (!indexColumns())
                    return false;
            } else if (!columnLevel) {
                return fail();
            }
            if (!expect("REFERENCES"))
                return false;
            --i;
        }
        if (accept("REFERENCES")) {
            if (!multipartName())
                return false;
            if (isKind(Token::LParen) && !indexColumns())
                return false;
            return referentialActions();
        }
        if (accept("CHECK")) {
            notForReplication();
            return expectKind(Token::LParen) && expr() && expectKind(Token::RParen);
        }
        if (accept("DEFAULT")) {
            if (!unary())
                return false;
            if (allowDefaultFor && accept("FOR") && !ident())
                return false;
            if (is("WITH") && is("VALUES", 1))
                i += 2;
            return true;
        }
        return fail();
    }

    static bool startsConstraint(const Token &k)
    {
        return tsql::oneOf(k, {"CONSTRAINT", "PRIMARY", "UNIQUE", "FOREIGN", "CHECK", "REFERENCES", "DEFAULT"});
    }

    /// A column definition, a table constraint, an inline index or a period.
    bool tableElement(bool alterAdd)
    {
        if (startsConstraint(at()) && !is("REFERENCES")) {
            if (accept("CONSTRAINT") && !ident())
                return false;
            return constraintBody(false, alterAdd);
        }
        if (is("INDEX")) {
            ++i;
            if (!ident())
                return false;
            accept("UNIQUE");
            if (is("CLUSTERED") || is("NONCLUSTERED"))
                ++i;
            accept("COLUMNSTORE");
            if (isKind(Token::LParen) && !indexColumns())
                return false;
            if (accept("INCLUDE") && !indexColumns())
                return false;
            if (accept("WHERE") && !expr())
                return false;
            return indexOptions();
        }
        if (is("PERIOD") && is("FOR", 1)) {
            i += 2;
            return expect("SYSTEM_TIME") && expectKind(Token::LParen) && ident() && expectKind(Token::Comma) && ident()
                && expectKind(Token::RParen);
        }
        if (!ident())
            return false;
        if (accept("AS")) {  // a computed column
            if (!expr())
                return false;
            if (accept("PERSISTED") && is("NOT") && is("NULL", 1))
                i += 2;
        } else if (!dataType()) {
            return false;
        }
        return columnOptions();
    }

    bool columnOptions()
    {
        for (;;) {
            if (accept("COLLATE")) {
                if (!ident())
                    return false;
            } else if (is("NOT") && is("NULL", 1)) {
                i += 2;
            } else if (accept("NULL")) {
            } else if (accept("IDENTITY")) {
                if (acceptKind(Token::LParen)) {
                    acceptOp("-");
                    if (!expectKind(Token::Number) || !expectKind(Token::Comma))
                        return false;
                    acceptOp("-");
                    if (!expectKind(Token::Number) || !expectKind(Token::RParen))
                        return false;
                }
                notForReplication();
            } else if (is("NOT") && is("FOR", 1)) {
                notForReplication();
            } else if (accept("ROWGUIDCOL") || accept("SPARSE") || accept("FILESTREAM") || accept("HIDDEN")
                       || accept("PERSISTED")) {
            } else if (is("MASKED") || is("ENCRYPTED")) {
                i += 1;
                if (!expect("WITH") || !skipBrackets())
                    return false;
            } else if (is("GENERATED") && is("ALWAYS", 1)) {
                i += 2;
                if (!expect("AS"))
                    return false;
                while (at().kind == Token::Word && tsql::oneOf(at(), {"ROW", "START", "END", "TRANSACTION_ID", "SEQUENCE_NUMBER", "HIDDEN"}))
                    ++i;
            } else if (startsConstraint(at())) {
                if (accept("CONSTRAINT") && !ident())
                    return false;
                if (!constraintBody(true, false))
                    return false;
            } else if (is("INDEX")) {
                ++i;
                if (!ident())
                    return false;
                if (is("CLUSTERED") || is("NONCLUSTERED"))
                    ++i;
                if (!indexOptions())
                    return false;
            } else {
                return true;
            }
        }
    }

    /// Options a statement's runner reads itself: words, numbers, strings, names, = and
    /// bracket pairs, separated by commas, up to a word that opens a statement.
    bool optionWords()
    {
        while (!atEnd() && !isKind(Token::Semicolon)) {
            const Token &k = at();
            // WITH and SET (...) belong to the options: CREATE USER u WITH ..., ALTER INDEX ... SET (...)
            if (k.kind == Token::Word && opensStatement(k) && !k.isWord("WITH") && !(k.isWord("SET") && isKind(Token::LParen, 1)))
                return true;
            if (k.kind == Token::LParen) {
                if (!skipBrackets())
                    return false;
                continue;
            }
            if (k.kind == Token::RParen)
                return true;
            if (k.kind == Token::Word || k.kind == Token::QuotedId || k.kind == Token::Number || k.kind == Token::String
                || k.kind == Token::NString || k.kind == Token::Comma || k.kind == Token::Dot || k.kind == Token::Hex
                || k.kind == Token::Variable || k.isOp("=") || k.isOp("::") || k.isOp("-")) {
                ++i;
                continue;
            }
            return fail();
        }
        return true;
    }

    bool createTable()
    {
        ++i;  // TABLE
        if (!multipartName())
            return false;
        if (is("AS") && is("FILETABLE", 1))
            return fail();
        if (!tableDefinitionBody())
            return false;
        for (;;) {
            if (is("ON")) {
                if (!storagePlace())
                    return false;
            } else if (is("TEXTIMAGE_ON") || is("FILESTREAM_ON")) {
                ++i;
                if (!(accept("DEFAULT") || accept("PRIMARY")) && !ident())
                    return false;
            } else if (is("WITH") && isKind(Token::LParen, 1)) {
                ++i;
                if (!skipBrackets())
                    return false;
            } else {
                return true;
            }
        }
    }

    bool createIndex()
    {
        // [UNIQUE] [CLUSTERED | NONCLUSTERED] [COLUMNSTORE] INDEX name ON table (cols) ...
        accept("UNIQUE");
        if (is("CLUSTERED") || is("NONCLUSTERED"))
            ++i;
        const bool columnstore = accept("COLUMNSTORE");
        if (!expect("INDEX") || !ident() || !expect("ON") || !multipartName())
            return false;
        // Only a columnstore index may leave its columns out.
        if (!columnstore && !isKind(Token::LParen))
            return fail();
        if (isKind(Token::LParen) && !indexColumns())
            return false;
        if (accept("INCLUDE") && !indexColumns())
            return false;
        if (accept("WHERE") && !expr())
            return false;
        return indexOptions();
    }

    /// The rest of a module's batch (a procedure, function or trigger): its text is kept.
    bool moduleBody()
    {
        // The header must at least name the module.
        if (!multipartName())
            return false;
        i = e;
        return true;
    }

    bool createView()
    {
        if (!multipartName())
            return false;
        if (!columnAliases())
            return false;
        if (accept("WITH")) {
            do {
                if (!(accept("SCHEMABINDING") || accept("ENCRYPTION") || accept("VIEW_METADATA")))
                    return fail();
            } while (acceptKind(Token::Comma));
        }
        if (!expect("AS") || !nestedQuery())
            return false;
        if (is("WITH") && is("CHECK", 1)) {
            i += 2;
            if (!expect("OPTION"))
                return false;
        }
        return true;
    }

    bool createStatement(bool alter)
    {
        ++i;  // CREATE / ALTER
        if (!alter && is("OR") && is("ALTER", 1))
            i += 2;
        if (accept("TABLE")) {
            --i;
            if (alter)
                return alterTable();
            return createTable();
        }
        if (accept("VIEW"))
            return createView();
        if (accept("PROCEDURE") || accept("PROC") || accept("FUNCTION") || accept("TRIGGER") || accept("DEFAULT") || accept("RULE"))
            return moduleBody();
        if (!alter && (is("UNIQUE") || is("CLUSTERED") || is("NONCLUSTERED") || is("INDEX") || is("COLUMNSTORE")))
            return createIndex();
        if (alter && is("INDEX")) {  // ALTER INDEX {name | ALL} ON table {REBUILD | DISABLE | ...}
            ++i;
            if (!(accept("ALL") || ident()) || !expect("ON") || !multipartName())
                return false;
            return optionWords();
        }
        if (accept("SCHEMA")) {
            if (!ident())
                return false;
            if (alter) {  // ALTER SCHEMA s TRANSFER [class::]name
                if (!expect("TRANSFER"))
                    return false;
                if (at().kind == Token::Word && isOp("::", 1))
                    i += 2;
                return multipartName();
            }
            if (accept("AUTHORIZATION") && !ident())
                return false;
            return true;
        }
        if (accept("DATABASE")) {
            if (!(accept("CURRENT") || ident()))
                return false;
            return alter ? alterDatabase() : optionWords();
        }
        if (is("USER") || is("ROLE") || is("LOGIN") || is("SYNONYM") || is("SEQUENCE") || is("TYPE") || is("STATISTICS")
            || is("ASSEMBLY") || is("PARTITION") || is("CERTIFICATE") || is("APPLICATION") || is("MASTER") || is("SYMMETRIC")
            || is("ASYMMETRIC") || is("CREDENTIAL") || is("QUEUE") || is("SERVICE") || is("CONTRACT") || is("MESSAGE")
            || is("ROUTE") || is("ENDPOINT") || is("EVENT") || is("SEARCH") || is("SECURITY") || is("SERVER") || is("AUTHORIZATION")
            || is("AVAILABILITY") || is("RESOURCE") || is("WORKLOAD") || is("EXTERNAL") || is("COLUMN")) {
            if (is("AUTHORIZATION")) {  // ALTER AUTHORIZATION ON [class::]name TO principal
                ++i;
                return optionWords();
            }
            ++i;
            if (t.at(i - 1).isWord("STATISTICS")) {  // CREATE STATISTICS s ON t (cols) [WITH ...]
                if (!ident() || !expect("ON") || !multipartName())
                    return false;
                return optionWords();
            }
            if (t.at(i - 1).isWord("SYNONYM") && !alter) {
                if (!multipartName() || !expect("FOR"))
                    return false;
                return multipartName();
            }
            if (t.at(i - 1).isWord("TYPE") && !alter) {
                if (!multipartName())
                    return false;
                if (accept("FROM")) {
                    if (!dataType())
                        return false;
                    if (is("NOT") && is("NULL", 1))
                        i += 2;
                    else
                        accept("NULL");
                    return true;
                }
                if (accept("AS")) {
                    if (!expect("TABLE"))
                        return false;
                    return tableDefinitionBody();
                }
                return optionWords();
            }
            if (!(at().kind == Token::Word || at().kind == Token::QuotedId))
                return fail();
            while (at().kind == Token::Word && !isReservedWord(at()) && !opensStatement(at()) && !is("WITH") && !isKind(Token::Dot, 1)
                   && (is("KEY", 1) || is("COLLECTION", 1) || is("SCHEMA", 1) || is("TYPE", 1) || is("INDEX", 1) || is("CATALOG", 1)))
                ++i;  // MASTER KEY, XML SCHEMA COLLECTION...
            return optionWords();
        }
        if (accept("XML") || accept("PRIMARY") || accept("SPATIAL") || accept("FULLTEXT") || accept("SELECTIVE")) {
            return optionWords();
        }
        return fail();
    }

    bool alterTable()
    {
        ++i;  // TABLE
        if (!multipartName())
            return false;
        if (is("WITH") && (is("CHECK", 1) || is("NOCHECK", 1)))
            i += 2;
        if (accept("ADD")) {
            do {
                if (!tableElement(true))
                    return false;
            } while (acceptKind(Token::Comma));
            return true;
        }
        if (accept("DROP")) {
            do {
                if (accept("COLUMN") || accept("CONSTRAINT")) {
                } else if (is("PERIOD")) {
                    i += 1;
                    return expect("FOR") && expect("SYSTEM_TIME");
                }
                if (is("IF") && is("EXISTS", 1))
                    i += 2;
                if (!ident())
                    return false;
                if (is("WITH") && isKind(Token::LParen, 1)) {
                    ++i;
                    if (!skipBrackets())
                        return false;
                }
            } while (acceptKind(Token::Comma));
            return true;
        }
        if (accept("ALTER")) {
            if (!expect("COLUMN") || !ident())
                return false;
            if (is("ADD") || is("DROP")) {
                ++i;
                if (accept("ROWGUIDCOL") || accept("PERSISTED") || accept("SPARSE") || accept("HIDDEN"))
                    return true;
                if (is("NOT") && is("FOR", 1))
                    return notForReplication();
                if (accept("MASKED")) {
                    if (is("WITH")) {
                        ++i;
                        return skipBrackets();
                    }
                    return true;
                }
                return fail();
            }
            if (!dataType())
                return false;
            for (;;) {
                if (accept("COLLATE")) {
                    if (!ident())
                        return false;
                } else if (is("NOT") && is("NULL", 1)) {
                    i += 2;
                } else if (!(accept("NULL") || accept("SPARSE"))) {
                    break;
                }
            }
            if (is("WITH") && isKind(Token::LParen, 1)) {
                ++i;
                return skipBrackets();
            }
            return true;
        }
        if (accept("CHECK") || accept("NOCHECK")) {
            if (!expect("CONSTRAINT"))
                return false;
            if (accept("ALL"))
                return true;
            do {
                if (!ident())
                    return false;
            } while (acceptKind(Token::Comma));
            return true;
        }
        if (accept("ENABLE") || accept("DISABLE")) {
            if (accept("TRIGGER")) {
                if (accept("ALL"))
                    return true;
                do {
                    if (!ident())
                        return false;
                } while (acceptKind(Token::Comma));
                return true;
            }
            if (accept("CHANGE_TRACKING"))
                return optionWords();
            return fail();
        }
        if (accept("SWITCH") || accept("REBUILD") || (is("SET") && isKind(Token::LParen, 1) && (++i, true)))
            return optionWords();
        return fail();
    }

    /// ALTER DATABASE name SET option [, ...] [WITH termination] | MODIFY ... | COLLATE ... | ADD ...
    bool alterDatabase()
    {
        if (accept("SET")) {
            do {
                if (!(at().kind == Token::Word))
                    return fail();
                ++i;  // the option (SINGLE_USER, OFFLINE, RECOVERY...)
                // its value: = x, ON, OFF, a word, (...)
                if (acceptOp("=")) {
                    if (isKind(Token::LParen)) {
                        if (!skipBrackets())
                            return false;
                    } else if (!(at().kind == Token::Word || at().kind == Token::Number || at().kind == Token::String
                                 || at().kind == Token::QuotedId)) {
                        return fail();
                    } else {
                        ++i;
                    }
                } else if (accept("ON") || accept("OFF")) {
                } else if (isKind(Token::LParen)) {
                    if (!skipBrackets())
                        return false;
                } else if (at().kind == Token::Word && !isReservedWord(at()) && !opensStatement(at())) {
                    ++i;  // RECOVERY SIMPLE, PAGE_VERIFY CHECKSUM
                }
                if (isKind(Token::LParen) && !skipBrackets())
                    return false;
            } while (acceptKind(Token::Comma));
            if (accept("WITH")) {
                if (accept("NO_WAIT"))
                    return true;
                if (!expect("ROLLBACK"))
                    return false;
                if (accept("IMMEDIATE"))
                    return true;
                if (!expect("AFTER") || !expectKind(Token::Number))
                    return false;
                accept("SECONDS");
                return true;
            }
            return true;
        }
        return optionWords();
    }

    bool dropStatement()
    {
        ++i;  // DROP
        if (accept("INDEX")) {
            if (is("IF") && is("EXISTS", 1))
                i += 2;
            do {
                if (!multipartName())
                    return false;
                if (accept("ON") && !multipartName())
                    return false;
                if (is("WITH") && isKind(Token::LParen, 1)) {
                    ++i;
                    if (!skipBrackets())
                        return false;
                }
            } while (acceptKind(Token::Comma));
            return true;
        }
        if (at().kind != Token::Word)
            return fail();
        const bool known = tsql::oneOf(at(), {"TABLE", "VIEW", "PROC", "PROCEDURE", "FUNCTION", "TRIGGER", "SCHEMA", "SYNONYM",
                                              "TYPE", "SEQUENCE", "DEFAULT", "RULE", "USER", "ROLE", "LOGIN", "DATABASE",
                                              "STATISTICS", "ASSEMBLY", "AGGREGATE"});
        if (!known) {  // DROP XML SCHEMA COLLECTION, DROP FULLTEXT ..., DROP MASTER KEY...
            ++i;
            return optionWords();
        }
        const bool trigger = at().isWord("TRIGGER");
        ++i;
        if (is("IF") && is("EXISTS", 1))
            i += 2;
        do {
            if (!multipartName())
                return false;
        } while (acceptKind(Token::Comma));
        if (trigger && accept("ON")) {  // DROP TRIGGER t ON DATABASE | ALL SERVER
            if (accept("ALL"))
                return expect("SERVER");
            return expect("DATABASE");
        }
        return true;
    }

    /// GRANT / DENY / REVOKE permissions [ON [class ::] securable [(columns)]] TO | FROM principals ...
    bool permissionStatement()
    {
        const bool revoke = at().isWord("REVOKE");
        ++i;
        if (revoke && is("GRANT") && is("OPTION", 1)) {
            i += 2;
            if (!expect("FOR"))
                return false;
        }
        do {  // permissions: ALL [PRIVILEGES], SELECT, VIEW DEFINITION, CREATE TABLE...
            if (at().kind != Token::Word)
                return fail();
            while (at().kind == Token::Word && !is("ON") && !is("TO") && !is("FROM"))
                ++i;
            if (isKind(Token::LParen) && !columnAliases())
                return false;
        } while (acceptKind(Token::Comma));
        if (accept("ON")) {
            if (at().kind == Token::Word && isOp("::", 1))
                i += 2;
            if (!multipartName())
                return false;
            if (isKind(Token::LParen) && !columnAliases())
                return false;
        }
        if (!(accept("TO") || (revoke && accept("FROM"))))
            return fail();
        do {
            if (!(accept("PUBLIC") || ident()))
                return false;
        } while (acceptKind(Token::Comma));
        if (is("WITH") && is("GRANT", 1)) {
            i += 2;
            if (!expect("OPTION"))
                return false;
        }
        accept("CASCADE");
        if (accept("AS") && !ident())
            return false;
        return true;
    }

    // --- statements --------------------------------------------------------------------
    /// Reads one simple statement from the current token; `first`: it opens the batch.
    bool simpleStatement(bool first, StatementKind *kind)
    {
        const Token &k = at();
        if (k.kind == Token::LParen) {
            *kind = StatementKind::Query;
            return query();
        }
        if (k.kind != Token::Word && k.kind != Token::QuotedId)
            return fail();
        auto word = [&](const char *w) { return k.isWord(w); };
        if (word("SELECT")) {
            *kind = StatementKind::Query;
            return query();
        }
        if (word("WITH")) {
            if (!commonTableExpressions())
                return false;
            if (is("SELECT") || isKind(Token::LParen)) {
                *kind = StatementKind::Query;
                if (!queryExpression())
                    return false;
                return queryTail();
            }
            if (is("INSERT")) {
                *kind = StatementKind::Insert;
                return insertStatement();
            }
            if (is("UPDATE")) {
                *kind = StatementKind::Update;
                return updateStatement();
            }
            if (is("DELETE")) {
                *kind = StatementKind::Delete;
                return deleteStatement();
            }
            if (is("MERGE")) {
                *kind = StatementKind::Merge;
                return mergeStatement();
            }
            return fail();
        }
        if (word("INSERT")) {
            *kind = StatementKind::Insert;
            return insertStatement();
        }
        if (word("UPDATE")) {
            if (is("STATISTICS", 1)) {
                *kind = StatementKind::UpdateStatistics;
                i += 2;
                if (!multipartName())
                    return false;
                if (isKind(Token::LParen)) {
                    if (!columnAliases())
                        return false;
                } else if (isIdent()) {
                    ++i;
                }
                return optionWords();
            }
            *kind = StatementKind::Update;
            return updateStatement();
        }
        if (word("DELETE")) {
            *kind = StatementKind::Delete;
            return deleteStatement();
        }
        if (word("MERGE")) {
            *kind = StatementKind::Merge;
            return mergeStatement();
        }
        if (word("CREATE") || word("ALTER")) {
            *kind = word("CREATE") ? StatementKind::Create : StatementKind::Alter;
            return createStatement(word("ALTER"));
        }
        if (word("DROP")) {
            *kind = StatementKind::Drop;
            return dropStatement();
        }
        if (word("TRUNCATE")) {
            *kind = StatementKind::Truncate;
            ++i;
            if (!expect("TABLE") || !multipartName())
                return false;
            if (is("WITH") && isKind(Token::LParen, 1)) {
                ++i;
                return skipBrackets();
            }
            return true;
        }
        if (word("GRANT") || word("DENY") || word("REVOKE")) {
            *kind = StatementKind::Permission;
            return permissionStatement();
        }
        if (word("SET")) {
            *kind = StatementKind::Set;
            return setStatement();
        }
        if (word("DECLARE")) {
            *kind = StatementKind::Declare;
            return declareStatement();
        }
        if (word("EXEC") || word("EXECUTE")) {
            *kind = StatementKind::Exec;
            ++i;
            return execBody(true);
        }
        if (word("PRINT")) {
            *kind = StatementKind::Print;
            ++i;
            return valueExpr();
        }
        if (word("RAISERROR")) {
            *kind = StatementKind::Raiserror;
            return raiserrorStatement();
        }
        if (word("THROW")) {
            *kind = StatementKind::Throw;
            return throwStatement();
        }
        if (word("RETURN")) {
            *kind = StatementKind::Return;
            ++i;
            // Procedure bodies are kept as text: a RETURN read here stands in a batch, where it
            // gives no value ("RETURN": 178).
            if (startsExpression() && !(at().kind == Token::Word && opensStatement(at())))
                return valueExpr() && refuse(Msg::ReturnValueInBatch, i - 1);
            return true;
        }
        if (word("BEGIN") && (is("TRAN", 1) || is("TRANSACTION", 1) || (is("DISTRIBUTED", 1)))) {
            *kind = StatementKind::BeginTran;
            ++i;
            return beginTransaction();
        }
        if (word("BEGIN") && (is("DIALOG", 1) || is("CONVERSATION", 1))) {
            *kind = StatementKind::Other;
            i += 2;
            return optionWords();
        }
        if (word("COMMIT")) {
            *kind = StatementKind::Commit;
            return commitOrRollback();
        }
        if (word("ROLLBACK")) {
            *kind = StatementKind::Rollback;
            return commitOrRollback();
        }
        if (word("SAVE")) {
            *kind = StatementKind::SaveTran;
            ++i;
            if (!(accept("TRAN") || accept("TRANSACTION")))
                return fail();
            if (isKind(Token::Variable) || isIdent()) {
                ++i;
                return true;
            }
            return fail();
        }
        if (word("USE")) {
            *kind = StatementKind::Use;
            ++i;
            return ident();
        }
        if (word("CHECKPOINT")) {
            *kind = StatementKind::Checkpoint;
            ++i;
            acceptKind(Token::Number);
            return true;
        }
        if (word("DBCC")) {
            *kind = StatementKind::Dbcc;
            ++i;
            if (!(at().kind == Token::Word))
                return fail();
            ++i;
            if (isKind(Token::LParen) && !skipBrackets())
                return false;
            if (accept("WITH")) {
                do {
                    if (at().kind != Token::Word)
                        return fail();
                    ++i;
                } while (acceptKind(Token::Comma));
            }
            return true;
        }
        if (word("OPEN") || word("CLOSE") || word("DEALLOCATE") || word("FETCH")) {
            *kind = StatementKind::Cursor;
            ++i;
            return optionWords();
        }
        if (word("BULK")) {
            *kind = StatementKind::BulkInsert;
            ++i;
            if (!expect("INSERT") || !multipartName())
                return false;
            if (!expect("FROM") || !(acceptKind(Token::String) || acceptKind(Token::NString)))
                return false;
            if (is("WITH") && isKind(Token::LParen, 1)) {
                ++i;
                return skipBrackets();
            }
            return true;
        }
        if (word("WAITFOR")) {
            *kind = StatementKind::Waitfor;
            ++i;
            if (!(accept("DELAY") || accept("TIME")))
                return fail();
            return expr();
        }
        if (word("GOTO")) {
            *kind = StatementKind::Goto;
            ++i;
            return ident();
        }
        if (word("ENABLE") || word("DISABLE")) {
            *kind = StatementKind::Trigger;
            ++i;
            if (!expect("TRIGGER"))
                return false;
            if (!accept("ALL")) {
                do {
                    if (!multipartName())
                        return false;
                } while (acceptKind(Token::Comma));
            }
            if (!expect("ON"))
                return false;
            if (accept("DATABASE"))
                return true;
            if (accept("ALL"))
                return expect("SERVER");
            return multipartName();
        }
        if (word("REVERT") || word("RECONFIGURE") || word("SHUTDOWN")) {
            *kind = StatementKind::Other;
            ++i;
            return optionWords();
        }
        if (word("KILL") || word("BACKUP") || word("RESTORE") || word("READTEXT") || word("WRITETEXT") || word("UPDATETEXT")
            || word("SETUSER")) {
            *kind = StatementKind::Other;
            ++i;
            return optionWords();
        }
        // A label: name:
        if (k.kind == Token::Word && !isReservedWord(k) && isOp(":", 1)) {
            *kind = StatementKind::Label;
            i += 2;
            return true;
        }
        // A procedure named alone opens its batch: it is called.
        if (first && isIdent()) {
            *kind = StatementKind::Exec;
            return procedureCall();
        }
        return fail();
    }

    /// After a statement: the next token must end it or open the next statement.
    bool statementEnded()
    {
        const Token &k = at();
        if (k.kind == Token::End || k.kind == Token::Semicolon)
            return true;
        if (k.kind == Token::LParen)
            return true;  // a query in brackets
        if (k.kind == Token::Word && (opensStatement(k) || k.isWord("END") || k.isWord("ELSE")))
            return true;
        if (k.kind == Token::Word && !isReservedWord(k) && isOp(":", 1))
            return true;  // a label
        return fail();
    }

    // --- control of flow, and the program ----------------------------------------------
    struct Loop {
        int start;
        QVector<int> breaks;
    };
    QVector<Loop> m_loops;
    int m_handler = -1;
    int m_catchDepth = 0;
    int m_statementCount = 0;

    int addStep(Instr::Op op, int b = 0, int en = 0, int target = 0)
    {
        Instr in;
        in.op = op;
        in.b = b;
        in.e = en;
        in.target = target;
        in.handler = m_handler;
        in.catchDepth = m_catchDepth;
        out->program.append(in);
        return int(out->program.size()) - 1;
    }
    int here() const { return int(out->program.size()); }

    void skipSemicolons()
    {
        while (isKind(Token::Semicolon))
            ++i;
    }

    /// A condition of IF or WHILE: a search condition, up to the statement it guards.
    bool condition(int *b, int *en)
    {
        *b = i;
        if (atEnd())
            return fail();
        if (!conditionExpr())
            return false;
        *en = i;
        return true;
    }

    /// Statements nest in IF, WHILE, BEGIN ... END and TRY ... CATCH; past the depth that
    /// expressions may nest to the batch is refused as too deep (191), before the reading
    /// itself runs out of stack. A chain of ELSE IF is read as deep as it is long, but it nests
    /// nothing: it counts towards a wider bound of the reading's own depth only.
    int m_statementDepth = 0;
    int m_statementCalls = 0;
    bool m_elseBranch = false;
    static constexpr int kMaxStatementCalls = 16 * kMaxNesting;

    bool statement()
    {
        const bool chained = m_elseBranch;
        m_elseBranch = false;
        skipSemicolons();
        if (atEnd())
            return true;
        Deeper call(m_statementCalls);
        struct Restore {
            int &depth;
            int was;
            ~Restore() { depth = was; }
        } restore{m_statementDepth, m_statementDepth};
        if (!chained)
            ++m_statementDepth;
        if (m_statementDepth > kMaxNesting || m_statementCalls > kMaxStatementCalls) {
            if (!m_failed && m_err)
                *m_err = serverError(Msg::NestedTooDeeply, at().line);
            m_failed = true;
            return false;
        }
        const Token &k = at();
        if (k.isWord("IF") || k.isWord("WHILE")) {
            const bool loop = k.isWord("WHILE");
            ++i;
            int cb = 0, ce = 0;
            if (!condition(&cb, &ce))
                return false;
            const int loopStart = here();
            const int jif = addStep(Instr::JumpIfFalse, cb, ce);
            out->program[jif].expr = m_stack.isEmpty() ? -1 : m_stack.last();
            m_stack.clear();
            skipSemicolons();
            if (atEnd() || is("END") || is("ELSE"))
                return fail();
            if (loop)
                m_loops.append(Loop{loopStart, {}});
            if (!statement())
                return false;
            if (loop) {
                addStep(Instr::Jump, 0, 0, loopStart);
                out->program[jif].target = here();
                const Loop l = m_loops.takeLast();
                for (int b : l.breaks)
                    out->program[b].target = here();
                return true;
            }
            // ELSE may follow semicolons after the guarded statement.
            const int save = i;
            skipSemicolons();
            if (accept("ELSE")) {
                const int jmp = addStep(Instr::Jump);
                out->program[jif].target = here();
                skipSemicolons();
                if (atEnd() || is("END") || is("ELSE"))
                    return fail();
                m_elseBranch = is("IF");
                if (!statement())
                    return false;
                out->program[jmp].target = here();
            } else {
                i = save;
                out->program[jif].target = here();
            }
            return true;
        }
        if (k.isWord("BEGIN") && (is("TRY", 1)))
            return tryCatch();
        if (k.isWord("BEGIN") && !(is("TRAN", 1) || is("TRANSACTION", 1) || is("DISTRIBUTED", 1) || is("DIALOG", 1)
                                   || is("CONVERSATION", 1) || is("CATCH", 1))) {
            ++i;
            skipSemicolons();
            if (is("END"))
                return fail();  // a block holds at least one statement
            while (!is("END")) {
                if (atEnd())
                    return fail();
                if (!statement())
                    return false;
                skipSemicolons();
            }
            ++i;  // END
            return true;
        }
        if (k.isWord("BREAK") || k.isWord("CONTINUE")) {
            if (m_loops.isEmpty()) {
                if (m_err)
                    *m_err = serverError(Msg::SyntaxNearKeyword, k.line, k.text.toUpper());
                m_failed = true;
                return false;
            }
            const int b = i;
            ++i;
            const int j = addStep(Instr::Jump, b, i, m_loops.last().start);
            if (k.isWord("BREAK"))
                m_loops.last().breaks.append(j);
            return statementEnded();
        }
        if (k.isWord("ELSE") || k.isWord("END"))
            return fail();
        const int b = i;
        StatementKind kind = StatementKind::Other;
        const bool first = m_statementCount == 0;
        if (!simpleStatement(first, &kind))
            return false;
        ++m_statementCount;
        ParsedStatement st;
        st.kind = kind;
        st.b = b;
        st.e = i;
        st.firstRoot = int(out->children.size());
        st.rootCount = int(m_stack.size());
        out->children += m_stack;
        m_stack.clear();
        out->statements.append(st);
        addStep(Instr::Exec, b, i);
        return statementEnded();
    }

    bool tryCatch()
    {
        i += 2;  // BEGIN TRY
        // The CATCH block's first step is not known yet: the TRY block's steps are patched.
        const int tryStart = here();
        const int outerHandler = m_handler;
        m_handler = -2;  // marks the steps of this TRY block
        skipSemicolons();
        while (!(is("END") && is("TRY", 1))) {
            if (atEnd())
                return fail();
            if (!statement())
                return false;
            skipSemicolons();
        }
        i += 2;  // END TRY
        m_handler = outerHandler;
        const int jmp = addStep(Instr::Jump);
        const int catchStart = here();
        for (int k = tryStart; k < jmp; ++k) {
            if (out->program[k].handler == -2) {
                out->program[k].handler = catchStart;
                out->program[k].handlerDepth = m_catchDepth;
            }
        }
        skipSemicolons();
        if (!(is("BEGIN") && is("CATCH", 1)))
            return fail();
        i += 2;
        ++m_catchDepth;
        skipSemicolons();
        while (!(is("END") && is("CATCH", 1))) {
            if (atEnd())
                return fail();
            if (!statement())
                return false;
            skipSemicolons();
        }
        --m_catchDepth;
        i += 2;  // END CATCH
        // A step that leaves the CATCH block at its end: the error it handled is forgotten.
        if (here() == catchStart)
            addStep(Instr::Jump, 0, 0, catchStart + 1);
        out->program[jmp].target = here();
        return true;
    }

    bool batch()
    {
        while (!atEnd()) {
            if (!statement())
                return false;
            skipSemicolons();
        }
        return true;
    }

    bool failed() const { return m_failed; }

private:
    SqlError *m_err;
    bool m_failed = false;
};

} // namespace

bool isReservedWord(const Token &t)
{
    return flagsOf(t) & Reserved;
}

/// Notes the nodes of + - * / % and of a sign, by their first token.
static void indexArithmetic(const QVector<Token> &t, ParsedBatch *out)
{
    for (int n = 0; n < out->nodes.size(); ++n) {
        const ExprNode &node = out->nodes.at(n);
        if ((node.kind == ExprKind::Arithmetic && node.childCount == 2
             && (t.at(node.op).isOp("+") || t.at(node.op).isOp("-") || t.at(node.op).isOp("*") || t.at(node.op).isOp("/")
                 || t.at(node.op).isOp("%")))
            || (node.kind == ExprKind::Unary && node.childCount == 1 && (t.at(node.op).isOp("-") || t.at(node.op).isOp("+"))))
            out->arithmetic.append(n);
    }
    std::stable_sort(out->arithmetic.begin(), out->arithmetic.end(),
                     [out](int x, int y) { return out->nodes.at(x).b < out->nodes.at(y).b; });
}

/// The type SQL Server gives the literal at `k` (a number or a string), "" for another token.
static QString literalType(const Token &k)
{
    if (k.kind == Token::String)
        return QStringLiteral("varchar");
    if (k.kind == Token::NString)
        return QStringLiteral("nvarchar");
    if (k.kind != Token::Number)
        return {};
    if (k.text.contains(u'e', Qt::CaseInsensitive))
        return QStringLiteral("float");
    if (k.text.contains(u'.'))
        return QStringLiteral("numeric");
    bool ok = false;
    const qint64 v = k.text.toLongLong(&ok);
    return !ok ? QStringLiteral("numeric") : v <= 2147483647 ? QStringLiteral("int") : QStringLiteral("bigint");
}

/// Operand types SQL Server refuses when it compiles the batch, where the text tells them:
/// arithmetic other than + on two strings (8117), SUBSTRING of a number (8116).
static bool checkLiteralOperands(const ParsedBatch &tree, const QVector<Token> &t, SqlError *err)
{
    auto literalOf = [&](int n) {
        const ExprNode &node = tree.nodes.at(n);
        return node.kind == ExprKind::Literal && node.e - node.b == 1 ? literalType(t.at(node.b)) : QString();
    };
    for (const ExprNode &node : tree.nodes) {
        if (node.kind == ExprKind::Arithmetic && node.childCount == 2) {
            const Token &op = t.at(node.op);
            const char *name = op.isOp("*") ? "multiply" : op.isOp("/") ? "divide" : op.isOp("%") ? "modulo" : op.isOp("-") ? "subtract" : nullptr;
            const QString l = literalOf(tree.children.at(node.firstChild)), r = literalOf(tree.children.at(node.firstChild + 1));
            if (name && l.endsWith(QLatin1String("char")) && r.endsWith(QLatin1String("char"))) {
                // "Data type precedence": the result is nvarchar when either side is.
                const QString type = l == QLatin1String("nvarchar") || r == QLatin1String("nvarchar") ? QStringLiteral("nvarchar") : l;
                if (err)
                    *err = serverError(Msg::InvalidOperand, op.line, type, QLatin1String(name));
                return false;
            }
        }
        if (node.kind == ExprKind::Call && node.op >= 0 && node.childCount == 3 && t.at(node.op).isWord("SUBSTRING")) {
            const QString first = literalOf(tree.children.at(node.firstChild));
            if (!first.isEmpty() && !first.endsWith(QLatin1String("char"))) {
                if (err)
                    *err = serverError(Msg::InvalidArgumentType, t.at(node.op).line, first, 1, QStringLiteral("substring"));
                return false;
            }
        }
    }
    return true;
}

const SelectItem *ParsedBatch::selectItemAt(int b, int e) const
{
    const auto it = std::lower_bound(selectItems.cbegin(), selectItems.cend(), b, [](const SelectItem &s, int x) { return s.b < x; });
    for (auto k = it; k != selectItems.cend() && k->b == b; ++k)
        if (e < 0 || k->e == e)
            return &*k;
    return nullptr;
}

const FromItem *ParsedBatch::fromItemAt(int b) const
{
    const auto it = std::lower_bound(fromItems.cbegin(), fromItems.cend(), b, [](const FromItem &s, int x) { return s.b < x; });
    return it != fromItems.cend() && it->b == b ? &*it : nullptr;
}

bool parseBatch(const QVector<Token> &t, ParsedBatch *out, SqlError *err)
{
    out->program.clear();
    out->statements.clear();
    Parser p(t, int(t.size()) - 1, err);
    p.out = out;
    out->nodes.clear();
    out->children.clear();
    out->arithmetic.clear();
    out->selectItems.clear();
    out->fromItems.clear();
    if (!p.batch() || !checkConditions(*out, t, err) || !checkLiteralOperands(*out, t, err)) {
        out->program.clear();
        out->statements.clear();
        out->nodes.clear();
        out->children.clear();
        out->selectItems.clear();
        out->fromItems.clear();
        return false;
    }
    indexArithmetic(t, out);
    std::stable_sort(out->selectItems.begin(), out->selectItems.end(), [](const SelectItem &x, const SelectItem &y) { return x.b < y.b; });
    std::stable_sort(out->fromItems.begin(), out->fromItems.end(), [](const FromItem &x, const FromItem &y) { return x.b < y.b; });
    return true;
}

bool parseExpression(const QVector<Token> &t, int b, int e, ParsedBatch *out, SqlError *err)
{
    *out = ParsedBatch();
    if (b >= e || e >= t.size()) {
        if (err)
            *err = serverError(Msg::SyntaxAtEndOfBatch, t.isEmpty() ? 1 : t.at(qMin(b, int(t.size()) - 1)).line);
        return false;
    }
    // The tokens up to the expression's end, and the end of the text after it: its nodes
    // keep their places in `t`.
    QVector<Token> upTo;
    const QVector<Token> *tokens = &t;
    if (t.at(e).kind != Token::End) {
        upTo = t.mid(0, e);
        Token end;
        end.kind = Token::End;
        end.line = t.at(e - 1).line;
        upTo.append(end);
        tokens = &upTo;
    }
    Parser p(*tokens, e, err);
    p.out = out;
    p.i = b;
    if (!p.expr() || !(p.atEnd() || p.fail()) || !checkConditions(*out, *tokens, err)) {
        *out = ParsedBatch();
        return false;
    }
    ParsedStatement st;
    st.kind = StatementKind::Other;
    st.b = b;
    st.e = e;
    st.firstRoot = int(out->children.size());
    st.rootCount = 1;
    out->children.append(p.m_stack.last());
    out->statements.append(st);
    indexArithmetic(*tokens, out);
    return true;
}

bool parseCondition(const QVector<Token> &t, int b, int e, SqlError *err)
{
    QVector<Token> part(t.begin() + b, t.begin() + e);
    Token end;
    end.kind = Token::End;
    end.line = part.isEmpty() ? 1 : part.last().line;
    part.append(end);
    Parser p(part, int(part.size()) - 1, err);
    ParsedBatch scratch;
    p.out = &scratch;
    return p.expr() && (p.atEnd() || p.fail());
}

} // namespace localserver
