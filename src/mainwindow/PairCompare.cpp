#include "mainwindow/PairCompare.h"

#include "catalog/ObjectTypes.h"
#include "structure/ScriptNormalisation.h"

namespace {
const QString kCrLf = QStringLiteral("\r\n");
}

bool PairIdentical(long type, PairTexts texts, const PairTexts &lineTexts, const PairCompareOptions &options)
{
    if (type == otView)
        AdjustCreateViewStatements(texts.source, texts.target);
    bool same = options.ignoreWhitespace ? CompareIgnoringWhiteSpaces(texts.source, texts.target)
                                         : texts.source == texts.target;
    if (!same && options.ignoreColSeq)
        same = CompareProcs_IgnoreColumnsOrder(SplitScriptLines(lineTexts.source),
                                               SplitScriptLines(lineTexts.target), type);
    if (!same && type == otProcedure)
        same = CompareProcs_IgnoreOwnerInName(SplitScriptLines(lineTexts.source), SplitScriptLines(lineTexts.target));
    return same;
}

QString PairCompareResultText(const QString &sourceFullName, const QString &targetFullName,
                              const QString &pluralName, bool identical, bool ignoredColumns,
                              bool ignoreColSeq)
{
    QString text = QStringLiteral("Source: ") + sourceFullName + kCrLf + QStringLiteral("Target: ") + targetFullName
                   + kCrLf + kCrLf + QStringLiteral("The selected ") + pluralName + QStringLiteral(" are ")
                   + (identical ? QStringLiteral("identical.") : QStringLiteral("different."));
    if (identical) {
        if (ignoredColumns)
            text += kCrLf + kCrLf + QStringLiteral("Please note that some columns were ignored during comparison.");
        if (ignoreColSeq)
            text += kCrLf + kCrLf + QStringLiteral("Please note that option 'Ignore Columns Order' is set ON.");
    }
    return text;
}
