#pragma once

#include "core/ObjectTypeTable.h"
#include "core/TextControlSupport.h"

#include <QString>
#include <QStringList>
#include <QVector>

class TextView;

/// LineDiffStatus values.
enum : long {
    kLineNotMarked = 0,
    kLineUnchanged = 10,
    kLineChanged = 20,
    kLineInserted = 30,  ///< only in the Target
    kLineDeleted = 40,   ///< only in the Source
};

/// The background colour of a status as 0x00BBGGRR; 0 (black) for any other value.
long ColorForStatus(long status);

/// What makes two lines equal.
struct LineDiffOptions {
    bool ignoreWhitespace = false;  ///< lines equal under CompareIgnoringWhiteSpaces
    bool caseSensitive = true;      ///< for that test; otherwise lines compare exactly
    /// Comments do not count: lines are compared without their comments, and a line that
    /// holds only a comment is left unchanged. When that leaves no line to mark, the lines
    /// are marked as they stand, so that two scripts found different always show where.
    bool ignoreComments = false;
    /// From gblnIgnoreWhitespace, gblnCaseSensitive and gblnIgnoreComments.
    static LineDiffOptions fromSettings();
};

/// One status per line of each side (index 0 is line 1).
struct LineStatuses {
    QVector<long> source;
    QVector<long> target;
};

/// Gives every line of both sides a LineDiffStatus. Tables (type 50) pair each Source line
/// one to one with the first unpaired Target line of equal text (upper-cased), else of the
/// same key (first word; the name after CONSTRAINT, INDEX or CLUSTERED INDEX); lines equal
/// apart from their CONSTRAINT/DEFAULT part count as unchanged. Other types rest on the
/// longest common subsequence of the lines: lines outside it are deleted or inserted, and
/// between two common lines the k-th deleted pairs with the k-th inserted as changed. Past
/// an edit distance of kLineDiffLimit the differing middle is paired in order instead.
LineStatuses ComputeLineStatuses(const QStringList &source, const QStringList &target, ObjectType objectType,
                                 const LineDiffOptions &options);

/// Edit distance beyond which the line diff pairs the middle in order.
constexpr long kLineDiffLimit = 2000;

/// A column line without its CONSTRAINT and DEFAULT part, trimmed.
QString StripExtraColInfo(const QString &text);

/// Marks and colours the lines of the two script views; the arrays receive the lines with
/// their statuses. Two views with equal text are left as they are. A view that cannot be
/// split shows "Error occurred." and sets ErrorFlag.
void Mark_Differences(TextView *SourceView, TextView *TargetView, QVector<CompLine> &SourceLines,
                      QVector<CompLine> &TargetLines, long &ErrorFlag, ObjectType objectType);

/// Colours lines 1 to Count of the view in the colours of their statuses: one range per
/// run of lines with the same status.
void ColorLines_ByStatus(TextView *View, const QVector<CompLine> &Lines, long Count);
