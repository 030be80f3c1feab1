#include "core/library/horse/utils_methods.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

QDateTime at(int y, int m, int d, int h = 0, int n = 0, int s = 0, int z = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, n, s, z));
}

} // namespace

TEST(HorseDateTime, ParsesTheStoredAndReceivedForms)
{
    const TDateTime def(-1.5);
    const struct
    {
        const char* text;
        QDateTime expected; // invalid: the default comes back
    } cases[] = {
        { "2025-03-07 14:05:00", at(2025, 3, 7, 14, 5) },
        { "2025-03-07", at(2025, 3, 7) },
        { "  2025-03-07 14:05  ", at(2025, 3, 7, 14, 5) },
        { "2025-03-07T14:05:00", at(2025, 3, 7, 14, 5) },
        { "2025-03-07T14:05:00.250", at(2025, 3, 7, 14, 5, 0, 250) },
        { "2025-3-7 4:05:09", at(2025, 3, 7, 4, 5, 9) },
        { "07/03/2025", QDateTime() },
        { "2025-02-30", QDateTime() },
        { "2025-03-07 25:00:00", QDateTime() },
        { "2025-03-07 14:05:00 PM", QDateTime() },
        { "2025-03-07T14:05:00Z", QDateTime() },
        { "", QDateTime() },
        { "texto", QDateTime() },
    };
    for (const auto& c : cases) {
        const TDateTime v = THorseUtilsDateTime::StrtoDateTime(c.text, def);
        if (c.expected.isValid())
            EXPECT_EQ(v.toQDateTime(), c.expected) << c.text;
        else
            EXPECT_EQ(v.value(), def.value()) << c.text;
    }
    // A time alone converts, with date part 0 (the order import stores NULL for it).
    EXPECT_EQ(THorseUtilsDateTime::StrtoDateTime("14:05:00", def).DatePart().value(), 0.0);
}

TEST(HorseDateTime, DatesAndValidation)
{
    EXPECT_EQ(THorseUtilsDateTime::StrtoDate("2025-03-07", TDateTime()).toQDate(), QDate(2025, 3, 7));
    EXPECT_EQ(THorseUtilsDateTime::StrtoDate("2025-03-07 14:05", TDateTime(9)).value(), 9.0);
    EXPECT_EQ(THorseUtilsDateTime::StrtoDate("07/03/2025", TDateTime(9)).value(), 9.0);
    EXPECT_TRUE(THorseUtilsDateTime::ValidateDate("2024-02-29"));
    EXPECT_FALSE(THorseUtilsDateTime::ValidateDate("2023-02-29"));
    EXPECT_TRUE(THorseUtilsDateTime::ValidateDateTime("2025-03-07 14:05:00"));
    EXPECT_FALSE(THorseUtilsDateTime::ValidateDateTime("x"));
    // The zero date is "no date".
    EXPECT_FALSE(THorseUtilsDateTime::ValidateDate("1899-12-30"));
}

TEST(HorseDateTime, FormatSettingsRecord)
{
    const TFormatSettings fs = THorseFormatSettings::FormatSettings();
    EXPECT_EQ(fs.DateSeparator, '-');
    EXPECT_EQ(fs.TimeSeparator, ':');
    EXPECT_EQ(fs.DecimalSeparator, ',');
    EXPECT_EQ(fs.ShortDateFormat, "yyyy-mm-dd");
    EXPECT_TRUE(fs.LongTimeFormat.isEmpty());
    EXPECT_TRUE(fs.TimeAMString.isEmpty());
    EXPECT_TRUE(fs.LongMonthNames[0].isEmpty());
    EXPECT_EQ(fs.ThousandSeparator, QChar());
}
