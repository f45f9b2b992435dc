// The write-ahead log of the keyed file store: the copy of a long log into the file on a
// thread of its own, and the copies set aside before a stray log is applied.
#include "KeyedFileImpl.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <system_error>

namespace KeyedStore {

namespace {

// Whether two files hold the same bytes, read a piece at a time.
bool sameBytes(const QString &a, const QString &b)
{
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd())
        if (fa.read(1 << 20) != fb.read(1 << 20))
            return false;
    return true;
}

} // namespace

SetAside::~SetAside()
{
    for (const auto &kept : kept_)
        QFile::remove(kept.second);
}

bool SetAside::keep(const QStringList &paths)
{
    for (const QString &path : paths) {
        const QString copy = path + QStringLiteral("-set-aside");
        QFile::remove(copy);
        if (!QFile::copy(path, copy))
            return false;
        kept_.push_back({path, copy});
    }
    return true;
}

void SetAside::restoreChanged()
{
    for (const auto &kept : kept_)
        if (!sameBytes(kept.first, kept.second))
            ::rename(QFile::encodeName(kept.second).constData(), QFile::encodeName(kept.first).constData());
}

// Whether the file as its log leaves it is shorter than the file itself. A keyed file never
// shrinks (it is never vacuumed, and space freed is kept for reuse), so a log that would cut
// it short was written for another file.
bool logShortensFile(sqlite3 *conn, const QString &path)
{
    qint64 pages = -1, pageSize = 0;
    for (const char *pragma : {"PRAGMA page_count", "PRAGMA page_size"}) {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(conn, pragma, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            (pages < 0 ? pages : pageSize) = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
    }
    return pages >= 0 && pages * pageSize < QFileInfo(path).size();
}

} // namespace KeyedStore

using namespace KeyedStore;

int KeyedFile::Impl::committed(void *self, sqlite3 *conn, const char *, int logPages)
{
    auto *d = static_cast<Impl *>(self);
    // A log shorter than at the commit before was started afresh.
    const int written = logPages >= d->logPagesBefore ? logPages - d->logPagesBefore : logPages;
    d->logPagesBefore = logPages;
    if (logPages < CheckpointPages || d->checkpointing.load())
        return SQLITE_OK;
    if (written >= CheckpointPages)
        d->startCheckpoint();
    else
        sqlite3_wal_checkpoint_v2(conn, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return SQLITE_OK;
}

void KeyedFile::Impl::startCheckpoint()
{
    if (checkpointer.joinable())
        checkpointer.join(); // the one before has finished
    checkpointing = true;
    const QByteArray file = sqlite3_db_filename(db, "main");
    try {
        checkpointer = std::thread([this, file] {
            sqlite3 *helper = nullptr;
            // A connection finds the log once it has read the file.
            if (openConnection(file, &helper) == SQLITE_OK
                && sqlite3_exec(helper, "PRAGMA schema_version", nullptr, nullptr, nullptr) == SQLITE_OK)
                sqlite3_wal_checkpoint_v2(helper, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            sqlite3_close_v2(helper);
            checkpointing = false;
        });
    } catch (const std::system_error &) {
        // No thread to be had: the copy is made here, as SQLite itself would.
        checkpointing = false;
        sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
}

void KeyedFile::Impl::finishCheckpoint()
{
    if (checkpointer.joinable())
        checkpointer.join();
}
