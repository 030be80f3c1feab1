/*
 * Tests TLibTypesConvert::StrToValue, which turns text into a QVariant of the QMetaType given, and
 * the StrToBool and VarToBool helpers. Text that cannot be read does not throw; the result is -1
 * in the target type. For dates, an optional declared type name picks date-only or time-only
 * reading.
 */
#include "core/library/types/convert.h"

#include "core/library/datetime/datetime.h"
#include "core/runtime/datetime.h"

#include <QDateTime>
#include <gtest/gtest.h>

TEST(TypesConvert, NumbersByKind)
{
    const QMetaType intType = QMetaType::fromType<int>();
    EXPECT_EQ(TLibTypesConvert::StrToValue("42", intType), QVariant(42));
    // A partly numeric text is rejected as a whole: "4x" gives -1, not 4.
    EXPECT_EQ(TLibTypesConvert::StrToValue("4x", intType), QVariant(-1));
    EXPECT_EQ(TLibTypesConvert::StrToValue("9000000000", QMetaType::fromType<qint64>()), QVariant(qint64(9000000000)));
    EXPECT_EQ(TLibTypesConvert::StrToValue("x", QMetaType::fromType<qint64>()), QVariant(qint64(-1)));

    const QMetaType dbl = QMetaType::fromType<double>();
    // A comma or a point is accepted as the decimal separator when it stands alone.
    EXPECT_EQ(TLibTypesConvert::StrToValue("12,5", dbl), QVariant(12.5));
    EXPECT_EQ(TLibTypesConvert::StrToValue("12.5", dbl), QVariant(12.5));
    // With a comma present the point is not a decimal separator.
    EXPECT_EQ(TLibTypesConvert::StrToValue("1.234,5", dbl), QVariant(-1.0));
    EXPECT_EQ(TLibTypesConvert::StrToValue("abc", dbl), QVariant(-1.0));
}

TEST(TypesConvert, BooleansEnumerationsAndText)
{
    const QMetaType boolType = QMetaType::fromType<bool>();
    EXPECT_EQ(TLibTypesConvert::StrToValue("true", boolType), QVariant(true));
    EXPECT_EQ(TLibTypesConvert::StrToValue("1", boolType), QVariant(true));
    EXPECT_EQ(TLibTypesConvert::StrToValue("False", boolType), QVariant(false));

    const QMetaType feast = QMetaType::fromType<TTipoFeriadoMovel>();
    // Enumerator names match in any letter case; "TRUE" and "0" still map to members, and an
    // unknown name gives -1.
    EXPECT_EQ(TLibTypesConvert::StrToValue("tfmPascoa", feast).value<TTipoFeriadoMovel>(), tfmPascoa);
    EXPECT_EQ(TLibTypesConvert::StrToValue("TFMCORPUSCHRISTI", feast).value<TTipoFeriadoMovel>(), tfmCorpusChristi);
    EXPECT_EQ(TLibTypesConvert::StrToValue("TRUE", feast).value<TTipoFeriadoMovel>(), tfmCarnavalDomingo);
    EXPECT_EQ(TLibTypesConvert::StrToValue("0", feast).value<TTipoFeriadoMovel>(), tfmCarnaval);
    EXPECT_EQ(int(TLibTypesConvert::StrToValue("nada", feast).value<TTipoFeriadoMovel>()), -1);

    EXPECT_EQ(TLibTypesConvert::StrToValue("texto", QMetaType::fromType<QString>()), QVariant("texto"));
}

TEST(TypesConvert, DatesByDeclaredTypeName)
{
    const QMetaType dt = QMetaType::fromType<TDateTime>();
    const QDateTime when(QDate(2025, 3, 7), QTime(14, 5));
    EXPECT_EQ(TLibTypesConvert::StrToValue("07/03/2025 14:05", dt).value<TDateTime>().toQDateTime(), when);
    // The third argument, the declared type name, makes "TDate" read a date alone and "TTime" read
    // a time alone.
    EXPECT_EQ(TLibTypesConvert::StrToValue("07/03/2025", dt, "TDate").value<TDateTime>().toQDate(), when.date());
    EXPECT_EQ(TLibTypesConvert::StrToValue("14:05", dt, "TTime").value<TDateTime>().toQTime(), when.time());
    // A text that is not a date is read as a number.
    EXPECT_EQ(TLibTypesConvert::StrToValue("45000.5", dt).value<TDateTime>().value(), 45000.5);
    // A text that is neither a date nor a number gives -1.0 in date mode too.
    EXPECT_EQ(TLibTypesConvert::StrToValue("ontem", dt, "TDate").value<TDateTime>().value(), -1.0);
}

TEST(TypesConvert, StrToBoolFalseWins)
{
    // The arguments are the value, the text meaning true, the text meaning false and the default
    // for anything else.
    EXPECT_TRUE(TLibTypesConvert::StrToBool("S", "S", "N", false));
    EXPECT_FALSE(TLibTypesConvert::StrToBool("N", "S", "N", true));
    EXPECT_TRUE(TLibTypesConvert::StrToBool("x", "S", "N", true));
    EXPECT_FALSE(TLibTypesConvert::StrToBool("x", "S", "N", false));
    // When the true and false texts are the same, the false match wins, so "S" gives false despite
    // the default true.
    EXPECT_FALSE(TLibTypesConvert::StrToBool("S", "S", "S", true));
    EXPECT_TRUE(TLibTypesConvert::VarToBool(1, 1, 0, false));
    EXPECT_FALSE(TLibTypesConvert::VarToBool(0, 1, 0, true));
}
