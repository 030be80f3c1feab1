#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

// A connection handed out by the connection factory: it stands on a pooled connection
// definition and, while connected, holds one physical Qt connection of that pool. Owned
// by whoever asked for it, until given back.
class TLibConnection
{
public:
    explicit TLibConnection(const QString& connectionDefName);
    ~TLibConnection();
    TLibConnection(const TLibConnection&) = delete;
    TLibConnection& operator=(const TLibConnection&) = delete;

    const QString& ConnectionDefName() const { return FDefName; }
    // The engine's driver id of the definition ("SQLite", "FB", "MySQL", "PG", "MSSQL", "IB").
    QString DriverID() const;

    bool Connected() const { return !FPhysical.isEmpty(); }
    // true takes a physical connection (throws Exception with the engine's message when
    // it cannot); false gives it back to the pool.
    void setConnected(bool value);

    // For a connection held across runs (a hub's, for months): asks its server whether it
    // still answers and, when not (the server restarted or dropped the session), gives
    // the dead one back and opens another in its place. Throws the engine's message when
    // none opens, and the time limit's when the server froze (the connection is then given
    // back, closed). Nothing is asked inside a transaction or of an engine without a server.
    void KeepAlive();

    // The physical connection; connects first when not connected.
    QSqlDatabase Database();

    // Runs one statement, unchanged; returns the rows affected. Throws on error.
    int ExecSQL(const QString& sql);

    // The last value the engine generated for a key on this connection (null when none).
    QVariant GetLastAutoGenValue(const QString& generatorName = QString());

    // One transaction at a time on this connection (connecting first when needed);
    // Commit and Rollback end it. Failures raise EDatabaseError with the engine's text.
    // Giving the connection back with a transaction still open rolls it back, so the
    // next user of the physical connection never joins it.
    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return FInTransaction; }

    // Marks the physical connection as broken so that it is not pooled again.
    void markBroken() { FBroken = true; }

private:
    QString FDefName;
    QString FPhysical;
    bool FBroken = false;
    bool FInTransaction = false;
};

// A transaction for one scope: started at construction, rolled back at destruction
// unless committed.
class TLibTransaction
{
public:
    explicit TLibTransaction(TLibConnection* AConnection);
    ~TLibTransaction();
    TLibTransaction(const TLibTransaction&) = delete;
    TLibTransaction& operator=(const TLibTransaction&) = delete;

    void Commit();

private:
    TLibConnection* FConnection;
};
