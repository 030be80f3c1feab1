/*
 * Converts between TDateTime's day-count double and Qt's date and time types, builds and splits
 * values from calendar fields, and provides a replaceable clock. Every conversion is measured from
 * epoch() with kMsPerDay as the scale. fromQDateTime and toQDateTime mirror each other, so for
 * dates before the epoch the fraction still counts forward from midnight. ConvertVariant lets a
 * QVariant holding TDateTime or TDate move to and from numbers. Now, Date and Time read
 * TClock::instance(), which is the installed clock or a static system clock.
 */
#include "core/runtime/datetime.h"

#include "core/runtime/exception.h"

#include <QElapsedTimer>
#include <QThread>
#include <cmath>

namespace {
// The fraction of a day times this gives milliseconds since midnight; for example 0.25 × 86400000
// = 21600000 ms, which is 06:00.
constexpr double kMsPerDay = 86400000.0;
}

namespace {

bool isDateTimeType(QMetaType type)
{
    return type == QMetaType::fromType<TDateTime>() || type == QMetaType::fromType<TDate>();
}

} // namespace

bool ConvertVariant(QVariant& AValue, QMetaType ATarget)
{
    const QMetaType source = AValue.metaType();
    if (source == ATarget)
        return true;
    if (isDateTimeType(source)) {
        // TDate derives from TDateTime without adding members, so both can be read through a
        // TDateTime pointer.
        const double days = static_cast<const TDateTime*>(AValue.constData())->value();
        if (ATarget == QMetaType::fromType<TDateTime>())
            AValue = QVariant::fromValue(TDateTime(days));
        else if (ATarget == QMetaType::fromType<TDate>())
            AValue = QVariant::fromValue(TDate(days));
        else
            AValue = QVariant(days);
        // Date-time targets are already built above; any other target goes through the plain
        // double and QVariant::convert.
        return isDateTimeType(ATarget) || AValue.convert(ATarget);
    }
    if (isDateTimeType(ATarget)) {
        bool ok = false;
        const double days = AValue.toDouble(&ok);
        // Strings are rejected even when they read as a number, so "45000" never silently becomes
        // a date.
        if (!ok || source.id() == QMetaType::QString)
            return false;
        AValue = ATarget == QMetaType::fromType<TDate>() ? QVariant::fromValue(TDate(days))
                                                         : QVariant::fromValue(TDateTime(days));
        return true;
    }
    return AValue.convert(ATarget);
}

const QDate& TDateTime::epoch()
{
    static const QDate e(1899, 12, 30);
    return e;
}

TDateTime TDateTime::fromQDate(const QDate& d)
{
    if (!d.isValid())
        return TDateTime();
    return TDateTime(double(epoch().daysTo(d)));
}

TDateTime TDateTime::fromQTime(const QTime& t)
{
    if (!t.isValid())
        return TDateTime();
    return TDateTime(t.msecsSinceStartOfDay() / kMsPerDay);
}

TDateTime TDateTime::fromQDateTime(const QDateTime& dt)
{
    if (!dt.isValid())
        return TDateTime();
    const double days = double(epoch().daysTo(dt.date()));
    const double frac = dt.time().msecsSinceStartOfDay() / kMsPerDay;
    // For negative days the fraction is subtracted so it keeps counting forward: 1899-12-29 06:00
    // gives days -1, frac 0.25, value -1.25.
    return TDateTime(days < 0 ? days - frac : days + frac);
}

QDateTime TDateTime::toQDateTime() const
{
    // trunc moves toward zero and fabs takes the fraction's size: -1.25 gives whole -1, ms
    // 21600000, date 1899-12-29, time 06:00.
    const double whole = std::trunc(FValue);
    qint64 ms = qint64(std::llround(std::fabs(FValue - whole) * kMsPerDay));
    QDate d = epoch().addDays(qint64(whole));
    // Rounding can produce a full day of milliseconds; it is carried into the date so QTime gets a
    // value below 24 hours.
    if (ms >= qint64(kMsPerDay)) {
        ms -= qint64(kMsPerDay);
        d = d.addDays(FValue < 0 ? -1 : 1);
    }
    return QDateTime(d, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

QDate TDateTime::toQDate() const
{
    return toQDateTime().date();
}

QTime TDateTime::toQTime() const
{
    return toQDateTime().time();
}

TDateTime TDateTime::Now()
{
    return fromQDateTime(TClock::instance().now());
}

TDateTime TDateTime::Date()
{
    return fromQDate(TClock::instance().now().date());
}

TDateTime TDateTime::Time()
{
    return fromQTime(TClock::instance().now().time());
}

bool TDateTime::TryEncodeDate(int year, int month, int day, TDateTime& result)
{
    // Years are limited to 1..9999, besides the calendar check.
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day))
        return false;
    result = fromQDate(QDate(year, month, day));
    return true;
}

bool TDateTime::TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result)
{
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999)
        return false;
    // The time is built as a fraction of a day; for example 12:00:00.000 is 43200000 / 86400000 =
    // 0.5.
    result = TDateTime((((hour * 60.0 + min) * 60.0 + sec) * 1000.0 + msec) / kMsPerDay);
    return true;
}

TDateTime TDateTime::EncodeDate(int year, int month, int day)
{
    TDateTime r;
    if (!TryEncodeDate(year, month, day, r))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return r;
}

TDateTime TDateTime::EncodeTime(int hour, int min, int sec, int msec)
{
    TDateTime r;
    if (!TryEncodeTime(hour, min, sec, msec, r))
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return r;
}

void TDateTime::DecodeDate(int& year, int& month, int& day) const
{
    toQDate().getDate(&year, &month, &day);
}

void TDateTime::DecodeTime(int& hour, int& min, int& sec, int& msec) const
{
    const QTime t = toQTime();
    hour = t.hour();
    min = t.minute();
    sec = t.second();
    msec = t.msec();
}

TDateTime TDateTime::DatePart() const
{
    return TDateTime(std::trunc(FValue));
}

TDateTime TDateTime::TimePart() const
{
    // fabs keeps the time of day positive for values before the epoch: -1.25 gives 0.25.
    return TDateTime(std::fabs(FValue - std::trunc(FValue)));
}

namespace {
TClock* gInstalledClock = nullptr;
}

qint64 TClock::msecsSinceStart() const
{
    // The timer starts on the first call, so the count runs from first use; the static local is
    // initialised once, even across threads.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

void TClock::sleep(qint64 AMilliseconds)
{
    // Zero or negative waits return at once.
    if (AMilliseconds > 0)
        QThread::msleep(ulong(AMilliseconds));
}

TClock& TClock::instance()
{
    static TClock systemClock;
    // An installed clock is not owned and must outlive its installation.
    return gInstalledClock ? *gInstalledClock : systemClock;
}

void TClock::install(TClock* clock)
{
    gInstalledClock = clock;
}

bool TClock::isSystemClock()
{
    return gInstalledClock == nullptr;
}
