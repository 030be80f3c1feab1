/*
 * Checks TLibJSON::ValueOrDefault, which reads a dotted or indexed path from a TJSON value as
 * double, QString, int or qint64 and returns the given default when the path is missing, null, of
 * a kind that does not convert, or outside the target type's range, including unsigned values past
 * the signed 64-bit limit.
 */
#include "core/library/json/json.h"

#include <gtest/gtest.h>

TEST(LibJson, ValueOrDefaultReadsNumbers)
{
    // Numeric text such as "12.5" converts, while "abc", null, a boolean and a missing index all
    // give the default.
    const TJSON order = LibJson::parse(QString(R"({"troco_para": 50, "valor_cupom": "12.5", "valor_taxa_entrega": "abc",
        "valor_produtos": null, "valor_total": 99.9, "flag": true, "itens": [{"qtd": 2}]})"));
    const struct
    {
        const char* path;
        double expected;
    } cases[] = {
        { "troco_para", 50 },
        { "valor_cupom", 12.5 },
        { "valor_taxa_entrega", -1 },
        { "valor_produtos", -1 },
        { "valor_total", 99.9 },
        { "flag", -1 },
        { "ausente", -1 },
        { "itens[0].qtd", 2 },
        { "itens[1].qtd", -1 },
    };
    // The path is streamed into each failure message so a failing case can be told apart.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(TLibJSON::ValueOrDefault<double>(order, c.path, -1), c.expected) << c.path;
}

TEST(LibJson, ValueOrDefaultReadsText)
{
    const TJSON j = LibJson::parse(QString(R"({"data": "2024-01-02 10:00:00", "n": 5, "o": {}, "z": null})"));
    EXPECT_EQ(TLibJSON::ValueOrDefault<QString>(j, "data", ""), "2024-01-02 10:00:00");
    // A number read as QString gives its text, and an object or null falls back to the default.
    EXPECT_EQ(TLibJSON::ValueOrDefault<QString>(j, "n", ""), "5");
    EXPECT_EQ(TLibJSON::ValueOrDefault<QString>(j, "o", "d"), "d");
    EXPECT_EQ(TLibJSON::ValueOrDefault<QString>(j, "z", "d"), "d");
    // A root that is not an object has no paths, so the default comes back.
    EXPECT_EQ(TLibJSON::ValueOrDefault<QString>(TJSON("scalar"), "x", "d"), "d");
    EXPECT_EQ(TLibJSON::ValueOrDefault<int>(j, "n", 0), 5);
}

TEST(LibJson, IntegersBeyondSigned64BitsNeverReadAsNegative)
{
    // Built in code (an unsigned database column) or parsed from text: neither wraps.
    const TJSON built = { { "n", std::uint64_t(9223372036854775808ULL) }, { "max", std::uint64_t(-1) } };
    const TJSON parsed = LibJson::parse(QStringLiteral(R"({"n": 9223372036854775808, "max": 18446744073709551615})"));
    // The same checks run on the value built in code and the one parsed from text, so both ways of
    // storing a large unsigned number are covered.
    for (const TJSON* j : { &built, &parsed }) {
        EXPECT_EQ(TLibJSON::ValueOrDefault<qint64>(*j, "n", -1), -1);
        EXPECT_EQ(TLibJSON::ValueOrDefault<qint64>(*j, "max", -1), -1);
        EXPECT_EQ(TLibJSON::ValueOrDefault<int>(*j, "max", -1), -1);
        // A double can still hold the largest unsigned value, so only the integer targets fall
        // back to the default.
        EXPECT_DOUBLE_EQ(TLibJSON::ValueOrDefault<double>(*j, "max", -1), 18446744073709551615.0);
    }
    // An unsigned value that fits in qint64 is read as a normal integer.
    EXPECT_EQ(TLibJSON::ValueOrDefault<qint64>(TJSON { { "n", std::uint64_t(42) } }, "n", -1), 42);
}
