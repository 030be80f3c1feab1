#include "core/runtime/custom_connection.h"

#include "core/runtime/connection_pool.h"
#include "core/runtime/exception.h"

#include <QRegularExpression>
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
    const QString driver = DriverID();
    QString sql;
    if (driver == QLatin1String("SQLite"))
        sql = QStringLiteral("select last_insert_rowid()");
    else if (driver == QLatin1String("MySQL"))
        sql = QStringLiteral("select LAST_INSERT_ID()");
    else if (driver == QLatin1String("PG"))
        sql = QStringLiteral("select lastval()");
    else if (driver == QLatin1String("MSSQL"))
        sql = QStringLiteral("select @@IDENTITY");
    else if ((driver == QLatin1String("FB") || driver == QLatin1String("IB")) && !generatorName.isEmpty()) {
        static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]{0,62}$"));
        if (!identifier.match(generatorName).hasMatch())
            throw Exception(QStringLiteral("Invalid generator name: %1").arg(generatorName));
        sql = QStringLiteral("select gen_id(%1, 0) from rdb$database").arg(generatorName);
    }
    if (sql.isEmpty())
        return QVariant();
    QSqlDatabase db = Database();
    // PostgreSQL's lastval fails in a session that generated nothing: that is "none".
    QSqlQuery query(db);
    if (!query.exec(sql) || !query.next())
        return QVariant();
    const QVariant v = query.value(0);
    if (driver == QLatin1String("MySQL") && v.toLongLong() == 0)
        return QVariant();
    return v;
}
