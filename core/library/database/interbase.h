#pragma once

#include "core/library/database/base.h"

// InterBase: the common forms of the base dialect. Its upsert is the base's "Update or
// Insert", a Firebird statement that InterBase does not know.
class TLibDBInterbase : public TSingletonOf<TLibDBInterbase, TLibDBBase>
{
public:
    using TSingletonOf::TSingletonOf;
    static QString ClassName() { return QStringLiteral("TLibDBInterbase"); }

protected:
    friend class TSingletonOf<TLibDBInterbase, TLibDBBase>;
    explicit TLibDBInterbase(TCreateInstance tag);
};
