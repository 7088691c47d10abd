#include "structure/TsqlScan.h"

namespace structure {

QVector<Token> lexTolerant(const QString &text)
{
    QVector<Token> tokens;
    tsql::lex(text, &tokens, nullptr, tsql::LexMode::Tolerant);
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
        if (end < n && !tsql::lex(piece, &tokens, nullptr, tsql::LexMode::Strict)) {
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
