/*
 * Exercises the integration controller's shared behaviour against a real hub file: the order of
 * the creation steps, how the last sync is stored and read back, how errors are joined, the order
 * counters, and the dictionary table that maps ERP ids to platform ids with a hash of what was
 * sent. The fixture builds the hub structure, holds one connection from it, and through FOther,
 * opened on the same file path, creates a produtos table whose single record is the dataset the
 * dictionary hashes. Dictionary rows are read back through FOther, so assertions see what was
 * committed to the file. A fixed clock, moved with set(), drives every stored timestamp.
 */
#include "hub/controller/integration_basic.h"

#include "../model/hub_file.h"
#include "core/library/database/connection.h"
#include "core/library/database/dataset.h"
#include "core/runtime/custom_connection.h"
#include "hub/model/dict.h"
#include "hub/model/utils.h"

#include <QProcess>
#include <memory>
#include <vector>

namespace {

// A platform with a settings table of its own, recording the steps of its creation.
class TTestPlatform : public TIntegrationController
{
public:
    // Keeps the step list without owning it, and points the base class at the plataforma table,
    // which the tests show it uses to store ultima_sincronizacao.
    TTestPlatform(TLibConnection* AConnectionConfig, TLibConnection* AConnection, QStringList* ASteps)
        : TIntegrationController(AConnectionConfig, AConnection)
        , FSteps(ASteps)
    {
        FPlatform = pfOskelt;
        FTableParams = QStringLiteral("plataforma");
    }
    QString Name() const override { return QStringLiteral("Plataforma de Teste"); }
    // IF NOT EXISTS lets the structure be created again on a file that already has the table
    // without failing; it runs on the config connection, the hub connection passed first.
    void CreateStructure() override
    {
        *FSteps << "CreateStructure";
        TLibDataSetUtils::ExecuteSQL(
            FConnectionConfig, "CREATE TABLE IF NOT EXISTS plataforma (ultima_sincronizacao TEXT)");
    }
    // Enabling here is what makes Enabled() true right after creation.
    void LoadConfig() override
    {
        *FSteps << "LoadConfig";
        SetEnabled(true);
    }
    // Records the step, then delegates so the base behaviour the tests check after Sync (errors
    // and orders cleared) still runs.
    void StartSync() override
    {
        *FSteps << "StartSync";
        TIntegrationController::StartSync();
    }

private:
    QStringList* FSteps;
};

// Seconds default to zero, so at(2000, 1, 1, 0, 1) is 00:01:00 on 1 January 2000.
QDateTime at(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond = 0)
{
    return QDateTime(QDate(AYear, AMonth, ADay), QTime(AHour, AMinute, ASecond));
}

// A hub file with its structure, one connection from it as the orchestrator holds, and
// an ERP-side dataset whose current record the dictionary hashes.
class Integration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Builds the hub model structure and then takes a connection from the same configuration,
        // which TearDown must hand back.
        TModelUtils::CreateStructure(nullptr);
        FHubConnection = TModelUtils::DatabaseConnectionConfig()->Connected();
        FOther = std::make_unique<SecondProcess>(FHub.path());
        FOther->exec("create table produtos (codigo varchar(20), nome varchar(60))");
        // The doubled quote is SQL escaping, so the stored code is O'BRIEN, which later tests
        // expect lower-cased as o'brien.
        FOther->exec("insert into produtos values ('O''BRIEN', 'Dipirona')");
        FRecords = std::make_unique<TLibDataSet>(nullptr, FOther->db());
        FRecords->AddSQL("select codigo, nome from produtos");
        // Opening the dataset gives it a current record; TDict hashes that record, and tests
        // compare against FRecords->Hash().
        FRecords->Open();
    }
    void TearDown() override
    {
        // The dataset and the platform, which holds FHubConnection, are released before that
        // connection goes back to the configuration.
        FRecords.reset();
        FPlatform.reset();
        TModelUtils::DatabaseConnectionConfig()->Disconnected(FHubConnection);
    }

    // The platform is created once per test on first use, and creation itself runs
    // CreateStructure, LoadConfig and StartSync, so FSteps is already filled after the first call.
    std::shared_ptr<TTestPlatform> platform()
    {
        if (!FPlatform)
            FPlatform = TIntegrationController::New<TTestPlatform>(FHubConnection, nullptr, &FSteps);
        return FPlatform;
    }
    // Every dict built here hashes FRecords' current record, so changing produtos and reopening
    // FRecords changes what InsertDict stores.
    TDict record(const QString& AEntity, const QString& AIDERP, const QString& AIDPlatform)
    {
        TDict dict;
        dict.entity = AEntity;
        dict.id_erp = AIDERP;
        dict.id_platform = AIDPlatform;
        dict.setDataSet(FRecords.get());
        return dict;
    }
    QStringList dictRows() const
    {
        // Rows come back in insertion order, with columns joined by "|" and nulls shown as <null>,
        // as the expectations show.
        return FOther->rows("select platform, entity, id_erp, id_platform, hash, ultima_sincronizacao from dict "
                            "order by rowid");
    }

    HubFile FHub;
    FixedClock& FClock = FHub.clock(); // 07/03/2025 10:00
    TLibConnection* FHubConnection = nullptr;
    std::unique_ptr<SecondProcess> FOther;
    std::unique_ptr<TLibDataSet> FRecords;
    QStringList FSteps;
    std::shared_ptr<TTestPlatform> FPlatform;
};

} // namespace

TEST(Dict, CreateAndResetKeepWhatDescribesTheEntity)
{
    TDict dict;
    // A fresh dict analyses the response, does not repeat, and has no dataset.
    EXPECT_TRUE(dict.analyse_response());
    EXPECT_FALSE(dict.repeat());
    EXPECT_TRUE(dict.entity.isEmpty() && dict.entity_db.isEmpty() && dict.id_platform_name.isEmpty());
    EXPECT_EQ(dict.DataSet(), nullptr);

    TJSON body = TJSON::object();
    dict.entity = "produtos";
    dict.entity_db = "kvt_produtos";
    dict.id_platform_name = "id_produto";
    dict.id_erp = "10";
    dict.id_platform = "abc";
    dict.set_analyse_response(false);
    dict.set_repeat(true);
    dict.setJSON(&body);
    // Reset clears the ids and restores both flags to their defaults, but keeps the fields that
    // describe the entity and the JSON pointer.
    dict.Reset();
    EXPECT_TRUE(dict.id_erp.isEmpty() && dict.id_platform.isEmpty());
    EXPECT_TRUE(dict.analyse_response());
    EXPECT_FALSE(dict.repeat());
    EXPECT_EQ(dict.entity, "produtos");
    EXPECT_EQ(dict.entity_db, "kvt_produtos");
    EXPECT_EQ(dict.id_platform_name, "id_produto");
    EXPECT_EQ(dict.JSON(), &body);
}

TEST_F(Integration, CreationRunsTheOverridableStepsInOrder)
{
    auto integration = platform();
    EXPECT_EQ(FSteps, QStringList({ "CreateStructure", "LoadConfig", "StartSync" }));
    EXPECT_TRUE(integration->Enabled());
    EXPECT_EQ(integration->Name(), "Plataforma de Teste");
    EXPECT_EQ(integration->ConnectionConfig(), FHubConnection);
    EXPECT_EQ(integration->Connection(), nullptr);
    EXPECT_EQ(integration->Orders(), 0);
    EXPECT_EQ(integration->StartLastSync(), TDateTime(0));
    EXPECT_EQ(integration->TimeLastSync(), TDateTime(0));
    // With nothing configured, the static JSONConfig throws.
    EXPECT_THROW(TIntegrationController::JSONConfig(), Exception);

    // Through the interface, Sync is the platform's and returns the same object.
    std::shared_ptr<IIntegration> asInterface = integration;
    asInterface->AddError("x");
    asInterface->IncOrders();
    // Sync reaches the platform's StartSync and returns the same object, with errors and orders
    // cleared.
    EXPECT_EQ(asInterface->Sync(), asInterface);
    EXPECT_EQ(FSteps.last(), "StartSync");
    EXPECT_TRUE(asInterface->Errors().isEmpty());
    EXPECT_EQ(asInterface->Orders(), 0);
}

TEST_F(Integration, LastSyncWithoutAStoredValueIsTheYear2000)
{
    // With no row in plataforma, LastSync falls back to 2000-01-01 00:01; a blank stored value
    // gives the same result.
    EXPECT_EQ(platform()->LastSync().toQDateTime(), at(2000, 1, 1, 0, 1));
    FOther->exec("insert into plataforma values ('  ')");
    platform()->Sync();
    EXPECT_EQ(platform()->LastSync().toQDateTime(), at(2000, 1, 1, 0, 1));
    FOther->exec("update plataforma set ultima_sincronizacao = '2024-05-06 00:02:00'");
    platform()->Sync();
    // A stored value is read back five minutes early: 2024-05-06 00:02 becomes 2024-05-05 23:57.
    EXPECT_EQ(platform()->LastSync().toQDateTime(), at(2024, 5, 5, 23, 57));
    // Unreadable: 30 December 1899, five minutes back.
    FOther->exec("update plataforma set ultima_sincronizacao = 'ontem'");
    platform()->Sync();
    EXPECT_EQ(platform()->LastSync().toQDateTime(), at(1899, 12, 29, 23, 55));
}

TEST_F(Integration, AFinishedRunStoresItsStartAndAFailedOneNothing)
{
    auto integration = platform();
    FOther->exec("insert into plataforma values (null)");
    integration->Sync();
    FClock.set(at(2025, 3, 7, 10, 4, 30));
    // FinishSync stores the run's start, 10:00, when the clock stood at Sync, not the 10:04:30
    // finish; LastSync is that start less five minutes, and TimeLastSync is the 4:30 difference.
    EXPECT_EQ(integration->FinishSync(), integration);
    EXPECT_EQ(FOther->rows("select ultima_sincronizacao from plataforma"), QStringList { "2025-03-07 10:00:00" });
    EXPECT_EQ(integration->LastSync().toQDateTime(), at(2025, 3, 7, 9, 55));
    EXPECT_EQ(integration->StartLastSync().toQDateTime(), at(2025, 3, 7, 10, 0));
    EXPECT_EQ(integration->TimeLastSync().toQTime(), QTime(0, 4, 30));

    // A run that reports an error is not finished: the stored start and LastSync stay.
    FClock.set(at(2025, 3, 7, 11, 0));
    integration->Sync();
    integration->AddError("falhou");
    EXPECT_EQ(FOther->rows("select ultima_sincronizacao from plataforma"), QStringList { "2025-03-07 10:00:00" });
    EXPECT_EQ(integration->LastSync().toQDateTime(), at(2025, 3, 7, 9, 55));
}

TEST_F(Integration, ErrorsAreSeparatedByALineOfDashes)
{
    auto integration = platform();
    integration->AddError("primeiro");
    EXPECT_EQ(integration->Errors(), "primeiro\r\n");
    integration->AddError("segundo");
    // The first message ends in CRLF; each later one is preceded by a blank line, fifty dashes and
    // another blank line.
    EXPECT_EQ(integration->Errors(), "primeiro\r\n\r\n" + QString(50, '-') + "\r\n\r\nsegundo\r\n");

    integration->SetOrders(5);
    // IncOrders and DecOrders return the new count.
    EXPECT_EQ(integration->IncOrders(), 6);
    EXPECT_EQ(integration->DecOrders(), 5);
    EXPECT_EQ(integration->Orders(), 5);
    integration->setEnabled(false);
    EXPECT_FALSE(integration->GetEnabled());
}

TEST_F(Integration, DictionaryStoresLowerCasedKeysAndFindsThemInAnyCase)
{
    auto integration = platform();
    const QString hash = FRecords->Hash();
    TDict dict = record("Produtos", "O'BRIEN", "ABC-1");
    integration->InsertDict(dict);
    // Entity, ERP id and platform id are all stored lower-cased, the platform column holds 1 for
    // this platform, and the time is the clock's.
    EXPECT_EQ(dictRows(), QStringList { "1|produtos|o'brien|abc-1|" + hash + "|2025-03-07 10:00:00" });

    // Lookups by entity and ERP id match in any case.
    EXPECT_EQ(integration->GetIDPlatform("PRODUTOS", "o'Brien"), "abc-1");
    QString storedHash, idPlatform;
    EXPECT_TRUE(integration->FindDict("produtos", "O'BRIEN", storedHash, idPlatform));
    EXPECT_EQ(storedHash, hash);
    EXPECT_EQ(idPlatform, "abc-1");
    EXPECT_EQ(integration->GetHash(dict), hash);
    storedHash = "old";
    // A miss clears both output strings, even when they held earlier values.
    EXPECT_FALSE(integration->FindDict("produtos", "nenhum", storedHash, idPlatform));
    EXPECT_TRUE(storedHash.isEmpty() && idPlatform.isEmpty());
    // The platform id is compared as it is given.
    EXPECT_EQ(integration->GetIDERP("produtos", "abc-1"), "o'brien");
    EXPECT_EQ(integration->GetIDERP("produtos", "ABC-1"), "");

    // Rows of another platform are not this one's.
    FOther->exec("insert into dict values (0, 'produtos', 'x9', 'zz', 'h', '')");
    // The row written with platform 0 is ignored, so this lookup finds nothing.
    EXPECT_EQ(integration->GetIDPlatform("produtos", "x9"), "");

    // What another program wrote is read at once.
    FOther->exec("update dict set hash = 'outro' where id_erp = 'o''brien'");
    EXPECT_EQ(integration->GetHash("produtos", "o'brien"), "outro");
}

TEST_F(Integration, BlankKeysWriteNothing)
{
    auto integration = platform();
    // Keys that are empty or only whitespace make InsertDict and DeleteDict do nothing, so no row
    // is ever written.
    for (TDict dict : { record("", "1", "a"), record("produtos", " ", "a"), record("produtos", "1", "\t") }) {
        integration->InsertDict(dict);
        integration->DeleteDict(dict);
    }
    EXPECT_TRUE(dictRows().isEmpty());
    TDict keep = record("", "1", "a");
    integration->DeleteDict(keep);
    // A delete skipped for a blank key leaves the dict's platform id as it was, unlike the delete
    // of a valid key below.
    EXPECT_EQ(keep.id_platform, "a");
}

TEST_F(Integration, SendingAChangedRecordAgainStoresItsNewHash)
{
    auto integration = platform();
    TDict dict = record("formas_pagto", "7", "fp-7");
    integration->InsertDict(dict);
    const QString first = FRecords->Hash();

    FOther->exec("update produtos set nome = 'Dipirona 1g'");
    FRecords->Close();
    FRecords->Open();
    const QString changed = FRecords->Hash();
    ASSERT_NE(changed, first);
    FClock.set(at(2025, 3, 7, 10, 30));
    dict.id_platform = "fp-7";
    // Inserting an existing key updates that row's hash and time instead of adding a second row.
    integration->InsertDict(dict);
    EXPECT_EQ(dictRows(), QStringList { "1|formas_pagto|7|fp-7|" + changed + "|2025-03-07 10:30:00" });

    FClock.set(at(2025, 3, 7, 10, 45));
    FOther->exec("update dict set hash = 'x'");
    // UpdateDict replaces the hash written by another writer with the hash of the current record,
    // and moves the time to 10:45.
    integration->UpdateDict(dict);
    EXPECT_EQ(dictRows(), QStringList { "1|formas_pagto|7|fp-7|" + changed + "|2025-03-07 10:45:00" });
}

TEST_F(Integration, ClearedHashSendsTheRecordAgainAndDeleteNeedsTheStoredId)
{
    auto integration = platform();
    TDict dict = record("produtos", "AB12", "P-1");
    integration->InsertDict(dict);
    FClock.set(at(2025, 3, 7, 11, 0));
    integration->ClearHash("PRODUTOS", "ab12");
    // ClearHash matches the keys in any case, sets the hash to null and moves the time.
    EXPECT_EQ(dictRows(), QStringList { "1|produtos|ab12|p-1|<null>|2025-03-07 11:00:00" });
    // A null hash reads back as an empty string, and FindDict still finds the row.
    EXPECT_EQ(integration->GetHash("produtos", "AB12"), "");
    QString hash, idPlatform;
    EXPECT_TRUE(integration->FindDict("produtos", "ab12", hash, idPlatform));
    EXPECT_TRUE(hash.isEmpty());

    // Delete compares the platform id unchanged: only the stored (lower-case) form matches.
    integration->DeleteDict(dict);
    // Even when no row matched, the dict's platform id is cleared.
    EXPECT_EQ(dict.id_platform, "");
    EXPECT_EQ(dictRows().size(), 1);
    dict.id_platform = idPlatform;
    integration->DeleteDict(dict);
    EXPECT_TRUE(dictRows().isEmpty());
    EXPECT_EQ(dict.id_platform, "");
}

TEST_F(Integration, ARowAnotherWriterLeftWithoutPlatformIdIsCompletedNotDoubled)
{
    auto integration = platform();
    FOther->exec("insert into dict (platform, entity, id_erp, id_platform) values (1, 'produtos', 'x1', null)");
    TDict dict = record("produtos", "X1", "P-1");
    integration->InsertDict(dict);
    // The row with a null platform id is filled in instead of a second row being added.
    EXPECT_EQ(dictRows(), QStringList { "1|produtos|x1|p-1|" + FRecords->Hash() + "|2025-03-07 10:00:00" });
    FOther->exec("update dict set id_platform = ''");
    FClock.set(at(2025, 3, 7, 10, 5));
    // UpdateDict likewise fills in a platform id that was set to an empty string.
    integration->UpdateDict(dict);
    EXPECT_EQ(dictRows(), QStringList { "1|produtos|x1|p-1|" + FRecords->Hash() + "|2025-03-07 10:05:00" });
}

TEST_F(Integration, ARefusedIdLeavesARowWithTheHashAndNoId)
{
    auto integration = platform();
    const QString hash = FRecords->Hash();
    TDict sent = record("formas_pagto", "7", "fp-7");
    integration->InsertDict(sent);
    // Sent again (by a person) and answered with an id the dictionary refuses: the row no longer names the
    // record, but keeps what was sent.
    TDict refused = record("formas_pagto", "7", QString(1025, QLatin1Char('x')));
    // The 1025-character id is refused; the existing row loses its platform id but keeps the hash
    // and time of what was sent.
    integration->InsertRefusedDict(refused);
    EXPECT_EQ(dictRows(), QStringList { "1|formas_pagto|7|<null>|" + hash + "|2025-03-07 10:00:00" });
    QString storedHash = "old", idPlatform = "old";
    // With no platform id, FindDict returns false yet still reports the stored hash and clears the
    // platform id.
    EXPECT_FALSE(integration->FindDict("formas_pagto", "7", storedHash, idPlatform));
    EXPECT_EQ(storedHash, hash);
    EXPECT_TRUE(idPlatform.isEmpty());
    EXPECT_EQ(integration->GetIDPlatform("formas_pagto", "7"), "");
    // A later id the dictionary takes fills the row in.
    integration->InsertDict(sent);
    // The time stays at 10:00 because the clock was not moved.
    EXPECT_EQ(dictRows(), QStringList { "1|formas_pagto|7|fp-7|" + hash + "|2025-03-07 10:00:00" });
}

TEST_F(Integration, WritersOfTheSameRecordsAtOnceLeaveOneRowEach)
{
    auto integration = platform();
    // Three other programs and this one record the same 30 ids as sent, five times over.
    std::vector<std::unique_ptr<QProcess>> others;
    for (const char* tag : { "a-", "b-", "c-" }) {
        auto other = std::make_unique<QProcess>();
        // Each probe gets the hub path, the dict mode, 30 ids, 5 rounds and its own tag.
        other->start(QStringLiteral(TARVO_BINARY_DIR "/tests/hub_file_probe"),
            { FHub.path(), QStringLiteral("dict"), QStringLiteral("30"), QStringLiteral("5"),
                QString::fromLatin1(tag) });
        // Waits up to 30 seconds for each probe to start, before this process begins writing.
        ASSERT_TRUE(other->waitForStarted(30000));
        others.push_back(std::move(other));
    }
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 30; ++i) {
            TDict dict = record("produtos", QStringLiteral("ID%1").arg(i), QStringLiteral("M-%1").arg(i));
            integration->InsertDict(dict);
            // Each round both inserts and updates every id, so this process competes with the
            // probes on both paths.
            integration->UpdateDict(dict);
        }
    }
    for (const auto& other : others) {
        // Each probe gets up to 120 seconds to finish and must print "recorded"; its stderr is
        // shown when it does not.
        ASSERT_TRUE(other->waitForFinished(120000));
        EXPECT_EQ(QString::fromUtf8(other->readAllStandardOutput()).trimmed(), "recorded")
            << other->readAllStandardError().toStdString();
    }
    // Exactly one row per id, with no duplicates from the four writers.
    EXPECT_EQ(FOther->scalar("select count(*) from dict").toInt(), 30);
    EXPECT_EQ(
        FOther->scalar("select count(distinct id_erp) from dict where platform = 1 and entity = 'produtos'").toInt(),
        30);
    // The row holds the platform id one of the writers was given for that record.
    QString hash, idPlatform;
    EXPECT_TRUE(integration->FindDict("produtos", "id7", hash, idPlatform));
    EXPECT_TRUE(idPlatform.endsWith("7")) << idPlatform.toStdString();
}
