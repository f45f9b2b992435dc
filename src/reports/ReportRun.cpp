/*
 * Runs one report from the collection file to preview and printer. ReportRun reads records in the
 * report's key order, in batches driven by a window timer, and passes the current ones to
 * ReportWriter; names of finished page images collect in a queue for preview and printing.
 * ReportWriter prints plain entries as they come but gathers those of a grouped report and prints
 * them in finish(). Layout controls read the shared record TL and the writer's figures, so both
 * must be set before a band prints. The first record must be read on OpenWindow before a timer
 * batch may print.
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
// Totals

qint64 amountCents(const QString &amountText)
{
    // Only a sign, digits and one decimal point are understood. Text with anything else in it,
    // such as "1,250", counts as 0.
    static const QRegularExpression plain(QStringLiteral("^([+-]?)([0-9]*)(?:\\.([0-9]*))?$"));
    const QString text = amountText.trimmed();
    const QRegularExpressionMatch m = plain.match(text);
    if (!m.hasMatch())
        return 0;
    const QString whole = m.captured(2);
    QString decimals = m.captured(3);
    // "", "-" and "." fit the pattern without holding a digit, so they are caught here.
    if (whole.isEmpty() && decimals.isEmpty())
        return 0;
    // Fifteen digits times 100 stays below 10^17, well inside qint64, so the multiplication below
    // cannot overflow. Leading zeros count towards the fifteen.
    if (whole.size() > 15) // beyond any amount a field can hold
        return 0;
    qint64 cents = whole.isEmpty() ? 0 : whole.toLongLong() * 100;
    // Padding gives three decimals to work with: "5" becomes "500", 50 cents. "12.345" gives 1234
    // and its third decimal rounds it up to 1235. The sign is applied last, so "-12.345" gives
    // -1235.
    decimals = (decimals + QStringLiteral("000")).left(3);
    cents += decimals.left(2).toLongLong();
    if (decimals.at(2) >= QLatin1Char('5')) // round half away from zero
        ++cents;
    return m.captured(1) == QLatin1String("-") ? -cents : cents;
}

QString centsText(qint64 cents)
{
    const bool negative = cents < 0;
    // Adding 1 before negating keeps even the lowest qint64 in range. For -5 this gives 4 + 1 = 5,
    // and the text becomes "-0.05", its sign kept although the whole part is 0.
    const quint64 magnitude = negative ? quint64(-(cents + 1)) + 1 : quint64(cents);
    return (negative ? QStringLiteral("-") : QString()) + QString::number(magnitude / 100)
        + QLatin1Char('.') + QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

void ReportTotals::add(const TrovelRecord &record)
{
    VALUE += amountCents(record.VALUE);
    PURPRICE += amountCents(record.PURPRICE);
}

// ---------------------------------------------------------------------------------------
// Writer

namespace {

// A structure that names no paper is laid out on the default printer's.
ReportStructure onDefaultPaper(ReportStructure structure)
{
    if (structure.pageSize.isEmpty())
        structure.pageSize = defaultPaperSize();
    return structure;
}

} // namespace

// The catalogue's layout keeps the address of figures_, so a writer must stay where it was made as
// long as its report prints.
ReportWriter::ReportWriter(const ReportDefinition &definition, std::optional<ReportStructure> own)
    : definition_(definition),
      report_(onDefaultPaper(own ? std::move(*own) : reportStructure(definition, figures_)))
{
}

void ReportWriter::entry()
{
    const qint64 position = TROVEL::file().position();
    // A grouped report prints nothing yet: the file is read in key order, and the groups are
    // complete only after the last entry. The position is kept because the file will have moved on
    // by then.
    if (definition_.groupBy) {
        GatheredEntry gathered;
        static_cast<TrovelRecord &>(gathered) = TL;
        gathered.DESCRIPTION.clear(); // no grouped report shows it
        gathered.position = position;
        gathered_.push_back(std::move(gathered));
        return;
    }
    // Set before printing, since the photo control looks up its picture by this position.
    figures_.position = position;
    report_.print(EntryBand);
    if (definition_.totals)
        figures_.totals.add(TL);
}

void ReportWriter::finish()
{
    // A report that was never opened has no pages to close off.
    if (!report_.isOpen())
        return;
    // Groups come first, because printing them is what adds up the totals shown in the band after
    // them.
    if (definition_.groupBy)
        printGroups();
    if (definition_.totals)
        report_.print(TotalsBand);
    report_.finish();
}

namespace {

// A series number that is a whole number, and its value.
std::optional<qint64> wholeNumber(const QString &text)
{
    // At most 15 digits, so the conversion cannot overflow. " 007 " gives 7, while "12a", "-3" and
    // an empty text give no number.
    static const QRegularExpression whole(QStringLiteral("^\\s*([0-9]{1,15})\\s*$"));
    const QRegularExpressionMatch m = whole.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toLongLong();
}

} // namespace

QString missingNumbers(std::vector<qint64> held)
{
    std::sort(held.begin(), held.end());
    // Each number is compared only with its neighbour, so they must be sorted and free of
    // duplicates. 7, 1, 2, 5, 5 becomes 1, 2, 5, 7 and gives "3-4, 6".
    held.erase(std::unique(held.begin(), held.end()), held.end());
    QStringList runs;
    for (size_t i = 1; i < held.size(); ++i) {
        // Neighbours such as 1 and 2 give from 2 and to 1, and add nothing. Only gaps between the
        // lowest and the highest number are found, so an empty list or a single number gives an
        // empty text.
        const qint64 from = held[i - 1] + 1, to = held[i] - 1;
        if (from == to)
            runs << QString::number(from);
        else if (from < to)
            runs << QString::number(from) + QLatin1Char('-') + QString::number(to);
    }
    return runs.join(QStringLiteral(", "));
}

void ReportWriter::printGroups()
{
    QString TrovelRecord::*field = definition_.groupBy;
    // Groups in the order of their field, blank last; the order the entries were read in
    // (the definition's key) within a group.
    std::stable_sort(gathered_.begin(), gathered_.end(),
                     [field](const TrovelRecord &a, const TrovelRecord &b) {
                         const bool aBlank = (a.*field).trimmed().isEmpty();
                         const bool bBlank = (b.*field).trimmed().isEmpty();
                         // When just one of the two is blank, a comes first exactly if b is the
                         // blank one, which puts blank fields at the end.
                         if (aBlank != bBlank)
                             return bBlank;
                         return Collation::compareNoCase(a.*field, b.*field) < 0;
                     });
    // TL and the position are set before the band prints, because its controls read them. Sums and
    // counts are added here, so each printed entry is counted once for its group and once for the
    // report.
    const auto print = [this](const GatheredEntry &entry) {
        TL = entry;
        figures_.position = entry.position;
        report_.print(EntryBand);
        figures_.totals.add(entry);
        figures_.groupTotals.add(entry);
        ++figures_.entries;
        ++figures_.groupEntries;
        if (amountCents(entry.VALUE) == 0)
            ++figures_.withoutValue;
    };
    for (size_t first = 0; first < gathered_.size();) {
        // The comparison is the one used for sorting, so the members of a group lie side by side.
        // Entries whose fields compare equal without regard to case share a group, titled as its
        // first entry spells it.
        size_t end = first + 1;
        while (end < gathered_.size()
               && Collation::compareNoCase(gathered_[end].*field, gathered_[first].*field) == 0)
            ++end;
        const QString title = (gathered_[first].*field).trimmed();
        figures_.groupTitle = title.isEmpty() ? QStringLiteral("(none)") : title;
        figures_.continued = false;
        figures_.groupTotals = ReportTotals();
        figures_.groupEntries = 0;
        report_.keepWithNext(GroupHeadingBand, EntryBand);
        report_.print(GroupHeadingBand);
        // Set only after the first heading has printed, so that just the repeated ones on later
        // pages say "(continued)".
        figures_.continued = true;
        report_.setRepeatBand(GroupHeadingBand);

        // These point into gathered_, which must not change until the group is done; it is emptied
        // only after the last group.
        std::vector<const GatheredEntry *> apart; // series numbers that are not whole numbers
        std::vector<qint64> numbers;
        for (size_t i = first; i < end; ++i) {
            const GatheredEntry &entry = gathered_[i];
            if (definition_.bySeriesNumber) {
                const std::optional<qint64> number = wholeNumber(entry.SERIESNUM);
                if (!number) {
                    // Held back so that the entries with whole numbers print first, in key order;
                    // the others follow under their own heading.
                    apart.push_back(&entry);
                    continue;
                }
                numbers.push_back(*number);
            }
            print(entry);
        }
        if (!apart.empty()) {
            report_.keepWithNext(OtherNumbersBand, EntryBand);
            report_.print(OtherNumbersBand);
            for (const GatheredEntry *entry : apart)
                print(*entry);
        }
        if (definition_.bySeriesNumber) {
            const QString gaps = missingNumbers(numbers);
            figures_.missing = QStringLiteral("missing: ") + (gaps.isEmpty() ? QStringLiteral("none") : gaps);
            // missingNumbers() sorted its own copy, so this list must be sorted and cleared of
            // duplicates as well. For 3, 5, 5, 8 the span is 8 - 3 + 1 = 6, which reads "held 3 of
            // 6" beside "missing: 4, 6-7".
            std::sort(numbers.begin(), numbers.end());
            numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
            const qint64 span = numbers.empty() ? 0 : numbers.back() - numbers.front() + 1;
            figures_.held = QStringLiteral("held %1 of %2").arg(numbers.size()).arg(span);
        }
        // Ended before the group's last band, so that the heading does not carry over into what
        // follows the entries.
        report_.setRepeatBand(0);
        report_.print(GroupEndBand);
        first = end;
    }
    gathered_.clear();
}

// ---------------------------------------------------------------------------------------
// The run

ReportRun::Hooks &ReportRun::hooks()
{
    // One set shared by all runs. A hook left empty is skipped, and the ordinary preview is shown.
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

// The summary family's layout, from one scan of the collection file (open while the
// catalogue runs); null for every other family. A scan that fails leaves its reason in
// *problem.
std::unique_ptr<SummaryReport> summaryReportOf(const ReportDefinition &definition, QString *problem)
{
    if (definition.family != ReportDefinition::Family::Summary)
        return nullptr;
    KeyedFile &file = TROVEL::file();
    CollectionSummary summary = CollectionSummary::of(file);
    // The summary is still built after a failed scan; the run looks at the problem text when its
    // window opens and stops there.
    if (Errors::code() != Errors::NoError)
        *problem = Errors::text();
    return std::make_unique<SummaryReport>(std::move(summary), QFileInfo(file.name()).fileName());
}

} // namespace

// Members are set up in the order the class declares them, not the order listed here.
// summaryProblem_ must be declared before summary_, whose making writes to it, and summary_ before
// writer_, which takes its structure.
ReportRun::ReportRun(const ReportDefinition &definition)
    : Window(progressWindowSpec()),
      definition_(definition),
      summary_(summaryReportOf(definition, &summaryProblem_)),
      writer_(definition, summary_ ? std::optional<ReportStructure>(summary_->structure()) : std::nullopt)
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
    // The timer is stopped before finish(), which can show dialogs and the preview.
    setTimer(0);
    finish();
}

void ReportRun::start()
{
    // Cancelled until proven otherwise, so a window closed early counts as a cancelled run.
    LOCALRESPONSE = Response::Cancelled;
    GLOBALREQUEST = 0;
    GLOBALRESPONSE = Response::None;

    // USED counts the procedures using the file; only the first opens it, and PROCEDURERETURN()
    // closes it when the last one leaves. FILESOPENED makes sure this run gives back its own count
    // just once.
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
        if (summary_ && !summaryProblem_.isEmpty()) {
            showProblem(QStringLiteral("The collection could not be read, so no summary was made: %1")
                            .arg(summaryProblem_));
            LOCALRESPONSE = Response::Cancelled;
            requestClose();
            break;
        }
        if (!summary_) {
            // The view: the report's key from its start, no record filter.
            TROVEL::file().setKey(definition_.key);
            if (Errors::code() != 0)
                STANDARDWARNING(36);
            // Reads ahead to the first record to print and leaves it in TL, where the first timer
            // batch expects it.
            do {
                GETNEXTRECORD();
                VALIDATERECORD();
            } while (RECORDSTATUS == RecordStatus::Skip);
            if (RECORDSTATUS == RecordStatus::End) { // nothing to print
                LOCALRESPONSE = Response::Cancelled;
                requestClose();
                break;
            }
        }
        // Opened only once there is something to print, or for a summary.
        if (!report().open()) {
            showProblem(report().errorString());
            LOCALRESPONSE = Response::Cancelled;
            requestClose();
            break;
        }
        // Connected before any band prints, so that no finished page is missed in the queue.
        report().setPageSink([this](const QString &fileName) {
            PRINTPREVIEWQUEUE.append(PreviewImage{fileName});
        });
        if (summary_) {
            // The summary was read as the run began: its bands print at once, even for a
            // collection without entries, whose summary says so.
            summary_->printAll(report());
            PROGRESS_THERMOMETER = 100;
            setText(Ctl::PROGRESS_PCTTEXT, QStringLiteral("100% Completed"));
            display();
            LOCALRESPONSE = Response::Completed;
            requestClose();
            break;
        }
        primed_ = true;
        break;

    case Event::Timer:
        // Nothing to do before the priming read or once the window is closing.
        if (!primed_ || closing_)
            break;
        ++timerBatches;
        // A batch of 25 records per tick lets the window repaint and react to Cancel in between.
        // Each pass prints the record already in TL and then reads the next.
        for (int i = 0; i < RECORDSPERCYCLE; ++i) {
            printDetail();
            do {
                GETNEXTRECORD();
                VALIDATERECORD();
            } while (RECORDSTATUS == RecordStatus::Skip);
            if (RECORDSTATUS == RecordStatus::End) {
                LOCALRESPONSE = Response::Completed;
                break;
            }
            // GETNEXTRECORD sets Completed after each good read. It is turned back here, so that a
            // window closed between batches is not taken for a finished report.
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
    // The breaks above leave only the switch, so the hook also sees events that ended the run.
    if (hooks().afterEvent)
        hooks().afterEvent(*this, event, control);
}

void ReportRun::finish()
{
    TROVEL::file().sendCommand(QStringLiteral("QUICKSCAN=off"));

    if (LOCALRESPONSE == Response::Completed) {
        // Only a completed run prints its groups and totals; a cancelled one skips straight to the
        // clean-up.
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
            // The loop's condition reads GLOBALRESPONSE, so a preview hook has to set it just as
            // REPORTPREVIEW does. Any answer but Completed ends the loop without printing.
            if (hooks().preview)
                hooks().preview(PRINTPREVIEWQUEUE);
            else
                REPORTPREVIEW(PRINTPREVIEWQUEUE);
        } while (GLOBALRESPONSE == Response::Completed && !printQueuedPages());
    }
    report().close();
    PRINTPREVIEWQUEUE.clear();
    PROCEDURERETURN();
}

void ReportRun::GETNEXTRECORD()
{
    TROVEL::file().next();
    if (Errors::code() != 0) {
        // RecordNotAvailable is the normal end of the file and gives no warning.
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
    // The product is formed in 64 bits, as a large count times 100 would not fit 32. Record 7 of
    // 300 gives 2. The cap keeps the bar at 100 if more records are read than were counted at the
    // start. The window is redrawn only when the whole percent changes.
    PERCENTPROGRESS = quint8(std::min<qint64>(percent, 100));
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
    // Relies on the response GETNEXTRECORD has just left, so it must be called directly after it.
    if (LOCALRESPONSE == Response::Cancelled)
        RECORDSTATUS = RecordStatus::End;
    else if (TL.DELETED != 0)
        RECORDSTATUS = RecordStatus::Skip; // a record that is no longer current is never printed
    else
        RECORDSTATUS = RecordStatus::Print;
}

void ReportRun::PROCEDURERETURN()
{
    if (FILESOPENED) {
        FILESOPENED = false;
        TROVEL::USED -= 1;
        if (TROVEL::USED == 0)
            TROVEL::file().close();
    }
    // This replaces the preview's answer: the caller learns whether the report was completed, not
    // whether it was printed.
    GLOBALRESPONSE = LOCALRESPONSE != Response::None ? LOCALRESPONSE : Response::Cancelled;
}

void ReportRun::requestClose()
{
    // The close is only posted, so timer events may still arrive before it takes effect; the flag
    // keeps them from printing more.
    closing_ = true;
    postClose();
}

void ReportRun::printDetail()
{
    writer_.entry();
    ++detailsPrinted;
}

bool ReportRun::printQueuedPages()
{
    PagePrinter printer;
    bool ok = printer.begin(report().structure().text);
    for (const PreviewImage &image : PRINTPREVIEWQUEUE.rows()) {
        if (!ok)
            break;
        ok = printer.printPage(image.PRINTPREVIEWIMAGE);
    }
    // The print job is ended only when each page went through. After a failure the printer's
    // message is shown, and the false result brings the preview back.
    if (ok)
        ok = printer.end();
    if (!ok)
        showProblem(printer.errorString());
    return ok;
}

void ReportRun::showProblem(const QString &text)
{
    Dialogs::service().message({QStringLiteral("Report Not Printed"), text, MessageIcon::Exclamation,
                                Button::OK, Button::OK});
}
