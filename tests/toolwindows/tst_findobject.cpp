// Find Object: prefixes with wildcards and quotes found exactly, the schema filter,
// names repeated in two schemas, OK and Cancel results, keys, and the main window's
// command around it.

#include "ToolFixture.h"
#include "TestSupport.h"

#include "catalog/ObjectTypes.h"
#include "catalog/Schemas.h"
#include "catalogui/ObjectListFill.h"
#include "core/Settings.h"
#include "mainwindow/frmMain.h"
#include "platform/widgets/CheckList.h"
#include "platform/widgets/TextView.h"
#include "toolwindows/ToolWindowHandlers.h"
#include "toolwindows/frmSearchForObject_Gen.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

namespace {

// The instance name also appears in the server caption, so the controls test expects
// "(localdb)\find".
const QString kInstance = QStringLiteral("find");
const QString kDb = QStringLiteral("FindDb");
// The database created by the demo script; the tests rely on it holding a Discount table in both
// dbo and sales, procedures starting "usp", and the relationship FK_Discount_Publisher.
const QString kDemo = QStringLiteral("QvnDemo_v1");

// The GO-separated batches give names holding %, _, [, ' and . so searches show whether these are
// taken literally. For example, "a%b_" must match a%b_c[d'e and a%b_other but not aXb_c[d'e or
// a%bXc[d'e, which it would reach if % and _ acted as wildcards. The other schema repeats prefixes
// so the dbo filter has something to remove.
const char *const kFixture = R"(CREATE DATABASE FindDb
GO
USE FindDb
GO
CREATE SCHEMA other
GO
CREATE TABLE dbo.[a%b_c[d'e] (id int)
CREATE TABLE dbo.[aXb_c[d'e] (id int)
CREATE TABLE dbo.[a%bXc[d'e] (id int)
CREATE TABLE dbo.[O'Brien] (id int)
CREATE TABLE dbo.[a.b] (id int)
CREATE TABLE other.[a%b_other] (id int)
GO
CREATE FUNCTION dbo.[a%b_fn] () RETURNS int AS BEGIN RETURN 1 END
GO
CREATE FUNCTION dbo.[aXb_fn] () RETURNS int AS BEGIN RETURN 2 END
GO
CREATE FUNCTION other.[O'Fn] () RETURNS int AS BEGIN RETURN 3 END
GO
)";

// Reads column 0 of every row in display order, so comparisons check both the contents and the
// order of the list.
QStringList listed(CheckList *list)
{
    QStringList names;
    for (int i = 0; i < list->itemCount(); ++i)
        names << list->cellText(i, 0);
    return names;
}

/// A window on the Source side, shown and active.
std::unique_ptr<frmSearchForObject_Gen> openWindow(long type, const QString &db)
{
    // The window always works on the Source side; the type is mapped through ObjectTypeOf before
    // construction.
    auto form = std::make_unique<frmSearchForObject_Gen>(ObjectTypeOf(type), Source, db);
    form->show();
    // Returns nullptr if the window never reports itself active, so the caller's QVERIFY(form)
    // fails rather than driving a half-opened window.
    if (!QTest::qWaitFor([&] { return form->Activated(); }))
        return nullptr;
    return form;
}

} // namespace

class TestFindObject : public QObject
{
    Q_OBJECT
private slots:
    // Builds the instance from the demo script, then runs the fixture with no database named
    // because the fixture creates and selects FindDb itself. It points the Source server at the
    // instance and hides system objects from every list.
    void initTestCase()
    {
        qvntest::resetTestHome();
        QString error;
        QVERIFY2(toolfix::buildInstance(kInstance, {QStringLiteral("samples/QvnDemo_v1.sql")}, &error),
                 qPrintable(error));
        QVERIFY2(toolfix::runSql(kInstance, QString(), QString::fromUtf8(kFixture), &error), qPrintable(error));
        gudtServ[Source] = toolfix::localServer(kInstance);
        gblnIgnoreSysObjects = true;
    }

    void init()
    {
        // Runs before each test function and each data row, so a row that turns the dbo filter on
        // cannot leak into later rows or tests.
        gblnSchemaFilterSource = false;
        gstrSchemaFilterSource.clear();
    }

    void controls()
    {
        auto form = openWindow(otTable, kDb);
        QVERIFY(form);
        // The label, caption and tooltip texts are compared exactly, so any change in wording or
        // accelerator breaks this test.
        QCOMPARE(form->windowTitle(), QStringLiteral("Find Object"));
        QCOMPARE(form->lblGen[0]->text(), QStringLiteral("Type the first letters of the name of the table you want to "
                                                         "search for and click button 'Search' (or press Enter)."));
        QCOMPARE(form->lblGen[1]->text(), QStringLiteral("Object type"));
        QCOMPARE(form->lblGen[11]->text(), QStringLiteral("Server"));
        QCOMPARE(form->lblGen[13]->text(), QStringLiteral("Database"));
        QCOMPARE(form->lblServer1->text(), QStringLiteral("(localdb)\\find"));
        QCOMPARE(form->lblDb1->text(), kDb);
        QCOMPARE(form->cmbType->toolTip(), QStringLiteral("Select object type (F6)"));
        QCOMPARE(form->cmbType->currentData().toLongLong(), qlonglong(otTable));
        QCOMPARE(form->cmdFind->text(), QStringLiteral("&Search"));
        QCOMPARE(form->cmdFind->toolTip(), QStringLiteral("Find Object (Enter)"));
        QCOMPARE(form->cmdOK->text(), QStringLiteral("&OK"));
        QCOMPARE(form->cmdOK->toolTip(), QStringLiteral("Display selected object"));
        QCOMPARE(form->cmdCancel->text(), QStringLiteral("&Cancel"));
        QCOMPARE(form->cmdCancel->toolTip(), QStringLiteral("Close this window (Esc)"));
        // Each child is looked up by object name; renaming a widget fails here, and the message
        // names the missing widget.
        for (const char *name : {"lblGen", "cmbType", "lblServer1", "lblDb1", "txtFind", "cmdFind", "pvlSqlObj",
                                 "txtTXProc", "picBottom", "cmdOK", "cmdCancel"})
            QVERIFY2(form->findChild<QWidget *>(QString::fromLatin1(name)), name);
        // The result list carries an Index property of 0.
        QCOMPARE(form->pvlSqlObj->property("Index").toInt(), 0);

        // F6 goes to the type combo; Enter searches, whichever box has the focus.
        form->txtFind->setFocus();
        // The key goes to the form itself, not to the focused line edit, and still moves the focus
        // to the type combo.
        QTest::keyClick(form.get(), Qt::Key_F6);
        QCOMPARE(form->focusWidget(), form->cmbType);
        form->txtFind->setText(QStringLiteral("O'"));
        QTest::keyClick(form->txtFind, Qt::Key_Return);
        // Only O'Brien is listed: the quote is matched as a character, and O'Fn is a function, so
        // a table search skips it.
        QCOMPARE(listed(form->pvlSqlObj), QStringList{QStringLiteral("O'Brien")});
        // Enter starts a search but does not act as OK, so the window stays open.
        QVERIFY(form->isVisible());
        // The texts keep naming the type the window opened with.
        form->cmbType->setCurrentIndex(form->cmbType->findData(qlonglong(otView)));
        QCOMPARE(form->SearchType(), long(otView));
        QVERIFY(form->lblGen[0]->text().contains(QStringLiteral(" table ")));
    }

    void prefixes_data()
    {
        // Each row opens a fresh window of the given type on FindDb, optionally with the Source
        // schema filter set to dbo, and expects exactly the listed names in this order.
        QTest::addColumn<long>("type");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("filtered");   // schema filter: dbo only
        QTest::addColumn<QStringList>("found");
        const QStringList none;
        // A name is bare when it is unique among the results; only names found in two schemas are
        // shown as schema.name (see duplicatesAndOk). The a%b_ entries come before a%bXc[d'e.
        QTest::newRow("a% tables") << long(otTable) << "a%" << false
                                   << QStringList{"a%b_c[d'e", "a%b_other", "a%bXc[d'e"};
        QTest::newRow("a%b_ tables") << long(otTable) << "a%b_" << false << QStringList{"a%b_c[d'e", "a%b_other"};
        QTest::newRow("a%b_c[ tables") << long(otTable) << "a%b_c[" << false << QStringList{"a%b_c[d'e"};
        QTest::newRow("a%b_c[d'e tables") << long(otTable) << "a%b_c[d'e" << false << QStringList{"a%b_c[d'e"};
        QTest::newRow("O' tables") << long(otTable) << "O'" << false << QStringList{"O'Brien"};
        QTest::newRow("a. tables") << long(otTable) << "a." << false << QStringList{"a.b"};
        // No name starts with an underscore; if _ matched any single character, every table would
        // be listed.
        QTest::newRow("_ tables") << long(otTable) << "_" << false << none;
        // The filter drops other.a%b_other, leaving only the dbo table.
        QTest::newRow("a%b_ tables, dbo filter") << long(otTable) << "a%b_" << true << QStringList{"a%b_c[d'e"};
        QTest::newRow("a%b_ functions") << long(otFunction) << "a%b_" << false << QStringList{"a%b_fn"};
        QTest::newRow("aX functions") << long(otFunction) << "aX" << false << QStringList{"aXb_fn"};
        QTest::newRow("O' functions") << long(otFunction) << "O'" << false << QStringList{"O'Fn"};
        // O'Fn lives in schema other, so with only dbo allowed nothing remains.
        QTest::newRow("O' functions, dbo filter") << long(otFunction) << "O'" << true << none;
        QTest::newRow("' tables") << long(otTable) << "'" << false << none;
        // A prefix holding a NUL character lists nothing and, as prefixes checks, raises no
        // message.
        QTest::newRow("NUL tables") << long(otTable) << QStringLiteral("a") + QChar(0) << false << none;
        QTest::newRow("NUL functions") << long(otFunction) << QString(QChar(0)) + QStringLiteral("%") << false << none;
    }

    void prefixes()
    {
        QFETCH(long, type);
        QFETCH(QString, prefix);
        QFETCH(bool, filtered);
        QFETCH(QStringList, found);
        // The filter globals are set before the window opens.
        gblnSchemaFilterSource = filtered;
        gstrSchemaFilterSource = filtered ? QStringLiteral("dbo") : QString();
        qvntest::ScriptedAnswerer answerer;
        auto form = openWindow(type, kDb);
        QVERIFY(form);
        form->txtFind->setText(prefix);
        form->cmdFind->click();
        QCOMPARE(listed(form->pvlSqlObj), found);
        // A search that finds nothing still shows no message box.
        QCOMPARE(answerer.shown().size(), 0);
        // Found() is true after any search with a non-blank prefix, even an empty one;
        // refusalsAndResults shows it false after the blank-text refusal.
        QVERIFY(form->Found());
        // The first row is selected whenever something was found, otherwise no row is.
        QCOMPARE(form->pvlSqlObj->listIndex(), found.isEmpty() ? -1 : 0);
        QCOMPARE(form->txtTXProc->toPlainText(), QString());   // never filled
    }

    // For relationships, the prefix is not applied: "zzz" matches no name, yet the list holds
    // every relationship, more than three.
    void relationshipsListEverything()
    {
        auto form = openWindow(otRelationship, kDemo);
        QVERIFY(form);
        form->txtFind->setText(QStringLiteral("zzz"));
        form->cmdFind->click();
        QVERIFY(form->pvlSqlObj->itemCount() > 3);
        QVERIFY(listed(form->pvlSqlObj).contains(QStringLiteral("FK_Discount_Publisher")));
    }

    void duplicatesAndOk_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("schema");
        QTest::newRow("dbo") << "dbo.Discount" << "dbo";
        QTest::newRow("sales") << "sales.Discount" << "sales";
    }

    // Discount exists in dbo and sales, so both rows are listed qualified. Picking either one must
    // return the bare name together with that schema's object id.
    void duplicatesAndOk()
    {
        QFETCH(QString, entry);
        QFETCH(QString, schema);
        // The id is read from the catalog independently of the window, and a positive value
        // confirms the table exists.
        const long id = toolfix::objectId(gudtServ[Source], kDemo, schema, QStringLiteral("Discount"));
        QVERIFY(id > 0);
        QString name;
        long objectId = 0;
        long type = 0;
        // ShowUp returns only after the window closes, so the clicks are scheduled beforehand; the
        // second lambda holds them back until the window is active.
        std::unique_ptr<QTimer> watch(toolfix::whenModal<frmSearchForObject_Gen>(
            [&](frmSearchForObject_Gen *form) {
                form->txtFind->setText(QStringLiteral("Disc"));
                form->cmdFind->click();
                QCOMPARE(listed(form->pvlSqlObj), (QStringList{"dbo.Discount", "sales.Discount"}));
                // The row index is found from the displayed text, so the test does not depend on
                // the row order.
                form->pvlSqlObj->setListIndex(int(listed(form->pvlSqlObj).indexOf(entry)));
                form->cmdOK->click();
            },
            [](frmSearchForObject_Gen *form) { return form->Activated(); }));
        QVERIFY(frmSearchForObject_Gen::ShowUp(otTable, Source, kDemo, name, objectId, type));
        QCOMPARE(name, QStringLiteral("Discount"));
        QCOMPARE(objectId, id);
        QCOMPARE(type, long(otTable));
    }

    // The dot in a.b is part of the name, not a schema separator, so the chosen name is the whole
    // "a.b" and the id is that of dbo's table.
    void dottedNameIsOneName()
    {
        auto form = openWindow(otTable, kDb);
        QVERIFY(form);
        form->txtFind->setText(QStringLiteral("a."));
        form->cmdFind->click();
        form->cmdOK->click();
        QCOMPARE(form->ChosenName(), QStringLiteral("a.b"));
        QCOMPARE(form->ChosenId(), toolfix::objectId(gudtServ[Source], kDb, QStringLiteral("dbo"), QStringLiteral("a.b")));
    }

    void refusalsAndResults()
    {
        qvntest::ScriptedAnswerer answerer;
        {
            // Empty text: the hint with a full stop, nothing listed.
            auto form = openWindow(otProcedure, kDemo);
            QVERIFY(form);
            // Blank-only text counts as empty. The hint differs from the label text and ends with
            // a full stop, and the focus returns to the search box.
            form->txtFind->setText(QStringLiteral("   "));
            form->cmdFind->click();
            QCOMPARE(answerer.shown().size(), 1);
            QCOMPARE(answerer.shown().at(0).text,
                     QStringLiteral("Type the first letters of the name of the procedure you want to search for."));
            QCOMPARE(answerer.shown().at(0).icon, MsgIcon::Exclamation);
            QCOMPARE(answerer.shown().at(0).title, QStringLiteral("Quorvane"));
            QCOMPARE(form->focusWidget(), form->txtFind);
            QCOMPARE(form->pvlSqlObj->itemCount(), 0);
            QVERIFY(!form->Found());

            // No usable selection: "Cannot View", the window stays open.
            form->txtFind->setText(QStringLiteral("usp"));
            form->cmdFind->click();
            QVERIFY(form->pvlSqlObj->itemCount() > 0);
            // Both the index and the current item are cleared, so no row can count as selected
            // when OK is pressed.
            form->pvlSqlObj->setListIndex(-1);
            form->pvlSqlObj->setCurrentItem(nullptr);
            form->cmdOK->click();
            QCOMPARE(answerer.shown().size(), 2);
            QCOMPARE(answerer.shown().at(1).text, QStringLiteral("Please select the procedure you want to view."));
            QCOMPARE(answerer.shown().at(1).title, QStringLiteral("Cannot View"));
            QCOMPARE(answerer.shown().at(1).icon, MsgIcon::Information);
            QVERIFY(form->isVisible());
        }

        // The non-empty starting values show that Cancel overwrites them with "" and -1.
        QString name = QStringLiteral("x");
        long id = 5;
        long type = 0;
        // Search, then Cancel: True with "" and -1.
        std::unique_ptr<QTimer> watch(toolfix::whenModal<frmSearchForObject_Gen>(
            [](frmSearchForObject_Gen *form) {
                form->txtFind->setText(QStringLiteral("Disc"));
                form->cmdFind->click();
                // Escape cancels after a search has run; ShowUp still returns true.
                QTest::keyClick(form, Qt::Key_Escape);
            },
            [](frmSearchForObject_Gen *form) { return form->Activated(); }));
        QVERIFY(frmSearchForObject_Gen::ShowUp(otTable, Source, kDemo, name, id, type));
        QCOMPARE(name, QString());
        QCOMPARE(id, -1L);

        // OK on an empty list closes with False.
        watch.reset(toolfix::whenModal<frmSearchForObject_Gen>(
            [](frmSearchForObject_Gen *form) { form->cmdOK->click(); },
            [](frmSearchForObject_Gen *form) { return form->Activated(); }));
        // OK pressed with no search done leaves the list empty, and ShowUp returns false with id
        // still -1.
        QVERIFY(!frmSearchForObject_Gen::ShowUp(otTable, Source, kDemo, name, id, type));
        QCOMPARE(id, -1L);
    }

    void mainWindowCommand()
    {
        // Each refusal message is recorded in order, and the final count shows the last command
        // raised none.
        qvntest::ScriptedAnswerer answerer;
        MainWindowHandlers handlers;
        frmMain main(handlers);
        gudtServ[Source] = toolfix::localServer(kInstance);
        // Refusals first: no databases, then no objects.
        toolwindows::MenuToolsFindInDb(main, Source);
        // Filled as the window refills it ("OFF"), so that the pane loads no objects itself.
        main.pvlDb[Source]->setProperty("Tag", QStringLiteral("OFF"));
        main.pvlDb[Source]->addItem({kDemo});
        main.pvlDb[Source]->setListIndex(0);
        main.pvlDb[Source]->setProperty("Tag", QString());
        main.cmbType->setCurrentIndex(main.cmbType->findData(qlonglong(otTable)));
        // The databases pane is now filled, but the object pane is not, so the second refusal
        // names the pane's type, tables.
        toolwindows::MenuToolsFindInDb(main, Source);
        QCOMPARE(answerer.shown().size(), 2);
        QCOMPARE(answerer.shown().at(0).text, QStringLiteral("Cannot search for object - the list of databases is empty."));
        QCOMPARE(answerer.shown().at(0).title, QStringLiteral("Cannot Search"));
        QCOMPARE(answerer.shown().at(1).text, QStringLiteral("Cannot search for object - the list of tables is empty."));

        // Filling the pane's object list lets the third command open the window.
        QVERIFY(LoadObjects(gudtServ[Source], main.pvlSqlObj[Source], nullptr, otTable, kDemo, false, QString(), Source,
                            false));
        const long id = toolfix::objectId(gudtServ[Source], kDemo, QStringLiteral("sales"), QStringLiteral("Discount"));
        std::unique_ptr<QTimer> watch(toolfix::whenModal<frmSearchForObject_Gen>(
            [](frmSearchForObject_Gen *form) {
                form->txtFind->setText(QStringLiteral("Disc"));
                // The keypad Enter key searches just as Return does.
                QTest::keyClick(form->txtFind, Qt::Key_Enter);
                // Row 1 is sales.Discount, since the list shows dbo.Discount first.
                form->pvlSqlObj->setListIndex(1);
                form->cmdOK->click();
            },
            [](frmSearchForObject_Gen *form) { return form->Activated(); }));
        toolwindows::MenuToolsFindInDb(main, Source);
        const int row = main.pvlSqlObj[Source]->listIndex();
        QVERIFY(row >= 0);
        // The pane keeps the object id in column 2 and the qualified name in column 0; the
        // selected row must be the sales table.
        QCOMPARE(main.pvlSqlObj[Source]->cellText(row, 2).toLong(), id);
        QCOMPARE(main.pvlSqlObj[Source]->cellText(row, 0), QStringLiteral("sales.Discount"));

        // A type changed in the window switches the pane's type.
        watch.reset(toolfix::whenModal<frmSearchForObject_Gen>(
            [](frmSearchForObject_Gen *form) {
                // The type is changed inside the window before the search, so the chosen procedure
                // makes the main window's type combo switch to procedures.
                form->cmbType->setCurrentIndex(form->cmbType->findData(qlonglong(otProcedure)));
                form->txtFind->setText(QStringLiteral("usp_RepriceBook"));
                form->cmdFind->click();
                form->cmdOK->click();

            },
            [](frmSearchForObject_Gen *form) { return form->Activated(); }));
        toolwindows::MenuToolsFindInDb(main, Source);
        QCOMPARE(main.cmbType->currentData().toLongLong(), qlonglong(otProcedure));
        QCOMPARE(answerer.shown().size(), 2);
    }
};

// The class is declared in this source file, so its moc output is included after QTEST_MAIN.
QTEST_MAIN(TestFindObject)
#include "tst_findobject.moc"
