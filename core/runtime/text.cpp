/*
 * Text helpers with the original platform's meaning: trimming of every character up to U+0020,
 * case mapping of ASCII letters only (on which CompareText and SameText build), 1-based Pos and
 * Copy, a file-name sanitizer, and a one-line quote of outside UTF-8 text that masks secrets
 * through TSecrets before cutting it.
 */
#include "core/runtime/text.h"

#include "core/runtime/secrets.h"

QString Trim(const QString& s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}

QString TrimLeft(const QString& s)
{
    qsizetype b = 0;
    while (b < s.size() && s.at(b).unicode() <= 0x20)
        ++b;
    return s.mid(b);
}

QString TrimRight(const QString& s)
{
    qsizetype e = s.size();
    while (e > 0 && s.at(e - 1).unicode() <= 0x20)
        --e;
    return s.left(e);
}

QChar UpCase(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') ? QChar(char16_t(u - 32)) : c;
}

QChar LowCase(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') ? QChar(char16_t(u + 32)) : c;
}

QString UpperCase(const QString& s)
{
    QString r = s;
    for (QChar& c : r)
        c = UpCase(c);
    return r;
}

QString LowerCase(const QString& s)
{
    QString r = s;
    for (QChar& c : r)
        c = LowCase(c);
    return r;
}

int CompareText(const QString& a, const QString& b)
{
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        // The first differing pair of upper-cased code units decides: "abc" against "ABD" gives
        // 'C' (67) minus 'D' (68), -1; with no difference the length does, so "ab" against "ABC"
        // is -1.
        const int d = int(UpCase(a.at(i)).unicode()) - int(UpCase(b.at(i)).unicode());
        if (d != 0)
            return d;
    }
    return int(a.size() - b.size());
}

bool SameText(const QString& a, const QString& b)
{
    // Unequal sizes answer false without comparing any character.
    return a.size() == b.size() && CompareText(a, b) == 0;
}

int Pos(const QString& needle, const QString& s, int offset)
{
    if (needle.isEmpty() || offset < 1)
        return 0;
    // indexOf's -1 for absent becomes 0; Pos("b", "abc") finds index 1 and returns 2.
    return int(s.indexOf(needle, offset - 1)) + 1;
}

QString Copy(const QString& s, int index, int count)
{
    // Copy("abc", 0, 2) reads from 1 and gives "ab"; a count past the end is clipped by mid.
    if (index < 1)
        index = 1;
    if (count <= 0 || index > s.size())
        return QString();
    return s.mid(index - 1, count);
}

QString SafeFileName(const QString& s)
{
    QString r;
    r.reserve(s.size());
    for (QChar c : s) {
        const char16_t u = c.unicode();
        const bool safe = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-'
            || u == '_' || u == '.';
        r += safe ? c : QChar('_');
    }
    // "", "." and ".." become "_", "_." and "_..", so the result never names the current or parent
    // folder.
    if (r.isEmpty() || r == "." || r == "..")
        r = "_" + r;
    return r;
}

QString QuotedStart(const QByteArray& AUtf8, qsizetype AChars)
{
    // Masked whole before the cut, so that no piece of a secret stays at the cut.
    QString quoted = TSecrets::Mask(QString::fromUtf8(AUtf8));
    // Measured on the masked text, whose length may differ from the raw one.
    const bool cut = quoted.size() > AChars;
    quoted.truncate(AChars);
    for (QChar& c : quoted)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char(' ');
    if (cut)
        quoted += QStringLiteral("… (%1 bytes ao todo)").arg(AUtf8.size());
    return quoted;
}
