// One run of "Tarvo /sync -all" against a platform whose answers have no bound: ids of any size or with control
// characters, error bodies of tens of megabytes, 429 answers without end. Each run ends on its own with 1, leaves the
// hub file and the exception log small, names what went wrong, and the run after it, on a healthy platform, is clean.
#include "support/hub/hub_run.h"
#include "support/sqlite_database.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using Fault = OskeltSimulator::Fault;

qint64 fileSize(const QString& APath)
{
    return QFileInfo(APath).size();
}

// The hub database with its write-ahead log.
qint64 hubSize(HubRun& AHub)
{
    return fileSize(AHub.install().hubPath()) + fileSize(AHub.install().hubPath() + QStringLiteral("-wal"));
}

qint64 errorLogSize(HubRun& AHub)
{
    return fileSize(AHub.install().filePath(QStringLiteral("Excecoes Tarvo.txt")));
}

// The requests of one run, as the simulator logged them.
TJSON requestsOf(HubRun& AHub, int AEpoch)
{
    TJSON out = TJSON::array();
    for (const TJSON& request : AHub.simulator().requests())
        if (request["epoch"] == AEpoch)
            out.push_back(request);
    return out;
}

int countOf(const TJSON& ARequests, const std::string& AMethod, const std::string& APath)
{
    int n = 0;
    for (const TJSON& request : ARequests)
        n += request["method"] == AMethod && request["path"] == APath ? 1 : 0;
    return n;
}

HubRunOptions smallHub()
{
    HubRunOptions options;
    options.Products = 6;
    options.PaymentMethods = 2;
    options.CancelledOrders = 1;
    options.Orders = 2;
    options.SleepScale = 0.02;
    return options;
}

// The run after a faulty one, on a healthy platform: it ends with 0 and leaves everything in place.
void expectCleanRunAfter(HubRun& AHub)
{
    AHub.simulator().clearFaults();
    AHub.simulator().setEpoch(2);
    const ChildProcess::Result clean = AHub.sync(60000);
    EXPECT_EQ(clean.Code, 0) << AHub.install().errorLog().toStdString();
    const HubRun::Report report = AHub.check();
    EXPECT_TRUE(report.Faults.isEmpty()) << report.Faults.join('\n').toStdString();
    EXPECT_EQ(report.DuplicatesUndelivered, 0);
    EXPECT_TRUE(AHub.secretsFound().isEmpty()) << AHub.secretsFound().join('\n').toStdString();
}

} // namespace

// An id the platform answers a POST with, repeated, and what the exception log says of it.
struct UnkeepableId
{
    const char* name;
    std::string text;
    size_t repeat;
    const char* logged;
};

void PrintTo(const UnkeepableId& AId, std::ostream* AOut)
{
    *AOut << AId.name;
}

class UnboundedPlatformIds : public testing::TestWithParam<UnkeepableId>
{
};

INSTANTIATE_TEST_SUITE_P(Ids, UnboundedPlatformIds,
    testing::Values(UnkeepableId { "TenMillionCharacters", "7", 10'000'000, "tem 10000000 caracteres" },
        UnkeepableId {
            "ControlCharacters", "id\r\n42\x01", 1, "contém caracteres de controle: \"id\\u000d\\u000a42\\u0001\"" }),
    [](const testing::TestParamInfo<UnkeepableId>& AInfo) { return std::string(AInfo.param.name); });

TEST_P(UnboundedPlatformIds, IdsTheDictionaryCannotKeepAreTheirRecordsErrorsAndTheRunGoesOn)
{
    const UnkeepableId& c = GetParam();
    {
        HubRun hub(smallHub());
        hub.simulator().setEpoch(1);
        // The second and third products' answers.
        Fault created = OskeltSimulator::aimedFault(Fault::Kind::Created, "POST", "/v2/produto", 1, 2);
        created.text = c.text;
        created.repeat = c.repeat;
        hub.simulator().addFault(created);

        const ChildProcess::Result faulty = hub.sync(60000);
        EXPECT_EQ(faulty.Code, 1);
        const QString log = hub.install().errorLog();
        EXPECT_EQ(log.count(QString::fromUtf8(c.logged)), 2) << log.left(4000).toStdString();
        EXPECT_LT(errorLogSize(hub), 8 * 1024);
        EXPECT_LT(hubSize(hub), 2 * 1024 * 1024);

        // Every product was sent; the two with an id the hub cannot keep have no dictionary row.
        const TJSON requests = requestsOf(hub, 1);
        EXPECT_EQ(countOf(requests, "POST", "/v2/produto"), 6);
        {
            SqliteDatabase hubFile(hub.install().hubPath());
            EXPECT_EQ(hubFile.scalar(QStringLiteral("select count(*) from dict where entity = 'produtos'")).toInt(), 4);
            EXPECT_EQ(hubFile.scalar(QStringLiteral("select max(length(id_platform)) from dict")).toInt() <= 50, true);
        }
        // The records with such an id (the platform kept none) are named in the log.
        for (const TJSON& request : requests) {
            if (request["method"] == "POST" && request["path"] == "/v2/produto" && request["status"] == 200
                && request.value("created_id", "").empty()) {
                EXPECT_TRUE(log.contains(QString::fromStdString("\"" + request.value("codigo", "") + "\"")))
                    << request.dump();
            }
        }

        expectCleanRunAfter(hub);
    }
}

TEST(UnboundedPlatform, AnErrorBodyOfThirtyMegabytesIsCutInTheExceptionLog)
{
    HubRun hub(smallHub());
    hub.simulator().setEpoch(1);
    Fault failure = OskeltSimulator::aimedFault(Fault::Kind::Status, "POST", "/v2/produto", 1);
    failure.status = 500;
    failure.text = "Erro interno do servidor: falha ao gravar o produto.\n";
    failure.repeat = 30 * 1024 * 1024 / failure.text.size();
    hub.simulator().addFault(failure);

    const ChildProcess::Result faulty = hub.sync(60000);
    EXPECT_EQ(faulty.Code, 1);
    const QString log = hub.install().errorLog();
    EXPECT_LT(errorLogSize(hub), 80 * 1024);
    EXPECT_TRUE(log.contains(QStringLiteral("500 - ")));
    EXPECT_TRUE(log.contains(QStringLiteral("Erro interno do servidor: falha ao gravar o produto.\r\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("[... texto cortado: mais ")));
    // The entry's own lines stay whole around the cut text.
    EXPECT_TRUE(log.contains(QStringLiteral("\r\nPlataforma: Oskelt\r\n\r\nExceção da plataforma (Oskelt):")));
    EXPECT_TRUE(log.endsWith(
        QStringLiteral(" bytes não registrados ...]\r\n\r\n") + QString(80, QLatin1Char('*')) + QStringLiteral("\r\n")))
        << log.right(300).toStdString();

    expectCleanRunAfter(hub);
}

TEST(UnboundedPlatform, EndlessRateLimitingEndsTheRunOnceTheBudgetIsSpent)
{
    HubRunOptions options = smallHub();
    options.SleepScale = 0.1;
    // 1.2 s of nothing but 429 answers for one record.
    options.RateLimitTimeoutMinutes = 0.02;
    HubRun hub(options);
    hub.simulator().setEpoch(1);
    Fault limited = OskeltSimulator::aimedFault(Fault::Kind::RateLimit, "POST", "/v2/produto", 2, 1'000'000);
    limited.rateLimit.reset = "100";
    hub.simulator().addFault(limited);

    QElapsedTimer timer;
    timer.start();
    const ChildProcess::Result faulty = hub.sync(30000);
    EXPECT_EQ(faulty.Code, 1);
    // The budget and the last wait, with room for a loaded machine.
    EXPECT_LT(timer.elapsed(), 15000);
    EXPECT_TRUE(hub.install().errorLog().contains(QStringLiteral("A plataforma continuou limitando as requisições")))
        << hub.install().errorLog().toStdString();
    EXPECT_TRUE(hub.install().errorLog().contains(QStringLiteral("RateLimitTimeoutMinutes")));

    // After two products, one record was asked for again and again, and nothing came after it.
    hub.simulator().settle();
    const TJSON requests = requestsOf(hub, 1);
    size_t first = 0;
    while (first < requests.size() && requests[first]["status"] != 429)
        ++first;
    ASSERT_LT(first, requests.size());
    EXPECT_GE(requests.size() - first, 3u);
    for (size_t i = first; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i]["status"], 429) << requests[i].dump();
        EXPECT_EQ(requests[i].value("codigo", ""), requests[first].value("codigo", ""));
    }
    {
        SqliteDatabase hubFile(hub.install().hubPath());
        EXPECT_EQ(hubFile.scalar(QStringLiteral("select count(*) from dict where entity = 'produtos'")).toInt(), 2);
    }

    expectCleanRunAfter(hub);
}
