#include "core/library/database/interbase.h"

TLibDBInterbase::TLibDBInterbase(TCreateInstance tag)
    : TSingletonOf(tag)
{
    FDataBaseType = dbtInterbase;
}
