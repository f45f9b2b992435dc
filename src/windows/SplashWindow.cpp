#include "DetailWindows.h"

#include "core/Trovel.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace {
// Shared by the whole program and read when TRVSPLASH is called, so switching it later does not
// close a splash already showing.
bool splashOn = true;

WindowSpec splashSpec()
{
    WindowSpec spec;
    spec.at = QRect(-1, -1, 204, 94);
    spec.systemMenu = false; // no title bar, no close box: it goes by itself or on a click
    return spec;
}
} // namespace

void setSplashEnabled(bool enabled) { splashOn = enabled; }
bool splashEnabled() { return splashOn; }

SplashWindow::SplashWindow() : Window(splashSpec())
{
    using C = Ctl;
    FontSpec versionFont;
    versionFont.family = QStringLiteral("Arial");
    versionFont.points = 8;
    versionFont.bold = true;
    declare({
        ControlDecl(0, QString(), ControlKind::Panel, {0, 0, 204, 95}),
        ControlDecl(0, QString(), ControlKind::Panel, {7, 6, 191, 83}),
        ControlDecl(C::IMAGE1, QStringLiteral("?IMAGE1"), ControlKind::Image, {27, 14, -1, -1})
            .icon(QStringLiteral("TL5G.BMP")),
        ControlDecl(C::STRING2, QStringLiteral("?STRING2"), ControlKind::Text, {140, 52, 45, 12})
            .text(Identity::version()).font(versionFont),
        ControlDecl(0, QString(), ControlKind::Panel, {11, 61, 182, 12}),
        ControlDecl(C::STRING1, QStringLiteral("?STRING1"), ControlKind::Text, {11, 76, 182, 12})
            .text(Identity::copyrightLine()).aligned(Qt::AlignHCenter | Qt::AlignVCenter),
    });
    // A left, right or double click anywhere on the splash closes it.
    setAlertKey(MouseCode::Left);
    setAlertKey(MouseCode::Right);
    setAlertKey(MouseCode::LeftDouble);
    qApp->installEventFilter(this);
}

SplashWindow::~SplashWindow()
{
    // The application object may already be gone when the window is destroyed, and then there is
    // no filter to take off.
    if (qApp)
        qApp->removeEventFilter(this);
}

bool SplashWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (!isRunning() || gaveWay_ || !watched->isWidgetType())
        return false;
    const QEvent::Type type = event->type();
    // A question asked while the splash shows (a message box from a timer of the window
    // below, in a loop inside the splash's own) blocks the splash: it gives way at once,
    // so that every key and click reaches the question, and ends once the question is
    // answered and its loop runs again.
    if (type == QEvent::WindowBlocked && watched == frame()) {
        gaveWay_ = true;
        frame()->hide();
        postClose();
        return false;
    }
    const bool key = type == QEvent::KeyPress;
    const bool click = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    if (!key && !click)
        return false;
    // Clicks on the splash itself are its own alert keys.
    if (click && static_cast<QWidget *>(watched)->window() == frame())
        return false;
    postClose();
    return true;
}

void SplashWindow::dispatch(Event event, int control)
{
    Q_UNUSED(control);
    switch (event) {
    case Event::AlertKey:
        if (keyCode() == MouseCode::Left || keyCode() == MouseCode::Right
            || keyCode() == MouseCode::LeftDouble)
            postClose();
        break;
    case Event::Timer:
        postClose();
        break;
    case Event::OpenWindow:
        if (!opened_) {
            opened_ = true;
            display();
        }
        select(Ctl::IMAGE1);
        break;
    case Event::GainFocus:
        display();
        break;
    default:
        break;
    }
}

void TRVSPLASH()
{
    GLOBALREQUEST = 0;
    GLOBALRESPONSE = Response::None;
    if (splashOn) {
        SplashWindow window;
        // 500 hundredths make five seconds, set before run() because run() returns only once the
        // splash has closed.
        window.setTimer(SplashWindow::SHOWNFOR);
        window.run();
    }
    GLOBALRESPONSE = Response::Cancelled;
}
