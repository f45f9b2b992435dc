#include "TerminationSignals.h"

#include "Window.h"

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{

// The handler only writes a byte into a pipe, the one safe thing it may do; the window's
// thread reads it through its event loop and closes the windows there.
int pipeEnds[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    const ssize_t written = ::write(pipeEnds[1], &byte, 1);
    (void)written; // a full pipe already holds a byte to be read
}

void closeEveryWindow()
{
    char bytes[16];
    while (::read(pipeEnds[0], bytes, sizeof bytes) > 0) {
    }
    // Message boxes first: a window asking one takes its close once the box is answered.
    for (int i = 0; i < 16; ++i) {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            break;
        bool isWindowFrame = false;
        for (Window *w : Window::runningWindows())
            isWindowFrame = isWindowFrame || w->frame() == modal;
        if (isWindowFrame)
            break;
        modal->close();
    }
    for (Window *w : Window::runningWindows())
        w->frame()->close();
    // Windows open without a loop of their own, and anything else still shown.
    QList<QPointer<QWidget>> shown;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            shown << w;
    for (const QPointer<QWidget> &w : shown)
        if (w && w->isVisible())
            w->close();
}

} // namespace

void closeWindowsOnTerminationSignals()
{
    static bool installed = false;
    if (installed || !qApp || ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    installed = true;
    auto *notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] { closeEveryWindow(); });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}
