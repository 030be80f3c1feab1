#pragma once

#include "core/runtime/datetime.h"

#include <QString>
#include <QStringList>
#include <array>

// The process's regional settings. They are fixed (Brazilian Portuguese, as on the
// machines the system was made for) and never change while the process runs.
struct TFormatSettings
{
    QChar DateSeparator = '/';
    QChar TimeSeparator = ':';
    QChar DecimalSeparator = ',';
    QChar ThousandSeparator = '.';
    QString ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    QString LongDateFormat = QStringLiteral("dddd, d' de 'mmmm' de 'yyyy");
    QString ShortTimeFormat = QStringLiteral("hh:mm");
    QString LongTimeFormat = QStringLiteral("hh:mm:ss");
    QString TimeAMString = QStringLiteral("AM");
    QString TimePMString = QStringLiteral("PM");
    QString CurrencyString = QStringLiteral("R$");
    int TwoDigitYearCenturyWindow = 50;
    std::array<QString, 12> ShortMonthNames;
    std::array<QString, 12> LongMonthNames;
    // Sunday first, as the original platform counts them.
    std::array<QString, 7> ShortDayNames;
    std::array<QString, 7> LongDayNames;
};

const TFormatSettings& FormatSettings();

// Date-time formats with the original letters: d dd ddd dddd ddddd dddddd, m mm mmm mmmm
// (m/mm right after an hour mean minutes), yy yyyy, h hh (00-23), n nn, s ss, z zzz,
// t tt, c, am/pm a/p, "/" and ":" as the separators of the settings, quoted literals.
QString FormatDateTime(const QString& format, TDateTime value);
// The same for the wall-clock date and time of a QDateTime (no round trip through the
// local time zone: cheaper where a clock reading is formatted at once).
QString FormatDateTime(const QString& format, const QDateTime& value);
// FormatDateTime of the clock's current time. Turning the system clock into local time
// looks the zone up each time, so a format without milliseconds ("z") is formatted
// again only when the system clock's second changes; an installed clock is read every
// call.
QString FormatDateTimeNow(const QString& format);
// The same format as a Qt pattern (for parsing with QDateTime::fromString).
QString ToQtDateTimeFormat(const QString& format);

QString DateToStr(TDateTime value);
QString TimeToStr(TDateTime value);
// Short date and long time; the time is left out when it is midnight.
QString DateTimeToStr(TDateTime value);

bool TryStrToDate(const QString& s, TDateTime& value);
bool TryStrToTime(const QString& s, TDateTime& value);
bool TryStrToDateTime(const QString& s, TDateTime& value);
// The same with other settings: their separators, AM/PM words and the day/month/year
// order of their short date format ("yyyy-mm-dd" reads year first).
bool TryStrToDate(const QString& s, TDateTime& value, const TFormatSettings& settings);
bool TryStrToTime(const QString& s, TDateTime& value, const TFormatSettings& settings);
bool TryStrToDateTime(const QString& s, TDateTime& value, const TFormatSettings& settings);
TDateTime StrToDate(const QString& s);
TDateTime StrToDateTime(const QString& s);
TDateTime StrToTime(const QString& s);
TDateTime StrToDateTimeDef(const QString& s, TDateTime def);

// Numbers as the platform writes them: 15 significant digits, "," as the decimal
// separator, no thousands separator, exponent only for very large or small values.
QString FloatToStr(double value);
QString CurrToStr(double value);
// Patterns with 0 # . , ; and quoted literals.
QString FormatFloat(const QString& format, double value);
bool TryStrToFloat(const QString& s, double& value);
double StrToFloat(const QString& s);
double StrToFloatDef(const QString& s, double def);

QString IntToStr(qint64 value);
bool TryStrToInt(const QString& s, int& value);
bool TryStrToInt64(const QString& s, qint64& value);
int StrToInt(const QString& s);
int StrToIntDef(const QString& s, int def);
qint64 StrToInt64(const QString& s);
qint64 StrToInt64Def(const QString& s, qint64 def);

// "-1"/"0", or "True"/"False" with useBoolStrs.
QString BoolToStr(bool value, bool useBoolStrs = false);
bool TryStrToBool(const QString& s, bool& value);
bool StrToBool(const QString& s);

// Creates APath empty, readable and writable by its owner only, when it does not exist
// yet (a file that will hold secrets; SQLite gives its journal files the same mode).
// False when it existed or could not be made; an existing file is left as it is.
bool FileCreatePrivate(const QString& APath);
