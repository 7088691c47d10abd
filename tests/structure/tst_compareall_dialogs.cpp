// The compare dialogs and the object chooser, offscreen: Esc and Cancel idle and while a
// run goes on, the refused close box, the no-type message (and an unattended replay that
// ticks nothing), the ring, the type box of compare-selected; the chooser's sync, Select
// All and its three messages.

#include "StructureFixture.h"
#include "TestSupport.h"
#include "catalog/ObjectTypes.h"
#include "core/CancelFlags.h"
#include "core/ListSupport.h"
#include "core/Main.h"
#include "core/RunFlags.h"
#include "core/Settings.h"
#include "platform/widgets/CheckList.h"
#include "structure/ProgressRing.h"
#include "structure/frmCompareAll.h"
#include "structure/frmListObjects.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

const QString kInstance = QStringLiteral("CADLG");

/// Runs `action` on the modal dialog once it is up.
void onDialog(std::function<void(QDialog *)> action)
{
    // The outer zero timer fires only once an event loop runs, which is the modal loop the
    // following dialog call starts; the inner 20 ms delay gives that dialog time to become the
    // active modal widget before the action runs.
    QTimer::singleShot(0, [action] {
        QTimer::singleShot(20, [action] {
            // If no modal dialog is up by then, the action is skipped without a sign, and the
            // caller's own checks are what catch it.
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                action(d);
        });
    });
}

// Returns the texts of every recorded message in the order they were raised; init clears the
// history, so each test sees only its own messages.
QStringList messages()
{
    QStringList texts;
    for (const MessageRecord &m : MessageService::history())
        texts << m.text;
    return texts;
}

} // namespace

// QtTest runs each private slot as a test, calling init before it and cleanup after it, and
// initTestCase once before all of them.
class TestCompareAllDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void escIdleCloses();
    void nothingTickedKeepsTheDialogOpen();
    void cancelWhileRunning();
    void unattendedReplayTickingNothing_data();
    void unattendedReplayTickingNothing();
    void replayRunsTheStoredTypes();
    void ringCycle();
    void compareSelectedTicksItsType_data();
    void compareSelectedTicksItsType();
    void chooserSyncAndMessages();
    void chooserSelectAll();

private:
    qvntest::ScriptedAnswerer m_answers;
};

void TestCompareAllDialogs::initTestCase()
{
    qvntest::resetTestHome();
    SetFilePaths();
    QString err;
    QVERIFY2(structfix::buildInstance(kInstance, {}, &err), qPrintable(err));
    // The chooser tests rely on this layout: A holds dbo.T, s1.T and dbo.U, and B holds dbo.U and
    // dbo.V, so U is the only table name found on both sides.
    QVERIFY2(structfix::runSql(kInstance, QString(),
                               QStringLiteral("CREATE DATABASE A\nGO\nUSE A\nGO\nCREATE SCHEMA s1\nGO\n"
                                              "CREATE TABLE dbo.T (a int)\nGO\nCREATE TABLE s1.T (a int)\nGO\n"
                                              "CREATE TABLE dbo.U (a int)\nGO\n"
                                              "CREATE DATABASE B\nGO\nUSE B\nGO\nCREATE TABLE dbo.U (a int)\nGO\n"
                                              "CREATE TABLE dbo.V (a int)\nGO\n"),
                               &err),
             qPrintable(err));
}

void TestCompareAllDialogs::init()
{
    // Source and target both point at the same built instance, so every comparison is between
    // databases A and B on one server.
    gudtServ[0] = structfix::localServer(kInstance);
    gudtServ[1] = structfix::localServer(kInstance);
    // cancelWhileRunning leaves gblnCancelCompareAll set and the replay tests set
    // gblnUnattendedRun and gblnRunFailed, so all of them are put back before each test.
    gblnAnalyzeConstraints = false;
    gblnUnattendedRun = false;
    gblnRunFailed = false;
    gblnCancelCompareAll = false;
    MessageService::clearHistory();
}

void TestCompareAllDialogs::cleanup()
{
    // The hooks capture test locals by reference, so the hook is cleared here; a later test that
    // sets none would otherwise call a lambda whose captured variables are gone.
    gCompareAllRunForTests = {};
    MessageService::setUnattended(false);
}

void TestCompareAllDialogs::escIdleCloses()
{
    onDialog([](QDialog *d) { QTest::keyClick(d, Qt::Key_Escape); });
    // Starting from a non-empty text shows that Esc really clears the encoding rather than leaving
    // it untouched.
    QString enc = QStringLiteral("x");
    QVERIFY(frmCompareAll::ShowUp(QStringLiteral("A"), QStringLiteral("B"), enc).failed);
    QVERIFY(enc.isEmpty());
}

void TestCompareAllDialogs::nothingTickedKeepsTheDialogOpen()
{
    bool stillOpen = false;
    onDialog([&](QDialog *d) {
        auto *f = static_cast<frmCompareAll *>(d);
        QVERIFY(f->chkObjType[7]->isHidden());   // permissions are not offered
        f->cmdCompare->click();
        // Visibility is read right after Compare and before Cancel; the refusal with no type
        // ticked must leave the dialog up.
        stillOpen = f->isVisible();
        f->cmdCancel->click();
    });
    QString enc;
    QVERIFY(frmCompareAll::ShowUp(QStringLiteral("A"), QStringLiteral("B"), enc).failed);
    QVERIFY(stillOpen);
    QCOMPARE(messages(), QStringList{QStringLiteral("Please select at least one object type to be compared.")});
}

void TestCompareAllDialogs::cancelWhileRunning()
{
    // A run that goes on until it is cancelled; inside it the close box and Esc are tried.
    bool closeRefused = false;
    bool openAfterEsc = false;
    // This hook stands in for the comparison itself: the dialog calls it with its progress sink,
    // the ticked flags and the encoding to fill.
    gCompareAllRunForTests = [&](CompareAllProgress *progress, const ObjTypeFlags &, QString &) {
        ComparisonResult result;
        progress->runStarted();
        auto *d = qobject_cast<CompareAllDialog *>(QApplication::activeModalWidget());
        QCloseEvent close;
        QApplication::sendEvent(d, &close);
        // A close box counts as refused only if the event comes back not accepted and the dialog
        // is still shown.
        closeRefused = !close.isAccepted() && d->isVisible();
        QTest::keyClick(d, Qt::Key_Escape);
        openAfterEsc = d->isVisible();
        // Up to 200 ticks are sent and the loop stops as soon as the cancel flag is set; the
        // checks after ShowUp expect the Esc above to have set it.
        for (int i = 0; i < 200 && !gblnCancelCompareAll; ++i)
            progress->elapsed(QStringLiteral("00:00:01"));
        progress->runEnded();
        // Reporting the cancel as a failure is what makes ShowUp return failed and clear the
        // encoding.
        result.failed = gblnCancelCompareAll;
        return result;
    };
    onDialog([](QDialog *d) {
        auto *f = static_cast<frmCompareAll *>(d);
        f->chkObjType[0]->setChecked(true);
        f->cmdCompare->click();
    });
    QString enc = QStringLiteral("x");
    QVERIFY(frmCompareAll::ShowUp(QStringLiteral("A"), QStringLiteral("B"), enc).failed);
    QVERIFY(closeRefused);
    QVERIFY(openAfterEsc);
    QVERIFY(gblnCancelCompareAll);
    QVERIFY(enc.isEmpty());
    QVERIFY(!QApplication::activeModalWidget());
}

void TestCompareAllDialogs::unattendedReplayTickingNothing_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("constraints");
    // Each row yields no usable type: all zeros, text that is not a flag list, the constraints
    // flag (position 6) while constraint analysis is off, and the permissions flag (position 7)
    // even with it on.
    QTest::newRow("nothing") << "0,0,0,0,0,0,0,0" << false;
    QTest::newRow("not a flag text") << "junk" << false;
    QTest::newRow("constraints while they are off") << "0,0,0,0,0,0,1,0" << false;
    QTest::newRow("permissions") << "0,0,0,0,0,0,0,1" << true;
}

void TestCompareAllDialogs::unattendedReplayTickingNothing()
{
    QFETCH(QString, stored);
    QFETCH(bool, constraints);
    gblnAnalyzeConstraints = constraints;
    gblnUnattendedRun = true;
    MessageService::setUnattended(true);
    // Unattended, the no-type message is recorded without waiting for anyone, and the run is
    // marked failed.
    QVERIFY(frmCompareAll::RunSavedProc(QStringLiteral("A"), QStringLiteral("B"), stored, 20, 0).failed);
    QCOMPARE(messages(), QStringList{QStringLiteral("Please select at least one object type to be compared.")});
    QVERIFY(gblnRunFailed);
}

void TestCompareAllDialogs::replayRunsTheStoredTypes()
{
    gblnUnattendedRun = true;
    MessageService::setUnattended(true);
    ObjTypeFlags seen{};
    gCompareAllRunForTests = [&](CompareAllProgress *progress, const ObjTypeFlags &ticked, QString &enc) {
        progress->runStarted();
        seen = ticked;
        enc = EncodeObjTypeCheckboxes(ticked);
        progress->runEnded();
        return ComparisonResult();
    };
    // A six-field text replays as types 0 and 3; the encoding of what the run saw has eight
    // fields, so "1,0,0,1,0,0" comes back as "1,0,0,1,0,0,0,0".
    QVERIFY(!frmCompareAll::RunSavedProc(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("1,0,0,1,0,0"), 10, 0).failed);
    QCOMPARE(EncodeObjTypeCheckboxes(seen), QStringLiteral("1,0,0,1,0,0,0,0"));
    QVERIFY(!gblnRunFailed);
}

void TestCompareAllDialogs::ringCycle()
{
    frmCompareAll f;
    // Fifteen timer ticks leave every dot hidden and fifteen more show them all again.
    for (int i = 0; i < 15; ++i)
        f.tmrStatus_Timer();
    for (int d = 0; d < ProgressRing::kDots; ++d)
        QVERIFY(!f.ring->dotVisible(d));
    for (int i = 0; i < 15; ++i)
        f.tmrStatus_Timer();
    for (int d = 0; d < ProgressRing::kDots; ++d)
        QVERIFY(f.ring->dotVisible(d));
    // A second form starts its counter at 0, so the first form's ticks do not carry over to it.
    frmCompareAll g;
    QCOMPARE(g.ring->counter(), 0);
}

void TestCompareAllDialogs::compareSelectedTicksItsType_data()
{
    QTest::addColumn<long>("type");
    QTest::addColumn<bool>("selective");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("views, all") << 30L << false << "Compare All" << QStringList();
    QTest::newRow("tables, chosen") << 50L << true << "Compare Selected Objects" << QStringList();
    // An index type is refused when the form loads, which also leaves nothing ticked, so both
    // messages appear and no run takes place.
    QTest::newRow("indexes")
        << 70L << false << "Compare All"
        << QStringList{QStringLiteral("Wrong index value in Form_Load frmCompareAllTables, menmObjectType = 70"),
                       QStringLiteral("Please select at least one object type to be compared.")};
}

void TestCompareAllDialogs::compareSelectedTicksItsType()
{
    QFETCH(long, type);
    QFETCH(bool, selective);
    QFETCH(QString, title);
    QFETCH(QStringList, shown);
    ObjTypeFlags seen{};
    QString caption;
    gCompareAllRunForTests = [&](CompareAllProgress *progress, const ObjTypeFlags &ticked, QString &) {
        progress->runStarted();
        seen = ticked;
        caption = QApplication::activeModalWidget()->windowTitle();
        progress->runEnded();
        return ComparisonResult();
    };
    // Unattended, so the no-type case closes by itself.
    MessageService::setUnattended(true);
    frmCompareAllTables f;
    // Only the selective case passes U as the single source and target name; the expected title
    // changes with it.
    if (selective)
        f.SetVarsForSelectiveComparison(1, 1, {QStringLiteral("U")}, {QStringLiteral("U")});
    const bool ran = !f.ShowUp(QStringLiteral("A"), QStringLiteral("B"), ObjectTypeOf(type), false, true).failed;
    QCOMPARE(messages(), shown);
    QCOMPARE(ran, shown.isEmpty());
    if (ran) {
        QCOMPARE(caption, title);
        // std::find gives the first ticked position, or the array size if nothing is ticked, and
        // that position must equal the encoding index of the type that was passed in.
        QCOMPARE(EncIndexOfObjType(ObjectTypeOf(type)), int(std::find(seen.begin(), seen.end(), true) - seen.begin()));
    }
}

void TestCompareAllDialogs::chooserSyncAndMessages()
{
    frmListObjects f;
    f.Load(QStringLiteral("A"), QStringLiteral("B"), otTable);
    QCOMPARE(f.lblObjectType->text(), QStringLiteral("TABLES"));
    CheckList *src = f.pvlSqlObj[0];
    CheckList *tgt = f.pvlSqlObj[1];
    // The duplicated name T is shown with its schema, while U, which is unique in A, is shown
    // bare.
    QCOMPARE(src->itemCount(), 3);   // dbo.T, s1.T, U
    QCOMPARE(tgt->itemCount(), 2);   // U, V

    // The three OK clicks meet three different refusals in turn: nothing ticked, only an unmatched
    // source row ticked, and only a target row ticked.
    f.cmdOK->click();
    src->setTicked(0, true);          // dbo.T: no namesake on the other side
    QCOMPARE(CountSelectedItems(tgt), 0L);
    f.cmdOK->click();
    src->setTicked(0, false);
    tgt->setTicked(1, true);          // V
    f.cmdOK->click();
    QCOMPARE(messages(), (QStringList{QStringLiteral("Please select at least one object or click Cancel button."),
                                      QStringLiteral("Please select at least one object in Target database or click Cancel button."),
                                      QStringLiteral("Please select at least one object in Source database or click Cancel button.")}));
    QVERIFY(!f.result().ok);

    // Row 2 is expected to hold U; if it does not, u is -1 and the check below fails before any
    // row is ticked.
    const int u = src->cellText(2, 0) == QStringLiteral("U") ? 2 : -1;
    QVERIFY(u >= 0);
    // Ticking a source row ticks the target row with the same name, and unticking it clears that
    // target row again.
    src->setTicked(u, true);          // U ticks its namesake
    QVERIFY(tgt->isTicked(0));
    src->setTicked(u, false);
    QVERIFY(!tgt->isTicked(0));
    src->setTicked(u, true);
    f.cmdOK->click();
    const frmListObjects::Result r = f.result();
    QVERIFY(r.ok);
    QVERIFY(!r.selectedAll);
    QCOMPARE(r.sourceNames, QStringList{QStringLiteral("U")});
    // V is still ticked from the third refusal, so the target holds both U and V while the source
    // holds only U.
    QCOMPARE(r.targetNames, (QStringList{QStringLiteral("U"), QStringLiteral("V")}));
}

void TestCompareAllDialogs::chooserSelectAll()
{
    onDialog([](QDialog *d) {
        auto *f = static_cast<frmListObjects *>(d);
        // Select All ticks every row, and Return then accepts the dialog, so the result reports a
        // full selection.
        f->cmdSelectAll->click();
        QTest::keyClick(d, Qt::Key_Return);
    });
    frmListObjects::Result r = frmListObjects::ShowUp(QStringLiteral("A"), QStringLiteral("B"), otTable);
    QVERIFY(r.ok && r.selectedAll);
    // The names come back in list order, with the schema kept on the two T tables.
    QCOMPARE(r.sourceNames, (QStringList{QStringLiteral("dbo.T"), QStringLiteral("s1.T"), QStringLiteral("U")}));

    onDialog([](QDialog *d) { QTest::keyClick(d, Qt::Key_Escape); });
    // Esc on a fresh chooser gives a result that is not ok, has no full selection and has no
    // names.
    r = frmListObjects::ShowUp(QStringLiteral("A"), QStringLiteral("B"), otTable);
    QVERIFY(!r.ok && !r.selectedAll && r.sourceNames.isEmpty());
}

QTEST_MAIN(TestCompareAllDialogs)
#include "tst_compareall_dialogs.moc"
