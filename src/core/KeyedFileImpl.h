#pragma once
// What the parts of the keyed file store share (KeyedFile*.cpp); not for its callers. The
// file format is written in KeyedFile.h.
#include "KeyedFile.h"

#include <QByteArray>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace KeyedStore {

constexpr int ApplicationId = 0x54525631;
constexpr int LayoutVersion = 1;
constexpr int DefaultBusyMs = 1000;
// The write-ahead log is copied into the file once a commit leaves it this many pages long
// (SQLite's own default).
constexpr int CheckpointPages = 1000;
// Rows of about 600 bytes fill a 16 KiB page far better than a 4 KiB one (a few percent
// unused instead of over ten), and adds touch fewer levels of each key.
constexpr int PageSize = 16384;
inline const char *const PositionColumn = "POSITION";

// --- Connections (KeyedFile.cpp) ---------------------------------------------------------

struct Stmt {
    sqlite3_stmt *s = nullptr;
    ~Stmt() { sqlite3_finalize(s); }
    void reset()
    {
        if (s)
            sqlite3_reset(s);
    }
    void finalize()
    {
        sqlite3_finalize(s);
        s = nullptr;
    }
};

// An SQL identifier in double quotes.
QString quoted(const QString &identifier);
// The driver's error of `db` (or of `rc` without a connection) into the error state.
void setDriverError(sqlite3 *db, int rc);
int exec(sqlite3 *db, const QString &sql);
// Every connection of ours, with SQLite's defensive settings and the keys' collations.
int connect(const QByteArray &path, int flags, sqlite3 **db);
// A connection for reading and writing where the file allows it, else for reading.
int openConnection(const QByteArray &p, sqlite3 **db);
// A connection that only reads and never copies a log into the file.
int openChecking(const QByteArray &p, sqlite3 **db);
// Reports whether path names an existing regular file; sets 2 or 3 when nothing is there,
// 90 with what it is when it is something else (a folder, a FIFO, a device).
bool checkExists(const QString &path);
// Sets 90 with what `info` names when that is not a regular file; false then.
bool isRegularFile(const QFileInfo &info);
// The file a name stands for: without trailing blanks unless `exact` (setPath()), a
// symbolic link followed to the name it points at, so that the lock, the log and a file put
// in place are the linked file's own, beside it.
QString resolvedPath(const QString &name, bool exact);
// SQLite's count of the commits that other connections made to the file (PRAGMA
// data_version): a connection sees it change when any but itself commits.
qint64 dataVersionOf(sqlite3 *db);

// The UTF-8 text of a column and its length in bytes (nullptr for no bytes). Text columns
// hold UTF-8, so asking the length first converts nothing; an empty field needs no text.
inline const char *columnText(sqlite3_stmt *s, int column, int &bytes)
{
    bytes = sqlite3_column_bytes(s, column);
    return bytes > 0 ? reinterpret_cast<const char *>(sqlite3_column_text(s, column)) : nullptr;
}

// --- The share lock beside the file (KeyedFileLock.cpp) -----------------------------------

enum LockByte { MutexByte = 0, DenyWriteByte = 1, DenyReadByte = 2, OpenByte = 3, WriteByte = 4 };

class ShareLock {
public:
    ~ShareLock() { release(); }

    // Opens the lock file; false when it cannot be opened (a read-only folder).
    bool attach(const QString &filePath, bool mayCreate);
    // Drops the lock and removes the lock file this process created, for a file that
    // turned out not to be a keyed file (nobody else can use it as one either).
    void releaseAndRemove();
    // Sole use of the file: false (error 32 set) when another opener holds it; otherwise
    // holds it open and denies others everything until release.
    bool takeSole();
    bool attached() const { return fd_ >= 0; }
    void release();

    // Serialises the check-and-take of the share locks between processes.
    bool lockMutex();
    void unlockMutex();
    bool heldByOthers(LockByte byte) const;
    bool share(LockByte byte);

private:
    bool setLock(LockByte byte, short type, bool wait);

    int fd_ = -1;
    bool created_ = false;
    QByteArray path_;
};

// --- The log beside the file (KeyedFileLog.cpp) -------------------------------------------

// Copies of files set aside beside them before something that could change them, put back
// where it did; the copies go when this does.
class SetAside {
public:
    ~SetAside();
    bool keep(const QStringList &paths);
    void restoreChanged();

private:
    std::vector<std::pair<QString, QString>> kept_;
};

// Whether the file as its log leaves it is shorter than the file itself.
bool logShortensFile(sqlite3 *conn, const QString &path);

// --- Putting a file in place (KeyedFileRebuild.cpp) ---------------------------------------

// Puts the file `built` beside `path` in its place in one step, so that a crash leaves the
// old file or the new one, when it was built `whole`; else, or when that fails (5), removes
// it. Whether it took the place.
bool putInPlace(bool whole, const QString &built, const QString &path);

// --- The schema (KeyedFileSchema.cpp) -----------------------------------------------------

// The definitions of the keys, oldest first. A file's keys each have one of them: a file
// opened for writing has the keys of an earlier one rebuilt to the newest in one
// transaction; a reader reads them as they are, ordering as the newest does. The check of
// an open accepts exactly these definitions.
//   CodePoints: the components only, text in code point order: TRVNOCASE (no case) or
//               TRVTEXT (case counts).
//   Collated:   the components, then the key's thenBy fields; text as its field orders:
//               TRVWORDSNOCASE or TRVWORDS, TRVNUMBERS (amounts, day numbers), TRVNUMBERED
//               (series numbers, years).
enum class KeyLayout { CodePoints, Collated };
constexpr KeyLayout KeyLayouts[] = {KeyLayout::CodePoints, KeyLayout::Collated};
constexpr KeyLayout CurrentKeyLayout = KeyLayout::Collated;

// The position column and the fields, quoted and comma-separated.
QString columnList(const FileDecl &decl);
QString tableSql(const FileDecl &decl);
// The fields a key's index orders by, in order.
QVector<int> orderedFields(const KeyDecl &key, KeyLayout layout);
// The column expressions a key's index and the ordered reads order by.
QStringList orderTerms(const FileDecl &decl, const KeyDecl &key, KeyLayout layout);
// The condition of an optional key: some component not blank (not zero); empty otherwise.
QString keyCondition(const FileDecl &decl, const KeyDecl &key);
QString indexSql(const FileDecl &decl, const KeyDecl &key, KeyLayout layout = CurrentKeyLayout);
// Which definition an index's stored SQL is of, the newest where several write it alike (a
// key on numbers); false when it is of none.
bool storedLayout(const FileDecl &decl, const KeyDecl &key, const QString &sql, KeyLayout &layout);

// --- What a clean close keeps (KeyedFileCleanClose.cpp) -----------------------------------

// What identifies the state a file is in: its device and inode, size, modification and
// change times (to the nanosecond) and a hash of its first page, which holds SQLite's
// header counters and the schema; empty when the file cannot be read.
QByteArray fingerprintOf(const QString &path);

// What the store keeps, outside the file, of a file it closed cleanly and found sound: the
// fingerprint the close left, when its last full check ended (seconds since the epoch) and
// how many opens have trusted the fingerprint since.
struct CleanClose {
    QByteArray fingerprint;
    qint64 checkedInFull = 0;
    int opensSinceCheck = 0;
};
CleanClose recallCleanClose(const QString &path);
void keepCleanClose(const QString &path, const CleanClose &state);
void forgetCleanClose(const QString &path);

// A file the fingerprint vouches for is still checked in full, beside the work and without
// holding any write, once a week or every this many opens.
constexpr qint64 RegularCheckSeconds = 7 * 24 * 3600;
constexpr int RegularCheckOpens = 20;
// How long after the open that check waits before it starts, so that the open's own work
// (the window's index, a backup copy) goes first.
constexpr int RegularCheckDelayMs = 10000;

// --- The key check (KeyedFileCheck.cpp) ---------------------------------------------------

struct KeyTally;
struct CountJob;

} // namespace KeyedStore

// The state of one KeyedFile; its members are defined in the file of the part they serve.
struct KeyedFile::Impl {
    using Stmt = KeyedStore::Stmt;
    using KeyLayout = KeyedStore::KeyLayout;

    FileDecl decl;
    RecordAccess &buffer;
    QString name;
    bool exactName = false; // setPath(): the name's trailing blanks are part of it
    QString path() const { return KeyedStore::resolvedPath(name, exactName); }
    QString openedPath; // the file the open connection is to

    sqlite3 *db = nullptr;
    KeyedStore::ShareLock lock;
    int mode = 0;
    bool writable = false;
    bool transaction = false;
    bool soleWriter = false;   // no other process can write while this file is open
    bool readTxn = false;      // the read transaction kept open between reads
    std::vector<QByteArray> scratch; // stored text of the fields being written
    // The buffer's own text fields (stable for its lifetime), or nullptr where the buffer
    // offers only text()/setText(); looked up once.
    std::vector<QString *> textFields;
    QString columns; // columnList() of the declaration

    // The record last read, got or added: put() and deleteRecord() act on it.
    qint64 pos = 0;
    bool haveCurrent = false;
    bool currentGone = false;

    // Sequential reading: -1 record order, else a key number; the last row read; and the
    // write count at which the cursor statement was stepped, so that any write since then
    // makes the next read seek afresh from the last row.
    int readKey = -2;
    bool readStarted = false;
    qint64 lastPos = 0;
    struct KeyValue {
        bool isText = false;
        QByteArray text;   // kept between rows, so that a read allocates nothing
        qint64 number = 0;
    };
    std::vector<KeyValue> lastKey;
    // The definition each key of the open file has (see KeyLayouts).
    std::vector<KeyLayout> keyLayouts;
    quint64 writes = 0;
    quint64 cursorWrites = 0;
    sqlite3_stmt *cursor = nullptr;

    Stmt insertStmt, updateStmt, deleteStmt, getStmt, countStmt, seqFirst, seqAfter;
    std::vector<Stmt> keyFirst, keyAfter;

    Impl(const FileDecl &d, RecordAccess &b);

    // --- Connection and statements (KeyedFile.cpp)

    // The statement of `st`, prepared from makeSql() the first time.
    template <typename MakeSql>
    sqlite3_stmt *prepare(Stmt &st, MakeSql makeSql)
    {
        if (!st.s) {
            const QByteArray u = QString(makeSql()).toUtf8();
            if (sqlite3_prepare_v3(db, u.constData(), int(u.size()), SQLITE_PREPARE_PERSISTENT, &st.s, nullptr)
                != SQLITE_OK) {
                st.s = nullptr;
                return nullptr;
            }
        }
        return st.s;
    }
    void finalizeAll();
    // Keeps one read transaction open between reads when nobody else can write.
    void holdRead();
    // Ends the kept read transaction before a write or an explicit transaction.
    void releaseRead();
    void closeDb();
    bool checkOpen();                 // false with 30 when the file is not open
    bool checkWritable();             // and with 5 without write access, 46 once damaged

    // --- Share locks (KeyedFileLock.cpp)

    // Takes the OS share locks for `openMode`; false and error 32 when refused.
    bool takeShareLocks(int openMode, bool mayCreateLock);
    // Exclusive use of a closed file (create, rebuild): nobody else may have it open.
    bool takeExclusive();

    // --- The log copy (KeyedFileLog.cpp)

    // The write-ahead log is copied into the file (a checkpoint) once a commit leaves it
    // CheckpointPages long. After a commit that wrote that much by itself (a purge, a bulk
    // add) the copy runs on a thread and a connection of its own, so that the commit
    // returns once it is on disk; SQLite lets the checkpoint and this connection's reads
    // and writes go on at once, and closing the file waits for it. The log that small
    // commits (saves) fill up is copied by the commit that fills it, as SQLite does: a
    // copy beside a stream of small commits slows each of them down more than it spares.
    std::thread checkpointer;
    std::atomic<bool> checkpointing{false};
    int logPagesBefore = 0; // the log's length at the commit before
    static int committed(void *self, sqlite3 *conn, const char *, int logPages);
    void startCheckpoint();
    void finishCheckpoint();

    // --- The checks (KeyedFileCheck.cpp, KeyedFileSchema.cpp)

    // The full check of every page and key runs after the open on a thread and a read-only
    // connection of its own, since it takes far longer than an open may (seconds on a large
    // file); reading goes on meanwhile. Writes wait for its answer, and once it has found
    // damage they are refused with 46, which buildKeys() repairs.
    std::thread pageChecker;
    std::atomic<int> soundness{int(Soundness::Sound)};
    // Whether the open started the check that writes wait for: false when the file was as
    // this store closed it cleanly (what the close kept matches it and no log lies beside).
    bool checkedAtOpen = false;
    // The regular check, which writes do not wait for, is the one running; and when a
    // check of this open ended sound (0: none did).
    bool regularCheck = false;
    std::atomic<qint64> checkEnded{0};
    std::atomic<bool> checkRunning{false};
    KeyedStore::CleanClose recalled; // what the last clean close kept, when it matched the file
    qint64 dataVersion = -1;         // SQLite's count of commits by other connections, at the open
    std::condition_variable checkerWake;
    QString damageFound; // written by the checker before it sets soundness to Damaged
    // The checker's connection while it runs, for a close to interrupt it.
    std::mutex checkerMutex;
    sqlite3 *checkerConn = nullptr;
    bool stopPageCheck = false;
    bool hurryCheck = false; // the regular check starts without waiting
    // `regular`: the check that a file the fingerprint vouched for gets now and then; it
    // waits a while, runs at the lowest priority and holds no write.
    void startPageCheck(bool regular = false);
    void finishPageCheck();
    // At the open: whether the file is as a clean close left it (fills `recalled`).
    bool closedCleanly(const QString &path);
    // At the close, once the connection is closed: keeps what identifies the file when it
    // was found sound and nothing else has changed it or still holds it, forgets it else.
    void keepCleanCloseOf(const QString &path, bool clean);
    // Writes wait for the check; false with 46 when it found damage.
    bool checkSound();

    // `alone`: no other process can write to the file meanwhile, so that other connections
    // of ours read what `conn` reads.
    int checkBeforeUse(const QString &path);
    int validate(sqlite3 *conn, bool alone);
    int checkSchemaIsOurs(sqlite3 *conn);
    int checkKeys(sqlite3 *conn, bool alone);
    void runCountJobs(sqlite3 *conn, std::vector<KeyedStore::CountJob> &jobs, std::atomic<size_t> &next,
                      KeyedStore::KeyTally &tally) const;
    bool createIndexes(sqlite3 *conn);
    bool needsUpgrade() const;
    bool upgradeKeys(sqlite3 *conn);

    // --- The rebuild (KeyedFileRebuild.cpp)

    bool rebuildInPlace(sqlite3 *conn, bool alone);
    // What a rebuild found: the positions the keys name, the counter's last position, and
    // the report of what it kept.
    std::vector<qint64> known;
    // For each key, the bytes of its fields' values by position as its index held them.
    std::vector<std::unordered_map<qint64, QByteArray>> keyed;
    qint64 lastPosition = 0;
    // Notes in the report the fields of a kept row (scanned: column 0 the position) that
    // differ from what the old keys held.
    void compareWithKeys(sqlite3_stmt *row);
    RebuildReport report;
    void noteKnownPositions(sqlite3 *conn);
    void reportRebuild(const std::vector<qint64> &kept);
    bool salvageRecords(sqlite3 *damaged, sqlite3 *fresh);
    bool keepAside(const QString &path);
    bool rebuildFile(sqlite3 *conn, const QString &path);

    // --- Records (KeyedFileRecords.cpp)

    // Binds the buffer's fields to parameters 1..n (text from `scratch`, which stays as it
    // is until the statement has run).
    void bindFields(sqlite3_stmt *s);
    // Fills the buffer from a row whose column 0 is the position, then the fields.
    void readRow(sqlite3_stmt *s);
    QString selectFrom() const;
    QString insertSql() const; // the insert of a new record from parameters 1..n
    bool stepCursor();
    bool seekCursor();

    // Every write checks that it changed exactly the records it meant to, one record and
    // nothing else in the file (a trigger that another program put in while the file is
    // open could do more, or nothing); it runs inside a savepoint of its own, so that a
    // write that did otherwise is undone and reported as failed.
    sqlite3_int64 changesBefore = 0;
    Stmt savepointStmt, releaseStmt, undoStmt, existsStmt;
    void wrote() { ++writes; }
    bool runFixed(Stmt &st, const char *sql);
    bool startWrite();
    bool changedOnly(int records) const;
    bool finishWrite(bool keep);
    bool exists(qint64 position);
    void refuseUnexpectedChange();
    // The steps of add(), put() and deleteRecord(): the start (see there), the statement
    // run (false with the driver's error, the write undone, when it fails), and the write
    // kept when it changed `records` records and nothing else (else undone, false).
    template <typename MakeSql>
    sqlite3_stmt *startRecordWrite(Stmt &st, bool onCurrent, MakeSql makeSql);
    bool runRecordWrite(sqlite3_stmt *s);
    bool keepRecordWrite(int records);
};
