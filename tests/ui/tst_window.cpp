// The window framework driven as a user drives it: real widgets, real mouse and key input.
#include "TestSupport.h"

#include "core/Clock.h"
#include "print/Fonts.h"
#include "ui/Window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <functional>
#include <tuple>
#include <utility>
#include <vector>

namespace
{

using Seen = std::pair<Event, int>;

// A window that records every (event, control) it is given and can act on them.
class Recorder : public Window
{
public:
    explicit Recorder(const WindowSpec &spec) : Window(spec) {}
    std::vector<Seen> seen;
    // Runs parallel to `seen`, as `rejects` does: element i holds the code the window reported
    // while event i was dispatched. Clearing `seen` alone breaks that match, so later tests look
    // only at the last element.
    std::vector<int> keys;
    std::vector<int> rejects;
    // Called after the event is recorded; left empty, the window only records.
    std::function<void(Recorder &, Event, int)> handler;

    void dispatch(Event event, int control) override
    {
        // Recorded before the handler runs, because a handler may run another loop or window, and
        // the events that brings must come later in the list.
        seen.emplace_back(event, control);
        keys.push_back(keyCode());
        rejects.push_back(rejectCode());
        if (handler)
            handler(*this, event, control);
    }
    // The events given, leaving out focus and size changes of the frame.
    std::vector<Seen> inputs() const
    {
        std::vector<Seen> out;
        for (const Seen &s : seen)
            if (s.first != Event::GainFocus && s.first != Event::LoseFocus &&
                s.first != Event::Resized)
                out.push_back(s);
        return out;
    }
    Seen last() const
    {
        const auto in = inputs();
        // With no input yet this gives a pair that no test expects, so a comparison fails plainly
        // instead of reading from an empty vector.
        return in.empty() ? Seen(Event::Timer, -1) : in.back();
    }
    bool saw(Event e, int control) const
    {
        // Searches everything recorded, including the focus and size events that inputs() leaves
        // out.
        for (const Seen &s : seen)
            if (s.first == e && s.second == control)
                return true;
        return false;
    }
};

// A window of another class than Recorder, for finding windows by their class.
class Plain : public Window
{
public:
    explicit Plain(const WindowSpec &spec) : Window(spec) {}
    std::function<void(Plain &, Event)> handler;
    void dispatch(Event event, int) override
    {
        if (handler)
            handler(*this, event);
    }
};

class Rows : public RowSource
{
public:
    explicit Rows(int n) : n(n) {}
    // Tests change this to let the source grow or shrink; the window learns of it only through
    // refreshRows.
    int n;
    // Counts the calls of rowText, which is const, hence mutable. The test of the long list uses
    // it to show that rows are read on demand.
    mutable int reads = 0;
    int rowCount() const override { return n; }
    QString rowText(int row) const override
    {
        ++reads;
        // Rows count from 1 here and in the window's own calls, while Qt's model indexes count
        // from 0: "Row 3" is index 2.
        return QStringLiteral("Row %1").arg(row);
    }
};

WindowSpec dialogSpec()
{
    WindowSpec spec;
    spec.title = QStringLiteral("Test");
    // Width and height are dialog units, not pixels; widthUnits and heightUnits give back 300 and
    // 200.
    spec.at = QRect(-1, -1, 300, 200);
    // The units are derived from the window's font, so a fixed font fixes the size of everything
    // in the window.
    spec.font = FontSpec{QStringLiteral("Arial"), 10, false, false, QColor()};
    return spec;
}

// Control numbers of the test window.
enum : int {
    // Events name their control by these numbers, and the window finds widgets by them. Tests that
    // add tabs or controls at run time take numbers that are free here, such as 12, 40 or 50.
    FILE = 1,
    ITEMADD = 2,
    ITEMTOGGLE = 3,
    SHEET = 10,
    TABALL = 11,
    OK = 20,
    CHECK = 21,
    GROUP = 22,
    RADIO1 = 23,
    RADIO2 = 24,
    RADIO3 = 25,
    LIST = 30,
    NAME = 31,
    DATE = 32,
    SPIN = 33,
    NOTES = 34,
    PROMPT = 35,
    IMAGE = 36,
};

// The variables the controls are bound to. The window reads and writes them in place, so they have
// to outlive it; after changing one, a test calls display to show it.
struct Values {
    quint8 check = 0;
    qint32 option = 1;
    qint16 sheet = 1;
    QString name = QStringLiteral("Old name");
    QString date; // a day number as text
    qint32 spin = 5;
    QString notes;
    quint8 toggle = 0;
};

// Declares one control of nearly each kind. The bindings refer to `v` and the list to `rows`, so
// both must live as long as the window. With a menu, its four declarations come first, which moves
// the rest back by four places.
std::vector<ControlDecl> table(Values &v, RowSource &rows, bool withMenu)
{
    std::vector<ControlDecl> t;
    if (withMenu) {
        t.push_back(ControlDecl(FILE, QStringLiteral("?FILE"), ControlKind::Menu)
                        .text(QStringLiteral("&File")));
        t.push_back(ControlDecl(ITEMADD, QStringLiteral("?ADD"), ControlKind::Item)
                        .in(FILE)
                        .text(QStringLiteral("&Add\tCtrl A"))
                        .key(QStringLiteral("Ctrl+A")));
        // Number 0 and no name, because nothing ever refers to the separator.
        t.push_back(ControlDecl(0, QString(), ControlKind::Separator).in(FILE));
        t.push_back(ControlDecl(ITEMTOGGLE, QStringLiteral("?TOGGLE"), ControlKind::CheckItem)
                        .in(FILE)
                        .text(QStringLiteral("&Toggle"))
                        .bind(v.toggle));
    }
    t.push_back(ControlDecl(SHEET, QStringLiteral("?SHEET"), ControlKind::Sheet, {3, 3, 140, 150})
                    .bind(v.sheet));
    t.push_back(ControlDecl(TABALL, QStringLiteral("?ALL"), ControlKind::Tab)
                    .in(SHEET)
                    .text(QStringLiteral("ALL")));
    // Lies within the sheet's area but is not declared as part of a tab, so it stays visible
    // whichever tab is selected.
    t.push_back(ControlDecl(LIST, QStringLiteral("?LIST"), ControlKind::List, {9, 21, 120, 100})
                    .from(rows));
    t.push_back(ControlDecl(OK, QStringLiteral("?OK"), ControlKind::Button, {150, 10, 40, 14})
                    .text(QStringLiteral("OK")));
    // A size of -1 asks for the control's natural size, here in both directions.
    t.push_back(ControlDecl(CHECK, QStringLiteral("?CHECK"), ControlKind::Check, {150, 30, -1, -1})
                    .text(QStringLiteral("Check"))
                    .bind(v.check));
    // The bound value is the place of the chosen radio in the group, counted from 1: RADIO2 gives
    // 2, and 0 stands for none chosen.
    t.push_back(
        ControlDecl(GROUP, QStringLiteral("?GROUP"), ControlKind::OptionGroup, {150, 45, 100, 40})
            .bind(v.option));
    t.push_back(ControlDecl(RADIO1, QStringLiteral("?R1"), ControlKind::Radio, {155, 50, 40, 10})
                    .in(GROUP)
                    .text(QStringLiteral("One")));
    t.push_back(ControlDecl(RADIO2, QStringLiteral("?R2"), ControlKind::Radio, {155, 60, 40, 10})
                    .in(GROUP)
                    .text(QStringLiteral("Two")));
    t.push_back(ControlDecl(RADIO3, QStringLiteral("?R3"), ControlKind::Radio, {155, 70, 40, 10})
                    .in(GROUP)
                    .text(QStringLiteral("Three")));
    t.push_back(
        ControlDecl(PROMPT, QStringLiteral("?PROMPT"), ControlKind::Prompt, {150, 92, -1, 12})
            .text(QStringLiteral("Name:")));
    // The picture limits the text to ten characters, which textEntryLimitsTyping relies on.
    t.push_back(ControlDecl(NAME, QStringLiteral("?NAME"), ControlKind::Entry, {190, 90, 100, 12})
                    .picture(QStringLiteral("s10"))
                    .bind(v.name));
    t.push_back(ControlDecl(DATE, QStringLiteral("?DATE"), ControlKind::Entry, {190, 105, 60, 12})
                    .picture(QStringLiteral("d1"))
                    .bind(v.date));
    // The range of 1 to 10 and the starting value of 5 leave room for a step in either direction.
    t.push_back(ControlDecl(SPIN, QStringLiteral("?SPIN"), ControlKind::Spin, {190, 120, 40, 12})
                    .picture(QStringLiteral("n4"))
                    .range(1, 10)
                    .bind(v.spin));
    t.push_back(
        ControlDecl(NOTES, QStringLiteral("?NOTES"), ControlKind::TextBox, {150, 135, 140, 40})
            .limit(20)
            .bind(v.notes));
    return t;
}

// A window built from the test table, shown and active.
struct Fixture {
    // The order of the members matters: the values and rows are built before the window that
    // refers to them, and destroyed after it.
    Values v;
    Rows rows{50};
    Recorder w;
    explicit Fixture(bool withMenu = false, WindowSpec spec = dialogSpec()) : w(spec)
    {
        // The controls are declared before the window opens, and the window is activated before
        // any test sends keys, since keyboard focus needs an active window.
        w.declare(table(v, rows, withMenu));
        w.open();
        QApplication::setActiveWindow(w.frame());
        // Only a warning: a test that needs the focus will then fail at its own check.
        if (!QTest::qWaitForWindowActive(w.frame()))
            qWarning("window not active");
        QCoreApplication::processEvents();
        // Opening and activating raise events of their own; dropping them lets each test start
        // from an empty record.
        w.seen.clear();
    }
    // Gives null when the control's widget is of another class than the one asked for.
    template <typename T> T *get(int number) const { return qobject_cast<T *>(w.widget(number)); }
};

void clickCenter(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

} // namespace

class TestWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestSupport::isolate();
        // A fixed moment keeps whatever reads this clock the same on each run.
        Clock::setFixed(QDateTime(QDate(2024, 6, 1), QTime(12, 0)));
    }
    // Runs before each test, so that sounds and answers of one test never reach the next.
    void init() { TestSupport::scriptDialogs(); }

    void controlsStandAtTheirDeclaredPixels();
    void userInputGivesEventAndControl_data();
    void userInputGivesEventAndControl();
    void postIsQueued();
    void programSelectionsRaiseNothing();
    void dateEntryRejectsAndAccepts_data();
    void dateEntryRejectsAndAccepts();
    void rejectedEntryKeepsFocusWhenLeft();
    void refusalSaysWhyBesideTheField_data();
    void refusalSaysWhyBesideTheField();
    void commandWaitsForRefusedField();
    void refusedFieldHoldsRowAndTab();
    void textEntryLimitsTyping();
    void dateEntryTakesWhatIsTypedWhole_data();
    void dateEntryTakesWhatIsTypedWhole();
    void untouchedEntryKeepsStoredValue_data();
    void untouchedEntryKeepsStoredValue();
    void spinRejectsOutsideRange_data();
    void spinRejectsOutsideRange();
    void spinArrowsStayInRange();
    void textBoxRefusesPastLimit();
    void listOfHundredThousandRows();
    void refreshKeepsRowsInStep();
    void clickBelowLastRowKeepsSelection();
    void tabsAddedRenamedDestroyed();
    void controlsInTabFollowTab();
    void nestedRunReturnsToHandler();
    void innermostRunningWindowOfItsClass();
    void closeBoxDispatchesCloseWindow();
    void closeCanBeRefused();
    void postCloseEndsRunAfterPendingEvents();
    void shortcutFiresFromAnyControl_data();
    void shortcutFiresFromAnyControl();
    void checkItemWritesBinding();
    void alertKeys();
    void alertMouseOnImage();
    void runtimeControlsByRange();
    void popupMenuCountsItemsOnly();
    void statusZonesAndMessages();
    void timerTicksWhileRunning();
    void handlerExceptionLeavesRun();
    void eventsWaitForRunningHandler();
    void closeBoxTakesTypedText();
    void closeBoxKeepsRefusedText();
    void comboTakesTypedAndChosenRows();
    void comboTakesTypedTextItCompletes_data();
    void comboTakesTypedTextItCompletes();
    void frameEventsWhileRunning();
    void picturesDrawnScaledToTheirControl();
    void pictureLetsWindowShowThroughClearParts();
    void backgroundPictureStaysFaint();
    void boundSheetAndOptionsShown();
    void iconRadiosFormOneGroup();
    void programFocusMovesRaiseNothing();
    void displayShowsValuesThroughPictures();
};

void TestWindow::controlsStandAtTheirDeclaredPixels()
{
    Fixture f;
    // Dialog units from the window font: a quarter of the average width of the letters,
    // an eighth of the character height.
    const QFont font = resolveFont(FontSpec{QStringLiteral("Arial"), 10, false, false, QColor()});
    // Checked first because all the sizes below are measured with this font; another font in its
    // place would make the later failures hard to read.
    QCOMPARE(font.family(), QStringLiteral("Liberation Sans"));
    const QFontMetrics fm(font);
    // Averages the 52 letters. With an average of 8 pixels and a height of 16, the button declared
    // at 150, 10 would stand at x = 150 * 8 / 4 = 300 and y = 10 * 16 / 8 = 20.
    const double avg = fm.horizontalAdvance(
                           QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                       52.0;
    const double h = fm.height();
    // One pixel either way allows for rounding from units to whole pixels.
    auto near = [](int actual, double expected) { return std::abs(actual - expected) <= 1.0; };

    const QRect ok = f.w.widget(OK)->geometry();
    QVERIFY2(near(ok.x(), 150 * avg / 4), qPrintable(QString::number(ok.x())));
    QVERIFY(near(ok.y(), 10 * h / 8));
    QVERIFY(near(ok.width(), 40 * avg / 4));
    QVERIFY(near(ok.height(), 14 * h / 8));
    const QRect list = f.w.widget(LIST)->geometry();
    QVERIFY(near(list.x(), 9 * avg / 4));
    QVERIFY(near(list.height(), 100 * h / 8));
    // A size left to the default is the control's natural size.
    QCOMPARE(f.w.widget(CHECK)->size(), f.w.widget(CHECK)->sizeHint());
    QCOMPARE(f.w.widget(PROMPT)->width(), f.w.widget(PROMPT)->sizeHint().width());
    // Positions come back in the declared units exactly, without a loss from the trip through
    // pixels.
    QCOMPARE(f.w.position(OK), QRect(150, 10, 40, 14));
    // The client area has the declared size.
    QCOMPARE(f.w.widthUnits(), 300);
    QCOMPARE(f.w.heightUnits(), 200);

    // A part given as -1 stays as it is: x and width change to 160 and 50, while y and height keep
    // 10 and 14.
    f.w.setPosition(OK, 160, -1, 50, -1);
    QCOMPARE(f.w.position(OK), QRect(160, 10, 50, 14));
    QVERIFY(near(f.w.widget(OK)->x(), 160 * avg / 4));
}

enum class Act {
    ClickButton,
    EnterOnButton,
    ClickCheck,
    ClickRadio2,
    ClickListRow,
    FocusEntry,
    StepSpin
};
// Needed for Act to travel in a data column and be fetched again.
Q_DECLARE_METATYPE(Act)

void TestWindow::userInputGivesEventAndControl_data()
{
    QTest::addColumn<Act>("act");
    // Events travel as int, so only Act needs registering as a metatype.
    QTest::addColumn<int>("event");
    QTest::addColumn<int>("control");
    QTest::newRow("button") << Act::ClickButton << int(Event::Accepted) << int(OK);
    QTest::newRow("Enter on button") << Act::EnterOnButton << int(Event::Accepted) << int(OK);
    QTest::newRow("check box") << Act::ClickCheck << int(Event::Accepted) << int(CHECK);
    // A radio never reports itself: the event names the group, and the bound value tells which
    // radio it was.
    QTest::newRow("radio: its group") << Act::ClickRadio2 << int(Event::Accepted) << int(GROUP);
    QTest::newRow("list row") << Act::ClickListRow << int(Event::NewSelection) << int(LIST);
    QTest::newRow("field focus") << Act::FocusEntry << int(Event::Selected) << int(NAME);
    QTest::newRow("spin arrow") << Act::StepSpin << int(Event::NewSelection) << int(SPIN);
}

void TestWindow::userInputGivesEventAndControl()
{
    QFETCH(Act, act);
    QFETCH(int, event);
    QFETCH(int, control);
    Fixture f;
    switch (act) {
    case Act::ClickButton:
        clickCenter(f.w.widget(OK));
        break;
    case Act::EnterOnButton:
        // Moving the focus from the program raises no input event, so what follows comes from the
        // Enter key.
        f.w.select(OK);
        QTest::keyClick(f.w.widget(OK), Qt::Key_Return);
        break;
    case Act::ClickCheck:
        clickCenter(f.w.widget(CHECK));
        QCOMPARE(f.v.check, quint8(1)); // written before the handler runs
        break;
    case Act::ClickRadio2:
        clickCenter(f.w.widget(RADIO2));
        QCOMPARE(f.v.option, 2);
        break;
    case Act::ClickListRow: {
        auto *list = f.get<QListView>(LIST);
        // Index 2 of the model is row 3 of the window, which the check after the click confirms.
        const QRect r = list->visualRect(list->model()->index(2, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        QCOMPARE(f.w.selectedRow(LIST), 3);
        break;
    }
    case Act::FocusEntry:
        clickCenter(f.w.widget(NAME));
        break;
    case Act::StepSpin:
        f.w.select(SPIN);
        QTest::keyClick(f.w.widget(SPIN), Qt::Key_Up);
        QCOMPARE(f.v.spin, 6);
        break;
    }
    // Only the last input event is compared, because the click or key may bring another one first,
    // such as the control being entered.
    const auto in = f.w.inputs();
    QVERIFY2(!in.empty(), "no event");
    QCOMPARE(int(in.back().first), event);
    QCOMPARE(in.back().second, control);
}

void TestWindow::postIsQueued()
{
    Fixture f;
    // Two events, so that the test also shows that the queue keeps their order.
    f.w.post(Event::Accepted, OK);
    f.w.post(Event::NewSelection, LIST);
    QVERIFY(f.w.inputs().empty()); // not before the loop runs again
    QCoreApplication::processEvents();
    const std::vector<Seen> expected{{Event::Accepted, OK}, {Event::NewSelection, LIST}};
    QCOMPARE(f.w.inputs(), expected);
}

void TestWindow::programSelectionsRaiseNothing()
{
    Fixture f;
    f.w.addTab(SHEET, 12, QStringLiteral("Second"));
    f.w.selectRow(LIST, 10);
    f.w.selectTab(12);
    f.w.select(NAME);
    f.w.selectText(NAME, 1, 3);
    f.w.refreshRows(LIST);
    // Tab 12 is the selected one at this point, so this also covers the selection falling back to
    // another tab without an event.
    f.w.destroy(12);
    QCoreApplication::processEvents();
    QVERIFY(f.w.inputs().empty());
    QCOMPARE(f.w.selectedRow(LIST), 10);
    QCOMPARE(f.v.sheet, qint16(1)); // the program's own selection writes no value back
    // The same changes by the user are told.
    f.w.addTab(SHEET, 12, QStringLiteral("Second"));
    auto *tabs = f.get<QTabWidget>(SHEET);
    QTabBar *bar = tabs->tabBar();
    // Tab index 1 is the second tab, which the sheet counts as 2. Unlike the program's own
    // selection, the click writes the bound value and raises the event.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(1).center());
    QCOMPARE(f.w.sheetValue(SHEET), 2);
    QCOMPARE(f.v.sheet, qint16(2));
    QVERIFY(f.w.saw(Event::NewSelection, SHEET));
}

void TestWindow::dateEntryRejectsAndAccepts_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QDate>("date");
    QTest::newRow("month 13") << QStringLiteral("13/01/99") << false << QDate();
    QTest::newRow("day 45") << QStringLiteral("12/45/99") << false << QDate();
    QTest::newRow("letters") << QStringLiteral("ab/cd/ef") << false << QDate();
    // Month and day are both out of range, so reading them the other way round would not help
    // either.
    QTest::newRow("13/45/99") << QStringLiteral("13/45/99") << false << QDate();
    QTest::newRow("12/25/03") << QStringLiteral("12/25/03") << true << QDate(2003, 12, 25);
    // Together with the row before, this shows the century being chosen by the year: 99 becomes
    // 1999 and 03 becomes 2003.
    QTest::newRow("two-digit year 99") << QStringLiteral("12/25/99") << true << QDate(1999, 12, 25);
}

void TestWindow::dateEntryRejectsAndAccepts()
{
    QFETCH(QString, typed);
    QFETCH(bool, taken);
    QFETCH(QDate, date);
    Fixture f;
    ScriptedDialogs &dialogs = TestSupport::scriptDialogs();
    // Dates are stored as a day number in text form; this one is the known value that a refused
    // entry must leave alone.
    const QString before = QString::number(Clock::dayNumber(QDate(2001, 2, 3)));
    f.v.date = before;
    f.w.display(DATE);
    auto *entry = f.get<QLineEdit>(DATE);
    // The month is padded with a blank and the day with a zero.
    QCOMPARE(entry->text(), QStringLiteral(" 2/03/01"));
    clickCenter(entry);
    entry->selectAll();
    QTest::keyClicks(entry, typed);
    QTest::keyClick(entry, Qt::Key_Return);
    if (taken) {
        QCOMPARE(f.v.date, QString::number(Clock::dayNumber(date)));
        QVERIFY(f.w.saw(Event::Accepted, DATE));
        QVERIFY(!f.w.saw(Event::Rejected, DATE));
        QVERIFY(entry->styleSheet().isEmpty());
        // Both accepted dates fall in December, so a plain MM/dd/yy matches; a month below 10
        // would show a blank where this format writes a zero.
        QCOMPARE(entry->text(), date.toString(QStringLiteral("MM/dd/yy")));
    } else {
        QCOMPARE(f.v.date, before); // the bound value stays
        QVERIFY(f.w.saw(Event::Rejected, DATE));
        QVERIFY(!f.w.saw(Event::Accepted, DATE));
        QCOMPARE(entry->text(), typed);       // what the user typed stays to be mended
        QVERIFY(!entry->toolTip().isEmpty()); // the reason is shown at the field
        QVERIFY(!entry->styleSheet().isEmpty());
        // One refusal makes one sound.
        QCOMPARE(dialogs.sounds.size(), size_t(1));
        QCOMPARE(QApplication::focusWidget(), entry);
        // The next good input clears the mark.
        entry->selectAll();
        QTest::keyClicks(entry, QStringLiteral("12/25/03"));
        QTest::keyClick(entry, Qt::Key_Return);
        QCOMPARE(f.v.date, QString::number(Clock::dayNumber(QDate(2003, 12, 25))));
        QVERIFY(entry->styleSheet().isEmpty());
        QVERIFY(entry->toolTip().isEmpty());
    }
}

void TestWindow::rejectedEntryKeepsFocusWhenLeft()
{
    Fixture f;
    auto *entry = f.get<QLineEdit>(DATE);
    clickCenter(entry);
    entry->selectAll();
    QTest::keyClicks(entry, QStringLiteral("13/45/99"));
    // Leaving the field has its text checked, as Enter does. The text is refused and the focus
    // comes back, perhaps only after more events, hence the retry.
    QTest::keyClick(entry, Qt::Key_Tab); // leave it for the spin
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(entry));
    QVERIFY(f.v.date.isEmpty());
    // Leaving again with the same text reports it once only.
    QTest::keyClick(entry, Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(entry));
    int rejected = 0;
    // Counts in the full record; each comparison adds 1 or 0.
    for (const Seen &s : f.w.seen)
        rejected += s.first == Event::Rejected;
    QCOMPARE(rejected, 1);
}

// A refused text says why at once, beside the field, and the reason stays (also when the
// user tries to leave) until the text is mended or Escape brings back the stored value.
void TestWindow::refusalSaysWhyBesideTheField_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("mended") << false;
    QTest::newRow("Escape restores") << true;
}

void TestWindow::refusalSaysWhyBesideTheField()
{
    QFETCH(bool, escape);
    Fixture f;
    const QString before = QString::number(Clock::dayNumber(QDate(2001, 2, 3)));
    f.v.date = before;
    f.w.display(DATE);
    auto *entry = f.get<QLineEdit>(DATE);
    const QString shownBefore = entry->text();
    clickCenter(entry);
    entry->selectAll();
    // The first refusal comes from Enter, with the focus still in the field; the attempt to leave
    // by Tab follows further down.
    QTest::keyClicks(entry, QStringLiteral("13/45/99"));
    QTest::keyClick(entry, Qt::Key_Return);

    // The label is found by its object name within the frame, since the window offers no call for
    // it.
    auto *reason = f.w.frame()->findChild<QLabel *>(QStringLiteral("refusalReason"));
    QVERIFY(reason);
    QVERIFY(reason->isVisible());
    // The label begins with the reason in the tool tip and may go on after it.
    QVERIFY2(reason->text().startsWith(entry->toolTip()), qPrintable(reason->text()));
    QVERIFY(!entry->toolTip().isEmpty());
    // Right by the field: touching its bottom or top edge, over the same columns.
    const QRect field = entry->geometry(), told = reason->geometry();
    // The label may stand below or above the field, as space allows, with at most four pixels
    // between them.
    QVERIFY2(qAbs(told.top() - field.bottom()) <= 4 || qAbs(field.top() - told.bottom()) <= 4,
             qPrintable(QStringLiteral("%1,%2 by %3,%4").arg(told.x()).arg(told.y()).arg(field.x()).arg(field.y())));
    // The two overlap sideways, and the check after it makes sure that no part of the label is cut
    // off by the parent.
    QVERIFY(told.left() <= field.right() && told.right() >= field.left());
    QVERIFY(entry->parentWidget()->rect().contains(told));

    // Trying to leave keeps it said.
    QTest::keyClick(entry, Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(entry));
    QVERIFY(reason->isVisible());

    if (escape) {
        QTest::keyClick(entry, Qt::Key_Escape);
        QCOMPARE(entry->text(), shownBefore);
        QCOMPARE(f.v.date, before);
        QVERIFY(f.w.frame()->isVisible()); // Escape went to the field, not to the dialog
    } else {
        entry->selectAll();
        QTest::keyClicks(entry, QStringLiteral("12/25/03"));
        QTest::keyClick(entry, Qt::Key_Return);
        QCOMPARE(f.v.date, QString::number(Clock::dayNumber(QDate(2003, 12, 25))));
    }
    // Both ways out must end the same: reason hidden, mark gone, and the field free to be left.
    QVERIFY(!reason->isVisible());
    QVERIFY(entry->styleSheet().isEmpty());
    // The field lets the focus go again.
    QTest::keyClick(entry, Qt::Key_Tab);
    QTRY_VERIFY(QApplication::focusWidget() != static_cast<QWidget *>(entry));
}

void TestWindow::commandWaitsForRefusedField()
{
    Fixture f;
    auto *entry = f.get<QLineEdit>(DATE);
    clickCenter(entry);
    // The date field selects its whole text when clicked, so these keys replace the blank pattern.
    QTest::keyClicks(entry, QStringLiteral("99/99/99"));
    clickCenter(f.w.widget(OK)); // the click takes the focus: the field is refused
    QVERIFY(f.w.saw(Event::Rejected, DATE));
    QVERIFY(!f.w.saw(Event::Accepted, OK)); // and the button does not act meanwhile
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(entry));
    entry->selectAll();
    QTest::keyClicks(entry, QStringLiteral("01/02/03"));
    clickCenter(f.w.widget(OK));
    // Copied once, so that the last two events come from the same list; there are at least two,
    // the field's and the button's.
    const auto in = f.w.inputs();
    QCOMPARE(in.back(), Seen(Event::Accepted, OK));
    QCOMPARE(in[in.size() - 2], Seen(Event::Accepted, DATE)); // the field first
    QCOMPARE(f.v.date, QString::number(Clock::dayNumber(QDate(2003, 1, 2))));
}

// Choosing another row or tab while a field holds refused text waits as a command does:
// the row and the tab shown stay, nothing is reported, the field gets the focus back.
void TestWindow::refusedFieldHoldsRowAndTab()
{
    Fixture f;
    f.w.addTab(SHEET, 12, QStringLiteral("Two"));
    auto *list = f.get<QListView>(LIST);
    // Sets a known row directly in the view, so that a row changed by the later click would show.
    list->setCurrentIndex(list->model()->index(0, 0));
    auto *entry = f.get<QLineEdit>(DATE);
    clickCenter(entry);
    QTest::keyClicks(entry, QStringLiteral("99/99/99"));
    QTest::keyClick(entry, Qt::Key_Return);
    QVERIFY(f.w.saw(Event::Rejected, DATE));
    // Only what happens after the refusal counts below.
    f.w.seen.clear();

    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualRect(list->model()->index(2, 0)).center());
    // The click is undone or held back altogether: the view itself, and not just the window's
    // record, still stands on the first row.
    QCOMPARE(list->currentIndex().row(), 0);
    QVERIFY(!f.w.saw(Event::NewSelection, LIST));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(entry));

    auto *sheet = f.get<QTabWidget>(SHEET);
    QTabBar *bar = sheet->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(1).center());
    // The same rule for tabs: the first one stays in front although the second was clicked.
    QCOMPARE(sheet->currentIndex(), 0);
    QVERIFY(!f.w.saw(Event::NewSelection, SHEET));
    QCOMPARE(entry->text(), QStringLiteral("99/99/99"));

    // Mended, the next choice goes through.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(entry));
    entry->selectAll();
    QTest::keyClicks(entry, QStringLiteral("01/02/03"));
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(1).center());
    QCOMPARE(sheet->currentIndex(), 1);
    QVERIFY(f.w.saw(Event::NewSelection, SHEET));
}

void TestWindow::textEntryLimitsTyping()
{
    Fixture f; // NAME is s10
    // Taken after the window is open, so the list of sounds begins empty and belongs to the typing
    // below.
    ScriptedDialogs &dialogs = TestSupport::scriptDialogs();
    auto *entry = f.get<QLineEdit>(NAME);
    clickCenter(entry);
    entry->selectAll();
    QTest::keyClicks(entry, QStringLiteral("abcdefghij"));
    QVERIFY(dialogs.sounds.empty()); // exactly the limit
    // Six more keys, each refused on its own, which makes the six sounds checked below.
    QTest::keyClicks(entry, QStringLiteral("klmnop"));
    QCOMPARE(entry->text(), QStringLiteral("abcdefghij"));
    // Each key past the limit is told as a text box tells it: its sound and tip.
    QCOMPARE(dialogs.sounds, std::vector<Sound>(6, Sound::Default));
    QCOMPARE(QToolTip::text(), QStringLiteral("At most 10 characters"));
    QCOMPARE(f.v.name, QStringLiteral("Old name")); // not taken before the field is left
    // An entry field writes its bound value when it is left, not at each key as the text box does.
    QTest::keyClick(entry, Qt::Key_Tab);
    QCOMPARE(f.v.name, QStringLiteral("abcdefghij"));
    QVERIFY(f.w.saw(Event::Accepted, NAME));

    // A paste keeps what fits, with the same sound.
    dialogs.sounds.clear();
    clickCenter(entry);
    entry->selectAll();
    // Stands in for a paste: 19 characters arrive at once, the first ten are kept, and one sound
    // tells of the cut, not one for each lost character.
    entry->insert(QStringLiteral("Living room cabinet"));
    QCOMPARE(entry->text(), QStringLiteral("Living roo"));
    QCOMPARE(dialogs.sounds, std::vector<Sound>{Sound::Default});
}

void TestWindow::dateEntryTakesWhatIsTypedWhole_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("shown");
    // Typed with four digits in the year, shown again with two, because the field's picture writes
    // the date in its own form.
    QTest::newRow("four-digit year") << QStringLiteral("03/15/2019") << QDate(2019, 3, 15)
                                     << QStringLiteral(" 3/15/19");
    QTest::newRow("short day, four-digit year") << QStringLiteral("12/1/2016") << QDate(2016, 12, 1)
                                                << QStringLiteral("12/01/16");
    QTest::newRow("short month and day") << QStringLiteral("4/2/2019") << QDate(2019, 4, 2)
                                         << QStringLiteral(" 4/02/19");
    // Two digits would not bring this year back, so the field shows all four.
    QTest::newRow("year outside the window") << QStringLiteral("1/1/1850") << QDate(1850, 1, 1)
                                             << QStringLiteral(" 1/01/1850");
    // The key past what the field takes is refused; what fits is the date typed so far.
    QTest::newRow("past the limit") << QStringLiteral("12/25/20031") << QDate(2003, 12, 25)
                                    << QStringLiteral("12/25/03");
}

// Clicking into a date field that shows "  /  /  " and typing replaces its text, so that a
// four-digit year is neither cut nor read as another year.
void TestWindow::dateEntryTakesWhatIsTypedWhole()
{
    QFETCH(QString, typed);
    QFETCH(QDate, date);
    QFETCH(QString, shown);
    Fixture f;
    ScriptedDialogs &dialogs = TestSupport::scriptDialogs();
    auto *entry = f.get<QLineEdit>(DATE);
    QCOMPARE(entry->text(), QStringLiteral("  /  /  "));
    clickCenter(entry);
    // The click selects the whole pattern, so the first key replaces it; otherwise the blanks and
    // slashes would use up the ten characters.
    QCOMPARE(entry->selectedText(), QStringLiteral("  /  /  "));
    QTest::keyClicks(entry, typed);
    // Only the last data row goes past ten characters: "12/25/20031" loses its final key and makes
    // one sound, while the others make none.
    QCOMPARE(entry->text(), typed.left(10));
    QCOMPARE(dialogs.sounds.size(), size_t(typed.size() > 10 ? 1 : 0));
    QTest::keyClick(entry, Qt::Key_Tab);
    QCOMPARE(f.v.date, QString::number(Clock::dayNumber(date)));
    QCOMPARE(entry->text(), shown);
    QVERIFY(!f.w.saw(Event::Rejected, DATE));

    // A paste that does not fit is refused whole: the field keeps its text.
    dialogs.sounds.clear();
    clickCenter(entry);
    // Eleven characters, one too many because of the blank at the end. A name is cut to fit, but a
    // date is refused whole, since a shortened date could be read as another one.
    entry->insert(QStringLiteral("03/15/2019 "));
    QCOMPARE(entry->text(), shown);
    QCOMPARE(dialogs.sounds, std::vector<Sound>{Sound::Default});
    QCOMPARE(QToolTip::text(), QStringLiteral("At most 10 characters"));
}

void TestWindow::untouchedEntryKeepsStoredValue_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("a year two digits would misread")
        << QString::number(Clock::dayNumber(QDate(1850, 1, 1)));
    // Reading this as a date and writing it back would drop the blanks, so the row shows that
    // nothing is rewritten.
    QTest::newRow("stored with blanks") << QStringLiteral("74141   ");
    // A value that is no day number at all must survive being looked at, too.
    QTest::newRow("not a date") << QStringLiteral("soon");
}

// Enter in a field whose text nobody changed takes nothing: the stored value stays exactly.
void TestWindow::untouchedEntryKeepsStoredValue()
{
    QFETCH(QString, stored);
    Fixture f;
    f.v.date = stored;
    f.w.display(DATE);
    auto *entry = f.get<QLineEdit>(DATE);
    clickCenter(entry);
    // Enter and then Tab: both ways of finishing with the field have to leave the stored value
    // alone.
    QTest::keyClick(entry, Qt::Key_Return);
    QTest::keyClick(entry, Qt::Key_Tab);
    QCOMPARE(f.v.date, stored);
    QVERIFY(f.w.saw(Event::Accepted, DATE)); // Enter is still reported
    QVERIFY(!f.w.saw(Event::Rejected, DATE));
}

void TestWindow::spinRejectsOutsideRange_data()
{
    QTest::addColumn<QString>("typed");
    // The reject code: 1 for above the range, 2 for below it, and 0 here for input that is
    // accepted.
    QTest::addColumn<int>("code");
    QTest::newRow("above") << QStringLiteral("11") << 1;
    QTest::newRow("far above") << QStringLiteral("99999") << 1;
    QTest::newRow("below") << QStringLiteral("0") << 2;
    QTest::newRow("negative") << QStringLiteral("-3") << 2;
    QTest::newRow("inside") << QStringLiteral("7") << 0;
}

void TestWindow::spinRejectsOutsideRange()
{
    QFETCH(QString, typed);
    QFETCH(int, code);
    Fixture f;
    auto *spin = f.get<QSpinBox>(SPIN);
    // Stays at -1 unless a rejection arrives, so it also proves that there was none.
    int rejectSeen = -1;
    // Runs while the window is reporting the refusal, so the corrected value is already shown when
    // the key click returns.
    f.w.handler = [&](Recorder &w, Event e, int c) {
        if (e == Event::Rejected && c == SPIN) {
            rejectSeen = w.rejectCode();
            // As a window does: put the nearest limit into the value and show it.
            f.v.spin = w.rejectCode() == 1 ? w.rangeHigh(SPIN) : w.rangeLow(SPIN);
            w.display(SPIN);
        }
    };
    f.w.select(SPIN);
    // Selecting first lets the typed number replace the 5 instead of being added to it.
    spin->selectAll();
    QTest::keyClicks(spin, typed);
    QTest::keyClick(spin, Qt::Key_Return);
    if (code == 0) {
        QCOMPARE(f.v.spin, typed.toInt());
        QVERIFY(f.w.saw(Event::Accepted, SPIN));
        QCOMPARE(rejectSeen, -1);
    } else {
        QCOMPARE(rejectSeen, code);
        // 11 and 99999 end at the top, 10; 0 and -3 end at the bottom, 1.
        QCOMPARE(f.v.spin, code == 1 ? 10 : 1);
        QCOMPARE(spin->value(), f.v.spin);
        QVERIFY(spin->styleSheet().isEmpty()); // shown again from the value: mark gone
        QVERIFY(!f.w.saw(Event::Accepted, SPIN));
    }
}

void TestWindow::spinArrowsStayInRange()
{
    Fixture f;
    // Starts one below the top, so that the first step is allowed and the second is not.
    f.v.spin = 9;
    f.w.display(SPIN);
    f.w.select(SPIN);
    QTest::keyClick(f.w.widget(SPIN), Qt::Key_Up);
    QTest::keyClick(f.w.widget(SPIN), Qt::Key_Up);
    QCOMPARE(f.v.spin, 10);
    int steps = 0;
    for (const Seen &s : f.w.seen)
        steps += s == Seen(Event::NewSelection, SPIN);
    QCOMPARE(steps, 1); // the step past the top changes nothing and tells nothing
    // A wider range works at once, without the value being shown again: the same key now goes from
    // 10 to 11.
    f.w.setRange(SPIN, 1, 20);
    QTest::keyClick(f.w.widget(SPIN), Qt::Key_Up);
    QCOMPARE(f.v.spin, 11);
}

void TestWindow::textBoxRefusesPastLimit()
{
    Fixture f; // NOTES takes 20 characters
    ScriptedDialogs &dialogs = TestSupport::scriptDialogs();
    auto *notes = f.get<QPlainTextEdit>(NOTES);
    clickCenter(notes);
    QTest::keyClicks(notes, QStringLiteral("12345678901234567890"));
    // The bound value is already complete while the focus is still in the box, since a text box
    // writes it as the text changes.
    QCOMPARE(f.v.notes, QStringLiteral("12345678901234567890")); // exactly the limit: kept whole
    QVERIFY(dialogs.sounds.empty());
    QTest::keyClicks(notes, QStringLiteral("xy"));
    QCOMPARE(notes->toPlainText(), QStringLiteral("12345678901234567890"));
    QVERIFY(!dialogs.sounds.empty());
    // A paste keeps what fits.
    notes->clear();
    // 26 letters arrive at once; the first 20 stay, in the box and in the bound value alike.
    notes->insertPlainText(QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
    QCOMPARE(notes->toPlainText(), QStringLiteral("abcdefghijklmnopqrst"));
    QCOMPARE(f.v.notes, QStringLiteral("abcdefghijklmnopqrst"));
    // Entering it was told once; leaving it after a change is its Accepted.
    QCOMPARE(std::count(f.w.seen.begin(), f.w.seen.end(), Seen(Event::Selected, NOTES)), 1L);
    // The changes so far were written but not reported; Accepted comes only when the box is left.
    // The counts are compared with long constants because QCOMPARE wants equal types.
    QVERIFY(!f.w.saw(Event::Accepted, NOTES));
    QTest::keyClick(notes, Qt::Key_Tab);
    QCOMPARE(std::count(f.w.seen.begin(), f.w.seen.end(), Seen(Event::Accepted, NOTES)), 1L);
}

void TestWindow::listOfHundredThousandRows()
{
    // Built by hand and not with Fixture, whose list has only 50 rows.
    Values v;
    Rows rows(100000);
    Recorder w(dialogSpec());
    w.declare(table(v, rows, false));
    w.open();
    QCoreApplication::processEvents();
    auto *list = qobject_cast<QListView *>(w.widget(LIST));
    QCOMPARE(list->model()->rowCount(), 100000);
    // Reset after the window is open, so that the count covers just the two jumps and their
    // painting.
    rows.reads = 0;
    w.selectRow(LIST, 100000);
    QCoreApplication::processEvents();
    QCOMPARE(w.selectedRow(LIST), 100000);
    const QRect r = list->visualRect(list->model()->index(99999, 0));
    QVERIFY(list->viewport()->rect().intersects(r)); // scrolled to it
    w.selectRow(LIST, 50000);
    // Paints at once instead of waiting for the event loop, so the rows needed for the view are
    // read before they are counted.
    list->viewport()->repaint();
    QCOMPARE(w.text(LIST), QStringLiteral("Row 50000"));
    // Rows are read for what is shown, never the whole list.
    QVERIFY2(rows.reads < 500, qPrintable(QString::number(rows.reads)));
}

void TestWindow::refreshKeepsRowsInStep()
{
    Fixture f;
    // The last of the fixture's 50 rows, which lies past the end once the source shrinks to 20.
    f.w.selectRow(LIST, 50);
    f.rows.n = 20; // the source shrank
    f.w.refreshRows(LIST);
    QCOMPARE(f.get<QListView>(LIST)->model()->rowCount(), 20);
    // A selection past the end moves to the last row that is left; when no rows are left it
    // becomes 0, which means none.
    QCOMPARE(f.w.selectedRow(LIST), 20);
    f.rows.n = 0;
    f.w.refreshRows(LIST);
    QCOMPARE(f.w.selectedRow(LIST), 0);
    QVERIFY(f.w.inputs().empty());
}

// A click in the empty part of a list below its last row changes nothing: the row shown
// stays selected and highlighted, and no event is raised.
void TestWindow::clickBelowLastRowKeepsSelection()
{
    Fixture f;
    // Three rows do not fill the list, which leaves the empty area this test clicks in.
    f.rows.n = 3;
    f.w.refreshRows(LIST);
    f.w.selectRow(LIST, 2);
    auto *view = f.get<QListView>(LIST);
    const QRect last = view->visualRect(view->model()->index(2, 0));
    // Three row heights below the last row. The check that follows makes sure that the point still
    // lies in the list and the click does not miss it.
    const QPoint below(last.left() + 5, last.bottom() + 3 * last.height());
    QVERIFY(below.y() < view->viewport()->height());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, below);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, below);
    QCOMPARE(f.w.selectedRow(LIST), 2);
    // The view's own highlight is checked as well, because Qt may clear it on such a click while
    // the window still remembers the row.
    QVERIFY(view->selectionModel()->isSelected(view->model()->index(1, 0)));
    QVERIFY(f.w.inputs().empty());
    // A click on a row still chooses it.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, last.center());
    QCOMPARE(f.w.selectedRow(LIST), 3);
    QVERIFY(f.w.saw(Event::NewSelection, LIST));
}

void TestWindow::tabsAddedRenamedDestroyed()
{
    Fixture f;
    auto *tabs = f.get<QTabWidget>(SHEET);
    f.w.addTab(SHEET, 40, QStringLiteral("Books"));
    f.w.addTab(SHEET, 41, QStringLiteral("Coins"));
    // The declared tab and the two new ones.
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(f.w.text(41), QStringLiteral("Coins"));
    f.w.setText(40, QStringLiteral("Boxes"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Boxes"));
    f.w.selectTab(41);
    // The sheet's value is the place of the tab, not its number: ALL is 1, Books 2 and Coins 3.
    QCOMPARE(f.w.sheetValue(SHEET), 3);
    f.w.destroy(40);
    QVERIFY(!f.w.exists(40));
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(f.w.sheetValue(SHEET), 2); // Coins moved up one place
    // The selected tab itself goes, and the selection falls back to the first one.
    f.w.destroy(41);
    QCOMPARE(f.w.sheetValue(SHEET), 1);
    // The number can name a new tab at once.
    f.w.addTab(SHEET, 41, QStringLiteral("Find"));
    QCOMPARE(f.w.text(41), QStringLiteral("Find"));
    QCOMPARE(tabs->count(), 2);
    // The controls on the sheet stay visible whichever tab is selected.
    f.w.selectTab(41);
    QVERIFY(f.w.widget(LIST)->isVisible());
    QVERIFY(f.w.inputs().empty());
}

void TestWindow::controlsInTabFollowTab()
{
    Fixture f;
    f.w.addTab(SHEET, 40, QStringLiteral("Other"));
    f.w.create(ControlDecl(50, QString(), ControlKind::Button, {10, 130, 30, 12})
                   .in(40)
                   .text(QStringLiteral("B")));
    // Unhiding removes the control's own hidden state, but it becomes visible only together with
    // its tab.
    f.w.unhide(50);
    QVERIFY(!f.w.widget(50)->isVisible()); // its tab is not selected
    f.w.selectTab(40);
    QVERIFY(f.w.widget(50)->isVisible());
    f.w.selectTab(TABALL);
    QVERIFY(!f.w.widget(50)->isVisible());
    // isHidden tells the state the program asked for, so it stays false while the control is out
    // of sight behind another tab.
    QVERIFY(!f.w.isHidden(50));
}

void TestWindow::nestedRunReturnsToHandler()
{
    Values v;
    Rows rows(3);
    Recorder outer(dialogSpec());
    outer.declare(table(v, rows, false));
    std::vector<QString> trace;
    // The outer window also gains the focus when it opens; this flag keeps that first gain from
    // being taken for the return.
    bool lost = false;
    outer.handler = [&](Recorder &w, Event e, int c) {
        // The inner window is started from a posted event, so it runs from within an ordinary
        // handler of the outer one.
        if (e == Event::OpenWindow)
            w.post(Event::Accepted, OK);
        if (e == Event::Accepted && c == OK) {
            // Lives only in this block: run returns after the inner loop has ended, and the window
            // is destroyed when the handler's block ends.
            Recorder inner(dialogSpec());
            inner.declare(
                {ControlDecl(1, QStringLiteral("?B"), ControlKind::Button, {5, 5, 30, 12})});
            inner.handler = [&](Recorder &in, Event ie, int ic) {
                if (ie == Event::OpenWindow) {
                    trace.push_back(QStringLiteral("inner open"));
                    QVERIFY(in.frame()->isModal());
                    in.post(Event::Accepted, 1);
                    w.post(Event::Accepted, CHECK); // for the outer window: waits
                }
                if (ie == Event::Accepted && ic == 1) {
                    trace.push_back(QStringLiteral("inner accepted"));
                    in.postClose();
                }
            };
            trace.push_back(QStringLiteral("before inner run"));
            inner.run();
            trace.push_back(QStringLiteral("after inner run"));
            // Checked as soon as run returns, so closing has taken the window off the screen by
            // then.
            QVERIFY(!inner.frame()->isVisible());
        }
        if (e == Event::Accepted && c == CHECK) {
            trace.push_back(QStringLiteral("outer got its post"));
            // A way out for the case that the focus never returns: after three seconds the window
            // closes and the comparison of the traces fails, so the test does not hang.
            QTimer::singleShot(3000, w.frame(), [&w] { w.postClose(); }); // should focus not come
        }
        // The focus went to the inner window and comes back when it closes.
        if (e == Event::LoseFocus)
            lost = true;
        // Accepted only after the outer window's own event has arrived, which gives the trace one
        // fixed order to compare.
        if (e == Event::GainFocus && lost && trace.back() == QStringLiteral("outer got its post")) {
            trace.push_back(QStringLiteral("focus back"));
            w.postClose();
        }
    };
    outer.run();
    const std::vector<QString> expected{
        QStringLiteral("before inner run"),   QStringLiteral("inner open"),
        QStringLiteral("inner accepted"),     QStringLiteral("after inner run"),
        QStringLiteral("outer got its post"), QStringLiteral("focus back")};
    QCOMPARE(trace, expected);
    QVERIFY(!outer.isRunning());
}

// Windows are found by their class, the innermost running one first; one that is open
// without running its loop, or whose loop has ended, is not found.
void TestWindow::innermostRunningWindowOfItsClass()
{
    Recorder shown(dialogSpec());
    // Opened but not run, so it must not be found, here or in any later lookup.
    shown.open();
    QCOMPARE(innermostRunning<Recorder>(), nullptr);

    Recorder outer(dialogSpec());
    Recorder middle(dialogSpec());
    Plain inner(dialogSpec());
    // One sample of the three lookups, by each class and by their common base.
    struct Found {
        Recorder *recorder;
        Plain *plain;
        Window *window;
    };
    std::vector<Found> found;
    // Called at five moments: as middle opens, as inner opens, after inner returns, after middle
    // returns, and after outer has ended.
    const auto look = [&found] {
        found.push_back({innermostRunning<Recorder>(), innermostRunning<Plain>(), innermostRunning<Window>()});
    };
    inner.handler = [&](Plain &w, Event e) {
        if (e == Event::OpenWindow) {
            look();
            w.postClose();
        }
    };
    middle.handler = [&](Recorder &w, Event e, int) {
        if (e == Event::OpenWindow) {
            look();
            inner.run();
            look();
            w.postClose();
        }
    };
    outer.handler = [&](Recorder &w, Event e, int) {
        if (e == Event::OpenWindow) {
            middle.run();
            look();
            w.postClose();
        }
    };
    outer.run();
    look();

    QCOMPARE(found.size(), size_t(5));
    // One row for each sample, in that order. While inner runs, the innermost Recorder is still
    // middle, because inner is of the other class.
    const std::vector<std::tuple<Recorder *, Plain *, Window *>> expected{
        {&middle, nullptr, &middle}, // middle runs above outer
        {&middle, &inner, &inner},   // inner runs above both
        {&middle, nullptr, &middle}, // inner has returned
        {&outer, nullptr, &outer},   // middle has returned
        {nullptr, nullptr, nullptr}, // nothing runs; `shown` is only open
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        QCOMPARE(found[i].recorder, std::get<0>(expected[i]));
        QCOMPARE(found[i].plain, std::get<1>(expected[i]));
        QCOMPARE(found[i].window, std::get<2>(expected[i]));
    }
}

void TestWindow::closeBoxDispatchesCloseWindow()
{
    Values v;
    Rows rows(3);
    Recorder w(dialogSpec());
    w.declare(table(v, rows, false));
    w.handler = [](Recorder &r, Event e, int) {
        // The close goes through a timer, so it arrives in the running loop as a user's click
        // would, not from inside the handler for opening.
        if (e == Event::OpenWindow)
            QTimer::singleShot(0, r.frame(), [&r] { r.frame()->close(); });
    };
    w.run(); // returns: the close box ended it
    QVERIFY(w.saw(Event::CloseWindow, 0));
    QVERIFY(!w.frame()->isVisible());
}

void TestWindow::closeCanBeRefused()
{
    Values v;
    Rows rows(3);
    Recorder w(dialogSpec());
    w.declare(table(v, rows, false));
    // Counts the attempts: the first is refused by the handler, the second, made with Escape, goes
    // through.
    int closes = 0;
    w.handler = [&](Recorder &r, Event e, int) {
        if (e == Event::OpenWindow)
            QTimer::singleShot(0, r.frame(), [&r] { r.frame()->close(); });
        // The count goes up only for close events, since the second operand is evaluated only when
        // the first holds.
        if (e == Event::CloseWindow && ++closes == 1) {
            // The refusal must be given while the close event is being handled; the window looks
            // at it when the handler returns.
            r.keepOpen();
            // Looks again from the loop, after the refused close is over, and then tries once more
            // with Escape.
            QTimer::singleShot(0, r.frame(), [&r] {
                QVERIFY(r.isRunning());
                QVERIFY(r.frame()->isVisible());
                QTest::keyClick(r.frame(), Qt::Key_Escape); // Escape closes a dialog too
            });
        }
    };
    w.run();
    QCOMPARE(closes, 2);
}

void TestWindow::postCloseEndsRunAfterPendingEvents()
{
    Values v;
    Rows rows(3);
    Recorder w(dialogSpec());
    w.declare(table(v, rows, false));
    w.post(Event::Accepted, 99); // posted before run: delivered after OpenWindow
    w.handler = [](Recorder &r, Event e, int) {
        if (e == Event::OpenWindow) {
            r.post(Event::Accepted, OK);
            // The close takes its place in the queue like any other event: what was posted before
            // it is still delivered, what comes after it is not.
            r.postClose();
            r.post(Event::Accepted, CHECK); // after the close: never delivered
        }
    };
    w.run();
    const std::vector<Seen> expected{{Event::OpenWindow, 0},
                                     {Event::Accepted, 99},
                                     {Event::Accepted, OK},
                                     {Event::CloseWindow, 0}};
    QCOMPARE(w.inputs(), expected);
}

void TestWindow::shortcutFiresFromAnyControl_data()
{
    // The control that has the focus when the shortcut is pressed.
    QTest::addColumn<int>("focus");
    QTest::newRow("entry") << int(NAME);
    QTest::newRow("list") << int(LIST);
    QTest::newRow("spin") << int(SPIN);
    QTest::newRow("text box") << int(NOTES);
    QTest::newRow("button") << int(OK);
}

void TestWindow::shortcutFiresFromAnyControl()
{
    QFETCH(int, focus);
    WindowSpec spec = dialogSpec();
    // The menu, and with it the shortcut, needs a main window with a menu bar.
    spec.mainWindow = true;
    Fixture f(true, spec);
    f.w.select(focus);
    QCOMPARE(f.w.focusControl(), focus);
    // The key goes to whichever widget really has the focus. In a text field Ctrl+A usually
    // selects all, so this shows that the menu's key comes before the control's own use of it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(f.w.last(), Seen(Event::Accepted, ITEMADD));
    // A disabled item is not chosen by its key.
    f.w.seen.clear();
    f.w.disable(ITEMADD);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QVERIFY(!f.w.saw(Event::Accepted, ITEMADD));
}

void TestWindow::checkItemWritesBinding()
{
    WindowSpec spec = dialogSpec();
    spec.mainWindow = true;
    Fixture f(true, spec);
    auto *frame = qobject_cast<QMainWindow *>(f.w.frame());
    QVERIFY(frame);
    QAction *toggle = nullptr;
    // The action is reached as the user reaches it, through the first menu, and is known by its
    // text including the ampersand.
    for (QAction *a : frame->menuBar()->actions().front()->menu()->actions())
        if (a->text() == QStringLiteral("&Toggle"))
            toggle = a;
    QVERIFY(toggle);
    // Triggering acts like choosing the item: it turns the item on and writes 1 to the bound value
    // before the event is checked.
    toggle->trigger();
    QCOMPARE(f.v.toggle, quint8(1));
    QVERIFY(f.w.saw(Event::Accepted, ITEMTOGGLE));
    // The other direction: a value changed by the program reaches the item only through display.
    f.v.toggle = 0;
    f.w.display(ITEMTOGGLE);
    QVERIFY(!f.w.isChecked(ITEMTOGGLE));
}

void TestWindow::alertKeys()
{
    Fixture f;
    // With a control number the key belongs to that control alone; without one, as in the next
    // call, it belongs to the whole window.
    f.w.setAlertKey(LIST, Qt::Key_Insert);
    f.w.setAlertKey(Qt::Key_PageDown);
    f.w.select(LIST);
    QTest::keyClick(f.w.widget(LIST), Qt::Key_Insert);
    QCOMPARE(f.w.last(), Seen(Event::AlertKey, LIST));
    // The event just raised was the last one recorded, so the last key code belongs to it.
    QCOMPARE(f.w.keys.back(), int(Qt::Key_Insert));
    // Insert is the list's own alert key: in another control it is typing.
    f.w.seen.clear();
    f.w.select(NAME);
    QTest::keyClick(f.w.widget(NAME), Qt::Key_Insert);
    QVERIFY(!f.w.saw(Event::AlertKey, NAME));
    // A window's alert key comes from any control, before the control sees it.
    f.w.select(SPIN);
    // Page Down would normally move a spin box, so an unchanged value shows that the control never
    // received the key.
    const int before = f.get<QSpinBox>(SPIN)->value();
    QTest::keyClick(f.w.widget(SPIN), Qt::Key_PageDown);
    QCOMPARE(f.w.last(), Seen(Event::AlertKey, SPIN));
    QCOMPARE(f.w.keys.back(), int(Qt::Key_PageDown));
    QCOMPARE(f.get<QSpinBox>(SPIN)->value(), before);
}

void TestWindow::alertMouseOnImage()
{
    Fixture f;
    const QString svg = TestSupport::tempPath(QStringLiteral("page.svg"));
    {
        // The inner block closes the file, so the picture is complete on disk before it is loaded.
        QFile file(svg);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100'>"
                   "<rect width='200' height='100' fill='blue'/></svg>");
    }
    f.w.create(ControlDecl(IMAGE, QString(), ControlKind::Image, {10, 10, 50, 30}));
    QVERIFY(f.w.isHidden(IMAGE)); // created at run time: hidden until shown
    f.w.setPicture(IMAGE, svg);
    // The natural size is 200 by 100 pixels, reported in dialog units like every other size the
    // window gives.
    QCOMPARE(f.w.pictureSize(IMAGE), f.w.toUnits(QSize(200, 100)));
    f.w.unhide(IMAGE);
    f.w.setAlertMouse(IMAGE);
    QWidget *image = f.w.widget(IMAGE);
    QVERIFY(image->isVisible());
    // The control is destroyed while its own mouse event is still being handled, so its widget
    // must not be deleted before that event has returned.
    f.w.handler = [](Recorder &w, Event e, int c) {
        if (e == Event::AlertKey && c == IMAGE)
            w.destroy(IMAGE); // from inside its own click
    };
    // An image may be made of an outer widget and an inner one that takes the mouse; the click
    // goes to the inner one if there is one.
    QTest::mouseClick(image->findChildren<QWidget *>().isEmpty()
                          ? image
                          : image->findChildren<QWidget *>().front(),
                      Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(f.w.last(), Seen(Event::AlertKey, IMAGE));
    // For a mouse alert the key code carries the button.
    QCOMPARE(f.w.keys.back(), int(MouseCode::Left));
    QVERIFY(!f.w.exists(IMAGE));
    // Whatever is still queued for the destroyed control is delivered here, so trouble would show
    // in this test and not in a later one.
    QCoreApplication::processEvents();
}

void TestWindow::runtimeControlsByRange()
{
    Fixture f;
    // Makes two runs of numbers, 104 to 108 and 204 to 208, with nothing between them.
    for (int k = 0; k < 5; ++k) {
        f.w.create(ControlDecl(104 + k, QString(), ControlKind::Box, {10 + 12 * k, 160, 10, 10}));
        f.w.create(ControlDecl(204 + k, QString(), ControlKind::Image, {10 + 12 * k, 160, 10, 10}));
    }
    // Both ends are included. Numbers outside the range, such as 206, keep their state.
    f.w.unhide(104, 108);
    QVERIFY(!f.w.isHidden(106));
    QVERIFY(f.w.isHidden(206));
    // The range spans both runs and many numbers that name no control; the gaps are passed over.
    f.w.disable(104, 404);
    QVERIFY(!f.w.isEnabled(204));
    f.w.setBoxColors(105, Qt::black, Qt::white);
    f.w.hide(104, 404);
    f.w.destroy(104, 404);
    for (int k = 0; k < 5; ++k) {
        QVERIFY(!f.w.exists(104 + k));
        QVERIFY(!f.w.exists(204 + k));
    }
    // The number of OK is 20, below the range, so it must have survived.
    QVERIFY(f.w.exists(OK));
}

void TestWindow::popupMenuCountsItemsOnly()
{
    Fixture f;
    int chosen = -1;
    // Choose the third selectable item (after a separator): "50%".
    QTimer::singleShot(0, [] {
        // popupMenu returns only after a choice, so the keys are sent from a timer that fires
        // while the menu is open.
        QWidget *menu = QApplication::activePopupWidget();
        QVERIFY(menu);
        // The first step lands on "No Zoom", the second passes over the separator to "Page Width",
        // and the third reaches "50%".
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    // Entries are split at the bars. A leading plus marks an item as checked, a leading minus as
    // unchecked, and a minus alone is a separator.
    chosen = f.w.popupMenu(QStringLiteral("+No Zoom|-|-Page Width|-50%|-75%"));
    // The result counts selectable items from 1 and skips the separator; among the menu's own
    // actions "50%" would be the fourth.
    QCOMPARE(chosen, 3);
    QTimer::singleShot(0, [] {
        QWidget *menu = QApplication::activePopupWidget();
        QVERIFY(menu);
        auto *m = qobject_cast<QMenu *>(menu);
        // Here the actions are counted from 0 with the separator among them, so "Page Width" is at
        // 2.
        QVERIFY(m->actions().at(0)->isChecked());
        QVERIFY(!m->actions().at(2)->isChecked());
        QVERIFY(m->actions().at(1)->isSeparator());
        QTest::keyClick(menu, Qt::Key_Escape);
    });
    // Leaving the menu with Escape gives 0, which no item can have.
    QCOMPARE(f.w.popupMenu(QStringLiteral("+No Zoom|-|-Page Width")), 0);
}

void TestWindow::statusZonesAndMessages()
{
    WindowSpec spec = dialogSpec();
    spec.mainWindow = true;
    // Zones are numbered from 1 in setStatus; the second is 90 units wide, which is checked in
    // pixels further down.
    spec.statusZones = {-1, 90, 70};
    Values v;
    Rows rows(3);
    Recorder w(spec);
    // Declared with the menu, whose entries come first, so t[1] is the Add item.
    auto t = table(v, rows, true);
    t[1].message(QStringLiteral("Add an entry"));
    for (ControlDecl &d : t)
        if (d.number == NAME)
            d.message(QStringLiteral("The name"));
    w.declare(t);
    w.open();
    QApplication::setActiveWindow(w.frame());
    QVERIFY(QTest::qWaitForWindowActive(w.frame()));
    auto *frame = qobject_cast<QMainWindow *>(w.frame());
    // Relies on the labels being found in the order of the zones: zones[0] is zone 1.
    const auto zones = frame->statusBar()->findChildren<QLabel *>();
    QCOMPARE(zones.size(), 3);
    w.setStatus(2, QStringLiteral("Page 1 of 7"));
    w.setStatus(3, QStringLiteral("No Zoom"));
    QCOMPARE(zones[1]->text(), QStringLiteral("Page 1 of 7"));
    QCOMPARE(zones[2]->text(), QStringLiteral("No Zoom"));
    QCOMPARE(zones[1]->width(), w.toPixels(QSize(90, 0)).width());
    w.select(NAME);
    // The first zone follows the focus and shows the message of the control that has it.
    QCOMPARE(zones[0]->text(), QStringLiteral("The name"));
    w.setMessage(NAME, QStringLiteral("Enter a page number from 1 to 7"));
    // The focus goes away and comes back, so that the changed message is shown by entering the
    // control again.
    w.select(LIST);
    w.select(NAME);
    QCOMPARE(zones[0]->text(), QStringLiteral("Enter a page number from 1 to 7"));
}

void TestWindow::timerTicksWhileRunning()
{
    Values v;
    Rows rows(3);
    Recorder w(dialogSpec());
    w.declare(table(v, rows, false));
    int ticks = 0;
    w.handler = [&](Recorder &r, Event e, int) {
        if (e == Event::OpenWindow)
            r.setTimer(1);
        // Counts timer events only. The third one stops the timer and asks for the close, and the
        // count must still be 3 when run has returned.
        if (e == Event::Timer && ++ticks == 3) {
            QCOMPARE(r.timer(), 1);
            r.setTimer(0);
            r.postClose();
        }
    };
    w.run();
    QCOMPARE(ticks, 3);
    QCOMPARE(w.timer(), 0);
}

void TestWindow::handlerExceptionLeavesRun()
{
    Values v;
    Rows rows(3);
    Recorder w(dialogSpec());
    w.declare(table(v, rows, false));
    w.handler = [](Recorder &r, Event e, int c) {
        // The end is asked for from a posted event, so the exception starts inside a handler that
        // the running loop has called.
        if (e == Event::OpenWindow)
            r.post(Event::Accepted, OK);
        if (e == Event::Accepted && c == OK)
            Dialogs::service().endProgram(0); // scripted: throws ProgramEnded
    };
    bool ended = false;
    try {
        w.run();
    } catch (const ProgramEnded &) {
        ended = true;
    }
    // The exception must pass out of run to its caller, and the window must no longer count as
    // running, or later lookups for a running window could find it.
    QVERIFY(ended);
    QVERIFY(!w.isRunning());
}

void TestWindow::eventsWaitForRunningHandler()
{
    Values v;
    Rows rows(3);
    Recorder w(dialogSpec());
    w.declare(table(v, rows, false));
    // Ticks, the end of the handler and the posted event all write here, so one list shows their
    // order.
    std::vector<QString> trace;
    w.handler = [&](Recorder &r, Event e, int c) {
        if (e == Event::OpenWindow) {
            r.setTimer(1);
            r.post(Event::Accepted, OK);
        }
        if (e == Event::Timer)
            trace.push_back(QStringLiteral("tick"));
        if (e == Event::Accepted && c == OK) {
            r.setTimer(0);
            // Posted while this handler is still at work. The nested loop below would deliver it
            // within its 60 milliseconds if the window did not hold it back.
            r.post(Event::Accepted, CHECK);
            // A nested loop inside the handler, as a message box runs one.
            QEventLoop nested;
            QTimer::singleShot(60, &nested, &QEventLoop::quit);
            nested.exec();
            trace.push_back(QStringLiteral("handler done"));
        }
        if (e == Event::Accepted && c == CHECK) {
            trace.push_back(QStringLiteral("posted"));
            r.postClose();
        }
    };
    w.run();
    QVERIFY(!trace.empty());
    QCOMPARE(trace.back(), QStringLiteral("posted"));
    // The order proves the rule: the posted event came after the handler had finished, although a
    // loop was running in between.
    QCOMPARE(trace[trace.size() - 2], QStringLiteral("handler done"));
    // No tick between the handler's start and its end.
    const auto done = std::find(trace.begin(), trace.end(), QStringLiteral("handler done"));
    // Ticks from before the handler are allowed; anything else ahead of its end would mean that an
    // event had broken in.
    QVERIFY(std::all_of(trace.begin(), done,
                        [](const QString &t) { return t == QStringLiteral("tick"); }));
}

void TestWindow::closeBoxTakesTypedText()
{
    Values v;
    Rows rows(3);
    Recorder w(dialogSpec());
    w.declare(table(v, rows, false));
    w.handler = [](Recorder &r, Event e, int) {
        if (e == Event::OpenWindow)
            QTimer::singleShot(0, r.frame(), [&r] {
                // Activated again here because the window has only just opened, and the field
                // takes the focus only in an active window.
                QApplication::setActiveWindow(r.frame());
                QWidget *name = r.widget(NAME);
                // The reason for the focus is given as the mouse, so the field treats it as a
                // click by the user.
                name->setFocus(Qt::MouseFocusReason);
                qobject_cast<QLineEdit *>(name)->selectAll();
                QTest::keyClicks(name, QStringLiteral("Typed"));
                // At this moment the typed text is still only in the field, not in the bound
                // value.
                r.frame()->close();
            });
    };
    w.run();
    QCOMPARE(v.name, QStringLiteral("Typed")); // not lost by closing the window
    const auto in = w.inputs();
    // The close is the last event, so the field's own Accepted came before it and a handler for
    // the close can already use the new value.
    QCOMPARE(in.back(), Seen(Event::CloseWindow, 0));
    QVERIFY(w.saw(Event::Accepted, NAME));
}

void TestWindow::closeBoxKeepsRefusedText()
{
    Values v;
    Rows rows(3);
    Recorder w(dialogSpec());
    w.declare(table(v, rows, false));
    // Taken while the loop is still running; after run has returned the window is closed in any
    // case.
    bool stillOpen = false;
    w.handler = [&](Recorder &r, Event e, int) {
        if (e == Event::OpenWindow)
            QTimer::singleShot(0, r.frame(), [&] {
                QApplication::setActiveWindow(r.frame());
                QWidget *date = r.widget(DATE);
                date->setFocus(Qt::MouseFocusReason);
                QTest::keyClicks(date, QStringLiteral("13/45/99"));
                // The close asks the field first; its text is refused, and with it the close.
                r.frame()->close();
                QCoreApplication::processEvents();
                stillOpen = r.isRunning() && r.frame()->isVisible();
                r.postClose(); // the program itself may still close it
            });
    };
    w.run();
    QVERIFY(stillOpen);
    // The refused text must reach neither the bound value nor get lost without an event.
    QVERIFY(w.saw(Event::Rejected, DATE));
    QVERIFY(v.date.isEmpty());
}

void TestWindow::comboTakesTypedAndChosenRows()
{
    Rows rows(5);
    QString category = QStringLiteral("Row 2");
    Recorder w(dialogSpec());
    w.declare({ControlDecl(1, QStringLiteral("?CAT"), ControlKind::Combo, {10, 10, 80, 12})
                   .picture(QStringLiteral("s8"))
                   .drop(6)
                   .from(rows)
                   .bind(category),
               ControlDecl(2, QStringLiteral("?B"), ControlKind::Button, {10, 30, 30, 12})});
    w.open();
    QApplication::setActiveWindow(w.frame());
    QVERIFY(QTest::qWaitForWindowActive(w.frame()));
    auto *combo = qobject_cast<QComboBox *>(w.widget(1));
    QCOMPARE(combo->count(), 5);
    QCOMPARE(combo->currentText(), QStringLiteral("Row 2"));
    QCOMPARE(combo->maxVisibleItems(), 6);
    // Puts the focus on the button first, so that the click really enters the combo and raises
    // Selected.
    w.select(2);
    clickCenter(combo->lineEdit());
    QVERIFY(w.saw(Event::Selected, 1));
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), QStringLiteral("Brand new name"));
    // The combo's picture cuts typed text to eight characters, as an entry field's does.
    QCOMPARE(combo->currentText(), QStringLiteral("Brand ne")); // s8
    QTest::keyClick(combo, Qt::Key_Tab);
    QCOMPARE(category, QStringLiteral("Brand ne"));
    QVERIFY(w.saw(Event::Accepted, 1));
    QCOMPARE(combo->count(), 5); // typing adds no row
    // Choosing a row of the list.
    w.seen.clear();
    w.select(1);
    // Index 2 is "Row 3"; the Down key then moves one further, to "Row 4".
    combo->setCurrentIndex(2);
    QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(category, QStringLiteral("Row 4"));
    QVERIFY(w.saw(Event::Accepted, 1));
    // New rows keep the shown text.
    rows.n = 7;
    // Two rows are added while "Row 4" is shown; refreshing must change the list without touching
    // the field.
    w.refreshRows(1);
    QCOMPARE(combo->count(), 7);
    QCOMPARE(combo->currentText(), QStringLiteral("Row 4"));
}

void TestWindow::comboTakesTypedTextItCompletes_data()
{
    QTest::addColumn<QString>("shownBefore");
    QTest::addColumn<QString>("typed");
    QTest::newRow("the row shown before") << QStringLiteral("Row 2") << QStringLiteral("Row 2");
    QTest::newRow("another row") << QStringLiteral("Row 2") << QStringLiteral("Row 3");
    QTest::newRow("nothing shown before") << QString() << QStringLiteral("Row 1");
}

// Typing a row's text in full: the completer fills the text in as it is typed, and the
// typed text is still what the field takes when the user moves on with Tab.
void TestWindow::comboTakesTypedTextItCompletes()
{
    QFETCH(QString, shownBefore);
    QFETCH(QString, typed);
    Rows rows(3);
    // Only the combo starts with a text in some of the rows; the two entry fields around it are
    // there to be tabbed from and to.
    QString name, category = shownBefore, series;
    Recorder w(dialogSpec());
    w.declare({ControlDecl(1, QStringLiteral("?NAME"), ControlKind::Entry, {10, 10, 80, 12})
                   .picture(QStringLiteral("s45"))
                   .bind(name),
               ControlDecl(2, QStringLiteral("?CAT"), ControlKind::Combo, {10, 30, 80, 12})
                   .picture(QStringLiteral("s30"))
                   .drop(6)
                   .from(rows)
                   .bind(category),
               ControlDecl(3, QStringLiteral("?SERIES"), ControlKind::Entry, {10, 50, 80, 12})
                   .picture(QStringLiteral("s35"))
                   .bind(series)});
    w.open();
    QApplication::setActiveWindow(w.frame());
    QVERIFY(QTest::qWaitForWindowActive(w.frame()));
    // An entry was shown and the user passed through the combo; then a new, blank one.
    w.display();
    // Entering and leaving the combo lets it remember the earlier row, which the completion must
    // not confuse with the text typed later.
    w.select(2);
    QTest::qWait(20);
    w.select(1);
    // The values change behind the controls, and display then shows them, as when the program
    // turns to a new entry.
    category.clear();
    w.display();
    w.select(1);
    QTest::keyClicks(w.widget(1), QStringLiteral("Test"));
    QTest::keyClick(w.widget(1), Qt::Key_Tab);
    QWidget *focus = QApplication::focusWidget();
    // A combo that can be typed into may give the focus to the line edit inside it, so either
    // widget counts as the combo.
    QVERIFY(focus == w.widget(2) || focus->parentWidget() == w.widget(2));
    QTest::keyClicks(focus, typed);
    QTest::keyClick(focus, Qt::Key_Tab);
    QCOMPARE(name, QStringLiteral("Test"));
    // The typed text equals a row of the list in each case, also the row that was shown earlier,
    // and has to be taken all the same.
    QCOMPARE(category, typed);
    QVERIFY(w.saw(Event::Accepted, 2));
}

void TestWindow::frameEventsWhileRunning()
{
    Values v;
    Rows rows(3);
    WindowSpec spec = dialogSpec();
    spec.resizable = true;
    Recorder w(spec);
    w.declare(table(v, rows, false));
    int resized = 0;
    w.handler = [&](Recorder &r, Event e, int) {
        if (e == Event::OpenWindow)
            QTimer::singleShot(0, r.frame(), [&r] {
                // Two resizes in a row, with no return to the loop between them, which is what has
                // to be merged into a single event.
                r.frame()->resize(r.frame()->width() + 80, r.frame()->height() + 40);
                r.frame()->resize(r.frame()->width() + 10, r.frame()->height());
            });
        // Closes a little later and not at once, so that a second event, if one were sent, would
        // still arrive and be counted.
        if (e == Event::Resized && ++resized == 1)
            QTimer::singleShot(20, r.frame(), [&r] { r.postClose(); });
    };
    w.run();
    QCOMPARE(resized, 1); // resizes that come together are told once
    QVERIFY(w.saw(Event::GainFocus, 0));
}

void TestWindow::picturesDrawnScaledToTheirControl()
{
    Fixture f;
    const QString svg = TestSupport::tempPath(QStringLiteral("blue.svg"));
    {
        QFile file(svg);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'>"
                   "<rect width='20' height='10' fill='#0000ff'/></svg>");
    }
    // The control is larger than the 20 by 10 pixel picture, and in different proportions.
    f.w.create(ControlDecl(IMAGE, QString(), ControlKind::Image, {200, 140, 60, 40}));
    f.w.setPicture(IMAGE, svg);
    f.w.unhide(IMAGE);
    QWidget *image = f.w.widget(IMAGE);
    const QImage shot = image->grab().toImage();
    const QColor blue(0, 0, 255);
    QCOMPARE(shot.pixelColor(1, 1), blue);
    // Blue near two opposite corners shows that the picture fills the control in both directions,
    // not just as far as its own proportions reach.
    QCOMPARE(shot.pixelColor(shot.width() - 2, shot.height() - 2), blue); // scaled up to fill
    // Drawn at a size of its own, larger than the control: it scrolls.
    auto *area = qobject_cast<QAbstractScrollArea *>(image);
    f.w.setScrollBars(IMAGE, true, true);
    // 200 by 200 units in a control of 60 by 40, so there is something to scroll in both
    // directions.
    f.w.setPictureSize(IMAGE, 200, 200);
    QCoreApplication::processEvents();
    QVERIFY(area->horizontalScrollBar()->maximum() > 0);
    QVERIFY(area->verticalScrollBar()->maximum() > 0);
    // Turned off, the bar stays away although the picture is still wider than the control.
    f.w.setScrollBars(IMAGE, false, true);
    QVERIFY(!area->horizontalScrollBar()->isVisible());
    // A missing file clears the picture and says so by its natural size.
    f.w.setPicture(IMAGE, TestSupport::tempPath(QStringLiteral("none.svg")));
    QCOMPARE(f.w.pictureSize(IMAGE), QSize(0, 0));
}

// An image shows only its picture: where the picture is clear, the window behind it shows
// (not a black square).
void TestWindow::pictureLetsWindowShowThroughClearParts()
{
    const QString svg = TestSupport::tempPath(QStringLiteral("dot.svg"));
    {
        QFile file(svg);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<svg xmlns='http://www.w3.org/2000/svg' width='40' height='40'>"
                   "<rect x='15' y='15' width='10' height='10' fill='#ff0000'/></svg>");
    }
    Recorder w(dialogSpec());
    w.declare({ControlDecl(IMAGE, QString(), ControlKind::Image, {100, 80, -1, -1}).icon(svg)});
    w.open();
    QVERIFY(QTest::qWaitForWindowExposed(w.frame()));
    QWidget *image = w.widget(IMAGE);
    // With no size declared, the control takes the picture's own size in pixels.
    QCOMPARE(image->size(), QSize(40, 40));
    const QImage shot = w.frame()->grab().toImage();
    // Finds the image within the picture taken of the whole frame, so both are measured in the
    // same coordinates.
    const QPoint at = image->mapTo(w.frame(), QPoint(0, 0));
    // The colour of the window itself, taken three pixels outside the image, so the test does not
    // depend on the colour scheme.
    const QColor behind = shot.pixelColor(at + QPoint(-3, -3)); // the window beside it
    QCOMPARE(shot.pixelColor(at + QPoint(2, 2)), behind);
    QCOMPARE(shot.pixelColor(at + QPoint(37, 37)), behind);
    // The red square covers 15 to 25 in both directions, so 20, 20 lies inside it, while the two
    // points before lie in clear corners.
    QCOMPARE(shot.pixelColor(at + QPoint(20, 20)), QColor(255, 0, 0));
}

// A window's background picture lies behind its controls as a faint watermark, so that a
// dark picture cannot hide the texts in front of it; it still shows.
void TestWindow::backgroundPictureStaysFaint()
{
    const QString svg = TestSupport::tempPath(QStringLiteral("dark.svg"));
    {
        QFile file(svg);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<svg xmlns='http://www.w3.org/2000/svg' width='40' height='40'>"
                   "<rect width='40' height='40' fill='#000000'/></svg>");
    }
    Recorder w(dialogSpec());
    w.declare({ControlDecl(PROMPT, QStringLiteral("?P"), ControlKind::Prompt, {10, 10, -1, 12})
                   .text(QStringLiteral("Text"))});
    w.open();
    QVERIFY(QTest::qWaitForWindowExposed(w.frame()));
    QWidget *frame = w.frame();
    // A point that the short text at the top left does not cover, so only the background is
    // measured.
    const QPoint middle = frame->rect().center();
    // Measured before the picture is set, as the brightness to compare with.
    const int plain = qGray(frame->grab().toImage().pixel(middle));
    w.setBackgroundImage(svg);
    QCoreApplication::processEvents();
    const int shown = qGray(frame->grab().toImage().pixel(middle));
    // The two checks form a band: with a plain brightness of 240, the picture must bring it below
    // 230 but keep it above 180.
    QVERIFY2(shown < plain - 10, qPrintable(QStringLiteral("%1 against %2").arg(shown).arg(plain)));
    QVERIFY2(shown > plain * 3 / 4, qPrintable(QStringLiteral("%1 against %2").arg(shown).arg(plain)));
}

void TestWindow::boundSheetAndOptionsShown()
{
    Fixture f;
    // The second tab has to exist before the value 2 can be shown.
    f.w.addTab(SHEET, 40, QStringLiteral("Two"));
    f.v.sheet = 2;
    f.v.option = 3;
    f.w.display();
    QCOMPARE(f.w.sheetValue(SHEET), 2);
    QVERIFY(f.w.isChecked(RADIO3));
    f.v.option = 0; // no radio chosen
    // Showing the group again also has to clear the radio chosen before, which needs care because
    // exclusive buttons normally keep one chosen.
    f.w.display(GROUP);
    QVERIFY(!f.w.isChecked(RADIO1) && !f.w.isChecked(RADIO2) && !f.w.isChecked(RADIO3));
    f.v.check = 1;
    f.w.display(CHECK);
    QVERIFY(f.w.isChecked(CHECK));
    QCoreApplication::processEvents();
    // Showing values is the program's doing, so none of it may be reported as input.
    QVERIFY(f.w.inputs().empty());
}

void TestWindow::iconRadiosFormOneGroup()
{
    qint32 letter = 0;
    Recorder w(dialogSpec());
    std::vector<ControlDecl> t{
        ControlDecl(532, QStringLiteral("?LETTER"), ControlKind::OptionGroup, {9, 14, 347, 22})
            .bind(letter)};
    // The radios take 533 to 535, and their places in the group are 1 to 3 in the order they are
    // declared.
    for (int i = 0; i < 3; ++i)
        t.push_back(ControlDecl(533 + i, QString(), ControlKind::Radio, {9 + 13 * i, 100, 13, 13})
                        .in(532)
                        .icon(QStringLiteral("STD:ZOOMIN")));
    w.declare(t);
    w.open();
    QApplication::setActiveWindow(w.frame());
    QVERIFY(QTest::qWaitForWindowActive(w.frame()));
    auto *third = qobject_cast<QAbstractButton *>(w.widget(535));
    QVERIFY(third && !third->icon().isNull());
    // The unboxed group lies over other controls without taking their clicks.
    QVERIFY(w.widget(532)->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The third radio gives the value 3, but the event carries the number of the group.
    clickCenter(third);
    QCOMPARE(letter, 3);
    QCOMPARE(w.last(), Seen(Event::Accepted, 532));
    clickCenter(third); // again: a jump again
    // The second click changes nothing in the value and is still reported, so a handler can act on
    // the same choice twice.
    QCOMPARE(w.inputs().size(), size_t(2));
    clickCenter(w.widget(533));
    QCOMPARE(letter, 1);
    // Buttons without a text or a frame still exclude each other.
    QVERIFY(!third->isChecked());
}

void TestWindow::programFocusMovesRaiseNothing()
{
    Fixture f;
    // Gives the field the focus as a user would; the event this raises is then cleared, so that
    // only the program's changes are watched.
    clickCenter(f.w.widget(NAME));
    f.w.seen.clear();
    f.w.disable(NAME); // the focus moves on by itself
    // By now the focus may have moved to another control, perhaps the list itself, so hiding it
    // can push the focus on once more.
    f.w.hide(LIST);
    f.w.enable(NAME);
    f.w.unhide(LIST);
    QCoreApplication::processEvents();
    QVERIFY(f.w.inputs().empty());
}

void TestWindow::displayShowsValuesThroughPictures()
{
    QString amount = QStringLiteral("1234.56");
    QString key = QStringLiteral("Angel (Heirloom)");
    quint8 percent = 42;
    qint32 count = 12345;
    Recorder w(dialogSpec());
    // The window is never opened here: declaring the controls is enough for them to show their
    // values.
    w.declare({ControlDecl(1, QStringLiteral("?AMOUNT"), ControlKind::Text, {5, 5, -1, -1})
                   .picture(QStringLiteral("N$9.2B"))
                   .bind(amount),
               ControlDecl(2, QStringLiteral("?KEY"), ControlKind::Text, {5, 20, -1, -1})
                   .picture(QStringLiteral("s5"))
                   .bind(key)
                   .font(FontSpec{QString(), 0, true, false, QColor(0, 0, 128)}),
               ControlDecl(3, QStringLiteral("?BAR"), ControlKind::Progress, {5, 35, 100, 10})
                   .bind(percent),
               ControlDecl(4, QStringLiteral("?COUNT"), ControlKind::Entry, {5, 50, 40, 12})
                   .picture(QStringLiteral("n5"))
                   .bind(count)});
    // The picture adds the currency sign and the grouping; the bound text itself keeps its plain
    // form.
    QCOMPARE(w.text(1), QStringLiteral("$1,234.56"));
    // Cut to five characters for showing only.
    QCOMPARE(w.text(2), QStringLiteral("Angel"));
    QVERIFY(w.widget(2)->font().bold());
    // The colour comes from the control's own font setting, where the empty name and the size 0
    // name no font of their own.
    QCOMPARE(w.widget(2)->palette().color(QPalette::WindowText), QColor(0, 0, 128));
    QCOMPARE(qobject_cast<QProgressBar *>(w.widget(3))->value(), 42);
    QCOMPARE(w.text(4), QStringLiteral("12,345"));
    amount = QStringLiteral("0");
    percent = 100;
    w.display();
    QCOMPARE(w.text(1).trimmed(), QString()); // zero shows blanks
    QCOMPARE(qobject_cast<QProgressBar *>(w.widget(3))->value(), 100);
    // A natural width follows the text shown.
    key = QStringLiteral("AB");
    // The width is taken before display, while the control still shows the longer text, so the two
    // widths belong to "Angel" and "AB".
    const int wide = w.widget(2)->width();
    w.display(2);
    QVERIFY(w.widget(2)->width() < wide);
}

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
