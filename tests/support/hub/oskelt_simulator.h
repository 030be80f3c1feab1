// An in-process simulator of the Oskelt platform's REST API on loopback, for tests and the demo.
//
// It runs a cpp-httplib server on a thread of its own, on a port chosen at start. It checks the credentials of
// every request (v2: "Authorization: Bearer <token>"; v1: "Bearer <api key>"; "x-id-empresa" and, when an ERP id is
// configured, "x-id-erp"; 401 otherwise), keeps products, payment methods, orders, cancellations and flags in
// memory, and logs every request. Failure modes: 429 rate limiting, connections closed without an answer, 5xx on
// demand, answers that hang until released, answers too large to hold (streamed, plain or gzip), each also aimed at
// chosen requests. A hook can answer any request its own way. All state is thread-safe.
//
// For whole runs of the hub in another process, the log numbers every request, tags it with the epoch the harness
// set (which run of the hub sent it) and records whether the answer to a write was handed to the connection whole
// (a client killed or gone by then never read it); with `control` on, the same state and settings are reachable
// over HTTP under "/_sim/" (see control()).
#pragma once

#include "core/runtime/json.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

class OskeltSimulator
{
public:
    using HeaderList = std::vector<std::pair<std::string, std::string>>;

    // One request as the simulator received it.
    struct Request
    {
        std::string method;
        std::string target; // raw, percent-encoding and query included
        std::string path; // the target's path, segments percent-decoded
        std::vector<std::string> segments; // the path's segments, percent-decoded
        HeaderList headers;
        std::string body;
        int remotePort = 0; // the client's side of the connection: equal ports mean a reused connection

        size_t seq = 0; // position in the log, from 0
        int epoch = 0; // the epoch set when it arrived
        qint64 arrivedMs = 0; // milliseconds since the simulator was made, when it arrived
        int status = 0; // the status answered; 0 when no answer was made (connection closed)
        // A write's answer was handed to the connection whole; false while it is on its way, and for good when the
        // client was gone first. GET answers are not followed (always false).
        bool delivered = false;
        std::string createdId; // the id a POST of a product or payment method created

        // The first header of that name (case-insensitive); empty when absent.
        std::string header(const std::string& name) const;
        bool hasHeader(const std::string& name) const;
        // The body parsed as JSON; a discarded value when it is not JSON.
        TJSON json() const;
    };

    struct Reply
    {
        int status = 200;
        std::string body;
        std::string contentType = "application/json; charset=utf-8";
        HeaderList headers;
        // In place of `body`, for answers too large to hold: called with the number of bytes sent so far, it
        // returns the next piece, empty at the end. Sent with `length` as Content-Length when set, chunked
        // otherwise; a client that hangs up stops it.
        std::function<std::string(size_t sent)> stream;
        std::optional<size_t> length;
    };

    // An answer of `bytes` bytes (at least 3) holding a JSON array of zeros, made while it is sent: plain with
    // Content-Length, plain and chunked, or gzip-compressed and chunked (a small answer that inflates to `bytes`).
    enum class Streamed { Plain, PlainChunked, Gzip };
    static Reply largeJsonArray(size_t bytes, Streamed how);

    // Returns a reply to answer the request its own way, or nothing to let the simulator answer.
    using Hook = std::function<std::optional<Reply>(const Request&)>;

    struct RateLimit
    {
        int every = 0; // every Nth request from now on is answered 429 (0: off)
        int next = 0; // the next K requests are answered 429
        bool sendHeaders = true;
        enum class NameCase { Lower, Upper, Mixed } nameCase = NameCase::Lower;
        std::string limit = "100";
        std::string remaining = "0";
        std::string reset = "1500"; // milliseconds; "0" or "abc" for the odd variants
    };

    // A fault aimed at chosen requests: those whose method (empty: any) and decoded path match; the pattern's
    // segments are compared one by one, "*" standing for any one segment ("/v2/pedido/*/sincronizado"). The first
    // `skip` matching requests pass, the next `count` get the fault: Status answers `status` and RateLimit a 429
    // with `rateLimit`'s headers, neither touching the platform's state; Close ends the connection without an
    // answer and without touching the state; Hang makes the answer (and its effect) at once but delivers it only
    // after `hang`, releaseHangs() or stop(); Created answers a POST of a product or payment method as created
    // (200) under an id of its own, which the platform does not keep unless `keep` is set (it then holds the
    // record under that id, as a platform that gives such ids does). `text` repeated `repeat` times is that id,
    // or the plain-text body of a Status answer (none: the usual JSON message).
    struct Fault
    {
        enum class Kind { Status, RateLimit, Close, Hang, Created };
        Kind kind = Kind::Status;
        std::string method;
        std::string path;
        int skip = 0;
        int count = 1;
        int status = 500;
        RateLimit rateLimit;
        std::chrono::milliseconds hang { 30000 };
        std::string text;
        size_t repeat = 1;
        bool keep = false;
    };
    // A fault of that kind aimed at requests of that method and path; its other settings are the defaults.
    static Fault aimedFault(
        Fault::Kind kind, const std::string& method, const std::string& path, int skip = 0, int count = 1);
    static TJSON faultToJson(const Fault& fault);
    static Fault faultFromJson(const TJSON& json);

    struct Config
    {
        std::string token = "token-oskelt";
        std::string companyId = "empresa-1";
        std::string erpId; // empty: x-id-erp is not checked
        std::string apiKey = "k3m9q2v7t1r8w4n6p0s5x2z8c4b7d1fh";
        // Off: one request per connection, so stop() never waits on an idle connection. On: connections stay
        // open between requests (as the platform keeps them); a client should close its own before stop().
        bool keepAlive = false;
        // Serves the control routes under "/_sim/" (not logged, never faulted).
        bool control = false;
    };

    OskeltSimulator();
    explicit OskeltSimulator(Config config);
    ~OskeltSimulator();
    OskeltSimulator(const OskeltSimulator&) = delete;
    OskeltSimulator& operator=(const OskeltSimulator&) = delete;

    // Listens on 127.0.0.1 (port 0: any free port). Throws std::runtime_error when it cannot bind.
    void start(int port = 0);
    // Releases hanging answers and stops the server; also done by the destructor.
    void stop();
    int port() const { return m_port; }
    // "http://127.0.0.1:<port>/"
    QString baseUrl() const;
    const Config& config() const { return m_config; }

    // ---- platform state
    // A complete order with every member the order import reads.
    static TJSON sampleOrder(const std::string& id);
    // Adds a pending order (listed by GET v2/pedido until flagged "sincronizado").
    void addOrder(const std::string& id, TJSON order);
    // An order the ERP imported before: known (it can be cancelled), listed no more.
    void addSynchronisedOrder(const std::string& id, TJSON order);
    void addProduct(const std::string& id, TJSON body);
    // POST or PUT v2/produto of a product with this "codigo" is answered 406.
    void refuseProductCode(const std::string& codigo);
    void addEmpresa(const std::string& id);
    void addErp(const std::string& id);

    std::map<std::string, TJSON> products() const;
    // The bodies of PUT v2/produto/{id}/valor, by product id (last one kept).
    std::map<std::string, TJSON> productValues() const;
    // Payment methods by the id the simulator gave them.
    std::map<std::string, TJSON> paymentMethods() const;
    std::vector<std::string> pendingOrders() const;
    std::set<std::string> synchronisedOrders() const;
    // Order id -> "motivo".
    std::map<std::string, std::string> cancelledOrders() const;

    // ---- failure modes
    void setRateLimit(RateLimit rateLimit);
    void clearRateLimit();
    // The next `count` requests get their connection closed without any answer.
    void closeNextConnections(int count);
    // The next `count` requests are answered with `status` (a 5xx).
    void failNext(int status, int count = 1);
    // The next `count` requests hang until releaseHangs(), stop() or `limit` passes.
    void hangNext(int count = 1, std::chrono::milliseconds limit = std::chrono::seconds(30));
    void releaseHangs();
    void setHook(Hook hook);
    void addFault(Fault fault);
    // Drops every aimed fault and releases the hanging answers.
    void clearFaults();

    // ---- request log
    std::vector<Request> requests() const;
    Request lastRequest() const;
    size_t requestCount() const;
    void clearLog();
    // Waits until at least `count` requests were received; false when `timeout` passed first.
    bool waitForRequests(size_t count, std::chrono::milliseconds timeout) const;
    // Requests arriving from now on carry this epoch.
    void setEpoch(int epoch);
    // Waits until no request is being handled and none arrived for `quiet`: what a client that just ended had
    // already sent is then in the log. False when `timeout` passed first.
    bool settle(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) const;

    // The control routes, for a harness in another process (Config::control):
    //   GET    /_sim/state             products, payment methods, pending, synchronised and cancelled orders
    //   GET    /_sim/requests?from=N   the log from position N: seq, epoch, method, path, status, delivered,
    //                                  created_id, codigo (of a write's body), arrived_ms, remote_port
    //   POST   /_sim/epoch             {"epoch": N}
    //   POST   /_sim/settle            {"quiet_ms": N, "timeout_ms": N} -> {"settled": bool}
    //   POST   /_sim/faults            a fault (faultToJson); DELETE clears them all
    //   POST   /_sim/release           releases the hanging answers
    //   POST   /_sim/orders            [{"id": "...", "order": {...}, "synchronised": bool}, ...]
    Reply control(const Request& request);

private:
    void handle(const httplib::Request& req, httplib::Response& res);
    // The aimed fault this request meets, if any (called locked, on arrival).
    std::optional<Fault> takeFault(const Request& request);
    void markDelivered(size_t seq);
    std::optional<Reply> route(const Request& request);
    Reply routeLocked(const Request& request);
    static Reply json(int status, const TJSON& body);
    static Reply message(int status, const std::string& text);

    Config m_config;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_logChanged;
    std::condition_variable m_hangChanged;
    bool m_stopping = false;
    int m_hangGeneration = 0;

    std::vector<Request> m_log;
    std::vector<Fault> m_faults;
    int m_epoch = 0;
    int m_active = 0;
    std::chrono::steady_clock::time_point m_lastActivity = std::chrono::steady_clock::now();
    const std::chrono::steady_clock::time_point m_made = std::chrono::steady_clock::now();
    mutable std::condition_variable m_activityChanged;
    Hook m_hook;
    RateLimit m_rateLimit;
    int m_rateCounter = 0;
    int m_closeNext = 0;
    int m_failCount = 0;
    int m_failStatus = 500;
    int m_hangCount = 0;
    std::chrono::milliseconds m_hangLimit { 30000 };

    int m_nextId = 1000;
    std::map<std::string, TJSON> m_products;
    std::map<std::string, TJSON> m_productValues;
    std::set<std::string> m_refusedCodes;
    std::map<std::string, TJSON> m_paymentMethods;
    std::map<std::string, TJSON> m_orders;
    std::vector<std::string> m_pending;
    std::set<std::string> m_synchronised;
    std::map<std::string, std::string> m_cancelled;
    std::set<std::string> m_empresas;
    std::set<std::string> m_erps;
    std::map<std::string, TJSON> m_promotions;
};
