/*
 * Carries requests to the user through one replaceable service object. Callers reach it with
 * Dialogs::service(), which creates the Qt implementation on first use unless another was
 * installed before. The Qt class turns each request into a modal widget call and translates the
 * result back into the program's own values. The scripted class instead takes answers from the
 * front of its queues and records the requests, so its answers must be queued before the calls
 * that use them.
 */
#include "Dialogs.h"

#include "HelpViewer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

#include <cstdlib>

namespace {

// Turns "Name|*.A|Other|*.*" into Qt's "Name (*.A);;Other (*.*)". Patterns also match
// their lower-case spelling, since Linux file names are case-sensitive.
QString qtFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Steps by pairs, so a name left without a pattern at the end is dropped.
    // "Trovel|*.TRV|ALL|*.*" gives "Trovel (*.TRV *.trv);;ALL (*.*)"; the second pattern has no
    // letters to lower and is not doubled.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString pattern = parts.at(i + 1);
        const QString lower = pattern.toLower();
        if (lower != pattern)
            pattern += QLatin1Char(' ') + lower;
        out << parts.at(i) + QStringLiteral(" (") + pattern + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

class QtDialogs : public DialogService {
public:
    int message(const MessageBox &box) override
    {
        QMessageBox mb(QApplication::activeWindow());
        mb.setWindowTitle(box.title);
        mb.setText(box.text);
        switch (box.icon) {
        case MessageIcon::Exclamation: mb.setIcon(QMessageBox::Warning); break;
        case MessageIcon::Question: mb.setIcon(QMessageBox::Question); break;
        case MessageIcon::Stop: mb.setIcon(QMessageBox::Critical); break;
        case MessageIcon::Information: mb.setIcon(QMessageBox::Information); break;
        case MessageIcon::None: mb.setIcon(QMessageBox::NoIcon); break;
        }
        struct Pair {
            int value;
            QMessageBox::StandardButton button;
        };
        // Read in both directions: from the requested bits to Qt's buttons, and after exec() from
        // the pressed button back to the value. A new Button value needs a row here to be shown at
        // all.
        const Pair pairs[] = {{Button::OK, QMessageBox::Ok},
                              {Button::Yes, QMessageBox::Yes},
                              {Button::No, QMessageBox::No},
                              {Button::Retry, QMessageBox::Retry},
                              {Button::Cancel, QMessageBox::Cancel}};
        for (const Pair &p : pairs) {
            // The values are separate bits, so buttons = 6 shows Yes (2) and No (4).
            if (box.buttons & p.value) {
                QPushButton *b = mb.addButton(p.button);
                if (p.value == box.defaultButton)
                    mb.setDefaultButton(b);
            }
        }
        mb.exec();
        const auto pressed = mb.standardButton(mb.clickedButton());
        for (const Pair &p : pairs)
            if (p.button == pressed)
                return p.value;
        // Reached when no button was clicked, since Qt then reports NoButton, which matches no
        // row.
        return box.defaultButton;
    }

    QString fileDialog(const FileDialog &dialog) override
    {
        const QString filter = qtFilter(dialog.filter);
        // Qt's own dialog behaves and types the same on every desktop.
        const auto options = QFileDialog::DontUseNativeDialog;
        if (dialog.kind == FileDialogKind::Open)
            return QFileDialog::getOpenFileName(QApplication::activeWindow(), dialog.title,
                                                dialog.startPath, filter, nullptr, options);
        return QFileDialog::getSaveFileName(QApplication::activeWindow(), dialog.title,
                                            dialog.startPath, filter, nullptr, options);
    }

    void sound(Sound) override { QApplication::beep(); }

    void showHelp(const QString &helpFile, bool search) override
    {
        showHelpViewer(helpFile, search);
    }

    [[noreturn]] void endProgram(int exitCode) override { std::exit(exitCode); }
};

// Returns a reference to the pointer itself so that install() can replace it; being a local
// static, it is created on first use.
std::unique_ptr<DialogService> &current()
{
    static std::unique_ptr<DialogService> service;
    return service;
}

} // namespace

namespace Dialogs {

DialogService &service()
{
    if (!current())
        current() = std::make_unique<QtDialogs>();
    return *current();
}

// Destroys the service held before, so a reference obtained earlier from service() must not be
// used afterwards. Installing null makes the next service() call create the Qt one.
void install(std::unique_ptr<DialogService> service) { current() = std::move(service); }

void installQt() { current() = std::make_unique<QtDialogs>(); }

} // namespace Dialogs

int ScriptedDialogs::message(const MessageBox &box)
{
    int answer = box.defaultButton;
    if (!messageAnswers.empty()) {
        answer = messageAnswers.front();
        messageAnswers.pop_front();
    }
    messages.push_back({box, answer});
    return answer;
}

QString ScriptedDialogs::fileDialog(const FileDialog &dialog)
{
    // Recorded before the answer is looked up, so a cancelled request is listed too.
    fileDialogs.push_back(dialog);
    if (fileAnswers.empty())
        return QString();
    QString answer = fileAnswers.front();
    fileAnswers.pop_front();
    return answer;
}

void ScriptedDialogs::sound(Sound s) { sounds.push_back(s); }

void ScriptedDialogs::showHelp(const QString &helpFile, bool search)
{
    helpRequests << (search ? QStringLiteral("search:") : QStringLiteral("contents:")) + helpFile;
}

void ScriptedDialogs::endProgram(int exitCode)
{
    endedWith = exitCode;
    // An exception leaves this noreturn function without ending the process; the code is stored
    // first, so it can still be read after the catch.
    throw ProgramEnded(exitCode);
}
