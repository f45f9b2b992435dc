// Photos on generated collections: opening 10,000 entries that each have a photo of about
// 300 KB against the same entries without photos, showing the shown entry's photo, how much
// the file grows by a photo, and the all-fields report of 2,000 entries with photos (pages
// a second, page files, the PDF's size).
#include "generator.h"

#include "ScriptedDialogs.h"
#include "cataloguewindow/CatalogueWindow.h"
#include "cataloguewindow/PhotoPanel.h"
#include "core/Backups.h"
#include "core/Errors.h"
#include "core/Photos.h"
#include "core/Trovel.h"
#include "print/PhotoImage.h"
#include "print/ReportPage.h"
#include "reports/ReportRun.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <map>

namespace {

// A camera-like JPEG of about 300 KB: a gradient under fine noise, 1600 x 1200.
const QByteArray &cameraJpeg()
{
    static const QByteArray bytes = [] {
        QImage image(1600, 1200, QImage::Format_RGB32);
        QRandomGenerator random(3);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const int n = int(random.bounded(24));
                image.setPixel(x, y, qRgb(qMin(255, x * 200 / 1600 + n), qMin(255, y * 200 / 1200 + n), 90 + n));
            }
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(80);
        writer.write(image);
        return jpeg;
    }();
    return bytes;
}

// The backup copies the window's open made of a collection go with the benchmark: of a file
// of 3 GB, five would fill the disk over a few runs.
void forgetBackups(const QString &collection)
{
    Backups::finishCopies();
    QDir(Backups::folderFor(collection)).removeRecursively();
}

qint64 sizeOnDisk(const QString &path)
{
    return QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size();
}

// The generated collection of `entries` entries, copied, every entry given the camera
// photo (each its own stored image, as photos added one by one are).
QString collectionWithPhotos(int entries)
{
    static std::map<int, QString> made;
    auto found = made.find(entries);
    if (found != made.end())
        return found->second;
    const QString path = benchFolder() + QStringLiteral("/photos-%1.TRV").arg(entries);
    QFile::copy(generatedCollection(entries), path);
    const PhotoImage::Prepared prepared = PhotoImage::fromBytes(cameraJpeg(), QStringLiteral("camera.jpg"));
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
    for (size_t i = 1; i < positions.size(); ++i) { // the header record has none
        photos.put(positions[i], prepared.photo);
        if (i % 500 == 0) {
            file.commit();
            file.begin(1);
        }
    }
    file.commit();
    file.close();
    made[entries] = path;
    return path;
}

// OPENTROVEL of 10,000 entries, without photos (0) and with a 300 KB photo each (1): the
// index, the tabs, and the first entry shown with its photo; the file's backup made.
void openCollection(benchmark::State &state)
{
    const bool withPhotos = state.range(0) == 1;
    const QString path = withPhotos ? collectionWithPhotos(10000) : generatedCollection(10000);
    CatalogueWindow window;
    window.open();
    window.catalogue().TROVELFILE = path;
    // The first open starts the backup copy of the file, which the next open waits for
    // (seconds for 3 GB): that is timed on its own, as "first open + backup s".
    QElapsedTimer first;
    first.start();
    window.catalogue().OPENTROVEL();
    Backups::finishCopies();
    state.counters["first open + backup s"] = double(first.elapsed()) / 1000.0;
    for (auto _ : state) {
        window.catalogue().OPENTROVEL();
        benchmark::DoNotOptimize(window.rowCount());
    }
    // The photo follows the entry shown, on the next turn of the event loop.
    QElapsedTimer waited;
    waited.start();
    while (window.photoPanel()->showsPhoto() != withPhotos && waited.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (window.rowCount() != 10000 || window.photoPanel()->showsPhoto() != withPhotos)
        state.SkipWithError("the collection did not open as made");
    state.counters["file MB"] = double(sizeOnDisk(path)) / (1024.0 * 1024.0);
    TROVEL::file().close();
    forgetBackups(path);
}
BENCHMARK(openCollection)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(40);

// Showing an entry's photo in the panel of a window of 1920 x 1030: the stored image read
// and decoded at the panel's size.
void showPhoto(benchmark::State &state)
{
    const QString path = collectionWithPhotos(10000);
    CatalogueWindow window;
    window.open();
    window.frame()->resize(1920, 1030);
    QCoreApplication::processEvents();
    window.layOut();
    window.catalogue().TROVELFILE = path;
    window.catalogue().OPENTROVEL();
    PhotoPanel *panel = window.photoPanel();
    qint64 position = 2;
    for (auto _ : state) {
        panel->showPhotoOf(position);
        position = position % 10000 + 2; // a different entry each time
    }
    if (!panel->showsPhoto() || panel->pixmap().isNull())
        state.SkipWithError("no photo was shown");
    state.counters["panel px"] = double(panel->width()) * panel->height();
    TROVEL::file().close();
    forgetBackups(path);
}
BENCHMARK(showPhoto)->Unit(benchmark::kMillisecond);

// What one more photo adds to the file, against the bytes stored (image and small copy).
void fileGrowth(benchmark::State &state)
{
    const QString source = generatedCollection(10000);
    const PhotoImage::Prepared prepared = PhotoImage::fromBytes(cameraJpeg(), QStringLiteral("camera.jpg"));
    const qint64 stored = prepared.photo.image.size() + prepared.photo.preview.size();
    double growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = benchFolder() + QStringLiteral("/growth.TRV");
        QFile::remove(path);
        QFile::copy(source, path);
        const qint64 before = sizeOnDisk(path);
        state.ResumeTiming();
        {
            TrovelRecord rec;
            KeyedFile file(trovelDeclaration(), rec);
            file.setName(path);
            file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
            Photos(file).put(2, prepared.photo);
            file.close();
        }
        growth = double(sizeOnDisk(path) - before);
    }
    state.counters["stored KB"] = double(stored) / 1024.0;
    state.counters["growth KB"] = growth / 1024.0;
    state.counters["growth/stored"] = growth / double(stored);
}
BENCHMARK(fileGrowth)->Unit(benchmark::kMillisecond)->Iterations(3);

// One whole run of the all-fields report: priming read, every batch back to back, the last
// page; the preview measures the page files, and copies them into `keep` when given.
int runAllFields(qint64 &pageBytes, QTemporaryDir *keep, QStringList *kept)
{
    int pages = 0;
    pageBytes = 0;
    ReportRun::hooks().preview = [&](PreviewQueue &queue) {
        for (const PreviewImage &image : queue.rows()) {
            pageBytes += QFileInfo(image.PRINTPREVIEWIMAGE).size();
            if (keep) {
                const QString copy = keep->filePath(QFileInfo(image.PRINTPREVIEWIMAGE).fileName());
                QFile::copy(image.PRINTPREVIEWIMAGE, copy);
                *kept << copy;
            }
        }
        pages = queue.count();
        GLOBALRESPONSE = Response::Cancelled;
    };
    ReportRun run(*reportDefinition(22));
    run.start();
    run.dispatch(Event::OpenWindow, 0);
    if (run.report().isOpen()) {
        do
            run.dispatch(Event::Timer, 0);
        while (run.LOCALRESPONSE != Response::Completed);
    }
    run.finish();
    ReportRun::hooks().preview = nullptr;
    return pages;
}

// The all-fields report of 2,000 entries, each with its photo; then the PDF of it.
void allFieldsReportWithPhotos(benchmark::State &state)
{
    TROVEL::file().setName(collectionWithPhotos(2000));
    qint64 pageBytes = 0;
    int pages = 0, total = 0;
    for (auto _ : state) {
        pages = runAllFields(pageBytes, nullptr, nullptr);
        total += pages;
    }
    state.counters["pages"] = pages;
    state.counters["pages/s"] = benchmark::Counter(total, benchmark::Counter::kIsRate);
    state.counters["KB/page avg"] = pages ? double(pageBytes) / pages / 1024.0 : 0;

    QTemporaryDir kept;
    QStringList files;
    runAllFields(pageBytes, &kept, &files);
    const QString pdf = kept.filePath(QStringLiteral("report.pdf"));
    QString error;
    QElapsedTimer pdfTime;
    pdfTime.start();
    if (!exportPdf(files, pdf, QStringLiteral("bench"), error))
        state.SkipWithError(error.toLocal8Bit().constData());
    state.counters["PDF MB"] = double(QFileInfo(pdf).size()) / (1024.0 * 1024.0);
    state.counters["PDF s"] = double(pdfTime.elapsed()) / 1000.0;
}
BENCHMARK(allFieldsReportWithPhotos)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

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
