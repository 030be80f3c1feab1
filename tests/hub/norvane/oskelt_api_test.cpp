// The platform client against the simulator over real loopback HTTP: every endpoint, the credentials of every
// call, the API-key look-ups, failures, rate limiting and ids in paths.
#include "hub/norvane/oskelt_api_v2.h"
#include "hub/restapireader/transport_curl.h"

#include "core/library/settings/system_settings.h"
#include "core/runtime/exception.h"
#include "support/hub/hub_sandbox.h"
#include "support/hub/oskelt_simulator.h"
#include "support/hub/recording_transport.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

OskeltSimulator::Config simulatorConfig()
{
    OskeltSimulator::Config config;
    config.token = "tok-123";
    config.companyId = "emp-1";
    config.erpId = "erp-9";
    return config;
}

class OskeltAPITest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        simulator.start();
        HubSandboxOptions options;
        options.BaseUrl = simulator.baseUrl();
        options.TimeoutMs = 1500;
        sandbox = std::make_unique<HubSandbox>(options);
    }
    void TearDown() override { sandbox.reset(); }

    static TJSON product(const std::string& codigo)
    {
        return TJSON { { "codigo", codigo }, { "nome", "Dipirona 500mg" }, { "valor", 12.9 }, { "estoque", 3 } };
    }

    // Posts a product and returns the id the platform gave it.
    QString postProduct(TOskeltAPI& api, const std::string& codigo)
    {
        api.PostProduto(product(codigo));
        EXPECT_TRUE(api.Response()->isOK()) << api.Response()->StatusAndText().toStdString();
        return QString::fromStdString(api.Response()->JSON()["id_produto"].get<std::string>());
    }

    OskeltSimulator simulator { simulatorConfig() };
    std::unique_ptr<HubSandbox> sandbox;
};

} // namespace

TEST(OskeltBasic, ConfigureV1AddsTheBearerWordOnce)
{
    struct Case
    {
        QString token;
        QString auth;
    };
    for (const Case& c : { Case { QStringLiteral("abc"), QStringLiteral("Bearer abc") },
             Case { QStringLiteral("bEARER abc"), QStringLiteral("bEARER abc") },
             Case { QStringLiteral("Bearerabc"), QStringLiteral("Bearer Bearerabc") },
             Case { QString(), QStringLiteral("Bearer ") } }) {
        TOskeltBasic::ConfigureV1(c.token, QStringLiteral("e"));
        EXPECT_EQ(TOskeltBasic::Auth(), c.auth) << c.token.toStdString();
    }
    TOskeltAPI::Configure(QStringLiteral("t"), QStringLiteral("e1"), QStringLiteral("r1"));
    EXPECT_EQ(TOskeltAPI::ID_Empresa(), QStringLiteral("e1"));
    EXPECT_EQ(TOskeltAPI::ID_ERP(), QStringLiteral("r1"));
    TOskeltAPI::Configure(QString(), QString(), QString());
}

TEST(OskeltBasic, CredentialHeadersAreAddedWhereAbsent)
{
    auto transport = std::make_shared<RecordingTransport>();
    TOskeltBasic::ConfigureV2(QStringLiteral("tok"), QString(), QStringLiteral("   "));
    TOskeltBasic reader;
    reader.SetTransport(transport);
    reader.ProductionBaseURL(QStringLiteral("http://api.test"));
    reader.AddHeader(QStringLiteral("AUTHORIZATION"), QStringLiteral("mine"), poDoNotEncode);
    reader.GET();
    const TRESTTransportRequest sent = transport->last();
    EXPECT_EQ(RecordingTransport::header(sent, QStringLiteral("Authorization")), QStringLiteral("mine"));
    // An empty company id still goes out, with an empty value; a blank ERP id does not.
    EXPECT_EQ(RecordingTransport::header(sent, QStringLiteral("x-id-empresa")), QString());
    EXPECT_EQ(RecordingTransport::header(sent, QStringLiteral("x-id-erp")), std::nullopt);
    TOskeltBasic::ConfigureV2(QString(), QString(), QString());
}

TEST_F(OskeltAPITest, EveryCallCarriesTheCredentialsAndNothingElseOfOurs)
{
    simulator.addOrder("7", OskeltSimulator::sampleOrder("7"));
    TOskeltAPI api;
    EXPECT_EQ(api.HomologationBaseURL(), QStringLiteral("http://127.0.0.1:9000/"));
    EXPECT_TRUE(api.isProduction());
    const QString id = postProduct(api, "100");
    api.PutProduto(id, product("100"));
    api.PutProdutoValor(id, TJSON { { "inativo", true } });
    api.PostFormaPagto(TJSON { { "codigo", "1" } });
    api.GetPedidos();
    api.GetPedido(QStringLiteral("7"));
    api.PutPedidoSincronizado(QStringLiteral("7"));
    api.PutPedidoCancelado(QStringLiteral("7"), QStringLiteral("m"));
    api.PostPromocao(TJSON::object());
    const QString promotion = QString::fromStdString(api.Response()->JSON()["id_promocao"].get<std::string>());
    api.PutPromocao(promotion, TJSON::object());
    api.PostPromocaoProduto(promotion, id, TJSON::object());
    api.DeletePromocaoProduto(promotion, id);
    api.DeletePromocao(promotion);

    const std::vector<OskeltSimulator::Request> requests = simulator.requests();
    ASSERT_EQ(requests.size(), 13u);
    for (const OskeltSimulator::Request& request : requests) {
        SCOPED_TRACE(request.method + " " + request.target);
        EXPECT_EQ(request.header("Authorization"), "Bearer tok-123");
        EXPECT_EQ(request.header("x-id-empresa"), "emp-1");
        EXPECT_EQ(request.header("x-id-erp"), "erp-9");
        for (const auto& header : request.headers)
            EXPECT_TRUE(
                header.first.rfind("x-", 0) != 0 || header.first == "x-id-empresa" || header.first == "x-id-erp")
                << header.first;
        const bool hasBody = request.method == "POST" || (request.method == "PUT" && request.segments[1] != "pedido")
            || request.segments.back() == "cancelado";
        EXPECT_EQ(request.header("Content-Type"), hasBody ? "application/json" : "");
    }
    EXPECT_EQ(requests[0].json(), product("100"));
}

TEST_F(OskeltAPITest, ProductEndpoints)
{
    TOskeltAPI api;
    const QString id = postProduct(api, "100");
    EXPECT_EQ(simulator.products().at(id.toStdString())["nome"], "Dipirona 500mg");

    TJSON changed = product("100");
    changed["valor"] = 11.5;
    api.PutProduto(id, changed);
    EXPECT_TRUE(api.Response()->isOK());
    EXPECT_EQ(simulator.lastRequest().method, "PUT");
    EXPECT_EQ(simulator.lastRequest().path, "/v2/produto/" + id.toStdString());
    EXPECT_EQ(simulator.products().at(id.toStdString())["valor"], 11.5);

    // An id the platform does not have: the refusal text the record writer looks for.
    api.PutProduto(QStringLiteral("9999"), product("100"));
    EXPECT_FALSE(api.Response()->isOK());
    EXPECT_TRUE(api.Response()->Text().toLower().contains(
        QStringLiteral("invalid data for key id_produto: object with this id does not exist: 9999")));

    api.PutProdutoValor(id, TJSON { { "indisponivel", true }, { "inativo", true }, { "ignore_hash_api", "x" } });
    EXPECT_TRUE(api.Response()->isOK());
    EXPECT_EQ(simulator.lastRequest().path, "/v2/produto/" + id.toStdString() + "/valor");
    EXPECT_EQ(simulator.productValues().at(id.toStdString())["inativo"], true);

    simulator.refuseProductCode("200");
    api.PostProduto(product("200"));
    EXPECT_EQ(api.Response()->StatusCode(), 406);
}

TEST_F(OskeltAPITest, PaymentMethodEndpoint)
{
    TOskeltAPI api;
    api.PostFormaPagto(TJSON { { "codigo", "1" }, { "nome", "Dinheiro" }, { "pedir_troco", true } });
    ASSERT_TRUE(api.Response()->isOK());
    const std::string id = api.Response()->JSON()["id_forma_pagto"].get<std::string>();
    EXPECT_EQ(simulator.paymentMethods().at(id)["nome"], "Dinheiro");
    EXPECT_EQ(simulator.lastRequest().path, "/v2/formapagto");
}

TEST_F(OskeltAPITest, OrderEndpoints)
{
    simulator.addOrder("501", OskeltSimulator::sampleOrder("501"));
    simulator.addOrder("502", OskeltSimulator::sampleOrder("502"));
    TOskeltAPI api;
    api.GetPedidos();
    ASSERT_TRUE(api.Response()->isOK());
    EXPECT_EQ(api.Response()->JSON()["pedidos"], TJSON::array({ "501", "502" }));

    api.GetPedido(QStringLiteral("501"));
    ASSERT_TRUE(api.Response()->isOK());
    const TJSON& order = api.Response()->JSON();
    for (const char* key : { "cliente_email", "cliente_nome", "cliente_endereco_cep", "forma_entrega",
             "forma_pagamento", "nao_precisa_troco", "troco_para", "status_efetuado", "status_cancelado", "cupom",
             "valor_total", "numero_pedido", "cliente_cpf", "cliente_telefone", "id_vendedor" })
        EXPECT_TRUE(order.contains(key)) << key;
    EXPECT_EQ(order["produtos"].size(), 2u);
    EXPECT_EQ(order["produtos"][0]["codigo"], "7891000100103");

    api.PutPedidoSincronizado(QStringLiteral("501"));
    EXPECT_TRUE(api.Response()->isOK());
    EXPECT_EQ(simulator.pendingOrders(), std::vector<std::string>({ "502" }));
    EXPECT_EQ(simulator.lastRequest().header("Content-Length"), "0");

    api.PutPedidoCancelado(QStringLiteral("502"), QStringLiteral("Cliente disse \"não\" \\ desistiu"));
    EXPECT_TRUE(api.Response()->isOK());
    EXPECT_EQ(simulator.cancelledOrders().at("502"), "Cliente disse \"não\" \\ desistiu");
    EXPECT_EQ(simulator.lastRequest().body, R"({"motivo":"Cliente disse \"não\" \\ desistiu"})");

    api.GetPedido(QStringLiteral("404"));
    EXPECT_EQ(api.Response()->StatusCode(), 404);
}

TEST_F(OskeltAPITest, PromotionEndpoints)
{
    TOskeltAPI api;
    api.PostPromocao(TJSON { { "nome", "Semana" } });
    ASSERT_TRUE(api.Response()->isOK());
    const QString id = QString::fromStdString(api.Response()->JSON()["id_promocao"].get<std::string>());
    api.PutPromocao(id, TJSON { { "nome", "Mês" } });
    EXPECT_TRUE(api.Response()->isOK());
    api.PostPromocaoProduto(id, QStringLiteral("77"), TJSON { { "valor", 1.0 } });
    EXPECT_TRUE(api.Response()->isOK());
    EXPECT_EQ(simulator.lastRequest().path, "/v2/promocao/" + id.toStdString() + "/produto/77");
    api.DeletePromocaoProduto(id, QStringLiteral("77"));
    EXPECT_EQ(simulator.lastRequest().method, "DELETE");
    EXPECT_TRUE(api.Response()->isOK());
    api.DeletePromocao(id);
    EXPECT_TRUE(api.Response()->isOK());
    EXPECT_EQ(simulator.lastRequest().path, "/v2/promocao/" + id.toStdString());
}

TEST_F(OskeltAPITest, LookupsUseTheApiKeyAndRestoreTheToken)
{
    TOskeltAPI api;
    api.GetEmpresa(QStringLiteral("emp-1"));
    EXPECT_TRUE(api.Response()->isOK());
    EXPECT_EQ(api.Response()->JSON()["id"], "emp-1");
    EXPECT_EQ(simulator.lastRequest().header("Authorization"), "Bearer k3m9q2v7t1r8w4n6p0s5x2z8c4b7d1fh");
    EXPECT_EQ(TOskeltBasic::Auth(), QStringLiteral("Bearer tok-123"));

    api.GetERP(QStringLiteral("erp-x"));
    EXPECT_EQ(api.Response()->StatusCode(), 422);
    EXPECT_EQ(simulator.lastRequest().path, "/v1/erp/erp-x");
    api.GetERP(QStringLiteral("erp-9"));
    EXPECT_TRUE(api.Response()->isOK());

    // The key is a setting; a changed one is what goes out.
    TSystemSettings::Override(QStringLiteral("Oskelt"), QStringLiteral("ApiKey"), QStringLiteral("outra-chave"));
    api.GetEmpresa(QStringLiteral("emp-1"));
    EXPECT_EQ(simulator.lastRequest().header("Authorization"), "Bearer outra-chave");
    EXPECT_EQ(api.Response()->StatusCode(), 401);

    api.PostProduto(product("1"));
    EXPECT_EQ(simulator.lastRequest().header("Authorization"), "Bearer tok-123");
}

TEST_F(OskeltAPITest, TokenIsRestoredAfterAFailedLookup)
{
    TOskeltAPI api;
    simulator.closeNextConnections(1);
    api.GetEmpresa(QStringLiteral("emp-1"));
    EXPECT_EQ(api.Response()->StatusCode(), 503);
    EXPECT_EQ(api.Response()->StatusText(), QStringLiteral("SERVICE UNAVAILABLE"));
    EXPECT_FALSE(api.Response()->JSON()["error"].get<std::string>().empty());
    api.PostProduto(product("1"));
    EXPECT_TRUE(api.Response()->isOK());
    EXPECT_EQ(simulator.lastRequest().header("Authorization"), "Bearer tok-123");
}

TEST_F(OskeltAPITest, TokenIsRestoredWhenTheLookupRaises)
{
    // Only what is not one of the system's exceptions leaves a request.
    class ThrowingTransport : public IRESTTransport
    {
    public:
        TRESTTransportReply Perform(const TRESTTransportRequest&) override { throw std::runtime_error("boom"); }
    };
    TRESTTransport::SetDefault(std::make_shared<ThrowingTransport>());
    TOskeltAPI api;
    EXPECT_THROW(api.GetEmpresa(QStringLiteral("emp-1")), std::runtime_error);
    EXPECT_EQ(TOskeltBasic::Auth(), QStringLiteral("Bearer tok-123"));
}

TEST_F(OskeltAPITest, TimeoutAndServerErrors)
{
    TOskeltAPI api;
    simulator.hangNext(1);
    QElapsedTimer timer;
    timer.start();
    api.GetPedidos();
    EXPECT_EQ(api.Response()->StatusCode(), 503);
    EXPECT_LT(timer.elapsed(), 10000);
    simulator.releaseHangs();

    simulator.failNext(502);
    api.GetPedidos();
    EXPECT_EQ(api.Response()->StatusCode(), 502);
    EXPECT_EQ(api.Response()->StatusTextCode(), QStringLiteral("Falha na conexão com o servidor."));
    api.GetPedidos();
    EXPECT_TRUE(api.Response()->isOK());

    simulator.stop();
    api.GetPedidos();
    EXPECT_EQ(api.Response()->StatusCode(), 503);
    EXPECT_TRUE(api.Response()->StatusAndText().startsWith(QStringLiteral("503 - SERVICE UNAVAILABLE\r\n{")));
}

TEST_F(OskeltAPITest, IdsArePercentEncodedInThePath)
{
    const std::string id = "a/b c?d#e%";
    simulator.addOrder(id, OskeltSimulator::sampleOrder(id));
    TOskeltAPI api;
    api.GetPedido(QString::fromStdString(id));
    EXPECT_TRUE(api.Response()->isOK());
    EXPECT_EQ(simulator.lastRequest().target, "/v2/pedido/a%2Fb%20c%3Fd%23e%25");
    EXPECT_EQ(simulator.lastRequest().segments.at(2), id);
    api.PutPedidoSincronizado(QString::fromStdString(id));
    EXPECT_EQ(simulator.synchronisedOrders().count(id), 1u);
}

TEST_F(OskeltAPITest, DotIdsStayInTheirSegment)
{
    // Left as they are, "." and ".." are dot segments: the path would lose them and the call reach another route.
    simulator.addOrder("7", OskeltSimulator::sampleOrder("7"));
    TOskeltAPI api;
    api.GetPedido(QStringLiteral("."));
    EXPECT_EQ(simulator.lastRequest().target, "/v2/pedido/%2E");
    EXPECT_EQ(api.Response()->StatusCode(), 404);
    EXPECT_EQ(api.Response()->MessageJSON(), QStringLiteral("Pedido não encontrado: ."));

    api.PostPromocao(TJSON::object());
    const QString promotion = QString::fromStdString(api.Response()->JSON()["id_promocao"].get<std::string>());
    api.DeletePromocaoProduto(promotion, QStringLiteral(".."));
    EXPECT_EQ(simulator.lastRequest().segments,
        std::vector<std::string>({ "v2", "promocao", promotion.toStdString(), "produto", ".." }));
    api.PutPromocao(promotion, TJSON::object());
    EXPECT_TRUE(api.Response()->isOK()) << "the promotion itself was deleted";

    api.PutPedidoSincronizado(QStringLiteral(".."));
    EXPECT_EQ(simulator.lastRequest().target, "/v2/pedido/%2E%2E/sincronizado");
    EXPECT_EQ(simulator.synchronisedOrders().size(), 0u);
}

TEST_F(OskeltAPITest, TooManyRequestsIsReadBack)
{
    using NameCase = OskeltSimulator::RateLimit::NameCase;
    struct Case
    {
        NameCase nameCase;
        bool sendHeaders;
        int limit, remaining, reset;
    };
    for (const Case& c : { Case { NameCase::Lower, true, 100, 0, 1500 }, Case { NameCase::Mixed, true, 100, 0, 1500 },
             Case { NameCase::Upper, true, 100, 0, 1500 }, Case { NameCase::Lower, false, 0, 0, 0 } }) {
        simulator.setRateLimit({ 0, 1, c.sendHeaders, c.nameCase, "100", "0", "1500" });
        TOskeltAPI api;
        api.PostProduto(product("1"));
        const TRAReaderRateLimit& rate = api.Response()->Headers().RateLimit();
        EXPECT_EQ(api.Response()->StatusCode(), 429);
        EXPECT_TRUE(rate.isTooManyRequests(false));
        EXPECT_EQ(rate.Limit(), c.limit);
        EXPECT_EQ(rate.Remaining(), c.remaining);
        EXPECT_EQ(rate.Reset(), c.reset);
        api.PostProduto(product("1"));
        EXPECT_TRUE(api.Response()->isOK());
        EXPECT_FALSE(api.Response()->Headers().RateLimit().isTooManyRequests(false));
    }

    // Every third request, with a reset of zero.
    simulator.setRateLimit({ 3, 0, true, NameCase::Lower, "10", "0", "0" });
    TOskeltAPI api;
    std::vector<int> statuses;
    for (int i = 0; i < 6; ++i) {
        api.GetPedidos();
        statuses.push_back(api.Response()->StatusCode());
    }
    EXPECT_EQ(statuses, std::vector<int>({ 200, 200, 429, 200, 200, 429 }));
    EXPECT_EQ(api.Response()->Headers().RateLimit().Reset(), 0);

    // A reset that is not a number raises where it is read, not out of the call, and the
    // 429 still waits (the floor) to be retried.
    simulator.setRateLimit({ 0, 1, true, NameCase::Lower, "10", "0", "abc" });
    EXPECT_NO_THROW(api.GetPedidos());
    EXPECT_EQ(api.Response()->StatusCode(), 429);
    EXPECT_EQ(api.Response()->Headers().RateLimit().Limit(), 10);
    EXPECT_THROW(api.Response()->Headers().RateLimit().Reset(), EConvertError);
    EXPECT_TRUE(api.Response()->Headers().RateLimit().isTooManyRequests(true));
}

TEST_F(OskeltAPITest, AMissingBaseUrlNamesTheSettingAndSendsNothing)
{
    sandbox.reset();
    sandbox = std::make_unique<HubSandbox>();
    TOskeltAPI api;
    api.GetPedidos();
    EXPECT_EQ(simulator.requestCount(), 0u);
    EXPECT_EQ(api.Response()->StatusCode(), 503);
    const QString error = QString::fromStdString(api.Response()->JSON()["error"].get<std::string>());
    EXPECT_TRUE(error.contains(QStringLiteral("\"BaseUrl\" da seção [Oskelt]"))) << error.toStdString();
    EXPECT_TRUE(error.contains(sandbox->filePath(QStringLiteral("Tarvo.ini"))));
    EXPECT_EQ(error, TOskeltAPI::MissingBaseURLMessage());

    // The test environment needs no setting: the request goes to the loopback test address.
    api.setHomologation();
    api.GetPedidos();
    EXPECT_EQ(api.Reader->BaseURL(), QStringLiteral("http://127.0.0.1:9000/"));
    EXPECT_NE(QString::fromStdString(api.Response()->JSON().value("error", std::string())),
        TOskeltAPI::MissingBaseURLMessage());
}
