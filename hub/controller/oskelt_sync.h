#pragma once

#include "core/runtime/json.h"
#include "hub/controller/integration_basic.h"

#include <QString>
#include <functional>
#include <memory>

class TLibRedis;

// Runs one platform through the orchestrator; given a platform key, returns the run's result.
using TControlerSync = std::function<bool(const QString& APlatform)>;

// The steps of the platform's chain, in the order they run. The table tests say whether
// the ERP database has the table that the following steps read; each step returns 0 to
// let the chain go on and anything above 0 to end it (its errors are then in the
// integration's Errors). By default the steps are the order import and the record
// writers; tests put doubles in. A step left empty counts as absent: its table test says
// false and a missing writer returns 0.
struct TOskeltChain
{
    // The ERP's order table can be counted: orders and cancelled orders run.
    std::function<bool(IIntegration& AIntegration)> isSyncPedidos;
    std::function<int(IIntegration& AIntegration)> Pedidos;
    std::function<int(IIntegration& AIntegration)> PedidosCancelados;
    // The ERP's payment-method table can be counted: payment methods run.
    std::function<bool(IIntegration& AIntegration)> isSyncFormasPagto;
    std::function<int(IIntegration& AIntegration)> FormasPagto;
    std::function<int(IIntegration& AIntegration)> Produtos;
};

// The integration with the Oskelt ordering platform: its settings tables in the hub
// database (oskelt, oskelt_products, oskelt_inactivate), the enciphered token, the
// platform client's credentials, the Redis channel whose messages start a run, and the
// chain orders, cancelled orders, payment methods, products.
//
// The class-level functions (CreateStru, JSONConfig, CryptToken, isManager) serve the
// configuration form and Kelmo without an instance.
class TOskelt : public TIntegrationController
{
public:
    TOskelt(TLibConnection* AConnectionConfig, TLibConnection* AConnection, TControlerSync AControlerSync);
    // The Redis subscription is stopped first, then the rest goes.
    ~TOskelt() override;

    // Constructs and runs CreateStructure, LoadConfig and StartSync. An enabled
    // integration whose Redis server cannot be reached raises here.
    static std::shared_ptr<TOskelt> Create(
        TLibConnection* AConnectionConfig, TLibConnection* AConnection, TControlerSync AControlerSync);

    QString Name() const override;
    // The hub tables of the base, then CreateStru.
    void CreateStructure() override;
    // Enabled flag; when enabled, the client's credentials, the subscription to
    // "OSKELT_" + company id (when one is set) and the start-up probe publish.
    void LoadConfig() override;
    // StartSync, then the chain; the first step that reports an error ends it.
    std::shared_ptr<IIntegration> Sync() override;

    // Creates and migrates the three tables, on a connection of its own from the
    // settings store's hub connection object.
    static void CreateStru();
    // The settings row with the token deciphered; sets the manager flag.
    static TJSON JSONConfig();
    // The manager flag as the last JSONConfig left it.
    static bool isManager();
    // The token's cipher: the same call enciphers and deciphers.
    static QString CryptToken(const QString& AToken);

    // The chain every integration runs unless one of its own was set: the writers' chain
    // until another is set.
    static void setChainDefault(const TOskeltChain& AChain);
    static TOskeltChain ChainDefault();
    // The order import, then the cancelled-order, payment-method and product writers.
    static TOskeltChain WritersChain();
    // This integration's chain (tests).
    void setChain(const TOskeltChain& AChain);

    // The Redis object of this integration (tests).
    TLibRedis* Redis() const { return FRedis.get(); }
    // The channel of a company: "OSKELT_" + its id as stored.
    static QString Channel(const QString& AIDEmpresa);

private:
    void RedisReturn(const QString& AChannel, const QString& AMessage);
    // The Redis server could not be reached at start: what to change, and where.
    QString RedisUnreachableMessage(const QString& AError) const;

    TControlerSync FControlerSync;
    std::unique_ptr<TLibRedis> FRedis;
    std::unique_ptr<TOskeltChain> FChain;
};
