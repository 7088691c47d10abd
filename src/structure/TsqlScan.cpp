#include "structure/TsqlScan.h"

namespace structure {

QVector<Token> lexTolerant(const QString &text)
{
    QVector<Token> tokens;
    if (localserver::lexTsql(text, &tokens, nullptr))
        return tokens;
    // The strict lexer stops at the one construct left open, which then runs to the end
    // of the text. Closing it shows what it was: exactly one closer makes the text whole.
    const long opens = text.count(QLatin1String("/*"));
    QStringList closers = {QStringLiteral("'"), QStringLiteral("]"), QStringLiteral("\"")};
    QString comment;
    for (long k = 0; k < opens; ++k) {
        comment += QStringLiteral("*/");
        closers.append(comment);
    }
    for (const QString &closer : closers) {
        if (!localserver::lexTsql(text + closer, &tokens, nullptr))
            continue;
        // Give the borrowed closer back: the last real token ends with the text.
        const qsizetype n = text.size();
        for (Token &t : tokens) {
            if (t.pos + t.text.size() > n)
                t.text.truncate(qMax<qsizetype>(0, n - t.pos));
            if (t.kind == Token::End)
                t.pos = int(n);
        }
        return tokens;
    }
    // Not reached for any text the strict lexer reads; keep the text as one word.
    tokens.clear();
    Token whole;
    whole.kind = Token::Word;
    whole.text = text;
    whole.value = text;
    tokens.append(whole);
    Token end;
    end.pos = int(text.size());
    tokens.append(end);
    return tokens;
}

} // namespace structure
