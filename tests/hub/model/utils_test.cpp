/*
 * Checks TModelUtils on a sandboxed hub file per test: creating and migrating the hub tables and
 * indexes, the settings row with its enciphered password, the clamped sync interval, ERP
 * connections built from that row, and the configuration form callback when a connection fails.
 * SecondProcess writes and inspects the file over a connection of its own, the way the
 * configuration form and an older build would. The FieldReaders fixture opens a dataset over three
 * rows (nulls, valid values, unreadable text) to exercise the typed readers and the error messages
 * they raise.
 */
#include "hub/model/utils.h"

#include "core/library/database/connection.h"
#include "core/library/database/dataset.h"
#include "core/library/settings/system_settings.h"
#include "core/runtime/custom_connection.h"
#include "hub_file.h"
#include "support/servers.h"

#include <QFileInfo>
#include <QTimer>
#include <sys/stat.h>

namespace {

QString text(const TJSON& AJSON, const char* AKey)
{
    return LibJson::scalarText(AJSON.at(AKey));
}

// The stat buffer starts zeroed, so a failed stat is reported and then gives mode 0; the mask
// keeps only the permission bits.
mode_t fileMode(const QString& APath)
{
    struct stat st
    {
    };
    EXPECT_EQ(::stat(QFile::encodeName(APath).constData(), &st), 0) << APath.toStdString();
    return st.st_mode & 0777;
}

// What the configuration form stores: the whole row, password enciphered, no WHERE.
void saveConfig(const SecondProcess& AOther, const QString& AUser, const QString& APassword, const QString& AServer,
    const QString& ADatabase, int APort, int AType, int AInterval)
{
    // Every config row is updated, which assumes the table holds one row; the password goes
    // through CryptConfig as the form stores it, with os_authent fixed at 0 and log at 1.
    AOther.exec(
        QStringLiteral("update config set username = ?, password = ?, os_authent = 0, server = ?, database = ?, "
                       "port = ?, type_database = ?, sync_interval = ?, log = 1"),
        { AUser, TModelUtils::CryptConfig(APassword), AServer, ADatabase, APort, AType, AInterval });
}

} // namespace

TEST(ModelUtils, FirstStartWritesTheDefaultRowOnceAndReadsItBack)
{
    HubFile hub;
    TModelUtils::CreateStructure(nullptr);

    // The first read finds no row and writes the default one before returning it.
    const TJSON first = TModelUtils::JSONConfig();
    EXPECT_EQ(LibJson::toQString(first),
        QStringLiteral("{\"username\":\"SYSDBA\",\"password\":\"%1\",\"os_authent\":0,\"server\":\"127.0.0.1\","
                       "\"database\":\"\",\"port\":3050,\"type_database\":1,\"sync_interval\":15,\"log\":1}")
            .arg(TSystemSettings::FirebirdPassword()));

    SecondProcess other(hub.path());
    EXPECT_EQ(other.scalar("select count(*) from config").toInt(), 1);
    // Columns are joined with "|", so the empty database shows up as "||".
    EXPECT_EQ(other.rows("select username, os_authent, server, database, port, type_database, sync_interval, log "
                         "from config"),
        QStringList { "SYSDBA|0|127.0.0.1||3050|1|15|1" });
    // The default password holds an "i", which this key enciphers to NUL: stored whole all the same.
    const QString stored = other.scalar("select password from config").toString();
    EXPECT_TRUE(stored.contains(QChar(0)));
    EXPECT_EQ(stored, TModelUtils::CryptConfig(TSystemSettings::FirebirdPassword()));

    // The second read returns the stored row without inserting another.
    const TJSON second = TModelUtils::JSONConfig();
    EXPECT_EQ(second, first);
    EXPECT_EQ(other.scalar("select count(*) from config").toInt(), 1);
}

TEST(ModelUtils, HubDatabaseAndSettingsFileAreCreatedForTheOwnerOnly)
{
    HubFile hub;
    TModelUtils::CreateStructure(nullptr);
    EXPECT_EQ(TModelUtils::DatabaseConnectionConfig()->TypeDatabase(), tdSQLite);
    EXPECT_EQ(TModelUtils::DatabaseConnectionConfig()->Database(), hub.path());
    // Read and write for the owner only, nothing for group or others.
    EXPECT_EQ(fileMode(hub.path()), mode_t(0600));
    // The installation's settings file lies beside the hub database.
    EXPECT_EQ(TSystemSettings::FilePath(), hub.filePath("Tarvo.ini"));
    EXPECT_EQ(fileMode(hub.filePath("Tarvo.ini")), mode_t(0600));
}

TEST(ModelUtils, PasswordsRoundTripThroughTheHubFile)
{
    HubFile hub;
    TModelUtils::CreateStructure(nullptr);
    TModelUtils::JSONConfig();
    SecondProcess other(hub.path());

    // Covers quotes, accents, escape-like text, a format sign and the empty password.
    const QStringList passwords = { "i", "B", "#", "iBi#", "O'Brien", "aspas \"duplas\" e 'simples'",
        QString::fromUtf8("Ação-Çé ü"), "\\n \\u0041 %s ?", "masterkey", "" };
    for (const QString& password : passwords) {
        // Each one is stored the way the form stores it and must come back decoded exactly.
        saveConfig(other, "SYSDBA", password, "erp.local", "/dados/ERP.FDB", 3050, 1, 15);
        EXPECT_EQ(text(TModelUtils::JSONConfig(), "password"), password) << password.toStdString();
    }
    EXPECT_TRUE(TModelUtils::CryptConfig("i").contains(QChar(0)));
    // Enciphering twice gives back the input, so the same call both enciphers and deciphers.
    EXPECT_EQ(TModelUtils::CryptConfig(TModelUtils::CryptConfig("iBi#")), "iBi#");
}

TEST(ModelUtils, SettingsWrittenByTheOtherProgramAreReadAsTheyAre)
{
    HubFile hub;
    TModelUtils::CreateStructure(nullptr);
    TModelUtils::JSONConfig();
    SecondProcess other(hub.path());
    saveConfig(other, "root", "s3nh@", "10.1.1.1", "erp", 3307, 4, 42);
    const TJSON json = TModelUtils::JSONConfig();
    // Keys come out in column order, with the password deciphered.
    EXPECT_EQ(LibJson::toQString(json),
        "{\"username\":\"root\",\"password\":\"s3nh@\",\"os_authent\":0,\"server\":\"10.1.1.1\",\"database\":\"erp\","
        "\"port\":3307,\"type_database\":4,\"sync_interval\":42,\"log\":1}");

    TLibDatabaseConnection erp;
    // type_database 4 gives tdMariaDB; the port is kept as text.
    TModelUtils::ConfigureDatabaseConnection(&erp, json);
    EXPECT_EQ(erp.TypeDatabase(), tdMariaDB);
    EXPECT_EQ(erp.UserName(), "root");
    EXPECT_EQ(erp.Password(), "s3nh@");
    EXPECT_EQ(erp.Server(), "10.1.1.1");
    EXPECT_EQ(erp.Database(), "erp");
    EXPECT_EQ(erp.Port(), "3307");
    EXPECT_FALSE(erp.OSAuthent());

    TJSON windows = json;
    // Changing only the type and os_authent shows that 5 selects tdSQLServer and that 1 turns OS
    // authentication on.
    windows["type_database"] = 5;
    windows["os_authent"] = 1;
    TModelUtils::ConfigureDatabaseConnection(&erp, windows);
    EXPECT_EQ(erp.TypeDatabase(), tdSQLServer);
    EXPECT_TRUE(erp.OSAuthent());

    TJSON missing = json;
    missing.erase("port");
    // A row missing a key is rejected with an Exception.
    EXPECT_THROW(TModelUtils::ConfigureDatabaseConnection(&erp, missing), Exception);
}

TEST(ModelUtils, SyncIntervalOutsideOneToFiftyNineIsClamped)
{
    HubFile hub;
    TModelUtils::CreateStructure(nullptr);
    TModelUtils::JSONConfig();
    SecondProcess other(hub.path());
    const struct
    {
        QVariant stored;
        int read;
    } cases[] = { { 0, 1 }, { -5, 1 }, { 1, 1 }, { 30, 30 }, { 59, 59 }, { 60, 59 }, { 100000, 59 },
        { QVariant(QMetaType(QMetaType::Int)), 15 } };
    for (const auto& c : cases) {
        other.exec("update config set sync_interval = ?", { c.stored });
        EXPECT_EQ(TModelUtils::JSONConfig().at("sync_interval").get<int>(), c.read)
            << c.stored.toString().toStdString();
    }
}

TEST(ModelUtils, StructureIsCreatedOnceAndAnOldDictionaryIsMigrated)
{
    HubFile hub;
    {
        SecondProcess old(hub.path());
        // A dictionary of an older layout, with four columns and one row.
        old.exec(
            "create table dict (platform INTEGER, entity VARCHAR(50), id_erp VARCHAR(50), id_platform VARCHAR(50))");
        old.exec("insert into dict values (1, 'produtos', '10', 'abc')");
    }
    TModelUtils::CreateStructure(nullptr);
    // Called twice without a connection and once with a held one: each path must be safe to
    // repeat.
    TModelUtils::CreateStructure(nullptr);
    TLibConnection* connection = TModelUtils::DatabaseConnectionConfig()->Connected();
    TModelUtils::CreateStructure(connection);
    TModelUtils::DatabaseConnectionConfig()->Disconnected(connection);

    SecondProcess other(hub.path());
    EXPECT_EQ(other.rows("select name from pragma_table_info('dict') order by cid"),
        QStringList({ "platform", "entity", "id_erp", "id_platform", "hash", "ultima_sincronizacao" }));
    // The added columns come in as NULL, and the existing row is kept.
    EXPECT_EQ(other.rows("select * from dict"), QStringList { "1|produtos|10|abc|<null>|<null>" });
    EXPECT_EQ(other.rows("select name from pragma_table_info('config') order by cid"),
        QStringList({ "username", "password", "os_authent", "server", "database", "port", "type_database",
            "sync_interval", "log" }));
    EXPECT_EQ(other.rows("select name from sqlite_master where type = 'index' and tbl_name = 'dict' order by name"),
        QStringList({ "idx_dict_key", "idx_entity", "idx_hash", "idx_id_erp", "idx_id_platform",
            "idx_platform_entity_id_platform" }));

    // The dictionary's look-ups by ERP id and by platform id each use an index on all their keys.
    const QString byErp
        = other.rows("explain query plan select hash from dict where platform = 1 and entity = 'p' and id_erp = 'x'")
              .join(' ');
    EXPECT_TRUE(byErp.contains("idx_dict_key")) << byErp.toStdString();
    const QString byPlatform = other
                                   .rows("explain query plan select id_erp from dict where platform = 1 and entity = "
                                         "'p' and id_platform = 'x'")
                                   .join(' ');
    EXPECT_TRUE(byPlatform.contains("idx_platform_entity_id_platform")) << byPlatform.toStdString();
}

TEST(ModelUtils, DuplicatedDictionaryRowsGiveWayToTheNewestAndTheKeyKeepsThemOne)
{
    HubFile hub;
    {
        // A file of the earlier build: the plain index, and duplicates two writers left.
        SecondProcess old(hub.path());
        old.exec("create table dict (platform INTEGER, entity VARCHAR(50), id_erp VARCHAR(50), id_platform "
                 "VARCHAR(50), hash TEXT, ultima_sincronizacao TEXT)");
        old.exec("create index idx_platform_entity_id_erp on dict (platform, entity, id_erp)");
        // Three rows share (1, produtos, 10) with different times, two share (1, produtos, 20)
        // with none, and the last two differ only in entity or platform.
        old.exec("insert into dict values (1, 'produtos', '10', 'a-old', 'h1', '2025-03-07 10:00:00'), "
                 "(1, 'produtos', '10', 'a-new', 'h2', '2025-03-07 11:00:00'), "
                 "(1, 'produtos', '10', 'a-mid', 'h3', '2025-03-07 10:30:00'), "
                 "(1, 'produtos', '20', 'b-1', 'h4', null), (1, 'produtos', '20', 'b-2', 'h5', null), "
                 "(1, 'formas_pagto', '10', 'f-1', 'h6', '2025-01-01 00:00:00'), "
                 "(0, 'produtos', '10', 'z-1', 'h7', '2024-01-01 00:00:00')");
    }
    TModelUtils::CreateStructure(nullptr);
    SecondProcess other(hub.path());
    // The newest time keeps a-new; with no times, b-2, inserted last, stays; rows with their own
    // key are untouched.
    EXPECT_EQ(other.rows("select platform, entity, id_erp, id_platform from dict order by platform, entity, id_erp"),
        QStringList({ "0|produtos|10|z-1", "1|formas_pagto|10|f-1", "1|produtos|10|a-new", "1|produtos|20|b-2" }))
        << "the row written last stays; without a time, the last one inserted";
    QSqlQuery second(other.db());
    // The unique key now rejects a second row for an existing key.
    EXPECT_FALSE(second.exec("insert into dict (platform, entity, id_erp) values (1, 'produtos', '20')"))
        << "the key lets no second row in";
    // Running it again neither drops nor duplicates rows.
    TModelUtils::CreateStructure(nullptr);
    EXPECT_EQ(other.scalar("select count(*) from dict").toInt(), 4);
}

TEST(ModelUtils, DatabaseNameFollowsTheExecutableUntilSet)
{
    HubFile hub;
    // An empty name falls back to the executable's file name plus ".db".
    TModelUtils::setDatabaseConfig(QString());
    const QString expected = QFileInfo(QCoreApplication::applicationFilePath()).fileName() + ".db";
    EXPECT_EQ(TModelUtils::DatabaseConfig(), expected);

    // The hub connection object keeps the file it was created with.
    TModelUtils::setDatabaseConfig(hub.path());
    EXPECT_EQ(TModelUtils::DatabaseConnectionConfig()->Database(), hub.path());
    // Changing the name later moves DatabaseConfig but not the existing connection object.
    TModelUtils::setDatabaseConfig(hub.filePath("Outro.db"));
    EXPECT_EQ(TModelUtils::DatabaseConfig(), hub.filePath("Outro.db"));
    EXPECT_EQ(TModelUtils::DatabaseConnectionConfig()->Database(), hub.path());
}

TEST(ModelUtils, ProductsListedForTheManagerAreReadInTableOrder)
{
    HubFile hub;
    TModelUtils::CreateStructure(nullptr);
    SecondProcess other(hub.path());
    other.exec("CREATE TABLE IF NOT EXISTS oskelt_products (id_produto_erp TEXT)");

    // The stale entry shows that the list is cleared before loading, even with an empty table.
    QStringList list { "stale" };
    TModelUtils::LoadProductsManager(list);
    EXPECT_TRUE(list.isEmpty());

    // Out of sort order on purpose: the result must follow the table's order and keep the text
    // exactly, with its leading zeros and quote.
    for (const char* code : { "300", "0012", "AB'1", "7" })
        other.exec("insert into oskelt_products values (?)", { QString::fromLatin1(code) });
    TModelUtils::LoadProductsManager(list);
    EXPECT_EQ(list, QStringList({ "300", "0012", "AB'1", "7" }));
}

class FieldReaders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FOther = std::make_unique<SecondProcess>(FHub.path());
        // SQLite stores the text in the typed columns of row 3 as given, which provides unreadable
        // values for the readers.
        FOther->exec(
            "create table t (id integer, qtd integer, valor numeric(15,2), quando datetime, nome varchar(20))");
        FOther->exec("insert into t values (1, null, null, null, null)");
        FOther->exec("insert into t values (2, 7, 12.5, '2024-02-03 10:11:12', 'x')");
        FOther->exec("insert into t values (3, 'abc', 'doze', 'ontem', 'y')");
        FDataSet = std::make_unique<TLibDataSet>(nullptr, FOther->db());
        // Selected as QTD but fetched below as qtd, so the lookup must match names regardless of
        // case.
        FDataSet->AddSQL("select id, QTD, valor, quando from t order by id");
        FDataSet->Open();
    }
    TField* field(const char* AName) { return FDataSet->FieldByName(AName); }

    HubFile FHub;
    std::unique_ptr<SecondProcess> FOther;
    std::unique_ptr<TLibDataSet> FDataSet;
};

TEST_F(FieldReaders, NullsRaiseUnlessConvertedToZero)
{
    const auto message = [](auto&& read) -> QString {
        try {
            read();
        } catch (const Exception& e) {
            return e.message();
        }
        return "no exception";
    };
    // Row 1 holds nulls: every reader raises unless its last argument asks for zero.
    EXPECT_EQ(message([&] { TModelUtils::AsInteger(field("qtd"), "produtos", false); }),
        QString::fromUtf8("O campo \"qtd\" de \"produtos\" está com valor nulo."));
    EXPECT_EQ(message([&] { TModelUtils::AsFloat(field("valor"), "pedidos", false); }),
        QString::fromUtf8("O campo \"valor\" de \"pedidos\" está com valor nulo."));
    EXPECT_EQ(message([&] { TModelUtils::AsDateTime(field("quando"), "pedidos"); }),
        QString::fromUtf8("O campo \"quando\" de \"pedidos\" está com valor nulo."));
    EXPECT_EQ(message([&] { TModelUtils::IntToBool(field("qtd"), "produtos"); }),
        QString::fromUtf8("O campo \"qtd\" de \"produtos\" está com valor nulo."));
    EXPECT_EQ(TModelUtils::AsInteger(field("qtd"), "produtos", true), 0);
    EXPECT_EQ(TModelUtils::AsFloat(field("valor"), "produtos", true), 0.0);

    FDataSet->Next();
    // Row 2 reads normally.
    EXPECT_EQ(TModelUtils::AsInteger(field("qtd"), "produtos", false), 7);
    EXPECT_DOUBLE_EQ(TModelUtils::AsFloat(field("valor"), "produtos", false), 12.5);
    EXPECT_EQ(TModelUtils::AsDateTime(field("quando"), "pedidos").toQDateTime(),
        QDateTime(QDate(2024, 2, 3), QTime(10, 11, 12)));
    EXPECT_TRUE(TModelUtils::IntToBool(field("qtd"), "produtos"));

    FDataSet->Next();
    // Row 3's text is quoted after "-->" in the message.
    EXPECT_EQ(message([&] { TModelUtils::AsInteger(field("qtd"), "produtos", false); }),
        QString::fromUtf8("O campo \"qtd\" de \"produtos\" contém um valor inválido --> abc"));
    // true still raises here: the zero option applies only to nulls, not to unreadable values.
    EXPECT_EQ(message([&] { TModelUtils::AsFloat(field("valor"), "produtos", true); }),
        QString::fromUtf8("O campo \"valor\" de \"produtos\" contém um valor inválido --> doze"));
    EXPECT_EQ(message([&] { TModelUtils::AsDateTime(field("quando"), "pedidos"); }),
        QString::fromUtf8("O campo \"quando\" de \"pedidos\" contém um valor inválido --> ontem"));

    // Any non-zero byte is true.
    EXPECT_TRUE(TModelUtils::IntToBool(quint8(2)));
    EXPECT_FALSE(TModelUtils::IntToBool(quint8(0)));
    EXPECT_EQ(TModelUtils::BoolToInt(true), 1);
    EXPECT_EQ(TModelUtils::BoolToInt(false), 0);
}

TEST_F(FieldReaders, DateTimeParameterIsSetFromTheJSONTextOrNull)
{
    TLibDataSet insert(nullptr, FOther->db());
    insert.AddSQL("insert into t (id, quando) values (9, :data_pedido)");
    // The same parameter is rebound by each call below.
    TParam* param = insert.DataSetQueryFD()->ParamByName("data_pedido");

    TModelUtils::DateTimeToSQL(&insert, "data_pedido", TJSON::parse(R"({"data_pedido": "2024-02-03 10:11:12"})"));
    EXPECT_FALSE(param->IsNull());
    EXPECT_EQ(param->Value().toDateTime(), QDateTime(QDate(2024, 2, 3), QTime(10, 11, 12)));

    // A missing key, unreadable text, an empty string, this 1899 date and JSON null all bind NULL.
    const char* nulls[] = { R"({})", R"({"data_pedido": "ontem"})", R"({"data_pedido": ""})",
        R"({"data_pedido": "1899-12-30 10:00:00"})", R"({"data_pedido": null})" };
    for (const char* json : nulls) {
        TModelUtils::DateTimeToSQL(&insert, "data_pedido", TJSON::parse(json));
        // Bound() shows the NULL was set on purpose, not left unset.
        EXPECT_TRUE(param->Bound() && param->IsNull()) << json;
    }
    insert.DataSetQueryFD()->ExecSQL();
    EXPECT_EQ(FOther->rows("select quando from t where id = 9"), QStringList { "<null>" });
}

TEST(ModelUtilsErp, ConnectionIsBuiltFromTheSettingsRowForSQLite)
{
    HubFile hub;
    TModelUtils::CreateStructure(nullptr);
    TModelUtils::JSONConfig();
    int forms = 0;
    // Counts form openings; it stays 0 when the connection works.
    TModelUtils::setOpenConfigProc([&](bool) { return ++forms, false; });
    SecondProcess other(hub.path());
    // type_database 2 selects SQLite, and the database column gives the file path.
    saveConfig(other, "", "", "", hub.filePath("erp.db"), 0, 2, 15);

    TLibDatabaseConnection* erp = TModelUtils::DatabaseConnection();
    EXPECT_EQ(erp->TypeDatabase(), tdSQLite);
    EXPECT_EQ(erp->Database(), hub.filePath("erp.db"));
    EXPECT_TRUE(erp->TestConnection(false)) << erp->ErrorConnection().toStdString();
    EXPECT_EQ(forms, 0);
    // Later calls return the same object.
    EXPECT_EQ(TModelUtils::DatabaseConnection(), erp);
}

TEST(ModelUtilsErp, ConnectionIsBuiltFromTheSettingsRowForEmbeddedFirebird)
{
    HubFile hub;
    const QString erpFile = TestServers::firebirdDatabase(hub.filePath("ERP.FDB"));
    TModelUtils::CreateStructure(nullptr);
    TModelUtils::JSONConfig();
    SecondProcess other(hub.path());
    // No server is given, so the ERP file is opened directly.
    saveConfig(other, "SYSDBA", TSystemSettings::FirebirdPassword(), "", erpFile, 3050, 1, 15);

    TLibDatabaseConnection* erp = TModelUtils::DatabaseConnection();
    EXPECT_EQ(erp->TypeDatabase(), tdFirebird);
    EXPECT_EQ(erp->UserName(), "SYSDBA");
    EXPECT_EQ(erp->Password(), TSystemSettings::FirebirdPassword());
    EXPECT_EQ(erp->Database(), erpFile);
    const std::optional<TJSON> row = erp->SelectToJSONObject("select 1 as um from rdb$database");
    ASSERT_TRUE(row.has_value()) << erp->ErrorConnection().toStdString();
    // Lower-cased, since Firebird reports an unquoted alias in upper case.
    EXPECT_EQ(LibJson::toQString(*row).toLower(), "{\"um\":1}");
}

TEST(ModelUtilsErp, FailedConnectionOpensTheFormAndACancelAsksTheProgramToEnd)
{
    HubFile hub;
    TModelUtils::CreateStructure(nullptr);
    TModelUtils::JSONConfig();
    SecondProcess other(hub.path());
    // The folder does not exist, so the connection cannot be opened.
    const QString unreachable = hub.filePath("sem-pasta/erp.db");
    saveConfig(other, "", "", "", unreachable, 0, 2, 15);

    // No form registered: handled as a cancelled one. The object is returned all the
    // same, with the settings that failed, and the program is asked to end.
    TLibDatabaseConnection* kept = TModelUtils::DatabaseConnection();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->Database(), unreachable);
    EXPECT_TRUE(TModelUtils::ConfigCancelled());
    EXPECT_EQ(TModelUtils::DatabaseConnection(), kept);
    {
        // The end request waits for the event loop, which then ends at once.
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(7); });
        bound.start(5000);
        EXPECT_EQ(QCoreApplication::exec(), 0) << "the end of the program was not requested";
    }

    // Finalize clears the cancelled state, and the next call tries the connection again.
    TModelUtils::Finalize();
    EXPECT_FALSE(TModelUtils::ConfigCancelled());
    QList<bool> asked;
    // Returning false cancels the form; the argument tells the form whether a failure opened it.
    TModelUtils::setOpenConfigProc([&](bool AFailed) { return asked << AFailed, false; });
    EXPECT_EQ(TModelUtils::DatabaseConnection()->Database(), unreachable);
    EXPECT_TRUE(TModelUtils::ConfigCancelled());
    EXPECT_EQ(asked, QList<bool> { true });

    TModelUtils::Finalize();
    // Returning true confirms the form: the program goes on with the same failing path.
    TModelUtils::setOpenConfigProc([&](bool AFailed) { return asked << AFailed, true; });
    TLibDatabaseConnection* confirmed = TModelUtils::DatabaseConnection();
    EXPECT_EQ(confirmed->Database(), unreachable);
    EXPECT_FALSE(TModelUtils::ConfigCancelled()) << "a confirmed form goes on; its settings count from the next start";
    EXPECT_EQ(asked, QList<bool>({ true, true }));

    // Opened from the settings menu: no failure label.
    EXPECT_TRUE(TModelUtils::OpenConfig(false));
    EXPECT_EQ(asked, QList<bool>({ true, true, false }));
    TModelUtils::setOpenConfigProc(nullptr);
    // With no form registered, OpenConfig returns false.
    EXPECT_FALSE(TModelUtils::OpenConfig(false));
}
