#pragma once
// The catalogue window: the program's main window and the routines that work on its
// state. The class is one window; its routines live in one file per concern:
//   CatalogueWindow.cpp  declaration of the window, start-up, event loop, enabled states
//   Layout.cpp           the layout at any size of the window
//   FileCommands.cpp     OPENTROVEL, Create / Open / Save File As, the settings file
//   ImportExport.cpp     Import (CSV, Tellico) and File > Export (CSV, .xlsx)
//   EntryIndex.cpp       display keys, ALLQUEUE/TABQUEUE/CATEGORYQUEUE, tabs, letters, sort
//   Editing.cpp          showing an entry, Add, Copy, Delete, Save, Undo
//   Find.cpp             the find command and marking its matches
//   SummaryCommands.cpp  the collection summary and showing an entry chosen in it
#include "core/Queue.h"
#include "ui/Window.h"
#include "core/Trovel.h"
#include "EntryLists.h"
#include "ShownEntry.h"
#include "UndoHistory.h"

#include <QRect>
#include <QSize>
#include <QString>

#include <initializer_list>
#include <map>

class PhotoPanel;

class CatalogueWindow : public Window, public RowSource {
    Q_OBJECT
public:
    // Control numbers of the window.
    struct Ctl {
        enum : int {
            FILE = 1,
            FILENEW = 2,
            FILEOPEN = 3,
            FILESAVEAS = 4,
            FILEEXIT = 5,
            TRV = 6,
            TRVNEW = 7,
            TRVDUPLICATE = 8,
            TRVDELETE = 9,
            TRVSAVE = 10,
            TRVUNDO = 11,
            TRVFIND = 12,
            JUSTNAMEREPORT = 13,
            JUSTSERIESREPORT = 14,
            JUSTCATEGORYREPORT = 15,
            JUSTMANUFREPORT = 16,
            JUSTYEARREPORT = 17,
            JUSTLOCATIONREPORT = 18,
            JUSTCUSTOM1REPORT = 19,
            JUSTCUSTOM2REPORT = 20,
            JUSTCUSTOM3REPORT = 21,
            NAMEREPORT = 22,
            NAMEREVIEWREPORT = 23,
            JUSTVALUEREPORT = 24,
            JUSTLENTTOREPORT = 25,
            JUSTLENTDATEREPORT = 26,
            JUSTGIVENTOREPORT = 27,
            JUSTGIVENDATEREPORT = 28,
            HELP = 29,
            HELPABOUT = 30,
            SHEET = 31,
            ALL = 32,
            LETTER = 532,
            A = 533,
            Z = 558,
            NEW = 559,
            DUPLICATE = 560,
            DELETE = 561,
            SAVE = 562,
            UNDO = 563,
            FIND = 564,
            DESCRIPTION = 565,
            LIBRARIAN = 566,
            ADDPIC = 567,
            COPYPIC = 568,
            DELETEPIC = 569,
            SAVEPIC = 570,
            UNDOPIC = 571,
            FINDPIC = 572,
            REVIEWPIC = 573,
            LIBRARIANPIC = 574,
            TRVLIST = 575,
            PANELUSE = 576,
            LISTBYSERIES = 577,
            BEGIN = 578,
            TL_NAME = 579,
            TL_CATEGORY = 581,
            TL_SERIES = 583,
            TL_SERIESNUM = 585,
            TL_MANUF = 587,
            TL_CONDITION = 589,
            TL_ARTIST = 591,
            TL_VALUE = 593,
            TL_YEAR = 595,
            TL_LOCATION = 597,
            TL_PURDATE = 599,
            TL_CUSTOM1 = 601,
            TL_PURFROM = 603,
            TL_CUSTOM2 = 605,
            TL_PURPRICE = 607,
            TL_CUSTOM3 = 609,
            // prompts of the panel
            CATE = 580,
            S1 = 582,
            REV = 584,
            S2 = 586,
            LEN = 588,
            S3 = 590,
            VAL = 592,
            LOC = 594,
            DATE = 596,
            COND = 598,
            CUS1 = 600,
            PRO = 602,
            CUS2 = 604,
            DIR = 606,
            RATE = 608,
            // controls the design leaves unnumbered: the Reports menu and the two help
            // items need a number to be addressed
            HELPCONTENTS = 610,
            HELPSEARCH = 611,
            REPORTS = 612,
            // File > Recent Files and its items, the newest first
            FILERECENT = 640,
            FILERECENT1 = 641,
            FILERECENT5 = 645,
            // the collection summary: its window and its report
            COLLECTIONSUMMARY = 620,
            COLLECTIONSUMMARYREPORT = 621,
            // the reports after the summary
            VALUATIONREPORT = 630,
            CHECKLISTREPORT = 631,
            INVENTORYREPORT = 632,
            // File menu items beyond the design's: importing and exporting entries
            FILEIMPORT = 650, FILEEXPORT = 651,
            // File > Export, the submenu of Export CSV..., and its other exports
            FILEEXPORTS = 652, FILEEXPORTXLSX = 653,
            // File > Restore Backup...
            FILERESTORE = 660,
            // File > Preferences...
            FILEPREFERENCES = 670,
        };
    };

    static constexpr int RECENTCOUNT = 5; // collections File > Recent Files lists

    CatalogueWindow();
    ~CatalogueWindow() override;

    // Start-up steps 2 to 8 (the window is open); run() then is the event loop. A file named
    // on the command line is opened in place of the one the settings remember.
    void startUp(const QString &fileToOpen = QString());
    void dispatch(Event event, int control) override;

    // RowSource: the list box shows the active list.
    int rowCount() const override;
    QString rowText(int row) const override;

    // ---- window state ----
    QString TROVELFILE;        // string 100
    QString CHANGEFILE;        // string 80
    QString NAMESTRING;        // "'Trovella'" padded to 40
    qint16 SHEET = 1;
    qint16 CURRENTTAB = Ctl::ALL;
    QString CURRENTTEXT;       // string 24
    qint32 LETTER = 0;
    quint8 LISTBYSERIES = 0;
    QString NEWSORTKEY;        // the display key of the row just chosen
    qint16 PENDINGFIND = 0;
    QString FINDSTRING;        // string 20
    quint8 IGNORECASE = 0;

    // CURRENTPOINTER, CURRENTRECORD, RECORDCHANGED, PENDINGADD and the rest of the entry shown.
    const ShownEntry &shownEntry() const { return shown_; }
    // ALLQUEUE, TABQUEUE, CATEGORYQUEUE and the active list ACTQUEUE.
    const EntryLists &lists() const { return lists_; }
    // UNDOQUEUE; its can-undo state enables the Undo button and menu item.
    const UndoHistory &undoHistory() const { return undoHistory_; }
    // While the find tab is shown (PENDINGFIND) Undo is not offered.
    void holdUndo(bool held) { undoHistory_.setHeld(held); }

    // The shown entry's photo (PhotoPanel.cpp), below the fields.
    PhotoPanel *photoPanel() const { return photoPanel_; }

    // ACT:SORTKEY of a row of the active list.
    const QString &shownKeyOf(const IndexRow &row) const { return lists_.shownKeyOf(row); }

    // ---- routines ----
    // FileCommands.cpp
    void OPENTROVEL();
    // The parts of OPENTROVEL around the open itself: the view set back to its start (ALL
    // tab, name order, no category or find tab, no undo), then the open file's index,
    // tabs and first entry shown.
    void startViewAfresh();
    void showFileFromStart();
    void createNewFile();
    void openDifferentFile();
    void saveFileAs();
    void openFile(const QString &path); // closes the open file and opens this one
    // File > Restore Backup...: the backups of the open collection, newest first; the one
    // chosen is copied beside the collection as a new file, which is then opened.
    void restoreBackup();
    // File > Preferences... (Preferences.cpp): how amounts and dates look, saved and shown.
    void choosePreferences();
    void openRecentFile(int place);     // 1 the newest; a file no longer there is dropped
    void rememberRecentFile(const QString &path);
    void showRecentFiles();             // the Recent Files items as the settings list them
    // Where file dialogs start: the open collection's folder, else the home folder.
    QString dialogFolder() const;
    bool fileIsOpen() const;   // false after a cancelled Create a New File
    // Waits for the full check of the file just opened; damage found is told, with the
    // repair offered.
    void watchFullCheck();
    // ImportExport.cpp: File > Import... and File > Export (CSV, spreadsheet)
    void importEntries();
    void exportEntries();
    void exportSpreadsheet();
    // Saves the entry being edited, as what the file holds is imported into or exported;
    // false when it cannot be saved.
    bool entrySavedFirst();
    // True when a file is open; otherwise tells the user why the command does nothing.
    bool requireFile();
    // EntryIndex.cpp
    void BUILDKEYS();
    void buildIndex(bool withCategories); // the reading part of OPENTROVEL and the sort switch
    void INSERTQUEUE();
    void DELETEQUEUE();
    void BUILDTABQUEUE();
    void INSERTCATEGORY();
    void RENAMECATEGORIES();
    void DELETECATEGORY();
    void SELECTCURRENTENTRY();
    void tabChange();
    void letterJump();
    void switchSortOrder();
    void makeActive(EntryLists::List list, ShownKey shows);
    // Editing.cpp
    void DISPLAYSELECTION();
    void leaveEntry();
    void addEntry();
    void copyEntry();
    void ADDRECORD();
    void DELETEPENDINGADD();
    void deleteEntry();
    bool saveEntry();          // false when the save failed (the entry stays as typed)
    void SAVERECORD();
    // What leaving the shown entry does before a command takes the window elsewhere: a
    // pending entry with a blank name is dropped, one with a name is saved, and any other
    // entry is saved when a field it shows differs from the file's (SaveWhen::Changed) or also
    // when it was entered (SaveWhen::Entered, as choosing another row does). False when a
    // save failed: the entry is still shown as typed, and the command does not go on.
    enum class SaveWhen { Changed, Entered };
    bool keepShownEntry(SaveWhen when);
    // The same for a tab change (the tab chosen is found again after the save, which may
    // have added a category before it) and for the sort switch (the entry is saved in the
    // order the list still has); on failure the tab or the check box goes back.
    bool keepShownEntryOnTabChange();
    bool keepShownEntryOnSortSwitch();
    void undo();
    void describe();           // Description button: the window, then SAVERECORD
    void lend();               // Librarian button: the window, then SAVERECORD
    // Find.cpp
    void findEntries();
    void markMatches();
    void GETFINDSTRING();      // FindWindow.cpp: asks for FINDSTRING and IGNORECASE
    // SummaryCommands.cpp
    void showSummary();        // the summary window; an entry chosen in it is shown
    // Shows the entry at a record position as if its row had been chosen (the entry shown
    // is left first, saved when it was edited); on the ALL tab when the tab shown lacks it.
    // False when no list holds it.
    bool showEntryAt(qint64 position);
    // Layout.cpp
    static QSize smallestSize();   // dialog units of the client area: the declared layout
    void rememberDeclaredPlaces(); // after the declaration; sets the minimum size
    void layOut();                 // places the controls for the window's present size
    // CatalogueWindow.cpp
    void runReport(int control);
    bool exitWithoutSaving();  // asked when the entry could not be saved on the way out
    void setSaveEnabled(bool on);
    void setAddCopyButtonsEnabled(bool on);
    void setAddCopyItemsEnabled(bool on);
    int categoryCount() const { return lists_.categoryCount(); }
    bool tabExists(int number) const;
    QString tabText(int number) const;
    void setTabText(int number, const QString &text);
    void createTab(int number);        // as the last tab, visible
    void destroyTab(int number);
    void selectTabNumber(int number);  // selects the tab and sets SHEET
    int listRow() const;               // the list box's selected row, 0 for none
    void selectListRow(int row);
    void refreshList();

private:
    EntryLists lists_;
    ShownEntry shown_;
    struct CategoryRows : RowSource {
        explicit CategoryRows(const Queue<CategoryRow> &q) : queue(q) {}
        int rowCount() const override { return queue.count(); }
        QString rowText(int row) const override { return queue.at(row).CATEGORY; }
        const Queue<CategoryRow> &queue;
    };
    CategoryRows categoryRows_{lists_.CATEGORYQUEUE()};
    std::map<int, QRect> declaredPlaces_;   // Layout.cpp: dialog units, -1 a natural size
    QSize laidOutFor_{-1, -1};              // the room beyond the smallest size laid out for
    bool fileOpen_ = false;
    UndoHistory undoHistory_;
    PhotoPanel *photoPanel_ = nullptr; // a child of the window's widgets

    void enableControls(bool on, std::initializer_list<int> controls);
    void offerUndo(bool on); // the Undo button and menu item

    // EntryIndex.cpp: the tabs and the list box after one entry changed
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

    // Editing.cpp
    void displayEntry();                 // the controls that show the entry
    void showAfterRemoval(int previousRow);
    void showPending();                  // PENDINGADD as the last row of the active list
    bool addPendingRecord();             // ADDRECORD; false when the file refused it
    // Add and Copy after the record buffer holds the new entry: its pending record and
    // its undo row; on failure the buffer goes back to `shown`.
    bool addPendingEntry(const TrovelRecord &shown);
    // SAVERECORD. `chosen` is the position of the row the user has just chosen (0: none),
    // `chosenRow` where it stood; that row is selected afterwards, else the saved entry's.
    // False when nothing was stored: the file is then as it was, the index unchanged, and
    // the record buffer holds what the user typed.
    bool storeEntry(qint64 chosen, int chosenRow = 0);
    bool undoSave(const UndoRow &u, bool oldWasPending);
    bool undoDelete(const UndoRow &u);
    bool undoAdd(const UndoRow &u);
    QString shownDisplayKey() const;     // as the detail windows show it in their titles
};

// The catalogue window procedure: opens the window, runs it until Exit, closes the file.
// `fileToOpen`, when given, is opened (and remembered) instead of the last file.
void DISPLAYTROVEL(const QString &fileToOpen = QString());

// The help file the program names ("TRV.HLP"); the Help menu shows it.
void nameHelpFile(const QString &file);
QString namedHelpFile();
