// The collection summary over generated collections of 1,000, 10,000 and 100,000 entries:
// the one scan that computes it, the resident peak it reaches above what the program held
// before, and the heap its result keeps; and the summary window, from the command to the
// window drawn with its charts and tables.
#include "generator.h"

#include "core/Errors.h"
#include "core/Trovel.h"
#include "summary/CollectionSummary.h"

#include "summarywindow/SummaryWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <malloc.h>

namespace {

// Starts the peak resident size afresh from the current one.
void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

KeyedFile &openCollection(int entries)
{
    KeyedFile &file = TROVEL::file();
    const QString path = generatedCollection(entries);
    if (file.isOpen() && file.name() == path)
        return file;
    if (file.isOpen())
        file.close();
    file.setName(path);
    file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    return file;
}

void computeSummary(benchmark::State &state)
{
    KeyedFile &file = openCollection(int(state.range(0)));
    CollectionSummary s;
    qint64 peakAbove = 0, heldBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s = CollectionSummary();
        resetPeakMemory();
        const qint64 before = statusKilobytes("VmRSS");
        const size_t heapBefore = mallinfo2().uordblks;
        state.ResumeTiming();
        s = CollectionSummary::of(file);
        benchmark::DoNotOptimize(s.entries);
        state.PauseTiming();
        peakAbove = std::max(peakAbove, statusKilobytes("VmHWM") - before);
        heldBytes = qint64(mallinfo2().uordblks) - qint64(heapBefore);
        state.ResumeTiming();
    }
    if (Errors::code() != 0)
        state.SkipWithError("the scan failed");
    state.counters["entries"] = double(s.entries);
    state.counters["loans"] = double(s.loans.size());
    // The resident peak above the size before the scan, and the heap the summary holds.
    state.counters["peak_kb_above"] = double(peakAbove);
    state.counters["held_kb"] = double(heldBytes / 1024);
}

// As SUMMARYWINDOW opens it, without its loop: computed, built, shown and painted.
void showSummaryWindow(benchmark::State &state)
{
    KeyedFile &file = openCollection(int(state.range(0)));
    for (auto _ : state) {
        QElapsedTimer shown;
        shown.start();
        SummaryWindow window(CollectionSummary::of(file), QFileInfo(file.name()).fileName());
        window.open();
        window.frame()->resize(1100, 820);
        window.frame()->repaint();
        QApplication::processEvents();
        state.SetIterationTime(double(shown.nsecsElapsed()) / 1e9);
    }
}

} // namespace

BENCHMARK(computeSummary)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(showSummaryWindow)->Arg(1000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TROVEL::file().close();
    return 0;
}
