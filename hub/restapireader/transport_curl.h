#pragma once

#include "hub/restapireader/transport.h"

#include <mutex>
#include <vector>

// The production transport: libcurl's easy interface, blocking. Easy handles are kept
// between requests, each with its open connections, so a run's requests to the platform
// reuse one keep-alive connection instead of a new TCP and TLS handshake per record.
// HTTP/1.1 only (the reason phrase is read from the status line), http and https only,
// TLS peer and host verified, the URL's path sent as given, redirects followed with only
// the final answer's headers kept, the answer's size capped.
class TRESTTransportCurl : public IRESTTransport
{
public:
    static constexpr int DefaultConnectTimeoutMs = 30000;
    static constexpr int DefaultTotalTimeoutMs = 120000;

    // AMaxResponseBytes 0: the installation's setting ([REST] MaxResponseMB), read at every request.
    TRESTTransportCurl(int AConnectTimeoutMs = DefaultConnectTimeoutMs, int ATotalTimeoutMs = DefaultTotalTimeoutMs,
        qint64 AMaxResponseBytes = 0);
    ~TRESTTransportCurl() override;
    TRESTTransportCurl(const TRESTTransportCurl&) = delete;
    TRESTTransportCurl& operator=(const TRESTTransportCurl&) = delete;

    int ConnectTimeoutMs() const { return FConnectTimeoutMs; }
    int TotalTimeoutMs() const { return FTotalTimeoutMs; }
    // The largest answer body accepted, after content decoding; a larger one ends the transfer
    // as soon as it shows and the request fails with ResponseTooLargeMessage.
    qint64 MaxResponseBytes() const;
    static QString ResponseTooLargeMessage(qint64 AMaxResponseBytes);

    TRESTTransportReply Perform(const TRESTTransportRequest& ARequest) override;

private:
    // An idle handle, or a new one; nullptr when libcurl cannot make one.
    void* TakeHandle();
    void GiveBack(void* AHandle);

    int FConnectTimeoutMs;
    int FTotalTimeoutMs;
    qint64 FMaxResponseBytes;
    std::mutex FMutex;
    // One per request running at the same time (in practice one).
    std::vector<void*> FIdle;
};
