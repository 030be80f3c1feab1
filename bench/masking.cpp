// Masking the secrets of a large text: an exception-log entry that quotes an answer with
// 10,000 and 80,000 "token" values on one line, through the masking alone and through the
// exception log (masking, cut, append), with the platform token and passwords configured.
#include "bench_main.h"
#include "core/library/database/connection.h"
#include "core/runtime/secrets.h"
#include "hub/controller/sync.h"
#include "hub/model/utils.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// [{"id": 1, "token": "v…"}, …] on one line.
QString answerWithTokens(int ACount)
{
    QString text = QStringLiteral("Resposta da plataforma: [");
    for (int i = 0; i < ACount; ++i)
        text += QStringLiteral("{\"id\": %1, \"token\": \"v%2-QZ\"}, ").arg(i).arg(i, 8, 10, QLatin1Char('0'));
    return text + QStringLiteral("]");
}

// A hub whose orchestrator writes its logs in a temporary folder; no platform runs.
class Hub
{
public:
    Hub()
    {
        TModelUtils::setDatabaseConfig(FDir.filePath(QStringLiteral("Tarvo.db")));
        TModelUtils::CreateStructure(nullptr);
        TModelUtils::DatabaseConnectionConfig()->ExecuteSQL(
            QStringLiteral("insert into config (username, password, os_authent, server, database, port, "
                           "type_database, sync_interval, log) values ('SYSDBA', ?, 0, '', ?, 0, 2, 15, 1)"),
            { TModelUtils::CryptConfig(QStringLiteral("senha-do-erp")), FDir.filePath(QStringLiteral("erp.db")) });
        TSecrets::Add(QStringLiteral("tk9Xa7Qm2Lp4"));
        TSync::setPlatformFactories({});
        TSync::setLogFolder(FDir.path());
        TSync::getInstance()->Prepare();
    }
    ~Hub() { TSync::releaseInstance(); }

private:
    QTemporaryDir FDir;
};

Hub* gHub = nullptr;

void BM_Mask(benchmark::State& state)
{
    const QString text = answerWithTokens(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(TSecrets::Mask(text));
    state.counters["chars"] = double(text.size());
}
BENCHMARK(BM_Mask)->Arg(10000)->Arg(80000)->Unit(benchmark::kMillisecond);

void BM_ExceptionLog(benchmark::State& state)
{
    const QString text = answerWithTokens(int(state.range(0)));
    for (auto _ : state) {
        TSync::getInstance()->AddErrorLog(text);
        state.PauseTiming();
        QFile::remove(TSync::ErrorLogFileName());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ExceptionLog)->Arg(10000)->Arg(80000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks<QCoreApplication>(argc, argv, gHub);
}
