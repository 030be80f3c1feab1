/*
 * Builds and drives one end-to-end hub run. The constructor generates the ERP, starts the platform
 * simulator with the cancelled and pending orders, and writes Tarvo's settings so that they point
 * at that ERP, that simulator and a Redis server of the run's own. Tests then start Tarvo through
 * start or run and change ERP prices, products or platform orders between runs. At the end check
 * reads the ERP, the hub's dict table and the simulator's state and request log. FOrders holds the
 * expected orders: addOrders fills it, and partialOrders and check compare the ERP against it.
 */
#include "support/hub/hub_run.h"

#include "support/sqlite_database.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <thread>

namespace {

// Appends a random 64-bit number written in base 36, so each run's token, company and keys are
// unique and secretsFound cannot mistake one run's secret for another's.
QString randomText(const QString& APrefix)
{
    return APrefix + QString::number(QRandomGenerator::global()->generate64(), 36);
}

// Gives a string member as it is and any other member as its JSON text, so a numeric code 123
// compares as "123". A missing key or a non-object gives an empty string.
std::string text(const TJSON& AObject, const char* AKey)
{
    if (!AObject.is_object() || !AObject.contains(AKey))
        return std::string();
    const TJSON& value = AObject[AKey];
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// Gives NaN when the key is missing or holds no number, so the caller's price difference is NaN
// rather than a made-up zero.
double number(const TJSON& AObject, const char* AKey)
{
    return AObject.is_object() && AObject.contains(AKey) && AObject[AKey].is_number() ? AObject[AKey].get<double>()
                                                                                      : std::nan("");
}

// ERP ids in the dictionary are keyed in lower case, and lookups go through this same function, so
// codes that differ only in case meet.
QString lower(const QString& AText)
{
    return AText.toLower();
}

} // namespace

// Polls with doubling pauses of 2, 4, 8, 16 and 32 ms, then 50 ms each time, so a condition that
// comes true quickly is seen quickly without busy-waiting through long timeouts.
bool WaitUntil(const std::function<bool()>& ACondition, int ATimeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeoutMs);
    auto delay = std::chrono::milliseconds(2);
    while (!ACondition()) {
        // Once the deadline has passed, the condition gets one last look, so one that turned true
        // during the final sleep still counts.
        if (std::chrono::steady_clock::now() >= deadline)
            return ACondition();
        std::this_thread::sleep_for(delay);
        delay = std::min(delay * 2, std::chrono::milliseconds(50));
    }
    return true;
}

// Member order matters here: FInstall and FRedis exist before the body runs, because the ERP file
// and the settings need the install folder and the Redis address.
HubRun::HubRun(const HubRunOptions& AOptions)
    : FOptions(AOptions)
    , FInstall(std::make_unique<TarvoInstall>())
    , FRedis(TestServers::start(ServerKind::Redis))
    , FToken(randomText(QStringLiteral("tok-")))
    , FCompany(randomText(QStringLiteral("farmacia-")))
    , FApiKey(randomText(QStringLiteral("chave-api-")))
{
    // A SQLite ERP is a file in the install folder. A server ERP uses the given server when there
    // is one, and otherwise the shared test server of that engine.
    if (FOptions.Engine == ErpEngine::SQLite)
        FErp = std::make_unique<ErpDatabase>(FInstall->filePath(QStringLiteral("erp.db")));
    else if (FOptions.ErpServer)
        FErp = std::make_unique<ErpDatabase>(FOptions.Engine, *FOptions.ErpServer);
    else
        FErp = std::make_unique<ErpDatabase>(FOptions.Engine);
    // The generated counts drive everything later: FProducts bounds the product indices that
    // order() picks from, and it is the next index addProduct uses.
    FErp->generate(FOptions.Products, FOptions.PaymentMethods, FOptions.CancelledOrders);
    FProducts = FOptions.Products;
    // SQLite takes no password: one is stored all the same, so that the checks can look for it.
    FErpPassword = FErp->password().isEmpty() ? randomText(QStringLiteral("senha-erp-")) : FErp->password();

    // The simulator expects "erp-tarvo" as the ERP id, and the same literal goes into
    // settings.ErpId below, so the hub's x-id-erp header must match it.
    FSimulator = std::make_unique<SimulatorProcess>(
        FInstall->folder(), FToken.toStdString(), FCompany.toStdString(), "erp-tarvo");
    // Cancelled ERP orders get a platform order under the same id, so the hub can report their
    // cancellation. They stay out of FOrders, so check does not expect them in kvt_pedidos.
    TJSON cancelled = TJSON::array();
    for (int i = 0; i < FOptions.CancelledOrders; ++i) {
        const std::string id = ErpGenerator::cancelledOrder(i).id_pedido.toStdString();
        cancelled.push_back(TJSON { { "id", id }, { "order", OskeltSimulator::sampleOrder(id) } });
    }
    FSimulator->addOrders(cancelled, true);
    addOrders(FOptions.Orders);

    // Every connection detail comes from the objects made above, so Tarvo reaches exactly this
    // run's ERP, simulator and Redis.
    TarvoInstall::Settings settings;
    settings.TypeDatabase = FErp->typeDatabase();
    settings.Server = FErp->server();
    settings.Port = FErp->port().toInt();
    settings.Database = FErp->database();
    settings.User = FErp->user();
    settings.Password = FErpPassword;
    settings.OskeltEnabled = true;
    settings.Company = FCompany;
    settings.ErpId = QStringLiteral("erp-tarvo");
    settings.Token = FToken;
    settings.BaseUrl = FSimulator->baseUrl();
    settings.RedisHost = FRedis.host;
    settings.RedisPort = FRedis.port;
    settings.RedisPassword = FRedis.password;
    settings.ApiKey = FApiKey;
    settings.RestTimeoutSeconds = FOptions.RestTimeoutSeconds;
    settings.DatabaseLimits = FOptions.DatabaseLimits;
    settings.RateLimitTimeoutMinutes = FOptions.RateLimitTimeoutMinutes;
    FInstall->configure(settings);
}

// Stops the simulator before Redis; the install and the ERP are released afterwards by their
// members.
HubRun::~HubRun()
{
    FSimulator.reset();
    TestServers::stop(ServerKind::Redis, FRedis);
}

QString HubRun::channel() const
{
    return QStringLiteral("OSKELT_") + FCompany;
}

// Later entries overwrite earlier ones with the same name, so AEnvironment beats the sleep scale
// and the sleep scale beats the install's own variables. Entries without '=', or with '=' first,
// are dropped.
std::unique_ptr<ChildProcess> HubRun::start(const QStringList& AArguments, const QStringList& AEnvironment)
{
    QStringList environment = FInstall->environment().toStringList();
    environment << QStringLiteral("TARVO_TEST_SLEEP_SCALE=%1").arg(FOptions.SleepScale);
    QProcessEnvironment merged;
    for (const QString& entry : environment + AEnvironment) {
        const qsizetype sign = entry.indexOf(QLatin1Char('='));
        if (sign > 0)
            merged.insert(entry.left(sign), entry.mid(sign + 1));
    }
    // Each start writes to its own numbered files, tarvo-1.out, tarvo-2.out and so on, so earlier
    // runs' output stays available to secretsFound.
    const int number = ++FStarts;
    return std::make_unique<ChildProcess>(FInstall->executable(), AArguments, FInstall->folder(), merged.toStringList(),
        FInstall->filePath(QStringLiteral("tarvo-%1.out").arg(number)),
        FInstall->filePath(QStringLiteral("tarvo-%1.err").arg(number)));
}

ChildProcess::Result HubRun::run(const QStringList& AArguments, int ATimeoutMs)
{
    std::unique_ptr<ChildProcess> tarvo = start(AArguments);
    // ADD_FAILURE does not stop the test, so the killed process's result is still returned for the
    // caller to inspect.
    if (!tarvo->wait(ATimeoutMs)) {
        tarvo->killNow();
        ADD_FAILURE() << "Tarvo " << AArguments.join(' ').toStdString() << " did not end within " << ATimeoutMs
                      << " ms; its error output: " << tarvo->err().toStdString();
    }
    return tarvo->result();
}

// The order depends only on its id through fixtureMix, so the same id always gives the same items.
// For example, r % 4 == 2 gives three items.
TJSON HubRun::order(int AId) const
{
    const std::string id = std::to_string(AId);
    TJSON order = OskeltSimulator::sampleOrder(id);
    order["numero_pedido"] = AId;
    order["cliente_nome"] = "Cliente " + id + " D'Ávila";
    TJSON items = TJSON::array();
    const quint32 r = fixtureMix(quint32(AId));
    const int count = 1 + int(r % 4);
    for (int k = 0; k < count; ++k) {
        // Each item mixes r with k times 977 so items differ, and the modulo keeps indices within
        // the generated products. max(1, …) avoids dividing by zero when there are none.
        const int product = int(fixtureMix(r + quint32(k) * 977U) % quint32(std::max(1, FProducts)));
        // The quantity cycles through 1 to 3 with the item's position, starting at a point set by
        // r's upper bits.
        const int quantity = 1 + (k + int(r >> 8)) % 3;
        items.push_back(TJSON { { "codigo", ErpGenerator::product(product).codigo.toStdString() },
            { "quantidade", quantity }, { "vr_unitario", 9.9 }, { "vr_total", 9.9 * quantity } });
    }
    order["produtos"] = items;
    return order;
}

// Ids count up from FNextOrder, 700001, so orders added in later calls never reuse an id.
void HubRun::addOrders(int ACount)
{
    TJSON orders = TJSON::array();
    for (int i = 0; i < ACount; ++i) {
        const int id = FNextOrder++;
        const TJSON body = order(id);
        QStringList codes;
        for (const TJSON& item : body["produtos"])
            codes << QString::fromStdString(item["codigo"].get<std::string>());
        // Codes are sorted here and in partialOrders, so the comparison ignores item order but
        // keeps repeated codes.
        codes.sort();
        FOrders.insert(QString::number(id), codes);
        orders.push_back(TJSON { { "id", std::to_string(id) }, { "order", body } });
    }
    // An empty batch is not sent to the simulator at all.
    if (!orders.empty())
        FSimulator->addOrders(orders);
}

void HubRun::changePrice(int AIndex, double AValor)
{
    // Only the ERP changes; the platform keeps the old price until a sync sends it, which check
    // then compares within 0.005.
    FErp->exec(QStringLiteral("update kvt_produtos set valor = ? where codigo = ?"),
        { AValor, ErpGenerator::product(AIndex).codigo });
}

void HubRun::addProduct()
{
    FErp->addProduct(ErpGenerator::product(FProducts++));
}

QStringList HubRun::integrityProblems()
{
    QStringList problems;
    {
        // The hub connection lives in its own block, so it is closed before the ERP is checked and
        // before the caller goes on.
        SqliteDatabase hub(FInstall->hubPath());
        // SQLite answers a single row "ok" for a whole database; any other list of rows names the
        // damage.
        const QStringList result = hub.rows(QStringLiteral("PRAGMA integrity_check"));
        if (result != QStringList { QStringLiteral("ok") })
            problems << QStringLiteral("hub database: ") + result.join(QStringLiteral("; "));
    }
    if (FOptions.Engine == ErpEngine::SQLite) {
        const QStringList result = FErp->rows(QStringLiteral("PRAGMA integrity_check"));
        if (result != QStringList { QStringLiteral("ok") })
            problems << QStringLiteral("ERP database: ") + result.join(QStringLiteral("; "));
    }
    return problems;
}

QStringList HubRun::partialOrders()
{
    std::map<QString, int> rows;
    // Counts rows per order id, so an order imported twice shows as 2 rows.
    for (const QString& id : FErp->rows(QStringLiteral("select id_pedido from kvt_pedidos")))
        ++rows[id];
    std::map<QString, QStringList> items;
    for (const QString& row : FErp->rows(QStringLiteral("select id_pedido, codigo from kvt_pedidos_produtos"))) {
        // Each result row is given as its columns joined by '|'.
        const QStringList columns = row.split(QLatin1Char('|'));
        items[columns.value(0)] << columns.value(1);
    }
    QStringList partial;
    for (const auto& [id, count] : rows) {
        // Orders with no items get an empty list. An id the platform never listed expects an empty
        // list too, so any of its items are reported.
        QStringList codes = items[id];
        codes.sort();
        if (count != 1 || codes != FOrders.value(id))
            partial << QStringLiteral("order %1: %2 row(s), items [%3], expected [%4]")
                           .arg(id)
                           .arg(count)
                           .arg(codes.join(QLatin1Char(',')), FOrders.value(id).join(QLatin1Char(',')));
    }
    // Catches items written under an order whose header row is missing.
    for (const auto& [id, codes] : items)
        if (rows.count(id) == 0)
            partial << QStringLiteral("items of order %1 without its row: [%2]").arg(id, codes.join(QLatin1Char(',')));
    return partial;
}

QString HubRun::Report::summary() const
{
    return QStringLiteral("%1 orders (%2 items), %3 products, %4 payment methods, %5 cancelled orders checked; "
                          "duplicates on the platform: %6 (%7 answered then killed before the dictionary write, %8 "
                          "killed while the answer was on its way, %9 never answered to the hub)")
        .arg(Orders)
        .arg(Items)
        .arg(Products)
        .arg(PaymentMethods)
        .arg(Cancelled)
        .arg(DuplicatesAfterAnswer + DuplicatesInFlight + DuplicatesUndelivered)
        .arg(DuplicatesAfterAnswer)
        .arg(DuplicatesInFlight)
        .arg(DuplicatesUndelivered);
}

HubRun::Report HubRun::check(const std::set<int>& AKilledEpochs)
{
    Report report;
    QStringList& faults = report.Faults;
    // One snapshot of the simulator serves every check below, so all comparisons see the same
    // moment.
    TJSON state = FSimulator->state();

    // Orders: each one in the ERP once with all its items, none left pending.
    faults << partialOrders();
    const QStringList imported = FErp->rows(QStringLiteral("select distinct id_pedido from kvt_pedidos"));
    for (auto it = FOrders.cbegin(); it != FOrders.cend(); ++it) {
        if (!imported.contains(it.key()))
            faults << QStringLiteral("order %1 is not in kvt_pedidos").arg(it.key());
        // Items counts the expected items, whether imported or not.
        report.Items += int(it.value().size());
    }
    for (const QString& id : imported)
        if (!FOrders.contains(id))
            faults << QStringLiteral("kvt_pedidos holds order %1, which the platform never listed").arg(id);
    report.Orders = int(FOrders.size());
    // Any order still listed as pending means the hub never marked it as synchronised.
    if (!state["pending"].empty())
        faults << QStringLiteral("pending on the platform: %1").arg(QString::fromStdString(state["pending"].dump()));

    // The dictionary: entity and ERP id -> platform id.
    std::map<std::pair<QString, QString>, QString> dict;
    {
        // A null platform id becomes the empty string and is counted in WithoutId below.
        SqliteDatabase hub(FInstall->hubPath());
        for (const QString& row :
            hub.rows(QStringLiteral("select entity, id_erp, coalesce(id_platform, '') from dict"))) {
            const QStringList c = row.split(QLatin1Char('|'));
            dict[{ c.value(0), lower(c.value(1)) }] = c.value(2);
        }
    }
    const TJSON& products = state["products"];
    const TJSON& methods = state["payment_methods"];
    const TJSON& cancelled = state["cancelled"];
    for (const auto& [key, id] : dict) {
        if (id.isEmpty()) {
            ++report.WithoutId;
            continue;
        }
        // The entity decides which platform map to look in: produtos and formas_pagto have their
        // own, and every other entity is looked up among the cancelled orders.
        const TJSON& platform = key.first == QLatin1String("produtos") ? products
            : key.first == QLatin1String("formas_pagto")               ? methods
                                                                       : cancelled;
        if (!platform.contains(id.toStdString()))
            faults << QStringLiteral("dict row %1/%2 points at %3, which the platform does not have")
                          .arg(key.first, key.second, id);
    }

    // Products and payment methods: the dictionary's record on the platform with the ERP's values; any other
    // record of the same code is a duplicate, which only a lost answer explains.
    std::map<QString, QString> extraCodes; // platform id -> code, for every record the dictionary does not name
    // Checks each ERP row ("codigo|nome" with "|valor" for products) against the record its
    // dictionary row names. Then each platform record of that entity is classed as foreign, as the
    // dictionary's own, or as a duplicate of a known code.
    const auto checkEntity
        = [&](const QString& AEntity, const TJSON& APlatform, const QStringList& AErpRows, bool AWithPrice) {
              std::map<QString, QString> dictIdOfCode;
              for (const QString& row : AErpRows) {
                  const QStringList c = row.split(QLatin1Char('|'));
                  const QString codigo = c.value(0);
                  const auto entry = dict.find({ AEntity, lower(codigo) });
                  if (entry == dict.end()) {
                      faults << QStringLiteral("%1 %2 has no dictionary row").arg(AEntity, codigo);
                      continue;
                  }
                  dictIdOfCode[codigo] = entry->second;
                  const std::string id = entry->second.toStdString();
                  // A dictionary row with no id, or one pointing at a missing record, was already
                  // handled in the dictionary loop.
                  if (id.empty() || !APlatform.contains(id))
                      continue; // reported with the dictionary rows
                  const TJSON& body = APlatform[id];
                  if (QString::fromStdString(text(body, "codigo")) != codigo
                      || QString::fromStdString(text(body, "nome")) != c.value(1))
                      faults << QStringLiteral("%1 %2 on the platform as %3 holds %4")
                                    .arg(AEntity, codigo, entry->second, QString::fromStdString(body.dump()));
                  // The tolerance of 0.005 absorbs floating-point drift: 9.9 against 9.900000001
                  // passes, while 9.9 against 9.91 fails.
                  if (AWithPrice && std::abs(number(body, "valor") - c.value(2).toDouble()) > 0.005)
                      faults << QStringLiteral("product %1 costs %2 in the ERP and %3 on the platform")
                                    .arg(codigo, c.value(2))
                                    .arg(number(body, "valor"));
              }
              // A platform record is a duplicate when its code's dictionary row names another id.
              // A code whose dictionary id is empty is left unchecked.
              for (auto it = APlatform.begin(); it != APlatform.end(); ++it) {
                  const QString id = QString::fromStdString(it.key());
                  const QString codigo = QString::fromStdString(text(it.value(), "codigo"));
                  const auto known = dictIdOfCode.find(codigo);
                  if (known == dictIdOfCode.end())
                      faults << QStringLiteral("the platform holds %1 %2 (code %3), which is not in the ERP")
                                    .arg(AEntity, id, codigo);
                  else if (!known->second.isEmpty() && known->second != id)
                      extraCodes[id] = AEntity + QLatin1Char(' ') + codigo;
              }
              return int(AErpRows.size());
          };
    report.Products = checkEntity(QStringLiteral("produtos"), products,
        FErp->rows(QStringLiteral("select codigo, nome, valor from kvt_produtos")), true);
    report.PaymentMethods = checkEntity(QStringLiteral("formas_pagto"), methods,
        FErp->rows(QStringLiteral("select codigo, nome from kvt_formas_pagto")), false);

    // Cancelled orders: every one reported with its reason.
    for (const QString& row : FErp->rows(QStringLiteral("select id_pedido, motivo from kvt_pedidos_cancelados"))) {
        const QStringList c = row.split(QLatin1Char('|'));
        ++report.Cancelled;
        const std::string id = c.value(0).toStdString();
        if (!cancelled.contains(id) || QString::fromStdString(cancelled[id].get<std::string>()) != c.value(1))
            faults << QStringLiteral("cancelled order %1 was not reported with its reason").arg(c.value(0));
    }

    // Each duplicate's first POST: the last request of a killed Tarvo, or one whose answer never reached the hub.
    if (!extraCodes.empty()) {
        // The log tells which POST created each duplicate and which request was the last of each
        // epoch.
        const TJSON log = FSimulator->requests();
        std::map<int, size_t> lastOfEpoch;
        std::map<QString, const TJSON*> creator;
        for (const TJSON& entry : log) {
            const int epoch = entry["epoch"].get<int>();
            // The highest seq seen for an epoch is that Tarvo's last request.
            lastOfEpoch[epoch] = std::max(lastOfEpoch[epoch], entry["seq"].get<size_t>());
            // Only POSTs that created a kept product or payment method carry a created_id; when
            // two share one, the later entry wins.
            if (!entry["created_id"].get<std::string>().empty())
                creator[QString::fromStdString(entry["created_id"].get<std::string>())] = &entry;
        }
        for (const auto& [id, what] : extraCodes) {
            const auto found = creator.find(id);
            if (found == creator.end()) {
                faults << QStringLiteral("duplicate %1 (%2): no POST created it").arg(what, id);
                continue;
            }
            const TJSON& post = *found->second;
            const int epoch = post["epoch"].get<int>();
            const bool delivered = post["delivered"].get<bool>();
            // Being the last request of a killed epoch explains the lost id. For example, if epoch
            // 3 was killed and its final request, seq 57, created the duplicate, that duplicate is
            // counted as after answer when delivered and as in flight when not.
            const bool lastOfKilled = AKilledEpochs.count(epoch) > 0 && lastOfEpoch[epoch] == post["seq"].get<size_t>();
            if (lastOfKilled && delivered)
                ++report.DuplicatesAfterAnswer;
            else if (lastOfKilled)
                ++report.DuplicatesInFlight;
            else if (!delivered)
                ++report.DuplicatesUndelivered;
            else
                faults << QStringLiteral(
                    "duplicate %1 (%2): its POST (request %3 of epoch %4) was answered and the hub "
                    "went on without recording it")
                              .arg(what, id)
                              .arg(post["seq"].get<size_t>())
                              .arg(epoch);
        }
    }
    return report;
}

QStringList HubRun::secretsFound() const
{
    // Each secret is searched for as literal text, so a masked or shortened form is not found.
    const QMap<QString, QString> secrets { { QStringLiteral("the platform token"), FToken },
        { QStringLiteral("the ERP password"), FErpPassword }, { QStringLiteral("the Redis password"), FRedis.password },
        { QStringLiteral("the API key"), FApiKey } };
    QStringList found;
    const QDir folder(FInstall->folder());
    // Covers the .txt logs in the folder and the numbered stdout and stderr files that start()
    // names.
    const QStringList files = folder.entryList(
        { QStringLiteral("*.txt"), QStringLiteral("tarvo-*.out"), QStringLiteral("tarvo-*.err") }, QDir::Files);
    for (const QString& name : files) {
        QFile file(folder.filePath(name));
        // A file that cannot be opened is skipped rather than reported.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString content = QString::fromUtf8(file.readAll());
        for (auto it = secrets.cbegin(); it != secrets.cend(); ++it)
            if (!it.value().isEmpty() && content.contains(it.value()))
                found << name + QStringLiteral(": ") + it.key();
    }
    return found;
}
