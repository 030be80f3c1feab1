/*
 * Lends one named physical Qt connection, taken from the connection definitions, to a
 * TLibConnection for as long as it stays connected, and gives it back together with a flag that
 * says whether it may be reused. Database, ExecSQL, GetLastAutoGenValue and the transaction
 * methods all connect on demand through setConnected(true), so callers never open it explicitly.
 * FInTransaction and FBroken are the shared state. A transaction still open at give-back is rolled
 * back first, and a connection-level error or a failed rollback sets FBroken so the release call
 * refuses reuse. TLibTransaction adds a scope on top: it starts on construction and rolls back in
 * its destructor unless Commit ended it.
 */
#include "core/runtime/custom_connection.h"

#include "core/runtime/connection_pool.h"
#include "core/runtime/db.h"
#include "core/runtime/engine.h"
#include "core/runtime/exception.h"
#include "core/runtime/statement_watch.h"

#include <QSqlError>
#include <QSqlQuery>

TLibConnection::TLibConnection(const QString& connectionDefName)
    : FDefName(connectionDefName)
{
}

TLibConnection::~TLibConnection()
{
    // Destructors must not throw, so a failed rollback or release while disconnecting is swallowed
    // here.
    try {
        setConnected(false);
    } catch (...) {
    }
}

QString TLibConnection::DriverID() const
{
    return TLibConnectionDefs::instance().definition(FDefName).DriverID;
}

void TLibConnection::setConnected(bool value)
{
    // Asking for the state already held does nothing, so repeated Database() calls keep the same
    // physical connection.
    if (value == Connected())
        return;
    if (value) {
        // The broken flag describes only the physical connection being given back, so a new one
        // starts clean.
        FBroken = false;
        FPhysical = TLibConnectionDefs::instance().acquire(FDefName);
    } else {
        // The rollback runs before release so the next borrower of this physical connection does
        // not inherit the open work; if it fails, release is told not to reuse the connection.
        if (FInTransaction) {
            FInTransaction = false;
            QSqlDatabase db = QSqlDatabase::database(FPhysical, false);
            qWarning("Transação aberta desfeita ao devolver a conexão [%s]", qUtf8Printable(FDefName));
            const TStatementWatch watch(db);
            if (!db.rollback())
                FBroken = true;
        }
        // FPhysical is cleared before release, so Connected() already reads false even if release
        // throws.
        const QString physical = FPhysical;
        FPhysical.clear();
        TLibConnectionDefs::instance().release(FDefName, physical, !FBroken);
    }
}

void TLibConnection::KeepAlive()
{
    if (!Connected()) {
        setConnected(true);
        return;
    }
    bool alive = false;
    try {
        // Inside a transaction no check runs and the connection counts as alive.
        alive = FInTransaction || TLibConnectionDefs::instance().isAlive(FDefName, FPhysical);
    } catch (const Exception&) {
        // The server froze: the connection the check cut is closed, and no new one waits on it.
        FBroken = true;
        setConnected(false);
        throw;
    }
    if (alive)
        return;
    // A connection that does not answer is given back as broken and replaced; if the new connect
    // throws, the object is left disconnected.
    FBroken = true;
    setConnected(false);
    setConnected(true);
}

namespace {

[[noreturn]] void raiseTransactionError(
    TLibConnection& AConnection, const char* AWhat, const QSqlDatabase& ADatabase, const QSqlError& AError)
{
    // Only connection-level errors condemn the physical connection; statement-level errors leave
    // it fit for the pool.
    if (AError.type() == QSqlError::ConnectionError)
        AConnection.markBroken();
    const QString detail = TLibConnectionDefs::ErrorText(ADatabase, AError);
    throw EDatabaseError(QStringLiteral("Não foi possível %1 a transação").arg(QString::fromUtf8(AWhat))
        + (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail));
}

} // namespace

void TLibConnection::StartTransaction()
{
    if (FInTransaction)
        throw EDatabaseError(QStringLiteral("Já existe uma transação aberta nesta conexão"));
    QSqlDatabase db = Database();
    const TStatementWatch watch(db);
    if (!db.transaction())
        raiseTransactionError(*this, "iniciar", db, db.lastError());
    FInTransaction = true;
}

void TLibConnection::Commit()
{
    if (!FInTransaction)
        throw EDatabaseError(QStringLiteral("Não há transação aberta nesta conexão"));
    QSqlDatabase db = Database();
    const TStatementWatch watch(db);
    if (!db.commit()) {
        // The error is read before the rollback, because the rollback call would replace
        // lastError.
        const QSqlError error = db.lastError();
        // A commit that failed leaves the work undone: end the transaction cleanly.
        db.rollback();
        FInTransaction = false;
        raiseTransactionError(*this, "confirmar", db, error);
    }
    FInTransaction = false;
}

void TLibConnection::Rollback()
{
    // With no transaction open this is a no-op, so cleanup paths can call it freely.
    if (!FInTransaction)
        return;
    // The flag is cleared before the rollback, so a failure still leaves the object out of the
    // transaction, now marked broken.
    FInTransaction = false;
    QSqlDatabase db = Database();
    const TStatementWatch watch(db);
    if (!db.rollback()) {
        markBroken();
        raiseTransactionError(*this, "desfazer", db, db.lastError());
    }
}

TLibTransaction::TLibTransaction(TLibConnection* AConnection)
    : FConnection(AConnection)
{
    // If StartTransaction throws, construction fails and the destructor never runs.
    FConnection->StartTransaction();
}

TLibTransaction::~TLibTransaction()
{
    // After a successful Commit the transaction is already closed and nothing is rolled back;
    // errors are swallowed because destructors must not throw.
    if (FConnection && FConnection->InTransaction()) {
        try {
            FConnection->Rollback();
        } catch (...) {
        }
    }
}

void TLibTransaction::Commit()
{
    FConnection->Commit();
}

QSqlDatabase TLibConnection::Database()
{
    setConnected(true);
    return QSqlDatabase::database(FPhysical, false);
}

int TLibConnection::ExecSQL(const QString& sql)
{
    const QSqlDatabase db = Database();
    const TStatementWatch watch(db);
    QSqlQuery query(db);
    if (!query.exec(sql)) {
        const QSqlError error = query.lastError();
        if (error.type() == QSqlError::ConnectionError)
            markBroken();
        throw Exception(TLibConnectionDefs::ErrorText(db, error));
    }
    // Qt reports -1 when the count is unknown; that is returned as 0.
    return query.numRowsAffected() < 0 ? 0 : query.numRowsAffected();
}

QVariant TLibConnection::GetLastAutoGenValue(const QString& generatorName)
{
    const TDriverTraits& traits = TEngineTraits::ForDriverID(DriverID());
    QString sql = QString::fromLatin1(traits.LastAutoGenSQL);
    // The generator name is checked as a plain identifier before it is substituted for %1 in the
    // statement; an empty name gives null.
    if (traits.LastAutoGenNeedsGenerator) {
        if (generatorName.isEmpty())
            return QVariant();
        CheckPlainIdentifier(generatorName, QStringLiteral("generator"));
        sql = sql.arg(generatorName);
    }
    // An engine with no statement for this returns null without touching the connection.
    if (sql.isEmpty())
        return QVariant();
    QSqlDatabase db = Database();
    const TStatementWatch watch(db);
    // PostgreSQL's lastval fails in a session that generated nothing: that is "none".
    QSqlQuery query(db);
    if (!query.exec(sql) || !query.next())
        return QVariant();
    const QVariant v = query.value(0);
    // For engines where 0 means nothing was generated, a 0 result becomes null.
    if (traits.ZeroMeansNoAutoGen && v.toLongLong() == 0)
        return QVariant();
    return v;
}
