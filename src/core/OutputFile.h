#pragma once

#include <QString>
#include <memory>

class QFileDevice;

// The files that exports and reports write. Only a regular file is ever written or
// replaced: a path that names a folder, a device, a FIFO or a socket is refused before
// anything is opened (opening a FIFO for writing would wait for a reader), and so is a
// symbolic link unless its final target is a regular file, which is then written while
// the link stays a link.

/// Why `path` may not be written, "" when it may: it does not exist yet, it is a regular
/// file, or it is a symbolic link to one. The reason reads "the path names a folder",
/// "the path names a device", "the path is a symbolic link to a FIFO" and the like.
QString OutputFileRefusal(const QString &path);

/// Opens `path` for writing as a regular file; null, with `error` set (a refusal or the
/// system's reason), when it may not or cannot be. `replaceWhenComplete`: a QSaveFile
/// that writes a temporary file beside the path and replaces the file only on commit();
/// otherwise the file itself, emptied, written in place.
std::unique_ptr<QFileDevice> OpenOutputFile(const QString &path, bool replaceWhenComplete, QString &error);
