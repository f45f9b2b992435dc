// The "Collection Summary" window on real collection files: the figures and charts of the
// hand-worked collection, the sentences in place of charts and tables with nothing to
// show, the categories beyond the charted ones, and a double-click that names the entry.
#include "SummaryFixture.h"

#include "summarywindow/SummaryWindow.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QGraphicsSimpleTextItem>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QValueAxis>

using namespace SummaryFixture;
using C = SummaryWindow::Ctl;

namespace {

// Opens the summary window on collections written for each test and reads back what its charts,
// tables and labels show. The helpers turn a part of the window, addressed by its control number,
// into lists of plain text, so that a whole chart or table compares in one statement; a part that
// shows a sentence instead of a chart gives a null chart. Most tests pass a finished summary to
// the window and call open() before reading it. The double-click test goes through SUMMARYWINDOW
// instead, which returns the choice once the window has ended, so its clicks are arranged
// beforehand.
QChart *chartOf(const SummaryWindow &w, int part)
{
    auto *view = qobject_cast<QChartView *>(w.part(part));
    return view ? view->chart() : nullptr;
}

// The bar labels of a category chart, top bar first, and the figures written at the bars.
QStringList barLabels(QChart *chart)
{
    QStringList labels;
    for (QAbstractAxis *axis : chart->axes(Qt::Vertical))
        if (auto *categories = qobject_cast<QBarCategoryAxis *>(axis))
            labels = categories->categories();
    // A vertical category axis places its first category at the bottom, so the list is turned
    // round to read from the top.
    std::reverse(labels.begin(), labels.end());
    return labels;
}

QStringList barFigures(QChart *chart)
{
    QStringList figures;
    // The figures are text items placed directly on the chart. Graphics items are not QObjects,
    // hence dynamic_cast, and childItems() returns them in stacking order, which the tests expect
    // to run from the top bar down.
    for (QGraphicsItem *item : chart->childItems())
        if (auto *text = dynamic_cast<QGraphicsSimpleTextItem *>(item))
            figures << text->text();
    return figures;
}

QStringList tableRows(const SummaryWindow &w, int part)
{
    QStringList rows;
    auto *view = qobject_cast<QTableView *>(w.part(part));
    // Where a sentence stands in place of the table the result is an empty list, so the comparison
    // in the test fails instead of a null view being used.
    if (!view)
        return rows;
    const QAbstractItemModel *m = view->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c)
            cells << m->index(r, c).data().toString();
        rows << cells.join(QStringLiteral(" | "));
    }
    return rows;
}

// Leaves the collection file open in TROVEL::file(); cleanup() closes it after the test.
CollectionSummary summaryOf(const std::vector<Entry> &entries)
{
    writeFile(QStringLiteral("window.TRV"), entries);
    return CollectionSummary::of(TROVEL::file());
}

} // namespace

// The windows that the tests build themselves live on the stack, so they are gone before cleanup()
// closes the collection file.
class TestSummaryWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::isolate(); }
    void cleanup() { closeFile(); }

    void handWorkedCollection();
    void nothingToShow_data();
    void nothingToShow();
    void categoriesBeyondTheChartedShareOneBar();
    void doubleClickNamesTheEntry_data();
    void doubleClickNamesTheEntry();
    void growthAxesAreRoundAndCarryTheCurrency_data();
    void growthAxesAreRoundAndCarryTheCurrency();
};

void TestSummaryWindow::handWorkedCollection()
{
    SummaryWindow w(summaryOf(handFixture()), QStringLiteral("window.TRV"));
    w.open();
    QCOMPARE(w.frame()->windowTitle(), QStringLiteral("Collection Summary"));

    const QString figures = w.partText(C::FIGURES);
    for (const char *shown : {"Entries:", "6", "Total value:", "$511.00", "Total purchase price:",
                              "$490.00", "$5.50 over 3 entries with a value and a purchase price",
                              "Entries lent:", "3", "Entries given:",
                              "1 entry with a value that is not a number: counted as without a value."})
        QVERIFY2(figures.contains(QString::fromUtf8(shown)), shown);

    QChart *value = chartOf(w, C::VALUECHART);
    QVERIFY(value);
    QCOMPARE(barLabels(value), L({"(No Category)", "Figurines", "Plush"}));
    // Figures and labels are read separately but must run in the same order: 300.00 belongs to the
    // entry without a category, 165.50 to Figurines.
    QCOMPARE(barFigures(value), L({"$300.00", "$165.50", "$45.50"}));

    QChart *entries = chartOf(w, C::ENTRIESCHART);
    QVERIFY(entries);
    // This chart has its own order, by number of entries, so the category that leads the value
    // chart comes last here.
    QCOMPARE(barLabels(entries), L({"Figurines", "Plush", "(No Category)"}));
    QCOMPARE(barFigures(entries), L({"3", "2", "1"}));

    QChart *growth = chartOf(w, C::GROWTHCHART);
    QVERIFY(growth);
    QStringList years;
    for (QAbstractAxis *axis : growth->axes(Qt::Horizontal))
        if (auto *categories = qobject_cast<QBarCategoryAxis *>(axis))
            years = categories->categories();
    // The axis has one category for each year with purchases, so 2020 leaves no gap between the
    // two.
    QCOMPARE(years, L({"2019", "2021"}));

    // The cells are value, name and category. The row of Doll ends in an empty cell because it has
    // no category, and the series is shown in brackets after the name.
    QCOMPARE(tableRows(w, C::MOSTVALUABLE),
             L({"$300.00 | Doll | ", "$120.00 | Angel | Figurines", "$45.50 | Bear | Plush",
                "$45.50 | Fox (Forest) | Figurines"}));
    // Here the cells are date, borrower and name; the loan without a date starts with an empty
    // cell and comes last.
    QCOMPARE(tableRows(w, C::LOANS),
             L({"1/15/23 | Bob | Doll", "5/01/24 | Ann | Angel", " | Dan | Fox (Forest)"}));
}

void TestSummaryWindow::growthAxesAreRoundAndCarryTheCurrency_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("priceLabels"); // the purchase price axis, "|" between
    // The larger year has purchases of 380.00, so the axis ends at the next round step, 400.
    QTest::newRow("en_US") << QStringLiteral("en_US") << QStringLiteral("$0|$100|$200|$300|$400");
    QTest::newRow("de_DE") << QStringLiteral("de_DE")
                           << QStringLiteral("0 €|100 €|200 €|300 €|400 €");
}

void TestSummaryWindow::growthAxesAreRoundAndCarryTheCurrency()
{
    QFETCH(QString, locale);
    QFETCH(QString, priceLabels);
    DisplayLocale::setShown(DisplayLocale::of(QLocale(locale)));
    SummaryWindow w(summaryOf(handFixture()), QStringLiteral("window.TRV"));
    // Set back before open(), so the labels show that the window keeps the locale it was
    // constructed under. It also comes before the first check, so a failing one cannot leave the
    // locale changed for the tests that follow.
    DisplayLocale::setShown(DisplayLocale::plain());
    w.open();
    QChart *growth = chartOf(w, C::GROWTHCHART);
    QVERIFY(growth);
    QStringList prices;
    QValueAxis *counts = nullptr;
    for (QAbstractAxis *axis : growth->axes(Qt::Vertical)) {
        // QCategoryAxis derives from QValueAxis, so it has to be tried first; the other way round
        // the price axis would be taken for the one that counts entries.
        if (auto *amounts = qobject_cast<QCategoryAxis *>(axis))
            prices = amounts->categoriesLabels();
        else if (auto *value = qobject_cast<QValueAxis *>(axis))
            counts = value;
    }
    QCOMPARE(prices.join(QLatin1Char('|')), priceLabels);
    QVERIFY(counts);
    // Qt uses the tick interval checked below in this mode; with fixed ticks it divides the range
    // by a tick count instead.
    QCOMPARE(counts->tickType(), QValueAxis::TicksDynamic);
    QCOMPARE(counts->min(), 0.0);
    QCOMPARE(counts->tickInterval(), 1.0); // entries are whole: 0, 1, 2
    // Both years have two purchases, so the axis ends exactly at 2.
    QCOMPARE(counts->max(), 2.0);
}

void TestSummaryWindow::nothingToShow_data()
{
    // Selects the entries that the test builds. In the columns for the parts, an empty text means
    // that the chart or table itself is expected.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("valueChart");
    QTest::addColumn<QString>("entriesChart");
    QTest::addColumn<QString>("growthChart");
    QTest::addColumn<QString>("mostValuable");
    QTest::addColumn<QString>("loans");
    QTest::addColumn<QString>("figure");

    const QString none = QStringLiteral("The collection has no entries yet.");
    const QString chart; // a chart is shown
    QTest::newRow("empty collection") << 0 << none << none << none << none << none
                                      << QStringLiteral("$0.00");
    QTest::newRow("no values or dates")
        << 1 << QStringLiteral("No entry has a value yet, so there is no value by category to show.")
        << chart
        << QStringLiteral("No entry has a purchase date, so there is no growth by year to show.")
        << QStringLiteral("No entry has a value yet.") << QStringLiteral("Nothing is lent out.")
        << QStringLiteral("none to tell: no entry has both a value and a purchase price");
    // Two entries in one category, 10.00 + 15.00, and one purchase date: enough for all three
    // charts, though each has a single bar or year.
    QTest::newRow("one category") << 2 << chart << chart << chart << QString() << QStringLiteral("Nothing is lent out.")
                                  << QStringLiteral("$25.00");
    // Unreadable amounts count as no value, so the value parts show the same sentences as without
    // values, while the entries chart still has something to count.
    QTest::newRow("amounts not numbers")
        << 3 << QStringLiteral("No entry has a value yet, so there is no value by category to show.")
        << chart << QStringLiteral("No entry has a purchase date, so there is no growth by year to show.")
        << QStringLiteral("No entry has a value yet.") << QStringLiteral("Nothing is lent out.")
        << QStringLiteral("2 entries with a value that is not a number: counted as without a value.");
}

void TestSummaryWindow::nothingToShow()
{
    QFETCH(int, kind);
    QFETCH(QString, valueChart);
    QFETCH(QString, entriesChart);
    QFETCH(QString, growthChart);
    QFETCH(QString, mostValuable);
    QFETCH(QString, loans);
    QFETCH(QString, figure);

    std::vector<Entry> entries{header()};
    if (kind == 1) {
        entries.push_back(entry("Plain", "Things"));
        entries.push_back(entry("Simple", "Stuff"));
    } else if (kind == 2) {
        Entry e = entry("Only", "Things", "10.00", "5.00");
        e.purchaseDate = QString::number(day(2020, 2, 2));
        entries.push_back(e);
        entries.push_back(entry("Other", "Things", "15.00"));
    } else if (kind == 3) {
        entries.push_back(entry("Priceless", "Things", "priceless", "a lot"));
        // The price is left blank, so just the value of this entry is unreadable; the expected
        // sentence counts the values of both entries.
        entries.push_back(entry("Unknown", "Things", "?", ""));
    }
    SummaryWindow w(summaryOf(entries), QStringLiteral("window.TRV"));
    w.open();

    // Each part shows a chart or table, or a sentence saying why not: never an empty frame.
    const auto check = [&](int part, const QString &sentence) {
        // The checking macros return from the function they stand in, here the lambda. A failure
        // in one part is recorded and the parts after it are still checked.
        QWidget *shown = w.part(part);
        QVERIFY(shown);
        if (sentence.isEmpty()) {
            QVERIFY2(qobject_cast<QChartView *>(shown) || qobject_cast<QTableView *>(shown),
                     qPrintable(w.partText(part)));
            if (auto *view = qobject_cast<QChartView *>(shown))
                QVERIFY(!view->chart()->series().isEmpty());
        } else {
            // The exact sentence is compared, so a part that gives the wrong reason fails as well.
            QCOMPARE(w.partText(part), sentence);
        }
    };
    check(C::VALUECHART, valueChart);
    check(C::ENTRIESCHART, entriesChart);
    check(C::GROWTHCHART, growthChart);
    check(C::MOSTVALUABLE, mostValuable);
    check(C::LOANS, loans);
    // The figures are one block of text, so the expected figure is looked for inside it.
    QVERIFY2(w.partText(C::FIGURES).contains(figure), qPrintable(w.partText(C::FIGURES)));
    if (kind == 2) {
        QCOMPARE(barLabels(chartOf(w, C::VALUECHART)), L({"Things"}));
        QCOMPARE(barFigures(chartOf(w, C::VALUECHART)), L({"$25.00"}));
    }
}

void TestSummaryWindow::categoriesBeyondTheChartedShareOneBar()
{
    std::vector<Entry> entries{header()};
    // Three more than the chart has room for, counted from the window's own constant, so the test
    // still fits when that number changes.
    const int categories = SummaryWindow::chartedCategories + 3;
    for (int i = 1; i <= categories; ++i) {
        // Value grows as i times i and the entry count as i, so both charts rank the categories
        // alike, highest number first, without ties.
        const QByteArray category = "Category " + QByteArray::number(i);
        // Category i holds i entries worth i dollars each.
        for (int k = 0; k < i; ++k)
            entries.push_back(entry("Thing", category.constData(), QByteArray::number(i).constData()));
    }
    SummaryWindow w(summaryOf(entries), QStringLiteral("window.TRV"));
    w.open();
    const QStringList labels = barLabels(chartOf(w, C::VALUECHART));
    // The charted categories plus one bar for the rest.
    QCOMPARE(labels.size(), SummaryWindow::chartedCategories + 1);
    QCOMPARE(labels.first(), QStringLiteral("Category %1").arg(categories));
    QCOMPARE(labels.last(), QStringLiteral("3 other categories"));
    // The three smallest: 1 + 4 + 9 dollars, and 1 + 2 + 3 entries.
    QCOMPARE(barFigures(chartOf(w, C::VALUECHART)).last(), QStringLiteral("$14.00"));
    QCOMPARE(barFigures(chartOf(w, C::ENTRIESCHART)).last(), QStringLiteral("6"));
}

void TestSummaryWindow::doubleClickNamesTheEntry_data()
{
    // Holds the number of any control, not just a table: the last two rows name buttons, and for
    // them the row column is not used.
    QTest::addColumn<int>("table");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("print");
    QTest::newRow("most valuable") << int(C::MOSTVALUABLE) << 1 << QStringLiteral("Angel") << false;
    QTest::newRow("loans") << int(C::LOANS) << 0 << QStringLiteral("Doll") << false;
    QTest::newRow("closed without a choice") << int(C::CLOSE) << 0 << QString() << false;
    QTest::newRow("print chosen") << int(C::PRINT) << 0 << QString() << true;
}

void TestSummaryWindow::doubleClickNamesTheEntry()
{
    QFETCH(int, table);
    QFETCH(int, row);
    QFETCH(QString, name);
    QFETCH(bool, print);
    writeFile(QStringLiteral("choose.TRV"), handFixture());

    // Arranged before the call below, because SUMMARYWINDOW does not return until the window has
    // ended. Table and row are captured by value.
    whenRunning<SummaryWindow>([table, row](SummaryWindow &w) {
        if (auto *view = qobject_cast<QTableView *>(w.part(table))) {
            // Column 1 is the name in the table of the most valuable but the borrower in the
            // loans, so the second case double-clicks "Bob" and expects Doll. The rectangle is in
            // viewport coordinates, and that is where the clicks are sent.
            const QRect cell = view->visualRect(view->model()->index(row, 1));
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        } else if (auto *button = qobject_cast<QPushButton *>(w.part(table))) {
            QTest::mouseClick(button, Qt::LeftButton);
        }
    });
    const SummaryChoice choice = SUMMARYWINDOW(TROVEL::file());
    const qint64 chosen = choice.position;
    // The double-click, like the buttons, must have ended the window; none may still be running
    // once the choice is returned.
    QVERIFY(!innermostRunning<SummaryWindow>());
    QCOMPARE(choice.print, print);
    if (name.isEmpty()) {
        // Position 0 means that no entry was chosen. This is the result for printing too, which
        // print alone tells apart from closing.
        QCOMPARE(chosen, 0);
        return;
    }
    QVERIFY(chosen != 0);
    // Reads the record at the returned position into TL, which shows that the position leads to
    // the right entry and not merely that one was returned.
    TROVEL::file().get(chosen);
    QCOMPARE(Errors::code(), 0);
    QCOMPARE(TL.NAME, name);
    // The fixture also holds a deleted entry, so the name alone would not show that the position
    // is that of a current one.
    QCOMPARE(TL.DELETED, quint8(0));
}

// Real widgets need a QApplication, which this main creates, unlike the guiless one used where no
// window is opened.
QTEST_MAIN(TestSummaryWindow)
#include "tst_summarywindow.moc"
