/*
 * Stores pictures beside the records of a keyed file, in two tables: one row per image, and one
 * link per record position and slot that names an image. Reads follow the link to the image and
 * treat a missing link or missing tables as an empty answer. The four editing calls each work
 * inside a savepoint, change links first and then drop an image once no link names it, since
 * several records may share one. The tables are made by the first put, not by reads or removals.
 * The schema check and the salvage of a damaged file rely on the same table texts.
 */
#include "Photos.h"

#include "Errors.h"

#include <sqlite3.h>

namespace {

// The tables as they are made; the open accepts them only with exactly this SQL.
const char *const ImageTableSql =
    "CREATE TABLE PHOTO (ID INTEGER PRIMARY KEY, FORMAT TEXT NOT NULL, WIDTH INTEGER NOT NULL, "
    "HEIGHT INTEGER NOT NULL, PREVIEW BLOB NOT NULL, IMAGE BLOB NOT NULL)";
// The primary key allows one image per slot, which the replacing insert in put relies on. WITHOUT
// ROWID also keeps the key from adding an index entry to sqlite_schema, which the schema check
// would refuse because it accepts only indexes on the record table.
const char *const LinkTableSql =
    "CREATE TABLE ENTRYPHOTO (POSITION INTEGER NOT NULL, SLOT INTEGER NOT NULL, PHOTO INTEGER NOT NULL, "
    "PRIMARY KEY (POSITION, SLOT)) WITHOUT ROWID";

void setDriverError(sqlite3 *db)
{
    // SQLite keeps only the latest error of a connection, so this has to run before any further
    // call on it, a rollback included.
    Errors::setFileError(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));
}

// One statement, finalized when it goes.
struct Statement {
    sqlite3_stmt *s = nullptr;
    Statement(sqlite3 *db, const QByteArray &sql)
    {
        // A failed prepare leaves the statement null; callers test for that before binding, and
        // finalizing null does nothing.
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &s, nullptr) != SQLITE_OK)
            s = nullptr;
    }
    ~Statement() { sqlite3_finalize(s); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    explicit operator bool() const { return s != nullptr; }
    // Parameters count from 1, while result columns count from 0. Returning the statement lets
    // binds and the step be chained.
    Statement &bind(int i, qint64 v)
    {
        sqlite3_bind_int64(s, i, v);
        return *this;
    }
    Statement &bind(int i, const QByteArray &v)
    {
        // A null pointer would bind SQL NULL, which the NOT NULL columns refuse, so a null array
        // is bound as a blob of zero length. SQLITE_STATIC makes no copy: the array must stay
        // alive and unchanged until the statement has stepped.
        sqlite3_bind_blob64(s, i, v.isNull() ? "" : v.constData(), sqlite3_uint64(v.size()), SQLITE_STATIC);
        return *this;
    }
    int step() { return sqlite3_step(s); }
    QByteArray blob(int column) const
    {
        const int bytes = sqlite3_column_bytes(s, column);
        // Copies the bytes, because SQLite's pointer is valid only until the next step or the
        // finalize.
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(s, column)), bytes);
    }
};

// Runs a statement that returns no rows.
bool run(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Asked for every entry a report prints, so it looks in the connection's parsed schema
// rather than preparing a query (the open's check allows nothing else of these names).
bool haveTables(sqlite3 *db)
{
    const auto exists = [db](const char *table) {
        // With no column name given, the call only tells whether the table exists.
        return sqlite3_table_column_metadata(db, "main", table, nullptr, nullptr, nullptr, nullptr,
                                             nullptr, nullptr) == SQLITE_OK;
    };
    return exists("PHOTO") && exists("ENTRYPHOTO");
}

bool makeTables(sqlite3 *db)
{
    return haveTables(db) || (run(db, ImageTableSql) && run(db, LinkTableSql));
}

// A write in a savepoint of its own: inside the store's transaction it is part of it,
// outside one it commits by itself; a write that fails is undone whole.
class PhotoWrite {
public:
    explicit PhotoWrite(sqlite3 *db) : db(db), started(db && run(db, "SAVEPOINT trv_photo"))
    {
        // A null connection also leaves the write unstarted, but sets no error here, so one set
        // earlier stays.
        if (db && !started)
            setDriverError(db);
    }
    bool ok() const { return started; }
    // Keeps the write when `keep`; false (with the error) when it was not kept.
    bool finish(bool keep)
    {
        if (!started)
            return false;
        // Cleared first so that the destructor does not end the same savepoint again.
        started = false;
        if (!keep) {
            const Errors::Saved error = Errors::save();
            // ROLLBACK TO undoes the changes but leaves the savepoint open; the RELEASE after it
            // closes it. The saved error is put back so the caller sees the cause of the failure.
            run(db, "ROLLBACK TO trv_photo");
            run(db, "RELEASE trv_photo");
            error.restore();
            return false;
        }
        // As the outermost savepoint this is the commit and can fail, for instance on a busy file.
        // The savepoint is then still open and has to be rolled back.
        if (!run(db, "RELEASE trv_photo")) {
            setDriverError(db);
            const Errors::Saved error = Errors::save();
            run(db, "ROLLBACK TO trv_photo");
            run(db, "RELEASE trv_photo");
            error.restore();
            return false;
        }
        Errors::clear();
        return true;
    }
    ~PhotoWrite()
    {
        // An early return that never reached finish undoes the write.
        if (started)
            finish(false);
    }
    PhotoWrite(const PhotoWrite &) = delete;
    PhotoWrite &operator=(const PhotoWrite &) = delete;

private:
    sqlite3 *db;
    bool started;
};

// The image a slot names; 0 when none.
qint64 imageOf(sqlite3 *db, qint64 position, int slot)
{
    Statement s(db, "SELECT PHOTO FROM ENTRYPHOTO WHERE POSITION = ?1 AND SLOT = ?2");
    if (!s)
        return 0;
    s.bind(1, position).bind(2, slot);
    // Zero can stand for no image because the ids SQLite assigns here start at 1. A failed lookup
    // gives 0 too.
    return s.step() == SQLITE_ROW ? sqlite3_column_int64(s.s, 0) : 0;
}

// Drops the image when no slot names it any more.
bool dropIfUnnamed(sqlite3 *db, qint64 image)
{
    // Call it after the link is gone, or that link still counts. If records 3 and 7 both name
    // image 12, removing the link of 3 keeps the image and removing that of 7 deletes it. Deleting
    // nothing also counts as success.
    Statement s(db, "DELETE FROM PHOTO WHERE ID = ?1 AND NOT EXISTS (SELECT 1 FROM ENTRYPHOTO WHERE PHOTO = ?1)");
    return s && s.bind(1, image).step() == SQLITE_DONE;
}

// Every slot of a record goes, and the images no other record names.
bool unlinkAll(sqlite3 *db, qint64 position)
{
    // The image ids are collected before the links go, as the links are the only way from a record
    // to its images. An image held in two slots is listed twice; its second drop finds nothing and
    // still succeeds.
    QVector<qint64> images;
    {
        Statement s(db, "SELECT PHOTO FROM ENTRYPHOTO WHERE POSITION = ?1");
        if (!s)
            return false;
        s.bind(1, position);
        while (s.step() == SQLITE_ROW)
            images << sqlite3_column_int64(s.s, 0);
    }
    Statement s(db, "DELETE FROM ENTRYPHOTO WHERE POSITION = ?1");
    if (!s || s.bind(1, position).step() != SQLITE_DONE)
        return false;
    for (qint64 image : images)
        if (!dropIfUnnamed(db, image))
            return false;
    return true;
}

QString quoted(QString identifier)
{
    // A quote inside a name is doubled, so a"b becomes "a""b" and stays one identifier.
    identifier.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}

} // namespace

// Reads, on the store's connection `db`, the named columns of the image a record shows in a
// slot into `take`; a file without photo tables, or a slot without one, reads nothing and
// is no error.
template <typename Take>
void readShown(sqlite3 *db, qint64 position, int slot, const char *columns, Take take)
{
    if (!db)
        return;
    if (haveTables(db)) {
        // The caller's lambda reads columns by number, so its indexes must match the order of this
        // list. Without a link the subquery yields NULL, which equals no ID, and the step ends
        // with no row.
        Statement s(db, QByteArray("SELECT ") + columns
                            + " FROM PHOTO WHERE ID = "
                              "(SELECT PHOTO FROM ENTRYPHOTO WHERE POSITION = ?1 AND SLOT = ?2)");
        if (!s) {
            setDriverError(db);
            return;
        }
        s.bind(1, position).bind(2, slot);
        const int rc = s.step();
        if (rc == SQLITE_ROW) {
            take(s);
        } else if (rc != SQLITE_DONE) {
            setDriverError(db);
            return;
        }
    }
    Errors::clear();
}

Photo Photos::read(qint64 position, int slot)
{
    Photo photo;
    readShown(file.photoConnection(false), position, slot, "FORMAT, WIDTH, HEIGHT, PREVIEW, IMAGE", [&photo](Statement &s) {
        photo.format = s.blob(0);
        photo.width = sqlite3_column_int(s.s, 1);
        photo.height = sqlite3_column_int(s.s, 2);
        photo.preview = s.blob(3);
        photo.image = s.blob(4);
    });
    return photo;
}

QByteArray Photos::readPreview(qint64 position, int slot)
{
    QByteArray preview;
    // Fetches the preview alone, so a list of thumbnails does not load the full images.
    readShown(file.photoConnection(false), position, slot, "PREVIEW", [&preview](Statement &s) { preview = s.blob(0); });
    return preview;
}

QVector<int> Photos::slotsOf(qint64 position)
{
    QVector<int> found;
    sqlite3 *db = file.photoConnection(false);
    if (!db)
        return found;
    if (haveTables(db)) {
        Statement s(db, "SELECT SLOT FROM ENTRYPHOTO WHERE POSITION = ?1 ORDER BY SLOT");
        if (!s) {
            setDriverError(db);
            return found;
        }
        s.bind(1, position);
        while (s.step() == SQLITE_ROW)
            found << sqlite3_column_int(s.s, 0);
    }
    Errors::clear();
    return found;
}

QVector<qint64> Photos::positions()
{
    QVector<qint64> found;
    sqlite3 *db = file.photoConnection(false);
    if (!db)
        return found;
    if (haveTables(db)) {
        // A record has one link per filled slot; DISTINCT lists it once, so slots 0 and 2 of
        // record 5 give a single 5.
        Statement s(db, "SELECT DISTINCT POSITION FROM ENTRYPHOTO ORDER BY POSITION");
        if (!s) {
            setDriverError(db);
            return found;
        }
        while (s.step() == SQLITE_ROW)
            found << sqlite3_column_int64(s.s, 0);
    }
    Errors::clear();
    return found;
}

void Photos::put(qint64 position, const Photo &photo, int slot)
{
    sqlite3 *db = file.photoConnection(true);
    PhotoWrite write(db);
    if (!write.ok())
        return;
    {
        Statement exists(db, (QStringLiteral("SELECT 1 FROM ") + quoted(file.declaration().label) + QStringLiteral(" WHERE POSITION = ?1"))
                                 .toUtf8());
        // A picture is stored only for a position that exists in the record table. The error set
        // here survives the rollback in finish.
        if (!exists || exists.bind(1, position).step() != SQLITE_ROW) {
            Errors::set(Errors::RecordNotFound);
            write.finish(false);
            return;
        }
    }
    bool ok = makeTables(db);
    // Looked up before the link is replaced, since afterwards nothing would lead to the former
    // image.
    const qint64 old = ok ? imageOf(db, position, slot) : 0;
    qint64 image = 0;
    if (ok) {
        // A new image row is inserted even when the slot is filled, because another record may
        // share the old one. If the slot named 4 and the new row gets 9, the link moves to 9, and
        // 4 goes only when no other link names it.
        Statement s(db, "INSERT INTO PHOTO (FORMAT, WIDTH, HEIGHT, PREVIEW, IMAGE) VALUES (?1, ?2, ?3, ?4, ?5)");
        ok = s
            && s.bind(1, photo.format).bind(2, photo.width).bind(3, photo.height).bind(4, photo.preview).bind(5, photo.image).step()
                == SQLITE_DONE;
        image = sqlite3_last_insert_rowid(db);
    }
    if (ok) {
        Statement s(db, "INSERT OR REPLACE INTO ENTRYPHOTO (POSITION, SLOT, PHOTO) VALUES (?1, ?2, ?3)");
        ok = s && s.bind(1, position).bind(2, slot).bind(3, image).step() == SQLITE_DONE;
    }
    if (ok && old != 0)
        ok = dropIfUnnamed(db, old);
    // Taken before finish, whose rollback would overwrite the connection's error.
    if (!ok)
        setDriverError(db);
    write.finish(ok);
}

void Photos::remove(qint64 position, int slot)
{
    sqlite3 *db = file.photoConnection(true);
    // Without tables there is nothing to remove, and none are made. A null connection passes on to
    // the write, which does not start, so the call ends there.
    if (db && !haveTables(db)) {
        Errors::clear();
        return;
    }
    PhotoWrite write(db);
    if (!write.ok())
        return;
    const qint64 image = imageOf(db, position, slot);
    bool ok = true;
    if (image != 0) {
        Statement s(db, "DELETE FROM ENTRYPHOTO WHERE POSITION = ?1 AND SLOT = ?2");
        ok = s && s.bind(1, position).bind(2, slot).step() == SQLITE_DONE && dropIfUnnamed(db, image);
    }
    if (!ok)
        setDriverError(db);
    write.finish(ok);
}

void Photos::follow(qint64 from, qint64 to)
{
    sqlite3 *db = file.photoConnection(true);
    // Equal positions must stop here: clearing the target would otherwise delete the very links to
    // be copied.
    if (db && (from == to || !haveTables(db))) {
        Errors::clear();
        return;
    }
    PhotoWrite write(db);
    if (!write.ok())
        return;
    // The target is emptied first, or the copied slots could collide with its own. Images that the
    // source also names survive this.
    bool ok = unlinkAll(db, to);
    if (ok) {
        // Copies links, not images. If slot 0 of record 3 names image 12, following to 8 makes
        // slot 0 of 8 name 12 as well, and record 3 keeps its link.
        Statement s(db, "INSERT INTO ENTRYPHOTO (POSITION, SLOT, PHOTO) "
                        "SELECT ?2, SLOT, PHOTO FROM ENTRYPHOTO WHERE POSITION = ?1");
        ok = s && s.bind(1, from).bind(2, to).step() == SQLITE_DONE;
    }
    if (!ok)
        setDriverError(db);
    write.finish(ok);
}

void Photos::removeAll(qint64 position)
{
    sqlite3 *db = file.photoConnection(true);
    if (db && !haveTables(db)) {
        Errors::clear();
        return;
    }
    PhotoWrite write(db);
    if (!write.ok())
        return;
    const bool ok = unlinkAll(db, position);
    if (!ok)
        setDriverError(db);
    write.finish(ok);
}

namespace PhotoTables {

bool isOurs(const QString &type, const QString &name, const QString &tableName, const QString &sql)
{
    if (type != QLatin1String("table") || name != tableName)
        return false;
    // The stored text must match to the character, so editing either table text makes files that
    // already hold photo tables fail the schema check.
    return (name == QLatin1String("PHOTO") && sql == QLatin1String(ImageTableSql))
        || (name == QLatin1String("ENTRYPHOTO") && sql == QLatin1String(LinkTableSql));
}

bool salvage(sqlite3 *damaged, sqlite3 *fresh, const QString &table)
{
    if (!haveTables(damaged))
        return true;
    if (!makeTables(fresh))
        return false;
    // Row by row, as far as each table reads; links whose image was lost go after.
    for (const char *table : {"PHOTO", "ENTRYPHOTO"}) {
        Statement from(damaged, QByteArray("SELECT * FROM ") + table);
        if (!from)
            continue;
        const int columns = sqlite3_column_count(from.s);
        // One placeholder per column: the six of PHOTO give (?,?,?,?,?,?). OR IGNORE skips a row
        // whose key is already there instead of ending the salvage.
        QByteArray insert = QByteArray("INSERT OR IGNORE INTO ") + table + " VALUES (?";
        for (int i = 1; i < columns; ++i)
            insert += ",?";
        insert += ')';
        Statement to(fresh, insert);
        if (!to)
            return false;
        // A read error ends the loop just as the last row does, and the rows copied so far stay.
        // Ids are copied unchanged, so links still match their images.
        while (from.step() == SQLITE_ROW) {
            for (int i = 0; i < columns; ++i)
                sqlite3_bind_value(to.s, i + 1, sqlite3_column_value(from.s, i));
            if (to.step() != SQLITE_DONE)
                return false;
            // A stepped statement must be reset before it can take new values.
            sqlite3_reset(to.s);
        }
    }
    // Links of records that could not be read go, and images no link names.
    const QByteArray unsalvaged =
        (QStringLiteral("DELETE FROM ENTRYPHOTO WHERE POSITION NOT IN (SELECT POSITION FROM ") + quoted(table) + QLatin1Char(')'))
            .toUtf8();
    // The records must already be in the fresh table, as links to absent positions are deleted.
    // Images are pruned last, because both link deletions can leave some unnamed.
    return run(fresh, unsalvaged.constData())
        && run(fresh, "DELETE FROM ENTRYPHOTO WHERE PHOTO NOT IN (SELECT ID FROM PHOTO)")
        && run(fresh, "DELETE FROM PHOTO WHERE ID NOT IN (SELECT PHOTO FROM ENTRYPHOTO)");
}

} // namespace PhotoTables
