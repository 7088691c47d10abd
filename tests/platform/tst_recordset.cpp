#include <QtTest>

#include "platform/ado/Recordset.h"

using namespace ado;

namespace {
// A source that hands out its rows one at a time and counts rewinds, like a server cursor.
class CountingSource : public RowSource
{
public:
    explicit CountingSource(int n) : m_n(n) {}
    QVector<FieldInfo> fields() const override
    {
        return {{QStringLiteral("id"), FieldType::Integer, QStringLiteral("int")},
                {QStringLiteral("ID"), FieldType::Text, QStringLiteral("nvarchar")}};
    }
    bool fetch(QVector<QVariant> *row) override
    {
        if (m_next >= m_n)
            return false;
        *row = {QVariant(qlonglong(m_next)), QVariant(QString::number(m_next * 10))};
        ++m_next;
        return true;
    }
    bool rewind() override { m_next = 0; ++rewinds; return true; }
    int rewinds = 0;

private:
    int m_n;
    int m_next = 0;
};
} // namespace

class tst_Recordset : public QObject
{
    Q_OBJECT
private slots:
    void streamsInBlocksAndRereads_data();
    void streamsInBlocksAndRereads();
    void swappedRowsReadOnAndReread_data();
    void swappedRowsReadOnAndReread();
    void closedAndEmpty();
    void binaryReadsAsUtf16();
    void columnRowsGiveBackWhatWentIn();
};

void tst_Recordset::streamsInBlocksAndRereads_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cache");
    QTest::newRow("empty") << 0 << 5;
    QTest::newRow("one row, cache 1") << 1 << 1;
    QTest::newRow("exact blocks") << 10 << 5;
    QTest::newRow("partial last block") << 11 << 5;
    QTest::newRow("all in first block") << 4 << 50;
}

void tst_Recordset::streamsInBlocksAndRereads()
{
    QFETCH(int, rows);
    QFETCH(int, cache);
    auto src = std::make_shared<CountingSource>(rows);
    Recordset rs(src);
    rs.setCacheSize(cache);
    rs.moveFirst();
    QCOMPARE(rs.eof(), rows == 0);
    for (int pass = 0; pass < 2; ++pass) {
        int seen = 0;
        for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
            QCOMPARE(rs.value(0).toLongLong(), qlonglong(seen));
            QCOMPARE(rs.text(QStringLiteral("Id")), QString::number(seen));  // first of the repeated name
            ++seen;
        }
        QCOMPARE(seen, rows);
    }
    QCOMPARE(rs.recordCount(), qint64(rows));
}

void tst_Recordset::swappedRowsReadOnAndReread_data()
{
    QTest::addColumn<int>("cache");
    QTest::newRow("all in first block") << 50;
    QTest::newRow("blocks of 3") << 3;
}

void tst_Recordset::swappedRowsReadOnAndReread()
{
    // A reader takes every row by exchange, giving back values of other rows (and of other
    // kinds) for the record set to read into; a second pass still reads the rows themselves.
    QFETCH(int, cache);
    auto src = std::make_shared<CountingSource>(7);
    Recordset rs(src);
    rs.setCacheSize(cache);
    QVector<QVariant> given = {QVariant(QStringLiteral("stale")), QVariant(qlonglong(99)), QVariant(3.5)};
    int seen = 0;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        rs.swapRow(&given);
        QCOMPARE(given, (QVector<QVariant>{QVariant(qlonglong(seen)), QVariant(QString::number(seen * 10))}));
        ++seen;
    }
    QCOMPARE(seen, 7);
    seen = 0;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        QCOMPARE(rs.value(0).toLongLong(), qlonglong(seen));
        QCOMPARE(rs.text(1), QString::number(seen * 10));
        ++seen;
    }
    QCOMPARE(seen, 7);
    QCOMPARE(src->rewinds, 1);
}

void tst_Recordset::closedAndEmpty()
{
    Recordset closed;
    QVERIFY(!closed.isOpen());
    QVERIFY(closed.eof());
    QVERIFY(closed.value(0).isNull());
    QCOMPARE(closed.fieldIndex(QStringLiteral("x")), -1);

    Recordset rs(std::make_shared<MemoryRowSource>(QVector<FieldInfo>{{QStringLiteral("a"), FieldType::Unknown, QString()}},
                                                   QVector<QVector<QVariant>>{{QVariant()}}));
    QVERIFY(rs.isNull(0));
    QCOMPARE(rs.text(0), QString());
    QVERIFY(rs.value(7).isNull());
    rs.close();
    QVERIFY(rs.eof());
}

void tst_Recordset::binaryReadsAsUtf16()
{
    const QString s = QStringLiteral("CREATE PROC [Größe] AS SELECT 1");
    const QByteArray bytes(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
    QCOMPARE(valueToText(bytes), s);
    QCOMPARE(valueToText(QDateTime(QDate(2024, 2, 29), QTime(13, 5, 9))),
             QStringLiteral("2024-02-29 13:05:09"));
}

void tst_Recordset::columnRowsGiveBackWhatWentIn()
{
    // Per column: one kind with NULLs anywhere, only NULLs, kinds mixed, and the edge values;
    // the texts of the last but one are Latin-1 until the third, of the last Latin-1 throughout.
    // The last column holds values of 100 ns: a datetimeoffset, a datetime2 and a time.
    const QDateTime zoned = QDateTime::currentDateTime();
    using tsql::DateTimeValue;
    const QVariant offset = DateTimeValue::dateTimeOffset(QDate(2024, 2, 29), 123456789, -330).toVariant();
    const QVariant precise = DateTimeValue::dateTime2(QDate(1, 1, 1), DateTimeValue::kTicksPerDay - 1, 7).toVariant();
    const QVariant tick = DateTimeValue::time(1, 7).toVariant();
    const QVector<QVector<QVariant>> rows = {
        {QVariant(), QVariant(qlonglong(std::numeric_limits<qint64>::min())), QStringLiteral("Łódź"), QVariant(), QVariant(1), QByteArray("\0\1", 2), QDateTime(QDate(2024, 2, 29), QTime(13, 5, 9, 7), Qt::UTC), QDate(1, 1, 1), QTime(0, 0), true, QStringLiteral("café"), QStringLiteral("naïve ÿ"), offset},
        {1.5, QVariant(), QString(), QVariant(), QStringLiteral("text"), QByteArray(), QVariant(), QVariant(), QTime(23, 59, 59, 999), QVariant(), QStringLiteral("plain"), QVariant(), QVariant()},
        {QVariant(), QVariant(qlonglong(std::numeric_limits<qint64>::max())), QStringLiteral("東京"), QVariant(), QVariant(), QByteArray("xyz"), zoned, QDate(9999, 12, 31), QVariant(), false, QStringLiteral("Ωmega after Latin-1"), QStringLiteral("é"), precise},
        {-0.0, QVariant(qlonglong(0)), QVariant(), QVariant(), 2.5, QVariant(), QDateTime(QDate(1753, 1, 1), QTime(0, 0), Qt::UTC), QDate(2024, 2, 29), QTime(12, 0), QVariant(), QVariant(), QString(), tick},
    };
    QVector<FieldInfo> fields;
    for (int c = 0; c < rows.first().size(); ++c)
        fields.append({QStringLiteral("c%1").arg(c), FieldType::Unknown, QString()});
    auto source = std::make_shared<ColumnRowSource>(fields);
    for (const auto &row : rows)
        source->append(row);
    source->squeeze();
    QCOMPARE(source->knownRowCount(), qint64(rows.size()));
    Recordset rs(source, 2);
    for (int pass = 0; pass < 2; ++pass) {
        int r = 0;
        for (rs.moveFirst(); !rs.eof(); rs.moveNext(), ++r) {
            for (int c = 0; c < fields.size(); ++c) {
                const QVariant want = rows.at(r).at(c);
                const QVariant got = rs.value(c);
                QVERIFY2(got.isNull() == want.isNull() && got.typeId() == (want.isNull() ? got.typeId() : want.typeId()) && got == want,
                         qPrintable(QStringLiteral("row %1 column %2: %3 for %4").arg(r).arg(c).arg(got.toString(), want.toString())));
            }
        }
        QCOMPARE(r, int(rows.size()));
    }
}

QTEST_MAIN(tst_Recordset)
#include "tst_recordset.moc"
