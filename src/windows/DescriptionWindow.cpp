/*
 * Shows one entry's long description in a resizable text box under a bold navy display key. The
 * constructor binds the text box to TL.DESCRIPTION in the shared record, so edits need no copying
 * back when OK closes the window. Layout after a resize is worked out in dispatch.
 * DESCRIPTIONWINDOW keeps the window on its stack for the length of run().
 */
#include "DetailWindows.h"

#include "core/Trovel.h"

namespace {
const QColor navy(0, 0, 128);

WindowSpec descriptionSpec()
{
    WindowSpec spec;
    spec.title = QStringLiteral("Trovella Review Page");
    spec.at = QRect(-1, -1, 230, 147);
    spec.systemMenu = true;
    spec.resizable = true; // the text box grows with the window
    return spec;
}
} // namespace

DescriptionWindow::DescriptionWindow(const QString &displayKey)
    : Window(descriptionSpec()), displayKey_(displayKey)
{
    using C = Ctl;
    FontSpec boldNavy;
    boldNavy.bold = true;
    boldNavy.color = navy;
    FontSpec bold;
    bold.bold = true;
    declare({
        ControlDecl(C::ACT_SORTKEY, QStringLiteral("?ACT:SORTKEY"), ControlKind::Text, {10, 5, -1, -1})
            .picture(QStringLiteral("s80")).font(boldNavy).bind(displayKey_),
        ControlDecl(C::PANEL, QString(), ControlKind::Panel, {5, 20, 220, 105}),
        ControlDecl(C::TL_DESCRIPTION, QStringLiteral("?TL:DESCRIPTION"), ControlKind::TextBox,
                    {10, 25, 210, 95})
            .font(bold).limit(DESCRIPTIONLENGTH).bind(TL.DESCRIPTION), // more is refused as typed
        ControlDecl(C::OK, QStringLiteral("?OK"), ControlKind::Button, {100, 129, -1, -1})
            .text(QStringLiteral("OK")),
    });
    setBackgroundImage(logoImageName());

}

DescriptionWindow::~DescriptionWindow() = default;

void DescriptionWindow::dispatch(Event event, int control)
{
    if (event == Event::Accepted && control == Ctl::OK) {
        postClose();
    } else if (event == Event::Resized) {
        const QSize grown = grownBy();
        // These base numbers repeat the ones declared in the constructor and must change with
        // them. Grown by 40 by 20, the panel becomes 260 by 125 and OK moves to 120, 149.
        setPosition(Ctl::PANEL, 5, 20, 220 + grown.width(), 105 + grown.height());
        setPosition(Ctl::TL_DESCRIPTION, 10, 25, 210 + grown.width(), 95 + grown.height());
        setPosition(Ctl::OK, 100 + grown.width() / 2, 129 + grown.height());
    }
}

void DESCRIPTIONWINDOW(const QString &displayKey)
{
    DescriptionWindow window(displayKey);
    window.run();
}
