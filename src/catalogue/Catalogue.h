#pragma once
// The catalogue without its window: the open collection file, its entry lists
// (EntryLists), the entry shown (ShownEntry) and the undo list (UndoHistory), and every
// command that works on them. Nothing here knows a widget (Qt Core only): the catalogue
// window (src/cataloguewindow) is a view over it, and the tests drive it without one.
//
// The view binds its controls to the catalogue's state: the entry fields to entry(), the
// Sort by Series check box to LISTBYSERIES, the letter buttons to LETTER and the sheet to
// SHEET. It calls the commands below when the user acts, and follows the signals: which
// rows of the list changed (EntryLists' signals, on the active list), which row is
// selected, that the entry shown is to be displayed again, the tabs made, removed, renamed
// and selected, which commands are offered, and where the focus goes. Messages, questions
// and file dialogs go through the dialog service (core/Dialogs.h), as everywhere.
//
// The routines live in one file per concern:
//   Catalogue.cpp     the state the view shows: tabs, the selected row, commands offered
//   FileCommands.cpp  OPENTROVEL, Create / Open / Save File As, Recent Files, Restore Backup
//   EntryIndex.cpp    reading the index, categories and their tabs, tab change, letters, sort
//   Editing.cpp       showing an entry, leaving it, Add, Copy, Delete, Save, Undo, photos
//   Find.cpp          the find command's search
//   ImportExport.cpp  Import (CSV, Tellico) and Export (CSV, .xlsx, web catalogue)
#include "EntryLists.h"
#include "EntryTable.h"
#include "ShownEntry.h"
#include "UndoHistory.h"

#include "core/Photos.h"
#include "core/Trovel.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <vector>

class Catalogue : public QObject {
    Q_OBJECT
public:
    // The tab numbers of the sheet: ALL, then one per category (ALL + 1, ...), then the
    // find tab while there is one.
    static constexpr int ALLTAB = 32;
    static constexpr int RECENTCOUNT = 5; // collections File > Recent Files lists

    // The commands whose offer changes with the catalogue's state.
    enum class Command {
        Save,            // the Save button and menu item
        Undo,            // the Undo button and menu item
        AddCopyButtons,  // the Add and Copy buttons
        AddCopyItems,    // the Add and Copy menu items
    };
    Q_ENUM(Command)
    // Where the catalogue moves the focus.
    enum class Focus { List, Name };
    Q_ENUM(Focus)

    explicit Catalogue(QObject *parent = nullptr);
    // Waits for a backup copy still being made, and closes the file as it stands.
    ~Catalogue() override;

    // ---- the catalogue's state, in the design's names ----
    QString TROVELFILE;        // string 100: the collection file
    QString CHANGEFILE;        // string 80: the last Save File As target
    qint16 SHEET = 1;          // ordinal of the tab chosen last
    qint16 CURRENTTAB = ALLTAB; // the tab whose list is shown
    QString CURRENTTEXT;       // string 24: its text
    qint32 LETTER = 0;         // the letter button of the entry shown (1 A ... 26 Z)
    quint8 LISTBYSERIES = 0;   // the list by series, else by name
    QString NEWSORTKEY;        // the display key of the row just chosen
    qint16 PENDINGFIND = 0;    // the find tab's number, 0 for none
    QString FINDSTRING;        // string 20: what find looks for
    quint8 IGNORECASE = 0;

    // The entry shown, as the user edits it: what the fields are bound to.
    TrovelRecord &entry() { return TL; }
    const TrovelRecord &entry() const { return TL; }
    // The open collection file.
    KeyedFile &file() { return TROVEL::file(); }
    // CURRENTPOINTER, CURRENTRECORD, RECORDCHANGED, PENDINGADD and the rest of the entry shown.
    const ShownEntry &shownEntry() const { return shown_; }
    // ALLQUEUE, TABQUEUE, CATEGORYQUEUE and the active list ACTQUEUE; its signals tell
    // which rows of the active list change.
    const EntryLists &lists() const { return lists_; }
    // The active list as a table: its columns, sort and filter (a view shows it).
    EntryTable &table() { return table_; }
    const EntryTable &table() const { return table_; }
    // The captions the open collection gives its custom fields (Stock #, Custom1, Custom2).
    const FieldCaptions &captions() const { return captions_; }
    // UNDOQUEUE; its can-undo state is offered as Command::Undo.
    const UndoHistory &undoHistory() const { return undoHistory_; }

    bool fileIsOpen() const { return fileOpen_; } // false after a cancelled Create a New File
    // True when a file is open; otherwise tells the user why the command does nothing.
    bool requireFile();
    // Where file dialogs start: the open collection's folder, else the home folder.
    QString dialogFolder() const;
    // The Recent Files list: absolute paths, the newest first.
    QStringList recentFiles() const;
    // Reads the images an import's photo column names (decoding needs Qt Gui, which the
    // catalogue does without); without one that column is skipped.
    void setPhotoReader(std::function<PreparedPhoto(const QString &, const QString &)> reader);

    // ---- what the view shows ----
    bool isEnabled(Command command) const { return enabled_[int(command)]; }
    int selectedRow() const { return selectedRow_; } // of the active list, 0 for none
    // ACT:SORTKEY of a row of the active list.
    const QString &shownKeyOf(const IndexRow &row) const { return lists_.shownKeyOf(row); }
    // The display key of the entry shown, as the detail windows show it in their titles.
    QString shownDisplayKey() const;
    // The tabs of the sheet, in order, and the one selected.
    int categoryCount() const { return lists_.categoryCount(); }
    bool tabExists(int number) const;
    QString tabText(int number) const;
    std::vector<int> tabNumbers() const;
    int selectedTab() const { return selectedTab_; }
    int sheetValue() const; // the selected tab's ordinal, 1 the first
    // The find text as the search compares it: as typed, upper-cased under no case.
    QString searchedText() const;

    // ---- commands (FileCommands.cpp) ----
    // Opens the file named by TROVELFILE and shows it from the start.
    void OPENTROVEL();
    void createNewFile();
    void openDifferentFile();
    void saveFileAs();
    void openFile(const QString &path); // closes the open file and opens this one
    void openRecentFile(int place);     // 1 the newest; a file no longer there is dropped
    // File > Restore Backup...: the backups of the open collection, newest first; the one
    // chosen is copied beside the collection as a new file, which is then opened.
    void restoreBackup();
    // The start-up's open: the file named, else the one the settings remember.
    void openAtStart(const QString &fileToOpen);

    // The display keys of the entry shown (NAMEKEY, SERIESKEY) made from its fields.
    void BUILDKEYS();

    // ---- commands (EntryIndex.cpp, Editing.cpp, Find.cpp, ImportExport.cpp) ----
    // The user chose row `row` of the list (or a letter jump did): the entry shown is
    // left, saved when it was entered, and the chosen one shown.
    void chooseRow(int row);
    // The user chose the tab at ordinal `ordinal`: the entry shown is kept, then the tab's
    // list shown.
    void chooseTab(int ordinal);
    // The letter button `letter` (1 A ... 26 Z): the first row at or after it is chosen.
    void chooseLetter(qint32 letter);
    // The Sort by Series check box was clicked: LISTBYSERIES holds what it now shows.
    void sortOrderChosen();
    // A field of the entry was entered: Save is offered (not on the find tab).
    void fieldEntered();
    void addEntry();
    void copyEntry();
    void deleteEntry();
    bool saveEntry();          // false when the save failed (the entry stays as typed)
    void undo();
    // After the description or librarian window: the entry is stored as it stands, changed
    // or not, also a pending one whatever its name, and shown again.
    void storeDetails();
    // Searches the file for FINDSTRING (IGNORECASE) and lists what it found on the find
    // tab; a blank FINDSTRING does nothing.
    void findEntries();
    // File > Import... and File > Export (CSV, spreadsheet, web catalogue)
    void importEntries();
    void exportEntries();
    void exportSpreadsheet();
    void exportWebCatalogue();
    // Shows the entry at a record position as if its row had been chosen (the entry shown
    // is left first, saved when it was edited); on the ALL tab when the tab shown lacks it.
    // False when no list holds it.
    bool showEntryAt(qint64 position);
    // The shown entry's main photo: stored (after a question when it replaces one) or
    // removed (after a question). `from` names the image in the question.
    void storePhoto(const PreparedPhoto &prepared, const QString &from);
    void removePhoto();

    // What leaving the shown entry does before a command takes the window elsewhere: a
    // pending entry with a blank name is dropped, one with a name is saved, and any other
    // entry is saved when a field it shows differs from the file's (SaveWhen::Changed) or also
    // when it was entered (SaveWhen::Entered, as choosing another row does). False when a
    // save failed: the entry is still shown as typed, and the command does not go on.
    enum class SaveWhen { Changed, Entered };
    bool keepShownEntry(SaveWhen when);

signals:
    // The fields, the letter buttons, the Sort by Series check box and the photo are to
    // show the entry again.
    void entryShown();
    // The entry shown is a find result: its fields mark the find text.
    void findTextToMark();
    // Only the Sort by Series check box is to show LISTBYSERIES again.
    void sortOrderShown();
    // The entry shown has another photo, or none now.
    void photoChanged();
    // The rows of the active list changed (read them again); the selected row follows.
    void listChanged();
    void rowSelected(int row);           // 0: no row
    void tabCreated(int number);         // as the last tab, without text yet
    void tabRemoved(int number);
    void tabTextChanged(int number, const QString &text);
    void tabSelected(int number);
    void categoriesChanged();            // the category field's choices (CATEGORYQUEUE)
    void commandEnabled(Catalogue::Command command, bool enabled);
    void focusWanted(Catalogue::Focus focus);
    void fileNamed(const QString &path); // the file OPENTROVEL opens, whether or not it opens
    void recentFilesChanged();
    void captionsChanged(); // captions() of the file opened
    // Asked for as a user's command would be, once the command that asks has ended: Create
    // a New File (no file could be opened), and a tab change to the tab now selected (the
    // find tab went).
    void newFileWanted();
    void tabChangeWanted();

private:
    // Catalogue.cpp: the view's state
    void setEnabled(std::initializer_list<Command> commands, bool on);
    void setSaveEnabled(bool on) { setEnabled({Command::Save}, on); }
    void setAddCopyButtonsEnabled(bool on) { setEnabled({Command::AddCopyButtons}, on); }
    void setAddCopyItemsEnabled(bool on) { setEnabled({Command::AddCopyItems}, on); }
    void setTabText(int number, const QString &text);
    void createTab(int number);        // as the last tab
    void destroyTab(int number);       // the tab to its right is selected when it was
    void selectTabNumber(int number);  // selects the tab and sets SHEET
    void selectListRow(int row);       // 0 or a row outside the list: none
    // The list shown again after its rows changed: the same row number stays selected
    // while there still is one.
    void refreshList();
    void displayEntry();               // the controls that show the entry

    // FileCommands.cpp
    // The parts of OPENTROVEL around the open itself: the view set back to its start (ALL
    // tab, name order, no category or find tab, no undo), then the open file's index,
    // tabs and first entry shown.
    void startViewAfresh();
    void showFileFromStart();
    void rememberRecentFile(const QString &path);
    // Waits for the full check of the file just opened; damage found is told, with the
    // repair offered.
    void watchFullCheck();

    // EntryIndex.cpp
    void buildIndex(bool withCategories); // the reading part of OPENTROVEL and the sort switch
    void BUILDTABQUEUE();
    void INSERTCATEGORY();
    void RENAMECATEGORIES();
    void DELETECATEGORY();
    void tabChange();
    void switchSortOrder();
    void makeActive(EntryLists::List list, ShownKey shows);
    void refreshCategoryChoices();
    ShownKey orderKey() const;  // the field the list shows in the current sort order
    bool onFindTab() const;     // the find tab is the tab shown
    bool onCategoryTab() const; // a category tab is the tab shown
    // Brings the current tab's list up to date after the entry at `removed` left ALLQUEUE
    // and the one in the record buffer at `inserted` joined it (0: none). A category tab is
    // rebuilt; the find tab drops the removed row and lists the inserted one in its place.
    void updateTabList(qint64 removed, qint64 inserted);
    // After a category tab was inserted before the current one, selects the tab that now
    // carries the current tab's text, so the window stays on its category.
    void followCurrentTab();
    void dropFindTab();         // Undo comes back when there is something to undo
    void showAllTab();          // ALLQUEUE active; the selected row is the caller's
    // Selects the row of `position` (looked for first at and beside row `near`), else the
    // first row showing `displayKey`. False when neither is in the active list (the
    // selection then stays).
    bool selectEntry(qint64 position, const QString &displayKey, int near = 0);
    // The same as keepShownEntry for a tab change (the tab chosen is found again after the
    // save, which may have added a category before it) and for the sort switch (the entry
    // is saved in the order the list still has); on failure the tab or the check box goes
    // back.
    bool keepShownEntryOnTabChange();
    bool keepShownEntryOnSortSwitch();
    void holdUndo(bool held) { undoHistory_.setHeld(held); } // while the find tab is shown

    // ImportExport.cpp: saves the entry being edited, as what the file holds is imported
    // into or exported; false when it cannot be saved.
    bool entrySavedFirst();

    // Editing.cpp
    void DISPLAYSELECTION();
    void leaveEntry();
    void DELETEPENDINGADD();
    void showAfterRemoval(int previousRow);
    void showPending();                  // PENDINGADD as the last row of the active list
    bool addPendingRecord();             // false when the file refused it
    // Add and Copy after the record buffer holds the new entry: its pending record and
    // its undo row; on failure the buffer goes back to `shown`.
    bool addPendingEntry(const TrovelRecord &shown);
    // The entry shown stored as a new version. `chosen` is the position of the row the
    // user has just chosen (0: none), `chosenRow` where it stood; that row is selected
    // afterwards, else the saved entry's. False when nothing was stored: the file is then
    // as it was, the index unchanged, and the record buffer holds what the user typed.
    bool storeEntry(qint64 chosen, int chosenRow = 0);
    bool undoSave(const UndoRow &u, bool oldWasPending);
    bool undoDelete(const UndoRow &u);
    bool undoAdd(const UndoRow &u);

    EntryLists lists_;
    EntryTable table_{lists_, TROVEL::file()};
    FieldCaptions captions_;
    ShownEntry shown_;
    UndoHistory undoHistory_;
    bool fileOpen_ = false;
    bool enabled_[4] = {true, true, true, true}; // by Command, as the controls start
    int selectedRow_ = 0;
    struct SheetTab {
        int number;
        QString text;
    };
    std::vector<SheetTab> tabs_;        // the sheet's tabs in order, ALL first
    int selectedTab_ = ALLTAB;
    std::function<PreparedPhoto(const QString &, const QString &)> photoReader_;
};
