#pragma once

#include "core/runtime/datetime.h"
#include "core/runtime/exception.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

// The in-memory dataset, its fields and statement parameters: the data-access layer
// that the database units stand on. Every result is held in memory, so a dataset can
// be walked, searched and exported after its statement and connection are gone.

// A dataset or field operation that cannot be done (closed dataset, unknown field or
// parameter, wrong state), or an error reported by the database engine.
LIB_EXCEPTION_KIND(EDatabaseError, Exception)

// The kinds of a field or parameter, in the order the platform numbers them.
enum TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftOraBlob,
    ftOraClob,
    ftVariant,
    ftInterface,
    ftIDispatch,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd,
    ftFixedWideChar,
    ftWideMemo,
    ftOraTimeStamp,
    ftOraInterval,
    ftLongWord,
    ftShortint,
    ftByte,
    ftExtended,
    ftConnection,
    ftParams,
    ftStream,
    ftTimeStampOffset,
    ftObject,
    ftSingle
};

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// The kind of value a field type holds once fetched.
bool IsTextFieldType(TFieldType AType);
bool IsIntegerFieldType(TFieldType AType);
// Qt's integer value types, as the platform sorts them: the ordinal ones (char, short, int
// and long, signed or not) and the 64-bit ones (long long, signed or not).
bool IsOrdinalMetaType(int ATypeId);
bool IsInt64MetaType(int ATypeId);
// Binary floating-point kinds (not the decimal ones).
bool IsFloatFieldType(TFieldType AType);
bool IsDecimalFieldType(TFieldType AType);
bool IsBlobFieldType(TFieldType AType);

// A value converted to a field or parameter type: texts, whole numbers (qint64),
// doubles, Booleans, QDate, QTime, QDateTime, bytes; null stays null. Throws
// EConvertError when the value does not convert.
QVariant ConvertToFieldType(const QVariant& AValue, TFieldType AType);
// A value as the platform's text conversion of a field writes it, under the fixed
// regional settings: 12.5 as "12,5", dates in the short date format, Booleans as
// "True"/"False", bytes as their Windows-1252 characters, null as empty text.
QString VariantToFieldText(const QVariant& AValue);

struct TFieldDef
{
    QString Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
};

class TFieldDefs : public QList<TFieldDef>
{
public:
    void Add(const QString& AName, TFieldType ADataType, int ASize = 0)
    {
        append(TFieldDef { AName, ADataType, ASize });
    }
    int Count() const { return int(size()); }
    void Clear() { clear(); }
    // Position of the definition whose name equals AName without regard to case; -1.
    int IndexOf(const QString& AName) const;
};

struct TIndexDef
{
    QString Name;
    QString Fields; // field names separated by ";"
    bool Descending = false;
};

class TIndexDefs : public QList<TIndexDef>
{
public:
    void Add(const QString& AName, const QString& AFields, bool ADescending = false)
    {
        append(TIndexDef { AName, AFields, ADescending });
    }
    int Count() const { return int(size()); }
    void Clear() { clear(); }
    const TIndexDef* Find(const QString& AName) const;
};

class TDataSet;

// One column of an open dataset; its value is the current record's.
class TField
{
public:
    TField(TDataSet* ADataSet, int AIndex, const TFieldDef& ADef);

    TDataSet* DataSet() const { return FDataSet; }
    int Index() const { return FIndex; }
    const QString& FieldName() const { return FFieldName; }
    TFieldType DataType() const { return FDataType; }
    int Size() const { return FSize; }

    const QVariant& Value() const;
    // Only while the dataset is being edited or inserted; converts to the field type.
    void setValue(const QVariant& AValue);
    bool IsNull() const;
    void Clear() { setValue(QVariant()); }

    // Conversions throw EConvertError when the value cannot be read as asked; a null
    // value reads as empty text, 0, false or no date.
    QString AsString() const;
    int AsInteger() const;
    qint64 AsLargeInt() const;
    double AsFloat() const;
    bool AsBoolean() const;
    TDateTime AsDateTime() const;
    QByteArray AsBytes() const;

    void setAsString(const QString& AValue) { setValue(AValue); }
    void setAsInteger(int AValue) { setValue(qint64(AValue)); }
    void setAsLargeInt(qint64 AValue) { setValue(AValue); }
    void setAsFloat(double AValue) { setValue(AValue); }
    void setAsBoolean(bool AValue) { setValue(AValue); }
    void setAsDateTime(TDateTime AValue);

private:
    TDataSet* FDataSet;
    int FIndex;
    QString FFieldName;
    TFieldType FDataType;
    int FSize;
};

// A statement parameter. A parameter must be given a value (Clear gives NULL) before
// the statement runs; its declared type decides how the value is sent.
class TParam
{
public:
    explicit TParam(const QString& AName = QString(), TFieldType ADataType = ftUnknown)
        : FName(AName)
        , FDataType(ADataType)
    {
    }

    const QString& Name() const { return FName; }
    TFieldType DataType() const { return FDataType; }
    void setDataType(TFieldType AType) { FDataType = AType; }
    // Whether a value (or NULL through Clear) was given.
    bool Bound() const { return FBound; }

    const QVariant& Value() const { return FValue; }
    void setValue(const QVariant& AValue);
    bool IsNull() const { return FValue.isNull(); }
    void Clear();

    QString AsString() const { return VariantToFieldText(FValue); }
    void setAsString(const QString& AValue) { assign(AValue, ftWideString); }
    void setAsInteger(int AValue) { assign(qint64(AValue), ftInteger); }
    void setAsLargeInt(qint64 AValue) { assign(AValue, ftLargeint); }
    void setAsFloat(double AValue) { assign(AValue, ftFloat); }
    void setAsBoolean(bool AValue) { assign(AValue, ftBoolean); }
    void setAsDateTime(TDateTime AValue);
    void setAsDate(TDateTime AValue);
    void setAsTime(TDateTime AValue);

    // The value as it is handed to the engine: converted to the declared type, a typed
    // null for NULL.
    QVariant BindValue() const;

private:
    void assign(const QVariant& AValue, TFieldType AType);

    QString FName;
    TFieldType FDataType;
    QVariant FValue;
    bool FBound = false;
};

class TParams
{
public:
    TParams() = default;
    TParams(const TParams&) = delete;
    TParams& operator=(const TParams&) = delete;

    int Count() const { return int(FItems.size()); }
    TParam* Items(int AIndex) const;
    TParam* CreateParam(TFieldType ADataType, const QString& AName);
    // Names compared without regard to case; ParamByName throws when there is none.
    TParam* FindParam(const QString& AName) const;
    TParam* ParamByName(const QString& AName) const;
    void Clear() { FItems.clear(); }
    // Makes the list the given parameters, in order (an empty name is an unnamed one):
    // a parameter whose name was there already keeps its value and type, and so does
    // the n-th unnamed one.
    void Rebuild(const QStringList& ANames);

private:
    std::vector<std::unique_ptr<TParam>> FItems;
};

// An in-memory table with a cursor. Open loads the records (InternalOpen; a plain
// dataset opens empty on its FieldDefs), Close drops them. The cursor reports its ends
// as the platform does: Bof right after opening or First, Eof after a move past the
// last record or Last; both on an empty dataset.
class TDataSet : public QObject
{
    Q_OBJECT
public:
    explicit TDataSet(QObject* AOwner = nullptr);
    ~TDataSet() override;

    void Open();
    void Close();
    bool Active() const { return FState != dsInactive; }
    void setActive(bool AValue);
    TDataSetState State() const { return FState; }
    // Opens an empty dataset on the current FieldDefs.
    void CreateDataSet();

    TFieldDefs& FieldDefs() { return FFieldDefs; }
    const TFieldDefs& FieldDefs() const { return FFieldDefs; }
    const QList<TField*>& Fields() const { return FFieldList; }
    int FieldCount() const { return int(FFieldList.size()); }
    TField* Field(int AIndex) const;
    // Field names are compared without regard to case (engines differ in the case they
    // report); FieldByName throws when there is none.
    TField* FindField(const QString& AName) const;
    TField* FieldByName(const QString& AName) const;

    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int ADistance);
    bool Bof() const { return FBof; }
    bool Eof() const { return FEof; }
    bool IsEmpty() const { return FView.isEmpty(); }
    int RecordCount() const { return Active() ? int(FView.size()) : 0; }
    // 1-based position of the current record; 0 when there is none.
    int RecNo() const;
    void setRecNo(int AValue);

    // Editing. An insert that DoBeforeInsert refuses is dropped silently.
    void Append();
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();

    // Order by a named index of IndexDefs, or by field names ("a;b", ascending).
    QString IndexName() const { return FIndexName; }
    void setIndexName(const QString& AValue);
    QString IndexFieldNames() const { return FIndexFieldNames; }
    void setIndexFieldNames(const QString& AValue);
    TIndexDefs& IndexDefs() { return FIndexDefs; }

    // Filtering runs OnFilterRecord for each record while Filtered is on. Filter
    // expressions in text are not evaluated: a non-empty Filter text with Filtered on
    // is refused with an error.
    QString Filter() const { return FFilter; }
    void setFilter(const QString& AValue);
    bool Filtered() const { return FFiltered; }
    void setFiltered(bool AValue);
    void setOnFilterRecord(std::function<bool(TDataSet&)> AHandler);

    // The current record's value of a column (the edit buffer while editing).
    const QVariant& CurrentValue(int AIndex) const;
    void SetCurrentValue(int AIndex, const QVariant& AValue);

    // Hands the columns and records over to a dataset that is opening (without copying
    // them) and closes this one.
    void MoveDataTo(TDataSet& ATarget);

protected:
    virtual void DoBeforeOpen() { }
    virtual void DoAfterClose() { }
    // false refuses an insert.
    virtual bool DoBeforeInsert() { return true; }
    // Loads the records and FieldDefs of an opening dataset. The default keeps the
    // FieldDefs and records it has (empty unless given through SetData).
    virtual void InternalOpen() { }
    virtual void InternalClose() { }

    // Gives the dataset its columns and records (before or while opening).
    void SetData(const TFieldDefs& ADefs, std::vector<QVariantList>&& ARecords);
    void CheckActive() const;

private:
    void createFields();
    void rebuildView(int AKeepRecord);
    void checkBrowseMode();
    void startInsert(bool AAppend);
    int currentRecord() const;

    TDataSetState FState = dsInactive;
    TFieldDefs FFieldDefs;
    TIndexDefs FIndexDefs;
    std::vector<std::unique_ptr<TField>> FFieldStore;
    QList<TField*> FFieldList;
    std::vector<QVariantList> FRecords;
    // Record numbers in cursor order (index and filter applied).
    QList<int> FView;
    int FPos = -1;
    bool FBof = true;
    bool FEof = true;
    QVariantList FBuffer;
    bool FAppending = false;
    int FInsertAt = -1;
    QString FIndexName;
    QString FIndexFieldNames;
    QString FFilter;
    bool FFiltered = false;
    std::function<bool(TDataSet&)> FOnFilterRecord;
    // While the filter handler runs, the cursor reads this record.
    int FFilterRecord = -1;
};
