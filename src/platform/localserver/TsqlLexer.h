#pragma once

#include "platform/localserver/LocalServer.h"
#include "platform/tsql/Lexer.h"

namespace localserver {

using tsql::Token;
using tsql::listItemEnd;
using tsql::matchingParen;
using tsql::oneOf;
using tsql::significant;

/// The shared lexer in strict mode, its complaint worded as the server's syntax error.
bool lexTsql(const QString &sql, QVector<Token> *tokens, SqlError *err);

/// A lexer or splitter complaint as the server reports it (severity 15, SQLSTATE 42000).
SqlError syntaxError(const tsql::LexError &e);

} // namespace localserver
