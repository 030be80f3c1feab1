#pragma once

#include "core/runtime/datetime.h"
#include "hub/restapireader/base.h"

#include <QIODevice>
#include <QString>
#include <utility>

// The concrete request reader: parameter families by kind, the body, the verbs.
//
// Every "Add" adds only when no parameter of that name exists, of whatever kind (names
// compared without regard to case; an empty name is never found) and returns the new
// parameter, or nullptr when the name was taken. "Force" variants first delete a
// parameter of that name and of the same kind, so one of another kind still blocks.
class TRAReaderBasic : public TRAReaderBase
{
public:
    using TJSONPair = std::pair<QString, TJSON>;

    TRAReaderBasic();

    void ResetREST() override;

    // Query
    TRESTRequestParameter* AddQuery(const QString& AName, const QString& AValue);
    TRESTRequestParameter* AddQuery(const QString& AName, const QString& AValue, TRESTRequestParameterOptions AOptions);
    TRESTRequestParameter* AddQueryDoNotEncode(const QString& AName, const QString& AValue);
    TRESTRequestParameter* AddQueryDoNotEncodeForce(const QString& AName, const QString& AValue);
    // The parameter AQuery[AField].
    TRESTRequestParameter* AddQuery(const QString& AQuery, const QString& AField, const QString& AValue);
    // "name=value", split at the first "="; nothing without "=".
    TRESTRequestParameter* AddQuery(const QString& AQuery);

    // Get-or-post fields
    TRESTRequestParameter* AddBodyParameter(
        const QString& AName, const QString& AValue, TRESTRequestParameterOptions AOptions = {});
    TRESTRequestParameter* AddBodyParameterDoNotEncode(const QString& AName, const QString& AValue);

    // Request-body parameters
    TRESTRequestParameter* AddContent(
        const QString& AName, const QString& AValue, TRESTRequestParameterOptions AOptions = {});
    // Formatted with AMask, or the short date and long time format when AMask is empty.
    TRESTRequestParameter* AddContent(const QString& AName, TDateTime AValue, const QString& AMask);
    TRESTRequestParameter* AddContent(
        const QString& AName, TDateTime AValue, TRESTRequestParameterOptions AOptions, const QString& AMask);
    // Formatted with AMask, or in the general format (15 significant digits) when empty.
    TRESTRequestParameter* AddContent(const QString& AName, double AValue, const QString& AMask);
    TRESTRequestParameter* AddContent(
        const QString& AName, double AValue, TRESTRequestParameterOptions AOptions, const QString& AMask);

    // Headers
    TRESTRequestParameter* AddHeader(
        const QString& AName, const QString& AValue, TRESTRequestParameterOptions AOptions = {});
    TRESTRequestParameter* AddHeaderDoNotEncode(const QString& AName, const QString& AValue);
    TRESTRequestParameter* AddHeaderForce(
        const QString& AName, const QString& AValue, TRESTRequestParameterOptions AOptions = {});
    TRESTRequestParameter* AddHeaderDoNotEncodeForce(const QString& AName, const QString& AValue);
    TRESTRequestParameter* AddHeaderWhere(const QString& AValue);
    TRESTRequestParameter* AddHeaderWhereDoNotEncode(const QString& AValue);
    TRAReaderBasic& AddWhere(const QString& AValue);
    // APrefix + AToken, or AToken alone when it already starts with APrefix (any case).
    TRESTRequestParameter* AddHeaderAuthorization(const QString& AToken,
        const QString& APrefix = QStringLiteral("Bearer "), const QString& AName = QStringLiteral("Authorization"));
    TRESTRequestParameter* AddHeaderAccept(const QString& AValue, const QString& AName = QStringLiteral("Accept"));
    TRESTRequestParameter* AddHeaderAcceptJSON(const QString& AName = QStringLiteral("Accept"));

    // URL segments
    TRESTRequestParameter* AddURLSegment(
        const QString& AName, const QString& AValue, TRESTRequestParameterOptions AOptions = {});
    TRESTRequestParameter* AddURLSegmentDoNotEncode(const QString& AName, const QString& AValue);

    // Files: added even when the name exists.
    TRESTRequestParameter* AddFile(const QString& AName, const QString& APath, const QString& AContentType,
        TRESTRequestParameterOptions AOptions = {});
    // Keeps its own copy of AFile's content (from its start); its value is AFileName.
    TRESTRequestParameter* AddFile(const QString& AName, const QString& AFileName, QIODevice* AFile,
        const QString& AContentType, TRESTRequestParameterOptions AOptions = {});

    TRESTRequestParameter* AddParameter(const QString& AName, const QString& AValue, TRESTRequestParameterKind AKind,
        TRESTRequestParameterOptions AOptions);
    // A new blank parameter, whatever names exist.
    TRESTRequestParameter* AddParameter();

    void DelQuery(const QString& AName);
    void DelHeader(const QString& AName);
    void DelURLSegment(const QString& AName);
    void DelBodyParameter(const QString& AName);
    void DelContent(const QString& AName);
    void DelFile(const QString& AName);
    void DelParameter(const QString& AName);
    void DelParameter(int AIndex);
    void DelParameter(const TRESTRequestParameter* AParam);
    void ClearQuery();
    void ClearHeader();
    void ClearURLSegment();
    void ClearBodyParameter();
    void ClearContent();
    void ClearFile();
    void ClearParameter();
    void ClearParameter(TRESTRequestParameterKind AKind);

    TRESTRequestParameter* Parameter(const QString& AName) const;
    bool ParameterIncluded(const QString& AName) const;
    bool ParameterIncluded(const TRESTRequestParameter* AParam) const;

    // Body
    TRAReaderBasic& AddBody(const QString& AName, const QString& AValue);
    TRAReaderBasic& AddBody(const QString& AName, const char* AValue)
    {
        return AddBody(AName, QString::fromUtf8(AValue));
    }
    TRAReaderBasic& AddBody(const QString& AName, TJSON AValue);
    TRAReaderBasic& AddBody(TJSONPair APair);
    // A plain-text body (sent as "text/plain"); the JSON body becomes null.
    TRAReaderBasic& AddBody(const QString& AValue);
    TRAReaderBasic& DelBody(const QString& APairName);
    TRAReaderBasic& ClearBody();
    TRAReaderBasic& setBody(TJSON AValue);

    // Header text exchange: "name=value" pairs, URL-encoded, separated by CR LF or "||".
    TRAReaderBasic& Headers(const QString& AValue);
    TRAReaderBasic& Headers(const char* AValue) { return Headers(QString::fromUtf8(AValue)); }
    TRAReaderBasic& Headers(const QString& AValue, TRESTRequestParameterOptions AOptions);
    QString Headers(bool ALineBreak) const;

    TRAReaderBasic& SetAliasArray(const QString& AAlias);
    TRAReaderBasic& setIDValue(const QString& AValue);
    TRAReaderBasic& setResourceBaseValue(const QString& AValue);

    // Verbs: the outcome is in Response.
    virtual TRAReaderBasic& POST();
    virtual TRAReaderBasic& PUT();
    virtual TRAReaderBasic& GET();
    virtual TRAReaderBasic& DELETE();
    virtual TRAReaderBasic& PATCH();

private:
    TRESTRequestParameter* AddIfAbsent(const QString& AName, const QString& AValue, TRESTRequestParameterKind AKind,
        TRESTRequestParameterOptions AOptions, const QString& AContentType = QString());
    void DelOfKind(const QString& AName, TRESTRequestParameterKind AKind);
    void EnsureBodyObject();
};
