// The event loop of a window and its queue. A window's handler runs one event at a time:
// what arrives while it runs, or while a window opened above it runs, waits in the queue
// and is told afterwards; only the innermost running window takes posted events and
// timer ticks. run() is a nested loop, so a window opened from a handler returns to it.
#include "WindowEngine.h"

#include "ui/controls/ControlType.h"
#include "core/Dialogs.h"
#include "WindowWidgets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QStatusTipEvent>

#include <algorithm>

std::vector<Window *> &runningWindowStack()
{
    static std::vector<Window *> windows;
    return windows;
}

// ---------------------------------------------------------------------------------------
// Events from the user

void WindowEngine::fire(Event event, int control, int keyCode, int rejectCode)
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

void WindowEngine::command(int id)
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

// ---------------------------------------------------------------------------------------
// Queue and loop

bool WindowEngine::canDeliver() const
{
    if (depth > 0)
        return false;
    const auto &windows = runningWindowStack();
    if (running)
        return !windows.empty() && windows.back() == q;
    return windows.empty();
}

void WindowEngine::enqueue(Event event, int control, bool close, int keyCode, int rejectCode)
{
    queue.push_back({event, control, close, keyCode, rejectCode});
    scheduleDrain();
}

void WindowEngine::scheduleDrain()
{
    if (drainScheduled)
        return;
    drainScheduled = true;
    QMetaObject::invokeMethod(
        this, [this] { drain(); }, Qt::QueuedConnection);
}

void WindowEngine::drain()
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

void WindowEngine::requestClose()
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

void WindowEngine::userClose()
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

bool WindowEngine::eventFilter(QObject *watched, QEvent *event)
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

bool WindowEngine::frameEvent(QEvent *event)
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

bool WindowEngine::alert(int control, int code)
{
    if ((control != 0 && controlKeys.count({control, code})) || windowKeys.count(code)) {
        fire(Event::AlertKey, control, code);
        return true;
    }
    return false;
}

bool WindowEngine::inputEvent(QWidget *widget, QEvent *event)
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
            if (isBound(c->decl))
                displayControl(*c);
            clearRejected(*c);
            return true;
        }
        if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) &&
            ke->modifiers() == Qt::NoModifier && c && c->type->pressesOnEnter() &&
            c->widget == QApplication::focusWidget() && !controlKeys.count({number, code}) &&
            !windowKeys.count(code)) {
            // Enter presses the button that has the focus, as Space does.
            static_cast<QAbstractButton *>(c->widget.data())->click();
            return true;
        }
        return alert(number, code);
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
        return alert(c ? c->decl.number : 0, code);
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
        // Combos and text boxes report their focus here; entries and spins do it
        // themselves.
        Control *c = controlOf(widget);
        if (!c || c->widget != widget)
            return false;
        if (!c->type->focusFromFilter())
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
    auto &windows = runningWindowStack();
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
    auto &windows = runningWindowStack();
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

std::vector<Window *> Window::runningWindows()
{
    const std::vector<Window *> &stack = runningWindowStack();
    return std::vector<Window *>(stack.rbegin(), stack.rend());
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

