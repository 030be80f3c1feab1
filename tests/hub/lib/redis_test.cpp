/*
 * Exercises TLibRedis against real servers: publishing over a fresh connection with or without
 * AUTH, subscriptions whose handlers run on the main thread, several messages merged into one
 * hand-over while that thread is busy, Stop, doubling retry waits measured on a fixed clock, and
 * recovery after a server restart. Recorder collects each handler call together with the thread it
 * ran on. waitBusy only sleeps between checks and never processes events, so anything queued for
 * the main thread stays queued while it waits. The RedisChannel fixture gives each test its own
 * channel name, a subscriber client and a separate publisher client on the shared server.
 */
#include "hub/lib/redis.h"

#include "core/runtime/exception.h"
#include "support/fixed_clock.h"
#include "support/gui_wait.h"
#include "support/loopback_socket.h"
#include "support/redis_support.h"
#include "support/servers.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <thread>

namespace {

// One handler call as Recorder saw it.
struct Call
{
    QString channel;
    QString message;
    // Set by comparing the calling thread with the application's thread at the moment of the call.
    bool onMainThread = false;
};

// A handler that records its calls.
struct Recorder
{
    std::vector<Call> calls;
    // The lambda captures this, so the Recorder must outlive every client it was given to; calls
    // grows without a lock, which only holds while the handler runs on the main thread, as the
    // tests check.
    TRedisReturnEvent handler()
    {
        return [this](const QString& AChannel, const QString& AMessage) {
            calls.push_back({ AChannel, AMessage, QThread::currentThread() == QCoreApplication::instance()->thread() });
        };
    }
};

// Waits for a condition without serving the event loop: the main thread stays "busy".
bool waitBusy(const std::function<bool()>& ACondition)
{
    // Ten seconds at most, checking every 5 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ACondition() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Checked once more after the loop, so a condition that came true right at the deadline still
    // counts; false means it timed out.
    return ACondition();
}

// Each call builds a new client with its own connections, so nothing carries over from one case to
// the next.
std::unique_ptr<TLibRedis> client(const ServerInfo& AServer, const QString& APassword)
{
    return std::make_unique<TLibRedis>(AServer.host, APassword, quint16(AServer.port), QStringLiteral("indy"));
}

// Uses the server's own password, the usual case.
std::unique_ptr<TLibRedis> client(const ServerInfo& AServer)
{
    return client(AServer, AServer.password);
}

// Gives the Exception's message, or an empty string when Publish succeeds; any other exception
// type passes through to the test.
QString publishError(TLibRedis& ARedis)
{
    try {
        ARedis.Publish(QStringLiteral("canal"), QStringLiteral("x"));
    } catch (const Exception& e) {
        return e.message();
    }
    return QString();
}

} // namespace

// One table of cases covering success, a refused connection and both ways the password can
// disagree with the server; each error is matched by its opening text only.
TEST(Redis, PublishConnectsAuthenticatesOnlyWithAPasswordAndReportsFailures)
{
    const ServerInfo secured = TestServers::redis();
    const ServerInfo open = TestServers::redisWithoutPassword();
    ServerInfo closed = open;
    // Same host as the open server, but on a port where nothing listens.
    closed.port = ClosedLoopbackPort();

    struct Case
    {
        const char* name;
        ServerInfo server;
        QString password;
        QString error; // the start of the message; empty: the publish succeeds
    };
    const Case cases[] = {
        { "right password", secured, secured.password, {} },
        { "no password, none asked", open, {}, {} },
        { "closed port", closed, {}, QStringLiteral("Cannot connect to REDIS server [") },
        { "wrong password", secured, QStringLiteral("errada"), QStringLiteral("Não foi possível autenticar") },
        // Without a password nothing is sent before PUBLISH, which the server refuses.
        { "no password, one asked", secured, {}, QStringLiteral("O servidor REDIS recusou o comando [NOAUTH") },
        // With one, AUTH is sent, which a server without a password refuses.
        { "password, none asked", open, QStringLiteral("qualquer"), QStringLiteral("Não foi possível autenticar") },
    };
    for (const Case& c : cases) {
        // Tags any failure inside the loop with the case's name.
        SCOPED_TRACE(c.name);
        auto redis = client(c.server, c.password);
        const QString error = publishError(*redis);
        // An empty expectation means Publish must not throw.
        if (c.error.isEmpty())
            EXPECT_EQ(error, QString());
        else
            EXPECT_TRUE(error.startsWith(c.error)) << error.toStdString();
    }
}

// The default handler and the default channel both apply when RegistryAction and Publish are given
// no channel.
TEST(Redis, TheDefaultChannelIsTheEmptyNameUnlessSet)
{
    // A server of this process alone: nobody else publishes on the empty channel here.
    const ServerInfo server = TestServers::redisWithoutPassword();
    Recorder recorder;
    auto redis = client(server);
    redis->setMethodDefault(recorder.handler());
    // With no arguments this subscribes the default handler on the default channel, which starts
    // out as the empty name.
    redis->RegistryAction();
    // Redis does not keep pub/sub messages for later, so the test waits until the server counts
    // the subscriber before it publishes.
    ASSERT_TRUE(WaitRedisSubscribers(server, QString(), 1));
    // The one-argument Publish sends to the default channel.
    redis->Publish(QStringLiteral("teste"));
    ASSERT_TRUE(WaitFor([&] { return recorder.calls.size() == 1; }));
    EXPECT_EQ(recorder.calls[0].channel, QString());
    EXPECT_EQ(recorder.calls[0].message, QStringLiteral("teste"));

    const QString channel = TestServers::uniqueName(QStringLiteral("padrao_"));
    // setChannelDefault returns the client, which allows chaining; the new subscription uses the
    // default handler, and later one-argument publishes go to the new channel.
    redis->setChannelDefault(channel).RegistryAction(channel);
    ASSERT_TRUE(WaitRedisSubscribers(server, channel, 1));
    redis->Publish(QStringLiteral("no padrão"));
    ASSERT_TRUE(WaitFor([&] { return recorder.calls.size() == 2; }));
    EXPECT_EQ(recorder.calls[1].channel, channel);
}

namespace {

// A subscription to a channel of the test's own on the shared server, with a recorder
// as its handler unless the test gives one.
class RedisChannel : public ::testing::Test
{
protected:
    // Each RegistryAction is counted as its own subscriber, so the wait expects ACount of them on
    // the channel; an empty AHandler means the recorder.
    void subscribe(TRedisReturnEvent AHandler = {}, int ACount = 1)
    {
        for (int i = 0; i < ACount; ++i)
            subscriber->RegistryAction(channel, AHandler ? AHandler : recorder.handler());
        ASSERT_TRUE(WaitRedisSubscribers(server, channel, ACount));
    }
    // An empty AChannel means the fixture's channel.
    void publish(const QString& AMessage, const QString& AChannel = {})
    {
        publisher->Publish(AChannel.isEmpty() ? channel : AChannel, AMessage);
    }

    const ServerInfo server = TestServers::redis();
    // A unique name keeps messages from other tests on the shared server out of this recorder.
    const QString channel = TestServers::uniqueName(QStringLiteral("OSKELT_"));
    Recorder recorder;
    // Members are built in declaration order, so server already holds its value when both clients
    // are made from it.
    std::unique_ptr<TLibRedis> subscriber = client(server);
    std::unique_ptr<TLibRedis> publisher = client(server);
};

} // namespace

TEST_F(RedisChannel, MessagesOnTheChannelReachTheHandlerOnTheMainThreadIntact)
{
    subscribe();
    // Binary-safe: blanks, quotes, a format sign, line breaks, accents.
    const QString text = QStringLiteral("a b \"c\" %s\r\nação");
    // Sent first on another unique channel that nobody here subscribes to.
    publish(QStringLiteral("alheia"), TestServers::uniqueName(QStringLiteral("OSKELT_")));
    publish(text);
    ASSERT_TRUE(WaitFor([&] { return !recorder.calls.empty(); }));
    // Nothing more arrives: the other channel's message never does.
    publish(QStringLiteral("fim"));
    ASSERT_TRUE(WaitFor([&] { return recorder.calls.size() >= 2; }));
    // The wait accepts two or more and the assert then requires exactly two, so any stray delivery
    // fails the test.
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(recorder.calls[0].channel, channel);
    EXPECT_EQ(recorder.calls[0].message, text);
    EXPECT_TRUE(recorder.calls[0].onMainThread);
    EXPECT_EQ(recorder.calls[1].message, QStringLiteral("fim"));
}

TEST_F(RedisChannel, MessagesWhileTheMainThreadIsBusyJoinIntoOneHandOver)
{
    subscribe();
    publish(QStringLiteral("primeira"));
    publish(QStringLiteral("segunda"));
    publish(QStringLiteral("terceira"));
    // All three were read while the main thread served nothing: one hand-over waits for it.
    ASSERT_TRUE(waitBusy([&] { return subscriber->ReceivedMessages() == 3; }));
    EXPECT_EQ(subscriber->PendingHandOvers(), 1);
    // Nothing runs until the main thread serves its events.
    EXPECT_TRUE(recorder.calls.empty());

    ASSERT_TRUE(WaitFor([&] { return !recorder.calls.empty(); }));
    // A message after the handler ran is a hand-over of its own.
    publish(QStringLiteral("depois"));
    ASSERT_TRUE(WaitFor([&] { return recorder.calls.size() == 2; }));
    // Only the latest of the three merged messages reaches the handler.
    EXPECT_EQ(recorder.calls[0].message, QStringLiteral("terceira"));
    EXPECT_TRUE(recorder.calls[0].onMainThread);
    EXPECT_EQ(recorder.calls[1].message, QStringLiteral("depois"));
}

// The handler throws on every message, first an Exception and then a std::runtime_error.
TEST_F(RedisChannel, AHandlerThatRaisesDoesNotEndTheSubscription)
{
    QStringList received;
    subscribe([&](const QString&, const QString& AMessage) {
        received << AMessage;
        if (AMessage == QLatin1String("falha"))
            throw Exception(QStringLiteral("falhou"));
        throw std::runtime_error("também falhou");
    });
    publish(QStringLiteral("falha"));
    ASSERT_TRUE(WaitFor([&] { return received.size() == 1; }));
    publish(QStringLiteral("outra"));
    ASSERT_TRUE(WaitFor([&] { return received.size() == 2; }));
    EXPECT_EQ(received, QStringList({ "falha", "outra" }));
    // The server still counts one subscriber, so neither throw ended the subscription.
    EXPECT_EQ(RedisSubscribers(server, channel), 1);
}

TEST_F(RedisChannel, StopEndsEverySubscriptionWithoutTheMainThread)
{
    // Two subscriptions: a second one does not stop the first.
    subscribe({}, 2);
    subscriber->Stop();
    // waitBusy shows that Stop completes while the main thread processes no events.
    ASSERT_TRUE(waitBusy([&] { return subscriber->RunningSubscriptions() == 0; }));
    EXPECT_TRUE(WaitRedisSubscribers(server, channel, 0));
    subscriber.reset();
}

TEST_F(RedisChannel, AHandOverStillQueuedWhenTheObjectGoesNeverRunsItsHandler)
{
    subscribe();
    publish(QStringLiteral("pendente"));
    // Held with waitBusy so the hand-over stays queued.
    ASSERT_TRUE(waitBusy([&] { return subscriber->PendingHandOvers() == 1; }));
    // The subscription ends while the main thread has not served the hand-over.
    subscriber->Stop();
    ASSERT_TRUE(waitBusy([&] { return subscriber->RunningSubscriptions() == 0; }));
    subscriber.reset();
    // Delivers anything still queued for the main thread; the handler must not run after the
    // client is gone.
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_TRUE(WaitRedisSubscribers(server, channel, 0));
}

namespace {

// A server that takes each connection and closes it at once, noting the clock's time of each.
class ClosingServer
{
public:
    // AClock is captured by reference and must outlive the server; FSocket and FPort are set
    // before the thread starts reading them.
    explicit ClosingServer(const TClock& AClock)
    {
        FSocket = ListenOnLoopback(FPort);
        FThread = std::thread([this, &AClock] {
            while (!FStop) {
                pollfd fd { FSocket, POLLIN, 0 };
                // With a 20 ms timeout, FStop is checked at least that often; a timeout or a poll
                // error just loops.
                if (::poll(&fd, 1, 20) <= 0)
                    continue;
                const int client = ::accept(FSocket, nullptr, nullptr);
                if (client < 0)
                    continue;
                {
                    std::lock_guard lock(FMutex);
                    // The time is noted under the lock, since times() reads the vector from the
                    // test thread.
                    FTimes.push_back(AClock.msecsSinceStart());
                }
                ::close(client);
            }
        });
    }
    ~ClosingServer()
    {
        // The thread is joined before the socket is closed, so it never polls a closed descriptor.
        FStop = true;
        FThread.join();
        ::close(FSocket);
    }
    quint16 port() const { return FPort; }
    std::vector<qint64> times() const
    {
        std::lock_guard lock(FMutex);
        // Returns a copy taken under the lock.
        return FTimes;
    }

private:
    int FSocket = -1;
    quint16 FPort = 0;
    // Written by the test thread and read by the server thread.
    std::atomic<bool> FStop { false };
    mutable std::mutex FMutex;
    std::vector<qint64> FTimes;
    std::thread FThread;
};

} // namespace

TEST(Redis, ASubscriptionTriesAgainAfterWaitsOnTheClockThatDoubleUpToThirtySeconds)
{
    FixedClock clock;
    ClosingServer server(clock);
    // No password, so nothing is sent before the connection is dropped.
    TLibRedis subscriber(QStringLiteral("127.0.0.1"), QString(), server.port(), QStringLiteral("indy"));
    subscriber.RegistryAction(QStringLiteral("OSKELT_espera"), [](const QString&, const QString&) {});
    ASSERT_TRUE(waitBusy([&] { return server.times().size() >= 8; }));
    subscriber.Stop();
    ASSERT_TRUE(waitBusy([&] { return subscriber.RunningSubscriptions() == 0; }));

    const std::vector<qint64> times = server.times();
    std::vector<qint64> waits;
    for (size_t i = 1; i < 8; ++i)
        waits.push_back(times[i] - times[i - 1]);
    // Eight connections give seven gaps: 1000 doubles each time up to 16000, then the next
    // doubling, 32000, is capped at 30000 and stays there.
    EXPECT_EQ(waits, (std::vector<qint64> { 1000, 2000, 4000, 8000, 16000, 30000, 30000 }));
}

// A hub runs for months: its Redis server may restart under it.
TEST(Redis, ASubscriptionSurvivesARestartOfItsServerAndSaysSo)
{
    // A server of its own, since this test halts and resumes it.
    ServerInfo server = TestServers::start(ServerKind::Redis);
    const QString channel = TestServers::uniqueName(QStringLiteral("OSKELT_"));
    Recorder recorder;
    std::vector<std::pair<bool, QString>> statuses;
    auto subscriber = client(server);
    // Called with the channel, whether it is connected, and the error text on a loss.
    subscriber->setStatusMethod([&](const QString& AChannel, bool AConnected, const QString& AError) {
        EXPECT_EQ(AChannel, channel);
        statuses.emplace_back(AConnected, AError);
    });
    subscriber->RegistryAction(channel, recorder.handler());
    ASSERT_TRUE(WaitRedisSubscribers(server, channel, 1));

    TestServers::halt(ServerKind::Redis, server);
    ASSERT_TRUE(WaitFor([&] { return !statuses.empty(); }, 10000));
    // The first report is the loss of the connection, with a reason.
    EXPECT_FALSE(statuses[0].first);
    EXPECT_FALSE(statuses[0].second.isEmpty());
    TestServers::resume(ServerKind::Redis, server);
    // The timeout allows for several retry waits plus a margin for the server to come back.
    ASSERT_TRUE(WaitFor([&] { return statuses.size() == 2; }, 3 * TLibRedis::RetryFirstMs + 10000));
    EXPECT_TRUE(statuses[1].first);
    // Exactly one subscriber: the subscription came back once and was not duplicated.
    EXPECT_EQ(RedisSubscribers(server, channel), 1);

    client(server)->Publish(channel, QStringLiteral("de volta"));
    ASSERT_TRUE(WaitFor([&] { return recorder.calls.size() == 1; }));
    EXPECT_EQ(recorder.calls[0].message, QStringLiteral("de volta"));
    // The client goes before the server is stopped.
    subscriber.reset();
    TestServers::stop(ServerKind::Redis, server);
}
