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

void scanTolerant(const QString &text, const std::function<void(const Token &)> &visit)
{
    // Only literals, quoted names and block comments cross a line break, and a piece that
    // cuts one of them open does not lex: it then grows until it holds the whole construct.
    constexpr qsizetype kPiece = 8192;
    const qsizetype n = text.size();
    qsizetype start = 0;
    qsizetype want = kPiece;
    QVector<Token> tokens;
    while (start < n) {
        qsizetype end = start + want;
        if (end >= n) {
            end = n;
        } else {
            const qsizetype lf = text.indexOf(QLatin1Char('\n'), end);
            end = lf < 0 ? n : lf + 1;
        }
        const QString piece = text.mid(start, end - start);
        if (end < n && !localserver::lexTsql(piece, &tokens, nullptr)) {
            want *= 2;
            continue;
        }
        if (end == n)
            tokens = lexTolerant(piece);
        for (Token &t : tokens) {
            if (t.kind == Token::End)
                continue;
            t.pos += int(start);
            visit(t);
        }
        start = end;
        want = kPiece;
    }
}

} // namespace structure
