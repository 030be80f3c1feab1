#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

// Text to a typed value by the value's run-time type, and text or variant to Boolean
// against explicit true and false values.
class TLibTypesConvert
{
public:
    // A value of ARttiType read from AValue; never raises: -1 for a number that does not
    // convert. ATypeInfo is the declared type name when it says more than the type does
    // ("TDate" and "TTime" are both held as TDateTime); empty means ARttiType's name.
    static QVariant StrToValue(const QString& AValue, QMetaType ARttiType, const QString& ATypeInfo = QString());
    static bool StrToBool(
        const QString& AValue, const QString& ATrueValue, const QString& AFalseValue, bool ADefaultResult);
    // False when AValue equals AFalseValue; else true when it equals ATrueValue; else the default.
    static bool VarToBool(
        const QVariant& AValue, const QVariant& ATrueValue, const QVariant& AFalseValue, bool ADefaultResult);
};
