// Real database and cache servers on loopback for the tests.
//
// Under ctest, a test binary whose source calls TestServers::<kind>( gets the ctest fixture that starts one server
// of that kind for the whole run (test_servers start) and the variable TARVO_TEST_SERVER_<kind> naming its state
// folder; every test process then shares that server. Run alone, the binary starts a private server the first
// time a test asks for one and stops it when the process ends. Tests that share a server keep apart through
// createMariaDbDatabase()/createPostgresDatabase() and, for Redis, key and channel names of their own.
//
// A server that cannot be started throws TestServerError carrying the server's own log; thrown inside a test it
// fails that test.
#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

struct ServerInfo
{
    QString host; // always a loopback address, never "localhost" (the MySQL client reads that as its socket)
    int port = 0;
    QString user; // empty for Redis: AUTH with the password alone
    QString password;
    QString socket; // the server's Unix socket
    QString dataDir; // the server's private folder under /tmp (its data, socket and work files)
    QString database; // the database to connect to when a test needs none of its own
    qint64 pid = 0; // the server process
    QString program; // the server's executable, to recognise the process before signalling it
    QString logFile; // where the server writes its messages
};

class TestServerError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
    explicit TestServerError(const QString& message);
};

enum class ServerKind { MariaDb, Postgres, Redis };

class TestServers
{
public:
    static ServerInfo mariadb();
    static ServerInfo postgres();
    static ServerInfo redis();
    // A Redis server without a password, private to this process (started on first use).
    static ServerInfo redisWithoutPassword();

    // A new, empty database with a name no other test process uses, on the shared server.
    static QString createMariaDbDatabase();
    static QString createPostgresDatabase();
    // A name no other test process uses (Redis keys and channels, files): prefix, this process, a count, a random part.
    static QString uniqueName(const QString& prefix);

    // Creates an embedded Firebird 3 database (UTF8) at path, which must not exist yet, and returns path. The
    // process is set up so that QIBASE opens it in-process: empty host name, the path as database name, SYSDBA.
    static QString firebirdDatabase(const QString& path);

    // The building blocks below are shared by the fixtures above and the test_servers tool.

    static QString kindName(ServerKind kind); // "mariadb", "postgres", "redis"
    static std::optional<ServerKind> kindFromName(const QString& name);

    struct StartOptions
    {
        int port = 0; // 0: a free loopback port (another one is tried if it is taken before the server binds)
        QString logFile; // empty: server.log in the server's folder
        bool owned = true; // stopped when this process ends (or dies); false: outlives this process
        int readyTimeoutMs = 60000;
        bool password = true; // Redis: false starts it without requirepass
    };
    // Starts a server in a new folder under /tmp and returns once it answers.
    static ServerInfo start(ServerKind kind, const StartOptions& options);
    static ServerInfo start(ServerKind kind) { return start(kind, StartOptions()); }
    // Whether the server accepts a login with info's credentials.
    static bool answers(ServerKind kind, const ServerInfo& info);
    // Stops the server (gracefully, then by force after a bound) and removes its folder.
    static void stop(ServerKind kind, const ServerInfo& info);
    // Ends the server's process as stop() does but keeps its folder, data and port, for resume(). This process holds
    // the port meanwhile, so that no other test's server takes it.
    static void halt(ServerKind kind, ServerInfo& info);
    // Starts a halted server again with its data, on its port unless another process took it meanwhile (then on a
    // free one, as start() picks it; info's port and socket say which); returns once it answers (updating info's
    // pid). A server this process owns stays owned.
    static void resume(ServerKind kind, ServerInfo& info, int readyTimeoutMs = 60000);
    // Stops the server's processes with SIGSTOP, as a server frozen by its machine: its sockets stay open and its
    // kernel still completes connections and answers keepalives, but nothing answers a statement. thaw() sends
    // SIGCONT.
    static void freeze(const ServerInfo& info);
    static void thaw(const ServerInfo& info);

    // The state file test_servers keeps in its state folder.
    static QString stateFile(const QString& stateDir);
    static void writeState(const QString& stateDir, ServerKind kind, const ServerInfo& info);
    static std::optional<ServerInfo> readState(const QString& stateDir, ServerKind kind);
};
