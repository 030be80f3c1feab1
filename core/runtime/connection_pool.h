#pragma once

#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>

class TLibConnection;

// The connection-definition manager: named definitions (a Qt driver, the connect
// settings and a pool), and the physical Qt connections pooled under each of them.
// A Qt connection may only be used on the thread that opened it, so every thread has
// a pool of its own under each definition; at most MaximumItems physical connections
// exist per definition and thread, and an idle one is closed after ExpireTimeout ms.
// A thread is known by a number of its own for its whole life (never by an address a
// later thread may get), and when it ends its idle connections are closed and the ones
// it still lent out are closed when given back. The main thread's go at shutdown.
class TLibConnectionDefs
{
public:
    struct TDefinition
    {
        QString Name;
        QString DriverID; // the engine's id ("SQLite", "FB", "MySQL", ...)
        QString QtDriver; // QSQLITE, QIBASE, QMYSQL, QPSQL, QODBC
        QStringList Params; // "Name=Value" entries, in the order they were given
        QString HostName;
        int Port = -1;
        QString DatabaseName; // as the Qt driver wants it
        QString UserName;
        QString Password;
        QString ConnectOptions;
        // Statements run on every new physical connection right after it opens.
        QStringList SessionSetup;
        // An error to report instead of connecting (a setting this system cannot honour).
        QString Refusal;
        // Put before the engine's text of an error that says a time limit fired or the server
        // stopped answering (see ErrorText), each naming the limit that fired: TimeoutText the
        // limit on a statement's answer, WriteTimeoutText MySQL/MariaDB's limit on sending to
        // the server, ClientTimeoutText the limit of the client's own cut (see LimitText).
        QString TimeoutText;
        QString WriteTimeoutText;
        QString ClientTimeoutText;
        // The time limit TimeoutText names, in ms (0: none), and how long a statement may run
        // before the client cuts its connection (0: never; see TStatementWatch).
        qint64 TimeoutMs = 0;
        qint64 ClientTimeoutMs = 0;
        // How long opening a connection may take before the client cuts it (0: as long as the
        // driver waits; see TConnectWatch), the server's TCP port the open connects to, and the
        // error of an open cut there.
        qint64 ConnectTimeoutMs = 0;
        int ConnectPort = 0;
        QString ConnectTimeoutText;
        bool Pooled = true;
        int MaximumItems = 50;
        int ExpireTimeout = 90000;

        // Which limit an error says fired: the one on a statement's answer, MySQL/MariaDB's on
        // sending, or the client's cut.
        enum class TLimit { Answer, Send, ClientCut };
        // The text of that limit; where the definition has none of its own (a limit turned
        // off), the text of one that is on.
        QString LimitText(TLimit ALimit) const;
    };

    static TLibConnectionDefs& instance();

    bool exists(const QString& name) const;
    void add(const TDefinition& definition);
    TDefinition definition(const QString& name) const;
    // Closes the idle connections of the definition and forgets it; connections still
    // handed out are closed when given back.
    void remove(const QString& name);

    // A physical connection of the definition for the calling thread: an idle one from
    // the pool, or a new one opened now. Throws Exception with the driver's message.
    QString acquire(const QString& name);
    // Gives a physical connection back to its pool (closed and removed when it failed,
    // when its definition was dropped, or when pooling is off).
    void release(const QString& name, const QString& connectionName, bool healthy);

    // Whether the server of a physical connection of the definition still answers (always
    // true for an engine without a server). Throws the definition's time limit error when
    // the server let the client limit pass without answering (it froze).
    bool isAlive(const QString& name, const QString& connectionName) const;

    // Closes expired idle connections of the calling thread.
    void expire();
    // Closes and removes every pooled connection and definition (end of program).
    void shutdown();

    // Counts for tests.
    int idleCount(const QString& name) const;
    int openCount(const QString& name) const;

    // The text of an engine error on a physical connection of a definition: the
    // engine's own, after the definition's TimeoutText when the error is a time limit
    // that fired or a server that stopped answering. A connection such an error left
    // unusable is closed, not pooled, when it is given back.
    static QString ErrorText(const QSqlDatabase& ADatabase, const QSqlError& AError);

    // The client limit of the definition of a physical connection (0 for none), and the
    // mark that the limit ran out and the connection was cut: an error on it then reads as
    // the limit's, and it is closed when given back.
    qint64 clientTimeoutOf(const QString& connectionName) const;
    void markCut(const QString& connectionName);

    // The calling thread ends: its idle connections are closed now, the ones it lent out
    // when they come back.
    void threadFinished(quint64 threadKey);

private:
    TLibConnectionDefs() = default;
    ~TLibConnectionDefs();
    struct TPooled
    {
        QString connectionName;
        qint64 idleSince = 0;
        quint64 thread = 0;
    };
    struct TEntry
    {
        TDefinition definition;
        QList<TPooled> idle;
        QHash<QString, quint64> inUse; // connection name -> thread key (0: the thread ended)
        QSet<QString> broken; // lent out and known to be unusable
        QSet<QString> cut; // lent out and cut by the client's time limit
    };
    void markBroken(const QString& connectionName);
    void closeConnection(const QString& connectionName);
    void expireLocked(std::unique_lock<std::recursive_mutex>& lock, QList<QString>& toClose);
    QString limitTextOf(const QString& connectionName, TDefinition::TLimit limit) const;
    bool wasCut(const QString& connectionName) const;

    mutable std::recursive_mutex FMutex;
    QHash<QString, TEntry> FEntries;
    quint64 FSerial = 0;
};
