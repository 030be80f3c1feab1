#include "core/library/database/mssql.h"

TLibDBMSSQL::TLibDBMSSQL(TCreateInstance tag)
    : TSingletonOf(tag)
{
    FDataBaseType = dbtMSSQL;
}
