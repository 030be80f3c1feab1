// The connection factory on its engines (SQLite, embedded Firebird, MariaDB, PostgreSQL):
// what callers and data put into a statement, the pool across threads, the session
// settings of PostgreSQL and the time limits of the server engines.
#include "core/library/database/connection.h"
#include "core/library/database/dataset.h"
#include "core/library/settings/system_settings.h"
#include "core/runtime/connection_pool.h"
#include "core/runtime/custom_connection.h"
#include "core/runtime/exception.h"
#include "core/runtime/statement_watch.h"
#include "support/fixed_clock.h"
#include "support/loopback_socket.h"
#include "support/server_connection.h"
#include "support/servers.h"

#include <QDeadlineTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace {

// A fresh database of one engine kind, reached through the connection factory.
std::unique_ptr<TLibDatabaseConnection> freshDatabase(const QString& AKind, const QTemporaryDir& ADir)
{
    if (AKind == "mariadb")
        return ServerConnection(tdMariaDB, TestServers::mariadb(), TestServers::createMariaDbDatabase());
    if (AKind == "postgres")
        return ServerConnection(tdPostgreSQL, TestServers::postgres(), TestServers::createPostgresDatabase());
    auto c = std::make_unique<TLibDatabaseConnection>();
    if (AKind == "firebird") {
        c->ConfigureToFirebird();
        c->setServer(QString());
        c->setDatabase(TestServers::firebirdDatabase(ADir.filePath("ERP.FDB")));
    } else {
        c->ConfigureToSQLite();
        c->setDatabase(ADir.filePath("erp.db"));
    }
    return c;
}

// The first value of a one-row select, as text.
QString firstValue(TLibDatabaseConnection& AConnection, const QString& ASQL)
{
    const std::optional<TJSON> row = AConnection.SelectToJSONObject(ASQL);
    return row ? LibJson::scalarText(row->begin().value()) : QStringLiteral("<none>");
}

// A plain Qt connection of the server's own, for looking at it from outside.
class Observer
{
public:
    Observer(const QString& ADriver, const ServerInfo& AInfo)
        : FName(QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        FDb = QSqlDatabase::addDatabase(ADriver, FName);
        FDb.setHostName(AInfo.host);
        FDb.setPort(AInfo.port);
        FDb.setUserName(AInfo.user);
        FDb.setPassword(AInfo.password);
        FDb.setDatabaseName(AInfo.database);
        EXPECT_TRUE(FDb.open()) << FDb.lastError().text().toStdString();
    }
    ~Observer()
    {
        FDb.close();
        FDb = QSqlDatabase();
        QSqlDatabase::removeDatabase(FName);
    }
    QVariant scalar(const QString& ASQL, const QVariantList& AValues = {})
    {
        QSqlQuery q(FDb);
        q.prepare(ASQL);
        for (const QVariant& v : AValues)
            q.addBindValue(v);
        EXPECT_TRUE(q.exec() && q.next()) << ASQL.toStdString() << ": " << q.lastError().text().toStdString();
        return q.value(0);
    }
    void exec(const QString& ASQL)
    {
        QSqlQuery q(FDb);
        EXPECT_TRUE(q.exec(ASQL)) << ASQL.toStdString() << ": " << q.lastError().text().toStdString();
    }

private:
    QString FName;
    QSqlDatabase FDb;
};

// Time limits set for one test.
class Limits
{
public:
    Limits(const char* AKey, const char* AMinutes)
    {
        TSystemSettings::Override(QStringLiteral("Database"), QString::fromLatin1(AKey), QString::fromLatin1(AMinutes));
    }
    ~Limits() { TSystemSettings::Reload(); }
};

class ConnectionEngines : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FConnection = freshDatabase(QString::fromLatin1(GetParam()), FDir);
        FConnection->ExecuteSQL("create table t (id integer, v varchar(100), w varchar(100))");
    }

    QTemporaryDir FDir;
    std::unique_ptr<TLibDatabaseConnection> FConnection;
};

} // namespace

TEST_P(ConnectionEngines, MemberNamesThatAreNoPlainIdentifierNeverReachTheStatement)
{
    TLibDatabaseConnection& c = *FConnection;
    const char* const hostile[] = {
        "v) select 'inj' union all --",
        "v, w) values ('a', 'b'), ('c', 'd') --",
        "v\"",
        "v /* x */",
        "1v",
        "v w",
        "Código",
        "",
    };
    for (const char* name : hostile) {
        TJSON json = TJSON::object();
        json["id"] = 1;
        json[name] = "x";
        QString fields = QStringLiteral("antes");
        QString values = QStringLiteral("antes");
        try {
            c.ExtractFieldsAndValues(json, fields, values);
            c.Insert("t", fields, values);
            ADD_FAILURE() << "the name was taken: " << name;
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8("Nome de campo inválido"))) << e.message().toStdString();
        }
        EXPECT_TRUE(fields.isEmpty() && values.isEmpty()) << name;
        QString keyFields, keyValues;
        EXPECT_THROW(c.ExtractFieldsAndValues(json, keyFields, fields, keyValues, values, { "id" }), EDatabaseError);
    }
    EXPECT_EQ(firstValue(c, "select count(*) from t"), "0");

    // Plain names, in any case; the values are data, whatever they hold.
    const TJSON json = TJSON::parse(R"({"ID": 2, "v": "O'Brien'); delete from t; --", "W_1": null})");
    c.ExecuteSQL("alter table t add w_1 integer");
    QString fields, values;
    c.ExtractFieldsAndValues(json, fields, values);
    c.Insert("t", fields, values);
    EXPECT_EQ(firstValue(c, "select v from t where id = 2"), "O'Brien'); delete from t; --");
}

TEST_P(ConnectionEngines, FormatPlaceholdersInsideQuotedTextAreTheStatementsOwnText)
{
    TLibDatabaseConnection& c = *FConnection;
    c.ExecuteSQL("insert into t (id, v, w) values (%d, '%s', 'desconto de 10%d no %s')", { 1, "O'Brien '%s'" });
    EXPECT_EQ(firstValue(c, "select v from t where id = 1"), "O'Brien '%s'");
    EXPECT_EQ(firstValue(c, "select w from t where id = 1"), "desconto de 10%d no %s");
    c.ExecuteSQL("update t set w = '100%' where id = %d and v <> '50%d off'", { 1 });
    EXPECT_EQ(firstValue(c, "select w from t where id = 1"), "100%");
    // A placeholder short of its value is still an error before anything runs.
    EXPECT_THROW(c.ExecuteSQL("update t set v = '%s' where id = %d", { "x" }), Exception);
    EXPECT_EQ(firstValue(c, "select v from t where id = 1"), "O'Brien '%s'");
}

TEST_P(ConnectionEngines, AStatementWithAPlaceholderAndNoValueNeverRuns)
{
    TLibDatabaseConnection& c = *FConnection;
    c.ExecuteSQL("insert into t (id, v) values (1, 'a')");
    TLibConnectionLease lease = c.Lease();
    try {
        TLibDataSetUtils::ExecuteSQL(lease.Connection(), "delete from t where id = ? or 1 = 1");
        ADD_FAILURE() << "ran with nothing in the placeholder";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.message().contains("sem valor")) << e.message().toStdString();
    }
    EXPECT_EQ(firstValue(c, "select count(*) from t"), "1");
}

INSTANTIATE_TEST_SUITE_P(Engines, ConnectionEngines, ::testing::Values("sqlite", "firebird", "mariadb", "postgres"));

// Networked Firebird: its client waits minutes on a server that accepted the connection and answers nothing (here a
// listener that never takes its connections). The open ends at FirebirdTimeoutMinutes, or at the 15 s the other
// engines' drivers wait where that limit is longer or off, and says which; the listener's own socket, which this
// process held before, stays as it was.
TEST(ConnectionEnginesFirebird, AnOpenOnAServerThatNeverAnswersEndsAtItsBound)
{
    quint16 port = 0;
    const int listener = ListenOnLoopback(port);
    const struct
    {
        const char* minutes;
        QString message;
        int boundSeconds;
    } cases[] = {
        { "0.05", ConnectLimitText("0,05", "FirebirdTimeoutMinutes"), 3 },
        { "0", QStringLiteral("O servidor do banco de dados não respondeu à conexão em 15 s"), 15 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minutes);
        const Limits limits("FirebirdTimeoutMinutes", c.minutes);
        TLibDatabaseConnection firebird;
        firebird.ConfigureToFirebird();
        firebird.setServer(QStringLiteral("127.0.0.1"));
        firebird.setPort(QString::number(port));
        firebird.setDatabase(QStringLiteral("/dados/ERP.FDB"));
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(firebird.TestConnection(true));
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(firebird.ErrorConnection(), c.message);
        // The bound, and room for a loaded machine.
        EXPECT_LT(took, std::chrono::seconds(c.boundSeconds + 5));
        int listening = 0;
        socklen_t size = sizeof listening;
        EXPECT_EQ(::getsockopt(listener, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size), 0);
        EXPECT_EQ(listening, 1);
    }
    ::close(listener);
}

TEST(ConnectionEnginesFirebird, AnExecuteBlockWithItsVariablesRunsAsWritten)
{
    QTemporaryDir dir;
    const auto c = freshDatabase("firebird", dir);
    c->ExecuteSQL("create table t (id integer)");
    TLibConnectionLease lease = c->Lease();
    TLibDataSetUtils::ExecuteSQL(lease.Connection(),
        "execute block as declare variable n integer; begin n = 7; insert into t (id) values (:n); end");
    EXPECT_EQ(firstValue(*c, "select id from t"), "7");
    const std::optional<TJSON> row = TLibDataSetUtils::SelectToJSONObject(lease.Connection(),
        "execute block returns (x integer) as declare variable v integer; begin v = 5; x = :v * 2; suspend; end");
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(LibJson::scalarText(row->begin().value()), "10");
}

TEST(ConnectionEnginesMariaDb, FinishedThreadsLeaveNoSessionOpen)
{
    const ServerInfo server = TestServers::mariadb();
    const QString database = TestServers::createMariaDbDatabase();
    const auto c = ServerConnection(tdMariaDB, server, database);
    std::atomic<int> failures { 0 };
    const auto work = [&](int ARows) {
        try {
            for (int i = 0; i < ARows; ++i)
                c->ExecuteSQL("insert into t (id) values (1)");
        } catch (const Exception&) {
            ++failures;
        }
    };
    std::thread([&] { c->ExecuteSQL("create table t (id integer)"); }).join();
    // One after another, and several at once.
    for (int i = 0; i < 30; ++i)
        std::thread(work, 1).join();
    std::vector<std::thread> together;
    for (int i = 0; i < 8; ++i)
        together.emplace_back(work, 10);
    for (std::thread& t : together)
        t.join();
    EXPECT_EQ(failures.load(), 0);

    Observer observer("QMYSQL", server);
    EXPECT_EQ(observer.scalar(QStringLiteral("select count(*) from `%1`.t").arg(database)).toInt(), 110);
    // The server drops a session a moment after its client closed it.
    const QString sessions = QStringLiteral("select count(*) from information_schema.processlist where db = ?");
    QDeadlineTimer deadline(10000);
    while (observer.scalar(sessions, { database }).toInt() > 0 && !deadline.hasExpired())
        std::this_thread::yield();
    EXPECT_EQ(observer.scalar(sessions, { database }).toInt(), 0) << "sessions of ended threads stay open";
}

TEST(ConnectionEnginesMariaDb, AServerThatStopsAnsweringFailsTheStatementAtTheReadLimit)
{
    const Limits limits("ReadTimeoutMinutes", "0.05");
    const auto c = ServerConnection(tdMariaDB, TestServers::mariadb(), TestServers::createMariaDbDatabase());
    try {
        c->ExecuteSQL("select sleep(30)");
        ADD_FAILURE() << "waited the server out";
    } catch (const Exception& e) {
        // The limit that fired, with its own value (the write limit stays at its 10 minutes).
        EXPECT_TRUE(e.message().contains("(tempo limite de 0,05 minuto(s): [Database] ReadTimeoutMinutes em Tarvo.ini)")
            && !e.message().contains("WriteTimeoutMinutes"))
            << e.message().toStdString();
    }
    // The connection the limit cut is not handed out again.
    EXPECT_EQ(firstValue(*c, "select 1 as um"), "1");
}

// A long statement sent to a frozen server (its kernel stops taking the bytes once its buffers are full) ends at the
// write limit, which its message names with that limit's value.
TEST(ConnectionEnginesMariaDb, SendingToAFrozenServerFailsAtTheWriteLimit)
{
    const Limits write("WriteTimeoutMinutes", "0.05");
    ServerInfo server = TestServers::start(ServerKind::MariaDb);
    const auto c = ServerConnection(tdMariaDB, server, server.database);
    {
        TLibConnectionLease lease = c->Lease();
        TestServers::freeze(server);
        const Thaw thaw { server };
        try {
            lease->ExecSQL("select length('" + QString(32 * 1024 * 1024, QLatin1Char('x')) + "')");
            ADD_FAILURE() << "the frozen server took the whole statement";
        } catch (const Exception& e) {
            EXPECT_TRUE(
                e.message().contains("(tempo limite de 0,05 minuto(s): [Database] WriteTimeoutMinutes em Tarvo.ini)")
                && !e.message().contains("ReadTimeoutMinutes"))
                << e.message().left(1000).toStdString();
        }
    }
    EXPECT_EQ(firstValue(*c, "select 1 as um"), "1");
    TestServers::stop(ServerKind::MariaDb, server);
}

TEST(ConnectionEnginesPostgres, AStatementPastTheLimitIsCancelledWithAClearError)
{
    const Limits limits("StatementTimeoutMinutes", "0.02");
    const auto c = ServerConnection(tdPostgreSQL, TestServers::postgres(), TestServers::createPostgresDatabase());
    try {
        c->ExecuteSQL("select pg_sleep(30)");
        ADD_FAILURE() << "ran past the limit";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().contains("StatementTimeoutMinutes")) << e.message().toStdString();
    }
    EXPECT_EQ(firstValue(*c, "select 1 as um"), "1");
}

TEST(ConnectionEnginesPostgres, BackslashesAreStoredAsGivenWhenTheServerDefaultsToEscapes)
{
    const ServerInfo server = TestServers::postgres();
    const QString database = TestServers::createPostgresDatabase();
    Observer(QStringLiteral("QPSQL"), server)
        .exec(QStringLiteral("alter database \"%1\" set standard_conforming_strings = off").arg(database));
    const auto c = ServerConnection(tdPostgreSQL, server, database);
    EXPECT_EQ(firstValue(*c, "select current_setting('standard_conforming_strings')"), "on");
    c->ExecuteSQL("create table t (id integer, v text)");
    const QString path = QStringLiteral("C:\\dados\\erp.fdb \\\\servidor\\");
    c->ExecuteSQL("insert into t (id, v) values (?, ?)", { 1, path });
    TLibConnectionLease lease = c->Lease();
    TLibDataSetUtils::ExecuteSQL(lease.Connection(), "insert into t (id, v) values (?, ?)", { 2, path });
    EXPECT_EQ(firstValue(*c, "select v from t where id = 1"), path);
    EXPECT_EQ(firstValue(*c, "select v from t where id = 2"), path);
    EXPECT_EQ(firstValue(*c, "select count(*) from t where v = 'C:\\dados\\erp.fdb \\\\servidor\\'"), "2");
}

namespace {

// A socket option of a connection the factory opened, as an integer (timeouts in whole seconds).
int socketOption(TLibConnection* AConnection, int ALevel, int AName)
{
    const int fd = NativeSocket(AConnection->Database());
    EXPECT_GE(fd, 0) << "no socket for the connection";
    if (AName == SO_RCVTIMEO || AName == SO_SNDTIMEO) {
        timeval value {};
        socklen_t size = sizeof value;
        EXPECT_EQ(::getsockopt(fd, ALevel, AName, &value, &size), 0);
        return int(value.tv_sec);
    }
    int value = -1;
    socklen_t size = sizeof value;
    EXPECT_EQ(::getsockopt(fd, ALevel, AName, &value, &size), 0);
    return value;
}

} // namespace

// The limits and keepalives of the settings reach the connection's own socket, where the client library keeps them.
TEST(ConnectionEnginesSettings, TimeLimitsAndKeepalivesReachTheConnectionsSocket)
{
    {
        const Limits read("ReadTimeoutMinutes", "0.25");
        TSystemSettings::Override(QStringLiteral("Database"), QStringLiteral("WriteTimeoutMinutes"), "0.5");
        const auto c = ServerConnection(tdMariaDB, TestServers::mariadb(), QString());
        TLibConnectionLease lease = c->Lease();
        EXPECT_EQ(socketOption(lease.Connection(), SOL_SOCKET, SO_RCVTIMEO), 15);
        EXPECT_EQ(socketOption(lease.Connection(), SOL_SOCKET, SO_SNDTIMEO), 30);
    }
    const auto c = ServerConnection(tdPostgreSQL, TestServers::postgres(), TestServers::postgres().database);
    TLibConnectionLease lease = c->Lease();
    EXPECT_EQ(socketOption(lease.Connection(), SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(socketOption(lease.Connection(), IPPROTO_TCP, TCP_KEEPIDLE), 60);
    EXPECT_EQ(socketOption(lease.Connection(), IPPROTO_TCP, TCP_KEEPINTVL), 10);
    EXPECT_EQ(socketOption(lease.Connection(), IPPROTO_TCP, TCP_KEEPCNT), 6);
}

namespace {

class ConnectionEnginesFrozen : public ::testing::TestWithParam<FrozenServerCase>
{
};

} // namespace

// A server frozen by its machine (SIGSTOP: its kernel still keeps the connection and answers keepalives) during a
// statement: the statement fails within its limit and the client's margin, naming the limit's key; the connection is
// closed rather than pooled, and once the server runs again the same connection object works.
TEST_P(ConnectionEnginesFrozen, AStatementEndsWithinItsLimitAndTheConnectionIsNotPooled)
{
    const FrozenServerCase& param = GetParam();
    const Limits limits(param.key, "0.05");
    ServerInfo server = TestServers::start(param.kind);
    const auto c = ServerConnection(param.engine, server, server.database);
    EXPECT_EQ(firstValue(*c, "select 1 as um"), "1");
    {
        TLibConnectionLease lease = c->Lease();
        TestServers::freeze(server);
        const Thaw thaw { server };
        const auto started = std::chrono::steady_clock::now();
        try {
            lease->ExecSQL("select 2");
            ADD_FAILURE() << "the statement on the frozen server succeeded";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.message().contains(param.key) && e.message().contains("Tarvo.ini"))
                << e.message().toStdString();
        }
        // 3 s of limit, 2 s of margin, and room for a loaded machine.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    }
    EXPECT_EQ(TLibConnectionDefs::instance().openCount(c->ConnName()), 0) << "the cut connection went back to the pool";
    EXPECT_EQ(firstValue(*c, "select 3 as tres"), "3");
    TestServers::stop(param.kind, server);
}

// A new connection to a frozen server (its kernel still completes the connection; nothing answers it) fails at the
// limit, naming its key, where the driver would wait its own connect time-out; under a limit longer than the connect
// time-out, at that time-out with a message of ours. Nothing of it stays open, and once the server runs again the
// same connection object connects.
TEST_P(ConnectionEnginesFrozen, ANewConnectionFailsAtTheLimit)
{
    const FrozenServerCase& param = GetParam();
    ServerInfo server = TestServers::start(param.kind);
    struct Case
    {
        const char* limit;
        QString message;
        int bound; // seconds: the cut, and room for a loaded machine
    };
    for (const Case& k : { Case { "0.05", ConnectLimitText("0,05", param.key), 8 },
             Case { "10", QStringLiteral("O servidor do banco de dados não respondeu à conexão em 15 s"), 19 } }) {
        SCOPED_TRACE(k.limit);
        const Limits limits(param.key, k.limit);
        const auto c = ServerConnection(param.engine, server, server.database);
        {
            TestServers::freeze(server);
            const Thaw thaw { server };
            const auto started = std::chrono::steady_clock::now();
            TLibConnection* connection = c->Connected();
            const auto took = std::chrono::steady_clock::now() - started;
            EXPECT_FALSE(connection->Connected());
            c->Disconnected(connection);
            EXPECT_EQ(c->ErrorConnection(), k.message);
            EXPECT_LT(took, std::chrono::seconds(k.bound));
            EXPECT_EQ(TLibConnectionDefs::instance().openCount(c->ConnName()), 0);
        }
        EXPECT_EQ(firstValue(*c, "select 3 as tres"), "3");
    }
    TestServers::stop(param.kind, server);
}

INSTANTIATE_TEST_SUITE_P(Engines, ConnectionEnginesFrozen, ::testing::ValuesIn(kFrozenServerCases),
    [](const auto& AInfo) { return std::string(AInfo.param.name); });

namespace {

// How a connection that rested is asked for: lent by the pool, or kept across runs and checked before the next.
enum class Resting { Lent, Kept };

class ConnectionEnginesResting : public ::testing::TestWithParam<std::tuple<FrozenServerCase, Resting>>
{
};

} // namespace

// A connection that rested is asked whether its server still answers before it is used again: a frozen server's
// silence is the time limit's error, not a reason to open a new connection to the same server and wait on it.
TEST_P(ConnectionEnginesResting, AConnectionOfAFrozenServerFailsAtTheLimit)
{
    const auto& [engine, resting] = GetParam();
    const Limits limits(engine.key, "0.05");
    FixedClock clock;
    ServerInfo server = TestServers::start(engine.kind);
    const auto c = ServerConnection(engine.engine, server, server.database);
    TLibConnection* kept = c->Connected();
    ASSERT_TRUE(kept->Connected()) << c->ErrorConnection().toStdString();
    if (resting == Resting::Lent) {
        c->Disconnected(kept);
        kept = nullptr;
    }
    clock.advance(1000);
    {
        TestServers::freeze(server);
        const Thaw thaw { server };
        const auto started = std::chrono::steady_clock::now();
        try {
            if (kept)
                kept->KeepAlive();
            else
                TLibConnectionLease lease = c->Lease();
            ADD_FAILURE() << "a connection of the frozen server was taken as alive";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.message().contains(engine.key)) << e.message().toStdString();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
        EXPECT_EQ(TLibConnectionDefs::instance().openCount(c->ConnName()), 0);
    }
    if (kept) {
        kept->KeepAlive();
        EXPECT_EQ(TLibDataSetUtils::SelectToJSONObject(kept, "select 3 as tres")->at("tres"), 3);
        c->Disconnected(kept);
    }
    EXPECT_EQ(firstValue(*c, "select 3 as tres"), "3");
    TestServers::stop(engine.kind, server);
}

INSTANTIATE_TEST_SUITE_P(Engines, ConnectionEnginesResting,
    ::testing::Combine(::testing::ValuesIn(kFrozenServerCases), ::testing::Values(Resting::Lent, Resting::Kept)),
    [](const auto& AInfo) {
        return std::string(std::get<0>(AInfo.param).name)
            + (std::get<1>(AInfo.param) == Resting::Lent ? "_lent" : "_kept");
    });
