// The reports of the Reports menu and the fixed layouts of the first sixteen.
// Positions and sizes are thousandths of an inch; N marks a natural size.
#include "ReportLayouts.h"

#include "summary/CollectionSummary.h"

#include <QtMath>

namespace ReportParts
{

// ReportLayouts.h, included above, declares both colours extern. Without that declaration a const
// at namespace scope would be private to this file, and other files using the colours would fail
// to link.
const QColor darkRed(128, 0, 0);
const QColor lightYellow(255, 255, 128);

FontSpec arial(int points, bool bold, bool italic, QColor color)
{
    return FontSpec{QStringLiteral("Arial"), points, bold, italic, color};
}

// Each byte is read as one Latin-1 character, so the layout texts and pictures passed here should
// stay plain ASCII; a UTF-8 accented letter would come out as two characters.
QString qs(const char *text)
{
    return QString::fromLatin1(text);
}

ReportControl title(QRect at)
{
    // The text ends in a dash because the subtitle is a separate control placed right after it. In
    // the two-line header the title ends at 760 + 2969 = 3729 and the subtitle starts at 3740, so
    // moving one means moving the other.
    return ReportControl::text(at, QStringLiteral("Trovella - ")).font(arial(20, true, true, darkRed));
}

ReportControl subtitle(QRect at, const char *text)
{
    return ReportControl::text(at, qs(text)).font(arial(14));
}

ReportControl headingBox(int y, int height)
{
    // Runs from 10 to 5989 across the 6000 wide band, the same span as rule(), so the heading box
    // and the lines between entries share their left and right ends.
    return ReportControl::box({10, y, 5979, height}, Qt::black, lightYellow);
}

ReportControl heading(QRect at, const char *text, bool right)
{
    // The caption is filled with the same yellow as headingBox(), so its own background does not
    // show as a patch inside the box.
    ReportControl c = ReportControl::text(at, qs(text)).font(arial(9, true)).fill(lightYellow);
    if (right)
        c.right();
    return c;
}

ReportControl rule()
{
    return ReportControl::rule({10, 10, 5979, 0}, ruleWidth);
}

ReportBand footer()
{
    ReportBand band;
    band.at = {1000, 10005, 6000, 167};
    band.controls = {
        ReportControl::text({5177, 21, N, N}, QStringLiteral("Page #")).font(arial(8)),
        ReportControl::pageNumber({5552, 10, 375, 208}, QStringLiteral("s5"))
            .font(arial(9))
            .right(),
    };
    return band;
}

// Gives the parts the layouts share; header controls and detail bands are left empty for the
// caller to add. The header starts at 600, so bodyTop must be beyond 600 plus its height: 600 +
// 1219 = 1819 fits above the default 2000, while the 1760 high header of allFields() reaches 2360
// and therefore passes 2500.
ReportStructure frame(int headerHeight, int bodyTop)
{
    ReportStructure s;
    s.text = QString(); // every report's job has an empty document name
    s.body = {1000, bodyTop, 6000, 8000};
    s.header.at = {1000, 600, 6000, headerHeight};
    s.footer = footer();
    return s;
}

// The rule is the band's first control and lies at its top, so it separates an entry from what is
// printed above it. Callers append their fields after it and choose a height that covers their
// last line.
ReportBand detail(int height)
{
    ReportBand band;
    band.number = EntryBand;
    band.at = {0, 0, 6000, height};
    band.controls.push_back(rule());
    return band;
}

} // namespace ReportParts

namespace
{

using namespace ReportParts;
using Family = ReportDefinition::Family;
using R = TrovelRecord;

// A field of the collection record; bold when it is the report's sort field.
struct FieldRow {
    QRect at;
    // A pointer to member rather than a text, so that one row serves two purposes: fieldOf() reads
    // the entry's value through it, and addFields() compares it with the report's sort field.
    QString TrovelRecord::*field;
    const char *picture;
    bool right = false;
};

ReportControl fieldOf(const FieldRow &row, const ReportFigures &figures, bool bold)
{
    // The value is taken through the member pointer from figures.entry, the entry the bands show,
    // and bold is decided by the caller because a row does not know which report it is in.
    ReportControl c = ReportControl::field(row.at, figures.entry.*(row.field), qs(row.picture))
                          .font(arial(9, bold));
    if (row.right)
        c.right();
    return c;
}

// Appends the rows in the order given, after whatever the band already holds. Bold follows from
// comparing member pointers, not texts, so two fields with equal contents are not confused; a null
// boldField would match no row and leave them all regular.
void addFields(ReportBand &band, const std::vector<FieldRow> &rows,
               QString TrovelRecord::*boldField, const ReportFigures &figures)
{
    for (const FieldRow &row : rows)
        band.controls.push_back(fieldOf(row, figures, row.field == boldField));
}

// The rows of the line families' first two lines: name, series and series number, then
// category and manufacturer; `more` after them. The two-line layouts start at 63 with the
// category at 250, the three-line ones (and the value report) at 73 and 260.
std::vector<FieldRow> entryRows(int left, int categoryTop, std::initializer_list<FieldRow> more)
{
    // Just the name and category follow `left` and `categoryTop`; the other places are fixed. The
    // series number ends at 4833 + 1104 = 5937 and the year at 4844 + 1094 = 5938, which gives the
    // right-aligned values a common edge that the captions above them also keep.
    std::vector<FieldRow> rows{
        {{left, 73, 2417, 208}, &R::NAME, "s45"},
        {{2583, 73, 2146, 208}, &R::SERIES, "s35"},
        {{4833, 73, 1104, 208}, &R::SERIESNUM, "s15", true},
        {{left, categoryTop, 2406, 208}, &R::CATEGORY, "s30"},
        {{2583, 250, 2135, 208}, &R::MANUF, "s35"},
    };
    rows.insert(rows.end(), more);
    return rows;
}

// The year at the end of the second line.
const FieldRow yearRow{{4844, 250, 1094, 208}, &R::YEAR, "s20", true};

// The headings over entryRows, added to a header's controls.
void addEntryHeadings(std::vector<ReportControl> &controls, int left, int categoryHeight)
{
    // The year's caption is left to the callers, because its place differs: the two-line and
    // three-line headers put it at the right of the second line, while the value report shows the
    // value there and moves the year to the third line.
    controls.push_back(heading({left, 563, N, N}, "Name"));
    controls.push_back(heading({2583, 563, N, N}, "Series"));
    controls.push_back(heading({4813, 563, 1125, 208}, "Series Number", true));
    controls.push_back(heading({left, 740, 667, categoryHeight}, "Category"));
    controls.push_back(heading({2583, 740, 938, 208}, "Manufacturer"));
}

// ---- the seven layout families ----

// Header of the two-line family (and of the description family).
void twoLineHeader(ReportStructure &s, const ReportDefinition &def)
{
    // This assignment replaces the header's whole control list, so it has to come before
    // addEntryHeadings() and the year caption, which append to it.
    s.header.controls = {
        title({760, 63, 2969, 406}),
        subtitle({3740, 146, def.subtitleWidth, 323}, def.subtitle),
        headingBox(521, 448),
    };
    addEntryHeadings(s.header.controls, 63, 208);
    s.header.controls.push_back(heading({5667, 740, N, N}, "Year", true));
}

// The band height of 458 is exactly where the second line ends, 250 + 208. A further line of
// fields would need a taller band as well as its rows.
ReportStructure twoLine(const ReportDefinition &def, const ReportFigures &figures)
{
    ReportStructure s = frame(802);
    twoLineHeader(s, def);
    ReportBand band = detail(458);
    addFields(band, entryRows(63, 250, {yearRow}), def.sortField, figures);
    s.details.push_back(band);
    return s;
}

// One layout for the four reports whose sort field has no place in the first two lines: that field
// gets a third line of its own, and def.sortField picks its caption, its place and its value.
ReportStructure threeLine(const ReportDefinition &def, const ReportFigures &figures)
{
    ReportStructure s = frame(1219);
    const bool location = def.sortField == &R::LOCATION;
    // The captions run one behind the member names: CUSTOM1 is shown as Stock Number, CUSTOM2 as
    // Custom1 and CUSTOM3 as Custom2. Report 20, for example, sorts by CUSTOM2 and prints the
    // caption Custom1. The catalogue rows and allFields() use the same pairing, so a change here
    // must be made there too.
    const char *third = def.sortField == &R::CUSTOM1 ? "Stock Number"
        : def.sortField == &R::CUSTOM2               ? "Custom1"
        : def.sortField == &R::CUSTOM3               ? "Custom2"
                                                     : "Location";
    s.header.controls = {
        title({760, 63, 2969, 406}),
        subtitle({3740, 146, def.subtitleWidth, 323}, def.subtitle),
        headingBox(521, 573),
    };
    // Outside the location report the category caption is 177 high, so that it ends at 740 + 177 =
    // 917, just where the third caption begins.
    addEntryHeadings(s.header.controls, 73, location ? 208 : 177);
    s.header.controls.push_back(heading({5667, 740, N, N}, "Year", true));
    s.header.controls.push_back(location ? heading({73, 906, 656, 156}, third)
                                         : heading({73, 917, def.sortField == &R::CUSTOM1 ? 917 : 656, 156}, third));
    ReportBand band = detail(635);
    // The third row holds the sort field itself, so it is the one addFields() makes bold; none of
    // the rows before it carries a field that this family sorts by.
    addFields(band,
              entryRows(73, 260,
                        {
                            yearRow,
                            location ? FieldRow{{73, 448, 1531, 198}, &R::LOCATION, "s18"}
                                     : FieldRow{{73, 448, 2625, 198}, def.sortField, "s35"},
                        }),
              def.sortField, figures);
    s.details.push_back(band);
    return s;
}

ReportStructure value(const ReportDefinition &def, const ReportFigures &figures)
{
    ReportStructure s = frame(1219);
    s.header.controls = {
        title({969, 63, 2969, 406}),
        subtitle({3948, 146, def.subtitleWidth, 323}, def.subtitle),
        headingBox(521, 573),
    };
    addEntryHeadings(s.header.controls, 73, 177);
    s.header.controls.push_back(heading({5281, 740, 656, 156}, "Value", true));
    s.header.controls.push_back(heading({73, 906, 396, 156}, "Year"));
    s.header.controls.push_back(heading({4958, 896, 979, 167}, "Purchase Price", true));
    ReportBand band = detail(635);
    // The purchase price's natural place ends where the value's does; it gets the room
    // to its left, so that an amount of any size keeps clear of the year.
    addFields(band,
              entryRows(73, 260,
                        {
                            {{4844, 250, 1094, 208}, &R::VALUE, "N$9.2B", true},
                            {{73, 448, 1844, 198}, &R::YEAR, "s20"},
                            {{2583, 427, 3355, 198}, &R::PURPRICE, "N$9.2B", true},
                        }),
              def.sortField, figures);
    s.details.push_back(band);
    // The totals are turned into text and measured during this call, so figures.totals and
    // figures.remarks must be complete before the structure is built; later changes to them do not
    // reach this band.
    s.details.push_back(valueTotalsBand(figures));
    return s;
}

// The loan family, and with the given and date-given fields the gift family.
ReportStructure loan(const ReportDefinition &def, const ReportFigures &figures)
{
    // Both families share all places and differ in two captions and two fields. The sort field is
    // one of those two, so either the person or the date on the second line prints bold: report 25
    // stresses LENTTO, report 26 DATELENT.
    const bool gift = def.family == Family::Gift;
    ReportStructure s = frame(1073);
    s.header.controls = {
        title({719, 73, 2979, 406}),
        subtitle({3698, 156, def.subtitleWidth, 250}, def.subtitle),
        headingBox(521, 521),
        heading({63, 583, N, N}, "Name"),
        heading({5375, 583, N, N}, "Category"),
        heading({63, 813, 625, 208}, gift ? "Given To" : "Lent To"),
        heading({5000, 813, 906, 208}, gift ? "Date Given" : "Date Lent", true),
    };
    ReportBand band = detail(510);
    // The category and the date are right-aligned to one edge, 3896 + 2010 = 4229 + 1677 = 5906,
    // which is also where the date's caption ends, 5000 + 906.
    addFields(band,
              {
                  {{63, 73, 3385, 208}, &R::NAME, "s45"},
                  {{3896, 73, 2010, 208}, &R::CATEGORY, "s24", true},
                  {{63, 281, 3010, 198}, gift ? &R::GIVENTO : &R::LENTTO, "s35"},
                  {{4229, 271, 1677, 208}, gift ? &R::DATEGIVEN : &R::DATELENT, "d1", true},
              },
              def.sortField, figures);
    s.details.push_back(band);
    return s;
}

ReportControl descriptionLabel(QRect at)
{
    return ReportControl::text(at, QStringLiteral("Description:")).font(arial(9, false, true));
}

ReportControl descriptionBlock(QRect at, const ReportFigures &figures)
{
    return ReportControl::textBlock(at, figures.entry.DESCRIPTION).font(arial(8, false, true));
}

// The two-line layout with the description below it. The second line ends at 458, the label stands
// at 490 to 667 and the text starts at 688, so a change to the upper lines has to move the label
// and the text along.
ReportStructure description(const ReportDefinition &def, const ReportFigures &figures)
{
    ReportStructure s = frame(802);
    twoLineHeader(s, def);
    ReportBand band = detail(760);
    addFields(band, entryRows(63, 250, {yearRow}), def.sortField, figures);
    band.controls.push_back(descriptionLabel({135, 490, 865, 177}));
    band.controls.push_back(descriptionBlock({135, 688, 5698, 52}, figures));
    s.details.push_back(band);
    return s;
}

// The main photo of the entry printed, from its small copy, in `at` below what the band
// holds; entries without one leave no room for it.
ReportControl photo(QRect at, const ReportFigures &figures)
{
    // The function keeps a pointer to the figures and reads the photo when it is called, so one
    // structure can show a different photo for each entry. The figures object must therefore stay
    // alive, at the same address, as long as the structure is used.
    const ReportFigures *f = &figures;
    return ReportControl::image(at, [f] { return f->photo; });
}

ReportStructure allFields(const ReportDefinition &def, const ReportFigures &figures)
{
    ReportStructure s = frame(1760, 2500);
    // Captions and fields are tied together by position alone: the caption lines from 563 down to
    // 1521 stand in the same order and columns as the field lines from 73 to 938 in the band
    // below. Moving or swapping a field means doing the same to its caption here.
    s.header.controls = {
        title({760, 63, 2969, 406}),
        subtitle({3740, 146, def.subtitleWidth, 323}, def.subtitle),
        headingBox(542, 1167),
        heading({63, 563, N, N}, "Name"),
        heading({2583, 563, N, N}, "Series"),
        heading({4813, 552, 1125, 208}, "Series Number", true),
        heading({63, 750, 667, 208}, "Category"),
        heading({2583, 750, 938, 208}, "Manufacturer"),
        heading({5667, 760, 271, 188}, "Year", true),
        heading({63, 938, N, N}, "Location"),
        heading({2583, 938, 1083, 198}, "Stock Number"),
        heading({4854, 938, 1083, 198}, "Purchased From", true),
        heading({63, 1135, N, N}, "Condition"),
        heading({2583, 1135, N, N}, "Custom1"),
        heading({4542, 1135, 1396, 198}, "Purchased Date", true),
        heading({63, 1333, N, N}, "Artist"),
        heading({2583, 1333, N, N}, "Custom2"),
        heading({4604, 1333, 1333, 198}, "Purchased Price", true),
        heading({5604, 1521, 333, 167}, "Value", true),
    };
    ReportBand band = detail(1365);
    // The purchase price starts at 4468 because the CUSTOM3 field on its line ends at 2583 + 1844
    // = 4427. The value has no neighbour on its line apart from the left column, so it can reach
    // back to 2583.
    addFields(band,
              {
                  {{63, 73, 2417, 208}, &R::NAME, "s45"},
                  {{2583, 73, 2146, 167}, &R::SERIES, "s35"},
                  {{4833, 73, 1104, 167}, &R::SERIESNUM, "s15", true},
                  {{63, 250, 2406, 208}, &R::CATEGORY, "s30"},
                  {{2583, 250, 2135, 167}, &R::MANUF, "s35"},
                  {{4844, 250, 1094, 208}, &R::YEAR, "s20", true},
                  {{63, 427, N, N}, &R::LOCATION, "s18"},
                  {{2583, 427, 1813, 198}, &R::CUSTOM1, "s35"},
                  {{4469, 427, 1469, 198}, &R::PURFROM, "s35", true},
                  {{63, 594, N, N}, &R::CONDITION, "s18"},
                  {{2583, 594, 1823, 198}, &R::CUSTOM2, "s35"},
                  {{4990, 594, 948, 198}, &R::PURDATE, "d1", true},
                  {{63, 760, N, N}, &R::ARTIST, "s30"},
                  {{2583, 771, 1844, 198}, &R::CUSTOM3, "s35"},
                  // The amounts end where their places end and get the room to their left.
                  {{4468, 760, 1469, 198}, &R::PURPRICE, "N$9.2B", true},
                  {{2583, 938, 3355, 198}, &R::VALUE, "N$9.2B", true},
              },
              def.sortField, figures);
    band.controls.push_back(descriptionLabel({208, 1073, N, N}));
    band.controls.push_back(descriptionBlock({208, 1260, 5615, 52}, figures));
    band.controls.push_back(photo({208, 1380, 1800, 1350}, figures));
    s.details.push_back(band);
    return s;
}

} // namespace

// The list is built on the first call and never changes afterwards, so references and pointers to
// its rows stay valid while the program runs, and the lookups below can hand them out.
const std::vector<ReportDefinition> &reportDefinitions()
{
    // Values are matched to the members of ReportDefinition by position, so a new member belongs
    // at the end of the struct, with a default. Rows that stop early take the defaults: no
    // nothingToPrint text, no grouping, not by series number. Control numbers and names must be
    // unique, since the lookups return the first match.
    static const std::vector<ReportDefinition> all = {
        {13, "JUSTNAMEREPORT", "Print Sorted by Name", R::NAMEKEYKEY, "By Name", 1104,
         Family::TwoLine, &R::NAME},
        {14, "JUSTSERIESREPORT", "Print Sorted by Series", R::SERIESKEYKEY, "By Series", 1177,
         Family::TwoLine, &R::SERIES, "No entry has a Series."},
        {15, "JUSTCATEGORYREPORT", "Print Sorted by Category", R::CATEGORYKEY, "By Category", 1177,
         Family::TwoLine, &R::CATEGORY, "No entry has a Category."},
        {16, "JUSTMANUFREPORT", "Print Sorted by Manufacturer", R::MANUFKEY, "By Manufacturer",
         1698, Family::TwoLine, &R::MANUF, "No entry has a Manufacturer."},
        {17, "JUSTYEARREPORT", "Print Sorted by Year", R::YEARKEY, "By Year", 1177, Family::TwoLine,
         &R::YEAR, "No entry has a Year."},
        {18, "JUSTLOCATIONREPORT", "Print Sorted by Location", R::LOCATIONKEY, "By Location", 1177,
         Family::ThreeLine, &R::LOCATION, "No entry has a Location."},
        {19, "JUSTCUSTOM1REPORT", "Print Sorted by Stock #", R::CUSTOM1KEY, "By Stock Number", 1698,
         Family::ThreeLine, &R::CUSTOM1, "No entry has a Stock #."},
        {20, "JUSTCUSTOM2REPORT", "Print Sorted by Custom1", R::CUSTOM2KEY, "By Custom1", 1177,
         Family::ThreeLine, &R::CUSTOM2, "No entry has a Custom1."},
        {21, "JUSTCUSTOM3REPORT", "Print Sorted by Custom2", R::CUSTOM3KEY, "By Custom2", 1177,
         Family::ThreeLine, &R::CUSTOM3, "No entry has a Custom2."},
        {22, "NAMEREPORT", "Print Sorted by Name - All Fields Included", R::NAMEKEYKEY, "By Name",
         1104, Family::AllFields, &R::NAME},
        {23, "NAMEREVIEWREPORT", "Print Sorted by Name - Description Included", R::NAMEKEYKEY,
         "By Name", 1104, Family::Description, &R::NAME},
        {24, "JUSTVALUEREPORT", "Print Sorted by Value - Totals", R::VALUEKEY, "By Value", 1177,
         Family::Value, &R::VALUE, "No entry has a Value."},
        {25, "JUSTLENTTOREPORT", "Print Sorted by Lent To", R::LENTOKEY, "By Who Lent To", 1521,
         Family::Loan, &R::LENTTO, "No entry is lent to anyone."},
        {26, "JUSTLENTDATEREPORT", "Print Sorted by Date Lent", R::DATELENTKEY, "By Date Lent",
         1240, Family::Loan, &R::DATELENT, "No entry has a Date Lent."},
        {27, "JUSTGIVENTOREPORT", "Print Sorted by Given To", R::GIVENTOKEY, "By Who Given To",
         1688, Family::Gift, &R::GIVENTO, "No entry is given to anyone."},
        {28, "JUSTGIVENDATEREPORT", "Print Sorted by Date Given", R::DATEGIVENKEY, "By Date Given",
         1688, Family::Gift, &R::DATEGIVEN, "No entry has a Date Given."},
        // From one scan of the whole file, not entry by entry.
        {621, "COLLECTIONSUMMARYREPORT", "Collection Summary", R::NAMEKEYKEY, "Collection Summary",
         2400, Family::Summary, nullptr},
        // Read by name, grouped by category; every entry, with or without a category.
        {630,
         "VALUATIONREPORT",
         "Valuation by Category",
         R::NAMEKEYKEY,
         "Valuation by Category",
         2197,
         Family::Valuation,
         nullptr,
         nullptr,
         {&R::CATEGORY}},
        // Read by series; entries without a series are not in that key, so they are left out.
        {631,
         "SERIESCHECKLIST",
         "Series Checklist",
         R::SERIESKEYKEY,
         "Series Checklist",
         2197,
         Family::Checklist,
         nullptr,
         "No entry has a Series.",
         {&R::SERIES},
         true},
        // Read by name, grouped by location, then by category within a location.
        {632,
         "INSURANCEINVENTORY",
         "Insurance Inventory",
         R::NAMEKEYKEY,
         "Insurance Inventory",
         2197,
         Family::Inventory,
         nullptr,
         nullptr,
         {&R::LOCATION, &R::CATEGORY}},
    };
    return all;
}

const ReportDefinition &summaryReportDefinition()
{
    // The result is dereferenced without a test, so the row with control number 621 must stay in
    // the list and keep its number.
    return *reportDefinition(621);
}

// Searches the rows in order, which is quick enough for a list of twenty. The loop variable is a
// reference, so the address returned is that of the row in the static list and not of a copy that
// ends with the loop.
const ReportDefinition *reportDefinition(int control)
{
    for (const ReportDefinition &def : reportDefinitions())
        if (def.control == control)
            return &def;
    return nullptr;
}

// The comparison is exact, including case, and uses the menu name, not the procedure: "Print
// Sorted by Name" finds report 13, while "JUSTNAMEREPORT" gives nullptr.
const ReportDefinition *reportNamed(const QString &name)
{
    for (const ReportDefinition &def : reportDefinitions())
        if (QLatin1String(def.name) == name)
            return &def;
    return nullptr;
}

ReportStructure fixedStructure(const ReportDefinition &def, const ReportFigures &figures)
{
    // There is no default label, so a compiler that warns about unhandled enum values can point
    // here when a family is added.
    switch (def.family) {
    case Family::TwoLine:
        return twoLine(def, figures);
    case Family::ThreeLine:
        return threeLine(def, figures);
    case Family::AllFields: return allFields(def, figures);
    case Family::Description:
        return description(def, figures);
    case Family::Value:
        return value(def, figures);
    case Family::Loan:
    case Family::Gift:
        return loan(def, figures);
    case Family::Summary:   // laid out by SummaryReport from its figures
    case Family::Valuation: // laid out from their entries once they are in
    case Family::Checklist:
    case Family::Inventory:
        break;
    }
    // A bare page with the footer but no header controls and no detail bands, for the families
    // whose content is not laid out here.
    return frame(802);
}

ReportBand valueTotalsBand(const ReportFigures &figures)
{
    // The sums end where the amounts' places end (the purchase price's at the natural
    // width of its picture) and reach as far left as they need; a label ends before its
    // sum when the sum comes too close to where the label stands.
    constexpr int gap = 100;
    // The same font measures the texts and prints them. Changing it in one place only would make
    // the widths worked out below wrong for what appears on paper.
    const FontSpec bold = arial(9, true);
    const QString valueSum = ReportText::amount(figures.totals.VALUE);
    const QString priceSum = ReportText::amount(figures.totals.PURPRICE);
    const int valueRight = 5021 + 615;
    // Nine digit widths stand for the price's natural width. If a zero were 70 wide, the right
    // edge would be 5000 + 630 = 5630, close to the value's fixed edge of 5636.
    const int priceRight = 5000 + qRound(9 * reportTextWidth(bold, QStringLiteral("0")));
    ReportBand sums;
    sums.number = TotalsBand;
    struct Line {
        const char *label;
        int labelLeft, y;
        QString sum;
        int right;
    };
    const Line lines[] = {
        {"Total Value of Collection:", 3521, 94, valueSum, valueRight},
        {"Total Purchase Price of Collection:", 2938, 271, priceSum, priceRight},
    };
    for (const Line &line : lines) {
        const QString label = qs(line.label);
        // Widths are rounded up, so a control is never narrower than its text by a fraction.
        const int sumWidth = qCeil(reportTextWidth(bold, line.sum));
        const int labelWidth = qCeil(reportTextWidth(bold, label));
        const int sumLeft = line.right - sumWidth;
        // The label keeps its usual place unless the sum needs the room. With a right edge of 5636
        // and a label 1600 wide, a sum 400 wide starts at 5236 and allows the label up to 3536, so
        // it stays at 3521; a sum 700 wide starts at 4936 and pushes the label left to 3236.
        const int labelLeft = std::min(line.labelLeft, sumLeft - gap - labelWidth);
        sums.controls.push_back(
            ReportControl::text({labelLeft, line.y, labelWidth, 198}, label).font(bold));
        sums.controls.push_back(
            ReportControl::text({sumLeft, line.y, sumWidth, 198}, line.sum).font(bold).right());
    }
    // What the totals count.
    QStringList counted{
        QStringLiteral("Totals of all %1 in the collection.")
            .arg(ReportText::entries(figures.totals.entries)),
        QStringLiteral("Entries without a value: %1 (not listed above)")
            .arg(figures.totals.withoutValue()),
        QStringLiteral("Entries without a purchase price: %1").arg(figures.totals.withoutPrice()),
    };
    // The remarks follow the three counts, one line apiece; an empty list adds nothing.
    counted << figures.remarks;
    // Starts just below the second sum, which ends at 271 + 198 = 469. Lines are 198 high and 200
    // apart.
    int y = 480;
    for (const QString &line : counted) {
        sums.controls.push_back(ReportControl::text({73, y, 5865, 198}, line).font(arial(9)));
        y += 200;
    }
    // The height is set after the loop, when y is already below the last line. Without remarks
    // three lines give y = 1080 and a band 1140 high; a remark adds 200.
    sums.at = {0, 0, 6000, y + 60};
    return sums;
}
