#pragma once

#include "hub/restapireader/transport.h"

#include <mutex>
#include <vector>

// The production transport: libcurl's easy interface, blocking. Easy handles are kept
// between requests, each with its open connections, so a run's requests to the platform
// reuse one keep-alive connection instead of a new TCP and TLS handshake per record.
// HTTP/1.1 only (the reason phrase is read from the status line), http and
// https only, TLS peer and host verified, redirects followed with only the final
// answer's headers kept.
class TRESTTransportCurl : public IRESTTransport
{
public:
    static constexpr int DefaultConnectTimeoutMs = 30000;
    static constexpr int DefaultTotalTimeoutMs = 120000;

    TRESTTransportCurl(int AConnectTimeoutMs = DefaultConnectTimeoutMs, int ATotalTimeoutMs = DefaultTotalTimeoutMs);
    ~TRESTTransportCurl() override;
    TRESTTransportCurl(const TRESTTransportCurl&) = delete;
    TRESTTransportCurl& operator=(const TRESTTransportCurl&) = delete;

    int ConnectTimeoutMs() const { return FConnectTimeoutMs; }
    int TotalTimeoutMs() const { return FTotalTimeoutMs; }

    TRESTTransportReply Perform(const TRESTTransportRequest& ARequest) override;

private:
    // An idle handle, or a new one; nullptr when libcurl cannot make one.
    void* TakeHandle();
    void GiveBack(void* AHandle);

    int FConnectTimeoutMs;
    int FTotalTimeoutMs;
    std::mutex FMutex;
    // One per request running at the same time (in practice one).
    std::vector<void*> FIdle;
};
