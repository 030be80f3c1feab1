// The id dictionary on a hub file as the record writers use it: 20,000 look-ups of a
// record's platform id and hash, and 20,000 records written after a send (a new row, or
// the new hash of a row that exists).
#include "hub/model/dict.h"
#include "core/library/database/connection.h"
#include "core/library/database/custom_connection.h"
#include "core/library/database/dataset.h"
#include "hub/controller/integration_basic.h"
#include "hub/model/utils.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kRecords = 20000;

class TBenchPlatform : public TIntegrationController
{
public:
    TBenchPlatform(TLibConnection* AConnectionConfig)
        : TIntegrationController(AConnectionConfig, nullptr)
    {
        FPlatform = pfOskelt;
    }
    QString Name() const override { return QStringLiteral("bench"); }
};

// The hub file with its structure, one connection held as the orchestrator holds it, a
// platform, and a one-record dataset whose hash every write stores.
class Hub
{
public:
    Hub()
    {
        TModelUtils::setDatabaseConfig(FDir.filePath(QStringLiteral("Tarvo.db")));
        TModelUtils::CreateStructure(nullptr);
        FConnection = TModelUtils::DatabaseConnectionConfig()->Connected();
        FPlatform = TIntegrationController::New<TBenchPlatform>(FConnection);

        FErp = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_erp"));
        FErp.setDatabaseName(QStringLiteral(":memory:"));
        FErp.open();
        QSqlQuery q(FErp);
        q.exec(QStringLiteral("create table p (codigo varchar(20), nome varchar(60), valor numeric(15,2))"));
        q.exec(QStringLiteral("insert into p values ('100200', 'Dipirona Sódica 500mg', 12.5)"));
        FRecord = std::make_unique<TLibDataSet>(nullptr, FErp);
        FRecord->AddSQL(QStringLiteral("select codigo, nome, valor from p"));
        FRecord->Open();
    }
    ~Hub()
    {
        FRecord.reset();
        FPlatform.reset();
        TModelUtils::DatabaseConnectionConfig()->Disconnected(FConnection);
        TModelUtils::Finalize();
        FErp.close();
        FErp = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("bench_erp"));
    }

    TBenchPlatform& platform() { return *FPlatform; }
    TLibConnection* connection() { return FConnection; }

    // Every record in the dictionary, written in one transaction.
    void fill()
    {
        QSqlDatabase db = FConnection->Database();
        db.transaction();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("insert into dict (platform, entity, id_erp, id_platform, hash, ultima_sincronizacao) "
                                 "select 1, 'produtos', ?, ?, ?, '2025-03-07 10:00:00' where not exists (select 1 from "
                                 "dict where platform = 1 and entity = 'produtos' and id_erp = ?)"));
        const QString hash = FRecord->Hash();
        for (int i = 0; i < kRecords; ++i) {
            const QString id = QStringLiteral("%1").arg(100000 + i);
            q.addBindValue(id);
            q.addBindValue(QStringLiteral("plat-%1").arg(i));
            q.addBindValue(hash);
            q.addBindValue(id);
            q.exec();
        }
        db.commit();
    }
    TLibDataSet* record() { return FRecord.get(); }

private:
    QTemporaryDir FDir;
    TLibConnection* FConnection = nullptr;
    std::shared_ptr<TBenchPlatform> FPlatform;
    QSqlDatabase FErp;
    std::unique_ptr<TLibDataSet> FRecord;
};

Hub* gHub = nullptr;

QString erpId(int i)
{
    return QStringLiteral("%1").arg(100000 + i);
}

void UpsertAll(TDict& ADict)
{
    for (int i = 0; i < kRecords; ++i) {
        ADict.id_erp = erpId(i);
        ADict.id_platform = QStringLiteral("PLAT-%1").arg(i);
        gHub->platform().InsertDict(ADict);
    }
}

// 20,000 InsertDict calls as the writers make them, each its own transaction: new rows
// on the first pass, new hashes of existing rows after. The disk's flush of every commit
// is most of the time.
void BM_Upsert20000(benchmark::State& state)
{
    TDict dict;
    dict.entity = QStringLiteral("produtos");
    dict.setDataSet(gHub->record());
    for (auto _ : state)
        UpsertAll(dict);
    state.counters["records"] = kRecords;
}
BENCHMARK(BM_Upsert20000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same calls inside one transaction: what the dictionary's statements cost without
// the flushes.
void BM_Upsert20000OneTransaction(benchmark::State& state)
{
    TDict dict;
    dict.entity = QStringLiteral("formas_pagto");
    dict.setDataSet(gHub->record());
    for (auto _ : state) {
        QSqlDatabase db = gHub->connection()->Database();
        db.transaction();
        UpsertAll(dict);
        db.commit();
    }
    state.counters["records"] = kRecords;
}
BENCHMARK(BM_Upsert20000OneTransaction)->Unit(benchmark::kMillisecond)->Iterations(2);

// 20,000 FindDict calls, the writers' check of whether a record must be sent; the rows
// are there beforehand (written in one go, as the upserts above would leave them).
void BM_Lookup20000(benchmark::State& state)
{
    gHub->fill();
    QString hash, idPlatform;
    for (auto _ : state) {
        int found = 0;
        for (int i = 0; i < kRecords; ++i)
            found += gHub->platform().FindDict(QStringLiteral("produtos"), erpId(i), hash, idPlatform) ? 1 : 0;
        if (found != kRecords)
            state.SkipWithError("a record is missing from the dictionary");
    }
    state.counters["records"] = kRecords;
}
BENCHMARK(BM_Lookup20000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    gHub = new Hub();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete gHub;
    TLibDatabaseConnection::Shutdown();
    return 0;
}
