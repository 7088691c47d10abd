#pragma once

#include "core/ColumnInfo.h"
#include "core/ObjectTypeTable.h"
#include "core/TextRoutines.h"
#include "core/TwoStrRecord.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace ado { class Recordset; }
class QWidget;

// General routines over texts, arrays and dates. Delimiters are one character; text
// comparisons are exact unless a routine says otherwise. Routines that report their own
// errors show "Error: N. description" titled with their name and return what they had.

// ---- record sets and object lists -------------------------------------------------

/// Column 0 of every row as text. A closed or empty record set gives true with count 0.
bool ConvertRecordsetToStrArray(ado::Recordset &rs, QStringList &array, long &count);
/// The object-list builder: name, reference date and id from columns 0 to 2; lngType =
/// objectType when it is not 0. A NULL name or date, or an id that is not a number, is
/// reported and gives false with the entries read so far. `column3`, when given, receives
/// each entry's column 3 as a number (0 for NULL).
bool ConvertRecordsetToTwoStrArray(ado::Recordset &rs, QVector<TwoStrRecord> &list, long &count,
                                   ObjectType objectType, QVector<long> *column3 = nullptr);
/// True when two of the first count entries have names equal without regard to letter
/// case, wherever they stand in the list.
bool AreDuplicatesInArr_TwoStr(const QVector<TwoStrRecord> &list, long count);
/// Sorts the whole list by lngType, ascending or descending; entries with equal lngType
/// keep their order.
void ShellSortArray_TwoStr_ByLongEl(QVector<TwoStrRecord> &list, bool descending);
/// Index of the first of entries 0..count - 1 named value (exact); -1 when none.
long GetElIndexInArr_TwoStr(const QVector<TwoStrRecord> &list, long count, const QString &value);
/// Appends entries 0..count2 - 1 of list2 after entry count1 - 1 of list1 (a copy of
/// list2 when count1 < 1). The caller adds the counts.
void ConcatenateArrays_TwoStr(QVector<TwoStrRecord> &list1, const QVector<TwoStrRecord> &list2,
                              long count1, long count2);

// ---- display names, columns, misc --------------------------------------------------

/// The text "Null" for a null value, else the value.
QVariant NullToText(const QVariant &value);
/// Blanks, tabs, CR and LF removed from both ends; texts shorter than 2 unchanged.
QString TrimWhiteSpace(const QString &text);
/// "object (Database: db, Server: server)" labelled, else "server.db[.object]".
QString GetObjectDisplayName(const QString &server, const QString &database, const QString &object,
                             bool labelled);
/// The debug summary of three settings shown after status messages in debug mode.
QString GetOptionsSummary();
/// The user's documents folder; the program folder (without the trailing "/") when the
/// desktop names none.
QString GetDocumentsFolder();
template <class Container>
bool IsArrayAllocated(const Container &array) { return !array.isEmpty(); }
bool IsFormLoaded(const QString &formName);
void SplitColumnRecords(const QVector<ColumnInfo> &columns, QStringList &names, QStringList &dataTypes,
                        QStringList &sizeTexts, long lastIndex);
/// Names of columns 0..lastIndex joined by separator, bracketed as SQL identifiers when
/// asked; returns lastIndex + 1 (0 and "" when lastIndex < 0).
long ColTypeArrayToString(const QVector<ColumnInfo> &columns, long lastIndex, QString &text,
                          const QString &separator, bool bracketed);
/// True when some element equals value, letter case ignored.
bool ExistsInArray(const QStringList &array, const QString &value);
/// Data type (lower case) of the first column so named (letter case ignored); "" when none.
QString GetColumnDataType(const QVector<ColumnInfo> &columns, const QString &columnName);
/// Writes the trimmed text to a new, uniquely named file in gstrTempFolder and opens it
/// in the desktop's text editor; the file is kept for the editor. Returns the file's
/// path, "" when nothing was written.
QString SendTextToNotepad(QWidget *owner, const QString &text);
/// Sorts elements first..last in place by character codes.
void QuickSortStringArray(QStringList &array, int first, int last);

// ---- dates and times ---------------------------------------------------------------

/// A date given as yyyymmdd: "05-Jan-2016" (dash style) or "Jan 05, 2016"; "" unless
/// the number has 8 digits.
QString LongYMDToText(long date, bool fullMonthName, bool dashStyle, bool twoDigitYear);
/// A time given as hhmmss: "09:30:05" or "09:30"; "" for 1 to 3 digits or more than 6.
QString LongHMSToText(long time, bool noSeconds);
/// Waits more than seconds - 1 and at most seconds, keeping the program responsive.
void WaitSeconds(int seconds);
/// 1 HTML, 2 CSV, else "N/A".
QString ExportTypeName(long exportType);
/// The data comparison method: "Record by Record", "Primary Key" or "N/A".
QString GetCompMethodName(long method);
/// The one text form of a date and time: "yyyy-MM-dd hh:mm:ss".
QString DateTimeText(const QDateTime &value);
