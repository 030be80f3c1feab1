#pragma once

#include "core/library/database/base.h"

// SQL Server: the common forms of the base dialect. Its upsert is the base's "Update or
// Insert", a Firebird statement that SQL Server does not know.
class TLibDBMSSQL : public TSingletonOf<TLibDBMSSQL, TLibDBBase>
{
public:
    using TSingletonOf::TSingletonOf;
    static QString ClassName() { return QStringLiteral("TLibDBMSSQL"); }

protected:
    friend class TSingletonOf<TLibDBMSSQL, TLibDBBase>;
    explicit TLibDBMSSQL(TCreateInstance tag);
};
