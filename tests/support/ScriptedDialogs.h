#pragma once
// The dialog service of the tests: answers from a script, in order, and records every
// request, so that a test drives the program's questions without a person.
#include "core/Dialogs.h"

#include <deque>
#include <functional>
#include <stdexcept>
#include <vector>

// Thrown by ScriptedDialogs::endProgram so that a test sees the end without dying.
struct ProgramEnded : std::runtime_error {
    explicit ProgramEnded(int exitCode)
        : std::runtime_error("program ended"), exitCode(exitCode) {}
    int exitCode;
};

// Answers from a script, in order; records every request.
class ScriptedDialogs : public DialogService {
public:
    struct Shown {
        MessageBox box;
        int answer;
    };
    std::deque<int> messageAnswers;   // button values; the default button when empty
    std::deque<QString> fileAnswers;  // paths; "" cancels; cancel when empty
    // The options' states the user leaves, dialog by dialog; as shown when empty.
    std::deque<QVector<bool>> fileOptionAnswers;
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
    // Answers to Preferences, like those to mappings; cancel when empty.
    std::deque<std::function<bool(DisplayLocale &)>> preferenceAnswers;
    std::vector<DisplayLocale> preferencesShown;
    QStringList progressTitles;
    int cancelProgressAt = -1;        // progress windows report Cancel from this permille on
    int endedWith = -1;

    int message(const MessageBox &box) override;
    QString fileDialog(FileDialog &dialog) override;
    int choose(const ListChoice &choice) override;
    void sound(Sound sound) override;
    void showHelp(const QString &helpFile, bool search) override;
    bool mapColumns(ColumnMapping &mapping) override;
    bool choosePreferences(DisplayLocale &form, const DisplayLocale &system) override;
    std::unique_ptr<ProgressWindow> progress(const QString &title, const QString &text) override;
    [[noreturn]] void endProgram(int exitCode) override;
};
