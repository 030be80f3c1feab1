#include "core/runtime/statement_watch.h"

#include "core/runtime/connection_pool.h"

#include <QSqlDriver>
#include <QVariant>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <dlfcn.h>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// A function of an engine's client library, which the Qt driver already loaded; null when
// it is not loaded or lacks the function. The library stays loaded for the process's life.
template<class F>
F clientFunction(std::initializer_list<const char*> ALibraries, const char* AName)
{
    for (const char* library : ALibraries) {
        if (void* handle = ::dlopen(library, RTLD_LAZY | RTLD_NOLOAD)) {
            if (void* function = ::dlsym(handle, AName))
                return reinterpret_cast<F>(function);
        }
    }
    return nullptr;
}

using PQsocketFn = int (*)(const void*);
using MysqlGetSocketFn = int (*)(void*);
// ISC_STATUS fb_cancel_operation(ISC_STATUS*, isc_db_handle*, ISC_USHORT)
using FbCancelFn = std::intptr_t (*)(std::intptr_t*, unsigned int*, unsigned short);
// fb_cancel_operation's option that closes the client's side of the connection at once.
constexpr unsigned short kFbCancelAbort = 4;

// The sockets this process holds: inode -> descriptor.
std::map<ino_t, int> processSockets()
{
    std::map<ino_t, int> sockets;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return sockets;
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        struct stat status
        {
        };
        if (end != entry->d_name && *end == '\0' && ::fstat(int(fd), &status) == 0 && S_ISSOCK(status.st_mode))
            sockets.emplace(status.st_ino, int(fd));
    }
    ::closedir(dir);
    return sockets;
}

// The inodes of the TCP sockets (of the process's network) that are connected or connecting to a
// port: established, or their SYN sent.
std::set<ino_t> tcpSocketsTo(int APort)
{
    std::set<ino_t> inodes;
    for (const char* table : { "/proc/self/net/tcp", "/proc/self/net/tcp6" }) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line); // the column names
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
            unsigned long long inode = 0;
            if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout
                    >> inode))
                continue;
            const std::string::size_type colon = remote.rfind(':');
            if (colon == std::string::npos)
                continue;
            const unsigned long port = std::strtoul(remote.c_str() + colon + 1, nullptr, 16);
            if (port == static_cast<unsigned long>(APort) && (state == "01" || state == "02"))
                inodes.insert(static_cast<ino_t>(inode));
        }
    }
    return inodes;
}

// How the connection is cut from the client's side: its socket shut down, which makes a
// call blocked on it return at once; Firebird's client keeps its socket to itself and
// closes it on request instead. An open has no connection yet: the sockets to the server's
// port that appeared since it began are shut down.
struct TNativeCut
{
    int Socket = -1;
    unsigned int FbHandle = 0;
    FbCancelFn FbCancel = nullptr;
    int ConnectPort = 0;
    std::set<ino_t> SocketsBefore;

    bool valid() const { return Socket >= 0 || FbCancel != nullptr || ConnectPort > 0; }
    void apply() const
    {
        if (Socket >= 0) {
            ::shutdown(Socket, SHUT_RDWR);
        } else if (FbCancel) {
            std::intptr_t status[20] = {};
            unsigned int handle = FbHandle;
            FbCancel(status, &handle, kFbCancelAbort);
        } else if (ConnectPort > 0) {
            const std::set<ino_t> toServer = tcpSocketsTo(ConnectPort);
            for (const auto& [inode, fd] : processSockets()) {
                if (SocketsBefore.count(inode) != 0 || toServer.count(inode) == 0)
                    continue;
                // Only while the descriptor still holds that socket (not closed and reused meanwhile).
                struct stat status
                {
                };
                if (::fstat(fd, &status) == 0 && status.st_ino == inode)
                    ::shutdown(fd, SHUT_RDWR);
            }
        }
    }
};

TNativeCut nativeCut(const QSqlDatabase& ADatabase)
{
    TNativeCut cut;
    cut.Socket = NativeSocket(ADatabase);
    if (cut.Socket < 0 && ADatabase.driverName() == QLatin1String("QIBASE") && ADatabase.driver()) {
        const QVariant handle = ADatabase.driver()->handle();
        if (handle.isValid() && handle.metaType().sizeOf() == sizeof(unsigned int)) {
            cut.FbHandle = *static_cast<const unsigned int*>(handle.constData());
            static const FbCancelFn cancel = clientFunction<FbCancelFn>({ "libfbclient.so.2" }, "fb_cancel_operation");
            cut.FbCancel = cut.FbHandle != 0 ? cancel : nullptr;
        }
    }
    return cut;
}

// The one thread that watches every statement's deadline.
class TWatchdog
{
public:
    static TWatchdog& instance()
    {
        // The pool the watchdog marks outlives it.
        TLibConnectionDefs::instance();
        static TWatchdog watchdog;
        return watchdog;
    }

    quint64 add(Clock::time_point ADeadline, const QString& AConnectionName, const TNativeCut& ACut)
    {
        std::lock_guard lock(FMutex);
        if (!FThread.joinable()) {
            FThread = std::thread([this] { run(); });
            FThreadProcess = ::getpid();
        }
        const quint64 id = ++FSerial;
        FWatches.emplace(id, TWatch { ADeadline, AConnectionName, ACut, TState::Waiting });
        // The thread sleeps until the earliest deadline it knows: wake it for an earlier one.
        if (ADeadline < FSleepsUntil)
            FChanged.notify_all();
        return id;
    }

    bool cut(quint64 AId)
    {
        std::unique_lock lock(FMutex);
        return settled(lock, AId) == TState::Cut;
    }

    // Removes the watch; whether it was cut.
    bool remove(quint64 AId)
    {
        std::unique_lock lock(FMutex);
        const bool wasCut = settled(lock, AId) == TState::Cut;
        FWatches.erase(AId);
        return wasCut;
    }

private:
    enum class TState { Waiting, Cutting, Cut };
    struct TWatch
    {
        Clock::time_point Deadline;
        QString ConnectionName;
        TNativeCut NativeCut;
        TState State;
    };

    TWatchdog() = default;
    ~TWatchdog()
    {
        {
            std::lock_guard lock(FMutex);
            FStop = true;
        }
        FChanged.notify_all();
        // A forked child has no such thread to wait for.
        if (FThread.joinable())
            FThreadProcess == ::getpid() ? FThread.join() : FThread.detach();
    }

    // The watch's state once a cut in progress is over: the connection stays open until
    // then, so its socket cannot be another file's by the time it is shut down.
    TState settled(std::unique_lock<std::mutex>& ALock, quint64 AId)
    {
        auto it = FWatches.find(AId);
        if (it == FWatches.end())
            return TState::Waiting;
        FChanged.wait(ALock, [&] { return it->second.State != TState::Cutting; });
        return it->second.State;
    }

    void run()
    {
        std::unique_lock lock(FMutex);
        while (!FStop) {
            FSleepsUntil = Clock::time_point::max();
            for (const auto& [id, watch] : FWatches) {
                if (watch.State == TState::Waiting && watch.Deadline < FSleepsUntil)
                    FSleepsUntil = watch.Deadline;
            }
            if (FSleepsUntil == Clock::time_point::max())
                FChanged.wait(lock);
            else
                FChanged.wait_until(lock, FSleepsUntil);
            FSleepsUntil = Clock::time_point::min();
            const Clock::time_point now = Clock::now();
            for (auto& [id, watch] : FWatches) {
                if (FStop || watch.State != TState::Waiting || watch.Deadline > now)
                    continue;
                // The entry stays while it is being cut (remove waits for it), so the
                // reference holds across the unlocked part.
                watch.State = TState::Cutting;
                lock.unlock();
                TLibConnectionDefs::instance().markCut(watch.ConnectionName);
                watch.NativeCut.apply();
                lock.lock();
                watch.State = TState::Cut;
                FChanged.notify_all();
            }
        }
    }

    std::mutex FMutex;
    std::condition_variable FChanged;
    std::map<quint64, TWatch> FWatches;
    quint64 FSerial = 0;
    Clock::time_point FSleepsUntil = Clock::time_point::max();
    bool FStop = false;
    std::thread FThread;
    pid_t FThreadProcess = 0;
};

} // namespace

int NativeSocket(const QSqlDatabase& ADatabase)
{
    const QString driver = ADatabase.driverName();
    if (!ADatabase.isOpen() || !ADatabase.driver())
        return -1;
    const QVariant handle = ADatabase.driver()->handle();
    if (!handle.isValid() || handle.metaType().sizeOf() != sizeof(void*))
        return -1;
    void* native = *static_cast<void* const*>(handle.constData());
    if (!native)
        return -1;
    if (driver == QLatin1String("QPSQL")) {
        static const PQsocketFn pqSocket = clientFunction<PQsocketFn>({ "libpq.so.5" }, "PQsocket");
        return pqSocket ? pqSocket(native) : -1;
    }
    if (driver == QLatin1String("QMYSQL") || driver == QLatin1String("QMARIADB")) {
        static const MysqlGetSocketFn getSocket
            = clientFunction<MysqlGetSocketFn>({ "libmariadb.so.3", "libmysqlclient.so.21" }, "mysql_get_socket");
        return getSocket ? getSocket(native) : -1;
    }
    return -1;
}

TStatementWatch::TStatementWatch(const QSqlDatabase& ADatabase)
{
    // SQLite's statements never wait on a server; they go by at no cost.
    if (ADatabase.driverName() == QLatin1String("QSQLITE"))
        return;
    const QString name = ADatabase.connectionName();
    const qint64 limitMs = TLibConnectionDefs::instance().clientTimeoutOf(name);
    if (limitMs <= 0)
        return;
    const TNativeCut cut = nativeCut(ADatabase);
    if (!cut.valid())
        return;
    FId = TWatchdog::instance().add(Clock::now() + std::chrono::milliseconds(limitMs), name, cut);
}

TStatementWatch::~TStatementWatch()
{
    if (FId != 0)
        TWatchdog::instance().remove(FId);
}

bool TStatementWatch::Cut() const
{
    return FId != 0 && TWatchdog::instance().cut(FId);
}

TConnectWatch::TConnectWatch(const QSqlDatabase& ADatabase, qint64 ALimitMs, int APort)
{
    if (ALimitMs <= 0 || APort <= 0)
        return;
    TNativeCut cut;
    cut.ConnectPort = APort;
    for (const auto& socket : processSockets())
        cut.SocketsBefore.insert(socket.first);
    FId = TWatchdog::instance().add(
        Clock::now() + std::chrono::milliseconds(ALimitMs), ADatabase.connectionName(), cut);
}

TConnectWatch::~TConnectWatch()
{
    Finish();
}

bool TConnectWatch::Finish()
{
    if (FId != 0) {
        FCut = TWatchdog::instance().remove(FId);
        FId = 0;
    }
    return FCut;
}
