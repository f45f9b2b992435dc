/*
 * Plays the user at the program's dialogs: a question takes the next answer from the front of its
 * queue, and an empty queue means the default button, a cancel or, for file options, no change.
 * Answers are used up in call order, so a test queues them before the program asks. Sounds, help
 * requests and progress titles are only noted.
 */
#include "ScriptedDialogs.h"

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

QString ScriptedDialogs::fileDialog(FileDialog &dialog)
{
    // Copied before the scripted states go in, so the record keeps the options as the program
    // offered them.
    fileDialogs.push_back(dialog);
    if (!fileOptionAnswers.empty()) {
        const QVector<bool> states = fileOptionAnswers.front();
        fileOptionAnswers.pop_front();
        // With three options and one scripted state, only the first option changes.
        for (int i = 0; i < dialog.options.size() && i < states.size(); ++i)
            dialog.options[i].checked = states.at(i);
    }
    if (fileAnswers.empty())
        return QString();
    QString answer = fileAnswers.front();
    fileAnswers.pop_front();
    return answer;
}

int ScriptedDialogs::choose(const ListChoice &choice)
{
    choices.push_back(choice);
    if (choiceAnswers.empty())
        return -1;
    const int answer = choiceAnswers.front();
    choiceAnswers.pop_front();
    return answer;
}

void ScriptedDialogs::sound(Sound s) { sounds.push_back(s); }

void ScriptedDialogs::showHelp(const QString &helpFile, bool search)
{
    helpRequests << (search ? QStringLiteral("search:") : QStringLiteral("contents:")) + helpFile;
}

bool ScriptedDialogs::mapColumns(ColumnMapping &mapping)
{
    bool accepted = false;
    if (!mappingAnswers.empty()) {
        accepted = mappingAnswers.front()(mapping);
        mappingAnswers.pop_front();
    }
    mappings.push_back(mapping);
    return accepted;
}

bool ScriptedDialogs::choosePreferences(DisplayLocale &form, const DisplayLocale &)
{
    preferencesShown.push_back(form);
    if (preferenceAnswers.empty())
        return false;
    const bool accepted = preferenceAnswers.front()(form);
    preferenceAnswers.pop_front();
    return accepted;
}

std::unique_ptr<ProgressWindow> ScriptedDialogs::progress(const QString &title, const QString &)
{
    class Scripted : public ProgressWindow {
    public:
        explicit Scripted(int cancelAt) : cancelAt_(cancelAt) {}
        // False reports Cancel: with cancelAt_ at 500, 499 goes on and 500 cancels; a negative
        // value never cancels.
        bool update(int permille) override { return cancelAt_ < 0 || permille < cancelAt_; }

    private:
        int cancelAt_;
    };
    progressTitles << title;
    return std::make_unique<Scripted>(cancelProgressAt);
}

void ScriptedDialogs::endProgram(int exitCode)
{
    endedWith = exitCode;
    // A noreturn function may not return, so it leaves by throwing, with endedWith already set for
    // the test to read.
    throw ProgramEnded(exitCode);
}
