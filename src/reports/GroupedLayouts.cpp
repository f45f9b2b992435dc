// The layouts of the grouped reports (valuation, series checklist, insurance inventory),
// measured from their content once every entry is in: the amounts' columns as wide as the
// largest amount or sum they show with its currency, the dates' as wide as the dates, the
// columns of text sharing what is left and wrapping. Thousandths of an inch.
#include "ReportLayouts.h"

#include "print/ColumnLayout.h"
#include "summary/CollectionSummary.h"

#include <QtMath>

namespace
{

using namespace ReportParts;
using Family = ReportDefinition::Family;

// The printable strip runs from left to right with the same margin on both sides: 6000 - 5937 =
// 63. That leaves 5874 for columns and gaps together.
constexpr int bodyWidth = 6000;
constexpr int left = 63;
constexpr int right = 5937;
constexpr int gap = 90;
constexpr int lineHeight = 198;
// The captions start at captionTop and are 180 high, so they end at 925 + 180 = 1105. Moving or
// enlarging them past 1150 would push them out of the header.
constexpr int headerHeight = 1150;
constexpr int bodyTop = 1850;
constexpr int captionTop = 925;

// Columns are measured and their contents printed with these same three fonts. A control given
// another font must have its column measured in that font too, or its text may no longer fit.
const FontSpec plain = arial(9);
const FontSpec bold = arial(9, true);
const FontSpec grand = arial(10, true);

int widthOf(const FontSpec &font, const QString &text)
{
    // Rounded up before the spare 4 is added, so that the whole-number width is never below the
    // measured one: 512.3 becomes 513 + 4 = 517.
    return qCeil(reportTextWidth(font, text)) + 4;
}

// An amount a report prints: its sum in the display form; a stored text that is not an
// amount as it is; nothing for none.
QString shownAmount(const QString &stored)
{
    qint64 cents = 0;
    // Only a Number uses cents. Text that cannot be read as an amount is shown trimmed, and a
    // blank leaves the switch and prints as an empty string.
    switch (StoredAmount::read(stored, &cents)) {
    case StoredAmount::Reading::Number:
        return ReportText::amount(cents);
    case StoredAmount::Reading::NotANumber:
        return stored.trimmed();
    case StoredAmount::Reading::Blank:
        break;
    }
    return QString();
}

// The width the amounts' columns need: the largest amount, group sum and total, each in
// the font it prints in, and the caption.
int amountWidth(const ReportContent &content, const char *caption)
{
    // One sign serves all three measurements: when content.negative is set, a largest amount of
    // 123456 cents is measured as -123456, so the column has room for the minus sign as well.
    const qint64 sign = content.negative ? -1 : 1;
    // The fonts mirror where each figure prints: entries in plain, group sums in bold through
    // groupEnd, totals in grand through grandTotals. A smaller sum in a larger font can be the
    // widest of them, so each is measured on its own.
    return std::max({widthOf(bold, qs(caption)),
                     widthOf(plain, ReportText::amount(sign * content.largestAmount)),
                     widthOf(bold, ReportText::amount(sign * content.largestGroupSum)),
                     widthOf(grand, ReportText::amount(sign * content.largestTotal))});
}

int dateWidth(const ReportContent &content, const char *caption)
{
    // The caption sets the least width. When neither day is above 0 there is no date to measure
    // and the column stays as wide as its caption.
    int width = widthOf(bold, qs(caption));
    for (qint32 day : {content.earliestDay, content.latestDay})
        if (day > 0)
            width = std::max(width, widthOf(plain, SummaryText::date(QString::number(day))));
    return width;
}

// Shorthand for a control whose text comes from a function. The functions passed in this file keep
// pointers into the figures, so the figures must stay alive and in place for as long as the
// structure is used.
ReportControl computed(QRect at, std::function<QString()> value, const FontSpec &font)
{
    return ReportControl::computed(at, std::move(value), QString()).font(font);
}

// A column's caption; "…" ends it where the column is narrower (amounts of billions leave
// the columns of text little room).
ReportControl caption(const ColumnPlace &column, const char *text, bool alignRight = false)
{
    // heading() fills in the text first, because the next step shortens that text to the column.
    // It is measured in bold, as the captions are in amountWidth and dateWidth.
    ReportControl c = heading({column.x, captionTop, column.width, 180}, text, alignRight);
    c.textValue = elidedText(bold, c.textValue, column.width);
    return c;
}

// What a column of text that wraps needs at least: room for a word or two.
constexpr int leastText = 400;

// Title and subtitle; the collection file's name and the page of pages; the date of the
// values where the report has values; the captions' box.
void groupedHeader(ReportStructure &s, const ReportDefinition &def, const ReportFigures &figures)
{
    // The lambdas copy this pointer, not the figures, so the file name is read when the control is
    // evaluated and not when the layout is built.
    const ReportFigures *f = &figures;
    const QString pages = QStringLiteral("Page %1 of %2");
    // Room is reserved for five digits in both numbers, since the page count is not known here.
    // The file name gets the rest: with a pagesWidth of 1200 it is 5874 - 1200 - 90 = 4584 wide
    // and ends at 4647, one gap before the page numbers at 4737.
    const int pagesWidth = widthOf(plain, pages.arg(99999).arg(99999));
    // This assignment replaces whatever controls the header had, so everything appended to the
    // header has to come after it, the columns' captions included.
    s.header.controls = {
        title({760, 63, 2969, 406}),
        subtitle({3740, 146, def.subtitleWidth, 323}, def.subtitle),
        computed(
            {left, 480, right - left - pagesWidth - gap, lineHeight}, [f] { return f->fileName; },
            bold),
        ReportControl::pageOfPages({right - pagesWidth, 480, pagesWidth, lineHeight}, pages)
            .font(plain)
            .right(),
    };
    // At 690 and 198 high, this line ends at 888, just above the captions' box that starts at 900.
    // Reports without totals leave the space empty, so the captions stay at the same height in
    // every grouped report.
    if (def.totals())
        s.header.controls.push_back(computed(
            {left, 690, right - left, lineHeight}, [] { return ReportText::valuesAsOf(); }, plain));
    // The box begins 25 above the captions and, at 230 high, ends 25 below them: 900 to 1130
    // around 925 to 1105.
    s.header.controls.push_back(headingBox(captionTop - 25, 230));
    s.footer.controls.clear(); // the header numbers the pages
}

// The start shared by the three layouts: a frame with its header filled and its footer emptied.
// Each layout then adds its own captions to the header and its bands to the details.
ReportStructure groupedFrame(const ReportDefinition &def, const ReportFigures &figures)
{
    ReportStructure s = frame(headerHeight, bodyTop);
    groupedHeader(s, def, figures);
    return s;
}

// A group's heading: its title, with "(continued)" over a page break.
ReportBand groupHeading(int number, const ReportFigures::Group *g, const QString &prefix, int x,
                        const FontSpec &font, int height)
{
    // The heading keeps the pointer to its group and reads the title and the continued flag when
    // it is evaluated, so one band serves every group that passes through the same slot. The
    // prefix is copied into the lambda, as the caller's string is a temporary.
    ReportBand band;
    band.number = number;
    band.at = {0, 0, bodyWidth, height};
    band.controls = {computed(
                         {x, 90, right - x, 240},
                         [g, prefix] {
                             return prefix + g->title +
                                    (g->continued ? QStringLiteral(" (continued)") : QString());
                         },
                         font)
                         .wrap(0)};
    return band;
}

// A band of sums: what was counted on the left (wrapping), then the label ending before
// the purchase prices' column, and the sums in the amounts' columns.
ReportBand sumsBand(int number, const ColumnPlace &price, const ColumnPlace &value,
                    ReportControl line, int y, const FontSpec &font,
                    std::function<QString()> counted, const QString &label,
                    std::function<ReportTotals()> sums)
{
    // The label is placed backwards from the price column. With price.x at 4200 and a label 900
    // wide, it starts at 4200 - 90 - 900 = 3210, and the counted text gets 3210 - 90 - 63 = 3057.
    // Wide amounts push the label left, and the counted text is then held at 300 at least.
    const int labelWidth = widthOf(font, label);
    const int labelLeft = price.x - gap - labelWidth;
    ReportBand band;
    band.number = number;
    // The sums' line is 198 high, which leaves 102 under it. grandTotals sets a greater height
    // afterwards for the lines it adds.
    band.at = {0, 0, bodyWidth, y + 300};
    // Each amount calls sums() for itself when it is evaluated, so both show the totals as they
    // stand at that moment, not as they were while the layout was built.
    band.controls = {
        std::move(line),
        computed({left, y, std::max(300, labelLeft - gap - left), lineHeight}, std::move(counted),
                 font)
            .wrap(0),
        ReportControl::text({labelLeft, y, labelWidth, lineHeight}, label).font(font),
        computed(
            {price.x, y, price.width, lineHeight},
            [sums] { return ReportText::amount(sums().PURPRICE); }, font)
            .right(),
        computed(
            {value.x, y, value.width, lineHeight},
            [sums] { return ReportText::amount(sums().VALUE); }, font)
            .right(),
    };
    return band;
}

// Closes a group or subgroup. Its rule starts 1200 left of the price column and ends with the
// value column: for price.x 4200 and a right edge of 5937, it starts at 3000 and is 1737 + 1200 =
// 2937 long. The group must still hold its own title and totals when this band is evaluated.
ReportBand groupEnd(int number, const ColumnPlace &price, const ColumnPlace &value,
                    const ReportFigures::Group *g, const QString &label)
{
    return sumsBand(
        number, price, value,
        ReportControl::rule({price.x - 1200, 40, value.right() - price.x + 1200, 0}, ruleWidth), 90,
        bold,
        [g] { return g->title + QStringLiteral(": ") + ReportText::entries(g->totals.entries); },
        label, [g] { return g->totals; });
}

// The grand totals and what they leave out.
ReportBand grandTotals(const ColumnPlace &price, const ColumnPlace &value,
                       const ReportFigures &figures, const QString &counted, bool photos)
{
    const ReportFigures *f = &figures;
    ReportBand band = sumsBand(
        TotalsBand, price, value, ReportControl::rule({10, 60, 5979, 0}, outlineWidth), 130, grand,
        [f, counted] { return counted + ReportText::entries(f->totals.entries); },
        QStringLiteral("Grand total"), [f] { return f->totals; });
    // Each further line is a function of its own, so that the loop below can place however many
    // there are and the band's height follows from their number.
    std::vector<std::function<QString()>> lines{
        [f] {
            return QStringLiteral("Entries without a value: %1")
                .arg(SummaryText::count(f->totals.withoutValue()));
        },
        [f] {
            return QStringLiteral("Entries without a purchase price: %1")
                .arg(SummaryText::count(f->totals.withoutPrice()));
        },
    };
    // The photo count is asked for only by the inventory; the valuation passes false.
    if (photos)
        lines.push_back([f] {
            return QStringLiteral("Entries without a photo: %1")
                .arg(SummaryText::count(f->withoutPhoto));
        });
    // The sums' line ends at 130 + 198 = 328, so these lines start clear of it. The step of 210
    // leaves 12 between lines that are 198 high.
    int y = 420;
    for (auto &line : lines) {
        band.controls.push_back(computed({left, y, right - left, lineHeight}, line, plain));
        y += 210;
    }
    // Replaces the height set by sumsBand, which covers the sums alone. Two lines end the loop
    // with y at 840 and give 900; three give 1050 + 60 = 1110.
    band.at.setHeight(y + 60);
    return band;
}

ReportStructure valuation(const ReportDefinition &def, const ReportFigures &figures,
                          const ReportContent &content)
{
    ReportStructure s = groupedFrame(def, figures);
    // The three columns of text have weights 5, 4 and 2; the weight 0 keeps the date and the
    // amounts at their measured widths. Five gaps take 450 of the 5874, so the six columns share
    // 5424.
    const std::vector<ColumnPlace> c = layOutColumns({{leastText, 5},
                                                      {leastText, 4},
                                                      {leastText, 2},
                                                      {dateWidth(content, "Purchased"), 0},
                                                      {amountWidth(content, "Price"), 0},
                                                      {amountWidth(content, "Value"), 0}},
                                                     left, right - left, gap);
    // These names follow the order of the list above. A column inserted there shifts every index
    // after it.
    const ColumnPlace &name = c[0], &series = c[1], &condition = c[2], &date = c[3], &price = c[4],
                      &value = c[5];
    s.header.controls.push_back(caption(name, "Name"));
    s.header.controls.push_back(caption(series, "Series and Number"));
    s.header.controls.push_back(caption(condition, "Condition"));
    s.header.controls.push_back(caption(date, "Purchased"));
    // Right-aligned like the amounts beneath, so that caption and figures end on the same edge.
    s.header.controls.push_back(caption(price, "Price", true));
    s.header.controls.push_back(caption(value, "Value", true));

    const ReportFigures *f = &figures;
    s.details.push_back(groupHeading(GroupHeadingBand, &figures.groups[0], QString(), left,
                                     arial(11, true, false, darkRed), 360));
    // One band describes every entry: its controls read figures.entry, which has to hold the
    // current entry when the band is evaluated. The line of text runs from 20 to 218, inside the
    // 230.
    ReportBand line;
    line.number = EntryBand;
    line.at = {0, 0, bodyWidth, 230};
    line.controls = {
        ReportControl::field({name.x, 20, name.width, lineHeight}, figures.entry.NAME, QString())
            .font(plain)
            .wrap(0),
        computed(
            {series.x, 20, series.width, lineHeight},
            [f] {
                // The number is joined to its series only when there is one: series "Birds" with
                // number "12" gives "Birds #12", with a blank number just "Birds".
                const QString number = f->entry.SERIESNUM.trimmed();
                return number.isEmpty() ? f->entry.SERIES.trimmed()
                                        : f->entry.SERIES.trimmed() + QStringLiteral(" #") + number;
            },
            plain)
            .wrap(2),
        ReportControl::field({condition.x, 20, condition.width, lineHeight},
                             figures.entry.CONDITION, QString())
            .font(plain)
            .wrap(2),
        computed(
            {date.x, 20, date.width, lineHeight},
            [f] { return SummaryText::date(f->entry.PURDATE); }, plain),
        computed(
            {price.x, 20, price.width, lineHeight}, [f] { return shownAmount(f->entry.PURPRICE); },
            plain)
            .right(),
        computed(
            {value.x, 20, value.width, lineHeight}, [f] { return shownAmount(f->entry.VALUE); },
            plain)
            .right(),
        ReportControl::image({left, 250, 900, 675}, [f] { return f->photo; }),
    };
    s.details.push_back(line);
    // The end band points at the same group as the heading, groups[0], as the valuation has a
    // single level of grouping.
    s.details.push_back(
        groupEnd(GroupEndBand, price, value, &figures.groups[0], QStringLiteral("Category total")));
    s.details.push_back(
        grandTotals(price, value, figures, QStringLiteral("All categories: "), false));
    return s;
}

ReportStructure inventory(const ReportDefinition &def, const ReportFigures &figures,
                          const ReportContent &content)
{
    ReportStructure s = groupedFrame(def, figures);
    constexpr int photoWidth = 900, photoHeight = 675;
    // The text begins after the photo and a gap, at 63 + 900 + 90 = 1053, which leaves 4884 for
    // the four columns. Only the entry's column is flexible and takes what the date and the
    // amounts do not need.
    const int textLeft = left + photoWidth + gap;
    const std::vector<ColumnPlace> c = layOutColumns({{leastText, 1},
                                                      {dateWidth(content, "Purchased"), 0},
                                                      {amountWidth(content, "Price"), 0},
                                                      {amountWidth(content, "Value"), 0}},
                                                     textLeft, right - textLeft, gap);
    const ColumnPlace &entry = c[0], &date = c[1], &price = c[2], &value = c[3];
    // A plain heading is enough here: the photo column has a fixed width and never shrinks with
    // the amounts, unlike the ones that go through caption().
    s.header.controls.push_back(heading({left, captionTop, photoWidth, 180}, "Photo"));
    s.header.controls.push_back(caption(entry, "Entry"));
    s.header.controls.push_back(caption(date, "Purchased"));
    s.header.controls.push_back(caption(price, "Price", true));
    s.header.controls.push_back(caption(value, "Value", true));

    const ReportFigures *f = &figures;
    s.details.push_back(groupHeading(GroupHeadingBand, &figures.groups[0],
                                     QStringLiteral("Location: "), left,
                                     arial(11, true, false, darkRed), 360));
    // The inner level: groups[1] is the category within the location in groups[0]. It is set 150
    // further right and in a smaller font to show the nesting.
    s.details.push_back(groupHeading(SubgroupHeadingBand, &figures.groups[1],
                                     QStringLiteral("Category: "), left + 150, arial(10, true),
                                     320));
    // Labelled parts of a line, those with nothing to say left out.
    auto parts = [](std::initializer_list<std::pair<const char *, QString>> labelled) {
        // Blank texts are dropped together with their labels: a series "Birds #12" with an empty
        // maker gives "Series: Birds #12", and when all are blank the result is empty. The
        // separator stands only between parts that are shown.
        QStringList shown;
        for (const auto &[label, text] : labelled)
            if (!text.trimmed().isEmpty())
                shown << qs(label) + text.trimmed();
        return shown.join(QStringLiteral("    "));
    };
    ReportBand line;
    line.number = EntryBand;
    line.at = {0, 0, bodyWidth, 790};
    line.controls = {
        ReportControl::rule({10, 10, 5979, 0}, ruleWidth),
        ReportControl::image({left, 50, photoWidth, photoHeight}, [f] { return f->photo; }),
        ReportControl::field({entry.x, 50, entry.width, lineHeight}, figures.entry.NAME, QString())
            .font(bold)
            .wrap(0),
        computed(
            {entry.x, 270, entry.width, lineHeight},
            [f, parts] {
                // The " #" needs both halves. When either is blank, series + number is simply the
                // other one, so "12" without a series prints as "12".
                const QString number = f->entry.SERIESNUM.trimmed();
                const QString series = f->entry.SERIES.trimmed();
                return parts({{"Series: ", number.isEmpty() || series.isEmpty()
                                               ? series + number
                                               : series + QStringLiteral(" #") + number},
                              {"Maker: ", f->entry.MANUF}});
            },
            plain)
            .wrap(0),
        computed(
            {entry.x, 480, entry.width, lineHeight},
            [f, parts] {
                return parts({{"Condition: ", f->entry.CONDITION}});
            },
            plain)
            .wrap(0),
        computed(
            {date.x, 50, date.width, lineHeight},
            [f] { return SummaryText::date(f->entry.PURDATE); }, plain),
        computed(
            {price.x, 50, price.width, lineHeight}, [f] { return shownAmount(f->entry.PURPRICE); },
            plain)
            .right(),
        computed(
            {value.x, 50, value.width, lineHeight}, [f] { return shownAmount(f->entry.VALUE); },
            plain)
            .right(),
        ReportControl::textBlock({textLeft, 690, right - textLeft, 52}, figures.entry.DESCRIPTION)
            .font(arial(8, false, true)),
    };
    s.details.push_back(line);
    // The ends come in the reverse order of the headings: the category closes before the location
    // that contains it.
    s.details.push_back(groupEnd(SubgroupEndBand, price, value, &figures.groups[1],
                                 QStringLiteral("Category total")));
    s.details.push_back(
        groupEnd(GroupEndBand, price, value, &figures.groups[0], QStringLiteral("Location total")));
    s.details.push_back(
        grandTotals(price, value, figures, QStringLiteral("All locations: "), true));
    return s;
}

ReportStructure checklist(const ReportDefinition &def, const ReportFigures &figures,
                          const ReportContent &content)
{
    ReportStructure s = groupedFrame(def, figures);
    // The number is measured in bold and the year in plain, the fonts their fields print in below.
    // The name and the category share the remaining width with weights 3 and 2.
    const std::vector<ColumnPlace> c = layOutColumns(
        {{std::max(widthOf(bold, QStringLiteral("Number")), widthOf(bold, content.widestNumber)),
          0},
         {leastText, 3},
         {leastText, 2},
         {std::max(widthOf(bold, QStringLiteral("Year")), widthOf(plain, content.widestYear)), 0}},
        left, right - left, gap);
    const ColumnPlace &number = c[0], &name = c[1], &category = c[2], &year = c[3];
    s.header.controls.push_back(caption(number, "Number", true));
    s.header.controls.push_back(caption(name, "Name"));
    s.header.controls.push_back(caption(category, "Category"));
    s.header.controls.push_back(caption(year, "Year", true));
    s.details.push_back(groupHeading(GroupHeadingBand, &figures.groups[0], QString(), left,
                                     arial(11, true, false, darkRed), 360));

    ReportBand line;
    line.number = EntryBand;
    line.at = {0, 0, bodyWidth, 230};
    line.controls = {
        ReportControl::field({number.x, 20, number.width, lineHeight}, figures.entry.SERIESNUM,
                             QString())
            .font(bold)
            .right(),
        ReportControl::field({name.x, 20, name.width, lineHeight}, figures.entry.NAME, QString())
            .font(plain)
            .wrap(0),
        ReportControl::field({category.x, 20, category.width, lineHeight}, figures.entry.CATEGORY,
                             QString())
            .font(plain)
            .wrap(2),
        ReportControl::field({year.x, 20, year.width, lineHeight}, figures.entry.YEAR, QString())
            .font(plain)
            .right(),
    };
    s.details.push_back(line);

    // A line between entries that announces the other numbers. It starts at the name's column, in
    // line with the names.
    ReportBand apart;
    apart.number = OtherNumbersBand;
    apart.at = {0, 0, bodyWidth, 260};
    apart.controls = {ReportControl::text({name.x, 40, N, N}, QStringLiteral("Other numbers:"))
                          .font(arial(9, false, true))};
    s.details.push_back(apart);

    const ReportFigures *f = &figures;
    // This report has no sums, so its group ends with text instead: the missing numbers and, below
    // them, what is held. It uses GroupEndBand like the other layouts but adds no TotalsBand.
    ReportBand summary;
    summary.number = GroupEndBand;
    summary.at = {0, 0, bodyWidth, 560};
    summary.controls = {
        ReportControl::rule({left, 40, right - left, 0}, ruleWidth),
        ReportControl::textBlock({name.x, 90, right - name.x, lineHeight}, figures.missing)
            .font(plain),
        computed(
            {name.x, 320, right - name.x, lineHeight}, [f] { return f->held; }, bold),
    };
    s.details.push_back(summary);
    return s;
}

} // namespace

// Picks the layout by the report's family. A family without a measured layout here falls through
// to fixedStructure, which gets no content because nothing is measured for it.
ReportStructure groupedStructure(const ReportDefinition &definition, const ReportFigures &figures,
                                 const ReportContent &content)
{
    switch (definition.family) {
    case Family::Valuation:
        return valuation(definition, figures, content);
    case Family::Inventory:
        return inventory(definition, figures, content);
    case Family::Checklist:
        return checklist(definition, figures, content);
    default:
        break;
    }
    return fixedStructure(definition, figures);
}
