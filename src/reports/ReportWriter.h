#pragma once
// The report of a definition as its entries arrive, without any window: the detail band of
// every entry and the bands the definition closes with. The progress window's run
// (ReportRun) and the export without a window (exportReportToPdf) both print through it.
//
// Totals count entries as the collection summary counts them (StoredAmount): a value or
// purchase price that is blank or not a number is none. The value report lists the
// entries of its key, and its totals cover every entry of the collection, read once more
// at its end; the grouped reports' totals cover the entries they list, which are all of
// them for the valuation and the inventory.
#include "ReportDefinition.h"
#include "print/ReportEngine.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

class KeyedFile;
class SummaryReport;

// The detail bands of the reports, by the number a Report prints each by.
enum ReportBandNumber : int {
    EntryBand = -1,           // one entry
    TotalsBand = -2,          // the sums after the last entry
    GroupHeadingBand = -3,    // a group's title, printed again over its continuation
    GroupEndBand = -4,        // what closes a group
    OtherNumbersBand = -5,    // the heading of a group's entries whose series number is no number
    SubgroupHeadingBand = -6, // the same for the groups within a group
    SubgroupEndBand = -7,
};

// Sums of values and purchase prices in cents, and the entries they count.
struct ReportTotals {
    qint64 VALUE = 0;
    qint64 PURPRICE = 0;
    int entries = 0;
    int valued = 0; // entries whose value is an amount
    int priced = 0; // entries whose purchase price is an amount
    void add(const TrovelRecord &record);
    void add(const ReportTotals &other);
    int withoutValue() const { return entries - valued; }
    int withoutPrice() const { return entries - priced; }
};

// What a report's bands show: the entry being printed, sums, and the groups being printed.
struct ReportFigures {
    TrovelRecord entry;  // the entry the entry band shows
    qint64 position = 0; // its record position
    QByteArray photo;    // the small copy of its main photo; empty for none
    ReportTotals totals; // of the report
    int withoutPhoto = 0;
    QStringList remarks; // what the totals leave out (amounts that are not numbers)
    struct Group {
        QString title;          // the group's value, "(none)" when blank
        bool continued = false; // the heading is printed again over a page break
        ReportTotals totals;
    };
    std::array<Group, 2> groups; // the groups being printed, outermost first
    QString missing;             // series numbers missing in the group: "missing: 3, 5-7"
    QString held;                // "held 4 of 7"
    QString fileName;            // the collection file's name, as the headers name it
};

// Whole numbers missing between the lowest and the highest of `held`, in runs:
// {1, 2, 4} -> "3"; {1, 5} -> "2-4"; "" when none is missing.
QString missingNumbers(std::vector<qint64> held);

// What a grouped report's layout is measured from once every entry is in: its largest
// amounts (each entry's, each group's sums, the report's), whether any is negative, the
// span of its purchase dates, and the widest series number and year.
struct ReportContent {
    qint64 largestAmount = 0; // cents, the magnitude
    qint64 largestGroupSum = 0;
    qint64 largestTotal = 0;
    bool negative = false;
    qint32 earliestDay = 0; // purchase dates; 0 when none
    qint32 latestDay = 0;
    QString widestNumber; // series numbers, as printed
    QString widestYear;
};

class ReportWriter
{
public:
    // Reads from `file` (its photos, and the summary's scan) and lays the pages out on
    // `paper` (thousandths of an inch; empty: the default printer's).
    explicit ReportWriter(const ReportDefinition &definition, KeyedFile &file,
                          QSize paper = QSize());
    ~ReportWriter();

    Report &report() { return report_; }
    const ReportDefinition &definition() const { return definition_; }
    // False for the collection summary, which is made from one scan of the file as the
    // writer is made; the others print the entries given to entry().
    bool readsEntries() const;
    // Why the summary could not be read; empty when it was.
    QString problem() const { return problem_; }

    // Opens the report: its page folder, with every finished page's file going to `sink`.
    // False, with report().errorString(), when it cannot.
    bool open(std::function<void(const QString &fileName)> sink);
    // Prints `record`, the entry at `position` (or gathers it, for a grouped report).
    void entry(const TrovelRecord &record, qint64 position);
    int entries() const { return entries_; }
    // The closing bands and the last page; nothing when the report was never opened. The
    // summary prints here all it has.
    void finish();

    // What the report says when no entry is in its key: "No entry has a Stock #.", or
    // that the collection file `fileName` has no entries.
    QString nothingToPrint(const QString &fileName) const;

private:
    struct Gathered;
    void show(const TrovelRecord &record, qint64 position);
    void gather(const TrovelRecord &record, qint64 position);
    void sortGathered();
    void printGroups();
    void closeChecklistGroup(std::vector<qint64> &numbers);
    void printTotalsOfCollection();
    ReportContent measureContent() const;
    bool printsPhotos() const;
    QByteArray photoOf(qint64 position);

    const ReportDefinition &definition_;
    KeyedFile &file_;
    QSize paper_;
    QString problem_;
    ReportFigures figures_;                  // before report_, whose bands show it
    std::unique_ptr<SummaryReport> summary_; // the summary's layout; before report_
    Report report_;
    int entries_ = 0;
    std::vector<Gathered> gathered_;        // grouped reports: every entry, printed at the end
    std::unordered_set<qint64> withPhotos_; // the records that hold a photo
};
