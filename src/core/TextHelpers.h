#pragma once

#include <QSize>
#include <QString>
#include <QVariant>
#include <functional>

class QWidget;

// Small text routines for paths, line breaks and SQL lists, and saving a text to a file.
// (Names in SQL are bracketed by QuoteName in core/SqlText.h.)

/// Path with "/" appended unless it already ends with one; "" gives "/".
QString AddBackslash(const QString &Path);
/// Text with CR LF appended unless it already ends with CR LF.
QString AppendLineBreak(const QString &Text);
/// Text without its first character; raises QvnError 5 for "".
QString RemoveFirstChar(const QString &Text);
/// Text without its last Count characters; raises QvnError 5 when it is shorter.
QString RemoveLastChars(const QString &Text, long Count);
/// A comma-separated list as a list of SQL text literals: "a,b" -> "'a','b'". Blanks
/// next to the commas stay inside the quotes. A list that is already a well-formed list
/// of literals comes back unchanged; any quote inside an element is doubled.
QString WrapStringIntoQuotes(const QString &CommaList);
/// Text with every "'" doubled; a text of blanks only gives "".
QString EscapeQuotes(const QString &Text);
/// Default when Value is null or "", else Value.
QVariant Nz(const QVariant &Value, const QVariant &Default);

/// Asks where to save (proposing `proposedPath`); "" when the user cancels. Tests
/// replace it.
extern std::function<QString(QWidget *parent, const QString &proposedPath)> gSaveFileChooser;

/// Saves the trimmed Text (UTF-8) to FixedPath, or to a file the user chooses when
/// FixedPath is "". True when written; FilePath returns the file ("" otherwise). A text
/// of blanks only writes nothing and asks nothing. Only a regular file is written or
/// replaced (see core/OutputFile.h). Failures, refusals among them, are reported.
bool CopyToFile(const QString &Text, const QString &DefaultName, QWidget *parent, QString &FilePath,
                const QString &FixedPath);
/// The size of the screen IsSmallScreen measures: the primary screen's unless replaced.
extern std::function<QSize()> gScreenSize;
/// True when the screen measures exactly 640 x 480 pixels.
bool IsSmallScreen();
/// True when a screen of that size measures exactly 640 x 480 pixels.
bool IsSmallScreen(const QSize &screenSize);
