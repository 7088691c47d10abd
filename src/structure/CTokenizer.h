#pragma once

#include <QString>

/// Hands a text out token by token. Four character sets steer it: whitespace separates
/// tokens unreported, a separator ends a token and is reported, a quote character opens a
/// run that only the same character closes, and a run of end-of-line characters ends a
/// token. Setting Text starts a new pass with the same configuration.
class CTokenizer
{
public:
    CTokenizer();

    long ConvertCase() const { return m_convertCase; }
    /// 1 upper case, 2 lower case (unquoted characters only), anything else none.
    void setConvertCase(long value) { m_convertCase = value; }
    QString EOLChars() const { return m_eolChars; }
    void setEOLChars(const QString &value) { m_eolChars = value; }
    QString QuoteChars() const { return m_quoteChars; }
    void setQuoteChars(const QString &value) { m_quoteChars = value; }
    QString SeparatorChars() const { return m_separatorChars; }
    void setSeparatorChars(const QString &value) { m_separatorChars = value; }
    QString Text() const { return m_text; }
    void setText(const QString &value);
    QString WhiteSpaceChars() const { return m_whiteSpaceChars; }
    void setWhiteSpaceChars(const QString &value) { m_whiteSpaceChars = value; }

    /// The next token (possibly empty), what ended it (a separator, the last end-of-line
    /// character of a run, a quote, or "" at whitespace before a new token or at the end)
    /// and whether this call met a quote. False, with token and separator empty, when no
    /// character is left.
    bool GetNextToken(QString &strToken, QString &strSeparatorUsed, bool &fQuoted);

private:
    enum State { Start = 0, InToken = 1, InQuotes = 2, AfterToken = 3 };
    enum CharClass { WhiteSpace = 0, Separator = 1, Quote = 2, Token = 3, EndOfLine = 4 };

    void AppendToken();
    int CharType(QChar c) const;
    bool HandleEOF(QString &separator);
    bool HandleQuote(QString &separator);
    bool HandleSeparator(QString &separator);
    bool HandleToken();
    bool HandleWhiteSpace();

    QString m_whiteSpaceChars;
    QString m_separatorChars;
    QString m_quoteChars;
    QString m_eolChars;
    QString m_text;
    long m_convertCase = 0;
    qsizetype m_position = 1;  ///< the next character to read, from 1
    qsizetype m_length = 0;
    int m_state = Start;
    QChar m_current;
    QString m_token;
    QChar m_openQuote;
};
