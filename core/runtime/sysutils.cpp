/*
 * Converts dates, times, numbers and booleans to and from text by one shared set of format
 * settings (month and day names in Portuguese), and creates private files. A single FormatWalker
 * reads a date/time format (quoted text, separators, am/pm markers, runs of field letters) and
 * passes each piece to a subclass. DateTimeFormatter writes a QDateTime's fields into text, and
 * QtFormatTranslator rewrites the same format in Qt's syntax. Parsing splits on the settings'
 * separators and takes the day/month/year order from the short date format; the Str* wrappers
 * throw EConvertError and the *Def ones return a default. Fixed-point output rounds on a 15-digit
 * decimal text of the double, not on its binary value.
 */
#include "core/runtime/sysutils.h"

#include "core/runtime/exception.h"
#include "core/runtime/text.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

const TFormatSettings& FormatSettings()
{
    // A function-local static is built once, on the first call, and C++ makes that first build
    // thread-safe. Only the name lists are set here; every other field keeps the TFormatSettings
    // default, and the returned reference stays valid for the life of the program.
    static const TFormatSettings settings = [] {
        TFormatSettings fs;
        fs.ShortMonthNames = { "jan", "fev", "mar", "abr", "mai", "jun", "jul", "ago", "set", "out", "nov", "dez" };
        fs.LongMonthNames = { QStringLiteral("janeiro"), QStringLiteral("fevereiro"), QStringLiteral("março"),
            QStringLiteral("abril"), QStringLiteral("maio"), QStringLiteral("junho"), QStringLiteral("julho"),
            QStringLiteral("agosto"), QStringLiteral("setembro"), QStringLiteral("outubro"), QStringLiteral("novembro"),
            QStringLiteral("dezembro") };
        // Index 0 is Sunday, matching DateTimeFormatter's DOW, which maps Qt's Sunday (7) to 0.
        fs.ShortDayNames = { "dom", "seg", "ter", "qua", "qui", "sex", QStringLiteral("sáb") };
        fs.LongDayNames = { QStringLiteral("domingo"), QStringLiteral("segunda-feira"), QStringLiteral("terça-feira"),
            QStringLiteral("quarta-feira"), QStringLiteral("quinta-feira"), QStringLiteral("sexta-feira"),
            QStringLiteral("sábado") };
        return fs;
    }();
    return settings;
}

namespace {

// rightJustified pads on the left and does not truncate, so pad(7, 2) is "07" and pad(2025, 2)
// stays "2025".
QString pad(int value, int width)
{
    return QString::number(value).rightJustified(width, '0');
}

// Length of the run of one letter starting at i, ignoring case: at 0 in "dDdM" it is 3. The caller
// must pass an i inside the string.
int countRun(const QString& f, qsizetype i)
{
    const QChar c = UpCase(f.at(i));
    int n = 0;
    while (i + n < f.size() && UpCase(f.at(i + n)) == c)
        ++n;
    return n;
}

// mid clamps at the end of the string, so a tail shorter than `what` never matches.
bool startsWithNoCase(const QString& f, qsizetype i, const char* what)
{
    const QString w = QString::fromLatin1(what);
    return SameText(f.mid(i, w.size()), w);
}

// Walks a format and calls the callbacks; shared by the formatter and the Qt translator.
struct FormatWalker
{
    virtual ~FormatWalker() = default;
    virtual void literal(const QString& text) = 0;
    virtual void token(QChar kind, int count) = 0; // D M Y H N S Z, A for am/pm
    virtual void ampm(const QString& spec) = 0;
    virtual void dateSep() = 0;
    virtual void timeSep() = 0;
    // A nested format is walked one level deeper. With the cap in walk, a settings format that
    // names itself (a 'c' inside ShortDateFormat) ends instead of recursing forever.
    virtual void expand(const QString& format, int depth) { walk(format, depth + 1); }

    void walk(const QString& f, int depth = 0)
    {
        // Up to three levels are walked; anything nested deeper produces no output at all.
        if (depth > 2)
            return;
        // The kind of the previous field token. Separators and literals leave it unchanged, so in
        // "hh:mm" the 'm' still follows an 'H' and reads as minutes.
        QChar last;
        qsizetype i = 0;
        while (i < f.size()) {
            const QChar c = f.at(i);
            const QChar u = UpCase(c);
            // Text between a quote and the same quote character is copied as it is; an unclosed
            // quote runs to the end. For example, "'at' hh" gives the literal "at" and then the
            // hour.
            if (c == '\'' || c == '"') {
                const qsizetype end = f.indexOf(c, i + 1);
                const qsizetype stop = end < 0 ? f.size() : end;
                literal(f.mid(i + 1, stop - i - 1));
                i = stop + 1;
                continue;
            }
            if (c == '/') {
                dateSep();
                ++i;
                continue;
            }
            if (c == ':') {
                timeSep();
                ++i;
                continue;
            }
            // Only these three spellings are markers; any other 'a' falls through to the default
            // case and is copied as a literal.
            if (u == 'A') {
                if (startsWithNoCase(f, i, "am/pm")) {
                    ampm(f.mid(i, 5));
                    i += 5;
                    continue;
                }
                if (startsWithNoCase(f, i, "a/p")) {
                    ampm(f.mid(i, 3));
                    i += 3;
                    continue;
                }
                if (startsWithNoCase(f, i, "ampm")) {
                    ampm(f.mid(i, 4));
                    i += 4;
                    continue;
                }
            }
            // n counts the whole run, but each case consumes at most its own cap, and the
            // remainder of the run is read again as a new run.
            const int n = countRun(f, i);
            switch (u.unicode()) {
            // A 'c' consumes one letter, so "cc" expands twice. Resetting last stops a following
            // 'm' from being read as minutes.
            case 'C':
                expand(FormatSettings().ShortDateFormat + ' ' + FormatSettings().LongTimeFormat, depth);
                last = QChar();
                i += 1;
                continue;
            case 'D':
                // From 1 to 4 d's is the day or a day name, 5 is the short date and 6 or more is
                // the long date. At most 6 letters are consumed, so "ddddddd" gives the long date
                // followed by a one-letter day.
                if (n == 5) {
                    expand(FormatSettings().ShortDateFormat, depth);
                } else if (n >= 6) {
                    expand(FormatSettings().LongDateFormat, depth);
                } else {
                    token('D', n);
                }
                last = 'D';
                i += qMin(n, 6);
                continue;
            case 'M':
                // After an hour, 'm' or 'mm' means minutes; "mmm" and longer still mean a month
                // name.
                if (last == 'H' && n <= 2) {
                    token('N', n);
                    last = 'N';
                } else {
                    token('M', qMin(n, 4));
                    last = 'M';
                }
                i += qMin(n, 4);
                continue;
            case 'Y':
                // The whole run is consumed. The formatter prints two digits for one or two y's
                // and four digits for more.
                token('Y', n);
                last = 'Y';
                i += n;
                continue;
            case 'H':
                token('H', qMin(n, 2));
                last = 'H';
                i += qMin(n, 2);
                continue;
            case 'N':
                token('N', qMin(n, 2));
                last = 'N';
                i += qMin(n, 2);
                continue;
            case 'S':
                token('S', qMin(n, 2));
                last = 'S';
                i += qMin(n, 2);
                continue;
            case 'Z':
                // Only 1 and 3 reach the handlers: "zz" is consumed as two letters but prints like
                // "z".
                token('Z', n >= 3 ? 3 : 1);
                last = 'Z';
                i += qMin(n, 3);
                continue;
            case 'T':
                expand(n >= 2 ? FormatSettings().LongTimeFormat : FormatSettings().ShortTimeFormat, depth);
                // Marks the time expansion as an hour, so a following 'm' is read as minutes.
                last = 'H';
                i += qMin(n, 2);
                continue;
            default:
                // Digits, spaces and any letter without a case above are copied one character at a
                // time.
                literal(QString(c));
                ++i;
                continue;
            }
        }
    }
};

struct DateTimeFormatter : FormatWalker
{
    // Filled by FormatDateTime before walk. M is 1 to 12 and indexes the month names after
    // subtracting 1; DOW is 0 (Sunday) to 6.
    int Y = 0, M = 0, D = 0, H = 0, N = 0, S = 0, Z = 0, DOW = 0;
    bool use12 = false;
    QString out;

    void literal(const QString& text) override { out += text; }
    void dateSep() override { out += FormatSettings().DateSeparator; }
    void timeSep() override { out += FormatSettings().TimeSeparator; }
    // For "ampm" the texts come from the settings. For "am/pm" or "a/p" the half is taken from the
    // spec itself, keeping its case: at 15h, "AM/PM" gives "PM" and "a/p" gives "p".
    void ampm(const QString& spec) override
    {
        const bool pm = H >= 12;
        if (SameText(spec, "ampm")) {
            out += pm ? FormatSettings().TimePMString : FormatSettings().TimeAMString;
        } else {
            const QStringList parts = spec.split('/');
            out += pm ? parts.value(1) : parts.value(0);
        }
    }
    void token(QChar kind, int n) override
    {
        const TFormatSettings& fs = FormatSettings();
        switch (kind.unicode()) {
        // Three d's give the short day name, and four give the long name, both taken from the day
        // of week.
        case 'D':
            if (n == 1)
                out += QString::number(D);
            else if (n == 2)
                out += pad(D, 2);
            else if (n == 3)
                out += fs.ShortDayNames[DOW];
            else
                out += fs.LongDayNames[DOW];
            break;
        case 'M':
            if (n == 1)
                out += QString::number(M);
            else if (n == 2)
                out += pad(M, 2);
            else if (n == 3)
                out += fs.ShortMonthNames[M - 1];
            else
                out += fs.LongMonthNames[M - 1];
            break;
        case 'Y':
            // For 2025, "yy" gives "25" and "yyy" or "yyyy" gives "2025".
            out += n <= 2 ? pad(Y % 100, 2) : pad(Y, 4);
            break;
        case 'H': {
            int h = H;
            // In 12-hour mode, hour 0 shows as 12 and 13 as 1; 12 stays 12.
            if (use12) {
                h = H % 12;
                if (h == 0)
                    h = 12;
            }
            out += n == 1 ? QString::number(h) : pad(h, 2);
            break;
        }
        case 'N':
            out += n == 1 ? QString::number(N) : pad(N, 2);
            break;
        case 'S':
            out += n == 1 ? QString::number(S) : pad(S, 2);
            break;
        case 'Z':
            // For 7 ms, "z" gives "7" and "zzz" gives "007".
            out += n == 1 ? QString::number(Z) : pad(Z, 3);
            break;
        default:
            break;
        }
    }
};

struct QtFormatTranslator : FormatWalker
{
    QString out;
    // Text containing a letter or an apostrophe is quoted so that Qt does not read it as fields,
    // with inner apostrophes doubled: "o'clock" becomes "'o''clock'". Text such as " - " is copied
    // unquoted.
    void literal(const QString& text) override
    {
        if (text.isEmpty())
            return;
        bool needsQuotes = false;
        for (QChar c : text)
            needsQuotes = needsQuotes || c.isLetter() || c == '\'';
        if (!needsQuotes) {
            out += text;
            return;
        }
        QString t = text;
        t.replace('\'', QStringLiteral("''"));
        out += '\'' + t + '\'';
    }
    void dateSep() override { out += FormatSettings().DateSeparator; }
    void timeSep() override { out += FormatSettings().TimeSeparator; }
    // Every am/pm spelling becomes Qt's "AP" marker, so Qt's own AM/PM texts replace the ones in
    // the spec.
    void ampm(const QString&) override { out += QStringLiteral("AP"); }
    void token(QChar kind, int n) override
    {
        switch (kind.unicode()) {
        case 'D':
            out += QString(qMin(n, 4), 'd');
            break;
        case 'M':
            out += QString(qMin(n, 4), 'M');
            break;
        case 'Y':
            out += n <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
            break;
        case 'H':
            // Uppercase H is Qt's 24-hour field; ToQtDateTimeFormat lowers it when the format has
            // an am/pm marker.
            out += QString(n, 'H');
            break;
        case 'N':
            out += QString(n, 'm');
            break;
        case 'S':
            out += QString(n, 's');
            break;
        case 'Z':
            out += n == 1 ? QStringLiteral("z") : QStringLiteral("zzz");
            break;
        default:
            break;
        }
    }
};

// Searches the raw format text, quoted literals included, ignoring case.
bool formatHasAmPm(const QString& f)
{
    const QString l = LowerCase(f);
    return l.contains(QStringLiteral("am/pm")) || l.contains(QStringLiteral("a/p"))
        || l.contains(QStringLiteral("ampm"));
}

} // namespace

QString FormatDateTime(const QString& format, TDateTime value)
{
    return FormatDateTime(format, value.toQDateTime());
}

QString FormatDateTime(const QString& format, const QDateTime& dt)
{
    // FormatDateTime reads every field from the QDateTime before the walk, because the callbacks
    // only read the fields.
    DateTimeFormatter f;
    dt.date().getDate(&f.Y, &f.M, &f.D);
    // Modulo 7 turns Sunday into 0 and keeps Monday to Saturday as 1 to 6.
    f.DOW = dt.date().dayOfWeek() % 7; // Qt: Monday 1 .. Sunday 7
    f.H = dt.time().hour();
    f.N = dt.time().minute();
    f.S = dt.time().second();
    f.Z = dt.time().msec();
    // Any am/pm marker anywhere in the format switches every hour field to 12-hour.
    f.use12 = formatHasAmPm(format);
    // An empty format is treated as "c", which is the short date plus the long time.
    f.walk(format.isEmpty() ? QStringLiteral("c") : format);
    return f.out;
}

QString FormatDateTimeNow(const QString& format)
{
    // The cache is used only with the system clock and formats without milliseconds. A replaced
    // clock or a 'z' field always formats afresh.
    if (!TClock::isSystemClock() || format.contains('z', Qt::CaseInsensitive))
        return FormatDateTime(format, TClock::instance().now());
    struct TSecondText
    {
        qint64 Second = std::numeric_limits<qint64>::min();
        QString Text;
    };
    // One cache per thread, so no lock is needed. It holds the last second's text for each
    // distinct format and keeps one entry per format ever used.
    thread_local QHash<QString, TSecondText> texts;
    const qint64 msecs = QDateTime::currentMSecsSinceEpoch();
    // The local text changes only with the second of the clock's reading: a zone's
    // offsets change on whole seconds.
    const qint64 second = msecs >= 0 ? msecs / 1000 : (msecs - 999) / 1000;
    // operator[] inserts an entry whose Second is the minimum, which never equals a real second,
    // so the first call for a format always formats.
    TSecondText& cached = texts[format];
    if (cached.Second != second) {
        cached.Text = FormatDateTime(format, QDateTime::fromMSecsSinceEpoch(msecs));
        cached.Second = second;
    }
    return cached.Text;
}

// With DateSeparator '/' and TimeSeparator ':', "dd/mm/yyyy hh:nn" becomes "dd/MM/yyyy HH:mm":
// 'mm' after a day is the month, and 'nn' becomes Qt's minutes.
QString ToQtDateTimeFormat(const QString& format)
{
    QtFormatTranslator t;
    t.walk(format);
    // Replaces every uppercase H in the result, turning the 24-hour fields into 12-hour ones.
    if (formatHasAmPm(format))
        t.out.replace('H', 'h');
    return t.out;
}

QString DateToStr(TDateTime value)
{
    return FormatDateTime(FormatSettings().ShortDateFormat, value);
}

QString TimeToStr(TDateTime value)
{
    return FormatDateTime(FormatSettings().LongTimeFormat, value);
}

QString DateTimeToStr(TDateTime value)
{
    const QDateTime dt = value.toQDateTime();
    // A time of exactly midnight prints as the date alone.
    if (dt.time().msecsSinceStartOfDay() == 0)
        return DateToStr(value);
    return FormatDateTime(FormatSettings().ShortDateFormat + ' ' + FormatSettings().LongTimeFormat, value);
}

namespace {

// Each item must be 1 to 4 ASCII digits, with no sign or space. For example, "12/3/2025" split on
// '/' gives [12, 3, 2025], while "1/ 2", "1//2" and an empty string fail. More than maxParts items
// also fails. The unicode check rejects digits from other scripts that isDigit accepts.
bool parseNumbers(const QString& s, QChar sep, QList<int>& parts, int maxParts)
{
    parts.clear();
    const QStringList items = s.split(sep);
    if (items.size() > maxParts)
        return false;
    for (const QString& item : items) {
        if (item.isEmpty() || item.size() > 4)
            return false;
        bool ok = false;
        const int v = item.toInt(&ok);
        for (QChar c : item) {
            if (!c.isDigit() || c.unicode() > '9')
                return false;
        }
        if (!ok)
            return false;
        parts.append(v);
    }
    return true;
}

// A window of 0 puts two-digit years in the current century.
int expandYear(int year, int digits, int window)
{
    if (digits > 2)
        return year;
    // Example with current year 2025 and a window of 50: the threshold is 1975 and the century is
    // 1900, so "30" becomes 1930, which is below the threshold and moves to 2030, while "80" stays
    // 1980. With a window of 0, the year is 2000 plus the digits. A year written with three or
    // more digits is kept as typed.
    const int current = TClock::instance().now().date().year();
    int threshold = current - window;
    int century = threshold / 100 * 100;
    int y = century + year;
    if (window > 0 && y < threshold)
        y += 100;
    return y;
}

enum class TDateOrder { DMY, MDY, YMD };

// The order of day, month and year follows the first of those letters in the short date format.
TDateOrder dateOrder(const QString& shortDateFormat)
{
    // Only D, M and Y (in either case) decide; the first one found wins. A format with none of
    // them gives day-month-year.
    for (QChar c : shortDateFormat) {
        switch (UpCase(c).unicode()) {
        case 'D':
            return TDateOrder::DMY;
        case 'M':
            return TDateOrder::MDY;
        case 'Y':
            return TDateOrder::YMD;
        default:
            break;
        }
    }
    return TDateOrder::DMY;
}

// Strips a trailing AM/PM word; settings without those words (empty texts) have none.
int takeAmPm(QString& t, const TFormatSettings& fs)
{
    // Returns 1 for PM, 0 for AM and -1 for no marker, trimming what is left. PM is tested first
    // and the match ignores case, so "10pm" gives 1 and leaves "10".
    const QString upper = UpperCase(t);
    if (!fs.TimePMString.isEmpty() && upper.endsWith(UpperCase(fs.TimePMString))) {
        t = Trim(t.left(t.size() - fs.TimePMString.size()));
        return 1;
    }
    if (!fs.TimeAMString.isEmpty() && upper.endsWith(UpperCase(fs.TimeAMString))) {
        t = Trim(t.left(t.size() - fs.TimeAMString.size()));
        return 0;
    }
    return -1;
}

} // namespace

bool TryStrToDate(const QString& s, TDateTime& value)
{
    return TryStrToDate(s, value, FormatSettings());
}

bool TryStrToDate(const QString& s, TDateTime& value, const TFormatSettings& fs)
{
    // A single number fails; two or three are accepted. items is kept only to know how many digits
    // each position held.
    const QString t = Trim(s);
    const QStringList items = t.split(fs.DateSeparator);
    QList<int> parts;
    if (items.size() < 2 || !parseNumbers(t, fs.DateSeparator, parts, 3))
        return false;
    const int currentYear = TClock::instance().now().date().year();
    int day = 0;
    int month = 0;
    int year = currentYear;
    const TDateOrder order = dateOrder(fs.ShortDateFormat);
    if (parts.size() == 3) {
        // The position of the year decides how its digits expand ("25" is 2025).
        const int y = order == TDateOrder::YMD ? 0 : 2;
        year = expandYear(parts[y], int(items[y].size()), fs.TwoDigitYearCenturyWindow);
        // Example with a day-month-year order: "5/3/25" gives day 5, month 3, and year 25 expanded
        // by the window.
        day = order == TDateOrder::DMY ? parts[0] : order == TDateOrder::MDY ? parts[1] : parts[2];
        month = order == TDateOrder::DMY ? parts[1] : order == TDateOrder::MDY ? parts[0] : parts[1];
    } else {
        // Two numbers are a day and a month of the current year, in the format's order.
        day = order == TDateOrder::DMY ? parts[0] : parts[1];
        month = order == TDateOrder::DMY ? parts[1] : parts[0];
    }
    // The encoder rejects dates that do not exist, such as 31/2.
    return TDateTime::TryEncodeDate(year, month, day, value);
}

bool TryStrToTime(const QString& s, TDateTime& value)
{
    return TryStrToTime(s, value, FormatSettings());
}

bool TryStrToTime(const QString& s, TDateTime& value, const TFormatSettings& fs)
{
    QString t = Trim(s);
    // The steps run in this order: the AM/PM word, then a fraction after '.', then up to three
    // separated numbers. "2:05:07.5 PM" gives hour 14, minute 5, second 7 and 5 ms, because the
    // digits after the dot are read as a whole number of milliseconds.
    const int pm = takeAmPm(t, fs);
    int msec = 0;
    const qsizetype dot = t.indexOf('.');
    if (dot >= 0) {
        const QString ms = t.mid(dot + 1);
        bool ok = false;
        msec = ms.toInt(&ok);
        if (!ok || ms.isEmpty() || ms.size() > 3)
            return false;
        t = t.left(dot);
    }
    QList<int> parts;
    // A single number is hours only: "14" means 14:00. Missing minutes and seconds come back as 0
    // from value().
    if (!parseNumbers(t, fs.TimeSeparator, parts, 3) || parts.isEmpty())
        return false;
    int hour = parts[0];
    if (pm >= 0) {
        // With a marker the hour must be 1 to 12: 12 AM gives 0, 12 PM gives 12 and 1 PM gives 13.
        if (hour < 1 || hour > 12)
            return false;
        hour = hour % 12 + (pm == 1 ? 12 : 0);
    }
    return TDateTime::TryEncodeTime(hour, parts.value(1), parts.value(2), msec, value);
}

bool TryStrToDateTime(const QString& s, TDateTime& value)
{
    return TryStrToDateTime(s, value, FormatSettings());
}

bool TryStrToDateTime(const QString& s, TDateTime& value, const TFormatSettings& fs)
{
    const QString t = Trim(s);
    // Only the first space splits the date from the time, so the time part may keep its own space
    // before AM/PM, as in "5/3/2025 2:00 PM".
    const qsizetype space = t.indexOf(' ');
    if (space < 0) {
        if (TryStrToDate(t, value, fs))
            return true;
        return TryStrToTime(t, value, fs);
    }
    TDateTime d;
    TDateTime tm;
    if (!TryStrToDate(t.left(space), d, fs) || !TryStrToTime(t.mid(space + 1), tm, fs))
        return false;
    // When the day value is negative, the time is subtracted rather than added.
    value = TDateTime(d.value() < 0 ? d.value() - tm.value() : d.value() + tm.value());
    return true;
}

TDateTime StrToDate(const QString& s)
{
    TDateTime v;
    // The exception message quotes the untrimmed input.
    if (!TryStrToDate(s, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(s));
    return v;
}

TDateTime StrToTime(const QString& s)
{
    TDateTime v;
    if (!TryStrToTime(s, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid time").arg(s));
    return v;
}

TDateTime StrToDateTime(const QString& s)
{
    TDateTime v;
    if (!TryStrToDateTime(s, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(s));
    return v;
}

TDateTime StrToDateTimeDef(const QString& s, TDateTime def)
{
    TDateTime v;
    // Any parse failure gives def, and value is left unread.
    return TryStrToDateTime(s, v) ? v : def;
}

namespace {

// Digits and decimal exponent of a value rounded to `precision` significant digits.
void decimalDigits(double value, int precision, QString& digits, int& exponent)
{
    char buf[64];
    // Example: 1234.5 at precision 15 prints as "1.23450000000000e+03", giving digits "12345"
    // after the trailing zeros are stripped and an exponent of 3. The sign is dropped, so callers
    // add it themselves.
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, std::fabs(value));
    const QString s = QString::fromLatin1(buf);
    const qsizetype e = s.indexOf('e');
    digits = s.left(e);
    digits.remove('.');
    exponent = s.mid(e + 1).toInt();
    while (digits.size() > 1 && digits.endsWith('0'))
        digits.chop(1);
}

QString generalFormat(double value, int precision)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (value == 0)
        return QStringLiteral("0");
    QString digits;
    int exp = 0;
    decimalDigits(value, precision, digits, exp);
    const QChar dec = FormatSettings().DecimalSeparator;
    QString out = value < 0 ? QStringLiteral("-") : QString();
    // Scientific notation is used when the exponent reaches the precision or is below -4. 1e15
    // prints "1E15" and 1e-5 prints "1E-5", but 0.00012 stays fixed.
    if (exp >= precision || exp < -4) {
        out += digits.left(1);
        if (digits.size() > 1)
            out += dec + digits.mid(1);
        out += 'E' + (exp < 0 ? QStringLiteral("-") : QString()) + QString::number(std::abs(exp));
        return out;
    }
    if (exp < 0) {
        out += '0';
        out += dec;
        // For an exponent of -4 and digits "12", three zeros follow the separator: "0" + separator
        // + "00012".
        out += QString(-exp - 1, '0') + digits;
        return out;
    }
    const int intDigits = exp + 1;
    // When there are fewer digits than integer places, zeros are appended: 1200 gives digits "12"
    // and exponent 3, which prints "1200".
    if (digits.size() <= intDigits) {
        out += digits + QString(intDigits - digits.size(), '0');
    } else {
        out += digits.left(intDigits) + dec + digits.mid(intDigits);
    }
    return out;
}

// The value in fixed notation with `decimals` digits, rounded half away from zero on
// its 15-digit decimal form (so 2,675 gives 2,68 as a person expects).
QString roundedFixed(double a, int decimals)
{
    char buf[64];
    // Expects a non-negative value, because a '-' would land inside digits; FormatFloat passes
    // fabs.
    std::snprintf(buf, sizeof buf, "%.14e", a);
    const QString s = QString::fromLatin1(buf);
    const qsizetype e = s.indexOf('e');
    QString digits = s.left(e);
    digits.remove('.');
    const int exp = s.mid(e + 1).toInt();
    // digits d0 d1 ... with the point after position exp+1.
    int pointPos = exp + 1;
    // Values below 0.1 get leading zeros so the point lands at position 0. For example, 0.004 with
    // 2 decimals gives exponent -3 and digits "004…", which prints "0.00".
    if (pointPos < 0) {
        digits.prepend(QString(-pointPos, '0'));
        pointPos = 0;
    }
    // Zeros are padded so the digit after the last kept one always exists.
    if (digits.size() < pointPos + decimals + 1)
        digits += QString(pointPos + decimals + 1 - digits.size(), '0');
    QString kept = digits.left(pointPos + decimals);
    // Example: 2.675 prints as "2.67500000000000e+00", so kept is "267" and the next digit is '5',
    // which rounds up to "268" and gives "2.68".
    const bool up = digits.at(pointPos + decimals).unicode() >= '5';
    if (up) {
        qsizetype i = kept.size() - 1;
        for (; i >= 0; --i) {
            if (kept.at(i) == '9') {
                kept[i] = '0';
            } else {
                kept[i] = QChar(kept.at(i).unicode() + 1);
                break;
            }
        }
        // A carry past the first digit adds a new leading digit: 9.995 with 2 decimals turns "999"
        // into "1000" and gives "10.00".
        if (i < 0) {
            kept.prepend('1');
            ++pointPos;
        }
    }
    QString intPart = kept.left(pointPos);
    while (intPart.size() > 1 && intPart.startsWith('0'))
        intPart.remove(0, 1);
    if (intPart.isEmpty())
        intPart = QStringLiteral("0");
    const QString decPart = kept.mid(pointPos);
    // The point here is always '.'; FormatFloat splits on it and puts in the settings' separator.
    return decimals > 0 ? intPart + '.' + decPart : intPart;
}

} // namespace

QString FloatToStr(double value)
{
    // 15 significant digits, in general notation with the settings' decimal separator.
    return generalFormat(value, 15);
}

QString CurrToStr(double value)
{
    // Currency keeps four decimals.
    const double r = std::round(value * 10000.0) / 10000.0;
    return generalFormat(r, 19 > 15 ? 15 : 19);
}

QString FormatFloat(const QString& format, double value)
{
    // Pick the section: positive;negative;zero.
    QStringList sections;
    {
        QString cur;
        QChar quote;
        for (QChar c : format) {
            if (!quote.isNull()) {
                cur += c;
                if (c == quote)
                    quote = QChar();
                continue;
            }
            if (c == '\'' || c == '"') {
                quote = c;
                cur += c;
                continue;
            }
            if (c == ';') {
                sections << cur;
                cur.clear();
                continue;
            }
            cur += c;
        }
        sections << cur;
    }
    QString section = sections.value(0);
    bool negativeSection = false;
    // A negative value uses the second section only if that section exists and is non-empty;
    // otherwise the first section is used and a '-' is prepended later.
    if (value < 0 && sections.size() > 1 && !sections[1].isEmpty()) {
        section = sections[1];
        negativeSection = true;
    }
    // An empty format gives general notation. A non-empty format whose chosen section is empty,
    // such as ";x", continues and ends with no placeholders.
    if (section.isEmpty() && format.isEmpty())
        return FloatToStr(value);

    // Scan placeholders.
    int intZeros = 0;
    int decZeros = 0;
    int decHashes = 0;
    bool thousands = false;
    bool seenPoint = false;
    bool seenDigit = false;
    QString prefix;
    QString suffix;
    {
        QChar quote;
        bool afterDigits = false;
        for (qsizetype i = 0; i < section.size(); ++i) {
            const QChar c = section.at(i);
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
                else
                    (seenDigit ? suffix : prefix) += c;
                continue;
            }
            if (c == '\'' || c == '"') {
                quote = c;
                continue;
            }
            // In the decimals, each '#' counts as optional unless a '0' follows it, which makes
            // every earlier one required: ".#0" means 2 fixed places. "0.0##" means 1 fixed and up
            // to 3 places. In the integer part only '0' counts; '#' only marks that digits are
            // present.
            if (c == '0' || c == '#') {
                if (afterDigits) {
                    // placeholders after a literal: keep them with the number
                    afterDigits = false;
                }
                seenDigit = true;
                if (seenPoint) {
                    if (c == '0') {
                        decZeros += 1 + decHashes;
                        decHashes = 0;
                    } else {
                        ++decHashes;
                    }
                } else if (c == '0') {
                    ++intZeros;
                }
                continue;
            }
            // Only the first '.' is the point; a later one is copied as a literal.
            if (c == '.' && !seenPoint) {
                seenPoint = true;
                continue;
            }
            // Any comma before the point turns on grouping; commas after it are dropped.
            if (c == ',') {
                if (!seenPoint)
                    thousands = true;
                continue;
            }
            // Once a placeholder has been seen, every literal goes to the suffix, so a literal
            // written between placeholders is printed after the number.
            if (seenDigit) {
                suffix += c;
                afterDigits = true;
            } else {
                prefix += c;
            }
        }
    }
    // Without placeholders the section prints as its literals alone.
    if (!seenDigit)
        return prefix + suffix;

    const int maxDec = decZeros + decHashes;
    const QString num = roundedFixed(std::fabs(value), maxDec);
    QString intPart = num.section('.', 0, 0);
    QString decPart = maxDec > 0 ? num.section('.', 1, 1) : QString();
    // Optional decimals lose their trailing zeros: 1.5 with "0.0##" rounds to "1.500" and prints
    // "1.5".
    while (decPart.size() > decZeros && decPart.endsWith('0'))
        decPart.chop(1);
    // Without a '0' in the integer part, a zero integer vanishes: 0.5 with "#.00" prints the
    // separator and "50" only.
    if (intPart == "0" && intZeros == 0)
        intPart.clear();
    while (intPart.size() < intZeros)
        intPart.prepend('0');
    // The digits are grouped in threes from the right, with no separator before the first digit.
    if (thousands && intPart.size() > 3) {
        QString grouped;
        int count = 0;
        for (qsizetype i = intPart.size() - 1; i >= 0; --i) {
            grouped.prepend(intPart.at(i));
            if (++count % 3 == 0 && i > 0)
                grouped.prepend(FormatSettings().ThousandSeparator);
        }
        intPart = grouped;
    }
    QString out = intPart;
    if (!decPart.isEmpty())
        out += FormatSettings().DecimalSeparator + decPart;
    // The result counts as zero when it holds no digit 1 to 9. For example, -0.001 with "0.00"
    // rounds to "0.00", so it gets no '-', and the zero section is used if one is given.
    const bool isZero = out.isEmpty() || QString(out).remove(QRegularExpression("[^1-9]")).isEmpty();
    if (isZero && sections.size() > 2 && !sections[2].isEmpty())
        return FormatFloat(sections[2], 0);
    if (value < 0 && !negativeSection && !isZero)
        out.prepend('-');
    return prefix + out + suffix;
}

bool TryStrToFloat(const QString& s, double& value)
{
    // Accepts an optional sign, digits, the settings' decimal separator and an optional exponent,
    // and nothing else: no thousand separators and no inner spaces. At least one mantissa digit is
    // needed, so ".5" and "5." pass but "." fails.
    const QString t = Trim(s);
    if (t.isEmpty())
        return false;
    QByteArray ascii;
    ascii.reserve(t.size());
    qsizetype i = 0;
    if (t.at(i) == '+' || t.at(i) == '-')
        ascii.append(char(t.at(i++).unicode()));
    int digits = 0;
    while (i < t.size() && t.at(i).unicode() >= '0' && t.at(i).unicode() <= '9') {
        ascii.append(char(t.at(i++).unicode()));
        ++digits;
    }
    if (i < t.size() && t.at(i) == FormatSettings().DecimalSeparator) {
        ascii.append('.');
        ++i;
        while (i < t.size() && t.at(i).unicode() >= '0' && t.at(i).unicode() <= '9') {
            ascii.append(char(t.at(i++).unicode()));
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < t.size() && (t.at(i) == 'e' || t.at(i) == 'E')) {
        ascii.append('e');
        ++i;
        if (i < t.size() && (t.at(i) == '+' || t.at(i) == '-'))
            ascii.append(char(t.at(i++).unicode()));
        int expDigits = 0;
        while (i < t.size() && t.at(i).unicode() >= '0' && t.at(i).unicode() <= '9') {
            ascii.append(char(t.at(i++).unicode()));
            ++expDigits;
        }
        // An 'e' with no digits after it fails, as in "1e" or "1e+".
        if (expDigits == 0)
            return false;
    }
    // Any character left over, such as a second separator or a unit, fails the whole parse.
    if (i != t.size())
        return false;
    bool ok = false;
    const double v = ascii.toDouble(&ok);
    if (!ok)
        return false;
    value = v;
    return true;
}

double StrToFloat(const QString& s)
{
    double v = 0;
    if (!TryStrToFloat(s, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(s));
    return v;
}

double StrToFloatDef(const QString& s, double def)
{
    double v = 0;
    return TryStrToFloat(s, v) ? v : def;
}

QString IntToStr(qint64 value)
{
    return QString::number(value);
}

bool TryStrToInt64(const QString& s, qint64& value)
{
    // Only leading spaces are trimmed. The text may then have a sign and a '$' or "0x" prefix for
    // hexadecimal, so "-$FF" gives -255.
    QString t = TrimLeft(s);
    if (t.isEmpty())
        return false;
    bool neg = false;
    if (t.at(0) == '-' || t.at(0) == '+') {
        neg = t.at(0) == '-';
        t = t.mid(1);
    }
    int base = 10;
    if (t.startsWith('$')) {
        base = 16;
        t = t.mid(1);
    } else if (t.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t = t.mid(2);
    }
    if (t.isEmpty())
        return false;
    // Non-ASCII characters are rejected before conversion, so digits from other scripts fail.
    for (QChar c : t) {
        if (c.unicode() > 127)
            return false;
    }
    bool ok = false;
    const qint64 v = t.toLongLong(&ok, base);
    // A second sign after the first one or after the hex prefix fails: "-+5" is rejected.
    if (!ok || t.startsWith('+') || t.startsWith('-'))
        return false;
    value = neg ? -v : v;
    return true;
}

bool TryStrToInt(const QString& s, int& value)
{
    qint64 v = 0;
    // The value is parsed as 64-bit, then anything outside the int range fails.
    if (!TryStrToInt64(s, v) || v < INT_MIN || v > INT_MAX)
        return false;
    value = int(v);
    return true;
}

int StrToInt(const QString& s)
{
    int v = 0;
    if (!TryStrToInt(s, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(s));
    return v;
}

int StrToIntDef(const QString& s, int def)
{
    int v = 0;
    return TryStrToInt(s, v) ? v : def;
}

qint64 StrToInt64(const QString& s)
{
    qint64 v = 0;
    if (!TryStrToInt64(s, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(s));
    return v;
}

qint64 StrToInt64Def(const QString& s, qint64 def)
{
    qint64 v = 0;
    return TryStrToInt64(s, v) ? v : def;
}

QString BoolToStr(bool value, bool useBoolStrs)
{
    if (useBoolStrs)
        return value ? QStringLiteral("True") : QStringLiteral("False");
    // Without the words, true is written as "-1" and false as "0".
    return value ? QStringLiteral("-1") : QStringLiteral("0");
}

bool TryStrToBool(const QString& s, bool& value)
{
    // The words match ignoring case but are not trimmed. Any other text that parses as a number is
    // accepted, with zero as false: "0,0" gives false and "2" gives true.
    if (SameText(s, "True")) {
        value = true;
        return true;
    }
    if (SameText(s, "False")) {
        value = false;
        return true;
    }
    double d = 0;
    if (TryStrToFloat(s, d)) {
        value = d != 0;
        return true;
    }
    return false;
}

bool StrToBool(const QString& s)
{
    bool v = false;
    if (!TryStrToBool(s, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(s));
    return v;
}

bool FileCreatePrivate(const QString& APath)
{
    // O_CREAT with O_EXCL fails if anything already exists at the path, including a symbolic link,
    // so true means this call made a new empty file. Mode 0600 gives read and write to the owner
    // only, further limited by the umask. O_CLOEXEC keeps the descriptor out of any program
    // started by exec while it is open.
    const int fd = ::open(QFile::encodeName(APath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}
