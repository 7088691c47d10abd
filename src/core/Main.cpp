#include "core/Main.h"

#include "core/CCommandArgs.h"
#include "core/ErrorReport.h"
#include "core/Registry.h"
#include "core/Settings.h"
#include "core/Shell.h"
#include "core/StartupHooks.h"
#include "core/TextHelpers.h"
#include "core/Utilities.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>

#include <cmath>
#include <limits>

long glngCmdLineProcess = 0;

std::function<void()> gLoadServersHook;
std::function<void()> gShowMainWindowHook;

namespace {

const QString kModule = QStringLiteral("mdlMain");

/// An error of a start-up step, carrying the step's number for the report.
struct StepError {
    long number;
    QString description;
    int line;
};

template <class Body>
void runStep(int line, Body &&body)
{
    try {
        body();
    } catch (const QvnError &e) {
        throw StepError{e.number(), e.description(), line};
    } catch (const std::exception &e) {
        throw StepError{-1, QString::fromUtf8(e.what()), line};
    }
}

void reportStepError(const StepError &e, const QString &procName)
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) && QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    ShowErrorReport(e.number, e.description + QStringLiteral(". Line: ") + QString::number(e.line),
                    ProgramVersion(), kBuildNumber, kModule, procName, QString());
}

void showInterimMainWindow()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;   // no windows without a GUI application
    auto *w = new QMainWindow;
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setObjectName(QStringLiteral("frmMain"));
    w->setWindowTitle(QStringLiteral("Quorvane"));
    w->resize(800, 600);
    w->show();
    if (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

} // namespace

void Main()
{
    try {
        runStep(30, [] {
            if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
                QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        });
        runStep(90, [] { SetFilePaths(); });
        runStep(100, [] { gblnDebugMode = IsDebugMode(); });
        runStep(120, [] { gudtServ[Source] = ServerInfo(); });
        runStep(130, [] { gudtServ[Target] = ServerInfo(); });
        runStep(140, [] { UpgradeRegistry(); });
        runStep(150, [] { LoadSettings(); });
        runStep(160, [] { SaveProgramLocation(); });
        runStep(200, [] { ReadCommandLine(); });
        runStep(215, [] {
            if (gShowMainWindowHook)
                gShowMainWindowHook();
            else
                showInterimMainWindow();
        });
    } catch (const StepError &e) {
        reportStepError(e, QStringLiteral("Main"));
    }
}

void SetFilePaths()
{
    gstrAppPath = AddBackslash(QCoreApplication::applicationDirPath());
    gstrDebugFilePath = gstrAppPath + QStringLiteral("debug.txt");
    const QString documents = GetDocumentsFolder();
    gstrDataFolder = documents.isEmpty() ? gstrAppPath : AddBackslash(documents);
    // The desktop may name a documents folder that does not exist yet; the data files
    // could not be written there.
    QDir().mkpath(gstrDataFolder);
    gstrTempFolder = gstrDataFolder;
    gstrTablesCompsIni = gstrDataFolder + QStringLiteral("qvn_tables_comps.ini");
    gstrCompsIni = gstrDataFolder + QStringLiteral("qvn_comps.ini");
    gstrIgnoredColsDataIni = gstrDataFolder + QStringLiteral("qvn_ignored_cols_data.ini");
    gstrIgnoredColsStructIni = gstrDataFolder + QStringLiteral("qvn_ignored_cols_struct.ini");
    gstrIgnoredColsDataAnalysisIni =
        gstrTempFolder + QStringLiteral("qvn_ignored_cols_dataanalysis.ini");
}

bool IsDebugMode()
{
    return FileExists(gstrDebugFilePath);
}

void UpgradeRegistry()
{
    // Releases before this one emptied the server list when upgrading to 1.1; this
    // version only records itself.
    const QString current = CurrentVersionText();
    const QString stored =
        GetRegString(HKEY_CURRENT_USER, QString::fromLatin1(kRegKeyRoot), QStringLiteral("VerNum"), QString());
    if (stored != current)
        SaveRegString(HKEY_CURRENT_USER, QString::fromLatin1(kRegKeyRoot), QStringLiteral("VerNum"), current);
}

QString SaveProgramLocation()
{
    return SaveRegString(HKEY_CURRENT_USER, QString::fromLatin1(kRegKeyRoot),
                         QStringLiteral("Location"), gstrAppPath);
}

QString ProgramCommandLine()
{
    QStringList args = QCoreApplication::arguments();
    if (!args.isEmpty())
        args.removeFirst();
    return args.join(QLatin1Char(' '));
}

void ReadCommandLine()
{
    ReadCommandLine(ProgramCommandLine());
}

void ReadCommandLine(const QString &commandLine)
{
    int line = 10;
    try {
        if (commandLine.isEmpty())
            return;
        line = 20;
        CCommandArgs args;
        args.setDelim(QStringLiteral("/"));
        args.setTestString(commandLine);
        args.Parse();
        line = 30;
        const QString v = args.Item(QStringLiteral("RunSavedComp"));
        if (!v.isEmpty()) {
            line = 40;
            const double n = RoundHalfEven(LeadingNumber(v));
            if (n > std::numeric_limits<qint32>::max() || n < std::numeric_limits<qint32>::min())
                throw QvnError(6, QStringLiteral("Overflow"));
            // Process ids start at 1: an id of 0 or less names no process.
            glngCmdLineProcess = n > 0 ? static_cast<long>(n) : 0;
        }
    } catch (const QvnError &e) {
        reportStepError(StepError{e.number(), e.description(), line}, QStringLiteral("ReadCommandLine"));
    }
}

void DeleteErrorLog()
{
    const QString path = gstrAppPath + QStringLiteral("ErrorLog.txt");
    if (FileExists(path))
        QFile::remove(path);
}
