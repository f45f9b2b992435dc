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
    const QStringList keys = keyDefinitions();
    const unsigned cores = std::thread::hardware_concurrency();
    const int helpers = int(qBound(0u, cores > 1 ? cores - 1 : 0u, 7u));
    if (!execute(QStringLiteral("PRAGMA threads = %1").arg(helpers)))
        return;
    for (const QString &sql : keyRemovals())
        if (!execute(sql))
            return;

    Errors::clear();
    for (;;) {
        const BulkStep step = fill();
        if (step != BulkRecord)
            break;
        add();
        if (Errors::code() != Errors::NoError)
            break;
    }
    const Errors::Saved outcome = Errors::save();
    for (const QString &sql : keys)
        if (!execute(sql))
            return;
    outcome.restore();
}
