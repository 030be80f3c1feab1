#include "core/library/base/random.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <mutex>
#include <random>

namespace {

std::mutex& generatorMutex()
{
    static std::mutex m;
    return m;
}

std::mt19937_64& generator()
{
    static std::mt19937_64 g(quint64(QDateTime::currentMSecsSinceEpoch()));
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
