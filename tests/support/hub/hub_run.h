// One hub installed for whole runs of the real Tarvo, as a pharmacy has it: Tarvo in a folder of its own (its
// "Tarvo.ini", hub database and logs there), an ERP of generated products, payment methods and cancelled orders (a
// SQLite file in the folder, or a MariaDB database), the platform simulator as a process of its own with pending
// orders, and a Redis server of the run's own. Tarvo is started there as child processes; the checks say what the
// ERP, the hub's dictionary and the platform hold once the runs are over.
#pragma once

#include "core/runtime/json.h"
#include "support/hub/child_process.h"
#include "support/hub/erp_fixture.h"
#include "support/hub/simulator_process.h"
#include "support/hub/tarvo_install.h"
#include "support/servers.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <set>

// Looks at a condition, between waits that grow to 50 ms, until it holds or ATimeoutMs passed.
bool WaitUntil(const std::function<bool()>& ACondition, int ATimeoutMs);

struct HubRunOptions
{
    ErpEngine Engine = ErpEngine::SQLite; // SQLite, MariaDb or Postgres
    // The server of a MariaDB or PostgreSQL ERP; the shared test server when null.
    const ServerInfo* ErpServer = nullptr;
    int Products = 40;
    int PaymentMethods = 4;
    int CancelledOrders = 3;
    int Orders = 12;
    // The factor on every pause of the Tarvo children (the writers' 200 ms, rate-limit and lock waits).
    double SleepScale = 0.02;
    // [REST] TimeoutSeconds of the hub; 0 keeps the default.
    double RestTimeoutSeconds = 0;
    // Keys of the hub's [Database] and their values (the ERP's time limits).
    QList<std::pair<QString, QString>> DatabaseLimits;
    // [REST] RateLimitTimeoutMinutes of the hub; 0 keeps the default.
    double RateLimitTimeoutMinutes = 0;
};

class HubRun
{
public:
    explicit HubRun(const HubRunOptions& AOptions = HubRunOptions());
    ~HubRun();
    HubRun(const HubRun&) = delete;
    HubRun& operator=(const HubRun&) = delete;

    const HubRunOptions& options() const { return FOptions; }
    TarvoInstall& install() { return *FInstall; }
    ErpDatabase& erp() { return *FErp; }
    SimulatorProcess& simulator() { return *FSimulator; }
    ServerInfo& redis() { return FRedis; }
    // The channel a Redis message starts the hub's run on.
    QString channel() const;

    // Tarvo started in the folder with no display (the pause factor and AEnvironment's "NAME=value" entries set);
    // its output goes to files of its own in the folder.
    std::unique_ptr<ChildProcess> start(const QStringList& AArguments, const QStringList& AEnvironment = {});
    // Started and waited for; past ATimeoutMs it is killed and the test fails.
    ChildProcess::Result run(const QStringList& AArguments, int ATimeoutMs = 120000);
    ChildProcess::Result sync(int ATimeoutMs = 120000) { return run({ "/sync", "-all" }, ATimeoutMs); }

    // ---- what changes between runs
    // ACount more pending orders on the platform, each with one to four items of the ERP's products.
    void addOrders(int ACount);
    // A new price for the generated product AIndex in the ERP.
    void changePrice(int AIndex, double AValor);
    // The next generated product in the ERP.
    void addProduct();
    int products() const { return FProducts; }

    // ---- checks
    // SQLite's integrity check of the hub database and of a SQLite ERP: the problems found, none when both are whole.
    QStringList integrityProblems();
    // Orders in the ERP that are not exactly one row with every item of their order (an order half written).
    QStringList partialOrders();

    struct Report
    {
        int Orders = 0;
        int Items = 0;
        int Products = 0;
        int PaymentMethods = 0;
        int Cancelled = 0;
        // Records posted twice because the hub never learned the first one's id: its process was killed after the
        // answer came and before the dictionary write, killed while the answer was on its way, or the answer never
        // reached it (it had given up waiting).
        int DuplicatesAfterAnswer = 0;
        int DuplicatesInFlight = 0;
        int DuplicatesUndelivered = 0;
        // Dictionary rows without a platform id: records the platform accepted under an id the hub refused; what
        // the platform holds for their codes is not checked.
        int WithoutId = 0;
        QStringList Faults; // everything found wrong
        QString summary() const;
    };
    // The end state: every order on the platform imported once with all its items and none left pending; every ERP
    // product and payment method on the platform with the ERP's current values and its dictionary row pointing at
    // it, every dictionary row's id on the platform; every cancelled order reported; a record on the platform twice
    // only where the hub never learned the first one's id. AKilledEpochs: the simulator epochs whose Tarvo was killed.
    Report check(const std::set<int>& AKilledEpochs = {});
    // Every place where the token, the ERP password, the Redis password or the API key shows in clear: the logs
    // and every start's standard output and error.
    QStringList secretsFound() const;

private:
    TJSON order(int AId) const;

    HubRunOptions FOptions;
    std::unique_ptr<TarvoInstall> FInstall;
    ServerInfo FRedis;
    std::unique_ptr<ErpDatabase> FErp;
    std::unique_ptr<SimulatorProcess> FSimulator;
    QString FToken;
    QString FCompany;
    QString FErpPassword;
    QString FApiKey;
    int FProducts = 0;
    int FNextOrder = 700001;
    int FStarts = 0;
    // Order id -> the codes of its items, sorted.
    QMap<QString, QStringList> FOrders;
};
