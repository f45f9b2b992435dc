/*
 * Keeps the one installed DialogService for the whole process and hands it out through
 * Dialogs::service(), so callers need not know which implementation answers. If none has been
 * installed, the first request creates one that works without windows. The tell and ask helpers
 * only fill a MessageBox and pass it to the virtual message(), so an implementation needs to
 * handle that one call.
 */
#include "Dialogs.h"

#include <cstdio>
#include <cstdlib>

namespace {

// With no window: messages are written to standard error and every question gets its
// default answer; nothing is chosen, mapped, changed or cancelled.
class HeadlessDialogs : public DialogService {
public:
    int message(const MessageBox &box) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(box.title), qPrintable(box.text));
        return box.defaultButton;
    }
    QString fileDialog(FileDialog &) override { return QString(); }
    int choose(const ListChoice &) override { return -1; }
    void sound(Sound) override {}
    void showHelp(const QString &, bool) override {}
    bool mapColumns(ColumnMapping &) override { return false; }
    bool choosePreferences(DisplayLocale &, const DisplayLocale &) override { return false; }
    std::unique_ptr<ProgressWindow> progress(const QString &, const QString &) override
    {
        // A real object rather than null, so a caller can call update() without a check; its
        // answer of true means the work is never cancelled.
        return std::make_unique<Quiet>();
    }
    [[noreturn]] void endProgram(int exitCode) override { std::exit(exitCode); }

private:
    struct Quiet : ProgressWindow {
        bool update(int) override { return true; }
    };
};

// Returns the pointer by reference, because service() and install() both assign to it.
std::unique_ptr<DialogService> &current()
{
    static std::unique_ptr<DialogService> service;
    return service;
}

} // namespace

void DialogService::tell(const QString &title, const QString &text, MessageIcon icon)
{
    MessageBox box;
    box.title = title;
    box.text = text;
    box.icon = icon;
    message(box);
}

bool DialogService::ask(const QString &title, const QString &text, bool yesByDefault)
{
    MessageBox box;
    box.title = title;
    box.text = text;
    box.icon = MessageIcon::Question;
    box.buttons = Button::Yes | Button::No;
    box.defaultButton = yesByDefault ? Button::Yes : Button::No;
    // Without a window message() returns defaultButton, so the answer is then simply yesByDefault.
    return message(box) == Button::Yes;
}

namespace Dialogs {

DialogService &service()
{
    if (!current())
        current() = std::make_unique<HeadlessDialogs>();
    return *current();
}

// The previous service is destroyed here, so a reference obtained earlier from service() must not
// be used afterwards. Installing null makes the next service() call create the windowless one
// again.
void install(std::unique_ptr<DialogService> service) { current() = std::move(service); }

} // namespace Dialogs
