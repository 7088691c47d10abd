#pragma once

#include <QString>

// The decision and the wording of a one-pair structure comparison, apart from the views
// and the report window.

/// Two texts of a comparison, Source and Target.
struct PairTexts {
    QString source;
    QString target;
};

/// The comparison options a one-pair comparison reads.
struct PairCompareOptions {
    bool ignoreWhitespace = true;   ///< gblnIgnoreWhitespace
    bool ignoreColSeq = false;      ///< gblnIgnoreColSeq
};

/// Whether two scripts of `type` count as identical. `texts` are the compared texts (view
/// scripts trimmed, tables with ignored columns rebuilt); `lineTexts` are the texts the
/// column-order test (tables) and the owner test (procedures) split into lines: the whole
/// views, or the two highlighted sections when only those are compared. View headers are
/// aligned first.
bool PairIdentical(long type, PairTexts texts, const PairTexts &lineTexts, const PairCompareOptions &options);

/// The result text: both full names, then "The selected <plural> are identical." or
/// "... different."; after "identical." the notes on ignored columns and on the column
/// order option. Lines end in CR LF.
QString PairCompareResultText(const QString &sourceFullName, const QString &targetFullName,
                              const QString &pluralName, bool identical, bool ignoredColumns,
                              bool ignoreColSeq);
