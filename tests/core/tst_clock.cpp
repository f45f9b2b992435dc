/*
 * Checks that dates and day numbers, and times and clock values, convert into each other, and that
 * a fixed moment can stand in for the system clock. Qt Test runs a function once for each row its
 * _data namesake adds. The fixed moment is state the tests share: setFixed stores it, current,
 * today and now answer from it, and an invalid QDateTime brings the local clock back.
 */
#include "TestSupport.h"

#include "core/Clock.h"

#include <QtTest>

class tst_Clock : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::isolate(); }
    // Runs after each test function, failed ones too, so a fixed moment cannot leak into the next
    // test.
    void cleanup() { Clock::setFixed(QDateTime()); }

    void dayNumbers_data();
    void dayNumbers();
    void daysOutsideTheRange_data();
    void daysOutsideTheRange();
    void everyDayRoundTrips();

    void clockValues_data();
    void clockValues();
    void clockValuesOutsideTheDay();

    void fixedMoment();
    void localClockWhenNotFixed();
};

void tst_Clock::dayNumbers_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("day");
    // Day 4 is 1801-01-01, so a number is the days passed since then plus 4: 1 March 1801 is 31 +
    // 28 = 59 days on, hence 63.
    QTest::newRow("first day") << QDate(1801, 1, 1) << 4;
    QTest::newRow("1800s leap rule") << QDate(1801, 3, 1) << 63;
    QTest::newRow("1900 is not leap") << QDate(1900, 3, 1) << 36222;
    QTest::newRow("2000-01-01") << QDate(2000, 1, 1) << 72687;
    QTest::newRow("2000 is leap") << QDate(2000, 3, 1) << 72747;
    QTest::newRow("2003-12-25") << QDate(2003, 12, 25) << 74141;
    QTest::newRow("five digits begin") << QDate(1828, 5, 15) << 10000;
    QTest::newRow("five digits end") << QDate(2074, 10, 11) << 99999;
    QTest::newRow("last day") << QDate(9999, 12, 31) << 2994626;
}

void tst_Clock::dayNumbers()
{
    QFETCH(QDate, date);
    QFETCH(int, day);
    QCOMPARE(Clock::dayNumber(date), day);
    QCOMPARE(Clock::dateOfDay(day), date);
}

void tst_Clock::daysOutsideTheRange_data()
{
    QTest::addColumn<int>("day");
    QTest::newRow("no date") << 0;
    QTest::newRow("before 1801") << 3;
    QTest::newRow("negative") << -1;
    QTest::newRow("after 9999") << 2994627;
}

void tst_Clock::daysOutsideTheRange()
{
    QFETCH(int, day);
    QVERIFY(!Clock::dateOfDay(day).isValid());
}

void tst_Clock::everyDayRoundTrips()
{
    // A walk across leap days and century boundaries, both ways.
    QDate date(1801, 1, 1);
    for (qint32 day = 4; date.year() < 2101; ++day, date = date.addDays(1)) {
        QCOMPARE(Clock::dayNumber(date), day);
        QCOMPARE(Clock::dateOfDay(day), date);
    }
    QCOMPARE(Clock::dayNumber(QDate()), 0);
    // Plain counting would make this day 3, but a date before 1801 gives 0, the same as no date.
    QCOMPARE(Clock::dayNumber(QDate(1800, 12, 31)), 0);
}

void tst_Clock::clockValues_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<int>("value");
    // Hundredths of a second since midnight plus 1, except that midnight itself is 0: 10 ms gives
    // 1 + 1 = 2, noon 4320000 + 1.
    QTest::newRow("midnight is no time") << QTime(0, 0, 0, 0) << 0;
    QTest::newRow("first hundredth") << QTime(0, 0, 0, 10) << 2;
    QTest::newRow("one second") << QTime(0, 0, 1) << 101;
    QTest::newRow("noon") << QTime(12, 0) << 4320001;
    QTest::newRow("9:05:30.25") << QTime(9, 5, 30, 250) << 9 * 360000 + 5 * 6000 + 3025 + 1;
    QTest::newRow("last hundredth") << QTime(23, 59, 59, 990) << 8640000;
}

void tst_Clock::clockValues()
{
    QFETCH(QTime, time);
    QFETCH(int, value);
    QCOMPARE(Clock::clockValue(time), value);
    QCOMPARE(Clock::timeOfClock(value), time);
    // Milliseconds below a hundredth are dropped, not rounded up into the next one.
    if (value > 0)
        QCOMPARE(Clock::clockValue(time.addMSecs(9)), value);
}

void tst_Clock::clockValuesOutsideTheDay()
{
    // An invalid time shares 0 with midnight, and 0 turns back into midnight, so the difference is
    // lost on the way.
    QCOMPARE(Clock::clockValue(QTime()), 0);
    QVERIFY(!Clock::timeOfClock(-1).isValid());
    QVERIFY(!Clock::timeOfClock(8640001).isValid());
}

void tst_Clock::fixedMoment()
{
    const QDateTime moment(QDate(2003, 12, 25), QTime(13, 45, 7, 120));
    Clock::setFixed(moment);
    QCOMPARE(Clock::current(), moment);
    QCOMPARE(Clock::today(), 74141);
    QCOMPARE(Clock::now(), 13 * 360000 + 45 * 6000 + 712 + 1);
}

void tst_Clock::localClockWhenNotFixed()
{
    // A past moment is set first, so that a clear without effect would show: the clock would still
    // stand in 1999.
    Clock::setFixed(QDateTime(QDate(1999, 1, 1), QTime(1, 0)));
    Clock::setFixed(QDateTime()); // back to the local clock
    const QDateTime before = QDateTime::currentDateTime();
    const qint32 today = Clock::today();
    const QDateTime after = QDateTime::currentDateTime();
    // Midnight may pass between the readings, so the day of either one is accepted.
    QVERIFY(today == Clock::dayNumber(before.date()) || today == Clock::dayNumber(after.date()));
    QVERIFY(Clock::current() >= before);
}

QTEST_GUILESS_MAIN(tst_Clock)
#include "tst_clock.moc"
