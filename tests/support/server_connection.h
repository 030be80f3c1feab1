// The system's connection object configured for a test server of one engine kind.
#pragma once

#include "core/library/database/connection.h"
#include "support/servers.h"

#include <memory>

inline std::unique_ptr<TLibDatabaseConnection> ServerConnection(
    TTypeDatabase AEngine, const ServerInfo& AInfo, const QString& ADatabase)
{
    auto c = std::make_unique<TLibDatabaseConnection>();
    c->Configure(AEngine);
    c->setServer(AInfo.host);
    c->setPort(QString::number(AInfo.port));
    c->setUserName(AInfo.user);
    c->setPassword(AInfo.password);
    c->setDatabase(ADatabase);
    return c;
}

// A server engine a test freezes, with the key of "Tarvo.ini"'s [Database] that limits its statements.
struct FrozenServerCase
{
    const char* name;
    ServerKind kind;
    TTypeDatabase engine;
    const char* key;
};

// The failure of a new connection whose server let the limit of "Tarvo.ini"'s [Database] AKey (AMinutes as the
// message shows them) pass without answering.
inline QString ConnectLimitText(const char* AMinutes, const char* AKey)
{
    return QStringLiteral("O servidor do banco de dados não respondeu à conexão (tempo limite de %1 minuto(s): "
                          "[Database] %2 em Tarvo.ini)")
        .arg(QString::fromUtf8(AMinutes), QString::fromLatin1(AKey));
}

inline constexpr FrozenServerCase kFrozenServerCases[]
    = { { "postgres", ServerKind::Postgres, tdPostgreSQL, "StatementTimeoutMinutes" },
          { "mariadb", ServerKind::MariaDb, tdMariaDB, "ReadTimeoutMinutes" } };

// Thaws a frozen server however the test ends, so that it can be stopped.
struct Thaw
{
    const ServerInfo& server;
    ~Thaw() { TestServers::thaw(server); }
};
