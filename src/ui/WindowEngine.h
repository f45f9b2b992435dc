#pragma once
// The engine behind Window, shared by its files and by the control kinds in controls/:
// Window.cpp builds, places and destroys controls and holds the accessors, WindowLoop.cpp
// runs the event loop and its queue, WindowFields.cpp takes typed text and refuses it,
// and each kind of control (controls/ControlType.h) brings its own widget, display, text
// and taking.
#include "Window.h"

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTimer>

#include <cmath>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <vector>

class QAction;
class QButtonGroup;
class QDialog;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QMenuBar;
class QShortcut;
class QStatusBar;
class QVBoxLayout;
class Picture;
class ControlType;

namespace WindowWidgets
{
class ClientWidget;
class RowModel;
struct FieldHooks;
} // namespace WindowWidgets

// One control of a window as built: its declaration and what stands for it on screen.
struct Control {
    int id = 0; // internal, unique in the window
    ControlDecl decl;
    const ControlType *type = nullptr;
    Control *parent = nullptr; // menu, sheet, group or tool bar it belongs to
    QPointer<QWidget> widget;
    QPointer<QWidget> container; // tool bars: where their controls go
    QPointer<QAction> action;    // menus and items
    QPointer<QMenu> menu;
    QPointer<QButtonGroup> group; // option groups
    QPointer<QShortcut> shortcut; // buttons with a key
    WindowWidgets::RowModel *model = nullptr; // lists and combos (owned by the widget)
    QRect at;                     // dialog units as declared or set; -1 = natural
    int ordinal = 0;              // radios: place in the group, from 1
    bool hidden = false;
    bool enabled = true;
    bool rejected = false;
    QString rejectedText;       // the text last refused
    QString textAtFocus;        // text boxes: the text when the focus arrived
    QSize pictureUnits{-1, -1}; // images: size drawn at, -1 = the control's
};

class WindowEngine : public QObject {
public:
    WindowEngine(Window *owner, const WindowSpec &s, QWidget *parentWidget);
    ~WindowEngine() override;

    Window *q;
    WindowSpec spec;
    QPointer<QWidget> frame;
    QMainWindow *mainFrame = nullptr;
    QDialog *dialogFrame = nullptr;
    QVBoxLayout *dialogLayout = nullptr;
    WindowWidgets::ClientWidget *client = nullptr;
    QMenuBar *menuBar = nullptr;
    QStatusBar *statusBar = nullptr;
    std::vector<QLabel *> zones;
    QFont font;
    double baseX = 6;            // average character width, pixels
    double baseY = 13;           // character height, pixels
    std::map<int, int> itemKeys; // key combination of a menu item's shortcut -> its id

    std::map<int, std::unique_ptr<Control>> controls; // by id, in creation order
    std::map<int, Control *> byNumber;
    int nextId = 1;
    // The last menu, sheet and option group declared: where items, tabs and radios
    // without a parent number go.
    std::map<ControlKind, Control *> lastDeclared;
    QPointer<QLabel> pendingBuddy; // a prompt waiting for the control it names
    QPointer<QLabel> reason;       // why the field it stands by refused its text
    int reasonFor = 0;             // id of that field

    QEventLoop *loop = nullptr;
    bool isOpen = false;
    bool running = false;
    bool closing = false;
    bool closeRefused = false;
    struct Posted {
        Event event;
        int control;
        bool close; // a close request rather than an event
        int key;
        int reject;
    };
    std::deque<Posted> queue;
    bool drainScheduled = false;
    bool resizePending = false;
    std::exception_ptr pending; // thrown by a handler; rethrown from run()
    int depth = 0;              // handlers of this window now running

    int key = 0;
    int reject = 0;
    QTimer timer;
    int timerHundredths = 0;
    std::set<int> windowKeys;
    std::set<std::pair<int, int>> controlKeys; // (control number, key)
    std::set<int> rejectedIds;
    int suppress = 0; // program-side changes: no events
    bool refocusing = false;
    bool inSelect = false;
    QString backgroundName;

    // While the program changes controls, the focus moving off a hidden or disabled
    // control is no user input: no Selected, no field taken.
    struct Quiet {
        explicit Quiet(WindowEngine &engine) : d(engine) { ++d.suppress; }
        ~Quiet() { --d.suppress; }
        WindowEngine &d;
    };

    // units and pixels
    int pxX(int units) const { return static_cast<int>(std::lround(units * baseX / 4.0)); }
    int pxY(int units) const { return static_cast<int>(std::lround(units * baseY / 8.0)); }
    int unitsX(int px) const { return static_cast<int>(std::lround(px * 4.0 / baseX)); }
    int unitsY(int px) const { return static_cast<int>(std::lround(px * 8.0 / baseY)); }

    // lookup
    Control *byNum(int number) const
    {
        auto it = byNumber.find(number);
        return it == byNumber.end() ? nullptr : it->second;
    }
    Control *byIdent(int id) const
    {
        auto it = controls.find(id);
        return it == controls.end() ? nullptr : it->second.get();
    }
    Control *controlOf(QObject *object) const;
    template <typename Fn> void forRange(int first, int last, Fn fn);

    // building (Window.cpp)
    Control *build(const ControlDecl &decl, bool runtime);
    void ensureMenuBar();
    Control *resolveParent(const ControlDecl &decl, const ControlType &type) const;
    QWidget *containerFor(const Control &c) const;
    void finishWidget(Control &c);
    void place(Control &c);
    // Sets the widget's geometry from its position in dialog units, `natural` filling
    // the coordinates left to the natural size; returns the size it gave, in pixels.
    QSize placeAt(Control &c, QSize natural);
    void applyVisibility(Control &c);
    bool tabShowing(const Control &c) const;
    void updateTabMembers();
    void destroyControl(Control *c);
    void setEnabled(int first, int last, bool enabled);

    // values
    static bool hasNumberBinding(const ControlDecl &d)
    {
        return d.boundLong || d.boundShort || d.boundByte;
    }
    static bool isBound(const ControlDecl &d) { return d.boundText || hasNumberBinding(d); }
    static qint64 boundNumber(const ControlDecl &d);
    static void setBoundNumber(const ControlDecl &d, qint64 value);
    QString shownText(const Control &c) const;
    void displayControl(Control &c);

    // fields (WindowFields.cpp)
    void settleFocusedField();
    // True while a field holds refused input: the sound plays and the field gets the
    // focus back; the command, row or tab the user chose then waits.
    bool refusedFieldWaits();
    bool commitField(Control &c, bool enter);
    void refuse(Control &c, const QString &text, const QString &reason, int code);
    void showReason(Control &c, const QString &text);
    void clearRejected(Control &c);
    void keepFocus(int id);
    // Ties an entry's or spin's hooks to the field rules of control `id`.
    void tieField(WindowWidgets::FieldHooks &hooks, int id);
    void fieldFocusIn(int id, Qt::FocusReason reason);
    void fieldFocusOut(int id, Qt::FocusReason reason);
    // An entry or combo takes as many characters as its picture reads; typing or pasting
    // past that is told with the sound and tip of a text box at its limit.
    void limitInput(int id, QLineEdit *edit, const Picture &pic);
    void tellLimit(QWidget *field, int limit);

    // events, queue and loop (WindowLoop.cpp)
    void fire(Event event, int control, int keyCode = 0, int rejectCode = 0);
    void command(int id); // a button or item was chosen
    bool canDeliver() const;
    void enqueue(Event event, int control, bool close = false, int keyCode = 0, int rejectCode = 0);
    void scheduleDrain();
    void drain();
    void requestClose();
    void userClose();

    bool eventFilter(QObject *watched, QEvent *event) override;
    bool frameEvent(QEvent *event);
    bool inputEvent(QWidget *widget, QEvent *event);
    // A key or mouse button the window asked to be told of, on this control or anywhere in
    // the window: raises AlertKey and is used up.
    bool alert(int control, int code);
};

// Windows whose loop is running, innermost last. Only the innermost one takes posted
// events and timer ticks; the others wait until it returns, as a modal window requires.
std::vector<Window *> &runningWindowStack();

// An icon by resource name, file, or one of the built-in "STD:" names.
QIcon iconFor(const QString &name);
// A picture named by resource name ("TL5G.BMP") or by its file; "" when there is none.
QString pictureFile(const QString &name);

// The property that ties a widget to the id of its control.
extern const char *const kControlId;

template <typename Fn> void WindowEngine::forRange(int first, int last, Fn fn)
{
    if (last == 0 || last <= first) {
        if (Control *c = byNum(first))
            fn(*c);
        return;
    }
    // Collected first: fn may destroy controls.
    std::vector<int> ids;
    for (auto it = byNumber.lower_bound(first); it != byNumber.end() && it->first <= last; ++it)
        ids.push_back(it->second->id);
    for (int id : ids)
        if (Control *c = byIdent(id))
            fn(*c);
}
