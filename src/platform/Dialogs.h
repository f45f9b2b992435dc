#pragma once
// One service for everything that asks or tells the user outside the windows themselves:
// message boxes, file dialogs, sounds, the help viewer and ending the program. The program
// installs the Qt implementation; tests install ScriptedDialogs, which answers from a
// script and records what was shown.
#include <QString>
#include <QStringList>
#include <QVector>

#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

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

struct FileDialog {
    FileDialogKind kind = FileDialogKind::Open;
    QString title;
    QString filter;                 // "Trovel|*.TRV|ALL|*.*": pairs of name and pattern
    QString startPath;
    // For Save: whether the dialog itself asks before an existing file is chosen; a
    // caller that asks on its own turns this off.
    bool asksBeforeReplacing = true;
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

// Thrown by ScriptedDialogs::endProgram so that a test sees the end without dying.
struct ProgramEnded : std::runtime_error {
    explicit ProgramEnded(int exitCode)
        : std::runtime_error("program ended"), exitCode(exitCode) {}
    int exitCode;
};

class DialogService {
public:
    virtual ~DialogService() = default;
    // Shows the box and returns the value of the pressed button (the default button when
    // the box is dismissed without one).
    virtual int message(const MessageBox &box) = 0;
    // Returns the chosen full path, or an empty string when the user cancels.
    virtual QString fileDialog(const FileDialog &dialog) = 0;
    // Returns the index of the chosen line (from 0), or -1 when the user cancels.
    virtual int choose(const ListChoice &choice) = 0;
    virtual void sound(Sound sound) = 0;
    virtual void showHelp(const QString &helpFile, bool search) = 0; // contents or keyword search
    // Shows the mapping for the user to change; false when the user cancels.
    virtual bool mapColumns(ColumnMapping &mapping) = 0;
    virtual std::unique_ptr<ProgressWindow> progress(const QString &title, const QString &text) = 0;
    [[noreturn]] virtual void endProgram(int exitCode) = 0;
};

namespace Dialogs {
DialogService &service();
void install(std::unique_ptr<DialogService> service); // takes ownership
void installQt();                                     // the program's own
}

// Answers from a script, in order; records every request.
class ScriptedDialogs : public DialogService {
public:
    struct Shown {
        MessageBox box;
        int answer;
    };
    std::deque<int> messageAnswers;   // button values; the default button when empty
    std::deque<QString> fileAnswers;  // paths; "" cancels; cancel when empty
    std::deque<int> choiceAnswers;    // line indexes; -1 cancels; cancel when empty
    std::vector<ListChoice> choices;
    std::vector<Shown> messages;
    std::vector<FileDialog> fileDialogs;
    std::vector<Sound> sounds;
    QStringList helpRequests;         // "contents:FILE" or "search:FILE"
    // Answers to column mappings: each may change the mapping and accepts it by returning
    // true; cancel when empty.
    std::deque<std::function<bool(ColumnMapping &)>> mappingAnswers;
    std::vector<ColumnMapping> mappings;  // as shown
    QStringList progressTitles;
    int cancelProgressAt = -1;        // progress windows report Cancel from this permille on
    int endedWith = -1;

    int message(const MessageBox &box) override;
    QString fileDialog(const FileDialog &dialog) override;
    int choose(const ListChoice &choice) override;
    void sound(Sound sound) override;
    void showHelp(const QString &helpFile, bool search) override;
    bool mapColumns(ColumnMapping &mapping) override;
    std::unique_ptr<ProgressWindow> progress(const QString &title, const QString &text) override;
    [[noreturn]] void endProgram(int exitCode) override;
};
