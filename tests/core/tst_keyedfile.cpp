// The keyed file store on real SQLite files: key order, record positions, the current
// record, errors, repairs, transactions, copies, and sharing with a second process.
#include "keyedfile_fixture.h"

#include "TestSupport.h"
#include "core/Backups.h"
#include "core/Errors.h"
#include "core/Text.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>

namespace {

// The counter is shared by all callers in the run, so two calls never give the same name even with
// the same stem: the first call might give order-1.TRV and the next order-2.TRV. Each data row of
// a test therefore starts without a file left by the row before it.
QString freshPath(const QString &stem)
{
    static int counter = 0;
    return TestSupport::tempPath(QStringLiteral("%1-%2.TRV").arg(stem).arg(++counter));
}

// A file that cannot be opened gives the same empty result as an empty file. Tests that compare
// bytes before and after an operation therefore read a file they have just made themselves.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A plain SQLite connection, as another tool would open the file.
struct Raw {
    // May be set to null after a manual close. SQLite takes closing a null handle as a no-op, so
    // the destructor then does nothing, where closing the same handle twice would not be allowed.
    sqlite3 *db = nullptr;
    // Opens without the create flag, so a missing file is not made. SQLite refuses a statement
    // that needs a collation the connection does not know, so tests that write indexed text or
    // check the indexes pass true for collations. Tests that only read the table as an outside
    // tool would leave it false.
    explicit Raw(const QString &path, bool collations = false)
    {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        if (collations)
            registerKeyCollations(db);
    }
    ~Raw() { sqlite3_close_v2(db); }
    // Runs one or more statements separated by semicolons and stops at the first that fails. The
    // message is allocated by SQLite and must be released with sqlite3_free, which accepts the
    // null left after a success.
    bool exec(const char *sql)
    {
        char *err = nullptr;
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
        if (rc != SQLITE_OK)
            qWarning("raw sqlite: %s", err);
        sqlite3_free(err);
        return rc == SQLITE_OK;
    }
    QStringList column(const char *sql)
    {
        QStringList out;
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
            qWarning("raw sqlite: %s", sqlite3_errmsg(db));
            return out;
        }
        // Only the first column is collected. The loop ends at anything other than a row, so an
        // error in the middle gives the rows read up to then and not a message. An SQL NULL
        // becomes an empty string.
        while (sqlite3_step(s) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        return out;
    }
    // Gives -1 when the statement cannot be prepared or returns no row, a value that the counts,
    // page numbers and page sizes asked for here never have. A comparison with the expected number
    // then fails instead of passing by chance on 0.
    qint64 number(const char *sql)
    {
        const QStringList c = column(sql);
        return c.isEmpty() ? -1 : c.first().toLongLong();
    }
};

// A keyed file together with the record buffer it works on. Tests fill rec before add() or put(),
// and find the record there after next() or get(). Since the buffer is shared by all these calls,
// any read overwrites what a test has typed into it.
struct Store {
    // Must stay declared before file: members are built in this order and destroyed in reverse, so
    // the buffer exists when the file is bound to it and outlives the file.
    Item rec;
    KeyedFile file{itemDeclaration(), rec};
    explicit Store(const QString &path) { file.setName(path); }

    // Creates, opens and fills the file with one record per name; many names go in one
    // transaction.
    bool make(const QStringList &names = {}, bool oneTransaction = false)
    {
        file.create();
        if (Errors::code() != 0)
            return false;
        // On success the file stays open for reading and writing with other writers denied. Tests
        // that next touch it from a second Store or through raw bytes close it first or let the
        // Store go out of scope.
        file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
        if (Errors::code() != 0)
            return false;
        // Without this, each add is a commit of its own, which would make the tests with thousands
        // of records slow. An add that fails returns before the commit, so make() then reports
        // false with the transaction still open.
        if (oneTransaction)
            file.begin(1);
        // Records get their positions in list order, and in a new file the first one is 1. Several
        // tests rely on this when they call get(1) or get(2). CODE, FLAG, AMOUNT and NOTE stay as
        // clear() leaves them.
        for (const QString &n : names) {
            rec.clear();
            rec.NAME = n;
            file.add();
            if (Errors::code() != 0)
                return false;
        }
        if (oneTransaction)
            file.commit();
        return Errors::code() == 0;
    }

    // Reads NAME along the given key from its start. It moves the sequential reading and replaces
    // the buffer, and since it runs past the end it leaves no current record, so a caller has to
    // get() a record again before put() or deleteRecord().
    QStringList readKey(int key)
    {
        QStringList out;
        file.setKey(key);
        for (file.next(); Errors::code() == 0; file.next())
            out << rec.NAME;
        // The end of the file is reported as RecordNotAvailable. Any other code is added to the
        // list as a last entry, such as <error 90>, so a comparison of lists fails and shows the
        // code instead of passing on a reading that was cut short.
        if (Errors::code() != Errors::RecordNotAvailable)
            out << QStringLiteral("<error %1>").arg(Errors::code());
        return out;
    }

    // The same in record order. The optional list is appended to and not cleared, so a caller
    // passes an empty one, and each position in it belongs to the name at the same index.
    QStringList readAll(QList<qint64> *positions = nullptr)
    {
        QStringList out;
        file.setToStart();
        for (file.next(); Errors::code() == 0; file.next()) {
            out << rec.NAME;
            if (positions)
                positions->append(file.position());
        }
        if (Errors::code() != Errors::RecordNotAvailable)
            out << QStringLiteral("<error %1>").arg(Errors::code());
        return out;
    }
};

// A second process (keyedfile_child) driven line by line.
struct Child {
    // The child prints one line for each step, and the tests wait for that line before they go on.
    // This fixes the order of events between the two processes without timed pauses.
    QProcess process;
    bool start(const QStringList &args)
    {
        process.setProgram(QStringLiteral(KEYEDFILE_CHILD));
        process.setArguments(args);
        process.start();
        return process.waitForStarted(10000);
    }
    QString line()
    {
        // The output can arrive in pieces, so this waits until a whole line is there. The limit of
        // 20 seconds applies to each wait. A child that hangs or has ended gives the text <no
        // answer>, which matches no expected line.
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(20000))
                return QStringLiteral("<no answer>");
        }
        return QString::fromUtf8(process.readLine()).trimmed();
    }
    // Fits commands that are answered with exactly one line, since one unread line would shift all
    // later answers by one. The quit command is written directly to the process for that reason:
    // no answer is read after it.
    QString ask(const QString &command)
    {
        process.write((command + QLatin1Char('\n')).toUtf8());
        return line();
    }
    // SIGKILL cannot be caught, so the child runs no destructor and closes no file, as in a crash
    // or a power cut to that process. The wait makes sure that the process is gone, and its locks
    // with it, before the test opens the file.
    void killHard()
    {
        ::kill(pid_t(process.processId()), SIGKILL);
        process.waitForFinished(10000);
    }
    // A failed check returns from the test function at once. This keeps the child from living on
    // and holding its file while later tests run.
    ~Child()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
};

// Writes an open mode as the child takes it on its command line, in hexadecimal padded to two
// digits: 34 gives 0x22 and 0 gives 0x00.
QString mode(int m) { return QStringLiteral("0x%1").arg(m, 2, 16, QLatin1Char('0')); }

} // namespace

// Qt Test runs each private slot as a test, once for each row of the matching _data slot. Most
// tests work through a Store, look at or damage the same file through Raw, and use a Child where a
// second process is needed. Errors::code() is one shared value that the next file operation sets
// anew, so each check has to stand directly after the call it is about.
class TestKeyedFile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::isolate(); }

    void keyOrder_data();
    void keyOrder();
    void keyOrderAgreesWithTextComparison_data();
    void keyOrderAgreesWithTextComparison();
    void numberKeys();
    void headerFirstAndPositionsNeverReused();
    void positionsWiderThanSixteenBits();
    void deletingWhileReading_data();
    void deletingWhileReading();
    void currentRecord();
    void operationsOnClosedFile();
    void openErrors_data();
    void openErrors();
    void alreadyOpen();
    void leftBuildsGo_data();
    void leftBuildsGo();
    void foreignFiles_data();
    void foreignFiles();
    void damagedKeys_data();
    void damagedKeys();
    void damagedRecordsAreADriverError_data();
    void damagedRecordsAreADriverError();
    void valuesOfOtherToolsAreNoDamage();
    void bulkScan_data();
    void bulkScan();
    void transactions();
    void largeCommitIsCopiedIntoTheFile_data();
    void largeCommitIsCopiedIntoTheFile();
    void manySmallCommitsKeepTheLogShort();
    void widthCutAndStoredForm();
    void copy();
    void readOnlyAccess();
    void writesChangeOnlyWhatTheyMeant_data();
    void writesChangeOnlyWhatTheyMeant();
    void fileCutShortUnderAReader();
    void driverCommands();
    void readableByOtherTools();
    void sharingBetweenProcesses_data();
    void sharingBetweenProcesses();
    void lockGoesWithTheProcess();
    void secondProcessSeesTheLock();
    void beginWaitsForBusyFile();
    void killedWriterLosesOnlyItsTransaction();
    void killedWhileAFileIsPutInPlace_data();
    void killedWhileAFileIsPutInPlace();
};

void TestKeyedFile::keyOrder_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("expected");
    auto L = [](std::initializer_list<const char *> items) {
        QStringList out;
        for (const char *i : items)
            out << QString::fromUtf8(i);
        return out;
    };
    // Text is compared sign by sign and not by value: 1 comes before 2 and 2 before 3, so 100 and
    // 1000 come before 20, and 20 before 3. Where one text begins the other, as 100 does 1000, the
    // shorter comes first.
    QTest::newRow("numbers order as text") << int(Item::ByName) << L({"20", "100", "3", "1000"})
                                           << L({"100", "1000", "20", "3"});
    QTest::newRow("no case: letters compare as capitals") << int(Item::ByName) << L({"Zebra", "apple", "Mango", "banana"})
                                                          << L({"apple", "banana", "Mango", "Zebra"});
    // ByCode looks at case only when the letters are otherwise the same. That puts mango and Mango
    // next to each other with the small letter first, and both before Zebra, where a plain
    // comparison of codes would put the capitals Mango and Zebra before apple.
    QTest::newRow("case second to the letter without no case") << int(Item::ByCode) << L({"Zebra", "apple", "Mango", "mango"})
                                                               << L({"apple", "mango", "Mango", "Zebra"});
    // After the common letter a, the tab (code 9) comes before the exclamation mark (code 33), and
    // the text that ends after a comes before both.
    QTest::newRow("the shorter text first, signs by code point") << int(Item::ByName) << L({"a", "a\tb", "a!"})
                                                                  << L({"a", "a\tb", "a!"});
    QTest::newRow("trailing blanks carry no weight") << int(Item::ByName) << L({"ab  ", "a", "ab"})
                                                     << L({"a", "ab", "ab"});
    // With the accents left aside the words compare as ECLAIR, ECLAT, ECOLE, ECU and ZOO, which is
    // the order expected. An accent would decide only between words that are otherwise alike.
    QTest::newRow("accents second to the letter") << int(Item::ByName) << L({"Éclat", "ecu", "éclair", "Ecole", "Zoo"})
                                                  << L({"éclair", "Éclat", "Ecole", "ecu", "Zoo"});
    QTest::newRow("Cyrillic upper-cased") << int(Item::ByName) << L({"яблоко", "Арбуз", "борщ"})
                                          << L({"Арбуз", "борщ", "яблоко"});
    // The emoji is stored in a QString as two surrogates, the first being D83D, which is lower
    // than FFFD. Comparing the 16-bit units would put it first. By code point 1F600 is higher than
    // FFFD, so it comes second.
    QTest::newRow("signs before letters, by code point beyond the BMP") << int(Item::ByName)
                                                                        << L({"\U0001F600", "\uFFFD", "z"})
                                                                        << L({"\uFFFD", "\U0001F600", "z"});
    // The values b, B, a, b are added at positions 1 to 4. The key takes b and B as equal, so
    // after a come positions 1, 2 and 4 in that order, which the mixed case in the expected list
    // makes visible.
    QTest::newRow("equal values in position order") << int(Item::ByName) << L({"b", "B", "a", "b"})
                                                    << L({"a", "b", "B", "b"});
    // ByName is an optional key, so a record whose value is empty or only blanks is in the file
    // but not in the key: four records are added and two are read.
    QTest::newRow("optional key leaves blanks out") << int(Item::ByName) << L({"", "b", "   ", "a"})
                                                    << L({"a", "b"});
}

void TestKeyedFile::keyOrder()
{
    QFETCH(int, key);
    QFETCH(QStringList, values);
    QFETCH(QStringList, expected);
    Store s(freshPath(QStringLiteral("order")));
    QVERIFY(s.make());
    // The value goes into both NAME and CODE, so one set of rows can test the key without case and
    // the key with case. Which field is read back depends on the key.
    for (const QString &v : values) {
        s.rec.clear();
        s.rec.NAME = v;
        s.rec.CODE = v;
        s.file.add();
        QCOMPARE(Errors::code(), 0);
    }
    QStringList got;
    s.file.setKey(key);
    for (s.file.next(); Errors::code() == 0; s.file.next())
        got << (key == Item::ByCode ? s.rec.CODE : s.rec.NAME);
    QCOMPARE(Errors::code(), int(Errors::RecordNotAvailable));
    // The stored text comes back without its trailing blanks, so the expected values are brought
    // to the same form before the comparison.
    for (QString &e : expected)
        e = clipped(e);
    QCOMPARE(got, expected);
}

// The file's order and the program's own text comparison must agree for any text, or a
// report and a list would sort the same entries differently.
void TestKeyedFile::keyOrderAgreesWithTextComparison_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("pieces");
    QTest::newRow("short texts") << QString() << 7;
    // Alike over more than eight bytes, then told apart, in case or beyond an accent (the
    // names hold ten characters).
    QTest::newRow("texts alike at the start") << QString::fromUtf8("Ab\u00e9Cd") << 5;
}

void TestKeyedFile::keyOrderAgreesWithTextComparison()
{
    QFETCH(QString, start);
    QFETCH(int, pieces);
    const QStringList pool = {QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("Z"),
                              QStringLiteral("0"), QStringLiteral("9"), QStringLiteral(" "), QStringLiteral("\t"),
                              QStringLiteral("~"), QString::fromUtf8("é"), QString::fromUtf8("É"), QString::fromUtf8("ß"),
                              QString::fromUtf8("ẞ"), QString::fromUtf8("ı"), QString::fromUtf8("I"), QString::fromUtf8("İ"),
                              QString::fromUtf8("ж"), QString::fromUtf8("Ж"), QString::fromUtf8("\u00A0"),
                              QString::fromUtf8("\U0001F600"), QString::fromUtf8("\uFFFD"), QString::fromUtf8("ǅ")};
    // A fixed seed gives the same 400 texts in every run, so a disagreement between the two orders
    // can be repeated.
    QRandomGenerator rng(20240517);
    Store s(freshPath(QStringLiteral("agree")));
    QVERIFY(s.make());
    for (int i = 0; i < 400; ++i) {
        QString v = start;
        // Half of the texts begin with the small-letter form of the common start, so pairs arise
        // that differ there in case alone. The random draw is not made when there is no start.
        if (!start.isEmpty() && rng.bounded(2) == 0)
            v = v.toLower();
        // The upper limit is excluded: 7 pieces means 0 to 6 of them, so the short texts include
        // empty ones. Some pieces are blanks, a tab, a no-break space or a surrogate pair, and
        // these can fall at the end of a text or at the width of the field.
        const int len = int(rng.bounded(pieces));
        for (int k = 0; k < len; ++k)
            v += pool.at(int(rng.bounded(pool.size())));
        s.rec.clear();
        s.rec.NAME = v;
        s.rec.CODE = v;
        s.file.add();
        QCOMPARE(Errors::code(), 0);
    }
    // The values as stored, in position order.
    QList<QPair<QString, QString>> stored;
    // The expected order is built from what the file gives back and not from the generated texts,
    // since storing cuts a text to its width and drops trailing blanks. Sorting the generated
    // texts could differ for that reason alone.
    s.file.setToStart();
    for (s.file.next(); Errors::code() == 0; s.file.next())
        stored.append({s.rec.NAME, s.rec.CODE});

    QStringList names, codes;
    for (const auto &p : stored) {
        // Blank names are left out of the expected list because the ByName key leaves them out.
        // CODE has no such condition, so blank codes stay in and have to be found in the key.
        if (!isBlank(p.first))
            names << p.first;
        codes << p.second;
    }
    // The sort has to be stable. The list is in position order, and the key gives equal values in
    // position order too, so an unstable sort could swap two names that differ only in case and
    // fail a correct key.
    std::stable_sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return compareTextNoCase(a, b) < 0; });
    std::stable_sort(codes.begin(), codes.end(), [](const QString &a, const QString &b) { return compareText(a, b) < 0; });
    QCOMPARE(s.readKey(Item::ByName), names);
    QStringList gotCodes;
    s.file.setKey(Item::ByCode);
    for (s.file.next(); Errors::code() == 0; s.file.next())
        gotCodes << s.rec.CODE;
    QCOMPARE(gotCodes, codes);
}

void TestKeyedFile::numberKeys()
{
    Store s(freshPath(QStringLiteral("numbers")));
    QVERIFY(s.make());
    // The amounts include a negative number, a pair of equal ones and one beyond 16 bits. By
    // amount the order is -5 (a), 3 (c and D), 10 (b), 70000 (e). For the two 3s the name decides,
    // and without case c comes before D.
    const struct {
        const char *name;
        int amount;
        int flag;
    } rows[] = {{"b", 10, 0}, {"a", -5, 2}, {"D", 3, 0}, {"c", 3, 255}, {"e", 70000, 1}};
    for (const auto &r : rows) {
        s.rec.clear();
        s.rec.NAME = QString::fromUtf8(r.name);
        s.rec.AMOUNT = r.amount;
        s.rec.FLAG = quint8(r.flag);
        s.file.add();
    }
    // Signed numbers in numeric order, then the name without case.
    QCOMPARE(s.readKey(Item::ByAmountName), (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("D"),
                                                         QStringLiteral("b"), QStringLiteral("e")}));
    // An optional number key holds only the records whose value is not zero.
    QCOMPARE(s.readKey(Item::ByFlag), (QStringList{QStringLiteral("e"), QStringLiteral("a"), QStringLiteral("c")}));
}

// The record with the empty name is added first and must stay first in record order whatever is
// deleted or added later. ByName would not show it at all, so this test reads by position.
void TestKeyedFile::headerFirstAndPositionsNeverReused()
{
    const QString path = freshPath(QStringLiteral("positions"));
    Store s(path);
    QVERIFY(s.make({QString(), QStringLiteral("zeta"), QStringLiteral("alpha"), QStringLiteral("mid")}));
    QList<qint64> positions;
    QCOMPARE(s.readAll(&positions), (QStringList{QString(), QStringLiteral("zeta"), QStringLiteral("alpha"), QStringLiteral("mid")}));
    // Sorted with no two neighbours equal means strictly rising, so no position is given twice.
    QVERIFY(std::is_sorted(positions.begin(), positions.end()));
    QCOMPARE(std::adjacent_find(positions.begin(), positions.end()), positions.end());

    // Delete the last record: its position is not handed out again, not even after a reopen.
    const qint64 last = positions.last();
    // The record with the highest position is chosen on purpose. A plain SQLite row id is usually
    // the highest one in use plus one, so after deleting position 4 the next add would get 4
    // again. Here it has to be higher than 4.
    s.file.get(last);
    s.file.deleteRecord();
    QCOMPARE(Errors::code(), 0);
    s.rec.clear();
    s.rec.NAME = QStringLiteral("new");
    s.file.add();
    const qint64 added = s.file.position();
    QVERIFY2(added > last, qPrintable(QStringLiteral("%1 after %2").arg(added).arg(last)));
    s.file.get(added);
    s.file.deleteRecord();
    // The record just added is deleted before the close, so no record left in the file shows how
    // far the positions had come. The add after the reopen can only go beyond it if the file
    // itself keeps the last position given out.
    s.file.close();
    s.file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    s.rec.clear();
    s.rec.NAME = QStringLiteral("after reopen");
    s.file.add();
    QVERIFY(s.file.position() > added);
    s.file.get(last);
    QCOMPARE(Errors::code(), int(Errors::RecordNotFound));
    // The records that stayed keep their positions.
    s.file.get(positions.at(1));
    QCOMPARE(s.rec.NAME, QStringLiteral("zeta"));
    QCOMPARE(s.readAll().first(), QString());
}

void TestKeyedFile::positionsWiderThanSixteenBits()
{
    const QString path = freshPath(QStringLiteral("wide"));
    Store s(path);
    QVERIFY(s.make({QStringLiteral("first")}));
    s.file.close();
    {
        Raw raw(path);
        // SQLite keeps the last position of a table with AUTOINCREMENT in sqlite_sequence. Setting
        // it to 70000 makes the next add take 70001, beyond the 65535 that sixteen bits can hold,
        // without adding that many records.
        QVERIFY(raw.exec("UPDATE sqlite_sequence SET seq = 70000 WHERE name = 'ITEMS'"));
    }
    s.file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    s.rec.clear();
    s.rec.NAME = QStringLiteral("far");
    s.file.add();
    QCOMPARE(Errors::code(), 0);
    QCOMPARE(s.file.position(), qint64(70001));
    // The buffer is cleared so that the name found after get(70001) must have come from the file
    // and not from the add.
    s.rec.clear();
    s.file.get(70001);
    QCOMPARE(s.rec.NAME, QStringLiteral("far"));
    QCOMPARE(s.readAll(), (QStringList{QStringLiteral("first"), QStringLiteral("far")}));
}

void TestKeyedFile::deletingWhileReading_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("record order") << -1;
    QTest::newRow("key order") << int(Item::ByName);
}

// Purging while reading, as opening a collection does: every record is met exactly once.
void TestKeyedFile::deletingWhileReading()
{
    QFETCH(int, key);
    QStringList names;
    // The sixty records share the names n0 to n6, eight or nine records to a name. In key order
    // the reading therefore has to go on correctly among equal values after the record it stood on
    // has been deleted.
    for (int i = 0; i < 60; ++i)
        names << QStringLiteral("n%1").arg(i % 7); // many equal values in the key
    Store s(freshPath(QStringLiteral("purge")));
    QVERIFY(s.make(names));
    QList<qint64> seen, kept;
    if (key < 0)
        s.file.setToStart();
    else
        s.file.setKey(key);
    int n = 0;
    for (s.file.next(); Errors::code() == 0; s.file.next()) {
        seen << s.file.position();
        // Records met at the even counts 0, 2, up to 58 are deleted and the others rewritten,
        // which gives 30 of each. Both happen at the current record, and next() must still go on
        // from where that record stood.
        if (n++ % 2 == 0) {
            s.file.deleteRecord();
            QCOMPARE(Errors::code(), 0);
        } else {
            kept << s.file.position();
            s.rec.NOTE = QStringLiteral("kept"); // a rewrite in the middle changes nothing either
            s.file.put();
            QCOMPARE(Errors::code(), 0);
        }
    }
    QCOMPARE(Errors::code(), int(Errors::RecordNotAvailable));
    // Sixty visits and sixty different positions together show that no record was skipped and none
    // met twice. Either check alone would let one of these pass.
    QCOMPARE(seen.size(), 60);
    QCOMPARE(QSet<qint64>(seen.begin(), seen.end()).size(), 60);
    QCOMPARE(s.file.records(), qint64(30));
    QList<qint64> left;
    s.readAll(&left);
    // In key order the kept positions were collected by name, while readAll() gives them by
    // position, so they are sorted before the comparison.
    std::sort(kept.begin(), kept.end());
    QCOMPARE(left, kept);
}

// Follows which record put() and deleteRecord() act on. A successful add or get sets it, while a
// failed get and reading past the end leave none. After a delete, put() answers RecordNotFound,
// which differs from the RecordNotAvailable given when there is no current record.
void TestKeyedFile::currentRecord()
{
    Store s(freshPath(QStringLiteral("current")));
    QVERIFY(s.make());
    // Nothing read yet: nothing to rewrite or delete.
    s.file.put();
    QCOMPARE(Errors::code(), int(Errors::RecordNotAvailable));
    s.file.deleteRecord();
    QCOMPARE(Errors::code(), int(Errors::RecordNotAvailable));

    for (const char *n : {"one", "two", "three"}) {
        s.rec.clear();
        s.rec.NAME = QString::fromUtf8(n);
        s.file.add();
    }
    // The position is kept to find this record again at the end, after the others have been
    // deleted, missed and read past.
    const qint64 three = s.file.position();
    // put() rewrites the record just added.
    s.rec.NOTE = QStringLiteral("added then put");
    s.file.put();
    QCOMPARE(Errors::code(), 0);

    s.file.get(1);
    QCOMPARE(s.file.position(), qint64(1));
    QCOMPARE(s.rec.NAME, QStringLiteral("one"));
    // A failed get leaves no current record: the put that follows must not rewrite "one".
    s.file.get(999);
    QCOMPARE(Errors::code(), int(Errors::RecordNotFound));
    // The buffer is changed before the put, so if the store still took record 1 as current, its
    // name would become overwritten and the get(1) below would show it.
    s.rec.NAME = QStringLiteral("overwritten");
    s.file.put();
    QCOMPARE(Errors::code(), int(Errors::RecordNotAvailable));
    s.file.get(1);
    QCOMPARE(s.rec.NAME, QStringLiteral("one"));

    // After a delete the record is gone: rewriting it is an error and adds nothing.
    s.file.deleteRecord();
    QCOMPARE(Errors::code(), 0);
    s.file.put();
    QCOMPARE(Errors::code(), int(Errors::RecordNotFound));
    QCOMPARE(s.file.records(), qint64(2));

    // Reading past the end leaves no current record either.
    s.file.setToStart();
    s.file.next();
    s.file.next();
    // Two records are left, so the third next() meets the end. The fourth must give the same
    // answer and not begin again at the first record.
    s.file.next();
    QCOMPARE(Errors::code(), int(Errors::RecordNotAvailable));
    s.file.next();
    QCOMPARE(Errors::code(), int(Errors::RecordNotAvailable));
    s.file.deleteRecord();
    QCOMPARE(Errors::code(), int(Errors::RecordNotAvailable));
    QCOMPARE(s.file.records(), qint64(2));
    s.file.get(three);
    QCOMPARE(s.rec.NOTE, QStringLiteral("added then put"));
}

void TestKeyedFile::operationsOnClosedFile()
{
    Store s(freshPath(QStringLiteral("closed")));
    QVERIFY(s.make({QStringLiteral("x")}));
    s.file.close();
    QCOMPARE(Errors::code(), 0);
    s.file.close();
    QCOMPARE(Errors::code(), int(Errors::FileNotOpen));
    // Operations that need an open file, each wrapped so that one loop can check them. On a closed
    // file each must report FileNotOpen and return.
    const std::function<void()> ops[] = {
        [&] { s.file.next(); }, [&] { s.file.get(1); }, [&] { s.file.add(); }, [&] { s.file.put(); },
        [&] { s.file.deleteRecord(); }, [&] { s.file.records(); }, [&] { s.file.begin(1); }, [&] { s.file.commit(); },
        [&] { s.file.setToStart(); }, [&] { s.file.setKey(0); }};
    for (const auto &op : ops) {
        // Cleared before each operation, so the code found afterwards was set by this operation
        // and not left by the one before.
        Errors::clear();
        op();
        QCOMPARE(Errors::code(), int(Errors::FileNotOpen));
    }
}

// Each row has its own way of failing. A missing file and a missing folder are told apart, a
// folder in place of a file is a file system error, and an empty name counts as a file not found.
void TestKeyedFile::openErrors_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("code");
    QTest::newRow("missing file") << TestSupport::tempPath(QStringLiteral("nothing-here.TRV")) << int(Errors::FileNotFound);
    QTest::newRow("missing folder") << TestSupport::tempPath(QStringLiteral("no-folder/file.TRV")) << int(Errors::PathNotFound);
    QTest::newRow("a folder") << TestSupport::tempDir() << int(Errors::FileSystemError);
    QTest::newRow("no name") << QString() << int(Errors::FileNotFound);
}

void TestKeyedFile::openErrors()
{
    QFETCH(QString, path);
    QFETCH(int, code);
    Store s(path);
    s.file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    QCOMPARE(Errors::code(), code);
    QCOMPARE(Errors::text(), Errors::textFor(code));
    QVERIFY(!s.file.isOpen());
    // A failed open must not leave a new file under the name, as SQLite can do when it is allowed
    // to create. The folder row is left out because the folder does exist, and the empty name has
    // no path to look at.
    if (!path.isEmpty() && !QFileInfo(path).isDir())
        QVERIFY(!QFileInfo::exists(path));
}

// What a killed create, copy or repair leaves under a private name goes once nothing can be
// building it: beside a collection opened for writing, and in the backups folder at the
// next copy. Names that only look alike, and anything beside a file only read, stay.
void TestKeyedFile::leftBuildsGo_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QStringList>("kept");
    const auto names = [](std::initializer_list<const char *> list) {
        QStringList out;
        for (const char *n : list)
            out << QString::fromLatin1(n);
        return out;
    };
    // The names that go consist of the collection's own name, then .rebuild- or .new-, then six
    // letters or digits, and perhaps the ending of a side file. The names that stay each miss one
    // part of this: another collection, only four signs, nine signs with a dot, or the word old.
    const QStringList beside =
        names({"c.TRV.rebuild-a1B2c3", "c.TRV.rebuild-a1B2c3-journal", "c.TRV.new-Zx9Yw8",
               "c.TRV.new-Zx9Yw8-journal", "c.TRV.new-Zx9Yw8-lock"});
    const QStringList alike = names(
        {"c.TRV.rebuild-notes.txt", "d.TRV.new-Zx9Yw8", "c.TRV.new-Zx9Y", "c.TRV.old-Zx9Yw8"});
    QTest::newRow("beside, opened for writing") << QStringLiteral("write") << beside << alike;
    QTest::newRow("beside, opened for reading")
        << QStringLiteral("read") << QStringList() << beside + alike;
    QTest::newRow("backups folder, next copy")
        << QStringLiteral("backups")
        << names({"c 2026-12-21 03.25.10.TRV.new-Zx9Yw8",
                  "c 2026-12-21 03.25.10.TRV.new-Zx9Yw8-journal",
                  "c 2026-12-21 03.25.10.TRV.new-Zx9Yw8-lock"})
        << names({"notes.txt", "c 2026-12-21 03.25.10.TRV.new-"});
}

void TestKeyedFile::leftBuildsGo()
{
    QFETCH(QString, place);
    QFETCH(QStringList, left);
    QFETCH(QStringList, kept);
    const QString dir = TestSupport::tempPath(QStringLiteral("left-%1").arg(place));
    QVERIFY(QDir().mkpath(dir));
    const QString path = dir + QStringLiteral("/c.TRV");
    {
        Store s(path);
        QVERIFY(s.make({QStringLiteral("Angel")}));
        s.file.close();
    }
    const QString folder = place == QLatin1String("backups") ? Backups::folderFor(path) : dir;
    QVERIFY(QDir().mkpath(folder));
    // Both groups get the same content, so only the name can decide which files go.
    for (const QString &name : left + kept) {
        QFile f(folder + QLatin1Char('/') + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("half built");
    }
    // The collection was made and closed above, before the leftovers were put beside it, so this
    // open is the first one that can meet them. In the read row the file is opened without write
    // access, and then everything has to stay.
    Store s(path);
    s.file.open(place == QLatin1String("read") ? KeyedFile::Read | KeyedFile::DenyNone
                                               : KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    QCOMPARE(Errors::code(), 0);
    if (place == QLatin1String("backups")) {
        // The outcome is checked first, because a copy that was not started would leave the old
        // files in the folder for another reason. finishCopies() comes before the checks, so they
        // do not look at the folder while a copy is under way.
        QCOMPARE(int(Backups::keepCopyOf(path).outcome), int(Backups::Started::Copying));
        Backups::finishCopies();
    }
    s.file.close();
    for (const QString &name : left)
        QVERIFY2(!QFileInfo::exists(folder + QLatin1Char('/') + name), qPrintable(name));
    for (const QString &name : kept)
        QVERIFY2(QFileInfo::exists(folder + QLatin1Char('/') + name), qPrintable(name));
}

void TestKeyedFile::alreadyOpen()
{
    // The name keeps the blanks of a fixed-width path variable; they are not part of it.
    const QString path = freshPath(QStringLiteral("twice"));
    // The first check looks for the path without the blanks, which shows that they did not become
    // part of the file name on disk. Opening or creating again then fails, and the reading at the
    // end shows that the file stayed open with its record.
    Store s(path + QStringLiteral("     "));
    QVERIFY(s.make({QStringLiteral("kept")}));
    QVERIFY(QFileInfo::exists(path));
    s.file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    QCOMPARE(Errors::code(), int(Errors::FileAlreadyOpen));
    QCOMPARE(Errors::text(), QStringLiteral("File Already Open"));
    QVERIFY(s.file.isOpen());
    s.file.create();
    QCOMPARE(Errors::code(), int(Errors::FileAlreadyOpen));
    QCOMPARE(s.readAll(), QStringList{QStringLiteral("kept")});
}

void TestKeyedFile::foreignFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("text file") << QStringLiteral("text");
    QTest::newRow("empty file") << QStringLiteral("empty");
    QTest::newRow("binary garbage") << QStringLiteral("garbage");
    QTest::newRow("SQLite file of another program") << QStringLiteral("other");
    QTest::newRow("marker but another record layout") << QStringLiteral("layout");
    QTest::newRow("marker of a newer layout") << QStringLiteral("version");
}

// Each kind of file is refused with the same code, whether it is no SQLite file at all, one with
// other tables, or one made by the store whose columns or version were changed. The bytes are
// compared after the open and again after buildKeys(), since neither may alter a file it does not
// take as its own.
void TestKeyedFile::foreignFiles()
{
    QFETCH(QString, kind);
    const QString path = freshPath(QStringLiteral("foreign"));
    if (kind == QLatin1String("text") || kind == QLatin1String("empty") || kind == QLatin1String("garbage")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (kind == QLatin1String("text"))
            f.write("Name,Category\nAngel,Figurines\n");
        if (kind == QLatin1String("garbage"))
            for (int i = 0; i < 4096; ++i)
                f.putChar(char(i * 37));
    } else if (kind == QLatin1String("other")) {
        Raw raw(path);
        // The constructor does not create files, so its open fails here, yet SQLite normally still
        // gives a handle that has to be closed. sqlite3_open() then creates the file, and the
        // destructor closes that second handle.
        sqlite3_close(raw.db);
        sqlite3_open(QFile::encodeName(path).constData(), &raw.db);
        QVERIFY(raw.exec("CREATE TABLE ITEMS(NAME TEXT, CODE TEXT); INSERT INTO ITEMS VALUES('a','b')"));
    } else {
        Store s(path);
        QVERIFY(s.make({QStringLiteral("x")}));
        s.file.close();
        Raw raw(path, true);
        if (kind == QLatin1String("layout"))
            QVERIFY(raw.exec("ALTER TABLE ITEMS DROP COLUMN NOTE"));
        else
            QVERIFY(raw.exec("PRAGMA user_version = 2"));
    }
    // The layout and version kinds were first made and opened by a Store. Its lock file is removed
    // so that one found later must come from the refused open.
    QFile::remove(path + QStringLiteral("-lock"));
    const QByteArray before = fileBytes(path);

    Store s(path);
    s.file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    QCOMPARE(Errors::code(), int(Errors::InvalidRecordDeclaration));
    QCOMPARE(Errors::text(), QStringLiteral("Invalid Record Declaration"));
    QVERIFY(!s.file.isOpen());
    // Nothing was changed or left beside it.
    QCOMPARE(fileBytes(path), before);
    for (const char *side : {"-lock", "-wal", "-shm", "-journal"})
        QVERIFY2(!QFileInfo::exists(path + QLatin1String(side)), side);
    // Rebuilding keys does not turn it into a keyed file either.
    s.file.buildKeys();
    QCOMPARE(Errors::code(), int(Errors::InvalidRecordDeclaration));
    QCOMPARE(fileBytes(path), before);
}

// Rows with 300 records and rows with 40000 do the same damage. The large ones are there for the
// counting by several connections, so both sizes need to stay when rows are changed.
void TestKeyedFile::damagedKeys_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("records");
    QTest::newRow("an index missing") << QStringLiteral("missing") << 300;
    QTest::newRow("an index of another definition") << QStringLiteral("definition") << 300;
    QTest::newRow("an index that lacks records") << QStringLiteral("lacking") << 300;
    QTest::newRow("a number index that lacks records") << QStringLiteral("lacking number") << 300;
    QTest::newRow("an index page overwritten") << QStringLiteral("page") << 300;
    // A file this large is counted by several connections at once.
    QTest::newRow("a large file's index that lacks records") << QStringLiteral("lacking") << 40000;
    QTest::newRow("a large file's number index that lacks records") << QStringLiteral("lacking number") << 40000;
    QTest::newRow("a large file's index page overwritten") << QStringLiteral("page") << 40000;
}

void TestKeyedFile::damagedKeys()
{
    QFETCH(QString, damage);
    QFETCH(int, records);
    const QString path = freshPath(QStringLiteral("damaged"));
    QStringList names;
    // The step of 7919 scatters the names, so key order and position order differ: with 300
    // records the numbers are taken modulo 3000 and begin 0, 1919, 838. The text has eleven
    // characters and NAME holds ten, so the last digit is cut off in storing.
    for (int i = 0; i < records; ++i)
        names << QStringLiteral("item %1").arg((qint64(i) * 7919) % (records * 10), 6, 10, QLatin1Char('0'));
    {
        Store s(path);
        QVERIFY(s.make(names, records > 1000));
        s.file.close();
    }
    {
        Raw raw(path, true);
        if (damage == QLatin1String("missing")) {
            QVERIFY(raw.exec("DROP INDEX BYCODE"));
        } else if (damage == QLatin1String("definition")) {
            // The index keeps its name and column but loses its collation and its condition. A
            // check that looked only for the name would accept it and read the key in the wrong
            // order.
            QVERIFY(raw.exec("DROP INDEX BYNAME; CREATE INDEX BYNAME ON ITEMS(NAME)"));
        } else if (damage == QLatin1String("lacking")) {
            // Another program's index left out the records it added; its definition then
            // looks right again.
            QVERIFY(raw.exec("PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = "
                             "'CREATE INDEX \"BYNAME\" ON \"ITEMS\" (\"NAME\" COLLATE TRVWORDSNOCASE) WHERE \"NAME\" <> '''' "
                             "AND \"NAME\" NOT LIKE ''extra%''' WHERE name = 'BYNAME'"));
            // SQLite reads the schema when a connection first needs it and then keeps it. The
            // connection is closed so that the next one works by the altered definition, and its
            // three inserts go into the table but not into BYNAME.
            sqlite3_close(raw.db);
            raw.db = nullptr;
            Raw again(path, true);
            QVERIFY(again.exec("INSERT INTO ITEMS (NAME) VALUES ('extra 1'), ('extra 2'), ('extra 3')"));
            QVERIFY(again.exec("PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = "
                               "'CREATE INDEX \"BYNAME\" ON \"ITEMS\" (\"NAME\" COLLATE TRVWORDSNOCASE) WHERE \"NAME\" <> ''''' "
                               "WHERE name = 'BYNAME'"));
        } else if (damage == QLatin1String("lacking number")) {
            // The same for a key on a number: the records flagged 7 are missing from it.
            QVERIFY(raw.exec("UPDATE ITEMS SET FLAG = 1 WHERE POSITION % 3 = 0"));
            QVERIFY(raw.exec("PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = "
                             "'CREATE INDEX \"BYFLAG\" ON \"ITEMS\" (\"FLAG\") WHERE \"FLAG\" <> 0 AND \"FLAG\" <> 7' "
                             "WHERE name = 'BYFLAG'"));
            sqlite3_close(raw.db);
            raw.db = nullptr;
            Raw again(path, true);
            QVERIFY(again.exec("UPDATE ITEMS SET FLAG = 7 WHERE POSITION % 5 = 0"));
            QVERIFY(again.exec("PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = "
                               "'CREATE INDEX \"BYFLAG\" ON \"ITEMS\" (\"FLAG\") WHERE \"FLAG\" <> 0' "
                               "WHERE name = 'BYFLAG'"));
        } else {
            const qint64 root = raw.number("SELECT rootpage FROM sqlite_schema WHERE name = 'BYNAME'");
            const qint64 pageSize = raw.number("PRAGMA page_size");
            // The connection is closed before the bytes are overwritten, so that no open
            // connection goes on with an older page from its cache.
            sqlite3_close(raw.db);
            raw.db = nullptr;
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // SQLite numbers pages from 1, so page 5 of a file with 4096-byte pages begins at byte
            // 4 times 4096, which is 16384. Overwriting the root page makes the whole index
            // unreadable and leaves the table's own pages alone.
            QVERIFY(f.seek((root - 1) * pageSize));
            f.write(QByteArray(int(pageSize), '\xA5'));
        }
    }
    QStringList tableBefore;
    {
        Raw raw(path);
        // NOT INDEXED makes SQLite read the table itself. The damaged index must not take part in
        // finding out which records there are, or records it lacks could be missing from the
        // expected list too.
        tableBefore = raw.column("SELECT POSITION || ':' || NAME FROM ITEMS NOT INDEXED ORDER BY POSITION");
    }
    // The check allows for more than the starting number because the row with the missing text
    // entries adds three records, giving 303 or 40003.
    QVERIFY(tableBefore.size() >= records);
    const qint64 lastPosition = tableBefore.last().section(QLatin1Char(':'), 0, 0).toLongLong();

    Store s(path);
    // The open has to refuse the file with this code and leave it closed. The caller then runs
    // buildKeys() on the closed file and opens it again, and these steps are followed here in that
    // order.
    s.file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    QCOMPARE(Errors::code(), int(Errors::KeysMustBeRebuilt));
    QCOMPARE(Errors::text(), QStringLiteral("Key File Must Be Rebuilt"));
    QVERIFY(!s.file.isOpen());

    s.file.buildKeys();
    QCOMPARE(Errors::code(), 0);
    s.file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    QCOMPARE(Errors::code(), 0);
    // Every record is still there, unchanged, and every key holds what it should.
    {
        Raw raw(path);
        QCOMPARE(raw.column("SELECT POSITION || ':' || NAME FROM ITEMS NOT INDEXED ORDER BY POSITION"), tableBefore);
    }
    QStringList expected;
    for (const QString &t : tableBefore)
        expected << t.section(QLatin1Char(':'), 1);
    // The list comes from the table in position order, so the stable sort leaves names that
    // compare equal in the order the key must give them.
    std::stable_sort(expected.begin(), expected.end(), [](const QString &a, const QString &b) { return compareTextNoCase(a, b) < 0; });
    QCOMPARE(s.readKey(Item::ByName), expected);
    QCOMPARE(s.readKey(Item::ByCode).size(), tableBefore.size());
    // The rebuilt file takes new records at new positions.
    s.rec.clear();
    s.rec.NAME = QStringLiteral("after");
    s.file.add();
    // The rebuild has to carry over the last position given out as well as the records. The new
    // record comes directly after the highest position the table had before.
    QCOMPARE(s.file.position(), lastPosition + 1);
}

void TestKeyedFile::damagedRecordsAreADriverError_data()
{
    QTest::addColumn<int>("records");
    QTest::newRow("the only page of a small table") << 2;
    // Counted by several connections at once: the one that meets the page reports it.
    QTest::newRow("a page amid a large table") << 40000;
}

// A damaged table is not a matter of keys: the driver's own error comes through as 90.
// Rebuilding keeps the damaged file aside as it was and makes a new one of every record
// that can be read, saying how many it kept and how many the keys named that it could not.
void TestKeyedFile::damagedRecordsAreADriverError()
{
    QFETCH(int, records);
    const QString path = freshPath(QStringLiteral("table"));
    {
        QStringList names;
        for (int i = 0; i < records; ++i)
            names << QStringLiteral("n%1").arg(i);
        Store s(path);
        QVERIFY(s.make(names, records > 1000));
    }
    qint64 page = 0, pageSize = 0;
    {
        Raw raw(path);
        // In the large table one leaf page is chosen, the 41st in page order, so that there are
        // readable records on other pages. In the small table both records fit on the root page,
        // which is then also the only leaf.
        page = records > 1000 ? raw.number("SELECT pageno FROM dbstat WHERE name = 'ITEMS' AND pagetype = 'leaf' "
                                           "ORDER BY pageno LIMIT 1 OFFSET 40")
                              : raw.number("SELECT rootpage FROM sqlite_schema WHERE name = 'ITEMS'");
        pageSize = raw.number("PRAGMA page_size");
    }
    // The query on dbstat needs an SQLite built with that table. Without it number() gives -1, and
    // the test stops here instead of seeking to a wrong place in the file.
    QVERIFY(page > 0);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek((page - 1) * pageSize));
        f.write(QByteArray(int(pageSize), '\x5A'));
    }
    // Taken after the damage and before the store touches the file. The file that the rebuild
    // keeps aside must match these bytes exactly.
    const QByteArray damaged = fileBytes(path);
    Store s(path);
    s.file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    QCOMPARE(Errors::code(), int(Errors::FileSystemError));
    QCOMPARE(Errors::text(), QStringLiteral("File System Error"));
    // SQLite can report an extended code whose low byte is the general one. SQLITE_CORRUPT is 11,
    // and an extended form of it such as 267 gives 11 again after the mask.
    QCOMPARE(Errors::fileCode() & 0xFF, SQLITE_CORRUPT);
    QCOMPARE(Errors::fileText(), QString::fromUtf8(sqlite3_errstr(SQLITE_CORRUPT)));
    QVERIFY(!s.file.isOpen());
    s.file.buildKeys();
    QVERIFY2(Errors::code() == 0, qPrintable(Errors::fileText()));
    const KeyedFile::RebuildReport report = s.file.rebuildReport();
    QCOMPARE(fileBytes(report.keptAside), damaged);
    QVERIFY(report.unreadable > 0);
    // The two numbers must add up to the records the file had, so a record is counted either as
    // kept or as unreadable and none goes missing without being reported.
    QCOMPARE(report.kept + report.unreadable, qint64(records));
    s.file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    QCOMPARE(Errors::code(), 0);
    QCOMPARE(s.file.records(), report.kept);
    // The open can return before the check of the file has ended, so the test waits for it and
    // only then asks for the result.
    s.file.waitForCheck();
    QCOMPARE(int(s.file.soundness()), int(KeyedFile::Soundness::Sound));
}

// Another tool may store a blob where the record has text, or text or a fraction where it
// has a number. The keys hold such values as SQLite's conditions take them, and the open
// counts them the same way: they are no damage, and every key reads them.
void TestKeyedFile::valuesOfOtherToolsAreNoDamage()
{
    const QString path = freshPath(QStringLiteral("foreign"));
    {
        Store s(path);
        QVERIFY(s.make({QStringLiteral("plain")}));
        s.rec.clear();
        s.rec.NAME = QStringLiteral("flagged");
        s.rec.FLAG = 2;
        s.file.add();
        QCOMPARE(Errors::code(), 0);
    }
    {
        Raw raw(path, true);
        // Of the seven names, counting the two added by the store, only the empty text is left out
        // of BYNAME, which leaves 6: an empty blob is not equal to an empty text, and four blanks
        // are not either. For BYFLAG, 0.0 and '0' become the number 0 and are left out, while 2,
        // 0.5 and the two texts stay, which makes 4.
        QVERIFY(raw.exec("INSERT INTO ITEMS (NAME, FLAG) VALUES (x'426c6f62', 'high'), (x'', 0.5), "
                         "('', 0.0), (42, '0'), ('    ', '')"));
        QCOMPARE(raw.number("SELECT count(*) FROM ITEMS INDEXED BY BYNAME WHERE NAME <> ''"), qint64(6));
        QCOMPARE(raw.number("SELECT count(*) FROM ITEMS INDEXED BY BYFLAG WHERE FLAG <> 0"), qint64(4));
    }
    Store s(path);
    s.file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    QCOMPARE(Errors::code(), 0);
    QCOMPARE(s.readKey(Item::ByName).size(), 6);
    QCOMPARE(s.readKey(Item::ByFlag).size(), 4);
}

void TestKeyedFile::bulkScan_data()
{
    QTest::addColumn<QVector<int>>("wanted");
    QTest::newRow("every field") << QVector<int>{Item::NameField, Item::CodeField, Item::FlagField, Item::AmountField,
                                                 Item::NoteField};
    QTest::newRow("some fields, in any order") << QVector<int>{Item::NoteField, Item::FlagField, Item::NameField};
    QTest::newRow("one number") << QVector<int>{Item::AmountField};
    // Asking for no field still visits each record and gives its position, with blank text and 0
    // in all fields.
    QTest::newRow("no field") << QVector<int>{};
}

// The bulk scan hands over every record in record order with the stored form of the fields
// asked for, blank text and 0 for the rest, and leaves the buffer, the current record and
// the sequential reading where they were.
void TestKeyedFile::bulkScan()
{
    QFETCH(QVector<int>, wanted);
    const bool wantsAll = wanted.size() == 5;
    Store s(freshPath(QStringLiteral("scan")));
    QVERIFY(s.make());
    // What the scan should hand over for one record, noted as it was added. The name is clipped
    // because the stored form has no trailing blanks.
    struct Stored {
        qint64 position;
        QString name, code, note;
        qint64 flag, amount;
    };
    QList<Stored> stored;
    const QString accented = QStringLiteral("Caf\u00e9 \U0001F600");
    // The records hold one special case each among ordinary values: letters beyond ASCII at 2, an
    // empty code at 3 and a negative amount beyond 16 bits at 4. The names end in blanks that
    // storing drops.
    for (int i = 0; i < 6; ++i) {
        s.rec.clear();
        s.rec.NAME = i == 2 ? accented : QStringLiteral("name %1   ").arg(i);
        s.rec.CODE = i == 3 ? QString() : QStringLiteral("C%1").arg(i);
        s.rec.FLAG = quint8(i % 2);
        s.rec.AMOUNT = i == 4 ? -70000 : i * 1000;
        s.rec.NOTE = QStringLiteral("note of %1").arg(i);
        s.file.add();
        QCOMPARE(Errors::code(), 0);
        stored.append({s.file.position(), clipped(s.rec.NAME), s.rec.CODE, s.rec.NOTE, s.rec.FLAG, s.rec.AMOUNT});
    }
    // A deleted record is not scanned.
    s.file.get(stored.at(1).position);
    s.file.deleteRecord();
    stored.removeAt(1);

    // Reading in record order has reached the second record.
    s.file.setToStart();
    // Two steps lead to the record made with i = 2, since the one with i = 1 was deleted. After
    // the scans the position and name must be the same, and the following next() must give the
    // record after it.
    s.file.next();
    s.file.next();
    const qint64 current = s.file.position();
    const QString currentName = s.rec.NAME;

    // The text as stored; text() decodes it.
    auto text = [](const KeyedFile::StoredField &f) {
        const QString decoded = f.text();
        return decoded == QString::fromUtf8(f.utf8, f.bytes) ? decoded : QStringLiteral("<not decoded alike>");
    };
    // The array is indexed by the field's own number whatever the order in wanted, so asking for
    // the note before the name does not shift anything. The text pointer must not be null even for
    // a field that was not asked for.
    auto matches = [&](const KeyedFile::StoredField *f, const Stored &e) {
        return text(f[Item::NameField]) == (wanted.contains(Item::NameField) ? e.name : QString())
            && text(f[Item::CodeField]) == (wanted.contains(Item::CodeField) ? e.code : QString())
            && text(f[Item::NoteField]) == (wanted.contains(Item::NoteField) ? e.note : QString())
            && f[Item::FlagField].number == (wanted.contains(Item::FlagField) ? e.flag : 0)
            && f[Item::AmountField].number == (wanted.contains(Item::AmountField) ? e.amount : 0)
            && f[Item::NameField].utf8 != nullptr;
    };
    QList<qint64> visited;
    QList<int> wrong;
    auto visit = [&](qint64 position, const KeyedFile::StoredField *f) {
        const int n = int(visited.size());
        // Records are matched by the order of visits. A wrong one is noted by its number instead
        // of being checked here, because a check that fails inside the lambda could not leave the
        // test function. Visits beyond the expected number count as wrong too.
        visited.append(position);
        if (n >= stored.size() || !matches(f, stored.at(n)))
            wrong.append(n);
        return true;
    };
    // The form without a list is used for the row that names all the fields, so both forms of
    // scan() are held to the same expectations.
    if (wantsAll)
        s.file.scan(visit);
    else
        s.file.scan(wanted, visit);
    QCOMPARE(Errors::code(), 0);
    QList<qint64> positions;
    for (const Stored &e : stored)
        positions.append(e.position);
    QCOMPARE(visited, positions);
    QCOMPARE(wrong, QList<int>());

    // Returning false stops the scan; that is no error.
    visited.clear();
    // The first visit returns true because one position has been collected, and the second returns
    // false with two. Exactly two records are visited, though five are in the file.
    s.file.scan(wanted, [&](qint64 position, const KeyedFile::StoredField *) {
        visited.append(position);
        return visited.size() < 2;
    });
    QCOMPARE(Errors::code(), 0);
    QCOMPARE(visited, positions.mid(0, 2));

    QCOMPARE(s.file.position(), current);
    QCOMPARE(s.rec.NAME, currentName);
    s.file.next();
    QCOMPARE(Errors::code(), 0);
    QCOMPARE(s.file.position(), stored.at(2).position);
    // The record last read is still the one a rewrite changes.
    s.rec.NOTE = QStringLiteral("rewritten");
    s.file.put();
    QCOMPARE(Errors::code(), 0);
    s.file.get(stored.at(2).position);
    QCOMPARE(s.rec.NOTE, QStringLiteral("rewritten"));
}

void TestKeyedFile::transactions()
{
    Store s(freshPath(QStringLiteral("txn")));
    QVERIFY(s.make({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));

    s.file.commit();
    QCOMPARE(Errors::code(), int(Errors::NoTransaction));
    QCOMPARE(Errors::text(), QStringLiteral("No Transaction Active"));
    s.file.rollback();
    QCOMPARE(Errors::code(), int(Errors::NoTransaction));

    // Rolled back: the add, the rewrite and the delete are all undone.
    s.file.begin(1);
    QCOMPARE(Errors::code(), 0);
    QVERIFY(s.file.inTransaction());
    // A second begin is refused, but the transaction already open has to remain, as the next check
    // shows. The changes that follow belong to that first transaction.
    s.file.begin(1);
    QCOMPARE(Errors::code(), int(Errors::TransactionActive));
    QCOMPARE(Errors::text(), QStringLiteral("Transaction Already Active"));
    QVERIFY(s.file.inTransaction());
    s.rec.clear();
    s.rec.NAME = QStringLiteral("d");
    s.file.add();
    s.file.get(1);
    s.rec.NAME = QStringLiteral("A!");
    s.file.put();
    s.file.get(2);
    s.file.deleteRecord();
    // Inside the transaction the program reads its own changes: record 1 is renamed, 2 is gone and
    // the new one follows at the end. After the rollback both record order and the name key must
    // be back to a, b, c.
    QCOMPARE(s.readAll(), (QStringList{QStringLiteral("A!"), QStringLiteral("c"), QStringLiteral("d")}));
    s.file.rollback();
    QCOMPARE(Errors::code(), 0);
    QVERIFY(!s.file.inTransaction());
    QCOMPARE(s.readAll(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    QCOMPARE(s.readKey(Item::ByName), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));

    // Committed: kept, also after a reopen.
    s.file.begin(1);
    s.file.get(3);
    s.file.deleteRecord();
    s.rec.clear();
    s.rec.NAME = QStringLiteral("e");
    s.file.add();
    s.file.commit();
    QCOMPARE(Errors::code(), 0);
    s.file.close();
    s.file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    QCOMPARE(s.readAll(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("e")}));
}

void TestKeyedFile::largeCommitIsCopiedIntoTheFile_data()
{
    QTest::addColumn<bool>("closeAtOnce");
    QTest::newRow("left open until it is copied") << false;
    QTest::newRow("closed at once") << true;
}

// A commit that leaves the write-ahead log long has the log copied into the file beside
// the work that follows, not inside the commit; a close waits for the copy, and then every
// record is in the file alone.
void TestKeyedFile::largeCommitIsCopiedIntoTheFile()
{
    QFETCH(bool, closeAtOnce);
    FileDecl decl;
    decl.label = QStringLiteral("NOTES");
    decl.fields = {{QStringLiteral("NAME"), FieldType::String, 10}, {QStringLiteral("TEXT"), FieldType::String, 4000}};
    KeyDecl byName;
    byName.name = QStringLiteral("BYNAME");
    byName.components = {0};
    byName.noCase = true;
    decl.keys = {byName};
    // A record buffer with just two text fields, as the declaration above has them: field 0 is the
    // name and the other the body. There are no number fields, so number access is left without
    // effect.
    struct Note : RecordAccess {
        QString name, body;
        QString text(int field) const override { return field == 0 ? name : body; }
        void setText(int field, const QString &value) override { (field == 0 ? name : body) = value; }
        qint64 number(int) const override { return 0; }
        void setNumber(int, qint64) override {}
    };
    const QString path = freshPath(QStringLiteral("log"));
    const int count = 6000; // about 22 MB of log, well past the point of copying it
    // Declared before the file that works on it, so it is destroyed after it.
    Note note;
    KeyedFile file(decl, note);
    file.setName(path);
    file.create();
    file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    QCOMPARE(Errors::code(), 0);
    const qint64 emptySize = QFileInfo(path).size();
    file.begin(1);
    for (int i = 0; i < count; ++i) {
        note.name = QStringLiteral("n%1").arg(i);
        note.body = QString(3500, QChar(u'a' + i % 26));
        file.add();
    }
    file.commit();
    QCOMPARE(Errors::code(), 0);
    if (!closeAtOnce) {
        // The file itself grows as the log is copied into it, while it stays open.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).size() > emptySize + qint64(count) * 3500, 30000);
        note.name = QStringLiteral("after");
        note.body = QStringLiteral("one more");
        file.add();
        QCOMPARE(Errors::code(), 0);
        int read = 0;
        file.setToStart();
        for (file.next(); Errors::code() == 0; file.next())
            ++read;
        // One record was added after the copying, so the reading must find 6001, taking in both
        // what was copied and what came later.
        QCOMPARE(read, count + 1);
    }
    file.close();
    QCOMPARE(Errors::code(), 0);
    // No side file may remain after the close. The plain connection below then reads the
    // collection file alone, so its counts show that nothing was still waiting in a log.
    for (const char *side : {"-wal", "-shm", "-journal"})
        QVERIFY2(!QFileInfo::exists(path + QLatin1String(side)), side);
    Raw raw(path, true);
    // The table and the key are counted apart, the first without any index and the second by way
    // of it, so that a record copied without its key entry would show.
    QCOMPARE(raw.number("SELECT count(*) FROM NOTES NOT INDEXED"), qint64(closeAtOnce ? count : count + 1));
    QCOMPARE(raw.number("SELECT count(*) FROM NOTES INDEXED BY BYNAME"), qint64(closeAtOnce ? count : count + 1));
    QCOMPARE(raw.number("SELECT sum(length(TEXT)) FROM NOTES WHERE NAME <> 'after'"), qint64(count) * 3500);
    QCOMPARE(raw.column("PRAGMA integrity_check"), QStringList{QStringLiteral("ok")});
}

// Commits of a record or two each have the log copied into the file as it fills, so that it
// never grows much past the length at which it is copied (1000 pages).
void TestKeyedFile::manySmallCommitsKeepTheLogShort()
{
    const QString path = freshPath(QStringLiteral("small"));
    QStringList names;
    for (int i = 0; i < 400; ++i)
        names << QStringLiteral("n%1").arg(i);
    Store s(path);
    QVERIFY(s.make(names));
    qint64 pageSize = 0;
    {
        Raw raw(path);
        pageSize = raw.number("PRAGMA page_size");
        QCOMPARE(raw.number("SELECT count(*) FROM ITEMS NOT INDEXED"), qint64(400));
    }
    // Far more log was written than that: some 2000 pages.
    const qint64 log = QFileInfo(path + QStringLiteral("-wal")).size();
    QVERIFY2(log > 0, "the file is open in write-ahead mode");
    // A log entry is one page and a header of 24 bytes. With pages of 4096 bytes the limit is 1100
    // times 4120, or 4532000 bytes, which leaves a tenth above the 1000 pages. The log is written
    // again from its start once it has been copied, so its size stays near that length.
    QVERIFY2(log < 1100 * (pageSize + 24), qPrintable(QString::number(log)));
    s.file.close();
    QVERIFY(!QFileInfo::exists(path + QStringLiteral("-wal")));
}

void TestKeyedFile::widthCutAndStoredForm()
{
    const QString path = freshPath(QStringLiteral("width"));
    Store s(path);
    QVERIFY(s.make());
    s.rec.clear();
    // Widths count 16-bit units and not characters or bytes. The fifteen letters are cut to
    // ABCDEFGHIJ, and the emoji takes two units.
    s.rec.NAME = QStringLiteral("ABCDEFGHIJKLMNO");  // 15 characters into STRING(10)
    s.rec.CODE = QStringLiteral("  lead  ");          // leading blanks are text
    s.rec.NOTE = QString::fromUtf8("123456789\U0001F600"); // the pair would end past 10
    s.file.add();
    const qint64 wide = s.file.position();
    s.rec.clear();
    s.rec.NAME = QString::fromUtf8("Grüße ✓");
    s.rec.NOTE = QString(45, QLatin1Char('n'));
    s.file.add();
    const qint64 unicode = s.file.position();
    // Long texts with a letter beyond ASCII late or early are stored as UTF-8 all the same.
    const QStringList longNotes = {QString::fromUtf8("Sixteen letters, then \u00e9 and more"),
                                   QString::fromUtf8("\u00e9 first, then thirty more letters")};
    QList<qint64> longPositions;
    for (const QString &note : longNotes) {
        s.rec.clear();
        s.rec.NOTE = note;
        s.file.add();
        longPositions << s.file.position();
    }

    // The buffer still holds the last note, so it is cleared before reading back.
    s.rec.clear();
    s.file.get(wide);
    QCOMPARE(s.rec.NAME, QStringLiteral("ABCDEFGHIJ"));
    QCOMPARE(s.rec.CODE, QStringLiteral("  lead"));
    QCOMPARE(s.rec.NOTE, QString::fromUtf8("123456789\U0001F600")); // 11 units fit in 40
    s.file.get(unicode);
    QCOMPARE(s.rec.NAME, QString::fromUtf8("Grüße ✓"));
    QCOMPARE(s.rec.NOTE, QString(40, QLatin1Char('n')));
    // A surrogate pair that would straddle the width is left out whole.
    s.rec.NAME = QString::fromUtf8("123456789\U0001F600");
    s.file.put();
    s.file.get(unicode);
    QCOMPARE(s.rec.NAME, QStringLiteral("123456789"));
    for (int i = 0; i < longNotes.size(); ++i) {
        s.file.get(longPositions.at(i));
        QCOMPARE(s.rec.NOTE, longNotes.at(i));
    }
    s.file.close();

    Raw raw(path);
    QCOMPARE(raw.column("SELECT CODE FROM ITEMS WHERE POSITION = 1"), QStringList{QStringLiteral("  lead")});
    // The bytes are looked at in hexadecimal, so nothing can hide after the nine digits, neither a
    // blank nor half of a cut letter.
    QCOMPARE(raw.column("SELECT hex(NAME) FROM ITEMS WHERE POSITION = 2"),
             QStringList{QString::fromLatin1(QByteArray("123456789").toHex().toUpper())});
    QCOMPARE(raw.number("SELECT length(NOTE) FROM ITEMS WHERE POSITION = 2"), qint64(40));
    QCOMPARE(raw.column("SELECT NOTE FROM ITEMS WHERE POSITION > 2 ORDER BY POSITION"), longNotes);
}

void TestKeyedFile::copy()
{
    const QString path = freshPath(QStringLiteral("original"));
    Store s(path);
    QVERIFY(s.make({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
    s.file.get(2);
    s.rec.FLAG = 1; // marked, as a deleted entry is
    s.file.put();
    // Deleting the record with the highest position leaves 1 and 2 in the file while 3 has been
    // given out. The copy must know this as well, as the add to it below shows.
    s.file.get(3);
    s.file.deleteRecord();
    const QStringList originalRecords = s.readAll();

    // Copy of the open file: everything committed, marked records and positions included.
    const QString target = freshPath(QStringLiteral("copy"));
    s.file.copy(target);
    QCOMPARE(Errors::code(), 0);
    {
        Store c(target);
        c.file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
        QCOMPARE(Errors::code(), 0);
        QList<qint64> positions;
        QCOMPARE(c.readAll(&positions), originalRecords);
        QCOMPARE(positions, (QList<qint64>{1, 2}));
        c.file.get(2);
        QCOMPARE(c.rec.FLAG, quint8(1));
        QCOMPARE(c.readKey(Item::ByFlag), QStringList{QStringLiteral("two")});
        // Changing the copy leaves the original as it was.
        c.rec.clear();
        c.rec.NAME = QStringLiteral("only in copy");
        c.file.add();
        // The new record gets 4 and not 3, although the copy holds only positions 1 and 2, so the
        // last position given out was copied along with the records.
        QCOMPARE(c.file.position(), qint64(4));
    }
    QCOMPARE(s.readAll(), originalRecords);

    // Not inside a transaction: the copy would not hold what the transaction did.
    s.file.begin(1);
    // The copy is refused and the transaction stays open, so it has to be rolled back before the
    // file can be closed and copied again.
    s.file.copy(freshPath(QStringLiteral("intxn")));
    QCOMPARE(Errors::code(), int(Errors::TransactionActive));
    s.file.rollback();

    // A closed file, over an existing target, which is replaced.
    s.file.close();
    const QByteArray closedBytes = fileBytes(path);
    // The target now also holds the record added to the copy above. If it were merged with instead
    // of replaced, the reading below would find that record. The closed original must keep its
    // bytes and get no log beside it.
    s.file.copy(target);
    QCOMPARE(Errors::code(), 0);
    QCOMPARE(fileBytes(path), closedBytes);
    QVERIFY(!QFileInfo::exists(path + QStringLiteral("-wal")));
    {
        Store c(target);
        c.file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
        QCOMPARE(c.readAll(), originalRecords);
    }

    // Bad targets: nothing is touched.
    s.file.copy(path);
    QCOMPARE(Errors::code(), int(Errors::AccessDenied));
    s.file.copy(TestSupport::tempPath(QStringLiteral("no-folder/copy.TRV")));
    QCOMPARE(Errors::code(), int(Errors::PathNotFound));
    QCOMPARE(fileBytes(path), closedBytes);
    s.file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    QCOMPARE(s.readAll(), originalRecords);
    // A copy is built under a private name before it is put in place. None of the copies above,
    // finished or refused, may leave such a file in the folder.
    QCOMPARE(QDir(TestSupport::tempDir()).entryList({QStringLiteral("*.new-*")}), QStringList());
}

void TestKeyedFile::readOnlyAccess()
{
    const QString path = freshPath(QStringLiteral("readonly"));
    {
        Store s(path);
        QVERIFY(s.make({QStringLiteral("a"), QStringLiteral("b")}));
    }
    // Three open modes that allow reading only, each with its own sharing. In all of them the keys
    // can be read, while put, delete and add are refused.
    for (int m : {0x40, 0x20, 0x00}) {
        Store s(path);
        s.file.open(m);
        QCOMPARE(Errors::code(), 0);
        QCOMPARE(s.readKey(Item::ByName), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        // Makes record 1 current first. Without a current record put() and deleteRecord() would
        // fail for that reason, and the test would not show that the open mode is what refuses
        // them.
        s.file.get(1);
        s.file.put();
        QCOMPARE(Errors::code(), int(Errors::AccessDenied));
        s.file.deleteRecord();
        QCOMPARE(Errors::code(), int(Errors::AccessDenied));
        s.file.add();
        QCOMPARE(Errors::code(), int(Errors::AccessDenied));
        QCOMPARE(s.file.records(), qint64(2));
    }
    // Readers leave no log files beside the collection.
    QVERIFY(!QFileInfo::exists(path + QStringLiteral("-wal")));
    QVERIFY(!QFileInfo::exists(path + QStringLiteral("-shm")));
}

void TestKeyedFile::writesChangeOnlyWhatTheyMeant_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QString>("operation");
    // RAISE(IGNORE) drops the insert without an error, so SQLite reports success though nothing
    // was added. The store can notice this only by looking at what was changed.
    QTest::newRow("an add that adds nothing") << QStringLiteral("BEFORE INSERT ON ITEMS BEGIN SELECT RAISE(IGNORE); END")
                                              << QStringLiteral("add");
    QTest::newRow("an add that deletes the others")
        << QStringLiteral("AFTER INSERT ON ITEMS BEGIN DELETE FROM ITEMS WHERE POSITION <> NEW.POSITION; END")
        << QStringLiteral("add");
    QTest::newRow("a rewrite that rewrites the others")
        << QStringLiteral("AFTER UPDATE ON ITEMS BEGIN UPDATE ITEMS SET NOTE = 'x' WHERE POSITION <> NEW.POSITION; END")
        << QStringLiteral("put");
    QTest::newRow("a rewrite that rewrites nothing")
        << QStringLiteral("BEFORE UPDATE ON ITEMS BEGIN SELECT RAISE(IGNORE); END") << QStringLiteral("put");
    QTest::newRow("a delete that adds one") << QStringLiteral("AFTER DELETE ON ITEMS BEGIN INSERT INTO ITEMS (CODE) VALUES ('z'); END")
                                            << QStringLiteral("delete");
}

// Another program puts a trigger into a file that is open here (the open refuses a file
// that has one). A write that then changes other than the one record it meant to is
// undone and fails; nothing in the file changes.
void TestKeyedFile::writesChangeOnlyWhatTheyMeant()
{
    QFETCH(QString, trigger);
    QFETCH(QString, operation);
    const QString path = freshPath(QStringLiteral("trigger"));
    Store s(path);
    QVERIFY(s.make({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    const char *const everything = "SELECT POSITION || ':' || NAME || ':' || CODE || ':' || NOTE FROM ITEMS ORDER BY POSITION";
    QStringList before;
    {
        Raw raw(path, true);
        QVERIFY(raw.exec((QStringLiteral("CREATE TRIGGER T ") + trigger).toUtf8().constData()));
        // Read after the trigger was made and before any write through the store, as the state
        // that each refused write has to leave behind.
        before = raw.column(everything);
    }
    // The same write is tried on its own, where the store itself has to undo it, and inside a
    // transaction, which the test rolls back afterwards. Record 2 is read again in each round so
    // that there is a current record to rewrite or delete.
    for (bool inTransaction : {false, true}) {
        if (inTransaction)
            s.file.begin(1);
        s.file.get(2);
        s.rec.NAME = QStringLiteral("changed");
        if (operation == QLatin1String("add"))
            s.file.add();
        else if (operation == QLatin1String("put"))
            s.file.put();
        else
            s.file.deleteRecord();
        QCOMPARE(Errors::code(), int(Errors::FileSystemError));
        QCOMPARE(Errors::fileText(), QStringLiteral("the file did not take the change as it was asked to"));
        if (inTransaction)
            s.file.rollback();
        Raw raw(path, true);
        QCOMPARE(raw.column(everything), before);
    }
}

// Another program cuts the open file short: reading what is gone fails with an error in
// words, where a mapped file would end the program with SIGBUS.
void TestKeyedFile::fileCutShortUnderAReader()
{
    const QString path = freshPath(QStringLiteral("cut"));
    Store s(path);
    QStringList names;
    for (int i = 0; i < 3000; ++i)
        names << QStringLiteral("n%1").arg(i);
    QVERIFY(s.make(names, true));
    // Fills each note to its full width, so that the notes alone take 120000 bytes and the cut to
    // 20000 bytes below removes most of the records.
    for (qint64 i = 1; i <= 3000; ++i) {
        s.file.get(i);
        s.rec.NOTE = QString(40, QLatin1Char('x'));
        s.file.put();
    }
    // Closing brings the log into the file, so the cut takes away the records themselves. After
    // the reopen the check of the file is waited for, or it could meet the missing part before the
    // reading does.
    s.file.close();
    s.file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    s.file.waitForCheck();
    s.file.setToStart();
    s.file.next();
    QCOMPARE(Errors::code(), 0);
    QCOMPARE(QProcess::execute(QStringLiteral("truncate"), {QStringLiteral("-s"), QStringLiteral("20000"), path}), 0);
    QStringList read = s.readAll();
    QVERIFY(!read.isEmpty());
    // Some records may still be read before the missing part is reached. What matters is that the
    // reading ends with a file system error and not with RecordNotAvailable, which would look like
    // an ordinary end of the file.
    QCOMPARE(read.last(), QStringLiteral("<error %1>").arg(int(Errors::FileSystemError)));
    QVERIFY(!Errors::fileText().isEmpty());
    s.file.get(2999);
    QCOMPARE(Errors::code(), int(Errors::FileSystemError));
    s.file.close();
}

void TestKeyedFile::driverCommands()
{
    Store s(freshPath(QStringLiteral("send")));
    QVERIFY(s.make({QStringLiteral("a"), QStringLiteral("b")}));
    s.file.setToStart();
    s.file.next();
    for (const char *command : {"Recover=10", "QUICKSCAN=on", "QUICKSCAN=off", "whatever"}) {
        // An error is set beforehand, so the 0 found afterwards shows that sendCommand() clears
        // it. This holds for a command it does not know as well.
        Errors::set(Errors::FileLocked);
        QCOMPARE(s.file.sendCommand(QString::fromLatin1(command)), QString());
        QCOMPARE(Errors::code(), 0);
    }
    // The first record was read before the commands and the second comes now, so none of them
    // moved the reading or began it again.
    s.file.next();
    QCOMPARE(s.rec.NAME, QStringLiteral("b"));
    // Also on a closed file (the open that failed is retried after it).
    s.file.close();
    s.file.sendCommand(QStringLiteral("Recover=10"));
    QCOMPARE(Errors::code(), 0);
}

void TestKeyedFile::readableByOtherTools()
{
    const QString path = freshPath(QStringLiteral("tools"));
    {
        Store s(path);
        QVERIFY(s.make({QStringLiteral("Angel")}));
        QCOMPARE(s.file.records(), qint64(1));
    }
    Raw raw(path); // no collations of ours
    QCOMPARE(raw.number("PRAGMA application_id"), qint64(0x54525631));
    // The foreign-file test sets this number to 2 and expects the store to refuse the file, so 1
    // is the layout that the store accepts.
    QCOMPARE(raw.number("PRAGMA user_version"), qint64(1));
    QCOMPARE(raw.column("SELECT name FROM pragma_table_info('ITEMS')"),
             (QStringList{QStringLiteral("POSITION"), QStringLiteral("NAME"), QStringLiteral("CODE"), QStringLiteral("FLAG"),
                          QStringLiteral("AMOUNT"), QStringLiteral("NOTE")}));
    QCOMPARE(raw.column("SELECT NAME FROM ITEMS"), QStringList{QStringLiteral("Angel")});
    // Indexes that SQLite makes for itself have no sql text and are left out. Ordering by row id
    // gives the keys in the order in which they were made.
    QCOMPARE(raw.column("SELECT name FROM sqlite_schema WHERE type = 'index' AND sql IS NOT NULL ORDER BY rowid"),
             (QStringList{QStringLiteral("BYNAME"), QStringLiteral("BYCODE"), QStringLiteral("BYFLAG"),
                          QStringLiteral("BYAMOUNTNAME")}));
    // A new file is empty: it holds no record until one is added.
    Store e(freshPath(QStringLiteral("empty")));
    QVERIFY(e.make());
    QCOMPARE(e.file.records(), qint64(0));
    e.file.setToStart();
    e.file.next();
    QCOMPARE(Errors::code(), int(Errors::RecordNotAvailable));
}

// Each row gives the mode in which the child holds the file, the mode in which this process then
// asks for it, and the code expected. Both sides count: a reader that denies writing keeps a
// writer out just as a writer does.
void TestKeyedFile::sharingBetweenProcesses_data()
{
    QTest::addColumn<int>("held");
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("code");
    QTest::newRow("writer denies a second writer") << 0x22 << 0x22 << int(Errors::FileLocked);
    QTest::newRow("writer denies write-only") << 0x22 << 0x21 << int(Errors::FileLocked);
    QTest::newRow("writer denies a writer that shares") << 0x22 << 0x42 << int(Errors::FileLocked);
    QTest::newRow("writer lets a reader in") << 0x22 << 0x40 << 0;
    QTest::newRow("writer lets a reader that denies write in") << 0x22 << 0x20 << 0;
    QTest::newRow("reader that denies write keeps writers out") << 0x20 << 0x22 << int(Errors::FileLocked);
    QTest::newRow("plain reader lets a writer in") << 0x40 << 0x22 << 0;
    QTest::newRow("deny all keeps readers out") << 0x12 << 0x40 << int(Errors::FileLocked);
    QTest::newRow("deny read keeps readers out") << 0x32 << 0x40 << int(Errors::FileLocked);
    QTest::newRow("deny read lets writers in") << 0x30 << 0x41 << 0;
}

void TestKeyedFile::sharingBetweenProcesses()
{
    QFETCH(int, held);
    QFETCH(int, asked);
    QFETCH(int, code);
    const QString path = freshPath(QStringLiteral("shared"));
    {
        Store s(path);
        QVERIFY(s.make({QStringLiteral("a"), QStringLiteral("b")}));
    }
    Child holder;
    QVERIFY(holder.start({QStringLiteral("hold"), path, mode(held)}));
    // Waits until the child has the file open. Without this the open below could come first, and a
    // row that expects a refusal would then succeed.
    QCOMPARE(holder.line(), QStringLiteral("open 0"));

    Store s(path);
    s.file.open(asked);
    QCOMPARE(Errors::code(), code);
    if (code == 0) {
        QCOMPARE(s.readAll(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        // Closed here so that the open at the end of the test meets a closed file in every row and
        // not one that is already open.
        s.file.close();
    } else {
        QCOMPARE(Errors::text(), QStringLiteral("File Is Already Locked"));
        QVERIFY(!s.file.isOpen());
    }
    // The holder has to go on reading its two records whether the second open was let in or
    // refused.
    QCOMPARE(holder.ask(QStringLiteral("records")), QStringLiteral("records 0 2"));
    holder.process.write("quit\n");
    QVERIFY(holder.process.waitForFinished(10000));
    QCOMPARE(holder.process.exitCode(), 0);
    // Once the holder has closed the file, every open succeeds.
    s.file.open(asked);
    QCOMPARE(Errors::code(), 0);
}

void TestKeyedFile::lockGoesWithTheProcess()
{
    const QString path = freshPath(QStringLiteral("dies"));
    {
        Store s(path);
        QVERIFY(s.make({QStringLiteral("a")}));
    }
    Child holder;
    QVERIFY(holder.start({QStringLiteral("hold"), path, QStringLiteral("0x22")}));
    QCOMPARE(holder.line(), QStringLiteral("open 0"));
    Store s(path);
    // The refusal shows first that the lock was really held. The same open after the kill then
    // succeeds only because the process is gone, though it never closed the file.
    s.file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    QCOMPARE(Errors::code(), int(Errors::FileLocked));
    holder.killHard();
    s.file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    QCOMPARE(Errors::code(), 0);
    QCOMPARE(s.readAll(), QStringList{QStringLiteral("a")});
}

void TestKeyedFile::secondProcessSeesTheLock()
{
    const QString path = freshPath(QStringLiteral("held"));
    Store s(path);
    QVERIFY(s.make({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    s.file.close();
    s.file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    // Reads keep a transaction open in this process; the other process still gets in.
    QCOMPARE(s.readKey(Item::ByName).size(), 3);
    {
        Child writer;
        QVERIFY(writer.start({QStringLiteral("try"), path, QStringLiteral("0x22")}));
        // The child prints the code of its open and the number of records, with -1 in place of the
        // number when the file was not opened.
        QCOMPARE(writer.line(), QStringLiteral("open 32 -1"));
    }
    {
        Child reader;
        QVERIFY(reader.start({QStringLiteral("try"), path, QStringLiteral("0x40")}));
        QCOMPARE(reader.line(), QStringLiteral("open 0 3"));
    }
    // The reader sees what this process commits while it holds the file.
    Child reader;
    QVERIFY(reader.start({QStringLiteral("hold"), path, QStringLiteral("0x40")}));
    QCOMPARE(reader.line(), QStringLiteral("open 0"));
    QCOMPARE(reader.ask(QStringLiteral("records")), QStringLiteral("records 0 3"));
    s.rec.clear();
    s.rec.NAME = QStringLiteral("d");
    s.file.add();
    QCOMPARE(Errors::code(), 0);
    QCOMPARE(reader.ask(QStringLiteral("records")), QStringLiteral("records 0 4"));
    // Only the word and the code are compared, as the answer can hold more after them. The reader
    // is refused the add, and the last check finds four records, so nothing was added.
    QCOMPARE(reader.ask(QStringLiteral("add x")).section(QLatin1Char(' '), 0, 1), QStringLiteral("add 5"));
    // Creating the file anew is refused while another process has it open.
    s.file.close();
    // The reader started above still has the file open. The create must leave the file as it is,
    // which the four records found after opening it again show.
    s.file.create();
    QCOMPARE(Errors::code(), int(Errors::FileLocked));
    s.file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    QCOMPARE(s.file.records(), qint64(4));
}

void TestKeyedFile::beginWaitsForBusyFile()
{
    const QString path = freshPath(QStringLiteral("busy"));
    {
        Store s(path);
        QVERIFY(s.make({QStringLiteral("a")}));
    }
    // Both share the file for writing; the other process is inside a transaction.
    Child other;
    QVERIFY(other.start({QStringLiteral("hold"), path, QStringLiteral("0x42")}));
    QCOMPARE(other.line(), QStringLiteral("open 0"));
    // The child adds a record inside its transaction and does not commit yet, so from here on it
    // holds the right to write.
    QCOMPARE(other.ask(QStringLiteral("begin")), QStringLiteral("begin 0"));
    QVERIFY(other.ask(QStringLiteral("add theirs")).startsWith(QStringLiteral("add 0")));

    Store s(path);
    s.file.open(KeyedFile::ReadWrite | KeyedFile::DenyNone);
    QCOMPARE(Errors::code(), 0);
    // Time is measured because the refusal must come only after waiting for the other process. At
    // least 900 milliseconds have to pass before FileLocked is reported, and no transaction may be
    // left open by the failed begin.
    QElapsedTimer waited;
    waited.start();
    s.file.begin(1);
    QCOMPARE(Errors::code(), int(Errors::FileLocked));
    QVERIFY2(waited.elapsed() >= 900, qPrintable(QString::number(waited.elapsed())));
    QVERIFY(!s.file.inTransaction());

    QCOMPARE(other.ask(QStringLiteral("commit")), QStringLiteral("commit 0"));
    s.file.begin(1);
    QCOMPARE(Errors::code(), 0);
    s.rec.clear();
    s.rec.NAME = QStringLiteral("mine");
    s.file.add();
    s.file.commit();
    QCOMPARE(Errors::code(), 0);
    // The record of the other process comes before the one added here, because its transaction was
    // committed first and this one could begin only afterwards.
    QCOMPARE(s.readAll(), (QStringList{QStringLiteral("a"), QStringLiteral("theirs"), QStringLiteral("mine")}));
}

void TestKeyedFile::killedWriterLosesOnlyItsTransaction()
{
    const QString path = freshPath(QStringLiteral("crash"));
    {
        Store s(path);
        QVERIFY(s.make());
    }
    Child writer;
    QVERIFY(writer.start({QStringLiteral("crash"), path, QStringLiteral("50")}));
    // The child prints this once it is inside the transaction that is never committed. Killing it
    // earlier could hit one of the 50 records it commits first, and the expected list would be
    // wrong.
    QCOMPARE(writer.line(), QStringLiteral("inside"));
    QTest::qWait(100); // let it write more of the transaction
    writer.killHard();

    Store s(path);
    s.file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    QCOMPARE(Errors::code(), 0); // keys intact: no rebuild needed
    QStringList committed;
    for (int i = 1; i <= 50; ++i)
        committed << QStringLiteral("C%1").arg(i);
    QCOMPARE(s.readAll(), committed); // record 1 not renamed, record 2 not deleted
    QCOMPARE(s.file.records(), qint64(50));
    QStringList byName = committed;
    // The names are compared as text, so C10 comes before C2. They are all different, so the sort
    // does not need to be stable here.
    std::sort(byName.begin(), byName.end(), [](const QString &a, const QString &b) { return compareTextNoCase(a, b) < 0; });
    QCOMPARE(s.readKey(Item::ByName), byName);
    QCOMPARE(s.readKey(Item::ByCode).size(), 50);
    s.file.get(1);
    QCOMPARE(s.rec.CODE, QStringLiteral("K49"));
    QCOMPARE(s.rec.AMOUNT, 1);
    // The file goes on taking records.
    s.rec.clear();
    s.rec.NAME = QStringLiteral("after");
    s.file.add();
    QCOMPARE(Errors::code(), 0);
    // The new position only has to lie beyond the committed records. Its exact value is left open,
    // since the lost transaction had been adding and changing records too.
    QVERIFY(s.file.position() > 50);
}

void TestKeyedFile::killedWhileAFileIsPutInPlace_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("creating a file over an old one") << QStringLiteral("create");
    QTest::newRow("rebuilding a file whose key pages are damaged") << QStringLiteral("rebuild");
    QTest::newRow("copying a file over another") << QStringLiteral("copy");
}

// A second process creates, rebuilds or copies a file and is killed at each step of it in
// turn, before and after every sync, rename and removal, until it runs to its end. After
// every kill the name holds the old file or the new one, whole.
void TestKeyedFile::killedWhileAFileIsPutInPlace()
{
    QFETCH(QString, command);
    const QString dir = TestSupport::tempPath(QStringLiteral("kill-%1").arg(command));
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/file.TRV");
    const QString target = dir + QStringLiteral("/target.TRV");
    const QStringList names{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    const QStringList others{QStringLiteral("x"), QStringLiteral("y")};
    // The file that the command replaces: for a copy that is the target, for the other two the
    // collection itself.
    const QString checked = command == QLatin1String("copy") ? target : path;
    // Builds the starting state anew for each kill, after removing everything the last round left,
    // side files included. It returns false instead of using the test macros, which would leave
    // only the lambda and let the test run on.
    auto prepare = [&] {
        for (const QString &f : QDir(dir).entryList(QDir::Files))
            QFile::remove(dir + QLatin1Char('/') + f);
        {
            Store s(path);
            if (!s.make(names))
                return false;
        }
        if (command == QLatin1String("rebuild")) {
            Raw raw(path);
            const qint64 root = raw.number("SELECT rootpage FROM sqlite_schema WHERE name = 'BYNAME'");
            const qint64 pageSize = raw.number("PRAGMA page_size");
            // The Store went out of scope above, and this connection is closed too, so the damaged
            // page is written while nothing in this process has the file open.
            sqlite3_close(raw.db);
            raw.db = nullptr;
            QFile f(path);
            if (!f.open(QIODevice::ReadWrite) || !f.seek((root - 1) * pageSize))
                return false;
            f.write(QByteArray(int(pageSize), '\xA5'));
        }
        if (command == QLatin1String("copy")) {
            Store t(target);
            return t.make(others);
        }
        return true;
    };
    // What the name may hold after a kill: the old file or the new one.
    const QList<QStringList> allowed = command == QLatin1String("create") ? QList<QStringList>{names, {}}
        : command == QLatin1String("copy")                                ? QList<QStringList>{others, names}
                                                                          : QList<QStringList>{names};
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KEYEDFILE_KILLER));
    // Under AddressSanitizer the preloaded library comes before its runtime, which it allows.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), asan + (asan.isEmpty() ? QString() : QStringLiteral(":"))
                                                   + QStringLiteral("verify_asan_link_order=0"));
    int kills = 0;
    // Each round lets the child get one step further than the last, until the step number is
    // beyond its last one and it ends by itself. The limit of 500 keeps a child that is always
    // killed from running the test forever.
    for (int at = 1; at < 500; ++at) {
        QVERIFY(prepare());
        QProcess child;
        env.insert(QStringLiteral("KEYEDFILE_KILL_AT"), QString::number(at));
        child.setProcessEnvironment(env);
        child.start(QStringLiteral(KEYEDFILE_CHILD), {command, path, command == QLatin1String("copy") ? target : QStringLiteral("0")});
        QVERIFY(child.waitForFinished(30000));
        // Qt reports a process ended by a signal as a crash exit, which tells a killed child from
        // one that came to its end. The latter must also have reported success.
        const bool killed = child.exitStatus() == QProcess::CrashExit;
        if (!killed)
            QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).trimmed(), QStringLiteral("done 0"));
        Store s(checked);
        s.file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
        // After a kill the old file with its damaged key page may still stand under the name, and
        // it is then rebuilt here. A rebuild that ran to its end gets no such second chance: its
        // file has to open at once.
        if (Errors::code() == Errors::KeysMustBeRebuilt && command == QLatin1String("rebuild") && killed) {
            s.file.buildKeys();
            s.file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
        }
        QVERIFY2(Errors::code() == 0, qPrintable(QStringLiteral("killed at step %1: open %2").arg(at).arg(Errors::code())));
        const QStringList held = s.readAll();
        QVERIFY2(allowed.contains(held), qPrintable(QStringLiteral("killed at step %1: %2").arg(at).arg(held.join(QLatin1Char(',')))));
        if (!killed) {
            QCOMPARE(held, allowed.last());
            // If the kills had not taken effect, the child would end in the first round and the
            // test would pass without having tried anything. More than three kills are required
            // before the end counts.
            QVERIFY2(kills > 3, "the process ran to its end before it reached the steps of putting the file in place");
            return;
        }
        ++kills;
    }
    QFAIL("the process never ran to its end");
}

QTEST_GUILESS_MAIN(TestKeyedFile)
#include "tst_keyedfile.moc"
