#include "hub/lib/redis.h"

#include "core/runtime/exception.h"
#include "support/gui_wait.h"
#include "support/redis_support.h"
#include "support/servers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

struct Call
{
    QString channel;
    QString message;
    bool onMainThread = false;
};

// A handler that records its calls.
struct Recorder
{
    std::vector<Call> calls;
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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ACondition() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return ACondition();
}

std::unique_ptr<TLibRedis> client(const ServerInfo& AServer, const QString& APassword)
{
    return std::make_unique<TLibRedis>(AServer.host, APassword, quint16(AServer.port), QStringLiteral("indy"));
}

std::unique_ptr<TLibRedis> client(const ServerInfo& AServer)
{
    return client(AServer, AServer.password);
}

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

TEST(Redis, PublishConnectsAuthenticatesOnlyWithAPasswordAndReportsFailures)
{
    const ServerInfo secured = TestServers::redis();
    const ServerInfo open = TestServers::redisWithoutPassword();
    ServerInfo closed = open;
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
        SCOPED_TRACE(c.name);
        auto redis = client(c.server, c.password);
        const QString error = publishError(*redis);
        if (c.error.isEmpty())
            EXPECT_EQ(error, QString());
        else
            EXPECT_TRUE(error.startsWith(c.error)) << error.toStdString();
    }
}

TEST(Redis, TheDefaultChannelIsTheEmptyNameUnlessSet)
{
    // A server of this process alone: nobody else publishes on the empty channel here.
    const ServerInfo server = TestServers::redisWithoutPassword();
    Recorder recorder;
    auto redis = client(server);
    redis->setMethodDefault(recorder.handler());
    redis->RegistryAction();
    ASSERT_TRUE(WaitRedisSubscribers(server, QString(), 1));
    redis->Publish(QStringLiteral("teste"));
    ASSERT_TRUE(WaitFor([&] { return recorder.calls.size() == 1; }));
    EXPECT_EQ(recorder.calls[0].channel, QString());
    EXPECT_EQ(recorder.calls[0].message, QStringLiteral("teste"));

    const QString channel = TestServers::uniqueName(QStringLiteral("padrao_"));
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
    void subscribe(TRedisReturnEvent AHandler = {}, int ACount = 1)
    {
        for (int i = 0; i < ACount; ++i)
            subscriber->RegistryAction(channel, AHandler ? AHandler : recorder.handler());
        ASSERT_TRUE(WaitRedisSubscribers(server, channel, ACount));
    }
    void publish(const QString& AMessage, const QString& AChannel = {})
    {
        publisher->Publish(AChannel.isEmpty() ? channel : AChannel, AMessage);
    }

    const ServerInfo server = TestServers::redis();
    const QString channel = TestServers::uniqueName(QStringLiteral("OSKELT_"));
    Recorder recorder;
    std::unique_ptr<TLibRedis> subscriber = client(server);
    std::unique_ptr<TLibRedis> publisher = client(server);
};

} // namespace

TEST_F(RedisChannel, MessagesOnTheChannelReachTheHandlerOnTheMainThreadIntact)
{
    subscribe();
    // Binary-safe: blanks, quotes, a format sign, line breaks, accents.
    const QString text = QStringLiteral("a b \"c\" %s\r\nação");
    publish(QStringLiteral("alheia"), TestServers::uniqueName(QStringLiteral("OSKELT_")));
    publish(text);
    ASSERT_TRUE(WaitFor([&] { return !recorder.calls.empty(); }));
    // Nothing more arrives: the other channel's message never does.
    publish(QStringLiteral("fim"));
    ASSERT_TRUE(WaitFor([&] { return recorder.calls.size() >= 2; }));
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(recorder.calls[0].channel, channel);
    EXPECT_EQ(recorder.calls[0].message, text);
    EXPECT_TRUE(recorder.calls[0].onMainThread);
    EXPECT_EQ(recorder.calls[1].message, QStringLiteral("fim"));
}

TEST_F(RedisChannel, MessagesWhileTheMainThreadIsBusyComeOneByOneInOrderAfterwards)
{
    subscribe();
    publish(QStringLiteral("primeira"));
    publish(QStringLiteral("segunda"));
    // The first waits for the main thread; the second waits behind it, not beside it.
    ASSERT_TRUE(waitBusy([&] { return subscriber->PendingHandOvers() == 1; }));
    EXPECT_TRUE(recorder.calls.empty());

    ASSERT_TRUE(WaitFor([&] { return recorder.calls.size() == 2; }));
    EXPECT_EQ(recorder.calls[0].message, QStringLiteral("primeira"));
    EXPECT_EQ(recorder.calls[1].message, QStringLiteral("segunda"));
}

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
    publish(QStringLiteral("outra"));
    ASSERT_TRUE(WaitFor([&] { return received.size() == 2; }));
    EXPECT_EQ(received, QStringList({ "falha", "outra" }));
    EXPECT_EQ(RedisSubscribers(server, channel), 1);
}

TEST_F(RedisChannel, DestructionEndsTheSubscriptionsPromptly)
{
    // Two subscriptions: a second one does not stop the first.
    subscribe({}, 2);
    QElapsedTimer timer;
    timer.start();
    subscriber.reset();
    EXPECT_LT(timer.elapsed(), TLibRedis::StopWaitMs);
    EXPECT_TRUE(WaitRedisSubscribers(server, channel, 0));
}

TEST_F(RedisChannel, DestructionWhileAHandOverIsPendingNeitherWaitsForTheMainThreadNorRunsTheHandler)
{
    subscribe();
    publish(QStringLiteral("pendente"));
    ASSERT_TRUE(waitBusy([&] { return subscriber->PendingHandOvers() == 1; }));

    QElapsedTimer timer;
    timer.start();
    subscriber.reset();
    EXPECT_LT(timer.elapsed(), TLibRedis::StopWaitMs);
    // The hand-over still queued on the main thread finds the object gone.
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_TRUE(WaitRedisSubscribers(server, channel, 0));
}

// A hub runs for months: its Redis server may restart under it.
TEST(Redis, ASubscriptionSurvivesARestartOfItsServerAndSaysSo)
{
    ServerInfo server = TestServers::start(ServerKind::Redis);
    const QString channel = TestServers::uniqueName(QStringLiteral("OSKELT_"));
    Recorder recorder;
    std::vector<std::pair<bool, QString>> statuses;
    auto subscriber = client(server);
    subscriber->setStatusMethod([&](const QString& AChannel, bool AConnected, const QString& AError) {
        EXPECT_EQ(AChannel, channel);
        statuses.emplace_back(AConnected, AError);
    });
    subscriber->RegistryAction(channel, recorder.handler());
    ASSERT_TRUE(WaitRedisSubscribers(server, channel, 1));

    TestServers::halt(ServerKind::Redis, server);
    ASSERT_TRUE(WaitFor([&] { return !statuses.empty(); }, 10000));
    EXPECT_FALSE(statuses[0].first);
    EXPECT_FALSE(statuses[0].second.isEmpty());
    TestServers::resume(ServerKind::Redis, server);
    ASSERT_TRUE(WaitFor([&] { return statuses.size() == 2; }, 3 * TLibRedis::RetryFirstMs + 10000));
    EXPECT_TRUE(statuses[1].first);
    EXPECT_EQ(RedisSubscribers(server, channel), 1);

    client(server)->Publish(channel, QStringLiteral("de volta"));
    ASSERT_TRUE(WaitFor([&] { return recorder.calls.size() == 1; }));
    EXPECT_EQ(recorder.calls[0].message, QStringLiteral("de volta"));
    subscriber.reset();
    TestServers::stop(ServerKind::Redis, server);
}
