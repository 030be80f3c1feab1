#pragma once

#include <QObject>

namespace LibDatabaseEnumerators {
Q_NAMESPACE
// The engine an SQL dialect writes for. Its ordinals are not those of TTypeDatabase,
// which the hub database stores.
enum TDataBaseType { dbtUnknown, dbtFirebird, dbtMySQL, dbtSQLite, dbtInterbase, dbtMSSQL, dbtPostgreSQL };
Q_ENUM_NS(TDataBaseType)
// The kind in which a value is written as an SQL literal.
enum TFieldDataType { fdtNull, fdtText, fdtFloat, fdtDate, fdtTime, fdtDateTime, fdtBoolean, fdtInteger };
Q_ENUM_NS(TFieldDataType)
// The rule that decides whether a user-interface object follows a dataset as enabled.
enum TStateType { stBrowser, stNotEmpty, stEdit, stOnlyAccess, stFirst, stLast };
Q_ENUM_NS(TStateType)
} // namespace LibDatabaseEnumerators

using LibDatabaseEnumerators::TDataBaseType;
using LibDatabaseEnumerators::TFieldDataType;
using enum LibDatabaseEnumerators::TDataBaseType;
using enum LibDatabaseEnumerators::TFieldDataType;
using LibDatabaseEnumerators::TStateType;
using enum LibDatabaseEnumerators::TStateType;
