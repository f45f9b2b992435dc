// Editing entries in the catalogue window on real collection files: leaving an entry,
// Add, Copy, Delete, Save, Undo and the pending entry, driven as the user drives them,
// and what each leaves in the file.
#include "EntryFixture.h"

#include "cataloguewindow/FindWindow.h"
#include "core/Clock.h"
#include "core/DisplayLocale.h"
#include "reports/ReportRun.h"
#include "windows/DetailWindows.h"

#include <QDir>
#include <QLocale>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <functional>

using EntryFixture::Entry;
using EntryFixture::L;
using EntryFixture::Stored;
using C = CatalogueWindow::Ctl;

namespace {

// The fixed clock time that init() sets before each test. As the clock stands still, a changed
// stamp can be compared exactly with this value, as roadOfOneEdit() does.
const QDateTime openedAt(QDate(2024, 3, 5), QTime(14, 30, 15, 250));
// A day after openedAt. Tests switch the clock to it just before Save or Copy, so a stamp taken at
// that moment can't be mistaken for one carried over from the earlier record.
const QDateTime savedAt(QDate(2024, 3, 6), QTime(9, 5, 0, 500));

// Turns row texts into entries by splitting at the bars. Empty parts are kept, so in
// "Angel|Heirloom||5.00" the amount still lands at index 3 and the category stays empty.
// QStringList::value() gives an empty string past the end, so a plain "Bear" is a whole row with
// only a name, and "Angel||Xmas" has no value.
QVector<Entry> entriesOf(const QStringList &rows)
{
    QVector<Entry> out;
    for (const QString &row : rows) {
        const QStringList parts = row.split(QLatin1Char('|'));
        Entry e;
        e.name = parts.value(0);
        e.series = parts.value(1);
        e.category = parts.value(2);
        e.value = parts.value(3);
        out << e;
    }
    return out;
}

// Names of the file's live and deleted records after the header, in record order.
QStringList liveNames(const QString &path)
{
    QStringList out;
    const QVector<Stored> all = EntryFixture::readAll(path);
    // Index 0 is the header record, so the entries start at 1. A file with nothing after its
    // header gives an empty list.
    for (int i = 1; i < all.size(); ++i)
        if (!all[i].record.DELETED)
            out << all[i].record.NAME;
    return out;
}

// The counterpart of liveNames(). A replaced, deleted or pending record stays in the file with its
// DELETED mark and is listed here, so an empty list shows that such records were really taken out
// and not just marked.
QStringList deletedNames(const QString &path)
{
    QStringList out;
    const QVector<Stored> all = EntryFixture::readAll(path);
    for (int i = 1; i < all.size(); ++i)
        if (all[i].record.DELETED)
            out << all[i].record.NAME;
    return out;
}

using TestSupport::whenRunning;

// The description window: `added` typed at the end of the text, then OK.
void describeWith(const QString &added)
{
    // The text is captured by value because this helper returns before the window exists. It must
    // be called before the press that opens the description window, as the callback is what types
    // into that window and closes it.
    whenRunning<DescriptionWindow>([added](DescriptionWindow &w) {
        auto *box = qobject_cast<QPlainTextEdit *>(w.widget(DescriptionWindow::Ctl::TL_DESCRIPTION));
        if (box) {
            box->setFocus();
            // Typing goes after the text already there, so a second call with " Boxed." turns
            // "Mint in box." into "Mint in box. Boxed.". With an empty `added` nothing is typed
            // and the window is just accepted.
            box->moveCursor(QTextCursor::End);
            QTest::keyClicks(box, added);
        }
        // OK is clicked even when the text box was not found, so the window still closes and the
        // test fails on its own checks instead of waiting in the open window.
        QTest::mouseClick(w.widget(DescriptionWindow::Ctl::OK), Qt::LeftButton);
    });
}

// Finds `text` through the find window, as the user does.
void findWith(CatalogueWindow &window, const QString &text)
{
    // Prepared before FIND is pressed below, as the find window is answered while that press is
    // being handled. Selecting everything first makes the typed text replace whatever the field
    // already holds.
    whenRunning<FindWindow>([text](FindWindow &w) {
        auto *edit = qobject_cast<QLineEdit *>(w.widget(FindWindow::Ctl::FINDSTRING));
        if (edit) {
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, text);
        }
        QTest::mouseClick(w.widget(FindWindow::Ctl::OK), Qt::LeftButton);
    });
    EntryFixture::press(window, CatalogueWindow::Ctl::FIND);
    // Back in the catalogue window, as after a click on it.
    window.frame()->activateWindow();
    // The tests go on to check focus and send keys, which work only in an active window. A failed
    // check here ends this helper alone; the calling test goes on to its next line.
    QVERIFY(QTest::qWaitForWindowActive(window.frame()));
}

// Holds the file's write lock from another connection, as another program could.
class FileBusy {
public:
    // BEGIN IMMEDIATE takes the write lock at once, without waiting for a first write, so the
    // window's own writes are turned away while its reads still work. The file is opened without
    // the create flag, so a wrong path fails instead of making a new file. Callers check held()
    // before they rely on the lock.
    explicit FileBusy(const QString &path)
    {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE, nullptr);
        held_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~FileBusy()
    {
        // Nothing was written under the lock, so the rollback only gives it up. It is skipped when
        // BEGIN failed, as there is then no transaction to end.
        if (held_)
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        // Called even if opening failed, since SQLite can hand back a connection that still has to
        // be closed, and closing a null one does nothing.
        sqlite3_close(db_);
    }
    bool held() const { return held_; }

private:
    // Owned by this object: opened in the constructor and closed in the destructor, so the lock
    // lasts exactly as long as the object does.
    sqlite3 *db_ = nullptr;
    bool held_ = false;
};

} // namespace

// Each test makes a new collection file, drives the window with clicks and keys, then compares
// three things that must agree: the records read back from the file, the rows and fields shown,
// and the undo history. The tests rest on one storage rule: a save adds a new version at a higher
// position and marks the old one deleted, so a record's position tells which version it is. An
// entry being added is pending: its record is in the file already marked deleted, and PENDINGADD
// holds its position until it is settled.
class TestEditing : public QObject {
    Q_OBJECT

    ScriptedDialogs *dialogs = nullptr;
    // The window under test. Some tests finish it themselves and cleanup() finishes it again, so
    // EntryFixture::finish() is also called on a window that is already finished.
    std::unique_ptr<CatalogueWindow> window;
    QString dir;
    // Numbers the test directories. Qt Test runs all functions and data rows on one object, so the
    // count runs on through the whole program and no two rows share a collection file.
    int serial = 0;

    // Valid only once init() has set `dir` for the running test.
    QString path() const { return dir + QStringLiteral("/collection.TRV"); }

    // Opens the window on a new file holding `rows` ("Name|Series|Category|Value").
    void openOn(const QStringList &rows)
    {
        // A failed check leaves only this helper, not the test that called it. After opening, the
        // window shows the first row, and tests that type without calling choose() rely on that
        // and edit that first entry.
        QVERIFY(EntryFixture::makeCollection(path(), entriesOf(rows)));
        window = EntryFixture::openWindow(path());
        QVERIFY(window->catalogue().fileIsOpen());
    }

    // Closes the window before opening the file again. Opening a file purges the records marked
    // deleted, so a test that wants to see those marks must read the file before it calls this.
    void reopen()
    {
        EntryFixture::finish(window);
        window = EntryFixture::openWindow(path());
    }

    // Position of the first live record with this name, or 0 if there is none. Skipping deleted
    // records matters after a save, when the old and new versions often have the same name and
    // only the new one is live. Ask for a real name only: the header is among the records gone
    // through and its name is empty. A 0 also fails checks of the kind `saved > bear`, so a lost
    // record is noticed.
    qint64 positionOf(const QString &name) const
    {
        for (const Stored &s : EntryFixture::readAll(path()))
            if (s.record.NAME == name && !s.record.DELETED)
                return s.position;
        return 0;
    }

    // Clicks the row as the user would, so it also leaves the entry shown before, with whatever
    // saving that brings. Rows count from 1; if no row shows the text, the failure message names
    // it.
    void choose(const QString &rowText)
    {
        const int row = EntryFixture::rowShowing(*window, rowText);
        QVERIFY2(row > 0, qPrintable(rowText));
        EntryFixture::clickRow(*window, row);
    }

    // Undo has a button and a menu item, and both must be on. This is not simply the opposite of
    // undoDisabled(): with one on and the other off both functions return false, so either check
    // catches controls that have come out of step.
    bool undoEnabled() const { return window->isEnabled(C::UNDO) && window->isEnabled(C::TRVUNDO); }
    bool undoDisabled() const { return !window->isEnabled(C::UNDO) && !window->isEnabled(C::TRVUNDO); }

private slots:
    void initTestCase()
    {
        TestSupport::isolate();
        setSplashEnabled(false);
    }

    void init()
    {
        // Runs before each test function and each of its data rows. The clock is set before
        // anything opens a file, so times taken from then on are known.
        Clock::setFixed(openedAt);
        dialogs = &TestSupport::scriptDialogs();
        dir = TestSupport::tempPath(QStringLiteral("editing%1").arg(++serial));
        QDir().mkpath(dir);
    }

    void cleanup()
    {
        // Runs after failed tests too. A test that stopped while the file was refusing writes
        // never reached its own allowWrites(), so that is done here, after the window has been
        // closed.
        EntryFixture::finish(window);
        EntryFixture::allowWrites(path());
        // The shown form of amounts and dates is shared by the whole program, so the German form
        // chosen in the preferences test would otherwise carry over into the tests after it.
        DisplayLocale::setShown(DisplayLocale::plain());
    }

    // The user clicks into Value, then chooses another row: the shown version is marked
    // deleted, the edited one added, an undo row pushed, and the chosen row shown.
    void roadOfOneEdit_data()
    {
        QTest::addColumn<QString>("typed"); // empty: a click into the field, nothing typed
        QTest::addColumn<QString>("stored");
        QTest::newRow("a new value") << QStringLiteral("12.5") << QStringLiteral("12.50");
        // Choosing another row stores a new version even after a mere click into a field, because
        // entering the field alone sets RECORDCHANGED. The ways out tried in
        // leavingTheEntrySavesItsEdits() compare the fields instead and write nothing in that
        // case.
        QTest::newRow("only a click") << QString() << QStringLiteral("5.00");
    }

    void roadOfOneEdit()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        openOn(L({"Angel|Heirloom||5.00", "Bear", "Cat"}));
        // Both positions are noted before the edit, since afterwards the name "Angel" leads
        // positionOf() to the new version.
        const qint64 angel = positionOf(QStringLiteral("Angel"));
        const qint64 cat = positionOf(QStringLiteral("Cat"));
        QCOMPARE(TL.NAME, QStringLiteral("Angel"));
        QVERIFY(!window->isEnabled(C::SAVE));

        if (typed.isEmpty()) {
            QTest::mouseClick(window->widget(C::TL_VALUE), Qt::LeftButton);
            EntryFixture::settle();
        } else {
            EntryFixture::typeInto(*window, C::TL_VALUE, typed);
        }
        QCOMPARE(window->catalogue().shownEntry().RECORDCHANGED(), quint8(1));
        QVERIFY(window->isEnabled(C::SAVE) && window->isEnabled(C::TRVSAVE));

        EntryFixture::clickRow(*window, 3);

        const QVector<Stored> all = EntryFixture::readAll(path());
        // The header, the three entries and the new version of Angel make 5. The old version keeps
        // its place at index 1, right after the header, and the new one comes last.
        QCOMPARE(all.size(), 5);
        const Stored &old = all[1];
        QCOMPARE(old.position, angel);
        QCOMPARE(old.record.DELETED, quint8(1));
        // The old version keeps its former value and only gains the deleted mark, which is what
        // lets Undo bring it back just by clearing that mark.
        QCOMPARE(old.record.VALUE, QStringLiteral("5.00"));
        const Stored &added = all.last();
        QVERIFY(added.position > cat);
        QCOMPARE(added.record.NAME, QStringLiteral("Angel"));
        // Amounts are stored with two decimals whatever was typed, so "12.5" becomes "12.50".
        QCOMPARE(added.record.VALUE, stored);
        QCOMPARE(added.record.DELETED, quint8(0));
        // The two keys are the texts the list shows and sorts by: name first, or series first when
        // the list is by series. An entry without a series has just its name as the first key, as
        // in the row "Bear".
        QCOMPARE(added.record.NAMEKEY, QStringLiteral("Angel (Heirloom)"));
        QCOMPARE(added.record.SERIESKEY, QStringLiteral("Heirloom (Angel)"));
        // The created stamps are carried over from the old version and only the changed stamps are
        // new. Losing them would make an entry look newly created after each edit.
        QCOMPARE(added.record.CREATEDDATE, old.record.CREATEDDATE);
        QCOMPARE(added.record.CREATEDTIME, old.record.CREATEDTIME);
        QCOMPARE(added.record.CHANGEDDATE, Clock::dayNumber(openedAt.date()));
        QCOMPARE(added.record.CHANGEDTIME, Clock::clockValue(openedAt.time()));

        QCOMPARE(window->catalogue().undoHistory().count(), 1);
        QCOMPARE(window->catalogue().undoHistory().at(1).ACTION, UndoAction::Save);
        // The undo row holds both ends of the save: POINTER is the version to take away again and
        // OLDPOINTER the one to bring back. Undo rows count from 1.
        QCOMPARE(window->catalogue().undoHistory().at(1).POINTER, added.position);
        QCOMPARE(window->catalogue().undoHistory().at(1).OLDPOINTER, angel);
        QVERIFY(undoEnabled());

        // The chosen row, shown and selected; the index names the new version.
        QCOMPARE(EntryFixture::shownRows(*window), L({"Angel (Heirloom)", "Bear", "Cat"}));
        QCOMPARE(window->listRow(), 3);
        // Saving Angel adds a record and changes the list while the click on Cat is still being
        // handled. The checks here make sure that the row clicked, the entry shown and the fields
        // all ended on Cat and not on the version just saved.
        QCOMPARE(window->catalogue().shownEntry().CURRENTPOINTER(), cat);
        QCOMPARE(TL.NAME, QStringLiteral("Cat"));
        QCOMPARE(window->text(C::TL_NAME), QStringLiteral("Cat"));
        QCOMPARE(window->catalogue().lists().ALLQUEUE().at(1).POINTER, added.position);
        QCOMPARE(window->catalogue().shownEntry().RECORDCHANGED(), quint8(0));
        QVERIFY(!window->isEnabled(C::SAVE));
        QVERIFY(dialogs->messages.empty());
    }

    // Save stores a new version each time, changed or not; the row moves to its sorted
    // place and stays selected.
    void saveStoresANewVersion_data()
    {
        QTest::addColumn<QString>("newName"); // empty: nothing changed
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("without a change") << QString() << L({"Angel", "Bear", "Cat"});
        // Bear is in row 2. As "Zed" it must move to row 3 and as "Aardvark" to row 1, so the
        // selection has to follow the entry in both directions instead of staying on its row
        // number.
        QTest::newRow("renamed, moving down") << QStringLiteral("Zed") << L({"Angel", "Cat", "Zed"});
        QTest::newRow("renamed, moving up") << QStringLiteral("Aardvark") << L({"Aardvark", "Angel", "Cat"});
    }

    void saveStoresANewVersion()
    {
        QFETCH(QString, newName);
        QFETCH(QStringList, rows);
        openOn(L({"Angel", "Bear", "Cat"}));
        choose(QStringLiteral("Bear"));
        const Stored before = EntryFixture::recordAt(path(), positionOf(QStringLiteral("Bear")));

        // Moved on after the file was opened and before Save, so that the changed stamps can only
        // come from the save itself.
        Clock::setFixed(savedAt);
        if (newName.isEmpty()) {
            // The click enters the field without altering it, which is enough to turn on Save; the
            // press below then has something to do.
            QTest::mouseClick(window->widget(C::TL_NAME), Qt::LeftButton);
            EntryFixture::settle();
        } else {
            EntryFixture::typeInto(*window, C::TL_NAME, newName);
        }
        EntryFixture::press(*window, C::SAVE);

        const QString shownName = newName.isEmpty() ? QStringLiteral("Bear") : newName;
        const Stored after = EntryFixture::recordAt(path(), positionOf(shownName));
        QVERIFY(after.position > before.position);
        QCOMPARE(EntryFixture::recordAt(path(), before.position).record.DELETED, quint8(1));
        QCOMPARE(after.record.CHANGEDDATE, Clock::dayNumber(savedAt.date()));
        QCOMPARE(after.record.CHANGEDTIME, Clock::clockValue(savedAt.time()));
        QCOMPARE(after.record.CREATEDDATE, before.record.CREATEDDATE);
        QCOMPARE(after.record.CREATEDTIME, before.record.CREATEDTIME);

        QCOMPARE(EntryFixture::shownRows(*window), rows);
        QCOMPARE(EntryFixture::selectedText(*window), shownName);
        QCOMPARE(window->catalogue().shownEntry().CURRENTPOINTER(), after.position);
        QCOMPARE(TL.NAME, shownName);
        QCOMPARE(window->catalogue().shownEntry().RECORDCHANGED(), quint8(0));
        QVERIFY(!window->isEnabled(C::SAVE));
        QCOMPARE(window->focusControl(), int(C::TRVLIST));
        QVERIFY(undoEnabled());

        // Undo puts the row back where it was and selects it.
        EntryFixture::press(*window, C::UNDO);
        QCOMPARE(EntryFixture::shownRows(*window), L({"Angel", "Bear", "Cat"}));
        QCOMPARE(EntryFixture::selectedText(*window), QStringLiteral("Bear"));
        // Undo goes back to the very record that was there before, at its old position, and does
        // not store a further version with the old text.
        QCOMPARE(window->catalogue().shownEntry().CURRENTPOINTER(), before.position);
    }

    // Copy takes the shown entry with the edits not yet saved; the original stays as it is.
    void copyTakesUnsavedEdits()
    {
        openOn(L({"Angel|Heirloom||5.00", "Bear"}));
        const qint64 angel = positionOf(QStringLiteral("Angel"));
        // The new name is only in the window at this point. Copy must take it from there, as the
        // file still has "Angel".
        EntryFixture::typeInto(*window, C::TL_NAME, QStringLiteral("Angel II"));
        Clock::setFixed(savedAt);
        EntryFixture::press(*window, C::DUPLICATE);

        const QVector<Stored> all = EntryFixture::readAll(path());
        // Header, Angel, Bear and the copy. A fifth record would mean that Copy had also saved the
        // edit to Angel, which it must not do.
        QCOMPARE(all.size(), 4);
        QCOMPARE(all[1].position, angel);
        QCOMPARE(all[1].record.NAME, QStringLiteral("Angel"));
        QCOMPARE(all[1].record.DELETED, quint8(0));
        const Stored &copy = all.last();
        QCOMPARE(window->catalogue().shownEntry().PENDINGADD(), copy.position);
        QCOMPARE(copy.record.NAME, QStringLiteral("Angel II"));
        QCOMPARE(copy.record.SERIES, QStringLiteral("Heirloom"));
        QCOMPARE(copy.record.VALUE, QStringLiteral("5.00"));
        QCOMPARE(copy.record.NAMEKEY, QStringLiteral("Angel II (Heirloom)"));
        // The copy is written at once but marked deleted, so a program that ends before the copy
        // is settled leaves only a record that the next open purges.
        QCOMPARE(copy.record.DELETED, quint8(1));
        QCOMPARE(copy.record.CREATEDDATE, Clock::dayNumber(savedAt.date()));
        QCOMPARE(copy.record.CREATEDTIME, Clock::clockValue(savedAt.time()));
        QCOMPARE(copy.record.CHANGEDDATE, copy.record.CREATEDDATE);
        QCOMPARE(copy.record.CHANGEDTIME, copy.record.CREATEDTIME);

        // A blank row at the end shows the copy; the Name field has the focus.
        QCOMPARE(EntryFixture::shownRows(*window), L({"Angel (Heirloom)", "Bear", ""}));
        QCOMPARE(window->listRow(), 3);
        QCOMPARE(window->catalogue().shownEntry().CURRENTPOINTER(), copy.position);
        QCOMPARE(TL.NAME, QStringLiteral("Angel II"));
        QCOMPARE(window->focusControl(), int(C::TL_NAME));
        // A copy counts as changed from the start, so going to another row saves it even if the
        // user types nothing more. An entry added with Add and left with a blank name is dropped
        // instead, as pendingEntry() shows.
        QCOMPARE(window->catalogue().shownEntry().RECORDCHANGED(), quint8(1));
        QVERIFY(window->isEnabled(C::SAVE));
        // The menu items come back at once, the buttons once the copy is settled.
        QVERIFY(!window->isEnabled(C::NEW) && !window->isEnabled(C::DUPLICATE));
        QVERIFY(window->isEnabled(C::TRVNEW) && window->isEnabled(C::TRVDUPLICATE));
        QVERIFY(undoEnabled());
        QCOMPARE(window->catalogue().undoHistory().at(1).ACTION, UndoAction::AddOrCopy);
        QCOMPARE(window->catalogue().undoHistory().at(1).POINTER, copy.position);
        // For an Add or Copy, OLDPOINTER is the entry that was shown before, so that Undo can go
        // back to it. That entry was not replaced, unlike the OLDPOINTER of a save.
        QCOMPARE(window->catalogue().undoHistory().at(1).OLDPOINTER, angel);

        EntryFixture::press(*window, C::SAVE);
        // File order and list order differ here: the saved copy comes last in the file, while its
        // row is sorted in between Angel and Bear.
        QCOMPARE(liveNames(path()), L({"Angel", "Bear", "Angel II"}));
        QCOMPARE(EntryFixture::shownRows(*window), L({"Angel (Heirloom)", "Angel II (Heirloom)", "Bear"}));
        QVERIFY(window->isEnabled(C::NEW) && window->isEnabled(C::DUPLICATE));
    }

    void addOnATabTakesItsCategory_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("category");
        QTest::newRow("ALL tab") << QStringLiteral("ALL") << QString();
        QTest::newRow("category tab") << QStringLiteral("Xmas") << QStringLiteral("Xmas");
    }

    void addOnATabTakesItsCategory()
    {
        QFETCH(QString, tab);
        QFETCH(QString, category);
        openOn(L({"Angel||Xmas", "Bear"}));
        EntryFixture::clickTab(*window, tab);
        EntryFixture::press(*window, C::NEW);
        // Read from the pending record before anything is typed, so the category must have been
        // filled in when the record was created and not only when it is saved.
        QCOMPARE(EntryFixture::recordAt(path(), window->catalogue().shownEntry().PENDINGADD()).record.CATEGORY, category);
        QCOMPARE(window->text(C::TL_CATEGORY), category);
        QVERIFY(!window->isEnabled(C::NEW) && !window->isEnabled(C::TRVNEW));
        QCOMPARE(window->focusControl(), int(C::TL_NAME));

        // Typed without clicking the field first, because Add leaves the focus in Name. The check
        // above guards this; with the focus elsewhere the name might not arrive.
        QTest::keyClicks(window->widget(C::TL_NAME), QStringLiteral("Candle"));
        EntryFixture::press(*window, C::SAVE);
        QCOMPARE(EntryFixture::recordAt(path(), positionOf(QStringLiteral("Candle"))).record.CATEGORY, category);
        QCOMPARE(EntryFixture::currentTabText(*window), tab);
        QCOMPARE(EntryFixture::selectedText(*window), QStringLiteral("Candle"));
        QVERIFY(window->isEnabled(C::NEW) && window->isEnabled(C::TRVNEW));
    }

    void deleteThenUndo()
    {
        openOn(L({"Angel", "Bear", "Cat"}));
        const qint64 bear = positionOf(QStringLiteral("Bear"));
        choose(QStringLiteral("Bear"));
        EntryFixture::press(*window, C::DELETE);

        // Delete only sets the mark on the record in place. No version is added, so Undo finds the
        // same record at the same position.
        QCOMPARE(EntryFixture::recordAt(path(), bear).record.DELETED, quint8(1));
        QCOMPARE(EntryFixture::shownRows(*window), L({"Angel", "Cat"}));
        // The row that moves up into the deleted row's place is chosen next, so Cat follows Bear.
        QCOMPARE(EntryFixture::selectedText(*window), QStringLiteral("Cat"));
        QCOMPARE(TL.NAME, QStringLiteral("Cat"));
        QCOMPARE(window->focusControl(), int(C::TRVLIST));
        QCOMPARE(window->catalogue().undoHistory().count(), 1);
        QCOMPARE(window->catalogue().undoHistory().at(1).ACTION, UndoAction::Delete);
        QCOMPARE(window->catalogue().undoHistory().at(1).POINTER, bear);
        QVERIFY(undoEnabled());

        EntryFixture::press(*window, C::UNDO);
        QCOMPARE(EntryFixture::recordAt(path(), bear).record.DELETED, quint8(0));
        QCOMPARE(EntryFixture::shownRows(*window), L({"Angel", "Bear", "Cat"}));
        QCOMPARE(EntryFixture::selectedText(*window), QStringLiteral("Bear"));
        QCOMPARE(window->catalogue().shownEntry().CURRENTPOINTER(), bear);
        QCOMPARE(TL.NAME, QStringLiteral("Bear"));
        QVERIFY(window->catalogue().undoHistory().isEmpty());
        QVERIFY(undoDisabled());
        QCOMPARE(window->focusControl(), int(C::TRVLIST));
        QVERIFY(dialogs->messages.empty());
    }

    // Delete marks the record as the file holds it: edits not saved are not written.
    void deleteWritesNoUnsavedEdits()
    {
        openOn(L({"Angel", "Bear"}));
        const qint64 angel = positionOf(QStringLiteral("Angel"));
        // "Archangel" is typed but never saved. Delete drops it, so Undo brings back "Angel" and
        // the typed text is gone from the window as well as from the file.
        EntryFixture::typeInto(*window, C::TL_NAME, QStringLiteral("Archangel"));
        EntryFixture::press(*window, C::DELETE);
        QCOMPARE(EntryFixture::recordAt(path(), angel).record.NAME, QStringLiteral("Angel"));
        EntryFixture::press(*window, C::UNDO);
        QCOMPARE(EntryFixture::shownRows(*window), L({"Angel", "Bear"}));
        QCOMPARE(TL.NAME, QStringLiteral("Angel"));
        QCOMPARE(EntryFixture::recordAt(path(), angel).record.DELETED, quint8(0));
    }

    // Add (or Copy), Save, Undo, Undo.
    void addSaveUndoUndo_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("restoredRow"); // the pending record's row after Undo
        QTest::addColumn<QString>("restoredName");
        QTest::newRow("Add") << int(C::NEW) << QString() << QString();
        // Undoing the Save brings back the pending record as it was first written: blank for Add,
        // and with the copied name "Bear" for Copy. The name "Dove" was only in the saved version,
        // so it does not return.
        QTest::newRow("Copy") << int(C::DUPLICATE) << QStringLiteral("Bear") << QStringLiteral("Bear");
    }

    void addSaveUndoUndo()
    {
        QFETCH(int, command);
        QFETCH(QString, restoredRow);
        QFETCH(QString, restoredName);
        openOn(L({"Angel", "Bear", "Cat"}));
        const qint64 bear = positionOf(QStringLiteral("Bear"));
        choose(QStringLiteral("Bear"));
        EntryFixture::press(*window, command);
        // The file now holds Angel, Bear, Cat and the pending record in that order, and Save puts
        // a fifth entry after them. That gives bear < pending < saved, the order checked below.
        const qint64 pending = window->catalogue().shownEntry().PENDINGADD();
        QVERIFY(pending > bear);
        EntryFixture::typeInto(*window, C::TL_NAME, QStringLiteral("Dove"));
        EntryFixture::press(*window, C::SAVE);
        const qint64 saved = positionOf(QStringLiteral("Dove"));
        QVERIFY(saved > pending);
        // One row for the Add or Copy and one for the Save. They are undone separately, the latest
        // first.
        QCOMPARE(window->catalogue().undoHistory().count(), 2);
        // Saving a pending entry does not turn its record live: the saved version is a new record
        // and the pending one stays marked. The first Undo needs it there to go back to.
        QCOMPARE(EntryFixture::recordAt(path(), pending).record.DELETED, quint8(1));

        // The first Undo: the saved version goes, the entry is pending again as it was
        // before its Save, never a live entry of its own.
        EntryFixture::press(*window, C::UNDO);
        QCOMPARE(EntryFixture::recordAt(path(), saved).record.DELETED, quint8(1));
        const Stored back = EntryFixture::recordAt(path(), pending);
        QCOMPARE(back.record.DELETED, quint8(1));
        QCOMPARE(back.record.NAME, restoredName);
        QCOMPARE(liveNames(path()), L({"Angel", "Bear", "Cat"}));
        QCOMPARE(EntryFixture::shownRows(*window), L({"Angel", "Bear", "Cat", ""}));
        QCOMPARE(window->catalogue().shownEntry().PENDINGADD(), pending);
        QCOMPARE(window->catalogue().shownEntry().CURRENTPOINTER(), pending);
        QCOMPARE(TL.NAME, restoredName);
        QVERIFY(!window->isEnabled(C::NEW) && !window->isEnabled(C::DUPLICATE));
        QCOMPARE(window->catalogue().undoHistory().count(), 1);
        QVERIFY(undoEnabled());

        // The second removes the record the Add or Copy created and shows the entry shown
        // before it, which stays in place.
        EntryFixture::press(*window, C::UNDO);
        QCOMPARE(window->catalogue().shownEntry().PENDINGADD(), qint64(0));
        QCOMPARE(window->catalogue().shownEntry().CURRENTPOINTER(), bear);
        QCOMPARE(TL.NAME, QStringLiteral("Bear"));
        QCOMPARE(window->catalogue().lists().ALLQUEUE().at(window->listRow()).POINTER, bear);
        QCOMPARE(EntryFixture::shownRows(*window), L({"Angel", "Bear", "Cat"}));
        // recordAt() gives position 0 when no record is found, so this proves that the pending
        // record was taken out of the file, not merely left marked.
        QCOMPARE(EntryFixture::recordAt(path(), pending).position, qint64(0));
        QVERIFY(window->catalogue().undoHistory().isEmpty());
        QVERIFY(undoDisabled());
        QVERIFY(dialogs->messages.empty());
        QVERIFY(window->isEnabled(C::NEW) && window->isEnabled(C::DUPLICATE));

        // Undo with nothing left to undo does nothing.
        window->catalogue().undo();
        QCOMPARE(TL.NAME, QStringLiteral("Bear"));

        // Undoing every action gave the collection back as it was.
        reopen();
        // Opening purged whatever was still marked deleted, so besides the three live names the
        // list of deleted ones must be empty too.
        QCOMPARE(liveNames(path()), L({"Angel", "Bear", "Cat"}));
        QVERIFY(deletedNames(path()).isEmpty());
        Q_UNUSED(restoredRow);
    }

    // Saved again, even twice, and deleted: undoing all of it removes the copy.
    void undoingEveryActionOfACopyRemovesIt()
    {
        openOn(L({"Angel", "Bear"}));
        choose(QStringLiteral("Bear"));
        EntryFixture::press(*window, C::DUPLICATE);
        EntryFixture::typeInto(*window, C::TL_NAME, QStringLiteral("Bear II"));
        EntryFixture::press(*window, C::SAVE);
        EntryFixture::typeInto(*window, C::TL_CONDITION, QStringLiteral("Mint"));
        EntryFixture::press(*window, C::SAVE);
        EntryFixture::press(*window, C::DELETE);
        // Copy, Save, Save and Delete give one undo row each. The loop takes them back from the
        // Delete to the Copy, and the last step removes the copy's record.
        QCOMPARE(window->catalogue().undoHistory().count(), 4);
        for (int k = 0; k < 4; ++k)
            EntryFixture::press(*window, C::UNDO);
        QVERIFY(window->catalogue().undoHistory().isEmpty());
        QCOMPARE(EntryFixture::shownRows(*window), L({"Angel", "Bear"}));
        QCOMPARE(liveNames(path()), L({"Angel", "Bear"}));
        QCOMPARE(TL.NAME, QStringLiteral("Bear"));
        QVERIFY(dialogs->messages.empty());
    }

    // Add, by button, menu item or key (also from inside a field), first saves what was
    // typed into the entry shown, as choosing another row does.
    void addSavesTheEntryShownFirst_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("button") << QStringLiteral("button");
        QTest::newRow("menu item") << QStringLiteral("menu");
        QTest::newRow("Ctrl+A in the field") << QStringLiteral("key");
    }

    void addSavesTheEntryShownFirst()
    {
        QFETCH(QString, how);
        openOn(L({"Angel", "Bear"}));
        choose(QStringLiteral("Bear"));
        EntryFixture::typeInto(*window, C::TL_CONDITION, QStringLiteral("Chipped"));
        if (how == QLatin1String("button"))
            EntryFixture::press(*window, C::NEW);
        else if (how == QLatin1String("menu"))
            EntryFixture::chooseItem(*window, QStringLiteral("&Add\tCtrl A"));
        else
            QTest::keyClick(window->widget(C::TL_CONDITION), Qt::Key_A, Qt::ControlModifier);
        EntryFixture::settle();
        QVERIFY(window->catalogue().shownEntry().PENDINGADD() != 0);
        // The name leads to the live version, which is the one that Add saved before it created
        // its pending record. The undo rows are therefore a Save followed by an Add, and the two
        // Undos below take them back in reverse.
        QCOMPARE(EntryFixture::recordAt(path(), positionOf(QStringLiteral("Bear"))).record.CONDITION,
                 QStringLiteral("Chipped"));
        // Undo of the Add goes back to the saved entry, the next Undo to the one before.
        EntryFixture::press(*window, C::UNDO);
        QCOMPARE(TL.NAME, QStringLiteral("Bear"));
        QCOMPARE(TL.CONDITION, QStringLiteral("Chipped"));
        EntryFixture::press(*window, C::UNDO);
        QCOMPARE(EntryFixture::recordAt(path(), positionOf(QStringLiteral("Bear"))).record.CONDITION,
                 QString());
        QVERIFY(dialogs->messages.empty());
    }

    // Whatever takes the window away from the entry shown saves it first when its fields
    // differ from the file's; an entry only looked at is not written again.
    void leavingTheEntrySavesItsEdits_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("edited");
        const char *ways[] = {"exit", "close box", "SIGTERM", "SIGHUP",
                              "open", "report",    "tab",     "sort"};
        // Eight ways, each with and without an edit, give sixteen rows. The way's name is passed
        // on as text and picks the branch in the test.
        for (const char *way : ways) {
            QTest::newRow(qPrintable(QLatin1String(way) + QStringLiteral(", edited"))) << QString::fromLatin1(way) << true;
            QTest::newRow(qPrintable(QLatin1String(way) + QStringLiteral(", looked at"))) << QString::fromLatin1(way) << false;
        }
    }

    void leavingTheEntrySavesItsEdits()
    {
        QFETCH(QString, how);
        QFETCH(bool, edited);
        openOn(L({"Angel||Xmas", "Bear"}));
        const QString other = dir + QStringLiteral("/other.TRV");
        QVERIFY(EntryFixture::makeCollection(other, entriesOf(L({"Zebra"}))));
        choose(QStringLiteral("Bear"));
        const qint64 bear = positionOf(QStringLiteral("Bear"));
        if (edited)
            EntryFixture::typeInto(*window, C::TL_CONDITION, QStringLiteral("Chipped"));
        else
            QTest::mouseClick(window->widget(C::TL_CONDITION), Qt::LeftButton);

        if (how == QLatin1String("exit")) {
            EntryFixture::chooseItem(*window, QStringLiteral("E&xit"));
        } else if (how == QLatin1String("close box")) {
            window->frame()->close();
            EntryFixture::settle();
        } else if (how.startsWith(QLatin1String("SIG"))) {
            // As `kill` or a logout sends it to the program.
            QVERIFY(::raise(how == QLatin1String("SIGTERM") ? SIGTERM : SIGHUP) == 0);
            // The signal only starts the closing, which happens later in the event loop, so the
            // check keeps running events until the window is hidden.
            QTRY_VERIFY(!window->frame()->isVisible());
        } else if (how == QLatin1String("open")) {
            // The answer has to be ready before the menu item is chosen, as the file dialog is
            // asked for while the choice is being handled.
            dialogs->fileAnswers = {other};
            EntryFixture::chooseItem(*window, QStringLiteral("&Open Existing File ..."));
        } else if (how == QLatin1String("report")) {
            // The preview is answered without being shown; the window then reopens the file.
            ReportRun::hooks().preview = [](PreviewQueue &) { GLOBALRESPONSE = Response::Cancelled; };
            EntryFixture::chooseItem(*window, QStringLiteral("Print Sorted by Name"));
            // The hook belongs to the whole program and not to this window, so it is taken out
            // again before anything else can run a report.
            ReportRun::hooks().preview = nullptr;
        } else if (how == QLatin1String("tab")) {
            EntryFixture::clickTab(*window, QStringLiteral("Xmas"));
            QCOMPARE(EntryFixture::currentTabText(*window), QStringLiteral("Xmas"));
        } else {
            QTest::mouseClick(window->widget(C::LISTBYSERIES), Qt::LeftButton);
            EntryFixture::settle();
            QCOMPARE(window->catalogue().LISTBYSERIES, quint8(1));
        }
        // The window is closed before the file is read, so everything it was going to write is
        // there. After "open" it shows the other collection, while path() still names the first
        // one, where the edit must have been stored.
        EntryFixture::finish(window);

        const qint64 now = positionOf(QStringLiteral("Bear"));
        QCOMPARE(EntryFixture::recordAt(path(), now).record.CONDITION,
                 edited ? QStringLiteral("Chipped") : QString());
        QCOMPARE(now == bear, !edited); // nothing written for an entry only looked at
    }

    // Every way a pending entry can end, and what it leaves in the file.
    void pendingEntry_data()
    {
        QTest::addColumn<QString>("typed");   // the name typed into the new entry
        QTest::addColumn<QString>("then");    // what the user does next
        QTest::addColumn<QStringList>("live"); // names of live records, in file order
        QTest::addColumn<QStringList>("deleted");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("undoRows");

        const QStringList base = L({"Angel", "Bear"});
        // The saved name goes into a new record, so the pending one stays behind marked deleted
        // with its blank name; that is the single empty string in the deleted list. Two undo rows
        // remain, for the Add and for the Save.
        QTest::newRow("Save, named") << QStringLiteral("Dove") << QStringLiteral("save") << L({"Angel", "Bear", "Dove"})
                                     << QStringList{QString()} << L({"Angel", "Bear", "Dove"}) << 2;
        // Saving with a blank name drops the entry and takes its record out of the file, so the
        // deleted list is empty. Only the Add's undo row remains.
        QTest::newRow("Save, blank name") << QString() << QStringLiteral("save") << base << QStringList()
                                          << base << 1;
        // Accepting the description window stores the entry even without a name. Its blank text
        // sorts before all the names, so its row comes first in the list although it is last in
        // the file.
        QTest::newRow("Description, blank name")
            << QString() << QStringLiteral("description") << L({"Angel", "Bear", ""}) << QStringList{QString()}
            << L({"", "Angel", "Bear"}) << 2;
        QTest::newRow("another row, named") << QStringLiteral("Dove") << QStringLiteral("other row")
                                            << L({"Angel", "Bear", "Dove"}) << QStringList{QString()}
                                            << L({"Angel", "Bear", "Dove"}) << 2;
        QTest::newRow("another row, blank name") << QString() << QStringLiteral("other row") << base
                                                 << QStringList() << base << 1;
        // Deleting a pending entry takes its record out of the file at once instead of marking it,
        // and adds no undo row of its own.
        QTest::newRow("Delete") << QStringLiteral("Dove") << QStringLiteral("delete") << base << QStringList()
                                << base << 1;
        // Dove has no category, so after the change to the Xmas tab it is in the file but not
        // among the rows shown.
        QTest::newRow("tab change, named") << QStringLiteral("Dove") << QStringLiteral("tab")
                                           << L({"Angel", "Bear", "Dove"}) << QStringList{QString()}
                                           << L({"Angel"}) << 2;
        QTest::newRow("tab change, blank name") << QString() << QStringLiteral("tab") << base
                                                << QStringList() << L({"Angel"}) << 1;
        // Switching the sort leaves no deleted records and no undo rows, unlike the other ways of
        // leaving a named entry. None of these entries has a series, so each row begins with the
        // blank before the bracketed name.
        QTest::newRow("sort switch, named") << QStringLiteral("Dove") << QStringLiteral("sort")
                                            << L({"Angel", "Bear", "Dove"}) << QStringList()
                                            << L({" (Angel)", " (Bear)", " (Dove)"}) << 0;
        QTest::newRow("sort switch, blank name") << QString() << QStringLiteral("sort") << base
                                                 << QStringList() << L({" (Angel)", " (Bear)"}) << 0;
        QTest::newRow("Undo of its Add") << QStringLiteral("Dove") << QStringLiteral("undo") << base
                                         << QStringList() << base << 0;
        QTest::newRow("exit: left marked, purged next open")
            << QStringLiteral("Dove") << QStringLiteral("exit") << base << QStringList() << base << 0;
    }

    void pendingEntry()
    {
        QFETCH(QString, typed);
        QFETCH(QString, then);
        QFETCH(QStringList, live);
        QFETCH(QStringList, deleted);
        QFETCH(QStringList, rows);
        QFETCH(int, undoRows);
        openOn(L({"Angel||Xmas", "Bear"}));
        EntryFixture::press(*window, C::NEW);
        const qint64 pending = window->catalogue().shownEntry().PENDINGADD();
        QVERIFY(pending != 0);
        if (!typed.isEmpty())
            QTest::keyClicks(window->widget(C::TL_NAME), typed);

        if (then == QLatin1String("save")) {
            EntryFixture::press(*window, C::SAVE);
        } else if (then == QLatin1String("description")) {
            describeWith(QString());
            EntryFixture::press(*window, C::DESCRIPTION);
        } else if (then == QLatin1String("other row")) {
            choose(QStringLiteral("Bear"));
            QCOMPARE(TL.NAME, QStringLiteral("Bear"));
            QCOMPARE(EntryFixture::selectedText(*window), QStringLiteral("Bear"));
        } else if (then == QLatin1String("delete")) {
            EntryFixture::press(*window, C::DELETE);
        } else if (then == QLatin1String("tab")) {
            EntryFixture::clickTab(*window, QStringLiteral("Xmas"));
        } else if (then == QLatin1String("sort")) {
            QTest::mouseClick(window->widget(C::LISTBYSERIES), Qt::LeftButton);
            EntryFixture::settle();
        } else if (then == QLatin1String("undo")) {
            EntryFixture::press(*window, C::UNDO);
        } else if (then == QLatin1String("exit")) {
            EntryFixture::finish(window);
            // Read while no window has the file open, because the mark is still there only until
            // the next open purges the record.
            QCOMPARE(EntryFixture::recordAt(path(), pending).record.DELETED, quint8(1));
            window = EntryFixture::openWindow(path());
        }

        // From here on the checks are common to all rows: however the entry ended, nothing is
        // pending, Add and Copy are available again, and the row chosen is the entry shown.
        QCOMPARE(window->catalogue().shownEntry().PENDINGADD(), qint64(0));
        QCOMPARE(liveNames(path()), live);
        QCOMPARE(deletedNames(path()), deleted);
        QCOMPARE(EntryFixture::shownRows(*window), rows);
        QCOMPARE(window->catalogue().undoHistory().count(), undoRows);
        QVERIFY(window->isEnabled(C::NEW) && window->isEnabled(C::DUPLICATE));
        QVERIFY(window->isEnabled(C::TRVNEW) && window->isEnabled(C::TRVDUPLICATE));
        QVERIFY(window->listRow() >= 1);
        // Ties the list to the fields. An ending that removed the blank row but kept the old row
        // number would leave the selection on one entry and the fields on another.
        QCOMPARE(window->catalogue().shownEntry().CURRENTPOINTER(), window->catalogue().lists().ACTQUEUE().at(window->listRow()).POINTER);
        QVERIFY(dialogs->messages.empty());
    }

    // Add while a copy is pending (the menu's Add is there meanwhile) saves the copy first,
    // so no pending row is left behind; rows saved afterwards go to their sorted places.
    void addWhileACopyIsPendingSavesTheCopy()
    {
        openOn(L({"Angel", "Bear", "Cat"}));
        EntryFixture::press(*window, C::DUPLICATE);
        // Sends the menu item's event directly to the window, since the Add button is off while
        // the copy is pending.
        window->dispatch(Event::Accepted, C::TRVNEW);
        // The saved copy is already in its sorted place as the second "Angel", and the blank last
        // row belongs to the new pending entry. Two blank rows would mean that the copy's row had
        // been left behind.
        QCOMPARE(EntryFixture::shownRows(*window), L({"Angel", "Angel", "Bear", "Cat", ""}));
        QCOMPARE(liveNames(path()), L({"Angel", "Bear", "Cat", "Angel"}));
        QTest::keyClicks(window->widget(C::TL_NAME), QStringLiteral("Zed"));
        EntryFixture::press(*window, C::SAVE);
        QCOMPARE(EntryFixture::shownRows(*window), L({"Angel", "Angel", "Bear", "Cat", "Zed"}));
        QCOMPARE(EntryFixture::selectedText(*window), QStringLiteral("Zed"));

        // Row 1 is one of the two Angels. Renamed to "Zoe" it goes to the end, past rows that were
        // themselves saved shortly before, which shows that the sorting still holds after several
        // saves.
        EntryFixture::clickRow(*window, 1);
        EntryFixture::typeInto(*window, C::TL_NAME, QStringLiteral("Zoe"));
        EntryFixture::press(*window, C::SAVE);
        QCOMPARE(EntryFixture::shownRows(*window), L({"Angel", "Bear", "Cat", "Zed", "Zoe"}));
    }

    // A letter jump chooses another row, so the entry left is saved as a click would.
    void letterJumpSavesTheEnteredEntry()
    {
        openOn(L({"Angel|||5.00", "Bear", "Cat"}));
        EntryFixture::typeInto(*window, C::TL_VALUE, QStringLiteral("7"));
        // The letter buttons are numbered in alphabetical order from A, so adding 2 reaches the
        // third one.
        QTest::mouseClick(window->widget(C::A + 2), Qt::LeftButton); // C
        EntryFixture::settle();
        QCOMPARE(TL.NAME, QStringLiteral("Cat"));
        QCOMPARE(EntryFixture::recordAt(path(), positionOf(QStringLiteral("Angel"))).record.VALUE,
                 QStringLiteral("7.00"));
        // The one marked record is the old version with the value 5.00. The live Angel is the new
        // version, read just above.
        QCOMPARE(deletedNames(path()), L({"Angel"}));
        QCOMPARE(window->catalogue().undoHistory().count(), 1);
    }

    void lendSavesTheEntry()
    {
        openOn(L({"Angel", "Bear"}));
        const qint64 angel = positionOf(QStringLiteral("Angel"));
        whenRunning<LibrarianWindow>([](LibrarianWindow &w) {
            QWidget *lentTo = w.widget(LibrarianWindow::Ctl::TL_LENTTO);
            // The click gives the field the focus only once its window is active.
            QVERIFY(QTest::qWaitForWindowActive(lentTo->window()));
            QTest::mouseClick(lentTo, Qt::LeftButton);
            QTest::keyClicks(lentTo, QStringLiteral("Aunt Helen"));
            QTest::mouseClick(w.widget(LibrarianWindow::Ctl::OK), Qt::LeftButton);
        });
        EntryFixture::press(*window, C::LIBRARIAN);
        const qint64 saved = positionOf(QStringLiteral("Angel"));
        // The entry is stored as soon as the lending window is accepted, without pressing Save. A
        // higher position shows that this too makes a new version instead of rewriting the old
        // one.
        QVERIFY(saved > angel);
        QCOMPARE(EntryFixture::recordAt(path(), saved).record.LENTTO, QStringLiteral("Aunt Helen"));
        QCOMPARE(EntryFixture::recordAt(path(), angel).record.DELETED, quint8(1));
        QCOMPARE(window->catalogue().shownEntry().CURRENTPOINTER(), saved);
        QCOMPARE(window->catalogue().undoHistory().count(), 1);
        QVERIFY(dialogs->messages.empty());
    }

    void describeSavesTheEntry()
    {
        openOn(L({"Angel", "Bear"}));
        choose(QStringLiteral("Bear"));
        const qint64 bear = positionOf(QStringLiteral("Bear"));
        describeWith(QStringLiteral("Mint in box."));
        EntryFixture::press(*window, C::DESCRIPTION);
        const qint64 saved = positionOf(QStringLiteral("Bear"));
        QVERIFY(saved > bear);
        QCOMPARE(EntryFixture::recordAt(path(), saved).record.DESCRIPTION, QStringLiteral("Mint in box."));
        QCOMPARE(EntryFixture::recordAt(path(), bear).record.DELETED, quint8(1));
        QCOMPARE(window->catalogue().shownEntry().CURRENTPOINTER(), saved);
        QCOMPARE(EntryFixture::selectedText(*window), QStringLiteral("Bear"));
        QCOMPARE(window->catalogue().shownEntry().RECORDCHANGED(), quint8(0));
        QCOMPARE(window->catalogue().undoHistory().at(1).ACTION, UndoAction::Save);

        // A second save starts from the version now shown.
        describeWith(QStringLiteral(" Boxed."));
        EntryFixture::press(*window, C::DESCRIPTION);
        // The first described version keeps its text and is now marked deleted; the longer text is
        // in a third record. Without going on from the version shown, the second save would
        // replace the wrong record and leave two live Bears.
        QCOMPARE(EntryFixture::recordAt(path(), saved).record.DESCRIPTION, QStringLiteral("Mint in box."));
        QCOMPARE(EntryFixture::recordAt(path(), saved).record.DELETED, quint8(1));
        QCOMPARE(EntryFixture::recordAt(path(), positionOf(QStringLiteral("Bear"))).record.DESCRIPTION,
                 QStringLiteral("Mint in box. Boxed."));
    }

    // With nothing shown before an Add (an empty file), its undo row still goes.
    void undoOnAnEmptyFile()
    {
        // The file has a header and no entries, so the Add has no earlier entry to go back to. The
        // first Undo makes the entry pending again and the second removes it.
        openOn(QStringList());
        EntryFixture::press(*window, C::NEW);
        QTest::keyClicks(window->widget(C::TL_NAME), QStringLiteral("First"));
        EntryFixture::press(*window, C::SAVE);
        QCOMPARE(EntryFixture::shownRows(*window), L({"First"}));
        EntryFixture::press(*window, C::UNDO);
        EntryFixture::press(*window, C::UNDO);
        QVERIFY(window->catalogue().undoHistory().isEmpty());
        QVERIFY(undoDisabled());
        QVERIFY(dialogs->messages.empty());
    }

    // ---- on the find tab ----

    // Delete works on the find list as on any tab: the other results stay listed; the
    // last one gone, the window returns to ALL, and Undo comes back with the tab's end.
    void deleteOnTheFindTab()
    {
        openOn(L({"Angel", "Angel II", "Bear"}));
        findWith(*window, QStringLiteral("Angel"));
        // PENDINGFIND is nonzero while there is a find tab and goes back to 0 when the tab ends. A
        // plain deletion on the tab must leave it standing.
        QVERIFY(window->catalogue().PENDINGFIND != 0);
        QCOMPARE(EntryFixture::shownRows(*window), L({"Angel", "Angel II"}));
        QCOMPARE(TL.NAME, QStringLiteral("Angel"));

        EntryFixture::press(*window, C::DELETE);
        QVERIFY(window->catalogue().PENDINGFIND != 0);
        QCOMPARE(EntryFixture::currentTabText(*window), QStringLiteral("Has \"Angel\""));
        QCOMPARE(EntryFixture::shownRows(*window), L({"Angel II"}));
        QCOMPARE(TL.NAME, QStringLiteral("Angel II"));
        QCOMPARE(deletedNames(path()), L({"Angel"}));
        // The deletion has been recorded for undoing, but Undo is off for as long as the find tab
        // is shown. It comes on again once the window is back on ALL.
        QVERIFY(undoDisabled());

        EntryFixture::press(*window, C::DELETE);
        QCOMPARE(window->catalogue().PENDINGFIND, qint16(0));
        QCOMPARE(EntryFixture::tabTexts(*window), L({"ALL"}));
        QCOMPARE(window->catalogue().CURRENTTEXT, QStringLiteral("ALL"));
        QCOMPARE(EntryFixture::shownRows(*window), L({"Bear"}));
        QCOMPARE(TL.NAME, QStringLiteral("Bear"));
        QVERIFY(undoEnabled());
        QVERIFY(dialogs->messages.empty());

        EntryFixture::press(*window, C::UNDO);
        // A single Undo takes back only the second deletion. Angel, deleted first, still waits for
        // another Undo.
        QCOMPARE(EntryFixture::shownRows(*window), L({"Angel II", "Bear"}));
        QCOMPARE(EntryFixture::selectedText(*window), QStringLiteral("Angel II"));
    }

    // An entry added on the find tab gets no category from the tab's text; saved through
    // the description window, it stays on the find list, and a new category's tab takes
    // its place before the find tab.
    void addOnTheFindTab()
    {
        openOn(L({"Angel||Xmas", "Bear"}));
        findWith(*window, QStringLiteral("Angel"));
        EntryFixture::press(*window, C::NEW);
        const qint64 pending = window->catalogue().shownEntry().PENDINGADD();
        QCOMPARE(EntryFixture::recordAt(path(), pending).record.CATEGORY, QString());
        QCOMPARE(EntryFixture::shownRows(*window), L({"Angel", ""}));
        QCOMPARE(window->focusControl(), int(C::TL_NAME));
        // On the find tab neither Add nor the focus in a field sets RECORDCHANGED, so Save stays
        // off. That is why this test stores the entry through the description window.
        QCOMPARE(window->catalogue().shownEntry().RECORDCHANGED(), quint8(0));
        QVERIFY(!window->isEnabled(C::SAVE));

        QTest::keyClicks(window->widget(C::TL_NAME), QStringLiteral("Angel Tree"));
        EntryFixture::typeInto(*window, C::TL_CATEGORY, QStringLiteral("Garden"));
        describeWith(QStringLiteral("Tall."));
        EntryFixture::press(*window, C::DESCRIPTION);

        const qint64 saved = positionOf(QStringLiteral("Angel Tree"));
        QVERIFY(saved > pending);
        QCOMPARE(EntryFixture::recordAt(path(), saved).record.CATEGORY, QStringLiteral("Garden"));
        // Categories are in alphabetical order between ALL and the find tab, which stays last.
        QCOMPARE(EntryFixture::tabTexts(*window), L({"ALL", "Garden", "Xmas", "Has \"Angel\""}));
        // The find tab's number depends on how many categories there are, so a new category moves
        // it up. Both PENDINGFIND and CURRENTTAB have to follow, or the window would take another
        // tab for the find tab.
        QCOMPARE(window->catalogue().PENDINGFIND, qint16(window->catalogue().categoryCount() + 33));
        QCOMPARE(window->catalogue().CURRENTTAB, window->catalogue().PENDINGFIND);
        QCOMPARE(EntryFixture::currentTabText(*window), QStringLiteral("Has \"Angel\""));
        QCOMPARE(EntryFixture::shownRows(*window), L({"Angel", "Angel Tree"}));
        QCOMPARE(EntryFixture::selectedText(*window), QStringLiteral("Angel Tree"));
        QCOMPARE(window->catalogue().shownEntry().CURRENTPOINTER(), saved);
        QVERIFY(undoDisabled());
        QVERIFY(dialogs->messages.empty());

        // Leaving the find tab gives Undo back.
        EntryFixture::clickTab(*window, QStringLiteral("Garden"));
        // Only now does the category decide what is listed; on the find tab the new entry was
        // shown although the user had given it a category of its own.
        QCOMPARE(EntryFixture::shownRows(*window), L({"Angel Tree"}));
        QVERIFY(undoEnabled());
    }

    // On the find tab entering a field does not count, so a copy left for another row is
    // not saved: it stays in the file marked deleted, its blank row in the list.
    void copyLeftOnTheFindTabIsNotSaved()
    {
        openOn(L({"Angel", "Angel II", "Bear"}));
        findWith(*window, QStringLiteral("Angel"));
        EntryFixture::press(*window, C::DUPLICATE);
        const qint64 copy = window->catalogue().shownEntry().PENDINGADD();
        // Outside the find tab a copy has this flag set from the start, as copyTakesUnsavedEdits()
        // checks. Here it is 0, and so the click on row 2 has nothing to save.
        QCOMPARE(window->catalogue().shownEntry().RECORDCHANGED(), quint8(0));
        EntryFixture::clickRow(*window, 2);

        QCOMPARE(window->catalogue().shownEntry().PENDINGADD(), qint64(0));
        QCOMPARE(TL.NAME, QStringLiteral("Angel II"));
        QCOMPARE(EntryFixture::shownRows(*window), L({"Angel", "Angel II", ""}));
        QCOMPARE(EntryFixture::recordAt(path(), copy).record.DELETED, quint8(1));
        QCOMPARE(liveNames(path()), L({"Angel", "Angel II", "Bear"}));
        QVERIFY(window->isEnabled(C::NEW) && window->isEnabled(C::DUPLICATE));

        // Chosen again, the blank row shows the copy.
        EntryFixture::clickRow(*window, 3);
        QCOMPARE(window->catalogue().shownEntry().CURRENTPOINTER(), copy);
        QCOMPARE(TL.NAME, QStringLiteral("Angel"));
        QVERIFY(dialogs->messages.empty());
    }

    // ---- bad input and failures: a clear message, and nothing lost ----

    // A field refuses what was typed: it keeps the focus and says why, and leaving the
    // entry or saving it writes nothing of it.
    void refusedInputIsNotStored_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("how");
        // The date is typed month first, so it asks for month 13 and day 45. The amount further
        // down has two decimal points and can't be read as a number.
        QTest::newRow("impossible date, another row") << int(C::TL_PURDATE) << QStringLiteral("13/45/03")
                                                      << QStringLiteral("other row");
        QTest::newRow("impossible date, Save") << int(C::TL_PURDATE) << QStringLiteral("13/45/03")
                                               << QStringLiteral("save");
        QTest::newRow("malformed amount, another row") << int(C::TL_VALUE) << QStringLiteral("12.3.4")
                                                       << QStringLiteral("other row");
        QTest::newRow("malformed amount, Save") << int(C::TL_VALUE) << QStringLiteral("12.3.4")
                                                << QStringLiteral("save");
    }

    void refusedInputIsNotStored()
    {
        QFETCH(int, field);
        QFETCH(QString, typed);
        QFETCH(QString, how);
        openOn(L({"Angel|||5.00", "Bear"}));
        const Stored before = EntryFixture::recordAt(path(), positionOf(QStringLiteral("Angel")));
        EntryFixture::typeInto(*window, field, typed);
        // Forgets what sounded during typing, so the sound looked for below must come from the
        // attempt to save or to leave.
        dialogs->sounds.clear();
        if (how == QLatin1String("save"))
            EntryFixture::press(*window, C::SAVE);
        else
            EntryFixture::clickRow(*window, 2);

        // Told: the refusal sounds and the field keeps the focus with the text as typed;
        // the entry stays shown, its row chosen, until the text is mended.
        QVERIFY(std::find(dialogs->sounds.begin(), dialogs->sounds.end(), Sound::Exclamation)
                != dialogs->sounds.end());
        // Waits for the focus to come back, as the click on another row or on Save may take it
        // away for a moment.
        QTRY_COMPARE(window->focusControl(), field);
        QCOMPARE(window->text(field), typed);
        QCOMPARE(window->listRow(), 1);
        QCOMPARE(TL.NAME, QStringLiteral("Angel"));

        // Nothing of it in the file: every record's value and date are what they were.
        for (const Stored &s : EntryFixture::readAll(path())) {
            // Looks at deleted records as well as live ones, so a refused value that got into a
            // replaced version would be found too.
            QVERIFY(s.record.PURDATE.isEmpty());
            QVERIFY(s.record.VALUE.isEmpty() || s.record.VALUE == QStringLiteral("5.00"));
        }
        const Stored angel = EntryFixture::recordAt(path(), positionOf(QStringLiteral("Angel")));
        QCOMPARE(angel.record.VALUE, before.record.VALUE);
        QCOMPARE(angel.record.PURDATE, before.record.PURDATE);
    }

    // When the file refuses the save, the entry stays shown as typed and nothing changes:
    // not the file, not the list, not the undo list.
    void failedSaveLosesNothing_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<bool>("byLeaving");
        QTest::addColumn<QString>("caption");
        // A save needs two writes: a new record and the mark on the old one. Refusing adds stops
        // the first and refusing rewrites stops the second, and the caption tells which it was.
        // When the second fails, the new version must not stay in the file either, which the
        // comparison with fileBefore checks.
        QTest::newRow("new record refused, Save") << QStringLiteral("add") << false
                                                  << QStringLiteral("Can't Add Saved Record");
        QTest::newRow("new record refused, another row") << QStringLiteral("add") << true
                                                         << QStringLiteral("Can't Add Saved Record");
        QTest::newRow("rewrite refused, Save") << QStringLiteral("put") << false
                                               << QStringLiteral("Can't Save Record");
        QTest::newRow("rewrite refused, another row") << QStringLiteral("put") << true
                                                      << QStringLiteral("Can't Save Record");
        QTest::newRow("file busy, Save") << QStringLiteral("busy") << false << QStringLiteral("Can't Save Record");
    }

    void failedSaveLosesNothing()
    {
        QFETCH(QString, refusal);
        QFETCH(bool, byLeaving);
        QFETCH(QString, caption);
        openOn(L({"Angel", "Bear", "Cat"}));
        choose(QStringLiteral("Bear"));
        const qint64 bear = window->catalogue().shownEntry().CURRENTPOINTER();
        EntryFixture::typeInto(*window, C::TL_NAME, QStringLiteral("Bruin"));
        // Taken after typing and before the refusal, so any difference later comes from the failed
        // save itself.
        const QStringList fileBefore = EntryFixture::namesIn(path());

        {
            // The lock is held only inside this block. It must be gone before allowWrites() and
            // the second Save below, which have to get at the file again.
            std::unique_ptr<FileBusy> busy;
            if (refusal == QLatin1String("add"))
                QVERIFY(EntryFixture::refuseAdds(path()));
            else if (refusal == QLatin1String("put"))
                QVERIFY(EntryFixture::refuseRewrites(path()));
            else {
                busy = std::make_unique<FileBusy>(path());
                QVERIFY(busy->held());
            }
            if (byLeaving)
                EntryFixture::clickRow(*window, 3);
            else
                EntryFixture::press(*window, C::SAVE);
        }
        QVERIFY(EntryFixture::allowWrites(path()));

        // Exactly one message is expected, so a failure that is reported twice, once for each
        // write, would fail here.
        QCOMPARE(EntryFixture::captions(*dialogs), QStringList{caption});
        QVERIFY(dialogs->messages.front().box.text.startsWith(QString(10, QLatin1Char(' '))));
        QCOMPARE(EntryFixture::namesIn(path()), fileBefore);
        QCOMPARE(EntryFixture::recordAt(path(), bear).record.DELETED, quint8(0));
        QCOMPARE(EntryFixture::shownRows(*window), L({"Angel", "Bear", "Cat"}));
        QCOMPARE(window->catalogue().lists().ALLQUEUE().at(2).POINTER, bear);
        QCOMPARE(EntryFixture::selectedText(*window), QStringLiteral("Bear"));
        QCOMPARE(window->catalogue().shownEntry().CURRENTPOINTER(), bear);
        QCOMPARE(TL.NAME, QStringLiteral("Bruin"));
        QCOMPARE(window->text(C::TL_NAME), QStringLiteral("Bruin"));
        // The entry still counts as changed, so Save stays on and the typed name can be stored by
        // simply pressing it again.
        QCOMPARE(window->catalogue().shownEntry().RECORDCHANGED(), quint8(1));
        QVERIFY(window->catalogue().undoHistory().isEmpty());
        QVERIFY(undoDisabled());

        // Once the file takes writes again, the same entry saves as typed.
        EntryFixture::press(*window, C::SAVE);
        QCOMPARE(EntryFixture::shownRows(*window), L({"Angel", "Bruin", "Cat"}));
        QCOMPARE(deletedNames(path()), L({"Bear"}));
        QCOMPARE(window->catalogue().undoHistory().count(), 1);
    }

    // A pending entry whose save fails stays pending, with its name as typed.
    void failedSaveKeepsThePendingEntry_data()
    {
        QTest::addColumn<bool>("byLeaving");
        QTest::newRow("Save") << false;
        QTest::newRow("another row") << true;
    }

    void failedSaveKeepsThePendingEntry()
    {
        QFETCH(bool, byLeaving);
        openOn(L({"Angel"}));
        EntryFixture::press(*window, C::NEW);
        const qint64 pending = window->catalogue().shownEntry().PENDINGADD();
        QTest::keyClicks(window->widget(C::TL_NAME), QStringLiteral("Dove"));
        // Refused only after Add has written its pending record, so what fails is the new version
        // that Save or leaving the row tries to add.
        QVERIFY(EntryFixture::refuseAdds(path()));
        if (byLeaving)
            EntryFixture::clickRow(*window, 1);
        else
            EntryFixture::press(*window, C::SAVE);
        QVERIFY(EntryFixture::allowWrites(path()));
        QCOMPARE(EntryFixture::captions(*dialogs), L({"Can't Add Saved Record"}));
        QCOMPARE(window->catalogue().shownEntry().PENDINGADD(), pending);
        QCOMPARE(window->catalogue().shownEntry().CURRENTPOINTER(), pending);
        QCOMPARE(TL.NAME, QStringLiteral("Dove"));
        QCOMPARE(EntryFixture::shownRows(*window), L({"Angel", ""}));
        // The blank row stays chosen even when the user clicked Angel: a pending entry that can't
        // be saved keeps the window where it is, and the typed name with it.
        QCOMPARE(window->listRow(), 2);
        QVERIFY(!window->isEnabled(C::NEW) && !window->isEnabled(C::DUPLICATE));
        QVERIFY(!window->isEnabled(C::TRVNEW));

        EntryFixture::press(*window, C::SAVE);
        QCOMPARE(window->catalogue().shownEntry().PENDINGADD(), qint64(0));
        QCOMPARE(liveNames(path()), L({"Angel", "Dove"}));
    }

    void failedAddChangesNothing_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("caption");
        // Add saves the edited entry first, and that is what the file refuses.
        QTest::newRow("Add") << int(C::NEW) << QStringLiteral("Can't Add Saved Record");
        // Copy does not save the edited entry first; it takes the edits into the copy. The refused
        // write is therefore the copy's own record, and the caption differs from the one for Add.
        QTest::newRow("Copy") << int(C::DUPLICATE) << QStringLiteral("Can't Add Record");
    }

    void failedAddChangesNothing()
    {
        QFETCH(int, command);
        QFETCH(QString, caption);
        openOn(L({"Angel", "Bear"}));
        EntryFixture::typeInto(*window, C::TL_NAME, QStringLiteral("Archangel"));
        QVERIFY(EntryFixture::refuseAdds(path()));
        EntryFixture::press(*window, command);
        QVERIFY(EntryFixture::allowWrites(path()));

        QCOMPARE(EntryFixture::captions(*dialogs), QStringList{caption});
        QCOMPARE(window->catalogue().shownEntry().PENDINGADD(), qint64(0));
        // The first, empty name is the header's. Angel still has its old name, and neither a new
        // version nor a pending record has been added.
        QCOMPARE(EntryFixture::namesIn(path()), QStringList({QString(), QStringLiteral("Angel"), QStringLiteral("Bear")}));
        QCOMPARE(EntryFixture::shownRows(*window), L({"Angel", "Bear"}));
        QCOMPARE(TL.NAME, QStringLiteral("Archangel"));
        // A pending copy is written with the deleted mark set. After the failure that mark must
        // not be left on the entry still shown, or a later save could carry it into the file.
        QCOMPARE(TL.DELETED, quint8(0));
        QVERIFY(window->catalogue().undoHistory().isEmpty());
        QVERIFY(undoDisabled());
        QVERIFY(window->isEnabled(C::NEW) && window->isEnabled(C::DUPLICATE));
    }

    void failedDeleteChangesNothing()
    {
        openOn(L({"Angel", "Bear"}));
        // Delete rewrites the record with its mark and adds nothing, so rewriting is what has to
        // be refused here.
        QVERIFY(EntryFixture::refuseRewrites(path()));
        EntryFixture::press(*window, C::DELETE);
        QVERIFY(EntryFixture::allowWrites(path()));

        QCOMPARE(EntryFixture::captions(*dialogs), L({"Can't Delete Record"}));
        QVERIFY(deletedNames(path()).isEmpty());
        QCOMPARE(EntryFixture::shownRows(*window), L({"Angel", "Bear"}));
        QCOMPARE(TL.NAME, QStringLiteral("Angel"));
        QVERIFY(window->catalogue().undoHistory().isEmpty());
        QVERIFY(undoDisabled());
    }

    // An undo the file refuses keeps its row, so it can be tried again.
    void failedUndoKeepsItsRow_data()
    {
        QTest::addColumn<QString>("undone");
        QTest::addColumn<QString>("caption");
        QTest::newRow("Delete") << QStringLiteral("delete") << QStringLiteral("Can't Undo Delete");
        QTest::newRow("Save") << QStringLiteral("save") << QStringLiteral("Can't Put Undo Save Record");
    }

    void failedUndoKeepsItsRow()
    {
        QFETCH(QString, undone);
        QFETCH(QString, caption);
        openOn(L({"Angel", "Bear"}));
        if (undone == QLatin1String("delete")) {
            EntryFixture::press(*window, C::DELETE);
        } else {
            EntryFixture::typeInto(*window, C::TL_NAME, QStringLiteral("Archangel"));
            EntryFixture::press(*window, C::SAVE);
        }
        // Taken after the deletion or save has been done, so it describes the state that a refused
        // Undo must leave untouched.
        const QStringList fileBefore = EntryFixture::namesIn(path());
        const QStringList rowsBefore = EntryFixture::shownRows(*window);

        // Both undos have to rewrite a deleted mark: one clears it on the deleted record, the
        // other brings back the old version in place of the saved one.
        QVERIFY(EntryFixture::refuseRewrites(path()));
        EntryFixture::press(*window, C::UNDO);
        QVERIFY(EntryFixture::allowWrites(path()));

        QCOMPARE(EntryFixture::captions(*dialogs), QStringList{caption});
        QCOMPARE(EntryFixture::namesIn(path()), fileBefore);
        QCOMPARE(EntryFixture::shownRows(*window), rowsBefore);
        QCOMPARE(window->catalogue().undoHistory().count(), 1);
        QVERIFY(undoEnabled());

        // The same row is used for the second attempt. Had the refused Undo dropped it, there
        // would be nothing left to press and the entry could not be brought back.
        EntryFixture::press(*window, C::UNDO);
        QCOMPARE(EntryFixture::shownRows(*window), L({"Angel", "Bear"}));
        QCOMPARE(liveNames(path()), L({"Angel", "Bear"}));
        QCOMPARE(TL.NAME, QStringLiteral("Angel"));
        QVERIFY(window->catalogue().undoHistory().isEmpty());
    }

    // ---- the user's form of amounts and dates ----

    // Preferences change how amounts and dates are shown and read at once: what was typed
    // before is taken in the form it was typed in, what is typed after in the new one, and
    // the file holds the same plain values either way. Cancel changes nothing.
    void preferencesShowAndReadTheChosenForm()
    {
        openOn(L({"Angel|||1250.00", "Bear"}));
        const QString march15 = QString::number(Clock::dayNumber(QDate(2019, 3, 15)));
        // Puts the date straight into the file as a day number held as text. The window has
        // already read the old record, so the file is opened again before the date is looked for.
        QVERIFY(EntryFixture::execSql(path(), QStringLiteral("UPDATE TROVEL SET PURDATE = '%1' WHERE NAME = 'Angel'")
                                                  .arg(march15)));
        reopen();
        QCOMPARE(window->text(C::TL_VALUE), QStringLiteral("$1,250.00"));
        QCOMPARE(window->text(C::TL_PURDATE), QStringLiteral(" 3/15/19"));

        // No answer has been prepared for this first visit, so nothing changes. It shows that the
        // dialog is given the form now in use.
        EntryFixture::chooseItem(*window, QStringLiteral("&Preferences..."));
        QCOMPARE(dialogs->preferencesShown.size(), size_t(1));
        QVERIFY(dialogs->preferencesShown.front() == DisplayLocale::plain());
        QCOMPARE(window->text(C::TL_VALUE), QStringLiteral("$1,250.00"));

        DisplayLocale german = DisplayLocale::of(QLocale(QStringLiteral("de_DE")));
        german.fourDigitYears = true;
        // Typed in the plain form and not yet taken when Preferences is chosen.
        EntryFixture::typeInto(*window, C::TL_VALUE, QStringLiteral("1,234.50"));
        // Returning true stands for OK. The lambda keeps its own copy of the form, as it runs only
        // later, when the dialog is asked for.
        dialogs->preferenceAnswers.push_back([german](DisplayLocale &form) {
            form = german;
            return true;
        });
        EntryFixture::chooseItem(*window, QStringLiteral("&Preferences..."));
        QVERIFY(DisplayLocale::shown() == german);
        QCOMPARE(window->text(C::TL_VALUE), QStringLiteral("1.234,50 €"));
        QCOMPARE(window->text(C::TL_PURDATE), QStringLiteral("15.03.2019"));

        EntryFixture::typeInto(*window, C::TL_PURDATE, QStringLiteral("16.3.2019"));
        // Now the point groups thousands and the comma is the decimal sign, so "2.500,75" is
        // stored as "2500.75". The date "16.3.2019" is read day first and stored as a day number,
        // as in the plain form.
        EntryFixture::typeInto(*window, C::TL_PURPRICE, QStringLiteral("2.500,75"));
        EntryFixture::clickRow(*window, 2);
        const Stored angel = EntryFixture::recordAt(path(), positionOf(QStringLiteral("Angel")));
        QCOMPARE(angel.record.VALUE, QStringLiteral("1234.50"));
        QCOMPARE(angel.record.PURPRICE, QStringLiteral("2500.75"));
        QCOMPARE(angel.record.PURDATE, QString::number(Clock::dayNumber(QDate(2019, 3, 16))));
        QVERIFY(dialogs->messages.empty());

        // Kept for the next start.
        QVERIFY(DisplayLocale::fromSettings(QLocale::system()) == german);

        // The form is altered before false is returned, so the window must ignore what the dialog
        // left in it and go by the answer alone.
        dialogs->preferenceAnswers.push_back([](DisplayLocale &form) {
            form = DisplayLocale::plain();
            return false; // Cancel
        });
        EntryFixture::chooseItem(*window, QStringLiteral("&Preferences..."));
        QVERIFY(DisplayLocale::shown() == german);
        QCOMPARE(TL.NAME, QStringLiteral("Bear"));
        // Bear has no purchase date, so only the separators of the German form are shown, with
        // room for a four-digit year.
        QCOMPARE(window->text(C::TL_PURDATE), QStringLiteral("  .  .    "));
        EntryFixture::clickRow(*window, 1);
        QCOMPARE(window->text(C::TL_VALUE), QStringLiteral("1.234,50 €"));
        QCOMPARE(window->text(C::TL_PURPRICE), QStringLiteral("2.500,75 €"));
    }
};

// Supplies main(), which makes the application object and runs the private slots as tests. The moc
// file is included after it because a class with Q_OBJECT that is defined in a .cpp file needs its
// generated code in the same file.
QTEST_MAIN(TestEditing)
#include "tst_editing.moc"
