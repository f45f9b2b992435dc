/*
 * Puts together the About dialog and supplies the identity texts shown in it. The constructor
 * declares the controls first, then measures the placed logo and shifts the text beside it if they
 * would meet. ABOUTTROVEL runs the window, and dispatch posts its close when OK is accepted.
 */
#include "DetailWindows.h"


namespace {
WindowSpec aboutSpec()
{
    WindowSpec spec;
    spec.title = QStringLiteral("About Trovella");
    spec.at = QRect(-1, -1, 219, 150);
    spec.systemMenu = true;
    return spec;
}
} // namespace

namespace Identity {
QString product() { return QStringLiteral("Trovella"); }
// The two literals are joined by the compiler, so TROVELLA_VERSION must be defined as a quoted
// string; a bare number would not compile.
QString version() { return QStringLiteral("Version " TROVELLA_VERSION); }
QString copyrightLine() { return QStringLiteral("Copyright (c) 2026 The Trovella Project"); }
QString maker() { return QStringLiteral("The Trovella Project"); }
QString licenceLine() { return QStringLiteral("Free software: GNU GPL, version 3 or later"); }
QString webAddress() { return QStringLiteral("Project page: see the README"); }
} // namespace Identity

AboutWindow::AboutWindow() : Window(aboutSpec())
{
    using C = Ctl;
    FontSpec title;
    title.points = 12;
    title.bold = true;
    FontSpec bold;
    bold.bold = true;
    // Controls that are addressed later, such as LOGO, LOGOTEXT and OK, carry a number of their
    // own; several fixed ones have 0. The panel is listed ahead of the logo and the texts that lie
    // on it, because Qt stacks later siblings above earlier ones.
    declare({
        ControlDecl(C::STRING12, QStringLiteral("?STRING12"), ControlKind::Text, {14, 9, -1, -1})
            .text(Identity::product()).font(title),
        ControlDecl(0, QString(), ControlKind::Text, {14, 23, -1, -1})
            .text(Identity::copyrightLine()).font(bold),
        ControlDecl(C::STRING14, QStringLiteral("?STRING14"), ControlKind::Text, {14, 36, -1, -1})
            .text(QStringLiteral("Written by:")),
        ControlDecl(C::STRING13, QStringLiteral("?STRING13"), ControlKind::Text, {14, 47, -1, -1})
            .text(Identity::maker()).font(bold),
        ControlDecl(0, QString(), ControlKind::Panel, {5, 71, 209, 75}),
        ControlDecl(C::LOGO, QString(), ControlKind::Image, {17, 75, -1, -1})
            .icon(QStringLiteral("projectlogo.bmp")),
        ControlDecl(C::LOGOTEXT, QString(), ControlKind::Text, {97, 83, -1, -1})
            .text(Identity::maker()).font(bold),
        ControlDecl(0, QString(), ControlKind::Text, {17, 115, -1, -1})
            .text(Identity::licenceLine()),
        ControlDecl(0, QString(), ControlKind::Text, {77, 130, -1, -1})
            .text(Identity::webAddress()).font(bold),
        ControlDecl(C::OK, QStringLiteral("?OK"), ControlKind::Button, {140, 43, -1, -1})
            .text(QStringLiteral("OK")),
    });
    // The logo is drawn at its natural size, which the font's dialog units do not follow:
    // the text beside it moves right when the logo would reach it.
    const QRect logo = position(C::LOGO);
    // Leaves a gap of 4 after the logo. With the logo at 17 and 90 wide this gives 111, beyond the
    // text's 97, so the text moves to 111; at 60 wide it gives 81 and the text stays.
    const int clear = logo.x() + logo.width() + 4;
    if (clear > position(C::LOGOTEXT).x())
        setPosition(C::LOGOTEXT, clear, -1);
    setBackgroundImage(logoImageName());
}

AboutWindow::~AboutWindow() = default;

void AboutWindow::dispatch(Event event, int control)
{
    // Only OK is handled here; other events pass without effect.
    if (event == Event::Accepted && control == Ctl::OK)
        postClose();
}

void ABOUTTROVEL()
{
    // The window is a local object, destroyed once run has returned.
    AboutWindow window;
    window.run();
}

// Names the background image, a different file from the picture shown in the LOGO control.
QString logoImageName() { return QStringLiteral("logo.bmp"); }
