// Waiting in GUI tests: serve the event loop until a condition holds, with a bound,
// never for a fixed time.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <functional>

inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}
