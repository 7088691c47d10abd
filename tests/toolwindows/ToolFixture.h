#pragma once

// Fixtures of the tool-window tests: local-server instances under the test's own data
// folder, and driving a modal window once it is up.

#include "core/ServerInfo.h"
#include "platform/localserver/LocalServer.h"

#include <QApplication>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace toolfix {

/// A server record for instance NAME of the local server (current version).
ServerInfo localServer(const QString &instance);

/// Creates the instance when missing and runs the scripts (paths relative to the source
/// folder) on it, in order. Fails with a message in `error`.
bool buildInstance(const QString &instance, const QStringList &scripts, QString *error);

/// Runs one T-SQL text with GO batches on the instance ("" database: master).
bool runSql(const QString &instance, const QString &database, const QString &sql, QString *error);

/// The id of an object by schema and name; 0 when not found.
long objectId(ServerInfo &server, const QString &db, const QString &schema, const QString &name);

/// The first value of a query's first row as text ("" when there is none).
QString scalar(ServerInfo &server, const QString &db, const QString &sql);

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
