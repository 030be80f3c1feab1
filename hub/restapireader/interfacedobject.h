#pragma once

#include "core/runtime/json.h"
#include "core/runtime/sysutils.h"
#include "hub/restapireader/basic.h"
#include "hub/restapireader/interfacedobject_headers.h"

#include <QString>
#include <memory>

// The object through which an API client talks to a REST service. It keeps the
// settings that outlive one request and runs each request on a reader, which it keeps
// until the next request so that the caller reads the answer through Response.
class TRestAPIReaderInterfacedObject
{
public:
    using TReaderAction = TRAReaderBasic& (TRAReaderBasic::*)();

    TRestAPIReaderInterfacedObject();
    virtual ~TRestAPIReaderInterfacedObject();
    TRestAPIReaderInterfacedObject(const TRestAPIReaderInterfacedObject&) = delete;
    TRestAPIReaderInterfacedObject& operator=(const TRestAPIReaderInterfacedObject&) = delete;

    // A new reader for the resource shortcuts; the caller owns it.
    virtual TRAReaderBasic* NewReader();

    // Runs the reader's verb. With ADestroyReader the facade owns the reader from this
    // call on (also when the request raises); without, the caller keeps and frees it.
    TRestAPIReaderInterfacedObject& GET(TRAReaderBasic* AReader, bool ADestroyReader);
    TRestAPIReaderInterfacedObject& POST(TRAReaderBasic* AReader, bool ADestroyReader);
    TRestAPIReaderInterfacedObject& PUT(TRAReaderBasic* AReader, bool ADestroyReader);
    TRestAPIReaderInterfacedObject& DELETE(TRAReaderBasic* AReader, bool ADestroyReader);
    TRestAPIReaderInterfacedObject& PATCH(TRAReaderBasic* AReader, bool ADestroyReader);

    TRestAPIReaderInterfacedObject& GetResource(const QString& AResource, const QString& AAliasArray = QString());
    // The request carries a copy of ABody; the caller keeps its own.
    TRestAPIReaderInterfacedObject& PostResource(const QString& AResource, const TJSON& ABody);
    TRestAPIReaderInterfacedObject& PutResource(const QString& AResource, const TJSON& ABody);
    TRestAPIReaderInterfacedObject& PatchResource(const QString& AResource, const TJSON& ABody);
    TRestAPIReaderInterfacedObject& DeleteResource(const QString& AResource);
    // NewReader with its resource base set and, when ABody is given, a copy of it as body.
    TRAReaderBasic* CreateResourceObject(const QString& AResource, const TJSON* ABody = nullptr);

    // DestroyReader, then AReader is installed (owned when ADestroyReader).
    void CreateReader(TRAReaderBasic* AReader, bool ADestroyReader = true);
    // Frees the installed reader when the facade owns it.
    void DestroyReader();
    // The answer of the last request; nullptr before any request. Valid until the next one.
    TRAReaderResponse* Response();

    TJSON& Body() { return FBody; }
    TRestAPIReaderInterfacedObject& AddBody(const QString& AName, const QString& AValue);
    TRestAPIReaderInterfacedObject& AddBody(const QString& AName, const char* AValue)
    {
        return AddBody(AName, QString::fromUtf8(AValue));
    }
    TRestAPIReaderInterfacedObject& AddBody(const QString& AName, TJSON AValue);
    TRestAPIReaderInterfacedObject& AddBody(TRAReaderBasic::TJSONPair APair);
    TRestAPIReaderInterfacedObject& DelBody(const QString& APairName);
    TRestAPIReaderInterfacedObject& ClearBody();
    TRestAPIReaderInterfacedObject& setBody(TJSON AJSON);

    TRestAPIReaderInterfacedObject& setEnvironmentType(TRAReaderEnvironmentType AValue);
    TRAReaderEnvironmentType getEnvironmentType() const { return FEnvironmentType; }
    TRestAPIReaderInterfacedObject& setProduction();
    TRestAPIReaderInterfacedObject& setHomologation();
    bool isProduction() const { return FEnvironmentType == etProduction; }
    bool isHomologation() const { return FEnvironmentType == etHomologation; }
    TRestAPIReaderInterfacedObject& ProductionBaseURL(const QString& AValue);
    QString ProductionBaseURL() const { return FProductionBaseURL; }
    TRestAPIReaderInterfacedObject& HomologationBaseURL(const QString& AValue);
    QString HomologationBaseURL() const { return FHomologationBaseURL; }
    TFormatSettings getFormatSettings() const { return FFormatSettings; }

    TRestAPIReaderInterfacedObjectHeaders& Headers() { return *FHeaders; }
    bool SynchronizedEvents() const { return FSynchronizedEvents; }
    void SetSynchronizedEvents(bool AValue) { FSynchronizedEvents = AValue; }

    TRAReaderBasic* Reader = nullptr;
    TRAPagination Paginate;

protected:
    void ExecuteReader(TReaderAction AAction, TRAReaderBasic* AReader, bool ADestroyReader);

    TFormatSettings FFormatSettings;

private:
    TJSON FBody;
    bool FDestroyReader = true;
    TRAReaderEnvironmentType FEnvironmentType = etProduction;
    QString FHomologationBaseURL;
    QString FProductionBaseURL;
    std::unique_ptr<TRestAPIReaderInterfacedObjectHeaders> FHeaders;
    bool FSynchronizedEvents = true;
};
