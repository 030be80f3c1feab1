// A hub of its own for the tests of Tarvo's windows and command line: the sandbox's hub
// database with a settings row pointing at an empty SQLite ERP file, the logs in the same
// folder, and an orchestrator whose platforms are fakes the test scripts (TFakePlatform).
#pragma once

#include "hub/controller/sync.h"
#include "hub/model/utils.h"
#include "support/hub/fake_platform.h"
#include "support/hub/hub_sandbox.h"
#include "support/sqlite_database.h"

#include <QFile>
#include <QStringList>
#include <map>
#include <memory>

struct ScriptedPlatform
{
    QString Name;
    bool Enabled = true;
};

class ScriptedHub
{
public:
    using Platform = ScriptedPlatform;

    explicit ScriptedHub(const QList<Platform>& APlatforms = { { QStringLiteral("Oskelt") } }, int AInterval = 15)
        : FFactories(TSync::PlatformFactories())
    {
        TModelUtils::CreateStructure(nullptr);
        {
            SqliteDatabase erp(FHub.filePath(QStringLiteral("erp.db")));
        }
        SqliteDatabase hub(FHub.path());
        hub.exec(QStringLiteral("insert into config (username, password, os_authent, server, database, port, "
                                "type_database, sync_interval, log) values ('', ?, 0, '', ?, 0, 2, ?, 1)"),
            { TModelUtils::CryptConfig(QString()), FHub.filePath(QStringLiteral("erp.db")), AInterval });
        TSync::setLogFolder(FHub.folder());
        QList<TPlatformFactory> factories;
        for (const Platform& platform : APlatforms) {
            factories << [this, platform](TLibConnection* AConfig, TLibConnection* AConnection, TControlerSync) {
                auto fake
                    = TIntegrationController::New<TFakePlatform>(AConfig, AConnection, platform.Name, platform.Enabled);
                FPlatforms[platform.Name] = fake;
                return std::shared_ptr<IIntegration>(fake);
            };
        }
        TSync::setPlatformFactories(factories);
    }
    ~ScriptedHub()
    {
        TSync::releaseInstance();
        TSync::setPlatformFactories(FFactories);
        TSync::setLogFolder(QString());
    }
    ScriptedHub(const ScriptedHub&) = delete;
    ScriptedHub& operator=(const ScriptedHub&) = delete;

    // The orchestrator, prepared on first use.
    TSync* sync()
    {
        if (!TSync::hasInstance())
            TSync::getInstance()->Prepare();
        return TSync::getInstance();
    }
    TFakePlatform& platform(const QString& AName = QStringLiteral("Oskelt"))
    {
        sync();
        return *FPlatforms.at(AName);
    }
    HubSandbox& sandbox() { return FHub; }
    QString syncLog() const { return read(TSync::SyncLogFileName()); }
    QString errorLog() const { return read(TSync::ErrorLogFileName()); }

private:
    static QString read(const QString& AFileName)
    {
        QFile file(AFileName);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    HubSandbox FHub;
    QList<TPlatformFactory> FFactories;
    std::map<QString, std::shared_ptr<TFakePlatform>> FPlatforms;
};
