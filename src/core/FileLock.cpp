#include "core/FileLock.h"

#include <QDeadlineTimer>
#include <QLockFile>
#include <QThread>

bool LockFileWithin(QLockFile &lock, int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        if (lock.tryLock(0))
            return true;
        if (lock.error() != QLockFile::LockFailedError || deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
}
