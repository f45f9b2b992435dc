/*
 * Checks how a Picture turns a stored string into the text a user sees, and typed text back into a
 * stored string, by running tables of rows through specs such as s5, d1, t1, n4 and N$9.2B. A
 * _data method fills a table and the slot of the same name fetches a row by column name, so names
 * and types must agree in both. Dates rest on the shared Clock, which is pinned before a row runs
 * because two-digit years are read relative to the current year. The round trips tie the two
 * directions together: what format shows, parse must read back.
 */
#include "TestSupport.h"

#include "core/Clock.h"
#include "core/Picture.h"

#include <QtTest>

#include <limits>

class tst_Picture : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::isolate(); }
    // QtTest calls init before each data row, not once per slot, so a row that moves the clock
    // can't affect the next one. With the year held at 2024, two-digit years cover 1944 to 2043,
    // and expected dates in the tables below depend on that.
    void init() { Clock::setFixed(QDateTime(QDate(2024, 6, 15), QTime(10, 0))); }
    void cleanup() { Clock::setFixed(QDateTime()); }

    void specs_data();
    void specs();

    void format_data();
    void format();

    void parse_data();
    void parse();

    void rejections_data();
    void rejections();

    void roundTrips_data();
    void roundTrips();

    void inputWidths_data();
    void inputWidths();

    void twoDigitYearWindow_data();
    void twoDigitYearWindow();

    void formatNumber_data();
    void formatNumber();

    void values_data();
    void values();
};

// The width is the usual display size, not a limit on what format returns: d1 has 8 here, yet a
// date with a four-digit year takes 10 characters. Specs that aren't recognised, s0 and the empty
// one among them, must be invalid, not text, and of width 0.
void tst_Picture::specs_data()
{
    QTest::addColumn<QString>("spec");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("text");
    QTest::addColumn<int>("width");
    QTest::newRow("s5") << QStringLiteral("s5") << true << true << 5;
    QTest::newRow("s90") << QStringLiteral("s90") << true << true << 90;
    QTest::newRow("with @") << QStringLiteral("@s20") << true << true << 20;
    QTest::newRow("d1") << QStringLiteral("d1") << true << false << 8;
    QTest::newRow("t1") << QStringLiteral("t1") << true << false << 5;
    QTest::newRow("amount") << QStringLiteral("N$9.2B") << true << false << 9;
    QTest::newRow("n2") << QStringLiteral("n2") << true << false << 2;
    QTest::newRow("N3") << QStringLiteral("N3") << true << false << 3;
    QTest::newRow("n5") << QStringLiteral("n5") << true << false << 5;
    QTest::newRow("s0") << QStringLiteral("s0") << false << false << 0;
    QTest::newRow("unknown") << QStringLiteral("x5") << false << false << 0;
    QTest::newRow("empty") << QString() << false << false << 0;
}

// The spec is compared too, so an invalid Picture must still give back the string it was built
// from, and "@s20" keeps its sign.
void tst_Picture::specs()
{
    QFETCH(QString, spec);
    QFETCH(bool, valid);
    QFETCH(bool, text);
    QFETCH(int, width);
    const Picture p(spec);
    QCOMPARE(p.isValid(), valid);
    QCOMPARE(p.isText(), text);
    QCOMPARE(p.width(), width);
    QCOMPARE(p.spec(), spec);
}

void tst_Picture::format_data()
{
    QTest::addColumn<QString>("spec");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    auto row = [](const char *name, const char *spec, const char *stored, const char *shown) {
        QTest::newRow(name) << QString::fromUtf8(spec) << QString::fromUtf8(stored)
                            << QString::fromUtf8(shown);
    };
    row("s5 cuts", "s5", "abcdefgh", "abcde");
    row("s5 short", "s5", "ab", "ab");
    // Cutting counts characters, not UTF-8 bytes: "Zoë M" is five characters but six bytes.
    row("s5 unicode", "s5", "Zoë Müller", "Zoë M");

    // Day numbers start at 4 for 1 January 1801, so 72687 is 1 January 2000, and 74141, 1454 days
    // later, is 25 December 2003. A one-digit month gets a leading blank and a one-digit day a
    // leading zero, which keeps the short form at eight characters.
    row("date", "d1", "74141", "12/25/03");
    row("month blank-led", "d1", "73787", " 1/05/03");
    row("2000-01-01", "d1", "72687", " 1/01/00");
    row("leap day", "d1", "72746", " 2/29/00");
    // Years that the two-digit window can't express are written with four digits, as parse would
    // otherwise put them in the wrong century. Day 52233 is inside the window and shows 44; the
    // day before it needs 1943.
    row("first day in four digits", "d1", "4", " 1/01/1801");
    row("window's first year", "d1", "52233", " 1/01/44");
    row("before the window", "d1", "52232", "12/31/1943");
    row("after the window", "d1", "88758", " 1/01/2044");
    row("stored with blanks", "d1", "74141     ", "12/25/03");
    // An empty value, zero and numbers outside 4 to 2994626 show the separators with blanks around
    // them. Text that is no number is shown unchanged instead, so odd data stays visible.
    row("no date", "d1", "", "  /  /  ");
    row("zero", "d1", "0", "  /  /  ");
    row("before range", "d1", "3", "  /  /  ");
    row("after range", "d1", "2994627", "  /  /  ");
    row("negative day", "d1", "-5", "  /  /  ");
    row("date not a number", "d1", "soon", "soon");

    // A time is stored as hundredths of a second since midnight plus one: 9:05 is 9 * 360000 + 5 *
    // 6000 + 1 = 3270001. The offset leaves 0 free to mean no time, so midnight itself is 1.
    row("time", "t1", "3270001", " 9:05");
    row("afternoon", "t1", "4950001", "13:45");
    row("last moment", "t1", "8640000", "23:59:59.99");
    // Seconds are added when they aren't zero, and hundredths bring the seconds with them: 4950051
    // is 50 hundredths past 13:45 and shows 13:45:00.50.
    row("with seconds", "t1", "4951501", "13:45:15");
    row("with hundredths", "t1", "4950051", "13:45:00.50");
    row("just after midnight", "t1", "1", " 0:00");
    row("no time", "t1", "0", "     ");
    row("time out of range", "t1", "8640001", "     ");

    // Amounts are right-aligned in nine characters. "$9,999.99" fills them exactly; larger amounts
    // run past the width with their digits intact, so 12500 takes ten.
    row("five dollars", "N$9.2B", "5", "    $5.00");
    row("cents", "N$9.2B", "12.5", "   $12.50");
    row("thousands", "N$9.2B", "1234.56", "$1,234.56");
    row("widest that fits", "N$9.2B", "9999.99", "$9,999.99");
    row("ten thousand in full", "N$9.2B", "12500", "$12,500.00");
    row("millions in full", "N$9.2B", "1234567", "$1,234,567.00");
    // Zero and empty look the same in this picture, whereas the N3 rows below show zero as a
    // digit.
    row("zero blank", "N$9.2B", "0", "         ");
    row("zero with decimals blank", "N$9.2B", "0.00", "         ");
    row("blank", "N$9.2B", "", "         ");
    row("negative", "N$9.2B", "-5", "   -$5.00");
    row("negative thousands", "N$9.2B", "-1234.5", "-$1,234.50");
    row("half cent rounds up", "N$9.2B", "0.005", "    $0.01");
    // A stored amount may already carry the dollar sign and commas, a form that value() reads as
    // 1234.56.
    row("old form with signs", "N$9.2B", "$1,234.56", "$1,234.56");
    row("amount not a number", "N$9.2B", "about 5", "about 5");

    row("N3", "N3", "42", " 42");
    row("N3 zero", "N3", "0", "  0");
    row("N3 negative", "N3", "-7", " -7");
    row("N3 too wide in full", "N3", "1234", "1234");
    row("n2", "n2", "5", " 5");
    // Four digits and a comma don't fit n4, so 1234 comes out plain, while n5 groups it. Grouped,
    // 12345 needs six characters and runs past the width of five.
    row("n4 no separator", "n4", "1234", "1234");
    row("n4", "n4", "999", " 999");
    row("n5 separator", "n5", "1234", "1,234");
    row("n5 small", "n5", "42", "   42");
    row("n5 wide", "n5", "12345", "12,345");
    row("whole blank", "n4", "", "    ");
}

void tst_Picture::format()
{
    QFETCH(QString, spec);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QCOMPARE(Picture(spec).format(stored), shown);
}

void tst_Picture::parse_data()
{
    QTest::addColumn<QString>("spec");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    auto row = [](const char *name, const char *spec, const char *typed, const char *stored) {
        QTest::newRow(name) << QString::fromUtf8(spec) << QString::fromUtf8(typed)
                            << QString::fromUtf8(stored);
    };
    row("text", "s5", "abc", "abc");
    // Trailing blanks don't count towards the length, so eight typed characters still fit s5.
    // Leading blanks are part of the text and stay.
    row("text trailing blanks", "s5", "abcde   ", "abcde");
    row("text leading blanks kept", "s5", "  ab", "  ab");
    row("text empty", "s45", "", "");

    row("date", "d1", "12/25/03", "74141");
    row("date leading blank", "d1", " 1/05/03", "73787");
    row("date four-digit year", "d1", "1/5/2003", "73787");
    row("date dashes", "d1", "12-25-2003", "74141");
    // Without separators the first two digits are the month, the next two the day and the rest the
    // year, with or without its century.
    row("date digits only", "d1", "122503", "74141");
    row("date digits and century", "d1", "12252003", "74141");
    row("leap day", "d1", "2/29/2000", "72746");
    row("first day", "d1", "1/1/1801", "4");
    // This is what format shows for no date, so taking over an empty date field is no error.
    row("no date shown", "d1", "  /  /  ", "");
    row("date blank", "d1", "", "");

    row("time", "t1", "9:05", "3270001");
    row("time leading blank", "t1", " 9:05", "3270001");
    row("time digits", "t1", "1345", "4950001");
    // Two digits are an hour, 13 * 360000 + 1 = 4680001, while four are split into hours and
    // minutes.
    row("hour only", "t1", "13", "4680001");
    // Midnight becomes 1, which keeps it apart from a blank field, stored as an empty string.
    row("midnight stays a time", "t1", "0:00", "1");
    row("time blank", "t1", "", "");

    // The stored form has no dollar sign or commas, two decimals, and a zero before a bare point,
    // so ".5" becomes 0.50. The minus may stand on either side of the dollar sign.
    row("amount with signs", "N$9.2B", "$1,234.56", "1234.56");
    row("amount plain", "N$9.2B", "1234.5", "1234.50");
    row("amount whole", "N$9.2B", "12500", "12500.00");
    row("amount negative", "N$9.2B", "-3", "-3.00");
    row("amount minus then dollar", "N$9.2B", "-$5", "-5.00");
    row("amount dollar then minus", "N$9.2B", "$-5", "-5.00");
    row("amount cents only", "N$9.2B", ".5", "0.50");
    // Decimals past the second are accepted when they are zeros; 1.234 is refused in the
    // rejections table.
    row("amount zero decimals beyond", "N$9.2B", "1.500", "1.50");
    row("amount blanks around", "N$9.2B", "  7  ", "7.00");
    row("amount blank", "N$9.2B", "         ", "");
    // Zero is stored as empty, matching the blanks that format shows for it. N3 displays its zero
    // and therefore keeps it.
    row("amount zero is blank", "N$9.2B", "0", "");
    row("amount shown zero", "N$9.2B", "$0.00", "");
    row("amount millions", "N$9.2B", "$1,234,567.00", "1234567.00");

    row("whole", "N3", "42", "42");
    row("whole negative", "N3", "-7", "-7");
    row("whole zero", "N3", "0", "0");
    row("whole leading zeros", "n4", "007", "7");
    row("whole separator", "n5", "1,234", "1234");
    row("whole blank", "n5", "", "");
}

// The output starts as "untouched", so a parse that succeeds without writing to it fails the
// comparison, even in rows that expect an empty string.
void tst_Picture::parse()
{
    QFETCH(QString, spec);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QString out = QStringLiteral("untouched");
    QString reason;
    QVERIFY2(Picture(spec).parse(typed, &out, &reason), qPrintable(reason));
    QCOMPARE(out, stored);
    QVERIFY(reason.isEmpty());
}

void tst_Picture::rejections_data()
{
    QTest::addColumn<QString>("spec");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("reason");
    auto row = [](const char *name, const char *spec, const char *typed, const char *reason) {
        QTest::newRow(name) << QString::fromUtf8(spec) << QString::fromUtf8(typed)
                            << QString::fromUtf8(reason);
    };
    row("text too long", "s5", "abcdef", "Too long: at most 5 characters");

    // The month is checked before the day: 13/45/99 breaks both limits and the reason names the
    // month. The day's upper limit follows month and year, so 2/29/1900 gets 28, because a century
    // year is leap only when divisible by 400.
    row("month and day", "d1", "13/45/99", "Not a valid date: month must be 1 to 12");
    row("month zero", "d1", "0/10/99", "Not a valid date: month must be 1 to 12");
    row("no 30 February", "d1", "2/30/01", "Not a valid date: day must be 1 to 28");
    row("1900 not leap", "d1", "2/29/1900", "Not a valid date: day must be 1 to 28");
    row("no 31 April", "d1", "4/31/2003", "Not a valid date: day must be 1 to 30");
    row("day zero", "d1", "1/0/03", "Not a valid date: day must be 1 to 31");
    row("before 1801", "d1", "12/31/1800", "Not a valid date: year must be 1801 to 9999");
    // Input that doesn't split into month, day and year gets the general hint, and range reasons
    // are left to input of the right shape. A three-digit year counts as a wrong shape, not as a
    // year before 1801.
    row("letters", "d1", "abc", "Not a valid date: use month/day/year");
    row("no year", "d1", "12/25", "Not a valid date: use month/day/year");
    row("three-digit year", "d1", "1/1/203", "Not a valid date: use month/day/year");
    row("too many parts", "d1", "1/2/3/4", "Not a valid date: use month/day/year");
    row("letters in a part", "d1", "1/2x/03", "Not a valid date: use month/day/year");

    row("hour", "t1", "25:00", "Not a valid time: hour must be 0 to 23");
    row("minutes", "t1", "9:75", "Not a valid time: minutes must be 0 to 59");
    row("time letters", "t1", "noon", "Not a valid time: use hours:minutes");

    row("amount letters", "N$9.2B", "abc", "Not a valid amount");
    row("amount three decimals", "N$9.2B", "1.234", "Not a valid amount: at most 2 decimals");
    // Commas must mark off groups of three digits, so "1,5" is taken neither as 15 nor as 1.5.
    row("amount comma as point", "N$9.2B", "1,5", "Not a valid amount: misplaced \",\"");
    row("amount misgrouped", "N$9.2B", "12,34,567", "Not a valid amount: misplaced \",\"");
    row("amount leading comma", "N$9.2B", ",123", "Not a valid amount: misplaced \",\"");
    row("amount two points", "N$9.2B", "1.2.3", "Not a valid amount");
    row("amount exponent", "N$9.2B", "1e5", "Not a valid amount");
    row("amount trailing dollar", "N$9.2B", "12$", "Not a valid amount");
    row("amount two signs", "N$9.2B", "--5", "Not a valid amount");
    row("amount sign only", "N$9.2B", "$", "Not a valid amount");
    // The largest amount is 999999999999999.99, so this is the first whole number past it. The
    // next row holds a number beyond a 64-bit integer, which must give the same reason.
    row("amount too large", "N$9.2B", "1000000000000000", "Amount too large");
    row("amount far too large", "N$9.2B", "99999999999999999999999", "Amount too large");
    // U+0665 is a decimal digit in Unicode and QChar::isDigit accepts it, so the digit test has to
    // be limited to '0' to '9'.
    row("amount arabic digits", "N$9.2B", "\u0665", "Not a valid amount");

    row("whole letters", "N3", "abc", "Not a whole number");
    row("whole fraction", "N3", "4.5", "Not a whole number");
    row("whole dollar", "n4", "$5", "Not a whole number");
    // Whole numbers stay within 2147483647 in size, the limit of a 32-bit int.
    row("whole too large", "n5", "3000000000", "Number too large");
}

// Refused input must return false, give the exact reason and leave the output as it was, so a bad
// entry can't overwrite the value a caller holds.
void tst_Picture::rejections()
{
    QFETCH(QString, spec);
    QFETCH(QString, typed);
    QFETCH(QString, reason);
    QString out = QStringLiteral("untouched");
    QString why;
    QVERIFY(!Picture(spec).parse(typed, &out, &why));
    QCOMPARE(why, reason);
    QCOMPARE(out, QStringLiteral("untouched"));
}

void tst_Picture::roundTrips_data()
{
    // What a picture shows reads back as the value it showed, so taking a field's text
    // again never changes the record.
    QTest::addColumn<QString>("spec");
    QTest::addColumn<QString>("stored");
    // Zero isn't listed because it doesn't survive the trip: it is shown as blanks and read back
    // as empty. The values have two decimals, the form parse produces, since strings are compared.
    const char *amounts[] = {"", "5.00", "12.50", "1234.56", "12500.00", "-5.00",
                             "1234567.00", "0.01", "999999999999999.99"};
    for (const char *a : amounts)
        QTest::newRow(qPrintable(QStringLiteral("amount ") + QLatin1String(a)))
            << QStringLiteral("N$9.2B") << QString::fromLatin1(a);
    // 52233 and 88757 are the edges of the window, so if format and parse disagreed about it, one
    // of them would come back a century off.
    const char *days[] = {"", "52233", "72687", "74141", "88757"}; // 1944..2043
    for (const char *d : days)
        QTest::newRow(qPrintable(QStringLiteral("day ") + QLatin1String(d)))
            << QStringLiteral("d1") << QString::fromLatin1(d);
    const char *wholes[] = {"0", "42", "-7", "999"};
    for (const char *w : wholes)
        QTest::newRow(qPrintable(QStringLiteral("N3 ") + QLatin1String(w)))
            << QStringLiteral("N3") << QString::fromLatin1(w);
    QTest::newRow("n5 thousands") << QStringLiteral("n5") << QStringLiteral("12345");
    QTest::newRow("largest whole") << QStringLiteral("n5") << QStringLiteral("-2147483647");
    // Dates outside the window of two-digit years and times with seconds or hundredths.
    const QDate dates[] = {QDate(1801, 1, 1), QDate(1850, 1, 1), QDate(1943, 12, 31),
                           QDate(2044, 1, 1), QDate(2150, 7, 4), QDate(9999, 12, 31)};
    // The ISO date in the row name keeps these rows distinct from the numbered days above.
    for (const QDate &d : dates)
        QTest::newRow(qPrintable(QStringLiteral("day ") + d.toString(Qt::ISODate)))
            << QStringLiteral("d1") << QString::number(Clock::dayNumber(d));
    // 4950002 is one hundredth past 13:45, so it has to be shown as 13:45:00.01 to come back
    // whole.
    const char *times[] = {"1", "4950001", "4951501", "4950051", "4950002", "8640000"};
    for (const char *t : times)
        QTest::newRow(qPrintable(QStringLiteral("time ") + QLatin1String(t)))
            << QStringLiteral("t1") << QString::fromLatin1(t);
}

void tst_Picture::roundTrips()
{
    QFETCH(QString, spec);
    QFETCH(QString, stored);
    const Picture p(spec);
    QString back = QStringLiteral("untouched");
    QString reason;
    QVERIFY2(p.parse(p.format(stored), &back, &reason), qPrintable(reason));
    QCOMPARE(back, stored);
    // A field of the picture takes the shown form whole.
    QVERIFY2(p.format(stored).size() <= p.inputWidth(), qPrintable(p.format(stored)));
}

// A field must take the longest form a picture can show, not just its display width. For N$9.2B,
// with a width of 9, that is two signs, 15 digits, 4 commas and 3 characters for the cents, 24 in
// total.
void tst_Picture::inputWidths_data()
{
    QTest::addColumn<QString>("spec");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("widest");
    QTest::newRow("text") << QStringLiteral("s18") << 18 << QStringLiteral("Living room cabine");
    QTest::newRow("date with four-digit year") << QStringLiteral("d1") << 10 << QStringLiteral("03/15/2019");
    QTest::newRow("time with hundredths") << QStringLiteral("t1") << 11 << QStringLiteral("13:45:15.50");
    QTest::newRow("largest amount") << QStringLiteral("N$9.2B") << 24
                                    << QStringLiteral("-$999,999,999,999,999.99");
    QTest::newRow("largest whole") << QStringLiteral("n5") << 14 << QStringLiteral("-2,147,483,647");
}

void tst_Picture::inputWidths()
{
    QFETCH(QString, spec);
    QFETCH(int, width);
    QFETCH(QString, widest);
    const Picture p(spec);
    QCOMPARE(p.inputWidth(), width);
    // Guards the table itself: a sample shorter than the stated width would prove nothing about a
    // full field.
    QCOMPARE(widest.size(), width);
    QString stored;
    QString reason;
    QVERIFY2(p.parse(widest, &stored, &reason), qPrintable(reason));
}

// The window runs from 80 years before the current year to 19 years after it. For 2000 that is
// 1920 to 2019, and for 2081 it is 2001 to 2100, so 00 means 2100 there.
void tst_Picture::twoDigitYearWindow_data()
{
    QTest::addColumn<int>("currentYear");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("year");
    QTest::newRow("2024: 80 years back") << 2024 << QStringLiteral("1/1/44") << 1944;
    QTest::newRow("2024: 19 years on") << 2024 << QStringLiteral("12/31/43") << 2043;
    QTest::newRow("2024: this year") << 2024 << QStringLiteral("6/15/24") << 2024;
    QTest::newRow("2024: 03") << 2024 << QStringLiteral("12/25/03") << 2003;
    QTest::newRow("2024: 99") << 2024 << QStringLiteral("12/25/99") << 1999;
    QTest::newRow("2000: 19 is ahead") << 2000 << QStringLiteral("1/1/19") << 2019;
    QTest::newRow("2000: 20 is behind") << 2000 << QStringLiteral("1/1/20") << 1920;
    QTest::newRow("2000: 00") << 2000 << QStringLiteral("1/1/00") << 2000;
    QTest::newRow("2081: 00 is ahead") << 2081 << QStringLiteral("1/1/00") << 2100;
    QTest::newRow("2081: 01 is behind") << 2081 << QStringLiteral("1/1/01") << 2001;
    QTest::newRow("single digit") << 2024 << QStringLiteral("1/1/5") << 2005;
    QTest::newRow("four digits ignore the window") << 2024 << QStringLiteral("1/1/1850") << 1850;
}

void tst_Picture::twoDigitYearWindow()
{
    QFETCH(int, currentYear);
    QFETCH(QString, typed);
    QFETCH(int, year);
    // Replaces the time set by init and has to come before parse, whose choice of century depends
    // on it.
    Clock::setFixed(QDateTime(QDate(currentYear, 6, 15), QTime(12, 0)));
    QString stored;
    QString reason;
    QVERIFY2(Picture(QStringLiteral("d1")).parse(typed, &stored, &reason), qPrintable(reason));
    QCOMPARE(Clock::dateOfDay(stored.toInt()).year(), year);
}

void tst_Picture::formatNumber_data()
{
    QTest::addColumn<QString>("spec");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("percent") << QStringLiteral("N3") << 42.0 << QStringLiteral(" 42");
    QTest::newRow("percent rounds") << QStringLiteral("N3") << 42.86 << QStringLiteral(" 43");
    QTest::newRow("hundred percent") << QStringLiteral("N3") << 100.0 << QStringLiteral("100");
    QTest::newRow("page in n4") << QStringLiteral("n4") << 7.0 << QStringLiteral("   7");
    // Text pictures show a number without padding or needless decimals: 12.0 gives "12", while 2.5
    // keeps its fraction.
    QTest::newRow("page in s5") << QStringLiteral("s5") << 12.0 << QStringLiteral("12");
    QTest::newRow("fraction in s5") << QStringLiteral("s5") << 2.5 << QStringLiteral("2.5");
    QTest::newRow("sum") << QStringLiteral("N$9.2B") << 12.5 << QStringLiteral("   $12.50");
    // 0.1 + 0.2 lies slightly above 0.3 in binary, and 2.675 is held slightly below its decimal
    // value. The latter must still give $2.68, so rounding the exact binary value, which yields
    // 2.67, is not enough.
    QTest::newRow("sum of noise") << QStringLiteral("N$9.2B") << (0.1 + 0.2) << QStringLiteral("    $0.30");
    QTest::newRow("binary half cent") << QStringLiteral("N$9.2B") << 2.675 << QStringLiteral("    $2.68");
    QTest::newRow("large sum in full") << QStringLiteral("N$9.2B") << 123456.78
                                       << QStringLiteral("$123,456.78");
    QTest::newRow("zero sum blank") << QStringLiteral("N$9.2B") << 0.0 << QStringLiteral("         ");
    // The nine positions are filled with # because blanks would look like a zero amount.
    QTest::newRow("no number") << QStringLiteral("N$9.2B")
                               << std::numeric_limits<double>::quiet_NaN()
                               << QStringLiteral("#########");
    QTest::newRow("day number") << QStringLiteral("d1") << 74141.0 << QStringLiteral("12/25/03");
    QTest::newRow("n5") << QStringLiteral("n5") << 1234.0 << QStringLiteral("1,234");
}

void tst_Picture::formatNumber()
{
    QFETCH(QString, spec);
    QFETCH(double, value);
    QFETCH(QString, shown);
    QCOMPARE(Picture(spec).formatNumber(value), shown);
}

void tst_Picture::values_data()
{
    QTest::addColumn<QString>("spec");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("ok");
    QTest::newRow("amount") << QStringLiteral("N$9.2B") << QStringLiteral("1234.50") << 1234.5 << true;
    QTest::newRow("amount old form") << QStringLiteral("N$9.2B") << QStringLiteral("$1,234.56") << 1234.56 << true;
    // A blank or unreadable amount gives 0.0 with the flag false, so the flag is what tells it
    // from a real zero.
    QTest::newRow("amount blank") << QStringLiteral("N$9.2B") << QString() << 0.0 << false;
    QTest::newRow("amount text") << QStringLiteral("N$9.2B") << QStringLiteral("lots") << 0.0 << false;
    QTest::newRow("day") << QStringLiteral("d1") << QStringLiteral("72687") << 72687.0 << true;
    QTest::newRow("text number") << QStringLiteral("s20") << QStringLiteral(" 2.5 ") << 2.5 << true;
}

void tst_Picture::values()
{
    QFETCH(QString, spec);
    QFETCH(QString, stored);
    QFETCH(double, value);
    QFETCH(bool, ok);
    // The flag starts as the opposite of the expected result, so value() has to write it on
    // success and on failure.
    bool read = !ok;
    // This has to run before the next check because it fills the flag. QCOMPARE allows doubles a
    // small relative error, but an expected 0.0 matches nothing except zero.
    QCOMPARE(Picture(spec).value(stored, &read), value);
    QCOMPARE(read, ok);
}

// Runs on a QCoreApplication, so no display is needed. The moc include that follows is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_Picture)
#include "tst_picture.moc"
