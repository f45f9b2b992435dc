// The checks of the keyed file store: the open's check of the marker and of every key
// against the table (shared out between threads on a large file), the check of a stray log
// with its file, and SQLite's full integrity check on a thread of its own after the open
// (for a file as a clean close left it, now and then beside the work instead).
#include "KeyedFileImpl.h"

#include "Errors.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <chrono>
#include <limits>
#include <system_error>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace KeyedStore {

namespace {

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

} // namespace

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

} // namespace KeyedStore

using namespace KeyedStore;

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
        // Each end on its own, from the table itself: SQLite then seeks both ends of the
        // table instead of scanning the smallest key, whose damage is not the table's.
        const QString position = quoted(QLatin1String(PositionColumn));
        const QString table = quoted(decl.label) + QStringLiteral(" NOT INDEXED");
        const QByteArray u =
            (QStringLiteral("SELECT (SELECT min(") + position + QStringLiteral(") FROM ") + table +
             QStringLiteral("), (SELECT max(") + position + QStringLiteral(") FROM ") + table +
             QLatin1Char(')'))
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

namespace
{

// The regular check's thread gives way to every other: the lowest processor priority and
// the disk only when nothing else wants it.
void giveWay()
{
    const auto self = id_t(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, self, 19);
    constexpr int WhoThread = 1, IdleClass = 3, ClassShift = 13;
    ::syscall(SYS_ioprio_set, WhoThread, int(self), IdleClass << ClassShift);
}

// The check reads every page several times over (each key against the table); with every
// page of the file in its cache it reads each from the disk once. A file larger than this
// is checked with this much.
constexpr qint64 CheckCacheBytes = qint64(512) << 20;
// The regular check runs beside the user's work, and slowly is fine.
constexpr qint64 RegularCheckCacheBytes = qint64(32) << 20;

void sizeCheckCache(sqlite3 *conn, const QByteArray &file, bool regular)
{
    const qint64 bytes = std::min(QFileInfo(QFile::decodeName(file)).size(),
                                  regular ? RegularCheckCacheBytes : CheckCacheBytes);
    exec(conn, QStringLiteral("PRAGMA cache_size = -%1").arg(std::max<qint64>(bytes >> 10, 2048)));
}

} // namespace

void KeyedFile::Impl::startPageCheck(bool regular)
{
    finishPageCheck();
    const QByteArray file = sqlite3_db_filename(db, "main");
    regularCheck = regular;
    checkEnded = 0;
    soundness = int(regular ? Soundness::Sound : Soundness::Checking);
    stopPageCheck = false;
    hurryCheck = false;
    checkRunning = true;
    const auto check = [this, file, regular] {
        const struct Ended {
            std::atomic<bool> &running;
            ~Ended() { running = false; }
        } ended{checkRunning};
        if (regular) {
            giveWay();
            std::unique_lock<std::mutex> hold(checkerMutex);
            if (checkerWake.wait_for(hold, std::chrono::milliseconds(RegularCheckDelayMs),
                                     [this] { return stopPageCheck || hurryCheck; }) &&
                stopPageCheck)
                return;
        }
        sqlite3 *conn = nullptr;
        QString found;
        bool sound = true;
        bool stopped = true;
        if (openChecking(file, &conn) == SQLITE_OK) {
            sqlite3_busy_timeout(conn, DefaultBusyMs);
            sizeCheckCache(conn, file, regular);
            {
                const std::lock_guard<std::mutex> hold(checkerMutex);
                stopped = stopPageCheck;
                checkerConn = stopped ? nullptr : conn;
            }
            if (!stopped)
                sound = checkPages(conn, found);
            const std::lock_guard<std::mutex> hold(checkerMutex);
            checkerConn = nullptr;
            stopped = stopped || stopPageCheck;
        }
        sqlite3_close_v2(conn);
        // The cache's pages go back to the system, not only to this thread's heap.
        ::malloc_trim(0);
        damageFound = found;
        if (sound && !stopped)
            checkEnded = QDateTime::currentSecsSinceEpoch();
        if (!sound)
            soundness = int(Soundness::Damaged);
        else if (!regular)
            soundness = int(Soundness::Sound);
    };
    try {
        pageChecker = std::thread(check);
    } catch (const std::system_error &) {
        if (!regular)
            check(); // no thread to be had: the open waits for the check
    }
}

void KeyedFile::Impl::finishPageCheck()
{
    if (pageChecker.joinable())
        pageChecker.join();
}

// Writes wait for the check of the open (not for the regular one); false with 46 once a
// check found damage.
bool KeyedFile::Impl::checkSound()
{
    if (!regularCheck)
        finishPageCheck();
    if (soundness == int(Soundness::Damaged)) {
        Errors::set(Errors::KeysMustBeRebuilt);
        return false;
    }
    return true;
}

KeyedFile::Soundness KeyedFile::soundness() const { return Soundness(d->soundness.load()); }

QString KeyedFile::damage() const
{
    return d->soundness == int(Soundness::Damaged) ? d->damageFound : QString();
}

void KeyedFile::waitForCheck()
{
    {
        const std::lock_guard<std::mutex> hold(d->checkerMutex);
        d->hurryCheck = true;
    }
    d->checkerWake.notify_all();
    d->finishPageCheck();
}

bool KeyedFile::checkedAtOpen() const
{
    return d->checkedAtOpen;
}

bool KeyedFile::checkingBesideWork() const
{
    return d->regularCheck && d->checkRunning;
}
