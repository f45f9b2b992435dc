// The bulk add of the keyed file store: records added without keys and without a savepoint
// each, the keys then built by sorting, with SQLite's sorter threads.
#include "KeyedFile.h"
#include "KeyedFileImpl.h"

#include "Errors.h"

#include <sqlite3.h>

#include <thread>

namespace {

// While the keys are built: SQLite sorts in pieces of this many KiB, each on a thread of
// its own, and merges them (its sorter uses threads only when it may spill to temporary
// files, and a piece is as large as the page cache). Dirty pages are kept up to the
// store's own cache size all the same. Of 256 KiB to 4 MiB, 256-512 KiB sorted 100,000
// records fastest (4 MiB ran a third slower).
constexpr int SortPieceKiB = 512;

} // namespace

void KeyedFile::bulkAdd(const std::function<BulkStep()> &fill)
{
    if (!isOpen()) {
        Errors::set(Errors::FileNotOpen);
        return;
    }
    if (!inTransaction()) {
        Errors::set(Errors::NoTransaction);
        return;
    }
    const unsigned cores = std::thread::hardware_concurrency();
    const unsigned helpers = qBound(0u, cores > 1 ? cores - 1 : 0u, 7u);
    for (const QString &sql : keyRemovals())
        if (!execute(sql))
            return;

    // Inside the caller's transaction, the records need no savepoint each: a failure is
    // rolled back by the caller. That they were all the file changed is checked once.
    Errors::clear();
    const qint64 changesBefore = changesMade();
    qint64 added = 0;
    while (fill() == BulkRecord && addInBulk())
        ++added;
    if (Errors::code() == Errors::NoError && changesMade() - changesBefore != added)
        Errors::setFileError(SQLITE_MISMATCH, QStringLiteral("the file did not take the change as it was asked to"));
    const Errors::Saved outcome = Errors::save();

    const qint64 cacheSize = settingOf("cache_size");
    const qint64 tempStore = settingOf("temp_store");
    execute(QStringLiteral("PRAGMA cache_spill = %1").arg(cacheSize));
    execute(QStringLiteral("PRAGMA cache_size = -%1; PRAGMA temp_store = FILE; PRAGMA threads = %2")
                .arg(SortPieceKiB)
                .arg(helpers));
    bool built = true;
    for (const QString &sql : keyDefinitions())
        if (!(built = execute(sql)))
            break;
    const Errors::Saved building = Errors::save();
    execute(QStringLiteral("PRAGMA threads = 0; PRAGMA temp_store = %1; PRAGMA cache_size = %2; PRAGMA cache_spill = 1")
                .arg(tempStore)
                .arg(cacheSize));
    (built ? outcome : building).restore();
}

void KeyedFile::releaseCache()
{
    if (isOpen())
        sqlite3_db_release_memory(d->db);
}
