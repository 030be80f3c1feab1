/*
 * Tests the small runtime layer the rest of the program builds on. It covers text helpers with
 * one-based positions and ASCII-only case mapping, and TDateTime as a day count from 30/12/1899
 * with its format and parse functions. It also covers number conversion with a fixed comma decimal
 * separator, exceptions that carry a message and a class name, and a reseedable random source. The
 * JSON tests check ordered members, a depth limit and exact 64-bit integers, and the last test
 * checks declared class names. The clock test calls TClock::install(nullptr) before returning, so
 * the fixed time does not reach later tests.
 */
#include "core/runtime/classname.h"
#include "core/runtime/datetime.h"
#include "core/runtime/exception.h"
#include "core/runtime/json.h"
#include "core/runtime/random.h"
#include "core/runtime/sysutils.h"
#include "core/runtime/text.h"

#include "support/fixed_clock.h"
#include <QTimer>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

TEST(Text, TrimRemovesControlCharactersButKeepsNoBreakSpace)
{
    const QString nbsp = QString(QChar(0x00A0));
    // Control characters and spaces are trimmed from both ends, from 0x01 through 0x1F here, while
    // the no-break space 0x00A0 is kept.
    EXPECT_EQ(Trim(QString("\x01\t  abc \r\n\x1f")), "abc");
    EXPECT_EQ(Trim(nbsp + "a" + nbsp), nbsp + "a" + nbsp);
    EXPECT_EQ(TrimLeft("  a  "), "a  ");
    EXPECT_EQ(TrimRight("  a  "), "  a");
    EXPECT_EQ(Trim(" \t "), "");
}

TEST(Text, CaseMappingTouchesAsciiLettersOnly)
{
    // Only a to z and A to Z change case; ç, ã and é keep theirs, so SameText also treats é and É
    // as different.
    EXPECT_EQ(UpperCase(QStringLiteral("ação é Bom")), QStringLiteral("AçãO é BOM"));
    EXPECT_EQ(LowerCase(QStringLiteral("AÇÃO É")), QStringLiteral("aÇÃo É"));
    EXPECT_TRUE(SameText("Abc", "aBC"));
    EXPECT_FALSE(SameText(QStringLiteral("é"), QStringLiteral("É")));
}

TEST(Text, OneBasedPositionsAndCopies)
{
    // Pos counts from 1 and returns 0 when there is no match; the third argument is a one-based
    // start, so searching from 4 finds the second c at 6.
    EXPECT_EQ(Pos("c", "abcabc"), 3);
    EXPECT_EQ(Pos("c", "abcabc", 4), 6);
    EXPECT_EQ(Pos("x", "abc"), 0);
    // Copy takes a one-based start and a count: from 2, three characters give bcd. A start of 0
    // acts like 1, and a start past the end gives an empty string.
    EXPECT_EQ(Copy("abcdef", 2, 3), "bcd");
    EXPECT_EQ(Copy("abc", 0, 2), "ab");
    EXPECT_EQ(Copy("abc", 5, 2), "");
}

TEST(Text, SafeFileNameReplacesEverySeparator)
{
    // Backslash, slash and colon each become an underscore, and the name .. gets an underscore in
    // front.
    EXPECT_EQ(SafeFileName("Global\\Tarvo/x:y"), "Global_Tarvo_x_y");
    EXPECT_EQ(SafeFileName(".."), "_..");
}

TEST(DateTime, ZeroIsTheEpochAndNoDate)
{
    // A default TDateTime is null, value 0 is midnight of 30/12/1899, and an invalid QDateTime
    // converts back to null.
    EXPECT_TRUE(TDateTime().isNull());
    EXPECT_EQ(TDateTime(0).toQDateTime(), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    EXPECT_EQ(DateToStr(TDateTime(0)), "30/12/1899");
    EXPECT_TRUE(TDateTime::fromQDateTime(QDateTime()).isNull());
}

TEST(DateTime, ConvertsBothWaysIncludingDatesBeforeTheEpoch)
{
    // The whole part counts days from 30/12/1899 and the fraction gives the time of day:
    // 29/02/2024 18:00 is day 45351 plus 0.75. Before the epoch the whole part is negative but the
    // fraction still adds time, so -1.25 is 29/12/1899 06:00.
    const struct
    {
        QDateTime dt;
        double value;
    } cases[] = {
        { QDateTime(QDate(2024, 2, 29), QTime(18, 0)), 45351.75 },
        { QDateTime(QDate(1900, 1, 1), QTime(6, 0)), 2.25 },
        { QDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25 },
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(TDateTime::fromQDateTime(c.dt).value(), c.value) << c.dt.toString().toStdString();
        EXPECT_EQ(TDateTime(c.value).toQDateTime(), c.dt);
    }
    // Rounding to the millisecond never yields an invalid time at the day's end.
    EXPECT_EQ(TDateTime(45351.9999999999).toQDateTime(), QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
}

TEST(DateTime, EncodeRejectsDatesThatDoNotExist)
{
    // 2023 is no leap year and hour 24 is out of range, so both throw EConvertError, while
    // 29/02/2024 encodes and decodes unchanged.
    EXPECT_THROW(TDateTime::EncodeDate(2023, 2, 29), EConvertError);
    EXPECT_THROW(TDateTime::EncodeTime(24, 0, 0, 0), EConvertError);
    int y, m, d;
    TDateTime::EncodeDate(2024, 2, 29).DecodeDate(y, m, d);
    EXPECT_EQ(QDate(y, m, d), QDate(2024, 2, 29));
}

namespace {
} // namespace

TEST(DateTime, InstalledClockDrivesNow)
{
    // Now reads the installed clock, so the formatted time is exactly the fixed instant, and Date
    // is Now with its fraction dropped.
    FixedClock clock(QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7)));
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:mm:ss", TDateTime::Now()), "2025-03-04 05:06:07");
    EXPECT_DOUBLE_EQ(TDateTime::Date().value(), std::trunc(TDateTime::Now().value()));
    // Uninstalls the fixed clock, so later tests no longer see the fixed instant.
    TClock::install(nullptr);
}

TEST(FormatDateTime, MinutesAfterHoursMonthsElsewhere)
{
    // mm right after an hour token means minutes and means month elsewhere, while nn is always
    // minutes. ddd, mmm, mmmm and dddddd give Portuguese names, c gives the short date and time,
    // and am/pm switches to a 12-hour clock.
    const TDateTime v = TDateTime::fromQDateTime(QDateTime(QDate(2024, 7, 5), QTime(9, 8, 7, 6)));
    const struct
    {
        const char* format;
        const char* expected;
    } cases[] = {
        { "hh:mm", "09:08" },
        { "dd/mm/yyyy hh:mm:ss.zzz", "05/07/2024 09:08:07.006" },
        { "h:m", "9:8" },
        { "mm", "07" },
        { "yy", "24" },
        { "hh:nn", "09:08" },
        { "ddd, d 'de' mmmm", "sex, 5 de julho" },
        { "mmm", "jul" },
        { "dddddd", "sexta-feira, 5 de julho de 2024" },
        { "c", "05/07/2024 09:08:07" },
        { "h:nn am/pm", "9:08 am" },
        { "yyyymmddhhmmsszzz", "20240705090807006" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(c.format, v), QString::fromUtf8(c.expected)) << c.format;
}

TEST(FormatDateTime, QtPatternTranslation)
{
    // Month mm becomes MM, hours hh become HH, nn becomes Qt's mm, and quoted text such as 'T' is
    // kept, so a FormatDateTime pattern can also parse with QDateTime::fromString.
    EXPECT_EQ(ToQtDateTimeFormat("dd/mm/yyyy hh:mm:ss"), "dd/MM/yyyy HH:mm:ss");
    EXPECT_EQ(ToQtDateTimeFormat("yyyy-mm-dd'T'hh:nn:ss.zzz"), "yyyy-MM-dd'T'HH:mm:ss.zzz");
    const QDateTime parsed = QDateTime::fromString("05/07/2024 09:08:07", ToQtDateTimeFormat("dd/mm/yyyy hh:mm:ss"));
    EXPECT_EQ(parsed, QDateTime(QDate(2024, 7, 5), QTime(9, 8, 7)));
}

TEST(Conversions, DateTimeTextRoundTrips)
{
    const TDateTime v = TDateTime::fromQDateTime(QDateTime(QDate(2024, 7, 5), QTime(9, 8, 7)));
    // At exactly midnight, as DatePart gives, DateTimeToStr writes the date alone.
    EXPECT_EQ(DateTimeToStr(v), "05/07/2024 09:08:07");
    EXPECT_EQ(DateTimeToStr(v.DatePart()), "05/07/2024");
    EXPECT_DOUBLE_EQ(StrToDateTime("05/07/2024 09:08:07").value(), v.value());
    // Only the day/month/year form parses, and a day that does not exist in its month throws.
    EXPECT_THROW(StrToDateTime("2024-07-05"), EConvertError);
    EXPECT_THROW(StrToDate("31/02/2024"), EConvertError);
}

TEST(Conversions, NumbersUseTheFixedSettings)
{
    // FloatToStr writes a comma as decimal separator with no thousands grouping, drops a zero
    // fraction, and switches to exponent form for 1e20.
    EXPECT_EQ(FloatToStr(12.5), "12,5");
    EXPECT_EQ(FloatToStr(3), "3");
    EXPECT_EQ(FloatToStr(-0.1), "-0,1");
    EXPECT_EQ(FloatToStr(1234567.89), "1234567,89");
    EXPECT_EQ(FloatToStr(1e20), "1E20");
    // FormatFloat groups thousands with a dot and uses a comma for decimals; 2.675 comes out as
    // 2,68, and quoted text is copied as it stands.
    EXPECT_EQ(FormatFloat("#,##0.00", 1234.5), "1.234,50");
    EXPECT_EQ(FormatFloat("0.00", 2.675), "2,68");
    EXPECT_EQ(FormatFloat("0.##", 2.5), "2,5");
    EXPECT_EQ(FormatFloat("'R$ '0.00", -3), "R$ -3,00");
    EXPECT_DOUBLE_EQ(StrToFloat(" 12,5 "), 12.5);
    // StrToFloat trims spaces but rejects a dot, as decimal point or as thousands separator.
    EXPECT_THROW(StrToFloat("12.5"), EConvertError);
    EXPECT_THROW(StrToFloat("1.234,5"), EConvertError);
    EXPECT_EQ(StrToIntDef("x", 7), 7);
    // A $ prefix reads hexadecimal: 1F is 31.
    EXPECT_EQ(StrToInt("$1F"), 31);
    EXPECT_THROW(StrToInt("12a"), EConvertError);
    // true converts to -1.
    EXPECT_EQ(BoolToStr(true), "-1");
}

TEST(Exception, CarriesTextAndKind)
{
    try {
        // The assertion exception builds its message from the unit and line; what() gives the same
        // text and className the declared class name.
        throw EAssertionFailed("Unit", 65);
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "Assertion failure (Unit, line 65)");
        EXPECT_EQ(e.className(), "EAssertionFailed");
        EXPECT_STREQ(e.what(), "Assertion failure (Unit, line 65)");
    }
    EXPECT_EQ(EOSError("x", 5).ErrorCode(), 5);
}

TEST(Random, ReseedingRepeatsTheSequence)
{
    // Reseeding with the same value repeats the same ten draws; Random(0) returns 0, and
    // RandomRange includes both ends.
    LibRandom::RandSeed(42);
    QList<int> first;
    for (int i = 0; i < 10; ++i)
        first << LibRandom::Random(1000);
    LibRandom::RandSeed(42);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(LibRandom::Random(1000), first[i]);
    EXPECT_EQ(LibRandom::Random(0), 0);
    for (int i = 0; i < 100; ++i) {
        const int r = LibRandom::RandomRange(3, 5);
        EXPECT_TRUE(r >= 3 && r <= 5);
    }
}

TEST(Text, QuotedStartKeepsOneShortLine)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const struct
    {
        QByteArray Text;
        QString Quoted;
    } cases[] = {
        { "curto", QStringLiteral("curto") },
        { "", QString() },
        { "linha 1\r\nlinha\t2\x7F", QStringLiteral("linha 1  linha 2 ") },
        { QByteArray(200, 'a'), QString(200, QLatin1Char('a')) },
        { QByteArray(201, 'a'), QString(200, QLatin1Char('a')) + QStringLiteral("… (201 bytes ao todo)") },
        // Two hundred characters of four bytes each fill the bytes read, and more are marked as cut.
        { emoji.repeated(200).toUtf8(), emoji.repeated(100) + QStringLiteral("… (800 bytes ao todo)") },
        { QString::fromUtf8("ação").repeated(50).toUtf8(), QString::fromUtf8("ação").repeated(50) },
    };
    // CR, LF, tab and DEL each become one space, and empty input gives a null string. At most 200
    // UTF-16 units are kept: 201 a become 200 plus an ellipsis and the byte total. 200 emoji (400
    // units, 800 bytes) keep 100, while ação fifty times is 200 units and is not cut.
    for (const auto& c : cases)
        EXPECT_EQ(QuotedStart(c.Text), c.Quoted) << c.Text.left(40).constData();
}

TEST(Json, KeepsMemberOrderAndWritesNonAsciiAsItself)
{
    // Members keep their parse order, and new ones go at the end; non-ASCII text is written as
    // itself, and the second argument of toQString is the indent width.
    TJSON j = LibJson::parse(QStringLiteral(R"({"z":1,"a":"ação"})"));
    j["m"] = 2.5;
    EXPECT_EQ(LibJson::toQString(j), QStringLiteral(R"({"z":1,"a":"ação","m":2.5})"));
    EXPECT_EQ(LibJson::toQString(LibJson::parse(QString("[1]")), 4), "[\n    1\n]");
    EXPECT_THROW(LibJson::parse(QString("{x")), Exception);
    // parse throws Exception on bad input, where tryParse returns a discarded value instead.
    EXPECT_TRUE(LibJson::tryParse("{x").is_discarded());
    EXPECT_EQ(LibJson::parse(QString("12")).get<int>(), 12);
    const QVariant v = LibJson::toVariant(j);
    EXPECT_EQ(v.toMap().value("a").toString(), QStringLiteral("ação"));
    EXPECT_EQ(LibJson::fromVariant(QVariant()).is_null(), true);
}

TEST(Json, NestingDeeperThanTheLimitIsNotJson)
{
    // Alternates array and object openers, then closes them in reverse around the value 1; depth 3
    // gives [{"k":[1]}].
    auto nested = [](int depth) {
        QString text;
        for (int i = 0; i < depth; ++i)
            text += i % 2 ? QStringLiteral("{\"k\":") : QStringLiteral("[");
        text += QLatin1Char('1');
        for (int i = depth - 1; i >= 0; --i)
            text += i % 2 ? QStringLiteral("}") : QStringLiteral("]");
        return text;
    };
    // Exactly MaxDepth levels parse; one level more, or a hundred thousand, fails in both parse
    // and tryParse.
    EXPECT_FALSE(LibJson::tryParse(nested(LibJson::MaxDepth)).is_discarded());
    EXPECT_NO_THROW(LibJson::parse(nested(LibJson::MaxDepth)));
    for (int depth : { LibJson::MaxDepth + 1, 100000 }) {
        EXPECT_TRUE(LibJson::tryParse(nested(depth)).is_discarded()) << depth;
        EXPECT_THROW(LibJson::parse(nested(depth)), Exception) << depth;
    }
    // Unclosed nesting deeper than the limit is no different.
    EXPECT_TRUE(LibJson::tryParse(QString(100000, QLatin1Char('['))).is_discarded());
}

TEST(Json, IntegersKeepTheirDigitsUpTo64BitsAndNeverWrap)
{
    // Each literal: its text when read, its value as a signed 64-bit integer, and as an id.
    const struct
    {
        const char* Literal;
        const char* Text;
        std::optional<qint64> Int64;
        const char* Id;
    } cases[] = {
        { "9223372036854775807", "9223372036854775807", std::numeric_limits<qint64>::max(), "9223372036854775807" },
        { "-9223372036854775808", "-9223372036854775808", std::numeric_limits<qint64>::min(), "-9223372036854775808" },
        { "9223372036854775808", "9223372036854775808", std::nullopt, "9223372036854775808" },
        { "18446744073709551615", "18446744073709551615", std::nullopt, "18446744073709551615" },
        // Beyond what the library reads exactly: a floating-point value, no id.
        { "18446744073709551616", "1.8446744073709552e+19", std::nullopt, "" },
        { "-9223372036854775809", "-9.223372036854776e+18", std::nullopt, "" },
        { "0", "0", 0, "0" },
        { "1.5", "1.5", std::nullopt, "" },
        { "1e3", "1000.0", std::nullopt, "" },
        { "\"A-1\"", "A-1", std::nullopt, "A-1" },
        { "\" x \"", " x ", std::nullopt, " x " },
        { "\"\"", "", std::nullopt, "" },
        { "\" \\t \"", " \t ", std::nullopt, "" },
        { "null", "", std::nullopt, "" },
        { "true", "true", std::nullopt, "" },
        { "[1]", "[1]", std::nullopt, "" },
        { "{\"a\":1}", "{\"a\":1}", std::nullopt, "" },
    };
    // Integers up to 18446744073709551615 keep their digits as text and id, but only those in the
    // signed 64-bit range give an Int64. One past either end becomes floating point with no id. A
    // string's id is its text unless it is empty or whitespace only.
    for (const auto& c : cases) {
        // Wrapping each literal in an array lets scalars and strings parse as a document; element
        // 0 is the value under test.
        const TJSON value = LibJson::parse(QStringLiteral("[%1]").arg(QString::fromLatin1(c.Literal)))[0];
        EXPECT_EQ(LibJson::scalarText(value), QString::fromLatin1(c.Text)) << c.Literal;
        EXPECT_EQ(LibJson::toInt64(value), c.Int64) << c.Literal;
        EXPECT_EQ(LibJson::idText(value), QString::fromLatin1(c.Id)) << c.Literal;
        // Printed and read again, the value is the same.
        EXPECT_EQ(LibJson::parse(LibJson::toQString(value)), value) << c.Literal;
    }
}

namespace {
struct Plain
{
};
} // namespace
// Declares TPlain as the name reported for Plain, which has no meta-object.
LIB_CLASS_NAME(Plain, "TPlain")

TEST(ClassName, MetaObjectsAndDeclaredNames)
{
    EXPECT_EQ(ClassNameOf<Plain>(), "TPlain");
    // QObject types report a name through their meta-object, here TObject for QObject.
    EXPECT_EQ(ClassNameOf<QObject>(), "TObject");
    QTimer* none = nullptr;
    // A null QObject pointer reports an empty name.
    EXPECT_EQ(ClassNameOf(static_cast<QObject*>(none)), "");
}
