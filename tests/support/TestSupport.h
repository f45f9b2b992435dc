#pragma once
// What every test shares: a private temporary folder, settings kept out of the user's own
// configuration, and scripted answers to dialogs.
#include "ScriptedDialogs.h"
#include "ui/Window.h" // innermostRunning: only the tests that link the window engine use it

#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace TestSupport {

// Points the settings and temporary folders at a fresh temporary directory. Call from
// initTestCase().
void isolate();

// The temporary directory of this test run.
QString tempDir();
QString tempPath(const QString &name);

// Installs fresh scripted dialogs and returns them (owned by the dialog service).
ScriptedDialogs &scriptDialogs();

// Runs `act` on the window of type W (the innermost running one) once its loop runs; a failed
// check inside closes the window so that the test goes on.
template <typename W>
void whenRunning(std::function<void(W &)> act)
{
    // Owned by the application, so that a window that never runs leaks nothing.
    auto *poll = new QTimer(QCoreApplication::instance());
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        W *window = innermostRunning<W>();
        if (!window || !window->isRunning())
            return;
        poll->stop();
        poll->deleteLater();
        act(*window);
        if (QTest::currentTestFailed())
            window->postClose();
    });
    poll->start();
}

} // namespace TestSupport
