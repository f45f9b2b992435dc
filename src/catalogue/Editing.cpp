// Showing an entry, leaving it, and the commands Add, Copy, Delete, Save and Undo.
// A save never rewrites an entry in place: the version shown is marked deleted and the
// edited version added as a new record, so that Undo can bring the old one back.
#include "CatalogueWindow.h"
#include "IndexUpkeep.h"

#include "core/Clock.h"
#include "core/Errors.h"
#include "core/Text.h"
#include "core/CheckOpen.h"
#include "windows/DetailWindows.h"

using namespace IndexUpkeep;

namespace {
using C = CatalogueWindow::Ctl;

bool failed() { return Errors::code() != Errors::NoError; }

// Redisplays the controls that show the entry and the window state it sets: the letter
// buttons, the Sort by Series check box, the panel's prompts and fields.
void displayEntry(CatalogueWindow &w)
{
    w.display(C::LETTER);
    w.display(C::LISTBYSERIES);
    w.display(C::BEGIN, C::TL_CUSTOM3);
}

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

// After the entry shown left the list: the row now at its place (or the last row) is
// shown and the list gets the focus.
void showAfterRemoval(CatalogueWindow &w, int previousRow)
{
    w.refreshList();
    const int rows = w.ACTQUEUE->count();
    if (rows > 0)
        w.selectListRow(previousRow >= 1 && previousRow <= rows ? previousRow : rows);
    w.DISPLAYSELECTION();
    w.select(C::TRVLIST);
}

// True when a field the window shows differs between the two versions of an entry.
bool shownFieldsDiffer(const TrovelRecord &a, const TrovelRecord &b)
{
    static const QString TrovelRecord::*const shown[] = {
        &TrovelRecord::NAME, &TrovelRecord::CATEGORY, &TrovelRecord::SERIES,
        &TrovelRecord::SERIESNUM, &TrovelRecord::MANUF, &TrovelRecord::CONDITION,
        &TrovelRecord::ARTIST, &TrovelRecord::VALUE, &TrovelRecord::YEAR,
        &TrovelRecord::LOCATION, &TrovelRecord::PURDATE, &TrovelRecord::CUSTOM1,
        &TrovelRecord::PURFROM, &TrovelRecord::CUSTOM2, &TrovelRecord::PURPRICE,
        &TrovelRecord::CUSTOM3};
    for (const QString TrovelRecord::*field : shown)
        if (a.*field != b.*field)
            return true;
    return false;
}

// Shows the pending record at PENDINGADD as the last row of the active list; Add and Copy
// wait until it is settled.
void showPending(CatalogueWindow &w)
{
    w.setAddCopyButtonsEnabled(false);
    w.setAddCopyItemsEnabled(false);
    IndexRow row;
    row.POINTER = w.PENDINGADD;
    w.ACTQUEUE->append(row);
    w.refreshList();
    w.selectListRow(w.ACTQUEUE->count());
    w.DISPLAYSELECTION();
}

// ADDRECORD: false when the file refused the record (nothing then changed).
bool addPendingRecord(CatalogueWindow &w)
{
    const QDateTime moment = Clock::current();
    TL.DELETED = 1;
    TL.CREATEDDATE = Clock::dayNumber(moment.date());
    TL.CREATEDTIME = Clock::clockValue(moment.time());
    TL.changedFromCreated();

    KeyedFile &file = TROVEL::file();
    file.add();
    if (failed()) {
        CHECKERROR(QStringLiteral("Can't Add Record"));
        return false;
    }
    w.PENDINGADD = file.position();
    showPending(w);
    // The Name field gets the focus and counts as entered, by the same Selected-event
    // rule as a click into it (the program moving the focus raises no event itself).
    w.select(C::TL_NAME);
    w.dispatch(Event::Selected, C::TL_NAME);
    return true;
}

// SAVERECORD. `chosen` is the position of the row the user has just chosen (0: none),
// `chosenRow` where it stood; that row is selected afterwards, else the saved entry's.
// False when nothing was stored: the file is then as it was, the index unchanged, and
// the record buffer holds what the user typed.
bool storeEntry(CatalogueWindow &w, qint64 chosen, int chosenRow = 0)
{
    KeyedFile &file = TROVEL::file();
    const qint64 shown = w.CURRENTPOINTER;
    CHG = TL; // the edited values

    auto giveUp = [&](const char *caption) {
        abandon(file, QLatin1String(caption));
        TL = CHG;
        displayEntry(w);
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
    w.BUILDKEYS();
    TL.DELETED = 0;
    const QDateTime moment = Clock::current();
    TL.CHANGEDDATE = Clock::dayNumber(moment.date());
    TL.CHANGEDTIME = Clock::clockValue(moment.time());

    file.add();
    if (failed())
        return giveUp("Can't Add Saved Record");
    const qint64 added = file.position();
    file.commit();
    if (failed())
        return giveUp("Can't Save Record");

    // The index follows the file: the old row goes, the new one takes its place.
    const int newRow = replaceIndexedRow(w, shown, w.CURRENTRECORD, added);
    w.INSERTCATEGORY();
    // A category inserted before the current tab moves it one to the right.
    followCurrentTab(w);

    w.CURRENTPOINTER = added;
    w.UNDO.ACTION = 3;
    w.UNDO.OLDPOINTER = shown;
    w.UNDO.POINTER = added;
    w.UNDOQUEUE.append(w.UNDO);

    w.PENDINGADD = 0;
    updateTabList(w, shown, added);

    w.setAddCopyButtonsEnabled(true);
    w.setAddCopyItemsEnabled(true);
    if (w.PENDINGFIND == 0)
        w.setUndoEnabled(true);

    w.refreshList();
    if (onFindTab(w))
        w.CURRENTSORTKEY = isBlank(TL.NAMEKEY) ? TL.SERIESKEY : TL.NAMEKEY;
    else
        w.CURRENTSORTKEY = w.LISTBYSERIES ? TL.SERIESKEY : TL.NAMEKEY;
    if (chosen != 0)
        selectEntry(w, chosen, w.NEWSORTKEY, chosenRow);
    else
        selectEntry(w, added, w.CURRENTSORTKEY, w.ACTQUEUE == &w.ALLQUEUE ? newRow : 0);
    return true;
}

// Undo of a Save: the new version is marked deleted and the old one unmarked, together.
// The first save of an added entry replaced its pending record: that comes back pending,
// still marked deleted, so that the Add's own undo removes it.
bool undoSave(CatalogueWindow &w, const UndoRow &u, bool oldWasPending)
{
    KeyedFile &file = TROVEL::file();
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
    if (!failed())
        file.commit();
    if (failed()) {
        abandon(file, QStringLiteral("Can't Put Undo Save Record"));
        TL = shownBuffer;
        return false;
    }

    if (oldWasPending) {
        removeIndexedRow(w, u.POINTER, &newVersion);
        updateTabList(w, u.POINTER, 0);
        w.PENDINGADD = u.OLDPOINTER;
        showPending(w);
        return true;
    }

    const int restoredRow = replaceIndexedRow(w, u.POINTER, newVersion, u.OLDPOINTER);
    w.INSERTCATEGORY();
    followCurrentTab(w);
    updateTabList(w, u.POINTER, u.OLDPOINTER);
    w.CURRENTPOINTER = u.OLDPOINTER;
    // The restored version's row is selected.
    w.refreshList();
    const IndexRow restored = rowOfRecord(u.OLDPOINTER);
    w.CURRENTSORTKEY = shownField(w, restored);
    w.CURRENTKEYTYPE = u.KEYTYPE;
    selectEntry(w, u.OLDPOINTER, w.CURRENTSORTKEY, w.ACTQUEUE == &w.ALLQUEUE ? restoredRow : 0);
    w.DISPLAYSELECTION();
    return true;
}

// Undo of a Delete: the record is unmarked and its row comes back.
bool undoDelete(CatalogueWindow &w, const UndoRow &u)
{
    KeyedFile &file = TROVEL::file();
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

    const int restoredRow = insertRow(w, u.POINTER);
    w.INSERTCATEGORY();
    followCurrentTab(w);
    updateTabList(w, 0, u.POINTER);
    w.CURRENTPOINTER = u.POINTER;
    w.CURRENTSORTKEY = u.SORTKEY;
    w.CURRENTKEYTYPE = u.KEYTYPE;
    w.refreshList();
    selectEntry(w, u.POINTER, u.SORTKEY, w.ACTQUEUE == &w.ALLQUEUE ? restoredRow : 0);
    w.DISPLAYSELECTION();
    return true;
}

// Undo of an Add or Copy: the new entry goes if it is still pending, and the entry shown
// before it is shown again.
bool undoAdd(CatalogueWindow &w, const UndoRow &u)
{
    w.DELETEPENDINGADD();
    if (u.OLDPOINTER != 0) {
        const TrovelRecord shownBuffer = TL;
        TROVEL::file().get(u.OLDPOINTER);
        if (failed()) {
            TL = shownBuffer;
            w.refreshList();
            return false;
        }
    }
    // With nothing shown before the Add (an empty list) there is nothing to go back to,
    // and the row still leaves the list, so that it cannot block the rows below it.
    w.CURRENTPOINTER = u.OLDPOINTER;
    w.CURRENTSORTKEY = u.SORTKEY;
    w.CURRENTKEYTYPE = u.KEYTYPE;
    w.refreshList();
    selectEntry(w, u.OLDPOINTER, u.SORTKEY);
    w.DISPLAYSELECTION();
    return true;
}

// The display key of the entry shown, as the detail windows show it in their titles.
QString shownDisplayKey(const CatalogueWindow &w)
{
    const int row = w.listRow();
    if (row >= 1 && row <= w.ACTQUEUE->count())
        return w.shownKeyOf(w.ACTQUEUE->at(row));
    return w.CURRENTSORTKEY;
}

} // namespace

void CatalogueWindow::DISPLAYSELECTION()
{
    // An empty index shows empty fields, and nothing that could be saved over.
    if (ALLQUEUE.isEmpty()) {
        TL.clear();
        CURRENTRECORD = TL;
        CURRENTPOINTER = 0;
        CURRENTSORTKEY.clear();
        CURRENTKEYTYPE = 0;
        LETTER = 0;
        displayEntry(*this);
        RECORDCHANGED = 0;
        setSaveEnabled(false);
        return;
    }

    // An emptied category or find tab is not kept; the window shows ALL.
    if (ACTQUEUE->isEmpty() && CURRENTTAB != Ctl::ALL) {
        if (onCategoryTab(*this))
            DELETECATEGORY();
        showAllTab(*this);
        refreshList();
        selectListRow(1);
    }

    int row = listRow();
    if (row < 1 || row > ACTQUEUE->count()) {
        row = 1;
        selectListRow(row);
    }
    const IndexRow shown = ACTQUEUE->at(row);
    CURRENTPOINTER = shown.POINTER;
    const QString key = shownKeyOf(shown);
    LETTER = letterOf(key);

    // A record that cannot be read shows as empty fields that name no record, so that
    // nothing typed there can be saved over another entry.
    TROVEL::file().get(CURRENTPOINTER);
    if (failed()) {
        CHECKERROR(QStringLiteral("Can't Select File"));
        TL.clear();
        CURRENTPOINTER = 0;
    }

    // What showing an entry changes: the fields, the letter, the check box.
    displayEntry(*this);
    CURRENTRECORD = TL;
    CURRENTSORTKEY = key;
    CURRENTKEYTYPE = shown.KEYTYPE;
    RECORDCHANGED = 0;
    setSaveEnabled(false);

    if (PENDINGFIND != 0)
        markMatches();
}

void CatalogueWindow::leaveEntry()
{
    const int chosenRow = listRow();
    if (chosenRow < 1 || chosenRow > ACTQUEUE->count())
        return;
    const IndexRow chosen = ACTQUEUE->at(chosenRow);

    // Choosing the row already shown (a letter jump may) keeps to the saved entry.
    const qint64 chosenPosition = chosen.POINTER == CURRENTPOINTER ? 0 : chosen.POINTER;
    NEWSORTKEY = chosenPosition != 0 ? shownKeyOf(chosen) : QString();

    bool save = RECORDCHANGED == 1;
    const qint64 pending = PENDINGADD;
    const bool itemsWereEnabled = isEnabled(Ctl::TRVNEW);
    if (PENDINGADD != 0) {
        if (isBlank(TL.NAME)) {
            DELETEPENDINGADD();
            save = false;
            refreshList();
            if (!selectEntry(*this, chosenPosition, NEWSORTKEY) && ACTQUEUE->count() > 0)
                selectListRow(qMin(chosenRow, ACTQUEUE->count()));
        } else {
            // No longer pending, saved below or not: Add and Copy are there again.
            PENDINGADD = 0;
            setAddCopyButtonsEnabled(true);
            setAddCopyItemsEnabled(true);
        }
    }

    // A save that fails keeps the entry shown with everything typed in it.
    if (save && !storeEntry(*this, chosenPosition, chosenRow)) {
        if (pending != 0) {
            PENDINGADD = pending;
            setAddCopyButtonsEnabled(false);
            setAddCopyItemsEnabled(itemsWereEnabled);
        }
        selectEntry(*this, CURRENTPOINTER, CURRENTSORTKEY);
        NEWSORTKEY.clear();
        return;
    }

    DISPLAYSELECTION();
    NEWSORTKEY.clear();
}

bool CatalogueWindow::keepShownEntry(SaveWhen when)
{
    if (!fileIsOpen())
        return true;
    const bool changed = CURRENTPOINTER != 0
        && (shownFieldsDiffer(TL, CURRENTRECORD) || (when == SaveWhen::Entered && RECORDCHANGED == 1));
    if (PENDINGADD == 0 && !changed)
        return true;
    return saveEntry();
}

bool CatalogueWindow::keepShownEntryOnTabChange()
{
    if (PENDINGADD == 0 && !shownFieldsDiffer(TL, CURRENTRECORD))
        return true;
    const int chosen = sheetValue(Ctl::SHEET) + 31;
    const QString chosenText = tabText(chosen);
    const bool chosenFind = PENDINGFIND != 0 && chosen == PENDINGFIND;
    // The entry is saved on the tab it was shown on, whose list keeps step with the save.
    selectTabNumber(CURRENTTAB);
    if (!keepShownEntry(SaveWhen::Changed))
        return false;
    int target = chosenFind ? PENDINGFIND : int(Ctl::ALL);
    for (int k = 1; !chosenFind && k <= categoryCount(); ++k)
        if (IndexUpkeep::compareKeyText(CATEGORYQUEUE.at(k).CATEGORY, chosenText) == 0)
            target = Ctl::ALL + k;
    selectTabNumber(target);
    return true;
}

bool CatalogueWindow::keepShownEntryOnSortSwitch()
{
    if (PENDINGADD == 0 && !shownFieldsDiffer(TL, CURRENTRECORD))
        return true;
    const quint8 chosen = LISTBYSERIES;
    LISTBYSERIES = chosen ? 0 : 1;
    const bool kept = keepShownEntry(SaveWhen::Changed);
    if (kept)
        LISTBYSERIES = chosen;
    display(Ctl::LISTBYSERIES);
    return kept;
}

void CatalogueWindow::addEntry()
{
    // The entry shown is left first, as choosing another row leaves it.
    if (!keepShownEntry(SaveWhen::Entered))
        return;
    const TrovelRecord shown = TL;
    UNDO.SORTKEY = CURRENTSORTKEY;
    UNDO.KEYTYPE = CURRENTKEYTYPE;
    UNDO.OLDPOINTER = CURRENTPOINTER;
    // On a category tab the new entry belongs to that category.
    TL.clear();
    if (onCategoryTab(*this))
        TL.CATEGORY = CURRENTTEXT;
    if (!addPendingRecord(*this)) {
        TL = shown;
        displayEntry(*this);
        return;
    }
    CURRENTPOINTER = PENDINGADD;
    UNDO.ACTION = 1;
    UNDO.POINTER = CURRENTPOINTER;
    UNDOQUEUE.append(UNDO);
    if (PENDINGFIND == 0)
        setUndoEnabled(true);
}

void CatalogueWindow::copyEntry()
{
    // The copy starts from the entry shown as it stands, which keeps its stored values;
    // only a pending entry, copied while it waits, is saved first.
    if (PENDINGADD != 0 && !keepShownEntry(SaveWhen::Changed))
        return;
    const TrovelRecord shown = TL;
    UNDO.SORTKEY = CURRENTSORTKEY;
    UNDO.KEYTYPE = CURRENTKEYTYPE;
    UNDO.OLDPOINTER = CURRENTPOINTER;
    // The copy is the buffer as it stands, edits included; its stored keys follow them.
    BUILDKEYS();
    if (!addPendingRecord(*this)) {
        TL = shown;
        displayEntry(*this);
        return;
    }
    CURRENTPOINTER = PENDINGADD;
    UNDO.ACTION = 1;
    UNDO.POINTER = CURRENTPOINTER;
    UNDOQUEUE.append(UNDO);
    if (PENDINGFIND == 0)
        setUndoEnabled(true);
    // The menu items come back at once; the buttons wait until the copy is settled.
    setAddCopyItemsEnabled(true);
}

void CatalogueWindow::ADDRECORD()
{
    addPendingRecord(*this);
}

void CatalogueWindow::DELETEPENDINGADD()
{
    if (PENDINGADD == 0)
        return;
    const qint64 pending = PENDINGADD;
    const TrovelRecord buffer = TL;
    KeyedFile &file = TROVEL::file();

    // The pending record is marked deleted already: should removing it fail, it is purged
    // at the next open, so the entry is dropped either way.
    file.begin(1);
    const bool inTransaction = !failed();
    file.get(pending);
    if (!failed())
        file.deleteRecord();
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
    removeIndexedRow(*this, pending, nullptr);
    removeRows(TABQUEUE, pending);
    PENDINGADD = 0;
    setAddCopyButtonsEnabled(true);
    setAddCopyItemsEnabled(true);
    refreshList();
}

void CatalogueWindow::deleteEntry()
{
    const int previousRow = listRow();

    // A pending entry is dropped, with no undo row.
    if (PENDINGADD != 0) {
        DELETEPENDINGADD();
        showAfterRemoval(*this, previousRow);
        return;
    }
    if (CURRENTPOINTER == 0)
        return; // nothing is shown

    // The record is marked deleted as it stands in the file; edits not saved are not
    // written into it. Only when that succeeded does anything else change.
    const qint64 position = CURRENTPOINTER;
    const TrovelRecord typed = TL;
    KeyedFile &file = TROVEL::file();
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

    UNDO.ACTION = 4;
    UNDO.POINTER = position;
    UNDO.SORTKEY = CURRENTSORTKEY;
    UNDO.KEYTYPE = CURRENTKEYTYPE;
    UNDOQUEUE.append(UNDO);

    removeIndexedRow(*this, position, &CURRENTRECORD);
    updateTabList(*this, position, 0);

    if (PENDINGFIND == 0)
        setUndoEnabled(true);
    showAfterRemoval(*this, previousRow);
}

bool CatalogueWindow::saveEntry()
{
    if (PENDINGADD != 0 && isBlank(TL.NAME)) {
        const int previousRow = listRow();
        DELETEPENDINGADD();
        showAfterRemoval(*this, previousRow);
        return true;
    }
    // A save that fails leaves the entry shown as typed, still pending if it was.
    const qint64 pending = PENDINGADD;
    PENDINGADD = 0;
    if (!storeEntry(*this, 0)) {
        PENDINGADD = pending;
        return false;
    }
    RECORDCHANGED = 0;
    DISPLAYSELECTION();
    select(Ctl::TRVLIST);
    return true;
}

void CatalogueWindow::SAVERECORD()
{
    storeEntry(*this, 0);
}

void CatalogueWindow::undo()
{
    if (UNDOQUEUE.isEmpty())
        return;
    const UndoRow u = UNDOQUEUE.at(UNDOQUEUE.count());

    // A row whose undo could not be done stays on the list.
    bool done = true;
    switch (u.ACTION) {
    case 1:
        done = undoAdd(*this, u);
        break;
    case 3: {
        const int below = UNDOQUEUE.count() - 1;
        const bool oldWasPending = below >= 1 && UNDOQUEUE.at(below).ACTION == 1
            && UNDOQUEUE.at(below).POINTER == u.OLDPOINTER;
        done = undoSave(*this, u, oldWasPending);
        break;
    }
    case 4:
        done = undoDelete(*this, u);
        break;
    default:
        break;
    }

    if (done) {
        UNDOQUEUE.remove(UNDOQUEUE.count());
        if (UNDOQUEUE.isEmpty())
            setUndoEnabled(false);
    }
    select(Ctl::TRVLIST);
}

void CatalogueWindow::describe()
{
    DESCRIPTIONWINDOW(shownDisplayKey(*this));
    // Stored whether or not anything changed, also for a pending entry whatever its name.
    if (storeEntry(*this, 0)) {
        RECORDCHANGED = 0;
        DISPLAYSELECTION();
    }
}

void CatalogueWindow::lend()
{
    LIBRARIANWINDOW(shownDisplayKey(*this));
    if (storeEntry(*this, 0)) {
        RECORDCHANGED = 0;
        DISPLAYSELECTION();
    }
}
