/*
 * Checks the string mask helpers: stripping a mask down to its digits, and formatting postal
 * codes, tax identifiers and phone numbers from digits typed with or without punctuation. The
 * formatter cases run through one table of function pointers, and an empty result marks input the
 * formatter rejects.
 */
#include "core/library/strings/mask.h"

#include "core/runtime/exception.h"

#include <gtest/gtest.h>

TEST(Mask, RetirarMascaraKeepsDigitsOnly)
{
    EXPECT_EQ(TLibStrMask::RetirarMascara("12.345.678/0001-90"), "12345678000190");
    EXPECT_EQ(TLibStrMask::RetirarMascara("abc"), "");
    // Only ASCII digits survive: the full-width nine is dropped, so three digits remain.
    EXPECT_EQ(TLibStrMask::RetirarMascara(QString::fromUtf8("(11) ９9")), "119");
}

TEST(Mask, Formatters)
{
    const struct
    {
        QString (*format)(const QString&);
        const char* in;
        const char* out;
    } cases[] = {
        { TLibStrMask::CEP, "01310-100", "01310-100" },
        { TLibStrMask::CEP, "12345", "12345-000" },
        { TLibStrMask::CEP, "1234567", "12345-670" },
        { TLibStrMask::CEP, "12345-6", "12345-600" },
        { TLibStrMask::CEP, "1234", "" },
        { TLibStrMask::CEP, "123456789", "" },
        { TLibStrMask::CNPJ_CPF, "123.456.789-01", "123.456.789-01" },
        { TLibStrMask::CNPJ_CPF, "12345678901", "123.456.789-01" },
        { TLibStrMask::CNPJ_CPF, "12345678000190", "12.345.678/0001-90" },
        { TLibStrMask::CNPJ_CPF, "123", "123" },
        { TLibStrMask::CNPJ_CPF, "", "" },
        { TLibStrMask::Telefone, "3333-4444", "(00)3333-4444" },
        { TLibStrMask::Telefone, "93333-4444", "(00)933334444" },
        { TLibStrMask::Telefone, "011 3333-4444", "(11)3333-4444" },
        { TLibStrMask::Telefone, "(11) 93333-4444", "(11)933334444" },
        { TLibStrMask::Telefone, "+55 (11) 93333-4444", "+55(11)933334444" },
        { TLibStrMask::Telefone, "551133334444", "" },
        { TLibStrMask::Telefone, "0000", "" },
        { TLibStrMask::Telefone, "sem número", "" },
        { TLibStrMask::Telefone, "0000000000000000000000001133334444", "(11)3333-4444" },
    };
    // Each failure also prints the input, so a table row can be found from the log.
    for (const auto& c : cases)
        EXPECT_EQ(c.format(QString::fromUtf8(c.in)), c.out) << c.in;
}

// Telefone parses the digits as a signed 64-bit value: 2^63 overflows and throws, while the
// largest value parses but fits no phone form and yields empty.
TEST(Mask, TelefoneBeyondTheIntegerRangeFails)
{
    EXPECT_THROW(TLibStrMask::Telefone("12345678901234567890"), EConvertError);
    EXPECT_THROW(TLibStrMask::Telefone("9223372036854775808"), EConvertError);
    EXPECT_EQ(TLibStrMask::Telefone("9223372036854775807"), "");
}
