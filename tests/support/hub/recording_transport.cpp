/*
 * Records every request under the mutex, then answers from a queue in arrival order. A queued
 * nullopt stands for a failure whose message sits at the same position in a second queue, so
 * failNext must push to both together to keep them in step. When the queue is empty, the answer is
 * 200 with an empty JSON object.
 */
#include "support/hub/recording_transport.h"

TRESTTransportReply RecordingTransport::Perform(const TRESTTransportRequest& request)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.push_back(request);
    // With no scripted answer left, any request succeeds with "{}", so a test that only inspects
    // requests needs to enqueue nothing.
    if (m_script.empty()) {
        TRESTTransportReply reply;
        reply.StatusCode = 200;
        reply.ReasonPhrase = QStringLiteral("OK");
        reply.Headers.append({ QStringLiteral("Content-Type"), QStringLiteral("application/json") });
        reply.Body = "{}";
        return reply;
    }
    std::optional<TRESTTransportReply> next = std::move(m_script.front());
    m_script.pop_front();
    // A nullopt entry came from failNext, which queued one message with it, so the front message
    // belongs to this entry; the request is logged before the throw.
    if (!next) {
        const QString message = m_failures.front();
        m_failures.pop_front();
        throw ERESTTransportError(message);
    }
    return *next;
}

void RecordingTransport::enqueue(TRESTTransportReply reply)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_script.push_back(std::move(reply));
}

void RecordingTransport::enqueue(
    int status, const QByteArray& body, const QString& contentType, const TRESTHeaderList& headers)
{
    TRESTTransportReply reply;
    reply.StatusCode = status;
    // For example, 404 gives the reason "Status 404".
    reply.ReasonPhrase = status == 200 ? QStringLiteral("OK") : QStringLiteral("Status %1").arg(status);
    // An empty content type adds no Content-Type header at all, for tests of a reply without one.
    if (!contentType.isEmpty())
        reply.Headers.append({ QStringLiteral("Content-Type"), contentType });
    reply.Headers.append(headers);
    reply.Body = body;
    enqueue(std::move(reply));
}

void RecordingTransport::failNext(const QString& message)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_script.push_back(std::nullopt);
    m_failures.push_back(message);
}

std::vector<TRESTTransportRequest> RecordingTransport::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

TRESTTransportRequest RecordingTransport::last() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // With nothing recorded, this returns a default-constructed request rather than failing.
    return m_requests.empty() ? TRESTTransportRequest() : m_requests.back();
}

int RecordingTransport::count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_requests.size());
}

std::optional<QString> RecordingTransport::header(const TRESTTransportRequest& request, const QString& name)
{
    for (const auto& h : request.Headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return std::nullopt;
}
