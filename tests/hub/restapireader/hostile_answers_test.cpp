// Answers a hostile or broken platform could send, over real loopback HTTP: nesting too deep to print, bodies
// too large to hold, numbers beyond 64 bits, malformed rate-limit headers; and request headers that must never
// reach the wire.
#include "hub/restapireader/basic.h"
#include "hub/restapireader/transport_curl.h"

#include "core/library/json/json.h"

#include "tests/support/oskelt_simulator.h"

#include <gtest/gtest.h>

namespace {

class HostileAnswerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        simulator.setHook([this](const OskeltSimulator::Request&) -> std::optional<OskeltSimulator::Reply> {
            std::lock_guard<std::mutex> lock(mutex);
            return answer;
        });
        simulator.start();
        reader.SetTransport(std::make_shared<TRESTTransportCurl>(2000, 20000));
        reader.ProductionBaseURL(simulator.baseUrl());
        reader.setResourceBaseValue(QStringLiteral("h"));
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
