/*
 * Checks the Win1252 conversions both ways. Decoding all 256 bytes must give 256 distinct
 * characters that encode back to the same bytes, and the per-character mapping must agree with the
 * whole-string one. A second test pins some table entries and shows that a character with no byte
 * encodes as "?".
 */
#include "core/runtime/codepage.h"

#include <QSet>
#include <gtest/gtest.h>

TEST(Win1252, EveryByteRoundTrips)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = Win1252::decode(all);
    ASSERT_EQ(text.size(), 256);
    // Distinct characters mean no two bytes decode to the same character, which the round trip
    // alone would not show.
    EXPECT_EQ(QSet<QChar>(text.begin(), text.end()).size(), 256);
    EXPECT_EQ(Win1252::encode(text), all);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(Win1252::fromUnicode(Win1252::toUnicode(uchar(b))), b) << b;
}

TEST(Win1252, UndefinedBytesAndTheHighTable)
{
    // The five bytes the table leaves unassigned decode to the code point of the same value, so
    // decoding never loses a byte.
    for (int b : { 0x81, 0x8D, 0x8F, 0x90, 0x9D })
        EXPECT_EQ(int(Win1252::toUnicode(uchar(b))), b) << b;
    EXPECT_EQ(int(Win1252::toUnicode(0x80)), 0x20AC);
    EXPECT_EQ(int(Win1252::toUnicode(0x9F)), 0x0178);
    EXPECT_EQ(int(Win1252::toUnicode(0xE7)), 0x00E7);
    EXPECT_EQ(Win1252::encode(QString::fromUtf8("€ção")), QByteArray("\x80\xE7\xE3o"));
    // Characters outside the code page become "?"; so do the C1 controls the table does not hold.
    EXPECT_EQ(Win1252::fromUnicode(0x0101), -1);
    EXPECT_EQ(Win1252::fromUnicode(0x0080), -1);
    EXPECT_EQ(Win1252::encode(QString::fromUtf8("aā")), QByteArray("a?"));
}
