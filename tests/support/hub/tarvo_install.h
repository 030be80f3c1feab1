// Tarvo installed in a folder of its own for a test that runs the real program: a link to
// (or a copy of) the built executable and the scheduler command beside it, so that its key
// of a single instance, its logs and its hub database are the folder's; "Tarvo.ini" and
// the hub database's settings written before it starts; and the program started as a
// process with no display (Qt's offscreen platform) and the scheduler pointed into the
// folder, never at the user's timers or crontab.
#pragma once

#include "core/library/database/connection.h"
#include "core/library/settings/system_settings.h"
#include "hub/controller/oskelt_sync.h"
#include "hub/model/utils.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

class TarvoInstall
{
public:
    struct Settings
    {
        // The ERP: engine ordinal and where it is.
        int TypeDatabase = 2;
        QString Server;
        QString Database;
        int Port = 0;
        QString User;
        QString Password;
        // The Oskelt integration; enabled, it needs its Redis server at start.
        bool OskeltEnabled = false;
        QString Company;
        QString ErpId;
        QString Token;
        QString BaseUrl;
        QString RedisHost;
        int RedisPort = 0;
        QString RedisPassword;
        // "Tarvo.ini": the system's API key ([Oskelt] ApiKey), the REST time limit ([REST]
        // TimeoutSeconds) and how long one record may meet only 429 answers ([REST]
        // RateLimitTimeoutMinutes); empty and 0 leave the built-in values.
        QString ApiKey;
        double RestTimeoutSeconds = 0;
        // Keys of "Tarvo.ini"'s [Database] and their values (the ERP's time limits).
        QList<std::pair<QString, QString>> DatabaseLimits;
        double RateLimitTimeoutMinutes = 0;
        // [Database] LockTimeoutSeconds: how long a statement waits for another process's
        // lock on a SQLite file; empty leaves the built-in value.
        QString LockTimeoutSeconds;
    };

    TarvoInstall()
        : FDir(QStringLiteral(TARVO_BINARY_DIR "/tarvo-test-XXXXXX"))
    {
        link(QStringLiteral(TARVO_BINARY_DIR "/Tarvo"), QStringLiteral("Tarvo"));
        link(QStringLiteral(TARVO_BINARY_DIR "/schtasks"), QStringLiteral("schtasks"));
    }

    QString folder() const { return FDir.path(); }
    QString filePath(const QString& AName) const { return FDir.filePath(AName); }
    QString executable() const { return filePath(QStringLiteral("Tarvo")); }
    QString hubPath() const { return filePath(QStringLiteral("Tarvo.db")); }
    QString read(const QString& AName) const
    {
        QFile file(filePath(AName));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QString syncLog() const { return read(QStringLiteral("Log Tarvo.txt")); }
    QString errorLog() const { return read(QStringLiteral("Excecoes Tarvo.txt")); }
    // The scheduler's store of this folder.
    QString taskStore() const { return filePath(QStringLiteral("tarefas/tasks.json")); }

    // "Tarvo.ini" and the hub database's rows, written by this process's settings store,
    // which is put back as it was afterwards.
    void configure(const Settings& ASettings)
    {
        TModelUtils::Finalize();
        TSystemSettings::SetFolder(folder());
        TSystemSettings::Reload();
        TModelUtils::setDatabaseConfig(hubPath());
        if (!ASettings.BaseUrl.isEmpty())
            TSystemSettings::Override(QStringLiteral("Oskelt"), QStringLiteral("BaseUrl"), ASettings.BaseUrl);
        if (ASettings.RedisPort > 0) {
            TSystemSettings::Override(QStringLiteral("Redis"), QStringLiteral("Host"), ASettings.RedisHost);
            TSystemSettings::Override(
                QStringLiteral("Redis"), QStringLiteral("Port"), QString::number(ASettings.RedisPort));
            TSystemSettings::Override(QStringLiteral("Redis"), QStringLiteral("Password"), ASettings.RedisPassword);
        }
        if (!ASettings.ApiKey.isEmpty())
            TSystemSettings::Override(QStringLiteral("Oskelt"), QStringLiteral("ApiKey"), ASettings.ApiKey);
        if (ASettings.RestTimeoutSeconds > 0)
            TSystemSettings::Override(QStringLiteral("REST"), QStringLiteral("TimeoutSeconds"),
                QString::number(ASettings.RestTimeoutSeconds));
        for (const auto& [key, value] : ASettings.DatabaseLimits)
            TSystemSettings::Override(QStringLiteral("Database"), key, value);
        if (ASettings.RateLimitTimeoutMinutes > 0)
            TSystemSettings::Override(QStringLiteral("REST"), QStringLiteral("RateLimitTimeoutMinutes"),
                QString::number(ASettings.RateLimitTimeoutMinutes));
        if (!ASettings.LockTimeoutSeconds.isEmpty())
            TSystemSettings::Override(
                QStringLiteral("Database"), QStringLiteral("LockTimeoutSeconds"), ASettings.LockTimeoutSeconds);
        TSystemSettings::WriteDefaultsIfMissing();
        TModelUtils::CreateStructure(nullptr);
        TModelUtils::JSONConfig();
        TLibDatabaseConnection* hub = TModelUtils::DatabaseConnectionConfig();
        hub->ExecuteSQL(QStringLiteral("update config set username = ?, password = ?, os_authent = 0, server = ?, "
                                       "database = ?, port = ?, type_database = ?, sync_interval = 15, log = 1"),
            { ASettings.User, TModelUtils::CryptConfig(ASettings.Password), ASettings.Server, ASettings.Database,
                ASettings.Port, ASettings.TypeDatabase });
        TOskelt::CreateStru();
        hub->ExecuteSQL(QStringLiteral("update oskelt set enabled = ?, manager = 0, id_erp = ?, id_empresa = ?, "
                                       "token = ?"),
            { ASettings.OskeltEnabled ? 1 : 0, ASettings.ErpId, ASettings.Company,
                TOskelt::CryptToken(ASettings.Token) });
        TModelUtils::Finalize();
        TModelUtils::setDatabaseConfig(QString());
        TSystemSettings::SetFolder(QString());
        TSystemSettings::Reload();
    }

    // The environment of a start: no display, no development-machine variables unless
    // the test sets them, the scheduler kept in the folder.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QOVA_AMBIENTE"));
        env.remove(QStringLiteral("NORVANE_AMBIENTE"));
        env.remove(QStringLiteral("TARVO_SCHTASKS"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TARVO_SCHTASKS_STORE"), filePath(QStringLiteral("tarefas")));
        env.insert(QStringLiteral("TARVO_SCHTASKS_SYSTEMD_DIR"), filePath(QStringLiteral("systemd")));
        env.remove(QStringLiteral("TARVO_SCHTASKS_CRONTAB"));
        return env;
    }

    // Tarvo started in the folder; the caller owns the process.
    std::unique_ptr<QProcess> start(const QStringList& AArguments, const QProcessEnvironment& AEnvironment) const
    {
        auto process = std::make_unique<QProcess>();
        process->setWorkingDirectory(folder());
        process->setProcessEnvironment(AEnvironment);
        process->start(executable(), AArguments);
        EXPECT_TRUE(process->waitForStarted(10000)) << process->errorString().toStdString();
        return process;
    }
    std::unique_ptr<QProcess> start(const QStringList& AArguments) const { return start(AArguments, environment()); }

    struct Result
    {
        int Code = -1;
        bool Crashed = false;
        QString Out;
        QString Err;
    };
    // Tarvo run to its end, within ATimeoutMs.
    Result run(const QStringList& AArguments, const QProcessEnvironment& AEnvironment, int ATimeoutMs = 60000) const
    {
        std::unique_ptr<QProcess> process = start(AArguments, AEnvironment);
        return finish(*process, ATimeoutMs);
    }
    Result run(const QStringList& AArguments, int ATimeoutMs = 60000) const
    {
        return run(AArguments, environment(), ATimeoutMs);
    }
    static Result finish(QProcess& AProcess, int ATimeoutMs = 60000)
    {
        Result result;
        if (!AProcess.waitForFinished(ATimeoutMs)) {
            AProcess.kill();
            AProcess.waitForFinished(5000);
            ADD_FAILURE() << "Tarvo did not end within " << ATimeoutMs << " ms";
        }
        result.Code = AProcess.exitCode();
        result.Crashed = AProcess.exitStatus() != QProcess::NormalExit;
        result.Out = QString::fromUtf8(AProcess.readAllStandardOutput());
        result.Err = QString::fromUtf8(AProcess.readAllStandardError());
        return result;
    }

private:
    void link(const QString& ASource, const QString& AName)
    {
        const QByteArray target = QFile::encodeName(filePath(AName));
        if (::link(QFile::encodeName(ASource).constData(), target.constData()) != 0) {
            ASSERT_TRUE(QFile::copy(ASource, filePath(AName))) << ASource.toStdString();
        }
    }

    QTemporaryDir FDir;
};
