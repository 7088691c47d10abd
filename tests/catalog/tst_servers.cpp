/*
 * Exercises the saved server list: the add and remove dialogs, storage of entries in the settings
 * store file and of passwords in the secret store, passwords that live only for a session and are
 * typed at a prompt, lookup by exact name, and filling a server combo. initTestCase makes a local
 * instance SrvTest with a database TestDb that the dialogs really connect to. init runs before
 * each test and deletes the store file, installs a fresh in-memory secret store, clears session
 * passwords and the prompt, and reloads the list. Every test therefore starts with no servers, an
 * empty keyring and silenced reports switched off.
 */
#include <QtTest>

#include "TestSupport.h"
#include "catalog/DataAccess.h"
#include "catalog/SecretStore.h"
#include "catalog/Servers.h"
#include "catalogui/ServerControls.h"
#include "catalogui/ServerListHooks.h"
#include "catalogui/frmAddServer.h"
#include "catalogui/frmDeleteServer.h"
#include "core/Registry.h"
#include "core/Settings.h"
#include "platform/localserver/LocalServer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

// Lets MsgResult be used as a QTest data column; removeServer_data needs this.
Q_DECLARE_METATYPE(MsgResult)

namespace {

// The full server name the dialogs and the data layer use for the instance that initTestCase
// creates as SrvTest.
const QString kInstance = QStringLiteral("(localdb)\\SrvTest");
// Key under HKEY_CURRENT_USER whose Count value holds the number of stored servers. Each server
// has its own key, ServerRegKey(n), numbered from 1.
const QString kServersKey = QStringLiteral("Software\\QVN\\Servers");

// Reads the whole store file as UTF-8, or gives an empty string when the file is absent. Tests
// search this raw text to make sure no password was written to disk.
QString storeText()
{
    QFile f(RegStoreFilePath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

long storedCount()
{
    return GetRegDword(HKEY_CURRENT_USER, kServersKey, QStringLiteral("Count"), 0);
}

// "<missing>" as the default lets a test tell an absent value from one stored as an empty string.
QString storedText(long n, const QString &name)
{
    return GetRegString(HKEY_CURRENT_USER, ServerRegKey(n), name, QStringLiteral("<missing>"));
}

// -99 plays the same role for numbers: it cannot be confused with the stored 0 or 1.
long storedNumber(long n, const QString &name)
{
    return GetRegDword(HKEY_CURRENT_USER, ServerRegKey(n), name, -99);
}

// Builds a ServerInfo for SaveServer. SQL authentication is on exactly when a login is given. A
// version is set only when a database is given, which lets removeServer check that the version
// survives renumbering.
ServerInfo server(const QString &name, const QString &mruDb = QString(),
                  const QString &login = QString(), const QString &password = QString())
{
    ServerInfo s;
    s.strName = name;
    s.blnSQLAuth = !login.isEmpty();
    s.strLoginName = login;
    s.strPassword = password;
    s.strMRUDb = mruDb;
    // Example: server("A", "A_db") gets version "15.0.2000", while server("FirstServer") gets
    // none.
    s.strVersion = mruDb.isEmpty() ? QString() : QStringLiteral("15.0.2000");
    return s;
}

/// "name|MRUDb" of each stored server, in list order.
QStringList storedList()
{
    QStringList list;
    // Count is read again on each pass, and numbering starts at 1 to match ServerRegKey.
    for (long n = 1; n <= storedCount(); ++n)
        list << storedText(n, QStringLiteral("Name")) + QLatin1Char('|')
                    + storedText(n, QStringLiteral("MRUDb"));
    return list;
}

// Looks a control up by objectName. qFatal stops the whole run with the name if a control is
// renamed, instead of letting the test dereference null.
template <class T>
T *child(QWidget &w, const char *name)
{
    T *c = w.findChild<T *>(QString::fromLatin1(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

// QTRY_VERIFY polls until the dialog reports that it has been activated. Focus and selection
// checks depend on this having happened.
void showAndActivate(ModalDialog &w)
{
    w.show();
    QTRY_VERIFY(w.Activated());
}

} // namespace

// m_secrets points to the store that SecretStore owns after install. It is valid only until the
// next init replaces that store.
class tst_Servers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void addServer_data();
    void addServer();
    void localDbBoxSelectsWindowsAuthentication();
    void refusals_data();
    void refusals();
    void connectionTest_data();
    void connectionTest();
    void showUpReportsTheOutcome_data();
    void showUpReportsTheOutcome();

    void removeServer_data();
    void removeServer();
    void removingSharedLoginKeepsItsPassword();

    void listSurvivesReload();
    void passwordWithoutKeyringLivesForTheSession();
    void withheldPasswordIsNeverTried_data();
    void withheldPasswordIsNeverTried();
    void getServerInfoMatchesExactly();
    void fillServerCombo();

private:
    MemorySecretStore *m_secrets = nullptr;
};

void tst_Servers::initTestCase()
{
    qvntest::resetTestHome();
    localserver::SqlError err;
    QVERIFY2(localserver::Instances::create(QStringLiteral("SrvTest"),
                                            localserver::VersionProfile::Current, &err),
             qPrintable(err.message));
    QVERIFY2(localserver::Instances::runScript(kInstance, QStringLiteral("master"),
                                               QStringLiteral("CREATE DATABASE TestDb\r\nGO\r\n"),
                                               &err),
             qPrintable(err.message));
}

// The store file is removed before LoadServers so the list loads empty, and gudtServ is cleared so
// the pane selection left by a previous test cannot leak in.
void tst_Servers::init()
{
    QFile::remove(RegStoreFilePath());
    // The raw pointer is taken before ownership moves into SecretStore::install; the tests then
    // inspect and change the store through m_secrets.
    auto store = std::make_unique<MemorySecretStore>();
    m_secrets = store.get();
    SecretStore::install(std::move(store));
    ClearSessionPasswords();
    SetServerPasswordPrompt({});
    LoadServers();
    gudtServ = {};
    gblnNoErrorMessages = false;
}

// The database and login are padded with spaces, which must be stored trimmed. The first password
// also holds spaces and an accented letter and must be stored exactly as typed. trust ticks the
// certificate box.
void tst_Servers::addServer_data()
{
    QTest::addColumn<bool>("sqlAuth");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("trust");

    QTest::newRow("sql authentication, password kept as typed")
        << true << QStringLiteral(" TestDb ") << QStringLiteral("  sa ")
        << QStringLiteral("  Zq9 pass word \u00e9 ") << true;
    QTest::newRow("sql authentication, empty password") << true << QStringLiteral("master")
                                                        << QStringLiteral("reader") << QString()
                                                        << false;
    QTest::newRow("windows authentication") << false << QStringLiteral("MASTER") << QString()
                                            << QString() << false;
}

// FirstServer is saved first, so the new entry lands at number 2 and the panes keep FirstServer.
// The local box is ticked before the login fields are filled because ticking switches to Windows
// authentication and clears them; sqlAuth then switches back through optGen1.
void tst_Servers::addServer()
{
    QFETCH(bool, sqlAuth);
    QFETCH(QString, database);
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(bool, trust);
    qvntest::ScriptedAnswerer answers;
    SaveServer(server(QStringLiteral("FirstServer")));  // the panes take the first one

    frmAddServer dlg;
    showAndActivate(dlg);
    child<QCheckBox>(dlg, "chkLocalDb")->click();
    // The padded server name is stored trimmed as kInstance.
    child<QLineEdit>(dlg, "txtServer")->setText(QStringLiteral("  ") + kInstance + QStringLiteral(" "));
    child<QLineEdit>(dlg, "txtDatabase")->setText(database);
    if (sqlAuth) {
        child<QRadioButton>(dlg, "optGen1")->click();
        child<QLineEdit>(dlg, "txtLogin")->setText(login);
        child<QLineEdit>(dlg, "txtPassword")->setText(password);
    }
    if (trust)
        child<QCheckBox>(dlg, "chkTrustServerCertificate")->click();
    // OK is invoked directly. On success the dialog connects, stores the entry and accepts.
    dlg.cmdOK_Click();

    QVERIFY2(answers.shown().isEmpty(), qPrintable(answers.shown().value(0).text));
    QVERIFY(dlg.ServerAdded());
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(storedCount(), 2L);
    QCOMPARE(storedText(2, QStringLiteral("Name")), kInstance);
    QCOMPARE(storedNumber(2, QStringLiteral("SQLAuth")), sqlAuth ? 1L : 0L);
    QCOMPARE(storedText(2, QStringLiteral("LoginName")), login.trimmed());
    QCOMPARE(storedText(2, QStringLiteral("MRUDb")), database.trimmed());
    // No version is stored when a server is added, even though the connection succeeded.
    QCOMPARE(storedText(2, QStringLiteral("Version")), QString());
    QCOMPARE(storedNumber(2, QStringLiteral("LocalDb")), 1L);
    QCOMPARE(storedNumber(2, QStringLiteral("TrustServerCertificate")), trust ? 1L : 0L);
    // The password never goes to the store file. It goes only to the secret store, under a key
    // built from the trimmed server name and login.
    QCOMPARE(storedText(2, QStringLiteral("Pwd")), QStringLiteral("<missing>"));

    const QString key = ServerPasswordKey(kInstance, login.trimmed());
    // With Windows authentication nothing is kept in the secret store. value() of a missing key
    // gives an empty string, which matches the empty password of that row.
    QCOMPARE(m_secrets->secrets().contains(key), sqlAuth);
    QCOMPARE(m_secrets->secrets().value(key), password);
    if (!password.isEmpty())
        QVERIFY(!storeText().contains(password.trimmed()));
    QVERIFY(!storeText().contains(QStringLiteral("Pwd"), Qt::CaseInsensitive));

    QCOMPARE(gudtServ[Source].strName, QStringLiteral("FirstServer"));
    QCOMPARE(gudtServ[Target].strName, QStringLiteral("FirstServer"));
}

// Dialog defaults are database master, SQL authentication, certificate trust off and a masked
// password. Ticking the local box fills in a placeholder instance, selects Windows authentication,
// disables fraLogin and clears the login and password already typed.
void tst_Servers::localDbBoxSelectsWindowsAuthentication()
{
    frmAddServer dlg;
    QVERIFY(child<QCheckBox>(dlg, "chkLocalDb")->toolTip().contains(QStringLiteral("built-in local server")));
    QCOMPARE(child<QLineEdit>(dlg, "txtDatabase")->text(), QStringLiteral("master"));
    QVERIFY(child<QRadioButton>(dlg, "optGen1")->isChecked());
    QVERIFY(!child<QCheckBox>(dlg, "chkTrustServerCertificate")->isChecked());
    QCOMPARE(child<QLineEdit>(dlg, "txtPassword")->echoMode(), QLineEdit::Password);

    child<QLineEdit>(dlg, "txtLogin")->setText(QStringLiteral("sa"));
    child<QLineEdit>(dlg, "txtPassword")->setText(QStringLiteral("x"));
    child<QCheckBox>(dlg, "chkLocalDb")->click();
    QCOMPARE(child<QLineEdit>(dlg, "txtServer")->text(), QStringLiteral("(localdb)\\InstanceName"));
    QVERIFY(child<QRadioButton>(dlg, "optGen0")->isChecked());
    QVERIFY(!child<QWidget>(dlg, "fraLogin")->isEnabled());
    QVERIFY(child<QLineEdit>(dlg, "txtLogin")->text().isEmpty());
    QVERIFY(child<QLineEdit>(dlg, "txtPassword")->text().isEmpty());

    // Unticking leaves everything as it is.
    child<QLineEdit>(dlg, "txtServer")->setText(QStringLiteral("mine"));
    child<QCheckBox>(dlg, "chkLocalDb")->click();
    QCOMPARE(child<QLineEdit>(dlg, "txtServer")->text(), QStringLiteral("mine"));
    QVERIFY(child<QRadioButton>(dlg, "optGen0")->isChecked());
}

// Each row is refused before any connection is tried, with its own message and a focused field.
// The last row shows that the duplicate check ignores letter case: "(LOCALDB)\srvtest" matches the
// stored kInstance.
void tst_Servers::refusals_data()
{
    QTest::addColumn<QString>("serverName");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");

    QTest::newRow("blank server") << QStringLiteral("   ") << QStringLiteral("master")
                                  << QStringLiteral("sa")
                                  << QStringLiteral("Please enter server name.")
                                  << QStringLiteral("txtServer");
    QTest::newRow("blank database") << kInstance << QStringLiteral(" ") << QStringLiteral("sa")
                                    << QStringLiteral("Please enter database name.")
                                    << QStringLiteral("txtDatabase");
    QTest::newRow("blank login") << kInstance << QStringLiteral("master") << QStringLiteral("  ")
                                 << QStringLiteral("Please enter Login name.")
                                 << QStringLiteral("txtLogin");
    QTest::newRow("registered in other letter case")
        << QStringLiteral("(LOCALDB)\\srvtest") << QStringLiteral("master") << QStringLiteral("sa")
        << QStringLiteral("This server is already added to the list.") << QStringLiteral("txtServer");
}

// The store text is captured after kInstance is saved. A refusal must leave it byte for byte the
// same, keep the dialog open and select the whole text of the focused field so it can be typed
// over.
void tst_Servers::refusals()
{
    QFETCH(QString, serverName);
    QFETCH(QString, database);
    QFETCH(QString, login);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    SaveServer(server(kInstance, QStringLiteral("master")));
    const QString before = storeText();
    qvntest::ScriptedAnswerer answers;

    frmAddServer dlg;
    showAndActivate(dlg);
    child<QLineEdit>(dlg, "txtServer")->setText(serverName);
    child<QLineEdit>(dlg, "txtDatabase")->setText(database);
    child<QLineEdit>(dlg, "txtLogin")->setText(login);
    dlg.cmdOK_Click();

    QCOMPARE(answers.shown().size(), 1);
    QCOMPARE(answers.shown().at(0).text, message);
    QCOMPARE(answers.shown().at(0).title, QStringLiteral("Quorvane"));
    QVERIFY(dlg.isVisible());
    QVERIFY(!dlg.ServerAdded());
    QVERIFY(dlg.focusWidget());
    QCOMPARE(dlg.focusWidget()->objectName(), focus);
    auto *box = child<QLineEdit>(dlg, qPrintable(focus));
    QCOMPARE(box->selectedText(), box->text());
    QCOMPARE(storeText(), before);
}

// The local box is ticked in every row, so OK really connects. silencedBefore sets the global
// report flag first; the dialog must leave it as it found it and must still show a failure message
// even when reports were silenced.
void tst_Servers::connectionTest_data()
{
    QTest::addColumn<QString>("serverName");
    QTest::addColumn<QString>("database");
    QTest::addColumn<bool>("silencedBefore");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("focus");

    const QString noServer = QStringLiteral(
        "Cannot connect to the server - server does not exist or access denied.\r\n\r\n"
        "Please enter correct server data.");
    // A local server name whose instance does not exist also says how to make it.
    const QString noInstance = noServer + QStringLiteral(
        "\r\n\r\nA local server instance is made with: qvn-sql -S \"(localdb)\\NoSuchInstance\" -Q \"SELECT 1\"");
    QTest::newRow("server reached") << kInstance << QStringLiteral("TestDb") << false << QString()
                                    << QString() << QString();
    QTest::newRow("server reached, reports were silenced")
        << kInstance << QStringLiteral("master") << true << QString() << QString() << QString();
    QTest::newRow("no such server") << QStringLiteral("(localdb)\\NoSuchInstance")
                                    << QStringLiteral("master") << false << noInstance
                                    << QStringLiteral("Cannot Connect To The Server")
                                    << QStringLiteral("txtServer");
    QTest::newRow("no such server, other database")
        << QStringLiteral("(localdb)\\NoSuchInstance") << QStringLiteral("TestDb") << true
        << noInstance << QStringLiteral("Cannot Connect To The Server") << QStringLiteral("txtServer");
    QTest::newRow("no such database")
        << kInstance << QStringLiteral("NoSuchDb") << false
        << QStringLiteral("The server answers, but the database 'NoSuchDb' cannot be opened.\r\n\r\n"
                          "Please enter the name of a database on that server.")
        << QStringLiteral("Cannot Open The Database") << QStringLiteral("txtDatabase");
}

// A server that answers is stored once, as name and database. A failed connection shows one
// exclamation box, stores nothing, and puts focus on the field to blame: the server for an unknown
// instance, the database for one that cannot be opened.
void tst_Servers::connectionTest()
{
    QFETCH(QString, serverName);
    QFETCH(QString, database);
    QFETCH(bool, silencedBefore);
    QFETCH(QString, message);
    QFETCH(QString, title);
    QFETCH(QString, focus);
    qvntest::ScriptedAnswerer answers;
    gblnNoErrorMessages = silencedBefore;

    frmAddServer dlg;
    showAndActivate(dlg);
    child<QCheckBox>(dlg, "chkLocalDb")->click();
    child<QLineEdit>(dlg, "txtServer")->setText(serverName);
    child<QLineEdit>(dlg, "txtDatabase")->setText(database);
    dlg.cmdOK_Click();

    // The flag must be back at its starting value whatever the outcome.
    QCOMPARE(gblnNoErrorMessages, silencedBefore);
    if (message.isEmpty()) {
        QVERIFY2(answers.shown().isEmpty(), qPrintable(answers.shown().value(0).text));
        QVERIFY(dlg.ServerAdded());
        QCOMPARE(storedList(), QStringList{serverName + QLatin1Char('|') + database});
        return;
    }
    QCOMPARE(answers.shown().size(), 1);
    QCOMPARE(answers.shown().at(0).text, message);
    QCOMPARE(answers.shown().at(0).title, title);
    QCOMPARE(answers.shown().at(0).icon, MsgIcon::Exclamation);
    QVERIFY(!dlg.ServerAdded());
    QVERIFY(dlg.isVisible());
    QCOMPARE(dlg.focusWidget()->objectName(), focus);
    QCOMPARE(storedCount(), 0L);
    QVERIFY(!storeText().contains(QStringLiteral("NoSuch")));
}

// The row names say which dialog is used and which way it is closed. Confirm means OK, or Remove
// followed by Yes.
void tst_Servers::showUpReportsTheOutcome_data()
{
    QTest::addColumn<bool>("addDialog");
    QTest::addColumn<bool>("confirm");

    QTest::newRow("add, OK") << true << true;
    QTest::newRow("add, Cancel") << true << false;
    QTest::newRow("remove, Remove") << false << true;
    QTest::newRow("remove, Exit") << false << false;
}

// ShowUp runs a modal loop, so the window is driven from a zero-delay timer that fires inside that
// loop. The timer waits for the modal widget and its activation, then cancels with Escape, adds
// the local instance with Return, or removes row 0. The scripted Yes answers the remove
// confirmation.
void tst_Servers::showUpReportsTheOutcome()
{
    QFETCH(bool, addDialog);
    QFETCH(bool, confirm);
    QVERIFY(SaveServer(server(QStringLiteral("Listed"))));
    qvntest::ScriptedAnswerer answers;
    answers.answers << MsgResult::Yes;

    // Drives the modal window from inside its own event loop.
    QTimer::singleShot(0, [&]() {
        (void)QTest::qWaitFor([]() { return QApplication::activeModalWidget() != nullptr; });
        auto *dlg = qobject_cast<ModalDialog *>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        (void)QTest::qWaitFor([dlg]() { return dlg->Activated(); });
        if (!confirm) {
            QTest::keyClick(dlg, Qt::Key_Escape);
        } else if (addDialog) {
            child<QCheckBox>(*dlg, "chkLocalDb")->click();
            child<QLineEdit>(*dlg, "txtServer")->setText(kInstance);
            QTest::keyClick(dlg, Qt::Key_Return);
        } else {
            child<QListWidget>(*dlg, "lstServers")->setCurrentRow(0);
            // cmdRemove_Click is called by name through the meta-object system.
            QMetaObject::invokeMethod(dlg, "cmdRemove_Click");
        }
        // If a step fails to close the window, it is rejected so that ShowUp returns instead of
        // blocking the run.
        if (dlg->isVisible())
            dlg->done(QDialog::Rejected);  // never leave the test hanging
    });
    // changed starts as the opposite of the expected outcome, so the comparison proves ShowUp
    // wrote it.
    bool changed = !confirm;
    if (addDialog)
        frmAddServer::ShowUp(changed);
    else
        frmDeleteServer::ShowUp(changed);

    QCOMPARE(changed, confirm);
    // Cancel leaves the one listed server. Adding gives 2. Removing the only server gives 0.
    QCOMPARE(storedCount(), !confirm ? 1L : addDialog ? 2L : 0L);
}

// row -1 means nothing is selected. expected lists the stored entries as name|MRUDb after the
// click. firstPane is the server both panes should show afterwards, empty when the list ends up
// empty.
void tst_Servers::removeServer_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("row");
    QTest::addColumn<MsgResult>("answer");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("firstPane");

    const QStringList three{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    QTest::newRow("second of three") << three << 1 << MsgResult::Yes
                                     << QStringList{QStringLiteral("A|A_db"), QStringLiteral("C|C_db")}
                                     << QStringLiteral("A");
    QTest::newRow("first of three") << three << 0 << MsgResult::Yes
                                    << QStringList{QStringLiteral("B|B_db"), QStringLiteral("C|C_db")}
                                    << QStringLiteral("B");
    QTest::newRow("answer no") << three << 2 << MsgResult::No
                               << QStringList{QStringLiteral("A|A_db"), QStringLiteral("B|B_db"),
                                              QStringLiteral("C|C_db")}
                               << QString();
    QTest::newRow("the only server") << QStringList{QStringLiteral("A")} << 0 << MsgResult::Yes
                                     << QStringList() << QString();
    // Two entries share the name Dup. Removing row 2 must remove that entry and leave the first
    // Dup, so removal follows the selected position, not the name.
    QTest::newRow("second of two of one name")
        << QStringList{QStringLiteral("Dup"), QStringLiteral("X"), QStringLiteral("Dup")} << 2
        << MsgResult::Yes << QStringList{QStringLiteral("Dup|Dup_db"), QStringLiteral("X|X_db")}
        << QStringLiteral("Dup");
    QTest::newRow("nothing selected") << three << -1 << MsgResult::Yes
                                      << QStringList{QStringLiteral("A|A_db"), QStringLiteral("B|B_db"),
                                                     QStringLiteral("C|C_db")}
                                      << QString();
}

void tst_Servers::removeServer()
{
    QFETCH(QStringList, names);
    QFETCH(int, row);
    QFETCH(MsgResult, answer);
    QFETCH(QStringList, expected);
    QFETCH(QString, firstPane);
    for (int i = 0; i < names.size(); ++i) {
        // Same-named entries differ in their database so that the survivor can be told.
        const QString db = names.indexOf(names[i]) == i ? names[i] + QStringLiteral("_db")
                                                        : QStringLiteral("other_db");
        QVERIFY(SaveServer(server(names[i], db)));
    }
    qvntest::ScriptedAnswerer answers;
    answers.answers << answer;

    frmDeleteServer dlg;
    showAndActivate(dlg);
    auto *list = child<QListWidget>(dlg, "lstServers");
    QCOMPARE(list->count(), names.size());
    if (row >= 0)
        list->setCurrentRow(row);
    dlg.cmdRemove_Click();

    // Exactly one box appears: an information box when no row is selected, otherwise a Yes/No
    // confirmation that names the server.
    QCOMPARE(answers.shown().size(), 1);
    if (row < 0) {
        QCOMPARE(answers.shown().at(0).text,
                 QStringLiteral("Please select the server to be removed from the list."));
        QCOMPARE(answers.shown().at(0).icon, MsgIcon::Information);
    } else {
        QCOMPARE(answers.shown().at(0).text, QStringLiteral("Are you sure that you want to remove\r\n\r\n")
                                                 + names[row]
                                                 + QStringLiteral("\r\n\r\nfrom the list of servers?"));
        QCOMPARE(answers.shown().at(0).title, QStringLiteral("Confirm Removing Server"));
        QCOMPARE(answers.shown().at(0).buttons, MsgButtons::YesNo);
    }
    QCOMPARE(storedList(), expected);
    // Only a selected row answered Yes removes an entry; the dialog then closes, otherwise it
    // stays open.
    const bool removed = row >= 0 && answer == MsgResult::Yes;
    QCOMPARE(dlg.ServerDeleted(), removed);
    QCOMPARE(dlg.isVisible(), !removed);
    if (removed) {
        // Remaining entries are renumbered from 1, so the highest old key is gone. Each remaining
        // entry keeps its stored version through the move.
        QVERIFY(!RegKeyExists(HKEY_CURRENT_USER, ServerRegKey(names.size())));
        for (long n = 1; n <= expected.size(); ++n)
            QCOMPARE(storedText(n, QStringLiteral("Version")), QStringLiteral("15.0.2000"));
        QCOMPARE(gudtServ[Source].strName, firstPane);
        QCOMPARE(gudtServ[Target].strName, firstPane);
        // The panes point at list entry 1 when a server remains, and at 0 when the list is empty.
        QCOMPARE(gudtServ[Source].lngRegIndex, firstPane.isEmpty() ? 0L : 1L);
    }
}

// Two entries with the same server and login share one secret key. Removing one entry by number
// keeps the password for the other, and removing the last deletes it. A further removal finds
// nothing and returns false.
void tst_Servers::removingSharedLoginKeepsItsPassword()
{
    QVERIFY(SaveServer(server(QStringLiteral("S"), QStringLiteral("one"), QStringLiteral("sa"),
                              QStringLiteral("pw"))));
    QVERIFY(SaveServer(server(QStringLiteral("S"), QStringLiteral("two"), QStringLiteral("sa"),
                              QStringLiteral("pw"))));
    const QString key = ServerPasswordKey(QStringLiteral("S"), QStringLiteral("sa"));

    QVERIFY(RemoveServer(QStringLiteral("S"), 2));
    QCOMPARE(storedList(), QStringList{QStringLiteral("S|one")});
    QVERIFY(m_secrets->secrets().contains(key));

    QVERIFY(RemoveServer(QStringLiteral("S"), 1));
    QCOMPARE(storedCount(), 0L);
    QVERIFY(!m_secrets->secrets().contains(key));
    QVERIFY(!RemoveServer(QStringLiteral("S")));
}

void tst_Servers::listSurvivesReload()
{
    // The server name holds a backslash and a comma, the login an @, and the password spaces and a
    // semicolon. All must come back unchanged, and the password must never appear in the store
    // file.
    ServerInfo sql = server(QStringLiteral("host\\inst,1433"), QStringLiteral("Sales"),
                            QStringLiteral("user@domain"), QStringLiteral(" p@ss; word "));
    sql.blnTrustServerCertificate = true;
    ServerInfo local = server(kInstance, QStringLiteral("TestDb"));
    local.blnLocalDb = true;
    QVERIFY(SaveServer(sql));
    QVERIFY(SaveServer(local));
    QVERIFY(!storeText().contains(QStringLiteral("p@ss")));

    // A new session: nothing in memory, the list comes back through the start-up hook.
    gudtServers.clear();
    gblnServersLoaded = false;
    ClearSessionPasswords();
    gLoadServersHook = nullptr;
    InstallServerListHooks();
    LoadSettings();

    QVERIFY(gblnServersLoaded);
    // The two entries are read at indexes 1 and 2, and their lngRegIndex matches, so the list is
    // used from 1 and index 0 holds no stored server.
    QCOMPARE(gudtServers.size(), 3);
    const ServerInfo &a = gudtServers[1];
    QCOMPARE(a.strName, sql.strName);
    QVERIFY(a.blnSQLAuth);
    QCOMPARE(a.strLoginName, sql.strLoginName);
    QCOMPARE(a.strPassword, sql.strPassword);
    QCOMPARE(a.strMRUDb, QStringLiteral("Sales"));
    QCOMPARE(a.lngRegIndex, 1L);
    QVERIFY(a.blnTrustServerCertificate);
    QVERIFY(!a.blnLocalDb);
    const ServerInfo &b = gudtServers[2];
    QCOMPARE(b.strName, kInstance);
    QVERIFY(!b.blnSQLAuth);
    QVERIFY(b.strPassword.isEmpty());
    QVERIFY(b.blnLocalDb);
    QVERIFY(!b.blnTrustServerCertificate);
    QCOMPARE(b.lngRegIndex, 2L);

    // A stored count larger than the keys is capped by the keys that exist (a damaged
    // count of two thousand million once made the list that long); a negative one gives
    // no list.
    SaveRegDword(HKEY_CURRENT_USER, kServersKey, QStringLiteral("Count"), 3);
    QCOMPARE(GetServerCount(), 2L);
    QCOMPARE(gudtServers.size(), 3);
    SaveRegDword(HKEY_CURRENT_USER, kServersKey, QStringLiteral("Count"), 2000000000);
    QCOMPARE(GetServerCount(), 2L);
    QCOMPARE(gudtServers[2].strName, kInstance);
    QVERIFY(SaveServer(server(QStringLiteral("third"))));   // numbered after the last key
    QCOMPARE(storedCount(), 3L);
    QCOMPARE(storedText(3, QStringLiteral("Name")), QStringLiteral("third"));
    SaveRegDword(HKEY_CURRENT_USER, kServersKey, QStringLiteral("Count"), -2);
    QCOMPARE(GetServerCount(), 0L);
    QVERIFY(!gblnServersLoaded);
    QVERIFY(!IsServerArrayAllocated());
}

// With the keyring unavailable, saving shows one message that does not contain the password. The
// password is kept in memory for the session only, so LoadServers still restores it.
void tst_Servers::passwordWithoutKeyringLivesForTheSession()
{
    m_secrets->setAvailable(false);
    qvntest::ScriptedAnswerer answers;
    QVERIFY(SaveServer(server(QStringLiteral("S"), QStringLiteral("db"), QStringLiteral("sa"),
                              QStringLiteral("typed pw"))));
    QCOMPARE(answers.shown().size(), 1);
    QVERIFY(answers.shown().at(0).text.contains(QStringLiteral("kept only until Quorvane ends")));
    QVERIFY(!answers.shown().at(0).text.contains(QStringLiteral("typed pw")));
    QVERIFY(!storeText().contains(QStringLiteral("typed pw")));
    LoadServers();
    QCOMPARE(gudtServers[1].strPassword, QStringLiteral("typed pw"));

    // Next session: nobody can be asked here, so choosing the server says why it fails.
    ClearSessionPasswords();
    // clearHistory empties what the answerer reports. Choosing the server with no prompt installed
    // fills in the login, leaves the password empty and shows exactly one message explaining that
    // nobody can be asked.
    MessageService::clearHistory();
    ServerInfo chosen;
    chosen.strName = QStringLiteral("S");
    GetServerInfo(chosen);
    QCOMPARE(chosen.strLoginName, QStringLiteral("sa"));
    QVERIFY(chosen.strPassword.isEmpty());
    QCOMPARE(answers.shown().size(), 1);
    QVERIFY(answers.shown().at(0).text.contains(QStringLiteral("cannot be asked for")));

    // A person is asked once; the answer serves the rest of the session.
    int asked = 0;
    // The prompt is called once. Its answer serves GetServerInfo, a reload plus pane selection,
    // and a later GetServerInfo, so asked stays at 1.
    SetServerPasswordPrompt([&](const ServerInfo &s, QString *pw) {
        ++asked;
        *pw = s.strLoginName + QStringLiteral(" again");
        return true;
    });
    GetServerInfo(chosen);
    QCOMPARE(chosen.strPassword, QStringLiteral("sa again"));
    LoadServers();
    SelectFirstServerForSourceAndTarget();
    QCOMPARE(gudtServ[Target].strPassword, QStringLiteral("sa again"));
    GetServerInfo(chosen);
    QCOMPARE(asked, 1);
}

// A SQL Server login whose password was not given is never tried with an empty one: no
// session is opened and the data layer answers with the reason. A password typed as empty
// for a server nobody declined is still tried.
void tst_Servers::withheldPasswordIsNeverTried_data()
{
    QTest::addColumn<bool>("unattended");
    QTest::addColumn<bool>("keyringAnswers");
    QTest::addColumn<int>("prompt");         // -1 none installed, 0 declined, 1 gives "pw"
    QTest::addColumn<QString>("refusal");    // "" the login is tried
    QTest::newRow("prompt declined in a window") << false << true << 0 << "was not given, so Quorvane does not log in";
    QTest::newRow("unattended, not in the keyring")
        << true << true << -1 << "is not in the desktop keyring and cannot be asked for here";
    QTest::newRow("unattended, keyring silent")
        << true << false << -1 << "cannot be read from the desktop keyring, which did not answer, and cannot be asked";
    QTest::newRow("password typed") << false << true << 1 << "";
}

void tst_Servers::withheldPasswordIsNeverTried()
{
    QFETCH(bool, unattended);
    QFETCH(bool, keyringAnswers);
    QFETCH(int, prompt);
    QFETCH(QString, refusal);
    // The entry is saved with a password, and the secret is then removed, so the stored server has
    // a login without a keyring password. keyringAnswers decides whether the keyring reports the
    // key as missing or does not answer at all.
    ServerInfo stored = server(kInstance, QStringLiteral("TestDb"), QStringLiteral("sa"), QStringLiteral("pw"));
    stored.blnLocalDb = true;
    QVERIFY(SaveServer(stored));
    m_secrets->remove(ServerPasswordKey(kInstance, QStringLiteral("sa")));
    m_secrets->setAvailable(keyringAnswers);
    ClearSessionPasswords();
    int asked = 0;
    if (prompt >= 0)
        SetServerPasswordPrompt([&](const ServerInfo &, QString *pw) {
            ++asked;
            *pw = QStringLiteral("pw");
            return prompt == 1;
        });
    qvntest::ScriptedAnswerer answers;
    MessageService::setUnattended(unattended);
    // The scope guard turns unattended mode off on every exit path, including a failed check,
    // because it is global state.
    const auto attended = qScopeGuard([] { MessageService::setUnattended(false); });

    ServerInfo chosen;
    chosen.strName = kInstance;
    GetServerInfo(chosen);
    QCOMPARE(asked, prompt >= 0 ? 1 : 0);
    // Any string contains the empty string, so for the typed-password row this check always
    // passes; the isEmpty comparison on the next line is what requires no refusal there.
    QCOMPARE(LoginRefusal(chosen).contains(refusal), true);
    QCOMPARE(LoginRefusal(chosen).isEmpty(), refusal.isEmpty());
    // With a refusal, GetAdoRS must return -1 with the refusal in its description, and the count
    // of opened sessions must not change, which proves no login was tried.
    const quint64 opened = ado::SessionCache::sessionsOpened();
    ado::Recordset rs;
    QString description;
    gblnNoErrorMessages = true;
    const long result =
        GetAdoRS(chosen, ado::adCmdText, QStringLiteral("SELECT 1"), rs, QStringLiteral("TestDb"), nullptr, &description);
    gblnNoErrorMessages = false;
    if (refusal.isEmpty()) {
        QVERIFY2(result != -1, qPrintable(description));
        return;
    }
    QCOMPARE(result, -1L);
    QVERIFY2(description.contains(refusal), qPrintable(description));
    QCOMPARE(ado::SessionCache::sessionsOpened(), opened);
    // Choosing the server again asks a person again; an unattended run says nothing more.
    const qsizetype said = answers.shown().size();
    // A declined prompt is not remembered: choosing again asks again. In unattended mode the only
    // message is the one from the first choice, and with a window no box is shown at all.
    GetServerInfo(chosen);
    QCOMPARE(asked, prompt >= 0 ? 2 : 0);
    QCOMPARE(said, unattended ? 1 : 0);
    QCOMPARE(answers.shown().size(), said);
    QCOMPARE(ado::SessionCache::sessionsOpened(), opened);
}

// Lookup matches the name exactly. A hit fills the stored fields, including the keyring password
// and the local flag, and leaves lngNumVersion at 9. A name that differs only in letter case gets
// a "not found" box, keeps the typed name and clears the other fields.
void tst_Servers::getServerInfoMatchesExactly()
{
    ServerInfo stored = server(QStringLiteral("Alpha"), QStringLiteral("db"), QStringLiteral("sa"),
                               QStringLiteral("pw"));
    stored.blnLocalDb = true;
    QVERIFY(SaveServer(server(QStringLiteral("Other"))));
    QVERIFY(SaveServer(stored));
    qvntest::ScriptedAnswerer answers;

    ServerInfo found;
    found.strName = QStringLiteral("Alpha");
    found.lngNumVersion = 9;
    GetServerInfo(found);
    QVERIFY(answers.shown().isEmpty());
    QCOMPARE(found.lngRegIndex, 2L);
    QCOMPARE(found.strPassword, QStringLiteral("pw"));
    QVERIFY(found.blnLocalDb);
    QCOMPARE(found.lngNumVersion, 9L);

    found.strName = QStringLiteral("alpha");
    GetServerInfo(found);
    QCOMPARE(answers.shown().size(), 1);
    QCOMPARE(answers.shown().at(0).text, QStringLiteral("Server 'alpha' not found."));
    QCOMPARE(answers.shown().at(0).icon, MsgIcon::Exclamation);
    QCOMPARE(found.strName, QStringLiteral("alpha"));
    QCOMPARE(found.lngRegIndex, 0L);
    QVERIFY(found.strLoginName.isEmpty() && found.strPassword.isEmpty() && found.strMRUDb.isEmpty());
    QVERIFY(!found.blnSQLAuth && !found.blnLocalDb);
}

// The Tag property is watched through currentIndexChanged. With no servers the combo stays empty
// and Tag ends up empty.
void tst_Servers::fillServerCombo()
{
    QComboBox combo;
    combo.setProperty("Tag", QStringLiteral("mine"));
    QStringList tagsSeen;
    connect(&combo, &QComboBox::currentIndexChanged, &combo,
            [&]() { tagsSeen << combo.property("Tag").toString(); });

    FillServerCombo(&combo, 0);
    QCOMPARE(combo.count(), 0);
    QCOMPARE(combo.property("Tag").toString(), QString());

    QVERIFY(SaveServer(server(QStringLiteral("One"))));
    QVERIFY(SaveServer(server(QStringLiteral("Two"))));
    combo.setProperty("Tag", QStringLiteral("mine"));
    // With two servers and index 1 chosen, Two is current and Tag is restored to "mine"
    // afterwards. Every index change seen during the fill had a Tag containing "OFF", so change
    // handlers can tell a fill from a user's choice.
    FillServerCombo(&combo, 1);
    QCOMPARE(combo.count(), 2);
    QCOMPARE(combo.itemText(0), QStringLiteral("One"));
    QCOMPARE(combo.currentText(), QStringLiteral("Two"));
    QCOMPARE(combo.property("Tag").toString(), QStringLiteral("mine"));
    QVERIFY(!tagsSeen.isEmpty());
    QCOMPARE(tagsSeen.filter(QStringLiteral("OFF")).size(), tagsSeen.size());
}

QTEST_MAIN(tst_Servers)
#include "tst_servers.moc"
