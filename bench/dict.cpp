// The id dictionary on a hub file as the record writers use it: 20,000 look-ups of a
// record's platform id and hash, and 20,000 records written after a send (a new row, or
// the new hash of a row that exists).
#include "hub/model/dict.h"
#include "bench_main.h"
#include "core/library/database/connection.h"
#include "core/library/database/dataset.h"
#include "core/runtime/custom_connection.h"
#include "hub/controller/integration_basic.h"
#include "hub/model/utils.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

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
    QString path() const { return FDir.filePath(QStringLiteral("Tarvo.db")); }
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
// on the first run, new hashes of the same rows on the second ("Again"). Most of the
// time is the engine's own work at each commit (see the floor below).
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
BENCHMARK(BM_Upsert20000)->Name("BM_Upsert20000Again")->Unit(benchmark::kMillisecond)->Iterations(1);

// The floor under the figures above: the same statements, prepared once, run straight on
// the SQLite library over a connection of its own (the file in WAL mode, synchronous
// NORMAL), one commit per record. The rest of BM_Upsert20000 is this system's own cost;
// most of the floor is the engine appending the changed pages of the table and its six
// indexes to the log at every commit.
void BM_Upsert20000SQLiteAlone(benchmark::State& state)
{
    sqlite3* db = OpenHubFileAlone(gHub->path(), state);
    if (!db)
        return;
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(
        db, "Select id_platform From dict Where platform = 1 and entity = 'chao' and id_erp = ?", -1, &select, nullptr);
    sqlite3_prepare_v2(db,
        "Insert into dict (platform, entity, id_erp, id_platform, hash, ultima_sincronizacao) values "
        "(1, 'chao', ?, ?, ?, ?)",
        -1, &insert, nullptr);
    sqlite3_prepare_v2(db,
        "Update dict Set hash = ?, ultima_sincronizacao = ? Where platform = 1 and entity = 'chao' and id_erp = ?", -1,
        &update, nullptr);
    const QByteArray hash = gHub->record()->Hash().toUtf8();
    for (auto _ : state) {
        for (int i = 0; i < kRecords; ++i) {
            const QByteArray id = erpId(i).toUtf8();
            const QByteArray platform = QStringLiteral("plat-%1").arg(i).toUtf8();
            const QByteArray now
                = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toUtf8();
            sqlite3_bind_text(select, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            const bool found = sqlite3_step(select) == SQLITE_ROW;
            sqlite3_reset(select);
            sqlite3_stmt* write = found ? update : insert;
            if (found) {
                sqlite3_bind_text(update, 1, hash.constData(), int(hash.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(update, 2, now.constData(), int(now.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(update, 3, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_text(insert, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(insert, 2, platform.constData(), int(platform.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(insert, 3, hash.constData(), int(hash.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(insert, 4, now.constData(), int(now.size()), SQLITE_TRANSIENT);
            }
            const bool done = sqlite3_step(write) == SQLITE_DONE;
            sqlite3_reset(write);
            if (!done) {
                state.SkipWithError(sqlite3_errmsg(db));
                break;
            }
        }
    }
    sqlite3_finalize(select);
    sqlite3_finalize(insert);
    sqlite3_finalize(update);
    sqlite3_close(db);
    state.counters["records"] = kRecords;
}
BENCHMARK(BM_Upsert20000SQLiteAlone)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Upsert20000SQLiteAlone)
    ->Name("BM_Upsert20000SQLiteAloneAgain")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The same calls inside one transaction: what the dictionary's statements cost without
// a commit each.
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
    return RunBenchmarks<QCoreApplication>(argc, argv, gHub, [] { TLibDatabaseConnection::Shutdown(); });
}
