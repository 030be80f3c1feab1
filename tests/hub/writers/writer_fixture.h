// One hub beside one ERP database and the platform simulator, as a writer run finds them: the hub file with
// its tables and settings row pointing at the ERP, the Oskelt integration (disabled, so no Redis) over one
// connection of each, the client's credentials and base URL pointed at the simulator, the hand-set clock and
// the run log in a folder of the test's own.
#pragma once

#include "../model/hub_file.h"
#include "core/library/database/connection.h"
#include "core/library/database/dataset.h"
#include "core/library/settings/system_settings.h"
#include "core/runtime/custom_connection.h"
#include "hub/controller/oskelt_sync.h"
#include "hub/controller/sync.h"
#include "hub/norvane/oskelt_api_v2.h"
#include "support/fixed_clock.h"
#include "support/hub/erp_fixture.h"
#include "support/hub/hub_sandbox.h"
#include "support/hub/oskelt_simulator.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

// The engine a test parameter names ("sqlite", "firebird", "mariadb", "postgres"), its shared test server
// started first.
ErpEngine testEngine(const QString& AName);
// The engines' names, as test parameters.
::testing::internal::ParamGenerator<QString> allEngines();
std::string engineTestName(const ::testing::TestParamInfo<QString>& AInfo);
// The lines of the run log, each without its run id.
QStringList syncLogLines();

class WriterRun
{
public:
    static constexpr const char* Token = "tok-writers";
    static constexpr const char* Company = "emp-7";

    explicit WriterRun(ErpEngine AEngine = ErpEngine::SQLite)
        : FHub(sandboxOptions(FSimulator))
        , FErp(std::make_unique<ErpDatabase>(AEngine))
    {
        TSync::setLogFolder(FHub.folder());
        TModelUtils::CreateStructure(nullptr);
        FErp->pointHubAt();
        FHubConnection = TModelUtils::DatabaseConnectionConfig()->Connected();
        FErpConnection = TModelUtils::DatabaseConnection()->Connected();
        FOskelt = TOskelt::Create(FHubConnection, FErpConnection, nullptr);
    }
    ~WriterRun()
    {
        FHubReader.reset();
        FOskelt.reset();
        TSync::releaseInstance();
        TModelUtils::DatabaseConnection()->Disconnected(FErpConnection);
        TModelUtils::DatabaseConnectionConfig()->Disconnected(FHubConnection);
        TSync::setLogFolder(QString());
    }
    WriterRun(const WriterRun&) = delete;
    WriterRun& operator=(const WriterRun&) = delete;
    ErpDatabase& erp() { return *FErp; }
    OskeltSimulator& simulator() { return FSimulator; }
    FixedClock& clock() { return FHub.clock(); }
    TOskelt& oskelt() { return *FOskelt; }
    // The hub file as another program sees it.
    SecondProcess& hub()
    {
        if (!FHubReader)
            FHubReader = std::make_unique<SecondProcess>(FHub.path());
        return *FHubReader;
    }

    // A writer or the order import on the integration, with its errors of this run only.
    template<class TStep>
    int run()
    {
        FOskelt->StartSync();
        FHub.clock().clearSleeps();
        FSimulator.clearLog();
        return TStep::Sync(*FOskelt);
    }
    QString errors() const { return FOskelt->Errors(); }

    void setManualSync(bool AValue) { TSync::getInstance()->setManualSync(AValue); }
    // Manager mode as the settings row says, read again as a run would find it.
    void setManager(bool AValue)
    {
        hub().exec(QStringLiteral("update oskelt set manager = ?"), { AValue ? 1 : 0 });
        TOskelt::JSONConfig();
    }

    // "entity|id_erp|id_platform|hash" of every dict row of the entity, by ERP id.
    QStringList dict(const QString& AEntity)
    {
        return hub().rows(QStringLiteral("select entity, id_erp, id_platform, coalesce(hash, '<null>') from dict "
                                         "where platform = 1 and entity = ? order by id_erp"),
            { AEntity });
    }
    QString hashOf(const QString& AEntity, const QString& AIDERP)
    {
        return hub()
            .scalar(QStringLiteral("select coalesce(hash, '<null>') from dict where entity = ? and id_erp = ?"),
                { AEntity, AIDERP })
            .toString();
    }
    QStringList syncLog() const { return syncLogLines(); }
    void clearSyncLog() const { QFile::remove(TSync::SyncLogFileName()); }

    // The rows of a select on the ERP as the dataset reads them (the same values on every engine), with
    // lower-case member names.
    TJSON erpRows(const QString& ASQL)
    {
        const std::optional<TJSON> rows = TLibDataSetUtils::SelectToJSONArray(FErp->db(), ASQL);
        TJSON out = TJSON::array();
        if (!rows)
            return out;
        for (const TJSON& row : *rows) {
            TJSON lower = TJSON::object();
            for (auto it = row.begin(); it != row.end(); ++it)
                lower[LibJson::str(LibJson::qstr(it.key()).toLower())] = it.value();
            out.push_back(lower);
        }
        return out;
    }

    // The requests of the last run as "METHOD /path".
    QStringList requests() const
    {
        QStringList out;
        for (const auto& r : FSimulator.requests())
            out << QString::fromStdString(r.method + ' ' + r.path);
        return out;
    }

private:
    static HubSandboxOptions sandboxOptions(OskeltSimulator& ASimulator)
    {
        ASimulator.start();
        HubSandboxOptions options;
        options.BaseUrl = ASimulator.baseUrl();
        options.Token = QString::fromLatin1(Token);
        options.CompanyId = QString::fromLatin1(Company);
        options.ErpId.clear();
        return options;
    }

    OskeltSimulator FSimulator { simulatorConfig() };
    HubSandbox FHub;
    std::unique_ptr<ErpDatabase> FErp;
    TLibConnection* FHubConnection = nullptr;
    TLibConnection* FErpConnection = nullptr;
    std::shared_ptr<TOskelt> FOskelt;
    std::unique_ptr<SecondProcess> FHubReader;

    static OskeltSimulator::Config simulatorConfig()
    {
        OskeltSimulator::Config config;
        config.token = Token;
        config.companyId = Company;
        return config;
    }
};
