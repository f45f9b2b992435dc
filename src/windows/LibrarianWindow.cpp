/*
 * Shows the lending data of one entry and lets the user change it. The fields are bound straight
 * to the shared record TL, so the entry must be in TL before LIBRARIANWINDOW is called; nothing
 * here loads or saves it. The constructor declares the controls at their base positions, and
 * dispatch computes new ones from the same numbers when the window is resized.
 */
#include "DetailWindows.h"

#include "core/Trovel.h"

namespace {
WindowSpec librarianSpec()
{
    WindowSpec spec;
    spec.title = QStringLiteral("Keepsel Librarian Page");
    spec.at = QRect(-1, -1, 230, 132);
    spec.systemMenu = true;
    spec.resizable = true; // the name fields widen with the window
    return spec;
}
} // namespace

// The key is copied into displayKey_, and the heading is bound to that member, so the binding does
// not hang on the caller's string.
LibrarianWindow::LibrarianWindow(const QString &displayKey)
    : Window(librarianSpec()), displayKey_(displayKey)
{
    using C = Ctl;
    FontSpec boldNavy;
    boldNavy.bold = true;
    boldNavy.color = QColor(0, 0, 128);
    const QString text255 = QStringLiteral("s255");
    const QString date = QStringLiteral("d1");
    declare({
        ControlDecl(C::ACT_SORTKEY, QStringLiteral("?ACT:SORTKEY"), ControlKind::Text,
                    {10, 5, -1, -1})
            .picture(QStringLiteral("s90"))
            .font(boldNavy)
            .bind(displayKey_),
        ControlDecl(C::PANEL, QString(), ControlKind::Panel, {5, 20, 220, 90}),
        ControlDecl(C::LENTTOPROMPT, QString(), ControlKind::Prompt, {20, 35, -1, 12})
            .text(QStringLiteral("Lent to:")),
        ControlDecl(C::TL_LENTTO, QStringLiteral("?TL:LENTTO"), ControlKind::Entry,
                    {65, 33, 90, 12})
            .picture(text255)
            .bind(TL.LENTTO),
        ControlDecl(C::DATELENTPROMPT, QString(), ControlKind::Prompt, {20, 52, -1, 12})
            .text(QStringLiteral("Date Lent:")),
        ControlDecl(C::TL_DATELENT, QStringLiteral("?TL:DATELENT"), ControlKind::Entry,
                    {65, 50, 50, 12})
            .picture(date)
            .bind(TL.DATELENT),
        ControlDecl(C::GIVENTOPROMPT, QString(), ControlKind::Prompt, {20, 69, -1, 12})
            .text(QStringLiteral("Given to:")),
        ControlDecl(C::TL_GIVENTO, QStringLiteral("?TL:GIVENTO"), ControlKind::Entry,
                    {65, 67, 90, 12})
            .picture(text255)
            .bind(TL.GIVENTO),
        ControlDecl(C::DATEGIVENPROMPT, QString(), ControlKind::Prompt, {20, 86, -1, 12})
            .text(QStringLiteral("Date Given:")),
        ControlDecl(C::TL_DATEGIVEN, QStringLiteral("?TL:DATEGIVEN"), ControlKind::Entry,
                    {65, 84, 50, 12})
            .picture(date)
            .bind(TL.DATEGIVEN),
        ControlDecl(C::PRESENT, QString(), ControlKind::Image, {180, 80, -1, -1})
            .icon(QStringLiteral("present4.ico")),
        ControlDecl(C::OK, QStringLiteral("?OK"), ControlKind::Button, {100, 114, -1, -1})
            .text(QStringLiteral("OK")),
    });
    setBackgroundImage(logoImageName());
}

LibrarianWindow::~LibrarianWindow() = default;

void LibrarianWindow::dispatch(Event event, int control)
{
    if (event == Event::Accepted && control == Ctl::OK) {
        // The fields are bound to TL, so OK has nothing to store and only asks the window to
        // close.
        postClose();
    } else if (event == Event::Resized) {
        // Positions are worked out from the declared ones, not the present ones, so repeated
        // resizing adds up no error; a number changed in the constructor must be changed here too.
        // Growth of 20 by 10 makes the panel 240 by 100 and puts OK at 110, 124.
        const QSize grown = grownBy();
        setPosition(Ctl::PANEL, 5, 20, 220 + grown.width(), 90 + grown.height());
        setPosition(Ctl::TL_LENTTO, 65, 33, 90 + grown.width(), 12);
        setPosition(Ctl::TL_GIVENTO, 65, 67, 90 + grown.width(), 12);
        setPosition(Ctl::PRESENT, 180 + grown.width(), 80 + grown.height());
        // Half the growth in width keeps the button in the same place relative to the middle; an
        // odd growth of 21 moves it by 10.
        setPosition(Ctl::OK, 100 + grown.width() / 2, 114 + grown.height());
    }
}

void LIBRARIANWINDOW(const QString &displayKey)
{
    // A local object, so the window and its bindings last just as long as run() does.
    LibrarianWindow window(displayKey);
    window.run();
}
