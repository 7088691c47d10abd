#pragma once

// Fixtures of the tool-window tests: local-server instances under the test's own data
// folder, and driving a modal window once it is up.

#include "LocalFixture.h"

#include <QApplication>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace toolfix {

using qvnfix::localServer;
using qvnfix::objectId;
using qvnfix::runSql;
using qvnfix::scalar;

/// Creates the instance when missing and runs the scripts (paths relative to the source
/// folder) on it, in order. Fails with a message in `error`.
inline bool buildInstance(const QString &instance, const QStringList &scripts, QString *error)
{
    return qvnfix::buildInstance(instance, localserver::VersionProfile::Current, scripts, error);
}

/// The child of `parent` named `name` with that "Index" property.
template <class W>
W *indexed(QObject *parent, const char *name, int index)
{
    for (W *w : parent->findChildren<W *>(QString::fromLatin1(name)))
        if (w->property("Index").toInt() == index)
            return w;
    return nullptr;
}

/// Runs `drive` once the modal window of class W is up (and `ready`, when given). The
/// window must be opened after this call. The returned timer stops itself once it ran;
/// delete it when the window may not have come.
template <class W>
QTimer *whenModal(std::function<void(W *)> drive, std::function<bool(W *)> ready = {})
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, drive, ready] {
        auto *w = qobject_cast<W *>(QApplication::activeModalWidget());
        if (!w || !w->isVisible() || (ready && !ready(w)))
            return;
        timer->stop();
        drive(w);
    });
    timer->start();
    return timer;
}

} // namespace toolfix
