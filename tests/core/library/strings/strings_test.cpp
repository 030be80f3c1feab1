/*
 * Exercises the general string library TLibStr, one function family per test: field splitting,
 * search-and-replace, escape, URL and HTML coding, accent tables, padding, searching, state and
 * stock-unit tables, random text, object naming, variant formatting and text file I/O.
 * Table-driven tests stream the failing input with each expectation. Time-dependent output is
 * pinned with a FixedClock that is uninstalled right after use, the random tests seed LibRandom
 * first, and the file tests write only inside a QTemporaryDir.
 */
#include "core/library/strings/strings.h"

#include "core/runtime/datetime.h"
#include "core/runtime/exception.h"
#include "core/runtime/random.h"

#include "support/fixed_clock.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Shorthand that builds QStrings from UTF-8 literals, so accented inputs and expectations are
// built the same way.
QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

// With an index Split returns one field counted from 1, so index 0 or one past the last field
// gives empty. With treatNull an empty field that exists, like the third of "a|b|", reads as
// "NULL", yet an empty input still yields empty. Separators inside the quote character do not
// split, and removeQuote strips the quotes.
TEST(Split, OneFieldWithQuotesNullsAndMissingFields)
{
    const struct
    {
        const char* value;
        const char* sep;
        int index;
        bool treatNull;
        char16_t quote;
        bool removeQuote;
        const char* expected;
    } cases[] = {
        { "a|b|", "|", 1, false, '"', true, "a" },
        { "a|b|", "|", 3, false, '"', true, "" },
        { "a|b|", "|", 3, true, '"', true, "NULL" },
        { "", "|", 1, true, '"', true, "" },
        { "a|b", "|", 5, false, '"', true, "" },
        { "|", "|", 2, false, '"', true, "" },
        { "1|'a|b'|2", "|", 2, false, '\'', true, "a|b" },
        { "1|'a|b'|2", "|", 3, false, '\'', true, "2" },
        { "'x|y'|z", "|", 1, false, '\'', true, "x|y" },
        { "'x|y'|z", "|", 1, false, '\'', false, "'x|y'" },
        // An unbalanced quote runs to the end of the text.
        { "a|'b|c", "|", 2, false, '\'', false, "'b|c" },
        { "a|'b|c", "|", 3, false, '\'', false, "" },
        // Quotes are removed wherever they stand.
        { "x|ab\"c\"d", "|", 2, false, '"', true, "abcd" },
        // A longer separator is matched whole and not inside quotes.
        { "a::b::\"c::d\"", "::", 3, false, '"', true, "c::d" },
        { "a:b::c", "::", 1, false, '"', true, "a:b" },
        { "a|b", "|", 0, false, '"', true, "" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TLibStr::Split(c.value, c.sep, c.index, c.treatNull, QChar(c.quote), c.removeQuote), u(c.expected))
            << c.value << " #" << c.index;
    }
}

// Without an index Split returns every field: the trailing separator of "a|b|" adds a third, empty
// field, while an empty input gives an empty list rather than one empty field.
TEST(Split, AllFieldsByLengthAndReverse)
{
    EXPECT_EQ(TLibStr::Split("a|b|", "|"), (QStringList { "a", "b", "" }));
    // The empty middle field becomes "NULL" under treatNull, and the quoted field loses its quotes
    // by default.
    EXPECT_EQ(TLibStr::Split("a||\"b|c\"", "|", true), (QStringList { "a", "NULL", "b|c" }));
    EXPECT_EQ(TLibStr::Split("1|'a|b'", "|", false, QChar('\''), false), (QStringList { "1", "'a|b'" }));
    EXPECT_TRUE(TLibStr::Split("", "|").isEmpty());

    // The length overload cuts fixed-size chunks: 7 characters by 3 give 3, 3 and 1, and a length
    // that divides evenly adds no empty chunk.
    EXPECT_EQ(TLibStr::Split("abcdefg", 3), (QStringList { "abc", "def", "g" }));
    EXPECT_EQ(TLibStr::Split("abcdef", 3), (QStringList { "abc", "def" }));
    EXPECT_TRUE(TLibStr::Split("", 3).isEmpty());

    EXPECT_EQ(TLibStr::SplitReverse("a;b;c", ";"), "c;b;a");
    EXPECT_EQ(TLibStr::SplitReverse("a;;c", ";"), "a");
    EXPECT_EQ(TLibStr::SplitReverse("", ";"), "");
}

// SubstituirTexto takes the search text, the replacement, then the text, and resumes after each
// inserted replacement: "a" to "aa" on "aa" gives "aaaa" without looping, and "aa" on "aaa"
// replaces only the first pair. Matching is case-sensitive, and an empty search text changes
// nothing.
TEST(SubstituirTexto, LeftToRightWithoutSearchingTheInsertedText)
{
    const struct
    {
        const char* busca;
        const char* subst;
        const char* texto;
        const char* expected;
    } cases[] = {
        { "#virgula#", ",", "a#virgula#b", "a,b" },
        { "a", "aa", "aa", "aaaa" },
        { "aa", "b", "aaa", "ba" },
        { "x", "", "axbxc", "abc" },
        { "A", "b", "aA", "ab" },
        { "", "x", "abc", "abc" },
        { "abc", "x", "ab", "ab" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TLibStr::SubstituirTexto(c.busca, c.subst, c.texto), u(c.expected)) << c.texto;
}

TEST(Concatenate, BuildsDelimitedLists)
{
    // An empty list takes the value without a leading delimiter.
    EXPECT_EQ(TLibStr::Concatenate("", "x", ", ", false), "x");
    EXPECT_EQ(TLibStr::Concatenate("a", "x", ", ", false), "a, x");
    QString list;
    for (const char* v : { "a", "b", "c" })
        list = TLibStr::Concatenate(list, v, ", ", false);
    EXPECT_EQ(list, "a, b, c");
    // With the last flag set both sides are wrapped in parentheses before joining, so a second
    // call wraps the already wrapped "(a)" again, giving "((a)), (b)".
    EXPECT_EQ(TLibStr::Concatenate("", "a", ", ", true), "(a)");
    EXPECT_EQ(TLibStr::Concatenate("(a)", "b", ", ", true), "((a)), (b)");
}

// A backslash-u with four hex digits of either case becomes that UTF-16 unit, and two such escapes
// forming a surrogate pair make one emoji. Bad or short sequences stay verbatim, a lone trailing
// backslash is dropped, an unknown escape keeps just its letter, and the single-letter JSON
// escapes become control characters.
TEST(DecodeUnicode, JsonEscapes)
{
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        { "\\u00e9", "é" },
        { "\\u00E9t\\u00e9", "été" },
        { "\\u00zz!", "\\u00zz!" },
        { "ab\\u12", "ab\\u12" },
        { "ab\\", "ab" },
        { "a\\qb", "aqb" },
        { "\\\\n", "\\n" },
        { "\\\"x\\/y", "\"x/y" },
        { "a\\nb\\r\\t\\b\\f", "a\nb\r\t\b\f" },
        { "\\ud83d\\ude00", "😀" },
        { "sem escape", "sem escape" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TLibStr::DecodeUnicode(u(c.in)), u(c.out)) << c.in;
    // An escaped zero gives a real NUL character inside the string, so the expectation is built
    // with QChar(0).
    EXPECT_EQ(TLibStr::DecodeUnicode("\\u0000x"), QString(QChar(0)) + "x");
}

// EncodeURL percent-encodes the UTF-8 bytes in uppercase hex, turns spaces into '+', and leaves
// letters, digits and !$'()*-.@_ unchanged, so a four-byte emoji becomes four escapes.
TEST(Url, EncodeAndDecode)
{
    EXPECT_EQ(TLibStr::EncodeURL(u("a b/ç")), "a+b%2F%C3%A7");
    EXPECT_EQ(TLibStr::EncodeURL("AZaz09!$'()*-.@_"), "AZaz09!$'()*-.@_");
    EXPECT_EQ(TLibStr::EncodeURL(u("😀&=")), "%F0%9F%98%80%26%3D");

    EXPECT_EQ(TLibStr::DecodeURL("a+b%2F%C3%A7"), u("a b/ç"));
    // A doubled percent sign decodes to a single one.
    EXPECT_EQ(TLibStr::DecodeURL("100%%"), "100%");
    // Characters that are already non-ASCII pass through decoding unchanged.
    EXPECT_EQ(TLibStr::DecodeURL(u("já%20")), u("já "));
    EXPECT_EQ(TLibStr::DecodeURL(TLibStr::EncodeURL(u("ação & 😀"))), u("ação & 😀"));
    // A percent sign not followed by two hex digits, even at the end of the text, throws
    // EConvertError.
    for (const char* bad : { "%", "a%2", "%zz", "%2g" })
        EXPECT_THROW(TLibStr::DecodeURL(bad), EConvertError) << bad;
}

// Both directions walk one fixed pair table: encoding turns spaces into &nbsp; and listed letters
// into entities, and decoding applies the pairs in order, so "&amp;lt;" first becomes "&lt;" and
// then "<".
TEST(Html, EncodeAndDecodeInTableOrder)
{
    EXPECT_EQ(TLibStr::EncodeHTML("a b"), "a&nbsp;b");
    EXPECT_EQ(
        TLibStr::EncodeHTML(u("<Ação & \"ñ\">")), "&lt;A&ccedil;&atilde;o&nbsp;&amp;&nbsp;&quot;&ntilde;&quot;&gt;");
    EXPECT_EQ(TLibStr::DecodeHTML("&amp;lt;"), "<");
    EXPECT_EQ(TLibStr::DecodeHTML("&Eacute;&nbsp;&uuml;"), u("É ü"));
    // Letters outside the pairs stay as they are.
    EXPECT_EQ(TLibStr::EncodeHTML(u("è")), u("è"));
}

// The case changes convert plain ASCII letters but accented ones only when they are in the tables,
// so è, Ñ and Î stay as they are. PrimeiraLetraMaiuscula lowercases everything but the first
// character of the whole text, and folding to plain letters leaves ñ, which
// OnlyAlphaNumberAndUnderLine then drops with spaces and punctuation.
TEST(Accents, CaseChangesAndFoldingUseOnlyTheTables)
{
    EXPECT_EQ(TLibStr::LetrasAcentuadasParaMaiusculas(u("ação è")), u("AÇÃO è"));
    EXPECT_EQ(TLibStr::LetrasAcentuadasParaMaiusculas(u("áàãâäéêëíïóôõöúüç")), u("ÁÀÃÂÄÉÊËÍÏÓÔÕÖÚÜÇ"));
    EXPECT_EQ(TLibStr::LetrasAcentuadasParaMinusculas(u("ÁÀÃÂÄÉÊËÍÏÓÔÕÖÚÜÇ ÑÎ X")), u("áàãâäéêëíïóôõöúüç ÑÎ x"));
    EXPECT_EQ(TLibStr::PrimeiraLetraMaiuscula(u("JOÃO DA SILVA")), u("João da silva"));
    EXPECT_EQ(TLibStr::PrimeiraLetraMaiuscula(u("ÉRICA")), u("Érica"));
    EXPECT_EQ(TLibStr::PrimeiraLetraMaiuscula(""), "");
    EXPECT_EQ(TLibStr::RetirarAcentuacao(u("ÁÀÃÂÄÉÊËÍÏÓÔÕÖÚÜÇáàãâäéêëíïóôõöúüç ñ")),
        u("AAAAAEEEIIOOOOUUCaaaaaeeeiioooouuc ñ"));
    EXPECT_EQ(TLibStr::OnlyAlphaNumberAndUnderLine(u("Ação_1 - é ñ!")), "Acao_1e");
    EXPECT_EQ(TLibStr::RemoveSpecialChars("a!?@#$%&*=+-/\\|b.c"), "ab.c");
}

// StrZero returns empty for width 0, fills the width with asterisks when the number is too wide,
// and puts zeros before the minus sign of a negative number.
TEST(Padding, StrZeroZerosEspacosReplicate)
{
    const struct
    {
        int i;
        quint8 casas;
        const char* expected;
    } zeros[]
        = { { 5, 0, "" }, { 0, 1, "0" }, { 7, 3, "007" }, { 1234, 3, "***" }, { -5, 4, "00-5" }, { 42, 2, "42" } };
    for (const auto& c : zeros)
        EXPECT_EQ(TLibStr::StrZero(c.i, c.casas), c.expected) << c.i << "/" << int(c.casas);

    // Zeros trims whitespace and pads on the left or the right, and returns longer text trimmed
    // but uncut; the count overload gives empty for a negative count.
    EXPECT_EQ(TLibStr::Zeros(" 12 ", 5, true), "00012");
    EXPECT_EQ(TLibStr::Zeros("12", 5, false), "12000");
    EXPECT_EQ(TLibStr::Zeros("\t123456 ", 3, true), "123456");
    EXPECT_EQ(TLibStr::Zeros(3), "000");
    EXPECT_EQ(TLibStr::Zeros(-1), "");

    // In Espacos the third flag pads on the left, the fourth chooses between cutting to width and
    // filling it with asterisks, and the fifth trims first, so the untrimmed " ab " gains only two
    // spaces.
    EXPECT_EQ(TLibStr::Espacos(" ab ", 4, true, true, true), "  ab");
    EXPECT_EQ(TLibStr::Espacos(" ab ", 5, false, true, false), " ab  ");
    EXPECT_EQ(TLibStr::Espacos("abcdef", 3, false, true, true), "abc");
    EXPECT_EQ(TLibStr::Espacos("abcdef", 3, false, false, true), "***");

    EXPECT_EQ(TLibStr::Replicate("ab", 3), "ababab");
    EXPECT_EQ(TLibStr::Replicate("ab", 0), "");
    EXPECT_EQ(TLibStr::Replicate("ab", -2), "");
    EXPECT_EQ(TLibStr::Space(3), "   ");
}

TEST(Search, PositionsPrefixSufixAndSmallOnes)
{
    // Both searches return 1-based positions, the rightward one of the last match and the leftward
    // one of the first, and 0 when there is none.
    EXPECT_EQ(TLibStr::BuscarTextoADireita("a", "banana"), 6);
    EXPECT_EQ(TLibStr::BuscarTextoADireita("an", "banana"), 4);
    EXPECT_EQ(TLibStr::BuscarTextoAEsquerda("na", "banana"), 3);
    EXPECT_EQ(TLibStr::BuscarTextoAEsquerda("x", "banana"), 0);
    EXPECT_EQ(TLibStr::BuscarTextoADireita("x", "banana"), 0);
    EXPECT_EQ(TLibStr::BuscarTextoADireita("a", ""), 0);

    // Sufix and Prefix add their text only when it is not already there.
    EXPECT_EQ(TLibStr::Sufix("nota.txt", ".txt"), "nota.txt");
    EXPECT_EQ(TLibStr::Sufix("nota", ".txt"), "nota.txt");
    EXPECT_EQ(TLibStr::Prefix("/dados", "/"), "/dados");
    EXPECT_EQ(TLibStr::Prefix("dados", "/"), "/dados");

    EXPECT_EQ(TLibStr::LastChar("abc"), "c");
    EXPECT_EQ(TLibStr::LastChar(""), "");
    EXPECT_EQ(TLibStr::DeletarCaracter('.', "1.234.567"), "1234567");
    EXPECT_EQ(TLibStr::RetirarMascara("12.345.678/0001-90"), "12345678000190");
    EXPECT_EQ(TLibStr::StrToASCII("AB"), "#65#66");
    EXPECT_EQ(TLibStr::StrToASCII(""), "");
    EXPECT_TRUE(TLibStr::ContemApenasNumeros("0123"));
    EXPECT_FALSE(TLibStr::ContemApenasNumeros(""));
    EXPECT_FALSE(TLibStr::ContemApenasNumeros("12a"));
    EXPECT_FALSE(TLibStr::ContemApenasNumeros(u("١٢"))); // other scripts' digits are not "0123456789"

    // The two-argument IIF returns its first argument unless that is empty.
    EXPECT_EQ(TLibStr::IIF(true, "a", "b"), "a");
    EXPECT_EQ(TLibStr::IIF(false, "a", "b"), "b");
    EXPECT_EQ(TLibStr::IIF("", "b"), "b");
    EXPECT_EQ(TLibStr::IIF("a", "b"), "a");
}

TEST(Tags, ExtractBetweenTagsAndValues)
{
    // Only the first tag pair is read, and text with no closing tag after the opening one yields
    // empty.
    EXPECT_EQ(TLibStr::ExtractTextBetweenTags("x<b>um</b><b>dois</b>", "<b>", "</b>"), "um");
    EXPECT_EQ(TLibStr::ExtractTextBetweenTags("</b>x<b>um", "<b>", "</b>"), "");
    EXPECT_EQ(TLibStr::ExtractTextBetweenTags("sem tags", "<b>", "</b>"), "");

    // ExtractValue matches the key ignoring case, accepts CRLF, LF or CR as line breaks, and
    // returns everything after the first '=', so "Rio=RJ" stays whole.
    const QString text = "Nome=Ana\r\nidade=30\nCidade=Rio=RJ\rvazio=";
    EXPECT_EQ(TLibStr::ExtractValue(text, "IDADE"), "30");
    EXPECT_EQ(TLibStr::ExtractValue(text, "cidade"), "Rio=RJ");
    EXPECT_EQ(TLibStr::ExtractValue(text, "vazio"), "");
    EXPECT_EQ(TLibStr::ExtractValue(text, "falta"), "");
}

TEST(Sets, StrInSetAndStrToBool)
{
    // With the last argument false case is ignored for accented letters too, so "são" matches
    // "SÃO"; with true only an exact match counts.
    EXPECT_TRUE(TLibStr::StrInSet(u("são"), { "SAO", u("SÃO") }, false));
    EXPECT_FALSE(TLibStr::StrInSet(u("são"), { "SAO", u("SÃO") }, true));
    EXPECT_TRUE(TLibStr::StrInSet("b", { "a", "b" }, true));
    EXPECT_FALSE(TLibStr::StrInSet("a", {}, false));

    // StrToBool returns true on the true text, false on the false text, and the default for
    // anything else.
    EXPECT_TRUE(TLibStr::StrToBool("S", "S", "N", false));
    EXPECT_FALSE(TLibStr::StrToBool("N", "S", "N", true));
    EXPECT_TRUE(TLibStr::StrToBool("x", "S", "N", true));
    EXPECT_FALSE(TLibStr::StrToBool("  ", "S", "N", false));
    EXPECT_FALSE(TLibStr::StrToBool("s", "S", "N", false)); // case-sensitive
    EXPECT_FALSE(TLibStr::StrToBool(" S", "S", "N", false)); // compared untrimmed
    EXPECT_TRUE(TLibStr::StrToBool("X", "X", "X", false)); // true wins
}

TEST(Tables, StatesAndStockMasks)
{
    // Abbreviations match in either case but are not trimmed, the flag adds the state's own
    // "Estado de", "da" or "do" prefix, and "ex" gives "Exterior" with or without it.
    EXPECT_EQ(TLibStr::NomeEstado("sp", true), u("Estado de São Paulo"));
    EXPECT_EQ(TLibStr::NomeEstado("BA", true), "Estado da Bahia");
    EXPECT_EQ(TLibStr::NomeEstado("ac", true), "Estado do Acre");
    EXPECT_EQ(TLibStr::NomeEstado("MS", false), "Mato Grosso do Sul");
    EXPECT_EQ(TLibStr::NomeEstado(" sp", true), "Estado desconhecido");
    EXPECT_EQ(TLibStr::NomeEstado("ex", true), "Exterior");
    EXPECT_EQ(TLibStr::NomeEstado("EX", false), "Exterior");

    // The list holds 27 abbreviations joined by CRLF, with no break after the last.
    const QStringList siglas = TLibStr::EstadosBrasileiros(true).split("\r\n");
    ASSERT_EQ(siglas.size(), 27);
    EXPECT_EQ(siglas.first(), "AC");
    EXPECT_EQ(siglas.last(), "TO");
    EXPECT_TRUE(TLibStr::EstadosBrasileiros(false).startsWith("Acre\r\nAlagoas\r\n"));
    EXPECT_FALSE(TLibStr::EstadosBrasileiros(false).endsWith("\n"));

    // The decimal places depend on the unit text as given, spaces included, and with decimais set
    // only the place count is returned. For whole units the width follows tamanho, with 0 and 11
    // both giving ten characters.
    const struct
    {
        const char* unidade;
        quint8 tamanho;
        bool decimais;
        const char* expected;
    } cases[] = {
        { "un", 4, false, "###0" },
        { "kg", 4, true, "3" },
        { "kg", 4, false, "#####0.000" },
        { " l", 0, false, "#####0.000" },
        { "l", 0, false, "#########0" },
        { "Mt", 0, false, "######0.00" },
        { "mt", 0, true, "2" },
        { "DZ", 0, true, "1" },
        { "DZ", 0, false, "#######0.0" },
        { "CX", 0, false, "#########0" },
        { "CX", 11, false, "#########0" },
        { "CX", 1, false, "0" },
        { "CX", 1, true, "0" },
        { "  ", 4, false, "" },
        { "", 4, true, "0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TLibStr::MascaraEstoque(c.unidade, c.tamanho, c.decimais), c.expected)
            << c.unidade << "/" << int(c.tamanho) << "/" << c.decimais;
}

TEST(Random, TextsDrawOnlyFromTheirSets)
{
    // The fixed seed makes every draw below repeatable from run to run.
    LibRandom::RandSeed(7);
    const QString composed = TLibStr::StrRandom(400, true, true);
    EXPECT_EQ(composed.size(), 400);
    const QString all = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ!?@#$%&*=+-/\\|";
    for (QChar c : composed)
        EXPECT_TRUE(all.contains(c)) << QString(c).toStdString();
    // Without the extra sets only digits and lowercase letters are drawn, the first 36 characters
    // of the full set.
    for (QChar c : TLibStr::StrRandom(300, false, false))
        EXPECT_TRUE(all.left(36).contains(c));
    for (QChar c : TLibStr::StrRandomNumbers(100))
        EXPECT_TRUE(c.unicode() >= '0' && c.unicode() <= '9');
    for (QChar c : TLibStr::StrRandomAlpha(100, false))
        EXPECT_TRUE(c.unicode() >= 'a' && c.unicode() <= 'z');
    for (QChar c : TLibStr::StrRandomSpecialChars(100))
        EXPECT_TRUE(QStringLiteral("!?@#$%&*=+-/\\|").contains(c));
    // A zero length or an empty set gives empty text.
    EXPECT_EQ(TLibStr::StrRandom(0, "abc"), "");
    EXPECT_EQ(TLibStr::StrRandom(5, ""), "");
    // Every character of the set is reachable.
    EXPECT_EQ(QSet<QChar>(composed.begin(), composed.end()).size() > 60, true);
    const QString upper = TLibStr::StrRandomAlpha(200, true);
    EXPECT_TRUE(
        std::any_of(upper.begin(), upper.end(), [](QChar c) { return c.unicode() >= 'A' && c.unicode() <= 'Z'; }));
}

TEST(NameObject, ClassNameTimeStampAndRandomNumber)
{
    // The name is the class name, the clock time as day, month, year, hours, minutes, seconds and
    // milliseconds, then a random number from 0 to 99998 without leading zeros.
    FixedClock clock(QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9, 42)));
    QObject object;
    const QString name = TLibStr::NameObject(&object);
    // The clock is removed right after the call, before any assertion that could return early.
    TClock::install(nullptr);

    ASSERT_TRUE(name.startsWith("QObject07032025140509042")) << name.toStdString();
    const QString suffix = name.mid(QStringLiteral("QObject07032025140509042").size());
    bool ok = false;
    const int n = suffix.toInt(&ok);
    EXPECT_TRUE(ok);
    EXPECT_GE(n, 0);
    EXPECT_LE(n, 99998);
    EXPECT_TRUE(suffix == "0" || !suffix.startsWith('0'));
}

// Null variants give empty, every integer width prints in full, floating values use a comma and a
// mask of zeros fixes their places, a blank mask counts as none, bools print as True or False,
// text and bytes ignore the mask, and an unsupported list gives empty.
TEST(ToStr, VariantKinds)
{
    const TDateTime when = TDateTime::fromQDateTime(QDateTime(QDate(2025, 3, 7), QTime(14, 5)));
    const struct
    {
        QVariant value;
        const char* mask;
        const char* expected;
    } cases[] = {
        { QVariant(), "", "" },
        { QVariant::fromValue(nullptr), "", "" },
        { QVariant(qint8(-5)), "", "-5" },
        { QVariant(-123456789012345LL), "", "-123456789012345" },
        { QVariant(18446744073709551615ULL), "", "18446744073709551615" },
        { QVariant(12.5), "", "12,5" },
        { QVariant(12.5), "0.00", "12,50" },
        { QVariant(12.5), "  ", "12,5" },
        { QVariant(1.0f / 3.0f), "0.000", "0,333" },
        { QVariant(ushort(7)), "", "7" },
        { QVariant(true), "", "True" },
        { QVariant(false), "", "False" },
        { QVariant(QStringLiteral("texto")), "0.00", "texto" },
        { QVariant(QByteArray("bytes")), "", "bytes" },
        { QVariant(QDateTime(QDate(2025, 3, 7), QTime(14, 5))), "", "07/03/2025" },
        { QVariant(QDateTime(QDate(2025, 3, 7), QTime(14, 5))), "dd/mm/yyyy hh:mm", "07/03/2025 14:05" },
        { QVariant::fromValue(when), "yyyy-mm-dd", "2025-03-07" },
        { QVariant::fromValue(when), "", "07/03/2025" },
        { QVariant(QStringList { "a" }), "", "" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TLibStr::ToStr(c.value, c.mask), c.expected) << c.value.typeName() << " " << c.mask;
        // VarToStr must agree with ToStr on every case.
        EXPECT_EQ(TLibStr::VarToStr(c.value, c.mask), c.expected);
    }
    // An invalid date-time throws instead of printing empty.
    EXPECT_THROW(TLibStr::ToStr(QVariant(QDateTime())), EConvertError);
}

namespace {

// A derived class with its own SaveToFile: StrToTxt must go through it.
class TUpperStr : public TLibStrOf<TUpperStr>
{
public:
    // Shadows the base SaveToFile, so the upper case shows in the file only when StrToTxt reaches
    // this version.
    static void SaveToFile(const QString& AValue, const QString& AFile)
    {
        TLibStr::SaveToFile(AValue.toUpper(), AFile);
    }
};

// A file that can't be opened reads as empty bytes.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(Files, LinesWithCrLfAndTheVirtualSave)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("a.txt");

    // Saving writes UTF-8, turns LF and CRLF into CRLF and ends the text with one CRLF.
    TLibStr::SaveToFile(u("ação\nb\r\nc"), file);
    EXPECT_EQ(readBytes(file), u("ação\r\nb\r\nc\r\n").toUtf8());
    EXPECT_EQ(TLibStr::TxtToStr(file), u("ação\r\nb\r\nc\r\n"));

    TLibStr::StrToTxt(file, "x");
    EXPECT_EQ(readBytes(file), "x\r\n");
    TUpperStr::StrToTxt(file, "x");
    EXPECT_EQ(readBytes(file), "X\r\n") << "called through the derived class";
    // Plain TLibStr then writes unchanged again, so the derived class is chosen per call, whether
    // it makes the call or is named as the template argument.
    TLibStr::StrToTxt(file, "y");
    EXPECT_EQ(readBytes(file), "y\r\n");
    TLibStr::StrToTxt<TUpperStr>(file, "y");
    EXPECT_EQ(readBytes(file), "Y\r\n");

    // Empty text writes a zero-byte file, without the closing CRLF.
    TLibStr::SaveToFile("", file);
    EXPECT_EQ(readBytes(file), "");
    EXPECT_EQ(TLibStr::TxtToStr(file), "");

    EXPECT_EQ(TLibStr::TxtToStr(dir.filePath("missing.txt")), "");
    // A missing file reads as empty, but saving into a missing folder throws.
    EXPECT_THROW(TLibStr::SaveToFile("x", dir.filePath("no/such/folder/a.txt")), Exception);

    // A BOM selects the encoding.
    QFile bom(dir.filePath("bom.txt"));
    ASSERT_TRUE(bom.open(QIODevice::WriteOnly));
    // A little-endian UTF-16 byte order mark followed by the text's raw UTF-16 units; reading
    // decodes them and still turns the LF into CRLF.
    bom.write(QByteArray("\xFF\xFE", 2));
    const QString text = u("é\n");
    bom.write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    bom.close();
    EXPECT_EQ(TLibStr::TxtToStr(bom.fileName()), u("é\r\n"));
}
