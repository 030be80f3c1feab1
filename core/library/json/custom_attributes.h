#pragma once

#include "core/library/rtti/rtti.h"

#include <QObject>

namespace LibJSONAttributes {
Q_NAMESPACE

// The direction of the object mapping that a TNotConvertJSON attribute bars.
enum TTypeConvertJSON { tcAll, tcPropertyToJson, tcJsonToProperty };
Q_ENUM_NS(TTypeConvertJSON)

} // namespace LibJSONAttributes

using LibJSONAttributes::TTypeConvertJSON;
using enum LibJSONAttributes::TTypeConvertJSON;

// Keeps a property out of one direction of the object mapping, or out of both:
//   Q_CLASSINFO("attribute:Senha", "TNotConvertJSON(tcPropertyToJson)")
class TNotConvertJSON : public TCustomAttribute
{
public:
    explicit TNotConvertJSON(TTypeConvertJSON ATypeConvert);

    TTypeConvertJSON TypeConvert() const { return FTypeConvert; }
    // Only a bar on reading lets the property be written to JSON, and the reverse.
    bool ConvertPropertyToJson() const { return FTypeConvert == tcJsonToProperty; }
    bool ConvertJsonToProperty() const { return FTypeConvert == tcPropertyToJson; }

    // Makes the reflection context create "TNotConvertJSON(...)" attributes as this
    // class. Runs once at start-up; calling it again does nothing.
    static void Register();

private:
    TTypeConvertJSON FTypeConvert;
};
