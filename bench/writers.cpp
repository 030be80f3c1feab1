// The products writer on 20,000 generated products of a SQLite ERP against the in-process platform simulator, the
// pause between records set to nothing:
//   BM_FirstRun     every product posted (20,000 POSTs and dictionary rows);
//   BM_SecondRun    nothing changed (reading, hashing, the dictionary and barcode look-ups, no request);
//   BM_CurlAlone    the floor of the requests: the same 20,000 bodies posted straight through the libcurl transport
//                   to the same simulator, with no ERP, no dictionary and no hub code;
//   BM_DictAlone    the floor of the dictionary: the look-up and the insert of each product's row, each insert its
//                   own commit as the writer makes it, straight on the SQLite library in the same hub file.
// The hub's own cost per product is (BM_FirstRun - BM_CurlAlone - BM_DictAlone) / 20,000.
#include "bench_main.h"
#include "core/library/database/connection.h"
#include "core/library/database/dataset.h"
#include "core/library/settings/system_settings.h"
#include "core/library/strings/strings.h"
#include "core/runtime/custom_connection.h"
#include "core/runtime/datetime.h"
#include "hub/controller/oskelt_produtos.h"
#include "hub/controller/oskelt_sync.h"
#include "hub/controller/sync.h"
#include "hub/model/utils.h"
#include "hub/norvane/oskelt_api_v2.h"
#include "hub/restapireader/transport_curl.h"
#include "support/hub/erp_fixture.h"
#include "support/hub/oskelt_simulator.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

namespace {

constexpr int kProducts = 20000;
constexpr const char* kToken = "tok-bench";
constexpr const char* kCompany = "emp-bench";

// Real time, pauses of nothing.
class TNoPauseClock : public TClock
{
public:
    void sleep(qint64) override { }
};

OskeltSimulator::Config simulatorConfig()
{
    OskeltSimulator::Config config;
    config.token = kToken;
    config.companyId = kCompany;
    config.keepAlive = true;
    return config;
}

// The hub beside the ERP: the hub file pointed at the ERP, the integration over one
// connection of each, the client's credentials.
class Bench
{
public:
    Bench()
        : FErp(FDir.filePath(QStringLiteral("erp.db")))
    {
        TClock::install(&FClock);
        FErp.generate(kProducts);
        TSystemSettings::SetFolder(FDir.path());
        TModelUtils::setDatabaseConfig(FDir.filePath(QStringLiteral("Tarvo.db")));
        TSync::setLogFolder(FDir.path());
        TModelUtils::CreateStructure(nullptr);
        FErp.pointHubAt();
        FHubConnection = TModelUtils::DatabaseConnectionConfig()->Connected();
        FErpConnection = TModelUtils::DatabaseConnection()->Connected();
        FOskelt = TOskelt::Create(FHubConnection, FErpConnection, nullptr);
        TOskeltAPI::Configure(QString::fromLatin1(kToken), QString::fromLatin1(kCompany), QString());
    }
    ~Bench()
    {
        stopSimulator();
        FOskelt.reset();
        TSync::releaseInstance();
        TModelUtils::DatabaseConnection()->Disconnected(FErpConnection);
        TModelUtils::DatabaseConnectionConfig()->Disconnected(FHubConnection);
        TModelUtils::Finalize();
        TClock::install(nullptr);
    }

    // A new platform with no product, and a dictionary that knows none.
    void freshPlatform()
    {
        stopSimulator();
        TLibDataSetUtils::ExecuteSQL(FHubConnection, QStringLiteral("delete from dict"));
        FSimulator = std::make_unique<OskeltSimulator>(simulatorConfig());
        FSimulator->start();
        TSystemSettings::Override(QStringLiteral("Oskelt"), QStringLiteral("BaseUrl"), FSimulator->baseUrl());
    }
    int run()
    {
        FOskelt->StartSync();
        return TControllerProdutos::Sync(*FOskelt);
    }
    QString errors() const { return FOskelt->Errors(); }
    QString hubPath() const { return FDir.filePath(QStringLiteral("Tarvo.db")); }
    OskeltSimulator& simulator() { return *FSimulator; }

private:
    void stopSimulator()
    {
        // The transport's open connections go first, so the server's stop does not wait on them.
        TRESTTransport::SetDefault(nullptr);
        FSimulator.reset();
    }

    TNoPauseClock FClock;
    QTemporaryDir FDir;
    ErpDatabase FErp;
    TLibConnection* FHubConnection = nullptr;
    TLibConnection* FErpConnection = nullptr;
    std::shared_ptr<TOskelt> FOskelt;
    std::unique_ptr<OskeltSimulator> FSimulator;
};

Bench* gBench = nullptr;

void perProduct(benchmark::State& state)
{
    state.counters["per_product"] = benchmark::Counter(
        double(kProducts), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_FirstRun(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        gBench->freshPlatform();
        state.ResumeTiming();
        if (gBench->run() != 0) {
            state.SkipWithError(gBench->errors().toStdString().c_str());
            break;
        }
    }
    if (gBench->simulator().products().size() != size_t(kProducts))
        state.SkipWithError("not every product reached the platform");
    perProduct(state);
}
BENCHMARK(BM_FirstRun)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_SecondRun(benchmark::State& state)
{
    gBench->freshPlatform();
    gBench->run();
    const size_t before = gBench->simulator().requestCount();
    for (auto _ : state) {
        if (gBench->run() != 0) {
            state.SkipWithError(gBench->errors().toStdString().c_str());
            break;
        }
    }
    if (gBench->simulator().requestCount() != before)
        state.SkipWithError("an unchanged product was sent");
    perProduct(state);
}
BENCHMARK(BM_SecondRun)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_CurlAlone(benchmark::State& state)
{
    // The bodies the writer sends, built beforehand.
    std::vector<QByteArray> bodies;
    bodies.reserve(kProducts);
    for (int i = 0; i < kProducts; ++i) {
        const ErpProduct p = ErpGenerator::product(i);
        TJSON body = { { "codigo", p.codigo.toStdString() }, { "nome", p.nome.toStdString() },
            { "valor", p.valor.toDouble() }, { "descricao", p.descricao.toStdString() },
            { "indisponivel", p.indisponivel.toInt() != 0 }, { "quantidade_caixa", p.quantidade_caixa.toDouble() },
            { "inativo", p.inativo.toInt() != 0 }, { "estoque", p.estoque.toInt() },
            { "principio_ativo", p.principio_ativo.toStdString() }, { "valor_promocao", p.valor_promocao.toDouble() },
            { "ignore_hash_api", TLibStr::StrRandom(20, false, false).toStdString() },
            { "lista_codigo_barras", TJSON::array({ p.codigo_barras.toStdString() }) },
            { "codigo_barras", p.codigo_barras.toStdString() } };
        bodies.push_back(LibJson::toUtf8(body));
    }
    for (auto _ : state) {
        state.PauseTiming();
        gBench->freshPlatform();
        TRESTTransportRequest request;
        request.Method = QStringLiteral("POST");
        request.URL = gBench->simulator().baseUrl() + QStringLiteral("v2/produto");
        request.Headers
            = { { QStringLiteral("Authorization"), QStringLiteral("Bearer ") + QString::fromLatin1(kToken) },
                  { QStringLiteral("x-id-empresa"), QString::fromLatin1(kCompany) },
                  { QStringLiteral("Content-Type"), QStringLiteral("application/json") } };
        request.HasBody = true;
        auto transport = TRESTTransport::Default();
        state.ResumeTiming();
        for (const QByteArray& body : bodies) {
            request.Body = body;
            if (transport->Perform(request).StatusCode != 200) {
                state.SkipWithError("a POST was refused");
                break;
            }
        }
    }
    perProduct(state);
}
BENCHMARK(BM_CurlAlone)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_DictAlone(benchmark::State& state)
{
    sqlite3* db = OpenHubFileAlone(gBench->hubPath(), state);
    if (!db)
        return;
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(
        db, "Select id_platform From dict Where platform = 1 and entity = 'chao' and id_erp = ?", -1, &select, nullptr);
    sqlite3_prepare_v2(db,
        "Insert into dict (platform, entity, id_erp, id_platform, hash, ultima_sincronizacao) values (1, 'chao', ?, ?, "
        "?, '2025-03-07 10:00:00')",
        -1, &insert, nullptr);
    const QByteArray hash(64, 'a');
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3_exec(db, "Delete from dict Where entity = 'chao'", nullptr, nullptr, nullptr);
        state.ResumeTiming();
        for (int i = 0; i < kProducts; ++i) {
            const QByteArray id = QByteArray::number(i);
            sqlite3_bind_text(select, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            sqlite3_step(select);
            sqlite3_reset(select);
            sqlite3_bind_text(insert, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, hash.constData(), int(hash.size()), SQLITE_TRANSIENT);
            const bool done = sqlite3_step(insert) == SQLITE_DONE;
            sqlite3_reset(insert);
            if (!done) {
                state.SkipWithError(sqlite3_errmsg(db));
                break;
            }
        }
    }
    sqlite3_exec(db, "Delete from dict Where entity = 'chao'", nullptr, nullptr, nullptr);
    sqlite3_finalize(select);
    sqlite3_finalize(insert);
    sqlite3_close(db);
    perProduct(state);
}
BENCHMARK(BM_DictAlone)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks<QCoreApplication>(argc, argv, gBench, [] { TLibDatabaseConnection::Shutdown(); });
}
