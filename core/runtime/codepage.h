#pragma once

#include <QByteArray>
#include <QString>

// The "ANSI code page" of the stored values: Windows-1252, with the five bytes that
// code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) mapped to the control
// characters of the same number, so that every byte value round-trips.
namespace Win1252 {

// A character outside the code page becomes '?' (as the original conversion did).
QByteArray encode(const QString& text);
QString decode(const QByteArray& bytes);

char16_t toUnicode(unsigned char byte);
// -1 when the character has no byte in the code page.
int fromUnicode(char16_t ch);

} // namespace Win1252
