// The layering check of scripts/test: it must pass on a sound tree and fail, naming the
// file and line, on an include that goes up a layer, a widget in the catalog readers,
// or an include cycle among the files of any one folder.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "TestSupport.h"

class tst_Layering : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void check_data();
    void check();

private:
    QString m_python;
};

namespace {

void writeFile(const QString &root, const QString &path, const QString &text)
{
    const QString full = root + QLatin1Char('/') + path;
    QDir().mkpath(QFileInfo(full).path());
    QFile f(full);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

} // namespace

void tst_Layering::initTestCase()
{
    qvntest::requireTestHome();
    m_python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (m_python.isEmpty())
        QVN_SKIP_UNLESS_CI("python3 is not installed");
}

void tst_Layering::check_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");   // "" = the check passes

    QTest::newRow("downward include") << "src/catalog/Reader.cpp"
        << "#include \"catalog/Reader.h\"\n#include \"core/Settings.h\"\n" << "";
    QTest::newRow("tool up to catalog UI") << "src/tools/qvn-x/main.cpp"
        << "#include \"catalogui/Fill.h\"\n#include \"comparison/Spec.h\"\n#include \"Local.h\"\n" << "";
    QTest::newRow("core includes catalog") << "src/core/Bad.cpp"
        << "#include \"core/Bad.h\"\n\n#include \"catalog/Reader.h\"\n"
        << "src/core/Bad.cpp:3: includes \"catalog/Reader.h\" from catalog, which lies above core";
    QTest::newRow("reader includes catalog UI") << "src/catalog/Bad.h"
        << "#pragma once\n#include \"catalogui/Fill.h\"\n"
        << "src/catalog/Bad.h:2: includes \"catalogui/Fill.h\" from catalogui, which lies above catalog";
    QTest::newRow("platform includes core") << "src/platform/ado/Bad.cpp"
        << "#include \"core/Settings.h\"\n"
        << "src/platform/ado/Bad.cpp:1: includes \"core/Settings.h\" from core, which lies above platform/ado";
    QTest::newRow("tool above catalog UI") << "src/tools/qvn-x/main.cpp"
        << "#include \"structure/Compare.h\"\n"
        << "src/tools/qvn-x/main.cpp:1: includes \"structure/Compare.h\" from structure";
    QTest::newRow("comparison includes catalog UI") << "src/comparison/Bad.cpp"
        << "#include \"catalog/Reader.h\"\n#include \"catalogui/Fill.h\"\n"
        << "src/comparison/Bad.cpp:2: includes \"catalogui/Fill.h\" from catalogui, which lies above comparison";
    QTest::newRow("widget in comparison") << "src/comparison/Bad.h"
        << "#pragma once\n#include <QDialog>\n"
        << "src/comparison/Bad.h:2: includes widget header <QDialog>";
    QTest::newRow("widget in a reader") << "src/catalog/Bad.cpp"
        << "#include <QString>\n#include <QComboBox>\n"
        << "src/catalog/Bad.cpp:2: includes widget header <QComboBox>";
    QTest::newRow("include cycle in catalog") << "src/catalog/Writer.cpp"
        << "#include \"catalog/Writer.h\"\n#include \"catalog/Reader.h\"\n"
        << "include cycle in catalog: Reader -> Writer -> Reader";
    QTest::newRow("include cycle in core") << "src/core/Settings.cpp"
        << "#include \"core/Settings.h\"\n#include \"core/Report.h\"\n"
        << "include cycle in core: Report -> Settings -> Report";
    QTest::newRow("include cycle in structure") << "src/structure/Options.h"
        << "#pragma once\n#include \"structure/Driver.h\"\n"
        << "include cycle in structure: Driver -> Options -> Driver";
    QTest::newRow("include cycle in a tool") << "src/tools/qvn-x/Local.h"
        << "#pragma once\n#include \"Main.h\"\n"
        << "include cycle in tools/qvn-x: Local -> Main -> Local";
}

void tst_Layering::check()
{
    QFETCH(QString, file);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    // A small sound tree: the catalog's reader uses core, the UI uses the reader.
    writeFile(root, QStringLiteral("src/core/Settings.h"), QStringLiteral("#pragma once\n"));
    writeFile(root, QStringLiteral("src/core/Report.h"),
              QStringLiteral("#pragma once\n#include \"core/Settings.h\"\n"));
    writeFile(root, QStringLiteral("src/catalog/Reader.h"), QStringLiteral("#pragma once\n"));
    writeFile(root, QStringLiteral("src/catalog/Reader.cpp"),
              QStringLiteral("#include \"catalog/Reader.h\"\n#include \"catalog/Writer.h\"\n"));
    writeFile(root, QStringLiteral("src/catalog/Writer.h"), QStringLiteral("#pragma once\n"));
    writeFile(root, QStringLiteral("src/catalogui/Fill.h"),
              QStringLiteral("#pragma once\n#include \"catalog/Reader.h\"\n#include <QComboBox>\n"));
    writeFile(root, QStringLiteral("src/structure/Driver.h"), QStringLiteral("#pragma once\n"));
    writeFile(root, QStringLiteral("src/structure/Driver.cpp"),
              QStringLiteral("#include \"structure/Driver.h\"\n#include \"structure/Options.h\"\n"));
    writeFile(root, QStringLiteral("src/structure/Options.h"), QStringLiteral("#pragma once\n"));
    writeFile(root, QStringLiteral("src/tools/qvn-x/Local.h"), QStringLiteral("#pragma once\n"));
    writeFile(root, QStringLiteral("src/tools/qvn-x/Main.h"), QStringLiteral("#pragma once\n"));
    writeFile(root, QStringLiteral("src/tools/qvn-x/Main.cpp"),
              QStringLiteral("#include \"Main.h\"\n#include \"Local.h\"\n"));
    writeFile(root, file, text);

    QProcess p;
    p.start(m_python, {QStringLiteral(QVN_SOURCE_DIR "/scripts/check-layering"), root});
    QVERIFY(p.waitForFinished(30000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    if (expected.isEmpty()) {
        QVERIFY2(p.exitCode() == 0, qPrintable(out));
        QVERIFY(out.isEmpty());
    } else {
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(out.contains(expected), qPrintable(out));
    }
}

QTEST_GUILESS_MAIN(tst_Layering)
#include "tst_layering.moc"
