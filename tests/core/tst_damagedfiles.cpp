// Damaged, foreign and crafted collection files, every one a variant of one small real
// collection made in the table below (the one place that lists them): cut short, bytes
// flipped in the header, the keys' and the table's pages, pages zeroed, a log of another
// file or of a crash beside it, a crafted schema. For each: no crash, a failed open leaves
// the file and what lies beside it byte for byte as it was, and no wrong entry is read
// without a warning (the open refused, a read failed, or the full check found damage).
#include "core/Trovel.h"

#include "core/Errors.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QtTest>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int Entries = 300;
constexpr int PageSize = 16384;

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The record image of every entry by position: what a reader of the file must see.
using State = QMap<qint64, QString>;

TrovelRecord entry(int i, const QString &stem)
{
    TrovelRecord r;
    r.NAME = QStringLiteral("%1 %2").arg(stem).arg(i, 4, 10, QLatin1Char('0'));
    r.NAMEKEY = r.NAME.toUpper();
    r.CATEGORY = QStringLiteral("Category %1").arg(i % 7);
    r.SERIES = QStringLiteral("Series %1").arg(i % 13);
    r.SERIESKEY = r.SERIES.toUpper();
    r.MANUF = QStringLiteral("Maker %1").arg(i % 5);
    r.VALUE = QString::number(i * 3);
    r.DESCRIPTION = QStringLiteral("Description of %1. ").arg(r.NAME).repeated(12);
    r.CREATEDDATE = 80000 + i;
    r.CREATEDTIME = 100 * i;
    r.changedFromCreated();
    return r;
}

struct Collection {
    TrovelRecord rec;
    KeyedFile file{trovelDeclaration(), rec};
    explicit Collection(const QString &path) { file.setName(path); }

    bool make(int entries, const QString &stem)
    {
        file.create();
        file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
        file.begin(1);
        for (int i = 0; i < entries && Errors::code() == 0; ++i) {
            rec = entry(i, stem);
            file.add();
        }
        file.commit();
        return Errors::code() == 0;
    }

    // The values of every key's fields of every entry by position, in words: what the
    // keys hold when they agree with the table.
    bool keyed(State &values)
    {
        values.clear();
        const FileDecl &decl = trovelDeclaration();
        file.setToStart();
        for (file.next(); Errors::code() == 0; file.next()) {
            QString v;
            for (const KeyDecl &key : decl.keys)
                for (int f : key.components)
                    v += (decl.fields.at(f).type == FieldType::String
                              ? rec.text(f)
                              : QString::number(rec.number(f))) +
                         QLatin1Char('|');
            values.insert(file.position(), v);
        }
        return Errors::code() == Errors::RecordNotAvailable;
    }

    // A few committed changes: entries added, rewritten and deleted.
    bool change(const QString &stem, int shift = 0)
    {
        for (int i = 0; i < 6 && Errors::code() == 0; ++i) {
            rec = entry(1000 + i, stem);
            file.add();
        }
        for (qint64 p : {5, 50, 150}) {
            file.get(p + shift);
            rec.NAME = QStringLiteral("Changed %1").arg(p);
            file.put();
        }
        file.get(20 + shift);
        file.deleteRecord();
        return Errors::code() == 0;
    }

    // Everything read in record order, and whether each key names each record once; false
    // when a read failed.
    bool read(State &state, bool &keysAgree)
    {
        state.clear();
        file.setToStart();
        for (file.next(); Errors::code() == 0; file.next())
            state.insert(file.position(), rec.image());
        if (Errors::code() != Errors::RecordNotAvailable)
            return false;
        keysAgree = true;
        for (int key : {TrovelRecord::NAMEKEYKEY, TrovelRecord::CREATEDKEY, TrovelRecord::CATEGORYKEY}) {
            QList<qint64> positions;
            file.setKey(key);
            for (file.next(); Errors::code() == 0; file.next()) {
                positions << file.position();
                if (state.value(file.position()) != rec.image())
                    keysAgree = false;
            }
            if (Errors::code() != Errors::RecordNotAvailable)
                return false;
            std::sort(positions.begin(), positions.end());
            keysAgree = keysAgree && positions == state.keys();
        }
        return true;
    }
};

// What lies under a name and beside it: each file's bytes, or its absence.
QMap<QString, QByteArray> filesAt(const QString &path)
{
    QMap<QString, QByteArray> out;
    for (const char *side : {"", "-wal", "-shm", "-journal"}) {
        const QString p = path + QLatin1String(side);
        const QFileInfo info(p);
        out.insert(QLatin1String(side), !info.exists()   ? QByteArray("<none>")
                                        : info.isDir()   ? QByteArray("<folder>")
                                        : !info.isFile() ? QByteArray("<not a file>")
                                                         : fileBytes(p));
    }
    return out;
}

// Whether `seen` differs from `expected` in one character of one entry and nothing else.
bool textChangedInPlace(const State &seen, const State &expected)
{
    if (seen.keys() != expected.keys())
        return false;
    int differing = 0;
    for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
        const QString &want = expected.value(it.key());
        if (it.value() == want)
            continue;
        if (++differing > 1 || it.value().size() != want.size())
            return false;
        int chars = 0;
        for (int i = 0; i < want.size(); ++i)
            chars += it.value().at(i) != want.at(i);
        if (chars != 1)
            return false;
    }
    return differing == 1;
}

} // namespace

class TestDamagedFiles : public QObject {
    Q_OBJECT

    QString base;          // the collection, closed, no log beside it
    QString older;         // the same collection before its last changes
    QByteArray crashLog;   // the log of committed changes to `base` that a crash left
    QByteArray foreignLog; // a log of a few changes to another collection
    QByteArray wholeForeignLog; // a log that holds the whole of another collection
    State baseState, crashState, olderState;
    State baseKeyed; // keyed() of the base
    int pages = 0;
    QMap<int, QString> pageKind; // page number: "table", "index" or "other"

    // The variant of the collection under `path` that `kind` and `n` name.
    bool makeVariant(const QString &kind, int n, const QString &path);

    // Repairs the damaged file: the damaged original is kept aside as it was, the repaired
    // file opens sound, every entry it lost is counted among those it could not read, and
    // every entry whose keys' fields it kept other than `expectedKeyed` holds them (when
    // given) is named among those that differ from the old keys.
    void checkRepair(const QString &path, const State *expectedKeyed)
    {
        const QByteArray damaged = fileBytes(path);
        Collection c(path);
        c.file.buildKeys();
        if (Errors::code() != 0) {
            QVERIFY(!Errors::text().isEmpty());
            QCOMPARE(fileBytes(path), damaged);
            ++outcomes[QStringLiteral("repair refused, file left as it was")];
            return;
        }
        const KeyedFile::RebuildReport report = c.file.rebuildReport();
        QCOMPARE(fileBytes(report.keptAside), damaged);
        c.file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
        QCOMPARE(Errors::code(), 0);
        c.file.waitForCheck();
        QCOMPARE(int(c.file.soundness()), int(KeyedFile::Soundness::Sound));
        State repaired;
        bool keysAgree = false;
        // (A record mended from a damaged page may hold values that optional keys leave out.)
        QVERIFY(c.read(repaired, keysAgree));
        QCOMPARE(qint64(repaired.size()), report.kept);
        qint64 lost = 0;
        for (qint64 p : baseState.keys())
            lost += !repaired.contains(p);
        QVERIFY2(lost <= report.unreadable, qPrintable(QStringLiteral("%1 entries lost, %2 said").arg(lost).arg(report.unreadable)));
        if (expectedKeyed) {
            State keptKeyed;
            QVERIFY(c.keyed(keptKeyed));
            QSet<qint64> named;
            for (const KeyedFile::DifferingField &d : report.differing)
                named.insert(d.position);
            for (auto it = keptKeyed.cbegin(); it != keptKeyed.cend(); ++it)
                if (expectedKeyed->contains(it.key()) &&
                    expectedKeyed->value(it.key()) != it.value())
                    QVERIFY2(named.contains(it.key()),
                             qPrintable(QStringLiteral(
                                            "entry %1 was changed and not named: %2 instead of %3")
                                            .arg(it.key())
                                            .arg(it.value(), expectedKeyed->value(it.key()))));
            if (!report.differing.isEmpty())
                ++outcomes[QStringLiteral("repaired, entries that differ from the old keys named")];
        }
        ++outcomes[report.unreadable > 0 ? QStringLiteral("repaired, some entries could not be read and were counted")
                                         : QStringLiteral("repaired, every entry kept")];
    }

private slots:
    void initTestCase();
    void variant_data();
    void variant();
    void changedAfterCleanClose_data();
    void changedAfterCleanClose();
    void regularCheckBesideWork();
    void cleanupTestCase();

private:
    QMap<QString, int> outcomes;
    // Kinds refused with what they are in words (90), not as files of another kind (47).
    const QMap<QString, QString> refusedInWords{
        {QStringLiteral("a folder"), QStringLiteral("it is a folder")},
        {QStringLiteral("a FIFO"), QStringLiteral("it is a FIFO")},
        {QStringLiteral("a second name (hard link)"), QStringLiteral("hard links")},
        {QStringLiteral("no read permission"), QString()}};
};

void TestDamagedFiles::initTestCase()
{
    TestSupport::isolate();
    const QString dir = TestSupport::tempPath(QStringLiteral("damaged-base"));
    QDir().mkpath(dir);
    older = dir + QStringLiteral("/older.TRV");
    base = dir + QStringLiteral("/base.TRV");
    bool agree = false;
    {
        Collection c(older);
        QVERIFY(c.make(Entries, QStringLiteral("Keepsake")));
        QVERIFY(c.read(olderState, agree));
        c.file.close();
    }
    QVERIFY(QFile::copy(older, base));
    {
        // The base takes a few changes that reach the file itself; then a few more that stay
        // in the log while the file is open, as a crash would leave them.
        Collection c(base);
        c.file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
        QVERIFY(c.change(QStringLiteral("Added")));
        c.file.close();
        c.file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
        QVERIFY(c.read(baseState, agree));
        QVERIFY(c.keyed(baseKeyed));
        const QByteArray before = fileBytes(base);
        QVERIFY(c.change(QStringLiteral("Crashed"), 1));
        QVERIFY(c.read(crashState, agree));
        QCOMPARE(fileBytes(base), before); // the changes are in the log alone
        crashLog = fileBytes(base + QStringLiteral("-wal"));
        QVERIFY(!crashLog.isEmpty());
        c.file.rollback();
        Errors::clear();
        QVERIFY(writeBytes(dir + QStringLiteral("/crash.TRV"), before));
    }
    // The base as it was before the crash's changes: the file alone.
    QVERIFY(QFile::remove(base));
    QVERIFY(QFile::rename(dir + QStringLiteral("/crash.TRV"), base));
    QFile::remove(base + QStringLiteral("-wal"));
    QFile::remove(base + QStringLiteral("-shm"));
    {
        // Logs of another, smaller collection: one that holds the whole of it, made while it
        // was new, and one of a few changes to it once it had reached its file.
        const QString other = dir + QStringLiteral("/other.TRV");
        Collection c(other);
        QVERIFY(c.make(Entries / 3, QStringLiteral("Other")));
        wholeForeignLog = fileBytes(other + QStringLiteral("-wal"));
        c.file.close();
        c.file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
        QVERIFY(c.change(QStringLiteral("Foreign")));
        foreignLog = fileBytes(other + QStringLiteral("-wal"));
        QVERIFY(!foreignLog.isEmpty() && !wholeForeignLog.isEmpty());
    }
    {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(QFile::encodeName(base).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(db, "SELECT pageno, name FROM dbstat", -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW) {
            const QString name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 1)));
            pageKind.insert(sqlite3_column_int(s, 0), name == QLatin1String("TROVEL") ? QStringLiteral("table")
                                                          : name.startsWith(QLatin1String("sqlite_")) ? QStringLiteral("other")
                                                                                                         : QStringLiteral("index"));
        }
        sqlite3_finalize(s);
        sqlite3_close(db);
    }
    pages = int(QFileInfo(base).size() / PageSize);
    QVERIFY(pages > 20);
    QCOMPARE(baseState.size(), Entries + 6 - 1);
}

bool TestDamagedFiles::makeVariant(const QString &kind, int n, const QString &path)
{
    QByteArray bytes = fileBytes(base);
    auto rawExec = [&](const char *sql) {
        if (!writeBytes(path, bytes))
            return false;
        sqlite3 *db = nullptr;
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        // Another tool's connection, which knows nothing of the keys' collations.
        char *err = nullptr;
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
        if (rc != SQLITE_OK)
            qWarning("crafting %s: %s", qPrintable(kind), err);
        sqlite3_free(err);
        sqlite3_close(db);
        return rc == SQLITE_OK;
    };
    if (kind == QLatin1String("cut short")) {
        bytes.truncate(n);
    } else if (kind == QLatin1String("header byte flipped")) {
        bytes[n] = char(bytes.at(n) ^ 0xFF);
    } else if (kind.endsWith(QLatin1String("page byte flipped"))) {
        const int page = n / 8, offsets[] = {0, 1, 3, 5, 8, 12, PageSize / 2, PageSize - 3};
        const qint64 at = qint64(page - 1) * PageSize + (page == 1 ? 100 : 0) + offsets[n % 8];
        bytes[int(at)] = char(bytes.at(int(at)) ^ 0xFF);
    } else if (kind == QLatin1String("a key's field changed in its row")) {
        // One character of a field that keys hold, in the row on a table page: the keys
        // still hold the right value.
        const QByteArray what = n == 0 ? QByteArray("Keepsake 0042") : QByteArray("Category 3");
        int at = -1;
        for (int from = bytes.indexOf(what); from >= 0 && at < 0;
             from = bytes.indexOf(what, from + 1))
            if (pageKind.value(from / PageSize + 1) == QLatin1String("table"))
                at = from + int(what.size()) - 1;
        if (at < 0)
            return false;
        bytes[at] = char(bytes.at(at) ^ 0x01);
    } else if (kind == QLatin1String("page zeroed")) {
        bytes.replace((n - 1) * PageSize, PageSize, QByteArray(PageSize, '\0'));
    } else if (kind == QLatin1String("crash log beside it")) {
        return writeBytes(path, bytes) && writeBytes(path + QStringLiteral("-wal"), crashLog);
    } else if (kind == QLatin1String("crash log beside an older copy")) {
        return writeBytes(path, fileBytes(older)) && writeBytes(path + QStringLiteral("-wal"), crashLog);
    } else if (kind == QLatin1String("another file's log beside it")) {
        return writeBytes(path, bytes) && writeBytes(path + QStringLiteral("-wal"), foreignLog);
    } else if (kind == QLatin1String("a log of a whole other file beside it")) {
        return writeBytes(path, bytes) && writeBytes(path + QStringLiteral("-wal"), wholeForeignLog);
    } else if (kind == QLatin1String("log cut short beside it")) {
        return writeBytes(path, bytes) && writeBytes(path + QStringLiteral("-wal"), crashLog.left(n));
    } else if (kind == QLatin1String("another program's SQLite file")) {
        QFile::remove(path);
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(path).constData(), &db);
        const int rc = sqlite3_exec(db, "CREATE TABLE TROVEL(NAME TEXT); INSERT INTO TROVEL VALUES ('a')", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return rc == SQLITE_OK;
    } else if (kind == QLatin1String("a folder")) {
        return QDir().mkpath(path);
    } else if (kind == QLatin1String("a FIFO")) {
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    } else if (kind == QLatin1String("a symbolic link to it") ||
               kind == QLatin1String("a second name (hard link)")) {
        // The collection under a name of its own in a folder of its own, named here too.
        const QString target = QFileInfo(path).absolutePath() + QStringLiteral("/real/COLLECT.TRV");
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !writeBytes(target, bytes))
            return false;
        return kind.startsWith(QLatin1String("a symbolic"))
                   ? QFile::link(target, path)
                   : ::link(QFile::encodeName(target).constData(),
                            QFile::encodeName(path).constData()) == 0;
    } else if (kind == QLatin1String("no read permission")) {
        return writeBytes(path, bytes) && QFile::setPermissions(path, QFileDevice::WriteOwner);
    } else if (kind == QLatin1String("trigger after update")) {
        return rawExec("CREATE TRIGGER T AFTER UPDATE ON TROVEL BEGIN UPDATE TROVEL SET NAME = 'x'; END");
    } else if (kind == QLatin1String("trigger after insert")) {
        return rawExec("CREATE TRIGGER T AFTER INSERT ON TROVEL BEGIN DELETE FROM TROVEL; END");
    } else if (kind == QLatin1String("trigger that ignores adds")) {
        return rawExec("CREATE TRIGGER T BEFORE INSERT ON TROVEL BEGIN SELECT RAISE(IGNORE); END");
    } else if (kind == QLatin1String("view")) {
        return rawExec("CREATE VIEW V AS SELECT NAME FROM TROVEL");
    } else if (kind == QLatin1String("another table")) {
        return rawExec("CREATE TABLE EXTRA(X)");
    } else if (kind == QLatin1String("another index")) {
        return rawExec("CREATE INDEX EXTRA ON TROVEL(VALUE)");
    } else if (kind == QLatin1String("check constraint") ||
               kind == QLatin1String("generated column")) {
        const char *sql = kind == QLatin1String("check constraint")
            ? "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = replace(sql, '\"GIVENTO\" TEXT NOT NULL "
              "DEFAULT ''''', '\"GIVENTO\" TEXT NOT NULL DEFAULT '''' CHECK (length(\"GIVENTO\") > 99)') WHERE name = 'TROVEL'"
            : "ALTER TABLE TROVEL ADD COLUMN \"SHADOW\" TEXT GENERATED ALWAYS AS (upper(\"NAME\")) VIRTUAL";
        return rawExec(sql);
    }
    return writeBytes(path, bytes);
}

void TestDamagedFiles::variant_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("n");
    // Which states a reader may see without a warning: "base", "crash", "older", or none
    // ("refused": the open must fail with 47).
    QTest::addColumn<QStringList>("allowed");
    const QStringList baseOnly{QStringLiteral("base")};
    const QStringList refused{QStringLiteral("refused")};
    const int filePages = int(QFileInfo(base).size() / PageSize);

    for (int cut : {0, 50, 100, PageSize / 2, PageSize, PageSize + 100})
        QTest::addRow("cut short to %d bytes", cut) << QStringLiteral("cut short") << cut << baseOnly;
    for (int page = 2; page < filePages; ++page)
        QTest::addRow("cut short to %d pages", page) << QStringLiteral("cut short") << page * PageSize << baseOnly;
    for (int at = 0; at < 100; ++at)
        QTest::addRow("header byte %d flipped", at) << QStringLiteral("header byte flipped") << at << baseOnly;
    for (int page = 1; page <= filePages; ++page) {
        const QString kind = pageKind.value(page, QStringLiteral("free"));
        for (int k = 0; k < 8; ++k)
            QTest::addRow("%s page %d byte flipped (%d)", qPrintable(kind), page, k)
                << kind + QStringLiteral(" page byte flipped") << page * 8 + k << baseOnly;
        QTest::addRow("%s page %d zeroed", qPrintable(kind), page) << QStringLiteral("page zeroed") << page << baseOnly;
    }
    for (int n : {0, 1})
        QTest::addRow("a key's field changed in its row (%s)", n == 0 ? "name" : "category")
            << QStringLiteral("a key's field changed in its row") << n << baseOnly;
    QTest::newRow("a symbolic link to it")
        << QStringLiteral("a symbolic link to it") << 0 << baseOnly;
    QTest::newRow("crash log beside it") << QStringLiteral("crash log beside it") << 0 << QStringList{QStringLiteral("crash")};
    for (int cut : {32, 100, 32 + 24 + PageSize, 3 * (24 + PageSize) + 10})
        QTest::addRow("crash log cut short to %d bytes", cut)
            << QStringLiteral("log cut short beside it") << cut << QStringList{QStringLiteral("base"), QStringLiteral("crash")};
    QTest::newRow("crash log beside an older copy") << QStringLiteral("crash log beside an older copy") << 0
                                                    << QStringList{QStringLiteral("older")};
    for (const char *kind : {"another file's log beside it", "a log of a whole other file beside it"})
        QTest::newRow(kind) << QString::fromLatin1(kind) << 0 << baseOnly;
    for (const char *kind :
         {"another program's SQLite file", "a folder", "a FIFO", "a second name (hard link)",
          "no read permission", "trigger after update", "trigger after insert",
          "trigger that ignores adds", "view", "another table", "another index", "check constraint",
          "generated column"})
        QTest::newRow(kind) << QString::fromLatin1(kind) << 0 << refused;
}

void TestDamagedFiles::variant()
{
    QFETCH(QString, kind);
    QFETCH(int, n);
    QFETCH(QStringList, allowed);
    static int counter = 0;
    const QString dir = TestSupport::tempPath(QStringLiteral("variant-%1").arg(++counter));
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/COLLECT.TRV");
    QVERIFY(makeVariant(kind, n, path));
    if (kind == QLatin1String("no read permission") && ::geteuid() == 0)
        QSKIP("the superuser reads every file");
    const QMap<QString, QByteArray> before = filesAt(path);

    Collection c(path);
    c.file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    const int opened = Errors::code();
    if (opened != 0) {
        // A failed open changes nothing, and says so in a code with its text.
        QVERIFY(!c.file.isOpen());
        QCOMPARE(filesAt(path), before);
        QVERIFY(!Errors::text().isEmpty());
        // What is not a collection file says so; what is not a file at all, or cannot be
        // written safely, says what it is.
        if (allowed == QStringList{QStringLiteral("refused")} && !refusedInWords.contains(kind))
            QCOMPARE(opened, int(Errors::InvalidRecordDeclaration));
        if (refusedInWords.contains(kind))
            QVERIFY2(Errors::fileText().contains(refusedInWords.value(kind)),
                     qPrintable(Errors::fileText()));
        ++outcomes[QStringLiteral("open refused")];
        if (opened == Errors::KeysMustBeRebuilt || (opened == Errors::FileSystemError && (Errors::fileCode() & 0xFF) == SQLITE_CORRUPT))
            checkRepair(path, allowed.contains(QStringLiteral("base")) ? &baseKeyed : nullptr);
        return;
    }
    QVERIFY2(allowed != QStringList{QStringLiteral("refused")}, "a file that is not ours was opened");
    State seen;
    bool keysAgree = false;
    const bool readWhole = c.read(seen, keysAgree);
    c.file.waitForCheck();
    const bool damageFound = c.file.soundness() == KeyedFile::Soundness::Damaged;
    if (damageFound) {
        QVERIFY(!c.file.damage().isEmpty());
        // Writes are held back from a damaged file.
        c.rec = entry(1, QStringLiteral("Refused"));
        c.file.add();
        QCOMPARE(Errors::code(), int(Errors::KeysMustBeRebuilt));
        ++outcomes[QStringLiteral("damage found by the full check")];
        c.file.close();
        checkRepair(path, allowed.contains(QStringLiteral("base")) ? &baseKeyed : nullptr);
        return;
    }
    if (!readWhole) {
        ++outcomes[QStringLiteral("a read failed with an error")];
        return;
    }
    // Without a warning, what was read is one of the states the file may rightly hold.
    bool right = false;
    for (const QString &state : allowed)
        right = right
            || seen == (state == QLatin1String("crash") ? crashState : state == QLatin1String("older") ? olderState : baseState);
    if (!right && kind == QLatin1String("table page byte flipped") && textChangedInPlace(seen, baseState)) {
        // A byte flipped inside a stored text leaves a well-formed record: nothing in the
        // file tells it from an edit of that text by another tool.
        ++outcomes[QStringLiteral("one character of a text changed in place (no check can see it)")];
        return;
    }
    QVERIFY2(right, "wrong entries were read without a warning");
    QVERIFY2(keysAgree, "the keys name other records than the table holds, without a warning");
    ++outcomes[QStringLiteral("opened and read right")];
}

// SQLite's own full check of a file, on a connection of another tool that knows the keys'
// orders.
bool integrityCheckPasses(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    registerKeyCollations(db);
    sqlite3_stmt *s = nullptr;
    bool ok = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK &&
              sqlite3_step(s) == SQLITE_ROW &&
              qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)), "ok") == 0;
    sqlite3_finalize(s);
    sqlite3_close(db);
    return ok;
}

// A copy of the base collection that this store has opened, checked in full and closed
// cleanly, and then opened and closed again without a full check.
QString cleanlyClosedCopy(const QString &base)
{
    static int counter = 0;
    const QString dir = TestSupport::tempPath(QStringLiteral("closed-cleanly-%1").arg(++counter));
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/COLLECT.TRV");
    if (!QFile::copy(base, path))
        return QString();
    Collection c(path);
    c.file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    const bool checked = c.file.checkedAtOpen();
    c.file.waitForCheck();
    c.file.close();
    c.file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    const bool trusted = Errors::code() == 0 && !c.file.checkedAtOpen();
    c.file.close();
    return checked && trusted ? path : QString();
}

// Another program's change to a closed collection: a stored text rewritten through SQLite,
// a byte of the file flipped, its times set, the file replaced by a copy of itself, a log
// put beside it; with its access and modification times put back afterwards or not.
bool changeOutside(const QString &path, const QString &how, bool keepTimes, const QByteArray &log,
                   const QMap<int, QString> &tablePages)
{
    struct stat before {
    };
    if (::stat(QFile::encodeName(path).constData(), &before) != 0)
        return false;
    bool done = true;
    if (how == QLatin1String("text rewritten")) {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        done = sqlite3_exec(
                   db, "UPDATE TROVEL SET DESCRIPTION = 'Rewritten elsewhere' WHERE POSITION = 7",
                   nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
    } else if (how == QLatin1String("byte flipped")) {
        // One letter of an entry's name in the table, so that its key no longer agrees
        // with its record: counting the key's records cannot see it, the full check can.
        // (The file also holds stale copies of records in its free space: the first
        // letter whose flip SQLite's own check sees is taken.)
        QFile f(path);
        done = f.open(QIODevice::ReadWrite);
        const QByteArray bytes = done ? f.readAll() : QByteArray();
        done = false;
        for (qint64 at = bytes.indexOf("Keepsake 0042"); at > 0 && !done;
             at = bytes.indexOf("Keepsake 0042", at + 1)) {
            if (tablePages.value(int(at / PageSize) + 1) != QLatin1String("table"))
                continue;
            f.seek(at + 1);
            f.putChar(char(bytes.at(int(at + 1)) ^ 0x01));
            f.flush();
            done = !integrityCheckPasses(path);
            if (!done) {
                f.seek(at + 1);
                f.putChar(bytes.at(int(at + 1)));
                f.flush();
            }
        }
    } else if (how == QLatin1String("times set")) {
        done = ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, 0) == 0;
    } else if (how == QLatin1String("replaced by a copy of itself")) {
        const QByteArray bytes = fileBytes(path);
        done = QFile::remove(path) && writeBytes(path, bytes);
    } else if (how == QLatin1String("log put beside it")) {
        done = writeBytes(path + QStringLiteral("-wal"), log);
    }
    if (done && keepTimes) {
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        done = ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
    }
    return done;
}

void TestDamagedFiles::changedAfterCleanClose_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("keepTimes");
    QTest::addColumn<bool>("damaged");
    QTest::newRow("unchanged") << QString() << false << false;
    for (bool keep : {false, true}) {
        const char *times = keep ? ", times put back" : "";
        QTest::addRow("text rewritten through SQLite%s", times)
            << QStringLiteral("text rewritten") << keep << false;
        QTest::addRow("byte flipped%s", times) << QStringLiteral("byte flipped") << keep << true;
    }
    QTest::newRow("times set") << QStringLiteral("times set") << false << false;
    QTest::newRow("replaced by a copy of itself")
        << QStringLiteral("replaced by a copy of itself") << true << false;
    QTest::newRow("a log put beside it") << QStringLiteral("log put beside it") << false << false;
}

// A collection this store closed cleanly opens without a full check; changed by another
// program in any way its fingerprint can tell, it is checked in full before its first
// write, and one found damaged is checked again at every open until it is repaired.
void TestDamagedFiles::changedAfterCleanClose()
{
    QFETCH(QString, how);
    QFETCH(bool, keepTimes);
    QFETCH(bool, damaged);
    const QString path = cleanlyClosedCopy(base);
    QVERIFY(!path.isEmpty());
    QVERIFY(how.isEmpty() || changeOutside(path, how, keepTimes, crashLog, pageKind));

    Collection c(path);
    c.file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    QCOMPARE(Errors::code(), 0);
    QCOMPARE(c.file.checkedAtOpen(), !how.isEmpty());
    c.rec = entry(1, QStringLiteral("Saved"));
    c.file.add();
    QCOMPARE(Errors::code(), damaged ? int(Errors::KeysMustBeRebuilt) : 0);
    QCOMPARE(int(c.file.soundness()),
             int(damaged ? KeyedFile::Soundness::Damaged : KeyedFile::Soundness::Sound));
    c.file.close();
    c.file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    QCOMPARE(Errors::code(), 0);
    QCOMPARE(c.file.checkedAtOpen(), damaged);
}

// A collection whose clean close is trusted is still checked in full now and then, at an
// open like any other: writes go on meanwhile, and the next open after it needs none.
void TestDamagedFiles::regularCheckBesideWork()
{
    const QString path = cleanlyClosedCopy(base);
    QVERIFY(!path.isEmpty());
    Collection c(path);
    int opens = 0;
    for (bool besideWork = false; !besideWork && opens < 1000; ++opens) {
        c.file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
        QCOMPARE(Errors::code(), 0);
        QVERIFY(!c.file.checkedAtOpen());
        besideWork = c.file.checkingBesideWork();
        if (!besideWork)
            c.file.close();
    }
    QVERIFY2(opens > 2 && c.file.checkingBesideWork(), "no regular check");
    QCOMPARE(int(c.file.soundness()), int(KeyedFile::Soundness::Sound));
    c.rec = entry(1, QStringLiteral("Saved"));
    c.file.add();
    QCOMPARE(Errors::code(), 0);
    QVERIFY(c.file.checkingBesideWork()); // the write did not wait for it
    c.file.waitForCheck();
    QVERIFY(!c.file.checkingBesideWork());
    QCOMPARE(int(c.file.soundness()), int(KeyedFile::Soundness::Sound));
    c.file.close();
    c.file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    QVERIFY(!c.file.checkedAtOpen());
    QVERIFY(!c.file.checkingBesideWork());
}

void TestDamagedFiles::cleanupTestCase()
{
    for (auto it = outcomes.cbegin(); it != outcomes.cend(); ++it)
        qInfo("%s: %d", qPrintable(it.key()), it.value());
}

QTEST_GUILESS_MAIN(TestDamagedFiles)
#include "tst_damagedfiles.moc"
