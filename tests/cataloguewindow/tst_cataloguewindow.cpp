// The catalogue window itself: its menus and controls, the enabled states after start-up,
// real key input, the Help menu, and ending by Exit or from the frame.
#include "CatalogueFixture.h"

#include "cataloguewindow/FindWindow.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QtTest>

using Fixture::Entry;
using C = CatalogueWindow::Ctl;

namespace {

// The catalogue window, telling which events reached its dispatch.
class Probe : public CatalogueWindow {
public:
    // Events in the order they arrived, each with its control number. The tests clear the list
    // just before the key or click they check, so that events from start-up and from moving the
    // focus don't count.
    std::vector<std::pair<Event, int>> seen;
    // Notes the event first and handles it second. Handling may dispatch more events or run a
    // nested loop such as the find window's; the event that caused them is then already in the
    // list, ahead of them.
    void dispatch(Event event, int control) override
    {
        seen.emplace_back(event, control);
        CatalogueWindow::dispatch(event, control);
    }
    // Event and control must both match the same pair. How often or in what order the pair came is
    // not told, so a test that needs "since this key" has to clear seen first.
    bool saw(Event event, int control) const
    {
        for (const auto &s : seen)
            if (s.first == event && s.second == control)
                return true;
        return false;
    }
};

// The title is compared as written, with its ampersand, so "&File" is found and "File" is not. An
// item without a submenu is passed over even if its text matches. The result is null when nothing
// fits; callers check it before use.
QMenu *menuTitled(QWidget *frame, const QString &title)
{
    // The search goes through all levels below the frame, so the menu bar need not be a direct
    // child of it. The list is const so that the range loop does not detach it.
    const auto bars = frame->findChildren<QMenuBar *>();
    for (QMenuBar *bar : bars)
        for (QAction *a : bar->actions())
            if (a->menu() && a->text() == title)
                return a->menu();
    return nullptr;
}

// Item texts of a menu, "-" for a separator, the key text after a tab.
QStringList itemsOf(QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions()) {
        if (a->isSeparator()) {
            out << QStringLiteral("-");
            continue;
        }
        // A key set as the action's shortcut is added after a tab, so "&Save" with the shortcut
        // Ctrl+S is listed as "&Save\tCtrl+S". A text that already holds a tab is left alone, or
        // its key would be listed twice. toString() gives the portable form, which does not change
        // with the language of the desktop.
        QString text = a->text();
        if (!text.contains(QLatin1Char('\t')) && !a->shortcut().isEmpty())
            text += QLatin1Char('\t') + a->shortcut().toString();
        out << text;
    }
    return out;
}

// Finds an item by its full text or by the part before the tab, so "&Add" matches both "&Add" and
// "&Add" followed by a key. The ampersand counts here too. Gives null when no item fits.
QAction *actionTexted(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions())
        if (a->text() == text || a->text().section(QLatin1Char('\t'), 0, 0) == text)
            return a;
    return nullptr;
}

} // namespace

// Each test function, and each data row of one, gets its own window: init() clears the settings,
// the test starts a Probe directly or through startOnCollection(), and cleanup() finishes it. No
// test may rely on a window or collection of an earlier one.
class TestCatalogueWindow : public QObject {
    Q_OBJECT

    ScriptedDialogs *dialogs = nullptr;
    // Empty until a test starts a window. endingTheLoop() finishes the window itself and cleanup()
    // then calls finish() on the same pointer again, so finish() has to put up with a window that
    // has already been finished.
    std::unique_ptr<Probe> window;
    QString file;
    // Raised before each use and not reset by init(), so every collection of the run gets a file
    // name of its own: window1.TRV, window2.TRV and so on, data rows included.
    int serial = 0;

    // Leaves a window running on a fresh file that holds the given entries. An empty vector is
    // allowed and gives a collection without entries.
    void startOnCollection(const QVector<Entry> &entries)
    {
        file = TestSupport::tempPath(QStringLiteral("window%1.TRV").arg(++serial));
        QVERIFY(Fixture::makeCollection(file, entries));
        // The window is told its file through the settings alone, so the file has to exist and be
        // named there before startWindow(). The check of fileIsOpen() then proves that start-up
        // really opened it.
        Fixture::nameInSettings(file);
        window = Fixture::startWindow<Probe>();
        QVERIFY(window->catalogue().fileIsOpen());
    }

private slots:
    void initTestCase() { TestSupport::isolate(); }

    void init()
    {
        // Drops the file name that startOnCollection() put into the settings for the test before;
        // tests that call startWindow() directly count on starting without it.
        Fixture::clearSettings();
        // Fetched anew for each test. The pointer is only borrowed: the object belongs to
        // TestSupport and must not be deleted here.
        dialogs = &TestSupport::scriptDialogs();
    }

    // Qt Test calls this after a failed check as well, since a failing QVERIFY or QCOMPARE merely
    // returns from the test function. The window is therefore finished on every way out.
    void cleanup() { Fixture::finish(window); }

    void menuBar()
    {
        window = Fixture::startWindow<Probe>();
        QWidget *frame = window->frame();
        const auto bars = frame->findChildren<QMenuBar *>();
        QVERIFY(!bars.isEmpty());
        QStringList titles;
        for (QAction *a : bars.front()->actions())
            titles << a->text();
        QCOMPARE(titles, (QStringList{QStringLiteral("&File"), QStringLiteral("&Keepsel"),
                                      QStringLiteral("&Reports"), QStringLiteral("&Help")}));

        QMenu *fileMenu = menuTitled(frame, QStringLiteral("&File"));
        QVERIFY(fileMenu);
        // The whole list is compared, so a new, moved or renamed item, a changed key or a missing
        // separator fails here. An item without a key has no tab part, such as "&Import...".
        QCOMPARE(itemsOf(fileMenu),
                 (QStringList{QStringLiteral("&Create New File...\tCtrl+N"),
                              QStringLiteral("&Open Existing File ...\tCtrl+O"),
                              QStringLiteral("&Save File As ...\tCtrl+Shift+S"),
                              QStringLiteral("Restore &Backup..."), QStringLiteral("-"),
                              QStringLiteral("&Import..."), QStringLiteral("&Export"),
                              QStringLiteral("-"), QStringLiteral("&Preferences..."),
                              QStringLiteral("-"), QStringLiteral("&Recent Files"),
                              QStringLiteral("-"), QStringLiteral("E&xit\tCtrl+Q")}));
        // The comparison above has already found "&Export" in this menu and would have ended the
        // test otherwise, so the lookup cannot give null here. Whether the item has a submenu is
        // still open and is checked next.
        QMenu *exports = actionTexted(fileMenu, QStringLiteral("&Export"))->menu();
        QVERIFY(exports);
        QCOMPARE(itemsOf(exports), (QStringList{QStringLiteral("&Export CSV..."),
                                                QStringLiteral("&Spreadsheet (.xlsx)..."),
                                                QStringLiteral("&Web Catalogue...")}));
        QMenu *keepsel = menuTitled(frame, QStringLiteral("&Keepsel"));
        QVERIFY(keepsel);
        const QStringList keepselItems = itemsOf(keepsel);
        QCOMPARE(keepselItems.size(), 6);
        // Add and Delete are compared only up to the tab. Their keys are checked through
        // shortcut() further down, so the text may show its key part in any form. The size check
        // above makes the indexes valid.
        QCOMPARE(keepselItems.at(0).section(QLatin1Char('\t'), 0, 0), QStringLiteral("&Add"));
        QCOMPARE(keepselItems.at(2).section(QLatin1Char('\t'), 0, 0), QStringLiteral("&Delete"));
        // mid(3) takes items 3 to 5, the rest of the six, so together with the single comparisons
        // every item of the menu is covered.
        QCOMPARE(keepselItems.mid(3), (QStringList{QStringLiteral("&Save\tCtrl+S"), QStringLiteral("&Undo"),
                                                   QStringLiteral("&Find\tCtrl+F")}));
        QCOMPARE(keepselItems.at(1), QStringLiteral("&Copy"));
        // shortcut() gives the first key of an action, so this holds even if the item answers to
        // further keys.
        QCOMPARE(actionTexted(keepsel, QStringLiteral("&Add"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+A")));
        QCOMPARE(actionTexted(keepsel, QStringLiteral("&Delete"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+D")));

        QMenu *reports = menuTitled(frame, QStringLiteral("&Reports"));
        QVERIFY(reports);
        QCOMPARE(itemsOf(reports),
                 (QStringList{QStringLiteral("Print Sorted by Name"),
                              QStringLiteral("Print Sorted by Series"),
                              QStringLiteral("Print Sorted by Category"),
                              QStringLiteral("Print Sorted by Manufacturer"),
                              QStringLiteral("Print Sorted by Year"),
                              QStringLiteral("Print Sorted by Location"),
                              QStringLiteral("Print Sorted by Stock #"),
                              QStringLiteral("Print Sorted by Custom1"),
                              QStringLiteral("Print Sorted by Custom2"),
                              QStringLiteral("-"),
                              QStringLiteral("Print Sorted by Name - All Fields Included"),
                              QStringLiteral("Print Sorted by Name - Description Included"),
                              QStringLiteral("-"),
                              QStringLiteral("Print Sorted by Value - Totals"),
                              QStringLiteral("-"),
                              QStringLiteral("Print Sorted by Lent To"),
                              QStringLiteral("Print Sorted by Date Lent"),
                              QStringLiteral("-"),
                              QStringLiteral("Print Sorted by Given To"),
                              QStringLiteral("Print Sorted by Date Given"),
                              QStringLiteral("-"),
                              QStringLiteral("Collection &Summary...\tF9"),
                              QStringLiteral("Print Collection Summary"),
                              QStringLiteral("-"),
                              QStringLiteral("Valuation by Category"),
                              QStringLiteral("Series Checklist"),
                              QStringLiteral("Insurance Inventory")}));

        QMenu *help = menuTitled(frame, QStringLiteral("&Help"));
        QVERIFY(help);
        QCOMPARE(itemsOf(help), (QStringList{QStringLiteral("&How to Use Trovella ...\tF1"),
                                             QStringLiteral("&Search Trovella Help..."), QStringLiteral("-"),
                                             QStringLiteral("&About Trovella ...")}));
    }

    // Each report item reaches dispatch with its number, in menu order; the collection
    // summary and its report, then the valuation, the checklist and the inventory come last.
    void reportItemsCarryTheirNumbers()
    {
        window = Fixture::startWindow<Probe>();
        QMenu *reports = menuTitled(window->frame(), QStringLiteral("&Reports"));
        QVERIFY(reports);
        std::vector<int> numbers;
        // Relies on the report numbers following each other without a gap and in menu order. The
        // menu listed in menuBar() has 21 items besides separators; five are pushed below, so this
        // range has to supply 16.
        for (int n = C::JUSTNAMEREPORT; n <= C::JUSTGIVENDATEREPORT; ++n)
            numbers.push_back(n);
        numbers.push_back(C::COLLECTIONSUMMARY);
        numbers.push_back(C::COLLECTIONSUMMARYREPORT);
        numbers.push_back(C::VALUATIONREPORT);
        numbers.push_back(C::CHECKLISTREPORT);
        numbers.push_back(C::INVENTORYREPORT);
        size_t next = 0;
        for (QAction *a : reports->actions()) {
            if (a->isSeparator())
                continue;
            // More items than numbers would read past the end of the vector in the check below, so
            // the test stops here and names the first item too many.
            QVERIFY2(next < numbers.size(), qPrintable(a->text()));
            // Cleared for every item, so that each has to bring its own number. Otherwise an item
            // sending a number already seen could pass on the strength of an earlier one.
            window->seen.clear();
            dialogs->messages.clear();
            // trigger() does nothing on a disabled action, so a greyed report item fails the check
            // that follows. No collection was made for this test, hence the items must reach
            // dispatch without one.
            a->trigger();
            Fixture::settle();
            QVERIFY2(window->saw(Event::Accepted, numbers[next]), qPrintable(a->text()));
            ++next;
        }
        // The opposite case to the bound check in the loop: numbers left over mean that a report
        // has lost its menu item.
        QCOMPARE(next, numbers.size());
    }

    void windowFrameAndControls()
    {
        window = Fixture::startWindow<Probe>();
        QWidget *frame = window->frame();
        QVERIFY(frame->isVisible());
        QVERIFY(frame->windowState() & Qt::WindowMaximized);
        QVERIFY(frame->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(frame->windowFlags() & Qt::WindowMaximizeButtonHint);
        QVERIFY(!frame->windowIcon().isNull());

        for (int n : {int(C::SHEET), int(C::ALL), int(C::LETTER), int(C::TRVLIST), int(C::PANELUSE),
                      int(C::LISTBYSERIES)})
            QVERIFY2(window->exists(n), qPrintable(QString::number(n)));
        // Counts on the letter buttons being numbered one after the other from A to Z. Other tests
        // use the same rule to reach a letter, as in C::A + 2 for the button C.
        for (int n = C::A; n <= C::Z; ++n)
            QVERIFY(window->exists(n));
        for (int n = C::NEW; n <= C::LIBRARIANPIC; ++n)
            QVERIFY(window->exists(n));
        for (int n = C::BEGIN; n <= C::TL_CUSTOM3; ++n)
            QVERIFY2(window->exists(n), qPrintable(QString::number(n)));

        QCOMPARE(window->text(C::ALL), QStringLiteral("ALL"));
        QCOMPARE(window->text(C::LISTBYSERIES), QStringLiteral("Sort by Series:"));
        // A caption has the number just below that of its field. Captions and fields are also out
        // of step by one in their names: the field TL_CUSTOM1 is labelled "Stock #:", TL_CUSTOM2
        // "Custom1:" and TL_CUSTOM3 "Custom2:".
        QCOMPARE(window->text(C::TL_CUSTOM1 - 1), QStringLiteral("Stock #:"));
        QCOMPARE(window->text(C::TL_CUSTOM2 - 1), QStringLiteral("Custom1:"));
        QCOMPARE(window->text(C::TL_CUSTOM3 - 1), QStringLiteral("Custom2:"));
        QCOMPARE(window->widget(C::NEW)->toolTip(), QStringLiteral("Add New Keepsel"));
        QCOMPARE(window->widget(C::LIBRARIAN)->toolTip(), QStringLiteral("Librarian"));
        QVERIFY(!window->widget(C::TRVLIST)->font().bold()); // the rows are not all bold
        QFont check = window->widget(C::LISTBYSERIES)->font();
        QVERIFY(check.bold());
        QCOMPARE(check.pointSize(), 12);

        // The category box offers the categories, six rows at a time.
        auto *combo = qobject_cast<QComboBox *>(window->widget(C::TL_CATEGORY));
        QVERIFY(combo);
        QCOMPARE(combo->maxVisibleItems(), 6);
        // The name field takes at most 255 characters, the series number 5.
        auto *name = qobject_cast<QLineEdit *>(window->widget(C::TL_NAME));
        QVERIFY(name);
        QCOMPARE(name->maxLength(), 255);
        auto *seriesNum = qobject_cast<QLineEdit *>(window->widget(C::TL_SERIESNUM));
        QVERIFY(seriesNum);
        QCOMPARE(seriesNum->maxLength(), 5);
        // Amounts stand on the right of their fields, text on the left.
        for (int amount : {int(C::TL_VALUE), int(C::TL_PURPRICE)})
            QVERIFY(qobject_cast<QLineEdit *>(window->widget(amount))->alignment() & Qt::AlignRight);
        QVERIFY(name->alignment() & Qt::AlignLeft);
    }

    void enabledStatesAfterStartUp_data()
    {
        QTest::addColumn<bool>("withEntries");
        QTest::newRow("empty file") << false;
        QTest::newRow("file with entries") << true;
    }

    void enabledStatesAfterStartUp()
    {
        QFETCH(bool, withEntries);
        QVector<Entry> entries;
        // The first value of an entry is its name, the second its category. Bell has no category,
        // so the list is also tried with an entry that lacks one.
        if (withEntries)
            entries = {{QStringLiteral("Angel"), QStringLiteral("Figures")}, {QStringLiteral("Bell")}};
        startOnCollection(entries);

        // A command has one number for its button and another for its menu item, and the two must
        // agree. Undo and Save start disabled because nothing has been done or entered yet.
        for (int off : {int(C::UNDO), int(C::TRVUNDO), int(C::SAVE), int(C::TRVSAVE)})
            QVERIFY2(!window->isEnabled(off), qPrintable(QString::number(off)));
        // The same list holds for both data rows: Copy, Delete, Find, the description and the
        // librarian are enabled even when the file has no entries.
        for (int on : {int(C::NEW), int(C::DUPLICATE), int(C::DELETE), int(C::FIND), int(C::DESCRIPTION),
                       int(C::LIBRARIAN), int(C::TRVNEW), int(C::TRVDUPLICATE), int(C::TRVDELETE),
                       int(C::TRVFIND), int(C::FILENEW), int(C::FILEOPEN), int(C::FILESAVEAS), int(C::FILEEXIT),
                       int(C::HELPABOUT), int(C::TRVLIST), int(C::TL_NAME)})
            QVERIFY2(window->isEnabled(on), qPrintable(QString::number(on)));
        // CURRENTTAB holds the control number of the tab, while SHEET is 1 for this first tab.
        QCOMPARE(window->catalogue().CURRENTTAB, qint16(C::ALL));
        QCOMPARE(window->catalogue().SHEET, qint16(1));
        // With entries the first row is shown at once, without a click, so the name field already
        // reads Angel. With an empty file the field stays blank.
        QCOMPARE(window->rowCount(), withEntries ? 2 : 0);
        if (withEntries)
            QCOMPARE(window->text(C::TL_NAME), QStringLiteral("Angel"));
        else
            QCOMPARE(window->text(C::TL_NAME), QString());
    }

    // Entering a field enables Save, except while a find tab shows.
    void enteringAFieldEnablesSave()
    {
        startOnCollection({{QStringLiteral("Angel")}});
        // Set by hand in place of a real find, then set back to 0 below. The same event is sent
        // both times, so the difference in Save and in RECORDCHANGED can only come from this
        // value.
        window->catalogue().PENDINGFIND = 40;
        window->dispatch(Event::Selected, C::TL_SERIES);
        QVERIFY(!window->isEnabled(C::SAVE));
        QVERIFY(!window->isEnabled(C::TRVSAVE));
        // It is not enough that Save stays grey: the entry must not be marked as changed either.
        QCOMPARE(window->catalogue().shownEntry().RECORDCHANGED(), quint8(0));
        window->catalogue().PENDINGFIND = 0;
        window->dispatch(Event::Selected, C::TL_SERIES);
        QVERIFY(window->isEnabled(C::SAVE));
        QVERIFY(window->isEnabled(C::TRVSAVE));
        QCOMPARE(window->catalogue().shownEntry().RECORDCHANGED(), quint8(1));
    }

    // The menu keys choose their items from anywhere in the window, also from an entry
    // field that would take them as its own editing keys (Ctrl+A selects all there).
    void menuShortcutsFromAnywhere_data()
    {
        QTest::addColumn<int>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("item");
        // The columns are int, and a data row accepts only values of exactly the column's type.
        // That is why the enum values are cast and the modifiers are put into int constants first.
        const int ctrl = Qt::ControlModifier;
        const int ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
        QTest::newRow("Ctrl+A in the list") << int(C::TRVLIST) << int(Qt::Key_A) << ctrl << int(C::TRVNEW);
        QTest::newRow("Ctrl+A in the name") << int(C::TL_NAME) << int(Qt::Key_A) << ctrl << int(C::TRVNEW);
        QTest::newRow("Ctrl+A in the value") << int(C::TL_VALUE) << int(Qt::Key_A) << ctrl << int(C::TRVNEW);
        QTest::newRow("Ctrl+D in the list") << int(C::TRVLIST) << int(Qt::Key_D) << ctrl << int(C::TRVDELETE);
        QTest::newRow("Ctrl+D in the name") << int(C::TL_NAME) << int(Qt::Key_D) << ctrl << int(C::TRVDELETE);
        QTest::newRow("Ctrl+D on a button") << int(C::FIND) << int(Qt::Key_D) << ctrl << int(C::TRVDELETE);
        QTest::newRow("Ctrl+S in the name") << int(C::TL_NAME) << int(Qt::Key_S) << ctrl << int(C::TRVSAVE);
        QTest::newRow("Ctrl+F in the list") << int(C::TRVLIST) << int(Qt::Key_F) << ctrl << int(C::TRVFIND);
        QTest::newRow("Ctrl+F in the series") << int(C::TL_SERIES) << int(Qt::Key_F) << ctrl << int(C::TRVFIND);
        QTest::newRow("Ctrl+O in the list") << int(C::TRVLIST) << int(Qt::Key_O) << ctrl << int(C::FILEOPEN);
        QTest::newRow("Ctrl+N in the name") << int(C::TL_NAME) << int(Qt::Key_N) << ctrl << int(C::FILENEW);
        QTest::newRow("Ctrl+Shift+S in the list") << int(C::TRVLIST) << int(Qt::Key_S) << ctrlShift << int(C::FILESAVEAS);
        QTest::newRow("Ctrl+Q in the name") << int(C::TL_NAME) << int(Qt::Key_Q) << ctrl << int(C::FILEEXIT);
        QTest::newRow("F1 in the list") << int(C::TRVLIST) << int(Qt::Key_F1) << 0 << int(C::HELPCONTENTS);
        QTest::newRow("F1 in the name") << int(C::TL_NAME) << int(Qt::Key_F1) << 0 << int(C::HELPCONTENTS);
    }

    void menuShortcutsFromAnywhere()
    {
        QFETCH(int, focus);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, item);
        startOnCollection({{QStringLiteral("Angel")}, {QStringLiteral("Bell")}});
        // Keys choose menu items only in the active window, and setFocus() takes real effect only
        // there, so this comes before the focus is set.
        window->frame()->activateWindow();
        QWidget *target = window->widget(focus);
        target->setFocus(Qt::OtherFocusReason);
        // Setting the focus can itself dispatch events, so the list is emptied after it and right
        // before the key.
        window->seen.clear();
        // Ctrl+F opens the find window: closed again as soon as it runs.
        QTimer closeFind;
        // The timer has to repeat: a single shot could go off before the find window is there. It
        // is started before the key because the find window runs its own loop, and the test would
        // not get past the key or settle() until that loop ends.
        closeFind.setInterval(5);
        // Does nothing on each tick until a find window is really running, so the rows for other
        // keys are not disturbed. The timer is local and stops when the test function returns.
        QObject::connect(&closeFind, &QTimer::timeout, &closeFind, [] {
            if (FindWindow *find = innermostRunning<FindWindow>(); find && find->isRunning())
                find->postClose();
        });
        closeFind.start();
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        Fixture::settle();
        QVERIFY(window->saw(Event::Accepted, item));
    }

    // Ctrl+S saves what was typed into the field being edited, without leaving it first.
    void ctrlSSavesTheFieldBeingTyped()
    {
        startOnCollection({{QStringLiteral("Angel")}, {QStringLiteral("Bell")}});
        window->frame()->activateWindow();
        QWidget *series = window->widget(C::TL_SERIES);
        series->setFocus(Qt::OtherFocusReason);
        // Typed key by key into the field and not followed by a change of focus, so the text has
        // to be taken over by the shortcut itself before the save.
        QTest::keyClicks(series, QStringLiteral("Heirloom"));
        QTest::keyClick(series, Qt::Key_S, Qt::ControlModifier);
        Fixture::settle();
        bool ok = false;
        // Read back from the file, not from the window, so only what was really written counts.
        const QVector<TrovelRecord> records = Fixture::readAll(file, &ok);
        QVERIFY(ok);
        // A save leaves the old version in the file as a deleted record, so deleted ones are
        // skipped. All live records named Angel are collected, not just the first: a save that
        // left two of them would give two values and fail.
        QStringList seriesOfAngel;
        for (const TrovelRecord &r : records)
            if (r.NAME == QStringLiteral("Angel") && !r.DELETED)
                seriesOfAngel << r.SERIES;
        QCOMPARE(seriesOfAngel, QStringList{QStringLiteral("Heirloom")});
    }

    // Insert and Delete in the list are reported and become Add and Delete; the same keys
    // in an entry field edit the text.
    void listKeys_data()
    {
        QTest::addColumn<int>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("item"); // 0: none
        QTest::newRow("Insert in the list") << int(C::TRVLIST) << int(Qt::Key_Insert) << int(C::TRVNEW);
        QTest::newRow("Delete in the list") << int(C::TRVLIST) << int(Qt::Key_Delete) << int(C::TRVDELETE);
        QTest::newRow("Delete in the name") << int(C::TL_NAME) << int(Qt::Key_Delete) << 0;
        QTest::newRow("Insert in the name") << int(C::TL_NAME) << int(Qt::Key_Insert) << 0;
    }

    void listKeys()
    {
        QFETCH(int, focus);
        QFETCH(int, key);
        QFETCH(int, item);
        startOnCollection({{QStringLiteral("Angel")}, {QStringLiteral("Bell")}});
        window->frame()->activateWindow();
        QWidget *target = window->widget(focus);
        target->setFocus(Qt::OtherFocusReason);
        window->seen.clear();
        QTest::keyClick(target, Qt::Key(key));
        Fixture::settle();
        if (item) {
            // Two steps are expected: the list reports the key under its own number, and that
            // report then becomes the menu command.
            QVERIFY(window->saw(Event::AlertKey, C::TRVLIST));
            QVERIFY(window->saw(Event::Accepted, item));
        } else {
            // Both commands are ruled out for either key, so an Insert that deleted or a Delete
            // that added would be caught as well.
            QVERIFY(!window->saw(Event::Accepted, C::TRVNEW));
            QVERIFY(!window->saw(Event::Accepted, C::TRVDELETE));
        }
    }

    void helpMenu_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("request");
        QTest::newRow("contents") << "&How to Use Trovella ..." << "contents:TRV.HLP";
        QTest::newRow("search") << "&Search Trovella Help..." << "search:TRV.HLP";
    }

    void helpMenu()
    {
        QFETCH(QString, item);
        QFETCH(QString, request);
        window = Fixture::startWindow<Probe>();
        QMenu *help = menuTitled(window->frame(), QStringLiteral("&Help"));
        QVERIFY(help);
        QAction *action = actionTexted(help, item);
        QVERIFY(action);
        action->trigger();
        Fixture::settle();
        // The whole list is compared, so exactly one request must have been made. The part before
        // the colon tells whether the contents or the search was asked for.
        QCOMPARE(dialogs->helpRequests, QStringList{request});
        QCOMPARE(namedHelpFile(), QStringLiteral("TRV.HLP"));
    }

    // The help document ships with the program, one section per topic.
    void helpDocumentShips()
    {
        // The ":/" path is a Qt resource built into the program, so this needs no help file on the
        // disk.
        QFile doc(QStringLiteral(":/help/TRV.HLP"));
        QVERIFY(doc.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(doc.readAll());
        // A lower limit only, so sections can be added to the help without touching this test.
        QVERIFY(text.count(QStringLiteral("<h2")) >= 15);
        // The angle brackets make each topic match only as the whole text of an element: ">Add<"
        // is not found in "Address" or in a sentence about adding.
        for (const char *topic : {">Add<", ">Copy<", ">Delete<", ">Save<", ">Undo<", ">Find<",
                                  ">The letter buttons<", ">The list and the tabs<", ">The description window<",
                                  ">The librarian window<", ">Reports<", ">The print preview<"})
            QVERIFY2(text.contains(QLatin1String(topic)), topic);
        // The same texts as the sixteen numbered items of the Reports menu. Renaming a report
        // there means changing the help document and this list too.
        for (const char *report : {"Print Sorted by Name", "Print Sorted by Series", "Print Sorted by Category",
                                   "Print Sorted by Manufacturer", "Print Sorted by Year",
                                   "Print Sorted by Location", "Print Sorted by Stock #",
                                   "Print Sorted by Custom1", "Print Sorted by Custom2",
                                   "Print Sorted by Name - All Fields Included",
                                   "Print Sorted by Name - Description Included",
                                   "Print Sorted by Value - Totals", "Print Sorted by Lent To",
                                   "Print Sorted by Date Lent", "Print Sorted by Given To",
                                   "Print Sorted by Date Given"})
            QVERIFY2(text.contains(QLatin1String(report)), report);
    }

    // The user's clicks reach the routines they stand for: a letter, a row, a tab and the
    // sort check box.
    void clicksReachTheirRoutines()
    {
        // Chosen for the clicks below: a single name starts with C, two entries share the category
        // Figures, and of those two only Angel has a series. The clicks build on each other, so
        // their order matters.
        startOnCollection({{QStringLiteral("Angel"), QStringLiteral("Figures"), QStringLiteral("Heirloom")},
                           {QStringLiteral("Bell"), QStringLiteral("Bells")},
                           {QStringLiteral("Candle")},
                           {QStringLiteral("Drum"), QStringLiteral("Figures")}});
        window->frame()->activateWindow();

        // C::A + 2 is the button C. LETTER counts from 1, so it becomes 3, and the first name with
        // that letter, Candle, is shown.
        QTest::mouseClick(window->widget(C::A + 2), Qt::LeftButton);
        Fixture::settle();
        QCOMPARE(window->catalogue().LETTER, 3);
        QCOMPARE(window->text(C::TL_NAME), QStringLiteral("Candle"));

        auto *list = qobject_cast<QTableView *>(window->widget(C::TRVLIST));
        QVERIFY(list);
        // visualRect() is in coordinates of the viewport, so the click goes to the viewport and
        // not to the table itself. The model counts rows from 0 and listRow() from 1: model row 1
        // is list row 2.
        const QRect second = list->visualRect(list->model()->index(1, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
        Fixture::settle();
        QCOMPARE(window->listRow(), 2);
        QCOMPARE(window->text(C::TL_NAME), QStringLiteral("Bell"));

        auto *tabs = qobject_cast<QTabWidget *>(window->widget(C::SHEET));
        QVERIFY(tabs);
        QCOMPARE(tabs->count(), 3);
        QCOMPARE(tabs->tabText(2), QStringLiteral("Figures"));
        // The tab bar counts from 0, so index 2 is the last of the three tabs. Angel and Drum are
        // the entries in Figures, which gives the two rows expected below.
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, Qt::NoModifier, tabs->tabBar()->tabRect(2).center());
        Fixture::settle();
        QCOMPARE(window->catalogue().CURRENTTEXT, QStringLiteral("Figures"));
        QCOMPARE(window->rowCount(), 2);

        // Still on the Figures tab. Rows now read as series, a space and the name in brackets.
        // Drum has no series, so its text begins with the space and sorts ahead of "Heirloom
        // (Angel)".
        QTest::mouseClick(window->widget(C::LISTBYSERIES), Qt::LeftButton);
        Fixture::settle();
        QCOMPARE(window->catalogue().LISTBYSERIES, quint8(1));
        QCOMPARE(window->rowText(1), QStringLiteral(" (Drum)"));
        QCOMPARE(window->rowText(2), QStringLiteral("Heirloom (Angel)"));
    }

    // Exit and the frame's close box both end the loop; nothing is saved on the way out.
    void endingTheLoop_data()
    {
        QTest::addColumn<bool>("fromFrame");
        QTest::newRow("File > Exit") << false;
        QTest::newRow("close box") << true;
    }

    void endingTheLoop()
    {
        QFETCH(bool, fromFrame);
        startOnCollection({{QStringLiteral("Angel")}});
        // Writes straight into the record buffer the window edits. The Selected event after it is
        // what marks the entry as changed, as enteringAFieldEnablesSave() shows.
        TL.NAME = QStringLiteral("Edited but not saved");
        window->dispatch(Event::Selected, C::TL_NAME); // the name was entered
        bool ended = false;
        // Set up before run(), which does not return until the loop ends, so the closing has to
        // come from inside the loop. With the window as context object the timer is dropped if the
        // window goes first.
        QTimer::singleShot(50, window.get(), [&] {
            if (fromFrame)
                window->frame()->close();
            else
                window->post(Event::Accepted, C::FILEEXIT);
        });
        // Keeps the test from hanging for good if the first way of ending is not taken. Once run()
        // has returned, ended is true and a late shot does nothing.
        QTimer::singleShot(5000, window.get(), [&] {
            if (!ended)
                window->postClose();
        });
        window->run();
        ended = true;
        QVERIFY(!window->isRunning());
        if (fromFrame)
            QVERIFY(window->saw(Event::CloseWindow, 0));
        else
            QVERIFY(window->saw(Event::Accepted, C::FILEEXIT));
        // Finished before the file is read, so the records are those left after the window's end.
        // Three are expected: one without a name, the old Angel marked as deleted, and the edited
        // entry as a new record behind them.
        Fixture::finish(window);
        // The edits of the entry shown are saved on the way out.
        QCOMPARE(Fixture::namesOf(Fixture::readAll(file)),
                 (QStringList{QString(), QStringLiteral("Angel [deleted]"), QStringLiteral("Edited but not saved")}));
    }

    // The timer runs only while the window has the focus.
    void timerFollowsTheFocus()
    {
        window = Fixture::startWindow<Probe>();
        // The focus events are handed to dispatch directly, so the outcome does not depend on
        // whether the desktop really gives the window the focus. A timer value of 0 means it is
        // off.
        window->dispatch(Event::GainFocus, 0);
        QCOMPARE(window->timer(), 20);
        window->dispatch(Event::LoseFocus, 0);
        QCOMPARE(window->timer(), 0);
    }
};

// Creates the full QApplication that widgets need. The include after it brings in the code moc
// makes for the test class; it is needed because the class with Q_OBJECT is declared in a source
// file, not in a header.
QTEST_MAIN(TestCatalogueWindow)
#include "tst_cataloguewindow.moc"
