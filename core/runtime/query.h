#pragma once

#include "core/runtime/db.h"

#include <QSqlDatabase>
#include <QStringList>
#include <concepts>
#include <memory>
#include <optional>

class QSqlQuery;

// The markers of a statement: ":name" parameters and "?" placeholders outside quoted
// literals, quoted identifiers and comments. A "::" (a PostgreSQL cast) and ":=" are
// not markers.
struct TSqlParamScan
{
    // The statement with every marker written as "?", ready for positional binding.
    QString Text;
    // One entry per marker, in order: the name of a ":name", empty for a "?".
    QStringList Markers;
    // The statement's parameters: each name once, at its first use, and each "?".
    QStringList Params;
    // For each marker, the position of its parameter in Params.
    QList<int> MarkerParams;

    bool HasMarkers() const { return !Markers.isEmpty(); }
};
TSqlParamScan ScanSqlParams(const QString& ASQL);

// The connection a dataset works on: a Qt connection, or any connection object that
// hands one out through Database() (the connection factory's), taken when the dataset
// is created.
class TDataSetConnection
{
public:
    TDataSetConnection() = default;
    TDataSetConnection(const QSqlDatabase& ADatabase)
        : FDatabase(ADatabase)
    {
    }
    template<class C>
    requires requires(C* c)
    {
        {
            c->Database()
            } -> std::convertible_to<QSqlDatabase>;
    }
    TDataSetConnection(C* AConnection)
        : FDatabase(AConnection ? QSqlDatabase(AConnection->Database()) : QSqlDatabase())
    {
    }

    const QSqlDatabase& Database() const { return FDatabase; }

private:
    QSqlDatabase FDatabase;
};

// The statements prepared on a SQLite connection, kept for the next run of the same
// text so that it skips the engine's parse and plan (most of the cost of a small
// statement). Every statement run through this unit on a SQLite connection uses it. A
// statement is handed to one run at a time and reset (its locks released) before it
// goes back; one whose connection was closed since is dropped, never reused, and the
// engine re-prepares one whose tables changed. The cache lives as long as the
// connection's driver. Other engines prepare every run afresh.
class TSqlStatementCache
{
public:
    TSqlStatementCache() = delete;
    static constexpr int Capacity = 32;
    // How many statements the connection keeps now.
    static int Count(const QSqlDatabase& AConnection);
    // Drops every statement the connection keeps.
    static void Clear(const QSqlDatabase& AConnection);
};

// Runs one statement on a connection with positional values for its markers and
// returns the rows affected; the count of values must match the statement's
// parameters. Without values a statement runs as written, ":name" markers and all (a
// Firebird EXECUTE BLOCK's variables), except where the engine would run its markers
// with nothing in them: a "?" on any engine and every marker on SQLite are refused
// instead. Engine errors throw EDatabaseError with the engine's text.
int ExecuteStatement(const QSqlDatabase& AConnection, const QString& ASQL, const QVariantList& AParams);

// The first row of a select with positional values, as the engine's values (null as a
// null QVariant), or nothing when there is no row. For small look-ups run many times: no
// dataset is built and, on SQLite, the statement stays prepared. Same rules for the
// values as ExecuteStatement.
std::optional<QVariantList> SelectFirstRow(
    const QSqlDatabase& AConnection, const QString& ASQL, const QVariantList& AParams);

// A statement on a connection. Open fetches every row into memory and releases the
// statement at once; values are cleaned so that every engine gives the same thing:
// CHAR padding removed, Firebird text blobs as text, decimals as doubles, whole numbers
// as qint64, and dates, times and Booleans declared in SQLite read as such. Params
// follow the statement's markers, keeping the values of names that stay.
class TLibQuery : public TDataSet
{
    Q_OBJECT
public:
    explicit TLibQuery(QObject* AOwner = nullptr);
    ~TLibQuery() override;

    QSqlDatabase Connection() const { return FConnection; }
    void setConnection(const QSqlDatabase& AConnection);

    // The statement, one line per entry; sent to the engine joined by CR LF.
    QStringList& SQL() { return FSQL; }
    const QStringList& SQL() const { return FSQL; }
    // The statement as text: every line followed by CR LF.
    QString SQLText() const;
    // Replaces the statement; the text is cut at CR LF only, so nothing else changes.
    void setSQLText(const QString& AValue);

    TParams& Params();
    TParam* ParamByName(const QString& AName) { return Params().ParamByName(AName); }
    // Gives the parameters these values, in order; the count must match.
    void SetParamValues(const QVariantList& AValues);

    // Checks the statement's parameters and marks it prepared; the engine prepares it
    // when it runs.
    void Prepare();
    void Unprepare() { FPrepared = false; }
    bool Prepared() const { return FPrepared; }

    // Runs a statement that returns no rows; the rows affected.
    int ExecSQL();
    int RowsAffected() const { return FRowsAffected; }

protected:
    void InternalOpen() override;

private:
    void syncParams();
    // The parameters' values in order; throws when one has none.
    QVariantList BindValues();
    // What runs: the scanned statement with its values, or, when none was given one and
    // the engine allows it, the statement as written with none.
    const TSqlParamScan& RunScan(QVariantList& AValues);

    QSqlDatabase FConnection;
    QStringList FSQL;
    TParams FParams;
    QString FScannedText;
    QStringList FScannedLines;
    bool FScanned = false;
    TSqlParamScan FScan;
    TSqlParamScan FWritten;
    bool FPrepared = false;
    int FRowsAffected = 0;
};
