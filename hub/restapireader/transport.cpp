#include "hub/restapireader/transport.h"

#include "core/runtime/text.h"
#include "hub/restapireader/transport_curl.h"

#include <algorithm>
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

// CR and LF would start a line of their own, a NUL cuts the text short where libcurl reads it;
// the other control characters reach servers and their logs as they are. Only tab is text.
bool hasControl(const QString& s)
{
    return std::any_of(
        s.begin(), s.end(), [](QChar c) { return c != QLatin1Char('\t') && c.category() == QChar::Other_Control; });
}

// A refused text as a message can show it: control characters as \xNN.
QString printable(const QString& s)
{
    QString out;
    for (QChar c : s)
        out += c.category() == QChar::Other_Control ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                                                    : QString(c);
    return out;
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
    if (AName.isEmpty() || hasControl(AName) || AName.contains(QLatin1Char(':')))
        throw ERESTRequestError(QStringLiteral("Nome de cabeçalho HTTP inválido: \"%1\"").arg(printable(AName)));
    if (hasControl(AValue))
        throw ERESTRequestError(
            QStringLiteral("O valor do cabeçalho HTTP \"%1\" contém um caractere de controle e foi recusado")
                .arg(AName));
}

void TRESTTransport::CheckURL(const QString& AURL)
{
    const QString lower = LowerCase(AURL);
    if (!lower.startsWith(QLatin1String("http://")) && !lower.startsWith(QLatin1String("https://")))
        throw ERESTRequestError(QStringLiteral("URL sem o protocolo http ou https: \"%1\"").arg(AURL));
    if (hasControl(AURL) || AURL.contains(QLatin1Char(' ')))
        throw ERESTRequestError(QStringLiteral("URL inválida: \"%1\"").arg(printable(AURL)));
}
