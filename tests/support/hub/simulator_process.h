// The platform simulator as a process of its own (the oskelt_simulator program with its control routes), for the
// suites that run the real Tarvo: it keeps connections open as the platform does, and the test reaches its state,
// its request log, its faults and its orders over loopback HTTP.
#pragma once

#include "core/runtime/json.h"
#include "support/hub/child_process.h"
#include "support/hub/oskelt_simulator.h"

#include <QString>

#include <memory>
#include <string>

class SimulatorProcess
{
public:
    // Starts the program in AFolder (its output goes to simulator.out and simulator.err there) and returns once it
    // listens. Throws std::runtime_error otherwise.
    SimulatorProcess(
        const QString& AFolder, const std::string& AToken, const std::string& ACompany, const std::string& AErpId);
    // Stops it (SIGTERM, then SIGKILL after a bound).
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    QString baseUrl() const { return FBaseUrl; }

    // Requests arriving from now on are tagged with this epoch.
    void setEpoch(int AEpoch);
    // Waits until nothing is being handled and nothing arrived for AQuietMs (see OskeltSimulator::settle).
    bool settle(int AQuietMs = 150, int ATimeoutMs = 15000);
    void addFault(const OskeltSimulator::Fault& AFault);
    void clearFaults();
    void releaseHangs();
    // Orders listed as pending ({"id", "order"} objects), or known as imported before (synchronised).
    void addOrders(const TJSON& AOrders, bool ASynchronised = false);
    // {"products", "product_values", "payment_methods", "pending", "synchronised", "cancelled", "requests"}.
    TJSON state();
    // The request log from position AFrom (see OskeltSimulator::control).
    TJSON requests(size_t AFrom = 0);

private:
    TJSON call(const std::string& AMethod, const std::string& APath, const TJSON& ABody = TJSON());

    std::unique_ptr<ChildProcess> FProcess;
    QString FBaseUrl;
    int FPort = 0;
};
