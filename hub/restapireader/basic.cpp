/*
 * Builds requests on top of the base reader: families of adders, deleters and clearers for each
 * parameter kind, a JSON or plain-text body, a text form of the headers, and chainable verbs. All
 * parameters live in the reader's own list and reach the request only when PrepareRequest copies
 * them at execution. Most adders go through AddIfAbsent, so an existing name blocks the add, while
 * the Force variants delete by name and kind first. The verbs call Execute with the current
 * Resource() and return the reader, leaving the outcome in Response.
 */
#include "hub/restapireader/basic.h"

#include "core/library/strings/strings.h"
#include "core/runtime/sysutils.h"
#include "core/runtime/text.h"

TRAReaderBasic::TRAReaderBasic()
{
    // Starts with no id, so Resource() is the resource base alone until an id is set.
    SetID(QString());
}

void TRAReaderBasic::ResetREST()
{
    // The base reset runs first; the calls below then empty the reader's parameter list by each
    // kind and as a whole, and clear the body once more.
    TRAReaderBase::ResetREST();
    ClearQuery();
    ClearBody();
    ClearParameter();
    ClearHeader();
    ClearURLSegment();
}

TRESTRequestParameter* TRAReaderBasic::AddIfAbsent(const QString& AName, const QString& AValue,
    TRESTRequestParameterKind AKind, TRESTRequestParameterOptions AOptions, const QString& AContentType)
{
    if (ParameterIncluded(AName))
        return nullptr;
    return Parameters().List().AddItem(AName, AValue, AKind, AOptions, AContentType);
}

void TRAReaderBasic::DelOfKind(const QString& AName, TRESTRequestParameterKind AKind)
{
    TRESTRequestParameter* p = Parameter(AName);
    // A same-named parameter of another kind is left alone, so the Del method of one kind never
    // removes another kind's entry.
    if (p && p->Kind == AKind)
        Parameters().List().Delete(p);
}

// ---- query

TRESTRequestParameter* TRAReaderBasic::AddQuery(const QString& AName, const QString& AValue)
{
    return AddIfAbsent(AName, AValue, pkQUERY, {});
}

TRESTRequestParameter* TRAReaderBasic::AddQuery(
    const QString& AName, const QString& AValue, TRESTRequestParameterOptions AOptions)
{
    return AddIfAbsent(AName, AValue, pkQUERY, AOptions);
}

TRESTRequestParameter* TRAReaderBasic::AddQueryDoNotEncode(const QString& AName, const QString& AValue)
{
    return AddIfAbsent(AName, AValue, pkQUERY, poDoNotEncode);
}

TRESTRequestParameter* TRAReaderBasic::AddQueryDoNotEncodeForce(const QString& AName, const QString& AValue)
{
    DelQuery(AName);
    return AddIfAbsent(AName, AValue, pkQUERY, poDoNotEncode);
}

TRESTRequestParameter* TRAReaderBasic::AddQuery(const QString& AQuery, const QString& AField, const QString& AValue)
{
    // E.g. AddQuery("filter", "status", "open") adds the query "filter[status]" with value "open".
    return AddIfAbsent(AQuery + QLatin1Char('[') + AField + QLatin1Char(']'), AValue, pkQUERY, {});
}

TRESTRequestParameter* TRAReaderBasic::AddQuery(const QString& AQuery)
{
    const qsizetype equals = AQuery.indexOf(QLatin1Char('='));
    if (equals < 0)
        return nullptr;
    // Split at the first "=" only: "sort=name=asc" gives name "sort" and value "name=asc". "=x"
    // gives an empty name, which the name test never finds, so it is added.
    return AddIfAbsent(AQuery.left(equals), AQuery.mid(equals + 1), pkQUERY, {});
}

// ---- get-or-post fields and body parameters

TRESTRequestParameter* TRAReaderBasic::AddBodyParameter(
    const QString& AName, const QString& AValue, TRESTRequestParameterOptions AOptions)
{
    return AddIfAbsent(AName, AValue, pkGETorPOST, AOptions);
}

TRESTRequestParameter* TRAReaderBasic::AddBodyParameterDoNotEncode(const QString& AName, const QString& AValue)
{
    return AddIfAbsent(AName, AValue, pkGETorPOST, poDoNotEncode);
}

TRESTRequestParameter* TRAReaderBasic::AddContent(
    const QString& AName, const QString& AValue, TRESTRequestParameterOptions AOptions)
{
    return AddIfAbsent(AName, AValue, pkREQUESTBODY, AOptions);
}

TRESTRequestParameter* TRAReaderBasic::AddContent(const QString& AName, TDateTime AValue, const QString& AMask)
{
    return AddContent(AName, AValue, TRESTRequestParameterOptions {}, AMask);
}

TRESTRequestParameter* TRAReaderBasic::AddContent(
    const QString& AName, TDateTime AValue, TRESTRequestParameterOptions AOptions, const QString& AMask)
{
    const TFormatSettings& fs = FormatSettings();
    // An empty mask takes the process's format settings, short date then long time, joined by a
    // space.
    const QString mask = AMask.isEmpty() ? fs.ShortDateFormat + QLatin1Char(' ') + fs.LongTimeFormat : AMask;
    return AddContent(AName, FormatDateTime(mask, AValue), AOptions);
}

TRESTRequestParameter* TRAReaderBasic::AddContent(const QString& AName, double AValue, const QString& AMask)
{
    return AddContent(AName, AValue, TRESTRequestParameterOptions {}, AMask);
}

TRESTRequestParameter* TRAReaderBasic::AddContent(
    const QString& AName, double AValue, TRESTRequestParameterOptions AOptions, const QString& AMask)
{
    return AddContent(AName, AMask.isEmpty() ? FloatToStr(AValue) : FormatFloat(AMask, AValue), AOptions);
}

// ---- headers

TRESTRequestParameter* TRAReaderBasic::AddHeader(
    const QString& AName, const QString& AValue, TRESTRequestParameterOptions AOptions)
{
    return AddIfAbsent(AName, AValue, pkHTTPHEADER, AOptions);
}

TRESTRequestParameter* TRAReaderBasic::AddHeaderDoNotEncode(const QString& AName, const QString& AValue)
{
    return AddIfAbsent(AName, AValue, pkHTTPHEADER, poDoNotEncode);
}

TRESTRequestParameter* TRAReaderBasic::AddHeaderForce(
    const QString& AName, const QString& AValue, TRESTRequestParameterOptions AOptions)
{
    DelHeader(AName);
    return AddHeader(AName, AValue, AOptions);
}

TRESTRequestParameter* TRAReaderBasic::AddHeaderDoNotEncodeForce(const QString& AName, const QString& AValue)
{
    DelHeader(AName);
    return AddHeaderDoNotEncode(AName, AValue);
}

TRESTRequestParameter* TRAReaderBasic::AddHeaderWhere(const QString& AValue)
{
    // Replaces any x-where header, so only the latest condition is sent.
    return AddHeaderForce(QStringLiteral("x-where"), AValue);
}

TRESTRequestParameter* TRAReaderBasic::AddHeaderWhereDoNotEncode(const QString& AValue)
{
    return AddHeaderDoNotEncodeForce(QStringLiteral("x-where"), AValue);
}

TRAReaderBasic& TRAReaderBasic::AddWhere(const QString& AValue)
{
    // Uses the not-encoded variant, so the text goes out as given, and returns the reader for
    // chaining.
    AddHeaderWhereDoNotEncode(AValue);
    return *this;
}

TRESTRequestParameter* TRAReaderBasic::AddHeaderAuthorization(
    const QString& AToken, const QString& APrefix, const QString& AName)
{
    // Compares the token's first APrefix.size() characters with the prefix, upper-cased: "bearer
    // abc" is kept as is and "abc" becomes "Bearer abc". An empty prefix keeps every token
    // unchanged, and any existing header of that name is replaced.
    const bool prefixed = UpperCase(AToken.left(APrefix.size())) == UpperCase(APrefix);
    return AddHeaderDoNotEncodeForce(AName, prefixed ? AToken : APrefix + AToken);
}

TRESTRequestParameter* TRAReaderBasic::AddHeaderAccept(const QString& AValue, const QString& AName)
{
    // Replaces any existing header of that name instead of keeping the first.
    return AddHeaderDoNotEncodeForce(AName, AValue);
}

TRESTRequestParameter* TRAReaderBasic::AddHeaderAcceptJSON(const QString& AName)
{
    return AddHeaderAccept(QStringLiteral("application/json"), AName);
}

// ---- URL segments and files

TRESTRequestParameter* TRAReaderBasic::AddURLSegment(
    const QString& AName, const QString& AValue, TRESTRequestParameterOptions AOptions)
{
    return AddIfAbsent(AName, AValue, pkURLSEGMENT, AOptions);
}

TRESTRequestParameter* TRAReaderBasic::AddURLSegmentDoNotEncode(const QString& AName, const QString& AValue)
{
    return AddIfAbsent(AName, AValue, pkURLSEGMENT, poDoNotEncode);
}

TRESTRequestParameter* TRAReaderBasic::AddFile(
    const QString& AName, const QString& APath, const QString& AContentType, TRESTRequestParameterOptions AOptions)
{
    // Bypasses AddIfAbsent, so several files may share a name; the value is the path.
    return Parameters().List().AddItem(AName, APath, pkFILE, AOptions, AContentType);
}

TRESTRequestParameter* TRAReaderBasic::AddFile(const QString& AName, const QString& AFileName, QIODevice* AFile,
    const QString& AContentType, TRESTRequestParameterOptions AOptions)
{
    QByteArray content;
    if (AFile) {
        // The device is read from its start only when it can seek; a sequential device is read
        // from where it stands and its data is used up. The position is put back afterwards,
        // leaving a seekable device where the caller had it, and a null device gives empty
        // content.
        const qint64 position = AFile->pos();
        if (!AFile->isSequential())
            AFile->seek(0);
        content = AFile->readAll();
        if (!AFile->isSequential())
            AFile->seek(position);
    }
    TRESTRequestParameter* p = Parameters().List().AddItem(AName, content, pkFILE, AOptions, AContentType);
    // Set after adding, so the parameter's value is the file name, not the content.
    p->Value = AFileName;
    return p;
}

TRESTRequestParameter* TRAReaderBasic::AddParameter(
    const QString& AName, const QString& AValue, TRESTRequestParameterKind AKind, TRESTRequestParameterOptions AOptions)
{
    return AddIfAbsent(AName, AValue, AKind, AOptions);
}

TRESTRequestParameter* TRAReaderBasic::AddParameter()
{
    return Parameters().List().Add();
}

// ---- deleting and clearing

void TRAReaderBasic::DelQuery(const QString& AName)
{
    DelOfKind(AName, pkQUERY);
}

void TRAReaderBasic::DelHeader(const QString& AName)
{
    DelOfKind(AName, pkHTTPHEADER);
}

void TRAReaderBasic::DelURLSegment(const QString& AName)
{
    DelOfKind(AName, pkURLSEGMENT);
}

void TRAReaderBasic::DelBodyParameter(const QString& AName)
{
    DelOfKind(AName, pkGETorPOST);
}

void TRAReaderBasic::DelContent(const QString& AName)
{
    DelOfKind(AName, pkREQUESTBODY);
}

void TRAReaderBasic::DelFile(const QString& AName)
{
    DelOfKind(AName, pkFILE);
}

void TRAReaderBasic::DelParameter(const QString& AName)
{
    // Unlike the kind-specific Del methods, this removes the named parameter whatever its kind.
    if (TRESTRequestParameter* p = Parameter(AName))
        Parameters().List().Delete(p);
}

void TRAReaderBasic::DelParameter(int AIndex)
{
    Parameters().List().Delete(AIndex);
}

void TRAReaderBasic::DelParameter(const TRESTRequestParameter* AParam)
{
    Parameters().List().Delete(AParam);
}

void TRAReaderBasic::ClearQuery()
{
    ClearParameter(pkQUERY);
}

void TRAReaderBasic::ClearHeader()
{
    ClearParameter(pkHTTPHEADER);
}

void TRAReaderBasic::ClearURLSegment()
{
    ClearParameter(pkURLSEGMENT);
}

void TRAReaderBasic::ClearBodyParameter()
{
    ClearParameter(pkGETorPOST);
}

void TRAReaderBasic::ClearContent()
{
    ClearParameter(pkREQUESTBODY);
}

void TRAReaderBasic::ClearFile()
{
    ClearParameter(pkFILE);
}

void TRAReaderBasic::ClearParameter()
{
    Parameters().Clear();
}

void TRAReaderBasic::ClearParameter(TRESTRequestParameterKind AKind)
{
    TRESTRequestParameterList& list = Parameters().List();
    // Walks backward so a deletion only shifts entries already visited: deleting index 2 moves
    // index 3 down to 2, which a forward walk would skip.
    for (int i = list.Count() - 1; i >= 0; --i) {
        if (list.Items(i)->Kind == AKind)
            list.Delete(i);
    }
}

// ---- look-ups

TRESTRequestParameter* TRAReaderBasic::Parameter(const QString& AName) const
{
    return Parameters().List().ParameterByName(AName);
}

bool TRAReaderBasic::ParameterIncluded(const QString& AName) const
{
    return Parameters().ParameterIncluded(AName);
}

bool TRAReaderBasic::ParameterIncluded(const TRESTRequestParameter* AParam) const
{
    // A null pointer, or one not in the list, gives false.
    return AParam && Parameters().List().IndexOf(AParam) >= 0;
}

// ---- body

void TRAReaderBasic::EnsureBodyObject()
{
    // A null, array or scalar body is replaced by an empty object, dropping its content; the text
    // body is cleared so the two never both hold a value.
    if (!Body().is_object())
        SetBody(TJSON::object());
    SetBodyStr(QString());
}

TRAReaderBasic& TRAReaderBasic::AddBody(const QString& AName, const QString& AValue)
{
    // The value goes in as a JSON string, so "5" is stored as the string "5", not the number 5.
    return AddBody(AName, TJSON(LibJson::str(AValue)));
}

TRAReaderBasic& TRAReaderBasic::AddBody(const QString& AName, TJSON AValue)
{
    EnsureBodyObject();
    // An existing key gets its value replaced, not a second entry.
    Body()[LibJson::str(AName)] = std::move(AValue);
    return *this;
}

TRAReaderBasic& TRAReaderBasic::AddBody(TJSONPair APair)
{
    return AddBody(APair.first, std::move(APair.second));
}

TRAReaderBasic& TRAReaderBasic::AddBody(const QString& AValue)
{
    // The JSON body is nulled because PrepareRequest sends a non-null JSON body in preference to
    // the text.
    SetBody(TJSON(nullptr));
    SetBodyStr(AValue);
    return *this;
}

TRAReaderBasic& TRAReaderBasic::DelBody(const QString& APairName)
{
    // A body that is not an object is left untouched.
    if (Body().is_object())
        Body().erase(LibJson::str(APairName));
    return *this;
}

TRAReaderBasic& TRAReaderBasic::ClearBody()
{
    SetBody(TJSON(nullptr));
    SetBodyStr(QString());
    return *this;
}

TRAReaderBasic& TRAReaderBasic::setBody(TJSON AValue)
{
    SetBody(std::move(AValue));
    return *this;
}

// ---- header text exchange

TRAReaderBasic& TRAReaderBasic::Headers(const QString& AValue)
{
    return Headers(AValue, TRESTRequestParameterOptions {});
}

TRAReaderBasic& TRAReaderBasic::Headers(const QString& AValue, TRESTRequestParameterOptions AOptions)
{
    // URL decoding runs on the whole text before splitting, so a "||" or line break that was
    // encoded inside a name or value also separates lines.
    QString text = TLibStr::DecodeURL(AValue);
    text.replace(QStringLiteral("||"), QStringLiteral("\r\n"));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    for (const QString& line : lines) {
        if (line.isEmpty())
            continue;
        // Name and value are the first and second fields of the line split at "=", with the double
        // quote passed as the quote character.
        const QString name = TLibStr::Split(line, QStringLiteral("="), 1, false, QChar(u'"'), true);
        const QString value = TLibStr::Split(line, QStringLiteral("="), 2, false, QChar(u'"'), true);
        // AddHeader keeps an existing header of the same name, so for repeated names the first
        // occurrence wins.
        AddHeader(name, value, AOptions);
    }
    return *this;
}

QString TRAReaderBasic::Headers(bool ALineBreak) const
{
    QString text;
    const TRESTRequestParameterList& list = Parameters().List();
    for (int i = 0; i < list.Count(); ++i) {
        const TRESTRequestParameter* p = list.Items(i);
        // Only header parameters are written, each name and value URL-encoded so the text reads
        // back through Headers(QString); e.g. a=1 and b=2 give "a=1||b=2" without line breaks.
        if (p->Kind == pkHTTPHEADER)
            text += TLibStr::EncodeURL(p->Name) + QLatin1Char('=') + TLibStr::EncodeURL(p->Value)
                + QStringLiteral("\r\n");
    }
    // Trimming drops the line break after the last pair.
    text = Trim(text);
    if (!ALineBreak)
        text.replace(QStringLiteral("\r\n"), QStringLiteral("||"));
    return text;
}

// ---- fluent setters and verbs

TRAReaderBasic& TRAReaderBasic::SetAliasArray(const QString& AAlias)
{
    // A blank alias restores the response's default alias.
    Response().SetAliasArray(Trim(AAlias).isEmpty() ? Response().AliasArrayDefault() : AAlias);
    return *this;
}

TRAReaderBasic& TRAReaderBasic::setIDValue(const QString& AValue)
{
    SetID(AValue);
    return *this;
}

TRAReaderBasic& TRAReaderBasic::setResourceBaseValue(const QString& AValue)
{
    SetResourceBase(AValue);
    return *this;
}

TRAReaderBasic& TRAReaderBasic::POST()
{
    // Each verb runs Execute on the current Resource() and returns the reader, so calls chain,
    // e.g. setIDValue("42").GET().
    Execute(mtPOST);
    return *this;
}

TRAReaderBasic& TRAReaderBasic::PUT()
{
    Execute(mtPUT);
    return *this;
}

TRAReaderBasic& TRAReaderBasic::GET()
{
    Execute(mtGET);
    return *this;
}

TRAReaderBasic& TRAReaderBasic::DELETE()
{
    Execute(mtDELETE);
    return *this;
}

TRAReaderBasic& TRAReaderBasic::PATCH()
{
    Execute(mtPATCH);
    return *this;
}
