/*
 * Builds the main window and carries traffic both ways between its controls and the catalogue. The
 * constructor gathers the menus and controls in one list, binds the fields to the catalogue's
 * entry record, declares them, and then connects the catalogue's signals. From there user events
 * arrive in dispatch, which calls the catalogue or opens another window, and the catalogue answers
 * with signals whose handlers redisplay, select or enable controls. The two halves meet through
 * control numbers, several of which are used as ranges, so their order matters. DISPLAYTROVEL runs
 * the whole: open, start up, event loop, close.
 */
#include "CatalogueWindow.h"
#include "PhotoPanel.h"

#include "core/Backups.h"
#include "core/Dialogs.h"
#include "print/PhotoImage.h"
#include "reports/Reports.h"
#include "ui/TerminationSignals.h"
#include "windows/DetailWindows.h"

#include <QDir>
#include <QWidget>

namespace {

// Empty until startUp names the file; dispatch reads it back through namedHelpFile for both help
// commands.
QString helpFileName;

using C = CatalogueWindow::Ctl;

WindowSpec catalogueSpec()
{
    WindowSpec spec;
    spec.font = FontSpec{QStringLiteral("MS Sans Serif"), 8, false, false, QColor()};
    spec.iconName = QStringLiteral("trovella.ico");
    spec.maximized = true;
    spec.resizable = true;
    spec.systemMenu = true;
    spec.mainWindow = true;
    // setStatus counts these zones from 1, so showCounts writes the entries to zone 2 and the
    // value to zone 3. A zone put in before them would shift both.
    spec.statusZones = {-1, 90, 110}; // messages; entries shown; their value
    return spec;
}

ControlDecl menu(int number, const char *label, const char *text)
{
    return ControlDecl(number, QLatin1String(label), ControlKind::Menu).text(QLatin1String(text));
}

ControlDecl item(int number, const char *label, int parent, const char *text)
{
    return ControlDecl(number, QLatin1String(label), ControlKind::Item).in(parent).text(QLatin1String(text));
}

ControlDecl separator(int parent)
{
    return ControlDecl(0, QString(), ControlKind::Separator).in(parent);
}

ControlDecl prompt(int number, const char *label, const char *text, int x, int y)
{
    return ControlDecl(number, QLatin1String(label), ControlKind::Prompt, {x, y, -1, 12})
        .text(QLatin1String(text));
}

// The field is taken by non-const reference because the control is bound to the string itself, not
// to a copy: what is typed belongs to the record, and the string has to outlive the control.
ControlDecl entry(int number, const char *label, QRect at, const char *picture, QString &field)
{
    return ControlDecl(number, QLatin1String(label), ControlKind::Entry, at)
        .picture(QLatin1String(picture))
        .bind(field);
}

// Buttons are 25 units square in one row at y 20, so x values 25 apart make them touch, as NEW at
// 205 and DUPLICATE at 230 do.
ControlDecl iconButton(int number, const char *label, int x, const char *icon, const char *tip)
{
    return ControlDecl(number, QLatin1String(label), ControlKind::Button, {x, 20, 25, 25})
        .icon(QLatin1String(icon))
        .tip(QLatin1String(tip))
        .font(FontSpec{QStringLiteral("MS Sans Serif"), 5, false, false, QColor()});
}

} // namespace

void nameHelpFile(const QString &file) { helpFileName = file; }

QString namedHelpFile() { return helpFileName; }

// The order of the steps counts. The controls are declared first, since the alert keys, the table
// set-up and the photo panel all refer to them by number; followCatalogue comes last, when
// everything its handlers touch exists.
CatalogueWindow::CatalogueWindow()
    : Window(catalogueSpec())
{
    // The quoted name has 10 characters, so 30 blanks follow it; the title set on fileNamed puts
    // the path in brackets after them.
    NAMESTRING = QStringLiteral("'Trovella'").leftJustified(40, QLatin1Char(' '));
    TrovelRecord &TL = catalogue_.entry(); // the entry shown, as the fields edit it

    std::vector<ControlDecl> c;

    // Menu bar.
    c.push_back(menu(C::FILE, "?FILE", "&File"));
    c.push_back(item(C::FILENEW, "?FILENEW", C::FILE, "&Create New File...").key(QStringLiteral("Ctrl+N")));
    c.push_back(item(C::FILEOPEN, "?FILEOPEN", C::FILE, "&Open Existing File ...").key(QStringLiteral("Ctrl+O")));
    c.push_back(item(C::FILESAVEAS, "?FILESAVEAS", C::FILE, "&Save File As ...").key(QStringLiteral("Ctrl+Shift+S")));
    c.push_back(item(C::FILERESTORE, "?FILERESTORE", C::FILE, "Restore &Backup..."));
    c.push_back(separator(C::FILE));
    c.push_back(item(C::FILEIMPORT, "?FILEIMPORT", C::FILE, "&Import..."));
    c.push_back(ControlDecl(C::FILEEXPORTS, QStringLiteral("?FILEEXPORTS"), ControlKind::Menu)
                    .in(C::FILE)
                    .text(QStringLiteral("&Export")));
    c.push_back(item(C::FILEEXPORT, "?FILEEXPORT", C::FILEEXPORTS, "&Export CSV..."));
    c.push_back(
        item(C::FILEEXPORTXLSX, "?FILEEXPORTXLSX", C::FILEEXPORTS, "&Spreadsheet (.xlsx)..."));
    c.push_back(item(C::FILEEXPORTWEB, "?FILEEXPORTWEB", C::FILEEXPORTS, "&Web Catalogue..."));
    c.push_back(separator(C::FILE));
    c.push_back(item(C::FILEPREFERENCES, "?FILEPREFERENCES", C::FILE, "&Preferences..."));
    c.push_back(separator(C::FILE));
    c.push_back(ControlDecl(C::FILERECENT, QStringLiteral("?FILERECENT"), ControlKind::Menu)
                    .in(C::FILE)
                    .text(QStringLiteral("&Recent Files")));
    // Declared hidden and without text; showRecentFiles fills them in. The five numbers must run
    // on without a gap, as both that method and dispatch compute an item from its place in the
    // list.
    for (int n = C::FILERECENT1; n <= C::FILERECENT5; ++n)
        c.push_back(ControlDecl(n, QString(), ControlKind::Item).in(C::FILERECENT).hidden());
    c.push_back(separator(C::FILE));
    c.push_back(item(C::FILEEXIT, "?FILEEXIT", C::FILE, "E&xit").key(QStringLiteral("Ctrl+Q")));

    c.push_back(menu(C::TRV, "?TRV", "&Keepsel"));
    c.push_back(item(C::TRVNEW, "?TRVNEW", C::TRV, "&Add\tCtrl A").key(QStringLiteral("Ctrl+A")));
    c.push_back(item(C::TRVDUPLICATE, "?TRVDUPLICATE", C::TRV, "&Copy"));
    c.push_back(item(C::TRVDELETE, "?TRVDELETE", C::TRV, "&Delete\tCtrl D").key(QStringLiteral("Ctrl+D")));
    c.push_back(item(C::TRVSAVE, "?TRVSAVE", C::TRV, "&Save").key(QStringLiteral("Ctrl+S")));
    c.push_back(item(C::TRVUNDO, "?TRVUNDO", C::TRV, "&Undo"));
    c.push_back(item(C::TRVFIND, "?TRVFIND", C::TRV, "&Find").key(QStringLiteral("Ctrl+F")));

    c.push_back(menu(C::REPORTS, "?REPORTS", "&Reports"));
    // dispatch recognises reports by the range from JUSTNAMEREPORT to JUSTGIVENDATEREPORT, and
    // four more by name. A new report must be numbered inside the range or added to that test, or
    // choosing it does nothing.
    c.push_back(item(C::JUSTNAMEREPORT, "?JUSTNAMEREPORT", C::REPORTS, "Print Sorted by Name"));
    c.push_back(item(C::JUSTSERIESREPORT, "?JUSTSERIESREPORT", C::REPORTS, "Print Sorted by Series"));
    c.push_back(item(C::JUSTCATEGORYREPORT, "?JUSTCATEGORYREPORT", C::REPORTS, "Print Sorted by Category"));
    c.push_back(item(C::JUSTMANUFREPORT, "?JUSTMANUFREPORT", C::REPORTS, "Print Sorted by Manufacturer"));
    c.push_back(item(C::JUSTYEARREPORT, "?JUSTYEARREPORT", C::REPORTS, "Print Sorted by Year"));
    c.push_back(item(C::JUSTLOCATIONREPORT, "?JUSTLOCATIONREPORT", C::REPORTS, "Print Sorted by Location"));
    c.push_back(item(C::JUSTCUSTOM1REPORT, "?JUSTCUSTOM1REPORT", C::REPORTS, "Print Sorted by Stock #"));
    c.push_back(item(C::JUSTCUSTOM2REPORT, "?JUSTCUSTOM2REPORT", C::REPORTS, "Print Sorted by Custom1"));
    c.push_back(item(C::JUSTCUSTOM3REPORT, "?JUSTCUSTOM3REPORT", C::REPORTS, "Print Sorted by Custom2"));
    c.push_back(separator(C::REPORTS));
    c.push_back(item(C::NAMEREPORT, "?NAMEREPORT", C::REPORTS, "Print Sorted by Name - All Fields Included"));
    c.push_back(item(C::NAMEREVIEWREPORT, "?NAMEREVIEWREPORT", C::REPORTS, "Print Sorted by Name - Description Included"));
    c.push_back(separator(C::REPORTS));
    c.push_back(item(C::JUSTVALUEREPORT, "?JUSTVALUEREPORT", C::REPORTS, "Print Sorted by Value - Totals"));
    c.push_back(separator(C::REPORTS));
    c.push_back(item(C::JUSTLENTTOREPORT, "?JUSTLENTTOREPORT", C::REPORTS, "Print Sorted by Lent To"));
    c.push_back(item(C::JUSTLENTDATEREPORT, "?JUSTLENTDATEREPORT", C::REPORTS, "Print Sorted by Date Lent"));
    c.push_back(separator(C::REPORTS));
    c.push_back(item(C::JUSTGIVENTOREPORT, "?JUSTGIVENTOREPORT", C::REPORTS, "Print Sorted by Given To"));
    c.push_back(item(C::JUSTGIVENDATEREPORT, "?JUSTGIVENDATEREPORT", C::REPORTS, "Print Sorted by Date Given"));
    c.push_back(separator(C::REPORTS));
    c.push_back(item(C::COLLECTIONSUMMARY, "?COLLECTIONSUMMARY", C::REPORTS, "Collection &Summary...")
                    .key(QStringLiteral("F9")));
    c.push_back(item(C::COLLECTIONSUMMARYREPORT, "?COLLECTIONSUMMARYREPORT", C::REPORTS, "Print Collection Summary"));
    c.push_back(separator(C::REPORTS));
    c.push_back(item(C::VALUATIONREPORT, "?VALUATIONREPORT", C::REPORTS, "Valuation by Category"));
    c.push_back(item(C::CHECKLISTREPORT, "?CHECKLISTREPORT", C::REPORTS, "Series Checklist"));
    c.push_back(item(C::INVENTORYREPORT, "?INVENTORYREPORT", C::REPORTS, "Insurance Inventory"));

    c.push_back(menu(C::HELP, "?HELP", "&Help"));
    c.push_back(item(C::HELPCONTENTS, "?HELPCONTENTS", C::HELP, "&How to Use Trovella ...").key(QStringLiteral("F1")));
    c.push_back(item(C::HELPSEARCH, "?HELPSEARCH", C::HELP, "&Search Trovella Help..."));
    c.push_back(separator(C::HELP));
    c.push_back(item(C::HELPABOUT, "?HELPABOUT", C::HELP, "&About Trovella ..."));

    // Window body, in definition order.
    c.push_back(ControlDecl(C::SHEET, QStringLiteral("?SHEET"), ControlKind::Sheet, {3, 3, 418, 249}).bind(catalogue_.SHEET));
    // ALL is the one tab declared here; the others come and go while the program runs, through
    // tabCreated and tabRemoved.
    c.push_back(ControlDecl(C::ALL, QStringLiteral("?ALL"), ControlKind::Tab).in(C::SHEET).text(QStringLiteral("ALL")));

    c.push_back(ControlDecl(C::LETTER, QStringLiteral("?LETTER"), ControlKind::OptionGroup, {9, 14, 347, 22}).bind(catalogue_.LETTER));
    // The letters are 13 units wide and stand side by side: A at 9, K at 139 and Z at 334. The
    // numbers from A to Z must be consecutive, because dispatch turns a button back into its
    // letter by subtraction.
    for (int i = 0; i < 26; ++i) {
        const QChar letter(QLatin1Char(static_cast<char>('A' + i)));
        // Two letters break the pattern: K is labelled ?KA and A uses LA.ICO, where B, for
        // example, gets ?B and B.ICO.
        const QString label = letter == QLatin1Char('K') ? QStringLiteral("?KA") : QStringLiteral("?") + letter;
        const QString icon = letter == QLatin1Char('A') ? QStringLiteral("LA.ICO") : letter + QStringLiteral(".ICO");
        c.push_back(ControlDecl(C::A + i, label, ControlKind::Radio, {9 + 13 * i, 235, 13, 13})
                        .in(C::LETTER)
                        .icon(icon));
    }

    c.push_back(iconButton(C::NEW, "?NEW", 205, "Atrv.ICO", "Add New Keepsel"));
    c.push_back(iconButton(C::DUPLICATE, "?DUPLICATE", 230, "copy5.iCO", "Create Duplicate Keepsel"));
    c.push_back(iconButton(C::DELETE, "?DELETE", 255, "cancel.ICO", "Delete Keepsel"));
    c.push_back(iconButton(C::SAVE, "?SAVE", 280, "save.ICO", "Save Keepsel Contents"));
    c.push_back(iconButton(C::UNDO, "?UNDO", 305, "undo.ICO", "Undo Last Operation"));
    c.push_back(iconButton(C::FIND, "?FIND", 330, "GFind.ICO", "Find Matching Keepsels"));
    c.push_back(iconButton(C::DESCRIPTION, "?DESCRIPTION", 355, "write.ico", "Description of Keepsel"));
    c.push_back(iconButton(C::LIBRARIAN, "?LIBRARIAN", 380, "booklib2.ico", "Librarian"));

    struct Pic {
        int number;
        const char *label;
        int x;
        const char *image;
    };
    // Each picture goes with the button above it, in the same order: the buttons end at y 45 and
    // the pictures start at 47, with ADDPIC at x 207 under NEW at 205.
    const Pic pics[] = {{C::ADDPIC, "?ADDPIC", 207, "add.bmp"},
                        {C::COPYPIC, "?COPYPIC", 232, "copy.bmp"},
                        {C::DELETEPIC, "?DELETEPIC", 257, "delete.bmp"},
                        {C::SAVEPIC, "?SAVEPIC", 282, "save.bmp"},
                        {C::UNDOPIC, "?UNDOPIC", 307, "undo.bmp"},
                        {C::FINDPIC, "?FINDPIC", 332, "find.bmp"},
                        {C::REVIEWPIC, "?REVIEWPIC", 356, "notes.bmp"},
                        {C::LIBRARIANPIC, "?LIBRARIANPIC", 379, "library.bmp"}};
    for (const Pic &p : pics)
        c.push_back(ControlDecl(p.number, QLatin1String(p.label), ControlKind::Image, {p.x, 47, -1, -1})
                        .text(QLatin1String(p.image)));

    // The filter box takes the top of the list's place (BrowseTable.cpp).
    c.push_back(
        ControlDecl(C::TRVLIST, QStringLiteral("?TRVLIST"), ControlKind::List, {9, 36, 175, 178})
            .from(*this)
            .asTable(tableRows_));
    // The panel spans x 187 to 417 and y 57 to 215, and the prompts and fields below lie over it.
    // Their positions are given in the same coordinates as the panel's own, not relative to it.
    c.push_back(ControlDecl(C::PANELUSE, QStringLiteral("?PANELUSE"), ControlKind::Panel, {187, 57, 230, 158}));
    c.push_back(ControlDecl(C::LISTBYSERIES, QStringLiteral("?LISTBYSERIES"), ControlKind::Check, {60, 217, -1, -1})
                    .text(QStringLiteral("Sort by Series:"))
                    .bind(catalogue_.LISTBYSERIES)
                    .font(FontSpec{QStringLiteral("Ariel"), 12, true, false, QColor(0, 0, 128)}));

    // From here to TL_CUSTOM3 the numbers serve as ranges: displayEntry redisplays BEGIN to
    // TL_CUSTOM3, and dispatch treats TL_NAME to TL_CUSTOM3 as fields. A prompt or field numbered
    // outside would miss its refresh.
    c.push_back(prompt(C::BEGIN, "?BEGIN", "Name:", 190, 64));
    c.push_back(entry(C::TL_NAME, "?TL:NAME", {246, 62, 150, 12}, "s255", TL.NAME));
    c.push_back(prompt(C::CATE, "?CATE", "Category:", 190, 81));
    // The combo is bound to the text of the category, while its rows come from categoryRows_ and
    // are refreshed when categoriesChanged arrives.
    c.push_back(ControlDecl(C::TL_CATEGORY, QStringLiteral("?TL:CATEGORY"), ControlKind::Combo,
                            {246, 79, 100, 12})
                    .picture(QStringLiteral("s255"))
                    .bind(TL.CATEGORY)
                    .from(categoryRows_)
                    .drop(6));
    c.push_back(prompt(C::S1, "?S1", "Series:", 190, 98));
    c.push_back(entry(C::TL_SERIES, "?TL:SERIES", {246, 96, 70, 12}, "s255", TL.SERIES));
    c.push_back(prompt(C::REV, "?REV", "Series #:", 324, 98));
    c.push_back(entry(C::TL_SERIESNUM, "?TL:SERIESNUM", {361, 96, 50, 12}, "s5", TL.SERIESNUM));
    c.push_back(prompt(C::S2, "?S2", "Manufacturer:", 190, 115));
    c.push_back(entry(C::TL_MANUF, "?TL:MANUF", {246, 113, 70, 12}, "s255", TL.MANUF));
    c.push_back(prompt(C::LEN, "?LEN", "Condition:", 324, 115));
    c.push_back(entry(C::TL_CONDITION, "?TL:CONDITION", {361, 113, 50, 12}, "s255", TL.CONDITION));
    c.push_back(prompt(C::S3, "?S3", "Artist:", 190, 132));
    c.push_back(entry(C::TL_ARTIST, "?TL:ARTIST", {246, 130, 70, 12}, "s255", TL.ARTIST));
    c.push_back(prompt(C::VAL, "?VAL", "Value:", 324, 132));
    c.push_back(entry(C::TL_VALUE, "?TL:VALUE", {361, 130, 50, 12}, "N$9.2B", TL.VALUE)
                    .aligned(Qt::AlignRight | Qt::AlignVCenter)); // amounts line up on the right
    c.push_back(prompt(C::LOC, "?LOC", "Year Made:", 190, 149));
    c.push_back(entry(C::TL_YEAR, "?TL:YEAR", {246, 147, 70, 12}, "s20", TL.YEAR));
    c.push_back(prompt(C::DATE, "?DATE", "Location:", 324, 149));
    c.push_back(entry(C::TL_LOCATION, "?TL:LOCATION", {361, 147, 50, 12}, "s255", TL.LOCATION));
    c.push_back(prompt(C::COND, "?COND", "Purchase Date:", 190, 166));
    c.push_back(entry(C::TL_PURDATE, "?TL:PURDATE", {246, 164, 70, 12}, "d1", TL.PURDATE));
    c.push_back(prompt(C::CUS1, "?CUS1", "Stock #:", 324, 166));
    c.push_back(entry(C::TL_CUSTOM1, "?TL:CUSTOM1", {361, 164, 50, 12}, "s255", TL.CUSTOM1));
    c.push_back(prompt(C::PRO, "?PRO", "Purchased From:", 190, 183));
    c.push_back(entry(C::TL_PURFROM, "?TL:PURFROM", {246, 181, 70, 12}, "s255", TL.PURFROM));
    c.push_back(prompt(C::CUS2, "?CUS2", "Custom1:", 324, 183));
    c.push_back(entry(C::TL_CUSTOM2, "?TL:CUSTOM2", {361, 181, 50, 12}, "s255", TL.CUSTOM2));
    c.push_back(prompt(C::DIR, "?DIR", "Purchase Price:", 190, 199));
    c.push_back(entry(C::TL_PURPRICE, "?TL:PURPRICE", {246, 198, 70, 12}, "N$9.2B", TL.PURPRICE)
                    .aligned(Qt::AlignRight | Qt::AlignVCenter)); // amounts line up on the right
    c.push_back(prompt(C::RATE, "?RATE", "Custom2:", 324, 200));
    c.push_back(entry(C::TL_CUSTOM3, "?TL:CUSTOM3", {361, 198, 50, 12}, "s255", TL.CUSTOM3));

    declare(c);

    // Done while the controls still stand where they were declared, before layOut first runs.
    rememberDeclaredPlaces();

    // The list reports these keys to the program instead of handling them itself.
    setAlertKey(Ctl::TRVLIST, Qt::Key_Insert);
    setAlertKey(Ctl::TRVLIST, Qt::Key_Delete);

    setUpTable();

    // Made before followCatalogue, because the handlers for photos and for the entry shown use
    // photoPanel_ without testing it.
    photoPanel_ = new PhotoPanel(catalogue_, widget(C::PANELUSE), widget(C::A));
    // Decoding an imported photo needs Qt Gui, which the catalogue does without.
    catalogue_.setPhotoReader(&PhotoImage::fromFile);

    followCatalogue();
}

CatalogueWindow::~CatalogueWindow() = default;

void CatalogueWindow::followCatalogue()
{
    Catalogue &c = catalogue_;
    connect(&c, &Catalogue::entryShown, this, &CatalogueWindow::displayEntry);
    connect(&c, &Catalogue::findTextToMark, this, &CatalogueWindow::markMatches);
    connect(&c, &Catalogue::sortOrderShown, this, [this] { display(Ctl::LISTBYSERIES); });
    // With no file open the position passed is 0 and shownEntry is not asked for a record;
    // displayEntry does the same.
    connect(&c, &Catalogue::photoChanged, this, [this] {
        photoPanel_->showPhotoOf(catalogue_.fileIsOpen() ? catalogue_.shownEntry().CURRENTPOINTER() : 0);
    });
    connect(&c, &Catalogue::rowSelected, this, [this](int row) { selectRow(Ctl::TRVLIST, row); });
    connect(&c, &Catalogue::listChanged, this, &CatalogueWindow::refreshList);
    // A tab starts with an empty text; its caption arrives separately through tabTextChanged.
    connect(&c, &Catalogue::tabCreated, this, [this](int number) {
        addTab(Ctl::SHEET, number, QString());
        unhide(number);
    });
    connect(&c, &Catalogue::tabRemoved, this, [this](int number) {
        if (exists(number))
            destroy(number);
    });
    connect(&c, &Catalogue::tabTextChanged, this, [this](int number, const QString &text) { setText(number, text); });
    connect(&c, &Catalogue::tabSelected, this, [this](int number) { selectTab(number); });
    connect(&c, &Catalogue::categoriesChanged, this, [this] {
        if (exists(Ctl::TL_CATEGORY))
            refreshRows(Ctl::TL_CATEGORY);
    });
    connect(&c, &Catalogue::commandEnabled, this, &CatalogueWindow::enableCommand);
    connect(&c, &Catalogue::focusWanted, this,
            [this](Catalogue::Focus focus) { select(focus == Catalogue::Focus::Name ? Ctl::TL_NAME : Ctl::TRVLIST); });
    connect(&c, &Catalogue::fileNamed, this,
            [this](const QString &path) { setTitle(NAMESTRING + QStringLiteral(" (") + path + QLatin1Char(')')); });
    connect(&c, &Catalogue::recentFilesChanged, this, &CatalogueWindow::showRecentFiles);
    connect(&c, &Catalogue::captionsChanged, this, &CatalogueWindow::showCaptions);
    // Posted as an event, not called, so that the request goes through dispatch just as a choice
    // of the menu item would; tabChangeWanted is likewise posted as a new selection in the sheet.
    connect(&c, &Catalogue::newFileWanted, this, [this] { post(Event::Accepted, Ctl::FILENEW); });
    connect(&c, &Catalogue::tabChangeWanted, this, [this] { post(Event::NewSelection, Ctl::SHEET); });
}

// Redisplays the controls that show the entry and the state it sets: the letter buttons,
// the Sort by Series check box, the panel's prompts and fields; the photo follows.
void CatalogueWindow::displayEntry()
{
    display(C::LETTER);
    display(C::LISTBYSERIES);
    display(C::BEGIN, C::TL_CUSTOM3);
    photoPanel_->follow(catalogue_.fileIsOpen() ? catalogue_.shownEntry().CURRENTPOINTER() : 0);
}

void CatalogueWindow::refreshList()
{
    // Rows are refreshed before the selection is set, because the selected row is counted in the
    // new list.
    refreshRows(Ctl::TRVLIST);
    selectRow(Ctl::TRVLIST, catalogue_.selectedRow());
}

// Item k shows file k, with the number as its access key: with two files the first two items read
// 1 and 2 before their paths and the rest are hidden. Numbers run from FILERECENT1, so RECENTCOUNT
// may not exceed the five items declared.
void CatalogueWindow::showRecentFiles()
{
    const QStringList files = catalogue_.recentFiles();
    for (int k = 1; k <= RECENTCOUNT; ++k) {
        const int item = Ctl::FILERECENT1 + k - 1;
        if (k <= files.size()) {
            setText(item, QStringLiteral("&%1 ").arg(k) + QDir::toNativeSeparators(files.at(k - 1)));
            unhide(item);
        } else {
            hide(item);
        }
    }
    // With no files the items are all hidden, so the submenu itself is disabled rather than
    // opening empty.
    if (files.isEmpty())
        disable(Ctl::FILERECENT);
    else
        enable(Ctl::FILERECENT);
}

// Runs after open, as the layout is worked out from the size the window has by then. The catalogue
// comes last: opening a file sends signals whose handlers need the window ready.
void CatalogueWindow::startUp(const QString &fileToOpen)
{
    // 2. The help file is named again.
    nameHelpFile(QStringLiteral("TRV.HLP"));
    // Ended by the system, the window saves the entry shown as its close box does.
    closeWindowsOnTerminationSignals();

    // 3. The logo image becomes the window's icon; the frame keeps its icon otherwise.
    setWindowIcon(QStringLiteral("logo.bmp"));

    // 4. The layout for the window's size now; it follows every resize, the window
    // manager's maximize among them, so nothing waits for one (without a window manager
    // none comes).
    layOut();

    // 5 to 8: Undo offered as the undo list says, the ALL tab, Recent Files, and the file
    // named (else the one the settings remember) opened.
    catalogue_.openAtStart(fileToOpen);
}

// Events of the window as a whole are settled first and return; the rest are told apart by kind
// and then by control number. A pair of event and control that matches nothing falls through
// without effect.
void CatalogueWindow::dispatch(Event event, int control)
{
    Catalogue &c = catalogue_;
    switch (event) {
    // The window closes unless keepOpen is called, which takes both a failed save and a refusal to
    // exit. The order of the test matters: exitWithoutSaving asks only when keepShownEntry has
    // returned false.
    case Event::CloseWindow:
        // Exit and the close box save the entry shown first; a save that fails asks.
        if (!c.keepShownEntry(Catalogue::SaveWhen::Changed) && !exitWithoutSaving())
            keepOpen();
        return;
    case Event::LoseFocus:
        setTimer(0);
        return;
    case Event::GainFocus:
        setTimer(20);
        return;
    case Event::OpenWindow:
    case Event::Resized:
        layOut();
        return;
    default:
        break;
    }

    // Tested before the kind of event, so any event that gets this far with this item's number
    // opens the About window.
    if (control == Ctl::HELPABOUT) {
        ABOUTTROVEL();
        return;
    }

    if (event == Event::Accepted) {
        switch (control) {
        // Commands that work on the open collection run only when requireFile returns true.
        // Creating, opening, saving under another name and restoring are called without that test.
        case Ctl::DESCRIPTION:
            if (c.requireFile())
                describe();
            return;
        case Ctl::LIBRARIAN:
            if (c.requireFile())
                lend();
            return;
        case Ctl::LISTBYSERIES:
            c.sortOrderChosen();
            return;
        case Ctl::FILENEW:
            c.createNewFile();
            return;
        case Ctl::FILEOPEN:
            c.openDifferentFile();
            return;
        case Ctl::FILESAVEAS:
            c.saveFileAs();
            return;
        case Ctl::FILEIMPORT:
            if (c.requireFile())
                c.importEntries();
            return;
        case Ctl::FILEEXPORT:
            if (c.requireFile())
                c.exportEntries();
            return;
        case Ctl::FILEEXPORTXLSX:
            if (c.requireFile())
                c.exportSpreadsheet();
            return;
        case Ctl::FILEEXPORTWEB:
            if (c.requireFile())
                c.exportWebCatalogue();
            return;
        case Ctl::FILERESTORE:
            c.restoreBackup();
            return;
        case Ctl::FILEPREFERENCES:
            choosePreferences();
            return;
        // The menu item and the button share one case, here and for the commands that follow
        // through Find, so both ways in behave alike.
        case Ctl::TRVNEW:
        case Ctl::NEW:
            if (c.requireFile())
                c.addEntry();
            return;
        case Ctl::TRVDUPLICATE:
        case Ctl::DUPLICATE:
            if (c.requireFile())
                c.copyEntry();
            return;
        case Ctl::TRVDELETE:
        case Ctl::DELETE:
            if (c.requireFile())
                c.deleteEntry();
            return;
        case Ctl::TRVSAVE:
        case Ctl::SAVE:
            if (c.requireFile())
                c.saveEntry();
            return;
        case Ctl::TRVUNDO:
        case Ctl::UNDO:
            if (c.requireFile())
                c.undo();
            return;
        case Ctl::TRVFIND:
        case Ctl::FIND:
            if (c.requireFile())
                findEntries();
            return;
        case Ctl::COLLECTIONSUMMARY:
            if (c.requireFile())
                showSummary();
            return;
        // The two help commands differ in the flag alone: false for the contents, true for the
        // search.
        case Ctl::HELPCONTENTS:
            Dialogs::service().showHelp(namedHelpFile(), false);
            return;
        case Ctl::HELPSEARCH:
            Dialogs::service().showHelp(namedHelpFile(), true);
            return;
        // Goes by way of closing the window, so that Exit saves the entry shown, and may ask, just
        // as the close box does.
        case Ctl::FILEEXIT:
            postClose();
            return;
        default:
            break;
        }
        // The place in the list is counted from 1: the third item, FILERECENT1 + 2, opens recent
        // file 3.
        if (control >= Ctl::FILERECENT1 && control <= Ctl::FILERECENT5) {
            c.openRecentFile(control - Ctl::FILERECENT1 + 1);
            return;
        }
        if ((control >= Ctl::JUSTNAMEREPORT && control <= Ctl::JUSTGIVENDATEREPORT) ||
            control == Ctl::COLLECTIONSUMMARYREPORT || control == Ctl::VALUATIONREPORT ||
            control == Ctl::CHECKLISTREPORT || control == Ctl::INVENTORYREPORT) {
            runReport(control);
            return;
        }
        // The letter group reports its value; a radio button may report itself.
        if (control == Ctl::LETTER || (control >= Ctl::A && control <= Ctl::Z)) {
            // Letters are counted from 1: the radio button for C, at A + 2, gives 3. When the
            // group reports, its choice is already in LETTER, which is bound to it.
            c.chooseLetter(control == Ctl::LETTER ? c.LETTER : control - Ctl::A + 1);
            return;
        }
        return;
    }

    // The event carries only the control's number, so the tab or row chosen is read from the sheet
    // or the list at this point.
    if (event == Event::NewSelection) {
        if (control == Ctl::SHEET)
            c.chooseTab(sheetValue(Ctl::SHEET));
        else if (control == Ctl::TRVLIST)
            c.chooseRow(listRow());
        return;
    }

    if (event == Event::AlertKey && control == Ctl::TRVLIST) {
        // The keys become Accepted events of the menu items, so they pass the same requireFile
        // test as Add and Delete chosen there.
        if (keyCode() == Qt::Key_Insert)
            post(Event::Accepted, Ctl::TRVNEW);
        else if (keyCode() == Qt::Key_Delete)
            post(Event::Accepted, Ctl::TRVDELETE);
        return;
    }

    if (event == Event::Selected && control >= Ctl::TL_NAME && control <= Ctl::TL_CUSTOM3) {
        c.fieldEntered();
        return;
    }
}

// A changed entry is saved before the report runs; without a file, or when the save fails, there
// is no report and OPENTROVEL is not called. The tests are in this order because there is no entry
// to save until a file is open.
void CatalogueWindow::runReport(int control)
{
    if (!catalogue_.requireFile() || !catalogue_.keepShownEntry(Catalogue::SaveWhen::Changed))
        return;
    runReportOfMenuItem(control);
    catalogue_.OPENTROVEL();
}

void CatalogueWindow::describe()
{
    // storeDetails follows however the window was left, as no result of it is looked at; lend
    // works the same way.
    DESCRIPTIONWINDOW(catalogue_.shownDisplayKey());
    catalogue_.storeDetails();
}

void CatalogueWindow::lend()
{
    LIBRARIANWINDOW(catalogue_.shownDisplayKey());
    catalogue_.storeDetails();
}

// True means the user accepts losing what was typed. dispatch calls it after a failed save and
// keeps the window open on false.
bool CatalogueWindow::exitWithoutSaving()
{
    return Dialogs::service().ask(QStringLiteral("Trovella"),
                                  QStringLiteral("The entry shown could not be saved.\n\nExit anyway? What was "
                                                 "typed into it since it was last saved is then lost."));
}

// ---- the active list as the list box's rows ----

int CatalogueWindow::rowCount() const { return catalogue_.lists().ACTQUEUE().count(); }

// Rows count from 1. Row 0 and rows past the end give an empty text and are not looked up in the
// queue, so a row number left over from a longer list is answered too.
QString CatalogueWindow::rowText(int row) const
{
    const Queue<IndexRow> &active = catalogue_.lists().ACTQUEUE();
    if (row < 1 || row > active.count())
        return QString();
    return catalogue_.shownKeyOf(active.at(row));
}

int CatalogueWindow::listRow() const { return selectedRow(Ctl::TRVLIST); }

// ---- enabled states ----

void CatalogueWindow::enableControls(bool on, std::initializer_list<int> controls)
{
    for (int control : controls) {
        if (on)
            enable(control);
        else
            disable(control);
    }
}

// Save and Undo switch their button and menu item together, but Add and Copy have one command for
// the buttons and another for the items, so the two can differ. The switch has no default: a
// command added to the enum does nothing until it gets a case here.
void CatalogueWindow::enableCommand(Catalogue::Command command, bool on)
{
    switch (command) {
    case Catalogue::Command::Save:
        enableControls(on, {Ctl::SAVE, Ctl::TRVSAVE});
        break;
    case Catalogue::Command::Undo:
        enableControls(on, {Ctl::UNDO, Ctl::TRVUNDO});
        break;
    case Catalogue::Command::AddCopyButtons:
        enableControls(on, {Ctl::NEW, Ctl::DUPLICATE});
        break;
    case Catalogue::Command::AddCopyItems:
        enableControls(on, {Ctl::TRVNEW, Ctl::TRVDUPLICATE});
        break;
    }
}

// ---- the window procedure ----

void DISPLAYTROVEL(const QString &fileToOpen)
{
    // The window and its catalogue live on this stack frame until the function returns. open comes
    // before startUp, which lays the controls out for the window's size.
    CatalogueWindow window;
    window.open();
    window.startUp(fileToOpen);
    // Without a collection (the first start, or a file that would not open) the user is
    // asked for one at once: the splash gives way to that question.
    if (window.catalogue().fileIsOpen())
        TRVSPLASH();
    window.run();
    // Nothing is saved on the way out: the file is closed as it stands.
    window.catalogue().file().close();
}
