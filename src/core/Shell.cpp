#include "core/Shell.h"

#include "core/QvnError.h"
#include "core/MessageService.h"
#include "core/TextRoutines.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

#include <limits>

namespace {

// Test programs run with QVN_TEST_HOME set; they must never start a browser or editor,
// even when a test forgets to replace the openers.
bool underTest()
{
    return !qEnvironmentVariableIsEmpty("QVN_TEST_HOME");
}

} // namespace

std::function<bool(const QUrl &)> gUrlOpener = [](const QUrl &url) {
    if (underTest()) {
        qWarning("Not opening %s in a test run", qPrintable(url.toDisplayString()));
        return false;
    }
    return QDesktopServices::openUrl(url);
};

std::function<bool(const QString &, const QStringList &, const QString &)> gProgramStarter =
    [](const QString &program, const QStringList &arguments, const QString &workingDirectory) {
        if (underTest()) {
            qWarning("Not starting %s in a test run", qPrintable(program));
            return false;
        }
        return QProcess::startDetached(program, arguments, workingDirectory);
    };

long CShellExecute::LaunchDocument(QWidget *owner, const QString &FileName, const QString &Directory,
                                   int ShowCmd)
{
    Q_UNUSED(owner);
    Q_UNUSED(ShowCmd);
    QString path = FileName;
    if (QFileInfo(path).isRelative() && !Directory.isEmpty())
        path = QDir(Directory).filePath(path);
    if (!QFileInfo::exists(path))
        return kLaunchFileNotFound;
    return gUrlOpener(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())) ? kLaunchOk
                                                                               : kLaunchNoAssociation;
}

long CShellExecute::LaunchFolder(QWidget *owner, const QString &Folder, int ShowCmd)
{
    Q_UNUSED(owner);
    Q_UNUSED(ShowCmd);
    if (!QFileInfo(Folder).isDir())
        return kLaunchFileNotFound;
    return gUrlOpener(QUrl::fromLocalFile(QFileInfo(Folder).absoluteFilePath())) ? kLaunchOk
                                                                                : kLaunchNoAssociation;
}

long CShellExecute::LaunchProgram(QWidget *owner, const QString &Program, const QStringList &Parameters,
                                  const QString &Directory, int ShowCmd)
{
    Q_UNUSED(owner);
    Q_UNUSED(ShowCmd);
    const QString found = QFileInfo(Program).isAbsolute() ? Program : QStandardPaths::findExecutable(Program);
    if (found.isEmpty() || !QFileInfo(found).isExecutable())
        return kLaunchFileNotFound;
    return gProgramStarter(found, Parameters, Directory) ? kLaunchOk : kLaunchNoAssociation;
}

long CShellExecute::LaunchURL(QWidget *owner, const QString &URL, int ShowCmd)
{
    Q_UNUSED(owner);
    Q_UNUSED(ShowCmd);
    const QUrl url = QUrl::fromUserInput(URL);
    if (!url.isValid() || URL.trimmed().isEmpty())
        return kLaunchFileNotFound;
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile()))
        return kLaunchFileNotFound;
    return gUrlOpener(url) ? kLaunchOk : kLaunchNoAssociation;
}

void LaunchWebPage(QWidget *OwnerForm, const QString &URL)
{
    CShellExecute shell;
    const long result = shell.LaunchURL(OwnerForm, URL, 10);
    if (result != kLaunchOk)
        MessageService::show(QStringLiteral("Error on launching URL: ") + QString::number(result),
                             QString(), MsgIcon::None, MsgButtons::Ok);
}

QString GetSpecialFolderPath(long FolderId, long Flags, long hWndOwner)
{
    Q_UNUSED(Flags);
    Q_UNUSED(hWndOwner);
    if (FolderId != 5)
        return QString();
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

bool FileExists(const QString &Path)
{
    if (Path.isEmpty())
        return false;
    const QFileInfo fi(Path);
    return fi.exists() && fi.isFile() && !fi.isHidden();
}

bool KillFile(const QString &Path)
{
    if (Path.isEmpty())
        return false;
    const QFileInfo fi(Path);
    if (!fi.exists() && !fi.isSymLink())
        return true;
    if (fi.isDir() && !fi.isSymLink())
        return false;
    return QFile::remove(Path);
}

QWidget *GetFormNamed(const QString &FormName)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget *w : widgets)
        if (w->objectName().compare(FormName, Qt::CaseInsensitive) == 0)
            return w;
    return nullptr;
}

long StrToLongDef(const QString &Text)
{
    const QString t = TrimBlanks(Text);
    if (t.isEmpty())
        return 0;
    bool ok = false;
    const double d = NumericValue(t, &ok);
    if (!ok)
        return 0;
    const double r = RoundHalfEven(d);
    if (r > std::numeric_limits<qint32>::max() || r < std::numeric_limits<qint32>::min())
        throw QvnError(6, QStringLiteral("Overflow"));
    return static_cast<long>(r);
}
