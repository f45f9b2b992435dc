// The bulk add of the keyed file store: records added without keys, the keys then built
// by sorting, with SQLite's sorter threads.
#include "KeyedFile.h"

#include "Errors.h"

#include <thread>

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

    Errors::clear();
    for (;;) {
        if (fill() != BulkRecord)
            break;
        add();
        if (Errors::code() != Errors::NoError)
            break;
    }
    const Errors::Saved outcome = Errors::save();
    execute(QStringLiteral("PRAGMA threads = %1").arg(helpers));
    for (const QString &sql : keyDefinitions())
        if (!execute(sql))
            return;
    execute(QStringLiteral("PRAGMA threads = 0"));
    outcome.restore();
}
