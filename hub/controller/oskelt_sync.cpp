/*
 * Connects the Oskelt platform to the integration controller. CreateStru creates and migrates the
 * hub tables. JSONConfig reads the settings row, deciphers the token and sets a process-wide
 * manager flag. LoadConfig configures the API client, subscribes to the company's Redis channel
 * and probes the server. Sync runs a chain of step functions, taken from the instance when one was
 * set and from a shared default otherwise, and ends at the first step that returns above zero.
 * Redis callbacks log the subscription's state and turn any channel message into a call to the
 * controller sync function with "oskelt".
 */
#include "hub/controller/oskelt_sync.h"

#include "core/library/crypt/crypt.h"
#include "core/library/database/connection.h"
#include "core/library/database/dataset.h"
#include "core/library/database/sqlite.h"
#include "core/library/json/json.h"
#include "core/library/settings/system_settings.h"
#include "core/library/thread/thread.h"
#include "core/runtime/custom_connection.h"
#include "core/runtime/exception.h"
#include "core/runtime/secrets.h"
#include "hub/controller/oskelt_formaspagto.h"
#include "hub/controller/oskelt_pedidos.h"
#include "hub/controller/oskelt_pedidos_cancelados.h"
#include "hub/controller/oskelt_produtos.h"
#include "hub/controller/sync.h"
#include "hub/lib/redis.h"
#include "hub/model/utils.h"
#include "hub/norvane/oskelt_api_v2.h"

namespace {

// The manager column is not part of this statement; CreateStru adds it when it is missing.
const QString kOskeltTable = QStringLiteral("CREATE TABLE IF NOT EXISTS oskelt (enabled INTEGER,id_erp "
                                            "VARCHAR(50),id_empresa VARCHAR(50),token VARCHAR(50),ultima_sincronizacao "
                                            "TEXT);");
const QString kProductsTable = QStringLiteral("CREATE TABLE IF NOT EXISTS oskelt_products (id_produto_erp TEXT);");
const QString kInactivateTable = QStringLiteral("CREATE TABLE IF NOT EXISTS oskelt_inactivate (id_produto_erp TEXT);");
// The dialect names an index after its column alone, a name the oskelt_products index
// already holds; this table's index gets a name of its own.
const QString kInactivateIndex = QStringLiteral(
    "CREATE INDEX IF NOT EXISTS idx_oskelt_inactivate_id_produto_erp ON oskelt_inactivate (id_produto_erp);");
// One statement, so that two programs creating the table at once still leave one row.
const QString kDefaultRow
    = QStringLiteral("Insert into oskelt (enabled) Select 0 Where not exists (Select 1 From oskelt)");
// This select names manager, so JSONConfig runs CreateStru first to make sure the column exists.
const QString kSelectConfig
    = QStringLiteral("Select enabled, manager, id_erp, id_empresa, token, ultima_sincronizacao From oskelt");

const QString kRedisLibName = QStringLiteral("indy");
// Channel prepends this: company id "42" gives "OSKELT_42".
const QString kChannelPrefix = QStringLiteral("OSKELT_");
const QString kProbeMessage = QStringLiteral("teste");

// Shared by every instance and by the static calls; the last JSONConfig call decides its value.
bool FManager = false;

TOskeltChain& chainDefault()
{
    // Filled from WritersChain on first use. setChainDefault replaces it for every later Sync of
    // an instance that has no chain of its own.
    static TOskeltChain chain = TOskelt::WritersChain();
    return chain;
}

QString text(const TJSON& AJSON, const char* AKey)
{
    // A missing key gives an empty string.
    return AJSON.contains(AKey) ? LibJson::scalarText(AJSON[AKey]) : QString();
}

int integer(const TJSON& AJSON, const QString& AKey)
{
    // A missing key gives 0, so an absent enabled or manager value reads as false.
    return TLibJSON::ValueOrDefault<int>(AJSON, AKey, 0);
}

// A step that is not wired in is absent: nothing to test, nothing to run.
bool test(const std::function<bool(IIntegration&)>& AStep, IIntegration& AIntegration)
{
    return AStep && AStep(AIntegration);
}

bool stops(const std::function<int(IIntegration&)>& AStep, IIntegration& AIntegration)
{
    // A missing step, or one that returns 0, lets the chain go on.
    return AStep && AStep(AIntegration) > 0;
}

} // namespace

TOskelt::TOskelt(TLibConnection* AConnectionConfig, TLibConnection* AConnection, TControlerSync AControlerSync)
    : TIntegrationController(AConnectionConfig, AConnection)
    , FControlerSync(std::move(AControlerSync))
    , FRedis(std::make_unique<TLibRedis>(TSystemSettings::RedisHost(), TSystemSettings::RedisPassword(),
          quint16(TSystemSettings::RedisPort()), kRedisLibName))
{
    FPlatform = pfOskelt;
    FTableParams = QStringLiteral("oskelt");
}

TOskelt::~TOskelt()
{
    // The subscription goes first: a message handed over later finds nothing to run.
    FRedis.reset();
}

std::shared_ptr<TOskelt> TOskelt::Create(
    TLibConnection* AConnectionConfig, TLibConnection* AConnection, TControlerSync AControlerSync)
{
    return New<TOskelt>(AConnectionConfig, AConnection, std::move(AControlerSync));
}

QString TOskelt::Name() const
{
    return QStringLiteral("Oskelt");
}

void TOskelt::CreateStructure()
{
    TIntegrationController::CreateStructure();
    CreateStru();
}

void TOskelt::CreateStru()
{
    // Works on a connection of its own so that it can run without an instance; the connection is
    // handed back on both the normal path and the failure path.
    TLibDatabaseConnection* hub = TModelUtils::DatabaseConnectionConfig();
    TLibConnection* connection = hub->Connected();
    try {
        TLibDataSetUtils::ExecuteSQL(connection, kOskeltTable);
        // Runs after the table exists; the row starts disabled.
        TLibDataSetUtils::ExecuteSQL(connection, kDefaultRow);
        const auto hasManager = [connection] {
            return TLibDBSQLite::getInstance()->FieldExists(
                connection, QStringLiteral("oskelt"), QStringLiteral("manager"));
        };
        if (!hasManager()) {
            try {
                TLibDataSetUtils::ExecuteSQL(
                    connection, QStringLiteral("ALTER TABLE oskelt ADD COLUMN manager INTEGER"));
                // Rows that already exist get 0 instead of NULL.
                TLibDataSetUtils::ExecuteSQL(connection, QStringLiteral("Update oskelt Set manager = 0"));
            } catch (const Exception&) {
                // Kelmo may have migrated the table in the meantime.
                if (!hasManager())
                    throw;
            }
        }
        TLibDataSetUtils::ExecuteSQL(connection, kProductsTable);
        // The index on oskelt_products comes from the helper, while the one on oskelt_inactivate
        // uses its explicit statement.
        TLibDBSQLite::CreateIndex(connection, QStringLiteral("oskelt_products"), QStringLiteral("id_produto_erp"));
        TLibDataSetUtils::ExecuteSQL(connection, kInactivateTable);
        TLibDataSetUtils::ExecuteSQL(connection, kInactivateIndex);
    } catch (...) {
        hub->Disconnected(connection);
        throw;
    }
    hub->Disconnected(connection);
}

TJSON TOskelt::JSONConfig()
{
    CreateStru();
    // When there is no row, an empty object is used, so enabled and manager read 0.
    std::optional<TJSON> row = TModelUtils::DatabaseConnectionConfig()->SelectToJSONObject(kSelectConfig);
    TJSON json = row ? std::move(*row) : TJSON::object();
    FManager = integer(json, QStringLiteral("manager")) != 0;
    // The stored token is enciphered; the same call gives it back in plain text.
    const QString token = CryptToken(text(json, "token"));
    // The plain token is added to TSecrets before it goes into the returned JSON.
    TSecrets::Add(token);
    json["token"] = LibJson::str(token);
    return json;
}

bool TOskelt::isManager()
{
    return FManager;
}

QString TOskelt::CryptToken(const QString& AToken)
{
    return TLibCrypt::Criptografar(AToken, TSystemSettings::TokenKey());
}

void TOskelt::setChainDefault(const TOskeltChain& AChain)
{
    chainDefault() = AChain;
}

TOskeltChain TOskelt::ChainDefault()
{
    return chainDefault();
}

TOskeltChain TOskelt::WritersChain()
{
    TOskeltChain chain;
    // The order of assignment here does not matter, because Sync fixes the order of the steps.
    chain.isSyncPedidos = &TControllerPedidos::isSync;
    chain.Pedidos = &TControllerPedidos::Sync;
    chain.PedidosCancelados = &TControllerPedidosCancelados::Sync;
    chain.isSyncFormasPagto = &TControllerFormasPagto::isSync;
    chain.FormasPagto = &TControllerFormasPagto::Sync;
    chain.Produtos = &TControllerProdutos::Sync;
    return chain;
}

void TOskelt::setChain(const TOskeltChain& AChain)
{
    // A copy; from then on Sync uses it instead of the default.
    FChain = std::make_unique<TOskeltChain>(AChain);
}

QString TOskelt::Channel(const QString& AIDEmpresa)
{
    return kChannelPrefix + AIDEmpresa;
}

void TOskelt::LoadConfig()
{
    // The base settings come first. A disabled integration returns before configuring the client
    // and Redis, so it has no subscription and sends no probe.
    TIntegrationController::LoadConfig();
    const TJSON json = JSONConfig();
    SetEnabled(integer(json, QStringLiteral("enabled")) != 0);
    if (!GetEnabled())
        return;

    const QString idEmpresa = text(json, "id_empresa");
    TOskeltAPI::Configure(text(json, "token"), idEmpresa, text(json, "id_erp"));
    // Without a company id there is no subscription, but the probe below still runs.
    if (!idEmpresa.isEmpty()) {
        FRedis->setStatusMethod([this](const QString& AChannel, bool AConnected, const QString& AError) {
            RedisStatus(AChannel, AConnected, AError);
        });
        FRedis->RegistryAction(Channel(idEmpresa),
            [this](const QString& AChannel, const QString& AMessage) { RedisReturn(AChannel, AMessage); });
    }
    try {
        // Nobody listens on the default channel: the probe only shows that the server answers.
        FRedis->Publish(kProbeMessage);
    } catch (const Exception& e) {
        throw Exception(RedisUnreachableMessage(e.message()));
    }
}

QString TOskelt::RedisUnreachableMessage(const QString& AError) const
{
    // The client's error stays the first line; the help follows on short lines of its own.
    return AError + QStringLiteral("\r\n\r\nServidor Redis: ") + FRedis->HostName() + QStringLiteral(":")
        + QString::number(FRedis->Port())
        + QStringLiteral("\r\n\r\nO Tarvo precisa do servidor Redis para iniciar a integração com a Oskelt."
                         "\r\nVerifique se o servidor está no ar ou corrija as chaves\r\nHost, Port e Password da "
                         "seção [Redis] do arquivo:\r\n")
        + TSystemSettings::FilePath();
}

std::shared_ptr<IIntegration> TOskelt::Sync()
{
    // The base Sync runs first, and its result is returned whatever the chain does.
    std::shared_ptr<IIntegration> self = TIntegrationController::Sync();
    // Copied so that a chain change during the run does not affect it.
    const TOskeltChain chain = FChain ? *FChain : chainDefault();
    // Example: if Pedidos returns 1, cancelled orders, payment methods and products all skip. If
    // Pedidos returns 0 and isSyncFormasPagto says false, products still run.
    if (test(chain.isSyncPedidos, *this)) {
        if (stops(chain.Pedidos, *this) || stops(chain.PedidosCancelados, *this))
            return self;
    }
    if (test(chain.isSyncFormasPagto, *this)) {
        if (stops(chain.FormasPagto, *this))
            return self;
    }
    // The result is not used because this is the last step.
    stops(chain.Produtos, *this);
    return self;
}

void TOskelt::RedisStatus(const QString& AChannel, bool AConnected, const QString& AError)
{
    // A status change with no sync object is not logged.
    if (!TSync::hasInstance())
        return;
    const QString server = FRedis->HostName() + QStringLiteral(":") + QString::number(FRedis->Port());
    TSync* sync = TSync::getInstance();
    if (AConnected) {
        sync->AddSyncLog(Name() + QStringLiteral(" - Assinatura do canal ") + AChannel + QStringLiteral(" no Redis ")
            + server + QStringLiteral(" restabelecida"));
        return;
    }
    sync->AddErrorLog(QStringLiteral("A assinatura do canal ") + AChannel + QStringLiteral(" no servidor Redis ")
        + server + QStringLiteral(" foi perdida [") + AError
        + QStringLiteral("].\r\n\r\nO Tarvo tenta assinar o canal de novo a cada %1 segundos, no máximo; até lá, as "
                         "mensagens do canal não iniciam sincronizações, e o timer continua sincronizando.")
              .arg(TLibRedis::RetryMaxMs / 1000));
}

void TOskelt::RedisReturn(const QString& AChannel, const QString& AMessage)
{
    Q_UNUSED(AMessage);
    // Any message on the channel starts one run of this platform.
    if (!FControlerSync)
        return;
    try {
        // The run happens inside the Redis callback and returns only when it ends.
        FControlerSync(QStringLiteral("oskelt"));
    } catch (...) {
        // What the run could not report itself (a log file it could not write) is kept
        // where a run's failures are.
        if (!TSync::hasInstance())
            throw;
        TSync::getInstance()->AddErrorLog(QStringLiteral("Exceção do Tarvo na sincronização pedida pelo canal ")
            + AChannel + QStringLiteral(" do Redis:\r\n\r\n") + TLibThread::MessageOf(std::current_exception()));
    }
}
