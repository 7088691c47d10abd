// The tip of the day (its file, cycling and what closing stores) and the About box with
// its Credits window.

#include "ToolFixture.h"
#include "TestSupport.h"

#include "core/AppPaths.h"
#include "core/Registry.h"
#include "core/Settings.h"
#include "core/Shell.h"
#include "mainwindow/frmMain.h"
#include "toolwindows/ToolWindowHandlers.h"
#include "toolwindows/frmAbout_NEW.h"
#include "toolwindows/frmTip.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

namespace {

// Six header lines that ReadTips skips before the first tip; the "exactly 6 lines" row shows a
// file of only these six yields no tips.
const QString kHeader = QStringLiteral("h1\r\nh2\r\nh3\r\nh4\r\nh5\r\nh6\r\n");

// Reads a stored number under the program's root key, giving -99 when the value is absent so a
// test can tell "never written" from a stored 0.
long storedDword(const char *name)
{
    return GetRegDword(HKEY_CURRENT_USER, QString::fromLatin1(kRegKeyRoot), QString::fromLatin1(name), -99);
}

// Writes the bytes exactly as given, with no conversion of line ends or encoding, so each test
// controls the raw file. A failed open is recorded as a test failure but only returns from this
// helper, so the caller carries on.
void writeTips(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

class TestTipAbout : public QObject
{
    Q_OBJECT
private slots:
    // Points gstrAppPath at a fresh "program" folder under the test home, so each frmTip looks for
    // TipOfDay.txt there and not beside the test binary.
    void initTestCase()
    {
        qvntest::resetTestHome();
        m_folder = qvntest::testHome() + QStringLiteral("/program/");
        QDir().mkpath(m_folder);
        gstrAppPath = m_folder;
    }

    // Both removals are needed: the "unreadable" row leaves a folder named TipOfDay.txt, which
    // QFile::remove cannot delete.
    void init()
    {
        QFile::remove(m_folder + QStringLiteral("TipOfDay.txt"));
        QDir(m_folder + QStringLiteral("TipOfDay.txt")).removeRecursively();
        // 0 reads as a missing value does.
        SaveRegDword(HKEY_CURRENT_USER, QString::fromLatin1(kRegKeyRoot), QStringLiteral("DisplayedTipNum"), 0);
        SaveRegDword(HKEY_CURRENT_USER, QString::fromLatin1(kRegKeyRoot), QStringLiteral("ShowTipOfDay"), 0);
    }

    // Each row gives the raw file bytes, whether ReadTips reports success, and the tips it should
    // return. The same file is then read again by a frmTip.
    void loadTips_data()
    {
        QTest::addColumn<QByteArray>("file");   // "<missing>" and "<folder>" make no file
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QStringList>("tips");
        const QByteArray h = kHeader.toUtf8();
        QTest::newRow("exactly 6 lines") << h << true << QStringList();
        QTest::newRow("3 tips") << h + "one\r\ntwo\r\nthree\r\n" << true
                                << QStringList{"one", "two", "three"};
        // Bare LF line ends split tips too, and a last line with no break still counts as a tip.
        QTest::newRow("LF line ends, no final break") << QByteArray("1\n2\n3\n4\n5\n6\nalpha\nbeta") << true
                                                      << QStringList{"alpha", "beta"};
        QTest::newRow("empty tip") << h + "one\r\n\r\nthree\r\n" << true << QStringList{"one", "", "three"};
        // A run of five blanks becomes one blank-line break (two CRLFs). The 6- and 10-blank rows
        // show the leftover blank kept and two runs giving two breaks.
        QTest::newRow("5 blanks") << h + "First.     Second.\r\n" << true
                                  << QStringList{"First.\r\n\r\nSecond."};
        QTest::newRow("6 blanks") << h + "First.      Second.\r\n" << true
                                  << QStringList{"First.\r\n\r\n Second."};
        QTest::newRow("10 blanks") << h + "First.          Second.\r\n" << true
                                   << QStringList{"First.\r\n\r\n\r\n\r\nSecond."};
        QTest::newRow("UTF-8") << h + "Gr\xc3\xbc\xc3\x9f" "e\r\n" << true << QStringList{QStringLiteral("Grüße")};
        QTest::newRow("missing") << QByteArray("<missing>") << false << QStringList();
        // A folder of that name cannot be read as a file, whoever runs the program.
        QTest::newRow("unreadable") << QByteArray("<folder>") << false << QStringList();
    }

    // Checks the reader on its own, then checks that a frmTip built against the same folder shows
    // the matching first tip, the empty state or the error text.
    void loadTips()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, loaded);
        QFETCH(QStringList, tips);
        const QString path = m_folder + QStringLiteral("TipOfDay.txt");
        // The "<folder>" row creates a directory at the tip path; the "<missing>" row leaves
        // nothing there, since init already removed it.
        if (file == "<folder>")
            QVERIFY(QDir().mkpath(path));
        else if (file != "<missing>")
            writeTips(path, file);
        QStringList read;
        QCOMPARE(tipfile::ReadTips(path, read), loaded);
        QCOMPARE(read, tips);

        frmTip form;
        QCOMPARE(form.TipCount(), int(tips.size()));
        if (!loaded) {
            QCOMPARE(form.lblTipNum->text(), QStringLiteral("Error"));
            QVERIFY(form.lblTipText->text().startsWith(QStringLiteral("That the TipOfDay.txt file was not found? \r\n\r\n"
                                                                      "Create a text file named TipOfDay.txt using NotePad")));
            QVERIFY(form.lblTipText->text().endsWith(QStringLiteral("\r\n\r\nOptionally, reinstall this program.")));
            // Next Tip changes nothing; closing still stores both values.
            form.cmdNextTip->click();
            QCOMPARE(form.lblTipNum->text(), QStringLiteral("Error"));
            form.cmdOK->click();
            QCOMPARE(storedDword("ShowTipOfDay"), 1L);
            QCOMPARE(storedDword("DisplayedTipNum"), 1L);
        } else if (tips.isEmpty()) {
            // A file with only the header loads but has no tips, so both labels stay empty rather
            // than showing the error text.
            QCOMPARE(form.lblTipText->text(), QString());
            QCOMPARE(form.lblTipNum->text(), QString());
        } else {
            QCOMPARE(form.lblTipText->text(), tips.first());
            QCOMPARE(form.lblTipNum->text(), QStringLiteral("Tip number 1/%1").arg(tips.size()));
        }
    }

    // init stored 0 as the last tip shown, so this form opens on tip 1 of 3. The steps below trace
    // wrapping, what closing stores and where the next opening starts.
    void cyclingAndClosing()
    {
        writeTips(m_folder + QStringLiteral("TipOfDay.txt"), (kHeader + QStringLiteral("A\r\nB\r\nC\r\n")).toUtf8());
        {
            frmTip form;
            QCOMPARE(form.objectName(), QStringLiteral("frmTip"));
            QCOMPARE(form.windowTitle(), QStringLiteral("Tip of the Day"));
            QCOMPARE(form.Label1->text(), QStringLiteral("Did you know..."));
            QCOMPARE(form.chkLoadTipsAtStartup->text(), QStringLiteral("&Show Tips at Startup"));
            QCOMPARE(form.cmdNextTip->text(), QStringLiteral("&Next Tip"));
            QCOMPARE(form.cmdNextTip->toolTip(), QStringLiteral("Display next tip"));
            QCOMPARE(form.cmdOK->text(), QStringLiteral("&OK"));
            QCOMPARE(form.cmdOK->toolTip(), QStringLiteral("Close this window"));
            QVERIFY(form.chkLoadTipsAtStartup->isChecked());
            QStringList seen{form.lblTipNum->text()};
            for (int i = 0; i < 3; ++i) {
                form.cmdNextTip->click();
                seen << form.lblTipNum->text();
            }
            // Three clicks from 1/3 pass 2/3 and 3/3 and wrap back to 1/3. The fourth click then
            // lands on the second tip, "B".
            QCOMPARE(seen, (QStringList{"Tip number 1/3", "Tip number 2/3", "Tip number 3/3", "Tip number 1/3"}));
            form.cmdNextTip->click();
            QCOMPARE(form.lblTipText->text(), QStringLiteral("B"));
            // Each click writes the box's state at once.
            const QString optionKey = frmTip::TipSettingKey();
            // The checkbox key is built from the running program's base name, so it differs
            // between the test binary and the application.
            QCOMPARE(optionKey, QStringLiteral("Software\\%1\\Options")
                                    .arg(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName()));
            // A real mouse click is used so the box's click handler runs. Setting the state in
            // code, as done next, only changes what is stored at close.
            QTest::mouseClick(form.chkLoadTipsAtStartup, Qt::LeftButton);
            QCOMPARE(GetRegString(HKEY_CURRENT_USER, optionKey, QStringLiteral("Show Tips at Startup"), "?"),
                     QStringLiteral("0"));
            QTest::mouseClick(form.chkLoadTipsAtStartup, Qt::LeftButton);
            QCOMPARE(GetRegString(HKEY_CURRENT_USER, optionKey, QStringLiteral("Show Tips at Startup"), "?"),
                     QStringLiteral("1"));
            form.chkLoadTipsAtStartup->setChecked(false);
            // Esc closes the window, which stores where it stood and the box's state.
            QTest::keyClick(&form, Qt::Key_Escape);
            // Closing stores the current position, 2 for "B", and the box's state at that moment:
            // unchecked, so 0.
            QCOMPARE(storedDword("DisplayedTipNum"), 2L);
            QCOMPARE(storedDword("ShowTipOfDay"), 0L);
        }
        frmTip next;
        // The new form starts at the tip after the stored one (2 + 1 gives "C"), and its checkbox
        // is ticked again whatever was stored.
        QCOMPARE(next.lblTipText->text(), QStringLiteral("C"));
        QVERIFY(next.chkLoadTipsAtStartup->isChecked());   // ticked at every opening
        next.show();
        next.close();   // the close box stores too
        QCOMPARE(storedDword("ShowTipOfDay"), 1L);
        // Nothing moved in this form, so it stores its own position, 3, and the ticked box as 1.
        QCOMPARE(storedDword("DisplayedTipNum"), 3L);

        // A stored number beyond the tips starts again at the first.
        SaveRegDword(HKEY_CURRENT_USER, QString::fromLatin1(kRegKeyRoot), QStringLiteral("DisplayedTipNum"), 7);
        frmTip wrapped;
        // With 7 stored and only 3 tips, the form does not show a fourth or later tip but starts
        // again at "Tip number 1/3".
        QCOMPARE(wrapped.lblTipNum->text(), QStringLiteral("Tip number 1/3"));
    }

    // Each form sits in its own block so it is destroyed before the tip file changes under it.
    void installedTipsFile()
    {
        // Installed, the tips lie in ../share/quorvane/ from the program; a file beside the
        // program (the build folder's layout) comes first.
        const QString shared = qvntest::testHome() + QStringLiteral("/share/quorvane/");
        QVERIFY(QDir().mkpath(shared));
        writeTips(shared + QStringLiteral("TipOfDay.txt"), (kHeader + QStringLiteral("Shared\r\n")).toUtf8());
        {
            frmTip form;
            QCOMPARE(form.lblTipText->text(), QStringLiteral("Shared"));
        }
        writeTips(m_folder + QStringLiteral("TipOfDay.txt"), (kHeader + QStringLiteral("Beside\r\n")).toUtf8());
        {
            frmTip form;
            QCOMPARE(form.lblTipText->text(), QStringLiteral("Beside"));
        }
        // init only clears the file beside the program, so the shared copy must go here or it
        // would feed later tests.
        QVERIFY(QDir(qvntest::testHome() + QStringLiteral("/share")).removeRecursively());
    }

    void shippedTipsFile()
    {
        // The tips the program ships are read as tips, each one of some length.
        QStringList tips;
        // QVN_SOURCE_DIR and QVN_BINARY_DIR are build-time macros, so this reads the real tips
        // file and then checks that the build copied it next to the binaries.
        QVERIFY(tipfile::ReadTips(QStringLiteral(QVN_SOURCE_DIR "/resources/TipOfDay.txt"), tips));
        QVERIFY(tips.size() >= 5);
        for (const QString &tip : tips)
            QVERIFY2(tip.size() > 20, qPrintable(tip));
        QVERIFY(QFile::exists(QStringLiteral(QVN_BINARY_DIR "/TipOfDay.txt")));
    }

    void mainWindowShowsTipsAtStart_data()
    {
        QTest::addColumn<long>("setting");
        QTest::addColumn<bool>("shown");
        QTest::newRow("on") << 1L << true;
        QTest::newRow("off") << 0L << false;
        // Only the value 1 opens the tip window at start; any other value, such as 2, is treated
        // like 0.
        QTest::newRow("other") << 2L << false;
    }

    void mainWindowShowsTipsAtStart()
    {
        QFETCH(long, setting);
        QFETCH(bool, shown);
        writeTips(m_folder + QStringLiteral("TipOfDay.txt"), (kHeader + QStringLiteral("A\r\n")).toUtf8());
        SaveRegDword(HKEY_CURRENT_USER, QString::fromLatin1(kRegKeyRoot), QStringLiteral("ShowTipOfDay"), setting);
        qvntest::ScriptedAnswerer answerer;
        MainWindowHandlers handlers;
        toolwindows::InstallToolWindowHandlers(handlers);
        bool tipShown = false;
        // whenModal fires when a modal frmTip appears and clicks OK, so its exec returns and
        // startup goes on. The unique_ptr drops the watch timer when the test ends.
        std::unique_ptr<QTimer> watch(toolfix::whenModal<frmTip>([&](frmTip *tip) {
            tipShown = true;
            tip->cmdOK->click();
        }));
        frmMain form(handlers);
        form.show();
        // Waits until the main window reports it has been activated. The short extra wait leaves
        // time for the tip window to open before tipShown is read.
        QTRY_VERIFY(form.Activated());
        QTest::qWait(50);
        QCOMPARE(tipShown, shown);
    }

    void aboutBox()
    {
        frmAbout_NEW about;
        QCOMPARE(about.objectName(), QStringLiteral("frmAbout_NEW"));
        QCOMPARE(about.windowTitle(), QStringLiteral("About Quorvane"));
        QCOMPARE(about.lblTitle->text(), QStringLiteral("Quorvane"));
        QCOMPARE(about.lblVersion->text(), QStringLiteral("Version 2.0 Build 188"));
        QCOMPARE(about.lblBuild->text(), QStringLiteral("Build 188"));
        QCOMPARE(about.lblCompany->text(), QStringLiteral("Ostrelle"));
        QVERIFY(!about.lblDisclaimer->text().isEmpty());
        QCOMPARE(about.cmdOK->text(), QStringLiteral("&OK"));
        QCOMPARE(about.cmdCredits->text(), QStringLiteral("&Credits"));
        QCOMPARE(about.cmdCredits->property("Index").toInt(), 1);
        QCOMPARE(about.cmdProgramInfo->text(), QStringLiteral("&Program Info"));
        QCOMPARE(about.cmdOtherPrograms->text(), QStringLiteral("&Other Programs"));
        // Visibility is only meaningful once the box is shown, so the hidden buttons are checked
        // after show().
        about.show();
        QVERIFY(about.cmdOK->isVisible());
        QVERIFY(about.cmdCredits->isVisible());
        QVERIFY(!about.cmdProgramInfo->isVisible());
        QVERIFY(!about.cmdOtherPrograms->isVisible());
        // Credits sits where Program Info was, left of OK.
        QVERIFY(about.cmdCredits->x() < about.cmdOK->x());
        // No address is set: its label stays hidden.
        QCOMPARE(QString::fromLatin1(kMakerWebAddress), QString());
        QVERIFY(!about.lblWebAddress->isVisible());
    }

    void webAddressClick()
    {
        QList<QUrl> opened;
        // The opener is replaced with one that only records URLs, so no browser starts. It is
        // restored before the compare because a failing QCOMPARE returns at once.
        const auto saved = gUrlOpener;
        gUrlOpener = [&opened](const QUrl &url) {
            opened << url;
            return true;
        };
        frmAbout_NEW about;
        // The click opens the address held in the "Tag" property with surrounding blanks trimmed,
        // not the label's text.
        about.lblWebAddress->setProperty("Tag", QStringLiteral("  https://example.invalid/maker  "));
        about.lblWebAddress->setText(QStringLiteral("example.invalid"));
        about.show();
        // The label is shown by hand, since with no maker address set it stays hidden.
        about.lblWebAddress->show();
        QTest::mouseClick(about.lblWebAddress, Qt::LeftButton);
        gUrlOpener = saved;
        QCOMPARE(opened, (QList<QUrl>{QUrl(QStringLiteral("https://example.invalid/maker"))}));
    }

    void creditsOverAbout()
    {
        frmAbout_NEW about;
        about.show();
        QString creditsTitle;
        QWidget *creditsParent = nullptr;
        QString thanks;
        // The values are copied out inside the callback because the Credits window is gone once
        // its exec returns. A failing check inside the lambda only returns from the lambda.
        std::unique_ptr<QTimer> watch(toolfix::whenModal<frmAbout_Credits>([&](frmAbout_Credits *credits) {
            creditsTitle = credits->windowTitle();
            creditsParent = credits->parentWidget();
            thanks = credits->lblGen0->text();
            QCOMPARE(credits->lblHeading->text(), QStringLiteral("Credits"));
            QVERIFY(credits->txtCredits->isReadOnly());
            QCOMPARE(credits->cmdOK->text(), QStringLiteral("&OK"));
            QCOMPARE(credits->cmdProgramInfo->text(), QStringLiteral("&Program Info"));
            QVERIFY(!credits->cmdProgramInfo->isEnabled());
            // A click on the names closes the window.
            QTest::mouseClick(credits->txtCredits->viewport(), Qt::LeftButton);
        }));
        about.cmdCredits->click();
        QCOMPARE(creditsTitle, QStringLiteral("Credits"));
        // Credits is parented to the About box, and after it closes the About box is still
        // visible.
        QCOMPARE(creditsParent, &about);
        QCOMPARE(thanks, QStringLiteral("I want to thank to following people for their help in designing, testing and "
                                        "promotion of Quorvane:"));
        QVERIFY(about.isVisible());   // back at the About box
    }

private:
    // Program folder under the test home, ending in a slash so file names can be appended
    // directly.
    QString m_folder;
};

// Creates the application object and runs every private slot as a test. The moc include is needed
// because Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(TestTipAbout)
#include "tst_tipabout.moc"
