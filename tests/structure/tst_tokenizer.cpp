// CTokenizer: the tokens, separators and quote flags of small texts, one row per case.
#include "TestSupport.h"

#include "structure/CTokenizer.h"

#include <QtTest>

// Table-driven checks of CTokenizer: each row of tokens_data gives a text, separator and quote
// characters, a case mode and the expected calls. tokens drains the tokenizer with GetNextToken,
// writing each call as token|separator|q, or an empty flag, to compare with the row.
// newTextRestarts checks that setText starts over on the new text.
class tst_Tokenizer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qvntest::resetTestHome(); }
    void tokens_data();
    void tokens();
    void newTextRestarts();
};

void tst_Tokenizer::tokens_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separators");
    QTest::addColumn<QString>("quotes");
    // From the rows, 0 keeps case, 1 upper-cases and 2 lower-cases words outside quotes, while
    // quoted text keeps its case.
    QTest::addColumn<int>("convertCase");
    // Each call as token|separator|q (quoted) or token|separator| (not).
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("empty text") << "" << "" << "" << 0 << QStringList();
    QTest::newRow("one word") << "word" << "" << "" << 0 << QStringList{"word||"};
    // Covers a last word of a single character at the very end of the text.
    QTest::newRow("one-character last word") << "abc d" << "" << "" << 0 << QStringList{"abc||", "d||"};
    QTest::newRow("leading and trailing whitespace") << "  \tab  cd \t" << "" << "" << 0 << QStringList{"ab||", "cd||"};
    QTest::newRow("separator first") << ";word" << ";" << "" << 0 << QStringList{"|;|", "word||"};
    QTest::newRow("separator after a word") << "a;b" << ";" << "" << 0 << QStringList{"a|;|", "b||"};
    QTest::newRow("separator after whitespace") << "a ;b" << ";" << "" << 0 << QStringList{"a|;|", "b||"};
    // CR LF comes back as one LF separator; the CR is dropped.
    QTest::newRow("end of line") << "one\r\ntwo" << "" << "" << 0 << QStringList{"one|\n|", "two||"};
    QTest::newRow("text begins with an end of line") << "\r\nx" << "" << "" << 0 << QStringList{"|\n|", "x||"};
    // An opening quote is reported as the separator of the word before it, and that call already
    // carries the q flag.
    QTest::newRow("quoted phrase, lower case") << "MixEd \"Keep Case\" LAST" << "" << "\"" << 2
                                               << QStringList{"mixed|\"|q", "Keep Case||q", "last||"};
    QTest::newRow("upper case") << "abc \"d\"" << "" << "\"" << 1 << QStringList{"ABC|\"|q", "d||q"};
    QTest::newRow("word then quoted letter") << "word\"x\"" << "" << "\"" << 0 << QStringList{"word|\"|q", "x||q"};
    QTest::newRow("other quote inside a quoted run") << "\"a'b\" c" << "" << "\"'" << 0 << QStringList{"a'b||q", "c||"};
    QTest::newRow("separator inside quotes") << "\"a;b\"" << ";" << "\"" << 0 << QStringList{"a;b||q"};
    QTest::newRow("end of line inside quotes") << "\"ab\r\ncd" << "" << "\"" << 0 << QStringList{"ab|\n|q", "cd||"};
    // A doubled quote is no escape: it closes 'a' and opens a new quoted run.
    QTest::newRow("doubled quote opens a new run") << "\"a\"\"b\"" << "" << "\"" << 0 << QStringList{"a|\"|q", "b||q"};
    // An unterminated quote returns the rest of the text as one quoted token.
    QTest::newRow("unterminated quote") << "\"abc" << "" << "\"" << 0 << QStringList{"abc||q"};
}

void tst_Tokenizer::tokens()
{
    QFETCH(QString, text);
    QFETCH(QString, separators);
    QFETCH(QString, quotes);
    QFETCH(int, convertCase);
    QFETCH(QStringList, expected);
    CTokenizer tokenizer;
    // The defaults are read before any setter runs.
    QCOMPARE(tokenizer.WhiteSpaceChars(), QStringLiteral(" \t"));
    QCOMPARE(tokenizer.EOLChars(), QStringLiteral("\r\n"));
    tokenizer.setSeparatorChars(separators);
    tokenizer.setQuoteChars(quotes);
    tokenizer.setConvertCase(convertCase);
    tokenizer.setText(text);
    QStringList got;
    QString token, separator;
    bool quoted = false;
    while (tokenizer.GetNextToken(token, separator, quoted)) {
        got.append(token + QLatin1Char('|') + separator + QLatin1Char('|') + (quoted ? QStringLiteral("q") : QString()));
        // Bounds the loop, so a tokenizer that keeps returning true fails the test instead of
        // hanging.
        QVERIFY(got.size() < 100);
    }
    // After the final false call, both out strings are empty.
    QVERIFY(token.isEmpty() && separator.isEmpty());
    QCOMPARE(got, expected);
}

void tst_Tokenizer::newTextRestarts()
{
    CTokenizer tokenizer;
    tokenizer.setText(QStringLiteral("a b"));
    QString token, separator;
    bool quoted = false;
    QVERIFY(tokenizer.GetNextToken(token, separator, quoted));
    // The unread 'b' of the first text is discarded.
    tokenizer.setText(QStringLiteral("c"));
    QVERIFY(tokenizer.GetNextToken(token, separator, quoted));
    QCOMPARE(token, QStringLiteral("c"));
    QVERIFY(!tokenizer.GetNextToken(token, separator, quoted));
}

QTEST_MAIN(tst_Tokenizer)
#include "tst_tokenizer.moc"
