#include "hub/restapireader/client.h"

#include "core/runtime/codepage.h"
#include "core/runtime/text.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QUrl>

namespace {

QString encoded(const QString& AValue, TRESTRequestParameterOptions AOptions)
{
    if (AOptions.testFlag(poDoNotEncode))
        return AValue;
    return QString::fromLatin1(QUrl::toPercentEncoding(AValue));
}

QString joinURL(const QString& ABase, const QString& AResource)
{
    if (ABase.isEmpty())
        return AResource;
    if (AResource.isEmpty())
        return ABase;
    const bool baseSlash = ABase.endsWith(QLatin1Char('/'));
    const bool resourceSlash = AResource.startsWith(QLatin1Char('/'));
    if (baseSlash && resourceSlash)
        return ABase + AResource.mid(1);
    if (!baseSlash && !resourceSlash)
        return ABase + QLatin1Char('/') + AResource;
    return ABase + AResource;
}

bool isPlaceholderName(QStringView AName)
{
    if (AName.isEmpty())
        return false;
    for (QChar c : AName) {
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.')))
            return false;
    }
    return true;
}

// Placeholders left without a URL-segment parameter are filled with nothing, as the
// auto-created parameters of the request would be.
QString dropPlaceholders(const QString& AResource)
{
    QString result;
    qsizetype i = 0;
    while (i < AResource.size()) {
        const qsizetype open = AResource.indexOf(QLatin1Char('{'), i);
        if (open < 0)
            break;
        const qsizetype close = AResource.indexOf(QLatin1Char('}'), open + 1);
        if (close < 0)
            break;
        result += AResource.mid(i, open - i);
        const QStringView name = QStringView(AResource).mid(open + 1, close - open - 1);
        if (!isPlaceholderName(name))
            result += AResource.mid(open, close - open + 1);
        i = close + 1;
    }
    return result + AResource.mid(i);
}

QString quotedFormName(const QString& AName)
{
    QString s = AName;
    s.replace(QLatin1Char('"'), QLatin1String("%22"));
    s.replace(QLatin1Char('\r'), QLatin1String("%0D"));
    s.replace(QLatin1Char('\n'), QLatin1String("%0A"));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QString decodeText(const QByteArray& ABytes, const QString& ACharset)
{
    const QString charset = LowerCase(Trim(ACharset));
    if (charset.isEmpty() || charset == QLatin1String("utf-8") || charset == QLatin1String("utf8"))
        return QString::fromUtf8(ABytes);
    if (charset == QLatin1String("iso-8859-1") || charset == QLatin1String("latin1")
        || charset == QLatin1String("us-ascii"))
        return QString::fromLatin1(ABytes);
    if (charset == QLatin1String("windows-1252") || charset == QLatin1String("cp1252"))
        return Win1252::decode(ABytes);
    QStringDecoder decoder(charset.toLatin1().constData());
    if (decoder.isValid())
        return decoder.decode(ABytes);
    return QString::fromUtf8(ABytes);
}

} // namespace

// ---- parameter list

TRESTRequestParameter* TRESTRequestParameterList::Items(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        throw EArgumentOutOfRangeException(QStringLiteral("Índice de parâmetro fora da lista: %1").arg(AIndex));
    return FItems[size_t(AIndex)].get();
}

TRESTRequestParameter* TRESTRequestParameterList::Add()
{
    FItems.push_back(std::make_unique<TRESTRequestParameter>());
    return FItems.back().get();
}

TRESTRequestParameter* TRESTRequestParameterList::AddItem(const QString& AName, const QString& AValue,
    TRESTRequestParameterKind AKind, TRESTRequestParameterOptions AOptions, const QString& AContentType)
{
    TRESTRequestParameter* p = Add();
    p->Name = AName;
    p->Value = AValue;
    p->Kind = AKind;
    p->Options = AOptions;
    p->ContentType = AContentType;
    return p;
}

TRESTRequestParameter* TRESTRequestParameterList::AddItem(const QString& AName, const QByteArray& AStream,
    TRESTRequestParameterKind AKind, TRESTRequestParameterOptions AOptions, const QString& AContentType)
{
    TRESTRequestParameter* p = AddItem(AName, QString(), AKind, AOptions, AContentType);
    p->Stream = AStream;
    return p;
}

TRESTRequestParameter* TRESTRequestParameterList::AddHeader(const QString& AName, const QString& AValue)
{
    return AddItem(AName, AValue, pkHTTPHEADER);
}

TRESTRequestParameter* TRESTRequestParameterList::ParameterByName(const QString& AName) const
{
    if (AName.isEmpty())
        return nullptr;
    for (const auto& p : FItems) {
        if (SameText(p->Name, AName))
            return p.get();
    }
    return nullptr;
}

int TRESTRequestParameterList::IndexOf(const TRESTRequestParameter* AParameter) const
{
    for (size_t i = 0; i < FItems.size(); ++i) {
        if (FItems[i].get() == AParameter)
            return int(i);
    }
    return -1;
}

void TRESTRequestParameterList::Delete(int AIndex)
{
    if (AIndex < 0 || AIndex >= Count())
        throw EArgumentOutOfRangeException(QStringLiteral("Índice de parâmetro fora da lista: %1").arg(AIndex));
    FItems.erase(FItems.begin() + AIndex);
}

void TRESTRequestParameterList::Delete(const TRESTRequestParameter* AParameter)
{
    const int index = IndexOf(AParameter);
    if (index >= 0)
        Delete(index);
}

// ---- client

void TRESTClient::ResetToDefaults()
{
    BaseURL.clear();
    FallbackCharsetEncoding = QStringLiteral("UTF-8");
    Authenticator = nullptr;
}

// ---- response

QString TRESTResponse::ContentType() const
{
    const QString value = HeaderValue(QStringLiteral("Content-Type"));
    const qsizetype semicolon = value.indexOf(QLatin1Char(';'));
    return Trim(semicolon < 0 ? value : value.left(semicolon));
}

QString TRESTResponse::ContentEncoding() const
{
    const QStringList parts = HeaderValue(QStringLiteral("Content-Type")).split(QLatin1Char(';'));
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString part = Trim(parts[i]);
        if (LowerCase(part).startsWith(QLatin1String("charset="))) {
            QString charset = Trim(part.mid(8));
            charset.remove(QLatin1Char('"'));
            return charset;
        }
    }
    return QString();
}

QString TRESTResponse::Content() const
{
    const QString charset = ContentEncoding();
    return decodeText(FReply.Body, charset.isEmpty() ? FFallbackCharset : charset);
}

const TJSON* TRESTResponse::JSONValue() const
{
    if (!FJSON) {
        const QString content = Content();
        if (Trim(content).isEmpty()) {
            FJSON.emplace(std::nullopt);
        } else {
            TJSON parsed = LibJson::tryParse(content);
            if (parsed.is_discarded())
                FJSON.emplace(std::nullopt);
            else
                FJSON.emplace(std::move(parsed));
        }
    }
    return *FJSON ? &**FJSON : nullptr;
}

QStringList TRESTResponse::Headers() const
{
    QStringList lines;
    for (const auto& header : FReply.Headers)
        lines.append(header.first + QLatin1Char('=') + header.second);
    return lines;
}

QString TRESTResponse::HeaderValue(const QString& AName) const
{
    for (const auto& header : FReply.Headers) {
        if (SameText(header.first, AName))
            return header.second;
    }
    return QString();
}

void TRESTResponse::ResetToDefaults()
{
    FReply = TRESTTransportReply();
    FJSON.reset();
}

void TRESTResponse::SetReply(const TRESTTransportReply& AReply, const QString& AFallbackCharset)
{
    FReply = AReply;
    FFallbackCharset = AFallbackCharset.isEmpty() ? QStringLiteral("UTF-8") : AFallbackCharset;
    FJSON.reset();
}

// ---- request

void TRESTRequest::AddBody(const QString& ABody, const QString& AContentType)
{
    FParams.AddItem(QStringLiteral("body"), ABody, pkREQUESTBODY, poDoNotEncode, AContentType);
}

QString TRESTRequest::MethodName(TRESTRequestMethod AMethod)
{
    switch (AMethod) {
    case rmPOST:
        return QStringLiteral("POST");
    case rmPUT:
        return QStringLiteral("PUT");
    case rmGET:
        return QStringLiteral("GET");
    case rmDELETE:
        return QStringLiteral("DELETE");
    case rmPATCH:
        return QStringLiteral("PATCH");
    }
    return QStringLiteral("GET");
}

QString TRESTRequest::GetFullRequestURL(bool AIncludeParams) const
{
    QString resource = Resource;
    for (int i = 0; i < FParams.Count(); ++i) {
        const TRESTRequestParameter* p = FParams.Items(i);
        if (p->Kind == pkURLSEGMENT && !p->Name.isEmpty())
            resource.replace(QLatin1Char('{') + p->Name + QLatin1Char('}'), encoded(p->Value, p->Options));
    }
    if (AutoCreateParams)
        resource = dropPlaceholders(resource);
    QString url = joinURL(Client ? Client->BaseURL : QString(), resource);
    if (!AIncludeParams)
        return url;

    const bool formInURL = Method == rmGET || Method == rmDELETE;
    QStringList query;
    for (int i = 0; i < FParams.Count(); ++i) {
        const TRESTRequestParameter* p = FParams.Items(i);
        if (p->Kind == pkQUERY || (formInURL && p->Kind == pkGETorPOST))
            query.append(encoded(p->Name, p->Options) + QLatin1Char('=') + encoded(p->Value, p->Options));
    }
    if (!query.isEmpty())
        url += (url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + query.join(QLatin1Char('&'));
    return url;
}

TRESTTransportRequest TRESTRequest::BuildTransportRequest() const
{
    TRESTTransportRequest r;
    r.Method = MethodName(Method);
    r.URL = GetFullRequestURL(true);
    r.AcceptEncoding = AcceptEncoding;
    r.TimeoutMs = Timeout;
    if (Client && Client->Authenticator) {
        r.UserName = Client->Authenticator->Username;
        r.Password = Client->Authenticator->Password;
    }

    bool hasAccept = false;
    bool hasAcceptCharset = false;
    QStringList cookies;
    std::vector<const TRESTRequestParameter*> bodies, files, forms;
    const bool formInURL = Method == rmGET || Method == rmDELETE;
    for (int i = 0; i < FParams.Count(); ++i) {
        const TRESTRequestParameter* p = FParams.Items(i);
        switch (p->Kind) {
        case pkHTTPHEADER:
            hasAccept = hasAccept || SameText(p->Name, QStringLiteral("Accept"));
            hasAcceptCharset = hasAcceptCharset || SameText(p->Name, QStringLiteral("Accept-Charset"));
            r.Headers.append({ p->Name, encoded(p->Value, p->Options) });
            break;
        case pkCOOKIE:
            cookies.append(p->Name + QLatin1Char('=') + encoded(p->Value, p->Options));
            break;
        case pkREQUESTBODY:
            bodies.push_back(p);
            break;
        case pkFILE:
            files.push_back(p);
            break;
        case pkGETorPOST:
            if (!formInURL)
                forms.push_back(p);
            break;
        case pkURLSEGMENT:
        case pkQUERY:
            break;
        }
    }
    if (!hasAccept && !Accept.isEmpty())
        r.Headers.append({ QStringLiteral("Accept"), Accept });
    if (!hasAcceptCharset && !AcceptCharset.isEmpty())
        r.Headers.append({ QStringLiteral("Accept-Charset"), AcceptCharset });
    if (!cookies.isEmpty())
        r.Headers.append({ QStringLiteral("Cookie"), cookies.join(QStringLiteral("; ")) });

    if (!files.empty() || bodies.size() > 1 || (!bodies.empty() && !forms.empty())) {
        const QByteArray boundary
            = "--------TarvoBoundary" + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
        QByteArray body;
        auto part = [&](const QString& disposition, const QString& contentType, const QByteArray& data) {
            body += "--" + boundary + "\r\n";
            body += "Content-Disposition: form-data; " + disposition.toUtf8() + "\r\n";
            if (!contentType.isEmpty())
                body += "Content-Type: " + contentType.toUtf8() + "\r\n";
            body += "\r\n" + data + "\r\n";
        };
        for (const TRESTRequestParameter* p : forms)
            part(QStringLiteral("name=") + quotedFormName(p->Name), QString(), p->Value.toUtf8());
        for (const TRESTRequestParameter* p : bodies)
            part(QStringLiteral("name=") + quotedFormName(p->Name), p->ContentType, p->Value.toUtf8());
        for (const TRESTRequestParameter* p : files) {
            QByteArray data;
            QString fileName = p->Value;
            if (p->Stream) {
                data = *p->Stream;
            } else {
                QFile file(p->Value);
                if (!file.open(QIODevice::ReadOnly))
                    throw ERESTRequestError(QStringLiteral("Não foi possível ler o arquivo \"%1\"").arg(p->Value));
                data = file.readAll();
            }
            fileName = QFileInfo(fileName).fileName();
            part(QStringLiteral("name=%1; filename=%2").arg(quotedFormName(p->Name), quotedFormName(fileName)),
                p->ContentType.isEmpty() ? QStringLiteral("application/octet-stream") : p->ContentType, data);
        }
        body += "--" + boundary + "--\r\n";
        r.HasBody = true;
        r.Body = body;
        r.Headers.append(
            { QStringLiteral("Content-Type"), QStringLiteral("multipart/form-data; boundary=") + boundary });
    } else if (bodies.size() == 1) {
        r.HasBody = true;
        r.Body = bodies.front()->Value.toUtf8();
        r.Headers.append({ QStringLiteral("Content-Type"),
            bodies.front()->ContentType.isEmpty() ? QStringLiteral("text/plain; charset=UTF-8")
                                                  : bodies.front()->ContentType });
    } else if (!forms.empty()) {
        QStringList fields;
        for (const TRESTRequestParameter* p : forms)
            fields.append(encoded(p->Name, p->Options) + QLatin1Char('=') + encoded(p->Value, p->Options));
        r.HasBody = true;
        r.Body = fields.join(QLatin1Char('&')).toUtf8();
        r.Headers.append({ QStringLiteral("Content-Type"), QStringLiteral("application/x-www-form-urlencoded") });
    }
    return r;
}

void TRESTRequest::Execute()
{
    if (Response)
        Response->ResetToDefaults();
    const TRESTTransportRequest request = BuildTransportRequest();
    TRESTTransport::CheckURL(request.URL);
    for (const auto& header : request.Headers)
        TRESTTransport::CheckHeader(header.first, header.second);
    const std::shared_ptr<IRESTTransport> transport = FTransport ? FTransport : TRESTTransport::Default();
    const TRESTTransportReply reply = transport->Perform(request);
    if (Response)
        Response->SetReply(reply, Client ? Client->FallbackCharsetEncoding : QStringLiteral("UTF-8"));
}

void TRESTRequest::ResetToDefaults()
{
    Accept = DefaultAccept;
    AcceptCharset = DefaultAcceptCharset;
    AcceptEncoding.clear();
    AutoCreateParams = true;
    Timeout = 0;
    Method = rmGET;
    Resource.clear();
    SynchronizedEvents = true;
    FParams.Clear();
}
