#include "core/runtime/connection_pool.h"

#include "core/runtime/datetime.h"
#include "core/runtime/exception.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

qint64 nowMs()
{
    return TClock::instance().msecsSinceStart();
}

} // namespace

TLibConnectionDefs& TLibConnectionDefs::instance()
{
    static TLibConnectionDefs defs;
    return defs;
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

void TLibConnectionDefs::expireLocked(std::unique_lock<std::recursive_mutex>&, QList<QString>& toClose)
{
    const qint64 now = nowMs();
    QThread* self = QThread::currentThread();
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
    QThread* self = QThread::currentThread();
    TDefinition def;
    QString connectionName;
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
                it->idle.removeAt(i);
                it->inUse.insert(connectionName, self);
                break;
            }
        }
        if (connectionName.isEmpty()) {
            int mine = 0;
            for (QThread* t : std::as_const(it->inUse))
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
            return connectionName;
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
            opened = db.open();
            if (!opened) {
                error = db.lastError().text();
            } else {
                for (const QString& statement : def.SessionSetup) {
                    QSqlQuery q(db);
                    if (!q.exec(statement)) {
                        error = q.lastError().text();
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
        if (it != FEntries.end())
            it->inUse.remove(connectionName);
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
            it->inUse.remove(connectionName);
            if (healthy && it->definition.Pooled) {
                it->idle.append({ connectionName, nowMs(), QThread::currentThread() });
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
