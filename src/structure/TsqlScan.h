#pragma once

#include "platform/localserver/TsqlLexer.h"

#include <QString>
#include <QVector>

namespace structure {

using Token = localserver::Token;

/// The tokens of a T-SQL text, never failing: an unclosed literal, quoted name or block
/// comment runs to the end of the text (block comments nest, N'...' is a literal). The
/// last token is End. A script under comparison is any text a user stored, so it is read
/// as far as it goes instead of being refused.
QVector<Token> lexTolerant(const QString &text);

} // namespace structure
