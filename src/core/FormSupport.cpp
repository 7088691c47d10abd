#include "core/FormSupport.h"

#include "platform/widgets/TextView.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QTreeView>
#include <QWidget>
#include <cmath>

QFont StandardFont()
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setBold(false);
    f.setItalic(false);
    return f;
}

void CenterForm(QWidget *form)
{
    if (!form)
        return;
    QScreen *screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect s = screen->geometry();
    // A window never shown nor sized takes its size hint when it is shown: centre it at
    // that size, not at the size it has meanwhile.
    if (!form->isVisible() && form->isWindow() && !form->testAttribute(Qt::WA_Resized)) {
        form->adjustSize();
        form->setAttribute(Qt::WA_Resized, false); // still sized by show(), should it grow
    }
    // The window's frame counts: the native window is made now (as showing it would) so
    // that the frame's size is known where the platform knows it before the window maps.
    if (form->isWindow())
        form->winId();
    const QSize size = form->frameGeometry().size();
    const double left = (s.width() - size.width()) / 2.0;
    const double top = (s.height() - size.height()) / 2.0;
    form->move(s.x() + int(std::lround(left)), s.y() + int(std::lround(top)));
}

namespace {

bool showsStandardFont(QWidget *w)
{
    if (qobject_cast<TextView *>(w) || qobject_cast<QTreeView *>(w))
        return false;
    if (qobject_cast<QListView *>(w)) // list boxes; a QComboBox's own popup view is inside
        return true;
    return qobject_cast<QLabel *>(w) || qobject_cast<QLineEdit *>(w)
        || qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QComboBox *>(w)
        || qobject_cast<QAbstractButton *>(w) || qobject_cast<QGroupBox *>(w)
        || qobject_cast<QTabWidget *>(w) || qobject_cast<QTabBar *>(w)
        || qobject_cast<QTableView *>(w) || qobject_cast<QPlainTextEdit *>(w)
        || qobject_cast<QTextEdit *>(w);
}

} // namespace

void MaintainFonts_Gen(QWidget *form)
{
    if (!form)
        return;
    const QFont standard = StandardFont();
    const QList<QWidget *> children = form->findChildren<QWidget *>();
    // Controls that keep their own font are pinned to it first, or the window's new
    // font would flow down to them.
    for (QWidget *w : children) {
        if (!showsStandardFont(w) && !w->testAttribute(Qt::WA_SetFont)) {
            QFont own = w->font();
            own.setResolveMask(QFont::AllPropertiesResolved);
            w->setFont(own);
        }
    }
    form->setFont(standard);
    for (QWidget *w : children) {
        if (showsStandardFont(w))
            w->setFont(standard);
    }
}

int FilterKeyPressNumeric(int KeyAscii, bool IntegersOnly)
{
    if (KeyAscii == 8 || (KeyAscii >= '0' && KeyAscii <= '9'))
        return KeyAscii;
    if (!IntegersOnly && (KeyAscii == '.' || KeyAscii == '-'))
        return KeyAscii;
    return 0;
}

void SelectText(QLineEdit *textBox)
{
    if (textBox)
        textBox->selectAll();
}

void SelectText(QPlainTextEdit *textBox)
{
    if (textBox)
        textBox->selectAll();
}

bool FontExists(const QString &FaceName)
{
    return GetFonts().contains(FaceName, Qt::CaseInsensitive);
}

QStringList GetFonts()
{
    return QFontDatabase::families();
}
