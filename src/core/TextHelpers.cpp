#include "core/TextHelpers.h"

#include "core/CFileDialog.h"
#include "core/ErrorReport.h"
#include "core/AppPaths.h"
#include "core/OutputFile.h"
#include "core/TextRoutines.h"

#include <QGuiApplication>
#include <QSaveFile>
#include <QScreen>

namespace {

const QString kModule = QStringLiteral("mdlMain");

/// Splits a list of SQL text literals ('a','b''c'); false when the text is not one.
bool isLiteralList(const QString &s)
{
    qsizetype i = 0;
    const qsizetype n = s.size();
    for (;;) {
        while (i < n && s.at(i) == QLatin1Char(' '))
            ++i;
        if (i >= n || s.at(i) != QLatin1Char('\''))
            return false;
        ++i;
        for (;;) {
            if (i >= n)
                return false;   // unterminated
            if (s.at(i) == QLatin1Char('\'')) {
                if (i + 1 < n && s.at(i + 1) == QLatin1Char('\'')) {
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            ++i;
        }
        while (i < n && s.at(i) == QLatin1Char(' '))
            ++i;
        if (i == n)
            return true;
        if (s.at(i) != QLatin1Char(','))
            return false;
        ++i;
    }
}

} // namespace

QString AddBackslash(const QString &Path)
{
    return Path.endsWith(QLatin1Char('/')) ? Path : Path + QLatin1Char('/');
}

QString AppendLineBreak(const QString &Text)
{
    return Text.endsWith(QLatin1String("\r\n")) ? Text : Text + QLatin1String("\r\n");
}

QString RemoveFirstChar(const QString &Text)
{
    if (Text.isEmpty())
        throw QvnError(5, QStringLiteral("Invalid procedure call or argument"));
    return Text.mid(1);
}

QString RemoveLastChars(const QString &Text, long Count)
{
    if (Count < 0 || Count > Text.size())
        throw QvnError(5, QStringLiteral("Invalid procedure call or argument"));
    return Text.left(Text.size() - Count);
}

QString WrapStringIntoQuotes(const QString &CommaList)
{
    QString s = TrimBlanks(CommaList);
    RunGuarded(kModule, QStringLiteral("WrapStringIntoQuotes"), [&] {
        if (s.isEmpty() || isLiteralList(s))
            return;
        // Each element becomes one literal, its own quotes doubled, so that no element
        // can end the literal early.
        QStringList parts = s.split(QLatin1Char(','));
        for (QString &p : parts)
            p = QLatin1Char('\'') + QString(p).replace(QLatin1Char('\''), QLatin1String("''"))
                + QLatin1Char('\'');
        s = parts.join(QLatin1Char(','));
    });
    return s;
}

QString EscapeQuotes(const QString &Text)
{
    if (TrimBlanks(Text).isEmpty())
        return QString();
    if (!Text.contains(QLatin1Char('\'')))
        return Text;
    return QString(Text).replace(QLatin1Char('\''), QLatin1String("''"));
}

QVariant Nz(const QVariant &Value, const QVariant &Default)
{
    if (Value.isNull() || !Value.isValid())
        return Default;
    if (Value.typeId() == QMetaType::QString && Value.toString().isEmpty())
        return Default;
    return Value;
}

std::function<QString(QWidget *, const QString &)> gSaveFileChooser =
    [](QWidget *parent, const QString &proposedPath) {
        CFileDialog dialog;
        dialog.setFilter(QStringLiteral("*.*"));
        dialog.setDialogTitle(QStringLiteral("Specify Target File"));
        dialog.setFlags(CFileDialog::OFN_OVERWRITEPROMPT | CFileDialog::OFN_HIDEREADONLY
                        | CFileDialog::OFN_PATHMUSTEXIST);
        dialog.setFileName(proposedPath);
        dialog.setHWndParent(parent);
        dialog.setMaxFileSize(255);
        return dialog.Show(false) ? dialog.FileName() : QString();
    };

bool CopyToFile(const QString &Text, const QString &DefaultName, QWidget *parent, QString &FilePath,
                const QString &FixedPath)
{
    FilePath.clear();
    bool written = false;
    RunGuarded(kModule, QStringLiteral("CopyToFile"), [&] {
        const QString text = TrimBlanks(Text);
        if (text.isEmpty())
            return;
        QString path = FixedPath;
        if (path.isEmpty()) {
            path = gSaveFileChooser(parent, gstrDataFolder + DefaultName + QStringLiteral(".txt"));
            if (path.isEmpty())
                return;
        }
        // Only a regular file is written or replaced (a device, a FIFO or a folder is refused).
        QString error;
        const std::unique_ptr<QFileDevice> opened = OpenOutputFile(path, true, error);
        auto *f = static_cast<QSaveFile *>(opened.get());
        const QByteArray data = text.toUtf8();
        if (!f || f->write(data) != data.size() || !f->commit()) {
            if (f)
                error = f->errorString();
            const QString why = QStringLiteral("Cannot write the file %1: %2").arg(path, error);
            WriteLog(ErrorInProcText(false, QStringLiteral("CopyToFile"), 75, why));
            throw QvnError(75, why);
        }
        FilePath = path;
        written = true;
    });
    return written;
}

std::function<QSize()> gScreenSize = [] {
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize();
};

bool IsSmallScreen()
{
    return gScreenSize && IsSmallScreen(gScreenSize());
}

bool IsSmallScreen(const QSize &screenSize)
{
    return screenSize == QSize(640, 480);
}
