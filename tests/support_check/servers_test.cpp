// The server fixtures answer through the same client libraries the programs use.
#include "support/servers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <hiredis/hiredis.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// A Qt SQL connection removed again at the end of the test.
class Connection
{
public:
    explicit Connection(const QString& driver)
        : m_name(QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        m_db = QSqlDatabase::addDatabase(driver, m_name);
    }
    ~Connection()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase& db() { return m_db; }

    void open(const ServerInfo& info, const QString& database, const QString& password)
    {
        ASSERT_TRUE(m_db.isValid()) << "drivers: " << QSqlDatabase::drivers().join(", ").toStdString();
        m_db.setHostName(info.host);
        m_db.setPort(info.port);
        m_db.setUserName(info.user);
        m_db.setPassword(password);
        m_db.setDatabaseName(database);
        m_db.open();
    }

    QVariant value(const QString& sql)
    {
        QSqlQuery query(m_db);
        if (!query.exec(sql) || !query.next()) {
            ADD_FAILURE() << sql.toStdString() << ": " << query.lastError().text().toStdString();
            return {};
        }
        return query.value(0);
    }

    void exec(const QString& sql, const QVariantList& values = {})
    {
        QSqlQuery query(m_db);
        bool done;
        if (values.isEmpty()) {
            done = query.exec(sql); // PostgreSQL prepares no DDL
        } else {
            done = query.prepare(sql);
            for (const QVariant& value : values)
                query.addBindValue(value);
            done = done && query.exec();
        }
        ASSERT_TRUE(done) << sql.toStdString() << ": " << query.lastError().text().toStdString();
    }

private:
    QString m_name;
    QSqlDatabase m_db;
};

const QString kText = QStringLiteral("Ação Çé €");

// A table, a row with accented text written through a bound parameter, and the row read back.
void roundTrip(Connection& connection)
{
    connection.exec(QStringLiteral("CREATE TABLE fixture_check (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(40))"));
    connection.exec(QStringLiteral("INSERT INTO fixture_check (id, name) VALUES (?, ?)"), { 7, kText });
    EXPECT_EQ(connection.value(QStringLiteral("SELECT name FROM fixture_check WHERE id = 7")).toString(), kText);
}

// The shared server under ctest (its state folder named by the fixture), a private one otherwise.
void expectServerSource(ServerKind kind, const ServerInfo& info)
{
    const QByteArray variable = "TARVO_TEST_SERVER_" + TestServers::kindName(kind).toLatin1();
    const QString stateDir = qEnvironmentVariable(variable.constData());
    EXPECT_TRUE(QFileInfo(info.dataDir).isDir());
    EXPECT_EQ(info.host, "127.0.0.1");
    if (stateDir.isEmpty())
        return;
    const std::optional<ServerInfo> state = TestServers::readState(stateDir, kind);
    ASSERT_TRUE(state) << "no state in " << stateDir.toStdString();
    EXPECT_EQ(state->port, info.port);
    EXPECT_EQ(state->dataDir, info.dataDir);
}

struct SqlServer
{
    const char* name;
    ServerKind kind;
    const char* driver;
    std::function<ServerInfo()> server;
    std::function<QString()> createDatabase;
    const char* currentDatabase; // SQL
    const char* refusal; // what the server says to a wrong password
};

void PrintTo(const SqlServer& server, std::ostream* out)
{
    *out << server.name;
}

class SqlServerFixture : public testing::TestWithParam<SqlServer>
{
};

TEST_P(SqlServerFixture, AnswersThroughItsQtDriverWithItsPasswordOnly)
{
    const SqlServer& server = GetParam();
    const ServerInfo info = server.server();
    expectServerSource(server.kind, info);
    const QString database = server.createDatabase();
    EXPECT_NE(server.createDatabase(), database);

    Connection connection(server.driver);
    connection.open(info, database, info.password);
    ASSERT_TRUE(connection.db().isOpen()) << connection.db().lastError().text().toStdString();
    EXPECT_EQ(connection.value(server.currentDatabase).toString(), database);
    roundTrip(connection);

    Connection intruder(server.driver);
    intruder.open(info, database, info.password + "x");
    EXPECT_FALSE(intruder.db().isOpen());
    EXPECT_TRUE(intruder.db().lastError().text().contains(server.refusal))
        << intruder.db().lastError().text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(ServerFixtures, SqlServerFixture,
    testing::Values(SqlServer { "MariaDb", ServerKind::MariaDb, "QMYSQL", [] { return TestServers::mariadb(); },
                        [] { return TestServers::createMariaDbDatabase(); }, "SELECT DATABASE()", "Access denied" },
        SqlServer { "Postgres", ServerKind::Postgres, "QPSQL", [] { return TestServers::postgres(); },
            [] { return TestServers::createPostgresDatabase(); }, "SELECT current_database()",
            "password authentication failed" }),
    [](const testing::TestParamInfo<SqlServer>& info) { return std::string(info.param.name); });

struct RedisReply
{
    explicit RedisReply(void* reply)
        : reply(static_cast<redisReply*>(reply))
    {
    }
    ~RedisReply()
    {
        if (reply)
            freeReplyObject(reply);
    }
    std::string text() const { return reply && reply->str ? std::string(reply->str, reply->len) : std::string(); }
    redisReply* reply;
};

TEST(ServerFixtures, RedisAnswersThroughHiredisAfterAuth)
{
    const ServerInfo info = TestServers::redis();
    expectServerSource(ServerKind::Redis, info);
    ASSERT_FALSE(info.password.isEmpty());

    std::unique_ptr<redisContext, void (*)(redisContext*)> context(
        redisConnectWithTimeout(info.host.toUtf8().constData(), info.port, timeval { 5, 0 }), redisFree);
    ASSERT_TRUE(context && !context->err) << (context ? context->errstr : "no context");

    RedisReply refused(redisCommand(context.get(), "PING"));
    ASSERT_TRUE(refused.reply);
    EXPECT_EQ(refused.reply->type, REDIS_REPLY_ERROR);
    EXPECT_EQ(refused.text().rfind("NOAUTH", 0), 0u) << refused.text();

    RedisReply auth(redisCommand(context.get(), "AUTH %s", info.password.toUtf8().constData()));
    ASSERT_TRUE(auth.reply);
    EXPECT_EQ(auth.text(), "OK");
    RedisReply ping(redisCommand(context.get(), "PING"));
    EXPECT_EQ(ping.text(), "PONG");

    const QByteArray key = TestServers::uniqueName(QStringLiteral("fixture-check:")).toUtf8();
    const QByteArray value = kText.toUtf8();
    RedisReply set(redisCommand(
        context.get(), "SET %b %b", key.constData(), size_t(key.size()), value.constData(), size_t(value.size())));
    EXPECT_EQ(set.text(), "OK");
    RedisReply get(redisCommand(context.get(), "GET %b", key.constData(), size_t(key.size())));
    EXPECT_EQ(QString::fromStdString(get.text()), kText);
}

TEST(ServerFixtures, FirebirdEmbeddedFileOpensInProcessThroughQIbase)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("check é.fdb"));
    ASSERT_EQ(TestServers::firebirdDatabase(path), path);
    ASSERT_TRUE(QFileInfo::exists(path));

    Connection connection(QStringLiteral("QIBASE"));
    ServerInfo embedded; // no host: the file opens in this process
    embedded.user = QStringLiteral("SYSDBA");
    connection.open(embedded, path, QStringLiteral("masterkey"));
    ASSERT_TRUE(connection.db().isOpen()) << connection.db().lastError().text().toStdString();
    EXPECT_EQ(
        connection.value(QStringLiteral("SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE")).toString(), "UTF8");
    roundTrip(connection);
    connection.db().close();

    // A second open of the same file, as a program reopening its database does.
    Connection again(QStringLiteral("QIBASE"));
    again.open(embedded, path, QStringLiteral("masterkey"));
    ASSERT_TRUE(again.db().isOpen()) << again.db().lastError().text().toStdString();
    EXPECT_EQ(again.value(QStringLiteral("SELECT COUNT(*) FROM fixture_check")).toInt(), 1);
}

TEST(ServerFixtures, FirebirdRefusesAnExistingFileOrAMissingFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = TestServers::firebirdDatabase(dir.filePath(QStringLiteral("one.fdb")));
    EXPECT_THROW(TestServers::firebirdDatabase(path), TestServerError);
    try {
        TestServers::firebirdDatabase(dir.filePath(QStringLiteral("missing/two.fdb")));
        ADD_FAILURE() << "no error for a missing folder";
    } catch (const TestServerError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("missing/two.fdb")) << e.what();
    }
}

TEST(ServerFixtures, AServerThatCannotStartFailsWithItsOwnLog)
{
    // A port bound but not listening: the server cannot bind it, and nothing answers there meanwhile.
    const int taken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(taken, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length), 0);

    TestServers::StartOptions options;
    options.port = ntohs(address.sin_port);
    try {
        const ServerInfo info = TestServers::start(ServerKind::Redis, options);
        TestServers::stop(ServerKind::Redis, info);
        ADD_FAILURE() << "Redis started on a port already taken";
    } catch (const TestServerError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("Address already in use")) << e.what();
    }
    ::close(taken);
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

bool processRuns(qint64 pid)
{
    return ::kill(static_cast<pid_t>(pid), 0) == 0
        && !QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget().isEmpty();
}

QString tool()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/test_servers");
}

TEST(ServerFixtures, ToolStartsADetachedServerAndStopsIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString stateDir = dir.filePath(QStringLiteral("state"));

    QProcess start;
    start.start(tool(), { QStringLiteral("start"), QStringLiteral("redis"), stateDir });
    ASSERT_TRUE(start.waitForFinished(60000));
    ASSERT_EQ(start.exitCode(), 0) << start.readAllStandardError().toStdString();

    // The command has ended; the server it started still answers.
    const std::optional<ServerInfo> state = TestServers::readState(stateDir, ServerKind::Redis);
    ASSERT_TRUE(state);
    EXPECT_TRUE(TestServers::answers(ServerKind::Redis, *state));
    EXPECT_TRUE(QFileInfo(stateDir + QStringLiteral("/server.log")).size() > 0);
    EXPECT_EQ(QFileInfo(TestServers::stateFile(stateDir)).permissions() & (QFile::ReadOther | QFile::ReadGroup),
        QFile::Permissions());

    QProcess stop;
    stop.start(tool(), { QStringLiteral("stop"), QStringLiteral("redis"), stateDir });
    ASSERT_TRUE(stop.waitForFinished(60000));
    EXPECT_EQ(stop.exitCode(), 0) << stop.readAllStandardError().toStdString();
    EXPECT_FALSE(TestServers::answers(ServerKind::Redis, *state));
    EXPECT_FALSE(processRuns(state->pid));
    EXPECT_FALSE(QFileInfo::exists(state->dataDir));
    EXPECT_FALSE(QFileInfo::exists(TestServers::stateFile(stateDir)));
}

// Also a server frozen when its owner dies (SIGSTOP, as a test that freezes one leaves it when it is killed).
TEST(ServerFixtures, AServerOutlivesNoOwnerThatDies)
{
    for (const bool frozen : { false, true }) {
        SCOPED_TRACE(frozen ? "frozen" : "running");
        QProcess owner;
        owner.start(tool(), { QStringLiteral("run"), QStringLiteral("redis") });
        ASSERT_TRUE(owner.waitForStarted());
        ASSERT_TRUE(waitFor(
            [&] {
                owner.waitForReadyRead(100);
                return owner.canReadLine() || owner.state() == QProcess::NotRunning;
            },
            60s));
        const QString line = QString::fromUtf8(owner.readLine()).trimmed();
        qint64 pid = 0;
        QString folder;
        for (const QString& field : line.split(' ')) {
            if (field.startsWith("pid="))
                pid = field.mid(4).toLongLong();
            if (field.startsWith("folder="))
                folder = field.mid(7);
        }
        ASSERT_GT(pid, 0) << line.toStdString() << owner.readAllStandardError().toStdString();
        ASSERT_TRUE(processRuns(pid));
        ASSERT_TRUE(QFileInfo(folder).isDir());
        if (frozen)
            ::kill(static_cast<pid_t>(pid), SIGSTOP);

        ::kill(static_cast<pid_t>(owner.processId()), SIGKILL);
        owner.waitForFinished();
        EXPECT_TRUE(waitFor([&] { return !processRuns(pid) && !QFileInfo::exists(folder); }, 30s))
            << "server " << pid << " or its folder " << folder.toStdString() << " is still there";
    }
}

namespace {

// Binds a TCP socket to a loopback port; -1 when the port is taken.
int bindTo(int port, bool reuse)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (reuse)
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

// A halted server's port is held for it, so no other test's server picks it meanwhile, and it starts again there;
// a port another process took all the same makes it start on a free one, which its info then names.
TEST(ServerFixtures, AHaltedServerKeepsItsPortAndMovesOnlyWhenItIsTaken)
{
    ServerInfo info = TestServers::start(ServerKind::Redis);
    const int port = info.port;
    TestServers::halt(ServerKind::Redis, info);
    EXPECT_EQ(bindTo(port, false), -1) << "the halted server's port was free for anyone";
    TestServers::resume(ServerKind::Redis, info);
    EXPECT_EQ(info.port, port);
    EXPECT_TRUE(TestServers::answers(ServerKind::Redis, info));

    TestServers::halt(ServerKind::Redis, info);
    // A process that binds the port as the servers do, beside the hold, and listens on it.
    const int squatter = bindTo(port, true);
    ASSERT_GE(squatter, 0);
    ASSERT_EQ(::listen(squatter, 1), 0);
    TestServers::resume(ServerKind::Redis, info);
    ::close(squatter);
    EXPECT_NE(info.port, port);
    EXPECT_TRUE(TestServers::answers(ServerKind::Redis, info));
    TestServers::stop(ServerKind::Redis, info);
}

} // namespace
