// Showing and reading values through the display pictures: what a report pays per printed
// field and the list pays per shown row, over the values of generated entries.
#include "generator.h"

#include "core/Picture.h"
#include "core/Trovel.h"

#include <benchmark/benchmark.h>

#include <QLocale>

#include <map>
#include <vector>

namespace {

struct Values {
    std::vector<QString> amounts; // stored amount text, blanks included
    std::vector<QString> days;    // stored day number text, blanks included
    std::vector<QString> names;
};

const Values &values(int entries)
{
    static std::map<int, Values> cache;
    auto it = cache.find(entries);
    if (it != cache.end())
        return it->second;
    Values v;
    TrovelRecord record;
    for (int i = 1; i <= entries; ++i) {
        generateEntry(record, i);
        v.amounts.push_back(record.VALUE);
        v.amounts.push_back(record.PURPRICE);
        v.days.push_back(record.PURDATE);
        v.days.push_back(record.DATELENT);
        v.names.push_back(record.NAME);
    }
    return cache.emplace(entries, std::move(v)).first->second;
}

// The plain form, and the day-first form with a decimal comma and the symbol after the
// amount, which every value of a German user goes through.
const DisplayLocale &german()
{
    static const DisplayLocale form = DisplayLocale::of(QLocale(QStringLiteral("de_DE")));
    return form;
}

void formatAll(benchmark::State &state, const char *spec, std::vector<QString> Values::*field,
               const DisplayLocale &form = DisplayLocale::plain())
{
    const std::vector<QString> &stored = values(int(state.range(0))).*field;
    const Picture picture(QString::fromLatin1(spec), form);
    for (auto _ : state) {
        qsizetype total = 0;
        for (const QString &s : stored)
            total += picture.format(s).size();
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * qint64(stored.size()));
}

// Reads back what the picture shows, as a field reads what was typed.
void parseAll(benchmark::State &state, const char *spec, std::vector<QString> Values::*field,
              const DisplayLocale &form = DisplayLocale::plain())
{
    const std::vector<QString> &stored = values(int(state.range(0))).*field;
    const Picture picture(QString::fromLatin1(spec), form);
    std::vector<QString> shown;
    for (const QString &s : stored)
        shown.push_back(picture.format(s));
    for (auto _ : state) {
        QString out, reason;
        int accepted = 0;
        for (const QString &s : shown)
            accepted += picture.parse(s, &out, &reason) ? 1 : 0;
        benchmark::DoNotOptimize(accepted);
    }
    state.SetItemsProcessed(state.iterations() * qint64(shown.size()));
}

void BM_FormatAmounts(benchmark::State &state) { formatAll(state, "N$9.2B", &Values::amounts); }
void BM_FormatDates(benchmark::State &state) { formatAll(state, "d1", &Values::days); }
void BM_FormatNames(benchmark::State &state) { formatAll(state, "s45", &Values::names); }
void BM_FormatAmountsGerman(benchmark::State &state) { formatAll(state, "N$9.2B", &Values::amounts, german()); }
void BM_FormatDatesGerman(benchmark::State &state) { formatAll(state, "d1", &Values::days, german()); }
void BM_ParseTypedAmounts(benchmark::State &state) { parseAll(state, "N$9.2B", &Values::amounts); }
void BM_ParseTypedDates(benchmark::State &state) { parseAll(state, "d1", &Values::days); }
void BM_ParseTypedAmountsGerman(benchmark::State &state) { parseAll(state, "N$9.2B", &Values::amounts, german()); }
void BM_ParseTypedDatesGerman(benchmark::State &state) { parseAll(state, "d1", &Values::days, german()); }

} // namespace

BENCHMARK(BM_FormatAmounts)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatDates)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatNames)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatAmountsGerman)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatDatesGerman)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseTypedAmounts)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseTypedDates)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseTypedAmountsGerman)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseTypedDatesGerman)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
