/*
 * Turns a model into JSON through TLibJSON::ObjectToJSON, passing its two flags, and fills it back
 * through JSONToObject. Every load overload ends in the pointer form of LoadFromJSON, which runs
 * BeforeLoadFromJSON, fills the model, frees a value it was handed and then runs
 * AfterLoadFromJSON. The setters return this so they chain in front of ToJSON or SaveToFile.
 */
#include "core/library/model/base.h"

#include "core/runtime/exception.h"
#include "core/library/json/json.h"
#include "core/library/strings/strings.h"

#include <QFile>

TModelBase::TModelBase(QObject* AOwner)
    : QObject(AOwner)
{
}

TModelBase* TModelBase::ConvertValuesInString()
{
    FConvertValuesInString = true;
    return this;
}

TModelBase* TModelBase::NotConvertValuesInString()
{
    FConvertValuesInString = false;
    return this;
}

TModelBase* TModelBase::IgnoreJSONConversionAttributes()
{
    FIgnoreJSONConversionAttributes = true;
    return this;
}

TModelBase* TModelBase::NotIgnoreJSONConversionAttributes()
{
    FIgnoreJSONConversionAttributes = false;
    return this;
}

TJSON TModelBase::ToJSONValue() const
{
    // Both flags are read only here, so they affect writing and never what LoadFromJSON fills.
    return TLibJSON::ObjectToJSON(this, isConvertValuesInString(), isIgnoreJSONConversionAttributes());
}

QString TModelBase::ToJSON() const
{
    return LibJson::toQString(ToJSONValue(), 4);
}

TModelBase* TModelBase::SaveToFile(const QString& AFile)
{
    TLibStr::SaveToFile(ToJSON(), AFile);
    return this;
}

TModelBase* TModelBase::LoadFromFile(const QString& AFile)
{
    return LoadFromFile(AFile, QVariantList());
}

TModelBase* TModelBase::LoadFromFile(const QString& AFile, const QVariantList& AArgs)
{
    // A missing file returns at once, so neither load event runs.
    if (!QFile::exists(AFile))
        return this;
    return LoadFromJSON(TLibStr::TxtToStr(AFile), AArgs);
}

TModelBase* TModelBase::LoadFromJSON(const QString& AJSON)
{
    return LoadFromJSON(AJSON, QVariantList());
}

TModelBase* TModelBase::LoadFromJSON(const QString& AJSON, const QVariantList& AArgs)
{
    // When parsing fails, nullptr goes down and fills nothing, but both events still run. A
    // non-object throws before any event runs.
    TJSON value = LibJson::tryParse(AJSON);
    if (value.is_discarded())
        return LoadFromJSON(nullptr, AArgs, false);
    if (!value.is_object())
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    // The parsed value lives on this stack frame, so it is passed with ADestroyJSONValue false and
    // must not be freed by the callee.
    return LoadFromJSON(&value, AArgs, false);
}

TModelBase* TModelBase::LoadFromJSON(TJSON* AJSON, const QVariantList& AArgs, bool ADestroyJSONValue)
{
    // A value handed over is freed on every path, failures included.
    std::unique_ptr<TJSON> owned(ADestroyJSONValue ? AJSON : nullptr);
    if (FBeforeLoadFromJSON)
        FBeforeLoadFromJSON(this);
    TLibJSON::JSONToObject(AJSON, this, AArgs, false);
    // The handed-over value is freed before AfterLoadFromJSON, so that event cannot reach it.
    owned.reset();
    if (FAfterLoadFromJSON)
        FAfterLoadFromJSON(this);
    return this;
}

TModelBase* TModelBase::LoadFromJSON(TJSON* AJSON, bool ADestroyJSONValue)
{
    return LoadFromJSON(AJSON, QVariantList(), ADestroyJSONValue);
}

void TModelBase::Clone(TModelBase* AModel)
{
    TLibRTTI::Clone(this, AModel);
}

namespace {
void registerModelBase()
{
    TLibRTTI::RegisterClass(&TModelBase::staticMetaObject);
}
} // namespace
// Registration runs during static initialization, so TLibRTTI knows the class before any code can
// create a model by reflection.
Q_CONSTRUCTOR_FUNCTION(registerModelBase)
