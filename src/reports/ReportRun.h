#pragma once
// The run that every report procedure shares: take a use of the collection file, show the
// progress window, read the entries in the order of the report's key in timer batches of
// at most 25, print one detail band per entry into page images, hand the pages to the
// print preview and print them when the user chooses Print. The sixteen reports differ
// only in their definition: key, layout, subtitle and (the value report) a totals band.
// The collection summary reads no entries one by one: its bands, laid out from one scan
// as the run is made, print as the progress window opens.
#include "PreviewQueue.h"
#include "SummaryReport.h"
#include "print/ReportEngine.h"
#include "ui/Window.h"
#include "core/Trovel.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The detail bands of the menu's reports, by the number a Report prints each by.
enum ReportBandNumber : int {
    EntryBand = -1,        // one entry
    TotalsBand = -2,       // the sums after the last entry
    GroupHeadingBand = -3, // a group's title, printed again over its continuation
    GroupEndBand = -4,     // what closes a group
    OtherNumbersBand = -5, // the heading of a group's entries whose series number is no number
};

// One Reports menu item and the report it runs.
struct ReportDefinition {
    enum class Family { TwoLine, ThreeLine, AllFields, Description, Value, Loan, Gift,
                        Summary, Valuation, Checklist };

    int control;                     // control number of the menu item
    const char *procedure;           // "JUSTNAMEREPORT"
    const char *menuText;
    int key;                         // key of the collection file read, ascending
    const char *subtitle;
    int subtitleWidth;               // thousandths of an inch
    Family family;
    QString TrovelRecord::*sortField; // printed bold (the third line of the three-line family)
    bool totals;                     // the totals band after the last entry
    // Grouped reports: entries gathered into groups of equal `groupBy` (groups in its order,
    // blank last) under a heading band, repeated with "(continued)" over a page break, and
    // closed by a group's end band. Within a group, entries by name, or by whole series
    // number with the others after them under the other numbers' band.
    QString TrovelRecord::*groupBy = nullptr;
    bool bySeriesNumber = false;
};

// The reports of the menu, in menu order.
const std::vector<ReportDefinition> &reportDefinitions();
// The collection summary: no entry per line but the summary's bands, laid out from one
// scan of the file as the run starts (SummaryReport.h).
const ReportDefinition &summaryReportDefinition();
// The definition of a Reports menu item, or nullptr.
const ReportDefinition *reportDefinition(int control);

// Running sums of the value report, in cents. An amount text that is not a plain decimal
// number (blank included) counts 0.
struct ReportTotals {
    qint64 VALUE = 0;
    qint64 PURPRICE = 0;
    void add(const TrovelRecord &record);
};
qint64 amountCents(const QString &amountText);
QString centsText(qint64 cents); // plain decimal text: 1250 -> "12.50"

// What a report's bands show beyond the entry in TL: sums, and the figures of the group
// being printed.
struct ReportFigures {
    ReportTotals totals;             // of every entry printed
    int entries = 0;
    int withoutValue = 0;            // entries whose value is blank or not an amount
    QString groupTitle;              // the group's value, "(none)" when blank
    bool continued = false;          // the heading is printed again over a page break
    ReportTotals groupTotals;
    int groupEntries = 0;
    QString missing;                 // series numbers missing in the group: "missing: 3, 5-7"
    QString held;                    // "held 4 of 7"
    qint64 position = 0;             // the record of the entry printed, whose photo it shows
};

// Whole numbers missing between the lowest and the highest of `held`, in runs:
// {1, 2, 4} -> "3"; {1, 5} -> "2-4"; "" when none is missing.
QString missingNumbers(std::vector<qint64> held);

// The report structure of a definition; its bands show `figures`.
ReportStructure reportStructure(const ReportDefinition &definition, const ReportFigures &figures);

// The report of a definition as its entries arrive, without any window: the detail band
// of every entry (TL) and the bands the definition closes with. The progress window's run
// and the export without a window both print through it.
class ReportWriter {
public:
    // `own`: a structure of its own (the summary's) in place of the definition's.
    explicit ReportWriter(const ReportDefinition &definition,
                          std::optional<ReportStructure> own = std::nullopt);
    Report &report() { return report_; }
    // Prints the entry in TL.
    void entry();
    // The closing bands and the last page; nothing when the report was never opened.
    void finish();

private:
    void printGroups();

    const ReportDefinition &definition_;
    ReportFigures figures_; // before report_, whose bands show it
    Report report_;
    struct GatheredEntry : TrovelRecord {
        qint64 position = 0;
    };
    std::vector<GatheredEntry> gathered_; // grouped reports: every entry, printed at the end
};

class ReportRun : public Window {
    Q_OBJECT
public:
    struct Ctl {
        enum : int { PROGRESS_THERMOMETER = 1, PROGRESS_USERSTRING = 2, PROGRESS_PCTTEXT = 3,
                     PROGRESS_CANCEL = 4 };
    };

    explicit ReportRun(const ReportDefinition &definition);
    ~ReportRun() override;

    // The whole run: start(), the progress window's loop, finish().
    void execute();
    // Before the loop: responses cleared, a use of the collection file, the counts, the
    // progress window's texts, "QUICKSCAN=on".
    void start();
    // After the loop: "QUICKSCAN=off", the totals band, preview and printing of a completed
    // run, the report closed, PROCEDURERETURN.
    void finish();

    void dispatch(Event event, int control) override;

    // Routines.
    void GETNEXTRECORD();
    void VALIDATERECORD();
    void PROCEDURERETURN();

    // State of the run.
    Response LOCALRESPONSE = Response::Cancelled;
    bool FILESOPENED = false;
    qint32 RECORDSTOPROCESS = 0;
    qint32 RECORDSPROCESSED = 0;
    qint32 RECORDSPERCYCLE = 25;
    quint8 PERCENTPROGRESS = 0;
    quint8 PROGRESS_THERMOMETER = 0;
    // What VALIDATERECORD found: an entry to print, the end of the entries, or an entry
    // to pass over.
    enum class RecordStatus : quint8 { Print, End, Skip };
    RecordStatus RECORDSTATUS = RecordStatus::Print;
    PreviewQueue PRINTPREVIEWQUEUE;
    int detailsPrinted = 0;         // detail bands printed so far
    int timerBatches = 0;           // timer events that printed

    const ReportDefinition &definition() const { return definition_; }
    Report &report() { return writer_.report(); }

    // What tests replace: the preview (default REPORTPREVIEW) and a look at every event
    // after the run has handled it.
    struct Hooks {
        std::function<void(PreviewQueue &)> preview;
        std::function<void(ReportRun &, Event, int)> afterEvent;
    };
    static Hooks &hooks();

private:
    void requestClose();
    void printDetail();
    bool printQueuedPages();
    void showProblem(const QString &text);

    const ReportDefinition &definition_;
    QString summaryProblem_;                 // why the summary could not be read
    std::unique_ptr<SummaryReport> summary_; // the summary family's layout; before writer_
    ReportWriter writer_;
    bool primed_ = false;
    bool closing_ = false;
};
