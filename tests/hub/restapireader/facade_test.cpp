// The facade: readers it keeps and frees, the settings it copies into each reader, the optional headers.
#include "hub/restapireader/interfacedobject.h"

#include "core/runtime/exception.h"
#include "support/hub/recording_transport.h"

#include <gtest/gtest.h>

namespace {

// Counts TrackedReader destructions within one test; SetUp resets it so each test counts from
// zero.
int g_destroyed = 0;

// A reader that counts its own deletion, so the tests can see when the facade frees it. With
// failBefore set, its BeforeExecute hook throws before anything is sent.
class TrackedReader : public TRAReaderBasic
{
public:
    explicit TrackedReader(std::shared_ptr<IRESTTransport> transport, bool failBefore = false)
        : m_failBefore(failBefore)
    {
        SetTransport(std::move(transport));
    }
    ~TrackedReader() override { ++g_destroyed; }
    void BeforeExecute(TRAReaderBase*, const QString&, TRAReaderMethodType) override
    {
        if (m_failBefore)
            throw Exception(QStringLiteral("falha antes da requisição"));
    }

private:
    bool m_failBefore;
};

// The recording transport is set as the process-wide default, so readers the facade builds itself
// also use it; TearDown clears the default for later tests.
class FacadeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_destroyed = 0;
        TRESTTransport::SetDefault(transport);
        facade.ProductionBaseURL(QStringLiteral("http://api.test"));
    }
    void TearDown() override { TRESTTransport::SetDefault(nullptr); }

    // Returns a raw pointer from new; the tests pass it with true so the facade takes ownership of
    // it.
    TrackedReader* tracked(const QString& resource)
    {
        auto* reader = new TrackedReader(transport);
        reader->setResourceBaseValue(resource);
        return reader;
    }

    // Requests are indexed in the order this test sent them, starting at 0.
    std::optional<QString> sentHeader(int index, const QString& name) const
    {
        return RecordingTransport::header(transport->requests().at(size_t(index)), name);
    }

    std::shared_ptr<RecordingTransport> transport = std::make_shared<RecordingTransport>();
    TRestAPIReaderInterfacedObject facade;
};

} // namespace

// Response is null before any request. A second owned reader replaces the first and deletes it
// (count 1), and DestroyReader deletes the current one (count 2) and leaves Response null.
TEST_F(FacadeTest, EachRequestReplacesAndFreesTheOwnedReader)
{
    EXPECT_EQ(facade.Response(), nullptr);
    // Answers are used in the order they are queued: the first GET gets the 200 and the second
    // gets the 201.
    transport->enqueue(200, R"({"n":1})");
    transport->enqueue(201, R"({"n":2})");
    facade.GET(tracked(QStringLiteral("a")), true);
    EXPECT_EQ(facade.Response()->JSON()["n"], 1);
    facade.GET(tracked(QStringLiteral("b")), true);
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(facade.Response()->StatusCode(), 201);
    EXPECT_EQ(facade.Response()->JSON()["n"], 2);
    EXPECT_EQ(transport->last().URL, QStringLiteral("http://api.test/b"));
    facade.DestroyReader();
    EXPECT_EQ(g_destroyed, 2);
    EXPECT_EQ(facade.Response(), nullptr);
}

// Passing false lends the reader: replacing it with an owned one does not delete it, and only the
// caller's unique_ptr frees it.
TEST_F(FacadeTest, ABorrowedReaderStaysTheCallers)
{
    auto own = std::make_unique<TrackedReader>(transport);
    facade.POST(own.get(), false);
    facade.GET(tracked(QStringLiteral("x")), true);
    EXPECT_EQ(g_destroyed, 0);
    EXPECT_EQ(own->RESTRequest().Method, rmPOST);
    own.reset();
    EXPECT_EQ(g_destroyed, 1);
}

// After a borrowed reader, an owned reader that throws in BeforeExecute is kept by the facade
// rather than freed (count 0). The next owned request frees it exactly once (count 1).
TEST_F(FacadeTest, ARequestThatRaisesLeavesTheReaderOwnedOnce)
{
    // A borrowed reader first, so the facade's flag is off when the failing request starts.
    TrackedReader borrowed(transport);
    facade.GET(&borrowed, false);
    EXPECT_THROW(facade.GET(new TrackedReader(transport, true), true), Exception);
    EXPECT_EQ(g_destroyed, 0);
    facade.GET(tracked(QStringLiteral("next")), true);
    EXPECT_EQ(g_destroyed, 1);
    // A null reader raises Exception.
    EXPECT_THROW(facade.GET(nullptr, true), Exception);
}

// With only key fields set, no key header is sent. Key fields go out only together with key
// values, and the key values are cleared after one request, so the third request carries neither
// header.
TEST_F(FacadeTest, KeyValuesGoOnceAndKeyFieldsOnlyWithThem)
{
    facade.Headers().SetKeyFields(QStringLiteral("id"));
    facade.GET(tracked(QStringLiteral("a")), true);
    EXPECT_EQ(sentHeader(0, QStringLiteral("x-key-fields")), std::nullopt);

    facade.Headers().SetKeyValues(QStringLiteral("1,2"));
    facade.GET(tracked(QStringLiteral("a")), true);
    EXPECT_EQ(sentHeader(1, QStringLiteral("x-key-values")), QStringLiteral("1,2"));
    EXPECT_EQ(sentHeader(1, QStringLiteral("x-key-fields")), QStringLiteral("id"));
    EXPECT_TRUE(facade.Headers().KeyValues().isEmpty());

    facade.GET(tracked(QStringLiteral("a")), true);
    EXPECT_EQ(sentHeader(2, QStringLiteral("x-key-values")), std::nullopt);
    EXPECT_EQ(sentHeader(2, QStringLiteral("x-key-fields")), std::nullopt);
}

// Setting If-Match clears the If-None-Match set just before it. The facade's If-Match also pushes
// out an If-None-Match that the reader already held, and this holds on every request.
TEST_F(FacadeTest, OnlyOneConditionalTagIsSent)
{
    facade.Headers().eTag().SetIfNoneMatch(QStringLiteral("n1"));
    facade.Headers().eTag().SetIfMatch(QStringLiteral("m1"));
    EXPECT_TRUE(facade.Headers().eTag().IfNoneMatch().isEmpty());
    TrackedReader* reader = tracked(QStringLiteral("a"));
    reader->AddHeader(QStringLiteral("If-None-Match"), QStringLiteral("old"));
    facade.GET(reader, true);
    facade.GET(tracked(QStringLiteral("a")), true);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(sentHeader(i, QStringLiteral("If-Match")), QStringLiteral("m1"));
        EXPECT_EQ(sentHeader(i, QStringLiteral("If-None-Match")), std::nullopt);
    }
}

// With page 2 but no limit, the homologation URL carries no paging and the reader's Page reads 0.
// Once Limit is 20, both values go out, limit first.
TEST_F(FacadeTest, SettingsAreCopiedIntoTheReader)
{
    facade.HomologationBaseURL(QStringLiteral("http://homolog.test")).setHomologation();
    facade.Paginate.Page = 2;
    facade.GET(tracked(QStringLiteral("p")), true);
    EXPECT_EQ(transport->last().URL, QStringLiteral("http://homolog.test/p"));
    EXPECT_EQ(facade.Reader->Paginate.Page, 0);
    EXPECT_EQ(facade.Reader->getEnvironmentType(), etHomologation);

    facade.setProduction();
    facade.Paginate.Limit = 20;
    facade.GET(tracked(QStringLiteral("p")), true);
    EXPECT_EQ(transport->last().URL, QStringLiteral("http://api.test/p?limit=20&page=2"));
    EXPECT_TRUE(facade.isProduction());
    // The facade's format settings use a comma as the decimal separator.
    EXPECT_EQ(facade.getFormatSettings().DecimalSeparator, QLatin1Char(','));
}

TEST_F(FacadeTest, ResourceShortcutsSendACopyOfTheBody)
{
    facade.AddBody(QStringLiteral("nome"), "Ana").AddBody(QStringLiteral("n"), TJSON(1));
    // The body members are sent in the order they were added.
    facade.PostResource(QStringLiteral("v2/x"), facade.Body());
    facade.ClearBody();
    EXPECT_TRUE(facade.Body().empty());
    EXPECT_EQ(transport->last().Body, QByteArray(R"({"nome":"Ana","n":1})"));
    EXPECT_EQ(transport->last().Method, QStringLiteral("POST"));

    {
        TJSON body = { { "a", 1 } };
        // The reader gets its own copy of the JSON, so changing the local object afterwards does
        // not reach it. The caller owns the returned reader and deletes it.
        TRAReaderBasic* reader = facade.CreateResourceObject(QStringLiteral("v2/y"), &body);
        body["a"] = 2;
        EXPECT_EQ(reader->Body()["a"], 1);
        delete reader;
    }

    transport->enqueue(200, R"([1,2])");
    // With an alias, a top-level array answer is set in Objects and also appears under the alias
    // name in the JSON.
    facade.GetResource(QStringLiteral("v2/lista"), QStringLiteral("itens"));
    ASSERT_NE(facade.Response()->Objects(), nullptr);
    EXPECT_TRUE(facade.Response()->JSON().contains("itens"));

    facade.PutResource(QStringLiteral("v2/x"), TJSON { { "b", 1 } });
    EXPECT_EQ(transport->last().Method, QStringLiteral("PUT"));
    facade.PatchResource(QStringLiteral("v2/x"), TJSON::object());
    EXPECT_EQ(transport->last().Method, QStringLiteral("PATCH"));
    facade.DeleteResource(QStringLiteral("v2/x"));
    EXPECT_EQ(transport->last().Method, QStringLiteral("DELETE"));
    // DeleteResource sends no body at all.
    EXPECT_FALSE(transport->last().HasBody);
}
