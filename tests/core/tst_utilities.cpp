#include <QtTest>

#include "TestSupport.h"
#include "core/ErrorReport.h"
#include "core/ReportText.h"
#include "core/Settings.h"
#include "core/SqlText.h"
#include "core/Utilities.h"
#include "platform/ado/Recordset.h"

#include <random>

// Strings, arrays, sorting, record-set conversions and dates at their edges.
class tst_Utilities : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void delimitedWords_data();
    void delimitedWords();
    void firstAndLastWord_data();
    void firstAndLastWord();
    void replacing();
    void trimWhiteSpace_data();
    void trimWhiteSpace();
    void reportName_data();
    void reportName();
    void quoteName_data();
    void quoteName();
    void numbersInText_data();
    void numbersInText();

    void recordsetToStrArray();
    void recordsetToTwoStrArray();
    void recordsetWithNullIsReported();
    void duplicates_data();
    void duplicates();
    void shellSortHasNoSizeLimit();
    void quickSort_data();
    void quickSort();
    void concatenateAndFind();

    void columnHelpers();
    void displayNamesAndSummary();
    void dates_data();
    void dates();
    void times_data();
    void times();
    void waitSeconds();
};

void tst_Utilities::initTestCase()
{
    qvntest::resetTestHome();
}

void tst_Utilities::delimitedWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("empty text has one empty word") << "" << QStringList{""};
    QTest::newRow("plain") << "srv,db,tbl" << QStringList{"srv", "db", "tbl"};
    QTest::newRow("two delimiters in a row") << "a,,b" << QStringList{"a", "", "b"};
    QTest::newRow("leading delimiter") << ",a" << QStringList{"", "a"};
    QTest::newRow("trailing delimiter") << "a," << QStringList{"a", ""};
}

void tst_Utilities::delimitedWords()
{
    QFETCH(QString, text);
    QFETCH(QStringList, words);
    QCOMPARE(CountDelimitedWords(text, ","), long(words.size()));
    QStringList array{"stale"};
    QCOMPARE(StringToArray(text, array, ","), long(words.size()));
    QCOMPARE(array, words);
    for (int k = 0; k < words.size(); ++k)
        QCOMPARE(GetDelimitedWord(text, k + 1, ","), words.at(k));
    QCOMPARE(GetDelimitedWord(text, 0, ","), words.first());                 // 0 is word 1
    QCOMPARE(GetDelimitedWord(text, words.size() + 1, ","), words.first());  // comes round
}

void tst_Utilities::firstAndLastWord_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("rest");
    QTest::addColumn<QString>("last");
    QTest::newRow("dotted name") << "dbo.Orders" << "." << "dbo" << "Orders" << "Orders";
    QTest::newRow("three parts") << "srv.db.tbl" << "." << "srv" << "db.tbl" << "tbl";
    QTest::newRow("blanks around the delimiter") << "  a , b  " << "," << "a " << "b" << " b";
    QTest::newRow("no delimiter") << "  plain  " << "." << "plain" << "" << "plain";
    QTest::newRow("version") << "10.50.1600.1" << "." << "10" << "50.1600.1" << "1";
}

void tst_Utilities::firstAndLastWord()
{
    QFETCH(QString, text);
    QFETCH(QString, delimiter);
    QFETCH(QString, first);
    QFETCH(QString, rest);
    QFETCH(QString, last);
    QString r = "stale", head;
    QCOMPARE(GetFirstWord(text, r, delimiter), first);
    QCOMPARE(r, rest);
    QCOMPARE(GetLastWord(text, head, delimiter), last);
}

void tst_Utilities::replacing()
{
    QCOMPARE(ReplaceString("DBO.a, dbo.b, Dbo.c", "dbo.", "", false), QStringLiteral("a, b, c"));
    // A replacement that holds the text found is not searched again.
    QCOMPARE(ReplaceString("a'b'", "'", "''", false), QStringLiteral("a''b''"));
    QCOMPARE(ReplaceString("Ab ab", "ab", "x", true), QStringLiteral("Ab x"));
    QCOMPARE(ReplaceString("abc", "", "x", false), QStringLiteral("abc"));
    QCOMPARE(ReplaceChars("a,b,c", ",", "','"), QStringLiteral("a','b','c"));
    QCOMPARE(StripChars("[a].[b]", "["), QStringLiteral("a].b]"));
    QCOMPARE(CountOccurrences("----", "--"), 3L);
    QCOMPARE(CountOccurrences("abc", "x"), 0L);
}

void tst_Utilities::trimWhiteSpace_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("single blank stays") << " " << " ";
    QTest::newRow("two blanks") << "  " << "";
    QTest::newRow("script") << "\r\n\tCREATE TABLE t \r\n\r\n" << "CREATE TABLE t";
    QTest::newRow("inner kept") << " a \r\n b " << "a \r\n b";
}

void tst_Utilities::trimWhiteSpace()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(TrimWhiteSpace(text), expected);
}

void tst_Utilities::reportName_data()
{
    // A name keeps its own line of a report: only a name that holds a control character
    // is written with escapes, its backslashes doubled then.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written");
    QTest::newRow("plain") << "dbo.Book" << "dbo.Book";
    QTest::newRow("backslash alone stays") << "(localdb)\\Demo" << "(localdb)\\Demo";
    QTest::newRow("unicode stays") << "Жук名前 [x]" << "Жук名前 [x]";
    QTest::newRow("CR LF") << "a\r\n\tList of tables which differ:" << "a\\r\\n\\tList of tables which differ:";
    QTest::newRow("LF and backslash") << "x\\y\nz" << "x\\\\y\\nz";
    QTest::newRow("other controls") << QStringLiteral("e\x1B[2Jf\u0085g\x7F") << "e\\x1B[2Jf\\x85g\\x7F";
    QTest::newRow("NUL") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << "a\\x00b";
    QTest::newRow("line separators") << QStringLiteral("a\u2028b\u2029c") << "a\\u2028b\\u2029c";
}

void tst_Utilities::reportName()
{
    QFETCH(QString, name);
    QFETCH(QString, written);
    QCOMPARE(ReportName(name), written);
}

void tst_Utilities::quoteName_data()
{
    // QUOTENAME's bracketing: every closing bracket doubled, nothing else touched.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain") << "Book" << "[Book]";
    QTest::newRow("empty") << "" << "[]";
    QTest::newRow("closing brackets doubled") << "a]b]]" << "[a]]b]]]]]";
    QTest::newRow("closing bracket alone") << "]" << "[]]]";
    QTest::newRow("opening bracket, quote, blank and dot stay") << "[x 'y'.z" << "[[x 'y'.z]";
    QTest::newRow("unicode and surrogate pairs stay") << QStringLiteral("Жук名\U0001F600]") << QStringLiteral("[Жук名\U0001F600]]]");
}

void tst_Utilities::quoteName()
{
    QFETCH(QString, name);
    QFETCH(QString, quoted);
    QCOMPARE(QuoteName(name), quoted);
}

void tst_Utilities::numbersInText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<long>("major");
    QTest::newRow("version") << "9.00.1399.06" << 9L;
    QTest::newRow("no dot") << "10" << 10L;
    QTest::newRow("empty") << "   " << 0L;
    QTest::newRow("leading dot") << ".5" << 0L;
    QTest::newRow("text") << "Microsoft SQL Server" << 0L;
}

void tst_Utilities::numbersInText()
{
    QFETCH(QString, text);
    QFETCH(long, major);
    QCOMPARE(GetMajorVersion(text), major);
    QCOMPARE(RoundHalfEven(2.5), 2.0);
    QCOMPARE(RoundHalfEven(3.5), 4.0);
    QCOMPARE(RoundHalfEven(-2.5), -2.0);
    QCOMPARE(LeadingNumber("  -12.5xyz"), -12.5);
    bool ok = true;
    NumericValue("12abc", &ok);
    QVERIFY(!ok);
}

namespace {

ado::Recordset makeRecordset(const QVector<QVector<QVariant>> &rows)
{
    QVector<ado::FieldInfo> fields{{"name", ado::FieldType::Text, "sysname"},
                                   {"crdate", ado::FieldType::DateTime, "datetime"},
                                   {"id", ado::FieldType::Integer, "int"}};
    return ado::Recordset(std::make_shared<ado::MemoryRowSource>(fields, rows));
}

} // namespace

void tst_Utilities::recordsetToStrArray()
{
    ado::Recordset closed;
    QStringList array{"stale"};
    long count = 9;
    QVERIFY(ConvertRecordsetToStrArray(closed, array, count));
    QCOMPARE(count, 0L);
    QVERIFY(array.isEmpty());

    ado::Recordset empty = makeRecordset({});
    QVERIFY(ConvertRecordsetToStrArray(empty, array, count));
    QCOMPARE(count, 0L);

    ado::Recordset rs = makeRecordset({{"master", QVariant(), 1}, {"tempdb", QVariant(), 2}});
    rs.moveNext();   // the conversion starts from the first row wherever the cursor is
    QVERIFY(ConvertRecordsetToStrArray(rs, array, count));
    QCOMPARE(count, 2L);
    QCOMPARE(array, (QStringList{"master", "tempdb"}));
}

void tst_Utilities::recordsetToTwoStrArray()
{
    const QDateTime created(QDate(2016, 1, 5), QTime(9, 30, 5));
    ado::Recordset rs = makeRecordset({{"Orders", created, 101}, {"Customers", created, QString("102")}});
    QVector<TwoStrRecord> list(3);
    long count = 7;
    QVERIFY(ConvertRecordsetToTwoStrArray(rs, list, count, otTable));
    QCOMPARE(count, 2L);
    QCOMPARE(list.size(), 2);
    QCOMPARE(list[0].strName, QStringLiteral("Orders"));
    QCOMPARE(list[0].strRefDate, QStringLiteral("2016-01-05 09:30:05"));   // locale-independent
    QCOMPARE(list[0].lngId, 101L);
    QCOMPARE(list[0].lngType, 50L);
    QCOMPARE(list[1].lngId, 102L);

    rs.moveFirst();
    QVERIFY(ConvertRecordsetToTwoStrArray(rs, list, count, ObjectTypeOf(0)));
    QCOMPARE(list[1].lngType, 0L);
}

void tst_Utilities::recordsetWithNullIsReported()
{
    qvntest::ScriptedAnswerer answerer;
    ado::Recordset rs = makeRecordset({{"a", "x", 1}, {QVariant(), "x", 2}, {"c", "x", 3}});
    QVector<TwoStrRecord> list;
    long count = 0;
    QVERIFY(!ConvertRecordsetToTwoStrArray(rs, list, count, ObjectTypeOf(0)));
    QCOMPARE(count, 1L);   // what was read before the error
    QCOMPARE(list.size(), 1);
    QCOMPARE(answerer.shown().size(), 1);
    QVERIFY(answerer.shown().first().text.contains(QLatin1String("modArrays")));

    ado::Recordset notANumber = makeRecordset({{"a", "x", "abc"}});
    QVERIFY(!ConvertRecordsetToTwoStrArray(notANumber, list, count, ObjectTypeOf(0)));
    QCOMPARE(count, 0L);
}

void tst_Utilities::duplicates_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("expected");
    QTest::newRow("none") << QStringList{"a", "b", "c"} << 3 << false;
    QTest::newRow("adjacent") << QStringList{"a", "b", "b"} << 3 << true;
    QTest::newRow("apart") << QStringList{"b", "a", "b"} << 3 << true;
    QTest::newRow("letter case only") << QStringList{"Orders", "x", "ORDERS"} << 3 << true;
    QTest::newRow("beyond the count") << QStringList{"a", "b", "a"} << 2 << false;
}

void tst_Utilities::duplicates()
{
    QFETCH(QStringList, names);
    QFETCH(int, count);
    QFETCH(bool, expected);
    QVector<TwoStrRecord> list;
    for (const QString &n : names)
        list.append(TwoStrRecord{n, {}, 0, 0, {}});
    QCOMPARE(AreDuplicatesInArr_TwoStr(list, count), expected);
}

void tst_Utilities::shellSortHasNoSizeLimit()
{
    QVector<TwoStrRecord> list;
    std::mt19937 rng(7);
    for (int i = 0; i < 40000; ++i)
        list.append(TwoStrRecord{QString::number(i), {}, i, long(rng() % 1000), {}});
    ShellSortArray_TwoStr_ByLongEl(list, false);
    for (int i = 1; i < list.size(); ++i)
        QVERIFY(list[i - 1].lngType <= list[i].lngType);
    ShellSortArray_TwoStr_ByLongEl(list, true);
    QCOMPARE(list.size(), 40000);
    for (int i = 1; i < list.size(); ++i)
        QVERIFY(list[i - 1].lngType >= list[i].lngType);

    QVector<TwoStrRecord> one{TwoStrRecord{"x", {}, 1, 5, {}}};
    ShellSortArray_TwoStr_ByLongEl(one, true);
    QCOMPARE(one[0].strName, QStringLiteral("x"));
}

void tst_Utilities::quickSort_data()
{
    QTest::addColumn<QStringList>("input");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("capitals first") << QStringList{"b", "a", "B", "A"} << 0 << 3 << QStringList{"A", "B", "a", "b"};
    QTest::newRow("sub-range") << QStringList{"z", "c", "b", "a", "y"} << 1 << 3
                               << QStringList{"z", "a", "b", "c", "y"};
    QTest::newRow("duplicates") << QStringList{"x", "a", "x", "a", "x"} << 0 << 4
                                << QStringList{"a", "a", "x", "x", "x"};
    QTest::newRow("empty range") << QStringList{"b", "a"} << 1 << 1 << QStringList{"b", "a"};
}

void tst_Utilities::quickSort()
{
    QFETCH(QStringList, input);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QStringList, expected);
    QuickSortStringArray(input, first, last);
    QCOMPARE(input, expected);
}

void tst_Utilities::concatenateAndFind()
{
    const QVector<TwoStrRecord> a{{"a1", {}, 1, 0, {}}, {"a2", {}, 2, 0, {}}, {"spare", {}, 0, 0, {}}};
    const QVector<TwoStrRecord> b{{"b1", {}, 3, 0, {}}};
    QVector<TwoStrRecord> list = a;
    ConcatenateArrays_TwoStr(list, b, 2, 1);   // the spare entry beyond the count is overwritten
    QCOMPARE(list.size(), 3);
    QCOMPARE(list[2].strName, QStringLiteral("b1"));
    QCOMPARE(GetElIndexInArr_TwoStr(list, 3, "b1"), 2L);
    QCOMPARE(GetElIndexInArr_TwoStr(list, 2, "b1"), -1L);
    QCOMPARE(GetElIndexInArr_TwoStr(list, 3, "A1"), -1L);   // exact

    list = a;
    ConcatenateArrays_TwoStr(list, b, 2, 0);
    QCOMPARE(list.size(), 3);
    ConcatenateArrays_TwoStr(list, b, 0, 1);
    QCOMPARE(list.size(), 1);
    QCOMPARE(list[0].strName, QStringLiteral("b1"));
}

void tst_Utilities::columnHelpers()
{
    QVector<ColumnInfo> cols(3);
    cols[0].strName = "Id";
    cols[0].strDataType = "INT";
    cols[0].strSizeText = "int";
    cols[1].strName = "Odd]Name";
    cols[1].strDataType = "NVarChar";
    cols[1].strSizeText = "nvarchar(50)";
    QString text = "stale";
    QCOMPARE(ColTypeArrayToString(cols, 1, text, ", ", true), 2L);
    QCOMPARE(text, QStringLiteral("[Id], [Odd]]Name]"));
    QCOMPARE(ColTypeArrayToString(cols, 1, text, ",", false), 2L);
    QCOMPARE(text, QStringLiteral("Id,Odd]Name"));
    QCOMPARE(ColTypeArrayToString(cols, -1, text, ",", false), 0L);
    QCOMPARE(text, QString());

    QStringList names, types, sizes;
    SplitColumnRecords(cols, names, types, sizes, 1);
    QCOMPARE(names, (QStringList{"Id", "Odd]Name"}));
    QCOMPARE(sizes, (QStringList{"int", "nvarchar(50)"}));
    SplitColumnRecords(cols, names, types, sizes, -1);
    QVERIFY(names.isEmpty() && types.isEmpty() && sizes.isEmpty());

    QCOMPARE(GetColumnDataType(cols, "odd]name"), QStringLiteral("nvarchar"));
    QCOMPARE(GetColumnDataType(cols, "missing"), QString());
    QVERIFY(ExistsInArray({"Alpha", "Beta"}, "BETA"));
    QVERIFY(!ExistsInArray({}, "x"));
}

void tst_Utilities::displayNamesAndSummary()
{
    QCOMPARE(GetObjectDisplayName("srv", "db", "dbo.t", true), QStringLiteral("dbo.t (Database: db, Server: srv)"));
    QCOMPARE(GetObjectDisplayName("srv", "db", "", false), QStringLiteral("srv.db"));
    QCOMPARE(GetObjectDisplayName("srv", "db", "t", false), QStringLiteral("srv.db.t"));
    QCOMPARE(NullToText(QVariant()).toString(), QStringLiteral("Null"));
    QCOMPARE(NullToText(0).toInt(), 0);

    gblnIgnoreSysObjects = true;
    gblnIgnoreColSeq = false;
    QCOMPARE(GetOptionsSummary(), QStringLiteral("OPTIONS  Cursor location: Server-side   "
                                                 "Ignore System Objects: ON   Ignore Columns Order: OFF"));
    QCOMPARE(ExportTypeName(1), QStringLiteral("Hyper Text Markup Language (HTML) file"));
    QCOMPARE(ExportTypeName(2), QStringLiteral("Excel - Comma Separated Values (CSV) file"));
    QCOMPARE(ExportTypeName(0), QStringLiteral("N/A"));
}

void tst_Utilities::dates_data()
{
    QTest::addColumn<long>("date");
    QTest::addColumn<bool>("fullMonth");
    QTest::addColumn<bool>("dash");
    QTest::addColumn<bool>("twoDigitYear");
    QTest::addColumn<QString>("expected");
    QTest::newRow("dash") << 20160105L << false << true << false << "05-Jan-2016";
    QTest::newRow("month first") << 20160105L << false << false << false << "Jan 05, 2016";
    QTest::newRow("full month, two-digit year") << 20161231L << true << false << true << "December 31, 16";
    QTest::newRow("May both ways") << 20200501L << true << true << false << "01-May-2020";
    QTest::newRow("month 13") << 20161305L << false << true << false << "05--2016";
    QTest::newRow("seven digits") << 2016010L << false << true << false << "";
    QTest::newRow("zero") << 0L << false << true << false << "";
}

void tst_Utilities::dates()
{
    QFETCH(long, date);
    QFETCH(bool, fullMonth);
    QFETCH(bool, dash);
    QFETCH(bool, twoDigitYear);
    QFETCH(QString, expected);
    QCOMPARE(LongYMDToText(date, fullMonth, dash, twoDigitYear), expected);
}

void tst_Utilities::times_data()
{
    QTest::addColumn<long>("time");
    QTest::addColumn<bool>("noSeconds");
    QTest::addColumn<QString>("expected");
    QTest::newRow("full") << 93005L << false << "09:30:05";
    QTest::newRow("no seconds") << 93005L << true << "09:30";
    QTest::newRow("four digits are minutes and seconds") << 3005L << false << "00:30:05";
    QTest::newRow("six digits") << 235959L << false << "23:59:59";
    QTest::newRow("three digits") << 305L << false << "";
    QTest::newRow("seven digits") << 1235959L << false << "";
}

void tst_Utilities::times()
{
    QFETCH(long, time);
    QFETCH(bool, noSeconds);
    QFETCH(QString, expected);
    QCOMPARE(LongHMSToText(time, noSeconds), expected);
}

void tst_Utilities::waitSeconds()
{
    QElapsedTimer t;
    t.start();
    WaitSeconds(0);
    QVERIFY(t.elapsed() < 500);
    // Keeps the event loop running while it waits.
    bool fired = false;
    QTimer::singleShot(0, this, [&] { fired = true; });
    t.restart();
    WaitSeconds(1);
    QVERIFY(t.elapsed() <= 1100);
    QVERIFY(fired);
}

QTEST_MAIN(tst_Utilities)
#include "tst_utilities.moc"
