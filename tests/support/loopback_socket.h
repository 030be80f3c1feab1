// A listening TCP socket on loopback, for tests that play a peer by hand (a server that
// records the bytes or closes every connection).
#pragma once

#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

// Listens on 127.0.0.1 on a free port, which APort receives; returns the descriptor. Throws
// std::runtime_error when it cannot.
inline int ListenOnLoopback(quint16& APort, int ABacklog = 8)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, ABacklog) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error("cannot listen on loopback");
    }
    APort = ntohs(address.sin_port);
    return fd;
}
