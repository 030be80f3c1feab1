// The real Tarvo on a large pharmacy: "Tarvo /sync -all" as a child process, a SQLite ERP of 20,000 products (8
// payment methods, 50 cancelled orders) and 2,000 pending orders on the platform simulator (a process of its own),
// the pause between records shortened to nothing (see below for other sizes and a MariaDB ERP):
//   BM_FirstRun    everything sent and imported;
//   BM_SecondRun   nothing changed since (reading, hashing, the dictionary and barcode look-ups, no record sent).
// Counters: the run's wall time, Tarvo's own CPU time (wait4 of the child) per record, its peak resident memory,
// and the CPU per record outside HTTP: Tarvo's CPU less what its requests cost libcurl, measured here as the CPU of
// sending as many requests of the same size from this process.
#include "hub/restapireader/transport.h"
#include "hub/restapireader/transport_curl.h"
#include "support/hub/hub_run.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>

namespace {

// Other sizes for a look at one part: TARVO_LOAD_PRODUCTS, TARVO_LOAD_ORDERS; TARVO_LOAD_ERP=mariadb puts the ERP on a
// MariaDB server (SQLite by default, whose own locking, journal and flushes then run inside Tarvo).
int size(const char* AName, int ADefault)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(AName, &ok);
    return ok && value >= 0 ? value : ADefault;
}

const int kProducts = size("TARVO_LOAD_PRODUCTS", 20000);
const int kOrders = size("TARVO_LOAD_ORDERS", 2000);
constexpr int kPaymentMethods = 8;
constexpr int kCancelled = 50;
const int kRecords = kProducts + kOrders + kPaymentMethods + kCancelled;

double selfCpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// The CPU this process spends on ARequests requests of about a product body's size to the simulator, in ms per
// request: what libcurl costs Tarvo for each of its requests.
double curlCpuMsPerRequest(const QString& ABaseUrl, int ARequests)
{
    TRESTTransportCurl transport;
    TRESTTransportRequest request;
    request.Method = QStringLiteral("POST");
    request.URL = ABaseUrl + QStringLiteral("v2/medida");
    request.Headers = { { QStringLiteral("Content-Type"), QStringLiteral("application/json") } };
    request.HasBody = true;
    request.Body = QByteArray(420, 'x');
    const double start = selfCpuMs();
    for (int i = 0; i < ARequests; ++i)
        transport.Perform(request);
    return (selfCpuMs() - start) / ARequests;
}

HubRunOptions loadOptions()
{
    HubRunOptions options;
    options.Products = kProducts;
    options.Orders = kOrders;
    options.PaymentMethods = kPaymentMethods;
    options.CancelledOrders = kCancelled;
    options.SleepScale = 0;
    if (qEnvironmentVariable("TARVO_LOAD_ERP") == QLatin1String("mariadb")) {
        options.Engine = ErpEngine::MariaDb;
        TestServers::mariadb();
    }
    return options;
}

struct Measured
{
    ChildProcess::Result Run;
    size_t Requests = 0;
};

Measured measure(HubRun& AHub, int AEpoch)
{
    AHub.simulator().setEpoch(AEpoch);
    const size_t before = AHub.simulator().state()["requests"].get<size_t>();
    Measured m;
    m.Run = AHub.sync(60 * 60 * 1000);
    m.Requests = AHub.simulator().state()["requests"].get<size_t>() - before;
    return m;
}

void report(benchmark::State& AState, const Measured& AMeasured, double ACurlMsPerRequest)
{
    const double cpuUs = AMeasured.Run.CpuMs * 1000.0;
    AState.counters["wall_s"] = AMeasured.Run.WallMs / 1000.0;
    AState.counters["tarvo_cpu_s"] = AMeasured.Run.CpuMs / 1000.0;
    AState.counters["tarvo_system_cpu_s"] = AMeasured.Run.SystemCpuMs / 1000.0;
    AState.counters["requests"] = double(AMeasured.Requests);
    AState.counters["cpu_us_per_record"] = cpuUs / kRecords;
    AState.counters["curl_cpu_us_per_request"] = ACurlMsPerRequest * 1000.0;
    AState.counters["cpu_us_per_record_outside_http"]
        = (cpuUs - ACurlMsPerRequest * 1000.0 * double(AMeasured.Requests)) / kRecords;
    AState.counters["peak_rss_MB"] = AMeasured.Run.MaxRssKb / 1024.0;
}

HubRun* gHub = nullptr;
double gCurlMsPerRequest = 0;

void BM_FirstRun(benchmark::State& state)
{
    Measured m;
    for (auto _ : state) {
        m = measure(*gHub, 1);
        state.SetIterationTime(m.Run.WallMs / 1000.0);
    }
    if (m.Run.Code != 0) {
        state.SkipWithError(("Tarvo ended with " + std::to_string(m.Run.Code) + ": "
            + gHub->install().errorLog().left(2000).toStdString())
                                .c_str());
        return;
    }
    const HubRun::Report check = gHub->check();
    std::printf("first run: %s; %lld faults\n", qPrintable(check.summary()), qlonglong(check.Faults.size()));
    for (const QString& fault : check.Faults.mid(0, 20))
        std::printf("  %s\n", qPrintable(fault));
    if (!check.Faults.isEmpty())
        state.SkipWithError("the end state is wrong");
    gCurlMsPerRequest = curlCpuMsPerRequest(gHub->simulator().baseUrl(), int(m.Requests));
    report(state, m, gCurlMsPerRequest);
}
BENCHMARK(BM_FirstRun)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();

void BM_SecondRun(benchmark::State& state)
{
    Measured m;
    for (auto _ : state) {
        m = measure(*gHub, 2);
        state.SetIterationTime(m.Run.WallMs / 1000.0);
    }
    if (m.Run.Code != 0)
        state.SkipWithError(("Tarvo ended with " + std::to_string(m.Run.Code)).c_str());
    report(state, m, gCurlMsPerRequest);
}
BENCHMARK(BM_SecondRun)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    int code = 0;
    try {
        HubRun hub(loadOptions());
        gHub = &hub;
        benchmark::RunSpecifiedBenchmarks();
        gHub = nullptr;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        code = 1;
    }
    benchmark::Shutdown();
    return code;
}
