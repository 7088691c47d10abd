#include "platform/widgets/CellText.h"

namespace {

const QChar kGoesOn(0x2026); // …

} // namespace

QString ShownCellText(const QString &chars, qsizetype begin, qsizetype length)
{
    if (length <= kShownCellChars)
        return chars.mid(begin, length);
    qsizetype cut = kShownCellChars;
    if (chars.at(begin + cut - 1).isHighSurrogate())
        --cut;
    return chars.mid(begin, cut) + kGoesOn;
}

QString ShownCellText(const QString &full)
{
    if (full.size() <= kShownCellChars)
        return full;
    return ShownCellText(full, 0, full.size());
}
