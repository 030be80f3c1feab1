// One hub beside one ERP database and the platform simulator, as a writer run finds them: the hub file with
// its tables and settings row pointing at the ERP, the Oskelt integration (disabled, so no Redis) over one
// connection of each, the client's credentials and base URL pointed at the simulator, the hand-set clock and
// the run log in a folder of the test's own.
#pragma once

#include "../model/hub_file.h"
#include "core/library/database/connection.h"
#include "core/library/database/custom_connection.h"
#include "core/library/database/dataset.h"
#include "core/library/settings/system_settings.h"
#include "hub/controller/oskelt_sync.h"
#include "hub/controller/sync.h"
#include "hub/norvane/oskelt_api_v2.h"
#include "support/erp_fixture.h"
#include "support/fixed_clock.h"
#include "support/oskelt_simulator.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

class WriterRun
{
public:
    static constexpr const char* Token = "tok-writers";
    static constexpr const char* Company = "emp-7";

    explicit WriterRun(ErpEngine AEngine = ErpEngine::SQLite)
        : FErp(std::make_unique<ErpDatabase>(AEngine))
    {
        FSimulator.start();
        TSystemSettings::SetFolder(QStringLiteral("/nonexistent-tarvo-settings"));
        TSystemSettings::Override(QStringLiteral("Oskelt"), QStringLiteral("BaseUrl"), FSimulator.baseUrl());
        TSync::setLogFolder(FLogs.path());
        TModelUtils::CreateStructure(nullptr);
        FErp->pointHubAt();
        FHubConnection = TModelUtils::DatabaseConnectionConfig()->Connected();
        FErpConnection = TModelUtils::DatabaseConnection()->Connected();
        FOskelt = TOskelt::Create(FHubConnection, FErpConnection, nullptr);
        TOskeltAPI::Configure(QString::fromLatin1(Token), QString::fromLatin1(Company), QString());
    }
    ~WriterRun()
    {
        FOskelt.reset();
        TSync::releaseInstance();
        TModelUtils::DatabaseConnection()->Disconnected(FErpConnection);
        TModelUtils::DatabaseConnectionConfig()->Disconnected(FHubConnection);
        TOskeltAPI::Configure(QString(), QString(), QString());
        TSync::setLogFolder(QString());
        TSystemSettings::SetFolder(QString());
        TSystemSettings::Reload();
    }
    WriterRun(const WriterRun&) = delete;
    WriterRun& operator=(const WriterRun&) = delete;

    ErpDatabase& erp() { return *FErp; }
    OskeltSimulator& simulator() { return FSimulator; }
    FixedClock& clock() { return FClock; }
    TOskelt& oskelt() { return *FOskelt; }
    const HubFile& hubFile() const { return FHub; }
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
        FClock.clearSleeps();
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
    QStringList syncLog() const
    {
        QFile file(TSync::SyncLogFileName());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            lines << line.section(QLatin1Char(' '), 1);
        return lines;
    }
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
    FixedClock FClock;
    HubFile FHub;
    QTemporaryDir FLogs;
    std::unique_ptr<ErpDatabase> FErp;
    OskeltSimulator FSimulator { simulatorConfig() };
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
