/*
 * Network checks and lookups for the program. The endpoint settings live in one global behind a
 * mutex, and each call works on a copy taken through Endpoints(). HTTP requests use libcurl
 * handles built by NewHandle, limited to http and https and bounded by the configured timeouts.
 * Ping runs an external ping program once per retry. Local addresses come from the resolver, the
 * link state from getifaddrs and the MAC address from /sys/class/net.
 */
#include "core/library/network/network.h"

#include "core/runtime/exception.h"
#include "core/runtime/text.h"
#include "core/library/so/msdos.h"
#include "core/library/so/windows.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QSysInfo>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <mutex>

namespace {

// Guards gEndpoints; nothing reads or writes it without holding this lock.
QMutex gEndpointsLock;
TLibNetwork::TEndpoints gEndpoints;

// A hostile or broken service cannot fill the memory: a page that shows an address is small.
constexpr qsizetype kMaxBody = 64 * 1024;

void CurlInit()
{
    static std::once_flag once;
    // call_once runs the global init at most once, even when the first requests race on different
    // threads.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TEasyDeleter
{
    // Lets unique_ptr free the easy handle on every return path.
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};

size_t CollectBody(char* data, size_t size, size_t count, void* target)
{
    auto* body = static_cast<QByteArray*>(target);
    // Returning a count other than length makes libcurl fail the transfer with a write error. For
    // example, 65,000 bytes held plus a 1,000-byte chunk is 66,000, which is over 65,536, so the
    // transfer aborts.
    const size_t length = size * count;
    if (body->size() + qsizetype(length) > kMaxBody)
        return 0; // aborts the transfer
    body->append(data, qsizetype(length));
    return length;
}

std::unique_ptr<CURL, TEasyDeleter> NewHandle(const QByteArray& AURL, const TLibNetwork::TEndpoints& AEndpoints)
{
    CurlInit();
    std::unique_ptr<CURL, TEasyDeleter> curl(curl_easy_init());
    if (!curl)
        return curl;
    curl_easy_setopt(curl.get(), CURLOPT_URL, AURL.constData());
    // The URL and any redirect may use only http or https, with at most 5 redirects followed.
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, long(AEndpoints.ConnectTimeoutMs));
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, long(AEndpoints.TotalTimeoutMs));
    // NOSIGNAL stops libcurl from using signals for its timeouts, which matters when calls come
    // from several threads.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    return curl;
}

// Each IPv4 address of the local host name, in the resolver's order.
QStringList LocalAddresses()
{
    const QByteArray host = QSysInfo::machineHostName().toLocal8Bit();
    addrinfo hints {};
    // Only IPv4 results are asked for. SOCK_STREAM stops the resolver from returning each address
    // once per socket type.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    QStringList addresses;
    if (host.isEmpty() || ::getaddrinfo(host.constData(), nullptr, &hints, &found) != 0)
        return addresses;
    for (addrinfo* entry = found; entry; entry = entry->ai_next) {
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
        // An entry that inet_ntop cannot format is skipped and not listed.
        if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text))
            addresses << QString::fromLatin1(text);
    }
    ::freeaddrinfo(found);
    return addresses;
}

// An interface other than loopback that is up, running and has an address.
bool SystemConnected()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return false;
    bool connected = false;
    // The loop stops at the first match. An up interface whose entry is of another family, such as
    // a link-layer one, leaves connected false and the walk goes on.
    for (ifaddrs* entry = list; entry && !connected; entry = entry->ifa_next) {
        if (!entry->ifa_addr || (entry->ifa_flags & IFF_LOOPBACK) || !(entry->ifa_flags & IFF_UP)
            || !(entry->ifa_flags & IFF_RUNNING))
            continue;
        connected = entry->ifa_addr->sa_family == AF_INET || entry->ifa_addr->sa_family == AF_INET6;
    }
    ::freeifaddrs(list);
    return connected;
}

} // namespace

TLibNetwork::TEndpoints TLibNetwork::Endpoints()
{
    // A copy is returned, so callers use a consistent snapshot without holding the lock.
    QMutexLocker lock(&gEndpointsLock);
    return gEndpoints;
}

void TLibNetwork::SetEndpoints(const TEndpoints& AEndpoints)
{
    QMutexLocker lock(&gEndpointsLock);
    gEndpoints = AEndpoints;
}

void TLibNetwork::AbrirURLNavegadorPadrao(const QString& AURL)
{
    // xdg-open starts detached, so this returns without waiting for the browser.
    TLibSOWindows::StartDetached(QStringLiteral("xdg-open"), { AURL });
}

bool TLibNetwork::Ping(const QString& Address, quint16 Retries, quint16 BufferSize)
{
    const TEndpoints endpoints = Endpoints();
    const QString program = TLibSOMSDOS::ResolveProgram(endpoints.PingProgram);
    // The wait is in whole seconds and at least 1: 2500 ms gives 2, and 500 ms gives 1.
    const int waitSeconds = qMax(1, endpoints.ConnectTimeoutMs / 1000);
    bool result = false;
    for (quint16 attempt = 0; attempt < Retries; ++attempt) {
        QProcess process;
        process.setProgram(program);
        // "--" ends the options: an address can never be read as one.
        process.setArguments({ QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-n"), QStringLiteral("-W"),
            QString::number(waitSeconds), QStringLiteral("-s"), QString::number(BufferSize), QStringLiteral("--"),
            Address });
        process.setProcessChannelMode(QProcess::MergedChannels);
        // With standard input at the null device, ping cannot block waiting for input.
        process.setStandardInputFile(QProcess::nullDevice());
        // The check sits inside the loop, so with Retries 0 nothing throws and the result is
        // false.
        if (program.isEmpty())
            throw Exception(QStringLiteral("O programa \"%1\" não foi encontrado para testar a conexão.")
                                .arg(endpoints.PingProgram));
        process.start();
        if (!process.waitForStarted(10000))
            throw Exception(QStringLiteral("Não foi possível executar \"%1\": %2").arg(program, process.errorString()));
        // The limit is the reply wait plus 10 s: 2 s gives 12,000 ms. A killed process does not
        // end normally, so that attempt counts as a failure.
        if (!process.waitForFinished(waitSeconds * 1000 + 10000)) {
            process.kill();
            process.waitForFinished(5000);
        }
        // Only a normal exit with code 0 counts; otherwise the next attempt runs.
        result = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        if (result)
            break;
    }
    return result;
}

bool TLibNetwork::ConectadoNaInternet(bool UtilizarPingChecarInternet)
{
    // With ping, only the public host decides; without it, only the local interfaces do, and
    // nothing goes on the network.
    if (UtilizarPingChecarInternet)
        return Ping(Endpoints().PublicHost, 1, 32);
    return SystemConnected();
}

bool TLibNetwork::ConectadoNaInternet()
{
    // The || short-circuits, so the ping runs only when no interface qualifies.
    return SystemConnected() || Ping(Endpoints().PublicHost, 1, 32);
}

bool TLibNetwork::IsInternetConnected()
{
    const TEndpoints endpoints = Endpoints();
    auto curl = NewHandle(endpoints.HomeURL.toUtf8(), endpoints);
    if (!curl)
        return false;
    // CONNECT_ONLY stops once the connection is made, so no request is sent and no body arrives.
    curl_easy_setopt(curl.get(), CURLOPT_CONNECT_ONLY, 1L);
    return curl_easy_perform(curl.get()) == CURLE_OK;
}

QString TLibNetwork::IPInternet()
{
    const QString failure = QStringLiteral("ERRO AO RECUPERAR IP");
    const TEndpoints endpoints = Endpoints();
    auto curl = NewHandle(endpoints.IPServiceURL.toUtf8(), endpoints);
    if (!curl)
        return failure;
    QByteArray body;
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &CollectBody);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
    long status = 0;
    // Any transfer error, including an abort from the body limit, gives the failure text.
    if (curl_easy_perform(curl.get()) != CURLE_OK)
        return failure;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    // Statuses outside 200 to 299, or an empty body, also give the failure text.
    if (status < 200 || status > 299 || body.isEmpty())
        return failure;
    QString address;
    for (char c : body)
        if (c == '.' || (c >= '0' && c <= '9'))
            address += QLatin1Char(c);
    return Trim(address);
}

QString TLibNetwork::IPsLocais()
{
    QString lines;
    // Every address, the last included, ends with a line feed; the result is empty when the
    // resolver finds none.
    for (const QString& address : LocalAddresses())
        lines += address + QLatin1Char('\n');
    return lines;
}

QString TLibNetwork::RetornarNomeComputador()
{
    const QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? QStringLiteral("Não foi possível obter o nome deste computador!") : name;
}

void TLibNetwork::DeleteTemporaryInternetFiles()
{
    throw ENotSupportedException(
        QStringLiteral("Limpeza do cache de internet do sistema não suportada neste sistema."));
}

QString TLibNetwork::MacAddress()
{
    const QString root = QStringLiteral("/sys/class/net/");
    // Interfaces are tried in name order, and the first one that qualifies wins.
    for (const QString& name : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name)) {
        QFile type(root + name + QStringLiteral("/type"));
        QFile address(root + name + QStringLiteral("/address"));
        // Type 1 is an Ethernet-like card (wired or wireless); loopback and tunnels are not.
        if (!type.open(QIODevice::ReadOnly) || type.readAll().trimmed() != "1" || !address.open(QIODevice::ReadOnly))
            continue;
        const QString mac = UpperCase(QString::fromLatin1(address.readAll().trimmed()));
        // Seventeen characters means six hex pairs with colons, and an all-zero address is passed
        // over. "aa:bb:cc:dd:ee:ff" becomes "AA-BB-CC-DD-EE-FF", and the result is empty when no
        // card qualifies.
        if (mac.size() == 17 && mac != QLatin1String("00:00:00:00:00:00"))
            return QString(mac).replace(QLatin1Char(':'), QLatin1Char('-'));
    }
    return QString();
}

QString TLibNetwork::IPLocal()
{
    // The resolver's first IPv4 address, or empty text when there is none.
    const QStringList addresses = LocalAddresses();
    return addresses.isEmpty() ? QString() : addresses.first();
}
