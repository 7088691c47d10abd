#include <QtTest>

#include "TestSupport.h"
#include "core/ErrorReport.h"
#include "core/IniFile.h"
#include "core/cInifile.h"

// .ini files: private-profile rules, file order, no truncation, refused line breaks.
class tst_IniFile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void valuesRoundTrip_data();
    void valuesRoundTrip();
    void missingGivesDefault();
    void namesIgnoreLetterCase();
    void writingKeepsFileOrder();
    void enumeration();
    void deleteKeyAndSection();
    void handWrittenFiles();
    void refusedNamesAndValues_data();
    void refusedNamesAndValues();
    void failedWriteIsReported();
    void settingInteger_data();
    void settingInteger();
    void decoding_data();
    void decoding();
    void unreadableFileIsReported();
    void busyFileFailsAndSaysSo();
    void severalKeysInOneWrite();
    void changesBetweenReadingsAreSeen_data();
    void changesBetweenReadingsAreSeen();
    void manySectionsFoundByName();

private:
    QString path(const QString &name = QStringLiteral("test.ini")) const { return m_dir + "/" + name; }
    void writeRaw(const QByteArray &data) const
    {
        QFile f(path());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    QByteArray readRaw() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString m_dir;
};

void tst_IniFile::initTestCase()
{
    qvntest::resetTestHome();
    m_dir = qvntest::testHome() + "/ini";
}

void tst_IniFile::init()
{
    QDir(m_dir).removeRecursively();
    QDir().mkpath(m_dir);
}

void tst_IniFile::valuesRoundTrip_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << "Customers";
    QTest::newRow("empty") << "";
    QTest::newRow("equals signs") << "a=b==c";
    QTest::newRow("double quotes around") << "\"quoted\"";
    QTest::newRow("single quotes around") << "'quoted'";
    QTest::newRow("one quote") << "O'Brien\"";
    QTest::newRow("blanks at the ends") << "  padded value  ";
    QTest::newRow("only a blank") << " ";
    QTest::newRow("semicolon and brackets") << "; [not a section]";
    QTest::newRow("unicode") << QStringLiteral("Größe, 日本語, ü");
    QTest::newRow("long") << QString(5000, QLatin1Char('x')) + "end";
}

void tst_IniFile::valuesRoundTrip()
{
    QFETCH(QString, value);
    cInifile w;
    w.setPath(path());
    w.setSection("Tables");
    w.setKey("Key1");
    w.setValue(value);
    QVERIFY(w.Success());
    QCOMPARE(w.LastReturnCode(), 1L);

    cInifile r;   // a fresh object: nothing is cached
    r.setPath(path());
    r.setSection("Tables");
    r.setKey("Key1");
    r.setDefault("default");
    QCOMPARE(r.Value(), value);
    QVERIFY(!r.Success());   // reads never set the result
    QCOMPARE(INIGetSettingString("Tables", "Key1", path()), value);
    QVERIFY(INIWriteSetting("Tables", "Key2", value, path()));
    QCOMPARE(INIGetSettingString("Tables", "Key2", path()), value);
}

void tst_IniFile::missingGivesDefault()
{
    cInifile ini;
    ini.setPath(path());
    ini.setSection("S");
    ini.setKey("K");
    ini.setDefault("dflt");
    QCOMPARE(ini.Value(), QStringLiteral("dflt"));   // no file
    QCOMPARE(ini.Sections(), QStringLiteral("dflt"));
    QVERIFY(!QFile::exists(path()));

    writeRaw("[S]\r\nOther=1\r\nEmpty=\r\n");
    QCOMPARE(ini.Value(), QStringLiteral("dflt"));   // no key
    ini.setKey("Empty");
    QCOMPARE(ini.Value(), QString(""));              // present, empty
    ini.setSection("T");
    QCOMPARE(ini.Value(), QStringLiteral("dflt"));   // no section
    QCOMPARE(ini.INISection(), QStringLiteral("dflt"));
    QCOMPARE(INIGetSettingString("T", "Empty", path()), QString());
}

void tst_IniFile::namesIgnoreLetterCase()
{
    QVERIFY(INIWriteSetting("MyTable", "KeyField", "1", path()));
    QCOMPARE(INIGetSettingString("MYTABLE", "keyfield", path()), QStringLiteral("1"));
    QVERIFY(INIWriteSetting("mytable", "KEYFIELD", "2", path()));
    QCOMPARE(readRaw(), QByteArray("[MyTable]\r\nKeyField=2\r\n"));   // replaced, spelling kept
}

void tst_IniFile::writingKeepsFileOrder()
{
    writeRaw("; saved processes\n[B]\nb1=1\nb2=2\n\n[A]\na1=x\n; note\n[C]\nc1=3\n");
    QVERIFY(INIWriteSetting("a", "a2", "new", path()));
    QVERIFY(INIWriteSetting("B", "B1", "one", path()));
    QVERIFY(INIWriteSetting("D", "d1", "4", path()));
    QCOMPARE(QString::fromUtf8(readRaw()),
             QStringLiteral("; saved processes\r\n[B]\r\nb1=one\r\nb2=2\r\n\r\n[A]\r\na1=x\r\n; note\r\n"
                            "a2=new\r\n[C]\r\nc1=3\r\n[D]\r\nd1=4\r\n"));
}

void tst_IniFile::enumeration()
{
    writeRaw("[Proc 2]\n2=a\n0=b\n1=c\n;x=comment\n[Proc 1]\n[]\n[proc 2]\n9=dup\n");
    cInifile ini;
    ini.setPath(path());
    QStringList names;
    long count = -1;
    ini.EnumerateAllSections(names, count);
    QCOMPARE(count, 2L);   // the empty name is skipped; duplicates are one section
    QCOMPARE(names, (QStringList{"Proc 2", "Proc 1"}));
    QCOMPARE(ini.Sections(), QString("Proc 2") + QChar(0) + "Proc 1" + QChar(0) + QChar(0));

    ini.setSection("PROC 2");
    ini.EnumerateCurrentSection(names, count);
    QCOMPARE(count, 3L);
    QCOMPARE(names, (QStringList{"2", "0", "1"}));   // file order, first section of the name

    ini.setSection("Proc 1");
    ini.EnumerateCurrentSection(names, count);
    QCOMPARE(count, 0L);
    QVERIFY(names.isEmpty());
    ini.setSection("Missing");
    ini.EnumerateCurrentSection(names, count);
    QCOMPARE(count, 0L);

    // Many long names: the lists are never cut short.
    QStringList many;
    for (int i = 0; i < 400; ++i) {
        many << QStringLiteral("Section number %1 with a rather long name").arg(i);
        QVERIFY(INIWriteSetting(many.last(), "k", "v", path("many.ini")));
    }
    ini.setPath(path("many.ini"));
    ini.EnumerateAllSections(names, count);
    QCOMPARE(count, 400L);
    QCOMPARE(names, many);
}

void tst_IniFile::deleteKeyAndSection()
{
    writeRaw("[A]\nk1=1\nk2=2\n[B]\nk1=3\n[C]\nk=4\n");
    cInifile ini;
    ini.setPath(path());
    ini.setSection("a");
    ini.setKey("K1");
    ini.DeleteKey();
    QVERIFY(ini.Success());
    ini.setSection("B");
    ini.DeleteSection();
    QVERIFY(ini.Success());
    ini.setSection("Nothing");
    ini.DeleteSection();   // nothing to delete is no failure
    QVERIFY(ini.Success());
    ini.setSection("C");
    ini.setINISection("ignored");   // deletes the section, writes nothing
    QVERIFY(ini.Success());
    QCOMPARE(readRaw(), QByteArray("[A]\r\nk2=2\r\n"));
}

void tst_IniFile::handWrittenFiles()
{
    // LF line ends, a byte-order mark, blanks around names and values, quotes.
    writeRaw("\xEF\xBB\xBF  [ Settings ]  \n  Key One =  \"a b\"  \nPath=C:\\x=y\nnoequals\n");
    QCOMPARE(INIGetSettingString("settings", "key one", path()), QStringLiteral("a b"));
    QCOMPARE(INIGetSettingString("Settings", "Path", path()), QStringLiteral("C:\\x=y"));
    QCOMPARE(IniKeyNames(path(), "Settings"), (QStringList{"Key One", "Path"}));

    // A file that is not UTF-8 is read as Latin-1 and rewritten without loss.
    QFile::remove(path());
    writeRaw("[T]\nName=Gr\xF6\xDF" "e\n");
    QCOMPARE(INIGetSettingString("T", "Name", path()), QStringLiteral("Größe"));
    QVERIFY(INIWriteSetting("T", "Other", "1", path()));
    QCOMPARE(INIGetSettingString("T", "Name", path()), QStringLiteral("Größe"));
}

void tst_IniFile::refusedNamesAndValues_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("LF in value") << "S" << "K" << "line1\nline2";
    QTest::newRow("CR in value") << "S" << "K" << "a\rb";
    QTest::newRow("NUL in value") << "S" << "K" << QString("a") + QChar(0) + "b";
    QTest::newRow("CR LF in key") << "S" << "K\r\n[X]" << "v";
    QTest::newRow("NUL in key") << "S" << QString("K") + QChar(0) << "v";
    QTest::newRow("= in key") << "S" << "a=b" << "v";
    QTest::newRow("key opens a section") << "S" << "[K]" << "v";
    QTest::newRow("empty key") << "S" << "  " << "v";
    QTest::newRow("LF in section") << "S\nT" << "K" << "v";
    QTest::newRow("] in section") << "a]b" << "K" << "v";
    QTest::newRow("empty section") << "" << "K" << "v";
}

void tst_IniFile::refusedNamesAndValues()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    writeRaw("[S]\r\nK=old\r\n");

    cInifile ini;
    ini.setPath(path());
    ini.setSection("S");
    ini.setKey("K");
    ini.setValue("kept");
    QVERIFY(ini.Success());
    const QByteArray before = readRaw();

    ini.setSection(section);
    ini.setKey(key);
    bool raised = false;
    try {
        ini.setValue(value);
    } catch (const QvnError &e) {
        raised = true;
        QCOMPARE(e.number(), 5L);
        QVERIFY(e.description().contains(QLatin1String("cannot be stored")));
    }
    QVERIFY(raised);
    QVERIFY(!ini.Success());

    qvntest::ScriptedAnswerer answerer;
    QVERIFY(!INIWriteSetting(section, key, value, path()));
    QCOMPARE(answerer.shown().size(), 1);
    QCOMPARE(answerer.shown().first().title, QStringLiteral("INIWriteSetting"));
    QVERIFY(answerer.shown().first().text.startsWith(QLatin1String("Error: 5. ")));
    QCOMPARE(readRaw(), before);
}

void tst_IniFile::failedWriteIsReported()
{
    const QString missingFolder = m_dir + "/no/such/folder/x.ini";
    cInifile ini;
    ini.setPath(missingFolder);
    ini.setSection("S");
    ini.setKey("K");
    ini.setValue("v");
    QVERIFY(!ini.Success());
    QVERIFY(IniLastError().contains(missingFolder));
    qvntest::ScriptedAnswerer answerer;
    QVERIFY(!INIWriteSetting("S", "K", "v", missingFolder));
    QCOMPARE(answerer.shown().size(), 1);
    QVERIFY(answerer.shown().first().text.startsWith(QLatin1String("Error: 75. ")));

    // A folder in the file's place.
    QDir().mkpath(path("dir.ini"));
    ini.setPath(path("dir.ini"));
    ini.setValue("v");
    QVERIFY(!ini.Success());
}

void tst_IniFile::settingInteger_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("overflow");
    QTest::newRow("number") << "42" << 42 << false;
    QTest::newRow("leading digits") << "12abc" << 12 << false;
    QTest::newRow("no digits") << "abc" << 0 << false;
    QTest::newRow("negative") << "-5" << 0 << false;
    QTest::newRow("largest") << "32767" << 32767 << false;
    QTest::newRow("too large") << "32768" << 0 << true;
    QTest::newRow("far too large") << "99999999999999999999999" << 0 << true;
}

void tst_IniFile::settingInteger()
{
    QFETCH(QString, stored);
    QFETCH(int, expected);
    QFETCH(bool, overflow);
    QVERIFY(INIWriteSetting("S", "N", stored, path()));
    qvntest::ScriptedAnswerer answerer;
    QCOMPARE(INIGetSettingInteger("S", "N", path()), expected);
    QCOMPARE(INIGetSettingInteger("S", "Missing", path()), 0);
    QCOMPARE(answerer.shown().size(), overflow ? 1 : 0);
    if (overflow) {
        QCOMPARE(answerer.shown().first().text, QStringLiteral("Error: 6. Overflow"));
        QCOMPARE(answerer.shown().first().title, QStringLiteral("INIGetSettingInteger"));
    }
}

void tst_IniFile::decoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("values");   // A, B, C of section T ("" when missing)
    auto utf16 = [](const QString &text, bool little) {
        QByteArray b = little ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
        for (QChar c : text) {
            const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
            b.append(little ? lo : hi).append(little ? hi : lo);
        }
        return b;
    };
    const QString text = QStringLiteral("[T]\r\nA=M\u00fcller\r\nB=\u65e5\u672c\r\nC=3\r\n");
    const QStringList expected{QStringLiteral("M\u00fcller"), QStringLiteral("\u65e5\u672c"), "3"};
    QTest::newRow("UTF-8, one Latin-1 line among them")
        << QByteArray("[T]\nA=M\xC3\xBCller\nB=Gr\xF6\xDF" "e\nC=\xE6\x97\xA5\n")
        << QStringList{QStringLiteral("M\u00fcller"), QStringLiteral("Gr\u00f6\u00dfe"), QStringLiteral("\u65e5")};
    QTest::newRow("UTF-16LE with BOM") << utf16(text, true) << expected;
    QTest::newRow("UTF-16BE with BOM") << utf16(text, false) << expected;
    QTest::newRow("UTF-16LE cut inside a character") << utf16(text, true) + QByteArray("\x41") << expected;
    QTest::newRow("CR-only line ends")
        << QByteArray("[T]\rA=M\xC3\xBCller\rB=x\r\rC=3") << QStringList{QStringLiteral("M\u00fcller"), "x", "3"};
    QTest::newRow("mixed line ends")
        << QByteArray("[T]\r\nA=1\nB=2\rC=3\r\n") << QStringList{"1", "2", "3"};
    QTest::newRow("cut inside a character")
        << QByteArray("[T]\nA=M\xC3\xBCller\nB=\xE6\x97\xA5\nC=M\xC3")
        << QStringList{QStringLiteral("M\u00fcller"), QStringLiteral("\u65e5"), QStringLiteral("M\u00c3")};
}

void tst_IniFile::decoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, values);
    writeRaw(bytes);
    auto read = [this] {
        QStringList got;
        for (const char *key : {"A", "B", "C"})
            got << INIGetSettingString("T", key, path());
        return got;
    };
    QCOMPARE(read(), values);
    // A write keeps every other line as it read.
    QVERIFY(INIWriteSetting("T", "D", QStringLiteral("n\u00e9w"), path()));
    QCOMPARE(read(), values);
    QCOMPARE(INIGetSettingString("T", "D", path()), QStringLiteral("n\u00e9w"));
    QCOMPARE(IniKeyNames(path(), "T"), (QStringList{"A", "B", "C", "D"}));
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        QVERIFY(readRaw().startsWith(bytes.left(2)));   // stays UTF-16
}

void tst_IniFile::unreadableFileIsReported()
{
    QVERIFY(QDir().mkpath(path()));   // a folder in the file's place: it exists, it cannot be read
    qvntest::ScriptedAnswerer answerer;
    cInifile ini;
    ini.setPath(path());
    ini.setSection("S");
    ini.setKey("K");
    ini.setDefault("dflt");
    QCOMPARE(ini.Value(), QStringLiteral("dflt"));
    QStringList names;
    long count = -1;
    ini.EnumerateAllSections(names, count);
    QCOMPARE(count, 0L);
    QCOMPARE(INIGetSettingString("S", "K", path()), QString());
    QCOMPARE(INIGetSettingInteger("S", "K", path()), 0);
    QCOMPARE(answerer.shown().size(), 4);
    for (const MessageRecord &m : answerer.shown()) {
        QVERIFY2(m.text.startsWith(QLatin1String("Error: 75. The file ")), qPrintable(m.text));
        QVERIFY(m.text.contains(path()));
    }
    QCOMPARE(answerer.shown().at(0).title, QStringLiteral("cInifile.Value"));

    // A missing file is still quietly missing.
    MessageService::clearHistory();
    ini.setPath(path("missing.ini"));
    QCOMPARE(ini.Value(), QStringLiteral("dflt"));
    QCOMPARE(INIGetSettingString("S", "K", path("missing.ini")), QString());
    QCOMPARE(answerer.shown().size(), 0);
}

void tst_IniFile::busyFileFailsAndSaysSo()
{
    writeRaw("[S]\r\nK=old\r\n");
    QLockFile other(path() + ".lock");   // another program's write under way
    QVERIFY(other.tryLock(0));
    qvntest::ScriptedAnswerer answerer;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!INIWriteSetting("S", "K", "new", path()));
    QVERIFY(clock.elapsed() >= kIniLockWaitMs - 100 && clock.elapsed() < kIniLockWaitMs + 3000);
    QCOMPARE(answerer.shown().size(), 1);
    QVERIFY2(answerer.shown().first().text.contains(QLatin1String("another program")),
             qPrintable(answerer.shown().first().text));
    QCOMPARE(INIGetSettingString("S", "K", path()), QStringLiteral("old"));   // reading still works
    other.unlock();
    QVERIFY(INIWriteSetting("S", "K", "new", path()));
    QVERIFY(!QFile::exists(path() + ".lock"));
}

void tst_IniFile::severalKeysInOneWrite()
{
    writeRaw("[P]\r\nold=1\r\n[Q]\r\nq=2\r\n");
    QVERIFY(IniApplyChanges(path(), {IniChange::removeSection("p"), IniChange::set("P", "a", "1"),
                                     IniChange::set("P", "b", "2"), IniChange::removeKey("Q", "q")}));
    QCOMPARE(readRaw(), QByteArray("[Q]\r\n[P]\r\na=1\r\nb=2\r\n"));

    // One change that cannot be stored stops all of them before anything is written.
    const QByteArray before = readRaw();
    bool raised = false;
    try {
        IniApplyChanges(path(), {IniChange::removeSection("P"), IniChange::set("P", "a", "x"),
                                 IniChange::set("P", "bad=key", "y")});
    } catch (const QvnError &e) {
        raised = e.number() == 5;
    }
    QVERIFY(raised);
    QCOMPARE(readRaw(), before);
}

// A file read once is kept parsed, but every change made to it since, by this program or
// another, is what the next reading gives: even one that keeps its size and timestamps.
void tst_IniFile::changesBetweenReadingsAreSeen_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("rewritten in place at once, same size") << 0;
    QTest::newRow("rewritten in place, times put back") << 1;
    QTest::newRow("replaced by another file") << 2;
    QTest::newRow("written through this program") << 3;
    QTest::newRow("removed") << 4;
    QTest::newRow("a folder in its place") << 5;
}

void tst_IniFile::changesBetweenReadingsAreSeen()
{
    QFETCH(int, how);
    writeRaw("[Table A]\r\nCompKey=old\r\n[Table B]\r\nCompKey=bbb\r\n");
    // A file last changed long ago, whose parsed form is kept without a second look.
    const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-3600);
    {
        QFile f(path());
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(INIGetSettingString("table a", "CompKey", path()), QStringLiteral("old"));
        QCOMPARE(IniSectionNames(path()), (QStringList{"Table A", "Table B"}));
    }
    const QByteArray changed("[Table A]\r\nCompKey=new\r\n[Table C]\r\nCompKey=bbb\r\n");
    switch (how) {
    case 0:
        writeRaw(changed);
        break;
    case 1: {
        writeRaw(changed);
        QFile f(path());
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
        break;
    }
    case 2: {
        QSaveFile f(path());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(changed);
        QVERIFY(f.commit());
        break;
    }
    case 3:
        QVERIFY(INIWriteSetting("Table A", "CompKey", "new", path()));
        QVERIFY(IniDeleteSection(path(), "Table B"));
        QVERIFY(INIWriteSetting("Table C", "CompKey", "bbb", path()));
        break;
    case 4:
        QVERIFY(QFile::remove(path()));
        break;
    case 5:
        QVERIFY(QFile::remove(path()));
        QVERIFY(QDir().mkpath(path()));
        break;
    }
    QString v;
    const bool found = IniReadValue(path(), "Table A", "CompKey", &v);
    if (how >= 4) {
        QVERIFY(!found);
        QCOMPARE(IniSectionNames(path()), QStringList());
        QCOMPARE(IniLastError().isEmpty(), how == 4);   // a missing file is no error; a folder is
        return;
    }
    QVERIFY(found);
    QCOMPARE(v, QStringLiteral("new"));
    QVERIFY(IniLastError().isEmpty());
    QCOMPARE(IniSectionNames(path()), (QStringList{"Table A", "Table C"}));
    QCOMPARE(IniKeyNames(path(), "Table B"), QStringList());
}

// Thousands of sections, each found by its name in any letter case; the first of two
// sections of one name counts, and a name that differs only in its last character is
// another section.
void tst_IniFile::manySectionsFoundByName()
{
    QByteArray text;
    for (int i = 0; i < 3000; ++i)
        text += "[srv.db.Table" + QByteArray::number(i) + "]\r\nCompKey=k" + QByteArray::number(i) + "\r\n";
    text += "[SRV.DB.TABLE7]\r\nCompKey=second\r\nExtra=1\r\n";
    writeRaw(text);
    for (int i = 0; i < 3000; i += 7)
        QCOMPARE(INIGetSettingString(QStringLiteral("Srv.Db.table%1").arg(i), "compkey", path()),
                 QStringLiteral("k%1").arg(i));
    QCOMPARE(INIGetSettingString("srv.db.Table7", "Extra", path()), QString());
    QCOMPARE(INIGetSettingString("srv.db.Table30000", "CompKey", path()), QString());
    QCOMPARE(IniSectionNames(path()).size(), 3000);
    IniSnapshot snapshot(path());
    QCOMPARE(snapshot.duplicateSections(), QStringList{"SRV.DB.TABLE7"});
}

QTEST_GUILESS_MAIN(tst_IniFile)
#include "tst_inifile.moc"
