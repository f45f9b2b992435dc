#pragma once
// "Find Matching Entries": asks for the text find looks for and whether case matters.
// Both values are the catalogue window's, so the window opens with the last find's.
#include "ui/Window.h"

#include <QString>

class FindWindow : public Window {
    Q_OBJECT
public:
    struct Ctl {
        enum : int { FINDSTRING = 1, IGNORECASE = 2, OK = 3, CANCEL = 4 };
    };
    static constexpr int FINDLENGTH = 20; // characters FINDSTRING holds

    FindWindow(QString &findString, quint8 &ignoreCase);
    ~FindWindow() override;
    void dispatch(Event event, int control) override;

private:
    QString &findString_;
    quint8 &ignoreCase_;
    quint8 ignoreCaseBefore_;
    bool accepted_ = false;
};
