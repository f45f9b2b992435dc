// The sixteen reports: which entries each prints, in which order, and how their pages
// look (titles, headings, fields, totals, growing descriptions, pagination).
#include "ReportTestSupport.h"
#include "TestSupport.h"

#include "core/Clock.h"
#include "reports/Reports.h"
#include "core/Trovel.h"

#include <QtTest>

#include <algorithm>

using namespace ReportTest;

namespace {

// Record dates are given as the decimal text of a day number, so the tests name a calendar date
// and let Clock convert it. What prints is another form: dayText(1998, 10, 31) goes in and
// "10/31/98" is looked for on the page.
QString dayText(int year, int month, int day)
{
    return QString::number(Clock::dayNumber(QDate(year, month, day)));
}

// An entry with every field filled in, each with a text no heading has.
void fullEntry(TrovelRecord &r)
{
    // The texts differ from one another as well as from the headings, because the tests find a
    // field by its printed text alone. Two fields with the same text could not be told apart on
    // the page.
    r.NAME = QStringLiteral("Brass Lamp");
    r.CATEGORY = QStringLiteral("Lighting");
    r.SERIES = QStringLiteral("Harbour");
    r.SERIESNUM = QStringLiteral("7");
    r.MANUF = QStringLiteral("Acme Works");
    r.CONDITION = QStringLiteral("Good");
    r.ARTIST = QStringLiteral("J. Smith");
    // Typed without its last zero, and the purchase price without decimals, so that the expected
    // "$120.50" and "$80.00" show the amounts were formatted and not merely copied.
    r.VALUE = QStringLiteral("120.5");
    r.YEAR = QStringLiteral("1921");
    r.LOCATION = QStringLiteral("Attic");
    // The three dates have days above 12, so a swapped day and month would show, and months of two
    // digits, so that no leading blank comes into the printed text.
    r.PURDATE = dayText(1998, 10, 31);
    r.CUSTOM1 = QStringLiteral("STK-9");
    r.PURFROM = QStringLiteral("Fair");
    r.CUSTOM2 = QStringLiteral("Blue");
    r.PURPRICE = QStringLiteral("80");
    r.CUSTOM3 = QStringLiteral("Tall");
    r.DESCRIPTION = QStringLiteral("An oil lamp of brass.");
    r.DATELENT = dayText(2003, 12, 25);
    r.LENTTO = QStringLiteral("Ann");
    r.DATEGIVEN = dayText(2001, 11, 30);
    r.GIVENTO = QStringLiteral("Bob");
}

// The texts the full entry prints, by field.
const QStringList &fullEntryTexts()
{
    // Built once, in the order in which fullEntry sets the fields. The two must be changed
    // together: a text here that fullEntry no longer produces fails
    // allFieldsReportPrintsEveryField, and a field missing here goes unchecked in eachReportsPage.
    static const QStringList texts = {
        QStringLiteral("Brass Lamp"), QStringLiteral("Lighting"), QStringLiteral("Harbour"),
        QStringLiteral("7"), QStringLiteral("Acme Works"), QStringLiteral("Good"),
        QStringLiteral("J. Smith"), QStringLiteral("$120.50"), QStringLiteral("1921"),
        QStringLiteral("Attic"), QStringLiteral("10/31/98"), QStringLiteral("STK-9"),
        QStringLiteral("Fair"), QStringLiteral("Blue"), QStringLiteral("$80.00"),
        QStringLiteral("Tall"), QStringLiteral("An oil lamp of brass."),
        QStringLiteral("12/25/03"), QStringLiteral("Ann"), QStringLiteral("11/30/01"),
        QStringLiteral("Bob"),
    };
    return texts;
}

// Gives null when the text is not on the page, which the tests also use to check that something is
// absent. Callers keep the vector in a local variable for as long as they use the pointer.
const PageText *textAt(const std::vector<PageText> &texts, const QString &text)
{
    return findText(texts, text);
}

// Gives -1 for a text that is not on the page, a height no printed text is expected to have, so a
// test of "> 0" tells whether it was printed at all.
double yOf(const std::vector<PageText> &texts, const QString &text)
{
    const PageText *t = findText(texts, text);
    return t ? t->y : -1;
}

// The line between body and footer: entry fields must lie above it and the page number below it.
// With the usual body top of 2000 and a body 8000 high, the body ends at 10000, just short of
// this.
constexpr double footerY = 10005;

} // namespace

// Qt Test runs the private slots as tests, calling init and cleanup around each data row as well
// as each plain test. A slot named with _data supplies the rows for the slot of the same name
// without it. The tests share the static TROVEL file, the report hooks and the scripted dialogs,
// so these are put in a known state between tests. Most tests build a list of Fill functions, pass
// it to run() and then examine the pages kept by the PreviewAnswer.
class TestReportCatalogue : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once, before the first init, so the isolation is in place before a
    // temporary path is asked for or a collection is made.
    void initTestCase() { TestSupport::isolate(); }
    void init();
    void cleanup();

    void eachReportsPage_data();
    void eachReportsPage();
    void thirdLineOfTheThreeLineFamily_data();
    void thirdLineOfTheThreeLineFamily();
    void lentToListsOnlyLentEntries();
    void valueTotals();
    void valuesOrderAsNumbers();
    void seriesOrderBySeriesNumber();
    void totalsShowAnySum();
    void descriptionGrowsItsBand();
    void totalsBandStartsANewPageWhenFull_data();
    void totalsBandStartsANewPageWhenFull();
    void everyPageCarriesHeaderAndFooter();
    void allFieldsReportPrintsEveryField();
    void valuationSubtotalsWhenACategoryCrossesAPage();
    void checklistShowsTheGaps_data();
    void checklistShowsTheGaps();

private:
    // Runs a report over `entries`; the preview keeps its pages.
    void run(int control, const std::vector<Fill> &entries, PreviewAnswer &preview);
    // Where run() makes its collection, set by init for each test. The file name matters too: the
    // valuation report prints "catalogue.TRV" on its pages.
    QString path_;
    // Points to the object that scriptDialogs() returns by reference; it is not owned here and is
    // fetched again for each test. run() reads its messages to see whether a dialog came up.
    ScriptedDialogs *dialogs_ = nullptr;
};

// Sets up what run() relies on: the scripted dialogs must be in place before a report runs, as a
// message would otherwise not be recorded in the list run() checks.
void TestReportCatalogue::init()
{
    dialogs_ = &TestSupport::scriptDialogs();
    path_ = TestSupport::tempPath(QStringLiteral("catalogue.TRV"));
    // This count is static and outlasts a test, so it is set back to zero before the next
    // collection is used.
    TROVEL::USED = 0;
}

// Qt Test calls this after a failed test too, so the shared state is put back even when a check
// left the test early.
void TestReportCatalogue::cleanup()
{
    // The hooks are held outside the test object. Assigning default ones keeps whatever was set
    // during this test from acting on the reports of the next.
    ReportRun::hooks() = ReportRun::Hooks();
    // The file object is shared by the tests, so it is closed before the next run() gives it a
    // name. The check covers tests that never opened it or whose report has closed it already.
    if (TROVEL::file().isOpen())
        TROVEL::file().close();
}

// Writes the entries to a new collection, points the shared file at it and runs the report of the
// given menu item, leaving the pages in `preview`. A failed check in here records the failure but
// returns from this helper alone, so the calling test goes on with its next statement.
void TestReportCatalogue::run(int control, const std::vector<Fill> &entries, PreviewAnswer &preview)
{
    // The collection has to exist under path_ before the report runs, since the report reads its
    // entries through the shared file and not from this vector.
    QVERIFY(makeCollection(path_, entries));
    TROVEL::file().setName(path_);
    QVERIFY(runReportOfMenuItem(control));
    // One call means the report was shown once, with its pages complete; none would mean it ended
    // before it had anything to preview.
    QCOMPARE(preview.calls, 1);
    // The tests here answer the preview with Cancelled, and the report must still end as
    // Completed: declining to print after looking at the pages is not a failed report.
    QCOMPARE(GLOBALRESPONSE, Response::Completed);
    QVERIFY(dialogs_->messages.empty());
}

// One row per report. titleX and subtitleX are measured from the left margin, which is 1000 from
// the page edge, while bodyTop is a height on the page itself, compared directly with the y of a
// text.
void TestReportCatalogue::eachReportsPage_data()
{
    QTest::addColumn<int>("control");
    QTest::addColumn<QString>("procedure");
    QTest::addColumn<QString>("menuText");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("boldText"); // the sort field, as printed
    QTest::addColumn<int>("titleX");
    QTest::addColumn<int>("subtitleX");
    QTest::addColumn<int>("bodyTop");

    // The defaults are the layout that most of these reports share, so a row gives positions where
    // its report departs from it. The procedure name doubles as the row name and so identifies the
    // report in a failure.
    auto row = [](int control, const char *procedure, const char *menu, const char *subtitle,
                  const char *bold, int titleX = 760, int subtitleX = 3740, int bodyTop = 2000) {
        QTest::newRow(procedure) << control << QString::fromLatin1(procedure)
                                 << QString::fromLatin1(menu) << QString::fromLatin1(subtitle)
                                 << QString::fromLatin1(bold) << titleX << subtitleX << bodyTop;
    };
    row(13, "JUSTNAMEREPORT", "Print Sorted by Name", "By Name", "Brass Lamp");
    row(14, "JUSTSERIESREPORT", "Print Sorted by Series", "By Series", "Harbour");
    row(15, "JUSTCATEGORYREPORT", "Print Sorted by Category", "By Category", "Lighting");
    row(16, "JUSTMANUFREPORT", "Print Sorted by Manufacturer", "By Manufacturer", "Acme Works");
    row(17, "JUSTYEARREPORT", "Print Sorted by Year", "By Year", "1921");
    row(18, "JUSTLOCATIONREPORT", "Print Sorted by Location", "By Location", "Attic");
    // The field names and the printed names are out of step by one: CUSTOM1 holds the stock
    // number, CUSTOM2 prints as "Custom1" and CUSTOM3 as "Custom2". The expected texts follow:
    // "Blue" is set in CUSTOM2 and is the sort field of the report titled "By Custom1".
    row(19, "JUSTCUSTOM1REPORT", "Print Sorted by Stock #", "By Stock Number", "STK-9");
    row(20, "JUSTCUSTOM2REPORT", "Print Sorted by Custom1", "By Custom1", "Blue");
    row(21, "JUSTCUSTOM3REPORT", "Print Sorted by Custom2", "By Custom2", "Tall");
    // This report prints more headings, so its page header is taller and its body starts at 2500
    // where the others start at 2000.
    row(22, "NAMEREPORT", "Print Sorted by Name - All Fields Included", "By Name", "Brass Lamp",
        760, 3740, 2500);
    row(23, "NAMEREVIEWREPORT", "Print Sorted by Name - Description Included", "By Name",
        "Brass Lamp");
    row(24, "JUSTVALUEREPORT", "Print Sorted by Value - Totals", "By Value", "$120.50", 969, 3948);
    row(25, "JUSTLENTTOREPORT", "Print Sorted by Lent To", "By Who Lent To", "Ann", 719, 3698);
    row(26, "JUSTLENTDATEREPORT", "Print Sorted by Date Lent", "By Date Lent", "12/25/03", 719, 3698);
    row(27, "JUSTGIVENTOREPORT", "Print Sorted by Given To", "By Who Given To", "Bob", 719, 3698);
    row(28, "JUSTGIVENDATEREPORT", "Print Sorted by Date Given", "By Date Given", "11/30/01", 719, 3698);
}

// Runs one report over the full entry and checks the parts the sixteen have in common: title,
// subtitle, headings, page number, and which field is bold. Bold is how a reader sees what the
// report is sorted by.
void TestReportCatalogue::eachReportsPage()
{
    QFETCH(int, control);
    QFETCH(QString, procedure);
    QFETCH(QString, menuText);
    QFETCH(QString, subtitle);
    QFETCH(QString, boldText);
    QFETCH(int, titleX);
    QFETCH(int, subtitleX);
    QFETCH(int, bodyTop);

    // The same control number finds the definition here and starts the report in run(), so this
    // ties the menu text to the pages checked below.
    const ReportDefinition *def = reportDefinition(control);
    QVERIFY(def);
    QCOMPARE(QString::fromLatin1(def->procedure), procedure);
    QCOMPARE(QString::fromLatin1(def->name), menuText);

    PreviewAnswer preview(Response::Cancelled);
    // With one entry the report has to fit on one page, so everything looked for below is on
    // pages[0].
    run(control, {fullEntry}, preview);
    QCOMPARE(preview.pages.size(), size_t(1));
    const auto texts = textsOf(preview.pages[0]);

    // Title and subtitle are separate texts on the page, with their own font and position, so the
    // title is looked for with its dash and closing blank and without the subtitle.
    const PageText *title = textAt(texts, QStringLiteral("Trovella - "));
    QVERIFY(title);
    QVERIFY(title->bold && title->italic);
    QCOMPARE(title->fill, QStringLiteral("#800000"));
    // Sizes are in thousandths of an inch, at 72 points to the inch: 20 * 1000 / 72 = 277.8,
    // rounded to 278. In the same way 14 points give 194, 9 give 125 and 8 give 111.
    QCOMPARE(title->size, 278); // 20 points
    QCOMPARE(title->x, 1000.0 + titleX);
    QCOMPARE(title->family, QStringLiteral("Liberation Sans"));

    const PageText *sub = textAt(texts, subtitle);
    QVERIFY(sub);
    QVERIFY(!sub->bold && !sub->italic);
    QCOMPARE(sub->size, 194); // 14 points
    QCOMPARE(sub->x, 1000.0 + subtitleX);

    const PageText *name = textAt(texts, QStringLiteral("Name"));
    QVERIFY(name);
    QVERIFY(name->bold);
    QCOMPARE(name->size, 125); // 9 points

    const PageText *pageLabel = textAt(texts, QStringLiteral("Page #"));
    QVERIFY(pageLabel);
    QCOMPARE(pageLabel->size, 111); // 8 points
    QCOMPARE(pageLabel->x, 1000.0 + 5177);
    // No text of the full entry is "1" by itself (its series number is 7), so this match is the
    // page number.
    const PageText *number = textAt(texts, QStringLiteral("1"));
    QVERIFY(number && number->right);
    // For a right-aligned text x is its right edge: the field starts at 5552 and is 375 wide, so
    // the number ends at 5927 from the margin, whatever its digits.
    QCOMPARE(number->x, 1000.0 + 5552 + 375);

    // The sort field bold, every other field of the entry regular; fields in the body.
    // (The value report's totals, below the entry, are bold sums.)
    const double totalsY = yOf(texts, QStringLiteral("Total Value of Collection:"));
    // yOf gives -1 when the label is missing, so this checks both ways: the value report has the
    // totals line and the other fifteen do not.
    QCOMPARE(totalsY > 0, control == 24);
    int fields = 0;
    for (const PageText &t : texts) {
        // With a single entry the totals read "$120.50" and "$80.00", just like the entry's own
        // amounts. Their height is what tells them apart, so texts from the totals line down are
        // passed over.
        if (!fullEntryTexts().contains(t.text) || (totalsY > 0 && t.y >= totalsY))
            continue;
        ++fields;
        QVERIFY2(t.bold == (t.text == boldText), qPrintable(t.text));
        QVERIFY(t.y > bodyTop && t.y < footerY);
    }
    QVERIFY(textAt(texts, boldText));
    // The loop checks nothing when no text matches. Asking for at least four fields keeps the test
    // from passing on a page that printed next to nothing of the entry.
    QVERIFY(fields >= 4);
}

// The four reports that share one layout and differ in their third line. Each row gives the
// heading of that line and the text the full entry prints there.
void TestReportCatalogue::thirdLineOfTheThreeLineFamily_data()
{
    QTest::addColumn<int>("control");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("printed");
    QTest::newRow("Location") << 18 << QStringLiteral("Location") << QStringLiteral("Attic");
    QTest::newRow("Stock #") << 19 << QStringLiteral("Stock Number") << QStringLiteral("STK-9");
    QTest::newRow("Custom1") << 20 << QStringLiteral("Custom1") << QStringLiteral("Blue");
    QTest::newRow("Custom2") << 21 << QStringLiteral("Custom2") << QStringLiteral("Tall");
}

// Checks that the sort field takes the third line of the entry, under its own heading, and that
// the fields belonging to the three sister reports stay off the page.
void TestReportCatalogue::thirdLineOfTheThreeLineFamily()
{
    QFETCH(int, control);
    QFETCH(QString, heading);
    QFETCH(QString, printed);
    PreviewAnswer preview(Response::Cancelled);
    run(control, {fullEntry}, preview);
    const auto texts = textsOf(preview.pages[0]);
    QVERIFY(textAt(texts, heading));
    const PageText *third = textAt(texts, printed);
    QVERIFY(third);
    QVERIFY(third->bold);
    QCOMPARE(third->x, 1000.0 + 73);
    // The third line, 375 below the name.
    QCOMPARE(third->y - yOf(texts, QStringLiteral("Brass Lamp")), 448.0 - 73);
    // None of the other custom fields or the location is printed.
    for (const QString &other : {QStringLiteral("Attic"), QStringLiteral("STK-9"),
                                 QStringLiteral("Blue"), QStringLiteral("Tall")})
        if (other != printed)
            QVERIFY2(!textAt(texts, other), qPrintable(other));
}

// Checks the selection and the order of the lent-to report together: entries without a borrower
// are left out, and the rest come by borrower without regard to capitals.
void TestReportCatalogue::lentToListsOnlyLentEntries()
{
    std::vector<Fill> entries;
    // Not in order, with two empty names between. The small letter of "adam" matters: compared by
    // character code it would come after "Zoe", so the expected order holds only if case is
    // ignored.
    const QStringList borrowers = {QStringLiteral("Zoe"), QString(), QStringLiteral("adam"),
                                   QString(), QStringLiteral("Mia")};
    // The index is captured by value because it changes with each turn; the list is captured by
    // reference and outlives the functions, which are called inside run().
    for (int i = 0; i < borrowers.size(); ++i)
        entries.push_back([i, &borrowers](TrovelRecord &r) {
            r.NAME = QStringLiteral("Piece %1").arg(i);
            r.CATEGORY = QStringLiteral("Toys");
            r.LENTTO = borrowers[i];
            // The day depends on the index, so the dates differ: "adam" is number 2 and gets
            // January 12, 2004, the "1/12/04" looked for below.
            if (!borrowers[i].isEmpty())
                r.DATELENT = dayText(2004, 1, 10 + i);
        });
    PreviewAnswer preview(Response::Cancelled);
    run(25, entries, preview);
    const auto texts = textsOf(preview.pages[0]);
    QStringList names;
    for (const PageText &t : texts)
        if (t.text.startsWith(QLatin1String("Piece ")))
            names << t.text;
    // By borrower: adam (2), Mia (4), Zoe (0). Entries 1 and 3 have no borrower and must not
    // appear.
    QCOMPARE(names, (QStringList{QStringLiteral("Piece 2"), QStringLiteral("Piece 4"),
                                 QStringLiteral("Piece 0")}));
    int categories = 0;
    for (const PageText &t : texts) {
        if (t.text == QLatin1String("Toys")) {
            ++categories;
            QVERIFY(t.right);
            // The category is right-aligned here: its field starts at 3896 and is 2010 wide, which
            // puts the right edge at 5906 from the margin.
            QCOMPARE(t.x, 1000.0 + 3896 + 2010);
            QVERIFY(!t.bold);
        }
    }
    // One category per listed entry. The two entries that were left out have the same category, so
    // a stray part of one of them would raise the count.
    QCOMPARE(categories, 3);
    for (const QString &who : {QStringLiteral("adam"), QStringLiteral("Mia"), QStringLiteral("Zoe")}) {
        const PageText *t = textAt(texts, who);
        QVERIFY(t);
        QVERIFY(t->bold);
    }
    // " 1/12/04": right-aligned, the picture's leading blank takes no room.
    const PageText *date = textAt(texts, QStringLiteral("1/12/04"));
    QVERIFY(date);
    QVERIFY(date->right && !date->bold);
}

// Checks which entries the value report lists against which ones it sums. The two differ: an entry
// without a value is not listed, yet its purchase price still counts.
void TestReportCatalogue::valueTotals()
{
    std::vector<Fill> entries = {
        [](TrovelRecord &r) {
            r.NAME = QStringLiteral("First");
            r.VALUE = QStringLiteral("10.00");
            r.PURPRICE = QStringLiteral("8.00");
        },
        [](TrovelRecord &r) {
            r.NAME = QStringLiteral("Second");
            r.VALUE = QStringLiteral("2.50");
        },
        // No value: not listed, but its purchase price is in the total, which covers every
        // entry and says how many are not listed.
        [](TrovelRecord &r) {
            r.NAME = QStringLiteral("Unvalued");
            r.PURPRICE = QStringLiteral("5.00");
        },
    };
    PreviewAnswer preview(Response::Cancelled);
    run(24, entries, preview);
    QCOMPARE(preview.pages.size(), size_t(1));
    const auto texts = textsOf(preview.pages[0]);
    QVERIFY(!textAt(texts, QStringLiteral("Unvalued")));
    // Gathers the amounts in the order they print, so a single comparison covers the order of the
    // entries, the blank price and both sums: 10.00 + 2.50 = 12.50 and 8.00 + 5.00 = 13.00.
    QStringList amounts;
    for (const PageText &t : texts)
        if (t.text.startsWith(QLatin1Char('$')))
            amounts << t.text;
    // By value: the second entry (value only, its price prints blank), then the first
    // (value and price); the totals.
    QCOMPARE(amounts, (QStringList{QStringLiteral("$2.50"), QStringLiteral("$10.00"),
                                   QStringLiteral("$8.00"), QStringLiteral("$12.50"),
                                   QStringLiteral("$13.00")}));
    QVERIFY(textAt(texts, QStringLiteral("Totals of all 3 entries in the collection.")));
    QVERIFY(textAt(texts, QStringLiteral("Entries without a value: 1 (not listed above)")));
    QVERIFY(textAt(texts, QStringLiteral("Entries without a purchase price: 1")));
    const PageText *label = textAt(texts, QStringLiteral("Total Value of Collection:"));
    QVERIFY(label && label->bold);
    const PageText *priceLabel = textAt(texts, QStringLiteral("Total Purchase Price of Collection:"));
    QVERIFY(priceLabel && priceLabel->bold);
    // No single entry is worth $12.50, so this text can only be the sum. It must stand on the same
    // line as its label.
    const PageText *total = textAt(texts, QStringLiteral("$12.50"));
    QVERIFY(total->bold && total->right);
    QCOMPARE(total->x, 1000.0 + 5021 + 615);
    QCOMPARE(total->y, label->y);
    // The totals come after the last entry.
    QVERIFY(label->y > yOf(texts, QStringLiteral("First")));
    const PageText *value = textAt(texts, QStringLiteral("$10.00"));
    QVERIFY(value->bold && value->right);
}

// The values are held as text and must still sort by amount. As text they would come as 100, 110,
// 1100, 25, 5.
void TestReportCatalogue::valuesOrderAsNumbers()
{
    std::vector<Fill> entries;
    for (const char *v : {"100", "5", "1100", "25", "110"})
        entries.push_back([v](TrovelRecord &r) {
            r.NAME = QStringLiteral("Worth ") + QString::fromLatin1(v);
            r.VALUE = QString::fromLatin1(v);
        });
    PreviewAnswer preview(Response::Cancelled);
    run(24, entries, preview);
    QStringList names;
    // Reads the texts of all pages in turn, so the test does not depend on how many entries fit on
    // one.
    for (const QString &t : preview.allTexts())
        if (t.startsWith(QLatin1String("Worth ")))
            names << t;
    QCOMPARE(names, (QStringList{QStringLiteral("Worth 5"), QStringLiteral("Worth 25"), QStringLiteral("Worth 100"),
                                 QStringLiteral("Worth 110"), QStringLiteral("Worth 1100")}));
}

// Within a series, entries print by series number (as a number), then name; an entry
// without a number comes last in its series.
void TestReportCatalogue::seriesOrderBySeriesNumber()
{
    struct Item {
        const char *name, *series, *number;
    };
    // Two entries share number 1 and so fall back on their names; 10 must come after 4, not after
    // 1; "2a" belongs between 2 and 3. "Birds" and "birds" count as one series: Eagle (3) comes
    // before Owl (7), which a comparison by capitals would turn round.
    const Item items[] = {{"Summer", "Four Seasons", "2"},  {"Spring", "Four Seasons", "1"},
                          {"Winter", "Four Seasons", "4"},  {"Autumn", "Four Seasons", "3"},
                          {"Stand", "Four Seasons", ""},    {"Encore", "Four Seasons", "10"},
                          {"Spring rain", "Four Seasons", "2a"}, {"Alpha", "Four Seasons", "1"},
                          {"Owl", "Birds", "7"},            {"Eagle", "birds", "3"}};
    std::vector<Fill> entries;
    for (const Item &i : items)
        entries.push_back([i](TrovelRecord &r) {
            r.NAME = QString::fromLatin1(i.name);
            r.SERIES = QString::fromLatin1(i.series);
            r.SERIESNUM = QString::fromLatin1(i.number);
        });
    PreviewAnswer preview(Response::Cancelled);
    run(14, entries, preview);
    QStringList names;
    const QStringList all = preview.allTexts();
    for (const Item &i : items)
        QVERIFY(all.contains(QString::fromLatin1(i.name)));
    // Going through the printed texts on the outside keeps the printed order. The match is on the
    // whole text, so "Spring" is not taken for "Spring rain".
    for (const QString &t : all)
        for (const Item &i : items)
            if (t == QLatin1String(i.name))
                names << t;
    QCOMPARE(names, (QStringList{QStringLiteral("Eagle"), QStringLiteral("Owl"), QStringLiteral("Alpha"),
                                 QStringLiteral("Spring"), QStringLiteral("Summer"), QStringLiteral("Spring rain"),
                                 QStringLiteral("Autumn"), QStringLiteral("Winter"), QStringLiteral("Encore"),
                                 QStringLiteral("Stand")}));
}

void TestReportCatalogue::totalsShowAnySum()
{
    // Sums beyond what one amount field shows print in full; text that is not a plain
    // number counts nothing.
    std::vector<Fill> entries = {
        [](TrovelRecord &r) {
            // The sums are 9000 + 3500.50 = 12,500.50 and 7999.99 + 99999.99 = 107,999.98, the
            // second larger than either price and with one more digit.
            r.NAME = QStringLiteral("A");
            r.VALUE = QStringLiteral("9000");
            r.PURPRICE = QStringLiteral("7999.99");
        },
        [](TrovelRecord &r) {
            r.NAME = QStringLiteral("B");
            r.VALUE = QStringLiteral("3500.5");
            r.PURPRICE = QStringLiteral("99999.99");
        },
        [](TrovelRecord &r) {
            // Holds digits but is no number: it must add nothing, not 40. Since the field is not
            // empty the entry is still listed, unlike one without a value.
            r.NAME = QStringLiteral("C");
            r.VALUE = QStringLiteral("about 40");
            r.PURPRICE = QStringLiteral("twelve");
        },
    };
    PreviewAnswer preview(Response::Cancelled);
    run(24, entries, preview);
    // The totals follow the last entry, so they are looked for on the last page.
    const auto texts = textsOf(preview.pages.back());
    const PageText *value = textAt(texts, QStringLiteral("$12,500.50"));
    QVERIFY2(value, qPrintable(textList(preview.pages.back()).join(QLatin1Char('|'))));
    QVERIFY(value->right);
    QCOMPARE(value->x, 1000.0 + 5021 + 615); // whole, growing to the left
    QVERIFY(textAt(texts, QStringLiteral("$107,999.98")));
    QVERIFY(textAt(texts, QStringLiteral("C"))); // listed, its amounts count 0

    // Amounts that are not numbers are counted, and said to be.
    QVERIFY(textAt(
        texts,
        QStringLiteral("1 entry with a value that is not a number: counted as without a value.")));
    QVERIFY(textAt(texts, QStringLiteral("1 entry with a purchase price that is not a number: "
                                         "counted as without a purchase price.")));
}

// Prints a long description between two entries without one. The first gap shows the plain height
// of a band, the second how far it grew, and the text is then put together again from its lines to
// show nothing was lost.
void TestReportCatalogue::descriptionGrowsItsBand()
{
    const QString paragraphs = QStringLiteral(
        "Found at a house clearance in the north, together with two others of the same "
        "series that were too damaged to keep.\n\nCleaned and waxed; the hinge was replaced "
        "with one of the period.\nThe box carries a label in the maker's hand, partly torn, "
        "that names the workshop and the year.");
    std::vector<Fill> entries = {
        [](TrovelRecord &r) { r.NAME = QStringLiteral("A plain one"); },
        [&](TrovelRecord &r) { r.NAME = QStringLiteral("B described"); r.DESCRIPTION = paragraphs; },
        [](TrovelRecord &r) { r.NAME = QStringLiteral("C after"); },
    };
    PreviewAnswer preview(Response::Cancelled);
    run(23, entries, preview);
    QCOMPARE(preview.pages.size(), size_t(1));
    const auto texts = textsOf(preview.pages[0]);
    QCOMPARE(textList(preview.pages[0]).count(QStringLiteral("Description:")), 3);
    const PageText *label = textAt(texts, QStringLiteral("Description:"));
    QVERIFY(label->italic && !label->bold);
    const double a = yOf(texts, QStringLiteral("A plain one"));
    const double b = yOf(texts, QStringLiteral("B described"));
    const double c = yOf(texts, QStringLiteral("C after"));
    QCOMPARE(b - a, 760.0); // no description: the band keeps its height

    std::vector<const PageText *> lines;
    // The description lines are picked out by their left edge, 135 from the margin, and by lying
    // below the name of their entry. The label is excluded by its text, which also keeps out that
    // of the entry after it.
    for (const PageText &t : texts)
        if (t.x == 1000 + 135 && t.y > b && t.text != QLatin1String("Description:"))
            lines.push_back(&t);
    // There are three paragraphs, so a fourth line shows that at least one of them was wrapped to
    // the width of its block.
    QVERIFY(lines.size() >= 4);
    QStringList words;
    for (const PageText *t : lines) {
        QVERIFY(t->italic);
        QCOMPARE(t->size, 111); // 8 points
        QVERIFY(t->y < c);
        words << t->text;
    }
    // Compares word by word with line breaks and blank lines taken out, so where the lines break
    // does not matter, but a word lost, repeated or cut at a line end does.
    QCOMPARE(words.join(QLatin1Char(' ')).split(QLatin1Char(' ')),
             paragraphs.simplified().split(QLatin1Char(' ')));
    // The band grew by what its lines need beyond the block's own height.
    const double lineSpacing = lines[1]->y - lines[0]->y;
    // A lower bound, since the exact growth depends on the font. With four lines at a spacing of,
    // say, 120, the next entry must start more than 760 + 360 - 54 = 1066 below this one.
    QVERIFY(c - b > 760 + (lines.size() - 1) * lineSpacing - 52 - 2);
}

void TestReportCatalogue::totalsBandStartsANewPageWhenFull_data()
{
    // The two rows lie on either side of the limit: ten entries take 6350 and leave 1650 of the
    // body, and one entry more is enough to push the totals over.
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("pages");
    // Value bands are 635 high in a body of 8000: eleven leave 1015, less than the 1140 of
    // the totals band with the lines saying what they count; ten leave room for it.
    QTest::newRow("10 entries") << 10 << 1;
    QTest::newRow("11 entries") << 11 << 2;
}

// Checks that the totals move to a new page as a whole when they no longer fit, and that this page
// is a full one, with its own title, page label and number.
void TestReportCatalogue::totalsBandStartsANewPageWhenFull()
{
    QFETCH(int, entries);
    QFETCH(int, pages);
    std::vector<Fill> fills;
    for (int i = 0; i < entries; ++i)
        fills.push_back([i](TrovelRecord &r) {
            r.NAME = QStringLiteral("Coin %1").arg(i);
            // Pads the index to two digits, giving 100 to 110: every entry has a value and is
            // therefore listed, which the count of bands relies on.
            r.VALUE = QStringLiteral("1%1").arg(i, 2, 10, QLatin1Char('0'));
        });
    PreviewAnswer preview(Response::Cancelled);
    run(24, fills, preview);
    QCOMPARE(int(preview.pages.size()), pages);
    const auto last = textsOf(preview.pages.back());
    const PageText *label = textAt(last, QStringLiteral("Total Value of Collection:"));
    QVERIFY(label);
    QVERIFY(textAt(last, QStringLiteral("Trovella - ")));
    QVERIFY(textAt(last, QStringLiteral("Page #")));
    QVERIFY(textAt(last, QString::number(pages)));
    if (pages == 2) {
        // Alone at the top of the new page's body.
        QVERIFY(label->y < 2000 + 300);
        for (const PageText &t : last)
            QVERIFY(!t.text.startsWith(QLatin1String("Coin ")));
    }
}

void TestReportCatalogue::everyPageCarriesHeaderAndFooter()
{
    // With 17 to a page, 40 entries make 17 + 17 + 6, so there is a first, a middle and a partly
    // filled last page to check.
    std::vector<Fill> entries = numberedEntries(40); // 17 two-line bands a page
    PreviewAnswer preview(Response::Cancelled);
    run(13, entries, preview);
    QCOMPARE(preview.pages.size(), size_t(3));
    int printed = 0;
    for (size_t page = 0; page < preview.pages.size(); ++page) {
        const auto texts = textsOf(preview.pages[page]);
        for (const char *heading : {"Trovella - ", "By Name", "Name", "Series", "Series Number",
                                    "Category", "Manufacturer", "Year", "Page #"})
            QVERIFY2(textAt(texts, QString::fromLatin1(heading)), heading);
        // The height check that follows makes sure the number found is the one in the footer.
        const PageText *number = textAt(texts, QString::number(page + 1));
        QVERIFY(number);
        QVERIFY(number->y > footerY);
        for (const PageText &t : texts) {
            if (!t.text.startsWith(QLatin1String("Entry ")))
                continue;
            // Counted over all pages, so an entry dropped or printed twice at a page break changes
            // the total of 40.
            ++printed;
            QVERIFY(t.y > 2000 && t.y < footerY);
        }
    }
    QCOMPARE(printed, 40);
}

// Goes through the texts of the full entry in both directions: those that belong in this report
// must be there, and the four lending and gift texts must not.
void TestReportCatalogue::allFieldsReportPrintsEveryField()
{
    PreviewAnswer preview(Response::Cancelled);
    run(22, {fullEntry}, preview);
    const auto texts = textsOf(preview.pages[0]);
    // Every field but the lending and gift data.
    for (const QString &text : fullEntryTexts()) {
        const bool shown = text != QLatin1String("12/25/03") && text != QLatin1String("Ann")
            && text != QLatin1String("11/30/01") && text != QLatin1String("Bob");
        QVERIFY2(bool(textAt(texts, text)) == shown, qPrintable(text));
    }
    const PageText *price = textAt(texts, QStringLiteral("$80.00"));
    QVERIFY(price->right);
    QCOMPARE(price->x, 1000.0 + 5156 + 781);
    // Entries start in the body below the taller page header.
    QVERIFY(yOf(texts, QStringLiteral("Brass Lamp")) > 2500);
    for (const char *heading : {"Location", "Stock Number", "Purchased From", "Condition",
                                "Custom1", "Purchased Date", "Artist", "Custom2",
                                "Purchased Price", "Value"})
        QVERIFY2(textAt(texts, QString::fromLatin1(heading)), heading);
}

// Checks grouping by category across a page break: the heading is repeated as continued, the
// subtotal waits for the end of the group, and the grand totals take in every entry.
void TestReportCatalogue::valuationSubtotalsWhenACategoryCrossesAPage()
{
    // 40 coins run over the first page; two stamps, one of them without a value; one
    // entry without a category comes last.
    std::vector<Fill> entries;
    for (int i = 1; i <= 40; ++i)
        entries.push_back([i](TrovelRecord &r) {
            // Runs against the number: the first coin added is "Coin 40" with number 1, the last
            // is "Coin 01" with number 40. So sorting by name can be told from the order of adding
            // and from the order of the series numbers.
            r.NAME = QStringLiteral("Coin %1").arg(41 - i, 2, 10, QLatin1Char('0')); // added in reverse
            r.CATEGORY = QStringLiteral("Coins");
            r.SERIES = QStringLiteral("Kings");
            r.SERIESNUM = QString::number(i);
            r.PURPRICE = QStringLiteral("2.50");
            r.VALUE = QStringLiteral("10.25");
        });
    entries.push_back([](TrovelRecord &r) {
        r.NAME = QStringLiteral("Penny Black");
        r.CATEGORY = QStringLiteral("Stamps");
        r.PURPRICE = QStringLiteral("100");
        r.VALUE = QStringLiteral("1500");
    });
    entries.push_back([](TrovelRecord &r) {
        r.NAME = QStringLiteral("Album stamp");
        r.CATEGORY = QStringLiteral("stamps"); // the same category in other letters
    });
    entries.push_back([](TrovelRecord &r) {
        r.NAME = QStringLiteral("Loose button");
        r.VALUE = QStringLiteral("1");
    });
    // The report prints the day its values hold for, so the clock is fixed to get a known date.
    Clock::setFixed(QDateTime(QDate(2026, 3, 14), QTime(10, 0)));
    PreviewAnswer preview(Response::Cancelled);
    run(630, entries, preview);
    // Undone straight after the run, before the first check in this function that could leave it,
    // so the fixed time does not reach later tests.
    Clock::setFixed(QDateTime());
    QCOMPARE(preview.pages.size(), size_t(2));

    const QStringList first = textList(preview.pages[0]);
    const QStringList second = textList(preview.pages[1]);
    for (const QStringList &page : {first, second}) {
        QVERIFY(page.contains(QStringLiteral("catalogue.TRV")));
        QVERIFY(page.contains(QStringLiteral("Values as of March 14, 2026")));
    }
    QVERIFY2(first.contains(QStringLiteral("Page 1 of 2")), qPrintable(first.join(QLatin1Char('|'))));
    QVERIFY(second.contains(QStringLiteral("Page 2 of 2")));
    // Entries by name within their category; the heading once, then continued.
    QVERIFY(first.indexOf(QStringLiteral("Coin 01")) < first.indexOf(QStringLiteral("Coin 02")));
    // The count is of whole texts, so neither "Coins (continued)" nor the subtotal line is
    // included. One means the heading is not repeated for every coin.
    QCOMPARE(first.count(QStringLiteral("Coins")), 1);
    QVERIFY(first.contains(QStringLiteral("Kings #40"))); // Coin 01 is number 40
    // The category goes on over the page, so its subtotal must not be printed at the foot of the
    // first one.
    QVERIFY(!first.contains(QStringLiteral("Coins: 40 entries")));
    QVERIFY(second.contains(QStringLiteral("Coins (continued)")));
    QVERIFY(second.indexOf(QStringLiteral("Coins (continued)")) < second.indexOf(QStringLiteral("Coin 40")));
    // After the coins: their count and sums; then the stamps, the entry without a
    // category, and the grand totals.
    const int coins = second.indexOf(QStringLiteral("Coins: 40 entries"));
    QVERIFY(coins > second.indexOf(QStringLiteral("Coin 40")));
    // The texts of a subtotal line follow one another in the list: two after its label comes the
    // purchase price, three after it the value. Here 40 * 2.50 = 100.00 and 40 * 10.25 = 410.00.
    QCOMPARE(second.at(coins + 2), QStringLiteral("$100.00"));
    QCOMPARE(second.at(coins + 3), QStringLiteral("$410.00"));
    // One group for both spellings, titled as the first entry by name spells it.
    const int stamps = second.indexOf(QStringLiteral("stamps"));
    QVERIFY(stamps > coins);
    QVERIFY(!second.contains(QStringLiteral("Stamps")));
    QVERIFY(second.indexOf(QStringLiteral("Album stamp")) < second.indexOf(QStringLiteral("Penny Black")));
    const int stampSums = second.indexOf(QStringLiteral("stamps: 2 entries"));
    // One of the two stamps has neither price nor value. It counts in "2 entries" and adds nothing
    // to the sums.
    QCOMPARE(second.at(stampSums + 2), QStringLiteral("$100.00"));
    QCOMPARE(second.at(stampSums + 3), QStringLiteral("$1,500.00"));
    QVERIFY(second.indexOf(QStringLiteral("(none)")) > stampSums);
    QVERIFY(second.contains(QStringLiteral("(none): 1 entry")));
    // 40 coins, 2 stamps and 1 entry without a category make 43. The prices are 100 + 100 = 200,
    // the values 410 + 1500 + 1 = 1,911.
    const int grand = second.indexOf(QStringLiteral("All categories: 43 entries"));
    QVERIFY(grand > second.indexOf(QStringLiteral("(none): 1 entry")));
    QCOMPARE(second.at(grand + 2), QStringLiteral("$200.00"));
    QCOMPARE(second.at(grand + 3), QStringLiteral("$1,911.00"));
    QVERIFY(second.contains(QStringLiteral("Entries without a value: 1")));
}

// Each row types the numbers of one series out of order where there is more than one, and gives
// the printed order, the gaps and the count of what is held.
void TestReportCatalogue::checklistShowsTheGaps_data()
{
    QTest::addColumn<QStringList>("numbers"); // of one series, as typed
    QTest::addColumn<QStringList>("listed");  // the numbers printed, in order
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QString>("held");
    QTest::newRow("one missing") << QStringList{QStringLiteral("4"), QStringLiteral("1"), QStringLiteral("2")}
                                 << QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4")}
                                 << QStringLiteral("missing: 3") << QStringLiteral("held 3 of 4");
    QTest::newRow("a run missing") << QStringList{QStringLiteral("5"), QStringLiteral("1")}
                                   << QStringList{QStringLiteral("1"), QStringLiteral("5")}
                                   << QStringLiteral("missing: 2-4") << QStringLiteral("held 2 of 5");
    // Neighbouring gaps are drawn together and single ones stand alone: of 1 to 10 the numbers 3,
    // 5, 6, 7 and 9 are missing, printed as "3, 5-7, 9".
    QTest::newRow("runs and single ones") << QStringList{QStringLiteral("10"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("8")}
                                          << QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("8"), QStringLiteral("10")}
                                          << QStringLiteral("missing: 3, 5-7, 9") << QStringLiteral("held 5 of 10");
    // A number with a letter is printed after the plain ones, and counts neither as held nor
    // towards the range. This differs from the series report, where "2a" comes between 2 and 3.
    QTest::newRow("2a listed apart") << QStringList{QStringLiteral("2a"), QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("2")}
                                     << QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("2a")}
                                     << QStringLiteral("missing: none") << QStringLiteral("held 3 of 3");
    // The range starts at the lowest number held, not at 1: a lone 7 has nothing missing and is 1
    // of 1, not 1 of 7.
    QTest::newRow("one entry") << QStringList{QStringLiteral("7")} << QStringList{QStringLiteral("7")}
                               << QStringLiteral("missing: none") << QStringLiteral("held 1 of 1");
    // Both entries with number 3 are listed, but the number is counted once: 1 and 3 are held out
    // of 1 to 3.
    QTest::newRow("twice the same") << QStringList{QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("3")}
                                    << QStringList{QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("3")}
                                    << QStringLiteral("missing: 2") << QStringLiteral("held 2 of 3");
}

void TestReportCatalogue::checklistShowsTheGaps()
{
    QFETCH(QStringList, numbers);
    QFETCH(QStringList, listed);
    QFETCH(QString, missing);
    QFETCH(QString, held);
    std::vector<Fill> entries;
    for (const QString &number : numbers)
        entries.push_back([number](TrovelRecord &r) {
            // The name repeats the number, so the check below can tell that a printed number
            // stands beside its own entry.
            r.NAME = QStringLiteral("Bell ") + number;
            r.SERIES = QStringLiteral("Bells");
            r.SERIESNUM = number;
        });
    // Another series before it, and an entry of no series, which is left out.
    entries.push_back([](TrovelRecord &r) {
        r.NAME = QStringLiteral("Angel");
        r.SERIES = QStringLiteral("Angels");
        r.SERIESNUM = QStringLiteral("1");
    });
    entries.push_back([](TrovelRecord &r) { r.NAME = QStringLiteral("Stray"); });
    PreviewAnswer preview(Response::Cancelled);
    run(631, entries, preview);
    const QStringList texts = preview.allTexts();
    QVERIFY(!texts.contains(QStringLiteral("Stray")));
    const int angels = texts.indexOf(QStringLiteral("Angels"));
    const int bells = texts.indexOf(QStringLiteral("Bells"));
    QVERIFY(angels >= 0 && angels < bells);
    // Each of the series' entries after its number, in order.
    int at = bells;
    // Each search starts after the name found last, which proves the order and makes the second
    // "3" of a repeated number match the second entry and not the first again.
    for (const QString &number : listed) {
        const int found = texts.indexOf(number, at + 1);
        QVERIFY2(found > at, qPrintable(number));
        QCOMPARE(texts.at(found + 1), QStringLiteral("Bell ") + number);
        at = found + 1;
    }
    const bool apart = listed.contains(QStringLiteral("2a"));
    // The heading for other numbers must appear when there is such a number, and must be absent
    // when there is none.
    QCOMPARE(texts.contains(QStringLiteral("Other numbers:")), apart);
    if (apart)
        QVERIFY(texts.indexOf(QStringLiteral("Other numbers:")) < texts.indexOf(QStringLiteral("2a")));
    // Searched from the heading of this series on, because the series before it has a "missing:
    // none" of its own. It must come after the last entry listed.
    QVERIFY2(texts.indexOf(missing, bells) > at, qPrintable(texts.join(QLatin1Char('|'))));
    QCOMPARE(texts.at(texts.indexOf(missing, bells) + 1), held);
    // The other series: one entry, nothing missing.
    QCOMPARE(texts.at(texts.indexOf(QStringLiteral("missing: none"), angels) + 1), QStringLiteral("held 1 of 1"));
}

// Supplies main() and runs the class. As the class is defined in this source file, the moc output
// for its Q_OBJECT is included after it.
QTEST_MAIN(TestReportCatalogue)
#include "tst_reportcatalogue.moc"
