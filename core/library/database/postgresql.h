#pragma once

#include "core/library/database/base.h"

// PostgreSQL: the common forms of the base dialect, but its own upsert.
class TLibDBPostgreSQL : public TSingletonOf<TLibDBPostgreSQL, TLibDBBase>
{
public:
    using TSingletonOf::TSingletonOf;
    static QString ClassName() { return QStringLiteral("TLibDBPostgreSQL"); }

    using TLibDBBase::UpdateOrInsert;
    // An insert that updates the other fields when a row with the same key fields
    // exists ("On Conflict (keys) Do Update"); the key fields must carry a unique
    // constraint. Without key fields it is a plain insert.
    QString UpdateOrInsert(const QString& ATableName, const QString& AKeyFields, const QString& AFields,
        const QString& AKeyValues, const QString& AValues) const override;

protected:
    friend class TSingletonOf<TLibDBPostgreSQL, TLibDBBase>;
    explicit TLibDBPostgreSQL(TCreateInstance tag);
};
