#pragma once
// The small windows the catalogue window opens: the long description, the lending data,
// the splash at start-up and the about box. The description and librarian windows edit
// the shared record buffer TL directly; the caller saves the entry afterwards.
#include "ui/Window.h"

#include <QString>

// displayKey: the display key of the entry shown (ACT:SORTKEY of the selected row).
void DESCRIPTIONWINDOW(const QString &displayKey);
void LIBRARIANWINDOW(const QString &displayKey);
void TRVSPLASH();
void ABOUTTROVEL();

// The splash is shown by TRVSPLASH unless switched off; a program or test that starts the
// catalogue window without anyone to look at it may switch it off. Switched off, TRVSPLASH
// still clears and sets GLOBALREQUEST and GLOBALRESPONSE as it does when shown.
void setSplashEnabled(bool enabled);
bool splashEnabled();

// What the splash and the about window say about the product and its maker.
namespace Identity {
QString product();        // "Trovella"
QString version();        // "Version " and the version the build names
QString copyrightLine();  // "Copyright (c) 2026 The Trovella Project"
QString maker();          // "The Trovella Project"
QString licenceLine();
QString webAddress();
}

// The image the description, librarian and about windows show as their background.
QString logoImageName();

class DescriptionWindow : public Window {
    Q_OBJECT
public:
    struct Ctl {
        enum : int { ACT_SORTKEY = 1, TL_DESCRIPTION = 2, OK = 3, PANEL = 4 };
    };
    static constexpr int DESCRIPTIONLENGTH = 3000; // characters TL:DESCRIPTION holds

    explicit DescriptionWindow(const QString &displayKey);
    ~DescriptionWindow() override;
    void dispatch(Event event, int control) override;

private:
    QString displayKey_;
};

class LibrarianWindow : public Window {
    Q_OBJECT
public:
    struct Ctl {
        enum : int {
            ACT_SORTKEY = 1, LENTTOPROMPT = 2, TL_LENTTO = 3, DATELENTPROMPT = 4,
            TL_DATELENT = 5, GIVENTOPROMPT = 6, TL_GIVENTO = 7, DATEGIVENPROMPT = 8,
            TL_DATEGIVEN = 9, OK = 10, PANEL = 11, PRESENT = 12,
        };
    };

    explicit LibrarianWindow(const QString &displayKey);
    ~LibrarianWindow() override;
    void dispatch(Event event, int control) override;

private:
    QString displayKey_;
};

class SplashWindow : public Window {
    Q_OBJECT
public:
    struct Ctl {
        enum : int { IMAGE1 = 1, STRING2 = 2, STRING1 = 3 };
    };
    static constexpr int SHOWNFOR = 500; // hundredths of a second

    SplashWindow();
    ~SplashWindow() override;
    void dispatch(Event event, int control) override;

protected:
    // A key pressed anywhere or a click in another window of the program (the catalogue
    // window below) closes the splash; the key or click does nothing else. A question
    // asked meanwhile closes it first, and gets every key and click.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool opened_ = false;
    bool gaveWay_ = false; // a question came up: the splash is hidden, its loop ending
};

class AboutWindow : public Window {
    Q_OBJECT
public:
    struct Ctl {
        enum : int { STRING12 = 1, STRING14 = 2, STRING13 = 3, OK = 4, LOGO = 5, LOGOTEXT = 6 };
    };

    AboutWindow();
    ~AboutWindow() override;
    void dispatch(Event event, int control) override;
};
