#include "platform/localserver/TsqlLexer.h"
#include "platform/localserver/Errors.h"

#include <QVarLengthArray>

namespace localserver {

SqlError syntaxError(const tsql::LexError &e)
{
    SqlError out;
    out.number = e.number;
    out.severity = 15;
    out.line = e.line;
    out.message = e.message;
    out.sqlState = QStringLiteral("42000");
    return out;
}

int nestingDepth(const QVector<Token> &t)
{
    // Brackets, and prefix operators in a row (- - 1, NOT NOT x), each nest one level; a
    // run of prefix operators ends at its operand.
    QVarLengthArray<int, 64> runs{0};  // prefix operators waiting for their operand, per open bracket
    int prefixes = 0;                   // their sum
    int deepest = 0;
    bool operandEnded = false;          // the last token ends an operand: a + or - after it is binary
    for (const Token &k : t) {
        bool prefix = false;
        switch (k.kind) {
        case Token::Space:
        case Token::Comment:
        case Token::End:
            continue;
        case Token::LParen:
            runs.append(0);
            operandEnded = false;
            break;
        case Token::RParen:
            if (runs.size() > 1) {
                prefixes -= runs.last();
                runs.removeLast();
            }
            operandEnded = true;
            break;
        case Token::Op:
            prefix = !operandEnded && (k.isOp("-") || k.isOp("+") || k.isOp("~"));
            operandEnded = false;
            break;
        case Token::Word:
            prefix = k.isWord("NOT");
            operandEnded = !prefix && !tsql::oneOf(k, {"AND", "OR", "SELECT", "WHERE", "THEN", "ELSE", "WHEN", "RETURN", "IN",
                                                       "BETWEEN", "IS", "LIKE", "CASE", "ON", "SET", "HAVING", "VALUES", "BY",
                                                       "PRINT", "IF", "WHILE", "EXISTS"});
            break;
        default:
            operandEnded = k.kind != Token::Comma && k.kind != Token::Semicolon && k.kind != Token::Dot;
            break;
        }
        if (prefix) {
            ++prefixes;
            ++runs.last();
        }
        deepest = qMax(deepest, int(runs.size()) - 1 + prefixes);
        if (operandEnded) {
            prefixes -= runs.last();
            runs.last() = 0;
        }
    }
    return deepest;
}

namespace {

bool lexChecked(const QString &sql, QVector<Token> *tokens, SqlError *err, tsql::LexBlanks blanks)
{
    tsql::LexError e;
    if (!tsql::lex(sql, tokens, &e, tsql::LexMode::Strict, blanks)) {
        if (err)
            *err = syntaxError(e);
        return false;
    }
    if (nestingDepth(*tokens) > kMaxNesting) {
        // Refused before anything parses it: the rewriter and SQLite's parser go deeper with it.
        if (err)
            *err = serverError(Msg::NestedTooDeeply, 1);
        return false;
    }
    return true;
}

} // namespace

bool lexTsql(const QString &sql, QVector<Token> *tokens, SqlError *err)
{
    return lexChecked(sql, tokens, err, tsql::LexBlanks::Keep);
}

bool lexSignificant(const QString &sql, QVector<Token> *tokens, SqlError *err)
{
    return lexChecked(sql, tokens, err, tsql::LexBlanks::Drop);
}

} // namespace localserver
