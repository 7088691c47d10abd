#include "structure/LineDiff.h"

#include "core/ErrorReport.h"
#include "core/MessageService.h"
#include "core/Settings.h"
#include "platform/widgets/TextView.h"
#include "structure/ScriptNormalisation.h"

#include <QHash>

#include <dtl/dtl.hpp>

#include <algorithm>
#include <vector>

namespace {

const QString kModule = QStringLiteral("modMarkDifferences");

/// Whether the edit distance of a and b is at most `limit` (Myers' greedy forward pass,
/// stopped at the limit, so unrelated texts cost O((n + m) * limit) at worst).
bool editDistanceWithin(const std::vector<int> &a, const std::vector<int> &b, long limit)
{
    const long n = long(a.size());
    const long m = long(b.size());
    const long offset = limit + 1;
    std::vector<long> v(size_t(2 * limit + 3), 0);
    for (long d = 0; d <= limit; ++d) {
        for (long k = -d; k <= d; k += 2) {
            long x;
            if (k == -d || (k != d && v[size_t(k - 1 + offset)] < v[size_t(k + 1 + offset)]))
                x = v[size_t(k + 1 + offset)];
            else
                x = v[size_t(k - 1 + offset)] + 1;
            long y = x - k;
            while (x < n && y < m && a[size_t(x)] == b[size_t(y)]) {
                ++x;
                ++y;
            }
            v[size_t(k + offset)] = x;
            if (x >= n && y >= m)
                return true;
        }
    }
    return false;
}

/// Pairs the k-th pending deleted line with the k-th pending inserted one as changed.
void flushGap(QVector<long> &deleted, QVector<long> &inserted, LineStatuses &out)
{
    const qsizetype pairs = qMin(deleted.size(), inserted.size());
    for (qsizetype k = 0; k < deleted.size(); ++k)
        out.source[deleted.at(k)] = k < pairs ? kLineChanged : kLineDeleted;
    for (qsizetype k = 0; k < inserted.size(); ++k)
        out.target[inserted.at(k)] = k < pairs ? kLineChanged : kLineInserted;
    deleted.clear();
    inserted.clear();
}

void markScriptLines(const QStringList &source, const QStringList &target, const LineDiffOptions &options,
                     LineStatuses &out)
{
    // Lines become ids: equal ids exactly for lines the comparison calls equal.
    QHash<QString, int> ids;
    auto idsOf = [&](const QStringList &lines) {
        std::vector<int> result;
        result.reserve(size_t(lines.size()));
        for (const QString &line : lines) {
            const QString key = options.ignoreWhitespace ? WhiteSpaceKey(line, options.caseSensitive) : line;
            auto it = ids.constFind(key);
            if (it == ids.constEnd())
                it = ids.insert(key, int(ids.size()));
            result.push_back(it.value());
        }
        return result;
    };
    const std::vector<int> a = idsOf(source);
    const std::vector<int> b = idsOf(target);
    const long n = long(a.size());
    const long m = long(b.size());

    long head = 0;
    while (head < n && head < m && a[size_t(head)] == b[size_t(head)]) {
        out.source[head] = out.target[head] = kLineUnchanged;
        ++head;
    }
    long tail = 0;
    while (tail < n - head && tail < m - head && a[size_t(n - 1 - tail)] == b[size_t(m - 1 - tail)]) {
        out.source[n - 1 - tail] = out.target[m - 1 - tail] = kLineUnchanged;
        ++tail;
    }
    const std::vector<int> midA(a.begin() + head, a.end() - tail);
    const std::vector<int> midB(b.begin() + head, b.end() - tail);

    QVector<long> deleted;
    QVector<long> inserted;
    if (midA.empty() || midB.empty() || !editDistanceWithin(midA, midB, kLineDiffLimit)) {
        // Nothing in common to look for, or too much apart: pair the middle in order.
        for (long k = 0; k < long(midA.size()); ++k)
            deleted.append(head + k);
        for (long k = 0; k < long(midB.size()); ++k)
            inserted.append(head + k);
        const qsizetype pairs = qMin(deleted.size(), inserted.size());
        for (qsizetype k = 0; k < pairs; ++k) {
            if (midA[size_t(k)] == midB[size_t(k)]) {
                out.source[deleted.at(k)] = out.target[inserted.at(k)] = kLineUnchanged;
            } else {
                out.source[deleted.at(k)] = out.target[inserted.at(k)] = kLineChanged;
            }
        }
        for (qsizetype k = pairs; k < deleted.size(); ++k)
            out.source[deleted.at(k)] = kLineDeleted;
        for (qsizetype k = pairs; k < inserted.size(); ++k)
            out.target[inserted.at(k)] = kLineInserted;
        return;
    }

    dtl::Diff<int, std::vector<int>> diff(midA, midB);
    diff.compose();
    for (const auto &step : diff.getSes().getSequence()) {
        const dtl::elemInfo &info = step.second;
        switch (info.type) {
        case dtl::SES_COMMON:
            flushGap(deleted, inserted, out);
            out.source[head + long(info.beforeIdx) - 1] = kLineUnchanged;
            out.target[head + long(info.afterIdx) - 1] = kLineUnchanged;
            break;
        case dtl::SES_DELETE:
            deleted.append(head + long(info.beforeIdx) - 1);
            break;
        case dtl::SES_ADD:
            inserted.append(head + long(info.afterIdx) - 1);
            break;
        }
    }
    flushGap(deleted, inserted, out);
}

/// The first blank-separated word of a trimmed line and the one after it.
void firstWords(const QString &upper, QString &first, QString &second, QString &third)
{
    const QStringList words = upper.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    first = words.value(0);
    second = words.value(1);
    third = words.value(2);
}

/// The key a table line is paired by when its text differs.
QString tableLineKey(const QString &upper, QString &firstWord)
{
    QString second, third;
    firstWords(upper, firstWord, second, third);
    if (firstWord == QLatin1String("CONSTRAINT") || firstWord == QLatin1String("INDEX"))
        return firstWord + QLatin1Char(' ') + second;
    if (firstWord == QLatin1String("CLUSTERED") && second == QLatin1String("INDEX"))
        return QStringLiteral("CLUSTERED INDEX ") + third;
    return firstWord;
}

/// Target lines by a key, each taken at most once, first unpaired first.
class PairingQueue
{
public:
    void add(const QString &key, long line) { m_lines[key].append(line); }
    long takeFirst(const QString &key, const QVector<bool> &paired)
    {
        auto it = m_lines.find(key);
        if (it == m_lines.end())
            return -1;
        qsizetype &cursor = m_cursor[key];
        while (cursor < it->size() && paired.at(it->at(cursor)))
            ++cursor;
        return cursor < it->size() ? it->at(cursor++) : -1;
    }

private:
    QHash<QString, QVector<long>> m_lines;
    QHash<QString, qsizetype> m_cursor;
};

void markTableLines(const QStringList &source, const QStringList &target, const LineDiffOptions &options,
                    LineStatuses &out)
{
    auto textKey = [&](const QString &upper) {
        return options.ignoreWhitespace ? WhiteSpaceKey(upper, true) : upper;
    };
    PairingQueue byText;
    PairingQueue byKey;
    QStringList targetUpper;
    targetUpper.reserve(target.size());
    for (long j = 0; j < target.size(); ++j) {
        const QString upper = target.at(j).toUpper();
        targetUpper.append(upper);
        QString first;
        byText.add(textKey(upper), j);
        byKey.add(tableLineKey(upper.trimmed(), first), j);
        out.target[j] = kLineInserted;
    }
    QVector<bool> paired(target.size(), false);
    for (long i = 0; i < source.size(); ++i) {
        const QString upper = source.at(i).toUpper();
        long j = byText.takeFirst(textKey(upper), paired);
        long status = kLineUnchanged;
        if (j < 0) {
            QString first;
            j = byKey.takeFirst(tableLineKey(upper.trimmed(), first), paired);
            if (j >= 0) {
                const bool keyed = first == QLatin1String("CONSTRAINT") || first == QLatin1String("INDEX")
                                   || first == QLatin1String("CLUSTERED");
                const bool sameColumn = !keyed
                    && textKey(StripExtraColInfo(upper)) == textKey(StripExtraColInfo(targetUpper.at(j)));
                status = sameColumn ? kLineUnchanged : kLineChanged;
            }
        }
        if (j < 0) {
            out.source[i] = kLineDeleted;
            continue;
        }
        paired[j] = true;
        out.source[i] = status;
        out.target[j] = status;
    }
}

/// The marking of lines without their comments (see LineDiffOptions::ignoreComments); false
/// when it leaves every line unchanged.
bool markWithoutComments(const QStringList &source, const QStringList &target, ObjectType objectType,
                         const LineDiffOptions &options, LineStatuses &out)
{
    QVector<bool> sourceCommentOnly, targetCommentOnly;
    const QStringList sourceStripped = StripCommentsFromLines(source, sourceCommentOnly);
    const QStringList targetStripped = StripCommentsFromLines(target, targetCommentOnly);
    QStringList sourceKept, targetKept;
    QVector<long> sourceAt, targetAt;
    for (long i = 0; i < source.size(); ++i)
        if (!sourceCommentOnly.at(i)) {
            sourceKept.append(sourceStripped.at(i));
            sourceAt.append(i);
        }
    for (long j = 0; j < target.size(); ++j)
        if (!targetCommentOnly.at(j)) {
            targetKept.append(targetStripped.at(j));
            targetAt.append(j);
        }
    LineDiffOptions plain = options;
    plain.ignoreComments = false;
    const LineStatuses kept = ComputeLineStatuses(sourceKept, targetKept, objectType, plain);
    const auto allUnchanged = [](const QVector<long> &statuses) {
        return std::all_of(statuses.begin(), statuses.end(), [](long s) { return s == kLineUnchanged; });
    };
    if (allUnchanged(kept.source) && allUnchanged(kept.target))
        return false;
    out.source.fill(kLineUnchanged, source.size());
    out.target.fill(kLineUnchanged, target.size());
    for (qsizetype k = 0; k < sourceAt.size(); ++k)
        out.source[sourceAt.at(k)] = kept.source.at(k);
    for (qsizetype k = 0; k < targetAt.size(); ++k)
        out.target[targetAt.at(k)] = kept.target.at(k);
    return true;
}

} // namespace

long ColorForStatus(long status)
{
    switch (status) {
    case kLineNotMarked: return 0x00FFFF;
    case kLineUnchanged: return 0xFFFFFF;
    case kLineChanged: return 0xC0FFC0;
    case kLineInserted: return 0xD9C37A;
    case kLineDeleted: return 0xC0C0FF;
    default: return 0;
    }
}

LineDiffOptions LineDiffOptions::fromSettings()
{
    LineDiffOptions o;
    o.ignoreWhitespace = gblnIgnoreWhitespace;
    o.caseSensitive = gblnCaseSensitive;
    o.ignoreComments = gblnIgnoreComments;
    return o;
}

LineStatuses ComputeLineStatuses(const QStringList &source, const QStringList &target, ObjectType objectType,
                                 const LineDiffOptions &options)
{
    LineStatuses out;
    out.source.fill(kLineNotMarked, source.size());
    out.target.fill(kLineNotMarked, target.size());
    if (options.ignoreComments && markWithoutComments(source, target, objectType, options, out))
        return out;
    if (objectType == 50)
        markTableLines(source, target, options, out);
    else
        markScriptLines(source, target, options, out);
    return out;
}

QString StripExtraColInfo(const QString &text)
{
    QString t = text;
    qsizetype p = t.indexOf(QLatin1String("CONSTRAINT"), 1);
    if (p > 0)
        t.truncate(p);
    p = t.indexOf(QLatin1String("DEFAULT"), 1);
    if (p > 0)
        t.truncate(p);
    qsizetype b = 0;
    qsizetype e = t.size();
    while (b < e && t.at(b) == u' ')
        ++b;
    while (e > b && t.at(e - 1) == u' ')
        --e;
    return t.mid(b, e - b);
}

void ColorLines_ByStatus(TextView *View, const QVector<CompLine> &Lines, long Count)
{
    long i = 1;
    while (i <= Count && i < Lines.size()) {
        long j = i;
        while (j + 1 <= Count && j + 1 < Lines.size() && Lines.at(j + 1).Status == Lines.at(i).Status)
            ++j;
        ColorTextRange(View, ColorForStatus(Lines.at(i).Status), Lines.at(i).StartPos, Lines.at(j).EndPos);
        i = j + 1;
    }
}

void Mark_Differences(TextView *SourceView, TextView *TargetView, QVector<CompLine> &SourceLines,
                      QVector<CompLine> &TargetLines, long &ErrorFlag, ObjectType objectType)
{
    ErrorFlag = 0;
    RunGuarded(kModule, QStringLiteral("Mark_Differences"), [&] {
        if (SourceView->toPlainText() == TargetView->toPlainText())
            return;
        const long sourceCount = TXText_ConvTextToArray(SourceView, SourceLines, ErrorFlag);
        long targetCount = 0;
        if (ErrorFlag == 0)
            targetCount = TXText_ConvTextToArray(TargetView, TargetLines, ErrorFlag);
        if (ErrorFlag != 0) {
            MessageService::show(QStringLiteral("Error occurred."));
            return;
        }
        if (sourceCount == 0 && targetCount == 0)
            return;
        QStringList source, target;
        source.reserve(sourceCount);
        target.reserve(targetCount);
        for (long i = 1; i <= sourceCount; ++i)
            source.append(SourceLines.at(i).Text);
        for (long i = 1; i <= targetCount; ++i)
            target.append(TargetLines.at(i).Text);
        const LineStatuses statuses = ComputeLineStatuses(source, target, objectType, LineDiffOptions::fromSettings());
        for (long i = 1; i <= sourceCount; ++i)
            SourceLines[i].Status = statuses.source.at(i - 1);
        for (long i = 1; i <= targetCount; ++i)
            TargetLines[i].Status = statuses.target.at(i - 1);
        ColorLines_ByStatus(SourceView, SourceLines, sourceCount);
        ColorLines_ByStatus(TargetView, TargetLines, targetCount);
    });
}
