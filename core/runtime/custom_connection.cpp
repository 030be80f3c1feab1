#include "core/runtime/custom_connection.h"

#include "core/runtime/connection_pool.h"
#include "core/runtime/engine.h"
#include "core/runtime/exception.h"

#include <QSqlError>
#include <QSqlQuery>

TLibConnection::TLibConnection(const QString& connectionDefName)
    : FDefName(connectionDefName)
{
}

TLibConnection::~TLibConnection()
{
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
    if (value == Connected())
        return;
    if (value) {
        FBroken = false;
        FPhysical = TLibConnectionDefs::instance().acquire(FDefName);
    } else {
        const QString physical = FPhysical;
        FPhysical.clear();
        TLibConnectionDefs::instance().release(FDefName, physical, !FBroken);
    }
}

QSqlDatabase TLibConnection::Database()
{
    setConnected(true);
    return QSqlDatabase::database(FPhysical, false);
}

int TLibConnection::ExecSQL(const QString& sql)
{
    QSqlQuery query(Database());
    if (!query.exec(sql)) {
        const QSqlError error = query.lastError();
        if (error.type() == QSqlError::ConnectionError)
            markBroken();
        throw Exception(error.text().trimmed());
    }
    return query.numRowsAffected() < 0 ? 0 : query.numRowsAffected();
}

QVariant TLibConnection::GetLastAutoGenValue(const QString& generatorName)
{
    const TDriverTraits& traits = TEngineTraits::ForDriverID(DriverID());
    QString sql = QString::fromLatin1(traits.LastAutoGenSQL);
    if (traits.LastAutoGenNeedsGenerator) {
        if (generatorName.isEmpty())
            return QVariant();
        CheckPlainIdentifier(generatorName, QStringLiteral("generator"));
        sql = sql.arg(generatorName);
    }
    if (sql.isEmpty())
        return QVariant();
    QSqlDatabase db = Database();
    // PostgreSQL's lastval fails in a session that generated nothing: that is "none".
    QSqlQuery query(db);
    if (!query.exec(sql) || !query.next())
        return QVariant();
    const QVariant v = query.value(0);
    if (traits.ZeroMeansNoAutoGen && v.toLongLong() == 0)
        return QVariant();
    return v;
}
