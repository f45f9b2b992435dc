#pragma once
// The run that every report procedure shares: take a use of the collection file, show the
// progress window, read the entries in the order of the report's key in timer batches of
// at most 25, print one detail band per entry into page images, hand the pages to the
// print preview and print them when the user chooses Print. The reports differ only in
// their definition (ReportDefinition.h), which the ReportWriter prints. The collection
// summary reads no entries one by one: its bands, laid out from one scan as the run is
// made, print as the progress window closes.
#include "PreviewQueue.h"
#include "ReportWriter.h"
#include "core/Trovel.h"
#include "ui/Window.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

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
    ReportWriter writer_;
    bool primed_ = false;
    bool closing_ = false;
};
