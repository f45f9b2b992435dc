// The entry table over a generated collection of 100,000 entries, every column shown and a
// table view on it: a keystroke of the filter (one letter typed into an empty box, common
// and rare: every row's every column searched; a second letter narrowing it), a click on a column's
// header for each kind of order, a save's row moving under a sort and a filter, and the columns
// read when first shown.
#include "generator.h"

#include "catalogue/EntryLists.h"
#include "catalogue/EntryTable.h"
#include "core/DisplayKeys.h"
#include "core/Trovel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QStandardPaths>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

constexpr int kEntries = 100000;

struct Open {
    EntryLists lists;
    std::unique_ptr<EntryTable> table;
    std::unique_ptr<QTableView> view;
};
std::unique_ptr<Open> open; // destroyed before the application

std::vector<int> everyColumn()
{
    std::vector<int> columns;
    for (int c = EntryTable::Name + 1; c < EntryTable::ColumnCount; ++c)
        columns.push_back(c);
    return columns;
}

Open &opened()
{
    if (!open) {
        open = std::make_unique<Open>();
        KeyedFile &file = TROVEL::file();
        file.setName(generatedCollection(kEntries));
        file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
        file.waitForCheck();
        open->lists.build(file, false, true);
        open->lists.makeActive(EntryLists::List::All, ShownKey::NameKey);
        open->table = std::make_unique<EntryTable>(open->lists, file);
        open->table->setShownColumns(everyColumn());
        open->view = std::make_unique<QTableView>();
        open->view->setModel(open->table.get());
        open->view->resize(1600, 900);
        open->view->show();
        QApplication::processEvents();
    }
    return *open;
}

// The table's rows made again for the filter after each keystroke, and the view told.
void filterKeystroke(benchmark::State &state, const char *before, const char *typed)
{
    Open &o = opened();
    o.table->sort(EntryTable::Name, Qt::AscendingOrder);
    o.table->setFilter(QString::fromUtf8(typed)); // the search texts made once
    for (auto _ : state) {
        o.table->setFilter(QString::fromUtf8(before));
        QApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        o.table->setFilter(QString::fromUtf8(typed));
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    state.counters["rows"] = o.table->shownCount();
    o.table->setFilter(QString());
}

// A click on a column's header: every row sorted in the column's order.
void sortByColumn(benchmark::State &state, int column)
{
    Open &o = opened();
    o.table->setFilter(QString());
    bool descending = false;
    for (auto _ : state) {
        descending = !descending;
        QElapsedTimer clock;
        clock.start();
        o.table->sort(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    o.table->sort(EntryTable::Name, Qt::AscendingOrder);
}

// A save as the editing commands make it, under a sort by value and a filter: the table
// moves the entry's row and tells the view of that row alone.
void saveUnderSortAndFilter(benchmark::State &state)
{
    Open &o = opened();
    o.table->sort(EntryTable::Value, Qt::AscendingOrder);
    o.table->setFilter(QStringLiteral("e"));
    KeyedFile &file = TROVEL::file();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const qint64 position =
            o.lists.ALLQUEUE().at(1 + (n * 7919) % o.lists.ALLQUEUE().count()).POINTER;
        file.get(position);
        const TrovelRecord old = TL;
        TL.DELETED = 1;
        file.put();
        TL = old;
        TL.DELETED = 0;
        TL.VALUE = QString::number(++n % 500);
        buildDisplayKeys(TL);
        file.add();
        const qint64 added = file.position();
        state.ResumeTiming();
        o.lists.replaceIndexedRow(position, old, added);
    }
    o.table->setFilter(QString());
    o.table->sort(EntryTable::Name, Qt::AscendingOrder);
}

// Every column shown at once on a table that showed only the names: the columns' texts
// read from the file in one pass and the search texts made for the next keystroke.
void showEveryColumn(benchmark::State &state)
{
    Open &o = opened();
    for (auto _ : state) {
        state.PauseTiming();
        auto table = std::make_unique<EntryTable>(o.lists, TROVEL::file());
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        table->setShownColumns(everyColumn());
        state.counters["read_ms"] = double(clock.nsecsElapsed()) / 1e6;
        clock.start();
        table->setFilter(QStringLiteral("e"));
        state.counters["search_ms"] = double(clock.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        table.reset();
        o.lists.setObserver(o.table.get());
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK_CAPTURE(filterKeystroke, one_letter, "", "e")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(filterKeystroke, one_rare_letter, "", "q")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(filterKeystroke, second_letter, "e", "ed")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(filterKeystroke, second_word, "angel", "angel b")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(sortByColumn, name, int(EntryTable::Name))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);
BENCHMARK_CAPTURE(sortByColumn, words, int(EntryTable::Manufacturer))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);
BENCHMARK_CAPTURE(sortByColumn, amounts, int(EntryTable::Value))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);
BENCHMARK_CAPTURE(sortByColumn, dates, int(EntryTable::PurchaseDate))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);
BENCHMARK_CAPTURE(sortByColumn, series_numbers, int(EntryTable::SeriesNumber))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);
BENCHMARK(saveUnderSortAndFilter)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(showEveryColumn)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    qputenv("XDG_CONFIG_HOME",
            QDir(benchFolder()).filePath(QStringLiteral("config")).toLocal8Bit());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    open.reset();
    TROVEL::file().close();
    return 0;
}
