// The writer loop's handling of the platform's answers, and the payment-method and cancelled-order writers.
#include "hub/controller/oskelt_formaspagto.h"
#include "hub/controller/oskelt_pedidos_cancelados.h"
#include "hub/controller/oskelt_produtos.h"

#include "writer_fixture.h"

#include <atomic>
#include <map>
#include <mutex>

namespace {

// ACount generated products, or payment methods, in the run's ERP.
void addRecords(WriterRun& ARun, bool AProducts, int ACount)
{
    // AProducts picks which ERP table gets rows; record i comes from generator index i, so row 1
    // is the same record that ErpGenerator::product(1) or paymentMethod(1) rebuilds later when the
    // tests look up its code.
    for (int i = 0; i < ACount; ++i) {
        if (AProducts)
            ARun.erp().addProduct(ErpGenerator::product(i));
        else
            ARun.erp().addPaymentMethod(ErpGenerator::paymentMethod(i));
    }
}

// Each test gets a fresh WriterRun through this fixture, and the helpers fill its ERP before the
// first writer run.
class Writer : public ::testing::Test
{
protected:
    void addProducts(int n)
    {
        for (int i = 0; i < n; ++i) {
            ErpProduct p = ErpGenerator::product(i);
            // Clears the product's other barcodes, so every product added through this fixture is
            // sent without them.
            p.outros_codigos_barras.clear();
            w.erp().addProduct(p);
        }
    }
    void addPaymentMethods(int n)
    {
        for (int i = 0; i < n; ++i)
            w.erp().addPaymentMethod(ErpGenerator::paymentMethod(i));
    }

    WriterRun w;
};

} // namespace

TEST_F(Writer, TooManyRequestsRetriesTheSameRowWithoutThePause)
{
    using NameCase = OskeltSimulator::RateLimit::NameCase;
    struct Case
    {
        const char* name;
        NameCase nameCase;
        bool headers;
        std::string reset;
        // The first sleep expected: the reset header's value when the header is sent and holds a
        // positive number, or else 200 ms, as in the missing, zero and garbage cases.
        qint64 waited;
    };
    addProducts(1);
    for (const Case& c :
        { Case { "lower", NameCase::Lower, true, "1500", 1500 }, Case { "upper", NameCase::Upper, true, "700", 700 },
            Case { "missing", NameCase::Lower, false, "", 200 }, Case { "zero", NameCase::Mixed, true, "0", 200 },
            Case { "garbage", NameCase::Lower, true, "abc", 200 } }) {
        SCOPED_TRACE(c.name);
        // Emptying dict makes the single product new again, so every case posts it from scratch
        // instead of finding it already recorded.
        w.hub().exec(QStringLiteral("delete from dict"));
        OskeltSimulator::RateLimit limit;
        // Only the next request meets the 429 answer; the retry that follows it is accepted.
        limit.next = 1;
        limit.nameCase = c.nameCase;
        limit.sendHeaders = c.headers;
        limit.reset = c.reset;
        w.simulator().setRateLimit(limit);

        EXPECT_EQ(w.run<TControllerProdutos>(), 0) << w.errors().toStdString();
        // Two posts of the same row: the refused one and its retry, with no other row in between.
        EXPECT_EQ(w.requests(), (QStringList { "POST /v2/produto", "POST /v2/produto" }));
        // The wait for the platform, then one pause for the row.
        EXPECT_EQ(w.clock().sleeps(), std::vector<qint64>({ c.waited, 200 }));
        // The retried row is recorded only once, although it was sent twice.
        EXPECT_EQ(w.dict(QStringLiteral("produtos")).size(), 1);
    }
}

TEST_F(Writer, ProductRefusedWith406MovesOnUnrecorded)
{
    addProducts(3);
    // P1 is the second of the three generated products, so the rows before and after it both go
    // through.
    w.simulator().refuseProductCode("P1");
    EXPECT_EQ(w.run<TControllerProdutos>(), 0) << w.errors().toStdString();
    EXPECT_EQ(w.requests().size(), 3);
    EXPECT_EQ(w.dict(QStringLiteral("produtos")).size(), 2);
    // dict keeps ERP codes in lower case, so the refused "P1" would appear as "|p1|" between the
    // separators.
    EXPECT_FALSE(w.dict(QStringLiteral("produtos")).join(' ').contains(QStringLiteral("|p1|")));
    // Three rows but only two pauses: a 406 refusal moves to the next row without pausing for it.
    EXPECT_EQ(w.clock().sleeps(), std::vector<qint64>({ 200, 200 })) << "no pause after the refusal";
    EXPECT_EQ(w.syncLog(), QStringList { QStringLiteral("    --> 2 registro(s) de kvt_produtos sincronizado(s)") });

    // Tried again at the next run.
    EXPECT_EQ(w.run<TControllerProdutos>(), 0);
    // The second run sends only the refused product, since it has no dict row, and skips the two
    // recorded ones.
    EXPECT_EQ(w.requests(), QStringList { "POST /v2/produto" });
}

TEST(WriterRefusal, OtherRefusalsEndTheWriterKeepingEarlierRows)
{
    struct Case
    {
        const char* name;
        int status;
        bool products;
    };
    // Unlike a 406 on a product, a 406 on a payment method and any 500 both end the writer.
    for (const Case& c : { Case { "payment method 406", 406, false }, Case { "payment method 500", 500, false },
             Case { "product 500", 500, true } }) {
        SCOPED_TRACE(c.name);
        WriterRun run;
        addRecords(run, c.products, 3);
        // The counter is atomic because the hook runs inside the simulator, which may answer on a
        // thread other than the test's.
        std::atomic<int> calls = 0;
        run.simulator().setHook([&](const OskeltSimulator::Request&) -> std::optional<OskeltSimulator::Reply> {
            // Every call but the second gets the default answer, so only the second row is
            // refused.
            if (++calls != 2)
                return std::nullopt;
            OskeltSimulator::Reply reply;
            reply.status = c.status;
            reply.body = R"({"message":"recusado"})";
            return reply;
        });
        const int result = c.products ? run.run<TControllerProdutos>() : run.run<TControllerFormasPagto>();
        EXPECT_EQ(result, 1);
        // The writer stops at the refusal: two requests for three rows.
        EXPECT_EQ(run.requests().size(), 2) << "the third row is not sent";
        // The first row, accepted before the refusal, keeps its dict row.
        EXPECT_EQ(run.dict(c.products ? QStringLiteral("produtos") : QStringLiteral("formas_pagto")).size(), 1);
        EXPECT_TRUE(run.errors().startsWith(QString::number(c.status) + QStringLiteral(" - ")))
            << run.errors().toStdString();
        EXPECT_TRUE(run.errors().contains(QStringLiteral("recusado")));
        // A run ended by a refusal writes no "sincronizado(s)" line, not even for the row that was
        // taken.
        EXPECT_TRUE(run.syncLog().isEmpty());
    }
}

TEST_F(Writer, AnUnreachablePlatformIs503AndEndsTheWriter)
{
    addPaymentMethods(2);
    // With the simulator stopped, no answer arrives; the writer reports this as 503 and ends
    // without recording either method.
    w.simulator().stop();
    EXPECT_EQ(w.run<TControllerFormasPagto>(), 1);
    EXPECT_TRUE(w.errors().startsWith(QStringLiteral("503 - SERVICE UNAVAILABLE"))) << w.errors().toStdString();
    EXPECT_TRUE(w.dict(QStringLiteral("formas_pagto")).isEmpty());
}

TEST_F(Writer, ARecordMeetingOnlyTooManyRequestsForTheBudgetEndsTheRun)
{
    addProducts(3);
    OskeltSimulator::Fault limited
        = OskeltSimulator::aimedFault(OskeltSimulator::Fault::Kind::RateLimit, "POST", "/v2/produto", 1, 1000);
    // 60000 ms per 429 answer. The 15-minute budget holds 900000 / 60000 = 15 such waits for one
    // record.
    limited.rateLimit.reset = "60000";
    w.simulator().addFault(limited);

    EXPECT_EQ(w.run<TControllerProdutos>(), 1);
    // The first product, then the second one's 429 answers: fifteen waits of a minute fill the 15 minutes, and
    // the answer after them ends the writer.
    EXPECT_EQ(w.requests().size(), 17);
    // One 200 ms pause after the first product, then the fifteen waits of a minute; the last 429
    // answer gets no wait.
    std::vector<qint64> waits { 200 };
    waits.insert(waits.end(), 15, 60000);
    EXPECT_EQ(w.clock().sleeps(), waits);
    const QString codigo = ErpGenerator::product(1).codigo;
    EXPECT_TRUE(w.errors().startsWith(QStringLiteral("A plataforma continuou limitando as requisições")))
        << w.errors().toStdString();
    // 900 is the budget in seconds: 15 waits × 60 s, named in the error next to the record's code
    // and entity.
    EXPECT_TRUE(w.errors().contains(QStringLiteral("\"") + codigo + QStringLiteral("\" de \"produtos\" por 900 ")));
    // Only the first product is recorded; the third is never sent.
    EXPECT_EQ(w.dict(QStringLiteral("produtos")).size(), 1);
}

TEST_F(Writer, TheRateLimitBudgetIsCountedForEachRecord)
{
    addProducts(3);
    // Each product meets ten minutes of 429 answers before it is taken: thirty in all, never fifteen in a row.
    std::map<std::string, int> limitedTimes;
    std::mutex mutex;
    w.simulator().setHook([&](const OskeltSimulator::Request& ARequest) -> std::optional<OskeltSimulator::Reply> {
        // The lock keeps the increments of the shared map in order across calls of the hook.
        std::lock_guard lock(mutex);
        // Non-POST requests, and any product past its tenth 429, get the simulator's normal
        // answer.
        if (ARequest.method != "POST" || ++limitedTimes[ARequest.json().value("codigo", "")] > 10)
            return std::nullopt;
        OskeltSimulator::Reply reply;
        reply.status = 429;
        reply.body = "{}";
        // Ten waits of 60000 ms give each product 10 minutes, under the 15-minute budget, because
        // the count starts again for each record.
        reply.headers = { { "x-ratelimit-reset", "60000" } };
        return reply;
    });
    EXPECT_EQ(w.run<TControllerProdutos>(), 0) << w.errors().toStdString();
    // 33 = 3 products × (10 answers of 429 + 1 accepted post).
    EXPECT_EQ(w.requests().size(), 33);
    EXPECT_EQ(w.dict(QStringLiteral("produtos")).size(), 3);
}

TEST(WriterPlatformIds, ARefusedIdIsTheRecordsErrorAndTheRecordIsNotCreatedAgainWhileUnchanged)
{
    struct Case
    {
        const char* name;
        std::string id;
        bool kept;
        bool products;
    };
    // Ids up to 1024 characters are kept; the 1024-character case ends in "B" to check that the
    // stored id is lowercased. Longer ids and ids with a control character are refused.
    for (const Case& c : { Case { "1,024 characters", std::string(1023, 'a') + "B", true, true },
             Case { "1,025 characters", std::string(1025, 'a'), false, true },
             Case { "a line break", "ab\ncd", false, true }, Case { "a delete character", "ab\x7f", false, false },
             Case { "a NUL", std::string("ab\0cd", 5), false, false },
             Case { "accented capitals", "\xc3\x81\xc3\x89-42", true, false } }) {
        SCOPED_TRACE(c.name);
        WriterRun run;
        addRecords(run, c.products, 3);
        const QString entity = c.products ? QStringLiteral("produtos") : QStringLiteral("formas_pagto");
        const QString table = c.products ? QStringLiteral("kvt_produtos") : QStringLiteral("kvt_formas_pagto");
        const QString post = c.products ? QStringLiteral("POST /v2/produto") : QStringLiteral("POST /v2/formapagto");
        // Index 1 is the second record, the one the aimed fault answers.
        const QString codigo = c.products ? ErpGenerator::product(1).codigo : ErpGenerator::paymentMethod(1).codigo;
        const auto runWriter
            = [&] { return c.products ? run.run<TControllerProdutos>() : run.run<TControllerFormasPagto>(); };
        OskeltSimulator::Fault created = OskeltSimulator::aimedFault(
            OskeltSimulator::Fault::Kind::Created, "POST", c.products ? "/v2/produto" : "/v2/formapagto", 1);
        created.text = c.id;
        // keep is set so that the record stays on the platform even when its id is refused; the
        // test's last check counts it there.
        created.keep = true;
        run.simulator().addFault(created);

        // A refused id makes the run return 1, yet the writer does not stop at it.
        EXPECT_EQ(runWriter(), c.kept ? 0 : 1) << run.errors().toStdString();
        EXPECT_EQ(run.requests(), QStringList(3, post)) << "the third record is sent all the same";
        EXPECT_EQ(run.clock().sleeps(), std::vector<qint64>({ 200, 200, 200 }));
        // A kept id is expected in lower case, as QString::toLower gives it.
        const QString id = QString::fromStdString(c.id).toLower();
        QStringList dict = run.dict(entity);
        ASSERT_EQ(dict.size(), 3);
        // Sections 1 and 2 of a dict row are the ERP code and the platform id; a refused id leaves
        // the id as "<null>" while the row and its hash still exist.
        EXPECT_EQ(dict[1].section('|', 1, 2), codigo.toLower() + QLatin1Char('|') + (c.kept ? id : "<null>"));
        if (!c.kept) {
            EXPECT_TRUE(run.errors().startsWith(QStringLiteral("O registro \"") + codigo + QStringLiteral("\" de \"")
                + entity + QStringLiteral("\" foi criado na plataforma sem um id utilizável: o id da plataforma ")))
                << run.errors().toStdString();
            EXPECT_TRUE(run.errors().contains(QStringLiteral("Remova na plataforma o registro criado")));
            // Checks that the id's line break did not reach the error text as an actual line break
            // followed by "cd".
            EXPECT_FALSE(run.errors().contains(QLatin1Char('\n') + QStringLiteral("cd")))
                << "a control character of the id does not reach the log as itself";
        }

        // Nothing changed: nothing is sent, a refused record included.
        EXPECT_EQ(runWriter(), 0) << run.errors().toStdString();
        EXPECT_TRUE(run.requests().isEmpty()) << run.requests().join(", ").toStdString();
        // The second, quiet run leaves every dict row as it was, including the one with the null
        // id.
        EXPECT_EQ(run.dict(entity), dict);
        if (c.kept)
            continue;

        // Changed, the refused record is created anew and gets the platform's new id.
        run.erp().exec(QStringLiteral("update ") + table + QStringLiteral(" set nome = 'Outro nome' where codigo = ?"),
            { codigo });
        EXPECT_EQ(runWriter(), 0) << run.errors().toStdString();
        EXPECT_EQ(run.requests(), QStringList { post });
        // The simulator made up a new id for the record's new post; that id must not be empty.
        const std::string newId = run.simulator().lastRequest().createdId;
        ASSERT_FALSE(newId.empty());
        dict = run.dict(entity);
        EXPECT_EQ(dict[1].section('|', 1, 2), codigo.toLower() + QLatin1Char('|') + QString::fromStdString(newId));
        const std::map<std::string, TJSON> onPlatform
            = c.products ? run.simulator().products() : run.simulator().paymentMethods();
        // 4 = the three first posts + the new one; the copy whose id was refused is still on the
        // platform.
        EXPECT_EQ(onPlatform.size(), 4u) << "the first one stays for a person to remove";
    }
}

TEST_F(Writer, AnOkAnswerWithoutTheIdIsTheRecordsRefusalAndItIsNotCreatedAgain)
{
    addProducts(3);
    // The platform took the record but answered no id member.
    OskeltSimulator::Fault answer
        = OskeltSimulator::aimedFault(OskeltSimulator::Fault::Kind::Status, "POST", "/v2/produto", 1);
    answer.status = 200;
    // The answer is 200 but carries only a message, with no "id_produto" member.
    answer.text = R"({"mensagem":"criado"})";
    w.simulator().addFault(answer);

    EXPECT_EQ(w.run<TControllerProdutos>(), 1);
    // The missing id is the record's own error; the third product is still posted.
    EXPECT_EQ(w.requests(), QStringList(3, QStringLiteral("POST /v2/produto"))) << "the others go on";
    const QString codigo = ErpGenerator::product(1).codigo;
    EXPECT_TRUE(w.errors().startsWith(QStringLiteral("O registro \"") + codigo
        + QStringLiteral("\" de \"produtos\" foi criado na plataforma sem um id utilizável: a resposta não tem a ")
        + QStringLiteral("chave \"id_produto\".")))
        << w.errors().toStdString();
    const QStringList dict = w.dict(QStringLiteral("produtos"));
    ASSERT_EQ(dict.size(), 3);
    // The record is kept with a null id, so the next run does not create it again.
    EXPECT_EQ(dict[1].section('|', 1, 2), codigo.toLower() + QStringLiteral("|<null>"));

    EXPECT_EQ(w.run<TControllerProdutos>(), 0) << w.errors().toStdString();
    EXPECT_TRUE(w.requests().isEmpty()) << w.requests().join(", ").toStdString();
}

TEST(WriterPlatformIds, AStoredIdIsNeverCheckedAgain)
{
    // Rows an earlier version stored: ids the dictionary would not take from an answer now.
    for (const std::string& stored : { std::string(60, 'x'), std::string(1100, 'y'), std::string("id\t7") }) {
        SCOPED_TRACE(stored.size());
        WriterRun run;
        addRecords(run, true, 3);
        for (int i = 0; i < 3; ++i) {
            OskeltSimulator::Fault created
                = OskeltSimulator::aimedFault(OskeltSimulator::Fault::Kind::Created, "POST", "/v2/produto");
            created.text = i == 0 ? stored : "p" + std::to_string(i);
            created.keep = true;
            run.simulator().addFault(created);
        }
        run.run<TControllerProdutos>();
        run.hub().exec(QStringLiteral("update dict set id_platform = ? where id_erp = ?"),
            { QString::fromStdString(stored), ErpGenerator::product(0).codigo.toLower() });
        const QStringList before = run.dict(QStringLiteral("produtos"));

        // Changing every price changes every hash, so the next run updates all three products.
        run.erp().exec(QStringLiteral("update kvt_produtos set valor = valor + 1"));
        EXPECT_EQ(run.run<TControllerProdutos>(), 0) << run.errors().toStdString();
        EXPECT_EQ(run.requests(),
            (QStringList { QStringLiteral("PUT /v2/produto/") + QString::fromStdString(stored), "PUT /v2/produto/p1",
                "PUT /v2/produto/p2" }));
        const QStringList after = run.dict(QStringLiteral("produtos"));
        ASSERT_EQ(after.size(), 3);
        for (int i = 0; i < 3; ++i) {
            // Sections 0–2 are entity, ERP code and platform id; section 3 is the hash.
            EXPECT_EQ(after[i].section('|', 0, 2), before[i].section('|', 0, 2)) << "the row keeps its id as it is";
            EXPECT_NE(after[i].section('|', 3), before[i].section('|', 3)) << "and takes the new hash";
        }
    }
}

TEST_F(Writer, PaymentMethodsChangedArePostedOnlyByAPerson)
{
    addPaymentMethods(2);
    ASSERT_EQ(w.run<TControllerFormasPagto>(), 0) << w.errors().toStdString();
    ASSERT_EQ(w.requests(), (QStringList { "POST /v2/formapagto", "POST /v2/formapagto" }));
    EXPECT_EQ(w.simulator().lastRequest().json(),
        TJSON::parse(R"({"codigo":"2","nome":"Cartão de Crédito","pedir_troco":false})"));
    // The first method asks for change and the second does not; the request body carries the flag
    // as a JSON boolean.
    EXPECT_EQ(w.simulator().requests()[0].json()["pedir_troco"], true);
    EXPECT_EQ(w.syncLog(), QStringList { QStringLiteral("    --> 2 registro(s) de kvt_formas_pagto sincronizado(s)") });

    w.erp().exec(QString::fromUtf8("update kvt_formas_pagto set nome = 'Cartão de Crédito em 3x' where codigo = '2'"));
    EXPECT_EQ(w.run<TControllerFormasPagto>(), 0);
    // The two sleeps show that the run still pauses once for each of the two methods, although it
    // sends neither.
    EXPECT_TRUE(w.requests().isEmpty()) << "an automatic run passes a changed method over";
    EXPECT_EQ(w.clock().sleeps(), std::vector<qint64>({ 200, 200 }));

    w.setManualSync(true);
    EXPECT_EQ(w.run<TControllerFormasPagto>(), 0);
    // A manual run sends the changed method as a new POST, not a PUT.
    EXPECT_EQ(w.requests(), QStringList { "POST /v2/formapagto" });
    EXPECT_EQ(w.simulator().lastRequest().json()["nome"], "Cartão de Crédito em 3x");
    // Still two dict rows: the repost replaced the method's row, not added one.
    EXPECT_EQ(w.dict(QStringLiteral("formas_pagto")).size(), 2);
    // The new hash is kept: the next run, by a person too, is quiet.
    EXPECT_EQ(w.run<TControllerFormasPagto>(), 0);
    EXPECT_TRUE(w.requests().isEmpty());
    w.setManualSync(false);
}

TEST_F(Writer, PaymentMethodWithoutChangeFlagIsAnError)
{
    // The third value, an empty QVariant, is a NULL pedir_troco.
    w.erp().addPaymentMethod({ QStringLiteral("9"), QStringLiteral("Cheque"), QVariant() });
    EXPECT_EQ(w.run<TControllerFormasPagto>(), 1);
    EXPECT_EQ(
        w.errors(), QString::fromUtf8("O campo \"pedir_troco\" de \"kvt_formas_pagto\" está com valor nulo.\r\n"));
    EXPECT_TRUE(w.requests().isEmpty());
}

TEST_F(Writer, PaymentMethodTableIsThereOnlyWhenItCanBeCounted)
{
    // isSync is true while kvt_formas_pagto exists and false once the table is dropped.
    EXPECT_TRUE(TControllerFormasPagto::isSync(w.oskelt()));
    w.erp().dropTable(QStringLiteral("kvt_formas_pagto"));
    EXPECT_FALSE(TControllerFormasPagto::isSync(w.oskelt()));
}

TEST_F(Writer, CancelledOrdersAreReportedOnceAndAgainWhenTheReasonChanges)
{
    for (const char* id : { "5001", "5002" })
        w.simulator().addOrder(id, OskeltSimulator::sampleOrder(id));
    // The quotes in the reason must reach the platform escaped inside the JSON "motivo" string.
    w.erp().addCancelledOrder({ QStringLiteral("5001"), QStringLiteral("Cliente desistiu \"da compra\"") });
    w.erp().addCancelledOrder({ QStringLiteral("5002"), QStringLiteral("Produto em falta") });
    ASSERT_EQ(w.run<TControllerPedidosCancelados>(), 0) << w.errors().toStdString();
    EXPECT_EQ(w.requests(), (QStringList { "PUT /v2/pedido/5001/cancelado", "PUT /v2/pedido/5002/cancelado" }));
    EXPECT_EQ(w.simulator().requests()[0].json(), TJSON::parse(R"({"motivo":"Cliente desistiu \"da compra\""})"));
    const QStringList dict = w.dict(QStringLiteral("pedidos_cancelados"));
    ASSERT_EQ(dict.size(), 2);
    // For a cancelled order, the ERP code and the platform id are both the order's id.
    EXPECT_TRUE(dict[0].startsWith(QStringLiteral("pedidos_cancelados|5001|5001|")));

    EXPECT_EQ(w.run<TControllerPedidosCancelados>(), 0);
    EXPECT_TRUE(w.requests().isEmpty());

    w.erp().exec(
        QStringLiteral("update kvt_pedidos_cancelados set motivo = 'Endereço errado' where id_pedido = '5002'"));
    EXPECT_EQ(w.run<TControllerPedidosCancelados>(), 0);
    EXPECT_EQ(w.requests(), QStringList { "PUT /v2/pedido/5002/cancelado" });
    EXPECT_EQ(w.simulator().cancelledOrders().at("5002"), "Endereço errado");
    EXPECT_EQ(w.run<TControllerPedidosCancelados>(), 0);
    // The new hash is stored after the second report, so a further run sends nothing.
    EXPECT_TRUE(w.requests().isEmpty()) << "reported again once, not at every run";
}

TEST_F(Writer, ACancelledOrderKeepsItsStoredIdAndANewIdBeyondTheRuleIsReportedOnce)
{
    // The first as an earlier version stored it, its reason changed since; the second is new.
    const QString stored(1100, QLatin1Char('9'));
    // 1025 characters: one over the 1024 a new id may have.
    const QString overLong(1025, QLatin1Char('8'));
    for (const QString& id : { stored, overLong }) {
        w.simulator().addOrder(id.toStdString(), OskeltSimulator::sampleOrder(id.toStdString()));
        w.erp().addCancelledOrder({ id, QStringLiteral("Cliente desistiu") });
    }
    w.hub().exec(QStringLiteral("insert into dict (platform, entity, id_erp, id_platform, hash) values (1, "
                                "'pedidos_cancelados', ?, ?, 'antigo')"),
        { stored, stored });

    EXPECT_EQ(w.run<TControllerPedidosCancelados>(), 1);
    // Both orders are reported, the stored one under its old id.
    EXPECT_EQ(w.requests().size(), 2);
    EXPECT_TRUE(w.errors().startsWith(QStringLiteral("O registro \"") + overLong
        + QStringLiteral("\" de \"pedidos_cancelados\" foi aceito pela plataforma, mas seu id não pode ser guardado no "
                         "dicionário: o id da plataforma tem 1025 caracteres")))
        << w.errors().left(300).toStdString();
    // Only the new, over-long id is an error; the stored one raises none.
    EXPECT_EQ(w.errors().count(QStringLiteral("O registro")), 1);
    const QStringList dict = w.dict(QStringLiteral("pedidos_cancelados"));
    ASSERT_EQ(dict.size(), 2);
    // The order is accepted but its id is kept null; the quiet run that follows shows it is not
    // sent again.
    EXPECT_EQ(dict[0].section('|', 1, 2), overLong + QStringLiteral("|<null>"));
    EXPECT_EQ(dict[1].section('|', 1, 2), stored + QLatin1Char('|') + stored);
    // The stored row keeps its id and gets a new hash in place of "antigo".
    EXPECT_NE(dict[1].section('|', 3), QStringLiteral("antigo"));

    EXPECT_EQ(w.run<TControllerPedidosCancelados>(), 0) << w.errors().toStdString();
    EXPECT_TRUE(w.requests().isEmpty());
}

TEST_F(Writer, ManagerModeSendsOnlyListedProducts)
{
    addProducts(3);
    w.setManager(true);
    // The listed code is "p2" in lower case while the ERP code is "P2".
    w.hub().exec(QStringLiteral("insert into oskelt_products (id_produto_erp) values ('p2')"));

    EXPECT_EQ(w.run<TControllerProdutos>(), 0) << w.errors().toStdString();
    ASSERT_EQ(w.requests(), QStringList { "POST /v2/produto" });
    EXPECT_EQ(w.simulator().lastRequest().json()["codigo"], "P2") << "listed codes compare without regard to case";
    // Three pauses for one request: products left out by the list still take their pause.
    EXPECT_EQ(w.clock().sleeps(), std::vector<qint64>({ 200, 200, 200 })) << "an unlisted product still pauses";
    // The list is returned in the case it was written in.
    EXPECT_EQ(TControllerProdutos::ProductsManager(), QStringList { "p2" });
}

TEST_F(Writer, ManagerModeWithdrawsInactivatedProductsFirst)
{
    addProducts(2);
    ASSERT_EQ(w.run<TControllerProdutos>(), 0);
    w.setManager(true);
    w.hub().exec(QStringLiteral("insert into oskelt_products (id_produto_erp) values ('P0'), ('P1')"));
    // "NUNCA" was never published, so there is nothing to withdraw for it.
    w.hub().exec(QStringLiteral("insert into oskelt_inactivate (id_produto_erp) values ('P1'), ('NUNCA')"));

    EXPECT_EQ(w.run<TControllerProdutos>(), 0) << w.errors().toStdString();
    // Withdrawn, then sent in full again (its hash is gone) since it is still listed.
    EXPECT_EQ(w.requests(), (QStringList { "PUT /v2/produto/1002/valor", "PUT /v2/produto/1002" }));
    const TJSON withdrawal = w.simulator().requests()[0].json();
    EXPECT_EQ(withdrawal["indisponivel"], true);
    EXPECT_EQ(withdrawal["inativo"], true);
    // The withdrawal carries exactly three members; ignore_hash_api is a 20-character string.
    EXPECT_EQ(withdrawal["ignore_hash_api"].get<std::string>().size(), 20u);
    EXPECT_EQ(withdrawal.size(), 3u);
    EXPECT_EQ(w.hub().rows(QStringLiteral("select id_produto_erp from oskelt_inactivate")), QStringList { "NUNCA" })
        << "a code never published stays listed";
}

TEST_F(Writer, ManagerModeWithdrawalIsOneHubTransaction)
{
    addProducts(1);
    ASSERT_EQ(w.run<TControllerProdutos>(), 0);
    w.setManager(true);
    w.hub().exec(QStringLiteral("insert into oskelt_inactivate (id_produto_erp) values ('P0')"));
    // The trigger aborts every update of dict, so clearing the hash fails within the withdrawal.
    w.hub().exec(QStringLiteral("create trigger no_update before update on dict begin select raise(abort, 'falhou'); "
                                "end"));

    // The failed hub write raises out of the run instead of returning an error code.
    EXPECT_THROW(w.run<TControllerProdutos>(), Exception);
    // The hash could not be cleared, so the code stays listed: the next run withdraws it again.
    EXPECT_EQ(w.hub().rows(QStringLiteral("select id_produto_erp from oskelt_inactivate")), QStringList { "P0" });
    EXPECT_NE(w.hashOf(QStringLiteral("produtos"), QStringLiteral("p0")), QStringLiteral("<null>"));

    w.hub().exec(QStringLiteral("drop trigger no_update"));
    EXPECT_EQ(w.run<TControllerProdutos>(), 0) << w.errors().toStdString();
    EXPECT_TRUE(w.hub().rows(QStringLiteral("select id_produto_erp from oskelt_inactivate")).isEmpty());
    // With the trigger gone, the withdrawal goes through: the list is emptied and the hash is
    // cleared.
    EXPECT_EQ(w.hashOf(QStringLiteral("produtos"), QStringLiteral("p0")), QStringLiteral("<null>"));
}

TEST_F(Writer, ManagerModeRefusedWithdrawalRaisesOutOfTheRun)
{
    addProducts(1);
    ASSERT_EQ(w.run<TControllerProdutos>(), 0);
    w.setManager(true);
    w.hub().exec(QStringLiteral("insert into oskelt_inactivate (id_produto_erp) values ('P0')"));
    // Only the next request fails, which here is the withdrawal.
    w.simulator().failNext(500);
    try {
        w.run<TControllerProdutos>();
        // Reached only when the run returns instead of raising.
        ADD_FAILURE() << "the refusal did not raise";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("500 - "))) << e.what();
    }
    // The refused withdrawal is the only request; the run stops before sending any product.
    EXPECT_EQ(w.requests(), QStringList { "PUT /v2/produto/1001/valor" });
    // The code stays listed, so a later run tries the withdrawal again.
    EXPECT_EQ(w.hub().rows(QStringLiteral("select id_produto_erp from oskelt_inactivate")), QStringList { "P0" });
}
