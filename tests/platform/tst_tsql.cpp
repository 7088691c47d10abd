// The shared T-SQL lexer: tokens, nested comments, literals and quoted names, the tolerant
// and strict readings of unclosed text, GO batches and multipart names.

#include "platform/tsql/Lexer.h"

#include <QtTest>

using namespace tsql;

namespace {

// Significant tokens as "kind:value" (the text where a token has no value).
QString render(const QVector<Token> &tokens)
{
    static const char *const names[] = {"sp", "cm", "w", "id", "s", "ns", "num", "hex", "var", "par",
                                        "op", "dot", "com", "(", ")", "semi", "end"};
    QStringList out;
    for (const Token &t : tokens) {
        if (t.isBlank() || t.kind == Token::End)
            continue;
        const bool quoted = t.kind == Token::QuotedId || t.isString() || t.kind == Token::Hex;
        QString one = QLatin1String(names[t.kind]) + u':' + (quoted ? t.value : t.text);
        if (t.unclosed)
            one += QStringLiteral("(open)");
        out << one;
    }
    return out.join(u' ');
}

QString renderBatches(const QVector<ScriptBatch> &batches)
{
    QStringList out;
    for (const ScriptBatch &b : batches)
        out << QStringLiteral("%1x%2:%3").arg(b.firstLine).arg(b.repeat).arg(b.text);
    return out.join(u'|');
}

} // namespace

class tst_Tsql : public QObject
{
    Q_OBJECT
private slots:
    void tokens_data();
    void tokens();
    void unclosedText_data();
    void unclosedText();
    void commentsAndLines();
    void batches_data();
    void batches();
    void multipartNames_data();
    void multipartNames();
    void topLevelWalk();
};

void tst_Tsql::tokens_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");

    QTest::newRow("words and marks") << "SELECT a.b, @x, @@ROWCOUNT FROM t WHERE c <> ? ;"
        << "w:SELECT w:a dot:. w:b com:, var:@x com:, var:@@ROWCOUNT w:FROM w:t w:WHERE w:c op:<> par:? semi:;";
    QTest::newRow("literals undo doubled quotes") << "'it''s' N'Łódź' n'x'"
        << "s:it's ns:Łódź ns:x";
    QTest::newRow("quoted names") << "[a]]b].\"c\"\"d\".[x.y]"
        << "id:a]b dot:. id:c\"d dot:. id:x.y";
    QTest::newRow("comments hide what they hold") << "a -- 'not a string\nb /* [x */ c"
        << "w:a w:b w:c";
    QTest::newRow("nested block comment") << "a /* 1 /* 2 */ still */ b" << "w:a w:b";
    QTest::newRow("numbers") << "1 1.5 .5 1e3 1AND 0x1F 0x" << "num:1 num:1.5 num:.5 num:1e3 num:1 w:AND hex:1F hex:";
    QTest::newRow("two-character operators") << "a>=b!=c::d" << "w:a op:>= w:b op:!= w:c op::: w:d";
    QTest::newRow("temporary names and dollars") << "#t ##g a$b" << "w:#t w:##g w:a$b";
    QTest::newRow("empty string and name") << "'' []" << "s: id:";
}

void tst_Tsql::tokens()
{
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    QVector<Token> toks;
    LexError err;
    QVERIFY(lex(sql, &toks, &err));
    QCOMPARE(render(toks), expected);
    QCOMPARE(toks.last().kind, Token::End);
    // The tokens cover the text exactly.
    QString again;
    for (const Token &t : toks)
        again += t.text;
    QCOMPARE(again, sql);
    // Read without blanks, the same significant tokens, each where and as it stands.
    QVector<Token> dropped;
    QVERIFY(lex(sql, &dropped, &err, LexMode::Strict, LexBlanks::Drop));
    const QVector<Token> sig = significant(toks);
    QCOMPARE(dropped.size(), sig.size());
    for (int i = 0; i < sig.size(); ++i) {
        QCOMPARE(dropped.at(i).kind, sig.at(i).kind);
        QCOMPARE(dropped.at(i).text, sig.at(i).text);
        QCOMPARE(dropped.at(i).value, sig.at(i).value);
        QCOMPARE(dropped.at(i).pos, sig.at(i).pos);
        QCOMPARE(dropped.at(i).line, sig.at(i).line);
    }
}

void tst_Tsql::unclosedText_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("tolerant");

    QTest::newRow("string") << "SELECT\n'abc" << 105 << 2 << "w:SELECT s:abc(open)";
    QTest::newRow("national string") << "N'a''b" << 105 << 1 << "ns:a'b(open)";
    QTest::newRow("bracketed name") << "SELECT [a" << 105 << 1 << "w:SELECT id:a(open)";
    QTest::newRow("quoted name") << "\"a" << 105 << 1 << "id:a(open)";
    QTest::newRow("block comment") << "SELECT 1\n\n/* x" << 113 << 3 << "w:SELECT num:1 cm:/* x(open)";
    QTest::newRow("nested comment closed once") << "/* a /* b */ c" << 113 << 1 << "cm:/* a /* b */ c(open)";
}

void tst_Tsql::unclosedText()
{
    QFETCH(QString, sql);
    QFETCH(int, number);
    QFETCH(int, line);
    QFETCH(QString, tolerant);

    QVector<Token> toks;
    LexError err;
    QVERIFY(!lex(sql, &toks, &err));
    QCOMPARE(err.number, number);
    QCOMPARE(err.line, line);
    if (number == 113)
        QCOMPARE(err.message, QStringLiteral("Missing end comment mark '*/'."));
    else
        QVERIFY2(err.message.startsWith(QStringLiteral("Unclosed quotation mark after the character string '")), qPrintable(err.message));

    LexError none;
    QVERIFY(lex(sql, &toks, &none, LexMode::Tolerant));
    QVERIFY(!none.isError());
    // Render comments too: the unclosed one is what the tolerant reading keeps.
    QStringList kept;
    for (const Token &t : toks)
        if (t.kind == Token::Comment)
            kept << t.text;
    QString shown = render(toks);
    if (!kept.isEmpty())
        shown = (shown.isEmpty() ? QString() : shown + u' ') + QStringLiteral("cm:") + kept.last() + QStringLiteral("(open)");
    QCOMPARE(shown, tolerant);
}

void tst_Tsql::commentsAndLines()
{
    QVector<Token> toks;
    QVERIFY(lex(QStringLiteral("a\n/* x\ny */ b\n'p\nq' c"), &toks));
    const QVector<Token> sig = significant(toks);
    QCOMPARE(sig.size(), 5);  // a b 'p q' c End
    QCOMPARE(sig.at(0).line, 1);
    QCOMPARE(sig.at(1).line, 3);
    QCOMPARE(sig.at(2).line, 4);
    QCOMPARE(sig.at(3).line, 5);
    QCOMPARE(sig.at(4).kind, Token::End);
    const int c = findWord(toks, "C");
    QVERIFY(c > 0);
    QCOMPARE(toks.at(c).pos, sig.at(3).pos);
    QCOMPARE(findWord(toks, "Y"), -1);  // inside the comment
}

void tst_Tsql::batches_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("expected");  // "line x repeat:text|..." or "!line" for a refused GO

    QTest::newRow("one batch") << "SELECT 1" << "1x1:SELECT 1";
    QTest::newRow("GO lines") << "a\nGO\nb\ngo\nc" << "1x1:a|3x1:b|5x1:c";
    QTest::newRow("CR LF") << "a\r\nGO\r\nb\r\n" << "1x1:a|3x1:b";
    QTest::newRow("repeat count and comment") << "a\n  GO 3 -- thrice\nb" << "1x3:a|3x1:b";
    QTest::newRow("GO first and last") << "GO\na\nGO" << "2x1:a";
    QTest::newRow("blank and comment-only batches dropped") << "a\nGO\n  \n-- c\n/* d */\nGO\nb"
        << "1x1:a|7x1:b";
    QTest::newRow("GO inside a string") << "SELECT 'x\nGO\ny'\nGO\nb" << "1x1:SELECT 'x\nGO\ny'|5x1:b";
    QTest::newRow("GO inside a name") << "SELECT [x\nGO\n]" << "1x1:SELECT [x\nGO\n]";
    QTest::newRow("GO inside a nested comment") << "a /* /* */\nGO\n*/\nGO\nb" << "1x1:a /* /* */\nGO\n*/|5x1:b";
    QTest::newRow("GO after a comment on its line is text") << "a\n/* x\n*/ GO\nb" << "1x1:a\n/* x\n*/ GO\nb";
    QTest::newRow("GOTO and go_x are words") << "GOTO l\ngo_x\nGO" << "1x1:GOTO l\ngo_x";
    QTest::newRow("GO not first on its line") << "SELECT 1 GO\nb" << "1x1:SELECT 1 GO\nb";
    QTest::newRow("unclosed comment kept") << "a\nGO\n/* never closed\nGO\nb" << "1x1:a|3x1:/* never closed\nGO\nb";
    QTest::newRow("unclosed string kept") << "a\nGO\n'x" << "1x1:a|3x1:'x";
    QTest::newRow("literals and comments after code on their line") << "SELECT x, N'a\nGO\n' AS y -- z\nGO\nSELECT a.[b\nGO\nc], 'd''\nGO\n'\nGO\ne"
        << "1x1:SELECT x, N'a\nGO\n' AS y -- z|5x1:SELECT a.[b\nGO\nc], 'd''\nGO\n'|11x1:e";
    QTest::newRow("unclosed comment after code") << "a /* x\nGO\nb" << "1x1:a /* x\nGO\nb";
    QTest::newRow("rows of data with literals over lines") << "INSERT t VALUES\n(1, N'it''s\nGO\n', 'x'),\n(2,\t'y', 3)\nGO\nb"
        << "1x1:INSERT t VALUES\n(1, N'it''s\nGO\n', 'x'),\n(2,\t'y', 3)|7x1:b";
    QTest::newRow("blanks before GO") << "a\n\t GO\r\nb" << "1x1:a|3x1:b";
    QTest::newRow("only blanks after GO lines") << "a\nGO\n \t\r\nGO" << "1x1:a";
    QTest::newRow("GO with other text") << "a\nGO x\nb" << "!2";
    QTest::newRow("GO 0") << "a\nGO 0" << "!2";
    QTest::newRow("GO with a block comment") << "a\nGO /* c */\nb" << "!2";
    QTest::newRow("GO;") << "a\nGO;" << "!2";
}

void tst_Tsql::batches()
{
    QFETCH(QString, script);
    QFETCH(QString, expected);
    QVector<ScriptBatch> batches;
    LexError err;
    const bool ok = splitBatches(script, &batches, &err);
    if (expected.startsWith(u'!')) {
        QVERIFY(!ok);
        QCOMPARE(err.line, expected.mid(1).toInt());
        QCOMPARE(err.message, QStringLiteral("Incorrect syntax was encountered while parsing GO."));
        return;
    }
    QVERIFY2(ok, qPrintable(err.message));
    QCOMPARE(renderBatches(batches), expected);
}

void tst_Tsql::multipartNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("parts");  // empty: refused

    QTest::newRow("one part") << "t" << QStringList{"t"};
    QTest::newRow("schema and name") << "dbo.t" << QStringList{"dbo", "t"};
    QTest::newRow("dots inside brackets") << "[s.x].[t.y]" << QStringList{"s.x", "t.y"};
    QTest::newRow("quotes and blanks") << " \"a\"\"b\" . [c]]d] " << QStringList{"a\"b", "c]d"};
    QTest::newRow("omitted schema") << "db..t" << QStringList{"db", "", "t"};
    QTest::newRow("comment between parts") << "dbo /* x */ . t" << QStringList{"dbo", "t"};
    QTest::newRow("four parts") << "srv.db.s.t" << QStringList{"srv", "db", "s", "t"};
    QTest::newRow("leading blanks kept in brackets") << "[  lead]" << QStringList{"  lead"};
    QTest::newRow("five parts") << "a.b.c.d.e" << QStringList();
    QTest::newRow("unclosed bracket") << "[a.b" << QStringList();
    QTest::newRow("two names without a dot") << "a b" << QStringList();
    QTest::newRow("not a name") << "a;DROP TABLE t" << QStringList();
    QTest::newRow("empty") << "" << QStringList();
}

void tst_Tsql::multipartNames()
{
    QFETCH(QString, text);
    QFETCH(QStringList, parts);
    QStringList got;
    QCOMPARE(splitMultipartName(text, &got), !parts.isEmpty());
    QCOMPARE(got, parts);
}

void tst_Tsql::topLevelWalk()
{
    QVector<Token> toks;
    QVERIFY(lex(QStringLiteral("f(a, g(b, c)), d, (e)"), &toks));
    const QVector<Token> sig = significant(toks);
    const int e = int(sig.size()) - 1;
    QStringList seen;
    walkTopLevel(sig, 0, e, [&](int j) {
        seen << sig.at(j).text;
        return true;
    });
    QCOMPARE(seen, (QStringList{"f", "(", ",", "d", ",", "("}));
    QCOMPARE(listItemEnd(sig, 0, e), 11);   // the comma after f(...)
    QCOMPARE(matchingParen(sig, 1, e), 10);
    QCOMPARE(matchingParen(sig, 5, e), 9);
    QCOMPARE(walkTopLevel(sig, 0, e, [&](int j) { return !sig.at(j).isWord("D"); }), 12);
}

QTEST_GUILESS_MAIN(tst_Tsql)
#include "tst_tsql.moc"
