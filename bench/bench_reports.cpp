// Reports on generated collections: the all-fields report (NAMEREPORT) run through its
// real report run with the timer's batches dispatched back to back (no pacing), the size
// of its page files, and the export of a 2,500-page report to PDF.
#include "generator.h"

#include "ScriptedDialogs.h"
#include "print/ReportPage.h"
#include "reports/ReportRun.h"
#include "core/Trovel.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <algorithm>

namespace {

struct Figures {
    int pages = 0;
    qint64 bytes = 0;
    qint64 largest = 0;
};

// One whole run of the report of menu item `control`: priming read, every batch of 25,
// the last page; the preview only measures the page images and declines to print.
Figures runOnce(int control)
{
    Figures f;
    ReportRun::hooks().preview = [&f](PreviewQueue &queue) {
        for (const PreviewImage &image : queue.rows()) {
            const qint64 size = QFileInfo(image.PRINTPREVIEWIMAGE).size();
            f.bytes += size;
            f.largest = std::max(f.largest, size);
        }
        f.pages = queue.count();
        GLOBALRESPONSE = Response::Cancelled;
    };
    ReportRun run(*reportDefinition(control));
    run.start();
    run.dispatch(Event::OpenWindow, 0);
    // Each batch leaves LOCALRESPONSE Cancelled until the one that reads past the last entry.
    if (run.report().isOpen()) {
        do
            run.dispatch(Event::Timer, 0);
        while (run.LOCALRESPONSE != Response::Completed);
    }
    run.finish();
    ReportRun::hooks().preview = nullptr;
    return f;
}

void BM_AllFieldsReport(benchmark::State &state)
{
    const int entries = int(state.range(0));
    TROVEL::file().setName(generatedCollection(entries));
    Figures f;
    int pages = 0;
    for (auto _ : state) {
        f = runOnce(22);
        pages += f.pages;
    }
    state.counters["pages"] = f.pages;
    state.counters["pages/s"] = benchmark::Counter(pages, benchmark::Counter::kIsRate);
    state.counters["KB/page avg"] = f.pages ? double(f.bytes) / f.pages / 1024.0 : 0;
    state.counters["KB/page max"] = double(f.largest) / 1024.0;
}
BENCHMARK(BM_AllFieldsReport)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The description report: the growing text block on every entry.
void BM_DescriptionReport(benchmark::State &state)
{
    const int entries = int(state.range(0));
    TROVEL::file().setName(generatedCollection(entries));
    Figures f;
    int pages = 0;
    for (auto _ : state) {
        f = runOnce(23);
        pages += f.pages;
    }
    state.counters["pages"] = f.pages;
    state.counters["pages/s"] = benchmark::Counter(pages, benchmark::Counter::kIsRate);
    state.counters["KB/page max"] = double(f.largest) / 1024.0;
}
BENCHMARK(BM_DescriptionReport)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The pages of the all-fields report of 10,000 entries, kept beyond the run, exported to
// PDF as a report of 2,500 pages (its pages over again).
void BM_ExportPdf2500(benchmark::State &state)
{
    TROVEL::file().setName(generatedCollection(10000));
    QTemporaryDir kept;
    QStringList pages;
    ReportRun::hooks().preview = [&](PreviewQueue &queue) {
        for (const PreviewImage &image : queue.rows()) {
            const QString copy = kept.filePath(QFileInfo(image.PRINTPREVIEWIMAGE).fileName());
            QFile::copy(image.PRINTPREVIEWIMAGE, copy);
            pages << copy;
        }
        GLOBALRESPONSE = Response::Cancelled;
    };
    ReportRun run(*reportDefinition(22));
    run.execute();
    ReportRun::hooks().preview = nullptr;
    QStringList report;
    while (!pages.isEmpty() && report.size() < 2500)
        report << pages.at(report.size() % pages.size());
    const QString pdf = kept.filePath(QStringLiteral("report.pdf"));
    for (auto _ : state) {
        QString error;
        if (!exportPdf(report, pdf, QStringLiteral("bench"), error)) {
            state.SkipWithError(error.toLocal8Bit().constData());
            break;
        }
    }
    state.counters["pages"] = report.size();
    state.counters["MB"] = double(QFileInfo(pdf).size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ExportPdf2500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Dialogs::install(std::make_unique<ScriptedDialogs>());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
