// The records of a keyed file: reading in record or key order and by position, the scan
// over the whole file, and adding, rewriting and deleting, each write checked for what it
// changed.
#include "KeyedFileImpl.h"

#include "Errors.h"

#include <QChar>

#include <cstring>
#include <numeric>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace KeyedStore;

namespace {

// --- Stored text ---------------------------------------------------------------------

QString readText(const unsigned char *s, int bytes, int width)
{
    // A field stored with no bytes and a column with no text both read as an empty string, so
    // callers need no case for NULL.
    if (bytes <= 0 || !s)
        return QString();
    QString t = QString::fromUtf8(reinterpret_cast<const char *>(s), bytes);
    // The width counts UTF-16 units, not bytes or characters. Cutting between the two halves of a
    // surrogate pair would leave half a character: with width 3, "ab" plus one emoji is 4 units,
    // unit 2 is a high surrogate, so n drops to 2 and "ab" is returned.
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
    // Whole blocks of 16 only, so nothing is read or written past n. With n = 20 this runs once
    // and the plain loop below does the last 4.
    for (; k + 16 <= n; k += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + k));
        // The mask gathers the top bit of each byte, which UTF-8 sets in every byte of a non-ASCII
        // character; one set bit refuses the block.
        if (_mm_movemask_epi8(v) != 0)
            return false;
        // Pairing each byte with a zero byte gives the little-endian UTF-16 unit of the same
        // value: the low eight bytes first, then the high eight.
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
    // Any bit of this mask set in a unit means that it is 0x80 or more.
    const __m128i high = _mm_set1_epi16(short(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    for (; k + 16 <= n; k += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k + 8));
        // Both halves are tested at once: OR-ing them keeps any offending bit, and a lane equals
        // zero after the mask only when both of its units are ASCII. All 16 mask bits set means
        // that all eight lanes passed.
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(_mm_or_si128(a, b), high), zero)) != 0xFFFF)
            return false;
        // The packing clamps values to 0..255, which changes nothing here because the test above
        // left only units below 0x80.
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
        // Storage that no other string shares is kept for the next record. A shared string is
        // replaced instead, which leaves the other holder's text alone.
        if (out.isDetached())
            out.resize(0);
        else
            out = QString();
        return;
    }
    // For ASCII, bytes and UTF-16 units are equal in number, so the string gets its exact size
    // before it is filled.
    if (out.size() != bytes)
        out.resize(bytes);
    // A refusal may come after part of the string was overwritten; that does no harm, since the
    // fallback below replaces the whole of it from the stored bytes.
    if (widenAscii(s, bytes, reinterpret_cast<char16_t *>(out.data()))) {
        // The cut needs no surrogate check, as ASCII text has no pairs.
        if (bytes > width)
            out.resize(width);
        return;
    }
    out = readText(s, bytes, width);
}

// The stored form of `text` into `out`: cut to the width, trailing blanks dropped, UTF-8.
void storeText(QByteArray &out, const QString &text, int width)
{
    // The cut comes before the trimming, so blanks that the cut leaves at the end go too: "ab  cd"
    // at width 4 becomes "ab  " and is stored as "ab". Text of blanks alone is stored empty.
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
    // The n bytes reserved fit only ASCII. Other text is encoded afresh from the same first n
    // units and may take more than n bytes.
    if (!narrowAscii(p, n, out.data()))
        out = QStringView(text).left(n).toUtf8();
}

// Brings a number into the range of its field by keeping the low bits, not by clamping: 300 in a
// Byte becomes 44, -1 becomes 255, and 2147483648 in a Long becomes -2147483648. It is applied on
// writing and on reading, so a value out of range in the file is wrapped the same way.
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

} // namespace

// Binds the buffer's fields to parameters 1..n (text from `scratch`, which stays as it
// is until the statement has run).
void KeyedFile::Impl::bindFields(sqlite3_stmt *s)
{
    // Sized before any pointer is taken, with one entry for each field: the text is bound without
    // a copy, so an entry must neither move nor change before the step.
    scratch.resize(size_t(decl.fields.size()));
    for (int i = 0; i < decl.fields.size(); ++i) {
        const FieldDecl &f = decl.fields.at(i);
        if (f.type == FieldType::String) {
            // A field with a string of its own in textFields is stored from that string, any other
            // from the buffer. readRow makes the same choice, so a value read and put back goes
            // through one place.
            QByteArray &t = scratch[size_t(i)];
            if (const QString *field = textFields[size_t(i)])
                storeText(t, *field, f.width);
            else
                storeText(t, buffer.text(i), f.width);
            // A null pointer would bind NULL; the literal makes sure that a blank field is stored
            // as text of length zero.
            sqlite3_bind_text(s, i + 1, t.isEmpty() ? "" : t.constData(), int(t.size()), SQLITE_STATIC);
        } else {
            sqlite3_bind_int64(s, i + 1, fitNumber(f.type, buffer.number(i)));
        }
    }
}

// Fills the buffer from a row whose column 0 is the position, then the fields.
void KeyedFile::Impl::readRow(sqlite3_stmt *s)
{
    // Column 0 is the position, so field i is found in column i + 1. Statements read through here
    // must list their columns as selectFrom does.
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

QString KeyedFile::Impl::selectFrom() const
{
    return QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ") + quoted(decl.label);
}

QString KeyedFile::Impl::insertSql() const
{
    QStringList params;
    for (int i = 0; i < decl.fields.size(); ++i)
        params << QStringLiteral("?%1").arg(i + 1);
    // Everything up to the first comma is the position column. Leaving it out of the insert lets
    // SQLite give the new record its position, and field i then matches parameter i + 1 as
    // bindFields numbers them.
    const QString cols = columns.mid(columns.indexOf(QLatin1Char(',')) + 1);
    return QStringLiteral("INSERT INTO ") + quoted(decl.label) + QStringLiteral(" (") + cols + QStringLiteral(") VALUES (")
        + params.join(QLatin1Char(',')) + QLatin1Char(')');
}

// Runs a statement that returns no rows. The result is taken before the reset, which makes the
// statement ready for its next use.
bool KeyedFile::Impl::runFixed(Stmt &st, const char *sql)
{
    sqlite3_stmt *s = prepare(st, [sql] { return QString::fromLatin1(sql); });
    const int rc = s ? sqlite3_step(s) : sqlite3_errcode(db);
    if (s)
        sqlite3_reset(s);
    return rc == SQLITE_DONE;
}

// Opens the savepoint that finishWrite must end, whether the write is kept or not. The change
// counter is read here so that changedOnly can measure this write alone.
bool KeyedFile::Impl::startWrite()
{
    if (!runFixed(savepointStmt, "SAVEPOINT trv_write")) {
        setDriverError(db, sqlite3_errcode(db));
        return false;
    }
    changesBefore = sqlite3_total_changes64(db);
    return true;
}

// The first count covers the rows the statement itself changed, the second also those changed by
// triggers and foreign key actions. An insert whose trigger adds a row elsewhere gives 1 and 2, so
// it does not pass for one record.
bool KeyedFile::Impl::changedOnly(int records) const
{
    return sqlite3_changes64(db) == records && sqlite3_total_changes64(db) - changesBefore == records;
}

// Keeps or undoes the write and ends its savepoint (outside a transaction that commits
// it); false with the driver's error when that fails.
bool KeyedFile::Impl::finishWrite(bool keep)
{
    // The caller may already have set the error that led to the undo. It is put back at the end,
    // unless ending the savepoint fails and sets an error of its own.
    const Errors::Saved before = Errors::save();
    // ROLLBACK TO undoes the changes but leaves the savepoint open, so the release below is needed
    // in both cases.
    if (!keep)
        runFixed(undoStmt, "ROLLBACK TO trv_write");
    if (!runFixed(releaseStmt, "RELEASE trv_write")) {
        setDriverError(db, sqlite3_errcode(db));
        // Outside a transaction the release is the commit, and a failed commit leaves SQLite's
        // implicit transaction open. It is rolled back here so that later calls do not run inside
        // it; a transaction begun by the caller is left for the caller to end.
        if (!transaction && !sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    before.restore();
    return keep;
}

// True only when the row was actually read: a failed prepare or step counts as not found, without
// an error being set.
bool KeyedFile::Impl::exists(qint64 position)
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

// The undo comes first because finishWrite restores or sets the error, which would replace the one
// set here. Without a current record, a following put or delete is refused until another record is
// read or added.
void KeyedFile::Impl::refuseUnexpectedChange()
{
    finishWrite(false);
    haveCurrent = false;
    Errors::setFileError(SQLITE_MISMATCH, QStringLiteral("the file did not take the change as it was asked to"));
}

// Positions the cursor statement after the last row read (or at the start).
bool KeyedFile::Impl::seekCursor()
{
    // Cleared first, so that a failed seek leaves no cursor and the next step seeks again.
    cursor = nullptr;
    holdRead();
    if (readKey == -1) {
        // Reading resumes by value, not from a remembered row: after position 7 the condition is
        // "> 7", which works even if record 7 has since been deleted.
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
        // The SQL depends only on the declaration and the key's layout, so it is built once for
        // each key and case; later seeks just bind new values.
        if (!st.s) {
            // Keys of an earlier definition (a reader's) are read in the newest order all
            // the same: SQLite sorts the records instead of following the index.
            const QStringList terms = orderTerms(decl, key, CurrentKeyLayout);
            // SQLite refuses to prepare a statement whose INDEXED BY names an index it cannot use,
            // so the index is named only when its layout gives the order asked for.
            const bool indexed = keyLayouts[size_t(readKey)] == CurrentKeyLayout;
            QStringList conds;
            const QString cond = keyCondition(decl, key);
            if (!cond.isEmpty())
                conds << cond;
            if (readStarted) {
                // The lone bound on the first component lets the index seek; the row value
                // then skips the rows up to and including the last one read.
                conds << terms.first() + QStringLiteral(" >= ?1");
                // One parameter for each term and one more for the position; ?1 serves both
                // conditions. With two terms and (5, 2) at position 40 read last, (5, 2, 41) and
                // (5, 3, 1) come after it, while (5, 2, 40) and (5, 1, 99) are skipped.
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
            // The position as last term gives records with equal keys a fixed order. Without it,
            // resuming among duplicates could repeat or miss some.
            sql += QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", ")) + QStringLiteral(", ")
                + quoted(QLatin1String(PositionColumn));
            if (!prepare(st, [&] { return sql; }))
                return false;
        }
        sqlite3_stmt *s = st.s;
        // SQLite refuses to bind values to a statement that has been stepped and not reset.
        sqlite3_reset(s);
        if (readStarted) {
            int p = 1;
            // lastKey holds its values in the order of the terms, as both follow CurrentKeyLayout.
            // After the loop p is the number of the position's parameter.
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
    // Remembers the write count this cursor belongs to; stepCursor seeks again as soon as the
    // count has moved on.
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
    // readStarted and lastPos are kept at the end, so a further next() seeks behind the last row
    // again and finds records added there in the meantime.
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
    // Kept apart from pos, which get and add also move: the sequence goes on from the row it read
    // last, whatever was fetched in between.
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
                // The stored bytes are kept whole, not the text cut to the field's width, because
                // the next seek compares them with what is stored. Numbers are likewise kept
                // before fitNumber.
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

// Returns 0 both for an empty file and on failure; only the error state tells them apart. The
// sequential cursor is not moved.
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

// Only the reading sequence starts over, in record order. The current record stays, so a put still
// rewrites it, and lastPos is ignored until a row has been read.
void KeyedFile::setToStart()
{
    if (!d->checkOpen())
        return;
    d->readKey = -1;
    d->readStarted = false;
    d->cursor = nullptr;
    Errors::clear();
}

// Chooses the key that next() follows and starts before its first record. A bad index leaves
// readKey at -2, which makes next() fail until setKey or setToStart succeeds; -1 stands for record
// order.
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
    // Reset only after readRow has copied the values, since the reset ends the life of the column
    // pointers.
    sqlite3_reset(s);
}

// The start of every write of a record: the file takes writes, the kept read transaction
// ends, there is a record last read where `onCurrent`, the statement is prepared and the
// write's savepoint taken; nullptr with the error set when one of them fails.
template <typename MakeSql>
sqlite3_stmt *KeyedFile::Impl::startRecordWrite(Stmt &st, bool onCurrent, MakeSql makeSql)
{
    // The savepoint is taken last, so a failure in an earlier step leaves nothing to undo. After a
    // non-null return the caller must go on to runRecordWrite, which ends the savepoint itself on
    // failure and otherwise leaves it open.
    if (!checkWritable())
        return nullptr;
    releaseRead();
    if (onCurrent && !haveCurrent) {
        // Tells a record known to be deleted from there being no record to act on.
        Errors::set(currentGone ? Errors::RecordNotFound : Errors::RecordNotAvailable);
        return nullptr;
    }
    sqlite3_stmt *s = prepare(st, makeSql);
    if (!s) {
        setDriverError(db, sqlite3_errcode(db));
        return nullptr;
    }
    return startWrite() ? s : nullptr;
}

bool KeyedFile::Impl::runRecordWrite(sqlite3_stmt *s)
{
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    // The text was bound by pointer into scratch; clearing drops those pointers before scratch is
    // filled again.
    sqlite3_clear_bindings(s);
    if (rc != SQLITE_DONE) {
        setDriverError(db, rc);
        finishWrite(false);
        return false;
    }
    wrote();
    return true;
}

// The last step of a write: the savepoint is released only if exactly `records` rows changed,
// otherwise everything is undone.
bool KeyedFile::Impl::keepRecordWrite(int records)
{
    if (!changedOnly(records)) {
        refuseUnexpectedChange();
        return false;
    }
    return finishWrite(true);
}

void KeyedFile::add()
{
    sqlite3_stmt *s = d->startRecordWrite(d->insertStmt, false, [&] { return d->insertSql(); });
    if (!s)
        return;
    d->bindFields(s);
    if (!d->runRecordWrite(s) || !d->keepRecordWrite(1))
        return;
    // Taken only once the write is kept, so a failed add leaves the earlier current record and its
    // position in place.
    d->pos = sqlite3_last_insert_rowid(d->db);
    d->haveCurrent = true;
    d->currentGone = false;
    Errors::clear();
}

void KeyedFile::put()
{
    sqlite3_stmt *s = d->startRecordWrite(d->updateStmt, true, [&] {
        QStringList sets;
        // The fields take parameters 1 to n and the position n + 1: with three fields the
        // condition uses ?4.
        for (int i = 0; i < d->decl.fields.size(); ++i)
            sets << quoted(d->decl.fields.at(i).name) + QStringLiteral(" = ?%1").arg(i + 1);
        return QStringLiteral("UPDATE ") + quoted(d->decl.label) + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "))
            + QStringLiteral(" WHERE ") + quoted(QLatin1String(PositionColumn))
            + QStringLiteral(" = ?%1").arg(d->decl.fields.size() + 1);
    });
    if (!s)
        return;
    d->bindFields(s);
    sqlite3_bind_int64(s, d->decl.fields.size() + 1, d->pos);
    if (!d->runRecordWrite(s))
        return;
    // No row changed and the position is gone: the record was deleted elsewhere, which is reported
    // as not found. If the record is still there, the check for one changed row below fails and
    // the write is undone as unexpected.
    if (sqlite3_changes(d->db) == 0 && d->changedOnly(0) && !d->exists(d->pos)) {
        d->finishWrite(false);
        d->haveCurrent = false;
        d->currentGone = true;
        Errors::set(Errors::RecordNotFound);
        return;
    }
    if (d->keepRecordWrite(1))
        Errors::clear();
}

void KeyedFile::deleteRecord()
{
    sqlite3_stmt *s = d->startRecordWrite(d->deleteStmt, true, [&] {
        return QStringLiteral("DELETE FROM ") + quoted(d->decl.label) + QStringLiteral(" WHERE ")
            + quoted(QLatin1String(PositionColumn)) + QStringLiteral(" = ?1");
    });
    if (!s)
        return;
    sqlite3_bind_int64(s, 1, d->pos);
    if (!d->runRecordWrite(s))
        return;
    // A record already gone is no failed write: zero changes are accepted and the savepoint is
    // released, then the caller is told that it was not found.
    const bool existed = sqlite3_changes(d->db) > 0;
    if (!d->keepRecordWrite(existed ? 1 : 0))
        return;
    d->haveCurrent = false;
    d->currentGone = true;
    if (!existed) {
        Errors::set(Errors::RecordNotFound);
        return;
    }
    Errors::clear();
}

// The number stays after a delete or a failed get, so by itself it does not show that there is a
// current record.
qint64 KeyedFile::position() const { return d->pos; }

// Gives the whole stored text, not cut to the field's width as readText does.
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

// The visitor gets the fields by their number in the declaration. Their text points into SQLite's
// row and is valid only during the call, so what is needed later must be copied. Returning false
// ends the scan without an error.
void KeyedFile::scan(const QVector<int> &wanted, const std::function<bool(qint64, const StoredField *)> &visit)
{
    if (!d->checkOpen())
        return;
    d->holdRead();
    const int count = int(d->decl.fields.size());
    std::vector<int> read; // the fields read, in field order; column i + 1 is read[i]
    // Order, repeats and unknown numbers in `wanted` do not matter: {3, 1, 3} reads fields 1 and
    // 3, as columns 1 and 2.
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
            // A stop asked for by the visitor counts as a normal end.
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
    // The caller changes the file through the bare connection, so the write is counted beforehand;
    // the next next() then seeks again instead of using the old cursor.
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

// Adds the buffer as add() does, but without checking that the file takes writes, ending the kept
// read, taking a savepoint or comparing change counts. The caller has to see to these around the
// whole batch; changesMade gives the counter for the comparison.
bool KeyedFile::addInBulk()
{
    sqlite3_stmt *s = d->prepare(d->insertStmt, [&] { return d->insertSql(); });
    if (!s) {
        setDriverError(d->db, sqlite3_errcode(d->db));
        return false;
    }
    d->bindFields(s);
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    if (rc != SQLITE_DONE) {
        setDriverError(d->db, rc);
        return false;
    }
    d->wrote();
    d->pos = sqlite3_last_insert_rowid(d->db);
    d->haveCurrent = true;
    d->currentGone = false;
    return true;
}

// A running total for the connection that includes changes by triggers, so it is of use as the
// difference between two readings. It is 0 while no file is open.
qint64 KeyedFile::changesMade() const { return d->db ? qint64(sqlite3_total_changes64(d->db)) : 0; }

// Reads one integer setting; the name goes into the SQL as given. A closed file, a failed read and
// a true 0 all return 0, and no error is set.
qint64 KeyedFile::settingOf(const char *pragma) const
{
    sqlite3_stmt *s = nullptr;
    qint64 value = 0;
    if (d->db && sqlite3_prepare_v2(d->db, (QByteArray("PRAGMA ") + pragma).constData(), -1, &s, nullptr) == SQLITE_OK
        && sqlite3_step(s) == SQLITE_ROW)
        value = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    return value;
}

bool KeyedFile::execute(const QString &sql)
{
    if (!d->checkWritable())
        return false;
    d->releaseRead();
    // Counted before the SQL runs, so the cursor is sought again even when only part of the SQL
    // took effect before a failure.
    ++d->writes;
    const int rc = exec(d->db, sql);
    if (rc != SQLITE_OK) {
        setDriverError(d->db, rc);
        return false;
    }
    return true;
}
