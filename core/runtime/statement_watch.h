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

// The socket of an open PostgreSQL or MySQL/MariaDB connection, taken from its client
// library; -1 for other engines or when the library does not tell.
int NativeSocket(const QSqlDatabase& ADatabase);
