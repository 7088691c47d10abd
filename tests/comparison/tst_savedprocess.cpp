// The saved-process store: qvn_comps.ini and the object-list files.
#include "TestSupport.h"

#include "comparison/SavedProcess.h"
#include "core/AppPaths.h"
#include "core/IniFile.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTest>

#include <signal.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

void appendAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::Append));
    f.write(data);
}

QString shownTexts(const qvntest::ScriptedAnswerer &answerer)
{
    QStringList texts;
    for (const MessageRecord &r : answerer.shown())
        texts << r.title + QLatin1String(": ") + r.text;
    return texts.join(QLatin1String("\n---\n"));
}

SavedProcess sampleData()
{
    SavedProcess p;
    p.CompType = 0;
    p.CompSubType = 40;
    p.CompMethod = 1;
    p.ServerName1 = QStringLiteral("(localdb)\\Demo");
    p.ServerName2 = QStringLiteral("(localdb)\\Demo");
    p.DbName1 = QStringLiteral("QvnDemo_v1");
    p.DbName2 = QStringLiteral("QvnDemo_v2");
    p.TableName1 = QStringLiteral("[dbo].[Book]");
    p.TableName2 = QStringLiteral("[dbo].[Book]");
    p.ObjId1 = 117575457;
    p.ObjId2 = 117575458;
    p.CSVWrapInQuot = true;
    return p;
}

} // namespace

Q_DECLARE_METATYPE(SavedProcess)

class tst_SavedProcess : public QObject
{
    Q_OBJECT

    QString m_folder;

    void usePaths(const QString &folder)
    {
        gstrDataFolder = folder;
        gstrCompsIni = folder + QStringLiteral("qvn_comps.ini");
    }

    void fresh()
    {
        m_folder = qvntest::testHome() + QStringLiteral("/data/procs/");
        QDir(m_folder).removeRecursively();
        QDir().mkpath(m_folder);
        usePaths(m_folder);
    }

private slots:
    void initTestCase()
    {
        qvntest::resetTestHome();
    }

    void init() { fresh(); }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<SavedProcess>("process");

        SavedProcess single = sampleData();
        QTest::newRow("data single table, by key") << QStringLiteral("Book nightly") << single;

        SavedProcess dataSel;
        dataSel.CompType = 0;
        dataSel.CompSubType = 50;
        dataSel.CompSubSubType = 30;
        dataSel.EncObjTypes = QStringLiteral("1,0,0,0,0,0,0,0");
        dataSel.ServerName1 = QStringLiteral("srvA");
        dataSel.ServerName2 = QStringLiteral("srvB");
        dataSel.DbName1 = QStringLiteral("Sales");
        dataSel.DbName2 = QStringLiteral("Sales_copy");
        dataSel.SelCompCountSource = 2;
        dataSel.SelCompCountTarget = 3;
        dataSel.SourceNames = QStringList{QStringLiteral("[dbo].[A]"), QStringLiteral("[dbo].[B]")};
        dataSel.TargetNames = QStringList{QStringLiteral("[dbo].[A]"), QStringLiteral("[dbo].[B]"), QString()};
        dataSel.Print = true;
        QTest::newRow("data selective, blank name kept") << QStringLiteral("Selected tables") << dataSel;

        SavedProcess dataAll;
        dataAll.CompType = 0;
        dataAll.CompSubType = 60;
        dataAll.ServerName1 = dataAll.ServerName2 = QStringLiteral("srv");
        dataAll.DbName1 = QStringLiteral("a");
        dataAll.DbName2 = QStringLiteral("b");
        dataAll.ExportFilePath = QStringLiteral("/tmp/out.csv");
        dataAll.ExportType = 2;
        dataAll.AutoClose = true;
        QTest::newRow("data all tables") << QStringLiteral("All data") << dataAll;

        SavedProcess all;
        all.CompType = 1;
        all.CompSubType = 10;
        all.EncObjTypes = QStringLiteral("1,1,0,1,0,0,0,1");
        all.ServerName1 = all.ServerName2 = QStringLiteral("(localdb)\\Demo");
        all.DbName1 = QStringLiteral("QvnDemo_v1");
        all.DbName2 = QStringLiteral("QvnDemo_v2");
        all.Print = true;
        QTest::newRow("structure all") << QStringLiteral("Demo all") << all;

        for (long subSub : {10L, 20L}) {
            SavedProcess bulk = all;
            bulk.CompSubType = 20;
            bulk.CompSubSubType = subSub;
            bulk.EncObjTypes = QStringLiteral("0,1,0,0,0,0,0,0");
            QTest::addRow("structure bulk %ld", subSub) << QStringLiteral("Bulk %1").arg(subSub) << bulk;
        }
        for (long subSub : {30L, 40L}) {
            SavedProcess sel = all;
            sel.CompSubType = 30;
            sel.CompSubSubType = subSub;
            sel.EncObjTypes = QStringLiteral("0,0,0,1,0,0,0,0");
            sel.SelCompCountSource = 1;
            sel.SelCompCountTarget = 1;
            sel.SourceNames = QStringList{QStringLiteral("[dbo].[vBooks]")};
            sel.TargetNames = QStringList{QStringLiteral("[dbo].[vBooks]")};
            QTest::addRow("structure selective %ld", subSub) << QStringLiteral("Views %1").arg(subSub) << sel;
        }
        SavedProcess one = all;
        one.CompSubType = 35;
        one.EncObjTypes = QStringLiteral("0,1,0,0,0,0,0,0");
        one.TableName1 = QStringLiteral("[dbo].[GetBooks]");
        one.TableName2 = QStringLiteral("[dbo].[GetBooks]");
        one.ObjId1 = 5;
        one.ObjId2 = 6;
        QTest::newRow("structure individual") << QStringLiteral("One procedure") << one;

        SavedProcess unicode = sampleData();
        unicode.DbName1 = QStringLiteral("Bücherei");
        unicode.TableName1 = QStringLiteral("[dbo].[Ζώα 表]");
        unicode.SelCompCountSource = 1;
        unicode.SourceNames = QStringList{QStringLiteral("[dbo].[Ölpreis]")};
        QTest::newRow("non-ASCII names") << QStringLiteral("Überprüfung – täglich") << unicode;

        SavedProcess longPath = sampleData();
        longPath.ExportFilePath = QStringLiteral("/tmp/") + QString(290, QLatin1Char('p')) + QStringLiteral(".csv");
        longPath.ExportType = 2;
        QTest::newRow("300-character export path") << QStringLiteral("Long path") << longPath;

        SavedProcess blanks = sampleData();
        blanks.ServerName1 = QStringLiteral(" padded ");
        blanks.TableName2 = QStringLiteral("\"quoted\"");
        QTest::newRow("values with blanks and quotes") << QStringLiteral("Odd values") << blanks;
    }

    void roundTrip()
    {
        QFETCH(QString, name);
        QFETCH(SavedProcess, process);
        qvntest::ScriptedAnswerer answerer;
        QVERIFY(SaveComparisonProcess(name, process));
        QCOMPARE(LoadSavedProcessNames(), QStringList{name});
        SavedProcess back;
        QVERIFY(GetSavedProcessDetails(name, back));
        QCOMPARE(back.Id, 1L);
        QCOMPARE(back.CompType, process.CompType);
        QCOMPARE(back.CompSubType, process.CompSubType);
        QCOMPARE(back.CompSubSubType, process.CompSubSubType);
        QCOMPARE(back.EncObjTypes, process.EncObjTypes);
        QCOMPARE(back.CompMethod, process.CompMethod);
        QCOMPARE(back.ServerName1, process.ServerName1);
        QCOMPARE(back.ServerName2, process.ServerName2);
        QCOMPARE(back.DbName1, process.DbName1);
        QCOMPARE(back.DbName2, process.DbName2);
        QCOMPARE(back.TableName1, process.TableName1);
        QCOMPARE(back.TableName2, process.TableName2);
        QCOMPARE(back.ExportFilePath, process.ExportFilePath);
        QCOMPARE(back.ExportType, process.ExportType);
        QCOMPARE(back.SelCompCountSource, process.SelCompCountSource);
        QCOMPARE(back.SelCompCountTarget, process.SelCompCountTarget);
        QCOMPARE(back.SourceNames, process.SourceNames);
        QCOMPARE(back.TargetNames, process.TargetNames);
        QCOMPARE(back.Print, process.Print);
        QCOMPARE(back.ObjId1, process.ObjId1);
        QCOMPARE(back.ObjId2, process.ObjId2);
        QCOMPARE(back.CSVWrapInQuot, process.CSVWrapInQuot);
        QCOMPARE(back.AutoClose, process.AutoClose);
        QVERIFY2(answerer.shown().isEmpty(), qPrintable(shownTexts(answerer)));
        // A side without names has no file.
        QCOMPARE(QFile::exists(GetObjListFileName(1, m_folder, true)), process.SelCompCountSource > 0);
        QCOMPARE(QFile::exists(GetObjListFileName(1, m_folder, false)), process.SelCompCountTarget > 0);
    }

    void freshSaveMatchesGolden()
    {
        SavedProcess p = sampleData();
        p.SelCompCountSource = 1;
        p.SourceNames = QStringList{QStringLiteral("[dbo].[Book]")};
        QVERIFY(SaveComparisonProcess(QStringLiteral("Jan 05, 2025 - Book"), p));
        QCOMPARE(readAll(gstrCompsIni), readAll(QStringLiteral(QVN_SOURCE_DIR "/tests/comparison/golden/qvn_comps_fresh.ini")));
        QCOMPARE(readAll(m_folder + QStringLiteral("qvn_001_src.txt")), QByteArray("[dbo].[Book]\r\n"));
    }

    void listFileNames_data()
    {
        QTest::addColumn<long>("id");
        QTest::addColumn<bool>("source");
        QTest::addColumn<QString>("file");
        QTest::newRow("7 source") << 7L << true << "qvn_007_src.txt";
        QTest::newRow("1234 target") << 1234L << false << "qvn_1234_tgt.txt";
    }

    void listFileNames()
    {
        QFETCH(long, id);
        QFETCH(bool, source);
        QFETCH(QString, file);
        QCOMPARE(GetObjListFileName(id, QStringLiteral("/d/"), source), QStringLiteral("/d/") + file);
    }

    void listFilesReadEveryLineEnd()
    {
        writeAll(m_folder + QStringLiteral("qvn_003_src.txt"), "a\r\nb\nc\rd");
        QStringList names;
        QCOMPARE(ArrayReadFromFile(names, 3, m_folder, true), 4L);
        QCOMPARE(names, (QStringList{"a", "b", "c", "d"}));
        QCOMPARE(ArrayReadFromFile(names, 4, m_folder, true), 0L);
    }

    void ids()
    {
        QCOMPARE(GetNewProcessId(), 1L);
        QCOMPARE(CountSavedProcesses(), 0L);
        writeAll(gstrCompsIni, "");
        QCOMPARE(GetNewProcessId(), 1L);
        writeAll(gstrCompsIni, "[a]\r\nId=1\r\n[b]\r\nId=2\r\n[c]\r\nId=4\r\n[nightly]\r\nName=nightly\r\n");
        QCOMPARE(GetNewProcessId(), 3L);
        QCOMPARE(GetSavedProcessNameById(4), QStringLiteral("c"));
        QCOMPARE(GetSavedProcessNameById(9), QString());
        QCOMPARE(GetSavedProcessId(QStringLiteral("B")), 2L);
        QCOMPARE(GetSavedProcessId(QString()), 0L);
    }

    void overwriteInOtherCaseGetsNewId()
    {
        qvntest::ScriptedAnswerer answerer;
        SavedProcess first = sampleData();
        first.SelCompCountSource = 1;
        first.SourceNames = QStringList{QStringLiteral("x")};
        QVERIFY(SaveComparisonProcess(QStringLiteral("other"), sampleData()));
        QVERIFY(SaveComparisonProcess(QStringLiteral("nightly"), first));
        QVERIFY(AddExportInfoToSavedProcess(QStringLiteral("nightly"), QStringLiteral("/tmp/n.csv"), 2, true));
        QVERIFY(SaveComparisonProcess(QStringLiteral("Nightly"), sampleData()));

        QCOMPARE(LoadSavedProcessNames(), (QStringList{"other", "nightly"}));
        SavedProcess back;
        QVERIFY(GetSavedProcessDetails(QStringLiteral("NIGHTLY"), back));
        QCOMPARE(back.Id, 3L);
        QCOMPARE(back.ExportFilePath, QString());
        QCOMPARE(back.ExportType, 0L);
        QString nameKey;
        QVERIFY(IniReadValue(gstrCompsIni, QStringLiteral("nightly"), QStringLiteral("Name"), &nameKey));
        QCOMPARE(nameKey, QStringLiteral("Nightly"));
        // The old list file stays, named by no process.
        QVERIFY(QFile::exists(m_folder + QStringLiteral("qvn_002_src.txt")));
        QVERIFY2(answerer.shown().isEmpty(), qPrintable(shownTexts(answerer)));
    }

    void recordsOnMissingProcessCreateNothing()
    {
        qvntest::ScriptedAnswerer answerer;
        QVERIFY(SaveComparisonProcess(QStringLiteral("Kept"), sampleData()));
        const QByteArray before = readAll(gstrCompsIni);
        QVERIFY(!AddExportInfoToSavedProcess(QStringLiteral("Gone"), QStringLiteral("/tmp/a.csv"), 2, false));
        QVERIFY(!AddPrintInfoToSavedProcess(QStringLiteral("Gone"), true));
        QVERIFY(!RecordExportingResultsToTxtFile(QStringLiteral("Gone"), QStringLiteral("/tmp/a.csv"), 2, false, 0));
        QCOMPARE(readAll(gstrCompsIni), before);
        QCOMPARE(answerer.shown().size(), 3);
        QVERIFY(answerer.shown().first().text.contains(QLatin1String("'Gone' no longer exists")));

        QVERIFY(AddPrintInfoToSavedProcess(QStringLiteral("kept"), true));
        SavedProcess back;
        QVERIFY(GetSavedProcessDetails(QStringLiteral("Kept"), back));
        QVERIFY(back.Print);
    }

    void exportConfirmation_data()
    {
        QTest::addColumn<long>("compType");
        QTest::addColumn<long>("exportType");
        QTest::addColumn<QString>("expected");
        const QString head = QStringLiteral("Export info:\r\n\r\nExport File Path: /tmp/r.txt\r\nExport Type: ");
        const QString tail = QStringLiteral("\r\n\r\nwas added to the saved comparison process:\r\n'P'.\r\n\r\nNext time when this "
                                            "process is run, the program will automatically export data to the above file.");
        QTest::newRow("data CSV") << 0L << 2L
                                  << head + "Excel - Comma Separated Values (CSV) file\r\nWrap up data in quotation marks: Yes" + tail;
        QTest::newRow("structure CSV: no quotation line") << 1L << 2L << head + "Excel - Comma Separated Values (CSV) file" + tail;
        QTest::newRow("plain-text copy") << 1L << 0L << head + "N/A" + tail;
    }

    void exportConfirmation()
    {
        QFETCH(long, compType);
        QFETCH(long, exportType);
        QFETCH(QString, expected);
        QVERIFY(SaveComparisonProcess(QStringLiteral("P"), sampleData()));
        qvntest::ScriptedAnswerer answerer;
        QVERIFY(RecordExportingResultsToTxtFile(QStringLiteral("P"), QStringLiteral("/tmp/r.txt"), exportType, true, compType));
        QCOMPARE(answerer.shown().size(), 1);
        QCOMPARE(answerer.shown().first().text, expected);
        QCOMPARE(answerer.shown().first().icon, MsgIcon::Information);
    }

    void deleteRemovesSectionAndLists()
    {
        SavedProcess p = sampleData();
        p.SelCompCountSource = p.SelCompCountTarget = 1;
        p.SourceNames = p.TargetNames = QStringList{QStringLiteral("t")};
        QVERIFY(SaveComparisonProcess(QStringLiteral("A"), sampleData()));
        QVERIFY(SaveComparisonProcess(QStringLiteral("B"), p));
        QVERIFY(DeleteSavedProcess(QStringLiteral("b")));
        QCOMPARE(LoadSavedProcessNames(), QStringList{"A"});
        QVERIFY(!QFile::exists(GetObjListFileName(2, m_folder, true)));
        QVERIFY(!QFile::exists(GetObjListFileName(2, m_folder, false)));
        QCOMPARE(GetNewProcessId(), 2L);
    }

    void twoThousandProcesses()
    {
        QByteArray data;
        for (int i = 1; i <= 2000; ++i) {
            const QByteArray n = "Process " + QByteArray::number(i);
            data += "[" + n + "]\r\nName=" + n + "\r\nCompType=1\r\nCompSubType=10\r\nCompSubSubType=0\r\n"
                    "EncObjTypes=1,1,1,1,1,1,0,0\r\nCompMethod=-1\r\nServerName1=s\r\nServerName2=s\r\nDbName1=a\r\n"
                    "DbName2=b\r\nTableName1=\r\nTableName2=\r\nExportFilePath=\r\nExportType=0\r\nId="
                    + QByteArray::number(i) + "\r\nSelCompCountSource=0\r\nSelCompCountTarget=0\r\nPrint=False\r\n"
                    "ObjId1=0\r\nObjId2=0\r\nCSVWrapInQuot=False\r\nAutoClose=False\r\n";
        }
        writeAll(gstrCompsIni, data);
        qvntest::ScriptedAnswerer answerer;
        const QStringList names = LoadSavedProcessNames();
        QCOMPARE(names.size(), 2000);
        QCOMPARE(names.last(), QStringLiteral("Process 2000"));
        QVERIFY(SaveComparisonProcess(QStringLiteral("One more"), sampleData()));
        QCOMPARE(GetSavedProcessId(QStringLiteral("One more")), 2001L);
        QCOMPARE(CountSavedProcesses(), 2001L);
        QVERIFY(readAll(gstrCompsIni).startsWith(data));
        QVERIFY(answerer.shown().isEmpty());
    }

    void damaged_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("victim");     ///< the process that is read after the damage
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("message");    ///< part of the message shown

        QTest::newRow("cut mid-section") << "cut" << "Cut" << false << "is not a key and a value.";
        QTest::newRow("no Id") << "noid" << "NoId" << false << "'NoId' cannot be read: it has no Id";
        QTest::newRow("Print=Maybe") << "maybe" << "Maybe" << false
                                     << "'Maybe' cannot be read: the value 'Maybe' of key Print is neither True nor False.";
        QTest::newRow("number that does not parse") << "badnumber" << "BadNumber" << false
                                                     << "the value 'two' of key SelCompCountSource is not a whole number.";
        QTest::newRow("invalid UTF-8") << "latin1" << "Latin" << true << "is not valid UTF-8; it was read as Latin-1.";
        QTest::newRow("two sections differing in case") << "twice" << "" << true
                                                        << "more than one comparison process named 'GOOD'";
        QTest::newRow("list file longer") << "longer" << "Lists" << true << "Source objects count: 2\r\n\r\nSource objects in file: 3";
        QTest::newRow("list file shorter") << "shorter" << "Lists" << true << "Target objects count: 1\r\n\r\nTarget objects in file: 0";
        QTest::newRow("list file missing") << "missing" << "Lists" << true << "Source objects count: 2\r\n\r\nSource objects in file: 0";
        QTest::newRow("unknown process") << "none" << "Nobody" << false << "'Nobody' cannot be read: there is no such process";
    }

    void damaged()
    {
        QFETCH(QString, damage);
        QFETCH(QString, victim);
        QFETCH(bool, readable);
        QFETCH(QString, message);

        SavedProcess lists = sampleData();
        lists.SelCompCountSource = 2;
        lists.SelCompCountTarget = 1;
        lists.SourceNames = QStringList{QStringLiteral("s1"), QStringLiteral("s2")};
        lists.TargetNames = QStringList{QStringLiteral("t1")};
        QVERIFY(SaveComparisonProcess(QStringLiteral("Good"), sampleData()));
        QVERIFY(SaveComparisonProcess(QStringLiteral("Lists"), lists));
        const QString src = GetObjListFileName(2, m_folder, true);
        const QString tgt = GetObjListFileName(2, m_folder, false);
        if (damage == "cut")
            appendAll(gstrCompsIni, "[Cut]\r\nName=Cut\r\nCompType=1\r\nCompSub");
        else if (damage == "noid")
            appendAll(gstrCompsIni, "[NoId]\r\nName=NoId\r\nCompType=1\r\n");
        else if (damage == "maybe")
            appendAll(gstrCompsIni, "[Maybe]\r\nName=Maybe\r\nId=9\r\nPrint=Maybe\r\n");
        else if (damage == "badnumber")
            appendAll(gstrCompsIni, "[BadNumber]\r\nId=8\r\nSelCompCountSource=two\r\n");
        else if (damage == "latin1")
            appendAll(gstrCompsIni, "[Latin]\r\nId=7\r\nDbName1=Caf\xe9\r\n");
        else if (damage == "twice")
            appendAll(gstrCompsIni, "[GOOD]\r\nName=GOOD\r\nId=5\r\n");
        else if (damage == "longer")
            writeAll(src, "s1\r\ns2\r\ns3\r\n");
        else if (damage == "shorter")
            writeAll(tgt, "");
        else if (damage == "missing")
            QVERIFY(QFile::remove(src));

        qvntest::ScriptedAnswerer answerer;
        const QStringList names = LoadSavedProcessNames();
        SavedProcess p;
        if (!victim.isEmpty())
            QCOMPARE(GetSavedProcessDetails(victim, p), readable);
        QVERIFY2(shownTexts(answerer).contains(message), qPrintable(shownTexts(answerer)));
        if (damage == "latin1")
            QCOMPARE(p.DbName1, QStringLiteral("Café"));
        if (damage == "longer")
            QCOMPARE(p.SourceNames, (QStringList{"s1", "s2", "s3"}));

        // Every other process lists and reads as it was.
        QCOMPARE(names.mid(0, 2), (QStringList{"Good", "Lists"}));
        SavedProcess good;
        QVERIFY(GetSavedProcessDetails(QStringLiteral("Good"), good));
        QCOMPARE(good.Id, 1L);
        QCOMPARE(good.DbName2, QStringLiteral("QvnDemo_v2"));
        // And the file still takes a save.
        QVERIFY(SaveComparisonProcess(QStringLiteral("After"), sampleData()));
        QVERIFY(LoadSavedProcessNames().contains(QStringLiteral("After")));
    }

    void unwritablePlaces_data()
    {
        QTest::addColumn<QString>("place");
        QTest::newRow("data folder is a plain file") << "folder";
        QTest::newRow("qvn_comps.ini is a folder") << "ini";
        QTest::newRow("list file is a folder") << "list";
    }

    void unwritablePlaces()
    {
        QFETCH(QString, place);
        if (place == "folder") {
            writeAll(m_folder + QStringLiteral("blocked"), "x");
            usePaths(m_folder + QStringLiteral("blocked/"));
        } else if (place == "ini") {
            QVERIFY(QDir().mkpath(gstrCompsIni));
        } else {
            QVERIFY(QDir().mkpath(GetObjListFileName(1, m_folder, true) + QStringLiteral("/x")));
        }
        qvntest::ScriptedAnswerer answerer;
        SavedProcess p = sampleData();
        p.SelCompCountSource = 1;
        p.SourceNames = QStringList{QStringLiteral("a")};
        QVERIFY(!SaveComparisonProcess(QStringLiteral("P"), p));
        QVERIFY2(shownTexts(answerer).contains(QLatin1String("Failed to save comparison's process name.")),
                 qPrintable(shownTexts(answerer)));
        if (place == "list") {
            QVERIFY(shownTexts(answerer).contains(QLatin1String("Error in Sub ArraySaveToFile, error nr 75")));
            QVERIFY(!QFile::exists(gstrCompsIni));   // no half process
        }
        if (place == "ini") {
            answerer.answers.clear();
            MessageService::clearHistory();
            QCOMPARE(LoadSavedProcessNames(), QStringList());
            QVERIFY(shownTexts(answerer).contains(QLatin1String("cannot be read")));
        }
        QVERIFY(!QFile::exists(GetObjListFileName(1, gstrDataFolder, false)));
    }

    void saveKilledBeforeRename()
    {
        QVERIFY(SaveComparisonProcess(QStringLiteral("Good"), sampleData()));
        const QByteArray before = readAll(gstrCompsIni);
        // What a writer killed between writing its copy and renaming it leaves: the copy
        // and its lock, held by a process that no longer runs.
        writeAll(gstrCompsIni + QStringLiteral(".aB3xQz"), "[Half]\r\nName=Ha");
        qint64 deadPid = 4000000;
        while (::kill(pid_t(deadPid), 0) == 0 || errno != ESRCH)
            ++deadPid;
        writeAll(gstrCompsIni + QStringLiteral(".lock"),
                 QByteArray::number(deadPid) + "\nquorvane\n" + QSysInfo::machineHostName().toUtf8() + "\n"
                     + QSysInfo::machineUniqueId() + "\n");
        qvntest::ScriptedAnswerer answerer;
        QCOMPARE(LoadSavedProcessNames(), QStringList{"Good"});
        QCOMPARE(readAll(gstrCompsIni), before);
        QVERIFY(SaveComparisonProcess(QStringLiteral("Next"), sampleData()));
        QCOMPARE(LoadSavedProcessNames(), (QStringList{"Good", "Next"}));
        QVERIFY2(answerer.shown().isEmpty(), qPrintable(shownTexts(answerer)));
    }

    void encObjTypesText_data()
    {
        QTest::addColumn<QString>("enc");
        QTest::addColumn<QString>("text");
        QTest::newRow("two flags") << "1,0,1,0,0,0,0,0" << "Tables, Functions";
        QTest::newRow("none") << "0,0,0,0,0,0,0,0" << "N/A";
        QTest::newRow("six flags") << "1,0,0,0,0,0" << "Tables";
        QTest::newRow("seven flags, last") << "0,0,0,0,0,0,1" << "Constraints";
        QTest::newRow("empty") << "" << "N/A";
        QTest::newRow("wrong length") << "1,0,0" << "N/A";
        QTest::newRow("permissions") << "0,0,0,0,0,0,0,1" << "Permissions";
    }

    void encObjTypesText()
    {
        QFETCH(QString, enc);
        QFETCH(QString, text);
        QCOMPARE(EncObjTypesToText(enc), text);
    }

    void properties_data()
    {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QByteArray>("srcList");
        QTest::addColumn<QString>("expected");

        QTest::newRow("data single table, CSV export")
            << QByteArray("[P]\r\nCompType=0\r\nCompSubType=40\r\nCompSubSubType=0\r\nEncObjTypes=\r\nCompMethod=1\r\n"
                          "ServerName1=s1\r\nDbName1=d1\r\nTableName1=[dbo].[T]\r\nServerName2=s2\r\nDbName2=d2\r\n"
                          "TableName2=[dbo].[T]\r\nExportFilePath=/tmp/t.csv\r\nExportType=2\r\nId=4\r\n"
                          "SelCompCountSource=0\r\nSelCompCountTarget=0\r\nPrint=False\r\nObjId1=0\r\nObjId2=12\r\n"
                          "CSVWrapInQuot=True\r\nAutoClose=True\r\n")
            << QByteArray()
            << QStringLiteral("Comparison Process Name: P\r\nComparison Process Id: 4\r\n\r\n"
                              "Comparison Type: Data Comparison\r\nComparison Sub Type: Single Table\r\n"
                              "Comparison Method: Primary Key\r\n\r\nSource: s1.d1.[dbo].[T]\r\nTarget: s2.d2.[dbo].[T]\r\n"
                              "\r\nExport File Path: /tmp/t.csv\r\nExport Type: Excel - Comma Separated Values (CSV) file\r\n"
                              "Wrap up data in quotation marks: Yes\r\n\r\nAutomatically print final report: No\r\n"
                              "\r\nTarget Object Id: 12\r\n\r\n"
                              "Automatically close the program after replaying the comparison: Yes\r\n");
        QTest::newRow("structure selective, no CompMethod key, text copy")
            << QByteArray("[P]\r\nCompType=1\r\nCompSubType=30\r\nCompSubSubType=40\r\nEncObjTypes=0,0,0,1,0,0,0,0\r\n"
                          "ServerName1=s\r\nDbName1=a\r\nServerName2=s\r\nDbName2=b\r\nExportFilePath=/tmp/r.txt\r\n"
                          "ExportType=0\r\nId=2\r\nSelCompCountSource=1234\r\nSelCompCountTarget=0\r\nPrint=True\r\n"
                          "ObjId1=3\r\nObjId2=4\r\n")
            << QByteArray()
            << QStringLiteral("Comparison Process Name: P\r\nComparison Process Id: 2\r\n\r\n"
                              "Comparison Type: Meta-Data Comparison\r\nComparison Sub Type: Selective\r\n"
                              "Comparison Sub Sub Type: Details\r\nObject Types: Views\r\n"
                              "Comparison Method: Record by Record\r\n\r\nNumber of objects compared: 1,234\r\n"
                              "\r\nSource: s.a\r\nTarget: s.b\r\n\r\nExport File Path: /tmp/r.txt\r\n"
                              "\r\nAutomatically print final report: Yes\r\n\r\nSource Object Id: 3\r\nTarget Object Id: 4\r\n"
                              "\r\nAutomatically close the program after replaying the comparison: No\r\n");
    }

    void properties()
    {
        QFETCH(QByteArray, section);
        QFETCH(QString, expected);
        writeAll(gstrCompsIni, section);
        qvntest::ScriptedAnswerer answerer;
        ShowSavedProcessProperties(QString());
        QVERIFY(answerer.shown().isEmpty());
        ShowSavedProcessProperties(QStringLiteral("P"));
        // The selective row's list file is missing: the inconsistency comes first.
        const MessageRecord last = answerer.shown().last();
        QCOMPARE(last.title, QStringLiteral("Properties"));
        QCOMPARE(last.icon, MsgIcon::Information);
        QCOMPARE(last.text, expected);
    }
};

QTEST_MAIN(tst_SavedProcess)
#include "tst_savedprocess.moc"
