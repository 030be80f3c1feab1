// The platform simulator as a program, for the README demo and manual runs:
//   oskelt_simulator <port> <token> <company id> [erp id] [options]
//     --pending N           N pending orders, ids 1001 on (default 2)
//     --synchronised IDS    orders imported before (comma-separated ids), which the ERP may report as cancelled
//     --summary FILE        the platform's state as JSON, written on SIGUSR1 and when the simulator stops
//     --keep-alive          keeps connections open between requests, as the platform does
//     --control             serves the control routes under /_sim/ (state, request log, faults, orders), for a
//                           harness that drives the hub in another process
// Port 0 takes a free port. It prints the address it listens on and serves until SIGINT or SIGTERM.
#include "support/hub/oskelt_simulator.h"

#include "core/runtime/whole_file.h"

#include <QString>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <pthread.h>
#include <string>

namespace {

// What the demo reports: what the platform holds, and how many requests changed it.
void writeSummary(const OskeltSimulator& ASimulator, const QString& AFile)
{
    if (AFile.isEmpty())
        return;
    size_t writes = 0;
    const std::vector<OskeltSimulator::Request> requests = ASimulator.requests();
    for (const OskeltSimulator::Request& request : requests)
        if (request.method != "GET")
            ++writes;
    TJSON summary = TJSON::object();
    summary["products"] = ASimulator.products().size();
    summary["payment_methods"] = ASimulator.paymentMethods().size();
    summary["pending_orders"] = ASimulator.pendingOrders().size();
    summary["synchronised_orders"] = ASimulator.synchronisedOrders().size();
    summary["cancelled_orders"] = ASimulator.cancelledOrders().size();
    summary["requests"] = requests.size();
    summary["writes"] = writes;
    QString error;
    if (!WriteFileWhole(AFile, QByteArray::fromStdString(summary.dump(4)), error))
        std::fprintf(stderr, "Não foi possível gravar o resumo %s: %s\n", AFile.toUtf8().constData(),
            error.toUtf8().constData());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr,
            "usage: %s <port> <token> <company id> [erp id] [--pending N] [--synchronised ID,ID...] "
            "[--summary FILE] [--keep-alive] [--control]\n",
            argv[0]);
        return 2;
    }
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGUSR1);
    // Blocked before the server's threads start, so only sigwait below receives them.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    OskeltSimulator::Config config;
    config.token = argv[2];
    config.companyId = argv[3];
    int pending = 2;
    QStringList synchronised;
    QString summaryFile;
    for (int i = 4; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--pending" && hasValue)
            pending = std::atoi(argv[++i]);
        else if (option == "--synchronised" && hasValue)
            synchronised = QString::fromLocal8Bit(argv[++i]).split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (option == "--summary" && hasValue)
            summaryFile = QString::fromLocal8Bit(argv[++i]);
        else if (option == "--keep-alive")
            config.keepAlive = true;
        else if (option == "--control")
            config.control = true;
        else if (i == 4 && option.rfind("--", 0) != 0)
            config.erpId = option;
        else {
            std::fprintf(stderr, "unknown option: %s\n", option.c_str());
            return 2;
        }
    }

    OskeltSimulator simulator(config);
    for (int i = 0; i < pending; ++i) {
        const std::string id = std::to_string(1001 + i);
        simulator.addOrder(id, OskeltSimulator::sampleOrder(id));
    }
    for (const QString& id : synchronised)
        simulator.addSynchronisedOrder(id.toStdString(), OskeltSimulator::sampleOrder(id.toStdString()));
    try {
        simulator.start(std::atoi(argv[1]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("Oskelt simulator listening on %s\n", simulator.baseUrl().toUtf8().constData());
    std::fflush(stdout);

    for (;;) {
        int received = 0;
        sigwait(&stopSignals, &received);
        writeSummary(simulator, summaryFile);
        if (received != SIGUSR1)
            break;
    }
    simulator.stop();
    return 0;
}
