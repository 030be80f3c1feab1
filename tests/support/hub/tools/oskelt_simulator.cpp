// The platform simulator as a program, for the README demo and manual runs:
//   oskelt_simulator <port> <token> <company id> [erp id]
// It serves until SIGINT or SIGTERM, with two pending sample orders.
#include "support/hub/oskelt_simulator.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <pthread.h>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <port> <token> <company id> [erp id]\n", argv[0]);
        return 2;
    }
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Blocked before the server's threads start, so only sigwait below receives them.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    OskeltSimulator::Config config;
    config.token = argv[2];
    config.companyId = argv[3];
    if (argc > 4)
        config.erpId = argv[4];
    OskeltSimulator simulator(config);
    simulator.addOrder("1001", OskeltSimulator::sampleOrder("1001"));
    simulator.addOrder("1002", OskeltSimulator::sampleOrder("1002"));
    try {
        simulator.start(std::atoi(argv[1]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("Oskelt simulator listening on %s\n", simulator.baseUrl().toUtf8().constData());
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    simulator.stop();
    return 0;
}
