#pragma once
// The catalogue window: the program's main window, a view over the catalogue (Catalogue.h),
// which holds the state and carries out the commands. The window declares its controls,
// binds them to the catalogue's state, turns the user's input into the catalogue's
// commands (dispatch) and shows what the catalogue's signals tell. Its files:
//   CatalogueWindow.cpp  the declaration, start-up, dispatch, following the catalogue
//   Layout.cpp           the layout at any size of the window
//   PhotoPanel.cpp       the shown entry's photo below the fields
//   FindWindow.cpp       asking for the find text; marking it in the fields
//   SummaryCommands.cpp  the collection summary and the entry chosen in it
//   Preferences.cpp      how amounts and dates are shown
//   BrowseTable.cpp      the list as a table: its columns, the filter box, the counts
#include "catalogue/Catalogue.h"
#include "ui/Window.h"

#include <QRect>
#include <QSize>
#include <QString>

#include <initializer_list>
#include <map>

class PhotoPanel;
class QLineEdit;
class QTableView;

class CatalogueWindow : public Window, public RowSource {
    Q_OBJECT
public:
    // Control numbers of the window.
    struct Ctl {
        enum : int {
            FILE = 1, FILENEW = 2, FILEOPEN = 3, FILESAVEAS = 4, FILEEXIT = 5,
            TRV = 6, TRVNEW = 7, TRVDUPLICATE = 8, TRVDELETE = 9, TRVSAVE = 10,
            TRVUNDO = 11, TRVFIND = 12,
            JUSTNAMEREPORT = 13, JUSTSERIESREPORT = 14, JUSTCATEGORYREPORT = 15,
            JUSTMANUFREPORT = 16, JUSTYEARREPORT = 17, JUSTLOCATIONREPORT = 18,
            JUSTCUSTOM1REPORT = 19, JUSTCUSTOM2REPORT = 20, JUSTCUSTOM3REPORT = 21,
            NAMEREPORT = 22, NAMEREVIEWREPORT = 23, JUSTVALUEREPORT = 24,
            JUSTLENTTOREPORT = 25, JUSTLENTDATEREPORT = 26, JUSTGIVENTOREPORT = 27,
            JUSTGIVENDATEREPORT = 28,
            HELP = 29, HELPABOUT = 30,
            SHEET = 31, ALL = 32,
            LETTER = 532, A = 533, Z = 558,
            NEW = 559, DUPLICATE = 560, DELETE = 561, SAVE = 562, UNDO = 563, FIND = 564,
            DESCRIPTION = 565, LIBRARIAN = 566,
            ADDPIC = 567, COPYPIC = 568, DELETEPIC = 569, SAVEPIC = 570, UNDOPIC = 571,
            FINDPIC = 572, REVIEWPIC = 573, LIBRARIANPIC = 574,
            TRVLIST = 575, PANELUSE = 576, LISTBYSERIES = 577,
            BEGIN = 578, TL_NAME = 579, TL_CATEGORY = 581, TL_SERIES = 583,
            TL_SERIESNUM = 585, TL_MANUF = 587, TL_CONDITION = 589, TL_ARTIST = 591,
            TL_VALUE = 593, TL_YEAR = 595, TL_LOCATION = 597, TL_PURDATE = 599,
            TL_CUSTOM1 = 601, TL_PURFROM = 603, TL_CUSTOM2 = 605, TL_PURPRICE = 607,
            TL_CUSTOM3 = 609,
            // prompts of the panel
            CATE = 580, S1 = 582, REV = 584, S2 = 586, LEN = 588, S3 = 590, VAL = 592,
            LOC = 594, DATE = 596, COND = 598, CUS1 = 600, PRO = 602, CUS2 = 604,
            DIR = 606, RATE = 608,
            // controls the design leaves unnumbered: the Reports menu and the two help
            // items need a number to be addressed
            HELPCONTENTS = 610, HELPSEARCH = 611, REPORTS = 612,
            // File > Recent Files and its items, the newest first
            FILERECENT = 640, FILERECENT1 = 641, FILERECENT5 = 645,
            // the collection summary: its window and its report
            COLLECTIONSUMMARY = 620, COLLECTIONSUMMARYREPORT = 621,
            // the reports after the summary
            VALUATIONREPORT = 630, CHECKLISTREPORT = 631, INVENTORYREPORT = 632,
            // File menu items beyond the design's: importing and exporting entries
            FILEIMPORT = 650, FILEEXPORT = 651,
            // File > Export, the submenu of Export CSV..., and its other exports
            FILEEXPORTS = 652, FILEEXPORTXLSX = 653, FILEEXPORTWEB = 654,
            // File > Restore Backup...
            FILERESTORE = 660,
            // File > Preferences...
            FILEPREFERENCES = 670,
        };
    };

    static constexpr int RECENTCOUNT = Catalogue::RECENTCOUNT; // File > Recent Files items

    CatalogueWindow();
    ~CatalogueWindow() override;

    // Start-up steps 2 to 8 (the window is open); run() then is the event loop. A file named
    // on the command line is opened in place of the one the settings remember.
    void startUp(const QString &fileToOpen = QString());
    void dispatch(Event event, int control) override;

    // RowSource: the list box shows the catalogue's active list.
    int rowCount() const override;
    QString rowText(int row) const override;

    Catalogue &catalogue() { return catalogue_; }
    const Catalogue &catalogue() const { return catalogue_; }

    QString NAMESTRING; // "'Trovella'" padded to 40, the title's start

    // The shown entry's photo (PhotoPanel.cpp), below the fields.
    PhotoPanel *photoPanel() const { return photoPanel_; }
    int listRow() const; // the list box's selected row, 0 for none

    // The commands that open a window of their own before the catalogue acts.
    void findEntries();        // GETFINDSTRING, then the catalogue's search
    void GETFINDSTRING();      // FindWindow.cpp: asks for FINDSTRING and IGNORECASE
    void describe();           // the description window, then the entry stored
    void lend();               // the librarian window, then the entry stored
    void showSummary();        // SummaryCommands.cpp: an entry chosen in it is shown
    void runReport(int control); // the entry kept, the report run, the file opened again
    void choosePreferences();  // Preferences.cpp: how amounts and dates look
    bool exitWithoutSaving();  // asked when the entry could not be saved on the way out

    // Layout.cpp
    static QSize smallestSize();   // dialog units of the client area: the declared layout
    void rememberDeclaredPlaces(); // after the declaration; sets the minimum size
    void layOut();                 // places the controls for the window's present size

    // BrowseTable.cpp
    QTableView *tableView() const; // the list box, shown as the catalogue's table
    QLineEdit *filterBox() const { return filterBox_; }
    void focusFilter(); // Ctrl+L or "/": the cursor in the filter box

private:
    Catalogue catalogue_; // before the controls bound to its state
    struct CategoryRows : RowSource {
        explicit CategoryRows(const Queue<CategoryRow> &q) : queue(q) {}
        int rowCount() const override { return queue.count(); }
        QString rowText(int row) const override { return queue.at(row).CATEGORY; }
        const Queue<CategoryRow> &queue;
    };
    CategoryRows categoryRows_{catalogue_.lists().CATEGORYQUEUE()};
    std::map<int, QRect> declaredPlaces_;   // Layout.cpp: dialog units, -1 a natural size
    QSize laidOutFor_{-1, -1};              // the room beyond the smallest size laid out for
    PhotoPanel *photoPanel_ = nullptr; // a child of the window's widgets
    // The list box's rows as the catalogue's table shows them.
    struct TableOfEntries : TableRows {
        explicit TableOfEntries(EntryTable &t) : table(t) {}
        QAbstractItemModel *tableModel() override { return &table; }
        int listRowAt(int row) const override { return table.listRow(row); }
        int tableRowOf(int row) const override { return table.tableRow(row); }
        EntryTable &table;
    };
    TableOfEntries tableRows_{catalogue_.table()};
    QLineEdit *filterBox_ = nullptr;
    bool restoringColumns_ = false;
    bool countsPending_ = false;

    // BrowseTable.cpp
    void setUpTable();  // after the declaration: filter box, column menu, keys
    void placeFilter(); // above the table, after every layout
    void filterChanged(const QString &text);
    void columnsChanged(); // the header's shown columns are the ones filtered
    void restoreColumns(); // the columns, widths and order the collection last had
    void keepColumns();
    void showCaptions(); // the collection's captions of its custom fields
    void countsLater();
    void showCounts(); // entries shown, of how many, and their value

    // What the catalogue's signals tell, shown.
    void followCatalogue();
    void displayEntry();       // the controls that show the entry, and its photo
    void refreshList();        // the list's rows changed: read again, the selection kept
    void showRecentFiles();    // the Recent Files items as the catalogue lists them
    void markMatches();        // FindWindow.cpp: the find text marked in the fields
    void enableCommand(Catalogue::Command command, bool on);
    void enableControls(bool on, std::initializer_list<int> controls);
};

// The catalogue window procedure: opens the window, runs it until Exit, closes the file.
// `fileToOpen`, when given, is opened (and remembered) instead of the last file.
void DISPLAYTROVEL(const QString &fileToOpen = QString());

// The help file the program names ("TRV.HLP"); the Help menu shows it.
void nameHelpFile(const QString &file);
QString namedHelpFile();
