/*
 * Runs caller work inside one transaction on the connection's database: it commits when the work
 * returns, and on any exception it rolls back and rethrows.
 */
#include "hub/lib/transaction.h"

#include "core/library/base/exception.h"
#include "core/library/database/custom_connection.h"

#include <QSqlDatabase>
#include <QSqlError>

void RunInTransaction(TLibConnection* AConnection, const std::function<void()>& AWork)
{
    if (!AConnection)
        throw Exception(QStringLiteral("Não há conexão para abrir a transação."));
    QSqlDatabase database = AConnection->Database();
    if (!database.transaction())
        throw Exception(QStringLiteral("Não foi possível iniciar a transação: ") + database.lastError().text());
    try {
        AWork();
    } catch (...) {
        database.rollback();
        throw;
    }
    if (!database.commit()) {
        // The commit's error text is captured before the rollback, which could overwrite the last
        // error.
        const QString error = database.lastError().text();
        database.rollback();
        throw Exception(QStringLiteral("Não foi possível confirmar a transação: ") + error);
    }
}
