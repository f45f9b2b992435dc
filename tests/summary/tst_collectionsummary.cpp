// The collection summary computed from real collection files: the figures of a small
// collection worked out by hand, the year buckets, the ten most valuable with equal values,
// the loans in order, amounts and dates that cannot be read, and empty collections.
#include "SummaryFixture.h"

#include "summary/CollectionSummary.h"

#include <QTest>

using namespace SummaryFixture;

// Writes small collection files, has CollectionSummary::of scan them through the shared
// TROVEL::file(), and compares counts, cents and orderings with figures fixed in advance.
// SummaryFixture supplies the entries and the file writing; the last tests call the SummaryText
// helpers directly and need no file. A function ending in _data fills the table whose rows the
// function of the same name fetches one at a time, matched by column name and type. Isolation runs
// once, before the first test, while closeFile() runs after each test and each data row, failed
// ones included. The summary's amounts are whole cents, so they compare exactly.
class TestCollectionSummary : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::isolate(); }
    void cleanup() { closeFile(); }

    void handWorkedFigures();
    void aSaveCountsOnlyTheNewVersion();
    void amountReadings_data();
    void amountReadings();
    void yearBuckets();
    void mostValuableWithEqualValues();
    void loansLongestLentFirst();
    void emptyCollections_data();
    void emptyCollections();
    void scanLeavesRecordBufferAlone();
    void shownTexts();
    void axisTicks_data();
    void axisTicks();
    void yearLabels_data();
    void yearLabels();
};

// The header, the deleted entry, the replaced version and the nameless record of the
// fixture all carry large values, loans and dates of 1999: none of them shows anywhere.
void TestCollectionSummary::handWorkedFigures()
{
    writeFile(QStringLiteral("hand.TRV"), handFixture());
    const CollectionSummary s = CollectionSummary::of(TROVEL::file());
    // Checked before the figures, so that a failed read is reported as such and not as a wrong
    // count.
    QCOMPARE(Errors::code(), 0);

    QCOMPARE(s.entries, 6);
    QCOMPARE(s.valued, 4);              // Angel, Bear, Doll, Fox
    QCOMPARE(s.valueCents, 51100);      // 120 + 45.50 + 300 + 45.50
    QCOMPARE(s.valueNotNumber, 1);      // Clock: "about 50"
    QCOMPARE(s.priced, 5);              // Angel, Clock, Doll, Eagle, Fox
    QCOMPARE(s.purchaseCents, 49000);   // 80 + 20 + 350 + 10 + 30
    QCOMPARE(s.priceNotNumber, 0);
    QCOMPARE(s.gainEntries, 3);         // Angel, Doll, Fox
    // Gain needs both amounts on the same entry. Bear has no price, and Clock and Eagle have no
    // readable value, so the result is not the difference of the two totals, which would be 511.00
    // - 490.00 = 21.00.
    QCOMPARE(s.gainCents, 550);         // 40 - 50 + 15.50
    QCOMPARE(s.lent, 3);                // Angel, Doll, Fox (no date)
    QCOMPARE(s.given, 1);               // Eagle
    QCOMPARE(s.undatedPurchases, 2);    // Clock (blank), Eagle (not a date)
    // Eagle is in both counters and Clock in the first alone: this one is a part of
    // undatedPurchases, not an addition to it.
    QCOMPARE(s.purchaseDateNotDate, 1);

    // Largest value first; the entry without a category is a category of its own.
    QCOMPARE(int(s.categories.size()), 3);
    QCOMPARE(s.categories[0].category, QString());
    QCOMPARE(s.categories[0].valueCents, 30000);
    QCOMPARE(s.categories[0].entries, 1);
    QCOMPARE(s.categories[1].category, QStringLiteral("Figurines"));
    // Angel and Fox: 120 + 45.50. The third figurine has no readable value, so it counts in
    // entries but not in valued.
    QCOMPARE(s.categories[1].valueCents, 16550);
    QCOMPARE(s.categories[1].entries, 3);
    QCOMPARE(s.categories[1].valued, 2);
    QCOMPARE(s.categories[2].category, QStringLiteral("Plush"));
    QCOMPARE(s.categories[2].valueCents, 4550);
    QCOMPARE(s.categories[2].entries, 2);

    // Bear and Fox are both worth 45.50, so the name decides. Clock and Eagle are left out, not
    // listed last with a value of zero.
    QCOMPARE(names(s.mostValuable), L({"Doll", "Angel", "Bear", "Fox"}));
    QCOMPARE(s.mostValuable[0].valueCents, 30000);
    QCOMPARE(s.mostValuable[3].series, QStringLiteral("Forest"));
    QCOMPARE(s.mostValuable[3].category, QStringLiteral("Figurines"));

    QCOMPARE(names(s.loans), L({"Doll", "Angel", "Fox"}));
    QCOMPARE(s.loans[0].lentTo, QStringLiteral("Bob"));
    QCOMPARE(s.loans[0].dayLent, day(2023, 1, 15));
    // Zero is the day of a loan without a date; such a loan comes after the dated ones.
    QCOMPARE(s.loans[2].dayLent, 0);

    QCOMPARE(int(s.years.size()), 2);
    QCOMPARE(s.years[0].year, 2019);
    QCOMPARE(s.years[0].entries, 2);
    QCOMPARE(s.years[0].purchaseCents, 8000);
    QCOMPARE(s.years[1].year, 2021);
    QCOMPARE(s.years[1].entries, 2);
    // Doll and Fox: 350 + 30. The two years add up to 460.00 against a total of 490.00, because
    // the 20 of Clock and the 10 of Eagle belong to no year.
    QCOMPARE(s.years[1].purchaseCents, 38000);

    // A count of zero gives no sentence: priceNotNumber is 0 here, so nothing is said about
    // prices.
    QCOMPARE(s.remarks(),
             L({"1 entry with a value that is not a number: counted as without a value.",
                "2 entries without a purchase date (1 of them with one that is not a date): "
                "not counted by year."}));
}

void TestCollectionSummary::aSaveCountsOnlyTheNewVersion()
{
    writeFile(QStringLiteral("saved.TRV"), handFixture());
    saveNewVersion(QStringLiteral("Angel"), QStringLiteral("125.00"));
    const CollectionSummary s = CollectionSummary::of(TROVEL::file());
    QCOMPARE(s.entries, 6);
    QCOMPARE(s.valueCents, 51600);
    QCOMPARE(s.gainCents, 1050);
    QCOMPARE(names(s.mostValuable), L({"Doll", "Angel", "Bear", "Fox"}));
    QCOMPARE(s.mostValuable[1].valueCents, 12500);
    // The save names just the entry and its value, yet the loan must still be there, at the same
    // place in the order.
    QCOMPARE(names(s.loans), L({"Doll", "Angel", "Fox"}));
}

void TestCollectionSummary::amountReadings_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("valued");
    // The type has to agree in three places: this column, the LL literals in the rows and the
    // QFETCH that reads them.
    QTest::addColumn<qlonglong>("cents");
    QTest::addColumn<int>("notNumber");

    QTest::newRow("plain") << "1234.50" << 1 << 123450LL << 0;
    QTest::newRow("whole") << "42" << 1 << 4200LL << 0;
    QTest::newRow("as shown") << "$1,234.50" << 1 << 123450LL << 0;
    QTest::newRow("negative") << "-3.00" << 1 << -300LL << 0;
    // A stored zero is a value: the entry counts as valued, unlike the blank ones below, though
    // the cents are 0 in both cases.
    QTest::newRow("zero") << "0.00" << 1 << 0LL << 0;
    QTest::newRow("blank") << "" << 0 << 0LL << 0;
    // Blanks mean that no amount was entered, so neither the valued counter nor the not-a-number
    // counter moves.
    QTest::newRow("blanks") << "   " << 0 << 0LL << 0;
    QTest::newRow("words") << "about 50" << 0 << 0LL << 1;
    QTest::newRow("two points") << "12.5.3" << 0 << 0LL << 1;
    // A comma followed by two digits is not a thousands separator. The text is refused as a whole,
    // not read as 12.50 or as 1250.
    QTest::newRow("comma decimals") << "12,50" << 0 << 0LL << 1;
}

void TestCollectionSummary::amountReadings()
{
    QFETCH(QString, stored);
    QFETCH(int, valued);
    QFETCH(qlonglong, cents);
    QFETCH(int, notNumber);

    // The same text as value and as purchase price of one entry.
    Entry e = entry("Only", "Things");
    e.value = stored;
    e.price = stored;
    writeFile(QStringLiteral("amount.TRV"), {header(), e});
    const CollectionSummary s = CollectionSummary::of(TROVEL::file());
    QCOMPARE(s.entries, 1);
    QCOMPARE(s.valued, valued);
    QCOMPARE(s.valueCents, cents);
    QCOMPARE(s.priced, valued);
    QCOMPARE(s.purchaseCents, cents);
    QCOMPARE(s.gainEntries, valued);
    // Value and price are the same text, so the difference is 0 in each row; gainEntries above is
    // what tells whether the entry took part.
    QCOMPARE(s.gainCents, 0);
    QCOMPARE(s.valueNotNumber, notNumber);
    QCOMPARE(s.priceNotNumber, notNumber);
    QCOMPARE(int(s.mostValuable.size()), valued);
    // An unreadable text gives one sentence for the value and one for the price, hence twice the
    // count.
    QCOMPARE(s.remarks().filter(QStringLiteral("not a number")).size(), 2 * notNumber);
}

void TestCollectionSummary::yearBuckets()
{
    std::vector<Entry> entries{header()};
    const auto bought = [&](const char *name, QDate date, const char *price) {
        Entry e = entry(name, "Things");
        // The date is stored as the decimal text of its day number, not as a written date.
        e.purchaseDate = QString::number(day(date.year(), date.month(), date.day()));
        e.price = QString::fromLatin1(price);
        entries.push_back(e);
    };
    bought("New Year's Eve", QDate(2019, 12, 31), "10.00");
    // One day after the entry before it, but in another year: an error of one day at the turn of
    // the year would move a purchase to the wrong bucket.
    bought("New Year's Day", QDate(2020, 1, 1), "5.00");
    // Without a price the purchase still counts for its year: 2020 has 2 entries, 1 of them
    // priced, and 5.00 in all.
    bought("Later that year", QDate(2020, 12, 31), "");
    bought("Old one", QDate(1801, 1, 1), "1.25");
    bought("Far apart", QDate(2024, 6, 15), "2.00");
    Entry undated = entry("Undated", "Things");
    undated.price = QStringLiteral("99.00");
    entries.push_back(undated);
    writeFile(QStringLiteral("years.TRV"), entries);

    const CollectionSummary s = CollectionSummary::of(TROVEL::file());
    // Only the years that have purchases, in order; the gap years are not there.
    QCOMPARE(int(s.years.size()), 4);
    // Each row holds year, entries, priced entries and cents.
    const std::vector<std::array<qint64, 4>> expected{
        {1801, 1, 1, 125}, {2019, 1, 1, 1000}, {2020, 2, 1, 500}, {2024, 1, 1, 200}};
    // The size comparison above ends the test when it fails, so the index stays within s.years.
    for (size_t i = 0; i < expected.size(); ++i) {
        QCOMPARE(qint64(s.years[i].year), expected[i][0]);
        QCOMPARE(s.years[i].entries, expected[i][1]);
        QCOMPARE(s.years[i].priced, expected[i][2]);
        QCOMPARE(s.years[i].purchaseCents, expected[i][3]);
    }
    QCOMPARE(s.undatedPurchases, 1);
    QCOMPARE(s.purchaseDateNotDate, 0);
    // The years hold 10 + 5 + 1.25 + 2 = 18.25; with the 99.00 of the undated entry that makes
    // 117.25.
    QCOMPARE(s.purchaseCents, 11725); // the undated purchase counts in the total
}

void TestCollectionSummary::mostValuableWithEqualValues()
{
    // Twelve entries: the tenth and eleventh places hold equal values, settled by name,
    // and two entries alike in name and value by their age in the file.
    std::vector<Entry> entries{header()};
    const auto valued = [&](const char *name, const char *value) {
        Entry e = entry(name, "Things");
        e.value = QString::fromLatin1(value);
        entries.push_back(e);
    };
    // Nine entries are worth more than 10.00, which leaves one place for these three. They are
    // written out of name order, so that Jar gets the place by its name and not by its position in
    // the file.
    valued("Kite", "10.00");
    valued("Lamp", "10.00");
    valued("Jar", "10.00");
    // Ordering by character code would put "Apple" before "apple". The expected list needs the two
    // names to count as equal regardless of case, so that the position decides.
    valued("apple", "50.00");
    valued("Apple", "50.00");
    valued("Box", "75.00");
    valued("Cup", "20.00");
    valued("Drum", "20.00");
    valued("Egg", "30.00");
    valued("Fan", "40.00");
    valued("Gem", "60.00");
    valued("Hat", "15.00");
    valued("No value", "");
    writeFile(QStringLiteral("top.TRV"), entries);

    const CollectionSummary s = CollectionSummary::of(TROVEL::file());
    QCOMPARE(names(s.mostValuable),
             L({"Box", "Gem", "apple", "Apple", "Fan", "Egg", "Cup", "Drum", "Hat", "Jar"}));
    // "apple" came first in the file, so it comes first of the two.
    QVERIFY(s.mostValuable[2].position < s.mostValuable[3].position);
}

void TestCollectionSummary::loansLongestLentFirst()
{
    std::vector<Entry> entries{header()};
    const auto lent = [&](const char *name, const char *to, int dayLent) {
        Entry e = entry(name, "Things");
        e.lentTo = QString::fromLatin1(to);
        // Day 0 leaves the field blank, which makes a loan without a date.
        e.dateLent = dayLent ? QString::number(dayLent) : QString();
        entries.push_back(e);
    };
    lent("Recent", "Zoe", day(2025, 3, 1));
    lent("No date", "Yan", 0);
    lent("Oldest", "Xavier", day(2001, 7, 4));
    // Written as B before A, so that keeping the file order would fail: loans of the same day go
    // by name.
    lent("Same day B", "Will", day(2010, 1, 1));
    lent("Same day A", "Vera", day(2010, 1, 1));
    Entry dateOnly = entry("Date only", "Things");
    // A date without a borrower is enough to make a loan, and it takes its place by date, between
    // 2010 and 2025.
    dateOnly.dateLent = QString::number(day(2015, 5, 5));
    entries.push_back(dateOnly);
    Entry unreadable = entry("Unreadable date", "Things");
    unreadable.lentTo = QStringLiteral("Uma");
    unreadable.dateLent = QStringLiteral("last spring");
    entries.push_back(unreadable);
    Entry notLent = entry("At home", "Things");
    entries.push_back(notLent);
    writeFile(QStringLiteral("loans.TRV"), entries);

    const CollectionSummary s = CollectionSummary::of(TROVEL::file());
    QCOMPARE(names(s.loans), L({"Oldest", "Same day A", "Same day B", "Date only", "Recent",
                                "No date", "Unreadable date"}));
    // Eight entries were written; "At home" has neither borrower nor date and is not a loan.
    QCOMPARE(s.lent, 7);
    QCOMPARE(s.loans[3].lentTo, QString());
    // A date that cannot be read is kept as stored, to be shown as it is.
    QCOMPARE(s.loans[6].dateLent, QStringLiteral("last spring"));
    QCOMPARE(SummaryText::date(s.loans[6].dateLent), QStringLiteral("last spring"));
    // 4 July 2001. The expected text is written with a blank in front of the one-digit month and
    // trimmed before the comparison.
    QCOMPARE(SummaryText::date(s.loans[0].dateLent), QStringLiteral(" 7/04/01").trimmed());
}

void TestCollectionSummary::emptyCollections_data()
{
    QTest::addColumn<bool>("withHeader");
    QTest::addColumn<bool>("onlyDeleted");
    QTest::newRow("no records at all") << false << false;
    QTest::newRow("header only") << true << false;
    QTest::newRow("every entry deleted") << true << true;
}

void TestCollectionSummary::emptyCollections()
{
    QFETCH(bool, withHeader);
    QFETCH(bool, onlyDeleted);
    std::vector<Entry> entries;
    if (withHeader)
        entries.push_back(header());
    if (onlyDeleted) {
        Entry gone = entry("Gone", "Things");
        // The value makes a wrongly counted deleted entry visible in the total, the categories and
        // the most valuable, not just in the entry count.
        gone.value = QStringLiteral("10.00");
        gone.deleted = 1;
        entries.push_back(gone);
    }
    writeFile(QStringLiteral("empty.TRV"), entries);
    const CollectionSummary s = CollectionSummary::of(TROVEL::file());
    // A file without records, even without the header, is read without an error.
    QCOMPARE(Errors::code(), 0);
    QCOMPARE(s.entries, 0);
    QCOMPARE(s.valueCents, 0);
    QVERIFY(s.categories.empty());
    QVERIFY(s.years.empty());
    QVERIFY(s.mostValuable.empty());
    QVERIFY(s.loans.empty());
    QVERIFY(s.remarks().isEmpty());
}

void TestCollectionSummary::scanLeavesRecordBufferAlone()
{
    writeFile(QStringLiteral("buffer.TRV"), handFixture());
    KeyedFile &file = TROVEL::file();
    file.setKey(TrovelRecord::NAMEKEYKEY);
    // Moves to a record first, so that the buffer and the position hold something the scan could
    // disturb.
    file.next();
    // TL is the shared record buffer, so its content is copied here; a reference would change
    // along with it and compare equal whatever the scan did.
    const TrovelRecord before = TL;
    const qint64 position = file.position();
    // The summary itself is dropped: what counts here is what the scan leaves behind.
    CollectionSummary::of(file);
    QVERIFY(TL == before);
    QCOMPARE(file.position(), position);
}

void TestCollectionSummary::shownTexts()
{
    QCOMPARE(SummaryText::amount(123456789), QStringLiteral("$1,234,567.89"));
    QCOMPARE(SummaryText::amount(0), QStringLiteral("$0.00"));
    QCOMPARE(SummaryText::amount(-1250), QStringLiteral("-$12.50"));
    // The division cuts toward zero and gives -9,223,372,036,854,775 cents. That is an odd number
    // beyond 2 to the power 53, so formatting by way of a double would get the last cent wrong.
    QCOMPARE(SummaryText::amount(std::numeric_limits<qint64>::min() / 1000), QStringLiteral("-$92,233,720,368,547.75"));
    QCOMPARE(SummaryText::count(100000), QStringLiteral("100,000"));
    QCOMPARE(SummaryText::category(QString()), QStringLiteral("(No Category)"));
    QCOMPARE(SummaryText::entryName(QStringLiteral("Fox"), QStringLiteral("Forest")), QStringLiteral("Fox (Forest)"));
    QCOMPARE(SummaryText::date(QString()), QString());
}

void TestCollectionSummary::axisTicks_data()
{
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<QString>("ticks");
    // Odd maxima (the 1,189 and 1,784 of an axis split in equal parts) come out round.
    QTest::newRow("purchases up to 1,784")
        << 0.0 << 1784.0 << QStringLiteral("0 500 1000 1500 2000");
    // A fifth of 2,970 is 594, and the step goes up to the round 1,000. Three steps then cover the
    // span, so the 5 passed by the test is not an exact number of parts.
    QTest::newRow("up to 2,970") << 0.0 << 2970.0 << QStringLiteral("0 1000 2000 3000");
    QTest::newRow("a single amount") << 0.0 << 1.0 << QStringLiteral("0 0.2 0.4 0.6 0.8 1");
    // The span of 600 gives 120 a part, rounded up to 200. Both ends move outward to multiples of
    // the step, which keeps zero among the ticks.
    QTest::newRow("a refund below zero") << -120.0 << 480.0 << QStringLiteral("-200 0 200 400 600");
    // Equal ends would give a step of zero; the axis is widened to a span of 1 instead, from 5 to
    // 6.
    QTest::newRow("nothing to span") << 5.0 << 5.0 << QStringLiteral("5 5.2 5.4 5.6 5.8 6");
    QTest::newRow("billions") << 0.0 << 9999999999.99
                              << QStringLiteral("0 2e+09 4e+09 6e+09 8e+09 1e+10");
}

void TestCollectionSummary::axisTicks()
{
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(QString, ticks);
    QStringList shown;
    for (double t : SummaryText::roundTicks(low, high, 5))
        shown << QString::number(t);
    // QString::number writes six significant digits by default. That hides rounding noise in ticks
    // such as 0.6 and is why the billions appear as 2e+09.
    QCOMPARE(shown.join(QLatin1Char(' ')), ticks);
}

void TestCollectionSummary::yearLabels_data()
{
    QTest::addColumn<int>("years");
    QTest::addColumn<int>("every");
    QTest::newRow("a few") << 8 << 1;
    QTest::newRow("twelve") << 12 << 1;
    // One year more than the 12 labels allowed: every second year leaves 7.
    QTest::newRow("thirteen") << 13 << 2;
    // Every second year would still give 15 labels, so the step goes to 5 and leaves 6.
    QTest::newRow("thirty") << 30 << 5;
    QTest::newRow("a century") << 100 << 10;
    // A step of 50 leaves 10 labels, where 10 would give 50 of them.
    QTest::newRow("five centuries") << 500 << 50;
}

void TestCollectionSummary::yearLabels()
{
    QFETCH(int, years);
    QFETCH(int, every);
    QCOMPARE(SummaryText::yearLabelStep(years, 12), every);
}

// The guiless main creates no GUI application, which is enough because no window is opened here.
// The moc file included after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCollectionSummary)
#include "tst_collectionsummary.moc"
