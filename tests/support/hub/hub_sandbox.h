// A hub of its own for one test: a temporary folder holding "Tarvo.ini" and the hub
// database "Tarvo.db" that the settings store opens, the hand-set clock, an HTTP transport
// to the platform (real libcurl with short timeouts, or one a test installs), the
// platform credentials, and the ETag cache file. When it ends every process-wide store
// the hub keeps is put back as it was, so no test depends on another's leftovers.
#pragma once

#include "core/library/settings/system_settings.h"
#include "hub/model/utils.h"
#include "hub/norvane/oskelt_api_v2.h"
#include "hub/restapireader/cache.h"
#include "hub/restapireader/transport.h"
#include "hub/restapireader/transport_curl.h"
#include "support/fixed_clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

struct HubSandboxOptions
{
    // The platform's address ([Oskelt] BaseUrl); empty leaves it unset.
    QString BaseUrl;
    // Credentials the platform client sends (empty token: none configured).
    QString Token = QStringLiteral("tok-123");
    QString CompanyId = QStringLiteral("emp-1");
    QString ErpId = QStringLiteral("erp-9");
    // The Redis server the hub publishes to and subscribes on ([Redis]); port 0 leaves it unset.
    QString RedisHost;
    int RedisPort = 0;
    QString RedisPassword;
    // libcurl with these timeouts, unless the test installs a transport of its own.
    int ConnectTimeoutMs = 2000;
    int TimeoutMs = 5000;
    QDateTime Now = QDateTime(QDate(2025, 3, 7), QTime(10, 0));
};

class HubSandbox
{
public:
    explicit HubSandbox(const HubSandboxOptions& AOptions = HubSandboxOptions())
        : FClock(AOptions.Now)
    {
        resetStores();
        writeSettings(AOptions);
        TSystemSettings::SetFolder(FDir.path());
        TSystemSettings::Reload();
        TModelUtils::setDatabaseConfig(path());
        TRAReaderETag::SetDatabaseFile(filePath(QStringLiteral("cache.db")));
        TRESTTransport::SetDefault(std::make_shared<TRESTTransportCurl>(AOptions.ConnectTimeoutMs, AOptions.TimeoutMs));
        if (!AOptions.Token.isEmpty())
            TOskeltAPI::Configure(AOptions.Token, AOptions.CompanyId, AOptions.ErpId);
    }
    ~HubSandbox() { resetStores(); }
    HubSandbox(const HubSandbox&) = delete;
    HubSandbox& operator=(const HubSandbox&) = delete;

    QString folder() const { return FDir.path(); }
    // The hub database.
    QString path() const { return filePath(QStringLiteral("Tarvo.db")); }
    QString filePath(const QString& AName) const { return FDir.filePath(AName); }
    FixedClock& clock() { return FClock; }

private:
    void writeSettings(const HubSandboxOptions& AOptions)
    {
        QString text;
        if (!AOptions.BaseUrl.isEmpty())
            text += QStringLiteral("[Oskelt]\nBaseUrl=%1\n").arg(AOptions.BaseUrl);
        if (AOptions.RedisPort > 0) {
            text += QStringLiteral("[Redis]\nHost=%1\nPort=%2\nPassword=%3\n")
                        .arg(AOptions.RedisHost)
                        .arg(AOptions.RedisPort)
                        .arg(AOptions.RedisPassword);
        }
        if (text.isEmpty())
            return;
        QFile file(filePath(QStringLiteral("Tarvo.ini")));
        if (file.open(QIODevice::WriteOnly))
            file.write(text.toUtf8());
    }

    static void resetStores()
    {
        TModelUtils::Finalize();
        TModelUtils::setOpenConfigProc(nullptr);
        TModelUtils::setDatabaseConfig(QString());
        TSystemSettings::SetFolder(QString());
        TSystemSettings::Reload();
        TRESTTransport::SetDefault(nullptr);
        TRAReaderETag::SetDatabaseFile(QString());
        TOskeltAPI::Configure(QString(), QString(), QString());
        // A cancelled configuration asks the application to end once its loop runs.
        if (QCoreApplication::instance())
            QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    }

    QTemporaryDir FDir;
    FixedClock FClock;
};
