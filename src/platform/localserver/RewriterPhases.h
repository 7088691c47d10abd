#pragma once

// The rewriter of T-SQL into SQLite's SQL, by phase: the names in reach (RewriterResolve.cpp),
// the types of expressions (RewriterTypes.cpp, over ExprTypes) and the writing of SQLite's SQL
// (RewriterEmit.cpp). Private to the local server: Rewriter.h is its interface.

#include "platform/localserver/Catalog.h"
#include "platform/localserver/CodePage1252.h"
#include "platform/localserver/Decimal.h"
#include "platform/localserver/Engine.h"
#include "platform/localserver/Errors.h"
#include "platform/localserver/ExprTypes.h"

#include <QSet>

#include <optional>

namespace localserver {
namespace rewriting {

const std::initializer_list<const char *> kExprKeywords = {
    "AND", "OR", "NOT", "IS", "NULL", "IN", "LIKE", "ESCAPE", "BETWEEN", "EXISTS", "CASE", "WHEN", "THEN", "ELSE", "END",
    "AS", "ASC", "DESC", "ALL", "ANY", "SOME", "DISTINCT", "ON", "JOIN", "INNER", "LEFT", "RIGHT", "FULL", "OUTER",
    "CROSS", "BY", "ORDER", "GROUP", "HAVING", "WHERE", "FROM", "SELECT", "UNION", "EXCEPT", "INTERSECT", "OVER",
    "PARTITION", "ROWS", "RANGE", "UNBOUNDED", "PRECEDING", "FOLLOWING", "CURRENT", "TOP", "VALUES", "DEFAULT"};

const std::initializer_list<const char *> kNotAlias = {
    "WHERE", "INNER", "LEFT", "RIGHT", "FULL", "CROSS", "JOIN", "ON", "GROUP", "ORDER", "HAVING", "UNION", "EXCEPT",
    "INTERSECT", "WITH", "OUTER", "OPTION", "FOR", "SET", "NATURAL"};

/// One common table expression of a WITH list.
struct CteSpan {
    QString name;
    QStringList columns;  ///< its column list, when it has one
    int b = 0, e = 0;     ///< its query
};

/// A decimal literal (no exponent: that makes a float) with more than 15 significant digits,
/// or a whole number beyond 64 bits.
bool exactLiteralNeedsText(const QString &literal);

/// SQLite's reading of a decimal literal of digits, an optional point and an optional
/// exponent, step for step as SQLite does it (an integer significand scaled by a power of ten
/// in long double), so that a literal bound as a value is the very double SQLite would make
/// of it in the SQL. False when the scale is not exact (the literal then stays in the SQL).
bool sqliteReal(const QString &text, double *out);

/// SQLite's own reading of a number's text (the reading of a literal in SQL and of CAST ... AS
/// REAL are one), on a connection of this thread's own: for the literals sqliteReal cannot
/// scale exactly. False when SQLite could not be asked.
bool sqliteReadsReal(const QString &text, double *out);

/// Whether sqliteReal reads as this SQLite does: checked once on literals that a plainly
/// rounded reading gets one bit different.
bool sqliteRealAgrees();

/// A text literal holding NUL characters as SQLite's SQL: its text ends at a NUL, so each
/// one is joined in as char(0) ('a' || char(0) || 'b').
QString textWithNul(const QString &value);

/// Reads the WITH list at `b` (the WITH itself): its common table expressions into `spans`
/// (when given). Returns the index after the list, or -1 with `bad` at the token that breaks it.
int scanWithList(const Toks &t, int b, int e, QVector<CteSpan> *spans, int *bad);

struct Rw {
    Engine *eng;
    const Toks &t;
    SqlError *err;
    /// The types of the batch's expressions, from its parse tree (none for text that is not
    /// the running batch's).
    std::optional<ExprTyper> typer;
    bool typerAsked = false;
    ExprTyper *typed();
    /// The tree `typer` types where the tokens are not the running batch's: a lone expression
    /// (a CHECK or DEFAULT kept as text, a part of a statement its runner reads), a statement
    /// run on its own, a view's definition read back from the catalog.
    std::shared_ptr<const ParsedBatch> ownTree;
    /// Makes sure the lone expression [b, e) is typed from a tree: the running batch's where it
    /// holds the expression, else one read for it alone. False with the syntax error set when
    /// [b, e) is no expression.
    bool treeForExpression(int b, int e);
    QSet<QString> ctes;
    /// Recursive common table expressions: at most this many levels (OPTION (MAXRECURSION n),
    /// 0 none). A recursive one is rewritten with a level column its recursive members raise
    /// by one, checked by qvn_cte_level (error 530), behind a CTE of the given name that
    /// leaves the level out.
    int maxRecursion = 100;
    struct Recursion {
        QString name;       ///< lower case: the CTE whose body is being read
        QString physical;   ///< the name its references take ("" while it is only looked for)
        bool referenced = false;  ///< the body names it
        bool levelPending = false;  ///< the next core is a member of its body
        bool inFrom = false;        ///< the FROM clause learnt last names it
    } recursion;
    int recursiveCount = 0;
    /// The number of the `?` at token `i`, counted from 0 over the whole text: the marks are
    /// counted once, when a statement first asks (most have none).
    int paramNumber(int i)
    {
        if (paramIndex.isEmpty()) {
            paramIndex.resize(t.size());
            int n = 0;
            for (int k = 0; k < t.size(); ++k) {
                paramIndex[k] = n;
                if (t.at(k).kind == Token::Param)
                    ++n;
            }
        }
        return paramIndex.at(i);
    }
    QVector<int> paramIndex;
    /// Column kinds of the tables in reach, by alias and by bare column name ("" alias).
    enum Kind { Unknown, Text, Number, Date, Binary, Guid, Xml, Variant };
    QHash<QString, QHash<QString, Kind>> columnKinds;
    /// Bytes per character of the text columns in reach (1 for char / varchar / text).
    QHash<QString, QHash<QString, int>> charWidths;
    /// Types of the number columns in reach, by alias and by bare column name ("" alias).
    QHash<QString, QHash<QString, NumType>> numTypes;
    /// Types of the date and time columns in reach ("datetime", "datetime2(3)"...), by alias
    /// and by bare column name ("" alias; "" there when two tables give it different types).
    QHash<QString, QHash<QString, QString>> dateTypes;
    /// What the rewriter knows of a column in reach: its name (lower case), whether it holds
    /// text or numbers, its number type, its date type and its bytes per character.
    struct SourceColumn {
        QString name;
        Kind kind = Unknown;
        NumType number;
        QString dateType;
        int width = 0;
    };
    /// The tables and views of the FROM clause learnt last, in order, each with the types of
    /// its columns in order (what a * stands for); `fromComplete` is false when the clause also
    /// reads something else (a derived table, a function), so a * cannot be told apart.
    /// `columns` are what each source gives, derived tables and common table expressions too
    /// (`columnsKnown` false when that is not known).
    struct FromSource {
        QString alias;
        QStringList types;
        QStringList names;  ///< its columns' names as declared (tables and views only)
        QStringList declared;  ///< its columns' types as declared, lengths included ("varchar(20)"; tables and views only)
        QVector<SourceColumn> columns;
        bool columnsKnown = true;
    };
    QVector<FromSource> fromSources;
    bool fromComplete = true;
    /// The FROM clause learnt last joins in brackets (SQLite then names columns of one
    /// name apart, "k:1": the select list names them).
    bool fromGrouped = false;
    /// Columns of the common table expressions in reach, by lower-case name (absent when not known).
    QHash<QString, QVector<SourceColumn>> cteColumns;
    /// Columns of the queries looked at ahead of their rewriting, by their token range.
    QHash<qint64, std::optional<QVector<SourceColumn>>> queryColumnsSeen;
    /// Types of the items of the outermost select list, where an item's type is known from
    /// its form ("" elsewhere).
    QStringList *itemTypes = nullptr;
    /// As itemTypes, and character, date and time, binary and uniqueidentifier items too, with
    /// the length SQL Server gives them ("varchar(11)"): the types of a view's columns. "" where
    /// the form does not tell.
    QStringList *declaredTypes = nullptr;
    /// The next select() is a statement whose rows go to the client: a plain read of one
    /// table is given its clustered key's order where the table's storage does not give it.
    bool keyOrderWanted = false;
    /// A statement that changes rows through the common table expression `name` (lower case;
    /// "" for none): that expression's select list opens with `items`, the row's identity in
    /// its table, named `names`.
    struct Through {
        QString name;
        QString items;
        QStringList names;
        QStringList keys;  ///< the identity's columns in the table (Engine::RowIdentity)
    } through;
    /// One shot: the next core() opens its select list with these items.
    QString injectItems;
    Rewrite *result;             ///< what the statement needs besides its SQL; null below the top
    QVector<ParamSource> *sink;  ///< null where marks and variables are not allowed

    /// `top` receives the parameter order, cacheability and DML target; a rewriter without
    /// one (a stored default) allows no marks or variables.
    Rw(Engine *e, const Toks &toks, SqlError *er, Rewrite *top)
        : eng(e), t(toks), err(er), result(top), sink(top ? &top->params : nullptr)
    {
        if (sink)
            sink->clear();
    }

    /// Finds a table or view by name; one of another database makes the statement uncacheable,
    /// as that database's catalog may change without this one knowing.
    bool resolve(const QStringList &parts, int line, ObjectRef *ref, SqlError *e);

    template <typename... A>
    bool fail(Msg m, int line, const A &...args)
    {
        if (err)
            *err = serverError(m, line, args...);
        return false;
    }

    bool syntax(int i);

    bool notSupported(int i, const QString &what);

    int match(int i, int e) const;

    /// Index of the first depth-0 token in [b, e) for which `pred` holds, or e.
    template <typename P>
    int findTop(int b, int e, P pred) const
    {
        int depth = 0;
        for (int j = b; j < e; ++j) {
            const Token &k = t.at(j);
            if (k.kind == Token::LParen)
                ++depth;
            else if (k.kind == Token::RParen)
                --depth;
            else if (depth == 0 && pred(j))
                return j;
        }
        return e;
    }

    /// Reads a dotted name from i (db..name included); returns the index after it.
    int readName(int i, int e, QStringList *parts) const;

    // --- what `+` means ------------------------------------------------------------------

    /// Learns one column of the source called `key` (lower case), and of the bare names.
    void learnColumn(const QString &key, const SourceColumn &c);

    void learnColumns(const QString &alias, const ObjectRef &ref);

    /// Learns a derived table or common table expression called `alias` that gives `columns`
    /// (null when they are not known).
    void learnDerived(const QString &alias, const std::optional<QVector<SourceColumn>> &columns);

    /// The alias after a table factor that ends before `i`, and the index after it.
    int factorAlias(int i, int e, QString *alias) const;

    /// Learns the tables of the FROM clause in [b, e) before the select list is rewritten.
    void learnFrom(int b, int e);

    Kind columnKind(const QStringList &parts) const;

    /// Type of the number column that [b, e) names on its own.
    NumType columnNumType(int b, int e) const;

    /// Whether [b, e) names a decimal, numeric or money column on its own.
    bool exactColumn(int b, int e) const;

    /// The date/time type ("datetime2(0)", "datetime"...) of the value [b, e): its node's type
    /// in the tree; "" for another type or a range that is no node.
    QString dateTimeSource(int b, int e);

    /// Bytes a character of the value [b, e) takes, from its node's type in the tree: 1 for
    /// char, varchar and text, 2 for the n-types; 0 where the type does not tell.
    int charWidthOf(int b, int e);

    /// The further arguments of qvn_cast for a value [b, e) converted to `type` with `style`
    /// (SQL, "" for none): a date or time written as text is written as its own type writes it,
    /// and text converted to binary takes the bytes of its own type (varchar or nvarchar).
    QString castTail(int b, int e, const QString &type, const QString &style);

    /// qvn_cast's flag 4 for a value [b, e) converted to `type`: a date or time type met by
    /// text as written (a string literal, a character variable or column), which SET
    /// DATEFORMAT orders even where it looks like this server's own text of a date.
    int writtenDate(int b, int e, const QString &type);

    /// Type of a select item [b, e) (its alias already cut off) when its form tells it: a
    /// CAST or CONVERT, or an expression of exact numbers (SUM over a decimal column,
    /// Quantity * UnitPrice...) or of real or float. "" otherwise.
    QString itemType(int b, int e);

    static TypeInfo typeOfText(const QString &text);

    // --- arithmetic on exact numbers -----------------------------------------------------

    static bool arithOp(const Token &k);

    /// Whether an arithmetic expression of [b, e) may start at `i`: at `b`, or where the operand
    /// that starts at `i` is no operand of an arithmetic, bitwise or sign operator.
    bool arithStart(int i, int b, int e);

    /// The type a CAST or CONVERT call (name at `nameAt`, closing bracket at `close`) gives.
    bool castType(int nameAt, int close, QString *type);

    /// Type of an operand the tree leaves to the names in reach: a variable, a parameter (by
    /// the type it is bound with, see Engine::paramTypeOf), a column, a call or a subquery [b, e).
    NumType leafType(int b, int e);

    /// The type SQL Server documents for the system variable `name` (@@ROWCOUNT...) as type
    /// text; "" for one this server does not answer.
    static QString systemVariableType(const QString &name);

    /// A column named by `parts`, as the tables in reach declare it.
    NumType columnType(const QStringList &parts) const;

    /// The type of a query's column.
    static NumType columnType(const SourceColumn &c);

    /// The type a call of function `nameAt`, whose argument list closes at `close`, returns,
    /// as SQL Server documents it for each function; None where this server does not tell.
    NumType functionType(int nameAt, int close);

    /// Type of the whole of [b, e) when it is an expression of numbers (its node in the tree);
    /// None otherwise.
    NumType typeOfRange(int b, int e);

    /// Whether an operation from node `at` down is worked out in real.
    /// Whether a float (or a value of no known type) is divided below node `at`.
    static bool hasFloatDivision(const QVector<ArithNode> &nodes, int at);

    static bool hasReal(const QVector<ArithNode> &nodes, int at);

    /// Whether every operation from node `at` down is checked (whole or exact numbers) or
    /// real, so that one qvn_calc call works it out; one on texts is an operand there.
    static bool checkedTree(const QVector<ArithNode> &nodes, int at);

    /// A qvn_calc call being written: its steps ("v" takes the next argument), its arguments,
    /// and how many values its steps leave so far.
    struct Calc {
        QStringList steps;
        QStringList args;
        int depth = 0;
    };
    /// Arguments of one qvn_calc call: SQLite takes 127 at most, the steps among them.
    static constexpr int kCalcArguments = 120;

    static QString calcSql(const Calc &c);

    /// Adds node `at` to `c`, leaving `reserve` of the call's arguments for what follows it.
    /// Operations are written in the order they are worked out (left operand, right operand,
    /// operator), each with the type of its result as the one-call-each form gives it. A part
    /// that does not fit what is left becomes a call of its own, one argument here; when the
    /// call holds one value only, it becomes the first argument of a new call.
    bool calcInto(const QVector<ArithNode> &nodes, int at, Calc &c, int reserve);

    bool emitArith(const QVector<ArithNode> &nodes, int at, QString &out);

    /// An exact number as exact text with text affinity and the by-value collation: it then
    /// compares and sorts by value with literals, parameters, wide columns and other such values.
    static QString byValue(const QString &value);

    /// A value converted to datetimeoffset compares by its instant in UTC, as a column of the type does.
    static QString byInstant(const QString &type, const QString &value);

    static bool comparisonOp(const Token &k);

    /// Whether the operand [i, j) is compared within [b, e): an operand of a comparison or
    /// BETWEEN, or the value IN tests, in the tree (brackets around it passed through).
    bool compared(int i, int j, int b, int e);

    // --- strings meeting dates and numbers ------------------------------------------------

    /// What an operand is, as far as its form tells: its kind, and for a date or a number
    /// the type a string it meets is converted to ("datetime", "datetime2(7)", "int"...).
    struct Operand {
        Kind kind = Unknown;
        QString type;
    };

    /// Index of the END that closes the CASE at `caseAt`, or -1.
    int caseEnd(int caseAt, int e) const;

    /// The parts of the CASE [caseAt, endAt]: the operand of a simple CASE (b == e when it
    /// has none), each WHEN's value or condition, and each THEN's and the ELSE's result.
    struct CaseParts {
        QPair<int, int> operand{0, 0};
        QVector<QPair<int, int>> whens;
        QVector<QPair<int, int>> results;
    };
    bool caseParts(int caseAt, int endAt, CaseParts *parts) const;

    /// The type the results of a CASE share by precedence (NULL takes the others'); None
    /// when one of them cannot be told.
    NumType caseResultsType(const QVector<QPair<int, int>> &ranges);

    /// SQL Server's data type precedence among what this server tells apart: datetimeoffset
    /// over datetime2, datetime, smalldatetime, date and time, these over numbers, numbers
    /// over strings.
    static int precedence(const Operand &o);

    /// What the operand [b, e) is: the type of its node in the batch's tree.
    Operand operandType(int b, int e);

    /// The type of the value [b, e): the one the typing phase gives its node in the tree;
    /// None for a range that is no node of it.
    NumType valueTypeOf(int b, int e);

    /// The operand of a type.
    static Operand operandOf(const NumType &n);

    /// One conversion a comparison or an arithmetic needs: the operand node it is kept for is
    /// read as `type`.
    struct Conversion {
        QString type;
        bool implicitOnly = false;  ///< a conversion SQL Server makes only implicitly: a clash is 206
        bool compared = false;      ///< read for a comparison: an exact number then compares by value
    };
    QHash<int, Conversion> conversions;  ///< by the operand node it converts
    QHash<int, QString> conversionTails; ///< castTail's text for an operand written as text (LIKE), by its node
    QHash<int, bool> plusJoins;          ///< by the node of a +: whether it joins texts (from the tree)
    int convertingAt = -1;               ///< the operand node being written inside its conversion
    /// The node of the operand [b, e) as written (its brackets included), or -1.
    int operandNode(QPair<int, int> range);
    /// Notes that node `node` is read as `c.type`, unless a conversion is noted for it already.
    void convert(int node, const Conversion &c);
    /// Writes node `node` inside the conversion noted for it.
    bool writeConversion(int node, QString &out);
    /// A call whose type this server does not know meeting a string where that type decides
    /// what the string becomes (a comparison, arithmetic): its name's token (-1 for none). The
    /// statement is refused rather than written untyped.
    int untypedCallAt = -1;
    /// A sql_variant value compared (its first token), or the operator of arithmetic on one.
    int variantComparedAt = -1;
    int variantArithmeticAt = -1;
    /// A uniqueidentifier compared with a number or a date (206): the comparison's first
    /// token and the two types, left first.
    int clashAt = -1;
    QString clashLeft, clashRight;
    /// An xml value compared (305): the comparison's first token.
    int xmlComparedAt = -1;
    /// Notes the operand [b, e) when it is such a call.
    void noteUntypedCall(int b, int e);

    /// Converts whichever of two compared operands ranks lower when it is a string meeting a
    /// date or a number, or a date meeting a date of a higher type.
    void convertPair(QPair<int, int> a, QPair<int, int> b);

    /// Whether the token at `j` ends an operand of a comparison.
    static bool operandBreak(const Token &k);

    /// A string literal or variable next to an arithmetic operator whose other operand is a
    /// number (a literal, a variable or a column) is read as that number's type, as SQL Server
    /// converts by the precedence of data types: '5' + 1 is 6 and 'abc' + 1 is error 245.
    void planArithmetic(int b, int e);

    /// Finds the comparisons (=, <, BETWEEN, IN, a simple CASE's WHEN) at the top level of
    /// [b, e) and inside its CASE expressions where a string meets a date or a number, and
    /// the results of a CASE that do, and notes the operands to convert.
    void planConversions(int b, int e);

    /// The CASE [caseAt, endAt]: its conditions, a simple CASE's values against its operand,
    /// and its results of a lower type than the one they share.
    void planCase(int caseAt, int endAt);

    /// Whether node `at` of an arithmetic tree is a chain of `+` over binary values only:
    /// binary + binary joins the bytes, as SQL Server does.
    bool binaryChain(const QVector<ArithNode> &nodes, int at);

    bool emitBinaryChain(const QVector<ArithNode> &nodes, int at, QString &out);

    static bool operation(const ArithNode &n);

    /// The date or time type of node `at`'s value when it is one ("" otherwise): a leaf of a
    /// date type, or datetime / smalldatetime plus or minus a number.
    QString dateTypeOf(const QVector<ArithNode> &nodes, int at);

    /// Writes node `at` when it or a node below it does arithmetic on a date or time value:
    /// 1 written, 0 none there, -1 an error (set).
    int dateArithmetic(const QVector<ArithNode> &nodes, int at, QString *out);

    bool dateArithmeticBelow(const QVector<ArithNode> &nodes, int at);

    /// The operand `node` (an arithmetic node, or an operand of none): when its expression of
    /// numbers works out to a decimal or money value, writes it with exact operations and
    /// returns 1; 0 when it is something else (the caller writes it as it stands); -1 on an
    /// error.
    /// A compared exact value goes as text with text affinity and the by-value collation, so
    /// that it compares exactly with literals, parameters and wide columns whatever its size.
    int exactArithmetic(int node, int b, int ce, QString &out);

    static bool textFunction(const Token &name);

    /// Whether `l + r` joins texts: a character value on one side and no number on the other.
    static bool joinsTexts(const NumType &l, const NumType &r);

    // --- expressions --------------------------------------------------------------------

    bool typeSpec(int b, int e, QString *typeText);

    /// Ranges of the comma-separated items of [b, e) at depth 0.
    void splitArgs(int b, int e, QVector<QPair<int, int>> *ranges) const;

    bool function(int nameAt, int open, int close, QString &out);
    /// Set by function() when it wrote the call's OVER clause too: the clause's last token.
    int overWritten = -1;

    /// Whether the operands of the & or | at token `op` are of types it takes; sets 402 if not.
    bool bitwiseOperands(int op);
    /// Writes the &, | or ^ of node `node`: a binary operand converted to the whole-number type
    /// of the other, ^ by a function of its own (SQLite has no exclusive or).
    bool bitwiseSql(int node, int cb, int ce, QString &out);
    /// Whether the single-token operand at `i` is compared (=, <, IS DISTINCT FROM, BETWEEN)
    /// with a column, whose collation the comparison then takes: its node's other operand in
    /// the tree, brackets and COLLATE passed through.
    bool besideColumn(int i, int b, int e);

    /// Whether the operator at `i` is a sign (+ - ~) before its only operand in the tree.
    bool signAt(int i);


    bool expr(int b, int e, QString &out);

    // --- values, node by node -------------------------------------------------------
    /// Whether node `node` is a value (a literal, variable, parameter, column, call, bracket,
    /// subquery, CASE, sign, arithmetic or COLLATE) rather than a condition or a query.
    bool valueKind(int node);
    /// Writes the value `node` from its children's SQL: each child through expr(), which
    /// applies the conversion and the exact arithmetic that belong to it. [cb, ce) is the span
    /// its operands ask about their holders in. A form writeNode does not take is walked.
    bool writeNode(int node, int cb, int ce, QString &out);
    /// Writes child `c` of a node writeNode writes.
    bool writeChild(int c, int cb, int ce, QString &out);
    /// Writes `node` by walking its tokens.
    bool walk(int node, int cb, int ce, QString &out);
    /// The nodes being walked by their tokens (not handed to writeNode again).
    QVector<int> walking;
    /// The next expr() call writes an operand of a node writeNode writes.
    bool operandStart = false;
    static void spaced(QString &out);
    /// A call of the function named at `i` (a session function, or one function() writes);
    /// `i` is left at its last token.
    bool callSql(int &i, int e, QString &out);
    /// A name at `i`: a column of one to four parts, a niladic function, a keyword; `i` is
    /// left at its last token.
    bool nameSql(int &i, int b, int e, QString &out);
    /// A string, number or binary literal at `i`.
    bool literalSql(int i, int b, int cb, int ce, QString &out);
    /// The parameter at `i`.
    bool parameterSql(int i, QString &out);
    /// The variable at `i`.
    bool variableSql(int i, int e, int cb, int ce, QString &out);
    /// The brackets [i, close] and what they hold (a subquery written as one).
    bool bracket(int i, int close, QString &out);

    /// Writes the condition `node` (AND, OR, NOT, IS [NOT] NULL, EXISTS) from its operands' SQL.
    bool condition(int node, QString &out);

    /// Writes the predicate `node` (a comparison, BETWEEN, LIKE, IN) from its operands' SQL.
    bool predicate(int node, QString &out);
    /// x op ALL | ANY | SOME (query), with SQL's three values: unknown where no row decides.
    bool quantified(int node, QString &out);
    /// Writes operand `c` of node `holder`, asking what it stands in within the holder.
    bool writeOperand(int holder, int c, QString &out);
    /// Whether node `node` is a condition written from its node: AND, OR, NOT, IS NULL,
    /// EXISTS, a comparison (against ALL, ANY or SOME too), BETWEEN, LIKE, IN.
    bool isCondition(int node);
    /// The span that the next expr() call asks about an operand's holder in (-1: its own).
    int contextB = -1;
    int contextE = -1;

    /// Writes the subquery in the brackets [open, close]: one used as a value gives one row
    /// at most; one that EXISTS, IN, ANY, SOME or ALL holds any number.
    bool subquery(int open, int close, QString &out);

    // --- FROM -------------------------------------------------------------------------

    bool tableFactor(int &i, int e, QString &out);

    bool from(int b, int e, QString &out);
    /// One of SQL Server's table hints ("Table Hints (Transact-SQL)"), by its first word.
    static bool isTableHint(const Token &k);

    // --- FROM of UPDATE / DELETE with a join --------------------------------------------

    struct Factor {
        int b = 0, e = 0;        ///< the table factor with its alias and hints
        QStringList joinWords;   ///< "" for the first, "," or INNER / LEFT ... JOIN
        int onB = -1, onE = -1;  ///< its ON condition
        QString alias;           ///< explicit alias, or the last part of its name
        bool explicitAlias = false;
    };

    bool splitFrom(int b, int e, QVector<Factor> *factors);

    static bool innerJoin(const QStringList &words);

    /// Rewrites the FROM list of an UPDATE / DELETE without the target's own factor: the rest
    /// of the list into `rest`, the target's join condition (and the first remaining one) into
    /// `moved`. False with the error set for joins that cannot be turned round (outer joins).
    bool fromWithoutTarget(const QVector<Factor> &factors, int target, QString *rest, QString *moved, QVector<ParamSource> *movedMarks);

    /// The factor of the FROM list that the UPDATE / DELETE target names; -1 when none.
    int targetFactor(const QVector<Factor> &factors, const QString &name) const;

    // --- columns of a query, ahead of its rewriting -------------------------------------

    /// The type of the column a set operation (UNION, EXCEPT, INTERSECT) makes of columns of
    /// types `a` and `b`: the type of higher precedence (float, decimal, money, whole numbers),
    /// a decimal wide enough for both.
    static NumType setOperationType(NumType a, NumType b);
    /// The type a set operation's column takes of items of types `a` and `b` (item type texts,
    /// see itemType) where both are numbers; `a` otherwise.
    static QString sharedItemType(const QString &a, const QString &b);
    /// The declared type of the value of [b, e) where its form tells it, lengths included:
    /// "varchar(2)" for a variable so declared, "varchar(11)" for CAST(x AS varchar(5)) + ' units',
    /// "int", "decimal(5,2)"; "" where it does not.
    QString declaredTypeOf(int b, int e);
    QString declaredTypeOfNode(int node);
    /// The declared type of the column `parts` names in the FROM clause learnt last, or "".
    QString declaredColumnType(const QStringList &parts) const;

    /// A column of a query: its name, and what its expression [b, e) tells of it.
    SourceColumn describeColumn(int b, int e, const QString &name);

    /// Columns of the SELECT [b, e) without set operations.
    std::optional<QVector<SourceColumn>> coreColumns(int b, int e);

    /// Columns of the query [b, e): WITH, members of UNION / EXCEPT / INTERSECT, brackets.
    std::optional<QVector<SourceColumn>> readQueryColumns(int b, int e);

    /// The members of the UNION / EXCEPT / INTERSECT chain in [b, orderAt) (one member when
    /// there is none), and in `ops`, when given, the operator before each member after the
    /// first ("UNION ALL", "EXCEPT", ...).
    QVector<QPair<int, int>> setMembers(int b, int orderAt, QStringList *ops) const;
    /// A string item of a member of UNION, EXCEPT or INTERSECT in a column whose other members give
    /// dates or numbers is read as the column's type: planned as a conversion of the item.
    void planSetConversions(const QVector<QPair<int, int>> &members);
    /// The select-list item [ib, ie) as the grammar read it (its value, its alias); null where
    /// no tree of these tokens holds it.
    const SelectItem *itemAt(int ib, int ie);
    /// The alias token of the item [ib, ie) written after its value (`x AS name`, `x name`,
    /// `x 'name'`), and in `valueE` where its value ends; -1 (and `ie`) for none.
    int trailingAlias(int ib, int ie, int *valueE = nullptr);
    /// Queries in brackets being written (subqueries, derived tables): their names may be the
    /// enclosing query's, which is not looked at from here.
    int nestedQueries = 0;
    /// The select-list aliases of the core [b, e) (lower case).
    QStringList selectAliases(int b, int e);
    /// A bare name in [b, e) (outside its subqueries) that names none of the columns of
    /// `sources` but is one of `aliases`: the select list's aliases are not in reach in WHERE,
    /// GROUP BY, HAVING nor inside an ORDER BY expression ("SELECT - ORDER BY Clause"): 207.
    /// True when there is none, or when the sources' columns are not all known.
    bool noAliasOutOfPlace(int b, int e, const QStringList &aliases, const QVector<FromSource> &sources);
    /// Whether a column `name` is one of a source's: SQLite's own names of a row's number
    /// (rowid, oid, _rowid_) name nothing in SQL Server unless a table has such a column (207).
    bool rowNameIsColumn(const Token &name);
    /// The columns the outermost core written last read, for its ORDER BY.
    QVector<FromSource> lastCoreSources;
    QStringList lastCoreAliases;
    /// The FROM item that begins at `b`, as the grammar read it; null where no tree holds it.
    const FromItem *fromItemAt(int b);
    /// A tree of these tokens read whole, where neither the running batch's nor `ownTree` holds
    /// the item looked for.
    std::shared_ptr<const ParsedBatch> itemsTree;
    bool itemsTreeAsked = false;
    template <typename F>
    auto inTrees(F find) -> decltype(find(std::declval<const ParsedBatch &>()));

    /// Columns of the query [b, e) as its rewriting will know them: names, kinds and number
    /// types; null when they cannot be told (a * over something unknown). Looked at apart from
    /// the rewriting: what it learns of the query's own tables stays out of the enclosing one.
    std::optional<QVector<SourceColumn>> queryColumns(int b, int e);

    /// Learns the columns of the common table expression `name` (named by `columnNames` when
    /// it has a list of them) whose query is [b, e). One that reads itself takes the types of
    /// its first member, as SQL Server types it by its anchor.
    void learnCte(const QString &name, const QStringList &columnNames, int b, int e);

    // --- SELECT -----------------------------------------------------------------------

    /// Whether the select list [b, e) calls an aggregate function outside its subqueries (its
    /// rows are then not the table's).
    bool hasAggregate(int b, int e) const;

    /// The ORDER BY items that read a FROM clause [b, e) of one user table alone (with its
    /// alias and hints) in its clustered key's order, as SQL Server reads such a table; ""
    /// for any other FROM, and for a table whose storage keeps that order itself.
    QString scanKeyOrder(int b, int e);

    bool core(int b, int e, QString &out, QString *limit, QVector<ParamSource> *limitParams, QVector<bool> *anonymous,
              QString *keyOrder = nullptr);

    /// A recursive CTE `name` (body [b, e)) as two: one of its own name that holds the
    /// level of each row (0 for the anchor members' rows, one more for each recursive step,
    /// refused past maxRecursion), and `name` over it without the level. `before` is the
    /// SQL of the CTEs defined ahead of it in the same WITH ("a AS (...), ").
    bool recursiveCte(const QString &name, QStringList columns, int b, int e, const QString &before, QString &out);

    /// The common table expressions of a WITH list from `i` (after the WITH) to their end,
    /// which `i` is left at, as SQLite's list ("a AS (...), b(x) AS (...)"). The expression a
    /// statement changes rows through (`through`) gives its rows' identity first.
    bool cteList(int &i, int e, QString &out);

    bool select(int b, int e, QString &out, QVector<bool> *anonymous);

    /// ORDER BY items. An exact number worked out by an expression is a double while one
    /// carries it and exact text beyond that; sorting such an item as exact text by value
    /// keeps the two kinds in one order.
    bool orderList(int b, int e, QString &out);

    // --- target of INSERT / UPDATE / DELETE --------------------------------------------

    bool target(int &i, int e, ObjectRef *ref, QString *alias);

    // --- rows changed through a common table expression ---------------------------------

    /// The table whose rows a common table expression gives, as an UPDATE or DELETE through
    /// it changes them.
    struct ThroughTarget {
        ObjectRef table;
        QString alias;  ///< the table's name in the expression's query
        /// Each column of the expression: its name, and the table's column it is ("" when it
        /// is worked out from others or is a constant).
        QVector<QPair<QString, QString>> columns;
    };

    /// Whether [b, e) calls an aggregate function that is no window function outside its subqueries.
    bool groupingAggregate(int b, int e) const;

    /// Checks that the rows of common table expression `cte` (one of `all`) are the rows of
    /// one table, as SQL Server's rules for changing rows through a view have them, and tells
    /// which table and how its columns are named there. `deleting`: a DELETE (else an UPDATE).
    bool throughTarget(const CteSpan &cte, const QVector<CteSpan> &all, bool deleting, ThroughTarget *out);

    /// The identity of the rows changed through `through`, read from the expression called
    /// `alias`; `named` names each item as the expression does.
    QString throughPicks(const QString &alias, bool named = false) const;
};

} // namespace rewriting
} // namespace localserver
