#pragma once

#include <QString>
#include <QStringList>

// Pure routines over texts: they read no setting and report nothing. Delimiters are one
// character; text comparisons are exact unless a routine says otherwise.

// ---- numbers in text --------------------------------------------------------------

/// Text without blanks (only " ") at either end.
QString TrimBlanks(const QString &text);
/// The leading number of a text: blanks skipped, then an optional sign, digits and a
/// decimal part; the rest ignored; 0 when there is no number.
double LeadingNumber(const QString &text);
/// The whole text (blanks at the ends allowed) as a number; *ok false when it is not one.
double NumericValue(const QString &text, bool *ok);
/// Nearest whole number, a half going to the even neighbour (2.5 -> 2, 3.5 -> 4).
double RoundHalfEven(double value);
/// Major number of a version text ("10.50.1600" -> 10); 0 for an empty text.
long GetMajorVersion(const QString &version);

// ---- words and replacing ----------------------------------------------------------

/// 1 plus the number of delimiters; an empty text counts 1.
long CountDelimitedWords(const QString &text, const QString &delimiter);
/// Word N (from 1) between delimiters; N of 0 or less is 1; a word past the last comes
/// round again from the first.
QString GetDelimitedWord(const QString &text, long N, const QString &delimiter);
/// Every word of the text in order (word k is element k - 1); returns the count.
long StringToArray(const QString &text, QStringList &array, const QString &delimiter);
/// The (trimmed) text's part before the first delimiter; rest = the trimmed part after it.
QString GetFirstWord(const QString &text, QString &rest, const QString &delimiter);
/// The (trimmed) text's part after the last delimiter; head = the trimmed part before it.
QString GetLastWord(const QString &text, QString &head, const QString &delimiter);
/// Matches of find, overlapping ones counted ("---" holds "--" twice).
long CountOccurrences(const QString &text, const QString &find);
QString ReplaceChars(const QString &text, const QString &character, const QString &replacement);
/// Every match replaced, letter case ignored unless caseSensitive; a replacement is never
/// searched again. An empty find leaves the text unchanged.
QString ReplaceString(const QString &text, const QString &find, const QString &replacement,
                      bool caseSensitive);
QString StripChars(const QString &text, const QString &character);
