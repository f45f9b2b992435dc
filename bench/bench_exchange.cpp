// Data in and out on generated collections: the store's bulk add (records in one
// transaction, the keys built by sort afterwards), importing a CSV file through the window
// from pressing Import to the list shown (without photos, and with a camera photo on every
// row), exporting a collection to CSV and as a web catalogue, and the peak memory of an import and
// of an export.
#include "generator.h"

#include "ScriptedDialogs.h"
#include "cataloguewindow/CatalogueWindow.h"
#include "core/Errors.h"
#include "core/Trovel.h"
#include "exchange/Collection.h"
#include "exchange/Export.h"
#include "exchange/WebCatalogue.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kEntries = 100000;

// The generated collection of `entries` written out as CSV, once per run.
QString generatedCsv(int entries)
{
    const QString path = QDir(benchFolder()).filePath(QStringLiteral("gen%1.csv").arg(entries));
    if (QFile::exists(path))
        return path;
    TrovelRecord buffer;
    KeyedFile file(trovelDeclaration(), buffer);
    QString error;
    int written = 0;
    if (!Exchange::openCollection(file, generatedCollection(entries), false, &error)
        || !Exchange::exportCsv(file, path, &written, &error))
        std::fprintf(stderr, "cannot make the CSV file: %s\n", qPrintable(error));
    file.close();
    return path;
}

// A new collection with its header record only.
QString emptyCollection(const QString &name)
{
    const QString path = QDir(benchFolder()).filePath(name);
    TrovelRecord buffer;
    KeyedFile file(trovelDeclaration(), buffer);
    QString error;
    Exchange::createCollection(file, buffer, path, &error);
    file.close();
    return path;
}

// The import path of the store: every entry in one transaction, keys included.
void bulkAdd(benchmark::State &state)
{
    const int n = int(state.range(0));
    std::vector<TrovelRecord> entries(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        generateEntry(entries[size_t(i)], i);
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = emptyCollection(QStringLiteral("bulk%1.TRV").arg(n));
        TrovelRecord buffer;
        KeyedFile file(trovelDeclaration(), buffer);
        file.setName(path);
        file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
        state.ResumeTiming();
        file.begin(1);
        size_t next = 0;
        file.bulkAdd([&] {
            if (next == entries.size())
                return KeyedFile::BulkEnd;
            buffer = entries[next++];
            return KeyedFile::BulkRecord;
        });
        file.commit();
        if (Errors::code() != 0)
            state.SkipWithError("bulk add failed");
        state.PauseTiming();
        file.close();
        state.ResumeTiming();
    }
}
BENCHMARK(bulkAdd)->Arg(10000)->Arg(kEntries)->Unit(benchmark::kMillisecond)->Iterations(3);

// One File > Import... of `csv` on an empty collection, timed from pressing Import to the
// list shown; the dialogs answer at once. The collection's size, once imported.
qint64 importOnce(benchmark::State &state, const QString &csv, const QString &name, int rows)
{
    state.PauseTiming();
    const QString path = emptyCollection(name);
    auto *dialogs = new ScriptedDialogs;
    Dialogs::install(std::unique_ptr<DialogService>(dialogs));
    dialogs->fileAnswers.push_back(csv);
    dialogs->mappingAnswers.push_back([](ColumnMapping &) { return true; });
    CatalogueWindow window;
    window.open();
    window.catalogue().TROVELFILE = path;
    window.catalogue().OPENTROVEL();
    state.ResumeTiming();
    window.catalogue().importEntries();
    QApplication::processEvents();
    state.PauseTiming();
    if (window.rowCount() != rows || !dialogs->messages.empty())
        state.SkipWithError("the list does not show every entry, or the import told of a problem");
    TROVEL::file().close();
    const qint64 bytes = QFileInfo(path).size();
    state.ResumeTiming();
    return bytes;
}

// File > Import... on an empty collection: the CSV read, checked and added, the window's
// list, tabs and categories read afresh.
void importThroughWindow(benchmark::State &state)
{
    const int n = int(state.range(0));
    const QString csv = generatedCsv(n);
    for (auto _ : state)
        importOnce(state, csv, QStringLiteral("import%1.TRV").arg(n), n);
}
BENCHMARK(importThroughWindow)->Arg(10000)->Arg(kEntries)->Unit(benchmark::kMillisecond)->Iterations(3);

// A CSV file of `rows` entries whose Photo column names one of a few camera photos (1600 x
// 1200 JPEG, as a phone's photo made smaller) in a folder beside it, made once per run.
QString csvWithPhotos(int rows)
{
    const QDir folder(QDir(benchFolder()).filePath(QStringLiteral("photo-import")));
    const QString path = folder.filePath(QStringLiteral("photos%1.csv").arg(rows));
    if (QFile::exists(path))
        return path;
    folder.mkpath(QStringLiteral("photos"));
    constexpr int Distinct = 20;
    QRandomGenerator random(11);
    for (int p = 0; p < Distinct; ++p) {
        QImage image(1600, 1200, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const int n = int(random.bounded(24));
                image.setPixel(x, y, qRgb(qMin(255, x * 200 / 1600 + n + p), qMin(255, y * 200 / 1200 + n), 90 + n));
            }
        QImageWriter writer(folder.filePath(QStringLiteral("photos/%1.jpg").arg(p)), "jpeg");
        writer.setQuality(80);
        writer.write(image);
    }
    QFile csv(path);
    csv.open(QIODevice::WriteOnly);
    csv.write("Name,Category,Photo\n");
    for (int i = 0; i < rows; ++i)
        csv.write(QStringLiteral("Entry %1,Cameras,photos/%2.jpg\n").arg(i).arg(i % Distinct).toUtf8());
    return path;
}

// File > Import... of a CSV file whose every row has a photo, on an empty collection: the
// photos read (their small copies made) on worker threads, stored in the import's transaction.
void importWithPhotosThroughWindow(benchmark::State &state)
{
    const int n = int(state.range(0));
    const QString csv = csvWithPhotos(n);
    qint64 bytes = 0;
    for (auto _ : state)
        bytes = importOnce(state, csv, QStringLiteral("photos%1.TRV").arg(n), n);
    state.counters["photos_per_s"] = benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["file_MB"] = double(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(importWithPhotosThroughWindow)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void exportCollection(benchmark::State &state)
{
    const int n = int(state.range(0));
    const QString source = generatedCollection(n);
    const QString out = QDir(benchFolder()).filePath(QStringLiteral("export%1.csv").arg(n));
    TrovelRecord buffer;
    KeyedFile file(trovelDeclaration(), buffer);
    QString error;
    Exchange::openCollection(file, source, false, &error);
    int written = 0;
    for (auto _ : state) {
        if (!Exchange::exportCsv(file, out, &written, &error))
            state.SkipWithError("export failed");
    }
    file.close();
    if (written != n)
        state.SkipWithError("not every entry was written");
    state.counters["MB_written"] = double(QFileInfo(out).size()) / (1024.0 * 1024.0);
}
BENCHMARK(exportCollection)->Arg(10000)->Arg(kEntries)->Unit(benchmark::kMillisecond)->Iterations(5);

// A web catalogue of the generated collection: the index's data in pieces and a page per
// entry, written into a new folder each time.
void exportWebCatalogue(benchmark::State &state)
{
    const int n = int(state.range(0));
    const QString source = generatedCollection(n);
    TrovelRecord buffer;
    KeyedFile file(trovelDeclaration(), buffer);
    QString error;
    Exchange::openCollection(file, source, false, &error);
    int written = 0;
    int run = 0;
    Exchange::WebCatalogueOptions options;
    options.title = QStringLiteral("Generated");
    for (auto _ : state) {
        const QString out =
            QDir(benchFolder()).filePath(QStringLiteral("web%1-%2").arg(n).arg(++run));
        if (!Exchange::exportWebCatalogue(file, out, options, &written, &error))
            state.SkipWithError("export failed");
        state.PauseTiming();
        QDir(out).removeRecursively();
        state.ResumeTiming();
    }
    file.close();
    if (written != n)
        state.SkipWithError("not every entry was written");
}
BENCHMARK(exportWebCatalogue)
    ->Arg(10000)
    ->Arg(kEntries)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The peak memory of a run of this program doing one import or one export alone.
double peakMegabytesOf(const QString &what, const QString &path)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {what, path});
    if (!child.waitForFinished(600000) || child.exitCode() != 0)
        return -1;
    return child.readAllStandardOutput().trimmed().toDouble() / 1024.0;
}

void peakMemory(benchmark::State &state)
{
    const QString csv = generatedCsv(kEntries);
    const QString collection = generatedCollection(kEntries);
    double importing = 0, exporting = 0;
    for (auto _ : state) {
        importing = peakMegabytesOf(QStringLiteral("--peak-memory-of-import"), csv);
        exporting = peakMegabytesOf(QStringLiteral("--peak-memory-of-export"), collection);
    }
    if (importing < 0 || exporting < 0)
        state.SkipWithError("the measuring run failed");
    state.counters["import_peak_MB"] = importing;
    state.counters["export_peak_MB"] = exporting;
}
BENCHMARK(peakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// The measuring run: one import through the window, or one export; prints VmHWM.
int measurePeakMemory(int argc, char **argv)
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    const QString path = QString::fromLocal8Bit(argv[2]);
    if (qstrcmp(argv[1], "--peak-memory-of-import") == 0) {
        auto *dialogs = new ScriptedDialogs;
        Dialogs::install(std::unique_ptr<DialogService>(dialogs));
        dialogs->fileAnswers.push_back(path);
        dialogs->mappingAnswers.push_back([](ColumnMapping &) { return true; });
        CatalogueWindow window;
        window.open();
        window.catalogue().TROVELFILE = emptyCollection(QStringLiteral("peak.TRV"));
        window.catalogue().OPENTROVEL();
        window.catalogue().importEntries();
        QApplication::processEvents();
        if (window.rowCount() != kEntries)
            return 1;
        TROVEL::file().close();
    } else {
        TrovelRecord buffer;
        KeyedFile file(trovelDeclaration(), buffer);
        QString error;
        int written = 0;
        if (!Exchange::openCollection(file, path, false, &error)
            || !Exchange::exportCsv(file, QDir(benchFolder()).filePath(QStringLiteral("peak.csv")), &written, &error))
            return 1;
        file.close();
    }
    std::printf("%lld\n", static_cast<long long>(statusKilobytes("VmHWM")));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The settings the window writes go to the private folder, not the user's own.
    qputenv("HOME", benchFolder().toLocal8Bit());
    if (argc == 3 && QByteArray(argv[1]).startsWith("--peak-memory-of-"))
        return measurePeakMemory(argc, argv);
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
