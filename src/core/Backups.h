#pragma once
// Backup copies of collection files, kept in the user's data folder: one folder per
// collection under "backups", named after the file and its path, holding copies named
// "NAME yyyy-MM-dd hh.mm.ss.TRV". A copy is made each time a collection is opened, on a
// thread of its own, with the store's consistent copy (one snapshot, the write-ahead log
// included); the newest five are kept and older ones removed. No copy is made while the
// newest one already holds the file as it is: each copy carries, as its modification
// time, the time the collection (or its log) was last changed when it was copied.
// Needs Qt Core and the store only.
#include <QDateTime>
#include <QString>

#include <vector>

namespace Backups {

constexpr int Kept = 5;

struct Backup {
    QString path;
    QDateTime taken; // when the copy was made
    qint64 bytes = 0;
};

// The folder of the backups of `collection`.
QString folderFor(const QString &collection);

// The backups of `collection`, newest first.
std::vector<Backup> of(const QString &collection);

// Starts a copy of `collection` into its folder and returns at once; nothing happens when
// the newest backup already holds the file as it is, or a copy is still under way.
void keepCopyOf(const QString &collection);

// Waits until the copy under way, if any, has finished.
void finishCopies();

// Copies `backup` beside `collection` as a new file ("NAME (backup yyyy-MM-dd hh.mm).TRV",
// numbered when that name is taken) and returns its path; an empty path, with the error
// state of the copy, when it fails. The collection itself is not touched.
QString restoreBeside(const Backup &backup, const QString &collection);

} // namespace Backups
