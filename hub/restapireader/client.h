#pragma once

#include "core/runtime/json.h"
#include "hub/restapireader/transport.h"

#include <QByteArray>
#include <QFlags>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

// The REST client components a reader is built from: request, client, response and
// basic authenticator, with the request parameters they carry. The request turns its
// parameters into one HTTP exchange through the transport.

enum TRESTRequestParameterKind { pkCOOKIE, pkGETorPOST, pkURLSEGMENT, pkHTTPHEADER, pkREQUESTBODY, pkFILE, pkQUERY };

enum TRESTRequestParameterOption {
    poDoNotEncode = 0x1, // the value goes out as given, without URL encoding
    poTransient = 0x2,
    poAutoCreated = 0x4,
};
Q_DECLARE_FLAGS(TRESTRequestParameterOptions, TRESTRequestParameterOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TRESTRequestParameterOptions)

enum TRESTRequestMethod { rmPOST, rmPUT, rmGET, rmDELETE, rmPATCH };

class TRESTRequestParameter
{
public:
    QString Name;
    QString Value;
    TRESTRequestParameterKind Kind = pkGETorPOST;
    TRESTRequestParameterOptions Options;
    QString ContentType;
    // Files only: the parameter's own copy of the stream it was given.
    std::optional<QByteArray> Stream;
};

// Owning list; the parameter objects keep their address while they are in it.
class TRESTRequestParameterList
{
public:
    int Count() const { return int(FItems.size()); }
    TRESTRequestParameter* Items(int AIndex) const;
    TRESTRequestParameter* Add();
    TRESTRequestParameter* AddItem(const QString& AName, const QString& AValue, TRESTRequestParameterKind AKind,
        TRESTRequestParameterOptions AOptions = {}, const QString& AContentType = QString());
    // Copies AStream.
    TRESTRequestParameter* AddItem(const QString& AName, const QByteArray& AStream, TRESTRequestParameterKind AKind,
        TRESTRequestParameterOptions AOptions = {}, const QString& AContentType = QString());
    TRESTRequestParameter* AddHeader(const QString& AName, const QString& AValue);
    // First parameter of that name without regard to case; nullptr when none (or AName is empty).
    TRESTRequestParameter* ParameterByName(const QString& AName) const;
    int IndexOf(const TRESTRequestParameter* AParameter) const;
    void Delete(int AIndex);
    void Delete(const TRESTRequestParameter* AParameter);
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TRESTRequestParameter>> FItems;
};

class THTTPBasicAuthenticator
{
public:
    QString Username;
    QString Password;
};

class TRESTClient
{
public:
    QString BaseURL;
    QString FallbackCharsetEncoding = QStringLiteral("UTF-8");
    THTTPBasicAuthenticator* Authenticator = nullptr; // not owned

    void ResetToDefaults();
};

class TRESTResponse
{
public:
    int StatusCode() const { return FReply.StatusCode; }
    QString StatusText() const { return FReply.ReasonPhrase; }
    // The body decoded by the charset of its Content-Type, or the fallback charset.
    QString Content() const;
    // The media type of Content-Type without its parameters ("application/json").
    QString ContentType() const;
    // The charset parameter of Content-Type; empty when absent.
    QString ContentEncoding() const;
    // The body parsed as JSON; nullptr when it is empty or not JSON.
    const TJSON* JSONValue() const;
    QByteArray RawBytes() const { return FReply.Body; }
    // Every header as "name=value", in the order received.
    QStringList Headers() const;
    // The value of the first header of that name, names compared without regard to case.
    QString HeaderValue(const QString& AName) const;

    void ResetToDefaults();
    void SetReply(const TRESTTransportReply& AReply, const QString& AFallbackCharset);

private:
    TRESTTransportReply FReply;
    QString FFallbackCharset = QStringLiteral("UTF-8");
    mutable std::optional<std::optional<TJSON>> FJSON;
};

class TRESTRequest
{
public:
    // Sent unless a header parameter of the same name is present.
    static inline const QString DefaultAccept = QStringLiteral("application/json, text/plain; q=0.9, text/html;q=0.8,");
    static inline const QString DefaultAcceptCharset = QStringLiteral("utf-8, *;q=0.8");

    TRESTClient* Client = nullptr; // not owned
    TRESTResponse* Response = nullptr; // not owned
    QString Accept = DefaultAccept;
    QString AcceptCharset = DefaultAcceptCharset;
    QString AcceptEncoding;
    bool AutoCreateParams = true;
    int Timeout = 0; // milliseconds; 0: the transport's default
    TRESTRequestMethod Method = rmGET;
    QString Resource;
    bool SynchronizedEvents = true;

    TRESTRequestParameterList& Params() { return FParams; }
    const TRESTRequestParameterList& Params() const { return FParams; }
    // The body as a request-body parameter with its content type.
    void AddBody(const QString& ABody, const QString& AContentType);

    // The transport of this request; nullptr means TRESTTransport::Default().
    void SetTransport(std::shared_ptr<IRESTTransport> ATransport) { FTransport = std::move(ATransport); }
    std::shared_ptr<IRESTTransport> Transport() const { return FTransport; }

    // Runs the request and fills Response. Throws ERESTRequestError for a request that
    // must not go out and ERESTTransportError when no answer arrives; Response is reset
    // first, so its status is then 0.
    void Execute();
    QString GetFullRequestURL(bool AIncludeParams = true) const;
    // What Execute would hand the transport.
    TRESTTransportRequest BuildTransportRequest() const;
    void ResetToDefaults();

    static QString MethodName(TRESTRequestMethod AMethod);

private:
    TRESTRequestParameterList FParams;
    std::shared_ptr<IRESTTransport> FTransport;
};
