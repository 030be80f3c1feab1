#pragma once

#include <QSqlDatabase>
#include <QtGlobal>

// A time limit the client keeps on the statements of a server engine, whatever the server
// does: a server that froze (stopped, not gone) still answers TCP keepalives, so neither
// its own statement limit nor the connection's keepalives ever end the wait. While a watch
// lives, a statement on its connection that runs past the client limit of the connection's
// definition has the connection cut from this side, from a thread of the watch's own, so
// the blocked call returns with an error. The pool then reads that error as the
// definition's time limit and closes the connection instead of pooling it
// (TLibConnectionDefs::ErrorText). A connection without such a limit (SQLite, embedded
// Firebird, a limit turned off) costs a watch nothing.
class TStatementWatch
{
public:
    explicit TStatementWatch(const QSqlDatabase& ADatabase);
    ~TStatementWatch();
    TStatementWatch(const TStatementWatch&) = delete;
    TStatementWatch& operator=(const TStatementWatch&) = delete;

    // Whether the limit ran out and the connection was cut.
    bool Cut() const;

private:
    quint64 FId = 0;
};

// The same kind of limit on opening a connection to a server: while a watch lives, an open that
// runs past ALimitMs has the TCP connections to the server's port that this process made since
// the watch began cut, so the blocked open returns with an error. For a driver that keeps no
// bound of its own on an open (Firebird's client waits minutes on a server that accepted the
// connection and answers nothing), or a longer one. The cut takes every such connection of the
// process, also one that another thread opened to the same server meanwhile. A watch without a
// limit or a port costs nothing.
class TConnectWatch
{
public:
    TConnectWatch(const QSqlDatabase& ADatabase, qint64 ALimitMs, int APort);
    ~TConnectWatch();
    TConnectWatch(const TConnectWatch&) = delete;
    TConnectWatch& operator=(const TConnectWatch&) = delete;

    // Ends the watch (nothing is cut after it returns): whether the limit ran out and the open
    // was cut.
    bool Finish();

private:
    quint64 FId = 0;
    bool FCut = false;
};

// The socket of an open PostgreSQL or MySQL/MariaDB connection, taken from its client
// library; -1 for other engines or when the library does not tell.
int NativeSocket(const QSqlDatabase& ADatabase);
