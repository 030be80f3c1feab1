// The request reader: base URL and resource, request preparation, parameter rules, body, verbs and the made-up
// answer of a transport failure, observed through a recording transport.
#include "hub/restapireader/basic.h"

#include "support/hub/recording_transport.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Counts hook calls, so tests can check that BeforeExecute and AfterExecute each run once per
// request, even when the transport fails or the request is refused.
class CountingReader : public TRAReaderBasic
{
public:
    int after = 0;
    int before = 0;
    void AfterExecute(TRAReaderBase*) override { ++after; }
    void BeforeExecute(TRAReaderBase*, const QString&, TRAReaderMethodType) override { ++before; }
};

// Every request goes to the recording transport. The production base URL is given without a
// trailing slash, so the slash rule can be seen.
class ReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        reader.SetTransport(transport);
        reader.ProductionBaseURL(QStringLiteral("http://api.test"));
    }

    // Looks the header up in the most recent request only; returns nullopt when it was not sent.
    std::optional<QString> sentHeader(const QString& name) const
    {
        return RecordingTransport::header(transport->last(), name);
    }

    std::shared_ptr<RecordingTransport> transport = std::make_shared<RecordingTransport>();
    CountingReader reader;
};

} // namespace

// Resource() refreshes BaseURL. While formatting is on, exactly one trailing slash is added when
// missing and an existing one is not doubled. With formatting off, the URL is kept as given.
TEST_F(ReaderTest, BaseUrlGetsOneTrailingSlash)
{
    reader.Resource();
    EXPECT_EQ(reader.BaseURL(), QStringLiteral("http://api.test/"));

    reader.ProductionBaseURL(QStringLiteral("http://other.test/"));
    reader.Resource();
    EXPECT_EQ(reader.BaseURL(), QStringLiteral("http://other.test/"));

    reader.SetFormatBaseURL(false);
    reader.ProductionBaseURL(QStringLiteral("http://plain.test"));
    reader.Resource();
    EXPECT_EQ(reader.BaseURL(), QStringLiteral("http://plain.test"));
}

// Switching to homologation without a homologation URL keeps the last base URL; once one is set,
// it is used and gets the trailing slash.
TEST_F(ReaderTest, HomologationWithoutUrlKeepsTheLastBaseUrl)
{
    reader.Resource();
    reader.setHomologation();
    reader.Resource();
    EXPECT_EQ(reader.BaseURL(), QStringLiteral("http://api.test/"));
    reader.HomologationBaseURL(QStringLiteral("http://127.0.0.1:9000"));
    reader.Resource();
    EXPECT_EQ(reader.BaseURL(), QStringLiteral("http://127.0.0.1:9000/"));
}

// An id of only spaces is ignored; a non-blank id is appended after a slash.
TEST_F(ReaderTest, ResourceAppendsANonBlankId)
{
    reader.setResourceBaseValue(QStringLiteral("v2/produto"));
    reader.setIDValue(QStringLiteral("   "));
    EXPECT_EQ(reader.Resource(), QStringLiteral("v2/produto"));
    reader.setIDValue(QStringLiteral("15"));
    EXPECT_EQ(reader.Resource(), QStringLiteral("v2/produto/15"));
    reader.GET();
    EXPECT_EQ(transport->last().URL, QStringLiteral("http://api.test/v2/produto/15"));
    EXPECT_EQ(transport->last().Method, QStringLiteral("GET"));
}

// The reader's own limit query parameter wins over Paginate.Limit 50, while page=3 still comes
// from pagination. A count of 1 shows that pagination adds nothing to the parameter list.
TEST_F(ReaderTest, PaginationYieldsToAReaderParameter)
{
    reader.setResourceBaseValue(QStringLiteral("v2/pedido"));
    reader.Paginate.Limit = 50;
    reader.Paginate.Page = 3;
    reader.AddQuery(QStringLiteral("limit"), QStringLiteral("7"));
    reader.GET();
    EXPECT_EQ(transport->last().URL, QStringLiteral("http://api.test/v2/pedido?page=3&limit=7"));
    EXPECT_EQ(reader.Parameters().Count(), 1);
}

// A JSON body takes precedence over the text body and is sent as compact UTF-8 with a JSON content
// type. A text-only body goes as text/plain, and with no body at all neither a body nor a
// Content-Type is sent.
TEST_F(ReaderTest, JsonBodyWinsOverTextBody)
{
    reader.SetBodyStr(QStringLiteral("plain"));
    reader.setBody(TJSON { { "nome", "Ação" } });
    reader.POST();
    EXPECT_EQ(transport->last().Body, QByteArray("{\"nome\":\"A\xC3\xA7\xC3\xA3o\"}"));
    EXPECT_EQ(sentHeader(QStringLiteral("Content-Type")), QStringLiteral("application/json"));

    reader.ClearBody();
    reader.AddBody(QStringLiteral("só texto"));
    reader.PUT();
    EXPECT_EQ(transport->last().Body, QStringLiteral("só texto").toUtf8());
    EXPECT_EQ(sentHeader(QStringLiteral("Content-Type")), QStringLiteral("text/plain"));

    reader.ClearBody();
    reader.PUT();
    EXPECT_FALSE(transport->last().HasBody);
    EXPECT_EQ(sentHeader(QStringLiteral("Content-Type")), std::nullopt);
}

// Credentials reach the transport only when both user and password are set, and LoginConfigured
// follows the same rule.
TEST_F(ReaderTest, BasicAuthenticationNeedsUserAndPassword)
{
    reader.HTTPBasicAuthenticator().Username = QStringLiteral("user");
    reader.GET();
    EXPECT_TRUE(transport->last().UserName.isEmpty());
    EXPECT_FALSE(reader.LoginConfigured());

    reader.HTTPBasicAuthenticator().Password = QStringLiteral("secret");
    reader.GET();
    EXPECT_EQ(transport->last().UserName, QStringLiteral("user"));
    EXPECT_EQ(transport->last().Password, QStringLiteral("secret"));
    EXPECT_TRUE(reader.LoginConfigured());
}

// The failed transport call becomes a 503 whose JSON carries the message under "error", and both
// hooks still run once.
TEST_F(ReaderTest, TransportFailureBecomesServiceUnavailable)
{
    transport->failNext(QStringLiteral("Falha: \"host\" inalcançável \\ fim"));
    reader.GET();
    EXPECT_EQ(reader.after, 1);
    EXPECT_EQ(reader.before, 1);
    const TRAReaderResponse& response = reader.Response();
    EXPECT_EQ(response.StatusCode(), 503);
    EXPECT_EQ(response.StatusText(), QStringLiteral("SERVICE UNAVAILABLE"));
    EXPECT_FALSE(response.isOK());
    // The message is escaped, so the answer stays valid JSON.
    EXPECT_EQ(reader.Response().JSON()["error"], "Falha: \"host\" inalcançável \\ fim");
    // StatusAndText joins the code and text with " - ", then CRLF, then the JSON printed with
    // four-space indentation and CRLF line breaks, with the escapes kept.
    EXPECT_EQ(response.StatusAndText(),
        QStringLiteral("503 - SERVICE UNAVAILABLE\r\n{\r\n    \"error\": "
                       "\"Falha: \\\"host\\\" inalcançável \\\\ fim\"\r\n}"));
}

// The made-up 503 replaces the earlier 201 answer entirely, so none of its members carry over.
TEST_F(ReaderTest, AnAnswerReplacesTheOneBeforeIt)
{
    transport->enqueue(201, R"({"id":1})");
    reader.POST();
    EXPECT_EQ(reader.Response().StatusCode(), 201);
    transport->failNext(QStringLiteral("down"));
    reader.POST();
    EXPECT_EQ(reader.Response().StatusCode(), 503);
    EXPECT_FALSE(reader.Response().JSON().contains("id"));
}

// A CR LF in a header value is refused before the transport is called (0 requests). The 503 text
// names the header, and AfterExecute still runs.
TEST_F(ReaderTest, HeaderWithLineBreakIsRefusedAndNothingIsSent)
{
    reader.AddHeaderDoNotEncode(QStringLiteral("x-a"), QStringLiteral("1\r\nx-injected: 2"));
    reader.GET();
    EXPECT_EQ(transport->count(), 0);
    EXPECT_EQ(reader.Response().StatusCode(), 503);
    EXPECT_TRUE(reader.Response().Text().contains(QStringLiteral("x-a")));
    EXPECT_EQ(reader.after, 1);
}

// AddHeader percent-encodes the value: space becomes %20, slash %2F and ç its UTF-8 bytes %C3%A7.
// The DoNotEncode form sends the value as given, and an empty value is still sent as a present,
// empty header.
TEST_F(ReaderTest, HeaderValuesAreEncodedUnlessAskedNotTo)
{
    reader.AddHeader(QStringLiteral("x-enc"), QStringLiteral("a b/ç"));
    reader.AddHeaderDoNotEncode(QStringLiteral("x-raw"), QStringLiteral("a b/ç"));
    reader.AddHeaderDoNotEncode(QStringLiteral("x-empty"), QString());
    reader.GET();
    EXPECT_EQ(sentHeader(QStringLiteral("x-enc")), QStringLiteral("a%20b%2F%C3%A7"));
    EXPECT_EQ(sentHeader(QStringLiteral("x-raw")), QStringLiteral("a b/ç"));
    EXPECT_EQ(sentHeader(QStringLiteral("x-empty")), QString());
}

// Names match without regard to case. Add returns nullptr and keeps the first value when the name
// exists. Force replaces a parameter of the same kind, but returns nullptr and changes nothing
// when the name belongs to another kind.
TEST_F(ReaderTest, AddKeepsTheFirstOfANameAndForceReplacesTheSameKind)
{
    EXPECT_NE(reader.AddHeader(QStringLiteral("x-a"), QStringLiteral("1")), nullptr);
    EXPECT_EQ(reader.AddHeader(QStringLiteral("X-A"), QStringLiteral("2")), nullptr);
    EXPECT_EQ(reader.Parameter(QStringLiteral("x-a"))->Value, QStringLiteral("1"));
    TRESTRequestParameter* forced = reader.AddHeaderForce(QStringLiteral("X-A"), QStringLiteral("2"));
    ASSERT_NE(forced, nullptr);
    EXPECT_EQ(reader.Parameter(QStringLiteral("x-a"))->Value, QStringLiteral("2"));
    EXPECT_EQ(reader.Parameters().Count(), 1);

    reader.AddQuery(QStringLiteral("limit"), QStringLiteral("10"));
    EXPECT_EQ(reader.AddHeaderForce(QStringLiteral("limit"), QStringLiteral("5")), nullptr);
    EXPECT_EQ(reader.Parameter(QStringLiteral("limit"))->Kind, pkQUERY);
    EXPECT_EQ(reader.Parameters().Count(), 2);

    // Empty names are never found, so they are always added.
    EXPECT_NE(reader.AddParameter(QString(), QStringLiteral("a"), pkCOOKIE, {}), nullptr);
    EXPECT_NE(reader.AddParameter(QString(), QStringLiteral("b"), pkCOOKIE, {}), nullptr);
    EXPECT_EQ(reader.Parameters().Count(), 4);
}

// The three-argument form builds name[sub]. A single string is split at its first '=', so "a=b=c"
// gives a and "b=c", and a string with no '=' is rejected. In the URL the brackets and '=' are
// encoded, while the forced raw value replaces x y in place and stays unencoded.
TEST_F(ReaderTest, QueryForms)
{
    ASSERT_NE(reader.AddQuery(QStringLiteral("filter"), QStringLiteral("nome"), QStringLiteral("abc")), nullptr);
    EXPECT_EQ(reader.Parameter(QStringLiteral("filter[nome]"))->Value, QStringLiteral("abc"));
    TRESTRequestParameter* split = reader.AddQuery(QStringLiteral("a=b=c"));
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(split->Name, QStringLiteral("a"));
    EXPECT_EQ(split->Value, QStringLiteral("b=c"));
    EXPECT_EQ(reader.AddQuery(QStringLiteral("sem-igual")), nullptr);
    reader.AddQueryDoNotEncode(QStringLiteral("raw"), QStringLiteral("x y"));
    reader.AddQueryDoNotEncodeForce(QStringLiteral("raw"), QStringLiteral("1,2"));
    reader.setResourceBaseValue(QStringLiteral("r"));
    EXPECT_EQ(reader.URL(), QStringLiteral("http://api.test/r?filter%5Bnome%5D=abc&a=b%3Dc&raw=1,2"));
}

// The prefix is joined to the token. With default arguments, "bEaReR tok2" is stored unchanged and
// marked poDoNotEncode.
TEST_F(ReaderTest, AuthorizationAndAcceptHeaders)
{
    reader.AddHeaderAuthorization(QStringLiteral("tok"), QStringLiteral("Bearer "), QStringLiteral("Authorization"));
    EXPECT_EQ(reader.Parameter(QStringLiteral("Authorization"))->Value, QStringLiteral("Bearer tok"));
    reader.AddHeaderAuthorization(QStringLiteral("bEaReR tok2"));
    EXPECT_EQ(reader.Parameter(QStringLiteral("Authorization"))->Value, QStringLiteral("bEaReR tok2"));
    EXPECT_TRUE(reader.Parameter(QStringLiteral("Authorization"))->Options.testFlag(poDoNotEncode));

    reader.AddHeaderAcceptJSON();
    reader.AddWhere(QStringLiteral("id = 1"));
    reader.AddHeaderWhere(QStringLiteral("id = 2"));
    reader.GET();
    EXPECT_EQ(sentHeader(QStringLiteral("Accept")), QStringLiteral("application/json"));
    EXPECT_EQ(sentHeader(QStringLiteral("x-where")), QStringLiteral("id%20%3D%202"));
}

TEST_F(ReaderTest, DeletingAndClearingByKind)
{
    reader.AddHeader(QStringLiteral("h1"), QStringLiteral("1"));
    reader.AddQuery(QStringLiteral("q"), QStringLiteral("1"));
    reader.AddHeader(QStringLiteral("h2"), QStringLiteral("2"));
    reader.AddURLSegment(QStringLiteral("id"), QStringLiteral("7"));
    reader.AddHeader(QStringLiteral("h3"), QStringLiteral("3"));
    // ParameterIncluded compares by identity: the list's own first item is found, but a separate
    // parameter object is not.
    TRESTRequestParameter* first = reader.Parameters().List().Items(0);
    EXPECT_TRUE(reader.ParameterIncluded(first));
    TRESTRequestParameter stranger;
    EXPECT_FALSE(reader.ParameterIncluded(&stranger));

    reader.DelQuery(QStringLiteral("h1")); // another kind: nothing happens
    EXPECT_EQ(reader.Parameters().Count(), 5);
    // ClearHeader removes the three headers only, and the query and the URL segment keep their
    // order.
    reader.ClearHeader();
    ASSERT_EQ(reader.Parameters().Count(), 2);
    EXPECT_EQ(reader.Parameters().List().Items(0)->Name, QStringLiteral("q"));
    EXPECT_EQ(reader.Parameters().List().Items(1)->Name, QStringLiteral("id"));

    // Deleting by name ignores case ("ID" removes "id"), deleting by index 0 removes q, and an
    // absent name is a no-op.
    reader.DelParameter(QStringLiteral("ID"));
    reader.DelParameter(0);
    EXPECT_EQ(reader.Parameters().Count(), 0);
    reader.DelParameter(QStringLiteral("absent"));
}

// The filled segment is encoded, and the unfilled {id} becomes empty, which leaves the trailing
// slash. The body parameter goes into the query for GET and into a form-encoded body for POST.
TEST_F(ReaderTest, UrlSegmentsAndGetOrPostFields)
{
    reader.setResourceBaseValue(QStringLiteral("v2/{tipo}/{id}"));
    reader.AddURLSegment(QStringLiteral("tipo"), QStringLiteral("a b"));
    reader.AddBodyParameter(QStringLiteral("campo"), QStringLiteral("x&y"));
    reader.GET();
    EXPECT_EQ(transport->last().URL, QStringLiteral("http://api.test/v2/a%20b/?campo=x%26y"));
    reader.POST();
    EXPECT_EQ(transport->last().URL, QStringLiteral("http://api.test/v2/a%20b/"));
    EXPECT_EQ(transport->last().Body, QByteArray("campo=x%26y"));
    EXPECT_EQ(sentHeader(QStringLiteral("Content-Type")), QStringLiteral("application/x-www-form-urlencoded"));
}

// The stream is copied from its start whatever its position ("do fluxo" is sent whole), its
// position is restored to 3, and later edits to the buffer's data do not reach the request. Two
// files with the same name are both kept.
TEST_F(ReaderTest, FilesKeepTheirOwnCopyAndGoOutAsMultipart)
{
    QTemporaryDir dir;
    QFile onDisk(dir.filePath(QStringLiteral("nota.txt")));
    ASSERT_TRUE(onDisk.open(QIODevice::WriteOnly));
    onDisk.write("do disco");
    onDisk.close();

    QByteArray data("do fluxo");
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(3);
    TRESTRequestParameter* first = reader.AddFile(
        QStringLiteral("arq"), QStringLiteral("a.bin"), &buffer, QStringLiteral("application/octet-stream"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(buffer.pos(), 3);
    data.replace(0, 2, "XX");
    TRESTRequestParameter* second
        = reader.AddFile(QStringLiteral("arq"), onDisk.fileName(), QStringLiteral("text/plain"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(reader.Parameters().Count(), 2);

    reader.POST();
    const QByteArray body = transport->last().Body;
    EXPECT_TRUE(body.contains("filename=\"a.bin\"\r\nContent-Type: application/octet-stream\r\n\r\ndo fluxo\r\n"));
    EXPECT_TRUE(body.contains("filename=\"nota.txt\"\r\nContent-Type: text/plain\r\n\r\ndo disco\r\n"));
    EXPECT_TRUE(
        sentHeader(QStringLiteral("Content-Type"))->startsWith(QStringLiteral("multipart/form-data; boundary=")));
}

// Headers(false) joins only the headers as name=value pairs with "||", and form-encodes the values
// (space as '+', slash as %2F); Headers(true) uses CRLF instead. Parsing that text back decodes
// the values and does not replace x-b, which the other reader already holds under a different
// case.
TEST_F(ReaderTest, HeaderTextExchange)
{
    reader.AddHeader(QStringLiteral("x-a"), QStringLiteral("1 2"));
    reader.AddHeader(QStringLiteral("x-b"), QStringLiteral("c/d"));
    reader.AddQuery(QStringLiteral("q"), QStringLiteral("1"));
    const QString line = reader.Headers(false);
    EXPECT_EQ(line, QStringLiteral("x-a=1+2||x-b=c%2Fd"));
    EXPECT_EQ(reader.Headers(true), QStringLiteral("x-a=1+2\r\nx-b=c%2Fd"));

    TRAReaderBasic other;
    other.AddHeader(QStringLiteral("X-B"), QStringLiteral("kept"));
    other.Headers(line);
    EXPECT_EQ(other.Parameter(QStringLiteral("x-a"))->Value, QStringLiteral("1 2"));
    EXPECT_EQ(other.Parameter(QStringLiteral("x-b"))->Value, QStringLiteral("kept"));
    EXPECT_EQ(other.Parameters().Count(), 2);
}

// Adding a member after an array body starts a new object, so the array is dropped. AddBody with
// text clears the JSON body, and adding a member clears the text body.
TEST_F(ReaderTest, BodyMembers)
{
    reader.setBody(TJSON::array({ 1, 2 }));
    reader.AddBody(QStringLiteral("a"), "x");
    reader.AddBody(QStringLiteral("n"), TJSON(5));
    reader.AddBody({ QStringLiteral("p"), TJSON(true) });
    EXPECT_EQ(reader.Body(), (TJSON { { "a", "x" }, { "n", 5 }, { "p", true } }));
    reader.DelBody(QStringLiteral("n"));
    EXPECT_FALSE(reader.Body().contains("n"));
    reader.AddBody(QStringLiteral("texto"));
    EXPECT_TRUE(reader.Body().is_null());
    EXPECT_EQ(reader.BodyStr(), QStringLiteral("texto"));
    reader.AddBody(QStringLiteral("a"), "y");
    EXPECT_TRUE(reader.BodyStr().isEmpty());
}

// A non-blank alias is kept as given, spaces included; a blank one falls back to "objects".
TEST_F(ReaderTest, AliasArrayFallsBackToTheDefault)
{
    reader.SetAliasArray(QStringLiteral(" itens "));
    EXPECT_EQ(reader.Response().AliasArray(), QStringLiteral(" itens "));
    reader.SetAliasArray(QStringLiteral("   "));
    EXPECT_EQ(reader.Response().AliasArray(), QStringLiteral("objects"));
}

// Parameters and body stay after a request, so PATCH resends what POST sent. ResetREST clears
// parameters, both bodies, the answer and the timeout.
TEST_F(ReaderTest, ASecondVerbSendsTheSameParametersAndResetEmptiesTheReader)
{
    reader.AddHeader(QStringLiteral("x-a"), QStringLiteral("1"));
    reader.setBody(TJSON { { "k", 1 } });
    reader.POST();
    reader.PATCH();
    ASSERT_EQ(transport->count(), 2);
    EXPECT_EQ(transport->requests()[1].Method, QStringLiteral("PATCH"));
    EXPECT_EQ(RecordingTransport::header(transport->requests()[1], QStringLiteral("x-a")), QStringLiteral("1"));
    EXPECT_EQ(transport->requests()[1].Body, QByteArray("{\"k\":1}"));

    reader.setTimeOut(1234);
    reader.ResetREST();
    EXPECT_EQ(reader.Parameters().Count(), 0);
    EXPECT_TRUE(reader.Body().is_null());
    EXPECT_TRUE(reader.BodyStr().isEmpty());
    EXPECT_TRUE(reader.Response().Text().isEmpty());
    EXPECT_EQ(reader.Response().StatusCode(), 0);
    EXPECT_EQ(reader.TimeOut(), 0);
    reader.DELETE();
    EXPECT_EQ(transport->last().Method, QStringLiteral("DELETE"));
    EXPECT_FALSE(transport->last().HasBody);
}

// The timeout reaches the transport as given, gzip is always offered, and the default Accept
// header is sent.
TEST_F(ReaderTest, RequestSettingsReachTheTransport)
{
    reader.setTimeOut(2500);
    reader.GET();
    EXPECT_EQ(transport->last().TimeoutMs, 2500);
    EXPECT_EQ(transport->last().AcceptEncoding, QStringLiteral("gzip"));
    EXPECT_EQ(sentHeader(QStringLiteral("Accept")), TRESTRequest::DefaultAccept);
}

// A date-time with an empty format comes out as day/month/year with seconds; a date uses the given
// pattern; doubles use a comma, and "0.00" rounds 3.14159 to 3,14. All four are request-body
// parameters.
TEST_F(ReaderTest, ContentParametersAreFormatted)
{
    reader.AddContent(QStringLiteral("data"),
        TDateTime(TDateTime::EncodeDate(2025, 3, 7) + TDateTime::EncodeTime(14, 5, 0, 0)), QString());
    reader.AddContent(QStringLiteral("dia"), TDateTime::EncodeDate(2025, 3, 7), QStringLiteral("yyyy-mm-dd"));
    reader.AddContent(QStringLiteral("valor"), 10.5, QString());
    reader.AddContent(QStringLiteral("fmt"), 3.14159, QStringLiteral("0.00"));
    EXPECT_EQ(reader.Parameter(QStringLiteral("data"))->Value, QStringLiteral("07/03/2025 14:05:00"));
    EXPECT_EQ(reader.Parameter(QStringLiteral("dia"))->Value, QStringLiteral("2025-03-07"));
    EXPECT_EQ(reader.Parameter(QStringLiteral("valor"))->Value, QStringLiteral("10,5"));
    EXPECT_EQ(reader.Parameter(QStringLiteral("fmt"))->Value, QStringLiteral("3,14"));
    EXPECT_EQ(reader.Parameter(QStringLiteral("fmt"))->Kind, pkREQUESTBODY);
}
