#pragma once

#include "core/runtime/json.h"
#include "hub/restapireader/client.h"
#include "hub/restapireader/parameters.h"
#include "hub/restapireader/response.h"
#include "hub/restapireader/types.h"

#include <QString>
#include <memory>

// One request reader: it owns the REST components and the response, keeps the
// request's settings, and Execute always leaves an answer in Response (a transport
// failure as 503 "SERVICE UNAVAILABLE"; with the ETag cache on, a 304 from the cache).
class TRAReaderBase
{
public:
    TRAReaderBase();
    virtual ~TRAReaderBase();
    TRAReaderBase(const TRAReaderBase&) = delete;
    TRAReaderBase& operator=(const TRAReaderBase&) = delete;

    virtual void SetID(const QString& Value);
    virtual void SetResourceBase(const QString& Value);
    // Takes Value over; a JSON null stands for no JSON body.
    virtual void SetBody(TJSON Value);
    // Run at the end of every execution, also when it ends with an exception.
    virtual void AfterExecute(TRAReaderBase* Sender);
    virtual void BeforeExecute(TRAReaderBase* Sender, const QString& AResource, TRAReaderMethodType AMethod);
    // Back to an empty request; environment, base URLs, pagination, resource and flags stay.
    virtual void ResetREST();
    virtual void Execute(TRAReaderMethodType AMethod);
    virtual void Execute(const QString& AResource, TRAReaderMethodType AMethod);
    virtual TRAReaderBase& setProduction();
    virtual TRAReaderBase& setHomologation();
    // Applies the environment's base URL and returns the resource path (with the id).
    virtual QString Resource();

    // Base URL, user name and password all set.
    bool LoginConfigured() const;
    TRAReaderBase& setEnvironmentType(TRAReaderEnvironmentType AValue);
    TRAReaderEnvironmentType getEnvironmentType() const { return FEnvironmentType; }
    bool isProduction() const { return FEnvironmentType == etProduction; }
    bool isHomologation() const { return FEnvironmentType == etHomologation; }
    TRAReaderBase& HomologationBaseURL(const QString& AValue);
    QString HomologationBaseURL() const { return FHomologationBaseURL; }
    TRAReaderBase& ProductionBaseURL(const QString& AValue);
    QString ProductionBaseURL() const { return FProductionBaseURL; }
    TRAReaderBase& setTimeOut(int AValue);
    int TimeOut() const { return FTimeOut; }

    TRESTRequest& RESTRequest() { return *FRESTRequest; }
    TRESTClient& RESTClient() { return *FRESTClient; }
    TRESTResponse& RESTResponse() { return *FRESTResponse; }
    THTTPBasicAuthenticator& HTTPBasicAuthenticator() { return *FHTTPBasicAuthenticator; }
    THTTPBasicAuthenticator& BasicAuthentication() { return *FHTTPBasicAuthenticator; }

    // The full URL the reader would request now, query included.
    QString URL();

    QString BaseURL() const { return FBaseURL; }
    QString ResourceBase() const { return FResourceBase; }
    QString ID() const { return FID; }
    QString CharsetEncoding() const { return FCharsetEncoding; }
    void SetCharsetEncoding(const QString& AValue) { FCharsetEncoding = AValue; }
    bool AutoCreateParams() const { return FAutoCreateParams; }
    void SetAutoCreateParams(bool AValue) { FAutoCreateParams = AValue; }
    TRAReaderParameters& Parameters() { return *FParameters; }
    const TRAReaderParameters& Parameters() const { return *FParameters; }
    const TJSON& Body() const { return FBody; }
    TJSON& Body() { return FBody; }
    QString BodyStr() const { return FBodyStr; }
    void SetBodyStr(const QString& AValue) { FBodyStr = AValue; }
    TRAReaderResponse& Response() { return *FResponse; }
    const TRAReaderResponse& Response() const { return *FResponse; }
    TRAReaderResponse& Return() { return *FResponse; }
    bool FormatBaseURL() const { return FFormatBaseURL; }
    void SetFormatBaseURL(bool AValue) { FFormatBaseURL = AValue; }
    bool SynchronizedEvents() const { return FSynchronizedEvents; }
    void SetSynchronizedEvents(bool AValue) { FSynchronizedEvents = AValue; }
    QString AcceptEncoding() const { return FAcceptEncoding; }
    void SetAcceptEncoding(const QString& AValue) { FAcceptEncoding = AValue; }
    bool CacheETag() const { return FCacheETag; }
    void SetCacheETag(bool AValue) { FCacheETag = AValue; }

    // The transport of this reader's requests; nullptr: the process default.
    void SetTransport(std::shared_ptr<IRESTTransport> ATransport);

    TRAPagination Paginate;

private:
    void SetBaseURL(const QString& Value);
    void PrepareRequest(const QString& AResource, TRAReaderMethodType AMethod);
    static QString MethodName(TRAReaderMethodType AMethod);

    std::unique_ptr<TRESTRequest> FRESTRequest;
    std::unique_ptr<TRESTClient> FRESTClient;
    std::unique_ptr<TRESTResponse> FRESTResponse;
    std::unique_ptr<THTTPBasicAuthenticator> FHTTPBasicAuthenticator;
    QString FBaseURL;
    QString FResourceBase;
    QString FID;
    QString FCharsetEncoding = QStringLiteral("UTF-8");
    bool FAutoCreateParams = true;
    std::unique_ptr<TRAReaderParameters> FParameters;
    TJSON FBody;
    QString FBodyStr;
    std::unique_ptr<TRAReaderResponse> FResponse;
    bool FFormatBaseURL = true;
    bool FSynchronizedEvents = true;
    QString FAcceptEncoding = QStringLiteral("gzip");
    bool FCacheETag = false;
    TRAReaderEnvironmentType FEnvironmentType = etProduction;
    QString FHomologationBaseURL;
    QString FProductionBaseURL;
    qint32 FTimeOut = 0;
    // The key the last execution looked up, so a 304 is answered from its own row.
    QString FCacheKey;
};
