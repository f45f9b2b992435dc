// The report run: the use of the collection file, the progress window and its texts, the
// timer batches, cancelling, entries that are not printed, and the responses.
#include "ReportTestSupport.h"
#include "TestSupport.h"

#include "reports/Reports.h"
#include "core/Trovel.h"

#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace ReportTest;

namespace {

// Runs reports against small collection files in a temporary place and checks what was printed,
// how the run ended and what it left behind. A typical test writes a collection, names it on the
// global file object, sets up a PreviewAnswer and starts the run, in that order. The run is
// started in one call, or stepped by hand through start, dispatch and finish. Results are read
// from the preview's texts, GLOBALRESPONSE, TROVEL::USED, the open state of the file and the
// scripted dialogs. These globals outlive a test, so they are reset around each one.
constexpr int JUSTNAMEREPORT_ = 13;
// Control numbers pick the report: runReport, reportDefinition and runReportOfMenuItem take them,
// and the last accepts 13 to 28.
constexpr int JUSTLOCATIONREPORT_ = 18;

// What the run looked like after each timer batch that printed.
struct Batch {
    // Running total, not the size of this batch: 60 entries give 25, 50, 60.
    int printed;
    Response localResponse;
};

} // namespace

// A slot ending in _data supplies the rows for the slot of the same name, and Qt Test calls init()
// and cleanup() around each row, not just around each function.
class TestReportRun : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::isolate(); }
    void init();
    void cleanup();

    void printsInBatchesOfTwentyFive_data();
    void printsInBatchesOfTwentyFive();
    void progressTextFollowsTheReads();
    void onlyEntriesWithTheSortFieldArePrinted();
    void cancelDiscardsEverything_data();
    void cancelDiscardsEverything();
    void nothingToPrintSaysWhy_data();
    void nothingToPrintSaysWhy();
    void entriesNoLongerCurrentAreSkipped_data();
    void entriesNoLongerCurrentAreSkipped();
    void leavingThePreviewWithoutPrinting();
    void fileUseIsCountedAndReleased();
    void missingFileIsCreatedEmpty();
    void fileThatIsNoCollectionEndsTheProgram();
    void menuItemsRunTheirReports();

private:
    // Set afresh by init(), which writes nothing there; a test that needs a collection creates it
    // with makeCollection.
    QString path_;
    // Not owned: it points at the object scriptDialogs() returns by reference, and is fetched
    // again for each row.
    ScriptedDialogs *dialogs_ = nullptr;
};

// Starts each row with the file closed, no use counted and no response, so that a value found
// after the run was set by that run.
void TestReportRun::init()
{
    dialogs_ = &TestSupport::scriptDialogs();
    path_ = TestSupport::tempPath(QStringLiteral("run.TRV"));
    if (TROVEL::file().isOpen())
        TROVEL::file().close();
    TROVEL::USED = 0;
    GLOBALRESPONSE = Response::None;
}

void TestReportRun::cleanup()
{
    // The hooks are global and the tests store lambdas in them that capture locals by reference.
    // Left in place, a later run would call into variables that no longer exist. Cleanup also runs
    // when a failed check returned early from the test.
    ReportRun::hooks() = ReportRun::Hooks();
    if (TROVEL::file().isOpen())
        TROVEL::file().close();
    // Needed because a test may end with a use still counted, as fileUseIsCountedAndReleased does
    // with 1.
    TROVEL::USED = 0;
}

// The rows sit on both sides of the limit: 25 entries fit one batch, while the 26th needs a second
// batch for itself.
void TestReportRun::printsInBatchesOfTwentyFive_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<QVector<int>>("printedAfterBatch");
    QTest::newRow("1") << 1 << QVector<int>{1};
    QTest::newRow("25: one batch") << 25 << QVector<int>{25};
    QTest::newRow("26: two batches") << 26 << QVector<int>{25, 26};
    QTest::newRow("60: three batches") << 60 << QVector<int>{25, 50, 60};
}

void TestReportRun::printsInBatchesOfTwentyFive()
{
    QFETCH(int, entries);
    QFETCH(QVector<int>, printedAfterBatch);
    QVERIFY(makeCollection(path_, numberedEntries(entries)));
    TROVEL::file().setName(path_);

    std::vector<Batch> batches;
    // The hook is called after other events too, so a batch is recorded only when timerBatches has
    // passed the number recorded so far. A timer event that printed nothing adds no element.
    ReportRun::hooks().afterEvent = [&](ReportRun &run, Event event, int) {
        if (event == Event::Timer && run.timerBatches > int(batches.size()))
            batches.push_back({run.detailsPrinted, run.LOCALRESPONSE});
    };
    PreviewAnswer preview(Response::Cancelled);
    runReport(JUSTNAMEREPORT_);

    // Compared first because a failing QCOMPARE leaves the function, which keeps the loop below
    // within the bounds of batches.
    QCOMPARE(int(batches.size()), printedAfterBatch.size());
    for (int i = 0; i < printedAfterBatch.size(); ++i) {
        QCOMPARE(batches[size_t(i)].printed, printedAfterBatch[i]);
        // Between batches the run counts as cancelled; the last batch completes it.
        QCOMPARE(batches[size_t(i)].localResponse,
                 i + 1 == printedAfterBatch.size() ? Response::Completed : Response::Cancelled);
    }
    QCOMPARE(preview.calls, 1);
    const QStringList texts = preview.allTexts();
    // Names are padded to three digits, so 7 is looked up as "Entry 007". A count of exactly one
    // shows that no entry is lost or printed twice where one batch ends and the next begins.
    for (int i = 1; i <= entries; ++i)
        QCOMPARE(texts.count(QStringLiteral("Entry %1").arg(i, 3, 10, QLatin1Char('0'))), 1);
    QCOMPARE(GLOBALRESPONSE, Response::Completed);
    QVERIFY(dialogs_->messages.empty());
}

void TestReportRun::progressTextFollowsTheReads()
{
    // The header record and six entries: seven records.
    QVERIFY(makeCollection(path_, numberedEntries(6)));
    TROVEL::file().setName(path_);
    ReportRun run(*reportDefinition(JUSTNAMEREPORT_));
    // The run is stepped by hand here, so the texts can be checked between single reads.
    run.start();
    QCOMPARE(run.RECORDSTOPROCESS, 7);
    QCOMPARE(run.text(ReportRun::Ctl::PROGRESS_PCTTEXT), QStringLiteral("0% Completed"));
    QCOMPARE(run.text(ReportRun::Ctl::PROGRESS_USERSTRING), QString());
    QCOMPARE(run.frame()->windowTitle(), QStringLiteral("Generating Report"));
    QVERIFY(run.exists(ReportRun::Ctl::PROGRESS_CANCEL));

    // 1 / 7 x 100 = 14.29, cut to 14. Once a record has been read the two-digit figure carries a
    // leading space, which the starting text does not.
    run.dispatch(Event::OpenWindow, 0); // the priming read
    QCOMPARE(run.RECORDSPROCESSED, 1);
    QCOMPARE(run.text(ReportRun::Ctl::PROGRESS_PCTTEXT), QStringLiteral(" 14% Completed"));
    run.GETNEXTRECORD();
    run.GETNEXTRECORD();
    // 3 / 7 x 100 = 42.86, cut to 42.
    QCOMPARE(run.PERCENTPROGRESS, quint8(42));
    QCOMPARE(run.PROGRESS_THERMOMETER, quint8(42));
    QCOMPARE(run.text(ReportRun::Ctl::PROGRESS_PCTTEXT), QStringLiteral(" 42% Completed"));
    // qobject_cast gives null when the control is not a progress bar, hence the check before its
    // value is read.
    auto *bar = qobject_cast<QProgressBar *>(run.widget(ReportRun::Ctl::PROGRESS_THERMOMETER));
    QVERIFY(bar);
    QCOMPARE(bar->value(), 42);

    // Cancelling sets only the run's own response at first; after finish() the same answer is in
    // GLOBALRESPONSE and the file is closed.
    run.dispatch(Event::Accepted, ReportRun::Ctl::PROGRESS_CANCEL);
    QCOMPARE(run.LOCALRESPONSE, Response::Cancelled);
    run.finish();
    QCOMPARE(GLOBALRESPONSE, Response::Cancelled);
    QVERIFY(!TROVEL::file().isOpen());
}

void TestReportRun::onlyEntriesWithTheSortFieldArePrinted()
{
    // Ten entries, four with a location (in mixed case), read by the location key.
    std::vector<Fill> entries;
    // The position in this list is the item's number, and an empty string means no location:
    // "Attic" at index 3 belongs to "Item 3".
    const QStringList locations = {QString(), QStringLiteral("cellar"), QString(),
                                   QStringLiteral("Attic"), QString(), QString(),
                                   QStringLiteral("Shelf 2"), QString(), QStringLiteral("BOX"),
                                   QString()};
    // Each filler copies i, which changes with every turn, but refers to locations, which must
    // therefore outlive the makeCollection call.
    for (int i = 0; i < locations.size(); ++i)
        entries.push_back([i, &locations](TrovelRecord &r) {
            r.NAME = QStringLiteral("Item %1").arg(i);
            r.LOCATION = locations[i];
        });
    QVERIFY(makeCollection(path_, entries));
    TROVEL::file().setName(path_);

    // Overwritten after every event, so the value of the last event remains when the run is over.
    // With ten entries and the header that is 4 / 11 x 100 = 36.36, cut to 36.
    int finalPercent = -1;
    ReportRun::hooks().afterEvent = [&](ReportRun &run, Event, int) {
        finalPercent = run.PERCENTPROGRESS;
    };
    PreviewAnswer preview(Response::Cancelled);
    runReport(JUSTLOCATIONREPORT_);
    QCOMPARE(preview.calls, 1);
    QStringList printed;
    // Keeps the locations in the order they were drawn. Empty texts are excluded explicitly,
    // because the list of locations itself contains empty strings.
    for (const QString &text : preview.allTexts())
        if (locations.contains(text) && !text.isEmpty())
            printed << text;
    // In key order, letters compared without regard to case.
    QCOMPARE(printed, (QStringList{QStringLiteral("Attic"), QStringLiteral("BOX"),
                                   QStringLiteral("cellar"), QStringLiteral("Shelf 2")}));
    const QStringList all = preview.allTexts();
    QVERIFY(!all.contains(QStringLiteral("Item 0")));
    QVERIFY(all.contains(QStringLiteral("Item 3")));
    // Every record counts, so the percentage stops short of 100: 4 of 11.
    QCOMPARE(finalPercent, 36);
}

void TestReportRun::cancelDiscardsEverything_data()
{
    QTest::addColumn<bool>("byButton");
    QTest::newRow("Cancel button") << true;
    QTest::newRow("window closed") << false;
}

void TestReportRun::cancelDiscardsEverything()
{
    QFETCH(bool, byButton);
    // At 25 a batch, 200 entries need eight batches, which leaves plenty to print when the cancel
    // arrives after the first.
    QVERIFY(makeCollection(path_, numberedEntries(200)));
    TROVEL::file().setName(path_);

    QString folder;
    int batches = 0;
    ReportRun::hooks().afterEvent = [&](ReportRun &run, Event event, int) {
        // Passes only timer events that completed a further batch, so the user's action below is
        // scheduled once.
        if (event != Event::Timer || run.timerBatches == batches)
            return;
        batches = run.timerBatches;
        // Noted while the run is still going, so that the folder's removal can be checked
        // afterwards.
        folder = run.report().folder();
        if (batches == 1) {
            // The user acts between two batches, through the event loop.
            QWidget *cancel = run.widget(ReportRun::Ctl::PROGRESS_CANCEL);
            QWidget *frame = run.frame();
            // A zero timer fires when control is back in the event loop, after this hook has
            // returned. The lambda therefore copies the pointers and byButton, and with the button
            // as context object it is dropped if the button is destroyed first.
            QTimer::singleShot(0, cancel, [=] {
                if (byButton)
                    QTest::mouseClick(cancel, Qt::LeftButton);
                else
                    frame->close();
            });
        }
    };
    PreviewAnswer preview(Response::Completed);
    // The test holds the run itself, so its counters and queue can still be read after execute().
    ReportRun run(*reportDefinition(JUSTNAMEREPORT_));
    run.execute();

    QCOMPARE(preview.calls, 0);      // no preview, so nothing printed
    // The first batch was printed in full before the cancel, and the run stopped before reaching
    // the last entry.
    QVERIFY(run.detailsPrinted >= 25);
    QVERIFY(run.detailsPrinted < 200);
    QCOMPARE(GLOBALRESPONSE, Response::Cancelled);
    // Without this check an empty name would make the next one pass, since no file exists under an
    // empty name.
    QVERIFY(!folder.isEmpty());
    QVERIFY(!QFileInfo::exists(folder)); // the pages printed so far are gone
    QVERIFY(run.PRINTPREVIEWQUEUE.isEmpty());
    QVERIFY(!TROVEL::file().isOpen());
    QCOMPARE(TROVEL::USED, 0);
    QVERIFY(dialogs_->messages.empty());
}

void TestReportRun::nothingToPrintSaysWhy_data()
{
    QTest::addColumn<int>("control");
    QTest::addColumn<bool>("withEntries");
    QTest::addColumn<QString>("said"); // the message; "" for none
    // A collection without entries ends silently; the other rows have entries that lack the field
    // the report sorts by, and the message names that field.
    QTest::newRow("empty collection") << JUSTNAMEREPORT_ << false << QString();
    QTest::newRow("no entry has a location")
        << JUSTLOCATIONREPORT_ << true << QStringLiteral("No entry has a Location.");
    QTest::newRow("no entry has a value") << 24 << true << QStringLiteral("No entry has a Value.");
    QTest::newRow("no entry has a stock number")
        << 19 << true << QStringLiteral("No entry has a Stock #.");
}

void TestReportRun::nothingToPrintSaysWhy()
{
    QFETCH(int, control);
    QFETCH(bool, withEntries);
    QFETCH(QString, said);
    QVERIFY(makeCollection(path_, withEntries ? numberedEntries(5) : std::vector<Fill>{}));
    TROVEL::file().setName(path_);
    PreviewAnswer preview(Response::Completed);
    ReportRun run(*reportDefinition(control));
    run.execute();
    QCOMPARE(preview.calls, 0);
    // The run ends before the first batch and the report is never left open, so there is no page
    // to preview. The scripted answer is Completed, so the Cancelled below comes from the run
    // itself.
    QCOMPARE(run.timerBatches, 0);
    QCOMPARE(run.detailsPrinted, 0);
    QVERIFY(!run.report().isOpen());
    QCOMPARE(GLOBALRESPONSE, Response::Cancelled);
    if (said.isEmpty()) {
        QVERIFY(dialogs_->messages.empty());
    } else {
        QCOMPARE(dialogs_->messages.size(), size_t(1));
        QCOMPARE(dialogs_->messages[0].box.text, said);
    }
    QCOMPARE(TROVEL::USED, 0);
    QVERIFY(!TROVEL::file().isOpen());
}

void TestReportRun::entriesNoLongerCurrentAreSkipped_data()
{
    QTest::addColumn<int>("deleted");
    QTest::newRow("first") << 1;
    QTest::newRow("middle") << 2;
    QTest::newRow("last") << 3;
}

void TestReportRun::entriesNoLongerCurrentAreSkipped()
{
    QFETCH(int, deleted);
    std::vector<Fill> entries = numberedEntries(3);
    // The rows count from 1 and the vector from 0, so 2 replaces element 1. The entry keeps its
    // usual name, "Entry 002", so it would be found in the texts if it were printed.
    entries[size_t(deleted - 1)] = [deleted](TrovelRecord &r) {
        r.NAME = QStringLiteral("Entry %1").arg(deleted, 3, 10, QLatin1Char('0'));
        r.DELETED = 1;
    };
    QVERIFY(makeCollection(path_, entries));
    TROVEL::file().setName(path_);
    PreviewAnswer preview(Response::Cancelled);
    runReport(JUSTNAMEREPORT_);
    QCOMPARE(preview.calls, 1);
    const QStringList texts = preview.allTexts();
    // The other two must still appear once each, so skipping an entry neither ends the run nor
    // repeats a neighbour.
    for (int i = 1; i <= 3; ++i)
        QCOMPARE(texts.count(QStringLiteral("Entry %1").arg(i, 3, 10, QLatin1Char('0'))),
                 i == deleted ? 0 : 1);
}

void TestReportRun::leavingThePreviewWithoutPrinting()
{
    QVERIFY(makeCollection(path_, numberedEntries(3)));
    TROVEL::file().setName(path_);
    QStringList names;
    {
        PreviewAnswer preview(Response::Cancelled);
        runReport(JUSTNAMEREPORT_);
        QCOMPARE(preview.calls, 1);
        // Copied out because the preview object ends with this block, while the file is looked for
        // afterwards.
        names = preview.names;
    }
    // The report itself completed; nothing went to a printer, so nothing was said.
    QCOMPARE(GLOBALRESPONSE, Response::Completed);
    QVERIFY(dialogs_->messages.empty());
    QCOMPARE(names.size(), 1);
    QVERIFY(names[0].size() <= 80);
    QVERIFY(!QFile::exists(names[0])); // page images go with the report
}

void TestReportRun::fileUseIsCountedAndReleased()
{
    QVERIFY(makeCollection(path_, numberedEntries(2)));
    TROVEL::file().setName(path_);

    // The catalogue window holds the file open: the report counts it as opened and the
    // file is closed when the report returns.
    TROVEL::file().open();
    QVERIFY(TROVEL::file().isOpen());
    {
        PreviewAnswer preview(Response::Cancelled);
        runReport(JUSTNAMEREPORT_);
        QCOMPARE(preview.calls, 1);
    }
    QVERIFY(dialogs_->messages.empty());
    QCOMPARE(TROVEL::USED, 0);
    QVERIFY(!TROVEL::file().isOpen());

    // Another procedure holds a use: the report leaves the file open for it.
    TROVEL::file().open();
    // Set by hand to stand for the other holder. The run raises it to 2 and brings it back to 1,
    // and a count above 0 keeps the file open.
    TROVEL::USED = 1;
    int usedDuringRun = 0;
    ReportRun::hooks().afterEvent = [&](ReportRun &, Event, int) { usedDuringRun = TROVEL::USED; };
    {
        PreviewAnswer preview(Response::Cancelled);
        runReport(JUSTNAMEREPORT_);
        QCOMPARE(preview.calls, 1);
    }
    QCOMPARE(usedDuringRun, 2);
    QCOMPARE(TROVEL::USED, 1);
    QVERIFY(TROVEL::file().isOpen());
}

void TestReportRun::missingFileIsCreatedEmpty()
{
    const QString missing = TestSupport::tempPath(QStringLiteral("missing.TRV"));
    // Makes sure the file is absent; a failure because there is nothing to remove does not matter.
    // The run then treats the new file like any empty collection: Cancelled, with no message and
    // no preview.
    QFile::remove(missing);
    TROVEL::file().setName(missing);
    PreviewAnswer preview(Response::Completed);
    runReport(JUSTNAMEREPORT_);
    QCOMPARE(preview.calls, 0);
    QCOMPARE(GLOBALRESPONSE, Response::Cancelled);
    QVERIFY(dialogs_->messages.empty());
    QVERIFY(QFile::exists(missing));
    QVERIFY(!TROVEL::file().isOpen());
}

void TestReportRun::fileThatIsNoCollectionEndsTheProgram()
{
    const QString notes = TestSupport::tempPath(QStringLiteral("notes.TRV"));
    {
        // The inner block destroys the QFile, which closes it and writes out its buffer before the
        // contents are read back for comparison.
        QFile f(notes);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("These are my notes, not a collection.\n");
    }
    const QByteArray before = readFile(notes);
    TROVEL::file().setName(notes);
    PreviewAnswer preview(Response::Completed);
    // Under the scripted dialogs the end of the program arrives as an exception, so the test can
    // go on to check what was left behind.
    QVERIFY_THROWS_EXCEPTION(ProgramEnded, runReport(JUSTNAMEREPORT_));
    QCOMPARE(preview.calls, 0);
    QCOMPARE(dialogs_->endedWith, 0);
    // With at least two messages, front and back are different ones: the complaint about the file
    // comes first and the halt last, whatever is said between them.
    QVERIFY(dialogs_->messages.size() >= 2);
    QCOMPARE(dialogs_->messages.front().box.title, QStringLiteral("Invalid File"));
    QCOMPARE(dialogs_->messages.back().box.title, QStringLiteral("Halt"));
    QCOMPARE(readFile(notes), before); // the file is left as it was
    // The use is released even though the run was left by an exception.
    QCOMPARE(TROVEL::USED, 0);
}

void TestReportRun::menuItemsRunTheirReports()
{
    QVERIFY(makeCollection(path_, numberedEntries(1)));
    TROVEL::file().setName(path_);
    // One preview object serves the whole test, so its count of calls adds up over the loops.
    PreviewAnswer preview(Response::Cancelled);
    // 12 and 29 lie just outside the range of reports; a refused number returns false and runs
    // nothing.
    for (int control : {12, 29, 0, -1})
        QVERIFY(!runReportOfMenuItem(control));
    QCOMPARE(preview.calls, 0);
    int expectedCalls = 0;
    for (int control = 13; control <= 28; ++control) {
        // True means the number belongs to a report, not that something was printed. The expected
        // calls go 1 at 13, still 1 at 14, 2 at 15, 3 at 22 and 4 from 23 on.
        QVERIFY(runReportOfMenuItem(control));
        // Only the reports whose key holds the entry (name and category are filled in)
        // get as far as the preview.
        if (control == 13 || control == 15 || control == 22 || control == 23)
            ++expectedCalls;
        QCOMPARE(preview.calls, expectedCalls);
        QCOMPARE(TROVEL::USED, 0);
        QVERIFY(!TROVEL::file().isOpen());
    }
}

// Supplies main() with the application object that the widgets need. The moc output is included
// below because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestReportRun)
#include "tst_reportrun.moc"
