#include "Backups.h"

#include "Trovel.h"

#include "Clock.h"
#include "Errors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

namespace Backups {
namespace {

const QString stampFormat = QStringLiteral("yyyy-MM-dd hh.mm.ss");

// The time the collection was last changed: the file or its write-ahead log (an empty log
// is only made by opening the file).
QDateTime changedAt(const QString &collection)
{
    const QDateTime file = QFileInfo(collection).lastModified();
    const QFileInfo log(collection + QStringLiteral("-wal"));
    return log.size() > 0 ? std::max(file, log.lastModified()) : file;
}

// Copies `source` to `target` with the store's consistent copy, through a file object of
// its own. Leaves the copy's error state.
bool copyCollection(const QString &source, const QString &target)
{
    TrovelRecord buffer;
    KeyedFile file(trovelDeclaration(), buffer);
    file.setName(source);
    file.copy(target);
    return Errors::code() == Errors::NoError;
}

// A backup and what the store keeps beside a file: its lock, its log and the log's index.
void removeWithSideFiles(const QString &path)
{
    for (const char *side : {"", "-lock", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(side));
}

// The size of the collection a copy takes: the file and its write-ahead log. A copy holds
// no more than both.
qint64 sizeOf(const QString &collection)
{
    return QFileInfo(collection).size() + QFileInfo(collection + QStringLiteral("-wal")).size();
}

// Removes the backups at `first` (to make room), makes one copy into `folder` and, only
// once it is made, removes those at `afterwards` (beyond the count and the total).
void copyNow(const QString &collection, const QDateTime &changed, const QString &folder,
             const QStringList &first, const QStringList &afterwards)
{
    for (const QString &path : first)
        removeWithSideFiles(path);
    const QString base = QFileInfo(collection).completeBaseName();
    const QString name = base + QLatin1Char(' ') + Clock::current().toString(stampFormat);
    QString target = QDir(folder).filePath(name + QStringLiteral(".TRV"));
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = QDir(folder).filePath(name + QStringLiteral(" %1.TRV").arg(n));
    if (!copyCollection(collection, target))
        return;
    QFile::remove(target + QStringLiteral("-lock")); // nobody holds a copy just made
    QFile copy(target);
    if (copy.open(QIODevice::ReadWrite))
        copy.setFileTime(changed, QFileDevice::FileModificationTime);
    for (const QString &path : afterwards)
        removeWithSideFiles(path);
}

// The copy under way: one at a time, joined before the next starts and at finishCopies().
struct Worker {
    std::mutex mutex;
    std::thread thread;
    std::atomic<bool> busy{false};
    ~Worker()
    {
        if (thread.joinable())
            thread.join();
    }
};

Worker &worker()
{
    static Worker w;
    return w;
}

} // namespace

QString folderFor(const QString &collection)
{
    const QFileInfo info(collection);
    const QString full = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    // Two collections of one name in different folders keep their backups apart.
    const QString tag = QString::fromLatin1(
        QCryptographicHash::hash(full.toUtf8(), QCryptographicHash::Sha1).toHex().left(8));
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/backups/") + info.completeBaseName() + QLatin1Char('-') + tag;
}

std::vector<Backup> of(const QString &collection)
{
    const QString base = QFileInfo(collection).completeBaseName();
    std::vector<Backup> found;
    const QFileInfoList files =
        QDir(folderFor(collection)).entryInfoList({QStringLiteral("*.TRV")}, QDir::Files);
    for (const QFileInfo &f : files) {
        // "NAME yyyy-MM-dd hh.mm.ss.TRV", or with " n" after the time.
        const QString rest = f.completeBaseName().mid(base.size() + 1);
        const QDateTime taken = QDateTime::fromString(rest.left(stampFormat.size()), stampFormat);
        if (!f.completeBaseName().startsWith(base + QLatin1Char(' ')) || !taken.isValid())
            continue;
        found.push_back({f.absoluteFilePath(), taken, f.size()});
    }
    std::sort(found.begin(), found.end(), [](const Backup &a, const Backup &b) {
        return a.taken != b.taken ? a.taken > b.taken : a.path > b.path;
    });
    return found;
}

Plan plan(const std::vector<qint64> &keptNewestFirst, qint64 copyBytes, qint64 available, qint64 diskBytes)
{
    Plan p;
    p.needed = 2 * copyBytes + Margin;
    if (available < 0 || copyBytes < 0)
        return p; // the free space is not known
    // Room: the oldest go, one by one, until the copy fits; the newest always stays.
    size_t roomKept = keptNewestFirst.size();
    qint64 free = available;
    while (free < p.needed && roomKept > 1)
        free += keptNewestFirst[--roomKept];
    if (free < p.needed)
        return p;
    p.copy = true;
    // Count and total, the new copy among them.
    size_t kept = std::min(roomKept, size_t(Kept - 1));
    qint64 total = copyBytes;
    for (size_t k = 0; k < kept; ++k)
        total += keptNewestFirst[k];
    while (total > diskBytes / DiskShare && kept + 1 > size_t(AlwaysKept))
        total -= keptNewestFirst[--kept];
    // Oldest first, as a removal cut short leaves the newest.
    for (size_t k = keptNewestFirst.size(); k-- > roomKept;)
        p.removeBefore.push_back(k);
    for (size_t k = roomKept; k-- > kept;)
        p.removeAfter.push_back(k);
    return p;
}

Started keepCopyOf(const QString &collection)
{
    Worker &w = worker();
    std::lock_guard<std::mutex> lock(w.mutex);
    Started started;
    started.folder = folderFor(collection);
    if (w.busy.load()) {
        started.outcome = Started::Busy; // the copy under way holds nearly the same
        return started;
    }
    if (w.thread.joinable())
        w.thread.join();
    // A copy killed on the way left its half-built file; no other copy into this folder
    // can be under way (the collection is held for writing while one is made).
    KeyedFile::removeLeftBuilds(started.folder, QString());
    const QDateTime changed = changedAt(collection);
    const std::vector<Backup> kept = of(collection);
    if (!kept.empty() && QFileInfo(kept.front().path).lastModified() == changed) {
        started.outcome = Started::Unchanged;
        return started;
    }
    if (!QDir().mkpath(started.folder)) {
        started.outcome = Started::NoFolder;
        return started;
    }

    const QStorageInfo disk(started.folder);
    std::vector<qint64> sizes;
    for (const Backup &b : kept)
        sizes.push_back(b.bytes);
    const qint64 available = disk.isValid() ? disk.bytesAvailable() : -1;
    const Plan p = plan(sizes, sizeOf(collection), available, disk.isValid() ? disk.bytesTotal() : 0);
    if (!p.copy) {
        started.outcome = Started::NoRoom;
        started.needed = p.needed;
        started.available = std::max<qint64>(available, 0);
        return started;
    }
    QStringList first, afterwards;
    for (size_t k : p.removeBefore)
        first << kept[k].path;
    for (size_t k : p.removeAfter)
        afterwards << kept[k].path;

    const QString folder = started.folder;
    w.busy = true;
    try {
        w.thread = std::thread([collection, changed, folder, first, afterwards, &w] {
            copyNow(collection, changed, folder, first, afterwards);
            w.busy = false;
        });
    } catch (const std::system_error &) {
        // No thread to be had: the copy is made here.
        copyNow(collection, changed, folder, first, afterwards);
        w.busy = false;
    }
    return started;
}

void finishCopies()
{
    Worker &w = worker();
    std::lock_guard<std::mutex> lock(w.mutex);
    if (w.thread.joinable())
        w.thread.join();
}

QString restoreBeside(const Backup &backup, const QString &collection)
{
    const QFileInfo info(collection);
    const QString name = info.completeBaseName() + QStringLiteral(" (backup ")
        + backup.taken.toString(QStringLiteral("yyyy-MM-dd hh.mm")) + QLatin1Char(')');
    QString target = info.dir().filePath(name + QStringLiteral(".TRV"));
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = info.dir().filePath(name + QStringLiteral(" %1.TRV").arg(n));
    return copyCollection(backup.path, target) ? target : QString();
}

} // namespace Backups
