#include "core/runtime/whole_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QVariant>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// QSettings waits without end for its lock; a writer that holds it this long has hung.
constexpr int kIniLockWaitMs = 30000;

mode_t ModeOf(QFileDevice::Permissions APermissions)
{
    mode_t mode = 0;
    const struct
    {
        QFileDevice::Permission permission;
        mode_t bit;
    } bits[] = { { QFileDevice::ReadOwner, S_IRUSR }, { QFileDevice::WriteOwner, S_IWUSR },
        { QFileDevice::ExeOwner, S_IXUSR }, { QFileDevice::ReadGroup, S_IRGRP }, { QFileDevice::WriteGroup, S_IWGRP },
        { QFileDevice::ExeGroup, S_IXGRP }, { QFileDevice::ReadOther, S_IROTH }, { QFileDevice::WriteOther, S_IWOTH },
        { QFileDevice::ExeOther, S_IXOTH } };
    for (const auto& b : bits)
        if (APermissions.testFlag(b.permission))
            mode |= b.bit;
    return mode;
}

// The file a write replaces: a symbolic link is followed to the file it leads to (which
// may not exist yet); a chain that never ends is replaced itself.
QString FinalTarget(const QString& AFile)
{
    QFileInfo info(AFile);
    if (!info.isSymLink())
        return info.absoluteFilePath();
    for (int depth = 0; depth < 128; ++depth) {
        info.setFile(info.symLinkTarget());
        if (!info.isSymLink())
            return info.absoluteFilePath();
    }
    return QFileInfo(AFile).absoluteFilePath();
}

bool WriteAll(int AFd, const QByteArray& AContent)
{
    const char* data = AContent.constData();
    qsizetype left = AContent.size();
    while (left > 0) {
        const ssize_t written = ::write(AFd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// A new name in the target's folder, created empty with ACreateMode; -1 with errno set.
int CreateTemporary(const QString& ATarget, mode_t ACreateMode, QByteArray& AName)
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const QFileInfo target(ATarget);
    const QString prefix = target.absolutePath() + QStringLiteral("/.") + target.fileName() + QLatin1Char('.');
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString suffix;
        for (int i = 0; i < 6; ++i)
            suffix += QLatin1Char(kChars[QRandomGenerator::global()->bounded(int(sizeof kChars) - 1)]);
        AName = QFile::encodeName(prefix + suffix);
        const int fd = ::open(AName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, ACreateMode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

bool WriteFileWhole(const QString& AFile, const QByteArray& AContent, QString& AError,
    std::optional<QFileDevice::Permissions> APermissions)
{
    const QString target = FinalTarget(AFile);
    const QByteArray targetName = QFile::encodeName(target);
    struct stat existing = {};
    const bool exists = ::stat(targetName.constData(), &existing) == 0;
    if (exists && ::access(targetName.constData(), W_OK) != 0) {
        AError = qt_error_string(errno);
        return false;
    }
    // A mode decided here is set before any byte is written; until then the file is the
    // owner's alone. A new file without one takes the umask's share of 0666 at creation.
    std::optional<mode_t> mode;
    if (APermissions)
        mode = ModeOf(*APermissions);
    else if (exists)
        mode = existing.st_mode & 07777;
    QByteArray temporary;
    const int fd = CreateTemporary(target, mode ? S_IRUSR | S_IWUSR : 0666, temporary);
    if (fd < 0) {
        AError = qt_error_string(errno);
        return false;
    }
    const bool written = (!mode || ::fchmod(fd, *mode) == 0) && WriteAll(fd, AContent) && ::fdatasync(fd) == 0;
    int error = errno;
    // close reports what some file systems only find out then (a network one's quota).
    const bool closed = ::close(fd) == 0;
    if (written && !closed)
        error = errno;
    if (!written || !closed || ::rename(temporary.constData(), targetName.constData()) != 0) {
        if (written && closed)
            error = errno;
        ::unlink(temporary.constData());
        AError = qt_error_string(error);
        return false;
    }
    // The new name reaches the disk with the folder. The file is whole by now whatever
    // happens: a folder some file systems refuse to flush is no failure of the write.
    const int folder
        = ::open(QFile::encodeName(QFileInfo(target).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

bool UpdateIniFileWhole(const QString& AFile, const std::function<void(QSettings&)>& AChange, QString& AError,
    std::optional<QFileDevice::Permissions> APermissions)
{
    const QString path = QFileInfo(AFile).absoluteFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The lock QSettings takes around its own writes, so that no writer of either kind
    // loses another's change.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(kIniLockWaitMs)) {
        switch (lock.error()) {
        case QLockFile::LockFailedError:
            AError = QStringLiteral("outro processo o está gravando");
            break;
        case QLockFile::PermissionError:
            AError = qt_error_string(EACCES);
            break;
        default:
            AError = QStringLiteral("não foi possível criar o arquivo de bloqueio %1.lock").arg(path);
            break;
        }
        return false;
    }
    // Beside the file, on its disk, and private to this user: the file may hold secrets.
    const QTemporaryDir work(
        QFileInfo(path).absolutePath() + QStringLiteral("/.") + QFileInfo(path).fileName() + QStringLiteral(".XXXXXX"));
    if (!work.isValid()) {
        AError = work.errorString();
        return false;
    }
    const QString copy = work.filePath(QStringLiteral("copy.ini"));
    QFile original(path);
    if (original.exists()) {
        if (!original.open(QIODevice::ReadOnly)) {
            AError = original.errorString();
            return false;
        }
        if (!WriteFileWhole(copy, original.readAll(), AError))
            return false;
    }
    QHash<QString, QVariant> values;
    {
        QSettings ini(copy, QSettings::IniFormat);
        AChange(ini);
        ini.sync();
        if (ini.status() == QSettings::FormatError) {
            AError = QStringLiteral("o arquivo não está no formato INI");
            return false;
        }
        if (ini.status() != QSettings::NoError) {
            AError = QStringLiteral("não foi possível gravar a cópia temporária em %1").arg(work.path());
            return false;
        }
        for (const QString& key : ini.allKeys())
            values.insert(key, ini.value(key));
    }
    // Read back under another name: a QSettings of this process would answer from what it
    // keeps in memory for the copy's name.
    const QString check = work.filePath(QStringLiteral("check.ini"));
    QByteArray content;
    bool whole = QFile::rename(copy, check);
    if (whole) {
        QSettings reread(check, QSettings::IniFormat);
        whole = reread.status() == QSettings::NoError && reread.allKeys().size() == values.size();
        for (auto v = values.constBegin(); whole && v != values.constEnd(); ++v) {
            const QVariant stored = reread.value(v.key());
            whole = stored == v.value() || stored.toString() == v.value().toString();
        }
        QFile file(check);
        whole = whole && file.open(QIODevice::ReadOnly);
        if (whole)
            content = file.readAll();
    }
    if (!whole) {
        AError = QStringLiteral("a cópia temporária ficou incompleta (disco cheio ou limite de tamanho de arquivo)");
        return false;
    }
    return WriteFileWhole(path, content, AError, APermissions);
}
