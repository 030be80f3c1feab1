// The libcurl transport over real loopback HTTP, against the platform simulator answering through its hook.
#include "hub/restapireader/basic.h"
#include "hub/restapireader/transport_curl.h"

#include "support/hub/oskelt_simulator.h"
#include "support/loopback_socket.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace {

// Takes one connection and keeps the request's bytes as they arrived (the HTTP server of the simulator drops a
// header whose value is empty, so it cannot show one), then answers 204.
class WireCapture
{
public:
    // Accepts a single connection on a loopback listener with a backlog of 1. It reads only up to
    // the blank line that ends the headers, then answers 204 with no body and closes.
    WireCapture()
    {
        m_fd = ListenOnLoopback(m_port, 1);
        m_thread = std::thread([this] {
            // If the destructor shuts the listener down before any client connects, accept fails
            // and the thread ends, so the join cannot hang.
            const int client = ::accept(m_fd, nullptr, nullptr);
            if (client < 0)
                return;
            char buffer[4096];
            // Stops at the end of the headers or at EOF or error; any request body is left unread.
            while (!bytes.contains("\r\n\r\n")) {
                const ssize_t n = ::read(client, buffer, sizeof(buffer));
                if (n <= 0)
                    break;
                bytes.append(buffer, n);
            }
            // sizeof counts the closing NUL, hence the minus one on write.
            const char reply[] = "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            [[maybe_unused]] ssize_t written = ::write(client, reply, sizeof(reply) - 1);
            ::close(client);
        });
    }
    // Shutdown comes before join to wake a blocked accept, and close comes after join so the
    // thread never touches a closed descriptor.
    ~WireCapture()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        ::close(m_fd);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/wire").arg(m_port); }
    // Read only after the request returned.
    QByteArray bytes;

private:
    int m_fd = -1;
    quint16 m_port = 0;
    std::thread m_thread;
};

class CurlTransportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only paths whose first segment is t are answered here; anything else returns nullopt to
        // the simulator. redirect sends a 302 to /t/final plus an extra header that must not
        // survive. ftp redirects to a non-HTTP scheme. deflate sends a zlib body. Every other path
        // echoes the request body next to a non-ASCII string, with 201 for created.
        simulator.setHook([this](const OskeltSimulator::Request& request) -> std::optional<OskeltSimulator::Reply> {
            if (request.segments.empty() || request.segments[0] != "t")
                return std::nullopt;
            if (request.segments.size() > 1 && request.segments[1] == "redirect") {
                OskeltSimulator::Reply reply;
                reply.status = 302;
                reply.headers = { { "Location", "/t/final" }, { "X-First", "1" } };
                return reply;
            }
            if (request.segments.size() > 1 && request.segments[1] == "ftp") {
                OskeltSimulator::Reply reply;
                reply.status = 302;
                reply.headers = { { "Location", "ftp://127.0.0.1/x" } };
                return reply;
            }
            if (request.segments.size() > 1 && request.segments[1] == "deflate") {
                // zlib-wrapped deflate: qCompress minus its 4-byte length prefix.
                OskeltSimulator::Reply reply;
                // qCompress puts a 4-byte length before a zlib stream; dropping it leaves exactly
                // the zlib-wrapped form HTTP deflate uses.
                reply.body = qCompress(QByteArray(R"({"modo":"deflate"})")).mid(4).toStdString();
                reply.headers = { { "Content-Encoding", "deflate" } };
                return reply;
            }
            OskeltSimulator::Reply reply;
            reply.contentType = "application/json"; // the server compresses only this exact type
            reply.status = request.segments.size() > 1 && request.segments[1] == "created" ? 201 : 200;
            reply.body = TJSON { { "eco", request.body }, { "texto", "ação" } }.dump();
            return reply;
        });
        simulator.start();
    }

    // A request to the simulator that offers gzip and carries no headers or body.
    TRESTTransportRequest request(const QString& method, const QString& path) const
    {
        TRESTTransportRequest r;
        r.Method = method;
        r.URL = simulator.baseUrl() + path;
        r.AcceptEncoding = QStringLiteral("gzip");
        return r;
    }

    // Returns the first reply header whose name matches in any case, or nullopt if none does.
    static std::optional<QString> replyHeader(const TRESTTransportReply& reply, const QString& name)
    {
        for (const auto& h : reply.Headers) {
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        }
        return std::nullopt;
    }

    OskeltSimulator simulator;
    TRESTTransportCurl transport { 2000, 5000 };
};

} // namespace

// A 2 MiB POST body is large enough that libcurl would normally add Expect: 100-continue. The
// server must see no Expect header, a Content-Length equal to the body size, and the header value
// with its blank intact.
TEST_F(CurlTransportTest, HeadersGoOutAsGivenWithoutExpect)
{
    TRESTTransportRequest r = request(QStringLiteral("POST"), QStringLiteral("t/created"));
    r.Headers = { { QStringLiteral("x-id-empresa"), QStringLiteral("emp 1") },
        { QStringLiteral("Content-Type"), QStringLiteral("application/json") } };
    r.HasBody = true;
    r.Body = QByteArray(2 * 1024 * 1024, 'a');
    const TRESTTransportReply reply = transport.Perform(r);
    EXPECT_EQ(reply.StatusCode, 201);
    EXPECT_EQ(reply.ReasonPhrase, QStringLiteral("Created"));

    const OskeltSimulator::Request got = simulator.lastRequest();
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.header("x-id-empresa"), "emp 1");
    EXPECT_FALSE(got.hasHeader("Expect"));
    EXPECT_EQ(got.header("Content-Length"), std::to_string(2 * 1024 * 1024));
    EXPECT_EQ(got.body.size(), size_t(2 * 1024 * 1024));
}

// Uses WireCapture rather than the simulator so the raw request line shows the header with nothing
// after the colon. The second header checks that the following line is still intact.
TEST_F(CurlTransportTest, AnEmptyHeaderValueIsStillSent)
{
    WireCapture wire;
    TRESTTransportRequest r;
    r.Method = QStringLiteral("GET");
    r.URL = wire.url();
    r.Headers = { { QStringLiteral("x-empty"), QString() }, { QStringLiteral("x-id-erp"), QStringLiteral("9") } };
    const TRESTTransportReply reply = transport.Perform(r);
    EXPECT_EQ(reply.StatusCode, 204);
    EXPECT_EQ(reply.ReasonPhrase, QStringLiteral("No Content"));
    EXPECT_TRUE(wire.bytes.startsWith("GET /wire HTTP/1.1\r\n")) << wire.bytes.constData();
    EXPECT_TRUE(wire.bytes.contains("\r\nx-empty:\r\n")) << wire.bytes.constData();
    EXPECT_TRUE(wire.bytes.contains("\r\nx-id-erp: 9\r\n"));
}

// PUT, POST and PATCH with no body still announce a length of 0 and add no Content-Type. GET sends
// no Content-Length at all.
TEST_F(CurlTransportTest, PutAndPostWithoutBodySendAZeroLength)
{
    for (const QString& method : { QStringLiteral("PUT"), QStringLiteral("POST"), QStringLiteral("PATCH") }) {
        transport.Perform(request(method, QStringLiteral("t/x")));
        const OskeltSimulator::Request got = simulator.lastRequest();
        EXPECT_EQ(got.method, method.toStdString());
        EXPECT_EQ(got.header("Content-Length"), "0") << method.toStdString();
        EXPECT_FALSE(got.hasHeader("Content-Type")) << method.toStdString();
    }
    transport.Perform(request(QStringLiteral("DELETE"), QStringLiteral("t/x")));
    EXPECT_EQ(simulator.lastRequest().method, "DELETE");
    transport.Perform(request(QStringLiteral("GET"), QStringLiteral("t/x")));
    EXPECT_FALSE(simulator.lastRequest().hasHeader("Content-Length"));
}

// gzip is decoded while the Content-Encoding header stays in the reply. A deflate answer is
// decoded too, even though the request offered only gzip.
TEST_F(CurlTransportTest, CompressedAnswersAreDecoded)
{
    const TRESTTransportReply gzip = transport.Perform(request(QStringLiteral("GET"), QStringLiteral("t/x")));
    EXPECT_EQ(simulator.lastRequest().header("Accept-Encoding"), "gzip");
    EXPECT_EQ(replyHeader(gzip, QStringLiteral("Content-Encoding")), QStringLiteral("gzip"));
    EXPECT_EQ(TJSON::parse(gzip.Body.toStdString())["texto"], "ação");

    const TRESTTransportReply deflate = transport.Perform(request(QStringLiteral("GET"), QStringLiteral("t/deflate")));
    EXPECT_EQ(deflate.Body, QByteArray(R"({"modo":"deflate"})"));
}

// The redirect is followed, and neither the 302's Location nor its X-First header reach the reply.
TEST_F(CurlTransportTest, OnlyTheFinalAnswerOfARedirectIsKept)
{
    const TRESTTransportReply reply = transport.Perform(request(QStringLiteral("GET"), QStringLiteral("t/redirect")));
    EXPECT_EQ(reply.StatusCode, 200);
    EXPECT_EQ(reply.ReasonPhrase, QStringLiteral("OK"));
    EXPECT_EQ(replyHeader(reply, QStringLiteral("Location")), std::nullopt);
    EXPECT_EQ(replyHeader(reply, QStringLiteral("X-First")), std::nullopt);
    EXPECT_EQ(simulator.lastRequest().path, "/t/final");
}

// Dot segments are not collapsed; the server receives the path exactly as written.
TEST_F(CurlTransportTest, ThePathIsSentAsGiven)
{
    transport.Perform(request(QStringLiteral("GET"), QStringLiteral("t/a/./b/../c")));
    EXPECT_EQ(simulator.lastRequest().target, "/t/a/./b/../c");
}

// A file URL and a URL with no scheme are refused as request errors before anything is sent. A
// redirect to ftp is only found in flight, so it is a transport error.
TEST_F(CurlTransportTest, OnlyHttpAndHttpsAreSpoken)
{
    TRESTTransportRequest r = request(QStringLiteral("GET"), QString());
    r.URL = QStringLiteral("file:///etc/passwd");
    EXPECT_THROW(transport.Perform(r), ERESTRequestError);
    r.URL = QStringLiteral("127.0.0.1/x");
    EXPECT_THROW(transport.Perform(r), ERESTRequestError);
    EXPECT_THROW(transport.Perform(request(QStringLiteral("GET"), QStringLiteral("t/ftp"))), ERESTTransportError);
}

TEST_F(CurlTransportTest, ControlCharactersInHeadersAndURLsAreRefused)
{
    // A NUL would cut the line short where libcurl reads it; the others reach servers and logs as they are.
    const QString controls[]
        = { QStringLiteral("1\nx-b: 2"), QStringLiteral("1\r"), QString(QChar(0)) + "x", QStringLiteral("a\x01"),
              QStringLiteral("\x1b[31m"), QStringLiteral("a\x1f"), QStringLiteral("a\x7f"), QStringLiteral("a\u0085") };
    // Each control character is refused in a header value, in a header name and in the URL. The
    // request count of 0 afterwards shows none of them reached the server.
    for (const QString& control : controls) {
        TRESTTransportRequest r = request(QStringLiteral("GET"), QStringLiteral("t/x"));
        r.Headers = { { QStringLiteral("x-a"), control } };
        EXPECT_THROW(transport.Perform(r), ERESTRequestError) << control.toStdString();
        r.Headers = { { QStringLiteral("x-a") + control, QStringLiteral("1") } };
        EXPECT_THROW(transport.Perform(r), ERESTRequestError) << control.toStdString();
        r.Headers.clear();
        r.URL += control;
        EXPECT_THROW(transport.Perform(r), ERESTRequestError) << control.toStdString();
    }
    EXPECT_EQ(simulator.requestCount(), 0u);

    // Tab is the one control character a header value may carry, and it arrives unchanged.
    TRESTTransportRequest tab = request(QStringLiteral("GET"), QStringLiteral("t/x"));
    tab.Headers = { { QStringLiteral("x-a"), QStringLiteral("a\tb") } };
    EXPECT_EQ(transport.Perform(tab).StatusCode, 200);
    EXPECT_EQ(simulator.lastRequest().header("x-a"), "a\tb");
}

// UserName and Password go out as an Authorization header using the Basic scheme.
TEST_F(CurlTransportTest, BasicAuthentication)
{
    TRESTTransportRequest r = request(QStringLiteral("GET"), QStringLiteral("t/x"));
    r.UserName = QStringLiteral("user");
    r.Password = QStringLiteral("pass");
    transport.Perform(r);
    EXPECT_EQ(simulator.lastRequest().header("Authorization"), "Basic dXNlcjpwYXNz");
}

// Three ways of getting no answer: the server closes the connection, the server hangs past a 300
// ms timeout, and the port is refused after stop. Each raises ERESTTransportError, and the hang
// must end well under 4 s. releaseHangs lets the simulator let go of the held connection.
TEST_F(CurlTransportTest, NoAnswerIsATransportError)
{
    simulator.closeNextConnections(1);
    EXPECT_THROW(transport.Perform(request(QStringLiteral("GET"), QStringLiteral("t/x"))), ERESTTransportError);

    simulator.hangNext(1);
    TRESTTransportRequest r = request(QStringLiteral("GET"), QStringLiteral("t/x"));
    r.TimeoutMs = 300;
    QElapsedTimer timer;
    timer.start();
    EXPECT_THROW(transport.Perform(r), ERESTTransportError);
    EXPECT_LT(timer.elapsed(), 4000);
    simulator.releaseHangs();

    const int port = simulator.port();
    simulator.stop();
    TRESTTransportRequest refused;
    refused.Method = QStringLiteral("GET");
    refused.URL = QStringLiteral("http://127.0.0.1:%1/t/x").arg(port);
    try {
        transport.Perform(refused);
        ADD_FAILURE() << "a closed port answered";
    } catch (const ERESTTransportError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Falha na requisição REST: "))) << e.what();
    }
}

// The full reader path over curl: the JSON body goes out with Content-Type application/json, and
// the hook echoes it back as a string under eco. This shows the body was sent as compact UTF-8.
TEST_F(CurlTransportTest, ReaderOverCurlReadsTheSimulatorsAnswer)
{
    TRAReaderBasic reader;
    reader.SetTransport(std::make_shared<TRESTTransportCurl>(2000, 5000));
    reader.ProductionBaseURL(simulator.baseUrl());
    reader.setResourceBaseValue(QStringLiteral("t/created"));
    reader.setBody(TJSON { { "nome", "São" } });
    reader.POST();
    TRAReaderResponse& response = reader.Response();
    EXPECT_EQ(response.StatusCode(), 201);
    EXPECT_EQ(response.StatusText(), QStringLiteral("Created"));
    EXPECT_EQ(response.JSON()["eco"], "{\"nome\":\"São\"}");
    EXPECT_EQ(simulator.lastRequest().header("Content-Type"), "application/json");
}

// With keep-alive on and no hook, the simulator answers v2/pedido with 401. All four requests,
// whatever their method, come from one client port, so one connection was reused.
TEST(CurlTransport, RequestsReuseTheOpenConnection)
{
    OskeltSimulator::Config config;
    config.keepAlive = true;
    OskeltSimulator simulator(config);
    simulator.start();
    {
        TRESTTransportCurl transport(2000, 5000);
        for (const char* method : { "GET", "POST", "PUT", "GET" }) {
            TRESTTransportRequest r;
            r.Method = QString::fromLatin1(method);
            r.URL = simulator.baseUrl() + QStringLiteral("v2/pedido");
            EXPECT_EQ(transport.Perform(r).StatusCode, 401);
        }
        const auto requests = simulator.requests();
        ASSERT_EQ(requests.size(), 4u);
        for (const auto& request : requests)
            EXPECT_EQ(request.remotePort, requests.front().remotePort) << request.method;
    }
    // The transport closed its connection: the server's stop does not wait on it.
    simulator.stop();
}
