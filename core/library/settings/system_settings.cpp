/*
 * Keeps one process-wide set of system settings, read from the settings file in a chosen folder,
 * or in the current folder when none is set. Values are loaded through QSettings into a hash on
 * the first Value call after SetFolder, Reload or WriteValues has cleared the loaded flag. One
 * mutex guards the folder, the cache and the in-memory overrides. Overrides win over the file, and
 * the file wins over the defaults in kDefaults. The typed getters turn the text into numbers and
 * fall back to the built-in default when a value is out of range. Entries marked secret are
 * registered with TSecrets when the file loads and when they are overridden.
 */
#include "core/library/settings/system_settings.h"

#include "core/runtime/exception.h"
#include "core/runtime/secrets.h"
#include "core/runtime/whole_file.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <mutex>
#include <optional>

namespace {

// One known setting: its group, its key and the text used when neither an override nor the file
// holds it.
struct Entry
{
    const char* section;
    const char* key;
    const char* def;
    // Masked in every text shown or logged.
    bool secret = false;
};

// The values the programs were built with.
constexpr Entry kDefaults[] = {
    { "Crypt", "ConfigKey", "MORVALTINE", true },
    { "Crypt", "TokenKey", "QUARTZLEDGERWINDOWPLAN", true },
    { "Oskelt", "ApiKey", "k3z4c6s2q8k5f8z5r4x0n2r4l9p7a4xg", true },
    { "Oskelt", "BaseUrl", "" },
    { "Database", "FirebirdPassword", "plumbrick", true },
    { "Database", "ReadTimeoutMinutes", "10" },
    { "Database", "WriteTimeoutMinutes", "10" },
    { "Database", "StatementTimeoutMinutes", "10" },
    { "Database", "FirebirdTimeoutMinutes", "10" },
    { "Database", "LockTimeoutSeconds", "10" },
    { "Redis", "Host", "127.0.0.1" },
    { "Redis", "Port", "6379" },
    { "Redis", "Password", "", true },
    { "REST", "MaxResponseMB", "32" },
    { "REST", "TimeoutSeconds", "120" },
    { "REST", "RateLimitTimeoutMinutes", "15" },
};

// The single shared state. Every field is read or changed only while mutex is held.
struct State
{
    std::mutex mutex;
    QString folder;
    bool loaded = false;
    QHash<QString, QString> values;
    QHash<QString, QString> overrides;
};

State& state()
{
    // Created on first use and shared by every call.
    static State s;
    return s;
}

QString entryName(const QString& section, const QString& key)
{
    // "Section/Key" is the form QSettings gives keys inside a group, so the names from the file
    // and these names match.
    return section + '/' + key;
}

QString filePathLocked(const State& s)
{
    // With no folder set, the current folder is taken at the time of the call, not when the
    // settings were first loaded.
    const QString folder = s.folder.isEmpty() ? QDir::currentPath() : s.folder;
    return QDir(folder).filePath(QString::fromLatin1(TSystemSettings::FileNameDefault));
}

const Entry* entryOf(const QString& name)
{
    // A linear search over the table. Names not in the table give null.
    for (const Entry& e : kDefaults)
        if (entryName(e.section, e.key) == name)
            return &e;
    return nullptr;
}

void loadLocked(State& s)
{
    // Reads the file only once per invalidation. The callers already hold the mutex.
    if (s.loaded)
        return;
    s.values.clear();
    const QString path = filePathLocked(s);
    // A missing file leaves the cache empty, so every Value returns its default.
    if (QFileInfo::exists(path)) {
        QSettings ini(path, QSettings::IniFormat);
        for (const QString& k : ini.allKeys())
            s.values.insert(k, ini.value(k).toString());
    }
    s.loaded = true;
    // Known as secrets from the moment the file is read, before anything uses them.
    for (const Entry& e : kDefaults)
        if (e.secret)
            TSecrets::Add(s.values.value(entryName(e.section, e.key), QString::fromLatin1(e.def)));
}

} // namespace

void TSystemSettings::SetFolder(const QString& folder)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.folder = folder;
    // Drops the cache so the next Value reads from the new folder. Overrides are kept.
    s.loaded = false;
}

QString TSystemSettings::FilePath()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    return filePathLocked(s);
}

void TSystemSettings::Reload()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    // Unlike SetFolder, this also clears the overrides.
    s.loaded = false;
    s.overrides.clear();
}

void TSystemSettings::WriteDefaultsIfMissing()
{
    // An existing file is left alone, even when it lacks some of the entries.
    if (QFileInfo::exists(FilePath()))
        return;
    QList<std::pair<QString, QString>> values;
    for (const Entry& e : kDefaults)
        values.append({ entryName(e.section, e.key), Value(e.section, e.key, e.def) });
    WriteValues(values);
}

void TSystemSettings::WriteValues(const QList<std::pair<QString, QString>>& AValues)
{
    const QString path = FilePath();
    QString error;
    // Limits the written file to read and write by its owner.
    const bool written = UpdateIniFileWhole(
        path,
        [&AValues](QSettings& ini) {
            for (const auto& [name, value] : AValues)
                ini.setValue(name, value);
        },
        error, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!written)
        throw Exception(QStringLiteral("Não foi possível gravar as configurações em \"%1\": %2").arg(path, error));
    State& s = state();
    std::lock_guard lock(s.mutex);
    // Drops the cache after a successful write so the next read sees the file.
    s.loaded = false;
}

void TSystemSettings::Override(const QString& section, const QString& key, const QString& value)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    const QString name = entryName(section, key);
    // Held in memory only; the file is not changed.
    s.overrides.insert(name, value);
    if (const Entry* e = entryOf(name); e && e->secret)
        TSecrets::Add(value);
}

QString TSystemSettings::Value(const QString& section, const QString& key, const QString& def)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    const QString name = entryName(section, key);
    // The lookup order is override, then file, then def.
    const auto o = s.overrides.constFind(name);
    if (o != s.overrides.constEnd())
        return *o;
    loadLocked(s);
    const auto v = s.values.constFind(name);
    return v != s.values.constEnd() ? *v : def;
}

static QString valueOf(const char* section, const char* key)
{
    // A name missing from the table gives an empty string, with no lookup at all.
    for (const Entry& e : kDefaults) {
        if (qstrcmp(e.section, section) == 0 && qstrcmp(e.key, key) == 0)
            return TSystemSettings::Value(
                QString::fromLatin1(section), QString::fromLatin1(key), QString::fromLatin1(e.def));
    }
    return QString();
}

QString TSystemSettings::ConfigKey()
{
    return valueOf("Crypt", "ConfigKey");
}

QString TSystemSettings::TokenKey()
{
    return valueOf("Crypt", "TokenKey");
}

QString TSystemSettings::ApiKey()
{
    return valueOf("Oskelt", "ApiKey");
}

QString TSystemSettings::BaseUrl()
{
    return valueOf("Oskelt", "BaseUrl");
}

QString TSystemSettings::FirebirdPassword()
{
    return valueOf("Database", "FirebirdPassword");
}

// A number of the file, written with the decimal point or the regional settings' comma;
// nothing when it does not read.
static std::optional<double> numberOf(const char* section, const char* key)
{
    // Tries the decimal point first, then the comma: "1,5" fails the first try and reads as 1.5 on
    // the second.
    const QString text = valueOf(section, key).trimmed();
    bool ok = false;
    double value = text.toDouble(&ok);
    if (!ok)
        value = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

static double minutesOf(const char* key, double def)
{
    const std::optional<double> minutes = numberOf("Database", key);
    // A day at most: beyond, the drivers' second and millisecond counts would overflow.
    return minutes && *minutes >= 0 && *minutes <= 24 * 60 ? *minutes : def;
}

double TSystemSettings::ReadTimeoutMinutes()
{
    return minutesOf("ReadTimeoutMinutes", ReadTimeoutMinutesDefault);
}

double TSystemSettings::WriteTimeoutMinutes()
{
    return minutesOf("WriteTimeoutMinutes", WriteTimeoutMinutesDefault);
}

double TSystemSettings::StatementTimeoutMinutes()
{
    return minutesOf("StatementTimeoutMinutes", StatementTimeoutMinutesDefault);
}

double TSystemSettings::FirebirdTimeoutMinutes()
{
    return minutesOf("FirebirdTimeoutMinutes", FirebirdTimeoutMinutesDefault);
}

int TSystemSettings::LockTimeoutMs()
{
    const std::optional<double> seconds = numberOf("Database", "LockTimeoutSeconds");
    // An hour at most: a longer wait for another process's lock is no bound at all.
    const double valid = seconds && *seconds >= 0 && *seconds <= 3600 ? *seconds : LockTimeoutSecondsDefault;
    return int(valid * 1000);
}

QString TSystemSettings::RedisHost()
{
    return valueOf("Redis", "Host");
}

int TSystemSettings::RedisPort()
{
    bool ok = false;
    const int port = valueOf("Redis", "Port").toInt(&ok);
    // Anything that is not a port number from 1 to 65535 gives 6379.
    return ok && port > 0 && port < 65536 ? port : 6379;
}

QString TSystemSettings::RedisPassword()
{
    return valueOf("Redis", "Password");
}

int TSystemSettings::RestTimeoutMs()
{
    const std::optional<double> seconds = numberOf("REST", "TimeoutSeconds");
    // A day at most: a longer wait is no bound at all, and the milliseconds must fit an int.
    const double valid = seconds && *seconds > 0 && *seconds <= 24 * 3600 ? *seconds : RestTimeoutSecondsDefault;
    // Raises tiny values to at least 1 ms: 0.0001 s would otherwise become 0.
    return qMax(1, int(valid * 1000));
}

qint64 TSystemSettings::RateLimitTimeoutMs()
{
    const std::optional<double> minutes = numberOf("REST", "RateLimitTimeoutMinutes");
    // A day at most, as the other time limits.
    const double valid
        = minutes && *minutes > 0 && *minutes <= 24 * 60 ? *minutes : double(RateLimitTimeoutMinutesDefault);
    // 15 minutes gives 900,000 ms.
    return qMax<qint64>(1, qint64(valid * 60 * 1000));
}

qint64 TSystemSettings::MaxResponseBytes()
{
    bool ok = false;
    // Only whole numbers are read, so "1.5" gives the default.
    const qint64 megabytes = valueOf("REST", "MaxResponseMB").trimmed().toLongLong(&ok);
    // Anything up to a terabyte is taken as meant; beyond, the product would overflow.
    const qint64 valid = ok && megabytes > 0 && megabytes <= 1024 * 1024 ? megabytes : MaxResponseMBDefault;
    // 32 gives 33,554,432 bytes.
    return valid * 1024 * 1024;
}
