// The print preview over a report of 2,000 pages in a 10 x 10 grid: one full redisplay
// (CHANGEDISPLAY, the grid built anew and painted) when none of its pages was drawn before,
// the time until every thumbnail of that redisplay shows its page, and the same redisplay
// when its pages were drawn before (coming back from a zoomed page, and paging back).
//
// The pages are written as the report engine writes them: letter paper in thousandths of
// an inch, a heading, 56 detail lines of five fields, rules and a page footer, about 300
// text elements a page.
#include "reports/Preview.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int Pages = 2000;
constexpr int Grid = 10;
constexpr int Block = Grid * Grid;

QByteArray reportPage(int page)
{
    static const char *const names[] = {"Blue Willow Teapot with Lid", "Carousel Horse, Jumper",
                                        "Santa in Sleigh", "Victorian House No. 4",
                                        "Porcelain Doll with Parasol", "Lighthouse at Dusk"};
    static const char *const series[] = {"Heritage Village", "Holiday Classics", "Seaside",
                                         "Winter Collection", "Garden Party"};
    static const char *const places[] = {"Shelf 4", "Cabinet B", "Attic box 12", "Display case"};
    QByteArray s;
    s.reserve(40000);
    s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8.5in\" height=\"11in\" "
         "viewBox=\"0 0 8500 11000\">\n<rect x=\"0\" y=\"0\" width=\"8500\" height=\"11000\" "
         "fill=\"#ffffff\"/>\n";
    s += "<text x=\"500\" y=\"650\" font-family=\"Liberation Sans\" font-size=\"200\" "
         "font-weight=\"bold\">Collection by Name</text>\n";
    const char *heads[] = {"Name", "Series", "Number", "Value", "Location"};
    const int xs[] = {500, 3300, 5300, 6200, 7200};
    for (int c = 0; c < 5; ++c)
        s += "<text x=\"" + QByteArray::number(xs[c]) + "\" y=\"950\" font-family=\"Liberation Sans\" "
             "font-size=\"125\" font-weight=\"bold\">" + heads[c] + "</text>\n";
    s += "<line x1=\"500\" y1=\"1000\" x2=\"8000\" y2=\"1000\" stroke=\"#000000\" stroke-width=\"10\"/>\n";
    for (int r = 0; r < 56; ++r) {
        const int entry = (page - 1) * 56 + r;
        const QByteArray y = QByteArray::number(1200 + r * 160);
        const QByteArray fields[] = {
            QByteArray(names[entry % 6]) + ' ' + QByteArray::number(entry),
            series[entry % 5],
            QByteArray::number(entry % 97 + 1),
            '$' + QByteArray::number((entry * 37) % 2000) + '.' + QByteArray::number(10 + entry % 90),
            places[entry % 4]};
        for (int c = 0; c < 5; ++c)
            s += "<text x=\"" + QByteArray::number(xs[c]) + "\" y=\"" + y
                + "\" font-family=\"Liberation Sans\" font-size=\"125\">" + fields[c] + "</text>\n";
    }
    s += "<line x1=\"500\" y1=\"10300\" x2=\"8000\" y2=\"10300\" stroke=\"#000000\" stroke-width=\"10\"/>\n";
    s += "<text x=\"500\" y=\"10500\" font-family=\"Liberation Sans\" font-size=\"100\">Printed 12/25/03</text>\n";
    s += "<text x=\"8000\" y=\"10500\" font-family=\"Liberation Sans\" font-size=\"100\" "
         "text-anchor=\"end\">Page " + QByteArray::number(page) + "</text>\n</svg>\n";
    return s;
}

struct Report {
    QTemporaryDir folder;
    PreviewQueue queue;
    Report()
    {
        for (int page = 1; page <= Pages; ++page) {
            const QString name = folder.filePath(QStringLiteral("page%1.svg").arg(page, 4, 10, QLatin1Char('0')));
            QFile file(name);
            if (file.open(QIODevice::WriteOnly))
                file.write(reportPage(page));
            queue.append(PreviewImage{name});
        }
    }
};

Report &report()
{
    static Report r;
    return r;
}

// The preview window over the report, maximized on a desktop of 1920 x 1080, 10 x 10.
PreviewWindow &preview()
{
    static std::unique_ptr<PreviewWindow> w;
    if (!w) {
        w = std::make_unique<PreviewWindow>(report().queue);
        w->start();
        w->frame()->showNormal();
        w->frame()->setGeometry(0, 0, 1920, 1050);
        QCoreApplication::processEvents();
        w->PAGESACROSS = Grid;
        w->PAGESDOWN = Grid;
        w->CHANGEDISPLAY();
    }
    return *w;
}

void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Whatever is still being drawn is dropped or waited for, outside the timing.
void quiet(PreviewWindow &w)
{
    w.renderer().want({});
    w.renderer().waitUntilIdle(60000);
    settle();
}

// Every page asked for (the grid shown and the blocks around it) is drawn.
void drawAll(PreviewWindow &w)
{
    w.renderer().waitUntilIdle(120000);
    settle();
}

// The redisplay as the user gets it: the grid built anew, the window painted and the old
// grid's controls deleted.
void fullRedisplay(PreviewWindow &w)
{
    w.DISPLAYEDPAGESACROSS = w.DISPLAYEDPAGESDOWN = 0; // as on coming back from a zoomed page
    w.CHANGEDISPLAY();
    static_cast<QMainWindow *>(w.frame())->centralWidget()->repaint();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool allDrawn(PreviewWindow &w)
{
    for (int k = 1; k <= w.THUMBNAILSPRESENT; ++k)
        if (!w.thumbnail(k)->isDrawn())
            return false;
    return true;
}

// A block of the report that no earlier iteration has drawn.
qint32 freshBlock()
{
    static int next = 0;
    next = (next + 3) % (Pages / Block);
    return next * Block + 1;
}

void BM_FirstRedisplay(benchmark::State &state)
{
    PreviewWindow &w = preview();
    for (auto _ : state) {
        state.PauseTiming();
        quiet(w);
        w.renderer().clear();
        w.CURRENTPAGE = freshBlock();
        state.ResumeTiming();
        fullRedisplay(w);
    }
    quiet(w);
    state.counters["thumbnails"] = w.THUMBNAILSPRESENT;
    state.counters["thumbnail_px"] = double(w.thumbnail(1)->pixelSize().width());
}

void BM_FirstRedisplayUntilDrawn(benchmark::State &state)
{
    PreviewWindow &w = preview();
    for (auto _ : state) {
        state.PauseTiming();
        quiet(w);
        w.renderer().clear();
        w.CURRENTPAGE = freshBlock();
        state.ResumeTiming();
        fullRedisplay(w);
        while (!allDrawn(w))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        static_cast<QMainWindow *>(w.frame())->centralWidget()->repaint();
    }
    quiet(w);
    state.counters["threads"] = w.renderer().threadCount();
}

void BM_RedisplayDrawnBefore(benchmark::State &state)
{
    PreviewWindow &w = preview();
    quiet(w);
    w.CURRENTPAGE = 1;
    fullRedisplay(w);
    drawAll(w);
    for (auto _ : state) {
        fullRedisplay(w);
        state.PauseTiming();
        const bool drawn = allDrawn(w);
        settle();
        state.ResumeTiming();
        if (!drawn) {
            state.SkipWithError("the thumbnails were not drawn before");
            break;
        }
    }
}

void BM_PagingBackAndForthDrawnBefore(benchmark::State &state)
{
    PreviewWindow &w = preview();
    quiet(w);
    w.CURRENTPAGE = 1;
    fullRedisplay(w);
    drawAll(w); // the next block is drawn ahead
    bool forward = true;
    for (auto _ : state) {
        w.dispatch(Event::Accepted, forward ? PreviewWindow::Ctl::NEXT : PreviewWindow::Ctl::PREVIOUS);
        static_cast<QMainWindow *>(w.frame())->centralWidget()->repaint();
        state.PauseTiming();
        const bool drawn = allDrawn(w);
        state.ResumeTiming();
        if (!drawn) {
            state.SkipWithError("the thumbnails were not drawn ahead");
            break;
        }
        forward = !forward;
    }
    quiet(w);
}

} // namespace

BENCHMARK(BM_FirstRedisplay)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FirstRedisplayUntilDrawn)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RedisplayDrawnBefore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PagingBackAndForthDrawnBefore)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    report();
    preview();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
