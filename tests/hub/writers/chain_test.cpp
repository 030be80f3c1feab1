// A whole run as the timer starts it: the orchestrator prepared from the hub's settings, the Oskelt integration
// enabled with its Redis server, and TSync::Sync("all") against the simulator, on every ERP engine.
#include "core/library/database/connection.h"
#include "core/library/settings/system_settings.h"
#include "hub/controller/oskelt_sync.h"
#include "hub/controller/sync.h"
#include "support/hub/erp_fixture.h"
#include "support/hub/hub_sandbox.h"
#include "support/hub/oskelt_simulator.h"
#include "support/servers.h"
#include "support/sqlite_database.h"
#include "writer_fixture.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

const char* const kToken = "tok-cadeia";

// Starts the simulator before reading its base URL. Chain's initialiser calls this after
// FSimulator exists, since FHub is declared after it. The Redis host, port and password come from
// the shared test servers.
HubSandboxOptions sandboxOptions(OskeltSimulator& ASimulator, const ServerInfo& ARedis)
{
    ASimulator.start();
    HubSandboxOptions options;
    options.BaseUrl = ASimulator.baseUrl();
    options.Token.clear(); // the integration configures the client from its settings row
    options.RedisHost = ARedis.host;
    options.RedisPort = ARedis.port;
    options.RedisPassword = ARedis.password;
    return options;
}

// The simulator accepts kToken, the company id and the ERP id "erp-3". The constructor writes the
// same values into the hub's settings row, with the token passed through CryptToken.
OskeltSimulator::Config simulatorConfig(const std::string& ACompany)
{
    OskeltSimulator::Config config;
    config.token = kToken;
    config.companyId = ACompany;
    config.erpId = "erp-3";
    return config;
}

class Chain : public ::testing::TestWithParam<QString>
{
protected:
    // The order of steps matters: log folder, hub structure, ERP pointed at the hub, the
    // platform's table created, and only then the update that enables the row in that table.
    Chain()
        : FCompany(TestServers::uniqueName(QStringLiteral("emp")))
        , FSimulator(simulatorConfig(FCompany.toStdString()))
        , FHub(sandboxOptions(FSimulator, TestServers::redis()))
        , FErp(testEngine(GetParam()))
    {
        TSync::setLogFolder(FHub.folder());
        TModelUtils::CreateStructure(nullptr);
        FErp.pointHubAt();
        TOskelt::CreateStru();
        hub().exec(QStringLiteral("update oskelt set enabled = 1, id_empresa = ?, id_erp = 'erp-3', token = ?"),
            { FCompany, TOskelt::CryptToken(QString::fromLatin1(kToken)) });
    }
    ~Chain() override
    {
        // The reader is closed first, then the TSync singleton is released, so the next test
        // prepares a fresh one.
        FReader.reset();
        TSync::releaseInstance();
        TSync::setLogFolder(QString());
    }

    // The reader is opened on first use, after the constructor has built and filled the hub
    // database.
    SqliteDatabase& hub()
    {
        if (!FReader)
            FReader = std::make_unique<SqliteDatabase>(FHub.path());
        return *FReader;
    }
    // Counts dictionary rows of one entity for platform 1.
    int dictRows(const QString& AEntity)
    {
        return hub()
            .scalar(QStringLiteral("select count(*) from dict where platform = 1 and entity = ?"), { AEntity })
            .toInt();
    }

    QString FCompany;
    OskeltSimulator FSimulator;
    HubSandbox FHub;
    ErpDatabase FErp;
    std::unique_ptr<SqliteDatabase> FReader;
};

} // namespace

TEST_P(Chain, OneRunOfAllDoesTheHubsWholeJob)
{
    // Five products, three payment methods and two cancelled orders, matching the counts checked
    // below.
    FErp.generate(5, 3, 2);
    for (int i = 0; i < 2; ++i) {
        // Each generated cancelled order is also present on the platform as an already
        // synchronised order.
        const std::string id = ErpGenerator::cancelledOrder(i).id_pedido.toStdString();
        FSimulator.addSynchronisedOrder(id, OskeltSimulator::sampleOrder(id));
    }
    FSimulator.addOrder("7001", OskeltSimulator::sampleOrder("7001"));
    FSimulator.addOrder("7002", OskeltSimulator::sampleOrder("7002"));

    TSync* sync = TSync::getInstance()->Prepare();
    ASSERT_EQ(sync->getPlatformsStr(), QStringLiteral("oskelt"));
    ASSERT_TRUE(sync->Sync(QStringLiteral("all"))) << sync->getErrors().toStdString();

    EXPECT_EQ(FErp.count(QStringLiteral("kvt_pedidos")), 2);
    // Four item rows: two items for each of the two sample orders.
    EXPECT_EQ(FErp.count(QStringLiteral("kvt_pedidos_produtos")), 4);
    EXPECT_TRUE(FSimulator.pendingOrders().empty());
    EXPECT_EQ(FSimulator.cancelledOrders().size(), 2u);
    EXPECT_EQ(FSimulator.paymentMethods().size(), 3u);
    EXPECT_EQ(FSimulator.products().size(), 5u);
    EXPECT_EQ(dictRows(QStringLiteral("pedidos_cancelados")), 2);
    EXPECT_EQ(dictRows(QStringLiteral("formas_pagto")), 3);
    EXPECT_EQ(dictRows(QStringLiteral("produtos")), 5);
    EXPECT_EQ(sync->getOrdersStr(), QStringLiteral("2 pedidos da Oskelt"));
    EXPECT_FALSE(hub().scalar(QStringLiteral("select ultima_sincronizacao from oskelt")).isNull());

    const QStringList log = syncLogLines();
    // Six log lines: a start line, four step lines and an end line.
    ASSERT_EQ(log.size(), 6) << log.join('\n').toStdString();
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("Oskelt - Sincronização iniciada em ")));
    EXPECT_EQ(log.mid(1, 4),
        (QStringList {
            QStringLiteral("    --> 2 pedido(s) importado(s) para kvt_pedidos com produtos em kvt_pedidos_produtos"),
            QStringLiteral("    --> 2 registro(s) de kvt_pedidos_cancelados sincronizado(s)"),
            QStringLiteral("    --> 3 registro(s) de kvt_formas_pagto sincronizado(s)"),
            QStringLiteral("    --> 5 registro(s) de kvt_produtos sincronizado(s)") }));
    EXPECT_TRUE(log[5].startsWith(QStringLiteral("Oskelt - Sincronização finalizada em ")));
    // Every pause of the run went through the clock: one per record of the three writers.
    EXPECT_EQ(FHub.clock().sleeps(), std::vector<qint64>(10, 200));

    // The next run finds nothing new: the order list is all it asks for.
    FSimulator.clearLog();
    ASSERT_TRUE(sync->Sync(QStringLiteral("all"))) << sync->getErrors().toStdString();
    const auto requests = FSimulator.requests();
    // The second run sends only the list request, and it carries the ERP id header.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method + ' ' + requests[0].path, "GET /v2/pedido");
    EXPECT_EQ(requests[0].header("x-id-erp"), "erp-3");
}

TEST_P(Chain, AFailedStepEndsTheRunAndIsReported)
{
    FErp.generate(2, 2, 0);
    FSimulator.addOrder("7001", OskeltSimulator::sampleOrder("7001"));
    FSimulator.setHook([](const OskeltSimulator::Request& r) -> std::optional<OskeltSimulator::Reply> {
        if (r.method == "POST" && r.path == "/v2/formapagto") {
            OskeltSimulator::Reply reply;
            reply.status = 500;
            reply.body = R"({"message":"fora do ar"})";
            return reply;
        }
        return std::nullopt;
    });
    TSync* sync = TSync::getInstance()->Prepare();
    // The payment-method POST fails with 500, which ends the run. The error text opens with the
    // platform's exception heading.
    EXPECT_FALSE(sync->Sync(QStringLiteral("all")));
    EXPECT_TRUE(sync->getErrors().startsWith(QStringLiteral("Exceção da plataforma (Oskelt):\r\n\r\n500 - ")))
        << sync->getErrors().toStdString();
    EXPECT_EQ(FErp.count(QStringLiteral("kvt_pedidos")), 1) << "the orders before the failure stay imported";
    EXPECT_TRUE(FSimulator.products().empty()) << "the products step did not run";
    // The last-sync stamp is written only when the run succeeds.
    EXPECT_TRUE(hub().scalar(QStringLiteral("select ultima_sincronizacao from oskelt")).isNull());
    QFile errors(TSync::ErrorLogFileName());
    ASSERT_TRUE(errors.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(errors.readAll()).contains(QStringLiteral("fora do ar")));
}

INSTANTIATE_TEST_SUITE_P(Erp, Chain, allEngines(), engineTestName);
