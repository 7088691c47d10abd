// The object-type flags of a comparison: one-type texts, the validity test, decoding of
// short texts, and the position of a one-flag text.

#include "core/EncObjTypes.h"

#include <QtTest>

class TestEncObjTypes : public QObject
{
    Q_OBJECT

private slots:
    void oneType_data();
    void oneType();
    void decode_data();
    void decode();
};

void TestEncObjTypes::oneType_data()
{
    QTest::addColumn<long>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<long>("index");
    QTest::newRow("tables") << 50L << "1,0,0,0,0,0,0,0" << 0L;
    QTest::newRow("procedures") << 10L << "0,1,0,0,0,0,0,0" << 1L;
    QTest::newRow("relationships") << 60L << "0,0,0,0,0,1,0,0" << 5L;
    QTest::newRow("permissions") << 90L << "0,0,0,0,0,0,0,1" << 7L;
    QTest::newRow("none") << 0L << "0,0,0,0,0,0,0,0" << -1L;
    QTest::newRow("indexes have no flag") << 70L << "" << -1L;
}

void TestEncObjTypes::oneType()
{
    QFETCH(long, type);
    QFETCH(QString, text);
    QFETCH(long, index);
    QCOMPARE(ObjTypeToEncObjTypes(type), text);
    QCOMPARE(EncObjTypesToIndex(text), index);
}

void TestEncObjTypes::decode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("decoded");   // re-encoded flags after decoding onto all-ticked
    QTest::newRow("two flags") << "1,0,1,0,0,0,0,0" << true << "1,0,1,0,0,0,0,0";
    QTest::newRow("six flags") << "1,0,0,0,0,0" << true << "1,0,0,0,0,0,0,0";
    QTest::newRow("seven flags") << "0,0,0,0,0,0,1" << true << "0,0,0,0,0,0,1,0";
    QTest::newRow("empty") << "" << false << "1,1,1,1,1,1,1,1";
    QTest::newRow("five flags") << "1,0,0,0,0" << false << "1,1,1,1,1,1,1,1";
    QTest::newRow("wrong separators") << "1;0;0;0;0;0;0;0" << false << "1,1,1,1,1,1,1,1";
}

void TestEncObjTypes::decode()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, decoded);
    QCOMPARE(IsValidEncObjTypes(text), valid);
    ObjTypeFlags f;
    f.fill(true);
    QCOMPARE(DecodeObjTypeCheckboxes(text, f), valid);
    QCOMPARE(EncodeObjTypeCheckboxes(f), decoded);
    QCOMPARE(EncObjTypesToIndex(text) >= 0, false);
}

QTEST_MAIN(TestEncObjTypes)
#include "tst_encobjtypes.moc"
