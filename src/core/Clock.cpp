/*
 * Converts dates and times to and from plain integers and supplies the current moment that today()
 * and now() are derived from. A moment given to setFixed() is held in one shared static and
 * replaces the system clock until reset.
 */
#include "Clock.h"

#include <optional>

namespace {

// Day 0 of the day numbers; 1 January 1801 is day 4.
const QDate &epoch()
{
    static const QDate day0(1800, 12, 28);
    return day0;
}

const QDate &firstDay()
{
    static const QDate first(1801, 1, 1);
    return first;
}

const QDate &lastDay()
{
    static const QDate last(9999, 12, 31);
    return last;
}

std::optional<QDateTime> &fixedMoment()
{
    static std::optional<QDateTime> moment;
    return moment;
}

constexpr qint32 lastClockValue = 8640000; // 23:59:59.99

} // namespace

namespace Clock {

qint32 dayNumber(const QDate &date)
{
    if (!date.isValid() || date < firstDay() || date > lastDay())
        return 0;
    return static_cast<qint32>(epoch().daysTo(date));
}

QDate dateOfDay(qint32 day)
{
    // Days 1 to 3 are refused too, since they would fall in 1800, before firstDay().
    if (day < dayNumber(firstDay()) || day > dayNumber(lastDay()))
        return QDate();
    return epoch().addDays(day);
}

qint32 clockValue(const QTime &time)
{
    if (!time.isValid())
        return 0;
    // 13:05:07.250 gives 4680000 + 30000 + 700 + 25 = 4710725, returned as 4710726.
    const qint32 hundredths = time.hour() * 360000 + time.minute() * 6000 + time.second() * 100
        + time.msec() / 10;
    // Exactly midnight is 0 ("no time"), every later moment counts from 1.
    return hundredths == 0 ? 0 : hundredths + 1;
}

QTime timeOfClock(qint32 value)
{
    if (value < 0 || value > lastClockValue)
        return QTime();
    if (value == 0)
        return QTime(0, 0);
    // Without taking the 1 off again, 8640000 would give hour 24, an invalid time.
    const qint32 hundredths = value - 1;
    return QTime(hundredths / 360000, hundredths / 6000 % 60, hundredths / 100 % 60,
                 hundredths % 100 * 10);
}

QDateTime current()
{
    if (fixedMoment())
        return *fixedMoment();
    return QDateTime::currentDateTime();
}

qint32 today() { return dayNumber(current().date()); }

// Reads the clock separately from today(), so around midnight the two can belong to different
// days.
qint32 now() { return clockValue(current().time()); }

void setFixed(const QDateTime &moment)
{
    if (moment.isValid())
        fixedMoment() = moment;
    else
        fixedMoment().reset();
}

} // namespace Clock
