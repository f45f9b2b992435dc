#include "KeyedFile.h"

#include "Clock.h"
#include "Collation.h"
#include "Errors.h"
#include "Photos.h"

#include <QChar>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>
#include <QTemporaryFile>
#include <QtEndian>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <numeric>
#include <system_error>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// File format
// -----------
// A keyed file is an SQLite database holding one table named after the file's label. The
// first column, "POSITION", is an INTEGER PRIMARY KEY AUTOINCREMENT: it is the record
// position, increasing and never reused, and (unlike a bare rowid) VACUUM or a copy cannot
// renumber it. The other columns are the declared fields in order, named as the fields:
// text as UTF-8 without trailing blanks, numbers as integers. Every key is an index named
// after the key, in declaration order, on its components and then its thenBy fields; text
// uses the orders of Collation.h: TRVWORDSNOCASE (no case) or TRVWORDS (case counts),
// TRVNUMBERS (amounts, day numbers), TRVNUMBERED (series numbers, years). Optional keys are
// partial indexes that leave records whose components are blank or zero out. Files written
// before these orders have keys in code point order (TRVNOCASE, TRVTEXT): they open as they
// are for reading, and the first open for writing rebuilds those keys in one transaction
// (KeyLayouts below).
//
// The marker of a keyed file is PRAGMA application_id = 0x54525631 ("TRV1") with
// PRAGMA user_version = 1 (the layout version). The schema holds the table exactly as this
// store writes it, SQLite's sqlite_sequence, and indexes named as the keys, nothing else.
// Any other SQLite file, a table that does not match the declaration, or anything else in
// the schema (a trigger, a view, another table or index) is error 47; missing, altered or
// inconsistent indexes are error 46, which buildKeys() clears. Every connection runs with
// SQLite's defensive settings, trusted_schema off and no extension loading; every write
// runs in a savepoint and is undone when it changed other than the one record it meant to.
//
// The journal is a write-ahead log with synchronous=FULL: a committed transaction is on
// disk, one that was cut short (a crash, a kill) leaves no trace, and readers in other
// processes never block the writer. A commit that writes a long log by itself has it copied
// into the file by a thread and connection of its own; the close waits for that copy.
//
// The open checks the file on a read-only connection that never copies a log into it, so
// that a failed open leaves every byte of the file and of its side files as it was. It
// checks every key against the table (error 46 when one is missing, altered or holds other
// records than it should); on a large file that no other process can change meanwhile, a
// few connections on threads of their own share that counting out. A log (-wal) left beside
// a file that no opener holds is checked with it in full before it is applied, both set
// aside as copies first; a log that would shorten the file, or that with the file fails the
// check, is refused in words and both are left as they were. After the open, SQLite's full
// integrity check runs on a read-only connection and a thread of its own; writes wait for
// it and are refused with 46 once it has found damage. The file is read, never mapped, so a
// file cut short by another program gives read errors instead of SIGBUS.
//
// A file is put in place (create, copy, rebuild) by building it beside its name, syncing
// it, removing the old file's log, one rename over the old file and syncing the folder: a
// crash at any step leaves the old file or the new one. buildKeys() of a closed file keeps
// a copy of the damaged file beside it ("NAME-damaged-YYYYMMDD-HHMMSS.TRV"), then copies
// every record it can read into a new file, going on past unreadable pages from the next
// position a key names, and reports how many records it kept and how many that the keys
// named it could not read.
//
// Sharing between processes: an OS lock file "<file>-lock" beside the collection holds
// open-file-description byte locks (released on close and when a process dies):
//   byte 0  held exclusively for a moment while a process checks and takes its locks
//   byte 1  shared by every opener that denies others write access (0x10, 0x20)
//   byte 2  shared by every opener that denies others read access (0x10, 0x30)
//   byte 3  shared by every opener
//   byte 4  shared by every opener with write access
// An open for write is refused (32) while byte 1 is held, an open for read while byte 2
// is held; create() and buildKeys() of a closed file need nobody holding byte 3. An opener
// that denies write while nobody holds byte 4 knows that no other process can change the
// file while it is open: it then keeps one read transaction open between its reads instead
// of taking SQLite's locks again for every statement.

namespace {

constexpr int ApplicationId = 0x54525631;
constexpr int LayoutVersion = 1;
constexpr int DefaultBusyMs = 1000;
// The write-ahead log is copied into the file once a commit leaves it this many pages long
// (SQLite's own default).
constexpr int CheckpointPages = 1000;
// Rows of about 600 bytes fill a 16 KiB page far better than a 4 KiB one (a few percent
// unused instead of over ten), and adds touch fewer levels of each key.
constexpr int PageSize = 16384;
const char *const PositionColumn = "POSITION";

// SQLite counts every allocation under a global mutex only for its memory statistics,
// which nothing here reads; switched off before SQLite starts (a no-op if it has).
const bool sqliteConfigured = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
}();

// --- Stored text ---------------------------------------------------------------------

QString readText(const unsigned char *s, int bytes, int width)
{
    if (bytes <= 0 || !s)
        return QString();
    QString t = QString::fromUtf8(reinterpret_cast<const char *>(s), bytes);
    if (t.size() > width) {
        int n = width;
        if (n > 0 && t.at(n - 1).isHighSurrogate())
            --n;
        t.truncate(n);
    }
    return t;
}

// Widens ASCII bytes into UTF-16 units; false (nothing written past what is checked) when
// a byte is not ASCII. Sixteen bytes at a time where the processor allows.
bool widenAscii(const unsigned char *s, int n, char16_t *d)
{
    int k = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; k + 16 <= n; k += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + k));
        if (_mm_movemask_epi8(v) != 0)
            return false;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + k), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + k + 8), _mm_unpackhi_epi8(v, zero));
    }
#endif
    for (; k < n; ++k) {
        if (s[k] >= 0x80)
            return false;
        d[k] = s[k];
    }
    return true;
}

// Narrows UTF-16 units that are all ASCII into bytes; false (the bytes then undefined)
// when a unit is not ASCII. Sixteen units at a time where the processor allows.
bool narrowAscii(const char16_t *p, int n, char *d)
{
    int k = 0;
#if defined(__SSE2__)
    const __m128i high = _mm_set1_epi16(short(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    for (; k + 16 <= n; k += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k + 8));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(_mm_or_si128(a, b), high), zero)) != 0xFFFF)
            return false;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + k), _mm_packus_epi16(a, b));
    }
#endif
    for (; k < n; ++k) {
        if (p[k] >= 0x80)
            return false;
        d[k] = char(p[k]);
    }
    return true;
}

// Reads stored text into `out` in place: ASCII (nearly all text) is widened into the
// string's own storage, so reading a record allocates nothing once the buffer has grown.
void assignText(QString &out, const unsigned char *s, int bytes, int width)
{
    if (bytes <= 0 || !s) {
        if (out.isEmpty())
            return;
        if (out.isDetached())
            out.resize(0);
        else
            out = QString();
        return;
    }
    if (out.size() != bytes)
        out.resize(bytes);
    if (widenAscii(s, bytes, reinterpret_cast<char16_t *>(out.data()))) {
        if (bytes > width)
            out.resize(width);
        return;
    }
    out = readText(s, bytes, width);
}

// The stored form of `text` into `out`: cut to the width, trailing blanks dropped, UTF-8.
void storeText(QByteArray &out, const QString &text, int width)
{
    int n = int(text.size());
    if (n > width) {
        n = width;
        if (n > 0 && text.at(n - 1).isHighSurrogate())
            --n;
    }
    const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
    while (n > 0 && p[n - 1] == u' ')
        --n;
    out.resize(n);
    if (!narrowAscii(p, n, out.data()))
        out = QStringView(text).left(n).toUtf8();
}

qint64 fitNumber(FieldType type, qint64 v)
{
    switch (type) {
    case FieldType::Byte:
        return static_cast<quint8>(v);
    case FieldType::Long:
        return static_cast<qint32>(v);
    case FieldType::String:
        break;
    }
    return v;
}

QString quoted(const QString &identifier)
{
    QString q = identifier;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// --- OS lock beside the file ------------------------------------------------------------

enum LockByte { MutexByte = 0, DenyWriteByte = 1, DenyReadByte = 2, OpenByte = 3, WriteByte = 4 };

class ShareLock {
public:
    ~ShareLock() { release(); }

    // Opens the lock file; false when it cannot be opened (a read-only folder).
    bool attach(const QString &filePath, bool mayCreate)
    {
        release();
        path_ = QFile::encodeName(filePath + QStringLiteral("-lock"));
        created_ = false;
        fd_ = ::open(path_.constData(), O_RDWR | O_CLOEXEC);
        if (fd_ < 0 && mayCreate) {
            fd_ = ::open(path_.constData(), O_RDWR | O_CLOEXEC | O_CREAT | O_EXCL, 0666);
            created_ = fd_ >= 0;
            if (fd_ < 0)
                fd_ = ::open(path_.constData(), O_RDWR | O_CLOEXEC);
        }
        if (fd_ < 0)
            fd_ = ::open(path_.constData(), O_RDONLY | O_CLOEXEC);
        return fd_ >= 0;
    }

    // Drops the lock and removes the lock file this process created, for a file that
    // turned out not to be a keyed file (nobody else can use it as one either).
    void releaseAndRemove()
    {
        const bool remove = created_ && fd_ >= 0;
        release();
        if (remove)
            ::unlink(path_.constData());
    }

    // Sole use of the file: false (error 32 set) when another opener holds it; otherwise
    // holds it open and denies others everything until release.
    bool takeSole()
    {
        if (!lockMutex()) {
            release();
            Errors::set(Errors::FileLocked);
            return false;
        }
        const bool busy = heldByOthers(OpenByte);
        const bool ok = !busy && share(OpenByte) && share(DenyWriteByte) && share(DenyReadByte);
        unlockMutex();
        if (!ok) {
            release();
            Errors::set(Errors::FileLocked);
        }
        return ok;
    }

    bool attached() const { return fd_ >= 0; }

    void release()
    {
        if (fd_ >= 0)
            ::close(fd_); // drops every lock of this descriptor
        fd_ = -1;
    }

    // Serialises the check-and-take of the share locks between processes.
    bool lockMutex() { return setLock(MutexByte, F_WRLCK, true); }
    void unlockMutex() { setLock(MutexByte, F_UNLCK, false); }

    bool heldByOthers(LockByte byte) const
    {
        if (fd_ < 0)
            return false;
        struct flock fl = {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = byte;
        fl.l_len = 1;
        if (::fcntl(fd_, F_OFD_GETLK, &fl) != 0)
            return false;
        return fl.l_type != F_UNLCK;
    }

    bool share(LockByte byte) { return setLock(byte, F_RDLCK, false); }

private:
    bool setLock(LockByte byte, short type, bool wait)
    {
        if (fd_ < 0)
            return false;
        struct flock fl = {};
        fl.l_type = type;
        fl.l_whence = SEEK_SET;
        fl.l_start = byte;
        fl.l_len = 1;
        int rc;
        do {
            rc = ::fcntl(fd_, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl);
        } while (rc != 0 && errno == EINTR);
        return rc == 0;
    }

    int fd_ = -1;
    bool created_ = false;
    QByteArray path_;
};

// --- SQLite helpers ---------------------------------------------------------------------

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

void setDriverError(sqlite3 *db, int rc)
{
    if (db)
        Errors::setFileError(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));
    else
        Errors::setFileError(rc, QString::fromUtf8(sqlite3_errstr(rc)));
}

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

int exec(sqlite3 *db, const QString &sql)
{
    return sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
}

// The UTF-8 text of a column and its length in bytes (nullptr for no bytes). Text columns
// hold UTF-8, so asking the length first converts nothing; an empty field needs no text.
inline const char *columnText(sqlite3_stmt *s, int column, int &bytes)
{
    bytes = sqlite3_column_bytes(s, column);
    return bytes > 0 ? reinterpret_cast<const char *>(sqlite3_column_text(s, column)) : nullptr;
}

// Reports whether path names an existing file; sets 2 or 3 when it does not.
bool checkExists(const QString &path)
{
    if (path.isEmpty()) {
        Errors::set(Errors::FileNotFound);
        return false;
    }
    const QFileInfo info(path);
    if (info.exists() && !info.isDir())
        return true;
    if (info.isDir())
        Errors::set(Errors::AccessDenied);
    else if (!info.absoluteDir().exists())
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

// Copies of files set aside beside them before something that could change them, put back
// where it did; the copies go when this does.
class SetAside {
public:
    ~SetAside()
    {
        for (const auto &kept : kept_)
            QFile::remove(kept.second);
    }
    bool keep(const QStringList &paths)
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
    void restoreChanged()
    {
        for (const auto &kept : kept_)
            if (!sameBytes(kept.first, kept.second))
                ::rename(QFile::encodeName(kept.second).constData(), QFile::encodeName(kept.first).constData());
    }

private:
    std::vector<std::pair<QString, QString>> kept_;
};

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

// SQLite's full check of every page and every key against the table; false with the first
// thing it found. A check interrupted (sqlite3_interrupt) ends as sound: nobody waits for
// the answer then.
bool checkPages(sqlite3 *conn, QString &found)
{
    sqlite3_stmt *s = nullptr;
    int rc = sqlite3_prepare_v2(conn, "PRAGMA integrity_check(1)", -1, &s, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(s);
    bool sound = true;
    if (rc == SQLITE_ROW) {
        found = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        sound = found == QLatin1String("ok");
    } else if ((rc & 0xFF) != SQLITE_INTERRUPT) {
        found = QString::fromUtf8(sqlite3_errmsg(conn));
        sound = false;
    }
    sqlite3_finalize(s);
    if (sound)
        found.clear();
    return sound;
}

// A file or folder onto the disk; false when it cannot be.
bool syncPath(const QString &path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

void setCreatedPermissions(const QString &path);

// Puts a file built beside `path` in its place in one step, so that a crash at any moment
// leaves the old file or the new one under the name, never neither: the new file reaches
// the disk, the old file's log goes (it would be applied to the new file), one rename
// replaces the old file, and the folder reaches the disk. False with 5 when it cannot.
bool replaceFile(const QString &built, const QString &path)
{
    setCreatedPermissions(built);
    if (!syncPath(built, O_RDONLY)) {
        Errors::set(Errors::AccessDenied);
        return false;
    }
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-journal"));
    if (::rename(QFile::encodeName(built).constData(), QFile::encodeName(path).constData()) != 0) {
        Errors::set(Errors::AccessDenied);
        return false;
    }
    syncPath(QFileInfo(path).absolutePath(), O_RDONLY | O_DIRECTORY);
    QFile::remove(path + QStringLiteral("-shm"));
    return true;
}

void removeSideFiles(const QString &path)
{
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

// A file built under a private temporary name gets the permissions of a newly created file.
void setCreatedPermissions(const QString &path)
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(QFile::encodeName(path).constData(), 0666 & ~mask);
}

QString clippedPath(const QString &path)
{
    int n = path.size();
    while (n > 0 && path.at(n - 1) == QLatin1Char(' '))
        --n;
    return path.left(n);
}

} // namespace

// --- Schema -----------------------------------------------------------------------------

namespace {

QString columnList(const FileDecl &decl)
{
    QString cols = quoted(QLatin1String(PositionColumn));
    for (const FieldDecl &f : decl.fields)
        cols += QLatin1Char(',') + quoted(f.name);
    return cols;
}

QString tableSql(const FileDecl &decl)
{
    QString sql = QStringLiteral("CREATE TABLE ") + quoted(decl.label) + QStringLiteral(" (")
        + quoted(QLatin1String(PositionColumn)) + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
    for (const FieldDecl &f : decl.fields) {
        sql += QStringLiteral(", ") + quoted(f.name);
        sql += f.type == FieldType::String ? QStringLiteral(" TEXT NOT NULL DEFAULT ''")
                                           : QStringLiteral(" INTEGER NOT NULL DEFAULT 0");
    }
    return sql + QLatin1Char(')');
}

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

// The fields a key's index orders by, in order.
QVector<int> orderedFields(const KeyDecl &key, KeyLayout layout)
{
    return layout == KeyLayout::CodePoints ? key.components : key.components + key.thenBy;
}

// The column expression of a field of a key as the index and the ordered reads write it.
QString componentTerm(const FileDecl &decl, const KeyDecl &key, int component, KeyLayout layout)
{
    const FieldDecl &f = decl.fields.at(component);
    QString term = quoted(f.name);
    if (f.type != FieldType::String)
        return term;
    if (layout == KeyLayout::CodePoints)
        return term + (key.noCase ? QStringLiteral(" COLLATE TRVNOCASE") : QStringLiteral(" COLLATE TRVTEXT"));
    switch (f.order) {
    case TextOrder::Numbers: return term + QStringLiteral(" COLLATE TRVNUMBERS");
    case TextOrder::Numbered: return term + QStringLiteral(" COLLATE TRVNUMBERED");
    case TextOrder::Words: break;
    }
    return term + (key.noCase ? QStringLiteral(" COLLATE TRVWORDSNOCASE") : QStringLiteral(" COLLATE TRVWORDS"));
}

QStringList orderTerms(const FileDecl &decl, const KeyDecl &key, KeyLayout layout)
{
    QStringList terms;
    for (int c : orderedFields(key, layout))
        terms << componentTerm(decl, key, c, layout);
    return terms;
}

// The condition of an optional key: some component not blank (not zero).
QString keyCondition(const FileDecl &decl, const KeyDecl &key)
{
    if (!key.optional)
        return QString();
    QStringList parts;
    for (int c : key.components) {
        const FieldDecl &f = decl.fields.at(c);
        parts << quoted(f.name) + (f.type == FieldType::String ? QStringLiteral(" <> ''") : QStringLiteral(" <> 0"));
    }
    return parts.size() == 1 ? parts.first() : QLatin1Char('(') + parts.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

QString indexSql(const FileDecl &decl, const KeyDecl &key, KeyLayout layout = CurrentKeyLayout)
{
    QString sql = QStringLiteral("CREATE INDEX ") + quoted(key.name) + QStringLiteral(" ON ") + quoted(decl.label)
        + QStringLiteral(" (") + orderTerms(decl, key, layout).join(QStringLiteral(", ")) + QLatin1Char(')');
    const QString cond = keyCondition(decl, key);
    if (!cond.isEmpty())
        sql += QStringLiteral(" WHERE ") + cond;
    return sql;
}

// Which definition an index's stored SQL is of, the newest where several write it alike (a
// key on numbers); false when it is of none.
bool storedLayout(const FileDecl &decl, const KeyDecl &key, const QString &sql, KeyLayout &layout)
{
    for (auto it = std::rbegin(KeyLayouts); it != std::rend(KeyLayouts); ++it) {
        if (sql == indexSql(decl, key, *it)) {
            layout = *it;
            return true;
        }
    }
    return false;
}

// --- What each key ought to hold ----------------------------------------------------------

// Whether a stored value passes the condition of an optional key, `column <> ''` for text
// and `column <> 0` for numbers, as SQLite evaluates it: NULL passes nothing, a number in
// a text column and text or a blob in a number column are never equal to the literal,
// and a blob is never equal to text.
bool storedNotBlank(sqlite3_value *v, FieldType type)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        return false;
    case SQLITE_TEXT:
        return type != FieldType::String || sqlite3_value_bytes(v) > 0;
    case SQLITE_INTEGER:
        return type == FieldType::String || sqlite3_value_int64(v) != 0;
    case SQLITE_FLOAT:
        return type == FieldType::String || sqlite3_value_double(v) != 0.0;
    default:
        return true;
    }
}

// Counts in one pass over the table how many records each key ought to hold. An aggregate
// of ours takes the components of the optional keys as stored and applies the keys'
// conditions itself: the pass then costs little more than reading those columns, where
// one SQL condition and sum per key cost several times as much.
struct KeyTally {
    QStringList columns;                    // the aggregate's arguments: component columns
    std::vector<FieldType> argTypes;        // and their types
    std::vector<std::vector<int>> keyArgs;  // per key: its arguments; none for a key that
                                            // holds every record
    std::vector<qint64> held;               // per key
    std::vector<char> passes;               // per argument, for the row at hand
    qint64 rows = 0;

    explicit KeyTally(const FileDecl &decl)
    {
        std::vector<int> argOfField(size_t(decl.fields.size()), -1);
        std::vector<int> fields;
        for (const KeyDecl &key : decl.keys)
            if (key.optional)
                for (int c : key.components)
                    if (argOfField[size_t(c)] < 0) {
                        argOfField[size_t(c)] = 0;
                        fields.push_back(c);
                    }
        // In field order, so that SQLite reads each record's columns front to back.
        std::sort(fields.begin(), fields.end());
        for (int c : fields) {
            argOfField[size_t(c)] = int(argTypes.size());
            argTypes.push_back(decl.fields.at(c).type);
            columns << quoted(decl.fields.at(c).name);
        }
        for (const KeyDecl &key : decl.keys) {
            std::vector<int> args;
            if (key.optional)
                for (int c : key.components)
                    args.push_back(argOfField[size_t(c)]);
            keyArgs.push_back(std::move(args));
        }
        held.assign(keyArgs.size(), 0);
        passes.assign(argTypes.size(), 0);
    }

    static void step(sqlite3_context *context, int argc, sqlite3_value **argv)
    {
        auto *t = static_cast<KeyTally *>(sqlite3_user_data(context));
        ++t->rows;
        for (int i = 0; i < argc; ++i)
            t->passes[size_t(i)] = storedNotBlank(argv[i], t->argTypes[size_t(i)]);
        for (size_t k = 0; k < t->keyArgs.size(); ++k) {
            const std::vector<int> &args = t->keyArgs[k];
            bool holds = args.empty();
            for (int a : args)
                holds = holds || t->passes[size_t(a)];
            t->held[k] += holds;
        }
    }
    static void finish(sqlite3_context *context)
    {
        sqlite3_result_int64(context, static_cast<KeyTally *>(sqlite3_user_data(context))->rows);
    }
};

const char *const TallyFunction = "trv_key_tally";

// A piece of the key check's counting: the tally over a range of positions, or the
// entries of one key's index.
struct CountJob {
    int key = -1;           // -1: the tally over the positions from..to
    qint64 from = 0;
    qint64 to = 0;
    qint64 entries = -1;    // the key's entries; -1 when they could not be counted
    bool unreadable = false; // the key's index cannot be read as the key's (46)
    int rc = SQLITE_OK;     // the tally's failure, with the driver's code and text
    int driverCode = 0;
    QString driverText;
};

// Files of this many positions and more are counted by several connections at once, each
// over a share of the table and of the keys; below it one connection is as quick.
constexpr qint64 ParallelCountSpan = 32768;
constexpr unsigned MaxCountThreads = 8;

} // namespace

// --- The file ---------------------------------------------------------------------------

struct KeyedFile::Impl {
    FileDecl decl;
    RecordAccess &buffer;
    QString name;

    sqlite3 *db = nullptr;
    ShareLock lock;
    int mode = 0;
    bool writable = false;
    bool transaction = false;
    bool soleWriter = false;   // no other process can write while this file is open
    bool readTxn = false;      // the read transaction kept open between reads
    std::vector<QByteArray> scratch; // stored text of the fields being written
    // The buffer's own text fields (stable for its lifetime), or nullptr where the buffer
    // offers only text()/setText(); looked up once.
    std::vector<QString *> textFields;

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

    static int committed(void *self, sqlite3 *conn, const char *, int logPages)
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

    void startCheckpoint()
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

    void finishCheckpoint()
    {
        if (checkpointer.joinable())
            checkpointer.join();
    }

    // The full check of every page and key runs after the open on a thread and a read-only
    // connection of its own, since it takes far longer than an open may (seconds on a large
    // file); reading goes on meanwhile. Writes wait for its answer, and once it has found
    // damage they are refused with 46, which buildKeys() repairs.
    std::thread pageChecker;
    std::atomic<int> soundness{int(Soundness::Sound)};
    QString damageFound; // written by the checker before it sets soundness to Damaged
    // The checker's connection while it runs, for a close to interrupt it.
    std::mutex checkerMutex;
    sqlite3 *checkerConn = nullptr;
    bool stopPageCheck = false;

    void startPageCheck()
    {
        finishPageCheck();
        const QByteArray file = sqlite3_db_filename(db, "main");
        soundness = int(Soundness::Checking);
        stopPageCheck = false;
        const auto check = [this, file] {
            sqlite3 *conn = nullptr;
            QString found;
            bool sound = true;
            if (openChecking(file, &conn) == SQLITE_OK) {
                sqlite3_busy_timeout(conn, DefaultBusyMs);
                bool stopped;
                {
                    const std::lock_guard<std::mutex> hold(checkerMutex);
                    stopped = stopPageCheck;
                    checkerConn = stopped ? nullptr : conn;
                }
                if (!stopped)
                    sound = checkPages(conn, found);
                const std::lock_guard<std::mutex> hold(checkerMutex);
                checkerConn = nullptr;
            }
            sqlite3_close_v2(conn);
            damageFound = found;
            soundness = int(sound ? Soundness::Sound : Soundness::Damaged);
        };
        try {
            pageChecker = std::thread(check);
        } catch (const std::system_error &) {
            check(); // no thread to be had: the open waits for the check
        }
    }

    void finishPageCheck()
    {
        if (pageChecker.joinable())
            pageChecker.join();
    }

    // Writes wait for the check; false with 46 when it found damage.
    bool checkSound()
    {
        finishPageCheck();
        if (soundness == int(Soundness::Damaged)) {
            Errors::set(Errors::KeysMustBeRebuilt);
            return false;
        }
        return true;
    }

    QString columns;

    Impl(const FileDecl &d, RecordAccess &b) : decl(d), buffer(b), columns(columnList(d))
    {
        for (int i = 0; i < decl.fields.size(); ++i)
            textFields.push_back(decl.fields.at(i).type == FieldType::String ? buffer.textField(i) : nullptr);
    }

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

    void finalizeAll()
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
    void holdRead()
    {
        if (soleWriter && !transaction && !readTxn && sqlite3_get_autocommit(db)) {
            if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK)
                readTxn = true;
        }
    }

    // Ends the kept read transaction before a write or an explicit transaction.
    void releaseRead()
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

    void closeDb()
    {
        {
            const std::lock_guard<std::mutex> hold(checkerMutex);
            stopPageCheck = true;
            if (checkerConn)
                sqlite3_interrupt(checkerConn);
        }
        finishPageCheck();
        soundness = int(Soundness::Sound);
        finishCheckpoint();
        finalizeAll();
        if (db)
            releaseRead();
        if (db) {
            if (transaction)
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close_v2(db);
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

    // Binds the buffer's fields to parameters 1..n (text from `scratch`, which stays as it
    // is until the statement has run).
    void bindFields(sqlite3_stmt *s)
    {
        scratch.resize(size_t(decl.fields.size()));
        for (int i = 0; i < decl.fields.size(); ++i) {
            const FieldDecl &f = decl.fields.at(i);
            if (f.type == FieldType::String) {
                QByteArray &t = scratch[size_t(i)];
                if (const QString *field = textFields[size_t(i)])
                    storeText(t, *field, f.width);
                else
                    storeText(t, buffer.text(i), f.width);
                sqlite3_bind_text(s, i + 1, t.isEmpty() ? "" : t.constData(), int(t.size()), SQLITE_STATIC);
            } else {
                sqlite3_bind_int64(s, i + 1, fitNumber(f.type, buffer.number(i)));
            }
        }
    }

    // Fills the buffer from a row whose column 0 is the position, then the fields.
    void readRow(sqlite3_stmt *s)
    {
        for (int i = 0; i < decl.fields.size(); ++i) {
            const FieldDecl &f = decl.fields.at(i);
            if (f.type == FieldType::String) {
                int bytes = 0;
                const auto *t = reinterpret_cast<const unsigned char *>(columnText(s, i + 1, bytes));
                if (QString *field = textFields[size_t(i)])
                    assignText(*field, t, bytes, f.width);
                else
                    buffer.setText(i, readText(t, bytes, f.width));
            } else
                buffer.setNumber(i, fitNumber(f.type, sqlite3_column_int64(s, i + 1)));
        }
    }

    QString selectFrom() const
    {
        return QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ") + quoted(decl.label);
    }

    bool checkOpen()
    {
        if (!db) {
            Errors::set(Errors::FileNotOpen);
            return false;
        }
        return true;
    }

    bool checkWritable()
    {
        if (!checkOpen())
            return false;
        if (!writable) {
            Errors::set(Errors::AccessDenied);
            return false;
        }
        return checkSound();
    }

    void wrote() { ++writes; }

    // Every write checks that it changed exactly the records it meant to, one record and
    // nothing else in the file (a trigger that another program put in while the file is
    // open could do more, or nothing); it runs inside a savepoint of its own, so that a
    // write that did otherwise is undone and reported as failed.
    sqlite3_int64 changesBefore = 0;
    Stmt savepointStmt, releaseStmt, undoStmt;

    bool runFixed(Stmt &st, const char *sql)
    {
        sqlite3_stmt *s = prepare(st, [sql] { return QString::fromLatin1(sql); });
        const int rc = s ? sqlite3_step(s) : sqlite3_errcode(db);
        if (s)
            sqlite3_reset(s);
        return rc == SQLITE_DONE;
    }
    bool startWrite()
    {
        if (!runFixed(savepointStmt, "SAVEPOINT trv_write")) {
            setDriverError(db, sqlite3_errcode(db));
            return false;
        }
        changesBefore = sqlite3_total_changes64(db);
        return true;
    }
    bool changedOnly(int records) const
    {
        return sqlite3_changes64(db) == records && sqlite3_total_changes64(db) - changesBefore == records;
    }
    // Keeps or undoes the write and ends its savepoint (outside a transaction that commits
    // it); false with the driver's error when that fails.
    bool finishWrite(bool keep)
    {
        const Errors::Saved before = Errors::save();
        if (!keep)
            runFixed(undoStmt, "ROLLBACK TO trv_write");
        if (!runFixed(releaseStmt, "RELEASE trv_write")) {
            setDriverError(db, sqlite3_errcode(db));
            if (!transaction && !sqlite3_get_autocommit(db))
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
        before.restore();
        return keep;
    }
    Stmt existsStmt;
    bool exists(qint64 position)
    {
        sqlite3_stmt *s = prepare(existsStmt, [&] {
            return QStringLiteral("SELECT 1 FROM ") + quoted(decl.label) + QStringLiteral(" WHERE ")
                + quoted(QLatin1String(PositionColumn)) + QStringLiteral(" = ?1");
        });
        if (!s)
            return false;
        sqlite3_bind_int64(s, 1, position);
        const bool found = sqlite3_step(s) == SQLITE_ROW;
        sqlite3_reset(s);
        return found;
    }
    void refuseUnexpectedChange()
    {
        finishWrite(false);
        haveCurrent = false;
        Errors::setFileError(SQLITE_MISMATCH, QStringLiteral("the file did not take the change as it was asked to"));
    }

    // Takes the OS share locks for `openMode`; false and error 32 when refused.
    bool takeShareLocks(int openMode, bool mayCreateLock)
    {
        const int access = openMode & 0x0F;
        const int sharing = openMode & 0xF0;
        const bool wantsWrite = access == 1 || access == 2;
        const bool wantsRead = access == 0 || access == 2;
        const bool denyWrite = sharing == 0x10 || sharing == 0x20;
        const bool denyRead = sharing == 0x10 || sharing == 0x30;
        if (!lock.attach(name, mayCreateLock)) {
            // Without a lock file (a read-only folder) a reader goes on unguarded; nobody
            // can write there anyway.
            if (wantsWrite) {
                Errors::set(Errors::AccessDenied);
                return false;
            }
            soleWriter = false;
            return true;
        }
        if (!lock.lockMutex()) {
            lock.release();
            Errors::set(Errors::FileLocked);
            return false;
        }
        bool refused = (wantsWrite && lock.heldByOthers(DenyWriteByte)) || (wantsRead && lock.heldByOthers(DenyReadByte));
        soleWriter = !refused && denyWrite && !lock.heldByOthers(WriteByte);
        bool ok = !refused && lock.share(OpenByte);
        if (ok && wantsWrite)
            ok = lock.share(WriteByte);
        if (ok && denyWrite)
            ok = lock.share(DenyWriteByte);
        if (ok && denyRead)
            ok = lock.share(DenyReadByte);
        lock.unlockMutex();
        if (!ok) {
            lock.release();
            Errors::set(Errors::FileLocked);
            return false;
        }
        return true;
    }

    // Exclusive use of a closed file (create, rebuild): nobody else may have it open.
    bool takeExclusive()
    {
        if (!lock.attach(name, true)) {
            Errors::set(Errors::AccessDenied);
            return false;
        }
        return lock.takeSole();
    }

    // `alone`: no other process can write to the file meanwhile, so that other connections
    // of ours read what `conn` reads.
    int checkBeforeUse(const QString &path);
    int validate(sqlite3 *conn, bool alone);
    int checkSchemaIsOurs(sqlite3 *conn);
    int checkKeys(sqlite3 *conn, bool alone);
    void runCountJobs(sqlite3 *conn, std::vector<CountJob> &jobs, std::atomic<size_t> &next, KeyTally &tally) const;
    bool rebuildInPlace(sqlite3 *conn, bool alone);
    // What a rebuild found: the positions the keys name, the counter's last position, and
    // the report of what it kept.
    std::vector<qint64> known;
    qint64 lastPosition = 0;
    RebuildReport report;
    void noteKnownPositions(sqlite3 *conn);
    void reportRebuild(const std::vector<qint64> &kept);
    bool salvageRecords(sqlite3 *damaged, sqlite3 *fresh);
    bool keepAside(const QString &path);
    bool rebuildFile(sqlite3 *conn, const QString &path);
    bool createIndexes(sqlite3 *conn);
    bool needsUpgrade() const;
    bool upgradeKeys(sqlite3 *conn);
    bool stepCursor();
    bool seekCursor();
};

// Checks the file at `path` on a connection that changes nothing: 0, 47, 46, or 90 (set
// with its text). A log left beside a file that no opener of ours holds (a crash's, or one
// copied there with another file) is checked together with the file, in full, before any
// connection of ours can copy it into the file; both are set aside as copies first, and
// when the check fails they are put back as they were and the open fails in words.
int KeyedFile::Impl::checkBeforeUse(const QString &path)
{
    const QString log = path + QStringLiteral("-wal");
    const QString index = path + QStringLiteral("-shm");
    const bool strayLog = QFileInfo(log).size() > 0 && !lock.heldByOthers(OpenByte);
    const bool hadLog = QFileInfo::exists(log);
    const bool hadIndex = QFileInfo::exists(index);
    SetAside aside;
    if (strayLog && !aside.keep({path, log})) {
        Errors::setFileError(SQLITE_CANTOPEN,
                             QStringLiteral("a log of changes lies beside the file, and no copy of the two could be "
                                            "set aside before it is applied"));
        return Errors::FileSystemError;
    }
    sqlite3 *conn = nullptr;
    int rc = openChecking(QFile::encodeName(path), &conn);
    int result = 0;
    if (rc != SQLITE_OK) {
        const bool denied = (rc & 0xFF) == SQLITE_CANTOPEN || (rc & 0xFF) == SQLITE_PERM;
        if (denied) {
            result = Errors::AccessDenied;
        } else {
            setDriverError(conn, rc);
            result = Errors::FileSystemError;
        }
    } else {
        sqlite3_busy_timeout(conn, DefaultBusyMs);
        sqlite3_extended_result_codes(conn, 1);
        // Checked inside one read transaction so that a writer elsewhere cannot change the
        // file between the counts.
        if (exec(conn, QStringLiteral("BEGIN")) != SQLITE_OK) {
            setDriverError(conn, sqlite3_errcode(conn));
            result = Errors::FileSystemError;
        } else {
            result = validate(conn, soleWriter);
            QString found;
            if (result == 0 && strayLog && (logShortensFile(conn, path) || !checkPages(conn, found)))
                result = Errors::KeysMustBeRebuilt;
            exec(conn, QStringLiteral("COMMIT"));
        }
    }
    sqlite3_close_v2(conn);
    if (result != 0 && strayLog) {
        aside.restoreChanged();
        Errors::setFileError(SQLITE_NOTADB,
                             QStringLiteral("a log of changes lies beside it (%1) that does not make a sound collection "
                                            "with it; the log may belong to another file, or one of the two is "
                                            "damaged, so it was not applied")
                                 .arg(QFileInfo(log).fileName()));
        result = Errors::FileSystemError;
    }
    // A connection that reads a file in write-ahead mode makes its log and index files;
    // after a failed check nothing of the kind is left that was not there before.
    if (result != 0 && !lock.heldByOthers(OpenByte)) {
        if (!hadLog)
            QFile::remove(log);
        if (!hadIndex)
            QFile::remove(index);
    }
    return result;
}

// Every object of the file's schema must be one of ours: the table of the declaration as
// this store writes it, SQLite's counter of positions, and indexes of the table named as
// keys (whether each key's definition is right is the key check's matter). Anything else,
// a trigger, a view, another table or index, is 47: a file that runs SQL of its own or
// refuses records of the declaration is not a keyed file.
int KeyedFile::Impl::checkSchemaIsOurs(sqlite3 *conn)
{
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(conn, "SELECT type, name, tbl_name, sql FROM sqlite_schema", -1, &s, nullptr) != SQLITE_OK) {
        setDriverError(conn, sqlite3_errcode(conn));
        return Errors::FileSystemError;
    }
    const QString table = tableSql(decl);
    const QString counter = QStringLiteral("CREATE TABLE sqlite_sequence(name,seq)");
    bool haveTable = false;
    bool ours = true;
    int rc;
    while (ours && (rc = sqlite3_step(s)) == SQLITE_ROW) {
        const auto text = [s](int column) {
            return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, column)));
        };
        const QString type = text(0), name = text(1), tableName = text(2), sql = text(3);
        if (type == QLatin1String("table") && name == decl.label && tableName == decl.label && sql == table) {
            haveTable = true;
        } else if (type == QLatin1String("table") && name == QLatin1String("sqlite_sequence") && sql == counter) {
        } else if (PhotoTables::isOurs(type, name, tableName, sql)) {
        } else if (type == QLatin1String("index") && tableName == decl.label
                   && std::any_of(decl.keys.cbegin(), decl.keys.cend(), [&](const KeyDecl &k) { return k.name == name; })) {
        } else {
            ours = false;
        }
    }
    if (ours && rc != SQLITE_DONE) {
        setDriverError(conn, rc);
        sqlite3_finalize(s);
        return Errors::FileSystemError;
    }
    sqlite3_finalize(s);
    return ours && haveTable ? 0 : Errors::InvalidRecordDeclaration;
}

// Returns 0, 47 (not a file of this declaration) or 46 (keys damaged); 90 is set directly.
int KeyedFile::Impl::validate(sqlite3 *conn, bool alone)
{
    sqlite3_stmt *s = nullptr;
    int rc = sqlite3_prepare_v2(conn, "PRAGMA application_id", -1, &s, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(s);
    if (rc != SQLITE_ROW) {
        sqlite3_finalize(s);
        const int primary = sqlite3_errcode(conn) & 0xFF;
        if (primary == SQLITE_NOTADB)
            return Errors::InvalidRecordDeclaration;
        setDriverError(conn, rc);
        return Errors::FileSystemError;
    }
    const int appId = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    s = nullptr;
    int version = -1;
    if (sqlite3_prepare_v2(conn, "PRAGMA user_version", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        version = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    if (appId != ApplicationId || version != LayoutVersion)
        return Errors::InvalidRecordDeclaration;
    if (const int schema = checkSchemaIsOurs(conn))
        return schema;

    return checkKeys(conn, alone);
}

// Every key must exist as its index with its exact definition, and hold exactly the
// records it should: one pass over the table counts what each key ought to hold, and each
// index is counted on its own (a damaged index page fails that count).
int KeyedFile::Impl::checkKeys(sqlite3 *conn, bool alone)
{
    QHash<QString, QString> found;
    {
        sqlite3_stmt *s = nullptr;
        const char *sql = "SELECT name, sql FROM sqlite_schema WHERE type = 'index' AND tbl_name = ?1";
        if (sqlite3_prepare_v2(conn, sql, -1, &s, nullptr) != SQLITE_OK) {
            setDriverError(conn, sqlite3_errcode(conn));
            return Errors::FileSystemError;
        }
        const QByteArray label = decl.label.toUtf8();
        sqlite3_bind_text(s, 1, label.constData(), int(label.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(s) == SQLITE_ROW) {
            const auto *n = reinterpret_cast<const char *>(sqlite3_column_text(s, 0));
            const auto *q = reinterpret_cast<const char *>(sqlite3_column_text(s, 1));
            found.insert(QString::fromUtf8(n), q ? QString::fromUtf8(q) : QString());
        }
        sqlite3_finalize(s);
    }
    keyLayouts.assign(size_t(decl.keys.size()), CurrentKeyLayout);
    for (int k = 0; k < decl.keys.size(); ++k) {
        const KeyDecl &key = decl.keys.at(k);
        const auto it = found.constFind(key.name);
        if (it == found.constEnd() || !storedLayout(decl, key, *it, keyLayouts[size_t(k)]))
            return Errors::KeysMustBeRebuilt;
    }

    // What each key should hold, and what it holds. One pass over the table counts the
    // former; on a large file that no other process can change meanwhile, the table is
    // shared out in ranges of positions between a few connections that count at once,
    // and the keys' own counts go along.
    std::vector<CountJob> jobs;
    int threads = 1;
    if (alone)
        threads = int(qBound(1u, std::thread::hardware_concurrency(), MaxCountThreads));
    qint64 first = std::numeric_limits<qint64>::min();
    qint64 last = std::numeric_limits<qint64>::max();
    if (threads > 1) {
        const QByteArray u = (QStringLiteral("SELECT min(") + quoted(QLatin1String(PositionColumn)) + QStringLiteral("), max(")
                              + quoted(QLatin1String(PositionColumn)) + QStringLiteral(") FROM ") + quoted(decl.label))
                                 .toUtf8();
        sqlite3_stmt *s = nullptr;
        int rc = sqlite3_prepare_v2(conn, u.constData(), int(u.size()), &s, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(s);
        if (rc != SQLITE_ROW) {
            // The table itself cannot be read: a damaged file, not damaged keys.
            setDriverError(conn, sqlite3_errcode(conn));
            sqlite3_finalize(s);
            return Errors::FileSystemError;
        }
        // An empty table (no least position) is counted at once; the span is taken without
        // sign, since positions of another tool's making may lie anywhere.
        const bool empty = sqlite3_column_type(s, 0) != SQLITE_INTEGER;
        if (!empty) {
            first = sqlite3_column_int64(s, 0);
            last = sqlite3_column_int64(s, 1);
        }
        sqlite3_finalize(s);
        if (empty || quint64(last) - quint64(first) < quint64(ParallelCountSpan))
            threads = 1;
    }
    if (threads > 1) {
        // Two ranges a connection, so that one slowed down holds the others up less.
        const int ranges = threads * 2;
        const quint64 share = (quint64(last) - quint64(first)) / quint64(ranges) + 1;
        for (int r = 0; r < ranges; ++r) {
            CountJob job;
            job.from = qint64(quint64(first) + quint64(r) * share);
            job.to = r + 1 == ranges ? last : qint64(quint64(job.from) + share - 1);
            jobs.push_back(job);
        }
    } else {
        CountJob job;
        job.from = first;
        job.to = last;
        jobs.push_back(job);
    }
    for (int k = 0; k < decl.keys.size(); ++k) {
        CountJob job;
        job.key = k;
        jobs.push_back(job);
    }

    std::atomic<size_t> next{0};
    const KeyTally none(decl);
    std::vector<KeyTally> tallies(size_t(threads), none);
    std::vector<std::thread> helpers;
    const QByteArray file = sqlite3_db_filename(conn, "main");
    for (int t = 1; t < threads; ++t) {
        // Without a thread to be had, the jobs left are this connection's.
        try {
            helpers.emplace_back([this, &file, &jobs, &next, &tally = tallies[size_t(t)]] {
                // A helper that cannot connect leaves its share to the others.
                sqlite3 *helper = nullptr;
                if (openChecking(file, &helper) == SQLITE_OK) {
                    sqlite3_busy_timeout(helper, DefaultBusyMs);
                    if (sqlite3_exec(helper, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK) {
                        runCountJobs(helper, jobs, next, tally);
                        sqlite3_exec(helper, "COMMIT", nullptr, nullptr, nullptr);
                    }
                }
                sqlite3_close_v2(helper);
            });
        } catch (const std::system_error &) {
            break;
        }
    }
    runCountJobs(conn, jobs, next, tallies.front());
    for (std::thread &h : helpers)
        h.join();

    KeyTally &tally = tallies.front();
    for (size_t t = 1; t < tallies.size(); ++t) {
        tally.rows += tallies[t].rows;
        for (size_t k = 0; k < tally.held.size(); ++k)
            tally.held[k] += tallies[t].held[k];
    }
    for (const CountJob &job : jobs) {
        if (job.key < 0 && job.rc != SQLITE_OK) {
            // A failure of the tally is the table's own: a damaged file, not damaged keys.
            Errors::setFileError(job.driverCode, job.driverText);
            return Errors::FileSystemError;
        }
    }
    for (const CountJob &job : jobs)
        if (job.key >= 0 && (job.unreadable || job.entries != tally.held[size_t(job.key)]))
            return Errors::KeysMustBeRebuilt;
    return 0;
}

// Takes count jobs until none is left and does them on `conn`, inside its read
// transaction, adding what the table holds to `tally`.
void KeyedFile::Impl::runCountJobs(sqlite3 *conn, std::vector<CountJob> &jobs, std::atomic<size_t> &next,
                                   KeyTally &tally) const
{
    const int argc = int(tally.argTypes.size());
    const bool registered = sqlite3_create_function_v2(conn, TallyFunction, argc, SQLITE_UTF8, &tally, nullptr,
                                                       &KeyTally::step, &KeyTally::finish, nullptr)
        == SQLITE_OK;
    sqlite3_stmt *range = nullptr;
    for (size_t i; (i = next++) < jobs.size();) {
        CountJob &job = jobs[i];
        if (job.key < 0) {
            int rc = registered ? SQLITE_OK : sqlite3_errcode(conn);
            if (rc == SQLITE_OK && !range) {
                const QByteArray u = (QStringLiteral("SELECT ") + QLatin1String(TallyFunction) + QLatin1Char('(')
                                      + tally.columns.join(QLatin1Char(',')) + QStringLiteral(") FROM ")
                                      + quoted(decl.label) + QStringLiteral(" NOT INDEXED WHERE ")
                                      + quoted(QLatin1String(PositionColumn)) + QStringLiteral(" BETWEEN ?1 AND ?2"))
                                         .toUtf8();
                rc = sqlite3_prepare_v2(conn, u.constData(), int(u.size()), &range, nullptr);
            }
            if (rc == SQLITE_OK) {
                sqlite3_bind_int64(range, 1, job.from);
                sqlite3_bind_int64(range, 2, job.to);
                rc = sqlite3_step(range);
                sqlite3_reset(range);
                if (rc == SQLITE_ROW)
                    rc = SQLITE_OK;
            }
            if (rc != SQLITE_OK) {
                job.rc = rc;
                job.driverCode = sqlite3_extended_errcode(conn);
                job.driverText = QString::fromUtf8(sqlite3_errmsg(conn));
            }
            continue;
        }
        const KeyDecl &key = decl.keys.at(job.key);
        const QString cond = keyCondition(decl, key);
        QString sql = QStringLiteral("SELECT count(*) FROM ") + quoted(decl.label) + QStringLiteral(" INDEXED BY ")
            + quoted(key.name);
        if (!cond.isEmpty())
            sql += QStringLiteral(" WHERE ") + cond;
        sqlite3_stmt *s = nullptr;
        const QByteArray u = sql.toUtf8();
        if (sqlite3_prepare_v2(conn, u.constData(), int(u.size()), &s, nullptr) != SQLITE_OK) {
            job.unreadable = true;
        } else if (sqlite3_step(s) == SQLITE_ROW) {
            job.entries = sqlite3_column_int64(s, 0);
        }
        sqlite3_finalize(s);
    }
    sqlite3_finalize(range);
    if (registered)
        sqlite3_create_function_v2(conn, TallyFunction, argc, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
}

bool KeyedFile::Impl::createIndexes(sqlite3 *conn)
{
    for (const KeyDecl &key : decl.keys)
        if (exec(conn, indexSql(decl, key)) != SQLITE_OK)
            return false;
    keyLayouts.assign(size_t(decl.keys.size()), CurrentKeyLayout);
    return true;
}

// Rebuilds the keys of an earlier definition to the newest, all in one transaction. When
// that fails the file keeps its keys as they were, which read and write correctly.
bool KeyedFile::Impl::needsUpgrade() const
{
    return !std::all_of(keyLayouts.begin(), keyLayouts.end(), [](KeyLayout l) { return l == CurrentKeyLayout; });
}

bool KeyedFile::Impl::upgradeKeys(sqlite3 *conn)
{
    if (exec(conn, QStringLiteral("BEGIN IMMEDIATE")) != SQLITE_OK)
        return false;
    bool ok = true;
    for (int k = 0; k < decl.keys.size() && ok; ++k) {
        if (keyLayouts[size_t(k)] == CurrentKeyLayout)
            continue;
        const KeyDecl &key = decl.keys.at(k);
        ok = exec(conn, QStringLiteral("DROP INDEX ") + quoted(key.name)) == SQLITE_OK
            && exec(conn, indexSql(decl, key)) == SQLITE_OK;
    }
    ok = ok && exec(conn, QStringLiteral("COMMIT")) == SQLITE_OK;
    if (!ok) {
        exec(conn, QStringLiteral("ROLLBACK"));
        return false;
    }
    keyLayouts.assign(size_t(decl.keys.size()), CurrentKeyLayout);
    return true;
}

// Positions the cursor statement after the last row read (or at the start).
bool KeyedFile::Impl::seekCursor()
{
    cursor = nullptr;
    holdRead();
    if (readKey == -1) {
        Stmt &st = readStarted ? seqAfter : seqFirst;
        QString sql = selectFrom();
        if (readStarted)
            sql += QStringLiteral(" WHERE ") + quoted(QLatin1String(PositionColumn)) + QStringLiteral(" > ?1");
        sql += QStringLiteral(" ORDER BY ") + quoted(QLatin1String(PositionColumn));
        sqlite3_stmt *s = prepare(st, [&] { return sql; });
        if (!s)
            return false;
        sqlite3_reset(s);
        if (readStarted)
            sqlite3_bind_int64(s, 1, lastPos);
        cursor = s;
    } else {
        const KeyDecl &key = decl.keys.at(readKey);
        Stmt &st = readStarted ? keyAfter[size_t(readKey)] : keyFirst[size_t(readKey)];
        if (!st.s) {
            // Keys of an earlier definition (a reader's) are read in the newest order all
            // the same: SQLite sorts the records instead of following the index.
            const QStringList terms = orderTerms(decl, key, CurrentKeyLayout);
            const bool indexed = keyLayouts[size_t(readKey)] == CurrentKeyLayout;
            QStringList conds;
            const QString cond = keyCondition(decl, key);
            if (!cond.isEmpty())
                conds << cond;
            if (readStarted) {
                // The lone bound on the first component lets the index seek; the row value
                // then skips the rows up to and including the last one read.
                conds << terms.first() + QStringLiteral(" >= ?1");
                QStringList params;
                for (int i = 0; i <= terms.size(); ++i)
                    params << QStringLiteral("?%1").arg(i + 1);
                conds << QLatin1Char('(') + terms.join(QStringLiteral(", ")) + QStringLiteral(", ")
                        + quoted(QLatin1String(PositionColumn)) + QStringLiteral(") > (") + params.join(QStringLiteral(", "))
                        + QLatin1Char(')');
            }
            QString sql = selectFrom();
            if (indexed)
                sql += QStringLiteral(" INDEXED BY ") + quoted(key.name);
            if (!conds.isEmpty())
                sql += QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
            sql += QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", ")) + QStringLiteral(", ")
                + quoted(QLatin1String(PositionColumn));
            if (!prepare(st, [&] { return sql; }))
                return false;
        }
        sqlite3_stmt *s = st.s;
        sqlite3_reset(s);
        if (readStarted) {
            int p = 1;
            for (const KeyValue &v : lastKey) {
                if (v.isText)
                    sqlite3_bind_text(s, p, v.text.isEmpty() ? "" : v.text.constData(), int(v.text.size()), SQLITE_TRANSIENT);
                else
                    sqlite3_bind_int64(s, p, v.number);
                ++p;
            }
            sqlite3_bind_int64(s, p, lastPos);
        }
        cursor = s;
    }
    cursorWrites = writes;
    return true;
}

// Reads the next row of the cursor into the buffer; false with the error set.
bool KeyedFile::Impl::stepCursor()
{
    if (!cursor || cursorWrites != writes) {
        if (!seekCursor()) {
            setDriverError(db, sqlite3_errcode(db));
            return false;
        }
    }
    const int rc = sqlite3_step(cursor);
    if (rc == SQLITE_DONE) {
        sqlite3_reset(cursor);
        cursor = nullptr;
        haveCurrent = false;
        Errors::set(Errors::RecordNotAvailable);
        return false;
    }
    if (rc != SQLITE_ROW) {
        setDriverError(db, rc);
        sqlite3_reset(cursor);
        cursor = nullptr;
        return false;
    }
    lastPos = sqlite3_column_int64(cursor, 0);
    if (readKey >= 0) {
        const QVector<int> fields = orderedFields(decl.keys.at(readKey), CurrentKeyLayout);
        lastKey.resize(size_t(fields.size()));
        for (size_t i = 0; i < lastKey.size(); ++i) {
            const int c = fields.at(qsizetype(i));
            KeyValue &v = lastKey[i];
            v.isText = decl.fields.at(c).type == FieldType::String;
            if (v.isText) {
                int bytes = 0;
                const char *t = columnText(cursor, c + 1, bytes);
                v.text.resize(bytes);
                if (bytes > 0)
                    std::memcpy(v.text.data(), t, size_t(bytes));
            } else {
                v.number = sqlite3_column_int64(cursor, c + 1);
            }
        }
    }
    readStarted = true;
    readRow(cursor);
    pos = lastPos;
    haveCurrent = true;
    currentGone = false;
    Errors::clear();
    return true;
}

void registerKeyCollations(sqlite3 *db) { registerCollations(db); }

KeyedFile::KeyedFile(const FileDecl &decl, RecordAccess &buffer) : d(std::make_unique<Impl>(decl, buffer)) {}

KeyedFile::~KeyedFile() { d->closeDb(); }

const FileDecl &KeyedFile::declaration() const { return d->decl; }

void KeyedFile::setName(const QString &path) { d->name = path; }

QString KeyedFile::name() const { return d->name; }

bool KeyedFile::isOpen() const { return d->db != nullptr; }

int KeyedFile::openMode() const { return d->mode; }

void KeyedFile::create()
{
    if (d->db) {
        Errors::set(Errors::FileAlreadyOpen);
        return;
    }
    const QString path = clippedPath(d->name);
    if (path.isEmpty()) {
        Errors::set(Errors::FileNotFound);
        return;
    }
    const QFileInfo info(path);
    if (!info.absoluteDir().exists()) {
        Errors::set(Errors::PathNotFound);
        return;
    }
    if (info.isDir()) {
        Errors::set(Errors::AccessDenied);
        return;
    }
    const QString saved = d->name;
    d->name = path;
    if (!d->takeExclusive())
        return;

    // Built beside the target under a private name, then moved over it: a failure leaves
    // an old file as it was.
    QTemporaryFile tmp(info.absoluteDir().filePath(info.fileName() + QStringLiteral(".new-XXXXXX")));
    if (!tmp.open()) {
        d->lock.release();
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
    if (ok) {
        ok = replaceFile(tmpPath, path);
    }
    if (!ok) {
        QFile::remove(tmpPath);
        removeSideFiles(tmpPath);
    }
    d->lock.release();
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
    const QString path = clippedPath(d->name);
    if (!checkExists(path))
        return;
    const QString saved = d->name;
    d->name = path;
    const int access = mode & 0x0F;
    const bool write = access == 1 || access == 2;
    const bool ok = d->takeShareLocks(mode, write);
    d->name = saved;
    if (!ok)
        return;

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
    d->startPageCheck();
    // Keys of an earlier definition get the newest one, a write that waits for the check
    // as every write does; the file opens all the same when that fails or finds damage.
    if (write && d->needsUpgrade() && d->checkSound())
        d->upgradeKeys(db);
    Errors::clear();
}

KeyedFile::Soundness KeyedFile::soundness() const { return Soundness(d->soundness.load()); }

QString KeyedFile::damage() const
{
    return d->soundness == int(Soundness::Damaged) ? d->damageFound : QString();
}

void KeyedFile::waitForCheck() { d->finishPageCheck(); }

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
    const QString source = clippedPath(d->name);
    const QString dest = clippedPath(target);
    if (dest.isEmpty()) {
        Errors::set(Errors::FileNotFound);
        return;
    }
    const QFileInfo destInfo(dest);
    if (!destInfo.absoluteDir().exists()) {
        Errors::set(Errors::PathNotFound);
        return;
    }
    if (destInfo.isDir()) {
        Errors::set(Errors::AccessDenied);
        return;
    }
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
    if (ok) {
        ok = replaceFile(tmpPath, dest);
    }
    if (!ok) {
        QFile::remove(tmpPath);
        removeSideFiles(tmpPath);
        return;
    }
    Errors::clear();
}

// One number of the file, or `otherwise` when it cannot be read.
qint64 readNumber(sqlite3 *conn, const QString &sql, qint64 otherwise)
{
    sqlite3_stmt *s = nullptr;
    const QByteArray u = sql.toUtf8();
    qint64 n = otherwise;
    if (sqlite3_prepare_v2(conn, u.constData(), int(u.size()), &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW
        && sqlite3_column_type(s, 0) != SQLITE_NULL)
        n = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    return n;
}

// The positions that the file's keys name, as far as each can be read, and the last
// position its counter holds: what a rebuild should find in the table.
void KeyedFile::Impl::noteKnownPositions(sqlite3 *conn)
{
    known.clear();
    const QString table = quoted(decl.label);
    lastPosition = readNumber(conn, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = '%1'")
                                        .arg(QString(decl.label).replace(QLatin1Char('\''), QLatin1String("''"))),
                              0);
    for (const KeyDecl &key : decl.keys) {
        const QByteArray u = (QStringLiteral("SELECT ") + quoted(QLatin1String(PositionColumn)) + QStringLiteral(" FROM ")
                              + table + QStringLiteral(" INDEXED BY ") + quoted(key.name))
                                 .toUtf8();
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(conn, u.constData(), int(u.size()), &s, nullptr) == SQLITE_OK)
            while (sqlite3_step(s) == SQLITE_ROW)
                known.push_back(sqlite3_column_int64(s, 0));
        sqlite3_finalize(s);
    }
    std::sort(known.begin(), known.end());
    known.erase(std::unique(known.begin(), known.end()), known.end());
    // A damaged key page can name positions that were never given out.
    if (lastPosition > 0)
        known.erase(std::upper_bound(known.begin(), known.end(), lastPosition), known.end());
}

// Counts what the rebuild kept against what the keys named: `kept` in position order.
void KeyedFile::Impl::reportRebuild(const std::vector<qint64> &kept)
{
    report.kept = qint64(kept.size());
    std::vector<qint64> missing;
    std::set_difference(known.begin(), known.end(), kept.begin(), kept.end(), std::back_inserter(missing));
    report.unreadable = qint64(missing.size());
}

// Copies every record that can be read from the damaged file's table into the fresh
// file's, in position order. A scan that meets an unreadable page goes on from the next
// position the keys name that can be read by itself, so one damaged page costs only the
// records on it.
bool KeyedFile::Impl::salvageRecords(sqlite3 *damaged, sqlite3 *fresh)
{
    const QString table = quoted(decl.label);
    const QString position = quoted(QLatin1String(PositionColumn));
    const QByteArray scanSql = (QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" NOT INDEXED WHERE ") + position
                                + QStringLiteral(" >= ?1 ORDER BY ") + position)
                                   .toUtf8();
    const QByteArray probeSql =
        (QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ") + position + QStringLiteral(" = ?1")).toUtf8();
    QStringList params;
    for (int i = 0; i <= decl.fields.size(); ++i)
        params << QStringLiteral("?%1").arg(i + 1);
    const QByteArray insertSql =
        (QStringLiteral("INSERT INTO ") + table + QStringLiteral(" VALUES (") + params.join(QLatin1Char(',')) + QLatin1Char(')'))
            .toUtf8();
    Stmt scan, probe, insert;
    if (sqlite3_prepare_v2(damaged, scanSql.constData(), -1, &scan.s, nullptr) != SQLITE_OK
        || sqlite3_prepare_v2(damaged, probeSql.constData(), -1, &probe.s, nullptr) != SQLITE_OK
        || sqlite3_prepare_v2(fresh, insertSql.constData(), -1, &insert.s, nullptr) != SQLITE_OK)
        return false;
    const int columns = int(decl.fields.size()) + 1;
    std::vector<qint64> kept;
    qint64 from = std::numeric_limits<qint64>::min();
    for (;;) {
        sqlite3_bind_int64(scan.s, 1, from);
        // The last position the scan reached, or where it started when it reached none.
        qint64 reached = from;
        int rc;
        while ((rc = sqlite3_step(scan.s)) == SQLITE_ROW) {
            reached = sqlite3_column_int64(scan.s, 0);
            for (int i = 0; i < columns; ++i)
                sqlite3_bind_value(insert.s, i + 1, sqlite3_column_value(scan.s, i));
            const int inserted = sqlite3_step(insert.s);
            sqlite3_reset(insert.s);
            if (inserted != SQLITE_DONE)
                return false;
            kept.push_back(reached);
        }
        sqlite3_reset(scan.s);
        if (rc == SQLITE_DONE)
            break;
        if ((rc & 0xFF) != SQLITE_CORRUPT && (rc & 0xFF) != SQLITE_IOERR && (rc & 0xFF) != SQLITE_NOTADB)
            return false;
        // Past the unreadable page: the next position the keys name that reads alone.
        bool found = false;
        for (auto next = std::upper_bound(known.begin(), known.end(), reached); next != known.end() && !found; ++next) {
            sqlite3_bind_int64(probe.s, 1, *next);
            found = sqlite3_step(probe.s) == SQLITE_ROW;
            sqlite3_reset(probe.s);
            if (found)
                from = *next;
        }
        if (!found)
            break;
    }
    reportRebuild(kept);
    if (!kept.empty())
        lastPosition = qMax(lastPosition, kept.back());
    return true;
}

// Rebuilds the keys in place: every index of the table (ours, damaged or foreign) is
// dropped and the declared ones are built from the table, in one transaction.
bool KeyedFile::Impl::rebuildInPlace(sqlite3 *conn, bool alone)
{
    if (exec(conn, QStringLiteral("BEGIN IMMEDIATE")) != SQLITE_OK) {
        setDriverError(conn, sqlite3_errcode(conn));
        return false;
    }
    QStringList names;
    sqlite3_stmt *s = nullptr;
    const QByteArray label = decl.label.toUtf8();
    if (sqlite3_prepare_v2(conn, "SELECT name FROM sqlite_schema WHERE type = 'index' AND tbl_name = ?1 AND sql IS NOT NULL",
                           -1, &s, nullptr)
        == SQLITE_OK) {
        sqlite3_bind_text(s, 1, label.constData(), int(label.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(s) == SQLITE_ROW)
            names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
    }
    sqlite3_finalize(s);
    bool ok = true;
    for (const QString &n : names)
        ok = ok && exec(conn, QStringLiteral("DROP INDEX ") + quoted(n)) == SQLITE_OK;
    ok = ok && createIndexes(conn) && exec(conn, QStringLiteral("COMMIT")) == SQLITE_OK;
    if (!ok) {
        setDriverError(conn, sqlite3_errcode(conn));
        exec(conn, QStringLiteral("ROLLBACK"));
        return false;
    }
    exec(conn, QStringLiteral("BEGIN"));
    const int check = checkKeys(conn, alone);
    exec(conn, QStringLiteral("COMMIT"));
    return check == 0;
}

// Rebuilds the whole file from its table when its index pages are too damaged to drop: the
// records go into a new file beside it, the keys are built there, and the new file takes
// the old one's place. `conn` is closed on return.
bool KeyedFile::Impl::rebuildFile(sqlite3 *conn, const QString &path)
{
    const QFileInfo info(path);
    QTemporaryFile tmp(info.absoluteDir().filePath(info.fileName() + QStringLiteral(".rebuild-XXXXXX")));
    if (!tmp.open()) {
        sqlite3_close_v2(conn);
        Errors::set(Errors::AccessDenied);
        return false;
    }
    const QString tmpPath = tmp.fileName();
    tmp.close();
    QFile::remove(tmpPath);
    sqlite3 *fresh = nullptr;
    bool ok = connect(QFile::encodeName(tmpPath), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &fresh) == SQLITE_OK;
    if (ok) {
        ok = exec(fresh, QStringLiteral("PRAGMA page_size = %3; PRAGMA application_id = %1; PRAGMA user_version = %2")
                             .arg(ApplicationId)
                             .arg(LayoutVersion)
                             .arg(PageSize))
                == SQLITE_OK
            && exec(fresh, tableSql(decl)) == SQLITE_OK;
        if (!ok)
            setDriverError(fresh, sqlite3_errcode(fresh));
        sqlite3_close_v2(fresh);
        fresh = nullptr;
    }
    // Only the table, its position counter and the photos that can be read are taken from
    // the damaged file, on its own connection: an unreadable page there ends that read, not
    // the new file's transaction.
    if (ok) {
        ok = connect(QFile::encodeName(tmpPath), SQLITE_OPEN_READWRITE, &fresh) == SQLITE_OK
            && exec(fresh, QStringLiteral("BEGIN")) == SQLITE_OK && salvageRecords(conn, fresh)
            && exec(fresh, QStringLiteral("DELETE FROM sqlite_sequence")) == SQLITE_OK
            && exec(fresh, QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES ('%1', %2)")
                               .arg(QString(decl.label).replace(QLatin1Char('\''), QLatin1String("''")))
                               .arg(lastPosition))
                == SQLITE_OK
            && createIndexes(fresh) && PhotoTables::salvage(conn, fresh) && exec(fresh, QStringLiteral("COMMIT")) == SQLITE_OK
            && exec(fresh, QStringLiteral("PRAGMA journal_mode = WAL")) == SQLITE_OK;
        if (!ok)
            setDriverError(fresh, sqlite3_errcode(fresh));
        if (sqlite3_close(fresh) != SQLITE_OK)
            ok = false;
    }
    sqlite3_close_v2(conn);
    if (ok) {
        ok = replaceFile(tmpPath, path);
    }
    if (!ok) {
        QFile::remove(tmpPath);
        removeSideFiles(tmpPath);
    }
    return ok;
}

void KeyedFile::buildKeys()
{
    const QString path = clippedPath(d->name);
    if (d->db) {
        if (!d->checkWritable())
            return;
        if (d->transaction) {
            Errors::set(Errors::TransactionActive);
            return;
        }
        d->releaseRead();
        d->finalizeAll();
        ++d->writes;
        if (d->rebuildInPlace(d->db, d->soleWriter))
            Errors::clear();
        return;
    }
    if (!checkExists(path))
        return;
    const QString saved = d->name;
    d->name = path;
    const bool sole = d->takeExclusive();
    d->name = saved;
    if (!sole)
        return;
    d->report = RebuildReport();
    sqlite3 *conn = nullptr;
    int rc = openChecking(QFile::encodeName(path), &conn);
    // The table must be a table of this declaration; its keys are rebuilt, and a table with
    // damaged pages gives up what can be read of it.
    int check = Errors::FileSystemError;
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(conn, DefaultBusyMs);
        exec(conn, QStringLiteral("BEGIN"));
        check = d->validate(conn, true);
        exec(conn, QStringLiteral("COMMIT"));
        if (check == Errors::FileSystemError && (Errors::fileCode() & 0xFF) == SQLITE_CORRUPT)
            check = Errors::KeysMustBeRebuilt;
    } else {
        setDriverError(conn, rc);
    }
    sqlite3_close_v2(conn);
    conn = nullptr;
    if (check != Errors::InvalidRecordDeclaration && check != Errors::FileSystemError && !d->keepAside(path))
        check = Errors::FileSystemError;
    if (check != Errors::InvalidRecordDeclaration && check != Errors::FileSystemError) {
        rc = connect(QFile::encodeName(path), SQLITE_OPEN_READWRITE, &conn);
        if (rc != SQLITE_OK) {
            setDriverError(conn, rc);
            check = Errors::FileSystemError;
        } else {
            sqlite3_busy_timeout(conn, DefaultBusyMs);
            d->noteKnownPositions(conn);
        }
    }
    if (check == Errors::InvalidRecordDeclaration || check == Errors::FileSystemError) {
        sqlite3_close_v2(conn);
        if (check == Errors::InvalidRecordDeclaration) {
            Errors::set(check);
            d->lock.releaseAndRemove();
        } else {
            d->lock.release();
        }
        return;
    }
    // A new file of every record that can be read: it mends damage to the table's own pages
    // as well as to the keys.
    const bool ok = d->rebuildFile(conn, path);
    d->lock.release();
    if (ok)
        Errors::clear();
}

KeyedFile::RebuildReport KeyedFile::rebuildReport() const { return d->report; }

// Keeps a copy of the damaged file, and of a log beside it, under a name of its own beside
// it ("NAME-damaged-20261221-034500.TRV") before a rebuild changes anything; false with 90
// when no copy could be made.
bool KeyedFile::Impl::keepAside(const QString &path)
{
    const QFileInfo info(path);
    const QString stamp = Clock::current().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString aside;
    for (int n = 1; aside.isEmpty() || QFileInfo::exists(aside); ++n)
        aside = info.absoluteDir().filePath(info.completeBaseName() + QStringLiteral("-damaged-") + stamp
                                            + (n > 1 ? QStringLiteral("-%1").arg(n) : QString()) + suffix);
    const QString log = path + QStringLiteral("-wal");
    bool ok = QFile::copy(path, aside);
    if (ok && QFileInfo(log).size() > 0)
        ok = QFile::copy(log, aside + QStringLiteral("-wal"));
    if (!ok) {
        QFile::remove(aside);
        Errors::setFileError(SQLITE_CANTOPEN, QStringLiteral("no copy of the damaged file could be kept beside it"));
        return false;
    }
    report.keptAside = aside;
    return true;
}

qint64 KeyedFile::records()
{
    if (!d->checkOpen())
        return 0;
    d->holdRead();
    sqlite3_stmt *s = d->prepare(d->countStmt, [&] { return QStringLiteral("SELECT count(*) FROM ") + quoted(d->decl.label); });
    if (!s) {
        setDriverError(d->db, sqlite3_errcode(d->db));
        return 0;
    }
    const int rc = sqlite3_step(s);
    const qint64 n = rc == SQLITE_ROW ? sqlite3_column_int64(s, 0) : 0;
    sqlite3_reset(s);
    if (rc != SQLITE_ROW) {
        setDriverError(d->db, rc);
        return 0;
    }
    Errors::clear();
    return n;
}

QString KeyedFile::sendCommand(const QString &command)
{
    // Driver settings such as "Recover=10" or "QUICKSCAN=on" are accepted; this store
    // needs none of them.
    Q_UNUSED(command);
    Errors::clear();
    return QString();
}

void KeyedFile::setToStart()
{
    if (!d->checkOpen())
        return;
    d->readKey = -1;
    d->readStarted = false;
    d->cursor = nullptr;
    Errors::clear();
}

void KeyedFile::setKey(int keyIndex)
{
    if (!d->checkOpen())
        return;
    if (keyIndex < 0 || keyIndex >= d->decl.keys.size()) {
        Errors::set(Errors::RecordNotAvailable);
        d->readKey = -2;
        return;
    }
    d->readKey = keyIndex;
    d->readStarted = false;
    d->cursor = nullptr;
    Errors::clear();
}

void KeyedFile::next()
{
    if (!d->checkOpen())
        return;
    if (d->readKey < -1) {
        d->haveCurrent = false;
        Errors::set(Errors::RecordNotAvailable);
        return;
    }
    d->stepCursor();
}

void KeyedFile::get(qint64 position)
{
    if (!d->checkOpen())
        return;
    d->holdRead();
    sqlite3_stmt *s = d->prepare(d->getStmt, [&] {
        return d->selectFrom() + QStringLiteral(" WHERE ") + quoted(QLatin1String(PositionColumn)) + QStringLiteral(" = ?1");
    });
    if (!s) {
        setDriverError(d->db, sqlite3_errcode(d->db));
        return;
    }
    sqlite3_bind_int64(s, 1, position);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
        d->readRow(s);
        d->pos = position;
        d->haveCurrent = true;
        d->currentGone = false;
        Errors::clear();
    } else {
        // A failed get leaves no current record, so that a later put cannot rewrite the
        // record read before it.
        d->haveCurrent = false;
        if (rc == SQLITE_DONE)
            Errors::set(Errors::RecordNotFound);
        else
            setDriverError(d->db, rc);
    }
    sqlite3_reset(s);
}

void KeyedFile::add()
{
    if (!d->checkWritable())
        return;
    d->releaseRead();
    sqlite3_stmt *s = d->prepare(d->insertStmt, [&] {
        QStringList params;
        for (int i = 0; i < d->decl.fields.size(); ++i)
            params << QStringLiteral("?%1").arg(i + 1);
        const QString cols = d->columns.mid(d->columns.indexOf(QLatin1Char(',')) + 1);
        return QStringLiteral("INSERT INTO ") + quoted(d->decl.label) + QStringLiteral(" (") + cols
            + QStringLiteral(") VALUES (") + params.join(QLatin1Char(',')) + QLatin1Char(')');
    });
    if (!s) {
        setDriverError(d->db, sqlite3_errcode(d->db));
        return;
    }
    if (!d->startWrite())
        return;
    d->bindFields(s);
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    if (rc != SQLITE_DONE) {
        setDriverError(d->db, rc);
        d->finishWrite(false);
        return;
    }
    d->wrote();
    if (!d->changedOnly(1)) {
        d->refuseUnexpectedChange();
        return;
    }
    if (!d->finishWrite(true))
        return;
    d->pos = sqlite3_last_insert_rowid(d->db);
    d->haveCurrent = true;
    d->currentGone = false;
    Errors::clear();
}

void KeyedFile::put()
{
    if (!d->checkWritable())
        return;
    d->releaseRead();
    if (!d->haveCurrent) {
        Errors::set(d->currentGone ? Errors::RecordNotFound : Errors::RecordNotAvailable);
        return;
    }
    sqlite3_stmt *s = d->prepare(d->updateStmt, [&] {
        QStringList sets;
        for (int i = 0; i < d->decl.fields.size(); ++i)
            sets << quoted(d->decl.fields.at(i).name) + QStringLiteral(" = ?%1").arg(i + 1);
        return QStringLiteral("UPDATE ") + quoted(d->decl.label) + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "))
            + QStringLiteral(" WHERE ") + quoted(QLatin1String(PositionColumn))
            + QStringLiteral(" = ?%1").arg(d->decl.fields.size() + 1);
    });
    if (!s) {
        setDriverError(d->db, sqlite3_errcode(d->db));
        return;
    }
    if (!d->startWrite())
        return;
    d->bindFields(s);
    sqlite3_bind_int64(s, d->decl.fields.size() + 1, d->pos);
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    if (rc != SQLITE_DONE) {
        setDriverError(d->db, rc);
        d->finishWrite(false);
        return;
    }
    d->wrote();
    if (sqlite3_changes(d->db) == 0 && d->changedOnly(0) && !d->exists(d->pos)) {
        d->finishWrite(false);
        d->haveCurrent = false;
        d->currentGone = true;
        Errors::set(Errors::RecordNotFound);
        return;
    }
    if (!d->changedOnly(1)) {
        d->refuseUnexpectedChange();
        return;
    }
    if (!d->finishWrite(true))
        return;
    Errors::clear();
}

void KeyedFile::deleteRecord()
{
    if (!d->checkWritable())
        return;
    d->releaseRead();
    if (!d->haveCurrent) {
        Errors::set(d->currentGone ? Errors::RecordNotFound : Errors::RecordNotAvailable);
        return;
    }
    sqlite3_stmt *s = d->prepare(d->deleteStmt, [&] {
        return QStringLiteral("DELETE FROM ") + quoted(d->decl.label) + QStringLiteral(" WHERE ")
            + quoted(QLatin1String(PositionColumn)) + QStringLiteral(" = ?1");
    });
    if (!s) {
        setDriverError(d->db, sqlite3_errcode(d->db));
        return;
    }
    if (!d->startWrite())
        return;
    sqlite3_bind_int64(s, 1, d->pos);
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) {
        setDriverError(d->db, rc);
        d->finishWrite(false);
        return;
    }
    d->wrote();
    const bool existed = sqlite3_changes(d->db) > 0;
    if (!d->changedOnly(existed ? 1 : 0)) {
        d->refuseUnexpectedChange();
        return;
    }
    if (!d->finishWrite(true))
        return;
    d->haveCurrent = false;
    d->currentGone = true;
    if (!existed) {
        Errors::set(Errors::RecordNotFound);
        return;
    }
    Errors::clear();
}

qint64 KeyedFile::position() const { return d->pos; }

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

QString KeyedFile::StoredField::text() const
{
    if (bytes <= 0 || !utf8)
        return QString();
    QString t(bytes, Qt::Uninitialized);
    if (widenAscii(reinterpret_cast<const unsigned char *>(utf8), bytes, reinterpret_cast<char16_t *>(t.data())))
        return t;
    return QString::fromUtf8(utf8, bytes);
}

void KeyedFile::scan(const std::function<bool(qint64, const StoredField *)> &visit)
{
    QVector<int> every(d->decl.fields.size());
    std::iota(every.begin(), every.end(), 0);
    scan(every, visit);
}

void KeyedFile::scan(const QVector<int> &wanted, const std::function<bool(qint64, const StoredField *)> &visit)
{
    if (!d->checkOpen())
        return;
    d->holdRead();
    const int count = int(d->decl.fields.size());
    std::vector<int> read; // the fields read, in field order; column i + 1 is read[i]
    for (int i = 0; i < count; ++i)
        if (wanted.contains(i))
            read.push_back(i);
    // A statement of its own, so the sequential cursor and its position are untouched.
    QString sql = QStringLiteral("SELECT ") + quoted(QLatin1String(PositionColumn));
    for (int i : read)
        sql += QLatin1Char(',') + quoted(d->decl.fields.at(i).name);
    sql += QStringLiteral(" FROM ") + quoted(d->decl.label) + QStringLiteral(" ORDER BY ")
        + quoted(QLatin1String(PositionColumn));
    const QByteArray u = sql.toUtf8();
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(d->db, u.constData(), int(u.size()), &s, nullptr) != SQLITE_OK) {
        setDriverError(d->db, sqlite3_errcode(d->db));
        sqlite3_finalize(s);
        return;
    }
    // Fields not read stay empty: blank text, the number 0.
    std::vector<StoredField> fields(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        if (d->decl.fields.at(i).type == FieldType::String)
            fields[size_t(i)].utf8 = "";
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        for (size_t c = 0; c < read.size(); ++c) {
            const int i = read[c];
            StoredField &f = fields[size_t(i)];
            if (d->decl.fields.at(i).type == FieldType::String) {
                const char *t = columnText(s, int(c) + 1, f.bytes);
                f.utf8 = t ? t : "";
            } else {
                f.number = fitNumber(d->decl.fields.at(i).type, sqlite3_column_int64(s, int(c) + 1));
            }
        }
        if (!visit(sqlite3_column_int64(s, 0), fields.data())) {
            rc = SQLITE_DONE;
            break;
        }
    }
    if (rc != SQLITE_DONE)
        setDriverError(d->db, rc);
    else
        Errors::clear();
    sqlite3_finalize(s);
}

// --- What the bulk add (KeyedFileBulk.cpp) and the photos need of the open file -----------

sqlite3 *KeyedFile::photoConnection(bool forWriting)
{
    if (forWriting) {
        if (!d->checkWritable())
            return nullptr;
        d->releaseRead();
        ++d->writes;
    } else {
        if (!d->checkOpen())
            return nullptr;
        d->holdRead();
    }
    return d->db;
}

bool KeyedFile::execute(const QString &sql)
{
    if (!d->checkWritable())
        return false;
    d->releaseRead();
    ++d->writes;
    const int rc = exec(d->db, sql);
    if (rc != SQLITE_OK) {
        setDriverError(d->db, rc);
        return false;
    }
    return true;
}

QStringList KeyedFile::keyDefinitions() const
{
    QStringList sql;
    for (const KeyDecl &key : d->decl.keys)
        sql << indexSql(d->decl, key);
    return sql;
}

QStringList KeyedFile::keyRemovals() const
{
    QStringList sql;
    for (const KeyDecl &key : d->decl.keys)
        sql << QStringLiteral("DROP INDEX IF EXISTS ") + quoted(key.name);
    return sql;
}
