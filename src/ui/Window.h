#pragma once
// Windows declared as data. A window class lists its controls as a table of ControlDecl
// (number, label, kind, position in dialog units, text, picture, binding) in the order the
// design gives them; one builder makes the widgets. Every Qt signal a control raises is
// turned into an (Event, control number) pair and handed to the window's one dispatch().
// Posting an event is a queued dispatch. run() shows the window and runs its own event
// loop until the window closes, so a window opened from a handler is modal and returns
// to that handler, as every window procedure does.
//
// Placement: every position is in dialog units of the window's font, relative to the
// client area (below the menu bar and tool bar, above the status bar), whatever group the
// control belongs to; tool bar controls are relative to their tool bar. Later declarations
// lie above earlier ones, so controls declared after a sheet stay visible on every tab;
// only controls declared .in() a tab follow that tab.
// Events: signals of the user's input are dispatched at once; posted events, timer ticks
// and frame changes wait in the window's queue while one of its handlers runs or a window
// opened above it runs, and are told one at a time afterwards. The program's own changes
// (selectRow, selectTab, select, display, enable, hide, ...) raise no events.
// Fields: an entry or combo takes its text when it loses the focus or on Enter, through
// its picture; refused text stays visible, marked, with the reason shown beside the field
// at once (and as its tip), the bound value is kept, the field keeps the focus, and
// buttons and menu items do not act until the text is mended or Escape brings the old
// value back. Closing from the frame takes the field being typed first.
// Code: each kind of control is one ControlType in ui/controls/ (its widget, how it shows
// its bound value, its text, how it takes typed text); a new kind is a ControlKind, its
// file there and a line in controlType(). Window.cpp builds, places and destroys
// controls and holds the accessors, WindowLoop.cpp the event loop and its queue,
// WindowFields.cpp the taking and refusing of typed text (WindowEngine.h ties them).
#include "core/Picture.h"
#include "print/FontSpec.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QWidget;
class QEventLoop;
class WindowEngine;

enum class Event {
    Accepted,      // menu item chosen, button pressed, check box clicked, radio chosen,
                   // entry field value taken
    NewSelection,  // list row or tab newly selected by the user, spin value changed
    Selected,      // a field receives the focus
    AlertKey,      // a key or mouse button the window asked to be told of
    Rejected,      // an entry or spin refused its input (rejectCode() tells why)
    OpenWindow,
    CloseWindow,   // the window is about to close (frame close box or postClose)
    GainFocus,
    LoseFocus,
    Timer,
    Resized,
};

enum class ControlKind {
    Menu, Item, CheckItem, Separator,      // menu bar
    Sheet, Tab,                            // tabbed sheet and its tabs
    Group, OptionGroup, Radio,             // frames and radio groups
    Button, Check, Prompt, Entry, Combo, Spin,
    List, Panel, Image, Text, TextBox, Box, Progress,
    Toolbar,                               // a tool bar band; its controls are .in() it,
                                           // placed relative to it
};

// Key codes of mouse buttons, as keyCode() reports them for alert keys.
struct MouseCode {
    enum : int { Left = 1, Right = 2, LeftDouble = 5 };
};

class QAbstractItemModel;

// A list box shown as a table: the model of its columns and how the table's rows (from 0,
// in the model's order) stand for the list's rows (from 1). Selecting and reading a row
// of such a list box count the list's rows; the model tells the view of its own changes,
// which choose no row by themselves.
class TableRows
{
public:
    virtual ~TableRows() = default;
    virtual QAbstractItemModel *tableModel() = 0;
    virtual int listRowAt(int tableRow) const = 0; // 0 for none
    virtual int tableRowOf(int listRow) const = 0; // -1 when the table does not show it
};

// Rows a list box or combo box shows, read on demand (no widget per row).
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual int rowCount() const = 0;
    virtual QString rowText(int row) const = 0; // row from 1
};


// One declared control. Built with the chained setters so a table reads line by line:
//   ControlDecl(559, "?NEW", ControlKind::Button, {205, 20, 25, 25}).icon("Atrv.ICO").tip(...)
struct ControlDecl {
    int number = 0;         // 0: no number (plain prompts, frames)
    QString label;
    ControlKind kind = ControlKind::Prompt;
    QRect at{-1, -1, -1, -1}; // dialog units; -1 leaves a coordinate to the natural size
    int parentNumber = 0;   // menu of an item, sheet of a tab, group of a radio, tool bar
                            // of its controls; 0: items go to the last menu declared, tabs
                            // to the last sheet, radios to the last option group
    QString textValue;
    QString pictureSpec;    // display picture of an entry, spin or text
    QString iconName;       // resource name, e.g. "Atrv.ICO"; "STD:PRINTER", "STD:CANCEL",
                            // "STD:ZOOMIN" are drawn by the framework; an image's picture
                            // may be named here or as its text
    QString tipText;
    QString messageText;    // status-bar text while the control or item is current
    QString keyText;        // shortcut, e.g. "Ctrl+A"
    FontSpec fontSpec;
    QColor background;
    bool startsDisabled = false;
    bool startsHidden = false;
    bool isDefault = false;  // the default button
    bool readOnly = false;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    int rangeLow = 0, rangeHigh = 0; // spins and progress bars
    int dropRows = 0;       // combo drop-down rows
    int maxChars = 0;       // text box limit

    // Bindings: the variable a control shows and edits.
    QString *boundText = nullptr;
    qint32 *boundLong = nullptr;
    qint16 *boundShort = nullptr;
    quint8 *boundByte = nullptr;
    RowSource *rows = nullptr;
    TableRows *table = nullptr; // a list box shown as this table

    ControlDecl() = default;
    ControlDecl(int number, QString label, ControlKind kind, QRect at = {-1, -1, -1, -1})
        : number(number), label(std::move(label)), kind(kind), at(at) {}

    ControlDecl &in(int parent) { parentNumber = parent; return *this; }
    ControlDecl &text(const QString &t) { textValue = t; return *this; }
    ControlDecl &picture(const QString &p) { pictureSpec = p; return *this; }
    ControlDecl &icon(const QString &i) { iconName = i; return *this; }
    ControlDecl &tip(const QString &t) { tipText = t; return *this; }
    ControlDecl &message(const QString &m) { messageText = m; return *this; }
    ControlDecl &key(const QString &k) { keyText = k; return *this; }
    ControlDecl &font(const FontSpec &f) { fontSpec = f; return *this; }
    ControlDecl &fill(const QColor &c) { background = c; return *this; }
    ControlDecl &disabled() { startsDisabled = true; return *this; }
    ControlDecl &hidden() { startsHidden = true; return *this; }
    ControlDecl &defaultButton() { isDefault = true; return *this; }
    ControlDecl &readonly() { readOnly = true; return *this; }
    ControlDecl &aligned(Qt::Alignment a) { align = a; return *this; }
    ControlDecl &range(int low, int high) { rangeLow = low; rangeHigh = high; return *this; }
    ControlDecl &drop(int n) { dropRows = n; return *this; }
    ControlDecl &limit(int n) { maxChars = n; return *this; }
    ControlDecl &bind(QString &v) { boundText = &v; return *this; }
    ControlDecl &bind(qint32 &v) { boundLong = &v; return *this; }
    ControlDecl &bind(qint16 &v) { boundShort = &v; return *this; }
    ControlDecl &bind(quint8 &v) { boundByte = &v; return *this; }
    ControlDecl &from(RowSource &r) { rows = &r; return *this; }
    ControlDecl &asTable(TableRows &t)
    {
        table = &t;
        return *this;
    }
};

struct WindowSpec {
    QString title;
    QRect at{-1, -1, -1, -1};  // dialog units; -1 default
    FontSpec font{QStringLiteral("MS Sans Serif"), 8, false, false, QColor()};
    QString iconName;
    QColor background;
    bool maximized = false;
    bool resizable = false;
    bool systemMenu = true;
    bool mainWindow = false;   // menu bar and status bar (a QMainWindow frame)
    int minimumWidth = 0;      // dialog units
    std::vector<int> statusZones; // widths in dialog units; -1 takes the rest
};

class Window : public QObject {
    Q_OBJECT
public:
    explicit Window(const WindowSpec &spec, QWidget *parent = nullptr);
    ~Window() override;

    // Builds the widgets of the table, in order, into the window.
    void declare(const std::vector<ControlDecl> &controls);

    // Shows the window, dispatches OpenWindow, runs the window's own loop until it
    // closes, then hides it and returns.
    void run();
    bool isRunning() const;
    // The windows whose loop runs now, innermost (the one opened last) first.
    static std::vector<Window *> runningWindows();
    void postClose();                  // ends run() after pending events
    void post(Event event, int control = 0); // queued dispatch

    // The window's behaviour: one handler for every event.
    virtual void dispatch(Event event, int control) = 0;

    // Event details, valid inside dispatch.
    int keyCode() const;               // the alert key (Qt::Key or a MouseButton code)
    int rejectCode() const;            // 1 above range, 2 below range, 3 not valid
                                       // for the field's picture

    // Controls by number.
    QWidget *widget(int number) const;
    bool exists(int number) const;
    void create(const ControlDecl &control); // at run time, starts hidden
    void destroy(int first, int last = 0);   // a number or a range
    void enable(int first, int last = 0);
    void disable(int first, int last = 0);
    bool isEnabled(int number) const;
    void hide(int first, int last = 0);
    void unhide(int first, int last = 0);
    bool isHidden(int number) const;
    void setText(int number, const QString &text);
    QString text(int number) const;
    void setIcon(int number, const QString &iconName);
    void setPicture(int number, const QString &fileName); // image controls: a file
    void setPosition(int number, int x, int y, int w = -1, int h = -1); // -1 keeps
    QRect position(int number) const;   // dialog units
    void setRange(int number, int low, int high);
    void setCursorShape(int number, Qt::CursorShape shape);
    void setAlertMouse(int number);     // left clicks on it raise AlertKey
    void setAlertKey(int key);          // the window reports this key
    void select(int number);            // give the focus
    void selectText(int number, int first, int last); // characters first..last, from 1
    void display(int first = 0, int last = 0); // redisplay bound values (0 = all)
    void check(int item, bool checked); // check items
    void setStatus(int zone, const QString &text);

    // List boxes: rows from their RowSource, row numbers from 1, 0 = no selection.
    int selectedRow(int list) const;
    void selectRow(int list, int row);
    void refreshRows(int list);         // the source changed

    // Tabbed sheets: tabs are controls; their order is their place.
    void addTab(int sheet, int number, const QString &text); // as the last tab
    int sheetValue(int sheet) const;    // ordinal of the selected tab, 1 = first
    void selectTab(int number);

    void setTitle(const QString &title);
    void setTimer(int hundredths);      // 0 stops it
    int timer() const;

    // Window size in dialog units of the window's font.
    int widthUnits() const;
    int heightUnits() const;
    // How much larger than its declared size a resizable window has been made, in dialog
    // units (never negative): what its growing controls add to their declared sizes.
    QSize grownBy() const;
    QPoint toPixels(int x, int y) const;
    QSize toPixels(QSize units) const;

    QWidget *frame() const;            // the top-level widget
    // The area the controls are placed on. A window whose content no table declares
    // (charts, tables of columns) lays out widgets of its own here instead.
    QWidget *clientArea() const;

    // Shows the window without running its loop (start-up work before run()); run()
    // calls it when the window is not open yet.
    void open();
    bool isOpen() const;
    // Inside CloseWindow: the window stays open (the close request is refused).
    void keepOpen();

    void setAlertKey(int control, int key);   // reported while the control has the focus
    void clearAlertKeys();
    int focusControl() const;                 // number of the control with the focus, or 0
    bool isChecked(int number) const;         // check items, check boxes, radios
    void setMessage(int number, const QString &message); // status text of a control
    void setTip(int number, const QString &tip);
    int rangeLow(int number) const;
    int rangeHigh(int number) const;
    // Colours: a box's outline and fill; any other control's background (invalid: default).
    void setBoxColors(int number, const QColor &line, const QColor &fill);
    void setFill(int number, const QColor &fill);
    void setZoomCursor(int number);           // a magnifier with a plus sign
    // Image controls: the loaded picture's natural size in dialog units; the size it is
    // drawn at (scroll bars show when larger than the control; -1, -1 = the control's size).
    QSize pictureSize(int number) const;
    void setPictureSize(int number, int w, int h);
    void setScrollBars(int number, bool horizontal, bool vertical);
    // The window's picture behind its controls (resource name, or a file); "" removes it.
    void setBackgroundImage(const QString &resourceName);
    void setWindowIcon(const QString &iconName); // keeps the old icon when there is none
    void setMinimumWidth(int units);
    void setMinimumHeight(int units);   // of the client area

    // A pop-up menu at the mouse from "item|-|+checked|-unchecked|~disabled": a lone "-"
    // is a separator, a leading "-" or "+" an unchecked or checked item, "~" a disabled
    // one. Returns the chosen item counting items only (1 = first), 0 when dismissed.
    int popupMenu(const QString &text);

    QSize toUnits(QSize pixels) const;
    QPoint toUnits(QPoint pixels) const;

private:
    std::unique_ptr<WindowEngine> d;
    friend class WindowEngine;
};

// The innermost running window of class W, or null: the one whose handlers take the
// user's input now when it is the top window, else the one a modal window was opened from.
template <typename W> W *innermostRunning()
{
    for (Window *window : Window::runningWindows())
        if (auto *found = dynamic_cast<W *>(window))
            return found;
    return nullptr;
}
