/*
 * Turns SIGTERM and SIGINT into an orderly end of the Qt event loop through a self-pipe. The
 * handler writes the signal's number as one byte to a non-blocking pipe. A socket notifier on the
 * read end wakes the loop, and Read drains the pipe, emits the last signal and exits with 0. The
 * pipe and the previous handlers are file-level state, so only the first live instance installs
 * anything.
 */
#include "hub/windows/quit_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int gPipe[2] = { -1, -1 };
struct sigaction gPrevious[2];
constexpr int kSignals[2] = { SIGTERM, SIGINT };

void OnSignal(int ASignal)
{
    // errno is saved and put back because write may change it under the code the signal
    // interrupted.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(ASignal);
    // A full pipe already holds a request to end.
    [[maybe_unused]] const ssize_t written = ::write(gPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

TQuitSignals::TQuitSignals(QObject* AParent)
    : QObject(AParent)
{
    // A second instance finds the pipe open and returns with FNotifier null, so its destructor
    // restores and closes nothing.
    if (gPipe[0] >= 0 || ::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("TQuitSignals: no pipe for the signals (one is already installed, or the system refused)");
        return;
    }
    FNotifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, [this] { Read(); });
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 2; ++i)
        ::sigaction(kSignals[i], &action, &gPrevious[i]);
}

TQuitSignals::~TQuitSignals()
{
    if (!FNotifier)
        return;
    // The old handlers return before the pipe closes, so no late signal writes to a closed
    // descriptor.
    for (int i = 0; i < 2; ++i)
        ::sigaction(kSignals[i], &gPrevious[i], nullptr);
    delete FNotifier;
    ::close(gPipe[0]);
    ::close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
}

void TQuitSignals::Read()
{
    unsigned char byte = 0;
    bool any = false;
    // The read end is non-blocking, so the loop stops once the pipe is empty; signals queued
    // together give one emit carrying the last.
    while (::read(gPipe[0], &byte, 1) == 1) {
        FReceived = byte;
        any = true;
    }
    if (!any)
        return;
    emit received(FReceived);
    // Not quit(): that first asks every window to close, and the main window refuses.
    QCoreApplication::exit(0);
}
