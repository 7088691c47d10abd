#pragma once

#include <QString>

/// A whole number in the format "#,##0" (21000 -> "21,000", -5 -> "-5").
QString FormatGrouped(qint64 n);
/// A whole number typed plainly or as "#,##0" shows it ("21000", "21,000", " -1,000 ").
/// Group separators count only in their places ("1,00" is no number). False, with 0,
/// for anything else, also for a number beyond 18 digits.
bool ParseGroupedNumber(const QString &text, qint64 *value);
/// Formats n with a numeric format of digit placeholders: "0" (a digit, padded with
/// zeros) and "#" (a digit when there is one), with "," grouping thousands; any other
/// character of the format is written as it stands. "0000" gives 0001; "" gives plain
/// decimal digits.
QString FormatWithPattern(qint64 n, const QString &format);
