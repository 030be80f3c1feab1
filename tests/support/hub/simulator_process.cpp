/*
 * Runs the simulator program as a child in the given folder, with port 0, the credentials, no
 * pending orders, keep-alive connections and the control routes. The constructor polls the child's
 * standard output until the child prints the address it listens on. Every other method is one
 * call() to a "/_sim/" route: each opens a fresh loopback client and throws std::runtime_error on
 * a transport error or any status other than 200. The destructor sends SIGTERM and kills the child
 * if it has not exited within 20 s.
 */
#include "support/hub/simulator_process.h"

#include <QDir>
#include <QRegularExpression>

#include <httplib.h>

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <thread>

SimulatorProcess::SimulatorProcess(
    const QString& AFolder, const std::string& AToken, const std::string& ACompany, const std::string& AErpId)
{
    const QDir folder(AFolder);
    FProcess = std::make_unique<ChildProcess>(QStringLiteral(TARVO_BINARY_DIR "/tests/oskelt_simulator"),
        QStringList { QStringLiteral("0"), QString::fromStdString(AToken), QString::fromStdString(ACompany),
            QString::fromStdString(AErpId), QStringLiteral("--pending"), QStringLiteral("0"),
            QStringLiteral("--keep-alive"), QStringLiteral("--control") },
        AFolder, ChildProcess::environment({}), folder.filePath(QStringLiteral("simulator.out")),
        folder.filePath(QStringLiteral("simulator.err")));
    static const QRegularExpression listening(QStringLiteral("listening on (http://127\\.0\\.0\\.1:(\\d+)/)"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls every 5 ms for up to 30 s. It stops early when the child exits, and then throws with
    // the child's standard error.
    while (std::chrono::steady_clock::now() < deadline && FProcess->running()) {
        const QRegularExpressionMatch match = listening.match(FProcess->out());
        if (match.hasMatch()) {
            FBaseUrl = match.captured(1);
            FPort = match.captured(2).toInt();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    throw std::runtime_error("the simulator did not start: " + FProcess->err().toStdString());
}

SimulatorProcess::~SimulatorProcess()
{
    // SIGTERM comes first so the simulator can stop its server. After 20000 ms without an exit,
    // the child is killed.
    FProcess->signal(SIGTERM);
    if (!FProcess->wait(20000))
        FProcess->killNow();
}

TJSON SimulatorProcess::call(const std::string& AMethod, const std::string& APath, const TJSON& ABody)
{
    httplib::Client client("127.0.0.1", FPort);
    client.set_connection_timeout(10);
    // The 120 s read limit outlasts settle's default 15000 ms wait, so that request's answer is
    // read.
    client.set_read_timeout(120);
    // A null body is sent as an empty string. Any method other than GET and DELETE goes out as a
    // POST with a JSON body.
    const std::string body = ABody.is_null() ? std::string() : ABody.dump();
    httplib::Result result = AMethod == "GET" ? client.Get(APath.c_str())
        : AMethod == "DELETE"                 ? client.Delete(APath.c_str())
                                              : client.Post(APath.c_str(), body, "application/json");
    if (!result)
        throw std::runtime_error(
            "simulator control " + AMethod + " " + APath + ": " + httplib::to_string(result.error()));
    if (result->status != 200)
        throw std::runtime_error(
            "simulator control " + AMethod + " " + APath + ": " + std::to_string(result->status) + " " + result->body);
    // Parses without throwing, so a body that is not JSON comes back as a discarded value.
    return TJSON::parse(result->body, nullptr, false);
}

void SimulatorProcess::setEpoch(int AEpoch)
{
    call("POST", "/_sim/epoch", TJSON { { "epoch", AEpoch } });
}

bool SimulatorProcess::settle(int AQuietMs, int ATimeoutMs)
{
    const TJSON answer = call("POST", "/_sim/settle", TJSON { { "quiet_ms", AQuietMs }, { "timeout_ms", ATimeoutMs } });
    // An answer without "settled" counts as not settled.
    return answer.value("settled", false);
}

void SimulatorProcess::addFault(const OskeltSimulator::Fault& AFault)
{
    call("POST", "/_sim/faults", OskeltSimulator::faultToJson(AFault));
}

void SimulatorProcess::clearFaults()
{
    call("DELETE", "/_sim/faults");
}

void SimulatorProcess::releaseHangs()
{
    call("POST", "/_sim/release", TJSON::object());
}

void SimulatorProcess::addOrders(const TJSON& AOrders, bool ASynchronised)
{
    TJSON list = TJSON::array();
    for (const TJSON& order : AOrders) {
        TJSON entry = order;
        // Each order is copied with "synchronised" added, giving the entry shape the orders route
        // reads.
        entry["synchronised"] = ASynchronised;
        list.push_back(std::move(entry));
    }
    call("POST", "/_sim/orders", list);
}

TJSON SimulatorProcess::state()
{
    return call("GET", "/_sim/state");
}

TJSON SimulatorProcess::requests(size_t AFrom)
{
    // Positions are the log's seq numbers; passing the count already read fetches only the newer
    // entries.
    return call("GET", "/_sim/requests?from=" + std::to_string(AFrom));
}
