#pragma once

// The typing phase of the rewriter: the type of each arithmetic expression, worked out once
// from the batch's parse tree by SQL Server's rules (data type precedence, the result precision
// and scale of decimal arithmetic), apart from the writing of SQLite's SQL.

#include "platform/localserver/Parser.h"
#include "platform/localserver/TypeInfo.h"

#include <QHash>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

namespace localserver {

/// The type of a value as SQL Server works it out: whole numbers (precision 1 bit, 3 tinyint,
/// 5 smallint, 10 int, 19 bigint), decimals with precision and scale, money, real (single
/// precision), float, character values (varchar or nvarchar), which take the type of the
/// number they meet, dates and times, binary values, uniqueidentifier values and sql_variant
/// values (whose base type this server does not keep). None where the type is not known.
struct NumType {
    enum Cls { None, Int, Dec, Money, Real, Float, Text, Date, Binary, Guid, Xml, Variant } cls = None;
    int p = 0;             ///< Text: bytes a character takes (1 the char types, 2 the n-types), 0 not known
    int s = 0;
    bool unicode = false;  ///< Text: nchar, nvarchar, ntext
    QString date;          ///< Date: "datetime", "date", "datetime2(7)"...

    static NumType of(Cls c, int p = 0, int s = 0)
    {
        NumType n;
        n.cls = c;
        n.p = p;
        n.s = s;
        return n;
    }
    static NumType text(bool unicode)
    {
        NumType n = of(Text, unicode ? 2 : 1);
        n.unicode = unicode;
        return n;
    }
    /// A character value whose type (char or n-type) is not known: it ranks as `unicode` tells.
    static NumType textOfUnknownWidth(bool unicode)
    {
        NumType n = of(Text);
        n.unicode = unicode;
        return n;
    }
    /// Text: the bytes a character takes, 0 where that is not known.
    int charWidth() const { return cls == Text ? p : 0; }
    bool exact() const { return cls == Dec || cls == Money; }
    bool number() const { return cls == Int || cls == Dec || cls == Money || cls == Real || cls == Float; }
    static NumType dateTime(const QString &type)
    {
        NumType n = of(Date);
        n.date = type;
        return n;
    }
    /// The number types only: a character value is None here.
    NumType numberOnly() const { return number() ? *this : NumType(); }
    /// The types arithmetic works with (numbers and character values): None for the others.
    NumType arithmetic() const { return number() || cls == Text ? *this : NumType(); }
    /// "decimal(20,2)", "money", "int", "real", "varchar"...: a type text the engine and the catalog read.
    QString text() const;
    /// As text(), whole numbers named by their own type ("tinyint", "bit"...): what a value
    /// converted to this type becomes.
    QString declaredText() const;
    /// The number type of a declared type (None for the others).
    static NumType fromType(const TypeInfo &ty);
    /// The type of a value of a declared type: numbers, character, date and time, binary.
    static NumType valueType(const TypeInfo &ty);
};

/// Result type of `l op r` (+ - * / %) by SQL Server's rules: the operand of lower precedence
/// (float > real > decimal > money > smallmoney > bigint > int > smallint > tinyint) takes the
/// other's type; a character value takes the number's type; decimal results take the documented
/// precision and scale. None where either side is unknown, or for two character values (+ joins them:
/// Text).
NumType combineTypes(char op, NumType l, NumType r);

/// The type the values of a CASE's results, a COALESCE's arguments or a set operation's
/// columns share: the one of highest data type precedence (dates and times over numbers over
/// character values; datetimeoffset over datetime2 over datetime over smalldatetime over date
/// and time), a decimal wide enough for each decimal and whole number, nvarchar over varchar.
/// None where either is not known or is binary.
NumType sharedType(const NumType &a, const NumType &b);

/// Type of a number literal: 12 is an int, 3000000000 and 1.50 decimals, 1E3 a float.
NumType literalType(const QString &text);

/// One operand or operation of an arithmetic expression: `op` 0 for an operand [b, e),
/// 'n' for a minus sign before `left`, else the operator between `left` and `right`.
struct ArithNode {
    char op = 0;
    int b = 0, e = 0;
    int left = -1, right = -1;
    NumType type;
    int leaves = 1;      ///< operands below it
    int operations = 0;  ///< operations below it, itself included
};

/// Types the expressions of one parsed batch. The operands it cannot tell from the tree
/// alone (columns, variables, calls, subqueries) are asked of `leaf`, which answers from the
/// names in reach; everything above them (brackets, signs, arithmetic, CASE) is worked out here,
/// once per node.
class ExprTyper {
public:
    using Leaf = std::function<NumType(int b, int e)>;
    /// What the typer looks nodes up by, made once per tree: a batch's statements share it.
    struct Index {
        QHash<qint64, int> spans;  ///< the outermost node of each span [b, e)
        QVector<int> parent;       ///< the node holding each node, -1 for none
        QHash<int, int> byOperator;  ///< the arithmetic, bitwise and sign nodes by their operator's token
        QVector<int> byStart;      ///< every node, by its first token
    };
    static std::shared_ptr<const Index> indexOf(const ParsedBatch &tree);
    /// `index`: the tree's, made by indexOf; made here when null.
    ExprTyper(const ParsedBatch &tree, const QVector<Token> &t, Leaf leaf, std::shared_ptr<const Index> index = nullptr);

    /// Type of node `node`.
    NumType typeOf(int node);
    /// The outermost node spanning exactly the tokens [b, e) (brackets around it only group), or -1.
    int nodeSpanning(int b, int e) const;
    /// The outermost node spanning exactly the tokens [b, e), brackets included, or -1.
    int spanning(int b, int e) const { return m_spans.value((qint64(b) << 32) | quint32(e), -1); }
    /// The nodes starting at token `b` and ending at or before `e`, the widest first.
    QVector<int> startingAt(int b, int e) const;
    /// The outermost arithmetic (+ - * / %) or sign (+ -) node starting at token `b` and ending at or
    /// before `e`, or -1.
    int arithmeticAt(int b, int e) const;
    /// The outermost operand of arithmetic starting at token `b` and ending at or before `e`: an
    /// arithmetic or sign node, else a literal, variable, parameter, column, call, CASE,
    /// subquery or bracketed expression; -1 when none starts there.
    int operandAt(int b, int e) const;
    /// The widest node starting at token `b` and ending at or before `e`, or -1.
    int widestAt(int b, int e) const;
    /// Whether `node` is one operand as it stands: a literal, variable, parameter, column,
    /// call, CASE, subquery or bracketed expression.
    bool isPrimary(int node) const;
    /// The arithmetic under `node` as typed nodes, brackets and plus signs passed through;
    /// returns the root's index in `out`, or -1.
    int build(int node, QVector<ArithNode> *out);
    /// The node that holds `node` as one of its operands, or -1 at the top of an expression.
    int parent(int node) const { return m_parent.value(node, -1); }
    /// `node` with the brackets around it passed through: the outermost bracket that holds it
    /// and nothing else (`node` itself when none does).
    int outermost(int node) const;
    /// `node` with brackets that only group it passed through, down to what they hold.
    int innermost(int node) const;
    /// The sign (+ - ~) whose operator is token `op`, or -1.
    int signNode(int op) const;
    /// Children of `node`.
    int childCount(int node) const { return m_tree.nodes.at(node).childCount; }
    int child(int node, int k) const { return m_tree.children.at(m_tree.nodes.at(node).firstChild + k); }
    const ParsedBatch &tree() const { return m_tree; }
    /// The type of `a & b`, `a | b`, `a ^ b`; none for operands those operators do not take.
    NumType bitwiseType(int node);
    /// The arithmetic or bitwise node whose operator is token `op`, or -1.
    int operatorNode(int op) const;
    /// Whether `node` is + - * / % (not & | ^).
    bool isArithmetic(int node) const;
    /// Whether `node` is a sign, + or -, before its operand.
    bool isSign(int node) const;
    /// Forgets the types worked out so far: the names in reach have changed.
    void clear() { m_types.clear(); }

private:
    NumType work(int node);
    QVector<int>::const_iterator firstAt(int b) const;
    const ParsedBatch &m_tree;
    std::shared_ptr<const Index> m_index;
    const QHash<qint64, int> &m_spans;
    const QVector<int> &m_parent;
    const QHash<int, int> &m_byOperator;
    const QVector<int> &m_byStart;
    const QVector<Token> &m_t;
    Leaf m_leaf;
    QHash<int, NumType> m_types;
};

} // namespace localserver
