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

    // The physical connection; connects first when not connected.
    QSqlDatabase Database();

    // Runs one statement, unchanged; returns the rows affected. Throws on error.
    int ExecSQL(const QString& sql);

    // The last value the engine generated for a key on this connection (null when none).
    QVariant GetLastAutoGenValue(const QString& generatorName = QString());

    // Marks the physical connection as broken so that it is not pooled again.
    void markBroken() { FBroken = true; }

private:
    QString FDefName;
    QString FPhysical;
    bool FBroken = false;
};
