// The window framework's list box over generated entries: opening a window on 1,000 to
// 100,000 rows, jumping to a row, paging through, refreshing after the rows changed; and
// building a window of the catalogue's size from its declaration table.
#include "generator.h"

#include "ui/Window.h"
#include "core/Trovel.h"

#include <QApplication>
#include <QListView>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <vector>

namespace
{

// A row source whose texts are all made in the constructor, so that the timed loops measure the
// list box and not the generator. Its rows count from 1, as the list box asks for them.
class NameRows : public RowSource
{
public:
    explicit NameRows(int entries)
    {
        TrovelRecord record;
        names.reserve(static_cast<size_t>(entries));
        for (int i = 1; i <= entries; ++i) {
            generateEntry(record, i);
            names.push_back(record.NAME);
        }
    }
    int rowCount() const override { return static_cast<int>(names.size()); }
    QString rowText(int row) const override
    {
        // Counted in a const method, which is why the counter is mutable; BM_PageDown reports it
        // per page.
        ++reads;
        // Row 1 is names[0]. There is no range check, so a row below 1 or above rowCount() must
        // not be asked for.
        return names[static_cast<size_t>(row - 1)];
    }
    std::vector<QString> names;
    mutable long long reads = 0;
};

// Makes the rows of each size once and shares them between the benchmarks. A map's elements keep
// their address when others are added, so a reference handed out earlier stays valid. The read
// counter is shared with them.
NameRows &rows(int entries)
{
    static std::map<int, NameRows> cache;
    auto it = cache.find(entries);
    if (it == cache.end())
        it = cache.emplace(entries, NameRows(entries)).first;
    return it->second;
}

class ListWindow : public Window
{
public:
    // spec() is static because it runs before the base class is constructed, when no member of
    // this object may be used yet.
    explicit ListWindow(RowSource &source) : Window(spec())
    {
        declare({ControlDecl(1, QStringLiteral("?LIST"), ControlKind::List, {9, 21, 175, 193})
                     .from(source)
                     .font(FontSpec{QStringLiteral("MS Sans Serif"), 8, true, false, QColor()})});
    }
    void dispatch(Event, int) override {}
    QListView *list() const { return static_cast<QListView *>(widget(1)); }

private:
    static WindowSpec spec()
    {
        WindowSpec s;
        s.title = QStringLiteral("List");
        s.at = QRect(-1, -1, 200, 230);
        return s;
    }
};

void paint(ListWindow &w)
{
    // repaint() paints at once, where update() would only queue the painting, so the cost falls
    // inside the timed iteration.
    w.list()->viewport()->repaint();
}

void BM_OpenList(benchmark::State &state)
{
    NameRows &source = rows(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The window is built and destroyed within the iteration, so closing it is part of the
        // measured time as well.
        ListWindow w(source);
        w.open();
        QCoreApplication::processEvents();
        w.selectRow(1, 1);
        paint(w);
    }
}
BENCHMARK(BM_OpenList)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_JumpToRow(benchmark::State &state)
{
    NameRows &source = rows(static_cast<int>(state.range(0)));
    ListWindow w(source);
    w.open();
    QCoreApplication::processEvents();
    // The fixed seed gives the same sequence of jumps in every run, so runs can be compared.
    std::mt19937 random(7);
    // Both ends are included, which fits rows that count from 1.
    std::uniform_int_distribution<int> pick(1, source.rowCount());
    for (auto _ : state) {
        w.selectRow(1, pick(random));
        paint(w);
    }
}
BENCHMARK(BM_JumpToRow)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_PageDown(benchmark::State &state)
{
    NameRows &source = rows(static_cast<int>(state.range(0)));
    ListWindow w(source);
    w.open();
    QCoreApplication::processEvents();
    QScrollBar *bar = w.list()->verticalScrollBar();
    // Opening the window has already read rows, and the source is shared, so the count starts
    // afresh just before the loop.
    source.reads = 0;
    for (auto _ : state) {
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        // Goes back to the top on reaching the end; otherwise the later iterations would repaint a
        // list that no longer moves.
        if (bar->value() == bar->maximum())
            bar->setValue(0);
        paint(w);
    }
    // kAvgIterations divides the total by the number of iterations, giving the reads for one page.
    state.counters["rows read per page"] =
        benchmark::Counter(static_cast<double>(source.reads), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PageDown)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_RefreshRows(benchmark::State &state)
{
    NameRows &source = rows(static_cast<int>(state.range(0)));
    ListWindow w(source);
    w.open();
    QCoreApplication::processEvents();
    w.selectRow(1, source.rowCount() / 2);
    for (auto _ : state) {
        w.refreshRows(1);
        // Selects the same middle row again after the refresh (row 500 of 1,000), so that each
        // iteration ends in the same state.
        w.selectRow(1, source.rowCount() / 2);
        paint(w);
    }
}
BENCHMARK(BM_RefreshRows)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// A window of the catalogue's make: a sheet, 26 icon radios, buttons, 16 prompts and
// fields, a list; built, opened and shown from its table.
class BigWindow : public Window
{
public:
    explicit BigWindow(RowSource &source) : Window(WindowSpec{})
    {
        std::vector<ControlDecl> t;
        t.push_back(ControlDecl(31, QString(), ControlKind::Sheet, {3, 3, 418, 249}));
        t.push_back(
            ControlDecl(32, QString(), ControlKind::Tab).in(31).text(QStringLiteral("ALL")));
        t.push_back(
            ControlDecl(532, QString(), ControlKind::OptionGroup, {9, 14, 347, 22}).bind(letter));
        for (int i = 0; i < 26; ++i)
            t.push_back(
                ControlDecl(533 + i, QString(), ControlKind::Radio, {9 + 13 * i, 235, 13, 13})
                    .in(532)
                    .icon(QStringLiteral("STD:ZOOMIN")));
        for (int i = 0; i < 8; ++i)
            t.push_back(
                ControlDecl(559 + i, QString(), ControlKind::Button, {205 + 25 * i, 20, 25, 25})
                    .icon(QStringLiteral("STD:PRINTER"))
                    .tip(QStringLiteral("Tip")));
        t.push_back(ControlDecl(575, QString(), ControlKind::List, {9, 21, 175, 193}).from(source));
        t.push_back(ControlDecl(576, QString(), ControlKind::Panel, {187, 57, 230, 158}));
        for (int i = 0; i < 16; ++i) {
            // Two columns of eight: even i stands on the left, odd i on the right of the same
            // line. For i = 5, x is 324 and y is 64 + 17 * 2 = 98.
            const int x = i % 2 ? 324 : 190, y = 64 + 17 * (i / 2);
            t.push_back(ControlDecl(578 + 2 * i, QString(), ControlKind::Prompt, {x, y, -1, 12})
                            .text(QStringLiteral("Field:")));
            // Prompts take the even numbers and fields the odd ones: i = 15 gives 608 and 609.
            t.push_back(
                ControlDecl(579 + 2 * i, QString(), ControlKind::Entry, {x + 56, y - 2, 50, 12})
                    .picture(QStringLiteral("s35"))
                    .bind(fields[static_cast<size_t>(i)]));
        }
        declare(t);
    }
    void dispatch(Event, int) override {}
    qint32 letter = 1;
    // Initialized before the constructor's body runs, so the sixteen elements exist when the table
    // binds to them. Resizing the vector later would move them.
    std::vector<QString> fields = std::vector<QString>(16, QStringLiteral("Value"));
};

void BM_BuildCatalogueSizedWindow(benchmark::State &state)
{
    NameRows &source = rows(1000);
    for (auto _ : state) {
        BigWindow w(source);
        w.open();
        QCoreApplication::processEvents();
        w.frame()->repaint();
    }
}
BENCHMARK(BM_BuildCatalogueSizedWindow)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform when it is constructed. A platform
    // that is already named is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
