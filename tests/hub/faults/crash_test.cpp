// "Tarvo /sync -all" killed with SIGKILL at random moments, again and again, while the ERP and the platform keep
// changing between runs (new orders, new prices, new products); after each kill the hub file and a SQLite ERP pass
// SQLite's integrity check and no order is half written; then clean runs, and the end state must hold every order
// once with its items, every product and payment method with the ERP's values, every cancelled order reported, and
// no duplicate that a lost answer does not explain.
//
// The reduced run of the default suite kills 10 times over a small ERP; the full run is the same test with larger
// numbers (see the README): TARVO_CRASH_KILLS, TARVO_CRASH_PRODUCTS, TARVO_CRASH_ORDERS, and TARVO_CRASH_SEED to
// repeat a run (the seed is printed).
#include "support/hub/hub_run.h"
#include "support/servers.h"

#include <QRandomGenerator>

#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <random>

namespace {

int setting(const char* AName, int ADefault)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(AName, &ok);
    return ok && value > 0 ? value : ADefault;
}

// Where a killed run was, by the last request it had sent.
QString phaseOf(const TJSON& ALastRequest)
{
    if (ALastRequest.is_null())
        return QStringLiteral("start-up");
    const QString path = QString::fromStdString(ALastRequest["path"].get<std::string>());
    if (path.endsWith(QLatin1String("/cancelado")))
        return QStringLiteral("cancelled orders");
    if (path.startsWith(QLatin1String("/v2/pedido")))
        return QStringLiteral("orders");
    if (path.startsWith(QLatin1String("/v2/formapagto")))
        return QStringLiteral("payment methods");
    return QStringLiteral("products");
}

quint32 seed()
{
    bool ok = false;
    const quint32 value = qEnvironmentVariable("TARVO_CRASH_SEED").toUInt(&ok);
    return ok ? value : QRandomGenerator::global()->generate();
}

} // namespace

void PrintTo(ErpEngine AEngine, std::ostream* AOut)
{
    *AOut << erpEngineName(AEngine).toStdString();
}

class CrashRun : public ::testing::TestWithParam<ErpEngine>
{
};

TEST_P(CrashRun, KillsAtRandomMomentsLoseNothingAndCorruptNothing)
{
    const int kills = setting("TARVO_CRASH_KILLS", 10);
    const quint32 runSeed = seed();
    HubRunOptions options;
    options.Engine = GetParam();
    options.Products = setting("TARVO_CRASH_PRODUCTS", 40);
    options.Orders = setting("TARVO_CRASH_ORDERS", 12);
    // A pause of 2 ms: more of each record's time is its request and its dictionary write.
    options.SleepScale = 0.01;
    if (options.Engine == ErpEngine::MariaDb)
        TestServers::mariadb();
    std::printf("[crash run] %s ERP, %d products, %d orders, %d kills, seed %u (TARVO_CRASH_SEED=%u repeats it)\n",
        qPrintable(erpEngineName(options.Engine)), options.Products, options.Orders, kills, runSeed, runSeed);
    std::fflush(stdout);
    RecordProperty("seed", int(runSeed));
    SCOPED_TRACE("seed " + std::to_string(runSeed));

    HubRun hub(options);
    std::mt19937 random(runSeed);
    std::set<int> killed;
    int epoch = 0;
    int completed = 0;
    // How long a run lasts, from the runs that ended on their own; a kill lands anywhere inside it.
    double estimateMs = 1500;
    for (int round = 0; int(killed.size()) < kills && round < kills * 4; ++round) {
        hub.simulator().setEpoch(++epoch);
        const int delay = std::uniform_int_distribution<int>(0, int(estimateMs))(random);
        std::unique_ptr<ChildProcess> tarvo = hub.start({ "/sync", "-all" });
        if (tarvo->wait(delay)) {
            ++completed;
            estimateMs = std::max<double>(tarvo->result().WallMs, 150);
            EXPECT_EQ(tarvo->result().Code, 0) << tarvo->err().toStdString() << hub.install().errorLog().toStdString();
        } else {
            tarvo->killNow();
            killed.insert(epoch);
        }
        ASSERT_TRUE(hub.simulator().settle());
        const QStringList problems = hub.integrityProblems();
        EXPECT_TRUE(problems.isEmpty()) << "after run " << epoch << ": " << problems.join('\n').toStdString();
        const QStringList partial = hub.partialOrders();
        ASSERT_TRUE(partial.isEmpty()) << "after run " << epoch << ": " << partial.join('\n').toStdString();

        // The pharmacy goes on meanwhile: new orders, new prices, new products.
        if (round % 2 == 0)
            hub.addOrders(1 + int(random() % 2));
        hub.changePrice(int(random() % quint32(hub.products())), 2.5 + double(random() % 20000) / 100.0);
        for (int i = int(random() % 4); i > 0; --i)
            hub.addProduct();
    }
    ASSERT_EQ(int(killed.size()), kills) << "the runs kept ending before their kill";

    hub.simulator().setEpoch(++epoch);
    const ChildProcess::Result clean = hub.sync();
    EXPECT_EQ(clean.Code, 0) << hub.install().errorLog().toStdString();
    // Everything was sent: one more run sends nothing.
    hub.simulator().setEpoch(++epoch);
    const size_t before = hub.simulator().state()["requests"].get<size_t>();
    EXPECT_EQ(hub.sync().Code, 0);
    for (const TJSON& request : hub.simulator().requests(before))
        EXPECT_TRUE(request["method"] == "GET") << request.dump();

    std::map<int, TJSON> lastRequest;
    for (const TJSON& request : hub.simulator().requests())
        lastRequest[request["epoch"].get<int>()] = request;
    std::map<QString, int> phases;
    for (int epochKilled : killed)
        ++phases[phaseOf(lastRequest.count(epochKilled) ? lastRequest[epochKilled] : TJSON())];
    QStringList where;
    for (const auto& [phase, count] : phases)
        where << QStringLiteral("%1 in %2").arg(count).arg(phase);

    const HubRun::Report report = hub.check(killed);
    std::printf("[crash run] seed %u: %zu kills survived (%s), %d runs ended before their kill; %s\n", runSeed,
        killed.size(), qPrintable(where.join(QStringLiteral(", "))), completed, qPrintable(report.summary()));
    std::fflush(stdout);
    EXPECT_TRUE(report.Faults.isEmpty()) << report.Faults.join('\n').toStdString();
    EXPECT_EQ(report.DuplicatesUndelivered, 0);
    const QStringList secrets = hub.secretsFound();
    EXPECT_TRUE(secrets.isEmpty()) << secrets.join('\n').toStdString();
}

// The two kills that leave a product on the platform twice, made on purpose: one while the platform's answer to a
// POST is on its way, one after the answer reached the hub (stopped by then) and before it could record the id.
// Both duplicates are counted and explained, and the next run completes everything.
TEST(CrashKills, AroundAProductPostLeaveOnlyTheDuplicatesTheyExplain)
{
    HubRunOptions options;
    options.Products = 10;
    options.Orders = 2;
    HubRun hub(options);
    const auto posts = [&](int AEpoch) {
        std::vector<TJSON> found;
        for (const TJSON& request : hub.simulator().requests())
            if (request["epoch"] == AEpoch && request["method"] == "POST" && request["path"] == "/v2/produto")
                found.push_back(request);
        return found;
    };
    OskeltSimulator::Fault hold;
    hold.kind = OskeltSimulator::Fault::Kind::Hang;
    hold.method = "POST";
    hold.path = "/v2/produto";
    hold.skip = 2;
    hold.hang = std::chrono::seconds(60);

    hub.simulator().setEpoch(1);
    hub.simulator().addFault(hold);
    std::unique_ptr<ChildProcess> tarvo = hub.start({ "/sync", "-all" });
    ASSERT_TRUE(WaitUntil([&] { return posts(1).size() == 3; }, 60000)) << tarvo->err().toStdString();
    tarvo->killNow();
    hub.simulator().releaseHangs();
    ASSERT_TRUE(hub.simulator().settle());

    hub.simulator().setEpoch(2);
    hub.simulator().addFault(hold);
    tarvo = hub.start({ "/sync", "-all" });
    ASSERT_TRUE(WaitUntil([&] { return posts(2).size() == 3; }, 60000)) << tarvo->err().toStdString();
    tarvo->signal(SIGSTOP);
    hub.simulator().releaseHangs();
    ASSERT_TRUE(WaitUntil([&] { return posts(2).back()["delivered"] == true; }, 30000));
    tarvo->killNow();
    ASSERT_TRUE(hub.simulator().settle());
    EXPECT_TRUE(hub.integrityProblems().isEmpty()) << hub.integrityProblems().join('\n').toStdString();

    hub.simulator().setEpoch(3);
    EXPECT_EQ(hub.sync().Code, 0) << hub.install().errorLog().toStdString();
    const HubRun::Report report = hub.check({ 1, 2 });
    std::printf("[kills around a POST] %s\n", qPrintable(report.summary()));
    EXPECT_TRUE(report.Faults.isEmpty()) << report.Faults.join('\n').toStdString();
    EXPECT_EQ(report.DuplicatesInFlight, 1);
    EXPECT_EQ(report.DuplicatesAfterAnswer, 1);
    EXPECT_EQ(report.DuplicatesUndelivered, 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, CrashRun, ::testing::Values(ErpEngine::SQLite, ErpEngine::MariaDb),
    [](const auto& AInfo) { return erpEngineName(AInfo.param).toStdString(); });
