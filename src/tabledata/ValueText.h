#pragma once

#include "platform/ado/Recordset.h"

#include <QString>
#include <QVariant>

// The one conversion of a field value to text used by the data comparison, its grid and
// the exports, so that what is compared is what is shown and written. Two different values
// of one type never share a text.

namespace ValueText {

/// Text of a non-NULL value: date-times and times keep their fractional seconds to the
/// digits their type holds (datetime 3, datetime2/time/datetimeoffset 7, smalldatetime
/// and date none), to 100 ns where the value has them (tsql::DateTimeValue), and a
/// datetimeoffset ends in its offset ("2024-01-02 03:04:05.1234567 +05:30"); binary is "0x"
/// and upper-case hex; a bit is "True" or "False"; floats use the shortest text that reads
/// back to the same number. A NULL gives "" (use `display` where NULL must show).
QString text(const QVariant &value, const ado::FieldInfo &field = {});

/// Writes the decimal text of a whole number (as `text` gives it) to end just before `end`
/// (room for 20 characters); where it starts.
inline char *putWhole(char *end, qlonglong n)
{
    char *q = end;
    qulonglong u = n < 0 ? qulonglong(0) - qulonglong(n) : qulonglong(n);
    do {
        *--q = char('0' + u % 10);
        u /= 10;
    } while (u);
    if (n < 0)
        *--q = '-';
    return q;
}

/// Room `writeAscii` may fill.
constexpr qsizetype kAsciiMax = 40;

/// Writes the text of a non-NULL value to `buf` (`kAsciiMax` bytes) as ASCII and gives its
/// length, when its type gives a short pure ASCII text (whole numbers, dates and times,
/// bits); -1, writing nothing that counts, for any other value.
qsizetype writeAscii(char *buf, const QVariant &value, const ado::FieldInfo &field = {});
/// The same with the fraction digits of the field's type given, as `fractionDigits` gives
/// them for `field.sqlTypeName`: a reader of many values of one field works them out once.
qsizetype writeAscii(char *buf, const QVariant &value, const ado::FieldInfo &field, int fieldFractionDigits);

/// Appends the text of a non-NULL value to `out` as Latin-1 bytes, without building a
/// QString, when its type gives a pure ASCII text (whole numbers, dates and times, bits,
/// binary); returns false, appending nothing, for any other value.
bool appendAscii(QByteArray *out, const QVariant &value, const ado::FieldInfo &field = {});

/// What a grid or an export shows: "Null" for NULL, else `text`.
QString display(const QVariant &value, const ado::FieldInfo &field = {});

/// The text compared for data comparison: blanks (U+0020) trimmed at both ends, tabs and
/// line breaks kept, upper-cased unless `caseSensitive`. NULL is kept apart by the caller.
QString normalised(const QString &text, bool caseSensitive);

/// Whether the field's values are numbers (whole, exact or approximate).
bool isNumber(const ado::FieldInfo &field);

/// The text NULL shows as.
inline QString nullText() { return QStringLiteral("Null"); }

/// Number of fractional-second digits a value of the type named `sqlTypeName` holds
/// ("datetime" 3, "datetime2" 7, "smalldatetime" 0...); -1 when the name says nothing.
int fractionDigits(const QString &sqlTypeName);

} // namespace ValueText
