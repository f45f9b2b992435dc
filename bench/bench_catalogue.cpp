// The catalogue window's file work over generated collections: building the window,
// opening a collection (at start-up and again after every report), and Save File As.
#include "generator.h"

#include "catalogue/CatalogueWindow.h"
#include "platform/Dialogs.h"
#include "storage/Trovel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

QString collection(int entries)
{
    const QString path = workDir().filePath(QStringLiteral("bench%1.TRV").arg(entries));
    if (!QFileInfo::exists(path))
        generateCollection(path, entries);
    return path;
}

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

// OPENTROVEL: title, open, index and category tabs, the first entry shown.
void openCollection(benchmark::State &state)
{
    const QString path = collection(int(state.range(0)));
    CatalogueWindow window;
    window.open();
    window.TROVELFILE = path;
    for (auto _ : state) {
        window.OPENTROVEL();
        benchmark::DoNotOptimize(window.rowCount());
    }
    if (window.rowCount() != state.range(0))
        state.SkipWithError("the index does not hold every entry");
    TROVEL::file().close();
}
BENCHMARK(openCollection)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

// Save File As: close, copy the whole file, open the copy.
void saveFileAs(benchmark::State &state)
{
    const QString path = collection(int(state.range(0)));
    auto *dialogs = new ScriptedDialogs;
    Dialogs::install(std::unique_ptr<DialogService>(dialogs));
    CatalogueWindow window;
    window.open();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        window.TROVELFILE = path;
        window.OPENTROVEL();
        const QString target = workDir().filePath(QStringLiteral("copy%1.TRV").arg(++n));
        dialogs->fileAnswers = {target};
        state.ResumeTiming();
        window.saveFileAs();
        state.PauseTiming();
        if (window.TROVELFILE != target)
            state.SkipWithError("the copy was not opened");
        TROVEL::file().close();
        QFile::remove(target);
        state.ResumeTiming();
    }
}
BENCHMARK(saveFileAs)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The settings the window writes go to the private folder, not the user's own.
    qputenv("HOME", workDir().path().toLocal8Bit());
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
