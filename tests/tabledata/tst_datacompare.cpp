// The data comparison engine over small tables on the local server: grid rows (number,
// kind, texts, red cells) and figures for each kind of difference, a quadratic reference
// of the key rule on random tables, and failures and cancels in every phase.

#include "TableDataFixture.h"
#include "TestSupport.h"
#include "catalog/DataAccess.h"
#include "catalog/IgnoredColumns.h"
#include "catalog/RecordCount.h"
#include "core/Main.h"
#include "core/Settings.h"
#include "core/SqlText.h"
#include "platform/ado/odbc/OdbcDateTimes.h"
#include "tabledata/DataCompareEngine.h"
#include "tabledata/DiffGridModel.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kInstance = QStringLiteral("DC");

QString kindMark(DiffRowKind k)
{
    switch (k) {
    case DiffRowKind::PairSource: return QStringLiteral("P");
    case DiffRowKind::PairTarget: return QStringLiteral("Q");
    case DiffRowKind::OnlyInSource: return QStringLiteral("<");
    case DiffRowKind::OnlyInTarget: return QStringLiteral(">");
    }
    return {};
}

/// A row as "<number><kind>:cell|cell", red cells marked "!".
QString rowText(const DiffGridRow &row)
{
    QStringList cells;
    for (int i = 0; i < row.texts.size(); ++i)
        cells << (row.red.value(i) ? QStringLiteral("!") : QString()) + row.texts.at(i);
    return QString::number(row.number) + kindMark(row.kind) + QLatin1Char(':') + cells.join(QLatin1Char('|'));
}

class RecordingSink : public DataCompareSink
{
public:
    QStringList rows;
    QStringList columnNames;
    QVector<bool> numericColumns;
    QList<int> phases;
    int cancelAtPhase = 0;      ///< cancel once this phase is reached (0: never)
    int cancelAfterRows = -1;   ///< cancel after this many cancel polls in phase 5
    int polls = 0;
    void phase(int p) override { phases << p; }
    void columns(const QStringList &names, const QVector<bool> &numeric) override
    {
        columnNames = names;
        numericColumns = numeric;
    }
    void addRow(const DiffGridRow &row) override { rows << rowText(row); }
    bool cancelled() override
    {
        if (cancelAtPhase && !phases.isEmpty() && phases.last() >= cancelAtPhase) {
            if (cancelAtPhase < 5)
                return true;
            return ++polls > cancelAfterRows;
        }
        return false;
    }
};

/// Rows of another record set that end in an error after `rows` rows.
class FailingRows : public ado::RowSource
{
public:
    FailingRows(ado::Recordset inner, int rows) : m_inner(std::move(inner)), m_left(rows)
    {
        m_inner.moveFirst();
    }
    QVector<ado::FieldInfo> fields() const override
    {
        QVector<ado::FieldInfo> f;
        for (int i = 0; i < m_inner.fieldCount(); ++i)
            f << m_inner.fieldInfo(i);
        return f;
    }
    bool fetch(QVector<QVariant> *row) override
    {
        if (m_left-- <= 0) {
            m_err.number = 10054;
            m_err.description = QStringLiteral("connection reset");
            return false;
        }
        if (m_inner.eof())
            return false;
        row->resize(m_inner.fieldCount());
        for (int i = 0; i < m_inner.fieldCount(); ++i)
            (*row)[i] = m_inner.value(i);
        m_inner.moveNext();
        return true;
    }
    bool rewind() override { return false; }
    ado::Error error() const override { return m_err; }

private:
    ado::Recordset m_inner;
    int m_left;
    ado::Error m_err;
};

bool run(const QString &db, const QString &sql, QString *err = nullptr)
{
    return tdfix::runSql(kInstance, db, sql, err);
}

struct Case {
    long method = 0;
    std::array<QString, 3> sk, tk;
    qint64 sStart = 0, tStart = 0;
    QString sOrder, tOrder;
    bool caseSensitive = false;
    qint64 cap = 500;
    bool show = true;
};

DataCompareParams params(const QString &table, const Case &c, const QString &targetTable = QString())
{
    DataCompareParams p;
    const QString tt = targetTable.isEmpty() ? table : targetTable;
    p.source.server = tdfix::localServer(kInstance);
    p.target.server = tdfix::localServer(kInstance);
    p.source.database = QStringLiteral("dsrc");
    p.target.database = QStringLiteral("dtgt");
    p.source.table = table;
    p.target.table = tt;
    p.source.qualifiedName = QStringLiteral("[dbo].") + QuoteName(table);
    p.target.qualifiedName = QStringLiteral("[dbo].") + QuoteName(tt);
    QString name = p.source.qualifiedName;
    p.source.count = GetNumberOfRecordsInTable(p.source.server, name, p.source.database);
    name = p.target.qualifiedName;
    p.target.count = GetNumberOfRecordsInTable(p.target.server, name, p.target.database);
    p.source.keys = c.sk;
    p.target.keys = c.tk;
    p.source.start = c.sStart;
    p.target.start = c.tStart;
    p.source.orderBy = c.sOrder;
    p.target.orderBy = c.tOrder;
    p.method = c.method;
    p.caseSensitive = c.caseSensitive;
    p.maxRows = c.cap;
    p.showDiffRecords = c.show;
    return p;
}

} // namespace

Q_DECLARE_METATYPE(Case)

class TestDataCompare : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void engine_data();
    void engine();
    void keyRuleMatchesReference();
    void keyPartsOnDisk_data();
    void keyPartsOnDisk();
    void failures_data();
    void failures();
    void driverValues_data();
    void driverValues();
    void cancel_data();
    void cancel();
    void tableChangedAfterCount();
    void keyRefusals_data();
    void keyRefusals();
    void numericColumnsExportAsNumbers();

private:
    int m_next = 0;
    qvntest::ScriptedAnswerer m_answerer;
};

void TestDataCompare::initTestCase()
{
    qvntest::resetTestHome();
    SetFilePaths();
    QString err;
    QVERIFY2(tdfix::createInstance(kInstance, localserver::VersionProfile::Current, &err), qPrintable(err));
    QVERIFY2(run(QString(), QStringLiteral("CREATE DATABASE dsrc\nGO\nCREATE DATABASE dtgt\n"), &err), qPrintable(err));
}

void TestDataCompare::engine_data()
{
    QTest::addColumn<QString>("columns");   // column definitions of both tables
    QTest::addColumn<QString>("sourceRows"); // INSERT value lists, ";" between rows
    QTest::addColumn<QString>("targetRows");
    QTest::addColumn<Case>("settings");
    QTest::addColumn<QStringList>("ignored"); // "s:col" or "t:col"
    QTest::addColumn<QStringList>("grid");
    QTest::addColumn<QString>("figures");    // source rows, target rows, different, shown

    const std::array<QString, 3> k1{QStringLiteral("k"), QString(), QString()};
    Case rbr;
    Case key;
    key.method = 1;
    key.sk = key.tk = k1;

    QTest::newRow("identical") << "k int, v varchar(10)" << "1,'a';2,'b'" << "1,'a';2,'b'" << rbr << QStringList()
                               << QStringList() << "2 2 0 0";
    QTest::newRow("differing value") << "k int, v varchar(10)" << "1,'a';2,'b'" << "1,'a';2,'c'" << rbr << QStringList()
                                     << QStringList{"1P:2|!b", "1Q:2|!c"} << "2 2 1 1";
    // A datetime keeps 300ths of a second: .123 and .127 are neighbours.
    QTest::newRow("date-times one step apart") << "k int, d datetime" << "1,'2024-01-01 10:00:00.123'"
                                           << "1,'2024-01-01 10:00:00.127'" << rbr << QStringList()
                                           << QStringList{"1P:1|!2024-01-01 10:00:00.123", "1Q:1|!2024-01-01 10:00:00.127"}
                                           << "1 1 1 1";
    // Values of 100 ns and offsets: a difference in the seventh fraction digit or in the
    // offset alone is a difference, whichever way the rows pair.
    for (const Case &c : {rbr, key}) {
        const QString how = c.method ? QStringLiteral(", by key") : QStringLiteral(", record by record");
        QTest::newRow(qPrintable(QStringLiteral("datetime2(7) 100 ns apart") + how))
            << "k int, d datetime2(7)" << "1,'2024-01-01 10:00:00.1234567'" << "1,'2024-01-01 10:00:00.1234568'" << c << QStringList()
            << QStringList{"1P:1|!2024-01-01 10:00:00.1234567", "1Q:1|!2024-01-01 10:00:00.1234568"} << "1 1 1 1";
        QTest::newRow(qPrintable(QStringLiteral("time(7) 100 ns apart") + how))
            << "k int, t time" << "1,'10:00:00.0000001'" << "1,'10:00:00'" << c << QStringList()
            << QStringList{"1P:1|!10:00:00.0000001", "1Q:1|!10:00:00.0000000"} << "1 1 1 1";
        QTest::newRow(qPrintable(QStringLiteral("datetimeoffset, only the offset apart") + how))
            << "k int, o datetimeoffset" << "1,'2024-01-01 10:00:00.1234567 +05:30'" << "1,'2024-01-01 10:00:00.1234567 +05:00'" << c
            << QStringList() << QStringList{"1P:1|!2024-01-01 10:00:00.1234567 +05:30", "1Q:1|!2024-01-01 10:00:00.1234567 +05:00"}
            << "1 1 1 1";
        QTest::newRow(qPrintable(QStringLiteral("datetimeoffset, one instant in two offsets") + how))
            << "k int, o datetimeoffset(0)" << "1,'2024-01-01 10:00:00 +05:30'" << "1,'2024-01-01 04:30:00 +00:00'" << c << QStringList()
            << QStringList{"1P:1|!2024-01-01 10:00:00.0000000 +05:30", "1Q:1|!2024-01-01 04:30:00.0000000 +00:00"} << "1 1 1 1";
        QTest::newRow(qPrintable(QStringLiteral("identical values of 100 ns") + how))
            << "k int, d datetime2, o datetimeoffset" << "1,'2024-01-01 10:00:00.1234567','2024-01-01 10:00:00.1234567 -08:00'"
            << "1,'2024-01-01 10:00:00.1234567','2024-01-01 10:00:00.1234567 -08:00'" << c << QStringList() << QStringList() << "1 1 0 0";
    }
    // Whole numbers, floats and date-times cut to their column's digits: by key as record by
    // record, where every value is compared as its text. A real holds the single-precision
    // value nearest its literal, which reads as that double.
    for (const Case &c : {rbr, key}) {
        const QString how = c.method ? QStringLiteral(", by key") : QStringLiteral(", record by record");
        QTest::newRow(qPrintable(QStringLiteral("numbers at their limits") + how))
            << "k bigint, f float, r real" << "-9223372036854775808,1e300,-2.5;2,0.1,0.5"
            << "-9223372036854775808,1e300,-2.5;2,0.1,0.50001" << c << QStringList()
            << QStringList{"1P:2|0.1|!0.5", "1Q:2|0.1|!0.5000100135803223"} << "2 2 1 1";
        QTest::newRow(qPrintable(QStringLiteral("date-times apart in a digit they show") + how))
            << "k int, d datetime, s smalldatetime" << "1,'2024-01-01 10:00:00.120','2024-01-01 10:00:00.500';2,'2024-01-01 10:00:00.120',NULL"
            << "1,'2024-01-01 10:00:00.120','2024-01-01 10:00:00.000';2,'2024-01-01 10:00:00.123',NULL" << c << QStringList()
            << QStringList{"1P:2|!2024-01-01 10:00:00.120|Null", "1Q:2|!2024-01-01 10:00:00.123|Null"} << "2 2 1 1";
        QTest::newRow(qPrintable(QStringLiteral("texts shown as read, compared trimmed and folded") + how))
            << "k int, v nvarchar(10)" << "1,N' ab ';2,N'\u00e9t\u00e9 ';3,N'\u00e9t\u00e9'"
            << "1,N'AC';2,N'\u00c9T\u00c9X';3,N'\u00c9T\u00c9  '" << c << QStringList()
            << QStringList{"1P:1|! ab ", "1Q:1|!AC", "2P:2|!\u00e9t\u00e9 ", "2Q:2|!\u00c9T\u00c9X"} << "3 3 2 2";
    }
    Case byStamp = key;
    byStamp.sk = byStamp.tk = {QStringLiteral("d"), QString(), QString()};
    QTest::newRow("key of datetime2(7) 100 ns apart") << "d datetime2(7), v int" << "'2024-01-01 10:00:00.1234567',1"
                                                     << "'2024-01-01 10:00:00.1234568',1" << byStamp << QStringList()
                                                     << QStringList{"1<:2024-01-01 10:00:00.1234567|1", "1>:2024-01-01 10:00:00.1234568|1"}
                                                     << "1 1 2 2";
    QTest::newRow("key of datetimeoffset in another offset") << "d datetimeoffset(0), v int" << "'2024-01-01 10:00:00 +05:30',1"
                                                            << "'2024-01-01 04:30:00 +00:00',1" << byStamp << QStringList()
                                                            << QStringList{"1<:2024-01-01 10:00:00.0000000 +05:30|1",
                                                                           "1>:2024-01-01 04:30:00.0000000 +00:00|1"}
                                                            << "1 1 2 2";
    QTest::newRow("binary prefix") << "k int, b varbinary(10)" << "1,0x4142" << "1,0x414243" << rbr << QStringList()
                                   << QStringList{"1P:1|!0x4142", "1Q:1|!0x414243"} << "1 1 1 1";
    QTest::newRow("trailing tab differs, blank does not") << "k int, v varchar(10)" << "1,'a'+CHAR(9);2,'b '"
                                                          << "1,'a';2,'b'" << rbr << QStringList()
                                                          << QStringList{"1P:1|!a\t", "1Q:1|!a"} << "2 2 1 1";
    QTest::newRow("NULL against 'Null'") << "k int, v varchar(10)" << "1,NULL" << "1,'Null'" << rbr << QStringList()
                                         << QStringList{"1P:1|!Null", "1Q:1|!Null"} << "1 1 1 1";
    QTest::newRow("case off") << "k int, v varchar(10)" << "1,'abc'" << "1,'ABC'" << rbr << QStringList()
                              << QStringList() << "1 1 0 0";
    Case cs = rbr;
    cs.caseSensitive = true;
    QTest::newRow("case on") << "k int, v varchar(10)" << "1,'abc'" << "1,'ABC'" << cs << QStringList()
                             << QStringList{"1P:1|!abc", "1Q:1|!ABC"} << "1 1 1 1";
    QTest::newRow("pair shows case-only cell red") << "k int, v varchar(10), w int" << "1,'abc',1" << "1,'ABC',2" << rbr
                                                   << QStringList() << QStringList{"1P:1|!abc|!1", "1Q:1|!ABC|!2"} << "1 1 1 1";
    QTest::newRow("record by record, Source longer") << "k int" << "1;2;3" << "1" << rbr << QStringList()
                                                     << QStringList{"2<:2", "3<:3"} << "3 1 2 2";
    QTest::newRow("record by record, Target longer, not shown") << "k int" << "1" << "1;2" << [] { Case c; c.show = false; return c; }()
                                                                << QStringList() << QStringList() << "1 2 1 0";
    QTest::newRow("by key, only in Source") << "k varchar(5), v int" << "'X',1;'Y',1;'A',1;'B',1" << "'A',1;'B',1" << key
                                            << QStringList() << QStringList{"1<:X|1", "2<:Y|1"} << "4 2 2 2";
    QTest::newRow("by key, leftovers in Target order") << "k int, v int" << "2,0" << "5,0;2,0;3,0" << key << QStringList()
                                                       << QStringList{"1>:5|0", "2>:3|0"} << "1 3 2 2";
    QTest::newRow("by key, empty Source") << "k int, v varchar(5)" << "" << "5,'x';2,NULL" << key << QStringList()
                                          << QStringList{"1>:5|x", "2>:2|Null"} << "0 2 2 2";
    QTest::newRow("by key, differing pair") << "k int, v int" << "1,1;2,2" << "2,3;1,1" << key << QStringList()
                                            << QStringList{"1P:2|!2", "1Q:2|!3"} << "2 2 1 1";
    QTest::newRow("duplicate keys pair in Target order") << "k int, v char(1)" << "1,'a';1,'b'" << "1,'b';1,'a'" << key
                                                         << QStringList() << QStringList{"1P:1|!a", "1Q:1|!b", "2P:1|!b", "2Q:1|!a"}
                                                         << "2 2 2 2";
    QTest::newRow("one NULL key never pairs") << "k int, v int" << "NULL,1" << "NULL,1" << key << QStringList()
                                              << QStringList{"1<:Null|1", "1>:Null|1"} << "1 1 2 2";
    // The NULL key stays out of the key table: the rows after it keep their own numbers.
    QTest::newRow("NULL key among the Target's rows") << "k int, v int" << "1,1;2,2;3,3" << "2,5;NULL,9;1,1;4,4" << key
                                                      << QStringList()
                                                      << QStringList{"1P:2|!2", "1Q:2|!5", "2<:3|3", "1>:Null|9", "2>:4|4"}
                                                      << "3 4 4 4";
    Case key2 = key;
    key2.sk = key2.tk = {QStringLiteral("k"), QStringLiteral("j"), QString()};
    QTest::newRow("two keys, NULL pairs with NULL") << "k int, j int, v int" << "1,NULL,1;1,2,1" << "1,2,1;1,NULL,1" << key2
                                                    << QStringList() << QStringList() << "2 2 0 0";
    QTest::newRow("two keys, NULL is not 'Null'") << "k int, j varchar(5), v int" << "1,NULL,1" << "1,'Null',1" << key2
                                                  << QStringList() << QStringList{"1<:1|Null|1", "1>:1|Null|1"} << "1 1 2 2";
    Case key3 = key;
    key3.sk = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    key3.tk = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    QTest::newRow("three keys, names in any case") << "a int, b int, c int, v int" << "1,1,1,0;1,1,2,0" << "1,1,2,1;1,1,1,0"
                                                   << key3 << QStringList() << QStringList{"1P:1|1|2|!0", "1Q:1|1|2|!1"} << "2 2 1 1";
    QTest::newRow("key values trimmed and case folded") << "k varchar(5), v int" << "' ab ',1" << "'AB',1" << key << QStringList()
                                                        << QStringList() << "1 1 0 0";
    QTest::newRow("key values beyond ASCII fold case") << "k nvarchar(10), v int" << "N'\u00e9t\u00e9 ',1;N'x',2"
                                                       << "N'x',2;N'\u00c9T\u00c9',1" << key << QStringList() << QStringList()
                                                       << "2 2 0 0";
    // nvarchar keys differing by a hyphen, which the word sort of Unicode data weighs almost
    // nothing: each row pairs with its own key whatever order either side reads them in.
    QTest::newRow("nvarchar keys with hyphens, in any order")
        << "k nvarchar(20), v int" << "N'abc-test',1;N'abctest',2;N'abc-test1',3;N'abctest1',4"
        << "N'abctest1',4;N'abctest',2;N'abc-test',1;N'abc-test1',5" << key << QStringList()
        << QStringList{"1P:abc-test1|!3", "1Q:abc-test1|!5"} << "4 4 1 1";
    QTest::newRow("long keys, duplicates in Target order")
        << "k varchar(60), v int"
        << "'a key longer than sixteen characters',1;'a key longer than sixteen characters',2"
        << "' A KEY LONGER THAN SIXTEEN CHARACTERS',2;'a key longer than sixteen characters',3" << key << QStringList()
        << QStringList{"1P:!a key longer than sixteen characters|!1", "1Q:! A KEY LONGER THAN SIXTEEN CHARACTERS|!2",
                       "2P:a key longer than sixteen characters|!2", "2Q:a key longer than sixteen characters|!3"}
        << "2 2 2 2";
    QTest::newRow("a key kept as read only from a later Target row on")
        << "k varchar(5), v int" << "'A',1;'B',1;'C',3" << "'B',2;'A',1;' C ',2;' D ',4" << key << QStringList()
        << QStringList{"1P:B|!1", "1Q:B|!2", "2P:!C|!3", "2Q:! C |!2", "1>: D |4"} << "3 4 3 3";
    QTest::newRow("by key, Target texts read back as read")
        << "k datetime, v nvarchar(10), b varbinary(4), f float" << "'2024-01-01 10:00:00.123',N'\u65e5\u672c',0x41,0.5"
        << "'2024-01-01 10:00:00.123',N'\u65e5\u672c\u8a9e ',0x41,0.5;'2024-01-01 10:00:00.127',N' a',NULL,1e20" << key
        << QStringList()
        << QStringList{"1P:2024-01-01 10:00:00.123|!\u65e5\u672c|0x41|0.5", "1Q:2024-01-01 10:00:00.123|!\u65e5\u672c\u8a9e |0x41|0.5",
                       "1>:2024-01-01 10:00:00.127| a|Null|1e+20"}
        << "1 2 2 2";
    QTest::newRow("ignored on the Source") << "k int, v int, w int" << "1,1,1" << "1,2,1" << rbr << QStringList{"s:v"}
                                           << QStringList() << "1 1 0 0";
    QTest::newRow("ignored on the Target") << "k int, v int, w int" << "1,1,1" << "1,2,1" << rbr << QStringList{"t:V"}
                                           << QStringList() << "1 1 0 0";
    Case off = rbr;
    off.sStart = 3;
    QTest::newRow("Source starts at record 3") << "k int" << "0;0;1;2" << "1;2" << off << QStringList() << QStringList()
                                               << "4 2 0 0";
    Case past = rbr;
    past.sStart = 4;
    QTest::newRow("start one past the end") << "k int" << "1;2;3" << "1;2" << past << QStringList()
                                            << QStringList{"1>:1", "2>:2"} << "3 2 2 2";
    Case ordered = rbr;
    ordered.sOrder = QStringLiteral(" ORDER BY [k] ");
    ordered.tOrder = QStringLiteral(" ORDER BY [k] ");
    QTest::newRow("ORDER BY both") << "k int, v int" << "2,2;1,1" << "1,1;2,2" << ordered << QStringList() << QStringList()
                                   << "2 2 0 0";
    Case desc = rbr;
    desc.sOrder = QStringLiteral(" ORDER BY [k] DESC ");
    QTest::newRow("ORDER BY one side") << "k int" << "1;2" << "1;2" << desc << QStringList()
                                       << QStringList{"1P:!2", "1Q:!1", "2P:!1", "2Q:!2"} << "2 2 2 2";
    // Record by record, each side ordered by a text column: the rows pair as the server's
    // collation sorts them (case ignored, accents after the plain letter, trailing blanks
    // ignored), whatever their case on either side.
    Case byWord = rbr;
    byWord.sOrder = byWord.tOrder = QStringLiteral(" ORDER BY [w] ");
    const QString words = QStringLiteral("N'zoo';N'Öl';N'éclair';N'azur ';N'oil';N'ärger';N'eclair'");
    const QString otherCase = QStringLiteral("N'ECLAIR';N'OIL';N'ÄRGER';N'Zoo';N'öl';N'azur';N'Éclair'");
    QTest::newRow("ORDER BY a collated column, case off") << "w nvarchar(20)" << words << otherCase << byWord << QStringList()
                                                          << QStringList() << "7 7 0 0";
    Case byWordCs = byWord;
    byWordCs.caseSensitive = true;
    QTest::newRow("ORDER BY a collated column, case on")
        << "w nvarchar(20)" << words << otherCase << byWordCs << QStringList()
        << QStringList{"1P:!ärger", "1Q:!ÄRGER", "2P:!eclair", "2Q:!ECLAIR", "3P:!éclair", "3Q:!Éclair",
                       "4P:!oil", "4Q:!OIL", "5P:!Öl", "5Q:!öl", "6P:!zoo", "6Q:!Zoo"}
        << "7 7 6 6";
    Case cap = rbr;
    cap.cap = 2;
    QTest::newRow("cap with pairs and one-sided rows") << "k int" << "1;2;3;4" << "9;2" << cap << QStringList()
                                                       << QStringList{"1P:!1", "1Q:!9", "3<:3"} << "4 2 3 2";
    Case capKey = key;
    capKey.cap = 1;
    QTest::newRow("cap by key") << "k int, v int" << "1,1;2,2;3,3" << "1,0;4,4" << capKey << QStringList()
                                << QStringList{"1P:1|!1", "1Q:1|!0"} << "3 2 4 1";
}

void TestDataCompare::engine()
{
    QFETCH(QString, columns);
    QFETCH(QString, sourceRows);
    QFETCH(QString, targetRows);
    QFETCH(Case, settings);
    QFETCH(QStringList, ignored);
    QFETCH(QStringList, grid);
    QFETCH(QString, figures);

    const QString table = QStringLiteral("e%1").arg(++m_next);
    auto fill = [&](const QString &db, const QString &rows) {
        QString sql = QStringLiteral("CREATE TABLE %1 (%2)\n").arg(table, columns);
        if (!rows.isEmpty())
            for (const QString &r : rows.split(QLatin1Char(';')))
                sql += QStringLiteral("INSERT INTO %1 VALUES (%2)\n").arg(table, r);
        QString err;
        QVERIFY2(run(db, sql, &err), qPrintable(err));
    };
    fill(QStringLiteral("dsrc"), sourceRows);
    fill(QStringLiteral("dtgt"), targetRows);
    const QString server = QStringLiteral("(localdb)\\") + kInstance;
    QStringList is, it;
    for (const QString &i : ignored)
        (i.startsWith(QLatin1String("s:")) ? is : it) << i.mid(2);
    SaveIgnoredColumns(1, IgnoredColumnsKey(server, QStringLiteral("dsrc"), ObjectRef{QStringLiteral("dbo"), table, 0}), is, is.size());
    SaveIgnoredColumns(1, IgnoredColumnsKey(server, QStringLiteral("dtgt"), ObjectRef{QStringLiteral("dbo"), table, 0}), it, it.size());

    RecordingSink sink;
    DataCompareEngine engine(params(table, settings), &sink);
    const DataCompareResult r = engine.run();
    QVERIFY2(r.outcome != DataCompareOutcome::Failed, qPrintable(r.failure));
    QCOMPARE(sink.rows, grid);
    QCOMPARE(QStringLiteral("%1 %2 %3 %4").arg(r.sourceRows).arg(r.targetRows).arg(r.differentRecords).arg(r.shownRecords),
             figures);
    QCOMPARE(r.outcome, r.differentRecords ? DataCompareOutcome::Different : DataCompareOutcome::Identical);
    if (!is.isEmpty() || !it.isEmpty())
        QVERIFY(!sink.columnNames.contains(QStringLiteral("v"), Qt::CaseInsensitive));
    QCOMPARE(sink.phases, (QList<int>{3, 4, 5}));
}

void TestDataCompare::keyRuleMatchesReference()
{
    // The key rule as stated: each Source row, in order, takes the first remaining Target
    // row with an equal key; pairs are numbered by the difference count, leftovers 1..n.
    // The last round holds rows enough to cross the engine's blocks of rows.
    QRandomGenerator rng(20261214);
    for (int round = 0; round < 7; ++round) {
        const QString table = QStringLiteral("r%1").arg(round);
        QVector<QPair<int, QString>> src, tgt;
        const bool large = round == 6;
        const int ns = int(rng.bounded(large ? 600 : 0, large ? 700 : 14)), nt = int(rng.bounded(large ? 600 : 0, large ? 700 : 14));
        const int keys = large ? 250 : 5;
        for (int i = 0; i < ns; ++i)
            src.append({int(rng.bounded(0, keys)), QString(QChar(u'a' + rng.bounded(0, 3)))});
        for (int i = 0; i < nt; ++i)
            tgt.append({int(rng.bounded(0, keys)), QString(QChar(u'a' + rng.bounded(0, 3)))});
        auto fill = [&](const QString &db, const QVector<QPair<int, QString>> &rows) {
            QString sql = QStringLiteral("CREATE TABLE %1 (k int, v char(1))\n").arg(table);
            for (const auto &r : rows)
                sql += QStringLiteral("INSERT INTO %1 VALUES (%2, '%3')\n").arg(table).arg(r.first).arg(r.second);
            QString err;
            QVERIFY2(run(db, sql, &err), qPrintable(err));
        };
        fill(QStringLiteral("dsrc"), src);
        fill(QStringLiteral("dtgt"), tgt);

        QStringList expected;
        QVector<bool> used(tgt.size(), false);
        qint64 diff = 0;
        for (const auto &s : src) {
            int found = -1;
            for (int j = 0; j < tgt.size() && found < 0; ++j)
                if (!used[j] && tgt[j].first == s.first)
                    found = j;
            if (found < 0) {
                expected << QStringLiteral("%1<:%2|%3").arg(++diff).arg(s.first).arg(s.second);
                continue;
            }
            used[found] = true;
            if (tgt[found].second != s.second) {
                ++diff;
                expected << QStringLiteral("%1P:%2|!%3").arg(diff).arg(s.first).arg(s.second)
                         << QStringLiteral("%1Q:%2|!%3").arg(diff).arg(s.first).arg(tgt[found].second);
            }
        }
        qint64 left = 0;
        for (int j = 0; j < tgt.size(); ++j)
            if (!used[j]) {
                ++diff;
                expected << QStringLiteral("%1>:%2|%3").arg(++left).arg(tgt[j].first).arg(tgt[j].second);
            }

        Case c;
        c.method = 1;
        c.sk = c.tk = {QStringLiteral("k"), QString(), QString()};
        c.cap = 100000;
        RecordingSink sink;
        DataCompareEngine engine(params(table, c), &sink);
        const DataCompareResult r = engine.run();
        if (ns == 0 && nt == 0) {
            QCOMPARE(r.outcome, DataCompareOutcome::Identical);
            continue;
        }
        QCOMPARE(sink.rows, expected);
        QCOMPARE(r.differentRecords, diff);
    }
}

void TestDataCompare::keyPartsOnDisk_data()
{
    QTest::addColumn<qint64>("budget");   // bytes for the key table: small ones split it into parts
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<bool>("show");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<int>("cancelAfter"); // cancel polls before the split run is cancelled, -1 never
    QTest::addColumn<bool>("staleCount");  // the Target was counted as one row: it is split while read
    QTest::newRow("three parts") << qint64(50000) << qint64(100000) << true << false << -1 << false;
    QTest::newRow("most parts, grid capped") << qint64(1) << qint64(40) << true << true << -1 << false;
    QTest::newRow("parts, no grid") << qint64(20000) << qint64(500) << false << false << -1 << false;
    QTest::newRow("split while read") << qint64(50000) << qint64(100000) << true << false << -1 << true;
    QTest::newRow("cancelled reading") << qint64(1) << qint64(500) << true << false << 10 << false;
    QTest::newRow("cancelled between parts") << qint64(1) << qint64(500) << true << false << 2 << false;
}

void TestDataCompare::keyPartsOnDisk()
{
    // A Target too large for the key table's budget is split into parts on disk: the run
    // gives the same grid and figures as one in memory, and leaves no file behind, also
    // when it is cancelled.
    QFETCH(qint64, budget);
    QFETCH(qint64, cap);
    QFETCH(bool, show);
    QFETCH(bool, caseSensitive);
    QFETCH(int, cancelAfter);
    QFETCH(bool, staleCount);
    const QString table = QStringLiteral("kp%1").arg(++m_next);
    QRandomGenerator rng(20260417);
    const QStringList values{QStringLiteral("'a'"), QStringLiteral("'A'"), QStringLiteral("' a'"), QStringLiteral("'b'"),
                             QStringLiteral("NULL")};
    int rows[2] = {0, 0};
    for (const QString &db : {QStringLiteral("dsrc"), QStringLiteral("dtgt")}) {
        QString sql = QStringLiteral("CREATE TABLE %1 (k int, v varchar(5), w float)\n").arg(table);
        const int n = int(rng.bounded(600, 700));
        rows[db == QLatin1String("dtgt")] = n;
        for (int i = 0; i < n; ++i) {
            const int k = int(rng.bounded(0, 260));
            sql += QStringLiteral("INSERT INTO %1 VALUES (%2, %3, %4)\n")
                       .arg(table, k < 250 ? QString::number(k) : QStringLiteral("NULL"), values.at(int(rng.bounded(0, 5))))
                       .arg(double(rng.bounded(0, 3)) / 3.0, 0, 'g', 17);
        }
        QString err;
        QVERIFY2(run(db, sql, &err), qPrintable(err));
    }
    Case c;
    c.method = 1;
    c.sk = c.tk = {QStringLiteral("k"), QString(), QString()};
    c.cap = cap;
    c.show = show;
    c.caseSensitive = caseSensitive;

    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QByteArray savedTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.path().toLocal8Bit());
    auto compare = [&](qint64 keyBudget, RecordingSink *sink) {
        DataCompareParams p = params(table, c);
        p.keyTableBudget = keyBudget;
        if (staleCount && keyBudget == budget)
            p.target.count = 1;
        return DataCompareEngine(p, sink).run();
    };
    RecordingSink whole, split;
    const DataCompareResult a = compare(DataCompareParams().keyTableBudget, &whole);
    if (cancelAfter >= 0) {
        split.cancelAtPhase = 5;
        split.cancelAfterRows = cancelAfter < 10 ? rows[0] + rows[1] + cancelAfter : cancelAfter;
    }
    const DataCompareResult b = compare(budget, &split);
    const QStringList left = QDir(temp.path()).entryList(QDir::Files | QDir::Hidden);
    qputenv("TMPDIR", savedTmp);
    QCOMPARE(left, QStringList());
    QCOMPARE(a.outcome, DataCompareOutcome::Different);
    if (cancelAfter >= 0) {
        QCOMPARE(b.outcome, DataCompareOutcome::Cancelled);
        return;
    }
    QVERIFY2(b.outcome == DataCompareOutcome::Different, qPrintable(b.failure));
    QCOMPARE(split.rows, whole.rows);
    QCOMPARE(QStringLiteral("%1 %2 %3 %4").arg(b.sourceRows).arg(b.targetRows).arg(b.differentRecords).arg(b.shownRecords),
             QStringLiteral("%1 %2 %3 %4").arg(a.sourceRows).arg(a.targetRows).arg(a.differentRecords).arg(a.shownRecords));
    QCOMPARE(whole.rows.isEmpty(), !show);
}

void TestDataCompare::failures_data()
{
    QTest::addColumn<long>("method");
    QTest::addColumn<int>("failSide");   // 0 Source, 1 Target, -1 none
    QTest::addColumn<int>("afterRows");
    QTest::addColumn<QString>("targetTable");
    QTest::addColumn<QString>("message");
    const QString read = QStringLiteral("The table data could not be read.");
    QTest::newRow("Source fails mid-way, record by record") << 0L << 0 << 2 << "f1" << read;
    QTest::newRow("Target fails mid-way, record by record") << 0L << 1 << 1 << "f1" << read;
    QTest::newRow("Source fails mid-way, by key") << 1L << 0 << 2 << "f1" << read;
    QTest::newRow("Target fails mid-way, by key") << 1L << 1 << 3 << "f1" << read;
    QTest::newRow("missing Target table") << 0L << -1 << 0 << "nosuch" << read;
}

void TestDataCompare::failures()
{
    QFETCH(long, method);
    QFETCH(int, failSide);
    QFETCH(int, afterRows);
    QFETCH(QString, targetTable);
    QFETCH(QString, message);
    if (m_next < 1000) {
        m_next = 1000;
        QString err;
        const QString sql = QStringLiteral("CREATE TABLE f1 (k int, v int)\nINSERT INTO f1 VALUES (1,1)\n"
                                           "INSERT INTO f1 VALUES (2,2)\nINSERT INTO f1 VALUES (3,3)\nINSERT INTO f1 VALUES (4,4)\n");
        QVERIFY2(run(QStringLiteral("dsrc"), sql, &err), qPrintable(err));
        QVERIFY2(run(QStringLiteral("dtgt"), sql, &err), qPrintable(err));
    }
    Case c;
    c.method = method;
    c.sk = c.tk = {QStringLiteral("k"), QString(), QString()};
    DataCompareParams p = params(QStringLiteral("f1"), c, targetTable);
    if (p.target.count < 0)
        p.target.count = 4;
    RecordingSink sink;
    DataCompareEngine engine(p, &sink);
    gblnNoErrorMessages = true;
    int opened = 0;
    engine.setOpener([&](ServerInfo &server, const QString &sql, ado::Recordset &rs, const QString &db) {
        const long rc = GetAdoRS(server, ado::adCmdText, sql, rs, db);
        if (rc == -1 || sql.startsWith(QLatin1String("SELECT TOP 0")))
            return rc;
        if (opened++ == failSide)
            rs = ado::Recordset(std::make_shared<FailingRows>(rs, afterRows));
        return rc;
    });
    const DataCompareResult r = engine.run();
    gblnNoErrorMessages = false;
    QCOMPARE(r.outcome, DataCompareOutcome::Failed);
    QCOMPARE(r.failure, message);
}

void TestDataCompare::driverValues_data()
{
    QTest::addColumn<long>("method");
    QTest::addColumn<quint32>("targetNanos");
    QTest::addColumn<int>("targetOffset");
    QTest::addColumn<QStringList>("grid");
    QTest::addColumn<QString>("figures");   // source rows, target rows, different, shown
    const QString d = QStringLiteral("2024-01-02 03:04:05.123456");
    const QStringList apartInDigit{"1P:1|!" + d + "7|!" + d + "7 +05:30", "1Q:1|!" + d + "8|!" + d + "8 +05:30"};
    const QStringList apartInOffset{"1P:1|" + d + "7|!" + d + "7 +05:30", "1Q:1|" + d + "7|!" + d + "7 +05:00"};
    QTest::newRow("seventh digit, record by record") << 0L << 123456800u << 330 << apartInDigit << "1 1 1 1";
    QTest::newRow("seventh digit, by key") << 1L << 123456800u << 330 << apartInDigit << "1 1 1 1";
    QTest::newRow("offset only, record by record") << 0L << 123456700u << 300 << apartInOffset << "1 1 1 1";
    QTest::newRow("offset only, by key") << 1L << 123456700u << 300 << apartInOffset << "1 1 1 1";
    QTest::newRow("identical, record by record") << 0L << 123456700u << 330 << QStringList() << "1 1 0 0";
    QTest::newRow("identical, by key") << 1L << 123456700u << 330 << QStringList() << "1 1 0 0";
}

void TestDataCompare::driverValues()
{
    // Rows as SQL Server's ODBC driver hands them out (its date and time structures, read as
    // the ODBC provider reads them): a datetime2(7) and a datetimeoffset(7) of each side,
    // apart in the seventh fraction digit or in the offset alone.
    QFETCH(long, method);
    QFETCH(quint32, targetNanos);
    QFETCH(int, targetOffset);
    QFETCH(QStringList, grid);
    QFETCH(QString, figures);
    if (m_next < 2000) {
        m_next = 2000;
        QString err;
        const QString sql = QStringLiteral("CREATE TABLE drv (k int, d datetime2(7), o datetimeoffset(7))\nINSERT INTO drv VALUES (1, NULL, NULL)\n");
        QVERIFY2(run(QStringLiteral("dsrc"), sql, &err), qPrintable(err));
        QVERIFY2(run(QStringLiteral("dtgt"), sql, &err), qPrintable(err));
    }
    auto driverRows = [](quint32 nanos, int offset) {
        const SQL_TIMESTAMP_STRUCT d{2024, 1, 2, 3, 4, 5, nanos};
        const ado::odbc::SQL_SS_TIMESTAMPOFFSET_STRUCT o{2024, 1, 2, 3, 4, 5, nanos, SQLSMALLINT(offset / 60), SQLSMALLINT(offset % 60)};
        const QVector<ado::FieldInfo> fields{{QStringLiteral("k"), ado::FieldType::Integer, QStringLiteral("int")},
                                             {QStringLiteral("d"), ado::FieldType::DateTime, QStringLiteral("datetime2")},
                                             {QStringLiteral("o"), ado::FieldType::DateTime, QStringLiteral("datetimeoffset")}};
        const QVector<QVector<QVariant>> rows{{qlonglong(1), ado::odbc::timestampValue(d, QStringLiteral("datetime2"), 7),
                                               ado::odbc::timestampOffsetValue(o, 7)}};
        return ado::Recordset(std::make_shared<ado::MemoryRowSource>(fields, rows));
    };
    Case c;
    c.method = method;
    c.sk = c.tk = {QStringLiteral("k"), QString(), QString()};
    RecordingSink sink;
    DataCompareEngine engine(params(QStringLiteral("drv"), c), &sink);
    // Each side's rows, however often and in whatever order the sides are read.
    engine.setOpener([&](ServerInfo &server, const QString &sql, ado::Recordset &rs, const QString &db) {
        if (sql.startsWith(QLatin1String("SELECT TOP 0")))
            return GetAdoRS(server, ado::adCmdText, sql, rs, db);
        rs = db == QLatin1String("dsrc") ? driverRows(123456700u, 330) : driverRows(targetNanos, targetOffset);
        return 0L;
    });
    const DataCompareResult r = engine.run();
    QVERIFY2(r.outcome != DataCompareOutcome::Failed, qPrintable(r.failure));
    QCOMPARE(sink.rows, grid);
    QCOMPARE(QStringLiteral("%1 %2 %3 %4").arg(r.sourceRows).arg(r.targetRows).arg(r.differentRecords).arg(r.shownRecords), figures);
}

void TestDataCompare::cancel_data()
{
    QTest::addColumn<long>("method");
    QTest::addColumn<int>("phase");
    QTest::addColumn<int>("afterPolls");
    QTest::newRow("reading Source") << 0L << 3 << 0;
    QTest::newRow("reading Target") << 0L << 4 << 0;
    QTest::newRow("comparing, record by record") << 0L << 5 << 2;
    QTest::newRow("comparing, by key") << 1L << 5 << 3;
}

void TestDataCompare::cancel()
{
    QFETCH(long, method);
    QFETCH(int, phase);
    QFETCH(int, afterPolls);
    Case c;
    c.method = method;
    c.sk = c.tk = {QStringLiteral("k"), QString(), QString()};
    RecordingSink sink;
    sink.cancelAtPhase = phase;
    sink.cancelAfterRows = afterPolls;
    QString err;
    const QString sql = QStringLiteral("CREATE TABLE c1 (k int)\nINSERT INTO c1 VALUES (1)\nINSERT INTO c1 VALUES (2)\n"
                                       "INSERT INTO c1 VALUES (3)\nINSERT INTO c1 VALUES (4)\nINSERT INTO c1 VALUES (5)\n");
    run(QStringLiteral("dsrc"), sql, &err);
    run(QStringLiteral("dtgt"), QStringLiteral("CREATE TABLE c1 (k int)\nINSERT INTO c1 VALUES (9)\n"), &err);
    DataCompareEngine engine(params(QStringLiteral("c1"), c), &sink);
    const DataCompareResult r = engine.run();
    QCOMPARE(r.outcome, DataCompareOutcome::Cancelled);
    QCOMPARE(sink.phases.last(), phase);
}

void TestDataCompare::tableChangedAfterCount()
{
    QString err;
    QVERIFY(run(QStringLiteral("dsrc"), QStringLiteral("CREATE TABLE g1 (k int)\nINSERT INTO g1 VALUES (1)\nINSERT INTO g1 VALUES (2)\n"), &err));
    QVERIFY(run(QStringLiteral("dtgt"), QStringLiteral("CREATE TABLE g1 (k int)\nINSERT INTO g1 VALUES (1)\n"), &err));
    for (long method : {0L, 1L}) {
        Case c;
        c.method = method;
        c.sk = c.tk = {QStringLiteral("k"), QString(), QString()};
        DataCompareParams p = params(QStringLiteral("g1"), c);
        p.source.count = 1;     // counted before a row was added, and after one was deleted
        p.target.count = 7;
        RecordingSink sink;
        const DataCompareResult r = DataCompareEngine(p, &sink).run();
        QCOMPARE(r.outcome, DataCompareOutcome::Different);
        QCOMPARE(r.sourceRows, 2);
        QCOMPARE(r.targetRows, 1);
        QCOMPARE(r.differentRecords, 1);
        QCOMPARE(sink.rows, QStringList{QStringLiteral("%1<:2").arg(method == 1 ? 1 : 2)});
    }
}

void TestDataCompare::keyRefusals_data()
{
    QTest::addColumn<QStringList>("sourceKeys");
    QTest::addColumn<QStringList>("targetKeys");
    QTest::addColumn<QString>("message");
    QTest::newRow("no key on the Target") << QStringList{"k", "", ""} << QStringList{"No Field", "", ""}
                                          << "Please select Primary Field to be used by Primary Key/Index comparison method.";
    QTest::newRow("levels differ") << QStringList{"k", "v", ""} << QStringList{"k", "No Field", "v"}
                                   << "Please select the same number of key fields for both tables.";
    QTest::newRow("unknown key") << QStringList{"k", "x", ""} << QStringList{"k", "v", ""}
                                 << "Key field 'x' is not a compared column of h1.";
    QTest::newRow("ignored key") << QStringList{"K", "", ""} << QStringList{"w", "", ""}
                                 << "Key field 'w' is not a compared column of h1.";
}

void TestDataCompare::keyRefusals()
{
    QFETCH(QStringList, sourceKeys);
    QFETCH(QStringList, targetKeys);
    QFETCH(QString, message);
    QString err;
    run(QStringLiteral("dsrc"), QStringLiteral("CREATE TABLE h1 (k int, v int, w int)\nINSERT INTO h1 VALUES (1,1,1)\n"), &err);
    run(QStringLiteral("dtgt"), QStringLiteral("CREATE TABLE h1 (k int, v int, w int)\nINSERT INTO h1 VALUES (1,1,1)\n"), &err);
    SaveIgnoredColumns(1, IgnoredColumnsKey(QStringLiteral("(localdb)\\DC"), QStringLiteral("dtgt"), ObjectRef{QStringLiteral("dbo"), QStringLiteral("h1"), 0}),
                       {QStringLiteral("W")}, 1);
    Case c;
    c.method = 1;
    c.sk = {sourceKeys[0], sourceKeys[1], sourceKeys[2]};
    c.tk = {targetKeys[0], targetKeys[1], targetKeys[2]};
    int opened = 0;
    DataCompareEngine engine(params(QStringLiteral("h1"), c), nullptr);
    engine.setOpener([&](ServerInfo &server, const QString &sql, ado::Recordset &rs, const QString &db) {
        if (!sql.startsWith(QLatin1String("SELECT TOP 0")))
            ++opened;
        return GetAdoRS(server, ado::adCmdText, sql, rs, db);
    });
    const DataCompareResult r = engine.run();
    QCOMPARE(r.outcome, DataCompareOutcome::Failed);
    QCOMPARE(r.failure, message);
    QCOMPARE(opened, 0);   // refused before any row is read
}

void TestDataCompare::numericColumnsExportAsNumbers()
{
    // A column holds numbers when its values are numbers on both sides: its negative
    // numbers go into the CSV file as numbers; texts that a spreadsheet would evaluate,
    // in text columns or in a column that is a number only on one side, go as texts.
    QString err;
    QVERIFY2(run(QStringLiteral("dsrc"), QStringLiteral("CREATE TABLE nx (a int, b varchar(20), c decimal(6,2), d float, e int)\n"
                                                      "INSERT INTO nx VALUES (-5, '=1+1', -1.25, -2.5, -7)\n"), &err),
             qPrintable(err));
    QVERIFY2(run(QStringLiteral("dtgt"), QStringLiteral("CREATE TABLE nx (a int, b varchar(20), c decimal(6,2), d float, e varchar(20))\n"
                                                      "INSERT INTO nx VALUES (-6, '-2', -1.25, -2.5, '-7')\n"), &err),
             qPrintable(err));
    class GridSink : public DataCompareSink
    {
    public:
        DiffGridModel model;
        void columns(const QStringList &names, const QVector<bool> &numeric) override { model.reset(names, numeric); }
        void addRow(const DiffGridRow &row) override { model.append(row); }
    } sink;
    DataCompareEngine engine(params(QStringLiteral("nx"), Case()), &sink);
    const DataCompareResult r = engine.run();
    QCOMPARE(r.outcome, DataCompareOutcome::Different);
    QBuffer csv;
    csv.open(QIODevice::WriteOnly);
    QCOMPARE(WriteGridCsv(csv, DiffGridExportView(sink.model), false, {}).status, ExportOutcome::Done);
    QCOMPARE(QString::fromUtf8(csv.data()), QStringLiteral("Row,a,b,c,d,e\r\n"
                                                           "1,-5,'=1+1,-1.25,-2.5,'-7\r\n"
                                                           "1,-6,'-2,-1.25,-2.5,'-7\r\n"));
}

QTEST_MAIN(TestDataCompare)
#include "tst_datacompare.moc"
