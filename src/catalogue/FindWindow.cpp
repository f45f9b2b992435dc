#include "FindWindow.h"

#include "CatalogueWindow.h"
#include "core/Text.h"
#include "windows/DetailWindows.h"

namespace {
WindowSpec findSpec()
{
    WindowSpec spec;
    spec.title = QStringLiteral("Find Matching Entries");
    spec.at = QRect(-1, -1, 202, 72);
    spec.iconName = logoImageName();
    spec.systemMenu = true;
    return spec;
}
} // namespace

FindWindow::FindWindow(QString &findString, quint8 &ignoreCase)
    : Window(findSpec()), findString_(findString), ignoreCase_(ignoreCase),
      ignoreCaseBefore_(ignoreCase)
{
    using C = Ctl;
    declare({
        ControlDecl(0, QString(), ControlKind::Prompt, {7, 14, -1, -1})
            .text(QStringLiteral("&Find what:")),
        ControlDecl(C::FINDSTRING, QStringLiteral("?FINDSTRING"), ControlKind::Entry, {47, 12, 129, 12})
            .picture(QStringLiteral("s20")).bind(findString_),
        ControlDecl(C::IGNORECASE, QStringLiteral("?IGNORECASE"), ControlKind::Check, {47, 33, -1, -1})
            .text(QStringLiteral("&Ignore Upper/Lower Case")).bind(ignoreCase_),
        ControlDecl(C::OK, QStringLiteral("?OK"), ControlKind::Button, {47, 51, 40, 14})
            .text(QStringLiteral("&OK")).defaultButton(),
        ControlDecl(C::CANCEL, QStringLiteral("?CANCEL"), ControlKind::Button, {119, 51, 40, 14})
            .text(QStringLiteral("&Cancel")),
    });
}

FindWindow::~FindWindow() = default;

void FindWindow::dispatch(Event event, int control)
{
    switch (event) {
    case Event::OpenWindow:
        setWindowIcon(logoImageName());
        // The last find's text, selected, so that typing replaces it.
        selectText(Ctl::FINDSTRING, 1, static_cast<int>(text(Ctl::FINDSTRING).size()));
        break;
    case Event::Accepted:
        if (control == Ctl::OK) {
            // The text as it stands in the field, also when OK came by the Enter key
            // before the field handed its value over.
            findString_ = fitted(text(Ctl::FINDSTRING), FINDLENGTH);
            ignoreCase_ = isChecked(Ctl::IGNORECASE) ? 1 : 0;
            accepted_ = true;
            postClose();
        } else if (control == Ctl::CANCEL) {
            postClose();
        }
        break;
    case Event::CloseWindow:
        // Cancel, Escape and the close box all end the find without a text, and leave
        // the case choice as it was.
        if (!accepted_) {
            findString_.clear();
            ignoreCase_ = ignoreCaseBefore_;
        }
        break;
    default:
        break;
    }
}

void CatalogueWindow::GETFINDSTRING()
{
    FindWindow window(FINDSTRING, IGNORECASE);
    window.run();
}
