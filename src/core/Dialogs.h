#pragma once
// One service for everything that asks or tells the user outside the windows themselves:
// message boxes, file dialogs, sounds, the help viewer and ending the program. The window
// program installs the Qt implementation (ui/QtDialogs.h); tests install ScriptedDialogs
// (tests/support), which answers from a script and records what was shown. With none
// installed, messages go to standard error and every question gets its default answer.
#include "DisplayLocale.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

namespace Button {
enum : int { OK = 1, Yes = 2, No = 4, Retry = 16, Cancel = 64 };
}

enum class MessageIcon { None, Exclamation, Question, Stop, Information };
enum class Sound { Exclamation, Question, Asterisk, Default };
enum class FileDialogKind { Open, Save };

struct MessageBox {
    QString title;
    QString text;
    MessageIcon icon = MessageIcon::None;
    int buttons = Button::OK;       // sum of Button values
    int defaultButton = Button::OK;
};

// A choice offered in a file dialog as a check box ("Protect against spreadsheet formulas");
// the dialog leaves the user's choice in `checked`.
struct FileDialogOption {
    QString text;
    bool checked = false;
};

struct FileDialog {
    FileDialogKind kind = FileDialogKind::Open;
    QString title;
    QString filter;                 // "Trovel|*.TRV|ALL|*.*": pairs of name and pattern
    QString startPath;
    // For Save: whether the dialog itself asks before an existing file is chosen; a
    // caller that asks on its own turns this off.
    bool asksBeforeReplacing = true;
    QVector<FileDialogOption> options;
};

// Which field each column of an imported file goes to, as the user decides it: the dialog
// shows the file's first rows and lets every column's choice and the date order change.
struct ColumnMapping {
    QString title;
    QString summary;                // what is imported, from where, how many rows
    QString note;                   // what the file holds that is left out, if anything
    QStringList columns;            // the file's names for its columns
    QVector<QStringList> sample;    // its first rows
    QStringList choices;            // what a column may go to; the first one is "skip"
    QVector<int> chosen;            // per column: index into choices
    QStringList dateOrders;
    int dateOrder = 0;              // index into dateOrders
    // When the file does not settle its dates' order: the question, with sample rows read
    // both ways; empty when it does.
    QString dateQuestion;
    // The decimal mark of the columns whose amounts the file does not settle: per such
    // column, the question and the two readings to choose from.
    struct AmountQuestion {
        int column = 0;
        QString question;
        QStringList readings; // decimal point, decimal comma
        int chosen = 0;       // index into readings
    };
    QVector<AmountQuestion> amountQuestions;
};

// A progress window with Cancel for work that may take longer than a moment; it shows
// itself only once the work has taken that long and closes when destroyed.
class ProgressWindow {
public:
    virtual ~ProgressWindow() = default;
    // Progress from 0 to 1000; false once the user has cancelled.
    virtual bool update(int permille) = 0;
};

// A list to choose one line from ("Restore Backup...").
struct ListChoice {
    QString title;
    QString text;       // above the list
    QStringList items;
};

class DialogService {
public:
    virtual ~DialogService() = default;
    // Shows the box and returns the value of the pressed button (the default button when
    // the box is dismissed without one).
    virtual int message(const MessageBox &box) = 0;
    // Returns the chosen full path, or an empty string when the user cancels; the options
    // are left as the user set them.
    virtual QString fileDialog(FileDialog &dialog) = 0;
    // Returns the index of the chosen line (from 0), or -1 when the user cancels.
    virtual int choose(const ListChoice &choice) = 0;
    virtual void sound(Sound sound) = 0;
    virtual void showHelp(const QString &helpFile, bool search) = 0; // contents or keyword search
    // Shows the mapping for the user to change; false when the user cancels.
    virtual bool mapColumns(ColumnMapping &mapping) = 0;
    // Preferences: how amounts and dates look. Shows `form` for the user to change;
    // "Use System Settings" brings back `system`. False when the user cancels.
    virtual bool choosePreferences(DisplayLocale &form, const DisplayLocale &system) = 0;
    virtual std::unique_ptr<ProgressWindow> progress(const QString &title, const QString &text) = 0;
    [[noreturn]] virtual void endProgram(int exitCode) = 0;

    // The two boxes most messages are: one that tells, with OK alone, and a question
    // answered Yes or No, No the default unless `yesByDefault` (true for Yes). Both go
    // through message().
    void tell(const QString &title, const QString &text, MessageIcon icon = MessageIcon::Exclamation);
    bool ask(const QString &title, const QString &text, bool yesByDefault = false);
};

namespace Dialogs {
DialogService &service();
void install(std::unique_ptr<DialogService> service); // takes ownership
}

