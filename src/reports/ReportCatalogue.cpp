// The sixteen reports of the Reports menu and the layouts of their report structures.
// Positions and sizes are thousandths of an inch; N marks a natural size.
#include "ReportRun.h"

#include "core/Clock.h"
#include "core/Errors.h"
#include "core/Photos.h"
#include "core/Picture.h"

#include <QFileInfo>
#include <QLocale>

namespace {

using Family = ReportDefinition::Family;
using R = TrovelRecord;

// N stands for width and height together in this catalogue, never for one alone and never for a
// position, so a control's left and top are plain numbers even when its size is left open.
constexpr int N = -1;

const QColor darkRed(128, 0, 0);
const QColor lightYellow(255, 255, 128);
// The rule's line width is 3 printer dots of 1/300 inch.
constexpr int ruleWidth = 3 * 1000 / 300;
// The rule width above comes out at the same 10 (3 * 1000 / 300), so the grand total's rule, which
// uses this one, is as thick as the other rules.
constexpr int outlineWidth = 10;

// The fonts in this catalogue are all made here, so the face can be changed in one place. The
// control boxes have fixed sizes, so a wider face must be checked against them.
FontSpec arial(int points, bool bold = false, bool italic = false, QColor color = Qt::black)
{
    return FontSpec{QStringLiteral("Arial"), points, bold, italic, color};
}

QString qs(const char *text)
{
    // Bytes are taken as Latin-1, so the literals passed in must stay within it; a UTF-8 literal
    // with an accented letter would come out as two or more characters.
    return QString::fromLatin1(text);
}

// ---- header and footer elements common to every structure ----

ReportControl title(QRect at)
{
    // The text ends in a dash because the subtitle carries on the same line. With left 760 and
    // width 2969 the box ends at 3729, and the subtitle starts at 3740; move the two together.
    return ReportControl::text(at, QStringLiteral("Trovella - ")).font(arial(20, true, true, darkRed));
}

ReportControl subtitle(QRect at, const char *text)
{
    return ReportControl::text(at, qs(text)).font(arial(14));
}

ReportControl headingBox(int y, int height)
{
    // Left and width match rule(), so the box and the rules under it share their edges at 10 and
    // 5989, inside the 6000 wide bands. heading() fills its own background with the same yellow,
    // so a new box colour has to be changed there too.
    return ReportControl::box({10, y, 5979, height}, Qt::black, lightYellow);
}

ReportControl heading(QRect at, const char *text, bool right = false)
{
    ReportControl c = ReportControl::text(at, qs(text)).font(arial(9, true)).fill(lightYellow);
    // right() changes the control in place, so it can be applied on a condition, outside the chain
    // of calls.
    if (right)
        c.right();
    return c;
}

ReportControl rule()
{
    return ReportControl::rule({10, 10, 5979, 0}, ruleWidth);
}

// A field of the collection record; bold when it is the report's sort field.
struct FieldRow {
    QRect at;
    // A pointer to the member, not its text: the rows can be listed before any record is read, and
    // a row can be compared with the report's sort field.
    QString TrovelRecord::*field;
    const char *picture;
    bool right = false;
};

ReportControl fieldOf(const FieldRow &row, bool bold)
{
    // The field is picked out of TL, the one current record. Whoever prints the band must
    // therefore have the entry in TL first, as the read loop and ReportWriter::printGroups do.
    ReportControl c = ReportControl::field(row.at, TL.*(row.field), qs(row.picture)).font(arial(9, bold));
    if (row.right)
        c.right();
    return c;
}

void addFields(ReportBand &band, const std::vector<FieldRow> &rows,
               QString TrovelRecord::*boldField)
{
    // Member pointers are compared and not the texts, so another field that happens to hold the
    // same words stays in plain type. A null boldField matches no row, and nothing is bold.
    for (const FieldRow &row : rows)
        band.controls.push_back(fieldOf(row, row.field == boldField));
}

// The rows of the line families' first two lines: name, series and series number, then
// category and manufacturer; `more` after them. The two-line layouts start at 63 with the
// category at 250, the three-line ones (and the value report) at 73 and 260.
std::vector<FieldRow> entryRows(int left, int categoryTop, std::initializer_list<FieldRow> more)
{
    // Only the category row follows categoryTop. The manufacturer beside it stays at 250, as does
    // yearRow, so the three-line layouts set the category 10 lower than the rest of its line.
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
    // Left edges repeat those of entryRows (left and 2583) so that each heading stands over its
    // column; a column moved in one must be moved in the other. The Year heading is left to the
    // callers, because the value report puts it on another line.
    controls.push_back(heading({left, 563, N, N}, "Name"));
    controls.push_back(heading({2583, 563, N, N}, "Series"));
    controls.push_back(heading({4813, 563, 1125, 208}, "Series Number", true));
    controls.push_back(heading({left, 740, 667, categoryHeight}, "Category"));
    controls.push_back(heading({2583, 740, 938, 208}, "Manufacturer"));
}

ReportBand footer()
{
    ReportBand band;
    band.at = {1000, 10005, 6000, 167};
    band.controls = {
        ReportControl::text({5177, 21, N, N}, QStringLiteral("Page #")).font(arial(8)),
        ReportControl::pageNumber({5552, 10, 375, 208}, QStringLiteral("s5")).font(arial(9)).right(),
    };
    return band;
}

ReportStructure frame(int headerHeight, int bodyTop = 2000)
{
    // A taller header needs a lower bodyTop, since the header starts at 600. The default 2000
    // clears the three-line header (600 + 1219 = 1819), while the all-fields header ends at 600 +
    // 1760 = 2360 and so asks for 2500. No paper size is set here; onDefaultPaper in ReportRun.cpp
    // supplies it when the writer is made.
    ReportStructure s;
    s.text = QString(); // every report's job has an empty document name
    s.body = {1000, bodyTop, 6000, 8000};
    s.header.at = {1000, 600, 6000, headerHeight};
    s.footer = footer();
    return s;
}

ReportBand detail(int height)
{
    ReportBand band;
    // ReportWriter prints bands by number, and EntryBand is the one it prints for an entry. A
    // layout without a band of this number would have nothing to print its entries with.
    band.number = EntryBand;
    band.at = {0, 0, 6000, height};
    band.controls.push_back(rule());
    return band;
}

// ---- the seven layout families ----

// Header of the two-line family (and of the description family).
void twoLineHeader(ReportStructure &s, const ReportDefinition &def)
{
    // Shared with the description family, whose entries begin with the same two lines; a change
    // here shows in both.
    s.header.controls = {
        title({760, 63, 2969, 406}),
        subtitle({3740, 146, def.subtitleWidth, 323}, def.subtitle),
        headingBox(521, 448),
    };
    addEntryHeadings(s.header.controls, 63, 208);
    s.header.controls.push_back(heading({5667, 740, N, N}, "Year", true));
}

ReportStructure twoLine(const ReportDefinition &def)
{
    ReportStructure s = frame(802);
    twoLineHeader(s, def);
    // 458 is the bottom of the second line, 250 + 208, so the next entry's rule follows directly
    // below the text.
    ReportBand band = detail(458);
    addFields(band, entryRows(63, 250, {yearRow}), def.sortField);
    s.details.push_back(band);
    return s;
}

ReportStructure threeLine(const ReportDefinition &def)
{
    ReportStructure s = frame(1219);
    const bool location = def.sortField == &R::LOCATION;
    // The custom fields are shown one number lower than the record names them: CUSTOM1 is headed
    // Stock Number, CUSTOM2 is Custom1 and CUSTOM3 is Custom2. The all-fields headings and the
    // menu texts in reportDefinitions() follow the same shift, so a heading that seems off by one
    // is right.
    const char *third = def.sortField == &R::CUSTOM1 ? "Stock Number"
        : def.sortField == &R::CUSTOM2               ? "Custom1"
        : def.sortField == &R::CUSTOM3               ? "Custom2"
                                                     : "Location";
    s.header.controls = {
        title({760, 63, 2969, 406}),
        subtitle({3740, 146, def.subtitleWidth, 323}, def.subtitle),
        headingBox(521, 573),
    };
    // In the custom layouts 177 lets the category heading end at 740 + 177 = 917, exactly where
    // the third heading line starts.
    addEntryHeadings(s.header.controls, 73, location ? 208 : 177);
    s.header.controls.push_back(heading({5667, 740, N, N}, "Year", true));
    s.header.controls.push_back(location ? heading({73, 906, 656, 156}, third)
                                         : heading({73, 917, def.sortField == &R::CUSTOM1 ? 917 : 656, 156}, third));
    ReportBand band = detail(635);
    // The third line shows the sort field itself, so it is bold in each report of this family. A
    // ThreeLine definition must therefore name a sortField; a null one would be used here to pick
    // a member out of TL.
    addFields(band, entryRows(73, 260, {
        yearRow,
        location ? FieldRow{{73, 448, 1531, 198}, &R::LOCATION, "s18"}
                 : FieldRow{{73, 448, 2625, 198}, def.sortField, "s35"},
    }), def.sortField);
    s.details.push_back(band);
    return s;
}

ReportStructure value(const ReportDefinition &def, const ReportTotals &totals)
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
    // Unlike the other three-line layouts, the second line ends in the value, and the year moves
    // down to the third line beside the purchase price. The headings above are placed to match.
    addFields(band, entryRows(73, 260, {
        {{4844, 250, 1094, 208}, &R::VALUE, "N$9.2B", true},
        {{73, 448, 1844, 198}, &R::YEAR, "s20"},
        {{5313, 427, N, N}, &R::PURPRICE, "N$9.2B", true},
    }), def.sortField);
    s.details.push_back(band);

    // The totals band: no rule; the sums show in full however large they grow.
    ReportBand sums;
    // ReportWriter::finish() prints this band once, after the last entry, and only for a
    // definition whose totals flag is set. The layout and the flag have to agree.
    sums.number = TotalsBand;
    sums.at = {0, 0, 6000, 573};
    // The lambdas below keep this address and read the sums when the band prints. The layout is
    // made before any entry is added, so amounts read here would all be zero, and the totals must
    // live as long as the structure does.
    const ReportTotals *t = &totals;
    ReportControl totalValue = ReportControl::computed(
        {5021, 94, 615, 167}, [t] { return centsText(t->VALUE); }, QStringLiteral("N$9.2B"));
    totalValue.font(arial(9, true)).right().shownWhole();
    ReportControl totalPrice = ReportControl::computed(
        {5000, 271, N, N}, [t] { return centsText(t->PURPRICE); }, QStringLiteral("N$9.2B"));
    totalPrice.font(arial(9, true)).right().shownWhole();
    sums.controls = {
        ReportControl::text({3521, 94, 1469, 208}, QStringLiteral("Total Value of Collection:"))
            .font(arial(9, true)),
        totalValue,
        ReportControl::text({2938, 271, 2052, 198},
                            QStringLiteral("Total Purchase Price of Collection:"))
            .font(arial(9, true)),
        totalPrice,
    };
    s.details.push_back(sums);
    return s;
}

// The loan family, and with the given and date-given fields the gift family.
ReportStructure loan(const ReportDefinition &def)
{
    // Both families share one set of positions. The flag picks only the person and date headings
    // and the two fields under them, so a change of position here moves the loan and the gift
    // reports alike.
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
    addFields(band, {
        {{63, 73, 3385, 208}, &R::NAME, "s45"},
        {{3896, 73, 2010, 208}, &R::CATEGORY, "s24", true},
        {{63, 281, 3010, 198}, gift ? &R::GIVENTO : &R::LENTTO, "s35"},
        {{4229, 271, 1677, 208}, gift ? &R::DATEGIVEN : &R::DATELENT, "d1", true},
    }, def.sortField);
    s.details.push_back(band);
    return s;
}

ReportControl descriptionLabel(QRect at)
{
    return ReportControl::text(at, QStringLiteral("Description:")).font(arial(9, false, true));
}

ReportControl descriptionBlock(QRect at)
{
    // The text comes from TL. In a grouped report TL is filled from gathered copies whose
    // DESCRIPTION was cleared, so this block would have nothing to show there.
    return ReportControl::textBlock(at, TL.DESCRIPTION).font(arial(8, false, true));
}

ReportStructure description(const ReportDefinition &def)
{
    ReportStructure s = frame(802);
    twoLineHeader(s, def);
    ReportBand band = detail(760);
    addFields(band, entryRows(63, 250, {yearRow}), def.sortField);
    // The description goes below the two entry lines, which end at 458: the label runs from 490 to
    // 667 and the text starts at 688.
    band.controls.push_back(descriptionLabel({135, 490, 865, 177}));
    band.controls.push_back(descriptionBlock({135, 688, 5698, 52}));
    s.details.push_back(band);
    return s;
}

// The main photo of the entry printed, from its small copy, in `at` below what the band
// holds; entries without one leave no room for it.
ReportControl photo(QRect at, const ReportFigures *f)
{
    // The picture is fetched when the band prints, by the position in the figures. That position
    // has to be set before the print call: a grouped report prints after the file was read to its
    // end, when the file's own position no longer tells which entry is meant.
    return ReportControl::image(at, [f] {
        // Reading a photo can change the shared error state, which the run also tests after its
        // own file calls. It is put back as it was, so a photo that fails to load is not taken for
        // a failed record.
        const Errors::Saved reading = Errors::save();
        const QByteArray preview = Photos(TROVEL::file()).readPreview(f->position);
        reading.restore();
        return preview;
    });
}

ReportStructure allFields(const ReportDefinition &def, const ReportFigures &figures)
{
    ReportStructure s = frame(1760, 2500);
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
    // Rows follow the order of the headings above, five full lines and then the value alone at the
    // right. CUSTOM1 to CUSTOM3 stand under Stock Number, Custom1 and Custom2, the same shift as
    // in the three-line layouts.
    addFields(band, {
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
        {{5156, 760, 781, 198}, &R::PURPRICE, "N$9.2B", true},
        {{5313, 938, N, N}, &R::VALUE, "N$9.2B", true},
    }, def.sortField);
    band.controls.push_back(descriptionLabel({208, 1073, N, N}));
    band.controls.push_back(descriptionBlock({208, 1260, 5615, 52}));
    // The photo starts at 1380, below the description block, whose own box ends at 1260 + 52 =
    // 1312.
    band.controls.push_back(photo({208, 1380, 1800, 1350}, &figures));
    s.details.push_back(band);
    return s;
}

// ---- the grouped reports ----

// Header of the grouped reports: title and subtitle; the collection's file name and, on the
// right, the page of pages; the column headings.
void groupedHeader(ReportStructure &s, const ReportDefinition &def,
                   std::vector<ReportControl> headings, std::vector<ReportControl> right)
{
    // Only the last part of the path is shown, and it is asked for when the header prints, not
    // when the layout is made.
    ReportControl file = ReportControl::computed(
        {63, 450, 3800, 208}, [] { return QFileInfo(TROVEL::file().name()).fileName(); }, QString());
    file.font(arial(9, true));
    s.header.controls = {
        title({760, 63, 2969, 406}),
        subtitle({3740, 146, def.subtitleWidth, 323}, def.subtitle),
        file,
    };
    // The two lists were passed by value and belong to this function, so their controls can be
    // moved out. The `right` controls go on the file name's line, the `headings` into the box
    // below.
    for (ReportControl &c : right)
        s.header.controls.push_back(std::move(c));
    s.header.controls.push_back(ReportControl::pageOfPages({4300, 450, 1637, 208}, QStringLiteral("Page %1 of %2"))
                                    .font(arial(9)).right());
    // The box is listed ahead of the headings that stand on it, as in the other headers; keep that
    // order when adding a heading.
    s.header.controls.push_back(headingBox(700, 260));
    for (ReportControl &c : headings)
        s.header.controls.push_back(std::move(c));
    s.footer.controls.clear(); // the header numbers the pages
}

ReportBand groupHeading(const ReportFigures *f, int height)
{
    ReportBand band;
    band.number = GroupHeadingBand;
    band.at = {0, 0, 6000, height};
    // printGroups prints the band once with `continued` false and then sets it before making this
    // the repeating band. The same control thus gives "Coins" at the start of a group and "Coins
    // (continued)" at the top of its later pages.
    ReportControl title = ReportControl::computed(
        {63, 90, 5874, 240},
        [f] { return f->groupTitle + (f->continued ? QStringLiteral(" (continued)") : QString()); },
        QString());
    title.font(arial(11, true, false, darkRed));
    band.controls = {title};
    return band;
}

QString amountText(qint64 cents)
{
    // Sums get a picture with more room than the N$9.2B of a single entry. The result is trimmed
    // because it is placed by the control's right alignment, which blanks left in the text would
    // upset.
    return Picture(QStringLiteral("N$15.2"), DisplayLocale::shown()).format(centsText(cents)).trimmed();
}

QString entriesText(int count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" entry") : QStringLiteral(" entries"));
}

// A band of sums below a rule: what was counted, then a label with the purchase and value
// sums in full.
ReportBand sumsBand(int number, int height, ReportControl rule, int y, int points,
                    std::function<QString()> counted, const char *label,
                    std::function<ReportTotals()> sums)
{
    // One layout serves the group and the grand totals, because `sums` and `counted` are functions
    // asked when the band prints. The price box ends at 4430 + 950 = 5380 and the value box at
    // 4987 + 950 = 5937, the right edges of the price and value columns in the valuation's entry
    // lines (4830 + 550 and 5387 + 550).
    ReportBand band;
    band.number = number;
    band.at = {0, 0, 6000, height};
    band.controls = {
        std::move(rule),
        ReportControl::computed({63, y, 3300, 208}, std::move(counted), QString()).font(arial(points, true)),
        ReportControl::text({3450, y, N, N}, qs(label)).font(arial(points, true)),
        ReportControl::computed({4430, y, 950, 208}, [sums] { return amountText(sums().PURPRICE); }, QString())
            .font(arial(points, true)).right().shownWhole(),
        ReportControl::computed({4987, y, 950, 208}, [sums] { return amountText(sums().VALUE); }, QString())
            .font(arial(points, true)).right().shownWhole(),
    };
    return band;
}

ReportStructure valuation(const ReportDefinition &def, const ReportFigures &figures)
{
    ReportStructure s = frame(980, 1700);
    const ReportFigures *f = &figures;
    // The date in the header is written in English whatever the display locale is, to go with the
    // English words before it; the amounts do follow DisplayLocale.
    groupedHeader(s, def,
                  {heading({63, 740, N, N}, "Name"), heading({1950, 740, N, N}, "Series and Number"),
                   heading({3450, 740, N, N}, "Condition"), heading({4180, 740, N, N}, "Purchased"),
                   heading({4880, 740, 500, 180}, "Price", true), heading({5437, 740, 500, 180}, "Value", true)},
                  {ReportControl::computed({2200, 450, 2000, 208},
                                           [] { return QStringLiteral("Values as of ")
                                                    + QLocale(QLocale::English).toString(
                                                        Clock::dateOfDay(Clock::today()), QStringLiteral("MMMM d, yyyy")); },
                                           QString()).font(arial(9))});
    s.details.push_back(groupHeading(f, 360));

    ReportBand line = detail(230);
    line.controls.clear();
    // A series "Alpha" with number " 12 " shows as "Alpha #12"; when the number is blank the
    // series stands alone, without a dangling "#".
    ReportControl seriesAndNumber = ReportControl::computed(
        {1950, 20, 1450, 208},
        [] { return TL.SERIESNUM.trimmed().isEmpty() ? TL.SERIES : TL.SERIES + QStringLiteral(" #") + TL.SERIESNUM.trimmed(); },
        QString());
    // Assigning the list leaves the line without the rule that detail() puts in, so the entries of
    // a group stand close together. The text ends at 228 and the photo starts at 250, under it.
    line.controls = {
        ReportControl::field({63, 20, 1850, 208}, TL.NAME, QStringLiteral("s45")).font(arial(9)),
        seriesAndNumber.font(arial(9)),
        ReportControl::field({3450, 20, 700, 208}, TL.CONDITION, QStringLiteral("s18")).font(arial(9)),
        ReportControl::field({4180, 20, 650, 208}, TL.PURDATE, QStringLiteral("d1")).font(arial(9)),
        ReportControl::field({4830, 20, 550, 208}, TL.PURPRICE, QStringLiteral("N$9.2B")).font(arial(9)).right(),
        ReportControl::field({5387, 20, 550, 208}, TL.VALUE, QStringLiteral("N$9.2B")).font(arial(9)).right(),
        photo({63, 250, 900, 675}, f),
    };
    s.details.push_back(line);

    // The group's title and sums are read while they still belong to the group just printed;
    // printGroups resets them only when it starts the next one.
    s.details.push_back(sumsBand(GroupEndBand, 420, ReportControl::rule({3450, 40, 2487, 0}, ruleWidth), 90, 9,
                                 [f] { return f->groupTitle + QStringLiteral(": ") + entriesText(f->groupEntries); },
                                 "Category total", [f] { return f->groupTotals; }));
    ReportBand grand = sumsBand(TotalsBand, 700, ReportControl::rule({10, 60, 5979, 0}, outlineWidth), 130, 10,
                                [f] { return QStringLiteral("All categories: ") + entriesText(f->entries); },
                                "Grand total", [f] { return f->totals; });
    // An entry counts as having no value when its amount comes to zero cents, so an entered 0.00
    // is counted along with an empty field.
    grand.controls.push_back(
        ReportControl::computed({63, 400, 5874, 208},
                                [f] { return QStringLiteral("Entries without a value: %1").arg(f->withoutValue); },
                                QString()).font(arial(9)));
    s.details.push_back(grand);
    return s;
}

ReportStructure checklist(const ReportDefinition &def, const ReportFigures &figures)
{
    ReportStructure s = frame(980, 1700);
    const ReportFigures *f = &figures;
    groupedHeader(s, def,
                  {heading({63, 740, 600, 180}, "Number", true), heading({800, 740, N, N}, "Name"),
                   heading({3700, 740, N, N}, "Category"), heading({5437, 740, 500, 180}, "Year", true)},
                  {});
    s.details.push_back(groupHeading(f, 360));

    ReportBand line = detail(230);
    // As in the valuation, the assignment drops the rule from detail(). The number leads the line
    // in bold, because the entries are looked up by it.
    line.controls = {
        ReportControl::field({63, 20, 600, 208}, TL.SERIESNUM, QStringLiteral("s15")).font(arial(9, true)).right(),
        ReportControl::field({800, 20, 2850, 208}, TL.NAME, QStringLiteral("s45")).font(arial(9)),
        ReportControl::field({3700, 20, 1650, 208}, TL.CATEGORY, QStringLiteral("s30")).font(arial(9)),
        ReportControl::field({5387, 20, 550, 208}, TL.YEAR, QStringLiteral("s20")).font(arial(9)).right(),
    };
    s.details.push_back(line);

    // Printed by printGroups only in a group that has series numbers which are not whole numbers,
    // ahead of those entries.
    ReportBand apart;
    apart.number = OtherNumbersBand;
    apart.at = {0, 0, 6000, 260};
    apart.controls = {ReportControl::text({800, 40, N, N}, QStringLiteral("Other numbers:")).font(arial(9, false, true))};
    s.details.push_back(apart);

    ReportBand summary;
    summary.number = GroupEndBand;
    summary.at = {0, 0, 6000, 560};
    // Both texts are filled in by printGroups just before it prints this band, long after the
    // layout is made, so they are taken from the figures and not worked out here.
    summary.controls = {
        ReportControl::rule({63, 40, 5874, 0}, ruleWidth),
        ReportControl::textBlock({800, 90, 5137, 208}, figures.missing).font(arial(9)),
        ReportControl::computed({800, 320, 5137, 208}, [f] { return f->held; }, QString()).font(arial(9, true)),
    };
    s.details.push_back(summary);
    return s;
}

} // namespace

const std::vector<ReportDefinition> &reportDefinitions()
{
    // Built once, on the first call, and never changed, so references and pointers into it stay
    // good while the program runs. In each row the key decides the order in which entries are
    // read, and the member after the family is the field shown in bold; the flag after that asks
    // for a totals band. Rows that end there are not grouped. The last two rows go on with the
    // field to group by and whether series numbers are checked for gaps.
    static const std::vector<ReportDefinition> all = {
        {13, "JUSTNAMEREPORT", "Print Sorted by Name", R::NAMEKEYKEY,
         "By Name", 1104, Family::TwoLine, &R::NAME, false},
        {14, "JUSTSERIESREPORT", "Print Sorted by Series", R::SERIESKEYKEY,
         "By Series", 1177, Family::TwoLine, &R::SERIES, false},
        {15, "JUSTCATEGORYREPORT", "Print Sorted by Category", R::CATEGORYKEY,
         "By Category", 1177, Family::TwoLine, &R::CATEGORY, false},
        {16, "JUSTMANUFREPORT", "Print Sorted by Manufacturer", R::MANUFKEY,
         "By Manufacturer", 1698, Family::TwoLine, &R::MANUF, false},
        {17, "JUSTYEARREPORT", "Print Sorted by Year", R::YEARKEY,
         "By Year", 1177, Family::TwoLine, &R::YEAR, false},
        {18, "JUSTLOCATIONREPORT", "Print Sorted by Location", R::LOCATIONKEY,
         "By Location", 1177, Family::ThreeLine, &R::LOCATION, false},
        {19, "JUSTCUSTOM1REPORT", "Print Sorted by Stock #", R::CUSTOM1KEY,
         "By Stock Number", 1698, Family::ThreeLine, &R::CUSTOM1, false},
        {20, "JUSTCUSTOM2REPORT", "Print Sorted by Custom1", R::CUSTOM2KEY,
         "By Custom1", 1177, Family::ThreeLine, &R::CUSTOM2, false},
        {21, "JUSTCUSTOM3REPORT", "Print Sorted by Custom2", R::CUSTOM3KEY,
         "By Custom2", 1177, Family::ThreeLine, &R::CUSTOM3, false},
        {22, "NAMEREPORT", "Print Sorted by Name - All Fields Included", R::NAMEKEYKEY,
         "By Name", 1104, Family::AllFields, &R::NAME, false},
        {23, "NAMEREVIEWREPORT", "Print Sorted by Name - Description Included", R::NAMEKEYKEY,
         "By Name", 1104, Family::Description, &R::NAME, false},
        {24, "JUSTVALUEREPORT", "Print Sorted by Value - Totals", R::VALUEKEY,
         "By Value", 1177, Family::Value, &R::VALUE, true},
        {25, "JUSTLENTTOREPORT", "Print Sorted by Lent To", R::LENTOKEY,
         "By Who Lent To", 1521, Family::Loan, &R::LENTTO, false},
        {26, "JUSTLENTDATEREPORT", "Print Sorted by Date Lent", R::DATELENTKEY,
         "By Date Lent", 1240, Family::Loan, &R::DATELENT, false},
        {27, "JUSTGIVENTOREPORT", "Print Sorted by Given To", R::GIVENTOKEY,
         "By Who Given To", 1688, Family::Gift, &R::GIVENTO, false},
        {28, "JUSTGIVENDATEREPORT", "Print Sorted by Date Given", R::DATEGIVENKEY,
         "By Date Given", 1688, Family::Gift, &R::DATEGIVEN, false},
        // Read by name, grouped by category; every entry, with or without a category.
        {630, "VALUATIONREPORT", "Valuation by Category", R::NAMEKEYKEY,
         "Valuation by Category", 2197, Family::Valuation, nullptr, true, &R::CATEGORY, false},
        // Read by series (then series number and name); entries without a series are not
        // in that key, so they are left out.
        {631, "SERIESCHECKLIST", "Series Checklist", R::SERIESKEYKEY,
         "Series Checklist", 2197, Family::Checklist, nullptr, false, &R::SERIES, true},
    };
    return all;
}

const ReportDefinition &summaryReportDefinition()
{
    // Kept out of reportDefinitions(), so a lookup of 621 through reportDefinition() gives null
    // and callers must come here for it. The subtitle width of 0 and the null sort field go
    // unused, because SummaryReport makes the layout.
    static const ReportDefinition summary{621, "COLLECTIONSUMMARYREPORT", "Print Collection Summary",
                                          R::NAMEKEYKEY, "Collection Summary", 0, Family::Summary,
                                          nullptr, false};
    return summary;
}

const ReportDefinition *reportDefinition(int control)
{
    for (const ReportDefinition &def : reportDefinitions())
        if (def.control == control)
            return &def;
    // Null tells the caller that the control does not stand for a report in the list; it must be
    // tested before use.
    return nullptr;
}

ReportStructure reportStructure(const ReportDefinition &def, const ReportFigures &figures)
{
    const ReportTotals &totals = figures.totals;
    // Layouts with sums, photos or groups keep the address of `figures`, so the object passed in
    // must outlive the returned structure. There is no default case, which lets a compiler warn
    // when a new family is not handled here.
    switch (def.family) {
    case Family::TwoLine: return twoLine(def);
    case Family::ThreeLine: return threeLine(def);
    case Family::AllFields: return allFields(def, figures);
    case Family::Description: return description(def);
    case Family::Value: return value(def, totals);
    case Family::Valuation: return valuation(def, figures);
    case Family::Checklist: return checklist(def, figures);
    case Family::Loan:
    case Family::Gift: return loan(def);
    case Family::Summary: break; // laid out by SummaryReport from its figures
    }
    // Reached for the summary family, whose real layout is handed to ReportWriter separately. The
    // two-line layout is only a fallback, and with a null sort field it has nothing in bold.
    return twoLine(def);
}
