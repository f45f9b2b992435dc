// The keyed file store on generated collections: adding, reading in record and key order,
// getting by position, opening (with its checks), saving one entry, the file size, and
// the first open of a file whose keys an earlier version wrote.
#include "generator.h"

#include "core/Errors.h"
#include "core/Trovel.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <sqlite3.h>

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

// The first open for writing of a file whose keys the program wrote before in code point
// order: its text keys are rebuilt in one transaction. Each run starts from a copy of the
// file with those earlier keys; the time is the open alone.
void BM_UpgradeEarlierKeys(benchmark::State &state)
{
    const int n = int(state.range(0));
    const QString earlier = QDir(benchFolder()).filePath(QStringLiteral("earlier%1.TRV").arg(n));
    if (!QFileInfo::exists(earlier)) {
        QFile::copy(generatedCollection(n), earlier);
        sqlite3 *db = nullptr;
        sqlite3_open_v2(QFile::encodeName(earlier).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        registerKeyCollations(db);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        const FileDecl &decl = trovelDeclaration();
        for (const KeyDecl &key : decl.keys) {
            const FieldDecl &field = decl.fields.at(key.components.first());
            if (field.type != FieldType::String)
                continue;
            const QString sql = QStringLiteral("DROP INDEX \"%1\"; CREATE INDEX \"%1\" ON \"TROVEL\" (\"%2\" COLLATE "
                                               "TRVNOCASE) WHERE \"%2\" <> ''")
                                    .arg(key.name, field.name);
            sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    const QString path = QDir(benchFolder()).filePath(QStringLiteral("upgrade%1.TRV").arg(n));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(path);
        QFile::copy(earlier, path);
        TrovelRecord buffer;
        KeyedFile file(trovelDeclaration(), buffer);
        file.setName(path);
        state.ResumeTiming();
        file.open(0x22);
        if (Errors::code() != 0) {
            state.SkipWithError("open failed");
            break;
        }
        state.PauseTiming();
        file.close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UpgradeEarlierKeys)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
