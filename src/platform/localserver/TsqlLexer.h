#pragma once

#include "platform/localserver/LocalServer.h"
#include "platform/tsql/Lexer.h"

namespace localserver {

using tsql::Token;
using tsql::listItemEnd;
using tsql::matchingParen;
using tsql::oneOf;
using tsql::significant;

/// Deepest nesting of brackets and prefix operators (- + ~ NOT) in `t`.
int nestingDepth(const QVector<Token> &t);
/// Deeper nesting is refused with SQL Server's error 191.
constexpr int kMaxNesting = 128;

/// The shared lexer in strict mode, its complaint worded as the server's syntax error; text
/// nested deeper than kMaxNesting is refused (191).
bool lexTsql(const QString &sql, QVector<Token> *tokens, SqlError *err);
/// The same, keeping only the significant tokens (what significant() would leave).
bool lexSignificant(const QString &sql, QVector<Token> *tokens, SqlError *err);

/// A lexer or splitter complaint as the server reports it (severity 15, SQLSTATE 42000).
SqlError syntaxError(const tsql::LexError &e);

} // namespace localserver
