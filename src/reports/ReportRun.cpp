/*
 * Runs one report behind a progress window: execute() takes a use of the collection file, lets the
 * window's loop feed dispatch(), then closes the output. The open event fetches the first
 * printable record; each timer event prints the record held in TL and fetches the next, so reading
 * stays one record ahead of printing. Finished page files arrive in PRINTPREVIEWQUEUE through the
 * sink given to writer_, and finish() previews and prints them only when LOCALRESPONSE is
 * Completed. GETNEXTRECORD and VALIDATERECORD work as a pair in that order, because the second
 * judges by the LOCALRESPONSE the first leaves.
 */
#include "ReportRun.h"

#include "PagePrinter.h"
#include "core/Dialogs.h"
#include "core/Errors.h"
#include "core/Collation.h"
#include "core/Picture.h"
#include "core/CheckOpen.h"
#include "core/StandardWarning.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

// ---------------------------------------------------------------------------------------
// The run

ReportRun::Hooks &ReportRun::hooks()
{
    // One set of hooks, built at the first call and shared by every run in the process.
    static Hooks h;
    return h;
}

namespace {

WindowSpec progressWindowSpec()
{
    WindowSpec spec;
    spec.title = QStringLiteral("Progress...");
    spec.at = QRect(-1, -1, 142, 59);
    return spec;
}

} // namespace

// Making writer_ already scans the file for a summary report; a failure waits in writer_.problem()
// until the window opens. The definition is held by reference, so it must outlive the run.
ReportRun::ReportRun(const ReportDefinition &definition)
    : Window(progressWindowSpec()), definition_(definition), writer_(definition, TROVEL::file())
{
    // P1$PROGRESSWINDOW
    declare({
        ControlDecl(Ctl::PROGRESS_THERMOMETER, QStringLiteral("?PROGRESS:THERMOMETER"),
                    ControlKind::Progress, {15, 15, 111, 12})
            .range(0, 100).bind(PROGRESS_THERMOMETER),
        ControlDecl(Ctl::PROGRESS_USERSTRING, QStringLiteral("?PROGRESS:USERSTRING"),
                    ControlKind::Text, {0, 3, 141, 10})
            .aligned(Qt::AlignHCenter | Qt::AlignVCenter),
        ControlDecl(Ctl::PROGRESS_PCTTEXT, QStringLiteral("?PROGRESS:PCTTEXT"),
                    ControlKind::Text, {0, 30, 141, 10})
            .aligned(Qt::AlignHCenter | Qt::AlignVCenter),
        ControlDecl(Ctl::PROGRESS_CANCEL, QStringLiteral("?PROGRESS:CANCEL"),
                    ControlKind::Button, {45, 42, 50, 15})
            .text(QStringLiteral("Cancel")),
    });
}

ReportRun::~ReportRun() = default;

void ReportRun::execute()
{
    start();
    setTimer(1);
    run();
    setTimer(0);
    finish();
}

void ReportRun::start()
{
    LOCALRESPONSE = Response::Cancelled;
    GLOBALREQUEST = 0;
    GLOBALRESPONSE = Response::None;

    // USED counts the procedures that share the file. Only the first use opens it, and
    // PROCEDURERETURN closes it when the last use is given back.
    if (TROVEL::USED == 0)
        CHECKOPEN(TROVEL::file(), 1);
    TROVEL::USED += 1;
    FILESOPENED = true;

    RECORDSTOPROCESS = qint32(TROVEL::file().records());
    RECORDSPERCYCLE = 25;
    RECORDSPROCESSED = 0;
    PERCENTPROGRESS = 0;

    PROGRESS_THERMOMETER = 0;
    setText(Ctl::PROGRESS_PCTTEXT, QStringLiteral("0% Completed"));
    setTitle(QStringLiteral("Generating Report"));
    setText(Ctl::PROGRESS_USERSTRING, QString());
    display();

    // The collection file's driver accepts the command and ignores it.
    TROVEL::file().sendCommand(QStringLiteral("QUICKSCAN=on"));
}

void ReportRun::dispatch(Event event, int control)
{
    switch (event) {
    case Event::OpenWindow:
        if (!writer_.readsEntries() && !writer_.problem().isEmpty()) {
            showProblem(
                QStringLiteral("The collection could not be read, so no summary was made: %1")
                    .arg(writer_.problem()));
            LOCALRESPONSE = Response::Cancelled;
            requestClose();
            break;
        }
        if (writer_.readsEntries()) {
            // The view: the report's key from its start, no record filter.
            TROVEL::file().setKey(definition_.key);
            if (Errors::code() != 0)
                STANDARDWARNING(36);
            // Passes over deleted records. The first one to print stays in TL for the first timer
            // event.
            do {
                GETNEXTRECORD();
                VALIDATERECORD();
            } while (RECORDSTATUS == RecordStatus::Skip);
            if (RECORDSTATUS == RecordStatus::End) { // nothing to print
                if (definition_.nothingToPrint)
                    showProblem(
                        writer_.nothingToPrint(QFileInfo(TROVEL::file().name()).fileName()));
                LOCALRESPONSE = Response::Cancelled;
                requestClose();
                break;
            }
        }
        if (!writer_.open([this](const QString &fileName) {
                PRINTPREVIEWQUEUE.append(PreviewImage{fileName});
            })) {
            showProblem(report().errorString());
            LOCALRESPONSE = Response::Cancelled;
            requestClose();
            break;
        }
        if (!writer_.readsEntries()) {
            // The summary was read as the run began: its bands print as the run finishes,
            // even for a collection without entries, whose summary says so.
            PROGRESS_THERMOMETER = 100;
            setText(Ctl::PROGRESS_PCTTEXT, QStringLiteral("100% Completed"));
            display();
            LOCALRESPONSE = Response::Completed;
            requestClose();
            break;
        }
        // Set only once a record is in TL and the report is open. Each earlier way out leaves it
        // false, so a timer event then prints nothing.
        primed_ = true;
        break;

    case Event::Timer:
        // Nothing to do before the priming read or once the window is closing.
        if (!primed_ || closing_)
            break;
        ++timerBatches;
        // With 60 entries the batches print 25, 25 and 10. The end is noticed right after the last
        // entry is printed, so exactly 25 entries take one batch and not a second, empty one.
        for (int i = 0; i < RECORDSPERCYCLE; ++i) {
            printDetail();
            do {
                GETNEXTRECORD();
                VALIDATERECORD();
            } while (RECORDSTATUS == RecordStatus::Skip);
            // Running out of entries leaves LOCALRESPONSE at Cancelled, so the end of the run is
            // turned into Completed here.
            if (RECORDSTATUS == RecordStatus::End) {
                LOCALRESPONSE = Response::Completed;
                break;
            }
            // A successful read has just set Completed. Putting Cancelled back makes a window that
            // closes between batches count as a cancelled run.
            LOCALRESPONSE = Response::Cancelled;
        }
        if (LOCALRESPONSE == Response::Completed)
            requestClose();
        break;

    case Event::Accepted:
        if (control == Ctl::PROGRESS_CANCEL) {
            LOCALRESPONSE = Response::Cancelled;
            requestClose();
        }
        break;

    default:
        break;
    }
    if (hooks().afterEvent)
        hooks().afterEvent(*this, event, control);
}

void ReportRun::finish()
{
    TROVEL::file().sendCommand(QStringLiteral("QUICKSCAN=off"));

    if (LOCALRESPONSE == Response::Completed) {
        // The closing bands and the last page are written here, so a write error can still turn up
        // after the last entry; it is checked before the preview.
        writer_.finish();
        if (!report().errorString().isEmpty()) {
            // A page that could not be written would be missing from preview and print.
            showProblem(report().errorString());
            LOCALRESPONSE = Response::Cancelled;
        }
    }
    if (LOCALRESPONSE == Response::Completed) {
        // A print that fails brings the preview back, so the report can be tried again,
        // exported or left.
        do {
            // Any response but Completed from the preview ends the loop without printing. The
            // run's own LOCALRESPONSE stays Completed either way.
            if (hooks().preview)
                hooks().preview(PRINTPREVIEWQUEUE);
            else
                REPORTPREVIEW(PRINTPREVIEWQUEUE);
        } while (GLOBALRESPONSE == Response::Completed && !printQueuedPages());
    }
    report().close();
    PRINTPREVIEWQUEUE.clear();
    // Comes last because it overwrites the GLOBALRESPONSE the preview left with the response of
    // the run itself.
    PROCEDURERETURN();
}

void ReportRun::GETNEXTRECORD()
{
    TROVEL::file().next();
    // RecordNotAvailable is the ordinary end of the file and gives no warning; other errors warn
    // first. Both leave Cancelled, which VALIDATERECORD reads as the end.
    if (Errors::code() != 0) {
        if (Errors::code() != Errors::RecordNotAvailable)
            STANDARDWARNING(35, QStringLiteral("Trovel"));
        LOCALRESPONSE = Response::Cancelled;
        return;
    }
    LOCALRESPONSE = Response::Completed;
    RECORDSPROCESSED += 1;
    if (PERCENTPROGRESS >= 100)
        return;
    // Whole percent, the fraction dropped; a count that says nothing is there reads as done.
    qint64 percent = RECORDSTOPROCESS > 0
        ? qint64(RECORDSPROCESSED) * 100 / RECORDSTOPROCESS : 100;
    // Three records step through 33, 66 and 100. Deleted records count too, as they are read. The
    // cap keeps the value within quint8 if more records are read than were counted at the start.
    PERCENTPROGRESS = quint8(std::min<qint64>(percent, 100));
    // Redraws only when the whole percent changes: 100,000 records cause 100 redraws.
    if (PERCENTPROGRESS == PROGRESS_THERMOMETER)
        return;
    PROGRESS_THERMOMETER = PERCENTPROGRESS;
    setText(Ctl::PROGRESS_PCTTEXT,
            Picture(QStringLiteral("N3")).format(QString::number(PERCENTPROGRESS))
                + QStringLiteral("% Completed"));
    display();
}

void ReportRun::VALIDATERECORD()
{
    // Tested before DELETED, because after a failed read TL holds no new record to judge.
    if (LOCALRESPONSE == Response::Cancelled)
        RECORDSTATUS = RecordStatus::End;
    else if (TL.DELETED != 0)
        RECORDSTATUS = RecordStatus::Skip; // a record that is no longer current is never printed
    else
        RECORDSTATUS = RecordStatus::Print;
}

void ReportRun::PROCEDURERETURN()
{
    // The flag makes sure that the run gives back its use once, and only if start() took it.
    if (FILESOPENED) {
        FILESOPENED = false;
        TROVEL::USED -= 1;
        if (TROVEL::USED == 0)
            TROVEL::file().close();
    }
    GLOBALRESPONSE = LOCALRESPONSE != Response::None ? LOCALRESPONSE : Response::Cancelled;
}

void ReportRun::requestClose()
{
    closing_ = true;
    postClose();
}

void ReportRun::printDetail()
{
    // The position is that of the record in TL, so this must run before the next GETNEXTRECORD
    // moves on.
    writer_.entry(TL, TROVEL::file().position());
    ++detailsPrinted;
}

bool ReportRun::printQueuedPages()
{
    // Stops at the first page that fails and ends the print job only when every page went through.
    // False makes finish() show the preview again.
    PagePrinter printer;
    bool ok = printer.begin(report().structure().text);
    for (const PreviewImage &image : PRINTPREVIEWQUEUE.rows()) {
        if (!ok)
            break;
        ok = printer.printPage(image.PRINTPREVIEWIMAGE);
    }
    if (ok)
        ok = printer.end();
    if (!ok)
        showProblem(printer.errorString());
    return ok;
}

void ReportRun::showProblem(const QString &text)
{
    Dialogs::service().tell(QStringLiteral("Report Not Printed"), text);
}
