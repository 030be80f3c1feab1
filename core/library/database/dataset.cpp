/*
 * Wraps a TLibQuery behind a TDataSetProvider. Opening the dataset copies its own parameters into
 * the query, reopens the query and moves the query's rows into this dataset. A fluent builder
 * collects fields, values, tables, where, group, having and order lines, and typed parameters. The
 * Prepare* methods clear the query and assemble those lists into its SQL lines, then type the
 * parameters and prepare the query. Results can be exported as JSON, CSV or a SHA-256 record hash,
 * and JSON records can be loaded back. TLibDataSetUtils runs one-shot calls on a temporary
 * dataset. New uses a process-wide default connection, which setDefaultConnection must set first.
 */
#include "core/library/database/dataset.h"

#include "core/library/strings/strings.h"
#include "core/runtime/engine.h"
#include "core/runtime/random.h"
#include "core/runtime/sysutils.h"
#include "core/runtime/text.h"

#include <QCryptographicHash>
#include <cmath>

namespace {

const QString CRLF = QStringLiteral("\r\n");

// This function-local static is shared by every dataset in the process. It stays invalid until
// setDefaultConnection assigns it, and New checks for that.
QSqlDatabase& defaultConnection()
{
    static QSqlDatabase connection;
    return connection;
}

// Delimited-text rule of the record hash: a text holding a blank, a control character,
// a double quote or "|" is quoted, inner quotes doubled. The scan stops at the first
// such character, and a U+0000 there leaves the text unquoted.
bool needsQuotes(const QString& AText)
{
    for (const QChar c : AText) {
        const char16_t u = c.unicode();
        if (u <= 0x20 || u == '"' || u == '|')
            return u != 0;
    }
    return false;
}

// Example: the text a"b becomes "a""b". The quote at index 1 copies a" and adds a second quote,
// then the rest (b) and the closing quote are appended.
void appendQuoted(QString& AOut, const QString& AText)
{
    AOut += '"';
    qsizetype start = 0;
    // Copied in runs, each inner double quote doubled.
    for (qsizetype quote = AText.indexOf('"'); quote >= 0; quote = AText.indexOf('"', quote + 1)) {
        AOut += QStringView(AText).mid(start, quote + 1 - start);
        AOut += '"';
        start = quote + 1;
    }
    AOut += QStringView(AText).mid(start);
    AOut += '"';
}

TJSON fieldToJSON(const TField* AField)
{
    const QVariant& v = AField->Value();
    if (v.isNull()) {
        // The converter reads a floating field as a number, so a null one gives 0.
        if (IsFloatFieldType(AField->DataType()))
            return 0;
        return nullptr;
    }
    // A currency field is written as text using the "0.00##" pattern (two to four decimals), so
    // 12.5 gives "12.50". Currency values never reach the number cases below.
    if (AField->DataType() == ftCurrency)
        return LibJson::str(FormatFloat(QStringLiteral("0.00##"), AField->AsFloat()));
    switch (v.typeId()) {
    case QMetaType::QString:
        return LibJson::str(v.toString());
    case QMetaType::LongLong:
        return v.toLongLong();
    case QMetaType::Double: {
        const double d = v.toDouble();
        // Whole values are written as integers, as the platform writes its numbers.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9007199254740992.0)
            return qint64(d);
        return d;
    }
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::QDate:
        return LibJson::str(v.toDate().toString(QStringLiteral("yyyy-MM-dd")));
    case QMetaType::QTime:
        return LibJson::str(v.toTime().toString(QStringLiteral("hh:mm:ss")));
    case QMetaType::QDateTime:
        return LibJson::str(v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    case QMetaType::QByteArray:
        return LibJson::str(QString::fromLatin1(v.toByteArray().toBase64()));
    default:
        return LibJson::fromVariant(v);
    }
}

// Keys are the field names. If two fields share a name, operator[] keeps the later field's value.
TJSON recordToJSON(const TDataSet& ADataSet)
{
    TJSON object = TJSON::object();
    for (const TField* f : ADataSet.Fields())
        object[LibJson::str(f->FieldName())] = fieldToJSON(f);
    return object;
}

// JSON kinds are checked in this order: null, Boolean, integral number, other number, string. A
// string is read with the "." decimal separator when the field is real or decimal, and decoded
// from base64 when the field is a blob. Arrays and objects end up as their JSON text.
QVariant jsonToValue(const TJSON& AValue, TFieldType AType)
{
    if (AValue.is_null())
        return QVariant();
    if (AValue.is_boolean())
        return AValue.get<bool>();
    if (const std::optional<qint64> integer = LibJson::toInt64(AValue))
        return QVariant(*integer);
    if (AValue.is_number())
        return AValue.get<double>();
    if (AValue.is_string()) {
        const QString s = LibJson::qstr(AValue.get<std::string>());
        if (IsFloatFieldType(AType) || IsDecimalFieldType(AType)) {
            bool ok = false;
            const double d = s.toDouble(&ok);
            if (ok)
                return d;
        }
        if (IsBlobFieldType(AType))
            return QByteArray::fromBase64(s.toLatin1());
        return s;
    }
    return LibJson::toQString(AValue);
}

} // namespace

// ------------------------------------------------------------------- construction

TLibDataSet::TLibDataSet(QObject* AOwner, const TDataSetConnection& AConnection)
    : TDataSet(AOwner)
    , FConnection(AConnection.Database())
{
    // The suffix is made before the validity check so both constructors name their parts the same
    // way. An invalid connection raises with its driver name, or "QSqlDatabase" when the driver
    // name is empty.
    const QString suffix = UniqueSuffix();
    if (!FConnection.isValid()) {
        const QString driver = FConnection.driverName();
        throw Exception(QStringLiteral("Tecnologia de conexão não implementada: ")
            + (driver.isEmpty() ? QStringLiteral("QSqlDatabase") : driver));
    }
    FFramework = fwFiredac;
    FDataSet = new TLibQuery(this);
    FDataSet->setConnection(FConnection);
    FDataSet->setObjectName(QStringLiteral("FQuery") + suffix);
    InitializeDataSet(suffix);
}

TLibDataSet::TLibDataSet(QObject* AOwner, TDataSet* ADataSet)
    : TDataSet(AOwner)
{
    // Only a TLibQuery is accepted. The dataset takes the query over by reparenting it, and its
    // destructor deletes the query.
    TLibQuery* query = qobject_cast<TLibQuery*>(ADataSet);
    if (!query)
        throw Exception(QStringLiteral("Tecnologia de conexão não implementada em ")
            + QString::fromLatin1(metaObject()->className()));
    FFramework = fwFiredac;
    FDataSet = query;
    FDataSet->setParent(this);
    FConnection = query->Connection();
    InitializeDataSet(UniqueSuffix());
}

TLibDataSet::~TLibDataSet()
{
    // Exceptions from Close are swallowed because destructors must not throw. The state object and
    // the provider, which refers to the query, are released before the query itself.
    try {
        Close();
    } catch (...) {
    }
    FObjects.reset();
    delete FProvider;
    delete FDataSet;
}

// This must run after FDataSet is set, because Reset closes the dataset and clears the query's
// SQL.
void TLibDataSet::InitializeDataSet(const QString& ASuffix)
{
    FAllowInclusionOfRecords = true;
    FProvider = new TDataSetProvider();
    FProvider->setObjectName(QStringLiteral("FProvider") + ASuffix);
    FProvider->setDataSet(FDataSet);
    setObjectName(QStringLiteral("LibDataSet") + ASuffix);
    FProviderLink = FProvider;
    FObjects = std::make_unique<TLibDataSetState>(this);
    Reset();
}

TLibDataSet* TLibDataSet::New(QObject* AOwner)
{
    if (!defaultConnection().isValid())
        throw Exception(QStringLiteral("Não foi informado um Connection padrão."));
    return new TLibDataSet(AOwner, defaultConnection());
}

void TLibDataSet::setDefaultConnection(const TDataSetConnection& AConnection)
{
    defaultConnection() = AConnection.Database();
}

QSqlDatabase TLibDataSet::DefaultConnection()
{
    return defaultConnection();
}

QString TLibDataSet::UniqueSuffix()
{
    // The generator is reseeded on every call. The suffix is "_" followed by the current date and
    // time to the second and a random number, so two datasets made in the same second differ only
    // by that number.
    LibRandom::Randomize();
    return QStringLiteral("_") + FormatDateTimeNow(QStringLiteral("ddmmyyyyhhMMss"))
        + QString::number(LibRandom::Random(99999));
}

// ---------------------------------------------------------------------- events

void TLibDataSet::DoBeforeOpen()
{
    // The provider link is restored before every open, so InternalOpen always finds a source.
    FProviderLink = FProvider;
}

void TLibDataSet::DoAfterClose()
{
    // Clearing the index and filter on close means the next open starts without the previous
    // statement's index or filter.
    setIndexName(QString());
    IndexDefs().Clear();
    setFiltered(false);
    setFilter(QString());
}

bool TLibDataSet::DoBeforeInsert()
{
    // Returning false refuses Append and Insert. addRecordFromJSON detects the refusal by checking
    // the state after calling Append.
    return FAllowInclusionOfRecords;
}

void TLibDataSet::InternalOpen()
{
    TDataSet* source = FProviderLink ? FProviderLink->DataSet() : nullptr;
    if (!source)
        throw EDatabaseError(QStringLiteral("Missing data provider or data packet"));
    // Parameters are copied only when the source is this dataset's own query, and only those whose
    // names exist in the query. Their data types are always copied, but their values are copied
    // only when bound.
    if (FDataSet && source == FDataSet) {
        for (int i = 0; i < FParams.Count(); ++i) {
            const TParam* own = FParams.Items(i);
            if (TParam* p = FDataSet->Params().FindParam(own->Name())) {
                p->setDataType(own->DataType());
                if (own->Bound())
                    p->setValue(own->Value());
            }
        }
    }
    // The source is closed and reopened so that it runs again with the copied parameters before
    // its rows are moved here.
    source->Close();
    source->Open();
    source->MoveDataTo(*this);
}

void TLibDataSet::DoReconcileError(const QString& AMessage) const
{
    throw Exception(AMessage + CRLF + CRLF + FDataSet->SQLText());
}

// ------------------------------------------------------------------------ builder

TLibDataSet* TLibDataSet::Reset()
{
    // Close and ClearSQL run first so that no open result or prepared statement outlives the
    // builder lists being cleared. Limit and page go back to 0, which means no paging.
    Close();
    ClearSQL();
    FFields.clear();
    FValues.clear();
    FTables.clear();
    FOrderBy.clear();
    FWhere.clear();
    FGroupBy.clear();
    FHaving.clear();
    FParamsSQL.clear();
    FParams.Clear();
    FLimit = 0;
    FPage = 0;
    return this;
}

TLibDataSet* TLibDataSet::AddField(const QString& AValue)
{
    if (!AValue.isEmpty())
        FFields.append(AValue);
    return this;
}

TLibDataSet* TLibDataSet::AddField(const QString& AField, const QString& AValue)
{
    return AddValue(AField, AValue);
}

TLibDataSet* TLibDataSet::AddValue(const QString& AValue)
{
    if (!AValue.isEmpty())
        FValues.append(AValue);
    return this;
}

// Nothing is added unless both strings are non-empty, which keeps FFields and FValues the same
// length for the pairs of PrepareUpdate.
TLibDataSet* TLibDataSet::AddValue(const QString& AField, const QString& AValue)
{
    if (!AField.isEmpty() && !AValue.isEmpty()) {
        FFields.append(AField);
        FValues.append(AValue);
    }
    return this;
}

// This adds to FValues only, for statements whose fields were added separately with AddField.
TLibDataSet* TLibDataSet::AddValueNull()
{
    FValues.append(QStringLiteral("Null"));
    return this;
}

TLibDataSet* TLibDataSet::AddValueNull(const QString& AField)
{
    return AddValue(AField, QStringLiteral("Null"));
}

TLibDataSet* TLibDataSet::AddTable(const QString& AValue)
{
    if (!AValue.isEmpty())
        FTables.append(AValue);
    return this;
}

TLibDataSet* TLibDataSet::AddWhere(const QString& AValue)
{
    if (!AValue.isEmpty())
        FWhere.append(AValue);
    return this;
}

TLibDataSet* TLibDataSet::AddGroupBy(const QString& AValue)
{
    if (!AValue.isEmpty())
        FGroupBy.append(AValue);
    return this;
}

TLibDataSet* TLibDataSet::AddHaving(const QString& AValue)
{
    if (!AValue.isEmpty())
        FHaving.append(AValue);
    return this;
}

TLibDataSet* TLibDataSet::AddOrderBy(const QString& AValue)
{
    if (!AValue.isEmpty())
        FOrderBy.append(AValue);
    return this;
}

TLibDataSet* TLibDataSet::AddParam(const QString& AName, TFieldType AType)
{
    // An empty name or an unknown type is ignored silently. A name already present raises.
    if (AName.isEmpty() || AType == ftUnknown)
        return this;
    if (FParamsSQL.contains(AName))
        throw Exception(QStringLiteral("Duplicates not allowed"));
    FParamsSQL.insert(AName, AType);
    return this;
}

TLibDataSet* TLibDataSet::AddSQL(const QString& AValue)
{
    // These lines go straight into the query's SQL, and any later Prepare* call wipes them through
    // ClearSQL.
    if (!AValue.isEmpty())
        FDataSet->SQL().append(AValue);
    return this;
}

TLibDataSet* TLibDataSet::setLimit(int AValue)
{
    FLimit = AValue;
    return this;
}

TLibDataSet* TLibDataSet::setPage(int AValue)
{
    FPage = AValue;
    return this;
}

// --------------------------------------------------------------------- statements

void TLibDataSet::ClearSQL()
{
    Close();
    FDataSet->setSQLText(QString());
    // Unprepare makes the next Prepare parse the new text instead of reusing the old statement.
    FDataSet->Unprepare();
}

// Example: the keyword "Select", the list [A, B] and the separator "," give the lines "Select", "
// A," and "    B". An empty list adds nothing, not even the keyword, and an empty keyword still
// adds an empty line.
void TLibDataSet::AddSQLSection(
    const QString& AKeyword, const QStringList& AList, const QString& ASeparator, const QString& AClosing)
{
    if (AList.isEmpty())
        return;
    QStringList& sql = FDataSet->SQL();
    sql.append(AKeyword);
    for (qsizetype i = 0; i < AList.size(); ++i)
        sql.append(QStringLiteral("    ") + AList.at(i) + (i < AList.size() - 1 ? ASeparator : QString()));
    if (!AClosing.isEmpty())
        sql.append(AClosing);
}

void TLibDataSet::AddSQLPairs(const QString& AKeyword, const QStringList& AFields, const QString& ASeparator,
    const QString& AClosing, const QString& AOperator, const QStringList& AValues)
{
    // When the lists are empty or their sizes differ, the whole section is skipped. For example,
    // fields [A, B] with values [1, 2] give "    A = 1," and "    B = 2".
    if (AFields.isEmpty() || AFields.size() != AValues.size())
        return;
    QStringList& sql = FDataSet->SQL();
    sql.append(AKeyword);
    for (qsizetype i = 0; i < AFields.size(); ++i)
        sql.append(QStringLiteral("    ") + AFields.at(i) + ' ' + AOperator + ' ' + AValues.at(i)
            + (i < AFields.size() - 1 ? ASeparator : QString()));
    if (!AClosing.isEmpty())
        sql.append(AClosing);
}

QString TLibDataSet::FinishPrepare()
{
    // Parameter types are set before Prepare, so the query prepares with the types given to
    // AddParam.
    for (auto it = FParamsSQL.cbegin(); it != FParamsSQL.cend(); ++it)
        FDataSet->ParamByName(it.key())->setDataType(it.value());
    FDataSet->Prepare();
    return FDataSet->SQLText();
}

QString TLibDataSet::PrepareSelect()
{
    ClearSQL();
    QString select = QStringLiteral("Select");
    // Page is zero-based and is used only with a limit. For example, limit 10 and page 2 give
    // "Select first 10 skip 20". The product is computed in 64 bits so a large page cannot
    // overflow int.
    if (FLimit > 0) {
        select += QStringLiteral(" first ") + QString::number(FLimit);
        if (FPage > 0)
            select += QStringLiteral(" skip ") + QString::number(qint64(FPage) * FLimit);
    }
    // When any where line contains "ROWS 0" (case-sensitive), the Where keyword is replaced by an
    // empty line and the where lines follow the From lines directly.
    bool rowsZero = false;
    for (const QString& line : std::as_const(FWhere)) {
        if (line.contains(QLatin1String("ROWS 0")))
            rowsZero = true;
    }
    AddSQLSection(select, FFields, QStringLiteral(","));
    AddSQLSection(QStringLiteral("From"), FTables, QString());
    AddSQLSection(rowsZero ? QString() : QStringLiteral("Where"), FWhere, QString());
    AddSQLSection(QStringLiteral("Group by"), FGroupBy, QStringLiteral(","));
    AddSQLSection(QStringLiteral("Having"), FHaving, QString());
    AddSQLSection(QStringLiteral("Order by"), FOrderBy, QStringLiteral(","));
    return FinishPrepare();
}

// Example: table T, fields A, B and values 1, 2 give "Insert into", "    T", "(", "    A,", "
// B", ") values (", "    1,", "    2", ")".
QString TLibDataSet::PrepareInsert()
{
    ClearSQL();
    AddSQLSection(QStringLiteral("Insert into"), FTables, QString());
    AddSQLSection(QStringLiteral("("), FFields, QStringLiteral(","));
    AddSQLSection(QStringLiteral(") values ("), FValues, QStringLiteral(","), QStringLiteral(")"));
    return FinishPrepare();
}

QString TLibDataSet::PrepareUpdate()
{
    ClearSQL();
    AddSQLSection(QStringLiteral("Update "), FTables, QString());
    AddSQLPairs(QStringLiteral("Set"), FFields, QStringLiteral(","), QString(), QStringLiteral("="), FValues);
    // With no where lines the statement has no Where clause and applies to every row of the table.
    AddSQLSection(QStringLiteral("Where"), FWhere, QString());
    return FinishPrepare();
}

QString TLibDataSet::PrepareUpdateOrInsert()
{
    ClearSQL();
    AddSQLSection(QStringLiteral("Update or Insert into"), FTables, QString());
    AddSQLSection(QStringLiteral("("), FFields, QStringLiteral(","));
    AddSQLSection(QStringLiteral(") values ("), FValues, QStringLiteral(","), QStringLiteral(")"));
    return FinishPrepare();
}

QString TLibDataSet::PrepareDelete()
{
    ClearSQL();
    AddSQLSection(QStringLiteral("Delete from"), FTables, QString());
    AddSQLSection(QStringLiteral("Where"), FWhere, QString());
    return FinishPrepare();
}

// Open runs InternalOpen, which reopens the query with the dataset's parameters and moves its rows
// here.
TLibDataSet* TLibDataSet::ExecuteSelect()
{
    PrepareSelect();
    Open();
    return this;
}

TLibDataSet* TLibDataSet::ExecuteInsert()
{
    return ExecuteSQL(PrepareInsert());
}

TLibDataSet* TLibDataSet::ExecuteUpdate()
{
    return ExecuteSQL(PrepareUpdate());
}

TLibDataSet* TLibDataSet::ExecuteUpdateOrInsert()
{
    return ExecuteSQL(PrepareUpdateOrInsert());
}

TLibDataSet* TLibDataSet::ExecuteDelete()
{
    return ExecuteSQL(PrepareDelete());
}

int TLibDataSet::ExecuteSQL(const QString& ASQL, const QVariantList& AParams)
{
    return ExecuteStatement(FConnection, ASQL, AParams);
}

TLibDataSet* TLibDataSet::ExecuteSQL(const QString& ASQL)
{
    ExecuteStatement(FConnection, ASQL, QVariantList());
    return this;
}

// A separate query on the same connection runs the text without parameters. The result is always
// 0.
int TLibDataSet::ExecuteDirect(const QString& SQL)
{
    TLibQuery query;
    query.setObjectName(QStringLiteral("vQuery") + UniqueSuffix());
    query.setConnection(FConnection);
    query.setSQLText(SQL);
    query.ExecSQL();
    return 0;
}

QVariant TLibDataSet::FindValue(const QString& AFieldKey, const QString& AFieldResult, const QString& ATable,
    const QString& AValueKey, const QVariant& AResultDefault)
{
    // When a key field is given but its value is empty, the engine's no-row clause is used, so the
    // default is returned. Otherwise the value is inserted into the filter as text, and the caller
    // supplies any quotes.
    QString filter;
    if (!Trim(AFieldKey).isEmpty() && Trim(AValueKey).isEmpty()) {
        // No key: a filter that matches no row, in the engine's own words.
        filter = QString::fromLatin1(TEngineTraits::ForQtDriver(FConnection.driverName()).NoRowClause);
    } else {
        filter = AFieldKey + QStringLiteral(" = ") + AValueKey;
    }
    return FindValue(AFieldResult, ATable, filter, AResultDefault);
}

QVariant TLibDataSet::FindValue(
    const QString& AFieldResult, const QString& ATable, const QString& AFilter, const QVariant& AResultDefault)
{
    // The whole filter is upper-cased before every WHERE is removed, so "where id = 5" becomes "
    // ID = 5". The statement built below adds its own Where.
    const QString filter = TLibStr::SubstituirTexto(QStringLiteral("WHERE"), QString(), UpperCase(AFilter));
    // The statement would end in a bare "Where"; without it any row would do, and the
    // caller asked for one row in particular.
    if (Trim(filter).isEmpty())
        throw EDatabaseError(QStringLiteral("FindValue sem filtro: informe a condição que escolhe o registro de \"%1\" "
                                            "em \"%2\".")
                                 .arg(AFieldResult, ATable));
    // Reset clears whatever the builder held, so this replaces any statement the dataset had. The
    // result is the first column of the first row, or AResultDefault when no row matches or that
    // value is null.
    Reset();
    FFields.append(AFieldResult);
    FTables.append(ATable);
    FWhere.append(filter);
    PrepareSelect();
    Open();
    if (!IsEmpty() && FieldCount() > 0 && !Field(0)->IsNull())
        return Field(0)->Value();
    return AResultDefault;
}

// ------------------------------------------------------------------------ exports

QString TLibDataSet::Hash() const
{
    // Only the current record is hashed. A single empty field is written as "", and otherwise the
    // fields are joined by "|". For example, "a b" and "x" give "a b" in quotes, then |x. The
    // digest is the lowercase hex of SHA-256 over the UTF-8 bytes.
    const QList<TField*>& fields = TDataSet::Fields();
    QString joined;
    if (fields.size() == 1 && fields.first()->AsString().isEmpty()) {
        joined = QStringLiteral("\"\"");
    } else {
        joined.reserve(fields.size() * 48);
        bool first = true;
        for (const TField* f : fields) {
            if (!first)
                joined += '|';
            first = false;
            const QString text = f->AsString();
            if (needsQuotes(text))
                appendQuoted(joined, text);
            else
                joined += text;
        }
    }
    return QString::fromLatin1(QCryptographicHash::hash(joined.toUtf8(), QCryptographicHash::Sha256).toHex());
}

std::optional<TJSON> TLibDataSet::ToJSONArray()
{
    if (!Active() || IsEmpty())
        return std::nullopt;
    // The walk moves the cursor, so the record number is saved and restored afterwards.
    const int current = RecNo();
    TJSON array = TJSON::array();
    First();
    while (!Eof()) {
        array.push_back(recordToJSON(*this));
        Next();
    }
    setRecNo(current);
    return array;
}

std::optional<TJSON> TLibDataSet::ToJSONObject() const
{
    if (!Active() || IsEmpty())
        return std::nullopt;
    return recordToJSON(*this);
}

QString TLibDataSet::ToJSONArrayString()
{
    const std::optional<TJSON> json = ToJSONArray();
    if (!json)
        return QStringLiteral("[]");
    return LibJson::qstr(json->dump(-1, ' ', true, TJSON::error_handler_t::replace));
}

QString TLibDataSet::ToJSONObjectString() const
{
    const std::optional<TJSON> json = ToJSONObject();
    if (!json)
        return QStringLiteral("{}");
    return LibJson::qstr(json->dump(-1, ' ', true, TJSON::error_handler_t::replace));
}

QString TLibDataSet::ToCSV(const QString& ADelimiter)
{
    const QList<TField*>& fields = TDataSet::Fields();
    QStringList names;
    for (const TField* f : fields)
        names << f->FieldName();
    QString result = names.join(ADelimiter) + CRLF;
    // Rows are read from the current record, not from the first, and the cursor is left at the
    // end. The header line is always written. A value containing the delimiter is wrapped in
    // double quotes, so "a;b" with ";" becomes "a;b" in quotes.
    while (Active() && !Eof()) {
        QStringList values;
        for (const TField* f : fields) {
            const QString text = f->AsString();
            if (!ADelimiter.isEmpty() && text.contains(ADelimiter))
                values << '"' + text + '"';
            else
                values << text;
        }
        result += values.join(ADelimiter) + CRLF;
        Next();
    }
    return result;
}

void TLibDataSet::addRecordFromJSON(const TJSON& AObject)
{
    Append();
    if (State() != dsInsert)
        return; // inclusion of records is off
    try {
        for (auto it = AObject.begin(); it != AObject.end(); ++it) {
            // Keys without a matching field are skipped. On any failure the insert is cancelled
            // before the exception passes on, so the dataset does not stay in insert state.
            if (TField* f = FindField(LibJson::qstr(it.key())))
                f->setValue(jsonToValue(it.value(), f->DataType()));
        }
        Post();
    } catch (...) {
        Cancel();
        throw;
    }
}

void TLibDataSet::LoadFromJSON(const TJSON& AJSON)
{
    // The dataset must be open. Nested arrays are walked recursively, and scalar items are
    // ignored.
    CheckActive();
    if (AJSON.is_object()) {
        addRecordFromJSON(AJSON);
    } else if (AJSON.is_array()) {
        for (const TJSON& item : AJSON) {
            if (item.is_object())
                addRecordFromJSON(item);
            else if (item.is_array())
                LoadFromJSON(item);
        }
    }
}

// ---------------------------------------------------------------------- utilities

namespace {

// The SQL goes straight into the query without the builder. The utilities use the returned dataset
// within one expression, so it is freed when that expression ends.
std::unique_ptr<TLibDataSet> openSelect(
    const TDataSetConnection& AConnection, const QString& ASQL, const QVariantList* AParams = nullptr)
{
    auto dataSet = std::make_unique<TLibDataSet>(nullptr, AConnection);
    dataSet->DataSetQueryFD()->setSQLText(ASQL);
    if (AParams)
        dataSet->DataSetQueryFD()->SetParamValues(*AParams);
    dataSet->Open();
    return dataSet;
}

std::unique_ptr<TLibDataSet> aggregate(
    const TDataSetConnection& AConnection, const QString& AField, const QString& ATableName, const QString& AFilter)
{
    auto dataSet = std::make_unique<TLibDataSet>(nullptr, AConnection);
    // An empty filter is not added, so the aggregate then covers the whole table.
    dataSet->AddField(AField)->AddTable(ATableName)->AddWhere(AFilter)->ExecuteSelect();
    return dataSet;
}

// Both an empty result and a null TOTAL give an invalid QVariant. For max and min, the caller
// cannot tell these two cases apart.
QVariant totalOf(TLibDataSet& ADataSet)
{
    if (ADataSet.IsEmpty())
        return QVariant();
    const TField* total = ADataSet.FieldByName(QStringLiteral("TOTAL"));
    return total->IsNull() ? QVariant() : total->Value();
}

} // namespace

int TLibDataSetUtils::ExecuteSQL(const TDataSetConnection& AConnection, const QString& ASQL)
{
    // Each call builds a temporary dataset on the connection, and the dataset is destroyed when
    // the call returns.
    return TLibDataSet(nullptr, AConnection).ExecuteSQL(ASQL, QVariantList());
}

int TLibDataSetUtils::ExecuteSQL(
    const TDataSetConnection& AConnection, const QString& ASQL, const QVariantList& AParams)
{
    return TLibDataSet(nullptr, AConnection).ExecuteSQL(ASQL, AParams);
}

int TLibDataSetUtils::ExecuteDirect(const TDataSetConnection& AConnection, const QString& ASQL)
{
    return TLibDataSet(nullptr, AConnection).ExecuteDirect(ASQL);
}

int TLibDataSetUtils::Count(const TDataSetConnection& AConnection, const QString& ATableName, const QString& AFilter)
{
    auto dataSet = aggregate(AConnection, QStringLiteral("count(*) as TOTAL"), ATableName, AFilter);
    return dataSet->IsEmpty() ? 0 : dataSet->FieldByName(QStringLiteral("TOTAL"))->AsInteger();
}

double TLibDataSetUtils::Sum(
    const TDataSetConnection& AConnection, const QString& AFieldName, const QString& ATableName, const QString& AFilter)
{
    auto dataSet = aggregate(
        AConnection, QStringLiteral("sum(") + AFieldName + QStringLiteral(") as TOTAL"), ATableName, AFilter);
    const QVariant total = totalOf(*dataSet);
    // A sum over no rows is null, and it is returned as 0.
    return total.isNull() ? 0 : dataSet->FieldByName(QStringLiteral("TOTAL"))->AsFloat();
}

QVariant TLibDataSetUtils::Max(
    const TDataSetConnection& AConnection, const QString& AFieldName, const QString& ATableName, const QString& AFilter)
{
    auto dataSet = aggregate(
        AConnection, QStringLiteral("max(") + AFieldName + QStringLiteral(") as TOTAL"), ATableName, AFilter);
    return totalOf(*dataSet);
}

QVariant TLibDataSetUtils::Min(
    const TDataSetConnection& AConnection, const QString& AFieldName, const QString& ATableName, const QString& AFilter)
{
    auto dataSet = aggregate(
        AConnection, QStringLiteral("min(") + AFieldName + QStringLiteral(") as TOTAL"), ATableName, AFilter);
    return totalOf(*dataSet);
}

QVariant TLibDataSetUtils::FindValue(const TDataSetConnection& AConnection, const QString& AFieldKey,
    const QString& AFieldResult, const QString& ATable, const QString& AValueKey, const QVariant& AResultDefault)
{
    return TLibDataSet(nullptr, AConnection).FindValue(AFieldKey, AFieldResult, ATable, AValueKey, AResultDefault);
}

QVariant TLibDataSetUtils::FindValue(const TDataSetConnection& AConnection, const QString& AFieldResult,
    const QString& ATable, const QString& AFilter, const QVariant& AResultDefault)
{
    return TLibDataSet(nullptr, AConnection).FindValue(AFieldResult, ATable, AFilter, AResultDefault);
}

std::optional<TJSON> TLibDataSetUtils::SelectToJSONObject(const TDataSetConnection& AConnection, const QString& ASQL)
{
    return openSelect(AConnection, ASQL)->ToJSONObject();
}

std::optional<TJSON> TLibDataSetUtils::SelectToJSONArray(const TDataSetConnection& AConnection, const QString& ASQL)
{
    return openSelect(AConnection, ASQL)->ToJSONArray();
}

std::optional<TJSON> TLibDataSetUtils::SelectToJSONObject(
    const TDataSetConnection& AConnection, const QString& ASQL, const QVariantList& AParams)
{
    return openSelect(AConnection, ASQL, &AParams)->ToJSONObject();
}

std::optional<TJSON> TLibDataSetUtils::SelectToJSONArray(
    const TDataSetConnection& AConnection, const QString& ASQL, const QVariantList& AParams)
{
    return openSelect(AConnection, ASQL, &AParams)->ToJSONArray();
}

QString TLibDataSetUtils::SelectToJSONObjectString(const TDataSetConnection& AConnection, const QString& ASQL)
{
    return openSelect(AConnection, ASQL)->ToJSONObjectString();
}

QString TLibDataSetUtils::SelectToJSONArrayString(const TDataSetConnection& AConnection, const QString& ASQL)
{
    return openSelect(AConnection, ASQL)->ToJSONArrayString();
}

QString TLibDataSetUtils::SelectToCSV(
    const TDataSetConnection& AConnection, const QString& ASQL, const QString& ADelimiter)
{
    return openSelect(AConnection, ASQL)->ToCSV(ADelimiter);
}

QString TLibDataSetUtils::ConcatenateFieldsAndValues(const QString& AFields, const QString& AValues, int AOffset)
{
    if (AFields.isEmpty() || AValues.isEmpty())
        return QString();
    const QString comma = QStringLiteral(",");
    // Both lists are split on commas, with double quotes grouping field names and single quotes
    // grouping values. The loop writes at least one "field = value" pair and stops as soon as the
    // next field or the next value is empty, so the shorter list decides how many pairs are
    // written.
    int n = AOffset + 1;
    QString result;
    for (;;) {
        const QString field = Trim(TLibStr::Split(AFields, comma, n, false, u'"', true));
        const QString value = Trim(TLibStr::Split(AValues, comma, n, false, u'\'', false));
        result = TLibStr::Concatenate(result, field + QStringLiteral(" = ") + value, QStringLiteral(", "));
        ++n;
        if (TLibStr::Split(AFields, comma, n, false, u'"', true).isEmpty()
            || TLibStr::Split(AValues, comma, n, false, u'\'', false).isEmpty())
            break;
    }
    return Trim(result);
}
