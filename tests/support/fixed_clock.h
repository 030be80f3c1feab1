// A clock a test sets by hand: installed as the system's clock for its lifetime.
#pragma once

#include "core/library/base/datetime.h"

#include <QDateTime>

class FixedClock : public TClock
{
public:
    explicit FixedClock(const QDateTime& ANow)
        : FNow(ANow)
    {
        TClock::install(this);
    }
    ~FixedClock() override { TClock::install(nullptr); }
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;

    QDateTime now() const override { return FNow; }
    void set(const QDateTime& ANow) { FNow = ANow; }

private:
    QDateTime FNow;
};
