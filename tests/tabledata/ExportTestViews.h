/*
 * Shared helpers for the export tests. FakeGrid and FakeReport answer the export writers' view
 * interfaces from plain in-memory vectors. RecordingUi stands in for the progress interface,
 * logging each call and setting the global cancel flag at a chosen row. matchesGolden and its
 * macro compare written bytes with a stored file under the source tree.
 */
#pragma once

// Views, golden-file comparison and a recording run UI shared by the export tests.

#include "core/CancelFlags.h"
#include "core/RunFlags.h"
#include "tabledata/ExportFile.h"
#include "tabledata/ExportWriters.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QList>
#include <QStringList>
#include <QVector>
#include <QtTest>

namespace exporttest {

struct FakeCell {
    QString text;
    // These defaults are also what addRow gives cells that it is not told to change.
    long back = 0xFFFFFF;
    long fore = 0;
};

/// A grid held as rows of cells; row 0 is the header.
class FakeGrid : public ExportGridView
{
public:
    QVector<QVector<FakeCell>> cells;
    long alternate = 0xFFFF00;
    QVector<bool> numeric;   ///< per column; none when shorter

    int rowCount() const override { return int(cells.size()); }
    // With no rows there are no columns; otherwise the width of the header row sets the count.
    int columnCount() const override { return cells.isEmpty() ? 0 : int(cells.first().size()); }
    // at() asserts in debug builds when a row or column is out of range.
    QString cellText(int r, int c) const override { return cells.at(r).at(c).text; }
    long cellBackColor(int r, int c) const override { return cells.at(r).at(c).back; }
    long cellTextColor(int r, int c) const override { return cells.at(r).at(c).fore; }
    long alternateRowColor() const override { return alternate; }
    bool columnIsNumeric(int c) const override { return numeric.value(c, false); }

    // Every cell in the row gets the same back value; cells whose index is in redColumns get text
    // value 0x0000FF and the rest get 0.
    void addRow(const QStringList &texts, long back = 0xFFFFFF, const QList<int> &redColumns = {})
    {
        QVector<FakeCell> row;
        for (int c = 0; c < texts.size(); ++c)
            row.append({texts.at(c), back, redColumns.contains(c) ? 0x0000FFL : 0L});
        cells.append(row);
    }
};

class FakeReport : public ExportReportView
{
public:
    QStringList captions;
    QVector<QStringList> rows;
    QList<QPair<int, int>> numericCells;   ///< (row, column) of the cells that hold numbers
    int rowCount() const override { return int(rows.size()); }
    int columnCount() const override { return int(captions.size()); }
    QString columnCaption(int c) const override { return captions.at(c); }
    // A row shorter than the captions reads as empty strings past its end.
    QString cellText(int r, int c) const override { return c < rows.at(r).size() ? rows.at(r).at(c) : QString(); }
    bool cellIsNumeric(int r, int c) const override { return numericCells.contains(qMakePair(r, c)); }
};

/// Records the progress calls; sets gblnCancelProcess when row `cancelAt` comes.
class RecordingUi : public ExportRunUi
{
public:
    long long cancelAt = -1;
    // Stays -2 until initProgress runs, so a test can tell whether it was called.
    long long max = -2;
    QList<long long> rowsSeen;
    int ends = 0;
    QWidget *owner() const override { return nullptr; }
    void initProgress(long long m) override { max = m; }
    void updateProgress(long long row) override
    {
        rowsSeen.append(row);
        // The flag is set here but never cleared, so tests must reset gblnCancelProcess
        // themselves.
        if (row == cancelAt)
            gblnCancelProcess = true;
    }
    void endProgress() override { ++ends; }
};

inline QString goldenDir()
{
    return QStringLiteral(QVN_SOURCE_DIR "/tests/tabledata/golden/");
}

/// Compares bytes with a golden file. QVN_UPDATE_GOLDEN=1 rewrites the file instead; a
/// mismatch leaves the actual bytes beside the build for inspection.
inline bool matchesGolden(const QByteArray &actual, const QString &name, QString *why)
{
    const QString path = goldenDir() + name;
    // Only the exact value '1' triggers a rewrite, and a rewritten file counts as a match without
    // any comparison.
    if (qEnvironmentVariable("QVN_UPDATE_GOLDEN") == QLatin1String("1")) {
        QDir().mkpath(goldenDir());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(actual);
        return true;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("missing golden file ") + path;
        return false;
    }
    const QByteArray expected = f.readAll();
    if (expected == actual)
        return true;
    // The actual bytes are written beside the build output with a golden-actual- prefix.
    const QString out = QStringLiteral(QVN_BINARY_DIR "/golden-actual-") + name;
    QFile a(out);
    if (a.open(QIODevice::WriteOnly))
        a.write(actual);
    // at ends at the first differing offset, or at the shorter length when one array is a prefix
    // of the other; 'abc' against 'abd' gives 2.
    qsizetype at = 0;
    while (at < expected.size() && at < actual.size() && expected.at(at) == actual.at(at))
        ++at;
    *why = QStringLiteral("%1 differs from its golden file at byte %2; actual bytes in %3")
               .arg(name)
               .arg(at)
               .arg(out);
    return false;
}

// The do/while(false) wrapper makes the macro one statement after an unbraced if; QFAIL then
// leaves the calling test function.
#define QVN_COMPARE_GOLDEN(bytes, name)                                                   \
    do {                                                                                  \
        QString why_;                                                                     \
        if (!exporttest::matchesGolden((bytes), (name), &why_))                           \
            QFAIL(qPrintable(why_));                                                      \
    } while (false)

} // namespace exporttest
