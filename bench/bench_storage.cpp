// The keyed file store on generated collections: adding, reading in record and key order,
// getting by position, opening (with its checks), saving one entry, the file size, the
// first open of a file whose keys an earlier version wrote, and the resident memory of the
// program itself with a collection open under an X server.
#include "generator.h"

#include "core/Errors.h"
#include "core/Trovel.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <random>
#include <thread>
#include <vector>

namespace {

struct OpenFile {
    TrovelRecord buffer;
    KeyedFile file{trovelDeclaration(), buffer};
    // The full check that an open starts runs first to its end, so that the figures are of
    // the reading alone and not of the reading beside the check.
    explicit OpenFile(const QString &path, int mode = 0x22)
    {
        file.setName(path);
        file.open(mode);
        file.waitForCheck();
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
        file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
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
        file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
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
        file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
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
        file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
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

// The processor time the program has used so far, in clock ticks; -1 when it has ended.
qint64 cpuTicksOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The fields after the command name, which is in parentheses and may hold blanks.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields.at(11).toLongLong() + fields.at(12).toLongLong() : -1;
}

// Whether the process has the file open.
bool holdsOpen(qint64 pid, const QString &path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo &fd : fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        if (fd.symLinkTarget() == target)
            return true;
    return false;
}

// How the file stands when the program starts on it.
enum StartingFile { ClosedCleanly, ChangedOutside };

// Leaves the file as the program finds it after a clean close: opened and closed by the
// store, its full check run to the end (the program measured before was killed), with what
// the close keeps put where the program started with `dataHome` looks for it.
void closeCleanly(const QString &path, const QString &dataHome)
{
    const QByteArray oldHome = qgetenv("XDG_DATA_HOME");
    const QString oldName = QCoreApplication::applicationName();
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    QCoreApplication::setApplicationName(QStringLiteral("Trovella"));
    {
        OpenFile f(path);
        f.file.close();
    }
    QCoreApplication::setApplicationName(oldName);
    qputenv("XDG_DATA_HOME", oldHome);
}

// Leaves the file as one that another program has changed since it was closed: its
// modification time moved on, every byte as it was.
void touchOutside(const QString &path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(QDateTime::currentDateTime().addSecs(1),
                         QFileDevice::FileModificationTime);
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The program (TROVELLA_PROGRAM, else the trovella built beside the benchmarks) started on
// the generated collection under the X server of $DISPLAY, with a private configuration
// (so a backup copy is made at each start, as after a session that changed the file), the
// file closed cleanly before or changed outside since (second argument). Once the program
// has shown the collection and gone idle (no processor time for two seconds): the time from
// its start until it last used the processor (idle_s, the median of the runs), its resident
// size and its peak (the largest of the runs). Run under xvfb-run, with or without a window
// manager started on that display.
void BM_ProgramResident(benchmark::State &state)
{
    const int n = int(state.range(0));
    const auto starting = StartingFile(state.range(1));
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs an X server: run under xvfb-run -a");
        return;
    }
    QString program = qEnvironmentVariable("TROVELLA_PROGRAM");
    if (program.isEmpty())
        program = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath()
            + QStringLiteral("/../trovella");
    const QString path = generatedCollection(n);
    std::vector<double> idle, resident;
    double peakMB = 0;
    for (auto _ : state) {
        QTemporaryDir home;
        if (starting == ClosedCleanly)
            closeCleanly(path, home.filePath(QStringLiteral("data")));
        else
            touchOutside(path);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer clock;
        clock.start();
        child.start(program, {path});
        if (!child.waitForStarted(10000)) {
            state.SkipWithError("the program did not start");
            return;
        }
        const qint64 pid = child.processId();
        qint64 ticks = -1, busyUntil = 0;
        bool opened = false;
        while (clock.elapsed() < 120000 && child.state() == QProcess::Running) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const qint64 now = cpuTicksOf(pid);
            if (now != ticks) {
                ticks = now;
                busyUntil = clock.elapsed();
            }
            // Idle once the file is open, not while it waits before reading it.
            if (!opened && (opened = holdsOpen(pid, path)))
                busyUntil = std::max(busyUntil, clock.elapsed());
            else if (opened && clock.elapsed() - busyUntil >= 2000)
                break;
        }
        idle.push_back(double(busyUntil) / 1000.0);
        resident.push_back(double(statusKilobytes("VmRSS", pid)) / 1024.0);
        peakMB = std::max(peakMB, double(statusKilobytes("VmHWM", pid)) / 1024.0);
        child.kill();
        child.waitForFinished(10000);
        if (resident.back() <= 0) {
            state.SkipWithError("the program ended before it was measured");
            return;
        }
        if (!opened) {
            state.SkipWithError("the program did not open the collection");
            return;
        }
    }
    state.counters["idle_s"] = median(idle);
    state.counters["idle_min_s"] = *std::min_element(idle.begin(), idle.end());
    state.counters["resident_MB"] = median(resident);
    state.counters["peak_MB"] = peakMB;
}
BENCHMARK(BM_ProgramResident)
    ->Args({100000, ClosedCleanly})
    ->Args({300000, ClosedCleanly})
    ->Args({100000, ChangedOutside})
    ->Args({300000, ChangedOutside})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace

BENCHMARK_MAIN();
