// Tarvo: the hub. Everything a start does is in TTarvoProgram.
#include "core/runtime/datetime.h"
#include "hub/windows/program.h"

#include <cstdlib>

namespace {

// Test-only: the crash, fault and load suites run Tarvo as a child process and shorten its
// pauses (the writers' pause between records, rate-limit and lock waits) by the factor in
// TARVO_TEST_SLEEP_SCALE, from 0 to 1. Not a user setting.
class TScaledClock : public TClock
{
public:
    explicit TScaledClock(double AScale)
        : FScale(AScale)
    {
    }
    void sleep(qint64 AMilliseconds) override { TClock::sleep(qint64(double(AMilliseconds) * FScale)); }

private:
    double FScale;
};

} // namespace

int main(int argc, char** argv)
{
    const char* scale = std::getenv("TARVO_TEST_SLEEP_SCALE");
    char* end = nullptr;
    const double value = scale ? std::strtod(scale, &end) : 1;
    TScaledClock clock(value);
    if (scale && end != scale && value >= 0 && value < 1)
        TClock::install(&clock);
    const int code = TTarvoProgram::Main(argc, argv);
    TClock::install(nullptr);
    return code;
}
