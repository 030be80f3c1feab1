#pragma once

#include "hub/restapireader/transport.h"

// The production transport: libcurl's easy interface, blocking, one connection per
// request. HTTP/1.1 only (the reason phrase is read from the status line), http and
// https only, TLS peer and host verified, the URL's path sent as given, redirects
// followed with only the final answer's headers kept.
class TRESTTransportCurl : public IRESTTransport
{
public:
    static constexpr int DefaultConnectTimeoutMs = 30000;
    static constexpr int DefaultTotalTimeoutMs = 120000;

    TRESTTransportCurl(int AConnectTimeoutMs = DefaultConnectTimeoutMs, int ATotalTimeoutMs = DefaultTotalTimeoutMs);

    int ConnectTimeoutMs() const { return FConnectTimeoutMs; }
    int TotalTimeoutMs() const { return FTotalTimeoutMs; }

    TRESTTransportReply Perform(const TRESTTransportRequest& ARequest) override;

private:
    int FConnectTimeoutMs;
    int FTotalTimeoutMs;
};
