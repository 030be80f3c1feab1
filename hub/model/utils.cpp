#include "hub/model/utils.h"

#include "core/library/crypt/crypt.h"
#include "core/library/database/connection.h"
#include "core/library/database/dataset.h"
#include "core/library/database/sqlite.h"
#include "core/library/files/strings.h"
#include "core/library/horse/utils_methods.h"
#include "core/library/json/json.h"
#include "core/library/settings/system_settings.h"
#include "core/runtime/custom_connection.h"
#include "core/runtime/secrets.h"
#include "core/runtime/sysutils.h"
#include "core/runtime/text.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace {

const QString kConfigTable = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS config (    username VARCHAR(50),    password VARCHAR(50),    os_authent INTEGER,    "
    "server VARCHAR(50),    database VARCHAR(200),    port INTEGER,    type_database INTEGER,    sync_interval "
    "INTEGER,    log INTEGER);");

const QString kDictTable = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS dict (    platform INTEGER,    entity VARCHAR(50),    id_erp VARCHAR(50),    "
    "id_platform VARCHAR(50),    hash TEXT,    ultima_sincronizacao TEXT);");

// The enciphered password is bound, never written as a literal: the cipher can turn a
// character into NUL, which a quoted literal cannot carry.
const QString kInsertDefaultConfig = QStringLiteral(
    "Insert into config (username, password, os_authent, server, database, port, type_database, sync_interval, log) "
    "values ('SYSDBA', %s, 0, %s, '', 3050, 1, 15, 1)");

// The unique key of dict: platform, entity, id_erp.
const QString kDictKey = QStringLiteral("idx_dict_key");

constexpr int kDefaultSyncInterval = 15;
constexpr int kMinSyncInterval = 1;
constexpr int kMaxSyncInterval = 59;

QString executablePath()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

// Tarvo and Kelmo share the hub file: in WAL mode their readers no longer block a
// writer, and a commit costs no flush of the disk. The mode is stored in the file, so
// this is done once; a file that cannot take it now (locked past the busy timeout, or
// on a file system without shared memory) keeps its mode, and the next start tries again.
void UseWriteAheadLog(TLibDatabaseConnection* AConnection)
{
    TLibConnection* connection = AConnection->Connected();
    const bool opened = connection->Connected();
    const QString error = AConnection->ErrorConnection();
    try {
        if (connection->Connected())
            TLibDataSetUtils::SelectToJSONObject(connection, QStringLiteral("PRAGMA journal_mode = WAL"));
    } catch (const Exception&) {
    }
    AConnection->Disconnected(connection);
    // A file that cannot be opened (another process holding its lock past the busy
    // time-out) fails here, after one wait, not again at each of the next statements.
    if (!opened)
        throw Exception(error);
}

// One row per platform, entity and ERP id: two writers of one record (two Tarvo
// processes, threads of one) update that row instead of adding a second. Of the
// duplicates a file made before the key may hold, the row written last stays. Done in
// one write transaction, so that no writer slips a duplicate in between.
void AddDictKey(TLibConnection* AConnection)
{
    const auto run = [AConnection](const QString& ASQL) { TLibDataSetUtils::ExecuteSQL(AConnection, ASQL); };
    const QString exists
        = QStringLiteral("Select name From sqlite_master Where type = 'index' and name = '") + kDictKey + '\'';
    if (TLibDataSetUtils::SelectToJSONObject(AConnection, exists))
        return;
    const bool own = !AConnection->InTransaction();
    if (own)
        run(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        run(QStringLiteral("DELETE FROM dict WHERE rowid IN (SELECT rowid FROM (SELECT rowid, row_number() OVER "
                           "(PARTITION BY platform, entity, id_erp ORDER BY coalesce(ultima_sincronizacao, '') DESC, "
                           "rowid DESC) AS n FROM dict) WHERE n > 1)"));
        run(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS ") + kDictKey
            + QStringLiteral(" ON dict (platform, entity, id_erp)"));
        // The plain index on the same columns, which the key replaces.
        run(QStringLiteral("DROP INDEX IF EXISTS idx_platform_entity_id_erp"));
        if (own)
            run(QStringLiteral("COMMIT"));
    } catch (...) {
        if (own) {
            try {
                run(QStringLiteral("ROLLBACK"));
            } catch (const Exception&) {
            }
        }
        throw;
    }
}

// The member of a row, its name compared without regard to case (engines differ in the
// case they report column names in); null when it is absent.
const TJSON* member(const TJSON& ARow, const QString& AName)
{
    if (!ARow.is_object())
        return nullptr;
    for (auto it = ARow.begin(); it != ARow.end(); ++it) {
        if (SameText(LibJson::qstr(it.key()), AName))
            return &it.value();
    }
    return nullptr;
}

const TJSON& requiredMember(const TJSON& AJSON, const QString& AName)
{
    const TJSON* value = member(AJSON, AName);
    if (!value)
        throw Exception(QStringLiteral("A configuração não contém o valor \"%1\".").arg(AName));
    return *value;
}

QString fieldName(const TField* AField)
{
    return AField ? LowerCase(AField->FieldName()) : QString();
}

void checkField(const TField* AField, const QString& AEntity)
{
    if (!AField)
        throw Exception(QStringLiteral("Campo inexistente em \"%1\".").arg(AEntity));
}

// Asks the application to end once its message loop runs, as a cancelled configuration
// form does.
void requestApplicationEnd()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
}

} // namespace

void TModelUtils::setOpenConfigProc(TOpenConfigProc AProc)
{
    FOpenConfigProc = std::move(AProc);
}

QString TModelUtils::DatabaseConfig()
{
    if (FDatabaseConfig.isEmpty())
        FDatabaseConfig = TLibFilesStrings::AlterarExtensao(QFileInfo(executablePath()).fileName(), ".db");
    return FDatabaseConfig;
}

void TModelUtils::setDatabaseConfig(const QString& AValue)
{
    FDatabaseConfig = AValue;
}

TLibDatabaseConnection* TModelUtils::DatabaseConnectionConfig()
{
    if (!FDatabaseConnectionConfig)
        CreateDatabaseConnectionConfig();
    return FDatabaseConnectionConfig;
}

TLibDatabaseConnection* TModelUtils::CreateDatabaseConnectionConfig()
{
    // Pinned to the folder current now, so that every pooled connection opens this file.
    const QFileInfo file(DatabaseConfig());
    const QString path = file.absoluteFilePath();
    // It holds the enciphered credentials.
    FileCreatePrivate(path);
    TSystemSettings::SetFolder(file.absolutePath());
    TSystemSettings::WriteDefaultsIfMissing();

    auto* connection = new TLibDatabaseConnection();
    connection->ConfigureToSQLite();
    connection->setDatabase(path);
    // In WAL mode a commit written to the log survives a crash of the program without a
    // flush of the disk of its own (the disk is flushed at checkpoints): only a power cut
    // can take back the last commits, and the file stays sound.
    connection->setSessionSetup({ QStringLiteral("PRAGMA synchronous = NORMAL") });
    FDatabaseConnectionConfig = connection;
    try {
        UseWriteAheadLog(connection);
    } catch (...) {
        // The next call opens the file anew.
        FDatabaseConnectionConfig = nullptr;
        delete connection;
        throw;
    }
    return connection;
}

TLibDatabaseConnection* TModelUtils::DatabaseConnection()
{
    if (!FDatabaseConnection)
        CreateDatabaseConnection();
    return FDatabaseConnection;
}

TLibDatabaseConnection* TModelUtils::CreateDatabaseConnection()
{
    const TJSON json = JSONConfig();
    auto* connection = new TLibDatabaseConnection();
    FDatabaseConnection = connection;
    ConfigureDatabaseConnection(connection, json);
    if (connection->TestConnection(true))
        return connection;
    // A confirmed form saved settings that take effect at the next start; this object
    // keeps the ones it was built with.
    if (OpenConfig(true))
        return connection;
    FConfigCancelled = true;
    requestApplicationEnd();
    return connection;
}

void TModelUtils::CreateStructure(TLibConnection* AConnection)
{
    TLibConnection* own = nullptr;
    TLibConnection* connection = AConnection;
    if (!connection) {
        own = DatabaseConnectionConfig()->Connected();
        connection = own;
    }
    try {
        TLibDataSetUtils::ExecuteSQL(connection, kConfigTable);
        TLibDataSetUtils::ExecuteSQL(connection, kDictTable);
        if (!TLibDBSQLite::getInstance()->FieldExists(connection, QStringLiteral("dict"), QStringLiteral("hash"))) {
            TLibDataSetUtils::ExecuteSQL(connection, QStringLiteral("ALTER TABLE dict ADD COLUMN hash TEXT"));
            TLibDataSetUtils::ExecuteSQL(
                connection, QStringLiteral("ALTER TABLE dict ADD COLUMN ultima_sincronizacao TEXT"));
        }
        for (const char* column : { "entity", "id_erp", "id_platform", "hash" })
            TLibDBSQLite::CreateIndex(connection, QStringLiteral("dict"), QString::fromLatin1(column));
        // Every look-up searches by platform, entity and one of the two ids; the key
        // serves the look-ups by ERP id.
        AddDictKey(connection);
        TLibDBSQLite::CreateIndex(connection, QStringLiteral("dict"), QStringLiteral("platform, entity, id_platform"));
    } catch (...) {
        if (own)
            DatabaseConnectionConfig()->Disconnected(own);
        throw;
    }
    if (own)
        DatabaseConnectionConfig()->Disconnected(own);
}

QString TModelUtils::SQLConfig()
{
    return QStringLiteral(
        "Select username, password, os_authent, server, database, port, type_database, sync_interval, log From config");
}

TJSON TModelUtils::JSONConfig()
{
    TLibDatabaseConnection* hub = DatabaseConnectionConfig();
    if (std::optional<TJSON> row = hub->SelectToJSONObject(SQLConfig())) {
        TJSON json = std::move(*row);
        const TJSON* password = member(json, QStringLiteral("password"));
        const QString deciphered = CryptConfig(password ? LibJson::scalarText(*password) : QString());
        TSecrets::Add(deciphered);
        json["password"] = LibJson::str(deciphered);
        // The timer takes minutes from 1 to 59; a value outside (or none) would stop it
        // or make it fire without pause.
        const int interval = TLibJSON::ValueOrDefault<int>(json, QStringLiteral("sync_interval"), kDefaultSyncInterval);
        json["sync_interval"] = std::clamp(interval, kMinSyncInterval, kMaxSyncInterval);
        return json;
    }

    const QString password = TSystemSettings::FirebirdPassword();
    const QString server = TLibDatabaseConnection::LoopbackHost();
    TJSON json = TJSON::object();
    json["username"] = "SYSDBA";
    json["password"] = LibJson::str(password);
    json["os_authent"] = 0;
    json["server"] = LibJson::str(server);
    json["database"] = "";
    json["port"] = 3050;
    json["type_database"] = 1;
    json["sync_interval"] = kDefaultSyncInterval;
    json["log"] = 1;
    hub->ExecuteSQL(kInsertDefaultConfig, { CryptConfig(password), server });
    return json;
}

void TModelUtils::ConfigureDatabaseConnection(TLibDatabaseConnection* ADatabaseConnection, const TJSON& AJSON)
{
    const TJSON& type = requiredMember(AJSON, QStringLiteral("type_database"));
    const std::optional<int> engine = TLibJSON::Read<int>(type);
    if (!engine)
        throw Exception(QStringLiteral("Tipo de banco de dados inválido: ") + LibJson::scalarText(type));
    ADatabaseConnection->Configure(*engine);
    ADatabaseConnection->setUserName(LibJson::scalarText(requiredMember(AJSON, QStringLiteral("username"))));
    ADatabaseConnection->setPassword(LibJson::scalarText(requiredMember(AJSON, QStringLiteral("password"))));
    ADatabaseConnection->setServer(LibJson::scalarText(requiredMember(AJSON, QStringLiteral("server"))));
    ADatabaseConnection->setDatabase(LibJson::scalarText(requiredMember(AJSON, QStringLiteral("database"))));
    ADatabaseConnection->setPort(LibJson::scalarText(requiredMember(AJSON, QStringLiteral("port"))));
    const TJSON& osAuthent = requiredMember(AJSON, QStringLiteral("os_authent"));
    ADatabaseConnection->setOSAuthent(quint8(TLibJSON::Read<int>(osAuthent).value_or(0)) != 0);
}

bool TModelUtils::OpenConfig(bool AFailed)
{
    if (!FOpenConfigProc)
        return false;
    return FOpenConfigProc(AFailed);
}

QString TModelUtils::CryptConfig(const QString& AValue)
{
    return TLibCrypt::Criptografar(AValue, TSystemSettings::ConfigKey());
}

void TModelUtils::LoadProductsManager(QStringList& AList)
{
    AList.clear();
    const std::optional<TJSON> rows
        = DatabaseConnectionConfig()->SelectToJSONArray(QStringLiteral("Select id_produto_erp from oskelt_products"));
    if (!rows)
        return;
    for (const TJSON& row : *rows) {
        const TJSON* value = member(row, QStringLiteral("id_produto_erp"));
        AList << (value ? LibJson::scalarText(*value) : QString());
    }
}

bool TModelUtils::IntToBool(quint8 AValue)
{
    return AValue != 0;
}

bool TModelUtils::IntToBool(const TField* AField, const QString& AEntity)
{
    return AsInteger(AField, AEntity, false) != 0;
}

quint8 TModelUtils::BoolToInt(bool AValue)
{
    return AValue ? 1 : 0;
}

template<class T, class TRead>
T TModelUtils::ReadField(const TField* AField, const QString& AEntity, bool AConvertNullToZero, TRead ARead)
{
    checkField(AField, AEntity);
    if (AField->IsNull()) {
        if (AConvertNullToZero)
            return T {};
        RaiseNullField(AField, AEntity);
    }
    try {
        return ARead();
    } catch (const EConvertError&) {
        RaiseInvalidValue(AField, AEntity);
    }
}

double TModelUtils::AsFloat(const TField* AField, const QString& AEntity, bool AConvertNullToZero)
{
    return ReadField<double>(AField, AEntity, AConvertNullToZero, [AField] { return AField->AsFloat(); });
}

int TModelUtils::AsInteger(const TField* AField, const QString& AEntity, bool AConvertNullToZero)
{
    return ReadField<int>(AField, AEntity, AConvertNullToZero, [AField] { return AField->AsInteger(); });
}

TDateTime TModelUtils::AsDateTime(const TField* AField, const QString& AEntity)
{
    return ReadField<TDateTime>(AField, AEntity, false, [AField] { return AField->AsDateTime(); });
}

void TModelUtils::DateTimeToSQL(TLibDataSet* ADataSet, const QString& AField, const TJSON& AJSON)
{
    const QString text = TLibJSON::ValueOrDefault<QString>(AJSON, AField, QString());
    const TDateTime value = THorseUtilsDateTime::StrtoDateTime(text, TDateTime(0));
    TParam* param = ADataSet->DataSetQueryFD()->ParamByName(AField);
    param->setAsDateTime(value);
    if (std::trunc(value.value()) == 0)
        param->Clear();
}

void TModelUtils::RaiseNullField(const TField* AField, const QString& AEntity)
{
    throw Exception(QStringLiteral("O campo \"") + fieldName(AField) + QStringLiteral("\" de \"") + AEntity
        + QStringLiteral("\" está com valor nulo."));
}

void TModelUtils::RaiseInvalidValue(const TField* AField, const QString& AEntity)
{
    QString value;
    try {
        value = AField->AsString();
    } catch (const Exception&) {
        value = AField->Value().toString();
    }
    throw Exception(QStringLiteral("O campo \"") + fieldName(AField) + QStringLiteral("\" de \"") + AEntity
        + QStringLiteral("\" contém um valor inválido --> ") + value);
}

void TModelUtils::Finalize()
{
    try {
        delete FDatabaseConnectionConfig;
    } catch (...) {
    }
    FDatabaseConnectionConfig = nullptr;
    try {
        delete FDatabaseConnection;
    } catch (...) {
    }
    FDatabaseConnection = nullptr;
    FConfigCancelled = false;
}
