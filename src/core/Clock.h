#pragma once
// Day numbers, clock values and the program's one source of "today" and "now".
// Day number: days since 28 December 1800 (1 January 1801 is 4; 0 means no date).
// Clock value: hundredths of a second since midnight plus 1 (0 is exactly midnight,
// 8640000 is 23:59:59.99).
#include <QDate>
#include <QDateTime>
#include <QTime>

namespace Clock {

qint32 dayNumber(const QDate &date);     // 0 for an invalid date
QDate dateOfDay(qint32 dayNumber);       // invalid for 0 or a day outside the valid range
qint32 clockValue(const QTime &time);
QTime timeOfClock(qint32 clockValue);

qint32 today();                          // the local date as a day number
qint32 now();                            // the local time as a clock value
QDateTime current();                     // the moment both come from

// Tests fix the moment; an invalid QDateTime returns to the local clock.
void setFixed(const QDateTime &moment);

} // namespace Clock
