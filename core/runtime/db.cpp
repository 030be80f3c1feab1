/*
 * Holds the in-memory dataset model. It sorts field types into kinds, converts values between
 * QVariant and field types, and keeps field, parameter and index definitions. TDataSet stores rows
 * in FRecords as QVariantLists. rebuildView builds FView, the row indices that pass
 * FOnFilterRecord, ordered by the index fields. FPos points into FView. TField reads through
 * CurrentValue, which picks the edit buffer, the row being filtered or the row under the cursor.
 * Writes are converted by ConvertToFieldType into FBuffer and reach FRecords only on Post. TParam
 * normalizes values and infers a type, and BindValue converts them for binding.
 */
#include "core/runtime/db.h"

#include "core/runtime/codepage.h"
#include "core/runtime/sysutils.h"
#include "core/runtime/text.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <cmath>

bool IsTextFieldType(TFieldType AType)
{
    // ftGuid counts as text, so GUID fields are held and converted as QString.
    switch (AType) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
    case ftMemo:
    case ftWideMemo:
    case ftFmtMemo:
    case ftOraClob:
    case ftGuid:
        return true;
    default:
        return false;
    }
}

bool IsIntegerFieldType(TFieldType AType)
{
    switch (AType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
    case ftLongWord:
    case ftShortint:
    case ftByte:
        return true;
    default:
        return false;
    }
}

bool IsOrdinalMetaType(int ATypeId)
{
    // 64-bit types are checked by IsInt64MetaType; isIntegerVariant joins both checks.
    switch (ATypeId) {
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

bool IsInt64MetaType(int ATypeId)
{
    return ATypeId == QMetaType::LongLong || ATypeId == QMetaType::ULongLong;
}

bool IsFloatFieldType(TFieldType AType)
{
    return AType == ftFloat || AType == ftExtended || AType == ftSingle;
}

bool IsDecimalFieldType(TFieldType AType)
{
    return AType == ftBCD || AType == ftFMTBcd || AType == ftCurrency;
}

bool IsBlobFieldType(TFieldType AType)
{
    switch (AType) {
    case ftBlob:
    case ftGraphic:
    case ftBytes:
    case ftVarBytes:
    case ftTypedBinary:
    case ftOraBlob:
    case ftStream:
        return true;
    default:
        return false;
    }
}

namespace {

const QVariant& nullVariant()
{
    // CurrentValue returns a reference, so a lasting static null serves when no row is current.
    static const QVariant v;
    return v;
}

bool isIntegerVariant(const QVariant& v)
{
    return IsOrdinalMetaType(v.typeId()) || IsInt64MetaType(v.typeId());
}

bool isFloatVariant(const QVariant& v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

// Dates written by engines and by the JSON exports: "yyyy-mm-dd", optionally with a
// time after a blank or "T".
bool parseIsoDateTime(const QString& s, QDateTime& result)
{
    const QString t = Trim(s);
    // Only text with dashes at positions 4 and 7 is tried: "yyyy-mm-dd" alone becomes that date at
    // midnight, and a time may follow after a blank, which becomes "T" for Qt's ISO parser.
    if (t.size() < 10 || t.at(4) != '-' || t.at(7) != '-')
        return false;
    if (t.size() == 10) {
        const QDate d = QDate::fromString(t, Qt::ISODate);
        if (!d.isValid())
            return false;
        result = QDateTime(d, QTime(0, 0));
        return true;
    }
    QString iso = t;
    if (iso.at(10) == ' ')
        iso[10] = 'T';
    const QDateTime dt = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!dt.isValid())
        return false;
    // Rebuilding from date and time alone gives a local date-time with the wall-clock values as
    // written, dropping any offset the text carried.
    result = QDateTime(dt.date(), dt.time());
    return true;
}

bool parseIsoTime(const QString& s, QTime& result)
{
    const QString t = Trim(s);
    QTime v = QTime::fromString(t, Qt::ISODateWithMs);
    if (!v.isValid())
        return false;
    result = v;
    return true;
}

[[noreturn]] void raiseConversion(const QVariant& value, const QString& kind)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid %2 value").arg(VariantToFieldText(value), kind));
}

TDateTime toDateTimeValue(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QDate:
        return TDateTime::fromQDate(v.toDate());
    case QMetaType::QTime:
        return TDateTime::fromQTime(v.toTime());
    case QMetaType::QDateTime:
        return TDateTime::fromQDateTime(v.toDateTime());
    // ISO text is tried first, then the general TryStrToDateTime parser; text neither accepts
    // raises EConvertError.
    case QMetaType::QString: {
        QDateTime iso;
        if (parseIsoDateTime(v.toString(), iso))
            return TDateTime::fromQDateTime(iso);
        TDateTime value;
        if (TryStrToDateTime(v.toString(), value))
            return value;
        raiseConversion(v, QStringLiteral("date and time"));
    }
    default:
        // Numbers are taken as day counts from the TDateTime epoch.
        if (isIntegerVariant(v) || isFloatVariant(v))
            return TDateTime(v.toDouble());
        raiseConversion(v, QStringLiteral("date and time"));
    }
}

qint64 toInteger(const QVariant& v)
{
    if (v.isNull())
        return 0;
    if (isIntegerVariant(v))
        return v.toLongLong();
    if (isFloatVariant(v))
        return qint64(std::llround(v.toDouble()));
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    // Text that TryStrToInt64 rejects falls through to the conversion error.
    if (v.typeId() == QMetaType::QString) {
        qint64 r = 0;
        if (TryStrToInt64(v.toString(), r))
            return r;
    }
    raiseConversion(v, QStringLiteral("integer"));
}

double toFloat(const QVariant& v)
{
    if (v.isNull())
        return 0;
    if (isIntegerVariant(v) || isFloatVariant(v))
        return v.toDouble();
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    if (v.typeId() == QMetaType::QString) {
        double r = 0;
        if (TryStrToFloat(v.toString(), r))
            return r;
        raiseConversion(v, QStringLiteral("floating point"));
    }
    // Dates and times become their TDateTime day count, so a date read as float is days since the
    // epoch.
    switch (v.typeId()) {
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
        return toDateTimeValue(v).value();
    default:
        raiseConversion(v, QStringLiteral("floating point"));
    }
}

bool toBoolean(const QVariant& v)
{
    if (v.isNull())
        return false;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (isIntegerVariant(v) || isFloatVariant(v))
        return v.toDouble() != 0;
    if (v.typeId() == QMetaType::QString) {
        bool r = false;
        if (TryStrToBool(v.toString(), r))
            return r;
    }
    raiseConversion(v, QStringLiteral("boolean"));
}

QMetaType metaTypeFor(TFieldType AType)
{
    if (IsTextFieldType(AType))
        return QMetaType::fromType<QString>();
    if (IsIntegerFieldType(AType))
        return QMetaType::fromType<qlonglong>();
    if (IsFloatFieldType(AType) || IsDecimalFieldType(AType))
        return QMetaType::fromType<double>();
    if (IsBlobFieldType(AType))
        return QMetaType::fromType<QByteArray>();
    switch (AType) {
    case ftBoolean:
        return QMetaType::fromType<bool>();
    case ftDate:
        return QMetaType::fromType<QDate>();
    case ftTime:
        return QMetaType::fromType<QTime>();
    case ftDateTime:
    case ftTimeStamp:
        return QMetaType::fromType<QDateTime>();
    default:
        return QMetaType();
    }
}

// Whole numbers as qint64 and floats as double, so every reader sees one kind each.
QVariant normalized(const QVariant& v)
{
    // Invalid and null both become one invalid QVariant, so later checks need only isNull.
    if (!v.isValid() || v.isNull())
        return QVariant();
    if (isIntegerVariant(v))
        return QVariant(v.toLongLong());
    if (v.typeId() == QMetaType::Float)
        return QVariant(v.toDouble());
    return v;
}

} // namespace

QVariant ConvertToFieldType(const QVariant& AValue, TFieldType AType)
{
    // Null stays null whatever the field type; no conversion runs.
    const QVariant v = normalized(AValue);
    if (v.isNull())
        return QVariant();
    if (IsTextFieldType(AType))
        return v.typeId() == QMetaType::QString ? v : QVariant(VariantToFieldText(v));
    if (IsIntegerFieldType(AType))
        return QVariant(toInteger(v));
    if (IsFloatFieldType(AType) || IsDecimalFieldType(AType))
        return QVariant(toFloat(v));
    if (IsBlobFieldType(AType)) {
        if (v.typeId() == QMetaType::QByteArray)
            return v;
        // Non-byte values go into a blob as their field text encoded with Win1252::encode.
        return QVariant(Win1252::encode(VariantToFieldText(v)));
    }
    switch (AType) {
    case ftBoolean:
        return QVariant(toBoolean(v));
    case ftDate:
        if (v.typeId() == QMetaType::QDate)
            return v;
        return QVariant(toDateTimeValue(v).toQDate());
    case ftTime: {
        if (v.typeId() == QMetaType::QTime)
            return v;
        QTime t;
        if (v.typeId() == QMetaType::QString && parseIsoTime(v.toString(), t))
            return QVariant(t);
        return QVariant(toDateTimeValue(v).toQTime());
    }
    case ftDateTime:
    case ftTimeStamp:
        if (v.typeId() == QMetaType::QDateTime)
            return QVariant(QDateTime(v.toDateTime().date(), v.toDateTime().time()));
        return QVariant(toDateTimeValue(v).toQDateTime());
    default:
        return v;
    }
}

QString VariantToFieldText(const QVariant& AValue)
{
    if (!AValue.isValid() || AValue.isNull())
        return QString();
    switch (AValue.typeId()) {
    case QMetaType::QString:
        return AValue.toString();
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::Char:
    case QMetaType::SChar:
        return QString::number(AValue.toLongLong());
    case QMetaType::ULongLong:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::UChar:
        return QString::number(AValue.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return FloatToStr(AValue.toDouble());
    case QMetaType::Bool:
        // Booleans are written as "True" or "False", which toBoolean reads back through
        // TryStrToBool.
        return AValue.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDate:
        return DateToStr(TDateTime::fromQDate(AValue.toDate()));
    case QMetaType::QTime:
        return TimeToStr(TDateTime::fromQTime(AValue.toTime()));
    case QMetaType::QDateTime:
        return DateTimeToStr(TDateTime::fromQDateTime(AValue.toDateTime()));
    case QMetaType::QByteArray:
        return Win1252::decode(AValue.toByteArray());
    default:
        return AValue.toString();
    }
}

int TFieldDefs::IndexOf(const QString& AName) const
{
    // Names match case-insensitively through SameText; the first match wins and -1 means absent.
    for (int i = 0; i < Count(); ++i) {
        if (SameText(at(i).Name, AName))
            return i;
    }
    return -1;
}

const TIndexDef* TIndexDefs::Find(const QString& AName) const
{
    for (const TIndexDef& def : *this) {
        if (SameText(def.Name, AName))
            return &def;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------- TField

TField::TField(TDataSet* ADataSet, int AIndex, const TFieldDef& ADef)
    : FDataSet(ADataSet)
    , FIndex(AIndex)
    , FFieldName(ADef.Name)
    , FDataType(ADef.DataType)
    , FSize(ADef.Size)
{
}

const QVariant& TField::Value() const
{
    // The reference points into the dataset's buffer or rows, so it must be copied before the
    // dataset changes.
    return FDataSet->CurrentValue(FIndex);
}

void TField::setValue(const QVariant& AValue)
{
    FDataSet->SetCurrentValue(FIndex, ConvertToFieldType(AValue, FDataType));
}

bool TField::IsNull() const
{
    return Value().isNull();
}

QString TField::AsString() const
{
    return VariantToFieldText(Value());
}

int TField::AsInteger() const
{
    // The 64-bit value is narrowed to int without a range check.
    return int(toInteger(Value()));
}

qint64 TField::AsLargeInt() const
{
    return toInteger(Value());
}

double TField::AsFloat() const
{
    return toFloat(Value());
}

bool TField::AsBoolean() const
{
    return toBoolean(Value());
}

TDateTime TField::AsDateTime() const
{
    const QVariant& v = Value();
    // Null reads as TDateTime 0, "no date", instead of raising the conversion error
    // toDateTimeValue would give.
    return v.isNull() ? TDateTime() : toDateTimeValue(v);
}

QByteArray TField::AsBytes() const
{
    const QVariant& v = Value();
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    // Values that are not bytes come back as their field text encoded with Win1252::encode.
    return Win1252::encode(VariantToFieldText(v));
}

void TField::setAsDateTime(TDateTime AValue)
{
    setValue(AValue.toQDateTime());
}

// ---------------------------------------------------------------------------- TParam

void TParam::setValue(const QVariant& AValue)
{
    // Because the value is normalized, only LongLong and Double can appear among the numbers
    // below. A type is inferred only while it is still ftUnknown and the value is not null, so the
    // first non-null value fixes it.
    FValue = normalized(AValue);
    FBound = true;
    if (FDataType != ftUnknown || FValue.isNull())
        return;
    switch (FValue.typeId()) {
    case QMetaType::QString:
        FDataType = ftWideString;
        break;
    case QMetaType::LongLong:
        FDataType = ftLargeint;
        break;
    case QMetaType::Double:
        FDataType = ftFloat;
        break;
    case QMetaType::Bool:
        FDataType = ftBoolean;
        break;
    case QMetaType::QDate:
        FDataType = ftDate;
        break;
    case QMetaType::QTime:
        FDataType = ftTime;
        break;
    case QMetaType::QDateTime:
        FDataType = ftDateTime;
        break;
    case QMetaType::QByteArray:
        FDataType = ftBlob;
        break;
    default:
        break;
    }
}

void TParam::Clear()
{
    // The data type is kept; only the value becomes null, and the parameter still counts as bound.
    FValue = QVariant();
    FBound = true;
}

void TParam::assign(const QVariant& AValue, TFieldType AType)
{
    // Unlike setValue, the value is stored as given, without normalizing and with the type forced.
    FValue = AValue;
    FDataType = AType;
    FBound = true;
}

void TParam::setAsDateTime(TDateTime AValue)
{
    assign(AValue.toQDateTime(), ftDateTime);
}

void TParam::setAsDate(TDateTime AValue)
{
    assign(AValue.toQDate(), ftDate);
}

void TParam::setAsTime(TDateTime AValue)
{
    assign(AValue.toQTime(), ftTime);
}

QVariant TParam::BindValue() const
{
    // A null binds as a null of the field's Qt type, so the driver still sees a typed value.
    if (FValue.isNull())
        return QVariant(metaTypeFor(FDataType));
    return FDataType == ftUnknown ? FValue : ConvertToFieldType(FValue, FDataType);
}

TParam* TParams::Items(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        throw EArgumentOutOfRangeException(QStringLiteral("Argument out of range"));
    return FItems[size_t(AIndex)].get();
}

TParam* TParams::CreateParam(TFieldType ADataType, const QString& AName)
{
    FItems.push_back(std::make_unique<TParam>(AName, ADataType));
    return FItems.back().get();
}

TParam* TParams::FindParam(const QString& AName) const
{
    for (const auto& p : FItems) {
        // Unnamed parameters are never found by name, even when asked with an empty name.
        if (!p->Name().isEmpty() && SameText(p->Name(), AName))
            return p.get();
    }
    return nullptr;
}

TParam* TParams::ParamByName(const QString& AName) const
{
    TParam* p = FindParam(AName);
    if (!p)
        throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(AName));
    return p;
}

// Keeps existing parameter objects, with their values, for the new name list. Named ones match
// case-insensitively and the first old match is taken, while unnamed ones are reused in their old
// order. Any other name gets a fresh parameter, and old ones not matched are destroyed. Example:
// old [a, unnamed, b] with names [b, "", c] keeps b, reuses the unnamed one, creates c and drops
// a.
void TParams::Rebuild(const QStringList& ANames)
{
    std::vector<std::unique_ptr<TParam>> old = std::move(FItems);
    std::vector<std::unique_ptr<TParam>> unnamed;
    for (auto& p : old) {
        if (p->Name().isEmpty())
            unnamed.push_back(std::move(p));
    }
    size_t nextUnnamed = 0;
    FItems.clear();
    for (const QString& name : ANames) {
        std::unique_ptr<TParam> kept;
        if (name.isEmpty()) {
            if (nextUnnamed < unnamed.size())
                kept = std::move(unnamed[nextUnnamed++]);
        } else {
            for (auto& p : old) {
                // A moved-out slot is null, so a repeated name gets a new parameter instead of
                // sharing one.
                if (p && SameText(p->Name(), name)) {
                    kept = std::move(p);
                    break;
                }
            }
        }
        FItems.push_back(kept ? std::move(kept) : std::make_unique<TParam>(name));
    }
}

// --------------------------------------------------------------------------- TDataSet

TDataSet::TDataSet(QObject* AOwner)
    : QObject(AOwner)
{
}

TDataSet::~TDataSet() = default;

void TDataSet::CheckActive() const
{
    if (!Active())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TDataSet::Open()
{
    if (Active())
        return;
    DoBeforeOpen();
    try {
        InternalOpen();
    } catch (...) {
        // A failed open drops whatever rows InternalOpen had loaded before it threw.
        FRecords.clear();
        throw;
    }
    // Fields are built from FFieldDefs and the view is built before First, so the cursor lands on
    // the first visible row.
    createFields();
    FState = dsBrowse;
    rebuildView(-1);
    First();
}

void TDataSet::Close()
{
    if (!Active())
        return;
    InternalClose();
    // All state is cleared before DoAfterClose runs.
    FState = dsInactive;
    FBuffer.clear();
    FFieldList.clear();
    FFieldStore.clear();
    FRecords.clear();
    FView.clear();
    FPos = -1;
    FBof = true;
    FEof = true;
    DoAfterClose();
}

void TDataSet::setActive(bool AValue)
{
    if (AValue)
        Open();
    else
        Close();
}

void TDataSet::CreateDataSet()
{
    // Starts an empty dataset on the current field definitions, with no InternalOpen call.
    Close();
    FRecords.clear();
    createFields();
    FState = dsBrowse;
    rebuildView(-1);
    First();
}

void TDataSet::SetData(const TFieldDefs& ADefs, std::vector<QVariantList>&& ARecords)
{
    // Only the definitions and rows are replaced; fields, view and cursor are left as they are.
    FFieldDefs = ADefs;
    FRecords = std::move(ARecords);
}

void TDataSet::MoveDataTo(TDataSet& ATarget)
{
    ATarget.SetData(FFieldDefs, std::move(FRecords));
    // The moved-from vector is cleared so it is empty for certain before Close.
    FRecords.clear();
    Close();
}

void TDataSet::createFields()
{
    FFieldList.clear();
    FFieldStore.clear();
    for (int i = 0; i < FFieldDefs.Count(); ++i) {
        FFieldStore.push_back(std::make_unique<TField>(this, i, FFieldDefs.at(i)));
        FFieldList.append(FFieldStore.back().get());
    }
}

TField* TDataSet::Field(int AIndex) const
{
    if (AIndex < 0 || AIndex >= FieldCount())
        throw EArgumentOutOfRangeException(QStringLiteral("Argument out of range"));
    return FFieldList.at(AIndex);
}

TField* TDataSet::FindField(const QString& AName) const
{
    for (TField* f : FFieldList) {
        if (SameText(f->FieldName(), AName))
            return f;
    }
    return nullptr;
}

TField* TDataSet::FieldByName(const QString& AName) const
{
    TField* f = FindField(AName);
    if (!f)
        throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(AName));
    return f;
}

const QVariant& TDataSet::CurrentValue(int AIndex) const
{
    // The edit buffer wins while editing or inserting, then the row being tested by a filter, then
    // the row under the cursor.
    if (FState == dsEdit || FState == dsInsert)
        return FBuffer.at(AIndex);
    // FFilterRecord is set only while FOnFilterRecord runs, so the handler's field reads see the
    // row under test.
    if (FFilterRecord >= 0)
        return FRecords[size_t(FFilterRecord)].at(AIndex);
    if (FState == dsBrowse && FPos >= 0)
        return FRecords[size_t(FView.at(FPos))].at(AIndex);
    return nullVariant();
}

void TDataSet::SetCurrentValue(int AIndex, const QVariant& AValue)
{
    if (FState != dsEdit && FState != dsInsert)
        throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    // The index is not checked; FBuffer has FieldCount entries after startInsert or Edit.
    FBuffer[AIndex] = AValue;
}

int TDataSet::currentRecord() const
{
    return FPos >= 0 && FPos < FView.size() ? FView.at(FPos) : -1;
}

void TDataSet::checkBrowseMode()
{
    CheckActive();
    if (FState == dsEdit || FState == dsInsert)
        Post();
}

namespace {

int compareValues(const QVariant& a, const QVariant& b)
{
    const bool an = a.isNull();
    const bool bn = b.isNull();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    const auto numeric
        = [](const QVariant& v) { return isIntegerVariant(v) || isFloatVariant(v) || v.typeId() == QMetaType::Bool; };
    if (numeric(a) && numeric(b)) {
        const double x = a.toDouble();
        const double y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.typeId() == b.typeId()) {
        switch (a.typeId()) {
        case QMetaType::QDate:
        case QMetaType::QTime:
        case QMetaType::QDateTime: {
            const QPartialOrdering o = QVariant::compare(a, b);
            return o == QPartialOrdering::Less ? -1 : (o == QPartialOrdering::Greater ? 1 : 0);
        }
        case QMetaType::QByteArray:
            return a.toByteArray().compare(b.toByteArray());
        default:
            break;
        }
    }
    return VariantToFieldText(a).compare(VariantToFieldText(b));
}

} // namespace

void TDataSet::rebuildView(int AKeepRecord)
{
    FView.clear();
    FView.reserve(qsizetype(FRecords.size()));
    // Filtering needs both Filtered and a handler; Filtered alone shows every row.
    const bool filtering = FFiltered && FOnFilterRecord;
    for (int r = 0; r < int(FRecords.size()); ++r) {
        if (filtering) {
            FFilterRecord = r;
            bool keep = false;
            try {
                keep = FOnFilterRecord(*this);
            } catch (...) {
                // The marker is reset before rethrowing, so field reads go back to the cursor row.
                FFilterRecord = -1;
                throw;
            }
            FFilterRecord = -1;
            if (!keep)
                continue;
        }
        FView.append(r);
    }

    QList<QPair<int, bool>> keys; // field index, descending
    QString fields = FIndexFieldNames;
    bool descending = false;
    // A named index overrides FIndexFieldNames, and its Descending flag applies to every key
    // field.
    if (!FIndexName.isEmpty()) {
        const TIndexDef* def = FIndexDefs.Find(FIndexName);
        if (!def)
            throw EDatabaseError(QStringLiteral("Index '%1' not found").arg(FIndexName));
        fields = def->Fields;
        descending = def->Descending;
    }
    // Field lists are split on ";" and each name trimmed, so "a; b" sorts by a then b.
    for (const QString& name : fields.split(';', Qt::SkipEmptyParts)) {
        const int i = FFieldDefs.IndexOf(Trim(name));
        if (i < 0)
            throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(Trim(name)));
        keys.append({ i, descending });
    }
    if (!keys.isEmpty()) {
        // A stable sort keeps rows with equal keys in storage order.
        std::stable_sort(FView.begin(), FView.end(), [&](int x, int y) {
            for (const auto& [field, desc] : keys) {
                const int c = compareValues(FRecords[size_t(x)].at(field), FRecords[size_t(y)].at(field));
                if (c != 0)
                    return desc ? c > 0 : c < 0;
            }
            return false;
        });
    }

    if (FView.isEmpty()) {
        FPos = -1;
        return;
    }
    // The kept row's new place is used when it is still visible; otherwise the old position is
    // clamped, so FPos 7 in a view shrunk to 5 rows becomes 4.
    const int found = AKeepRecord >= 0 ? int(FView.indexOf(AKeepRecord)) : -1;
    if (found >= 0)
        FPos = found;
    else
        FPos = qBound(0, FPos, int(FView.size()) - 1);
}

void TDataSet::First()
{
    checkBrowseMode();
    FPos = FView.isEmpty() ? -1 : 0;
    FBof = true;
    FEof = FView.isEmpty();
}

void TDataSet::Last()
{
    checkBrowseMode();
    FPos = int(FView.size()) - 1;
    FBof = FView.isEmpty();
    FEof = true;
}

int TDataSet::MoveBy(int ADistance)
{
    checkBrowseMode();
    // Bof and Eof are set again only when the move hits an end.
    FBof = false;
    FEof = false;
    if (FView.isEmpty()) {
        FBof = true;
        FEof = true;
        return 0;
    }
    const int last = int(FView.size()) - 1;
    const int target = FPos + ADistance;
    int moved = ADistance;
    // The return value is the distance actually moved: from FPos 3 with last 4, MoveBy(5) moves 1
    // and sets Eof.
    if (target > last) {
        moved = last - FPos;
        FPos = last;
        FEof = true;
    } else if (target < 0) {
        moved = -FPos;
        FPos = 0;
        FBof = true;
    } else {
        FPos = target;
    }
    return moved;
}

void TDataSet::Next()
{
    MoveBy(1);
}

void TDataSet::Prior()
{
    MoveBy(-1);
}

int TDataSet::RecNo() const
{
    // RecNo is 1-based and is 0 when inactive or empty.
    return Active() && FPos >= 0 ? FPos + 1 : 0;
}

void TDataSet::setRecNo(int AValue)
{
    checkBrowseMode();
    if (FView.isEmpty())
        return;
    // Out-of-range numbers are clamped: 0 goes to the first row, and 99 in a 10-row view goes to
    // row 10.
    FPos = qBound(1, AValue, int(FView.size())) - 1;
    FBof = false;
    FEof = false;
}

void TDataSet::startInsert(bool AAppend)
{
    checkBrowseMode();
    // DoBeforeInsert can cancel; the dataset then stays in browse mode.
    if (!DoBeforeInsert())
        return;
    FBuffer = QVariantList(FieldCount());
    FAppending = AAppend;
    // Insert records the storage index under the cursor now, and Post puts the new row there.
    FInsertAt = AAppend ? -1 : currentRecord();
    FState = dsInsert;
}

void TDataSet::Append()
{
    startInsert(true);
}

void TDataSet::Insert()
{
    startInsert(false);
}

void TDataSet::Edit()
{
    CheckActive();
    if (FState == dsEdit || FState == dsInsert)
        return;
    // Edit on an empty dataset starts an append instead.
    if (FView.isEmpty()) {
        Append();
        return;
    }
    FBuffer = FRecords[size_t(currentRecord())];
    FState = dsEdit;
}

void TDataSet::Post()
{
    CheckActive();
    if (FState == dsEdit) {
        const int r = currentRecord();
        FRecords[size_t(r)] = FBuffer;
        FBuffer.clear();
        FState = dsBrowse;
        // Rebuilding with r keeps the cursor on the edited row even if sorting moves it; if the
        // filter now hides it, the position is clamped.
        rebuildView(r);
    } else if (FState == dsInsert) {
        int r = 0;
        // FInsertAt is -1 when Insert ran on an empty view, so the row is appended.
        if (FAppending || FInsertAt < 0) {
            FRecords.push_back(FBuffer);
            r = int(FRecords.size()) - 1;
        } else {
            FRecords.insert(FRecords.begin() + FInsertAt, FBuffer);
            r = FInsertAt;
        }
        FBuffer.clear();
        FState = dsBrowse;
        rebuildView(r);
    } else {
        return;
    }
    // After Post, Bof and Eof are true only when nothing is visible.
    FBof = FView.isEmpty();
    FEof = FView.isEmpty();
}

void TDataSet::Cancel()
{
    // Outside edit or insert, Cancel does nothing.
    if (FState == dsEdit || FState == dsInsert) {
        FBuffer.clear();
        FState = dsBrowse;
    }
}

void TDataSet::Delete()
{
    CheckActive();
    // Delete during an insert just discards the pending row.
    if (FState == dsInsert) {
        Cancel();
        return;
    }
    Cancel();
    if (FView.isEmpty())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    // The view is rebuilt without a kept row and the old position is clamped: deleting the 5th of
    // 5 rows at FPos 4 leaves FPos 3.
    const int pos = FPos;
    FRecords.erase(FRecords.begin() + currentRecord());
    rebuildView(-1);
    if (!FView.isEmpty())
        FPos = qMin(pos, int(FView.size()) - 1);
    FBof = FView.isEmpty();
    FEof = FView.isEmpty();
}

void TDataSet::setIndexName(const QString& AValue)
{
    FIndexName = AValue;
    // A non-empty index name clears the field list and vice versa; setting either to empty leaves
    // the other as it is.
    if (!AValue.isEmpty())
        FIndexFieldNames.clear();
    if (Active())
        rebuildView(currentRecord());
}

void TDataSet::setIndexFieldNames(const QString& AValue)
{
    FIndexFieldNames = AValue;
    if (!AValue.isEmpty())
        FIndexName.clear();
    if (Active())
        rebuildView(currentRecord());
}

void TDataSet::setFilter(const QString& AValue)
{
    // Text filter expressions are refused while filtering is on; rows can be filtered only through
    // the OnFilterRecord handler.
    if (FFiltered && !AValue.isEmpty())
        throw EDatabaseError(QStringLiteral("Expressões de filtro não são suportadas: %1").arg(AValue));
    FFilter = AValue;
}

void TDataSet::setFiltered(bool AValue)
{
    if (AValue && !FFilter.isEmpty())
        throw EDatabaseError(QStringLiteral("Expressões de filtro não são suportadas: %1").arg(FFilter));
    FFiltered = AValue;
    if (Active())
        rebuildView(currentRecord());
}

void TDataSet::setOnFilterRecord(std::function<bool(TDataSet&)> AHandler)
{
    FOnFilterRecord = std::move(AHandler);
    // The view is rebuilt only when the new handler would be used.
    if (Active() && FFiltered)
        rebuildView(currentRecord());
}
