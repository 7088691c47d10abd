#include "platform/localserver/TsqlLexer.h"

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

bool lexTsql(const QString &sql, QVector<Token> *tokens, SqlError *err)
{
    tsql::LexError e;
    if (tsql::lex(sql, tokens, &e))
        return true;
    if (err)
        *err = syntaxError(e);
    return false;
}

} // namespace localserver
