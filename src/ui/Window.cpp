// The window engine: building controls from their declarations, placing them, their
// visibility and state, and the accessors the windows call. What each kind of control
// does its own way is in controls/; the event loop is in WindowLoop.cpp, the taking of
// typed text in WindowFields.cpp.
#include "Window.h"

#include "ui/controls/ControlType.h"
#include "print/Fonts.h"
#include "Resources.h"
#include "WindowEngine.h"
#include "WindowWidgets.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace WindowWidgets;

// The dynamic property that ties a widget to its control. It holds the internal id, not the
// declared number, because a number may be 0 or pass to another control.
const char *const kControlId = "trovellaControlId";

// Tries the built-in icons for an "STD:" name, otherwise the resources and then a file on disk.
// The result is null when nothing fits, which callers test for.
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

// A file on disk wins over a resource here, the reverse of iconFor(). A name starting with ':' is
// a resource path: it skips the first test, is looked up by its base name, and is tried as it
// stands last.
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

// ---------------------------------------------------------------------------------------
// Construction

WindowEngine::WindowEngine(Window *owner, const WindowSpec &s, QWidget *parentWidget) : q(owner), spec(s)
{
    // The font comes first, because the units that sizes and positions below are given in are
    // measured from it.
    font = resolveFont(spec.font, QApplication::font());
    // Dialog units: a quarter of the average character width (of the 52 letters, as the
    // platform measures it) and an eighth of the character height.
    const QFontMetrics fm(font);
    const int letters = fm.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // If the 52 letters are 364 pixels wide, baseX is 7.0 and one horizontal unit 1.75 pixels. The
    // fraction is kept, since an error here would grow with each width. The floor of 1 keeps both
    // bases above zero.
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
    // The declared size is that of the client area, without title bar, menu or status bar. It
    // counts only when both numbers are positive.
    if (spec.at.width() > 0 && spec.at.height() > 0)
        client->declaredSize = QSize(pxX(spec.at.width()), pxY(spec.at.height()));
    // A negative coordinate means that no position was declared, and the placing is left to the
    // platform.
    if (spec.at.x() >= 0 && spec.at.y() >= 0)
        frame->move(pxX(spec.at.x()), pxY(spec.at.y()));
    if (spec.background.isValid()) {
        QPalette pal = client->palette();
        pal.setColor(QPalette::Window, spec.background);
        client->setPalette(pal);
        // A child widget does not paint its own background by default, so the palette alone would
        // not show.
        client->setAutoFillBackground(true);
    }
    const QIcon icon = iconFor(spec.iconName);
    if (!icon.isNull())
        frame->setWindowIcon(icon);
    // Without a system menu, an untitled window loses its whole border, while a titled one keeps
    // the title bar but no menu or close button. CustomizeWindowHint makes the platform go by the
    // hints given and not by its defaults.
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
            // A negative width marks a zone that stretches with the window, at least 10 units
            // wide; other zones are fixed.
            if (width < 0) {
                zone->setMinimumWidth(pxX(10));
                statusBar->addWidget(zone, 1);
            } else {
                zone->setFixedWidth(pxX(width));
                statusBar->addWidget(zone, 0);
            }
            // The order matters: setStatus() reaches zone n at index n - 1.
            zones.push_back(zone);
        }
        if (mainFrame)
            mainFrame->setStatusBar(statusBar);
        else
            dialogLayout->addWidget(statusBar, 0);
    }

    // The default timer type may be off by some five percent; this one keeps to the millisecond as
    // far as the system can.
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, [this] {
        // A tick while a modal window runs above this one is dropped, not saved up.
        if (running && !closing && canDeliver())
            fire(Event::Timer, 0);
    });
    // The signal covers the whole application, so focus moving into another window is ignored. A
    // control without a message leaves the first zone as it was.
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

WindowEngine::~WindowEngine()
{
    // The application filter goes first, so that no event reaches an engine being taken apart.
    // qApp is null when the application object has already gone.
    if (qApp)
        qApp->removeEventFilter(this);
    // The controls are forgotten before their widgets are deleted: deleting a focused widget can
    // move the focus, and a lookup must then not lead to a dead control. byNumber holds plain
    // pointers into controls and is emptied with it.
    controls.clear();
    byNumber.clear();
    // Takes the client area, the bars and the remaining child widgets with it. The pointer is null
    // if the frame was deleted earlier, and deleting null does nothing.
    delete frame.data();
}

Window::Window(const WindowSpec &spec, QWidget *parent)
    : d(std::make_unique<WindowEngine>(this, spec, parent))
{
}

Window::~Window()
{
    // The stack holds plain pointers, so a window must leave it before it goes. A window that is
    // not on it changes nothing.
    auto &windows = runningWindowStack();
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
}

void Window::declare(const std::vector<ControlDecl> &controls)
{
    // The order of the declarations counts: a control may join the latest one of another kind, and
    // later ones lie on top.
    for (const ControlDecl &decl : controls)
        d->build(decl, false);
}

// ---------------------------------------------------------------------------------------
// Lookup

Control *WindowEngine::controlOf(QObject *object) const
{
    // Focus and events often land on an inner part, such as the viewport of a list, so the search
    // climbs through the parents to the first marked widget, and no further than the frame.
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


// ---------------------------------------------------------------------------------------
// Building

void WindowEngine::ensureMenuBar()
{
    // The bar is made at the first call, so a window without menus does not get one.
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

// A parent named by number wins. Otherwise the type may name a kind to join, and the latest living
// control of that kind becomes the parent; null when there is none.
Control *WindowEngine::resolveParent(const ControlDecl &decl, const ControlType &type) const
{
    if (decl.parentNumber != 0)
        return byNum(decl.parentNumber);
    const std::optional<ControlKind> joins = type.joinsLast();
    if (!joins)
        return nullptr;
    auto it = lastDeclared.find(*joins);
    return it == lastDeclared.end() ? nullptr : it->second;
}

// A toolbar's members, at any depth, are offered the toolbar's container. Others get the client
// area, members of a tab too: their parent link, not the widget tree, ties them to the tab.
QWidget *WindowEngine::containerFor(const Control &c) const
{
    for (const Control *p = c.parent; p; p = p->parent)
        if (p->decl.kind == ControlKind::Toolbar && p->container)
            return p->container;
    return client;
}

Control *WindowEngine::build(const ControlDecl &decl, bool runtime)
{
    if (decl.number != 0 && byNum(decl.number))
        destroyControl(byNum(decl.number)); // a number names one control at a time

    auto owned = std::make_unique<Control>();
    Control &c = *owned;
    // Ids count up and are not handed out again, so an id kept by a delayed callback cannot come
    // to mean a newer control.
    c.id = nextId++;
    c.decl = decl;
    c.type = &controlType(decl.kind);
    c.at = decl.at;
    // Must precede the entry in lastDeclared below, or a control that joins its own kind could
    // become its own parent.
    c.parent = resolveParent(decl, *c.type);
    c.enabled = !decl.startsDisabled;
    // A control created while the window runs starts hidden, whatever its declaration says, until
    // unhide() shows it.
    c.hidden = decl.startsHidden || runtime;
    // Registered before its type builds it, so that lookups during the build find it. The
    // reference stays valid, because the map takes over the pointer and the object does not move.
    controls[c.id] = std::move(owned);
    if (decl.number != 0)
        byNumber[decl.number] = &c;
    lastDeclared[decl.kind] = &c;

    // On false there is nothing left to finish here, but the control stays registered.
    if (!c.type->build(*this, c, containerFor(c)))
        return &c;
    // A control with an action and no widget, such as a menu item, takes its state from the action
    // and needs no placing.
    if (c.action && !c.widget) {
        c.action->setVisible(!c.hidden);
        c.action->setEnabled(c.enabled);
        return &c;
    }
    if (c.widget)
        finishWidget(c);
    return &c;
}

// Common finish for a control with a widget. The font is set before place(), since a natural size
// depends on it, and visibility comes after placing and filling, so that the widget does not
// appear empty or in the wrong spot.
void WindowEngine::finishWidget(Control &c)
{
    QWidget *w = c.widget;
    const ControlDecl &decl = c.decl;
    w->setProperty(kControlId, c.id);
    const FontSpec &fs = decl.fontSpec;
    // A specification with nothing set leaves the font inherited from the client area.
    if (!fs.family.isEmpty() || fs.points > 0 || fs.bold || fs.italic) {
        w->setFont(resolveFont(fs, font));
    }
    if (fs.color.isValid()) {
        QPalette pal = w->palette();
        // Labels, entry fields and buttons draw their text with different palette roles, so the
        // colour goes into all three.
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
    if (!decl.keyText.isEmpty() && !c.type->ownsKey()) {
        // A key for a control that is no button gives it the focus.
        auto *shortcut = new QShortcut(QKeySequence(decl.keyText), frame);
        // The lambda keeps the id, not the control: the shortcut is deleted later than its
        // control, and byIdent() then finds nothing.
        const int id = c.id;
        connect(shortcut, &QShortcut::activated, this, [this, id] {
            if (Control *ctl = byIdent(id); ctl && ctl->widget)
                ctl->widget->setFocus(Qt::ShortcutFocusReason);
        });
        c.shortcut = shortcut;
    }
    // A label waiting for a partner gets the first widget declared after it that can take the
    // focus, so its mnemonic leads there. Widgets that cannot are passed over, and the label keeps
    // waiting.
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

void WindowEngine::place(Control &c)
{
    if (c.widget)
        c.type->place(*this, c);
}

// The four numbers are judged one by one. With (10, 20, -1, 12), the widget stands at 10 and 20
// units, takes its natural width and is 12 units high. A negative position counts as 0.
QSize WindowEngine::placeAt(Control &c, QSize natural)
{
    const int x = c.at.x() >= 0 ? pxX(c.at.x()) : 0;
    const int y = c.at.y() >= 0 ? pxY(c.at.y()) : 0;
    const int width = c.at.width() >= 0 ? pxX(c.at.width()) : natural.width();
    const int height = c.at.height() >= 0 ? pxY(c.at.height()) : natural.height();
    c.widget->setGeometry(x, y, qMax(0, width), qMax(0, height));
    return QSize(width, height);
}

// Looks at the whole chain of parents, so in nested sheets each enclosing tab must be the selected
// one. A control outside any tab counts as showing; a tab whose sheet has no tab widget does not.
bool WindowEngine::tabShowing(const Control &c) const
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

void WindowEngine::applyVisibility(Control &c)
{
    c.type->applyVisibility(*this, c);
}

// Run after the selected tab has changed. Members of tabs do not sit on the pages, so QTabWidget
// does not show or hide them itself; controls outside tabs are left alone.
void WindowEngine::updateTabMembers()
{
    for (auto &entry : controls) {
        Control &c = *entry.second;
        if (!c.widget || c.decl.kind == ControlKind::Tab) // menus have no widget
            continue;
        bool inTab = false;
        for (const Control *p = c.parent; p; p = p->parent)
            inTab = inTab || p->decl.kind == ControlKind::Tab;
        // The control's own hidden flag still holds, so one hidden by the program stays so when
        // its tab comes to the front.
        if (inTab)
            c.widget->setVisible(!c.hidden && tabShowing(c));
    }
}

void WindowEngine::destroyControl(Control *c)
{
    if (!c)
        return;
    // Its members go with it: items of a menu, tabs of a sheet, radios of a group.
    std::vector<int> children;
    // The ids are collected first, because the recursive calls erase from controls, which would
    // invalidate the iterator of this loop.
    for (auto &entry : controls)
        if (entry.second->parent == c)
            children.push_back(entry.first);
    for (int id : children)
        destroyControl(byIdent(id));

    // The type is told while the widget, the action and the entries in the maps still exist.
    c->type->removing(*this, *c);
    if (c->shortcut)
        c->shortcut->deleteLater();
    if (c->menu)
        c->menu->deleteLater();
    else if (c->action && c->action->parent() != frame)
        c->action->deleteLater();
    if (c->widget) {
        // Deleted later: the control may be destroyed from within its own event.
        c->widget->hide();
        // The widget lives on until the event loop deletes it. Without the mark, events that reach
        // it in the meantime no longer lead to this control.
        c->widget->setProperty(kControlId, QVariant());
        c->widget->deleteLater();
    }
    if (c->container && c->container != c->widget)
        c->container->deleteLater();
    // Otherwise resolveParent() could hand out a dead control. An earlier control of the same kind
    // does not take its place.
    for (auto it = lastDeclared.begin(); it != lastDeclared.end();)
        it = it->second == c ? lastDeclared.erase(it) : std::next(it);
    rejectedIds.erase(c->id);
    if (c->decl.number != 0) {
        auto it = byNumber.find(c->decl.number);
        if (it != byNumber.end() && it->second == c)
            byNumber.erase(it);
    }
    // This frees the control, so it comes last; c must not be used afterwards.
    controls.erase(c->id);
}

// ---------------------------------------------------------------------------------------
// Values

qint64 WindowEngine::boundNumber(const ControlDecl &d)
{
    // The first binding present is read, in the order long, short, byte; without one the value is
    // 0.
    if (d.boundLong)
        return *d.boundLong;
    if (d.boundShort)
        return *d.boundShort;
    if (d.boundByte)
        return *d.boundByte;
    return 0;
}

// Writes to each variable that is bound and narrows the value to its type: 70000 arrives in a
// short as 4464, so ranges must be kept by the caller.
void WindowEngine::setBoundNumber(const ControlDecl &d, qint64 value)
{
    if (d.boundLong)
        *d.boundLong = static_cast<qint32>(value);
    if (d.boundShort)
        *d.boundShort = static_cast<qint16>(value);
    if (d.boundByte)
        *d.boundByte = static_cast<quint8>(value);
}

// A bound text goes before a bound number, and a control without a binding gives an empty string.
// The display locale is asked for at each call, so a display() after a change of preferences shows
// the new form. Without a valid picture the stored value is shown as it is.
QString WindowEngine::shownText(const Control &c) const
{
    QString stored;
    if (c.decl.boundText)
        stored = *c.decl.boundText;
    else if (hasNumberBinding(c.decl))
        stored = QString::number(boundNumber(c.decl));
    else
        return QString();
    const Picture pic(c.decl.pictureSpec, DisplayLocale::shown());
    return pic.isValid() ? pic.format(stored) : stored;
}


void WindowEngine::displayControl(Control &c)
{
    // Marks the time in which the program, not the user, changes the widget. It is a counter and
    // not a flag, so that such stretches can nest.
    ++suppress;
    c.type->display(*this, c);
    --suppress;
}

// ---------------------------------------------------------------------------------------
// Accessors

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
    const WindowEngine::Quiet quiet(*d);
    d->build(control, true);
}

void Window::destroy(int first, int last)
{
    const WindowEngine::Quiet quiet(*d);
    d->forRange(first, last, [this](Control &c) {
        if (d->byIdent(c.id))
            d->destroyControl(&c);
    });
}

void Window::enable(int first, int last)
{
    d->setEnabled(first, last, true);
}

void Window::disable(int first, int last)
{
    d->setEnabled(first, last, false);
}

bool Window::isEnabled(int number) const
{
    Control *c = d->byNum(number);
    return c && c->enabled;
}

void Window::hide(int first, int last)
{
    const WindowEngine::Quiet quiet(*d);
    d->forRange(first, last, [this](Control &c) {
        // The flag records what the program asked for; applyVisibility() turns it into what is
        // seen, as the selected tab may have a say too.
        c.hidden = true;
        d->applyVisibility(c);
    });
}

void Window::unhide(int first, int last)
{
    const WindowEngine::Quiet quiet(*d);
    d->forRange(first, last, [this](Control &c) {
        c.hidden = false;
        d->applyVisibility(c);
    });
}

bool Window::isHidden(int number) const
{
    Control *c = d->byNum(number);
    // An unknown number counts as hidden, as it counts as not enabled above. A control on a tab in
    // the background is not hidden in this sense.
    return !c || c->hidden;
}

void Window::setText(int number, const QString &text)
{
    Control *c = d->byNum(number);
    if (!c)
        return;
    c->decl.textValue = text;
    ++d->suppress;
    c->type->setText(*d, *c, text);
    --d->suppress;
    // A control with a natural width or height may need another size for the new text.
    if (c->widget && (c->at.width() < 0 || c->at.height() < 0))
        d->place(*c);
}

QString Window::text(int number) const
{
    Control *c = d->byNum(number);
    return c ? c->type->text(*d, *c) : QString();
}

void Window::setIcon(int number, const QString &iconName)
{
    Control *c = d->byNum(number);
    if (!c)
        return;
    c->decl.iconName = iconName;
    c->type->setIcon(*d, *c, iconName);
}

void Window::setPicture(int number, const QString &fileName)
{
    Control *c = d->byNum(number);
    // The kind must be tested before the static_cast below, which checks nothing itself.
    if (!c || c->decl.kind != ControlKind::Image || !c->widget)
        return;
    auto *view = static_cast<ImageView *>(c->widget.data());
    const QString file = pictureFile(fileName);
    // A name that leads to no file empties the picture, so an old one does not remain.
    if (file.isEmpty())
        view->picture()->clear();
    else
        view->picture()->load(file);
    if (c->at.width() < 0 || c->at.height() < 0)
        d->place(*c);
}

void Window::setPosition(int number, int x, int y, int w, int h)
{
    if (Control *c = d->byNum(number))
        c->type->move(*d, *c, x, y, w, h);
}

QRect Window::position(int number) const
{
    Control *c = d->byNum(number);
    if (!c || !c->widget)
        return QRect();
    const QRect g = c->widget->geometry();
    // Declared numbers come back as they were given; only natural ones are worked out from pixels,
    // where rounding could shift a value.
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
    c->type->setRange(*c, low, high);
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
    // The pointer rests on the inner widgets of an image view, which may have cursors of their
    // own, so the shape is set on them too.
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
    // The mouse button shares the set with the keys, under its own code. Entries go by control
    // number, so they also hold for a control created later under that number, and
    // clearAlertKeys() drops them as well.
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
    // 0 stands for no focus in this window, and also for a focused control that has no number.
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
    // A tab is not given the focus: selecting it brings its page to the front.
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
    // The focus moves first, as taking it can change the selection in a field.
    select(number);
    // Positions count from 1 and include the last: 3 to 5 gives start 2 and length 3. A last
    // before the first gives length 0 or less, held at 0.
    const int start = qMax(0, first - 1);
    const int length = qMax(0, last - first + 1);
    c->type->selectText(*c, start, length);
}

void Window::display(int first, int last)
{
    // First 0 stands for the whole window. The ids are collected and looked up again, so a control
    // that goes away during the loop is skipped.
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
    // The bound variable is written here directly, because the change was made with suppress
    // raised.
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
    // Zones count from 1; a zone the window does not have is ignored.
    if (zone >= 1 && zone <= static_cast<int>(d->zones.size()))
        d->zones[static_cast<size_t>(zone - 1)]->setText(text);
}

void Window::setMessage(int number, const QString &message)
{
    Control *c = d->byNum(number);
    if (!c)
        return;
    // For a control with a widget, the new message appears the next time it gets the focus. An
    // action hands it to the status bar through its status tip.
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
    // While a control is rejected, its present tip stays; the new one is kept in the declaration.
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
        // Other controls have no line to colour, so only the fill applies to them.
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
    // In an image view the viewport covers the view itself, so the colour has to go there to be
    // seen.
    if (auto *view = dynamic_cast<ImageView *>(target))
        target = view->viewport();
    QPalette pal = target->palette();
    if (fill.isValid()) {
        pal.setColor(QPalette::Window, fill);
        pal.setColor(QPalette::Base, fill);
    } else {
        // An invalid colour means no fill: an empty palette lets the widget inherit its colours
        // again.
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
    // Kept in dialog units as given. A negative width or height passes an empty size on, which
    // withdraws the size set for the picture.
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
    // An unknown name leaves the present icon in place.
    if (!icon.isNull() && d->frame)
        d->frame->setWindowIcon(icon);
}

void Window::setMinimumWidth(int units)
{
    d->spec.minimumWidth = units;
    // A value of 0 or less lifts the limit.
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
        // Tested before the prefixes, since a lone "-" also starts with one. A leading "-" makes
        // an item checkable, "+" makes it checkable and checked, "~" disables it. One prefix is
        // read, so "+~Grid" is a checked item named "~Grid".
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
    // Separators are not counted: in "Open|-|+Grid", Grid is item 2. When the menu is dismissed,
    // chosen is null, matches no item, and the result is 0.
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == chosen)
            return static_cast<int>(i) + 1;
    return 0;
}

int Window::selectedRow(int list) const
{
    Control *c = d->byNum(list);
    return c ? c->type->selectedRow(*c) : 0;
}

void Window::selectRow(int list, int row)
{
    Control *c = d->byNum(list);
    if (!c || !c->widget)
        return;
    ++d->suppress;
    c->type->selectRow(*d, *c, row);
    --d->suppress;
}

void Window::refreshRows(int list)
{
    Control *c = d->byNum(list);
    if (!c || !c->model)
        return;
    ++d->suppress;
    c->type->refreshRows(*d, *c);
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
    // Tabs count from 1; a sheet without tabs has the index -1 and so gives 0.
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
    // Called directly, because the change of tab above was made with suppress raised and the
    // members must follow all the same.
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
    // 50 hundredths are 500 milliseconds. 0 or less stops the timer, and setting it again while it
    // runs starts a full new interval.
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
    // With a declared width of 200 units, a present one of 250 gives 50 and one of 180 gives 0.
    // Without a declared size there is nothing to compare with, and both are 0.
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


void WindowEngine::setEnabled(int first, int last, bool enabled)
{
    const Quiet quiet(*this);
    forRange(first, last, [this, enabled](Control &c) {
        // Noted in the control as well, so that isEnabled() answers for menu items and widgets
        // alike.
        c.enabled = enabled;
        c.type->setEnabled(*this, c, enabled);
    });
}
