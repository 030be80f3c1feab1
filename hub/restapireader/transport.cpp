#include "hub/restapireader/transport.h"

#include "core/runtime/text.h"
#include "hub/restapireader/transport_curl.h"

#include <mutex>

namespace {

std::mutex& defaultMutex()
{
    static std::mutex m;
    return m;
}

std::shared_ptr<IRESTTransport>& defaultSlot()
{
    static std::shared_ptr<IRESTTransport> slot;
    return slot;
}

bool hasLineBreak(const QString& s)
{
    return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n'));
}

} // namespace

std::shared_ptr<IRESTTransport> TRESTTransport::Default()
{
    std::lock_guard<std::mutex> lock(defaultMutex());
    if (!defaultSlot())
        defaultSlot() = std::make_shared<TRESTTransportCurl>();
    return defaultSlot();
}

void TRESTTransport::SetDefault(std::shared_ptr<IRESTTransport> ATransport)
{
    std::lock_guard<std::mutex> lock(defaultMutex());
    defaultSlot() = std::move(ATransport);
}

void TRESTTransport::CheckHeader(const QString& AName, const QString& AValue)
{
    if (AName.isEmpty() || hasLineBreak(AName) || AName.contains(QLatin1Char(':')))
        throw ERESTRequestError(QStringLiteral("Nome de cabeçalho HTTP inválido: \"%1\"").arg(AName));
    if (hasLineBreak(AValue))
        throw ERESTRequestError(
            QStringLiteral("O valor do cabeçalho HTTP \"%1\" contém uma quebra de linha e foi recusado").arg(AName));
}

void TRESTTransport::CheckURL(const QString& AURL)
{
    const QString lower = LowerCase(AURL);
    if (!lower.startsWith(QLatin1String("http://")) && !lower.startsWith(QLatin1String("https://")))
        throw ERESTRequestError(QStringLiteral("URL sem o protocolo http ou https: \"%1\"").arg(AURL));
    if (hasLineBreak(AURL) || AURL.contains(QLatin1Char(' ')))
        throw ERESTRequestError(QStringLiteral("URL inválida: \"%1\"").arg(AURL));
}
