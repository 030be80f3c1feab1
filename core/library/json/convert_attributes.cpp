#include "core/library/json/convert_attributes.h"

#include "core/library/json/custom_attributes.h"
#include "core/library/rtti/rtti.h"

void TLibJSONConvertAttributes::Reset()
{
    FConvertToJSON = true;
    FConvertToProperty = true;
    FMask.clear();
    FConvertZeroToNull = false;
    FConvertNullToEmptStr = false;
    FConvertNullToJSONObject = false;
    FConvertNullToJSONArray = false;
    FJSONName.clear();
}

TLibJSONConvertAttributes& TLibJSONConvertAttributes::Analyze(const QMetaProperty& AProperty)
{
    TNotConvertJSON::Register();
    Reset();
    for (const TCustomAttribute* attribute : TLibRTTI::GetAttributes(AProperty)) {
        if (const auto* bar = dynamic_cast<const TNotConvertJSON*>(attribute)) {
            FConvertToJSON = bar->ConvertPropertyToJson();
            FConvertToProperty = bar->ConvertJsonToProperty();
        }
    }
    return *this;
}

QString TLibJSONConvertAttributes::MaskDate() const
{
    return FMask.isEmpty() ? QStringLiteral("dd/mm/yyyy") : FMask;
}

QString TLibJSONConvertAttributes::MaskDateTime() const
{
    return FMask.isEmpty() ? QStringLiteral("dd/mm/yyyy hh:MM:ss") : FMask;
}
