#include "core/library/database/query.h"

#include "core/library/base/codepage.h"
#include "core/library/base/text.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QStringDecoder>
#include <sqlite3.h>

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
    const qsizetype n = ASQL.size();
    qsizetype i = 0;
    // Copies from i up to and including the closing character; an unclosed literal runs
    // to the end of the text.
    const auto copyQuoted = [&](QChar close) {
        const qsizetype start = i;
        ++i;
        while (i < n && ASQL.at(i) != close)
            ++i;
        i = i < n ? i + 1 : n;
        scan.Text += QStringView(ASQL).mid(start, i - start);
    };
    while (i < n) {
        const QChar c = ASQL.at(i);
        if (c == '\'' || c == '"' || c == '`') {
            // A doubled quote inside a literal is two literals back to back: same result.
            copyQuoted(c);
            continue;
        }
        if (c == '-' && i + 1 < n && ASQL.at(i + 1) == '-') {
            const qsizetype start = i;
            while (i < n && ASQL.at(i) != '\n')
                ++i;
            scan.Text += QStringView(ASQL).mid(start, i - start);
            continue;
        }
        if (c == '/' && i + 1 < n && ASQL.at(i + 1) == '*') {
            const qsizetype end = ASQL.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            scan.Text += QStringView(ASQL).mid(i, stop - i);
            i = stop;
            continue;
        }
        if (c == ':') {
            if (i + 1 < n && (ASQL.at(i + 1) == ':' || ASQL.at(i + 1) == '=')) {
                scan.Text += QStringView(ASQL).mid(i, 2);
                i += 2;
                continue;
            }
            qsizetype j = i + 1;
            while (j < n && isNameChar(ASQL.at(j)))
                ++j;
            if (j > i + 1) {
                const QString name = ASQL.mid(i + 1, j - i - 1);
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
                scan.Text += '?';
                i = j;
                continue;
            }
        }
        if (c == '?') {
            scan.Markers.append(QString());
            scan.MarkerParams.append(int(scan.Params.size()));
            scan.Params.append(QString());
        }
        scan.Text += c;
        ++i;
    }
    return scan;
}

namespace {

QString errorText(const QSqlError& AError)
{
    const QString text = AError.text().trimmed();
    return text.isEmpty() ? QStringLiteral("Erro desconhecido do banco de dados") : text;
}

void ensureOpen(QSqlDatabase& ADatabase)
{
    if (!ADatabase.isValid())
        throw EDatabaseError(QStringLiteral("Conexão inválida: driver não carregado"));
    if (!ADatabase.isOpen() && !ADatabase.open())
        throw EDatabaseError(errorText(ADatabase.lastError()));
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

namespace {

// Runs AQuery with one value per parameter of the scan (in Params order), or the text
// unchanged when it has no markers.
void runStatement(
    QSqlQuery& AQuery, const QString& ASQL, const TSqlParamScan& AScan, const QVariantList& AValues, bool ASQLite)
{
    bool ok = false;
    if (!AScan.HasMarkers()) {
        ok = AQuery.exec(ASQL);
    } else {
        ok = AQuery.prepare(AScan.Text);
        if (ok) {
            for (int param : AScan.MarkerParams)
                AQuery.addBindValue(bindable(AValues.at(param), ASQLite));
            ok = AQuery.exec();
        }
    }
    if (!ok)
        throw EDatabaseError(errorText(AQuery.lastError()));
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

int ExecuteStatement(const QSqlDatabase& AConnection, const QString& ASQL, const QVariantList& AParams)
{
    const TSqlParamScan scan = ScanSqlParams(ASQL);
    if (AParams.isEmpty() && scan.HasMarkers())
        raiseUnboundParams(scan.Params);
    if (AParams.size() != scan.Params.size())
        raiseCountMismatch(int(scan.Params.size()), int(AParams.size()));
    QSqlDatabase db = AConnection;
    ensureOpen(db);
    QSqlQuery query(db);
    runStatement(query, ASQL, scan, AParams, isSQLite(db));
    const int rows = query.numRowsAffected();
    return rows < 0 ? 0 : rows;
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
    const QString text = FSQL.join(QStringLiteral("\r\n"));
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

void TLibQuery::execute(QSqlQuery& AQuery)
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
    ensureOpen(FConnection);
    runStatement(AQuery, FScannedText, FScan, values, isSQLite(FConnection));
}

int TLibQuery::ExecSQL()
{
    Close();
    QSqlQuery query(FConnection);
    execute(query);
    FRowsAffected = qMax(0, query.numRowsAffected());
    return FRowsAffected;
}

void TLibQuery::InternalOpen()
{
    QSqlQuery query(FConnection);
    query.setForwardOnly(true);
    query.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    execute(query);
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
        throw EDatabaseError(errorText(query.lastError()));
    // Every row is in memory: the statement and its locks go now.
    query.finish();
    SetData(defs, std::move(rows));
}
