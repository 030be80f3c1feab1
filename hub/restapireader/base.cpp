/*
 * Runs one configured REST call and always leaves its answer in the reader's response object. The
 * constructor points the owned request at the owned client and response. Each Execute calls
 * BeforeExecute, then PrepareRequest copies the reader's settings, body, pagination and own
 * parameters into a freshly cleared request. The request is then run and its outcome turned into
 * FResponse, with AfterExecute on every exit after BeforeExecute. With the ETag cache on,
 * PrepareRequest keeps the lookup key in FCacheKey and sends If-None-Match, and Execute answers a
 * 304 from the cache and stores new ETags.
 */
#include "hub/restapireader/base.h"

#include "core/library/generics/enum.h"
#include "core/runtime/exception.h"
#include "core/runtime/text.h"
#include "hub/restapireader/cache.h"

namespace {

// Maps the reader's method to the request's; a value outside the five cases falls back to GET.
TRESTRequestMethod requestMethod(TRAReaderMethodType AMethod)
{
    switch (AMethod) {
    case mtPOST:
        return rmPOST;
    case mtPUT:
        return rmPUT;
    case mtGET:
        return rmGET;
    case mtDELETE:
        return rmDELETE;
    case mtPATCH:
        return rmPATCH;
    }
    return rmGET;
}

} // namespace

TRAReaderBase::TRAReaderBase()
    : FRESTRequest(std::make_unique<TRESTRequest>())
    , FRESTClient(std::make_unique<TRESTClient>())
    , FRESTResponse(std::make_unique<TRESTResponse>())
    , FHTTPBasicAuthenticator(std::make_unique<THTTPBasicAuthenticator>())
    , FParameters(std::make_unique<TRAReaderParameters>())
    , FBody(nullptr)
    , FResponse(std::make_unique<TRAReaderResponse>())
{
    // The request only points at the client and response; the reader owns all three through its
    // unique pointers, so these pointers stay valid as long as the reader does.
    FRESTRequest->Client = FRESTClient.get();
    FRESTRequest->Response = FRESTResponse.get();
    TRAReaderBase::ResetREST();
}

TRAReaderBase::~TRAReaderBase() = default;

void TRAReaderBase::SetID(const QString& Value)
{
    FID = Value;
}

void TRAReaderBase::SetResourceBase(const QString& Value)
{
    FResourceBase = Value;
}

void TRAReaderBase::SetBody(TJSON Value)
{
    FBody = std::move(Value);
}

void TRAReaderBase::AfterExecute(TRAReaderBase*) { }

void TRAReaderBase::BeforeExecute(TRAReaderBase*, const QString&, TRAReaderMethodType) { }

void TRAReaderBase::ResetREST()
{
    SetBody(TJSON(nullptr));
    FBodyStr.clear();
    FParameters->Reset();
    FRESTRequest->ResetToDefaults();
    FRESTClient->ResetToDefaults();
    FRESTResponse->ResetToDefaults();
    FRESTRequest->Params().Clear();
    // After the three components return to defaults, the client's base URL is set again from
    // FBaseURL and the authenticator is detached; PrepareRequest attaches it again when a user
    // name and password exist.
    FRESTClient->BaseURL = FBaseURL;
    FRESTRequest->Resource.clear();
    FRESTClient->Authenticator = nullptr;
    FResponse->Clear();
    FTimeOut = 0;
}

void TRAReaderBase::Execute(TRAReaderMethodType AMethod)
{
    // Resource() runs first, so the environment's base URL is applied before the request is
    // prepared.
    Execute(Resource(), AMethod);
}

void TRAReaderBase::Execute(const QString& AResource, TRAReaderMethodType AMethod)
{
    // Called outside the try, so if BeforeExecute throws, AfterExecute is not run.
    BeforeExecute(this, AResource, AMethod);
    try {
        PrepareRequest(AResource, AMethod);
        bool answered = true;
        try {
            FRESTRequest->Execute();
        } catch (const Exception& e) {
            // Only a failure with no status code at all becomes the made-up 503, e.g. a refused
            // connection; if the transport throws after a status arrived, the exception is dropped
            // and the received response is used below.
            if (FRESTResponse->StatusCode() == 0) {
                // The message is escaped, so the made-up answer is always valid JSON.
                const QString body
                    = QStringLiteral("{\"error\": %1}").arg(LibJson::toQString(TJSON(LibJson::str(e.message()))));
                FResponse->Update(503, QStringLiteral("SERVICE UNAVAILABLE"), body, TRAReaderResponse::JSONTag);
                answered = false;
            }
        }
        if (answered) {
            // A 304 is answered from the cache row of FCacheKey, set by PrepareRequest for this
            // execution, and is reported as 200 OK so callers see a normal answer.
            if (FRESTResponse->StatusCode() == 304 && FCacheETag) {
                const QString content = TRAReaderETag::ContentByURL(FCacheKey);
                FResponse->Update(200, QStringLiteral("OK"), content, TRAReaderResponse::JSONTag);
            } else {
                FResponse->Update(*FRESTResponse);
                // Stored only for a successful answer carrying an ETag header; the key has the
                // form "[POST]" plus the full URL, and URL() prepares the request again, as GET,
                // to read that URL.
                if (FCacheETag && FResponse->isOK() && !FRESTResponse->HeaderValue(QStringLiteral("ETag")).isEmpty())
                    TRAReaderETag::Write(QLatin1Char('[') + MethodName(AMethod) + QLatin1Char(']') + URL(),
                        FResponse->Headers().eTag(), FResponse->Text());
            }
        }
    } catch (...) {
        // Exceptions other than the transport's Exception, and any from preparing or updating,
        // still pass through AfterExecute before they go on.
        AfterExecute(this);
        throw;
    }
    AfterExecute(this);
}

TRAReaderBase& TRAReaderBase::setProduction()
{
    FEnvironmentType = etProduction;
    return *this;
}

TRAReaderBase& TRAReaderBase::setHomologation()
{
    FEnvironmentType = etHomologation;
    return *this;
}

QString TRAReaderBase::Resource()
{
    // Side effect: the environment's base URL replaces the current one when it is set; when it is
    // empty, the current base URL stays.
    if (isProduction() && !FProductionBaseURL.isEmpty())
        SetBaseURL(FProductionBaseURL);
    else if (isHomologation() && !FHomologationBaseURL.isEmpty())
        SetBaseURL(FHomologationBaseURL);
    // The id is checked trimmed but appended as given: base "orders" with id "42" gives
    // "orders/42", and with id "  " just "orders".
    if (!Trim(FID).isEmpty())
        return FResourceBase + QLatin1Char('/') + FID;
    return FResourceBase;
}

bool TRAReaderBase::LoginConfigured() const
{
    return !Trim(FBaseURL).isEmpty() && !Trim(FHTTPBasicAuthenticator->Username).isEmpty()
        && !Trim(FHTTPBasicAuthenticator->Password).isEmpty();
}

TRAReaderBase& TRAReaderBase::setEnvironmentType(TRAReaderEnvironmentType AValue)
{
    FEnvironmentType = AValue;
    return *this;
}

TRAReaderBase& TRAReaderBase::HomologationBaseURL(const QString& AValue)
{
    FHomologationBaseURL = AValue;
    return *this;
}

TRAReaderBase& TRAReaderBase::ProductionBaseURL(const QString& AValue)
{
    FProductionBaseURL = AValue;
    return *this;
}

TRAReaderBase& TRAReaderBase::setTimeOut(int AValue)
{
    FTimeOut = AValue;
    return *this;
}

QString TRAReaderBase::URL()
{
    // Preparing overwrites the request's method, parameters and FCacheKey as for a GET of the
    // current resource.
    PrepareRequest(Resource(), mtGET);
    return FRESTRequest->GetFullRequestURL(true);
}

void TRAReaderBase::SetTransport(std::shared_ptr<IRESTTransport> ATransport)
{
    FRESTRequest->SetTransport(std::move(ATransport));
}

void TRAReaderBase::SetBaseURL(const QString& Value)
{
    FBaseURL = Value;
    // With FFormatBaseURL on, a trailing slash is added, so "api/v1" becomes "api/v1/"; an empty
    // URL stays empty.
    if (FFormatBaseURL && !FBaseURL.isEmpty() && !FBaseURL.endsWith(QLatin1Char('/')))
        FBaseURL += QLatin1Char('/');
    FRESTClient->BaseURL = FBaseURL;
}

QString TRAReaderBase::MethodName(TRAReaderMethodType AMethod)
{
    // Drops the first two characters of the enum's text, the prefix of the names, leaving e.g.
    // "POST" for the cache key.
    return TLibEnum<TRAReaderMethodType>::ToStr(AMethod).mid(2);
}

void TRAReaderBase::PrepareRequest(const QString& AResource, TRAReaderMethodType AMethod)
{
    FRESTClient->FallbackCharsetEncoding = FCharsetEncoding;
    FRESTRequest->AcceptEncoding = FAcceptEncoding;
    FRESTRequest->AutoCreateParams = FAutoCreateParams;
    if (FTimeOut > 0)
        FRESTRequest->Timeout = FTimeOut;
    if (!FHTTPBasicAuthenticator->Username.isEmpty() && !FHTTPBasicAuthenticator->Password.isEmpty())
        FRESTClient->Authenticator = FHTTPBasicAuthenticator.get();
    else
        FRESTClient->Authenticator = nullptr;
    FRESTRequest->Method = requestMethod(AMethod);

    TRESTRequestParameterList& params = FRESTRequest->Params();
    // The request's list is rebuilt from scratch on each preparation, so parameters added directly
    // to RESTRequest().Params() are lost here.
    params.Clear();
    if (!FBody.is_null())
        FRESTRequest->AddBody(LibJson::toQString(FBody), QStringLiteral("application/json"));
    else if (!FBodyStr.isEmpty())
        FRESTRequest->AddBody(FBodyStr, QStringLiteral("text/plain"));

    // Pagination goes to the request only; a parameter of the reader with that name wins.
    if (Paginate.Limit > 0 && !FParameters->ParameterIncluded(QStringLiteral("limit")))
        params.AddItem(QStringLiteral("limit"), QString::number(Paginate.Limit), pkQUERY);
    if (Paginate.Page > 0 && !FParameters->ParameterIncluded(QStringLiteral("page")))
        params.AddItem(QStringLiteral("page"), QString::number(Paginate.Page), pkQUERY);

    const TRESTRequestParameterList& own = FParameters->List();
    for (int i = 0; i < own.Count(); ++i) {
        const TRESTRequestParameter* p = own.Items(i);
        // A file with a stream is copied with its stream; its Value, the file name, is set on the
        // copy separately.
        if (p->Kind == pkFILE && p->Stream) {
            TRESTRequestParameter* copy = params.AddItem(p->Name, *p->Stream, p->Kind, p->Options, p->ContentType);
            copy->Value = p->Value;
        } else {
            params.AddItem(p->Name, p->Value, p->Kind, p->Options, p->ContentType);
        }
    }

    FRESTRequest->Resource = AResource;
    FRESTRequest->SynchronizedEvents = FSynchronizedEvents;

    FCacheKey.clear();
    if (FCacheETag) {
        // E.g. a GET gives "[GET]" followed by the full URL with its query; the same key finds the
        // cached content on a 304.
        FCacheKey = QLatin1Char('[') + MethodName(AMethod) + QLatin1Char(']') + FRESTRequest->GetFullRequestURL(true);
        const QString hash = TRAReaderETag::Hash(FCacheKey);
        if (!hash.isEmpty())
            params.AddItem(QStringLiteral("If-None-Match"), hash, pkHTTPHEADER, poDoNotEncode);
    }
}
