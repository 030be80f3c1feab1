// One run of "Tarvo /sync -all" meeting one failure of the platform: 429 answers with every kind of reset header,
// 5xx answers, an answer that hangs past the hub's time limit, a connection closed without an answer. Each run ends
// within its bounds with a retry or a logged error; the run after it, on a healthy platform, completes, and then
// nothing is lost, nothing imported twice, and a record is on the platform twice only where its answer never
// reached the hub.
#include "support/hub/hub_run.h"

#include <gtest/gtest.h>
#include <ostream>

namespace {

using Fault = OskeltSimulator::Fault;
using NameCase = OskeltSimulator::RateLimit::NameCase;

struct PlatformFault
{
    const char* Name;
    Fault TheFault;
    // The run retries and ends well (0), or logs the error and ends with 1.
    int Code = 0;
    // Every request the fault met is sent again right after it; after a 429, at least MinWaitMs later (before the
    // pause factor).
    bool Retried = false;
    int MinWaitMs = 0;
    // What the exception log must hold.
    const char* Logged = "";
    // Products posted twice because the hub never got their answer.
    int Undelivered = 0;
    // An order still listed by the platform after the faulty run (its flag never arrived).
    bool Pending = false;
};

Fault fault(Fault::Kind AKind, const char* AMethod, const char* APath, int ASkip = 1, int ACount = 1)
{
    return OskeltSimulator::aimedFault(AKind, AMethod, APath, ASkip, ACount);
}

Fault rateLimit(const char* AReset, NameCase ANameCase = NameCase::Lower, bool AHeaders = true, int ACount = 2)
{
    Fault f = fault(Fault::Kind::RateLimit, "POST", "/v2/produto", 2, ACount);
    f.rateLimit.reset = AReset;
    f.rateLimit.nameCase = ANameCase;
    f.rateLimit.sendHeaders = AHeaders;
    return f;
}

Fault status(int AStatus, const char* AMethod, const char* APath, int ASkip = 1)
{
    Fault f = fault(Fault::Kind::Status, AMethod, APath, ASkip);
    f.status = AStatus;
    return f;
}

Fault hang(const char* AMethod, const char* APath, int ASkip = 1)
{
    Fault f = fault(Fault::Kind::Hang, AMethod, APath, ASkip);
    f.hang = std::chrono::seconds(60);
    return f;
}

// The pause factor of these runs: a 200 ms floor waits 20 ms, an hour's reset the 60 s cap as 6 s.
constexpr double kScale = 0.1;
// The hub's REST time limit in these runs.
constexpr double kRestTimeoutSeconds = 1.5;

const PlatformFault kFaults[] = {
    { "RateLimitResetInMilliseconds", rateLimit("1500"), 0, true, 1500 },
    { "RateLimitResetZero", rateLimit("0"), 0, true, 200 },
    { "RateLimitWithoutHeaders", rateLimit("1500", NameCase::Lower, false), 0, true, 200 },
    { "RateLimitResetUnreadable", rateLimit("abc"), 0, true, 200 },
    { "RateLimitResetNegative", rateLimit("-40"), 0, true, 200 },
    { "RateLimitResetOfAnHour", rateLimit("3600000", NameCase::Lower, true, 1), 0, true, 60000 },
    { "RateLimitResetBeyond32Bits", rateLimit("99999999999", NameCase::Lower, true, 1), 0, true, 60000 },
    { "RateLimitHeaderNamesUpperCase", rateLimit("1500", NameCase::Upper), 0, true, 1500 },
    { "RateLimitHeaderNamesMixedCase", rateLimit("1500", NameCase::Mixed), 0, true, 1500 },
    { "ServerErrorOnAProductPost", status(500, "POST", "/v2/produto", 2), 1, false, 0, "500" },
    { "ServiceUnavailableOnTheOrderList", status(503, "GET", "/v2/pedido", 0), 1, false, 0, "503" },
    { "ServerErrorOnAnOrderDownload", status(500, "GET", "/v2/pedido/*"), 1, false, 0, "500" },
    { "ServerErrorOnACancellation", status(502, "PUT", "/v2/pedido/*/cancelado", 0), 1, false, 0, "502" },
    { "HangPastTheTimeoutOnAnOrderDownload", hang("GET", "/v2/pedido/*"), 1, false, 0, "TimeoutSeconds" },
    { "HangPastTheTimeoutOnAProductPost", hang("POST", "/v2/produto", 3), 1, false, 0, "TimeoutSeconds", 1 },
    // A kept connection that ends without an answer is tried once more on a new one (libcurl's own retry).
    { "ClosedWithoutAnswerOnAProductPost", fault(Fault::Kind::Close, "POST", "/v2/produto", 2), 0, true },
    { "ClosedWithoutAnswerTwiceOnAProductPost", fault(Fault::Kind::Close, "POST", "/v2/produto", 2, 2), 1, false, 0,
        "SERVICE UNAVAILABLE" },
    // The first request of a run has no kept connection to retry on.
    { "ClosedWithoutAnswerOnTheOrderList", fault(Fault::Kind::Close, "GET", "/v2/pedido", 0), 1, false, 0,
        "SERVICE UNAVAILABLE" },
    // The flag's answer is not examined: the order stays listed and the next run flags it again.
    { "ClosedWithoutAnswerTwiceOnTheSynchronisedFlag",
        fault(Fault::Kind::Close, "PUT", "/v2/pedido/*/sincronizado", 1, 2), 0, false, 0, "", 0, true },
};

void PrintTo(const PlatformFault& AFault, std::ostream* AOut)
{
    *AOut << AFault.Name;
}

class PlatformFaults : public ::testing::TestWithParam<PlatformFault>
{
};

} // namespace

TEST_P(PlatformFaults, EndWithARetryOrALoggedErrorAndLoseNothing)
{
    const PlatformFault& c = GetParam();
    HubRunOptions options;
    options.Products = 8;
    options.PaymentMethods = 2;
    options.CancelledOrders = 1;
    options.Orders = 3;
    options.SleepScale = kScale;
    options.RestTimeoutSeconds = kRestTimeoutSeconds;
    HubRun hub(options);

    hub.simulator().setEpoch(1);
    hub.simulator().addFault(c.TheFault);
    // Bounded well below the hanging answer's minute and the reset's hour.
    const ChildProcess::Result faulty = hub.sync(30000);
    EXPECT_EQ(faulty.Code, c.Code) << hub.install().errorLog().toStdString();
    if (c.Code == 0)
        EXPECT_TRUE(hub.install().errorLog().isEmpty()) << hub.install().errorLog().toStdString();
    else
        EXPECT_TRUE(hub.install().errorLog().contains(QString::fromLatin1(c.Logged)))
            << hub.install().errorLog().toStdString();

    TJSON log = TJSON::array();
    for (const TJSON& request : hub.simulator().requests())
        if (request["epoch"] == 1)
            log.push_back(request);
    if (c.Retried) {
        int met = 0;
        for (size_t i = 0; i + 1 < log.size(); ++i) {
            if (log[i]["status"] != 429 && log[i]["status"] != 0)
                continue;
            ++met;
            // The same record again, after the wait.
            const TJSON& retry = log[i + 1];
            EXPECT_EQ(retry["method"], log[i]["method"]);
            EXPECT_EQ(retry["path"], log[i]["path"]);
            EXPECT_EQ(retry.value("codigo", ""), log[i].value("codigo", ""));
            EXPECT_GE(
                retry["arrived_ms"].get<qint64>() - log[i]["arrived_ms"].get<qint64>(), qint64(c.MinWaitMs * kScale))
                << log[i].dump();
        }
        EXPECT_EQ(met, c.TheFault.count);
    }
    if (c.Code == 0) {
        EXPECT_EQ(hub.simulator().state()["pending"].size(), c.Pending ? 1u : 0u);
    }

    hub.simulator().clearFaults();
    hub.simulator().setEpoch(2);
    const ChildProcess::Result clean = hub.sync(60000);
    EXPECT_EQ(clean.Code, 0) << hub.install().errorLog().toStdString();
    const HubRun::Report report = hub.check();
    std::printf("[%s] first run ended with %d; %s\n", c.Name, faulty.Code, qPrintable(report.summary()));
    EXPECT_TRUE(report.Faults.isEmpty()) << report.Faults.join('\n').toStdString();
    EXPECT_EQ(report.DuplicatesUndelivered, c.Undelivered);
    EXPECT_TRUE(hub.secretsFound().isEmpty()) << hub.secretsFound().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Modes, PlatformFaults, ::testing::ValuesIn(kFaults),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });
