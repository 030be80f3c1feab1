/*
 * Tests TLibDatabaseConnection, the connection factory, across its engines: the entries each
 * definition holds, switching between engines, statements and JSON selects on SQLite, embedded
 * Firebird, MariaDB and PostgreSQL, how values and escapes reach the statement, the pool, session
 * setup statements, transactions on leases and the recovery of sessions a server ended. The
 * helpers only build connections: sqliteAt points one at a file, mariaDb and postgres go through
 * ServerConnection to the test servers. Pool state is read from TLibConnectionDefs::instance() by
 * the connection's ConnName. Time is driven by advancing a FixedClock rather than by waiting, so
 * expiry and rest checks are deterministic.
 */
#include "core/library/database/connection.h"
#include "core/library/settings/system_settings.h"
#include "core/runtime/connection_pool.h"
#include "core/runtime/db.h"
#include "core/runtime/exception.h"
#include "support/fixed_clock.h"
#include "support/server_connection.h"
#include "support/servers.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Joins the definition's entries with '|', so a whole definition, with the order of its entries,
// compares as one string.
QString entries(const TLibDatabaseConnection& c)
{
    return c.ConnectionDefParams().join('|');
}

// Only sets engine and file; the helper itself opens nothing.
std::unique_ptr<TLibDatabaseConnection> sqliteAt(const QString& path)
{
    auto c = std::make_unique<TLibDatabaseConnection>();
    c->ConfigureToSQLite();
    c->setDatabase(path);
    return c;
}

// The database name is the caller's: a freshly created one, or a fixed name where only a failing
// connect is checked.
std::unique_ptr<TLibDatabaseConnection> mariaDb(const QString& database)
{
    return ServerConnection(tdMariaDB, TestServers::mariadb(), database);
}

std::unique_ptr<TLibDatabaseConnection> postgres(const QString& database)
{
    return ServerConnection(tdPostgreSQL, TestServers::postgres(), database);
}

} // namespace

TEST(DatabaseConnection, NewObjectIsALocalMySqlDefinition)
{
    TLibDatabaseConnection c;
    // A default-constructed object is a MySQL definition for a local server.
    EXPECT_EQ(c.TypeDatabase(), tdMySQL);
    // The pool entries here fix the 30000 ms expiry that PooledConnectionsAreReusedAndExpire
    // advances its clock by.
    EXPECT_EQ(entries(c),
        "User_Name=root|Password=|Server=127.0.0.1|Database=|CharacterSet=utf8|Port=3306|Pooled=True|"
        "POOL_MaximumItems=100|POOL_ExpireTimeout=30000|OSAuthent=No");
    EXPECT_TRUE(c.isLogin() && c.isSchema() && c.isPort());
    EXPECT_FALSE(c.isOSAuthent());
    EXPECT_EQ(c.TypePath(), ptServer);
}

TEST(DatabaseConnection, SqliteDefinitionHasItsFourteenEntries)
{
    TLibDatabaseConnection c;
    c.ConfigureToSQLite();
    // The whole list is compared, order and count included; Port is empty because the engine works
    // on a file.
    EXPECT_EQ(entries(c),
        "User_Name=|Password=|Server=127.0.0.1|Database=|CharacterSet=utf8|Port=|Pooled=True|POOL_MaximumItems=100|"
        "POOL_ExpireTimeout=30000|LockingMode=Normal|SharedCache=True|OSAuthent=No|LockTimeout=10000|"
        "SharedCache=True");
    // The filter is a description, then '|', then the same pattern list.
    EXPECT_EQ(c.FileFilter(), "SQLite (*.db;*.s3db;*.sqlite;*.sqlite3)|*.db;*.s3db;*.sqlite;*.sqlite3");
}

TEST(DatabaseConnection, ConfiguringKeepsOrResetsAsTheEngineChanges)
{
    TLibDatabaseConnection c;
    c.ConfigureToFirebird();
    // Switching to Firebird brings its own user, the password from the system settings and port
    // 3050.
    EXPECT_EQ(c.UserName(), "SYSDBA");
    EXPECT_EQ(c.Password(), TSystemSettings::FirebirdPassword());
    EXPECT_EQ(c.Port(), "3050");
    c.setDatabase("/dados/erp.fdb");
    // Configuring to the engine it already has keeps the database path.
    c.ConfigureToFirebird();
    EXPECT_EQ(c.Database(), "/dados/erp.fdb");
    // Passing through another engine and back resets the path to empty.
    c.ConfigureToInterbase();
    c.ConfigureToFirebird();
    EXPECT_EQ(c.Database(), "");

    c.ConfigureToMySQL();
    c.setServer("db.local");
    c.setPort("3307");
    c.setUserName("u");
    c.setPassword("p");
    // MySQL to MariaDB keeps server, port, user and password as set.
    c.ConfigureToMariaDB();
    EXPECT_EQ(c.TypeDatabase(), tdMariaDB);
    EXPECT_EQ(c.Server() + c.Port() + c.UserName() + c.Password(), "db.local3307up");
    c.ConfigureToMySQL();
    EXPECT_EQ(c.Server() + c.Port() + c.UserName() + c.Password(), "127.0.0.13306root");

    // Configure by number returns the object itself; 9 leaves it MySQL, while 5 gives SQL Server
    // with OS authentication on and port 3739.
    EXPECT_EQ(c.Configure(9), &c);
    EXPECT_EQ(c.TypeDatabase(), tdMySQL);
    c.Configure(5);
    EXPECT_EQ(c.TypeDatabase(), tdSQLServer);
    EXPECT_TRUE(c.isOSAuthent());
    EXPECT_EQ(c.Port(), "3739");
    EXPECT_EQ(c.CharacterSet(), "utf8");
}

TEST(DatabaseConnection, SqliteExecuteReturnsTheNewRowIdAndSelectsToJson)
{
    QTemporaryDir dir;
    auto c = sqliteAt(dir.filePath("hub.db"));
    ASSERT_TRUE(c->TestConnection(true)) << c->ErrorConnection().toStdString();
    c->ExecuteSQL("create table t (id integer primary key, nome text, preco real)");
    c->ExecuteSQL("insert into t (id, nome, preco) values (41, 'x', 1)");
    // Row 41 was inserted explicitly, so the next integer primary key is 42, and ExecuteSQL
    // returns it for an insert.
    EXPECT_EQ(c->ExecuteSQL(QStringLiteral("insert into t (nome, preco) values ('Pão de açúcar', 12.5)")), 42);
    // With no rows the plain select gives an empty optional, while the AndNotNil variant gives
    // "[]".
    EXPECT_FALSE(c->SelectToJSONArray("select * from t where id = 0").has_value());
    EXPECT_EQ(LibJson::toQString(c->SelectToJSONArrayAndNotNil("select * from t where id = 0")), "[]");
    const auto row = c->SelectToJSONObject("select nome, preco from t where id = 42");
    ASSERT_TRUE(row.has_value());
    // Keys are the column names; the real 12.5 stays a JSON number and the accented text comes
    // back intact.
    EXPECT_EQ(LibJson::toQString(*row), QStringLiteral(R"({"nome":"Pão de açúcar","preco":12.5})"));
    const auto rows = c->SelectToJSONArray("select id from t order by id");
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(rows->size(), 2u);
}

TEST(DatabaseConnection, EscapesAreDecodedInsideLiteralsOnly)
{
    QTemporaryDir dir;
    auto c = sqliteAt(dir.filePath("hub.db"));
    c->ExecuteSQL("create table t (id integer primary key, v text)");
    // The escape \n inside the quoted literal is decoded, so a real line break is stored.
    c->ExecuteSQL(R"(insert into t (id, v) values (1, 'linha1\nlinha2'))");
    EXPECT_EQ(c->SelectToJSONObject("select v from t where id = 1")->at("v").get<std::string>(), "linha1\nlinha2");
    // A decoded quote stays data: it cannot close the literal.
    c->ExecuteSQL(R"(insert into t (id, v) values (2, 'a\u0027); drop table t; --'))");
    // The decoded quote is stored as a character of the value; the table survives.
    EXPECT_EQ(QString::fromStdString(c->SelectToJSONObject("select v from t where id = 2")->at("v").get<std::string>()),
        "a'); drop table t; --");
    // The selects run their text unchanged.
    EXPECT_EQ(c->SelectToJSONObject(R"(select 'x\ny' as v)")->at("v").get<std::string>(), "x\\ny");
    // Values from outside go bound.
    c->ExecuteSQL("insert into t (id, v) values (%d, '%s')", { 3, "O'Brien" });
    // Arguments run key field, value field, table, key value, default: the v of row 3.
    EXPECT_EQ(c->FindValue("id", "v", "t", "3", "none"), QVariant("O'Brien"));
    // Two placeholders with one value throw before anything runs.
    EXPECT_THROW(c->ExecuteSQL("insert into t (id, v) values (%d, '%s')", { 4 }), Exception);
}

TEST(DatabaseConnection, FailedConnectKeepsTheMessageUntilASuccess)
{
    QTemporaryDir dir;
    auto c = sqliteAt(dir.filePath("no-such-folder/x.db"));
    EXPECT_FALSE(c->TestConnection(true));
    EXPECT_FALSE(c->ErrorConnection().isEmpty());
    // Connected() hands back an object even when the connect failed; its own Connected() reports
    // it.
    TLibConnection* failed = c->Connected();
    EXPECT_FALSE(failed->Connected());
    // A failed connection, and nullptr too, may be given back without error.
    c->Disconnected(failed);
    c->Disconnected(nullptr);
    // The old definition stays until it is dropped.
    c->setDatabase(dir.filePath("x.db"));
    // Without true the definition built for the missing folder is used again, so this still fails;
    // true rebuilds it from the new path and clears the message.
    EXPECT_FALSE(c->TestConnection(false));
    EXPECT_TRUE(c->TestConnection(true));
    EXPECT_EQ(c->ErrorConnection(), "");
}

TEST(DatabaseConnection, PooledConnectionsAreReusedAndExpire)
{
    QTemporaryDir dir;
    FixedClock clock;
    auto c = sqliteAt(dir.filePath("pool.db"));
    c->ExecuteSQL("create table t (id integer)");
    c->ExecuteSQL("insert into t values (1)");
    auto& defs = TLibConnectionDefs::instance();
    // Both statements went through the same pooled connection, so one is open and it rests idle.
    EXPECT_EQ(defs.openCount(c->ConnName()), 1);
    EXPECT_EQ(defs.idleCount(c->ConnName()), 1);
    // 30000 ms matches POOL_ExpireTimeout; after expire() the idle connection is closed.
    clock.advance(30000);
    defs.expire();
    EXPECT_EQ(defs.openCount(c->ConnName()), 0);
}

TEST(DatabaseConnection, SqlServerStringIsBraceQuotedAndWindowsLoginRefused)
{
    TLibDatabaseConnection c;
    c.ConfigureToSQLServer();
    c.setServer("127.0.0.1");
    c.setPort("1");
    // Port 1 makes the connect fail; the definition is still recorded and can be inspected below.
    c.setDatabase("erp;DRIVER={x}");
    c.setPassword("p}w");
    EXPECT_FALSE(c.TestConnection(true));
    EXPECT_FALSE(c.ErrorConnection().isEmpty());
    const auto def = TLibConnectionDefs::instance().definition(c.ConnName());
    // Values are wrapped in braces with each '}' doubled: "erp;DRIVER={x}" becomes
    // "{erp;DRIVER={x}}}", so the semicolon and DRIVER stay inside the value.
    EXPECT_TRUE(def.DatabaseName.contains("DATABASE={erp;DRIVER={x}}};")) << def.DatabaseName.toStdString();
    EXPECT_TRUE(def.DatabaseName.contains("PWD={p}}w};"));
    // OS authentication is refused with a message of its own rather than attempted.
    c.setOSAuthent(true);
    EXPECT_FALSE(c.TestConnection(true));
    EXPECT_TRUE(c.ErrorConnection().contains("não é suportada neste sistema"));
}

TEST(DatabaseConnection, FirebirdEmbeddedFile)
{
    QTemporaryDir dir;
    const QString path = TestServers::firebirdDatabase(dir.filePath("erp.fdb"));
    TLibDatabaseConnection c;
    c.ConfigureToFirebird();
    // An empty server makes this the embedded engine on a local file.
    c.setServer("");
    c.setDatabase(path);
    ASSERT_TRUE(c.TestConnection(true)) << c.ErrorConnection().toStdString();
    c.ExecuteSQL("create table produtos (codigo varchar(20) not null primary key, nome varchar(100))");
    // Field list and value text go into the statement as written.
    c.Insert("produtos", "codigo, nome", QStringLiteral("'1', 'Açúcar'"));
    // Firebird reports the unquoted column name in capitals.
    EXPECT_EQ(QString::fromStdString(c.SelectToJSONObject("select nome from produtos")->at("NOME").get<std::string>()),
        QStringLiteral("Açúcar"));
    // For an update ExecuteSQL returns 0, not a row id.
    EXPECT_EQ(c.ExecuteSQL("update produtos set nome = 'x'"), 0);

    TLibDatabaseConnection bad;
    bad.ConfigureToFirebird();
    bad.setServer("");
    bad.setDatabase(dir.filePath("missing.fdb"));
    EXPECT_FALSE(bad.TestConnection(true));
    EXPECT_FALSE(bad.ErrorConnection().isEmpty());
}

TEST(DatabaseConnection, MariaDbKeepsBackslashesAndQuotesAsData)
{
    auto c = mariaDb(TestServers::createMariaDbDatabase());
    ASSERT_TRUE(c->TestConnection(true)) << c->ErrorConnection().toStdString();
    c->ExecuteSQL("create table t (id int auto_increment primary key, v varchar(100))");
    EXPECT_EQ(c->ExecuteSQL("insert into t (v) values ('a')"), 1);
    // Under backslash escapes this literal would end early and run the rest as SQL.
    const QString hostile = QStringLiteral("x\\\\'' ; drop table t; -- ");
    EXPECT_EQ(c->ExecuteSQL("insert into t (v) values ('" + hostile + "')"), 2);
    const auto rows = c->SelectToJSONArray("select v from t order by id");
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(rows->size(), 2u);
    EXPECT_EQ(QString::fromStdString((*rows)[1]["v"].get<std::string>()), QStringLiteral("x\\' ; drop table t; -- "));
    c->ExecuteSQL(QStringLiteral("insert into t (v) values ('Ação')"));
    EXPECT_EQ(QString::fromStdString(c->SelectToJSONObject("select v from t where id = 3")->at("v").get<std::string>()),
        QStringLiteral("Ação"));

    auto wrong = mariaDb("db");
    wrong->setPassword("wrong");
    EXPECT_FALSE(wrong->TestConnection(true));
    // The message carries the server's own "Access denied" text.
    EXPECT_TRUE(wrong->ErrorConnection().contains("Access denied")) << wrong->ErrorConnection().toStdString();
}

TEST(DatabaseConnection, PostgresReturnsSerialValuesAndStandardStrings)
{
    auto c = postgres(TestServers::createPostgresDatabase());
    ASSERT_TRUE(c->TestConnection(true)) << c->ErrorConnection().toStdString();
    c->ExecuteSQL("create table t (id serial primary key, v text)");
    // Inserts return the serial value, here 1 and then 2.
    EXPECT_EQ(c->ExecuteSQL("insert into t (v) values ('a')"), 1);
    // The literal holds c:\\dados, which the connection decodes to c:\dados; the server keeps the
    // backslash as given.
    EXPECT_EQ(c->ExecuteSQL(QStringLiteral("insert into t (v) values ('c:\\\\dados ação')")), 2);
    EXPECT_EQ(QString::fromStdString(c->SelectToJSONObject("select v from t where id = 2")->at("v").get<std::string>()),
        QStringLiteral("c:\\dados ação"));
    auto wrong = postgres("postgres");
    // Nothing listens on port 1, so the connect fails with a message.
    wrong->setPort("1");
    EXPECT_FALSE(wrong->TestConnection(true));
    EXPECT_FALSE(wrong->ErrorConnection().isEmpty());
}

TEST(DatabaseConnection, FirebirdScriptsUpsertsAndReturningInserts)
{
    QTemporaryDir dir;
    TLibDatabaseConnection c;
    c.ConfigureToFirebird();
    c.setServer("");
    c.setDatabase(TestServers::firebirdDatabase(dir.filePath("erp.fdb")));
    // Statements may span lines and carry comments; SET TERM ^ makes '^' the terminator so the
    // trigger body with its inner semicolons goes whole, and SET TERM ; ^ restores ';'.
    c.ExecuteScript({ "create table pedidos (id integer generated by default as identity primary key,",
        "  numero varchar(20)); -- the orders", "create table log (texto varchar(50));", "SET TERM ^ ;",
        "create trigger pedidos_ai for pedidos after insert as begin",
        "  insert into log (texto) values ('novo; pedido');", "end^", "SET TERM ; ^" });
    // With a returning field Insert gives the identity value; the field name's case does not
    // matter.
    EXPECT_EQ(c.Insert("pedidos", "numero", "'A-1'", "id"), 1);
    EXPECT_EQ(c.Insert("pedidos", "numero", "'A-2'", "ID"), 2);
    EXPECT_EQ(c.FindValue("texto", "log", "texto is not null", "none"), QVariant("novo; pedido"));
    // An empty filter throws rather than returning an arbitrary row.
    EXPECT_THROW(c.FindValue("texto", "log", "", "none"), EDatabaseError) << "no filter: any row would do";
    // Arguments run table, key field, fields, key value, values.
    c.Update("pedidos", "id", "numero", "2", "'B-2'");
    EXPECT_EQ(c.FindValue("id", "numero", "pedidos", "2", "none"), QVariant("B-2"));
    c.UpdateOrInsert("pedidos", "id", "numero", "3", "'C-3'");
    c.UpdateOrInsert("pedidos", "id", "numero", "3", "'C-33'");
    // The second UpdateOrInsert on key 3 updated the row, so only one exists, holding the last
    // value.
    EXPECT_EQ(c.SelectToJSONArray("select id from pedidos where id = 3")->size(), 1u);
    EXPECT_EQ(c.FindValue("id", "numero", "pedidos", "3", "none"), QVariant("C-33"));
    // Any other dialect: the plain insert.
    TLibDatabaseConnection s;
    s.ConfigureToSQLite();
    s.setDatabase(dir.filePath("s.db"));
    s.ExecuteSQL("create table t (id integer primary key, v text)");
    // SQLite still returns the new id for a plain insert, and UpdateOrInsert updates row 1.
    EXPECT_EQ(s.Insert("t", "v", "'x'", "id"), 1);
    s.UpdateOrInsert("t", "id", "v", "1", "'y'");
    EXPECT_EQ(s.FindValue("id", "v", "t", "1", "none"), QVariant("y"));
}

TEST(DatabaseConnection, ValuesBindToMarkersToo)
{
    QTemporaryDir dir;
    auto c = sqliteAt(dir.filePath("hub.db"));
    c->ExecuteSQL("create table t (id integer primary key, v text)");
    // '?' and ':v' markers both take bound values, so the quote in a'b stays data.
    EXPECT_EQ(c->ExecuteSQL("insert into t (v) values (?)", { "a'b" }), 1);
    EXPECT_EQ(c->ExecuteSQL("insert into t (v) values (:v)", { "c" }), 2);
    EXPECT_EQ(c->SelectToJSONArray("select v from t where v = ?", { "a'b" })->size(), 1u);
    // %d with no matching row gives an empty object rather than nothing.
    EXPECT_EQ(c->SelectToJSONObjectAndNotNil("select v from t where id = %d", { 9 }), TJSON::object());
    // More values than markers throws.
    EXPECT_THROW(c->ExecuteSQL("insert into t (v) values (?)", { "x", "y" }), Exception);
}

TEST(DatabaseConnection, OwnSessionStatementsRunOnEveryNewPhysicalConnection)
{
    QTemporaryDir dir;
    auto c = sqliteAt(dir.filePath("session.db"));
    // These statements run on each new physical connection, not through the definition.
    c->setSessionSetup({ QStringLiteral("PRAGMA synchronous = OFF"), QStringLiteral("PRAGMA cache_size = -321") });
    // Two connections held at once are two physical connections: both ran the statements.
    TLibConnection* first = c->Connected();
    // The first is still held, so this one must be a second physical connection.
    TLibConnection* second = c->Connected();
    for (TLibConnection* held : { first, second }) {
        QSqlQuery q(held->Database());
        ASSERT_TRUE(q.exec("PRAGMA synchronous") && q.next());
        EXPECT_EQ(q.value(0).toInt(), 0);
        ASSERT_TRUE(q.exec("PRAGMA cache_size") && q.next());
        EXPECT_EQ(q.value(0).toInt(), -321);
    }
    c->Disconnected(second);
    c->Disconnected(first);
    // The setup statements are kept out of the definition's entries.
    EXPECT_FALSE(c->ConnectionDefParams().join(QLatin1Char('|')).contains("PRAGMA"));

    // Like the other settings, a change reaches the definition when it is built again.
    c->setSessionSetup({ QStringLiteral("PRAGMA synchronous = FULL") });
    auto synchronous = [&] {
        TLibConnection* held = c->Connected();
        QSqlQuery q(held->Database());
        const int value = q.exec("PRAGMA synchronous") && q.next() ? q.value(0).toInt() : -1;
        // The query is finished before the connection goes back to the pool, so no open statement
        // stays on it.
        q.finish();
        c->Disconnected(held);
        return value;
    };
    // The pooled connection was set up before the change, so it still reports OFF (0).
    EXPECT_EQ(synchronous(), 0);
    ASSERT_TRUE(c->TestConnection(true));
    // After TestConnection(true) rebuilds the definition, a new connection runs FULL (2).
    EXPECT_EQ(synchronous(), 2);

    // A statement the engine refuses fails the connect with the engine's message.
    c->setSessionSetup({ QStringLiteral("select * from no_such_table") });
    // A setup statement the engine refuses fails the connect, and its message is the engine's own.
    EXPECT_FALSE(c->TestConnection(true));
    EXPECT_TRUE(c->ErrorConnection().contains("no such table")) << c->ErrorConnection().toStdString();
}

namespace {

// A lease commits, rolls back, and ends its scope with the open transaction undone, so
// the next user of the same pooled connection starts clean.
void checkTransactions(TLibDatabaseConnection& c)
{
    c.ExecuteSQL("create table tx (id integer, nome varchar(20))");
    {
        TLibConnectionLease lease = c.Lease();
        lease.StartTransaction();
        EXPECT_TRUE(lease.InTransaction());
        // A second start while one is open throws.
        EXPECT_THROW(lease.StartTransaction(), EDatabaseError);
        lease->ExecSQL("insert into tx values (1, 'confirmado')");
        lease.Commit();
        EXPECT_FALSE(lease.InTransaction());

        lease.StartTransaction();
        lease->ExecSQL("insert into tx values (2, 'desfeito')");
        lease.Rollback();
        // Commit with nothing open throws.
        EXPECT_THROW(lease.Commit(), EDatabaseError);
    }
    {
        TLibConnectionLease lease = c.Lease();
        // A transaction object that ends its scope without Commit undoes row 3.
        TLibTransaction transaction(lease.Connection());
        lease->ExecSQL("insert into tx values (3, 'esquecido')");
        // Scope ends without a commit.
    }
    {
        // A lease given back with its transaction open has it undone, so row 4 is gone.
        TLibConnectionLease lease = c.Lease();
        lease.StartTransaction();
        lease->ExecSQL("insert into tx values (4, 'devolvido aberto')");
    }
    {
        TLibConnectionLease lease = c.Lease();
        // The next user of the pooled connection starts with no transaction open.
        EXPECT_FALSE(lease.InTransaction());
        TLibTransaction transaction(lease.Connection());
        lease->ExecSQL("insert into tx values (5, 'confirmado')");
        transaction.Commit();
    }
    // Only rows 1 and 5 were committed.
    const auto rows = c.SelectToJSONArray("select id from tx order by id");
    ASSERT_TRUE(rows);
    // Firebird names the column in capitals.
    EXPECT_EQ(LibJson::toQString(*rows).toLower(), QStringLiteral(R"([{"id":1},{"id":5}])"));
}

} // namespace

TEST(DatabaseConnection, TransactionsOnALeaseOnEveryEngine)
{
    QTemporaryDir dir;
    {
        SCOPED_TRACE("SQLite");
        auto c = sqliteAt(dir.filePath("tx.db"));
        checkTransactions(*c);
    }
    {
        SCOPED_TRACE("Firebird");
        TLibDatabaseConnection c;
        c.ConfigureToFirebird();
        c.setServer(QString());
        c.setDatabase(TestServers::firebirdDatabase(dir.filePath("tx.fdb")));
        checkTransactions(c);
        // Drops the Firebird definition from the shared registry by its name once its checks end.
        TLibDatabaseConnection::DestroyConnectionDef(c.ConnName());
    }
    {
        SCOPED_TRACE("MariaDB");
        auto c = mariaDb(TestServers::createMariaDbDatabase());
        checkTransactions(*c);
    }
    {
        SCOPED_TRACE("PostgreSQL");
        auto c = postgres(TestServers::createPostgresDatabase());
        checkTransactions(*c);
    }
}

TEST(DatabaseConnection, ALeaseThatCannotConnectRaisesTheEnginesMessage)
{
    QTemporaryDir dir;
    auto c = sqliteAt(dir.filePath("missing-folder/x.db"));
    try {
        // The lease throws the engine's message instead of handing out a failed connection.
        TLibConnectionLease lease = c->Lease();
        FAIL() << "connected";
    } catch (const EDatabaseError& e) {
        EXPECT_FALSE(e.message().isEmpty());
    }
}

namespace {

// The server's own number for the session behind a connection, and a statement that ends
// that session from another one (what a server restart does to every session).
qint64 sessionId(TLibConnection& AConnection, const QString& AQuery)
{
    // Runs on the connection's own QSqlDatabase, apart from the library's statement path.
    QSqlQuery q(AConnection.Database());
    EXPECT_TRUE(q.exec(AQuery) && q.next()) << q.lastError().text().toStdString();
    return q.value(0).toLongLong();
}

// One engine's opener, its query for the session number, and a kill statement with %1 for that
// number.
struct TSessionEngine
{
    const char* Name;
    std::unique_ptr<TLibDatabaseConnection> (*Open)();
    const char* IdQuery;
    const char* KillStatement;
};

} // namespace

// A hub holds its ERP connection for months; the server restarts under it, or drops the
// session, and both a held connection and one resting in the pool come back to life.
TEST(DatabaseConnection, ASessionTheServerDroppedIsReplacedBeforeUse)
{
    const TSessionEngine engines[] = {
        { "MariaDB", [] { return mariaDb(TestServers::createMariaDbDatabase()); }, "select connection_id()", "kill %1" },
        { "PostgreSQL", [] { return postgres(TestServers::createPostgresDatabase()); }, "select pg_backend_pid()",
            "select pg_terminate_backend(%1)" },
    };
    for (const TSessionEngine& engine : engines) {
        SCOPED_TRACE(engine.Name);
        FixedClock clock;
        auto c = engine.Open();
        TLibConnection* held = c->Connected();
        ASSERT_TRUE(held->Connected()) << c->ErrorConnection().toStdString();
        // A second physical connection of the same factory, used to end the held one's session.
        TLibConnection* killer = c->Connected();
        const qint64 first = sessionId(*held, engine.IdQuery);
        // The server ends the held connection's session while the client object stays as it was.
        killer->ExecSQL(QString::fromLatin1(engine.KillStatement).arg(first));

        // The held one: asked before a run, it gets a new session.
        held->KeepAlive();
        const qint64 second = sessionId(*held, engine.IdQuery);
        EXPECT_NE(second, first);
        held->KeepAlive(); // alive: kept as it is
        EXPECT_EQ(sessionId(*held, engine.IdQuery), second);

        // One resting in the pool: asked when taken after half a second.
        c->Disconnected(held);
        killer->ExecSQL(QString::fromLatin1(engine.KillStatement).arg(second));
        // Half a second of rest makes the pool check the connection before lending it.
        clock.advance(500);
        TLibConnection* taken = c->Connected();
        ASSERT_TRUE(taken->Connected()) << c->ErrorConnection().toStdString();
        const qint64 third = sessionId(*taken, engine.IdQuery);
        EXPECT_NE(third, second);
        // Two are open, the taken one and the killer; the dead session was replaced, not added to.
        EXPECT_EQ(TLibConnectionDefs::instance().openCount(c->ConnName()), 2);
        c->Disconnected(taken);
        c->Disconnected(killer);
    }
}
