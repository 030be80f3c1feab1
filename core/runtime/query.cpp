#include "core/runtime/query.h"

#include "core/runtime/codepage.h"
#include "core/runtime/connection_pool.h"
#include "core/runtime/statement_watch.h"
#include "core/runtime/text.h"

#include <QPointer>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QStringDecoder>
#include <QThread>
#include <memory>
#include <sqlite3.h>
#include <vector>

namespace {

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == '_' || c == '$';
}

} // namespace

TSqlParamScan ScanSqlParams(const QString& ASQL)
{
    TSqlParamScan scan;
    scan.Text.reserve(ASQL.size());
    const QStringView sql(ASQL);
    const qsizetype n = sql.size();
    qsizetype i = 0;
    // The text is copied in runs: from runStart up to what a marker replaces.
    qsizetype runStart = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == '\'' || c == '"' || c == '`') {
            // A doubled quote inside a literal is two literals back to back: same result.
            // An unclosed literal runs to the end of the text.
            ++i;
            while (i < n && sql.at(i) != c)
                ++i;
            i = i < n ? i + 1 : n;
            continue;
        }
        if (c == '-' && i + 1 < n && sql.at(i + 1) == '-') {
            while (i < n && sql.at(i) != '\n')
                ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && sql.at(i + 1) == '*') {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            continue;
        }
        if (c == ':') {
            if (i + 1 < n && (sql.at(i + 1) == ':' || sql.at(i + 1) == '=')) {
                i += 2;
                continue;
            }
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql.at(j)))
                ++j;
            if (j > i + 1) {
                const QString name = sql.mid(i + 1, j - i - 1).toString();
                scan.Markers.append(name);
                int param = -1;
                for (int k = 0; k < scan.Params.size(); ++k) {
                    if (!scan.Params.at(k).isEmpty() && SameText(scan.Params.at(k), name)) {
                        param = k;
                        break;
                    }
                }
                if (param < 0) {
                    param = int(scan.Params.size());
                    scan.Params.append(name);
                }
                scan.MarkerParams.append(param);
                scan.Text += sql.mid(runStart, i - runStart);
                scan.Text += '?';
                i = j;
                runStart = j;
                continue;
            }
        }
        if (c == '?') {
            scan.Markers.append(QString());
            scan.MarkerParams.append(int(scan.Params.size()));
            scan.Params.append(QString());
        }
        ++i;
    }
    scan.Text += sql.mid(runStart);
    return scan;
}

namespace {

QString errorText(const QSqlDatabase& ADatabase, const QSqlError& AError)
{
    return TLibConnectionDefs::ErrorText(ADatabase, AError);
}

void ensureOpen(QSqlDatabase& ADatabase)
{
    if (!ADatabase.isValid())
        throw EDatabaseError(QStringLiteral("Conexão inválida: driver não carregado"));
    if (!ADatabase.isOpen() && !ADatabase.open())
        throw EDatabaseError(errorText(ADatabase, ADatabase.lastError()));
}

bool isSQLite(const QSqlDatabase& ADatabase)
{
    return ADatabase.driverName() == QLatin1String("QSQLITE");
}

// SQLite keeps dates as text; they are written the way its own date functions write
// them, so that they sort and read back as dates.
QVariant bindable(const QVariant& AValue, bool ASQLite)
{
    if (!ASQLite || AValue.isNull())
        return AValue;
    switch (AValue.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = AValue.toDateTime();
        return dt.time().msec() == 0 ? dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                                     : dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    }
    case QMetaType::QDate:
        return AValue.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime: {
        const QTime t = AValue.toTime();
        return t.msec() == 0 ? t.toString(QStringLiteral("hh:mm:ss")) : t.toString(QStringLiteral("hh:mm:ss.zzz"));
    }
    default:
        return AValue;
    }
}

QString describeParam(const QString& AName, int AIndex)
{
    return AName.isEmpty() ? QStringLiteral("?%1").arg(AIndex + 1) : ':' + AName;
}

// ------------------------------------------------------------- fetch clean-up

enum class TClean { None, TrimRight, TextBlob, Time, Date, DateTime, Boolean, Float, TextNumber };

struct TColumn
{
    TFieldType Type = ftUnknown;
    TClean Clean = TClean::None;
};

TFieldType typeFromMeta(const QMetaType& AType)
{
    switch (AType.id()) {
    case QMetaType::QString:
        return ftWideString;
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return ftSmallint;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
        return ftInteger;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return ftLargeint;
    case QMetaType::Double:
    case QMetaType::Float:
        return ftFloat;
    case QMetaType::Bool:
        return ftBoolean;
    case QMetaType::QDate:
        return ftDate;
    case QMetaType::QTime:
        return ftTime;
    case QMetaType::QDateTime:
        return ftDateTime;
    case QMetaType::QByteArray:
        return ftBlob;
    default:
        return ftUnknown;
    }
}

// The declared type of a SQLite result column, read from the statement while it is
// open; empty for expressions.
QString sqliteDeclType(const QSqlQuery& AQuery, int AColumn)
{
    const QVariant handle = AQuery.result() ? AQuery.result()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        return QString();
    sqlite3_stmt* stmt = *static_cast<sqlite3_stmt* const*>(handle.constData());
    if (!stmt)
        return QString();
    return QString::fromUtf8(sqlite3_column_decltype(stmt, AColumn));
}

// SQLite stores by value; the declared type says what a column holds, as the
// platform's SQLite driver reads it.
TColumn sqliteColumn(const QString& ADeclType, const TColumn& AFallback)
{
    const QString d = UpperCase(Trim(ADeclType));
    if (d.isEmpty())
        return AFallback;
    if (d.startsWith(QLatin1String("TIMESTAMP")) || d.startsWith(QLatin1String("DATETIME")))
        return { ftDateTime, TClean::DateTime };
    if (d.startsWith(QLatin1String("DATE")))
        return { ftDate, TClean::Date };
    if (d.startsWith(QLatin1String("TIME")))
        return { ftTime, TClean::Time };
    if (d.startsWith(QLatin1String("BOOL")) || d == QLatin1String("BIT"))
        return { ftBoolean, TClean::Boolean };
    if (d.contains(QLatin1String("INT")))
        return { ftLargeint, TClean::None };
    if (d.contains(QLatin1String("TEXT")) || d.contains(QLatin1String("CLOB")))
        return { ftWideMemo, TClean::None };
    if (d.contains(QLatin1String("CHAR")))
        return { ftWideString, TClean::None };
    if (d.contains(QLatin1String("BLOB")))
        return { ftBlob, TClean::None };
    if (d.contains(QLatin1String("REAL")) || d.contains(QLatin1String("FLOA")) || d.contains(QLatin1String("DOUB")))
        return { ftFloat, TClean::Float };
    if (d.contains(QLatin1String("NUM")) || d.contains(QLatin1String("DEC")) || d.contains(QLatin1String("MONEY"))
        || d.contains(QLatin1String("CURRENCY")))
        return { ftFMTBcd, TClean::Float };
    return AFallback;
}

TColumn classify(const QString& ADriver, const QSqlField& AField, const QString& ASQLiteDecl)
{
    TColumn col { typeFromMeta(AField.metaType()), TClean::None };
    const bool text = AField.metaType().id() == QMetaType::QString;
    const bool dbl = AField.metaType().id() == QMetaType::Double;
    const int type = AField.typeID();
    if (dbl)
        col.Clean = TClean::TextNumber;
    if (ADriver == QLatin1String("QSQLITE"))
        return sqliteColumn(ASQLiteDecl, col);
    if (ADriver == QLatin1String("QIBASE")) {
        const int t = type & ~1;
        if (text && t == 452) // SQL_TEXT: CHAR, padded to its length in bytes
            col = { ftFixedWideChar, TClean::TrimRight };
        else if (t == 520 && AField.precision() > 1) // a blob whose character set is known: text
            col = { ftWideMemo, TClean::TextBlob };
        else if (dbl && t != 480 && t != 482) // a scaled integer: NUMERIC / DECIMAL
            col.Type = ftFMTBcd;
    } else if (ADriver == QLatin1String("QPSQL")) {
        if (text && type == 1042) // bpchar
            col = { ftFixedWideChar, TClean::TrimRight };
        else if (type == 1700)
            col.Type = ftFMTBcd;
        else if (text && type == 25)
            col.Type = ftWideMemo;
    } else if (ADriver == QLatin1String("QMYSQL") || ADriver == QLatin1String("QMARIADB")) {
        if (text && type == 254) // CHAR
            col = { ftFixedWideChar, TClean::TrimRight };
        else if (type == 0 || type == 246) // DECIMAL, NEWDECIMAL
            col.Type = ftFMTBcd;
        else if (type == 11) // TIME comes as text
            col = { ftTime, TClean::Time };
        else if (type == 1 && AField.length() == 1) // TINYINT(1) is how MySQL declares BOOLEAN
            col = { ftBoolean, TClean::Boolean };
        else if (text && type == 252)
            col.Type = ftWideMemo;
    } else if (ADriver == QLatin1String("QODBC")) {
        if (text && (type == 1 || type == -8)) // SQL_CHAR, SQL_WCHAR
            col = { ftFixedWideChar, TClean::TrimRight };
        else if (type == 2 || type == 3) // SQL_NUMERIC, SQL_DECIMAL
            col.Type = ftFMTBcd;
    }
    if (dbl && col.Clean == TClean::None)
        col.Clean = TClean::TextNumber;
    return col;
}

QString trimRightBlanks(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == ' ')
        --n;
    return n == s.size() ? s : s.left(n);
}

QString decodeTextBlob(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    // Text stored in another code page than the connection's is kept readable.
    return utf8.hasError() ? Win1252::decode(bytes) : text;
}

QVariant cleaned(QVariant v, const TColumn& col)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        v = QVariant(v.toLongLong());
        break;
    case QMetaType::Float:
        v = QVariant(v.toDouble());
        break;
    case QMetaType::QDateTime: {
        // Wall-clock date and time as the engine gave them.
        const QDateTime dt = v.toDateTime();
        v = QVariant(QDateTime(dt.date(), dt.time()));
        break;
    }
    default:
        break;
    }
    switch (col.Clean) {
    case TClean::None:
        return v;
    case TClean::TrimRight:
        return v.typeId() == QMetaType::QString ? QVariant(trimRightBlanks(v.toString())) : v;
    case TClean::TextBlob:
        return v.typeId() == QMetaType::QByteArray ? QVariant(decodeTextBlob(v.toByteArray())) : v;
    case TClean::Time:
    case TClean::Date:
    case TClean::DateTime: {
        if (v.typeId() != QMetaType::QString && v.typeId() != QMetaType::QDate && v.typeId() != QMetaType::QDateTime)
            return v;
        try {
            const TFieldType t = col.Clean == TClean::Time ? ftTime : col.Clean == TClean::Date ? ftDate : ftDateTime;
            return ConvertToFieldType(v, t);
        } catch (const EConvertError&) {
            return v; // a text that is no date stays as it is
        }
    }
    case TClean::Boolean:
        if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double)
            return QVariant(v.toDouble() != 0);
        if (v.typeId() == QMetaType::QString) {
            const QString s = LowerCase(Trim(v.toString()));
            if (s == QLatin1String("true") || s == QLatin1String("1"))
                return QVariant(true);
            if (s == QLatin1String("false") || s == QLatin1String("0"))
                return QVariant(false);
        }
        return v;
    case TClean::Float:
    case TClean::TextNumber:
        if (v.typeId() == QMetaType::LongLong && col.Clean == TClean::Float)
            return QVariant(v.toDouble());
        if (v.typeId() == QMetaType::QString) {
            bool ok = false;
            const double d = v.toString().toDouble(&ok);
            if (ok)
                return QVariant(d);
        }
        return v;
    }
    return v;
}

} // namespace

// ------------------------------------------------------- prepared statements

namespace {

sqlite3* connectionHandle(const QSqlDatabase& ADatabase)
{
    const QSqlDriver* driver = ADatabase.driver();
    const QVariant handle = driver ? driver->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

sqlite3_stmt* statementHandle(const QSqlQuery& AQuery)
{
    const QVariant handle = AQuery.result() ? AQuery.result()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        return nullptr;
    return *static_cast<sqlite3_stmt* const*>(handle.constData());
}

// The statements of one SQLite connection, most recently used last. A child of the
// connection's driver, so it goes with it: the driver finalizes every statement of
// its own when it closes, before its children are deleted.
class TStatementStore : public QObject
{
public:
    explicit TStatementStore(QSqlDriver* ADriver)
        : QObject(ADriver)
    {
    }

    // The store of a connection; created on first use when ACreate. None for a
    // connection of another thread (its driver may not take children from this one).
    static TStatementStore* of(const QSqlDatabase& ADatabase, bool ACreate)
    {
        QSqlDriver* driver = ADatabase.driver();
        if (!driver || driver->thread() != QThread::currentThread())
            return nullptr;
        for (QObject* child : driver->children()) {
            if (auto* store = dynamic_cast<TStatementStore*>(child))
                return store;
        }
        return ACreate ? new TStatementStore(driver) : nullptr;
    }

    // The prepared statement of the text, taken out of the store; none when the store
    // has none that still stands on the connection's open database.
    std::unique_ptr<QSqlQuery> take(const QString& AText, sqlite3* AConnection)
    {
        for (auto it = FEntries.begin(); it != FEntries.end(); ++it) {
            if (it->Text != AText)
                continue;
            std::unique_ptr<QSqlQuery> query = std::move(it->Query);
            FEntries.erase(it);
            sqlite3_stmt* statement = statementHandle(*query);
            if (!statement || sqlite3_db_handle(statement) != AConnection)
                return nullptr; // the connection was closed since: finalized
            return query;
        }
        return nullptr;
    }

    void give(const QString& AText, std::unique_ptr<QSqlQuery> AQuery)
    {
        for (const TEntry& entry : FEntries) {
            if (entry.Text == AText)
                return; // another run of the same text came back first
        }
        if (FEntries.size() >= size_t(TSqlStatementCache::Capacity))
            FEntries.erase(FEntries.begin());
        FEntries.push_back({ AText, std::move(AQuery) });
    }

    int count() const { return int(FEntries.size()); }
    void clear() { FEntries.clear(); }

private:
    struct TEntry
    {
        QString Text;
        std::unique_ptr<QSqlQuery> Query;
    };
    std::vector<TEntry> FEntries;
};

} // namespace

int TSqlStatementCache::Count(const QSqlDatabase& AConnection)
{
    const TStatementStore* store = TStatementStore::of(AConnection, false);
    return store ? store->count() : 0;
}

void TSqlStatementCache::Clear(const QSqlDatabase& AConnection)
{
    if (TStatementStore* store = TStatementStore::of(AConnection, false))
        store->clear();
}

namespace {

// Whether a statement can be kept: its result must keep its columns when the engine
// prepares it again after a change of the tables. A "*" that stands for columns ("select
// *", "t.*", "returning *") gives more or fewer columns after such a change, and the Qt
// driver sizes a row by the columns counted before the engine re-prepares, so such a
// statement is prepared afresh every run. Only "*" right after "(" (count(*)) is kept;
// any other "*" outside quotes and comments counts as one that stands for columns.
bool keepable(const QString& AText)
{
    const qsizetype n = AText.size();
    QChar previous; // the last character outside blanks, quotes and comments
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = AText.at(i);
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const QChar close = c == '[' ? QChar(']') : c;
            ++i;
            while (i < n && AText.at(i) != close)
                ++i;
            previous = close;
            continue;
        }
        if (c == '-' && i + 1 < n && AText.at(i + 1) == '-') {
            while (i < n && AText.at(i) != '\n')
                ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && AText.at(i + 1) == '*') {
            const qsizetype end = AText.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0)
                return false;
            i = end + 1;
            continue;
        }
        if (c == '*' && previous != '(')
            return false;
        if (!c.isSpace())
            previous = c;
    }
    return true;
}

// One run's statement: on SQLite the connection's prepared one for the text when it
// keeps one (given back, reset, when the run ends), elsewhere a new query.
class TStatementLease
{
public:
    TStatementLease(const QSqlDatabase& ADatabase, const QString& AText, bool AForwardOnly,
        QSql::NumericalPrecisionPolicy APrecision)
        : FWatch(ADatabase)
        , FText(AText)
    {
        sqlite3* handle = connectionHandle(ADatabase);
        if (handle && keepable(AText)) {
            FStore = TStatementStore::of(ADatabase, true);
            if (FStore)
                FQuery = FStore->take(AText, handle);
            FPrepared = FQuery != nullptr;
        }
        if (!FQuery)
            FQuery = std::make_unique<QSqlQuery>(ADatabase);
        FQuery->setForwardOnly(AForwardOnly);
        FQuery->setNumericalPrecisionPolicy(APrecision);
    }
    ~TStatementLease()
    {
        // The rows left unread and the statement's locks go now, whoever runs it next.
        FQuery->finish();
        if (FStore && FPrepared && statementHandle(*FQuery))
            FStore->give(FText, std::move(FQuery));
    }
    TStatementLease(const TStatementLease&) = delete;
    TStatementLease& operator=(const TStatementLease&) = delete;

    QSqlQuery& query() { return *FQuery; }
    // Kept for the next run: prepared once, run with new values each time.
    bool cached() const { return FStore != nullptr; }
    bool prepared() const { return FPrepared; }
    void setPrepared() { FPrepared = true; }

private:
    // Over the statement's whole life, from its run to its last row.
    TStatementWatch FWatch;
    QString FText;
    QPointer<TStatementStore> FStore;
    std::unique_ptr<QSqlQuery> FQuery;
    bool FPrepared = false;
};

// Runs the statement with one value per parameter of the scan (in Params order), or the
// text unchanged when it has no markers.
void runStatement(const QSqlDatabase& ADatabase, TStatementLease& AStatement, const QString& ASQL,
    const TSqlParamScan& AScan, const QVariantList& AValues, bool ASQLite)
{
    QSqlQuery& query = AStatement.query();
    bool ok = false;
    if (AStatement.cached()) {
        // The text with "?" in place of each marker is the text without markers.
        ok = AStatement.prepared() || query.prepare(AScan.Text);
        if (ok) {
            AStatement.setPrepared();
            for (qsizetype i = 0; i < AScan.MarkerParams.size(); ++i)
                query.bindValue(int(i), bindable(AValues.at(AScan.MarkerParams.at(i)), ASQLite));
            ok = query.exec();
        }
    } else if (!AScan.HasMarkers()) {
        ok = query.exec(ASQL);
    } else {
        ok = query.prepare(AScan.Text);
        if (ok) {
            for (int param : AScan.MarkerParams)
                query.addBindValue(bindable(AValues.at(param), ASQLite));
            ok = query.exec();
        }
    }
    if (!ok)
        throw EDatabaseError(errorText(ADatabase, query.lastError()));
}

// Without values a statement runs as written: its ":name" markers reach the engine as
// text (the variables of a Firebird EXECUTE BLOCK; elsewhere the engine refuses them
// itself). Where the engine would take a marker for an input and run with nothing in
// it, the statement is refused instead: SQLite reads every marker as NULL, and a "?"
// is an input on every engine (Firebird's would hold whatever its buffer held).
bool runsWithoutValues(const QSqlDatabase& ADatabase, const TSqlParamScan& AScan)
{
    if (isSQLite(ADatabase))
        return false;
    for (const QString& marker : AScan.Markers) {
        if (marker.isEmpty())
            return false;
    }
    return true;
}

// The scan of a statement that runs unchanged, markers and all.
TSqlParamScan asWritten(const QString& ASQL)
{
    TSqlParamScan scan;
    scan.Text = ASQL;
    return scan;
}

[[noreturn]] void raiseUnboundParams(const QStringList& AParams)
{
    QStringList names;
    for (int i = 0; i < AParams.size(); ++i)
        names << describeParam(AParams.at(i), i);
    throw EDatabaseError(
        QStringLiteral("O comando SQL tem parâmetros sem valor: %1").arg(names.join(QStringLiteral(", "))));
}

[[noreturn]] void raiseCountMismatch(int AParams, int AValues)
{
    throw EDatabaseError(
        QStringLiteral("O comando SQL tem %1 parâmetro(s) e foram informados %2 valor(es)").arg(AParams).arg(AValues));
}

} // namespace

namespace {

// The statement's text and values as they run: the scanned statement with its values,
// or, without values and where the engine allows it, the statement as written.
TSqlParamScan scanToRun(const QSqlDatabase& AConnection, const QString& ASQL, const QVariantList& AParams)
{
    TSqlParamScan scan = ScanSqlParams(ASQL);
    if (AParams.isEmpty() && scan.HasMarkers()) {
        if (!runsWithoutValues(AConnection, scan))
            raiseUnboundParams(scan.Params);
        scan = asWritten(ASQL);
    }
    if (AParams.size() != scan.Params.size())
        raiseCountMismatch(int(scan.Params.size()), int(AParams.size()));
    return scan;
}

} // namespace

int ExecuteStatement(const QSqlDatabase& AConnection, const QString& ASQL, const QVariantList& AParams)
{
    const TSqlParamScan scan = scanToRun(AConnection, ASQL, AParams);
    QSqlDatabase db = AConnection;
    ensureOpen(db);
    TStatementLease statement(db, scan.Text, false, db.numericalPrecisionPolicy());
    runStatement(db, statement, ASQL, scan, AParams, isSQLite(db));
    const int rows = statement.query().numRowsAffected();
    return rows < 0 ? 0 : rows;
}

std::optional<QVariantList> SelectFirstRow(
    const QSqlDatabase& AConnection, const QString& ASQL, const QVariantList& AParams)
{
    const TSqlParamScan scan = scanToRun(AConnection, ASQL, AParams);
    QSqlDatabase db = AConnection;
    ensureOpen(db);
    TStatementLease statement(db, scan.Text, true, db.numericalPrecisionPolicy());
    runStatement(db, statement, ASQL, scan, AParams, isSQLite(db));
    QSqlQuery& query = statement.query();
    if (!query.next()) {
        if (query.lastError().isValid())
            throw EDatabaseError(errorText(db, query.lastError()));
        return std::nullopt;
    }
    QVariantList row;
    const int count = query.record().count();
    row.reserve(count);
    for (int i = 0; i < count; ++i)
        row.append(query.isNull(i) ? QVariant() : query.value(i));
    return row;
}

// -------------------------------------------------------------------- TLibQuery

TLibQuery::TLibQuery(QObject* AOwner)
    : TDataSet(AOwner)
{
}

TLibQuery::~TLibQuery() = default;

void TLibQuery::setConnection(const QSqlDatabase& AConnection)
{
    Close();
    FConnection = AConnection;
}

QString TLibQuery::SQLText() const
{
    QString text;
    for (const QString& line : FSQL)
        text += line + QStringLiteral("\r\n");
    return text;
}

void TLibQuery::setSQLText(const QString& AValue)
{
    FSQL = AValue.split(QStringLiteral("\r\n"));
    if (!FSQL.isEmpty() && FSQL.last().isEmpty())
        FSQL.removeLast();
    syncParams();
}

void TLibQuery::syncParams()
{
    // The lines are compared with the ones last scanned: a list nobody touched since
    // still shares its data with that copy, so the usual case costs no join.
    if (FScanned && FSQL == FScannedLines)
        return;
    const QString text = FSQL.join(QStringLiteral("\r\n"));
    FScannedLines = FSQL;
    if (FScanned && text == FScannedText)
        return;
    FScan = ScanSqlParams(text);
    FScannedText = text;
    FScanned = true;
    FParams.Rebuild(FScan.Params);
}

TParams& TLibQuery::Params()
{
    syncParams();
    return FParams;
}

void TLibQuery::SetParamValues(const QVariantList& AValues)
{
    syncParams();
    if (AValues.size() != FParams.Count())
        raiseCountMismatch(FParams.Count(), int(AValues.size()));
    for (int i = 0; i < FParams.Count(); ++i)
        FParams.Items(i)->setValue(AValues.at(i));
}

void TLibQuery::Prepare()
{
    syncParams();
    FPrepared = true;
}

QVariantList TLibQuery::BindValues()
{
    syncParams();
    QVariantList values;
    QStringList unbound;
    for (int i = 0; i < FParams.Count(); ++i) {
        const TParam* p = FParams.Items(i);
        if (!p->Bound())
            unbound << p->Name();
        values << p->BindValue();
    }
    if (!unbound.isEmpty())
        raiseUnboundParams(unbound);
    return values;
}

const TSqlParamScan& TLibQuery::RunScan(QVariantList& AValues)
{
    syncParams();
    // No parameter was given a value: the statement as written, where it may run so.
    bool anyBound = false;
    for (int i = 0; i < FParams.Count() && !anyBound; ++i)
        anyBound = FParams.Items(i)->Bound();
    if (FScan.HasMarkers() && !anyBound && runsWithoutValues(FConnection, FScan)) {
        FWritten = asWritten(FScannedText);
        AValues.clear();
        return FWritten;
    }
    AValues = BindValues();
    return FScan;
}

int TLibQuery::ExecSQL()
{
    Close();
    QVariantList values;
    const TSqlParamScan& scan = RunScan(values);
    ensureOpen(FConnection);
    TStatementLease statement(FConnection, scan.Text, false, FConnection.numericalPrecisionPolicy());
    runStatement(FConnection, statement, FScannedText, scan, values, isSQLite(FConnection));
    FRowsAffected = qMax(0, statement.query().numRowsAffected());
    return FRowsAffected;
}

void TLibQuery::InternalOpen()
{
    QVariantList values;
    const TSqlParamScan& scan = RunScan(values);
    ensureOpen(FConnection);
    TStatementLease statement(FConnection, scan.Text, true, QSql::LowPrecisionDouble);
    runStatement(FConnection, statement, FScannedText, scan, values, isSQLite(FConnection));
    QSqlQuery& query = statement.query();
    if (!query.isSelect())
        throw EDatabaseError(QStringLiteral("Command text does not return a result set"));

    const QString driver = FConnection.driverName();
    const bool sqlite = driver == QLatin1String("QSQLITE");
    const QSqlRecord record = query.record();
    const int count = record.count();
    TFieldDefs defs;
    QList<TColumn> columns;
    for (int i = 0; i < count; ++i) {
        const QSqlField field = record.field(i);
        const TColumn col = classify(driver, field, sqlite ? sqliteDeclType(query, i) : QString());
        columns.append(col);
        defs.Add(field.name(), col.Type, field.length() < 0 ? 0 : field.length());
    }

    std::vector<QVariantList> rows;
    while (query.next()) {
        QVariantList row;
        row.reserve(count);
        for (int i = 0; i < count; ++i)
            row.append(query.isNull(i) ? QVariant() : cleaned(query.value(i), columns.at(i)));
        rows.push_back(std::move(row));
    }
    if (query.lastError().isValid())
        throw EDatabaseError(errorText(FConnection, query.lastError()));
    // Every row is in memory: the statement and its locks go now.
    query.finish();
    SetData(defs, std::move(rows));
}
