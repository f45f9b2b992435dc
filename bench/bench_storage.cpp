// The keyed file store on generated collections: adding, reading in record and key order,
// getting by position, opening (with its checks), saving one entry, and the file size.
#include "generator.h"

#include "platform/Errors.h"
#include "storage/Trovel.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <random>
#include <vector>

namespace {

struct OpenFile {
    TrovelRecord buffer;
    KeyedFile file{trovelDeclaration(), buffer};
    explicit OpenFile(const QString &path, int mode = 0x22)
    {
        file.setName(path);
        file.open(mode);
    }
};

void BM_AddEntries(benchmark::State &state)
{
    const int n = int(state.range(0));
    std::vector<TrovelRecord> entries(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        generateEntry(entries[size_t(i)], i);
    const QString path = QDir(benchFolder()).filePath(QStringLiteral("add%1.TRV").arg(n));
    qint64 bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TrovelRecord buffer;
        KeyedFile file(trovelDeclaration(), buffer);
        file.setName(path);
        file.create();
        file.open(0x22);
        state.ResumeTiming();
        file.begin(1);
        buffer.clear();
        file.add(); // the header record
        for (const TrovelRecord &e : entries) {
            buffer = e;
            file.add();
        }
        file.commit();
        if (Errors::code() != 0)
            state.SkipWithError("add failed");
        state.PauseTiming();
        file.close();
        bytes = QFileInfo(path).size();
        state.ResumeTiming();
    }
    state.counters["bytes_per_entry"] = double(bytes) / n;
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AddEntries)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ReadRecordOrder(benchmark::State &state)
{
    const int n = int(state.range(0));
    OpenFile f(generatedCollection(n));
    qint64 read = 0;
    for (auto _ : state) {
        read = 0;
        f.file.setToStart();
        for (f.file.next(); Errors::code() == 0; f.file.next())
            ++read;
    }
    if (read != n + 1)
        state.SkipWithError("wrong number of records");
    state.SetItemsProcessed(state.iterations() * read);
}
BENCHMARK(BM_ReadRecordOrder)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ReadKeyOrder(benchmark::State &state)
{
    const int n = int(state.range(0));
    const int key = int(state.range(1));
    OpenFile f(generatedCollection(n));
    qint64 read = 0;
    for (auto _ : state) {
        read = 0;
        f.file.setKey(key);
        for (f.file.next(); Errors::code() == 0; f.file.next())
            ++read;
    }
    state.counters["entries_in_key"] = double(read);
    state.SetItemsProcessed(state.iterations() * read);
}
BENCHMARK(BM_ReadKeyOrder)
    ->Args({1000, TrovelRecord::NAMEKEYKEY})
    ->Args({10000, TrovelRecord::NAMEKEYKEY})
    ->Args({100000, TrovelRecord::NAMEKEYKEY})
    ->Args({100000, TrovelRecord::VALUEKEY})
    ->Args({100000, TrovelRecord::LENTOKEY})
    ->Unit(benchmark::kMillisecond);

void BM_GetByPosition(benchmark::State &state)
{
    const int n = int(state.range(0));
    OpenFile f(generatedCollection(n));
    std::mt19937 rng(5);
    std::uniform_int_distribution<qint64> pos(2, n + 1);
    for (auto _ : state) {
        f.file.get(pos(rng));
        if (Errors::code() != 0) {
            state.SkipWithError("get failed");
            break;
        }
    }
}
BENCHMARK(BM_GetByPosition)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_OpenClose(benchmark::State &state)
{
    const int n = int(state.range(0));
    const QString path = generatedCollection(n);
    TrovelRecord buffer;
    KeyedFile file(trovelDeclaration(), buffer);
    file.setName(path);
    for (auto _ : state) {
        file.open(0x22);
        if (Errors::code() != 0) {
            state.SkipWithError("open failed");
            break;
        }
        file.close();
    }
}
BENCHMARK(BM_OpenClose)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The open and then the full check of every page and key that runs after it, until writes
// may go on.
void BM_OpenAndFullCheck(benchmark::State &state)
{
    const int n = int(state.range(0));
    const QString path = generatedCollection(n);
    TrovelRecord buffer;
    KeyedFile file(trovelDeclaration(), buffer);
    file.setName(path);
    for (auto _ : state) {
        file.open(0x22);
        file.waitForCheck();
        if (Errors::code() != 0 || file.soundness() != KeyedFile::Soundness::Sound) {
            state.SkipWithError("open or check failed");
            break;
        }
        file.close();
    }
}
BENCHMARK(BM_OpenAndFullCheck)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// One save as the catalogue does it: rewrite the shown version marked deleted and add the
// edited one, in a transaction that reaches the disk.
void BM_SaveEntry(benchmark::State &state)
{
    const QString path = QDir(benchFolder()).filePath(QStringLiteral("save.TRV"));
    QFile::remove(path);
    generateCollection(path, 10000, 3);
    OpenFile f(path);
    std::mt19937 rng(9);
    std::uniform_int_distribution<qint64> pos(2, 10001);
    for (auto _ : state) {
        f.file.begin(1);
        f.file.get(pos(rng));
        if (Errors::code() == 0) {
            f.buffer.DELETED = 1;
            f.file.put();
            f.buffer.DELETED = 0;
            f.file.add();
        }
        f.file.commit();
    }
}
BENCHMARK(BM_SaveEntry)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
