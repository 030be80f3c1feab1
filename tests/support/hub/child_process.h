// A program run as a child process for the whole-run suites: started in a folder of its own with the environment
// given, standard input from /dev/null and its output in two files; killed at any moment by the test; reaped with
// wait4, so the child's own CPU time and peak resident memory are known once it has ended.
#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

class ChildProcess
{
public:
    struct Result
    {
        bool Ended = false; // reaped
        int Code = -1; // exit code, -1 when a signal ended it
        int Signal = 0; // the signal that ended it, 0 for an exit
        qint64 WallMs = 0; // from the start to the reaping
        double CpuMs = 0; // user and system time of the child
        double SystemCpuMs = 0; // the system's part of it
        // Its peak resident memory (VmHWM), as last read while it ran: wait4's figure would hold the resident
        // memory of this process, whose image the child has until it runs its program.
        long MaxRssKb = 0;
    };

    // Starts AProgram with AArguments in AFolder; AEnvironment holds "NAME=value" entries (the whole environment).
    // Throws std::runtime_error when it cannot start.
    ChildProcess(const QString& AProgram, const QStringList& AArguments, const QString& AFolder,
        const QStringList& AEnvironment, const QString& AOutFile, const QString& AErrFile);
    // A child still running is killed and reaped.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return FPid; }
    QString outFile() const { return FOutFile; }
    QString errFile() const { return FErrFile; }
    qint64 elapsedMs() const;

    // Reaps the child when it has ended; true while it runs. Each look also reads its peak memory so far.
    bool running();
    void signal(int ASignal);
    // Waits up to ATimeoutMs for the end; false when it still runs.
    bool wait(int ATimeoutMs);
    // SIGKILL, then the end.
    void killNow();
    const Result& result() const { return FResult; }
    QString out() const;
    QString err() const;

    // The current environment with these "NAME=value" entries set over it (an entry "NAME=" with nothing after the
    // sign removes NAME).
    static QStringList environment(const QStringList& AChanges);

private:
    pid_t FPid = -1;
    qint64 FStarted = 0;
    QString FOutFile;
    QString FErrFile;
    Result FResult;
};
