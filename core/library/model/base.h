#pragma once

#include "core/runtime/json.h"
#include "core/library/rtti/rtti.h"

#include <QObject>
#include <QString>
#include <QVariantList>

// The base of the system's data models: a model writes itself to JSON and fills itself
// from JSON through the object mapping, loads and saves itself as a file and copies
// itself deeply into another model of its class. Operations that return the model
// return this object, so calls chain. A model is freed by its owner.
//
// Subclasses declare their data as Q_PROPERTYs and, to be created by reflection (as
// list items read from JSON are), a Q_INVOKABLE constructor.
class TModelBase : public QObject
{
    Q_OBJECT
    Q_PROPERTY(TNotifyEvent AfterLoadFromJSON READ AfterLoadFromJSON WRITE setAfterLoadFromJSON)
    Q_PROPERTY(TNotifyEvent BeforeLoadFromJSON READ BeforeLoadFromJSON WRITE setBeforeLoadFromJSON)

public:
    Q_INVOKABLE explicit TModelBase(QObject* AOwner = nullptr);

    // Writing JSON gives every plain value as a JSON string.
    TModelBase* ConvertValuesInString();
    TModelBase* NotConvertValuesInString();
    bool isConvertValuesInString() const { return FConvertValuesInString; }
    // Writing JSON (never loading) ignores the TNotConvertJSON attributes.
    TModelBase* IgnoreJSONConversionAttributes();
    TModelBase* NotIgnoreJSONConversionAttributes();
    bool isIgnoreJSONConversionAttributes() const { return FIgnoreJSONConversionAttributes; }

    TJSON ToJSONValue() const;
    // Indented by 4 blanks per level.
    QString ToJSON() const;
    // The ToJSON text as CR LF lines (UTF-8).
    TModelBase* SaveToFile(const QString& AFile);
    // Nothing happens when the file does not exist; a byte-order mark decides the
    // encoding, else UTF-8.
    TModelBase* LoadFromFile(const QString& AFile);
    TModelBase* LoadFromFile(const QString& AFile, const QVariantList& AArgs);
    // Text that is not JSON loads nothing (the events still run); JSON that is not an
    // object throws EInvalidCast.
    TModelBase* LoadFromJSON(const QString& AJSON);
    TModelBase* LoadFromJSON(const QString& AJSON, const QVariantList& AArgs);
    // Runs BeforeLoadFromJSON, fills the model (always honouring TNotConvertJSON), then
    // AfterLoadFromJSON. With ADestroyJSONValue the value belongs to the call, which
    // frees it, also when filling fails. AArgs go to the constructors of list items.
    TModelBase* LoadFromJSON(TJSON* AJSON, const QVariantList& AArgs, bool ADestroyJSONValue);
    TModelBase* LoadFromJSON(TJSON* AJSON, bool ADestroyJSONValue);

    // Copies this model's properties into AModel when both are of exactly the same class.
    void Clone(TModelBase* AModel);

    TNotifyEvent AfterLoadFromJSON() const { return FAfterLoadFromJSON; }
    void setAfterLoadFromJSON(const TNotifyEvent& AValue) { FAfterLoadFromJSON = AValue; }
    TNotifyEvent BeforeLoadFromJSON() const { return FBeforeLoadFromJSON; }
    void setBeforeLoadFromJSON(const TNotifyEvent& AValue) { FBeforeLoadFromJSON = AValue; }

private:
    bool FConvertValuesInString = false;
    bool FIgnoreJSONConversionAttributes = false;
    TNotifyEvent FAfterLoadFromJSON;
    TNotifyEvent FBeforeLoadFromJSON;
};
