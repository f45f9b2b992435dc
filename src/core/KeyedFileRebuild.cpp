// The rebuild of a keyed file: its keys in place, or, when they or the table's pages are
// too damaged for that, every record that can be read into a new file that takes the old
// one's place; and putting a newly built file in place, which creating and copying share.
#include "KeyedFileImpl.h"

#include "Clock.h"
#include "Errors.h"
#include "Photos.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KeyedStore {

namespace {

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

// A file built under a private temporary name gets the permissions of a newly created file.
void setCreatedPermissions(const QString &path)
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(QFile::encodeName(path).constData(), 0666 & ~mask);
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

// A column's value as bytes: text as it is stored, numbers in decimal.
QByteArray columnBytes(sqlite3_stmt *s, int column)
{
    if (sqlite3_column_type(s, column) == SQLITE_INTEGER)
        return QByteArray::number(sqlite3_column_int64(s, column));
    const char *text = reinterpret_cast<const char *>(sqlite3_column_text(s, column));
    return text ? QByteArray(text, sqlite3_column_bytes(s, column)) : QByteArray();
}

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

} // namespace

// Puts the file `built` beside `path` in its place when it was built `whole` (replaceFile);
// else, or when that fails, removes it and its side files. Whether it took the place.
bool putInPlace(bool whole, const QString &built, const QString &path)
{
    if (whole && replaceFile(built, path))
        return true;
    QFile::remove(built);
    removeSideFiles(built);
    return false;
}

} // namespace KeyedStore

using namespace KeyedStore;

// The positions that the file's keys name, as far as each can be read, and the last
// position its counter holds: what a rebuild should find in the table.
void KeyedFile::Impl::noteKnownPositions(sqlite3 *conn)
{
    known.clear();
    const QString table = quoted(decl.label);
    lastPosition = readNumber(conn, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = '%1'")
                                        .arg(QString(decl.label).replace(QLatin1Char('\''), QLatin1String("''"))),
                              0);
    keyed.assign(size_t(decl.keys.size()), {});
    for (int k = 0; k < decl.keys.size(); ++k) {
        // Only the position and the key's own fields: SQLite reads them from the index
        // alone, so what the key held is read, not the table's row.
        const KeyDecl &key = decl.keys.at(k);
        QString sql = QStringLiteral("SELECT ") + quoted(QLatin1String(PositionColumn));
        for (int c : key.components)
            sql += QStringLiteral(", ") + quoted(decl.fields.at(c).name);
        sql += QStringLiteral(" FROM ") + table + QStringLiteral(" INDEXED BY ") + quoted(key.name);
        const QString cond = keyCondition(decl, key);
        if (!cond.isEmpty())
            sql += QStringLiteral(" WHERE ") + cond;
        const QByteArray u = sql.toUtf8();
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(conn, u.constData(), int(u.size()), &s, nullptr) == SQLITE_OK)
            while (sqlite3_step(s) == SQLITE_ROW) {
                const qint64 position = sqlite3_column_int64(s, 0);
                known.push_back(position);
                QByteArray values;
                for (int i = 0; i < key.components.size(); ++i)
                    values += columnBytes(s, i + 1) + '\0';
                keyed[size_t(k)][position] = values;
            }
        sqlite3_finalize(s);
    }
    std::sort(known.begin(), known.end());
    known.erase(std::unique(known.begin(), known.end()), known.end());
    // A damaged key page can name positions that were never given out.
    if (lastPosition > 0)
        known.erase(std::upper_bound(known.begin(), known.end(), lastPosition), known.end());
}

void KeyedFile::Impl::compareWithKeys(sqlite3_stmt *row)
{
    const qint64 position = sqlite3_column_int64(row, 0);
    QStringList seen; // a field of several keys is named once
    for (int k = 0; k < decl.keys.size(); ++k) {
        const auto it = keyed[size_t(k)].find(position);
        if (it == keyed[size_t(k)].end())
            continue;
        const QList<QByteArray> held = it->second.split('\0');
        const KeyDecl &key = decl.keys.at(k);
        for (int i = 0; i < key.components.size(); ++i) {
            const int field = key.components.at(i);
            const QByteArray kept = columnBytes(row, field + 1);
            const QString name = decl.fields.at(field).name;
            if (i < held.size() && kept != held.at(i) && !seen.contains(name)) {
                seen << name;
                report.differing.push_back(
                    {position, name, QString::fromUtf8(kept), QString::fromUtf8(held.at(i))});
            }
        }
    }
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
            compareWithKeys(scan.s);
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
            && createIndexes(fresh) && PhotoTables::salvage(conn, fresh, decl.label) && exec(fresh, QStringLiteral("COMMIT")) == SQLITE_OK
            && exec(fresh, QStringLiteral("PRAGMA journal_mode = WAL")) == SQLITE_OK;
        if (!ok)
            setDriverError(fresh, sqlite3_errcode(fresh));
        if (sqlite3_close(fresh) != SQLITE_OK)
            ok = false;
    }
    sqlite3_close_v2(conn);
    return putInPlace(ok, tmpPath, path);
}

void KeyedFile::buildKeys()
{
    const QString path = d->path();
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

void KeyedFile::removeLeftBuilds(const QString &folder, const QString &fileName)
{
    // QTemporaryFile's six letters and digits after the name and the kind of build.
    const QString name =
        fileName.isEmpty() ? QStringLiteral(".+\\.TRV") : QRegularExpression::escape(fileName);
    const QRegularExpression left(
        QStringLiteral("^%1\\.(new|rebuild)-[A-Za-z0-9]{6}(-journal|-wal|-shm|-lock)?$").arg(name),
        QRegularExpression::CaseInsensitiveOption);
    const QDir dir(folder);
    for (const QFileInfo &f : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        // Only plain files of ours: a link of that name is left alone.
        if (f.isSymLink() || !f.isFile() || !left.match(f.fileName()).hasMatch())
            continue;
        QFile::remove(f.absoluteFilePath());
    }
}

qint64 KeyedFile::RebuildReport::differingRecords() const
{
    qint64 n = 0;
    for (int i = 0; i < differing.size(); ++i)
        n += i == 0 || differing.at(i).position != differing.at(i - 1).position;
    return n;
}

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
