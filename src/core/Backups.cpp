#include "Backups.h"

#include "Trovel.h"

#include "Clock.h"
#include "Errors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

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

// Makes one copy into the folder and removes the backups beyond the newest five.
void copyNow(const QString &collection, const QDateTime &changed)
{
    const QString folder = folderFor(collection);
    if (!QDir().mkpath(folder))
        return;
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
    const std::vector<Backup> all = of(collection);
    for (size_t k = Kept; k < all.size(); ++k)
        removeWithSideFiles(all[k].path);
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

void keepCopyOf(const QString &collection)
{
    Worker &w = worker();
    std::lock_guard<std::mutex> lock(w.mutex);
    if (w.busy.load())
        return; // the copy under way holds nearly the same
    if (w.thread.joinable())
        w.thread.join();
    const QDateTime changed = changedAt(collection);
    const std::vector<Backup> kept = of(collection);
    if (!kept.empty() && QFileInfo(kept.front().path).lastModified() == changed)
        return;
    w.busy = true;
    try {
        w.thread = std::thread([collection, changed, &w] {
            copyNow(collection, changed);
            w.busy = false;
        });
    } catch (const std::system_error &) {
        // No thread to be had: the copy is made here.
        copyNow(collection, changed);
        w.busy = false;
    }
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
