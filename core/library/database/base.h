#pragma once

#include "core/library/classes/singleton.h"
#include "core/library/database/enumerators.h"
#include "core/runtime/datetime.h"
#include "core/runtime/json.h"
#include "core/runtime/query.h"

#include <QString>
#include <QStringList>
#include <QVariant>

// How one database engine wants its SQL: literals, the current date and time, and the
// insert, update and insert-or-update statements built from a table name and
// comma-separated lists of fields and values (the values already SQL literals). One
// subclass per engine family, each reached through its getInstance; this class holds
// the common forms and is never instantiated by itself.
//
// A value that must keep a comma without being taken for a list separator is written
// with "#virgula#" in its place; the finished insert, update and upsert turn it back
// into ",".
class TLibDBBase : public TSingleton
{
public:
    // Always raises, naming the class: use getInstance of an engine class.
    explicit TLibDBBase(const QString& className)
        : TSingleton(className)
    {
    }
    static QString ClassName() { return QStringLiteral("TLibDBBase"); }

    // Literals. The text literal is quoted with inner single quotes doubled; the base
    // date, time and number forms are the regional texts, unquoted.
    virtual QString Str(const QString& Value) const;
    virtual QString DateStr(TDateTime Value) const;
    virtual QString TimeStr(TDateTime Value) const;
    virtual QString DateTimeStr(TDateTime Value) const;
    virtual QString FloatStr(double Value) const;
    // The engine's true or false value for an integer (1 is true), a Boolean or a text
    // ("TRUE", "S", "1", any case), written by the value formatter; "NULL" otherwise.
    virtual QString BooleanStr(const QVariant& Value) const;
    virtual QString CurrentDate() const;
    virtual QString CurrentTime() const;
    virtual QString CurrentDateTime() const;

    virtual QString Insert(const QString& ATableName, const QString& AFields, const QString& AValues) const;
    virtual QString Update(const QString& ATableName, const QString& AKeyField, const QString& AFields,
        const QString& AKeyValue, const QString& AValues) const;
    virtual QString UpdateOrInsert(const QString& ATableName, const QString& AKeyFields, const QString& AFields,
        const QString& AKeyValues, const QString& AValues) const;
    // Every member of AJSON becomes a field and its value (key members present in the
    // JSON are written twice); the statement is this class's list form.
    virtual QString UpdateOrInsert(
        const TJSON& AJSON, const QString& ATableName, const QString& AKeyFields, const QString& AKeyValues) const;
    // Whether ATable has the column AField. A statement error (no such table) is raised.
    // The connection is a Qt connection or a connection object that hands one out.
    virtual bool FieldExists(const TDataSetConnection& AConnection, const QString& ATable, const QString& AField) const;

    // Fields and values of a JSON object as comma-separated lists of names and SQL
    // literals. The long form appends the members named in AKeyFieldNames (any case) to
    // AKeyFields/AKeyValues instead. A JSON true or false is written as the SQL word
    // true or false, unquoted.
    static void ExtractFieldsAndValues(const TJSON& AJSON, QString& AFields, QString& AValues);
    static void ExtractFieldsAndValues(const TJSON& AJSON, QString& AKeyFields, QString& AFields, QString& AKeyValues,
        QString& AValues, const QStringList& AKeyFieldNames);
    // Number of rows of ATable; AFilter, when given, is a whole line ("Where ...").
    static int TableCount(const TDataSetConnection& AConnection, const QString& ATable, const QString& AFilter);

    // Pieces the dialects share: a text between single quotes with inner ones doubled;
    // a column of every row as lines each ended by CR LF; the integer of a column in the
    // first row (0 when there is no row).
    static QString Quoted(const QString& Value);
    static QString ColumnLines(TDataSet& ADataSet, const QString& AField);
    static int FirstInteger(TDataSet& ADataSet, const QString& AField);

    TDataBaseType DataBaseType() const { return FDataBaseType; }
    const QVariant& BooleanTrue() const { return FBooleanTrue; }
    const QVariant& BooleanFalse() const { return FBooleanFalse; }
    TFieldDataType BooleanType() const { return FBooleanType; }
    const QVariant& ValueNull() const { return FValueNull; }
    TFieldDataType ValueNullType() const { return FValueNullType; }

protected:
    explicit TLibDBBase(TCreateInstance tag);

    // "#virgula#" back into ",".
    static QString RestoreCommas(const QString& ASQL);

    QVariant FBooleanTrue;
    QVariant FBooleanFalse;
    TFieldDataType FBooleanType = fdtText;
    QVariant FValueNull;
    TFieldDataType FValueNullType = fdtNull;
    TDataBaseType FDataBaseType = dbtUnknown;
};
