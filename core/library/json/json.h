#pragma once

#include "core/runtime/datetime.h"
#include "core/runtime/json.h"
#include "core/runtime/sysutils.h"

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

class IGenericList;
class QBuffer;
class QObject;

// What the JSON export needs of a dataset. The system's dataset implements it, so this
// unit does not depend on the database layer.
class IJSONDataSet
{
public:
    virtual ~IJSONDataSet() = default;

    virtual bool DataSetActive() const = 0;
    virtual void DataSetOpen() = 0;
    virtual void DataSetFirst() = 0;
    virtual void DataSetNext() = 0;
    virtual bool DataSetEof() const = 0;
    virtual int DataSetFieldCount() const = 0;
    virtual QString DataSetFieldName(int AIndex) const = 0;
    // The field's text in the current record; empty for a null field.
    virtual QString DataSetFieldText(int AIndex) const = 0;
};

// JSON helpers: typed reads at a path, the object mapping (an object's properties to
// and from JSON by reflection), single-value conversions, pairs moved between objects
// and dataset rows as JSON.
//
// The mapping walks the properties in reflection order (the class's own first). A
// property with the attribute TNotConvertJSON is kept out of the direction it names;
// event properties are never mapped; nested objects are written as objects and filled
// in place; lists (TListBasic) are written as arrays and filled through their items.
// A source whose objects form a cycle is refused instead of recursing without end.
class TLibJSON
{
public:
    // The value at APath below AJSON read as T, or ADefault when the path is missing or
    // the value does not read as T. Paths are member names separated by "." with
    // optional array indexes ("pedido.produtos[0].codigo").
    template<class T>
    static T ValueOrDefault(const TJSON& AJSON, const QString& APath, const T& ADefault)
    {
        const TJSON* value = FindValue(AJSON, APath);
        if (!value)
            return ADefault;
        std::optional<T> read = Read<T>(*value);
        return read ? *read : ADefault;
    }

    // nullptr when nothing is at the path.
    static const TJSON* FindValue(const TJSON& AJSON, const QString& APath);

    template<class T>
    static std::optional<T> Read(const TJSON& value);

    // A JSON object of AObject's properties. With AConvertValuesInString every plain
    // value is written as a JSON string; with AIgnoreAttributes TNotConvertJSON is not read.
    static TJSON ObjectToJSON(const QObject* AObject, bool AConvertValuesInString, bool AIgnoreAttributes);
    static TJSON ObjectToJSONComplete(const QObject* AObject, bool AConvertValuesInString);

    // Fills AObject from a JSON object, or a list from a JSON array; anything else
    // (nullptr included) fills nothing. AArgs go to the constructors of new list items.
    static void JSONToObject(const TJSON* AJSON, QObject* AObject, const QVariantList& AArgs, bool AIgnoreAttributes);
    static void JSONToObject(const TJSON* AJSON, QObject* AObject, bool AIgnoreAttributes);
    static void JSONToObject(
        const TJSON* AJSON, IGenericList* AObject, const QVariantList& AArgs, bool AIgnoreAttributes);
    static void JSONToObject(const TJSON* AJSON, IGenericList* AObject, bool AIgnoreAttributes);
    static void JSONToObjectComplete(const TJSON* AJSON, QObject* AObject);
    static void JSONToObjectComplete(const TJSON* AJSON, IGenericList* AObject);

    // A number as an int (a long long beyond 32 bits) or a double; true/false as a
    // Boolean; a string as a TDateTime when it reads as a date-time or a date with
    // AFormatSettings, else as its text; null, objects and arrays as an empty value.
    static QVariant JSONValueToTValue(const TJSON& AValue, const TFormatSettings& AFormatSettings);
    static QVariant JSONValueToTValue(const TJSON& AValue);
    // The same with a null variant (valid, isNull) for the empty value.
    static QVariant JSONValueToVariant(const TJSON& AValue, const TFormatSettings& AFormatSettings);
    static QVariant JSONValueToVariant(const TJSON& AValue);
    // 0 for null; otherwise the value's text read as a date-time (EConvertError).
    static TDateTime AsDateTime(const TJSON& AValue, const TFormatSettings& AFormatSettings);
    // False for nullptr.
    static bool isNull(const TJSON* AValue);
    // The text that a JSON null stands for in a property of this type.
    static QString ValueDefault(QMetaType ARttiType);

    // Parses text in which a backslash stands for itself unless it escapes a backslash
    // or a double quote (a Windows path may be written with single backslashes). None
    // when the text is not JSON.
    static std::optional<TJSON> StrToJSONValue(const QString& AValue);
    // Every character outside 7-bit ASCII becomes "?" before parsing; none when not JSON.
    static std::optional<TJSON> EncodeToASCII(const QString& AJSON);
    // An open buffer over the text in UTF-8, at position 0, owned by the caller.
    static std::unique_ptr<QBuffer> JSONValueToStream(const QString& AJSON);
    static std::unique_ptr<QBuffer> JSONValueToStream(const TJSON& AJSON);
    // The first element of the array that is the value of AJSON's first pair. Throws
    // EArgumentOutOfRangeException when there is no pair or the array is empty, and
    // EInvalidCast when that value is not an array.
    static const TJSON& ExtractFirstItemResult(const TJSON& AJSON);

    // Pairs are found by name; a missing pair changes nothing. An object here holds each
    // name once: a pair appended under a name the target already has replaces that
    // pair, and the appended pair always ends up last.
    static void CopyPair(const TJSON& AJSONOrigin, TJSON& AJSONDestiny, const QString& APairName);
    static void MovePair(TJSON& AJSONOrigin, TJSON& AJSONDestiny, const QString& APairName);
    static void RenamePair(TJSON& AJSON, const QString& APairName, const QString& ANewPairName);
    static void CopyAndRenamePair(
        const TJSON& AJSONOrigin, TJSON& AJSONDestiny, const QString& APairName, const QString& ANewPairName);

    // Opens the dataset when it is closed. One object per record, from the first (the
    // cursor is left past the last), or the current record's; each field's text as a
    // JSON string.
    static TJSON DataSetToJSONArray(IJSONDataSet& DataSet);
    static TJSON RecordToJSONObject(IJSONDataSet& DataSet);

private:
    static QString NormalizeEscapes(const QString& AValue);
};

template<>
std::optional<double> TLibJSON::Read<double>(const TJSON& value);
template<>
std::optional<QString> TLibJSON::Read<QString>(const TJSON& value);
template<>
std::optional<int> TLibJSON::Read<int>(const TJSON& value);
template<>
std::optional<qint64> TLibJSON::Read<qint64>(const TJSON& value);
template<>
std::optional<bool> TLibJSON::Read<bool>(const TJSON& value);
