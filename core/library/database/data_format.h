#pragma once

#include "core/library/database/enumerators.h"
#include "core/runtime/datetime.h"

#include <QString>
#include <QVariant>

class TField;

// A value as the SQL literal an engine expects, taken from that engine's dialect. Only
// Firebird and MySQL have a dialect here: for every other engine the literal is the
// empty text, except for integers, which are the same everywhere.
//
// Dates, times and date-times are day counts (TDateTime); a value of 0 or less is no
// value and gives ReturnNull. Values that do not convert to the kind asked raise
// EConvertError.
class TLibDataFormat
{
public:
    static QString FormatFieldStringSQL(const QString& Value, TDataBaseType DataBaseType);
    static QString FormatFieldIntegerSQL(int Value, TDataBaseType DataBaseType);
    static QString FormatFieldFloatSQL(double Value, TDataBaseType DataBaseType);
    static QString FormatFieldDateSQL(TDateTime Value, TDataBaseType DataBaseType, const QString& ReturnNull);
    // Midnight is no time: it gives ReturnNull.
    static QString FormatFieldTimeSQL(TDateTime Value, TDataBaseType DataBaseType, const QString& ReturnNull);
    static QString FormatFieldDateTimeSQL(TDateTime Value, TDataBaseType DataBaseType, const QString& ReturnNull);
    // The dialect's Boolean literal; ReturnNull is not used.
    static QString FormatFieldBooleanSQL(const QVariant& Value, TDataBaseType DataBaseType, const QString& ReturnNull);
    // The field's current value by its data type; "NULL" for a null field.
    static QString FormatFieldValueSQL(const TField* Field, TDataBaseType DataBaseType);
    // ReturnNull for a null value or the text "NULL" (any case, blanks around); the
    // three date kinds answer "NULL" for no value, whatever ReturnNull is.
    static QString FormatFieldVariantSQL(
        const QVariant& Value, TFieldDataType FieldType, TDataBaseType DataBaseType, const QString& ReturnNull);
    // "I", "S": integer; "V", "B", "C": text; "F", "DP", "N", "DE": float; "D": date;
    // "T": time; "DT", "TS": date-time; "L", "BOOL": Boolean (any letter case, not
    // trimmed); anything else fdtNull.
    static TFieldDataType StrToFieldDataType(const QString& FieldType);

    // The conversions of a value to the kind asked, as the formatter makes them: an
    // integer must fit 32 bits (a real is rounded), a text must read as a number or a
    // date under the regional settings. Raise EConvertError.
    static int VariantToInteger(const QVariant& Value);
    static double VariantToFloat(const QVariant& Value);
    static TDateTime VariantToDateTime(const QVariant& Value, TFieldDataType FieldType);
};
