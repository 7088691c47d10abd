#include "structure/CTokenizer.h"

CTokenizer::CTokenizer()
    : m_whiteSpaceChars(QStringLiteral(" \t")), m_eolChars(QStringLiteral("\r\n"))
{
}

void CTokenizer::setText(const QString &value)
{
    m_text = value;
    m_length = value.size();
    m_position = 1;
}

bool CTokenizer::GetNextToken(QString &strToken, QString &strSeparatorUsed, bool &fQuoted)
{
    m_token.clear();
    strSeparatorUsed.clear();
    fQuoted = false;
    m_state = Start;
    if (m_position > m_length) {
        strToken.clear();
        return false;
    }
    bool goOn = true;
    while (goOn && m_position <= m_length) {
        m_current = m_text.at(m_position - 1);
        switch (CharType(m_current)) {
        case WhiteSpace: goOn = HandleWhiteSpace(); break;
        case Separator: goOn = HandleSeparator(strSeparatorUsed); break;
        case Quote:
            fQuoted = true;
            goOn = HandleQuote(strSeparatorUsed);
            break;
        case EndOfLine: goOn = HandleEOF(strSeparatorUsed); break;
        default: goOn = HandleToken(); break;
        }
    }
    strToken = m_token;
    return true;
}

void CTokenizer::AppendToken()
{
    if (m_state == InQuotes)
        m_token += m_current;
    else if (m_convertCase == 1)
        m_token += m_current.toUpper();
    else if (m_convertCase == 2)
        m_token += m_current.toLower();
    else
        m_token += m_current;
}

int CTokenizer::CharType(QChar c) const
{
    if (m_quoteChars.contains(c))
        return Quote;
    if (m_separatorChars.contains(c))
        return Separator;
    if (m_whiteSpaceChars.contains(c))
        return WhiteSpace;
    if (m_eolChars.contains(c))
        return EndOfLine;
    return Token;
}

bool CTokenizer::HandleEOF(QString &separator)
{
    while (m_position <= m_length && m_eolChars.contains(m_text.at(m_position - 1))) {
        separator = m_text.at(m_position - 1);
        ++m_position;
    }
    m_state = InToken;
    return false;
}

bool CTokenizer::HandleQuote(QString &separator)
{
    switch (m_state) {
    case Start:
        m_state = InQuotes;
        m_openQuote = m_current;
        ++m_position;
        return true;
    case InQuotes:
        if (m_current == m_openQuote) {
            m_state = AfterToken;
            m_openQuote = QChar();
        } else {
            AppendToken();
        }
        ++m_position;
        return true;
    default:
        // The quote begins the next token's quoted run.
        separator = m_current;
        return false;
    }
}

bool CTokenizer::HandleSeparator(QString &separator)
{
    if (m_state == InQuotes) {
        ++m_position;
        AppendToken();
        return true;
    }
    ++m_position;
    separator = m_current;
    return false;
}

bool CTokenizer::HandleToken()
{
    switch (m_state) {
    case Start:
        m_state = InToken;
        AppendToken();
        ++m_position;
        return true;
    case AfterToken:
        return false;
    default:
        AppendToken();
        ++m_position;
        return true;
    }
}

bool CTokenizer::HandleWhiteSpace()
{
    switch (m_state) {
    case InToken:
        m_state = AfterToken;
        ++m_position;
        return true;
    case InQuotes:
        ++m_position;
        AppendToken();
        return true;
    default:
        ++m_position;
        return true;
    }
}
