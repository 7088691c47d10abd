// The main window's bulk structure commands once attached: Compare All and the commands
// of one type are offered (print-all comes with the one-pair commands, not with these),
// and Compare All closed without a run shows no report.

#include "TestSupport.h"
#include "core/Main.h"
#include "core/ReportText.h"
#include "core/Settings.h"
#include "mainwindow/CompareAllCommands.h"
#include "mainwindow/frmMain.h"
#include "structure/frmCompareAll.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

class TestCompareAllCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qvntest::resetTestHome();
        SetFilePaths();
    }

    void attached()
    {
        frmMain form(MainWindowHandlers{});
        QVERIFY(!form.IsCommandAvailable(202));
        QVERIFY(!form.IsCommandAvailable(205));
        AttachCompareAllCommands(form);
        for (long id : {202L, 205L, 221L, 231L, 247L})
            QVERIFY2(form.IsCommandAvailable(id), qPrintable(QString::number(id)));
        QVERIFY(!form.IsCommandAvailable(250));

        bool dialogSeen = false;
        QTimer::singleShot(50, [&] {
            if (auto *d = qobject_cast<frmCompareAll *>(QApplication::activeModalWidget())) {
                dialogSeen = true;
                d->cmdCancel->click();
            }
        });
        gstrReport.clear();
        form.handlers().cmdCompareAll_Click();
        QVERIFY(dialogSeen);
        QVERIFY(gstrReport.isEmpty());
        QVERIFY(!QApplication::activeModalWidget());
    }

private:
    qvntest::ScriptedAnswerer m_answers;
};

QTEST_MAIN(TestCompareAllCommands)
#include "tst_compareallcommands.moc"
