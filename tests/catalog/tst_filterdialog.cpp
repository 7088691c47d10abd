// The tick-list dialog that narrows a pane's object list to chosen schemas (or owners):
// what comes ticked, the tick rules, OK's result and refusal, and the closing question.

#include "TestSupport.h"

#include "catalogui/frmFilterBySchema.h"

#include "platform/widgets/ReportControl.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

Q_DECLARE_METATYPE(MsgResult)

namespace {

const QStringList kNames{QStringLiteral("dbo"), QStringLiteral("sal"), QStringLiteral("sales"),
                         QStringLiteral("x,y")};

// The tick marks of all rows, "(Select All)" first, as "1" and "0".
QString ticks(const frmFilterBySchema &dlg)
{
    QString out;
    ReportControl *r = dlg.report();
    for (int row = 0; row < r->rowCount(); ++row)
        out += r->topLevelItem(row)->checkState(0) == Qt::Checked ? QLatin1Char('1') : QLatin1Char('0');
    return out;
}

void setTick(frmFilterBySchema &dlg, int row, bool on)
{
    dlg.report()->topLevelItem(row)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

void setTicks(frmFilterBySchema &dlg, const QString &pattern)
{
    for (int row = 1; row < pattern.size(); ++row)
        setTick(dlg, row, pattern.at(row) == QLatin1Char('1'));
}

void showAndActivate(frmFilterBySchema &dlg)
{
    dlg.show();
    QTRY_VERIFY(dlg.Activated());
}

} // namespace

class tst_FilterDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qvntest::resetTestHome(); }

    void opensWithThePanesFilterTicked_data()
    {
        QTest::addColumn<bool>("currentOn");
        QTest::addColumn<QStringList>("current");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no filter: all ticked") << false << QStringList() << "11111";
        QTest::newRow("filter on sales does not tick sal") << true << QStringList{"sales"} << "10010";
        QTest::newRow("a name holding a comma") << true << QStringList{"dbo", "x,y"} << "11001";
        QTest::newRow("letter case counts") << true << QStringList{"DBO"} << "10000";
    }
    void opensWithThePanesFilterTicked()
    {
        QFETCH(bool, currentOn);
        QFETCH(QStringList, current);
        QFETCH(QString, expected);
        frmFilterBySchema dlg;
        dlg.Load(kNames, ftSchema, currentOn, current);
        QCOMPARE(ticks(dlg), expected);
        QCOMPARE(dlg.report()->topLevelItem(0)->text(2), QStringLiteral("(Select All)"));
        QCOMPARE(dlg.report()->topLevelItem(4)->text(2), QStringLiteral("x,y"));
        QVERIFY(!dlg.DataChanged());
    }

    void captionsByFilterType()
    {
        qvntest::ScriptedAnswerer answers;
        frmFilterBySchema schema;
        schema.Load(kNames, ftSchema, false, {});
        QCOMPARE(schema.windowTitle(), QStringLiteral("Filter by Schema"));
        QCOMPARE(schema.findChild<QLabel *>(QStringLiteral("lblGen"))->text(),
                 QStringLiteral("Only objects belonging to selected Schemas will be analyzed/compared."));
        QCOMPARE(schema.findChild<QLabel *>(QStringLiteral("lblCount"))->text(),
                 QStringLiteral("Number of Schemas: 4"));
        QCOMPARE(schema.findChild<QPushButton *>(QStringLiteral("cmdSave"))->text(), QStringLiteral("&OK"));
        QCOMPARE(schema.findChild<QPushButton *>(QStringLiteral("cmdCancel"))->text(), QStringLiteral("&Cancel"));

        frmFilterBySchema owner;
        owner.Load({QStringLiteral("dbo")}, ftOwner, false, {});
        QCOMPARE(owner.windowTitle(), QStringLiteral("Filter by Owner"));
        QCOMPARE(owner.findChild<QLabel *>(QStringLiteral("lblGen"))->text(),
                 QStringLiteral("Only objects belonging to selected Owners will be analyzed/compared."));
        QVERIFY(answers.shown().isEmpty());

        frmFilterBySchema wrong;
        wrong.Load(kNames, FilterType(3), false, {});
        QCOMPARE(wrong.windowTitle(), QStringLiteral("Wrong Filter parameter"));
        QCOMPARE(wrong.report()->rowCount(), 0);
        QCOMPARE(answers.shown().size(), 1);
        QCOMPARE(answers.shown().at(0).text, QStringLiteral("Wrong Filter parameter"));
        QCOMPARE(answers.shown().at(0).icon, MsgIcon::Exclamation);
    }

    void tickRules()
    {
        frmFilterBySchema dlg;
        dlg.Load(kNames, ftSchema, false, {});
        showAndActivate(dlg);
        setTick(dlg, 0, false);
        QCOMPARE(ticks(dlg), QStringLiteral("00000"));
        QVERIFY(dlg.DataChanged());
        setTick(dlg, 2, true);
        QCOMPARE(ticks(dlg), QStringLiteral("00100"));
        setTicks(dlg, QStringLiteral("x1111"));
        QCOMPARE(ticks(dlg), QStringLiteral("11111"));
        setTick(dlg, 3, false);
        QCOMPARE(ticks(dlg), QStringLiteral("11101"));  // "(Select All)" stays until none is ticked
        setTicks(dlg, QStringLiteral("x0000"));
        QCOMPARE(ticks(dlg), QStringLiteral("00000"));
        setTick(dlg, 0, true);
        QCOMPARE(ticks(dlg), QStringLiteral("11111"));
        dlg.done(QDialog::Rejected);
    }

    void okGivesTheChoice_data()
    {
        QTest::addColumn<bool>("currentOn");
        QTest::addColumn<QStringList>("current");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("filtering");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("changed");
        QTest::newRow("some ticked") << false << QStringList() << "x0011" << true
                                     << QStringList{"sales", "x,y"} << true;
        QTest::newRow("all ticked turns the filter off") << true << QStringList{"sales"} << "x1111" << false
                                                         << QStringList() << true;
        QTest::newRow("all ticked, no filter before") << false << QStringList() << "x1111" << false
                                                      << QStringList() << false;
        QTest::newRow("the same names again") << true << QStringList{"sales"} << "x0010" << true
                                              << QStringList{"sales"} << false;
    }
    void okGivesTheChoice()
    {
        QFETCH(bool, currentOn);
        QFETCH(QStringList, current);
        QFETCH(QString, pattern);
        QFETCH(bool, filtering);
        QFETCH(QStringList, names);
        QFETCH(bool, changed);
        qvntest::ScriptedAnswerer answers;
        frmFilterBySchema dlg;
        dlg.Load(kNames, ftSchema, currentOn, current);
        showAndActivate(dlg);
        setTicks(dlg, pattern);
        dlg.findChild<QPushButton *>(QStringLiteral("cmdSave"))->click();
        QVERIFY(!dlg.isVisible());
        QVERIFY(answers.shown().isEmpty());
        const FilterChoice choice = dlg.Result();
        QVERIFY(choice.confirmed);
        QCOMPARE(choice.filtering, filtering);
        QCOMPARE(choice.names, names);
        QCOMPARE(choice.joined(), names.join(QLatin1Char(',')));
        QCOMPARE(choice.changed, changed);
    }

    void okRefusesWithNothingTicked()
    {
        qvntest::ScriptedAnswerer answers;
        frmFilterBySchema dlg;
        dlg.Load(kNames, ftSchema, false, {});
        showAndActivate(dlg);
        setTick(dlg, 0, false);
        QTest::keyClick(dlg.report(), Qt::Key_Return);
        QVERIFY(dlg.isVisible());
        QCOMPARE(answers.shown().size(), 1);
        QCOMPARE(answers.shown().at(0).text, QStringLiteral("At least one Schema needs to be selected."));
        QCOMPARE(answers.shown().at(0).icon, MsgIcon::Information);
        QVERIFY(!dlg.Result().confirmed);
        dlg.done(QDialog::Rejected);
    }

    void closingAsksAboutChangedTicks_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<MsgResult>("answer");
        QTest::addColumn<bool>("staysOpen");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<int>("messages");
        QTest::newRow("Yes saves") << "x1000" << MsgResult::Yes << false << true << 1;
        QTest::newRow("No drops the ticks") << "x1000" << MsgResult::No << false << false << 1;
        QTest::newRow("Cancel stays open") << "x1000" << MsgResult::Cancel << true << false << 1;
        QTest::newRow("Yes with nothing ticked stays open") << "x0000" << MsgResult::Yes << true << false << 2;
        QTest::newRow("unchanged closes at once") << "" << MsgResult::Yes << false << false << 0;
    }
    void closingAsksAboutChangedTicks()
    {
        QFETCH(QString, pattern);
        QFETCH(MsgResult, answer);
        QFETCH(bool, staysOpen);
        QFETCH(bool, confirmed);
        QFETCH(int, messages);
        qvntest::ScriptedAnswerer answers;
        answers.answers << answer;
        frmFilterBySchema dlg;
        dlg.Load(kNames, ftSchema, false, {});
        showAndActivate(dlg);
        setTicks(dlg, pattern);
        QTest::keyClick(&dlg, Qt::Key_Escape);
        QCOMPARE(dlg.isVisible(), staysOpen);
        QCOMPARE(answers.shown().size(), messages);
        if (messages > 0) {
            QCOMPARE(answers.shown().at(0).text,
                     QStringLiteral("Do you wish to filter objects according to your new Schema selection?"));
            QCOMPARE(answers.shown().at(0).buttons, MsgButtons::YesNoCancel);
        }
        const FilterChoice choice = dlg.Result();
        QCOMPARE(choice.confirmed, confirmed);
        if (confirmed)
            QCOMPARE(choice.names, QStringList{QStringLiteral("dbo")});
        dlg.done(QDialog::Rejected);
    }

    void idKeyShowsTheFocusedName()
    {
        qvntest::ScriptedAnswerer answers;
        frmFilterBySchema dlg;
        dlg.Load(kNames, ftSchema, false, {});
        showAndActivate(dlg);
        dlg.report()->setCurrentItem(dlg.report()->topLevelItem(3));
        QTest::keyClick(dlg.report(), Qt::Key_I, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(answers.shown().size(), 1);
        QCOMPARE(answers.shown().at(0).text, QStringLiteral("Id: 0, Name: sales"));
        QCOMPARE(ticks(dlg), QStringLiteral("11111"));
        dlg.done(QDialog::Rejected);
    }

    void showUpRunsModally()
    {
        qvntest::ScriptedAnswerer answers;
        QTimer::singleShot(0, [&]() {
            (void)QTest::qWaitFor([]() { return QApplication::activeModalWidget() != nullptr; });
            auto *dlg = qobject_cast<frmFilterBySchema *>(QApplication::activeModalWidget());
            if (!dlg)
                return;
            (void)QTest::qWaitFor([dlg]() { return dlg->Activated(); });
            dlg->report()->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
            QTest::keyClick(dlg->report(), Qt::Key_Return);
            if (dlg->isVisible())
                dlg->done(QDialog::Rejected);  // never leave the test hanging
        });
        const FilterChoice choice = frmFilterBySchema::ShowUp(kNames, ftSchema, true, {"dbo", "sales"});
        QVERIFY(choice.confirmed);
        QVERIFY(choice.filtering);
        QVERIFY(choice.changed);
        QCOMPARE(choice.names, QStringList{QStringLiteral("sales")});
    }
};

QTEST_MAIN(tst_FilterDialog)
#include "tst_filterdialog.moc"
