// The File menu, opening at start-up and the settings file, on real collection files.
#include "CatalogueFixture.h"

#include "core/Clock.h"
#include "core/Backups.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QStorageInfo>
#include <QtTest>

#include <sqlite3.h>

using Fixture::Entry;
using C = CatalogueWindow::Ctl;

namespace {

// Runs SQL on a database file and says whether both the open and the SQL succeeded. The create
// flag makes a file that is not there yet, which the foreign-database cases rely on; the damage
// cases run it on a finished collection to drop an index.
bool execSql(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        == SQLITE_OK;
    // The && skips the SQL when the open failed. sqlite3_exec runs all statements of the text in
    // turn, so a table and its row can be made in one call.
    ok = ok && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    // Reached after a failed open too: SQLite usually hands back a handle even then, and it has to
    // be released. Closing a null handle does nothing.
    sqlite3_close(db);
    return ok;
}

// Counts the dialogs shown so far under one title; each match adds 1, as a bool converts to 0 or
// 1. It lets a test count the create dialogs without caring which others came between them.
int fileDialogsTitled(const ScriptedDialogs &d, const QString &title)
{
    int n = 0;
    for (const FileDialog &f : d.fileDialogs)
        n += f.title == title;
    return n;
}

} // namespace

// Each test queues its answers in `dialogs`, starts the window on the file that the settings name,
// sends commands through dispatch() and then reads back the dialogs shown, the window and the file
// itself. Answers must be queued before the step that shows the dialog. A file or list dialog that
// finds no answer queued counts as cancelled, and many tests use that on purpose.
class TestFileCommands : public QObject {
    Q_OBJECT

    ScriptedDialogs *dialogs = nullptr;
    // Empty until a test starts it. A test that skips before that leaves it empty, and cleanup()
    // then hands the empty pointer to Fixture::finish.
    std::unique_ptr<CatalogueWindow> window;
    // The folder of the running test, set by init(); path() builds on it, so no file name may be
    // made before init() has run.
    QString dir;
    // Raised for every call of init(), which Qt Test makes before each data row as well, so two
    // rows of one test never share a folder.
    int serial = 0;

    // A fresh folder of its own for each test.
    QString path(const QString &name) { return dir + QLatin1Char('/') + name; }

    // Finds the submenu by its title among all menus below the frame, the & of the shortcut
    // included. Returns null when there is none, so callers check before they use it.
    QMenu *recentMenu() const
    {
        const auto menus = window->frame()->findChildren<QMenu *>();
        for (QMenu *m : menus)
            if (m->title() == QStringLiteral("&Recent Files"))
                return m;
        return nullptr;
    }

    // The paths File > Recent Files shows, from its visible items ("&1 /path").
    QStringList recentItems() const
    {
        QStringList paths;
        QMenu *menu = recentMenu();
        // A missing menu gives a list with one telling item. An empty list would pass for a menu
        // with nothing to offer, which is what recentFilesEmptyOnTheFirstStart expects.
        if (!menu)
            return {QStringLiteral("no Recent Files menu")};
        // Hidden items are left out. The text is cut at its first space only, so a path with
        // spaces stays whole: "&1 /my files/a.TRV" gives "/my files/a.TRV".
        for (QAction *a : menu->actions())
            if (a->isVisible())
                paths << a->text().section(QLatin1Char(' '), 1);
        return paths;
    }

private slots:
    // Runs once, before the first init(), so the isolation is in place before any settings are
    // cleared or written.
    void initTestCase()
    {
        TestSupport::isolate();
        // The clock stands still for the whole run, so the date and time stamped into a new file
        // can be compared exactly, down to the 250 milliseconds.
        Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(14, 30, 15, 250)));
    }

    // The settings are cleared first because they outlast a window: a file named by the test
    // before would otherwise be opened at the next start, and its recent files would be listed.
    void init()
    {
        Fixture::clearSettings();
        dialogs = &TestSupport::scriptDialogs();
        dir = TestSupport::tempPath(QStringLiteral("case%1").arg(++serial));
        QDir().mkpath(dir);
    }

    // Qt Test calls this after a failed or skipped test too. A failing check returns from the test
    // at once, so the window is closed here and not at the end of each test.
    void cleanup() { Fixture::finish(window); }

    // The settings name no file and no answer is queued, so the create dialog is the first thing
    // shown and is cancelled. The window must then stand empty, without any message.
    void firstRunAsksForANewFileFirst()
    {
        window = Fixture::startWindow();
        QVERIFY(dialogs->messages.empty());
        QCOMPARE(dialogs->fileDialogs.size(), size_t(1));
        const FileDialog &shown = dialogs->fileDialogs.front();
        QCOMPARE(shown.title, QStringLiteral("Create a New File"));
        QCOMPARE(shown.kind, FileDialogKind::Save);
        QCOMPARE(shown.filter, QStringLiteral("Trovel|*.TRV|ALL|*.*"));
        // With no collection open it starts in the home folder.
        QCOMPARE(shown.startPath, QDir::homePath());
        QVERIFY(!window->catalogue().fileIsOpen());
        QCOMPARE(window->rowCount(), 0);
    }

    // The new file is checked from both sides: what the window shows of it (title, settings, no
    // rows, no categories), and what is stored in it when it is read back.
    void createdFileHoldsOnlyItsHeaderRecord()
    {
        const QString file = path(QStringLiteral("new.TRV"));
        dialogs->fileAnswers = {file};
        window = Fixture::startWindow();

        QVERIFY(dialogs->messages.empty());
        QVERIFY(window->catalogue().fileIsOpen());
        QCOMPARE(window->catalogue().TROVELFILE, file);
        QCOMPARE(window->frame()->windowTitle(), Fixture::titleFor(file));
        QCOMPARE(Fixture::namedInSettings(), file);
        QCOMPARE(window->rowCount(), 0);
        QCOMPARE(window->catalogue().categoryCount(), 0);

        // The result of the read is checked before the number of records, so a file that could not
        // be read is reported as that and not as a wrong count.
        bool ok = false;
        const auto records = Fixture::readAll(file, &ok);
        QVERIFY(ok);
        QCOMPARE(records.size(), 1);
        TrovelRecord header = records.front();
        QCOMPARE(header.CREATEDDATE, Clock::dayNumber(QDate(2024, 3, 5)));
        QCOMPARE(header.CREATEDTIME, Clock::clockValue(QTime(14, 30, 15, 250)));
        QCOMPARE(header.CHANGEDDATE, header.CREATEDDATE);
        QCOMPARE(header.CHANGEDTIME, header.CREATEDTIME);
        // The four stamps have been checked one by one above. Set to 0 in this local copy, they
        // drop out of the comparison, and every other field must equal that of a cleared record.
        header.CREATEDDATE = header.CREATEDTIME = header.CHANGEDDATE = header.CHANGEDTIME = 0;
        TrovelRecord blank;
        blank.clear();
        QVERIFY(header == blank);
    }

    // Runs File > New twice on the file that is open, first cancelled and then choosing that same
    // file, to show that only the second touches it.
    void createReplacesTheOpenFileOnlyWhenChosen()
    {
        const QString file = path(QStringLiteral("kept.TRV"));
        QVERIFY(Fixture::makeCollection(file, {{QStringLiteral("Angel")}}));
        Fixture::nameInSettings(file);
        window = Fixture::startWindow();
        QVERIFY(window->catalogue().fileIsOpen());

        // Cancelled: the open file stays open and whole.
        window->dispatch(Event::Accepted, C::FILENEW);
        QCOMPARE(fileDialogsTitled(*dialogs, QStringLiteral("Create a New File")), 1);
        QCOMPARE(dialogs->fileDialogs.back().startPath, file);
        QVERIFY(window->catalogue().fileIsOpen());
        // Two records: the header record and Angel. After the replacement below just the header is
        // left, so the count falls to 1 and the list has no rows.
        QCOMPARE(Fixture::readAll(file).size(), 2);

        // Chosen (the dialog asked about replacing): a new, empty file.
        dialogs->fileAnswers = {file};
        window->dispatch(Event::Accepted, C::FILENEW);
        QVERIFY(window->catalogue().fileIsOpen());
        QCOMPARE(Fixture::readAll(file).size(), 1);
        QCOMPARE(window->rowCount(), 0);
    }

    // An extension is added only where the typed name has none. "dotted." becomes "dotted.TRV" and
    // not "dotted..TRV", while "other.db" and "lower.trv" are taken as they stand, case included.
    void typedNameGetsTheCollectionExtension_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("created");
        QTest::newRow("no extension") << "plain" << "plain.TRV";
        QTest::newRow("trailing dot") << "dotted." << "dotted.TRV";
        QTest::newRow("own extension kept") << "other.db" << "other.db";
        QTest::newRow("lower-case trv kept") << "lower.trv" << "lower.trv";
    }

    void typedNameGetsTheCollectionExtension()
    {
        QFETCH(QString, typed);
        QFETCH(QString, created);
        dialogs->fileAnswers = {path(typed)};
        window = Fixture::startWindow();
        QVERIFY(window->catalogue().fileIsOpen());
        QCOMPARE(window->catalogue().TROVELFILE, path(created));
        // The settings must hold the completed name. With the name as typed, the next start would
        // look for a file that does not exist.
        QCOMPARE(Fixture::namedInSettings(), path(created));
        QCOMPARE(Fixture::readAll(path(created)).size(), 1);
        // Where an extension was added, nothing may be left behind under the bare name. In the
        // other rows both names are the same file, which of course exists.
        if (typed != created)
            QVERIFY(!QFileInfo::exists(path(typed)));
    }

    // The dialog asked about the name typed, not about the name with ".TRV" added.
    void addedExtensionAsksBeforeReplacing_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("no keeps the file") << int(Button::No);
        QTest::newRow("yes replaces it") << int(Button::Yes);
    }

    // "taken" itself names no file, so the file dialog had nothing to ask about. With the
    // extension added the name becomes "taken.TRV", which exists and holds two entries, so the
    // program has to put the question itself.
    void addedExtensionAsksBeforeReplacing()
    {
        QFETCH(int, answer);
        const QString existing = path(QStringLiteral("taken.TRV"));
        QVERIFY(Fixture::makeCollection(existing, {{QStringLiteral("Angel")}, {QStringLiteral("Bell")}}));
        // A digest of the contents, taken before the window starts, shows any change to the file
        // and not just a different number of records.
        const QByteArray before = Fixture::digest(existing);

        dialogs->fileAnswers = {path(QStringLiteral("taken"))};
        dialogs->messageAnswers = {answer};
        window = Fixture::startWindow();

        QCOMPARE(dialogs->messages.size(), size_t(1));
        const MessageBox &asked = dialogs->messages.front().box;
        QCOMPARE(asked.icon, MessageIcon::Question);
        QCOMPARE(asked.buttons, Button::Yes | Button::No);
        // No is the default, so answering without reading cannot replace a collection.
        QCOMPARE(asked.defaultButton, int(Button::No));
        QVERIFY(asked.text.contains(existing));
        // No leaves the contents as they were and no file open. Yes leaves a file with its header
        // record alone: Angel and Bell are gone, so the count is 1 where it was 3.
        if (answer == Button::No) {
            QCOMPARE(Fixture::digest(existing), before);
            QVERIFY(!window->catalogue().fileIsOpen());
        } else {
            QVERIFY(window->catalogue().fileIsOpen());
            QCOMPARE(Fixture::readAll(existing).size(), 1);
        }
    }

    // After a cancelled create no file is open: the commands that need one do nothing
    // and say why.
    void commandsWithoutAFileSayWhy_data()
    {
        // A menu item and the button for the same command have separate control numbers, so both
        // are listed: each of them must be stopped when no file is open.
        QTest::addColumn<int>("control");
        QTest::newRow("Add item") << int(C::TRVNEW);
        QTest::newRow("Add button") << int(C::NEW);
        QTest::newRow("Copy item") << int(C::TRVDUPLICATE);
        QTest::newRow("Copy button") << int(C::DUPLICATE);
        QTest::newRow("Delete item") << int(C::TRVDELETE);
        QTest::newRow("Delete button") << int(C::DELETE);
        QTest::newRow("Save item") << int(C::TRVSAVE);
        QTest::newRow("Save button") << int(C::SAVE);
        QTest::newRow("Undo item") << int(C::TRVUNDO);
        QTest::newRow("Undo button") << int(C::UNDO);
        QTest::newRow("Find item") << int(C::TRVFIND);
        QTest::newRow("Find button") << int(C::FIND);
        QTest::newRow("Description") << int(C::DESCRIPTION);
        QTest::newRow("Librarian") << int(C::LIBRARIAN);
        QTest::newRow("first report") << int(C::JUSTNAMEREPORT);
        QTest::newRow("last report") << int(C::JUSTGIVENDATEREPORT);
        QTest::newRow("Save File As") << int(C::FILESAVEAS);
    }

    void commandsWithoutAFileSayWhy()
    {
        QFETCH(int, control);
        window = Fixture::startWindow();
        QVERIFY(!window->catalogue().fileIsOpen());
        // Counted after the start, because the start itself has already shown the create dialog.
        // From here on the number must not grow, which matters for Save File As: it must give its
        // message before it asks for a target.
        const size_t dialogsBefore = dialogs->fileDialogs.size();
        const QStringList filesBefore = QDir(dir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);

        window->dispatch(Event::Accepted, control);
        Fixture::settle();

        QCOMPARE(dialogs->messages.size(), size_t(1));
        QVERIFY(dialogs->messages.front().box.text.startsWith(QStringLiteral("No collection file is open")));
        QCOMPARE(dialogs->fileDialogs.size(), dialogsBefore);
        QVERIFY(!window->catalogue().fileIsOpen());
        // The folder must list the same names as before: a command that opened or created a file
        // on its way to the message would show up here.
        QCOMPARE(QDir(dir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), filesBefore);
        // The window's own flag and the shared file object are separate, so both are checked.
        QVERIFY(!TROVEL::file().isOpen());
    }

    // Goes from one collection to another: first a cancelled dialog, then a choice made while the
    // list is in a different view, to see that the new file does not take that view over.
    void openDifferentFile()
    {
        const QString first = path(QStringLiteral("first.TRV"));
        const QString second = path(QStringLiteral("second.TRV"));
        QVERIFY(Fixture::makeCollection(first, {{QStringLiteral("Angel")}}));
        // Drum has no category, so this file gives three rows but only two categories, and the two
        // counts checked below cannot be mixed up.
        QVERIFY(Fixture::makeCollection(second, {{QStringLiteral("Bell"), QStringLiteral("Bells")},
                                                 {QStringLiteral("Candle"), QStringLiteral("Lights")},
                                                 {QStringLiteral("Drum")}}));
        Fixture::nameInSettings(first);
        window = Fixture::startWindow();
        QVERIFY(window->catalogue().fileIsOpen());
        QCOMPARE(window->rowCount(), 1);

        // Cancelled: nothing changes.
        window->dispatch(Event::Accepted, C::FILEOPEN);
        QCOMPARE(dialogs->fileDialogs.size(), size_t(1));
        QCOMPARE(dialogs->fileDialogs.back().title, QStringLiteral("Open a Different File"));
        QCOMPARE(dialogs->fileDialogs.back().kind, FileDialogKind::Open);
        QCOMPARE(dialogs->fileDialogs.back().filter, QStringLiteral("Trovel|*.TRV|ALL|*.*"));
        QCOMPARE(dialogs->fileDialogs.back().startPath, first);
        QVERIFY(window->catalogue().fileIsOpen());
        QCOMPARE(window->catalogue().TROVELFILE, first);

        // Every open starts on ALL in name order, whatever was shown before.
        window->catalogue().LISTBYSERIES = 1;
        // Setting the field alone would leave the check box as it was; display() brings it in
        // line, so that the open has both a value and a control to reset.
        window->display(C::LISTBYSERIES);
        dialogs->fileAnswers = {second};
        window->dispatch(Event::Accepted, C::FILEOPEN);
        QVERIFY(window->catalogue().fileIsOpen());
        QCOMPARE(window->frame()->windowTitle(), Fixture::titleFor(second));
        QCOMPARE(Fixture::namedInSettings(), second);
        QCOMPARE(window->catalogue().LISTBYSERIES, quint8(0));
        QVERIFY(!window->isChecked(C::LISTBYSERIES));
        QCOMPARE(window->catalogue().CURRENTTEXT, QStringLiteral("ALL"));
        QCOMPARE(window->catalogue().CURRENTTAB, qint16(C::ALL));
        QCOMPARE(window->rowCount(), 3);
        QCOMPARE(window->rowText(1), QStringLiteral("Bell"));
        QCOMPARE(window->catalogue().categoryCount(), 2);
        // The first file was closed: a writer may take it.
        TrovelRecord rec;
        KeyedFile other(trovelDeclaration(), rec);
        other.setName(first);
        // Asking for write access while denying it to others fails as long as the window still
        // holds the file for writing. An error code of 0 therefore shows that the first file was
        // let go.
        other.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
        QCOMPARE(Errors::code(), 0);
        other.close();
    }

    // Follows one deleted record through Save File As. The copy takes it along, the open of the
    // copy purges it, and the original, closed and not opened again, still has it.
    void saveFileAsCopiesAndGoesOnWithTheCopy()
    {
        const QString original = path(QStringLiteral("original.TRV"));
        const QString copy = path(QStringLiteral("copy.TRV"));
        QVERIFY(Fixture::makeCollection(original, {{QStringLiteral("Angel")}, {QStringLiteral("Bell")}}));
        Fixture::nameInSettings(original);
        window = Fixture::startWindow();
        QVERIFY(window->catalogue().fileIsOpen());

        // A record marked deleted while the file is open travels with the copy.
        KeyedFile &file = TROVEL::file();
        // The first next() reads the header record and the second reads Angel. The name is checked
        // before the change, so the mark cannot land on another record.
        file.setToStart();
        file.next();
        file.next();
        QCOMPARE(TL.NAME, QStringLiteral("Angel"));
        TL.DELETED = 1;
        // put() writes the record buffer TL back over the record just read. The mark is set
        // straight in the file, without the Delete command, so the window has no part in it.
        file.put();
        QCOMPARE(Errors::code(), 0);

        dialogs->fileAnswers = {copy};
        window->dispatch(Event::Accepted, C::FILESAVEAS);
        QCOMPARE(dialogs->fileDialogs.size(), size_t(1));
        QCOMPARE(dialogs->fileDialogs.front().title, QStringLiteral("Save File As ..."));
        QCOMPARE(dialogs->fileDialogs.front().kind, FileDialogKind::Save);
        // The first Save File As starts in the open collection's folder.
        QCOMPARE(dialogs->fileDialogs.front().startPath, QFileInfo(original).absolutePath());
        QVERIFY(dialogs->messages.empty());

        QVERIFY(window->catalogue().fileIsOpen());
        // The window, the target kept for the next Save File As, the shared file object, the title
        // and the settings each hold the name, and all must move on to the copy.
        QCOMPARE(window->catalogue().TROVELFILE, copy);
        QCOMPARE(window->catalogue().CHANGEFILE, copy);
        QCOMPARE(TROVEL::file().name(), copy);
        QCOMPARE(window->frame()->windowTitle(), Fixture::titleFor(copy));
        QCOMPARE(Fixture::namedInSettings(), copy);
        // The original stays as it was when closed, the deleted record included; the
        // copy, opened now, has been purged of it.
        QCOMPARE(Fixture::namesOf(Fixture::readAll(original)),
                 (QStringList{QString(), QStringLiteral("Angel [deleted]"), QStringLiteral("Bell")}));
        QCOMPARE(Fixture::namesOf(Fixture::readAll(copy)), (QStringList{QString(), QStringLiteral("Bell")}));
        QCOMPARE(window->rowCount(), 1);

        // The next Save File As starts from the last target.
        window->dispatch(Event::Accepted, C::FILESAVEAS);
        // No answer is left in the queue, so this second dialog is cancelled and only its starting
        // path matters.
        QCOMPARE(dialogs->fileDialogs.back().startPath, copy);
    }

    // Here source and target are one file. A copy that emptied its target before reading would
    // lose everything, so all three records, the header and two entries, must still be there.
    void saveFileAsOntoItselfKeepsTheFile()
    {
        const QString file = path(QStringLiteral("self.TRV"));
        QVERIFY(Fixture::makeCollection(file, {{QStringLiteral("Angel")}, {QStringLiteral("Bell")}}));
        Fixture::nameInSettings(file);
        window = Fixture::startWindow();
        dialogs->fileAnswers = {file};
        window->dispatch(Event::Accepted, C::FILESAVEAS);
        QVERIFY(dialogs->messages.empty());
        QVERIFY(window->catalogue().fileIsOpen());
        QCOMPARE(window->catalogue().TROVELFILE, file);
        QCOMPARE(window->rowCount(), 2);
        QCOMPARE(Fixture::readAll(file).size(), 3);
    }

    // A folder that cannot be written: a regular file stands where the folder should be
    // (root may write anywhere else).
    void saveFileAsIntoAnUnwritableFolderKeepsTheOriginal()
    {
        const QString original = path(QStringLiteral("original.TRV"));
        QVERIFY(Fixture::makeCollection(original, {{QStringLiteral("Angel")}}));
        // Opening for writing creates an empty regular file. No path below it can exist, whoever
        // runs the test, so the copy is bound to fail.
        QFile blocker(path(QStringLiteral("notafolder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Fixture::nameInSettings(original);
        window = Fixture::startWindow();

        const QString target = path(QStringLiteral("notafolder/copy.TRV"));
        dialogs->fileAnswers = {target};
        window->dispatch(Event::Accepted, C::FILESAVEAS);
        Fixture::settle();

        QCOMPARE(dialogs->messages.size(), size_t(1));
        const MessageBox &shown = dialogs->messages.front().box;
        QCOMPARE(shown.title, QStringLiteral("Can't Copy File"));
        QCOMPARE(shown.icon, MessageIcon::Exclamation);
        // The text starts with ten spaces; the length check after it makes sure that a reason
        // follows them and the message is not blank.
        QVERIFY(shown.text.startsWith(QString(10, QLatin1Char(' '))));
        QVERIFY(shown.text.size() > 10);
        // The window goes on with the original: no create dialog, nothing lost.
        QCOMPARE(dialogs->fileDialogs.size(), size_t(1));
        QVERIFY(window->catalogue().fileIsOpen());
        QCOMPARE(window->catalogue().TROVELFILE, original);
        QCOMPARE(Fixture::namedInSettings(), original);
        QCOMPARE(window->rowCount(), 1);
        QVERIFY(!QFileInfo::exists(target));
    }

    // The answers are used in order: the first create fails, the dialog comes again and takes the
    // second name. The test shows that one failure neither ends the start nor leaves the window
    // without a file.
    void createInAnUnwritableFolderIsReported()
    {
        QFile blocker(path(QStringLiteral("notafolder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString bad = path(QStringLiteral("notafolder/new.TRV"));
        const QString good = path(QStringLiteral("good.TRV"));
        dialogs->fileAnswers = {bad, good};
        window = Fixture::startWindow();

        // The failed create is reported with its caption, the file and the reason, then the
        // dialog comes again.
        QVERIFY(!dialogs->messages.empty());
        const MessageBox &shown = dialogs->messages.front().box;
        QCOMPARE(shown.title, QStringLiteral("Can't Create File"));
        QVERIFY2(shown.text.contains(bad + QStringLiteral("\ncould not be created: ")), qPrintable(shown.text));
        QCOMPARE(dialogs->messages.size(), size_t(1));
        QCOMPARE(fileDialogsTitled(*dialogs, QStringLiteral("Create a New File")), 2);
        // The path tried lies in no folder: the dialog comes again in the home folder, with
        // the name that was typed.
        QCOMPARE(dialogs->fileDialogs.at(1).startPath, QDir::home().filePath(QStringLiteral("new.TRV")));
        QVERIFY(window->catalogue().fileIsOpen());
        QCOMPARE(window->catalogue().TROVELFILE, good);
        QCOMPARE(Fixture::readAll(good).size(), 1);
    }

    // A settings file that names a file which cannot be opened leads into Create a New
    // File, starting from that path; the named file is left exactly as it was.
    void badFileNamedBySettings_data()
    {
        // The flag says whether a message is due. Where something stands at the path, the user is
        // told why it cannot be used; where nothing is there, the create dialog follows without a
        // word.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("explained");
        QTest::newRow("missing") << "missing" << false;
        QTest::newRow("text file") << "text" << true;
        QTest::newRow("foreign SQLite") << "foreign" << true;
        QTest::newRow("damaged keys") << "damaged" << true;
        QTest::newRow("a folder") << "folder" << true;
        QTest::newRow("in a missing folder") << "nofolder" << false;
    }

    // Makes the named path what the row asks for, starts the window on it and checks that the path
    // is found just as it was. The "missing" row needs no branch, since nothing is made there.
    void badFileNamedBySettings()
    {
        QFETCH(QString, kind);
        QFETCH(bool, explained);
        QString named = path(QStringLiteral("named.TRV"));
        if (kind == QLatin1String("text")) {
            QFile f(named);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("Angel, Bell, Candle\nnot a collection\n");
        } else if (kind == QLatin1String("foreign")) {
            QVERIFY(execSql(named, "CREATE TABLE stamps (id INTEGER, name TEXT); INSERT INTO stamps VALUES (1, 'Penny Black');"));
        } else if (kind == QLatin1String("damaged")) {
            QVERIFY(Fixture::makeCollection(named, {{QStringLiteral("Angel")}}));
            // The index is tried under two names. The second statement runs only if the first one
            // failed, and the step passes when either index was there to drop.
            QVERIFY(execSql(named, "DROP INDEX \"NAMEKEYKEY\";") || execSql(named, "DROP INDEX \"TL:NAMEKEYKEY\";"));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(named));
        } else if (kind == QLatin1String("nofolder")) {
            named = path(QStringLiteral("gone/named.TRV"));
        }
        // Taken for a missing file and for a folder too, so the comparison at the end covers every
        // row: nothing may be created at the path, and nothing written to what is there.
        const QByteArray before = Fixture::digest(named);
        // The settings must name the file before the window starts, since the start reads the name
        // from there.
        Fixture::nameInSettings(named);
        // Damaged keys get the repair offered, declined here.
        const bool damaged = kind == QLatin1String("damaged");
        if (damaged)
            dialogs->messageAnswers = {Button::No};

        window = Fixture::startWindow();

        QCOMPARE(window->frame()->windowTitle(), Fixture::titleFor(named));
        QCOMPARE(dialogs->messages.size(), size_t(explained ? 1 : 0));
        if (explained) {
            const MessageBox &shown = dialogs->messages.front().box;
            QCOMPARE(shown.title, damaged ? QStringLiteral("Damaged File") : QStringLiteral("Can't Open File"));
            QCOMPARE(shown.icon, damaged ? MessageIcon::Question : MessageIcon::Exclamation);
            QVERIFY2(shown.text.contains(named), qPrintable(shown.text));
            QVERIFY(shown.text.contains(damaged ? QStringLiteral("Key File Must Be Rebuilt (46)") : QStringLiteral("left as it is")));
        }
        QCOMPARE(dialogs->fileDialogs.size(), size_t(1));
        QCOMPARE(dialogs->fileDialogs.front().title, QStringLiteral("Create a New File"));
        // From that path, or with its name in the home folder when its folder is gone.
        QCOMPARE(dialogs->fileDialogs.front().startPath,
                 kind == QLatin1String("nofolder") ? QDir::home().filePath(QStringLiteral("named.TRV")) : named);
        QVERIFY(!window->catalogue().fileIsOpen());
        QCOMPARE(window->rowCount(), 0);
        QCOMPARE(Fixture::digest(named), before);
        // The settings go on naming the file although it could not be opened; cancelling the
        // create dialog does not clear the name.
        QCOMPARE(Fixture::namedInSettings(), named);
        if (kind == QLatin1String("missing") || kind == QLatin1String("nofolder"))
            QVERIFY(!QFileInfo::exists(named));
    }

    // A damaged collection is repaired from the window when the user agrees: keys found
    // damaged by the open, or a name changed in the table, which only the full check after
    // the open finds. The damaged file is kept beside it as it was, and the user is told
    // what the repaired file holds: a value kept that the old keys held otherwise is named,
    // in the message and in a list beside the damaged copy, never "no entry was lost".
    void damagedFileIsRepairedFromTheWindow_data()
    {
        // The column `kept` is the number of entries expected after the repair. It is -1 where
        // this depends on how many rows fit on the pages that can still be read, and then only a
        // range is checked.
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("shownName");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("listed");
        QTest::addColumn<int>("kept");
        QTest::newRow("keys damaged, found by the open")
            << "keys"
            << "Zebra"
            << "It holds 3 entries; no entry was lost." << QString() << 3;
        QTest::newRow("a name changed in the table, found by the full check")
            << "table"
            << "Qebra"
            << "It holds 3 entries.\n\n1 entry was kept with values that differ from what the "
               "damaged file's keys held"
            << "Entry \"Qebra\": Name is \"Qebra\", the keys held \"Zebra\"" << 3;
        // The last page of the table's rows no longer reads: the open refuses the file as
        // malformed, and the repair keeps the pages before it.
        QTest::newRow("a page of the table malformed, refused by the open")
            << "malformed"
            << "Angel"
            << "more could not be read and are not in it." << QString() << -1;
    }

    // Damages a sound collection in one of three ways, lets the window repair it, and then checks
    // four things: the messages, the copy set aside, the list of differences and the repaired
    // file.
    void damagedFileIsRepairedFromTheWindow()
    {
        QFETCH(QString, damage);
        QFETCH(QString, shownName);
        QFETCH(QString, outcome);
        QFETCH(QString, listed);
        QFETCH(int, kept);
        const QString named = path(QStringLiteral("named.TRV"));
        QVector<Fixture::Entry> entries{{QStringLiteral("Angel"), QStringLiteral("Figurines")},
                                        {QStringLiteral("Bell"), QStringLiteral("Brass")},
                                        {QStringLiteral("Zebra"), QStringLiteral("Animals")}};
        // The 600 extra entries spread the table over several pages, so one can be spoiled while
        // others stay readable. The number is padded to four digits, "Zither 0007", so the last
        // name, "Zither 0599", is not part of any other.
        if (damage == QLatin1String("malformed"))
            for (int i = 0; i < 600; ++i)
                entries.push_back({QStringLiteral("Zither %1").arg(i, 4, 10, QLatin1Char('0')),
                                   QStringLiteral("Strings")});
        QVERIFY(Fixture::makeCollection(named, entries));
        if (damage == QLatin1String("malformed")) {
            // The page type of the table page holding the last entry's row: 13, a leaf of a
            // table, where a page of the name key holding it is 10.
            constexpr int pageSize = 16384;
            QFile f(named);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QByteArray bytes = f.readAll();
            // The name stands in the table and in the name key, so each hit is judged by the first
            // byte of its page. Dividing and multiplying by the page size rounds down to the page
            // start: a hit at 40000 gives 40000 / 16384 = 2, so its page starts at 32768.
            qsizetype leaf = -1;
            for (qsizetype at = bytes.indexOf("Zither 0599"); at >= 0 && leaf < 0;
                 at = bytes.indexOf("Zither 0599", at + 1))
                if (bytes.at(at / pageSize * pageSize) == 13)
                    leaf = at / pageSize * pageSize;
            QVERIFY(leaf > 0);
            // 0 is no page type that SQLite knows, so the page can no longer be read as part of
            // the table. The length of the file stays the same and the bytes can be written back
            // in place.
            bytes[leaf] = 0;
            QVERIFY(f.seek(0));
            QCOMPARE(f.write(bytes), qint64(bytes.size()));
        } else if (damage == QLatin1String("keys")) {
            QVERIFY(execSql(named, "DROP INDEX \"NAMEKEYKEY\";"));
        } else {
            QFile f(named);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QByteArray bytes = f.readAll();
            // In a table row the name is followed directly by the category, while the name key
            // does not hold the two side by side. The single hit is therefore the table's row, and
            // changing its first letter gives Qebra there while the key still says Zebra.
            QCOMPARE(bytes.count("ZebraAnimals"), qsizetype(1));
            bytes[bytes.indexOf("ZebraAnimals")] = 'Q';
            QVERIFY(f.seek(0));
            QCOMPARE(f.write(bytes), qint64(bytes.size()));
        }
        // Taken after the damage was done: the copy set aside must match the damaged file, not the
        // sound one it was made from.
        const QByteArray before = Fixture::digest(named);
        Fixture::nameInSettings(named);

        window = Fixture::startWindow();
        // Waits for the second message, because the changed name is found only by the check that
        // runs after the open. No answer is queued and the repair goes ahead; to decline it, No
        // has to be queued, as badFileNamedBySettings does.
        QTRY_COMPARE(dialogs->messages.size(), size_t(2));
        const MessageBox &asked = dialogs->messages.at(0).box;
        QCOMPARE(asked.title, QStringLiteral("Damaged File"));
        QVERIFY2(asked.text.contains(named), qPrintable(asked.text));
        const MessageBox &told = dialogs->messages.at(1).box;
        QCOMPARE(told.title, QStringLiteral("File Repaired"));
        QVERIFY2(told.text.contains(outcome), qPrintable(told.text));
        // The message must end with the path of the copy set aside, on a line of its own, since
        // the last line is taken here as a file name.
        const QString aside = told.text.section(QLatin1Char('\n'), -1);
        QVERIFY2(aside.contains(QStringLiteral("named-damaged-")), qPrintable(aside));
        QCOMPARE(Fixture::digest(aside), before);
        // The list takes its name from that copy: "named-damaged-1.TRV" would go with
        // "named-damaged-1-differences.txt". Only the last extension is dropped.
        const QString list = QFileInfo(aside).absolutePath() + QLatin1Char('/') +
                             QFileInfo(aside).completeBaseName() +
                             QStringLiteral("-differences.txt");
        // The list must exist exactly when there are differences to tell, so a repair that lost
        // nothing must not leave one behind.
        QCOMPARE(QFileInfo::exists(list), !listed.isEmpty());
        if (!listed.isEmpty()) {
            QVERIFY2(told.text.contains(listed), qPrintable(told.text));
            QVERIFY2(told.text.contains(QDir::toNativeSeparators(list)), qPrintable(told.text));
            QFile f(list);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY(QString::fromUtf8(f.readAll()).contains(listed));
        }

        QVERIFY(window->catalogue().fileIsOpen());
        // The file had 603 entries. At least the page with the last one is lost, so fewer must
        // remain, but more than the first three.
        if (kept < 0) {
            // Some of the entries on the pages before the damaged one.
            QVERIFY2(window->rowCount() > 3 && window->rowCount() < 603,
                     qPrintable(QString::number(window->rowCount())));
        } else {
            QCOMPARE(window->rowCount(), kept);
            // One more than the rows shown, for the header record.
            QCOMPARE(Fixture::readAll(named).size(), kept + 1);
        }
        // The full check goes on after the open, so its verdict is read only once it has finished.
        TROVEL::file().waitForCheck();
        QCOMPARE(int(TROVEL::file().soundness()), int(KeyedFile::Soundness::Sound));
        bool found = false;
        // Looks in the file, not in the window, for the name as the table held it: after the
        // changed letter that is Qebra, because the repair goes by the table and not by the old
        // key.
        for (const TrovelRecord &r : Fixture::readAll(named))
            found = found || r.NAME == shownName;
        QVERIFY(found);
    }

    // A file chosen in Open or Create that cannot be used leaves the collection shown open,
    // its rows, undo and title as they were, and the message names the file and the reason.
    void failedOpenOrCreateKeepsTheCollectionShown_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("open a text file") << "open" << "text" << "Invalid Record Declaration (47)";
        QTest::newRow("open a foreign SQLite file") << "open" << "foreign" << "Invalid Record Declaration (47)";
        QTest::newRow("open a folder") << "open" << "folder" << "could not be opened";
        QTest::newRow("open a missing file") << "open" << "nofolder" << "(3)";
        QTest::newRow("open a file held elsewhere") << "open" << "held" << "in use by another copy";
        QTest::newRow("create in a missing folder") << "create" << "nofolder" << "could not be created";
        QTest::newRow("create over a file held elsewhere") << "create" << "held" << "in use by another copy";
    }

    // Opens a collection, leaves a deletion in it that can be undone, then tries to open or create
    // a file that cannot be used. Everything about the first collection, the pending undo
    // included, must come through.
    void failedOpenOrCreateKeepsTheCollectionShown()
    {
        QFETCH(QString, command);
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString kept = path(QStringLiteral("kept.TRV"));
        QVERIFY(Fixture::makeCollection(kept, {{QStringLiteral("Angel")}, {QStringLiteral("Bell")}}));
        QString chosen = path(QStringLiteral("chosen.TRV"));
        TrovelRecord rec;
        // Declared out here so that in the "held" rows it keeps the file open until the end of the
        // test. In the other rows it is never opened.
        KeyedFile holder(trovelDeclaration(), rec);
        if (kind == QLatin1String("text")) {
            QFile f(chosen);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("Angel, Bell, Candle\nnot a collection\n");
        } else if (kind == QLatin1String("foreign")) {
            QVERIFY(execSql(chosen, "CREATE TABLE stamps (id INTEGER, name TEXT);"));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(chosen));
        } else if (kind == QLatin1String("nofolder")) {
            chosen = path(QStringLiteral("gone/chosen.TRV"));
        } else if (kind == QLatin1String("held")) {
            QVERIFY(Fixture::makeCollection(chosen, {{QStringLiteral("Candle")}}));
            holder.setName(chosen);
            holder.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
            QCOMPARE(Errors::code(), 0);
        }
        const QByteArray before = Fixture::digest(chosen);
        Fixture::nameInSettings(kept);
        window = Fixture::startWindow();
        QVERIFY(window->catalogue().fileIsOpen());
        // Rows count from 1, so this picks Bell. The selection has to be announced as an event
        // before Delete, which works on the entry shown. One row, Angel, is left.
        window->selectRow(CatalogueWindow::Ctl::TRVLIST, 2);
        window->dispatch(Event::NewSelection, C::TRVLIST);
        window->dispatch(Event::Accepted, C::DELETE); // something to undo
        QCOMPARE(window->rowCount(), 1);

        dialogs->fileAnswers = {chosen};
        window->dispatch(Event::Accepted, command == QLatin1String("open") ? C::FILEOPEN : C::FILENEW);
        Fixture::settle();

        QCOMPARE(dialogs->messages.size(), size_t(1));
        const MessageBox &why = dialogs->messages.front().box;
        QVERIFY2(why.text.contains(chosen), qPrintable(why.text));
        QVERIFY2(why.text.contains(reason), qPrintable(why.text));
        QVERIFY2(why.text.contains(kept + QStringLiteral(" is still open")), qPrintable(why.text));
        QVERIFY(window->catalogue().fileIsOpen());
        QCOMPARE(window->catalogue().TROVELFILE, kept);
        QCOMPARE(window->frame()->windowTitle(), Fixture::titleFor(kept));
        QCOMPARE(Fixture::namedInSettings(), kept);
        QCOMPARE(window->rowCount(), 1);
        // TL is the record buffer the window works with. A failed attempt must not leave a record
        // of the other file, or a cleared one, in it.
        QCOMPARE(TL.NAME, QStringLiteral("Angel"));
        QVERIFY(window->isEnabled(C::UNDO));
        // The file that was refused must not have changed either, which counts most for Create: it
        // would have replaced the file had it gone through.
        QCOMPARE(Fixture::digest(chosen), before);
        // No dialog asks for a new file: the collection shown is still there to work on.
        QCOMPARE(dialogs->fileDialogs.size(), size_t(1));

        // The collection shown still takes edits.
        window->dispatch(Event::Accepted, C::UNDO);
        // Back to two rows: the undo was not just enabled but still knew Bell.
        QCOMPARE(window->rowCount(), 2);
        holder.close();
    }

    // Opening a collection keeps a backup copy of it; File > Restore Backup... lists the
    // copies and opens the one chosen as a new file beside the collection, which stays as
    // it is. Cancelled, or with no copy yet, nothing changes.
    void restoreBackupOpensACopyBeside()
    {
        const QString file = path(QStringLiteral("kept.TRV"));
        QVERIFY(Fixture::makeCollection(file, {{QStringLiteral("Angel")}}));
        Fixture::nameInSettings(file);
        window = Fixture::startWindow();
        // The copy may still be under way when the window is up; listing the backups before it has
        // finished could miss it.
        Backups::finishCopies();
        const std::vector<Backups::Backup> backups = Backups::of(file);
        QCOMPARE(backups.size(), size_t(1));

        // A change after the open: the copy holds the file as it was opened.
        window->dispatch(Event::Accepted, C::DELETE);
        QCOMPARE(window->rowCount(), 0);

        // No choice is queued, so the list is shown and cancelled. The open file must stay the
        // same.
        window->dispatch(Event::Accepted, C::FILERESTORE); // cancelled
        QCOMPARE(dialogs->choices.size(), size_t(1));
        const ListChoice &shown = dialogs->choices.front();
        QCOMPARE(shown.title, QStringLiteral("Restore Backup"));
        QVERIFY(shown.text.contains(file));
        QCOMPARE(shown.items.size(), 1);
        QVERIFY2(shown.items.front().startsWith(backups.front().taken.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))),
                 qPrintable(shown.items.front()));
        QCOMPARE(window->catalogue().TROVELFILE, file);

        // Choices count from 0, so this takes the first and only copy.
        dialogs->choiceAnswers = {0};
        window->dispatch(Event::Accepted, C::FILERESTORE);
        // The name is built from the time of the copy, to the minute and with a dot for the colon:
        // one taken on 5 March 2024 at 14:30:15 gives "kept (backup 2024-03-05 14.30).TRV".
        const QString restored = path(QStringLiteral("kept (backup ")
                                      + backups.front().taken.toString(QStringLiteral("yyyy-MM-dd hh.mm"))
                                      + QStringLiteral(").TRV"));
        QCOMPARE(window->catalogue().TROVELFILE, restored);
        QCOMPARE(window->frame()->windowTitle(), Fixture::titleFor(restored));
        QCOMPARE(window->rowCount(), 1);
        QCOMPARE(TL.NAME, QStringLiteral("Angel"));
        // The restored file shows Angel, while the original still has it marked as deleted:
        // restoring neither undid the deletion there nor purged the record.
        QCOMPARE(Fixture::namesOf(Fixture::readAll(file)),
                 (QStringList{QString(), QStringLiteral("Angel [deleted]")}));
        QVERIFY(dialogs->messages.empty());
        Backups::finishCopies();
    }

    void restoreBackupWithoutCopies()
    {
        const QString file = path(QStringLiteral("fresh.TRV"));
        QVERIFY(Fixture::makeCollection(file, {{QStringLiteral("Angel")}}));
        Fixture::nameInSettings(file);
        window = Fixture::startWindow();
        // Opening the file has started a backup. It must be complete before the copies are
        // removed, or one could turn up after the loop and the restore would find something to
        // list.
        Backups::finishCopies();
        for (const Backups::Backup &b : Backups::of(file))
            QVERIFY(QFile::remove(b.path));
        window->dispatch(Event::Accepted, C::FILERESTORE);
        QVERIFY(dialogs->choices.empty());
        QCOMPARE(dialogs->messages.size(), size_t(1));
        QCOMPARE(dialogs->messages.front().box.title, QStringLiteral("Restore Backup"));
        QVERIFY(dialogs->messages.front().box.text.contains(QStringLiteral("There is no backup of")));
        QCOMPARE(window->catalogue().TROVELFILE, file);
    }

    // A collection whose copy the backups' disk has no room for (grown sparse to that
    // disk's free space, so that it takes no room itself) opens and is shown as ever; then
    // the window tells once that no backup copy was made, and why, in numbers. Opening a
    // collection that has room tells nothing.
    void noRoomForABackupIsToldOnce()
    {
        const QString file = path(QStringLiteral("large.TRV"));
        QVERIFY(Fixture::makeCollection(file, {{QStringLiteral("Angel")}, {QStringLiteral("Bell")}}));
        const QString folder = Backups::folderFor(file);
        // The folder is made beforehand so that the free space can be asked of the disk it lies
        // on.
        QVERIFY(QDir().mkpath(folder));
        QFile grown(file);
        // The free space is added to the present size, so the file is larger than the free space
        // by what it held before: 100 KB with 10 GB free becomes 10 GB and 100 KB. A filesystem
        // that refuses such a size skips the test.
        if (!grown.resize(grown.size() + QStorageInfo(folder).bytesAvailable()))
            QSKIP("This filesystem takes no sparse file as large as its free space");
        Fixture::nameInSettings(file);
        window = Fixture::startWindow();
        QVERIFY(window->catalogue().fileIsOpen());
        QCOMPARE(window->catalogue().TROVELFILE, file);
        QCOMPARE(window->rowCount(), 2);
        QCOMPARE(TL.NAME, QStringLiteral("Angel"));
        // Lets the event loop run for a moment, as the message comes only after the window has
        // opened the file.
        QTest::qWait(20);
        QCOMPARE(dialogs->messages.size(), size_t(1));
        const MessageBox &told = dialogs->messages.front().box;
        QCOMPARE(told.title, QStringLiteral("No Backup Copy"));
        QVERIFY2(told.text.contains(QStringLiteral("No backup copy of\n") + file + QStringLiteral("\nwas made")),
                 qPrintable(told.text));
        QVERIFY2(told.text.contains(folder) && told.text.contains(QStringLiteral(" MB free, and a copy needs ")),
                 qPrintable(told.text));
        QVERIFY2(told.text.contains(QStringLiteral("The older backups are kept")), qPrintable(told.text));
        Backups::finishCopies();
        // The copy that had no room must not appear among the backups, not even as a part of one.
        QVERIFY(Backups::of(file).empty());

        const QString small = path(QStringLiteral("small.TRV"));
        QVERIFY(Fixture::makeCollection(small, {{QStringLiteral("Candle")}}));
        dialogs->fileAnswers = {small};
        window->dispatch(Event::Accepted, C::FILEOPEN);
        QTest::qWait(20);
        QCOMPARE(window->catalogue().TROVELFILE, small);
        // Still the one message from before: opening a collection that has room added none, and
        // the line below shows that its copy was made.
        QCOMPARE(dialogs->messages.size(), size_t(1));
        Backups::finishCopies();
        QCOMPARE(Backups::of(small).size(), size_t(1));
    }

    // Another holder of the file (as a second copy of the program would be) keeps it:
    // the window says so, and choosing the same name in the create dialog that follows
    // does not replace it.
    void fileHeldElsewhereIsNotTaken()
    {
        const QString file = path(QStringLiteral("held.TRV"));
        QVERIFY(Fixture::makeCollection(file, {{QStringLiteral("Angel")}, {QStringLiteral("Bell")}}));
        TrovelRecord rec;
        KeyedFile holder(trovelDeclaration(), rec);
        holder.setName(file);
        holder.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
        QCOMPARE(Errors::code(), 0);

        Fixture::nameInSettings(file);
        dialogs->fileAnswers = {file};
        window = Fixture::startWindow();

        // At least two, because the create dialog can come again after a refusal; only the first
        // two messages matter here.
        QVERIFY(dialogs->messages.size() >= 2);
        const MessageBox &why = dialogs->messages.at(0).box;
        QCOMPARE(why.title, QStringLiteral("Can't Open File"));
        QVERIFY(why.text.contains(QStringLiteral("in use by another copy of Trovella")));
        QVERIFY(why.text.contains(file));
        const MessageBox &refused = dialogs->messages.at(1).box;
        QCOMPARE(refused.title, QStringLiteral("Can't Create File"));
        QVERIFY(refused.text.contains(file));
        QVERIFY(refused.text.contains(QStringLiteral("in use by another copy of Trovella")));
        QVERIFY(!window->catalogue().fileIsOpen());
        // Let go before the file is read back. The count of 3 is the header, Angel and Bell, so
        // nothing was replaced.
        holder.close();
        QCOMPARE(Fixture::readAll(file).size(), 3);
    }

    // File > Recent Files: the last five collections opened, newest first, each once,
    // kept from one start to the next.
    void recentFilesListTheLastFive()
    {
        QStringList files;
        for (int k = 1; k <= 7; ++k) {
            files << path(QStringLiteral("c%1.TRV").arg(k));
            QVERIFY(Fixture::makeCollection(files.back(), {{QStringLiteral("Entry %1").arg(k)}}));
        }
        Fixture::nameInSettings(files.at(0));
        window = Fixture::startWindow();
        QVERIFY(window->catalogue().fileIsOpen());
        QCOMPARE(recentItems(), QStringList{files.at(0)});

        // Opened by File > Open, by Create and by Save File As alike; opened again, a file
        // moves to the top instead of showing twice.
        for (int k = 1; k <= 5; ++k) {
            dialogs->fileAnswers = {files.at(k)};
            window->dispatch(Event::Accepted, C::FILEOPEN);
        }
        dialogs->fileAnswers = {files.at(3)};
        window->dispatch(Event::Accepted, C::FILEOPEN);
        const QString created = path(QStringLiteral("made.TRV"));
        dialogs->fileAnswers = {created};
        window->dispatch(Event::Accepted, C::FILENEW);
        // files.at(3) is c4. Opened again it moves up, giving c4, c6, c5, c3, c2, and the file
        // made next takes the top and pushes out c2. What is left is made, c4, c6, c5, c3.
        const QStringList expected{created, files.at(3), files.at(5), files.at(4), files.at(2)};
        QCOMPARE(recentItems(), expected);

        // The next start lists them as they were left.
        Fixture::finish(window);
        window = Fixture::startWindow();
        QCOMPARE(recentItems(), expected);

        // Choosing one opens it.
        QMenu *recent = recentMenu();
        QVERIFY(recent);
        // Item 2, counted from 0, is c6, made with "Entry 6". It is triggered as a click in the
        // menu would do it, so the link from the menu to the command is tested as well.
        recent->actions().at(2)->trigger();
        Fixture::settle();
        QVERIFY(window->catalogue().fileIsOpen());
        QCOMPARE(window->catalogue().TROVELFILE, files.at(5));
        QCOMPARE(window->rowText(1), QStringLiteral("Entry 6"));
        QCOMPARE(recentItems().front(), files.at(5));
    }

    // A listed file that is no longer there is dropped with a message; the collection
    // that is open stays open.
    void missingRecentFileIsDropped()
    {
        const QString kept = path(QStringLiteral("kept.TRV"));
        const QString gone = path(QStringLiteral("gone.TRV"));
        QVERIFY(Fixture::makeCollection(kept, {{QStringLiteral("Angel")}}));
        QVERIFY(Fixture::makeCollection(gone, {{QStringLiteral("Bell")}}));
        Fixture::nameInSettings(gone);
        window = Fixture::startWindow();
        dialogs->fileAnswers = {kept};
        window->dispatch(Event::Accepted, C::FILEOPEN);
        QCOMPARE(recentItems(), (QStringList{kept, gone}));
        QVERIFY(QFile::remove(gone));

        // The recent items have control numbers that follow one another, so FILERECENT1 + 1 is the
        // second, the missing file.
        window->dispatch(Event::Accepted, C::FILERECENT1 + 1);
        QCOMPARE(dialogs->messages.size(), size_t(1));
        const MessageBox &shown = dialogs->messages.front().box;
        QCOMPARE(shown.title, QStringLiteral("Recent Files"));
        QCOMPARE(shown.icon, MessageIcon::Exclamation);
        QVERIFY2(shown.text.contains(gone), qPrintable(shown.text));
        QVERIFY(shown.text.contains(QStringLiteral("removed from Recent Files")));
        QCOMPARE(recentItems(), QStringList{kept});
        QVERIFY(window->catalogue().fileIsOpen());
        QCOMPARE(window->catalogue().TROVELFILE, kept);
        QCOMPARE(window->rowText(1), QStringLiteral("Angel"));
        // Trying to open the missing file must not create an empty one in its place.
        QVERIFY(!QFileInfo::exists(gone));
    }

    // With nothing opened yet the submenu is there but has nothing to offer.
    void recentFilesEmptyOnTheFirstStart()
    {
        window = Fixture::startWindow();
        QVERIFY(!window->catalogue().fileIsOpen());
        // An empty list here does mean a menu without visible items, since recentItems() gives a
        // line of text when the menu is missing.
        QVERIFY(recentItems().isEmpty());
        QVERIFY(!window->isEnabled(C::FILERECENT));
    }

    // The same with a real second copy of the program holding the file.
    void secondCopyOfTheProgramCannotWrite()
    {
        // The path of the built program comes from the environment. Without it, or if it cannot be
        // run, there is no second copy to start and the test is skipped.
        const QString program = qEnvironmentVariable("TROVELLA_PROGRAM");
        if (program.isEmpty() || !QFileInfo(program).isExecutable())
            QSKIP("the program is not built");
        const QString file = path(QStringLiteral("shared.TRV"));
        QVERIFY(Fixture::makeCollection(file, {{QStringLiteral("Angel")}}));
        // The other copy gets a settings folder of its own, so that it opens the shared file by
        // itself and does not touch the settings this test uses.
        const QString otherHome = path(QStringLiteral("other"));
        QDir().mkpath(otherHome + QStringLiteral("/config"));
        {
            // The inner block closes the file, and so writes it out, before the program that reads
            // it is started.
            QFile ini(otherHome + QStringLiteral("/config/Trovel.INI"));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write("[CurrentFile]\nTrovelFile=" + QFile::encodeName(file) + "\n");
        }
        QProcess first;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), otherHome + QStringLiteral("/config"));
        // Lets the other copy run without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        first.setProcessEnvironment(env);
        first.start(program, {});
        QVERIFY(first.waitForStarted(10000));

        // Wait until the first copy holds the file. The probe denies nobody (0x42), so it
        // cannot itself turn the first copy away while it looks.
        TrovelRecord rec;
        KeyedFile probe(trovelDeclaration(), rec);
        probe.setName(file);
        bool held = false;
        // Up to 200 looks with 50 ms between them, about 10 seconds in all. An open that succeeds
        // shows that the other copy is not there yet, and it is closed again before the next look.
        for (int i = 0; i < 200 && !held; ++i) {
            probe.open(KeyedFile::ReadWrite | KeyedFile::DenyNone);
            held = Errors::code() == Errors::FileLocked;
            if (probe.isOpen())
                probe.close();
            if (!held)
                QTest::qWait(50);
        }
        if (!held) {
            // Stopped before the failure is reported, because QFAIL returns at once and nothing
            // after it would run.
            first.kill();
            first.waitForFinished(5000);
            QFAIL("the first copy did not open the file");
        }

        Fixture::nameInSettings(file);
        window = Fixture::startWindow();
        // The window has met the held file by now, so the other copy can go. It is stopped ahead
        // of the checks, as a failing one would leave the test with it still running.
        first.kill();
        first.waitForFinished(5000);

        QVERIFY(!dialogs->messages.empty());
        QVERIFY(dialogs->messages.front().box.text.contains(QStringLiteral("in use by another copy of Trovella")));
        QVERIFY(!window->catalogue().fileIsOpen());
        QCOMPARE(dialogs->fileDialogs.size(), size_t(1));
        // The header and Angel: neither the refused open nor the cancelled create dialog changed
        // the shared file.
        QCOMPARE(Fixture::readAll(file).size(), 2);
    }
};

// Supplies main() for this test program. The class stands in a .cpp file, so the moc file included
// after it is needed: without it the tests, which are private slots, could not be found and the
// program would not link.
QTEST_MAIN(TestFileCommands)
#include "tst_filecommands.moc"
