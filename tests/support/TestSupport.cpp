#include "TestSupport.h"

#include <QDir>
#include <QStandardPaths>

#include <memory>

namespace TestSupport {

static QTemporaryDir &root()
{
    static QTemporaryDir dir;
    return dir;
}

void isolate()
{
    QStandardPaths::setTestModeEnabled(true);
    const QString home = root().path();
    // Test mode puts the configuration under $HOME/.qttest, so HOME moves too: otherwise
    // every test program would share one settings file.
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toLocal8Bit());
    qputenv("TMPDIR", (home + QStringLiteral("/tmp")).toLocal8Bit());
    QDir().mkpath(home + QStringLiteral("/config"));
    QDir().mkpath(home + QStringLiteral("/tmp"));
    scriptDialogs();
}

QString tempDir() { return root().path(); }

QString tempPath(const QString &name) { return root().path() + QLatin1Char('/') + name; }

ScriptedDialogs &scriptDialogs()
{
    auto dialogs = std::make_unique<ScriptedDialogs>();
    ScriptedDialogs &ref = *dialogs;
    Dialogs::install(std::move(dialogs));
    return ref;
}

} // namespace TestSupport
