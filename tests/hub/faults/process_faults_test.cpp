// Faults around the hub's process: a second "Tarvo /sync -all" started during a run, the ERP's database server
// stopped in the middle of a run and started again, or frozen there, the Redis server restarted under a window-mode
// Tarvo that runs for months. None of them loses an order or sends a record twice.
#include "hub/lib/redis.h"
#include "support/hub/hub_run.h"
#include "support/redis_support.h"
#include "support/server_connection.h"
#include "support/servers.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <chrono>

#include <csignal>
#include <gtest/gtest.h>

namespace {

using Fault = OskeltSimulator::Fault;

// The requests of the log with this method whose path matches the pattern ("*" for one segment).
int requestsTo(const TJSON& ALog, const std::string& AMethod, const QString& APattern)
{
    const QStringList pattern = APattern.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    int count = 0;
    for (const TJSON& entry : ALog) {
        const QStringList path
            = QString::fromStdString(entry["path"].get<std::string>()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (entry["method"] != AMethod || path.size() != pattern.size())
            continue;
        bool same = true;
        for (qsizetype i = 0; i < path.size(); ++i)
            same = same && (pattern[i] == QLatin1String("*") || pattern[i] == path[i]);
        count += same ? 1 : 0;
    }
    return count;
}

Fault holdAt(const char* AMethod, const char* APath, int ASkip)
{
    Fault hold;
    hold.kind = Fault::Kind::Hang;
    hold.method = AMethod;
    hold.path = APath;
    hold.skip = ASkip;
    hold.hang = std::chrono::seconds(60);
    return hold;
}

// Whether the process has the file open.
bool holdsOpen(pid_t APid, const QString& AFile)
{
    const QString target = QFileInfo(AFile).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(APid));
    for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System))
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() == target)
            return true;
    return false;
}

// The run log's start and end lines of the platform, in file order: "iniciada" or "finalizada".
QStringList runLogEvents(const QString& ALog)
{
    QStringList events;
    static const QRegularExpression line(QStringLiteral("Oskelt - Sincronização (iniciada|finalizada) em"));
    for (const QString& text : ALog.split(QStringLiteral("\r\n"))) {
        const QRegularExpressionMatch match = line.match(text);
        if (match.hasMatch())
            events << match.captured(1);
    }
    return events;
}

// A hub whose ERP is on a MariaDB server of the test's own, which the test stops and starts.
HubRunOptions onOwnMariaDb(ServerInfo& AServer, int AProducts, int AOrders)
{
    HubRunOptions options;
    options.Engine = ErpEngine::MariaDb;
    options.ErpServer = &AServer;
    options.Products = AProducts;
    options.Orders = AOrders;
    options.SleepScale = 0.05;
    return options;
}

} // namespace

TEST(ProcessFaults, ASecondSyncWaitsForTheRunLockAndSendsNothingTwice)
{
    HubRunOptions options;
    options.Products = 16;
    options.Orders = 4;
    options.SleepScale = 0.1;
    HubRun hub(options);
    // The first run is held on its fifth product until the second one waits on the lock.
    hub.simulator().addFault(holdAt("POST", "/v2/produto", 4));
    std::unique_ptr<ChildProcess> first = hub.start({ "/sync", "-all" });
    ASSERT_TRUE(WaitUntil([&] { return requestsTo(hub.simulator().requests(), "POST", "/v2/produto") == 5; }, 60000))
        << first->err().toStdString();
    std::unique_ptr<ChildProcess> second = hub.start({ "/sync", "-all" });
    const QString lock = hub.install().hubPath() + QStringLiteral(".oskelt.lock");
    ASSERT_TRUE(WaitUntil([&] { return holdsOpen(second->pid(), lock); }, 60000)) << second->err().toStdString();

    hub.simulator().releaseHangs();
    ASSERT_TRUE(first->wait(60000));
    ASSERT_TRUE(second->wait(60000));
    EXPECT_EQ(first->result().Code, 0) << first->err().toStdString();
    EXPECT_EQ(second->result().Code, 0) << second->err().toStdString() << hub.install().errorLog().toStdString();
    // The second ran only after the first had finished, and found nothing left to send.
    EXPECT_EQ(
        runLogEvents(hub.install().syncLog()), QStringList({ "iniciada", "finalizada", "iniciada", "finalizada" }));
    const TJSON log = hub.simulator().requests();
    EXPECT_EQ(requestsTo(log, "POST", "/v2/produto"), options.Products);
    EXPECT_EQ(requestsTo(log, "POST", "/v2/formapagto"), options.PaymentMethods);
    EXPECT_EQ(requestsTo(log, "GET", "/v2/pedido/*"), options.Orders);
    EXPECT_EQ(requestsTo(log, "PUT", "/v2/pedido/*/sincronizado"), options.Orders);
    EXPECT_EQ(requestsTo(log, "PUT", "/v2/pedido/*/cancelado"), options.CancelledOrders);
    const HubRun::Report report = hub.check();
    EXPECT_TRUE(report.Faults.isEmpty()) << report.Faults.join('\n').toStdString();
    EXPECT_TRUE(hub.secretsFound().isEmpty()) << hub.secretsFound().join('\n').toStdString();
}

// The ERP's MariaDB server stops while a run waits on the platform, once in the middle of the orders and once in
// the middle of the products; the run ends with its error logged, and once the server is back the next run
// completes.
TEST(ProcessFaults, TheErpServerStoppedInARunThenStartedAgain)
{
    ServerInfo server = TestServers::start(ServerKind::MariaDb);
    {
        HubRun hub(onOwnMariaDb(server, 12, 6));

        const struct
        {
            const char* moment;
            const char* method;
            const char* path;
            int skip;
        } moments[]
            = { { "an order's download", "GET", "/v2/pedido/*", 2 }, { "a product's post", "POST", "/v2/produto", 4 } };
        int epoch = 0;
        for (const auto& m : moments) {
            SCOPED_TRACE(m.moment);
            if (epoch > 0) {
                hub.addOrders(3);
                for (int i = 0; i < 6; ++i)
                    hub.addProduct();
            }
            hub.simulator().setEpoch(++epoch);
            hub.simulator().addFault(holdAt(m.method, m.path, m.skip));
            const size_t before = hub.simulator().state()["requests"].get<size_t>();
            std::unique_ptr<ChildProcess> tarvo = hub.start({ "/sync", "-all" });
            ASSERT_TRUE(WaitUntil(
                [&] { return requestsTo(hub.simulator().requests(before), m.method, m.path) == m.skip + 1; }, 60000))
                << tarvo->err().toStdString();
            TestServers::halt(ServerKind::MariaDb, server);
            hub.simulator().releaseHangs();
            ASSERT_TRUE(tarvo->wait(120000)) << "the run hung on the stopped server";
            EXPECT_EQ(tarvo->result().Code, 1);
            EXPECT_FALSE(hub.install().errorLog().isEmpty());

            TestServers::resume(ServerKind::MariaDb, server);
            ASSERT_TRUE(hub.erp().reopen());
            EXPECT_TRUE(hub.partialOrders().isEmpty()) << hub.partialOrders().join('\n').toStdString();
            hub.simulator().clearFaults();
            hub.simulator().setEpoch(++epoch);
            const ChildProcess::Result next = hub.sync();
            EXPECT_EQ(next.Code, 0) << hub.install().errorLog().toStdString();
        }
        const HubRun::Report report = hub.check();
        std::printf("[ERP server stopped twice] %s\n", qPrintable(report.summary()));
        EXPECT_TRUE(report.Faults.isEmpty()) << report.Faults.join('\n').toStdString();
        EXPECT_EQ(report.DuplicatesUndelivered, 0);
        EXPECT_TRUE(hub.secretsFound().isEmpty()) << hub.secretsFound().join('\n').toStdString();
    }
    TestServers::stop(ServerKind::MariaDb, server);
}

namespace {

class FrozenErpServer : public ::testing::TestWithParam<FrozenServerCase>
{
};

// A hub whose ERP is the case's server, of the test's own, its limit 0.05 minutes (3 s).
HubRunOptions onFrozenCase(const FrozenServerCase& ACase, ServerInfo& AServer)
{
    HubRunOptions options;
    options.Engine = ACase.engine == tdPostgreSQL ? ErpEngine::Postgres : ErpEngine::MariaDb;
    options.ErpServer = &AServer;
    options.Products = 6;
    options.Orders = 3;
    options.SleepScale = 0.05;
    options.DatabaseLimits = { { QString::fromLatin1(ACase.key), QStringLiteral("0.05") } };
    return options;
}

// Tarvo started with a run held on the second order's download; returned once it is held there (null when it never
// got there).
std::unique_ptr<ChildProcess> startHeldAtAnOrder(
    HubRun& AHub, const QStringList& AArguments, const QStringList& AEnvironment = {})
{
    AHub.simulator().addFault(holdAt("GET", "/v2/pedido/*", 1));
    std::unique_ptr<ChildProcess> tarvo = AHub.start(AArguments, AEnvironment);
    if (!WaitUntil([&] { return requestsTo(AHub.simulator().requests(), "GET", "/v2/pedido/*") == 2; }, 60000))
        return nullptr;
    return tarvo;
}

// The exception log's entries so far.
qsizetype errorLogEntries(HubRun& AHub)
{
    return AHub.install().errorLog().count(QString(80, QLatin1Char('*')));
}

} // namespace

// The ERP's server freezes (SIGSTOP: its kernel keeps the connections open and answers their keepalives, so
// PostgreSQL's own statement limit never fires) while a run waits on an order's download: the run's next statement
// ends at its limit (MariaDB's client read limit, or the hub's cut a margin past PostgreSQL's), the run ends with 1
// naming the key of the limit. The next run, started while the server is still frozen, ends at the same limit on
// its new connection, its start's failure in the exception log; once the server runs again the next run completes.
TEST_P(FrozenErpServer, InARunEndsTheRunAtItsLimit)
{
    const FrozenServerCase& param = GetParam();
    ServerInfo server = TestServers::start(param.kind);
    {
        HubRun hub(onFrozenCase(param, server));
        std::unique_ptr<ChildProcess> tarvo = startHeldAtAnOrder(hub, { "/sync", "-all" });
        ASSERT_TRUE(tarvo) << hub.install().errorLog().toStdString();
        TestServers::freeze(server);
        const auto frozen = std::chrono::steady_clock::now();
        hub.simulator().releaseHangs();
        const bool ended = tarvo->wait(60000);
        const auto took = std::chrono::steady_clock::now() - frozen;
        {
            const Thaw thaw { server };
            ASSERT_TRUE(ended) << "the run hung on the frozen server";
            EXPECT_EQ(tarvo->result().Code, 1) << tarvo->err().toStdString();
            // 3 s of limit and 2 s of margin, with room for a loaded machine.
            EXPECT_LT(took, std::chrono::seconds(12));
            EXPECT_TRUE(hub.install().errorLog().contains(QStringLiteral("[Database] ") + param.key))
                << hub.install().errorLog().toStdString();

            const qsizetype logged = hub.install().errorLog().size();
            const qsizetype entries = errorLogEntries(hub);
            const ChildProcess::Result next = hub.sync(60000);
            EXPECT_EQ(next.Code, 1);
            EXPECT_LT(next.WallMs, 12000);
            const QString entry = hub.install().errorLog().mid(logged);
            EXPECT_TRUE(entry.contains(ConnectLimitText("0,05", param.key))) << entry.toStdString();
            // One entry: the start's failure, which the configuration form that cannot open reports.
            EXPECT_EQ(errorLogEntries(hub), entries + 1) << entry.toStdString();
        }
        EXPECT_TRUE(hub.partialOrders().isEmpty()) << hub.partialOrders().join('\n').toStdString();

        hub.simulator().clearFaults();
        const ChildProcess::Result next = hub.sync();
        EXPECT_EQ(next.Code, 0) << hub.install().errorLog().toStdString();
        const HubRun::Report report = hub.check();
        EXPECT_TRUE(report.Faults.isEmpty()) << report.Faults.join('\n').toStdString();
    }
    TestServers::stop(param.kind, server);
}

// A window-mode Tarvo keeps its ERP connection between runs. The server freezes during a run, whose statement ends at
// the limit; the next run, started by the platform's message while the server is still frozen, finds that connection
// cut and opens a new one, which ends at the same limit with the limit's message instead of the driver's wait. Once
// the server runs again, a run completes in the same process.
TEST_P(FrozenErpServer, AWindowModeHubsNextRunEndsAtItsLimit)
{
    const FrozenServerCase& param = GetParam();
    ServerInfo server = TestServers::start(param.kind);
    {
        HubRun hub(onFrozenCase(param, server));
        std::unique_ptr<ChildProcess> window
            = startHeldAtAnOrder(hub, {}, { QStringLiteral("QOVA_AMBIENTE=DESENVOLVIMENTO") });
        ASSERT_TRUE(window) << hub.install().errorLog().toStdString();
        ASSERT_TRUE(WaitUntil([&] { return RedisSubscribers(hub.redis(), hub.channel()) == 1; }, 30000));
        TLibRedis publisher(hub.redis().host, hub.redis().password, quint16(hub.redis().port), QStringLiteral("indy"));
        {
            TestServers::freeze(server);
            const Thaw thaw { server };
            hub.simulator().releaseHangs();
            ASSERT_TRUE(WaitUntil([&] { return errorLogEntries(hub) == 1; }, 60000)) << window->err().toStdString();
            hub.simulator().clearFaults();

            const qsizetype logged = hub.install().errorLog().size();
            const auto second = std::chrono::steady_clock::now();
            publisher.Publish(hub.channel(), QStringLiteral("novo pedido"));
            ASSERT_TRUE(WaitUntil([&] { return errorLogEntries(hub) == 2; }, 60000)) << window->err().toStdString();
            // 3 s of limit, with room for a loaded machine.
            EXPECT_LT(std::chrono::steady_clock::now() - second, std::chrono::seconds(12));
            const QString entry = hub.install().errorLog().mid(logged);
            EXPECT_TRUE(entry.contains(ConnectLimitText("0,05", param.key))) << entry.toStdString();
        }
        publisher.Publish(hub.channel(), QStringLiteral("servidor de volta"));
        EXPECT_TRUE(WaitUntil(
            [&] { return runLogEvents(hub.install().syncLog()).count(QStringLiteral("finalizada")) == 1; }, 60000))
            << hub.install().errorLog().toStdString();
        EXPECT_TRUE(window->running());
        window->signal(SIGTERM);
        ASSERT_TRUE(window->wait(30000));
        EXPECT_EQ(window->result().Code, 0) << window->err().toStdString();
        EXPECT_EQ(errorLogEntries(hub), 2) << hub.install().errorLog().toStdString();
        const HubRun::Report report = hub.check();
        EXPECT_TRUE(report.Faults.isEmpty()) << report.Faults.join('\n').toStdString();
    }
    TestServers::stop(param.kind, server);
}

INSTANTIATE_TEST_SUITE_P(ProcessFaults, FrozenErpServer, ::testing::ValuesIn(kFrozenServerCases),
    [](const auto& AInfo) { return std::string(AInfo.param.name); });

// A window-mode Tarvo (no tray host: its window stands in) keeps running while its Redis server restarts, says so
// in its logs, and picks up the channel's messages again.
TEST(ProcessFaults, RedisRestartedUnderAWindowModeHub)
{
    HubRunOptions options;
    options.Products = 5;
    options.Orders = 1;
    options.SleepScale = 0.05;
    HubRun hub(options);
    std::unique_ptr<ChildProcess> window = hub.start({}, { QStringLiteral("QOVA_AMBIENTE=DESENVOLVIMENTO") });
    // The first run, at the window's creation, imports the pending order.
    ASSERT_TRUE(WaitUntil([&] { return runLogEvents(hub.install().syncLog()).contains("finalizada"); }, 60000))
        << window->err().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return RedisSubscribers(hub.redis(), hub.channel()) == 1; }, 30000));
    TLibRedis publisher(hub.redis().host, hub.redis().password, quint16(hub.redis().port), QStringLiteral("indy"));
    const auto imported = [&] { return hub.erp().count(QStringLiteral("kvt_pedidos")); };

    hub.addOrders(1);
    publisher.Publish(hub.channel(), QStringLiteral("novo pedido"));
    ASSERT_TRUE(WaitUntil([&] { return imported() == 2; }, 30000));

    TestServers::halt(ServerKind::Redis, hub.redis());
    ASSERT_TRUE(WaitUntil([&] { return hub.install().errorLog().contains(QStringLiteral("foi perdida")); }, 30000))
        << hub.install().errorLog().toStdString();
    EXPECT_TRUE(window->running());
    TestServers::resume(ServerKind::Redis, hub.redis());
    ASSERT_TRUE(WaitUntil(
        [&] { return RedisSubscribers(hub.redis(), hub.channel()) == 1; }, 3 * TLibRedis::RetryFirstMs + 30000))
        << "the window-mode hub did not subscribe again";
    ASSERT_TRUE(WaitUntil([&] { return hub.install().syncLog().contains(QStringLiteral("restabelecida")); }, 30000));

    hub.addOrders(1);
    publisher.Publish(hub.channel(), QStringLiteral("outro pedido"));
    ASSERT_TRUE(WaitUntil([&] { return imported() == 3; }, 30000));
    EXPECT_TRUE(window->running());

    window->signal(SIGTERM);
    ASSERT_TRUE(window->wait(30000));
    EXPECT_EQ(window->result().Code, 0) << window->err().toStdString();
    const HubRun::Report report = hub.check();
    EXPECT_TRUE(report.Faults.isEmpty()) << report.Faults.join('\n').toStdString();
    EXPECT_TRUE(hub.secretsFound().isEmpty()) << hub.secretsFound().join('\n').toStdString();
}

// A burst of Redis messages that comes while a window-mode Tarvo is busy with a run makes one more run after it,
// never one run per message, and never a run inside the busy one: whoever can publish on the channel cannot drive
// runs against the platform and the ERP.
TEST(ProcessFaults, ABurstOfRedisMessagesDuringARunMakesOneMoreRun)
{
    HubRunOptions options;
    options.Products = 3;
    options.Orders = 1;
    options.SleepScale = 0.05;
    HubRun hub(options);
    hub.simulator().addFault(holdAt("GET", "/v2/pedido", 0));
    std::unique_ptr<ChildProcess> window = hub.start({}, { QStringLiteral("QOVA_AMBIENTE=DESENVOLVIMENTO") });
    ASSERT_TRUE(WaitUntil([&] { return requestsTo(hub.simulator().requests(), "GET", "/v2/pedido") == 1; }, 60000))
        << window->err().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return RedisSubscribers(hub.redis(), hub.channel()) == 1; }, 30000));
    TLibRedis publisher(hub.redis().host, hub.redis().password, quint16(hub.redis().port), QStringLiteral("indy"));
    for (int i = 0; i < 1000; ++i)
        publisher.Publish(hub.channel(), QStringLiteral("pedido %1").arg(i));

    hub.simulator().releaseHangs();
    const QStringList two { "iniciada", "finalizada", "iniciada", "finalizada" };
    EXPECT_TRUE(WaitUntil([&] { return runLogEvents(hub.install().syncLog()).size() >= two.size(); }, 30000));
    window->signal(SIGTERM);
    ASSERT_TRUE(window->wait(30000));
    EXPECT_EQ(window->result().Code, 0) << window->err().toStdString();
    EXPECT_EQ(runLogEvents(hub.install().syncLog()), two);
    // Each run asks for the platform's order list once.
    EXPECT_EQ(requestsTo(hub.simulator().requests(), "GET", "/v2/pedido"), 2);
    EXPECT_TRUE(hub.check().Faults.isEmpty());
}

// A window-mode Tarvo keeps its connections for months; its ERP's server stops and starts again meanwhile (a night's
// maintenance): the next run, in the same process, works on the server that is back.
TEST(ProcessFaults, TheErpServerRestartedUnderAWindowModeHub)
{
    ServerInfo server = TestServers::start(ServerKind::MariaDb);
    {
        HubRun hub(onOwnMariaDb(server, 4, 1));
        std::unique_ptr<ChildProcess> window = hub.start({}, { QStringLiteral("QOVA_AMBIENTE=DESENVOLVIMENTO") });
        ASSERT_TRUE(WaitUntil([&] { return runLogEvents(hub.install().syncLog()).contains("finalizada"); }, 60000))
            << window->err().toStdString() << hub.install().errorLog().toStdString();
        ASSERT_TRUE(WaitUntil([&] { return RedisSubscribers(hub.redis(), hub.channel()) == 1; }, 30000));

        TestServers::halt(ServerKind::MariaDb, server);
        TestServers::resume(ServerKind::MariaDb, server);
        ASSERT_TRUE(hub.erp().reopen());
        hub.addOrders(1);
        hub.addProduct();
        TLibRedis publisher(hub.redis().host, hub.redis().password, quint16(hub.redis().port), QStringLiteral("indy"));
        publisher.Publish(hub.channel(), QStringLiteral("depois da manutenção"));
        EXPECT_TRUE(WaitUntil([&] { return runLogEvents(hub.install().syncLog()).size() >= 4; }, 30000));
        EXPECT_EQ(
            runLogEvents(hub.install().syncLog()), QStringList({ "iniciada", "finalizada", "iniciada", "finalizada" }))
            << hub.install().errorLog().toStdString();

        window->signal(SIGTERM);
        ASSERT_TRUE(window->wait(30000));
        EXPECT_EQ(window->result().Code, 0) << window->err().toStdString();
        const HubRun::Report report = hub.check();
        EXPECT_TRUE(report.Faults.isEmpty()) << report.Faults.join('\n').toStdString();
    }
    TestServers::stop(ServerKind::MariaDb, server);
}
