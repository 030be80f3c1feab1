#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

struct redisContext;

// A message that came on a subscribed channel: the channel and the message's text.
using TRedisReturnEvent = std::function<void(const QString& AChannel, const QString& AMessage)>;
// A subscription lost its server (AConnected false, with the reason in AError) or subscribed
// again after such a loss (AConnected true).
using TRedisStatusEvent = std::function<void(const QString& AChannel, bool AConnected, const QString& AError)>;

// The hub's small publish-and-subscribe object over hiredis. Every publish opens a
// connection of its own; every subscription runs on a thread of its own and hands its
// messages to the application's main thread, so a handler never runs beside other hub
// code. The subscription does not wait for the main thread: messages that come while a
// hand-over still waits there (the main thread busy with a run) join it, so a burst of
// any size makes one handler call, with the latest message. A hub runs for months and
// its Redis server may restart meanwhile: a subscription that cannot connect, or loses
// its connection, tries again after a wait on the system's clock (TClock) that grows
// from RetryFirstMs to RetryMaxMs, until the object is stopped. Losing an established
// subscription and getting it back are told to the status handler on the main thread; a
// first connect that fails is not.
//
// The object belongs to the main thread: create it, subscribe and destroy it there.
// Destruction asks the subscriptions to stop and waits for them a short while only;
// whatever a subscription still reads afterwards is shared state it co-owns.
class TLibRedis
{
public:
    // Stores the settings; connects to nothing. An empty password means no AUTH.
    // ALibName names the transport, as the settings have it; hiredis is the only one here.
    TLibRedis(const QString& AHostName, const QString& APassword, quint16 APort, const QString& ALibName);
    ~TLibRedis();
    TLibRedis(const TLibRedis&) = delete;
    TLibRedis& operator=(const TLibRedis&) = delete;

    TLibRedis& setChannelDefault(const QString& AChannel);
    TLibRedis& setMethodDefault(TRedisReturnEvent AMethod);
    // The status handler of the subscriptions started from now on (run on the main thread,
    // not waited for).
    TLibRedis& setStatusMethod(TRedisStatusEvent AMethod);

    // One connection per call. Raises "Cannot connect to REDIS server [...]" when the
    // server cannot be reached, and the server's refusal (a wrong password, AUTH
    // missing) as an exception too.
    TLibRedis& Publish(const QString& AChannel, const QString& AMessage);
    // On the default channel (the empty name unless one was set).
    TLibRedis& Publish(const QString& AMessage);

    // Starts a subscription to AChannel whose messages go to AMethod on the main thread;
    // returns at once. A previous subscription keeps running.
    TLibRedis& RegistryAction(const QString& AChannel, TRedisReturnEvent AMethod);
    TLibRedis& RegistryAction(const QString& AChannel);
    TLibRedis& RegistryAction();

    // Flags every subscription of this object to end; waits for nothing. A message
    // already on its way to the main thread is not handed to its handler any more.
    TLibRedis& Stop();

    // Hand-overs to the main thread whose handler has not run yet (at most one per
    // subscription).
    int PendingHandOvers() const;
    // Messages the subscriptions received from the server, handed over or joined to a
    // waiting hand-over.
    int ReceivedMessages() const;
    // Subscriptions whose thread has not ended yet.
    int RunningSubscriptions() const;

    QString HostName() const { return FHostName; }
    quint16 Port() const { return FPort; }
    QString LibName() const { return FLibName; }

    // How long the destructor waits for the subscriptions to end before leaving them
    // to end by themselves.
    static constexpr int StopWaitMs = 1000;
    // The waits between a subscription's attempts to connect.
    static constexpr int RetryFirstMs = 1000;
    static constexpr int RetryMaxMs = 30000;

    struct TShared;

private:
    struct TSettings
    {
        QString HostName;
        QString Password;
        quint16 Port = 0;
    };
    // A connected client, authenticated when a password is set; raises otherwise.
    static redisContext* NewClient(const TSettings& ASettings);
    static void Subscription(std::shared_ptr<TShared> AShared, TSettings ASettings, QString AChannel,
        TRedisReturnEvent AMethod, TRedisStatusEvent AStatus);

    std::shared_ptr<TShared> FShared;
    std::vector<std::thread> FTasks;
    QString FChannel;
    QString FHostName;
    quint16 FPort = 0;
    QString FLibName;
    QString FPassword;
    TRedisReturnEvent FMethodDefault;
    TRedisStatusEvent FStatusMethod;
};
