// The save and run dialogs of saved comparison processes, driven headless.
#include "TestSupport.h"

#include "comparison/SavedProcess.h"
#include "core/AppPaths.h"
#include "core/IniFile.h"
#include "processes/ProcessesHooks.h"
#include "processes/frmSaveCompRun.h"
#include "processes/frmSaveComparison.h"
#include "structure/frmReport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

QString shownTexts()
{
    QStringList texts;
    for (const MessageRecord &r : MessageService::history())
        texts << r.title + QLatin1String(": ") + r.text;
    return texts.join(QLatin1String("\n---\n"));
}

/// Runs `steps` on the modal dialog of type T once it is up and activated.
template <class T>
void whenShown(std::function<void(T *)> steps)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, steps] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<T *>(w);
            if (dialog && dialog->isVisible() && dialog->Activated()) {
                timer->stop();
                timer->deleteLater();
                steps(dialog);
                return;
            }
        }
    });
    timer->start();
}

SavedProcess tablePair()
{
    SavedProcess p;
    p.CompType = 0;
    p.CompSubType = 40;
    p.CompMethod = 0;
    p.ServerName1 = p.ServerName2 = QStringLiteral("(localdb)\\Demo");
    p.DbName1 = QStringLiteral("QvnDemo_v1");
    p.DbName2 = QStringLiteral("QvnDemo_v2");
    p.TableName1 = p.TableName2 = QStringLiteral("Book");
    return p;
}

SavedProcess compareAll()
{
    SavedProcess p;
    p.CompType = 1;
    p.CompSubType = 30;
    p.CompSubSubType = 30;
    p.EncObjTypes = QStringLiteral("0,1,0,0,0,0,0,0");
    p.ServerName1 = p.ServerName2 = QStringLiteral("srv");
    p.DbName1 = QStringLiteral("a");
    p.DbName2 = QStringLiteral("b");
    p.SelCompCountSource = 2;
    p.SelCompCountTarget = 1;
    p.SourceNames = QStringList{QStringLiteral("p1"), QStringLiteral("p2")};
    p.TargetNames = QStringList{QStringLiteral("p1")};
    return p;
}

} // namespace

class tst_ProcessDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qvntest::resetTestHome(); }

    void init()
    {
        const QString folder = qvntest::testHome() + QStringLiteral("/data/procs/");
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        gstrDataFolder = folder;
        gstrCompsIni = folder + QStringLiteral("qvn_comps.ini");
    }

    void proposedName_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("expected");
        QTest::newRow("table") << QDate(2025, 1, 5) << "Book" << "Jan 05, 2025 - Book";
        QTest::newRow("no table") << QDate(2024, 12, 31) << "" << "Dec 31, 2024 - ";
    }

    void proposedName()
    {
        QFETCH(QDate, date);
        QFETCH(QString, table);
        QFETCH(QString, expected);
        // English month names whatever the user's language.
        QLocale::setDefault(QLocale(QLocale::German));
        const QString proposed = ProposedProcessName(date, table);
        QLocale::setDefault(QLocale::c());
        QCOMPARE(proposed, expected);
    }

    void validateName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<int>("answer");   ///< the answer to a question, MsgResult
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("message");

        const QStringList daily{QStringLiteral("Weekly"), QStringLiteral("Daily")};
        QTest::newRow("empty") << "" << daily << 0 << false << "Please enter a name for comparison process.";
        QTest::newRow("square bracket")
            << "a[1]" << daily << 0 << false
            << "Invalid character(s) in comparison process' name.\r\n\r\nSquare brackets - [ ] - are not allowed.";
        QTest::newRow("nothing saved yet") << "Anything at all" << QStringList() << 0 << true << "";
        QTest::newRow("new name") << "Monthly" << daily << 0 << true << "";
        const QString question = QStringLiteral("Comparison process with name %1 already exists.\r\n\r\nDo you want to overwrite it?");
        QTest::newRow("same name, No") << "Daily" << daily << int(MsgResult::No) << false << question.arg("Daily");
        QTest::newRow("same name, Yes") << "Daily" << daily << int(MsgResult::Yes) << true << question.arg("Daily");
        QTest::newRow("other letter case asks too") << "DAILY" << daily << int(MsgResult::No) << false
                                                    << question.arg("DAILY");
    }

    void validateName()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, existing);
        QFETCH(int, answer);
        QFETCH(bool, accepted);
        QFETCH(QString, message);
        qvntest::ScriptedAnswerer answerer;
        if (answer)
            answerer.answers << MsgResult(answer);
        QCOMPARE(ValidateProcessName(name, existing), accepted);
        if (message.isEmpty()) {
            QVERIFY2(answerer.shown().isEmpty(), qPrintable(shownTexts()));
            return;
        }
        QCOMPARE(answerer.shown().size(), 1);
        QCOMPARE(answerer.shown().first().text, message);
        if (answer) {
            QCOMPARE(answerer.shown().first().title, QStringLiteral("Overwrite Comparison Process"));
            QCOMPARE(answerer.shown().first().buttons, MsgButtons::YesNo);
            QCOMPARE(answerer.shown().first().icon, MsgIcon::Question);
        }
    }

    void saveDialogControls()
    {
        QVERIFY(SaveComparisonProcess(QStringLiteral("Old one"), compareAll()));
        frmSaveComparison dialog(tablePair());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Save Comparison Process"));
        QCOMPARE(dialog.lstServers->count(), 1);
        QCOMPARE(dialog.lstServers->item(0)->text(), QStringLiteral("Old one"));
        QCOMPARE(dialog.lstServers->toolTip(), QStringLiteral("Previously saved comparison processes"));
        QVERIFY(dialog.txtProcessName->text().endsWith(QLatin1String(" - Book")));
        QCOMPARE(dialog.cmdOK->toolTip(), QStringLiteral("Save comparison process and close dialog (Enter)"));
        QCOMPARE(dialog.cmdCancel->toolTip(), QStringLiteral("Abort saving comparison process (Esc)"));
        QCOMPARE(dialog.cmdHelp->toolTip(), QStringLiteral("Display help file (F1)"));
        QCOMPARE(dialog.optPrint->text(), QStringLiteral("Automatically print the final report"));
        // A single table pair has no report to print.
        QVERIFY(!dialog.optPrint->isEnabled());
        frmSaveComparison structure(compareAll());
        QVERIFY(structure.optPrint->isEnabled());
    }

    void saveByEnterTrimsTheName()
    {
        qvntest::ScriptedAnswerer answerer;
        whenShown<frmSaveComparison>([](frmSaveComparison *d) {
            QCOMPARE(d->txtProcessName->selectedText(), d->txtProcessName->text());
            d->txtProcessName->setText(QStringLiteral("  Nightly views  "));
            d->optPrint->setChecked(true);
            d->chkAutoClose->setChecked(true);
            QTest::keyClick(d->txtProcessName, Qt::Key_Return);
        });
        bool saved = false;
        QString name;
        frmSaveComparison::ShowUp(compareAll(), saved, name);
        QVERIFY(saved);
        QCOMPARE(name, QStringLiteral("Nightly views"));
        QCOMPARE(answerer.shown().size(), 1);
        QVERIFY(answerer.shown().first().text.startsWith(QLatin1String("Comparison process saved successfully.\r\n\r\n")));
        SavedProcess back;
        QVERIFY(GetSavedProcessDetails(name, back));
        QVERIFY(back.Print);
        QVERIFY(back.AutoClose);
        QCOMPARE(back.SourceNames, compareAll().SourceNames);
        QCOMPARE(back.EncObjTypes, compareAll().EncObjTypes);
    }

    void refusedNameThenCancel()
    {
        qvntest::ScriptedAnswerer answerer;
        whenShown<frmSaveComparison>([](frmSaveComparison *d) {
            d->txtProcessName->setText(QStringLiteral("a[1]"));
            d->cmdOK->click();
            QVERIFY(d->isVisible());
            QTest::keyClick(d, Qt::Key_Escape);
        });
        bool saved = true;
        QString name;
        frmSaveComparison::ShowUp(tablePair(), saved, name);
        QVERIFY(!saved);
        QCOMPARE(name, QStringLiteral("a[1]"));
        QVERIFY(!QFile::exists(gstrCompsIni));
    }

    void chosenNameWithLineBreakIsRefused_data()
    {
        QTest::addColumn<QStringList>("source");
        QTest::addColumn<QStringList>("target");
        QTest::addColumn<QString>("named");   // how the message names the object
        QTest::newRow("LF in a Source name") << QStringList{"p1", "a\nb"} << QStringList{"p1"}
                                             << "the Source object \"a\\nb\"";
        QTest::newRow("CR in a Target name") << QStringList{"p1"} << QStringList{"p1", "c\rd"}
                                             << "the Target object \"c\\rd\"";
        QTest::newRow("CR LF at the end") << QStringList{"p1"} << QStringList{"e\r\n"} << "the Target object \"e\\r\\n\"";
    }
    // The list files keep one name a line: a chosen name with a line break would come back
    // as other names, so nothing is stored and the dialog stays open with the reason.
    void chosenNameWithLineBreakIsRefused()
    {
        QFETCH(QStringList, source);
        QFETCH(QStringList, target);
        QFETCH(QString, named);
        SavedProcess p = compareAll();
        p.SourceNames = source;
        p.TargetNames = target;
        p.SelCompCountSource = source.size();
        p.SelCompCountTarget = target.size();
        qvntest::ScriptedAnswerer answerer;
        bool stayedOpen = false;
        whenShown<frmSaveComparison>([&stayedOpen](frmSaveComparison *d) {
            d->txtProcessName->setText(QStringLiteral("Nightly"));
            d->cmdOK->click();
            stayedOpen = d->isVisible();
            QTest::keyClick(d, Qt::Key_Escape);
        });
        bool saved = true;
        QString name;
        frmSaveComparison::ShowUp(p, saved, name);
        QVERIFY(stayedOpen);
        QVERIFY(!saved);
        QCOMPARE(answerer.shown().size(), 1);
        QVERIFY2(answerer.shown().first().text.contains(named), qPrintable(shownTexts()));
        // The store itself refuses it too, from any caller.
        QVERIFY(!SaveComparisonProcess(QStringLiteral("Nightly"), p));
        QCOMPARE(answerer.shown().size(), 2);
        QVERIFY(!QFile::exists(gstrCompsIni));
        QVERIFY(QDir(gstrDataFolder).entryList(QDir::Files).isEmpty());
    }

    void hookReachesTheDialog()
    {
        InstallProcessesHooks();
        QVERIFY(bool(gSaveComparisonHook));
        qvntest::ScriptedAnswerer answerer;
        whenShown<frmSaveComparison>([](frmSaveComparison *d) { d->cmdOK->click(); });
        QString name;
        QVERIFY(gSaveComparisonHook(tablePair(), name));
        QVERIFY(name.endsWith(QLatin1String(" - Book")));
        QCOMPARE(GetSavedProcessId(name), 1L);
    }

    void reportWindowSavesAndRecords()
    {
        // The report window's Save, and the export and print it records afterwards in the
        // process it saved (a plain-text export is recorded with type 0).
        InstallProcessesHooks();
        QVERIFY(bool(gReportWindowHooks.saveComparison));
        qvntest::ScriptedAnswerer answerer;
        ReportParams params;
        params.CompType = 1;
        params.CompSubType = 30;
        params.CompSubSubType = 30;
        params.EncObjTypes = QStringLiteral("10000000");
        params.ServerName1 = params.ServerName2 = QStringLiteral("(localdb)\\Demo");
        params.DbName1 = QStringLiteral("QvnDemo_v1");
        params.DbName2 = QStringLiteral("QvnDemo_v2");
        params.SelCompCountSource = 1;
        params.SourceNames = {QStringLiteral("Book")};
        whenShown<frmSaveComparison>([](frmSaveComparison *d) {
            d->findChild<QLineEdit *>()->setText(QStringLiteral("Report pair"));
            d->cmdOK->click();
        });
        QString name;
        QVERIFY(gReportWindowHooks.saveComparison(nullptr, params, name));
        QCOMPARE(name, QStringLiteral("Report pair"));
        gReportWindowHooks.recordExport(name, QStringLiteral("/tmp/report.txt"), 1);
        QVERIFY(gReportWindowHooks.addPrintInfo(name));
        SavedProcess back;
        QVERIFY(GetSavedProcessDetails(name, back));
        QCOMPARE(back.CompType, 1L);
        QCOMPARE(back.CompSubType, 30L);
        QCOMPARE(back.EncObjTypes, params.EncObjTypes);
        QCOMPARE(back.SourceNames, params.SourceNames);
        QCOMPARE(back.ExportFilePath, QStringLiteral("/tmp/report.txt"));
        QCOMPARE(back.ExportType, 0L);
        QVERIFY(back.Print);
    }

    void runDialogRunsTheSelection()
    {
        QVERIFY(SaveComparisonProcess(QStringLiteral("First"), tablePair()));
        QVERIFY(SaveComparisonProcess(QStringLiteral("Second"), compareAll()));
        qvntest::ScriptedAnswerer answerer;
        whenShown<frmSaveCompRun>([](frmSaveCompRun *d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Run Saved Comparison Process"));
            QCOMPARE(d->cmdOK->text(), QStringLiteral("&Run"));
            QCOMPARE(d->cmdDelete->toolTip(), QStringLiteral("Delete selected comparison process (Del)"));
            QCOMPARE(d->lstComps->count(), 2);
            QTest::keyClick(d->lstComps, Qt::Key_Return);   // nothing selected yet
            QVERIFY(d->isVisible());
            d->lstComps->item(1)->setSelected(true);
            QTest::keyClick(d->lstComps, Qt::Key_Return);
        });
        QString chosen;
        frmSaveCompRun::ShowUp(chosen);
        QCOMPARE(chosen, QStringLiteral("Second"));
        QCOMPARE(answerer.shown().size(), 1);
        QCOMPARE(answerer.shown().first().text, QStringLiteral("Please select the comparison process to be run."));

        bool closedByDoubleClick = false;
        whenShown<frmSaveCompRun>([&closedByDoubleClick](frmSaveCompRun *d) {
            const QRect r = d->lstComps->visualItemRect(d->lstComps->item(0));
            QTest::mouseClick(d->lstComps->viewport(), Qt::LeftButton, {}, r.center());
            QTest::mouseDClick(d->lstComps->viewport(), Qt::LeftButton, {}, r.center());
            closedByDoubleClick = !d->isVisible();
            if (!closedByDoubleClick)
                d->reject();
        });
        frmSaveCompRun::ShowUp(chosen);
        QVERIFY(closedByDoubleClick);
        QCOMPARE(chosen, QStringLiteral("First"));

        whenShown<frmSaveCompRun>([](frmSaveCompRun *d) {
            d->lstComps->item(0)->setSelected(true);
            QTest::keyClick(d, Qt::Key_Escape);
        });
        frmSaveCompRun::ShowUp(chosen);
        QCOMPARE(chosen, QString());
    }

    void runDialogDeletes()
    {
        QVERIFY(SaveComparisonProcess(QStringLiteral("Keep"), tablePair()));
        QVERIFY(SaveComparisonProcess(QStringLiteral("Drop"), compareAll()));
        QVERIFY(QFile::exists(GetObjListFileName(2, gstrDataFolder, true)));
        qvntest::ScriptedAnswerer answerer;
        frmSaveCompRun d;
        d.show();
        QTRY_VERIFY(d.Activated());
        d.cmdDelete->click();   // nothing selected
        QCOMPARE(answerer.shown().last().text, QStringLiteral("Please select the comparison process to be deleted."));
        answerer.answers << MsgResult::No << MsgResult::Yes;
        d.lstComps->item(1)->setSelected(true);
        QTest::keyClick(d.lstComps, Qt::Key_Delete);   // No
        QCOMPARE(answerer.shown().last().text,
                 QStringLiteral("Are you sure you want to remove comparison process 'Drop' ?"));
        QCOMPARE(answerer.shown().last().title, QStringLiteral("Confirm Process Deletion"));
        QCOMPARE(d.lstComps->count(), 2);
        QTest::keyClick(d.lstComps, Qt::Key_Delete);   // Yes
        QCOMPARE(d.lstComps->count(), 1);
        QVERIFY(d.lstComps->selectedItems().isEmpty());
        QVERIFY(d.isVisible());
        QCOMPARE(LoadSavedProcessNames(), QStringList{"Keep"});
        QVERIFY(!QFile::exists(GetObjListFileName(2, gstrDataFolder, true)));
        QVERIFY(!QFile::exists(GetObjListFileName(2, gstrDataFolder, false)));
    }

    void rightButtonShowsTheSelectedProperties()
    {
        QVERIFY(SaveComparisonProcess(QStringLiteral("One"), tablePair()));
        QVERIFY(SaveComparisonProcess(QStringLiteral("Two"), compareAll()));
        qvntest::ScriptedAnswerer answerer;
        frmSaveCompRun d;
        d.show();
        QTRY_VERIFY(d.Activated());
        const QRect second = d.lstComps->visualItemRect(d.lstComps->item(1));
        QTest::mouseRelease(d.lstComps->viewport(), Qt::RightButton, {}, second.center());
        QVERIFY(answerer.shown().isEmpty());   // nothing selected
        d.lstComps->item(0)->setSelected(true);
        QTest::mouseRelease(d.lstComps->viewport(), Qt::LeftButton, {}, second.center());
        QVERIFY(answerer.shown().isEmpty());
        QTest::mouseRelease(d.lstComps->viewport(), Qt::RightButton, {}, second.center());
        QCOMPARE(answerer.shown().size(), 1);
        QCOMPARE(answerer.shown().first().title, QStringLiteral("Properties"));
        QVERIFY(answerer.shown().first().text.startsWith(QLatin1String("Comparison Process Name: One\r\n")));
    }
};

QTEST_MAIN(tst_ProcessDialogs)
#include "tst_processdialogs.moc"
