#include "core/library/database/mysql.h"

#include "core/library/database/dataset.h"
#include "core/library/strings/strings.h"
#include "core/runtime/sysutils.h"

#include <memory>

namespace {

const QString CRLF = QStringLiteral("\r\n");

// The two conditions every metadata query of a table has.
void whereTable(TLibDataSet& dataSet, const QString& ASchema, const QString& ATable)
{
    dataSet.AddWhere(QStringLiteral("TABLE_SCHEMA = ") + TLibDBBase::Quoted(ASchema))
        ->AddWhere(QStringLiteral("and TABLE_NAME = ") + TLibDBBase::Quoted(ATable));
}

} // namespace

TLibDBMySQL::TLibDBMySQL(TCreateInstance tag)
    : TSingletonOf(tag)
{
    FDataBaseType = dbtMySQL;
    FBooleanTrue = 1;
    FBooleanFalse = 0;
    FBooleanType = fdtInteger;
}

QString TLibDBMySQL::DateStr(TDateTime Value) const
{
    return Quoted(FormatDateTime(QStringLiteral("yyyy.mm.dd"), Value));
}

QString TLibDBMySQL::TimeStr(TDateTime Value) const
{
    return Quoted(FormatDateTime(QStringLiteral("hh:mm:ss"), Value));
}

QString TLibDBMySQL::DateTimeStr(TDateTime Value) const
{
    return Quoted(FormatDateTime(QStringLiteral("yyyy-mm-dd hh:MM:ss"), Value));
}

QString TLibDBMySQL::CurrentDate() const
{
    return QStringLiteral("CURRENT_DATE()");
}

QString TLibDBMySQL::CurrentTime() const
{
    return QStringLiteral("CURRENT_TIME()");
}

QString TLibDBMySQL::CurrentDateTime() const
{
    return QStringLiteral("CURRENT_TIMESTAMP()");
}

QString TLibDBMySQL::UpdateOrInsert(const QString& ATableName, const QString& AKeyFields, const QString& AFields,
    const QString& AKeyValues, const QString& AValues) const
{
    const QString delimiter = QStringLiteral(", ");
    // Empty key lists are left out rather than leaving a stray ", " in the lists.
    QString sql = QStringLiteral("INSERT INTO ") + ATableName + QStringLiteral(" (")
        + TLibStr::Concatenate(AKeyFields, AFields, delimiter) + QStringLiteral(")") + CRLF + QStringLiteral("VALUES")
        + CRLF + QStringLiteral("(") + TLibStr::Concatenate(AKeyValues, AValues, delimiter) + QStringLiteral(")") + CRLF
        + QStringLiteral("ON DUPLICATE KEY UPDATE") + CRLF
        + TLibDataSetUtils::ConcatenateFieldsAndValues(AFields, AValues, 0);
    sql = RestoreCommas(sql);
    return TLibStr::SubstituirTexto(QStringLiteral("\\/"), QStringLiteral("/"), sql);
}

QString TLibDBMySQL::Tables(const TDataSetConnection& AConnection, const QString& ASchema)
{
    TLibDataSet dataSet(nullptr, AConnection);
    dataSet.AddSQL(QStringLiteral("Select TABLE_NAME"))
        ->AddSQL(QStringLiteral("From INFORMATION_SCHEMA.TABLES"))
        ->AddSQL(QStringLiteral("Where TABLE_SCHEMA = ") + Quoted(ASchema))
        ->AddSQL(QStringLiteral("Order by 1"));
    dataSet.Open();
    return ColumnLines(dataSet, QStringLiteral("TABLE_NAME"));
}

bool TLibDBMySQL::TableExists(const TDataSetConnection& AConnection, const QString& ASchema, const QString& ATable)
{
    TLibDataSet dataSet(nullptr, AConnection);
    dataSet.AddField(QStringLiteral("Count(1) \"Count\""))->AddTable(QStringLiteral("INFORMATION_SCHEMA.TABLES"));
    whereTable(dataSet, ASchema, ATable);
    dataSet.ExecuteSelect();
    return FirstInteger(dataSet, QStringLiteral("Count")) != 0;
}

QString TLibDBMySQL::TableFields(const TDataSetConnection& AConnection, const QString& ASchema, const QString& ATable)
{
    TLibDataSet dataSet(nullptr, AConnection);
    dataSet.AddField(QStringLiteral("COLUMN_NAME AS NOME"))->AddTable(QStringLiteral("INFORMATION_SCHEMA.COLUMNS"));
    whereTable(dataSet, ASchema, ATable);
    dataSet.AddOrderBy(QStringLiteral("1"));
    dataSet.ExecuteSelect();
    return ColumnLines(dataSet, QStringLiteral("NOME"));
}

int TLibDBMySQL::TableFieldsCount(const TDataSetConnection& AConnection, const QString& ASchema, const QString& ATable)
{
    TLibDataSet dataSet(nullptr, AConnection);
    dataSet.AddField(QStringLiteral("count(*) as NrRegistros"))->AddTable(QStringLiteral("INFORMATION_SCHEMA.COLUMNS"));
    whereTable(dataSet, ASchema, ATable);
    dataSet.ExecuteSelect();
    return FirstInteger(dataSet, QStringLiteral("NrRegistros"));
}

bool TLibDBMySQL::FieldExists(
    const TDataSetConnection& AConnection, const QString& ASchema, const QString& ATable, const QString& AField)
{
    TLibDataSet dataSet(nullptr, AConnection);
    dataSet.AddSQL(QStringLiteral("select Count(1) \"Count\""))
        ->AddSQL(QStringLiteral("from INFORMATION_SCHEMA.COLUMNS"))
        ->AddSQL(QStringLiteral("where TABLE_SCHEMA = ") + Quoted(ASchema))
        ->AddSQL(QStringLiteral("and TABLE_NAME = ") + Quoted(ATable))
        ->AddSQL(QStringLiteral("and COLUMN_NAME = ") + Quoted(AField));
    dataSet.Open();
    return FirstInteger(dataSet, QStringLiteral("Count")) > 0;
}
