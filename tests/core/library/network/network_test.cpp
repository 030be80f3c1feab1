/*
 * Exercises the TLibNetwork helpers against an HTTP server bound to loopback on a free port, with
 * the fixture swapping the service endpoints in before each test and restoring the saved set
 * afterwards. The public-address and connection checks go through that server, turning its status,
 * body and availability into either a result or the one failure text. The ping checks point
 * PingProgram at a shell script that logs every argument list it receives. The local-name and
 * browser checks compare against the system or capture the started process through TLibSOWindows'
 * process starter.
 */
#include "core/runtime/exception.h"
#include "core/library/network/network.h"
#include "core/library/so/windows.h"
#include "support/gui_wait.h"

#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// An HTTP server on loopback for the duration of a test.
class LoopbackServer
{
public:
    // Binds before starting the listener thread so the port is known up front, then waits until
    // the server reports running, so a test's first request never meets a port that is not yet
    // accepting.
    LoopbackServer()
    {
        FPort = FServer.bind_to_any_port("127.0.0.1");
        FThread = std::thread([this] { FServer.listen_after_bind(); });
        WaitFor([this] { return FServer.is_running(); });
    }
    // A std::thread that is still joinable when destroyed terminates the program, so the
    // destructor must stop and join.
    ~LoopbackServer() { Stop(); }
    void Stop()
    {
        // The joinable guard lets tests call Stop early and the destructor call it again
        // harmlessly.
        if (FThread.joinable()) {
            // stop makes listen_after_bind return; without it the join below would block forever.
            FServer.stop();
            FThread.join();
        }
    }
    httplib::Server& Server() { return FServer; }
    QString URL() const { return QStringLiteral("http://127.0.0.1:%1/").arg(FPort); }

private:
    httplib::Server FServer;
    std::thread FThread;
    int FPort = 0;
};

// Points the helpers at test endpoints and puts the defaults back afterwards.
class NetworkTest : public ::testing::Test
{
protected:
    // TLibNetwork's endpoints are shared static state, so they are saved here and restored in
    // TearDown to keep one test's URLs and timeouts out of the next.
    void SetUp() override { FSaved = TLibNetwork::Endpoints(); }
    void TearDown() override { TLibNetwork::SetEndpoints(FSaved); }
    // Sends both the IP service and the home page to the same server; only the timeout test
    // shortens the total from its 5000 ms default.
    void Use(const QString& AURL, int ATotalTimeoutMs = 5000)
    {
        TLibNetwork::TEndpoints endpoints = FSaved;
        endpoints.IPServiceURL = AURL;
        endpoints.HomeURL = AURL;
        endpoints.ConnectTimeoutMs = 2000;
        endpoints.TotalTimeoutMs = ATotalTimeoutMs;
        TLibNetwork::SetEndpoints(endpoints);
    }

    TLibNetwork::TEndpoints FSaved;
};

} // namespace

TEST_F(NetworkTest, PublicAddressFromTheServicesPageAndEveryFailure)
{
    LoopbackServer server;
    std::string page = "<html><body>Seu IP é: 203.0.113.7</body></html>";
    int status = 200;
    // The handler captures status and page by reference, so changing those locals between calls
    // changes the next answer without registering again.
    server.Server().Get("/", [&](const httplib::Request&, httplib::Response& response) {
        response.status = status;
        response.set_content(page, "text/html");
    });
    Use(server.URL());
    EXPECT_EQ(TLibNetwork::IPInternet(), QStringLiteral("203.0.113.7"));

    const QString failure = QStringLiteral("ERRO AO RECUPERAR IP");
    // A 500 status gives the failure text even though the body still holds an address.
    status = 500;
    EXPECT_EQ(TLibNetwork::IPInternet(), failure);
    status = 200;
    page.clear();
    EXPECT_EQ(TLibNetwork::IPInternet(), failure);
    // A body of 204,800 digits with no dotted address also ends in the failure text.
    page = std::string(200 * 1024, '1');
    EXPECT_EQ(TLibNetwork::IPInternet(), failure);

    // With the server stopped the connection is refused, and that too is reported as the failure
    // text rather than thrown.
    server.Stop();
    EXPECT_EQ(TLibNetwork::IPInternet(), failure);
}

TEST_F(NetworkTest, AServiceThatNeverAnswersEndsAtTheTimeout)
{
    LoopbackServer server;
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    // The handler blocks until released, so the 300 ms total timeout is the only thing that can
    // end the request.
    server.Server().Get("/", [&](const httplib::Request&, httplib::Response& response) {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return release; });
        response.set_content("1.2.3.4", "text/plain");
    });
    Use(server.URL(), 300);
    EXPECT_EQ(TLibNetwork::IPInternet(), QStringLiteral("ERRO AO RECUPERAR IP"));
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
}

TEST_F(NetworkTest, ConnectionCheckOpensAConnectionToTheHomePage)
{
    LoopbackServer server;
    Use(server.URL());
    // No route is registered, so the server answers 404; the check still passes, which shows it
    // rests on the connection, not the status.
    EXPECT_TRUE(TLibNetwork::IsInternetConnected());
    server.Stop();
    EXPECT_FALSE(TLibNetwork::IsInternetConnected());
}

TEST_F(NetworkTest, PingRunsTheSystemPingOncePerAttemptWithAnArgumentList)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("ping.log"));
    const QString script = dir.filePath(QStringLiteral("ping"));
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Each argument on a line of its own; only "ok.host" answers.
        file.write(
            QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\necho --- >> '%1'\n"
                           "for a; do last=$a; done\n[ \"$last\" = ok.host ]\n")
                .arg(log)
                .toUtf8());
        file.close();
        // Without the owner execute bit the script could not be started as a program.
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }
    TLibNetwork::TEndpoints endpoints = FSaved;
    endpoints.PingProgram = script;
    endpoints.PublicHost = QStringLiteral("ok.host");
    // Appears in the arguments as -W 3: 3000 ms becomes 3 seconds.
    endpoints.ConnectTimeoutMs = 3000;
    TLibNetwork::SetEndpoints(endpoints);
    // Reads and deletes the log so each check sees only its own runs, one entry per run with its
    // arguments joined by "|".
    auto attempts = [&] {
        QFile file(log);
        const QString text = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        QFile::remove(log);
        QStringList runs = text.split(QStringLiteral("---\n"), Qt::SkipEmptyParts);
        for (QString& run : runs)
            run = run.trimmed().replace(QLatin1Char('\n'), QLatin1Char('|'));
        return runs;
    };

    // Zero attempts starts no process and returns false.
    EXPECT_FALSE(TLibNetwork::Ping(QStringLiteral("ok.host"), 0, 32));
    EXPECT_EQ(attempts(), QStringList());

    // Three attempts are allowed but only one run is logged, because the first success ends the
    // loop.
    EXPECT_TRUE(TLibNetwork::Ping(QStringLiteral("ok.host"), 3, 64));
    EXPECT_EQ(attempts(), QStringList { "-c|1|-n|-W|3|-s|64|--|ok.host" });

    // A hostile address is one argument, after the end of the options.
    EXPECT_FALSE(TLibNetwork::Ping(QStringLiteral("-f; touch x"), 2, 32));
    // Two attempts give two identical runs, since every run fails.
    EXPECT_EQ(attempts(), (QStringList { "-c|1|-n|-W|3|-s|32|--|-f; touch x", "-c|1|-n|-W|3|-s|32|--|-f; touch x" }));

    // The connection check pings PublicHost once with a 32-byte size.
    EXPECT_TRUE(TLibNetwork::ConectadoNaInternet(true));
    EXPECT_EQ(attempts(), QStringList { "-c|1|-n|-W|3|-s|32|--|ok.host" });

    endpoints.PingProgram = dir.filePath(QStringLiteral("nao-existe"));
    TLibNetwork::SetEndpoints(endpoints);
    // A program that cannot be started throws Exception instead of counting as a failed ping.
    EXPECT_THROW(TLibNetwork::Ping(QStringLiteral("ok.host"), 1, 32), Exception);
}

TEST_F(NetworkTest, LocalNamesAndAddressesFromTheSystem)
{
    EXPECT_EQ(TLibNetwork::RetornarNomeComputador(), QSysInfo::machineHostName());
    const QString lines = TLibNetwork::IPsLocais();
    const QRegularExpression ipv4(QStringLiteral("^\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$"));
    for (const QString& line : lines.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        EXPECT_TRUE(ipv4.match(line).hasMatch()) << qPrintable(line);
    // The list is either empty or ends with a newline, and IPLocal is its first line.
    EXPECT_TRUE(lines.isEmpty() || lines.endsWith(QLatin1Char('\n')));
    EXPECT_EQ(TLibNetwork::IPLocal(), lines.section(QLatin1Char('\n'), 0, 0));

    const QString mac = TLibNetwork::MacAddress();
    EXPECT_TRUE(
        mac.isEmpty() || QRegularExpression(QStringLiteral("^([0-9A-F]{2}-){5}[0-9A-F]{2}$")).match(mac).hasMatch())
        << qPrintable(mac);

    // Deleting temporary internet files is not supported on this platform.
    EXPECT_THROW(TLibNetwork::DeleteTemporaryInternetFiles(), ENotSupportedException);
}

TEST_F(NetworkTest, AddressOpensWithTheDesktopsHandler)
{
    QString program;
    QStringList arguments;
    // The replaced starter records the call instead of launching anything; resetting it to nullptr
    // afterwards keeps later tests on the real starter.
    TLibSOWindows::SetProcessStarter([&](const QString& AProgram, const QStringList& AArguments) {
        program = AProgram;
        arguments = AArguments;
        return true;
    });
    TLibNetwork::AbrirURLNavegadorPadrao(QStringLiteral("https://exemplo.com.br/a b?x=1&y=2"));
    TLibSOWindows::SetProcessStarter(nullptr);
    EXPECT_EQ(program, QStringLiteral("xdg-open"));
    // The address reaches the handler as a single argument, with its spaces and ampersand neither
    // encoded nor split.
    EXPECT_EQ(arguments, QStringList { "https://exemplo.com.br/a b?x=1&y=2" });
}
