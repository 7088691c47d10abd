#pragma once

#include <QString>

/// What a grid cell shows of a value: the first kShownCellChars characters and a mark that
/// the value goes on. Laying out a cell costs time in its text's length, so a grid that
/// showed a value of millions of characters would take seconds for every repaint; the
/// whole value stays with the grid's owner for comparing, copying and exporting.
constexpr int kShownCellChars = 4000;

/// The text a cell shows of `full` (unchanged when it is short enough). Never splits a
/// surrogate pair.
QString ShownCellText(const QString &full);

/// As ShownCellText, for the `length` characters at `begin` of `chars`, without copying
/// more of them than it shows.
QString ShownCellText(const QString &chars, qsizetype begin, qsizetype length);
