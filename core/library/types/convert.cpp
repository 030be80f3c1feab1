#include "core/library/types/convert.h"

#include "core/library/datetime/datetime.h"
#include "core/runtime/datetime.h"
#include "core/runtime/db.h"
#include "core/runtime/sysutils.h"
#include "core/runtime/text.h"

#include <QMetaEnum>
#include <QMetaObject>

namespace {

// The variant of the asked type holding `value`, converted the way QVariant converts numbers.
QVariant asType(const QVariant& value, QMetaType type)
{
    QVariant v = value;
    if (v.metaType() != type && !v.convert(type))
        return value;
    return v;
}

// The ordinal of the enumerator named `name` (case-insensitive), -1 when there is none.
int enumOrdinal(QMetaType type, const QString& name)
{
    const QMetaObject* owner = type.metaObject();
    if (!owner)
        return -1;
    QString typeName = QString::fromLatin1(type.name());
    typeName = typeName.mid(typeName.lastIndexOf(u':') + 1);
    for (int i = 0; i < owner->enumeratorCount(); ++i) {
        const QMetaEnum e = owner->enumerator(i);
        if (typeName != QLatin1String(e.enumName()) && typeName != QLatin1String(e.name()))
            continue;
        for (int k = 0; k < e.keyCount(); ++k) {
            if (SameText(QString::fromLatin1(e.key(k)), name))
                return e.value(k);
        }
        return -1;
    }
    return -1;
}

} // namespace

QVariant TLibTypesConvert::StrToValue(const QString& AValue, QMetaType ARttiType, const QString& ATypeInfo)
{
    const int id = ARttiType.id();
    if (IsOrdinalMetaType(id))
        return asType(StrToIntDef(AValue, -1), ARttiType);
    if (IsInt64MetaType(id))
        return asType(StrToInt64Def(AValue, -1), ARttiType);

    const QString upper = UpperCase(AValue);
    if (id == QMetaType::Bool)
        return QVariant(upper == QLatin1String("TRUE") || AValue == QLatin1String("1"));
    if (ARttiType.flags().testFlag(QMetaType::IsEnumeration)) {
        int ordinal = -1;
        if (upper == QLatin1String("TRUE") || AValue == QLatin1String("1"))
            ordinal = 1;
        else if (upper == QLatin1String("FALSE") || AValue == QLatin1String("0"))
            ordinal = 0;
        else
            ordinal = enumOrdinal(ARttiType, AValue);
        return asType(ordinal, ARttiType);
    }

    const bool isDate = ARttiType == QMetaType::fromType<TDate>();
    const bool isDateTime = isDate || ARttiType == QMetaType::fromType<TDateTime>();
    if (id == QMetaType::Double || id == QMetaType::Float || isDateTime) {
        const QString typeName = UpperCase(ATypeInfo.isEmpty() ? QString::fromLatin1(ARttiType.name()) : ATypeInfo);
        double number = 0;
        if ((typeName == QLatin1String("TDATE") && TLibDateTime::DataValida(AValue))
            || (typeName == QLatin1String("TDATETIME") && TLibDateTime::DataHoraValida(AValue))
            || (typeName == QLatin1String("TTIME") && TLibDateTime::HorarioValido(AValue))) {
            number = StrToDateTime(AValue).value();
        } else {
            // A point is taken for the decimal separator when the text has no comma.
            QString text = AValue;
            if (!text.contains(u','))
                text.replace(u'.', u',');
            number = StrToFloatDef(text, -1);
        }
        if (isDate)
            return QVariant::fromValue(TDate(number));
        if (isDateTime)
            return QVariant::fromValue(TDateTime(number));
        return asType(number, ARttiType);
    }
    return AValue;
}

bool TLibTypesConvert::StrToBool(
    const QString& AValue, const QString& ATrueValue, const QString& AFalseValue, bool ADefaultResult)
{
    return VarToBool(AValue, ATrueValue, AFalseValue, ADefaultResult);
}

bool TLibTypesConvert::VarToBool(
    const QVariant& AValue, const QVariant& ATrueValue, const QVariant& AFalseValue, bool ADefaultResult)
{
    if (AValue == AFalseValue)
        return false;
    if (AValue == ATrueValue)
        return true;
    return ADefaultResult;
}
