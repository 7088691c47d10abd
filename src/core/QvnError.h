/*
 * An exception carrying a number and a description; what() returns the description's UTF-8 bytes
 * kept in m_what, which must stay declared after m_description to be built from it.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <exception>
#include <utility>

/// A run-time error as the program raises and reports it.
class QvnError : public std::exception
{
public:
    QvnError(long number, QString description)
        : m_number(number), m_description(std::move(description)),
          m_what(m_description.toUtf8())
    {
    }
    long number() const { return m_number; }
    const QString &description() const { return m_description; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    long m_number;
    QString m_description;
    QByteArray m_what;
};
