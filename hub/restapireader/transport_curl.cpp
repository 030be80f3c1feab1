#include "hub/restapireader/transport_curl.h"

#include "core/library/settings/system_settings.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TCollector
{
    TRESTTransportReply Reply;
    qint64 MaxBody = 0;
    bool TooLarge = false;
};

// Every status line starts a new answer (a redirect or an interim 1xx): only the
// final answer's status, headers and body are kept.
size_t headerCallback(char* buffer, size_t size, size_t nitems, void* userdata)
{
    auto* collector = static_cast<TCollector*>(userdata);
    const size_t length = size * nitems;
    QByteArray line(buffer, qsizetype(length));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    TRESTTransportReply& reply = collector->Reply;
    if (line.startsWith("HTTP/")) {
        reply.Headers.clear();
        reply.Body.clear();
        const qsizetype first = line.indexOf(' ');
        const qsizetype second = first < 0 ? -1 : line.indexOf(' ', first + 1);
        const QByteArray code = first < 0 ? QByteArray() : line.mid(first + 1, second < 0 ? -1 : second - first - 1);
        reply.StatusCode = code.toInt();
        reply.ReasonPhrase = second < 0 ? QString() : QString::fromUtf8(line.mid(second + 1)).trimmed();
    } else if (!line.isEmpty()) {
        if ((line.startsWith(' ') || line.startsWith('\t')) && !reply.Headers.isEmpty()) {
            reply.Headers.last().second += QLatin1Char(' ') + QString::fromUtf8(line.trimmed());
        } else {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                reply.Headers.append({ QString::fromUtf8(line.left(colon).trimmed()),
                    QString::fromUtf8(line.mid(colon + 1).trimmed()) });
        }
    }
    return length;
}

// Called with the decoded bytes, so a small compressed answer that inflates beyond the cap
// is stopped here, before it is held.
size_t writeCallback(char* ptr, size_t size, size_t nmemb, void* userdata)
{
    auto* collector = static_cast<TCollector*>(userdata);
    const size_t length = size * nmemb;
    if (collector->Reply.Body.size() + qint64(length) > collector->MaxBody) {
        collector->TooLarge = true;
        return 0; // anything but length ends the transfer
    }
    collector->Reply.Body.append(ptr, qsizetype(length));
    return length;
}

struct TListDeleter
{
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

} // namespace

TRESTTransportCurl::TRESTTransportCurl(int AConnectTimeoutMs, int ATotalTimeoutMs, qint64 AMaxResponseBytes)
    : FConnectTimeoutMs(AConnectTimeoutMs)
    , FTotalTimeoutMs(ATotalTimeoutMs)
    , FMaxResponseBytes(AMaxResponseBytes)
{
}

TRESTTransportCurl::~TRESTTransportCurl()
{
    for (void* h : FIdle)
        curl_easy_cleanup(static_cast<CURL*>(h));
}

void* TRESTTransportCurl::TakeHandle()
{
    {
        std::lock_guard<std::mutex> lock(FMutex);
        if (!FIdle.empty()) {
            void* h = FIdle.back();
            FIdle.pop_back();
            return h;
        }
    }
    globalInit();
    return curl_easy_init();
}

void TRESTTransportCurl::GiveBack(void* AHandle)
{
    // Reset drops the options (and the pointers into this request's buffers) but keeps
    // the handle's connection cache.
    curl_easy_reset(static_cast<CURL*>(AHandle));
    std::lock_guard<std::mutex> lock(FMutex);
    FIdle.push_back(AHandle);
}

qint64 TRESTTransportCurl::MaxResponseBytes() const
{
    return FMaxResponseBytes > 0 ? FMaxResponseBytes : TSystemSettings::MaxResponseBytes();
}

QString TRESTTransportCurl::ResponseTooLargeMessage(qint64 AMaxResponseBytes)
{
    constexpr qint64 MiB = 1024 * 1024;
    const QString limit = AMaxResponseBytes % MiB == 0 ? QStringLiteral("%1 MB").arg(AMaxResponseBytes / MiB)
                                                       : QStringLiteral("%1 bytes").arg(AMaxResponseBytes);
    return QStringLiteral("Falha na requisição REST: a resposta do servidor excede o limite de %1 (chave "
                          "\"MaxResponseMB\" da seção [REST] do arquivo \"%2\")")
        .arg(limit, TSystemSettings::FilePath());
}

TRESTTransportReply TRESTTransportCurl::Perform(const TRESTTransportRequest& ARequest)
{
    TRESTTransport::CheckURL(ARequest.URL);
    for (const auto& header : ARequest.Headers)
        TRESTTransport::CheckHeader(header.first, header.second);

    struct THandle
    {
        TRESTTransportCurl* Owner;
        CURL* H;
        ~THandle()
        {
            if (H)
                Owner->GiveBack(H);
        }
    } handle { this, static_cast<CURL*>(TakeHandle()) };
    if (!handle.H)
        throw ERESTTransportError(QStringLiteral("Falha na requisição REST: não foi possível iniciar o libcurl"));
    CURL* h = handle.H;

    TCollector collector;
    collector.MaxBody = MaxResponseBytes();
    char errorBuffer[CURL_ERROR_SIZE] = { 0 };
    const QByteArray url = ARequest.URL.toUtf8();
    const QByteArray method = ARequest.Method.toUpper().toLatin1();
    const QByteArray acceptEncoding = ARequest.AcceptEncoding.toLatin1();
    const QByteArray user = ARequest.UserName.toUtf8();
    const QByteArray password = ARequest.Password.toUtf8();

    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    // The path goes out as the reader built it: libcurl would otherwise drop "." and ".."
    // segments, and a request could reach another route than the one it names.
    curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, headerCallback);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &collector);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, writeCallback);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &collector);
    // libcurl's own check refuses an announced Content-Length beyond the cap before any body arrives.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(collector.MaxBody));

    const int total = ARequest.TimeoutMs > 0 ? ARequest.TimeoutMs : FTotalTimeoutMs;
    const int connect = total > 0 && FConnectTimeoutMs > 0 ? std::min(FConnectTimeoutMs, total) : FConnectTimeoutMs;
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(connect));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(total));

    if (!acceptEncoding.isEmpty())
        curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, acceptEncoding.constData());

    // POST, PUT and PATCH always carry a body, an empty one as "Content-Length: 0".
    const bool sendsBody = ARequest.HasBody || method == "POST" || method == "PUT" || method == "PATCH";
    if (method == "GET" && !sendsBody) {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
        if (sendsBody) {
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(ARequest.Body.size()));
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, ARequest.Body.constData());
        }
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.constData());
    }

    curl_slist* list = nullptr;
    bool hasContentType = false;
    for (const auto& header : ARequest.Headers) {
        if (header.first.compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0)
            hasContentType = true;
        // "Name;" is libcurl's way to send a header with an empty value.
        const QByteArray line = header.second.isEmpty() ? header.first.toUtf8() + ';'
                                                        : header.first.toUtf8() + ": " + header.second.toUtf8();
        list = curl_slist_append(list, line.constData());
    }
    list = curl_slist_append(list, "Expect:");
    if (sendsBody && !hasContentType)
        list = curl_slist_append(list, "Content-Type:");
    std::unique_ptr<curl_slist, TListDeleter> headers(list);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    if (!user.isEmpty() && !password.isEmpty()) {
        curl_easy_setopt(h, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
    }

    const CURLcode rc = curl_easy_perform(h);
    if (rc == CURLE_FILESIZE_EXCEEDED || (rc == CURLE_WRITE_ERROR && collector.TooLarge))
        throw ERESTTransportError(ResponseTooLargeMessage(collector.MaxBody));
    if (rc != CURLE_OK) {
        QString message = QString::fromUtf8(curl_easy_strerror(rc));
        if (errorBuffer[0])
            message += QStringLiteral(" (%1)").arg(QString::fromUtf8(errorBuffer));
        throw ERESTTransportError(QStringLiteral("Falha na requisição REST: %1").arg(message));
    }
    long code = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    if (code > 0)
        collector.Reply.StatusCode = int(code);
    return collector.Reply;
}
