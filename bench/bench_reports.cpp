// Reports on generated collections: the all-fields report (NAMEREPORT) run through its
// real report run with the timer's batches dispatched back to back (no pacing), the size
// of its page files, and the export of a 2,500-page report to PDF; the all-fields report,
// the valuation and the insurance inventory of 100,000 entries (photos on 10,000) written
// to PDF as the command line writes them, with the peak memory of the process.
#include "generator.h"

#include "ScriptedDialogs.h"
#include "core/Photos.h"
#include "core/Trovel.h"
#include "print/ReportPage.h"
#include "reports/ReportRun.h"
#include "reports/Reports.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageWriter>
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

// The generated collection of `entries` entries, copied, every tenth entry given a photo of
// its own (a 640 x 480 JPEG and its small copy).
QString collectionWithSomePhotos(int entries)
{
    const QString generated = generatedCollection(entries);
    const QString path =
        QFileInfo(generated).absolutePath() + QStringLiteral("/some-photos-%1.TRV").arg(entries);
    if (QFileInfo::exists(path))
        return path; // kept from an earlier run with TROVELLA_BENCH_KEEP
    QFile::copy(generated, path);
    QImage image(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 255 / 640, y * 255 / 480, (x * y) % 256));
    auto jpeg = [](const QImage &picture) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter(&buffer, "jpeg").write(picture);
        return bytes;
    };
    Photo photo;
    photo.format = "jpeg";
    photo.width = image.width();
    photo.height = image.height();
    photo.image = jpeg(image);
    photo.preview = jpeg(image.scaled(240, 180));
    TrovelRecord rec;
    KeyedFile file(trovelDeclaration(), rec);
    file.setName(path);
    file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    Photos photos(file);
    std::vector<qint64> positions;
    file.scan({}, [&](qint64 position, const KeyedFile::StoredField *) {
        positions.push_back(position);
        return true;
    });
    file.begin(1);
    for (size_t i = 1; i < positions.size(); i += 10) // the header record has none
        photos.put(positions[i], photo);
    file.commit();
    file.close();
    return path;
}

// A report of 100,000 entries written to PDF without a window; the peak resident size is
// the process's, so run one report at a time (--benchmark_filter) to read it.
void BM_ReportToPdf(benchmark::State &state)
{
    const char *names[] = {"Print Sorted by Name - All Fields Included", "Valuation by Category",
                           "Insurance Inventory"};
    const QString report = QString::fromLatin1(names[state.range(0)]);
    const QString collection = collectionWithSomePhotos(int(state.range(1)));
    const QString pdf = benchFolder() + QStringLiteral("/report.pdf");
    for (auto _ : state) {
        QString error;
        if (!exportReportToPdf(collection, report, pdf, error)) {
            state.SkipWithError(error.toLocal8Bit().constData());
            break;
        }
    }
    state.SetLabel(report.toStdString());
    state.counters["MB"] = double(QFileInfo(pdf).size()) / (1024.0 * 1024.0);
    state.counters["peak MB"] = double(statusKilobytes("VmHWM")) / 1024.0;
}
BENCHMARK(BM_ReportToPdf)
    ->Args({0, 100000})
    ->Args({1, 100000})
    ->Args({2, 100000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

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
