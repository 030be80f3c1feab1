/*
 * Starts a program with posix_spawn and then watches it without blocking. The child gets its own
 * folder and an explicit environment, reads standard input from /dev/null, writes stdout and
 * stderr into two truncated files, inherits no descriptor above 2 and starts with default signal
 * handling. running() is the one place the child is reaped, and signal(), wait(), killNow() and
 * the destructor all go through it. On reaping it fills Result once, freezing the wall time, the
 * exit code or signal, the CPU times and the last peak memory read from /proc. All times come from
 * one monotonic timer that starts on first use.
 */
#include "support/hub/child_process.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

// Milliseconds since the first call in this process, so FStarted and later readings share one
// origin and can be subtracted.
qint64 nowMs()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

// VmHWM of a running process, in kB; 0 when it cannot be read (ended, or not yet running its own program).
long peakResidentKb(pid_t APid)
{
    // The line reads as "VmHWM:   1234 kB": the text after the tag is trimmed and split at spaces,
    // and the first word becomes 1234. A missing file, a missing line or an unparsable number
    // gives 0.
    QFile status(QStringLiteral("/proc/%1/status").arg(APid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// The whole file decoded as UTF-8, or an empty string when it cannot be opened.
QString readAll(const QString& AFile)
{
    QFile file(AFile);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

ChildProcess::ChildProcess(const QString& AProgram, const QStringList& AArguments, const QString& AFolder,
    const QStringList& AEnvironment, const QString& AOutFile, const QString& AErrFile)
    : FOutFile(AOutFile)
    , FErrFile(AErrFile)
{
    // Every byte string is stored before any pointer is taken, so storage never grows after argv
    // and envp point into it. Entries up to argc are the program and its arguments, and the rest
    // are environment entries: a program with two arguments gives argc 3.
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(AProgram));
    for (const QString& argument : AArguments)
        storage.push_back(argument.toLocal8Bit());
    const size_t argc = storage.size();
    for (const QString& entry : AEnvironment)
        storage.push_back(entry.toLocal8Bit());
    std::vector<char*> argv;
    std::vector<char*> envp;
    for (size_t i = 0; i < storage.size(); ++i)
        (i < argc ? argv : envp).push_back(storage[i].data());
    // exec-style arrays must end with a null pointer.
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    const QByteArray folder = QFile::encodeName(AFolder);
    const QByteArray out = QFile::encodeName(AOutFile);
    const QByteArray err = QFile::encodeName(AErrFile);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 0 to 2 are opened in the child, with mode 0600 for newly created output files.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Nothing else of the test's is inherited: a server's pipe or socket held by the child would outlive the test.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // The folder change is applied in the child only; this process keeps its own working
    // directory.
    posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // An empty mask and default actions for all signals, so the child does not inherit signals
    // this process blocks or ignores.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    FStarted = nowMs();
    // posix_spawn does no PATH search, so argv[0] must be a usable path to the program.
    const int error = posix_spawn(&FPid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        FPid = -1;
        throw std::runtime_error("cannot start " + AProgram.toStdString() + ": " + std::strerror(error));
    }
}

ChildProcess::~ChildProcess()
{
    if (running())
        killNow();
}

qint64 ChildProcess::elapsedMs() const
{
    return FResult.Ended ? FResult.WallMs : nowMs() - FStarted;
}

bool ChildProcess::running()
{
    // A child that never started, or one already reaped, is never polled again, so its Result
    // stays as it was frozen.
    if (FPid <= 0 || FResult.Ended)
        return false;
    int status = 0;
    rusage usage {};
    // Read before the reaping: a process that has ended has no memory left to tell of.
    FResult.MaxRssKb = std::max(FResult.MaxRssKb, peakResidentKb(FPid));
    const pid_t reaped = ::wait4(FPid, &status, WNOHANG, &usage);
    // WNOHANG returns 0 while the child still runs; an interrupted call is treated the same way
    // and retried on the next look.
    if (reaped == 0 || (reaped < 0 && errno == EINTR))
        return true;
    FResult.Ended = true;
    FResult.WallMs = nowMs() - FStarted;
    // Any other failure ends the watch with no status, so Code stays -1 and Signal stays 0.
    if (reaped == FPid) {
        FResult.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        FResult.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        // Seconds and microseconds are summed separately: user 1 s 500000 µs plus system 0 s
        // 250000 µs gives 1000 + 750 = 1750 ms.
        FResult.CpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
            + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
        FResult.SystemCpuMs = usage.ru_stime.tv_sec * 1000.0 + usage.ru_stime.tv_usec / 1000.0;
    }
    return false;
}

void ChildProcess::signal(int ASignal)
{
    // running() reaps first, so a pid that has already been reaped is never signalled.
    if (running())
        ::kill(FPid, ASignal);
}

bool ChildProcess::wait(int ATimeoutMs)
{
    const qint64 deadline = nowMs() + ATimeoutMs;
    // The poll interval doubles, 1, 2, 4, 8, 16 and then 20 ms, so short children are seen quickly
    // without busy waiting on long ones. A timeout of 0 looks once.
    auto delay = std::chrono::milliseconds(1);
    while (running()) {
        if (nowMs() >= deadline)
            return false;
        std::this_thread::sleep_for(delay);
        delay = std::min(delay * 2, std::chrono::milliseconds(20));
    }
    return true;
}

void ChildProcess::killNow()
{
    signal(SIGKILL);
    // A killed process ends at once; the bound only guards against a test that waits forever.
    wait(60000);
}

QString ChildProcess::out() const
{
    return readAll(FOutFile);
}

QString ChildProcess::err() const
{
    return readAll(FErrFile);
}

QStringList ChildProcess::environment(const QStringList& AChanges)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& change : AChanges) {
        // Example: "A=1" sets A, "A=" removes A, and "X" (no sign) or "=v" (sign at 0) is ignored.
        const qsizetype sign = change.indexOf(QLatin1Char('='));
        const QString name = change.left(sign);
        const QString value = change.mid(sign + 1);
        if (sign > 0 && value.isEmpty())
            env.remove(name);
        else if (sign > 0)
            env.insert(name, value);
    }
    return env.toStringList();
}
