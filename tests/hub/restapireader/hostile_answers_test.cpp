// Answers a hostile or broken platform could send, over real loopback HTTP: nesting too deep to print, bodies
// too large to hold, numbers beyond 64 bits, malformed rate-limit headers; and request headers that must never
// reach the wire.
#include "hub/restapireader/basic.h"
#include "hub/restapireader/transport_curl.h"

#include "core/library/json/json.h"
#include "core/library/settings/system_settings.h"

#include "support/hub/oskelt_simulator.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

using Streamed = OskeltSimulator::Streamed;

// Growth of the process's peak resident memory from construction on, in MiB. The kernel's peak is reset first;
// where it cannot be, nothing is measured.
class PeakMemory
{
public:
    PeakMemory()
    {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        m_reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
        m_start = statusKB("VmRSS:");
    }
    bool measured() const { return m_reset && m_start > 0; }
    qint64 growthMiB() const { return (statusKB("VmHWM:") - m_start) / 1024; }

private:
    static qint64 statusKB(const char* field)
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith(field))
                return line.mid(qsizetype(strlen(field))).trimmed().split(' ').value(0).toLongLong();
        }
        return 0;
    }

    bool m_reset = false;
    qint64 m_start = 0;
};

class HostileAnswerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A folder without "Tarvo.ini": the built-in cap unless a test sets one.
        TSystemSettings::SetFolder(QStringLiteral("/nonexistent-tarvo-settings"));
        simulator.setHook([this](const OskeltSimulator::Request&) -> std::optional<OskeltSimulator::Reply> {
            std::lock_guard<std::mutex> lock(mutex);
            return answer;
        });
        simulator.start();
        reader.SetTransport(std::make_shared<TRESTTransportCurl>(2000, 20000));
        reader.ProductionBaseURL(simulator.baseUrl());
        reader.setResourceBaseValue(QStringLiteral("h"));
    }
    void TearDown() override
    {
        TSystemSettings::SetFolder(QString());
        TSystemSettings::Reload();
    }

    void answerWith(OskeltSimulator::Reply reply)
    {
        std::lock_guard<std::mutex> lock(mutex);
        answer = std::move(reply);
    }

    static OskeltSimulator::Reply jsonReply(std::string body)
    {
        OskeltSimulator::Reply reply;
        reply.contentType = "application/json";
        reply.body = std::move(body);
        return reply;
    }

    std::mutex mutex;
    std::optional<OskeltSimulator::Reply> answer;
    OskeltSimulator simulator;
    TRAReaderBasic reader;
};

} // namespace

TEST_F(HostileAnswerTest, NestingTooDeepIsReadAsText)
{
    // 50,000 levels in 100 KB: printing it with indentation would overflow the stack.
    const std::string deep = std::string(50000, '[') + std::string(50000, ']');
    answerWith(jsonReply(deep));
    reader.GET();
    TRAReaderResponse& response = reader.Response();
    EXPECT_EQ(response.StatusCode(), 200);
    EXPECT_EQ(response.Text(), QString::fromStdString(deep) + QStringLiteral("\r\n"));
    EXPECT_TRUE(response.JSON().empty());
    EXPECT_EQ(response.Objects(), nullptr);

    // Nesting of an ordinary depth is still JSON.
    answerWith(jsonReply(R"({"a":[{"b":[[1]]}]})"));
    reader.GET();
    EXPECT_EQ(response.JSON()["a"][0]["b"][0][0], 1);
}

TEST_F(HostileAnswerTest, AnswerFarLargerOncePrintedIsReadAsText)
{
    // Within the depth limit and the cap, 100,000 zeros 250 levels down print as 100 MB: each behind 1,000 blanks.
    TSystemSettings::Override(QStringLiteral("REST"), QStringLiteral("MaxResponseMB"), QStringLiteral("1"));
    std::string wide = std::string(250, '[') + "0";
    for (int i = 0; i < 100000; ++i)
        wide += ",0";
    wide += std::string(250, ']');
    answerWith(jsonReply(wide));
    reader.GET();
    TRAReaderResponse& response = reader.Response();
    EXPECT_EQ(response.StatusCode(), 200);
    EXPECT_EQ(response.Text(), QString::fromStdString(wide) + QStringLiteral("\r\n"));
    EXPECT_TRUE(response.JSON().empty());

    // An answer of the platform's own shape as large prints within bounds and stays JSON.
    TJSON products = TJSON::array();
    for (int i = 0; i < 20000; ++i)
        products.push_back({ { "codigo", std::to_string(100000 + i) }, { "nome", "Dipirona 500mg" } });
    answerWith(jsonReply(products.dump()));
    reader.GET();
    ASSERT_NE(response.Objects(), nullptr);
    EXPECT_EQ(response.Objects()->size(), 20000u);
}

TEST_F(HostileAnswerTest, IntegersBeyondSigned64BitsDoNotWrap)
{
    answerWith(jsonReply(R"({"id_pedido": 9223372036854775808, "numero_pedido": 18446744073709551615})"));
    reader.GET();
    const TJSON& json = reader.Response().JSON();
    for (const char* member : { "id_pedido", "numero_pedido" }) {
        EXPECT_EQ(TLibJSON::ValueOrDefault<qint64>(json, member, -1), -1) << member;
        EXPECT_GT(TLibJSON::ValueOrDefault<double>(json, member, -1), 9.2e18) << member;
    }
}

TEST_F(HostileAnswerTest, MalformedRateLimitHeadersDoNotStopAnAnswerThatIsOK)
{
    OskeltSimulator::Reply reply = jsonReply(R"({"id_produto":"15"})");
    reply.headers
        = { { "X-RateLimit-Limit", "lots" }, { "X-RateLimit-Remaining", "-" }, { "X-RateLimit-Reset", "99999999999" } };
    answerWith(reply);
    // What a writer does with every answer.
    EXPECT_NO_THROW(reader.POST());
    TRAReaderResponse& response = reader.Response();
    EXPECT_TRUE(response.isOK());
    EXPECT_FALSE(response.Headers().RateLimit().isTooManyRequests(true));
    EXPECT_EQ(response.JSON()["id_produto"], "15");
}

TEST_F(HostileAnswerTest, AnswersBeyondTheSizeCapFailWithinBoundedMemory)
{
    struct Case
    {
        const char* name;
        OskeltSimulator::Reply reply;
    };
    const Case cases[] = {
        { "1 GiB inflated from a 1 MiB gzip answer", OskeltSimulator::largeJsonArray(size_t(1) << 30, Streamed::Gzip) },
        { "200 MB announced by its length", OskeltSimulator::largeJsonArray(200'000'000, Streamed::Plain) },
        { "200 MB in chunks", OskeltSimulator::largeJsonArray(200'000'000, Streamed::PlainChunked) },
    };
    for (const Case& c : cases) {
        answerWith(c.reply);
        const PeakMemory peak;
        reader.GET();
        TRAReaderResponse& response = reader.Response();
        EXPECT_EQ(response.StatusCode(), 503) << c.name;
        EXPECT_EQ(response.StatusText(), QStringLiteral("SERVICE UNAVAILABLE"));
        const QString error = QString::fromStdString(response.JSON().value("error", std::string()));
        EXPECT_TRUE(error.contains(QStringLiteral("a resposta do servidor excede o limite de 32 MB"))) << c.name;
        EXPECT_TRUE(error.contains(QStringLiteral("\"MaxResponseMB\" da seção [REST]"))) << error.toStdString();
        // The body is held up to the cap, and nothing is made from it.
        if (peak.measured()) {
            EXPECT_LT(peak.growthMiB(), 160) << c.name;
        }
    }
}

TEST_F(HostileAnswerTest, TheCapIsTheInstallationsSetting)
{
    TSystemSettings::Override(QStringLiteral("REST"), QStringLiteral("MaxResponseMB"), QStringLiteral("1"));
    const size_t cap = 1024 * 1024;
    for (Streamed how : { Streamed::Plain, Streamed::PlainChunked, Streamed::Gzip }) {
        answerWith(OskeltSimulator::largeJsonArray(cap, how));
        reader.GET();
        TRAReaderResponse& response = reader.Response();
        EXPECT_EQ(response.StatusCode(), 200) << int(how);
        EXPECT_EQ(response.RawBytes().size(), qsizetype(cap)) << int(how);

        answerWith(OskeltSimulator::largeJsonArray(cap + 1, how));
        reader.GET();
        EXPECT_EQ(response.StatusCode(), 503) << int(how);
        EXPECT_TRUE(response.JSON()["error"].get<std::string>().find("excede o limite de 1 MB") != std::string::npos);
    }
}
