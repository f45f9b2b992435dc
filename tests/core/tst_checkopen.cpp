/*
 * Runs CHECKOPEN and CHECKERROR against real collection files and compares the boxes shown,
 * whether the program was ended and the state the file is left in. A typical test builds its file
 * with makeCollection() or leaves it absent, damages or locks it from outside, then calls
 * checkOpen(), which turns the ProgramEnded exception into an Outcome. Sharing between programs is
 * tested by starting this same executable again with --hold, which main() handles before the
 * tests. The code in Errors::code() is shared by all files, so it has to be read right after the
 * call it belongs to.
 */
#include "TestSupport.h"

#include "core/Errors.h"
#include "core/KeyedFile.h"
#include "core/Queue.h"
#include "core/CheckOpen.h"
#include "core/Trovel.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// What CHECKOPEN left behind: the boxes shown and whether the program was ended.
struct Outcome {
    // In the order shown, so tests find the warning or question at index 0 and the halt box last.
    std::vector<ScriptedDialogs::Shown> messages;
    bool ended = false;
    // Stays -1 unless the program was ended, so a comparison with 0 cannot pass by accident.
    int exitCode = -1;
};

// Runs CHECKOPEN with the boxes answered from a script. An empty `create` or `mode` stands for an
// argument the caller left out, which is not the same as passing 0.
Outcome checkOpen(KeyedFile &file, std::optional<quint8> create = std::nullopt,
                  std::optional<quint8> mode = std::nullopt, std::deque<int> answers = {})
{
    // Tests that call checkOpen() twice count the boxes of the second call alone, so they rely on
    // this giving an empty list of messages.
    ScriptedDialogs &dialogs = TestSupport::scriptDialogs();
    dialogs.messageAnswers = std::move(answers);
    Outcome out;
    try {
        CHECKOPEN(file, create, mode);
    } catch (const ProgramEnded &end) {
        // Ending the program arrives here as an exception, which lets the test go on and look at
        // the file afterwards. Other exceptions are not caught.
        out.ended = true;
        out.exitCode = end.exitCode;
    }
    // Taken after the try block, so that a run that was ended reports its boxes too.
    out.messages = dialogs.messages;
    return out;
}

// Gives each call a path of its own, so that no test meets a file left by another. One counter
// serves all stems: a third call with "mode" gives "mode-3.TRV". A stem must not contain a marker
// such as %1, because the second arg() would fill it in.
QString uniquePath(const QString &stem)
{
    static int n = 0;
    return TestSupport::tempPath(QStringLiteral("%1-%2.TRV").arg(stem).arg(++n));
}

// Gives an empty array for a file that cannot be read as well as for an empty one.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Changes a file directly through SQLite, past the store, to produce damage the store itself would
// not make. Several statements may be given, separated by semicolons; execution stops at the first
// that fails, and the result is then false.
bool runSql(const QString &path, const QString &sql)
{
    sqlite3 *db = nullptr;
    // Without the create flag a wrong path fails here instead of leaving a new, empty database
    // behind.
    bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE,
                              nullptr) == SQLITE_OK;
    ok = ok && sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    // Reached on failure too, so that no connection stays open on the file the test is about to
    // check.
    sqlite3_close(db);
    return ok;
}

// A collection file with three entries, closed.
void makeCollection(const QString &path)
{
    // Declared before the file, which works on this buffer, so that it is destroyed after it.
    TrovelRecord buffer;
    KeyedFile file(trovelDeclaration(), buffer);
    file.setName(path);
    file.create();
    // In a helper a failed QCOMPARE returns from the helper only: the test is marked as failed,
    // but its caller goes on.
    QCOMPARE(Errors::code(), 0);
    file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    QCOMPARE(Errors::code(), 0);
    // Added in an order that is not the key order. The tests expect anchor, Bell, Teapot by key,
    // while plain byte order would give Bell, Teapot, anchor, so neither a read in file order nor
    // one that heeds case can pass. The record counts of 3 in the tests come from this list.
    for (const char *name : {"Teapot", "anchor", "Bell"}) {
        buffer.clear();
        buffer.NAME = QString::fromLatin1(name);
        buffer.CATEGORY = QStringLiteral("Brass");
        file.add();
        QCOMPARE(Errors::code(), 0);
    }
    // Gives up the deny-write open, which would otherwise refuse the next program or object that
    // opens the file for writing.
    file.close();
}

// Reads the whole file by its name key. `buffer` must be the one `file` was constructed with,
// because next() delivers each record there. Any error ends the loop, so a failed read shows up as
// a list that is too short.
QStringList namesInKeyOrder(KeyedFile &file, TrovelRecord &buffer)
{
    QStringList names;
    file.setKey(TrovelRecord::NAMEKEYKEY);
    for (file.next(); Errors::code() == 0; file.next())
        names << buffer.NAME;
    return names;
}

// Another program holding the file: this test executable started with --hold.
class Holder {
public:
    // Returns only once the child has reported its open, so the file is already held when the test
    // goes on. The mode travels as decimal text: 0x22 is sent as "34" and read back with atoi() in
    // main(). If the child does not start or says nothing within ten seconds, the reply stays
    // empty and the test's comparison with "open 0" fails.
    Holder(const QString &path, int mode)
    {
        process_.start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--hold"), path, QString::number(mode)});
        if (process_.waitForStarted() && process_.waitForReadyRead(10000))
            reply_ = QString::fromLatin1(process_.readLine()).trimmed();
    }
    ~Holder()
    {
        // End of input is the child's signal to close the file and leave. Waiting for it keeps the
        // file from being held beyond this object's life; a child that does not finish within ten
        // seconds is killed.
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000))
            process_.kill();
    }
    QString reply() const { return reply_; }

private:
    QProcess process_;
    QString reply_;
};

// The child's side of Holder: opens the file, reports the code whether or not the open succeeded,
// and holds the file until its input ends.
int holdFile(const char *path, int mode)
{
    TrovelRecord buffer;
    KeyedFile file(trovelDeclaration(), buffer);
    file.setName(QString::fromLocal8Bit(path));
    file.open(mode);
    std::printf("open %d\n", Errors::code());
    // Output to a pipe is buffered in blocks; without the flush the parent would wait in vain for
    // the line while this process waits for its input to end.
    std::fflush(stdout);
    char line[64];
    // What is read does not matter, only that fgets() blocks until the parent closes the channel.
    while (std::fgets(line, sizeof line, stdin)) {
    }
    file.close();
    return 0;
}

} // namespace

// QtTest runs the private slots; a slot ending in _data fills a table, and the test of the same
// name runs once for each row. Tests take their paths from uniquePath() or tempPath() and do not
// build on each other's files.
class tst_CheckOpen : public QObject {
    Q_OBJECT
private slots:
    // Runs before every other slot, also before the _data functions, some of which already create
    // files.
    void initTestCase() { TestSupport::isolate(); }
    // Runs after each test and each row, so that an error code left by one is not taken for the
    // result of the next.
    void cleanup() { Errors::clear(); }

    void existingFileOpens();
    void alreadyOpenIsSuccess();
    void missingFileIsCreatedEmptyAndOpen();
    void missingFileOpensInTheModeAsked();
    void missingFileEndsTheProgram_data();
    void missingFileEndsTheProgram();
    void createdFileThatCannotBeOpened();
    void foreignFileEndsTheProgram_data();
    void foreignFileEndsTheProgram();
    void damagedKeysRebuiltOnYes_data();
    void damagedKeysRebuiltOnYes();
    void damagedKeysKeptOnNo();
    void damagedKeysRebuildFails();
    void fileHeldByAnotherProgram();
    void readersAreLetInBesideAHolder();

    void checkErrorSilentWithoutError();
    void checkErrorShowsTheError_data();
    void checkErrorShowsTheError();
};

void tst_CheckOpen::existingFileOpens()
{
    const QString path = uniquePath(QStringLiteral("existing"));
    makeCollection(path);
    TrovelRecord buffer;
    KeyedFile file(trovelDeclaration(), buffer);
    file.setName(path);
    const Outcome out = checkOpen(file, 1);
    QVERIFY(out.messages.empty());
    QVERIFY(!out.ended);
    QVERIFY(file.isOpen());
    // No mode was passed, so this is the one CHECKOPEN chooses by itself.
    QCOMPARE(file.openMode(), 0x22);
    QCOMPARE(file.records(), qint64(3));
}

// The same object is opened twice. The second open must count as success without a box, and the
// count read at the end shows that the first open still works.
void tst_CheckOpen::alreadyOpenIsSuccess()
{
    const QString path = uniquePath(QStringLiteral("held"));
    makeCollection(path);
    TrovelRecord buffer;
    KeyedFile file(trovelDeclaration(), buffer);
    file.setName(path);
    file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    QCOMPARE(Errors::code(), 0);
    const Outcome out = checkOpen(file, 1); // the open reports 52
    QVERIFY(out.messages.empty());
    QVERIFY(!out.ended);
    QVERIFY(file.isOpen());
    QCOMPARE(file.records(), qint64(3));
}

void tst_CheckOpen::missingFileIsCreatedEmptyAndOpen()
{
    const QString path = uniquePath(QStringLiteral("new"));
    TrovelRecord buffer;
    KeyedFile file(trovelDeclaration(), buffer);
    file.setName(path + QStringLiteral("   ")); // the name is a blank-padded field
    const Outcome out = checkOpen(file, 1);
    QVERIFY(out.messages.empty());
    QVERIFY(!out.ended);
    // Looked up without the three blanks: they must not become part of the name on disk.
    QVERIFY(QFile::exists(path));
    QVERIFY(file.isOpen());
    QCOMPARE(file.openMode(), 0x22);
    QCOMPARE(file.records(), qint64(0)); // not even a header record

    // Open for reading and writing: the buffer can be added, and others may only read.
    buffer.clear();
    buffer.NAME = QStringLiteral("Lamp");
    file.add();
    QCOMPARE(Errors::code(), 0);
    TrovelRecord otherBuffer;
    KeyedFile other(trovelDeclaration(), otherBuffer);
    other.setName(path);
    other.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    // The mode asked for must truly be in force, not just reported: a second writer is refused,
    // while a reader that denies nothing gets in.
    QCOMPARE(Errors::code(), int(Errors::FileLocked));
    other.open(KeyedFile::Read | KeyedFile::DenyNone);
    QCOMPARE(Errors::code(), 0);
}

void tst_CheckOpen::missingFileOpensInTheModeAsked()
{
    const QString path = uniquePath(QStringLiteral("mode"));
    TrovelRecord buffer;
    KeyedFile file(trovelDeclaration(), buffer);
    file.setName(path);
    // The mode has to reach the open that follows the creation as well. The same second writer
    // that is refused beside a file in the default mode is let in below.
    const Outcome out = checkOpen(file, 1, 0x42);
    QVERIFY(out.messages.empty());
    QVERIFY(file.isOpen());
    QCOMPARE(file.openMode(), 0x42);
    TrovelRecord otherBuffer;
    KeyedFile other(trovelDeclaration(), otherBuffer);
    other.setName(path);
    other.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite); // nobody is denied anything
    QCOMPARE(Errors::code(), 0);
}

// Each row is a file that ends up neither created nor open, with the warning expected before the
// halt. Leaving out the creation argument and passing 0 lead to different boxes. In the last row
// the name has 250 + 4 = 254 characters, just under the usual limit of 255, but a companion name
// with "-lock" added would have 259.
void tst_CheckOpen::missingFileEndsTheProgram_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("create"); // -1: the argument is left out
    QTest::addColumn<QString>("warningTitle");
    QTest::addColumn<QString>("warningText"); // %1 is the file's name
    QTest::addColumn<QString>("halt");

    QTest::newRow("creation not asked for")
        << uniquePath(QStringLiteral("absent")) << -1 << QStringLiteral("File Access Error")
        << QStringLiteral("File (%1) could not be opened.  Error: File Not Found (2).")
        << QStringLiteral("Disk Error");
    QTest::newRow("creation argument not 1")
        << uniquePath(QStringLiteral("absent")) << 0 << QStringLiteral("File Creation Error")
        << QStringLiteral("Error: (File Not Found (2)) creating %1.  Press OK to end this "
                          "application.")
        << QStringLiteral("File Creation Error!");
    // Creation is allowed here, yet the access error is expected: a missing folder gives code 3,
    // not the 2 of a missing file, and does not lead to an attempt to create.
    QTest::newRow("folder missing")
        << TestSupport::tempPath(QStringLiteral("no-such-folder/COLL.TRV")) << 1
        << QStringLiteral("File Access Error")
        << QStringLiteral("File (%1) could not be opened.  Error: Path Not Found (3).")
        << QStringLiteral("Disk Error");
    // A name too long for the folder cannot be created.
    QTest::newRow("cannot be created")
        << TestSupport::tempPath(QString(250, QLatin1Char('n')) + QStringLiteral(".TRV")) << 1
        << QStringLiteral("File Creation Error")
        << QStringLiteral("Error: (Access Denied (5)) creating %1.  Press OK to end this "
                          "application.")
        << QStringLiteral("File Creation Error!");
}

void tst_CheckOpen::missingFileEndsTheProgram()
{
    QFETCH(QString, path);
    QFETCH(int, create);
    QFETCH(QString, warningTitle);
    QFETCH(QString, warningText);
    QFETCH(QString, halt);

    TrovelRecord buffer;
    KeyedFile file(trovelDeclaration(), buffer);
    file.setName(path);
    // The table holds plain integers, so -1 is turned into an argument left out; 0 and 1 are
    // passed on as they are.
    const Outcome out = checkOpen(file, create < 0 ? std::nullopt
                                                   : std::optional<quint8>(quint8(create)));
    QVERIFY(out.ended);
    QCOMPARE(out.exitCode, 0);
    QCOMPARE(out.messages.size(), size_t(2));
    QCOMPARE(out.messages[0].box.title, warningTitle);
    QCOMPARE(out.messages[0].box.text, warningText.arg(path));
    QCOMPARE(out.messages[1].box.title, QStringLiteral("Halt"));
    QCOMPARE(out.messages[1].box.text, halt);
    QCOMPARE(out.messages[1].box.icon, MessageIcon::Stop);
    // A creation that failed must not leave a file behind either.
    QVERIFY(!QFile::exists(path));
    QVERIFY(!file.isOpen());
}

void tst_CheckOpen::createdFileThatCannotBeOpened()
{
    // Another program denies writing to the file just as it is made: it holds the store's
    // "deny write" share lock (byte 1 of "<file>-lock") without having the file open, so
    // creating succeeds and opening for writing is refused.
    const QString path = uniquePath(QStringLiteral("grabbed"));
    // The collection does not exist yet, so its lock file is made here first. The descriptor is
    // open for reading too, which a read lock requires.
    const int fd = ::open(QFile::encodeName(path + QStringLiteral("-lock")).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(fd >= 0);
    struct flock fl;
    // Clears l_pid as well: Linux refuses an F_OFD_SETLK request in which it is not 0.
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 1;
    fl.l_len = 1;
    // An open file description lock belongs to this descriptor, not to the process, so it
    // conflicts with the store's locks although both live in one process. An ordinary F_SETLK lock
    // would never conflict with another of the same process.
    QCOMPARE(::fcntl(fd, F_OFD_SETLK, &fl), 0);

    TrovelRecord buffer;
    KeyedFile file(trovelDeclaration(), buffer);
    file.setName(path);
    // The descriptor must stay open during this call, since closing it drops the lock. It is
    // closed before the checks, so that a failed check does not leave it open.
    const Outcome out = checkOpen(file, 1);
    ::close(fd);

    QVERIFY(out.ended);
    QCOMPARE(out.exitCode, 0);
    QCOMPARE(out.messages.size(), size_t(2));
    QCOMPARE(out.messages[0].box.title, QStringLiteral("File Creation Error"));
    QCOMPARE(out.messages[0].box.text,
             QStringLiteral("Error: (File Is Already Locked (32)) opening created file:%1.  Press "
                            "OK to end this application.")
                 .arg(path));
    QCOMPARE(out.messages[1].box.text, QStringLiteral("File Creation Error!"));
    // Creation itself succeeded; only the open after it was refused, and the new file stays.
    QVERIFY(QFile::exists(path));
}

// Three files that are no collection in different degrees: not a database at all, a database
// without the expected table, and a true collection with one column too many. The same error 47 is
// expected for all.
void tst_CheckOpen::foreignFileEndsTheProgram_data()
{
    QTest::addColumn<QString>("path");
    const QString text = uniquePath(QStringLiteral("notes"));
    QFile f(text);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("These are my notes, not a collection.\n");
    f.close();
    QTest::newRow("text file") << text;

    const QString other = uniquePath(QStringLiteral("otherdb"));
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(other).constData(), &db), SQLITE_OK);
    QCOMPARE(sqlite3_exec(db, "CREATE TABLE people(name TEXT); INSERT INTO people VALUES('Ann');",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    sqlite3_close(db);
    QTest::newRow("another database") << other;

    const QString wrongLayout = uniquePath(QStringLiteral("layout"));
    makeCollection(wrongLayout);
    // The keys and entries are untouched; the added column alone makes the layout differ from the
    // declaration.
    QVERIFY(runSql(wrongLayout, QStringLiteral("ALTER TABLE TROVEL ADD COLUMN EXTRA TEXT")));
    QTest::newRow("another record layout") << wrongLayout;
}

void tst_CheckOpen::foreignFileEndsTheProgram()
{
    QFETCH(QString, path);
    // Read before the open, to be compared byte for byte at the end.
    const QByteArray before = contents(path);
    TrovelRecord buffer;
    KeyedFile file(trovelDeclaration(), buffer);
    file.setName(path);
    // Creation is allowed, which must not be taken as leave to replace a file that exists but
    // cannot be used.
    const Outcome out = checkOpen(file, 1);
    QVERIFY(out.ended);
    QCOMPARE(out.exitCode, 0);
    QCOMPARE(out.messages.size(), size_t(2));
    QCOMPARE(out.messages[0].box.title, QStringLiteral("Invalid File"));
    QCOMPARE(out.messages[0].box.text,
             QStringLiteral("Error: (Invalid Record Declaration (47)) accessing %1.  Press OK to "
                            "end this application.")
                 .arg(path));
    QCOMPARE(out.messages[1].box.title, QStringLiteral("Halt"));
    QCOMPARE(out.messages[1].box.text, QStringLiteral("Invalid File!"));
    QCOMPARE(contents(path), before); // neither created over nor repaired
}

void tst_CheckOpen::damagedKeysRebuiltOnYes_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("key missing") << QStringLiteral("DROP INDEX \"NAMEKEYKEY\"");
    // The key's name is present but it covers another column, so a check of names alone would miss
    // this damage.
    QTest::newRow("key altered")
        << QStringLiteral("DROP INDEX \"NAMEKEYKEY\"; CREATE INDEX \"NAMEKEYKEY\" ON TROVEL(NAME)");
}

void tst_CheckOpen::damagedKeysRebuiltOnYes()
{
    QFETCH(QString, damage);
    const QString path = uniquePath(QStringLiteral("damaged"));
    makeCollection(path);
    QVERIFY(runSql(path, damage));

    TrovelRecord buffer;
    KeyedFile file(trovelDeclaration(), buffer);
    file.setName(path);
    // One answer for the one question expected; the empty mode keeps the default, which is checked
    // below.
    const Outcome out = checkOpen(file, 1, std::nullopt, {Button::Yes});
    QVERIFY(!out.ended);
    QCOMPARE(out.messages.size(), size_t(1));
    QCOMPARE(out.messages[0].box.title, QStringLiteral("Invalid Key"));
    QCOMPARE(out.messages[0].box.text,
             path + QStringLiteral(" key file is invalid.  Do you want to rebuild the key?"));
    QCOMPARE(out.messages[0].box.defaultButton, int(Button::Yes));
    QVERIFY(file.isOpen());
    QCOMPARE(file.openMode(), 0x22);
    QCOMPARE(file.records(), qint64(3));
    // Reading by the key that was damaged shows that it is back with its proper order, not merely
    // that the file opens.
    QCOMPARE(namesInKeyOrder(file, buffer),
             (QStringList{QStringLiteral("anchor"), QStringLiteral("Bell"), QStringLiteral("Teapot")}));

    // Repaired for good: the next open needs no question.
    file.close();
    const Outcome again = checkOpen(file, 1);
    QVERIFY(again.messages.empty());
    QVERIFY(file.isOpen());
}

void tst_CheckOpen::damagedKeysKeptOnNo()
{
    const QString path = uniquePath(QStringLiteral("refused"));
    makeCollection(path);
    QVERIFY(runSql(path, QStringLiteral("DROP INDEX \"CATEGORYKEY\"")));

    TrovelRecord buffer;
    KeyedFile file(trovelDeclaration(), buffer);
    file.setName(path);
    // With No the question is followed directly by the halt, and the file is left closed.
    const Outcome out = checkOpen(file, 1, std::nullopt, {Button::No});
    QVERIFY(out.ended);
    QCOMPARE(out.exitCode, 0);
    QCOMPARE(out.messages.size(), size_t(2));
    QCOMPARE(out.messages[0].box.title, QStringLiteral("Invalid Key"));
    QCOMPARE(out.messages[1].box.title, QStringLiteral("Halt"));
    QCOMPARE(out.messages[1].box.text, QStringLiteral("Invalid Key!"));
    QVERIFY(!file.isOpen());

    // Nothing was rebuilt: the file still asks, and its entries are all there once repaired.
    const Outcome again = checkOpen(file, 1, std::nullopt, {Button::Yes});
    QCOMPARE(again.messages.size(), size_t(1));
    QCOMPARE(again.messages[0].box.title, QStringLiteral("Invalid Key"));
    QCOMPARE(file.records(), qint64(3));
}

void tst_CheckOpen::damagedKeysRebuildFails()
{
    // A reader that opened the file before its keys were damaged keeps the rebuild from
    // having the file to itself.
    const QString path = uniquePath(QStringLiteral("busy"));
    makeCollection(path);
    // Must come before the damage, while the file still opens without complaint. A mode of 0x40 is
    // enough to stand in the way of the rebuild.
    Holder reader(path, 0x40);
    QCOMPARE(reader.reply(), QStringLiteral("open 0"));
    QVERIFY(runSql(path, QStringLiteral("DROP INDEX \"VALUEKEY\"")));

    TrovelRecord buffer;
    KeyedFile file(trovelDeclaration(), buffer);
    file.setName(path);
    const Outcome out = checkOpen(file, 1, std::nullopt, {Button::Yes});
    QVERIFY(out.ended);
    QCOMPARE(out.exitCode, 0);
    // The question, the failed rebuild, then the halt: answering Yes does not keep the program
    // running if the rebuild fails.
    QCOMPARE(out.messages.size(), size_t(3));
    QCOMPARE(out.messages[0].box.title, QStringLiteral("Invalid Key"));
    QCOMPARE(out.messages[1].box.title, QStringLiteral("Key Rebuild Error"));
    QCOMPARE(out.messages[1].box.text,
             QStringLiteral("Error: (File Is Already Locked (32)) repairing key for %1.  Press OK "
                            "to end this application.")
                 .arg(path));
    QCOMPARE(out.messages[2].box.text, QStringLiteral("Error Rebuilding Key!"));
}

void tst_CheckOpen::fileHeldByAnotherProgram()
{
    const QString path = uniquePath(QStringLiteral("locked"));
    makeCollection(path);
    Holder holder(path, 0x22);
    // Without this check a child that failed to open the file would leave it free, and the test
    // would fail later for a reason hard to see.
    QCOMPARE(holder.reply(), QStringLiteral("open 0"));

    TrovelRecord buffer;
    KeyedFile file(trovelDeclaration(), buffer);
    file.setName(path);
    const Outcome out = checkOpen(file, 1);
    // Tried once more after the first refusal, then given up.
    QVERIFY(out.ended);
    QCOMPARE(out.exitCode, 0);
    QCOMPARE(out.messages.size(), size_t(2));
    QCOMPARE(out.messages[0].box.title, QStringLiteral("File Access Error"));
    QCOMPARE(out.messages[0].box.text,
             QStringLiteral("File (%1) could not be opened.  Error: File Is Already Locked (32).")
                 .arg(path));
    QCOMPARE(out.messages[1].box.text, QStringLiteral("Disk Error"));
    QVERIFY(!file.isOpen());
}

void tst_CheckOpen::readersAreLetInBesideAHolder()
{
    const QString path = uniquePath(QStringLiteral("shared"));
    makeCollection(path);
    Holder holder(path, 0x22);
    QCOMPARE(holder.reply(), QStringLiteral("open 0"));

    TrovelRecord buffer;
    KeyedFile file(trovelDeclaration(), buffer);
    file.setName(path);
    // The holder is the same as in fileHeldByAnotherProgram(); only the mode asked for differs,
    // and it decides between a halt and a silent open.
    const Outcome out = checkOpen(file, 1, 0x40);
    QVERIFY(out.messages.empty());
    QVERIFY(file.isOpen());
    QCOMPARE(file.records(), qint64(3));
}

void tst_CheckOpen::checkErrorSilentWithoutError()
{
    ScriptedDialogs &dialogs = TestSupport::scriptDialogs();
    Queue<int> rows;
    rows.append(7);
    int row = 0;
    // Entries count from 1, so this reads the 7 just added and leaves no error for CHECKERROR to
    // show.
    QVERIFY(rows.get(1, row));
    CHECKERROR(QStringLiteral("Can't Get Element"));
    QVERIFY(dialogs.messages.empty());
}

// Each row names an operation that fails in its own way, so that the errors come from the queue as
// well as from the file. A name the test does not know would run its last branch, the open of a
// missing file.
void tst_CheckOpen::checkErrorShowsTheError_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("errorText");
    QTest::newRow("list row") << QStringLiteral("queue") << QStringLiteral("Can't Get Element")
                              << QStringLiteral("Entry Not Found");
    QTest::newRow("record position") << QStringLiteral("get") << QStringLiteral("Can't Select File")
                                     << QStringLiteral("Record Not Found");
    QTest::newRow("close unopened") << QStringLiteral("close") << QStringLiteral("Can't Close File")
                                    << QStringLiteral("File Not Open");
    QTest::newRow("missing file") << QStringLiteral("open") << QStringLiteral("Can't Open New File")
                                  << QStringLiteral("File Not Found");
}

void tst_CheckOpen::checkErrorShowsTheError()
{
    QFETCH(QString, operation);
    QFETCH(QString, caption);
    QFETCH(QString, errorText);

    const QString path = uniquePath(QStringLiteral("errors"));
    makeCollection(path);
    TrovelRecord buffer;
    KeyedFile file(trovelDeclaration(), buffer);
    Queue<int> rows;
    if (operation == QLatin1String("queue")) {
        int row = 0;
        // The queue is empty, so even entry 1 does not exist.
        rows.get(1, row);
    } else if (operation == QLatin1String("get")) {
        file.setName(path);
        file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
        // Far beyond the three records makeCollection() adds.
        file.get(999999);
    } else if (operation == QLatin1String("close")) {
        // This file was never opened or even given a name.
        file.close();
    } else {
        file.setName(path + QStringLiteral(".gone"));
        file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    }
    // Kept before anything else runs, to show at the end that CHECKERROR leaves the code as it
    // found it.
    const int code = Errors::code();
    QVERIFY(code != 0);

    ScriptedDialogs &dialogs = TestSupport::scriptDialogs();
    CHECKERROR(caption); // returns: the caller goes on
    // Still -1, so showing an error did not end the program, unlike a failed CHECKOPEN.
    QCOMPARE(dialogs.endedWith, -1);
    QCOMPARE(dialogs.messages.size(), size_t(1));
    const MessageBox &box = dialogs.messages.front().box;
    QCOMPARE(box.title, caption);
    // The box text is expected with ten blanks in front and without the code number, which the
    // CHECKOPEN messages do include.
    QCOMPARE(box.text, QString(10, QLatin1Char(' ')) + errorText);
    QCOMPARE(box.icon, MessageIcon::Exclamation);
    QCOMPARE(box.buttons, int(Button::OK));
    QCOMPARE(Errors::code(), code);
}

// Written out instead of using a QTest main macro, because the executable has two roles.
int main(int argc, char **argv)
{
    // Four arguments with the program's own name: --hold, the path and the mode. This must come
    // before QtTest sees the command line, which knows no such option.
    if (argc == 4 && std::strcmp(argv[1], "--hold") == 0)
        return holdFile(argv[2], std::atoi(argv[3]));
    // Has to exist before the tests run: Holder asks it for the path of this executable.
    QCoreApplication app(argc, argv);
    tst_CheckOpen test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_checkopen.moc"
