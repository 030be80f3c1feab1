#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <utility>

// The installation's secrets and addresses, kept out of the programs: the two cipher
// keys, the platform's system API key and production base URL, the default password
// of the Firebird/InterBase "SYSDBA" user, the time limits of ERP statements, the Redis
// server and the largest answer a REST call accepts. Both programs read them from
// "Tarvo.ini" beside the hub database (the current folder unless told otherwise). A
// missing file or key gives the value the programs always had; the production base URL
// has no default and must be set. Reading the file makes its keys and passwords known to
// the masking of logs and messages (TSecrets).
//
//   [Crypt]     ConfigKey, TokenKey
//   [Oskelt]    ApiKey, BaseUrl
//   [Database]  FirebirdPassword, ReadTimeoutMinutes, WriteTimeoutMinutes, StatementTimeoutMinutes,
//               FirebirdTimeoutMinutes, LockTimeoutSeconds
//   [Redis]     Host, Port, Password
//   [REST]      MaxResponseMB, TimeoutSeconds, RateLimitTimeoutMinutes
class TSystemSettings
{
public:
    static constexpr const char* FileNameDefault = "Tarvo.ini";

    // Folder of the settings file; empty = the current folder.
    static void SetFolder(const QString& folder);
    static QString FilePath();
    // Forgets the values read so far (the file is read again on the next access).
    static void Reload();
    // Writes the file with every key at its current value when it does not exist yet; raises
    // as WriteValues does, leaving no file.
    static void WriteDefaultsIfMissing();
    // Writes values ("Section/Key", value) into the file, whole or not at all: an existing
    // file keeps its other keys, and the file is readable by its owner only. Raises
    // Exception, the old file kept, when it cannot be written.
    static void WriteValues(const QList<std::pair<QString, QString>>& AValues);

    static QString ConfigKey();
    static QString TokenKey();
    static QString ApiKey();
    // Empty when not set.
    static QString BaseUrl();
    static QString FirebirdPassword();
    // Time limits of the ERP servers' statements, in minutes (fractions allowed; 0 turns
    // one off): how long a MySQL/MariaDB client waits for the server to answer
    // ([Database] ReadTimeoutMinutes) and to take what it sends (WriteTimeoutMinutes),
    // how long PostgreSQL lets a statement run (StatementTimeoutMinutes), and how long a
    // statement of Firebird or InterBase over the network may run before the client cuts
    // its connection (FirebirdTimeoutMinutes; those servers keep no limit of their own). A
    // large ERP select can take minutes, so the defaults are generous; a missing, negative
    // or unreadable value gives the default.
    static constexpr double ReadTimeoutMinutesDefault = 10;
    static constexpr double WriteTimeoutMinutesDefault = 10;
    static constexpr double StatementTimeoutMinutesDefault = 10;
    static constexpr double FirebirdTimeoutMinutesDefault = 10;
    static double ReadTimeoutMinutes();
    static double WriteTimeoutMinutes();
    static double StatementTimeoutMinutes();
    static double FirebirdTimeoutMinutes();
    // How long a statement on a SQLite file (the hub database, a SQLite ERP) waits for
    // another process's lock before it fails with "database is locked": [Database]
    // LockTimeoutSeconds (fractions allowed, 0 fails at once), the default when missing,
    // negative or unreadable.
    static constexpr int LockTimeoutSecondsDefault = 10;
    static int LockTimeoutMs();
    static QString RedisHost();
    static int RedisPort();
    static QString RedisPassword();
    // The largest answer body a REST call accepts, after content decoding: [REST] MaxResponseMB
    // in MiB, MaxResponseMBDefault when missing or not a positive whole number.
    static constexpr int MaxResponseMBDefault = 32;
    static qint64 MaxResponseBytes();
    // How long one REST call may take, from connecting to the answer's last byte: [REST]
    // TimeoutSeconds (fractions allowed), RestTimeoutSecondsDefault when missing, not
    // positive or unreadable. A platform that never answers then fails the call.
    static constexpr int RestTimeoutSecondsDefault = 120;
    static int RestTimeoutMs();
    // How long one record may meet nothing but "too many requests" (429) answers before the
    // run gives up on the platform: [REST] RateLimitTimeoutMinutes (fractions allowed),
    // RateLimitTimeoutMinutesDefault when missing, not positive or unreadable. Without it a
    // platform that always answers 429 would hold the run, and its lock, for ever.
    static constexpr int RateLimitTimeoutMinutesDefault = 15;
    static qint64 RateLimitTimeoutMs();

    // Values for tests and tools; they last until Reload.
    static void Override(const QString& section, const QString& key, const QString& value);
    static QString Value(const QString& section, const QString& key, const QString& def);
};
