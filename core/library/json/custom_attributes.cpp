#include "core/library/json/custom_attributes.h"

#include "core/runtime/exception.h"
#include "core/runtime/text.h"

#include <QMetaEnum>

TNotConvertJSON::TNotConvertJSON(TTypeConvertJSON ATypeConvert)
    : TCustomAttribute(QStringLiteral("TNotConvertJSON"),
        { QString::fromLatin1(QMetaEnum::fromType<TTypeConvertJSON>().valueToKey(ATypeConvert)) })
    , FTypeConvert(ATypeConvert)
{
}

void TNotConvertJSON::Register()
{
    static const bool registered = [] {
        TLibRTTI::RegisterAttribute(QStringLiteral("TNotConvertJSON"), [](const QStringList& AArguments) {
            const QMetaEnum directions = QMetaEnum::fromType<TTypeConvertJSON>();
            for (int k = 0; AArguments.size() == 1 && k < directions.keyCount(); ++k) {
                if (SameText(QString::fromLatin1(directions.key(k)), AArguments.first()))
                    return new TNotConvertJSON(TTypeConvertJSON(directions.value(k)));
            }
            throw EConvertError(
                QStringLiteral("Argumento inválido para TNotConvertJSON: %1").arg(AArguments.join(", ")));
        });
        return true;
    }();
    Q_UNUSED(registered)
}

namespace {
void registerNotConvertJSON()
{
    TNotConvertJSON::Register();
}
} // namespace
Q_CONSTRUCTOR_FUNCTION(registerNotConvertJSON)
