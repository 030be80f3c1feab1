#include "core/library/database/postgresql.h"

#include "core/library/strings/strings.h"
#include "core/runtime/text.h"

TLibDBPostgreSQL::TLibDBPostgreSQL(TCreateInstance tag)
    : TSingletonOf(tag)
{
    FDataBaseType = dbtPostgreSQL;
}

QString TLibDBPostgreSQL::UpdateOrInsert(const QString& ATableName, const QString& AKeyFields, const QString& AFields,
    const QString& AKeyValues, const QString& AValues) const
{
    const QString delimiter = QStringLiteral(", ");
    QString sql = QStringLiteral("Insert Into ") + ATableName + QStringLiteral(" (")
        + TLibStr::Concatenate(AKeyFields, AFields, delimiter) + QStringLiteral(")\r\nvalues\r\n(")
        + TLibStr::Concatenate(AKeyValues, AValues, delimiter) + QStringLiteral(")");
    if (!Trim(AKeyFields).isEmpty()) {
        // The new row's values are taken from "excluded", so no value list is split here.
        QString pairs;
        for (const QString& field : TLibStr::Split(AFields, QStringLiteral(","))) {
            const QString name = Trim(field);
            if (!name.isEmpty())
                pairs = TLibStr::Concatenate(pairs, name + QStringLiteral(" = excluded.") + name, delimiter);
        }
        sql += QStringLiteral("\r\nOn Conflict (") + AKeyFields + QStringLiteral(") Do ")
            + (pairs.isEmpty() ? QStringLiteral("Nothing") : QStringLiteral("Update Set ") + pairs);
    }
    return RestoreCommas(sql);
}
