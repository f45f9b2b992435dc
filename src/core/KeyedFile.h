#pragma once
// The keyed file store: one SQLite database per file, one table whose columns are the
// declared fields, one index per declared key. Every operation leaves its outcome in the
// error state (Errors.h); none throws.
//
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
// (KeyLayouts in KeyedFileImpl.h).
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
// A clean close (the file found sound by that check, or trusted as below; no other
// connection committed to it meanwhile; nobody else holding it and no log left beside it)
// keeps the file's fingerprint outside the file, in "closed-cleanly.ini" in the program's
// data folder, one group per file (the SHA-1 of its full path): "file" (the path),
// "fingerprint" (device, inode, size, modification and change times to the nanosecond,
// SHA-256 of the first page: SQLite's header counters and the schema), "checkedInFull"
// (when a full check last passed, seconds since the epoch), "opensSinceCheck", "closed".
// Any other close forgets it. An open that finds the fingerprint unchanged and no log
// beside the file skips the full check before writes; the file then gets it once a week or
// every 20 opens, on a thread at the lowest priority that holds no write (damage it finds
// refuses writes from then on). The fingerprint cannot see a change that keeps the size and
// both times, which only the disk itself can make: the regular check is there for that.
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
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

enum class FieldType { String, Byte, Long };

// How a String field orders in the keys (Collation.h): as words, as amounts or day numbers
// (decimal numbers by value), or as numbered text (series numbers, years).
enum class TextOrder { Words, Numbers, Numbered };

struct FieldDecl {
    QString name;          // column name: the field's name without its prefix
    FieldType type;
    int width;             // characters for String
    TextOrder order = TextOrder::Words;
};

struct KeyDecl {
    QString name;
    QVector<int> components; // 0-based indexes into FileDecl::fields
    bool duplicates = true;
    bool noCase = false;
    bool optional = false;   // records whose key value is blank or zero are left out
    // Fields that order the records whose components are equal (before their positions);
    // no part of the key's value, so an optional key does not look at them.
    QVector<int> thenBy;
};

struct FileDecl {
    QString label;              // also the table name
    QVector<FieldDecl> fields;  // stored fields only (groups are not fields here)
    QVector<KeyDecl> keys;      // in declaration order

    // The index of the field of that name, or -1 when there is none.
    int fieldIndex(QLatin1String fieldName) const
    {
        for (int i = 0; i < fields.size(); ++i)
            if (fields.at(i).name == fieldName)
                return i;
        return -1;
    }
};

// The record buffer a file reads into and writes from, addressed by field index.
class RecordAccess {
public:
    virtual ~RecordAccess() = default;
    virtual QString text(int field) const = 0;        // String fields
    virtual void setText(int field, const QString &value) = 0;
    virtual qint64 number(int field) const = 0;       // Byte and Long fields
    virtual void setNumber(int field, qint64 value) = 0;
    // The String field itself, for reading and writing it in place (no copy per read);
    // nullptr when the buffer does not expose it (text()/setText() are used then).
    virtual QString *textField(int field) { Q_UNUSED(field); return nullptr; }
    virtual const QString *textField(int field) const { Q_UNUSED(field); return nullptr; }
};

struct sqlite3;

// Makes the collations of the keys known to a connection of another kind (a tool, a test)
// that writes to the table of a keyed file.
void registerKeyCollations(sqlite3 *db);

class KeyedFile {
public:
    KeyedFile(const FileDecl &decl, RecordAccess &buffer);
    ~KeyedFile();
    KeyedFile(const KeyedFile &) = delete;
    KeyedFile &operator=(const KeyedFile &) = delete;

    const FileDecl &declaration() const;

    // The file's name as a fixed-width field holds it: trailing blanks are no part of it.
    void setName(const QString &path);
    // The file's name exactly as given, as a command line or a file dialog gives it: a name
    // may end in blanks.
    void setPath(const QString &path);
    QString name() const;

    // Open modes: an access plus a sharing, as OpenMode names them (ReadWrite | DenyWrite,
    // say): access 0 read, 1 write, 2 read/write, plus sharing 0x10 deny all,
    // 0x20 deny write, 0x30 deny read, 0x00/0x40 deny none. Sharing holds between
    // processes (and between two KeyedFile objects of one process): an open for write
    // while another opener denies write, or for read while one denies read, gives 32.
    // open() gives 2 (no file), 3 (no folder), 5 (no access), 47 (not a file of this
    // declaration), 46 (keys damaged: buildKeys() repairs them), 52 (already open).
    void create();                 // a new, empty file under name(); replaces an old one
                                   // (32 while another opener holds it)
    enum OpenMode : int {
        Read = 0, Write = 1, ReadWrite = 2,                        // access
        DenyAll = 0x10, DenyWrite = 0x20, DenyRead = 0x30, DenyNone = 0x40, // sharing
    };
    void open(int mode = ReadWrite | DenyWrite);
    void close();
    bool isOpen() const;
    int openMode() const;             // the mode of the last successful open
    void copy(const QString &target); // the whole file, records marked deleted included,
                                      // positions kept; open or closed, not in a transaction
    void buildKeys();                 // rebuild every key from the records

    // What the last buildKeys() of a closed file did. It first keeps a copy of the damaged
    // file beside it (`keptAside`); keys too damaged to drop, or a table with unreadable
    // pages, have every record that can be read copied into a new file that takes the old
    // one's place. `kept` records are in the rebuilt file; `unreadable` more that the keys
    // named could not be read; `differing` the kept fields that disagree with the old keys.
    // A kept record whose field differs from what a key of the damaged file held for it:
    // the record's page or the key's was damaged, and nothing tells which value is right.
    struct DifferingField {
        qint64 position = 0;
        QString field;
        QString kept;  // in the rebuilt file
        QString keyed; // what the old key held
    };
    struct RebuildReport {
        QString keptAside;
        qint64 kept = 0;
        qint64 unreadable = 0;
        QVector<DifferingField> differing; // by position, then field
        // How many records `differing` names.
        qint64 differingRecords() const;
    };
    RebuildReport rebuildReport() const;

    // Removes from `folder` what a build under a private name left when its process was
    // killed: the half-built "NAME.new-XXXXXX" (a create or a copy) or "NAME.rebuild-XXXXXX"
    // (a repair) and the files SQLite and the lock keep beside it, for the collection
    // file `fileName`, or for every collection file there when `fileName` is empty. Only
    // for a caller that knows no such build is under way (it holds the file, or the
    // folder is its own); an open for writing does it beside the file it opened.
    static void removeLeftBuilds(const QString &folder, const QString &fileName);

    // The full check of every page and key, which an open starts on a connection of its own
    // because it takes longer than an open may: reading goes on meanwhile, writes wait for
    // it, and once it has found damage they are refused with 46 (buildKeys() repairs).
    // A file as this store last closed it cleanly, found sound, needs no such check: its
    // writes go on at once, and it is checked in full now and then beside the work
    // (regularly, holding no write; Sound meanwhile, Damaged once that check finds damage).
    enum class Soundness { Checking, Sound, Damaged };
    Soundness soundness() const;
    QString damage() const;           // what the check found, in SQLite's words
    bool checkedAtOpen() const;       // whether the open started the check writes wait for
    bool checkingBesideWork() const;  // whether the regular check is yet to end
    void waitForCheck();              // the check running ends (a regular one starts now)

    qint64 records();                 // number of records in the file
    QString sendCommand(const QString &command); // driver command text; the reply

    // Reading. setToStart/setKey position; next reads the following record into the
    // buffer, or leaves 33 "Record Not Available" at the end.
    void setToStart();                // record order (the header record comes first)
    void setKey(int keyIndex);        // key order, from the start of the key
    void next();
    void get(qint64 position);        // by record position

    // Writing from the buffer.
    void add();                       // new record; position() names it
    // put() and deleteRecord() act on the record last read, got or added: 33 when there
    // is none (nothing read, a failed get, the end of the file), 35 when it was deleted.
    // Text is cut to the field's width and stored without trailing blanks; a file opened
    // without write access refuses writes with 5.
    void put();                       // rewrite the record last read or added
    void deleteRecord();              // delete the record last read or added

    // Record positions increase and are never reused, not even after a delete.
    qint64 position() const;          // record position of the last read, add or put

    // Bulk reading for searches over the whole file. `visit` gets every record in record
    // order with its position and its fields in declaration order: text as the stored
    // UTF-8 (no padding blanks), numbers as their value; the views are valid until visit
    // returns, and returning false stops the scan. Nothing is read into the buffer, and
    // the current record and the sequential reading position stay as they were. Leaves
    // the error state of the read (0 when every record was visited).
    struct StoredField {
        const char *utf8 = nullptr;
        int bytes = 0;
        qint64 number = 0;
        QString text() const; // the text decoded, quickly where it is ASCII
    };
    void scan(const std::function<bool(qint64 position, const StoredField *fields)> &visit);
    // The same, reading only the fields whose indexes are in `wanted`: the others come as
    // blank text and the number 0. Each field left out makes the scan faster.
    void scan(const QVector<int> &wanted,
              const std::function<bool(qint64 position, const StoredField *fields)> &visit);

    // Transactions; the wait is how long to wait for a busy file (then 32). A begin inside
    // a transaction gives 56, a commit or rollback outside one 91.
    void begin(int waitSeconds = 1);
    void commit();
    void rollback();
    bool inTransaction() const;

    // Bulk adding, for imports (KeyedFileBulk.cpp). Inside a transaction, `fill` puts the
    // next record into the buffer and says so with BulkRecord, or ends with BulkEnd (all
    // done) or BulkStop (given up: the caller rolls back). The keys are dropped first and
    // built afresh by sorting once the records are in, far faster than updating every key
    // record by record; they are built after a stop or a failed add too, so that the file
    // stays whole whatever the caller does next, and a rollback brings back the old ones.
    // Leaves 91 outside a transaction, 5 without write access, else the first failure.
    enum BulkStep { BulkRecord, BulkEnd, BulkStop };
    void bulkAdd(const std::function<BulkStep()> &fill);
    // Gives back the memory of the cached pages not in use: after a bulk add has been
    // committed, its pages are not read again, and the window's index is read next.
    void releaseCache();

private:
    // The open connection, for the photos (Photos.h) that share the file: for reading, or
    // for writing after the checks every write makes; nullptr with the error set.
    friend class Photos;
    sqlite3 *photoConnection(bool forWriting);

    bool execute(const QString &sql);     // on the open connection, for writing
    bool addInBulk();                     // add() in no savepoint of its own; false on failure
    qint64 changesMade() const;           // records written on the connection so far
    qint64 settingOf(const char *pragma) const; // the value PRAGMA `pragma` reads
    QStringList keyDefinitions() const;   // the SQL that creates each key, in order
    QStringList keyRemovals() const;      // the SQL that drops each key
    struct Impl;
    std::unique_ptr<Impl> d;
};
