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

/// A token the lexer did not read, standing where `at` stands.
Token madeToken(Token::Kind kind, const QString &text, const Token &at, const QString &value = QString())
{
    Token k;
    k.kind = kind;
    k.text = text;
    k.value = value.isNull() ? text : value;
    k.pos = at.pos;
    k.line = at.line;
    return k;
}

/// The ODBC escapes of a date or a time written in a statement, {d 'yyyy-mm-dd'},
/// {ts 'yyyy-mm-dd hh:mm:ss[.fff]'} and {t 'hh:mm:ss[.fff]'}, stand for a datetime, as SQL
/// Server reads them: each becomes CAST('{d ''...''}' AS datetime), whose text the date reader
/// takes in the ODBC form only and under every DATEFORMAT. A {t '...'} has a date SQL Server
/// chooses itself; the reader refuses it by name rather than make one up.
void readOdbcEscapes(QVector<Token> *tokens, bool blanks)
{
    const auto next = [&](int i) {
        ++i;
        while (i < tokens->size() && tokens->at(i).isBlank())
            ++i;
        return i;
    };
    for (int i = 0; i < tokens->size(); ++i) {
        const Token &open = tokens->at(i);
        if (!open.isOp("{"))
            continue;
        const int letter = next(i);
        const int value = letter < tokens->size() ? next(letter) : letter;
        const int close = value < tokens->size() ? next(value) : value;
        if (close >= tokens->size() || !(tokens->at(letter).isWord("D") || tokens->at(letter).isWord("T") || tokens->at(letter).isWord("TS"))
            || tokens->at(value).kind != Token::String || !tokens->at(close).isOp("}"))
            continue;
        const QString text = QLatin1Char('{') + tokens->at(letter).text.toLower() + QStringLiteral(" '") + tokens->at(value).value
                             + QStringLiteral("'}");
        auto make = [&](Token::Kind kind, const QString &t, const QString &v = QString()) { return madeToken(kind, t, open, v); };
        QVector<Token> cast{make(Token::Word, QStringLiteral("CAST")), make(Token::LParen, QStringLiteral("(")),
                            make(Token::String, QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\''), text),
                            make(Token::Word, QStringLiteral("AS")), make(Token::Word, QStringLiteral("datetime")),
                            make(Token::RParen, QStringLiteral(")"))};
        if (blanks) {
            cast.insert(4, make(Token::Space, QStringLiteral(" ")));
            cast.insert(3, make(Token::Space, QStringLiteral(" ")));
        }
        tokens->remove(i, close - i + 1);
        for (int k = 0; k < cast.size(); ++k)
            tokens->insert(i + k, cast.at(k));
        i += int(cast.size()) - 1;
    }
}

/// IIF(condition, a, b) is written as CASE WHEN condition THEN a ELSE b END, which is what
/// SQL Server documents it to be (its type is the one of higher precedence of a and b, and it
/// nests as deep as CASE). A call with another number of arguments is error 174.
bool readIifCalls(QVector<Token> *tokens, bool blanks, SqlError *err)
{
    const auto next = [&](int i) {
        ++i;
        while (i < tokens->size() && tokens->at(i).isBlank())
            ++i;
        return i;
    };
    const auto previous = [&](int i) {
        --i;
        while (i >= 0 && tokens->at(i).isBlank())
            --i;
        return i;
    };
    for (int i = 0; i < tokens->size(); ++i) {
        const Token &name = tokens->at(i);
        if (!name.isWord("IIF"))
            continue;
        const int before = previous(i);
        if (before >= 0 && tokens->at(before).kind == Token::Dot)
            continue;  // a function of a schema
        const int open = next(i);
        if (open >= tokens->size() || tokens->at(open).kind != Token::LParen)
            continue;
        QVector<int> commas;
        int close = -1, depth = 0;
        for (int k = open; k < tokens->size() && close < 0; ++k) {
            const Token &x = tokens->at(k);
            if (x.kind == Token::LParen)
                ++depth;
            else if (x.kind == Token::RParen && --depth == 0)
                close = k;
            else if (x.kind == Token::Comma && depth == 1)
                commas << k;
        }
        if (close < 0)
            continue;  // the parser names the bracket left open
        if (commas.size() != 2) {
            if (err)
                *err = serverError(Msg::FunctionArgCount, name.line, QStringLiteral("iif"));
            return false;
        }
        auto word = [&](const Token &at, const char *text) { return madeToken(Token::Word, QLatin1String(text), at); };
        auto space = [&](const Token &at) { return madeToken(Token::Space, QStringLiteral(" "), at); };
        // From the back, so that the places found stay right.
        const Token closeTok = tokens->at(close), second = tokens->at(commas.at(1)), first = tokens->at(commas.at(0));
        const Token nameTok = name;
        const auto replace = [&](int at, const QVector<Token> &with) {
            tokens->remove(at);
            for (int k = 0; k < with.size(); ++k)
                tokens->insert(at + k, with.at(k));
        };
        const auto spaced = [&](const Token &w, const Token &at) {
            return blanks ? QVector<Token>{space(at), w, space(at)} : QVector<Token>{w};
        };
        replace(close, spaced(word(closeTok, "END"), closeTok));
        replace(commas.at(1), spaced(word(second, "ELSE"), second));
        replace(commas.at(0), spaced(word(first, "THEN"), first));
        tokens->remove(open);
        replace(i, blanks ? QVector<Token>{word(nameTok, "CASE"), space(nameTok), word(nameTok, "WHEN"), space(nameTok)}
                          : QVector<Token>{word(nameTok, "CASE"), word(nameTok, "WHEN")});
    }
    return true;
}

bool lexChecked(const QString &sql, QVector<Token> *tokens, SqlError *err, tsql::LexBlanks blanks)
{
    tsql::LexError e;
    if (!tsql::lex(sql, tokens, &e, tsql::LexMode::Strict, blanks)) {
        if (err)
            *err = syntaxError(e);
        return false;
    }
    readOdbcEscapes(tokens, blanks == tsql::LexBlanks::Keep);
    // The other ODBC escapes ({fn ...}, {call ...}, {oj ...}, {escape ...}) are not built: named,
    // not a syntax error at the brace.
    for (int i = 0; i + 1 < tokens->size(); ++i) {
        if (!tokens->at(i).isOp("{"))
            continue;
        int w = i + 1;
        while (w < tokens->size() && tokens->at(w).isBlank())
            ++w;
        if (w < tokens->size() && oneOf(tokens->at(w), {"FN", "CALL", "OJ", "ESCAPE"})) {
            if (err)
                *err = serverError(Msg::NotSupported, tokens->at(i).line, QStringLiteral("{"),
                                   QStringLiteral("ODBC escape sequences ({%1 ...})").arg(tokens->at(w).text.toLower()));
            return false;
        }
    }
    if (!readIifCalls(tokens, blanks == tsql::LexBlanks::Keep, err))
        return false;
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
