// The object-type flags of a comparison: one-type texts, the validity test, decoding of
// short texts, and the position of a one-flag text; the table of object types they are
// read from: its orders and its codes.

#include "core/EncObjTypes.h"
#include "core/ObjectTypeTable.h"

#include <QSet>

#include <QtTest>

class TestEncObjTypes : public QObject
{
    Q_OBJECT

private slots:
    void oneType_data();
    void oneType();
    void decode_data();
    void decode();
    void typeOrders_data();
    void typeOrders();
    void rowsAreUnique();
    void everyFlagRoundTrips();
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
    QCOMPARE(ObjTypeToEncObjTypes(ObjectTypeOf(type)), text);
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

using TypeCodes = QList<long>;

void TestEncObjTypes::typeOrders_data()
{
    QTest::addColumn<bool>("constraints");
    QTest::addColumn<bool>("permissions");
    QTest::addColumn<TypeCodes>("chooser");
    QTest::addColumn<TypeCodes>("compareAll");
    const TypeCodes six = {50, 10, 20, 30, 40, 60};
    QTest::newRow("neither switch") << false << false << six << six;
    QTest::newRow("constraints analysed") << true << false << (six + TypeCodes{80}) << (six + TypeCodes{80});
    // Permissions are offered in the chooser and as a box, but no run compares them.
    QTest::newRow("permissions compared") << false << true << (six + TypeCodes{90}) << six;
    QTest::newRow("both") << true << true << (six + TypeCodes{80, 90}) << (six + TypeCodes{80});
}

void TestEncObjTypes::typeOrders()
{
    QFETCH(bool, constraints);
    QFETCH(bool, permissions);
    QFETCH(TypeCodes, chooser);
    QFETCH(TypeCodes, compareAll);
    TypeCodes offered, sections;
    for (const ObjectTypeRow &row : kObjectTypeRows)
        if (IsTypeShown(row.chooser, constraints, permissions))
            offered << row.type;
    for (int box = 0; box < kEncObjTypeCount; ++box) {
        const ObjectTypeRow *row = FindObjectTypeRowByEncIndex(box);
        if (row && IsTypeShown(row->compareAll, constraints, permissions))
            sections << row->type;
    }
    QCOMPARE(offered, chooser);
    QCOMPARE(sections, compareAll);
    QVERIFY(sections.size() <= kCompareAllTypeCount);
    // The types of the other lists do not follow the switches.
    QCOMPARE(TypeCodes(kDbInfoTypes.begin(), kDbInfoTypes.end()), (TypeCodes{50, 10, 20, 30, 40, 60}));
    QCOMPARE(TypeCodes(kAllObjectsTypes.begin(), kAllObjectsTypes.end()), (TypeCodes{10, 20, 30, 40, 50, 60, 80}));
}

void TestEncObjTypes::rowsAreUnique()
{
    QSet<long> codes;
    QSet<int> flags, options;
    for (const ObjectTypeRow &row : kObjectTypeRows) {
        QVERIFY2(!codes.contains(row.type), qPrintable(QString::number(row.type)));
        codes.insert(row.type);
        QVERIFY(row.singular && row.plural);
        if (row.encIndex >= 0) {
            QVERIFY(!flags.contains(row.encIndex));
            flags.insert(row.encIndex);
            QVERIFY(row.caption);   // the box and the saved comparison's text name it
        }
        if (row.typeOption >= 0) {
            QVERIFY(!options.contains(row.typeOption));
            options.insert(row.typeOption);
        }
        // What a list offers must be listed and scripted.
        if (row.chooser != TypeShown::Never)
            QVERIFY(row.caption && row.script != ScriptKind::None);
        if (row.compareAll != TypeShown::Never)
            QVERIFY(row.encIndex >= 0 && row.script != ScriptKind::None);
        QCOMPARE(FindObjectTypeRow(row.type), &row);
    }
    // The flags leave no gap: the saved texts have one flag per position.
    QCOMPARE(flags.size(), kEncObjTypeCount);
    QCOMPARE(kEncObjTypeCount, 8);
    QCOMPARE(FindObjectTypeRow(ObjectTypeOf(0)), nullptr);
    QCOMPARE(FindObjectTypeRowByEncIndex(kEncObjTypeCount), nullptr);
}

void TestEncObjTypes::everyFlagRoundTrips()
{
    for (int i = 0; i < kEncObjTypeCount; ++i) {
        const ObjectType type = ObjTypeOfEncIndex(i);
        QCOMPARE(EncIndexOfObjType(type), i);
        const QString text = ObjTypeToEncObjTypes(type);
        QCOMPARE(text.size(), 2 * kEncObjTypeCount - 1);
        QCOMPARE(text.at(2 * i), QLatin1Char('1'));
        QCOMPARE(text.count(QLatin1Char('1')), 1);
        QCOMPARE(EncObjTypesToIndex(text), long(i));
        ObjTypeFlags flags{};
        QVERIFY(DecodeObjTypeCheckboxes(text, flags));
        QCOMPARE(EncodeObjTypeCheckboxes(flags), text);
    }
    QCOMPARE(ObjTypeOfEncIndex(-1), ObjectType(0));
    QCOMPARE(ObjTypeOfEncIndex(kEncObjTypeCount), ObjectType(0));
}

QTEST_MAIN(TestEncObjTypes)
#include "tst_encobjtypes.moc"
