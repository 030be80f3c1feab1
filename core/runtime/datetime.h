#pragma once

#include "core/runtime/classname.h"

#include <QDate>
#include <QDateTime>
#include <QMetaType>
#include <QTime>
#include <QVariant>
#include <compare>

// A date-time as the original platform holds it: days since 1899-12-30 as a double,
// the fraction being the time of day. 0 means "no date". For dates before the epoch
// the fraction still counts forward from midnight (-1.25 is 1899-12-29 06:00).
class TDateTime
{
public:
    constexpr TDateTime() = default;
    constexpr TDateTime(double value)
        : FValue(value)
    {
    }

    constexpr double value() const { return FValue; }
    constexpr operator double() const { return FValue; }
    constexpr bool isNull() const { return FValue == 0.0; }

    static TDateTime fromQDateTime(const QDateTime& dt);
    static TDateTime fromQDate(const QDate& d);
    static TDateTime fromQTime(const QTime& t);
    // The local date-time; an invalid QDateTime for 0 ("no date") is not implied:
    // 0 converts to 1899-12-30 00:00, as on the original platform.
    QDateTime toQDateTime() const;
    QDate toQDate() const;
    QTime toQTime() const;

    static TDateTime Now();
    static TDateTime Date();
    static TDateTime Time();

    // Throw EConvertError for a date or time that does not exist.
    static TDateTime EncodeDate(int year, int month, int day);
    static TDateTime EncodeTime(int hour, int min, int sec, int msec);
    static bool TryEncodeDate(int year, int month, int day, TDateTime& result);
    static bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result);
    void DecodeDate(int& year, int& month, int& day) const;
    void DecodeTime(int& hour, int& min, int& sec, int& msec) const;

    // Whole days and the time of day.
    TDateTime DatePart() const;
    TDateTime TimePart() const;

    static const QDate& epoch();

private:
    double FValue = 0.0;
};

// A date-time that holds a date only. A type of its own, not an alias, so that the
// declared type of a property or list item tells a date from a date-time.
class TDate : public TDateTime
{
public:
    constexpr TDate() = default;
    constexpr TDate(double value)
        : TDateTime(value)
    {
    }
    constexpr TDate(TDateTime value)
        : TDateTime(value.value())
    {
    }
};

LIB_CLASS_NAME(TDateTime, "TDateTime")
LIB_CLASS_NAME(TDate, "TDate")

// Converts AValue to ATarget in place, as QVariant::convert does, and also between
// numbers, TDateTime and TDate, which QVariant does not know. false when it cannot.
bool ConvertVariant(QVariant& AValue, QMetaType ATarget);

// The clock the system reads; tests replace it to move time by hand.
class TClock
{
public:
    virtual ~TClock() = default;
    virtual QDateTime now() const { return QDateTime::currentDateTime(); }
    // Monotonic milliseconds: for timeouts and idle expiry, never for dates.
    virtual qint64 msecsSinceStart() const;
    // Blocks the calling thread without serving any event loop: every pause of the
    // system (the writers' pause between records, rate-limit waits) goes through here,
    // so a test clock can make it instant.
    virtual void sleep(qint64 AMilliseconds);

    static TClock& instance();
    // Installs a clock (nullptr restores the system clock). Not owned.
    static void install(TClock* clock);
    // No clock is installed: instance() reads the system's.
    static bool isSystemClock();
};
