#include "core/BusyPointer.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QThread>

namespace {

PointerSeam defaultSeam()
{
    PointerSeam s;
    s.push = [](Qt::CursorShape shape) {
        if (!PointerAvailable())
            return false;
        QGuiApplication::setOverrideCursor(QCursor(shape));
        return true;
    };
    s.pop = [] {
        if (PointerAvailable() && QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    };
    s.top = [](bool *any) {
        const QCursor *c = PointerAvailable() ? QGuiApplication::overrideCursor() : nullptr;
        if (any)
            *any = c != nullptr;
        return c ? c->shape() : Qt::ArrowCursor;
    };
    return s;
}

PointerSeam &seam()
{
    static PointerSeam s = defaultSeam();
    return s;
}

} // namespace

PointerSeam &Pointer()
{
    return seam();
}

void SetPointerSeam(PointerSeam s)
{
    seam() = (s.push && s.pop && s.top) ? std::move(s) : defaultSeam();
}

bool PointerAvailable()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && qobject_cast<const QGuiApplication *>(app)
           && QThread::currentThread() == app->thread();
}

bool PointerOverridden()
{
    bool any = false;
    Pointer().top(&any);
    return any;
}

void ShowBusyPointer()
{
    if (!PointerOverridden())
        Pointer().push(Qt::WaitCursor);
}

void RestoreBusyPointer()
{
    Pointer().pop();
}

void ResetPointer()
{
    // Bounded: a seam that cannot take shapes off must not hold the program here.
    for (int i = 0; i < 1000 && PointerOverridden(); ++i)
        Pointer().pop();
}

ScopedPointer::ScopedPointer(Qt::CursorShape shape, bool onlyIfOverridden)
{
    // The pointer is the GUI thread's: work on another thread leaves it alone.
    const QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread())
        return;
    if (!onlyIfOverridden || PointerOverridden())
        m_set = Pointer().push(shape);
}

void ScopedPointer::release()
{
    if (m_set)
        Pointer().pop();
    m_set = false;
}
