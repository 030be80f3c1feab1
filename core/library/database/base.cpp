#include "core/library/database/base.h"

#include "core/library/database/data_format.h"
#include "core/library/database/dataset.h"
#include "core/library/strings/strings.h"
#include "core/runtime/engine.h"
#include "core/runtime/sysutils.h"
#include "core/runtime/text.h"

#include <memory>

namespace {

const QString CRLF = QStringLiteral("\r\n");

} // namespace

TLibDBBase::TLibDBBase(TCreateInstance tag)
    : TSingleton(tag)
    , FBooleanTrue(QStringLiteral("S"))
    , FBooleanFalse(QStringLiteral("N"))
    , FBooleanType(fdtText)
    , FValueNull(QStringLiteral("NULL"))
    , FValueNullType(fdtNull)
    , FDataBaseType(dbtUnknown)
{
}

QString TLibDBBase::Quoted(const QString& Value)
{
    QString s = Value;
    s.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

QString TLibDBBase::ColumnLines(TDataSet& ADataSet, const QString& AField)
{
    QString result;
    ADataSet.First();
    while (!ADataSet.Eof()) {
        result += ADataSet.FieldByName(AField)->AsString() + CRLF;
        ADataSet.Next();
    }
    return result;
}

int TLibDBBase::FirstInteger(TDataSet& ADataSet, const QString& AField)
{
    ADataSet.First();
    return ADataSet.Eof() ? 0 : ADataSet.FieldByName(AField)->AsInteger();
}

QString TLibDBBase::RestoreCommas(const QString& ASQL)
{
    return TLibStr::SubstituirTexto(QStringLiteral("#virgula#"), QStringLiteral(","), ASQL);
}

QString TLibDBBase::Str(const QString& Value) const
{
    return Quoted(Value);
}

QString TLibDBBase::DateStr(TDateTime Value) const
{
    return DateToStr(Value);
}

QString TLibDBBase::TimeStr(TDateTime Value) const
{
    return TimeToStr(Value);
}

QString TLibDBBase::DateTimeStr(TDateTime Value) const
{
    return DateTimeToStr(Value);
}

QString TLibDBBase::FloatStr(double Value) const
{
    return FloatToStr(Value).replace(QLatin1Char(','), QLatin1Char('.'));
}

QString TLibDBBase::BooleanStr(const QVariant& Value) const
{
    QVariant normalised = Value;
    if (!Value.isNull()) {
        switch (Value.typeId()) {
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Short:
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            normalised = Value.toLongLong() == 1 ? FBooleanTrue : FBooleanFalse;
            break;
        case QMetaType::Bool:
            normalised = Value.toBool() ? FBooleanTrue : FBooleanFalse;
            break;
        case QMetaType::QString:
        case QMetaType::QByteArray:
        case QMetaType::QChar: {
            const QString upper = UpperCase(Value.toString());
            normalised = (upper == QLatin1String("TRUE") || upper == QLatin1String("S") || upper == QLatin1String("1"))
                ? FBooleanTrue
                : FBooleanFalse;
            break;
        }
        default:
            break;
        }
    }
    if (!normalised.isNull() && (normalised == FBooleanTrue || normalised == FBooleanFalse))
        return TLibDataFormat::FormatFieldVariantSQL(normalised, FBooleanType, FDataBaseType, QStringLiteral("NULL"));
    if (FValueNull.typeId() == QMetaType::QString && FValueNull.toString() == QLatin1String("NULL"))
        return QStringLiteral("NULL");
    return TLibDataFormat::FormatFieldVariantSQL(FValueNull, FValueNullType, FDataBaseType, QStringLiteral("NULL"));
}

QString TLibDBBase::CurrentDate() const
{
    return QStringLiteral("current_date");
}

QString TLibDBBase::CurrentTime() const
{
    return QStringLiteral("current_time");
}

QString TLibDBBase::CurrentDateTime() const
{
    return QStringLiteral("current_timestamp");
}

QString TLibDBBase::Insert(const QString& ATableName, const QString& AFields, const QString& AValues) const
{
    return RestoreCommas(QStringLiteral("Insert Into ") + ATableName + QStringLiteral(" (") + AFields
        + QStringLiteral(")") + CRLF + QStringLiteral("values(") + AValues + QStringLiteral(")"));
}

QString TLibDBBase::Update(const QString& ATableName, const QString& AKeyField, const QString& AFields,
    const QString& AKeyValue, const QString& AValues) const
{
    return RestoreCommas(QStringLiteral("Update ") + ATableName + QStringLiteral(" Set ")
        + TLibDataSetUtils::ConcatenateFieldsAndValues(AFields, AValues, 0) + CRLF + QStringLiteral("Where ")
        + AKeyField + QStringLiteral(" = ") + AKeyValue);
}

QString TLibDBBase::UpdateOrInsert(const QString& ATableName, const QString& AKeyFields, const QString& AFields,
    const QString& AKeyValues, const QString& AValues) const
{
    return RestoreCommas(QStringLiteral("Update or Insert Into ") + ATableName + QStringLiteral(" (")
        + TLibStr::Concatenate(AKeyFields, AFields, QStringLiteral(", ")) + QStringLiteral(")") + CRLF
        + QStringLiteral("values") + CRLF + QStringLiteral("(")
        + TLibStr::Concatenate(AKeyValues, AValues, QStringLiteral(", ")) + QStringLiteral(")"));
}

QString TLibDBBase::UpdateOrInsert(
    const TJSON& AJSON, const QString& ATableName, const QString& AKeyFields, const QString& AKeyValues) const
{
    QString fields;
    QString values;
    ExtractFieldsAndValues(AJSON, fields, values);
    return UpdateOrInsert(ATableName, AKeyFields, fields, AKeyValues, values);
}

void TLibDBBase::ExtractFieldsAndValues(const TJSON& AJSON, QString& AFields, QString& AValues)
{
    QString keyFields;
    QString keyValues;
    ExtractFieldsAndValues(AJSON, keyFields, AFields, keyValues, AValues, QStringList());
}

void TLibDBBase::ExtractFieldsAndValues(const TJSON& AJSON, QString& AKeyFields, QString& AFields, QString& AKeyValues,
    QString& AValues, const QStringList& AKeyFieldNames)
{
    AFields.clear();
    AValues.clear();
    if (!AJSON.is_object())
        return;
    // The names go into the statement as they stand: only plain identifiers may, and a
    // refused one leaves every list as it was.
    for (auto it = AJSON.begin(); it != AJSON.end(); ++it)
        CheckPlainIdentifier(LibJson::toQString(TJSON(it.key())).remove(QLatin1Char('"')), QStringLiteral("campo"));
    const QString delimiter = QStringLiteral(", ");
    for (auto it = AJSON.begin(); it != AJSON.end(); ++it) {
        const QString field = LibJson::toQString(TJSON(it.key())).remove(QLatin1Char('"'));
        const TJSON& member = it.value();

        // The member's JSON text with the escapes the statement must not keep undone.
        QString value = LibJson::toQString(member);
        value = TLibStr::SubstituirTexto(QStringLiteral("\\\\r\\\\n"), CRLF, value);
        value = TLibStr::SubstituirTexto(QStringLiteral("\\\""), QStringLiteral("\""), value);
        value = TLibStr::SubstituirTexto(QStringLiteral("\\\\"), QStringLiteral("\\"), value);
        value = TLibStr::SubstituirTexto(QStringLiteral("\\/"), QStringLiteral("/"), value);

        if (member.is_number())
            value.replace(QLatin1Char(','), QLatin1Char('.'));
        else if (member.is_boolean())
            value = member.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
        else if (!member.is_object() && !member.is_array() && !member.is_null())
            value = value.mid(1, value.length() - 2);

        if (!member.is_number() && !member.is_null() && !member.is_boolean())
            value = Quoted(value);

        if (TLibStr::StrInSet(field, AKeyFieldNames, false)) {
            AKeyFields = TLibStr::Concatenate(AKeyFields, field, delimiter);
            AKeyValues = TLibStr::Concatenate(AKeyValues, value, delimiter);
        } else {
            AFields = TLibStr::Concatenate(AFields, field, delimiter);
            AValues = TLibStr::Concatenate(AValues, value, delimiter);
        }
    }
}

bool TLibDBBase::FieldExists(const TDataSetConnection& AConnection, const QString& ATable, const QString& AField) const
{
    TLibDataSet dataSet(nullptr, AConnection);
    dataSet.AddSQL(QStringLiteral("Select * From ") + ATable + QStringLiteral(" Where 1 = 0"));
    dataSet.Open();
    return dataSet.FindField(AField) != nullptr;
}

int TLibDBBase::TableCount(const TDataSetConnection& AConnection, const QString& ATable, const QString& AFilter)
{
    TLibDataSet dataSet(nullptr, AConnection);
    dataSet.AddSQL(QStringLiteral("Select count(*) \"NrRegistros\""))
        ->AddSQL(QStringLiteral("From ") + ATable)
        ->AddSQL(AFilter);
    dataSet.Open();
    const int count = dataSet.FieldByName(QStringLiteral("NrRegistros"))->AsInteger();
    dataSet.Close();
    return count;
}
