// The analyser's tally used as the analyser uses it: one tally cleared and filled again for
// column after column. Whatever came before, each column's distinct values, counts and
// order of first appearance are those of a plain count by the shown text.

#include "tabledata/ValueTally.h"
#include "tabledata/ValueText.h"

#include <QDateTime>
#include <QHash>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

struct Column {
    QVector<QVariant> values;
    QVector<ado::FieldInfo> fields; ///< one per value
};

ado::FieldInfo fieldOf(const char *type)
{
    ado::FieldInfo f;
    f.sqlTypeName = QLatin1String(type);
    return f;
}

/// `n` values of `distinct` floating point numbers, in a shuffled repeating order.
Column doubles(int n, int distinct)
{
    Column c;
    const ado::FieldInfo f = fieldOf("float");
    const double specials[] = {0.0, -0.0, std::numeric_limits<double>::infinity(), 1e300, -2.5e-308, 1.0 / 3.0};
    for (int i = 0; i < n; ++i) {
        const int k = int((quint64(i) * 2654435761ULL) % quint64(distinct));
        c.values.append(k < 6 ? specials[k] : double(k) / 7.0);
        c.fields.append(f);
    }
    return c;
}

/// Date-times read through fields of different scales in turn: the same value shows
/// differently in each.
Column dateTimes(int n)
{
    Column c;
    const ado::FieldInfo kinds[] = {fieldOf("datetime"), fieldOf("datetime2(7)"), fieldOf("datetime2(0)"), fieldOf("smalldatetime")};
    for (int i = 0; i < n; ++i) {
        c.values.append(QDateTime(QDate(2024, 1, 1 + i % 28), QTime(10, i % 60, 0, (i * 7) % 1000), Qt::UTC));
        c.fields.append(kinds[(i / 3) % 4]);
    }
    return c;
}

Column integers(int n, int distinct)
{
    Column c;
    const ado::FieldInfo f = fieldOf("int");
    for (int i = 0; i < n; ++i) {
        c.values.append(qlonglong((quint64(i) * 40503ULL) % quint64(distinct)));
        c.fields.append(f);
    }
    return c;
}

Column texts(int n, int distinct)
{
    Column c;
    const ado::FieldInfo f = fieldOf("nvarchar");
    for (int i = 0; i < n; ++i) {
        const int k = i % distinct;
        c.values.append(k == 0 ? QVariant() : QVariant(k % 2 ? QStringLiteral("v%1").arg(k) : QStringLiteral("\u65e5%1").arg(k)));
        c.fields.append(f);
    }
    return c;
}

/// Texts of lengths about the one a tally keeps in its entries, alike but for their last
/// characters or their lengths: digits zero-padded to 6 to 9 places, wide ones, some ending
/// in U+0000.
Column shortTexts(int n, int distinct)
{
    Column c;
    const ado::FieldInfo f = fieldOf("nvarchar");
    for (int i = 0; i < n; ++i) {
        const int k = int((quint64(i) * 7919ULL) % quint64(distinct));
        QString t = QStringLiteral("%1").arg(k / 6, 6 + k % 4, 10, QLatin1Char('0'));
        if (k % 6 == 4)
            t = QStringLiteral("\u65e5") + t.right(3 + k % 2);
        else if (k % 6 == 5)
            t.append(QChar(0));
        c.values.append(t);
        c.fields.append(f);
    }
    return c;
}

QStringList tallied(ValueTally &t, const Column &c)
{
    t.clear();
    t.reserve(c.values.size());
    for (qsizetype i = 0; i < c.values.size(); ++i)
        t.add(c.values.at(i), c.fields.at(i));
    QStringList out{QString::number(t.rows()), QString::number(t.distinct())};
    for (const bool most : {true, false})
        for (const ValueTally::Entry &e : t.top(25, most))
            out << e.text + QLatin1Char('=') + QString::number(e.count) + QLatin1Char('@') + QString::number(e.firstSeen);
    return out;
}

/// The same figures from a plain count of ValueText::display's texts.
QStringList counted(const Column &c)
{
    QHash<QString, int> index;
    QVector<QPair<QString, long long>> entries;
    for (qsizetype i = 0; i < c.values.size(); ++i) {
        const QString text = ValueText::display(c.values.at(i), c.fields.at(i));
        auto it = index.find(text);
        if (it == index.end()) {
            index.insert(text, int(entries.size()));
            entries.append({text, 1});
        } else {
            ++entries[*it].second;
        }
    }
    QStringList out{QString::number(c.values.size()), QString::number(entries.size())};
    for (const bool most : {true, false}) {
        QVector<int> order(entries.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return most ? entries.at(a).second > entries.at(b).second : entries.at(a).second < entries.at(b).second;
        });
        for (int k = 0; k < qMin(25, int(order.size())); ++k)
            out << entries.at(order.at(k)).first + QLatin1Char('=') + QString::number(entries.at(order.at(k)).second)
                       + QLatin1Char('@') + QString::number(order.at(k));
    }
    return out;
}

} // namespace

class TestValueTallyColumns : public QObject
{
    Q_OBJECT

private slots:
    void columnAfterColumn_data();
    void columnAfterColumn();
};

void TestValueTallyColumns::columnAfterColumn_data()
{
    QTest::addColumn<QVector<int>>("kinds"); // the columns in turn: 0 doubles of few values, 1 doubles of many,
                                             // 2 date-times, 3 integers of many values, 4 texts,
                                             // 5 integers of so many values that the table grows
                                             // to megabytes, 6 texts of about 8 bytes
    QTest::newRow("few floating values after many integers") << QVector<int>{3, 0};
    QTest::newRow("more floating values than are kept") << QVector<int>{0, 1, 0};
    QTest::newRow("date-times of several scales after floating values") << QVector<int>{1, 2, 2};
    QTest::newRow("texts, integers and texts again") << QVector<int>{4, 3, 4, 0};
    QTest::newRow("a large column between small ones") << QVector<int>{0, 5, 4, 5};
    QTest::newRow("texts of about the length kept in an entry") << QVector<int>{6, 4, 6};
}

void TestValueTallyColumns::columnAfterColumn()
{
    QFETCH(QVector<int>, kinds);
    ValueTally t;
    for (const int kind : kinds) {
        const Column c = kind == 0   ? doubles(60000, 997)
                         : kind == 1 ? doubles(60000, 40000)
                         : kind == 2 ? dateTimes(30000)
                         : kind == 3 ? integers(150000, 120000)
                         : kind == 5 ? integers(700000, 640000)
                         : kind == 6 ? shortTexts(60000, 24000)
                                     : texts(50000, 3001);
        QCOMPARE(tallied(t, c), counted(c));
    }
}

QTEST_GUILESS_MAIN(TestValueTallyColumns)
#include "tst_valuetally_columns.moc"
