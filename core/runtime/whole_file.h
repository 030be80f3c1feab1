#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <functional>
#include <optional>

class QSettings;

// Files written whole or not at all. The content goes to a new file beside the target,
// every write checked and the file flushed to the disk and closed before it is renamed over
// the target; on any failure the temporary file is removed, the old file stays as it was
// and AError gets the system's reason (the caller names the file). A target that is a
// symbolic link keeps the link: the file it leads to is replaced.
//
// APermissions gives the file's mode; without it an existing file keeps its own, and a new
// one gets what the process's umask leaves of read and write for all. The content is never
// readable by more than the owner before the mode is set. An existing file that does not
// allow writing is refused.
bool WriteFileWhole(const QString& AFile, const QByteArray& AContent, QString& AError,
    std::optional<QFileDevice::Permissions> APermissions = std::nullopt);

// Changes an INI file through QSettings, whole or not at all. QSettings' own write can end
// short without a word (its commit renames a file cut by a full disk), so AChange works on a
// copy in a private folder beside the file, the copy is read back and must hold every value,
// and WriteFileWhole puts it in place. While it works it holds the lock file QSettings' writers hold ("<file>.lock").
// A missing folder is created, as QSettings does.
bool UpdateIniFileWhole(const QString& AFile, const std::function<void(QSettings&)>& AChange, QString& AError,
    std::optional<QFileDevice::Permissions> APermissions = std::nullopt);
