#pragma once

#include "core/runtime/json.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class TRESTResponse;

// The platform's rate-limit values of the last answer.
class TRAReaderRateLimit
{
    friend class TRAReaderResponse;

public:
    // A wait asked for by a reset of 0 (or absent, or negative) and the longest single wait.
    static constexpr int MinimumWaitMs = 200;
    static constexpr int MaximumWaitMs = 60000;

    TRAReaderRateLimit();

    TRAReaderRateLimit& Clear();
    // A header value that is not a whole number raises EConvertError when it is read here,
    // not when the answer arrives: an answer that is otherwise fine stays usable.
    qint32 Limit() const;
    qint32 Remaining() const;
    qint32 Reset() const;
    bool isExists() const { return Limit() > 0; }
    // The 429 flag; with ASleep and the flag set, first waits Reset milliseconds (at least
    // MinimumWaitMs, at most MaximumWaitMs: the caller's retry then asks again).
    bool isTooManyRequests(bool ASleep) const;

private:
    TRAReaderRateLimit& SetLimit(const QString& AValue);
    TRAReaderRateLimit& SetRemaining(const QString& AValue);
    TRAReaderRateLimit& SetReset(const QString& AValue);
    TRAReaderRateLimit& SetTooManyRequests(bool AValue);

    qint32 FLimit = 0;
    qint32 FRemaining = 0;
    qint32 FReset = 0;
    bool FTooManyRequests = false;
    // The text of a value that did not convert, kept to raise its conversion error when read.
    std::optional<QString> FLimitText;
    std::optional<QString> FRemainingText;
    std::optional<QString> FResetText;
};

// The response headers the system reads.
class TRAReaderResponseHeaders
{
    friend class TRAReaderResponse;

public:
    TRAReaderResponseHeaders();

    TRAReaderResponseHeaders& Clear();
    // Every header of the last answer as "name=value".
    const QStringList& Items() const { return FItems; }
    const TRAReaderRateLimit& RateLimit() const { return *FRateLimit; }
    TRAReaderRateLimit& RateLimit() { return *FRateLimit; }
    // The ETag with its double quotes removed.
    const QString& eTag() const { return FETag; }

private:
    void SetETag(const QString& AValue) { FETag = AValue; }

    QStringList FItems;
    std::unique_ptr<TRAReaderRateLimit> FRateLimit;
    QString FETag;
};

// The result of one REST call: status, text (as lines), the answer as a JSON object,
// raw bytes and headers. A top-level JSON array is wrapped into an object under
// AliasArray, so JSON() is always an object. JSON nested too deep, or whose printed text
// would exceed four times the answer size cap, is kept as text like any other body.
class TRAReaderResponse
{
public:
    // The internal tag that tells the text update to parse the body as JSON.
    static inline const QString JSONTag = QStringLiteral("aplication/json");

    TRAReaderResponse();
    virtual ~TRAReaderResponse();
    TRAReaderResponse(const TRAReaderResponse&) = delete;
    TRAReaderResponse& operator=(const TRAReaderResponse&) = delete;

    void Clear();
    // From an HTTP answer.
    void Update(const TRESTResponse& AResponse);
    void Update(int AStatusCode, const QString& AStatusText, const QString& AContent, const QString& AContentType);
    // Takes AContent over (it must be an object).
    void Update(int AStatusCode, const QString& AStatusText, TJSON AContent);

    // The JSON object; an empty one is created when there is none. Valid until the next
    // Clear or update.
    TJSON& JSON();
    // Whether JSON() holds the answer's own object: false for a body that was text, a
    // scalar, an array (wrapped) or JSON the parser refused.
    bool isJSONObject() const { return FIsJSONObject; }
    // The lines, each followed by CR LF.
    QString Text() const;
    QString MessageJSON();
    QString Value(const QString& AField, bool StrEmpty = false);
    bool IsBlank(const QString& AField);
    bool IsNull() const;
    bool IsNull(const QString& AField);
    bool IsNullOrBlank(const QString& AField);
    bool isOK() const { return FStatusCode >= 200 && FStatusCode <= 299; }
    bool isStatus(int AValue) const { return FStatusCode == AValue; }
    int StatusCode() const { return FStatusCode; }
    QString StatusText() const { return FStatusText; }
    QString StatusDescription() const;
    QString StatusAndText() const;
    QString StatusTextCode() const;
    QByteArray RawBytes() const { return FRawBytes; }
    // A new buffer holding the raw bytes, open for reading at position 0; the caller owns it.
    std::unique_ptr<QBuffer> RawBytesToStream() const;
    // Raises Exception when the file cannot be written.
    void RawBytesToFile(const QString& AFile) const;
    // The array under AliasArray; nullptr when that member is absent or not an array.
    TJSON* Objects();

    const QString& AliasArray() const { return FAliasArray; }
    void SetAliasArray(const QString& AValue) { FAliasArray = AValue; }
    const QString& AliasArrayDefault() const { return FAliasArrayDefault; }
    const TRAReaderResponseHeaders& Headers() const { return *FHeaders; }
    TRAReaderResponseHeaders& Headers() { return *FHeaders; }

private:
    void SetText(const QString& AText);
    bool ArrayExists();
    TJSON* GetArray();

    QStringList FResponse;
    std::optional<TJSON> FJSON;
    bool FIsJSONObject = false;
    QString FAliasArray;
    QString FAliasArrayDefault;
    qint32 FStatusCode = 0;
    QString FStatusText;
    QByteArray FRawBytes;
    std::unique_ptr<TRAReaderResponseHeaders> FHeaders;
};
