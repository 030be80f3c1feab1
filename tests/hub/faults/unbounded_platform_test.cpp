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

// The product writes of one run, as "POST P1" or "PUT P1", in the order they came.
QStringList productWrites(HubRun& AHub, int AEpoch)
{
    QStringList out;
    for (const TJSON& request : requestsOf(AHub, AEpoch))
        if (request["method"] != "GET" && request["path"].get<std::string>().rfind("/v2/produto", 0) == 0)
            out << QString::fromStdString(request["method"].get<std::string>() + ' ' + request.value("codigo", ""));
    return out;
}

// "id_erp|id_platform" of the products' dictionary rows.
QStringList productIds(HubRun& AHub)
{
    SqliteDatabase hubFile(AHub.install().hubPath());
    return hubFile.rows(
        QStringLiteral("select id_erp, id_platform from dict where entity = 'produtos' order by id_erp"));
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

        // Every product was sent; the two with an id the hub refuses have a dictionary row without one.
        const TJSON requests = requestsOf(hub, 1);
        EXPECT_EQ(countOf(requests, "POST", "/v2/produto"), 6);
        {
            SqliteDatabase hubFile(hub.install().hubPath());
            EXPECT_EQ(hubFile.rows(QStringLiteral("select count(*), count(id_platform), max(length(id_platform)) <= "
                                                  "1024 from dict where entity = 'produtos'")),
                QStringList { "6|4|1" });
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
        EXPECT_EQ(countOf(requestsOf(hub, 2), "POST", "/v2/produto"), 0) << "nor are they created again";
        EXPECT_EQ(hub.check().WithoutId, 2);
    }
}

// A platform that answers ids of its own making: up to 1,024 characters without control characters they are used
// like any other; beyond that they are the record's error, and its unchanged record is not created again.
TEST(PlatformIds, ARefusedIdNeverCreatesTheUnchangedRecordAgain)
{
    HubRun hub(smallHub());
    const std::string urn = "urn:oskelt:produto:" + std::string(33, '7'); // 52 characters
    const std::string overLong(1025, 'h');
    // P0, P1 and P2 are created under these ids, which the platform keeps.
    for (const std::string& id : { urn, overLong, std::string("id\r\n42") }) {
        Fault created = OskeltSimulator::aimedFault(Fault::Kind::Created, "POST", "/v2/produto");
        created.text = id;
        created.keep = true;
        hub.simulator().addFault(created);
    }
    hub.simulator().setEpoch(1);
    EXPECT_EQ(hub.sync(60000).Code, 1);
    EXPECT_EQ(
        productWrites(hub, 1), (QStringList { "POST P0", "POST P1", "POST P2", "POST P3", "POST P4", "POST P5" }));
    QStringList ids = productIds(hub);
    ASSERT_EQ(ids.size(), 6);
    EXPECT_EQ(ids.mid(0, 3), (QStringList { "p0|" + QString::fromStdString(urn), "p1|<null>", "p2|<null>" }));
    const QString advice = QStringLiteral(". Remova na plataforma o registro criado, que o Tarvo não tem como alterar; "
                                          "\"%1\" não será enviado de novo enquanto não mudar no ERP, e quando mudar "
                                          "será criado outra vez.");
    const QString log = hub.install().errorLog();
    EXPECT_EQ(log.count(QStringLiteral("O registro \"P1\" de \"produtos\" foi criado na plataforma sem um id "
                                       "utilizável: o id da plataforma tem 1025 caracteres, mais que os 1024 aceitos: "
                                       "\"")
                  + QString(1024, QLatin1Char('h')) + QStringLiteral("...\"") + advice.arg("P1")),
        1)
        << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("O registro \"P2\" de \"produtos\" foi criado na plataforma sem um id "
                                       "utilizável: o id da plataforma contém caracteres de controle: "
                                       "\"id\\u000d\\u000a42\"")
                  + advice.arg("P2")),
        1)
        << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("sem um id utilizável")), 2);

    // Twice nothing changed: no product is written and nothing is added to the log.
    for (const int epoch : { 2, 3 }) {
        hub.simulator().setEpoch(epoch);
        EXPECT_EQ(hub.sync(60000).Code, 0) << hub.install().errorLog().toStdString();
        EXPECT_TRUE(productWrites(hub, epoch).isEmpty()) << productWrites(hub, epoch).join(", ").toStdString();
    }
    EXPECT_EQ(hub.install().errorLog(), log);
    EXPECT_EQ(productIds(hub), ids);
    EXPECT_EQ(hub.simulator().state()["products"].size(), 6u);

    // P1 changed: it is created again, under an id the hub keeps; its first record stays for a person to remove.
    hub.changePrice(1, 123.45);
    hub.simulator().setEpoch(4);
    EXPECT_EQ(hub.sync(60000).Code, 0) << hub.install().errorLog().toStdString();
    EXPECT_EQ(productWrites(hub, 4), QStringList { "POST P1" });
    std::string recreated;
    for (const TJSON& request : requestsOf(hub, 4))
        if (request["method"] == "POST" && request["path"] == "/v2/produto")
            recreated = request["created_id"];
    ASSERT_FALSE(recreated.empty());
    ids[1] = "p1|" + QString::fromStdString(recreated);
    EXPECT_EQ(productIds(hub), ids);
    const TJSON products = hub.simulator().state()["products"];
    EXPECT_EQ(products.size(), 7u);
    EXPECT_TRUE(products.contains(overLong));

    // "-clear hash" forgets the refusal like any hash: P2 is created again, the others are updated by their ids.
    EXPECT_EQ(hub.run({ "-clear", "hash" }).Code, 0);
    hub.simulator().setEpoch(5);
    EXPECT_EQ(hub.sync(60000).Code, 0) << hub.install().errorLog().toStdString();
    EXPECT_EQ(productWrites(hub, 5), (QStringList { "PUT P0", "PUT P1", "POST P2", "PUT P3", "PUT P4", "PUT P5" }));
    EXPECT_EQ(productIds(hub).filter(QStringLiteral("<null>")), QStringList());
}

// A hub database of an earlier version may hold ids the hub would not take from an answer now; each is used as
// it is stored.
TEST(PlatformIds, AnIdStoredByAnEarlierVersionIsUsedAsItIs)
{
    for (const std::string& stored : { "urn:oskelt:produto:" + std::string(41, '6'), std::string(1100, 'k') }) {
        SCOPED_TRACE(stored.size());
        HubRun hub(smallHub());
        Fault created = OskeltSimulator::aimedFault(Fault::Kind::Created, "POST", "/v2/produto");
        created.text = stored;
        created.keep = true;
        hub.simulator().addFault(created);
        hub.simulator().setEpoch(1);
        hub.sync(60000);
        {
            SqliteDatabase hubFile(hub.install().hubPath());
            hubFile.exec(QStringLiteral("delete from dict where entity = 'produtos' and id_erp = 'p0'"));
            hubFile.exec(QStringLiteral("insert into dict (platform, entity, id_erp, id_platform, hash) values (1, "
                                        "'produtos', 'p0', ?, 'antigo')"),
                { QString::fromStdString(stored) });
        }
        const QStringList ids = productIds(hub);

        hub.erp().exec(QStringLiteral("update kvt_produtos set valor = valor + 1"));
        hub.simulator().setEpoch(2);
        EXPECT_EQ(hub.sync(60000).Code, 0) << hub.install().errorLog().toStdString();
        EXPECT_EQ(productWrites(hub, 2), (QStringList { "PUT P0", "PUT P1", "PUT P2", "PUT P3", "PUT P4", "PUT P5" }));
        EXPECT_EQ(productIds(hub), ids);
        const HubRun::Report report = hub.check();
        EXPECT_TRUE(report.Faults.isEmpty()) << report.Faults.join('\n').toStdString();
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
