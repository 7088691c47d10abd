#include <QtTest>

#include "platform/ado/Recordset.h"

// What readers of catalog rows ask of a record set per row: the text of a date and time value
// (written digit by digit for the usual years, it must be the very text the general formatter
// gives, in every time spec and at the edges) and a field found by its name.
class tst_RecordsetRowReads : public QObject
{
    Q_OBJECT

private slots:
    void sameAsFormatter_data()
    {
        QTest::addColumn<QDateTime>("value");
        const QTime noon(12, 0);
        QTest::newRow("usual") << QDateTime(QDate(2024, 2, 29), QTime(13, 5, 9));
        QTest::newRow("midnight") << QDateTime(QDate(2000, 1, 1), QTime(0, 0));
        QTest::newRow("last millisecond") << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999));
        QTest::newRow("year 1") << QDateTime(QDate(1, 1, 1), noon);
        QTest::newRow("year 999") << QDateTime(QDate(999, 6, 7), noon);
        QTest::newRow("year 9999") << QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59));
        QTest::newRow("year 10000") << QDateTime(QDate(10000, 1, 1), noon);
        QTest::newRow("before year 1") << QDateTime(QDate(-45, 3, 15), noon);
        QTest::newRow("UTC") << QDateTime(QDate(2021, 7, 4), QTime(8, 9, 10), Qt::UTC);
        QTest::newRow("offset") << QDateTime(QDate(2021, 7, 4), QTime(8, 9, 10), Qt::OffsetFromUTC, -5 * 3600);
        QTest::newRow("invalid") << QDateTime();
    }

    void sameAsFormatter()
    {
        QFETCH(QDateTime, value);
        QCOMPARE(ado::valueToText(QVariant(value)), value.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    }

    void fieldByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("index");
        QTest::newRow("exact") << QStringLiteral("Name") << 1;
        QTest::newRow("letter case ignored, first of that name") << QStringLiteral("ID") << 0;
        QTest::newRow("longer name") << QStringLiteral("ids") << 2;
        QTest::newRow("accented letters") << QStringLiteral("\u00c9T\u00c9") << 3;
        QTest::newRow("prefix of a name") << QStringLiteral("nam") << -1;
        QTest::newRow("empty") << QString() << -1;
    }

    void fieldByName()
    {
        QFETCH(QString, name);
        QFETCH(int, index);
        using ado::FieldInfo;
        using ado::FieldType;
        const QVector<FieldInfo> fields = {{QStringLiteral("id"), FieldType::Integer, QStringLiteral("int")},
                                           {QStringLiteral("Name"), FieldType::Text, QStringLiteral("nvarchar")},
                                           {QStringLiteral("IDs"), FieldType::Text, QStringLiteral("nvarchar")},
                                           {QStringLiteral("\u00e9t\u00e9"), FieldType::Text, QStringLiteral("nvarchar")},
                                           {QStringLiteral("Id"), FieldType::Integer, QStringLiteral("int")}};
        ado::MemoryRowSource source(fields, {{1, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), 2}});
        const ado::Recordset rs = ado::Recordset::fetchAll(source);
        QCOMPARE(rs.fieldIndex(name), index);
    }
};

QTEST_MAIN(tst_RecordsetRowReads)
#include "tst_recordset_rowreads.moc"
