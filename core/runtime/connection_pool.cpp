#include "core/runtime/connection_pool.h"

#include "core/runtime/datetime.h"
#include "core/runtime/engine.h"
#include "core/runtime/exception.h"
#include "core/runtime/statement_watch.h"

#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <chrono>
#include <unistd.h>

namespace {

qint64 nowMs()
{
    return TClock::instance().msecsSinceStart();
}

std::atomic<quint64> gNextThreadKey { 1 };
// False once the manager is gone (a thread ending while the process ends).
std::atomic<bool> gManagerAlive { false };

// The calling thread's key in the pools. When the thread ends, its connections go
// with it: a Qt connection cannot be used by another thread anyway.
struct TThreadKey
{
    quint64 Key = gNextThreadKey.fetch_add(1);
    bool Used = false;
    ~TThreadKey()
    {
        // The main thread ends with the process, after the pools were shut down.
        if (Used && gManagerAlive.load() && ::gettid() != ::getpid())
            TLibConnectionDefs::instance().threadFinished(Key);
    }
};

thread_local TThreadKey tThreadKey;

quint64 currentThreadKey()
{
    tThreadKey.Used = true;
    return tThreadKey.Key;
}

// A connection used this recently is taken as it is; one that rested longer is asked
// first whether its server still answers.
constexpr qint64 kAliveBypassMs = 500;

enum class TAlive { Yes, No, Silent, Cut };

// Whether the server of a resting connection still answers; Silent when it let the whole time
// limit pass without an answer (a server that stopped, its sockets still open) and the driver's
// own limit ended the wait, Cut when the client's cut did. A server that restarted or dropped
// the session fails the check at once.
TAlive stillAlive(const TLibConnectionDefs::TDefinition& ADefinition, const QString& AConnectionName)
{
    const char* check = TEngineTraits::ForDriverID(ADefinition.DriverID).AliveCheckSQL;
    if (!check || !*check)
        check = TEngineTraits::ForQtDriver(ADefinition.QtDriver).AliveCheckSQL;
    if (!check || !*check)
        return TAlive::Yes;
    QSqlDatabase db = QSqlDatabase::database(AConnectionName, false);
    if (!db.isOpen())
        return TAlive::No;
    const auto started = std::chrono::steady_clock::now();
    const TStatementWatch watch(db);
    QSqlQuery q(db);
    if (q.exec(QString::fromLatin1(check)))
        return TAlive::Yes;
    const bool silent = ADefinition.TimeoutMs > 0
        && std::chrono::steady_clock::now() - started >= std::chrono::milliseconds(ADefinition.TimeoutMs);
    return watch.Cut() ? TAlive::Cut : silent ? TAlive::Silent : TAlive::No;
}

bool frozen(TAlive AAlive)
{
    return AAlive == TAlive::Silent || AAlive == TAlive::Cut;
}

// A server that let the client limit pass without a word would keep a new connection waiting too: its silence is
// the time limit's error.
[[noreturn]] void raiseFrozen(const TLibConnectionDefs::TDefinition& ADefinition, TAlive AAlive)
{
    using TLimit = TLibConnectionDefs::TDefinition::TLimit;
    const QString text = ADefinition.LimitText(AAlive == TAlive::Cut ? TLimit::ClientCut : TLimit::Answer);
    throw Exception(text.isEmpty() ? QStringLiteral("O servidor do banco de dados não respondeu")
                                   : text + QStringLiteral(": o servidor não respondeu"));
}

// The part of a physical connection's name that names its definition ("<definition>#<n>").
QString definitionOf(const QString& AConnectionName)
{
    const qsizetype mark = AConnectionName.lastIndexOf(QLatin1Char('#'));
    return mark < 0 ? QString() : AConnectionName.left(mark);
}

} // namespace

TLibConnectionDefs& TLibConnectionDefs::instance()
{
    static TLibConnectionDefs defs;
    gManagerAlive.store(true);
    return defs;
}

TLibConnectionDefs::~TLibConnectionDefs()
{
    gManagerAlive.store(false);
}

bool TLibConnectionDefs::exists(const QString& name) const
{
    std::lock_guard lock(FMutex);
    return FEntries.contains(name);
}

void TLibConnectionDefs::add(const TDefinition& definition)
{
    std::lock_guard lock(FMutex);
    TEntry& entry = FEntries[definition.Name];
    entry.definition = definition;
}

TLibConnectionDefs::TDefinition TLibConnectionDefs::definition(const QString& name) const
{
    std::lock_guard lock(FMutex);
    return FEntries.value(name).definition;
}

void TLibConnectionDefs::closeConnection(const QString& connectionName)
{
    // The driver closes the physical connection when its last handle goes, which is
    // here: nobody else holds one of a pooled or failed connection.
    QSqlDatabase::removeDatabase(connectionName);
}

void TLibConnectionDefs::remove(const QString& name)
{
    QList<QString> toClose;
    {
        std::lock_guard lock(FMutex);
        auto it = FEntries.find(name);
        if (it == FEntries.end())
            return;
        for (const TPooled& p : it->idle)
            toClose << p.connectionName;
        FEntries.erase(it);
    }
    for (const QString& c : toClose)
        closeConnection(c);
}

bool TLibConnectionDefs::isAlive(const QString& name, const QString& connectionName) const
{
    const TDefinition def = definition(name);
    const TAlive alive = stillAlive(def, connectionName);
    if (frozen(alive))
        raiseFrozen(def, alive);
    return alive == TAlive::Yes;
}

void TLibConnectionDefs::expireLocked(std::unique_lock<std::recursive_mutex>&, QList<QString>& toClose)
{
    const qint64 now = nowMs();
    const quint64 self = currentThreadKey();
    for (TEntry& entry : FEntries) {
        const int timeout = entry.definition.ExpireTimeout;
        for (qsizetype i = entry.idle.size() - 1; i >= 0; --i) {
            const TPooled& p = entry.idle.at(i);
            if (p.thread == self && now - p.idleSince >= timeout) {
                toClose << p.connectionName;
                entry.idle.removeAt(i);
            }
        }
    }
}

void TLibConnectionDefs::expire()
{
    QList<QString> toClose;
    {
        std::unique_lock lock(FMutex);
        expireLocked(lock, toClose);
    }
    for (const QString& c : toClose)
        closeConnection(c);
}

QString TLibConnectionDefs::acquire(const QString& name)
{
    const quint64 self = currentThreadKey();
    TDefinition def;
    QString connectionName;
    qint64 restedMs = 0;
    QList<QString> toClose;
    {
        std::unique_lock lock(FMutex);
        expireLocked(lock, toClose);
        auto it = FEntries.find(name);
        if (it == FEntries.end())
            throw Exception(QStringLiteral("Connection definition [%1] not found").arg(name));
        def = it->definition;
        if (!def.Refusal.isEmpty())
            throw Exception(def.Refusal);
        // Newest idle connection of this thread first: it is the least likely to have
        // been dropped by the server.
        for (qsizetype i = it->idle.size() - 1; i >= 0; --i) {
            if (it->idle.at(i).thread == self) {
                connectionName = it->idle.at(i).connectionName;
                restedMs = nowMs() - it->idle.at(i).idleSince;
                it->idle.removeAt(i);
                it->inUse.insert(connectionName, self);
                break;
            }
        }
        if (connectionName.isEmpty()) {
            int mine = 0;
            for (quint64 t : std::as_const(it->inUse))
                mine += t == self ? 1 : 0;
            if (def.Pooled && mine >= def.MaximumItems)
                throw Exception(
                    QStringLiteral("O pool de conexões [%1] está cheio: %2 conexões em uso").arg(name).arg(mine));
            connectionName = QStringLiteral("%1#%2").arg(name).arg(++FSerial);
            it->inUse.insert(connectionName, self);
        } else {
            lock.unlock();
            for (const QString& c : toClose)
                closeConnection(c);
            const TAlive alive = restedMs < kAliveBypassMs ? TAlive::Yes : stillAlive(def, connectionName);
            if (alive == TAlive::Yes)
                return connectionName;
            // The server restarted or dropped the session while it rested in the pool
            // (a hub runs for months): it is closed and another taken or opened, unless
            // the server froze.
            {
                std::lock_guard relock(FMutex);
                auto again = FEntries.find(name);
                if (again != FEntries.end()) {
                    again->inUse.remove(connectionName);
                    again->broken.remove(connectionName);
                    again->cut.remove(connectionName);
                }
            }
            closeConnection(connectionName);
            if (frozen(alive))
                raiseFrozen(def, alive);
            return acquire(name);
        }
    }
    for (const QString& c : toClose)
        closeConnection(c);

    bool opened = false;
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(def.QtDriver, connectionName);
        if (!db.isValid()) {
            error = QStringLiteral("The database driver %1 is not available").arg(def.QtDriver);
        } else {
            db.setHostName(def.HostName);
            if (def.Port > 0)
                db.setPort(def.Port);
            db.setDatabaseName(def.DatabaseName);
            db.setUserName(def.UserName);
            db.setPassword(def.Password);
            db.setConnectOptions(def.ConnectOptions);
            TConnectWatch connectWatch(db, def.ConnectTimeoutMs, def.ConnectPort);
            opened = db.open();
            // An open the watch cut failed at its bound, whatever the driver made of the cut
            // (a connection it cut as it opened is no use either).
            if (connectWatch.Finish()) {
                error = def.ConnectTimeoutText;
                opened = false;
            } else if (!opened) {
                error = db.lastError().text();
            } else {
                const TStatementWatch watch(db);
                for (const QString& statement : def.SessionSetup) {
                    QSqlQuery q(db);
                    if (!q.exec(statement)) {
                        error = ErrorText(db, q.lastError());
                        opened = false;
                        break;
                    }
                }
            }
            if (!opened)
                db.close();
        }
    }
    if (!opened) {
        QSqlDatabase::removeDatabase(connectionName);
        std::lock_guard lock(FMutex);
        auto it = FEntries.find(name);
        if (it != FEntries.end()) {
            it->inUse.remove(connectionName);
            it->broken.remove(connectionName);
            it->cut.remove(connectionName);
        }
        throw Exception(
            error.trimmed().isEmpty() ? QStringLiteral("Unable to connect to the database") : error.trimmed());
    }
    return connectionName;
}

void TLibConnectionDefs::release(const QString& name, const QString& connectionName, bool healthy)
{
    if (connectionName.isEmpty())
        return;
    bool keep = false;
    QList<QString> toClose;
    {
        std::unique_lock lock(FMutex);
        auto it = FEntries.find(name);
        if (it != FEntries.end()) {
            // Back to the pool of the thread that opened it, unless that thread ended.
            const quint64 owner = it->inUse.take(connectionName);
            const bool broken = it->broken.remove(connectionName) | it->cut.remove(connectionName);
            if (healthy && !broken && it->definition.Pooled && owner != 0) {
                it->idle.append({ connectionName, nowMs(), owner });
                keep = true;
            }
        }
        expireLocked(lock, toClose);
    }
    if (!keep)
        closeConnection(connectionName);
    for (const QString& c : toClose)
        closeConnection(c);
}

void TLibConnectionDefs::shutdown()
{
    QList<QString> toClose;
    {
        std::lock_guard lock(FMutex);
        for (const TEntry& entry : std::as_const(FEntries)) {
            for (const TPooled& p : entry.idle)
                toClose << p.connectionName;
        }
        FEntries.clear();
    }
    for (const QString& c : toClose)
        closeConnection(c);
}

void TLibConnectionDefs::threadFinished(quint64 threadKey)
{
    QList<QString> toClose;
    {
        std::lock_guard lock(FMutex);
        for (TEntry& entry : FEntries) {
            for (qsizetype i = entry.idle.size() - 1; i >= 0; --i) {
                if (entry.idle.at(i).thread == threadKey) {
                    toClose << entry.idle.at(i).connectionName;
                    entry.idle.removeAt(i);
                }
            }
            for (auto it = entry.inUse.begin(); it != entry.inUse.end(); ++it) {
                if (it.value() == threadKey)
                    it.value() = 0;
            }
        }
    }
    for (const QString& c : toClose)
        closeConnection(c);
}

QString TLibConnectionDefs::limitTextOf(const QString& connectionName, TDefinition::TLimit limit) const
{
    std::lock_guard lock(FMutex);
    return FEntries.value(definitionOf(connectionName)).definition.LimitText(limit);
}

QString TLibConnectionDefs::TDefinition::LimitText(TLimit ALimit) const
{
    const QString& own = ALimit == TLimit::Send ? WriteTimeoutText
        : ALimit == TLimit::ClientCut           ? ClientTimeoutText
                                                : TimeoutText;
    if (!own.isEmpty())
        return own;
    return TimeoutText.isEmpty() ? WriteTimeoutText : TimeoutText;
}

qint64 TLibConnectionDefs::clientTimeoutOf(const QString& connectionName) const
{
    std::lock_guard lock(FMutex);
    const auto it = FEntries.constFind(definitionOf(connectionName));
    return it == FEntries.cend() ? 0 : it->definition.ClientTimeoutMs;
}

bool TLibConnectionDefs::wasCut(const QString& connectionName) const
{
    std::lock_guard lock(FMutex);
    const auto it = FEntries.constFind(definitionOf(connectionName));
    return it != FEntries.cend() && it->cut.contains(connectionName);
}

void TLibConnectionDefs::markCut(const QString& connectionName)
{
    std::lock_guard lock(FMutex);
    auto it = FEntries.find(definitionOf(connectionName));
    if (it != FEntries.end() && it->inUse.contains(connectionName))
        it->cut.insert(connectionName);
}

QString TLibConnectionDefs::ErrorText(const QSqlDatabase& ADatabase, const QSqlError& AError)
{
    QString text = AError.text().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("Erro desconhecido do banco de dados");
    const QString driver = ADatabase.driverName();
    const QString code = AError.nativeErrorCode();
    // The client's own limit cut the connection (any engine); MySQL/MariaDB: the client's
    // read limit ended the wait for an answer or the connection was lost during it (2013),
    // its write limit ended the sending or the server went away (2006); PostgreSQL: the
    // server cancelled the statement at its limit.
    const bool cut = instance().wasCut(ADatabase.connectionName());
    const bool mysql = driver == QLatin1String("QMYSQL") || driver == QLatin1String("QMARIADB");
    const bool sending = mysql && code == QLatin1String("2006");
    const bool lost = cut || sending || (mysql && code == QLatin1String("2013"));
    const bool timeout = lost || (driver == QLatin1String("QPSQL") && code == QLatin1String("57014"));
    // A connection the error cut is of no more use: it is closed instead of pooled when
    // given back.
    if (lost || AError.type() == QSqlError::ConnectionError)
        instance().markBroken(ADatabase.connectionName());
    if (!timeout)
        return text;
    using TLimit = TDefinition::TLimit;
    const QString hint = instance().limitTextOf(ADatabase.connectionName(),
        cut           ? TLimit::ClientCut
            : sending ? TLimit::Send
                      : TLimit::Answer);
    return hint.isEmpty() ? text : hint + QStringLiteral(": ") + text;
}

void TLibConnectionDefs::markBroken(const QString& connectionName)
{
    std::lock_guard lock(FMutex);
    auto it = FEntries.find(definitionOf(connectionName));
    if (it != FEntries.end() && it->inUse.contains(connectionName))
        it->broken.insert(connectionName);
}

int TLibConnectionDefs::idleCount(const QString& name) const
{
    std::lock_guard lock(FMutex);
    return int(FEntries.value(name).idle.size());
}

int TLibConnectionDefs::openCount(const QString& name) const
{
    std::lock_guard lock(FMutex);
    const TEntry e = FEntries.value(name);
    return int(e.idle.size() + e.inUse.size());
}
