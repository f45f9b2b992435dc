#include "Window.h"

#include "core/Dialogs.h"
#include "print/Fonts.h"
#include "Resources.h"
#include "WindowWidgets.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEventLoop>
#include <QFile>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>
#include <deque>
#include <exception>
#include <set>

using namespace WindowWidgets;

namespace
{

const char *const kControlId = "trovellaControlId";
const char *const kShownTab = "trovellaShownTab"; // a sheet's tab before the change

// Windows whose loop is running, innermost last. Only the innermost one takes posted
// events and timer ticks; the others wait until it returns, as a modal window requires.
std::vector<Window *> &runningWindows()
{
    static std::vector<Window *> windows;
    return windows;
}

bool isMenuKind(ControlKind kind)
{
    return kind == ControlKind::Menu || kind == ControlKind::Item ||
           kind == ControlKind::CheckItem || kind == ControlKind::Separator;
}

QIcon iconFor(const QString &name)
{
    if (name.isEmpty())
        return QIcon();
    if (name.startsWith(QLatin1String("STD:"), Qt::CaseInsensitive))
        return builtinIcon(name);
    QIcon icon = resourceIcon(name);
    if (icon.isNull() && QFile::exists(name))
        icon = QIcon(name);
    return icon;
}

// A picture named by resource name ("TL5G.BMP") or by its file.
QString pictureFile(const QString &name)
{
    if (name.isEmpty())
        return QString();
    if (QFile::exists(name) && !name.startsWith(QLatin1Char(':')))
        return name;
    const QString resource = resourceFile(name);
    if (!resource.isEmpty())
        return resource;
    return QFile::exists(name) ? name : QString();
}

const QString kRejectedStyle = QStringLiteral("border: 2px solid #d00000;");

} // namespace

struct Control {
    int id = 0; // internal, unique in the window
    ControlDecl decl;
    Control *parent = nullptr; // menu, sheet, group or tool bar it belongs to
    QPointer<QWidget> widget;
    QPointer<QWidget> container; // tool bars: where their controls go
    QPointer<QAction> action;    // menus and items
    QPointer<QMenu> menu;
    QPointer<QButtonGroup> group; // option groups
    QPointer<QShortcut> shortcut; // buttons with a key
    RowModel *model = nullptr;    // lists and combos (owned by the widget)
    QRect at;                     // dialog units as declared or set; -1 = natural
    int ordinal = 0;              // radios: place in the group, from 1
    bool hidden = false;
    bool enabled = true;
    bool rejected = false;
    QString rejectedText;       // the text last refused
    QString textAtFocus;        // text boxes: the text when the focus arrived
    QSize pictureUnits{-1, -1}; // images: size drawn at, -1 = the control's
};

struct Window::Impl : public QObject {
    Window *q;
    WindowSpec spec;
    QPointer<QWidget> frame;
    QMainWindow *mainFrame = nullptr;
    QDialog *dialogFrame = nullptr;
    QVBoxLayout *dialogLayout = nullptr;
    ClientWidget *client = nullptr;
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
    Control *lastMenu = nullptr, *lastSheet = nullptr, *lastGroup = nullptr;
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
        explicit Quiet(Impl &impl) : d(impl) { ++d.suppress; }
        ~Quiet() { --d.suppress; }
        Impl &d;
    };

    Impl(Window *owner, const WindowSpec &s, QWidget *parentWidget);
    ~Impl() override;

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

    // building
    Control *build(const ControlDecl &decl, bool runtime);
    void ensureMenuBar();
    Control *resolveParent(const ControlDecl &decl) const;
    QWidget *containerFor(const Control &c) const;
    void finishWidget(Control &c);
    void place(Control &c);
    void applyVisibility(Control &c);
    bool tabShowing(const Control &c) const;
    void updateTabMembers();
    void destroyControl(Control *c);

    // values
    bool hasNumberBinding(const ControlDecl &d) const
    {
        return d.boundLong || d.boundShort || d.boundByte;
    }
    qint64 boundNumber(const ControlDecl &d) const;
    void setBoundNumber(const ControlDecl &d, qint64 value);
    QString shownText(const Control &c) const;
    void displayControl(Control &c);

    // user input
    void fire(Event event, int control, int keyCode = 0, int rejectCode = 0);
    void command(int id); // a button or item was chosen
    void settleFocusedField();
    // True while a field holds refused input: the sound plays and the field gets the
    // focus back; the command, row or tab the user chose then waits.
    bool refusedFieldWaits();
    bool commitField(Control &c, bool enter);
    bool commitEntry(Control &c, bool enter);
    bool commitSpin(Control &c, bool enter);
    void refuse(Control &c, const QString &text, const QString &reason, int code);
    void showReason(Control &c, const QString &text);
    void clearRejected(Control &c);
    void keepFocus(int id);
    void fieldFocusIn(int id, Qt::FocusReason reason);
    void fieldFocusOut(int id, Qt::FocusReason reason);
    void limitText(int id, int position, int added);
    // An entry or combo takes as many characters as its picture reads; typing or pasting
    // past that is told with the sound and tip of a text box at its limit.
    void limitInput(int id, QLineEdit *edit, const Picture &pic);
    void tellLimit(QWidget *field, int limit);

    // queue and loop
    bool canDeliver() const;
    void enqueue(Event event, int control, bool close = false, int keyCode = 0, int rejectCode = 0);
    void scheduleDrain();
    void drain();
    void requestClose();
    void userClose();

    bool eventFilter(QObject *watched, QEvent *event) override;
    bool frameEvent(QEvent *event);
    bool inputEvent(QWidget *widget, QEvent *event);
};

// ---------------------------------------------------------------------------------------
// Construction

Window::Impl::Impl(Window *owner, const WindowSpec &s, QWidget *parentWidget) : q(owner), spec(s)
{
    font = resolveFont(spec.font, QApplication::font());
    // Dialog units: a quarter of the average character width (of the 52 letters, as the
    // platform measures it) and an eighth of the character height.
    const QFontMetrics fm(font);
    const int letters = fm.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    baseX = qMax(1.0, letters / 52.0);
    baseY = qMax(1, fm.height());

    client = new ClientWidget;
    client->setFont(font);
    if (spec.mainWindow) {
        mainFrame = new QMainWindow(parentWidget, parentWidget ? Qt::Window : Qt::WindowFlags());
        mainFrame->setCentralWidget(client);
        frame = mainFrame;
    } else {
        dialogFrame = new QDialog(parentWidget);
        dialogLayout = new QVBoxLayout(dialogFrame);
        dialogLayout->setContentsMargins(0, 0, 0, 0);
        dialogLayout->setSpacing(0);
        dialogLayout->addWidget(client, 1);
        frame = dialogFrame;
    }
    frame->setFont(font);
    frame->setWindowTitle(spec.title);
    if (spec.at.width() > 0 && spec.at.height() > 0)
        client->declaredSize = QSize(pxX(spec.at.width()), pxY(spec.at.height()));
    if (spec.at.x() >= 0 && spec.at.y() >= 0)
        frame->move(pxX(spec.at.x()), pxY(spec.at.y()));
    if (spec.background.isValid()) {
        QPalette pal = client->palette();
        pal.setColor(QPalette::Window, spec.background);
        client->setPalette(pal);
        client->setAutoFillBackground(true);
    }
    const QIcon icon = iconFor(spec.iconName);
    if (!icon.isNull())
        frame->setWindowIcon(icon);
    if (!spec.systemMenu) {
        Qt::WindowFlags flags = frame->windowFlags();
        if (spec.title.isEmpty())
            flags |= Qt::FramelessWindowHint;
        else
            flags = (flags & ~Qt::WindowSystemMenuHint & ~Qt::WindowCloseButtonHint) |
                    Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        frame->setWindowFlags(flags);
    } else if (dialogFrame) {
        Qt::WindowFlags flags = frame->windowFlags() & ~Qt::WindowContextHelpButtonHint;
        if (spec.resizable)
            flags |= Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint;
        frame->setWindowFlags(flags);
    }
    if (spec.minimumWidth > 0)
        client->setMinimumWidth(pxX(spec.minimumWidth));

    if (!spec.statusZones.empty()) {
        statusBar = new QStatusBar;
        statusBar->setSizeGripEnabled(spec.resizable);
        statusBar->setFont(font);
        for (int width : spec.statusZones) {
            auto *zone = new QLabel;
            zone->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
            zone->setTextFormat(Qt::PlainText);
            if (width < 0) {
                zone->setMinimumWidth(pxX(10));
                statusBar->addWidget(zone, 1);
            } else {
                zone->setFixedWidth(pxX(width));
                statusBar->addWidget(zone, 0);
            }
            zones.push_back(zone);
        }
        if (mainFrame)
            mainFrame->setStatusBar(statusBar);
        else
            dialogLayout->addWidget(statusBar, 0);
    }

    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, [this] {
        // A tick while a modal window runs above this one is dropped, not saved up.
        if (running && !closing && canDeliver())
            fire(Event::Timer, 0);
    });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (!now || !frame || now->window() != frame || zones.empty())
            return;
        if (Control *c = controlOf(now))
            if (!c->decl.messageText.isEmpty())
                zones.front()->setText(c->decl.messageText);
    });
    frame->installEventFilter(this);
    qApp->installEventFilter(this);
}

Window::Impl::~Impl()
{
    if (qApp)
        qApp->removeEventFilter(this);
    controls.clear();
    byNumber.clear();
    delete frame.data();
}

Window::Window(const WindowSpec &spec, QWidget *parent)
    : d(std::make_unique<Impl>(this, spec, parent))
{
}

Window::~Window()
{
    auto &windows = runningWindows();
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
}

void Window::declare(const std::vector<ControlDecl> &controls)
{
    for (const ControlDecl &decl : controls)
        d->build(decl, false);
}

// ---------------------------------------------------------------------------------------
// Lookup

Control *Window::Impl::controlOf(QObject *object) const
{
    for (QObject *o = object; o; o = o->parent()) {
        const QVariant id = o->property(kControlId);
        if (id.isValid()) {
            Control *c = byIdent(id.toInt());
            // A widget left over from a destroyed control no longer belongs to any.
            return c && (c->widget == o || c->container == o) ? c : nullptr;
        }
        if (o == frame)
            break;
    }
    return nullptr;
}

template <typename Fn> void Window::Impl::forRange(int first, int last, Fn fn)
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

// ---------------------------------------------------------------------------------------
// Building

void Window::Impl::ensureMenuBar()
{
    if (menuBar)
        return;
    if (mainFrame) {
        menuBar = mainFrame->menuBar();
    } else {
        menuBar = new QMenuBar(dialogFrame);
        dialogLayout->setMenuBar(menuBar);
    }
    menuBar->setFont(font);
}

Control *Window::Impl::resolveParent(const ControlDecl &decl) const
{
    if (decl.parentNumber != 0)
        return byNum(decl.parentNumber);
    switch (decl.kind) {
    case ControlKind::Item:
    case ControlKind::CheckItem:
    case ControlKind::Separator:
        return lastMenu;
    case ControlKind::Tab:
        return lastSheet;
    case ControlKind::Radio:
        return lastGroup;
    default:
        return nullptr;
    }
}

QWidget *Window::Impl::containerFor(const Control &c) const
{
    for (const Control *p = c.parent; p; p = p->parent)
        if (p->decl.kind == ControlKind::Toolbar && p->container)
            return p->container;
    return client;
}

Control *Window::Impl::build(const ControlDecl &decl, bool runtime)
{
    if (decl.number != 0 && byNum(decl.number))
        destroyControl(byNum(decl.number)); // a number names one control at a time

    auto owned = std::make_unique<Control>();
    Control &c = *owned;
    c.id = nextId++;
    c.decl = decl;
    c.at = decl.at;
    c.parent = resolveParent(decl);
    c.enabled = !decl.startsDisabled;
    c.hidden = decl.startsHidden || runtime;
    controls[c.id] = std::move(owned);
    if (decl.number != 0)
        byNumber[decl.number] = &c;
    const int id = c.id;
    QWidget *box = containerFor(c);

    switch (decl.kind) {
    case ControlKind::Menu: {
        ensureMenuBar();
        QMenu *parentMenu = c.parent && c.parent->menu ? c.parent->menu.data() : nullptr;
        c.menu =
            parentMenu ? parentMenu->addMenu(decl.textValue) : menuBar->addMenu(decl.textValue);
        c.menu->setFont(font);
        c.action = c.menu->menuAction();
        lastMenu = &c;
        break;
    }
    case ControlKind::Item:
    case ControlKind::CheckItem:
    case ControlKind::Separator: {
        QMenu *menu = c.parent && c.parent->menu ? c.parent->menu.data() : nullptr;
        if (!menu) {
            ensureMenuBar();
            if (decl.kind == ControlKind::Separator) {
                c.action = menuBar->addSeparator();
                break;
            }
            c.action = menuBar->addAction(decl.textValue);
        } else if (decl.kind == ControlKind::Separator) {
            c.action = menu->addSeparator();
            break;
        } else {
            c.action = menu->addAction(decl.textValue);
        }
        if (decl.kind == ControlKind::CheckItem)
            c.action->setCheckable(true);
        if (!decl.messageText.isEmpty())
            c.action->setStatusTip(decl.messageText);
        if (!decl.tipText.isEmpty())
            c.action->setToolTip(decl.tipText);
        if (!decl.iconName.isEmpty())
            c.action->setIcon(iconFor(decl.iconName));
        if (!decl.keyText.isEmpty()) {
            const QKeySequence sequence(decl.keyText);
            c.action->setShortcut(sequence);
            c.action->setShortcutContext(Qt::WindowShortcut);
            if (!sequence.isEmpty())
                itemKeys[sequence[0].toCombined()] = c.id;
            frame->addAction(c.action);
        }
        connect(c.action, &QAction::triggered, this, [this, id](bool checked) {
            Control *ctl = byIdent(id);
            if (!ctl)
                return;
            for (Control *p = ctl->parent; p; p = p->parent)
                if (!p->enabled)
                    return; // an item of a disabled menu is not chosen by its key
            if (ctl->decl.kind == ControlKind::CheckItem)
                setBoundNumber(ctl->decl, checked ? 1 : 0);
            command(id);
        });
        break;
    }
    case ControlKind::Sheet: {
        auto *tabs = new QTabWidget(box);
        tabs->setUsesScrollButtons(true);
        c.widget = tabs;
        lastSheet = &c;
        connect(tabs, &QTabWidget::currentChanged, this, [this, id, tabs](int index) {
            const int shown = tabs->property(kShownTab).toInt();
            tabs->setProperty(kShownTab, index);
            updateTabMembers();
            Control *ctl = byIdent(id);
            if (!ctl || suppress > 0 || index < 0)
                return;
            settleFocusedField();
            // The entry with refused text in a field stays, on its tab, until it is mended.
            if (refusedFieldWaits()) {
                ++suppress;
                tabs->setCurrentIndex(shown);
                --suppress;
                return;
            }
            setBoundNumber(ctl->decl, index + 1);
            fire(Event::NewSelection, ctl->decl.number);
        });
        break;
    }
    case ControlKind::Tab: {
        auto *tabs = c.parent ? qobject_cast<QTabWidget *>(c.parent->widget.data()) : nullptr;
        if (!tabs)
            break;
        auto *page = new QWidget;
        page->setProperty(kControlId, id);
        c.widget = page;
        ++suppress;
        const int index = tabs->addTab(page, decl.textValue);
        if (c.hidden)
            tabs->setTabVisible(index, false);
        if (!c.enabled)
            tabs->setTabEnabled(index, false);
        if (!decl.tipText.isEmpty())
            tabs->setTabToolTip(index, decl.tipText);
        --suppress;
        updateTabMembers();
        return &c; // placed by its sheet
    }
    case ControlKind::Group:
    case ControlKind::OptionGroup: {
        QWidget *w;
        if (decl.textValue.isEmpty()) {
            // An unboxed group draws nothing and lets clicks through to what lies below.
            w = new QWidget(box);
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
        } else {
            w = new QGroupBox(decl.textValue, box);
        }
        c.widget = w;
        if (decl.kind == ControlKind::OptionGroup) {
            c.group = new QButtonGroup(w);
            c.group->setExclusive(true);
            lastGroup = &c;
            connect(c.group, &QButtonGroup::idClicked, this, [this, id](int ordinal) {
                Control *ctl = byIdent(id);
                if (!ctl)
                    return;
                settleFocusedField();
                setBoundNumber(ctl->decl, ordinal);
                int number = ctl->decl.number;
                if (number == 0)
                    for (auto &entry : controls)
                        if (entry.second->parent == ctl && entry.second->ordinal == ordinal)
                            number = entry.second->decl.number;
                fire(Event::Accepted, number);
            });
        }
        break;
    }
    case ControlKind::Radio: {
        QAbstractButton *button;
        if (!decl.iconName.isEmpty()) {
            auto *tool = new QToolButton(box);
            tool->setIcon(iconFor(decl.iconName));
            tool->setToolButtonStyle(Qt::ToolButtonIconOnly);
            tool->setAutoRaise(false);
            button = tool;
        } else {
            button = new QRadioButton(decl.textValue, box);
        }
        button->setCheckable(true);
        c.widget = button;
        if (c.parent && c.parent->group) {
            int count = 0;
            for (auto &entry : controls)
                if (entry.second->parent == c.parent &&
                    entry.second->decl.kind == ControlKind::Radio)
                    ++count;
            c.ordinal = count; // this one is already counted
            c.parent->group->addButton(button, c.ordinal);
        } else {
            connect(button, &QAbstractButton::clicked, this, [this, id] { command(id); });
        }
        break;
    }
    case ControlKind::Button: {
        auto *button = new QPushButton(decl.textValue, box);
        if (!decl.iconName.isEmpty())
            button->setIcon(iconFor(decl.iconName));
        if (decl.isDefault) {
            button->setDefault(true);
            button->setAutoDefault(true);
        } else {
            button->setAutoDefault(false);
        }
        c.widget = button;
        connect(button, &QPushButton::clicked, this, [this, id] { command(id); });
        const bool enterKey =
            decl.keyText.compare(QLatin1String("Enter"), Qt::CaseInsensitive) == 0;
        if (enterKey && dialogFrame) {
            // Enter presses it as the default button does, after the field is taken.
            button->setDefault(true);
            button->setAutoDefault(true);
        } else if (!decl.keyText.isEmpty()) {
            c.shortcut = new QShortcut(
                enterKey ? QKeySequence(Qt::Key_Return) : QKeySequence(decl.keyText), frame);
            connect(c.shortcut, &QShortcut::activated, this, [this, id] {
                Control *ctl = byIdent(id);
                if (ctl && ctl->widget && ctl->widget->isEnabled() && ctl->widget->isVisible())
                    static_cast<QPushButton *>(ctl->widget.data())->click();
            });
        }
        break;
    }
    case ControlKind::Check: {
        auto *check = new QCheckBox(decl.textValue, box);
        c.widget = check;
        connect(check, &QCheckBox::clicked, this, [this, id](bool checked) {
            Control *ctl = byIdent(id);
            if (!ctl)
                return;
            settleFocusedField();
            setBoundNumber(ctl->decl, checked ? 1 : 0);
            fire(Event::Accepted, ctl->decl.number);
        });
        break;
    }
    case ControlKind::Prompt:
    case ControlKind::Text: {
        auto *label = new QLabel(decl.textValue, box);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(decl.align);
        c.widget = label;
        if (decl.kind == ControlKind::Prompt)
            pendingBuddy = label;
        break;
    }
    case ControlKind::Entry: {
        auto *entry = new EntryEdit(box);
        const Picture pic(decl.pictureSpec);
        limitInput(id, entry, pic);
        // A date, time or number is typed whole: entering the field selects its text, so
        // that what is typed replaces it instead of joining the blanks of "  /  /  ".
        entry->selectsAllOnEntry = pic.isValid() && !pic.isText();
        entry->setReadOnly(decl.readOnly);
        entry->setAlignment(decl.align);
        entry->setText(decl.textValue);
        entry->onFocusIn = [this, id](Qt::FocusReason r) { fieldFocusIn(id, r); };
        entry->onFocusOut = [this, id](Qt::FocusReason r) { fieldFocusOut(id, r); };
        entry->onEnter = [this, id] {
            Control *ctl = byIdent(id);
            return !ctl || commitField(*ctl, true);
        };
        c.widget = entry;
        break;
    }
    case ControlKind::Combo: {
        auto *combo = new QComboBox(box);
        combo->setEditable(!decl.readOnly);
        combo->setInsertPolicy(QComboBox::NoInsert);
        if (decl.dropRows > 0)
            combo->setMaxVisibleItems(decl.dropRows);
        c.model = new RowModel(decl.rows, combo);
        combo->setModel(c.model);
        combo->setCurrentIndex(-1);
        const Picture pic(decl.pictureSpec);
        if (combo->lineEdit()) {
            limitInput(id, combo->lineEdit(), pic);
            combo->lineEdit()->setText(decl.textValue);
            connect(combo->lineEdit(), &QLineEdit::returnPressed, this, [this, id] {
                if (Control *ctl = byIdent(id))
                    commitField(*ctl, true);
            });
        }
        connect(combo, &QComboBox::activated, this, [this, id](int) {
            Control *ctl = byIdent(id);
            if (!ctl)
                return;
            if (auto *cb = qobject_cast<QComboBox *>(ctl->widget.data()); cb && cb->lineEdit())
                cb->lineEdit()->setModified(true);
            commitField(*ctl, true);
        });
        c.widget = combo;
        break;
    }
    case ControlKind::Spin: {
        auto *spin = new SpinBox(box);
        if (decl.rangeLow <= decl.rangeHigh && !(decl.rangeLow == 0 && decl.rangeHigh == 0))
            spin->setDeclaredRange(decl.rangeLow, decl.rangeHigh);
        spin->setReadOnly(decl.readOnly);
        spin->setAlignment(decl.align);
        spin->onStep = [this, id] {
            Control *ctl = byIdent(id);
            auto *sb = ctl ? static_cast<SpinBox *>(ctl->widget.data()) : nullptr;
            if (!sb || suppress > 0)
                return;
            clearRejected(*ctl);
            setBoundNumber(ctl->decl, sb->value());
            fire(Event::NewSelection, ctl->decl.number);
        };
        spin->onFocusIn = [this, id](Qt::FocusReason r) { fieldFocusIn(id, r); };
        spin->onFocusOut = [this, id](Qt::FocusReason r) { fieldFocusOut(id, r); };
        spin->onEnter = [this, id] {
            Control *ctl = byIdent(id);
            return !ctl || commitField(*ctl, true);
        };
        c.widget = spin;
        break;
    }
    case ControlKind::List: {
        auto *list = new ListView(box);
        list->setUniformItemSizes(true);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setTextElideMode(Qt::ElideRight);
        c.model = new RowModel(decl.rows, list);
        list->setModel(c.model);
        c.widget = list;
        connect(list->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this, id, list](const QModelIndex &current, const QModelIndex &previous) {
                    Control *ctl = byIdent(id);
                    if (!ctl || suppress > 0 || !current.isValid())
                        return;
                    settleFocusedField();
                    // The row with refused text in a field stays until it is mended.
                    if (refusedFieldWaits()) {
                        ++suppress;
                        list->selectionModel()->setCurrentIndex(previous, QItemSelectionModel::ClearAndSelect);
                        --suppress;
                        return;
                    }
                    fire(Event::NewSelection, ctl->decl.number);
                });
        break;
    }
    case ControlKind::Panel: {
        auto *panel = new QFrame(box);
        panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
        panel->setLineWidth(2);
        c.widget = panel;
        break;
    }
    case ControlKind::Image: {
        auto *image = new ImageView(box);
        const QString file = pictureFile(decl.iconName.isEmpty() ? decl.textValue : decl.iconName);
        if (!file.isEmpty())
            image->picture()->load(file);
        c.widget = image;
        break;
    }
    case ControlKind::TextBox: {
        auto *text = new QPlainTextEdit(box);
        text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        text->setReadOnly(decl.readOnly);
        text->setTabChangesFocus(true);
        text->setPlainText(decl.textValue);
        c.widget = text;
        connect(text->document(), &QTextDocument::contentsChange, this,
                [this, id](int position, int, int added) { limitText(id, position, added); });
        break;
    }
    case ControlKind::Box: {
        auto *b = new BoxWidget(box);
        if (decl.background.isValid())
            b->fill = decl.background;
        c.widget = b;
        break;
    }
    case ControlKind::Progress: {
        auto *bar = new QProgressBar(box);
        const bool ranged = !(decl.rangeLow == 0 && decl.rangeHigh == 0);
        bar->setRange(ranged ? decl.rangeLow : 0, ranged ? decl.rangeHigh : 100);
        bar->setValue(bar->minimum());
        bar->setTextVisible(false);
        c.widget = bar;
        break;
    }
    case ControlKind::Toolbar: {
        auto *band = new QWidget;
        band->setProperty(kControlId, id);
        band->setFont(font);
        const int w = decl.at.width() > 0 ? pxX(decl.at.width()) : 0;
        const int h = decl.at.height() > 0 ? pxY(decl.at.height()) : pxY(18);
        if (w > 0)
            band->setMinimumWidth(w);
        band->setFixedHeight(h);
        c.container = band;
        if (mainFrame) {
            auto *bar = new QToolBar;
            bar->setMovable(false);
            bar->setFloatable(false);
            bar->setContextMenuPolicy(Qt::PreventContextMenu);
            bar->layout()->setContentsMargins(0, 0, 0, 0);
            bar->layout()->setSpacing(0);
            bar->addWidget(band);
            mainFrame->addToolBar(Qt::TopToolBarArea, bar);
            c.widget = bar;
        } else {
            dialogLayout->insertWidget(0, band);
            c.widget = band;
        }
        c.widget->setProperty(kControlId, id);
        if (c.hidden)
            c.widget->hide();
        if (!c.enabled)
            c.widget->setEnabled(false);
        return &c;
    }
    }

    if (c.action && !c.widget) {
        c.action->setVisible(!c.hidden);
        c.action->setEnabled(c.enabled);
        return &c;
    }
    if (c.widget)
        finishWidget(c);
    return &c;
}

void Window::Impl::finishWidget(Control &c)
{
    QWidget *w = c.widget;
    const ControlDecl &decl = c.decl;
    w->setProperty(kControlId, c.id);
    const FontSpec &fs = decl.fontSpec;
    if (!fs.family.isEmpty() || fs.points > 0 || fs.bold || fs.italic) {
        w->setFont(resolveFont(fs, font));
    }
    if (fs.color.isValid()) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::WindowText, fs.color);
        pal.setColor(QPalette::Text, fs.color);
        pal.setColor(QPalette::ButtonText, fs.color);
        w->setPalette(pal);
    }
    if (decl.background.isValid() && decl.kind != ControlKind::Box) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, decl.background);
        pal.setColor(QPalette::Base, decl.background);
        w->setPalette(pal);
        w->setAutoFillBackground(true);
    }
    if (!decl.tipText.isEmpty())
        w->setToolTip(decl.tipText);
    if (!decl.keyText.isEmpty() && decl.kind != ControlKind::Button) {
        // A key for a control that is no button gives it the focus.
        auto *shortcut = new QShortcut(QKeySequence(decl.keyText), frame);
        const int id = c.id;
        connect(shortcut, &QShortcut::activated, this, [this, id] {
            if (Control *ctl = byIdent(id); ctl && ctl->widget)
                ctl->widget->setFocus(Qt::ShortcutFocusReason);
        });
        c.shortcut = shortcut;
    }
    if (pendingBuddy && w != pendingBuddy.data() && w->focusPolicy() != Qt::NoFocus) {
        pendingBuddy->setBuddy(w);
        pendingBuddy = nullptr;
    }
    w->setEnabled(c.enabled);
    place(c);
    displayControl(c);
    applyVisibility(c);
    w->raise(); // later declarations lie above earlier ones
}

void Window::Impl::place(Control &c)
{
    QWidget *w = c.widget;
    if (!w || c.decl.kind == ControlKind::Tab || c.decl.kind == ControlKind::Toolbar)
        return;
    QSize natural = w->sizeHint();
    if (c.decl.kind == ControlKind::Image) {
        const QSize pic = static_cast<ImageView *>(w)->picture()->naturalSize();
        if (!pic.isEmpty())
            natural = pic;
    }
    const int x = c.at.x() >= 0 ? pxX(c.at.x()) : 0;
    const int y = c.at.y() >= 0 ? pxY(c.at.y()) : 0;
    const int width = c.at.width() >= 0 ? pxX(c.at.width()) : natural.width();
    const int height = c.at.height() >= 0 ? pxY(c.at.height()) : natural.height();
    w->setGeometry(x, y, qMax(0, width), qMax(0, height));
    if (c.decl.kind == ControlKind::Button || c.decl.kind == ControlKind::Radio) {
        if (auto *button = qobject_cast<QAbstractButton *>(w); button && !button->icon().isNull()) {
            const int side = qMax(8, qMin(width, height) - 6);
            button->setIconSize(QSize(side, side));
        }
    }
    if (c.decl.kind == ControlKind::Image && c.pictureUnits.width() >= 0)
        static_cast<ImageView *>(w)->setPictureSize(
            QSize(pxX(c.pictureUnits.width()), pxY(c.pictureUnits.height())));
}

bool Window::Impl::tabShowing(const Control &c) const
{
    // Controls declared inside a tab show only while their tab is selected.
    for (const Control *p = c.parent; p; p = p->parent) {
        if (p->decl.kind == ControlKind::Tab) {
            auto *tabs = p->parent ? qobject_cast<QTabWidget *>(p->parent->widget.data()) : nullptr;
            if (!tabs || tabs->currentWidget() != p->widget)
                return false;
        }
    }
    return true;
}

void Window::Impl::applyVisibility(Control &c)
{
    if (c.decl.kind == ControlKind::Tab) {
        auto *tabs = c.parent ? qobject_cast<QTabWidget *>(c.parent->widget.data()) : nullptr;
        if (tabs && c.widget) {
            ++suppress;
            tabs->setTabVisible(tabs->indexOf(c.widget), !c.hidden);
            --suppress;
            updateTabMembers();
        }
        return;
    }
    if (c.action && !c.widget) {
        c.action->setVisible(!c.hidden);
        return;
    }
    if (c.widget)
        c.widget->setVisible(!c.hidden && tabShowing(c));
}

void Window::Impl::updateTabMembers()
{
    for (auto &entry : controls) {
        Control &c = *entry.second;
        if (!c.widget || c.decl.kind == ControlKind::Tab || isMenuKind(c.decl.kind))
            continue;
        bool inTab = false;
        for (const Control *p = c.parent; p; p = p->parent)
            inTab = inTab || p->decl.kind == ControlKind::Tab;
        if (inTab)
            c.widget->setVisible(!c.hidden && tabShowing(c));
    }
}

void Window::Impl::destroyControl(Control *c)
{
    if (!c)
        return;
    // Its members go with it: items of a menu, tabs of a sheet, radios of a group.
    std::vector<int> children;
    for (auto &entry : controls)
        if (entry.second->parent == c)
            children.push_back(entry.first);
    for (int id : children)
        destroyControl(byIdent(id));

    if (c->decl.kind == ControlKind::Tab && c->parent) {
        if (auto *tabs = qobject_cast<QTabWidget *>(c->parent->widget.data())) {
            ++suppress;
            tabs->removeTab(tabs->indexOf(c->widget));
            --suppress;
        }
    }
    if (c->shortcut)
        c->shortcut->deleteLater();
    if (c->menu)
        c->menu->deleteLater();
    else if (c->action && c->action->parent() != frame)
        c->action->deleteLater();
    if (c->widget) {
        // Deleted later: the control may be destroyed from within its own event.
        c->widget->hide();
        c->widget->setProperty(kControlId, QVariant());
        c->widget->deleteLater();
    }
    if (c->container && c->container != c->widget)
        c->container->deleteLater();
    if (lastMenu == c)
        lastMenu = nullptr;
    if (lastSheet == c)
        lastSheet = nullptr;
    if (lastGroup == c)
        lastGroup = nullptr;
    rejectedIds.erase(c->id);
    if (c->decl.number != 0) {
        auto it = byNumber.find(c->decl.number);
        if (it != byNumber.end() && it->second == c)
            byNumber.erase(it);
    }
    controls.erase(c->id);
}

// ---------------------------------------------------------------------------------------
// Values

qint64 Window::Impl::boundNumber(const ControlDecl &d) const
{
    if (d.boundLong)
        return *d.boundLong;
    if (d.boundShort)
        return *d.boundShort;
    if (d.boundByte)
        return *d.boundByte;
    return 0;
}

void Window::Impl::setBoundNumber(const ControlDecl &d, qint64 value)
{
    if (d.boundLong)
        *d.boundLong = static_cast<qint32>(value);
    if (d.boundShort)
        *d.boundShort = static_cast<qint16>(value);
    if (d.boundByte)
        *d.boundByte = static_cast<quint8>(value);
}

QString Window::Impl::shownText(const Control &c) const
{
    QString stored;
    if (c.decl.boundText)
        stored = *c.decl.boundText;
    else if (hasNumberBinding(c.decl))
        stored = QString::number(boundNumber(c.decl));
    else
        return QString();
    const Picture pic(c.decl.pictureSpec);
    return pic.isValid() ? pic.format(stored) : stored;
}

void Window::Impl::displayControl(Control &c)
{
    const ControlDecl &d = c.decl;
    const bool bound = d.boundText || hasNumberBinding(d);
    ++suppress;
    switch (d.kind) {
    case ControlKind::Entry:
        if (bound) {
            auto *e = static_cast<QLineEdit *>(c.widget.data());
            e->setText(shownText(c));
            e->setModified(false);
            clearRejected(c);
        }
        break;
    case ControlKind::Combo:
        if (bound) {
            auto *cb = static_cast<QComboBox *>(c.widget.data());
            if (cb->lineEdit()) {
                cb->lineEdit()->setText(shownText(c));
                cb->lineEdit()->setModified(false);
            }
            clearRejected(c);
        }
        break;
    case ControlKind::Text:
        if (bound) {
            static_cast<QLabel *>(c.widget.data())->setText(shownText(c));
            if (c.at.width() < 0 || c.at.height() < 0)
                place(c);
        }
        break;
    case ControlKind::TextBox:
        if (d.boundText) {
            auto *t = static_cast<QPlainTextEdit *>(c.widget.data());
            if (t->toPlainText() != *d.boundText)
                t->setPlainText(*d.boundText);
        }
        break;
    case ControlKind::Check:
        if (hasNumberBinding(d))
            static_cast<QCheckBox *>(c.widget.data())->setChecked(boundNumber(d) != 0);
        break;
    case ControlKind::CheckItem:
        if (hasNumberBinding(d) && c.action)
            c.action->setChecked(boundNumber(d) != 0);
        break;
    case ControlKind::OptionGroup:
        if (hasNumberBinding(d) && c.group) {
            const int ordinal = static_cast<int>(boundNumber(d));
            if (QAbstractButton *b = c.group->button(ordinal)) {
                b->setChecked(true);
            } else if (QAbstractButton *checked = c.group->checkedButton()) {
                c.group->setExclusive(false);
                checked->setChecked(false);
                c.group->setExclusive(true);
            }
        }
        break;
    case ControlKind::Spin:
        if (hasNumberBinding(d)) {
            auto *sb = static_cast<SpinBox *>(c.widget.data());
            sb->setValue(static_cast<int>(boundNumber(d)));
            clearRejected(c);
        }
        break;
    case ControlKind::Progress:
        if (hasNumberBinding(d)) {
            auto *bar = static_cast<QProgressBar *>(c.widget.data());
            bar->setValue(
                qBound<int>(bar->minimum(), static_cast<int>(boundNumber(d)), bar->maximum()));
        }
        break;
    case ControlKind::Sheet:
        if (hasNumberBinding(d)) {
            auto *tabs = static_cast<QTabWidget *>(c.widget.data());
            const int index = static_cast<int>(boundNumber(d)) - 1;
            if (index >= 0 && index < tabs->count() && index != tabs->currentIndex())
                tabs->setCurrentIndex(index);
        }
        break;
    case ControlKind::List:
        if (c.widget)
            static_cast<QListView *>(c.widget.data())->viewport()->update();
        break;
    default:
        if (c.widget)
            c.widget->update();
        break;
    }
    --suppress;
}

// ---------------------------------------------------------------------------------------
// Events from the user

void Window::Impl::fire(Event event, int control, int keyCode, int rejectCode)
{
    if (depth > 0) {
        // Raised while a handler of this window runs (a message box's loop, a focus
        // change the handler caused): told after the handler returns, one at a time.
        enqueue(event, control, false, keyCode, rejectCode);
        return;
    }
    key = keyCode;
    reject = rejectCode;
    ++depth;
    try {
        q->dispatch(event, control);
    } catch (...) {
        --depth;
        key = 0;
        reject = 0;
        if (!running)
            throw;
        // Thrown through Qt's event delivery it would be lost: end the loop and let
        // run() throw it to its caller.
        if (!pending)
            pending = std::current_exception();
        closing = true;
        if (loop)
            loop->quit();
        return;
    }
    --depth;
    key = 0;
    reject = 0;
    if (!queue.empty())
        scheduleDrain();
}

void Window::Impl::command(int id)
{
    Control *c = byIdent(id);
    if (!c)
        return;
    const int number = c->decl.number;
    settleFocusedField();
    // A field holding refused input keeps the command from acting on the old value as
    // if the new one had been taken.
    if (refusedFieldWaits())
        return;
    fire(Event::Accepted, number);
}

bool Window::Impl::refusedFieldWaits()
{
    if (rejectedIds.empty())
        return false;
    Dialogs::service().sound(Sound::Exclamation);
    for (int rid : rejectedIds)
        if (Control *r = byIdent(rid); r && r->widget && r->widget->isVisible()) {
            r->widget->setFocus(Qt::OtherFocusReason);
            break;
        }
    return true;
}

void Window::Impl::settleFocusedField()
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus || !frame || focus->window() != frame)
        return;
    Control *c = controlOf(focus);
    if (c && (c->decl.kind == ControlKind::Entry || c->decl.kind == ControlKind::Combo ||
              c->decl.kind == ControlKind::Spin))
        commitField(*c, false);
}

bool Window::Impl::commitField(Control &c, bool enter)
{
    switch (c.decl.kind) {
    case ControlKind::Entry:
    case ControlKind::Combo:
        return commitEntry(c, enter);
    case ControlKind::Spin:
        return commitSpin(c, enter);
    default:
        return true;
    }
}

bool Window::Impl::commitEntry(Control &c, bool enter)
{
    QLineEdit *edit = nullptr;
    if (c.decl.kind == ControlKind::Combo)
        edit = static_cast<QComboBox *>(c.widget.data())->lineEdit();
    else
        edit = static_cast<QLineEdit *>(c.widget.data());
    if (!edit || edit->isReadOnly())
        return true;
    const QString typed = edit->text();
    // A combo's completer rewrites the text while it is typed, which clears the modified
    // flag: there the text itself tells whether the user changed the value.
    const bool changed = edit->isModified() ||
                         (c.decl.kind == ControlKind::Combo && typed != shownText(c));
    if (!changed) {
        // Nothing was typed: the stored value stays exactly as it is, even where the field
        // shows it shorter than it is held.
        if (enter)
            fire(Event::Accepted, c.decl.number);
        return true;
    }
    if (!enter && c.rejected && typed == c.rejectedText) {
        keepFocus(c.id); // still the refused text: no second report of it
        return false;
    }
    QString stored = typed;
    QString reason;
    const Picture pic(c.decl.pictureSpec);
    if (pic.isValid() && !pic.parse(typed, &stored, &reason)) {
        refuse(c, typed, reason, 3);
        return false;
    }
    if (hasNumberBinding(c.decl) && !c.decl.boundText) {
        bool ok = false;
        const qint64 value = stored.trimmed().toLongLong(&ok);
        if (!ok && !stored.trimmed().isEmpty()) {
            refuse(c, typed, QStringLiteral("Enter a whole number"), 3);
            return false;
        }
        setBoundNumber(c.decl, ok ? value : 0);
    } else if (c.decl.boundText) {
        *c.decl.boundText = stored;
    }
    clearRejected(c);
    if (c.decl.boundText || hasNumberBinding(c.decl)) {
        ++suppress;
        edit->setText(shownText(c)); // the value as the picture shows it
        --suppress;
    }
    edit->setModified(false);
    fire(Event::Accepted, c.decl.number);
    return true;
}

bool Window::Impl::commitSpin(Control &c, bool enter)
{
    auto *sb = static_cast<SpinBox *>(c.widget.data());
    if (!sb || sb->isReadOnly())
        return true;
    sb->interpretText();
    const int value = sb->value();
    const QString typed = QString::number(value);
    const bool changed = !hasNumberBinding(c.decl) || value != boundNumber(c.decl);
    if (!enter && !changed && !c.rejected)
        return true;
    if (!enter && c.rejected && typed == c.rejectedText) {
        keepFocus(c.id);
        return false;
    }
    if (sb->hasDeclaredRange() && value > sb->high()) {
        refuse(c, typed, QStringLiteral("The highest value is %1").arg(sb->high()), 1);
        return false;
    }
    if (sb->hasDeclaredRange() && value < sb->low()) {
        refuse(c, typed, QStringLiteral("The lowest value is %1").arg(sb->low()), 2);
        return false;
    }
    clearRejected(c);
    setBoundNumber(c.decl, value);
    fire(Event::Accepted, c.decl.number);
    return true;
}

void Window::Impl::refuse(Control &c, const QString &text, const QString &reason, int code)
{
    const int id = c.id;
    c.rejected = true;
    c.rejectedText = text;
    rejectedIds.insert(id);
    QWidget *w = c.widget;
    if (w) {
        w->setStyleSheet(kRejectedStyle);
        w->setToolTip(reason);
        showReason(c, reason);
    }
    if (c.decl.kind != ControlKind::Spin) {
        if (QLineEdit *edit = c.decl.kind == ControlKind::Combo
                                  ? static_cast<QComboBox *>(w)->lineEdit()
                                  : static_cast<QLineEdit *>(w))
            edit->setModified(true); // leaving again tries the text again
    }
    Dialogs::service().sound(Sound::Exclamation);
    keepFocus(id);
    fire(Event::Rejected, c.decl.number, 0, code);
}

// The reason stands just below the field (above it when the window ends there), in the
// same parent, and stays until the text is mended or Escape brings the old value back.
void Window::Impl::showReason(Control &c, const QString &text)
{
    QWidget *field = c.widget;
    QWidget *parent = field->parentWidget();
    if (!parent)
        return;
    if (!reason || reason->parentWidget() != parent) {
        delete reason.data();
        reason = new QLabel(parent);
        reason->setObjectName(QStringLiteral("refusalReason"));
        reason->setTextFormat(Qt::PlainText);
        reason->setStyleSheet(QStringLiteral(
            "color: #a00000; background: #fff4f4; border: 1px solid #d00000; padding: 1px 4px;"));
        reason->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    reason->setFont(font);
    reason->setText(text + QStringLiteral(" (Esc restores the value)"));
    reason->adjustSize();
    const QRect g = field->geometry();
    int x = qMin(g.x(), qMax(0, parent->width() - reason->width()));
    int y = g.bottom() + 2;
    if (y + reason->height() > parent->height())
        y = qMax(0, g.y() - reason->height() - 2);
    reason->move(x, y);
    reason->raise();
    reason->show();
    reasonFor = c.id;
}

void Window::Impl::clearRejected(Control &c)
{
    if (!c.rejected)
        return;
    c.rejected = false;
    c.rejectedText.clear();
    rejectedIds.erase(c.id);
    if (c.widget) {
        c.widget->setStyleSheet(QString());
        c.widget->setToolTip(c.decl.tipText);
    }
    if (reason && reasonFor == c.id) {
        reason->hide();
        reasonFor = 0;
    }
}

void Window::Impl::keepFocus(int id)
{
    // Queued: the focus is still moving when a field is left.
    QTimer::singleShot(0, this, [this, id] {
        Control *c = byIdent(id);
        if (!c || !c->rejected || !c->widget || !c->widget->isVisible() || !c->widget->isEnabled())
            return;
        QWidget *focus = QApplication::focusWidget();
        if (focus && focus->window() != frame)
            return; // the user went to another window: do not pull the focus back
        if (focus == c->widget)
            return;
        refocusing = true;
        c->widget->setFocus(Qt::OtherFocusReason);
        refocusing = false;
    });
}

void Window::Impl::fieldFocusIn(int id, Qt::FocusReason reason)
{
    Control *c = byIdent(id);
    if (!c)
        return;
    if (c->decl.kind == ControlKind::TextBox)
        c->textAtFocus = static_cast<QPlainTextEdit *>(c->widget.data())->toPlainText();
    if (refocusing || inSelect || suppress > 0 || reason == Qt::ActiveWindowFocusReason ||
        reason == Qt::PopupFocusReason)
        return;
    fire(Event::Selected, c->decl.number);
}

void Window::Impl::fieldFocusOut(int id, Qt::FocusReason reason)
{
    Control *c = byIdent(id);
    if (!c || suppress > 0 || reason == Qt::PopupFocusReason ||
        reason == Qt::ActiveWindowFocusReason)
        return;
    if (c->decl.kind == ControlKind::TextBox) {
        auto *t = static_cast<QPlainTextEdit *>(c->widget.data());
        if (t->toPlainText() != c->textAtFocus) {
            c->textAtFocus = t->toPlainText();
            fire(Event::Accepted, c->decl.number);
        }
        return;
    }
    commitField(*c, false);
}

void Window::Impl::tellLimit(QWidget *field, int limit)
{
    Dialogs::service().sound(Sound::Default);
    QToolTip::showText(field->mapToGlobal(QPoint(0, field->height())),
                       QStringLiteral("At most %1 characters").arg(limit), field);
}

void Window::Impl::limitInput(int id, QLineEdit *edit, const Picture &pic)
{
    const int limit = pic.isValid() ? pic.inputWidth() : 0;
    if (limit <= 0)
        return;
    if (pic.isText()) {
        // Text keeps what fits of what is typed or pasted, as the description does.
        edit->setMaxLength(limit);
    } else {
        // A date, time or number cut short could read as another value: text that does
        // not fit is refused whole.
        edit->setValidator(new WindowWidgets::LengthValidator(limit, edit));
    }
    connect(edit, &QLineEdit::inputRejected, this, [this, id, limit] {
        Control *ctl = byIdent(id);
        if (ctl && ctl->widget && suppress == 0)
            tellLimit(ctl->widget, limit);
    });
}

void Window::Impl::limitText(int id, int position, int added)
{
    Control *c = byIdent(id);
    if (!c || !c->widget)
        return;
    auto *t = static_cast<QPlainTextEdit *>(c->widget.data());
    const int limit = c->decl.maxChars;
    if (limit > 0 && suppress == 0) {
        const int length = t->document()->characterCount() - 1; // without the final mark
        if (length > limit) {
            // Refuse what goes past the limit: cut it from the text just typed or pasted.
            const int excess = qMin(length - limit, added);
            if (excess > 0) {
                ++suppress;
                QTextCursor cursor(t->document());
                cursor.setPosition(position + added - excess);
                cursor.setPosition(position + added, QTextCursor::KeepAnchor);
                cursor.removeSelectedText();
                --suppress;
                QTextCursor at = t->textCursor();
                at.setPosition(
                    qMin(position + added - excess, t->document()->characterCount() - 1));
                t->setTextCursor(at);
                tellLimit(t, limit);
            }
        }
    }
    if (c->decl.boundText && suppress == 0)
        *c->decl.boundText = t->toPlainText();
}

// ---------------------------------------------------------------------------------------
// Queue and loop

bool Window::Impl::canDeliver() const
{
    if (depth > 0)
        return false;
    const auto &windows = runningWindows();
    if (running)
        return !windows.empty() && windows.back() == q;
    return windows.empty();
}

void Window::Impl::enqueue(Event event, int control, bool close, int keyCode, int rejectCode)
{
    queue.push_back({event, control, close, keyCode, rejectCode});
    scheduleDrain();
}

void Window::Impl::scheduleDrain()
{
    if (drainScheduled)
        return;
    drainScheduled = true;
    QMetaObject::invokeMethod(
        this, [this] { drain(); }, Qt::QueuedConnection);
}

void Window::Impl::drain()
{
    drainScheduled = false;
    while (!queue.empty() && canDeliver() && !closing && !pending) {
        const Posted p = queue.front();
        queue.pop_front();
        if (p.close)
            requestClose();
        else {
            if (p.event == Event::Resized)
                resizePending = false;
            fire(p.event, p.control, p.key, p.reject);
        }
    }
}

void Window::Impl::requestClose()
{
    if (closing)
        return;
    if (depth > 0) {
        enqueue(Event::CloseWindow, 0, true);
        return;
    }
    closeRefused = false;
    fire(Event::CloseWindow, 0);
    if (closeRefused || pending)
        return;
    if (running) {
        closing = true;
        if (loop)
            loop->quit();
    } else if (frame) {
        frame->hide();
        isOpen = false;
    }
}

void Window::Impl::userClose()
{
    // What the user typed into the field being edited is taken before the window closes;
    // a field that refuses its text keeps the window open, so nothing typed is lost unseen.
    settleFocusedField();
    if (!rejectedIds.empty()) {
        Dialogs::service().sound(Sound::Exclamation);
        return;
    }
    requestClose();
}

bool Window::Impl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == frame)
        return frameEvent(event);
    if (!watched->isWidgetType() || !frame)
        return false;
    auto *w = static_cast<QWidget *>(watched);
    if (w->window() != frame)
        return false;
    return inputEvent(w, event);
}

bool Window::Impl::frameEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Close:
        if (closing || !isOpen)
            return false;
        event->ignore();
        userClose();
        return true;
    case QEvent::ActivationChange:
        if (isOpen) {
            const Event e = frame->isActiveWindow() ? Event::GainFocus : Event::LoseFocus;
            if (queue.empty() || queue.back().event != e || queue.back().close)
                enqueue(e, 0);
        }
        return false;
    case QEvent::Resize:
        if (running && !resizePending) {
            resizePending = true;
            enqueue(Event::Resized, 0);
        }
        return false;
    case QEvent::StatusTip:
        if (!zones.empty()) {
            zones.front()->setText(static_cast<QStatusTipEvent *>(event)->tip());
            return true;
        }
        return false;
    case QEvent::KeyPress: {
        auto *ke = static_cast<QKeyEvent *>(event);
        if (dialogFrame && ke->key() == Qt::Key_Escape && ke->modifiers() == Qt::NoModifier) {
            // Escape closes a dialog the same way as its close box.
            userClose();
            return true;
        }
        return inputEvent(frame, event);
    }
    default:
        return inputEvent(frame, event);
    }
}

bool Window::Impl::inputEvent(QWidget *widget, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // A menu item's key chooses the item from anywhere in the window, even in a field
        // that would take the key for itself (Ctrl+A selects all in a text field).
        auto *ke = static_cast<QKeyEvent *>(event);
        const int code = ke->key() | static_cast<int>(ke->modifiers() & ~Qt::KeypadModifier);
        auto it = itemKeys.find(code);
        Control *item = it == itemKeys.end() ? nullptr : byIdent(it->second);
        if (item && item->action && item->action->isEnabled()) {
            event->ignore();
            return true;
        }
        return false;
    }
    case QEvent::KeyPress: {
        auto *ke = static_cast<QKeyEvent *>(event);
        const int code = ke->key() | static_cast<int>(ke->modifiers() & ~Qt::KeypadModifier);
        Control *c = controlOf(QApplication::focusWidget() ? QApplication::focusWidget() : widget);
        const int number = c ? c->decl.number : 0;
        if (c && c->rejected && ke->key() == Qt::Key_Escape && ke->modifiers() == Qt::NoModifier) {
            // Escape in a field holding refused text brings back the value it had.
            if (c->decl.boundText || hasNumberBinding(c->decl))
                displayControl(*c);
            clearRejected(*c);
            return true;
        }
        if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) &&
            ke->modifiers() == Qt::NoModifier && c && c->decl.kind == ControlKind::Button &&
            c->widget == QApplication::focusWidget() && !controlKeys.count({number, code}) &&
            !windowKeys.count(code)) {
            // Enter presses the button that has the focus, as Space does.
            static_cast<QPushButton *>(c->widget.data())->click();
            return true;
        }
        if (number != 0 && controlKeys.count({number, code})) {
            fire(Event::AlertKey, number, code);
            return true;
        }
        if (windowKeys.count(code)) {
            fire(Event::AlertKey, number, code);
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto *me = static_cast<QMouseEvent *>(event);
        int code = 0;
        if (me->button() == Qt::LeftButton)
            code = event->type() == QEvent::MouseButtonDblClick ? MouseCode::LeftDouble
                                                                : MouseCode::Left;
        else if (me->button() == Qt::RightButton)
            code = MouseCode::Right;
        if (code == 0)
            return false;
        Control *c = controlOf(widget);
        const int number = c ? c->decl.number : 0;
        if (number != 0 && controlKeys.count({number, code})) {
            fire(Event::AlertKey, number, code);
            return true;
        }
        if (windowKeys.count(code)) {
            fire(Event::AlertKey, number, code);
            return true;
        }
        return false;
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
        // Combos and text boxes report their focus here; entries and spins do it
        // themselves.
        Control *c = controlOf(widget);
        if (!c || c->widget != widget)
            return false;
        if (c->decl.kind != ControlKind::Combo && c->decl.kind != ControlKind::TextBox)
            return false;
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (event->type() == QEvent::FocusIn)
            fieldFocusIn(c->id, reason);
        else
            fieldFocusOut(c->id, reason);
        return false;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------
// Window operations

void Window::open()
{
    if (d->isOpen || !d->frame)
        return;
    QWidget *f = d->frame;
    auto &windows = runningWindows();
    const bool modal = !windows.empty() && windows.back() != this;
    if (modal && d->dialogFrame && !f->parentWidget() && windows.back()->frame()) {
        // Over the window that opened it, so the desktop places and stacks it there.
        f->setParent(windows.back()->frame(), f->windowFlags() | Qt::Dialog);
    }
    f->setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
    if (d->dialogFrame && !d->spec.title.isEmpty()) {
        // Wide enough for the title bar to show the whole title beside the window icon
        // and the frame's buttons.
        QFont titleFont = QApplication::font();
        titleFont.setBold(true);
        const QFontMetrics fm(titleFont);
        const int titleWidth = fm.horizontalAdvance(d->spec.title) + 8 * fm.height();
        d->client->setMinimumWidth(qMax(d->client->minimumWidth(), titleWidth));
    }
    if (d->dialogFrame) {
        if (!d->spec.resizable && !d->spec.maximized)
            d->dialogLayout->setSizeConstraint(QLayout::SetFixedSize);
        else if (d->client->declaredSize.isValid())
            d->client->setMinimumSize(d->client->declaredSize); // larger, never smaller
        f->adjustSize();
    } else {
        f->resize(f->sizeHint());
        if (!d->spec.resizable && !d->spec.maximized)
            f->setFixedSize(f->sizeHint());
    }
    d->isOpen = true;
    if (d->spec.maximized)
        f->showMaximized();
    else
        f->show();
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        f->raise();
    f->activateWindow();
}

bool Window::isOpen() const
{
    return d->isOpen;
}

void Window::run()
{
    if (d->running)
        return;
    auto &windows = runningWindows();
    // Modal above whatever window is running now.
    if (!windows.empty() && d->isOpen && d->frame) {
        d->frame->hide();
        d->isOpen = false;
    }
    open();
    QEventLoop loop;
    d->loop = &loop;
    d->running = true;
    d->closing = false;
    d->pending = nullptr;
    windows.push_back(this);
    d->fire(Event::OpenWindow, 0);
    if (!d->closing && !d->pending) {
        d->scheduleDrain();
        loop.exec();
    }
    d->loop = nullptr;
    d->running = false;
    d->closing = false;
    d->resizePending = false;
    d->queue.clear();
    d->timer.stop();
    d->timerHundredths = 0;
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
    if (d->frame) {
        d->frame->hide();
        d->frame->setWindowModality(Qt::NonModal);
    }
    d->isOpen = false;
    if (!windows.empty()) {
        // The focus goes back to the window that opened this one.
        if (QWidget *opener = windows.back()->frame(); opener && opener->isVisible())
            opener->activateWindow();
        windows.back()->d->scheduleDrain();
    }
    if (d->pending) {
        std::exception_ptr e = d->pending;
        d->pending = nullptr;
        std::rethrow_exception(e);
    }
}

bool Window::isRunning() const
{
    return d->running;
}

void Window::postClose()
{
    d->enqueue(Event::CloseWindow, 0, true);
}

void Window::keepOpen()
{
    d->closeRefused = true;
}

void Window::post(Event event, int control)
{
    d->enqueue(event, control);
}

int Window::keyCode() const
{
    return d->key;
}
int Window::rejectCode() const
{
    return d->reject;
}

QWidget *Window::widget(int number) const
{
    Control *c = d->byNum(number);
    return c ? c->widget.data() : nullptr;
}

bool Window::exists(int number) const
{
    return d->byNum(number) != nullptr;
}

void Window::create(const ControlDecl &control)
{
    const Impl::Quiet quiet(*d);
    d->build(control, true);
}

void Window::destroy(int first, int last)
{
    const Impl::Quiet quiet(*d);
    d->forRange(first, last, [this](Control &c) {
        if (d->byIdent(c.id))
            d->destroyControl(&c);
    });
}

void Window::enable(int first, int last)
{
    const Impl::Quiet quiet(*d);
    d->forRange(first, last, [this](Control &c) {
        c.enabled = true;
        if (c.decl.kind == ControlKind::Tab && c.parent) {
            if (auto *tabs = qobject_cast<QTabWidget *>(c.parent->widget.data()))
                tabs->setTabEnabled(tabs->indexOf(c.widget), true);
        } else if (c.widget) {
            c.widget->setEnabled(true);
        }
        if (c.action)
            c.action->setEnabled(true);
    });
}

void Window::disable(int first, int last)
{
    const Impl::Quiet quiet(*d);
    d->forRange(first, last, [this](Control &c) {
        c.enabled = false;
        if (c.decl.kind == ControlKind::Tab && c.parent) {
            if (auto *tabs = qobject_cast<QTabWidget *>(c.parent->widget.data()))
                tabs->setTabEnabled(tabs->indexOf(c.widget), false);
        } else if (c.widget) {
            c.widget->setEnabled(false);
        }
        if (c.action)
            c.action->setEnabled(false);
    });
}

bool Window::isEnabled(int number) const
{
    Control *c = d->byNum(number);
    return c && c->enabled;
}

void Window::hide(int first, int last)
{
    const Impl::Quiet quiet(*d);
    d->forRange(first, last, [this](Control &c) {
        c.hidden = true;
        d->applyVisibility(c);
    });
}

void Window::unhide(int first, int last)
{
    const Impl::Quiet quiet(*d);
    d->forRange(first, last, [this](Control &c) {
        c.hidden = false;
        d->applyVisibility(c);
    });
}

bool Window::isHidden(int number) const
{
    Control *c = d->byNum(number);
    return !c || c->hidden;
}

void Window::setText(int number, const QString &text)
{
    Control *c = d->byNum(number);
    if (!c)
        return;
    c->decl.textValue = text;
    ++d->suppress;
    switch (c->decl.kind) {
    case ControlKind::Menu:
        if (c->menu)
            c->menu->setTitle(text);
        break;
    case ControlKind::Item:
    case ControlKind::CheckItem:
        if (c->action)
            c->action->setText(text);
        break;
    case ControlKind::Tab:
        if (c->parent)
            if (auto *tabs = qobject_cast<QTabWidget *>(c->parent->widget.data()))
                tabs->setTabText(tabs->indexOf(c->widget), text);
        break;
    case ControlKind::Group:
    case ControlKind::OptionGroup:
        if (auto *g = qobject_cast<QGroupBox *>(c->widget.data()))
            g->setTitle(text);
        break;
    case ControlKind::Button:
    case ControlKind::Check:
    case ControlKind::Radio:
        static_cast<QAbstractButton *>(c->widget.data())->setText(text);
        break;
    case ControlKind::Prompt:
    case ControlKind::Text:
        static_cast<QLabel *>(c->widget.data())->setText(text);
        break;
    case ControlKind::Entry:
        ++d->suppress;
        static_cast<QLineEdit *>(c->widget.data())->setText(text);
        --d->suppress;
        break;
    case ControlKind::Combo:
        ++d->suppress;
        if (auto *e = static_cast<QComboBox *>(c->widget.data())->lineEdit())
            e->setText(text);
        --d->suppress;
        break;
    case ControlKind::TextBox:
        static_cast<QPlainTextEdit *>(c->widget.data())->setPlainText(text);
        break;
    case ControlKind::Spin:
        static_cast<QSpinBox *>(c->widget.data())->setValue(text.trimmed().toInt());
        break;
    default:
        break;
    }
    --d->suppress;
    if (c->widget && (c->at.width() < 0 || c->at.height() < 0))
        d->place(*c);
}

QString Window::text(int number) const
{
    Control *c = d->byNum(number);
    if (!c)
        return QString();
    switch (c->decl.kind) {
    case ControlKind::Menu:
        return c->menu ? c->menu->title() : QString();
    case ControlKind::Item:
    case ControlKind::CheckItem:
        return c->action ? c->action->text() : QString();
    case ControlKind::Tab:
        if (c->parent)
            if (auto *tabs = qobject_cast<QTabWidget *>(c->parent->widget.data()))
                return tabs->tabText(tabs->indexOf(c->widget));
        return QString();
    case ControlKind::Group:
    case ControlKind::OptionGroup:
        if (auto *g = qobject_cast<QGroupBox *>(c->widget.data()))
            return g->title();
        return c->decl.textValue;
    case ControlKind::Button:
    case ControlKind::Check:
    case ControlKind::Radio:
        return static_cast<QAbstractButton *>(c->widget.data())->text();
    case ControlKind::Prompt:
    case ControlKind::Text:
        return static_cast<QLabel *>(c->widget.data())->text();
    case ControlKind::Entry:
        return static_cast<QLineEdit *>(c->widget.data())->text();
    case ControlKind::Combo:
        return static_cast<QComboBox *>(c->widget.data())->currentText();
    case ControlKind::TextBox:
        return static_cast<QPlainTextEdit *>(c->widget.data())->toPlainText();
    case ControlKind::Spin:
        return static_cast<QSpinBox *>(c->widget.data())->text();
    case ControlKind::List: {
        const int row = selectedRow(number);
        return row > 0 && c->decl.rows && row <= c->decl.rows->rowCount()
                   ? c->decl.rows->rowText(row)
                   : QString();
    }
    default:
        return c->decl.textValue;
    }
}

void Window::setIcon(int number, const QString &iconName)
{
    Control *c = d->byNum(number);
    if (!c)
        return;
    c->decl.iconName = iconName;
    if (c->decl.kind == ControlKind::Image) {
        setPicture(number, iconName);
        return;
    }
    const QIcon icon = iconFor(iconName);
    if (auto *button = qobject_cast<QAbstractButton *>(c->widget.data())) {
        button->setIcon(icon);
        d->place(*c);
    } else if (c->action) {
        c->action->setIcon(icon);
    }
}

void Window::setPicture(int number, const QString &fileName)
{
    Control *c = d->byNum(number);
    if (!c || c->decl.kind != ControlKind::Image || !c->widget)
        return;
    auto *view = static_cast<ImageView *>(c->widget.data());
    const QString file = pictureFile(fileName);
    if (file.isEmpty())
        view->picture()->clear();
    else
        view->picture()->load(file);
    if (c->at.width() < 0 || c->at.height() < 0)
        d->place(*c);
}

void Window::setPosition(int number, int x, int y, int w, int h)
{
    Control *c = d->byNum(number);
    if (!c)
        return;
    if (c->decl.kind == ControlKind::Toolbar) {
        if (c->container && w >= 0)
            c->container->setMinimumWidth(d->pxX(w));
        if (c->container && h >= 0)
            c->container->setFixedHeight(d->pxY(h));
        return;
    }
    QRect at = c->at;
    if (x >= 0)
        at.moveLeft(x);
    if (y >= 0)
        at.moveTop(y);
    if (w >= 0)
        at.setWidth(w);
    if (h >= 0)
        at.setHeight(h);
    c->at = at;
    d->place(*c);
}

QRect Window::position(int number) const
{
    Control *c = d->byNum(number);
    if (!c || !c->widget)
        return QRect();
    const QRect g = c->widget->geometry();
    return QRect(c->at.x() >= 0 ? c->at.x() : d->unitsX(g.x()),
                 c->at.y() >= 0 ? c->at.y() : d->unitsY(g.y()),
                 c->at.width() >= 0 ? c->at.width() : d->unitsX(g.width()),
                 c->at.height() >= 0 ? c->at.height() : d->unitsY(g.height()));
}

void Window::setRange(int number, int low, int high)
{
    Control *c = d->byNum(number);
    if (!c)
        return;
    c->decl.rangeLow = low;
    c->decl.rangeHigh = high;
    if (c->decl.kind == ControlKind::Spin)
        static_cast<SpinBox *>(c->widget.data())->setDeclaredRange(low, high);
    else if (c->decl.kind == ControlKind::Progress)
        static_cast<QProgressBar *>(c->widget.data())->setRange(low, high);
}

int Window::rangeLow(int number) const
{
    Control *c = d->byNum(number);
    return c ? c->decl.rangeLow : 0;
}

int Window::rangeHigh(int number) const
{
    Control *c = d->byNum(number);
    return c ? c->decl.rangeHigh : 0;
}

void Window::setCursorShape(int number, Qt::CursorShape shape)
{
    Control *c = d->byNum(number);
    if (!c || !c->widget)
        return;
    c->widget->setCursor(shape);
    if (auto *view = dynamic_cast<ImageView *>(c->widget.data())) {
        view->viewport()->setCursor(shape);
        view->picture()->setCursor(shape);
    }
}

void Window::setZoomCursor(int number)
{
    Control *c = d->byNum(number);
    if (!c || !c->widget)
        return;
    const QCursor cursor = zoomInCursor();
    c->widget->setCursor(cursor);
    if (auto *view = dynamic_cast<ImageView *>(c->widget.data())) {
        view->viewport()->setCursor(cursor);
        view->picture()->setCursor(cursor);
    }
}

void Window::setAlertMouse(int number)
{
    d->controlKeys.insert({number, MouseCode::Left});
}

void Window::setAlertKey(int key)
{
    d->windowKeys.insert(key);
}

void Window::setAlertKey(int control, int key)
{
    d->controlKeys.insert({control, key});
}

void Window::clearAlertKeys()
{
    d->windowKeys.clear();
    d->controlKeys.clear();
}

int Window::focusControl() const
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus || focus->window() != d->frame)
        return 0;
    Control *c = d->controlOf(focus);
    return c ? c->decl.number : 0;
}

void Window::select(int number)
{
    Control *c = d->byNum(number);
    if (!c)
        return;
    if (c->decl.kind == ControlKind::Tab) {
        selectTab(number);
        return;
    }
    if (c->widget) {
        // The program moving the focus raises no Selected: that tells of the user.
        d->inSelect = true;
        c->widget->setFocus(Qt::OtherFocusReason);
        d->inSelect = false;
    }
}

void Window::selectText(int number, int first, int last)
{
    Control *c = d->byNum(number);
    if (!c || !c->widget)
        return;
    select(number);
    const int start = qMax(0, first - 1);
    const int length = qMax(0, last - first + 1);
    if (auto *edit = qobject_cast<QLineEdit *>(c->widget.data())) {
        edit->setSelection(start, length);
    } else if (auto *combo = qobject_cast<QComboBox *>(c->widget.data())) {
        if (combo->lineEdit())
            combo->lineEdit()->setSelection(start, length);
    } else if (auto *text = qobject_cast<QPlainTextEdit *>(c->widget.data())) {
        QTextCursor cursor = text->textCursor();
        const int end = text->document()->characterCount() - 1;
        cursor.setPosition(qMin(start, end));
        cursor.setPosition(qMin(start + length, end), QTextCursor::KeepAnchor);
        text->setTextCursor(cursor);
    }
}

void Window::display(int first, int last)
{
    if (first == 0) {
        std::vector<int> ids;
        for (auto &entry : d->controls)
            ids.push_back(entry.first);
        for (int id : ids)
            if (Control *c = d->byIdent(id))
                d->displayControl(*c);
        return;
    }
    d->forRange(first, last, [this](Control &c) { d->displayControl(c); });
}

void Window::check(int item, bool checked)
{
    Control *c = d->byNum(item);
    if (!c)
        return;
    ++d->suppress;
    if (c->action && c->action->isCheckable())
        c->action->setChecked(checked);
    else if (auto *button = qobject_cast<QAbstractButton *>(c->widget.data()))
        button->setChecked(checked);
    --d->suppress;
    if (d->hasNumberBinding(c->decl))
        d->setBoundNumber(c->decl, checked ? 1 : 0);
}

bool Window::isChecked(int number) const
{
    Control *c = d->byNum(number);
    if (!c)
        return false;
    if (c->action && c->action->isCheckable())
        return c->action->isChecked();
    if (auto *button = qobject_cast<QAbstractButton *>(c->widget.data()))
        return button->isChecked();
    return false;
}

void Window::setStatus(int zone, const QString &text)
{
    if (zone >= 1 && zone <= static_cast<int>(d->zones.size()))
        d->zones[static_cast<size_t>(zone - 1)]->setText(text);
}

void Window::setMessage(int number, const QString &message)
{
    Control *c = d->byNum(number);
    if (!c)
        return;
    c->decl.messageText = message;
    if (c->action)
        c->action->setStatusTip(message);
}

void Window::setTip(int number, const QString &tip)
{
    Control *c = d->byNum(number);
    if (!c)
        return;
    c->decl.tipText = tip;
    if (c->widget && !c->rejected)
        c->widget->setToolTip(tip);
    if (c->action)
        c->action->setToolTip(tip);
}

void Window::setBoxColors(int number, const QColor &line, const QColor &fill)
{
    Control *c = d->byNum(number);
    if (!c)
        return;
    if (auto *box = dynamic_cast<BoxWidget *>(c->widget.data())) {
        box->line = line;
        box->fill = fill;
        box->update();
    } else {
        setFill(number, fill);
    }
}

void Window::setFill(int number, const QColor &fill)
{
    Control *c = d->byNum(number);
    if (!c || !c->widget)
        return;
    c->decl.background = fill;
    if (auto *box = dynamic_cast<BoxWidget *>(c->widget.data())) {
        box->fill = fill;
        box->update();
        return;
    }
    QWidget *target = c->widget;
    if (auto *view = dynamic_cast<ImageView *>(target))
        target = view->viewport();
    QPalette pal = target->palette();
    if (fill.isValid()) {
        pal.setColor(QPalette::Window, fill);
        pal.setColor(QPalette::Base, fill);
    } else {
        pal = QPalette();
    }
    target->setPalette(pal);
    target->setAutoFillBackground(fill.isValid());
}

QSize Window::pictureSize(int number) const
{
    Control *c = d->byNum(number);
    if (!c || c->decl.kind != ControlKind::Image || !c->widget)
        return QSize();
    const QSize px = static_cast<ImageView *>(c->widget.data())->picture()->naturalSize();
    return QSize(d->unitsX(px.width()), d->unitsY(px.height()));
}

void Window::setPictureSize(int number, int w, int h)
{
    Control *c = d->byNum(number);
    if (!c || c->decl.kind != ControlKind::Image || !c->widget)
        return;
    c->pictureUnits = QSize(w, h);
    auto *view = static_cast<ImageView *>(c->widget.data());
    view->setPictureSize(w < 0 || h < 0 ? QSize() : QSize(d->pxX(w), d->pxY(h)));
}

void Window::setScrollBars(int number, bool horizontal, bool vertical)
{
    Control *c = d->byNum(number);
    auto *area = c ? qobject_cast<QAbstractScrollArea *>(c->widget.data()) : nullptr;
    if (!area)
        return;
    area->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void Window::setBackgroundImage(const QString &resourceName)
{
    if (resourceName == d->backgroundName)
        return; // set again at every event: nothing to do when unchanged
    d->backgroundName = resourceName;
    d->client->setBackgroundPicture(pictureFile(resourceName));
}

void Window::setWindowIcon(const QString &iconName)
{
    const QIcon icon = iconFor(iconName);
    if (!icon.isNull() && d->frame)
        d->frame->setWindowIcon(icon);
}

void Window::setMinimumWidth(int units)
{
    d->spec.minimumWidth = units;
    d->client->setMinimumWidth(units > 0 ? d->pxX(units) : 0);
}

void Window::setMinimumHeight(int units)
{
    d->client->setMinimumHeight(units > 0 ? d->pxY(units) : 0);
}

int Window::popupMenu(const QString &text)
{
    QMenu menu(d->frame);
    menu.setFont(d->font);
    std::vector<QAction *> items;
    const QStringList parts = text.split(QLatin1Char('|'));
    for (const QString &part : parts) {
        if (part == QLatin1String("-")) {
            menu.addSeparator();
            continue;
        }
        QString label = part;
        bool checkable = false, checked = false, enabled = true;
        if (label.startsWith(QLatin1Char('-'))) {
            checkable = true;
            label.remove(0, 1);
        } else if (label.startsWith(QLatin1Char('+'))) {
            checkable = true;
            checked = true;
            label.remove(0, 1);
        } else if (label.startsWith(QLatin1Char('~'))) {
            enabled = false;
            label.remove(0, 1);
        }
        QAction *action = menu.addAction(label);
        action->setCheckable(checkable);
        action->setChecked(checked);
        action->setEnabled(enabled);
        items.push_back(action);
    }
    QAction *chosen = menu.exec(QCursor::pos());
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == chosen)
            return static_cast<int>(i) + 1;
    return 0;
}

int Window::selectedRow(int list) const
{
    Control *c = d->byNum(list);
    auto *view = c ? qobject_cast<QListView *>(c->widget.data()) : nullptr;
    if (!view)
        return 0;
    const QModelIndex current = view->currentIndex();
    return current.isValid() ? current.row() + 1 : 0;
}

void Window::selectRow(int list, int row)
{
    Control *c = d->byNum(list);
    if (!c || !c->widget)
        return;
    ++d->suppress;
    if (auto *view = qobject_cast<QListView *>(c->widget.data())) {
        if (row >= 1 && row <= c->model->rowCount()) {
            const QModelIndex index = c->model->index(row - 1);
            view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
            view->scrollTo(index, QAbstractItemView::EnsureVisible);
        } else {
            view->selectionModel()->clearSelection();
            view->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
        }
    } else if (auto *combo = qobject_cast<QComboBox *>(c->widget.data())) {
        combo->setCurrentIndex(row >= 1 && row <= c->model->rowCount() ? row - 1 : -1);
    }
    --d->suppress;
}

void Window::refreshRows(int list)
{
    Control *c = d->byNum(list);
    if (!c || !c->model)
        return;
    ++d->suppress;
    if (auto *view = qobject_cast<QListView *>(c->widget.data())) {
        const int row = view->currentIndex().isValid() ? view->currentIndex().row() : -1;
        c->model->reload();
        // The same row number stays selected when there still is one.
        if (row >= 0 && c->model->rowCount() > 0) {
            const QModelIndex index = c->model->index(qMin(row, c->model->rowCount() - 1));
            view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        }
    } else if (auto *combo = qobject_cast<QComboBox *>(c->widget.data())) {
        // A reset empties an editable combo's text: keep what the user sees.
        QLineEdit *edit = combo->lineEdit();
        const QString text = edit ? edit->text() : QString();
        const bool modified = edit && edit->isModified();
        c->model->reload();
        combo->setCurrentIndex(-1);
        if (edit) {
            edit->setText(text);
            edit->setModified(modified);
        }
    }
    --d->suppress;
}

void Window::addTab(int sheet, int number, const QString &text)
{
    ControlDecl decl(number, QString(), ControlKind::Tab);
    decl.parentNumber = sheet;
    decl.textValue = text;
    d->build(decl, false);
}

int Window::sheetValue(int sheet) const
{
    Control *c = d->byNum(sheet);
    auto *tabs = c ? qobject_cast<QTabWidget *>(c->widget.data()) : nullptr;
    return tabs ? tabs->currentIndex() + 1 : 0;
}

void Window::selectTab(int number)
{
    Control *c = d->byNum(number);
    if (!c || c->decl.kind != ControlKind::Tab || !c->parent)
        return;
    auto *tabs = qobject_cast<QTabWidget *>(c->parent->widget.data());
    if (!tabs)
        return;
    ++d->suppress;
    tabs->setCurrentWidget(c->widget);
    --d->suppress;
    d->updateTabMembers();
}

void Window::setTitle(const QString &title)
{
    d->spec.title = title;
    if (d->frame)
        d->frame->setWindowTitle(title);
}

void Window::setTimer(int hundredths)
{
    d->timerHundredths = qMax(0, hundredths);
    if (d->timerHundredths == 0)
        d->timer.stop();
    else
        d->timer.start(d->timerHundredths * 10);
}

int Window::timer() const
{
    return d->timerHundredths;
}

int Window::widthUnits() const
{
    return d->unitsX(d->client->width());
}

int Window::heightUnits() const
{
    return d->unitsY(d->client->height());
}

QSize Window::grownBy() const
{
    if (d->spec.at.width() <= 0 || d->spec.at.height() <= 0)
        return QSize(0, 0);
    return QSize(qMax(0, widthUnits() - d->spec.at.width()), qMax(0, heightUnits() - d->spec.at.height()));
}

QPoint Window::toPixels(int x, int y) const
{
    return QPoint(d->pxX(x), d->pxY(y));
}

QSize Window::toPixels(QSize units) const
{
    return QSize(d->pxX(units.width()), d->pxY(units.height()));
}

QSize Window::toUnits(QSize pixels) const
{
    return QSize(d->unitsX(pixels.width()), d->unitsY(pixels.height()));
}

QPoint Window::toUnits(QPoint pixels) const
{
    return QPoint(d->unitsX(pixels.x()), d->unitsY(pixels.y()));
}

QWidget *Window::frame() const
{
    return d->frame;
}

QWidget *Window::clientArea() const
{
    return d->client;
}
