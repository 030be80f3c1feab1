#pragma once

#include "core/runtime/exception.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>

// The one HTTP exchange the REST layer needs: a request goes out, the final answer
// comes back, or the exchange fails with ERESTTransportError. The readers reach the
// network only through this interface, so tests can put a recording fake in its place.

using TRESTHeaderList = QList<QPair<QString, QString>>;

struct TRESTTransportRequest
{
    QString Method; // "GET", "POST", ...
    QString URL; // absolute http or https URL, query included
    TRESTHeaderList Headers; // in the order they go out; Content-Type among them when a body has one
    bool HasBody = false;
    QByteArray Body;
    QString AcceptEncoding; // empty: no Accept-Encoding and no decompression
    int TimeoutMs = 0; // 0: the transport's own default
    QString UserName; // HTTP basic authentication when both are set
    QString Password;
};

struct TRESTTransportReply
{
    int StatusCode = 0;
    QString ReasonPhrase;
    TRESTHeaderList Headers; // the final answer's headers, as received
    QByteArray Body; // after content decoding (gzip, deflate)
};

// A request that could not be made or got no HTTP answer.
LIB_EXCEPTION_KIND(ERESTTransportError, Exception)
// A request the REST layer refuses to send (a header with a control character, a URL that
// is not http or https).
LIB_EXCEPTION_KIND(ERESTRequestError, Exception)

class IRESTTransport
{
public:
    virtual ~IRESTTransport() = default;
    // Blocks until the final answer; throws ERESTTransportError when none arrives.
    virtual TRESTTransportReply Perform(const TRESTTransportRequest& ARequest) = 0;
};

class TRESTTransport
{
public:
    // The transport every request uses unless it was given its own: libcurl by default.
    static std::shared_ptr<IRESTTransport> Default();
    // Installs another default (nullptr restores libcurl). Thread-safe.
    static void SetDefault(std::shared_ptr<IRESTTransport> ATransport);

    // Refuses what must never reach the wire: a name that is empty or holds a control
    // character or a colon, a value with a control character other than tab.
    static void CheckHeader(const QString& AName, const QString& AValue);
    // Refuses a URL whose scheme is not http or https, or that holds a blank or a control
    // character.
    static void CheckURL(const QString& AURL);
};
