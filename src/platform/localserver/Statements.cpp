// What runs each kind of statement the grammar reads, or refuses it by name; and what is checked
// of a batch once its grammar has read it, before any of its statements runs: the statements
// this server refuses, labels and GOTO, and the errors SQL Server raises while it compiles a
// batch (argument counts of built-in functions, dateparts, type names, CASE nesting).

#include "platform/localserver/Engine.h"
#include "platform/localserver/Errors.h"
#include "platform/localserver/Functions.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <ctime>

namespace localserver {

namespace {

void setStatementError(SqlError *err, const SqlError &e)
{
    if (err)
        *err = e;
}

/// The statement of `tree` whose tokens start at `b`, or null.
const ParsedStatement *statementAt(const ParsedBatch &tree, int b)
{
    const auto &all = tree.statements;
    auto it = std::lower_bound(all.begin(), all.end(), b, [](const ParsedStatement &s, int at) { return s.b < at; });
    return it != all.end() && it->b == b ? &*it : nullptr;
}

/// The words of a statement's head, upper-cased, as a refusal names it.
QString headWords(const Toks &t, int b, int e, int count)
{
    QStringList words;
    for (int k = b; k < e && words.size() < count && t.at(k).kind == Token::Word; ++k)
        words << t.at(k).text.toUpper();
    return words.join(u' ');
}

SqlError refusal(const Toks &t, int at, const QString &what)
{
    return serverError(Msg::NotSupported, t.at(at).line, t.at(at).text, what);
}

/// The kinds of object a DROP statement of this server removes.
bool droppable(const Token &k)
{
    return oneOf(k, {"TABLE", "VIEW", "PROC", "PROCEDURE", "FUNCTION", "TRIGGER", "INDEX", "SCHEMA", "TYPE", "USER", "ROLE",
                     "DATABASE", "XML", "FULLTEXT"});
}

/// Why a statement of `kind` at [b, e) is refused before its batch runs; empty when it runs.
/// `at` is set to the token the refusal names.
QString refusalOf(StatementKind kind, const Toks &t, int b, int e, int *at)
{
    *at = b;
    switch (kind) {
    case StatementKind::Merge: {
        // WITH ... MERGE names its MERGE.
        for (int k = b; k < e; ++k)
            if (t.at(k).isWord("MERGE")) {
                *at = k;
                break;
            }
        return QStringLiteral("MERGE");
    }
    case StatementKind::BulkInsert:
        return QStringLiteral("BULK INSERT");
    case StatementKind::Dbcc:
        return headWords(t, b, e, 2);
    case StatementKind::Cursor:
        // OPEN / CLOSE of a key are no cursor statements, and not built either.
        return b + 1 < e && (t.at(b + 1).isWord("SYMMETRIC") || t.at(b + 1).isWord("MASTER")) ? QStringLiteral("this statement")
                                                                                             : QStringLiteral("cursors");
    case StatementKind::BeginTran:
        return b + 1 < e && t.at(b + 1).isWord("DISTRIBUTED") ? QStringLiteral("BEGIN DISTRIBUTED TRANSACTION") : QString();
    case StatementKind::Waitfor:
        *at = b + 1;
        return t.at(b + 1).isWord("TIME") ? QStringLiteral("WAITFOR TIME") : QString();
    case StatementKind::Trigger:
        // Triggers on the database or the server (DDL triggers) are not built.
        for (int k = b; k + 1 < e; ++k)
            if (t.at(k).isWord("ON") && (t.at(k + 1).isWord("DATABASE") || t.at(k + 1).isWord("ALL"))) {
                *at = k + 1;
                return QStringLiteral("DDL triggers");
            }
        return QString();
    case StatementKind::Create:
    case StatementKind::Alter: {
        int k = b + 1;
        if (kind == StatementKind::Create && k + 1 < e && t.at(k).isWord("OR") && t.at(k + 1).isWord("ALTER"))
            k += 2;
        const bool known = kind == StatementKind::Create
            ? oneOf(t.at(k), {"PROCEDURE", "PROC", "VIEW", "FUNCTION", "TRIGGER", "DATABASE", "SCHEMA", "USER", "ROLE", "TABLE",
                              "UNIQUE", "CLUSTERED", "NONCLUSTERED", "INDEX", "TYPE", "XML", "PRIMARY", "SELECTIVE", "FULLTEXT"})
            : oneOf(t.at(k), {"PROCEDURE", "PROC", "VIEW", "FUNCTION", "TRIGGER", "DATABASE", "TABLE", "SCHEMA", "XML", "FULLTEXT"});
        if (k < e && !known) {
            *at = k;
            return t.at(b).text.toUpper() + u' ' + t.at(k).text.toUpper();
        }
        return QString();
    }
    case StatementKind::Drop:
        if (b + 1 < e && !droppable(t.at(b + 1))) {
            *at = b + 1;
            return headWords(t, b, e, 2);
        }
        return QString();
    case StatementKind::Other:
        // BACKUP, RESTORE, KILL, RECONFIGURE, REVERT, SHUTDOWN, READTEXT, WRITETEXT,
        // UPDATETEXT, SETUSER, BEGIN DIALOG / CONVERSATION ...
        return t.at(b).isWord("BEGIN") ? headWords(t, b, e, 2) : headWords(t, b, e, 1);
    default:
        return QString();
    }
}

/// The number of arguments between the brackets of a call whose opening bracket is at `open`.
int argumentCount(const Toks &t, int open, int e)
{
    const int close = matchingParen(t, open, e);
    if (close < 0 || close == open + 1)
        return close < 0 ? -1 : 0;
    int count = 1;
    for (int k = open + 1; k < close; ++k) {
        if (t.at(k).kind == Token::LParen) {
            k = matchingParen(t, k, close);
            if (k < 0)
                return -1;
        } else if (t.at(k).kind == Token::Comma) {
            ++count;
        }
    }
    return count;
}

/// SQL Server's built-in functions by the number of arguments each takes (fewest, most).
struct Arity {
    int least;
    int most;
};
const QHash<QString, Arity> &builtinArities()
{
    static const QHash<QString, Arity> table = [] {
        QHash<QString, Arity> h;
        auto add = [&h](std::initializer_list<const char *> names, int least, int most) {
            for (const char *n : names)
                h.insert(QLatin1String(n), Arity{least, most});
        };
        add({"getdate", "getutcdate", "sysdatetime", "sysutcdatetime", "sysdatetimeoffset", "newid", "newsequentialid",
             "scope_identity", "error_number", "error_message", "error_severity", "error_state", "error_line",
             "error_procedure", "xact_state", "row_number", "rank", "dense_rank", "pi", "host_name"},
            0, 0);
        add({"upper", "lower", "len", "datalength", "abs", "sqrt", "square", "sign", "floor", "ceiling", "exp", "log10",
             "reverse", "space", "ascii", "unicode", "char", "nchar", "year", "month", "day", "isnumeric", "isdate", "sin",
             "cos", "tan", "asin", "acos", "atan", "cot", "degrees", "radians", "soundex", "ident_seed", "ident_incr",
             "ident_current", "serverproperty", "ntile", "sum", "avg", "min", "max", "count", "count_big", "stdev", "stdevp",
             "var", "varp", "checksum_agg"},
            1, 1);
        add({"left", "right", "nullif", "isnull", "replicate", "power", "datepart", "datename", "difference", "atn2",
             "objectproperty", "patindex", "objectpropertyex"},
            2, 2);
        add({"substring", "replace", "dateadd", "datediff", "datediff_big", "translate", "indexproperty", "columnproperty",
             "iif", "datefromparts"},
            3, 3);
        add({"stuff"}, 4, 4);
        add({"charindex", "round", "format"}, 2, 3);
        add({"str"}, 1, 3);
        add({"log", "quotename", "object_id", "object_name", "object_schema_name", "eomonth", "ltrim", "rtrim"}, 1, 2);
        add({"db_name", "db_id", "schema_name", "user_name", "suser_sname", "suser_name", "user_id", "rand"}, 0, 1);
        add({"lag", "lead"}, 1, 3);
        add({"first_value", "last_value"}, 1, 1);
        return h;
    }();
    return table;
}

/// The functions whose first argument is a datepart.
bool takesDatePart(const QString &name)
{
    return name == QLatin1String("dateadd") || name == QLatin1String("datediff") || name == QLatin1String("datediff_big")
           || name == QLatin1String("datepart") || name == QLatin1String("datename") || name == QLatin1String("datetrunc");
}

/// A type named in CAST or CONVERT from token `b` of a call that ends at `close`: a system type,
/// or 243 (a type the text only qualifies, a schema's own type, is left to its run).
bool checkCastType(const Toks &t, int b, int close, SqlError *err)
{
    if (b >= close || !t.at(b).isName() || (b + 1 < close && t.at(b + 1).kind == Token::Dot))
        return true;
    int k = b + 1;
    if (t.at(b).isWord("NATIONAL") || t.at(b).isWord("DOUBLE") || (k < close && (t.at(k).isWord("VARYING") || t.at(k).isWord("PRECISION"))))
        return true;
    int a1 = -1, a2 = -1;
    bool isMax = false;
    if (k < close && t.at(k).kind == Token::LParen) {
        const int end = matchingParen(t, k, close);
        if (end < 0)
            return true;
        if (k + 1 < end && t.at(k + 1).kind == Token::Word) {
            if (!t.at(k + 1).isWord("MAX") && !t.at(b).isWord("XML")) {
                // A length must be a number or MAX.
                setStatementError(err, serverError(Msg::SyntaxNear, t.at(k + 1).line, t.at(k + 1).text));
                return false;
            }
            isMax = t.at(k + 1).isWord("MAX");
        } else if (k + 1 < end && t.at(k + 1).kind == Token::Number) {
            a1 = t.at(k + 1).text.toInt();
            if (k + 3 < end && t.at(k + 2).kind == Token::Comma && t.at(k + 3).kind == Token::Number)
                a2 = t.at(k + 3).text.toInt();
        }
    }
    if (t.at(b).isWord("XML") || makeType(t.at(b).value, a1, a2, isMax).valid)
        return true;
    setStatementError(err, serverError(Msg::UndefinedType, t.at(b).line, t.at(b).value));
    return false;
}

/// The errors SQL Server raises of a call while it compiles its batch: the number of
/// arguments of a built-in function, a datepart it does not know, a type it does not know.
bool checkCall(const Toks &t, int nameAt, int e, SqlError *err)
{
    const Token &name = t.at(nameAt);
    if (name.kind != Token::Word || nameAt + 1 >= e || t.at(nameAt + 1).kind != Token::LParen)
        return true;
    if (nameAt > 0 && (t.at(nameAt - 1).kind == Token::Dot || t.at(nameAt - 1).isOp("::")))
        return true;  // a schema's function
    const QString lower = name.text.toLower();
    const int open = nameAt + 1;
    const int close = matchingParen(t, open, e);
    if (close < 0)
        return true;
    if (lower == QLatin1String("cast") || lower == QLatin1String("try_cast")) {
        int k = open + 1;
        for (; k < close; ++k) {
            if (t.at(k).kind == Token::LParen)
                k = matchingParen(t, k, close);
            else if (t.at(k).isWord("AS"))
                break;
            if (k < 0)
                return true;
        }
        return checkCastType(t, k + 1, close, err);
    }
    if (lower == QLatin1String("convert") || lower == QLatin1String("try_convert"))
        return checkCastType(t, open + 1, close, err);
    const auto arity = builtinArities().constFind(lower);
    if (arity != builtinArities().constEnd()) {
        const int count = argumentCount(t, open, e);
        if (count >= 0 && (count < arity->least || count > arity->most)) {
            setStatementError(err, serverError(Msg::FunctionArgCount, name.line, lower));
            return false;
        }
    }
    if (takesDatePart(lower) && open + 2 < close && t.at(open + 1).kind == Token::Word
        && (t.at(open + 2).kind == Token::Comma || t.at(open + 2).kind == Token::RParen) && datePartName(t.at(open + 1).text).isEmpty()) {
        setStatementError(err, serverError(Msg::NotDatePartOption, t.at(open + 1).line, t.at(open + 1).text, lower));
        return false;
    }
    return true;
}

/// CASE may nest 10 deep in SQL Server (125).
constexpr int kMaxCaseNesting = 10;

/// The checks of the expressions of a batch's tree.
bool checkExpressions(const Toks &t, const ParsedBatch &tree, SqlError *err)
{
    const int end = int(t.size()) - 1;
    // Nodes come after the nodes they hold: how deep CASE nests is known bottom-up.
    QVector<int> caseDepth(tree.nodes.size(), 0);
    for (int n = 0; n < tree.nodes.size(); ++n) {
        const ExprNode &node = tree.nodes.at(n);
        int deepest = 0;
        for (int k = 0; k < node.childCount; ++k) {
            const int c = tree.children.value(node.firstChild + k, -1);
            if (c >= 0 && c < n)
                deepest = qMax(deepest, caseDepth.at(c));
        }
        caseDepth[n] = deepest + (node.kind == ExprKind::Case ? 1 : 0);
        if (caseDepth.at(n) > kMaxCaseNesting) {
            setStatementError(err, serverError(Msg::CaseNestedTooDeeply, t.at(node.b).line));
            return false;
        }
        if (node.kind == ExprKind::Call && node.op >= 0 && !checkCall(t, node.op, end, err))
            return false;
    }
    return true;
}

/// The TRY and CATCH blocks of a batch by token: each block's id and the block around it.
struct Blocks {
    QVector<int> parent;   ///< of each block, -1 at the top
    QVector<int> at;       ///< the innermost block of each token, -1 for none
    bool within(int inner, int outer) const
    {
        for (int b = inner; b >= 0; b = parent.at(b))
            if (b == outer)
                return true;
        return outer < 0;
    }
};

Blocks tryCatchBlocks(const Toks &t)
{
    Blocks blocks;
    blocks.at.fill(-1, t.size());
    QVector<int> open;
    for (int k = 0; k < t.size(); ++k) {
        if (k + 1 < t.size() && t.at(k).isWord("BEGIN") && (t.at(k + 1).isWord("TRY") || t.at(k + 1).isWord("CATCH"))) {
            blocks.parent.append(open.isEmpty() ? -1 : open.last());
            open.append(int(blocks.parent.size()) - 1);
        } else if (k + 1 < t.size() && t.at(k).isWord("END") && (t.at(k + 1).isWord("TRY") || t.at(k + 1).isWord("CATCH"))
                   && !open.isEmpty()) {
            open.removeLast();
        }
        blocks.at[k] = open.isEmpty() ? -1 : open.last();
    }
    return blocks;
}

/// Labels and GOTO: each label once in its batch, each GOTO to one of them, outside any TRY or
/// CATCH block the label stands in. A GOTO becomes a jump to its label, a label a step that
/// does nothing.
bool resolveLabels(const Toks &t, ParsedBatch *tree, SqlError *err)
{
    QHash<QString, int> labels;  // name (lower case) -> its step
    QHash<int, int> stepOf;      // a statement's first token -> its step
    bool any = false;
    for (int k = 0; k < tree->program.size(); ++k)
        if (tree->program.at(k).op == Instr::Exec)
            stepOf.insert(tree->program.at(k).b, k);
    for (const ParsedStatement &s : std::as_const(tree->statements)) {
        if (s.kind == StatementKind::Goto)
            any = true;
        if (s.kind != StatementKind::Label)
            continue;
        any = true;
        const QString name = t.at(s.b).value.toLower();
        if (labels.contains(name)) {
            setStatementError(err, serverError(Msg::LabelDeclaredTwice, t.at(s.b).line, t.at(s.b).value));
            return false;
        }
        labels.insert(name, stepOf.value(s.b, -1));
    }
    if (!any)
        return true;
    const Blocks blocks = tryCatchBlocks(t);
    for (const ParsedStatement &s : std::as_const(tree->statements)) {
        const int step = stepOf.value(s.b, -1);
        if (step < 0)
            continue;
        Instr &in = tree->program[step];
        if (s.kind == StatementKind::Label) {
            in.op = Instr::Jump;
            in.target = step + 1;
            continue;
        }
        if (s.kind != StatementKind::Goto)
            continue;
        const Token &name = t.at(s.b + 1);
        const int target = labels.value(name.value.toLower(), -1);
        if (target < 0) {
            setStatementError(err, serverError(Msg::LabelNotDeclared, name.line, name.value));
            return false;
        }
        if (!blocks.within(blocks.at.at(s.b), blocks.at.at(tree->program.at(target).b))) {
            setStatementError(err, serverError(Msg::GotoIntoTry, name.line));
            return false;
        }
        in.op = Instr::Jump;
        in.target = target + 1;
    }
    return true;
}

} // namespace

bool Engine::callsProcedure(const Toks &t, int b, int e, int *at)
{
    // EXEC [@return =] name ..., or a name alone opening the batch.
    int k = t.at(b).isWord("EXEC") || t.at(b).isWord("EXECUTE") ? b + 1 : b;
    if (k + 1 < e && t.at(k).kind == Token::Variable && t.at(k + 1).isOp("="))
        k += 2;
    *at = k;
    QStringList parts;
    while (k < e && t.at(k).isName()) {
        parts << t.at(k++).value;
        if (k < e && t.at(k).kind == Token::Dot)
            ++k;
        else
            break;
    }
    ObjectRef obj;
    return !parts.isEmpty() && parts.size() <= 2
           && findObject(QStringLiteral("main"), parts.size() == 2 ? parts.first() : QStringLiteral("dbo"), parts.last(), &obj)
           && obj.xtype == QLatin1String("P");
}

bool Engine::checkStatements(const Toks &t, ParsedBatch *tree, SqlError *err)
{
    // A USE changes what the names of the statements after it find.
    const bool uses = std::any_of(tree->statements.cbegin(), tree->statements.cend(),
                                  [](const ParsedStatement &s) { return s.kind == StatementKind::Use; });
    for (const ParsedStatement &s : std::as_const(tree->statements)) {
        int at = s.b;
        QString refused = refusalOf(s.kind, t, s.b, s.e, &at);
        if (refused.isEmpty() && s.kind == StatementKind::Exec && !uses && callsProcedure(t, s.b, s.e, &at))
            refused = QStringLiteral("running stored procedures (their text is kept, not run)");
        if (!refused.isEmpty()) {
            setStatementError(err, refusal(t, at, refused));
            return false;
        }
    }
    return resolveLabels(t, tree, err) && checkExpressions(t, *tree, err);
}

bool Engine::stopsBatchAtCompile(const SqlError &e)
{
    static const QSet<int> numbers = {174, 155, 243, 125, 191, 321, 189};
    return numbers.contains(e.number);
}

Engine::Handler Engine::handlerOf(StatementKind kind)
{
    struct Entry {
        StatementKind kind;
        Handler handler;
    };
    // The kinds refusalOf refuses have no handler, nor Exec (a call is told by its head word).
    static const Entry table[] = {
        {StatementKind::Query, [](Engine &en, const Stmt &s, StatementResult *out, SqlError *err) { return en.execSelect(s, out, err); }},
        {StatementKind::Insert, [](Engine &en, const Stmt &s, StatementResult *out, SqlError *err) { return en.execDml(s, out, err); }},
        {StatementKind::Update, [](Engine &en, const Stmt &s, StatementResult *out, SqlError *err) { return en.execDml(s, out, err); }},
        {StatementKind::Delete, [](Engine &en, const Stmt &s, StatementResult *out, SqlError *err) { return en.execDml(s, out, err); }},
        {StatementKind::Truncate, [](Engine &en, const Stmt &s, StatementResult *out, SqlError *err) { return en.execDml(s, out, err); }},
        {StatementKind::UpdateStatistics, [](Engine &en, const Stmt &s, StatementResult *, SqlError *err) { return en.execUpdateStatistics(s, err); }},
        {StatementKind::Create, [](Engine &en, const Stmt &s, StatementResult *out, SqlError *err) { return en.execCreate(s.batchText, s.t, s.b, s.e, out, err); }},
        {StatementKind::Alter, [](Engine &en, const Stmt &s, StatementResult *out, SqlError *err) { return en.execAlter(s.batchText, s.t, s.b, s.e, out, err); }},
        {StatementKind::Drop, [](Engine &en, const Stmt &s, StatementResult *, SqlError *err) { return en.execDrop(s.t, s.b, s.e, err); }},
        {StatementKind::Permission, [](Engine &en, const Stmt &s, StatementResult *, SqlError *err) { return en.execPermission(s.t, s.b, s.e, err); }},
        {StatementKind::Set, [](Engine &en, const Stmt &s, StatementResult *, SqlError *err) { return en.execSet(s, err); }},
        {StatementKind::Declare, [](Engine &en, const Stmt &s, StatementResult *, SqlError *err) { return en.execDeclare(s, err); }},
        {StatementKind::Print, [](Engine &en, const Stmt &s, StatementResult *out, SqlError *err) { return en.execPrint(s, out, err); }},
        {StatementKind::Raiserror, [](Engine &en, const Stmt &s, StatementResult *out, SqlError *err) { return en.execPrint(s, out, err); }},
        {StatementKind::Throw, [](Engine &en, const Stmt &s, StatementResult *, SqlError *err) { return en.execThrow(s, err); }},
        {StatementKind::Return, [](Engine &en, const Stmt &s, StatementResult *out, SqlError *err) { return en.execReturn(s, out, err); }},
        {StatementKind::BeginTran, [](Engine &en, const Stmt &s, StatementResult *out, SqlError *err) { return en.execBegin(s, out, err); }},
        {StatementKind::Commit, [](Engine &en, const Stmt &s, StatementResult *, SqlError *err) { return en.execCommit(s, err); }},
        {StatementKind::Rollback, [](Engine &en, const Stmt &s, StatementResult *, SqlError *err) { return en.execRollback(s, err); }},
        {StatementKind::SaveTran, [](Engine &en, const Stmt &s, StatementResult *, SqlError *err) { return en.execSaveTran(s, err); }},
        {StatementKind::Use, [](Engine &en, const Stmt &s, StatementResult *, SqlError *err) { return en.execUse(s, err); }},
        // Checkpoints change no answer here: taken, and nothing done.
        {StatementKind::Checkpoint, [](Engine &, const Stmt &, StatementResult *, SqlError *) { return Outcome::Done; }},
        {StatementKind::Waitfor, [](Engine &en, const Stmt &s, StatementResult *, SqlError *err) { return en.execWaitfor(s, err); }},
        {StatementKind::Trigger, [](Engine &en, const Stmt &s, StatementResult *, SqlError *err) { return en.execTriggerSwitch(s, err); }},
        // Labels and GOTO are jumps of the batch's program; a label reached runs nothing.
        {StatementKind::Label, [](Engine &, const Stmt &, StatementResult *, SqlError *) { return Outcome::Done; }},
    };
    for (const Entry &e : table)
        if (e.kind == kind)
            return e.handler;
    return nullptr;
}

bool Engine::runsByKind(const Stmt &s, Outcome *o, StatementResult *out, SqlError *err)
{
    const ParsedBatch *tree = treeFor(s.t);
    const ParsedStatement *st = tree ? statementAt(*tree, s.b) : nullptr;
    if (!st || st->e != s.e)
        return false;
    int at = s.b;
    const QString refused = refusalOf(st->kind, s.t, s.b, s.e, &at);
    if (!refused.isEmpty()) {
        setStatementError(err, refusal(s.t, at, refused));
        *o = Outcome::Error;
        return true;
    }
    const Handler h = handlerOf(st->kind);
    if (!h)
        return false;
    *o = h(*this, s, out, err);
    return true;
}

Engine::Outcome Engine::execWaitfor(const Stmt &s, SqlError *err)
{
    // WAITFOR DELAY 'hh:mm[:ss[.mmm]]': a text, or a variable that holds one.
    const int b = s.b + 2;
    const std::optional<Rewrite> expr = rewriteExpr(s.t, b, s.e, err);
    QVariant value;
    if (!expr || !evalScalar(*expr, s.params, s.line, &value, err, true))
        return Outcome::Error;
    const QString text = value.toString().trimmed();
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2})(?:\\.(\\d{1,3}))?)?$"));
    const QRegularExpressionMatch m = form.match(text);
    const int hours = m.captured(1).toInt(), minutes = m.captured(2).toInt(), seconds = m.captured(3).toInt();
    if (value.isNull() || !m.hasMatch() || hours > 23 || minutes > 59 || seconds > 59) {
        setStatementError(err, serverError(Msg::WaitforTimeSyntax, s.line, text));
        return Outcome::Error;
    }
    const qint64 wanted = ((hours * 60 + minutes) * 60 + seconds) * qint64(1000) + m.captured(4).leftJustified(3, u'0').toInt();
    // The command timeout bounds the wait: it ends there with the timeout's error.
    CoarseClock waited;
    waited.start();
    for (;;) {
        qint64 left = wanted - waited.elapsed();
        if (m_timeoutSeconds > 0 && m_clock.isValid()) {
            const qint64 untilTimeout = qint64(m_timeoutSeconds) * 1000 - m_clock.elapsed();
            if (untilTimeout <= 0 && left > 0) {
                SqlError e = serverError(Msg::QueryTimeout, s.line);
                e.sqlState = QStringLiteral("HYT00");
                setStatementError(err, e);
                return Outcome::Error;
            }
            left = qMin(left, untilTimeout + 1);
        }
        if (left <= 0)
            return Outcome::Done;
        const qint64 pause = qMin<qint64>(left, 50);
        timespec ts{time_t(pause / 1000), long(pause % 1000) * 1000000L};
        nanosleep(&ts, nullptr);
    }
}

Engine::Outcome Engine::execTriggerSwitch(const Stmt &s, SqlError *err)
{
    // ENABLE | DISABLE TRIGGER { name [, ...] | ALL } ON table
    const Toks &t = s.t;
    const bool enable = t.at(s.b).isWord("ENABLE");
    int i = s.b + 2;
    auto name = [&](QStringList *parts) {
        while (i < s.e && t.at(i).isName()) {
            *parts << t.at(i++).value;
            if (i < s.e && t.at(i).kind == Token::Dot)
                ++i;
            else
                break;
        }
    };
    QVector<QStringList> triggers;
    const bool all = i < s.e && t.at(i).isWord("ALL");
    if (all) {
        ++i;
    } else {
        for (;;) {
            QStringList parts;
            name(&parts);
            triggers << parts;
            if (i < s.e && t.at(i).kind == Token::Comma)
                ++i;
            else
                break;
        }
    }
    ++i;  // ON
    QStringList tableParts;
    name(&tableParts);
    ObjectRef table;
    if (!resolveTable(tableParts, s.line, &table, err))
        return Outcome::Error;
    if (table.isCatalog || table.otherDatabase || table.dbAlias != QLatin1String("main")) {
        setStatementError(err, serverError(Msg::CannotFindTheObjectBecause, s.line, tableParts.join(u'.')));
        return Outcome::Error;
    }
    QVector<qint64> ids;
    if (all) {
        QVector<QVariantList> rows;
        if (!queryRows(QStringLiteral("SELECT id FROM main.qvn_obj WHERE parent_id = ?1 AND rtrim(xtype) = 'TR'"), {table.id}, &rows, err))
            return Outcome::Error;
        for (const QVariantList &r : std::as_const(rows))
            ids << r.value(0).toLongLong();
    }
    for (const QStringList &parts : std::as_const(triggers)) {
        // A trigger lives in its table's schema; a name with its schema names that one.
        const QString schema = parts.size() > 1 ? parts.at(parts.size() - 2) : table.schema;
        QVariant id;
        if (!queryValue(QStringLiteral("SELECT o.id FROM main.qvn_obj o JOIN main.qvn_schema s ON s.schema_id = o.schema_id "
                                       "WHERE o.name = ?1 AND s.name = ?2 AND rtrim(o.xtype) = 'TR' AND o.parent_id = ?3"),
                        {parts.last(), schema, table.id}, &id, err)
            || !id.isValid()) {
            setStatementError(err, serverError(Msg::CannotFindTheObjectBecause, s.line, parts.join(u'.')));
            return Outcome::Error;
        }
        ids << id.toLongLong();
    }
    for (qint64 id : std::as_const(ids))
        if (!execSql(QStringLiteral("UPDATE main.qvn_obj SET is_disabled = %1 WHERE id = %2").arg(enable ? 0 : 1).arg(id), err, s.line))
            return Outcome::Error;
    if (!ids.isEmpty())
        bumpCatalog();
    return Outcome::Done;
}

} // namespace localserver
