#include "hub/controller/oskelt_sync.h"

#include "../model/hub_file.h"
#include "core/library/crypt/crypt.h"
#include "core/library/database/connection.h"
#include "core/library/settings/system_settings.h"
#include "core/runtime/exception.h"
#include "hub/lib/redis.h"
#include "hub/norvane/oskelt_api_v2.h"
#include "support/gui_wait.h"
#include "support/redis_support.h"
#include "support/servers.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// A hub file of its own and the Redis server the integration is to use.
class Oskelt : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TModelUtils::DatabaseConnectionConfig();
        useRedis(QStringLiteral("127.0.0.1"), ClosedLoopbackPort(), QString());
        FConnection = TModelUtils::DatabaseConnectionConfig()->Connected();
        FOther = std::make_unique<SecondProcess>(FHub.path());
    }
    void TearDown() override
    {
        FOther.reset();
        TModelUtils::DatabaseConnectionConfig()->Disconnected(FConnection);
        TSystemSettings::Reload();
        TOskelt::setChainDefault(TOskelt::WritersChain());
    }

    void useRedis(const QString& AHost, int APort, const QString& APassword)
    {
        TSystemSettings::Override("Redis", "Host", AHost);
        TSystemSettings::Override("Redis", "Port", QString::number(APort));
        TSystemSettings::Override("Redis", "Password", APassword);
    }
    void useRedis(const ServerInfo& AServer) { useRedis(AServer.host, AServer.port, AServer.password); }

    // The settings row as the configuration form writes it: the token enciphered and bound.
    void configure(int AEnabled, const QString& AIDEmpresa, const QString& AToken = QStringLiteral("tk"))
    {
        TOskelt::CreateStru();
        FOther->exec("update oskelt set enabled = ?, id_empresa = ?, id_erp = ?, token = ?",
            { AEnabled, AIDEmpresa, QStringLiteral("erp-7"), TOskelt::CryptToken(AToken) });
    }

    std::shared_ptr<TOskelt> create(QStringList* ARequests = nullptr)
    {
        return TOskelt::Create(FConnection, nullptr, [ARequests](const QString& APlatform) {
            if (ARequests)
                *ARequests << APlatform;
            return true;
        });
    }

    QStringList schema() const
    {
        return FOther->rows("select type, name, tbl_name, sql from sqlite_master order by name");
    }

    HubFile FHub;
    TLibConnection* FConnection = nullptr;
    std::unique_ptr<SecondProcess> FOther;
};

} // namespace

TEST_F(Oskelt, CreateStruMakesTheTablesWithOneDefaultRowAndChangesNothingTheSecondTime)
{
    TOskelt::CreateStru();
    const QStringList first = schema();
    EXPECT_EQ(FOther->rows("select enabled, manager, id_erp, id_empresa, token, ultima_sincronizacao from oskelt"),
        QStringList({ "0|0|<null>|<null>|<null>|<null>" }));
    EXPECT_EQ(
        FOther->rows("select name from sqlite_master where type = 'index' and name like 'idx_%produto%' order by 1"),
        QStringList({ "idx_id_produto_erp", "idx_oskelt_inactivate_id_produto_erp" }));
    EXPECT_EQ(FOther->scalar("select tbl_name from sqlite_master where name = 'idx_id_produto_erp'").toString(),
        QStringLiteral("oskelt_products"));
    EXPECT_EQ(FOther->scalar("select count(*) from oskelt_inactivate").toInt(), 0);

    TOskelt::CreateStru();
    EXPECT_EQ(schema(), first);
    EXPECT_EQ(FOther->scalar("select count(*) from oskelt").toInt(), 1);
}

TEST_F(Oskelt, AnOlderTableGetsTheManagerColumnOffAndKeepsItsRow)
{
    FOther->exec("CREATE TABLE oskelt (enabled INTEGER,id_erp VARCHAR(50),id_empresa VARCHAR(50),token "
                 "VARCHAR(50),ultima_sincronizacao TEXT)");
    FOther->exec("insert into oskelt values (1, 'erp', 'emp', null, '2025-01-02 10:00:00')");
    TOskelt::CreateStru();
    EXPECT_EQ(FOther->rows("select enabled, id_erp, id_empresa, ultima_sincronizacao, manager from oskelt"),
        QStringList({ "1|erp|emp|2025-01-02 10:00:00|0" }));
    EXPECT_FALSE(TOskelt::JSONConfig().empty());
    EXPECT_FALSE(TOskelt::isManager());
}

TEST_F(Oskelt, JSONConfigDeciphersTheTokenAndSetsTheManagerFlag)
{
    // The characters the token key turns into NUL, a quote and a double quote.
    const QString key = TSystemSettings::TokenKey();
    const QString token = QStringLiteral("ab") + TLibCrypt::Criptografar(QString(QChar(0)), key)
        + TLibCrypt::Criptografar(QStringLiteral("'"), key) + TLibCrypt::Criptografar(QStringLiteral("\""), key)
        + QStringLiteral("cd");
    ASSERT_TRUE(TOskelt::CryptToken(token).contains(QChar(0)));
    configure(1, QStringLiteral("emp"), token);
    FOther->exec("update oskelt set manager = 1");

    const TJSON json = TOskelt::JSONConfig();
    EXPECT_EQ(LibJson::qstr(json["token"].get<std::string>()), token);
    EXPECT_EQ(LibJson::scalarText(json["id_empresa"]), QStringLiteral("emp"));
    QStringList keys;
    for (auto it = json.begin(); it != json.end(); ++it)
        keys << LibJson::qstr(it.key());
    EXPECT_EQ(keys, QStringList({ "enabled", "manager", "id_erp", "id_empresa", "token", "ultima_sincronizacao" }));
    EXPECT_TRUE(TOskelt::isManager());

    FOther->exec("update oskelt set manager = 0");
    TOskelt::JSONConfig();
    EXPECT_FALSE(TOskelt::isManager());
}

TEST_F(Oskelt, ADisabledIntegrationNeitherConfiguresNorTouchesRedis)
{
    // The Redis settings point at a closed port: any connection would raise.
    configure(0, QStringLiteral("emp"));
    TOskeltAPI::Configure(QString(), QString(), QString());
    std::shared_ptr<TOskelt> oskelt;
    ASSERT_NO_THROW(oskelt = create());
    EXPECT_FALSE(oskelt->GetEnabled());
    EXPECT_EQ(oskelt->Name(), QStringLiteral("Oskelt"));
    EXPECT_EQ(TOskeltAPI::ID_Empresa(), QString());
}

TEST_F(Oskelt, AnUnreachableRedisServerStopsTheStartWithWhatToChange)
{
    const quint16 port = ClosedLoopbackPort();
    useRedis(QStringLiteral("127.0.0.1"), port, QString());
    configure(1, QString());
    try {
        create();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        // The client's error alone on the first line; the help on short lines of its own,
        // the settings file last.
        const QStringList lines = e.message().split(QStringLiteral("\r\n"));
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^Cannot connect to REDIS server \\[[^\\]]+\\]$"))
                        .match(lines.first())
                        .hasMatch())
            << lines.first().toStdString();
        EXPECT_EQ(lines.value(1), QString());
        EXPECT_EQ(lines.value(2), QStringLiteral("Servidor Redis: 127.0.0.1:%1").arg(port));
        EXPECT_TRUE(e.message().contains(QStringLiteral("[Redis]")));
        EXPECT_EQ(lines.last(), TSystemSettings::FilePath());
        for (const QString& line : lines.mid(0, lines.size() - 1))
            EXPECT_LE(line.size(), 80) << line.toStdString();
    }
}

TEST_F(Oskelt, AnEnabledIntegrationConfiguresTheClientAndProbesRedisEvenWithoutACompany)
{
    // The probe goes to the channel with the empty name, on a server of this process alone.
    const ServerInfo server = TestServers::redisWithoutPassword();
    useRedis(server);
    QStringList probes;
    TLibRedis listener(server.host, QString(), quint16(server.port), QStringLiteral("indy"));
    listener.RegistryAction(QString(), [&](const QString&, const QString& AMessage) { probes << AMessage; });
    ASSERT_TRUE(WaitRedisSubscribers(server, QString(), 1));

    configure(1, QString(), QStringLiteral("segredo"));
    auto oskelt = create();
    EXPECT_TRUE(oskelt->GetEnabled());
    EXPECT_EQ(TOskeltAPI::ID_ERP(), QStringLiteral("erp-7"));
    EXPECT_EQ(TOskeltAPI::ID_Empresa(), QString());
    EXPECT_TRUE(WaitFor([&] { return probes.contains(QStringLiteral("teste")); }));
    // No company, no channel to listen on.
    EXPECT_EQ(RedisSubscribers(server, TOskelt::Channel(QString())), 0);
}

TEST_F(Oskelt, AMessageOnTheCompanyChannelRunsThePlatformOnce)
{
    const ServerInfo server = TestServers::redis();
    useRedis(server);
    const QString company = TestServers::uniqueName(QStringLiteral("emp"));
    configure(1, company);
    QStringList requests;
    auto oskelt = create(&requests);
    EXPECT_EQ(TOskeltAPI::ID_Empresa(), company);

    ASSERT_TRUE(WaitRedisSubscribers(server, TOskelt::Channel(company), 1));
    TLibRedis publisher(server.host, server.password, quint16(server.port), QString());
    publisher.Publish(TOskelt::Channel(company + QStringLiteral("9")), QStringLiteral("x"));
    publisher.Publish(TOskelt::Channel(company), QStringLiteral("qualquer texto"));
    ASSERT_TRUE(WaitFor([&] { return !requests.isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(requests, QStringList({ "oskelt" }));
}

TEST_F(Oskelt, TheChainStopsAtTheFirstFailingStepAndSkipsStepsWithoutTheirTable)
{
    configure(0, QString());
    struct Case
    {
        const char* name;
        bool orders;
        bool payments;
        QString failing;
        QStringList ran;
    };
    const Case cases[] = {
        { "everything", true, true, {}, { "Pedidos", "PedidosCancelados", "FormasPagto", "Produtos" } },
        { "no order table", false, true, {}, { "FormasPagto", "Produtos" } },
        { "neither table", false, false, {}, { "Produtos" } },
        { "orders fail", true, true, "Pedidos", { "Pedidos" } },
        { "cancelled orders fail", true, true, "PedidosCancelados", { "Pedidos", "PedidosCancelados" } },
        { "payment methods fail", true, true, "FormasPagto", { "Pedidos", "PedidosCancelados", "FormasPagto" } },
        { "products fail", false, false, "Produtos", { "Produtos" } },
    };
    // The default chain lives past the loop: its steps record into what outlives the cases.
    QStringList ran;
    const Case* current = nullptr;
    const auto step = [&](const char* AName) {
        return [&ran, &current, AName](IIntegration& AIntegration) {
            ran << AName;
            if (current->failing == QLatin1String(AName)) {
                AIntegration.AddError(QStringLiteral("falhou"));
                return 1;
            }
            return 0;
        };
    };
    TOskeltChain chain;
    chain.isSyncPedidos = [&](IIntegration&) { return current->orders; };
    chain.Pedidos = step("Pedidos");
    chain.PedidosCancelados = step("PedidosCancelados");
    chain.isSyncFormasPagto = [&](IIntegration&) { return current->payments; };
    chain.FormasPagto = step("FormasPagto");
    chain.Produtos = step("Produtos");
    TOskelt::setChainDefault(chain);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        current = &c;
        ran.clear();
        auto oskelt = create();
        oskelt->AddError(QStringLiteral("de antes"));
        oskelt->Sync();
        EXPECT_EQ(ran, c.ran);
        // The run starts with no errors of its own.
        EXPECT_EQ(oskelt->Errors(), c.failing.isEmpty() ? QString() : QStringLiteral("falhou\r\n"));
    }

    // A chain of its own overrides the default; an empty one runs nothing.
    current = &cases[0];
    ran.clear();
    auto own = create();
    TOskeltChain products;
    products.Produtos = [&ran](IIntegration&) {
        ran << "Produtos (própria)";
        return 0;
    };
    own->setChain(products);
    own->Sync();
    EXPECT_EQ(ran, QStringList { "Produtos (própria)" });

    ran.clear();
    auto empty = create();
    empty->setChain({});
    empty->Sync();
    EXPECT_EQ(ran, QStringList());
    EXPECT_EQ(empty->Errors(), QString());
}
