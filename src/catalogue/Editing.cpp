// Showing an entry, leaving it, and the commands Add, Copy, Delete, Save and Undo.
// A save never rewrites an entry in place: the version shown is marked deleted and the
// edited version added as a new record, so that Undo can bring the old one back.
#include "Catalogue.h"

#include "core/Clock.h"
#include "core/Collation.h"
#include "core/Errors.h"
#include "core/Photos.h"
#include "core/Text.h"
#include "core/CheckOpen.h"
#include "core/Dialogs.h"

namespace {

bool failed() { return Errors::code() != Errors::NoError; }

// Ends the transaction of a failed change so that the file is as it was, then reports the
// failure under `caption`.
void abandon(KeyedFile &file, const QString &caption)
{
    const Errors::Saved error = Errors::save();
    if (file.inTransaction())
        file.rollback();
    error.restore();
    CHECKERROR(caption);
}

} // namespace

// After the entry shown left the list: the row now at its place (or the last row) is
// shown and the list gets the focus.
void Catalogue::showAfterRemoval(int previousRow)
{
    refreshList();
    const int rows = lists_.ACTQUEUE().count();
    if (rows > 0)
        selectListRow(previousRow >= 1 && previousRow <= rows ? previousRow : rows);
    DISPLAYSELECTION();
    emit focusWanted(Focus::List);
}

// Shows the pending record at PENDINGADD as the last row of the active list; Add and Copy
// wait until it is settled.
void Catalogue::showPending()
{
    setAddCopyButtonsEnabled(false);
    setAddCopyItemsEnabled(false);
    lists_.appendPending(shown_.PENDINGADD());
    refreshList();
    selectListRow(lists_.ACTQUEUE().count());
    DISPLAYSELECTION();
}

// The pending record of an Add or Copy, from the record buffer: false when the file
// refused it (nothing then changed).
bool Catalogue::addPendingRecord()
{
    const QDateTime moment = Clock::current();
    TL.DELETED = 1;
    TL.CREATEDDATE = Clock::dayNumber(moment.date());
    TL.CREATEDTIME = Clock::clockValue(moment.time());
    TL.changedFromCreated();

    KeyedFile &file = this->file();
    file.add();
    if (failed()) {
        CHECKERROR(QStringLiteral("Can't Add Record"));
        return false;
    }
    shown_.setPending(file.position());
    showPending();
    // The Name field gets the focus and counts as entered, by the same rule as a click
    // into it (the program moving the focus raises no event itself).
    emit focusWanted(Focus::Name);
    fieldEntered();
    return true;
}

// The entry shown stored as a new version. `chosen` is the position of the row the user has just chosen (0: none),
// `chosenRow` where it stood; that row is selected afterwards, else the saved entry's.
// False when nothing was stored: the file is then as it was, the index unchanged, and
// the record buffer holds what the user typed.
bool Catalogue::storeEntry(qint64 chosen, int chosenRow)
{
    KeyedFile &file = this->file();
    const qint64 shown = shown_.CURRENTPOINTER();
    CHG = TL; // the edited values

    auto giveUp = [&](const char *caption) {
        abandon(file, QLatin1String(caption));
        TL = CHG;
        displayEntry();
        return false;
    };

    if (shown == 0) {
        // No entry is shown (an empty list): there is no version to save over.
        Errors::set(Errors::RecordNotFound);
        CHECKERROR(QStringLiteral("Can't Save Record"));
        TL = CHG;
        return false;
    }

    // One transaction: the old version is marked and the new one added, or neither.
    file.begin(1);
    if (failed())
        return giveUp("Can't Save Record");

    // The version shown, as the file holds it, is rewritten marked deleted.
    file.get(shown);
    if (!failed()) {
        TL.DELETED = 1;
        file.put();
    }
    if (failed())
        return giveUp("Can't Save Record");

    // The edited version, with its keys and changed stamp; the created stamp stays.
    TL = CHG;
    BUILDKEYS();
    TL.DELETED = 0;
    const QDateTime moment = Clock::current();
    TL.CHANGEDDATE = Clock::dayNumber(moment.date());
    TL.CHANGEDTIME = Clock::clockValue(moment.time());

    file.add();
    if (failed())
        return giveUp("Can't Add Saved Record");
    const qint64 added = file.position();
    // The photos stay with the entry: the new version shows the old one's.
    Photos(file).follow(shown, added);
    if (failed())
        return giveUp("Can't Save Record");
    file.commit();
    if (failed())
        return giveUp("Can't Save Record");

    // The index follows the file: the old row goes, the new one takes its place.
    const int newRow = lists_.replaceIndexedRow(shown, shown_.CURRENTRECORD(), added);
    INSERTCATEGORY();
    // A category inserted before the current tab moves it one to the right.
    followCurrentTab();

    shown_.moveTo(added);
    UndoRow saved;
    saved.ACTION = UndoAction::Save;
    saved.OLDPOINTER = shown;
    saved.POINTER = added;
    saved.SORTKEY = shown_.CURRENTSORTKEY();
    saved.KEYTYPE = shown_.CURRENTKEYTYPE();
    undoHistory_.push(saved);

    shown_.setPending(0);
    updateTabList(shown, added);

    setAddCopyButtonsEnabled(true);
    setAddCopyItemsEnabled(true);

    refreshList();
    if (onFindTab())
        shown_.setKey(isBlank(TL.NAMEKEY) ? TL.SERIESKEY : TL.NAMEKEY);
    else
        shown_.setKey(LISTBYSERIES ? TL.SERIESKEY : TL.NAMEKEY);
    if (chosen != 0)
        selectEntry(chosen, NEWSORTKEY, chosenRow);
    else
        selectEntry(added, shown_.CURRENTSORTKEY(), lists_.allIsActive() ? newRow : 0);
    return true;
}

// Undo of a Save: the new version is marked deleted and the old one unmarked, together.
// The first save of an added entry replaced its pending record: that comes back pending,
// still marked deleted, so that the Add's own undo removes it.
bool Catalogue::undoSave(const UndoRow &u, bool oldWasPending)
{
    KeyedFile &file = this->file();
    const TrovelRecord shownBuffer = TL;
    file.begin(1);
    if (failed()) {
        abandon(file, QStringLiteral("Can't Put Undo Save Record"));
        TL = shownBuffer;
        return false;
    }
    file.get(u.POINTER);
    if (failed()) {
        // The new version is gone: nothing to undo; the row stays on the list.
        file.rollback();
        TL = shownBuffer;
        return false;
    }
    const TrovelRecord newVersion = TL;
    TL.DELETED = 1;
    file.put();
    if (failed()) {
        abandon(file, QStringLiteral("Can't Put Undo Save Record"));
        TL = shownBuffer;
        return false;
    }
    file.get(u.OLDPOINTER);
    if (failed()) {
        abandon(file, QStringLiteral("Can't Get Undo Old Record"));
        TL = shownBuffer;
        return false;
    }
    if (!oldWasPending) {
        TL.DELETED = 0;
        file.put();
    }
    // The photos stay as they are now: photo commands are not undone by an undo of a save.
    if (!failed())
        Photos(file).follow(u.POINTER, u.OLDPOINTER);
    if (!failed())
        file.commit();
    if (failed()) {
        abandon(file, QStringLiteral("Can't Put Undo Save Record"));
        TL = shownBuffer;
        return false;
    }

    if (oldWasPending) {
        lists_.removeIndexedRow(u.POINTER, &newVersion);
        updateTabList(u.POINTER, 0);
        shown_.setPending(u.OLDPOINTER);
        showPending();
        return true;
    }

    const int restoredRow = lists_.replaceIndexedRow(u.POINTER, newVersion, u.OLDPOINTER);
    INSERTCATEGORY();
    followCurrentTab();
    updateTabList(u.POINTER, u.OLDPOINTER);
    shown_.moveTo(u.OLDPOINTER);
    // The restored version's row is selected.
    refreshList();
    const IndexRow restored = EntryLists::rowOfRecord(u.OLDPOINTER);
    shown_.setKey(shownKeyOf(restored), u.KEYTYPE);
    selectEntry(u.OLDPOINTER, shown_.CURRENTSORTKEY(), lists_.allIsActive() ? restoredRow : 0);
    DISPLAYSELECTION();
    return true;
}

// Undo of a Delete: the record is unmarked and its row comes back.
bool Catalogue::undoDelete(const UndoRow &u)
{
    KeyedFile &file = this->file();
    const TrovelRecord shownBuffer = TL;
    file.get(u.POINTER);
    if (failed()) {
        TL = shownBuffer;
        return false;
    }
    TL.DELETED = 0;
    file.put();
    if (failed()) {
        CHECKERROR(QStringLiteral("Can't Undo Delete"));
        TL = shownBuffer;
        return false;
    }

    const int restoredRow = lists_.insertRow(u.POINTER);
    INSERTCATEGORY();
    followCurrentTab();
    updateTabList(0, u.POINTER);
    shown_.moveTo(u.POINTER);
    shown_.setKey(u.SORTKEY, u.KEYTYPE);
    refreshList();
    selectEntry(u.POINTER, u.SORTKEY, lists_.allIsActive() ? restoredRow : 0);
    DISPLAYSELECTION();
    return true;
}

// Undo of an Add or Copy: the new entry goes if it is still pending, and the entry shown
// before it is shown again.
bool Catalogue::undoAdd(const UndoRow &u)
{
    DELETEPENDINGADD();
    if (u.OLDPOINTER != 0) {
        const TrovelRecord shownBuffer = TL;
        this->file().get(u.OLDPOINTER);
        if (failed()) {
            TL = shownBuffer;
            refreshList();
            return false;
        }
    }
    // With nothing shown before the Add (an empty list) there is nothing to go back to,
    // and the row still leaves the list, so that it cannot block the rows below it.
    shown_.moveTo(u.OLDPOINTER);
    shown_.setKey(u.SORTKEY, u.KEYTYPE);
    refreshList();
    selectEntry(u.OLDPOINTER, u.SORTKEY);
    DISPLAYSELECTION();
    return true;
}

void Catalogue::DISPLAYSELECTION()
{
    // An empty index shows empty fields, and nothing that could be saved over.
    if (lists_.ALLQUEUE().isEmpty()) {
        TL.clear();
        shown_.show(0, TL, QString(), 0);
        LETTER = 0;
        displayEntry();
        setSaveEnabled(false);
        return;
    }

    // An emptied category or find tab is not kept; the window shows ALL.
    if (lists_.ACTQUEUE().isEmpty() && CURRENTTAB != ALLTAB) {
        if (onCategoryTab())
            DELETECATEGORY();
        showAllTab();
        refreshList();
        selectListRow(1);
    }

    int row = selectedRow_;
    if (row < 1 || row > lists_.ACTQUEUE().count()) {
        row = 1;
        selectListRow(row);
    }
    const IndexRow shown = lists_.ACTQUEUE().at(row);
    qint64 position = shown.POINTER;
    const QString key = shownKeyOf(shown);
    LETTER = Collation::initialLetter(key);

    // A record that cannot be read shows as empty fields that name no record, so that
    // nothing typed there can be saved over another entry.
    this->file().get(position);
    if (failed()) {
        CHECKERROR(QStringLiteral("Can't Select File"));
        TL.clear();
        position = 0;
    }

    // What showing an entry changes: the fields, the letter, the check box, the photo.
    shown_.show(position, TL, key, shown.KEYTYPE);
    displayEntry();
    setSaveEnabled(false);

    if (PENDINGFIND != 0)
        emit findTextToMark();
}

void Catalogue::leaveEntry()
{
    const int chosenRow = selectedRow_;
    if (chosenRow < 1 || chosenRow > lists_.ACTQUEUE().count())
        return;
    const IndexRow chosen = lists_.ACTQUEUE().at(chosenRow);

    // Choosing the row already shown (a letter jump may) keeps to the saved entry.
    const qint64 chosenPosition = chosen.POINTER == shown_.CURRENTPOINTER() ? 0 : chosen.POINTER;
    NEWSORTKEY = chosenPosition != 0 ? shownKeyOf(chosen) : QString();

    bool save = shown_.RECORDCHANGED() == 1;
    const qint64 pending = shown_.PENDINGADD();
    const bool itemsWereEnabled = isEnabled(Command::AddCopyItems);
    if (shown_.PENDINGADD() != 0) {
        if (isBlank(TL.NAME)) {
            DELETEPENDINGADD();
            save = false;
            refreshList();
            if (!selectEntry(chosenPosition, NEWSORTKEY) && lists_.ACTQUEUE().count() > 0)
                selectListRow(qMin(chosenRow, lists_.ACTQUEUE().count()));
        } else {
            // No longer pending, saved below or not: Add and Copy are there again.
            shown_.setPending(0);
            setAddCopyButtonsEnabled(true);
            setAddCopyItemsEnabled(true);
        }
    }

    // A save that fails keeps the entry shown with everything typed in it.
    if (save && !storeEntry(chosenPosition, chosenRow)) {
        if (pending != 0) {
            shown_.setPending(pending);
            setAddCopyButtonsEnabled(false);
            setAddCopyItemsEnabled(itemsWereEnabled);
        }
        selectEntry(shown_.CURRENTPOINTER(), shown_.CURRENTSORTKEY());
        NEWSORTKEY.clear();
        return;
    }

    DISPLAYSELECTION();
    NEWSORTKEY.clear();
}

bool Catalogue::keepShownEntry(SaveWhen when)
{
    if (!fileIsOpen())
        return true;
    const bool changed = shown_.CURRENTPOINTER() != 0
        && (shown_.edited(TL) || (when == SaveWhen::Entered && shown_.RECORDCHANGED() == 1));
    if (shown_.PENDINGADD() == 0 && !changed)
        return true;
    return saveEntry();
}

bool Catalogue::keepShownEntryOnTabChange()
{
    if (shown_.PENDINGADD() == 0 && !shown_.edited(TL))
        return true;
    const int chosen = sheetValue() + 31;
    const QString chosenText = tabText(chosen);
    const bool chosenFind = PENDINGFIND != 0 && chosen == PENDINGFIND;
    // The entry is saved on the tab it was shown on, whose list keeps step with the save.
    selectTabNumber(CURRENTTAB);
    if (!keepShownEntry(SaveWhen::Changed))
        return false;
    selectTabNumber(chosenFind ? PENDINGFIND : ALLTAB + lists_.categoryNumber(chosenText));
    return true;
}

bool Catalogue::keepShownEntryOnSortSwitch()
{
    if (shown_.PENDINGADD() == 0 && !shown_.edited(TL))
        return true;
    const quint8 chosen = LISTBYSERIES;
    LISTBYSERIES = chosen ? 0 : 1;
    const bool kept = keepShownEntry(SaveWhen::Changed);
    if (kept)
        LISTBYSERIES = chosen;
    emit sortOrderShown();
    return kept;
}

void Catalogue::addEntry()
{
    // The entry shown is left first, as choosing another row leaves it.
    if (!keepShownEntry(SaveWhen::Entered))
        return;
    // On a category tab the new entry belongs to that category.
    const TrovelRecord shown = TL;
    TL.clear();
    if (onCategoryTab())
        TL.CATEGORY = CURRENTTEXT;
    addPendingEntry(shown);
}

void Catalogue::copyEntry()
{
    // The copy starts from the entry shown as it stands, which keeps its stored values;
    // only a pending entry, copied while it waits, is saved first.
    if (shown_.PENDINGADD() != 0 && !keepShownEntry(SaveWhen::Changed))
        return;
    // The copy is the buffer as it stands, edits included; its stored keys follow them.
    const TrovelRecord shown = TL;
    const qint64 copiedFrom = shown_.CURRENTPOINTER();
    BUILDKEYS();
    if (!addPendingEntry(shown))
        return;
    // The copy shows the photos of the entry it was made from (the images are shared).
    if (copiedFrom != 0) {
        Photos(this->file()).follow(copiedFrom, shown_.PENDINGADD());
        CHECKERROR(QStringLiteral("Can't Copy Photo"));
    }
    // The menu items come back at once; the buttons wait until the copy is settled.
    setAddCopyItemsEnabled(true);
}

bool Catalogue::addPendingEntry(const TrovelRecord &shown)
{
    UndoRow added;
    added.ACTION = UndoAction::AddOrCopy;
    added.SORTKEY = shown_.CURRENTSORTKEY();
    added.KEYTYPE = shown_.CURRENTKEYTYPE();
    added.OLDPOINTER = shown_.CURRENTPOINTER();
    if (!addPendingRecord()) {
        TL = shown;
        displayEntry();
        return false;
    }
    shown_.moveTo(shown_.PENDINGADD());
    added.POINTER = shown_.CURRENTPOINTER();
    undoHistory_.push(added);
    return true;
}

void Catalogue::DELETEPENDINGADD()
{
    if (shown_.PENDINGADD() == 0)
        return;
    const qint64 pending = shown_.PENDINGADD();
    const TrovelRecord buffer = TL;
    KeyedFile &file = this->file();

    // The pending record is marked deleted already: should removing it fail, it is purged
    // at the next open, so the entry is dropped either way.
    file.begin(1);
    const bool inTransaction = !failed();
    file.get(pending);
    if (!failed())
        file.deleteRecord();
    if (!failed())
        Photos(file).removeAll(pending);
    if (inTransaction) {
        if (failed())
            file.rollback();
        else
            file.commit();
        if (failed() && file.inTransaction())
            file.rollback();
    }
    TL = buffer;

    // Its row was appended to the active list; the other rows stay as they are.
    lists_.removeIndexedRow(pending, nullptr);
    lists_.removeRows(EntryLists::List::Tab, pending);
    shown_.setPending(0);
    setAddCopyButtonsEnabled(true);
    setAddCopyItemsEnabled(true);
    refreshList();
}

void Catalogue::deleteEntry()
{
    const int previousRow = selectedRow_;

    // A pending entry is dropped, with no undo row.
    if (shown_.PENDINGADD() != 0) {
        DELETEPENDINGADD();
        showAfterRemoval(previousRow);
        return;
    }
    if (shown_.CURRENTPOINTER() == 0)
        return; // nothing is shown

    // The record is marked deleted as it stands in the file; edits not saved are not
    // written into it. Only when that succeeded does anything else change.
    const qint64 position = shown_.CURRENTPOINTER();
    const TrovelRecord typed = TL;
    KeyedFile &file = this->file();
    file.get(position);
    if (!failed()) {
        TL.DELETED = 1;
        file.put();
    }
    if (failed()) {
        CHECKERROR(QStringLiteral("Can't Delete Record"));
        TL = typed;
        return;
    }

    UndoRow deleted;
    deleted.ACTION = UndoAction::Delete;
    deleted.POINTER = position;
    deleted.SORTKEY = shown_.CURRENTSORTKEY();
    deleted.KEYTYPE = shown_.CURRENTKEYTYPE();
    undoHistory_.push(deleted);

    lists_.removeIndexedRow(position, &shown_.CURRENTRECORD());
    updateTabList(position, 0);
    showAfterRemoval(previousRow);
}

bool Catalogue::saveEntry()
{
    if (shown_.PENDINGADD() != 0 && isBlank(TL.NAME)) {
        const int previousRow = selectedRow_;
        DELETEPENDINGADD();
        showAfterRemoval(previousRow);
        return true;
    }
    // A save that fails leaves the entry shown as typed, still pending if it was.
    const qint64 pending = shown_.PENDINGADD();
    shown_.setPending(0);
    if (!storeEntry(0)) {
        shown_.setPending(pending);
        return false;
    }
    shown_.markEntered(false);
    DISPLAYSELECTION();
    emit focusWanted(Focus::List);
    return true;
}

void Catalogue::undo()
{
    if (undoHistory_.isEmpty())
        return;
    const UndoRow u = undoHistory_.newest();

    // A row whose undo could not be done stays on the list.
    bool done = true;
    switch (u.ACTION) {
    case UndoAction::AddOrCopy:
        done = undoAdd(u);
        break;
    case UndoAction::Save:
        done = undoSave(u, undoHistory_.newestSavesPendingEntry());
        break;
    case UndoAction::Delete:
        done = undoDelete(u);
        break;
    }

    if (done)
        undoHistory_.dropNewest();
    emit focusWanted(Focus::List);
}

void Catalogue::storeDetails()
{
    // Stored whether or not anything changed, also for a pending entry whatever its name.
    if (storeEntry(0)) {
        shown_.markEntered(false);
        DISPLAYSELECTION();
    }
}

// ---- the photo of the entry shown ----

void Catalogue::storePhoto(const PreparedPhoto &prepared, const QString &from)
{
    const QString title = QStringLiteral("Can't Add Photo");
    const qint64 record = fileIsOpen() ? shown_.CURRENTPOINTER() : 0;
    if (record == 0) {
        Dialogs::service().tell(title, QStringLiteral("No entry is shown to add a photo to."));
        return;
    }
    if (!prepared.ok()) {
        Dialogs::service().tell(title, prepared.error);
        return;
    }
    const Photo current = Photos(file()).read(record);
    if (!current.isNull()
        && !Dialogs::service().ask(
            QStringLiteral("Replace Photo"),
            QStringLiteral("Replace the photo of %1 with %2?")
                .arg(TL.NAME.trimmed().isEmpty() ? QStringLiteral("this entry") : TL.NAME.trimmed(), from)))
        return;
    Photos(file()).put(record, prepared.photo);
    CHECKERROR(title);
    emit photoChanged();
}

void Catalogue::removePhoto()
{
    const qint64 record = fileIsOpen() ? shown_.CURRENTPOINTER() : 0;
    if (record == 0 || Photos(file()).read(record).isNull())
        return;
    if (!Dialogs::service().ask(
            QStringLiteral("Remove Photo"),
            QStringLiteral("Remove the photo of %1?")
                .arg(TL.NAME.trimmed().isEmpty() ? QStringLiteral("this entry") : TL.NAME.trimmed())))
        return;
    Photos(file()).remove(record);
    CHECKERROR(QStringLiteral("Can't Remove Photo"));
    emit photoChanged();
}
