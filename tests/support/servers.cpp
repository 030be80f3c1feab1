#include "support/servers.h"

#include "core/runtime/whole_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVersionNumber>

#include <hiredis/hiredis.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

TestServerError::TestServerError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Everything a server writes lives in a folder of its own here, named so that stop() can tell it from any other.
const char* const kFolderBase = "/tmp";
const char* const kFolderPrefix = "tarvo-testserver-";
const QString kHost = QStringLiteral("127.0.0.1");
const QString kUser = QStringLiteral("tarvo");
constexpr auto kStopGrace = 30s;
constexpr auto kKillGrace = 10s;
constexpr int kToolTimeoutMs = 120000;

QString lastLines(const QByteArray& text, int count = 40)
{
    QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    if (lines.size() > count)
        lines = lines.mid(lines.size() - count);
    return lines.join(QLatin1Char('\n'));
}

QString logTail(const QString& file, qint64 from)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("(no log at %1)").arg(file);
    f.seek(std::min(from, f.size()));
    const QString text = lastLines(f.readAll());
    return text.isEmpty() ? QStringLiteral("(the log %1 is empty)").arg(file) : text;
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString findProgram(const QStringList& names)
{
    static const QStringList systemDirs
        = { QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/usr/local/sbin"),
              QStringLiteral("/usr/local/bin"), QStringLiteral("/sbin"), QStringLiteral("/bin") };
    for (const QString& name : names) {
        QString path = QStandardPaths::findExecutable(name);
        if (path.isEmpty())
            path = QStandardPaths::findExecutable(name, systemDirs);
        if (!path.isEmpty())
            return path;
    }
    throw TestServerError(QStringLiteral("None of %1 is installed (scripts/install-deps.sh installs the test servers)")
                              .arg(names.join(QStringLiteral(", "))));
}

// The newest PostgreSQL under /usr/lib/postgresql (Debian keeps the server binaries off PATH).
QString postgresBinDir()
{
    QVersionNumber best;
    QString bestDir;
    const QDir root(QStringLiteral("/usr/lib/postgresql"));
    for (const QString& entry : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString bin = root.filePath(entry + QStringLiteral("/bin"));
        const QVersionNumber version = QVersionNumber::fromString(entry);
        if (QFileInfo(bin + QStringLiteral("/postgres")).isExecutable() && version > best) {
            best = version;
            bestDir = bin;
        }
    }
    if (bestDir.isEmpty())
        throw TestServerError(QStringLiteral("No PostgreSQL server under /usr/lib/postgresql (package postgresql)"));
    return bestDir;
}

int freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw TestServerError(QStringLiteral("socket: %1").arg(errnoText(errno)));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const int error = errno;
        ::close(fd);
        throw TestServerError(QStringLiteral("Cannot pick a free loopback port: %1").arg(errnoText(error)));
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

QString randomHex(int bytes)
{
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(data.begin(), data.end());
    return QString::fromLatin1(data.toHex());
}

struct Account
{
    uid_t uid;
    gid_t gid;
};

// PostgreSQL refuses to run as root: as root its processes run as the postgres account.
std::optional<Account> postgresAccount()
{
    if (::geteuid() != 0)
        return std::nullopt;
    const passwd* entry = ::getpwnam("postgres");
    if (!entry)
        throw TestServerError(QStringLiteral("The postgres account is missing (package postgresql creates it)"));
    return Account { entry->pw_uid, entry->pw_gid };
}

void closeFrom(int first)
{
    if (::close_range(first, ~0U, 0) == 0)
        return;
    const long last = std::min(::sysconf(_SC_OPEN_MAX), 65536L);
    for (int fd = first; fd < last; ++fd)
        ::close(fd);
}

// Runs argv in a session of its own (a Ctrl+C in the terminal or the end of the caller leaves it alone) with
// stdout and stderr on outFd and no other inherited descriptor (ctest would wait for a pipe the server held).
pid_t spawnProcess(const QStringList& args, const QString& dir, int outFd, std::optional<Account> account)
{
    std::vector<QByteArray> storage;
    for (const QString& arg : args)
        storage.push_back(QFile::encodeName(arg));
    std::vector<char*> argv;
    for (QByteArray& arg : storage)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const QByteArray dirBytes = QFile::encodeName(dir);

    const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    int report[2];
    if (devNull < 0 || ::pipe2(report, O_CLOEXEC) != 0)
        throw TestServerError(QStringLiteral("Cannot prepare to run %1: %2").arg(args.first(), errnoText(errno)));

    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec: other threads of the parent may hold locks.
        ::setsid();
        ::dup2(devNull, 0);
        ::dup2(outFd, 1);
        ::dup2(outFd, 2);
        int step = 0;
        if (account) {
            step = 1;
            if (::setgroups(1, &account->gid) != 0 || ::setgid(account->gid) != 0 || ::setuid(account->uid) != 0)
                goto failed;
        }
        step = 2;
        if (::chdir(dirBytes.constData()) != 0)
            goto failed;
        if (report[1] > 3)
            ::close_range(3, report[1] - 1, 0);
        ::close_range(report[1] + 1, ~0U, 0);
        step = 3;
        ::execv(argv[0], argv.data());
    failed:
        const int failure[2] = { step, errno };
        [[maybe_unused]] auto written = ::write(report[1], failure, sizeof failure);
        ::_exit(127);
    }
    const int forkError = errno;
    ::close(devNull);
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        throw TestServerError(QStringLiteral("Cannot run %1: %2").arg(args.first(), errnoText(forkError)));
    }
    int failure[2] = { 0, 0 };
    ssize_t got;
    do
        got = ::read(report[0], failure, sizeof failure);
    while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == sizeof failure) {
        ::waitpid(pid, nullptr, 0);
        static const char* const steps[] = { "", "switch to the server's account", "enter", "run" };
        throw TestServerError(QStringLiteral("Cannot %1 %2: %3")
                                  .arg(QString::fromLatin1(steps[failure[0]]), failure[0] == 2 ? dir : args.first(),
                                      errnoText(failure[1])));
    }
    return pid;
}

// Whether the process has ended; reaps it when it is our child. A zombie counts as ended.
bool processGone(pid_t pid, QString* how = nullptr)
{
    int status = 0;
    const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
    if (reaped == pid) {
        if (how)
            *how = WIFEXITED(status) ? QStringLiteral("exit code %1").arg(WEXITSTATUS(status))
                                     : QStringLiteral("signal %1").arg(WTERMSIG(status));
        return true;
    }
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        if (close >= 0 && close + 2 < line.size() && line.at(close + 2) == 'Z')
            return true;
    }
    return false;
}

bool waitGone(pid_t pid, Clock::duration bound)
{
    const auto deadline = Clock::now() + bound;
    auto delay = 5ms;
    while (!processGone(pid)) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(delay);
        delay = std::min<std::chrono::milliseconds>(delay * 2, 100ms);
    }
    return true;
}

// A pid read back from a state file may have been reused by now: only the server's own program is signalled.
bool runsProgram(pid_t pid, const QString& program)
{
    const QString running = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath();
    return !running.isEmpty() && running == QFileInfo(program).canonicalFilePath();
}

int gracefulSignal(ServerKind kind)
{
    // SIGTERM asks PostgreSQL to wait for every client to leave; SIGINT is its fast shutdown.
    return kind == ServerKind::Postgres ? SIGINT : SIGTERM;
}

void endProcess(ServerKind kind, pid_t pid)
{
    ::kill(pid, gracefulSignal(kind));
    // A frozen server acts on the signal once it runs again.
    ::kill(-pid, SIGCONT);
    if (waitGone(pid, kStopGrace))
        return;
    // The server ran setsid: its process group has its pid.
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    waitGone(pid, kKillGrace);
}

bool isServerFolder(const QString& path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.isDir() && info.canonicalPath() == QLatin1String(kFolderBase)
        && info.fileName().startsWith(QLatin1String(kFolderPrefix));
}

void removeServerFolder(const QString& path)
{
    if (isServerFolder(path))
        QDir(path).removeRecursively();
}

// Runs a one-shot setup program (mariadb-install-db, initdb), copying its output to the server's log.
void runSetupProgram(const QString& program, const QStringList& args, const QString& dir, int logFd)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(dir);
    process.start(program, args);
    const bool finished = process.waitForFinished(kToolTimeoutMs);
    if (!finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    const QByteArray output = process.readAll();
    [[maybe_unused]] auto written = ::write(logFd, output.constData(), output.size());
    if (process.error() == QProcess::FailedToStart)
        throw TestServerError(QStringLiteral("Cannot run %1: %2").arg(program, process.errorString()));
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw TestServerError(QStringLiteral("%1 failed (%2):\n%3")
                                  .arg(program,
                                      finished ? QStringLiteral("exit code %1").arg(process.exitCode())
                                               : QStringLiteral("no end within %1 s").arg(kToolTimeoutMs / 1000),
                                      lastLines(output)));
}

// Owner-only: some of them hold a server's password.
void writeFile(const QString& path, const QByteArray& content)
{
    QString error;
    if (!WriteFileWhole(path, content, error, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw TestServerError(QStringLiteral("Cannot write %1: %2").arg(path, error));
}

// ---- the three kinds

QStringList mariaDbTuning(const QString& dir)
{
    // A small, fast, throw-away server: no durability, small InnoDB files. Its temporary
    // files stay in its own folder: a server starting clears the "#sql*" files of its
    // temporary folder, which would be another server's if they shared one.
    return { QStringLiteral("--skip-name-resolve"), QStringLiteral("--innodb-buffer-pool-size=32M"),
        QStringLiteral("--innodb-log-file-size=8M"), QStringLiteral("--tmpdir=") + dir + QStringLiteral("/tmp") };
}

QStringList mariaDbAccount()
{
    // mariadbd refuses to run as root unless told so.
    return ::geteuid() == 0 ? QStringList { QStringLiteral("--user=root") } : QStringList {};
}

void prepareMariaDb(ServerInfo& info, int logFd)
{
    const QString program = findProgram({ QStringLiteral("mariadb-install-db"), QStringLiteral("mysql_install_db") });
    if (!QDir().mkpath(info.dataDir + QStringLiteral("/tmp")))
        throw std::runtime_error("cannot create the MariaDB server's temporary folder");
    runSetupProgram(program,
        QStringList { QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + info.dataDir + "/data",
            QStringLiteral("--auth-root-authentication-method=socket"), QStringLiteral("--skip-test-db") }
            + mariaDbAccount() + mariaDbTuning(info.dataDir),
        info.dataDir, logFd);
    // Read before the server takes its first connection: the tests' account, over TCP ('127.0.0.1') and over the
    // socket ('localhost'), with a password.
    QByteArray init;
    for (const QString& host : { kHost, QStringLiteral("localhost") }) {
        const QString account = QStringLiteral("'%1'@'%2'").arg(info.user, host);
        init += QStringLiteral("CREATE USER IF NOT EXISTS %1 IDENTIFIED BY '%2';\n"
                               "GRANT ALL PRIVILEGES ON *.* TO %1 WITH GRANT OPTION;\n")
                    .arg(account, info.password)
                    .toUtf8();
    }
    writeFile(info.dataDir + QStringLiteral("/init.sql"), init);
}

QStringList mariaDbCommand(const ServerInfo& info)
{
    const QString dir = info.dataDir;
    return QStringList { findProgram({ QStringLiteral("mariadbd"), QStringLiteral("mysqld") }),
        QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + dir + QStringLiteral("/data"),
        QStringLiteral("--port=%1").arg(info.port), QStringLiteral("--bind-address=") + kHost,
        QStringLiteral("--socket=") + info.socket,
        QStringLiteral("--pid-file=") + dir + QStringLiteral("/mariadbd.pid"),
        QStringLiteral("--init-file=") + dir + QStringLiteral("/init.sql"), QStringLiteral("--skip-log-bin"),
        QStringLiteral("--performance-schema=OFF"), QStringLiteral("--innodb-flush-log-at-trx-commit=0"),
        QStringLiteral("--character-set-server=utf8mb4"), QStringLiteral("--collation-server=utf8mb4_general_ci"),
        QStringLiteral("--max-connections=300") }
    + mariaDbAccount() + mariaDbTuning(dir);
}

void preparePostgres(ServerInfo& info, int logFd)
{
    const QString bin = postgresBinDir();
    const std::optional<Account> account = postgresAccount();
    const QByteArray dir = QFile::encodeName(info.dataDir);
    const QString passwordFile = info.dataDir + QStringLiteral("/password");
    writeFile(passwordFile, info.password.toUtf8());
    if (account) {
        // The whole folder belongs to the server: it keeps its data and its socket there.
        if (::chown(dir.constData(), account->uid, account->gid) != 0
            || ::chown(QFile::encodeName(passwordFile).constData(), account->uid, account->gid) != 0)
            throw TestServerError(QStringLiteral("Cannot hand %1 to postgres: %2").arg(info.dataDir, errnoText(errno)));
    }
    QStringList initdb { bin + QStringLiteral("/initdb"), QStringLiteral("-D"), info.dataDir + QStringLiteral("/data"),
        QStringLiteral("-U"), info.user, QStringLiteral("--pwfile=") + passwordFile,
        QStringLiteral("--auth=scram-sha-256"), QStringLiteral("--encoding=UTF8"), QStringLiteral("--locale=C.UTF-8"),
        QStringLiteral("--no-sync") };
    if (account)
        initdb = QStringList { QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--") } + initdb;
    const QString program = account ? findProgram({ QStringLiteral("runuser") }) : initdb.takeFirst();
    runSetupProgram(program, initdb, info.dataDir, logFd);
    QFile::remove(passwordFile);
}

QStringList postgresCommand(const ServerInfo& info)
{
    return { postgresBinDir() + QStringLiteral("/postgres"), QStringLiteral("-D"),
        info.dataDir + QStringLiteral("/data"), QStringLiteral("-p"), QString::number(info.port), QStringLiteral("-k"),
        info.dataDir, QStringLiteral("-c"), QStringLiteral("listen_addresses=") + kHost, QStringLiteral("-c"),
        QStringLiteral("fsync=off"), QStringLiteral("-c"), QStringLiteral("synchronous_commit=off"),
        QStringLiteral("-c"), QStringLiteral("full_page_writes=off"), QStringLiteral("-c"),
        QStringLiteral("max_connections=200") };
}

QStringList redisCommand(const ServerInfo& info)
{
    QStringList command { findProgram({ QStringLiteral("redis-server") }), QStringLiteral("--port"),
        QString::number(info.port), QStringLiteral("--bind"), kHost, QStringLiteral("--unixsocket"), info.socket,
        QStringLiteral("--unixsocketperm"), QStringLiteral("700"), QStringLiteral("--save"), QString(),
        QStringLiteral("--appendonly"), QStringLiteral("no"), QStringLiteral("--dir"), info.dataDir,
        QStringLiteral("--daemonize"), QStringLiteral("no") };
    if (!info.password.isEmpty())
        command << QStringLiteral("--requirepass") << info.password;
    return command;
}

// ---- Qt SQL logins, for readiness and for creating databases

std::atomic<int> connectionCounter { 0 };

QString sqlDriver(ServerKind kind)
{
    return kind == ServerKind::MariaDb ? QStringLiteral("QMYSQL") : QStringLiteral("QPSQL");
}

// Opens a connection with info's account, runs sql (if any) and closes it again. Returns the error, or empty.
QString runSql(ServerKind kind, const ServerInfo& info, const QString& sql)
{
    const QString name = QStringLiteral("tarvo-test-servers-%1").arg(connectionCounter.fetch_add(1));
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(sqlDriver(kind), name);
        if (!db.isValid()) {
            error = QStringLiteral("The Qt SQL driver %1 is not available (available: %2)")
                        .arg(sqlDriver(kind), QSqlDatabase::drivers().join(QStringLiteral(", ")));
        } else {
            db.setHostName(info.host);
            db.setPort(info.port);
            db.setUserName(info.user);
            db.setPassword(info.password);
            db.setDatabaseName(info.database);
            db.setConnectOptions(kind == ServerKind::MariaDb
                    ? QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=5;MYSQL_OPT_READ_TIMEOUT=30;MYSQL_OPT_WRITE_TIMEOUT=30")
                    : QStringLiteral("connect_timeout=5"));
            if (!db.open()) {
                error = db.lastError().text();
            } else if (!sql.isEmpty()) {
                QSqlQuery query(db);
                if (!query.exec(sql))
                    error = QStringLiteral("%1: %2").arg(sql, query.lastError().text());
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return error;
}

bool redisAnswers(const ServerInfo& info)
{
    const timeval timeout { 2, 0 };
    redisContext* context = redisConnectWithTimeout(info.host.toUtf8().constData(), info.port, timeout);
    if (!context)
        return false;
    // Something else may hold the port and accept without ever answering.
    bool ok = !context->err && redisSetTimeout(context, timeout) == REDIS_OK;
    if (ok && !info.password.isEmpty()) {
        auto* reply = static_cast<redisReply*>(redisCommand(context, "AUTH %s", info.password.toUtf8().constData()));
        ok = reply && reply->type == REDIS_REPLY_STATUS;
        if (reply)
            freeReplyObject(reply);
    }
    if (ok) {
        auto* reply = static_cast<redisReply*>(redisCommand(context, "PING"));
        ok = reply && reply->type == REDIS_REPLY_STATUS && qstrcmp(reply->str, "PONG") == 0;
        if (reply)
            freeReplyObject(reply);
    }
    redisFree(context);
    return ok;
}

// ---- servers this process owns

// Stops a server if the process that owns it dies without stopping it (killed by ctest, a crash, SIGKILL):
// a shell in a session of its own that waits for the end of a pipe only the owner holds.
struct Watchdog
{
    pid_t pid = -1;
    int fd = -1;

    static Watchdog start(ServerKind kind, pid_t server, const QString& folder)
    {
        // A frozen server (SIGSTOP) gets SIGCONT so that it can act on the signal; the shell's kill takes no
        // "--" before a process group.
        static const char* const script = "read -r line && exit 0\n"
                                          "kill -\"$2\" \"$1\" 2>/dev/null\n"
                                          "kill -CONT -\"$1\" 2>/dev/null\n"
                                          "n=0\n"
                                          "while kill -0 \"$1\" 2>/dev/null && [ \"$n\" -lt 300 ]; do\n"
                                          "  sleep 0.1; n=$((n+1))\n"
                                          "done\n"
                                          "kill -KILL -\"$1\" 2>/dev/null\n"
                                          "kill -KILL \"$1\" 2>/dev/null\n"
                                          "rm -rf -- \"$3\"\n";
        const QByteArray pidText = QByteArray::number(server);
        const QByteArray signalText = QByteArray::number(gracefulSignal(kind));
        const QByteArray folderText = QFile::encodeName(folder);
        int fds[2];
        const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (devNull < 0 || ::pipe2(fds, O_CLOEXEC) != 0)
            return {};
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setsid();
            ::dup2(fds[0], 0);
            ::dup2(devNull, 1);
            ::dup2(devNull, 2);
            closeFrom(3);
            ::execl("/bin/sh", "sh", "-c", script, "tarvo-server-watchdog", pidText.constData(), signalText.constData(),
                folderText.constData(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(devNull);
        ::close(fds[0]);
        if (pid < 0) {
            ::close(fds[1]);
            return {};
        }
        return { pid, fds[1] };
    }

    // The owner stopped the server itself: the watchdog leaves.
    void release()
    {
        if (fd >= 0) {
            [[maybe_unused]] auto written = ::write(fd, "stop\n", 5);
            ::close(fd);
            fd = -1;
        }
        if (pid > 0) {
            ::waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
};

class Registry
{
public:
    ~Registry() { stopAll(); }

    void add(ServerKind kind, const ServerInfo& info, Watchdog watchdog)
    {
        std::lock_guard lock(m_mutex);
        m_servers.push_back({ kind, info, watchdog });
    }

    // The server was halted: its watchdog leaves, so that it does not remove the folder.
    void halted(const ServerInfo& info)
    {
        std::lock_guard lock(m_mutex);
        for (Owned& server : m_servers)
            if (server.info.dataDir == info.dataDir)
                server.watchdog.release();
    }

    bool owns(const ServerInfo& info)
    {
        std::lock_guard lock(m_mutex);
        return std::any_of(m_servers.begin(), m_servers.end(),
            [&](const Owned& server) { return server.info.dataDir == info.dataDir; });
    }

    // The server runs again as a new process (its port may have moved), watched by its new watchdog.
    void resumed(const ServerInfo& info, Watchdog watchdog)
    {
        std::lock_guard lock(m_mutex);
        for (Owned& server : m_servers)
            if (server.info.dataDir == info.dataDir) {
                server.info = info;
                server.watchdog = watchdog;
            }
    }

    void stopAll()
    {
        // A forked child that exits (a death test) must not take its parent's servers with it.
        if (::getpid() != m_owner)
            return;
        std::lock_guard lock(m_mutex);
        for (Owned& server : m_servers) {
            try {
                TestServers::stop(server.kind, server.info);
            } catch (...) {
            }
            server.watchdog.release();
        }
        m_servers.clear();
    }

private:
    struct Owned
    {
        ServerKind kind;
        ServerInfo info;
        Watchdog watchdog;
    };
    std::mutex m_mutex;
    std::vector<Owned> m_servers;
    const pid_t m_owner = ::getpid();
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

// ---- the server each kind shares within this process

struct SharedServer
{
    std::mutex mutex;
    std::optional<ServerInfo> info;
    QString error; // a failed start is not retried by every test
};

ServerInfo sharedServer(ServerKind kind)
{
    static SharedServer servers[3];
    registry(); // made first, so it stops the servers after anything a test keeps in a static object is gone
    SharedServer& server = servers[static_cast<int>(kind)];
    std::lock_guard lock(server.mutex);
    if (server.info)
        return *server.info;
    if (!server.error.isEmpty())
        throw TestServerError(server.error);
    const QString variable = QStringLiteral("TARVO_TEST_SERVER_") + TestServers::kindName(kind);
    const QString stateDir = qEnvironmentVariable(variable.toLatin1().constData());
    if (!stateDir.isEmpty()) {
        const std::optional<ServerInfo> state = TestServers::readState(stateDir, kind);
        if (state && TestServers::answers(kind, *state)) {
            server.info = state;
            return *state;
        }
        std::fprintf(stderr, "%s: no %s server answers from %s; starting one for this process.\n", qPrintable(variable),
            qPrintable(TestServers::kindName(kind)), qPrintable(stateDir));
    }
    try {
        server.info = TestServers::start(kind);
    } catch (const TestServerError& e) {
        server.error = QString::fromStdString(e.what());
        throw;
    }
    return *server.info;
}

void prepareFirebirdEnvironment()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Without a user name an embedded attachment logs in as the system account, which owns nothing (only
        // root counts as SYSDBA).
        if (qEnvironmentVariableIsEmpty("ISC_USER"))
            qputenv("ISC_USER", "SYSDBA");
        // The default lock folder, /tmp/firebird, is open to its creator's group only: another account gets a
        // folder of its own. Every process opening the same file must use the same lock folder.
        if (::geteuid() != 0 && qEnvironmentVariableIsEmpty("FIREBIRD_LOCK")) {
            const QByteArray lock = "/tmp/firebird-" + QByteArray::number(::geteuid());
            ::mkdir(lock.constData(), 0700);
            qputenv("FIREBIRD_LOCK", lock);
        }
    });
}

} // namespace

namespace {

// Empty once the server answers; what went wrong otherwise.
QString waitReady(ServerKind kind, const ServerInfo& info, int timeoutMs)
{
    const auto pid = static_cast<pid_t>(info.pid);
    QString exit;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto delay = 10ms;
    for (;;) {
        if (processGone(pid, &exit))
            return QStringLiteral("exited while starting (%1)").arg(exit.isEmpty() ? QStringLiteral("ended") : exit);
        if (TestServers::answers(kind, info))
            return QString();
        if (Clock::now() >= deadline)
            return QStringLiteral("did not answer within %1 s").arg(timeoutMs / 1000.0);
        std::this_thread::sleep_for(delay);
        delay = std::min<std::chrono::milliseconds>(delay * 2, 200ms);
    }
}

// The ports of halted servers, each held by a bound socket of this process until the server starts again, so that
// no other test process picks it as a free port meanwhile (a free port is one no socket is bound to). The socket
// sets SO_REUSEADDR: it binds beside the old server's connections still in TIME_WAIT, and the server, which sets it
// too, binds beside it.
class PortReservations
{
public:
    void reserve(const ServerInfo& info)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return;
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(info.port));
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return;
        }
        std::lock_guard lock(m_mutex);
        release(info.dataDir);
        m_fds[info.dataDir] = fd;
    }

    void release(const ServerInfo& info)
    {
        std::lock_guard lock(m_mutex);
        release(info.dataDir);
    }

private:
    void release(const QString& dataDir)
    {
        const auto it = m_fds.find(dataDir);
        if (it != m_fds.end()) {
            ::close(it->second);
            m_fds.erase(it);
        }
    }

    std::mutex m_mutex;
    std::map<QString, int> m_fds;
};

PortReservations& portReservations()
{
    static PortReservations reservations;
    return reservations;
}

enum class PortChoice {
    Given, // the port asked for, or nothing
    Free, // a free port
    Kept, // the server's own port; a free one when another process holds it
};

// Starts the server's process with its data in info.dataDir on the port of the choice, and waits until it answers.
// Another port is tried when the one chosen is taken before the server binds it (another process may take a free
// port between our probe and the server's bind). Fills in info's port, socket, program and pid; a watchdog watches
// each process when AWatched. Throws TestServerError with the server's log.
void launch(ServerKind kind, ServerInfo& info, PortChoice choice, int readyTimeoutMs, bool watched, Watchdog& watchdog,
    const char* when)
{
    const int logFd
        = ::open(QFile::encodeName(info.logFile).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (logFd < 0)
        throw TestServerError(QStringLiteral("Cannot open %1: %2").arg(info.logFile, errnoText(errno)));
    const std::optional<Account> account = kind == ServerKind::Postgres ? postgresAccount() : std::nullopt;
    try {
        for (int attempt = 1;; ++attempt) {
            if (choice == PortChoice::Free || (choice == PortChoice::Kept && attempt > 1))
                info.port = freeLoopbackPort();
            if (kind == ServerKind::Postgres)
                info.socket = info.dataDir + QStringLiteral("/.s.PGSQL.%1").arg(info.port);
            const QStringList command = kind == ServerKind::MariaDb ? mariaDbCommand(info)
                : kind == ServerKind::Postgres                      ? postgresCommand(info)
                                                                    : redisCommand(info);
            info.program = command.first();
            const qint64 logStart = ::lseek(logFd, 0, SEEK_END);
            portReservations().release(info);
            const pid_t pid = spawnProcess(command, info.dataDir, logFd, account);
            info.pid = pid;
            if (watched)
                watchdog = Watchdog::start(kind, pid, info.dataDir);

            const QString failure = waitReady(kind, info, readyTimeoutMs);
            if (failure.isEmpty())
                break;

            endProcess(kind, pid);
            watchdog.release();
            const QString tail = logTail(info.logFile, logStart);
            if (choice != PortChoice::Given && attempt < 3 && tail.contains(QLatin1String("in use")))
                continue;
            throw TestServerError(QStringLiteral("The %1 test server (%2 on port %3) %4%5. Its log %6 ends with:\n%7")
                                      .arg(TestServers::kindName(kind), info.program)
                                      .arg(info.port)
                                      .arg(failure, QLatin1String(when), info.logFile, tail));
        }
    } catch (...) {
        ::close(logFd);
        throw;
    }
    ::close(logFd);
}

} // namespace

QString TestServers::kindName(ServerKind kind)
{
    switch (kind) {
    case ServerKind::MariaDb:
        return QStringLiteral("mariadb");
    case ServerKind::Postgres:
        return QStringLiteral("postgres");
    case ServerKind::Redis:
        return QStringLiteral("redis");
    }
    return {};
}

std::optional<ServerKind> TestServers::kindFromName(const QString& name)
{
    for (ServerKind kind : { ServerKind::MariaDb, ServerKind::Postgres, ServerKind::Redis })
        if (kindName(kind) == name)
            return kind;
    return std::nullopt;
}

ServerInfo TestServers::start(ServerKind kind, const StartOptions& options)
{
    const QString name = kindName(kind);
    QByteArray folder = QByteArray(kFolderBase) + "/" + kFolderPrefix + name.toLatin1() + "-XXXXXX";
    if (!::mkdtemp(folder.data()))
        throw TestServerError(
            QStringLiteral("Cannot create a folder under %1: %2").arg(QLatin1String(kFolderBase), errnoText(errno)));
    ServerInfo info;
    info.dataDir = QFile::decodeName(folder);
    info.host = kHost;
    info.logFile = options.logFile.isEmpty() ? info.dataDir + QStringLiteral("/server.log") : options.logFile;
    switch (kind) {
    case ServerKind::MariaDb:
        info.user = kUser;
        info.socket = info.dataDir + QStringLiteral("/mariadbd.sock");
        break;
    case ServerKind::Postgres:
        info.user = kUser;
        info.database = QStringLiteral("postgres");
        break;
    case ServerKind::Redis:
        info.socket = info.dataDir + QStringLiteral("/redis.sock");
        break;
    }
    if (kind != ServerKind::Redis || options.password)
        info.password = randomHex(12);

    // The log exists before the setup programs write to it.
    int logFd = ::open(QFile::encodeName(info.logFile).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (logFd < 0) {
        const int error = errno;
        removeServerFolder(info.dataDir);
        throw TestServerError(QStringLiteral("Cannot open %1: %2").arg(info.logFile, errnoText(error)));
    }
    Watchdog watchdog;
    try {
        if (kind == ServerKind::MariaDb)
            prepareMariaDb(info, logFd);
        else if (kind == ServerKind::Postgres)
            preparePostgres(info, logFd);
        ::close(std::exchange(logFd, -1));
        info.port = options.port;
        launch(kind, info, options.port > 0 ? PortChoice::Given : PortChoice::Free, options.readyTimeoutMs,
            options.owned, watchdog, "");
    } catch (...) {
        if (logFd >= 0)
            ::close(logFd);
        watchdog.release();
        removeServerFolder(info.dataDir);
        throw;
    }
    if (options.owned)
        registry().add(kind, info, watchdog);
    return info;
}

bool TestServers::answers(ServerKind kind, const ServerInfo& info)
{
    if (kind == ServerKind::Redis)
        return redisAnswers(info);
    return runSql(kind, info, QString()).isEmpty();
}

void TestServers::stop(ServerKind kind, const ServerInfo& info)
{
    portReservations().release(info);
    const auto pid = static_cast<pid_t>(info.pid);
    if (pid > 0 && !processGone(pid) && runsProgram(pid, info.program))
        endProcess(kind, pid);
    removeServerFolder(info.dataDir);
}

void TestServers::halt(ServerKind kind, ServerInfo& info)
{
    const auto pid = static_cast<pid_t>(info.pid);
    if (pid > 0 && !processGone(pid) && runsProgram(pid, info.program))
        endProcess(kind, pid);
    registry().halted(info);
    portReservations().reserve(info);
}

void TestServers::resume(ServerKind kind, ServerInfo& info, int readyTimeoutMs)
{
    Watchdog watchdog;
    const bool owned = registry().owns(info);
    launch(kind, info, PortChoice::Kept, readyTimeoutMs, owned, watchdog, " when started again");
    if (owned)
        registry().resumed(info, watchdog);
}

namespace {

// The server's process and the processes it started (PostgreSQL serves each session from a process of its own).
QList<pid_t> serverProcesses(const ServerInfo& info)
{
    const auto server = static_cast<pid_t>(info.pid);
    QList<pid_t> processes { server };
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number)
            continue;
        QFile stat(proc.filePath(entry + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks, so the fields count from its closing parenthesis.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toInt() == server)
            processes << pid;
    }
    return processes;
}

} // namespace

namespace {

// Whether every thread of the process has stopped (or the process is gone).
bool allThreadsStopped(pid_t pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        const char state = close >= 0 && close + 2 < text.size() ? text.at(close + 2) : 'T';
        if (state != 'T' && state != 't' && state != 'Z' && state != 'X')
            return false;
    }
    return true;
}

} // namespace

void TestServers::freeze(const ServerInfo& info)
{
    if (info.pid <= 0 || !runsProgram(static_cast<pid_t>(info.pid), info.program))
        throw TestServerError(QStringLiteral("No server process %1 to freeze").arg(info.pid));
    // The parent first, so that it starts no new process meanwhile.
    const QList<pid_t> processes = serverProcesses(info);
    for (pid_t pid : processes)
        ::kill(pid, SIGSTOP);
    // A signal stops the threads of a process a moment after kill() returns: a statement sent meanwhile would
    // still be answered.
    const auto deadline = Clock::now() + 10s;
    for (pid_t pid : processes) {
        while (!allThreadsStopped(pid)) {
            if (Clock::now() >= deadline)
                throw TestServerError(QStringLiteral("The server process %1 did not stop").arg(pid));
            std::this_thread::sleep_for(1ms);
        }
    }
}

void TestServers::thaw(const ServerInfo& info)
{
    QList<pid_t> processes = serverProcesses(info);
    std::reverse(processes.begin(), processes.end());
    for (pid_t pid : processes)
        ::kill(pid, SIGCONT);
}

QString TestServers::stateFile(const QString& stateDir)
{
    return QDir(stateDir).filePath(QStringLiteral("state.json"));
}

void TestServers::writeState(const QString& stateDir, ServerKind kind, const ServerInfo& info)
{
    const QJsonObject state { { "kind", kindName(kind) }, { "host", info.host }, { "port", info.port },
        { "user", info.user }, { "password", info.password }, { "socket", info.socket }, { "dataDir", info.dataDir },
        { "database", info.database }, { "pid", info.pid }, { "program", info.program }, { "logFile", info.logFile } };
    QDir().mkpath(stateDir);
    writeFile(stateFile(stateDir), QJsonDocument(state).toJson());
}

std::optional<ServerInfo> TestServers::readState(const QString& stateDir, ServerKind kind)
{
    QFile file(stateFile(stateDir));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject state = QJsonDocument::fromJson(file.readAll()).object();
    if (state.value("kind").toString() != kindName(kind))
        return std::nullopt;
    ServerInfo info;
    info.host = state.value("host").toString();
    info.port = state.value("port").toInt();
    info.user = state.value("user").toString();
    info.password = state.value("password").toString();
    info.socket = state.value("socket").toString();
    info.dataDir = state.value("dataDir").toString();
    info.database = state.value("database").toString();
    info.pid = state.value("pid").toInteger();
    info.program = state.value("program").toString();
    info.logFile = state.value("logFile").toString();
    if (info.host.isEmpty() || info.port <= 0)
        return std::nullopt;
    return info;
}

ServerInfo TestServers::mariadb()
{
    return sharedServer(ServerKind::MariaDb);
}

ServerInfo TestServers::postgres()
{
    return sharedServer(ServerKind::Postgres);
}

ServerInfo TestServers::redis()
{
    return sharedServer(ServerKind::Redis);
}

ServerInfo TestServers::redisWithoutPassword()
{
    static std::mutex mutex;
    static std::optional<ServerInfo> server;
    std::lock_guard lock(mutex);
    if (!server) {
        StartOptions options;
        options.password = false;
        server = start(ServerKind::Redis, options);
    }
    return *server;
}

QString TestServers::uniqueName(const QString& prefix)
{
    static std::atomic<int> counter { 0 };
    return QStringLiteral("%1%2_%3_%4").arg(prefix).arg(::getpid()).arg(counter.fetch_add(1)).arg(randomHex(3));
}

QString TestServers::createMariaDbDatabase()
{
    const QString name = uniqueName(QStringLiteral("tarvo_"));
    const QString error = runSql(ServerKind::MariaDb, mariadb(),
        QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci").arg(name));
    if (!error.isEmpty())
        throw TestServerError(QStringLiteral("Cannot create a MariaDB test database: ") + error);
    return name;
}

QString TestServers::createPostgresDatabase()
{
    const QString name = uniqueName(QStringLiteral("tarvo_"));
    const QString error
        = runSql(ServerKind::Postgres, postgres(), QStringLiteral("CREATE DATABASE \"%1\" ENCODING 'UTF8'").arg(name));
    if (!error.isEmpty())
        throw TestServerError(QStringLiteral("Cannot create a PostgreSQL test database: ") + error);
    return name;
}

QString TestServers::firebirdDatabase(const QString& path)
{
    prepareFirebirdEnvironment();
    if (path.isEmpty() || QFileInfo::exists(path))
        throw TestServerError(QStringLiteral("Cannot create the Firebird database \"%1\": %2")
                                  .arg(path, path.isEmpty() ? "no path given" : "the file exists"));
    QString quoted = path;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    QProcess isql;
    isql.setProcessChannelMode(QProcess::MergedChannels);
    // isql reads the statement in the locale's character set: make it UTF-8, so a path
    // with accents survives a run under the plain C locale.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    isql.setProcessEnvironment(env);
    isql.start(findProgram({ QStringLiteral("isql-fb"), QStringLiteral("isql-fb3") }),
        { QStringLiteral("-q"), QStringLiteral("-b") });
    isql.write(QStringLiteral("CREATE DATABASE '%1' USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;\n"
                              "QUIT;\n")
                   .arg(quoted)
                   .toUtf8());
    isql.closeWriteChannel();
    const bool finished = isql.waitForFinished(kToolTimeoutMs);
    const QByteArray output = isql.readAll();
    if (!finished || isql.exitStatus() != QProcess::NormalExit || isql.exitCode() != 0 || !QFileInfo::exists(path))
        throw TestServerError(QStringLiteral("isql-fb could not create the Firebird database \"%1\" (%2):\n%3")
                                  .arg(path,
                                      finished ? QStringLiteral("exit code %1").arg(isql.exitCode())
                                               : QStringLiteral("no end within %1 s").arg(kToolTimeoutMs / 1000),
                                      lastLines(output)));
    return path;
}
