#include "hub/lib/redis.h"

#include "core/runtime/datetime.h"
#include "core/runtime/exception.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QtDebug>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <hiredis/hiredis.h>
#include <mutex>
#include <optional>
#include <poll.h>

namespace {

// Connecting to a server that does not answer must not hang the start-up.
constexpr timeval kConnectTimeout { 10, 0 };
// A publish is one short exchange; the subscription never sets one (in hiredis 0.14 a
// read timeout leaves the connection unusable) and waits with poll instead.
constexpr timeval kCommandTimeout { 10, 0 };
// How often a waiting subscription looks at its closing flag.
constexpr int kTurnMs = 50;

struct TReplyFree
{
    void operator()(redisReply* AReply) const { freeReplyObject(AReply); }
};
using TReply = std::unique_ptr<redisReply, TReplyFree>;

struct TContextFree
{
    void operator()(redisContext* AContext) const { redisFree(AContext); }
};
using TContext = std::unique_ptr<redisContext, TContextFree>;

QString replyText(const redisReply* AReply)
{
    return QString::fromUtf8(AReply->str, int(AReply->len));
}

QString contextError(const redisContext* AContext)
{
    return AContext ? QString::fromUtf8(AContext->errstr) : QStringLiteral("Não foi possível alocar a conexão com o servidor Redis");
}

// A command's reply, or the exception of a lost connection or a refusal.
TReply checkedCommand(redisContext* AContext, int AArgc, const char** AArgv, const size_t* AArgvLen)
{
    TReply reply(static_cast<redisReply*>(redisCommandArgv(AContext, AArgc, AArgv, AArgvLen)));
    if (!reply)
        throw Exception(QStringLiteral("Falha na comunicação com o servidor REDIS [") + contextError(AContext)
            + QStringLiteral("]"));
    if (reply->type == REDIS_REPLY_ERROR)
        throw Exception(
            QStringLiteral("O servidor REDIS recusou o comando [") + replyText(reply.get()) + QStringLiteral("]"));
    return reply;
}

QString element(const redisReply* AReply, size_t AIndex)
{
    const redisReply* item = AReply->element[AIndex];
    return item && item->type == REDIS_REPLY_STRING ? replyText(item) : QString();
}

} // namespace

// What the object and its subscriptions share: the closing flag and the hand-overs to
// the main thread. It outlives the object for as long as a subscription holds it.
struct TLibRedis::TShared
{
    std::mutex mutex;
    std::condition_variable changed;
    bool closing = false;
    int running = 0;
    int pending = 0;
    int received = 0;
};

TLibRedis::TLibRedis(const QString& AHostName, const QString& APassword, quint16 APort, const QString& ALibName)
    : FShared(std::make_shared<TShared>())
    , FHostName(AHostName)
    , FPort(APort)
    , FLibName(ALibName)
    , FPassword(APassword)
{
}

TLibRedis::~TLibRedis()
{
    Stop();
    // A subscription sees the flag within one turn; one that does not end in time (a
    // connect still in progress) is left to end by itself with the state it co-owns.
    std::unique_lock lock(FShared->mutex);
    const bool ended = FShared->changed.wait_for(
        lock, std::chrono::milliseconds(StopWaitMs), [this] { return FShared->running == 0; });
    lock.unlock();
    for (std::thread& task : FTasks) {
        if (ended)
            task.join();
        else
            task.detach();
    }
}

TLibRedis& TLibRedis::setChannelDefault(const QString& AChannel)
{
    FChannel = AChannel;
    return *this;
}

TLibRedis& TLibRedis::setMethodDefault(TRedisReturnEvent AMethod)
{
    FMethodDefault = std::move(AMethod);
    return *this;
}

TLibRedis& TLibRedis::setStatusMethod(TRedisStatusEvent AMethod)
{
    FStatusMethod = std::move(AMethod);
    return *this;
}

redisContext* TLibRedis::NewClient(const TSettings& ASettings)
{
    const QByteArray host = ASettings.HostName.toUtf8();
    TContext client(redisConnectWithTimeout(host.constData(), ASettings.Port, kConnectTimeout));
    if (!client || client->err)
        throw Exception(
            QStringLiteral("Cannot connect to REDIS server [") + contextError(client.get()) + QStringLiteral("]"));
    if (!ASettings.Password.isEmpty()) {
        redisSetTimeout(client.get(), kCommandTimeout);
        const QByteArray password = ASettings.Password.toUtf8();
        const char* argv[] = { "AUTH", password.constData() };
        const size_t lengths[] = { 4, size_t(password.size()) };
        TReply reply(static_cast<redisReply*>(redisCommandArgv(client.get(), 2, argv, lengths)));
        if (!reply)
            throw Exception(QStringLiteral("Falha na comunicação com o servidor REDIS [") + contextError(client.get())
                + QStringLiteral("]"));
        if (reply->type == REDIS_REPLY_ERROR)
            throw Exception(QStringLiteral("Não foi possível autenticar no servidor REDIS [") + replyText(reply.get())
                + QStringLiteral("]"));
    }
    return client.release();
}

TLibRedis& TLibRedis::Publish(const QString& AChannel, const QString& AMessage)
{
    TContext client(NewClient({ FHostName, FPassword, FPort }));
    redisSetTimeout(client.get(), kCommandTimeout);
    const QByteArray channel = AChannel.toUtf8();
    const QByteArray message = AMessage.toUtf8();
    const char* argv[] = { "PUBLISH", channel.constData(), message.constData() };
    const size_t lengths[] = { 7, size_t(channel.size()), size_t(message.size()) };
    checkedCommand(client.get(), 3, argv, lengths);
    return *this;
}

TLibRedis& TLibRedis::Publish(const QString& AMessage)
{
    return Publish(FChannel, AMessage);
}

TLibRedis& TLibRedis::RegistryAction(const QString& AChannel, TRedisReturnEvent AMethod)
{
    {
        std::lock_guard lock(FShared->mutex);
        ++FShared->running;
    }
    FTasks.emplace_back(&TLibRedis::Subscription, FShared, TSettings { FHostName, FPassword, FPort }, AChannel,
        std::move(AMethod), FStatusMethod);
    return *this;
}

TLibRedis& TLibRedis::RegistryAction(const QString& AChannel)
{
    return RegistryAction(AChannel, FMethodDefault);
}

TLibRedis& TLibRedis::RegistryAction()
{
    return RegistryAction(FChannel, FMethodDefault);
}

int TLibRedis::PendingHandOvers() const
{
    std::lock_guard lock(FShared->mutex);
    return FShared->pending;
}

int TLibRedis::ReceivedMessages() const
{
    std::lock_guard lock(FShared->mutex);
    return FShared->received;
}

int TLibRedis::RunningSubscriptions() const
{
    std::lock_guard lock(FShared->mutex);
    return FShared->running;
}

TLibRedis& TLibRedis::Stop()
{
    {
        std::lock_guard lock(FShared->mutex);
        FShared->closing = true;
    }
    FShared->changed.notify_all();
    return *this;
}

void TLibRedis::Subscription(std::shared_ptr<TShared> AShared, TSettings ASettings, QString AChannel,
    TRedisReturnEvent AMethod, TRedisStatusEvent AStatus)
{
    const auto closing = [&AShared] {
        std::lock_guard lock(AShared->mutex);
        return AShared->closing;
    };

    // Hands a message to the main thread without waiting there: while one hand-over still waits for the main
    // thread (busy with a run), the messages that come join it, so a burst of any size makes one handler call,
    // with the latest message.
    const auto waiting = std::make_shared<std::optional<std::pair<QString, QString>>>();
    const auto deliver = [&](const QString& AFrom, const QString& AMessage) {
        QCoreApplication* app = QCoreApplication::instance();
        {
            std::lock_guard lock(AShared->mutex);
            ++AShared->received;
            if (!app || !AMethod)
                return;
            const bool joined = waiting->has_value();
            *waiting = std::make_pair(AFrom, AMessage);
            if (joined)
                return;
            ++AShared->pending;
        }
        QMetaObject::invokeMethod(
            app,
            [AShared, waiting, AMethod] {
                std::pair<QString, QString> message;
                {
                    std::lock_guard lock(AShared->mutex);
                    message = waiting->value_or(std::pair<QString, QString>());
                    waiting->reset();
                    --AShared->pending;
                    if (AShared->closing)
                        return;
                }
                // A handler's failure never crosses the event loop, and one failed run does not end the trigger;
                // the handler reports its own failures where the hub keeps them.
                try {
                    AMethod(message.first, message.second);
                } catch (const std::exception& e) {
                    qWarning("Redis: %s", e.what());
                } catch (...) {
                    qWarning("Redis: exceção desconhecida no tratamento da mensagem");
                }
            },
            Qt::QueuedConnection);
    };

    // Tells the main thread, without waiting for it, unless the object is closing by then.
    const auto report = [&](bool AConnected, const QString& AError) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || !AStatus)
            return;
        QMetaObject::invokeMethod(
            app,
            [AShared, AStatus, AChannel, AConnected, AError] {
                {
                    std::lock_guard lock(AShared->mutex);
                    if (AShared->closing)
                        return;
                }
                try {
                    AStatus(AChannel, AConnected, AError);
                } catch (const std::exception& e) {
                    qWarning("Redis: %s", e.what());
                } catch (...) {
                    qWarning("Redis: exceção desconhecida no aviso da assinatura");
                }
            },
            Qt::QueuedConnection);
    };

    bool lost = false;
    int retryMs = RetryFirstMs;
    while (!closing()) {
        QString error;
        bool subscribed = false;
        try {
            TContext client(NewClient(ASettings));
            // A server that vanished from the network without closing is noticed too.
            redisEnableKeepAlive(client.get());
            redisSetTimeout(client.get(), kCommandTimeout);
            const QByteArray channel = AChannel.toUtf8();
            const char* argv[] = { "SUBSCRIBE", channel.constData() };
            const size_t lengths[] = { 9, size_t(channel.size()) };
            checkedCommand(client.get(), 2, argv, lengths);
            // Blocking reads from here on are done only after poll said there is data.
            redisSetTimeout(client.get(), timeval { 0, 0 });
            subscribed = true;
            retryMs = RetryFirstMs;
            if (lost) {
                lost = false;
                report(true, QString());
            }

            while (!closing()) {
                void* raw = nullptr;
                if (redisGetReplyFromReader(client.get(), &raw) != REDIS_OK) {
                    error = contextError(client.get());
                    break;
                }
                if (raw) {
                    const TReply reply(static_cast<redisReply*>(raw));
                    const redisReply* r = reply.get();
                    if (r->type == REDIS_REPLY_ARRAY && r->elements == 3 && element(r, 0) == QLatin1String("message"))
                        deliver(element(r, 1), element(r, 2));
                    continue;
                }
                pollfd fd { client.get()->fd, POLLIN, 0 };
                const int ready = ::poll(&fd, 1, kTurnMs);
                if (ready < 0 && errno != EINTR) {
                    error = QString::fromLocal8Bit(std::strerror(errno));
                    break;
                }
                if (ready > 0 && redisBufferRead(client.get()) != REDIS_OK) {
                    error = contextError(client.get());
                    break;
                }
            }
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
            if (const auto* own = dynamic_cast<const Exception*>(&e))
                error = own->message();
        }
        if (closing())
            break;
        if (subscribed && !lost) {
            lost = true;
            report(false, error);
        }
        // Waits before the next attempt on the system's clock, in turns that look at the closing flag.
        TClock& clock = TClock::instance();
        const qint64 until = clock.msecsSinceStart() + retryMs;
        for (qint64 left = retryMs; left > 0 && !closing(); left = until - clock.msecsSinceStart())
            clock.sleep(std::min<qint64>(left, kTurnMs));
        retryMs = std::min(retryMs * 2, int(RetryMaxMs));
    }

    {
        std::lock_guard lock(AShared->mutex);
        --AShared->running;
    }
    AShared->changed.notify_all();
}
