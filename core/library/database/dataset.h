#pragma once

#include "core/library/database/dataset_state.h"
#include "core/library/json/json.h"
#include "core/runtime/db.h"
#include "core/runtime/json.h"
#include "core/runtime/query.h"

#include <QHash>
#include <QPointer>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

// Which query kind a wrapper runs its statements through. Every connection here is a
// Qt one, run by TLibQuery in the place of the FireDAC query; there is no dbExpress.
enum TFramework { fwDBExpress, fwFiredac };

// Feeds an in-memory dataset from its source query: opening the dataset runs the
// query, and every row moves into the dataset.
class TDataSetProvider : public QObject
{
    Q_OBJECT
public:
    explicit TDataSetProvider(QObject* AOwner = nullptr)
        : QObject(AOwner)
    {
    }

    TDataSet* DataSet() const { return FDataSet.data(); }
    void setDataSet(TDataSet* AValue) { FDataSet = AValue; }

private:
    QPointer<TDataSet> FDataSet;
};

// The system's working dataset: an in-memory result fed by an internal query on a
// connection, a fluent SQL builder that writes select, insert, update, upsert and
// delete statements in a fixed layout, the record hash the id dictionary stores, and
// JSON and CSV exports.
//
// Values from outside go to the engine as bound parameters: ":name" markers in the
// statement, filled through DataSetQueryFD()->ParamByName or ExecuteSQL's values. A
// statement with markers never runs without values.
class TLibDataSet : public TDataSet, public IJSONDataSet
{
    Q_OBJECT
public:
    // Creates its own query on the connection. Throws "Tecnologia de conexão não
    // implementada: " + the driver when the connection has no usable driver.
    TLibDataSet(QObject* AOwner, const TDataSetConnection& AConnection);
    // Takes over an existing query (a TLibQuery) and its connection; the query then
    // belongs to the wrapper.
    TLibDataSet(QObject* AOwner, TDataSet* ADataSet);
    ~TLibDataSet() override;

    // A wrapper on the default connection; throws when none was set.
    static TLibDataSet* New(QObject* AOwner);
    static void setDefaultConnection(const TDataSetConnection& AConnection);
    static QSqlDatabase DefaultConnection();

    TFramework Framework() const { return FFramework; }
    QSqlDatabase Connection() const { return FConnection; }
    TDataSet* DataSetQuery() const { return FDataSet; }
    TLibQuery* DataSetQueryFD() const { return FFramework == fwFiredac ? FDataSet : nullptr; }
    // There is no dbExpress query here: always none.
    TDataSet* DataSetQueryDBX() const { return nullptr; }

    // Closes; empties the statement, the builder lists, the declared parameter types
    // and the dataset's own parameters; limit and page 0.
    TLibDataSet* Reset();

    // Builder: every adder ignores empty text and returns the wrapper.
    TLibDataSet* AddField(const QString& AValue);
    TLibDataSet* AddField(const QString& AField, const QString& AValue);
    TLibDataSet* AddValue(const QString& AValue);
    // Both or neither: a field and its value (an SQL literal or a ":name" marker).
    TLibDataSet* AddValue(const QString& AField, const QString& AValue);
    TLibDataSet* AddValueNull();
    TLibDataSet* AddValueNull(const QString& AField);
    TLibDataSet* AddTable(const QString& AValue);
    TLibDataSet* AddWhere(const QString& AValue);
    TLibDataSet* AddGroupBy(const QString& AValue);
    TLibDataSet* AddHaving(const QString& AValue);
    TLibDataSet* AddOrderBy(const QString& AValue);
    // Declares a parameter's type, applied when a statement is prepared; a name
    // declared twice throws.
    TLibDataSet* AddParam(const QString& AName, TFieldType AType);
    // Appends a line to the internal query's statement.
    TLibDataSet* AddSQL(const QString& AValue);
    TLibDataSet* setLimit(int AValue);
    TLibDataSet* setPage(int AValue);

    QStringList& SQL() { return FDataSet->SQL(); }
    // The builder's field list; the result fields are TDataSet::Fields().
    QStringList& Fields() { return FFields; }
    QStringList& Values() { return FValues; }
    QStringList& Tables() { return FTables; }
    QStringList& Where() { return FWhere; }
    QStringList& GroupBy() { return FGroupBy; }
    QStringList& Having() { return FHaving; }
    QStringList& OrderBy() { return FOrderBy; }
    const QHash<QString, TFieldType>& ParamsSQL() const { return FParamsSQL; }
    bool AllowInclusionOfRecords() const { return FAllowInclusionOfRecords; }
    void setAllowInclusionOfRecords(bool AValue) { FAllowInclusionOfRecords = AValue; }
    TLibDataSetState* Objects() const { return FObjects.get(); }
    int Limit() const { return FLimit; }
    int Page() const { return FPage; }
    // The dataset's own parameters: handed by name to the query when the dataset opens.
    TParams& Params() { return FParams; }

    // Each writes its statement into the internal query, applies the declared parameter
    // types, prepares it and returns the text (every line followed by CR LF).
    QString PrepareSelect();
    QString PrepareInsert();
    QString PrepareUpdate();
    QString PrepareUpdateOrInsert();
    QString PrepareDelete();

    // PrepareSelect, then every row into memory.
    TLibDataSet* ExecuteSelect();
    // The prepare operation, then the text runs without parameter values.
    TLibDataSet* ExecuteInsert();
    TLibDataSet* ExecuteUpdate();
    TLibDataSet* ExecuteUpdateOrInsert();
    TLibDataSet* ExecuteDelete();

    // Runs a statement on the connection with positional values for its parameters;
    // the rows affected. Without values, a statement that holds markers is refused.
    int ExecuteSQL(const QString& ASQL, const QVariantList& AParams);
    TLibDataSet* ExecuteSQL(const QString& ASQL);
    // Runs a statement through a temporary query; 0.
    int ExecuteDirect(const QString& SQL);

    // The first field of the first row where AFieldKey = AValueKey (an SQL literal);
    // AResultDefault when there is none, it is null, or AValueKey is blank.
    QVariant FindValue(const QString& AFieldKey, const QString& AFieldResult, const QString& ATable,
        const QString& AValueKey, const QVariant& AResultDefault);
    // The same for a filter, which is upper-cased with every "WHERE" removed.
    QVariant FindValue(
        const QString& AFieldResult, const QString& ATable, const QString& AFilter, const QVariant& AResultDefault);

    // SHA-256 (64 lower-case hex digits) of the current record's values as text, joined
    // by "|" with delimited-text quoting.
    QString Hash() const;
    // Every record from the first (the current one is kept); none when there is none.
    std::optional<TJSON> ToJSONArray();
    // The current record; none when there is none.
    std::optional<TJSON> ToJSONObject() const;
    // The same as text with every character below 32 or above 127 escaped; "[]"/"{}" for none.
    QString ToJSONArrayString();
    QString ToJSONObjectString() const;
    // A header and the records from the current one to the end; leaves the dataset at its end.
    QString ToCSV(const QString& ADelimiter);
    // Adds one record per JSON object (arrays walked, nested ones too); the dataset must
    // be open with its fields, and AllowInclusionOfRecords on for records to be added.
    void LoadFromJSON(const TJSON& AJSON);

    // The dataset as TLibJSON's record exports see it.
    bool DataSetActive() const override { return Active(); }
    void DataSetOpen() override { Open(); }
    void DataSetFirst() override { First(); }
    void DataSetNext() override { Next(); }
    bool DataSetEof() const override { return Eof(); }
    int DataSetFieldCount() const override { return FieldCount(); }
    QString DataSetFieldName(int AIndex) const override { return Field(AIndex)->FieldName(); }
    QString DataSetFieldText(int AIndex) const override { return Field(AIndex)->AsString(); }

    // An error from writing the in-memory changes back: the message, two line breaks
    // and the internal query's statement.
    [[noreturn]] void DoReconcileError(const QString& AMessage) const;

    // "_" + the current time as "ddmmyyyyhhMMss" + a random number below 99999; the
    // random generator is reseeded from the clock first.
    static QString UniqueSuffix();

protected:
    void DoBeforeOpen() override;
    void DoAfterClose() override;
    bool DoBeforeInsert() override;
    void InternalOpen() override;

private:
    void InitializeDataSet(const QString& ASuffix);
    void ClearSQL();
    void AddSQLSection(const QString& AKeyword, const QStringList& AList, const QString& ASeparator,
        const QString& AClosing = QString());
    void AddSQLPairs(const QString& AKeyword, const QStringList& AFields, const QString& ASeparator,
        const QString& AClosing, const QString& AOperator, const QStringList& AValues);
    QString FinishPrepare();
    void addRecordFromJSON(const TJSON& AObject);

    TFramework FFramework = fwFiredac;
    QSqlDatabase FConnection;
    TLibQuery* FDataSet = nullptr;
    TDataSetProvider* FProvider = nullptr;
    QPointer<TDataSetProvider> FProviderLink;
    QStringList FFields;
    QStringList FValues;
    QStringList FTables;
    QStringList FOrderBy;
    QStringList FWhere;
    QStringList FGroupBy;
    QStringList FHaving;
    QHash<QString, TFieldType> FParamsSQL;
    bool FAllowInclusionOfRecords = true;
    std::unique_ptr<TLibDataSetState> FObjects;
    int FLimit = 0;
    int FPage = 0;
    TParams FParams;
};

// One-shot operations on a connection the caller holds: each creates a wrapper, uses it
// once and frees it, also when the work throws.
class TLibDataSetUtils
{
public:
    TLibDataSetUtils() = delete;

    // The statement runs unchanged; the rows affected.
    static int ExecuteSQL(const TDataSetConnection& AConnection, const QString& ASQL);
    static int ExecuteSQL(const TDataSetConnection& AConnection, const QString& ASQL, const QVariantList& AParams);
    static int ExecuteDirect(const TDataSetConnection& AConnection, const QString& ASQL);

    // AFilter is a condition without "Where"; empty for none. Engine errors (a missing
    // table) pass on.
    static int Count(const TDataSetConnection& AConnection, const QString& ATableName, const QString& AFilter);
    static double Sum(const TDataSetConnection& AConnection, const QString& AFieldName, const QString& ATableName,
        const QString& AFilter);
    // Null (an invalid QVariant) when no row qualifies.
    static QVariant Max(const TDataSetConnection& AConnection, const QString& AFieldName, const QString& ATableName,
        const QString& AFilter);
    static QVariant Min(const TDataSetConnection& AConnection, const QString& AFieldName, const QString& ATableName,
        const QString& AFilter);

    static QVariant FindValue(const TDataSetConnection& AConnection, const QString& AFieldKey,
        const QString& AFieldResult, const QString& ATable, const QString& AValueKey, const QVariant& AResultDefault);
    static QVariant FindValue(const TDataSetConnection& AConnection, const QString& AFieldResult, const QString& ATable,
        const QString& AFilter, const QVariant& AResultDefault);

    // ASQL runs as it is; the first row / all rows, none when there is no row.
    static std::optional<TJSON> SelectToJSONObject(const TDataSetConnection& AConnection, const QString& ASQL);
    static std::optional<TJSON> SelectToJSONArray(const TDataSetConnection& AConnection, const QString& ASQL);
    // The same with positional values for the statement's parameters.
    static std::optional<TJSON> SelectToJSONObject(
        const TDataSetConnection& AConnection, const QString& ASQL, const QVariantList& AParams);
    static std::optional<TJSON> SelectToJSONArray(
        const TDataSetConnection& AConnection, const QString& ASQL, const QVariantList& AParams);
    // "{}" / "[]" when there is no row.
    static QString SelectToJSONObjectString(const TDataSetConnection& AConnection, const QString& ASQL);
    static QString SelectToJSONArrayString(const TDataSetConnection& AConnection, const QString& ASQL);
    static QString SelectToCSV(const TDataSetConnection& AConnection, const QString& ASQL, const QString& ADelimiter);

    // "a, b" and "1, 'x'" give "a = 1, b = 'x'"; quoted values keep their commas;
    // AOffset skips that many leading pairs.
    static QString ConcatenateFieldsAndValues(const QString& AFields, const QString& AValues, int AOffset);
};
