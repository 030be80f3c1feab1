#include "core/library/database/sqlite.h"

#include "core/library/database/dataset.h"
#include "core/library/strings/strings.h"
#include "core/runtime/text.h"

TLibDBSQLite::TLibDBSQLite(TCreateInstance tag)
    : TSingletonOf(tag)
{
    FDataBaseType = dbtSQLite;
    FBooleanTrue = true;
    FBooleanFalse = false;
    FBooleanType = fdtBoolean;
}

QString TLibDBSQLite::UpdateOrInsert(const QString& ATableName, const QString& AKeyFields, const QString& AFields,
    const QString& AKeyValues, const QString& AValues) const
{
    return QStringLiteral("Insert or Replace Into ") + ATableName + QStringLiteral(" (")
        + TLibStr::Concatenate(AKeyFields, AFields, QStringLiteral(", ")) + QStringLiteral(")\r\nvalues\r\n(")
        + TLibStr::Concatenate(AKeyValues, AValues, QStringLiteral(", ")) + QStringLiteral(")");
}

void TLibDBSQLite::CreateIndex(const TDataSetConnection& AConnection, const QString& ATable, const QString& AField)
{
    QString name = AField;
    name.replace(QLatin1Char(','), QLatin1Char('_'));
    name.remove(QLatin1Char(' '));
    name = LowerCase(name);
    TLibDataSetUtils::ExecuteSQL(AConnection,
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_") + name + QStringLiteral(" ON ") + ATable
            + QStringLiteral(" (") + AField + QStringLiteral(");"));
}
