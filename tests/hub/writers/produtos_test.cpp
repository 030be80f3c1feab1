// The products writer against the simulator on a SQLite ERP: what is sent, when, and what the dictionary keeps.
#include "hub/controller/oskelt_produtos.h"

#include "writer_fixture.h"

#include <QRegularExpression>

namespace {

// Builds an ERP product with every column set and non-null, so each test overrides only the field
// it probes; its barcode is the value the first test expects both as codigo_barras and as the only
// item of lista_codigo_barras.
ErpProduct product(const QString& codigo, const QString& nome)
{
    ErpProduct p;
    p.codigo = codigo;
    p.nome = nome;
    p.valor = 12.5;
    p.descricao = QStringLiteral("Analgésico e antitérmico");
    p.quantidade_caixa = 10.0;
    p.codigo_barras = QStringLiteral("7891000100103");
    p.valor_promocao = 11.9;
    p.estoque = 7;
    p.principio_ativo = QStringLiteral("dipirona monoidratada");
    return p;
}

// Collects the member names in the order the object iterates them, so the comparison in the first
// test is sensitive to the order of the members in the body, not just to which ones are present.
std::vector<std::string> keys(const TJSON& object)
{
    std::vector<std::string> out;
    for (auto it = object.begin(); it != object.end(); ++it)
        out.push_back(it.key());
    return out;
}

// TEST_F builds a new fixture per test, so each test starts with its own hub, its own empty SQLite
// ERP and a fresh simulator, with no dict rows, sleeps or requests carried over.
class Produtos : public ::testing::Test
{
protected:
    WriterRun w;
};

} // namespace

TEST_F(Produtos, NewProductIsPostedWithTheExactBodyAndRecorded)
{
    ErpProduct p = product(QStringLiteral("P1"), QString::fromUtf8("Dipirona Sódica 500mg"));
    // The ERP keeps the flag as the integer 1; the check on "indisponivel" below expects a JSON
    // true, so the writer turns the number into a boolean.
    p.indisponivel = 1;
    w.erp().addProduct(p);

    EXPECT_EQ(w.run<TControllerProdutos>(), 0) << w.errors().toStdString();

    ASSERT_EQ(w.requests(), QStringList { "POST /v2/produto" });
    const TJSON body = w.simulator().lastRequest().json();
    EXPECT_EQ(keys(body),
        (std::vector<std::string> { "codigo", "nome", "valor", "descricao", "indisponivel", "quantidade_caixa",
            "inativo", "estoque", "principio_ativo", "valor_promocao", "ignore_hash_api", "lista_codigo_barras",
            "codigo_barras" }));
    EXPECT_EQ(body["codigo"], "P1");
    EXPECT_EQ(body["nome"], "Dipirona Sódica 500mg");
    EXPECT_EQ(body["valor"], 12.5);
    EXPECT_EQ(body["indisponivel"], true);
    EXPECT_EQ(body["inativo"], false);
    EXPECT_TRUE(body["estoque"].is_number_integer());
    EXPECT_EQ(body["estoque"], 7);
    EXPECT_EQ(body["quantidade_caixa"], 10.0);
    EXPECT_EQ(body["valor_promocao"], 11.9);
    // The value is not fixed between runs, so only its shape is checked: exactly 20 characters,
    // each a digit or a lower-case letter.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-z]{20}$"))
                    .match(QString::fromStdString(body["ignore_hash_api"].get<std::string>()))
                    .hasMatch());
    EXPECT_EQ(body["codigo_barras"], "7891000100103");
    EXPECT_EQ(body["lista_codigo_barras"], TJSON::array({ "7891000100103" }));

    const QStringList dict = w.dict(QStringLiteral("produtos"));
    ASSERT_EQ(dict.size(), 1);
    // A dict row reads entity, ERP id, platform id, hash: the ERP code "P1" is kept lower-cased as
    // "p1", and 1001 is the id the simulator answered to this first POST.
    EXPECT_TRUE(dict[0].startsWith(QStringLiteral("produtos|p1|1001|"))) << dict[0].toStdString();
    // section('|', 3) takes everything from the fourth field on, which is the stored hash, 64
    // characters long.
    EXPECT_EQ(dict[0].section('|', 3).size(), 64);
    // One row sent, so exactly one 200 ms pause is taken.
    EXPECT_EQ(w.clock().sleeps(), std::vector<qint64>({ 200 }));
    EXPECT_EQ(w.syncLog(), QStringList { QStringLiteral("    --> 1 registro(s) de kvt_produtos sincronizado(s)") });
}

TEST_F(Produtos, LifecycleSendsOnlyWhatChanged)
{
    w.erp().addProduct(product(QStringLiteral("P1"), QStringLiteral("Paracetamol 750mg")));
    w.erp().addProduct(product(QStringLiteral("P2"), QStringLiteral("Ibuprofeno 400mg")));
    ASSERT_EQ(w.run<TControllerProdutos>(), 0) << w.errors().toStdString();
    ASSERT_EQ(w.requests().size(), 2);
    // Kept so it can be compared with the hash stored after the name changes.
    const QString firstHash = w.hashOf(QStringLiteral("produtos"), QStringLiteral("p1"));
    // Removing the log file means the empty log checked after the next run proves that run wrote
    // nothing.
    w.clearSyncLog();

    // Unchanged: nothing sent, nothing logged, the pause still taken per row.
    EXPECT_EQ(w.run<TControllerProdutos>(), 0);
    EXPECT_TRUE(w.requests().isEmpty());
    // run() clears the sleeps first, so these are this run's alone: one 200 ms pause for each of
    // the two unchanged rows.
    EXPECT_EQ(w.clock().sleeps(), std::vector<qint64>({ 200, 200 }));
    EXPECT_TRUE(w.syncLog().isEmpty());

    // A barcode row of its own is not part of what decides.
    w.erp().addBarcode(QStringLiteral("P1"), QStringLiteral("7890000000001"));
    EXPECT_EQ(w.run<TControllerProdutos>(), 0);
    EXPECT_TRUE(w.requests().isEmpty());

    // A changed name: a PUT to the stored id with the whole body, and the new hash.
    w.erp().exec(QStringLiteral("update kvt_produtos set nome = 'Paracetamol 500mg' where codigo = 'P1'"));
    EXPECT_EQ(w.run<TControllerProdutos>(), 0);
    // The stored platform id 1001 turns the send into a PUT to that id instead of a new POST.
    EXPECT_EQ(w.requests(), QStringList { "PUT /v2/produto/1001" });
    EXPECT_EQ(w.simulator().products().at("1001")["nome"], "Paracetamol 500mg");
    EXPECT_EQ(
        w.simulator().products().at("1001")["lista_codigo_barras"], TJSON::array({ "7891000100103", "7890000000001" }));
    const QString changedHash = w.hashOf(QStringLiteral("produtos"), QStringLiteral("p1"));
    EXPECT_NE(changedHash, firstHash);
    EXPECT_TRUE(w.run<TControllerProdutos>() == 0 && w.requests().isEmpty()) << "the new hash is kept";

    // The stored hashes emptied from the command line: every product PUT once, then quiet again.
    w.hub().exec(QStringLiteral("update dict set hash = ''"));
    EXPECT_EQ(w.run<TControllerProdutos>(), 0);
    // An empty stored hash never equals a computed one, so both rows count as changed and each is
    // PUT to its stored id.
    EXPECT_EQ(w.requests(), (QStringList { "PUT /v2/produto/1001", "PUT /v2/produto/1002" }));
    // The recomputed hash equals the one stored before, because the row's data did not change.
    EXPECT_EQ(w.hashOf(QStringLiteral("produtos"), QStringLiteral("p1")), changedHash);
    EXPECT_EQ(w.run<TControllerProdutos>(), 0);
    EXPECT_TRUE(w.requests().isEmpty());
}

TEST_F(Produtos, PutToAnIdThePlatformLacksIsPostedAgainInTheSameRun)
{
    w.erp().addProduct(product(QStringLiteral("P1"), QStringLiteral("Omeprazol 20mg")));
    ASSERT_EQ(w.run<TControllerProdutos>(), 0);
    // id 777 does not exist on the simulator, and the hash 'x' makes the row look changed, so the
    // next run must try a PUT there.
    w.hub().exec(QStringLiteral("update dict set id_platform = '777', hash = 'x'"));

    EXPECT_EQ(w.run<TControllerProdutos>(), 0) << w.errors().toStdString();
    // The failed PUT is followed by a POST in the same run, and the simulator hands out its next
    // id, 1002, which replaces 777 in the dict.
    EXPECT_EQ(w.requests(), (QStringList { "PUT /v2/produto/777", "POST /v2/produto" }));
    const QStringList dict = w.dict(QStringLiteral("produtos"));
    ASSERT_EQ(dict.size(), 1);
    EXPECT_TRUE(dict[0].startsWith(QStringLiteral("produtos|p1|1002|"))) << dict[0].toStdString();
    EXPECT_EQ(dict[0].section('|', 3).size(), 64);
    // The row sent again takes one pause, not two.
    EXPECT_EQ(w.clock().sleeps(), std::vector<qint64>({ 200 }));
}

TEST_F(Produtos, BarcodeListRules)
{
    struct Case
    {
        QString codigo;
        // The product's own barcode column; table holds its extra barcode rows.
        QString own;
        QStringList table;
        // The expected codigo_barras, or nullopt when the body must not contain that member at
        // all.
        std::optional<std::string> codigoBarras;
        TJSON lista;
    };
    // A: own blank, so codigo_barras is the first table code trimmed, " 111 " to "111". B: own "
    // 444 " trimmed comes first, then the table as is, keeping the duplicate and the empty code.
    // C: own only. D: a blank own and no table give no codigo_barras and an empty list.
    const std::vector<Case> cases = {
        { "A", "", { " 111 ", "222", "333" }, "111", TJSON::array({ "111", "222", "333" }) },
        { "B", " 444 ", { "444", "" }, "444", TJSON::array({ "444", "444", "" }) },
        { "C", "555", {}, "555", TJSON::array({ "555" }) },
        { "D", "  ", {}, std::nullopt, TJSON::array() },
    };
    for (const Case& c : cases) {
        ErpProduct p = product(c.codigo, QStringLiteral("Produto ") + c.codigo);
        p.codigo_barras = c.own;
        p.outros_codigos_barras = c.table;
        w.erp().addProduct(p);
    }
    ASSERT_EQ(w.run<TControllerProdutos>(), 0) << w.errors().toStdString();
    const auto requests = w.simulator().requests();
    // One POST per case, in the order added, so requests[i] belongs to cases[i].
    ASSERT_EQ(requests.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const TJSON body = requests[i].json();
        SCOPED_TRACE(body.dump());
        EXPECT_EQ(body["codigo"], cases[i].codigo.toStdString());
        if (cases[i].codigoBarras)
            EXPECT_EQ(body["codigo_barras"], *cases[i].codigoBarras);
        else
            EXPECT_FALSE(body.contains("codigo_barras"));
        EXPECT_EQ(body["lista_codigo_barras"], cases[i].lista);
    }
}

TEST_F(Produtos, NullsAreZeroWhereAllowedAndAnErrorOtherwise)
{
    ErpProduct p = product(QStringLiteral("P1"), QStringLiteral("Sem estoque"));
    p.estoque = QVariant();
    p.valor_promocao = QVariant();
    p.quantidade_caixa = QVariant();
    // A null name is sent as "" while a null valor stops the run, as the checks below show.
    p.nome = QString();
    w.erp().addProduct(p);
    ErpProduct noPrice = product(QStringLiteral("P2"), QStringLiteral("Sem preço"));
    noPrice.valor = QVariant();
    w.erp().addProduct(noPrice);
    // P3 comes after the failing row and is never sent, because the run stops at the error.
    w.erp().addProduct(product(QStringLiteral("P3"), QStringLiteral("Depois do erro")));

    // 1 marks a run that ended with an error.
    EXPECT_EQ(w.run<TControllerProdutos>(), 1);
    EXPECT_EQ(w.errors(), QString::fromUtf8("O campo \"valor\" de \"kvt_produtos\" está com valor nulo.\r\n"));
    ASSERT_EQ(w.requests(), QStringList { "POST /v2/produto" });
    const TJSON body = w.simulator().lastRequest().json();
    EXPECT_EQ(body["estoque"], 0);
    EXPECT_EQ(body["valor_promocao"], 0.0);
    EXPECT_EQ(body["quantidade_caixa"], 0.0);
    EXPECT_EQ(body["nome"], "");
    EXPECT_EQ(w.dict(QStringLiteral("produtos")).size(), 1) << "the row before the error stays recorded";
    // P1 was sent and recorded, yet no log line is written for a run that ended in error.
    EXPECT_TRUE(w.syncLog().isEmpty());
}

TEST_F(Produtos, AnEmptyTableSendsAndLogsNothing)
{
    EXPECT_EQ(w.run<TControllerProdutos>(), 0);
    EXPECT_TRUE(w.requests().isEmpty());
    // No rows, so no pause is taken and no log line is written, not even a zero count.
    EXPECT_TRUE(w.clock().sleeps().empty());
    EXPECT_TRUE(w.syncLog().isEmpty());
}

TEST_F(Produtos, AnOkPostWhoseDictionaryWriteFailsNamesThePair)
{
    w.erp().addProduct(product(QStringLiteral("P1"), QStringLiteral("Loratadina 10mg")));
    w.erp().addProduct(product(QStringLiteral("P2"), QStringLiteral("Cetirizina 10mg")));
    // Every insert into dict now aborts with the message 'disco cheio', so the POST succeeds but
    // recording its answer fails.
    w.hub().exec(
        QStringLiteral("create trigger no_dict before insert on dict begin select raise(abort, 'disco cheio'); "
                       "end"));

    EXPECT_EQ(w.run<TControllerProdutos>(), 1);
    // The error names both the ERP code and the platform id 1001, so the record created on the
    // platform can be matched by hand.
    EXPECT_TRUE(w.errors().startsWith(QString::fromUtf8(
        "O registro \"P1\" de \"produtos\" foi enviado à plataforma com o id \"1001\", mas não foi gravado no "
        "dicionário: ")))
        << w.errors().toStdString();
    EXPECT_TRUE(w.errors().contains(QStringLiteral("disco cheio")));
    EXPECT_EQ(w.requests().size(), 1) << "the run stops at the failed write";
    EXPECT_TRUE(w.clock().sleeps().empty()) << "the write comes before the pause";
}

TEST(ProdutoIds, APostedIdIsKeptByItsDigitsAndAValueThatIsNoIdIsTheRecordsError)
{
    // The "id_produto" the platform answers for P1, and the id the dictionary keeps (empty: refused).
    const struct
    {
        // Raw JSON text spliced into "id_produto" for P1; Kept is the id the dict should keep,
        // empty when refused; Quoted is how the error message shows the refused value.
        const char* Answer;
        const char* Kept;
        const char* Quoted;
    } cases[] = {
        { "18446744073709551615", "18446744073709551615", "" },
        { "9223372036854775808", "9223372036854775808", "" },
        { "\"abc-1\"", "abc-1", "" },
        { "18446744073709551616", "", "1.8446744073709552e+19" },
        { "1.5", "", "1.5" },
        { "null", "", "null" },
        { "\" \"", "", "\" \"" },
        { "{\"id\": 1}", "", "{\"id\":1}" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Answer);
        // A plain TEST, so each case builds its own WriterRun and starts with an empty hub and
        // simulator.
        WriterRun w;
        w.erp().addProduct(product(QStringLiteral("P1"), QStringLiteral("Loratadina 10mg")));
        w.erp().addProduct(product(QStringLiteral("P2"), QStringLiteral("Cetirizina 10mg")));
        const std::string answer = c.Answer;
        // Only POSTs are answered here; returning nullopt leaves other requests to the simulator,
        // and P2 always receives "ok-2", so the run can be checked to carry on after P1.
        w.simulator().setHook([answer](const OskeltSimulator::Request& r) -> std::optional<OskeltSimulator::Reply> {
            if (r.method != "POST")
                return std::nullopt;
            OskeltSimulator::Reply reply;
            // The answer is pasted unquoted, so a case can make the value a number, a string, null
            // or an object.
            reply.body = "{\"id_produto\": " + (r.json()["codigo"] == "P1" ? answer : std::string("\"ok-2\"")) + "}";
            return reply;
        });
        const int result = w.run<TControllerProdutos>();
        QStringList kept;
        for (const QString& row : w.dict(QStringLiteral("produtos")))
            kept << row.section('|', 1, 2);
        // The writer goes on with the next record either way.
        EXPECT_EQ(w.requests(), (QStringList { "POST /v2/produto", "POST /v2/produto" }));
        // A non-empty Kept means the answer must be accepted as an id.
        if (*c.Kept) {
            EXPECT_EQ(result, 0) << w.errors().toStdString();
            EXPECT_EQ(kept, (QStringList { QStringLiteral("p1|") + QString::fromLatin1(c.Kept), "p2|ok-2" }));
            continue;
        }
        EXPECT_EQ(result, 1);
        // A refused id still leaves a dict row for p1, with "<null>" where the platform id would
        // be.
        EXPECT_EQ(kept, (QStringList { "p1|<null>", "p2|ok-2" }));
        EXPECT_TRUE(w.errors().contains(
            QStringLiteral("O registro \"P1\" de \"produtos\" foi criado na plataforma sem um id utilizável: a "
                           "resposta traz em \"id_produto\" um valor que não é um id (um texto não vazio ou um número "
                           "inteiro de até 64 bits): ")
            + QString::fromLatin1(c.Quoted) + QStringLiteral(". Remova na plataforma")))
            << w.errors().toStdString();
    }
}
