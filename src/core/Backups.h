#pragma once
// Backup copies of collection files, kept in the user's data folder: one folder per
// collection under "backups", named after the file and its path, holding copies named
// "NAME yyyy-MM-dd hh.mm.ss.TRV". A copy is made each time a collection is opened, on a
// thread of its own, with the store's consistent copy (one snapshot, the write-ahead log
// and the photos included). No copy is made while the newest one already holds the file as
// it is: each copy carries, as its modification time, the time the collection (or its log)
// was last changed when it was copied.
//
// The copies must never fill the disk, as the collection itself is usually on the same
// one and must still be saved, repaired or saved as. So, before a copy starts, with the
// collection's size C (the file and its log) and the room free on the backups' disk:
//  - room: a copy is made only if it leaves the disk C plus Margin (256 MiB) free: room to
//    write the collection once more (a repair or Save File As writes it whole) and for the
//    edits of a session, a hundred photos at their stored bound included. Where the room
//    is short, the oldest copies are removed first, as many as needed but never the
//    newest one; where even that is not enough, no copy is made, nothing is removed, and
//    keepCopyOf() says so for the window to tell the user.
//  - count: the newest five are kept (the new one among them), older ones removed.
//  - total: beyond the newest two, older copies are removed while all of them together
//    take more than a tenth of the disk's size, so that a collection of gigabytes keeps
//    fewer copies of itself on a small disk.
// Copies removed by the count or the total go only once the new copy is made.
// Needs Qt Core and the store only.
#include <QDateTime>
#include <QString>

#include <vector>

namespace Backups {

constexpr int Kept = 5;
constexpr int AlwaysKept = 2; // the total bound never removes the newest two
constexpr qint64 Margin = qint64(256) << 20;
constexpr qint64 DiskShare = 10; // all copies together take at most 1/DiskShare of the disk

struct Backup {
    QString path;
    QDateTime taken; // when the copy was made
    qint64 bytes = 0;
};

// What the rules above decide before a copy: whether to make it, and which of the backups
// there are (indexes into their sizes, newest first) to remove before it, to make room,
// and after it, beyond the count and the total.
struct Plan {
    bool copy = false;
    std::vector<size_t> removeBefore;
    std::vector<size_t> removeAfter;
    qint64 needed = 0; // the room a copy needs free: twice the collection, and the margin
};
Plan plan(const std::vector<qint64> &keptNewestFirst, qint64 copyBytes, qint64 available, qint64 diskBytes);

// The folder of the backups of `collection`.
QString folderFor(const QString &collection);

// The backups of `collection`, newest first.
std::vector<Backup> of(const QString &collection);

// What keepCopyOf() did.
struct Started {
    enum Outcome {
        Copying,   // a copy is under way
        Unchanged, // the newest backup already holds the file as it is
        Busy,      // a copy is still under way
        NoFolder,  // the folder of the backups cannot be made
        NoRoom,    // the disk of the backups has not room enough for a copy
    } outcome = Copying;
    QString folder;
    qint64 needed = 0;    // for NoRoom: the room a copy needs free
    qint64 available = 0; // and the room free there
};

// Starts a copy of `collection` into its folder, under the rules above, and returns at
// once.
Started keepCopyOf(const QString &collection);

// Waits until the copy under way, if any, has finished.
void finishCopies();

// Copies `backup` beside `collection` as a new file ("NAME (backup yyyy-MM-dd hh.mm).TRV",
// numbered when that name is taken) and returns its path; an empty path, with the error
// state of the copy, when it fails. The collection itself is not touched.
QString restoreBeside(const Backup &backup, const QString &collection);

} // namespace Backups
