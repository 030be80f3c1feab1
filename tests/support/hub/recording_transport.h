// A transport for reader tests: it records every request the REST layer would send and answers from a script
// (or 200 with an empty JSON object), or fails like a network that cannot be reached.
#pragma once

#include "hub/restapireader/transport.h"

#include <deque>
#include <mutex>
#include <optional>
#include <vector>

class RecordingTransport : public IRESTTransport
{
public:
    TRESTTransportReply Perform(const TRESTTransportRequest& request) override;

    // Answers the next request with this reply (queued in order).
    void enqueue(TRESTTransportReply reply);
    // Shorthand: status, body, content type and extra headers.
    void enqueue(int status, const QByteArray& body, const QString& contentType = QStringLiteral("application/json"),
        const TRESTHeaderList& headers = {});
    // The next request fails with ERESTTransportError carrying this message.
    void failNext(const QString& message);

    std::vector<TRESTTransportRequest> requests() const;
    TRESTTransportRequest last() const;
    int count() const;

    // The value of the first header of that name in a request; nullopt when absent.
    static std::optional<QString> header(const TRESTTransportRequest& request, const QString& name);

private:
    mutable std::mutex m_mutex;
    std::vector<TRESTTransportRequest> m_requests;
    std::deque<std::optional<TRESTTransportReply>> m_script; // nullopt: fail
    std::deque<QString> m_failures;
};
