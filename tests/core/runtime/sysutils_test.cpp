#include "core/runtime/sysutils.h"

#include "core/runtime/exception.h"

#include "support/fixed_clock.h"
#include <QDateTime>
#include <gtest/gtest.h>

namespace {

} // namespace

TEST(SysUtilsFormat, DateTimeLettersNamesAndZero)
{
    const TDateTime v = TDateTime::fromQDateTime(QDateTime(QDate(2025, 3, 8), QTime(14, 5, 9, 42)));
    const struct
    {
        const char* format;
        const char* expected;
    } cases[] = {
        { "hh:mm", "14:05" },
        { "hh:MM", "14:05" },
        { "yyyy-mm-dd hh:mm:ss", "2025-03-08 14:05:09" },
        { "hh:mm:ss.zzz", "14:05:09.042" },
        { "mm/yyyy", "03/2025" },
        { "ddd dddd", "sáb sábado" },
        { "mmm mmmm", "mar março" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(c.format, v), QString::fromUtf8(c.expected)) << c.format;
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:mm:ss", TDateTime()), "30/12/1899 00:00:00");
    EXPECT_EQ(DateToStr(TDateTime(1)), "31/12/1899");
}

TEST(SysUtilsFormat, FloatToStrGeneralForm)
{
    const struct
    {
        double value;
        const char* expected;
    } cases[] = {
        { 12.5, "12,5" },
        { 0.1, "0,1" },
        { 1e20, "1E20" },
        { 1.5e-6, "1,5E-6" },
        // Below 0.0001 the platform switches to the exponent form.
        { 0.00001, "1E-5" },
        { 0.0001, "0,0001" },
        { 0, "0" },
        { 7, "7" },
        { -42, "-42" },
        { 123456789012345.0, "123456789012345" },
        { 1e15, "1E15" },
        { 1.0 / 3.0, "0,333333333333333" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStr(c.value), c.expected) << c.expected;
}

TEST(SysUtilsFormat, StrToFloatCommaDecimal)
{
    EXPECT_DOUBLE_EQ(StrToFloat("12,5"), 12.5);
    EXPECT_DOUBLE_EQ(StrToFloat("-0,25"), -0.25);
    EXPECT_DOUBLE_EQ(StrToFloat("1,5E-6"), 1.5e-6);
    EXPECT_DOUBLE_EQ(StrToFloat("3"), 3.0);
    for (const char* bad : { "", "abc", "12.5", "1,2,3", "1e", "12,5x" })
        EXPECT_THROW(StrToFloat(bad), EConvertError) << bad;
    EXPECT_DOUBLE_EQ(StrToFloatDef("abc", -1), -1.0);
}

TEST(SysUtilsParse, OtherSettingsFollowTheirDateOrderAndSeparators)
{
    TFormatSettings iso;
    iso.DateSeparator = '-';
    iso.ShortDateFormat = "yyyy-mm-dd";
    iso.TimeAMString.clear(); // settings without AM/PM words must still read 24-hour times
    iso.TimePMString.clear();
    iso.TwoDigitYearCenturyWindow = 0;

    TDateTime v;
    ASSERT_TRUE(TryStrToDateTime("2025-03-07 14:05:09", v, iso));
    EXPECT_EQ(v.toQDateTime(), QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9)));
    ASSERT_TRUE(TryStrToDate("2025-3-7", v, iso));
    EXPECT_EQ(v.toQDate(), QDate(2025, 3, 7));
    EXPECT_FALSE(TryStrToDate("07/03/2025", v, iso));
    EXPECT_FALSE(TryStrToDate("07-03-2025", v, iso)); // day 2025 does not exist
    ASSERT_TRUE(TryStrToTime("23:59", v, iso));

    TFormatSettings us;
    us.ShortDateFormat = "mm/dd/yyyy";
    ASSERT_TRUE(TryStrToDate("03/07/2025", v, us));
    EXPECT_EQ(v.toQDate(), QDate(2025, 3, 7));

    // Two-digit years: a window of 0 keeps the current century; the default settings' 50-year window wraps.
    FixedClock clock(QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
    ASSERT_TRUE(TryStrToDate("25-03-07", v, iso));
    EXPECT_EQ(v.toQDate().year(), 2025);
    ASSERT_TRUE(TryStrToDate("80-03-07", v, iso));
    EXPECT_EQ(v.toQDate().year(), 2080);
    ASSERT_TRUE(TryStrToDate("07/03/80", v));
    EXPECT_EQ(v.toQDate().year(), 1980);
    ASSERT_TRUE(TryStrToDate("07/03", v));
    EXPECT_EQ(v.toQDate(), QDate(2026, 3, 7));
    TClock::install(nullptr);

    // The process's own settings are unchanged: day first.
    ASSERT_TRUE(TryStrToDate("07/03/2025", v));
    EXPECT_EQ(v.toQDate(), QDate(2025, 3, 7));
    ASSERT_TRUE(TryStrToTime("2:05 PM", v));
    EXPECT_EQ(v.toQTime(), QTime(14, 5));
}

TEST(SysUtilsFormat, NowIsTheClocksCurrentTimeToTheSecond)
{
    // The system clock: the text of a reading taken just before or just after (a second
    // may turn in between), however often it is asked within the second.
    const QString format = QStringLiteral("dd/mm/yyyy hh:MM:ss");
    for (int i = 0; i < 3; ++i) {
        const QString before = FormatDateTime(format, TDateTime::Now());
        const QString now = FormatDateTimeNow(format);
        const QString after = FormatDateTime(format, TDateTime::Now());
        EXPECT_TRUE(now == before || now == after) << now.toStdString();
    }

    // An installed clock is read on every call, also within the second just formatted.
    FixedClock clock(QDateTime(QDate(2025, 3, 8), QTime(14, 5, 9, 42)));
    EXPECT_EQ(FormatDateTimeNow(format), "08/03/2025 14:05:09");
    clock.set(QDateTime(QDate(2025, 3, 8), QTime(14, 5, 10, 999)));
    EXPECT_EQ(FormatDateTimeNow(format), "08/03/2025 14:05:10");
    EXPECT_EQ(FormatDateTimeNow(QStringLiteral("ss.zzz")), "10.999");
    TClock::install(nullptr);
    EXPECT_TRUE(TClock::isSystemClock());
    EXPECT_NE(FormatDateTimeNow(format), "08/03/2025 14:05:10");
}
