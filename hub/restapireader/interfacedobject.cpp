#include "hub/restapireader/interfacedobject.h"

#include "core/runtime/exception.h"

TRestAPIReaderInterfacedObject::TRestAPIReaderInterfacedObject()
    : FFormatSettings(FormatSettings())
    , FBody(TJSON::object())
    , FHeaders(std::make_unique<TRestAPIReaderInterfacedObjectHeaders>())
{
}

TRestAPIReaderInterfacedObject::~TRestAPIReaderInterfacedObject()
{
    DestroyReader();
}

TRAReaderBasic* TRestAPIReaderInterfacedObject::NewReader()
{
    return new TRAReaderBasic();
}

TRestAPIReaderInterfacedObject& TRestAPIReaderInterfacedObject::GET(TRAReaderBasic* AReader, bool ADestroyReader)
{
    ExecuteReader(&TRAReaderBasic::GET, AReader, ADestroyReader);
    return *this;
}

TRestAPIReaderInterfacedObject& TRestAPIReaderInterfacedObject::POST(TRAReaderBasic* AReader, bool ADestroyReader)
{
    ExecuteReader(&TRAReaderBasic::POST, AReader, ADestroyReader);
    return *this;
}

TRestAPIReaderInterfacedObject& TRestAPIReaderInterfacedObject::PUT(TRAReaderBasic* AReader, bool ADestroyReader)
{
    ExecuteReader(&TRAReaderBasic::PUT, AReader, ADestroyReader);
    return *this;
}

TRestAPIReaderInterfacedObject& TRestAPIReaderInterfacedObject::DELETE(TRAReaderBasic* AReader, bool ADestroyReader)
{
    ExecuteReader(&TRAReaderBasic::DELETE, AReader, ADestroyReader);
    return *this;
}

TRestAPIReaderInterfacedObject& TRestAPIReaderInterfacedObject::PATCH(TRAReaderBasic* AReader, bool ADestroyReader)
{
    ExecuteReader(&TRAReaderBasic::PATCH, AReader, ADestroyReader);
    return *this;
}

TRestAPIReaderInterfacedObject& TRestAPIReaderInterfacedObject::GetResource(
    const QString& AResource, const QString& AAliasArray)
{
    TRAReaderBasic* reader = CreateResourceObject(AResource);
    reader->SetAliasArray(AAliasArray);
    return GET(reader, true);
}

TRestAPIReaderInterfacedObject& TRestAPIReaderInterfacedObject::PostResource(
    const QString& AResource, const TJSON& ABody)
{
    return POST(CreateResourceObject(AResource, &ABody), true);
}

TRestAPIReaderInterfacedObject& TRestAPIReaderInterfacedObject::PutResource(
    const QString& AResource, const TJSON& ABody)
{
    return PUT(CreateResourceObject(AResource, &ABody), true);
}

TRestAPIReaderInterfacedObject& TRestAPIReaderInterfacedObject::PatchResource(
    const QString& AResource, const TJSON& ABody)
{
    return PATCH(CreateResourceObject(AResource, &ABody), true);
}

TRestAPIReaderInterfacedObject& TRestAPIReaderInterfacedObject::DeleteResource(const QString& AResource)
{
    return DELETE(CreateResourceObject(AResource), true);
}

TRAReaderBasic* TRestAPIReaderInterfacedObject::CreateResourceObject(const QString& AResource, const TJSON* ABody)
{
    std::unique_ptr<TRAReaderBasic> reader(NewReader());
    reader->setResourceBaseValue(AResource);
    if (ABody)
        reader->setBody(*ABody);
    return reader.release();
}

void TRestAPIReaderInterfacedObject::CreateReader(TRAReaderBasic* AReader, bool ADestroyReader)
{
    if (AReader != Reader)
        DestroyReader();
    Reader = AReader;
    // Ownership is settled before anything can raise, so a failing request can neither
    // leak the reader nor leave it to be freed twice.
    FDestroyReader = ADestroyReader;
}

void TRestAPIReaderInterfacedObject::DestroyReader()
{
    if (FDestroyReader && Reader) {
        TRAReaderBasic* old = Reader;
        Reader = nullptr;
        delete old;
    }
}

TRAReaderResponse* TRestAPIReaderInterfacedObject::Response()
{
    return Reader ? &Reader->Response() : nullptr;
}

void TRestAPIReaderInterfacedObject::ExecuteReader(TReaderAction AAction, TRAReaderBasic* AReader, bool ADestroyReader)
{
    if (!AReader)
        throw Exception(QStringLiteral("Nenhum leitor REST informado para a requisição"));
    CreateReader(AReader, ADestroyReader);

    Reader->setEnvironmentType(FEnvironmentType);
    Reader->SetSynchronizedEvents(FSynchronizedEvents);
    Reader->ProductionBaseURL(FProductionBaseURL);
    Reader->HomologationBaseURL(FHomologationBaseURL);

    if (!FHeaders->KeyValues().isEmpty()) {
        Reader->AddHeaderDoNotEncodeForce(QStringLiteral("x-key-values"), FHeaders->KeyValues());
        FHeaders->SetKeyValues(QString());
        if (!FHeaders->KeyFields().isEmpty())
            Reader->AddHeaderDoNotEncodeForce(QStringLiteral("x-key-fields"), FHeaders->KeyFields());
    }

    const TRAReaderRequestETag& eTag = FHeaders->eTag();
    if (!eTag.IfNoneMatch().isEmpty() || !eTag.IfMatch().isEmpty()) {
        Reader->DelHeader(QStringLiteral("If-None-Match"));
        Reader->DelHeader(QStringLiteral("If-Match"));
        if (!eTag.IfNoneMatch().isEmpty())
            Reader->AddHeaderDoNotEncode(QStringLiteral("If-None-Match"), eTag.IfNoneMatch());
        else
            Reader->AddHeaderDoNotEncode(QStringLiteral("If-Match"), eTag.IfMatch());
    }

    if (Paginate.Limit > 0) {
        Reader->Paginate.Limit = Paginate.Limit;
        if (Paginate.Page > 0)
            Reader->Paginate.Page = Paginate.Page;
    }

    (Reader->*AAction)();
    FDestroyReader = ADestroyReader;
}

TRestAPIReaderInterfacedObject& TRestAPIReaderInterfacedObject::AddBody(const QString& AName, const QString& AValue)
{
    return AddBody(AName, TJSON(LibJson::str(AValue)));
}

TRestAPIReaderInterfacedObject& TRestAPIReaderInterfacedObject::AddBody(const QString& AName, TJSON AValue)
{
    if (!FBody.is_object())
        FBody = TJSON::object();
    FBody[LibJson::str(AName)] = std::move(AValue);
    return *this;
}

TRestAPIReaderInterfacedObject& TRestAPIReaderInterfacedObject::AddBody(TRAReaderBasic::TJSONPair APair)
{
    return AddBody(APair.first, std::move(APair.second));
}

TRestAPIReaderInterfacedObject& TRestAPIReaderInterfacedObject::DelBody(const QString& APairName)
{
    if (FBody.is_object())
        FBody.erase(LibJson::str(APairName));
    return *this;
}

TRestAPIReaderInterfacedObject& TRestAPIReaderInterfacedObject::ClearBody()
{
    FBody = TJSON::object();
    return *this;
}

TRestAPIReaderInterfacedObject& TRestAPIReaderInterfacedObject::setBody(TJSON AJSON)
{
    FBody = std::move(AJSON);
    return *this;
}

TRestAPIReaderInterfacedObject& TRestAPIReaderInterfacedObject::setEnvironmentType(TRAReaderEnvironmentType AValue)
{
    FEnvironmentType = AValue;
    return *this;
}

TRestAPIReaderInterfacedObject& TRestAPIReaderInterfacedObject::setProduction()
{
    FEnvironmentType = etProduction;
    return *this;
}

TRestAPIReaderInterfacedObject& TRestAPIReaderInterfacedObject::setHomologation()
{
    FEnvironmentType = etHomologation;
    return *this;
}

TRestAPIReaderInterfacedObject& TRestAPIReaderInterfacedObject::ProductionBaseURL(const QString& AValue)
{
    FProductionBaseURL = AValue;
    return *this;
}

TRestAPIReaderInterfacedObject& TRestAPIReaderInterfacedObject::HomologationBaseURL(const QString& AValue)
{
    FHomologationBaseURL = AValue;
    return *this;
}
