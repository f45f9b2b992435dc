// The catalogue window's file work over generated collections: building the window,
// opening a collection (at start-up and again after every report), and Save File As;
// and its editing on 100,000 entries: opening with records to purge, the first Save after
// an open, Save, Undo, the letter jump, and the program's peak memory with the file open.
#include "generator.h"

#include "cataloguewindow/CatalogueWindow.h"
#include "ScriptedDialogs.h"
#include "core/Errors.h"
#include "core/Backups.h"
#include "core/Trovel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

// The window as the program makes it: every control declared, then shown.
void buildWindow(benchmark::State &state)
{
    for (auto _ : state) {
        CatalogueWindow window;
        window.open();
        benchmark::DoNotOptimize(window.rowCount());
    }
}
BENCHMARK(buildWindow)->Unit(benchmark::kMillisecond);

// The layout after a resize: between the smallest size and a 1920 x 1080 screen, every
// control placed again each time.
void layOutAfterResize(benchmark::State &state)
{
    CatalogueWindow window;
    window.open();
    QWidget *frame = window.frame();
    frame->showNormal();
    bool large = false;
    for (auto _ : state) {
        state.PauseTiming();
        large = !large;
        frame->resize(large ? QSize(1920, 1030) : QSize(100, 80));
        QCoreApplication::processEvents();
        state.ResumeTiming();
        window.layOut();
    }
}
BENCHMARK(layOutAfterResize)->Unit(benchmark::kMicrosecond);

// OPENTROVEL: title, open, index and category tabs, the first entry shown.
void openCollection(benchmark::State &state)
{
    const QString path = generatedCollection(int(state.range(0)));
    CatalogueWindow window;
    window.open();
    window.catalogue().TROVELFILE = path;
    for (auto _ : state) {
        window.catalogue().OPENTROVEL();
        benchmark::DoNotOptimize(window.rowCount());
    }
    if (window.rowCount() != state.range(0))
        state.SkipWithError("the index does not hold every entry");
    TROVEL::file().close();
}
BENCHMARK(openCollection)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

// OPENTROVEL while the backup copy it starts runs beside it: every iteration finds no
// copy of the file yet, so each one makes one (openCollection opens a file whose copy is
// already there after its first iteration).
void openCollectionWhileBackedUp(benchmark::State &state)
{
    const QString path = generatedCollection(int(state.range(0)));
    CatalogueWindow window;
    window.open();
    window.catalogue().TROVELFILE = path;
    for (auto _ : state) {
        state.PauseTiming();
        Backups::finishCopies();
        QDir(Backups::folderFor(path)).removeRecursively();
        state.ResumeTiming();
        window.catalogue().OPENTROVEL();
        benchmark::DoNotOptimize(window.rowCount());
    }
    Backups::finishCopies();
    if (Backups::of(path).empty())
        state.SkipWithError("no backup was made");
    QDir(Backups::folderFor(path)).removeRecursively();
    TROVEL::file().close();
}
BENCHMARK(openCollectionWhileBackedUp)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

// Save File As: close, copy the whole file, open the copy.
void saveFileAs(benchmark::State &state)
{
    const QString path = generatedCollection(int(state.range(0)));
    auto *dialogs = new ScriptedDialogs;
    Dialogs::install(std::unique_ptr<DialogService>(dialogs));
    CatalogueWindow window;
    window.open();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        window.catalogue().TROVELFILE = path;
        window.catalogue().OPENTROVEL();
        const QString target = QDir(benchFolder()).filePath(QStringLiteral("copy%1.TRV").arg(++n));
        dialogs->fileAnswers = {target};
        state.ResumeTiming();
        window.catalogue().saveFileAs();
        state.PauseTiming();
        if (window.catalogue().TROVELFILE != target)
            state.SkipWithError("the copy was not opened");
        TROVEL::file().close();
        QFile::remove(target);
        state.ResumeTiming();
    }
}
BENCHMARK(saveFileAs)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);


// ---- editing on a large collection ----

constexpr int kEditEntries = 100000;

// The generated collection with `marked` of its entries, spread evenly, marked deleted,
// as a session of saves and deletes leaves a file for the next open to purge.
QString collectionToPurge(int entries, int marked)
{
    const QString path = QDir(benchFolder()).filePath(QStringLiteral("purge%1-%2.TRV").arg(entries).arg(marked));
    if (QFileInfo::exists(path))
        return path;
    QFile::copy(generatedCollection(entries), path);
    TrovelRecord record;
    KeyedFile file(trovelDeclaration(), record);
    file.setName(path);
    file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    file.begin(1);
    std::vector<qint64> positions;
    file.setToStart();
    for (file.next(); Errors::code() == 0; file.next())
        positions.push_back(file.position());
    const size_t step = std::max<size_t>(1, positions.size() / size_t(std::max(1, marked)));
    for (size_t i = 1; i < positions.size(); i += step) {
        file.get(positions[i]);
        record.DELETED = 1;
        file.put();
    }
    file.commit();
    file.close();
    return path;
}

// A fresh copy of a collection that a benchmark may change.
QString workingCopy(const QString &source)
{
    static int copies = 0;
    const QString path = QDir(benchFolder()).filePath(QStringLiteral("work%1.TRV").arg(++copies));
    QFile::remove(path);
    QFile::copy(source, path);
    return path;
}

std::unique_ptr<CatalogueWindow> windowOn(const QString &path)
{
    auto window = std::make_unique<CatalogueWindow>();
    window->open();
    window->catalogue().TROVELFILE = path;
    window->catalogue().OPENTROVEL();
    QApplication::processEvents();
    return window;
}

void reportTimes(benchmark::State &state, std::vector<double> times)
{
    if (times.empty())
        return;
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2] * 1e3;
    state.counters["max_ms"] = times.back() * 1e3;
}

// Opens and closes the file as the program would: its full check run to the end, and the
// clean close kept, so that the next open finds it as this program left it.
void closeCleanly(const QString &path)
{
    TrovelRecord record;
    KeyedFile file(trovelDeclaration(), record);
    file.setName(path);
    file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    file.waitForCheck();
    file.close();
}

// OPENTROVEL on a file with records to purge (second argument: how many): open, index
// built while the marked records are removed, category tabs, the first entry shown and
// drawn. The file is a fresh copy, checked in full before its purge (third argument 0), or
// one this program closed cleanly (1).
void openAndPurge(benchmark::State &state)
{
    const QString master = collectionToPurge(int(state.range(0)), int(state.range(1)));
    const bool cleanly = state.range(2) != 0;
    CatalogueWindow window;
    window.open();
    std::vector<double> times;
    for (auto _ : state) {
        window.catalogue().TROVELFILE = workingCopy(master);
        if (cleanly)
            closeCleanly(window.catalogue().TROVELFILE);
        QElapsedTimer clock;
        clock.start();
        window.catalogue().OPENTROVEL();
        QApplication::processEvents();
        times.push_back(double(clock.nsecsElapsed()) / 1e9);
        state.SetIterationTime(times.back());
        TROVEL::file().close();
        QFile::remove(window.catalogue().TROVELFILE);
    }
    reportTimes(state, times);
    state.counters["entries"] = double(window.catalogue().lists().ALLQUEUE().count());
    state.counters["tabs"] = double(window.catalogue().categoryCount());
}
BENCHMARK(openAndPurge)
    ->Args({kEditEntries, 100, 0})
    ->Args({kEditEntries, 1000, 0})
    ->Args({kEditEntries, 100, 1})
    ->Args({kEditEntries, 1000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The index alone: reading every record into ALLQUEUE in name order, with the categories.
void buildIndexAlone(benchmark::State &state)
{
    const QString path = workingCopy(generatedCollection(int(state.range(0))));
    auto window = windowOn(path);
    // Made once before, as the window's lists are, so that the rows lend their strings.
    EntryLists lists;
    lists.build(TROVEL::file(), false, false);
    for (auto _ : state) {
        lists.clearCategories();
        benchmark::DoNotOptimize(lists.build(TROVEL::file(), false, false).code);
        benchmark::DoNotOptimize(lists.ALLQUEUE().count());
    }
    window.reset();
    TROVEL::file().close();
}
BENCHMARK(buildIndexAlone)->Arg(kEditEntries)->Unit(benchmark::kMillisecond)->Iterations(5);

// Rows spread over the whole list, the same from run to run.
int spreadRow(int i, int rows) { return int((qint64(i) * 7919) % rows) + 1; }

// One Save of an entered entry: old version marked, new one added, row moved, shown.
void saveOneEntry(benchmark::State &state)
{
    const QString path = workingCopy(generatedCollection(int(state.range(0))));
    auto window = windowOn(path);
    std::vector<double> times;
    int i = 0;
    for (auto _ : state) {
        window->selectRow(CatalogueWindow::Ctl::TRVLIST, spreadRow(++i, window->rowCount()));
        window->dispatch(Event::NewSelection, CatalogueWindow::Ctl::TRVLIST);
        window->dispatch(Event::Selected, CatalogueWindow::Ctl::TL_VALUE);
        QElapsedTimer clock;
        clock.start();
        window->catalogue().saveEntry();
        QApplication::processEvents();
        times.push_back(double(clock.nsecsElapsed()) / 1e9);
        state.SetIterationTime(times.back());
    }
    if (window->catalogue().undoHistory().count() != int(times.size()))
        state.SkipWithError("a save did not store its version");
    reportTimes(state, times);
    window.reset();
    TROVEL::file().close();
}
BENCHMARK(saveOneEntry)->Arg(kEditEntries)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// The first Save after OPENTROVEL, the second argument in milliseconds after it (the
// window's events handled meanwhile): of a fresh copy, whose writes wait for its full
// check (third argument 0), or of a file this program closed cleanly (1).
void firstSaveAfterOpen(benchmark::State &state)
{
    const QString master = generatedCollection(int(state.range(0)));
    const int after = int(state.range(1));
    const bool cleanly = state.range(2) != 0;
    CatalogueWindow window;
    window.open();
    std::vector<double> times;
    for (auto _ : state) {
        window.catalogue().TROVELFILE = workingCopy(master);
        if (cleanly)
            closeCleanly(window.catalogue().TROVELFILE);
        window.catalogue().OPENTROVEL();
        QElapsedTimer waited;
        waited.start();
        do
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        while (waited.elapsed() < after);
        window.selectRow(CatalogueWindow::Ctl::TRVLIST, spreadRow(int(times.size()) + 1, window.rowCount()));
        window.dispatch(Event::NewSelection, CatalogueWindow::Ctl::TRVLIST);
        window.dispatch(Event::Selected, CatalogueWindow::Ctl::TL_VALUE);
        QElapsedTimer clock;
        clock.start();
        window.catalogue().saveEntry();
        QApplication::processEvents();
        times.push_back(double(clock.nsecsElapsed()) / 1e9);
        state.SetIterationTime(times.back());
        if (window.catalogue().undoHistory().count() != 1)
            state.SkipWithError("the save did not store its version");
        TROVEL::file().close();
        QFile::remove(window.catalogue().TROVELFILE);
    }
    reportTimes(state, times);
}
BENCHMARK(firstSaveAfterOpen)
    ->Args({kEditEntries, 0, 0})
    ->Args({kEditEntries, 1000, 0})
    ->Args({kEditEntries, 0, 1})
    ->Args({kEditEntries, 1000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// One Undo of a Save: the new version marked, the old one back in its row, shown.
void undoOneSave(benchmark::State &state)
{
    const QString path = workingCopy(generatedCollection(int(state.range(0))));
    auto window = windowOn(path);
    std::vector<double> times;
    int i = 0;
    for (auto _ : state) {
        window->selectRow(CatalogueWindow::Ctl::TRVLIST, spreadRow(++i, window->rowCount()));
        window->dispatch(Event::NewSelection, CatalogueWindow::Ctl::TRVLIST);
        window->dispatch(Event::Selected, CatalogueWindow::Ctl::TL_VALUE);
        window->catalogue().saveEntry();
        QApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        window->catalogue().undo();
        QApplication::processEvents();
        times.push_back(double(clock.nsecsElapsed()) / 1e9);
        state.SetIterationTime(times.back());
    }
    if (!window->catalogue().undoHistory().isEmpty())
        state.SkipWithError("an undo did not take its row");
    reportTimes(state, times);
    window.reset();
    TROVEL::file().close();
}
BENCHMARK(undoOneSave)->Arg(kEditEntries)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// A letter button: the row found, selected, its entry read and shown.
void letterJump(benchmark::State &state)
{
    const QString path = workingCopy(generatedCollection(int(state.range(0))));
    auto window = windowOn(path);
    std::vector<double> times;
    int i = 0;
    for (auto _ : state) {
        const qint32 letter = (i++ * 7) % 26 + 1;
        QElapsedTimer clock;
        clock.start();
        window->catalogue().chooseLetter(letter);
        QApplication::processEvents();
        times.push_back(double(clock.nsecsElapsed()) / 1e9);
        state.SetIterationTime(times.back());
    }
    reportTimes(state, times);
    window.reset();
    TROVEL::file().close();
}
BENCHMARK(letterJump)->Arg(kEditEntries)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

// Peak resident memory (VmHWM) of this program run anew with only the catalogue window
// open on the collection, beside the same window on an empty collection.
double peakMegabytesOfWindowOn(const QString &path)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--peak-memory-of"), path});
    if (!child.waitForFinished(600000) || child.exitCode() != 0)
        return -1;
    return child.readAllStandardOutput().trimmed().toDouble() / 1024.0;
}

void peakMemory(benchmark::State &state)
{
    const QString path = generatedCollection(int(state.range(0)));
    const QString empty = generatedCollection(0);
    double withFile = 0, baseline = 0;
    for (auto _ : state) {
        withFile = peakMegabytesOfWindowOn(path);
        baseline = peakMegabytesOfWindowOn(empty);
    }
    if (withFile < 0 || baseline < 0)
        state.SkipWithError("the measuring run failed");
    state.counters["peak_MB"] = withFile;
    state.counters["empty_file_peak_MB"] = baseline;
}
BENCHMARK(peakMemory)->Arg(kEditEntries)->Unit(benchmark::kMillisecond)->Iterations(1);

// The measuring run: the window opened on the file, its first entry drawn; prints VmHWM.
int measurePeakMemory(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    Dialogs::install(std::make_unique<ScriptedDialogs>());
    {
        auto window = windowOn(QString::fromLocal8Bit(argv[2]));
        if (!window->catalogue().fileIsOpen())
            return 1;
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
        std::printf("%lld\n", static_cast<long long>(statusKilobytes("VmHWM")));
    }
    TROVEL::file().close();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--peak-memory-of") == 0)
        return measurePeakMemory(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The settings the window writes go to the private folder, not the user's own.
    qputenv("HOME", benchFolder().toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    Dialogs::install(std::make_unique<ScriptedDialogs>());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
