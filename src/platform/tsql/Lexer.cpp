#include "platform/tsql/Lexer.h"

#include <algorithm>
#include <array>

namespace tsql {

bool Token::isWord(const char *upper) const
{
    if (kind != Word)
        return false;
    // Keywords are ASCII: compared letter by letter, folded to upper case, without a call
    // into the general comparison; a word with other letters takes the general one.
    const QChar *d = text.constData();
    const qsizetype n = text.size();
    for (qsizetype k = 0; k < n; ++k) {
        char16_t c = d[k].unicode();
        if (c >= 128)
            return text.compare(QLatin1String(upper), Qt::CaseInsensitive) == 0;
        char u = upper[k];
        if (!u)
            return false;
        if (c >= 'a' && c <= 'z')
            c = char16_t(c - 32);
        if (u >= 'a' && u <= 'z')
            u = char(u - 32);
        if (c != char16_t(uchar(u)))
            return false;
    }
    return upper[n] == 0;
}

bool oneOf(const Token &t, std::initializer_list<const char *> words)
{
    for (const char *w : words)
        if (t.isWord(w))
            return true;
    return false;
}

int matchingParen(const QVector<Token> &t, int from, int e)
{
    int depth = 0;
    for (int j = from; j < e; ++j) {
        if (t.at(j).kind == Token::LParen)
            ++depth;
        else if (t.at(j).kind == Token::RParen && --depth == 0)
            return j;
    }
    return -1;
}

int listItemEnd(const QVector<Token> &t, int from, int e)
{
    return walkTopLevel(t, from, e, [&](int j) { return t.at(j).kind != Token::Comma; });
}

namespace {

bool isIdentStart(QChar c)
{
    return c.isLetter() || c == u'_' || c == u'#';
}

bool isIdentPart(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'#' || c == u'$' || c == u'@';
}

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

/// One token's extent: the scanner both lex() and the batch splitter walk with.
struct Scanned {
    Token::Kind kind = Token::End;
    int end = 0;
    bool unclosed = false;
};

/// Reads on to the closing quote; a doubled one stands for itself.
int skipQuoted(const QString &sql, int i, QChar close, bool *unclosed)
{
    const int n = int(sql.size());
    while (i < n) {
        if (sql.at(i) == close) {
            if (i + 1 < n && sql.at(i + 1) == close) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    *unclosed = true;
    return n;
}

Scanned scan(const QString &sql, int i)
{
    const int n = int(sql.size());
    Scanned s;
    if (i >= n) {
        s.end = n;
        return s;
    }
    const QChar c = sql.at(i);
    const QChar next = i + 1 < n ? sql.at(i + 1) : QChar();
    if (c.isSpace()) {
        while (i < n && sql.at(i).isSpace())
            ++i;
        s.kind = Token::Space;
    } else if (c == u'-' && next == u'-') {
        while (i < n && sql.at(i) != u'\n')
            ++i;
        s.kind = Token::Comment;
    } else if (c == u'/' && next == u'*') {
        // Block comments nest in T-SQL.
        int depth = 0;
        while (i < n) {
            if (sql.at(i) == u'/' && i + 1 < n && sql.at(i + 1) == u'*') {
                ++depth;
                i += 2;
            } else if (sql.at(i) == u'*' && i + 1 < n && sql.at(i + 1) == u'/') {
                i += 2;
                if (--depth == 0)
                    break;
            } else {
                ++i;
            }
        }
        s.kind = Token::Comment;
        s.unclosed = depth != 0;
    } else if (c == u'\'' || ((c == u'N' || c == u'n') && next == u'\'')) {
        const bool national = c != u'\'';
        i = skipQuoted(sql, i + (national ? 2 : 1), u'\'', &s.unclosed);
        s.kind = national ? Token::NString : Token::String;
    } else if (c == u'[' || c == u'"') {
        i = skipQuoted(sql, i + 1, c == u'[' ? u']' : u'"', &s.unclosed);
        s.kind = Token::QuotedId;
    } else if (c == u'0' && (next == u'x' || next == u'X')) {
        i += 2;
        while (i < n && isHexDigit(sql.at(i)))
            ++i;
        s.kind = Token::Hex;
    } else if (c.isDigit() || (c == u'.' && next.isDigit())) {
        while (i < n && sql.at(i).isDigit())
            ++i;
        if (i < n && sql.at(i) == u'.') {
            ++i;
            while (i < n && sql.at(i).isDigit())
                ++i;
        }
        // An exponent only when digits follow, so that 1AND stays 1 AND.
        if (i < n && (sql.at(i) == u'e' || sql.at(i) == u'E')) {
            int k = i + 1;
            if (k < n && (sql.at(k) == u'+' || sql.at(k) == u'-'))
                ++k;
            if (k < n && sql.at(k).isDigit()) {
                i = k;
                while (i < n && sql.at(i).isDigit())
                    ++i;
            }
        }
        s.kind = Token::Number;
    } else if (c == u'@') {
        ++i;
        if (i < n && sql.at(i) == u'@')
            ++i;
        while (i < n && isIdentPart(sql.at(i)))
            ++i;
        s.kind = Token::Variable;
    } else if (isIdentStart(c)) {
        while (i < n && isIdentPart(sql.at(i)))
            ++i;
        s.kind = Token::Word;
    } else {
        ++i;
        switch (c.unicode()) {
        case '?': s.kind = Token::Param; break;
        case '.': s.kind = Token::Dot; break;
        case ',': s.kind = Token::Comma; break;
        case '(': s.kind = Token::LParen; break;
        case ')': s.kind = Token::RParen; break;
        case ';': s.kind = Token::Semicolon; break;
        default: {
            static const char *const two[] = {"<=", ">=", "<>", "!=", "!<", "!>", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "::", nullptr};
            for (int k = 0; two[k]; ++k) {
                if (c == QLatin1Char(two[k][0]) && next == QLatin1Char(two[k][1])) {
                    ++i;
                    break;
                }
            }
            s.kind = Token::Op;
        }
        }
    }
    s.end = i;
    return s;
}

/// The contents of a quoted token: quotes taken off, doubled closing quotes undone.
QString unquote(const QString &sql, int from, int end, QChar close, bool unclosed)
{
    const int stop = unclosed ? end : end - 1;
    // Most literals hold no doubled quote: one copy of the span.
    if (QStringView(sql).mid(from, stop - from).indexOf(close) < 0)
        return sql.mid(from, stop - from);
    QString value;
    value.reserve(stop - from);
    for (int i = from; i < stop; ++i) {
        value += sql.at(i);
        if (sql.at(i) == close && i + 1 < stop)
            ++i;
    }
    return value;
}

/// The text of a token that is one of the commonest punctuation marks or runs of blanks, as a
/// string that shares static storage (copied and freed without touching the heap); null for
/// any other text.
QString commonText(QStringView text)
{
    if (text.size() == 1) {
        switch (text.front().unicode()) {
        case ',': return QStringLiteral(",");
        case '(': return QStringLiteral("(");
        case ')': return QStringLiteral(")");
        case '.': return QStringLiteral(".");
        case ';': return QStringLiteral(";");
        case '=': return QStringLiteral("=");
        case '*': return QStringLiteral("*");
        case '+': return QStringLiteral("+");
        case '-': return QStringLiteral("-");
        case '/': return QStringLiteral("/");
        case '<': return QStringLiteral("<");
        case '>': return QStringLiteral(">");
        case ' ': return QStringLiteral(" ");
        case '\n': return QStringLiteral("\n");
        case '\t': return QStringLiteral("\t");
        default: return QString();
        }
    }
    static const QString kBlanks[] = {
        QStringLiteral("\r\n"), QStringLiteral("  "), QStringLiteral("    "), QStringLiteral("\n    "), QStringLiteral("\r\n    "),
        QStringLiteral("\n\t"), QStringLiteral("\r\n\t"), QStringLiteral("\n\n"), QStringLiteral("\r\n\r\n"),
    };
    if (text.size() > 6 || !text.front().isSpace())
        return QString();
    for (const QString &c : kBlanks)
        if (c.size() == text.size() && QStringView(c) == text)
            return c;
    return QString();
}

int countLines(const QString &sql, int from, int end)
{
    int lines = 0;
    for (int k = from; k < end; ++k)
        if (sql.at(k) == u'\n')
            ++lines;
    return lines;
}

} // namespace

bool lex(const QString &sql, QVector<Token> *tokens, LexError *err, LexMode mode, LexBlanks blanks)
{
    tokens->clear();
    const int n = int(sql.size());
    // About one token to three characters in data-heavy text (lists of VALUES), one to five
    // without the blanks; room for that at once spares the regrowth, and a longer text grows
    // from there.
    tokens->reserve(qMin(n / (blanks == LexBlanks::Keep ? 3 : 5), 1 << 20) + 1);
    int i = 0;
    int line = 1;
    while (i < n) {
        const Scanned s = scan(sql, i);
        if (blanks == LexBlanks::Drop && (s.kind == Token::Space || (s.kind == Token::Comment && !(s.unclosed && mode == LexMode::Strict)))) {
            line += countLines(sql, i, s.end);
            i = s.end;
            continue;
        }
        // Made in its place in the list: no move, no temporary to destroy.
        tokens->emplace_back();
        Token &t = tokens->last();
        t.kind = s.kind;
        t.pos = i;
        t.line = line;
        t.unclosed = s.unclosed;
        switch (s.kind) {
        case Token::Space:
        case Token::Op:
        case Token::Dot:
        case Token::Comma:
        case Token::LParen:
        case Token::RParen:
        case Token::Semicolon:
            t.text = commonText(QStringView(sql).mid(i, s.end - i));
            if (t.text.isNull())
                t.text = sql.mid(i, s.end - i);
            break;
        default:
            t.text = sql.mid(i, s.end - i);
            break;
        }
        switch (s.kind) {
        case Token::Word:
            t.value = t.text;
            break;
        case Token::String:
            t.value = unquote(sql, i + 1, s.end, u'\'', s.unclosed);
            break;
        case Token::NString:
            t.value = unquote(sql, i + 2, s.end, u'\'', s.unclosed);
            break;
        case Token::QuotedId:
            t.value = unquote(sql, i + 1, s.end, sql.at(i) == u'[' ? u']' : u'"', s.unclosed);
            break;
        case Token::Hex:
            t.value = sql.mid(i + 2, s.end - i - 2);
            break;
        default:
            break;
        }
        if (s.unclosed && mode == LexMode::Strict) {
            if (err) {
                err->line = line;
                if (s.kind == Token::Comment) {
                    err->number = 113;
                    err->message = QStringLiteral("Missing end comment mark '*/'.");
                } else {
                    err->number = 105;
                    err->message = QStringLiteral("Unclosed quotation mark after the character string '%1'.").arg(t.value);
                }
            }
            tokens->removeLast();
            return false;
        }
        // Only blanks, comments, literals and quoted names hold line breaks.
        if (s.kind == Token::Space || s.kind == Token::Comment || s.kind == Token::String || s.kind == Token::NString
            || s.kind == Token::QuotedId)
            line += countLines(sql, i, s.end);
        i = s.end;
    }
    Token end;
    end.kind = Token::End;
    end.pos = n;
    end.line = line;
    tokens->append(end);
    return true;
}

QVector<Token> significant(QVector<Token> &&tokens)
{
    // Compacted in place: the tokens move, nothing is copied.
    auto kept = std::remove_if(tokens.begin(), tokens.end(), [](const Token &t) { return t.isBlank(); });
    tokens.erase(kept, tokens.end());
    return std::move(tokens);
}

QVector<Token> significant(const QVector<Token> &tokens)
{
    QVector<Token> out;
    out.reserve(tokens.size());
    for (const Token &t : tokens)
        if (!t.isBlank())
            out.append(t);
    return out;
}

int findWord(const QVector<Token> &tokens, const char *upper, int from)
{
    for (int k = qMax(0, from); k < tokens.size(); ++k)
        if (tokens.at(k).isWord(upper))
            return k;
    return -1;
}

bool splitMultipartName(const QString &text, QStringList *parts)
{
    parts->clear();
    QVector<Token> toks;
    if (!lex(text, &toks))
        return false;
    QString part;
    bool havePart = false;  // a name since the last dot
    for (const Token &t : toks) {
        switch (t.kind) {
        case Token::Space:
        case Token::Comment:
            break;
        case Token::Word:
        case Token::QuotedId:
            if (havePart)
                return false;
            part = t.value;
            havePart = true;
            break;
        case Token::Dot:
            parts->append(part);
            part.clear();
            havePart = false;
            break;
        case Token::End:
            parts->append(part);
            break;
        default:
            return false;
        }
    }
    if (parts->size() > 4 || (parts->size() == 1 && parts->first().isEmpty())) {
        parts->clear();
        return false;
    }
    return true;
}

namespace {

/// splitBatches; with `rest` set, the text is the start of a longer script that ends in a
/// line break: the batch after the last GO line is left out and `*rest` is where it starts.
bool splitBatchesOf(const QString &script, QVector<ScriptBatch> *batches, LexError *err, int *rest)
{
    batches->clear();
    const int n = int(script.size());
    int batchStart = 0;
    int batchLine = 1;
    bool hasCode = false;  // anything but blanks and closed comments
    bool atLineStart = true;  // only blanks since the last line break outside a token
    int line = 1;
    auto finish = [&](int end, int repeat) {
        if (hasCode) {
            QString text = script.mid(batchStart, end - batchStart);
            // The line break before the GO line belongs to the separator.
            if (text.endsWith(u'\n'))
                text.chop(1);
            if (text.endsWith(u'\r'))
                text.chop(1);
            batches->append({text, batchLine, repeat});
        }
        hasCode = false;
    };
    const char16_t *chars = reinterpret_cast<const char16_t *>(script.constData());
    // What an ASCII character is to the splitter: code that opens nothing (a run of them is
    // stepped over at once), a blank that holds no line break, or anything else (a line
    // break, or what may open a literal, quoted name or comment).
    enum : unsigned char { Other, Code, Blank };
    static constexpr auto kClass = [] {
        std::array<unsigned char, 128> t{};
        for (int c = 0; c < 128; ++c)
            t[size_t(c)] = c > '\'' && c != '-' && c != '/' && c != '[' && c != 'N' && c != 'n' ? Code : Other;
        for (const int c : {' ', '\t', '\r', '\v', '\f'})
            t[size_t(c)] = Blank;
        return t;
    }();
    int i = 0;
    while (i < n) {
        if (!atLineStart) {
            // Past the first token of a line only a line break, and a literal, quoted name or
            // comment (which may hold one), matter: the rest is stepped over a character at a
            // time, much faster than token by token.
            if (chars[i] < 128 && kClass[chars[i]] != Other) {
                int j = i;
                bool code = false;
                for (; j < n && chars[j] < 128 && kClass[chars[j]] != Other; ++j)
                    code = code || kClass[chars[j]] == Code;
                hasCode = hasCode || code;
                i = j;
                continue;
            }
            const char16_t c = chars[i];
            if (c == u'\n') {
                atLineStart = true;
                ++line;
                ++i;
                continue;
            }
            if (c > u'\'' && c != u'-' && c != u'/' && c != u'[' && c != u'N' && c != u'n' && c != 0x85 && c != 0xa0 && c < 0x1680) {
                // Nothing that opens a literal, name or comment, and no blank: code.
                hasCode = true;
                ++i;
                continue;
            }
            const char16_t next = i + 1 < n ? chars[i + 1] : u'\0';
            if (c == u'\'' || ((c == u'N' || c == u'n') && next == u'\'')) {
                // A string literal, as the scanner reads one.
                bool unclosed = false;
                const int end = skipQuoted(script, i + (c == u'\'' ? 1 : 2), u'\'', &unclosed);
                hasCode = true;
                line += countLines(script, i, end);
                i = end;
                continue;
            }
            const bool opens = c == u'[' || c == u'"' || (c == u'-' && next == u'-') || (c == u'/' && next == u'*');
            if (!opens) {
                if (!QChar(c).isSpace())
                    hasCode = true;
                ++i;
                continue;
            }
        } else if (chars[i] < 128 && kClass[chars[i]] == Code && chars[i] != u'g' && chars[i] != u'G') {
            // The first token of its line, and no GO: the line holds code.
            atLineStart = false;
            hasCode = true;
            ++i;
            continue;
        }
        Scanned s = scan(script, i);
        if (s.kind == Token::Word && atLineStart && s.end - i == 2
            && QStringView(script).mid(i, 2).compare(QLatin1String("go"), Qt::CaseInsensitive) == 0) {
            // A GO line: blanks, then a repeat count, then a "--" comment, then the line's end.
            int k = s.end;
            int repeat = 1;
            bool ok = true;
            Scanned a = scan(script, k);
            auto skipBlanks = [&] {
                if (a.kind == Token::Space && !QStringView(script).mid(k, a.end - k).contains(u'\n')) {
                    k = a.end;
                    a = scan(script, k);
                }
            };
            skipBlanks();
            if (a.kind == Token::Number) {
                bool isInt = false;
                repeat = QStringView(script).mid(k, a.end - k).toInt(&isInt);
                ok = isInt && repeat >= 1;
                k = a.end;
                a = scan(script, k);
                skipBlanks();
            }
            if (a.kind == Token::Comment && script.at(k) == u'-') {
                k = a.end;
                a = scan(script, k);
            }
            if (!(a.kind == Token::End || (a.kind == Token::Space && QStringView(script).mid(k, a.end - k).contains(u'\n'))))
                ok = false;
            if (!ok) {
                if (err) {
                    err->number = 102;
                    err->line = line;
                    err->message = QStringLiteral("Incorrect syntax was encountered while parsing GO.");
                }
                return false;
            }
            const int lineStart = int(script.lastIndexOf(u'\n', i - 1)) + 1;
            finish(lineStart, repeat);
            const int eol = int(script.indexOf(u'\n', k));
            i = eol < 0 ? n : eol + 1;
            batchStart = i;
            ++line;
            batchLine = line;
            atLineStart = true;
            continue;
        }
        if (s.kind == Token::Space) {
            if (QStringView(script).mid(i, s.end - i).contains(u'\n'))
                atLineStart = true;
        } else {
            atLineStart = false;
            if (s.kind != Token::Comment || s.unclosed)
                hasCode = true;
        }
        line += countLines(script, i, s.end);
        i = s.end;
    }
    if (rest)
        *rest = batchStart;
    else
        finish(n, 1);
    return true;
}

} // namespace

bool splitBatches(const QString &script, QVector<ScriptBatch> *batches, LexError *err)
{
    return splitBatchesOf(script, batches, err, nullptr);
}

bool splitCompleteBatches(const QString &text, QVector<ScriptBatch> *batches, int *rest, LexError *err)
{
    return splitBatchesOf(text, batches, err, rest);
}

} // namespace tsql
