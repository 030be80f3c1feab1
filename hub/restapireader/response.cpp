#include "hub/restapireader/response.h"

#include "core/library/settings/system_settings.h"
#include "core/library/strings/strings.h"
#include "core/runtime/datetime.h"
#include "core/runtime/exception.h"
#include "core/runtime/sysutils.h"
#include "core/runtime/text.h"
#include "core/runtime/whole_file.h"
#include "hub/restapireader/client.h"

namespace {

// The text of a member as the system reads it: a string without quotes, other scalars
// in their JSON spelling, objects and arrays as nothing.
QString memberText(const TJSON& AObject, const QString& AField)
{
    if (!AObject.is_object())
        return QString();
    const auto it = AObject.find(LibJson::str(AField));
    if (it == AObject.end() || it->is_object() || it->is_array())
        return QString();
    if (it->is_string())
        return LibJson::qstr(it->get<std::string>());
    return LibJson::toQString(*it);
}

// What pretty-printing adds to the compact text of AValue at ALevel: the indentation and line
// break of every line. Counting stops once past ALimit.
qint64 layoutLength(const TJSON& AValue, int ALevel, qint64 ALimit)
{
    if (!AValue.is_structured() || AValue.empty())
        return 0;
    qint64 total = 4 * ALevel + 1; // the closing line
    for (const TJSON& item : AValue) {
        total += 4 * (ALevel + 1) + 1 + layoutLength(item, ALevel + 1, ALimit - total);
        if (total > ALimit)
            break;
    }
    return total;
}

// The text of an answer is its JSON printed with indentation, which grows with the depth of
// every value: a body within the size cap could print as gigabytes. Beyond four times the cap
// the answer is kept as the text it came as.
bool printsWithinBounds(const TJSON& AValue, qsizetype AContentLength)
{
    const qint64 limit = 4 * TSystemSettings::MaxResponseBytes();
    // A top-level array is printed inside the object that wraps it.
    return AContentLength + layoutLength(AValue, AValue.is_array() ? 1 : 0, limit) <= limit;
}

// A rate-limit value read from its header: the number, or the text that did not convert.
void convertValue(const QString& AText, qint32& AValue, std::optional<QString>& ABadText)
{
    int value = 0;
    if (TryStrToInt(AText, value)) {
        AValue = value;
        ABadText.reset();
    } else {
        AValue = 0;
        ABadText = AText;
    }
}

// A value that did not convert yet holds decimal digits only is a whole number beyond 32 bits
// ("4294967296", twenty digits): a reset that asks for a very long wait, not one that does not read.
bool isPositiveBeyondRange(const QString& AText)
{
    QString digits = Trim(AText);
    if (digits.startsWith(QLatin1Char('+')))
        digits.remove(0, 1);
    if (digits.isEmpty())
        return false;
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

qint32 readValue(qint32 AValue, const std::optional<QString>& ABadText)
{
    if (ABadText)
        return StrToInt(*ABadText);
    return AValue;
}

} // namespace

// ---- rate limit

TRAReaderRateLimit::TRAReaderRateLimit()
{
    Clear();
}

TRAReaderRateLimit& TRAReaderRateLimit::Clear()
{
    FLimit = 0;
    FRemaining = 0;
    FReset = 0;
    FTooManyRequests = false;
    FLimitText.reset();
    FRemainingText.reset();
    FResetText.reset();
    return *this;
}

qint32 TRAReaderRateLimit::Limit() const
{
    return readValue(FLimit, FLimitText);
}

qint32 TRAReaderRateLimit::Remaining() const
{
    return readValue(FRemaining, FRemainingText);
}

qint32 TRAReaderRateLimit::Reset() const
{
    return readValue(FReset, FResetText);
}

bool TRAReaderRateLimit::isTooManyRequests(bool ASleep) const
{
    if (ASleep && FTooManyRequests) {
        // A reset of 0 would retry at once and hammer the platform; a huge one would
        // freeze the run: both are bounded, and the caller's retry asks again. A reset that
        // does not read waits as a missing one: the answer is still a 429 to retry; one
        // too large for 32 bits still asks for the longest wait.
        int wait = FReset <= 0 ? MinimumWaitMs : qMin<int>(FReset, MaximumWaitMs);
        if (FResetText)
            wait = isPositiveBeyondRange(*FResetText) ? MaximumWaitMs : MinimumWaitMs;
        TClock::instance().sleep(wait);
    }
    return FTooManyRequests;
}

TRAReaderRateLimit& TRAReaderRateLimit::SetLimit(const QString& AValue)
{
    convertValue(AValue, FLimit, FLimitText);
    return *this;
}

TRAReaderRateLimit& TRAReaderRateLimit::SetRemaining(const QString& AValue)
{
    convertValue(AValue, FRemaining, FRemainingText);
    return *this;
}

TRAReaderRateLimit& TRAReaderRateLimit::SetReset(const QString& AValue)
{
    convertValue(AValue, FReset, FResetText);
    return *this;
}

TRAReaderRateLimit& TRAReaderRateLimit::SetTooManyRequests(bool AValue)
{
    FTooManyRequests = AValue;
    return *this;
}

// ---- headers

TRAReaderResponseHeaders::TRAReaderResponseHeaders()
    : FRateLimit(std::make_unique<TRAReaderRateLimit>())
{
}

TRAReaderResponseHeaders& TRAReaderResponseHeaders::Clear()
{
    FRateLimit->Clear();
    FItems.clear();
    FETag.clear();
    return *this;
}

// ---- response

TRAReaderResponse::TRAReaderResponse()
    : FAliasArray(QStringLiteral("objects"))
    , FAliasArrayDefault(QStringLiteral("objects"))
    , FHeaders(std::make_unique<TRAReaderResponseHeaders>())
{
    FResponse.append(QStringLiteral("NULL"));
}

TRAReaderResponse::~TRAReaderResponse() = default;

void TRAReaderResponse::Clear()
{
    FJSON.reset();
    FIsJSONObject = false;
    FResponse.clear();
    FStatusCode = 0;
    FStatusText.clear();
    FRawBytes.clear();
    FHeaders->Clear();
}

void TRAReaderResponse::SetText(const QString& AText)
{
    // Lines as a string list holds them: a final line break adds no empty line.
    FResponse.clear();
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < AText.size()) {
        const QChar c = AText.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            FResponse.append(AText.mid(start, i - start));
            if (c == QLatin1Char('\r') && i + 1 < AText.size() && AText.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
        ++i;
    }
    if (start < AText.size())
        FResponse.append(AText.mid(start));
}

void TRAReaderResponse::Update(const TRESTResponse& AResponse)
{
    Clear();
    const TJSON* value = AResponse.ContentType() == QLatin1String("application/json") ? AResponse.JSONValue() : nullptr;
    if (value && !printsWithinBounds(*value, AResponse.RawBytes().size()))
        value = nullptr;
    if (value) {
        // Every character outside printable ASCII escaped, as the JSON layer writes it.
        const std::string compact = value->dump(-1, ' ', true, TJSON::error_handler_t::replace);
        Update(AResponse.StatusCode(), AResponse.StatusText(), LibJson::qstr(compact), JSONTag);
    } else {
        Update(AResponse.StatusCode(), AResponse.StatusText(), AResponse.Content(), AResponse.ContentType());
    }
    FRawBytes = AResponse.RawBytes();
    FHeaders->RateLimit().SetTooManyRequests(FStatusCode == 429);
    FHeaders->FItems = AResponse.Headers();
    for (const QString& line : FHeaders->FItems) {
        const QString name = LowerCase(TLibStr::Split(line, QStringLiteral("="), 1, false, QChar(u'"'), true));
        const QString value = TLibStr::Split(line, QStringLiteral("="), 2, false, QChar(u'"'), true);
        if (name == QLatin1String("x-ratelimit-limit"))
            FHeaders->RateLimit().SetLimit(value);
        else if (name == QLatin1String("x-ratelimit-remaining"))
            FHeaders->RateLimit().SetRemaining(value);
        else if (name == QLatin1String("x-ratelimit-reset"))
            FHeaders->RateLimit().SetReset(value);
        else if (name == QLatin1String("etag"))
            FHeaders->SetETag(value);
    }
}

void TRAReaderResponse::Update(
    int AStatusCode, const QString& AStatusText, const QString& AContent, const QString& AContentType)
{
    Clear();
    FStatusCode = AStatusCode;
    FStatusText = AStatusText;
    if (AContentType != JSONTag || UpperCase(AContent) == QLatin1String("NULL")) {
        SetText(AContent);
        return;
    }
    TJSON parsed = LibJson::tryParse(AContent);
    if (parsed.is_discarded() || (parsed.is_structured() && !printsWithinBounds(parsed, AContent.size()))) {
        SetText(AContent);
    } else if (parsed.is_array()) {
        // Wrapped whatever blanks stand before the "[", so JSON() is always an object.
        TJSON wrapper = TJSON::object();
        wrapper[LibJson::str(FAliasArray)] = std::move(parsed);
        Update(AStatusCode, AStatusText, std::move(wrapper));
        FIsJSONObject = false;
    } else if (parsed.is_object()) {
        Update(AStatusCode, AStatusText, std::move(parsed));
    } else {
        SetText(LibJson::toQString(parsed));
    }
}

void TRAReaderResponse::Update(int AStatusCode, const QString& AStatusText, TJSON AContent)
{
    Clear();
    FStatusCode = AStatusCode;
    FStatusText = AStatusText;
    if (!AContent.is_object())
        throw Exception(QStringLiteral("A resposta esperava um objeto JSON"));
    FJSON = std::move(AContent);
    FIsJSONObject = true;
    SetText(LibJson::toQString(JSON(), 4));
}

TJSON& TRAReaderResponse::JSON()
{
    if (!FJSON)
        FJSON = TJSON::object();
    return *FJSON;
}

QString TRAReaderResponse::Text() const
{
    QString text;
    for (const QString& line : FResponse)
        text += line + QStringLiteral("\r\n");
    return text;
}

QString TRAReaderResponse::MessageJSON()
{
    const TJSON& json = JSON();
    const auto it = json.find("message");
    if (it == json.end() || it->is_null() || it->is_object() || it->is_array())
        return QString();
    return it->is_string() ? LibJson::qstr(it->get<std::string>()) : LibJson::toQString(*it);
}

QString TRAReaderResponse::Value(const QString& AField, bool StrEmpty)
{
    const QString value = memberText(JSON(), AField);
    if (StrEmpty && UpperCase(value) == QLatin1String("NULL"))
        return QString();
    return value;
}

bool TRAReaderResponse::IsBlank(const QString& AField)
{
    return Trim(Value(AField, false)).isEmpty();
}

bool TRAReaderResponse::IsNull() const
{
    const QString text = Text();
    return UpperCase(text.left(4)) == QLatin1String("NULL") || Trim(text).isEmpty();
}

bool TRAReaderResponse::IsNull(const QString& AField)
{
    return UpperCase(Trim(Value(AField, false))) == QLatin1String("NULL");
}

bool TRAReaderResponse::IsNullOrBlank(const QString& AField)
{
    return IsNull(AField) || IsBlank(AField);
}

QString TRAReaderResponse::StatusDescription() const
{
    return QString::number(FStatusCode) + QStringLiteral(" - ") + FStatusText;
}

QString TRAReaderResponse::StatusAndText() const
{
    return Trim(StatusDescription() + QStringLiteral("\r\n") + Text());
}

QString TRAReaderResponse::StatusTextCode() const
{
    if (FStatusCode >= 400 && FStatusCode <= 499)
        return QStringLiteral("Ocorreu uma exceção ao conectar ao servidor.");
    if (FStatusCode >= 500 && FStatusCode <= 599)
        return QStringLiteral("Falha na conexão com o servidor.");
    return QString();
}

std::unique_ptr<QBuffer> TRAReaderResponse::RawBytesToStream() const
{
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(FRawBytes);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

void TRAReaderResponse::RawBytesToFile(const QString& AFile) const
{
    QString error;
    if (!WriteFileWhole(AFile, FRawBytes, error))
        throw Exception(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2").arg(AFile, error));
}

bool TRAReaderResponse::ArrayExists()
{
    const TJSON& json = JSON();
    const auto it = json.find(LibJson::str(FAliasArray));
    return it != json.end() && it->is_array();
}

TJSON* TRAReaderResponse::GetArray()
{
    return &JSON()[LibJson::str(FAliasArray)];
}

TJSON* TRAReaderResponse::Objects()
{
    return ArrayExists() ? GetArray() : nullptr;
}
