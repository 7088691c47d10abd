#pragma once

#include "platform/localserver/TsqlLexer.h"

#include <QVector>

namespace localserver {

/// One step of a batch's program: a statement to run, a condition to test, or a jump.
/// Every step also says, from where it stands in the text, which CATCH block an error it
/// raises goes to and inside how many CATCH blocks it stands.
struct Instr {
    enum Op { Exec, JumpIfFalse, Jump };
    Op op = Exec;
    int b = 0;          ///< Exec, JumpIfFalse: the tokens [b, e) of the statement or condition
    int e = 0;
    int target = 0;     ///< JumpIfFalse, Jump: where the program goes on
    int handler = -1;   ///< the first step of the CATCH block of the innermost TRY around it, or -1
    int handlerDepth = 0; ///< how many CATCH blocks that TRY stands inside
    int catchDepth = 0; ///< how many CATCH blocks it stands inside
    int expr = -1;      ///< JumpIfFalse: the condition's node in ParsedBatch::nodes
};

/// What an expression node is. Its children are its operands, in the order of the text.
enum class ExprKind : quint8 {
    Literal,     ///< a number, string, binary, money, NULL or ODBC literal
    Parameter,   ///< ?
    Variable,    ///< @name, @@name
    Column,      ///< a name of one to four parts
    Call,        ///< a function (CAST, CONVERT and niladic ones too; `op` is its name's token)
    Paren,       ///< (expression)
    Subquery,    ///< (query), also the list of IN (query)
    Query,       ///< a query; its children are the expressions of its clauses, in order; `op` is the
                 ///< TOP of a query of one SELECT TOP 1 (or TOP (1)), which gives one row at most
    Case,
    Unary,       ///< - + ~
    Arithmetic,  ///< * / % + - & | ^ (`op` is the operator's token)
    Compare,     ///< = <> < > <= >= != !< !>, IS [NOT] DISTINCT FROM, and against ALL/ANY/SOME (query)
    And, Or, Not,
    In, Between, Like, IsNull,
    Exists,
    Collate,
};

/// One node of an expression: the tokens [b, e) it spans, the token of its operator or name.
struct ExprNode {
    ExprKind kind = ExprKind::Literal;
    int b = 0;
    int e = 0;
    int op = -1;
    int firstChild = 0;  ///< in ParsedBatch::children
    int childCount = 0;
};

/// What kind of statement a step runs, as its grammar read it.
enum class StatementKind {
    Query, Insert, Update, Delete, Merge, Create, Alter, Drop, Truncate, Permission, Set, Declare,
    Exec, Print, Raiserror, Throw, Return, BeginTran, Commit, Rollback, SaveTran, Use, Checkpoint,
    Dbcc, UpdateStatistics, Cursor, BulkInsert, Waitfor, Goto, Label, Trigger, Other
};

/// One statement the grammar found: its kind and its tokens [b, e), without the semicolon,
/// and the expressions at its top, in the order of the text.
struct ParsedStatement {
    StatementKind kind = StatementKind::Other;
    int b = 0;
    int e = 0;
    int firstRoot = 0;  ///< in ParsedBatch::children
    int rootCount = 0;
};

/// One item of a select list or of an OUTPUT clause, as the grammar read it.
struct SelectItem {
    enum Form : quint8 {
        Value,       ///< expression [[AS] alias]
        Star,        ///< * or t.*
        AliasFirst,  ///< alias = expression
        Assignment,  ///< @v = expression (and += ...)
    };
    Form form = Value;
    int b = 0, e = 0;            ///< the item's tokens, its alias with them
    int valueB = 0, valueE = 0;  ///< its value: the expression, or the * with its qualifier
    int alias = -1;              ///< the alias's token (a name or a string), -1 for none
};

/// One table source of a FROM clause (a name, a derived table, a function, VALUES...), as the
/// grammar read it.
struct FromItem {
    int b = 0, e = 0;                  ///< the source with its alias, column list and hints
    int sourceE = 0;                   ///< the end of the source itself
    int alias = -1;                    ///< the alias's token, -1 for none
    int columnsB = -1, columnsE = -1;  ///< the brackets of its column list `(c1, c2)`, -1 for none
    int hintsB = -1, hintsE = -1;      ///< the brackets of its hints `WITH (...)`, -1 for none
    bool derived = false;              ///< a query in brackets
};

/// A batch as its grammar reads it, whole, before any of it runs.
struct ParsedBatch {
    QVector<Instr> program;
    QVector<ParsedStatement> statements;  ///< in the order of the text
    QVector<ExprNode> nodes;              ///< every expression, operands before what holds them
    QVector<int> children;                ///< the nodes' children and the statements' roots
    QVector<int> arithmetic;              ///< the nodes of + - * / % and of a sign (+ or -), by their first token
    QVector<SelectItem> selectItems;      ///< by their first token
    QVector<FromItem> fromItems;          ///< by their first token

    /// The select-list item that begins at token `b` and ends at `e` (-1: wherever it ends);
    /// null when none does.
    const SelectItem *selectItemAt(int b, int e = -1) const;
    /// The FROM item that begins at token `b`; null when none does.
    const FromItem *fromItemAt(int b) const;
};

/// Reads the batch's significant tokens `t` (ending in the End token) with the T-SQL grammar
/// of every statement the local server knows. A statement the grammar cannot read is a syntax
/// error (102 naming the token, 156 naming a keyword) and nothing of the batch is returned.
/// Names are not bound here: a batch may use what it creates.
/// The body of a procedure, function or trigger is kept as text, not read here.
bool parseBatch(const QVector<Token> &t, ParsedBatch *out, SqlError *err);

/// Reads the lone expression [b, e) of `t` (a value or a search condition: a CHECK or DEFAULT
/// kept as text, a part of a statement its runner reads) with the grammar of a batch's
/// expressions, into `out`'s nodes at their places in `t`, the expression its one statement's
/// root. A token left after the expression is a syntax error (102 naming it), as is a text
/// that is no expression; nothing is returned then.
bool parseExpression(const QVector<Token> &t, int b, int e, ParsedBatch *out, SqlError *err);

/// Reads one search condition (the tokens [b, e) of an IF, a WHERE...) with the same grammar.
bool parseCondition(const QVector<Token> &t, int b, int e, SqlError *err);

/// Whether `t` is one of SQL Server's reserved keywords (a bare word that cannot name anything).
bool isReservedWord(const Token &t);

} // namespace localserver
