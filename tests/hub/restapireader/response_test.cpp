// The response of a REST call: text, JSON object, wrapped arrays, status helpers and the headers it reads.
#include "hub/restapireader/client.h"
#include "hub/restapireader/response.h"

#include "core/runtime/exception.h"
#include "support/fixed_clock.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds a response as a transport answer would reach it: status, reason phrase, an optional
// Content-Type and any extra headers, then the body, decoded as UTF-8. Extra headers go after
// Content-Type, so if a caller also passes its own Content-Type, it comes second.
TRESTResponse httpAnswer(int status, const QByteArray& body, const QString& contentType,
    const TRESTHeaderList& extraHeaders = {}, const QString& reason = QStringLiteral("OK"))
{
    TRESTTransportReply reply;
    reply.StatusCode = status;
    reply.ReasonPhrase = reason;
    // An empty content type adds no Content-Type header at all, rather than one with an empty
    // value.
    if (!contentType.isEmpty())
        reply.Headers.append({ QStringLiteral("Content-Type"), contentType });
    reply.Headers.append(extraHeaders);
    reply.Body = body;
    TRESTResponse response;
    response.SetReply(reply, QStringLiteral("UTF-8"));
    return response;
}

} // namespace

// A fresh response reads as the text NULL with CRLF, status 0 and not OK, with "objects" as the
// array alias. After Clear the text is empty but IsNull still holds, so IsNull does not depend on
// that literal text alone.
TEST(RAReaderResponse, NewAndClearedResponsesReadAsNull)
{
    TRAReaderResponse response;
    EXPECT_EQ(response.Text(), QStringLiteral("NULL\r\n"));
    EXPECT_TRUE(response.IsNull());
    EXPECT_EQ(response.StatusCode(), 0);
    EXPECT_FALSE(response.isOK());
    EXPECT_EQ(response.AliasArray(), QStringLiteral("objects"));

    response.Clear();
    EXPECT_EQ(response.Text(), QString());
    EXPECT_TRUE(response.IsNull());
}

// A top-level JSON array becomes a one-member object keyed by the alias, and Objects points at
// that array. Text is the pretty dump: four-space indent, CRLF after every line, including the
// last.
TEST(RAReaderResponse, JsonArrayIsWrappedUnderTheAlias)
{
    TRAReaderResponse response;
    response.Update(httpAnswer(200, R"([{"a":1},{"a":2}])", QStringLiteral("application/json")));
    ASSERT_TRUE(response.JSON().is_object());
    ASSERT_EQ(response.JSON().size(), 1u);
    ASSERT_NE(response.Objects(), nullptr);
    EXPECT_EQ(response.Objects()->size(), 2u);
    EXPECT_EQ(response.Text(),
        QStringLiteral("{\r\n    \"objects\": [\r\n        {\r\n            \"a\": 1\r\n"
                       "        },\r\n        {\r\n            \"a\": 2\r\n        }\r\n"
                       "    ]\r\n}\r\n"));

    // A new alias applies from the next Update on. A Content-Type with a charset parameter still
    // counts as JSON.
    response.SetAliasArray(QStringLiteral("itens"));
    response.Update(httpAnswer(200, "[1]", QStringLiteral("application/json; charset=utf-8")));
    EXPECT_TRUE(response.JSON().contains("itens"));
    ASSERT_NE(response.Objects(), nullptr);
    EXPECT_EQ(response.Objects()->at(0), 1);
}

// Under text/plain the body is not parsed, even when it is valid JSON. Text is the body plus CRLF,
// and RawBytes stays byte for byte as received.
TEST(RAReaderResponse, NonJsonContentTypeKeepsTheBodyAsText)
{
    TRAReaderResponse response;
    response.Update(httpAnswer(200, R"([{"a":1}])", QStringLiteral("text/plain")));
    EXPECT_EQ(response.Text(), QStringLiteral("[{\"a\":1}]\r\n"));
    EXPECT_TRUE(response.JSON().empty());
    EXPECT_EQ(response.Objects(), nullptr);
    EXPECT_EQ(response.RawBytes(), QByteArray(R"([{"a":1}])"));
}

// Only objects and arrays fill JSON. A quoted string, null, NULL, a bare number or unparseable
// text stays as text with CRLF, even under application/json.
TEST(RAReaderResponse, JsonScalarsAndNullStayText)
{
    struct Case
    {
        QByteArray body;
        QString text;
    };
    for (const Case& c : { Case { R"("abc")", QStringLiteral("\"abc\"\r\n") },
             Case { "null", QStringLiteral("null\r\n") }, Case { "NULL", QStringLiteral("NULL\r\n") },
             Case { "42", QStringLiteral("42\r\n") }, Case { "not json", QStringLiteral("not json\r\n") } }) {
        TRAReaderResponse response;
        response.Update(httpAnswer(200, c.body, QStringLiteral("application/json")));
        EXPECT_EQ(response.Text(), c.text) << c.body.constData();
        EXPECT_TRUE(response.JSON().empty()) << c.body.constData();
    }
}

TEST(RAReaderResponse, NonAsciiIsWrittenAsItselfAndEscapesAreDecoded)
{
    TRAReaderResponse response;
    response.Update(
        httpAnswer(200, "{\"nome\":\"S\xC3\xA3o Jo\\u00e3o\",\"obs\":\"a\\nb\"}", QStringLiteral("application/json")));
    EXPECT_EQ(response.Value(QStringLiteral("nome")), QStringLiteral("São João"));
    EXPECT_TRUE(response.Text().contains(QStringLiteral("\"nome\": \"São João\"")));
    EXPECT_TRUE(response.Text().contains(QStringLiteral("\"obs\": \"a\\nb\"")));
}

// The tagged overload of Update takes already-decoded text. JSONTag makes it parse, and blanks and
// a newline before the bracket still let the array be wrapped.
TEST(RAReaderResponse, TaggedTextWithBlanksBeforeAnArrayIsStillWrapped)
{
    TRAReaderResponse response;
    response.Update(200, QStringLiteral("OK"), QStringLiteral("  \n[1,2]"), TRAReaderResponse::JSONTag);
    ASSERT_NE(response.Objects(), nullptr);
    EXPECT_EQ(response.Objects()->size(), 2u);
}

// Value renders numbers and booleans as their JSON text, JSON null as "null", and an object as
// empty. With the second argument true, the string "NULL" also reads as empty. IsBlank holds for a
// lone space, and IsNullOrBlank holds for the string "NULL".
TEST(RAReaderResponse, MemberReaders)
{
    TRAReaderResponse response;
    response.Update(httpAnswer(200, R"({"message":"feito","n":1.5,"b":true,"z":null,"s":"NULL","o":{},"e":" "})",
        QStringLiteral("application/json")));
    EXPECT_EQ(response.MessageJSON(), QStringLiteral("feito"));
    EXPECT_EQ(response.Value(QStringLiteral("n")), QStringLiteral("1.5"));
    EXPECT_EQ(response.Value(QStringLiteral("b")), QStringLiteral("true"));
    EXPECT_EQ(response.Value(QStringLiteral("z")), QStringLiteral("null"));
    EXPECT_EQ(response.Value(QStringLiteral("o")), QString());
    EXPECT_EQ(response.Value(QStringLiteral("s"), true), QString());
    EXPECT_TRUE(response.IsNull(QStringLiteral("z")));
    EXPECT_TRUE(response.IsBlank(QStringLiteral("e")));
    EXPECT_TRUE(response.IsNullOrBlank(QStringLiteral("s")));
    EXPECT_FALSE(response.IsNullOrBlank(QStringLiteral("message")));
}

// isOK covers 200 through 299 inclusive, so 199 and 300 both fail. isStatus compares the exact
// code. Each Update replaces the previous status.
TEST(RAReaderResponse, StatusHelpers)
{
    TRAReaderResponse response;
    for (int status : { 199, 200, 299, 300, 404, 503 }) {
        response.Update(status, QStringLiteral("Reason"), QString(), QString());
        EXPECT_EQ(response.isOK(), status >= 200 && status <= 299) << status;
        EXPECT_TRUE(response.isStatus(status));
    }
    response.Update(404, QStringLiteral("Not Found"), QStringLiteral("x"), QString());
    // A 404 maps to the connection-exception message and a 503 to the connection-failure message,
    // while 200 gives an empty string. StatusDescription is "code - reason", and StatusAndText
    // appends CRLF and the body text.
    EXPECT_EQ(response.StatusTextCode(), QStringLiteral("Ocorreu uma exceção ao conectar ao servidor."));
    EXPECT_EQ(response.StatusDescription(), QStringLiteral("404 - Not Found"));
    EXPECT_EQ(response.StatusAndText(), QStringLiteral("404 - Not Found\r\nx"));
    response.Update(503, QStringLiteral("X"), QString(), QString());
    EXPECT_EQ(response.StatusTextCode(), QStringLiteral("Falha na conexão com o servidor."));
    response.Update(200, QStringLiteral("OK"), QString(), QString());
    EXPECT_EQ(response.StatusTextCode(), QString());
}

// Rate-limit header names match in any letter case. FixedClock records requested sleeps instead of
// sleeping. isTooManyRequests(false) only reports, while true also waits the reset value, here
// 1500. Items keeps each header as name=value in its original case.
TEST(RAReaderResponse, RateLimitHeadersInAnyCase)
{
    FixedClock clock;
    TRAReaderResponse response;
    response.Update(httpAnswer(429, R"({"message":"slow down"})", QStringLiteral("application/json"),
        { { QStringLiteral("X-RateLimit-Limit"), QStringLiteral("100") },
            { QStringLiteral("X-RATELIMIT-REMAINING"), QStringLiteral("0") },
            { QStringLiteral("x-ratelimit-reset"), QStringLiteral("1500") } },
        QStringLiteral("Too Many Requests")));
    const TRAReaderRateLimit& rate = response.Headers().RateLimit();
    EXPECT_TRUE(rate.isExists());
    EXPECT_EQ(rate.Limit(), 100);
    EXPECT_EQ(rate.Remaining(), 0);
    EXPECT_EQ(rate.Reset(), 1500);
    EXPECT_TRUE(rate.isTooManyRequests(false));
    EXPECT_TRUE(clock.sleeps().empty());
    EXPECT_TRUE(rate.isTooManyRequests(true));
    EXPECT_EQ(clock.sleeps(), std::vector<qint64>({ 1500 }));
    EXPECT_TRUE(response.Headers().Items().contains(QStringLiteral("X-RateLimit-Limit=100")));

    // The next Update replaces the rate-limit data: a 200 with no such headers is not too many
    // requests, waits nothing and reports no rate limit.
    response.Update(httpAnswer(200, "{}", QStringLiteral("application/json")));
    EXPECT_FALSE(response.Headers().RateLimit().isTooManyRequests(true));
    EXPECT_EQ(clock.sleeps().size(), 1u);
    EXPECT_FALSE(response.Headers().RateLimit().isExists());
}

// Each 429 waits a bounded time. Reset values of 0, -5 and -99999999999 wait the 200 floor. Values
// of 120000, 4294967296 and the huge one with a leading blank and plus sign wait the 60000 cap. A
// 429 with no reset header waits the floor, which is the last 200.
TEST(RAReaderResponse, RateLimitWaitIsBounded)
{
    FixedClock clock;
    // A reset beyond 32 bits asks for the longest wait, not none.
    for (const char* reset : { "0", "-5", "120000", "4294967296", " +99999999999999999999999", "-99999999999" }) {
        TRAReaderResponse response;
        response.Update(httpAnswer(429, "{}", QStringLiteral("application/json"),
            { { QStringLiteral("x-ratelimit-reset"), QString::fromLatin1(reset) } }));
        response.Headers().RateLimit().isTooManyRequests(true);
    }
    TRAReaderResponse absent;
    absent.Update(httpAnswer(429, "{}", QStringLiteral("application/json")));
    absent.Headers().RateLimit().isTooManyRequests(true);
    EXPECT_EQ(clock.sleeps(), std::vector<qint64>({ 200, 200, 60000, 60000, 60000, 200, 200 }));
}

TEST(RAReaderResponse, MalformedRateLimitValueRaisesOnlyWhenRead)
{
    FixedClock clock;
    TRAReaderResponse response;
    // Remaining is present but empty and reset is not a number, while limit and ETag read
    // normally.
    const TRESTHeaderList malformed = { { QStringLiteral("x-ratelimit-limit"), QStringLiteral("10") },
        { QStringLiteral("x-ratelimit-remaining"), QString() },
        { QStringLiteral("x-ratelimit-reset"), QStringLiteral("abc") },
        { QStringLiteral("ETag"), QStringLiteral("e") } };

    // An answer that is otherwise OK reads whole, and a caller that only asks for the 429 flag goes on.
    EXPECT_NO_THROW(response.Update(httpAnswer(200, R"({"a":1})", QStringLiteral("application/json"), malformed)));
    // The reference is kept across later Updates. The same rate-limit object is refilled in place,
    // and the rest of the test reads through it.
    TRAReaderRateLimit& rate = response.Headers().RateLimit();
    EXPECT_TRUE(response.isOK());
    EXPECT_EQ(response.JSON()["a"], 1);
    EXPECT_EQ(response.Headers().eTag(), QStringLiteral("e"));
    // Asking for the 429 flag on a 200 neither reads the broken reset nor waits.
    EXPECT_FALSE(rate.isTooManyRequests(true));
    EXPECT_EQ(rate.Limit(), 10);
    EXPECT_TRUE(rate.isExists());
    // Each value is converted only when read, so only the malformed ones raise EConvertError, and
    // they do so on every read.
    EXPECT_THROW(rate.Remaining(), EConvertError);
    EXPECT_THROW(rate.Reset(), EConvertError);

    // A 429 whose reset does not read waits the floor, as one without a reset, and is
    // retried; reading the reset itself still raises.
    EXPECT_NO_THROW(response.Update(httpAnswer(429, R"({"a":2})", QStringLiteral("application/json"), malformed)));
    EXPECT_TRUE(rate.isTooManyRequests(false));
    EXPECT_TRUE(rate.isTooManyRequests(true));
    EXPECT_EQ(clock.sleeps(), std::vector<qint64>({ 200 }));
    EXPECT_THROW(rate.Reset(), EConvertError);

    // The next answer starts clean.
    response.Update(httpAnswer(429, "{}", QStringLiteral("application/json"),
        { { QStringLiteral("x-ratelimit-reset"), QStringLiteral("5") } }));
    // A header missing from the new answer reads as 0; the empty remaining value from before does
    // not carry over.
    EXPECT_EQ(rate.Remaining(), 0);
    EXPECT_TRUE(rate.isTooManyRequests(true));
    EXPECT_EQ(clock.sleeps(), std::vector<qint64>({ 200, 5 }));
}

// ETag drops the double quotes but keeps a weak W/ prefix and anything inside the quotes, such as
// an equals sign.
TEST(RAReaderResponse, ETagLosesItsQuotes)
{
    struct Case
    {
        QString header;
        QString tag;
    };
    for (const Case& c : { Case { QStringLiteral("\"abc\""), QStringLiteral("abc") },
             Case { QStringLiteral("W/\"abc\""), QStringLiteral("W/abc") },
             Case { QStringLiteral("\"a=b\""), QStringLiteral("a=b") } }) {
        TRAReaderResponse response;
        response.Update(
            httpAnswer(200, "{}", QStringLiteral("application/json"), { { QStringLiteral("ETag"), c.header } }));
        EXPECT_EQ(response.Headers().eTag(), c.tag) << c.header.toStdString();
    }
}

TEST(RAReaderResponse, RawBytesToStreamAndFile)
{
    TRAReaderResponse response;
    // The body holds a NUL and a 0xFF byte, so any text conversion would show up as a mismatch.
    response.Update(httpAnswer(200, QByteArray("\x00\x01\xFFz", 4), QStringLiteral("application/octet-stream")));
    // The stream comes back positioned at 0 and ready to read, with no seek needed.
    std::unique_ptr<QBuffer> stream = response.RawBytesToStream();
    EXPECT_EQ(stream->pos(), 0);
    EXPECT_EQ(stream->readAll(), QByteArray("\x00\x01\xFFz", 4));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("raw.bin"));
    response.RawBytesToFile(file);
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("\x00\x01\xFFz", 4));
    // Writing into a directory that does not exist raises Exception rather than failing silently.
    EXPECT_THROW(response.RawBytesToFile(dir.filePath(QStringLiteral("missing/raw.bin"))), Exception);
}
