#include <QtTest>

#include "TestSupport.h"
#include "core/ListSupport.h"
#include "core/ReportPrinting.h"
#include "core/TextControlSupport.h"
#include "platform/widgets/CheckList.h"
#include "platform/widgets/Grid.h"
#include "platform/widgets/ReportControl.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QPushButton>

class tst_Lists : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void tickAndReadBack();
    void emptyListGivesNothing();
    void selectByName_data();
    void selectByName();
    void selectById_data();
    void selectById();
    void comboByItemData();
    void comboByText();
    void gridColumns();
    void refreshGridEveryNRows_data();
    void refreshGridEveryNRows();
    void maxRowsMessage();
    void entityReportWithTickBoxes();
    void entityReportWithoutTickBoxes();
    void reportSortsNumbersAsNumbers();
    void emptyReport();
    void reportPrintsCaptionsOnEveryPage();
    void reportPrintLayout_data();
    void reportPrintLayout();
    void reportPrintsLongTextsWrapped_data();
    void reportPrintsLongTextsWrapped();
};

/// The text of a PDF in the order it was drawn, pages apart; empty without pdftotext.
static QStringList pdfPages(const QString &path)
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        return {};
    QProcess p;
    p.start(pdftotext, {QStringLiteral("-raw"), path, QStringLiteral("-")});
    if (!p.waitForFinished(30000))
        return {};
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

static void fill(CheckList &list, const QList<QStringList> &rows)
{
    list.setColumnCount(3);
    for (const QStringList &r : rows)
        list.addItem(r);
}

void tst_Lists::initTestCase()
{
    qvntest::resetTestHome();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void tst_Lists::tickAndReadBack()
{
    CheckList list;
    fill(list, {{"orders"}, {"Customers"}, {"orders"}, {"items"}});
    SelectItemsByNames(&list, {"orders", "items", "missing"}, 3, true);
    QVERIFY(list.isTicked(0));
    QVERIFY(!list.isTicked(2)); // only the first of two equal names
    QCOMPARE(CountSelectedItems(&list), 2L);

    QStringList names{"stale"};
    long count = 99;
    GetSelectedItems(&list, names, count);
    QCOMPARE(names, (QStringList{"orders", "items"}));
    QCOMPARE(count, 2L);
    GetUnselectedItems(&list, names, count);
    QCOMPARE(names, (QStringList{"Customers", "orders"}));
    QCOMPARE(count, 2L);

    SelectItemsByNames(&list, {"customers"}, 1, true); // exact comparison
    QCOMPARE(CountSelectedItems(&list), 2L);
    SelectAllItems(&list, true);
    QCOMPARE(CountSelectedItems(&list), 4L);
    SelectItemsByNames(&list, {"orders", "items"}, 1, false); // only names 0 to count - 1
    QCOMPARE(CountSelectedItems(&list), 3L);
    SelectAllItems(&list, false);
    QCOMPARE(CountSelectedItems(&list), 0L);
}

void tst_Lists::emptyListGivesNothing()
{
    CheckList list;
    SelectAllItems(&list, true);
    SetAllItemsSelected(&list, true);
    QCOMPARE(CountSelectedItems(&list), 0L);
    QStringList names{"stale"};
    long count = 5;
    GetSelectedItems(&list, names, count);
    QVERIFY(names.isEmpty());
    QCOMPARE(count, 0L);
    GetUnselectedItems(&list, names, count);
    QVERIFY(names.isEmpty());
    QCOMPARE(count, 0L);
    QCOMPARE(SelectItemInPVListBoxByName(&list, QStringLiteral("x"), true, true), -1L);
    QCOMPARE(GetSelectedListText(&list), QString());
}

void tst_Lists::selectByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("clearWhenMissing");
    QTest::addColumn<long>("expected");
    QTest::addColumn<QList<int>>("selectedAfter");
    // The list holds a, b, a, "" with item 1 selected beforehand.
    QTest::newRow("first of two equal names") << QStringLiteral("a") << false << 0L << QList<int>{0, 1};
    QTest::newRow("missing, clearing asked") << QStringLiteral("zz") << true << -1L << QList<int>{};
    QTest::newRow("missing, selection kept") << QStringLiteral("zz") << false << -1L << QList<int>{1};
    QTest::newRow("empty name clears although an item is empty")
        << QString() << false << -1L << QList<int>{};
}

void tst_Lists::selectByName()
{
    QFETCH(QString, name);
    QFETCH(bool, clearWhenMissing);
    QFETCH(long, expected);
    QFETCH(QList<int>, selectedAfter);
    CheckList list;
    fill(list, {{"a"}, {"b"}, {"a"}, {""}});
    list.setItemSelected(1, true);
    QCOMPARE(SelectItemInPVListBoxByName(&list, name, true, clearWhenMissing), expected);
    QList<int> selected;
    for (int i = 0; i < list.itemCount(); ++i)
        if (list.isItemSelected(i))
            selected << i;
    QCOMPARE(selected, selectedAfter);
    if (expected >= 0) {
        QVERIFY(list.isTicked(int(expected)));
        QCOMPARE(GetSelectedListText(&list), name);
    }
}

void tst_Lists::selectById_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<long>("expected");
    QTest::addColumn<int>("reports");
    // Column 2 holds 5, 012, 12.0, 12.
    QTest::newRow("12 matches 012 first") << QStringLiteral("12") << 1L << 0;
    QTest::newRow("012 matches none") << QStringLiteral("012") << -1L << 0;
    QTest::newRow("5") << QStringLiteral("5") << 0L << 0;
    QTest::newRow("0 searches nothing") << QStringLiteral("0") << -1L << 0;
    QTest::newRow("negative searches nothing") << QStringLiteral("-3") << -1L << 0;
    QTest::newRow("not a number: reported") << QStringLiteral("abc") << -1L << 1;
}

void tst_Lists::selectById()
{
    QFETCH(QString, id);
    QFETCH(long, expected);
    QFETCH(int, reports);
    qvntest::ScriptedAnswerer answerer;
    CheckList list;
    fill(list, {{"t1", "", "5"}, {"t2", "", "012"}, {"t3", "", "12.0"}, {"t4", "", "12"}});
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QCOMPARE(SelectItemInPVListBoxById(&list, id, 2), expected);
    QVERIFY(!QApplication::overrideCursor()); // the default pointer in every case
    if (expected >= 0)
        QVERIFY(list.isItemSelected(int(expected)));
    QCOMPARE(answerer.shown().size(), reports);
    if (reports)
        QCOMPARE(answerer.shown()[0].kind, QStringLiteral("frmErrorReport"));
}

void tst_Lists::comboByItemData()
{
    QComboBox combo;
    combo.addItem(QStringLiteral("a"), 10);
    combo.addItem(QStringLiteral("b"), 20);
    combo.addItem(QStringLiteral("c"), 20);
    QSignalSpy changed(&combo, &QComboBox::currentIndexChanged);
    long index = 7;
    ComboSelectByItemData(&combo, 20, index);
    QCOMPARE(index, 1L);
    QCOMPARE(combo.currentIndex(), 1);
    QVERIFY(!changed.isEmpty()); // as a user's choice would
    ComboSelectByItemData(&combo, 99, index);
    QCOMPARE(index, -1L);
    QCOMPARE(combo.currentIndex(), 1); // left as it was
    ComboSelectByItemData(&combo, 0, index);
    QCOMPARE(index, -1L);
    QCOMPARE(combo.currentIndex(), -1);
}

void tst_Lists::comboByText()
{
    QComboBox combo;
    combo.addItems({"dbo", "Sales", "sales"});
    QCOMPARE(ComboSelectByText(&combo, QStringLiteral("sales")), 2L);
    QCOMPARE(combo.currentIndex(), 2);
    QCOMPARE(ComboSelectByText(&combo, QStringLiteral("hr")), -1L);
    QCOMPARE(combo.currentIndex(), -1);
    combo.setCurrentIndex(0);
    QCOMPARE(ComboSelectByText(&combo, QString()), -1L);
    QCOMPARE(combo.currentIndex(), -1);
}

void tst_Lists::gridColumns()
{
    Grid grid;
    grid.setCols(3);
    SetGridRows(&grid, 3);
    const QStringList headers{"Row", "name", "Amount"};
    for (int c = 0; c < 3; ++c) {
        grid.setTextMatrix(0, c, headers[c]);
        grid.setTextMatrix(1, c, headers[c] + QStringLiteral("-1"));
        grid.setTextMatrix(2, c, headers[c] + QStringLiteral("-2"));
    }
    QCOMPARE(grid.rows(), 3);
    QCOMPARE(FindGridColumn(&grid, QStringLiteral("name")), 1L);
    QCOMPARE(FindGridColumn(&grid, QStringLiteral("Name")), -1L);

    SortGridColumns(&grid);
    QStringList after;
    for (int c = 0; c < 3; ++c) {
        after << grid.textMatrix(0, c);
        // The cells travel with their column.
        QCOMPARE(grid.textMatrix(2, c), grid.textMatrix(0, c) + QStringLiteral("-2"));
    }
    QCOMPARE(after, (QStringList{"Amount", "Row", "name"}));

    grid.setCellBackColor(1, 0, 2, 1, QColor(255, 255, 192));
    grid.setCellForeColor(2, 2, 2, 2, Qt::red);
    QCOMPARE(grid.item(1, 1)->background().color(), QColor(255, 255, 192));
    QCOMPARE(grid.item(1, 2)->foreground().color(), QColor(Qt::red));
    QVERIFY(grid.item(1, 2)->background().style() == Qt::NoBrush);

    SetGridRows(&grid, -1);
    QCOMPARE(grid.rows(), 3);
    SetGridRows(&grid, 1);
    QCOMPARE(grid.rows(), 1);
    QCOMPARE(grid.textMatrix(0, 0), QStringLiteral("Amount"));
}

void tst_Lists::refreshGridEveryNRows_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("top");
    QTest::newRow("row 40") << 1 << 40 << 40;
    QTest::newRow("row 80") << 1 << 80 << 40;
    QTest::newRow("row 120") << 1 << 120 << 80;
    QTest::newRow("row 41: nothing") << 1 << 41 << 1;
    QTest::newRow("refresh mode 0: no scrolling") << 0 << 120 << 1;
}

void tst_Lists::refreshGridEveryNRows()
{
    QFETCH(int, mode);
    QFETCH(int, row);
    QFETCH(int, top);
    Grid grid;
    grid.resize(300, 200);
    grid.setCols(1);
    SetGridRows(&grid, 501);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    SetGridRedraw(&grid, false);
    glngGridRefreshMode = mode;
    RefreshGridEveryNRows(&grid, row, 40);
    glngGridRefreshMode = 0;
    QCOMPARE(grid.topRow(), top);
    QVERIFY(!grid.redraw());
}

void tst_Lists::maxRowsMessage()
{
    qvntest::ScriptedAnswerer answerer;
    ShowMaxRowsMessage(10000);
    QCOMPARE(answerer.shown().size(), 1);
    QCOMPARE(answerer.shown()[0].text, QStringLiteral("Only first 10,000 records can be displayed."));
    QCOMPARE(answerer.shown()[0].icon, MsgIcon::Information);
    QCOMPARE(answerer.shown()[0].title, QStringLiteral("Quorvane"));
}

void tst_Lists::entityReportWithTickBoxes()
{
    ReportControl report;
    QLabel count;
    ScreenInitializeAllEntities_GridRep(&report, 8, false, true, false);
    QCOMPARE(report.columnCount(), 6);
    QStringList captions;
    for (int c = 0; c < 6; ++c)
        captions << report.columnCaption(c);
    QCOMPARE(captions, (QStringList{"Id", "Code", "Name", "Created By", "Creation Date",
                                    "Creation Time"}));
    QVERIFY(report.isColumnVisible(0));
    QVERIFY(!report.isColumnVisible(1));
    QVERIFY(report.isColumnVisible(2));
    QVERIFY(!report.isColumnVisible(4));
    QCOMPARE(report.columnWidth(0), 15);
    QCOMPARE(report.columnWidth(2), 190);
    QCOMPARE(report.font().family(), QStringLiteral("Tahoma"));

    QVector<EntityRecord> entities(3);
    entities[0].strName = QStringLiteral("(Select All)");
    entities[1].strName = QStringLiteral("  sales ");
    entities[1].lngChecked = 1;
    entities[2].strName = QStringLiteral("dbo");
    ScreenWriteAllEntities_GridRep(nullptr, &report, &count, entities, 3, QString(), false, false,
                                   true, true);
    QCOMPARE(count.text(), QStringLiteral("Number of : 3"));
    QCOMPARE(report.rowCount(), 3);
    QCOMPARE(CountCheckedRecords(&report, 0), 1L);
    QCOMPARE(GetReportCellText(&report, 1, 2), QStringLiteral("sales"));
    QCOMPARE(GetReportCellText(&report, 9, 2), QString());

    // A tick the user sets reaches the record.
    report.topLevelItem(2)->setCheckState(0, Qt::Checked);
    QCOMPARE(CountCheckedRecords(&report, 0), 2L);
    SetRecordsChecked(&report, 0, true);
    QCOMPARE(CountCheckedRecords(&report, 0), 3L);
    SetRecordsChecked(&report, 0, false);
    QCOMPARE(CountCheckedRecords(&report, 0), 0L);

    QCOMPARE(GetFocusedRecordIndex(&report), -1L);
    report.topLevelItem(2)->setSelected(true);
    report.topLevelItem(1)->setSelected(true);
    QCOMPARE(GetFocusedRecordIndex(&report), 1L);

    // After the user sorts by Name, row 0 is the first row as shown.
    report.sortByColumn(2, Qt::AscendingOrder);
    QCOMPARE(GetReportCellText(&report, 0, 2), QStringLiteral("sales"));
    QCOMPARE(GetReportCellText(&report, 1, 2), QStringLiteral("(Select All)"));
    // Rebuilding the rows keeps the user's order.
    report.populate();
    QCOMPARE(GetReportCellText(&report, 2, 2), QStringLiteral("dbo"));


    // Without keeping, a new fill replaces the records; with it, they add up.
    ScreenWriteAllEntities_GridRep(nullptr, &report, &count, entities, 2, QString(), false, false,
                                   true, false);
    QCOMPARE(report.rowCount(), 2);
    QCOMPARE(CountCheckedRecords(&report, 0), 2L); // ticked when the flags are not used
    ScreenWriteAllEntities_GridRep(nullptr, &report, &count, entities, 1, QString(), false, true,
                                   true, true);
    QCOMPARE(report.rowCount(), 3);
}

void tst_Lists::entityReportWithoutTickBoxes()
{
    QWidget window;
    auto *gen1 = new QPushButton(&window);
    gen1->setObjectName(QStringLiteral("cmdGen1"));
    ReportControl report(&window);
    ScreenInitializeAllEntities_GridRep(&report, 8, true, false, true);
    QCOMPARE(report.columnWidth(1), 60);
    QCOMPARE(report.columnWidth(2), 300);
    QVERIFY(!report.isColumnVisible(0));
    QVERIFY(report.isColumnVisible(5));

    QVector<EntityRecord> entities(1);
    entities[0].lngId = 42;
    entities[0].strCode = QStringLiteral("C1");
    entities[0].strName = QStringLiteral("Orders");
    entities[0].lngCreatedDate = 20160105;
    entities[0].lngCreatedTime = 93005;
    ScreenWriteAllEntities_GridRep(&window, &report, nullptr, entities, 1, QStringLiteral("schemas"),
                                   true, false, false, false);
    QCOMPARE(GetReportCellText(&report, 0, 0), QStringLiteral("42"));
    QCOMPARE(GetReportCellText(&report, 0, 1), QStringLiteral("C1"));
    QCOMPARE(GetReportCellText(&report, 0, 4), QStringLiteral("Jan 05, 2016"));
    QCOMPARE(GetReportCellText(&report, 0, 5), QStringLiteral("09:30"));
    QVERIFY(gen1->isEnabled());
    ScreenWriteAllEntities_GridRep(&window, &report, nullptr, entities, 0, QString(), true, false,
                                   false, false);
    QVERIFY(!gen1->isEnabled());
}

void tst_Lists::reportSortsNumbersAsNumbers()
{
    ReportControl report;
    ScreenInitialize_GridRep(&report, 2, {"Value", "Count"}, {100, 60}, {true, true},
                             {kAlignLeft, kAlignCenter}, {0, 0}, 10, false);
    for (const char *count : {"9", "1,234", "10", "abc"}) {
        ReportRecord rec(2);
        rec[0].text = QString::fromLatin1(count);
        rec[1].text = QString::fromLatin1(count);
        report.addRecord(rec);
    }
    report.populate();
    QCOMPARE(GetReportCellText(&report, 0, 1), QStringLiteral("9")); // record order until sorted
    report.sortByColumn(1, Qt::AscendingOrder);
    QStringList shown;
    for (int row = 0; row < report.rowCount(); ++row)
        shown << GetReportCellText(&report, row, 1);
    QCOMPARE(shown.mid(0, 3), (QStringList{"9", "10", "1,234"}));
}

void tst_Lists::emptyReport()
{
    ReportControl report;
    ScreenInitializeAllEntities_GridRep(&report, 8, false, true, false);
    report.populate();
    QCOMPARE(GetReportCellText(&report, 0, 0), QString());
    QCOMPARE(GetReportCellText(&report, -1, 7), QString());
    QCOMPARE(GetFocusedRecordIndex(&report), -1L);
    QCOMPARE(CountCheckedRecords(&report, 0), 0L);
}

void tst_Lists::reportPrintsCaptionsOnEveryPage()
{
    qvntest::ScriptedAnswerer answerer;
    ReportControl report;
    ScreenInitialize_GridRep(&report, 3, {"Column", "Type", "Distinct"}, {120, 80, 60},
                             {true, true, true}, {kAlignLeft, kAlignLeft, kAlignCenter},
                             {0, 0, 0}, 10, false);
    for (int i = 1; i <= 150; ++i) {
        ReportRecord rec(3);
        rec[0].text = QStringLiteral("col%1").arg(i, 3, 10, QLatin1Char('0'));
        rec[1].text = QStringLiteral("int");
        rec[2].text = QString::number(i);
        rec[2].background = QColor(255, 255, 192);
        report.addRecord(rec);
    }
    report.populate();

    const QString path = qvntest::testHome() + QStringLiteral("/report.pdf");
    SetPrinterChooser([path](QPrinter &printer, const QString &) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        return true;
    });
    PrintReportControl(&report, QStringLiteral("Data Analyzer"));
    SetPrinterChooser({});
    QCOMPARE(answerer.shown().size(), 0);
    QPrinter same(QPrinter::HighResolution);
    same.setOutputFormat(QPrinter::PdfFormat);
    const int pages = report.pageCount(&same, QStringLiteral("Data Analyzer"));
    QVERIFY(pages > 1);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromLatin1(f.readAll()).count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?![s\\w])"))),
             pages);
    f.close();

    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (!pdftotext.isEmpty()) {
        QProcess p;
        p.start(pdftotext, {QStringLiteral("-layout"), path, QStringLiteral("-")});
        QVERIFY(p.waitForFinished(30000));
        const QStringList texts = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
        QString all;
        for (int i = 0; i < pages; ++i) {
            QVERIFY(texts.value(i).contains(QStringLiteral("Distinct")));
            all += texts.value(i);
        }
        for (int i = 1; i <= 150; ++i)
            QCOMPARE(all.count(QStringLiteral("col%1").arg(i, 3, 10, QLatin1Char('0'))), 1);
    }

    // The preview stands for a message: recorded, never blocking here.
    PrintPreviewReportControl(&report, QStringLiteral("Data Analyzer - Orders"));
    QCOMPARE(answerer.shown().size(), 1);
    QCOMPARE(answerer.shown()[0].kind, QStringLiteral("PrintPreview"));
    QCOMPARE(answerer.shown()[0].title, QStringLiteral("Data Analyzer - Orders"));
}

void tst_Lists::reportPrintLayout_data()
{
    // Screen widths of the columns; an A4 page set up portrait with 15 mm margins.
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<int>("pages");
    QTest::newRow("fits the page") << QList<int>{120, 80, 60} << false << 1;
    QTest::newRow("fits a landscape page") << QList<int>{300, 300, 300} << true << 1;
    QTest::newRow("first column repeated across") << QList<int>{200, 400, 400, 400} << false << 3;
    QTest::newRow("column wider than a page") << QList<int>{100, 2000} << false << 2;
}

void tst_Lists::reportPrintLayout()
{
    // Columns keep their widths: what does not fit a page goes on to the pages to the
    // right, the first column repeated where it leaves room, unless a landscape page holds
    // the whole row. Every page has the title at its top and "Page n of m" at its foot.
    QFETCH(QList<int>, widths);
    QFETCH(bool, landscape);
    QFETCH(int, pages);
    ReportControl report;
    QStringList texts;
    for (int c = 0; c < widths.size(); ++c) {
        report.addColumn(c, QStringLiteral("Caption%1").arg(c), widths.at(c), true);
        texts << QStringLiteral("cell%1").arg(c);
    }
    ReportRecord rec(widths.size());
    for (int c = 0; c < widths.size(); ++c)
        rec[c].text = texts.at(c);
    report.addRecord(rec);
    report.populate();

    const QString title = QStringLiteral("Data Analyzer     Table: Orders");
    const QString path = qvntest::testHome() + QStringLiteral("/layout.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    QCOMPARE(report.pageCount(&printer, title), pages);
    QCOMPARE(printer.pageLayout().orientation() == QPageLayout::Landscape, landscape);
    QString error;
    QVERIFY2(report.printTo(&printer, title, &error), qPrintable(error));
    QCOMPARE(report.pageLayout().orientation(), QPageLayout::Portrait); // the set-up stays

    const QStringList printed = pdfPages(path);
    if (printed.isEmpty())
        QVN_SKIP_UNLESS_CI("pdftotext (poppler-utils) is not installed: the PDF's text not checked");
    QCOMPARE(printed.size(), pages);
    QString all;
    for (int i = 0; i < pages; ++i) {
        const QString page = printed.at(i).simplified();
        QVERIFY2(page.startsWith(title.simplified()), qPrintable(page));
        QVERIFY2(page.endsWith(QStringLiteral("Page %1 of %2").arg(i + 1).arg(pages)), qPrintable(page));
        // The first column on every page when it leaves room for another.
        if (widths.at(0) + widths.value(1) <= 600)
            QVERIFY2(page.contains(QStringLiteral("Caption0 ")) && page.contains(QStringLiteral("cell0 ")),
                     qPrintable(page));
        all += page;
    }
    for (int c = 0; c < widths.size(); ++c)
        QVERIFY2(all.contains(texts.at(c)) && all.contains(QStringLiteral("Caption%1").arg(c)), qPrintable(all));
}

void tst_Lists::reportPrintsLongTextsWrapped_data()
{
    QTest::addColumn<int>("words");
    QTest::addColumn<int>("printedWords");
    QTest::addColumn<QString>("note");
    // Words of eight characters with the space after them.
    QTest::newRow("longer than the grid shows") << 600 << 600 << QString();
    const int whole = ReportControl::kPrintedCellChars / 8;
    QTest::newRow("enormous") << 3 * whole << whole << QStringLiteral("[%L1 more characters not printed]").arg(2 * whole * 8 - 1);
}

void tst_Lists::reportPrintsLongTextsWrapped()
{
    // A text wider than the page wraps within its column and goes on over the next pages,
    // every word whole and in order; an enormous one prints its first part and says how
    // much was left out.
    QFETCH(int, words);
    QFETCH(int, printedWords);
    QFETCH(QString, note);
    ReportControl report;
    report.addColumn(0, QStringLiteral("Name"), 100, true);
    report.addColumn(1, QStringLiteral("Value"), 500, true);
    QStringList list;
    for (int w = 1; w <= words; ++w)
        list << QStringLiteral("w%1").arg(w, 6, 10, QLatin1Char('0'));
    ReportRecord rec(2);
    rec[0].text = QStringLiteral("first");
    rec[1].text = list.join(QLatin1Char(' '));
    report.addRecord(rec);
    ReportRecord after(2);
    after[0].text = QStringLiteral("second");
    after[1].text = QStringLiteral("short");
    report.addRecord(after);
    report.populate();

    const QString path = qvntest::testHome() + QStringLiteral("/long.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    QVERIFY(report.printTo(&printer, QStringLiteral("Long")));
    const QStringList printed = pdfPages(path);
    if (printed.isEmpty())
        QVN_SKIP_UNLESS_CI("pdftotext (poppler-utils) is not installed: the PDF's text not checked");
    QVERIFY(printed.size() > 1);
    const QString all = printed.join(QLatin1Char('\n'));
    QStringList found;
    const QRegularExpression word(QStringLiteral("w\\d{6}"));
    for (auto it = word.globalMatch(all); it.hasNext();)
        found << it.next().captured();
    QCOMPARE(found, list.mid(0, printedWords));
    QCOMPARE(all.simplified().contains(note), true);
    QVERIFY(all.contains(QStringLiteral("second")));
    QVERIFY(!all.contains(QStringLiteral("more characters")) || !note.isEmpty());
}

QTEST_MAIN(tst_Lists)
#include "tst_lists.moc"
