#include "core/runtime/random.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <mutex>
#include <random>

namespace {

// xoshiro256** seeded through splitmix64: seeding costs four steps, so reseeding on
// every dataset wrapper (as the system does) stays cheap, where a Mersenne Twister
// rebuilds 312 words each time.
class TGenerator
{
public:
    using result_type = quint64;
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return ~result_type(0); }

    explicit TGenerator(quint64 seed) { this->seed(seed); }
    void seed(quint64 value)
    {
        for (quint64& word : FState) {
            value += 0x9e3779b97f4a7c15ULL;
            quint64 z = value;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
            word = z ^ (z >> 31);
        }
    }
    result_type operator()()
    {
        const quint64 result = rotl(FState[1] * 5, 7) * 9;
        const quint64 t = FState[1] << 17;
        FState[2] ^= FState[0];
        FState[3] ^= FState[1];
        FState[1] ^= FState[2];
        FState[0] ^= FState[3];
        FState[2] ^= t;
        FState[3] = rotl(FState[3], 45);
        return result;
    }

private:
    static quint64 rotl(quint64 x, int k) { return (x << k) | (x >> (64 - k)); }
    quint64 FState[4];
};

std::mutex& generatorMutex()
{
    static std::mutex m;
    return m;
}

TGenerator& generator()
{
    static TGenerator g(quint64(QDateTime::currentMSecsSinceEpoch()));
    return g;
}

} // namespace

namespace LibRandom {

void Randomize()
{
    static QElapsedTimer sinceStart = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    std::lock_guard lock(generatorMutex());
    generator().seed(quint64(QDateTime::currentMSecsSinceEpoch()) * 1000003u ^ quint64(sinceStart.nsecsElapsed()));
}

void RandSeed(quint64 seed)
{
    std::lock_guard lock(generatorMutex());
    generator().seed(seed);
}

int Random(int range)
{
    if (range <= 0)
        return 0;
    std::lock_guard lock(generatorMutex());
    return std::uniform_int_distribution<int>(0, range - 1)(generator());
}

double RandomFloat()
{
    std::lock_guard lock(generatorMutex());
    return std::uniform_real_distribution<double>(0.0, 1.0)(generator());
}

int RandomRange(int from, int to)
{
    if (from > to)
        std::swap(from, to);
    std::lock_guard lock(generatorMutex());
    return std::uniform_int_distribution<int>(from, to)(generator());
}

} // namespace LibRandom
