/*
 * Converts between text and single-byte Windows-1252 strings: bytes 0x80–0x9F go through a
 * 32-entry table, and every other byte is the character of the same number.
 */
#include "core/runtime/codepage.h"

#include <array>

namespace {

// Indexed by byte minus 0x80.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC,
    0x0081,
    0x201A,
    0x0192,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x02C6,
    0x2030,
    0x0160,
    0x2039,
    0x0152,
    0x008D,
    0x017D,
    0x008F,
    0x0090,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x02DC,
    0x2122,
    0x0161,
    0x203A,
    0x0153,
    0x009D,
    0x017E,
    0x0178,
};

} // namespace

namespace Win1252 {

char16_t toUnicode(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return kHigh[byte - 0x80];
    return char16_t(byte);
}

int fromUnicode(char16_t ch)
{
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return ch;
    // Other characters are found only by searching the table; a match at index 3 gives byte 0x83.
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] == ch)
            return 0x80 + i;
    }
    return -1;
}

QByteArray encode(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        const int b = fromUnicode(c.unicode());
        // One byte per QChar, with '?' for unmappable ones.
        out.append(char(b < 0 ? '?' : b));
    }
    return out;
}

QString decode(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size());
    // Without the cast, a signed char would turn 0x80 and above negative and miss the table.
    for (char b : bytes)
        out.append(QChar(toUnicode(static_cast<unsigned char>(b))));
    return out;
}

} // namespace Win1252
