// Line marking and normalisation of large scripts. Two 20,000-line scripts that differ in
// 1% of their lines (changed, inserted and deleted lines spread over the text): the status
// computation alone (status_ms), the same for two unrelated scripts (status_unrelated_ms),
// and the whole marking of two offscreen script views, split, statuses and painting
// (paint_ms). Then the normalisation passes (comment removal, whitespace test, column
// order) at 20,000 and 200,000 lines, each and together, and the ratio of the totals
// (linear growth gives about 10).
// Times are the best of several runs, in milliseconds.
#include "core/Settings.h"
#include "platform/widgets/TextView.h"
#include "structure/LineDiff.h"
#include "structure/ScriptNormalisation.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <functional>

namespace {

QStringList script(int lines, const QString &tag)
{
    QStringList out;
    out.reserve(lines);
    for (int i = 0; i < lines; ++i) {
        switch (i % 10) {
        case 0: out.append(QStringLiteral("BEGIN")); break;
        case 5: out.append(QString()); break;
        case 9: out.append(QStringLiteral("END")); break;
        default:
            out.append(QStringLiteral("    SELECT col%1, name, value FROM dbo.%2%3 WHERE id = %1 -- note %1")
                           .arg(i)
                           .arg(tag)
                           .arg(i % 97));
        }
    }
    return out;
}

/// 1% of the lines differ: every 100th line in turn changed, a line inserted before it,
/// or the line deleted.
QStringList onePercentOff(const QStringList &source)
{
    QStringList out;
    out.reserve(source.size() + 100);
    for (int i = 0; i < source.size(); ++i) {
        if (i % 100 != 50) {
            out.append(source.at(i));
            continue;
        }
        switch ((i / 100) % 3) {
        case 0: out.append(source.at(i) + QStringLiteral(" AND changed = 1")); break;
        case 1:
            out.append(QStringLiteral("    PRINT 'inserted %1'").arg(i));
            out.append(source.at(i));
            break;
        default: break; // deleted
        }
    }
    return out;
}

double best(int runs, const std::function<void()> &work)
{
    double result = 1e300;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        work();
        result = std::min(result, t.nsecsElapsed() / 1e6);
    }
    return result;
}

struct Normalisation {
    double stripMs = 0;
    double whitespaceMs = 0;
    double columnOrderMs = 0;
    double total() const { return stripMs + whitespaceMs + columnOrderMs; }
};

Normalisation normalisation(int lines)
{
    const QStringList a = script(lines, QStringLiteral("T"));
    QStringList b = a;
    std::reverse(b.begin(), b.end());
    const QString textA = a.join(QLatin1String("\r\n"));
    const QString textB = b.join(QLatin1String("\r\n"));
    volatile bool sink = false;
    Normalisation n;
    QString strippedA, strippedB;
    n.stripMs = best(3, [&] {
        strippedA = StripCommentsFromProc(textA);
        strippedB = StripCommentsFromProc(textB);
    });
    n.whitespaceMs = best(3, [&] { sink = CompareIgnoringWhiteSpaces(strippedA, strippedB, false); });
    n.columnOrderMs = best(3, [&] { sink = CompareProcs_IgnoreColumnsOrder(a, b, otTable); });
    return n;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QStringList source = script(20000, QStringLiteral("T"));
    const QStringList target = onePercentOff(source);
    const QStringList unrelated = script(20000, QStringLiteral("Other"));
    LineDiffOptions options;

    LineStatuses statuses;
    const double statusMs = best(5, [&] { statuses = ComputeLineStatuses(source, target, otProcedure, options); });
    long changed = 0;
    for (long s : statuses.target)
        changed += s != kLineUnchanged;
    const double unrelatedMs = best(3, [&] { ComputeLineStatuses(source, unrelated, otProcedure, options); });

    const QString sourceText = source.join(QLatin1String("\r\n"));
    const QString targetText = target.join(QLatin1String("\r\n"));
    double paintMs = 1e300;
    for (int run = 0; run < 3; ++run) {
        TextView sourceView, targetView;
        sourceView.resize(800, 600);
        targetView.resize(800, 600);
        sourceView.show();
        targetView.show();
        sourceView.setPlainText(sourceText);
        targetView.setPlainText(targetText);
        QApplication::processEvents();
        QVector<CompLine> sourceLines, targetLines;
        long errorFlag = 0;
        QElapsedTimer t;
        t.start();
        Mark_Differences(&sourceView, &targetView, sourceLines, targetLines, errorFlag, otProcedure);
        QApplication::processEvents();
        paintMs = std::min(paintMs, t.nsecsElapsed() / 1e6);
    }

    const Normalisation norm20k = normalisation(20000);
    const Normalisation norm200k = normalisation(200000);

    std::printf("lines=%lld\n", static_cast<long long>(source.size()));
    std::printf("target_lines_marked=%ld\n", changed);
    std::printf("status_ms=%.1f\n", statusMs);
    std::printf("status_unrelated_ms=%.1f\n", unrelatedMs);
    std::printf("paint_ms=%.1f\n", paintMs);
    std::printf("normalise_20k_ms=%.1f\n", norm20k.total());
    std::printf("normalise_200k_ms=%.1f\n", norm200k.total());
    std::printf("normalise_growth_ratio=%.2f\n", norm200k.total() / norm20k.total());
    std::printf("strip_comments_20k_ms=%.1f\n", norm20k.stripMs);
    std::printf("strip_comments_200k_ms=%.1f\n", norm200k.stripMs);
    std::printf("whitespace_20k_ms=%.1f\n", norm20k.whitespaceMs);
    std::printf("whitespace_200k_ms=%.1f\n", norm200k.whitespaceMs);
    std::printf("column_order_20k_ms=%.1f\n", norm20k.columnOrderMs);
    std::printf("column_order_200k_ms=%.1f\n", norm200k.columnOrderMs);
    return 0;
}
