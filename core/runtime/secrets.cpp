#include "core/runtime/secrets.h"

#include <QStringList>
#include <QStringMatcher>
#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace {

std::mutex gMutex;
QStringList gSecrets;

using TRange = std::pair<qsizetype, qsizetype>;

// A key names a secret when it is one of these words or ends with one after a separator
// ("client_secret", "x-api-key") or a camel-case hump ("RedisPassword", "accessToken").
const QLatin1StringView kSecretKeys[] = { QLatin1StringView("password"), QLatin1StringView("passwd"),
    QLatin1StringView("pwd"), QLatin1StringView("senha"), QLatin1StringView("secret"), QLatin1StringView("token"),
    QLatin1StringView("apikey"), QLatin1StringView("api_key"), QLatin1StringView("api-key"),
    QLatin1StringView("authorization") };
constexpr qsizetype kAuthorization = std::size(kSecretKeys) - 1;
// The schemes an Authorization header's credential may follow.
const QLatin1StringView kSchemes[] = { QLatin1StringView("bearer"), QLatin1StringView("basic"),
    QLatin1StringView("digest"), QLatin1StringView("token") };
const QLatin1StringView kBearer("bearer");
const QLatin1StringView kMask("********");

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

bool startsWith(QStringView AText, qsizetype AAt, QLatin1StringView AWord)
{
    return AAt >= 0 && AText.size() - AAt >= AWord.size()
        && AText.mid(AAt, AWord.size()).compare(AWord, Qt::CaseInsensitive) == 0;
}

qsizetype skipBlanks(QStringView AText, qsizetype AAt)
{
    while (AAt < AText.size() && isBlank(AText[AAt]))
        ++AAt;
    return AAt;
}

struct TKey
{
    qsizetype Word = -1;
    bool Quoted = false;
};

// The secret's key that ends right before the separator at ASeparator ("Password=",
// "\"db_password\": ", "x-api-key:"), if any.
TKey keyBefore(QStringView AText, qsizetype ASeparator)
{
    qsizetype end = ASeparator;
    while (end > 0 && isBlank(AText[end - 1]))
        --end;
    TKey key;
    if (end > 0 && (AText[end - 1] == QLatin1Char('"') || AText[end - 1] == QLatin1Char('\''))) {
        key.Quoted = true;
        --end;
        // JSON quoted inside a JSON text: \"token\": \"...\"
        if (end > 0 && AText[end - 1] == QLatin1Char('\\'))
            --end;
    }
    for (qsizetype word = 0; word < qsizetype(std::size(kSecretKeys)); ++word) {
        const qsizetype start = end - kSecretKeys[word].size();
        if (!startsWith(AText, start, kSecretKeys[word]))
            continue;
        const QChar before = start > 0 ? AText[start - 1] : QChar();
        if (!before.isLetterOrNumber() || (before.isLower() && AText[start].isUpper())) {
            key.Word = word;
            return key;
        }
    }
    return key;
}

// The end of a quoted or braced value whose opening delimiter is at AOpen: its closing
// delimiter, or the line's end when there is none. A doubled closing delimiter stands for
// itself (ODBC braces, SQL quotes); in quotes a backslash escapes the next character.
qsizetype closingOf(QStringView AText, qsizetype AOpen)
{
    const QChar open = AText[AOpen];
    const QChar close = open == QLatin1Char('{') ? QLatin1Char('}') : open;
    qsizetype i = AOpen + 1;
    while (i < AText.size() && !isLineBreak(AText[i])) {
        const QChar c = AText[i];
        if (c == QLatin1Char('\\') && open != QLatin1Char('{') && i + 1 < AText.size() && !isLineBreak(AText[i + 1])) {
            i += 2;
        } else if (c == close) {
            if (i + 1 < AText.size() && AText[i + 1] == close)
                i += 2;
            else
                return i;
        } else {
            ++i;
        }
    }
    return i;
}

// A bare value runs to the next ";" (connection strings), "&" (query strings) or line
// break: a blank is part of it. After a quoted key (JSON) it is a bare scalar, which ends
// at a blank, "," or a closing bracket too.
qsizetype bareEnd(QStringView AText, qsizetype AStart, bool AQuotedKey)
{
    qsizetype i = AStart;
    for (; i < AText.size(); ++i) {
        const QChar c = AText[i];
        if (isLineBreak(c) || c == QLatin1Char(';') || c == QLatin1Char('&'))
            break;
        if (AQuotedKey && (isBlank(c) || c == QLatin1Char(',') || c == QLatin1Char('}') || c == QLatin1Char(']')))
            break;
    }
    while (i > AStart && isBlank(AText[i - 1]))
        --i;
    return i;
}

// An Authorization header's credential (after its scheme, which stays) from AAt on.
TRange credentialAt(QStringView AText, qsizetype AAt)
{
    if (AAt < AText.size() && (AText[AAt] == QLatin1Char('"') || AText[AAt] == QLatin1Char('\'')))
        ++AAt;
    for (const QLatin1StringView scheme : kSchemes) {
        const qsizetype after = AAt + scheme.size();
        if (startsWith(AText, AAt, scheme) && after < AText.size() && isBlank(AText[after])) {
            AAt = skipBlanks(AText, after);
            break;
        }
    }
    qsizetype end = AAt;
    while (end < AText.size() && !AText[end].isSpace() && !QStringView(u";,\"'").contains(AText[end]))
        ++end;
    return { AAt, end };
}

// The value of the secret's key AKey whose separator is at ASeparator: quotes and braces
// around it stay.
TRange valueRange(QStringView AText, qsizetype ASeparator, const TKey& AKey)
{
    const qsizetype start = skipBlanks(AText, ASeparator + 1);
    if (AKey.Word == kAuthorization)
        return credentialAt(AText, start);
    if (start < AText.size() && QStringView(u"\"'{").contains(AText[start]))
        return { start + 1, closingOf(AText, start) };
    if (startsWith(AText, start, QLatin1StringView("\\\""))) {
        qsizetype close = start + 2;
        while (
            close < AText.size() && !isLineBreak(AText[close]) && !startsWith(AText, close, QLatin1StringView("\\\"")))
            ++close;
        return { start + 2, close };
    }
    return { start, bareEnd(AText, start, AKey.Quoted) };
}

// A value masked before is the mask alone, so that a message built around a masked text
// (a quoted parameter, an error's text in a box) keeps what follows it.
TRange valueAfter(QStringView AText, qsizetype ASeparator, const TKey& AKey)
{
    TRange range = valueRange(AText, ASeparator, AKey);
    if (range.second - range.first >= kMask.size() && startsWith(AText, range.first, kMask))
        range.second = range.first + kMask.size();
    return range;
}

bool endsURL(QChar c)
{
    return c.isSpace() || c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('<')
        || c == QLatin1Char('>');
}

bool isSchemeChar(QChar c)
{
    return (c.unicode() < 0x80 && c.isLetterOrNumber()) || c == QLatin1Char('+') || c == QLatin1Char('.')
        || c == QLatin1Char('-');
}

// The secrets of AText found by their form: the values of secrets' keys, Bearer
// credentials, the passwords of URLs' user info. Each part of the text is looked at
// once: a value found is skipped whole.
std::vector<TRange> rangesByForm(QStringView AText)
{
    std::vector<TRange> ranges;
    // The end of the URL last scanned for its user info, and the last "@" before it.
    qsizetype urlEnd = -1;
    qsizetype urlLastAt = -1;
    const qsizetype n = AText.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = AText[i];
        TRange found { -1, -1 };
        if (c == QLatin1Char(':') && i + 2 < n && AText[i + 1] == QLatin1Char('/') && AText[i + 2] == QLatin1Char('/')
            && i > 0 && isSchemeChar(AText[i - 1])) {
            // scheme://user:password@host: the password runs to the URL's last "@", since
            // it may hold "/" and "@" itself.
            qsizetype colon = i + 3;
            while (colon < n && !endsURL(AText[colon]) && !QStringView(u"/:@").contains(AText[colon]))
                ++colon;
            // A colon followed by digits that end the authority is the host's port.
            qsizetype port = colon + 1;
            while (port < n && AText[port].unicode() < 0x80 && AText[port].isDigit())
                ++port;
            const bool isPort
                = port > colon + 1 && (port == n || endsURL(AText[port]) || QStringView(u"/?#").contains(AText[port]));
            if (colon < n && AText[colon] == QLatin1Char(':') && !isPort) {
                if (colon >= urlEnd) {
                    urlLastAt = -1;
                    for (urlEnd = colon + 1; urlEnd < n && !endsURL(AText[urlEnd]); ++urlEnd)
                        if (AText[urlEnd] == QLatin1Char('@'))
                            urlLastAt = urlEnd;
                }
                if (urlLastAt > colon + 1)
                    found = { colon + 1, urlLastAt };
            }
        }
        if (found.first < 0 && (c == QLatin1Char('=') || c == QLatin1Char(':'))) {
            const TKey key = keyBefore(AText, i);
            if (key.Word >= 0)
                found = valueAfter(AText, i, key);
        } else if (found.first < 0 && (c == QLatin1Char('b') || c == QLatin1Char('B'))
            && (i == 0 || !isWordChar(AText[i - 1])) && startsWith(AText, i, kBearer) && i + kBearer.size() < n
            && isBlank(AText[i + kBearer.size()])) {
            qsizetype start = skipBlanks(AText, i + kBearer.size());
            qsizetype end = start;
            while (end < n
                && ((AText[end].unicode() < 0x80 && AText[end].isLetterOrNumber())
                    || QStringView(u"._~+/=-").contains(AText[end])))
                ++end;
            found = { start, end };
        }
        if (found.first >= 0 && found.second > found.first) {
            ranges.push_back(found);
            i = found.second;
        } else {
            ++i;
        }
    }
    return ranges;
}

} // namespace

QString TSecrets::MaskText()
{
    return kMask;
}

void TSecrets::Add(const QString& ASecret)
{
    std::lock_guard lock(gMutex);
    if (!ASecret.isEmpty() && !gSecrets.contains(ASecret))
        gSecrets << ASecret;
}

void TSecrets::Clear()
{
    std::lock_guard lock(gMutex);
    gSecrets.clear();
}

QString TSecrets::Mask(const QString& AText)
{
    QStringList secrets;
    {
        std::lock_guard lock(gMutex);
        secrets = gSecrets;
    }
    std::vector<TRange> ranges = rangesByForm(AText);
    const std::size_t byForm = ranges.size();
    for (const QString& secret : secrets) {
        if (secret.size() < MinLength)
            continue;
        const QStringMatcher matcher(secret);
        for (qsizetype at = matcher.indexIn(AText); at >= 0; at = matcher.indexIn(AText, at + secret.size()))
            ranges.emplace_back(at, at + secret.size());
    }
    if (ranges.empty())
        return AText;
    if (ranges.size() > byForm)
        std::sort(ranges.begin(), ranges.end());

    // Ranges that touch or overlap make one mask.
    QString masked;
    masked.reserve(AText.size());
    qsizetype copied = 0;
    for (std::size_t r = 0; r < ranges.size();) {
        const qsizetype start = ranges[r].first;
        qsizetype end = ranges[r].second;
        for (++r; r < ranges.size() && ranges[r].first <= end; ++r)
            end = std::max(end, ranges[r].second);
        masked += QStringView(AText).mid(copied, start - copied);
        masked += kMask;
        copied = end;
    }
    masked += QStringView(AText).mid(copied);
    return masked;
}

namespace {

QtMessageHandler gPreviousHandler = nullptr;
bool gMaskingMessages = false;

void maskedMessage(QtMsgType AType, const QMessageLogContext& AContext, const QString& AText)
{
    const QString text = TSecrets::Mask(AText);
    if (gPreviousHandler)
        gPreviousHandler(AType, AContext, text);
}

} // namespace

void TSecrets::MaskQtMessages(bool AOn)
{
    if (AOn == gMaskingMessages)
        return;
    gMaskingMessages = AOn;
    if (AOn)
        gPreviousHandler = qInstallMessageHandler(maskedMessage);
    else
        qInstallMessageHandler(gPreviousHandler);
}
