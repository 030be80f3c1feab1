#include "core/library/json/json.h"

#include "core/runtime/db.h"
#include "core/runtime/exception.h"
#include "core/runtime/text.h"
#include "core/library/datetime/datetime.h"
#include "core/library/generics/generics.h"
#include "core/library/json/convert_attributes.h"
#include "core/library/model/basic.h"
#include "core/library/rtti/rtti.h"
#include "core/library/strings/strings.h"
#include "core/library/types/convert.h"

#include <QBuffer>
#include <QMetaEnum>
#include <QSequentialIterable>
#include <QStringList>
#include <climits>
#include <cmath>

const TJSON* TLibJSON::FindValue(const TJSON& AJSON, const QString& APath)
{
    const TJSON* current = &AJSON;
    if (APath.isEmpty())
        return current;
    const QStringList parts = APath.split('.');
    for (const QString& part : parts) {
        QString name = part;
        QList<int> indexes;
        while (name.endsWith(']')) {
            const qsizetype open = name.lastIndexOf('[');
            if (open < 0)
                return nullptr;
            bool ok = false;
            const int index = name.mid(open + 1, name.size() - open - 2).toInt(&ok);
            if (!ok || index < 0)
                return nullptr;
            indexes.prepend(index);
            name = name.left(open);
        }
        if (!name.isEmpty()) {
            if (!current->is_object())
                return nullptr;
            const auto it = current->find(name.toStdString());
            if (it == current->end())
                return nullptr;
            current = &*it;
        }
        for (int index : indexes) {
            if (!current->is_array() || size_t(index) >= current->size())
                return nullptr;
            current = &(*current)[size_t(index)];
        }
    }
    return current;
}

namespace {

// A numeric text written with "." decimals, as platforms send money values.
std::optional<double> numberFromText(const std::string& s)
{
    if (s.empty())
        return std::nullopt;
    const QByteArray bytes = QByteArray::fromStdString(s).trimmed();
    for (char c : bytes) {
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return std::nullopt;
    }
    bool ok = false;
    const double d = bytes.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

} // namespace

template<>
std::optional<double> TLibJSON::Read<double>(const TJSON& value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string())
        return numberFromText(value.get<std::string>());
    return std::nullopt;
}

template<>
std::optional<QString> TLibJSON::Read<QString>(const TJSON& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_number() || value.is_boolean())
        return LibJson::toQString(value);
    return std::nullopt;
}

template<>
std::optional<qint64> TLibJSON::Read<qint64>(const TJSON& value)
{
    if (value.is_number_integer())
        return LibJson::toInt64(value);
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (std::trunc(d) == d && std::fabs(d) < 9.2e18)
            return qint64(d);
        return std::nullopt;
    }
    if (value.is_string()) {
        bool ok = false;
        const qint64 v = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
        if (ok)
            return v;
    }
    return std::nullopt;
}

template<>
std::optional<int> TLibJSON::Read<int>(const TJSON& value)
{
    const std::optional<qint64> v = Read<qint64>(value);
    if (!v || *v < INT_MIN || *v > INT_MAX)
        return std::nullopt;
    return int(*v);
}

template<>
std::optional<bool> TLibJSON::Read<bool>(const TJSON& value)
{
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_string()) {
        const std::string s = value.get<std::string>();
        if (s == "true")
            return true;
        if (s == "false")
            return false;
    }
    return std::nullopt;
}

namespace {

using LibJson::qstr;
using LibJson::str;

// The type names the mapping's rules compare, as the system spells them.
QString declaredTypeName(QMetaType AType)
{
    switch (AType.id()) {
    case QMetaType::QString:
        return QStringLiteral("string");
    case QMetaType::Bool:
        return QStringLiteral("Boolean");
    case QMetaType::Int:
        return QStringLiteral("Integer");
    case QMetaType::LongLong:
        return QStringLiteral("Int64");
    case QMetaType::Double:
        return QStringLiteral("Double");
    default:
        break;
    }
    if (AType == QMetaType::fromType<TDateTime>())
        return QStringLiteral("TDateTime");
    if (AType == QMetaType::fromType<TDate>())
        return QStringLiteral("TDate");
    return QString::fromLatin1(AType.name());
}

bool isDateType(QMetaType AType)
{
    return AType == QMetaType::fromType<TDateTime>() || AType == QMetaType::fromType<TDate>();
}

double daysOf(const QVariant& AValue)
{
    if (isDateType(AValue.metaType()))
        return static_cast<const TDateTime*>(AValue.constData())->value();
    switch (AValue.typeId()) {
    case QMetaType::QDateTime:
        return TDateTime::fromQDateTime(AValue.toDateTime()).value();
    case QMetaType::QDate:
        return TDateTime::fromQDate(AValue.toDate()).value();
    default:
        return AValue.toDouble();
    }
}

bool isSequenceType(QMetaType AType)
{
    return AType.id() != QMetaType::QString && AType.id() != QMetaType::QByteArray
        && AType.id() != QMetaType::QStringList
        && QMetaType::canView(AType, QMetaType::fromType<QSequentialIterable>());
}

bool isRecordType(QMetaType AType)
{
    return AType.flags().testFlag(QMetaType::IsGadget) && AType.metaObject();
}

// The enumerator name of an enumeration value; empty when the type has none.
QString enumKey(const QVariant& AValue)
{
    const QMetaType type = AValue.metaType();
    const QMetaObject* scope = type.metaObject();
    if (!scope)
        return QString();
    QString name = QString::fromLatin1(type.name());
    name = name.mid(name.lastIndexOf(u':') + 1);
    for (int i = 0; i < scope->enumeratorCount(); ++i) {
        const QMetaEnum e = scope->enumerator(i);
        if (name == QLatin1String(e.enumName()) || name == QLatin1String(e.name())) {
            QVariant ordinal = AValue;
            ordinal.convert(QMetaType::fromType<int>());
            return QString::fromLatin1(e.valueToKey(ordinal.toInt()));
        }
    }
    return QString();
}

bool isEnumValue(const QVariant& AValue)
{
    return AValue.metaType().flags().testFlag(QMetaType::IsEnumeration);
}

// The run-time text of a value (what writing with AConvertValuesInString gives).
QString valueText(const QVariant& AValue)
{
    const QMetaType type = AValue.metaType();
    if (type == QMetaType::fromType<TDate>())
        return DateToStr(daysOf(AValue));
    if (type == QMetaType::fromType<TDateTime>() || type.id() == QMetaType::QDateTime)
        return DateTimeToStr(daysOf(AValue));
    if (isEnumValue(AValue)) {
        const QString key = enumKey(AValue);
        if (!key.isEmpty())
            return key;
    }
    switch (type.id()) {
    case QMetaType::Float:
    case QMetaType::Double:
        return FloatToStr(AValue.toDouble());
    case QMetaType::UShort:
    case QMetaType::UInt:
        return QString::number(AValue.toULongLong());
    default:
        return TLibStr::ToStr(AValue);
    }
}

enum class TKind { Integer, Int64, Enumeration, Float, Array, Text };

// A value held in a QVariant property is classified by what it holds, as the
// platform's variant types are; any other value by its own type.
TKind kindOfVariantContent(const QVariant& AValue)
{
    switch (AValue.typeId()) {
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
        return TKind::Integer;
    case QMetaType::Float:
    case QMetaType::Double:
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return TKind::Float;
    case QMetaType::Bool:
        return TKind::Enumeration;
    case QMetaType::LongLong:
        return TKind::Int64;
    default:
        return TKind::Text;
    }
}

TKind kindOf(const QVariant& AValue)
{
    const QMetaType type = AValue.metaType();
    if (IsOrdinalMetaType(type.id()))
        return TKind::Integer;
    if (IsInt64MetaType(type.id()))
        return TKind::Int64;
    switch (type.id()) {
    case QMetaType::Bool:
        return TKind::Enumeration;
    case QMetaType::Float:
    case QMetaType::Double:
        return TKind::Float;
    default:
        break;
    }
    if (isDateType(type))
        return TKind::Float;
    if (isEnumValue(AValue))
        return TKind::Enumeration;
    if (isSequenceType(type))
        return TKind::Array;
    return TKind::Text;
}

TJSON valueToJSON(const QString& AUpperTypeName, const QVariant& AValue, bool AVariantContent,
    const TLibJSONConvertAttributes& AOptions)
{
    switch (AVariantContent ? kindOfVariantContent(AValue) : kindOf(AValue)) {
    case TKind::Integer:
    case TKind::Int64:
        if (AValue.typeId() == QMetaType::ULongLong || AValue.typeId() == QMetaType::ULong)
            return AValue.toULongLong();
        return AValue.toLongLong();
    case TKind::Enumeration:
        // A non-Boolean enumeration is written by name, as reading sets it by name.
        if (AValue.typeId() != QMetaType::Bool) {
            const QString key = enumKey(AValue);
            if (!key.isEmpty())
                return str(key);
        }
        return AValue.toBool();
    case TKind::Float:
        if (AUpperTypeName == QLatin1String("TDATE"))
            return str(FormatDateTime(AOptions.MaskDate(), daysOf(AValue)));
        if (AUpperTypeName == QLatin1String("TDATETIME"))
            return str(FormatDateTime(AOptions.MaskDateTime(), daysOf(AValue)));
        return daysOf(AValue);
    case TKind::Array: {
        TJSON result = TJSON::array();
        for (const QVariant& element : AValue.value<QSequentialIterable>())
            result.push_back(valueToJSON(AUpperTypeName, element, false, AOptions));
        return result;
    }
    case TKind::Text:
        break;
    }
    return str(valueText(AValue));
}

// A record is written as the text whose character codes its first field holds.
TJSON recordToJSON(const QVariant& ARecord)
{
    const QMetaObject* record = ARecord.metaType().metaObject();
    QString text;
    if (record->propertyCount() > 0) {
        const QVariant field = record->property(0).readOnGadget(ARecord.constData());
        QList<int> codes;
        if (field.typeId() == QMetaType::QByteArray) {
            for (const char byte : field.toByteArray())
                codes.append(quint8(byte));
        } else if (isSequenceType(field.metaType())) {
            for (const QVariant& element : field.value<QSequentialIterable>())
                codes.append(StrToIntDef(TLibStr::ToStr(element), 0));
        }
        for (const int code : codes) {
            if (code != 0)
                text += QChar(char16_t(code));
        }
    }
    return str(text);
}

// The record with its first field holding one byte (the low byte) per character.
QVariant recordFromText(QMetaType AType, const QString& AText)
{
    QVariant record(AType);
    const QMetaObject* meta = AType.metaObject();
    if (meta->propertyCount() > 0) {
        QByteArray bytes;
        for (const QChar c : AText)
            bytes.append(char(c.unicode() & 0xFF));
        meta->property(0).writeOnGadget(record.data(), QVariant(bytes));
    }
    return record;
}

QString cycleMessage(const QObject* AObject)
{
    return QStringLiteral("O objeto %1 faz parte de um ciclo de referências e não pode ser convertido para JSON.")
        .arg(ClassNameOf(AObject));
}

bool isListClass(const IGenericList* AList)
{
    return UpperCase(AList->ListClassName()).startsWith(QLatin1String("TLIST"));
}

class TObjectWriter
{
public:
    TObjectWriter(bool AConvertValuesInString, bool AIgnoreAttributes)
        : FConvertValuesInString(AConvertValuesInString)
        , FIgnoreAttributes(AIgnoreAttributes)
    {
    }

    TJSON Object(const QObject* AObject);

private:
    TJSON List(const IGenericList* AList);
    TJSON Plain(const QMetaProperty& AProperty, const QVariant& AValue);

    bool FConvertValuesInString;
    bool FIgnoreAttributes;
    TLibJSONConvertAttributes FOptions;
    QList<const QObject*> FPath;
};

TJSON TObjectWriter::Object(const QObject* AObject)
{
    if (FPath.contains(AObject))
        throw Exception(cycleMessage(AObject));
    FPath.append(AObject);
    TJSON result = TJSON::object();
    const auto* model = qobject_cast<const TModelBasic*>(AObject);
    for (const QMetaProperty& property : TLibRTTI::GetProperties(AObject)) {
        if (model && model->isIgnoredInJSON(property))
            continue;
        if (TLibRTTI::IsMethodType(property.metaType()))
            continue;
        if (!FIgnoreAttributes && !FOptions.Analyze(property).ConvertToJSON())
            continue;
        const std::string name = property.name();
        const QVariant value = property.read(AObject);
        if (value.typeId() == QMetaType::QStringList) {
            // A string list is written as its text, every line ended by CR LF.
            QString text;
            for (const QString& line : value.toStringList())
                text += line + QStringLiteral("\r\n");
            result[name] = str(text);
            continue;
        }
        if (TLibRTTI::IsObjectValue(value) || TLibRTTI::IsEmpty(value)) {
            if (const IGenericList* list = TLibRTTI::AsList(value)) {
                if (list->Count() > 0 && isListClass(list))
                    result[name] = List(list);
            } else if (const QObject* nested = TLibRTTI::AsObject(value)) {
                result[name] = Object(nested);
            }
            continue;
        }
        result[name] = Plain(property, value);
    }
    FPath.removeLast();
    return result;
}

TJSON TObjectWriter::Plain(const QMetaProperty& AProperty, const QVariant& AValue)
{
    const QMetaType type = AProperty.metaType();
    if (isRecordType(type))
        return recordToJSON(AValue);
    const QString typeName = UpperCase(declaredTypeName(type));
    if ((typeName == QLatin1String("TDATE") || typeName == QLatin1String("TDATETIME")) && daysOf(AValue) == 0)
        return nullptr;
    if (typeName == QLatin1String("STRING") && AValue.toString().isEmpty())
        return nullptr;
    if (FConvertValuesInString)
        return str(valueText(AValue));
    return valueToJSON(typeName, AValue, type == QMetaType::fromType<QVariant>(), FOptions);
}

// The row of the item type decides how every item is written.
TJSON TObjectWriter::List(const IGenericList* AList)
{
    const QString itemType = UpperCase(TLibGenericsUtils::GenericName(AList->ListClassName(), true));
    TJSON result = TJSON::array();
    const auto values = [&](const QString& ARowName, QMetaType AReadAs) {
        for (int i = 0; i < AList->Count(); ++i) {
            QVariant item = AList->ItemValue(i);
            if (!ConvertVariant(item, AReadAs))
                item = QVariant(AReadAs);
            result.push_back(valueToJSON(ARowName, item, false, FOptions));
        }
    };
    if (itemType == QLatin1String("TDATE") || itemType == QLatin1String("TDATETIME")) {
        values(itemType, QMetaType::fromType<TDateTime>());
    } else if (itemType.startsWith(u'T')) {
        for (int i = 0; i < AList->Count(); ++i) {
            const QObject* item = AList->ItemValue(i).value<QObject*>();
            result.push_back(item ? Object(item) : TJSON(nullptr));
        }
    } else if (itemType.contains(QLatin1String("STRING"))) {
        values(itemType, QMetaType::fromType<QString>());
    } else if (itemType.contains(QLatin1String("INTEGER")) || itemType.contains(QLatin1String("SMALLINT"))
        || itemType.contains(QLatin1String("INT64"))) {
        values(itemType, QMetaType::fromType<qint64>());
    } else if (itemType.contains(QLatin1String("BYTE")) || itemType.contains(QLatin1String("WORD"))
        || itemType.contains(QLatin1String("CARDINAL"))) {
        values(itemType, QMetaType::fromType<quint64>());
    } else if (itemType.contains(QLatin1String("SINGLE")) || itemType.contains(QLatin1String("DOUBLE"))
        || itemType.contains(QLatin1String("CURRENCY"))) {
        values(itemType, QMetaType::fromType<double>());
    } else if (itemType.contains(QLatin1String("BOOLEAN"))) {
        values(itemType, QMetaType::fromType<bool>());
    }
    return result;
}

class TObjectReader
{
public:
    TObjectReader(const QVariantList& AArgs, bool AIgnoreAttributes)
        : FArgs(AArgs)
        , FIgnoreAttributes(AIgnoreAttributes)
    {
    }

    void Fill(const TJSON* AJSON, QObject* AObject);
    void Fill(const TJSON* AJSON, IGenericList* AList);

private:
    void FillProperty(QObject* AObject, const QMetaProperty& AProperty, const TJSON& AValue);
    QObject* NewItem(const QMetaObject* AClass);

    const QVariantList& FArgs;
    bool FIgnoreAttributes;
    TLibJSONConvertAttributes FOptions;
};

// A JSON value as the text the property conversion reads: a string's own text, any
// other value's JSON text without double quotes.
QString pairText(const TJSON& AValue)
{
    if (AValue.is_string())
        return qstr(AValue.get<std::string>());
    return LibJson::toQString(AValue).remove(u'"');
}

void TObjectReader::Fill(const TJSON* AJSON, QObject* AObject)
{
    if (!AJSON || !AObject || !AJSON->is_object())
        return;
    for (auto it = AJSON->begin(); it != AJSON->end(); ++it) {
        const QMetaProperty property = TLibRTTI::GetProperty(AObject, qstr(it.key()));
        if (!property.isValid() || TLibRTTI::IsMethodType(property.metaType()))
            continue;
        if (!FIgnoreAttributes && !FOptions.Analyze(property).ConvertToProperty())
            continue;
        FillProperty(AObject, property, it.value());
    }
}

void TObjectReader::FillProperty(QObject* AObject, const QMetaProperty& AProperty, const TJSON& AValue)
{
    const QVariant current = AProperty.read(AObject);
    // A string list is an object of the platform that no JSON value fills.
    if (current.typeId() == QMetaType::QStringList)
        return;
    if (TLibRTTI::IsObjectValue(current)) {
        if (IGenericList* list = TLibRTTI::AsList(current)) {
            if (AValue.is_array())
                Fill(&AValue, list);
        } else if (QObject* nested = TLibRTTI::AsObject(current)) {
            Fill(&AValue, nested);
        }
        return;
    }
    if (!AProperty.isWritable())
        return;
    const QMetaType type = AProperty.metaType();
    if (isSequenceType(type)) {
        if (AValue.is_array()) {
            QVariantList elements;
            for (const TJSON& element : AValue)
                elements.append(TLibJSON::JSONValueToTValue(element));
            TLibRTTI::SetPropertyValue(AObject, AProperty, elements);
        }
        return;
    }

    QString text = pairText(AValue);
    const QString typeName = UpperCase(declaredTypeName(type));
    if (UpperCase(text) == QLatin1String("NULL")) {
        text = TLibJSON::ValueDefault(type);
    } else if (typeName == QLatin1String("TDATETIME") || typeName == QLatin1String("TDATE")) {
        text.replace(u'T', u' ');
        if (text.contains(u'-')) {
            // Year-month-day (ISO 8601) rearranged as the regional day/month/year.
            const QString t = text;
            text = t.mid(8, 2) + '/' + t.mid(5, 2) + '/' + t.mid(0, 4);
            if (typeName == QLatin1String("TDATETIME"))
                text += t.mid(10);
        }
    }
    if (AProperty.isEnumType()) {
        TLibRTTI::SetPropertyValue(AObject, AProperty, text);
        return;
    }
    if (isRecordType(type)) {
        TLibRTTI::SetPropertyValue(AObject, AProperty, recordFromText(type, text));
        return;
    }
    TLibRTTI::SetPropertyValue(AObject, AProperty, TLibTypesConvert::StrToValue(text, type));
}

// A new list item. When the constructor that takes the reader's arguments fails, the
// item is made as bare as Qt allows (by the constructor without arguments).
QObject* TObjectReader::NewItem(const QMetaObject* AClass)
{
    try {
        return TLibRTTI::CreateObject(AClass, FArgs);
    } catch (const std::exception&) {
    }
    try {
        return TLibRTTI::CreateObject(AClass);
    } catch (const std::exception&) {
        return nullptr;
    }
}

void TObjectReader::Fill(const TJSON* AJSON, IGenericList* AList)
{
    if (!AJSON || !AList || !AJSON->is_array() || !isListClass(AList))
        return;
    QString itemName = TLibGenericsUtils::GenericName(AList->ListClassName(), true);
    itemName.remove(u'>');
    // A registered class wins; otherwise the list's own item class, so that an
    // unregistered item class never makes the items empty references.
    const QMetaObject* itemClass = TLibRTTI::GetClass(itemName);
    if (!itemClass)
        itemClass = AList->ItemClass();
    const bool texts = UpperCase(itemName).contains(QLatin1String("STRING"));
    for (const TJSON& element : *AJSON) {
        if (!itemClass) {
            try {
                // A text that looks like a date stays a text in a list of texts.
                AList->AddValue(
                    texts && element.is_string() ? QVariant(pairText(element)) : TLibJSON::JSONValueToTValue(element));
            } catch (const std::exception&) {
            }
            continue;
        }
        QObject* item = NewItem(itemClass);
        if (!item)
            continue;
        try {
            Fill(&element, item);
        } catch (...) {
            delete item;
            throw;
        }
        try {
            AList->AddValue(QVariant::fromValue(item));
        } catch (const std::exception&) {
            delete item;
        }
    }
}

// The position of the first pair named AName; -1 when there is none.
std::ptrdiff_t pairIndex(const TJSON& AJSON, const QString& AName)
{
    if (!AJSON.is_object())
        return -1;
    const std::string name = str(AName);
    std::ptrdiff_t index = 0;
    for (auto it = AJSON.begin(); it != AJSON.end(); ++it, ++index) {
        if (it.key() == name)
            return index;
    }
    return -1;
}

void appendPair(TJSON& AJSON, const QString& AName, TJSON AValue)
{
    if (!AJSON.is_object())
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    const std::string name = str(AName);
    AJSON.erase(name);
    AJSON[name] = std::move(AValue);
}

} // namespace

TJSON TLibJSON::ObjectToJSON(const QObject* AObject, bool AConvertValuesInString, bool AIgnoreAttributes)
{
    if (!AObject)
        return TJSON::object();
    return TObjectWriter(AConvertValuesInString, AIgnoreAttributes).Object(AObject);
}

TJSON TLibJSON::ObjectToJSONComplete(const QObject* AObject, bool AConvertValuesInString)
{
    return ObjectToJSON(AObject, AConvertValuesInString, true);
}

void TLibJSON::JSONToObject(const TJSON* AJSON, QObject* AObject, const QVariantList& AArgs, bool AIgnoreAttributes)
{
    TObjectReader(AArgs, AIgnoreAttributes).Fill(AJSON, AObject);
}

void TLibJSON::JSONToObject(const TJSON* AJSON, QObject* AObject, bool AIgnoreAttributes)
{
    JSONToObject(AJSON, AObject, QVariantList(), AIgnoreAttributes);
}

void TLibJSON::JSONToObject(
    const TJSON* AJSON, IGenericList* AObject, const QVariantList& AArgs, bool AIgnoreAttributes)
{
    TObjectReader(AArgs, AIgnoreAttributes).Fill(AJSON, AObject);
}

void TLibJSON::JSONToObject(const TJSON* AJSON, IGenericList* AObject, bool AIgnoreAttributes)
{
    JSONToObject(AJSON, AObject, QVariantList(), AIgnoreAttributes);
}

void TLibJSON::JSONToObjectComplete(const TJSON* AJSON, QObject* AObject)
{
    JSONToObject(AJSON, AObject, true);
}

void TLibJSON::JSONToObjectComplete(const TJSON* AJSON, IGenericList* AObject)
{
    JSONToObject(AJSON, AObject, true);
}

QVariant TLibJSON::JSONValueToTValue(const TJSON& AValue, const TFormatSettings& AFormatSettings)
{
    switch (AValue.type()) {
    case TJSON::value_t::number_integer: {
        const qint64 value = AValue.get<qint64>();
        if (value >= INT_MIN && value <= INT_MAX)
            return int(value);
        return value;
    }
    case TJSON::value_t::number_unsigned: {
        const quint64 value = AValue.get<quint64>();
        if (value <= quint64(INT_MAX))
            return int(value);
        if (value <= quint64(LLONG_MAX))
            return qint64(value);
        return value;
    }
    case TJSON::value_t::number_float:
        return AValue.get<double>();
    case TJSON::value_t::boolean:
        return AValue.get<bool>();
    case TJSON::value_t::string: {
        const QString text = qstr(AValue.get<std::string>());
        TDateTime value;
        if (text.contains(u':') && TLibDateTime::DataHoraValida(text, AFormatSettings)
            && TryStrToDateTime(text, value, AFormatSettings))
            return QVariant::fromValue(value);
        if (TLibDateTime::DataValida(text, AFormatSettings) && TryStrToDate(text, value, AFormatSettings))
            return QVariant::fromValue(value);
        return text;
    }
    default:
        return QVariant();
    }
}

QVariant TLibJSON::JSONValueToTValue(const TJSON& AValue)
{
    return JSONValueToTValue(AValue, FormatSettings());
}

QVariant TLibJSON::JSONValueToVariant(const TJSON& AValue, const TFormatSettings& AFormatSettings)
{
    const QVariant value = JSONValueToTValue(AValue, AFormatSettings);
    return value.isValid() ? value : QVariant::fromValue(nullptr);
}

QVariant TLibJSON::JSONValueToVariant(const TJSON& AValue)
{
    return JSONValueToVariant(AValue, FormatSettings());
}

TDateTime TLibJSON::AsDateTime(const TJSON& AValue, const TFormatSettings& AFormatSettings)
{
    if (AValue.is_null())
        return TDateTime();
    const QString text = LibJson::scalarText(AValue);
    TDateTime value;
    if (!TryStrToDateTime(text, value, AFormatSettings))
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
    return value;
}

bool TLibJSON::isNull(const TJSON* AValue)
{
    return AValue && AValue->is_null();
}

QString TLibJSON::ValueDefault(QMetaType ARttiType)
{
    if (ARttiType.id() == QMetaType::Bool)
        return QStringLiteral("false");
    switch (kindOf(QVariant(ARttiType))) {
    case TKind::Integer:
    case TKind::Int64:
    case TKind::Float:
        return QStringLiteral("0");
    default:
        return QString();
    }
}

QString TLibJSON::NormalizeEscapes(const QString& AValue)
{
    const QString doubleBar = QStringLiteral("#double-bar#");
    const QString doubleQuotes = QStringLiteral("#double-quotes#");
    QString text = TLibStr::SubstituirTexto(QStringLiteral("\\\\"), doubleBar, AValue);
    text = TLibStr::SubstituirTexto(QStringLiteral("\\\""), doubleQuotes, text);
    text = TLibStr::SubstituirTexto(QStringLiteral("\\"), QStringLiteral("\\\\"), text);
    text = TLibStr::SubstituirTexto(doubleBar, QStringLiteral("\\\\"), text);
    return TLibStr::SubstituirTexto(doubleQuotes, QStringLiteral("\\\""), text);
}

std::optional<TJSON> TLibJSON::StrToJSONValue(const QString& AValue)
{
    TJSON value = LibJson::tryParse(NormalizeEscapes(AValue));
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

std::optional<TJSON> TLibJSON::EncodeToASCII(const QString& AJSON)
{
    QByteArray ascii;
    ascii.reserve(AJSON.size());
    for (const QChar c : AJSON)
        ascii.append(c.unicode() < 0x80 ? char(c.unicode()) : '?');
    TJSON value = TJSON::parse(ascii.constData(), ascii.constData() + ascii.size(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

std::unique_ptr<QBuffer> TLibJSON::JSONValueToStream(const QString& AJSON)
{
    auto stream = std::make_unique<QBuffer>();
    stream->setData(AJSON.toUtf8());
    stream->open(QIODevice::ReadWrite);
    return stream;
}

std::unique_ptr<QBuffer> TLibJSON::JSONValueToStream(const TJSON& AJSON)
{
    return JSONValueToStream(LibJson::toQString(AJSON));
}

const TJSON& TLibJSON::ExtractFirstItemResult(const TJSON& AJSON)
{
    if (!AJSON.is_object() || AJSON.empty())
        throw EArgumentOutOfRangeException(QStringLiteral("Argument out of range"));
    const TJSON& first = AJSON.begin().value();
    if (!first.is_array())
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    if (first.empty())
        throw EArgumentOutOfRangeException(QStringLiteral("Argument out of range"));
    return first.front();
}

void TLibJSON::CopyPair(const TJSON& AJSONOrigin, TJSON& AJSONDestiny, const QString& APairName)
{
    const std::ptrdiff_t index = pairIndex(AJSONOrigin, APairName);
    if (index < 0)
        return;
    appendPair(AJSONDestiny, APairName, std::next(AJSONOrigin.begin(), index).value());
}

void TLibJSON::MovePair(TJSON& AJSONOrigin, TJSON& AJSONDestiny, const QString& APairName)
{
    const std::ptrdiff_t index = pairIndex(AJSONOrigin, APairName);
    if (index < 0)
        return;
    TJSON value = std::move(std::next(AJSONOrigin.begin(), index).value());
    AJSONOrigin.erase(str(APairName));
    appendPair(AJSONDestiny, APairName, std::move(value));
}

void TLibJSON::RenamePair(TJSON& AJSON, const QString& APairName, const QString& ANewPairName)
{
    const std::ptrdiff_t index = pairIndex(AJSON, APairName);
    if (index < 0)
        return;
    TJSON value = std::next(AJSON.begin(), index).value();
    AJSON.erase(str(APairName));
    appendPair(AJSON, ANewPairName, std::move(value));
}

void TLibJSON::CopyAndRenamePair(
    const TJSON& AJSONOrigin, TJSON& AJSONDestiny, const QString& APairName, const QString& ANewPairName)
{
    CopyPair(AJSONOrigin, AJSONDestiny, APairName);
    RenamePair(AJSONDestiny, APairName, ANewPairName);
}

TJSON TLibJSON::RecordToJSONObject(IJSONDataSet& DataSet)
{
    if (!DataSet.DataSetActive())
        DataSet.DataSetOpen();
    TJSON result = TJSON::object();
    for (int i = 0; i < DataSet.DataSetFieldCount(); ++i)
        result[str(DataSet.DataSetFieldName(i))] = str(DataSet.DataSetFieldText(i));
    return result;
}

TJSON TLibJSON::DataSetToJSONArray(IJSONDataSet& DataSet)
{
    if (!DataSet.DataSetActive())
        DataSet.DataSetOpen();
    TJSON result = TJSON::array();
    DataSet.DataSetFirst();
    while (!DataSet.DataSetEof()) {
        result.push_back(RecordToJSONObject(DataSet));
        DataSet.DataSetNext();
    }
    return result;
}
