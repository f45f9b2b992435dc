// The print preview over a report of 2,000 pages in a 10 x 10 grid: one full redisplay
// (CHANGEDISPLAY, the grid built anew and painted) when none of its pages was drawn before,
// the time until every thumbnail of that redisplay shows its page, and the same redisplay
// when its pages were drawn before (coming back from a zoomed page, and paging back).
//
// The pages are page files as the report engine writes them: letter paper in thousandths
// of an inch, a heading, 56 detail lines of five fields, rules and a page footer, about 300
// text elements a page.
#include "print/ReportPage.h"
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

ReportPage reportPage(int page)
{
    static const char *const names[] = {"Blue Willow Teapot with Lid", "Carousel Horse, Jumper",
                                        "Santa in Sleigh", "Victorian House No. 4",
                                        "Porcelain Doll with Parasol", "Lighthouse at Dusk"};
    static const char *const series[] = {"Heritage Village", "Holiday Classics", "Seaside",
                                         "Winter Collection", "Garden Party"};
    static const char *const places[] = {"Shelf 4", "Cabinet B", "Attic box 12", "Display case"};
    ReportPage s;
    s.size = QSize(8500, 11000);
    const int title = s.fontIndex(PageFont{QStringLiteral("Liberation Sans"), 14.4, true});
    const int head = s.fontIndex(PageFont{QStringLiteral("Liberation Sans"), 9, true});
    const int body = s.fontIndex(PageFont{QStringLiteral("Liberation Sans"), 9});
    const int small = s.fontIndex(PageFont{QStringLiteral("Liberation Sans"), 7.2});
    const auto text = [&s](int font, qreal x, qreal y, const QString &t, bool right = false) {
        PageItem it;
        it.kind = PageItem::Text;
        it.font = font;
        it.x = x;
        it.y = y;
        it.w = t.size() * 60.0;
        it.anchorEnd = right;
        it.text = t;
        s.items.push_back(it);
    };
    const auto line = [&s](qreal y) {
        PageItem it;
        it.kind = PageItem::Line;
        it.x = 500;
        it.y = y;
        it.w = 7500;
        it.stroke = Qt::black;
        it.lineWidth = 10;
        s.items.push_back(it);
    };
    text(title, 500, 650, QStringLiteral("Collection by Name"));
    const char *heads[] = {"Name", "Series", "Number", "Value", "Location"};
    const int xs[] = {500, 3300, 5300, 6200, 7200};
    for (int c = 0; c < 5; ++c)
        text(head, xs[c], 950, QString::fromLatin1(heads[c]));
    line(1000);
    for (int r = 0; r < 56; ++r) {
        const int entry = (page - 1) * 56 + r;
        const qreal y = 1200 + r * 160;
        const QString fields[] = {
            QString::fromLatin1(names[entry % 6]) + QLatin1Char(' ') + QString::number(entry),
            QString::fromLatin1(series[entry % 5]), QString::number(entry % 97 + 1),
            QLatin1Char('$') + QString::number((entry * 37) % 2000) + QLatin1Char('.')
                + QString::number(10 + entry % 90),
            QString::fromLatin1(places[entry % 4])};
        for (int c = 0; c < 5; ++c)
            text(body, xs[c], y, fields[c]);
    }
    line(10300);
    text(small, 500, 10500, QStringLiteral("Printed 12/25/03"));
    text(small, 8000, 10500, QStringLiteral("Page %1").arg(page), true);
    return s;
}

struct Report {
    QTemporaryDir folder;
    PreviewQueue queue;
    Report()
    {
        for (int page = 1; page <= Pages; ++page) {
            const QString name = folder.filePath(QStringLiteral("p%1.page").arg(page));
            QString error;
            writeReportPage(reportPage(page), name, error);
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
