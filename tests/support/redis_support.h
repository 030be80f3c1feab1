// Redis helpers for tests: how many subscribers a channel has, and a loopback port no
// server listens on.
#pragma once

#include "support/gui_wait.h"
#include "support/servers.h"

#include <arpa/inet.h>
#include <hiredis/hiredis.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A loopback port nobody listens on (bound for a moment, then released).
inline quint16 ClosedLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// The subscribers the server counts on a channel, asked over a connection of the test's
// own; -1 when the server cannot be asked.
inline long long RedisSubscribers(const ServerInfo& AServer, const QString& AChannel)
{
    redisContext* context = redisConnect(AServer.host.toUtf8().constData(), AServer.port);
    if (!context || context->err) {
        redisFree(context);
        return -1;
    }
    if (!AServer.password.isEmpty())
        freeReplyObject(redisCommand(context, "AUTH %s", AServer.password.toUtf8().constData()));
    const QByteArray channel = AChannel.toUtf8();
    auto* reply = static_cast<redisReply*>(
        redisCommand(context, "PUBSUB NUMSUB %b", channel.constData(), size_t(channel.size())));
    long long count = -1;
    if (reply && reply->type == REDIS_REPLY_ARRAY && reply->elements == 2)
        count = reply->element[1]->integer;
    freeReplyObject(reply);
    redisFree(context);
    return count;
}

// Serves the event loop until the channel has ACount subscribers (bounded).
inline bool WaitRedisSubscribers(const ServerInfo& AServer, const QString& AChannel, long long ACount)
{
    return WaitFor([&] { return RedisSubscribers(AServer, AChannel) == ACount; }, 10000);
}
