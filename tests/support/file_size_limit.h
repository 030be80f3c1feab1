#pragma once

// A limit on the size of the files a process writes (RLIMIT_FSIZE), with SIGXFSZ ignored
// so that a write past it fails with EFBIG instead of ending the process: a write that
// fails as on a full disk, without root or a disk to fill.

#include <QProcess>

#include <csignal>
#include <sys/resource.h>

// For this process, while the object lives.
class TFileSizeLimit
{
public:
    explicit TFileSizeLimit(rlim_t ABytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &FOld);
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = FOld;
        limit.rlim_cur = ABytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit FOld {};
    void (*FOldHandler)(int) = SIG_DFL;
};

// For the program AProcess starts next (the ignored signal lasts through exec).
inline void LimitFileSize(QProcess& AProcess, rlim_t ABytes)
{
    AProcess.setChildProcessModifier([ABytes] {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = ABytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
}
