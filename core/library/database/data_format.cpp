/*
 * Turns values into the SQL literal text an engine expects, and converts variants to integer, real
 * or date-time values along the way. Each FormatField*SQL function asks dialectOf for the engine's
 * dialect instance and passes the converted value to it. FormatFieldValueSQL picks one of those
 * functions by a field's data type, and FormatFieldVariantSQL picks one by a TFieldDataType after
 * running the Variant* conversions. StrToFieldDataType maps short type codes to a TFieldDataType.
 * The only shared state is the dialect singletons returned by getInstance.
 */
#include "core/library/database/data_format.h"

#include "core/library/database/firebird.h"
#include "core/library/database/mysql.h"
#include "core/runtime/db.h"
#include "core/runtime/exception.h"
#include "core/runtime/sysutils.h"
#include "core/runtime/text.h"

#include <cmath>
#include <limits>

namespace {

// The dialect whose literals an engine gets here; none for the other engines.
const TLibDBBase* dialectOf(TDataBaseType DataBaseType)
{
    // Every FormatField* function except the integer one returns empty text when this returns
    // nullptr. Supporting another engine here means adding a case that returns its dialect.
    switch (DataBaseType) {
    case dbtFirebird:
        return TLibDBFirebird::getInstance();
    case dbtMySQL:
        return TLibDBMySQL::getInstance();
    default:
        return nullptr;
    }
}

// The range check runs before the cast because casting a NaN, an infinity or an out-of-range
// double to int is undefined. For example, 2.5 gives 2, 3.5 gives 4, 2147483647.4 gives
// 2147483647, and 2147483648.0 raises. The text argument is used only in the message.
int roundedToInteger(double value, const QString& text)
{
    const double r = std::nearbyint(value); // half to even, as the platform rounds
    if (!std::isfinite(r) || r < std::numeric_limits<int>::min() || r > std::numeric_limits<int>::max())
        throw EConvertError(QStringLiteral("O valor ") + text + QStringLiteral(" não cabe em um inteiro de 32 bits"));
    return static_cast<int>(r);
}

// The project's date-time types are not among Qt's built-in type ids, so every converter tests for
// them before switching on typeId.
bool isDateTimeValue(const QVariant& Value)
{
    return Value.metaType() == QMetaType::fromType<TDateTime>() || Value.metaType() == QMetaType::fromType<TDate>();
}

} // namespace

// Conversions are tried in this order: project date-times, integer types checked against the
// 32-bit range, Booleans, reals, Qt date-times, and finally text. Text is first read as an
// integer, then as a real that is rounded; for example, "12.6" fails the integer read and gives
// 13.
int TLibDataFormat::VariantToInteger(const QVariant& Value)
{
    if (isDateTimeValue(Value))
        return roundedToInteger(VariantToDateTime(Value, fdtDateTime).value(), Value.toString());
    if (IsOrdinalMetaType(Value.typeId()) || IsInt64MetaType(Value.typeId())) {
        bool ok = false;
        const qlonglong v = Value.toLongLong(&ok);
        // A 64-bit value such as 3000000000 reads with ok set but is outside the int range, so it
        // raises instead of wrapping.
        if (!ok || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            throw EConvertError(
                QStringLiteral("O valor ") + Value.toString() + QStringLiteral(" não cabe em um inteiro de 32 bits"));
        return static_cast<int>(v);
    }
    switch (Value.typeId()) {
    case QMetaType::Bool:
        // A true value gives -1 rather than 1, so callers comparing against 1 will not match.
        return Value.toBool() ? -1 : 0;
    case QMetaType::Double:
    case QMetaType::Float:
        return roundedToInteger(Value.toDouble(), Value.toString());
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
        return roundedToInteger(VariantToDateTime(Value, fdtDateTime).value(), Value.toString());
    default: {
        const QString text = Value.toString();
        int i = 0;
        if (TryStrToInt(Trim(text), i))
            return i;
        double d = 0;
        if (TryStrToFloat(Trim(text), d))
            return roundedToInteger(d, text);
        return StrToInt(text); // raises the platform's conversion error
    }
    }
}

// This follows the same order as VariantToInteger, without rounding or the 32-bit limit.
double TLibDataFormat::VariantToFloat(const QVariant& Value)
{
    if (isDateTimeValue(Value))
        return VariantToDateTime(Value, fdtDateTime).value();
    switch (Value.typeId()) {
    case QMetaType::Bool:
        return Value.toBool() ? -1.0 : 0.0;
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
        return VariantToDateTime(Value, fdtDateTime).value();
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QChar: {
        // Only text-like types take this path. Text is tried in the regional form first, then in
        // the "." form, and StrStrToFloat is the last resort so that its error is the one raised.
        const QString text = Trim(Value.toString());
        double d = 0;
        if (TryStrToFloat(text, d))
            return d;
        // A number written with "." as the decimal separator reads too.
        bool ok = false;
        d = text.toDouble(&ok);
        if (ok)
            return d;
        return StrToFloat(text); // raises the platform's conversion error
    }
    default: {
        bool ok = false;
        const double d = Value.toDouble(&ok);
        if (!ok)
            throw EConvertError(QStringLiteral("O valor ") + Value.toString() + QStringLiteral(" não é um número"));
        return d;
    }
    }
}

// Qt date-time types are converted through the TDateTime factories. Numeric types are taken as the
// day count unchanged. For other types, the FieldType argument decides only whether the text is
// read as a time or as a date-time.
TDateTime TLibDataFormat::VariantToDateTime(const QVariant& Value, TFieldDataType FieldType)
{
    // The project's own date-time values (a TDate is one) hold the day count itself.
    if (isDateTimeValue(Value))
        return *static_cast<const TDateTime*>(Value.constData());
    switch (Value.typeId()) {
    case QMetaType::QDateTime:
        return TDateTime::fromQDateTime(Value.toDateTime());
    case QMetaType::QDate:
        return TDateTime::fromQDate(Value.toDate());
    case QMetaType::QTime:
        return TDateTime::fromQTime(Value.toTime());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return TDateTime(Value.toDouble());
    default:
        // Not a date-time value: its text read with the regional settings.
        return FieldType == fdtTime ? StrToTime(Value.toString()) : StrToDateTime(Value.toString());
    }
}

QString TLibDataFormat::FormatFieldStringSQL(const QString& Value, TDataBaseType DataBaseType)
{
    const TLibDBBase* dialect = dialectOf(DataBaseType);
    return dialect ? dialect->Str(Value) : QString();
}

QString TLibDataFormat::FormatFieldIntegerSQL(int Value, TDataBaseType)
{
    return QString::number(Value);
}

QString TLibDataFormat::FormatFieldFloatSQL(double Value, TDataBaseType DataBaseType)
{
    const TLibDBBase* dialect = dialectOf(DataBaseType);
    return dialect ? dialect->FloatStr(Value) : QString();
}

// The no-value test comes before the dialect lookup, so an engine with no dialect still gets
// ReturnNull for a value of 0 or less, not empty text.
QString TLibDataFormat::FormatFieldDateSQL(TDateTime Value, TDataBaseType DataBaseType, const QString& ReturnNull)
{
    if (Value.value() <= 0)
        return ReturnNull;
    const TLibDBBase* dialect = dialectOf(DataBaseType);
    return dialect ? dialect->DateStr(Value) : QString();
}

QString TLibDataFormat::FormatFieldTimeSQL(TDateTime Value, TDataBaseType DataBaseType, const QString& ReturnNull)
{
    if (Value.value() <= 0)
        return ReturnNull;
    const TLibDBBase* dialect = dialectOf(DataBaseType);
    return dialect ? dialect->TimeStr(Value) : QString();
}

QString TLibDataFormat::FormatFieldDateTimeSQL(TDateTime Value, TDataBaseType DataBaseType, const QString& ReturnNull)
{
    if (Value.value() <= 0)
        return ReturnNull;
    const TLibDBBase* dialect = dialectOf(DataBaseType);
    return dialect ? dialect->DateTimeStr(Value) : QString();
}

QString TLibDataFormat::FormatFieldBooleanSQL(const QVariant& Value, TDataBaseType DataBaseType, const QString&)
{
    const TLibDBBase* dialect = dialectOf(DataBaseType);
    return dialect ? dialect->BooleanStr(Value) : QString();
}

// A null field returns before its data type is looked at, so even a Boolean or text field gives
// the bare word NULL.
QString TLibDataFormat::FormatFieldValueSQL(const TField* Field, TDataBaseType DataBaseType)
{
    if (Field->IsNull())
        return QStringLiteral("NULL");
    const QString null = QStringLiteral("NULL");
    // A value that does not read as a date-time is taken from its text.
    const auto dateTimeOf = [Field](TFieldDataType kind) {
        try {
            return Field->AsDateTime();
        } catch (const EConvertError&) {
            return kind == fdtTime ? StrToTime(Field->AsString()) : StrToDateTime(Field->AsString());
        }
    };
    switch (Field->DataType()) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
    case ftMemo:
    case ftFmtMemo:
    case ftWideMemo:
    case ftBlob:
        return FormatFieldStringSQL(Field->AsString(), DataBaseType);
    case ftBoolean:
        return FormatFieldBooleanSQL(Field->Value(), DataBaseType, null);
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
    case ftExtended:
        return FormatFieldFloatSQL(Field->AsFloat(), DataBaseType);
    case ftDate:
        return FormatFieldDateSQL(dateTimeOf(fdtDate), DataBaseType, null);
    case ftTime:
        return FormatFieldTimeSQL(dateTimeOf(fdtTime), DataBaseType, null);
    case ftDateTime:
    case ftTimeStamp:
        return FormatFieldDateTimeSQL(dateTimeOf(fdtDateTime), DataBaseType, null);
    // Integer types and every type not listed above go through VariantToInteger, so a non-numeric
    // value of an unlisted type raises rather than being quoted.
    default:
        return FormatFieldIntegerSQL(VariantToInteger(Field->Value()), DataBaseType);
    }
}

QString TLibDataFormat::FormatFieldVariantSQL(
    const QVariant& Value, TFieldDataType FieldType, TDataBaseType DataBaseType, const QString& ReturnNull)
{
    if (Value.isNull())
        return ReturnNull;
    // This test runs before the switch for every kind, so a text value that is just the word null
    // (in any case) is written as ReturnNull, not as a quoted string.
    if (UpperCase(Trim(Value.toString())) == QLatin1String("NULL"))
        return ReturnNull;
    const QString null = QStringLiteral("NULL");
    switch (FieldType) {
    case fdtText:
        return FormatFieldStringSQL(Value.toString(), DataBaseType);
    case fdtFloat:
        return FormatFieldFloatSQL(VariantToFloat(Value), DataBaseType);
    case fdtDate:
        return FormatFieldDateSQL(VariantToDateTime(Value, fdtDate), DataBaseType, null);
    case fdtTime:
        return FormatFieldTimeSQL(VariantToDateTime(Value, fdtTime), DataBaseType, null);
    case fdtDateTime:
        return FormatFieldDateTimeSQL(VariantToDateTime(Value, fdtDateTime), DataBaseType, null);
    case fdtBoolean:
        return FormatFieldBooleanSQL(Value, DataBaseType, ReturnNull);
    // Unknown type codes (fdtNull from StrToFieldDataType) are formatted as integers. A value of
    // "7" gives 7, and a non-numeric value raises.
    case fdtNull:
    case fdtInteger:
    default:
        return FormatFieldIntegerSQL(VariantToInteger(Value), DataBaseType);
    }
}

TFieldDataType TLibDataFormat::StrToFieldDataType(const QString& FieldType)
{
    const QString code = UpperCase(FieldType);
    if (code == QLatin1String("I") || code == QLatin1String("S"))
        return fdtInteger;
    if (code == QLatin1String("V") || code == QLatin1String("B") || code == QLatin1String("C"))
        return fdtText;
    if (code == QLatin1String("F") || code == QLatin1String("DP") || code == QLatin1String("N")
        || code == QLatin1String("DE"))
        return fdtFloat;
    if (code == QLatin1String("D"))
        return fdtDate;
    if (code == QLatin1String("T"))
        return fdtTime;
    if (code == QLatin1String("DT") || code == QLatin1String("TS"))
        return fdtDateTime;
    if (code == QLatin1String("L") || code == QLatin1String("BOOL"))
        return fdtBoolean;
    return fdtNull;
}
