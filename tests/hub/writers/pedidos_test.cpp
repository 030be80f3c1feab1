// The order import against the simulator on a SQLite ERP: every column, the flags, failures and retries.
#include "hub/controller/oskelt_pedidos.h"

#include "core/runtime/text.h"
#include "writer_fixture.h"

#include <atomic>

namespace {

// The full column list. orders() selects it, so each row can be compared with a complete expected
// object.
const QString kOrderColumns = QStringLiteral(
    "id_pedido, cliente_email, cliente_nome, cliente_endereco_logradouro, cliente_endereco_numero, "
    "cliente_endereco_complemento, cliente_endereco_referencia, cliente_endereco_bairro, cliente_endereco_cidade, "
    "cliente_endereco_uf, cliente_endereco_cep, forma_entrega, forma_pagamento, nao_precisa_troco, troco_para, "
    "status_efetuado, status_separacao, status_pronto_entrega, status_saiu_entrega, status_entrega, "
    "status_sincronizado, status_cancelado, status_motivo_cancelamento, cupom, valor_cupom, valor_taxa_entrega, "
    "valor_produtos, valor_total, numero_pedido, id_cliente, cliente_cpf, cliente_telefone, vendedor_email, "
    "id_vendedor");

// Builds a simulator reply with the given status and the body as dumped JSON.
OskeltSimulator::Reply answer(int status, const TJSON& body)
{
    OskeltSimulator::Reply reply;
    reply.status = status;
    reply.body = body.dump();
    return reply;
}

class Pedidos : public ::testing::Test
{
protected:
    TJSON orders()
    {
        return w.erpRows(QStringLiteral("select ") + kOrderColumns + QStringLiteral(" from kvt_pedidos"));
    }
    // Items are sorted by code so the comparisons do not depend on insertion order.
    TJSON items()
    {
        return w.erpRows(QStringLiteral(
            "select id_pedido, codigo, quantidade, vr_unitario, vr_total from kvt_pedidos_produtos order by codigo"));
    }
    // The ids the platform has marked as synchronised through the PUT .../sincronizado request.
    std::set<std::string> flagged() { return w.simulator().synchronisedOrders(); }
    // The platform lists this one order alone, whatever else it holds.
    void listOnly(const std::string& AID, const TJSON& AOrder)
    {
        w.simulator().addOrder(AID, AOrder);
        // Only the list request is answered here. The order's own GET returns nullopt and falls
        // through to the simulator, which holds the order added just above. AID is captured by
        // value because the hook outlives this call.
        w.simulator().setHook([AID](const OskeltSimulator::Request& r) -> std::optional<OskeltSimulator::Reply> {
            if (r.method == "GET" && r.path == "/v2/pedido")
                return answer(200, { { "pedidos", TJSON::array({ AID }) } });
            return std::nullopt;
        });
    }

    WriterRun w;
};

} // namespace

TEST_F(Pedidos, EveryColumnOfARichOrder)
{
    TJSON order = OskeltSimulator::sampleOrder("A-1");
    // Surrounding spaces and letter case are ignored: this text is stored as 2.
    order["forma_entrega"] = "  Retirar na Loja ";
    order["nao_precisa_troco"] = true;
    order.erase("troco_para");
    order["valor_cupom"] = nullptr;
    // A non-numeric fee, a null coupon value and a missing troco_para are each stored as 0.0, and
    // a null coupon as empty text.
    order["valor_taxa_entrega"] = "abc";
    order["status_efetuado"] = "2025-03-07 14:05:00";
    // Only the full timestamp form is kept. A date alone gains 00:00:00. Other forms, empty text
    // and null are stored as null.
    order["status_separacao"] = "07/03/2025 14:10:00";
    order["status_pronto_entrega"] = "";
    order["status_saiu_entrega"] = nullptr;
    order.erase("status_entrega");
    order["status_sincronizado"] = "14:05:00";
    order["status_cancelado"] = "2025-03-08";
    order["cupom"] = nullptr;
    w.simulator().addOrder("A-1", order);

    EXPECT_EQ(w.run<TControllerPedidos>(), 0) << w.errors().toStdString();
    // Three requests: the list, the order and the flag.
    EXPECT_EQ(
        w.requests(), (QStringList { "GET /v2/pedido", "GET /v2/pedido/A-1", "PUT /v2/pedido/A-1/sincronizado" }));
    const TJSON expected = TJSON::parse(R"({
        "id_pedido": "A-1", "cliente_email": "maria@example.com", "cliente_nome": "Maria D'Ávila",
        "cliente_endereco_logradouro": "Rua das Flores", "cliente_endereco_numero": "120",
        "cliente_endereco_complemento": "Apto 3", "cliente_endereco_referencia": "Perto da praça",
        "cliente_endereco_bairro": "Centro", "cliente_endereco_cidade": "São Paulo", "cliente_endereco_uf": "SP",
        "cliente_endereco_cep": "01310100", "forma_entrega": 2, "forma_pagamento": "Dinheiro",
        "nao_precisa_troco": 1, "troco_para": 0.0, "status_efetuado": "2025-03-07 14:05:00",
        "status_separacao": null, "status_pronto_entrega": null, "status_saiu_entrega": null,
        "status_entrega": null, "status_sincronizado": null, "status_cancelado": "2025-03-08 00:00:00",
        "status_motivo_cancelamento": "", "cupom": "", "valor_cupom": 0.0, "valor_taxa_entrega": 0.0,
        "valor_produtos": 26.25, "valor_total": 23.75, "numero_pedido": 4711, "id_cliente": "cli-77",
        "cliente_cpf": "12345678909", "cliente_telefone": "11987654321", "vendedor_email": "loja@example.com",
        "id_vendedor": "vend-5"})");
    ASSERT_EQ(orders().size(), 1u);
    EXPECT_EQ(orders()[0], expected) << orders()[0].dump(1);
    EXPECT_EQ(items(), TJSON::parse(R"([
        {"id_pedido": "A-1", "codigo": "123", "quantidade": 1.0, "vr_unitario": 5.25, "vr_total": 5.25},
        {"id_pedido": "A-1", "codigo": "7891000100103", "quantidade": 2.0, "vr_unitario": 10.5, "vr_total": 21.0}])"))
        << items().dump(1);
    EXPECT_EQ(flagged(), std::set<std::string> { "A-1" });
    EXPECT_EQ(w.oskelt().Orders(), 1);
    EXPECT_EQ(w.syncLog(),
        QStringList {
            QStringLiteral("    --> 1 pedido(s) importado(s) para kvt_pedidos com produtos em kvt_pedidos_produtos") });
    // Orders are imported without pauses, unlike the writers whose pauses chain_test counts.
    EXPECT_TRUE(w.clock().sleeps().empty()) << "no pause between orders";
}

TEST_F(Pedidos, DeliveryFormAndChangeFlag)
{
    struct Case
    {
        TJSON entrega;
        TJSON troco;
        std::optional<std::pair<int, int>> stored; // forma_entrega, nao_precisa_troco; none: refused
    };
    // Any case or spacing of the pick-up text stores 2. Other text, the underscore form and null
    // store 1. A nao_precisa_troco that is null or the string "true" is refused, because only a
    // boolean is accepted.
    const std::vector<Case> cases = {
        { "Retirar na loja", false, std::pair { 2, 0 } },
        { " RETIRAR NA LOJA\t", true, std::pair { 2, 1 } },
        { "retirar_na_loja", false, std::pair { 1, 0 } },
        { "Entrega expressa", false, std::pair { 1, 0 } },
        { nullptr, false, std::pair { 1, 0 } },
        { "Entrega", nullptr, std::nullopt },
        { "Entrega", "true", std::nullopt },
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        // The table is emptied each time so orders() holds only this case's row.
        w.erp().exec(QStringLiteral("delete from kvt_pedidos"));
        const std::string id = "E" + std::to_string(i);
        TJSON order = OskeltSimulator::sampleOrder(id);
        order["forma_entrega"] = cases[i].entrega;
        order["nao_precisa_troco"] = cases[i].troco;
        listOnly(id, order);
        const int result = w.run<TControllerPedidos>();
        if (!cases[i].stored) {
            EXPECT_EQ(result, 1);
            EXPECT_TRUE(w.errors().contains(QStringLiteral("nao_precisa_troco"))) << w.errors().toStdString();
            EXPECT_EQ(orders().size(), 0u);
            continue;
        }
        EXPECT_EQ(result, 0) << w.errors().toStdString();
        ASSERT_EQ(orders().size(), 1u);
        EXPECT_EQ(orders()[0]["forma_entrega"], cases[i].stored->first);
        EXPECT_EQ(orders()[0]["nao_precisa_troco"], cases[i].stored->second);
    }
    // A missing key is refused as well, and the error quotes its name.
    const TJSON missing = [] {
        TJSON order = OskeltSimulator::sampleOrder("M");
        order.erase("nao_precisa_troco");
        return order;
    }();
    w.erp().exec(QStringLiteral("delete from kvt_pedidos"));
    listOnly("M", missing);
    EXPECT_EQ(w.run<TControllerPedidos>(), 1);
    EXPECT_TRUE(w.errors().contains(QStringLiteral("\"nao_precisa_troco\""))) << w.errors().toStdString();
}

TEST_F(Pedidos, OrderNumberMustBeAnInteger)
{
    struct Case
    {
        TJSON value;
        TJSON stored; // discarded: refused
    };
    // A discarded value marks a refused case, since null already means "stored as null".
    const TJSON refused = TJSON(TJSON::value_t::discarded);
    // Integers, and integer text with surrounding spaces, are stored. Empty text and null store
    // null. A fraction, anything past the signed 64-bit range and text that is not digits are
    // refused.
    const std::vector<Case> cases = {
        { 4711, 4711 },
        { "12", 12 },
        { " -5 ", -5 },
        { "", nullptr },
        { nullptr, nullptr },
        { 12.5, refused },
        // Past the signed 64-bit range: never wrapped to a negative number.
        { std::uint64_t(9223372036854775808ULL), refused },
        { "12a", refused },
        { "1); delete from kvt_pedidos; --", refused },
    };
    // This row survives every case. After a refusal it must be the only row, proving nothing was
    // written or deleted.
    w.erp().exec(QStringLiteral("insert into kvt_pedidos (id_pedido, numero_pedido) values ('antes', 1)"));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].value.dump());
        w.erp().exec(QStringLiteral("delete from kvt_pedidos where id_pedido <> 'antes'"));
        w.erp().exec(QStringLiteral("delete from kvt_pedidos_produtos"));
        const std::string id = "N" + std::to_string(i);
        TJSON order = OskeltSimulator::sampleOrder(id);
        order["numero_pedido"] = cases[i].value;
        listOnly(id, order);
        const int result = w.run<TControllerPedidos>();
        const TJSON rows
            = w.erpRows(QStringLiteral("select id_pedido, numero_pedido from kvt_pedidos order by numero_pedido"));
        if (cases[i].stored.is_discarded()) {
            EXPECT_EQ(result, 1);
            EXPECT_TRUE(w.errors().contains(QStringLiteral("O campo \"numero_pedido\" de \"kvt_pedidos\"")))
                << w.errors().toStdString();
            EXPECT_EQ(rows, TJSON::parse(R"([{"id_pedido": "antes", "numero_pedido": 1}])")) << rows.dump();
            EXPECT_EQ(items().size(), 0u);
            EXPECT_EQ(flagged().count(id), 0u);
            continue;
        }
        EXPECT_EQ(result, 0) << w.errors().toStdString();
        const TJSON stored = w.erpRows(QStringLiteral("select numero_pedido from kvt_pedidos where id_pedido = '")
            + QString::fromStdString(id) + "'");
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0]["numero_pedido"], cases[i].stored);
    }
}

// The number 7 and the text "7" name the same order. It is downloaded once and flagged once per
// list entry, and the log counts both entries while Orders() counts one.
TEST_F(Pedidos, AnOrderListedTwiceIsImportedOnceAndFlaggedTwice)
{
    w.simulator().addOrder("7", OskeltSimulator::sampleOrder("7"));
    w.simulator().setHook([](const OskeltSimulator::Request& r) -> std::optional<OskeltSimulator::Reply> {
        if (r.method == "GET" && r.path == "/v2/pedido")
            return answer(200, { { "pedidos", TJSON::array({ 7, "7" }) } });
        return std::nullopt;
    });
    EXPECT_EQ(w.run<TControllerPedidos>(), 0) << w.errors().toStdString();
    EXPECT_EQ(w.requests(),
        (QStringList {
            "GET /v2/pedido", "GET /v2/pedido/7", "PUT /v2/pedido/7/sincronizado", "PUT /v2/pedido/7/sincronizado" }));
    EXPECT_EQ(orders().size(), 1u);
    EXPECT_EQ(items().size(), 2u);
    EXPECT_EQ(w.oskelt().Orders(), 1);
    EXPECT_EQ(w.syncLog(),
        QStringList {
            QStringLiteral("    --> 2 pedido(s) importado(s) para kvt_pedidos com produtos em kvt_pedidos_produtos") });
}

// Orders 2 and 4 fail with 500, so the run returns 2 and the other three are imported and flagged.
// The errors are joined by 50 dashes and a blank line.
TEST_F(Pedidos, RefusedDownloadsAreCountedAndTheOthersImported)
{
    for (const char* id : { "1", "2", "3", "4", "5" })
        w.simulator().addOrder(id, OskeltSimulator::sampleOrder(id));
    w.simulator().setHook([](const OskeltSimulator::Request& r) -> std::optional<OskeltSimulator::Reply> {
        if (r.method == "GET" && (r.path == "/v2/pedido/2" || r.path == "/v2/pedido/4"))
            return answer(500, { { "message", "falha " + r.path } });
        return std::nullopt;
    });
    EXPECT_EQ(w.run<TControllerPedidos>(), 2);
    EXPECT_EQ(orders().size(), 3u);
    EXPECT_EQ(flagged(), (std::set<std::string> { "1", "3", "5" }));
    EXPECT_TRUE(w.errors().startsWith(QStringLiteral("500 - "))) << w.errors().toStdString();
    EXPECT_TRUE(w.errors().contains(QStringLiteral("falha /v2/pedido/2")));
    EXPECT_TRUE(w.errors().contains(QString(50, QLatin1Char('-')) + QStringLiteral("\r\n\r\n500 - ")));
    EXPECT_EQ(w.oskelt().Orders(), 3);
    EXPECT_EQ(w.syncLog(),
        QStringList {
            QStringLiteral("    --> 3 pedido(s) importado(s) para kvt_pedidos com produtos em kvt_pedidos_produtos") });
}

// Each refused entry sits at list position 2i (counting from 0), followed by its valid id. The
// error therefore names item 2i+1: null is item 1 and "V0" item 2.
TEST_F(Pedidos, ListEntriesThatAreNoIdsAreRefusedAndTheOthersImported)
{
    // Each refused entry as the list holds it and as its error quotes it; a valid id follows each.
    const struct
    {
        const char* Entry;
        const char* Quoted;
    } refused[] = {
        { "null", "null" },
        { "\"\"", "\"\"" },
        { "\" \\t \"", "\" \\t \"" },
        { "true", "true" },
        { "1.5", "1.5" },
        { "{\"a\": 1}", "{\"a\":1}" },
        { "[7]", "[7]" },
        // Beyond what the JSON library reads exactly.
        { "18446744073709551616", "1.8446744073709552e+19" },
    };
    std::string list = "{\"pedidos\": [";
    QStringList expectedRequests { "GET /v2/pedido" };
    std::set<std::string> imported;
    auto valid = [&](const std::string& AID, const std::string& AEntry) {
        list += AEntry;
        w.simulator().addOrder(AID, OskeltSimulator::sampleOrder(AID));
        expectedRequests << QString::fromStdString("GET /v2/pedido/" + AID)
                         << QString::fromStdString("PUT /v2/pedido/" + AID + "/sincronizado");
        imported.insert(AID);
    };
    for (size_t i = 0; i < std::size(refused); ++i) {
        list += std::string(refused[i].Entry) + ", ";
        valid("V" + std::to_string(i), "\"V" + std::to_string(i) + "\", ");
    }
    // Integers past the signed 64-bit range are ids by their exact digits.
    valid("9223372036854775808", "9223372036854775808, ");
    valid("18446744073709551615", "18446744073709551615]}");
    w.simulator().setHook([list](const OskeltSimulator::Request& r) -> std::optional<OskeltSimulator::Reply> {
        if (r.method == "GET" && r.path == "/v2/pedido") {
            OskeltSimulator::Reply reply;
            reply.body = list;
            return reply;
        }
        return std::nullopt;
    });

    // One error per refused entry, eight here. The valid ids on either side are still downloaded
    // and flagged in list order.
    EXPECT_EQ(w.run<TControllerPedidos>(), int(std::size(refused))) << w.errors().toStdString();
    EXPECT_EQ(w.requests(), expectedRequests);
    std::set<std::string> stored;
    for (const TJSON& row : orders())
        stored.insert(row["id_pedido"].get<std::string>());
    EXPECT_EQ(stored, imported);
    EXPECT_EQ(flagged(), imported);
    for (size_t i = 0; i < std::size(refused); ++i) {
        const QString error = QStringLiteral("O item %1 da lista de pedidos não é um id de pedido (um texto não "
                                             "vazio ou um número inteiro de até 64 bits): %2")
                                  .arg(2 * i + 1)
                                  .arg(QString::fromUtf8(refused[i].Quoted));
        EXPECT_TRUE(w.errors().contains(error)) << error.toStdString() << "\n" << w.errors().toStdString();
    }
    EXPECT_EQ(w.oskelt().Orders(), int(imported.size()));
    EXPECT_EQ(w.syncLog(),
        QStringList { QStringLiteral("    --> %1 pedido(s) importado(s) para kvt_pedidos com produtos em "
                                     "kvt_pedidos_produtos")
                          .arg(imported.size()) });
}

TEST_F(Pedidos, AnOrderAnswerThatIsNoReadableObjectIsNamedWithTheStartOfItsBody)
{
    // 300 brackets, a digit and 300 brackets make 601 bytes. The error quotes the first 200 bytes
    // and the total size.
    const std::string deep = std::string(300, '[') + "1" + std::string(300, ']');
    const struct
    {
        std::string Body;
        QString Quoted;
    } cases[] = {
        { R"({"forma_entrega": NaN})", QStringLiteral(R"({"forma_entrega": NaN})") },
        { R"({"troco_para": Infinity})", QStringLiteral(R"({"troco_para": Infinity})") },
        { R"({"valor_total": 1e400})", QStringLiteral(R"({"valor_total": 1e400})") },
        { "<html>\r\n<body>Erro interno</body>\r\n</html>",
            QStringLiteral("<html>  <body>Erro interno</body>  </html>") },
        { R"([{"forma_entrega": "Entrega"}])", QStringLiteral(R"([{"forma_entrega": "Entrega"}])") },
        { deep, QString(200, QLatin1Char('[')) + QStringLiteral("… (601 bytes ao todo)") },
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].Body.substr(0, 40));
        const std::string id = "U" + std::to_string(i);
        w.simulator().addOrder(id, OskeltSimulator::sampleOrder(id));
        // cases and i are captured by reference; they are read only while run() below executes
        // within this iteration.
        w.simulator().setHook([&, id](const OskeltSimulator::Request& r) -> std::optional<OskeltSimulator::Reply> {
            OskeltSimulator::Reply reply;
            if (r.method == "GET" && r.path == "/v2/pedido")
                reply.body = TJSON { { "pedidos", TJSON::array({ id }) } }.dump();
            else if (r.method == "GET" && r.path == "/v2/pedido/" + id)
                reply.body = cases[i].Body;
            else
                return std::nullopt;
            return reply;
        });
        EXPECT_EQ(w.run<TControllerPedidos>(), 1);
        const QString error = QStringLiteral("A resposta da plataforma para o pedido \"%1\" não é um objeto JSON "
                                             "legível; ela começa com: %2")
                                  .arg(QString::fromStdString(id), cases[i].Quoted);
        // Trim drops the separator that follows each error, leaving the single message.
        EXPECT_EQ(Trim(w.errors()), error);
        // No flag request: an unreadable answer is neither stored nor flagged.
        EXPECT_EQ(w.requests(), (QStringList { "GET /v2/pedido", QString::fromStdString("GET /v2/pedido/" + id) }));
        EXPECT_EQ(orders().size(), 0u);
        EXPECT_TRUE(flagged().empty());
    }
}

TEST_F(Pedidos, AFailedItemLeavesNoOrderAndTheNextRunImportsItWhole)
{
    w.simulator().addOrder("9", OskeltSimulator::sampleOrder("9"));
    w.simulator().addOrder("10", OskeltSimulator::sampleOrder("10"));
    // With the item table renamed, the first order's item insert fails. Its order row is taken
    // back, and the import stops before order 10.
    w.erp().exec(QStringLiteral("alter table kvt_pedidos_produtos rename to kvt_pedidos_produtos_fora"));

    EXPECT_EQ(w.run<TControllerPedidos>(), 1);
    EXPECT_TRUE(w.errors().contains(QStringLiteral("kvt_pedidos_produtos"))) << w.errors().toStdString();
    EXPECT_EQ(orders().size(), 0u) << "the order row went back with its items";
    EXPECT_TRUE(flagged().empty());
    EXPECT_EQ(w.requests(), (QStringList { "GET /v2/pedido", "GET /v2/pedido/9" })) << "the import stops there";
    EXPECT_TRUE(w.syncLog().isEmpty());

    // Once the table is back, the next run imports both orders with all four items.
    w.erp().exec(QStringLiteral("alter table kvt_pedidos_produtos_fora rename to kvt_pedidos_produtos"));
    EXPECT_EQ(w.run<TControllerPedidos>(), 0) << w.errors().toStdString();
    EXPECT_EQ(orders().size(), 2u);
    EXPECT_EQ(items().size(), 4u);
    EXPECT_EQ(flagged(), (std::set<std::string> { "9", "10" }));
}

TEST_F(Pedidos, AnItemWithoutCodeStopsTheImportBeforeAnythingStays)
{
    TJSON order = OskeltSimulator::sampleOrder("11");
    // The second item loses its code, yet the first item is not left behind either.
    order["produtos"][1].erase("codigo");
    w.simulator().addOrder("11", order);
    EXPECT_EQ(w.run<TControllerPedidos>(), 1);
    EXPECT_TRUE(w.errors().contains(QStringLiteral("Um produto do pedido \"11\" não tem a chave \"codigo\".")))
        << w.errors().toStdString();
    EXPECT_EQ(orders().size(), 0u);
    EXPECT_EQ(items().size(), 0u);
}

TEST_F(Pedidos, AFailedFlagIsSentAgainWithoutASecondRow)
{
    w.simulator().addOrder("21", OskeltSimulator::sampleOrder("21"));
    std::atomic<int> flags = 0;
    // Only the first PUT fails. The flag request is the only PUT these runs send.
    w.simulator().setHook([&](const OskeltSimulator::Request& r) -> std::optional<OskeltSimulator::Reply> {
        if (r.method == "PUT" && ++flags == 1)
            return answer(500, { { "message", "indisponível" } });
        return std::nullopt;
    });
    EXPECT_EQ(w.run<TControllerPedidos>(), 0) << "the flag's answer is not examined";
    EXPECT_EQ(orders().size(), 1u);
    EXPECT_TRUE(flagged().empty());

    // Order 21 is listed again but already has its row, so the run only sends the flag: no second
    // download, no second row, and Orders() stays 0.
    EXPECT_EQ(w.run<TControllerPedidos>(), 0);
    EXPECT_EQ(w.requests(), (QStringList { "GET /v2/pedido", "PUT /v2/pedido/21/sincronizado" }));
    EXPECT_EQ(orders().size(), 1u);
    EXPECT_EQ(items().size(), 2u);
    EXPECT_EQ(flagged(), std::set<std::string> { "21" });
    EXPECT_EQ(w.oskelt().Orders(), 0) << "an order only flagged was not imported by this run";
}

TEST_F(Pedidos, TheListItself)
{
    // An empty list sends one request and writes no log line.
    EXPECT_EQ(w.run<TControllerPedidos>(), 0);
    EXPECT_EQ(w.requests(), QStringList { "GET /v2/pedido" });
    EXPECT_TRUE(w.syncLog().isEmpty());

    w.simulator().failNext(502);
    EXPECT_EQ(w.run<TControllerPedidos>(), 1);
    EXPECT_TRUE(w.errors().startsWith(QStringLiteral("502 - "))) << w.errors().toStdString();

    w.simulator().setHook([](const OskeltSimulator::Request&) -> std::optional<OskeltSimulator::Reply> {
        return answer(200, { { "lista", TJSON::array() } });
    });
    // A list answer without the orders key throws instead of counting an error.
    EXPECT_THROW(w.run<TControllerPedidos>(), Exception) << "a list without \"pedidos\" ends the platform's run";

    w.simulator().stop();
    // With the simulator stopped, the run still counts one error, which starts with 503.
    EXPECT_EQ(w.run<TControllerPedidos>(), 1);
    EXPECT_TRUE(w.errors().startsWith(QStringLiteral("503 - SERVICE UNAVAILABLE"))) << w.errors().toStdString();
}

TEST_F(Pedidos, OrderTableIsThereOnlyWhenItCanBeCounted)
{
    // isSync holds while the order table exists and turns false once it is dropped.
    EXPECT_TRUE(TControllerPedidos::isSync(w.oskelt()));
    w.erp().dropTable(QStringLiteral("kvt_pedidos"));
    EXPECT_FALSE(TControllerPedidos::isSync(w.oskelt()));
}
