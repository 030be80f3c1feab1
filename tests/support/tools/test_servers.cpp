// Starts and stops the test server a whole ctest run shares (ctest fixtures server.<kind>.start/stop):
//   test_servers start <kind> <statedir>  starts a server that outlives this command, writes its state file in
//                                         statedir and returns once the server answers
//   test_servers stop <kind> <statedir>   stops that server and removes its data
//   test_servers run <kind>               starts a server for as long as this command runs (until its input
//                                         ends or it is interrupted) and prints where it answers
// kind: mariadb, postgres or redis. The server writes its messages to <statedir>/server.log.
#include "support/servers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

int usage()
{
    std::fprintf(stderr,
        "usage: test_servers start|stop mariadb|postgres|redis <statedir>\n"
        "       test_servers run mariadb|postgres|redis\n");
    return 2;
}

void stopRecorded(ServerKind kind, const QString& stateDir)
{
    if (const std::optional<ServerInfo> state = TestServers::readState(stateDir, kind)) {
        TestServers::stop(kind, *state);
        std::printf("Stopped the %s server on %s:%d.\n", qPrintable(TestServers::kindName(kind)),
            qPrintable(state->host), state->port);
    }
    QFile::remove(TestServers::stateFile(stateDir));
}

int startServer(ServerKind kind, const QString& stateDir)
{
    // A server a crashed or interrupted run left behind.
    stopRecorded(kind, stateDir);
    if (!QDir().mkpath(stateDir)) {
        std::fprintf(stderr, "Cannot create %s\n", qPrintable(stateDir));
        return 1;
    }
    TestServers::StartOptions options;
    options.owned = false;
    options.logFile = QDir(stateDir).filePath(QStringLiteral("server.log"));
    QFile::remove(options.logFile);
    const ServerInfo info = TestServers::start(kind, options);
    try {
        TestServers::writeState(stateDir, kind, info);
    } catch (...) {
        TestServers::stop(kind, info);
        throw;
    }
    std::printf("The %s server answers on %s:%d (pid %lld, folder %s, log %s).\n",
        qPrintable(TestServers::kindName(kind)), qPrintable(info.host), info.port, static_cast<long long>(info.pid),
        qPrintable(info.dataDir), qPrintable(info.logFile));
    return 0;
}

int runServer(ServerKind kind)
{
    const ServerInfo info = TestServers::start(kind);
    std::printf("pid=%lld host=%s port=%d user=%s password=%s socket=%s folder=%s\n", static_cast<long long>(info.pid),
        qPrintable(info.host), info.port, qPrintable(info.user), qPrintable(info.password), qPrintable(info.socket),
        qPrintable(info.dataDir));
    std::fflush(stdout);
    // The server is this process's own: it stops when we return, or when we are killed.
    char buffer[256];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) { }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The Qt SQL drivers that check a server's login load as plugins, which needs an application object.
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool run = args.size() == 3 && args.at(1) == QLatin1String("run");
    if (args.size() != 4 && !run)
        return usage();
    const std::optional<ServerKind> kind = TestServers::kindFromName(args.at(2));
    if (!kind)
        return usage();
    try {
        if (run)
            return runServer(*kind);
        const QString stateDir = QDir(args.at(3)).absolutePath();
        if (args.at(1) == QLatin1String("start"))
            return startServer(*kind, stateDir);
        if (args.at(1) == QLatin1String("stop")) {
            stopRecorded(*kind, stateDir);
            return 0;
        }
    } catch (const TestServerError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return usage();
}
