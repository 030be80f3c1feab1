/*
 * Turns values into SQL literal text for each database engine, and checks the exact text returned.
 * The static formatter functions take a value, a declared kind and an engine, and most also take a
 * replacement text that is returned when the value counts as empty. The engine singletons'
 * BooleanStr is checked against the same formatter, so both paths agree. Engines with no dialect
 * in the formatter get an empty string for dates, strings and floats. The only shared state is the
 * AllEngines table and the at helper.
 */
#include "core/library/database/data_format.h"
#include "core/library/database/firebird.h"
#include "core/library/database/interbase.h"
#include "core/library/database/mysql.h"
#include "core/library/database/sqlite.h"
#include "core/runtime/db.h"
#include "core/runtime/exception.h"

#include <gtest/gtest.h>

namespace {

// Used where the result must not depend on the engine: empty dates fall back to the replacement
// text, and integers print the same everywhere.
const TDataBaseType AllEngines[]
    = { dbtUnknown, dbtFirebird, dbtMySQL, dbtSQLite, dbtInterbase, dbtMSSQL, dbtPostgreSQL };

// With only year, month and day given, the time is midnight. So at(1899, 12, 30) is the value the
// date checks below expect to be treated as empty.
TDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return TDateTime::fromQDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s)));
}

} // namespace

// The SQLite results are compared with what the variant formatter gives for true and false, not
// with fixed text. "s" counts as true, the integer 2 counts as false, and an invalid variant gives
// NULL.
TEST(DataFormat, BooleanLiteralsOfEachDialect)
{
    const QString sqliteTrue = TLibDataFormat::FormatFieldVariantSQL(true, fdtBoolean, dbtSQLite, "NULL");
    const QString sqliteFalse = TLibDataFormat::FormatFieldVariantSQL(false, fdtBoolean, dbtSQLite, "NULL");
    const auto* sqlite = TLibDBSQLite::getInstance();
    EXPECT_EQ(sqlite->BooleanStr(QStringLiteral("s")), sqliteTrue);
    EXPECT_EQ(sqlite->BooleanStr(2), sqliteFalse);
    EXPECT_EQ(sqlite->BooleanStr(QVariant()), QStringLiteral("NULL"));

    // The base's "S"/"N" written as the engine's text literal (empty for engines
    // without a dialect in the formatter).
    const auto* ib = TLibDBInterbase::getInstance();
    // Only these exact spellings count as yes. "sim" starts with "s" but is not among them and
    // gives the "N" literal, so the match is whole-string, not by prefix.
    for (const char* yes : { "TRUE", "true", "S", "s", "1" })
        EXPECT_EQ(ib->BooleanStr(QString::fromLatin1(yes)), TLibDataFormat::FormatFieldStringSQL("S", dbtInterbase));
    EXPECT_EQ(ib->BooleanStr(QStringLiteral("sim")), TLibDataFormat::FormatFieldStringSQL("N", dbtInterbase));

    // Firebird writes quoted 'S'/'N'. A 64-bit 1 counts as true, while a typed Int variant that
    // holds no value gives NULL.
    const auto* fb = TLibDBFirebird::getInstance();
    EXPECT_EQ(fb->BooleanStr(true), QStringLiteral("'S'"));
    EXPECT_EQ(fb->BooleanStr(QStringLiteral("false")), QStringLiteral("'N'"));
    EXPECT_EQ(fb->BooleanStr(qint64(1)), QStringLiteral("'S'"));
    EXPECT_EQ(fb->BooleanStr(QVariant(QMetaType(QMetaType::Int))), QStringLiteral("NULL"));
    // A real is not normalised; it is none of the two values.
    EXPECT_EQ(fb->BooleanStr(1.0), QStringLiteral("NULL"));

    // MySQL writes 1/0. Unlike Firebird, it compares 1.0 equal to the integer 1.
    const auto* my = TLibDBMySQL::getInstance();
    EXPECT_EQ(my->BooleanStr(true), QStringLiteral("1"));
    EXPECT_EQ(my->BooleanStr(QStringLiteral("n")), QStringLiteral("0"));
    EXPECT_EQ(my->BooleanStr(1.0), QStringLiteral("1")) << "1.0 equals the integer 1";
    // The replacement "x" is unused because "S" is not empty.
    EXPECT_EQ(TLibDataFormat::FormatFieldBooleanSQL(QStringLiteral("S"), dbtMySQL, "x"), QStringLiteral("1"));
}

TEST(DataFormat, DatesAndTimesByEngine)
{
    // For every engine, date 0, date-time -1 and a time of exactly zero all return the replacement
    // text unchanged, whatever it is.
    for (TDataBaseType engine : AllEngines) {
        EXPECT_EQ(TLibDataFormat::FormatFieldDateSQL(0, engine, "NULL"), QStringLiteral("NULL"));
        EXPECT_EQ(TLibDataFormat::FormatFieldDateTimeSQL(-1, engine, "X"), QStringLiteral("X"));
        EXPECT_EQ(TLibDataFormat::FormatFieldTimeSQL(at(1899, 12, 30), engine, "Z"), QStringLiteral("Z"));
    }
    const TDateTime march7 = at(2025, 3, 7);
    // Same day: Firebird writes month/day/year with slashes, MySQL writes year.month.day with
    // dots, and SQLite gets an empty string.
    EXPECT_EQ(TLibDataFormat::FormatFieldDateSQL(march7, dbtFirebird, "NULL"), QStringLiteral("'03/07/2025'"));
    EXPECT_EQ(TLibDataFormat::FormatFieldDateSQL(march7, dbtMySQL, "NULL"), QStringLiteral("'2025.03.07'"));
    EXPECT_EQ(TLibDataFormat::FormatFieldDateSQL(march7, dbtSQLite, "NULL"), QString());

    // A time alone is a fraction of a day.
    const TDateTime time = at(1899, 12, 30, 14, 5, 9);
    // The time literal is the same on both engines. MySQL's date-time uses dashes and a space,
    // unlike its dotted date.
    EXPECT_EQ(TLibDataFormat::FormatFieldTimeSQL(time, dbtFirebird, "NULL"), QStringLiteral("'14:05:09'"));
    EXPECT_EQ(TLibDataFormat::FormatFieldTimeSQL(time, dbtMySQL, "NULL"), QStringLiteral("'14:05:09'"));
    EXPECT_EQ(TLibDataFormat::FormatFieldDateTimeSQL(at(2025, 3, 7, 14, 5, 9), dbtMySQL, "NULL"),
        QStringLiteral("'2025-03-07 14:05:09'"));
}

TEST(DataFormat, ScalarsByEngine)
{
    for (TDataBaseType engine : AllEngines)
        EXPECT_EQ(TLibDataFormat::FormatFieldIntegerSQL(-42, engine), QStringLiteral("-42"));
    // Firebird doubles the quote and splits CR and LF out of the literal. They are joined back
    // with || as ascii_char(13) and ascii_char(10).
    EXPECT_EQ(TLibDataFormat::FormatFieldStringSQL("a'b\r\nc", dbtFirebird),
        QStringLiteral("'a''b'||ascii_char(13)||ascii_char(10)||'c'"));
    // MySQL only doubles the quote and leaves no line-break handling to check here. PostgreSQL
    // strings and SQLite floats give empty text.
    EXPECT_EQ(TLibDataFormat::FormatFieldStringSQL("a'b", dbtMySQL), QStringLiteral("'a''b'"));
    EXPECT_EQ(TLibDataFormat::FormatFieldStringSQL("a", dbtPostgreSQL), QString());
    EXPECT_EQ(TLibDataFormat::FormatFieldFloatSQL(1234.5, dbtFirebird), QStringLiteral("1234.5"));
    EXPECT_EQ(TLibDataFormat::FormatFieldFloatSQL(1234.5, dbtSQLite), QString());
}

TEST(DataFormat, VariantsWithADeclaredKind)
{
    // The text "null " with a trailing space counts as empty, as does an invalid variant, so both
    // return the replacement.
    EXPECT_EQ(
        TLibDataFormat::FormatFieldVariantSQL(QStringLiteral("null "), fdtText, dbtFirebird, "R"), QStringLiteral("R"));
    EXPECT_EQ(TLibDataFormat::FormatFieldVariantSQL(QVariant(), fdtInteger, dbtMySQL, "R"), QStringLiteral("R"));
    // A zero date gives NULL and not the replacement "DEFAULT".
    EXPECT_EQ(TLibDataFormat::FormatFieldVariantSQL(0, fdtDate, dbtFirebird, "DEFAULT"), QStringLiteral("NULL"));
    // Text dates are read day first: "07/03/2025" is 7 March 2025, written for MySQL as
    // '2025.03.07'.
    EXPECT_EQ(TLibDataFormat::FormatFieldVariantSQL(QStringLiteral("07/03/2025"), fdtDate, dbtMySQL, "NULL"),
        QStringLiteral("'2025.03.07'"));
    EXPECT_EQ(TLibDataFormat::FormatFieldVariantSQL(QStringLiteral("14:05:09"), fdtTime, dbtFirebird, "NULL"),
        QStringLiteral("'14:05:09'"));
    // A bare QDate given as a date-time gets midnight.
    EXPECT_EQ(TLibDataFormat::FormatFieldVariantSQL(QDate(2025, 3, 7), fdtDateTime, dbtFirebird, "NULL"),
        QStringLiteral("'03/07/2025 00:00:00'"));
    // A float text is accepted with either a comma or a dot as separator, and is always written
    // with a dot.
    EXPECT_EQ(TLibDataFormat::FormatFieldVariantSQL(QStringLiteral("12,5"), fdtFloat, dbtMySQL, "NULL"),
        QStringLiteral("12.5"));
    EXPECT_EQ(TLibDataFormat::FormatFieldVariantSQL(QStringLiteral("12.5"), fdtFloat, dbtMySQL, "NULL"),
        QStringLiteral("12.5"));
    // 2.5 declared as an integer is written as 2. With fdtNull the text passes through unquoted.
    EXPECT_EQ(TLibDataFormat::FormatFieldVariantSQL(2.5, fdtInteger, dbtSQLite, "NULL"), QStringLiteral("2"));
    EXPECT_EQ(
        TLibDataFormat::FormatFieldVariantSQL(QStringLiteral("7"), fdtNull, dbtSQLite, "NULL"), QStringLiteral("7"));
    EXPECT_EQ(
        TLibDataFormat::FormatFieldVariantSQL(QStringLiteral("s"), fdtBoolean, dbtMySQL, "NULL"), QStringLiteral("1"));

    // Each bad input throws EConvertError: non-numeric integer text, 2^40 (too large for an
    // integer), non-numeric float text, and the impossible date 31 February.
    EXPECT_THROW(
        TLibDataFormat::FormatFieldVariantSQL(QStringLiteral("abc"), fdtInteger, dbtMySQL, "NULL"), EConvertError);
    EXPECT_THROW(TLibDataFormat::FormatFieldVariantSQL(qint64(1) << 40, fdtInteger, dbtMySQL, "NULL"), EConvertError);
    EXPECT_THROW(
        TLibDataFormat::FormatFieldVariantSQL(QStringLiteral("abc"), fdtFloat, dbtMySQL, "NULL"), EConvertError);
    EXPECT_THROW(
        TLibDataFormat::FormatFieldVariantSQL(QStringLiteral("31/02/2025"), fdtDate, dbtMySQL, "NULL"), EConvertError);
}

// QVariants holding the project's own TDateTime and TDate are read too. TDateTime(0) gives NULL,
// not the replacement "R".
TEST(DataFormat, TheProjectsOwnDateTimeValuesAreRead)
{
    const QVariant none = QVariant::fromValue(TDateTime(0));
    const QVariant march7 = QVariant::fromValue(at(2025, 3, 7, 14, 5, 9));
    const QVariant day = QVariant::fromValue(TDate(at(2025, 3, 7)));
    struct Case
    {
        QVariant value;
        TFieldDataType kind;
        TDataBaseType engine;
        QString literal;
    };
    // A date-time declared as fdtDate keeps only its day, and as fdtTime only its clock. A TDate
    // declared as a number gives 45723, the count of days from 1899-12-30 to 2025-03-07.
    const Case cases[] = {
        { none, fdtDate, dbtFirebird, "NULL" },
        { none, fdtDateTime, dbtMySQL, "NULL" },
        { march7, fdtDate, dbtMySQL, "'2025.03.07'" },
        { march7, fdtTime, dbtFirebird, "'14:05:09'" },
        { march7, fdtDateTime, dbtFirebird, "'03/07/2025 14:05:09'" },
        { day, fdtDate, dbtFirebird, "'03/07/2025'" },
        { day, fdtFloat, dbtMySQL, "45723" },
        { day, fdtInteger, dbtSQLite, "45723" },
    };
    for (const Case& c : cases) {
        // Streaming the expected literal labels whichever case fails.
        EXPECT_EQ(TLibDataFormat::FormatFieldVariantSQL(c.value, c.kind, c.engine, "R"), c.literal)
            << c.literal.toStdString();
    }
}

// Builds an in-memory dataset with one field per type and fills the first record. The second
// record is posted with nothing set, so all its fields are null. FormatFieldValueSQL picks the
// literal from each field's data type.
TEST(DataFormat, FieldValuesByTheirDataType)
{
    TDataSet dataSet;
    dataSet.FieldDefs().Add(QStringLiteral("inteiro"), ftInteger);
    dataSet.FieldDefs().Add(QStringLiteral("texto"), ftWideString, 20);
    dataSet.FieldDefs().Add(QStringLiteral("real"), ftFloat);
    dataSet.FieldDefs().Add(QStringLiteral("data"), ftDate);
    dataSet.FieldDefs().Add(QStringLiteral("hora"), ftTime);
    dataSet.FieldDefs().Add(QStringLiteral("momento"), ftDateTime);
    dataSet.FieldDefs().Add(QStringLiteral("ativo"), ftBoolean);
    dataSet.CreateDataSet();
    dataSet.Append();
    dataSet.FieldByName(QStringLiteral("inteiro"))->setAsInteger(42);
    // The quote must be doubled while the non-ASCII letter is kept as is.
    dataSet.FieldByName(QStringLiteral("texto"))->setAsString(QStringLiteral("D'Ávila"));
    dataSet.FieldByName(QStringLiteral("real"))->setAsFloat(0.5);
    dataSet.FieldByName(QStringLiteral("data"))->setValue(QDate(2025, 3, 7));
    dataSet.FieldByName(QStringLiteral("hora"))->setValue(QTime(14, 5, 9));
    dataSet.FieldByName(QStringLiteral("momento"))->setValue(QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9)));
    dataSet.FieldByName(QStringLiteral("ativo"))->setAsBoolean(true);
    dataSet.Post();
    dataSet.Append();
    dataSet.Post();

    // After the second Post the cursor sits on the empty record, so it is moved back to the filled
    // one.
    dataSet.First();
    const auto value = [&dataSet](const char* field, TDataBaseType engine) {
        return TLibDataFormat::FormatFieldValueSQL(dataSet.FieldByName(QString::fromLatin1(field)), engine);
    };
    for (TDataBaseType engine : AllEngines)
        EXPECT_EQ(value("inteiro", engine), QStringLiteral("42"));
    EXPECT_EQ(value("texto", dbtFirebird), QStringLiteral("'D''Ávila'"));
    EXPECT_EQ(value("real", dbtMySQL), QStringLiteral("0.5"));
    EXPECT_EQ(value("data", dbtMySQL), QStringLiteral("'2025.03.07'"));
    EXPECT_EQ(value("hora", dbtFirebird), QStringLiteral("'14:05:09'"));
    EXPECT_EQ(value("momento", dbtFirebird), QStringLiteral("'03/07/2025 14:05:09'"));
    EXPECT_EQ(value("ativo", dbtMySQL), QStringLiteral("1"));
    // The same boolean field gives 1 on MySQL but 'S' on Firebird.
    EXPECT_EQ(value("ativo", dbtFirebird), QStringLiteral("'S'"));

    dataSet.Next();
    // On the empty record every field, of any type, gives NULL.
    for (const TField* field : dataSet.Fields())
        EXPECT_EQ(TLibDataFormat::FormatFieldValueSQL(field, dbtFirebird), QStringLiteral("NULL"));
}

TEST(DataFormat, TypeCodes)
{
    struct Case
    {
        const char* code;
        TFieldDataType kind;
    };
    // Unknown codes, the empty string, and a known code with a leading space all map to fdtNull,
    // so codes are not trimmed.
    const Case cases[] = { { "I", fdtInteger }, { "s", fdtInteger }, { "V", fdtText }, { "b", fdtText },
        { "C", fdtText }, { "F", fdtFloat }, { "dp", fdtFloat }, { "N", fdtFloat }, { "DE", fdtFloat },
        { "D", fdtDate }, { "t", fdtTime }, { "DT", fdtDateTime }, { "ts", fdtDateTime }, { "L", fdtBoolean },
        { "bool", fdtBoolean }, { "X", fdtNull }, { "", fdtNull }, { " I", fdtNull } };
    for (const Case& c : cases)
        EXPECT_EQ(TLibDataFormat::StrToFieldDataType(QString::fromLatin1(c.code)), c.kind) << c.code;
}
