#pragma once

#include "core/library/database/base.h"

// MySQL and MariaDB: Booleans are the integers 1 and 0, dates are written year first,
// the current date and time are the engine's functions, and the upsert is an insert
// that updates the other fields on a duplicate key. Metadata queries go through the
// information schema of a named schema.
//
// Text literals only double their single quotes: the connections run with the
// NO_BACKSLASH_ESCAPES mode, in which a backslash is an ordinary character.
class TLibDBMySQL : public TSingletonOf<TLibDBMySQL, TLibDBBase>
{
public:
    using TSingletonOf::TSingletonOf;
    static QString ClassName() { return QStringLiteral("TLibDBMySQL"); }

    // 'yyyy.mm.dd', 'hh:mm:ss' and 'yyyy-mm-dd hh:mm:ss'.
    QString DateStr(TDateTime Value) const override;
    QString TimeStr(TDateTime Value) const override;
    QString DateTimeStr(TDateTime Value) const override;
    QString CurrentDate() const override;
    QString CurrentTime() const override;
    QString CurrentDateTime() const override;

    using TLibDBBase::UpdateOrInsert;
    // "INSERT INTO ... ON DUPLICATE KEY UPDATE" the non-key fields. "\/" becomes "/";
    // other backslashes stay as they are (see above).
    QString UpdateOrInsert(const QString& ATableName, const QString& AKeyFields, const QString& AFields,
        const QString& AKeyValues, const QString& AValues) const override;

    // Names come back as the engine writes them; the lists are one name per line, each
    // line ended by CR LF. A schema or table that does not exist gives an empty or
    // zero answer.
    static QString Tables(const TDataSetConnection& AConnection, const QString& ASchema);
    static bool TableExists(const TDataSetConnection& AConnection, const QString& ASchema, const QString& ATable);
    // In alphabetical order of the names.
    static QString TableFields(const TDataSetConnection& AConnection, const QString& ASchema, const QString& ATable);
    static int TableFieldsCount(const TDataSetConnection& AConnection, const QString& ASchema, const QString& ATable);
    using TLibDBBase::FieldExists;
    static bool FieldExists(
        const TDataSetConnection& AConnection, const QString& ASchema, const QString& ATable, const QString& AField);

protected:
    friend class TSingletonOf<TLibDBMySQL, TLibDBBase>;
    explicit TLibDBMySQL(TCreateInstance tag);
};
