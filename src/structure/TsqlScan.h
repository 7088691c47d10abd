#pragma once

#include "platform/tsql/Lexer.h"

#include <QString>
#include <QVector>

#include <functional>

namespace structure {

using Token = tsql::Token;

/// The tokens of a T-SQL text, never failing: an unclosed literal, quoted name or block
/// comment runs to the end of the text (block comments nest, N'...' is a literal). The
/// last token is End. A script under comparison is any text a user stored, so it is read
/// as far as it goes instead of being refused.
QVector<Token> lexTolerant(const QString &text);

/// The same tokens handed out one by one (End excepted), positions in `text`. Reads the
/// text in pieces that end at line breaks, so long scripts take time and memory in
/// proportion to their length.
void scanTolerant(const QString &text, const std::function<void(const Token &)> &visit);

} // namespace structure
