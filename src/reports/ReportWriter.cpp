/*
 * Turns entries into the bands of a report. For an ungrouped definition entry() prints at once;
 * for a grouped one it only stores, and finish() sorts, measures and prints the whole set. A
 * summary is scanned in the constructor and printed at finish(). Bands take their content from
 * figures_, so the methods fill it before they ask report_ to print. Call open() before the first
 * entry() and finish() last; the reads of photos and of the collection's totals save and restore
 * the error state, so the caller's own reading is not disturbed.
 */
#include "ReportWriter.h"

#include "PagePrinter.h"
#include "ReportLayouts.h"
#include "SummaryReport.h"
#include "core/Collation.h"
#include "core/Errors.h"
#include "core/KeyedFile.h"
#include "core/Photos.h"
#include "core/Picture.h"
#include "summary/CollectionSummary.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

void ReportTotals::add(const TrovelRecord &record)
{
    ++entries;
    qint64 cents = 0;
    // Only a reading of Number is summed and counted. An entry with a value of 10.00 and a blank
    // price raises entries and valued by 1 and leaves priced alone.
    if (StoredAmount::read(record.VALUE, &cents) == StoredAmount::Reading::Number) {
        VALUE += cents;
        ++valued;
    }
    cents = 0;
    if (StoredAmount::read(record.PURPRICE, &cents) == StoredAmount::Reading::Number) {
        PURPRICE += cents;
        ++priced;
    }
}

void ReportTotals::add(const ReportTotals &other)
{
    VALUE += other.VALUE;
    PURPRICE += other.PURPRICE;
    entries += other.entries;
    valued += other.valued;
    priced += other.priced;
}

QString missingNumbers(std::vector<qint64> held)
{
    // Works on its own copy, so the caller's vector keeps its order. {7, 3, 3, 10, 4} becomes 3,
    // 4, 7, 10 and gives "5-6, 8-9".
    std::sort(held.begin(), held.end());
    held.erase(std::unique(held.begin(), held.end()), held.end());
    QStringList runs;
    for (size_t i = 1; i < held.size(); ++i) {
        // Neighbours 3 and 4 give from 4 and to 3, which matches neither branch; 3 and 5 give 4
        // and 4, a single number.
        const qint64 from = held[i - 1] + 1, to = held[i] - 1;
        if (from == to)
            runs << QString::number(from);
        else if (from < to)
            runs << QString::number(from) + QLatin1Char('-') + QString::number(to);
    }
    return runs.join(QStringLiteral(", "));
}

struct ReportWriter::Gathered {
    TrovelRecord record;    // the fields printed or grouped by
    QByteArray description; // UTF-8, half the room of the text: only the inventory has one
    qint64 position = 0;
};

namespace
{

using Family = ReportDefinition::Family;

// A series number that is a whole number, and its value.
std::optional<qint64> wholeNumber(const QString &text)
{
    // At most 15 digits, so the conversion to qint64 cannot overflow. " 007 " reads as 7; "12a",
    // "-3" and longer numbers are not whole numbers here and sort with the others.
    static const QRegularExpression whole(QStringLiteral("^\\s*([0-9]{1,15})\\s*$"));
    const QRegularExpressionMatch m = whole.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toLongLong();
}

// The summary family's layout, from one scan of `file`; null for every other family. A
// scan that fails leaves its reason in *problem.
std::unique_ptr<SummaryReport> summaryOf(const ReportDefinition &definition, KeyedFile &file,
                                         QString *problem)
{
    if (definition.family != Family::Summary)
        return nullptr;
    CollectionSummary summary = CollectionSummary::of(file);
    if (Errors::code() != Errors::NoError)
        *problem = Errors::text();
    // Built even when the scan failed, so readsEntries() stays false and callers must look at
    // problem() to tell a failure.
    return std::make_unique<SummaryReport>(std::move(summary), QFileInfo(file.name()).fileName());
}

ReportStructure onPaper(ReportStructure structure, QSize paper)
{
    // A layout that names its own page size keeps it; the paper only fills in a missing one.
    if (structure.pageSize.isEmpty())
        structure.pageSize = paper;
    return structure;
}

// Three-way comparison used both to sort the entries and to find where a group changes, so the two
// agree on what one group is. Letter case does not split a group.
int compareGroups(const QString &a, const QString &b)
{
    const bool aBlank = a.trimmed().isEmpty();
    const bool bBlank = b.trimmed().isEmpty();
    if (aBlank != bBlank)
        return aBlank ? 1 : -1; // blank last
    return Collation::compareNoCase(a, b);
}

QString groupTitle(const QString &value)
{
    const QString title = value.trimmed();
    return title.isEmpty() ? QStringLiteral("(none)") : title;
}

} // namespace

// The members are built in the order the header declares them: problem_ must exist before
// summaryOf() writes to it, and summary_ and figures_ before the structure given to report_ is
// made from them.
ReportWriter::ReportWriter(const ReportDefinition &definition, KeyedFile &file, QSize paper)
    : definition_(definition), file_(file), paper_(paper.isEmpty() ? defaultPaperSize() : paper),
      summary_(summaryOf(definition, file, &problem_)),
      report_(
          onPaper(summary_ ? summary_->structure() : fixedStructure(definition, figures_), paper_))
{
    figures_.fileName = QFileInfo(file.name()).fileName();
}

ReportWriter::~ReportWriter() = default;

bool ReportWriter::readsEntries() const
{
    return !summary_;
}

bool ReportWriter::open(std::function<void(const QString &fileName)> sink)
{
    if (!report_.open())
        return false;
    report_.setPageSink(std::move(sink));
    if (printsPhotos()) {
        // Which entries have a photo, read once, so that the others ask for none.
        const Errors::Saved reading = Errors::save();
        // The record positions are kept in a set, so photoOf() can rule out an entry without a
        // photo without reading the file.
        const QVector<qint64> positions = Photos(file_).positions();
        withPhotos_ = std::unordered_set<qint64>(positions.cbegin(), positions.cend());
        reading.restore();
    }
    return true;
}

void ReportWriter::entry(const TrovelRecord &record, qint64 position)
{
    ++entries_;
    // A grouped report prints nothing yet, because its order and column widths depend on entries
    // still to come.
    if (definition_.grouped())
        gather(record, position);
    else
        show(record, position);
}

bool ReportWriter::printsPhotos() const
{
    return definition_.family == Family::AllFields || definition_.family == Family::Valuation ||
           definition_.family == Family::Inventory;
}

QByteArray ReportWriter::photoOf(qint64 position)
{
    if (!printsPhotos() || withPhotos_.find(position) == withPhotos_.end())
        return QByteArray();
    // The preview is read in the middle of the caller's loop over the entries, which tests
    // Errors::code(); restoring keeps this read's result out of that test.
    const Errors::Saved reading = Errors::save();
    QByteArray preview = Photos(file_).readPreview(position);
    reading.restore();
    return preview;
}

void ReportWriter::show(const TrovelRecord &record, qint64 position)
{
    figures_.entry = record;
    figures_.position = position;
    figures_.photo = photoOf(position);
    // An empty photo also comes back for the families that print none, so this count has a meaning
    // only where printsPhotos() holds.
    if (figures_.photo.isEmpty())
        ++figures_.withoutPhoto;
    report_.print(EntryBand);
}

void ReportWriter::gather(const TrovelRecord &record, qint64 position)
{
    // Only the fields the grouped reports print or group by are kept, so that 100,000
    // entries take little memory until they are printed.
    Gathered gathered;
    gathered.position = position;
    TrovelRecord &kept = gathered.record;
    // A field missing from this list is blank when the entry is printed or compared later. A new
    // groupBy field or a new column in a grouped report must be added here too.
    for (QString TrovelRecord::*field :
         {&TrovelRecord::NAME, &TrovelRecord::SERIES, &TrovelRecord::SERIESNUM,
          &TrovelRecord::CATEGORY, &TrovelRecord::LOCATION, &TrovelRecord::MANUF,
          &TrovelRecord::CONDITION, &TrovelRecord::YEAR, &TrovelRecord::PURDATE,
          &TrovelRecord::PURPRICE, &TrovelRecord::VALUE})
        kept.*field = record.*field;
    if (definition_.family == Family::Inventory)
        gathered.description = record.DESCRIPTION.toUtf8();
    gathered_.push_back(std::move(gathered));
}

void ReportWriter::finish()
{
    // A writer whose open() failed or was never called has no pages to close.
    if (!report_.isOpen())
        return;
    // The remaining ungrouped families have no closing band, so for them only the last page is
    // finished.
    if (summary_)
        summary_->printAll(report_);
    else if (definition_.grouped())
        printGroups();
    else if (definition_.family == Family::Value)
        printTotalsOfCollection();
    report_.finish();
}

QString ReportWriter::nothingToPrint(const QString &fileName) const
{
    if (definition_.nothingToPrint)
        return QString::fromUtf8(definition_.nothingToPrint);
    return QStringLiteral("The collection file %1 has no entries, so there is nothing to export.")
        .arg(fileName);
}

void ReportWriter::printTotalsOfCollection()
{
    // Every entry of the collection, as the summary counts them, not only those listed.
    const Errors::Saved reading = Errors::save();
    const CollectionSummary summary = CollectionSummary::of(file_);
    reading.restore();
    // The totals are replaced, not added to, since show() sums nothing for an ungrouped report.
    ReportTotals &t = figures_.totals;
    t.VALUE = summary.valueCents;
    t.PURPRICE = summary.purchaseCents;
    t.entries = int(summary.entries);
    t.valued = int(summary.valued);
    t.priced = int(summary.priced);
    figures_.remarks.clear();
    if (summary.valueNotNumber > 0)
        figures_.remarks << QStringLiteral(
                                "%1 with a value that is not a number: counted as without a value.")
                                .arg(ReportText::entries(int(summary.valueNotNumber)));
    if (summary.priceNotNumber > 0)
        figures_.remarks << QStringLiteral(
                                "%1 with a purchase price that is not a number: counted as "
                                "without a purchase price.")
                                .arg(ReportText::entries(int(summary.priceNotNumber)));
    // The band is made anew from the filled figures, so the totals and remarks must be in place
    // before this call.
    report_.setBand(valueTotalsBand(figures_));
    report_.print(TotalsBand);
}

void ReportWriter::sortGathered()
{
    const std::vector<QString TrovelRecord::*> &fields = definition_.groupBy;
    // Groups in the order of their fields, blank last; within a group the order the entries
    // were read in (the definition's key), or by whole series number with the others after.
    const bool byNumber = definition_.bySeriesNumber;
    // The sort must be stable: entries that compare equal keep the order they were read in, which
    // is the only order within a group when byNumber is false.
    std::stable_sort(gathered_.begin(), gathered_.end(),
                     [&fields, byNumber](const Gathered &a, const Gathered &b) {
                         for (QString TrovelRecord::*field : fields) {
                             const int c = compareGroups(a.record.*field, b.record.*field);
                             if (c != 0)
                                 return c < 0;
                         }
                         if (!byNumber)
                             return false;
                         const std::optional<qint64> na = wholeNumber(a.record.SERIESNUM);
                         const std::optional<qint64> nb = wholeNumber(b.record.SERIESNUM);
                         // Whole numbers come before all others: "10", "A", "2" sort as 2, 10, A.
                         // Two entries without a whole number compare equal and keep their reading
                         // order.
                         if (bool(na) != bool(nb))
                             return bool(na);
                         return na && *na < *nb;
                     });
}

// Walks the entries as printGroups() will, with the same test for a new group, so the sums
// measured are those printed. It compares neighbours and therefore needs the entries sorted.
ReportContent ReportWriter::measureContent() const
{
    ReportContent content;
    const std::vector<QString TrovelRecord::*> &fields = definition_.groupBy;
    std::array<ReportTotals, 2> group;
    ReportTotals all;
    // Besides giving the size of an amount, this notes in content that a negative one was seen, so
    // every sum that may be printed passes through it.
    auto magnitude = [&content](qint64 cents) {
        if (cents < 0)
            content.negative = true;
        return cents < 0 ? -cents : cents;
    };
    // Takes the finished group's sums into the maximum, then clears them for the next group.
    auto closeGroup = [&](ReportTotals &t) {
        content.largestGroupSum =
            std::max({content.largestGroupSum, magnitude(t.VALUE), magnitude(t.PURPRICE)});
        t = ReportTotals();
    };
    static const Picture dates(QStringLiteral("d1"));
    for (size_t i = 0; i < gathered_.size(); ++i) {
        const TrovelRecord &r = gathered_[i].record;
        // A change at one level ends the groups within it too: with two levels, a new outer group
        // closes both, a new inner group only the second.
        for (size_t level = 0; level < fields.size() && level < group.size(); ++level)
            if (i > 0 &&
                compareGroups(gathered_[i - 1].record.*fields[level], r.*fields[level]) != 0) {
                for (size_t inner = level; inner < fields.size() && inner < group.size(); ++inner)
                    closeGroup(group[inner]);
                break;
            }
        ReportTotals one;
        one.add(r);
        content.largestAmount =
            std::max({content.largestAmount, magnitude(one.VALUE), magnitude(one.PURPRICE)});
        for (size_t level = 0; level < fields.size() && level < group.size(); ++level)
            group[level].add(one);
        all.add(one);
        bool ok = false;
        const qint32 day = qint32(dates.value(r.PURDATE, &ok));
        // Text that is not a date, or a day of 0 or less, is left out of the span. As 0 stands for
        // no date yet, the first date found is taken as it is and not compared with it.
        if (ok && day > 0) {
            content.earliestDay =
                content.earliestDay == 0 ? day : std::min(content.earliestDay, day);
            content.latestDay = std::max(content.latestDay, day);
        }
        // Widest by number of characters; among equals the first one met is kept.
        if (r.SERIESNUM.trimmed().size() > content.widestNumber.size())
            content.widestNumber = r.SERIESNUM.trimmed();
        if (r.YEAR.trimmed().size() > content.widestYear.size())
            content.widestYear = r.YEAR.trimmed();
    }
    // No change of group follows the last entry, so its groups are closed here. A level not in use
    // holds zeros and alters nothing.
    for (ReportTotals &t : group)
        closeGroup(t);
    content.largestTotal = std::max(magnitude(all.VALUE), magnitude(all.PURPRICE));
    return content;
}

void ReportWriter::printGroups()
{
    // The order is fixed: sorting brings groups together, measuring needs them together, and the
    // new layout must be set before the first band is printed.
    sortGathered();
    report_.setStructure(
        onPaper(groupedStructure(definition_, figures_, measureContent()), paper_));

    const std::vector<QString TrovelRecord::*> &fields = definition_.groupBy;
    // At most two levels are printed, the room in figures_.groups and in the arrays below.
    const size_t levels = std::min(fields.size(), figures_.groups.size());
    const int headings[2] = {GroupHeadingBand, SubgroupHeadingBand};
    const int ends[2] = {GroupEndBand, SubgroupEndBand};
    // The headings of the groups now open, outermost first, which the report prints again on a
    // continuation page.
    std::vector<int> repeated;

    auto print = [this](const Gathered &entry) {
        // The description was stored as UTF-8 apart from the record, so it is put back into a copy
        // just for printing.
        if (entry.description.isEmpty()) {
            show(entry.record, entry.position);
        } else {
            TrovelRecord described = entry.record;
            described.DESCRIPTION = QString::fromUtf8(entry.description);
            show(described, entry.position);
        }
        // The amounts are read once and added to the report and to both group slots; a slot is
        // cleared when its next heading is printed, after its end band has used the sums.
        ReportTotals one;
        one.add(entry.record);
        figures_.totals.add(one);
        for (ReportFigures::Group &g : figures_.groups)
            g.totals.add(one);
    };
    auto closeGroup = [&](size_t level) {
        // Drops the heading of the closing group, and of those within it, before the end band is
        // printed, so an end band that moves to a new page does not bring back the heading of a
        // finished group.
        repeated.resize(level);
        report_.setRepeatBands(repeated);
        report_.print(ends[level]);
    };

    std::vector<qint64> numbers; // the checklist: whole series numbers of the group
    bool otherNumbers = false;   // the other numbers' heading is printed
    for (size_t i = 0; i < gathered_.size(); ++i) {
        const Gathered &entry = gathered_[i];
        // The first level whose group changes here (levels for the first entry).
        size_t changed = levels;
        // With two levels, 0 means that both groups start here, as for the first entry, 1 that
        // only the inner one does, and 2 that the entry continues both.
        for (size_t level = 0; level < levels; ++level)
            if (i == 0 || compareGroups(gathered_[i - 1].record.*fields[level],
                                        entry.record.*fields[level]) != 0) {
                changed = level;
                break;
            }
        if (i > 0 && changed < levels) {
            // Closes from the innermost group outwards. The test comes before the decrement, so
            // the unsigned level reaches 0 without wrapping inside the loop.
            for (size_t level = levels; level-- > changed;) {
                // The missing and held texts belong to the innermost group and must be ready
                // before its end band is printed.
                if (level == levels - 1)
                    closeChecklistGroup(numbers);
                closeGroup(level);
            }
        }
        if (changed < levels) {
            figures_.entry = entry.record; // the entry band below is measured with it
            std::vector<int> together(headings + changed, headings + levels);
            together.push_back(EntryBand);
            // Keeps the new headings on one page with the group's first entry, so no heading is
            // left alone at the foot of a page.
            report_.keepTogether(together);
            for (size_t level = changed; level < levels; ++level) {
                ReportFigures::Group &g = figures_.groups[level];
                g.title = groupTitle(entry.record.*fields[level]);
                // False for this first printing and true right after it, so a heading repeated
                // over a page break shows as continued.
                g.continued = false;
                g.totals = ReportTotals();
                report_.print(headings[level]);
                g.continued = true;
                repeated.push_back(headings[level]);
            }
            // Set only after the new headings are printed; set earlier, a page break among them
            // could print a heading twice.
            report_.setRepeatBands(repeated);
            numbers.clear();
            otherNumbers = false;
        }
        if (definition_.bySeriesNumber) {
            if (const std::optional<qint64> number = wholeNumber(entry.record.SERIESNUM)) {
                numbers.push_back(*number);
            } else if (!otherNumbers) {
                // The sort puts whole numbers first, so this heading comes once, where the others
                // begin, and stays with the entry after it.
                report_.keepWithNext(OtherNumbersBand, EntryBand);
                report_.print(OtherNumbersBand);
                otherNumbers = true;
            }
        }
        print(entry);
    }
    // The last groups have no following entry to close them. Without entries this is skipped and
    // only the totals band is printed.
    if (!gathered_.empty())
        for (size_t level = levels; level-- > 0;) {
            if (level == levels - 1)
                closeChecklistGroup(numbers);
            closeGroup(level);
        }
    // The totals belong to no group, so no heading may be repeated above them on a new page.
    report_.setRepeatBands({});
    gathered_.clear();
    gathered_.shrink_to_fit();
    report_.keepTogether({TotalsBand});
    report_.print(TotalsBand);
}

void ReportWriter::closeChecklistGroup(std::vector<qint64> &numbers)
{
    if (!definition_.bySeriesNumber)
        return;
    // For 1, 2, 2, 4, 7 the texts are "missing: 3, 5-6" and "held 4 of 7".
    const QString gaps = missingNumbers(numbers);
    figures_.missing =
        QStringLiteral("missing: ") + (gaps.isEmpty() ? QStringLiteral("none") : gaps);
    // missingNumbers() sorted only its copy. Here the order gives front() and back() their
    // meaning, and without dropping duplicates a number owned twice would count twice as held.
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    // The span starts at the lowest number held, not at 1: 5, 6 and 9 give "held 3 of 5". A group
    // without whole numbers gives "held 0 of 0" and "missing: none".
    const qint64 span = numbers.empty() ? 0 : numbers.back() - numbers.front() + 1;
    figures_.held = QStringLiteral("held %1 of %2").arg(numbers.size()).arg(span);
}
