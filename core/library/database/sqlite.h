#pragma once

#include "core/library/database/base.h"

// SQLite: Booleans are true and false; the upsert is an insert-or-replace, which
// replaces the whole row (columns not listed take their defaults).
class TLibDBSQLite : public TSingletonOf<TLibDBSQLite, TLibDBBase>
{
public:
    using TSingletonOf::TSingletonOf;
    static QString ClassName() { return QStringLiteral("TLibDBSQLite"); }

    using TLibDBBase::UpdateOrInsert;
    // Unlike the other forms, leaves "#virgula#" as it is.
    QString UpdateOrInsert(const QString& ATableName, const QString& AKeyFields, const QString& AFields,
        const QString& AKeyValues, const QString& AValues) const override;

    // An index idx_<fields> on ATable (AField may list several columns, comma-separated),
    // created only when it does not exist yet.
    static void CreateIndex(const TDataSetConnection& AConnection, const QString& ATable, const QString& AField);

protected:
    friend class TSingletonOf<TLibDBSQLite, TLibDBBase>;
    explicit TLibDBSQLite(TCreateInstance tag);
};
