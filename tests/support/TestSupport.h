#pragma once
// What every test shares: a private temporary folder, settings kept out of the user's own
// configuration, and scripted answers to dialogs.
#include "platform/Dialogs.h"

#include <QString>
#include <QTemporaryDir>

namespace TestSupport {

// Points the settings and temporary folders at a fresh temporary directory. Call from
// initTestCase().
void isolate();

// The temporary directory of this test run.
QString tempDir();
QString tempPath(const QString &name);

// Installs fresh scripted dialogs and returns them (owned by the dialog service).
ScriptedDialogs &scriptDialogs();

} // namespace TestSupport
