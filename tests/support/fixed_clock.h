// A clock a test sets by hand: installed as the system's clock for its lifetime.
// Sleeping on it returns at once and moves its time on by the asked amount, so a
// test of a pause, a rate-limit wait or an idle expiry runs in no time.
#pragma once

#include "core/runtime/datetime.h"

#include <QDateTime>
#include <mutex>
#include <vector>

class FixedClock : public TClock
{
public:
    explicit FixedClock(const QDateTime& ANow = QDateTime(QDate(2025, 1, 2), QTime(10, 0)))
        : FNow(ANow)
        , FPrevious(TClock::isSystemClock() ? nullptr : &TClock::instance())
    {
        TClock::install(this);
    }
    ~FixedClock() override { TClock::install(FPrevious); }
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;

    QDateTime now() const override
    {
        std::lock_guard lock(FMutex);
        return FNow;
    }
    qint64 msecsSinceStart() const override
    {
        std::lock_guard lock(FMutex);
        return FElapsed;
    }
    void sleep(qint64 AMilliseconds) override
    {
        std::lock_guard lock(FMutex);
        FSleeps.push_back(AMilliseconds);
        moveLocked(AMilliseconds);
    }

    void set(const QDateTime& ANow)
    {
        std::lock_guard lock(FMutex);
        FNow = ANow;
    }
    // Moves both the date-time and the monotonic time on.
    void advance(qint64 AMilliseconds)
    {
        std::lock_guard lock(FMutex);
        moveLocked(AMilliseconds);
    }
    // The pauses asked for so far, in order.
    std::vector<qint64> sleeps() const
    {
        std::lock_guard lock(FMutex);
        return FSleeps;
    }
    void clearSleeps()
    {
        std::lock_guard lock(FMutex);
        FSleeps.clear();
    }

private:
    void moveLocked(qint64 AMilliseconds)
    {
        FNow = FNow.addMSecs(AMilliseconds);
        FElapsed += AMilliseconds;
    }

    mutable std::mutex FMutex;
    QDateTime FNow;
    TClock* FPrevious;
    qint64 FElapsed = 1000;
    std::vector<qint64> FSleeps;
};
