#pragma once

#include <QMetaProperty>
#include <QString>

// The mapping options of one property, read from its attributes. Only TNotConvertJSON
// sets any of them; the others keep their reset values for every property.
class TLibJSONConvertAttributes
{
public:
    TLibJSONConvertAttributes() { Reset(); }

    // Resets the options, then applies the property's TNotConvertJSON attributes in
    // their declared order (a later one wins).
    TLibJSONConvertAttributes& Analyze(const QMetaProperty& AProperty);

    bool ConvertToJSON() const { return FConvertToJSON; }
    bool ConvertToProperty() const { return FConvertToProperty; }
    QString MaskDate() const;
    QString MaskDateTime() const;
    bool ConvertZeroToNull() const { return FConvertZeroToNull; }
    bool ConvertNullToEmptStr() const { return FConvertNullToEmptStr; }
    bool ConvertNullToJSONObject() const { return FConvertNullToJSONObject; }
    bool ConvertNullToJSONArray() const { return FConvertNullToJSONArray; }
    QString JSONName() const { return FJSONName; }

private:
    void Reset();

    bool FConvertToJSON;
    bool FConvertToProperty;
    QString FMask;
    bool FConvertZeroToNull;
    bool FConvertNullToEmptStr;
    bool FConvertNullToJSONObject;
    bool FConvertNullToJSONArray;
    QString FJSONName;
};
