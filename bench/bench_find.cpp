// Find over a generated collection of 100,000 entries, each with a description: the time
// from pressing OK in the find window to the find tab shown with its first entry.
#include "generator.h"

#include "cataloguewindow/CatalogueWindow.h"
#include "cataloguewindow/FindWindow.h"
#include "ScriptedDialogs.h"
#include "core/Trovel.h"
#include "windows/DetailWindows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kEntries = 100000;

std::unique_ptr<CatalogueWindow> window; // destroyed before the application

CatalogueWindow &catalogue()
{
    if (!window) {
        const QString path = generatedCollection(kEntries);
        window = std::make_unique<CatalogueWindow>();
        window->open();
        window->catalogue().TROVELFILE = path;
        window->catalogue().OPENTROVEL();
    }
    return *window;
}

// Types the text into the find window once it runs, ticks the box as asked, and presses
// OK, starting the clock at the press.
void pressOk(const QString &text, bool ignoreCase, QElapsedTimer *pressed)
{
    auto *poll = new QTimer;
    poll->setInterval(1);
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        FindWindow *w = innermostRunning<FindWindow>();
        if (!w || !w->isRunning())
            return;
        poll->stop();
        poll->deleteLater();
        if (auto *edit = qobject_cast<QLineEdit *>(w->widget(FindWindow::Ctl::FINDSTRING)))
            edit->setText(text);
        auto *box = qobject_cast<QAbstractButton *>(w->widget(FindWindow::Ctl::IGNORECASE));
        if (box && box->isChecked() != ignoreCase)
            box->click();
        auto *ok = qobject_cast<QAbstractButton *>(w->widget(FindWindow::Ctl::OK));
        pressed->start();
        if (ok)
            ok->click();
    });
    poll->start();
}

void findToTab(benchmark::State &state, const char *text, bool ignoreCase)
{
    CatalogueWindow &w = catalogue();
    for (auto _ : state) {
        QElapsedTimer pressed;
        pressOk(QString::fromUtf8(text), ignoreCase, &pressed);
        w.findEntries();
        QApplication::processEvents(); // the tab and the list drawn
        state.SetIterationTime(double(pressed.nsecsElapsed()) / 1e9);
    }
    state.counters["found"] = double(w.catalogue().PENDINGFIND != 0 ? w.catalogue().lists().TABQUEUE().count() : 0);
}

} // namespace

// A rare artist's name, a common word under no case, a letter nearly every record holds,
// and a text no record holds.
BENCHMARK_CAPTURE(findToTab, rare_text, "Kinkade", false)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(findToTab, common_word_no_case, "angel", true)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(findToTab, nearly_every_entry, "e", false)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(findToTab, nothing_found, "zzqqzz", true)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The settings the catalogue writes go to the private folder, not the user's own.
    QStandardPaths::setTestModeEnabled(true);
    qputenv("XDG_CONFIG_HOME", QDir(benchFolder()).filePath(QStringLiteral("config")).toLocal8Bit());
    QApplication app(argc, argv);
    // The no-match case answers its message box from a script.
    Dialogs::install(std::make_unique<ScriptedDialogs>());
    setSplashEnabled(false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    window.reset();
    TROVEL::file().close();
    return 0;
}
