/*
 * Looks up what each engine differs in from a fixed table of six rows, by the connection's driver
 * id or by the Qt driver name, compared exactly and with case. A miss returns a row with empty
 * strings and "1 = 0". Also checks names against the plain-identifier pattern before the system
 * writes them into SQL.
 */
#include "core/runtime/engine.h"

#include "core/runtime/db.h"

#include <QRegularExpression>
#include <array>

namespace {

// FB and IB share the QIBASE driver, so ForQtDriver("QIBASE") always returns the FB row, the first
// match in this order.
constexpr std::array<TDriverTraits, 6> kDrivers { {
    { "FB", "QIBASE", "select gen_id(%1, 0) from rdb$database", true, false, "ROWS 0", "select 1 from rdb$database" },
    { "IB", "QIBASE", "select gen_id(%1, 0) from rdb$database", true, false, "ROWS 0", "select 1 from rdb$database" },
    { "MySQL", "QMYSQL", "select LAST_INSERT_ID()", false, true, "1 = 0", "select 1" },
    { "PG", "QPSQL", "select lastval()", false, false, "1 = 0", "select 1" },
    { "MSSQL", "QODBC", "select @@IDENTITY", false, false, "1 = 0", "select 1" },
    { "SQLite", "QSQLITE", "select last_insert_rowid()", false, false, "1 = 0", "" },
} };

constexpr TDriverTraits kUnknown { "", "", "", false, false, "1 = 0", "" };

} // namespace

const TDriverTraits& TEngineTraits::ForDriverID(const QString& ADriverID)
{
    for (const TDriverTraits& traits : kDrivers) {
        if (ADriverID == QLatin1String(traits.DriverID))
            return traits;
    }
    return kUnknown;
}

const TDriverTraits& TEngineTraits::ForQtDriver(const QString& AQtDriver)
{
    for (const TDriverTraits& traits : kDrivers) {
        if (AQtDriver == QLatin1String(traits.QtDriver))
            return traits;
    }
    return kUnknown;
}

bool IsPlainIdentifier(const QString& AName)
{
    // One leading letter or "_" plus up to 62 more characters gives the 63 at most. "a$b" passes,
    // while "1a", "a b" and the empty string do not.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]{0,62}$"));
    return plain.match(AName).hasMatch();
}

void CheckPlainIdentifier(const QString& AName, const QString& AWhat)
{
    if (!IsPlainIdentifier(AName)) {
        throw EDatabaseError(QStringLiteral("Nome de %1 inválido: \"%2\". Use letras sem acento, dígitos, \"_\" ou "
                                            "\"$\", começando por uma letra ou \"_\".")
                                 .arg(AWhat, AName));
    }
}
