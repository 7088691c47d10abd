#pragma once

#include <QString>
#include <QStringList>

namespace localserver {

/// A database file while CREATE DATABASE builds it: a name in the instance folder that no
/// database file has (a leading dot and a pattern of its own), locked while it is built so
/// that a connection finding it tells a CREATE still running from one cut short. It takes
/// its final name with moveTo(); one never moved is removed.
class UnfinishedDatabaseFile
{
public:
    explicit UnfinishedDatabaseFile(const QString &folder);
    ~UnfinishedDatabaseFile();
    UnfinishedDatabaseFile(const UnfinishedDatabaseFile &) = delete;
    UnfinishedDatabaseFile &operator=(const UnfinishedDatabaseFile &) = delete;

    bool isValid() const { return m_fd >= 0; }
    QString path() const { return m_path; }
    /// Gives the file its final name; false when `target` exists or the move fails.
    bool moveTo(const QString &target);

    /// What every such name starts with.
    static QString prefix();

private:
    QString m_path;
    int m_fd = -1;
    bool m_moved = false;
};

/// Removes what CREATE DATABASE statements cut short left in `folder`: files named as
/// UnfinishedDatabaseFile names them (with SQLite's journals beside them) that no running
/// CREATE holds and that are none of `registered` (the instance's database files). Other
/// files, an unlisted .mdf among them, stay.
void removeUnfinishedDatabaseFiles(const QString &folder, const QStringList &registered);
/// True when `folder` holds a file named as UnfinishedDatabaseFile names them.
bool hasUnfinishedDatabaseFiles(const QString &folder);

/// True when the two paths reach one file (same device and inode, links followed).
bool isSameFile(const QString &path, const QString &other);

} // namespace localserver
