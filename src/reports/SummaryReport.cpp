// The collection summary report's layout. Positions and sizes are thousandths of an inch
// in the band; the body is 6000 wide, as in every report of the program.
#include "SummaryReport.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int bodyWidth = 6000;
constexpr int lineHeight = 210;
// Upper limit on the bars of the value chart; at 230 a row, ten bars make a band 2840 high, well
// within the 8500 of the body.
constexpr int chartedCategories = 10;
const QColor darkRed(128, 0, 0);
const QColor valueGreen(0x2e, 0x7d, 0x32);
const QColor entriesBlue(0x15, 0x65, 0xc0);
const QColor priceRed(0xc6, 0x28, 0x28);
const QColor lightYellow(255, 255, 128);

FontSpec arial(int points, bool bold = false, bool italic = false, QColor color = Qt::black)
{
    return FontSpec{QStringLiteral("Arial"), points, bold, italic, color};
}

ReportControl text(QRect at, const QString &shown, int points = 9, bool bold = false)
{
    return ReportControl::text(at, shown).font(arial(points, bold));
}

ReportControl heading(int y, const QString &title)
{
    return text({0, y, bodyWidth, 260}, title, 12, true);
}

ReportControl bar(QRect at, const QColor &color)
{
    // The first colour is the outline's: an invalid QColor there leaves the bar with its fill
    // alone.
    ReportControl c = ReportControl::box(at, QColor(), color);
    return c;
}

// A sentence in place of a chart or table with nothing to show.
ReportControl sentenceAt(int y, const QString &said)
{
    return ReportControl::text({0, y, bodyWidth, 200}, said).font(arial(9, false, true));
}

// The number is what Report::print() is given to choose the band; the controls' positions count
// from the band's own top left corner.
ReportBand band(int number, int height, std::vector<ReportControl> controls)
{
    ReportBand b;
    b.number = number;
    b.at = {0, 0, bodyWidth, height};
    b.controls = std::move(controls);
    return b;
}

// Value by category: a bar per category, largest at the top, its amount at its end.
ReportBand valueChart(const CollectionSummary &s)
{
    std::vector<ReportControl> c{heading(0, QStringLiteral("Value by Category"))};
    // With nothing to chart, the band shrinks to its heading and one sentence saying why.
    if (const QString why = SummaryText::whyEmpty(s, SummaryText::Part::ValueByCategory); !why.isEmpty()) {
        c.push_back(sentenceAt(320, why));
        return band(SummaryReport::VALUECHART, 650, c);
    }
    const std::vector<CategoryFigures> rows = SummaryText::chartedCategories(s, true, chartedCategories);
    // Starts at 1, not 0, so that the division below holds when every category is worth nothing.
    qint64 largest = 1;
    for (const CategoryFigures &r : rows)
        largest = std::max(largest, r.valueCents);
    constexpr int barLeft = 1900, barMost = 2700, rowHeight = 230;
    int y = 340;
    for (const CategoryFigures &r : rows) {
        // Scaled to the largest category: with 50000 cents as the largest, 12500 cents gives 12500
        // * 2700 / 50000 = 675. A negative sum counts as 0.
        const int width = int(std::lround(double(std::max<qint64>(r.valueCents, 0)) * barMost / double(largest)));
        c.push_back(text({0, y, barLeft - 100, 200}, SummaryText::category(r.category), 8).right());
        // At least 10 wide, so a category worth nothing still shows a sliver beside its name.
        c.push_back(bar({barLeft, y + 20, std::max(width, 10), 160}, valueGreen));
        // The amount starts 60 past the bar's end. Behind the longest bar that is 1900 + 2700 + 60
        // = 4660, which leaves 1340 for the text; a larger barMost takes from that room.
        c.push_back(text({barLeft + width + 60, y, bodyWidth - barLeft - width - 60, 200},
                         SummaryText::amount(r.valueCents), 8));
        y += rowHeight;
    }
    return band(SummaryReport::VALUECHART, y + 200, c);
}

// Purchases by year: for each year that has them, a bar of the entries bought and one of
// their purchase price, each scaled to its own largest year; years named below.
ReportBand growthChart(const CollectionSummary &s)
{
    std::vector<ReportControl> c{heading(0, QStringLiteral("Purchases by Year"))};
    if (const QString why = SummaryText::whyEmpty(s, SummaryText::Part::PurchasesByYear); !why.isEmpty()) {
        c.push_back(sentenceAt(320, why));
        return band(SummaryReport::GROWTHCHART, 650, c);
    }
    // Both start at 1 to keep the divisions below from dividing by zero. Entries and cents have
    // separate maxima, so the heights of a blue and a red bar cannot be compared with each other.
    qint64 mostEntries = 1, mostCents = 1;
    for (const YearFigures &y : s.years) {
        mostEntries = std::max(mostEntries, y.entries);
        mostCents = std::max(mostCents, y.purchaseCents);
    }
    constexpr int top = 380, height = 1700, left = 0;
    const int baseline = top + height;
    // Needs at least one year, or this divides by zero; the return above has to cover an empty
    // list. 7 years get slots of 857, 40 years slots of 150.
    const int slot = bodyWidth / int(s.years.size());
    // Two bars take four fifths of the slot, within limits: a slot of 150 gives bars of 60, while
    // one of 857 would give 342 and is held to 250.
    const int barWidth = std::clamp(slot * 2 / 5, 4, 250);
    // A year's name needs about 330 across: every few years are named when slots are narrow.
    const int every = std::max(1, (330 + slot - 1) / std::max(slot, 1));
    for (size_t i = 0; i < s.years.size(); ++i) {
        const YearFigures &y = s.years[i];
        // Centres the pair in its slot: a slot of 150 with bars of 60 leaves 15 on either side.
        const int x = left + int(i) * slot + (slot - 2 * barWidth) / 2;
        const int entriesHeight = int(std::lround(double(y.entries) * height / double(mostEntries)));
        const int priceHeight = int(std::lround(double(std::max<qint64>(y.purchaseCents, 0)) * height / double(mostCents)));
        // Positions grow downwards, so a bar starts its own height above the baseline to stand on
        // it; the tallest, 1700, reaches up to `top`.
        c.push_back(bar({x, baseline - entriesHeight, barWidth, entriesHeight}, entriesBlue));
        if (priceHeight > 0)
            c.push_back(bar({x + barWidth, baseline - priceHeight, barWidth, priceHeight}, priceRed));
        // Named under its two bars (the name is about 300 across).
        if (i % size_t(every) == 0)
            c.push_back(text({std::max(0, x + barWidth - 150), baseline + 40, 330, 180},
                             QString::number(y.year), 7));
    }
    c.push_back(ReportControl::rule({0, baseline, bodyWidth, 0}, 10));
    const int legend = baseline + 300;
    c.push_back(bar({0, legend + 40, 120, 120}, entriesBlue));
    c.push_back(text({180, legend, 2700, 200},
                     QStringLiteral("Entries bought (most in a year: %1)").arg(SummaryText::count(mostEntries)), 8));
    c.push_back(bar({3000, legend + 40, 120, 120}, priceRed));
    c.push_back(text({3180, legend, 2820, 200},
                     QStringLiteral("Purchase price (most in a year: %1)").arg(SummaryText::amount(mostCents)), 8));
    return band(SummaryReport::GROWTHCHART, legend + 350, c);
}

ReportControl columnHeading(QRect at, const QString &title, bool right = false)
{
    ReportControl c = ReportControl::text(at, title).font(arial(9, true)).fill(lightYellow);
    if (right)
        c.right();
    return c;
}

} // namespace

SummaryReport::SummaryReport(CollectionSummary summary, QString fileName)
    : summary_(std::move(summary)), fileName_(std::move(fileName))
{
}

// The charts and figures are fixed here, but the table rows and the sentence are computed as their
// bands print, through lambdas that hold `this`. The object must therefore stay alive, at the same
// address, for as long as a report uses the structure.
ReportStructure SummaryReport::structure()
{
    ReportStructure s;
    s.text = QString();
    // The areas share the page without overlapping: the header ends at 1400, the body runs from
    // 1500 to 10000 and the footer starts at 10005. Changing one height means checking its
    // neighbours.
    s.body = {1000, 1500, bodyWidth, 8500};
    s.header.at = {1000, 600, bodyWidth, 800};
    s.header.controls = {
        ReportControl::text({0, 63, 1700, 406}, QStringLiteral("Trovella - ")).font(arial(20, true, true, darkRed)),
        ReportControl::text({1750, 146, 4250, 323}, QStringLiteral("Collection Summary")).font(arial(14)),
        ReportControl::rule({0, 620, bodyWidth, 0}, 10),
    };
    s.footer.at = {1000, 10005, bodyWidth, 167};
    s.footer.controls = {
        ReportControl::text({5177, 21, -1, -1}, QStringLiteral("Page #")).font(arial(8)),
        ReportControl::pageNumber({5552, 10, 375, 208}, QStringLiteral("s5")).font(arial(9)).right(),
    };

    // The figures, then what they leave out.
    std::vector<ReportControl> figures{heading(0, QStringLiteral("Collection: %1").arg(fileName_))};
    int y = 340;
    for (const CollectionSummary::Figure &f : summary_.figures()) {
        figures.push_back(text({0, y, 2100, 200}, f.label, 9, true));
        figures.push_back(text({2200, y, bodyWidth - 2200, 200}, f.shown));
        y += lineHeight;
    }
    for (const QString &remark : summary_.remarks()) {
        figures.push_back(ReportControl::text({0, y, bodyWidth, 200}, remark).font(arial(8, false, true)));
        y += lineHeight;
    }
    // The height follows the number of figures and remarks, with 200 left free before the chart.
    s.details.push_back(band(FIGURES, y + 200, figures));
    s.details.push_back(valueChart(summary_));
    s.details.push_back(growthChart(summary_));

    // The yellow box lies behind the column titles. Their left edges and widths are repeated in
    // the row band below, so a column has to be moved in both.
    s.details.push_back(band(MOSTVALUABLEHEAD, 600, {
        heading(0, QStringLiteral("The Ten Most Valuable")),
        ReportControl::box({0, 330, bodyWidth, 230}, Qt::black, lightYellow),
        columnHeading({60, 350, 1240, 190}, QStringLiteral("Value"), true),
        columnHeading({1450, 350, 2900, 190}, QStringLiteral("Keepsel")),
        columnHeading({4450, 350, 1500, 190}, QStringLiteral("Category")),
    }));
    // Picks the entry that printTable() has reached. Usable only while the list has entries: for
    // an empty one size() - 1 wraps round to a huge number, the index becomes 0 and at() throws.
    // printTable() prints no row band in that case.
    const auto valuable = [this] { return summary_.mostValuable.at(std::min(row_, summary_.mostValuable.size() - 1)); };
    s.details.push_back(band(MOSTVALUABLEROW, 230, {
        ReportControl::computed({60, 15, 1240, 200}, [valuable] { return SummaryText::amount(valuable().valueCents); }, QString()).font(arial(9)).right(),
        ReportControl::computed({1450, 15, 2900, 200}, [valuable] { const ValuableEntry e = valuable(); return SummaryText::entryName(e.name, e.series); }, QString()).font(arial(9)),
        ReportControl::computed({4450, 15, 1500, 200}, [valuable] { return valuable().category; }, QString()).font(arial(9)),
    }));

    s.details.push_back(band(LOANSHEAD, 600, {
        heading(0, QStringLiteral("Lent Out, Longest First")),
        ReportControl::box({0, 330, bodyWidth, 230}, Qt::black, lightYellow),
        columnHeading({60, 350, 900, 190}, QStringLiteral("Date Lent")),
        columnHeading({1050, 350, 1850, 190}, QStringLiteral("Lent To")),
        columnHeading({3000, 350, 2950, 190}, QStringLiteral("Keepsel")),
    }));
    // Works as `valuable` does, on the same row_: the two tables share one index, so they are
    // printed one after the other and never interleaved.
    const auto loan = [this] { return summary_.loans.at(std::min(row_, summary_.loans.size() - 1)); };
    s.details.push_back(band(LOANROW, 230, {
        ReportControl::computed({60, 15, 900, 200}, [loan] { return SummaryText::date(loan().dateLent); }, QString()).font(arial(9)),
        ReportControl::computed({1050, 15, 1850, 200}, [loan] { return loan().lentTo; }, QString()).font(arial(9)),
        ReportControl::computed({3000, 15, 2950, 200}, [loan] { const LoanEntry l = loan(); return SummaryText::entryName(l.name, l.series); }, QString()).font(arial(9)),
    }));

    s.details.push_back(band(SENTENCE, 300, {
        ReportControl::computed({60, 30, bodyWidth - 60, 200}, [this] { return sentence_; }, QString()).font(arial(9, false, true)),
    }));
    return s;
}

// `report` has to be open and built from this object's structure(), since the bands are chosen by
// its numbers and read its row_ and sentence_. The order of the calls is the order on paper.
void SummaryReport::printAll(Report &report)
{
    report.print(FIGURES);
    report.print(VALUECHART);
    report.print(GROWTHCHART);

    printTable(report, MOSTVALUABLEHEAD, SummaryText::Part::MostValuable,
               summary_.mostValuable.size(), MOSTVALUABLEROW);
    printTable(report, LOANSHEAD, SummaryText::Part::Loans, summary_.loans.size(), LOANROW);
}

void SummaryReport::printTable(Report &report, Band head, SummaryText::Part part, size_t rows,
                               Band row)
{
    report.print(head);
    // Set before SENTENCE is printed, because that band's control reads the member. The heading is
    // printed either way, so an empty table still shows its title with the reason beneath.
    sentence_ = SummaryText::whyEmpty(summary_, part);
    if (!sentence_.isEmpty())
        report.print(SENTENCE);
    // The loop counts in the member itself, as the row band's controls look up their entry by it:
    // three loans print LOANROW with row_ at 0, 1 and 2.
    for (row_ = 0; row_ < rows; ++row_)
        report.print(row);
    // The loop leaves row_ one past the last entry; back at 0 it points to the start of a list
    // again.
    row_ = 0;
}
