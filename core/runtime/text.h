#pragma once

#include <QByteArray>
#include <QString>

// The line break of the system's texts, messages and files: CR LF.
inline const QString sLineBreak = QStringLiteral("\r\n");

// Text helpers with the original platform's meaning, used everywhere instead of
// QString's own trimming and case mapping.

// Removes every character up to U+0020 (blanks and control characters) at both ends.
QString Trim(const QString& s);
QString TrimLeft(const QString& s);
QString TrimRight(const QString& s);

// Case mapping of the ASCII letters only; every other character stays as it is.
QString UpperCase(const QString& s);
QString LowerCase(const QString& s);
QChar UpCase(QChar c);
QChar LowCase(QChar c);

// Comparison without regard to ASCII letter case.
bool SameText(const QString& a, const QString& b);
int CompareText(const QString& a, const QString& b);

// 1-based position of needle in s, 0 when absent.
int Pos(const QString& needle, const QString& s, int offset = 1);

// 1-based copy: count characters from index (clamped like the original).
QString Copy(const QString& s, int index, int count);

// The start of UTF-8 text from outside (a platform's answer) as a message quotes it: its first
// AChars characters on one line (control characters as blanks), and when it is longer, a mark
// saying how many bytes it had, so that a hostile answer never floods a log. Its secrets are
// masked before the cut.
QString QuotedStart(const QByteArray& AUtf8, qsizetype AChars = 200);

// Replaces every " / " <any character that is unsafe in a file name> with "_".
QString SafeFileName(const QString& s);
