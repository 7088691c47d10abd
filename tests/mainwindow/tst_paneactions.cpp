// The pane commands' checks, the one-pair comparison's decision and wording, the script
// pop-up's items and the file name Copy To File proposes, all without the window.

#include "TestSupport.h"

#include "core/Settings.h"
#include "mainwindow/PairCompare.h"
#include "mainwindow/PaneActions.h"

#include <QtTest>

namespace {

PaneState pane(const QString &db, int rows, long type, long id, const QString &script = QString(),
               const QString &highlighted = QString())
{
    PaneState p;
    p.serverSet = true;
    p.database = db;
    p.rowCount = rows;
    p.type = ObjectTypeOf(type);
    p.selected = ObjectRef{QStringLiteral("dbo"), rows ? QStringLiteral("Orders") : QString(), id};
    p.script = script;
    p.highlighted = highlighted;
    return p;
}

const QString kTablesOnly = QStringLiteral(
    "This functionality is enabled only when Tables are selected as active objects.\r\n\r\n"
    "To set Tables as active objects set focus to Objects Type combo box (using mouse or by pressing key F6) "
    "and select first item from the list.");
const QString kHint = QStringLiteral(
    "Please select some section in Source text first, then some section in Target, and then (immediately "
    "after highlighting Target) right click and select 'Compare Highlighted Sections'.");

} // namespace

Q_DECLARE_METATYPE(PaneState)

class tst_PaneActions : public QObject
{
    Q_OBJECT

private slots:
    void refusals_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<PaneState>("source");
        QTest::addColumn<PaneState>("target");
        QTest::addColumn<QString>("text");   // "" when the command may run
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("focus");

        const int info = int(MsgIcon::Information);
        const int excl = int(MsgIcon::Exclamation);
        const int none = int(RefusalFocus::None);
        const PaneState table = pane("Shop", 3, 50, 7, "CREATE TABLE x (a int)");
        const PaneState proc = pane("Shop", 3, 10, 9, "CREATE PROCEDURE p AS SELECT 1", "SELECT 1");
        PaneState noServer;
        PaneState noDb = pane(QString(), 0, 50, 0);

        QTest::newRow("db info: no database") << "dbinfo" << noDb << table
            << "Cannot display database info - the list of databases is empty." << "Cannot Display Info" << excl << none;
        QTest::newRow("db info: no server") << "dbinfo" << noServer << table
            << "Cannot display database info - the list of databases is empty." << "Cannot Display Info" << excl << none;
        QTest::newRow("db info: database") << "dbinfo" << table << noDb << "" << "" << 0 << none;
        QTest::newRow("compare all: one pane without database") << "compareall" << table << noServer
            << "Cannot compare - the list of databases is empty." << "Cannot Compare" << info << none;
        PaneState otherServer = table;   // the same database name on another server
        QTest::newRow("compare all: one database on two servers") << "compareall" << table << otherServer
            << "" << "" << 0 << none;
        QTest::newRow("copy: empty list") << "copy" << pane("Shop", 0, 50, 0) << table
            << "There is nothing to copy." << "Cannot Copy" << info << none;
        QTest::newRow("search: empty list") << "search" << pane("Shop", 0, 30, 0) << table
            << "Cannot search for object - the list of views is empty." << "Cannot Search" << excl << none;
        QTest::newRow("search: id 0") << "search" << pane("Shop", 2, 10, 0) << table
            << "Cannot search for object - the list of procedures is empty." << "Cannot Search" << excl << none;
        QTest::newRow("search: no database") << "search" << noDb << table
            << "Cannot search for object - the list of databases is empty." << "Cannot Search" << excl << none;
        QTest::newRow("view data: wrong type") << "view" << proc << table
            << kTablesOnly << "" << info << int(RefusalFocus::TypeChoice);
        QTest::newRow("view data: no tables") << "view" << pane("Shop", 0, 50, 0) << table
            << "Cannot view - the list of tables is empty." << "Cannot View" << info << none;
        QTest::newRow("analyze data: id 0") << "analyze" << pane("Shop", 4, 50, 0) << table
            << "Cannot analyze - the list of tables is empty." << "Cannot Analyze" << info << none;
        QTest::newRow("analyze data: no database") << "analyze" << noDb << table
            << "Cannot analyze - the list of databases is empty." << "Cannot Analyze" << info << none;
        QTest::newRow("view data: a table") << "view" << table << noDb << "" << "" << 0 << none;
        QTest::newRow("create statement: empty script") << "create" << pane("Shop", 3, 10, 9, "  \r\n") << table
            << "Cannot continue - there is no structure displayed for selected object." << "Cannot Continue" << info
            << none;
        QTest::newRow("reference check: empty script") << "refcheck" << pane("Shop", 3, 20, 9) << table
            << "Cannot continue - there is no structure displayed for selected Function." << "Cannot Continue" << info
            << none;
        QTest::newRow("reference check: tables") << "refcheck" << table << table
            << "This functionality is enabled only when procedures, functions or views are selected as active "
               "objects.\r\n\r\nTo set active objects, set focus to Objects Type combo box (using mouse or by "
               "pressing key F6) and select the desired item from the list."
            << "" << info << int(RefusalFocus::TypeChoice);
        QTest::newRow("ignore columns: empty script") << "ignorecols" << pane("Shop", 3, 50, 7) << table
            << "Cannot continue - there is no structure displayed for selected table." << "Cannot Continue" << info
            << none;
        QTest::newRow("compare selected: both empty") << "compare" << pane("Shop", 0, 10, 0) << pane("Shop", 0, 10, 0)
            << "Cannot compare - the list of objects is empty." << "Cannot Compare" << info << none;
        QTest::newRow("compare selected: one side shows a script") << "compare" << proc << pane("Shop", 0, 10, 0)
            << "" << "" << 0 << none;
        QTest::newRow("compare data: not tables") << "comparedata" << proc << proc
            << kTablesOnly << "" << info << int(RefusalFocus::TypeChoice);
        QTest::newRow("highlighted: one pane without script") << "highlighted" << proc << pane("Shop", 3, 10, 9)
            << "Cannot continue - there is no structure displayed for selected object." << "Compare Highlighted Sections"
            << info << none;
        PaneState sourceNoHighlight = proc;
        sourceNoHighlight.highlighted.clear();
        QTest::newRow("highlighted: none in Source") << "highlighted" << sourceNoHighlight << proc
            << "Cannot continue - there is no highlighted section in Source object.\r\n\r\n" + kHint
            << "Compare Highlighted Sections" << info << int(RefusalFocus::SourceScript);
        QTest::newRow("highlighted: none in Target") << "highlighted" << proc << sourceNoHighlight
            << "Cannot continue - there is no highlighted section in Target object.\r\n\r\n" + kHint
            << "Compare Highlighted Sections" << info << int(RefusalFocus::TargetScript);
        QTest::newRow("highlighted: both") << "highlighted" << proc << proc << "" << "" << 0 << none;
    }
    void refusals()
    {
        QFETCH(QString, command);
        QFETCH(PaneState, source);
        QFETCH(PaneState, target);
        QFETCH(QString, text);
        QFETCH(QString, title);
        QFETCH(int, icon);
        QFETCH(int, focus);

        std::optional<Refusal> refusal;
        if (command == "dbinfo") refusal = RefuseDbInfo(source);
        else if (command == "compareall") refusal = RefuseCompareAll(source, target);
        else if (command == "copy") refusal = RefuseCopy(source);
        else if (command == "search") refusal = RefuseSearch(source);
        else if (command == "view") refusal = RefuseViewAnalyze(source, false);
        else if (command == "analyze") refusal = RefuseViewAnalyze(source, true);
        else if (command == "create") refusal = RefuseCreateStatement(source);
        else if (command == "refcheck") refusal = RefuseReferenceCheck(source);
        else if (command == "ignorecols") refusal = RefuseIgnoreColumns(source);
        else if (command == "compare") refusal = RefuseCompareSelected(source, target);
        else if (command == "comparedata") refusal = RefuseCompareData(source, target);
        else if (command == "highlighted") refusal = RefuseCompareHighlighted(source, target);
        else QFAIL("unknown command");

        if (text.isEmpty()) {
            QVERIFY2(!refusal, refusal ? qPrintable(refusal->text) : "");
            return;
        }
        QVERIFY(refusal);
        QCOMPARE(refusal->text, text);
        QCOMPARE(refusal->title, title);
        QCOMPARE(int(refusal->icon), icon);
        QCOMPARE(int(refusal->focus), focus);
    }

    void compareDataAsksOnDifferentStructures()
    {
        const PaneState a = pane("Shop", 2, 50, 7, "CREATE TABLE x (a int)\r\n");
        PaneState b = a;
        b.script = "  CREATE TABLE x (a int)";
        QVERIFY(!RefuseCompareData(a, b));
        QVERIFY(!CompareDataNeedsQuestion(a, b));
        b.script = "CREATE TABLE x (A int)";
        QVERIFY(CompareDataNeedsQuestion(a, b));
        const Refusal q = CompareDataQuestion();
        QCOMPARE(q.text, QStringLiteral("Compared tables have different structures.\r\n\r\nDo you still want to compare them?"));
        QCOMPARE(q.title, QStringLiteral("Different Structures"));
        QCOMPARE(q.icon, MsgIcon::Question);
    }

    void refusalGoesThroughMessageService()
    {
        qvntest::ScriptedAnswerer answers;
        ShowRefusal(*RefuseCopy(pane("Shop", 0, 50, 0)));
        QCOMPARE(answers.shown().size(), 1);
        QCOMPARE(answers.shown().first().text, QStringLiteral("There is nothing to copy."));
        QCOMPARE(answers.shown().first().title, QStringLiteral("Cannot Copy"));
        QCOMPARE(answers.shown().first().icon, MsgIcon::Information);
    }

    void pairResult_data()
    {
        QTest::addColumn<long>("type");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("ignoreWhitespace");
        QTest::addColumn<bool>("ignoreColSeq");
        QTest::addColumn<bool>("ignoredColumns");
        QTest::addColumn<QString>("verdict");   // the text after "The selected ..."

        const QString proc = "CREATE PROCEDURE dbo.usp_A\r\nAS\r\nSELECT 1\r\n";
        const QString procNoOwner = "CREATE PROCEDURE usp_A\r\nAS\r\nSELECT 1\r\n";
        const QString fn = "CREATE FUNCTION dbo.fn_A() RETURNS int\r\nAS\r\nBEGIN RETURN 1 END\r\n";
        const QString fnNoOwner = "CREATE FUNCTION fn_A() RETURNS int\r\nAS\r\nBEGIN RETURN 1 END\r\n";
        const QString tab = "CREATE TABLE [dbo].[T] (\r\n[a] int NULL,\r\n[b] int NULL,\r\n"
                            "CONSTRAINT [PK_T] PRIMARY KEY ([a])\r\n)\r\n";
        const QString tabSwapped = "CREATE TABLE [dbo].[T] (\r\n[b] int NULL,\r\n[a] int NULL,\r\n"
                                   "CONSTRAINT [PK_T] PRIMARY KEY ([a])\r\n)\r\n";
        const QString colNote = "\r\n\r\nPlease note that option 'Ignore Columns Order' is set ON.";
        const QString ignNote = "\r\n\r\nPlease note that some columns were ignored during comparison.";

        QTest::newRow("procedures: same") << 10L << proc << proc << true << false << false
                                          << "procedures are identical.";
        QTest::newRow("procedures: owner only") << 10L << proc << procNoOwner << true << false << false
                                                << "procedures are identical.";
        QTest::newRow("functions: owner only differs") << 20L << fn << fnNoOwner << true << false << false
                                                       << "functions are different.";
        QTest::newRow("procedures: whitespace ignored") << 10L << proc << "CREATE  PROCEDURE dbo.usp_A AS SELECT 1"
                                                        << true << false << false << "procedures are identical.";
        QTest::newRow("procedures: whitespace counts") << 10L << proc << "CREATE  PROCEDURE dbo.usp_A AS SELECT 1"
                                                       << false << false << false << "procedures are different.";
        QTest::newRow("tables: column order ignored") << 50L << tab << tabSwapped << true << true << false
                                                      << "tables are identical." + colNote;
        QTest::newRow("tables: column order counts") << 50L << tab << tabSwapped << true << false << false
                                                     << "tables are different.";
        QTest::newRow("tables: ignored columns") << 50L << tab << tab << true << false << true
                                                 << "tables are identical." + ignNote;
        QTest::newRow("tables: both notes") << 50L << tab << tab << true << true << true
                                            << "tables are identical." + ignNote + colNote;
        QTest::newRow("tables: different, no notes") << 50L << tab << "CREATE TABLE [dbo].[T] ([a] int)" << true
                                                     << true << true << "tables are different.";
        QTest::newRow("one side empty") << 30L << "CREATE VIEW v AS SELECT 1" << "" << true << false << false
                                        << "views are different.";
    }
    void pairResult()
    {
        QFETCH(long, type);
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(bool, ignoreWhitespace);
        QFETCH(bool, ignoreColSeq);
        QFETCH(bool, ignoredColumns);
        QFETCH(QString, verdict);
        gblnIgnoreWhitespace = ignoreWhitespace;
        gblnIgnoreColSeq = ignoreColSeq;
        gblnCaseSensitive = false;
        gblnIgnoreComments = false;
        const PairTexts texts{source.trimmed(), target.trimmed()};
        const bool identical = PairIdentical(ObjectTypeOf(type), texts, PairTexts{source, target},
                                             PairCompareOptions{ignoreWhitespace, ignoreColSeq});
        const QString plural = verdict.section(QLatin1Char(' '), 0, 0);
        QCOMPARE(PairCompareResultText("srv.Shop.dbo.A", "srv2.Shop.A", plural, identical, ignoredColumns, ignoreColSeq),
                 "Source: srv.Shop.dbo.A\r\nTarget: srv2.Shop.A\r\n\r\nThe selected " + verdict);
    }

    void popupItems_data()
    {
        QTest::addColumn<bool>("hasText");
        QTest::addColumn<long>("type");
        QTest::addColumn<QString>("enabled");   // the enabled ids

        const QString common = "700 710 720 740 750 770 780";
        QTest::newRow("no text, tables") << false << 50L << "";
        QTest::newRow("no text, procedures") << false << 10L << "";
        QTest::newRow("procedures") << true << 10L << "700 710 720 740 750 760 770 780";
        QTest::newRow("functions") << true << 20L << "700 710 720 740 750 760 770 780";
        QTest::newRow("views") << true << 30L << "700 710 720 740 750 760 770 780";
        QTest::newRow("triggers") << true << 40L << common;
        QTest::newRow("tables") << true << 50L << "700 710 720 730 740 750 770 780";
        QTest::newRow("relationships") << true << 60L << common;
    }
    void popupItems()
    {
        QFETCH(bool, hasText);
        QFETCH(long, type);
        QFETCH(QString, enabled);
        const QVector<PopupItem> items = ScriptPopupItems(hasText, ObjectTypeOf(type));
        QStringList on, layout;
        for (const PopupItem &item : items) {
            if (item.enabled)
                on << QString::number(item.id);
            layout << (item.beginsGroup ? "|" : "") + item.caption;
        }
        QCOMPARE(on.join(' '), enabled);
        QCOMPARE(layout.join(';'), QStringLiteral("Refresh;|Show Color Schema;Visualize Differences;|Ignore Columns;"
                                                  "Compare Highlighted Sections;|Build SQL CREATE Statement;"
                                                  "Find references to non-existent objects;|Print;Print Source And Target"));
    }

    void copyFileName_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("proposed");
        QTest::newRow("schema-qualified") << "dbo.Orders" << "dbo.Orders";
        QTest::newRow("slash") << "a/b" << "a_b";
        QTest::newRow("backslash") << "a\\b" << "a_b";
        QTest::newRow("parent folder") << "../x" << "_x";
        QTest::newRow("dots only") << ".." << "script";
        QTest::newRow("a tab") << "\t" << "_";
        QTest::newRow("leading blanks and dots") << " . .hidden" << "hidden";
        QTest::newRow("line break inside") << "a\r\nb" << "a__b";
        QTest::newRow("empty") << "" << "script";
    }
    void copyFileName()
    {
        QFETCH(QString, object);
        QFETCH(QString, proposed);
        QCOMPARE(SafeScriptFileBaseName(object), proposed);
    }

    void printAllRefusals_data()
    {
        QTest::addColumn<QString>("server1");
        QTest::addColumn<QString>("db1");
        QTest::addColumn<QString>("server2");
        QTest::addColumn<QString>("db2");
        QTest::addColumn<int>("count1");
        QTest::addColumn<int>("count2");
        QTest::addColumn<QString>("text");   // "" when the run may start
        QTest::newRow("no Source server") << "" << "" << "b" << "Shop" << 1 << 1 << "Please select Source server first.";
        QTest::newRow("no Target server") << "a" << "Shop" << "" << "" << 1 << 1 << "Please select Target server first.";
        QTest::newRow("no database") << "a" << "Shop" << "b" << "" << 1 << 1
                                     << "Cannot compare - the list of databases is empty.";
        QTest::newRow("one database on one server") << "a" << "Shop" << "a" << "Shop" << 1 << 1
                                                    << "Cannot compare - Source and Target database are the same.";
        QTest::newRow("one database on two servers") << "a" << "Shop" << "b" << "Shop" << 1 << 1 << "";
        QTest::newRow("names differing in case") << "a" << "Shop" << "a" << "SHOP" << 1 << 1 << "";
        QTest::newRow("no Source tables") << "a" << "Shop" << "b" << "Shop" << 0 << 0
                                          << "Cannot compare - there are no tables in Source database.";
        QTest::newRow("no Target tables") << "a" << "Shop" << "b" << "Shop" << 3 << 0
                                          << "Cannot compare - there are no tables in Target database.";
    }
    void printAllRefusals()
    {
        QFETCH(QString, server1);
        QFETCH(QString, db1);
        QFETCH(QString, server2);
        QFETCH(QString, db2);
        QFETCH(int, count1);
        QFETCH(int, count2);
        QFETCH(QString, text);
        std::optional<Refusal> refusal = RefusePrintAll(server1, db1, server2, db2);
        if (!refusal)
            refusal = RefusePrintAllCounts(count1, count2);
        QCOMPARE(refusal ? refusal->text : QString(), text);
        if (refusal) {
            QCOMPARE(refusal->title, QStringLiteral("Cannot Compare"));
            QCOMPARE(refusal->icon, MsgIcon::Information);
        }
    }

    void sectionLines_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("lines");   // text@start-end per line
        QTest::newRow("empty") << "" << 5 << "";
        QTest::newRow("one line") << "abc" << 4 << "abc@4-7";
        QTest::newRow("CR LF is one position") << "ab\r\ncd" << 10 << "ab@10-12|cd@13-15";
        QTest::newRow("paragraph separator") << QString("ab") + QChar(0x2029) + "c" << 0 << "ab@0-2|c@3-4";
        QTest::newRow("ends with a break") << "ab\n" << 1 << "ab@1-3";
        QTest::newRow("blank line inside") << "a\n\nb" << 0 << "a@0-1|@2-2|b@3-4";
    }
    void sectionLines()
    {
        QFETCH(QString, section);
        QFETCH(int, offset);
        QFETCH(QString, lines);
        const QVector<CompLine> got = SectionLines(section, offset);
        QStringList out;
        for (int i = 1; i < got.size(); ++i)
            out << QStringLiteral("%1@%2-%3").arg(got.at(i).Text).arg(got.at(i).StartPos).arg(got.at(i).EndPos);
        QCOMPARE(out.join('|'), lines);
    }
};

QTEST_MAIN(tst_PaneActions)
#include "tst_paneactions.moc"
