// The keyed file store's connections and the file as a whole: opening, creating, copying
// and closing, transactions, and the collations every connection registers.
#include "KeyedFileImpl.h"

#include "Collation.h"
#include "Errors.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <sqlite3.h>

#include <sys/stat.h>

namespace {

// SQLite counts every allocation under a global mutex only for its memory statistics,
// which nothing here reads; switched off before SQLite starts (a no-op if it has). Its
// sorter may sort in pieces as small as 16 pages, so that the bulk add's key builds share
// out their sorts (KeyedFileBulk.cpp; no other sort here spills to a file).
const bool sqliteConfigured = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    sqlite3_config(SQLITE_CONFIG_PMASZ, 16);
    return true;
}();

// The collations of the keys: the text orders of Collation.h, and the code point order of
// the keys of files written before them.
template <bool NoCase>
int collateWords(void *, int n1, const void *p1, int n2, const void *p2)
{
    return Collation::compareUtf8(static_cast<const char *>(p1), n1, static_cast<const char *>(p2), n2, NoCase);
}

int collateNumbers(void *, int n1, const void *p1, int n2, const void *p2)
{
    return Collation::compareNumbersUtf8(static_cast<const char *>(p1), n1, static_cast<const char *>(p2), n2);
}

int collateNumbered(void *, int n1, const void *p1, int n2, const void *p2)
{
    return Collation::compareNumberedUtf8(static_cast<const char *>(p1), n1, static_cast<const char *>(p2), n2);
}

template <bool NoCase>
int collateCodePoints(void *, int n1, const void *p1, int n2, const void *p2)
{
    return Collation::compareCodePointsUtf8(static_cast<const char *>(p1), n1, static_cast<const char *>(p2), n2,
                                            NoCase);
}

void registerCollations(sqlite3 *db)
{
    sqlite3_create_collation(db, "TRVWORDSNOCASE", SQLITE_UTF8, nullptr, &collateWords<true>);
    sqlite3_create_collation(db, "TRVWORDS", SQLITE_UTF8, nullptr, &collateWords<false>);
    sqlite3_create_collation(db, "TRVNUMBERS", SQLITE_UTF8, nullptr, &collateNumbers);
    sqlite3_create_collation(db, "TRVNUMBERED", SQLITE_UTF8, nullptr, &collateNumbered);
    sqlite3_create_collation(db, "TRVNOCASE", SQLITE_UTF8, nullptr, &collateCodePoints<true>);
    sqlite3_create_collation(db, "TRVTEXT", SQLITE_UTF8, nullptr, &collateCodePoints<false>);
}

} // namespace

namespace KeyedStore {

QString quoted(const QString &identifier)
{
    QString q = identifier;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

void setDriverError(sqlite3 *db, int rc)
{
    if (db)
        Errors::setFileError(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));
    else
        Errors::setFileError(rc, QString::fromUtf8(sqlite3_errstr(rc)));
}

int exec(sqlite3 *db, const QString &sql)
{
    return sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
}

bool isRegularFile(const QFileInfo &info)
{
    if (info.isFile())
        return true;
    const char *what = "not a regular file";
    struct stat st = {};
    if (info.isDir())
        what = "a folder";
    else if (::stat(QFile::encodeName(info.absoluteFilePath()).constData(), &st) == 0)
        what = S_ISFIFO(st.st_mode)                         ? "a FIFO (a named pipe)"
               : S_ISSOCK(st.st_mode)                       ? "a socket"
               : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                                                            : what;
    Errors::setFileError(
        SQLITE_CANTOPEN,
        QStringLiteral("it is %1, not a collection file").arg(QLatin1String(what)));
    return false;
}

// Reports whether path names an existing regular file; sets 2 or 3 when nothing is there,
// 90 with what it is when it is something else.
bool checkExists(const QString &path)
{
    if (path.isEmpty()) {
        Errors::set(Errors::FileNotFound);
        return false;
    }
    const QFileInfo info(path);
    if (info.exists())
        return isRegularFile(info);
    if (!info.absoluteDir().exists())
        Errors::set(Errors::PathNotFound);
    else
        Errors::set(Errors::FileNotFound);
    return false;
}

// Every connection of ours: SQLite's defensive settings (no writes to its own schema or
// pages), no function or virtual table run for the file's own schema unless SQLite marks it
// harmless, no extensions; the collations of the keys are registered. (The open refuses a
// schema with anything not of ours in it, and every write checks what it changed.)
int connect(const QByteArray &path, int flags, sqlite3 **db)
{
    const int rc = sqlite3_open_v2(path.constData(), db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    sqlite3_db_config(*db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(*db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(*db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    registerCollations(*db);
    return rc;
}

// A connection for reading and writing where the file allows it, else for reading.
int openConnection(const QByteArray &p, sqlite3 **db)
{
    int rc = connect(p, SQLITE_OPEN_READWRITE, db);
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(*db);
        *db = nullptr;
        rc = connect(p, SQLITE_OPEN_READONLY, db);
    }
    return rc;
}

// A connection that only reads and never copies a log into the file, not even when it
// closes last: whatever it finds, the file and everything beside it stay as they are.
int openChecking(const QByteArray &p, sqlite3 **db)
{
    const int rc = connect(p, SQLITE_OPEN_READONLY, db);
    if (rc == SQLITE_OK)
        sqlite3_db_config(*db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    return rc;
}

qint64 dataVersionOf(sqlite3 *db)
{
    sqlite3_stmt *s = nullptr;
    qint64 version = -1;
    if (sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
        version = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    return version;
}

QString resolvedPath(const QString &name, bool exact)
{
    QString path = name;
    if (!exact) {
        int n = path.size();
        while (n > 0 && path.at(n - 1) == QLatin1Char(' '))
            --n;
        path.truncate(n);
    }
    // As the system does, at most 40 links in a row (a loop of links is left as it is).
    for (int hops = 0; hops < 40 && !path.isEmpty(); ++hops) {
        const QFileInfo info(path);
        if (!info.isSymLink())
            break;
        path = info.symLinkTarget();
    }
    return path;
}

} // namespace KeyedStore

using namespace KeyedStore;

KeyedFile::Impl::Impl(const FileDecl &d, RecordAccess &b) : decl(d), buffer(b), columns(columnList(d))
{
    for (int i = 0; i < decl.fields.size(); ++i)
        textFields.push_back(decl.fields.at(i).type == FieldType::String ? buffer.textField(i) : nullptr);
}

void KeyedFile::Impl::finalizeAll()
{
    cursor = nullptr;
    for (Stmt *s : {&insertStmt, &updateStmt, &deleteStmt, &getStmt, &countStmt, &seqFirst, &seqAfter,
                    &savepointStmt, &releaseStmt, &undoStmt, &existsStmt})
        s->finalize();
    for (Stmt &s : keyFirst)
        s.finalize();
    for (Stmt &s : keyAfter)
        s.finalize();
}

// Keeps one read transaction open between reads when nobody else can write.
void KeyedFile::Impl::holdRead()
{
    if (soleWriter && !transaction && !readTxn && sqlite3_get_autocommit(db)) {
        if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK)
            readTxn = true;
    }
}

// Ends the kept read transaction before a write or an explicit transaction.
void KeyedFile::Impl::releaseRead()
{
    if (!readTxn)
        return;
    readTxn = false;
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK || !sqlite3_get_autocommit(db)) {
        // A statement still stepping can hold the transaction: stop it and end again,
        // so that the next write is committed on its own.
        if (cursor)
            sqlite3_reset(cursor);
        cursor = nullptr;
        sqlite3_stmt *st = nullptr;
        while ((st = sqlite3_next_stmt(db, st)))
            sqlite3_reset(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
}

void KeyedFile::Impl::closeDb()
{
    {
        const std::lock_guard<std::mutex> hold(checkerMutex);
        stopPageCheck = true;
        if (checkerConn)
            sqlite3_interrupt(checkerConn);
    }
    checkerWake.notify_all();
    finishPageCheck();
    // A clean close: the file found sound (by the open's check to its end, or by what the
    // last clean close kept) and changed by no other connection meanwhile.
    const bool clean = db && soundness == int(Soundness::Sound) &&
                       (!checkedAtOpen || checkEnded != 0) && dataVersionOf(db) == dataVersion;
    soundness = int(Soundness::Sound);
    regularCheck = false;
    finishCheckpoint();
    finalizeAll();
    if (db)
        releaseRead();
    if (db) {
        if (transaction)
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        // The last connection to close copies the log into the file and removes it.
        sqlite3_close_v2(db);
        keepCleanCloseOf(openedPath, clean);
    }
    db = nullptr;
    transaction = false;
    readTxn = false;
    soleWriter = false;
    lock.release();
    haveCurrent = false;
    currentGone = false;
    readKey = -2;
    readStarted = false;
}

bool KeyedFile::Impl::checkOpen()
{
    if (!db) {
        Errors::set(Errors::FileNotOpen);
        return false;
    }
    return true;
}

bool KeyedFile::Impl::checkWritable()
{
    if (!checkOpen())
        return false;
    if (!writable) {
        Errors::set(Errors::AccessDenied);
        return false;
    }
    return checkSound();
}

void registerKeyCollations(sqlite3 *db) { registerCollations(db); }

KeyedFile::KeyedFile(const FileDecl &decl, RecordAccess &buffer) : d(std::make_unique<Impl>(decl, buffer)) {}

KeyedFile::~KeyedFile() { d->closeDb(); }

const FileDecl &KeyedFile::declaration() const { return d->decl; }

void KeyedFile::setName(const QString &path)
{
    d->name = path;
    d->exactName = false;
}

void KeyedFile::setPath(const QString &path)
{
    d->name = path;
    d->exactName = true;
}

QString KeyedFile::name() const { return d->name; }

bool KeyedFile::isOpen() const { return d->db != nullptr; }

int KeyedFile::openMode() const { return d->mode; }

void KeyedFile::create()
{
    if (d->db) {
        Errors::set(Errors::FileAlreadyOpen);
        return;
    }
    const QString path = d->path();
    if (path.isEmpty()) {
        Errors::set(Errors::FileNotFound);
        return;
    }
    const QFileInfo info(path);
    if (!info.absoluteDir().exists()) {
        Errors::set(Errors::PathNotFound);
        return;
    }
    if (info.exists() && !isRegularFile(info))
        return;
    const QString saved = d->name;
    d->name = path;
    if (!d->takeExclusive()) {
        d->name = saved;
        return;
    }

    // Built beside the target under a private name, then moved over it: a failure leaves
    // an old file as it was.
    QTemporaryFile tmp(info.absoluteDir().filePath(info.fileName() + QStringLiteral(".new-XXXXXX")));
    if (!tmp.open()) {
        d->lock.releaseAndRemove(); // a lock file this create made goes with it
        d->name = saved;
        Errors::set(Errors::AccessDenied);
        return;
    }
    const QString tmpPath = tmp.fileName();
    tmp.close();
    sqlite3 *db = nullptr;
    int rc = connect(QFile::encodeName(tmpPath), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &db);
    bool ok = rc == SQLITE_OK;
    if (ok) {
        const QString schema = QStringLiteral("PRAGMA page_size = %3; PRAGMA application_id = %1; PRAGMA user_version = %2; ")
                                   .arg(ApplicationId)
                                   .arg(LayoutVersion)
                                   .arg(PageSize);
        ok = exec(db, schema) == SQLITE_OK && exec(db, QStringLiteral("BEGIN")) == SQLITE_OK
            && exec(db, tableSql(d->decl)) == SQLITE_OK && d->createIndexes(db)
            && exec(db, QStringLiteral("COMMIT")) == SQLITE_OK
            && exec(db, QStringLiteral("PRAGMA journal_mode = WAL")) == SQLITE_OK;
        if (!ok)
            setDriverError(db, sqlite3_errcode(db));
    } else {
        setDriverError(db, rc);
    }
    if (sqlite3_close(db) != SQLITE_OK && ok) {
        setDriverError(nullptr, SQLITE_BUSY);
        ok = false;
    }
    ok = putInPlace(ok, tmpPath, path);
    if (ok)
        d->lock.release();
    else
        d->lock.releaseAndRemove();
    d->name = saved;
    if (ok)
        Errors::clear();
}

void KeyedFile::open(int mode)
{
    if (d->db) {
        Errors::set(Errors::FileAlreadyOpen);
        return;
    }
    const QString path = d->path();
    if (!checkExists(path))
        return;
    const int access = mode & 0x0F;
    const bool write = access == 1 || access == 2;
    // The log of changes and the lock are kept beside the name a file is opened by: a file
    // of several names (hard links) would have a log and a lock for each, and changes made
    // through one name would never reach another.
    struct stat st = {};
    if (write && ::stat(QFile::encodeName(path).constData(), &st) == 0 && st.st_nlink > 1) {
        Errors::setFileError(
            SQLITE_CANTOPEN,
            QStringLiteral("the file has %1 names (hard links), and changes made through one of "
                           "them would not reach the others; keep one name only (copy the file "
                           "to a new name and remove the others) to change it")
                .arg(qulonglong(st.st_nlink)));
        return;
    }
    const QString saved = d->name;
    d->name = path;
    const bool ok = d->takeShareLocks(mode, write);
    d->name = saved;
    if (!ok)
        return;

    // Whether the file is as this store closed it cleanly, known before anything of ours
    // touches it.
    const bool asClosed = d->closedCleanly(path);
    // The file is checked on a connection that changes nothing, so that a failed open
    // leaves the file and everything beside it as it was; only a file that passes gets the
    // connection that works on it.
    const int check = d->checkBeforeUse(path);
    if (check != 0) {
        if (check != Errors::FileSystemError)
            Errors::set(check);
        // A file that is not a keyed file keeps no lock file of ours beside it.
        if (check == Errors::InvalidRecordDeclaration)
            d->lock.releaseAndRemove();
        else
            d->lock.release();
        return;
    }

    sqlite3 *db = nullptr;
    // Readers connect for reading and writing too (this store refuses their writes): only
    // such a connection, closing last, tidies the write-ahead log files away. One thread
    // per connection: no lock on every column read.
    int rc = openConnection(QFile::encodeName(path), &db);
    if (rc != SQLITE_OK) {
        const bool denied = (rc & 0xFF) == SQLITE_CANTOPEN || (rc & 0xFF) == SQLITE_PERM;
        if (denied)
            Errors::set(Errors::AccessDenied);
        else
            setDriverError(db, rc);
        sqlite3_close_v2(db);
        d->lock.release();
        return;
    }
    if (write && sqlite3_db_readonly(db, "main") == 1) {
        sqlite3_close_v2(db);
        d->lock.release();
        Errors::set(Errors::AccessDenied);
        return;
    }
    sqlite3_busy_timeout(db, DefaultBusyMs);
    sqlite3_extended_result_codes(db, 1);

    int result = 0;
    if (write) {
        if (exec(db, QStringLiteral("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL")) != SQLITE_OK) {
            setDriverError(db, sqlite3_errcode(db));
            result = Errors::FileSystemError;
        } else {
            // In place of SQLite's own checkpoint at the commit that fills the log.
            d->logPagesBefore = 0;
            sqlite3_wal_hook(db, &Impl::committed, d.get());
        }
    }
    // The file is read, not mapped: a file that another program cuts short then gives a
    // read error instead of a fault that ends the program.
    if (result == 0)
        exec(db, QStringLiteral("PRAGMA cache_size = -131072; PRAGMA temp_store = MEMORY"));
    if (result != 0) {
        sqlite3_close_v2(db);
        d->lock.release();
        return;
    }
    d->db = db;
    d->mode = mode;
    d->writable = write;
    d->transaction = false;
    d->haveCurrent = false;
    d->currentGone = false;
    d->pos = 0;
    d->readKey = -2;
    d->readStarted = false;
    d->keyFirst = std::vector<Stmt>(size_t(d->decl.keys.size()));
    d->keyAfter = std::vector<Stmt>(size_t(d->decl.keys.size()));
    d->openedPath = path;
    d->dataVersion = dataVersionOf(db);
    // A file as a clean close left it needs no full check before its writes; it is still
    // checked in full now and then, beside the work.
    d->checkedAtOpen = !asClosed;
    if (!asClosed)
        d->startPageCheck();
    else if (QDateTime::currentSecsSinceEpoch() - d->recalled.checkedInFull >=
                 RegularCheckSeconds ||
             d->recalled.opensSinceCheck + 1 >= RegularCheckOpens)
        d->startPageCheck(true);
    // Keys of an earlier definition get the newest one, a write that waits for the check
    // as every write does; the file opens all the same when that fails or finds damage.
    if (write && d->needsUpgrade() && d->checkSound())
        d->upgradeKeys(db);
    // Holding the file for writing, no create, copy or repair of it can be under way: what
    // one killed left beside it goes.
    if (write) {
        const QFileInfo info(path);
        removeLeftBuilds(info.absolutePath(), info.fileName());
    }
    Errors::clear();
}

void KeyedFile::close()
{
    if (!d->db) {
        Errors::set(Errors::FileNotOpen);
        return;
    }
    d->closeDb();
    Errors::clear();
}

void KeyedFile::copy(const QString &target)
{
    const QString source = d->path();
    const QString dest = resolvedPath(target, d->exactName);
    if (dest.isEmpty()) {
        Errors::set(Errors::FileNotFound);
        return;
    }
    const QFileInfo destInfo(dest);
    if (!destInfo.absoluteDir().exists()) {
        Errors::set(Errors::PathNotFound);
        return;
    }
    if (destInfo.exists() && !isRegularFile(destInfo))
        return;
    if (!d->db && !checkExists(source))
        return;
    if (QFileInfo(source).canonicalFilePath() == destInfo.canonicalFilePath() && destInfo.exists()) {
        Errors::set(Errors::AccessDenied); // a file cannot be copied onto itself
        return;
    }
    if (d->transaction) {
        Errors::set(Errors::TransactionActive); // a copy holds committed records only
        return;
    }
    // Nobody may hold the target open while it is replaced.
    ShareLock targetLock;
    if (targetLock.attach(dest, true) && !targetLock.takeSole())
        return;

    // The source: the open connection, or a read-only one to the closed file.
    sqlite3 *src = d->db;
    ShareLock sourceLock;
    if (!src) {
        if (sourceLock.attach(source, false)) {
            sourceLock.lockMutex();
            const bool denied = sourceLock.heldByOthers(DenyReadByte);
            if (!denied)
                sourceLock.share(OpenByte);
            sourceLock.unlockMutex();
            if (denied) {
                Errors::set(Errors::FileLocked);
                return;
            }
        }
        const int rc = openConnection(QFile::encodeName(source), &src);
        if (rc != SQLITE_OK) {
            setDriverError(src, rc);
            sqlite3_close_v2(src);
            return;
        }
        sqlite3_busy_timeout(src, DefaultBusyMs);
    } else {
        d->releaseRead();
    }

    // The backup API copies one consistent snapshot, write-ahead log included, into a new
    // file beside the target, which then replaces the target.
    QTemporaryFile tmp(destInfo.absoluteDir().filePath(destInfo.fileName() + QStringLiteral(".new-XXXXXX")));
    bool ok = tmp.open();
    const QString tmpPath = tmp.fileName();
    tmp.close();
    sqlite3 *dst = nullptr;
    if (ok) {
        int rc = connect(QFile::encodeName(tmpPath), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &dst);
        if (rc == SQLITE_OK) {
            sqlite3_backup *b = sqlite3_backup_init(dst, "main", src, "main");
            if (b) {
                rc = sqlite3_backup_step(b, -1);
                sqlite3_backup_finish(b);
                ok = rc == SQLITE_DONE;
                if (!ok)
                    setDriverError(dst, rc);
            } else {
                ok = false;
                setDriverError(dst, sqlite3_errcode(dst));
            }
        } else {
            ok = false;
            setDriverError(dst, rc);
        }
        if (sqlite3_close(dst) != SQLITE_OK && ok) {
            ok = false;
            setDriverError(nullptr, SQLITE_BUSY);
        }
    } else {
        Errors::set(Errors::AccessDenied);
    }
    if (src != d->db)
        sqlite3_close_v2(src);
    if (!putInPlace(ok, tmpPath, dest))
        return;
    Errors::clear();
}

QString KeyedFile::sendCommand(const QString &command)
{
    // Driver settings such as "Recover=10" or "QUICKSCAN=on" are accepted; this store
    // needs none of them.
    Q_UNUSED(command);
    Errors::clear();
    return QString();
}

void KeyedFile::begin(int waitSeconds)
{
    if (!d->checkOpen())
        return;
    if (d->transaction) {
        Errors::set(Errors::TransactionActive);
        return;
    }
    d->releaseRead();
    sqlite3_busy_timeout(d->db, waitSeconds > 0 ? waitSeconds * 1000 : 0);
    const int rc = sqlite3_exec(d->db, d->writable ? "BEGIN IMMEDIATE" : "BEGIN", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        const int primary = rc & 0xFF;
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
            Errors::set(Errors::FileLocked);
        else
            setDriverError(d->db, rc);
        sqlite3_busy_timeout(d->db, DefaultBusyMs);
        return;
    }
    d->transaction = true;
    Errors::clear();
}

void KeyedFile::commit()
{
    if (!d->checkOpen())
        return;
    if (!d->transaction) {
        Errors::set(Errors::NoTransaction);
        return;
    }
    const int rc = sqlite3_exec(d->db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        // The transaction stays open: the caller may retry the commit or roll back.
        setDriverError(d->db, rc);
        if (sqlite3_get_autocommit(d->db)) {
            d->transaction = false;
            ++d->writes;
            sqlite3_busy_timeout(d->db, DefaultBusyMs);
        }
        return;
    }
    d->transaction = false;
    sqlite3_busy_timeout(d->db, DefaultBusyMs);
    Errors::clear();
}

void KeyedFile::rollback()
{
    if (!d->checkOpen())
        return;
    if (!d->transaction) {
        Errors::set(Errors::NoTransaction);
        return;
    }
    const int rc = sqlite3_exec(d->db, "ROLLBACK", nullptr, nullptr, nullptr);
    d->transaction = false;
    ++d->writes; // records read or added may be gone: every cursor seeks afresh
    d->cursor = nullptr;
    sqlite3_busy_timeout(d->db, DefaultBusyMs);
    if (rc != SQLITE_OK) {
        setDriverError(d->db, rc);
        return;
    }
    Errors::clear();
}

bool KeyedFile::inTransaction() const { return d->transaction; }
