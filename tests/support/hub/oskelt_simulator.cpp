#include "support/hub/oskelt_simulator.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

namespace {

// Header names are compared case-insensitively through this, as HTTP requires.
std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Returns -1 for anything that is not a hex digit, which percentDecode takes as "leave the '%' as
// it is".
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Turns "%41" into 'A' and copies a malformed escape such as "%4" or "%zz" unchanged. It runs per
// segment, so an encoded '/' stays inside its segment.
std::string percentDecode(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out += char(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Other address families give -1, which matches no real port.
int portOf(const sockaddr_storage& address)
{
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return -1;
}

// cpp-httplib gives a handler no access to its socket; the server side of the connection is found by its two
// ports and shut down, so the client sees the connection end without any answer.
void shutdownConnection(int localPort, int remotePort)
{
    // Every open descriptor of this process is examined; stdin, stdout, stderr and non-sockets are
    // skipped.
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return;
    while (dirent* entry = readdir(dir)) {
        const int fd = std::atoi(entry->d_name);
        if (fd <= 2)
            continue;
        struct stat st
        {
        };
        // The sockaddr_storage buffers are large enough for both IPv4 and IPv6 addresses.
        if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode))
            continue;
        sockaddr_storage local {}, peer {};
        socklen_t localLength = sizeof(local), peerLength = sizeof(peer);
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0
            || getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
            continue;
        // The pair of local and remote ports names one accepted connection. shutdown ends it both
        // ways but leaves the descriptor open, so its owner still closes it normally.
        if (portOf(local) == localPort && portOf(peer) == remotePort) {
            ::shutdown(fd, SHUT_RDWR);
            break;
        }
    }
    closedir(dir);
}

// For "limit": Lower gives "x-ratelimit-limit", Upper gives "X-RATELIMIT-LIMIT" and Mixed gives
// "X-RateLimit-Limit". Tests use these to see whether the client matches header names
// case-insensitively.
std::string rateHeaderName(const std::string& base, OskeltSimulator::RateLimit::NameCase nameCase)
{
    // base is "limit", "remaining" or "reset"
    switch (nameCase) {
    case OskeltSimulator::RateLimit::NameCase::Lower:
        return "x-ratelimit-" + base;
    case OskeltSimulator::RateLimit::NameCase::Upper: {
        std::string s = "X-RATELIMIT-" + base;
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        return s;
    }
    case OskeltSimulator::RateLimit::NameCase::Mixed:
        return "X-RateLimit-" + std::string(1, char(std::toupper(base[0]))) + base.substr(1);
    }
    // Reached only by a value outside the enumerators, and then falls back to lower case.
    return "x-ratelimit-" + base;
}

// Bytes [offset, offset + count) of "[0,0,...,0]" of `total` bytes; a blank stands before "]" when the length
// leaves no room for one more zero.
std::string repeated(const std::string& text, size_t times)
{
    // Used for fault bodies and made-up ids; times 0 gives an empty string.
    std::string out;
    out.reserve(text.size() * times);
    for (size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

// Byte p of the array is '[' at 0, ']' at the end, '0' at odd positions and ',' at even ones. A
// total of 6 gives "[0,0 ]", because position 4 is even and second to last. A total of 5 gives
// "[0,0]". Offsets past total give an empty piece.
std::string zeroArrayPiece(size_t total, size_t offset, size_t count)
{
    std::string piece;
    piece.reserve(count);
    for (size_t p = offset; p < std::min(total, offset + count); ++p) {
        if (p == 0)
            piece += '[';
        else if (p == total - 1)
            piece += ']';
        else if (p == total - 2 && p % 2 == 0)
            piece += ' ';
        else
            piece += p % 2 ? '0' : ',';
    }
    return piece;
}

} // namespace

// ---- request

std::string OskeltSimulator::Request::header(const std::string& name) const
{
    // Returns the first matching header, or an empty string when there is none; hasHeader tells an
    // absent header from an empty one.
    const std::string wanted = lower(name);
    for (const auto& h : headers) {
        if (lower(h.first) == wanted)
            return h.second;
    }
    return std::string();
}

bool OskeltSimulator::Request::hasHeader(const std::string& name) const
{
    const std::string wanted = lower(name);
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return lower(h.first) == wanted; });
}

TJSON OskeltSimulator::Request::json() const
{
    // Parsed without exceptions, so an unparsable body reaches the callers' is_object checks
    // instead of throwing.
    return TJSON::parse(body, nullptr, false);
}

// Plain sends a Content-Length and the bytes as they are; any other mode leaves the length unset,
// so the reply is chunked. Every mode produces 256 KiB pieces until all bytes are made.
OskeltSimulator::Reply OskeltSimulator::largeJsonArray(size_t bytes, Streamed how)
{
    constexpr size_t pieceSize = 256 * 1024;
    Reply reply;
    if (how == Streamed::Plain)
        reply.length = bytes;
    if (how != Streamed::Gzip) {
        // Without compression, the offset the server reports equals the position in the plain
        // array.
        reply.stream = [bytes](size_t sent) { return zeroArrayPiece(bytes, sent, pieceSize); };
        return reply;
    }
    // The compressor keeps its state between pieces; the plain position is counted here, not by what was sent.
    struct Gzip
    {
        httplib::detail::gzip_compressor compressor;
        size_t plain = 0;
        bool finished = false;
    };
    auto gzip = std::make_shared<Gzip>();
    reply.headers.emplace_back("Content-Encoding", "gzip");
    reply.stream = [gzip, bytes](size_t) {
        std::string out;
        // The compressor may keep a whole piece in its buffer, so plain pieces are fed in until
        // some output comes or the last piece has been flushed. An empty result after that ends
        // the chunked stream.
        while (out.empty() && !gzip->finished) {
            const std::string piece = zeroArrayPiece(bytes, gzip->plain, pieceSize);
            gzip->plain += piece.size();
            gzip->finished = gzip->plain >= bytes;
            gzip->compressor.compress(piece.data(), piece.size(), gzip->finished, [&](const char* data, size_t n) {
                out.append(data, n);
                return true;
            });
        }
        return out;
    };
    return reply;
}

// ---- life cycle

OskeltSimulator::OskeltSimulator()
    : OskeltSimulator(Config())
{
}

// The configured company is always known to GET /v1/empresa; an ERP is known only when one is
// configured.
OskeltSimulator::OskeltSimulator(Config config)
    : m_config(std::move(config))
{
    m_empresas.insert(m_config.companyId);
    if (!m_config.erpId.empty())
        m_erps.insert(m_config.erpId);
}

OskeltSimulator::~OskeltSimulator()
{
    stop();
}

// A second start without stop throws rather than replacing the running server.
void OskeltSimulator::start(int port)
{
    if (m_server)
        throw std::runtime_error("the simulator is already running");
    // A connection closed under a pending answer must not kill the process when the server writes to it.
    std::signal(SIGPIPE, SIG_IGN);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Cleared so that hangs wait normally again after a previous stop.
        m_stopping = false;
    }
    m_server = std::make_unique<httplib::Server>();
    // One request per connection unless asked: stop() then never waits on an idle keep-alive connection.
    m_server->set_keep_alive_max_count(m_config.keepAlive ? 100000 : 1);
    m_server->set_keep_alive_timeout(m_config.keepAlive ? 5 : 1);
    // An answer goes out as two writes (head, body): without this the body waits for the
    // client's delayed acknowledgement of the head, 40 ms per request on a kept connection.
    m_server->set_tcp_nodelay(true);
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
    m_server->Get(".*", handler);
    m_server->Post(".*", handler);
    m_server->Put(".*", handler);
    m_server->Delete(".*", handler);
    m_server->Patch(".*", handler);
    // Port 0 lets the system choose a free port, which baseUrl then reports.
    if (port == 0) {
        m_port = m_server->bind_to_any_port("127.0.0.1");
    } else {
        m_port = m_server->bind_to_port("127.0.0.1", port) ? port : -1;
    }
    if (m_port <= 0) {
        m_server.reset();
        throw std::runtime_error("the simulator could not listen on 127.0.0.1:" + std::to_string(port));
    }
    // The socket listens from bind on, so requests made before the loop starts simply wait in the backlog.
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() only reaches a server whose loop runs, so start returns once it does.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls every millisecond for up to ten seconds; if the loop is still not running, the thread
    // is stopped and joined before throwing.
    while (!m_server->is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!m_server->is_running()) {
        m_server->stop();
        m_thread.join();
        m_server.reset();
        throw std::runtime_error("the simulator's server loop did not start");
    }
}

// Does nothing when no server runs, so the destructor may call it after an explicit stop.
void OskeltSimulator::stop()
{
    if (!m_server)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    // Waking hung handlers before stopping the server lets them answer and finish, so joining the
    // listen thread does not wait out their hang limits.
    m_hangChanged.notify_all();
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
    m_server.reset();
}

// Ends with a slash, so clients join relative paths such as "v2/produto" onto it.
QString OskeltSimulator::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_port);
}

// ---- state

TJSON OskeltSimulator::sampleOrder(const std::string& id)
{
    // A fixed order whose totals agree: items 21.0 plus 5.25 give valor_produtos 26.25, and minus
    // the 2.5 coupon with no delivery fee give valor_total 23.75. The null status_saiu_entrega and
    // the empty status strings exercise how the client reads absent values.
    TJSON item1 = { { "codigo", "7891000100103" }, { "quantidade", 2 }, { "vr_unitario", 10.5 }, { "vr_total", 21.0 } };
    TJSON item2 = { { "codigo", "123" }, { "quantidade", 1 }, { "vr_unitario", 5.25 }, { "vr_total", 5.25 } };
    TJSON order = TJSON::object();
    order["id_pedido"] = id;
    order["numero_pedido"] = 4711;
    order["cliente_email"] = "maria@example.com";
    order["cliente_nome"] = "Maria D'Ávila";
    order["cliente_endereco_logradouro"] = "Rua das Flores";
    order["cliente_endereco_numero"] = "120";
    order["cliente_endereco_complemento"] = "Apto 3";
    order["cliente_endereco_referencia"] = "Perto da praça";
    order["cliente_endereco_bairro"] = "Centro";
    order["cliente_endereco_cidade"] = "São Paulo";
    order["cliente_endereco_uf"] = "SP";
    order["cliente_endereco_cep"] = "01310-100";
    order["cliente_cpf"] = "123.456.789-09";
    order["cliente_telefone"] = "(11) 98765-4321";
    order["id_cliente"] = "cli-77";
    order["forma_entrega"] = "Retirar na loja";
    order["forma_pagamento"] = "Dinheiro";
    order["nao_precisa_troco"] = false;
    order["troco_para"] = 50.0;
    order["cupom"] = "DESC10";
    order["valor_cupom"] = 2.5;
    order["valor_taxa_entrega"] = 0.0;
    order["valor_produtos"] = 26.25;
    order["valor_total"] = 23.75;
    order["status_efetuado"] = "2025-03-07 14:05:00";
    order["status_separacao"] = "2025-03-07 14:10:00";
    order["status_pronto_entrega"] = "";
    order["status_saiu_entrega"] = nullptr;
    order["status_entrega"] = "";
    order["status_sincronizado"] = "";
    order["status_cancelado"] = "";
    order["status_motivo_cancelamento"] = "";
    order["vendedor_email"] = "loja@example.com";
    order["id_vendedor"] = "vend-5";
    order["produtos"] = TJSON::array({ item1, item2 });
    return order;
}

// A repeated id replaces the body but is listed as pending only once, in the order of its first
// addition.
void OskeltSimulator::addOrder(const std::string& id, TJSON order)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_orders[id] = std::move(order);
    if (std::find(m_pending.begin(), m_pending.end(), id) == m_pending.end())
        m_pending.push_back(id);
}

// Known to GET /pedido/{id} but never listed as pending.
void OskeltSimulator::addSynchronisedOrder(const std::string& id, TJSON order)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_orders[id] = std::move(order);
    m_synchronised.insert(id);
}

void OskeltSimulator::addProduct(const std::string& id, TJSON body)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_products[id] = std::move(body);
}

// Later POSTs or PUTs of a product with this code are answered 406.
void OskeltSimulator::refuseProductCode(const std::string& codigo)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refusedCodes.insert(codigo);
}

void OskeltSimulator::addEmpresa(const std::string& id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_empresas.insert(id);
}

void OskeltSimulator::addErp(const std::string& id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_erps.insert(id);
}

// Each getter returns a copy taken under the lock, so callers may read it while handlers keep
// changing the originals.
std::map<std::string, TJSON> OskeltSimulator::products() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_products;
}

std::map<std::string, TJSON> OskeltSimulator::productValues() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_productValues;
}

std::map<std::string, TJSON> OskeltSimulator::paymentMethods() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_paymentMethods;
}

std::vector<std::string> OskeltSimulator::pendingOrders() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pending;
}

std::set<std::string> OskeltSimulator::synchronisedOrders() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_synchronised;
}

std::map<std::string, std::string> OskeltSimulator::cancelledOrders() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cancelled;
}

// ---- failure modes

void OskeltSimulator::setRateLimit(RateLimit rateLimit)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rateLimit = std::move(rateLimit);
    // Resets the counter, so "every" counts from the next request after the new setting.
    m_rateCounter = 0;
}

void OskeltSimulator::clearRateLimit()
{
    setRateLimit(RateLimit());
}

void OskeltSimulator::closeNextConnections(int count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Replaces any remaining count instead of adding to it.
    m_closeNext = count;
}

void OskeltSimulator::failNext(int status, int count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failStatus = status;
    m_failCount = count;
}

void OskeltSimulator::hangNext(int count, std::chrono::milliseconds limit)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hangCount = count;
    m_hangLimit = limit;
}

void OskeltSimulator::releaseHangs()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Each hanging handler waits for the generation to change, so one increment wakes all
        // current hangs, and later hangs wait for the next one.
        ++m_hangGeneration;
    }
    m_hangChanged.notify_all();
}

void OskeltSimulator::setHook(Hook hook)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hook = std::move(hook);
}

// ---- log

std::vector<OskeltSimulator::Request> OskeltSimulator::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_log;
}

OskeltSimulator::Request OskeltSimulator::lastRequest() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // With an empty log this gives a default Request instead of failing.
    return m_log.empty() ? Request() : m_log.back();
}

size_t OskeltSimulator::requestCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_log.size();
}

void OskeltSimulator::clearLog()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_log.clear();
}

bool OskeltSimulator::waitForRequests(size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // handle notifies m_logChanged on each logged request, so this wakes as soon as the count is
    // reached.
    return m_logChanged.wait_for(lock, timeout, [&] { return m_log.size() >= count; });
}

// ---- answering

OskeltSimulator::Reply OskeltSimulator::json(int status, const TJSON& body)
{
    Reply reply;
    reply.status = status;
    reply.body = body.dump();
    return reply;
}

OskeltSimulator::Reply OskeltSimulator::message(int status, const std::string& text)
{
    return json(status, TJSON { { "message", text } });
}

void OskeltSimulator::handle(const httplib::Request& req, httplib::Response& res)
{
    Request request;
    request.method = req.method;
    request.target = req.target;
    const std::string rawPath = req.target.substr(0, req.target.find('?'));
    // Splits the path before the query, decodes each segment and drops empty ones:
    // "/v2//produto/%41" gives v2, produto, A, and path becomes "/v2/produto/A".
    size_t start = 0;
    while (start <= rawPath.size()) {
        const size_t slash = rawPath.find('/', start);
        const std::string segment
            = rawPath.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!segment.empty())
            request.segments.push_back(percentDecode(segment));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    for (const std::string& segment : request.segments)
        request.path += "/" + segment;
    for (const auto& h : req.headers)
        request.headers.emplace_back(h.first, h.second);
    request.body = req.body;
    request.remotePort = req.remote_port;

    // Control requests are answered before logging, fault handling and activity counting, so they
    // never appear in the log, never use up a fault and never delay settle.
    if (m_config.control && !request.segments.empty() && request.segments[0] == "_sim") {
        const Reply reply = control(request);
        res.status = reply.status;
        res.set_content(reply.body, reply.contentType);
        return;
    }

    // Counted as busy until the answer is made; settle() waits for none.
    struct Activity
    {
        OskeltSimulator& simulator;
        // Runs on every exit after construction, including the closed-connection return, so
        // m_active always drops and the quiet period restarts from the end of the answer.
        ~Activity()
        {
            {
                std::lock_guard<std::mutex> lock(simulator.m_mutex);
                --simulator.m_active;
                simulator.m_lastActivity = std::chrono::steady_clock::now();
            }
            simulator.m_activityChanged.notify_all();
        }
    };
    bool close = false;
    // A creation the platform does not keep: its id is no record's.
    bool madeUp = false;
    bool hang = false;
    std::chrono::milliseconds hangLimit {};
    std::optional<Reply> reply;
    size_t seq = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_active;
        const auto now = std::chrono::steady_clock::now();
        m_lastActivity = now;
        // A request's seq is its index in m_log, which markDelivered and the filling of status and
        // createdId below rely on.
        seq = m_log.size();
        request.seq = seq;
        request.epoch = m_epoch;
        request.arrivedMs = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_made).count();
        m_log.push_back(request);
        m_logChanged.notify_all();
        // Queued faults come first, then closeNextConnections, then hangNext. failNext and the
        // rate limit act later in routeLocked, after the hook.
        if (const std::optional<Fault> fault = takeFault(request)) {
            switch (fault->kind) {
            case Fault::Kind::Close:
                close = true;
                break;
            case Fault::Kind::Hang:
                hang = true;
                hangLimit = fault->hang;
                break;
            case Fault::Kind::Status:
                // Without text, the body is the JSON message; with text, it is the text repeated,
                // sent as plain text, for example to test very long error bodies.
                if (fault->text.empty()) {
                    reply = message(fault->status, "Falha simulada do servidor");
                } else {
                    reply = Reply();
                    reply->status = fault->status;
                    reply->contentType = "text/plain; charset=utf-8";
                    reply->body = repeated(fault->text, fault->repeat);
                }
                break;
            case Fault::Kind::Created: {
                // The id carries both keys, so a product or payment-method client finds it. With
                // keep the body is stored under that id; without keep, madeUp keeps it out of
                // createdId.
                const std::string id = repeated(fault->text, fault->repeat);
                madeUp = !fault->keep;
                if (fault->keep && request.segments.size() == 2)
                    (request.segments[1] == "formapagto" ? m_paymentMethods : m_products)[id] = request.json();
                reply = json(200, TJSON { { "id_produto", id }, { "id_forma_pagto", id } });
                break;
            }
            case Fault::Kind::RateLimit:
                reply = message(429, "Too Many Requests");
                if (fault->rateLimit.sendHeaders) {
                    const auto name = fault->rateLimit.nameCase;
                    reply->headers.emplace_back(rateHeaderName("limit", name), fault->rateLimit.limit);
                    reply->headers.emplace_back(rateHeaderName("remaining", name), fault->rateLimit.remaining);
                    reply->headers.emplace_back(rateHeaderName("reset", name), fault->rateLimit.reset);
                }
                break;
            }
        } else if (m_closeNext > 0) {
            --m_closeNext;
            close = true;
        } else if (m_hangCount > 0) {
            --m_hangCount;
            hang = true;
            hangLimit = m_hangLimit;
        }
    }
    Activity activity { *this };
    if (close) {
        // No response is filled in; after the shutdown the client sees the connection end with no
        // answer.
        shutdownConnection(req.local_port, req.remote_port);
        return;
    }
    // The answer is decided on arrival; a hanging request only delivers it late.
    if (!reply)
        reply = route(request);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Request& logged = m_log[seq];
        logged.status = reply->status;
        // Only successful product or payment-method creations record createdId, including kept
        // made-up ones; these are the entries check uses to find a duplicate's creator.
        const bool created = !madeUp && request.method == "POST" && reply->status == 200 && request.segments.size() == 2
            && (request.segments[1] == "produto" || request.segments[1] == "formapagto");
        if (created) {
            const TJSON answer = TJSON::parse(reply->body, nullptr, false);
            for (const char* key : { "id_produto", "id_forma_pagto" })
                if (answer.is_object() && answer.contains(key) && answer[key].is_string())
                    logged.createdId = answer[key].get<std::string>();
        }
    }
    // Holds the already decided answer until the limit passes, releaseHangs or clearFaults changes
    // the generation, or stop sets m_stopping.
    if (hang) {
        std::unique_lock<std::mutex> lock(m_mutex);
        const int generation = m_hangGeneration;
        m_hangChanged.wait_for(lock, hangLimit, [&] { return m_stopping || m_hangGeneration != generation; });
    }
    res.status = reply->status;
    for (const auto& h : reply->headers)
        res.set_header(h.first, h.second);
    // GET answers go through set_content and are never marked delivered; only write answers carry
    // that flag.
    if (!reply->stream && request.method != "GET") {
        // A write's answer goes out through a provider, which learns whether the connection took it whole; the
        // server's own check before each write sees a client that has closed its end.
        auto body = std::make_shared<std::string>(reply->body);
        res.set_content_provider(
            body->size(), reply->contentType, [this, body, seq](size_t offset, size_t length, httplib::DataSink& sink) {
                const bool written = sink.write(body->data() + offset, std::min(length, body->size() - offset));
                // Marked delivered only when the write of the final bytes succeeded, so an answer
                // cut off partway stays undelivered.
                if (written && offset + length >= body->size())
                    markDelivered(seq);
                return written;
            });
    } else if (!reply->stream) {
        res.set_content(reply->body, reply->contentType);
    } else if (reply->length) {
        // With a declared length, each piece is trimmed to what the server still asks for; an
        // empty piece returns false and aborts the answer.
        res.set_content_provider(*reply->length, reply->contentType,
            [stream = reply->stream](size_t offset, size_t length, httplib::DataSink& sink) {
                std::string piece = stream(offset);
                if (piece.empty())
                    return false;
                piece.resize(std::min(piece.size(), length));
                return sink.write(piece.data(), piece.size());
            });
    } else {
        // Chunked pieces run until the stream gives an empty piece, which closes the body with
        // done.
        res.set_chunked_content_provider(
            reply->contentType, [stream = reply->stream](size_t offset, httplib::DataSink& sink) {
                const std::string piece = stream(offset);
                if (piece.empty()) {
                    sink.done();
                    return true;
                }
                return sink.write(piece.data(), piece.size());
            });
    }
}

std::optional<OskeltSimulator::Fault> OskeltSimulator::takeFault(const Request& request)
{
    const auto matches = [&request](const Fault& fault) {
        if (!fault.method.empty() && fault.method != request.method)
            return false;
        if (fault.path.empty())
            return true;
        std::vector<std::string> pattern;
        size_t start = 0;
        while (start < fault.path.size()) {
            const size_t slash = fault.path.find('/', start);
            const std::string segment = fault.path.substr(start, slash == std::string::npos ? slash : slash - start);
            if (!segment.empty())
                pattern.push_back(segment);
            if (slash == std::string::npos)
                break;
            start = slash + 1;
        }
        if (pattern.size() != request.segments.size())
            return false;
        for (size_t i = 0; i < pattern.size(); ++i)
            if (pattern[i] != "*" && pattern[i] != request.segments[i])
                return false;
        return true;
    };
    // Faults are tried in the order they were added. A matching fault first uses up its skips, one
    // per request, then its count; used-up faults stay in the list but never match again. With
    // skip 2 and count 1, only the third matching request fails.
    for (Fault& fault : m_faults) {
        if (fault.count <= 0 || !matches(fault))
            continue;
        if (fault.skip > 0) {
            --fault.skip;
            continue;
        }
        --fault.count;
        // Returns a copy, so the caller reads the fault's settings outside the list.
        return fault;
    }
    return std::nullopt;
}

void OskeltSimulator::markDelivered(size_t seq)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A seq outside the current log is ignored.
    if (seq < m_log.size())
        m_log[seq].delivered = true;
}

void OskeltSimulator::addFault(Fault fault)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.push_back(std::move(fault));
}

void OskeltSimulator::clearFaults()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_faults.clear();
    }
    // Releasing hangs as well stops requests already held by a hang fault from waiting out their
    // limit.
    releaseHangs();
}

void OskeltSimulator::setEpoch(int epoch)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Stamps every request that arrives afterwards, so check can tell which Tarvo process sent
    // which request.
    m_epoch = epoch;
}

bool OskeltSimulator::settle(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        // Settled means no handler is running and none has finished for at least quiet. With quiet
        // 200 ms and the last answer 150 ms ago, it waits about 50 ms more.
        if (m_active == 0 && now - m_lastActivity >= quiet)
            return true;
        if (now >= deadline)
            return false;
        // While handlers run, it sleeps until the deadline; each Activity's notify wakes it to
        // look again.
        const auto wake = m_active == 0 ? std::min(deadline, m_lastActivity + quiet) : deadline;
        m_activityChanged.wait_until(lock, wake);
    }
}

namespace {

// The strings here and in nameCaseName are the JSON names on both sides, so faultToJson and
// faultFromJson agree; an unknown string leaves the default.
const char* faultKindName(OskeltSimulator::Fault::Kind kind)
{
    switch (kind) {
    case OskeltSimulator::Fault::Kind::Status:
        return "status";
    case OskeltSimulator::Fault::Kind::RateLimit:
        return "rate_limit";
    case OskeltSimulator::Fault::Kind::Close:
        return "close";
    case OskeltSimulator::Fault::Kind::Hang:
        return "hang";
    case OskeltSimulator::Fault::Kind::Created:
        return "created";
    }
    return "status";
}

const char* nameCaseName(OskeltSimulator::RateLimit::NameCase nameCase)
{
    switch (nameCase) {
    case OskeltSimulator::RateLimit::NameCase::Lower:
        return "lower";
    case OskeltSimulator::RateLimit::NameCase::Upper:
        return "upper";
    case OskeltSimulator::RateLimit::NameCase::Mixed:
        return "mixed";
    }
    return "lower";
}

// Returns the fallback for a non-object, a missing key or a value of the wrong type, because get
// throws on a type mismatch and the exception is caught here.
template<class T>
T member(const TJSON& json, const char* key, T fallback)
{
    if (!json.is_object() || !json.contains(key))
        return fallback;
    try {
        return json[key].get<T>();
    } catch (const std::exception&) {
        return fallback;
    }
}

} // namespace

// Builds a fault for one method and path with the other settings at their defaults; either may be
// empty to match any method or any path.
OskeltSimulator::Fault OskeltSimulator::aimedFault(
    Fault::Kind kind, const std::string& method, const std::string& path, int skip, int count)
{
    Fault fault;
    fault.kind = kind;
    fault.method = method;
    fault.path = path;
    fault.skip = skip;
    fault.count = count;
    return fault;
}

// Uses the same keys that faultFromJson reads, so a fault sent to another process through
// /_sim/faults arrives with the same settings.
TJSON OskeltSimulator::faultToJson(const Fault& fault)
{
    return TJSON { { "kind", faultKindName(fault.kind) }, { "method", fault.method }, { "path", fault.path },
        { "skip", fault.skip }, { "count", fault.count }, { "status", fault.status }, { "hang_ms", fault.hang.count() },
        { "send_headers", fault.rateLimit.sendHeaders }, { "name_case", nameCaseName(fault.rateLimit.nameCase) },
        { "limit", fault.rateLimit.limit }, { "remaining", fault.rateLimit.remaining },
        { "reset", fault.rateLimit.reset }, { "text", fault.text }, { "repeat", fault.repeat },
        { "keep", fault.keep } };
}

// An empty object gives one 500 answer for any request; a hang fault lasts 30 s unless hang_ms
// says otherwise. The rate-limit header values keep Fault's own defaults unless given.
OskeltSimulator::Fault OskeltSimulator::faultFromJson(const TJSON& json)
{
    Fault fault;
    const std::string kind = member<std::string>(json, "kind", "status");
    for (Fault::Kind k :
        { Fault::Kind::Status, Fault::Kind::RateLimit, Fault::Kind::Close, Fault::Kind::Hang, Fault::Kind::Created })
        if (kind == faultKindName(k))
            fault.kind = k;
    fault.method = member<std::string>(json, "method", "");
    fault.path = member<std::string>(json, "path", "");
    fault.skip = member<int>(json, "skip", 0);
    fault.count = member<int>(json, "count", 1);
    fault.status = member<int>(json, "status", 500);
    fault.hang = std::chrono::milliseconds(member<qint64>(json, "hang_ms", 30000));
    fault.rateLimit.sendHeaders = member<bool>(json, "send_headers", true);
    const std::string nameCase = member<std::string>(json, "name_case", "lower");
    for (RateLimit::NameCase c : { RateLimit::NameCase::Lower, RateLimit::NameCase::Upper, RateLimit::NameCase::Mixed })
        if (nameCase == nameCaseName(c))
            fault.rateLimit.nameCase = c;
    fault.rateLimit.limit = member<std::string>(json, "limit", fault.rateLimit.limit);
    fault.rateLimit.remaining = member<std::string>(json, "remaining", fault.rateLimit.remaining);
    fault.rateLimit.reset = member<std::string>(json, "reset", fault.rateLimit.reset);
    fault.text = member<std::string>(json, "text", "");
    fault.repeat = member<size_t>(json, "repeat", 1);
    fault.keep = member<bool>(json, "keep", false);
    return fault;
}

OskeltSimulator::Reply OskeltSimulator::control(const Request& request)
{
    // Only two-segment paths such as /_sim/state name a command; anything else falls through to
    // the 404 at the end.
    const std::vector<std::string>& s = request.segments;
    const std::string& m = request.method;
    const std::string what = s.size() == 2 ? s[1] : std::string();
    const TJSON body = request.json();
    if (m == "GET" && what == "state") {
        TJSON state = TJSON::object();
        std::lock_guard<std::mutex> lock(m_mutex);
        state["products"] = m_products;
        state["product_values"] = m_productValues;
        state["payment_methods"] = m_paymentMethods;
        state["pending"] = m_pending;
        state["synchronised"] = m_synchronised;
        state["cancelled"] = m_cancelled;
        state["requests"] = m_log.size();
        return json(200, state);
    }
    if (m == "GET" && what == "requests") {
        size_t from = 0;
        // "from=N" is looked for anywhere in the target; with no number strtoull gives 0, so the
        // whole log is returned.
        const size_t query = request.target.find("from=");
        if (query != std::string::npos)
            from = size_t(std::strtoull(request.target.c_str() + query + 5, nullptr, 10));
        TJSON list = TJSON::array();
        std::lock_guard<std::mutex> lock(m_mutex);
        for (size_t i = from; i < m_log.size(); ++i) {
            const Request& r = m_log[i];
            TJSON entry { { "seq", r.seq }, { "epoch", r.epoch }, { "method", r.method }, { "path", r.path },
                { "status", r.status }, { "delivered", r.delivered }, { "created_id", r.createdId },
                { "arrived_ms", r.arrivedMs }, { "remote_port", r.remotePort } };
            // Each write's codigo is added to its entry, so a reader can tell which product or
            // method a POST carried.
            const TJSON written = r.method == "GET" ? TJSON() : r.json();
            if (written.is_object() && written.contains("codigo") && written["codigo"].is_string())
                entry["codigo"] = written["codigo"];
            list.push_back(std::move(entry));
        }
        return json(200, list);
    }
    if (m == "POST" && what == "epoch") {
        setEpoch(member<int>(body, "epoch", 0));
        return message(200, "ok");
    }
    if (m == "POST" && what == "settle") {
        // The settle request runs outside the activity count, so it can wait for quiet without
        // keeping the simulator busy itself.
        const bool settled = settle(std::chrono::milliseconds(member<qint64>(body, "quiet_ms", 200)),
            std::chrono::milliseconds(member<qint64>(body, "timeout_ms", 10000)));
        return json(200, TJSON { { "settled", settled } });
    }
    if (what == "faults" && m == "POST") {
        addFault(faultFromJson(body));
        return message(200, "ok");
    }
    if (what == "faults" && m == "DELETE") {
        clearFaults();
        return message(200, "ok");
    }
    if (m == "POST" && what == "release") {
        releaseHangs();
        return message(200, "ok");
    }
    if (m == "POST" && what == "orders" && body.is_array()) {
        for (const TJSON& entry : body) {
            const std::string id = member<std::string>(entry, "id", "");
            // An entry without an order body gets the sample order under its id.
            const TJSON order = entry.is_object() && entry.contains("order") ? entry["order"] : sampleOrder(id);
            if (member<bool>(entry, "synchronised", false))
                addSynchronisedOrder(id, order);
            else
                addOrder(id, order);
        }
        return message(200, "ok");
    }
    return message(404, "Recurso de controle não encontrado: " + m + " " + request.path);
}

std::optional<OskeltSimulator::Reply> OskeltSimulator::route(const Request& request)
{
    Hook hook;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The hook is copied under the lock, so setHook may replace it while this request is still
        // using the old one.
        hook = m_hook;
    }
    // The hook runs unlocked, so it may call back into the simulator.
    if (hook) {
        // A hook returning nullopt lets the request through to the normal routing.
        if (std::optional<Reply> reply = hook(request))
            return reply;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    return routeLocked(request);
}

OskeltSimulator::Reply OskeltSimulator::routeLocked(const Request& request)
{
    // failNext acts before rate limits, paths and credentials, so even an unknown path gets the
    // failure status.
    if (m_failCount > 0) {
        --m_failCount;
        return message(m_failStatus, "Falha simulada do servidor");
    }

    bool limited = false;
    if (m_rateLimit.next > 0) {
        --m_rateLimit.next;
        limited = true;
    } else if (m_rateLimit.every > 0) {
        // The counter rises with each request that reaches this point; with every set to 3, the
        // 3rd, 6th and 9th are answered 429. Pending next answers take precedence and do not
        // advance the counter.
        limited = ++m_rateCounter % m_rateLimit.every == 0;
    }
    if (limited) {
        Reply reply = message(429, "Too Many Requests");
        if (m_rateLimit.sendHeaders) {
            reply.headers.emplace_back(rateHeaderName("limit", m_rateLimit.nameCase), m_rateLimit.limit);
            reply.headers.emplace_back(rateHeaderName("remaining", m_rateLimit.nameCase), m_rateLimit.remaining);
            reply.headers.emplace_back(rateHeaderName("reset", m_rateLimit.nameCase), m_rateLimit.reset);
        }
        return reply;
    }

    const std::vector<std::string>& s = request.segments;
    const std::string& m = request.method;
    if (s.size() < 2 || (s[0] != "v1" && s[0] != "v2"))
        return message(404, "Recurso não encontrado: " + request.path);

    // Credentials: v2 answers to the company's token, v1 to the system's API key.
    const std::string expected = "Bearer " + (s[0] == "v2" ? m_config.token : m_config.apiKey);
    // v2 expects "Bearer " plus the company token, v1 "Bearer " plus the API key, compared
    // exactly.
    if (request.header("Authorization") != expected)
        return message(401, "Unauthorized: invalid token");
    // The company header must be present and equal; the ERP header is checked only when an ERP id
    // is configured.
    if (!request.hasHeader("x-id-empresa") || request.header("x-id-empresa") != m_config.companyId)
        return message(401, "Unauthorized: invalid x-id-empresa");
    if (!m_config.erpId.empty() && request.header("x-id-erp") != m_config.erpId)
        return message(401, "Unauthorized: invalid x-id-erp");

    const bool hasBody = m == "POST" || m == "PUT" || m == "PATCH";
    TJSON body = request.json();
    // Only POST, PUT and PATCH bodies must be JSON objects; GET and DELETE bodies are ignored.
    auto needsObject = [&]() { return hasBody && !body.is_object(); };

    if (s[0] == "v1") {
        if (m == "GET" && s.size() == 3 && (s[1] == "empresa" || s[1] == "erp")) {
            // An unknown company or ERP id is answered 422.
            const bool known = s[1] == "empresa" ? m_empresas.count(s[2]) > 0 : m_erps.count(s[2]) > 0;
            if (!known)
                return message(422, "Unprocessable Entity: " + s[1] + " " + s[2] + " not found");
            if (s[1] == "erp")
                return json(200, TJSON { { "id", s[2] }, { "nome", "ERP Tarvo" } });
            // A company's answer carries the token its integrations use.
            return json(200, TJSON { { "id", s[2] }, { "nome", "Farmácia Central" }, { "token", m_config.token } });
        }
        return message(404, "Recurso não encontrado: " + request.path);
    }

    if (s[1] == "produto") {
        const bool isValor = s.size() == 4 && s[3] == "valor";
        // Accepts POST /produto to create, PUT /produto/{id} to replace and PUT
        // /produto/{id}/valor to set values. Every other method and shape under produto falls
        // through to the final 404.
        if ((m == "POST" && s.size() == 2) || (m == "PUT" && (s.size() == 3 || isValor))) {
            if (needsObject())
                return message(400, "invalid json body");
            // PUT to a product id the platform does not have is answered 400, not 404.
            if (s.size() >= 3 && m_products.count(s[2]) == 0)
                return message(400, "invalid data for key id_produto: object with this id does not exist: " + s[2]);
            if (!isValor && body.contains("codigo") && body["codigo"].is_string()
                && m_refusedCodes.count(body["codigo"].get<std::string>()))
                return message(406, "Not Acceptable: produto recusado");
            // Values live in their own map, so a price update leaves the product body untouched.
            if (isValor) {
                m_productValues[s[2]] = body;
                return message(200, "ok");
            }
            if (m == "PUT") {
                m_products[s[2]] = body;
                return message(200, "ok");
            }
            // Products, payment methods and promotions draw ids from one counter, so no two
            // records share an id.
            const std::string id = std::to_string(++m_nextId);
            m_products[id] = body;
            return json(200, TJSON { { "id_produto", id } });
        }
    } else if (s[1] == "formapagto" && m == "POST" && s.size() == 2) {
        if (needsObject())
            return message(400, "invalid json body");
        const std::string id = std::to_string(++m_nextId);
        m_paymentMethods[id] = body;
        return json(200, TJSON { { "id_forma_pagto", id } });
    } else if (s[1] == "pedido") {
        // The listing carries only the ids still pending, in the order they were added.
        if (m == "GET" && s.size() == 2)
            return json(200, TJSON { { "pedidos", m_pending } });
        if (s.size() >= 3 && m_orders.count(s[2]) == 0)
            return message(404, "Pedido não encontrado: " + s[2]);
        if (m == "GET" && s.size() == 3)
            return json(200, m_orders[s[2]]);
        if (m == "PUT" && s.size() == 4 && s[3] == "sincronizado") {
            // Moves the order from pending to synchronised; repeating it is harmless because erase
            // finds nothing and the set keeps one copy.
            m_pending.erase(std::remove(m_pending.begin(), m_pending.end(), s[2]), m_pending.end());
            m_synchronised.insert(s[2]);
            return message(200, "ok");
        }
        if (m == "PUT" && s.size() == 4 && s[3] == "cancelado") {
            // The cancellation needs a string motivo, which replaces any earlier reason for that
            // order.
            if (needsObject() || !body.contains("motivo") || !body["motivo"].is_string())
                return message(400, "invalid data for key motivo");
            m_cancelled[s[2]] = body["motivo"].get<std::string>();
            return message(200, "ok");
        }
    } else if (s[1] == "promocao") {
        if (m == "POST" && s.size() == 2) {
            const std::string id = std::to_string(++m_nextId);
            m_promotions[id] = body;
            return json(200, TJSON { { "id_promocao", id } });
        }
        if (s.size() >= 3 && m_promotions.count(s[2]) == 0)
            return message(404, "Promoção não encontrada: " + s[2]);
        if (s.size() == 3 && m == "PUT") {
            m_promotions[s[2]] = body;
            return message(200, "ok");
        }
        if (s.size() == 3 && m == "DELETE") {
            m_promotions.erase(s[2]);
            return message(200, "ok");
        }
        // Linking a product to a promotion, or unlinking it, is accepted but not recorded.
        if (s.size() == 5 && s[3] == "produto" && (m == "POST" || m == "DELETE"))
            return message(200, "ok");
    }
    // Any method or path not matched above, under a known v2 resource or not, ends here.
    return message(404, "Recurso não encontrado: " + request.method + " " + request.path);
}
