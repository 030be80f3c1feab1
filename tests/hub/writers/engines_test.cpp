// The products writer and the order import on every ERP engine through its real driver: the same run gives the
// same requests and the same rows, and hostile texts travel intact both ways.
#include "hub/controller/oskelt_pedidos.h"
#include "hub/controller/oskelt_produtos.h"

#include "support/servers.h"
#include "writer_fixture.h"

#include "core/library/strings/strings.h"

#include <set>

namespace {

// Each instance builds a WriterRun on the ERP engine named by the test parameter.
class Engines : public ::testing::TestWithParam<QString>
{
protected:
    Engines()
        : w(testEngine(GetParam()))
    {
    }

    // Looks up one order by id pasted between quotes. Returns an empty TJSON when no row matches.
    TJSON orderRow(const std::string& AID)
    {
        const TJSON rows = w.erpRows(
            QStringLiteral("select * from kvt_pedidos where id_pedido = '%1'").arg(QString::fromStdString(AID)));
        return rows.empty() ? TJSON() : rows[0];
    }

    WriterRun w;
};

// A different hostile text for each field: quotes, an escaped quote, statement breaks, comments, control
// characters (NUL excepted) and a 300-character text with accents.
std::vector<std::string> hostileTexts()
{
    // Appends an 8-character piece until the text is at least 300 characters (38 × 8 = 304). It is
    // then cut to 299 and ended with '!', exactly 300 characters.
    QString longText;
    while (longText.size() < 300)
        longText += QString::fromUtf8("Ação çé ");
    longText.truncate(299);
    longText += QLatin1Char('!');
    // Six texts. pick() in the tests cycles through them, so index 6 is text 0 again.
    return {
        "O'Brien \"aspas\" e \\' barra",
        "x'); delete from kvt_pedidos; --",
        "a; drop table kvt_pedidos_produtos; -- fim",
        "linha 1\nlinha 2\ttab\x01\x1f\x7f fim",
        "\\\\'' ; -- /* */",
        longText.toStdString(),
    };
}

} // namespace

TEST_P(Engines, ProductsAndOrdersRunTheSameOnEveryEngine)
{
    w.erp().generate(3);
    // run returns the number of errors, 0 here.
    ASSERT_EQ(w.run<TControllerProdutos>(), 0) << w.errors().toStdString();
    const auto requests = w.simulator().requests();
    ASSERT_EQ(requests.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const ErpProduct p = ErpGenerator::product(i);
        // The requests arrive in the order the products were generated.
        TJSON body = requests[size_t(i)].json();
        SCOPED_TRACE(body.dump());
        EXPECT_EQ(body["codigo"], p.codigo.toStdString());
        EXPECT_EQ(body["nome"], p.nome.toStdString());
        EXPECT_DOUBLE_EQ(body["valor"].get<double>(), p.valor.toDouble());
        EXPECT_EQ(body["estoque"], p.estoque.toInt());
        EXPECT_EQ(body["inativo"], p.inativo.toInt() != 0);
        TJSON barcodes = TJSON::array({ p.codigo_barras.toStdString() });
        for (const QString& other : p.outros_codigos_barras)
            barcodes.push_back(other.toStdString());
        EXPECT_EQ(body["lista_codigo_barras"], barcodes);
    }
    EXPECT_EQ(w.dict(QStringLiteral("produtos")).size(), 3);
    EXPECT_EQ(w.run<TControllerProdutos>(), 0);
    // The second run sends nothing, because the hash kept in the dictionary still matches.
    EXPECT_TRUE(w.requests().isEmpty()) << "the hash is stable on this engine";
    // A stock change on P1 makes exactly one PUT, to the platform id recorded for it.
    w.erp().exec(QStringLiteral("update kvt_produtos set estoque = estoque + 1 where codigo = 'P1'"));
    EXPECT_EQ(w.run<TControllerProdutos>(), 0);
    EXPECT_EQ(w.requests(), QStringList { "PUT /v2/produto/1002" });

    w.simulator().addOrder("1001", OskeltSimulator::sampleOrder("1001"));
    ASSERT_EQ(w.run<TControllerPedidos>(), 0) << w.errors().toStdString();
    const TJSON row = orderRow("1001");
    EXPECT_EQ(row["cliente_nome"], "Maria D'Ávila");
    EXPECT_EQ(row["cliente_telefone"], "11987654321");
    EXPECT_EQ(row["forma_entrega"], 2);
    EXPECT_EQ(row["nao_precisa_troco"], 0);
    EXPECT_EQ(row["troco_para"], 50.0);
    EXPECT_EQ(row["valor_total"], 23.75);
    EXPECT_EQ(row["status_efetuado"], "2025-03-07 14:05:00");
    EXPECT_EQ(row["status_pronto_entrega"], nullptr);
    EXPECT_EQ(row["numero_pedido"], 4711);
    EXPECT_EQ(
        w.erpRows(QStringLiteral("select codigo, quantidade, vr_total from kvt_pedidos_produtos order by codigo")),
        TJSON::parse(R"([{"codigo": "123", "quantidade": 1.0, "vr_total": 5.25},
                        {"codigo": "7891000100103", "quantidade": 2.0, "vr_total": 21.0}])"));
    EXPECT_EQ(w.simulator().synchronisedOrders(), std::set<std::string> { "1001" });
}

TEST_P(Engines, HostileTextsAreStoredAndSentIntact)
{
    const std::vector<std::string> hostile = hostileTexts();
    // The index wraps modulo six, so n can run past the list's size.
    auto pick = [&](size_t i) { return hostile[i % hostile.size()]; };

    ErpProduct p;
    p.codigo = QString::fromStdString(pick(0));
    p.nome = QString::fromStdString(pick(1));
    p.descricao = QString::fromStdString(pick(3));
    p.codigo_barras = QString::fromStdString(pick(4));
    p.principio_ativo = QString::fromStdString(pick(5));
    p.outros_codigos_barras = { QString::fromStdString(pick(2)) };
    w.erp().addProduct(p);
    ASSERT_EQ(w.run<TControllerProdutos>(), 0) << w.errors().toStdString();
    ASSERT_EQ(w.simulator().requests().size(), 1u);
    const TJSON body = w.simulator().lastRequest().json();
    EXPECT_EQ(body["codigo"], pick(0));
    EXPECT_EQ(body["nome"], pick(1));
    EXPECT_EQ(body["descricao"], pick(3));
    EXPECT_EQ(body["principio_ativo"], pick(5));
    EXPECT_EQ(body["lista_codigo_barras"], TJSON::array({ pick(4), pick(2) }));
    EXPECT_EQ(w.run<TControllerProdutos>(), 0);
    EXPECT_TRUE(w.requests().isEmpty()) << "the hostile code is found again in the dictionary";

    const std::string id = pick(0);
    TJSON order = OskeltSimulator::sampleOrder(id);
    size_t n = 1;
    // Every string field except the status fields, forma_entrega and id_pedido gets the next text,
    // starting at index 1.
    for (auto it = order.begin(); it != order.end(); ++it) {
        if (it.value().is_string() && it.key().rfind("status_", 0) != 0 && it.key() != "forma_entrega"
            && it.key() != "id_pedido")
            it.value() = pick(n++);
    }
    order["produtos"][0]["codigo"] = pick(n++);
    w.simulator().addOrder(id, order);
    ASSERT_EQ(w.run<TControllerPedidos>(), 0) << w.errors().toStdString();

    TJSON stored;
    for (const TJSON& candidate : w.erpRows(QStringLiteral("select * from kvt_pedidos"))) {
        if (candidate["id_pedido"] == id)
            stored = candidate;
    }
    ASSERT_TRUE(stored.is_object()) << "the order with the hostile id is in kvt_pedidos";
    for (auto it = order.begin(); it != order.end(); ++it) {
        if (!it.value().is_string() || it.key().rfind("status_", 0) == 0 || it.key() == "forma_entrega")
            continue;
        const std::string key = it.key();
        SCOPED_TRACE(key);
        // These three fields are stored with their mask removed by RetirarMascara. Every other
        // text must be stored unchanged.
        if (key == "cliente_endereco_cep" || key == "cliente_cpf" || key == "cliente_telefone")
            EXPECT_EQ(stored[key], TLibStr::RetirarMascara(QString::fromStdString(it.value())).toStdString());
        else
            EXPECT_EQ(stored[key], it.value());
    }
    std::multiset<std::string> itemCodes;
    for (const TJSON& item : w.erpRows(QStringLiteral("select id_pedido, codigo from kvt_pedidos_produtos"))) {
        EXPECT_EQ(item["id_pedido"], id);
        itemCodes.insert(item["codigo"].get<std::string>());
    }
    // Item 0 carries a hostile code; the sample's other item keeps "123".
    EXPECT_EQ(itemCodes, (std::multiset<std::string> { order["produtos"][0]["codigo"], "123" }));

    // An order number that is SQL is refused before anything is written.
    TJSON attack = OskeltSimulator::sampleOrder("ataque");
    attack["numero_pedido"] = "1); delete from kvt_pedidos; --";
    w.simulator().addOrder("ataque", attack);
    // One error, and the counts still match the single earlier order and its two items.
    EXPECT_EQ(w.run<TControllerPedidos>(), 1);
    EXPECT_EQ(w.erp().count(QStringLiteral("kvt_pedidos")), 1);
    EXPECT_EQ(w.erp().count(QStringLiteral("kvt_pedidos_produtos")), 2);
    EXPECT_EQ(w.simulator().synchronisedOrders().count("ataque"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Erp, Engines, allEngines(), engineTestName);
